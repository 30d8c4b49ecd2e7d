// Formatting a cell's record into its display text: case, numbers with threshold, decimals,
// thousands and per cent, formula errors, Julian dates, the heading row's alignments and the
// status-bar texts of plot and timeline cells.

#include "grid/decimal_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "framework/parser.h"
#include "framework/plot_data_list.h"
#include "grid/result_grid.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "platform/timeline_data.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

// Resets the process-wide runtime on both sides of a test, so a test neither inherits state from
// an earlier suite nor hands its own on, for instance after switching a grid's language.
class DecimalFormatTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }
};

// Comparing as UTF-8 lets googletest print a mismatch as readable text and lets the expected
// values be ordinary string literals.
std::string U8(const UnicodeString& s) {
    return UnicodeToUTF8(s);
}

// Stands for a formula error in a number cell. A NaN compares false with every threshold, so a
// plain "below the threshold" check would let it through to number formatting.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(DecimalFormatTest, TableOfKindsThresholdsDecimalsPercentCaseAndRows) {
    struct Case {
        const char* what;
        uint8_t kind;
        float value;
        float threshold;
        uint8_t decimals;
        bool as_percent;
        bool case_changeable;
        // 0 is upper case, 1 title case, 2 lower case and 3 leaves the text as it is; it counts
        // only when case_changeable is set and the row is not the heading row 0.
        uint8_t case_kind;
        int32_t row;
        // What the record holds before the call. The result is written over it in place, so "old"
        // shows that a value below the threshold clears earlier text.
        UnicodeStringView text;
        UnicodeStringView expected;
        // Differs from kind only for formula errors, which turn into text cells.
        uint8_t expected_kind;
    };
    // The table keeps views, so the marker needs a named string that outlives the cases.
    const UnicodeString marker(FormulaErrorMarker());
    // The threshold is inclusive: 5 against 5 shows, 4.99 against 5 gives empty text. A threshold
    // of 0 therefore blanks -0.5, while -1 lets it through as "-0.50". Per cent only appends the
    // sign: 12.5 becomes "12.5%", not 1250%, and the threshold is compared with the unscaled
    // value. 1234.75 is exact in a float, so one decimal is a true tie, which gives 1,234.8
    // whether halves round up or to even.
    const Case cases[] = {
        {"whole number, thousands", kCellNumber, 1234567, 0, 0, false, false, 0, 1, u"", u"1,234,567", kCellNumber},
        {"decimals", kCellDecimals, 3.25f, 0, 2, false, false, 0, 1, u"", u"3.25", kCellDecimals},
        {"decimals and thousands", kCellDecimals, 1234.75f, 0, 1, false, false, 0, 3, u"", u"1,234.8", kCellDecimals},
        {"per cent", kCellDecimals, 12.5f, 0, 1, true, false, 0, 1, u"", u"12.5%", kCellDecimals},
        {"exactly at the threshold", kCellNumber, 5, 5, 0, false, false, 0, 1, u"", u"5", kCellNumber},
        {"just below the threshold", kCellNumber, 4.99f, 5, 0, false, false, 0, 1, u"old", u"", kCellNumber},
        {"negative below a zero threshold", kCellDecimals, -0.5f, 0, 2, false, false, 0, 1, u"", u"", kCellDecimals},
        {"negative above its threshold", kCellDecimals, -0.5f, -1, 2, false, false, 0, 1, u"", u"-0.50", kCellDecimals},
        {"per cent below the threshold", kCellDecimals, 0.5f, 1, 1, true, false, 0, 1, u"", u"", kCellDecimals},
        {"formula error, high threshold", kCellDecimals, kNaN, 5, 2, false, false, 0, 1, u"", marker, kCellText},
        {"formula error, no threshold", kCellNumber, kNaN, 0, 0, true, false, 0, 1, u"", marker, kCellText},
        {"upper case", kCellText, 0, 0, 0, false, true, 0, 1, u"Tree house", u"TREE HOUSE", kCellText},
        {"title case", kCellText, 0, 0, 0, false, true, 1, 1, u"the OLD  tree", u"The Old  Tree", kCellText},
        {"lower case", kCellText, 0, 0, 0, false, true, 2, 2, u"The Old Tree", u"the old tree", kCellText},
        {"case as in the source", kCellText, 0, 0, 0, false, true, 3, 1, u"The OLD tree", u"The OLD tree", kCellText},
        {"case not changeable", kCellText, 0, 0, 0, false, false, 0, 1, u"Tree", u"Tree", kCellText},
        {"heading row keeps its case", kCellText, 0, 0, 0, false, true, 0, 0, u"Word", u"Word", kCellText},
        {"text ignores threshold", kCellText, 0, 100, 0, false, false, 0, 1, u"kept", u"kept", kCellText},
    };
    for (const Case& c : cases) {
        // A fresh grid and record for each row keep one case's settings out of the next.
        TQBAdvStringGrid grid;
        drawgrid_data_rec d;
        d.kind = c.kind;
        d.value = c.value;
        d.as_percent = c.as_percent;
        d.text = UnicodeString(c.text);
        d.heading.Setthreshold(c.threshold);
        d.heading.Setdecimals(c.decimals);
        d.heading.Setcase_changeable(c.case_changeable);
        d.heading.Setcase_kind(c.case_kind);
        grid.DecimalFormatIt(d, 1, c.row);
        EXPECT_EQ(U8(d.text), U8(UnicodeString(c.expected))) << c.what;
        EXPECT_EQ(d.kind, c.expected_kind) << c.what;
    }
}

TEST_F(DecimalFormatTest, ThousandsFollowTheGridAndAreLeftOutOfWorkbooks) {
    struct Case {
        bool separating;
        bool excel;
        UnicodeStringView expected;
    };
    // The workbook flag wins over the thousands setting: with both on, 12345 stays without
    // separators.
    const Case cases[] = {{true, false, u"12,345"}, {false, false, u"12345"}, {true, true, u"12345"}};
    for (const Case& c : cases) {
        TQBAdvStringGrid grid;
        grid.separating_thousands = c.separating;
        grid.DoingExcel = c.excel;
        drawgrid_data_rec d;
        d.kind = kCellNumber;
        d.value = 12345;
        grid.DecimalFormatIt(d, 2, 1);
        // The two flags print as digits on failure, so "11" means separating and writing a
        // workbook.
        EXPECT_EQ(U8(d.text), U8(UnicodeString(c.expected))) << c.separating << c.excel;
    }
    // The grid's separators.
    TQBAdvStringGrid german;
    // Separators set directly on the grid are used as they are, without a language change;
    // thousands separation is left at its default, which is on.
    german.GridFormatSettings.ThousandSeparator = u'.';
    german.GridFormatSettings.DecimalSeparator = u',';
    drawgrid_data_rec d;
    d.kind = kCellDecimals;
    d.value = 1234.5f;
    d.heading.Setdecimals(2);
    german.DecimalFormatIt(d, 2, 1);
    EXPECT_EQ(U8(d.text), "1.234,50");
}

TEST_F(DecimalFormatTest, CaseFollowsTheGridLanguage) {
    TQBAdvStringGrid grid;
    fixed_lang_details_rec32 turkish;
    // Turkish tells language-aware upper-casing from the plain kind: its small dotted i becomes İ,
    // where the usual mapping gives I.
    turkish.SetLCID(0x041F);
    turkish.Setfont_name(u"DejaVu Sans");
    turkish.Setfont_size(10);
    grid.SetLanguage(turkish);
    drawgrid_data_rec d;
    d.text = u"istanbul";
    d.heading.Setcase_changeable(true);
    d.heading.Setcase_kind(0);
    // Row 1, because the heading row would keep its case. The record's kind stays at its default,
    // which is handled as text here.
    grid.DecimalFormatIt(d, 1, 1);
    EXPECT_EQ(U8(d.text), "İSTANBUL");
}

TEST_F(DecimalFormatTest, NumbersFollowTheGridLanguage) {
    TQBAdvStringGrid grid;
    struct Case {
        uint32_t lcid;
        const char* expected;
    };
    const Case cases[] = {{0x0407, "1.234,50"}, {0x0409, "1,234.50"}, {0x0C0A, "1.234,50"}};
    // One grid serves all three languages, so each SetLanguage has to replace the separators of
    // the one before: dot and comma, then comma and dot, then back again.
    for (const Case& c : cases) {
        fixed_lang_details_rec32 language;
        language.SetLCID(c.lcid);
        language.Setfont_name(u"DejaVu Sans");
        language.Setfont_size(10);
        grid.SetLanguage(language);
        drawgrid_data_rec d;
        d.kind = kCellDecimals;
        d.value = 1234.5f;
        d.heading.Setdecimals(2);
        grid.DecimalFormatIt(d, 2, 1);
        EXPECT_EQ(U8(d.text), c.expected) << std::hex << c.lcid;
    }
}

TEST_F(DecimalFormatTest, HeadingRowCentresTheSpecialAlignmentsOnly) {
    struct Case {
        uint8_t alignment;
        int32_t row;
        uint8_t expected;
    };
    // Alignments 4 to 7 become 0 in row 0, while 2 and 3 pass through. Below the heading row the
    // special values stay, and the result is written back into the record's own heading.
    const Case cases[] = {{4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {3, 0, 3}, {2, 0, 2},
                          {4, 1, 4}, {7, 1, 7}, {6, 2, 6}};
    for (const Case& c : cases) {
        TQBAdvStringGrid grid;
        drawgrid_data_rec d;
        d.text = u"Caption";
        d.heading.Setalignment(c.alignment);
        grid.DecimalFormatIt(d, 1, c.row);
        EXPECT_EQ(d.heading.alignment(), c.expected) << int(c.alignment) << " in row " << c.row;
    }
}

TEST_F(DecimalFormatTest, JulianDatesBecomeText) {
    TQBAdvStringGrid grid;
    drawgrid_data_rec none;
    none.kind = kCellJulianDate;
    none.julian_date = 0;
    grid.DecimalFormatIt(none, 3, 1);
    EXPECT_EQ(U8(none.text), "??");
    EXPECT_EQ(none.kind, kCellText);

    drawgrid_data_rec day;
    day.kind = kCellJulianDate;
    day.julian_date = 2460385; // 15 March 2024
    grid.DecimalFormatIt(day, 3, 1);
    EXPECT_EQ(U8(day.text), "2024-03-15");
    EXPECT_EQ(day.kind, kCellText);

    drawgrid_data_rec year = day;
    // The copy was taken after formatting, so its kind is already kCellText; without this reset
    // the date branch would be skipped and the old "2024-03-15" would remain.
    year.kind = kCellJulianDate;
    // Date basis 4 shortens the same day to its year.
    year.heading.Setdate_basis(4);
    grid.DecimalFormatIt(year, 3, 1);
    EXPECT_EQ(U8(year.text), "2024");
}

TEST_F(DecimalFormatTest, PlotAndTimelineCellsTellTheStatusBarThroughTheOwner) {
    TQBAdvStringGrid grid;
    drawgrid_data_rec plot;
    plot.kind = kCellPlot;
    plot.plot_data = std::make_shared<std::vector<TV2GeneralPlotDataRec>>(
        std::vector<TV2GeneralPlotDataRec>{{10, u""}, {20, u""}});
    drawgrid_data_rec timeline;
    timeline.kind = kCellTimeline;
    auto t = std::make_shared<TTimeLineDataRec>();
    t->periods = 3;
    timeline.timeline = t;

    // Without the status bar, or without the owner's event, the cell names its kind.
    drawgrid_data_rec p = plot;
    drawgrid_data_rec tl = timeline;
    grid.DecimalFormatIt(p, 4, 1);
    grid.DecimalFormatIt(tl, 4, 1);
    EXPECT_EQ(U8(p.text), "(plot data)");
    EXPECT_EQ(U8(tl.text), "(timeline data)");
    // The flag alone changes nothing while no handler is set; both are needed before the owner is
    // asked.
    grid.DataIsForStatusbar = true;
    p = plot;
    grid.DecimalFormatIt(p, 4, 1);
    EXPECT_EQ(U8(p.text), "(plot data)");

    grid.On_GetPlotDataAsString = [](TQBAdvStringGrid&, const std::vector<TV2GeneralPlotDataRec>& hits) {
        // Adding the count to u'0' makes a single digit, enough for the 0 and 2 hits used here.
        return u"hits: " + UnicodeString(1, static_cast<char16_t>(u'0' + hits.size()));
    };
    grid.On_GetTimeLineDataAsString = [](TQBAdvStringGrid&, const TTimeLineDataRec& data) {
        return u"periods: " + UnicodeString(1, static_cast<char16_t>(u'0' + data.periods));
    };
    p = plot;
    tl = timeline;
    grid.DecimalFormatIt(p, 4, 1);
    grid.DecimalFormatIt(tl, 4, 1);
    EXPECT_EQ(U8(p.text), "hits: 2");
    EXPECT_EQ(U8(tl.text), "periods: 3");
    // A cell without data hands the event an empty one.
    drawgrid_data_rec empty_plot;
    // The data pointer is left unset, but the handler takes a reference, so it receives an empty
    // list and reports 0 hits.
    empty_plot.kind = kCellPlot;
    drawgrid_data_rec empty_timeline;
    empty_timeline.kind = kCellTimeline;
    grid.DecimalFormatIt(empty_plot, 4, 1);
    grid.DecimalFormatIt(empty_timeline, 4, 1);
    EXPECT_EQ(U8(empty_plot.text), "hits: 0");
    EXPECT_EQ(U8(empty_timeline.text), "periods: 0");
    // Off the status bar again.
    grid.DataIsForStatusbar = false;
    p = plot;
    grid.DecimalFormatIt(p, 4, 1);
    EXPECT_EQ(U8(p.text), "(plot data)");
}

TEST_F(DecimalFormatTest, StatusBarShowsTheFormattedNumber) {
    // The grid formats what it reports: a number cell of the bound list reaches the status bar
    // written with its decimals and separators.
    testing::TGridTestList list(3);
    TQBAdvStringGrid grid;
    // The grid is given a pointer to the list; declaring the list first makes it outlive the grid.
    grid.MatchGridToListType(0, 0, &list);
    // Replaces the record of column 2 before it is formatted, so the status bar text has to come
    // from 1234.5 and two decimals rather than from the list's own content.
    grid.On_DataTweak = [](TQBAdvStringGrid&, int32_t col, int32_t, grid_alternatives, bool, drawgrid_data_rec& d) {
        if (col == 2) {
            d.kind = kCellDecimals;
            d.value = 1234.5f;
            d.heading.Setdecimals(2);
        }
    };
    std::string info;
    grid.On_StatusbarMessage = [&](TQBAdvStringGrid&, int32_t, int32_t, UnicodeStringView text, TStatusbarInfoType) {
        // The text arrives as a view, so it is copied into a string that can be checked after the
        // call.
        info = U8(UnicodeString(text));
    };
    // Selecting the cell triggers the message, so both handlers must be in place by now.
    grid.SelectCell(2, 1);
    EXPECT_EQ(info, "1,234.50");
}

} // namespace
} // namespace phrasel
