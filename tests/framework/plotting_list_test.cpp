// Tests of the plotting-list base (framework/plotting_list.h): the nearest hit to the mouse and its
// tolerance, stepping from hit to hit across rows and over empty ones, pixels to word numbers, the
// overall row's place among the grid rows, the plot cell and the plot settings' stream.

#include "framework/plotting_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/streams.h"

namespace phrasel {
namespace {

class TPlotSettingsHolder : public TPlottingListOwner {
public:
    TPlotSettingsRec& PlotSettings() override { return settings; }
    TPlotSettingsRec settings;
};

// A plotting list whose rows are position lists given by the test, one entry per row.
class TTestPlottingList : public TQBPlottingList {
public:
    explicit TTestPlottingList(TPlottingListOwner* owner = nullptr)
        : TQBPlottingList(EntriesClassOf<TQBBaseListObject>(), owner, 7, true, 1252, 0x0409, 11, 2) {
        AfterConstruction();
    }
    // A row with hits at the positions (an empty row for none).
    void AddRow(const std::vector<int32_t>& positions, int32_t words = 1000) {
        auto list = std::make_unique<TGeneralPlotDataList>(words, 4);
        for (int32_t p : positions)
            list->Add(TV2GeneralPlotDataRec{p, u"at " + Digits(p)});
        fRows.push_back(std::move(list));
        Add(TQBEntryRef(std::make_unique<TQBBaseListObject>(this, true)));
    }
    TGeneralPlotDataList* PlotListOfRow(int32_t row) override {
        if (row < 0 || row >= static_cast<int32_t>(fRows.size()))
            return nullptr;
        return fRows[static_cast<size_t>(row)].get();
    }

private:
    static UnicodeString Digits(int32_t p) {
        const std::string s = std::to_string(p);
        return UnicodeString(s.begin(), s.end());
    }
    std::vector<std::unique_ptr<TGeneralPlotDataList>> fRows;
};

class PlottingListTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }
};

std::unique_ptr<TGeneralPlotDataList> ListAt(const std::vector<int32_t>& positions, int32_t words) {
    auto list = std::make_unique<TGeneralPlotDataList>(words, 4);
    for (int32_t p : positions)
        list->Add(TV2GeneralPlotDataRec{p, {}});
    return list;
}

// ---- The nearest hit -----------------------------------------------------------------------------

TEST_F(PlottingListTest, NearestContextWordFindsOnlyHitsWithinAHundredthOfTheText) {
    struct Case {
        int32_t words;
        std::vector<int32_t> positions;
        int32_t wordnum;
        int32_t found; // the hit's position, -1 for none
    };
    const Case cases[] = {
        // 150 words: tolerance 1, so only the word itself or one word away.
        {150, {10, 40, 80}, 40, 40},
        {150, {10, 40, 80}, 41, 40},
        {150, {10, 40, 80}, 39, 40},
        {150, {10, 40, 80}, 42, -1},
        {150, {10, 40, 80}, 38, -1},
        // Under 100 words: only a hit at the very word.
        {99, {10, 40}, 40, 40},
        {99, {10, 40}, 41, -1},
        // 1,000 words: tolerance 10; the nearer hit wins, the earlier one on a tie.
        {1000, {100, 106, 112}, 109, 106},
        {1000, {100, 106, 112}, 103, 100},
        {1000, {100, 106, 112}, 111, 112},
        {1000, {100, 106, 112}, 122, 112},
        {1000, {100, 106, 112}, 89, -1},
        {1000, {}, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.words << " words, mouse at " << c.wordnum);
        TTestPlottingList list;
        const auto hits = ListAt(c.positions, c.words);
        const TContextHitnumAndWordnum_rec before{u"earlier", 9, 9, 9};
        list.LastGoodContextHitnumAndWordNumRec = before;
        const TContextHitnumAndWordnum_rec r =
            list.NearestContextWord(hits.get(), c.words, c.wordnum, 300, 4);
        if (c.found < 0) {
            EXPECT_EQ(r, TContextHitnumAndWordnum_rec{});
            EXPECT_EQ(list.LastGoodContextHitnumAndWordNumRec, before);
        } else {
            EXPECT_EQ(r.wrdnum, c.found);
            EXPECT_EQ(r.grid_row_number, 4);
            EXPECT_EQ(hits->GetPlotData(r.hitnum).position, c.found);
            EXPECT_EQ(list.LastGoodContextHitnumAndWordNumRec, r);
        }
    }
}

TEST_F(PlottingListTest, NearestContextWordGivesTheHitsContext) {
    TTestPlottingList list;
    list.AddRow({5, 50, 500});
    const TContextHitnumAndWordnum_rec r = list.NearestContextWord(list.PlotListOfRow(0), 1000, 52, 0, 1);
    EXPECT_EQ(r, (TContextHitnumAndWordnum_rec{u"at 50", 1, 1, 50}));
}

// ---- Stepping ------------------------------------------------------------------------------------

TEST_F(PlottingListTest, SteppingCrossesRowsAndPassesOverEmptyOnes) {
    TTestPlottingList list;
    list.AddRow({10, 20}); // data row 0
    list.AddRow({});       // data row 1, no hits
    list.AddRow({30});     // data row 2
    list.AddRow({});       // data row 3
    list.LastGoodContextHitnumAndWordNumRec = {u"", 1, 0, 10};

    struct Step {
        int32_t next;
        int32_t row; // data row reached, -1 when the rows ran out
        int32_t hit; // the hit's index in that row
    };
    const Step steps[] = {
        {+1, 0, 1},               // the second hit of the first row
        {+1, 2, 0},               // past the end of row 0, over the empty row 1
        {+1, -1, 0},              // past the last hit: nothing, the remembered hit stays on row 2
        {-1, 0, 1},               // back from row 2, over row 1, to the last hit of row 0
        {-1, 0, 0},  {-1, -1, 0}, // before the first hit
        {+1, 0, 1},
    };
    for (const Step& s : steps) {
        const TContextHitnumAndWordnum_rec before = list.LastGoodContextHitnumAndWordNumRec;
        int32_t gridrow = -7;
        TGeneralPlotDataList* found = list.NextGeneralPlotList(s.next, gridrow);
        const TContextHitnumAndWordnum_rec& now = list.LastGoodContextHitnumAndWordNumRec;
        if (s.row < 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(now, before);
            continue;
        }
        ASSERT_NE(found, nullptr) << "step " << s.next << " from row " << before.grid_row_number;
        EXPECT_EQ(found, list.PlotListOfRow(s.row));
        EXPECT_EQ(gridrow, s.row);
        EXPECT_EQ(now.grid_row_number, s.row + 1);
        EXPECT_EQ(now.hitnum, s.hit);
    }
}

TEST_F(PlottingListTest, SteppingStartsFromTheFirstRowWhenNoHitWasFound) {
    TTestPlottingList list;
    list.AddRow({});
    list.AddRow({7});
    int32_t gridrow = 0;
    // Nothing remembered: row 1 (data row 0) is the start, hit 0 + 1 is past its end.
    ASSERT_EQ(list.NextGeneralPlotList(+1, gridrow), list.PlotListOfRow(1));
    EXPECT_EQ(gridrow, 1);
    EXPECT_EQ(list.LastGoodContextHitnumAndWordNumRec.hitnum, 0);
}

// ---- Pixels, rows and cells -------------------------------------------------------------------------

TEST_F(PlottingListTest, PixelsBecomeWordNumbersOnTheRowsScale) {
    const auto overall = ListAt({}, 2000);
    struct Case {
        bool is_overall;
        int32_t words;
        int32_t pixel;
        int32_t width;
        int32_t word;
    };
    const Case cases[] = {
        {false, 1000, 100, 200, 500},
        {false, 1000, 0, 200, 0},
        {false, 1000, 200, 200, 1000},
        {true, 1000, 100, 200, 1000},
        {false, 1000, 100, -200, 500},
        {false, 3, 1, 2, 2}, // 1.5: to even
        {false, 5, 1, 2, 2},
        {false, 1000, 100, 0, kNoPlotPosition},
        {true, 1000, 100, 0, kNoPlotPosition},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            TQBPlottingList::WordNumFromPlotPixelPosition(*overall, c.is_overall, c.words, c.pixel, c.width),
            c.word)
            << "pixel " << c.pixel << " of " << c.width << ", " << c.words << " words";
}

TEST_F(PlottingListTest, TheOverallRowStandsAboveTheEntriesWhenShown) {
    TTestPlottingList list;
    list.AddRow({1});
    list.AddRow({2});
    EXPECT_EQ(list.ConvertedForFrequency(0, 2), 0);
    EXPECT_EQ(list.ConvertedForFrequency(2, 2), 2);
    list.SetShowingOverallLine(true);
    EXPECT_EQ(list.ConvertedForFrequency(0, 2), 0);
    EXPECT_EQ(list.ConvertedForFrequency(1, 2), 0);
    EXPECT_EQ(list.ConvertedForFrequency(2, 2), 1);
}

TEST_F(PlottingListTest, PlotCellHoldsACopyOfEveryHit) {
    TGeneralPlotDataList hits(100, 4);
    hits.Add(TV2GeneralPlotDataRec{9, u"b"});
    hits.Add(TV2GeneralPlotDataRec{3, u"a"});
    drawgrid_data_rec cell;
    TQBPlottingList::PlotDataIntoCell(cell, &hits);
    EXPECT_EQ(cell.kind, kCellPlot);
    ASSERT_TRUE(cell.plot_data);
    EXPECT_EQ(*cell.plot_data, (std::vector<TV2GeneralPlotDataRec>{{9, u"b"}, {3, u"a"}}));
    hits.Clear();
    EXPECT_EQ(cell.plot_data->size(), 2u);
    TQBPlottingList::PlotDataIntoCell(cell, nullptr);
    EXPECT_TRUE(cell.plot_data->empty());
}

TEST_F(PlottingListTest, PlotSettingsMoveWholeOrNotAtAll) {
    TPlotSettingsHolder owner;
    owner.settings.Setplot_context_wanted(true);
    owner.settings.Setplot_context_characters(44);
    TTestPlottingList list(&owner);
    TQBMemoryStream stream;
    ASSERT_TRUE(list.SavePlotSettings(stream));
    EXPECT_EQ(stream.Size(), 60);

    TPlotSettingsHolder other;
    TTestPlottingList reader(&other);
    stream.Seek(0);
    ASSERT_TRUE(reader.ReadPlotSettings(stream));
    EXPECT_EQ(other.settings, owner.settings);

    TPlotSettingsHolder untouched;
    TTestPlottingList short_reader(&untouched);
    TQBMemoryStream shorter(stream.Bytes().substr(0, 59));
    EXPECT_FALSE(short_reader.ReadPlotSettings(shorter));
    EXPECT_EQ(untouched.settings, TPlotSettingsRec{});

    TTestPlottingList without_owner;
    TQBMemoryStream empty;
    EXPECT_FALSE(without_owner.SavePlotSettings(empty));
}

} // namespace
} // namespace phrasel
