/*
 * Splits the grid's rows into pages, picks the sheets and columns to print and draws them; it also
 * builds the clipboard's text and picture, the preview's zoom and pan values, and the text read
 * aloud. ComputePageSizes comes first: it fills the page table and the print choice,
 * ChoosePagesToPrint narrows the choice, SheetsToPrint lists the sheets, and OutputSheet draws one
 * of them with the columns FitColumnsToWidth allowed. Page split and drawing must scale and round
 * row heights alike, or rows would run off the page. Clipboard and spoken text share one way of
 * fetching and formatting a cell.
 */
#include "grid/grid_printing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "grid/bidi.h"
#include "grid/cell_painting.h"
#include "grid/result_grid.h"
#include "platform/dates.h"
#include "platform/messages.h"
#include "platform/output_formatting.h"
#include "platform/runtime.h"

namespace phrasel {
namespace {

int32_t Scaled(int32_t screen_pixels, double factor) {
    return RoundToPixel(static_cast<double>(screen_pixels) * factor);
}

double FactorOf(const TQBPrinter_rec& info) {
    return static_cast<double>(info.scale_factor());
}

// A grid row's (column's) height (width) on paper, grid line included.
int32_t PaperRowHeight(const TQBAdvStringGrid& grid, int32_t row, double factor) {
    // Height and grid line are added before scaling, just as ComputePageTable does: 20 + 1 at
    // factor 4.2 gives 88. Rounding them apart could make drawn rows drift from the computed
    // pages.
    return Scaled(grid.RowHeights(row) + grid.GridLineWidth, factor);
}
int32_t PaperColWidth(const TQBAdvStringGrid& grid, int32_t col, double factor) {
    return Scaled(grid.ColWidths(col) + grid.GridLineWidth, factor);
}

// The grid may have more columns than headings; the answer is then nullptr, which callers must
// check.
const grid_head_type32* HeadingAt(const TQBAdvStringGrid& grid, int32_t c) {
    if (c < 0 || c >= static_cast<int32_t>(grid.grid_headers.size()))
        return nullptr;
    return &grid.grid_headers[static_cast<std::size_t>(c)];
}

// Output mode for the life of the object, the screen again in every case.
class TOutputModeScope {
public:
    // The old mode is read before the body sets the new one, and that saved mode is what the
    // destructor puts back.
    TOutputModeScope(TQBAdvStringGrid& grid, TQBoutput mode) : fGrid(grid), fOld(grid.OutputMode()) {
        fGrid.SetOutputMode(mode);
    }
    ~TOutputModeScope() { fGrid.SetOutputMode(fOld); }
    TOutputModeScope(const TOutputModeScope&) = delete;
    TOutputModeScope& operator=(const TOutputModeScope&) = delete;

private:
    TQBAdvStringGrid& fGrid;
    TQBoutput fOld;
};

// The list's DoingClipboardOperation while the lines and the picture are made.
class TClipboardOperationScope {
public:
    // The list is remembered here, so the same one is reset at the end. The flag then becomes
    // false whatever it was before, so these scopes must not be nested.
    explicit TClipboardOperationScope(TQBAdvStringGrid& grid) : fList(grid.CurrentQBList()) {
        if (fList)
            fList->DoingClipboardOperation = true;
    }
    ~TClipboardOperationScope() {
        if (fList)
            fList->DoingClipboardOperation = false;
    }
    TClipboardOperationScope(const TClipboardOperationScope&) = delete;
    TClipboardOperationScope& operator=(const TClipboardOperationScope&) = delete;

private:
    TQBBaseDataClass* fList;
};

// Prefix, text and suffix of a cell's record fetched as text only and formatted.
UnicodeString CellText(TQBAdvStringGrid& grid, int32_t ACol, int32_t ARow) {
    // Data rows are negative for title lines and 0 for the heading row, so those cells are fetched
    // the same way as list rows.
    const int32_t d = grid.DataRowOfGridRow(ARow);
    drawgrid_data_rec rec = grid.GetADrawgridDataRec(ACol, d, true);
    grid.DecimalFormatIt(rec, ACol, d);
    return rec.prefix + rec.text + rec.suffix;
}

// The grid rows a copy puts above the selection: the title lines and the heading row.
std::vector<int32_t> HeadingRowsOf(const TQBAdvStringGrid& grid) {
    std::vector<int32_t> rows;
    // Two title lines give data rows -1 and -2. The heading row is added after them, and
    // ClipboardLines relies on it being last.
    for (int32_t t = 0; t < grid.TitleLines(); ++t)
        rows.push_back(grid.GridRowOfDataRow(-(t + 1)));
    rows.push_back(grid.GridRowOfDataRow(0));
    return rows;
}

// The far edges are clamped to no less than the near ones, so at least one cell remains: Left 3
// with Right 1 becomes 3 to 3. The grid must have a column and a row, since std::clamp needs a
// valid range.
TGridRect ClampedSelection(const TQBAdvStringGrid& grid) {
    TGridRect s = grid.Selection();
    s.Left = std::clamp(s.Left, 0, grid.ColCount() - 1);
    s.Right = std::clamp(s.Right, s.Left, grid.ColCount() - 1);
    s.Top = std::clamp(s.Top, 0, grid.RowCount() - 1);
    s.Bottom = std::clamp(s.Bottom, s.Top, grid.RowCount() - 1);
    return s;
}

} // namespace

// ---- Print information ----

bool PrintInfoIsEmpty(const TQBPrinter_rec& info) {
    return info.printable_height() == 0;
}

// Edges are numbered 0 left, 1 top, 2 right, 3 bottom. The scale factor must be finite and
// positive because row heights and column widths on paper are multiplied by it.
bool PrintInfoIsUsable(const TQBPrinter_rec& info) {
    const float f = info.scale_factor();
    return info.printable_height() > 0 && info.pixels_per_inch() > 0 && std::isfinite(f) && f > 0 &&
           info.paper_width_mm() > 0 && info.paper_height_mm() > 0 &&
           info.printable_pixels(2) > info.printable_pixels(0) && info.printable_pixels(3) > info.printable_pixels(1);
}

// Gives back the record as it is or a complete default one, so that callers can divide pages and
// scale without checking again.
TQBPrinter_rec UsablePrintInfo(const TQBPrinter_rec& info) {
    if (PrintInfoIsUsable(info))
        return info;
    TQBPrinter_rec a4 = DefaultPrinterInfo();
    // An empty record without header or footer shown has no choices to keep, and the defaults then
    // stand, orientation and monochrome included.
    if (!PrintInfoIsEmpty(info) || info.header_shown() || info.footer_shown()) {
        a4.Setheader_shown(info.header_shown());
        a4.Setfooter_shown(info.footer_shown());
        a4.Setheader_text(info.header_text());
        a4.Setfooter_text(info.footer_text());
        a4.Setorientation(info.orientation());
        a4.Setmonochrome(info.monochrome());
    }
    return a4;
}

// An inch is 25.4 mm: 210 mm at 300 pixels per inch is 2480 pixels.
int32_t MillimetresToPixels(double mm, int32_t pixels_per_inch) {
    return RoundToPixel(mm / 25.4 * pixels_per_inch);
}

// Turns paper size, orientation and margins into the printable edges, in millimetres and pixels,
// and into the page height that ComputePageTable fills. Unusable values are replaced on the way,
// so the edges always enclose some area.
void SetPrinterSizesToMargins(TQBPrinter_rec& info) {
    double w = info.paper_width_mm();
    double h = info.paper_height_mm();
    if (w <= 0 || h <= 0) {
        w = 210;
        h = 297;
        info.Setpaper_width_mm(210);
        info.Setpaper_height_mm(297);
    }
    // Orientation 1 wants the wide side across: 210 by 297 is then worked with as 297 by 210. Only
    // the local values are swapped, not the stored paper size.
    if ((info.orientation() == 1) != (w > h))
        std::swap(w, h);
    // Margins are held in inches for unit 0 and otherwise in centimetres; 0.5 becomes 12.7 or 5
    // mm.
    const double unit = info.measurement_unit() == 0 ? 25.4 : 10.0;
    double m[4];
    for (int32_t e = 0; e < 4; ++e) {
        const double v = static_cast<double>(info.margin(e)) * unit;
        m[e] = std::isfinite(v) && v > 0 ? v : 0.0;
    }
    // Opposite margins that meet or cross would leave no width, so both are dropped. The same goes
    // for top and bottom.
    if (m[0] + m[2] >= w)
        m[0] = m[2] = 0;
    if (m[1] + m[3] >= h)
        m[1] = m[3] = 0;
    if (info.pixels_per_inch() <= 0)
        info.Setpixels_per_inch(DefaultPrinterInfo().pixels_per_inch());
    // Right and bottom margins become edges measured from the top left corner: A4 upright with 10
    // mm all round gives 10, 10, 200 and 287.
    const double mm[4] = {m[0], m[1], w - m[2], h - m[3]};
    for (int32_t e = 0; e < 4; ++e) {
        info.Setprintable_mm(e, RoundToPixel(mm[e]));
        // Pixels come from the unrounded millimetres. At 300 per inch 12.7 mm is 150 pixels, while
        // the rounded 13 mm would give 154.
        info.Setprintable_pixels(e, MillimetresToPixels(mm[e], info.pixels_per_inch()));
    }
    info.Setprintable_height(info.printable_pixels(3) - info.printable_pixels(1));
    const float f = info.scale_factor();
    if (!std::isfinite(f) || f <= 0)
        info.Setscale_factor(1.0f);
}

TPixelRect PaperPixels(const TQBPrinter_rec& info) {
    const int32_t ppi = info.pixels_per_inch();
    int32_t w = MillimetresToPixels(info.paper_width_mm(), ppi);
    int32_t h = MillimetresToPixels(info.paper_height_mm(), ppi);
    // The paper is stored either way round; the orientation decides.
    if ((info.orientation() == 1) != (w > h))
        std::swap(w, h);
    return TPixelRect{0, 0, w, h};
}

// ---- Pages ----

TPageTable ComputePageTable(const TPageTableInput& in) {
    // Rows are added to a page until the next one no longer fits. In the result page p holds the
    // rows from starts[p] up to, but not including, starts[p + 1].
    TPageTable t;
    t.choice.Selection = in.selection;
    const int32_t L = in.row_count > 0 ? in.row_height(0) + in.grid_line_width : 0;
    // Room for header and footer is reckoned in heights of row 0, two for the header and one for
    // the footer. A row of 20 with a line of 1 at factor 2 reserves 84 + 42 = 126 pixels.
    const int32_t allowance = (in.footer_shown ? Scaled(L, in.factor) : 0) + (in.header_shown ? Scaled(2 * L, in.factor) : 0);
    int32_t running = 0;
    int32_t page_first_row = 0;
    // The page count is raised as soon as a page starts, so total_pages - 1 is the index of the
    // page being filled.
    auto start_page = [&](int32_t row) {
        t.starts.push_back(row);
        ++t.total_pages;
        running = allowance;
        page_first_row = row;
    };
    start_page(0);
    for (int32_t i = 0; i < in.row_count; ++i) {
        MyYieldProcess();
        const int32_t h = Scaled(in.row_height(i) + in.grid_line_width, in.factor);
        // With 100 pixels, no header or footer and rows of 40, the sum runs 40, 80, 120; row 2
        // therefore opens the next page, whose sum starts again at 40.
        running += h;
        // A page that holds no row yet keeps a row taller than itself.
        if (in.printable_height < running && i > page_first_row) {
            start_page(i);
            // start_page has reset the sum to the allowance, so the row's height must be counted
            // again for its new page.
            running += h;
        }
        // These tests come after the page break, so a row that opened a new page is placed on that
        // page and not on the one before.
        if (i == in.selection.Top)
            t.choice.first_page = t.total_pages - 1;
        if (i == in.current_row)
            t.current_page = t.total_pages - 1;
        if (i == in.selection.Bottom)
            t.choice.last_page = t.total_pages - 1;
    }
    // The closing entry gives the last page its end; SheetsToPrint subtracts it again when it
    // counts pages.
    t.starts.push_back(in.row_count);
    t.current_page = std::min(t.current_page, t.total_pages - 1);
    // Until the user picks a range, the choice is just the page with the current row.
    t.choice.desired_start_page = t.choice.desired_end_page = t.current_page;
    return t;
}

// The page starts, page count and current page are also stored in the grid, where MovePrintPage
// reads them. Returns the first row of the second page, or 0 when there is only one.
int32_t ComputePageSizes(TQBAdvStringGrid& grid, const TQBPrinter_rec& info, TQBPrintChoice& choice,
                         TPageTable* table) {
    const TQBPrinter_rec usable = UsablePrintInfo(info);
    TPageTableInput in;
    in.row_count = grid.RowCount();
    in.row_height = [&grid](int32_t row) { return grid.RowHeights(row); };
    in.grid_line_width = grid.GridLineWidth;
    in.factor = FactorOf(usable);
    in.printable_height = usable.printable_height();
    // Room is kept only for a header that has text, the same condition OutputSheet uses to draw
    // it. The two must stay alike, and so must those for the footer.
    in.header_shown = usable.header_shown() && !usable.header_text().empty();
    in.footer_shown = usable.footer_shown() && !usable.footer_text().empty();
    in.current_row = grid.Row();
    in.selection = grid.Selection();
    TPageTable t = ComputePageTable(in);
    grid.page_starts_at_line.Clear();
    for (int32_t s : t.starts)
        grid.page_starts_at_line.Add(s);
    grid.print_total_pages = t.total_pages;
    grid.current_page = t.current_page;
    choice = t.choice;
    // This must be read before the table is moved to the caller, which leaves t without its
    // starts.
    const int32_t second = t.total_pages > 1 ? t.FirstRow(1) : 0;
    if (table)
        *table = std::move(t);
    return second;
}

UnicodeString HeaderOrFooterText(UnicodeStringView text, int32_t page_number, int32_t total_pages, TDateTime when) {
    UnicodeString s = FormattedWithDateStr(text, when);
    // A page number of 0 or less means no page is known; the date is filled in and the placeholder
    // stays.
    if (page_number <= 0)
        return s;
    // Only the first placeholder is replaced, for example by "3 / 12"; a second one would stay as
    // text.
    const std::size_t at = s.find(kPageNumberPlaceholder);
    if (at != UnicodeString::npos)
        s.replace(at, kPageNumberPlaceholder.size(), Format(u"%d / %d", {page_number, total_pages}));
    return s;
}

UnicodeString HeaderOrFooterText(UnicodeStringView text, int32_t page_number, int32_t total_pages) {
    return HeaderOrFooterText(text, page_number, total_pages, Now());
}

// ---- The print dialog's range ----

UnicodeString PrintDialogTitle(int32_t total_pages) {
    const double n = total_pages;
    return Format(total_pages < kPagesNeedingConfirmation ? _QBAllPagesEqualsNPagesToPrint
                                                          : _QBBewareAllPagesEqualsNPagesToPrint,
                  {n});
}

UnicodeString AllPagesConfirmation(int32_t total_pages) {
    // An empty question tells ChoosePagesToPrint that it need not ask.
    if (total_pages < kPagesNeedingConfirmation)
        return {};
    return Format(_QBPrintNPages, {static_cast<double>(total_pages)});
}

// False means the user declined to print all pages; the page range in choice is then unchanged,
// though selection_only has been reset.
bool ChoosePagesToPrint(TQBPrintChoice& choice, TPrintRange range, int32_t from, int32_t to, int32_t total_pages,
                        const std::function<bool(UnicodeStringView question)>& confirm, bool& selection_only) {
    selection_only = false;
    const int32_t last = std::max(0, total_pages - 1);
    switch (range) {
    case TPrintRange::AllPages: {
        const UnicodeString question = AllPagesConfirmation(total_pages);
        // When a question is due but no confirm function was given, that counts as a refusal.
        if (!question.empty() && !(confirm && confirm(question)))
            return false;
        choice.desired_start_page = 0;
        choice.desired_end_page = last;
        break;
    }
    case TPrintRange::Selection:
        selection_only = true;
        // The pages of the selection's top and bottom come from ComputePageTable; taking the
        // smaller and larger makes their order irrelevant.
        choice.desired_start_page = std::clamp(std::min(choice.first_page, choice.last_page), 0, last);
        choice.desired_end_page = std::clamp(std::max(choice.first_page, choice.last_page), 0, last);
        break;
    case TPrintRange::PageNumbers: {
        // Page numbers are entered from 1 and kept from 0. Of 5 pages, 0 to 99 becomes 1 to 5 and
        // is stored as 0 to 4; a reversed range is swapped.
        int32_t a = std::clamp(from, 1, last + 1) - 1;
        int32_t b = std::clamp(to, 1, last + 1) - 1;
        if (a > b)
            std::swap(a, b);
        choice.desired_start_page = a;
        choice.desired_end_page = b;
        break;
    }
    }
    return true;
}

std::vector<TPrintSheet> SheetsToPrint(const TPageTable& table, const TQBPrintChoice& choice, bool selection_only) {
    std::vector<TPrintSheet> sheets;
    const int32_t pages = static_cast<int32_t>(table.starts.size()) - 1;
    const int32_t start = std::max(0, selection_only ? std::min(choice.first_page, choice.last_page)
                                                     : choice.desired_start_page);
    const int32_t end =
        std::min(pages - 1, selection_only ? std::max(choice.first_page, choice.last_page) : choice.desired_end_page);
    for (int32_t p = start; p <= end; ++p) {
        TPrintSheet sheet{p, table.FirstRow(p), table.EndRow(p), selection_only};
        // A sheet is cut down to the selected rows: a page with rows 40 to 79 and a selection of
        // 50 to 60 gives first_row 50 and end_row 61. A page left without rows is not printed at
        // all.
        if (selection_only) {
            sheet.first_row = std::max(sheet.first_row, choice.Selection.Top);
            sheet.end_row = std::min(sheet.end_row, choice.Selection.Bottom + 1);
            if (sheet.first_row >= sheet.end_row)
                continue;
        }
        sheets.push_back(sheet);
    }
    return sheets;
}

// ---- Columns ----

std::vector<int32_t> PrintedColumns(const TQBAdvStringGrid& grid, int32_t gauche, int32_t droite) {
    std::vector<int32_t> columns;
    droite = std::min(droite, grid.ColCount() - 1);
    // Column 0 comes first, then the walk jumps to gauche: 4 to 6 visits 0, 4, 5 and 6. Columns
    // without a visible heading are left out.
    for (int32_t c = 0; c <= droite; c = (c + 1 < gauche) ? gauche : c + 1) {
        const grid_head_type32* h = HeadingAt(grid, c);
        if (h != nullptr && h->visible())
            columns.push_back(c);
    }
    return columns;
}

// Places the columns side by side from the left printable edge and sorts them into those that fit
// and those that don't.
TColumnFit FitColumnsToWidth(const TQBAdvStringGrid& grid, const std::vector<int32_t>& columns,
                             const TQBPrinter_rec& info) {
    const TQBPrinter_rec usable = UsablePrintInfo(info);
    const double factor = FactorOf(usable);
    const int32_t limit = usable.printable_pixels(2);
    int32_t x = usable.printable_pixels(0);
    TColumnFit fit;
    for (int32_t c : columns) {
        const int32_t right = x + PaperColWidth(grid, c, factor);
        // Once a column fails, all after it count as beyond, even narrow ones, so no gap appears
        // among the printed columns. From edge 100 to limit 1000, widths 500, 450 and 50 leave
        // only the first. A column ending exactly on the limit does not fit.
        if (!fit.beyond.empty() || right >= limit) {
            fit.beyond.push_back(c);
            continue;
        }
        fit.fitting.push_back(c);
        x = right;
    }
    return fit;
}

UnicodeString ColumnsBeyondWidthQuestion(const TQBAdvStringGrid& grid, const std::vector<int32_t>& beyond) {
    if (beyond.empty())
        return {};
    UnicodeString names;
    for (int32_t c : beyond) {
        const grid_head_type32* h = HeadingAt(grid, c);
        if (!names.empty())
            names += u", ";
        // A column without a caption is named by its index, so the question still lists each one.
        names += h != nullptr && !h->caption.empty() ? h->caption : Format(u"%d", {c});
    }
    return Format(_QBColumnsBeyondPageWidth, {static_cast<double>(beyond.size()), names});
}

// ---- Drawing a sheet ----

TGridPagePainter::TGridPagePainter(TQBAdvStringGrid& grid, TGridCellPainter& cells, const TQBPrinter_rec& info)
    : fGrid(grid), fCells(cells), fInfo(UsablePrintInfo(info)) {}

TPixelRect TGridPagePainter::PaperRect() const {
    return PaperPixels(fInfo);
}

TPixelRect TGridPagePainter::PrintableRect() const {
    return TPixelRect{fInfo.printable_pixels(0), fInfo.printable_pixels(1), fInfo.printable_pixels(2),
                      fInfo.printable_pixels(3)};
}

// The header is drawn first because it moves y down to where the rows begin. The footer keeps to
// the bottom edge, however few rows the sheet has.
void TGridPagePainter::OutputSheet(TDrawingCanvas& canvas, const TPrintSheet& sheet, const TPageTable& table,
                                   const TColumnFit& columns, const TGridRect& selection) {
    int32_t y = fInfo.printable_pixels(1);
    const int32_t page_number = sheet.page + 1;
    if (fInfo.header_shown() && !fInfo.header_text().empty())
        HeaderOrFooter(canvas, fInfo.header_text(), y, page_number, table.total_pages, true);
    const int32_t gauche = sheet.selection_only ? selection.Left : 0;
    const int32_t droite = sheet.selection_only ? selection.Right : fGrid.ColCount() - 1;
    for (int32_t r = sheet.first_row; r < sheet.end_row; ++r) {
        MyYieldProcess();
        OneRow(canvas, r, columns, gauche, droite, y);
    }
    if (fInfo.footer_shown() && !fInfo.footer_text().empty()) {
        // HeaderOrFooter advances the position it is given, so the footer gets a copy; its own
        // place does not depend on it.
        int32_t footer_y = y;
        HeaderOrFooter(canvas, fInfo.footer_text(), footer_y, page_number, table.total_pages, false);
    }
}

void TGridPagePainter::HeaderOrFooter(TDrawingCanvas& canvas, UnicodeStringView text, int32_t& last_y,
                                      int32_t page_number, int32_t total_pages, bool is_a_header) {
    TTextLook look;
    look.font.name = is_a_header ? fGrid.Font().name : fGrid.FixedFont().name;
    look.font.size = is_a_header ? fGrid.Font().size : fGrid.FixedFont().size;
    look.font.bold = is_a_header;
    look.colour = TDrawColour::FromRGB(0, 0, 0);
    // The drawing operations hold text in drawing order, as every painter hands it over.
    const UnicodeString s = InDrawingOrder(HeaderOrFooterText(text, page_number, total_pages),
                                           fGrid.BiDiMode() == TBiDiMode::bdRightToLeft);
    // The width is measured on the finished text, with date and page number filled in, because the
    // footer is set back from the right edge by it.
    const TTextSize size = canvas.TextSize(look.font, s);
    if (is_a_header)
        canvas.Text(fInfo.printable_pixels(0), last_y, s, look);
    else
        canvas.Text(fInfo.printable_pixels(2) - size.width, fInfo.printable_pixels(3) - size.height, s, look);
    // Twice the text height leaves an empty line between the header and the first row.
    last_y += 2 * size.height;
}

// last_y moves down by the full row height whichever columns are drawn, so that rows follow each
// other as the page table reckoned.
void TGridPagePainter::OneRow(TDrawingCanvas& canvas, int32_t ARow, const TColumnFit& columns, int32_t gauche,
                              int32_t droite, int32_t& last_y) {
    const double factor = FactorOf(fInfo);
    const int32_t y0 = last_y;
    const int32_t h = PaperRowHeight(fGrid, ARow, factor);
    last_y += h;
    const bool title_row = fGrid.DataRowOfGridRow(ARow) < 0;
    const bool grid_lines = fGrid.GridLineWidth > 0;
    int32_t x = fInfo.printable_pixels(0);
    for (int32_t c : columns.fitting) {
        MyYieldProcess();
        // Columns outside the selection take no width: x stays where it is and the next selected
        // column closes up. Column 0 is exempt and is always drawn if it fits.
        if (c != 0 && (c < gauche || c > droite))
            continue;
        const TPixelRect rect{x, y0, x + PaperColWidth(fGrid, c, factor), y0 + h};
        fCells.PaintCell(canvas, rect, c, ARow, false);
        // Title rows get no grid lines and don't count as drawn data, and neither does column 0.
        if (!title_row) {
            if (c > 0)
                fDataCellDrawn = true;
            if (grid_lines) {
                if (fCells.Style.vertical_lines)
                    canvas.Line({rect.right - 1, rect.top - 1}, {rect.right - 1, rect.bottom}, kPrintGridLineColour);
                canvas.Line({rect.left, rect.bottom - 1}, {rect.right, rect.bottom - 1}, kPrintGridLineColour);
            }
        }
        // The next cell starts at the rounded right edge of this one, so rounding leaves no gaps
        // or overlaps.
        x = rect.right;
    }
    // The line marking the right limit is drawn only in the preview, and only when columns were
    // left out; paper never shows it.
    if (!columns.beyond.empty() && fGrid.OutputMode() == TQBoutput::PrintPreview) {
        const int32_t limit = fInfo.printable_pixels(2);
        canvas.Line({limit, y0}, {limit, y0 + h}, kPrintWidthLimitColour);
    }
}

// ---- The clipboard ----

std::vector<UnicodeString> ClipboardLines(TQBAdvStringGrid& grid, const TQBClipboardSettings& settings) {
    std::vector<UnicodeString> lines;
    if (!grid.CurrentQBList())
        return lines;
    TClipboardOperationScope copying(grid);
    const TGridRect sel = ClampedSelection(grid);
    const bool headings = settings.include_heading_row();
    const bool numbers = settings.include_number_column();
    const std::vector<int32_t> heading_rows = headings ? HeadingRowsOf(grid) : std::vector<int32_t>{};
    const std::size_t first_row_line = heading_rows.size();
    // Heading lines come first, then one line per selected row, all created empty so that the loop
    // below can fill both kinds by index.
    lines.resize(first_row_line + static_cast<std::size_t>(sel.Bottom - sel.Top + 1));
    // The heading line (last of the heading rows) begins with the corner cell's text.
    if (headings && numbers)
        lines[first_row_line - 1] = CellText(grid, 0, heading_rows.back());
    for (int32_t r = sel.Top; r <= sel.Bottom; ++r) {
        UnicodeString& line = lines[first_row_line + static_cast<std::size_t>(r - sel.Top)];
        if (numbers)
            line = CellText(grid, 0, r) + u"\t";
        for (int32_t c = sel.Left; c <= sel.Right; ++c) {
            // Headings are added while the first selected row is walked, so each column adds its
            // heading once. Column 0 is skipped, since the corner text was set before the loop.
            if (headings && r == sel.Top && c > 0)
                for (std::size_t i = 0; i < heading_rows.size(); ++i) {
                    const int32_t hr = heading_rows[i];
                    const bool title = grid.DataRowOfGridRow(hr) < 0;
                    // Title lines keep their text in column 1.
                    const int32_t from = title && c == sel.Left && sel.Left > 1 ? 1 : c;
                    // With columns 4 to 6 selected, a title's text in column 1 would be lost, so
                    // it is read in place of column 4. The leading tab leaves room for the number
                    // column.
                    lines[i] += u"\t" + CellText(grid, from, hr);
                }
            // Every cell but the one right after the row number adds its tab, so that an empty
            // cell keeps its place.
            if (!(numbers && c == sel.Left))
                line += u"\t";
            // With numbers, a row reads number, tab, first cell, tab, second cell; without them it
            // begins with a tab. Either way the cells line up with the headings above.
            line += CellText(grid, c, r);
        }
    }
    return lines;
}

// The last line ends with a line break too, and no lines give an empty text.
UnicodeString ClipboardText(const std::vector<UnicodeString>& lines) {
    UnicodeString text;
    for (const UnicodeString& line : lines)
        text += line + u"\n";
    return text;
}

// Paints the selection at screen size, without the paper's scale factor, and returns the area
// used. Without a list nothing is painted and the area is empty.
TPixelRect ClipboardPicture(TQBAdvStringGrid& grid, TGridCellPainter& cells, const TQBClipboardSettings& settings,
                            TDrawingCanvas& canvas) {
    if (!grid.CurrentQBList())
        return {};
    TClipboardOperationScope copying(grid);
    TOutputModeScope mode(grid, TQBoutput::ClipboardPicture);
    const TGridRect sel = ClampedSelection(grid);
    std::vector<int32_t> rows = settings.include_heading_row() ? HeadingRowsOf(grid) : std::vector<int32_t>{};
    for (int32_t r = sel.Top; r <= sel.Bottom; ++r)
        rows.push_back(r);
    std::vector<int32_t> cols;
    // A selection that starts at column 0 already contains it; adding it here as well would paint
    // it twice.
    if (settings.include_number_column() && sel.Left > 0)
        cols.push_back(0);
    for (int32_t c = sel.Left; c <= sel.Right; ++c)
        cols.push_back(c);
    int32_t y = 0;
    int32_t width = 0;
    for (int32_t r : rows) {
        const int32_t h = grid.RowHeights(r) + grid.GridLineWidth;
        int32_t x = 0;
        for (int32_t c : cols) {
            const TPixelRect rect{x, y, x + grid.ColWidths(c) + grid.GridLineWidth, y + h};
            cells.PaintCell(canvas, rect, c, r, false);
            if (grid.GridLineWidth > 0) {
                canvas.Line({rect.right - 1, rect.top}, {rect.right - 1, rect.bottom - 1}, kPrintGridLineColour);
                canvas.Line({rect.left, rect.bottom - 1}, {rect.right - 1, rect.bottom - 1}, kPrintGridLineColour);
            }
            x = rect.right;
        }
        // Each row has the same columns, so the last row's width holds for the whole picture.
        width = x;
        y += h;
    }
    return TPixelRect{0, 0, width, y};
}

// ---- The print preview's arithmetic ----

std::vector<UnicodeString> PreviewZoomItems() {
    // Item 0 is the fit-to-page entry, so 20% is item 1, 100% item 9 and 150% item 14.
    // PreviewZoomItemFor counts in the same steps and must be changed along with this.
    std::vector<UnicodeString> items{UnicodeString(_QBFitToPage)};
    for (int32_t p = 20; p <= 150; p += 10)
        items.push_back(Format(u"%d%%", {p}));
    return items;
}

int32_t PreviewZoomItemFor(int32_t zoom) {
    int32_t found = -1;
    int32_t hundred = 0;
    int32_t index = 1;
    for (int32_t p = 20; p <= 150; p += 10, ++index) {
        // The last step not above zoom + 5 wins, which rounds to the nearest ten: 44 picks 40% and
        // 45 picks 50%. Values above the range end at 150%.
        if (p <= zoom + 5)
            found = index;
        if (p == 100)
            hundred = index;
    }
    // Below 15 no step matches, and the 100% item is chosen rather than the smallest.
    return found >= 0 ? found : hundred;
}

// Gathers the digits and ignores other characters, so "120%" gives 120. An item without digits,
// like the fit-to-page entry, gives fit_percent.
int32_t PreviewZoomOfItem(UnicodeStringView item, int32_t fit_percent) {
    int32_t n = 0;
    bool digits = false;
    for (char16_t ch : item)
        if (ch >= u'0' && ch <= u'9') {
            n = n * 10 + (ch - u'0');
            digits = true;
            // Stopping here keeps a long row of digits from overflowing n.
            if (n > 100000)
                break;
        }
    return digits ? n : fit_percent;
}

// The percentage at which the page's height fills the window: 297 mm at 96 per inch is about 1123
// pixels, so a height of 561 gives 50. The result is at least 1.
int32_t PreviewFitPercent(int32_t client_height, double page_height_mm, int32_t pixels_per_inch) {
    const double page_pixels = page_height_mm / 25.4 * pixels_per_inch;
    // Written as a negation so that a value that is not a number is caught along with 0 and
    // negative heights.
    if (!(page_pixels > 0))
        return 100;
    return std::max(1, RoundToPixel(client_height * 100.0 / page_pixels));
}

// A new position counts only strictly between lowest and 0. With lowest -300, -100 is taken, while
// 0, -300 and anything outside keep the old position.
int32_t PreviewPanned(int32_t old_position, int32_t new_position, int32_t lowest) {
    return new_position < 0 && new_position > lowest ? new_position : old_position;
}

// ---- Reading aloud ----

UnicodeString WithoutMarkup(UnicodeStringView text) {
    UnicodeString out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'<') {
            const std::size_t close = text.find(u'>', i + 1);
            // A "<" with no ">" after it is kept as ordinary text; otherwise everything up to and
            // including the ">" is dropped.
            if (close != UnicodeStringView::npos) {
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

UnicodeString SpokenCellText(TQBAdvStringGrid& grid, int32_t C, int32_t R) {
    // C and R are grid positions; one outside the grid, or a grid without a list, gives an empty
    // text instead of a fetch.
    if (!grid.CurrentQBList() || C < 0 || C >= grid.ColCount() || R < 0 || R >= grid.RowCount())
        return {};
    return WithoutMarkup(CellText(grid, C, R));
}

} // namespace phrasel
