#pragma once
// The columns dialog ("Columns: Layout & Format") without its window. It edits a working copy of a
// grid's column headings and tells the grid after each change; the Qt dialog (ui/columns_dialog.h)
// shows the state this model computes and hands it the user's input, and tests drive it directly.
//
// Invariants a reader must know:
//   1. Headings is the working copy every control acts on; PreviousHeadings is a deep copy taken
//      when the dialog was opened (AssignDetails) and is never edited: Restore goes back to it.
//   2. A hidden heading keeps its width negated; the width box always shows |width|.
//   3. Changes act on every selected heading, except moves (the first selected one) and the keys
//      of the headings list (the focused one). Headings of alignment 4 and above (special layouts
//      such as the concordance line) keep their alignment.
//   4. The first heading (the row numbers) never moves, and nothing moves into its place.
//   5. After each change the grid hears of it through OnGridHeadersChanged, unless ColumnsBusy is
//      set (the controls are being filled from a heading).
//
// Also here: ApplyChangedGridHeaders, the receiver of the grid's changed-headings event, which
// puts the edited headings into the bound list and the grid.

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/headings.h"
#include "grid/grid_events.h"
#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;
class TTMSStylableForm;

inline constexpr int32_t kColumnsHelpContext = 1320;
inline constexpr int32_t kComputedColumnHelpContext = 1270;
inline constexpr UnicodeStringView kColumnsCaption = u"Columns: Layout & Format";

// Units of the width box.
enum class TMeasurementUnits : uint8_t { Inches = 0, Centimetres = 1 };
inline constexpr double kCentimetresPerInch = 2.54;

// Alignments of a heading the alignment buttons set; 4 and above are special layouts.
inline constexpr uint8_t kAlignCentre = 0;
inline constexpr uint8_t kAlignLeft = 1;
inline constexpr uint8_t kAlignRight = 2;
inline constexpr uint8_t kAlignDecimal = 3;
inline constexpr uint8_t kFirstSpecialAlignment = 4;

// Typeface bits of a heading.
inline constexpr uint8_t kTypefaceBold = 2;
inline constexpr uint8_t kTypefaceItalic = 4;
inline constexpr uint8_t kTypefaceUnderline = 8;
inline constexpr uint8_t kTypefaceStrikeout = 16;

// A heading the user added: a formula column or a set column.
bool IsFormulaColumn(const grid_head_type32& h);
bool IsSetColumn(const grid_head_type32& h);

// The width in pixels of a width box value in those units (rounded, kept to the record's range).
int16_t PixelsOfWidth(double value, TMeasurementUnits units, int32_t pixels_per_inch);
// The width box value of a width in pixels (its magnitude: a hidden heading's width is negated).
double WidthInUnits(int32_t width, TMeasurementUnits units, int32_t pixels_per_inch);
// A width box value converted from one unit to the other (the same value when they are equal).
double ConvertWidthValue(double value, TMeasurementUnits from, TMeasurementUnits to);

// The offered display thresholds: "-999999" d "0", "0" d "0", then "0" d "1" down to
// thirteen decimal places, d the decimal separator.
std::vector<UnicodeString> ThresholdItems(char16_t decimal_separator);
// A threshold as the combo shows it: three significant digits, the shortest form.
UnicodeString ThresholdText(float threshold, char16_t decimal_separator);
// A typed threshold: a decimal number (the separator d or "."), blanks around it allowed. False
// when the text is not one number that a single-precision value can hold.
bool ParseThreshold(UnicodeStringView text, char16_t decimal_separator, float& value);

// ---- Formulas ----
// The sum of bracket levels: "(" and "[" add one, ")" and "]" take one away. 0 when balanced.
int32_t BracketBalance(UnicodeStringView formula);
// The formula with brackets proposed around each product or quotient that follows an addition or
// subtraction ("2+3*4" -> "2+(3*4)"). Operands are numbers and names; where an operand next to the
// operator is anything else (a bracketed term, a quoted column, a function applied to a bracket)
// nothing is proposed for that operator. The formula itself when nothing is proposed.
UnicodeString FormulaWithBracketsOffered(UnicodeStringView formula);
// Inserts text into a formula at a caret, replacing the selection from the caret (selection_length
// characters); caret becomes the place after the inserted text.
UnicodeString InsertIntoFormula(UnicodeStringView formula, int32_t& caret, int32_t selection_length,
                                UnicodeStringView text);
// What a double-click on an item inserts, with a blank either side: a standard function's name
// (followed by "(" but for pi); a column of "Your data" as a relative reference (cumulative:
// "relC"); a column at a row as an absolute reference.
inline constexpr int32_t kStandardFunctionCount = 8;
UnicodeString StandardFunctionInsertion(int32_t index);
UnicodeString ColumnReferenceInsertion(UnicodeStringView item, bool cumulative);
UnicodeString AbsoluteReferenceInsertion(UnicodeStringView item, int32_t row);
// The captions of the "Standard" list.
inline constexpr UnicodeStringView kStandardFunctionCaptions[kStandardFunctionCount] = {
    u"pi", u"cumulative", u"square root", u"exponential", u"sine", u"cosine", u"log", u"squared"};
// The calculator buttons, in their order.
inline constexpr UnicodeStringView kCalculatorButtons[] = {
    u"(", u")", u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"÷", u"×", u"-", u"+", u"·"};

// ---- The colours offered ----
struct TPaletteColour {
    UnicodeString name;
    TColor colour;
};
// The fixed palette of the colour lists: the system window and window-text colours first, then the
// sixteen standard colours.
std::vector<TPaletteColour> ColumnsPalette();
// The first entry of the palette with that colour; -1 when it is not offered.
int32_t PaletteIndexOf(const std::vector<TPaletteColour>& palette, TColor colour);

// What the controls of the "Layout" page show for the focused heading.
struct TColumnsControls {
    bool width_enabled = true;
    bool alignment_enabled = false;
    bool typeface_enabled = false;
    bool visibility_enabled = false;
    bool move_enabled = false;
    bool case_enabled = false;
    bool del_edit_visible = false;
    bool decimals_enabled = false;
    bool decimal_alignment_enabled = false;
    bool shown = true; // "Visibility": Show (else Hide)
    double width_value = 0;
    int32_t places = 0;
    UnicodeString threshold_text;
    TColor text_colour = 0;
    TColor background_colour = 0;
    uint8_t case_kind = 0;
    uint8_t typeface = 0;
    // The alignment button pressed: 0 centre, 1 left, 2 right, 3 decimal; -1 none (a special one).
    int32_t alignment = -1;
};

// One set column of the "Extra Set column" page.
struct TSetColumnItem {
    int32_t heading = 0; // its index in the headings
    UnicodeString caption;
};

class TColumnsModel {
public:
    using TSaveCustomisedHeadingsEvent = std::function<bool(TQBAdvStringGrid& Sender)>;

    // Opening: the callbacks, the grid, the list type and the units; Headings takes the given
    // headings and PreviousHeadings becomes a copy of them. The first heading after the row
    // numbers is selected.
    void AssignDetails(TQBAdvStringGrid* Paizinho, TSaveCustomisedHeadingsEvent AONSaveCustomisedHeadings,
                       TQBAdvStringGridGridHeadersChangedEvent AOnGridHeadersChanged,
                       const TGrid_header_array& AHeadings, TMeasurementUnits AUnits, TListType aListType);

    TQBAdvStringGrid* Grid() const { return fGrid; }
    TListType ListType() const { return fList_type; }
    TMeasurementUnits Units() const { return fUnits; }
    int32_t PixelsPerInch = 96;
    TColor WindowColour = 0x00FFFFFF;
    TColor WindowTextColour = 0;

    TGrid_header_array Headings;
    TGrid_header_array PreviousHeadings;
    bool ColumnsBusy = false;
    bool busy_refreshing = false;
    // Asked after each change that the window should show (the lists rebuilt, the grid repainted).
    std::function<void()> OnRefresh;

    // ---- Selection ----
    // The selected headings (indexes into Headings) and the focused one (-1 none).
    void Select(std::vector<int32_t> selected, int32_t focused);
    const std::vector<int32_t>& Selected() const { return fSelected; }
    int32_t Focused() const { return fFocused; }
    // Selects the grid's current column when it is a heading.
    void SelectHeadingOfGridColumn();

    // ---- What the lists show ----
    // The headings list: every caption; a hidden heading as "( caption )".
    std::vector<UnicodeString> HeadingItems() const;
    // "Your data": the caption of each numeric heading, a formula column as "#" and its column.
    std::vector<UnicodeString> YourDataItems() const;
    // What the "Your data" list shows for each of YourDataItems: a formula column's reference is
    // followed by its formula ("#16 = rel(...)"), so that the user sees which column it is; the
    // reference alone is what goes into a formula.
    std::vector<UnicodeString> YourDataShownItems() const;
    // The controls for the focused heading (ColumnsBusy is set while a window fills them).
    TColumnsControls Controls() const;

    // ---- Changes of the "Layout" page ----
    void SetAlignment(uint8_t alignment);
    void SetTypefaceBit(uint8_t bit, bool on);
    void SetWidthValue(double value);
    // The width box's new value when the units change (the headings stay as they are).
    double ChangeUnits(TMeasurementUnits units, double value);
    void SetPlaces(int32_t places);
    // A threshold that is no number is refused with a message naming it; the old values stay. An
    // empty text changes nothing. True when the thresholds were set.
    bool SetThresholdText(TTMSStylableForm* owner, UnicodeStringView text);
    void SetTextColour(TColor colour);
    void SetBackgroundColour(TColor colour);
    // Only where the heading's case may change.
    void SetCase(uint8_t case_kind);
    // Show: the width box's value in pixels becomes the width; Hide: the width is negated.
    void SetVisibility(bool show, double width_value);
    // Insert and Delete in the headings list: the focused heading shown or hidden, its width kept.
    void ShowFocused(bool show);
    // The up-down: the first selected heading one place up (towards the start) or down; false
    // when it can't move (it is the first, or would become the first, or is the last).
    bool Move(bool up);
    // Asks "Change Heading" for the heading's caption; on OK it is renamed.
    bool RenameHeading(TTMSStylableForm* owner, int32_t index);

    // ---- Save and Restore ----
    // The customised headings file of the list type.
    UnicodeString CustomisedFileName() const;
    // Asks, then has the grid save its list's headings as the customised set, and says whether it
    // worked, naming the file. False when there is no callback, the user said no, or it failed.
    bool Save(TTMSStylableForm* owner);
    // Offers to delete the customised file when it exists, then goes back to the headings the
    // dialog opened with, keeping the focused heading when it still exists.
    void Restore(TTMSStylableForm* owner);

    // ---- Formula columns ----
    // The formulas typed so far (the formula combo's items).
    std::vector<UnicodeString> FormulaHistory;
    // "Del": asks, then removes the focused formula column (the others keep their order) and
    // answers its formula for the formula combo. Empty when nothing was deleted.
    UnicodeString DeleteFormulaColumn(TTMSStylableForm* owner);
    // "Edit": the focused formula column's formula (empty when it is no formula column).
    UnicodeString FormulaOfFocused() const;
    // Formula OK: unbalanced brackets are refused with a message (false: the dialog stays open);
    // proposed brackets are offered and taken on Yes; then the grid computes the new column.
    bool AcceptFormula(TTMSStylableForm* owner, UnicodeString& formula);

    // ---- Set columns ----
    std::vector<TSetColumnItem> SetColumns() const;
    // The Delete button's caption: "Delete <caption>" of the clicked set column, else "Delete".
    UnicodeString DeleteSetColumnCaption(int32_t clicked) const;
    // "Add": the grid adds a set column.
    void AddSetColumn();
    // "Delete": chosen is an index into SetColumns() or -1. With several and none chosen the user
    // is told; otherwise the one is confirmed and the grid deletes it. True when it was deleted.
    bool DeleteSetColumn(TTMSStylableForm* owner, int32_t chosen);

    // The change notification (nothing while ColumnsBusy is set), then a refresh.
    void Changed();

private:
    bool InRange(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(Headings.size()); }
    template <class F> void ForSelected(F f);

    TQBAdvStringGrid* fGrid = nullptr;
    TSaveCustomisedHeadingsEvent OnSaveCustomisedHeadings;
    TQBAdvStringGridGridHeadersChangedEvent OnGridHeadersChanged;
    TListType fList_type = 0;
    TMeasurementUnits fUnits = TMeasurementUnits::Inches;
    std::vector<int32_t> fSelected;
    int32_t fFocused = -1;
};

// The receiver of the grid's changed-headings event: the list's headings take the edited ones (a
// heading deleted in the dialog leaves the list too), the list is marked modified, the grid's
// columns are set up again from them and the grid repaints. Without a list the grid keeps the
// headings itself.
void ApplyChangedGridHeaders(TQBAdvStringGrid& grid, const TGrid_header_array& headings);
// Saves the bound list's headings as the customised set of the grid's list type; false when the
// grid has no list or the file can't be written.
bool SaveGridHeadingsAsCustomised(TQBAdvStringGrid& grid);

} // namespace phrasel
