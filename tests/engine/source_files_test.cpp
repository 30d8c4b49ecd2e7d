/*
 * Exercises the list of source file names that result lines refer to by number: building entries,
 * saving and reading them, checking them against the disk, renaming, merging and sorting. The
 * tests mostly fill a list with AddName, act on it and compare it through Names, which follows the
 * list's own order, or ShownNames, which follows the rows of the grid. An entry's place in the
 * list is what identifies it to the lines, so reading, merging and sorting have to leave stored
 * positions alone. Saved lists come from fixture files of three versions or from memory streams,
 * and texts on disk from temporary folders.
 */
#include "engine/source_files.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "tests/support/short_stream.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;
using testing_support::TFullDiskStream;
using testing_support::TTempFolder;

const fs::path kFixtures = fs::path(PHRASEL_FIXTURES_DIR) / "engine";

std::unique_ptr<TPhraselFilenamelist> NewList() {
    return std::make_unique<TPhraselFilenamelist>(EntriesClassOf<TPhraselFilenameEntry>(), 7, true, 1252,
                                                  0x0409);
}

// The entry is marked as existing without a look at the disk, so a later fs_moved must come from a
// real check. A count of -1 stands for words not yet counted. The raw pointer is taken before the
// entry is moved into the list; it lets a test change the entry in place and must not be used once
// the list has let the entry go.
TPhraselFilenameEntry* AddName(TPhraselFilenamelist& list, UnicodeStringView name, int32_t words = -1) {
    TPhraselFilenameEntryRecPlus rec;
    rec.base.full_filename = name;
    rec.base.status = TQBFilestatus::fs_exists;
    rec.base.words_in_source_file = words;
    auto entry = TPhraselFilenameEntry::CreateCopy(&list, rec);
    TPhraselFilenameEntry* p = entry.get();
    list.Add(TQBEntryRef(std::move(entry)));
    return p;
}

// Reads by list index, so the result shows the texts' numbers: element 0 is text number 1. A sort
// of the rows shown does not alter it.
std::vector<UnicodeString> Names(const TPhraselFilenamelist& list) {
    std::vector<UnicodeString> names;
    for (int32_t i = 0; i < list.Count(); ++i)
        names.push_back(list.GetFilenameEntryRecPlus(i).base.full_filename);
    return names;
}

std::vector<TQBFilestatus> Statuses(TPhraselFilenamelist& list) {
    std::vector<TQBFilestatus> statuses;
    for (int32_t i = 0; i < list.Count(); ++i)
        statuses.push_back(list.GetFileStatus(i));
    return statuses;
}

UnicodeString U(const fs::path& p) {
    return UnicodeFromPath(p);
}

// The runtime holds state shared by the whole process, such as the yield hook and the new-choice
// flag used below. Resetting before and after each test keeps a test independent of the order in
// which the suite runs.
class SourceFileList : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }
};

// Folder and short name are joined with exactly one delimiter, whether or not the folder already
// ends in one. The record's form becomes the entry's version, while date and kind are carried
// over.
TEST_F(SourceFileList, EntryFromAChosenText) {
    TChosenFileDetailsFullRec d;
    d.folder_name = u"/data/corpus";
    d.short_name = u"a.txt";
    d.Settextual_date(2459000.25);
    d.Setrecord_form(2);
    d.Setkind(kContentsUTF8);
    d.Setwords(999); // the chosen record's count is not the entry's: the run has not read the text
    auto list = NewList();
    TPhraselFilenameEntry entry(list.get(), d);
    EXPECT_EQ(entry.fData.base.full_filename, u"/data/corpus/a.txt");
    EXPECT_EQ(entry.fData.base.status, TQBFilestatus::fs_exists);
    EXPECT_EQ(entry.fData.base.words_in_source_file, -1);
    EXPECT_EQ(entry.fData.other_data.TextualDateAndTime(), 2459000.25);
    EXPECT_EQ(entry.fData.other_data.version(), 2);
    EXPECT_EQ(entry.fData.other_data.KindOfFile(), kContentsUTF8);
    EXPECT_FALSE(entry.fData.other_data.IsUTF16());

    d.folder_name = u"/data/corpus/"; // already with its delimiter
    EXPECT_EQ(TPhraselFilenameEntry(list.get(), d).fData.base.full_filename, u"/data/corpus/a.txt");
}

// Pins the saved layout byte by byte, since lists already on disk depend on it. A change in field
// order or width has to fail here even if saving and reading still agree with each other.
TEST_F(SourceFileList, EntryStreamBytes) {
    TPhraselFilenameEntryRecPlus rec;
    rec.base.status = TQBFilestatus::fs_moved;
    rec.base.words_in_source_file = 0x01020304;
    rec.base.full_filename = u"/a";
    rec.other_data.Setversion(2);
    auto entry = TPhraselFilenameEntry::CreateCopy(nullptr, rec);
    TQBMemoryStream stream;
    ASSERT_TRUE(entry->SaveToStream(stream, true));
    // The layout is status (4 bytes), word count (4, low byte first, so 0x01020304 becomes 04 03
    // 02 01), name length in UTF-16 units (4), the name, then 112 bytes of additional record: 4 of
    // version and 108 zeros. With the two-unit name "/a" that makes 128 bytes. The explicit
    // lengths are needed because the literals contain zero bytes, and the name literal is split
    // because "\x00a" would be read as one hex escape.
    std::string expected = std::string("\x02\x00\x00\x00\x04\x03\x02\x01", 8) +
                           std::string("\x02\x00\x00\x00/\x00"
                                       "a\x00",
                                       8) +
                           std::string("\x02\x00\x00\x00", 4) + std::string(108, '\0');
    EXPECT_EQ(stream.Bytes(), expected);
}

TEST_F(SourceFileList, OldAndCurrentFixturesRead) {
    struct Case {
        const char* file;
        int32_t version;
        std::vector<UnicodeString> names;
    };
    // The names hold non-ASCII letters, so a reader that took the wrong encoding for any of the
    // versions would be noticed. In each file the first entry has 120 words and the second was not
    // counted.
    const Case cases[] = {
        {"filenames_v10.bin", 10, {u"/corpus/zeta.txt", u"/corpus/café.txt", u"/corpus/naïve.txt"}},
        {"filenames_v11.bin", 11, {u"/corpus/zeta.txt", u"/corpus/café.txt"}},
        {"filenames_v12.bin", 12, {u"/corpus/zeta.txt", u"/corpus/café.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TQBMemoryStream stream(SlurpFile(kFixtures / c.file));
        auto list = NewList();
        ASSERT_TRUE(list->ReadFromStream(stream));
        EXPECT_EQ(stream.BytesLeft(), 0);
        // Reading keeps the version found in the stream; it is saving that raises it to the
        // current one, as the round-trip test shows.
        EXPECT_EQ(list->VersionNumber(), c.version);
        // The stored order is kept although the stream does not say it is sorted: lines name
        // their texts by number.
        EXPECT_EQ(Names(*list), c.names);
        EXPECT_EQ(list->GetWordsInSourceFile(0), 120);
        EXPECT_EQ(list->GetWordsInSourceFile(1), -1);

        const TPhraselFilenameEntryAdditionalRec first = list->GetFilenameEntryRecPlus(0).other_data;
        // Additional records are stored from version 12 on. For older streams the entry must come
        // out with a default record, not with bytes taken from whatever follows the name.
        if (c.version < 12) {
            EXPECT_EQ(first, TPhraselFilenameEntryAdditionalRec());
        } else {
            EXPECT_EQ(first.version(), 2);
            EXPECT_EQ(first.KindOfFile(), kContentsUTF8);
            EXPECT_EQ(first.TextualDateAndTime(), 2460000.5);
            // Index 111 is the last byte of the 112-byte record, so a value there shows that the
            // record was read to its end.
            EXPECT_EQ(first.Bytes()[111], 0x7F);
        }
        // None of these texts is here: all moved, none in place.
        EXPECT_EQ(list->fTextFilesStillInPlace, kTriFalse);
        for (TQBFilestatus s : Statuses(*list))
            EXPECT_EQ(s, TQBFilestatus::fs_moved);
    }
}

// The first text really exists on disk, because the whole record is compared afterwards, status
// included: the check made on reading must find the same fs_exists that AddName put there.
TEST_F(SourceFileList, RoundTripKeepsEveryField) {
    TTempFolder folder;
    SpitFile(folder.Path() / "b.txt", "text");
    auto list = NewList();
    // An older version is set on purpose, so that the current version found after saving can only
    // have been put there by SaveToStream.
    list->SetVersionNumber(11);
    TPhraselFilenameEntry* e1 = AddName(*list, U(folder.Path() / "b.txt"), 1234);
    e1->fData.other_data.SetKindOfFile(kContentsUTF16);
    e1->fData.other_data.SetTextualDateAndTime(2458849.75);
    e1->fData.other_data.Bytes()[50] = 0x33;
    // The emoji takes two UTF-16 units, so this name has 16 characters but 17 units. A length
    // counted in characters would cut the name and shift everything read after it.
    AddName(*list, u"/nowhere/\U0001F600 a.txt");
    const TPhraselFilenameEntryRecPlus before = list->GetFilenameEntryRecPlus(0);

    TQBMemoryStream stream;
    ASSERT_TRUE(list->SaveToStream(stream));
    EXPECT_EQ(list->VersionNumber(), kSavedListVersion);
    // Cleared after saving and before reading, so that the flag found set at the end must come
    // from ReadFromStream.
    SetNewChoiceOfTextFiles(kToolConcordance, false);
    stream.Seek(0);
    auto read = NewList();
    ASSERT_TRUE(read->ReadFromStream(stream));
    EXPECT_EQ(stream.BytesLeft(), 0);
    EXPECT_EQ(read->VersionNumber(), kSavedListVersion);
    EXPECT_EQ(Names(*read), Names(*list));
    EXPECT_EQ(read->GetFilenameEntryRecPlus(0), before);
    EXPECT_EQ(read->GetWordsInSourceFile(1), -1);
    EXPECT_EQ(Statuses(*read),
              (std::vector<TQBFilestatus>{TQBFilestatus::fs_exists, TQBFilestatus::fs_moved}));
    // One text in place is enough for kTriTrue, although the second is missing; kTriFalse needs
    // all of them gone.
    EXPECT_EQ(read->fTextFilesStillInPlace, kTriTrue);
    // The reader told the settings that the texts of the tool changed.
    EXPECT_TRUE(GetNewChoiceOfTextFiles(kToolConcordance));
}

// A read either succeeds as a whole or leaves the list as it was. Several of these streams hold a
// complete first entry before the damage, so a reader that added entries as it went would leave
// "/corpus/zeta.txt" behind.
TEST_F(SourceFileList, TruncatedOrCorruptStreamFailsAndKeepsTheList) {
    const std::string good = SlurpFile(kFixtures / "filenames_v11.bin");
    std::string lying = good;
    // The second entry's name count (after its 8-byte head) claims far more than is there.
    const size_t second_name = good.size() - 2 - 2 * 16 - 4;
    // Low byte first, this is 0x0FFFFFFF, a claim of 268,435,455 units. The reader has to hold the
    // count against the bytes left before relying on it.
    std::memcpy(&lying[second_name], "\xff\xff\xff\x0f", 4);
    std::string v12_short = SlurpFile(kFixtures / "filenames_v12.bin");
    v12_short.resize(v12_short.size() - 2 - 1); // the last additional record one byte short

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Cutting 10 bytes from the version 11 stream removes the 2 closing bytes and the last 4 units
    // of the second name, ".txt", so the stream ends inside a name whose count is correct.
    const Case cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 30)},
        {"cut in an entry", good.substr(0, good.size() - 10)},
        {"lying name count", lying},
        {"short additional record", v12_short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = NewList();
        AddName(*list, u"/kept.txt", 5);
        TQBMemoryStream stream(c.bytes);
        EXPECT_FALSE(list->ReadFromStream(stream));
        EXPECT_EQ(Names(*list), (std::vector<UnicodeString>{u"/kept.txt"}));
        EXPECT_EQ(list->GetWordsInSourceFile(0), 5);
        // A failed read must not have gone on to check the disk, and the two lines after this one
        // require that the reading state is put back too, or the list would go on behaving as if a
        // read were under way.
        EXPECT_EQ(list->fTextFilesStillInPlace, kTriNotChecked);
        EXPECT_FALSE(list->ReadingSavedListEntries());
        EXPECT_EQ(list->VersionBeingRead(), list->VersionNumber());
    }
}

TEST_F(SourceFileList, SaveToAFullDiskFails) {
    auto list = NewList();
    AddName(*list, u"/a/b.txt");
    TQBMemoryStream whole;
    ASSERT_TRUE(list->SaveToStream(whole));
    // The room is tried at nothing, at half and at one byte too little. The last is the hardest to
    // notice, as everything but the final byte can be written; the full save before it supplies
    // the size.
    for (size_t room : {size_t{0}, whole.Bytes().size() / 2, whole.Bytes().size() - 1}) {
        SCOPED_TRACE(room);
        TFullDiskStream stream(room);
        EXPECT_FALSE(list->SaveToStream(stream));
    }
}

// The six names cover a file that is there, one missing from an existing folder, two in a folder
// that does not exist, a path inside an archive and a folder given as a text. All start as
// fs_exists, so each fs_moved is the work of the check.
TEST_F(SourceFileList, CheckInPlaceOnATemporaryFolder) {
    TTempFolder folder;
    const fs::path root = folder.Path();
    SpitFile(root / "here" / "a.txt", "a");
    // The content is not a real archive, so the entry below it can count as existing only because
    // the archive file is there; its inner path is not looked up.
    SpitFile(root / "here" / "texts.zip", "an archive");
    fs::create_directories(root / "here" / "sub");

    auto list = NewList();
    AddName(*list, U(root / "here" / "a.txt"));
    AddName(*list, U(root / "here" / "gone.txt"));
    AddName(*list, U(root / "moved" / "x.txt"));
    AddName(*list, U(root / "moved" / "y.txt"));
    AddName(*list, U(root / "here" / "texts.zip" / "inner" / "t.txt"));
    AddName(*list, U(root / "here" / "sub"));
    list->CheckFilesInPlace();
    EXPECT_EQ(Statuses(*list),
              (std::vector<TQBFilestatus>{TQBFilestatus::fs_exists, TQBFilestatus::fs_moved,
                                          TQBFilestatus::fs_moved, TQBFilestatus::fs_moved,
                                          TQBFilestatus::fs_exists, TQBFilestatus::fs_moved}));
    EXPECT_EQ(list->fTextFilesStillInPlace, kTriTrue);

    // The grid draws missing texts as deleted.
    list->SetGridHeadings(MakeGridHeaderList(kSourceFileListType, 0, false));
    for (int32_t row : {1, 2}) {
        // The row number is handed over in a variable of its own, so the loop does not depend on
        // what the call leaves in it. Grid row 1 shows entry 0, "a.txt", which exists; row 2 shows
        // entry 1, "gone.txt", which is drawn as deleted.
        int32_t grid_row = row;
        const drawgrid_data_rec d = list->DrawgridDataRec(1, grid_row, kSourceFileGridKind, false);
        EXPECT_EQ(d.text, list->GetFilenameEntryRecPlus(row - 1).base.full_filename);
        EXPECT_EQ(d.deleted, row == 2);
    }

    // With the text and the archive both removed nothing is left in place, and the entry inside
    // the archive must go to fs_moved along with it.
    fs::remove(root / "here" / "a.txt");
    fs::remove(root / "here" / "texts.zip");
    list->CheckFilesInPlace();
    EXPECT_EQ(list->fTextFilesStillInPlace, kTriFalse);
    for (TQBFilestatus s : Statuses(*list))
        EXPECT_EQ(s, TQBFilestatus::fs_moved);
}

TEST_F(SourceFileList, BulkRename) {
    struct Case {
        const char* what;
        UnicodeString name;
        UnicodeString search;
        UnicodeString replace;
        bool within_path_only;
        UnicodeString expected;
    };
    // The search ignores case, replaces one occurrence, and works either on the path or on the
    // file name, not across both. In the case with a drive letter the rest of the name is adapted
    // as well: "\b.txt" becomes "/b.txt", so that the result is a usable path here. An empty
    // search matches nothing instead of inserting the replacement at the start.
    const Case cases[] = {
        {"first occurrence in the path only", u"/old/old/a.txt", u"old", u"new", true, u"/new/old/a.txt"},
        {"search without case", u"/Old/old/a.txt", u"OLD", u"new", true, u"/new/old/a.txt"},
        {"path part leaves the file name", u"/data/old.txt", u"old", u"new", true, u"/data/old.txt"},
        {"file-name part", u"/old/old.txt", u"old", u"new", false, u"/old/new.txt"},
        {"a moved corpus", u"/home/ann/corpus/b.txt", u"/home/ann/", u"/srv/", true, u"/srv/corpus/b.txt"},
        {"a name written elsewhere", u"C:\\texts\\b.txt", u"c:\\texts", u"/srv/texts", true,
         u"/srv/texts/b.txt"},
        {"no match", u"/x/y.txt", u"zzz", u"q", true, u"/x/y.txt"},
        {"empty search", u"/x/y.txt", u"", u"q", true, u"/x/y.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = NewList();
        AddName(*list, c.name);
        const int32_t changed = list->DoAFilenameSearchAndReplace(c.search, c.replace, c.within_path_only);
        EXPECT_EQ(changed, c.name == c.expected ? 0 : 1);
        EXPECT_EQ(list->GetFilenameEntryRecPlus(0).base.full_filename, c.expected);
        // The list counts as modified only when a name really changed, so a search without a match
        // must not lead to it being treated as altered.
        EXPECT_EQ(list->Modified(), changed > 0);
    }

    auto list = NewList();
    AddName(*list, u"/old/a.txt");
    AddName(*list, u"/keep/b.txt");
    AddName(*list, u"/OLD/c.txt");
    // The result counts the names changed, here the first and the third, and the unmatched name
    // between them keeps its place.
    EXPECT_EQ(list->DoAFilenameSearchAndReplace(u"old", u"new", true), 2);
    EXPECT_EQ(Names(*list), (std::vector<UnicodeString>{u"/new/a.txt", u"/keep/b.txt", u"/new/c.txt"}));
}

TEST_F(SourceFileList, IndexOfAFilenameIsExactAndOneBased) {
    auto list = NewList();
    AddName(*list, u"/corpus/A.txt");
    AddName(*list, u"/corpus/b.txt");
    AddName(*list, u"/corpus/b.txt");
    EXPECT_EQ(list->IndexOfAFilename(u"/corpus/A.txt"), 1);
    // Two entries carry this name, numbers 2 and 3; the first of them is returned.
    EXPECT_EQ(list->IndexOfAFilename(u"/corpus/b.txt"), 2);
    // Case matters here, unlike in the search and replace and in the sort, because names differing
    // in case can be different files.
    EXPECT_EQ(list->IndexOfAFilename(u"/corpus/a.txt"), -1);
    EXPECT_EQ(list->IndexOfAFilename(u"/CORPUS/b.txt"), -1);
    EXPECT_EQ(list->IndexOfAFilename(u"b.txt"), -1);
    EXPECT_EQ(list->IndexOfAFilename(u""), -1);
}

// The indexes tried are below the list, exactly one past its single entry, and the extreme
// negative value. Getters answer with defaults and setters do nothing; the checks after the loop
// confirm that entry 0 was not written to by mistake.
TEST_F(SourceFileList, AccessOutsideTheList) {
    auto list = NewList();
    AddName(*list, u"/a.txt", 40);
    for (int32_t i : {-1, 1, INT_MIN}) {
        SCOPED_TRACE(i);
        // This is the free function taking the list, not the member of the same name that Names
        // calls; it is the one shown here to answer a bad index with a default record.
        EXPECT_EQ(GetFilenameEntryRecPlus(*list, i), TPhraselFilenameEntryRecPlus());
        EXPECT_EQ(list->GetWordsInSourceFile(i), -1);
        EXPECT_EQ(list->GetFileStatus(i), TQBFilestatus::fs_unknown);
        list->SetWordsInSourceFile(i, 9);
        list->SetFileStatus(i, TQBFilestatus::fs_moved);
    }
    EXPECT_EQ(list->GetWordsInSourceFile(0), 40);
    EXPECT_EQ(list->GetFileStatus(0), TQBFilestatus::fs_exists);
    list->SetWordsInSourceFile(0, 41);
    list->SetFileStatus(0, TQBFilestatus::fs_moved);
    EXPECT_EQ(list->GetWordsInSourceFile(0), 41);
    EXPECT_EQ(list->GetFileStatus(0), TQBFilestatus::fs_moved);
}

// The other list's entries are moved to the end, in their order, and that list is left empty.
// Numbers in the receiving list stay valid, while those of the other rise by the receiver's former
// count: "/b.txt" goes from 2 to 2 + 2 = 4.
TEST_F(SourceFileList, MergingKeepsBothOrders) {
    auto mine = NewList();
    AddName(*mine, u"/z.txt");
    AddName(*mine, u"/a.txt");
    auto theirs = NewList();
    AddName(*theirs, u"/q.txt");
    AddName(*theirs, u"/b.txt");
    ASSERT_TRUE(mine->MergeWith(*theirs));
    EXPECT_EQ(Names(*mine), (std::vector<UnicodeString>{u"/z.txt", u"/a.txt", u"/q.txt", u"/b.txt"}));
    EXPECT_EQ(theirs->Count(), 0);
    EXPECT_EQ(mine->IndexOfAFilename(u"/b.txt"), 4);
}

// The names in the rows the grid shows, and the numbers in its number column.
std::vector<UnicodeString> ShownNames(TPhraselFilenamelist& list) {
    std::vector<UnicodeString> names;
    // Grid rows run from 1 up to and including the count, where list indexes start at 0.
    for (int32_t grid_row = 1; grid_row <= list.Count(); ++grid_row) {
        int32_t row = grid_row;
        names.push_back(list.DrawgridDataRec(1, row, kSourceFileGridKind, true).text);
    }
    return names;
}

TEST_F(SourceFileList, FileNameSortWithoutCase) {
    auto list = NewList();
    // The capital B decides the test: by character code it would come before both small letters,
    // giving B, a, c instead of a, B, c.
    for (const char16_t* name : {u"/c.txt", u"/a.txt", u"/B.txt"})
        AddName(*list, name);
    list->DoAlphabeticalAscendingSort();
    EXPECT_EQ(ShownNames(*list), (std::vector<UnicodeString>{u"/a.txt", u"/B.txt", u"/c.txt"}));
    EXPECT_EQ(list->SortLevelsAvailable(), 0);
}

// Lines name their texts by number in the list: a sort the user asks for orders the rows shown,
// never the texts' numbers.
TEST_F(SourceFileList, ASortOrdersTheRowsShownAndKeepsEveryTextsNumber) {
    auto list = NewList();
    for (const char16_t* name : {u"/c.txt", u"/a.txt", u"/B.txt"})
        AddName(*list, name);
    // Flags the entry at index 0, "/c.txt", which the sort will show in the last row. The flag
    // must be found in grid row 3 afterwards, which tells a row that was mapped to its text from
    // one used directly as an index.
    list->SetMarcacao(0, 1);
    list->DoASort(1, 0, list->Count() - 1, true);
    EXPECT_EQ(Names(*list), (std::vector<UnicodeString>{u"/c.txt", u"/a.txt", u"/B.txt"}));
    EXPECT_EQ(list->IndexOfAFilename(u"/c.txt"), 1);
    EXPECT_EQ(list->IndexOfAFilename(u"/B.txt"), 3);
    EXPECT_EQ(ShownNames(*list), (std::vector<UnicodeString>{u"/a.txt", u"/B.txt", u"/c.txt"}));
    for (int32_t grid_row = 1; grid_row <= 3; ++grid_row) {
        int32_t row = grid_row;
        // The number column counts the rows shown; the flags are the row's own text's.
        EXPECT_EQ(list->DrawgridDataRec(0, row, kSourceFileGridKind, true).value, grid_row);
        row = grid_row;
        EXPECT_EQ(list->DrawgridDataRec(1, row, kSourceFileGridKind, true).marking, grid_row == 3 ? 1 : 0)
            << grid_row;
    }
    // Selected rows are the texts shown in them.
    EXPECT_EQ(list->CopyOfTheSelectedRows({}, TGridRect{1, 1, 1, 2}, kSourceFileGridKind), (TQBLongintList{1, 2}));
    // The sort is undone as a sort of the rows shown.
    ASSERT_TRUE(list->Undo());
    EXPECT_EQ(Names(*list), (std::vector<UnicodeString>{u"/c.txt", u"/a.txt", u"/B.txt"}));
    // A text added or taken out shows the rows in the list's own order again.
    list->DoASort(1, 0, list->Count() - 1, false);
    // The new text goes to the end as number 4, although its name would sort first in ascending
    // order.
    AddName(*list, u"/0.txt");
    EXPECT_EQ(ShownNames(*list), (std::vector<UnicodeString>{u"/c.txt", u"/a.txt", u"/B.txt", u"/0.txt"}));
    EXPECT_EQ(list->IndexOfAFilename(u"/0.txt"), 4);

    // A text taken out by a yield of the sort: the others keep their order.
    int32_t yields = 0;
    // The first yield removes the last entry, "/0.txt", while the sort is working on a range that
    // still includes it. The counter limits this to one removal however often the sort yields.
    SetYieldHook([&] {
        if (++yields == 1)
            list->Remove(list->Count() - 1);
    });
    list->DoASort(1, 0, list->Count() - 1, false);
    // The hook refers to local variables of this test, so it has to be taken off before they go
    // out of scope.
    SetYieldHook(nullptr);
    // Without at least one yield nothing would have been removed during the sort, and the checks
    // below would not be testing that case.
    ASSERT_GE(yields, 1);
    EXPECT_EQ(Names(*list), (std::vector<UnicodeString>{u"/c.txt", u"/a.txt", u"/B.txt"}));
    // Since the list changed under the sort, its result is given up and the rows are shown in list
    // order.
    EXPECT_EQ(ShownNames(*list), Names(*list));
}

} // namespace
} // namespace phrasel
