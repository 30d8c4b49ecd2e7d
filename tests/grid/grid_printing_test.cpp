// Printing and copying a grid without a toolkit: the page table, the header and footer texts, the
// print range and its confirmation, the sheets of a print, columns beyond the page width, a sheet
// as drawing operations, and the clipboard's lines.

#include "grid/grid_printing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/cell_painting.h"
#include "grid/result_grid.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

// Turns the text into UTF-8, so that it can be compared with plain literals and is readable when a
// check fails.
std::string U8(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// ---- The page table ----

TEST(PageTableTest, RowsFillPagesUpToThePrintableHeightAfterTheAllowance) {
    // Page p holds the rows from starts[p] up to but not including starts[p + 1]. The last entry
    // is the row count, so the table has one entry more than there are pages: ten rows at three a
    // page give 0, 3, 6, 9 and the end, 10.
    struct Case {
        const char* name;
        std::vector<int32_t> heights; // screen heights of rows 0, 1, ...
        int32_t grid_line;
        double factor;
        // A row that ends exactly at this height still fits: three rows of 10 fill a page of 30,
        // and two rows of 20 on paper fill one of 40.
        int32_t printable;
        bool header, footer;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        // Ten rows of 10 on pages of 30: three a page.
        {"plain", std::vector<int32_t>(10, 10), 0, 1.0, 30, false, false, {0, 3, 6, 9, 10}},
        // The grid line counts with each row: 11 a row, two a page.
        {"grid line", std::vector<int32_t>(5, 10), 1, 1.0, 30, false, false, {0, 2, 4, 5}},
        // The scale factor multiplies every row: 20 a row on paper.
        {"factor", std::vector<int32_t>(4, 10), 0, 2.0, 40, false, false, {0, 2, 4}},
        // A footer takes one row-0 height of each page, a header two.
        {"footer", std::vector<int32_t>(6, 10), 0, 1.0, 40, false, true, {0, 3, 6}},
        {"header and footer", std::vector<int32_t>(6, 10), 0, 1.0, 50, true, true, {0, 2, 4, 6}},
        // A row taller than a page has one of its own; the next row starts another.
        {"tall row", {10, 10, 100, 10, 10}, 0, 1.0, 30, false, false, {0, 2, 3, 5}},
        // Also when it is the first row: no empty page before it.
        {"tall first row", {100, 10, 10}, 0, 1.0, 30, false, false, {0, 1, 3}},
        {"one page", std::vector<int32_t>(3, 10), 0, 1.0, 100, false, false, {0, 3}},
    };
    for (const Case& c : cases) {
        TPageTableInput in;
        in.row_count = static_cast<int32_t>(c.heights.size());
        in.row_height = [&c](int32_t row) { return c.heights[static_cast<std::size_t>(row)]; };
        in.grid_line_width = c.grid_line;
        in.factor = c.factor;
        in.printable_height = c.printable;
        // The allowance is taken off before any rows are placed. With a footer, 40 - 10 leaves 30,
        // or three rows; with header and footer, 50 - 30 leaves 20, or two rows.
        in.header_shown = c.header;
        in.footer_shown = c.footer;
        const TPageTable t = ComputePageTable(in);
        EXPECT_EQ(t.starts, c.starts) << c.name;
        EXPECT_EQ(t.total_pages, static_cast<int32_t>(c.starts.size()) - 1) << c.name;
    }
}

// Three rows a page puts rows 0-2, 3-5, 6-8 and 9 on four pages. Row 7 is therefore on page 2, and
// the selected rows 2 to 4 touch pages 0 and 1. The pages wished for start out as the current
// page, not as the selection's pages.
TEST(PageTableTest, TheCurrentRowAndTheSelectionFindTheirPages) {
    TPageTableInput in;
    in.row_count = 10;
    in.row_height = [](int32_t) { return 10; };
    in.grid_line_width = 0;
    in.printable_height = 30;
    in.current_row = 7;
    in.selection = TGridRect{1, 2, 3, 4};
    const TPageTable t = ComputePageTable(in);
    EXPECT_EQ(t.current_page, 2);
    EXPECT_EQ(t.choice.first_page, 0);
    EXPECT_EQ(t.choice.last_page, 1);
    EXPECT_EQ(t.choice.desired_start_page, 2);
    EXPECT_EQ(t.choice.desired_end_page, 2);
    EXPECT_EQ(t.choice.Selection.Right, 3);
    // A current row past the end is kept on the last page.
    in.current_row = 99;
    EXPECT_EQ(ComputePageTable(in).current_page, 0);
}

class GridPrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        grid.MatchGridToListType(0, 0, &list);
    }
    void TearDown() override { ResetRuntimeForTests(); }

    // A4 at 96 pixels per inch, one printer pixel per screen pixel, margins of 10 mm.
    static TQBPrinter_rec Info96() {
        TQBPrinter_rec info;
        info.Setpixels_per_inch(96);
        const int32_t mm[4] = {10, 10, 200, 287};
        for (int32_t e = 0; e < 4; ++e) {
            info.Setprintable_mm(e, mm[e]);
            info.Setprintable_pixels(e, MillimetresToPixels(mm[e], 96));
        }
        // Taken from the pixel edges, so it has to follow the loop that sets them. Tests that need
        // short pages overwrite it afterwards.
        info.Setprintable_height(info.printable_pixels(3) - info.printable_pixels(1));
        info.Setscale_factor(1.0f);
        info.Setpaper_width_mm(210);
        info.Setpaper_height_mm(297);
        return info;
    }

    testing::TGridTestList list{40};
    TQBAdvStringGrid grid;
    // Built from grid, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    TGridCellPainter cells{grid};
    TFixedWidthMeasurer measurer;
};

// ComputePageSizes leaves the page table in the grid, where the page keys read it, and also hands
// it out through the last argument. Its return value is the first row of the second page.
TEST_F(GridPrintingTest, TheGridsPageTableLandsInTheGridAndNamesTheSecondPage) {
    TQBPrinter_rec info = Info96();
    // Room for 10 rows of 20 + 1 each.
    info.Setprintable_height(10 * (grid.RowHeights(1) + 1));
    grid.SetCurrentCell(1, 25);
    TQBPrintChoice choice;
    TPageTable table;
    const int32_t second = ComputePageSizes(grid, info, choice, &table);
    // The checks after this look at page 1, which exists only when there are two pages or more, so
    // the test stops here otherwise.
    ASSERT_GT(grid.print_total_pages, 1);
    EXPECT_EQ(second, table.FirstRow(1));
    EXPECT_EQ(grid.page_starts_at_line.Count(), grid.print_total_pages + 1);
    EXPECT_EQ(grid.page_starts_at_line[grid.print_total_pages], grid.RowCount());
    // Row 25 must lie within the current page, whose first row belongs to it and whose end row
    // does not.
    EXPECT_GE(25, table.FirstRow(grid.current_page));
    EXPECT_LT(25, table.EndRow(grid.current_page));
}

// ---- Print information ----

TEST(PrintInfoTest, NoPrinterOrAPaperHeightOf0FallsBackToA4KeepingTheFooter) {
    // An empty record is replaced by A4 as a whole. When only the paper height is missing, the
    // paper is mended but the footer text and the header switch set by the user are kept.
    TQBPrinter_rec empty;
    EXPECT_TRUE(PrintInfoIsEmpty(empty));
    EXPECT_FALSE(PrintInfoIsUsable(empty));
    const TQBPrinter_rec a4 = UsablePrintInfo(empty);
    EXPECT_EQ(a4.paper_width_mm(), 210);
    EXPECT_EQ(a4.paper_height_mm(), 297);
    EXPECT_GT(a4.printable_height(), 0);

    TQBPrinter_rec no_paper = DefaultPrinterInfo();
    no_paper.Setpaper_height_mm(0);
    no_paper.Setfooter_text(u"page <page number>");
    no_paper.Setheader_shown(true);
    const TQBPrinter_rec fixed = UsablePrintInfo(no_paper);
    EXPECT_EQ(fixed.paper_height_mm(), 297);
    EXPECT_EQ(U8(fixed.footer_text()), "page <page number>");
    EXPECT_TRUE(fixed.header_shown());

    // A record that is usable already passes through unchanged, so the width of 216 is not forced
    // to that of A4.
    TQBPrinter_rec letter = DefaultPrinterInfo();
    letter.Setpaper_width_mm(216);
    EXPECT_EQ(UsablePrintInfo(letter).paper_width_mm(), 216);
}

// ---- Header and footer ----

TEST(HeaderFooterTest, ThePlaceholderShowsThePageOfThePagesFromPage1On) {
    EXPECT_EQ(U8(HeaderOrFooterText(u"Lines, <page number>, end", 2, 5, 0)), "Lines, 2 / 5, end");
    // Page 0 (the workbook's title) keeps the placeholder.
    EXPECT_EQ(U8(HeaderOrFooterText(u"Lines <page number>", 0, 5, 0)), "Lines <page number>");
    EXPECT_EQ(U8(HeaderOrFooterText(u"no number", 3, 5, 0)), "no number");
}

// ---- The print range ----

TEST(PrintRangeTest, AllOf10PagesAsksNothingAndAllOf11AsksFirst) {
    EXPECT_EQ(U8(PrintDialogTitle(10)), "All pages = 10 pages to print");
    EXPECT_EQ(U8(PrintDialogTitle(11)), "Beware: all pages = 11 pages to print");
    for (const bool yes : {true, false}) {
        int32_t asked = 0;
        UnicodeString question;
        auto confirm = [&](UnicodeStringView q) {
            ++asked;
            question = UnicodeString(q);
            return yes;
        };
        TQBPrintChoice choice;
        // Starts as true so that the check below shows the call really set it to false.
        bool selection_only = true;
        // The page numbers 1 and 1 are ignored for the range of all pages: the end page comes out
        // as 9, the last of ten counted from 0.
        EXPECT_TRUE(ChoosePagesToPrint(choice, TPrintRange::AllPages, 1, 1, 10, confirm, selection_only));
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(selection_only);
        EXPECT_EQ(choice.desired_end_page, 9);

        EXPECT_EQ(ChoosePagesToPrint(choice, TPrintRange::AllPages, 1, 1, 11, confirm, selection_only), yes);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(U8(question), "print 11 pages");
    }
}

TEST(PrintRangeTest, Pages3To4Of6PrintTwoSheetsOfThoseRows) {
    TPageTable table;
    table.starts = {0, 5, 10, 15, 20, 25, 30};
    table.total_pages = 6;
    TQBPrintChoice choice;
    bool selection_only = false;
    // The dialog's numbers are 1-based and may come in either order.
    ASSERT_TRUE(ChoosePagesToPrint(choice, TPrintRange::PageNumbers, 4, 3, 6, nullptr, selection_only));
    EXPECT_EQ(choice.desired_start_page, 2);
    EXPECT_EQ(choice.desired_end_page, 3);
    // A sheet is its page, its first row, the row after its last, and whether it is limited to the
    // selection. Page 2 starts at row 10 and ends before row 15.
    const std::vector<TPrintSheet> expected{{2, 10, 15, false}, {3, 15, 20, false}};
    EXPECT_EQ(SheetsToPrint(table, choice, selection_only), expected);
    // Numbers outside the pages are kept inside.
    ASSERT_TRUE(ChoosePagesToPrint(choice, TPrintRange::PageNumbers, 0, 99, 6, nullptr, selection_only));
    EXPECT_EQ(SheetsToPrint(table, choice, selection_only).size(), 6u);
}

TEST(PrintRangeTest, ASelectionSpanningPagesPrintsOneSheetPerPageOfOnlyItsRows) {
    TPageTable table;
    table.starts = {0, 5, 10, 15};
    table.total_pages = 3;
    TQBPrintChoice choice;
    choice.first_page = 0;
    choice.last_page = 1;
    // Columns 1 to 2 and rows 3 to 7, with the bottom row included. Page 0 ends before row 5, so
    // it gives rows 3 and 4; page 1 gives 5 to 7, with 8 as the end row.
    choice.Selection = TGridRect{1, 3, 2, 7};
    bool selection_only = false;
    ASSERT_TRUE(ChoosePagesToPrint(choice, TPrintRange::Selection, 1, 1, 3, nullptr, selection_only));
    EXPECT_TRUE(selection_only);
    const std::vector<TPrintSheet> expected{{0, 3, 5, true}, {1, 5, 8, true}};
    EXPECT_EQ(SheetsToPrint(table, choice, selection_only), expected);
}

// ---- Columns beyond the width ----

TEST_F(GridPrintingTest, ColumnsPastThePageWidthAreNamedNotDroppedSilently) {
    TQBPrinter_rec info = Info96();
    const std::vector<int32_t> all = PrintedColumns(grid, 0, grid.ColCount() - 1);
    ASSERT_EQ(all, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(FitColumnsToWidth(grid, all, info).beyond.empty());
    // With no columns left out the question is empty, which tells the caller that there is nothing
    // to ask.
    EXPECT_TRUE(ColumnsBeyondWidthQuestion(grid, {}).empty());

    // Columns 2 and 3 made wider than what is left of the page.
    const int32_t printable = info.printable_pixels(2) - info.printable_pixels(0);
    // This column alone takes the whole printable width, so it can't fit beside columns 0 and 1.
    // Column 3 would still fit without it, but is left out too: fitting stops at the first column
    // that is too wide, so no gap appears in the middle of the sheet.
    grid.SetColWidth(2, printable);
    const TColumnFit fit = FitColumnsToWidth(grid, all, info);
    EXPECT_EQ(fit.fitting, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(fit.beyond, (std::vector<int32_t>{2, 3}));
    const std::string question = U8(ColumnsBeyondWidthQuestion(grid, fit.beyond));
    EXPECT_NE(question.find("2 columns"), std::string::npos) << question;
    EXPECT_NE(question.find("col2, col3"), std::string::npos) << question;

    // A hidden column is not printed at all.
    grid.grid_headers[1].Setvisible(false);
    EXPECT_EQ(PrintedColumns(grid, 0, grid.ColCount() - 1), (std::vector<int32_t>{0, 2, 3}));
    // A range from gauche: the number column, then gauche on.
    grid.grid_headers[1].Setvisible(true);
    // The number column 0 is added in front although the range starts at 2.
    EXPECT_EQ(PrintedColumns(grid, 2, 3), (std::vector<int32_t>{0, 2, 3}));
}

// ---- A sheet ----

TEST_F(GridPrintingTest, ASheetHasItsHeaderRowsAndFooterInsideThePrintableArea) {
    TQBPrinter_rec info = Info96();
    info.Setheader_shown(true);
    info.Setheader_text(u"Concordance");
    info.Setfooter_shown(true);
    info.Setfooter_text(u"<page number>");
    // A short page, so that the list fills at least two and there is a second page to draw.
    info.Setprintable_height(10 * (grid.RowHeights(1) + 1));
    TQBPrintChoice choice;
    TPageTable table;
    ComputePageSizes(grid, info, choice, &table);
    ASSERT_GE(table.total_pages, 2);
    TGridPagePainter page(grid, cells, info);
    const TColumnFit columns = FitColumnsToWidth(grid, PrintedColumns(grid, 0, grid.ColCount() - 1), info);
    TDrawingCanvas canvas(measurer);
    page.OutputSheet(canvas, TPrintSheet{1, table.FirstRow(1), table.EndRow(1), false}, table, columns, choice.Selection);
    EXPECT_TRUE(page.DataCellDrawn());

    const TPixelRect area = page.PrintableRect();
    std::vector<std::string> texts;
    for (const TDrawOp& op : canvas.Ops()) {
        if (const auto* t = std::get_if<TTextOp>(&op)) {
            texts.push_back(U8(t->text));
            EXPECT_GE(t->x, area.left) << U8(t->text);
            EXPECT_GE(t->y, area.top) << U8(t->text);
            EXPECT_LE(t->y, area.bottom) << U8(t->text);
        }
        // No mark for the width limit may appear, as all columns fit. The index is tested first
        // because std::get throws when the operation is of another kind.
        EXPECT_EQ(op.index() == 3 && std::get<TLineOp>(op).colour == kPrintWidthLimitColour, false);
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Concordance");
    // The sheet is page 1 counted from 0, and the footer shows it counted from 1.
    const std::string footer = "2 / " + std::to_string(table.total_pages);
    EXPECT_EQ(texts.back(), footer);
    // The first word of page 2 is drawn, the words of page 1 are not.
    const int32_t first_word = grid.ListRowOfGridRow(table.FirstRow(1));
    const auto has = [&texts](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
    EXPECT_TRUE(has("w" + std::to_string(first_word)));
    EXPECT_FALSE(has("w" + std::to_string(first_word - 1)));
}

// A Hebrew title is handed to the drawing operations in drawing order, as cell texts are: the
// replay draws every run left to right as given.
TEST_F(GridPrintingTest, AHeaderInHebrewIsDrawnInDrawingOrder) {
    TQBPrinter_rec info = Info96();
    info.Setheader_shown(true);
    info.Setheader_text(u"\u05D0\u05D1\u05D2 1");
    TQBPrintChoice choice;
    TPageTable table;
    ComputePageSizes(grid, info, choice, &table);
    TGridPagePainter page(grid, cells, info);
    const TColumnFit columns = FitColumnsToWidth(grid, PrintedColumns(grid, 0, grid.ColCount() - 1), info);
    TDrawingCanvas canvas(measurer);
    page.OutputSheet(canvas, TPrintSheet{0, table.FirstRow(0), table.EndRow(0), false}, table, columns, choice.Selection);
    // The header is drawn before the other texts, so the first text operation is the one to look
    // at.
    const TTextOp* header = nullptr;
    for (const TDrawOp& op : canvas.Ops())
        if ((header = std::get_if<TTextOp>(&op)) != nullptr)
            break;
    ASSERT_NE(header, nullptr);
    // In a left-to-right grid the number after the Hebrew word joins its run, as on screen.
    EXPECT_EQ(header->text, UnicodeString(u"1 \u05D2\u05D1\u05D0"));
}

TEST_F(GridPrintingTest, ThePreviewMarksThePrintableWidthWhereColumnsWereLeftOut) {
    TQBPrinter_rec info = Info96();
    // The printable width is about 718 pixels (190 mm at 96 per inch), so a column of 2000 can't
    // fit and lands beyond the width.
    grid.SetColWidth(3, 2000);
    TQBPrintChoice choice;
    TPageTable table;
    ComputePageSizes(grid, info, choice, &table);
    const TColumnFit columns = FitColumnsToWidth(grid, PrintedColumns(grid, 0, grid.ColCount() - 1), info);
    ASSERT_EQ(columns.beyond, (std::vector<int32_t>{3}));
    // Draws three rows in the given output mode and counts the limit lines. The mode is set before
    // the painter is made and put back to Screen afterwards, so that the next call starts from the
    // same state.
    auto limit_lines = [&](TQBoutput mode) {
        grid.SetOutputMode(mode);
        TGridPagePainter page(grid, cells, info);
        TDrawingCanvas canvas(measurer);
        page.OutputSheet(canvas, TPrintSheet{0, 0, 3, false}, table, columns, choice.Selection);
        grid.SetOutputMode(TQBoutput::Screen);
        int32_t n = 0;
        for (const TDrawOp& op : canvas.Ops())
            if (const auto* l = std::get_if<TLineOp>(&op); l && l->colour == kPrintWidthLimitColour) {
                // The line stands at the right edge of the printable area, where the columns had
                // to stop.
                EXPECT_EQ(l->from.x, info.printable_pixels(2));
                ++n;
            }
        return n;
    };
    // One line piece for each of the three rows in the preview, and none on paper, where the mark
    // would be printed with the text.
    EXPECT_EQ(limit_lines(TQBoutput::PrintPreview), 3);
    EXPECT_EQ(limit_lines(TQBoutput::Printer), 0);
}

// ---- The clipboard ----

TEST_F(GridPrintingTest, ClipboardLinesWithAndWithoutTheNumberColumn) {
    // Two rows by three columns; the list leaves its columns 2 and 3 empty, and they keep their
    // places.
    grid.SetSelection(TGridRect{1, 2, 3, 3});
    const int32_t first = grid.ListRowOfGridRow(2);
    const std::string w1 = "w" + std::to_string(first);
    const std::string w2 = "w" + std::to_string(first + 1);

    TQBClipboardSettings settings;
    settings.Setinclude_heading_row(true);
    settings.Setinclude_number_column(true);
    std::vector<UnicodeString> lines = ClipboardLines(grid, settings);
    ASSERT_EQ(lines.size(), 3u);
    const std::string heading = U8(lines[0]);
    // The corner's own text is not part of this test, so it is cut off at the first tab and just
    // the column names are compared.
    const std::string corner = heading.substr(0, heading.find('\t'));
    EXPECT_EQ(heading.substr(corner.size()), "\tcol1\tcol2\tcol3");
    for (int32_t i = 1; i <= 2; ++i) {
        const std::string line = U8(lines[static_cast<std::size_t>(i)]);
        const std::string number = line.substr(0, line.find('\t'));
        EXPECT_FALSE(number.empty()) << line;
        EXPECT_EQ(line.substr(number.size(), (i == 1 ? w1 : w2).size() + 1), "\t" + (i == 1 ? w1 : w2)) << line;
        // Three tabs separate four fields, the number and three columns. The empty columns keep
        // their tabs, so that pasted values land in the right columns.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    }

    settings.Setinclude_number_column(false);
    settings.Setinclude_heading_row(false);
    lines = ClipboardLines(grid, settings);
    ASSERT_EQ(lines.size(), 2u);
    for (const UnicodeString& l : lines) {
        const std::string line = U8(l);
        // Without the number column the line still begins with a tab: its field is left empty
        // rather than taken out, and the tab count stays at 3.
        EXPECT_EQ(line[0], '\t') << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    }
    EXPECT_EQ(U8(lines[0]).substr(0, w1.size() + 1), "\t" + w1);
    // The last line gets its line end too, not just the lines between.
    EXPECT_EQ(U8(ClipboardText({u"a", u"b"})), "a\nb\n");
    // The list's flag must be off again after the lines have been made.
    EXPECT_FALSE(list.DoingClipboardOperation);
}

// The selection starts at column 2 and row 2, so column 0 and row 0 are added to it, while the
// unselected column 1 and row 1 in between are not. Three columns and three rows bring three grid
// lines each way.
TEST_F(GridPrintingTest, TheClipboardPictureHoldsTheHeadingsAndNumbersAboveAndLeft) {
    grid.SetSelection(TGridRect{2, 2, 3, 3});
    TQBClipboardSettings settings;
    settings.Setinclude_heading_row(true);
    settings.Setinclude_number_column(true);
    TDrawingCanvas canvas(measurer);
    const TPixelRect size = ClipboardPicture(grid, cells, settings, canvas);
    const int32_t gl = grid.GridLineWidth;
    EXPECT_EQ(size.Width(), grid.ColWidths(0) + grid.ColWidths(2) + grid.ColWidths(3) + 3 * gl);
    EXPECT_EQ(size.Height(), grid.RowHeights(0) + grid.RowHeights(2) + grid.RowHeights(3) + 3 * gl);
    // Making the picture must leave the grid drawing for the screen as before.
    EXPECT_EQ(grid.OutputMode(), TQBoutput::Screen);
    bool heading_drawn = false;
    for (const TDrawOp& op : canvas.Ops())
        if (const auto* t = std::get_if<TTextOp>(&op))
            heading_drawn = heading_drawn || t->text == u"col2";
    EXPECT_TRUE(heading_drawn);
}

// ---- The print preview's arithmetic ----

TEST(PreviewZoomTest, TheListOpensOnTheNearestItemAtOrBelowTheZoom) {
    const std::vector<UnicodeString> items = PreviewZoomItems();
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(U8(items[0]), "Fit to page");
    EXPECT_EQ(U8(items[1]), "20%");
    EXPECT_EQ(U8(items[14]), "150%");
    struct Case {
        int32_t zoom;
        const char* item;
    };
    for (const Case c : {Case{50, "50%"}, Case{73, "70%"}, Case{76, "80%"}, Case{12, "100%"}, Case{400, "150%"}})
        EXPECT_EQ(U8(items[static_cast<std::size_t>(PreviewZoomItemFor(c.zoom))]), c.item) << c.zoom;
}

TEST(PreviewZoomTest, FitToPageTakesTheZoomThatFillsTheWindowHeight) {
    // A window whose client height is the page's height at 100 %.
    const int32_t page_height = RoundToPixel(297 / 25.4 * 96);
    const int32_t fit = PreviewFitPercent(page_height, 297, 96);
    EXPECT_EQ(fit, 100);
    EXPECT_EQ(PreviewZoomOfItem(u"Fit to page", fit), 100);
    // So the next preview opens on "100%", not on "fit to page".
    EXPECT_EQ(U8(PreviewZoomItems()[static_cast<std::size_t>(PreviewZoomItemFor(fit))]), "100%");
    // An item with a number gives that number; the fitting zoom matters just for "Fit to page".
    EXPECT_EQ(PreviewZoomOfItem(u"130%", fit), 130);
    // No paper height divides nothing.
    EXPECT_EQ(PreviewFitPercent(500, 0, 96), 100);
}

// The arguments are the present position, the wanted one and the lowest allowed. A wanted position
// out of range is refused and the present one kept, not moved to the limit: from -10, asking for
// -150 stays at -10 rather than going to -100.
TEST(PreviewZoomTest, DraggingKeepsTheImageBetweenItsLowestPlaceAndTheCorner) {
    EXPECT_EQ(PreviewPanned(-10, -20, -100), -20);
    EXPECT_EQ(PreviewPanned(-10, 5, -100), -10);    // never to a positive position
    EXPECT_EQ(PreviewPanned(-10, -150, -100), -10); // never past the lowest
    EXPECT_EQ(PreviewPanned(0, -5, 0), 0);          // an image smaller than the view stays put
}

TEST(PrintInfoTest, MarginsAndOrientationGiveThePrintableArea) {
    TQBPrinter_rec info = DefaultPrinterInfo();
    info.Setpixels_per_inch(96);
    // With this unit a margin of 1 counts as 10 mm, which gives the edges 10, 200 and 287 on A4.
    info.Setmeasurement_unit(1);
    for (int32_t e = 0; e < 4; ++e)
        info.Setmargin(e, 1.0f);
    SetPrinterSizesToMargins(info);
    EXPECT_EQ(info.printable_mm(0), 10);
    EXPECT_EQ(info.printable_mm(2), 200);
    EXPECT_EQ(info.printable_mm(3), 287);
    EXPECT_EQ(info.printable_height(), MillimetresToPixels(287, 96) - MillimetresToPixels(10, 96));
    // Turned sideways, the paper is 297 wide and 210 high, so the right edge becomes 287 and the
    // bottom 200. The edges are worked out in SetPrinterSizesToMargins, so it must be called again
    // after a change.
    info.Setorientation(1);
    SetPrinterSizesToMargins(info);
    EXPECT_EQ(info.printable_mm(2), 287);
    EXPECT_EQ(info.printable_mm(3), 200);
    // Margins wider than the paper leave the whole paper, never a negative area.
    info.Setmargin(0, 20.0f);
    info.Setmargin(2, 20.0f);
    SetPrinterSizesToMargins(info);
    EXPECT_EQ(info.printable_mm(0), 0);
    EXPECT_TRUE(PrintInfoIsUsable(info));
}

// ---- Reading aloud ----

TEST(SpokenTextTest, MarkupBetweenAngleBracketsIsLeftUnsaid) {
    EXPECT_EQ(U8(WithoutMarkup(u"the <b>cat</b> sat")), "the cat sat");
    EXPECT_EQ(U8(WithoutMarkup(u"a < b")), "a < b");
    EXPECT_EQ(U8(WithoutMarkup(u"<x>")), "");
}

TEST_F(GridPrintingTest, ACellIsSpokenAsItsFormattedTextAndNothingOutsideTheGrid) {
    const int32_t row = 3;
    EXPECT_EQ(U8(SpokenCellText(grid, 1, row)), "w" + std::to_string(grid.ListRowOfGridRow(row)));
    // RowCount is one past the last row. Here and at column -1 the result is an empty text, so
    // nothing is said.
    EXPECT_TRUE(SpokenCellText(grid, 1, grid.RowCount()).empty());
    EXPECT_TRUE(SpokenCellText(grid, -1, row).empty());
}

} // namespace
} // namespace phrasel
