/*
 * Exercises a set of chosen text files from adding records to saving, sorting, checking,
 * converting and printing them. A test builds a set either from records made in memory, which need
 * no file on disk, or from real files and archives written below a fresh work folder, then
 * compares the set's records, folders and totals with values worked out by hand. The binary form
 * is checked byte by byte at fixed offsets, so a change of that layout must be followed here. The
 * fixture moves HOME before a test body runs and clears the global print hook around it. The
 * helpers at the top turn names into UTF-8 for comparison, and describe or compare whole sets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/streams.h"
#include "platform/zipfile.h"
#include "tests/support/temp_home.h"
#include "text/chosen_texts.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

// Ends in a slash, so a fixture's name is appended directly, as in kFixtures + "old_form.dat". The
// folder comes from a macro that the build must define.
const std::string kFixtures = std::string(PHRASEL_FIXTURES_DIR) + "/chosen/";

// Brings names and error texts to UTF-8, so that they can be searched as std::string and printed
// in a failure message.
std::string N(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

UnicodeString U(const std::string& text) {
    return UTF8ToUnicode(text);
}

// Copies the four bytes out instead of casting a pointer, since the offsets used here (57 + 12,
// for example) need not be aligned. The value is read in the machine's own byte order, and nothing
// checks the range: offset + 4 must not pass the end of bytes.
int32_t Int32At(const std::string& bytes, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A record as a caller describes a file: folder unknown, words unknown.
TChosenFile_BaseRec Rec(UnicodeStringView short_name, int64_t size, int32_t words = -1) {
    // The folder is passed to AddedAFile as a separate argument, so the record starts with folder
    // index -1. The times are not set here; a test that needs them sets them on the answered
    // record.
    TChosenFile_BaseRec rec;
    rec.Setfolder_index(-1);
    rec.short_name = UnicodeString(short_name);
    rec.Setfile_size(size);
    rec.Setwords(words);
    return rec;
}

// Keeps the set's present order, so the sorting and duplicate tests can compare both the content
// and the order in one step.
std::vector<std::string> ShortNames(const TSharedChosenFilesClass& set) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < set.FileCount(); ++i)
        names.push_back(N(set.Files()[i].data.short_name));
    return names;
}

// Every test runs with HOME in a fresh folder and no XDG variables, so the private temporary
// folder is below it and nothing touches the real home folder.
class ChosenFilesTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp, so HOME already points into the fresh folder
    // when the runtime is reset. The work folder itself is made here, because fWork is just a path
    // until then.
    void SetUp() override {
        fs::create_directory(fWork);
        ResetRuntimeForTests();
        SetChosenTextsPrintHook({});
    }
    // The hook outlives a test, and the one set by the printing test captures that test's local
    // variables by reference. Clearing it here keeps a later call from reaching variables that are
    // gone.
    void TearDown() override { SetChosenTextsPrintHook({}); }

    // Writes a file below the work folder and answers its full name.
    UnicodeString MakeFile(const std::string& relative, const std::string& bytes) {
        SpitFile(fWork / relative, bytes);
        return U((fWork / relative).string());
    }
    // With an empty relative part the path join gives ".../work/", and the loop cuts the slash off
    // to give ".../work". Expected names are compared as text, so a slash left at the end would
    // make equal folders differ. The size check keeps a lone "/" whole.
    UnicodeString Work(const std::string& relative = "") const {
        std::string p = (fWork / relative).string();
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        return U(p);
    }
    // Entries are stored in the order given, and tests count on it: the first one is entry number
    // 1 in a record's zip_entry. Failures are EXPECTs, since an ASSERT can't be used in a function
    // that returns a value; the name is answered even when the archive could not be made.
    UnicodeString MakeZip(const std::string& relative,
                          const std::vector<std::pair<std::string, std::string>>& entries) {
        fs::create_directories((fWork / relative).parent_path());
        UnicodeString name = Work(relative);
        TZipFile zip;
        EXPECT_TRUE(zip.Open(name, TZipFile::TOpenMode::zomCreate));
        for (const auto& [entry, bytes] : entries)
            EXPECT_GE(zip.AddFromMemory(U(entry), bytes), 0);
        EXPECT_TRUE(zip.Close());
        return name;
    }

    // Must stay the first member: fRoot and fWork are computed from it, and members are
    // initialised in the order they are declared. With kUnset the XDG variables are removed, so
    // the code falls back on folders below HOME.
    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kUnset, "phrasel_chosen_test"};
    const fs::path fRoot = fTemp.Root();
    const fs::path fWork = fRoot / "work";
};

// ---- Adding ----------------------------------------------------------------------------------------

TEST_F(ChosenFilesTest, ExtensionRules) {
    // In a row, restricted is the set's first constructor argument, taken is the answer expected
    // from AddedAFile, and encrypted is looked at only for a taken name.
    struct TCase {
        const char16_t* name;
        bool restricted;
        bool taken;
        bool encrypted;
    };
    // The rows come in pairs where it matters: "a.xhtml" is refused by a restricted set and taken
    // by an open one, while "a.txt.QBpreparsed" is refused by both. Letter case is ignored for the
    // restricted extensions but counts for the cache extension.
    const TCase cases[] = {
        {u"a.txt", true, true, false},
        {u"a.html", true, true, false},
        {u"a.HTML", true, true, false},
        // The restriction once compared a lower-cased extension with ".html.QBencrypted", so an
        // enciphered text was always refused.
        {u"a.QBencrypted", true, true, true},
        {u"a.qbENCRYPTED", true, true, true},
        {u"a.xhtml", true, false, false},
        {u"a.docx", true, false, false},
        {u"a.QBenc", true, false, false},
        {u"a.xhtml", false, true, false},
        {u"a.txt.QBpreparsed", false, false, false},
        {u"a.txt.QBpreparsed", true, false, false},
        {u"a.qbpreparsed", false, true, false}, // only the exact cache extension is refused
    };
    for (const TCase& c : cases) {
        // A new set for each row, so that a taken file is record 0 and no earlier row can make it
        // a duplicate.
        TQBFileDetails set(c.restricted, 1);
        EXPECT_EQ(set.AddedAFile(Rec(c.name, 10), u"/corpus"), c.taken) << N(c.name);
        if (c.taken) {
            EXPECT_EQ(set.GetFileRec(0).encrypted(), c.encrypted) << N(c.name);
        }
    }
}

TEST_F(ChosenFilesTest, ToolAddAFileKeepsOneRecordPerFile) {
    // Both files are called same.txt and hold five bytes, so the folder is the one thing that
    // tells them apart. A comparison by name and size alone would refuse the second.
    UnicodeString a = MakeFile("one/same.txt", "hello");
    UnicodeString b = MakeFile("two/same.txt", "world");
    MakeFile("one/empty.txt", "");
    TQBFileDetails set(false, 1);
    EXPECT_TRUE(set.ToolAddAFile(a));
    EXPECT_FALSE(set.ToolAddAFile(a)) << "the same file twice";
    EXPECT_TRUE(set.ToolAddAFile(b)) << "same name and size in another folder";
    EXPECT_FALSE(set.ToolAddAFile(Work("one/empty.txt")));
    EXPECT_FALSE(set.ToolAddAFile(Work("one/missing.txt")));
    ASSERT_EQ(set.FileCount(), 2);
    EXPECT_EQ(set.FullFilename(0), a);
    EXPECT_EQ(set.FullFilename(1), b);
    EXPECT_EQ(set.FolderCount(), 2);
    // 5 + 5: the repeated, empty and missing files that were refused add nothing to the total.
    EXPECT_EQ(set.TotalBytes(), 10);
    const TChosenFile_BaseRec rec = set.GetFileRec(0);
    EXPECT_EQ(rec.file_size(), 5);
    EXPECT_EQ(rec.words(), -1);
    // A file added from disk gets its own modification time as its textual date, moved to the
    // Julian scale by the added constant. The plain list later relies on this equality to tell a
    // file's own date from a given one.
    EXPECT_EQ(rec.textual_date(), DateTimeToJulianAddingConst(rec.last_write_time()));
    EXPECT_GT(rec.textual_date(), kJulianDateConst);
}

TEST_F(ChosenFilesTest, FoldersDifferingByCaseAreDifferentFolders) {
    TQBFileDetails set(false, 1);
    ASSERT_TRUE(set.AddedAFile(Rec(u"x.txt", 3), u"/data/A"));
    ASSERT_TRUE(set.AddedAFile(Rec(u"x.txt", 3), u"/data/a"));
    EXPECT_EQ(set.FolderCount(), 2);
    EXPECT_EQ(set.FullFilename(1), u"/data/a/x.txt");
    // The lookup needs size, folder and name to agree exactly, letter case included; the next two
    // lines change one of them at a time and expect -1.
    EXPECT_EQ(set.FileIndex(3, u"/data/a", u"x.txt"), 1);
    EXPECT_EQ(set.FileIndex(3, u"/data/a", u"X.txt"), -1);
    EXPECT_EQ(set.FileIndex(4, u"/data/a", u"x.txt"), -1);
    // Sizes that agree only in their low 32 bits are different sizes.
    ASSERT_TRUE(set.AddedAFile(Rec(u"big.txt", (int64_t{1} << 32) + 3), u"/data/a"));
    // The size added is 4294967299, whose low 32 bits are 3. A lookup that cut sizes to 32 bits
    // would answer 2, the index of big.txt, instead of -1.
    EXPECT_EQ(set.FileIndex(3, u"/data/a", u"big.txt"), -1);
}

TEST_F(ChosenFilesTest, FileIndexFollowsDeletesAndSorts) {
    TQBFileDetails set(false, 1);
    for (int i = 0; i < 50; ++i)
        set.AddedAFile(Rec(U("f" + std::to_string(i) + ".txt"), 100 - i % 5), u"/c");
    // File 49 has size 100 - 49 % 5 = 96. The loop gives five sizes, shared by ten files each, so
    // size alone can't find a file.
    EXPECT_EQ(set.FileIndex(96, u"/c", u"f49.txt"), 49);
    set.Delete(0);
    // Removing record 0 moves the later ones down by one. An index remembered from before the
    // removal would be wrong here, so the lookup has to follow the change.
    EXPECT_EQ(set.FileIndex(96, u"/c", u"f49.txt"), 48);
    set.SetSortTo({chosen_tamanho, chosen_nome_arquivo, chosen_nome_arquivo});
    set.DoASort(true);
    int32_t found = set.FileIndex(96, u"/c", u"f49.txt");
    // Stops the test on -1, which would otherwise be used as an index into Files() on the next
    // line. The exact place after the sort is not checked, just that the answered index leads to
    // the right record.
    ASSERT_GE(found, 0);
    EXPECT_EQ(set.Files()[found].data.short_name, u"f49.txt");
    // The same name and size are refused in /c, where the file already is, but taken in /d: the
    // check for a known file includes the folder, and it still works after the sort.
    EXPECT_FALSE(set.AddIfNotInAlready(Rec(u"f49.txt", 96), u"/c"));
    EXPECT_TRUE(set.AddIfNotInAlready(Rec(u"f49.txt", 96), u"/d"));
}

// ---- Details ---------------------------------------------------------------------------------------

TEST_F(ChosenFilesTest, FullDetailsAndFolderBoundaries) {
    int errors = 0;
    // The third constructor argument is called when details are asked for with a bad index;
    // counting the calls shows which operations report an error and which stay silent.
    TQBFileDetails set(false, 1, [&] { ++errors; });
    set.AddedAFile(Rec(u"a.txt", 1), u"/one");
    set.AddedAFile(Rec(u"b.txt", 2), u"/one");
    set.AddedAFile(Rec(u"c.txt", 3), u"/two");
    // Each row holds the expected starting_a_folder and finishing_a_folder. Records 0 and 1 share
    // /one, so the first starts it and the second finishes it; record 2 is alone in /two and does
    // both.
    const bool expected[3][2] = {{true, false}, {false, true}, {true, true}};
    for (int32_t i = 0; i < 3; ++i) {
        TChosenFileDetailsFullRec d = set.GetFullFileDetails(i);
        EXPECT_EQ(d.folder_name, i < 2 ? u"/one" : u"/two");
        // The two flags are left in the set by the GetFullFileDetails call just above and change
        // with the next call, so they have to be read before moving on.
        EXPECT_EQ(set.starting_a_folder, expected[i][0]) << i;
        EXPECT_EQ(set.finishing_a_folder, expected[i][1]) << i;
    }
    // Index 3 is one past the last record: the answer is an empty record and one call of the error
    // callback, not a stale copy of record 2.
    TChosenFileDetailsFullRec past = set.GetFullFileDetails(3);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(past.short_name.empty());
    EXPECT_EQ(past.file_size(), 0);
    // Other index operations ignore bad indexes.
    set.SetFileWords(7, 5);
    set.SetFileHits(-1, 5);
    EXPECT_EQ(set.FullFilename(3), u"");
    EXPECT_EQ(set.FileTextualDate(3), 0);
    // Still 1: the setters and lookups above took bad indexes without calling the error callback.
    EXPECT_EQ(errors, 1);
}

TEST_F(ChosenFilesTest, SuggestedFilename) {
    TQBFileDetails set(false, 1);
    set.AddedAFile(Rec(u"novel.part1.txt", 1), u"/books");
    // For a single text just the last extension is cut, so "novel.part1.txt" keeps its ".part1".
    EXPECT_EQ(set.SuggestedFilename(), u"novel.part1");
    set.AddedAFile(Rec(u"b.txt", 1), u"/papers");
    // Several texts: the names of their folders, not the paths.
    EXPECT_EQ(set.SuggestedFilename(), u"files in books,papers");
    // The folder is given with a slash at its end, and its last part is 59 characters long. The
    // suggestion must still find that part, not an empty name after the slash, and give it whole.
    TQBFileDetails deep(false, 1);
    deep.AddedAFile(Rec(u"a.txt", 1), u"/home/" + UnicodeString(59, u'x') + u"/");
    deep.AddedAFile(Rec(u"b.txt", 1), u"/other");
    EXPECT_EQ(deep.SuggestedFilename(), u"files in " + UnicodeString(59, u'x'));
}

TEST_F(ChosenFilesTest, TheSuggestedFilenameNamesAFolderWalkedWithItsSubFoldersOnce) {
    struct TCase {
        std::vector<UnicodeString> folders;
        UnicodeStringView expected;
    };
    // A folder inside another folder of the set is covered by the outer one, whichever was added
    // first. In the last row /data/b/sub/ comes before /data/b/, and the result is still "a,b",
    // with b named once.
    const TCase cases[] = {
        {{u"/home/me/corpus/", u"/home/me/corpus/more/", u"/home/me/corpus/more/deeper/"}, u"files in corpus"},
        {{u"/home/me/corpus/more/", u"/home/me/corpus/"}, u"files in corpus"},
        // A folder whose name only starts like another's is not inside it.
        {{u"/home/me/corpus/", u"/home/me/corpus2/"}, u"files in corpus,corpus2"},
        {{u"/data/a/", u"/data/b/sub/", u"/data/b/"}, u"files in a,b"},
    };
    for (const TCase& c : cases) {
        TQBFileDetails set(false, 1);
        // Gives the files different names (t0.txt, t1.txt and so on), one to a folder. The digit
        // is made by adding i to '0', so a row can hold at most ten folders.
        for (size_t i = 0; i < c.folders.size(); ++i)
            set.AddedAFile(Rec(u"t" + UnicodeString(1, static_cast<char16_t>(u'0' + i)) + u".txt", 1), c.folders[i]);
        EXPECT_EQ(set.SuggestedFilename(), c.expected) << UnicodeToUTF8(c.folders.front());
    }
}

// ---- Jump-to positions -------------------------------------------------------------------------

TEST_F(ChosenFilesTest, JumpToPositions) {
    TChosenFile_BaseRec rec;
    // 0 is the answer for "no position left", with no jumps stored at all.
    EXPECT_EQ(FirstJumpToPosition(rec), 0);
    EXPECT_EQ(NextJumpToPosition(rec), 0);
    rec.jumps = {0};
    // A stored position 0 is answered as 1, which keeps it apart from the 0 that means none. The
    // call also uses the position up, so the next call answers 0.
    EXPECT_EQ(FirstJumpToPosition(rec), 1);
    EXPECT_EQ(NextJumpToPosition(rec), 0);
    rec.jumps = {700, 20, 300};
    // Positions come out in stored order, 700 before 20, not smallest first. A caller that needs
    // them rising has to sort them first, as SortTheJumps does below.
    EXPECT_EQ(FirstJumpToPosition(rec), 700);
    EXPECT_EQ(NextJumpToPosition(rec), 20);

    TQBFileDetails set(false, 1);
    TChosenFile_BaseRec with_jumps = Rec(u"a.txt", 10);
    with_jumps.jumps = {900, 5, 300};
    set.AddedAFile(with_jumps, u"/c");
    set.SortTheJumps();
    // A processor consumes the positions of its own copy; the set keeps them.
    TChosenFileDetailsFullRec d = set.GetFullFileDetails(0);
    EXPECT_EQ(FirstJumpToPosition(d), 5);
    EXPECT_EQ(NextJumpToPosition(d), 300);
    EXPECT_EQ(NextJumpToPosition(d), 900);
    EXPECT_EQ(NextJumpToPosition(d), 0);
    // The four calls above emptied the list of d, while the set's own record still holds its three
    // positions, now sorted from 900, 5, 300.
    EXPECT_EQ(set.GetFileRec(0).jumps, TQBLongintList({5, 300, 900}));
}

// ---- The chosen-texts file ---------------------------------------------------------------------

// A set with two folders, notes, per-file results and jump-to positions.
void FillSample(TSharedChosenFilesClass& set) {
    // The sample is built to reach many parts of the saved form. Records 0 and 2 share folder 0
    // and record 1 lies in folder 1, so the stored folders are not simply rising. The sizes add up
    // to 1200 + 1048576 + 7 = 1049783. Several tests count on these three records and two folders.
    TChosenFile_BaseRec a = Rec(u"alpha.txt", 1200, 300);
    a.jumps = {10, 20, 30};
    a.Setlast_write_time(45000.25);
    a.Settextual_date(2400000.5);
    set.AddedAFile(a, u"/corpus/one");
    // The name has ten characters but eleven UTF-16 units, because the last symbol before ".txt"
    // takes two. A length counted in characters would put everything after this name in the wrong
    // place.
    TChosenFile_BaseRec b = Rec(u"b\u00e9ta \U0001F600.txt", 1 << 20, 9);
    b.Setzip_entry(3);
    b.Setkind(kContentsUTF16);
    set.AddedAFile(b, u"/corpus/two.zip");
    set.AddedAFile(Rec(u"gamma.txt", 7), u"/corpus/one");
    set.SetFileHits(0, 12);
    set.SetFileWanted(0, fwt_ok);
    set.SetFileWanted(2, fwt_not_found);
    set.Notes().Add(u"first note");
    set.Notes().Add(u"second \u00e9 note");
    set.version = 3;
}

// Pass the set that was written as a and the one that was read as b: the record form is adjusted
// on one side only. An ASSERT here leaves this helper, not the calling test, which goes on with
// the failure noted.
void ExpectSameSets(const TSharedChosenFilesClass& a, const TSharedChosenFilesClass& b) {
    ASSERT_EQ(a.FileCount(), b.FileCount());
    for (int32_t i = 0; i < a.FileCount(); ++i) {
        TChosenFile_BaseRec x = a.GetFileRec(i);
        TChosenFile_BaseRec y = b.GetFileRec(i);
        // A record made in memory may carry an older form number than the one it is saved with.
        // Raising it in the copy x keeps the byte comparison below from failing on that field
        // alone.
        x.Setrecord_form(std::max(x.record_form(), kChosenFileRecordForm));
        // Compares the fixed-size raw part of the two records. The name and the jump positions lie
        // outside that part, so the next lines compare them separately.
        EXPECT_TRUE(static_cast<const TFixedRecord<kChosenFileRawSize>&>(x) == y) << i;
        EXPECT_EQ(x.short_name, y.short_name) << i;
        EXPECT_EQ(x.jumps, y.jumps) << i;
        EXPECT_EQ(a.FullFilename(i), b.FullFilename(i)) << i;
    }
    ASSERT_EQ(a.FolderCount(), b.FolderCount());
    for (int32_t i = 0; i < a.FolderCount(); ++i)
        EXPECT_EQ(a.Folders()[i], b.Folders()[i]);
    ASSERT_EQ(a.Notes().Count(), b.Notes().Count());
    for (int32_t i = 0; i < a.Notes().Count(); ++i)
        EXPECT_EQ(a.Notes()[i], b.Notes()[i]);
    EXPECT_EQ(a.TotalBytes(), b.TotalBytes());
    EXPECT_EQ(a.ZipsAdded(), b.ZipsAdded());
    EXPECT_EQ(a.version, b.version);
}

TEST_F(ChosenFilesTest, BinaryFormRoundTrips) {
    TQBFileDetails written(false, 1);
    FillSample(written);
    TQBMemoryStream stream;
    ASSERT_TRUE(written.SaveToStream(stream));
    const std::string bytes = stream.Bytes();
    // The header takes the first 57 bytes: the signature at 0, the header's own size at 4, the
    // version at 8, and from 16 a name with its length in the first byte. That byte is read as
    // unsigned, so a length above 127 would not turn negative.
    EXPECT_EQ(Int32At(bytes, 0), CurrentSignature(4));
    EXPECT_EQ(Int32At(bytes, 4), 57);
    EXPECT_EQ(Int32At(bytes, 8), 3); // the version
    EXPECT_EQ(bytes.substr(17, static_cast<uint8_t>(bytes[16])),
              "QUILLBENCH_CHOSEN_TEXTS_(" + std::to_string(CurrentSignature(4)) + ")");
    EXPECT_GE(Int32At(bytes, 57 + 12), 2); // the extra stats' record form
    // The extra stats fill the 40 bytes after the header, so the file count lies at 57 + 40 = 97
    // and the first record begins at 101.
    EXPECT_EQ(Int32At(bytes, 57 + 40), 3);
    // Every stored folder index is negative: -(index) - 1.
    size_t at = 57 + 40 + 4;
    std::vector<int32_t> stored_folders;
    // Walks the records by their stored lengths: 64 fixed bytes, a name as a count and two bytes
    // per unit, then the jumps as a count and four bytes each. For alpha.txt that is 64 + (4 + 18)
    // + (4 + 12) = 102 bytes, so the second record begins at 101 + 102 = 203.
    for (int32_t i = 0; i < 3; ++i) {
        stored_folders.push_back(Int32At(bytes, at));
        EXPECT_GE(Int32At(bytes, at + 36), 2);
        // The last four of the fixed 64 bytes are written as zero; OldFormFileIsRead shows the
        // same slot being ignored when read.
        EXPECT_EQ(Int32At(bytes, at + 60), 0);
        at += 64;
        at += 4 + 2 * static_cast<size_t>(Int32At(bytes, at));
        at += 4 + 4 * static_cast<size_t>(Int32At(bytes, at));
    }
    // Folder indexes 0, 1, 0 are stored as -1, -2, -1, so index 0 has a negative form of its own
    // as well.
    EXPECT_EQ(stored_folders, (std::vector<int32_t>{-1, -2, -1}));

    // Saving leaves the stream at its end, so it has to be set back before reading. Afterwards the
    // position must equal the size: the reader takes every byte that the writer made.
    stream.Seek(0);
    TQBFileDetails read(true, 1);
    ASSERT_TRUE(read.ReadFromStream(stream));
    EXPECT_EQ(stream.Position(), stream.Size());
    ExpectSameSets(written, read);

    // And through a file on disk.
    UnicodeString name = Work("set.dat");
    UnicodeString error;
    ASSERT_TRUE(written.SaveAllChosenToFile(name, &error)) << N(error);
    TQBFileDetails from_disk(false, 1);
    // A record put in beforehand shows that reading from a file replaces the set's content: if it
    // were added to, the comparison below would find four files instead of three.
    from_disk.AddedAFile(Rec(u"old.txt", 1), u"/gone");
    EXPECT_EQ(from_disk.ReadChosenFromFile(name, &error), tvl_dat) << N(error);
    ExpectSameSets(written, from_disk);
}

TEST_F(ChosenFilesTest, OldFormFileIsRead) {
    TQBFileDetails set(false, 1);
    UnicodeString error;
    ASSERT_EQ(set.ReadChosenFromFile(U(kFixtures + "old_form.dat"), &error), tvl_dat) << N(error);
    ASSERT_EQ(set.FileCount(), 2);
    EXPECT_EQ(set.FullFilename(0), u"/old/one/first.txt");
    EXPECT_EQ(set.FullFilename(1), u"/old/two/second.txt");
    EXPECT_EQ(set.GetFileRec(0).words(), 100);
    EXPECT_EQ(set.GetFileRec(0).hits(), 3);
    // Reading keeps the positions in stored order, 500 before 100; putting them in order stays a
    // separate step.
    EXPECT_EQ(set.GetFileRec(0).jumps, TQBLongintList({500, 100}));
    EXPECT_EQ(set.GetFileRec(0).Get<int32_t>(60), 0) << "the pointer slot is ignored";
    EXPECT_EQ(set.GetFileRec(1).kind(), kContentsUTF8);
    EXPECT_EQ(set.TotalBytes(), 30);
    ASSERT_EQ(set.Notes().Count(), 1);
    EXPECT_EQ(set.Notes()[0], u"made long ago");
    EXPECT_EQ(set.version, 1);
}

TEST_F(ChosenFilesTest, ForeignShortOrCorruptFilesFail) {
    TQBFileDetails written(false, 1);
    FillSample(written);
    TQBMemoryStream stream;
    ASSERT_TRUE(written.SaveToStream(stream));
    const std::string good = stream.Bytes();

    std::vector<std::pair<std::string, std::string>> cases;
    // The cuts fall in different parts of the file: 0 is an empty file, 20 and 56 lie inside the
    // header, 57 is just after it, 96 is one byte short of the end of the extra stats, 101 is just
    // after the file count, and 140 is inside the first record's fixed part. The last two cut into
    // the tail, the final one by a single byte.
    for (size_t cut : {size_t{0}, size_t{20}, size_t{56}, size_t{57}, size_t{96}, size_t{101}, size_t{140},
                       good.size() - 40, good.size() - 1})
        cases.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    std::string foreign = good;
    foreign[0] ^= 1;
    cases.emplace_back("another signature", foreign);
    std::string renamed = good;
    // The name's text starts at byte 17, so this changes its fourth letter and leaves the
    // signature and lengths correct.
    renamed[20] = 'X';
    cases.emplace_back("another name", renamed);
    std::string huge_count = good;
    // 2147483632 records are claimed in a file of a few hundred bytes. The count is written over
    // the real one at offset 97, and the reader must fail on it, not go by it.
    int32_t big = 0x7FFFFFF0;
    std::memcpy(huge_count.data() + 97, &big, 4);
    cases.emplace_back("a count past the end", huge_count);
    std::string bad_folder = good;
    // Written over the first record's folder at offset 101. It decodes to -(-100) - 1 = 99, while
    // the sample has folders 0 and 1.
    int32_t far = -100;
    std::memcpy(bad_folder.data() + 101, &far, 4);
    cases.emplace_back("a folder the file does not hold", bad_folder);

    for (const auto& [what, bytes] : cases) {
        TQBFileDetails set(false, 1);
        set.AddedAFile(Rec(u"kept.txt", 4), u"/before");
        TQBMemoryStream input(bytes);
        UnicodeString error;
        // A failed stream read must tell the reason and leave the earlier record in place, so the
        // reader may not change the set until the whole input has proved good.
        EXPECT_FALSE(set.ReadFromStream(input, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        // The set is left as it was.
        ASSERT_EQ(set.FileCount(), 1) << what;
        EXPECT_EQ(set.FullFilename(0), u"/before/kept.txt") << what;
        EXPECT_EQ(set.TotalBytes(), 4) << what;
    }

    // Through the file reader the set is cleared first, and the answer is a failure.
    SpitFile(fWork / "short.dat", good.substr(0, 30));
    TQBFileDetails set(false, 1);
    set.AddedAFile(Rec(u"kept.txt", 4), u"/before");
    UnicodeString error;
    EXPECT_EQ(set.ReadChosenFromFile(Work("short.dat"), &error), tvl_failed);
    // The error names the file, which a caller needs when it reads more than one.
    EXPECT_NE(N(error).find("short.dat"), std::string::npos) << N(error);
    // Unlike ReadFromStream, which keeps the old content on failure, the file reader has already
    // emptied the set. A caller that wants to keep its set must read into another one.
    EXPECT_EQ(set.FileCount(), 0);
    EXPECT_EQ(set.ReadChosenFromFile(Work("missing.dat"), &error), tvl_failed);
}

TEST_F(ChosenFilesTest, NamesWithLineBreaksAreRefusedWhenSaving) {
    TQBFileDetails set(false, 1);
    set.AddedAFile(Rec(u"a.txt", 1), u"/odd\nfolder");
    UnicodeString name = Work("refused.dat");
    // Content put there first shows that the refusal comes before the old file is touched: after
    // the failed save it must still read "old".
    SpitFile(fWork / "refused.dat", "old");
    UnicodeString error;
    EXPECT_FALSE(set.SaveAllChosenToFile(name, &error));
    EXPECT_NE(N(error).find("refused.dat"), std::string::npos) << N(error);
    EXPECT_EQ(SlurpFile(fWork / "refused.dat"), "old");
    // A name with a line break in it could not be read back from a list that has one name on each
    // line, so the plain form refuses it too.
    EXPECT_FALSE(set.WriteAllChosenToFileAsPlainText(Work("refused.txt")));
}

// ---- The plain list --------------------------------------------------------------------------------

TEST_F(ChosenFilesTest, PlainListReadsNamesAndTabDates) {
    UnicodeString a = MakeFile("p/a.txt", "aaa");
    UnicodeString b = MakeFile("p/b.txt", "bbbb");
    UnicodeString c = MakeFile("q/c.txt", "cc");
    // Seven entries for three files: a with blanks around it, an empty line, b with a year, a
    // missing file, c with a date and time, a missing file with a date, and a once more. The
    // blanks are trimmed, and the missing files and the repeat are dropped.
    std::string list = "  " + N(a) + "  \r\n\r\n" + N(b) + "\t1850\n" + N(Work("p/missing.txt")) + "\r\n" +
                       N(c) + "\t2001-02-03 04:05\n" + N(Work("p/missing.txt")) + "\t1999\n" + N(a) + "\n";
    // The upper-case extension must still be recognised as a plain list, and the list is read here
    // as UTF-16 with a byte order mark; the case of a UTF-8 list comes below.
    SpitFile(fWork / "list.TXT", EncodeUTF16LEWithBOM(U(list)));
    TQBFileDetails set(false, 1);
    UnicodeString error;
    ASSERT_EQ(set.ReadChosenFromFile(Work("list.TXT"), &error), tvl_txt) << N(error);
    ASSERT_EQ(set.FileCount(), 3);
    EXPECT_EQ(set.FullFilename(0), a);
    EXPECT_EQ(set.FullFilename(1), b);
    EXPECT_EQ(set.FullFilename(2), c);
    // No date follows this name in the list, so the file's modification time is used.
    EXPECT_EQ(set.FileTextualDate(0), DateTimeToJulianAddingConst(set.GetFileRec(0).last_write_time()));
    EXPECT_EQ(JulianToStringRemovingConst(0, set.FileTextualDate(1)), u"1850-01-01");
    EXPECT_EQ(JulianToStringRemovingConst(0, set.FileTextualDate(2)), u"2001-02-03 04:05");
    EXPECT_EQ(set.GetFileRec(1).file_size(), 4);
    // 3 + 4 + 2 bytes; a second record for a would have made it 12.
    EXPECT_EQ(set.TotalBytes(), 9);
    ASSERT_EQ(set.Notes().Count(), 1);
    EXPECT_NE(N(set.Notes()[0]).find("3 text files loaded from"), std::string::npos) << N(set.Notes()[0]);

    // UTF-8 lists are read as well, and a list of missing files is a failure.
    SpitFile(fWork / "none.txt", N(Work("nothing.txt")) + "\n");
    // The list itself can be read, but none of its names leads to a file, and that counts as a
    // failure just as an absent list does.
    EXPECT_EQ(set.ReadChosenFromFile(Work("none.txt")), tvl_failed);
    EXPECT_EQ(set.ReadChosenFromFile(Work("absent.txt")), tvl_failed);
}

TEST_F(ChosenFilesTest, PlainListRoundTripsWithGivenDates) {
    UnicodeString a = MakeFile("r/a.txt", "aaa");
    UnicodeString b = MakeFile("r/b b.txt", "bbbb");
    TQBFileDetails written(false, 1);
    ASSERT_TRUE(written.ToolAddAFile(a));
    TChosenFile_BaseRec dated = Rec(u"b b.txt", 4);
    dated.Settextual_date(YearMonthDayToJulianAddingConst({1850, 6, 7, 8, 9, 10, 0}));
    // Makes the file time differ from the textual date, which is how the writer knows that the
    // date was given and must be written. The file a keeps the two equal, so its line carries no
    // date.
    dated.Setlast_write_time(1.0);
    ASSERT_TRUE(written.AddedAFile(dated, Work("r")));
    UnicodeString error;
    ASSERT_TRUE(written.WriteAllChosenToFileAsPlainText(Work("out.txt"), &error)) << N(error);
    // A file's own date is not written; a given date follows a TAB.
    EXPECT_EQ(SlurpFile(fWork / "out.txt"),
              EncodeUTF16LEWithBOM(a + u"\r\n" + b + u"\t1850-06-07 08:09:10\r\n"));

    TQBFileDetails read(false, 1);
    ASSERT_EQ(read.ReadChosenFromFile(Work("out.txt"), &error), tvl_txt) << N(error);
    ASSERT_EQ(read.FileCount(), 2);
    EXPECT_EQ(read.FullFilename(0), a);
    EXPECT_EQ(read.FullFilename(1), b);
    EXPECT_EQ(read.FileTextualDate(0), written.FileTextualDate(0));
    // The date is written down to the second and has no fraction here, so the value read back is
    // exactly the same.
    EXPECT_EQ(read.FileTextualDate(1), written.FileTextualDate(1));
}

TEST_F(ChosenFilesTest, DateTexts) {
    struct TCase {
        const char16_t* text;
        bool ok;
        TYearMonthDayRec when;
    };
    // Parts left out become the first month, the first day and midnight: "2019-07" is 1 July 2019,
    // 00:00. The parts must form a real date, so 29 February is taken for 2020, a leap year, and
    // refused for 2019. Text left over, as in "1850x", is refused.
    const TCase cases[] = {
        {u"1850", true, {1850, 1, 1, 0, 0, 0, 0}},
        {u"2019-07", true, {2019, 7, 1, 0, 0, 0, 0}},
        {u"2019/07/04", true, {2019, 7, 4, 0, 0, 0, 0}},
        {u"2019.7.4 9:30", true, {2019, 7, 4, 9, 30, 0, 0}},
        {u"2020-02-29 23:59:58", true, {2020, 2, 29, 23, 59, 58, 0}},
        {u"2019-02-29", false, {}},
        {u"2019-13", false, {}},
        {u"85", false, {}},
        {u"1850x", false, {}},
        {u"2019-07-04 25:00", false, {}},
        {u"", false, {}},
    };
    for (const TCase& c : cases) {
        // Set anew for each row, so that a value left by an earlier row can't pass for an answer.
        // It is compared only where the text is expected to be taken.
        double julian = -1;
        EXPECT_EQ(JulianFromDateText(c.text, julian), c.ok) << N(c.text);
        if (c.ok) {
            EXPECT_EQ(julian, YearMonthDayToJulianAddingConst(c.when)) << N(c.text);
        }
    }
}

// ---- Sorting and duplicates ----------------------------------------------------------------------

TEST_F(ChosenFilesTest, SortsOnTwoLevels) {
    TQBFileDetails set(false, 1);
    set.AddedAFile(Rec(u"delta.txt", 4, 50), u"/b");
    set.AddedAFile(Rec(u"Alpha.txt", 1, 90), u"/a");
    set.AddedAFile(Rec(u"charlie.txt", 3, 50), u"/a");
    set.AddedAFile(Rec(u"bravo.txt", 2, 90), u"/b");
    set.AddedAFile(Rec(u"echo.txt", 5, 50), u"/a");

    // The first entry is the main level and the second decides among equals. Here 50 words are
    // shared by three files and 90 by two, so the names order the files inside both groups.
    set.SetSortTo({chosen_palavras, chosen_nome_arquivo, chosen_nome_arquivo});
    set.DoASort(true);
    EXPECT_TRUE(set.Has_Sorted);
    EXPECT_EQ(ShortNames(set),
              (std::vector<std::string>{"charlie.txt", "delta.txt", "echo.txt", "Alpha.txt", "bravo.txt"}));
    set.DoASort(false); // the main level descending, the second still ascending
    EXPECT_EQ(ShortNames(set),
              (std::vector<std::string>{"Alpha.txt", "bravo.txt", "charlie.txt", "delta.txt", "echo.txt"}));
    // Ascending by path puts /b first: it was added before /a, although /a is first by name.
    // Inside the folders the size decides: 2, 4 and then 1, 3, 5.
    set.SetSortTo({chosen_caminho, chosen_tamanho, chosen_nome_arquivo});
    set.DoASort(true);
    EXPECT_EQ(ShortNames(set),
              (std::vector<std::string>{"bravo.txt", "delta.txt", "Alpha.txt", "charlie.txt", "echo.txt"}));
    EXPECT_FALSE(set.Sorting);

    set.SetSortTo({chosen_randomico, chosen_nome_arquivo, chosen_nome_arquivo});
    set.DoASort(true);
    std::vector<std::string> shuffled = ShortNames(set);
    // A random order can't be compared directly, and it may even be the old one. Sorting the names
    // first checks what has to hold: no file is lost or doubled.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled,
              (std::vector<std::string>{"Alpha.txt", "bravo.txt", "charlie.txt", "delta.txt", "echo.txt"}));
    // The lookup has to find a file after a shuffle too, just as after an ordinary sort.
    EXPECT_GE(set.FileIndex(3, u"/a", u"charlie.txt"), 0);

    // A shuffle of a single file is the edge case: there is no other place to swap it with.
    TQBFileDetails one(false, 1);
    one.AddedAFile(Rec(u"only.txt", 1), u"/a");
    one.SetSortTo({chosen_randomico, chosen_nome_arquivo, chosen_nome_arquivo});
    one.DoASort(true);
    EXPECT_EQ(ShortNames(one), (std::vector<std::string>{"only.txt"}));
}

TEST_F(ChosenFilesTest, CheckDuplicatesFindsCopiesAnywhere) {
    TQBFileDetails set(false, 1);
    // Three neighbouring copies and a different fourth file.
    for (int i = 0; i < 3; ++i)
        set.AddedAFile(Rec(u"same.txt", 10), u"/a");
    set.AddedAFile(Rec(u"other.txt", 10), u"/a");
    set.CheckDuplicates();
    EXPECT_EQ(ShortNames(set), (std::vector<std::string>{"same.txt", "other.txt"}));
    // Two files of 10 bytes are left, so the two removed copies were taken off the total as well.
    EXPECT_EQ(set.TotalBytes(), 20);

    // Copies that are not neighbours, in a set whose main sort is already by size: comparing
    // neighbours only found none of them.
    TQBFileDetails mixed(false, 1);
    for (const char16_t* name : {u"b.txt", u"a.txt", u"b.txt", u"c.txt", u"a.txt", u"b.txt"})
        mixed.AddedAFile(Rec(name, 10), u"/m");
    TChosenFile_BaseRec later = Rec(u"a.txt", 10);
    later.Setlast_write_time(99); // another version of a.txt: not a copy
    mixed.AddedAFile(later, u"/m");
    // Only marks the set as sorted by size; the records themselves stay in the order they were
    // added.
    mixed.SetMainSort(chosen_tamanho);
    mixed.CheckDuplicates();
    // The first of each group of copies is kept, and the order of what is left is kept.
    EXPECT_EQ(ShortNames(mixed), (std::vector<std::string>{"b.txt", "a.txt", "c.txt", "a.txt"}));
    EXPECT_EQ(mixed.GetFileRec(3).last_write_time(), 99);
    EXPECT_EQ(mixed.TotalBytes(), 40);

    // RemoveDuplicates does not look at the time, and leaves the set sorted by size.
    mixed.AddedAFile(Rec(u"small.txt", 1), u"/m");
    // The a.txt with time 99, which CheckDuplicates kept as another version, now counts as a copy.
    // That leaves one a.txt, one b.txt, one c.txt and small.txt: 3 * 10 + 1 = 31 bytes.
    mixed.RemoveDuplicates();
    std::vector<std::string> names = ShortNames(mixed);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "small.txt");
    // The three files of size 10 may come in any order after the sort by size, so just the part
    // behind small.txt is put in order before comparing.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"small.txt", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(mixed.MainSort(), chosen_tamanho);
    EXPECT_EQ(mixed.TotalBytes(), 31);
}

// ---- Folder walks and archives -------------------------------------------------------------------

TEST_F(ChosenFilesTest, FolderWalkWithSubFoldersAndArchives) {
    MakeFile("tree/b.txt", "bb");
    MakeFile("tree/a.TXT", "a");
    MakeFile("tree/c.dat", "c");
    MakeFile("tree/sub/d.txt", "dddd");
    MakeZip("tree/texts.zip", {{"x.txt", "xx"}, {"in/y.txt", "yyy"}, {"in/", ""}, {"z.dat", "z"}});
    // The link leads back to the folder being walked. A walk that followed it would come round to
    // the same files again; folders_seen below shows that it is not entered.
    fs::create_directory_symlink(fWork / "tree", fWork / "tree/sub/loop");

    TQBFileDetails set(false, 1);
    std::vector<std::string> folders_seen;
    set.OnFolder = [&](UnicodeStringView f) { folders_seen.push_back(N(f)); };
    int zip_reports = 0;
    set.OnZipRead = [&](UnicodeStringView, int64_t, int64_t) { ++zip_reports; };
    // The last two arguments ask for subfolders and for archives. The five are a.TXT and b.txt,
    // then x.txt and y.txt out of the archive, then d.txt from the subfolder. The mask ignores
    // letter case and applies to the archive's entries too, and the slash at the end of the
    // folder's name does no harm.
    EXPECT_EQ(set.AddedFolderContents(Work("tree") + u"/", u"*.txt", true, true), 5);
    EXPECT_EQ(ShortNames(set), (std::vector<std::string>{"a.TXT", "b.txt", "x.txt", "y.txt", "d.txt"}));
    EXPECT_EQ(set.FullFilename(2), Work("tree/texts.zip/x.txt"));
    EXPECT_EQ(set.FullFilename(3), Work("tree/texts.zip/in/y.txt"));
    // Entry numbers count from 1, which leaves 0 to mark an ordinary file, as in record 0.
    EXPECT_EQ(set.GetFileRec(2).zip_entry(), 1);
    EXPECT_EQ(set.GetFileRec(3).zip_entry(), 2);
    EXPECT_EQ(set.GetFileRec(0).zip_entry(), 0);
    EXPECT_EQ(set.ZipsAdded(), 1);
    EXPECT_EQ(set.TotalBytes(), 1 + 2 + 2 + 3 + 4);
    // One report for each of the archive's four entries, including the folder entry and z.dat,
    // which are not added.
    EXPECT_EQ(zip_reports, 4);
    EXPECT_EQ(folders_seen, (std::vector<std::string>{N(Work("tree")), N(Work("tree/sub"))}));

    // The same folder again: nothing is added twice.
    EXPECT_EQ(set.AddedFolderContents(Work("tree"), u"*.txt;*.dat", false, false), 3);
    // The second walk answered 3, the files it matched, but the set grows from 5 to 6 only. The
    // answer is therefore not the number of new records.
    EXPECT_EQ(set.FileCount(), 6) << "c.dat is new; the copies of a.TXT and b.txt are removed";
}

TEST_F(ChosenFilesTest, AFolderWalkTakesEachTextsSizeAndTimeAsTheFileHasThem) {
    MakeFile("dated/a.txt", "abc");
    // The size can be told at once from that of the other text, so a record that took the wrong
    // file's size would show.
    MakeFile("dated/b.txt", std::string(70000, 'x'));
    fs::last_write_time(fWork / "dated/a.txt", fs::file_time_type::clock::now() - std::chrono::hours(50));
    // A link to a text is taken as the text; a link to nothing and a folder are not.
    fs::create_symlink(fWork / "dated/b.txt", fWork / "dated/c.txt");
    fs::create_symlink(fWork / "missing.txt", fWork / "dated/d.txt");
    // A folder whose name fits the mask, so the name alone must not be enough to add something.
    fs::create_directory(fWork / "dated/e.txt");

    TQBFileDetails set(false, 1);
    EXPECT_EQ(set.AddedFolderContents(Work("dated"), u"*.txt", false, false), 3);
    EXPECT_EQ(ShortNames(set), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    for (int32_t i = 0; i < set.FileCount(); ++i) {
        const UnicodeString name = set.FullFilename(i);
        TDateTime when = 0;
        // Asks the file system again for each name and expects exactly the same time and size, so
        // the walk may not round them or take them in another way than these functions do.
        ASSERT_TRUE(FileModificationDateTime(name, when)) << N(name);
        EXPECT_EQ(set.GetFileRec(i).last_write_time(), when) << N(name);
        EXPECT_EQ(set.GetFileRec(i).file_size(), FileSize(name)) << N(name);
    }
    EXPECT_EQ(set.GetFileRec(0).file_size(), 3);
    // Record 2 is the link: it has the size of the text it leads to, not that of the link itself.
    EXPECT_EQ(set.GetFileRec(2).file_size(), 70000);
    // Times are counted in days. Fifty hours are about 2.08 days, so a distance of 2.0 leaves
    // nearly two hours of room for the time the test takes.
    EXPECT_LT(set.GetFileRec(0).last_write_time(), set.GetFileRec(1).last_write_time() - 2.0);
}

TEST_F(ChosenFilesTest, UnsafeArchiveEntriesAreNeitherAddedNorExtracted) {
    fs::create_directories(fWork / "z");
    fs::copy_file(kFixtures + "unsafe_names.zip", fWork / "z/unsafe.zip");
    TQBFileDetails set(false, 1);
    // An empty mask takes every name, so it is not the mask that holds back the other entries of
    // this archive.
    EXPECT_EQ(set.AddedFolderContents(Work("z"), u"", false, true), 1);
    ASSERT_EQ(set.FileCount(), 1);
    EXPECT_EQ(set.FullFilename(0), Work("z/unsafe.zip/inside/kept.txt"));

    UnicodeString error;
    UnicodeString copy = set.TempFilewithZipOpened(0, &error);
    ASSERT_FALSE(copy.empty()) << N(error);
    // rfind with position 0 looks at the very start only, so this says that the copy's name begins
    // with the private temporary folder.
    EXPECT_EQ(copy.rfind(TempFolder(), 0), 0u) << N(copy);
    EXPECT_EQ(SlurpFile(PathFromUnicode(copy)), "kept\n");
    EXPECT_TRUE(set.TempFilewithZipOpened(-1).empty());

    // A record that names the escaping entry directly is still not extracted outside.
    TChosenFile_BaseRec escaping = Rec(u"escape.txt", 8);
    escaping.Setzip_entry(1);
    // The folder part climbs out of the archive's name, and the record carries a real entry
    // number. It goes round the folder walk, so extraction has to do its own check.
    set.AddedAFile(escaping, Work("z/unsafe.zip/.."));
    EXPECT_TRUE(set.TempFilewithZipOpened(1, &error).empty());
    EXPECT_FALSE(error.empty());
    // Looks through the whole temporary root and not just the work folder, because the private
    // temporary folder, where copies are put, lies below the root as well.
    for (const auto& entry : fs::recursive_directory_iterator(fRoot))
        EXPECT_NE(entry.path().filename(), "escape.txt") << entry.path();
}

TEST_F(ChosenFilesTest, CheckFilesExist) {
    UnicodeString kept = MakeFile("e/kept.txt", "k");
    UnicodeString gone = MakeFile("e/gone.txt", "g");
    UnicodeString zip = MakeZip("e/box.zip", {{"first.txt", "1"}, {"second.txt", "22"}});
    TQBFileDetails set(false, 1);
    set.ToolAddAFile(kept);
    set.ToolAddAFile(gone);
    TChosenFile_BaseRec first = Rec(u"first.txt", 1);
    first.Setzip_entry(1);
    set.AddedAFile(first, zip);
    TChosenFile_BaseRec moved = Rec(u"second.txt", 2);
    // The archive has two entries, so number 7 leads nowhere. The check finds the entry by its
    // name and corrects the number to 2.
    moved.Setzip_entry(7); // renumbered since it was chosen
    set.AddedAFile(moved, zip);
    TChosenFile_BaseRec missing = Rec(u"third.txt", 3);
    missing.Setzip_entry(3);
    set.AddedAFile(missing, zip);
    TChosenFile_BaseRec no_archive = Rec(u"x.txt", 3);
    no_archive.Setzip_entry(1);
    set.AddedAFile(no_archive, Work("e/none.zip"));
    // Removed after it was added, since ToolAddAFile would have refused a file that is missing.
    fs::remove(fWork / "e/gone.txt");

    std::vector<int32_t> percents;
    set.OnFilesPercent = [&](int32_t p) { percents.push_back(p); };
    // Three of the six go: gone.txt, the entry third.txt that the archive does not hold, and
    // x.txt, whose archive does not exist.
    EXPECT_EQ(set.CheckFilesExist(), 3);
    EXPECT_EQ(ShortNames(set), (std::vector<std::string>{"kept.txt", "first.txt", "second.txt"}));
    EXPECT_EQ(set.GetFileRec(2).zip_entry(), 2);
    EXPECT_EQ(set.TotalBytes(), 4);
    // One report for each record checked, the removed ones included.
    EXPECT_EQ(percents.size(), 6u);
}

// ---- Contents kinds and conversion ---------------------------------------------------------------

TEST_F(ChosenFilesTest, ContentsOfBytes) {
    struct TCase {
        std::string bytes;
        // False means that the bytes are just the start of a longer text. A character cut at the
        // end is then no reason to rule out UTF-8.
        bool complete;
        TFileContentsSet kind;
    };
    // Texts with zero bytes inside are given with their length, since a plain literal would end at
    // the first zero. The row "Plain text here" with its line end has no byte order mark: 17
    // characters in 34 bytes, recognised as UTF-16 by content alone. The empty text has no kind at
    // all.
    const TCase cases[] = {
        {"", true, 0},
        {"plain ascii text\r\n", true, kContents8Bit},
        {"caf\xE9 cr\xE8me", true, kContents8Bit},
        {"caf\xC3\xA9", true, kContentsUTF8},
        {"caf\xC3", true, kContents8Bit},
        {"caf\xC3", false, kContentsUTF8}, // a prefix cut inside a character
        {"\xEF\xBB\xBFtext", true, kContentsUTF8},
        {EncodeUTF16LEWithBOM(u"text"), true, kContentsUTF16},
        {std::string("\xFE\xFF\0t\0e\0x\0t", 10), true, kContentsUTF16BE},
        {std::string("P\0l\0a\0i\0n\0 \0t\0e\0x\0t\0 \0h\0e\0r\0e\0\r\0\n\0", 34), true, kContentsUTF16},
        {std::string("PK\x03\x04rest", 8), true, kContentsZip},
        {"%PDF-1.4", true, kContentsOtherDoc},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1....", true, kContentsWordDoc},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FileContentsOfBytes(c.bytes, c.complete), c.kind) << c.bytes;

    // Kinds are bits that can be joined, and the letters come in a fixed order whatever the bits'
    // values. UTF-16 in both byte orders gives "U" and "BU" side by side, the two document kinds
    // share one "D", and no bit at all gives "?".
    const std::pair<TFileContentsSet, const char16_t*> letters[] = {
        {0, u"?"},
        {kContents8Bit, u"A"},
        {kContentsUTF8 | kContentsZip, u"8Z"},
        {kContentsUTF16 | kContentsUTF16BE, u"UBU"},
        {kContentsWordDoc | kContentsOtherDoc, u"D"},
        {0x7F, u"A8UBUDZ"},
    };
    for (const auto& [kind, text] : letters)
        EXPECT_EQ(KindAsString(kind), text) << int(kind);
}

TEST_F(ChosenFilesTest, CheckForUnicode) {
    TQBFileDetails set(false, 1);
    set.ToolAddAFile(MakeFile("k/ascii.txt", "just ascii"));
    set.ToolAddAFile(MakeFile("k/wide.txt", EncodeUTF16LEWithBOM(u"wide text")));
    set.ToolAddAFile(MakeFile("k/utf8.txt", "na\xC3\xAFve"));
    UnicodeString zip = MakeZip("k/box.zip", {{"inner.txt", "caf\xC3\xA9"}});
    TChosenFile_BaseRec inner = Rec(u"inner.txt", 5);
    inner.Setzip_entry(1);
    set.AddedAFile(inner, zip);
    bool mixed = false, some_utf8 = false;
    int32_t last_percent = -1;
    set.OnFilesPercent = [&](int32_t p) { last_percent = p; };
    set.CheckForUnicode(false, mixed, some_utf8);
    EXPECT_EQ(set.GetFileRec(0).kind(), kContents8Bit);
    EXPECT_EQ(set.GetFileRec(1).kind(), kContentsUTF16);
    EXPECT_EQ(set.GetFileRec(2).kind(), kContentsUTF8);
    // The text inside an archive is examined itself, and the archive bit is added to what was
    // found there.
    EXPECT_EQ(set.GetFileRec(3).kind(), kContentsUTF8 | kContentsZip);
    EXPECT_TRUE(mixed);
    EXPECT_TRUE(some_utf8);
    EXPECT_EQ(last_percent, 100);

    TQBFileDetails same(false, 1);
    same.ToolAddAFile(Work("k/ascii.txt"));
    same.ToolAddAFile(MakeFile("k/ascii2.txt", "more ascii"));
    // Both flags are still true from the first set, so the two checks below also show that the
    // call resets them and does not merely raise them.
    same.CheckForUnicode(true, mixed, some_utf8);
    EXPECT_FALSE(mixed);
    EXPECT_FALSE(some_utf8);
}

TEST_F(ChosenFilesTest, ConvertingKeepsTheOriginalAndLeavesArchivesAlone) {
    const std::string utf8 = "na\xC3\xAFve text\n";
    const std::string latin = "caf\xE9\n";
    UnicodeString a = MakeFile("c/utf8.txt", utf8);
    UnicodeString b = MakeFile("c/latin.txt", latin);
    UnicodeString c = MakeFile("c/wide.txt", EncodeUTF16LEWithBOM(u"already"));
    // The name that the converter would use for its backup is already taken. The text must still
    // be converted, and this older file must stay as it is.
    MakeFile("c/latin.txt.original", "an earlier original");
    UnicodeString zip = MakeZip("c/box.zip", {{"inner.txt", utf8}});
    const std::string zip_bytes = SlurpFile(PathFromUnicode(zip));

    TQBFileDetails set(false, 1);
    set.ToolAddAFile(a);
    set.ToolAddAFile(b);
    set.ToolAddAFile(c);
    TChosenFile_BaseRec inner = Rec(u"inner.txt", static_cast<int64_t>(utf8.size()));
    inner.Setzip_entry(1);
    set.AddedAFile(inner, zip);
    bool mixed = false, some_utf8 = false;
    set.CheckForUnicode(true, mixed, some_utf8);
    set.SetFileKind(3, kContentsUTF8); // even marked as a plain UTF-8 text, an entry is left alone

    UnicodeString error;
    // The UTF-8 and the 8-bit text are converted. The third is UTF-16 already and the fourth lies
    // in an archive, so neither of them counts.
    EXPECT_EQ(set.ConvertUTF8sToUnicode(&error), 2) << N(error);
    EXPECT_EQ(SlurpFile(PathFromUnicode(a)), EncodeUTF16LEWithBOM(U(utf8)));
    EXPECT_EQ(SlurpFile(PathFromUnicode(a + u".original")), utf8);
    EXPECT_EQ(SlurpFile(PathFromUnicode(b)), EncodeUTF16LEWithBOM(u"caf\u00e9\n"));
    EXPECT_EQ(SlurpFile(PathFromUnicode(b + u".original")), "an earlier original") << "never replaced";
    // A text that needs no conversion gets no backup either.
    EXPECT_FALSE(fs::exists(PathFromUnicode(c + u".original")));
    EXPECT_EQ(SlurpFile(PathFromUnicode(zip)), zip_bytes);
    EXPECT_EQ(set.GetFileRec(0).kind(), kContentsUTF16);
    // The record follows the new file: eleven characters make 22 bytes, and with the two of the
    // byte order mark 24, where the UTF-8 text had 12.
    EXPECT_EQ(set.GetFileRec(0).file_size(), static_cast<int64_t>(EncodeUTF16LEWithBOM(U(utf8)).size()));
    EXPECT_EQ(set.GetFileRec(3).kind(), kContentsUTF8);
    // No temporary file is left beside the texts.
    for (const auto& entry : fs::directory_iterator(fWork / "c"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// ---- The per-tool temporary file -------------------------------------------------------------

TEST_F(ChosenFilesTest, TemporaryFileRoundTripsAndRefusesLinks) {
    TQBFileDetails written(false, 1);
    FillSample(written);
    UnicodeString error;
    ASSERT_TRUE(written.SavedToTempFile(&error)) << N(error);
    const UnicodeString name = written.TempFilename();
    // The file's name depends on the tool number given to the constructor, here 1. A set made for
    // tool 4 looks for another file and finds none to load.
    EXPECT_EQ(name, TempFolder() + u"concordance.dat");
    EXPECT_EQ(name.find(U(fRoot.string())), 0u);

    TQBFileDetails read(false, 1);
    ASSERT_TRUE(read.LoadedChosenFromTempFile(&error)) << N(error);
    ExpectSameSets(written, read);
    TQBFileDetails other_tool(false, 4);
    EXPECT_FALSE(other_tool.LoadedChosenFromTempFile());

    // A link planted at the file's place is neither read nor written through.
    const fs::path target = PathFromUnicode(name);
    SpitFile(fWork / "victim.txt", "precious");
    // The real file has to go first, since a link can't be made under a name that exists.
    fs::remove(target);
    fs::create_symlink(fWork / "victim.txt", target);
    TQBFileDetails reader(false, 1);
    EXPECT_FALSE(reader.LoadedChosenFromTempFile(&error));
    EXPECT_NE(N(error).find("symbolic link"), std::string::npos) << N(error);
    // Saving must refuse the link as well: writing through it would replace the content of
    // victim.txt, which the next line reads again.
    EXPECT_FALSE(written.SavedToTempFile(&error));
    EXPECT_EQ(SlurpFile(fWork / "victim.txt"), "precious");
    // Takes away the link and not the file it leads to. The save and load after it show that the
    // refusals left both sets usable.
    fs::remove(target);
    ASSERT_TRUE(written.SavedToTempFile(&error)) << N(error);
    EXPECT_TRUE(reader.LoadedChosenFromTempFile(&error)) << N(error);
}

TEST_F(ChosenFilesTest, ClearingAndCopying) {
    TQBFileDetails a(false, 1);
    FillSample(a);
    TQBFileDetails b(false, 1);
    b.AddedAFile(Rec(u"own.txt", 5), u"/own");
    b.CopyFrom(a);
    // CopyFrom adds to what is there: one record of its own and three copied, so the copy of
    // record 0 is found at index 1.
    ASSERT_EQ(b.FileCount(), 4);
    EXPECT_EQ(b.FullFilename(1), a.FullFilename(0));
    // The jump positions are not taken along, so a set that needs them can't be made by copying.
    EXPECT_EQ(b.GetFileRec(1).jumps.Count(), 0);
    EXPECT_EQ(a.GetFileRec(0).jumps.Count(), 3) << "the other set is left as it was";
    // 5 + 1049783 = 1049788: the total grows by the copied files' sizes.
    EXPECT_EQ(b.TotalBytes(), 5 + a.TotalBytes());
    b.ClearThem();
    EXPECT_EQ(b.FileCount(), 0);
    EXPECT_EQ(b.FolderCount(), 0);
    EXPECT_EQ(b.Notes().Count(), 0);
    EXPECT_EQ(b.TotalBytes(), 0);
}

// ---- Masks and printing ------------------------------------------------------------------------

TEST_F(ChosenFilesTest, FileMasks) {
    struct TCase {
        const char16_t* name;
        const char16_t* mask;
        bool matches;
    };
    // The mask has to fit the whole name, patterns are parted by ";" with blanks ignored, and a
    // mask with no pattern in it takes everything. "abcabd" against "*abd" needs a second try:
    // "ab" fits at the start but "c" is not "d", so the star must go on to take "abc".
    const TCase cases[] = {
        {u"a.txt", u"*.txt", true},
        {u"A.TXT", u"*.txt", true},
        {u"a.txt.bak", u"*.txt", false},
        {u"a.htm", u"*.txt; *.htm", true},
        {u"ab.txt", u"?.txt", false},
        {u"a.txt", u"?.txt", true},
        {u"anything", u"", true},
        {u"x", u" ; ", true},
        {u"\u00c9t\u00e9.txt", u"\u00e9*", true},
        {u"abcabd", u"*abd", true},
        {u"abc", u"a*b*c*d", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FileNameMatchesMask(c.name, c.mask), c.matches) << N(c.name) << " / " << N(c.mask);
}

TEST_F(ChosenFilesTest, PrintingGoesThroughTheHook) {
    TQBFileDetails set(false, 1);
    FillSample(set);
    set.SetFileWords(1, 0);
    EXPECT_FALSE(set.Print({u"Serif", 10}, 1)) << "no printer";
    int printed = 0;
    SetChosenTextsPrintHook(
        [&](const TQBFileDetails& texts, const TChosenTextsPrintFont& font, TToolType tool) {
            ++printed;
            // The hook gets the set itself and not a copy, so the addresses are equal.
            EXPECT_EQ(&texts, &set);
            EXPECT_EQ(font.name, u"Serif");
            EXPECT_EQ(tool, 1);
            return true;
        });
    EXPECT_TRUE(set.Print({u"Serif", 10}, 1));
    EXPECT_EQ(printed, 1);

    TChosenTextsPrintRow row = set.PrintRow(0);
    EXPECT_EQ(row.full_name, u"/corpus/one/alpha.txt");
    EXPECT_EQ(row.size, u"1,200");
    EXPECT_EQ(row.words, u"300");
    // The record was made without a kind, and no kind is shown as "?".
    EXPECT_EQ(row.kind, u"?");
    EXPECT_EQ(row.wanted, u"OK");
    EXPECT_EQ(row.date, JulianToStringRemovingConst(0, 2400000.5));
    EXPECT_EQ(set.PrintRow(1).words, u"??");
    EXPECT_EQ(set.PrintRow(1).kind, u"U");
    EXPECT_EQ(set.PrintRow(2).wanted, u"not found");
    // A row past the end is empty and not an error, as with the other index operations.
    EXPECT_EQ(set.PrintRow(9).full_name, u"");
}

} // namespace
} // namespace phrasel
