// Tests of the timeline (engine/timeline.h): periods of each unit and their edges, texts outside
// the periods and without a date, the words of rows and of the overall row, the overall row shown
// from two rows on, the sorts with ties in the dispersion, the record and stream, a stop in the
// middle, and real runs of the document over texts with dates.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/derived_lists.h"
#include "engine/timeline.h"
#include "platform/dates.h"
#include "platform/messages.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel::testing {
namespace {

// The date numbers that tests hand in and those they expect both go through this conversion, so no
// test depends on the numbers themselves. The time fields keep the defaults of the record.
double Day(int32_t y, int32_t m, int32_t d) {
    TYearMonthDayRec when;
    when.year = y;
    when.month = m;
    when.day = d;
    return YearMonthDayToJulianAddingConst(when);
}

// A document for timelines of lines made by hand: texts with their words and dates, and texts
// that gave no line.
class TFakeTimelineDocument : public TFakeConcDocument, public TTimelineDocumentFace {
public:
    // The fake plays two roles: a source of lines and the face that the timeline asks for search
    // words, word counts and dates.
    TSearchWordItems& DocumentSearchWords() override { return search_words; }
    // The qualified name matters: an unqualified call would come back to this override and recurse
    // without end.
    int32_t SourceFileCount() const override { return TFakeConcDocument::SourceFileCount(); }
    int32_t SourceFileWords(int32_t filename_num) const override {
        return TFakeConcDocument::SourceFileWords(filename_num);
    }
    // Text numbers are 1-based, so text 1 reads dates[0]. A number outside the list gives 0, which
    // is also the date of an undated text; a line that names text 9 of two therefore gets an
    // answer instead of a read past the vector.
    double SourceFileDate(int32_t filename_num) const override {
        if (filename_num < 1 || filename_num > static_cast<int32_t>(dates.size()))
            return 0;
        return dates[static_cast<size_t>(filename_num - 1)];
    }
    // Texts without lines are counted apart from the numbered ones, and their index k is 0-based;
    // at() throws if k is out of range.
    int32_t UnusedTextCount() const override { return static_cast<int32_t>(unused.size()); }
    double UnusedTextDate(int32_t k) const override { return unused.at(static_cast<size_t>(k)).first; }
    int32_t UnusedTextWords(int32_t k) const override { return unused.at(static_cast<size_t>(k)).second; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return lcid; }

    // A text of so many words on that date; its 1-based number.
    int32_t AddText(double date, int32_t text_words) {
        // The name uses the size before the push, so the first text is /texts/t1. The vectors
        // files, words and dates must grow together, because all three are read at number - 1.
        files.push_back(u"/texts/t" + IntText(static_cast<int32_t>(files.size()) + 1));
        words.push_back(text_words);
        dates.push_back(date);
        return static_cast<int32_t>(files.size());
    }

    TSearchWordItems search_words;
    // Date of text n at index n - 1; 0 stands for a text without a date.
    std::vector<double> dates;
    // Date and word count of each text that gave no line. Such a text has no number, so a line
    // cannot refer to it.
    std::vector<std::pair<double, int32_t>> unused;
};

// Flattens the counts to one vector, so a single comparison checks the number of periods, their
// order and their hits.
std::vector<uint32_t> HitsPerPeriod(const TTimeLineDataRec& r) {
    std::vector<uint32_t> hits;
    for (const THitsAndWordCounts& p : r.period_counts)
        hits.push_back(p.hits);
    return hits;
}

std::vector<uint32_t> WordsPerPeriod(const TTimeLineDataRec& r) {
    std::vector<uint32_t> words;
    for (const THitsAndWordCounts& p : r.period_counts)
        words.push_back(p.words);
    return words;
}

// Adds lines to the settings file of the fixture (the settings library reads it again on the next
// get).
void AppendToSettingsFile(const testing_support::TTempFolder& folder, const std::string& lines) {
    // The file is read whole and written back with the new lines at its end; the line break in
    // between keeps them apart from an unfinished last line. Repeated calls stack up sections with
    // the same name, and the tests count on the value added last being the one in force.
    const fs::path file = folder.Path() / "settings.ini";
    testing_support::SpitFile(file, testing_support::SlurpFile(file) + "\n" + lines);
}

class TimelineTest : public TDocumentTest {
protected:
    // Lines and timeline both refer to fDoc, which is declared before them and so outlives them.
    // Here they start without rows; a test adds its texts, search words and lines first and then
    // calls Compute.
    void SetUp() override {
        TDocumentTest::SetUp();
        fLines = MakeConcList(fDoc);
        fList = std::make_unique<TTimelineList>(EntriesClassOf<TTimeLineEntry>(), &fDoc, 1);
        fList->SetGridHeadings(MakeDefaultGridHeaderList(kTimelineListType));
    }
    // The list and the lines go before the base fixture is torn down, in the reverse of the order
    // in which they were made.
    void TearDown() override {
        fList.reset();
        fLines.reset();
        TDocumentTest::TearDown();
    }

    // The unit reaches the computation through the settings file and not as an argument, so this
    // has to run before Compute. A test that skips it gets the unit the fixture's settings give.
    void Unit(uint8_t unit) {
        AppendToSettingsFile(fTemp, "[display]\ntimeline_plot_base = " + std::to_string(unit) + "\n");
    }

    // Words are added to those already there. Their order fixes the 0-based index that AddLine
    // takes and the order of the computed rows.
    void SearchWords(std::initializer_list<UnicodeStringView> words) {
        for (UnicodeStringView w : words)
            fDoc.search_words.AddASearchWord(w);
    }
    // The file is the 1-based number from AddText, while sw is a 0-based index into the search
    // words. Neither is checked here, so a test can also make lines with numbers that match
    // nothing.
    void AddLine(int32_t file, int32_t sw = 0) {
        fLines->AddLine(MakeLine(*fLines, u"a cat .", 1, file, 1, sw));
    }

    // The result and fWorkDone are two separate answers: a computation can finish its work and
    // still return false because it made no rows.
    bool Compute() { return ComputeTimelineList(*fList, *fLines, fWorkDone); }

    // The text of a cell of the grid row.
    UnicodeString CellText(int32_t col, int32_t grid_row) {
        // DrawgridDataRec takes the row by reference and may change it, so it gets a copy. Grid
        // row 0 is the heading row.
        int32_t row = grid_row;
        return fList->DrawgridDataRec(col, row, fList->BaseGridKind, false).text;
    }

    // Declared first and so destroyed last: the two lists below hold on to it.
    TFakeTimelineDocument fDoc;
    std::unique_ptr<TConcordanceList> fLines;
    std::unique_ptr<TTimelineList> fList;
    bool fWorkDone = false;
};

// ---- Periods -------------------------------------------------------------------------------------

TEST_F(TimelineTest, PeriodsOfEachUnitAndTheirEdges) {
    struct TCase {
        const char* what;
        uint8_t unit;
        std::vector<double> dates; // one text each, one hit each
        int32_t periods;
        // Hits expected in each period from the earliest to the latest, with zeros for empty
        // periods in between.
        std::vector<uint32_t> hits;
        // First day of the first period and last day of the last one, not the dates of the texts:
        // texts of 5 January and 31 December 2020 give 1 January to 31 December.
        double start;
        double end;
    };
    // Lies before the year -4000, the limit below which a text neither opens a period nor counts
    // as a hit.
    const double kAncient = Day(-5000, 6, 1);
    // Periods follow the calendar and not the first text. 10 March 2024 is a Sunday and closes the
    // week from the 4th; the 11th opens the week that ends on the 17th. February 2024 ends on the
    // 29th. Decades start at years ending in 0, so 1999, 2000 and 2015 fall in three of them, from
    // 1990 to 2019. Centuries start at years ending in 00, so 1850 and 2001 leave the 1900s empty
    // in between. The case of single days gives the later date first, so the order of the texts
    // must not matter.
    const std::vector<TCase> cases = {
        {"one period",
         tlpb_year,
         {Day(2020, 1, 5), Day(2020, 12, 31)},
         1,
         {2},
         Day(2020, 1, 1),
         Day(2020, 12, 31)},
        {"month boundary",
         tlpb_month,
         {Day(2024, 1, 31), Day(2024, 2, 1)},
         2,
         {1, 1},
         Day(2024, 1, 1),
         Day(2024, 2, 29)},
        {"week boundary (Sunday, Monday)",
         tlpb_week,
         {Day(2024, 3, 10), Day(2024, 3, 11)},
         2,
         {1, 1},
         Day(2024, 3, 4),
         Day(2024, 3, 17)},
        {"days with an empty one",
         tlpb_day,
         {Day(2024, 3, 12), Day(2024, 3, 10)},
         3,
         {1, 0, 1},
         Day(2024, 3, 10),
         Day(2024, 3, 12)},
        {"no unit counts in days",
         tlpb_undefined,
         {Day(2024, 3, 10), Day(2024, 3, 11)},
         2,
         {1, 1},
         Day(2024, 3, 10),
         Day(2024, 3, 11)},
        {"decades",
         tlpb_decade,
         {Day(1999, 12, 31), Day(2000, 1, 1), Day(2015, 6, 1)},
         3,
         {1, 1, 1},
         Day(1990, 1, 1),
         Day(2019, 12, 31)},
        {"centuries",
         tlpb_century,
         {Day(1850, 1, 1), Day(2001, 1, 1)},
         3,
         {1, 0, 1},
         Day(1800, 1, 1),
         Day(2099, 12, 31)},
        {"before the year -4000: outside, not counted",
         tlpb_year,
         {kAncient, Day(2020, 6, 1)},
         1,
         {1},
         Day(2020, 1, 1),
         Day(2020, 12, 31)},
        {"undated: in no period",
         tlpb_year,
         {0, Day(2020, 6, 1), 0},
         1,
         {1},
         Day(2020, 1, 1),
         Day(2020, 12, 31)},
        {"no dated text: no periods", tlpb_year, {0, 0}, 0, {}, 0, 0},
        {"only texts before the year -4000: no periods", tlpb_year, {kAncient}, 0, {}, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own document, lines and list, so texts and counts do not carry over.
        // The settings file is shared, which is why the unit is written again for each case.
        TFakeTimelineDocument doc;
        doc.search_words.AddASearchWord(u"cat");
        auto lines = MakeConcList(doc);
        TTimelineList list(EntriesClassOf<TTimeLineEntry>(), &doc, 1);
        Unit(c.unit);
        // AddText runs while the line is being made and hands over the number of the new text, so
        // each date gives one text of 10 words with one hit.
        for (double date : c.dates)
            lines->AddLine(MakeLine(*lines, u"a cat .", 1, doc.AddText(date, 10), 1, 0));
        bool work_done = false;
        const bool rows = ComputeTimelineList(list, *lines, work_done);
        // The work counts as done even when no text has a usable date; the return value then tells
        // that there are no rows.
        EXPECT_TRUE(work_done);
        EXPECT_EQ(rows, c.periods > 0);
        if (c.periods == 0) {
            // An empty timeline, not a negative number of periods.
            EXPECT_EQ(list.Count(), 0);
            EXPECT_EQ(list.OverallTimeLineEntry->data.periods, 0);
            EXPECT_TRUE(list.OverallTimeLineEntry->data.period_counts.empty());
            continue;
        }
        ASSERT_EQ(list.Count(), 1);
        const TTimeLineDataRec& r = list.Timeline(0)->data;
        // The unit is kept as it was set: with tlpb_undefined the periods are days, yet the record
        // still says tlpb_undefined.
        EXPECT_EQ(r.period_unit, c.unit);
        EXPECT_EQ(r.periods, c.periods);
        EXPECT_EQ(HitsPerPeriod(r), c.hits);
        EXPECT_DOUBLE_EQ(r.start_date, c.start);
        EXPECT_DOUBLE_EQ(r.end_date, c.end);
        // Hits outside the periods are missing from the row total too. With the ancient text and
        // the one of 2020 there are two lines, but the row and the overall row both say 1.
        uint32_t counted = 0;
        for (uint32_t h : c.hits)
            counted += h;
        EXPECT_EQ(r.hits, counted);
        EXPECT_EQ(list.OverallTimeLineEntry->data.hits, counted);
        EXPECT_EQ(list.OverallTimeLineEntry->data.periods, c.periods);
    }
}

TEST_F(TimelineTest, UndatedTextsAreCountedForTheNotes) {
    // No unit is set here, so the test relies on the fixture's settings putting 1 January and 1
    // March 2020 into the same period.
    SearchWords({u"cat"});
    AddLine(fDoc.AddText(0, 10));
    AddLine(fDoc.AddText(0, 10));
    AddLine(2); // the same undated text again
    AddLine(fDoc.AddText(Day(2020, 1, 1), 10));
    fDoc.unused = {{0, 5}, {Day(2020, 3, 1), 7}};
    ASSERT_TRUE(Compute());
    // Two undated texts with hits, each counted once although text 2 has two lines, and one
    // undated text without hits: 3.
    EXPECT_EQ(fList->UndatedTexts, 3);
    // The undated text without hits still counts in the overall words, in no period.
    const TTimeLineDataRec& overall = fList->OverallTimeLineEntry->data;
    // The sum is 22: 10 words of the dated text with a hit, then 5 and 7 of the two texts without
    // hits. The undated texts with hits do not add their 10 words each.
    EXPECT_EQ(overall.words, 10u + 5u + 7u);
    // The single period holds the dated texts: 10 words with a hit and 7 without.
    EXPECT_EQ(WordsPerPeriod(overall), std::vector<uint32_t>({17}));
}

// ---- Rows and the overall row ----------------------------------------------------------------------

TEST_F(TimelineTest, WordsCountOncePerRowAndOnceOverall) {
    Unit(tlpb_year);
    SearchWords({u"cat", u"dog", u"emu"});
    const int32_t a = fDoc.AddText(Day(2020, 5, 1), 100);
    const int32_t b = fDoc.AddText(Day(2021, 5, 1), 200);
    // Two hits of the same word in the same text check that its 100 words enter the row once. The
    // dog line below checks the same for the overall row, where two search words share text a.
    AddLine(a, 0);
    AddLine(a, 0);
    AddLine(a, 1);
    AddLine(b, 0);
    AddLine(b, 7); // no such search word
    AddLine(9, 0); // no such text
    // Texts without hits do not stretch the timeline: it still starts in 2020, the year of the
    // earliest hit, so the text of 1990 has no period to go to.
    fDoc.unused = {{Day(2021, 1, 1), 50}, {Day(1990, 1, 1), 30}};
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count(), 3);

    const TTimeLineDataRec& cat = fList->Timeline(0)->data;
    EXPECT_EQ(cat.search_word, u"cat");
    // The lines with search word 7 and with text 9 add nothing, so three hits are left for cat:
    // two in 2020 and one in 2021.
    EXPECT_EQ(cat.hits, 3u);
    EXPECT_EQ(cat.words, 300u);
    EXPECT_EQ(HitsPerPeriod(cat), std::vector<uint32_t>({2, 1}));
    EXPECT_EQ(WordsPerPeriod(cat), std::vector<uint32_t>({100, 200}));
    EXPECT_EQ(cat.max_period_hits, 2u);
    EXPECT_EQ(cat.max_period_words, 200u);
    // 3 hits in 100 + 200 words make 3 * 1000 / 300 = 10.
    EXPECT_FLOAT_EQ(cat.per_1000, 10.0f);

    const TTimeLineDataRec& dog = fList->Timeline(1)->data;
    EXPECT_EQ(dog.hits, 1u);
    // Text b has no dog, so its 200 words stay out of this row although they count for cat.
    EXPECT_EQ(dog.words, 100u);
    EXPECT_EQ(WordsPerPeriod(dog), std::vector<uint32_t>({100, 0}));

    // A search word without hits has its row, with zeros and no per-1,000 figure.
    const TTimeLineDataRec& emu = fList->Timeline(2)->data;
    EXPECT_EQ(emu.search_word, u"emu");
    EXPECT_EQ(emu.hits, 0u);
    EXPECT_EQ(emu.words, 0u);
    // There are no words to divide by; -1 marks the missing figure and keeps it apart from a real
    // 0.
    EXPECT_FLOAT_EQ(emu.per_1000, -1.0f);
    EXPECT_EQ(HitsPerPeriod(emu), std::vector<uint32_t>({0, 0}));

    // Overall: each text once, also in its period, and the texts without hits (the one of 1990
    // only in the total: it is before the first period).
    const TTimeLineDataRec& overall = fList->OverallTimeLineEntry->data;
    EXPECT_EQ(overall.search_word, _QBOverall);
    EXPECT_EQ(overall.hits, 4u);
    // 380 words. Text a is counted once although both cat and dog occur in it.
    EXPECT_EQ(overall.words, 100u + 200u + 50u + 30u);
    EXPECT_EQ(HitsPerPeriod(overall), std::vector<uint32_t>({3, 1}));
    // 2021 has the 200 words of text b and the 50 of the text without hits.
    EXPECT_EQ(WordsPerPeriod(overall), std::vector<uint32_t>({100, 250}));
    EXPECT_EQ(overall.max_period_hits, 3u);
    EXPECT_EQ(overall.max_period_words, 250u);
}

TEST_F(TimelineTest, OverallRowIsShownFromTwoRowsOn) {
    Unit(tlpb_year);
    SearchWords({u"cat"});
    AddLine(fDoc.AddText(Day(2020, 5, 1), 100));
    ASSERT_TRUE(Compute());
    // One row: no overall row shown, though it is computed.
    EXPECT_EQ(fList->OverallCount(), 0);
    EXPECT_EQ(fList->OverallTimeLineEntry->data.hits, 1u);
    // Grid row 0 is the heading, so without an overall row the first entry is at grid row 1.
    EXPECT_EQ(CellText(1, 1), u"cat");
    EXPECT_EQ(fList->TimeLineData(0).search_word, u"cat");
    // A row number past the last row gives an empty record.
    EXPECT_EQ(fList->TimeLineData(1).search_word, u"");

    // The second computation replaces the rows of the first: cat and dog make two rows, not three.
    SearchWords({u"dog"});
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count(), 2);
    EXPECT_EQ(fList->OverallCount(), 1);
    // The overall row takes grid row 1 and pushes the entries down by one, so entry i is now at
    // grid row i + 2.
    EXPECT_EQ(CellText(1, 1), _QBOverall);
    EXPECT_EQ(CellText(1, 2), u"cat");
    EXPECT_EQ(CellText(1, 3), u"dog");
    // Heading, overall row and two entries fill grid rows 0 to 3, so 4 is the first row without
    // data.
    int32_t past = 4;
    EXPECT_FALSE(fList->DrawgridDataRec(1, past, fList->BaseGridKind, false).has_entry);

    // Numbers and the chart of the overall row and of an entry row.
    int32_t row = 1;
    drawgrid_data_rec hits = fList->DrawgridDataRec(3, row, fList->BaseGridKind, false);
    EXPECT_FLOAT_EQ(hits.value, 1.0f);
    row = 3;
    drawgrid_data_rec chart = fList->DrawgridDataRec(kTimelineChartColumn, row, fList->BaseGridKind, false);
    EXPECT_EQ(chart.kind, kCellTimeline);
    ASSERT_TRUE(chart.timeline);
    EXPECT_EQ(chart.timeline->search_word, u"dog");
    // NumericalData takes data rows, which leave out the heading: 0 is the overall row, 1 is cat
    // and 2 is dog. The overall figure is 1 * 1000 / 100 = 10.
    EXPECT_FLOAT_EQ(fList->NumericalData(4, 0), 10.0f); // overall per 1,000
    EXPECT_FLOAT_EQ(fList->NumericalData(4, 2), -1.0f); // dog: no words
    // The flags of a row are its own, not those of the row above it.
    fList->SetEntryDeleted(1, true);
    row = 2;
    EXPECT_FALSE(fList->DrawgridDataRec(1, row, fList->BaseGridKind, false).deleted);
    row = 3;
    EXPECT_TRUE(fList->DrawgridDataRec(1, row, fList->BaseGridKind, false).deleted);
}

// ---- Dispersion and sorting ------------------------------------------------------------------------

TEST_F(TimelineTest, DispersionOverThePeriodsAndItsTiesSortBySearchWord) {
    Unit(tlpb_year);
    SearchWords({u"owl", u"bee", u"cat", u"ant"});
    // Both years have texts of the same length, so the dispersion values differ through the hits
    // alone.
    const int32_t y2020 = fDoc.AddText(Day(2020, 5, 1), 100);
    const int32_t y2021 = fDoc.AddText(Day(2021, 5, 1), 100);
    // owl and ant: the same count in each period (1); bee: all in one (0); cat in between.
    for (int32_t sw : {0, 3}) {
        AddLine(y2020, sw);
        AddLine(y2021, sw);
    }
    AddLine(y2020, 1);
    AddLine(y2020, 1);
    // cat gets two hits in 2020 and one in 2021, uneven but not all in one year, so its value lies
    // strictly between 0 and 1.
    AddLine(y2020, 2);
    AddLine(y2020, 2);
    AddLine(y2021, 2);
    ASSERT_TRUE(Compute());
    EXPECT_FLOAT_EQ(fList->Timeline(0)->data.dispersion, 1.0f);
    EXPECT_FLOAT_EQ(fList->Timeline(1)->data.dispersion, 0.0f);
    const float cat = fList->Timeline(2)->data.dispersion;
    EXPECT_GT(cat, 0.0f);
    EXPECT_LT(cat, 1.0f);

    // Reads the rows in their present order, so it has to be called again after each sort.
    const auto order = [&] {
        std::vector<UnicodeString> words;
        for (int32_t i = 0; i < fList->Count(); ++i)
            words.push_back(fList->Timeline(i)->data.search_word);
        return words;
    };
    fList->SetSort(tls_dispersion);
    EXPECT_EQ(fList->CurrentSort(), tls_dispersion);
    EXPECT_EQ(fList->SortLevelsAvailable(), 1);
    // Level 0 is the dispersion, here from high to low, and level 1 the search word that settles
    // ties. owl and ant both have 1, so ant comes first although owl was entered first.
    fList->SetSortAscends(0, false);
    fList->SetSortAscends(1, true);
    // The range takes in its last index, hence Count() - 1.
    fList->DoASort(-1, 0, fList->Count() - 1, false);
    EXPECT_EQ(order(), std::vector<UnicodeString>({u"ant", u"owl", u"cat", u"bee"}));

    // The other sorts: their figures order the rows (the extreme row is the only one of its figure).
    struct TSortCase {
        TTimelineSort sort;
        bool ascending;
        UnicodeString first;
    };
    // Hits are owl 2, bee 2, cat 3, ant 2, and words 200, 100, 200, 200, which makes 10, 20, 15
    // and 10 hits per 1,000. So cat leads by hits, and bee has the fewest words and the highest
    // rate.
    const std::vector<TSortCase> sorts = {
        {tls_searchword, false, u"owl"},  {tls_hits, false, u"cat"},      {tls_wordcount, true, u"bee"},
        {tls_hitsper1000, false, u"bee"}, {tls_dispersion, true, u"bee"},
    };
    for (const TSortCase& c : sorts) {
        fList->SetSort(c.sort);
        fList->SetSortAscends(0, c.ascending);
        fList->DoASort(-1, 0, fList->Count() - 1, false);
        // The first row alone is compared, since rows further down can tie.
        EXPECT_EQ(order().front(), c.first) << static_cast<int>(c.sort);
    }
    // The last sort was by ascending dispersion, so this call has to change what is sorted by.
    fList->EnsureAlphabeticalAscendingSort();
    fList->DoASort(-1, 0, fList->Count() - 1, false);
    EXPECT_EQ(order(), std::vector<UnicodeString>({u"ant", u"bee", u"cat", u"owl"}));
}

// ---- Record and stream -----------------------------------------------------------------------------

TTimeLineDataRec SampleRecord() {
    // The number fields differ from one another and from zero, so a value that lands in the wrong
    // place shows up. Fractions such as 23.25 and 0.5 are exact in a float and come back
    // unchanged, and the word has a letter outside ASCII.
    TTimeLineDataRec r;
    r.period_unit = tlpb_month;
    r.start_date = Day(2024, 1, 1);
    r.end_date = Day(2024, 3, 31);
    r.words = 300;
    r.hits = 7;
    r.periods = 3;
    r.max_period_hits = 4;
    r.max_period_words = 150;
    r.per_1000 = 23.25f;
    r.dispersion = 0.5f;
    r.reserved[0] = 0xAB;
    r.reserved[63] = 0xCD;
    r.period_counts = {{4, 150}, {0, 0}, {3, 150}};
    r.search_word = u"caf\u00e9";
    return r;
}

// The fields follow each other without padding: one byte for the unit, doubles at 1 and 9, five
// 4-byte integers from 17, floats at 37 and 41, and the reserved bytes from 45 to 108. A plain
// copy of the struct would align the doubles and shift everything behind them.
TEST_F(TimelineTest, FixedPartIsWrittenFieldByFieldAtItsOffsets) {
    const TTimeLineDataRec r = SampleRecord();
    const TTimeLineFixedBytes b = EncodeTimeLineFixedPart(r);
    EXPECT_EQ(b.Get<uint8_t>(0), tlpb_month);
    EXPECT_DOUBLE_EQ(b.Get<double>(1), r.start_date);
    EXPECT_DOUBLE_EQ(b.Get<double>(9), r.end_date);
    EXPECT_EQ(b.Get<uint32_t>(17), 300u);
    EXPECT_EQ(b.Get<uint32_t>(21), 7u);
    EXPECT_EQ(b.Get<int32_t>(25), 3);
    EXPECT_EQ(b.Get<uint32_t>(29), 4u);
    EXPECT_EQ(b.Get<uint32_t>(33), 150u);
    EXPECT_FLOAT_EQ(b.Get<float>(37), 23.25f);
    EXPECT_FLOAT_EQ(b.Get<float>(41), 0.5f);
    EXPECT_EQ(b.Get<uint8_t>(45), 0xAB);
    EXPECT_EQ(b.Get<uint8_t>(108), 0xCD);
    TTimeLineDataRec back;
    DecodeTimeLineFixedPart(b, back);
    // The fixed part carries neither the period counts nor the word, so both are put in by hand
    // before the whole records are compared.
    back.period_counts = r.period_counts;
    back.search_word = r.search_word;
    EXPECT_EQ(back, r);
}

TEST_F(TimelineTest, ListAndOverallRowRoundTripThroughTheStream) {
    fList->Add(TQBEntryRef(std::make_unique<TTimeLineEntry>(fList.get(), SampleRecord(), false)));
    TTimeLineDataRec second = SampleRecord();
    second.search_word = u"tea";
    // The record still says 3 periods but has no counts. It comes back like that, because the
    // number of counts in the stream is stored apart from the periods field.
    second.period_counts = {};
    fList->Add(TQBEntryRef(std::make_unique<TTimeLineEntry>(fList.get(), second, false)));
    TTimeLineDataRec overall = SampleRecord();
    overall.search_word = UnicodeString(_QBOverall);
    fList->OverallTimeLineEntry->data = overall;
    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));

    TTimelineList read(EntriesClassOf<TTimeLineEntry>(), &fDoc, 1);
    // Writing left the position at the end, so reading has to start with a move back.
    stream.Seek(0);
    ASSERT_TRUE(read.ReadFromStream(stream));
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Timeline(0)->data, SampleRecord());
    EXPECT_EQ(read.Timeline(1)->data, second);
    EXPECT_EQ(read.OverallTimeLineEntry->data, overall);

    // A stream cut anywhere, the overall row's part included, gives a clean failure.
    const std::string whole = stream.Bytes();
    // The cuts lie at a third, at half and one byte before the end. The list must end up empty
    // even if some entries were read whole before the cut.
    for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        TTimelineList shorter_list(EntriesClassOf<TTimeLineEntry>(), &fDoc, 1);
        TQBMemoryStream shorter(whole.substr(0, cut));
        EXPECT_FALSE(shorter_list.ReadFromStream(shorter)) << "cut at " << cut;
        EXPECT_EQ(shorter_list.Count(), 0) << "cut at " << cut;
    }
    // A cut in the overall row's part leaves no half-read timeline.
    TQBMemoryStream without_overall(whole.substr(0, whole.size() - 1));
    // This list still holds the two rows of the good read, so the failure has to clear older
    // content as well as what it has just read.
    EXPECT_FALSE(read.ReadFromStream(without_overall));
    EXPECT_EQ(read.Count(), 0);
    EXPECT_EQ(read.OverallTimeLineEntry->data, TTimeLineDataRec{});
}

TEST_F(TimelineTest, EntryCountsAreCheckedBeforeUse) {
    // A period count far beyond the bytes that follow.
    TQBMemoryStream stream;
    // An entry is stored as the number of its period counts, the fixed part, the word and then the
    // pairs of hits and words. Here 2,147,483,647 pairs are announced and one follows, so the
    // number must be held against the remaining bytes before memory is taken for it.
    stream.WriteInt32(0x7FFFFFFF);
    const TTimeLineFixedBytes b = EncodeTimeLineFixedPart(SampleRecord());
    stream.WriteBuffer(b.Bytes(), kTimeLineFixedSize);
    WriteAString(stream, u"cat");
    stream.WriteUInt32(1);
    stream.WriteUInt32(2);
    stream.Seek(0);
    TTimeLineEntry entry(fList.get(), false);
    // Filled beforehand, so the check after the failed read shows that the record was reset and
    // not merely left empty.
    entry.data = SampleRecord();
    EXPECT_FALSE(entry.ReadFromStream(stream, false));
    EXPECT_EQ(entry.data, TTimeLineDataRec{});

    TQBMemoryStream negative;
    // A negative count must be refused as well; turned into an unsigned size it would become huge.
    negative.WriteInt32(-1);
    negative.WriteBuffer(b.Bytes(), kTimeLineFixedSize);
    WriteAString(negative, u"cat");
    negative.Seek(0);
    EXPECT_FALSE(entry.ReadFromStream(negative, false));
}

// ---- The frame: empty lines and a stop -------------------------------------------------------------

TEST_F(TimelineTest, NoLinesEmptiesTheTimelineAndLeavesTheFlag) {
    Unit(tlpb_year);
    SearchWords({u"cat", u"dog"});
    AddLine(fDoc.AddText(Day(2020, 5, 1), 100));
    ASSERT_TRUE(Compute());
    ASSERT_EQ(fList->Count(), 2);
    // The search words stay, yet no rows with zeros are made: without lines the list is emptied.
    // The call still returns true, unlike a run with lines but no usable dates.
    fLines->ClearButNotGridHeadings();
    // Set beforehand, because the flag has to come through this path untouched.
    fWorkDone = true;
    EXPECT_TRUE(Compute());
    EXPECT_EQ(fList->Count(), 0);
    EXPECT_EQ(fList->OverallTimeLineEntry->data, TTimeLineDataRec{});
    EXPECT_TRUE(fWorkDone);
    EXPECT_GT(fList->GridHeadings().Count(), 0);
}

TEST_F(TimelineTest, StopInTheMiddleKeepsTheCountsSoFarWithWorkDoneClear) {
    Unit(tlpb_year);
    SearchWords({u"cat"});
    const int32_t text = fDoc.AddText(Day(2020, 5, 1), 100);
    for (int32_t i = 0; i < 4; ++i)
        AddLine(text);
    int32_t yields = 0;
    // The stop is raised from inside the computation, at its third yield, so some of the four
    // lines are already counted and some are not.
    SetYieldHook([&] {
        if (++yields == 3)
            SetPanicMode(2);
    });
    EXPECT_FALSE(Compute());
    // The hook holds a reference to the local counter yields, so it must be removed before the
    // test ends.
    SetYieldHook({});
    EXPECT_FALSE(fWorkDone);
    // The lines counted before the stop still make the row.
    ASSERT_EQ(fList->Count(), 1);
    // The exact number depends on where the computation yields, so the test asks for 1 to 3 of the
    // 4 hits.
    EXPECT_GT(fList->Timeline(0)->data.hits, 0u);
    EXPECT_LT(fList->Timeline(0)->data.hits, 4u);
}

// ---- The document ----------------------------------------------------------------------------------

class TimelineDocumentTest : public TDocumentTest {
protected:
    void AppendSettings(const std::string& lines) { AppendToSettingsFile(fTemp, lines); }
    // Writes a text dated (by its last-write time) at noon of that day and chooses it.
    void ChooseDated(const std::string& name, const std::string& content, int32_t y, int32_t m, int32_t d) {
        const UnicodeString full = WriteText(name, content);
        TYearMonthDayRec when;
        when.year = y;
        when.month = m;
        when.day = d;
        when.hour = 12;
        const auto sys = TimePointFromDateTime(EncodeDateTime(when));
        // File times use a clock of their own, so the system time has to be converted before it is
        // written.
        fs::last_write_time(fs::path(UnicodeToUTF8(full)), std::chrono::file_clock::from_sys(sys));
        EXPECT_TRUE(fChosen.ToolAddAFile(full)) << name;
    }
};

TEST_F(TimelineDocumentTest, RunOverDatedTextsComputesTheTimeline) {
    // With this value the periods are years: the texts of 2019, 2020 and 2021 give three of them.
    // It is written before the document is made.
    AppendSettings("[display]\ntimeline_plot_base = 4\n");
    ChooseDated("a.txt", "The cat sat. A dog ran.\n", 2019, 6, 1);
    ChooseDated("b.txt", "No cat here, and no cat there.\n", 2021, 6, 1);
    ChooseDated("c.txt", "Nothing at all.\n", 2020, 6, 1);
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat", u"dog"}));
    ASSERT_TRUE(doc->TimeLineComputed());
    TTimelineList& list = *doc->TimeLineList();
    ASSERT_EQ(list.Count(), 2);
    const TTimeLineDataRec& cat = list.Timeline(0)->data;
    EXPECT_EQ(cat.search_word, u"cat");
    EXPECT_EQ(cat.periods, 3);
    EXPECT_EQ(HitsPerPeriod(cat), std::vector<uint32_t>({1, 0, 2}));
    // a.txt has 6 words and b.txt 7. c.txt has no cat, so its 3 words are missing from this row
    // and 2020 stays at 0.
    EXPECT_EQ(WordsPerPeriod(cat), std::vector<uint32_t>({6, 0, 7}));
    EXPECT_EQ(HitsPerPeriod(list.Timeline(1)->data), std::vector<uint32_t>({1, 0, 0}));
    // The text without hits counts in the overall figures of its year.
    EXPECT_EQ(WordsPerPeriod(list.OverallTimeLineEntry->data), std::vector<uint32_t>({6, 3, 7}));
    EXPECT_EQ(list.OverallTimeLineEntry->data.words, 16u);
    EXPECT_EQ(list.UndatedTexts, 0);
}

TEST_F(TimelineDocumentTest, SwitchOffComputesNothingAndKeepsThePreviousTimeline) {
    AppendSettings("[display]\ntimeline_plot_base = 4\n");
    ChooseDated("a.txt", "The cat sat.\n", 2019, 6, 1);
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));
    ASSERT_EQ(doc->TimeLineList()->Count(), 1);
    AppendSettings("[run]\nprocedure_switches = 12\n");
    // One short text cannot give 99 hits, so the number survives only if the row is not computed
    // again.
    doc->TimeLineList()->Timeline(0)->data.hits = 99;
    EXPECT_FALSE(doc->ComputeTimeline());
    EXPECT_EQ(doc->TimeLineList()->Timeline(0)->data.hits, 99u);

    // A new document has no earlier timeline to keep. Its run succeeds as a whole, but its
    // timeline stays empty and is not reported as computed.
    auto later = NewDocument();
    ASSERT_TRUE(Run(*later, {u"cat"}));
    EXPECT_FALSE(later->TimeLineComputed());
    EXPECT_EQ(later->TimeLineList()->Count(), 0);
}

TEST_F(TimelineDocumentTest, NotesSayHowManyTextsHadNoDate) {
    Choose("a.txt", "The cat sat.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));
    // Set by hand: the text is a real file and has a write time, so the run itself would not count
    // it as undated.
    doc->TimeLineList()->UndatedTexts = 2;
    TQBStringList<> notes;
    doc->AddTextSettingsNotes(notes);
    bool found = false;
    for (int32_t i = 0; i < notes.Count(); ++i)
        found = found || notes[i].find(u"2 texts without a date") != UnicodeString::npos;
    EXPECT_TRUE(found);
}

} // namespace
} // namespace phrasel::testing
