/*
 * Checks how free text is turned into a file name, and how names are split, extended and made
 * unique. The functions that only work on strings are checked against literal expected values,
 * while the tests that join names to folders or look for existing files work in a fresh
 * TTempFolder. UnicodeFromPath and PathFromUnicode carry names between the two string types.
 */
#include "platform/filenames.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing_support::SpitFile;
using testing_support::TTempFolder;

TEST(AcceptableFilename, RemovesWhatCouldLeaveTheFolderOrHideTheFile) {
    struct TCase {
        UnicodeString text;
        UnicodeString expected;
    };
    // In "../../etc/passwd" the slashes become underscores, the leading dots go and the inner ".."
    // shrinks to one dot, which gives "_._etc_passwd". Text with nothing left becomes "_", so the
    // result is never empty. The NUL case passes its length, as the literal would otherwise end at
    // the NUL.
    const TCase cases[] = {
        {u"report", u"report"},
        {u"cat dog", u"cat dog"},
        {u"../../etc/passwd", u"_._etc_passwd"},
        {u"..", u"_"},
        {u"a\\b/c", u"a_b_c"},
        {u"-rf", u"rf"},
        {u"--x", u"x"},
        {u".hidden", u"hidden"},
        {u" - .x", u"x"},
        {u"etc...", u"etc."},
        {u"tab\there\nnl", u"tab_here_nl"},
        {UnicodeString(u"nul\0x", 5), u"nul_x"},
        {u"", u"_"},
        {u"café", u"café"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AcceptableFilename(c.text), c.expected);
}

TEST(AcceptableFilename, NeverNamesAnotherFolderAndStaysShort) {
    TTempFolder folder;
    const UnicodeString base = UnicodeFromPath(folder.Path());
    for (const UnicodeString& text : {UnicodeString(u"../x"), UnicodeString(u"/abs/y"),
                                      UnicodeString(u"a/../../z"), UnicodeString(300, u'w')}) {
        const std::filesystem::path p = PathFromUnicode(FilenameInFolder(base, text));
        EXPECT_EQ(p.parent_path(), folder.Path()) << p;
        EXPECT_LE(p.filename().u16string().size(), kAcceptableFilenameMaxChars);
    }
}

TEST(AcceptableFilename, DoesNotSplitASurrogatePairWhenCut) {
    // One unit below the limit plus a two-unit emoji is one unit too long. Cutting at the limit
    // would keep half of the pair, so the whole pair has to go.
    UnicodeString text(kAcceptableFilenameMaxChars - 1, u'a');
    text += u"\U0001F600";
    const UnicodeString cut = AcceptableFilename(text);
    EXPECT_EQ(cut.size(), kAcceptableFilenameMaxChars - 1);
}

TEST(FileNameParts, ExtensionsAndFolders) {
    EXPECT_EQ(ExtractFileName(u"/a/b/c.txt"), u"c.txt");
    EXPECT_EQ(ExtractFilePath(u"/a/b/c.txt"), u"/a/b/");
    EXPECT_EQ(ExtractFileExt(u"/a/b.d/c"), u"");
    EXPECT_EQ(ExtractFileExt(u"/a/.profile"), u"");
    EXPECT_EQ(ChangeFileExt(u"/a/b/c.txt", u".conc"), u"/a/b/c.conc");
    EXPECT_EQ(ChangeFileExt(u"/a.b/c", u".conc"), u"/a.b/c.conc");
    EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a"), u"/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
}

TEST(ForcedToBeNewFile, CountsUpPastExistingNames) {
    TTempFolder folder;
    const UnicodeString name = UnicodeFromPath(folder.Path() / "r.conc");
    EXPECT_EQ(ForcedToBeNewFile(name), name);
    SpitFile(folder.Path() / "r.conc", "x");
    SpitFile(folder.Path() / "r (2).conc", "x");
    // The free name itself comes back unchanged; once taken, numbering starts at 2, and here (2)
    // is taken too.
    EXPECT_EQ(ForcedToBeNewFile(name), UnicodeFromPath(folder.Path() / "r (3).conc"));
}

} // namespace
} // namespace phrasel
