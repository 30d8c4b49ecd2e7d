/*
 * Keeps a working copy of a grid's column headings for a dialog, edits it and passes every edit on
 * to the grid. AssignDetails has to run first: it supplies the grid, the events, the units and the
 * headings, and keeps a second copy for Restore. Setters write to the selected headings, then
 * Changed sends the whole array through OnGridHeadersChanged and asks the dialog to refresh;
 * ApplyChangedGridHeaders can receive that array and writes it into the grid's list. Formula and
 * set columns are added through the grid instead. The free functions convert widths, thresholds
 * and formula text without touching the model.
 */
#include "grid/columns_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "framework/parser.h"
#include "framework/result_list_base.h"
#include "grid/result_grid.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/settings_records.h"

namespace phrasel {

namespace {

// Plain Latin letters only: an accented letter is no operand character, so it ends the operand
// scans in FormulaWithBracketsOffered.
bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
// Characters of a number or a name, the operands brackets are proposed around.
bool IsOperandCharacter(char16_t c) {
    return IsDigit(c) || IsAsciiLetter(c) || c == u'.' || c == u'·';
}
bool IsProductOperator(char16_t c) {
    return c == u'*' || c == u'/' || c == u'×' || c == u'÷';
}
// The run after a product's operator goes on over further products of numbers and names.
bool IsAfterRunCharacter(char16_t c) {
    // Opening brackets are left out, so the run stops at one and no brackets are offered around a
    // product such as 2*(a+b).
    return IsBlank(c) || IsOperandCharacter(c) || IsProductOperator(c) || c == u';';
}
// Looks at the half-open range from..to; an empty range, or one of blanks only, gives false.
bool HoldsOperand(UnicodeStringView s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (IsOperandCharacter(s[i]))
            return true;
    return false;
}

UnicodeString Quoted(UnicodeStringView item) {
    UnicodeString s = u"\"";
    s += item;
    s += u'"';
    return s;
}

UnicodeString DecimalText(int64_t n) {
    const std::string s = std::to_string(n);
    // Copying char by char into UTF-16 is correct here because to_string yields nothing but digits
    // and a minus sign.
    return UnicodeString(s.begin(), s.end());
}

} // namespace

// A computed column has a kind: 0 is a formula, whose caption is the formula text itself, and 1 is
// a set column. The same numbers go first into HandleComputeNewColumn.
bool IsFormulaColumn(const grid_head_type32& h) {
    return h.extra_computed() && h.extra_column_kind() == 0;
}

bool IsSetColumn(const grid_head_type32& h) {
    return h.extra_computed() && h.extra_column_kind() == 1;
}

// ---- Widths ----------------------------------------------------------------------------------

int16_t PixelsOfWidth(double value, TMeasurementUnits units, int32_t pixels_per_inch) {
    // The value is in inches unless units says centimetres: 1.5 inches at 96 pixels per inch gives
    // 144.
    double pixels = value * pixels_per_inch;
    if (units == TMeasurementUnits::Centimetres)
        pixels /= kCentimetresPerInch;
    // NaN would pass through the clamp below unchanged, and converting it to an integer is
    // undefined.
    if (!std::isfinite(pixels))
        return 0;
    // The clamp comes before the cast because a double outside the int16_t range must not be
    // converted. Negative input becomes 0 and large input 32767, so the sign stays free to mark
    // hidden columns.
    pixels = std::clamp(std::round(pixels), 0.0, static_cast<double>(std::numeric_limits<int16_t>::max()));
    return static_cast<int16_t>(pixels);
}

// Hidden columns store their width negated, so the size alone is converted: -144 at 96 pixels per
// inch gives 1.5 inches. A density of zero or less gives 0 rather than a division by zero.
double WidthInUnits(int32_t width, TMeasurementUnits units, int32_t pixels_per_inch) {
    if (pixels_per_inch <= 0)
        return 0;
    const double inches = static_cast<double>(std::abs(width)) / pixels_per_inch;
    return units == TMeasurementUnits::Centimetres ? inches * kCentimetresPerInch : inches;
}

// Converts the typed value directly, without going through whole pixels, so switching units does
// not round it to the pixel grid.
double ConvertWidthValue(double value, TMeasurementUnits from, TMeasurementUnits to) {
    if (from == to)
        return value;
    return to == TMeasurementUnits::Centimetres ? value * kCentimetresPerInch : value / kCentimetresPerInch;
}

// ---- Thresholds ------------------------------------------------------------------------------

std::vector<UnicodeString> ThresholdItems(char16_t decimal_separator) {
    // Fifteen proposals: -999999.0, 0.0, then thirteen powers of ten, where k counts the zeros
    // after the separator: k = 0 gives 0.1 and k = 12 gives 0.0000000000001.
    std::vector<UnicodeString> items;
    items.push_back(UnicodeString(u"-999999") + decimal_separator + u"0");
    items.push_back(UnicodeString(u"0") + decimal_separator + u"0");
    for (int32_t k = 0; k <= 12; ++k)
        items.push_back(UnicodeString(u"0") + decimal_separator + UnicodeString(static_cast<size_t>(k), u'0') +
                        u"1");
    return items;
}

// Three significant digits hide the noise of widening a float to double: 0.1 is held as about
// 0.100000001 but shows as 0.1. A stored 0.12345 therefore shows as 0.123.
UnicodeString ThresholdText(float threshold, char16_t decimal_separator) {
    TFormatSettings settings = DefaultFormatSettings();
    settings.DecimalSeparator = decimal_separator;
    const TFormatArg args[] = {static_cast<double>(threshold)};
    return Format(settings, u"%.3g", args);
}

// Rewrites the text as plain ASCII with a point, then lets from_chars read it independently of the
// locale. On failure value keeps what it had.
bool ParseThreshold(UnicodeStringView text, char16_t decimal_separator, float& value) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    // from_chars accepts a leading minus but no leading plus, so the plus is dropped here.
    if (first < last && text[first] == u'+')
        ++first;
    if (first == last)
        return false;
    std::string ascii;
    for (size_t i = first; i < last; ++i) {
        const char16_t c = text[i];
        // Both the given separator and a point are taken, so with a comma as separator "1,5" and
        // "1.5" both give 1.5.
        if (c == decimal_separator || c == u'.')
            ascii += '.';
        else if (IsDigit(c) || c == u'-' || c == u'e' || c == u'E')
            ascii += static_cast<char>(c);
        else
            return false;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // The whole text must be used up: "1.2.3" stops at the second point and fails. The float limit
    // is tested before the cast, as 1e39 fits a double but not a float.
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(v) ||
        std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = static_cast<float>(v);
    return true;
}

// ---- Formulas --------------------------------------------------------------------------------

int32_t BracketBalance(UnicodeStringView formula) {
    // Round and square brackets share one counter, so the result is only the surplus of opening
    // over closing ones: "((a)" gives 1 and "a)" gives -1.
    int32_t level = 0;
    for (char16_t c : formula) {
        if (c == u'(' || c == u'[')
            ++level;
        else if (c == u')' || c == u']')
            --level;
    }
    return level;
}

// Puts brackets around a product that follows an addition or subtraction: "1+2*3" becomes
// "1+(2*3)", while "2*3+4" stays as it is. The text is returned unchanged where nothing applies,
// which AcceptFormula uses to decide whether to ask.
UnicodeString FormulaWithBracketsOffered(UnicodeStringView formula) {
    UnicodeString s(formula);
    // True while the last operator or bracket passed was a "+" or "-". Operands and blanks leave
    // it alone; a bracket clears it, so "a+(b)*c" gets no offer.
    bool after_addition = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'(' || c == u')' || c == u'[' || c == u']') {
            after_addition = false;
        } else if (c == u'+' || c == u'-') {
            after_addition = true;
        } else if (IsProductOperator(c) && after_addition) {
            // One attempt per addition: the run after the operator takes in further products, so
            // "1+2*3*4" becomes "1+(2*3*4)". If the attempt fails, later operators of the same
            // product are not tried either.
            after_addition = false;
            // The operand before: blanks, then a number or a name, right after the "+" or "-".
            size_t begin = i;
            // Blanks after the sign end up inside the bracket: "1 + 2 * 3" becomes "1 +( 2 * 3)".
            while (begin > 0 && (IsBlank(s[begin - 1]) || IsOperandCharacter(s[begin - 1])))
                --begin;
            const bool before_ok =
                begin > 0 && (s[begin - 1] == u'+' || s[begin - 1] == u'-') && HoldsOperand(s, begin, i);
            // The operands after, up to the next addition, subtraction, closing bracket or the end.
            size_t end = i + 1;
            while (end < s.size() && IsAfterRunCharacter(s[end]))
                ++end;
            const bool after_ok = (end == s.size() || s[end] == u'+' || s[end] == u'-' || s[end] == u')' ||
                                   s[end] == u']') &&
                                  HoldsOperand(s, i + 1, end);
            if (!before_ok || !after_ok)
                continue;
            // The closing bracket goes in first; inserting at begin first would shift end by one
            // place.
            s.insert(end, 1, u')');
            s.insert(begin, 1, u'(');
            i = end + 1; // the inserted ")"
        }
    }
    return s;
}

// Replaces the selected part, or inserts at the caret when nothing is selected, and moves the
// caret behind the new text: "a+b" with caret 2, selection 1 and text "xy" gives "a+xy" and caret
// 4.
UnicodeString InsertIntoFormula(UnicodeStringView formula, int32_t& caret, int32_t selection_length,
                                UnicodeStringView text) {
    // Clamping the caret to the formula's length keeps the subtraction in the next line from
    // wrapping round, so a selection reaching past the end is cut there.
    const size_t at = static_cast<size_t>(std::clamp<int32_t>(caret, 0, static_cast<int32_t>(formula.size())));
    const size_t length = std::min(static_cast<size_t>(std::max(selection_length, 0)), formula.size() - at);
    UnicodeString s(formula.substr(0, at));
    s += text;
    s += formula.substr(at + length);
    caret = static_cast<int32_t>(at + text.size());
    return s;
}

UnicodeString StandardFunctionInsertion(int32_t index) {
    if (index < 0 || index >= kStandardFunctionCount)
        return {};
    UnicodeString s = u" ";
    s += maths_functions[static_cast<size_t>(index)];
    // Entry 0 is inserted without an opening bracket; the others get one that the user has to
    // close, or AcceptFormula refuses the formula.
    if (index != 0)
        s += u'(';
    s += u' ';
    return s;
}

// The cumulative form adds a C straight after the function's name, before the bracket. The item
// goes in quotes; YourDataItems yields such items, a caption or "#" with a column number.
UnicodeString ColumnReferenceInsertion(UnicodeStringView item, bool cumulative) {
    UnicodeString s = u" ";
    s += maths_functions[8];
    if (cumulative)
        s += u'C';
    s += u'(' + Quoted(item) + u") ";
    return s;
}

// Like ColumnReferenceInsertion but with a row after a semicolon: item Freq and row 3 give
// ("Freq";3) after the function's name.
UnicodeString AbsoluteReferenceInsertion(UnicodeStringView item, int32_t row) {
    UnicodeString s = u" ";
    s += maths_functions[9];
    s += u'(' + Quoted(item) + u';' + DecimalText(row) + u") ";
    return s;
}

// ---- Colours ---------------------------------------------------------------------------------

std::vector<TPaletteColour> ColumnsPalette() {
    // The first two entries follow the system's colours at the time of the call, so they can equal
    // one of the fixed colours further down.
    const TDisplayMetrics metrics = CurrentDisplayMetrics();
    return {
        {u"Window", metrics.Window},          {u"Window text", metrics.WindowText},
        {u"Black", RGBColour(0, 0, 0)},       {u"Maroon", RGBColour(128, 0, 0)},
        {u"Green", RGBColour(0, 128, 0)},     {u"Olive", RGBColour(128, 128, 0)},
        {u"Navy", RGBColour(0, 0, 128)},      {u"Purple", RGBColour(128, 0, 128)},
        {u"Teal", RGBColour(0, 128, 128)},    {u"Grey", RGBColour(128, 128, 128)},
        {u"Silver", RGBColour(192, 192, 192)}, {u"Red", RGBColour(255, 0, 0)},
        {u"Lime", RGBColour(0, 255, 0)},      {u"Yellow", RGBColour(255, 255, 0)},
        {u"Blue", RGBColour(0, 0, 255)},      {u"Fuchsia", RGBColour(255, 0, 255)},
        {u"Aqua", RGBColour(0, 255, 255)},    {u"White", RGBColour(255, 255, 255)},
    };
}

// The first match wins: where the window colour is white, white gives index 0 and not 17. A colour
// outside the palette gives -1.
int32_t PaletteIndexOf(const std::vector<TPaletteColour>& palette, TColor colour) {
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i].colour == colour)
            return static_cast<int32_t>(i);
    return -1;
}

// ---- The model -------------------------------------------------------------------------------

void TColumnsModel::AssignDetails(TQBAdvStringGrid* Paizinho, TSaveCustomisedHeadingsEvent AONSaveCustomisedHeadings,
                                  TQBAdvStringGridGridHeadersChangedEvent AOnGridHeadersChanged,
                                  const TGrid_header_array& AHeadings, TMeasurementUnits AUnits,
                                  TListType aListType) {
    fGrid = Paizinho;
    OnSaveCustomisedHeadings = std::move(AONSaveCustomisedHeadings);
    OnGridHeadersChanged = std::move(AOnGridHeadersChanged);
    fList_type = aListType;
    fUnits = AUnits;
    Headings = AHeadings;
    // Restore goes back to this copy, which later edits leave alone.
    PreviousHeadings = AHeadings;
    const TDisplayMetrics metrics = CurrentDisplayMetrics();
    PixelsPerInch = metrics.PixelsPerInch;
    WindowColour = metrics.Window;
    WindowTextColour = metrics.WindowText;
    // Cleared first because SelectHeadingOfGridColumn leaves the selection as it is when there is
    // no grid or its column has no heading; the focus of -1 then shows that a default is needed.
    fSelected.clear();
    fFocused = -1;
    SelectHeadingOfGridColumn();
    if (fFocused < 0 && !Headings.empty()) {
        // Heading 1 is preferred, since heading 0 can't be moved; 0 is taken only when it is the
        // sole one.
        const int32_t first = Headings.size() > 1 ? 1 : 0;
        Select({first}, first);
    }
}

// Keeps fSelected sorted, free of duplicates and within Headings: with five headings {3, 1, 3, 99}
// becomes {1, 3}. The sort must precede unique, which drops neighbouring duplicates only. The
// focus need not be among the selected; out of range it becomes -1.
void TColumnsModel::Select(std::vector<int32_t> selected, int32_t focused) {
    std::erase_if(selected, [this](int32_t i) { return !InRange(i); });
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    fSelected = std::move(selected);
    fFocused = InRange(focused) ? focused : -1;
}

// The grid's column number serves directly as the index into Headings.
void TColumnsModel::SelectHeadingOfGridColumn() {
    if (fGrid && InRange(fGrid->Col()))
        Select({fGrid->Col()}, fGrid->Col());
}

std::vector<UnicodeString> TColumnsModel::HeadingItems() const {
    std::vector<UnicodeString> items;
    // Hidden headings stay in the list, in brackets, so an item's position is also its index in
    // Headings.
    for (const grid_head_type32& h : Headings)
        items.push_back(h.visible() ? h.caption : u"( " + h.caption + u" )");
    return items;
}

std::vector<UnicodeString> TColumnsModel::YourDataItems() const {
    std::vector<UnicodeString> items;
    for (const grid_head_type32& h : Headings) {
        if (!h.numeric())
            continue;
        // Formula columns are named by their original column number, as their caption is a whole
        // formula. Headings that aren't numeric are skipped, so positions here are not indices
        // into Headings.
        items.push_back(IsFormulaColumn(h) ? u"#" + DecimalText(h.original_column()) : h.caption);
    }
    return items;
}

// Filters exactly as YourDataItems does, so the same position in both lists means the same column;
// here a formula column also shows its text, as in "#5 = " followed by the formula.
std::vector<UnicodeString> TColumnsModel::YourDataShownItems() const {
    std::vector<UnicodeString> items;
    for (const grid_head_type32& h : Headings) {
        if (!h.numeric())
            continue;
        items.push_back(IsFormulaColumn(h) ? u"#" + DecimalText(h.original_column()) + u" = " + h.caption
                                           : h.caption);
    }
    return items;
}

TColumnsControls TColumnsModel::Controls() const {
    TColumnsControls c;
    // Set before the focus test because moving depends on the selection alone: exactly one
    // heading, and not heading 0.
    c.move_enabled = fSelected.size() == 1 && fSelected[0] > 0;
    if (!InRange(fFocused))
        return c;
    // The controls show the focused heading's values, although most setters write to the whole
    // selection.
    const grid_head_type32& h = Headings[static_cast<size_t>(fFocused)];
    c.alignment_enabled = true;
    c.typeface_enabled = true;
    c.visibility_enabled = true;
    c.case_enabled = h.case_changeable();
    c.shown = h.visible();
    c.del_edit_visible = IsFormulaColumn(h);
    c.width_value = WidthInUnits(h.width(), fUnits, PixelsPerInch);
    c.decimals_enabled = h.numeric();
    c.decimal_alignment_enabled = h.numeric();
    if (h.numeric()) {
        c.places = h.decimals();
        c.threshold_text = ThresholdText(h.threshold(), DefaultFormatSettings().DecimalSeparator);
    }
    c.text_colour = h.text_colour();
    c.background_colour = h.background_colour();
    c.case_kind = h.case_kind();
    c.typeface = h.typeface();
    // Special alignments can't be changed here: the controls are disabled and c.alignment keeps
    // its default. SetAlignment skips such headings too.
    if (h.alignment() >= kFirstSpecialAlignment) {
        c.alignment_enabled = false;
        c.typeface_enabled = false;
    } else {
        c.alignment = h.alignment();
    }
    return c;
}

// Applies f to the selected headings and reports once at the end, so a change to ten columns
// updates the grid once. Indices are checked again in case Headings has become shorter since the
// selection was made.
template <class F> void TColumnsModel::ForSelected(F f) {
    for (int32_t i : fSelected)
        if (InRange(i))
            f(Headings[static_cast<size_t>(i)]);
    Changed();
}

void TColumnsModel::Changed() {
    // While ColumnsBusy is set neither the grid nor the dialog hears of a change, though Headings
    // has already been altered.
    if (ColumnsBusy)
        return;
    if (OnGridHeadersChanged && fGrid)
        OnGridHeadersChanged(*fGrid, Headings);
    // Refreshing the controls may call setters, which lead back here. The flag stops a refresh
    // within a refresh; the grid event above still goes out in that nested call.
    if (!busy_refreshing && OnRefresh) {
        busy_refreshing = true;
        OnRefresh();
        busy_refreshing = false;
    }
}

void TColumnsModel::SetAlignment(uint8_t alignment) {
    ForSelected([alignment](grid_head_type32& h) {
        if (h.alignment() < kFirstSpecialAlignment)
            h.Setalignment(alignment);
    });
}

// Touches one bit, so columns with different typefaces keep their other bits: turning bit 2 on
// makes 1 into 3, and turning it off makes 3 into 1.
void TColumnsModel::SetTypefaceBit(uint8_t bit, bool on) {
    ForSelected([bit, on](grid_head_type32& h) {
        h.Settypeface(static_cast<uint8_t>(on ? (h.typeface() | bit) : (h.typeface() & ~bit)));
    });
}

void TColumnsModel::SetWidthValue(double value) {
    const int16_t pixels = PixelsOfWidth(value, fUnits, PixelsPerInch);
    // Gives every selected column the same size but keeps the sign rule, visible positive and
    // hidden negative: 120 pixels is stored as -120 in a hidden column.
    ForSelected([pixels](grid_head_type32& h) { h.Setwidth(h.visible() ? pixels : static_cast<int16_t>(-pixels)); });
}

double TColumnsModel::ChangeUnits(TMeasurementUnits units, double value) {
    // Must be worked out before fUnits is overwritten, as it is the old unit. No heading changes,
    // because widths are stored in pixels.
    const double converted = ConvertWidthValue(value, fUnits, units);
    fUnits = units;
    return converted;
}

void TColumnsModel::SetPlaces(int32_t places) {
    // Decimals are stored in one byte; without the clamp 256 would wrap round to 0.
    const auto v = static_cast<uint8_t>(std::clamp(places, 0, 255));
    ForSelected([v](grid_head_type32& h) { h.Setdecimals(v); });
}

// Empty text is refused silently, unreadable text with an error message; in both cases the
// headings stay as they were.
bool TColumnsModel::SetThresholdText(TTMSStylableForm* owner, UnicodeStringView text) {
    if (text.empty())
        return false;
    float value = 0;
    if (!ParseThreshold(text, DefaultFormatSettings().DecimalSeparator, value)) {
        TDialogRequest request;
        request.Owner = owner;
        request.Type = TMsgDlgType::Error;
        request.Text = Format(_QBThresholdNotANumberX, {text});
        request.HelpContext = kColumnsHelpContext;
        FormCentredMessageDlg(request);
        return false;
    }
    ForSelected([value](grid_head_type32& h) { h.Setthreshold(value); });
    return true;
}

void TColumnsModel::SetTextColour(TColor colour) {
    ForSelected([colour](grid_head_type32& h) { h.Settext_colour(colour); });
}

void TColumnsModel::SetBackgroundColour(TColor colour) {
    ForSelected([colour](grid_head_type32& h) { h.Setbackground_colour(colour); });
}

void TColumnsModel::SetCase(uint8_t case_kind) {
    ForSelected([case_kind](grid_head_type32& h) {
        // A mixed selection is allowed: columns whose case is fixed are passed over.
        if (h.case_changeable())
            h.Setcase_kind(case_kind);
    });
}

void TColumnsModel::SetVisibility(bool show, double width_value) {
    const int16_t pixels = PixelsOfWidth(width_value, fUnits, PixelsPerInch);
    ForSelected([show, pixels](grid_head_type32& h) {
        h.Setvisible(show);
        // Showing gives all selected columns the entered width; hiding keeps each column's own
        // size, negated. Taking the absolute value first means that hiding a hidden column again
        // does not turn its width positive.
        h.Setwidth(show ? pixels : static_cast<int16_t>(-std::abs(static_cast<int32_t>(h.width()))));
    });
}

// Works on the focused heading alone, whatever is selected, and uses the heading's own stored size
// instead of an entered width.
void TColumnsModel::ShowFocused(bool show) {
    if (!InRange(fFocused))
        return;
    grid_head_type32& h = Headings[static_cast<size_t>(fFocused)];
    // The width's size stays; its sign follows the visibility, as everywhere in the dialog.
    const int32_t magnitude = std::abs(static_cast<int32_t>(h.width()));
    h.Setvisible(show);
    h.Setwidth(static_cast<int16_t>(show ? magnitude : -magnitude));
    Changed();
}

bool TColumnsModel::Move(bool up) {
    if (fSelected.empty())
        return false;
    const int32_t from = fSelected[0];
    const int32_t to = up ? from - 1 : from + 1;
    // Heading 0 neither moves nor gives up its place: moving heading 1 up would need place 0 and
    // is refused, as is moving the last one down.
    if (from < 1 || to < 1 || !InRange(to))
        return false;
    std::swap(Headings[static_cast<size_t>(from)], Headings[static_cast<size_t>(to)]);
    // The selection follows the moved heading, so repeated calls carry the same column further.
    Select({to}, to);
    Changed();
    return true;
}

bool TColumnsModel::RenameHeading(TTMSStylableForm* owner, int32_t index) {
    if (!InRange(index))
        return false;
    grid_head_type32& h = Headings[static_cast<size_t>(index)];
    // A copy is edited, so cancelling the prompt leaves the heading's caption untouched.
    UnicodeString caption = h.caption;
    if (!InputQuery(owner, _QBChangeHeading, _QBHeadingPrompt, caption))
        return false;
    h.caption = caption;
    h.Setcaption_changed(true);
    Changed();
    return true;
}

UnicodeString TColumnsModel::CustomisedFileName() const {
    return CustomisedHeadingsFileName(fList_type);
}

bool TColumnsModel::Save(TTMSStylableForm* owner) {
    if (!OnSaveCustomisedHeadings || !fGrid)
        return false;
    if (!AreYouSureYouWantTo(owner, Format(_QBSaveTheseSettings, {list_type_as_string(fList_type)}),
                             kColumnsHelpContext))
        return false;
    // The event is given the grid, not Headings, so it relies on edits having reached the grid
    // through Changed beforehand.
    const bool saved = OnSaveCustomisedHeadings(*fGrid);
    if (saved)
        SavedOK(owner, CustomisedFileName());
    else
        FailedToSave(owner, CustomisedFileName());
    return saved;
}

void TColumnsModel::Restore(TTMSStylableForm* owner) {
    const UnicodeString file = CustomisedFileName();
    // Declining the deletion keeps the file but does not stop the restore: the headings below go
    // back in either case.
    if (!file.empty() && DriveAndFileExist(file) && OKtoDelete(owner, file)) {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, so the headings are
        // still restored.
        std::filesystem::remove(PathFromUnicode(file), ignored);
    }
    const int32_t focused = fFocused;
    Headings = PreviousHeadings;
    // Tested against the restored array, whose length may differ from the edited one.
    if (InRange(focused))
        Select({focused}, focused);
    else
        Select({}, -1);
    Changed();
}

// Returns the deleted column's formula, or an empty string when the focus is not on a formula
// column or the user does not confirm.
UnicodeString TColumnsModel::DeleteFormulaColumn(TTMSStylableForm* owner) {
    if (!InRange(fFocused) || !IsFormulaColumn(Headings[static_cast<size_t>(fFocused)]))
        return {};
    // Copied because erasing the heading below destroys its caption, while the formula is still to
    // be returned.
    const UnicodeString formula = Headings[static_cast<size_t>(fFocused)].caption;
    TDialogRequest request;
    request.Owner = owner;
    request.Type = TMsgDlgType::Confirmation;
    request.Text = Format(_QBDeleteS, {formula});
    request.Buttons = mbYes | mbNo | mbHelp;
    request.HelpContext = kColumnsHelpContext;
    if (FormCentredMessageDlg(request) != TModalResult::Yes)
        return {};
    if (std::find(FormulaHistory.begin(), FormulaHistory.end(), formula) == FormulaHistory.end())
        FormulaHistory.push_back(formula);
    Headings.erase(Headings.begin() + fFocused);
    SetGlobal_Update_Parser(true);
    // The focus stays at its position, now the next heading, or moves to the new last one:
    // deleting index 4 of five gives 3. With no headings left this is -1, which Select turns into
    // an empty selection.
    const int32_t focused = std::min(fFocused, static_cast<int32_t>(Headings.size()) - 1);
    Select({focused}, focused);
    Changed();
    return formula;
}

UnicodeString TColumnsModel::FormulaOfFocused() const {
    if (!InRange(fFocused) || !IsFormulaColumn(Headings[static_cast<size_t>(fFocused)]))
        return {};
    return Headings[static_cast<size_t>(fFocused)].caption;
}

// Gives false only for unbalanced brackets, before anything is recorded or computed. formula is
// also an output: it takes the bracketed text if the user agrees, and a refusal goes on with the
// text as typed.
bool TColumnsModel::AcceptFormula(TTMSStylableForm* owner, UnicodeString& formula) {
    if (BracketBalance(formula) != 0) {
        UnMatchedBracketInX(owner, formula);
        return false;
    }
    const UnicodeString offered = FormulaWithBracketsOffered(formula);
    if (offered != formula) {
        TDialogRequest request;
        request.Owner = owner;
        request.Type = TMsgDlgType::Confirmation;
        request.Text = Format(_QBInsertBracketsX, {offered});
        request.Buttons = mbYes | mbNo;
        request.HelpContext = kComputedColumnHelpContext;
        if (FormCentredMessageDlg(request) == TModalResult::Yes)
            formula = offered;
    }
    if (!formula.empty() && std::find(FormulaHistory.begin(), FormulaHistory.end(), formula) == FormulaHistory.end())
        FormulaHistory.push_back(formula);
    // The new column is requested from the grid and not added to Headings here. The second
    // argument is 1 for adding, as in AddSetColumn, and 0 in DeleteSetColumn.
    if (fGrid)
        fGrid->HandleComputeNewColumn(0, 1, -1, formula);
    return true;
}

std::vector<TSetColumnItem> TColumnsModel::SetColumns() const {
    std::vector<TSetColumnItem> items;
    for (size_t i = 0; i < Headings.size(); ++i)
        if (IsSetColumn(Headings[i]))
            items.push_back({static_cast<int32_t>(i), Headings[i].caption});
    return items;
}

// clicked counts within SetColumns, not Headings; with no valid choice the caption names no
// column.
UnicodeString TColumnsModel::DeleteSetColumnCaption(int32_t clicked) const {
    const std::vector<TSetColumnItem> items = SetColumns();
    if (clicked >= 0 && clicked < static_cast<int32_t>(items.size()))
        return Format(_QBDeleteXQ, {items[static_cast<size_t>(clicked)].caption});
    return UnicodeString(_QBDelete);
}

void TColumnsModel::AddSetColumn() {
    if (fGrid)
        fGrid->HandleComputeNewColumn(1, 1, -1, {});
}

bool TColumnsModel::DeleteSetColumn(TTMSStylableForm* owner, int32_t chosen) {
    const std::vector<TSetColumnItem> items = SetColumns();
    if (items.empty())
        return false;
    // A single set column needs no choice, so chosen is ignored then; with several, an index
    // outside the list brings a message and nothing is deleted.
    if (items.size() > 1 && (chosen < 0 || chosen >= static_cast<int32_t>(items.size()))) {
        NoColumnSelected(owner);
        return false;
    }
    const TSetColumnItem& item = items[items.size() == 1 ? 0 : static_cast<size_t>(chosen)];
    if (!OKtoDelete(owner, item.caption))
        return false;
    if (fGrid)
        fGrid->HandleComputeNewColumn(1, 0, Headings[static_cast<size_t>(item.heading)].original_column(), {});
    return true;
}

// ---- The receiver ----------------------------------------------------------------------------

void ApplyChangedGridHeaders(TQBAdvStringGrid& grid, const TGrid_header_array& headings) {
    TQBBaseDataClass* list = grid.CurrentQBList();
    const auto count = static_cast<int32_t>(headings.size());
    if (list == nullptr) {
        grid.grid_headers = headings;
        // With no list the widths are set directly, starting at 1 so that column 0 keeps its
        // width. Hidden columns and negative widths become 0.
        for (int32_t i = 1; i < std::min(count, grid.ColCount()); ++i) {
            const grid_head_type32& h = headings[static_cast<size_t>(i)];
            grid.SetColWidth(i, h.visible() ? std::max<int32_t>(h.width(), 0) : 0);
        }
        grid.Refresh();
        return;
    }
    list->SetModified(true);
    TGridHeaderList& target = list->GridHeadings();
    // Overwrites existing headings in place, appends the extra ones, then trims from the end, so
    // that the list finishes with exactly count headings in the given order.
    for (int32_t i = 0; i < count; ++i) {
        if (i < target.Count())
            target.PutHeading(i, headings[static_cast<size_t>(i)]);
        else
            target.AddOne(headings[static_cast<size_t>(i)]);
    }
    while (target.Count() > count)
        target.Delete(target.Count() - 1);
    // The grid never gets fewer columns than the list type's standard number, even when fewer
    // headings come in.
    const int32_t columns = std::max(OfficialStandardNOfHeaders(grid.CurrentListType()), count);
    if (columns != grid.ColCount())
        grid.SetColCount(columns);
    // Runs once the headings and the column count are final, and before the repaint.
    grid.SetupHeaderOriginalColumns();
    grid.Refresh();
}

bool SaveGridHeadingsAsCustomised(TQBAdvStringGrid& grid) {
    TQBBaseDataClass* list = grid.CurrentQBList();
    // Without a bound list there is nothing to save, and the result is false.
    return list != nullptr && list->GridHeadings().SaveAsCustomised(grid.CurrentListType());
}

} // namespace phrasel
