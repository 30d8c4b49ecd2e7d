/*
 * These tests write archives into a temporary folder and read them back, whole or in pieces,
 * through the zip wrapper. MakeArchive supplies most of them with the same three entries, whose
 * numbers 0, 1 and 2 the tests rely on. Changes are only written by Close, and several tests build
 * on that: deleted entries keep their place until then, and a failed save must leave the old file
 * as it was. Others damage bytes on purpose, or use names that point outside the target folder,
 * and expect a refusal with an error naming the culprit.
 */
#include "platform/zipfile.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

// Meant for messages and ASCII comparisons only: each UTF-16 unit from 0x80 up becomes a question
// mark, so different accented names can look the same.
std::string Narrow(UnicodeStringView text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

class ZipFileTest : public ::testing::Test {
protected:
    UnicodeString Name(const std::string& leaf) const { return UnicodeFromPath(fRoot / leaf); }

    // An archive of three entries: a text, an empty one and one in a sub-folder.
    UnicodeString MakeArchive(const std::string& leaf) {
        // The checks here are EXPECT and not ASSERT, because a fatal assertion returns without a
        // value and cannot be used in a function that returns one.
        UnicodeString name = Name(leaf);
        TZipFile zip;
        UnicodeString error;
        EXPECT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomCreate, &error)) << Narrow(error);
        // Adding answers the number of the new entry, counted from 0, or -1 on failure.
        EXPECT_EQ(zip.AddFromMemory(u"first.txt", fText, &error), 0) << Narrow(error);
        EXPECT_EQ(zip.AddFromMemory(u"empty.txt", "", &error), 1) << Narrow(error);
        EXPECT_EQ(zip.AddFromMemory(u"sub/d\u00e9j\u00e0.txt", "second", &error), 2) << Narrow(error);
        EXPECT_TRUE(zip.Close(&error)) << Narrow(error);
        return name;
    }

    testing_support::TTempFolder fTemp{"phrasel_zip_test"};
    // Members are initialised in the order they are declared, so the folder has to stand above the
    // path taken from it.
    const fs::path fRoot = fTemp.Path();
    // The length is given because the text holds a zero byte, at which a plain literal would be
    // cut off: 6 + 1 + 5 + 1 = 13. With the run of letters this makes 50013 bytes, well above the
    // caps used below.
    const std::string fText = std::string("binary\0bytes\xff", 13) + std::string(50000, 'a');
};

TEST_F(ZipFileTest, RoundTrip) {
    const UnicodeString name = Name("batch.zip");
    SpitFile(fRoot / "source.txt", "from a file");
    {
        // The writing object lives only in this block, so the reading below depends on the file
        // alone.
        TZipFile zip;
        UnicodeString error;
        ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomCreate, &error)) << Narrow(error);
        EXPECT_EQ(zip.AddFromMemory(u"first.txt", fText), 0);
        EXPECT_EQ(zip.AddFromMemory(u"empty.txt", ""), 1);
        EXPECT_EQ(zip.AddFromMemory(u"sub/d\u00e9j\u00e0.txt", "second"), 2);
        EXPECT_EQ(zip.AddFromFile(u"copied.txt", Name("source.txt")), 3);
        EXPECT_TRUE(zip.SetEntryComment(0, u"result \u00e9"));
        EXPECT_TRUE(zip.SetArchiveComment(u"batch of 4"));
        ASSERT_TRUE(zip.Close(&error)) << Narrow(error);
        EXPECT_FALSE(zip.IsOpen());
    }
    EXPECT_TRUE(IsAZipFile(name));
    EXPECT_FALSE(IsAZipFile(Name("source.txt")));

    TZipFile zip;
    UnicodeString error;
    ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomRead, &error)) << Narrow(error);
    ASSERT_EQ(zip.EntryCount(), 4);
    EXPECT_EQ(zip.EntryName(2), u"sub/d\u00e9j\u00e0.txt");
    EXPECT_EQ(zip.FindEntry(u"copied.txt"), 3);
    EXPECT_EQ(zip.FindEntry(u"absent.txt"), -1);
    EXPECT_EQ(zip.EntrySize(0), static_cast<int64_t>(fText.size()));
    EXPECT_EQ(zip.EntryComment(0), u"result \u00e9");
    EXPECT_EQ(zip.ArchiveComment(), u"batch of 4");
    // Listed in the order of adding, so that the position equals the entry's number.
    const std::vector<std::string> expected = {fText, "", "second", "from a file"};
    for (int64_t i = 0; i < 4; ++i) {
        std::string bytes;
        EXPECT_TRUE(zip.ReadEntry(i, bytes, &error)) << Narrow(error);
        EXPECT_EQ(bytes, expected[static_cast<size_t>(i)]) << i;
    }
    // A read-only archive takes no changes.
    EXPECT_EQ(zip.AddFromMemory(u"more.txt", "x", &error), -1);
    // The refusal must say why, not just fail.
    EXPECT_NE(Narrow(error).find("reading only"), std::string::npos) << Narrow(error);
}

TEST_F(ZipFileTest, ChangingAnArchive) {
    const UnicodeString name = MakeArchive("change.zip");
    TZipFile zip;
    UnicodeString error;
    ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomReadWrite, &error)) << Narrow(error);
    EXPECT_TRUE(zip.DeleteEntry(1, &error)) << Narrow(error);
    // A deleted entry leaves an empty slot with no name, and the entries behind it keep their
    // numbers until the archive is saved.
    EXPECT_EQ(zip.EntryName(1), u"");
    // The name already exists, so its entry is replaced in place and the answer is 0, not a new
    // number.
    EXPECT_EQ(zip.AddFromMemory(u"first.txt", "replaced", &error), 0) << Narrow(error);
    EXPECT_FALSE(zip.DeleteEntry(9, &error));
    ASSERT_TRUE(zip.Close(&error)) << Narrow(error);

    // A closed object can be opened again, here in another mode.
    ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomRead, &error)) << Narrow(error);
    // Three entries less the deleted one. The replacement did not add any.
    ASSERT_EQ(zip.EntryCount(), 2);
    std::string bytes;
    // Looked up by name, because saving closes the gap and numbers may shift.
    ASSERT_TRUE(zip.ReadEntry(zip.FindEntry(u"first.txt"), bytes, &error));
    EXPECT_EQ(bytes, "replaced");
    EXPECT_EQ(zip.FindEntry(u"empty.txt"), -1);
}

TEST_F(ZipFileTest, CappedReadRefuses) {
    const UnicodeString name = MakeArchive("capped.zip");
    TZipFile zip;
    ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomRead));
    // Old content shows whether a refused read empties the buffer or leaves misleading bytes
    // behind.
    std::string bytes = "stale";
    UnicodeString error;
    EXPECT_FALSE(zip.ReadEntry(0, bytes, &error, 1000));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(Narrow(error).find("first.txt"), std::string::npos) << Narrow(error);
    EXPECT_NE(Narrow(error).find("too large"), std::string::npos) << Narrow(error);
    // A cap equal to the entry's size is enough; only a larger entry is refused.
    EXPECT_TRUE(zip.ReadEntry(0, bytes, &error, static_cast<int64_t>(fText.size())));
    EXPECT_FALSE(zip.ReadEntry(7, bytes, &error));
    // No entry exists to give a name, so the message falls back on the number.
    EXPECT_NE(Narrow(error).find("number 7"), std::string::npos) << Narrow(error);
}

TEST_F(ZipFileTest, DamagedArchivesFailCleanly) {
    const UnicodeString good = MakeArchive("good.zip");
    const std::string bytes = SlurpFile(fRoot / "good.zip");
    SpitFile(fRoot / "text.zip", "this is plain text, not an archive");
    // The directory's closing record sits at the very end and takes 22 bytes when there is no
    // comment. Cutting off 30 removes it completely, so a reader cannot find the list of entries.
    SpitFile(fRoot / "truncated.zip", bytes.substr(0, bytes.size() - 30));
    fs::create_directory(fRoot / "folder.zip");
    for (const char* leaf : {"text.zip", "truncated.zip", "missing.zip", "folder.zip"}) {
        TZipFile zip;
        UnicodeString error;
        EXPECT_FALSE(zip.Open(Name(leaf), TZipFile::TOpenMode::zomRead, &error)) << leaf;
        EXPECT_FALSE(zip.IsOpen());
        EXPECT_NE(Narrow(error).find(leaf), std::string::npos) << Narrow(error);
        // After a failed open the object still answers: it has no entries, and reading one fails.
        EXPECT_EQ(zip.EntryCount(), 0);
        std::string data;
        EXPECT_FALSE(zip.ReadEntry(0, data, &error));
    }

    // Damaged data of the first entry: the archive opens, the entry fails to read.
    std::string damaged = bytes;
    // The file begins with the first entry's local header, which stores the name length at bytes
    // 26 and 27, low byte first. Going through unsigned char keeps a byte above 127 from turning
    // negative.
    const size_t name_length =
        static_cast<unsigned char>(damaged[26]) | static_cast<unsigned char>(damaged[27]) << 8;
    const size_t extra_length =
        static_cast<unsigned char>(damaged[28]) | static_cast<unsigned char>(damaged[29]) << 8;
    // The header's fixed part is 30 bytes, followed by the name and the extra field. With
    // "first.txt", nine bytes long, and no extra field, the data would start at 39.
    const size_t data = 30 + name_length + extra_length;
    // XOR with a nonzero value is certain to change each of the eight bytes. They lie within the
    // compressed data, so headers and directory stay intact.
    for (size_t k = 0; k < 8; ++k)
        damaged[data + 4 + k] = static_cast<char>(damaged[data + 4 + k] ^ 0x5A);
    SpitFile(fRoot / "damaged.zip", damaged);
    TZipFile zip;
    UnicodeString error;
    ASSERT_TRUE(zip.Open(Name("damaged.zip"), TZipFile::TOpenMode::zomRead, &error)) << Narrow(error);
    std::string entry = "stale";
    EXPECT_FALSE(zip.ReadEntry(0, entry, &error));
    EXPECT_TRUE(entry.empty());
    EXPECT_NE(Narrow(error).find("first.txt"), std::string::npos) << Narrow(error);
    // The damage stays with its own entry, and the others remain readable.
    EXPECT_TRUE(zip.ReadEntry(2, entry, &error)) << Narrow(error);
    EXPECT_EQ(entry, "second");
}

TEST_F(ZipFileTest, AnEntryReadInPiecesGivesItsBytesAndDamageFails) {
    const UnicodeString name = MakeArchive("pieces.zip");
    TZipFile zip;
    ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomRead));
    // Declared after the archive, so it is destroyed before the archive it reads from.
    TZipEntryReader entry;
    UnicodeString error;
    ASSERT_TRUE(entry.Open(zip, 0, &error)) << Narrow(error);
    EXPECT_EQ(entry.Size(), static_cast<int64_t>(fText.size()));
    std::string read;
    // The size does not divide the text evenly: 64 full pieces make 49728 bytes and leave 285, so
    // a short last piece is covered too.
    char piece[777];
    // Both the end (0) and a failure (-1) stop this loop. The comparison with the full text
    // afterwards is what rules out a failure.
    for (int64_t n; (n = entry.Read(piece, sizeof piece, &error)) > 0;)
        read.append(piece, static_cast<size_t>(n));
    EXPECT_EQ(read, fText);
    EXPECT_EQ(entry.Position(), entry.Size());
    EXPECT_FALSE(entry.Open(zip, 9, &error));
    // The last argument is a cap on the entry's size, checked on opening, before a byte is read.
    EXPECT_FALSE(entry.Open(zip, 0, &error, 100));
    EXPECT_NE(Narrow(error).find("too large"), std::string::npos) << Narrow(error);

    // Damaged data: the read fails naming the entry, never answers the end.
    std::string damaged = SlurpFile(fRoot / "pieces.zip");
    // The same sum as in the test above: fixed header, name length and extra length.
    const size_t data =
        30 + (static_cast<unsigned char>(damaged[26]) | static_cast<unsigned char>(damaged[27]) << 8) +
        (static_cast<unsigned char>(damaged[28]) | static_cast<unsigned char>(damaged[29]) << 8);
    for (size_t k = 0; k < 8; ++k)
        damaged[data + 4 + k] = static_cast<char>(damaged[data + 4 + k] ^ 0x5A);
    SpitFile(fRoot / "damaged.zip", damaged);
    TZipFile bad;
    ASSERT_TRUE(bad.Open(Name("damaged.zip"), TZipFile::TOpenMode::zomRead));
    TZipEntryReader broken;
    // Opening succeeds, as the damage comes to light only when the data is unpacked.
    ASSERT_TRUE(broken.Open(bad, 0, &error));
    int64_t n = 0;
    // Some pieces may still arrive before the damaged part is noticed, so the loop reads on until
    // a result that is not positive.
    while ((n = broken.Read(piece, sizeof piece, &error)) > 0) {
    }
    // An answer of 0 would pass off a broken entry as a complete one.
    EXPECT_EQ(n, -1);
    EXPECT_NE(Narrow(error).find("first.txt"), std::string::npos) << Narrow(error);
}

TEST_F(ZipFileTest, AFailedSaveKeepsTheOldArchive) {
    const UnicodeString name = MakeArchive("kept.zip");
    const std::string before = SlurpFile(fRoot / "kept.zip");
    SpitFile(fRoot / "vanishing.txt", "gone before saving");
    TZipFile zip;
    UnicodeString error;
    ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomReadWrite, &error));
    EXPECT_TRUE(zip.DeleteEntry(0));
    // The number is 3 although entry 0 was just deleted, since freed numbers are not handed out
    // again before saving.
    EXPECT_EQ(zip.AddFromFile(u"late.txt", Name("vanishing.txt"), &error), 3) << Narrow(error);
    // The file's content is read when the archive is saved, not when it is added. Removing it in
    // between makes Close fail.
    fs::remove(fRoot / "vanishing.txt");
    EXPECT_FALSE(zip.Close(&error));
    EXPECT_NE(Narrow(error).find("kept.zip"), std::string::npos) << Narrow(error);
    // A failed Close still ends the session, so the object cannot be used to try the save again
    // without reopening.
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(SlurpFile(fRoot / "kept.zip"), before);
    std::vector<std::string> names;
    // The listing proves that the failed save left no temporary file next to the archive.
    for (const auto& entry : fs::directory_iterator(fRoot))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.zip"});

    // Tried twice for two reasons: here no archive is open, and below one is open but the file to
    // add does not exist.
    EXPECT_EQ(zip.AddFromFile(u"x.txt", Name("never.txt"), &error), -1);
    ASSERT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomReadWrite));
    EXPECT_EQ(zip.AddFromFile(u"x.txt", Name("never.txt"), &error), -1);
    EXPECT_NE(Narrow(error).find("never.txt"), std::string::npos) << Narrow(error);
}

TEST_F(ZipFileTest, EntryNamesStayInsideTheirFolder) {
    struct TCase {
        const char16_t* name;
        bool safe;
        const char* path;
    };
    // Backslashes count as separators, and single dots and doubled slashes drop out. A part that
    // is exactly ".." is refused even when the path would end up inside, as in sub\..\a.txt, while
    // dots within a longer name such as a..b are fine. Absolute names, drive letters and names
    // with nothing left are refused.
    const TCase cases[] = {
        {u"a.txt", true, "/out/a.txt"},
        {u"sub/dir/a.txt", true, "/out/sub/dir/a.txt"},
        {u"sub\\win\\a.txt", true, "/out/sub/win/a.txt"},
        {u"./sub//a.txt", true, "/out/sub/a.txt"},
        {u"a..b/c..", true, "/out/a..b/c.."},
        {u"../a.txt", false, ""},
        {u"sub/../../a.txt", false, ""},
        {u"sub\\..\\a.txt", false, ""},
        {u"/etc/passwd", false, ""},
        {u"\\share\\a", false, ""},
        {u"C:\\a.txt", false, ""},
        {u"", false, ""},
        {u"./", false, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(IsSafeZipEntryName(c.name), c.safe) << Narrow(c.name);
        // The output path is expected to change only when the name is accepted.
        UnicodeString path = u"untouched";
        EXPECT_EQ(SafeExtractionPath(u"/out/", c.name, path), c.safe) << Narrow(c.name);
        EXPECT_EQ(Narrow(path), c.safe ? c.path : "untouched") << Narrow(c.name);
    }
    // The length of 3 keeps the zero character and what follows it; otherwise the string would end
    // after the "a".
    EXPECT_FALSE(IsSafeZipEntryName(UnicodeString(u"a\0b", 3)));

    TZipFile zip;
    UnicodeString error;
    ASSERT_TRUE(zip.Open(Name("refuse.zip"), TZipFile::TOpenMode::zomCreate));
    // The same rule holds for writing, so the wrapper will not put such a name into an archive.
    EXPECT_EQ(zip.AddFromMemory(u"../evil.txt", "x", &error), -1);
    EXPECT_NE(Narrow(error).find("../evil.txt"), std::string::npos) << Narrow(error);
    EXPECT_EQ(zip.AddFromMemory(u"/abs.txt", "x"), -1);
    zip.Discard();
}

TEST_F(ZipFileTest, ExtractionStaysInsideTheFolder) {
    // An archive made elsewhere may hold names that climb out of the folder.
    {
        int code = 0;
        // Built with libzip directly, because the wrapper refuses to add the first of these names.
        zip_t* raw = zip_open((fRoot / "hostile.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(raw, nullptr);
        // libzip does not copy this buffer and reads it in zip_close, so it has to outlive the
        // loop. The 1 taken off its size below leaves out the terminator, giving 7 bytes.
        static const char kData[] = "payload";
        for (const char* entry : {"../escaped.txt", "sub/good.txt", "link/through.txt"}) {
            zip_source_t* source = zip_source_buffer(raw, kData, sizeof kData - 1, 0);
            ASSERT_GE(zip_file_add(raw, entry, source, ZIP_FL_ENC_UTF_8), 0);
        }
        ASSERT_EQ(zip_close(raw), 0);
    }
    fs::create_directories(fRoot / "out");
    fs::create_directories(fRoot / "elsewhere");
    // Makes out/link lead to a folder outside "out". The name link/through.txt is harmless in
    // itself, so only a look at the real folders on disk can catch it.
    fs::create_directory_symlink(fRoot / "elsewhere", fRoot / "out/link");
    const UnicodeString out = UnicodeFromPath(fRoot / "out");

    TZipFile zip;
    UnicodeString error;
    ASSERT_TRUE(zip.Open(Name("hostile.zip"), TZipFile::TOpenMode::zomRead, &error)) << Narrow(error);
    UnicodeString written;
    EXPECT_FALSE(zip.ExtractEntryToFolder(0, out, &written, &error));
    EXPECT_NE(Narrow(error).find("../escaped.txt"), std::string::npos) << Narrow(error);
    // This is where the name would have landed, one level above "out".
    EXPECT_FALSE(fs::exists(fRoot / "escaped.txt"));

    // The folder "sub" does not exist yet, so extraction has to create it.
    ASSERT_TRUE(zip.ExtractEntryToFolder(1, out, &written, &error)) << Narrow(error);
    EXPECT_EQ(written, out + u"/sub/good.txt");
    EXPECT_EQ(SlurpFile(fRoot / "out/sub/good.txt"), "payload");

    EXPECT_FALSE(zip.ExtractEntryToFolder(2, out, &written, &error));
    // Checks the far side of the link: refusing must also mean that nothing was written there.
    EXPECT_TRUE(fs::is_empty(fRoot / "elsewhere"));
}

TEST_F(ZipFileTest, ArchiveAndEntryOfAFullName) {
    MakeArchive("corpus.zip");
    fs::create_directory(fRoot / "plain.zip"); // a folder whose name ends in .zip is no archive
    // The file is empty, so the split cannot depend on valid archive content. The search has to
    // pass over the folder plain.zip and settle on this later part of the path.
    SpitFile(fRoot / "plain.zip/inner.zip", "");
    const std::string root = fRoot.string();
    struct TCase {
        std::string full;
        std::string archive;
        std::string entry;
    };
    // An archive that does not exist still counts, and the case of the ending does not matter, as
    // gone.ZIP shows. A full name that stops at the archive gives an empty entry, and a.zipper is
    // no match because the ending must close the path part.
    const TCase cases[] = {
        {root + "/corpus.zip/sub/a.txt", root + "/corpus.zip", "sub/a.txt"},
        {root + "/corpus.zip/first.txt", root + "/corpus.zip", "first.txt"},
        {root + "/plain.zip/inner.zip/x.txt", root + "/plain.zip/inner.zip", "x.txt"},
        {root + "/gone.ZIP/x.txt", root + "/gone.ZIP", "x.txt"},
        {root + "/corpus.zip", root + "/corpus.zip", ""},
        {root + "/texts/a.txt", "", ""},
        {root + "/zip/a.zipper/b.txt", "", ""},
    };
    for (const TCase& c : cases) {
        // Widens byte by byte, which is right only for ASCII paths.
        const UnicodeString full(c.full.begin(), c.full.end());
        EXPECT_EQ(Narrow(ZipFileFullFileName(full)), c.archive) << c.full;
        EXPECT_EQ(Narrow(ZipFileWantedFileNameWithin(full)), c.entry) << c.full;
    }
}

} // namespace
} // namespace phrasel
