// The grid's binding, row mapping, cells, sizes and positions.

#include "grid/result_grid.h"

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

using testing::TEventLog;
using testing::TGridTestList;

// Resets on both sides of a test because the busy flag and the dialog service are shared by the
// whole program; a test that stops early would otherwise pass its state on.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
    }
    void TearDown() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
    }
};

// Line i reads "title i", counted from 0. With n = 0 the result is empty, which the grid treats as
// having no title lines.
std::vector<UnicodeString> TitleLines(int32_t n) {
    std::vector<UnicodeString> lines;
    for (int32_t i = 0; i < n; ++i)
        lines.push_back(u"title " + TGridTestList::UTF16(i));
    return lines;
}

TEST_F(GridTest, GridRowsMapToDataRowsAndBackUnderTitleLines) {
    struct Case {
        int32_t titles;
        int32_t grid_row;
        int32_t data_row;
    };
    // From the heading down, the data row is the grid row minus the titles: with two titles, grid
    // row 9 is data row 7. Title lines above it count downwards from -1, so grid row 1 is data row
    // -2. The heading is therefore data row 0 in each case.
    const Case cases[] = {
        {0, 0, 0},  {0, 1, 1},  {0, 7, 7},                       // no title lines
        {1, 0, -1}, {1, 1, 0},  {1, 2, 1},                       // one
        {2, 0, -1}, {2, 1, -2}, {2, 2, 0}, {2, 3, 1}, {2, 9, 7}, // two: the heading is grid row 2
        {3, 2, -3}, {3, 3, 0},  {3, 4, 1},
    };
    // Declared outside the loop so that it outlives each grid bound to it.
    TGridTestList list(8);
    for (const Case& c : cases) {
        TQBAdvStringGrid grid;
        grid.SetHeaderStrings(TitleLines(c.titles));
        grid.MatchGridToListType(0, 0, &list);
        EXPECT_EQ(grid.DataRowOfGridRow(c.grid_row), c.data_row) << c.titles << " titles, row " << c.grid_row;
        EXPECT_EQ(grid.GridRowOfDataRow(c.data_row), c.grid_row)
            << c.titles << " titles, data row " << c.data_row;
        // List rows start at 0 under the heading, hence one less than the data row: the heading
        // gives -1 and the first title line -2.
        EXPECT_EQ(grid.ListRowOfGridRow(c.grid_row), c.data_row - 1);
        EXPECT_EQ(grid.IsDataRow(c.grid_row), c.data_row >= 1);
    }
}

TEST_F(GridTest, EveryEntryHasARowUnderTitleLines) {
    // Title lines, overall rows, entries and the heading row all count: the last grid row shows
    // the last entry.
    for (int32_t titles : {0, 1, 3}) {
        TGridTestList list(5);
        list.overall = 2;
        TQBAdvStringGrid grid;
        grid.SetHeaderStrings(TitleLines(titles));
        grid.MatchGridToListType(0, 0, &list);
        // With three titles this is 3 + 2 + 5 + 1 = 11 rows, 4 of them fixed. The last, grid row
        // 10, is data row 7 and so list row 6.
        EXPECT_EQ(grid.RowCount(), titles + 2 + 5 + 1);
        EXPECT_EQ(grid.FixedRows(), titles + 1);
        EXPECT_EQ(grid.ListRowOfGridRow(grid.RowCount() - 1), 2 + 5 - 1);
        // The row directly below the heading is data row 1, which is list row 0.
        grid.SetCurrentCell(1, titles + 1);
        EXPECT_EQ(grid.RowToQBBaseListRow(), 0);
    }
}

TEST_F(GridTest, BindingAnEmptyListLeavesTheHeadingRowOnly) {
    TGridTestList list(0);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    EXPECT_EQ(grid.RowCount(), 1);
    // The fixed heading is the whole grid here, so code that assumes a row below the fixed ones
    // has to test for it.
    EXPECT_EQ(grid.FixedRows(), 1);
}

TEST_F(GridTest, SourceFileListWithElevenHeadingsShowsTheStandardColumns) {
    const int32_t standard = OfficialStandardNOfHeaders(kSourceFilesListType);
    TGrid_header_array expected;
    MakeStandardHeadings(kSourceFilesListType, expected);
    // The values lie on both sides of the limit: 10 columns keep the list's own headings, while 11
    // and 14 are replaced by the standard set, whatever the exact number was.
    for (int32_t columns : {10, 11, 14}) {
        TGridTestList list(3, columns, kSourceFilesListType);
        TQBAdvStringGrid grid;
        grid.MatchGridToListType(kSourceFilesListType, 0, &list);
        if (columns > 10) {
            EXPECT_EQ(grid.ColCount(), standard) << columns;
            ASSERT_EQ(grid.grid_headers.size(), expected.size());
            EXPECT_EQ(grid.grid_headers[1].caption, expected[1].caption);
        } else {
            EXPECT_EQ(grid.ColCount(), columns);
            EXPECT_EQ(grid.grid_headers[1].caption, u"col1");
        }
    }
}

TEST_F(GridTest, BindingSetsColumnWidthsWithTheirMinimums) {
    TGridTestList list(3, 4);
    // Both widths are below the minimums of their columns, so binding has to raise them. Column 3
    // keeps its 50 + 3 = 53, since no such minimum applies to it.
    list.GridHeadings().SetColumnWidth(0, 10);
    list.GridHeadings().SetColumnWidth(1, 20);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    const int32_t ppi = CurrentDisplayMetrics().PixelsPerInch;
    EXPECT_EQ(grid.ColWidths(0), ppi / 2); // half an inch at least
    EXPECT_EQ(grid.ColWidths(1), ppi);     // _MinimumColumn1Width
    EXPECT_EQ(grid.ColWidths(3), 53);
    // A list with fewer headings than the standard for its type is shown with the standard number
    // of columns.
    EXPECT_EQ(grid.ColCount(), std::max(4, OfficialStandardNOfHeaders(0)));
    // Binding also installs this handler. It is asserted first because calling an empty one would
    // throw instead of failing the check.
    ASSERT_TRUE(grid.On_GetSaveAsCharacters);
    EXPECT_EQ(grid.On_GetSaveAsCharacters(grid), list.SaveAsCharacters());
}

TEST_F(GridTest, BusyListOrBusyProgramGivesBlankCellsAndNoTweak) {
    TGridTestList list(3);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    int32_t tweaks = 0;
    grid.On_DataTweak = [&](TQBAdvStringGrid&, int32_t, int32_t, grid_alternatives, bool,
                            drawgrid_data_rec&) { ++tweaks; };
    // The idle case sets the baseline: data row 2 is entry 1, so the text is w1, and the tweak
    // handler runs once.
    EXPECT_EQ(grid.GetADrawgridDataRec(1, 2, true).text, u"w1");
    EXPECT_EQ(tweaks, 1);

    // Taken after the idle request, so any later difference comes from the busy passes.
    const int32_t requests = list.cell_requests;
    // The first pass makes only the list busy, the second only the program. Both flags are cleared
    // after each pass so that either cause is shown to be enough by itself.
    for (int32_t which = 0; which < 2; ++which) {
        if (which == 0)
            list.SetListBusy(true);
        else
            Global_Busy_Dont_Show_Data() = 1;
        for (int32_t row = 0; row <= 3; ++row) {
            const drawgrid_data_rec d = grid.GetADrawgridDataRec(1, row, false);
            EXPECT_TRUE(d.text.empty());
            // Row 0 is included, so even the heading comes back as a plain blank cell while busy.
            EXPECT_FALSE(d.fixed_cell);
            EXPECT_EQ(d.kind, kCellText);
            EXPECT_EQ(d.heading, grid_head_type32{});
        }
        list.SetListBusy(false);
        Global_Busy_Dont_Show_Data() = 0;
    }
    EXPECT_EQ(tweaks, 1);
    EXPECT_EQ(list.cell_requests, requests);
}

TEST_F(GridTest, TitleLinesShowInColumnOneOnAqua) {
    TGridTestList list(2);
    TQBAdvStringGrid grid;
    grid.SetHeaderStrings(TitleLines(2));
    grid.MatchGridToListType(0, 0, &list);
    const drawgrid_data_rec first = grid.GetADrawgridDataRec(1, grid.DataRowOfGridRow(0), false);
    EXPECT_EQ(first.text, u"title 0");
    EXPECT_EQ(first.heading.background_colour(), kTitleLineColour);
    EXPECT_EQ(grid.GetADrawgridDataRec(1, -2, false).text, u"title 1");
    // A title line has text in column 1 only. With two lines, data row -3 lies beyond the last of
    // them and is blank instead of failing.
    EXPECT_TRUE(grid.GetADrawgridDataRec(2, -1, false).text.empty());
    EXPECT_TRUE(grid.GetADrawgridDataRec(1, -3, false).text.empty());
    // The heading row and the first entry below them.
    EXPECT_EQ(grid.GetADrawgridDataRec(1, grid.DataRowOfGridRow(2), false).text, u"col1");
    EXPECT_EQ(grid.GetADrawgridDataRec(1, grid.DataRowOfGridRow(3), false).text, u"w0");

    // True hides the lines: the grid shrinks to the heading and two entries, 3 rows. The lines
    // themselves are kept, so showing them again brings back 2 + 1 + 2 = 5 rows.
    grid.ShowOrHideHeaderStrings(true);
    EXPECT_FALSE(grid.HeadersShowing());
    EXPECT_EQ(grid.RowCount(), 3);
    grid.ShowOrHideHeaderStrings(false);
    EXPECT_EQ(grid.TitleLines(), 2);
    EXPECT_EQ(grid.RowCount(), 5);
}

TEST_F(GridTest, MergingTitleCellsReadsTheTypedNumbers) {
    auto* script = new TScriptedDialogService;
    SetDialogService(std::unique_ptr<TDialogService>(script));
    TQBAdvStringGrid grid;
    grid.OfferToMergeCells(); // no title lines: nothing asked
    EXPECT_TRUE(script->Asked.empty());
    grid.SetHeaderStrings(TitleLines(2));
    // Each call below uses up one answer, in this order, so a call added between them would shift
    // the rest. The first also shows that spaces around the numbers are accepted.
    script->ValueAnswers = {{true, u" 2, 3 "}, {true, u"2,0"}, {true, u"3,4"}, {true, u"1"}};
    grid.OfferToMergeCells();
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_EQ(script->Asked[0].Value, u"1,4");
    // Title line 2 merged from column 1 through the column typed 3 (grid column 2).
    EXPECT_EQ(grid.MergedTitleLines().at(1), 2);
    grid.OfferToMergeCells(); // 0 columns splits line 2 (index 1) again
    EXPECT_TRUE(grid.MergedTitleLines().empty());
    // The last two answers are unusable and have to leave the merges as they were, which is empty
    // after the split.
    grid.OfferToMergeCells(); // there is no third title line
    grid.OfferToMergeCells(); // one number only
    EXPECT_TRUE(grid.MergedTitleLines().empty());
}

TEST_F(GridTest, DraggedWidthReachesTheListsHeading) {
    TGridTestList list(3, OfficialStandardNOfHeaders(0));
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    grid.ColumnWidthChanged(2, 140);
    // The width is held in three places, the grid's column, the grid's copy of the heading and the
    // list's heading; all three have to agree after a drag.
    EXPECT_EQ(grid.ColWidths(2), 140);
    EXPECT_EQ(grid.grid_headers[2].width(), 140);
    EXPECT_EQ(list.GridHeadings().GetHeading(2).width(), 140);
    // So the width is what the list saves.
    TQBMemoryStream stream;
    ASSERT_TRUE(list.GridHeadings().SaveToStream(stream));
    // Writing leaves the position at the end, so the stream is rewound before it is read back.
    stream.Seek(0);
    TGridHeaderList read(0);
    ASSERT_TRUE(read.ReadFromStream(stream));
    EXPECT_EQ(read.GetHeading(2).width(), 140);
    // Beyond the list's headings only the grid changes.
    grid.SetColCount(12);
    grid.ColumnWidthChanged(11, 70);
    EXPECT_EQ(grid.ColWidths(11), 70);
    EXPECT_EQ(list.GridHeadings().Count(), OfficialStandardNOfHeaders(0));
}

TEST_F(GridTest, PositionsAreRestoredOnlyWhileTheyLieInsideTheGrid) {
    TGridTestList list(30);
    TQBAdvStringGrid grid;
    grid.RowSizingAllowed = true;
    grid.MatchGridToListType(0, 0, &list);
    grid.SetCurrentCell(2, 25);
    grid.SetTopRow(20);
    grid.SetColWidth(2, 77);
    grid.SetRowHeight(22, 55);
    grid.SaveCurrentPositions();

    // Each saved value is changed, so a value that restoring skipped would show up below.
    grid.SetCurrentCell(1, 3);
    grid.SetTopRow(1);
    grid.SetColWidth(2, 10);
    grid.SetRowHeight(22, 20);
    grid.RestoreCurrentPositions();
    EXPECT_EQ(grid.Row(), 25);
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.TopRow(), 20);
    EXPECT_EQ(grid.ColWidths(2), 77);
    EXPECT_EQ(grid.RowHeights(22), 55);
    EXPECT_TRUE(grid.Visible);

    // The list shrank below the saved row: nothing is restored.
    for (int32_t i = 0; i < 20; ++i)
        list.Remove(list.Count() - 1);
    grid.MatchGridToListType(0, 0, &list);
    grid.SetCurrentCell(1, 4);
    grid.SetColWidth(2, 10);
    grid.RestoreCurrentPositions();
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(grid.Col(), 1);
    // Restoring is all or nothing: column 2 still exists, yet its saved width of 77 is not applied
    // because the row no longer fits.
    EXPECT_EQ(grid.ColWidths(2), 10);
    EXPECT_TRUE(grid.Visible);
}

TEST_F(GridTest, StatusBarHearsOfDataCellsOnly) {
    TGridTestList list(4);
    TQBAdvStringGrid grid;
    grid.SetHeaderStrings(TitleLines(1));
    grid.MatchGridToListType(0, 0, &list);
    std::vector<std::string> reports;
    grid.On_StatusbarMessage = [&](TQBAdvStringGrid& g, int32_t row, int32_t total, UnicodeStringView info,
                                   TStatusbarInfoType type) {
        // The flag is expected to be down already while the handler runs.
        EXPECT_FALSE(g.DataIsForStatusbar);
        reports.push_back(testing::Str(row) + "/" + testing::Str(total) + " " +
                          std::string(info.begin(), info.end()) + " " + testing::Str(type));
    };
    grid.SelectACell(1, 1); // the heading row
    grid.SelectACell(0, 3); // the row-number column
    EXPECT_TRUE(reports.empty());
    // One title line and the heading lie above, so grid row 3 is data row 2 and list row 1. The
    // report gives the data row, the number of entries and the text: 2/4 w1.
    grid.SelectACell(1, 3); // entry 1
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "2/4 w1 8");
    EXPECT_EQ(grid.Row(), 3);

    // A selected entry that takes part in a join is reported twice, with type 3 before the usual
    // type 8. The order matters to the comparison.
    ASSERT_TRUE(list.Join(2, 3, false));
    reports.clear();
    grid.SelectACell(1, 4);
    EXPECT_EQ(reports, (std::vector<std::string>{"3/4 w2 3", "3/4 w2 8"}));

    // A handler that answers false vetoes the move, so the current row stays at 4.
    grid.OnSelectCell = [](TQBAdvStringGrid&, int32_t, int32_t) { return false; };
    grid.SelectACell(1, 2);
    EXPECT_EQ(grid.Row(), 4);
}

TEST_F(GridTest, SelectedRowsAreTheMarkedOnesOrTheSelection) {
    TGridTestList list(6);
    TQBAdvStringGrid grid;
    grid.SetHeaderStrings(TitleLines(1));
    // Without a list there are no rows to return, so an unbound grid gives an empty result.
    EXPECT_EQ(grid.GetSelectedRowsAsList().Count(), 0);
    grid.MatchGridToListType(0, 0, &list);
    // The rectangle is left, top, right, bottom. Grid rows 3 to 5 lie below one title line and the
    // heading, so they become list rows 1 to 3.
    grid.SetSelection(TGridRect{1, 3, 1, 5});
    const TQBLongintList selected = grid.GetSelectedRowsAsList();
    ASSERT_EQ(selected.Count(), 3);
    EXPECT_EQ(selected[0], 1);
    EXPECT_EQ(selected[2], 3);
    list.SetMarcacao(4, 2);
    EXPECT_EQ(grid.GetSelectedRowsAsList().Count(), 3); // one mark is not enough
    // From the second mark on, the marks replace the selection. Differing mark values, 2 and 1,
    // both count, and the result follows row order, not the order of marking.
    list.SetMarcacao(0, 1);
    const TQBLongintList marked = grid.GetSelectedRowsAsList();
    ASSERT_EQ(marked.Count(), 2);
    EXPECT_EQ(marked[0], 0);
    EXPECT_EQ(marked[1], 4);
}

TEST_F(GridTest, HintsComeFromHeadingsAndTheRowNumberColumn) {
    TGridTestList list(5);
    TQBAdvStringGrid grid;
    grid.SetHeaderStrings(TitleLines(2));
    grid.MatchGridToListType(0, 0, &list);
    // Takes the middle of the cell, so that grid lines and borders cannot decide which cell is
    // hit.
    const auto centre = [&](int32_t col, int32_t row) {
        const TGridRect r = grid.CellRect(col, row);
        return std::pair{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    TGridRect rect;
    auto [hx, hy] = centre(3, 2); // the heading row
    EXPECT_EQ(grid.HintString(hx, hy, rect), u"hint3");
    EXPECT_EQ(grid.HelpContext, 3003);
    EXPECT_EQ(rect.Left, grid.CellRect(3, 2).Left);
    auto [tx, ty] = centre(3, 1); // a title line
    EXPECT_TRUE(grid.HintString(tx, ty, rect).empty());
    auto [rx, ry] = centre(0, 4);
    EXPECT_TRUE(grid.HintString(rx, ry, rect).empty()); // rows can't be resized
    // The same point now gives a hint, so the answer depends on the setting at the time of the
    // call and not on the one at binding.
    grid.RowSizingAllowed = true;
    EXPECT_EQ(grid.HintString(rx, ry, rect), _QBExpandThisLine);
    EXPECT_EQ(grid.HelpContext, kExpandLineHelpContext);
    auto [nx, ny] = centre(0, 1); // column 0 of a title line is no data row
    EXPECT_TRUE(grid.HintString(nx, ny, rect).empty());
    // A point right of the last column hits no cell and gives an empty hint.
    EXPECT_TRUE(grid.HintString(100000, 5, rect).empty());
}

TEST_F(GridTest, MouseToCellFollowsScrolling) {
    TGridTestList list(50);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    int32_t col = -1;
    // Both start at -1, which is no valid cell, so the checks cannot pass on leftover values.
    int32_t row = -1;
    const TGridRect heading = grid.CellRect(1, 0);
    ASSERT_TRUE(grid.MouseToCell(heading.Left + 1, heading.Top + 1, col, row));
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 0);
    grid.SetTopRow(30);
    // A cell that is scrolled out of view is given a rectangle whose right edge is 0, so callers
    // can recognise it.
    EXPECT_EQ(grid.CellRect(1, 10).Right, 0); // scrolled away
    const TGridRect first = grid.CellRect(1, 30);
    // Fixed rows stay in place while scrolling, so the top row begins right below the heading and
    // its grid line.
    EXPECT_EQ(first.Top, heading.Bottom + grid.GridLineWidth);
    ASSERT_TRUE(grid.MouseToCell(first.Left, first.Top, col, row));
    EXPECT_EQ(row, 30);
    EXPECT_FALSE(grid.MouseToCell(-1, 3, col, row));
    // Without fixed columns the first shown column is the left one.
    grid.SetFixedCols(0);
    grid.SetLeftCol(2);
    ASSERT_TRUE(grid.MouseToCell(1, first.Top, col, row));
    EXPECT_EQ(col, 2);
    // With no fixed columns nothing is drawn before the left column, so column 2 starts at x = 0
    // and the point x = 1 falls into it.
    EXPECT_EQ(grid.CellRect(2, 30).Left, 0);
}

TEST_F(GridTest, RowHeightsFollowFontAndLinesPerRow) {
    // Makes text height exactly twice the font size, so the expected heights do not depend on
    // installed fonts. It is declared before the grid, which holds its address, and so is
    // destroyed after it.
    struct TFixedMeasurer : TGridViewPort {
        int32_t TextHeight(const TGridFont& font, UnicodeStringView) override { return font.size * 2; }
    } measurer;
    TQBAdvStringGrid grid;
    grid.SetViewPort(&measurer);
    TGridTestList list(4);
    grid.MatchGridToListType(0, 0, &list);
    grid.SetTheFont(TGridFont{u"DejaVu Sans", 16});
    EXPECT_EQ(grid.FixedFont().size, 10);
    // Size 16 measures 32, plus 4 gives 36 for one line. The heading uses the fixed font, held at
    // 10, so its row is (20 + 2) * 2 = 44. Three lines per row give 3 * 36 = 108.
    EXPECT_EQ(grid.SingleLineHeight(), 32 + 4);
    EXPECT_EQ(grid.RowHeights(2), 36);
    EXPECT_EQ(grid.RowHeights(0), (20 + 2) * 2);
    grid.SetPreferredLinesPerRow(3);
    EXPECT_EQ(grid.RowHeights(2), 108);
    EXPECT_EQ(grid.Language().font_size(), 16);
    // Size 4 is raised to the minimum of 8 instead of being refused.
    grid.SetTheFont(TGridFont{u"DejaVu Sans", 4});
    EXPECT_EQ(grid.Font().size, 8);
}

TEST_F(GridTest, LanguageSetsDirectionAndFont) {
    TQBAdvStringGrid grid;
    fixed_lang_details_rec32 arabic;
    arabic.SetLCID(0x0401);
    arabic.Setfont_name(u"DejaVu Sans Mono");
    arabic.Setfont_size(12);
    grid.SetLanguage(arabic);
    // The direction of the language is known even when the grid keeps its own, so text can be
    // handled by one and columns by the other.
    EXPECT_EQ(grid.LanguageBiDiMode(), TBiDiMode::bdRightToLeft);
    EXPECT_EQ(grid.BiDiMode(), TBiDiMode::bdLeftToRight); // the grid itself may not turn
    EXPECT_EQ(grid.Font(), (TGridFont{u"DejaVu Sans Mono", 12}));
    TQBAdvStringGrid turning;
    // Set before the language, since the direction of the grid is decided when the language is
    // applied.
    turning.GridCanBeRTL = true;
    turning.SetLanguage(arabic);
    EXPECT_EQ(turning.BiDiMode(), TBiDiMode::bdRightToLeft);
}

TEST_F(GridTest, OutputModeReachesTheList) {
    TGridTestList list(1);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    // Set after binding, so the change has to be passed on to a list that is already attached.
    grid.SetOutputMode(TQBoutput::TextOutput);
    EXPECT_EQ(list.OutputMode, TQBoutput::TextOutput);
}

TEST_F(GridTest, ConcordanceDisplacementStaysWithinFifty) {
    TQBAdvStringGrid grid;
    // A move that overshoots is cut to the limit, not ignored: 100 ends at 50. At the lower end,
    // -50 - 1 stays at -50.
    grid.MoveHorizontalConcDisplacement(100);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), 50);
    grid.SetHorizontalConcDisplacement(-50);
    grid.MoveHorizontalConcDisplacement(-1);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), -50);
}

} // namespace
} // namespace phrasel
