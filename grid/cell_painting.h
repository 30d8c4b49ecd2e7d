#pragma once
// Painting one cell of the result grid as drawing operations (grid/drawing_ops.h): the record is
// fetched from the bound list, formatted (DecimalFormatCell), and drawn on its background
// (selection, the fixed cells' gradient, category and record colours), with the sort arrow of the
// heading row, the entry markers of the row-number column, the text by the column's alignment in
// prefix, text and suffix parts, a concordance line through the line painter (with the refill of
// tall rows from the source text), or a dispersion plot or timeline chart. The same path serves
// the screen, the printer, the preview and the clipboard picture; the grid's output mode decides
// the few differences.
//
// The painter holds a reference to its grid (which must outlive it) and reads the grid's state at
// every call; it changes nothing in the list. Colours stay in their stored form (TColor) until an
// operation is made.

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "framework/cell_data.h"
#include "framework/extra_fonts.h"
#include "grid/drawing_ops.h"
#include "grid/line_painter_port.h"
#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;

// The entries of the runtime's standard colour table that the grid uses: 7 black, 9 white, 19 a
// light yellow, 39 a light green, 49 a light blue; any other index gives black.
TColor StandardColour(int32_t index);

// Colours of the grid's own look (the visual style): fixed cells are a vertical gradient from
// fixed_colour to fixed_gradient_to; title rows take grid_colour. vertical_lines: the grid draws
// lines between its columns, and plots then show their ruler.
struct TGridCellStyle {
    TColor fixed_colour = RGBColour(240, 240, 240);
    TColor fixed_gradient_to = RGBColour(218, 218, 218);
    TColor grid_colour = RGBColour(255, 255, 255);
    bool vertical_lines = true;
};

// Flags of DrawWordWrapped.
inline constexpr uint32_t kWrapRightToLeft = 1;
inline constexpr uint32_t kWrapWordWrap = 2;
inline constexpr uint32_t kWrapRightAligned = 4;
// A line that does not fit, and the last line that shows when more follow, end in an ellipsis.
inline constexpr uint32_t kWrapElide = 8;
// Each line keeps the direction of its own first strong letter (captions), not the base direction.
inline constexpr uint32_t kWrapOwnDirection = 16;

// Draws text from (x, y) inside rect, margin pixels from its edges, in look. Left to right the
// text starts at x; right to left (kWrapRightToLeft) x is where it ends. Without kWrapWordWrap it
// is one line. With it, the text is broken at blanks into lines that fit between x and the far
// margin (a word too long for a line stands alone, cut off at the rectangle), one line height
// apart, while a line's top lies inside rect; lines start at x, or end at the right margin when
// kWrapRightAligned (at x right to left), never outside the margins; a line wider than the room
// starts at the margin its text starts from, so that only its end can be cut (or elided, with
// kWrapElide). Every line is clipped to rect. Text is given in logical order; each line is drawn
// in drawing order (InDrawingOrder, with the base direction of kWrapRightToLeft, or the line's own
// with kWrapOwnDirection), so right-to-left words read the right way round.
void DrawWordWrapped(TDrawingCanvas& canvas, UnicodeStringView text, int32_t x, int32_t y, const TPixelRect& rect,
                     int32_t margin, uint32_t flags, const TTextLook& look);

// The lines of text word-wrapped at blanks to width pixels in font (a word wider than width stands
// alone on its line); each line without its trailing blanks; at least one line.
std::vector<UnicodeString> WrappedLines(const TTextMeasurer& measurer, const TDrawFont& font, UnicodeStringView text,
                                        int32_t width);
// text shortened at its end, with an ellipsis, to at most width pixels (only the ellipsis when
// even one character does not fit); text itself when it fits.
UnicodeString ElidedAtEnd(const TTextMeasurer& measurer, const TDrawFont& font, UnicodeStringView text,
                          int32_t width);

class TGridCellPainter {
public:
    // The colour scheme starts as the settings library's default colours and typefaces.
    explicit TGridCellPainter(TQBAdvStringGrid& grid);
    TGridCellPainter(const TGridCellPainter&) = delete;
    TGridCellPainter& operator=(const TGridCellPainter&) = delete;

    // A cell counts as highlighted when it has the focus, or when it is selected while at least
    // one row is selected.
    static bool IsHighlighted(bool focused, bool selected, bool rows_selected) {
        return focused || (selected && rows_selected);
    }

    // Paints grid cell (ACol, ARow) in Rect: nothing without a bound list. The record is left in
    // the grid's fthis_cell_data.
    void PaintCell(TDrawingCanvas& canvas, const TPixelRect& Rect, int32_t ACol, int32_t ARow, bool highlighted);

    // Draws a formatted record of cell (ACol, ADataRow) in Rect: nothing when its text is empty;
    // charts for plot and timeline cells; else in the scheme's colours for deleted entries, fixed
    // cells and the special colour, by the alignment (0 centred; 1, 5 left; 2, 3 right; 4, 7 no
    // text; 6 a concordance line through the line painter).
    void DrawCellByLayout(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted, drawgrid_data_rec& aData,
                          int32_t ACol, int32_t ADataRow);

    // The colour scheme (default, highlight, tag, special and deleted colours and typefaces).
    TColoursAndTypefacesRec Scheme;
    TGridCellStyle Style;
    // The search word's look where the list gives a line no looks of its own (the window's line
    // looks come later): its colour (stored form) and typeface bits, added to the base typeface.
    TColor NodeColour = RGBColour(0, 0, 176);
    uint8_t NodeTypeface = 2;
    // The concordance-line painter (not owned; at first the grid's own); without one, line cells
    // draw only their background.
    TConcLinePainter* LinePainter = nullptr;
    // The clipboard's copying of a highlighted cell while the grid copies a picture (output mode
    // 2): it gets the cell's record fetched as text only, before the cell is drawn unhighlighted.
    std::function<void(TDrawingCanvas& canvas, const TPixelRect& Rect, int32_t ACol, int32_t ARow,
                       const drawgrid_data_rec& text_only)>
        OnCopyCell;

    // The height the heading row needs to show every visible column's heading as PaintCell wraps
    // it (the most lines of any heading, one line height each, and the cell's padding); at least
    // min_height.
    int32_t HeadingRowHeight(const TTextMeasurer& measurer, int32_t min_height);
    // Widens every shown column whose heading holds a word wider than the column (the lists'
    // widths were chosen for a narrower font), so that wrapping cuts no heading word. Only the
    // grid's widths change: the list's headings, which files keep, stay as they are.
    void FitColumnsToHeadingWords(const TTextMeasurer& measurer);

    // The most times the tall-row refill asks for a longer line.
    static constexpr int32_t kMaxRefills = 11;

    // Whether the last painting on the screen of grid cell (ACol, ARow) could not show all of
    // its data: a line, or a text (with its prefix and suffix), wider or taller than the cell.
    bool DataCutOff(int32_t ACol, int32_t ARow) const { return fCutOff.count({ACol, ARow}) > 0; }
    // The same for the cell under the point (x, y) of the grid; false over no cell.
    bool DataCutOffAt(int32_t x, int32_t y) const;

private:
    // The heading of shown column c as the heading row draws it, into rec; false where the column
    // is hidden or its heading holds no text to wrap (empty, or a plot or timeline heading).
    bool ShownHeadingText(int32_t c, drawgrid_data_rec& rec);
    void DrawEntryMarkers(TDrawingCanvas& canvas, const TPixelRect& Rect, const drawgrid_data_rec& d);
    void DrawParts(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted, const drawgrid_data_rec& d,
                   int32_t x, int32_t margin, bool rtl, int32_t ADataRow);
    void DrawConcordanceLine(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted, drawgrid_data_rec& d,
                             int32_t ACol, int32_t ADataRow);
    void RefillTallRow(TDrawingCanvas& canvas, const TPixelRect& Rect, drawgrid_data_rec& d, int32_t ACol,
                       int32_t ADataRow);
    TPixelRect DrawLine(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted, const drawgrid_data_rec& d);
    void DrawPlot(TDrawingCanvas& canvas, const TPixelRect& Rect, const drawgrid_data_rec& d);
    void DrawTimeline(TDrawingCanvas& canvas, const TPixelRect& Rect, const drawgrid_data_rec& d);
    // The band of a chart (top and bottom, bottom excluded) and the height L of one text line:
    // the middle line of a row of several lines, else the whole height.
    struct TChartBand {
        int32_t top = 0;
        int32_t bottom = 0;
        int32_t L = 0;
    };
    TChartBand ChartBand(const TPixelRect& Rect) const;
    TDrawFont GridFont(bool fixed) const;

    TQBAdvStringGrid& fGrid;
    // The node's run of the line being drawn, when the list's looks are empty.
    TExtraFontList fNodeRuns;
    // The cells whose data the screen cut off, and whether the cell being painted is one.
    std::set<std::pair<int32_t, int32_t>> fCutOff;
    bool fCutNow = false;
};

} // namespace phrasel
