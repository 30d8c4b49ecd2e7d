// Tests of the concordance's dispersion plot (engine/conc_plot.h): rows per text and search word or
// per set, the overall row on the largest text's scale, set labels and their limit, dispersion
// values, cells and sorts, the row's stream in its current and three old forms, what a read keeps
// of the stored overall row, and a real run of the document over several texts.

#include "engine/conc_plot.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/conc_lines.h"
#include "framework/headings.h"
#include "framework/stored_list_info.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel::testing {
namespace {

// A document for plots of lines made by hand.
class TFakePlotDocument : public TFakeConcDocument, public TConcPlotDocumentFace {
public:
    int32_t SourceFileCount() const override { return TFakeConcDocument::SourceFileCount(); }
    UnicodeString SourceFileName(int32_t n) const override { return TFakeConcDocument::SourceFileName(n); }
    int32_t SourceFileWords(int32_t n) const override { return TFakeConcDocument::SourceFileWords(n); }
    TSearchWordItems& DocumentSearchWords() override { return search_words; }
    const TConcplotChoices& PlotOptions() const override { return choices; }
    TPlotSettingsRec& PlotSettings() override { return plot_settings; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return lcid; }

    // A text of the document: its full name and words.
    void AddText(const std::string& name, int32_t text_words) {
        files.push_back(u"/corpus/" + UnicodeString(name.begin(), name.end()));
        words.push_back(text_words);
    }

    TSearchWordItems search_words;
    TConcplotChoices choices;
    TPlotSettingsRec plot_settings;
};

std::vector<int32_t> Positions(const TGeneralPlotDataList* list) {
    std::vector<int32_t> out;
    if (list)
        for (int32_t i = 0; i < list->Count(); ++i)
            out.push_back(list->GetPlotData(i).position);
    return out;
}

std::string Int32Bytes(int32_t v) {
    TQBMemoryStream s;
    s.WriteInt32(v);
    return s.Bytes();
}

class ConcPlotTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        Divisions(4);
        fLines = MakeConcList(fDoc);
        fList = MakeList();
    }
    void TearDown() override {
        fList.reset();
        fLines.reset();
        TDocumentTest::TearDown();
    }

    std::unique_ptr<TConcPlotList> MakeList() {
        auto list = std::make_unique<TConcPlotList>(EntriesClassOf<TConcordancePlotEntry>(), &fDoc, 1);
        list->SetGridHeadings(MakeDefaultGridHeaderList(kConcPlotListType));
        return list;
    }
    // The plot divisions of the settings in force.
    static void Divisions(int32_t n) {
        TRulerAndPlotColoursRec ruler = DefaultRulerAndPlotColours();
        ruler.Setdivisions(n);
        SetRulerAndPlotColours(ruler);
    }
    // A hit of search word sw at word word_num of text file (1-based).
    void Hit(int32_t file, int32_t word_num, int32_t sw = 0) {
        fLines->AddLine(MakeLine(*fLines, u"a time to plot it", 1, file, word_num, sw));
    }
    bool Compute(bool sets = false) { return ComputeConcPlot(*fList, *fLines, sets, fWorkDone); }

    // The rows as "label: positions", in list order.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < fList->Count(); ++i) {
            const TVersion21PlotEntryRec& r = fList->PlotEntry(i)->data;
            std::string row = UnicodeToUTF8(fList->FilenameWithSW(r)) + ":";
            for (int32_t p : Positions(r.general_PlotEntryList.get()))
                row += " " + std::to_string(p);
            rows.push_back(row);
        }
        return rows;
    }
    const TVersion21PlotEntryRec& Overall() const { return fList->OverallPlotEntry().data; }

    // A cell of data row row (0 the first row shown).
    drawgrid_data_rec Cell(int32_t col, int32_t row) {
        int32_t grid_row = row + 1;
        return fList->DrawgridDataRec(col, grid_row, 2, true);
    }

    TFakePlotDocument fDoc;
    std::unique_ptr<TConcordanceList> fLines;
    std::unique_ptr<TConcPlotList> fList;
    bool fWorkDone = false;
};

// ---- Rows and the overall row --------------------------------------------------------------------------

TEST(DistinctFileLabels, TakeFoldersOnlyWhereNamesWouldRepeat) {
    const std::vector<UnicodeString> labels = DistinctFileLabels({
        u"/c/academic/humanities/paper_001.txt",
        u"/c/academic/science/paper_001.txt",
        u"/c/academic/humanities/paper_002.txt",
        u"/c/fiction/novels/novel_001.txt",
        u"/c/a/x/same.txt",
        u"/c/b/x/same.txt",
        u"/c/dup.txt",
        u"/c/dup.txt", // the same file twice keeps all of its path
    });
    EXPECT_EQ(labels, (std::vector<UnicodeString>{u"humanities/paper_001", u"science/paper_001", u"paper_002",
                                                  u"novel_001", u"a/x/same", u"b/x/same", u"c/dup", u"c/dup"}));
    EXPECT_TRUE(DistinctFileLabels({}).empty());
}

TEST_F(ConcPlotTest, OneTextAndOneSearchWordGiveOneRowAndNoOverallRow) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("one.txt", 100);
    Hit(1, 40);
    Hit(1, 7);
    ASSERT_TRUE(Compute());
    EXPECT_TRUE(fWorkDone);
    EXPECT_EQ(fList->OverallCount(), 0);
    EXPECT_FALSE(fList->ShowingOverallLine());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"one time: 7 40"}));
    const TVersion21PlotEntryRec& r = fList->PlotEntry(0)->data;
    EXPECT_EQ(r.plot_file_number, 1);
    EXPECT_EQ(r.plot_search_word_number, 0);
    EXPECT_EQ(r.words_in_file, 100);
    EXPECT_EQ(r.hits, 2);
    EXPECT_EQ(r.divisions, 4);
    EXPECT_GE(fList->VersionNumber(), kConcPlotComputedVersion);
    // The overall row is still there, for the file.
    EXPECT_TRUE(Overall().IsOverallEntry);
    EXPECT_EQ(Overall().hits, 2);
    EXPECT_EQ(Overall().plot_filename, u"time (Overall)");
    // Data row 0 is the row itself.
    EXPECT_EQ(Cell(1, 0).text, u"one time");
}

TEST_F(ConcPlotTest, RowsGoPerTextAndSearchWordThatHaveHits) {
    struct Case {
        const char* what;
        std::vector<UnicodeString> search_words;
        int32_t texts;
        std::vector<std::string> rows;
        UnicodeString overall_label;
    };
    const Case cases[] = {
        {"two search words, one text", {u"time", u"clock"}, 1, {"t1 time: 5", "t1 clock: 9"}, u"Overall"},
        {"one search word, two texts", {u"time"}, 2, {"t1 time: 5", "t2 time: 3"}, u"time (Overall)"},
        // The second search word has no hit in the second text: no row for that pair.
        {"two and two", {u"time", u"clock"}, 2, {"t1 time: 5", "t1 clock: 9", "t2 time: 3"}, u"Overall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fList.reset();
        fLines.reset();
        fDoc.search_words.Clear();
        fDoc.files.clear();
        fDoc.words.clear();
        fLines = MakeConcList(fDoc);
        fList = MakeList();
        for (const UnicodeString& w : c.search_words)
            fDoc.search_words.AddASearchWord(w);
        for (int32_t t = 1; t <= c.texts; ++t)
            fDoc.AddText("t" + std::to_string(t) + ".txt", 10);
        Hit(1, 5, 0);
        if (c.search_words.size() > 1)
            Hit(1, 9, 1);
        if (c.texts > 1)
            Hit(2, 3, 0);
        ASSERT_TRUE(Compute());
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(Overall().plot_filename, c.overall_label);
        EXPECT_EQ(fList->OverallCount(), 1);
        // With the overall row shown it is data row 0, with the label followed by a blank.
        EXPECT_EQ(Cell(1, 0).text, c.overall_label + u" ");
        EXPECT_EQ(Cell(1, 1).text, UTF8ToUnicode(c.rows.front().substr(0, c.rows.front().find(':'))));
    }
}

TEST_F(ConcPlotTest, OverallPositionsStandOnTheScaleOfTheLargestText) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("small.txt", 1000);
    fDoc.AddText("large.txt", 2000);
    Hit(1, 500);
    Hit(2, 1500);
    ASSERT_TRUE(Compute());
    EXPECT_EQ(Positions(Overall().general_PlotEntryList.get()), (std::vector<int32_t>{1000, 1500}));
    EXPECT_EQ(Overall().general_PlotEntryList->range_of_words, 2000);
    EXPECT_EQ(Overall().words_in_file, 3000);
    EXPECT_EQ(fList->words_in_largest_file, 2000);
    EXPECT_EQ(fList->words_in_all_relevant_files, 3000);
    // The rows keep their own scale.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"small time: 500", "large time: 1500"}));
    // The plot cell of the overall row measures against its range, a row against its words.
    const drawgrid_data_rec overall_cell = Cell(6, 0);
    EXPECT_EQ(overall_cell.kind, kCellPlot);
    EXPECT_EQ(overall_cell.plot_words_in_row, 2000);
    EXPECT_EQ(overall_cell.plot_words_in_largest, 2000);
    EXPECT_EQ(overall_cell.plot_words_in_all, 3000);
    const drawgrid_data_rec row_cell = Cell(6, 1);
    EXPECT_EQ(row_cell.plot_words_in_row, 1000);
    ASSERT_TRUE(row_cell.plot_data);
    EXPECT_EQ(row_cell.plot_data->at(0).position, 500);
}

TEST_F(ConcPlotTest, LinesOutsideTheTextsOrSearchWordsOrInTextsWithoutWordsAddNothing) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("one.txt", 100);
    fDoc.AddText("empty.txt", 0);
    Hit(1, 10);
    Hit(3, 10);    // no such text
    Hit(1, 10, 4); // no such search word
    Hit(2, 10);    // a text without words
    ASSERT_TRUE(Compute());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"one time: 10"}));
    EXPECT_EQ(Overall().hits, 1);
}

TEST_F(ConcPlotTest, WithoutTextsOrLinesNothingIsComputedAndWithoutSearchWordsItFails) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("one.txt", 100);
    EXPECT_FALSE(Compute());
    EXPECT_FALSE(fWorkDone);
    EXPECT_EQ(fList->Count(), 0);

    TFakePlotDocument no_words;
    no_words.AddText("one.txt", 100);
    auto lines = MakeConcList(no_words);
    lines->AddLine(MakeLine(*lines, u"a time", 1, 1, 5, 0));
    TConcPlotList list(EntriesClassOf<TConcordancePlotEntry>(), &no_words, 1);
    bool done = false;
    try {
        ComputeConcPlot(list, *lines, false, done);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ComputePlot error: no search-words");
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(done);
}

TEST_F(ConcPlotTest, AStopKeepsTheHitsGatheredAndLeavesTheWorkUndone) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("one.txt", 100);
    for (int32_t w = 1; w <= 5; ++w)
        Hit(1, w * 10);
    int32_t yields = 0;
    SetYieldHook([&yields] {
        if (++yields == 3)
            SetPanicMode(2);
    });
    EXPECT_FALSE(Compute());
    SetYieldHook({});
    SetPanicMode(0);
    EXPECT_FALSE(fWorkDone);
    // The lines walked before the stop are plotted, the rest not.
    ASSERT_EQ(fList->Count(), 1);
    EXPECT_GT(fList->PlotEntry(0)->data.hits, 0);
    EXPECT_LT(fList->PlotEntry(0)->data.hits, 5);
    EXPECT_EQ(Overall().hits, fList->PlotEntry(0)->data.hits);
}

// ---- Sets ----------------------------------------------------------------------------------------

TEST_F(ConcPlotTest, SetRowsRescaleToTheirLargestTextAndLeaveUnassignedHitsToTheOverallRow) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"clock");
    fDoc.AddText("a.txt", 100);
    fDoc.AddText("b.txt", 200);
    fDoc.AddText("c.txt", 400);
    fDoc.choices.file_sets = {{0, 1}};
    fDoc.choices.search_word_sets = {{0, 1}};
    Hit(1, 50, 0);
    Hit(2, 20, 1);
    Hit(3, 10, 0); // c.txt is in no set
    ASSERT_TRUE(Compute(true));
    ASSERT_EQ(fList->Count(), 1);
    const TVersion21PlotEntryRec& r = fList->PlotEntry(0)->data;
    EXPECT_EQ(r.plot_file_number, kPlotNumberSet);
    EXPECT_EQ(r.plot_search_word_number, kPlotNumberSet);
    EXPECT_EQ(r.words_in_file, 200);
    EXPECT_EQ(r.hits, 2);
    // Word 50 of a 100-word text stands at 100 of the set's 200 words.
    EXPECT_EQ(Positions(r.general_PlotEntryList.get()), (std::vector<int32_t>{20, 100}));
    EXPECT_EQ(r.plot_filename, u"a ,b");
    EXPECT_EQ(r.plot_sw_string, u"time ,clock");
    EXPECT_EQ(Overall().hits, 3);
    EXPECT_EQ(Positions(Overall().general_PlotEntryList.get()), (std::vector<int32_t>{10, 40, 200}));
    // The overall row goes with several texts or search words, whatever the sets.
    EXPECT_TRUE(fList->ShowingOverallLine());
}

TEST_F(ConcPlotTest, SetLabelsStopAtTwentyCharactersAndThenNameTheirSet) {
    fDoc.search_words.AddASearchWord(u"time");
    for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"})
        fDoc.AddText(std::string(name) + ".txt", 100);
    // Set 0 has five texts, whose names pass 20 characters; set 1 two short ones.
    fDoc.choices.file_sets = {{0, 1, 2, 3, 4}, {5, 6}};
    fDoc.choices.search_word_sets = {{0}};
    for (int32_t f = 1; f <= 7; ++f)
        Hit(f, 10);
    Hit(1, 20); // a name that is there already
    ASSERT_TRUE(Compute(true));
    ASSERT_EQ(fList->Count(), 2);
    // "alpha ,beta ,gamma" has 18 characters and still takes "delta"; at 25 the next name makes
    // the label the set's numbers.
    EXPECT_EQ(fList->PlotEntry(0)->data.plot_filename, u"Texts 1-5");
    // "eta" is a name of its own, not the end of "zeta".
    EXPECT_EQ(fList->PlotEntry(1)->data.plot_filename, u"zeta ,eta");
    // With one search word the search-word part stays empty.
    EXPECT_EQ(fList->PlotEntry(0)->data.plot_sw_string, u"");
}

TEST_F(ConcPlotTest, SetLabelsOfASingleTextHaveNoTextPart) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"clock");
    fDoc.AddText("only.txt", 100);
    fDoc.choices.file_sets = {{0}};
    fDoc.choices.search_word_sets = {{1}, {0}};
    fDoc.choices.files_first = false;
    Hit(1, 10, 0);
    Hit(1, 30, 1);
    ASSERT_TRUE(Compute(true));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"clock : 30", "time : 10"}));
}

TEST_F(ConcPlotTest, MoreSetsThanTextsOrSearchWordsStillGiveARowPerPairOfSets) {
    // Three sets of texts over two texts and two sets of search words over one search word: the
    // slots follow the sets, so the third text set's hits have a row of their own.
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("a.txt", 100);
    fDoc.AddText("b.txt", 100);
    fDoc.choices.file_sets = {{}, {1}, {0}};
    fDoc.choices.search_word_sets = {{}, {0}};
    Hit(1, 10);
    Hit(2, 20);
    ASSERT_TRUE(Compute(true));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b : 20", "a : 10"}));
    fDoc.choices.files_first = false;
    ASSERT_TRUE(Compute(true));
    EXPECT_EQ(Rows(), (std::vector<std::string>{" b: 20", " a: 10"}));
}

// ---- Dispersion, cells and sorts -------------------------------------------------------------------

TEST_F(ConcPlotTest, DispersionValuesMatchHandComputedOnes) {
    struct Case {
        std::vector<int32_t> positions; // in a 100-word text cut into 4 divisions
        float dispersion;
    };
    // Juilland's D = 1 - (population sd / mean) / sqrt(3) of the counts per division.
    const Case cases[] = {
        {{10, 30, 60, 90}, 1.0f},     // counts 1 1 1 1
        {{10, 20}, 0.0f},             // 2 0 0 0
        {{5, 10, 30, 60}, 0.591752f}, // 2 1 1 0: sd sqrt(0.5), mean 1
        {{1, 2, 3, 40}, 0.292893f},   // 3 1 0 0: sd sqrt(1.5), mean 1
        {{99, 100}, 0.0f},            // 100 lies past the range and counts in no division
    };
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("one.txt", 100);
    for (const Case& c : cases) {
        fLines->ClearButNotGridHeadings();
        for (int32_t p : c.positions)
            Hit(1, p);
        ASSERT_TRUE(Compute());
        EXPECT_NEAR(fList->PlotEntry(0)->data.dispersion_value, c.dispersion, 1e-5)
            << ::testing::PrintToString(c.positions);
        EXPECT_NEAR(Cell(5, 0).value, c.dispersion, 1e-5);
    }
}

TEST_F(ConcPlotTest, NumberCellsAndRowLabels) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"clock");
    fDoc.AddText("a.txt", 400);
    Hit(1, 10, 0);
    Hit(1, 20, 0);
    Hit(1, 30, 1);
    ASSERT_TRUE(Compute());
    // Data row 0 is the overall row, then the rows.
    EXPECT_FLOAT_EQ(Cell(2, 0).value, 400);
    EXPECT_FLOAT_EQ(Cell(3, 0).value, 3);
    EXPECT_FLOAT_EQ(Cell(4, 0).value, 7.5f);
    EXPECT_FLOAT_EQ(Cell(3, 1).value, 2);
    EXPECT_FLOAT_EQ(Cell(4, 1).value, 5);
    EXPECT_FLOAT_EQ(Cell(4, 2).value, 2.5f);
    EXPECT_EQ(Cell(1, 1).text, u"a time");
    fDoc.choices.files_first = false;
    EXPECT_EQ(Cell(1, 2).text, u"clock a");
    EXPECT_FLOAT_EQ(HitsPer1000(3, 0), -1);
    // The overall row takes no flag of the first row.
    fList->SetEntryDeleted(0, true);
    EXPECT_FALSE(Cell(1, 0).deleted);
    EXPECT_TRUE(Cell(1, 1).deleted);
    EXPECT_FALSE(Cell(1, 2).deleted);
}

TEST_F(ConcPlotTest, AFormulaNamingARowOutsideTheListGivesZero) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("a.txt", 400);
    fDoc.AddText("b.txt", 200);
    Hit(1, 10);
    Hit(2, 20);
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count() + fList->OverallCount(), 3);
    // abs("Hits";N) names data row N, the typed number unbounded.
    ASSERT_TRUE(fList->NewParseStringAdded(u"abs(3;0)+abs(3;99)"));
    float value = -1;
    ASSERT_NO_THROW(value = fList->NumericalData(kConcPlotStandardColumns, 1));
    EXPECT_FLOAT_EQ(value, 2); // the overall row's hits, nothing for the row outside
    for (const int32_t row : {3, 99, -1}) {
        ASSERT_NO_THROW(value = fList->NumericalData(3, row)) << row;
        EXPECT_FLOAT_EQ(value, 0) << row;
    }
}

TEST_F(ConcPlotTest, SortsOrderTheRowsByTheirFigures) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("b.txt", 100); // 1 hit at 50: per 1,000 10
    fDoc.AddText("a.txt", 400); // 3 hits at 10 .. 390
    fDoc.AddText("c.txt", 50);  // 2 hits at 5 and 40
    Hit(1, 50);
    Hit(2, 10);
    Hit(2, 200);
    Hit(2, 390);
    Hit(3, 5);
    Hit(3, 40);
    ASSERT_TRUE(Compute());
    struct Case {
        TDispersionSort kind;
        std::vector<std::string> order; // the texts, ascending
    };
    const Case cases[] = {
        {disp_by_filename, {"a", "b", "c"}},
        {disp_by_words_in_file, {"c", "b", "a"}},
        {disp_by_hits, {"b", "c", "a"}},
        {disp_by_per_1000, {"a", "b", "c"}},
        {disp_by_first_plot_entry, {"a", "c", "b"}}, // 2.5 %, 10 %, 50 %
        {disp_by_last_plot_entry, {"b", "c", "a"}},  // 50 %, 80 %, 97.5 %
        {disp_by_dispersion, {"b", "c", "a"}},       // 0, 0.42, 0.67
    };
    for (const Case& c : cases) {
        fList->SetSort(c.kind);
        EXPECT_EQ(fList->CurrentSort(), c.kind);
        while (!fList->GetSortAscends(0))
            fList->ToggleASortAscends(0);
        fList->DoASort(-1, 0, fList->Count() - 1, false);
        std::vector<std::string> order;
        for (int32_t i = 0; i < fList->Count(); ++i)
            order.push_back(UnicodeToUTF8(fList->PlotEntry(i)->data.plot_filename));
        EXPECT_EQ(order, c.order) << "sort kind " << static_cast<int>(c.kind);
    }
    // The overall row stays above the rows.
    EXPECT_TRUE(Overall().IsOverallEntry);
    EXPECT_EQ(Cell(1, 0).text, u"time (Overall) ");
}

// ---- Streams -------------------------------------------------------------------------------------

TEST_F(ConcPlotTest, ListRoundTripsWithItsOverallRowAndPlotSettings) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"clock");
    fDoc.AddText("a.txt", 100);
    fDoc.AddText("b.txt", 300);
    fDoc.plot_settings.Setplot_context_wanted(true);
    fDoc.plot_settings.Setplot_context_characters(6);
    Hit(1, 50, 0);
    Hit(2, 60, 1);
    ASSERT_TRUE(Compute());
    fList->PlotEntry(0)->data.spare[3] = 7;
    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));
    EXPECT_EQ(fList->VersionNumber(), kConcPlotListVersion);

    TFakePlotDocument other;
    TConcPlotList read(EntriesClassOf<TConcordancePlotEntry>(), &other, 1);
    stream.Seek(0);
    ASSERT_TRUE(read.ReadFromStream(stream));
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(other.plot_settings, fDoc.plot_settings);
    ASSERT_EQ(read.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const TVersion21PlotEntryRec& a = fList->PlotEntry(i)->data;
        const TVersion21PlotEntryRec& b = read.PlotEntry(i)->data;
        EXPECT_EQ(EncodePlotEntryRecord(a), EncodePlotEntryRecord(b));
        EXPECT_EQ(a.plot_filename, b.plot_filename);
        EXPECT_EQ(a.plot_sw_string, b.plot_sw_string);
        ASSERT_EQ(b.general_PlotEntryList->Count(), 1);
        EXPECT_EQ(b.general_PlotEntryList->GetPlotData(0), a.general_PlotEntryList->GetPlotData(0));
        EXPECT_EQ(b.general_PlotEntryList->range_of_words, a.words_in_file);
    }
    EXPECT_EQ(read.PlotEntry(0)->data.spare[3], 7);
    EXPECT_FALSE(read.PlotEntry(0)->data.general_PlotEntryList->GetPlotData(0).context.empty());
    // The stored overall row, as computed.
    EXPECT_TRUE(read.ShowingOverallLine());
    EXPECT_EQ(EncodePlotEntryRecord(read.OverallPlotEntry().data), EncodePlotEntryRecord(Overall()));
    EXPECT_EQ(Positions(read.OverallPlotEntry().data.general_PlotEntryList.get()),
              Positions(Overall().general_PlotEntryList.get()));
    EXPECT_EQ(read.OverallPlotEntry().data.general_PlotEntryList->range_of_words, 300);
    EXPECT_EQ(read.words_in_largest_file, 300);
    EXPECT_EQ(read.words_in_all_relevant_files, 400);

    // A stream cut anywhere gives a clean failure.
    const std::string whole = stream.Bytes();
    for (size_t cut : {whole.size() / 3, whole.size() - 61, whole.size() - 1}) {
        TConcPlotList cut_read(EntriesClassOf<TConcordancePlotEntry>(), &other, 1);
        TQBMemoryStream shorter(whole.substr(0, cut));
        EXPECT_FALSE(cut_read.ReadFromStream(shorter)) << "cut at " << cut;
    }
}

TEST_F(ConcPlotTest, AHugeRulerSettingGivesAPlotThatReadsBack) {
    Divisions(std::numeric_limits<int32_t>::max());
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("a.txt", 100);
    fDoc.AddText("b.txt", 300);
    Hit(1, 50);
    Hit(2, 60);
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count(), 2);
    EXPECT_EQ(fList->PlotEntry(0)->data.divisions, kMaxRulerDivisions);
    EXPECT_EQ(Overall().divisions, kMaxRulerDivisions);
    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));
    auto read = MakeList();
    stream.Seek(0);
    EXPECT_TRUE(read->ReadFromStream(stream));
    EXPECT_EQ(read->Count(), 2);
}

TEST_F(ConcPlotTest, RebuiltOverallRowCountsTheWordsOfEachTextOnce) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"clock");
    fDoc.AddText("a.txt", 100);
    fDoc.AddText("b.txt", 300);
    Hit(1, 50, 0);
    Hit(1, 70, 1);
    Hit(2, 60, 0);
    Hit(2, 90, 1);
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count(), 4);
    const std::vector<int32_t> positions = Positions(Overall().general_PlotEntryList.get());
    fList->RecomputeOverallEntry();
    // Four rows, two per text: the words of the two texts, not of the four rows.
    EXPECT_EQ(fList->words_in_all_relevant_files, 400);
    EXPECT_EQ(Overall().words_in_file, 400);
    EXPECT_EQ(Cell(2, 0).value, 400);
    EXPECT_EQ(fList->words_in_largest_file, 300);
    EXPECT_EQ(Overall().hits, 4);
    EXPECT_EQ(Positions(Overall().general_PlotEntryList.get()), positions);
}

TEST_F(ConcPlotTest, ASavedPlotOfSetsReadsBackWithTheSameOverallRow) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("a.txt", 100);
    fDoc.AddText("b.txt", 200);
    fDoc.AddText("c.txt", 300);
    fDoc.choices.file_sets = {{0, 1}};
    fDoc.choices.search_word_sets = {{0}};
    Hit(1, 50);
    Hit(2, 50);
    Hit(3, 50); // in no set: in the overall row only
    ASSERT_TRUE(Compute(true));
    ASSERT_EQ(fList->Count(), 1);
    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));
    TConcPlotList read(EntriesClassOf<TConcordancePlotEntry>(), &fDoc, 1);
    stream.Seek(0);
    ASSERT_TRUE(read.ReadFromStream(stream));
    // Rebuilt from the one set row, the overall row would hold 2 hits on a 200-word scale; the
    // stored one keeps the 3 hits over all 600 words.
    EXPECT_TRUE(read.ShowingOverallLine());
    EXPECT_EQ(read.OverallPlotEntry().data.hits, 3);
    EXPECT_EQ(read.OverallPlotEntry().data.words_in_file, 600);
    EXPECT_EQ(Positions(read.OverallPlotEntry().data.general_PlotEntryList.get()),
              (std::vector<int32_t>{50, 75, 150}));
    EXPECT_FLOAT_EQ(read.OverallPlotEntry().data.dispersion_value, Overall().dispersion_value);
}

// The bytes of a row in the form of list version V: words stored negative with the numbers when
// numbers is true (old forms only).
std::string RowBytes(int32_t V, bool numbers = true, bool overall_label = false) {
    TQBMemoryStream s;
    const UnicodeString label = overall_label ? UnicodeString(_QBOverall) : UnicodeString(u"caf\u00e9");
    if (V < kConcPlotFixedRowVersion) {
        s.WriteSingle(0.25f);
        s.WriteInt32(2);
        s.WriteInt32(numbers ? -120 : 120);
        if (numbers) {
            s.WriteInt32(3);
            s.WriteInt32(1);
        }
        if (V <= kConcPlotShortStringVersion) {
            s.WriteUInt8(overall_label ? 7 : 4);
            s.WriteBytes(overall_label ? std::string("Overall") : std::string("caf\xe9"));
        } else {
            WriteAString(s, label);
        }
    } else {
        TVersion21PlotEntryRec r;
        r.dispersion_value = 0.25f;
        r.divisions = 5;
        r.hits = 2;
        r.words_in_file = 120;
        r.plot_file_number = 3;
        r.plot_search_word_number = 1;
        r.spare[0] = 9;
        s.WriteBuffer(EncodePlotEntryRecord(r).Bytes(), kPlotEntryStoredSize);
        WriteAString(s, label);
        if (V >= kConcPlotSearchWordLabelVersion)
            WriteAString(s, u"sw label");
    }
    // An old position list: a positive count, positions only, out of order.
    s.WriteInt32(2);
    s.WriteInt32(90);
    s.WriteInt32(30);
    return s.Bytes();
}

// A stored division count beyond the largest would make the dispersion of the overall row
// allocate gigabytes: such a row fails the read and the list stays as it was.
TEST_F(ConcPlotTest, RowOfTooManyDivisionsFailsTheRead) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.AddText("a.txt", 100);
    Hit(1, 50, 0);
    ASSERT_TRUE(Compute());
    for (int32_t divisions : {TGeneralPlotDataList::kMaxPlotDivisions, TGeneralPlotDataList::kMaxPlotDivisions + 1,
                              std::numeric_limits<int32_t>::max()}) {
        fList->PlotEntry(0)->data.divisions = divisions;
        TQBMemoryStream stream;
        ASSERT_TRUE(fList->SaveToStream(stream));
        std::unique_ptr<TConcPlotList> read = MakeList();
        stream.Seek(0);
        EXPECT_EQ(read->ReadFromStream(stream), divisions <= TGeneralPlotDataList::kMaxPlotDivisions) << divisions;
        EXPECT_EQ(read->Count(), divisions <= TGeneralPlotDataList::kMaxPlotDivisions ? 1 : 0) << divisions;
    }
}

TEST_F(ConcPlotTest, RowsOfOlderFormsAreRead) {
    struct Case {
        int32_t V;
        bool numbers;
        int32_t divisions;
        int32_t file_number;
        int32_t sw_number;
        UnicodeString sw_label;
    };
    const Case cases[] = {
        {5, true, kOldPlotDivisions, 3, 1, u""},
        {11, false, kOldPlotDivisions, -1, -1, u""},
        {12, true, kOldPlotDivisions, 3, 1, u""},
        {14, false, kOldPlotDivisions, -1, -1, u""},
        {15, true, 5, 3, 1, u""},
        {20, true, 5, 3, 1, u""},
        {21, true, 5, 3, 1, u"sw label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.V);
        fList->SetVersionNumber(c.V);
        TConcordancePlotEntry entry(fList.get(), false);
        TQBMemoryStream stream(RowBytes(c.V, c.numbers));
        ASSERT_TRUE(entry.ReadFromStream(stream, false));
        EXPECT_EQ(stream.Position(), stream.Size());
        const TVersion21PlotEntryRec& r = entry.data;
        EXPECT_FLOAT_EQ(r.dispersion_value, 0.25f);
        EXPECT_EQ(r.hits, 2);
        EXPECT_EQ(r.words_in_file, 120);
        EXPECT_EQ(r.divisions, c.divisions);
        EXPECT_EQ(r.plot_file_number, c.file_number);
        EXPECT_EQ(r.plot_search_word_number, c.sw_number);
        EXPECT_EQ(r.plot_filename, u"caf\u00e9");
        EXPECT_EQ(r.plot_sw_string, c.sw_label);
        EXPECT_FALSE(r.IsOverallEntry);
        ASSERT_TRUE(r.general_PlotEntryList);
        EXPECT_EQ(Positions(r.general_PlotEntryList.get()), (std::vector<int32_t>{30, 90}));
        EXPECT_EQ(r.general_PlotEntryList->range_of_words, 120);
        EXPECT_EQ(r.general_PlotEntryList->plot_divisions, c.divisions);
    }
    // Before version 15 a row labelled with the overall text is the overall row.
    for (int32_t V : {5, 14}) {
        fList->SetVersionNumber(V);
        TConcordancePlotEntry entry(fList.get(), false);
        TQBMemoryStream stream(RowBytes(V, false, true));
        ASSERT_TRUE(entry.ReadFromStream(stream, false));
        EXPECT_TRUE(entry.data.IsOverallEntry) << V;
    }
}

TEST_F(ConcPlotTest, OldRowsWantAllEightBytesOfTheirNumbers) {
    fList->SetVersionNumber(12);
    const std::string whole = RowBytes(12, true);
    // 12 bytes, then only 1, 4 or 7 of the 8 bytes of the numbers.
    for (size_t extra : {1u, 4u, 7u}) {
        TConcordancePlotEntry entry(fList.get(), false);
        entry.data.plot_filename = u"kept";
        TQBMemoryStream stream(whole.substr(0, kOldPlotEntryHeadSize + extra));
        EXPECT_FALSE(entry.ReadFromStream(stream, false)) << extra;
        EXPECT_EQ(entry.data.plot_filename, u"kept");
    }
    // A count of INT32_MIN words has no positive form.
    TQBMemoryStream s;
    s.WriteSingle(0);
    s.WriteInt32(1);
    s.WriteInt32(std::numeric_limits<int32_t>::min());
    s.WriteInt32(1);
    s.WriteInt32(1);
    WriteAString(s, u"x");
    s.WriteInt32(0);
    TConcordancePlotEntry entry(fList.get(), false);
    TQBMemoryStream stream(s.Bytes());
    EXPECT_FALSE(entry.ReadFromStream(stream, false));
}

// A row that writes the bytes it is given (to put rows of old forms into a saved list).
class TFixtureRow : public TConcordancePlotEntry {
public:
    TFixtureRow(TQBBaseDataClass* AParent, std::string bytes)
        : TConcordancePlotEntry(AParent, false), fBytes(std::move(bytes)) {}
    bool SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) override {
        Stream.WriteBytes(fBytes);
        return true;
    }

private:
    std::string fBytes;
};

// A saved plot list of version V with rows, then the tail that follows it. The saved-list frame
// is the framework's own, its header turned into the form of version V (before version 22 the
// three names of the header are short strings: docs/formats.md, "Saved-list stream").
std::string SavedListBytes(TFakePlotDocument& doc, int32_t V, const std::vector<std::string>& rows,
                           const std::string& tail) {
    TConcPlotList writer(EntriesClassOf<TConcordancePlotEntry>(), &doc, 1);
    writer.SetGridHeadings(MakeDefaultGridHeaderList(kConcPlotListType));
    for (const std::string& row : rows)
        writer.Add(TQBEntryRef(std::make_unique<TFixtureRow>(&writer, row)));
    TQBMemoryStream s;
    EXPECT_TRUE(writer.TQBBaseList::SaveToStream(s));
    std::string bytes = s.Bytes();
    const size_t marker = bytes.find(Int32Bytes(kSavedListMarker));
    EXPECT_NE(marker, std::string::npos);
    // The 20 fixed bytes and three empty counted strings stand before the marker.
    const size_t header = marker - 20 - 3 * 4;
    std::string fixed = bytes.substr(header, 20);
    fixed.replace(0, 4, Int32Bytes(V));
    const std::string names = V >= kSavedListWideNamesVersion ? std::string(12, '\0') : std::string(3, '\0');
    return bytes.substr(0, header) + fixed + names + bytes.substr(marker) + tail;
}

// Rows of two search words of one text (numbers 1/0 and 1/1, 120 words, hits at 30 and 90).
std::string RowForms(int32_t V, int32_t sw) {
    std::string row = RowBytes(V, true);
    if (V >= kConcPlotFixedRowVersion)
        row.replace(16, 8, Int32Bytes(1) + Int32Bytes(sw));
    return row;
}

TEST_F(ConcPlotTest, SavedListsOfEachVersionReadWithTheirOverallRow) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"clock");
    // Version 15: rows in the 52-byte form, no overall row: it is made from the rows.
    {
        const std::string bytes = SavedListBytes(fDoc, 15, {RowForms(15, 0), RowForms(15, 1)}, "");
        TQBMemoryStream stream(bytes);
        ASSERT_TRUE(fList->ReadFromStream(stream));
        EXPECT_EQ(stream.Position(), stream.Size());
        ASSERT_EQ(fList->Count(), 2);
        EXPECT_TRUE(fList->ShowingOverallLine());
        EXPECT_EQ(Overall().hits, 4);
        // Both rows are of the one text of 120 words.
        EXPECT_EQ(Overall().words_in_file, 120);
        EXPECT_EQ(Overall().plot_filename, _QBOverall);
        EXPECT_EQ(Positions(Overall().general_PlotEntryList.get()), (std::vector<int32_t>{30, 30, 90, 90}));
    }
    // Version 21: the overall row follows the rows; no plot settings yet.
    {
        TQBMemoryStream overall;
        TVersion21PlotEntryRec o;
        o.hits = 5;
        o.words_in_file = 500;
        o.divisions = 5;
        o.IsOverallEntry = false; // set on reading
        o.plot_file_number = o.plot_search_word_number = kPlotNumberNone;
        overall.WriteBuffer(EncodePlotEntryRecord(o).Bytes(), kPlotEntryStoredSize);
        WriteAString(overall, u"Overall");
        WriteAString(overall, u"");
        overall.WriteInt32(1);
        overall.WriteInt32(44);
        fDoc.plot_settings.Setplot_context_characters(33);
        const std::string bytes =
            SavedListBytes(fDoc, 21, {RowForms(21, 0), RowForms(21, 1)}, overall.Bytes());
        TQBMemoryStream stream(bytes);
        ASSERT_TRUE(fList->ReadFromStream(stream));
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_TRUE(Overall().IsOverallEntry);
        EXPECT_EQ(Overall().hits, 5);
        EXPECT_EQ(Overall().words_in_file, 500);
        EXPECT_EQ(Positions(Overall().general_PlotEntryList.get()), (std::vector<int32_t>{44}));
        // A file that kept no scale for it: the largest row's words stand in.
        EXPECT_EQ(Overall().general_PlotEntryList->range_of_words, 120);
        EXPECT_EQ(fList->words_in_largest_file, 120);
        EXPECT_EQ(fDoc.plot_settings.plot_context_characters(), 33);
        EXPECT_TRUE(fList->ShowingOverallLine());
        // Version 22 wants the plot settings after it: without them the read fails.
        const std::string without = SavedListBytes(fDoc, 22, {RowForms(22, 0)}, overall.Bytes());
        TQBMemoryStream short_stream(without);
        EXPECT_FALSE(fList->ReadFromStream(short_stream));
        // With them, they become the document's.
        TPlotSettingsRec settings;
        settings.Setplot_context_characters(77);
        const std::string with = SavedListBytes(
            fDoc, 22, {RowForms(22, 0)},
            overall.Bytes() + std::string(reinterpret_cast<const char*>(settings.Bytes()), settings.kSize));
        TQBMemoryStream full(with);
        ASSERT_TRUE(fList->ReadFromStream(full));
        EXPECT_EQ(fDoc.plot_settings.plot_context_characters(), 77);
        // One row whose hits the overall row holds no more of: shown, for the hits in no row.
        EXPECT_TRUE(fList->ShowingOverallLine());
    }
}

TEST_F(ConcPlotTest, LabelsOfOldListsTakeTheSearchWordsText) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"clock");
    TVersion21PlotEntryRec r;
    r.plot_filename = u"a";
    r.plot_sw_string = u"stored";
    r.plot_search_word_number = 1;
    fList->SetVersionNumber(20);
    EXPECT_EQ(fList->FilenameWithSW(r), u"a clock");
    fList->SetVersionNumber(21);
    EXPECT_EQ(fList->FilenameWithSW(r), u"a stored");
}

// ---- The document --------------------------------------------------------------------------------

TEST_F(ConcPlotTest, DocumentRunPlotsTheHitsOfSeveralTexts) {
    Choose("one.txt", "A long time ago there was time enough for everything.\n");
    Choose("two.txt", "No time.\n");
    Choose("three.txt", "Nothing here.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    ASSERT_TRUE(doc->PlotComputed());
    TConcPlotList& plot = *doc->ConcPlotList();
    ASSERT_EQ(plot.Count(), 2);
    EXPECT_TRUE(plot.ShowingOverallLine());
    const TVersion21PlotEntryRec& one = plot.PlotEntry(0)->data;
    EXPECT_EQ(one.plot_filename, u"one");
    EXPECT_EQ(one.words_in_file, 10);
    EXPECT_EQ(one.hits, 2);
    EXPECT_EQ(Positions(one.general_PlotEntryList.get()), (std::vector<int32_t>{3, 7}));
    const TVersion21PlotEntryRec& two = plot.PlotEntry(1)->data;
    EXPECT_EQ(two.plot_filename, u"two");
    EXPECT_EQ(two.words_in_file, 2);
    // "time" is word 2 of 2 in two.txt: word 10 on the 10-word scale.
    EXPECT_EQ(Positions(plot.OverallPlotEntry().data.general_PlotEntryList.get()),
              (std::vector<int32_t>{3, 7, 10}));
    EXPECT_EQ(plot.OverallPlotEntry().data.plot_filename, u"time (Overall)");
    // The words of the texts with hits (three.txt gave none and is no source text).
    EXPECT_EQ(plot.OverallPlotEntry().data.words_in_file, 12);
    // The grid shows the overall row first.
    int32_t grid_row = 1;
    EXPECT_EQ(plot.DrawgridDataRec(1, grid_row, 2, true).text, u"time (Overall) ");
    // A plot by sets after the plot settings.
    doc->plot_options.file_sets = {{0, 1}};
    doc->plot_options.search_word_sets = {{0}};
    ASSERT_TRUE(doc->ComputePlot(true));
    ASSERT_EQ(plot.Count(), 1);
    // The names come in the order of the lines.
    const UnicodeString label = plot.PlotEntry(0)->data.plot_filename;
    EXPECT_TRUE(label == u"one ,two" || label == u"two ,one") << UnicodeToUTF8(label);
    EXPECT_EQ(Positions(plot.PlotEntry(0)->data.general_PlotEntryList.get()),
              (std::vector<int32_t>{3, 7, 10}));
}

TEST_F(ConcPlotTest, DocumentWithoutLinesPlotsNothing) {
    auto doc = NewDocument();
    EXPECT_FALSE(doc->ComputePlot(false));
    EXPECT_FALSE(doc->PlotComputed());
    EXPECT_EQ(doc->ConcPlotList()->Count(), 0);
}

} // namespace
} // namespace phrasel::testing
