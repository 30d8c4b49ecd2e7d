#pragma once
// Printing and copying a result grid without a toolkit: the page arithmetic (which grid rows go on
// which page, the header and footer texts, the range a print dialog asks for, the confirmation of
// long prints, the columns that do not fit the page), the drawing of one sheet as drawing
// operations (grid/drawing_ops.h) through the grid's own cell painting, and the clipboard's
// tab-separated lines and picture of the selection. The Qt side (ui/grid_printing_qt.h) records
// the sheets, prints them and shows the preview.
//
// Sizes on paper: a row's height and a column's width each include the grid-line width and are
// multiplied by the print information's scale factor (printer pixels per screen pixel) and
// rounded. A sheet is drawn in the printer pixels of the print information, from the paper's
// corner.

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/cell_data.h"
#include "grid/drawing_ops.h"
#include "grid/grid_input.h"
#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;
class TGridCellPainter;

// What a print is asked to output: the pages of the selection's first and last rows, the 0-based
// pages to output, and the selection (left, top, right, bottom columns and rows).
struct TQBPrintChoice {
    int32_t first_page = 0;
    int32_t last_page = 0;
    int32_t desired_start_page = 0;
    int32_t desired_end_page = 0;
    TGridRect Selection{0, 0, 0, 0};
};

// The placeholder a header or footer shows the page number in.
inline constexpr UnicodeStringView kPageNumberPlaceholder = u"<page number>";
// Printing all pages asks first from this many pages on.
inline constexpr int32_t kPagesNeedingConfirmation = 11;
// The colour of the grid lines on paper, as on screen; the preview's mark of the printable width.
inline constexpr TDrawColour kPrintGridLineColour = TDrawColour::FromRGB(0xC8, 0xC8, 0xC8);
inline constexpr TDrawColour kPrintWidthLimitColour = TDrawColour::FromRGB(0x80, 0x00, 0x80);

// ---- Print information ----
// Empty while its first field (the printable height) is 0.
bool PrintInfoIsEmpty(const TQBPrinter_rec& info);
// Pages can be computed and drawn from it: a printable height, pixels per inch, scale factor and
// paper size above 0 and a printable rectangle that is not empty.
bool PrintInfoIsUsable(const TQBPrinter_rec& info);
// The record when usable, else the A4 page of DefaultPrinterInfo with the record's header and
// footer (texts and shown flags), orientation and monochrome choice.
TQBPrinter_rec UsablePrintInfo(const TQBPrinter_rec& info);
// Millimetres to pixels at that many pixels per inch, rounded.
int32_t MillimetresToPixels(double mm, int32_t pixels_per_inch);
// The paper in the record's pixels from (0, 0), turned as its orientation says.
TPixelRect PaperPixels(const TQBPrinter_rec& info);

// Recomputes the paper and printable sizes of the record from its paper size, orientation,
// margins (in its measurement unit) and pixels per inch: the printable rectangle in millimetres
// and pixels and the printable height. Margins that leave no printable area are shrunk to 0.
void SetPrinterSizesToMargins(TQBPrinter_rec& info);

// ---- Pages ----
struct TPageTableInput {
    int32_t row_count = 0;
    // The height of a grid row on screen (without the grid line).
    std::function<int32_t(int32_t row)> row_height;
    int32_t grid_line_width = 1;
    double factor = 1.0;
    int32_t printable_height = 0;
    bool header_shown = false;
    bool footer_shown = false;
    int32_t current_row = 0;
    TGridRect selection{0, 0, 0, 0};
};

struct TPageTable {
    // The first grid row of each page, then the row count (the end of the last page).
    std::vector<int32_t> starts;
    int32_t total_pages = 0;
    // The page holding the current row.
    int32_t current_page = 0;
    // Pages of the selection's top and bottom rows; the current page as the pages to output.
    TQBPrintChoice choice;
    int32_t FirstRow(int32_t page) const { return starts[static_cast<std::size_t>(page)]; }
    int32_t EndRow(int32_t page) const { return starts[static_cast<std::size_t>(page) + 1]; }
};

// Each page begins with its allowance (the footer's one row-0 height, the header's two) and takes
// rows while they fit the printable height; a row that does not fit starts the next page, and a
// row taller than a whole page has one of its own. Row 0 (the top of the grid) is printed on the
// first page only.
TPageTable ComputePageTable(const TPageTableInput& in);
// The page table of the grid for that print information (made usable first): fills the grid's
// page_starts_at_line, print_total_pages and current_page, and choice. Answers the first row of
// the second page (0 when there is one page).
int32_t ComputePageSizes(TQBAdvStringGrid& grid, const TQBPrinter_rec& info, TQBPrintChoice& choice,
                         TPageTable* table = nullptr);

// The header or footer text: dates and times filled in (FormattedWithDateStr); for a page number
// above 0 the placeholder becomes "page / total".
UnicodeString HeaderOrFooterText(UnicodeStringView text, int32_t page_number, int32_t total_pages, TDateTime when);
UnicodeString HeaderOrFooterText(UnicodeStringView text, int32_t page_number, int32_t total_pages);

// ---- The print dialog's range ----
enum class TPrintRange : uint8_t { AllPages = 0, Selection = 1, PageNumbers = 2 };

// The title of the print dialog for that many pages (a warning from kPagesNeedingConfirmation on).
UnicodeString PrintDialogTitle(int32_t total_pages);
// The question asked before printing all of that many pages; empty when none is asked.
UnicodeString AllPagesConfirmation(int32_t total_pages);

// Sets choice's pages to output for the range (from and to are the dialog's 1-based page numbers,
// kept inside 1..total and put in order); a selection prints the pages of the selected rows
// (first_page to last_page), only those rows. Asks confirm with AllPagesConfirmation when all of
// many pages are chosen. False when nothing is to be printed (the question answered no).
bool ChoosePagesToPrint(TQBPrintChoice& choice, TPrintRange range, int32_t from, int32_t to, int32_t total_pages,
                        const std::function<bool(UnicodeStringView question)>& confirm, bool& selection_only);

// One sheet of paper: the page it shows and its rows (end excluded); a selection-only sheet draws
// only the selected rows and columns, from the top of the sheet.
struct TPrintSheet {
    int32_t page = 0;
    int32_t first_row = 0;
    int32_t end_row = 0;
    bool selection_only = false;
    bool operator==(const TPrintSheet&) const = default;
};
// The sheets of a print: one per page from desired_start_page to desired_end_page, or one per page
// of the selection when selection_only.
std::vector<TPrintSheet> SheetsToPrint(const TPageTable& table, const TQBPrintChoice& choice, bool selection_only);

// ---- Columns ----
// The grid columns a row prints, in order: the number column 0, then gauche to droite; only those
// whose heading exists and is visible.
std::vector<int32_t> PrintedColumns(const TQBAdvStringGrid& grid, int32_t gauche, int32_t droite);
struct TColumnFit {
    std::vector<int32_t> fitting;
    // From the first column that does not fit on, in order.
    std::vector<int32_t> beyond;
};
// Which of the columns fit between the printable left and right of the print information.
TColumnFit FitColumnsToWidth(const TQBAdvStringGrid& grid, const std::vector<int32_t>& columns,
                             const TQBPrinter_rec& info);
// The question asked before printing without the columns beyond the width (their headings named);
// empty when every column fits.
UnicodeString ColumnsBeyondWidthQuestion(const TQBAdvStringGrid& grid, const std::vector<int32_t>& beyond);

// ---- Drawing a sheet ----
class TGridPagePainter {
public:
    // The grid and its cell painter must outlive the page painter; info is made usable.
    TGridPagePainter(TQBAdvStringGrid& grid, TGridCellPainter& cells, const TQBPrinter_rec& info);

    // Draws the sheet on the canvas with those columns: the header, the rows through the cell
    // painting, the grid lines, and the footer. In the preview (the grid's output mode) a purple
    // line marks the printable width where a column was left out.
    void OutputSheet(TDrawingCanvas& canvas, const TPrintSheet& sheet, const TPageTable& table,
                     const TColumnFit& columns, const TGridRect& selection);
    // A data cell (a column above 0 of a row that is not a title line) was drawn.
    bool DataCellDrawn() const { return fDataCellDrawn; }
    const TQBPrinter_rec& Info() const { return fInfo; }
    // The paper's size in printer pixels (portrait or landscape as the record says).
    TPixelRect PaperRect() const;
    TPixelRect PrintableRect() const;

private:
    void HeaderOrFooter(TDrawingCanvas& canvas, UnicodeStringView text, int32_t& last_y, int32_t page_number,
                        int32_t total_pages, bool is_a_header);
    void OneRow(TDrawingCanvas& canvas, int32_t ARow, const TColumnFit& columns, int32_t gauche, int32_t droite,
                int32_t& last_y);

    TQBAdvStringGrid& fGrid;
    TGridCellPainter& fCells;
    TQBPrinter_rec fInfo;
    bool fDataCellDrawn = false;
};

// ---- The clipboard ----
// The tab-separated lines of a copy of the selection: with the heading row, one line per title
// line and one for the heading row first; then one per selected row. Every cell adds a tab and
// its prefix, text and suffix (formatted as on screen); with the number column a line begins with
// its row number (the heading line with the corner cell's text), else with a tab.
std::vector<UnicodeString> ClipboardLines(TQBAdvStringGrid& grid, const TQBClipboardSettings& settings);
// The lines joined, each ended by a line break.
UnicodeString ClipboardText(const std::vector<UnicodeString>& lines);
// The picture of the same cells at their screen sizes, from (0, 0): the heading rows above and
// the number column left when included. Its size is returned.
TPixelRect ClipboardPicture(TQBAdvStringGrid& grid, TGridCellPainter& cells, const TQBClipboardSettings& settings,
                            TDrawingCanvas& canvas);

// ---- The print preview's arithmetic ----
// The zoom list: "Fit to page", then 20% to 150% in steps of 10.
inline constexpr int32_t kPreviewCommandForward = 256;
inline constexpr int32_t kPreviewCommandBack = 257;
inline constexpr int32_t kPreviewCommandRender = 258;
inline constexpr int32_t kPreviewCommandPrint = 259;
inline constexpr int32_t kPreviewHelpContext = 1340;
std::vector<UnicodeString> PreviewZoomItems();
// The item a zoom opens on: the last whose percentage is at most zoom + 5, else "100%".
int32_t PreviewZoomItemFor(int32_t zoom);
// The zoom an item chooses: its number, or fit_percent for the item without one.
int32_t PreviewZoomOfItem(UnicodeStringView item, int32_t fit_percent);
// The zoom at which a page of that height in millimetres fills client_height pixels shown at
// pixels_per_inch (100 when the page has no height).
int32_t PreviewFitPercent(int32_t client_height, double page_height_mm, int32_t pixels_per_inch);
// A new left (top) of the dragged page image: taken only while it lies between lowest (the view's
// size less the image's) and 0, else the old one stays.
int32_t PreviewPanned(int32_t old_position, int32_t new_position, int32_t lowest);

// The text of cell (C, R) read aloud: the record fetched as text only and formatted, prefix, text
// and suffix, with markup between "<" and ">" taken out.
UnicodeString SpokenCellText(TQBAdvStringGrid& grid, int32_t C, int32_t R);
// Text with everything from "<" through the next ">" removed (an unclosed "<" is kept).
UnicodeString WithoutMarkup(UnicodeStringView text);

} // namespace phrasel
