/*
 * Checks how tag lists are built from text lines and user files, how they go to swap files and
 * come back, and how bad input is turned away. The fixture gives each test a fresh home folder and
 * a scripted dialog service, so questions and warnings are recorded in Asked rather than shown.
 * Keep and exclude lists are compared through ExpectTags, entity lists through their translate
 * records. Partners are matched by a separate step: reading a file runs it, while lines added one
 * by one stay unpaired until CheckTagPartners. The later tests cover the generic inter-tool list
 * base with a small number list, then colour names and the user's HTML entity file.
 */
#include "text/tag_lists.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/stream_pieces.h"
#include "tests/support/temp_home.h"
#include "text/html_entities.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(PHRASEL_FIXTURES_DIR) + "/tags/";

// Goes through UTF-8, so paths and fixture names built as std::string can be handed to the list
// functions, which take UTF-16 text.
UnicodeString U(const std::string& s) {
    return UTF8ToUnicode(s);
}

// Brings UTF-16 text back to UTF-8, so that it can be joined to std::string messages, searched
// with find and printed when a check fails.
std::string Narrow(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

constexpr int32_t kRed = static_cast<int32_t>(RGBColour(255, 0, 0));
constexpr int32_t kYellow = static_cast<int32_t>(RGBColour(255, 255, 0));
constexpr int32_t kNavy = static_cast<int32_t>(RGBColour(0, 0, 128));

// Every test runs with a fresh home folder (the temporary folder and the settings live there) and
// a scripted dialog service.
class TagListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings library and the dialog service outlive a single test, so both are reset
        // here as well as in TearDown; neither test order nor an earlier failure then matters.
        InstallSettingsLibrary(nullptr);
        ResetDialogsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The plain pointer is taken before ownership moves to the dialog service. It is good only
        // while that service stays installed, which is until TearDown resets the dialogs.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        TColoursAndTypefacesRec colours;
        GetDefaultColoursAndTypefaces(colours);
        // Tags without a /colour keyword are expected to carry these two values, so they are read
        // from the defaults rather than written as numbers in the tests.
        fDefaultForeground = static_cast<int32_t>(colours.tag_colour());
        fDefaultBackground = static_cast<int32_t>(colours.default_background());
    }
    void TearDown() override {
        ResetDialogsForTests();
        InstallSettingsLibrary(nullptr);
    }

    // Returns the full path in the form the lists' read functions take. The bytes come as a
    // std::string with its own length, so zero bytes can be part of the content.
    UnicodeString WriteFile(const std::string& name, const std::string& bytes) {
        const fs::path p = fRoot / name;
        testing_support::SpitFile(p, bytes);
        return U(p.string());
    }
    // Uses EXPECT because ASSERT needs a function returning void. When the read fails the test is
    // marked as failed but goes on with whatever bytes were obtained.
    static std::string ReadBytes(UnicodeStringView name) {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(name, bytes));
        return bytes;
    }

    // Must stay declared before fRoot: members are initialised in declaration order, and fRoot
    // asks this object for its folder.
    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kUnset, "phrasel_tags"};
    const fs::path fRoot = fTemp.Root();
    TScriptedDialogService* fDialogs = nullptr;
    int32_t fDefaultForeground = 0;
    int32_t fDefaultBackground = 0;
};

struct TExpectedTag {
    UnicodeString tag;
    TTag_OnOffUnique type;
    // Position of the matching tag in the same list, counted from 0, or -1 when the tag has none.
    int16_t partner;
    std::optional<int32_t> foreground; // nullopt: the default tag colour
    std::optional<int32_t> background;
    UnicodeString description;
    bool media;
    bool tagstring_only;
};

// Compares a whole list in order, field by field. An empty colour in an expected tag stands for
// the default passed in, so callers whose tags have no default colours pass 0 for both.
void ExpectTags(const TStoredTagSwapList& list, const std::vector<TExpectedTag>& expected, int32_t default_fg,
                int32_t default_bg, const std::string& where) {
    // The sizes must agree before the loop, which indexes expected by list position. A failed
    // ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(list.Count(), static_cast<int32_t>(expected.size())) << where;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TStoredTagRec r = list.GetTagData(i);
        const TExpectedTag& e = expected[static_cast<size_t>(i)];
        SCOPED_TRACE(where + " tag " + std::to_string(i) + " " + Narrow(e.tag));
        EXPECT_EQ(Narrow(r.tag), Narrow(e.tag));
        EXPECT_EQ(static_cast<int>(r.tag_type()), static_cast<int>(e.type));
        EXPECT_EQ(r.partner(), e.partner);
        EXPECT_EQ(r.foreground_colour(), e.foreground.value_or(default_fg));
        EXPECT_EQ(r.background_colour(), e.background.value_or(default_bg));
        EXPECT_EQ(Narrow(r.description), Narrow(e.description));
        EXPECT_EQ(r.isMediaTag(), e.media);
        EXPECT_EQ(r.isTagForTagStringOnlyDisplay(), e.tagstring_only);
    }
}

// The same seven tags are stored as UTF-16 in both byte orders and in code page 1252. The last one
// holds an é, whose bytes differ between the files, so a wrong decoding shows up in its text.
TEST_F(TagListsTest, KeepFileReadsTheSameInEveryEncoding) {
    const std::vector<TExpectedTag> expected = {
        {u"<p>", on_tag, 1, kRed, kYellow, u"paragraph", false, false},
        {u"</p>", off_tag, 0, {}, {}, u"", false, false},
        {u"<head*>", on_tag, 3, kNavy, {}, u"section", false, false},
        {u"</head>", off_tag, 2, {}, {}, u"", false, false},
        {u"<audio*>", unique_tag, -1, {}, {}, u"", true, false},
        {u"<speaker*>", unique_tag, -1, {}, {}, u"", false, true},
        {u"<caf\u00e9>", unique_tag, -1, {}, {}, u"", false, false},
    };
    for (const char* name : {"keep_utf16le.txt", "keep_utf16be.txt", "keep_cp1252.txt"}) {
        // A new list for each file, so tags left by one encoding can't hide a failure to read the
        // next.
        TTagsToKeepList list(1, 0x0409, 1252);
        UnicodeString error;
        ASSERT_TRUE(list.ReadFromUserSpecifiedFile(U(kFixtures + name), &error)) << Narrow(error);
        ExpectTags(list, expected, fDefaultForeground, fDefaultBackground, name);
    }
    EXPECT_TRUE(fDialogs->Asked.empty());
}

// Parses single lines without a file. CheckTagPartners is never called here, so each expected tag
// is unique_tag with partner -1.
TEST_F(TagListsTest, KeepLineKeywords) {
    struct TCase {
        UnicodeString line;
        TExpectedTag tag;
    };
    const int32_t lime = static_cast<int32_t>(RGBColour(0, 255, 0));
    const int32_t html = static_cast<int32_t>(RGBColour(0x12, 0x34, 0x56));
    const std::vector<TCase> cases = {
        {u"<p> /colour=\"red ON yellow\" /description \"paragraph\"",
         {u"<p>", unique_tag, -1, kRed, kYellow, u"paragraph", false, false}},
        {u"<b> /color=\"clRed\"", {u"<b>", unique_tag, -1, kRed, {}, u"", false, false}},
        {u"<i> /colour=\"lime on  navy \"", {u"<i>", unique_tag, -1, lime, kNavy, u"", false, false}},
        {u"<u> /colour=\"#123456\"", {u"<u>", unique_tag, -1, html, {}, u"", false, false}},
        {u"<q> /colour=\"no such colour ON nothing\"", {u"<q>", unique_tag, -1, {}, {}, u"", false, false}},
        {u"<m> /tagstring_only /play media /description \"a, b\"",
         {u"<m>", unique_tag, -1, {}, {}, u"a, b", true, true}},
        // Keywords are case-sensitive: an upper-case one stays part of the tag.
        {u"<n> /COLOUR=\"red\"", {u"<n> /COLOUR=\"red\"", unique_tag, -1, {}, {}, u"", false, false}},
        // A value without its closing quote runs to the end of the line.
        {u"<d> /description \"open", {u"<d>", unique_tag, -1, {}, {}, u"open", false, false}},
        // Nothing of the line before carries over.
        {u"<plain>", {u"<plain>", unique_tag, -1, {}, {}, u"", false, false}},
    };
    // One list takes all the lines in turn, so the order of the cases matters: the bare "<plain>"
    // follows a line with a description and would show anything left over from it.
    TTagsToKeepList list(1, 0x0409, 1252);
    std::vector<TExpectedTag> expected;
    for (const TCase& c : cases) {
        list.AddFromTextLine(c.line);
        expected.push_back(c.tag);
    }
    ExpectTags(list, expected, fDefaultForeground, fDefaultBackground, "keep lines");
}

// Pairing runs as part of reading the file; the test makes no CheckTagPartners call. Partners need
// not be mutual: both "<a>" entries, at 0 and 2, point to the end tag at 1, which points back only
// to 0.
TEST_F(TagListsTest, StartAndEndTagsBecomePartners) {
    // Commas inside a line separate entries, so the description can't hold one in a file.
    const UnicodeString file = WriteFile("partners.txt", "<a>\n</a>\n<a>\n<x*>\n< / x >\n</>\n/\n<lone>\n");
    TTagsToKeepList list(1, 0x0409, 1252);
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(file));
    const std::vector<TExpectedTag> expected = {
        {u"<a>", on_tag, 1, {}, {}, u"", false, false},
        {u"</a>", off_tag, 0, {}, {}, u"", false, false},
        // The second start tag finds the end tag, which keeps its first partner.
        {u"<a>", on_tag, 1, {}, {}, u"", false, false},
        // Spaces, "*" and "/" are not weighed.
        {u"<x*>", on_tag, 4, {}, {}, u"", false, false},
        {u"< / x >", off_tag, 3, {}, {}, u"", false, false},
        // "</>" reduces to "<>", which no start tag does.
        {u"</>", unique_tag, -1, {}, {}, u"", false, false},
        // Nothing is left of "/" to match.
        {u"/", unique_tag, -1, {}, {}, u"", false, false},
        {u"<lone>", unique_tag, -1, {}, {}, u"", false, false},
    };
    ExpectTags(list, expected, fDefaultForeground, fDefaultBackground, "partners");
}

// The comma in "<a>,</a>" gives two entries from one line. If a second read added to the list
// instead of replacing it, the count would be 4.
TEST_F(TagListsTest, ReadingAFileAgainReplacesTheList) {
    const UnicodeString file = WriteFile("two.txt", "<a>,</a>");
    TTagsToKeepList list(1, 0x0409, 1252);
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(file));
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(file));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetPartner(0), 1);

    // A missing file changes nothing.
    UnicodeString error;
    EXPECT_FALSE(list.ReadFromUserSpecifiedFile(U((fRoot / "missing.txt").string()), &error));
    EXPECT_NE(Narrow(error).find("missing.txt"), std::string::npos) << Narrow(error);
    EXPECT_EQ(list.Count(), 2);
}

// Three lines give two entries. An exclude entry needs a start and an end tag, with or without "*"
// between them, so the lone "<b>" is left out, and no dialog is raised for it.
TEST_F(TagListsTest, ExcludeLines) {
    TTagsToDeleteList list(1, 0x0409, 1252);
    list.AddFromTextLine(u"<note>*</note> /description \"notes\"");
    list.AddFromTextLine(u"<b>");
    list.AddFromTextLine(u"<del></del>");
    const std::vector<TExpectedTag> expected = {
        {u"<note>*</note>", on_middle_and_off_again_tag, -1, 0, 0, u"notes", false, false},
        {u"<del></del>", on_middle_and_off_again_tag, -1, 0, 0, u"", false, false},
    };
    // Exclude tags have no colours of their own: both are expected to be 0 and not the default tag
    // colours.
    ExpectTags(list, expected, 0, 0, "exclude lines");
    EXPECT_TRUE(fDialogs->Asked.empty());
}

// The short form may be the character itself or its number: decimal after "#", hexadecimal after
// "#x", or decimal in braces. A "#" with nothing after it is the character "#", and a semicolon
// after the number is ignored, so "#59;" gives character 59, which is ";".
TEST_F(TagListsTest, EntityLines) {
    struct TCase {
        UnicodeString line;
        char16_t short_form;
    };
    const std::vector<TCase> good = {
        {u"&eacute; #233", 0x00E9},
        {u"&Ntilde; \u00d1", 0x00D1},
        {u"&hellip; #x2026", 0x2026},
        {u"&A; {65}", u'A'},
        {u"&h; #", u'#'},
        {u"&semi; #59;", u';'},
    };
    TTagsToTranslateList list(1, 0x0409, 1252);
    for (const TCase& c : good)
        list.AddFromTextLine(c.line);
    // Each line must have given exactly one entry, because the loop below pairs entries with lines
    // by position.
    ASSERT_EQ(list.Count(), static_cast<int32_t>(good.size()));
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TTranslateTagRec r = list.GetTranslateData(i);
        const UnicodeString& line = good[static_cast<size_t>(i)].line;
        // The long form is the text before the first space, with its "&" and ";" kept.
        EXPECT_EQ(r.long_form, line.substr(0, line.find(u' '))) << Narrow(line);
        EXPECT_EQ(r.short_form, good[static_cast<size_t>(i)].short_form) << Narrow(line);
        // The character kind isn't in the line; it is worked out from the short form when the
        // entry is added.
        EXPECT_EQ(r.short_C1, CharKindsOf(r.short_form, 0x0409)) << Narrow(line);
    }
    // U+00E9 has the kind of a lower-case letter, U+00D1 that of an upper-case one.
    EXPECT_TRUE(list.GetTranslateData(0).short_C1 & C1_LOWER);
    EXPECT_TRUE(list.GetTranslateData(1).short_C1 & C1_UPPER);
    EXPECT_TRUE(fDialogs->Asked.empty());
}

TEST_F(TagListsTest, MalformedEntityLinesWarnFiveTimesAtMost) {
    // No space; a number that is not one; NUL; beyond one UTF-16 character; a lone surrogate's
    // number; a character beyond U+FFFF written as itself.
    const std::string text =
        "&nospace;\n&bad; #12z\n&nul; #0\n&big; #70000\n&half; #xD800\n&emoji; \xF0\x9F\x98\x80\n&ok; x\n";
    const UnicodeString file = WriteFile("entities.txt", text);
    TTagsToTranslateList list(1, 0x0409, 1252);
    // Bad lines don't fail the read: it returns true, and the one good line is still added after
    // the six that are skipped.
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(file));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTranslateData(0).short_form, u'x');
    // The count goes on after the warnings stop, so the sixth bad line is counted here but adds no
    // dialog to the five checked next.
    EXPECT_EQ(list.WrongFormatCount(), 6);
    ASSERT_EQ(fDialogs->Asked.size(), 5u);
    const TDialogRequest& first = fDialogs->Asked[0].Request;
    EXPECT_EQ(first.Caption, u"Warning");
    EXPECT_NE(Narrow(first.Text).find("entities.txt"), std::string::npos) << Narrow(first.Text);
    EXPECT_NE(Narrow(first.Text).find("&nospace;"), std::string::npos) << Narrow(first.Text);
    EXPECT_NE(Narrow(first.Text).find("character entities"), std::string::npos) << Narrow(first.Text);

    // The count starts again for the next file.
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(WriteFile("one_bad.txt", "&bad; #q\n")));
    EXPECT_EQ(list.WrongFormatCount(), 1);
    // Five warnings from the first file plus one from this file. Without the new start, the limit
    // would already be used up and this bad line would go unreported.
    EXPECT_EQ(fDialogs->Asked.size(), 6u);
}

TEST_F(TagListsTest, An8BitFileWithAZeroByteAsksBeforeGoingOn) {
    // The length of 9 is given because a std::string made from a plain literal would end at the
    // zero byte. "<a>" and its line end fill bytes 0 to 3, so the zero is at byte 4, as the
    // question says.
    const UnicodeString file = WriteFile("holed.txt", std::string("<a>\n\0<b>\n", 9));
    {
        fDialogs->Answers = {TModalResult::No};
        TTagsToKeepList list(1, 0x0409, 1252);
        list.AddFromTextLine(u"<old>");
        // Answering No is not an error: the read returns true and leaves the list as it was, so
        // the return value alone doesn't tell whether the file was used.
        EXPECT_TRUE(list.ReadFromUserSpecifiedFile(file));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetTagData(0).tag, u"<old>");
        ASSERT_EQ(fDialogs->Asked.size(), 1u);
        const TDialogRequest& asked = fDialogs->Asked[0].Request;
        EXPECT_EQ(asked.Buttons, mbYes | mbNo);
        EXPECT_NE(Narrow(asked.Text).find("holed.txt has a hole (a zero byte) at byte 4"), std::string::npos)
            << Narrow(asked.Text);
    }
    {
        // With Yes the zero byte is left out of the text, so the second entry is exactly "<b>".
        fDialogs->Answers = {TModalResult::Yes};
        TTagsToKeepList list(1, 0x0409, 1252);
        EXPECT_TRUE(list.ReadFromUserSpecifiedFile(file));
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.GetTagData(1).tag, u"<b>");
    }
    // A zero byte at the very end is no hole.
    fDialogs->Asked.clear();
    // Five bytes, with the zero as the last one. Asked was emptied just before, so a question
    // raised by this read would be seen.
    TTagsToKeepList list(1, 0x0409, 1252);
    EXPECT_TRUE(list.ReadFromUserSpecifiedFile(WriteFile("ends.txt", std::string("<a>\n\0", 5))));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(fDialogs->Asked.empty());
}

TEST_F(TagListsTest, SwapFileStartsWithTheNegatedCountAndVersionAndReadsBack) {
    TTagsToKeepList list(1, 0x0409, 1252);
    list.AddFromTextLine(u"<p> /colour=\"red ON yellow\" /description \"paragraph\"");
    list.AddFromTextLine(u"</p>");
    list.AddFromTextLine(u"<audio*> /play media /tagstring_only");
    // Added lines are not paired on their own. This sets the partners of "<p>" and "</p>", so the
    // round trip below also covers partner numbers other than -1.
    list.CheckTagPartners();
    // Bytes of unknown meaning in the added data are carried through.
    TStoredTagRec with_extras = list.GetTagData(2);
    // The fixed part of a record is 84 bytes, and the named fields end at byte 12. Bytes 13 and 83
    // are therefore the first and the last of the added data.
    with_extras.Set<uint8_t>(13, 0x5A);
    with_extras.Set<uint8_t>(83, 0xA5);
    // GetTagData was copied into with_extras, so the changed record has to be put back before the
    // list is saved.
    list.PutTagData(2, with_extras);

    UnicodeString error;
    ASSERT_TRUE(list.SavedToTempfile(&error)) << Narrow(error);
    const UnicodeString name = list.TempFilename();
    EXPECT_EQ(Narrow(name), (fRoot / "home/.cache/phrasel/tmp/tags_to_keep.dat").string());
    const std::string bytes = ReadBytes(name);
    ASSERT_GE(bytes.size(), 8u);
    TQBMemoryStream head(bytes.substr(0, 8));
    // Three tags are written as -3, followed by the version. The minus sign is what tells this
    // form from the old one, which has no version.
    EXPECT_EQ(head.ReadInt32(), -3);
    EXPECT_EQ(head.ReadInt32(), 1);

    // The file name depends on the kind of list and not on the object, so a second keep list finds
    // what the first one saved.
    TTagsToKeepList back(1, 0x0409, 1252);
    ASSERT_TRUE(back.LoadFromTempFile(&error)) << Narrow(error);
    ASSERT_EQ(back.Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(back.GetTagData(i) == list.GetTagData(i)) << i;
    EXPECT_EQ(back.Version(), 1);
    EXPECT_EQ(back.IndexOf(with_extras), 2);
}

// Each kind of list has a swap file of its own, so saving the exclude list and then the translate
// list doesn't overwrite either.
TEST_F(TagListsTest, ExcludeAndTranslateSwapFilesReadBack) {
    TTagsToDeleteList exclude(1, 0x0409, 1252);
    exclude.AddFromTextLine(u"<note>*</note> /description \"notes\"");
    ASSERT_TRUE(exclude.SavedToTempfile());
    EXPECT_EQ(Narrow(exclude.TempFilename()),
              (fRoot / "home/.cache/phrasel/tmp/tags_to_exclude.dat").string());
    TTagsToDeleteList exclude_back(1, 0x0409, 1252);
    ASSERT_TRUE(exclude_back.LoadFromTempFile());
    ASSERT_EQ(exclude_back.Count(), 1);
    EXPECT_TRUE(exclude_back.GetTagData(0) == exclude.GetTagData(0));

    TTagsToTranslateList translate(1, 0x0409, 1252);
    translate.AddFromTextLine(u"&eacute; #233");
    translate.AddFromTextLine(u"&hellip; #x2026");
    ASSERT_TRUE(translate.SavedToTempfile());
    const std::string bytes = ReadBytes(translate.TempFilename());
    // -2, version 1, then per item: short form, kind, counted long form.
    ASSERT_EQ(bytes.size(), 8u + (4 + 4 + 2 * 8) + (4 + 4 + 2 * 8));
    // Both long forms, "&eacute;" and "&hellip;", are 8 UTF-16 units or 16 bytes, so an item takes
    // 24 bytes and the whole file 8 + 2 * 24 = 56.
    TTagsToTranslateList translate_back(1, 0x0409, 1252);
    ASSERT_TRUE(translate_back.LoadFromTempFile());
    ASSERT_EQ(translate_back.Count(), 2);
    EXPECT_TRUE(translate_back.GetTranslateData(1) == translate.GetTranslateData(1));
    EXPECT_EQ(translate_back.IndexOf(translate.GetTranslateData(1)), 1);

    // An empty list is a plain count of 0 and reads back empty.
    TTagsToTranslateList empty(1, 0x0409, 1252);
    ASSERT_TRUE(empty.SavedToTempfile());
    // Zero has no negative, so an empty list can't announce a version: the file is the 4-byte
    // count alone.
    EXPECT_EQ(ReadBytes(empty.TempFilename()), std::string(4, '\0'));
    ASSERT_TRUE(translate_back.LoadFromTempFile());
    // The empty list was saved over the earlier file of the same name. Loading it must clear the
    // two entries that translate_back still held.
    EXPECT_EQ(translate_back.Count(), 0);
}

// An old file loads with version 0, and the fields it does hold land in the same record as those
// of a current file.
TEST_F(TagListsTest, OldSwapFileWithoutVersionHasShortHeads) {
    TTagsToKeepList list(1, 0x0409, 1252);
    TQBMemoryStream stream(ReadBytes(U(kFixtures + "tags_to_keep_old.dat")));
    UnicodeString error;
    ASSERT_TRUE(list.LoadFromStream(stream, &error)) << Narrow(error);
    EXPECT_EQ(list.Version(), 0);
    const std::vector<TExpectedTag> expected = {
        {u"<s>", on_tag, 1, 0x0000FF, 0xFFFFFF, u"sentence", false, false},
        {u"</s>", off_tag, 0, 0x800000, 0x00FFFF, u"", true, false},
    };
    ExpectTags(list, expected, 0, 0, "old swap file");
    // Written again, it takes the current form.
    TQBMemoryStream out;
    ASSERT_TRUE(list.SavedToStream(out));
    // A new stream over the written bytes starts at the front, whereas out is left at its end
    // after the save.
    TQBMemoryStream again(out.Bytes());
    TTagsToKeepList back(1, 0x0409, 1252);
    ASSERT_TRUE(back.LoadFromStream(again));
    EXPECT_EQ(back.Version(), 1);
    ExpectTags(back, expected, 0, 0, "rewritten old swap file");
}

// A failed load must be all or nothing: it returns false, sets an error text and leaves the list's
// tags and version as they were.
TEST_F(TagListsTest, DamagedSwapFilesFailCleanly) {
    TTagsToKeepList source(1, 0x0409, 1252);
    source.AddFromTextLine(u"<a>");
    source.AddFromTextLine(u"</a>");
    source.CheckTagPartners();
    TQBMemoryStream good;
    ASSERT_TRUE(source.SavedToStream(good));
    const std::string bytes = good.Bytes();

    // Gives the four bytes of a number as they lie in memory, to build file heads by hand.
    auto int32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    struct TCase {
        const char* what;
        std::string bytes;
    };
    // INT32_MIN has no positive counterpart in 32 bits, so it can't simply be negated to get the
    // count. A count of 1000000 would need at least 84 million bytes of records, where only 100
    // follow. The last case has one complete 84-byte head, and then a text length with no text
    // after it.
    const std::vector<TCase> cases = {
        {"empty", ""},
        {"count only", int32(-2)},
        {"cut in a head", bytes.substr(0, 8 + 40)},
        {"cut in a text", bytes.substr(0, bytes.size() - 3)},
        {"smallest count", int32(INT32_MIN) + int32(1)},
        {"count beyond the bytes", int32(-1000000) + int32(1) + std::string(100, '\0')},
        {"text length beyond the bytes", int32(-1) + int32(1) + std::string(84, '\0') + int32(0x7FFFFFF)},
    };
    for (const TCase& c : cases) {
        TTagsToKeepList list(1, 0x0409, 1252);
        // A tag already in the list shows whether a failed load cleared it or left part of the
        // file behind.
        list.AddFromTextLine(u"<kept>");
        TQBMemoryStream stream(c.bytes);
        UnicodeString error;
        EXPECT_FALSE(list.LoadFromStream(stream, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        ASSERT_EQ(list.Count(), 1) << c.what;
        EXPECT_EQ(list.GetTagData(0).tag, u"<kept>") << c.what;
        // Several of the damaged files state version 1; the list must not take it over when the
        // load fails.
        EXPECT_EQ(list.Version(), 0) << c.what;
    }

    // A partner outside the list is dropped.
    TStoredTagRec stray = source.GetTagData(0);
    // The list has two tags, so position 7 doesn't exist. Only this link is lost: the load
    // succeeds, and the end tag still points to 0.
    stray.Setpartner(7);
    source.PutTagData(0, stray);
    TQBMemoryStream out;
    ASSERT_TRUE(source.SavedToStream(out));
    TQBMemoryStream in(out.Bytes());
    TTagsToKeepList list(1, 0x0409, 1252);
    ASSERT_TRUE(list.LoadFromStream(in));
    EXPECT_EQ(list.GetPartner(0), -1);
    EXPECT_EQ(list.GetPartner(1), 0);

    // A damaged file names itself.
    ASSERT_TRUE(source.SavedToTempfile());
    const UnicodeString name = source.TempFilename();
    // Ten bytes are the count, the version and 2 bytes of the first record. The temporary stream
    // closes at the end of the statement, so the short file is on disk before it is loaded.
    std::ofstream(PathFromUnicode(name), std::ios::binary | std::ios::trunc) << bytes.substr(0, 10);
    UnicodeString error;
    EXPECT_FALSE(list.LoadFromTempFile(&error));
    EXPECT_NE(Narrow(error).find("tags_to_keep.dat"), std::string::npos) << Narrow(error);
    // These are the two tags from the stream load above; the failed file load leaves them in
    // place.
    EXPECT_EQ(list.Count(), 2);
}

// The home folder is fresh, so no exclude file can be there from another test. The load reports
// failure with the file's name and keeps the tag already in the list.
TEST_F(TagListsTest, MissingSwapFileChangesNothing) {
    TTagsToDeleteList list(1, 0x0409, 1252);
    list.AddFromTextLine(u"<x></x>");
    UnicodeString error;
    EXPECT_FALSE(list.LoadFromTempFile(&error));
    EXPECT_NE(Narrow(error).find("tags_to_exclude.dat"), std::string::npos) << Narrow(error);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(TagListsTest, ASwapFileThatIsALinkIsNotWrittenThrough) {
    TTagsToKeepList list(1, 0x0409, 1252);
    list.AddFromTextLine(u"<a>");
    const UnicodeString name = list.TempFilename();
    const fs::path victim = fRoot / "victim.txt";
    std::ofstream(victim) << "keep me";
    // Puts a link at the very path the list saves to, pointing at a file with known content. A
    // save that followed the link would replace that content.
    fs::create_symlink(victim, PathFromUnicode(name));
    UnicodeString error;
    EXPECT_FALSE(list.SavedToTempfile(&error));
    EXPECT_NE(Narrow(error).find("symbolic link"), std::string::npos) << Narrow(error);
    EXPECT_EQ(ReadBytes(U(victim.string())), "keep me");
    // The link itself must remain too: the save gives up rather than removing it and writing a
    // file in its place.
    EXPECT_TRUE(fs::is_symlink(PathFromUnicode(name)));
}

// Fixes the byte layout of a record: 84 bytes of fields, then the tag and the description, each as
// a 4-byte length and UTF-16 text. The emoji takes two units, so the description has 7 and the
// record is 84 + 4 + 8 + 4 + 14 = 114 bytes.
TEST_F(TagListsTest, StoredTagRecordStreamForm) {
    TStoredTagRec rec;
    rec.Settag_type(off_tag);
    rec.Setpartner(-1);
    rec.SetisMediaTag(true);
    rec.Setforeground_colour(0x123456);
    rec.Setbackground_colour(-2);
    rec.SetisTagForTagStringOnlyDisplay(true);
    rec.Set<uint8_t>(50, 7);
    rec.tag = u"</w>";
    rec.description = u"word \U0001F600";
    TQBMemoryStream stream;
    WriteStoredTagRec(stream, rec);
    EXPECT_EQ(stream.Size(),
              static_cast<int64_t>(84 + 4 + 2 * rec.tag.size() + 4 + 2 * rec.description.size()));
    // The fields lie at their offsets.
    const std::string& b = stream.Bytes();
    // The type is one byte, the partner two (-1 gives FF FF), and the media mark sits at 3. The
    // colour at 4 has its low byte first, so 0x123456 starts with 0x56.
    EXPECT_EQ(static_cast<uint8_t>(b[0]), 2);
    EXPECT_EQ(static_cast<uint8_t>(b[1]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(b[2]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(b[3]), 1);
    EXPECT_EQ(static_cast<uint8_t>(b[4]), 0x56);
    EXPECT_EQ(static_cast<uint8_t>(b[12]), 1);
    // Writing leaves the position at the end, so the stream must go back to the start before the
    // record can be read.
    stream.Seek(0);
    TStoredTagRec back;
    ReadStoredTagRec(stream, back);
    EXPECT_TRUE(back == rec);
}

// A list of Int32 values with a one-value preliminary, as another tool would hand it over.
class TNumberItem : public TInterToolListObj {
public:
    using TInterToolListObj::TInterToolListObj;
    int32_t value = 0;
};

// The base class drives reading and writing and handles the item count; these overrides supply
// only the leading value and the content of each item. Reads and writes must match in order and
// size, since nothing in the stream marks where a value begins.
class TNumberList : public TBaseInterToolList {
public:
    explicit TNumberList(UnicodeString file) : TBaseInterToolList(4, 1), fFile(std::move(file)) {
        // The base makes items through this function while reading. The casts to TNumberItem below
        // rely on it, and on callers adding only items of that type.
        SetEntriesClass([](TBaseInterToolList* owner) { return std::make_unique<TNumberItem>(owner); });
    }
    int32_t marker = 0;
    // When set, reading an item reports failure without taking anything from the stream, so a test
    // can make a read fail although the file is intact.
    bool refuse_item = false;

    bool ReadPreliminaries(TQBStream& Stream) override {
        marker = Stream.ReadInt32();
        return true;
    }
    bool ReadAnItem(TQBStream& Stream, int32_t index) override {
        if (refuse_item)
            return false;
        // The item at this index already exists when the base calls this; only its value is filled
        // in.
        static_cast<TNumberItem&>(Items(index)).value = Stream.ReadInt32();
        return true;
    }
    bool SavedPreliminaries(TQBStream& Stream) override {
        Stream.WriteInt32(marker);
        return true;
    }
    bool SavedAnItem(TQBStream& Stream, int32_t index) override {
        Stream.WriteInt32(static_cast<TNumberItem&>(Items(index)).value);
        return true;
    }
    // Used for saving as well as reading, so two lists given the same path exchange their content
    // through that file.
    UnicodeString TempFilename() const override { return fFile; }

private:
    UnicodeString fFile;
};

TEST_F(TagListsTest, InterToolListRoundTripAndFailures) {
    const UnicodeString file = TempFolder() + u"numbers.dat";
    TNumberList list(file);
    list.marker = 77;
    for (int32_t v : {5, -6, 7}) {
        auto item = std::make_unique<TNumberItem>(&list);
        item->value = v;
        list.Add(std::move(item));
    }
    UnicodeString error;
    ASSERT_TRUE(list.SavedToTempfile(&error)) << Narrow(error);
    // The marker, the item count written by the base, and three values: 20 bytes.
    EXPECT_EQ(ReadBytes(file).size(), 4u + 4u + 3 * 4u);

    TNumberList back(file);
    ASSERT_TRUE(back.ReadFromTempfile(&error)) << Narrow(error);
    EXPECT_EQ(back.marker, 77);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(static_cast<TNumberItem&>(back.Items(1)).value, -6);
    // Items made during a read belong to the list that reads, not to the one that wrote the file.
    EXPECT_EQ(back.Items(1).PertenceA, &back);
    // The two numbers handed to the base constructor, in the same order.
    EXPECT_EQ(back.CreateTool(), 4);
    EXPECT_EQ(back.UseTool(), 1);

    // An item that can't be read fails the whole read and leaves no half-read list.
    back.refuse_item = true;
    EXPECT_FALSE(back.ReadFromTempfile(&error));
    // Unlike the tag lists, which keep their old tags when a load fails, this list loses the three
    // items it held before.
    EXPECT_EQ(back.Count(), 0);
    EXPECT_NE(Narrow(error).find("numbers.dat"), std::string::npos) << Narrow(error);

    // A short file and a missing one fail cleanly.
    const std::string bytes = ReadBytes(file);
    // Cuts the last value in half. The first two items could still be read, yet the list must end
    // up empty.
    std::ofstream(PathFromUnicode(file), std::ios::binary | std::ios::trunc)
        << bytes.substr(0, bytes.size() - 2);
    TNumberList cut(file);
    EXPECT_FALSE(cut.ReadFromTempfile(&error));
    EXPECT_EQ(cut.Count(), 0);
    TNumberList missing(TempFolder() + u"absent.dat");
    EXPECT_FALSE(missing.ReadFromTempfile(&error));
}

// Case, outer spaces and a leading "cl" are not weighed, but the rest must be a whole known name:
// "reddish" and a bare "cl" fail. A "#" needs six hexadecimal digits, so "#00008" with five is
// refused.
TEST_F(TagListsTest, ColourNames) {
    struct TCase {
        const char16_t* name;
        std::optional<int32_t> colour;
    };
    const std::vector<TCase> cases = {
        {u"red", kRed},
        {u"RED", kRed},
        {u"clRed", kRed},
        {u" navy ", kNavy},
        {u"grey", static_cast<int32_t>(RGBColour(128, 128, 128))},
        {u"#FF0000", kRed},
        {u"#00008", std::nullopt},
        {u"#GG0000", std::nullopt},
        {u"cl", std::nullopt},
        {u"reddish", std::nullopt},
        {u"", std::nullopt},
    };
    for (const TCase& c : cases) {
        // A value that none of the names gives. It must still be there after a failed lookup,
        // which lets callers set a default first and ignore an unknown name.
        int32_t colour = 12345;
        EXPECT_EQ(TrySetColourFromName(c.name, colour), c.colour.has_value()) << Narrow(c.name);
        EXPECT_EQ(colour, c.colour.value_or(12345)) << Narrow(c.name);
    }
}

// The user's entity file lives in the user's read/write folder, which the fixture makes fresh.
TEST_F(TagListsTest, TheUserEntityFileExtendsTheBuiltInEntries) {
    // The entity table is shared by the whole program. A destructor puts the built-in entries back
    // even when a failed ASSERT leaves the test early, so later tests don't see the file's
    // entries.
    struct TRestore {
        ~TRestore() {
            HtmlEntityTable().Clear();
            HtmlEntityTable().LoadUpDefaults();
        }
    } restore;
    // No file: nothing changes.
    EXPECT_TRUE(LoadUserHtmlEntities());
    EXPECT_EQ(HtmlEntityTable().Count(), 3);

    const UnicodeString name = UserHtmlEntitiesFilename();
    EXPECT_EQ(Narrow(name), (fRoot / "home/.local/share/phrasel/html_entities.txt").string());
    // The file is copied in only after the check without it, so the count of 3 above is that of
    // the built-in entries alone.
    fs::copy_file(kFixtures + "html_entities.txt", PathFromUnicode(name));
    UnicodeString error;
    ASSERT_TRUE(LoadUserHtmlEntities(&error)) << Narrow(error);
    // The three built-in entries stay and the file adds four; loading extends the table and
    // doesn't replace it.
    EXPECT_EQ(HtmlEntityTable().Count(), 7);
    // The built-in "&gt;" keeps its place before the file's.
    char16_t text[] = u"&gt;&amp;";
    // Decoding shortens the text within its own array, which is why it isn't a constant, and
    // returns the new length: nine characters become two. The next check builds a string up to the
    // terminator, so it also shows that the terminator was moved.
    EXPECT_EQ(DecodeEntitiesInPlace(text), 2);
    EXPECT_EQ(UnicodeString(text), u">&");
}

} // namespace
} // namespace phrasel
