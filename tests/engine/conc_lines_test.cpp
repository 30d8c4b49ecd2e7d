// The concordance-line list: the line limit and the lines found per search word, the numbers of
// the grid columns, the stream tail, the word at a position, the collocate highlight, the stop
// pass, re-reading a line and the word search.

#include "engine/conc_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_workers.h"
#include "framework/stored_list_info.h"
#include "framework/undo.h"
#include "platform/codepage.h"
#include "platform/lemmatiser.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "tests/engine/conc_test_lines.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing::MakeConcList;
using testing::MakeLine;
using testing::MakeLineRec;
using testing::TFakeConcDocument;

std::string Utf8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

class ConcListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ClearLists();
        document.files = {u"/texts/b/second.txt", u"/texts/a/first.txt"};
        document.words = {1000, 400};
        list = MakeConcList(document);
    }
    void TearDown() override {
        list.reset();
        ClearLists();
        SetLineReReadHook({});
        ResetRuntimeForTests();
    }
    static void ClearLists() {
        for (int32_t kind = 0; kind < kLemmatiserListKinds; ++kind)
            ClearOne(kToolConcordance, kind);
    }
    void LoadList(int32_t kind, const std::string& text) {
        const std::filesystem::path path = fTemp.Path() / ("list" + std::to_string(kind) + ".txt");
        testing_support::SpitFile(path, text);
        TLemmatiserLoadReport report;
        ASSERT_TRUE(LoadedOne(kToolConcordance, UTF8ToUnicode(path.string()), kind, nullptr, nullptr, 0x0409,
                              &report))
            << Utf8(report.fError);
    }
    int32_t Add(UnicodeStringView text, int32_t node, int32_t file = 1, int32_t word = 1, int32_t sw = 0) {
        return list->AddLine(MakeLine(*list, text, node, file, word, sw));
    }
    std::vector<UnicodeString> Texts() const {
        std::vector<UnicodeString> texts;
        for (int32_t i = 0; i < list->Count(); ++i)
            texts.push_back(list->Line(i)->data().conc_line.ToString());
        return texts;
    }

    testing_support::TTempFolder fTemp{"phrasel-conclist"};
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> list;
};

// ---- Line limit and lines per search word ------------------------------------------------------

TEST_F(ConcListTest, ListIsFullFromTheWantedLinesOfEverySearchWordItem) {
    list->SetSearchWordsToSeek(3);
    for (int32_t i = 0; i < 299; ++i)
        Add(u"a b c", 1, 1, i + 1, i % 3);
    EXPECT_FALSE(list->ListIsFull(100));
    Add(u"a b c", 1, 1, 300, 2);
    EXPECT_TRUE(list->ListIsFull(100));
    EXPECT_TRUE(list->ListIsFull(99));
    EXPECT_FALSE(list->ListIsFull(101));
}

TEST_F(ConcListTest, CountersFollowTheLinesAddedRemovedZappedAndUndone) {
    list->SetSearchWordsToSeek(2);
    for (int32_t i = 0; i < 3; ++i)
        Add(u"a one b", 1, 1, i + 1, 0);
    const int32_t doomed = Add(u"a two b", 1, 1, 10, 1);
    Add(u"a two c", 1, 1, 11, 1);
    EXPECT_EQ(list->LinesOfSearchWord(0), 3);
    EXPECT_EQ(list->LinesOfSearchWord(1), 2);
    EXPECT_TRUE(list->SearchWordIsFull(0, 3));
    EXPECT_FALSE(list->SearchWordIsFull(1, 3));

    list->Remove(0);
    EXPECT_EQ(list->LinesOfSearchWord(0), 2);

    // A zap takes rows out without Remove; the counters still count what is left.
    ASSERT_TRUE(list->MarkDeletedWithUndo(doomed - 1, true));
    ASSERT_TRUE(list->Zap(true));
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->LinesOfSearchWord(1), 1);
    ASSERT_TRUE(list->Undo());
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->LinesOfSearchWord(1), 2);
    ASSERT_TRUE(list->Redo());
    EXPECT_EQ(list->LinesOfSearchWord(1), 1);

    list->RandomReduceTo(1);
    EXPECT_EQ(list->LinesOfSearchWord(0) + list->LinesOfSearchWord(1), 1);

    // An unknown search-word number has no lines; a line of a higher number grows the counters.
    EXPECT_EQ(list->LinesOfSearchWord(-1), 0);
    EXPECT_EQ(list->LinesOfSearchWord(7), 0);
    Add(u"x y z", 1, 1, 1, 7);
    EXPECT_EQ(list->LinesOfSearchWord(7), 1);
}

// A sort clears every line's highlight count and counts the lines of each search word again;
// with enough lines the walk goes in stretches on several threads, which count as one walk.
TEST_F(ConcListTest, SortRecountsTheLinesOfEachSearchWordAndClearsHighlightsOnAnyThreads) {
    constexpr int32_t kLines = 140000;
    for (const int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        SetRunThreads(threads);
        list = MakeConcList(document);
        list->SetSearchWordsToSeek(2);
        for (int32_t i = 0; i < kLines; ++i)
            Add(u"a b c", 1, 1, i + 1, i % 2);
        // The numbers change behind the counters' back: lines of 0 become lines of 1, the last
        // ones lines of 5, as a merge that renumbers would leave them.
        std::vector<int32_t> expected(6, 0);
        for (int32_t row = 0; row < kLines; ++row) {
            TConcordanceEntry* line = list->Line(row);
            int32_t& sw = line->MutableData().sw_number;
            if (row % 6 == 0)
                sw = 1;
            if (row >= kLines - 70)
                sw = 5;
            ++expected[static_cast<size_t>(sw)];
            line->Highlight_number = row % 4;
        }
        list->CompleteResort(-1, false);
        for (int32_t sw = 0; sw < 6; ++sw)
            EXPECT_EQ(list->LinesOfSearchWord(sw), expected[static_cast<size_t>(sw)]) << "search word " << sw;
        EXPECT_EQ(list->SearchWordCounters().size(), 6u);
        for (int32_t row = 0; row < kLines; ++row)
            ASSERT_EQ(list->Line(row)->Highlight_number, -1) << "row " << row;
    }
    SetRunThreads(0);
}

TEST_F(ConcListTest, MergedLinesAreRenumberedAndCountedWhereTheyAre) {
    TFakeConcDocument other_document;
    other_document.files = {u"/elsewhere/c.txt"};
    std::unique_ptr<TConcordanceList> other = MakeConcList(other_document);
    other->AddLine(MakeLine(*other, u"p q r", 1, 1, 5, 0));
    other->AddLine(MakeLine(*other, u"p q s", 1, 1, 6, 0));
    Add(u"a b c", 1);
    ASSERT_EQ(other->LinesOfSearchWord(0), 2);

    list->MergeWith(*other);
    EXPECT_EQ(other->Count(), 0);
    EXPECT_EQ(other->LinesOfSearchWord(0), 0);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->LinesOfSearchWord(0), 1);
    EXPECT_TRUE(list->Modified());
    int32_t moved = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TPhraselEntryRec& r = list->Line(i)->MutableData();
        if (r.filename_num == -1) {
            EXPECT_EQ(r.sw_number, -1);
            ++moved;
            // The document renumbers the moved lines, then the list counts again.
            r.filename_num = 3;
            r.sw_number = 1;
        }
    }
    EXPECT_EQ(moved, 2);
    list->RecountSearchWordLines();
    EXPECT_EQ(list->LinesOfSearchWord(1), 2);
}

TEST_F(ConcListTest, AppendedLinesAreCountedAndTheSourceIsLeftEmpty) {
    list->SetSearchWordsToSeek(3);
    Add(u"a one b", 1, 1, 1, 0);
    Add(u"a bbbb b", 1, 1, 2, 2);
    TFakeConcDocument worker_document;
    std::unique_ptr<TConcordanceList> own = MakeConcList(worker_document);
    own->SetSearchWordsToSeek(3);
    // A worker's list starts a full search word at the limit; its hits left out stay its own.
    own->StartSearchWordsFull({false, true, false}, 5);
    own->CountHitLeftOut(1);
    own->AddLine(MakeLine(*own, u"p qqqqqqq r", 1, 2, 7, 0));
    own->AddLine(MakeLine(*own, u"p qq s", 1, 2, 8, 2));
    own->AddLine(MakeLine(*own, u"p q t", 1, 2, 9, 0));
    const std::vector<TConcordanceEntry*> moving{own->Line(0), own->Line(1), own->Line(2)};

    EXPECT_EQ(list->AppendLinesOf(*own), 2);
    ASSERT_EQ(list->Count(), 5);
    for (size_t i = 0; i < moving.size(); ++i) {
        EXPECT_EQ(list->Line(2 + static_cast<int32_t>(i)), moving[i]) << i;
        EXPECT_EQ(moving[i]->Parent, list.get()) << i;
    }
    EXPECT_EQ(list->SearchWordCounters(), (std::vector<int32_t>{3, 0, 2}));
    EXPECT_EQ(list->FattestHit(), 7);
    EXPECT_EQ(list->HitsLeftOut(1), 0);
    EXPECT_EQ(own->Count(), 0);
    EXPECT_EQ(own->SearchWordCounters(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(own->HitsLeftOut(1), 1);
    // Counted as lines added one by one would be: a removal counts down.
    list->Remove(2);
    EXPECT_EQ(list->LinesOfSearchWord(0), 2);
    own.reset();
    EXPECT_EQ(list->Line(2)->data().conc_line.ToString(), u"p qq s");
}

TEST_F(ConcListTest, AListGoesWithItsLinesAndItsUndoneZapsAndUnlinksALineHeldElsewhere) {
    for (int32_t i = 0; i < 30; ++i)
        Add(u"a one b", 1, 1 + i % 2, 30 - i, 0);
    list->CompleteResort(-1, false);
    ASSERT_TRUE(list->MarkDeletedWithUndo(4, true));
    const TQBEntryRef zapped(list->Line(4));
    ASSERT_TRUE(list->Zap(true));
    const TQBEntryRef kept(list->Line(7));
    ASSERT_EQ(kept->Parent, list.get());
    list.reset();
    // Both lines outlive the list (ASan and LSan check the rest went exactly once).
    EXPECT_EQ(kept->Parent, nullptr);
    EXPECT_EQ(static_cast<TConcordanceEntry*>(kept.get())->data().conc_line.ToString(), u"a one b");
    EXPECT_EQ(static_cast<TConcordanceEntry*>(zapped.get())->data().conc_line.ToString(), u"a one b");
}

// Lines kept from a worker: text blocks and entries carved from the worker's chunks, freed on the
// main thread one by one (removed, edited, zapped and undone) or with the list; the chunks go back
// once their last line goes. (ASan poisons a freed carved block: a line freed twice, or read
// after it went, is reported.)
TEST_F(ConcListTest, LinesCarvedOnAWorkerAreFreedWhereverTheyGo) {
    const int64_t chunks_before = kept_lines::ChunksHeld();
    TFakeConcDocument worker_document;
    std::unique_ptr<TConcordanceList> own = MakeConcList(worker_document);
    const UnicodeString wide = u"a \u0100\u0101 b";
    // A line too long for a chunk's share comes from the heap.
    const UnicodeString huge = u"a" + UnicodeString(140000, u' ');
    std::thread worker([&] {
        const TKeptLinesScope keep_lines;
        for (int32_t i = 0; i < 3000; ++i) {
            const UnicodeString text = i % 7 == 3   ? wide
                                       : i == 5     ? huge
                                                    : u"a line " + UnicodeString(static_cast<size_t>(i % 50), u'q') + u" b";
            TPhraselEntryRec rec = MakeLineRec(text, i == 5 ? 0 : 1, 1, i + 1);
            const UnicodeString held = rec.conc_line.ToString();
            const std::vector<TSortInfoRec> right(rec.other_right_collocs().Items().begin(),
                                                  rec.other_right_collocs().Items().end());
            rec.conc_line.AssignToKeep(held, {}, right);
            own->AddLine(TConcordanceEntry::MakeToKeep(own.get(), std::move(rec), false));
        }
    });
    worker.join();
    EXPECT_GT(kept_lines::ChunksHeld(), chunks_before);
    const int32_t first = list->AppendLinesOf(*own);
    ASSERT_EQ(list->Count(), 3000);
    EXPECT_EQ(list->Line(first + 3)->data().conc_line.ToString(), wide);
    EXPECT_TRUE(list->Line(first + 3)->data().conc_line.IsWide());
    EXPECT_EQ(list->Line(first + 5)->data().conc_line.ToString(), huge);
    EXPECT_EQ(list->Line(first + 8)->data().conc_line.ToString(), u"a line qqqqqqqq b");

    // A line removed, one edited (its text and its places), one copied; a zap undone and redone.
    list->Remove(0);
    list->Line(10)->MutableData().conc_line.Assign(u"an edited line");
    list->Line(11)->MutableData().conc_line.SetPlaces({}, {});
    const TPhraselEntryRec copy = list->Line(12)->data();
    EXPECT_EQ(list->Line(10)->data().conc_line.ToString(), u"an edited line");
    EXPECT_EQ(copy.conc_line, list->Line(12)->data().conc_line);
    ASSERT_TRUE(list->MarkDeletedWithUndo(20, true));
    ASSERT_TRUE(list->MarkDeletedWithUndo(21, true));
    ASSERT_TRUE(list->Zap(true));
    ASSERT_TRUE(list->Undo());
    ASSERT_TRUE(list->Redo());
    const TQBEntryRef held_elsewhere(list->Line(30));
    const UnicodeString held_text = list->Line(30)->data().conc_line.ToString();

    list.reset();
    own.reset();
    // One line still held: its chunk stays, with its text readable.
    EXPECT_EQ(static_cast<TConcordanceEntry*>(held_elsewhere.get())->data().conc_line.ToString(), held_text);
    EXPECT_GT(kept_lines::ChunksHeld(), chunks_before);
}

// Every chunk goes back once the last line carved from it goes; on large pages too, where the
// run's end gives back the pages of its last chunk never carved, and not one carved line with them.
TEST_F(ConcListTest, TheChunksOfKeptLinesGoBackWithTheirLastLine) {
    for (const bool large_pages : {false, true}) {
        SCOPED_TRACE(large_pages ? "large pages" : "small pages");
        list = MakeConcList(document);
        const int64_t chunks_before = kept_lines::ChunksHeld();
        const auto text_of = [](int32_t i) {
            return u"a kept line " + UnicodeString(static_cast<size_t>(i % 61), u'k') + u" of line " +
                   UTF8ToUnicode(std::to_string(i)) + u" b";
        };
        {
            TFakeConcDocument worker_document;
            std::unique_ptr<TConcordanceList> own = MakeConcList(worker_document);
            std::thread worker([&] {
                const TKeptLinesScope keep_lines(large_pages);
                for (int32_t i = 0; i < 12000; ++i) {
                    TPhraselEntryRec rec = MakeLineRec(text_of(i), 1);
                    const UnicodeString held = rec.conc_line.ToString();
                    rec.conc_line.AssignToKeep(held, {}, {});
                    own->AddLine(TConcordanceEntry::MakeToKeep(own.get(), std::move(rec), false));
                }
                // As at a run's end: the chunk in hand goes, its lines stay.
                kept_lines::RetireThisThreadsChunk();
            });
            worker.join();
            EXPECT_GT(kept_lines::ChunksHeld(), chunks_before + 1);
            list->AppendLinesOf(*own);
            ASSERT_EQ(list->Count(), 12000);
            for (int32_t row = 0; row < list->Count(); ++row)
                ASSERT_EQ(list->Line(row)->data().conc_line.ToString(), text_of(row)) << row;
            // Without a scope a thread's lines come from the heap.
            TPhraselEntryRec rec = MakeLineRec(u"a heap line b", 1);
            rec.conc_line.AssignToKeep(u"a heap line b", {}, {});
            list->AddLine(TConcordanceEntry::MakeToKeep(list.get(), std::move(rec), false));
            for (int32_t row = list->Count() - 1; row >= 0; row -= 2)
                list->Remove(row);
        }
        list.reset();
        EXPECT_EQ(kept_lines::ChunksHeld(), chunks_before);
    }
}

// Chunks given back are taken again: the next threads' lines land in the chunks kept as they were
// and in the slots whose pages went back, small chunks where large ones were and the other way
// round, each line read back whole and every chunk going back with its last line again.
TEST_F(ConcListTest, ChunksGivenBackAreTakenAgainByTheNextThreadsLines) {
    const int64_t chunks_before = kept_lines::ChunksHeld();
    constexpr int32_t kThreads = 4;
    constexpr int32_t kLines = 9000;
    const auto text_of = [](int32_t round, int32_t thread, int32_t i) {
        return u"round " + UTF8ToUnicode(std::to_string(round)) + u" thread " +
               UTF8ToUnicode(std::to_string(thread)) + UnicodeString(static_cast<size_t>(i % 83), u'z') +
               u" line " + UTF8ToUnicode(std::to_string(i));
    };
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<TFakeConcDocument> documents(kThreads);
        std::vector<std::unique_ptr<TConcordanceList>> own;
        for (TFakeConcDocument& d : documents)
            own.push_back(MakeConcList(d));
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                const TKeptLinesScope keep_lines((t + round) % 2 == 1);
                for (int32_t i = 0; i < kLines; ++i) {
                    TPhraselEntryRec rec = MakeLineRec(text_of(round, t, i), 1);
                    const UnicodeString held = rec.conc_line.ToString();
                    rec.conc_line.AssignToKeep(held, {}, {});
                    own[static_cast<size_t>(t)]->AddLine(TConcordanceEntry::MakeToKeep(
                        own[static_cast<size_t>(t)].get(), std::move(rec), false));
                }
                kept_lines::RetireThisThreadsChunk();
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_GT(kept_lines::ChunksHeld(), chunks_before + kThreads);
        for (int32_t t = 0; t < kThreads; ++t)
            for (int32_t row = 0; row < kLines; ++row)
                ASSERT_EQ(own[static_cast<size_t>(t)]->Line(row)->data().conc_line.ToString(),
                          text_of(round, t, row))
                    << t << " " << row;
        own.clear();
        EXPECT_EQ(kept_lines::ChunksHeld(), chunks_before);
    }
}

TEST_F(ConcListTest, FattestHitIsTheLongestHitAdded) {
    Add(u"a bb c", 1);
    Add(u"a bbbbb c", 1);
    Add(u"a b c", 1);
    EXPECT_EQ(list->FattestHit(), 5);
}

TEST_F(ConcListTest, OnlyConcordanceLinesMayBeAdded) {
    auto stranger = std::make_unique<TQBBaseListObject>(list.get(), false);
    EXPECT_THROW(list->Add(TQBEntryRef(std::move(stranger))), EListError);
    EXPECT_EQ(list->Count(), 0);
}

// ---- Numbers of the grid columns ---------------------------------------------------------------

TEST_F(ConcListTest, NumericalDataGivesRawNumbersAndPercentages) {
    TPhraselEntryRec r = MakeLineRec(u"a b c", 1, 1, 250);
    r.percent_of_file = 25;
    r.extras.UnitNumber(1) = 3; // sentence 3, word 5 of 20
    r.extras.PositionInUnit(1) = 5;
    r.extras.UnitLength(1) = 20;
    r.extras.UnitNumber(2) = 2; // paragraph of unknown length
    r.extras.PositionInUnit(2) = 7;
    r.extras.UnitLength(2) = 0;
    r.extras.UnitNumber(3) = -1; // outside headings
    r.extras.PositionInUnit(3) = -1;
    r.extras.UnitNumber(4) = 1;
    r.extras.PositionInUnit(4) = 30;
    r.extras.UnitLength(4) = 60;
    list->AddLine(std::make_unique<TConcordanceEntry>(list.get(), r, false));
    TPhraselEntryRec bare = MakeLineRec(u"a b c", 1, 1, 9);
    bare.ExtraPhraselEntryDatNum = 0;
    bare.extras.UnitNumber(1) = 4;
    list->AddLine(std::make_unique<TConcordanceEntry>(list.get(), bare, false));

    struct TCase {
        int32_t col;
        bool raw_numbers;
        float value;
        bool percent;
        float raw; // raw_single, checked for the position columns
    };
    const TCase cases[] = {
        {0, false, 1, false, 0},   {4, false, 250, false, 0}, {5, false, 3, false, 0},
        {6, false, 25, true, 5},   {6, true, 5, false, 5},    {7, false, 2, false, 0},
        {8, false, 7, false, 0},   {9, false, -1, false, 0},  {11, false, 1, false, 0},
        {12, false, 50, true, 30}, {12, true, 30, false, 30}, {15, false, 25, true, 0},
        {1, false, 1, false, 0},   {13, false, 1, false, 0},  {14, false, 1, false, 0},
        {16, false, 1, false, 0},
    };
    for (const TCase& c : cases) {
        document.settings.SetShowRawNumbers(c.raw_numbers);
        list->raw_single = -99;
        EXPECT_FLOAT_EQ(list->NumericalData(c.col, 0), c.value) << "column " << c.col;
        EXPECT_EQ(list->ShowAsPercent, c.percent) << "column " << c.col;
        if (c.col == 6 || c.col == 8 || c.col == 12) {
            EXPECT_FLOAT_EQ(list->raw_single, c.raw) << "column " << c.col;
        }
    }
    // A line without statistics shows -1 in every unit column.
    for (int32_t col = 5; col <= 12; ++col)
        EXPECT_FLOAT_EQ(list->NumericalData(col, 1), -1) << "column " << col;
    EXPECT_FLOAT_EQ(list->NumericalData(0, 1), 2);
    EXPECT_FLOAT_EQ(list->NumericalData(4, 1), 9);
}

TEST_F(ConcListTest, CellsShowFileNamesUnlessBlankingAndPercentagesAsText) {
    Add(u"a b c", 1, 2, 1);
    list->Line(0)->MutableData().percent_of_file = 40;
    int32_t row = 1;
    drawgrid_data_rec file = list->DrawgridDataRec(13, row, 0, false);
    ASSERT_EQ(file.data_column, 13);
    EXPECT_EQ(file.text, u"first.txt");
    document.settings.SetShowFullFilenamePath(true);
    row = 1;
    EXPECT_EQ(list->DrawgridDataRec(13, row, 0, false).text, u"/texts/a/first.txt");
    document.settings.SetBlanking(true);
    row = 1;
    EXPECT_EQ(list->DrawgridDataRec(13, row, 0, false).text, u"");

    row = 1;
    drawgrid_data_rec percent = list->DrawgridDataRec(15, row, 0, false);
    ASSERT_EQ(percent.data_column, 15);
    EXPECT_TRUE(percent.as_percent);
    EXPECT_FLOAT_EQ(percent.value, 40);
    EXPECT_EQ(percent.text.substr(0, 2), u"40");

    row = 1;
    drawgrid_data_rec line = list->DrawgridDataRec(1, row, 0, false);
    EXPECT_EQ(line.kwic_line, u"a b c");
    EXPECT_EQ(line.midpoint, 3);
    EXPECT_EQ(line.hit_characters, 1);
}

// ---- Stream tail -------------------------------------------------------------------------------

// A saved list of an older version: the version in the header and the header's file names as short
// strings (the form before version 22); the list's own bytes as they are.
std::string OldSavedList(TConcordanceList& list, int32_t version) {
    TQBMemoryStream stream;
    EXPECT_TRUE(list.TQBBaseList::SaveToStream(stream));
    stream.Seek(0);
    const std::string bytes = stream.ReadBytes(stream.Size());
    TQBMemoryStream empty_name;
    WriteAString(empty_name, u"");
    const size_t header = static_cast<size_t>(list.StoredListInfo.SavedPosition);
    const size_t names = 3 * static_cast<size_t>(empty_name.Size());
    std::string old = bytes.substr(0, header + TStoredListInfoRec::kSize);
    for (int shift = 0; shift < 32; shift += 8)
        old[header + static_cast<size_t>(shift / 8)] = static_cast<char>((version >> shift) & 0xFF);
    old += std::string(3, '\0');
    old += bytes.substr(header + TStoredListInfoRec::kSize + names);
    return old;
}

void FillColours(TSpareColoursRec& colours) {
    for (size_t i = 0; i < kSpareColoursSize; ++i)
        colours.Bytes()[i] = static_cast<uint8_t>(i + 1);
}

TEST_F(ConcListTest, AListRoundTripsWithItsColours) {
    Add(u"one two three", 1, 1, 7);
    Add(u"four five sixty", 2, 2, 9, 0);
    FillColours(list->SpareColours());
    TQBMemoryStream stream;
    ASSERT_TRUE(list->SaveToStream(stream));
    EXPECT_EQ(list->VersionNumber(), kConcordanceListVersion);

    stream.Seek(0);
    std::unique_ptr<TConcordanceList> read = MakeConcList(document);
    ASSERT_TRUE(read->ReadFromStream(stream));
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(read->SpareColours() == list->SpareColours());
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->LinesOfSearchWord(0), 2);
    EXPECT_EQ(read->FattestHit(), 5);
    std::vector<UnicodeString> texts;
    for (int32_t i = 0; i < read->Count(); ++i)
        texts.push_back(read->Line(i)->data().conc_line.ToString());
    EXPECT_EQ(texts, Texts());
}

TEST_F(ConcListTest, ColourBytesFollowTheListVersion) {
    struct TCase {
        int32_t version;
        size_t colour_bytes;
    };
    for (const TCase c : {TCase{10, kOldSpareColoursSize}, TCase{11, kSpareColoursSize}}) {
        std::unique_ptr<TConcordanceList> old = MakeConcList(document);
        old->AddLine(MakeLine(*old, u"one two three", 1, 1, 250));
        // Lines of old files carry no percentage.
        old->Line(0)->MutableData().has_percent = false;
        TQBMemoryStream stream;
        stream.WriteBytes(OldSavedList(*old, c.version));
        TSpareColoursRec colours;
        FillColours(colours);
        stream.WriteBuffer(colours.Bytes(), c.colour_bytes);
        stream.WriteInt32(0x12345678); // what follows the list in a file

        stream.Seek(0);
        std::unique_ptr<TConcordanceList> read = MakeConcList(document);
        ASSERT_TRUE(read->ReadFromStream(stream)) << "version " << c.version;
        EXPECT_EQ(stream.ReadInt32(), 0x12345678) << "version " << c.version;
        for (size_t i = 0; i < kSpareColoursSize; ++i)
            ASSERT_EQ(read->SpareColours().Bytes()[i], i < c.colour_bytes ? colours.Bytes()[i] : 0)
                << "version " << c.version << ", byte " << i;
        // Word 250 of a text of 1000 words.
        ASSERT_EQ(read->Count(), 1);
        EXPECT_TRUE(read->Line(0)->data().has_percent);
        EXPECT_EQ(read->Line(0)->data().percent_of_file, 25);
        EXPECT_FLOAT_EQ(read->NumericalData(15, 0), 25);
    }
}

TEST_F(ConcListTest, AListCutShortFailsCleanly) {
    Add(u"one two three", 1);
    Add(u"four five six", 1);
    TQBMemoryStream whole;
    ASSERT_TRUE(list->SaveToStream(whole));
    const std::string bytes = [&] {
        whole.Seek(0);
        return whole.ReadBytes(whole.Size());
    }();

    // Without its colours: the lines read are not kept.
    {
        TQBMemoryStream cut;
        cut.WriteBytes(std::string_view(bytes).substr(0, bytes.size() - 10));
        cut.Seek(0);
        std::unique_ptr<TConcordanceList> read = MakeConcList(document);
        EXPECT_FALSE(read->ReadFromStream(cut));
        EXPECT_EQ(read->Count(), 0);
        EXPECT_EQ(read->LinesOfSearchWord(0), 0);
    }
    // Cut inside the lines: the list keeps what it had.
    {
        TQBMemoryStream cut;
        cut.WriteBytes(std::string_view(bytes).substr(0, bytes.size() / 2));
        cut.Seek(0);
        std::unique_ptr<TConcordanceList> read = MakeConcList(document);
        read->AddLine(MakeLine(*read, u"kept line here", 1));
        EXPECT_FALSE(read->ReadFromStream(cut));
        ASSERT_EQ(read->Count(), 1);
        EXPECT_EQ(read->Line(0)->data().conc_line.ToString(), u"kept line here");
    }
    // Nothing at all.
    {
        TQBMemoryStream empty;
        std::unique_ptr<TConcordanceList> read = MakeConcList(document);
        EXPECT_FALSE(read->ReadFromStream(empty));
    }
}

TEST_F(ConcListTest, ASearchWordNumberBeyondTheDeclaredSearchWordsIsRefused) {
    struct TCase {
        int32_t declared; // the document's search words, -1 none
        int32_t sw_number;
        bool read;
    };
    const TCase cases[] = {
        {-1, 0x7FFFFFF0, false}, {-1, -2, false}, {-1, kMaxSearchWordNumber + 1, false},
        {-1, 3, true},           {-1, -1, true},  {2, 1, true},
        {2, 2, false},           {2, -1, true},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TConcordanceList> saved = MakeConcList(document);
        saved->AddLine(MakeLine(*saved, u"one two three", 1));
        saved->AddLine(MakeLine(*saved, u"four five six", 1));
        saved->Line(1)->MutableData().sw_number = c.sw_number;
        TQBMemoryStream stream;
        ASSERT_TRUE(saved->SaveToStream(stream));
        stream.Seek(0);

        document.search_words = c.declared;
        std::unique_ptr<TConcordanceList> read = MakeConcList(document);
        read->AddLine(MakeLine(*read, u"kept line here", 1));
        EXPECT_EQ(read->ReadFromStream(stream), c.read) << c.declared << " " << c.sw_number;
        if (c.read) {
            EXPECT_EQ(read->Count(), 2);
            EXPECT_EQ(read->LinesOfSearchWord(c.sw_number), c.sw_number >= 0 ? 1 : 0);
        } else {
            // Refused whole: the list keeps what it had, and no counter was made for the number.
            ASSERT_EQ(read->Count(), 1);
            EXPECT_EQ(read->Line(0)->data().conc_line.ToString(), u"kept line here");
            EXPECT_LE(read->SearchWordCounters().size(), 4u);
        }
    }
    document.search_words = -1;
}

TEST_F(ConcListTest, ASavedListWhoseLineNamesSearchWord0x7FFFFFF0IsRefused) {
    // A list saved from a run, with one line's search-word number changed to 0x7FFFFFF0: reading
    // it once asked for 8.6 GB of counters.
    std::ifstream in(std::string(PHRASEL_FIXTURES_DIR) + "/engine/conc_list_sw_number_0x7FFFFFF0.bin",
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    TQBMemoryStream stream;
    stream.WriteBytes(bytes);
    stream.Seek(0);
    std::unique_ptr<TConcordanceList> read = MakeConcList(document);
    EXPECT_FALSE(read->ReadFromStream(stream));
    EXPECT_EQ(read->Count(), 0);
    EXPECT_LE(read->SearchWordCounters().size(), 1u);
}

// ---- The word at a position --------------------------------------------------------------------

TEST_F(ConcListTest, WordAtPositionTrimsAndTakesLemmaHeads) {
    const TPhraselEntryRec r = MakeLineRec(u"they went home quickly, went end", 1);
    const int32_t length = static_cast<int32_t>(r.conc_line.size());
    bool lemma = false;
    EXPECT_EQ(list->WordAtPosition(r, 52, lemma, length), u"quickly");
    EXPECT_FALSE(lemma);
    // The last word reaches the end of the text and is not handed out; nor is a missing one.
    EXPECT_EQ(list->WordAtPosition(r, 55, lemma, length), u"");
    EXPECT_EQ(list->WordAtPosition(r, 57, lemma, length), u"");
    // Only the given length of the text counts.
    EXPECT_EQ(list->WordAtPosition(r, 52, lemma, 12), u"");

    LoadList(lmsLemmaList, "go -> went, gone\n");
    document.using_lemmas = true;
    lemma = false;
    EXPECT_EQ(list->WordAtPosition(r, 53, lemma, length), u"go");
    EXPECT_TRUE(lemma);
    // The node keeps its own form.
    lemma = false;
    EXPECT_EQ(list->WordAtPosition(r, 50, lemma, length), u"went");
    EXPECT_TRUE(lemma);
    lemma = false;
    EXPECT_EQ(list->WordAtPosition(r, 49, lemma, length), u"they");
    EXPECT_FALSE(lemma);
}

TEST_F(ConcListTest, WordAtPositionDropsTheTagsOfANodeHoldingATag) {
    TPhraselEntryRec r = MakeLineRec(u"see <b>word</b> here now", 1);
    r.sw_contains_a_tag = true;
    bool lemma = false;
    EXPECT_EQ(list->WordAtPosition(r, 50, lemma, static_cast<int32_t>(r.conc_line.size())), u"word");
}

// ---- Collocate highlight -------------------------------------------------------------------------

class ConcHighlightTest : public ConcListTest {
protected:
    void SetUp() override {
        ConcListTest::SetUp();
        // L3 cat, L2 a, L1 cat, node cat, R1 b, R2 Cat, R3 c.
        Add(u"cat a cat cat b Cat c", 3);
        document.settings.Setsort_case_sensitive(0, false);
        list->SetCurrentMainSort(kConcSortHighlight);
        list->HighlightRec.active = true;
        list->HighlightRec.w = u"cat";
        list->HighlightRec.span_pos = kHighlightAnyPosition;
    }
    int32_t Count() {
        list->ClearHighlightCollocFreqs();
        return list->HighlightCount(*list->Line(0));
    }
};

TEST_F(ConcHighlightTest, AnyPositionCountsTheNodeAndBothSides) {
    EXPECT_EQ(Count(), 4);
    TSpanPosSet expected;
    for (int32_t code : {47, 49, 50, 52})
        expected.set(static_cast<size_t>(code));
    EXPECT_EQ(list->Line(0)->HighlightSpanPositions(), expected);
    EXPECT_EQ(list->GetHighlightNumber(0), 4);
    EXPECT_EQ(list->GetHighlightNumber(1), 0);
    EXPECT_EQ(list->GetHighlightNumber(-1), 0);

    list->HighlightRec.only_left = true;
    EXPECT_EQ(Count(), 3);
    list->HighlightRec.only_left = false;
    list->HighlightRec.only_right = true;
    EXPECT_EQ(Count(), 2);

    // A case-sensitive stage does not count "Cat".
    list->HighlightRec.only_right = false;
    document.settings.Setsort_case_sensitive(0, true);
    list->SetCurrentMainSort(kConcSortHighlight);
    EXPECT_EQ(Count(), 3);
}

TEST_F(ConcHighlightTest, AFixedPositionCountsOnlyInsideTheSpan) {
    list->HighlightRec.span_pos = 52;
    EXPECT_EQ(Count(), 1);
    list->HighlightRec.span_pos = 48;
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(list->Line(0)->Highlight_number, 0);

    // Outside the horizons: 0, and nothing cached.
    document.spans = {48, 52};
    list->HighlightRec.span_pos = 47;
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(list->Line(0)->Highlight_number, -1);
}

TEST_F(ConcHighlightTest, TheSpanStopsAtTheBarrierAndCountsAreCached) {
    // A sentence ends between L1 and the node.
    list->Line(0)->MutableData().fixed_sort_positions[49 - kSpanL5].barrier = kStopAtSentence;
    document.settings.Setcollocate_stop_at(kStopAtSentence);
    EXPECT_EQ(Count(), 2);

    // The count stays cached until the counts are cleared.
    list->HighlightRec.w = u"b";
    EXPECT_EQ(list->HighlightCount(*list->Line(0)), 2);
    EXPECT_EQ(Count(), 1);
}

// ---- Stop list ---------------------------------------------------------------------------------

TEST_F(ConcListTest, StopListRemovesLinesWhoseNodeIsAStopWordAndUndoGivesThemBack) {
    Add(u"a the b", 1);
    Add(u"a The c", 1);
    Add(u"a cat d", 1);
    Add(u"a dog e", 1);
    LoadList(lmsStopList, "the\ncat\n");
    list->CheckStops();
    EXPECT_EQ(list->stoplist_tokens, 3);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Line(0)->data().conc_line.ToString(), u"a dog e");
    EXPECT_EQ(list->LinesOfSearchWord(0), 1);

    ASSERT_TRUE(list->Undo()); // the zap
    ASSERT_TRUE(list->Undo()); // the deletion
    ASSERT_EQ(list->Count(), 4);
    for (int32_t i = 0; i < list->Count(); ++i)
        EXPECT_FALSE(list->GetDeleted(i)) << Utf8(list->Line(i)->data().conc_line.ToString());
    EXPECT_EQ(list->LinesOfSearchWord(0), 4);
}

// ---- Re-reading a line -------------------------------------------------------------------------

TEST_F(ConcListTest, PhraselDataReReadsOnlyShortLinesThroughTheHook) {
    Add(u"a b c", 1);
    int32_t calls = 0;
    SetLineReReadHook([&calls](TConcordanceList& l, TConcordanceEntry& line, TAtFileEdge& edge) {
        ++calls;
        EXPECT_TRUE(l.ListBusy());
        line.MutableData().conc_line = u"wider a b c text";
        line.MutableData().midpoint = 8;
        edge.at_start = true;
        return true;
    });
    EXPECT_EQ(list->PhraselData(0, false).conc_line.ToString(), u"a b c");
    EXPECT_EQ(calls, 0);

    list->Line(0)->MutableData().conc_line_chars = kReReadCharsLimit;
    EXPECT_EQ(list->PhraselData(0, true).conc_line.ToString(), u"a b c");
    EXPECT_EQ(calls, 0);

    list->Line(0)->MutableData().conc_line_chars = kReReadCharsLimit - 1;
    const TPhraselEntryRec r = list->PhraselData(0, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.conc_line.ToString(), u"wider a b c text");
    EXPECT_EQ(r.midpoint, 8);
    EXPECT_EQ(list->last_PhraselEntryRec.conc_line.ToString(), u"wider a b c text");
    EXPECT_TRUE(list->AtFileEdge().at_start);
    EXPECT_FALSE(list->ListBusy());

    // Without a hook the stored line stays.
    SetLineReReadHook({});
    list->Line(0)->MutableData().conc_line = u"a b c";
    EXPECT_EQ(list->PhraselData(0, true).conc_line.ToString(), u"a b c");
}

// ---- Word search and tags ------------------------------------------------------------------------

TEST_F(ConcListTest, FindWordFindsEveryLineWhateverTheWordSort) {
    const std::vector<UnicodeString> texts = {u"m q a", u"a r b", u"z p c", u"b s d", u"c o e"};
    for (const UnicodeString& t : texts)
        Add(t, 0);
    // Sorted by the word right of the node, the lines are not in the order of their texts.
    list->SetCurrentMainSort(6);
    list->DoASort(-1, 0, list->Count() - 1, false);
    ASSERT_TRUE(list->SortSettings.sort_is_alph_ascending);
    for (const UnicodeString& t : texts) {
        const int32_t row = list->Find_WordStr(t, true);
        ASSERT_GE(row, 0) << Utf8(t);
        EXPECT_EQ(list->Line(row)->data().conc_line.ToString(), t);
    }
    EXPECT_EQ(list->Find_WordStr(u"not there", true), -1);
}

TEST_F(ConcListTest, ChangeTagColoursRecoloursTagFileTagsOnly) {
    Add(u"a <x>b c", 1);
    TTagPositionsList& tags = list->Line(0)->MutableData().TagPositions();
    TTagPositionRec own;
    own.Settag_number(1);
    own.Settag_colours({1, 2});
    TTagPositionRec other;
    other.Settag_number(kTagNumberNotATagFileTag);
    other.Settag_colours({3, 4});
    tags.Add(own);
    tags.Add(other);
    std::vector<TStoredTagRec> stored(1);
    stored[0].Setforeground_colour(0x112233);
    stored[0].Setbackground_colour(0x445566);
    list->ChangeTagColours(stored);
    const TTagPositionsList& after = *list->Line(0)->data().TagPositionsIfAny();
    EXPECT_EQ(after.GetTagPositionRec(0).tag_colours(), (TForeBackColoursArray{0x112233, 0x445566}));
    EXPECT_EQ(after.GetTagPositionRec(1).tag_colours(), (TForeBackColoursArray{3, 4}));
}

// The span walked one code at a time through SortInfoOfCode, as the span is defined.
int32_t PlainSpanEnd(bool towards_left, int32_t horizon, uint8_t barrier_setting,
                     const TPhraselEntryRec& line) {
    int32_t p = kSpanNode;
    const auto ends = [&](int32_t code) {
        const TSortInfoRec w = SortInfoOfCode(line, code);
        return w.word_length == 0 || (barrier_setting != 0 && w.barrier >= barrier_setting);
    };
    if (towards_left)
        while (p > horizon && p > kSpanLowest && !ends(p - 1))
            --p;
    else
        while (p < horizon && p < kSpanHighest && !ends(p))
            ++p;
    return p;
}

TEST(CollocateSpanEndTest, StopsWhereThePlainWalkStopsOnEitherSide) {
    // Lines with words at every code up to a missing one (inside L5..R5 or in the lists beyond,
    // or past a list's end) and barriers of every level here and there; every horizon and setting.
    std::mt19937 random(20251221);
    const auto below = [&random](uint32_t k) { return static_cast<int32_t>(random() % k); };
    for (int32_t round = 0; round < 400; ++round) {
        TPhraselEntryRec line;
        const auto place = [&] {
            TSortInfoRec rec;
            rec.start_position = static_cast<int16_t>(below(40) - 20);
            rec.word_length = static_cast<int16_t>(below(12) == 0 ? 0 : 1 + below(6));
            rec.barrier = static_cast<Tcollocates_stop_at_type>(below(4) == 0 ? below(6) : 0);
            return rec;
        };
        for (TSortInfoRec& rec : line.fixed_sort_positions)
            rec = place();
        std::vector<TSortInfoRec> left(static_cast<size_t>(below(46)));
        std::vector<TSortInfoRec> right(static_cast<size_t>(below(47)));
        for (TSortInfoRec& rec : left)
            rec = place();
        for (TSortInfoRec& rec : right)
            rec = place();
        line.conc_line.Assign(u"a line", left, right);
        for (int32_t horizon = kSpanLowest - 1; horizon <= kSpanHighest + 1; ++horizon)
            for (uint8_t setting = 0; setting <= 6; ++setting)
                for (const bool towards_left : {true, false})
                    ASSERT_EQ(CollocateSpanEnd(towards_left, horizon, setting, line),
                              PlainSpanEnd(towards_left, horizon, setting, line))
                        << "round " << round << ", horizon " << horizon << ", setting " << int{setting}
                        << (towards_left ? ", left" : ", right");
    }
}

} // namespace
} // namespace phrasel
