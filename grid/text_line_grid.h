#pragma once
// The text-line grid without a toolkit: the lines of one or more texts (string lists that the
// caller owns) shown line by line, the texts interleaved so that line n of every text stands
// together: parallel texts in several languages, each with its own font, reading direction and
// colours. Nothing is copied into cells; every cell is read from the lists when it is asked for.
//
// Rows, with N the number of texts: grid row r shows line r div N of text r mod N; line k of text
// a is grid row k x N + a. The grid has two columns, 0 the line number (width 0 when it is not
// shown), 1 the line; it has N x (the largest line count) rows, so the rows of a shorter text past
// its end have no line and stay blank.
//
// Heading rows: a line that begins with "<b>" and ends with "</b>" is drawn, marks stripped, in
// bold.
//
// Row heights are measured lazily (ComputeHeightsAndWidths): the first computation measures every
// row; once the grid has been scrolled, only one screenful from the top row, and only when the
// visible rows are not yet covered. A row not measured yet has DefaultRowHeight.
//
// Positions within a text count each line's length plus 2 for its line end, one unit a UTF-16
// code unit, the same way in both directions (HighlightedRowMidCharacter, SetHighlightedRowTo).
//
// The grid keeps the state a draw grid keeps (rows, current row, top row, heights, widths, the
// client size); a view (ui/text_line_grid_widget.h) sets the client size and the measurer, shows
// what the grid says and hands it the user's input. Painting is a list of drawing operations
// (PaintCell). The texts' array and its string lists must outlive the grid or be replaced by
// another SetupTheStrings before they go.

#include <cstdint>
#include <functional>
#include <vector>

#include "grid/drawing_ops.h"
#include "platform/containers.h"
#include "platform/settings_records.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

// A text's lines, one entry a line.
using TTextLines = std::vector<UnicodeString>;

// How one text is shown: its reading direction, its language (locale, font as character set,
// size and name, the language's name), the file it came from, whether it is drawn at all, and
// its four colours (stored form, 0x00BBGGRR).
struct TLangFilenameAndColour {
    bool right_to_left = false;
    fixed_lang_details_rec32 lang_details;
    UnicodeString filename;
    bool shown = true;
    TColor seltext_colour = 0x00FFFFFF;
    TColor selbkg_colour = 0x00000000;
    TColor text_colour = 0x00000000;
    TColor textbk_colour = 0x00FFFFFF;
};

// One text: its lines (not owned; the caller's) and how it is shown.
struct TStringlistAndColour_rec {
    TTextLines* Stringlist = nullptr;
    TLangFilenameAndColour lang_and_colour;
};
using TArrayOfStringlistAndColour = std::vector<TStringlistAndColour_rec>;

// A line's place: rownum its line number within its text (0-based), arraynum the text.
struct TTwoIntegers {
    int32_t rownum = 0;
    int32_t arraynum = 0;
    bool operator==(const TTwoIntegers&) const = default;
};

struct TRowStringRec {
    UnicodeString line;
    TTwoIntegers details;
    bool operator==(const TRowStringRec&) const = default;
};

struct TLineAndOK {
    bool OK = false;
    UnicodeString line;
    bool operator==(const TLineAndOK&) const = default;
};

struct TLineAndNumberStrs {
    bool valid = false;
    UnicodeString line;
    UnicodeString num;
    bool operator==(const TLineAndNumberStrs&) const = default;
};

// Asked before a line is cut: True lets it go.
using TOnConfirmCutLineEvent = std::function<bool(UnicodeStringView line)>;
// A percentage of a long computation.
using TLoadProgressEvent = std::function<void(int32_t percent)>;

// Output formats of SavedAsText.
inline constexpr int32_t kTextLineSaveText = 0;
inline constexpr int32_t kTextLineSaveRTF = 3;

// What the grid asks of its view.
class TTextLineGridView {
public:
    virtual ~TTextLineGridView() = default;
    virtual void Repaint() = 0;
    // The hourglass while a long operation runs, the normal cursor after it.
    virtual void SetBusyCursor(bool busy) = 0;
    virtual bool Showing() const = 0;
};

// The line heading marks.
bool IsHeadingLine(UnicodeStringView line);
// The line without a leading "<b>" and a trailing "</b>", each when present.
UnicodeString StrippedOfHeadingMarks(UnicodeStringView line);
// Runs of blanks reduced to one blank.
UnicodeString StrippedDoubleSpaces(UnicodeStringView text);
// The text without blanks, tabs and control characters at both ends.
UnicodeString TrimmedLine(UnicodeStringView text);

class TTextStringGridVirtual {
public:
    // Minimum line height 8, no texts, 2 columns, 0 rows; the measurer is a fixed-width one until
    // the view installs its own.
    TTextStringGridVirtual();
    TTextStringGridVirtual(const TTextStringGridVirtual&) = delete;
    TTextStringGridVirtual& operator=(const TTextStringGridVirtual&) = delete;

    // ---- Set-up -----------------------------------------------------------------------------
    // Takes the array (shared, not copied: the grid reads and edits the caller's records and
    // lists) and the column-0 choice, then computes heights and widths.
    void SetupTheStrings(TArrayOfStringlistAndColour& AStringArray, bool ACol0Visible);
    TArrayOfStringlistAndColour* StringArray() const { return fStringArray; }
    // N, the number of texts.
    int32_t Languages() const;
    bool ShowCol0() const { return fCol0Visible; }
    // A different value is stored and heights and widths are recomputed.
    void SetShowCol0(bool value);

    // ---- The draw grid's state ----------------------------------------------------------------
    int32_t RowCount() const { return fRowCount; }
    int32_t ColCount() const { return 2; }
    int32_t Row() const { return fRow; }
    int32_t Col() const { return 1; }
    int32_t TopRow() const { return fTopRow; }
    // Makes ARow current (nothing outside the rows) and scrolls it into view.
    void SetRow(int32_t ARow);
    // Scrolls (clamped to the rows); a change runs TopLeftChanged.
    void SetTopRow(int32_t ATopRow);
    int32_t RowHeights(int32_t ARow) const;
    int32_t ColWidths(int32_t ACol) const;
    int32_t ClientWidth() const { return fClientWidth; }
    int32_t ClientHeight() const { return fClientHeight; }
    // The view's client size; a change of width recomputes heights and widths.
    void SetClientSize(int32_t width, int32_t height);
    // The rows that fit, whole or in part, from the top row down.
    int32_t VisibleRowCount() const;
    // The cell's rectangle in client pixels from the top row (empty when above it).
    TPixelRect CellRect(int32_t ACol, int32_t ARow) const;
    // The cell at a client point; false outside the rows.
    bool MouseToCell(int32_t x, int32_t y, int32_t& ACol, int32_t& ARow) const;
    // The measurer of row heights and widths (not owned; must outlive the grid or be replaced).
    void SetMeasurer(const TTextMeasurer& measurer) { fMeasurer = &measurer; }
    // Back to the grid's own fixed-width measurer (a view that goes away).
    void ResetMeasurer() { fMeasurer = &fDefaultMeasurer; }
    const TTextMeasurer& Measurer() const { return *fMeasurer; }
    void SetView(TTextLineGridView* view) { fView = view; }

    // ---- Rows and lines ---------------------------------------------------------------------
    // The place (rownum, arraynum) of grid row ARow; of the current row.
    TTwoIntegers DetailsFromRow(int32_t ARow) const;
    TTwoIntegers ArrayDetailsFromRow() const { return DetailsFromRow(fRow); }
    int32_t ArrayRowFromRow() const { return ArrayDetailsFromRow().rownum; }
    // Grid row of line k of text a.
    int32_t GridRowOf(int32_t arraynum, int32_t rownum) const { return rownum * Languages() + arraynum; }
    // The line of grid row ARow, when it has one.
    const UnicodeString* LineOfRow(int32_t ARow) const;
    // The current row's line and place; all empty and zero when the row has no line.
    TRowStringRec GetCurrentRowText() const;
    // When Value.details names an existing line, that line becomes Value.line; heights are
    // recomputed and the grid repainted.
    void SetCurrentRowText(const TRowStringRec& Value);
    // OK and the line when grid row ARow belongs to text aLangnum and has a line.
    TLineAndOK GetTextOfRowForLanguage(int32_t ARow, int32_t aLangnum) const;
    // The language of ARow's text; all zero when there are no texts.
    fixed_lang_details_rec32 LanguageFromRow(int32_t ARow) const;

    // ---- Languages, colours and style ---------------------------------------------------------
    // Text number's language becomes alang, and its reading direction that of alang's locale;
    // heights are recomputed for its font.
    void SetOneLanguage(int32_t number, const fixed_lang_details_rec32& alang);
    void SetOneColour(int32_t number, TColor seltext, TColor selbkg, TColor text, TColor textbk);
    // Fixed-cell colour fixed, grid colour textbk, and the four colours of every text.
    void SetTheColours(TColor fixed, TColor seltext, TColor selbkg, TColor text, TColor textbk);
    // Fixed cells silver; the first text white on black when selected, black on white otherwise.
    void SetDefaultColours();
    // When AStyle differs from the last style applied: grid colour control, fixed colour
    // gradient_from (the style's colours, which the view looks up), the style recorded, a repaint
    // when showing.
    void SetComponentStyle(uint8_t AStyle, TColor control, TColor gradient_from);
    uint8_t TMSStyle() const { return fTMSStyle; }
    TColor FixedColor = 0x00F0F0F0;
    TColor Color = 0x00FFFFFF;
    // The grid's own font: column 0, and the RTF document's default.
    TDrawFont Font;

    // ---- Selection --------------------------------------------------------------------------
    // Makes grid row ARow x N + arraynum current.
    void SetRowTo(int32_t arraynum, int32_t ARow);
    // Adds grid row ARow x N + arraynum to the selected rows unless there.
    void SelectLine(int32_t arraynum, int32_t ARow);
    const TQBLongintList& MySelectedRows() const { return fSelectedRows; }
    void ClearSelectedRows() { fSelectedRows.Clear(); }
    bool RowIsSelected(int32_t ARow) const;

    // ---- Line edits (each ends with a repaint) ------------------------------------------------
    // Every edit, SetCurrentRowText and SetupTheStrings are refused while the grid is busy: a
    // long operation yields, and what runs in its yield must not change the lists under it.
    // DoToAll: every line of text arraynum loses double spaces and is trimmed (until the stop
    // level rises); with a single text an empty result is deleted. Otherwise, with a single text only, the
    // current line is deleted when it is empty or OnConfirmCutLine agrees.
    void CutRow(int32_t arraynum, bool DoToAll);
    // Joins the current line of text arraynum to the line below (to_one_below) or above: the
    // neighbour becomes upper + " " + lower (a heading when either was), the current line becomes
    // empty and stays, and the neighbour's row becomes current. Nothing at the first or last line.
    void JoinRow(int32_t arraynum, bool to_one_below);
    // Splits the line ARowStringRec.details names after the first LeftHalf: both parts trimmed;
    // when the rest is not empty the line becomes the rest, the first part inserted before it.
    void SplitRow(const TRowStringRec& ARowStringRec, UnicodeStringView LeftHalf);
    // The current line of text arraynum loses double spaces and is trimmed.
    void TrimRow(int32_t arraynum);
    // The current line of text arraynum stops or starts being a heading.
    void ToggleAsHeadingRow(int32_t arraynum);

    // ---- Positions within a text ------------------------------------------------------------
    // The units of text array_to_search up to the middle of the current row (0 for an empty grid).
    int32_t HighlightedRowMidCharacter(int32_t array_to_search) const;
    // Makes current the first row of text array_to_search whose running total of units exceeds
    // charnum, with the top row 10 rows above it (at least 0); nothing when none does.
    void SetHighlightedRowTo(int32_t charnum, int32_t array_to_search);

    // ---- Output -----------------------------------------------------------------------------
    // Grid row rownum's line and, with_numbers, "<line number><language name>" and a tab.
    TLineAndNumberStrs OneLineOfText(int32_t rownum, bool with_numbers) const;
    // Every line saved as UTF-16 LE text with a byte-order mark (kTextLineSaveText) or as RTF
    // (kTextLineSaveRTF), written atomically; the grid is busy while it gathers the lines. True only when the
    // file was written; False while busy, without texts, for another format, when stopped or when the write
    // failed (LastError names the file and the problem).
    bool SavedAsText(UnicodeStringView filename, bool with_numbers, int32_t ASavefmt);
    const UnicodeString& LastError() const { return fLastError; }

    // ---- Heights, painting and the mouse ------------------------------------------------------
    // Row count, column widths and the heights of the rows from the top row (below).
    void ComputeHeightsAndWidths();
    // Called when the top-left cell changed: heights are recomputed unless the visible rows are
    // already measured.
    void TopLeftChanged();
    // The font of a text: its language's font (the grid's where it names none), bold or not.
    TDrawFont FontOfText(int32_t arraynum, bool bold) const;
    // The drawing operations of cell (ACol, ARow) in Rect; highlighted: the cell is focused or
    // selected. Nothing while busy, without texts, for a text not shown or a row without a line.
    void PaintCell(TDrawingCanvas& canvas, const TPixelRect& Rect, int32_t ACol, int32_t ARow,
                   bool highlighted) const;
    // A left-button press on a cell records it (drag_row, drag_col) and makes its row current; a
    // move of more than 10 pixels with the button down then begins a drag (answered True once).
    void MouseDown(int32_t x, int32_t y, bool left_button);
    bool MouseMove(int32_t x, int32_t y);
    void MouseUp();
    int32_t drag_row = -1;
    int32_t drag_col = -1;

    // ---- State and events ---------------------------------------------------------------------
    bool TextStringGridBusy() const { return fBusy; }
    int32_t MinLineHeight = 8;
    int32_t DefaultRowHeight = 24;
    int32_t TopRowHeightComputed() const { return fTopRowHeightComputed; }
    int32_t BottomRowHeightComputed() const { return fBottomRowHeightComputed; }
    int32_t ScreenFulOfRows() const { return fScreenFulOfRows; }
    // How many rows were measured by the last ComputeHeightsAndWidths.
    int32_t RowsMeasuredLastTime() const { return fRowsMeasured; }
    TLoadProgressEvent OnLoadProgress;
    TOnConfirmCutLineEvent OnConfirmCutLine;

    // The margin of the line column's text, on each side.
    static constexpr int32_t kLineMargin = 5;

private:
    TTextLines* LinesOf(int32_t arraynum) const;
    int32_t LargestLineCount() const;
    // The wrapped height of a row's line in column 1's width.
    int32_t MeasuredRowHeight(int32_t ARow) const;
    int32_t WrapWidth(const TDrawFont& font) const;
    void Repaint() const;
    void LinesChanged();
    bool HasTexts() const;

    TArrayOfStringlistAndColour* fStringArray = nullptr;
    bool fCol0Visible = true;
    int32_t fRowCount = 0;
    int32_t fRow = 0;
    int32_t fTopRow = 0;
    std::vector<int32_t> fRowHeights;
    int32_t fColWidths[2] = {64, 64};
    int32_t fClientWidth = 600;
    int32_t fClientHeight = 400;
    int32_t fTopRowHeightComputed = INT32_MAX;
    int32_t fBottomRowHeightComputed = -1;
    int32_t fScreenFulOfRows = INT32_MAX;
    int32_t fRowsMeasured = 0;
    TQBLongintList fSelectedRows;
    uint8_t fTMSStyle = 24;
    bool fBusy = false;
    bool fDragPending = false;
    int32_t fDragX = 0;
    int32_t fDragY = 0;
    UnicodeString fLastError;
    TFixedWidthMeasurer fDefaultMeasurer;
    const TTextMeasurer* fMeasurer = &fDefaultMeasurer;
    TTextLineGridView* fView = nullptr;
};

} // namespace phrasel
