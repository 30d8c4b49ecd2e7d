#include "grid/text_line_grid.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "grid/cell_painting.h"
#include "grid/rtf_writer.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

constexpr UnicodeStringView kHeadingStart = u"<b>";
constexpr UnicodeStringView kHeadingEnd = u"</b>";
constexpr TColor kSilver = 0x00C0C0C0;
constexpr TColor kWhite = 0x00FFFFFF;
constexpr TColor kBlack = 0x00000000;
// A row this many rows above the one SetHighlightedRowTo makes current becomes the top row.
constexpr int32_t kRowsAboveHighlight = 10;
// A drag begins after this many pixels of movement.
constexpr int32_t kDragThreshold = 10;

// Takes in TAB, line breaks and the other control characters along with the blank. A no-break
// space is above u' ' and stays.
bool IsTrimmedChar(char16_t c) {
    return c <= u' ';
}

} // namespace

// The size test must come first: on a line shorter than 4 characters the subtraction below would
// wrap round and substr would throw. The shortest heading is "<b></b>", 7 characters with an empty
// text.
bool IsHeadingLine(UnicodeStringView line) {
    return line.size() >= kHeadingStart.size() + kHeadingEnd.size() && line.substr(0, 3) == kHeadingStart &&
           line.substr(line.size() - 4) == kHeadingEnd;
}

// Each mark is removed on its own, so a line with only one of the two loses that one as well.
UnicodeString StrippedOfHeadingMarks(UnicodeStringView line) {
    if (line.substr(0, 3) == kHeadingStart)
        line.remove_prefix(3);
    if (line.size() >= 4 && line.substr(line.size() - 4) == kHeadingEnd)
        line.remove_suffix(4);
    return UnicodeString(line);
}

// Each blank is compared with the last character written, not the last one read, so a run of any
// length shrinks to one: "a   b" becomes "a b". Blanks at the ends are reduced, not removed.
UnicodeString StrippedDoubleSpaces(UnicodeStringView text) {
    UnicodeString out;
    out.reserve(text.size());
    for (const char16_t c : text)
        if (!(c == u' ' && !out.empty() && out.back() == u' '))
            out += c;
    return out;
}

// The second loop stops at b, so a line of blanks alone gives an empty string.
UnicodeString TrimmedLine(UnicodeStringView text) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsTrimmedChar(text[b]))
        ++b;
    while (e > b && IsTrimmedChar(text[e - 1]))
        --e;
    return UnicodeString(text.substr(b, e - b));
}

TTextStringGridVirtual::TTextStringGridVirtual() = default;

// ---- Set-up ------------------------------------------------------------------------------------

void TTextStringGridVirtual::SetupTheStrings(TArrayOfStringlistAndColour& AStringArray, bool ACol0Visible) {
    // Refused during a long operation: its loop is walking the lists it would replace.
    if (fBusy)
        return;
    // Only the address is kept, so the caller's array must outlive its use here, and edits made
    // through the grid change the caller's lines.
    fStringArray = &AStringArray;
    fCol0Visible = ACol0Visible;
    fSelectedRows.Clear();
    fRow = 0;
    fTopRow = 0;
    fRowHeights.clear();
    // These two values stand for "nothing measured yet". The INT32_MAX in fScreenFulOfRows makes
    // the measuring below run to the last row.
    fTopRowHeightComputed = INT32_MAX;
    fBottomRowHeightComputed = -1;
    fScreenFulOfRows = INT32_MAX;
    // Every text gets as many rows as the longest one: texts of 3 and 5 lines give 2 * 5 = 10
    // rows, and the shorter text's last 2 rows have no line.
    fRowCount = Languages() * LargestLineCount();
    fRowHeights.assign(static_cast<size_t>(fRowCount), DefaultRowHeight);
    ComputeHeightsAndWidths();
    Repaint();
}

int32_t TTextStringGridVirtual::Languages() const {
    return fStringArray ? static_cast<int32_t>(fStringArray->size()) : 0;
}

bool TTextStringGridVirtual::HasTexts() const {
    return Languages() > 0;
}

// Null means either a number outside the texts or an entry that holds no list, so callers check
// the answer before use.
TTextLines* TTextStringGridVirtual::LinesOf(int32_t arraynum) const {
    if (arraynum < 0 || arraynum >= Languages())
        return nullptr;
    return (*fStringArray)[static_cast<size_t>(arraynum)].Stringlist;
}

int32_t TTextStringGridVirtual::LargestLineCount() const {
    int32_t largest = 0;
    for (int32_t a = 0; a < Languages(); ++a)
        if (const TTextLines* lines = LinesOf(a))
            largest = std::max(largest, static_cast<int32_t>(lines->size()));
    return largest;
}

void TTextStringGridVirtual::SetShowCol0(bool value) {
    if (value == fCol0Visible)
        return;
    // The number column's width is taken from column 1, so the texts wrap differently and the
    // heights must be measured again.
    fCol0Visible = value;
    ComputeHeightsAndWidths();
    Repaint();
}

// ---- The draw grid's state ---------------------------------------------------------------------

void TTextStringGridVirtual::SetRow(int32_t ARow) {
    if (ARow < 0 || ARow >= fRowCount)
        return;
    fRow = ARow;
    // Scrolled into view: above the top row it becomes the top row; below the last whole row
    // the top row moves down until it fits.
    int32_t top = fTopRow;
    if (ARow < top) {
        top = ARow;
    } else {
        int64_t bottom = 0;
        for (int32_t r = top; r <= ARow; ++r)
            bottom += RowHeights(r);
        // With rows 20 high, a client height of 100, top 0 and ARow 7, bottom starts at 160;
        // dropping three rows brings it to 100, so row 3 becomes the top. The test top < ARow ends
        // the loop when the row alone is higher than the client area.
        while (top < ARow && bottom > fClientHeight) {
            bottom -= RowHeights(top);
            ++top;
        }
    }
    SetTopRow(top);
    Repaint();
}

void TTextStringGridVirtual::SetTopRow(int32_t ATopRow) {
    // The inner max keeps the upper bound at 0 for an empty grid, since std::clamp needs bounds in
    // order.
    const int32_t top = std::clamp(ATopRow, 0, std::max(0, fRowCount - 1));
    if (top == fTopRow)
        return;
    fTopRow = top;
    TopLeftChanged();
}

int32_t TTextStringGridVirtual::RowHeights(int32_t ARow) const {
    if (ARow < 0 || ARow >= static_cast<int32_t>(fRowHeights.size()))
        return DefaultRowHeight;
    return fRowHeights[static_cast<size_t>(ARow)];
}

int32_t TTextStringGridVirtual::ColWidths(int32_t ACol) const {
    // There are just two columns, the line numbers and the text; another index has no width.
    return (ACol == 0 || ACol == 1) ? fColWidths[ACol] : 0;
}

void TTextStringGridVirtual::SetClientSize(int32_t width, int32_t height) {
    // The comparisons must be made before the new sizes are stored. Any change of width, narrower
    // too, alters the wrapping and so the heights. A change of height matters only once measuring
    // is limited to a screenful.
    const bool wider = width != fClientWidth;
    const bool taller = height != fClientHeight;
    fClientWidth = std::max(0, width);
    fClientHeight = std::max(0, height);
    if (wider)
        ComputeHeightsAndWidths();
    else if (taller && fScreenFulOfRows != INT32_MAX)
        TopLeftChanged(); // more rows may show than were measured
}

int32_t TTextStringGridVirtual::VisibleRowCount() const {
    int32_t n = 0;
    int64_t y = 0;
    // y is tested before the row's height is added, so a row cut off at the bottom counts too: a
    // client height of 50 with rows of 20 gives 3.
    for (int32_t r = fTopRow; r < fRowCount && y < fClientHeight; ++r, ++n)
        y += RowHeights(r);
    return n;
}

TPixelRect TTextStringGridVirtual::CellRect(int32_t ACol, int32_t ARow) const {
    if (ARow < fTopRow || ARow >= fRowCount || ACol < 0 || ACol > 1)
        return {};
    int64_t top = 0;
    // Rows are stacked from the top row, as their heights differ. The walk stops once it is below
    // the client area, which keeps it short for a far row; such a row gets an empty rectangle.
    for (int32_t r = fTopRow; r < ARow && top <= fClientHeight; ++r)
        top += RowHeights(r);
    if (top > fClientHeight)
        return {};
    const int32_t left = ACol == 0 ? 0 : fColWidths[0];
    const int32_t t = static_cast<int32_t>(top);
    return TPixelRect{left, t, left + fColWidths[ACol], t + RowHeights(ARow)};
}

// ACol and ARow are written only when the answer is true. A point to the right of column 1 still
// counts as column 1, while one below the last row finds nothing.
bool TTextStringGridVirtual::MouseToCell(int32_t x, int32_t y, int32_t& ACol, int32_t& ARow) const {
    if (y < 0 || x < 0)
        return false;
    int64_t top = 0;
    for (int32_t r = fTopRow; r < fRowCount && top <= fClientHeight; ++r) {
        const int64_t bottom = top + RowHeights(r);
        if (y < bottom) {
            ARow = r;
            ACol = x < fColWidths[0] ? 0 : 1;
            return true;
        }
        top = bottom;
    }
    return false;
}

// ---- Rows and lines ----------------------------------------------------------------------------

TTwoIntegers TTextStringGridVirtual::DetailsFromRow(int32_t ARow) const {
    const int32_t n = Languages();
    if (n == 0 || ARow < 0)
        return {};
    return TTwoIntegers{ARow / n, ARow % n};
}

// Null is an ordinary answer, given for the rows where a shorter text has run out of lines. The
// pointer leads into the caller's list and holds only until that list changes.
const UnicodeString* TTextStringGridVirtual::LineOfRow(int32_t ARow) const {
    if (!HasTexts() || ARow < 0)
        return nullptr;
    const TTwoIntegers d = DetailsFromRow(ARow);
    const TTextLines* lines = LinesOf(d.arraynum);
    if (!lines || d.rownum >= static_cast<int32_t>(lines->size()))
        return nullptr;
    return &(*lines)[static_cast<size_t>(d.rownum)];
}

TRowStringRec TTextStringGridVirtual::GetCurrentRowText() const {
    const UnicodeString* line = LineOfRow(fRow);
    if (!line)
        return {};
    return TRowStringRec{*line, ArrayDetailsFromRow()};
}

void TTextStringGridVirtual::SetCurrentRowText(const TRowStringRec& Value) {
    if (fBusy)
        return;
    // The line is found by the details in Value, not by the current row, so a text fetched earlier
    // returns to its own line even if the selection has moved.
    TTextLines* lines = LinesOf(Value.details.arraynum);
    if (!lines || Value.details.rownum < 0 || Value.details.rownum >= static_cast<int32_t>(lines->size()))
        return;
    (*lines)[static_cast<size_t>(Value.details.rownum)] = Value.line;
    LinesChanged();
}

TLineAndOK TTextStringGridVirtual::GetTextOfRowForLanguage(int32_t ARow, int32_t aLangnum) const {
    if (!HasTexts() || ARow < 0 || DetailsFromRow(ARow).arraynum != aLangnum)
        return {};
    const UnicodeString* line = LineOfRow(ARow);
    if (!line)
        return {};
    return TLineAndOK{true, *line};
}

fixed_lang_details_rec32 TTextStringGridVirtual::LanguageFromRow(int32_t ARow) const {
    if (!HasTexts() || ARow < 0)
        return {};
    return (*fStringArray)[static_cast<size_t>(DetailsFromRow(ARow).arraynum)].lang_and_colour.lang_details;
}

// ---- Languages, colours and style --------------------------------------------------------------

void TTextStringGridVirtual::SetOneLanguage(int32_t number, const fixed_lang_details_rec32& alang) {
    if (number < 0 || number >= Languages())
        return;
    TLangFilenameAndColour& l = (*fStringArray)[static_cast<size_t>(number)].lang_and_colour;
    l.lang_details = alang;
    // The direction is derived from the language and has to be set together with it, because
    // PaintCell reads only this flag.
    l.right_to_left = BiDiModeFromLCID(alang.LCID()) == TBiDiMode::bdRightToLeft;
    // The text's font may have changed, and with it the heights of its rows.
    ComputeHeightsAndWidths();
    Repaint();
}

void TTextStringGridVirtual::SetOneColour(int32_t number, TColor seltext, TColor selbkg, TColor text,
                                          TColor textbk) {
    // No repaint follows; PaintCell picks up the new colours when the cells are next drawn.
    // SetTheColours goes through here for each text.
    if (number < 0 || number >= Languages())
        return;
    TLangFilenameAndColour& l = (*fStringArray)[static_cast<size_t>(number)].lang_and_colour;
    l.seltext_colour = seltext;
    l.selbkg_colour = selbkg;
    l.text_colour = text;
    l.textbk_colour = textbk;
}

void TTextStringGridVirtual::SetTheColours(TColor fixed, TColor seltext, TColor selbkg, TColor text,
                                           TColor textbk) {
    FixedColor = fixed;
    Color = textbk;
    for (int32_t a = 0; a < Languages(); ++a)
        SetOneColour(a, seltext, selbkg, text, textbk);
}

void TTextStringGridVirtual::SetDefaultColours() {
    FixedColor = kSilver;
    SetOneColour(0, kWhite, kBlack, kBlack, kWhite);
}

void TTextStringGridVirtual::SetComponentStyle(uint8_t AStyle, TColor control, TColor gradient_from) {
    // Setting the style already in force leaves the colours alone, so colours chosen since then
    // through SetTheColours are kept.
    if (AStyle == fTMSStyle)
        return;
    Color = control;
    FixedColor = gradient_from;
    fTMSStyle = AStyle;
    if (fView && fView->Showing())
        fView->Repaint();
}

// ---- Selection ---------------------------------------------------------------------------------

void TTextStringGridVirtual::SetRowTo(int32_t arraynum, int32_t ARow) {
    SetRow(GridRowOf(arraynum, ARow));
}

void TTextStringGridVirtual::SelectLine(int32_t arraynum, int32_t ARow) {
    const int32_t row = GridRowOf(arraynum, ARow);
    int32_t at = 0;
    // Find also supplies the place to insert at, and a row already found is not added again.
    if (!fSelectedRows.Find(row, at))
        fSelectedRows.Insert(at, row);
}

bool TTextStringGridVirtual::RowIsSelected(int32_t ARow) const {
    int32_t at = 0;
    return fSelectedRows.Find(ARow, at);
}

// ---- Line edits --------------------------------------------------------------------------------

void TTextStringGridVirtual::CutRow(int32_t arraynum, bool DoToAll) {
    TTextLines* lines = LinesOf(arraynum);
    if (!lines)
        return;
    if (DoToAll) {
        if (fBusy)
            return;
        fBusy = true;
        if (fView)
            fView->SetBusyCursor(true);
        // Empty lines go only when there is one text. With several, removing a line would shift
        // the later ones against the lines of the other texts that share their line number.
        const bool single = Languages() == 1;
        // i advances only when a line stays, because after an erase the next line has moved to i.
        // The size is read anew each time for the same reason. A stop through panic_mode keeps the
        // lines tidied so far.
        for (size_t i = 0; i < lines->size() && panic_mode() == 0;) {
            UnicodeString tidy = TrimmedLine(StrippedDoubleSpaces((*lines)[i]));
            if (single && tidy.empty()) {
                lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                (*lines)[i] = std::move(tidy);
                ++i;
            }
            MyYieldProcess();
        }
        // Must be cleared before LinesChanged, since ComputeHeightsAndWidths returns at once while
        // fBusy is set and the heights would stay old.
        fBusy = false;
        if (fView)
            fView->SetBusyCursor(false);
        LinesChanged();
        return;
    }
    if (fBusy || Languages() != 1)
        return;
    const int32_t k = ArrayRowFromRow();
    if (k < 0 || k >= static_cast<int32_t>(lines->size()))
        return;
    const UnicodeString& line = (*lines)[static_cast<size_t>(k)];
    // An empty line is cut without asking. Any other needs a yes from OnConfirmCutLine, so with no
    // handler set it stays.
    if (line.empty() || (OnConfirmCutLine && OnConfirmCutLine(line))) {
        lines->erase(lines->begin() + k);
        LinesChanged();
    }
}

void TTextStringGridVirtual::JoinRow(int32_t arraynum, bool to_one_below) {
    if (fBusy)
        return;
    TTextLines* lines = LinesOf(arraynum);
    if (!lines)
        return;
    // The line number comes from the current row, but the text from arraynum, so the line joined
    // may be in another text than the current row's.
    const int32_t k = ArrayRowFromRow();
    const int32_t count = static_cast<int32_t>(lines->size());
    if (k < 0 || k >= count)
        return;
    const int32_t other = to_one_below ? k + 1 : k - 1;
    if (other < 0 || other >= count)
        return;
    UnicodeString& here = (*lines)[static_cast<size_t>(k)];
    UnicodeString& there = (*lines)[static_cast<size_t>(other)];
    // Asked before the marks are removed: if either line is a heading the result is one, with a
    // single pair of marks around the whole.
    const bool heading = IsHeadingLine(here) || IsHeadingLine(there);
    const UnicodeString a = StrippedOfHeadingMarks(here);
    const UnicodeString b = StrippedOfHeadingMarks(there);
    // The upper line comes first in both directions: joining "b" to "a" above it gives "a b", and
    // so does joining "a" to "b" below it.
    UnicodeString joined = to_one_below ? a + u" " + b : b + u" " + a;
    there = heading ? UnicodeString(kHeadingStart) + joined + UnicodeString(kHeadingEnd) : std::move(joined);
    // The line is emptied, not removed, so the line count stays and the texts remain matched line
    // by line.
    here.clear();
    LinesChanged();
    SetRowTo(arraynum, other);
}

void TTextStringGridVirtual::SplitRow(const TRowStringRec& ARowStringRec, UnicodeStringView LeftHalf) {
    TTextLines* lines = LinesOf(ARowStringRec.details.arraynum);
    const int32_t k = ARowStringRec.details.rownum;
    if (fBusy || !lines || k < 0 || k >= static_cast<int32_t>(lines->size()) || LeftHalf.empty())
        return;
    const UnicodeString line = (*lines)[static_cast<size_t>(k)];
    // The first occurrence of LeftHalf counts, wherever it lies; what stands before it stays in
    // the first part. For "one two" and "one" the cut is at 3, giving "one" and "two".
    const size_t at = line.find(LeftHalf);
    if (at == UnicodeString::npos)
        return;
    const size_t cut = at + LeftHalf.size();
    UnicodeString first = TrimmedLine(UnicodeStringView(line).substr(0, cut));
    UnicodeString rest = TrimmedLine(UnicodeStringView(line).substr(cut));
    // With nothing but blanks after the cut there is no second line to make, and the line is left
    // untouched, not even trimmed.
    if (rest.empty())
        return;
    (*lines)[static_cast<size_t>(k)] = std::move(rest);
    // The rest already stands at k, so inserting the first part there pushes the rest to k + 1 and
    // keeps the reading order.
    lines->insert(lines->begin() + k, std::move(first));
    LinesChanged();
}

void TTextStringGridVirtual::TrimRow(int32_t arraynum) {
    if (fBusy)
        return;
    TTextLines* lines = LinesOf(arraynum);
    const int32_t k = ArrayRowFromRow();
    if (!lines || k < 0 || k >= static_cast<int32_t>(lines->size()))
        return;
    UnicodeString& line = (*lines)[static_cast<size_t>(k)];
    // Trimming comes second because StrippedDoubleSpaces can leave one blank at either end.
    line = TrimmedLine(StrippedDoubleSpaces(line));
    LinesChanged();
}

void TTextStringGridVirtual::ToggleAsHeadingRow(int32_t arraynum) {
    TTextLines* lines = LinesOf(arraynum);
    const int32_t k = ArrayRowFromRow();
    if (fBusy || !lines || k < 0 || k >= static_cast<int32_t>(lines->size()))
        return;
    UnicodeString& line = (*lines)[static_cast<size_t>(k)];
    // An empty line becomes "<b></b>", which IsHeadingLine accepts, so a second call turns it back
    // into an empty line.
    line = IsHeadingLine(line) ? StrippedOfHeadingMarks(line)
                               : UnicodeString(kHeadingStart) + line + UnicodeString(kHeadingEnd);
    LinesChanged();
}

void TTextStringGridVirtual::LinesChanged() {
    const int32_t rows = Languages() * LargestLineCount();
    // The row count follows the longest text, so an edit to a shorter one often leaves it
    // unchanged, and the current row and selection then stay as they are.
    if (rows != fRowCount) {
        fRowCount = rows;
        fRowHeights.resize(static_cast<size_t>(rows), DefaultRowHeight);
        fRow = std::clamp(fRow, 0, std::max(0, rows - 1));
        fTopRow = std::clamp(fTopRow, 0, std::max(0, rows - 1));
        // Selected rows that no longer exist are dropped; the others keep their numbers and their
        // order.
        std::vector<int32_t> kept;
        for (const int32_t r : fSelectedRows)
            if (r < rows)
                kept.push_back(r);
        fSelectedRows.Clear();
        for (const int32_t r : kept)
            fSelectedRows.Add(r);
    }
    // Runs even when the row count is the same, since a changed line may wrap to another height.
    ComputeHeightsAndWidths();
    Repaint();
}

// ---- Positions within a text -------------------------------------------------------------------

int32_t TTextStringGridVirtual::HighlightedRowMidCharacter(int32_t array_to_search) const {
    if (fRowCount == 0)
        return 0;
    int64_t total = 0;
    for (int32_t r = 0; r <= fRow && r < fRowCount; ++r) {
        if (DetailsFromRow(r).arraynum != array_to_search)
            continue;
        if (const UnicodeString* line = LineOfRow(r))
            total += static_cast<int64_t>(line->size()) + 2;
    }
    if (DetailsFromRow(fRow).arraynum == array_to_search)
        if (const UnicodeString* line = LineOfRow(fRow))
            total -= (static_cast<int64_t>(line->size()) + 2) / 2;
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// Goes the opposite way to HighlightedRowMidCharacter: for lines of 4 and 6 characters, 10 is not
// below the first total of 6 but is below 14, so the second line is chosen. A charnum past the end
// of the text leaves the current row as it was.
void TTextStringGridVirtual::SetHighlightedRowTo(int32_t charnum, int32_t array_to_search) {
    const TTextLines* lines = LinesOf(array_to_search);
    if (!lines)
        return;
    int64_t total = 0;
    for (size_t k = 0; k < lines->size(); ++k) {
        total += static_cast<int64_t>((*lines)[k].size()) + 2;
        if (total > charnum) {
            const int32_t row = GridRowOf(array_to_search, static_cast<int32_t>(k));
            // The top row is set first to leave some rows of context above. SetRow then scrolls
            // further only if the row still does not fit.
            SetTopRow(std::max(0, row - kRowsAboveHighlight));
            SetRow(row);
            return;
        }
    }
}

// ---- Output ------------------------------------------------------------------------------------

TLineAndNumberStrs TTextStringGridVirtual::OneLineOfText(int32_t rownum, bool with_numbers) const {
    // The yield comes before the line is fetched, so the pointer below cannot be left dangling by
    // a change made during the yield.
    MyYieldProcess();
    const UnicodeString* line = LineOfRow(rownum);
    if (!line)
        return {};
    TLineAndNumberStrs out;
    out.valid = true;
    out.line = *line;
    if (with_numbers) {
        const TLangFilenameAndColour& l =
            (*fStringArray)[static_cast<size_t>(DetailsFromRow(rownum).arraynum)].lang_and_colour;
        // The number counts lines within the text, from 1: with 2 texts, rows 4 and 5 both get 3
        // and are told apart by the language name.
        out.num = u"<" + FormatThousands(static_cast<int64_t>(rownum / Languages()) + 1) + u"><" +
                  l.lang_details.language_name() + u">\t";
    }
    return out;
}

bool TTextStringGridVirtual::SavedAsText(UnicodeStringView filename, bool with_numbers, int32_t ASavefmt) {
    // Cleared before the first test, so a refusal because of a running operation or missing texts
    // answers false with no error text.
    fLastError.clear();
    if (fBusy || !HasTexts())
        return false;
    if (ASavefmt != kTextLineSaveText && ASavefmt != kTextLineSaveRTF) {
        fLastError = Format(_QBCannotWriteToX, {filename});
        return false;
    }
    const bool rtf = ASavefmt == kTextLineSaveRTF;
    // Busy while the lines are gathered: a yield must not change or replace them half-way.
    struct TBusyGuard {
        bool& busy;
        explicit TBusyGuard(bool& b) : busy(b) { busy = true; }
        // The destructor frees the grid on every way out, the early returns included.
        ~TBusyGuard() { busy = false; }
    } guard(fBusy);
    TRtfWriter writer(Font.name, Font.size);
    UnicodeString text;
    for (int32_t r = 0; r < fRowCount; ++r) {
        // The file is written only after the loop, so stopping here leaves any existing file as it
        // was.
        if (panic_mode() != 0) {
            fLastError = Format(_QBStoppedWhenProcessingX, {filename});
            return false;
        }
        const TLineAndNumberStrs one = OneLineOfText(r, with_numbers);
        // Rows past the end of a shorter text are left out and make no blank line, whereas an
        // empty line of a text is written.
        if (!one.valid)
            continue;
        if (!rtf) {
            text += one.num;
            text += one.line;
            text += u"\r\n";
            continue;
        }
        const int32_t a = DetailsFromRow(r).arraynum;
        const TLangFilenameAndColour& l = (*fStringArray)[static_cast<size_t>(a)].lang_and_colour;
        TRtfRun run;
        // The font is asked for without bold, and the line is written as held, so a heading keeps
        // its marks in both formats.
        const TDrawFont font = FontOfText(a, false);
        run.font_name = font.name;
        run.point_size = font.size;
        run.colour = l.text_colour;
        run.background = l.textbk_colour;
        writer.AppendText(one.num + one.line, run);
        writer.AppendLineBreak();
    }
    const std::string bytes = rtf ? writer.Document() : EncodeUTF16LEWithBOM(text);
    UnicodeString error;
    if (!WriteFileAtomically(filename, bytes, &error)) {
        fLastError = error.empty() ? Format(_QBCannotWriteToX, {filename}) : error;
        return false;
    }
    return true;
}

// ---- Heights, painting and the mouse -----------------------------------------------------------

TDrawFont TTextStringGridVirtual::FontOfText(int32_t arraynum, bool bold) const {
    TDrawFont font = Font;
    if (arraynum >= 0 && arraynum < Languages()) {
        const fixed_lang_details_rec32& l =
            (*fStringArray)[static_cast<size_t>(arraynum)].lang_and_colour.lang_details;
        const UnicodeString name = l.font_name();
        if (!name.empty())
            font.name = name;
        if (l.font_size() > 0)
            font.size = l.font_size();
    }
    font.bold = bold;
    return font;
}

int32_t TTextStringGridVirtual::WrapWidth(const TDrawFont& font) const {
    // Column 1's width less the margins, never below one character.
    const int32_t one = std::max(1, fMeasurer->Measure(font, u"M").width);
    // The lower bound matters before the client size is known or in a very narrow window, where
    // the width less the margins would be zero or negative.
    return std::max(one, fColWidths[1] - 2 * kLineMargin);
}

int32_t TTextStringGridVirtual::MeasuredRowHeight(int32_t ARow) const {
    const UnicodeString* line = LineOfRow(ARow);
    if (!line)
        return MinLineHeight;
    const bool heading = IsHeadingLine(*line);
    const TDrawFont font = FontOfText(DetailsFromRow(ARow).arraynum, heading);
    const UnicodeString shown = heading ? StrippedOfHeadingMarks(*line) : *line;
    // The wrapped lines as the cell would draw them, in a cell as tall as need be.
    TDrawingCanvas scratch(*fMeasurer);
    // The margins WrapWidth took off are added again, as DrawWordWrapped is given a whole cell and
    // the margin separately.
    const int32_t width = WrapWidth(font) + 2 * kLineMargin;
    // Half of INT32_MAX makes the cell practically bottomless and still leaves room for adding to
    // it without overflow.
    const TPixelRect rect{0, 0, width, INT32_MAX / 2};
    TTextLook look;
    look.font = font;
    DrawWordWrapped(scratch, shown, kLineMargin, 0, rect, kLineMargin, kWrapWordWrap, look);
    int32_t bottom = 0;
    // The row must reach down to the lowest edge of any piece of text drawn; other drawing
    // operations do not count.
    for (const TDrawOp& op : scratch.Ops())
        if (const TTextOp* t = std::get_if<TTextOp>(&op))
            bottom = std::max(bottom, t->y + fMeasurer->Measure(font, t->text).height);
    // An empty line, or a heading with nothing between its marks, gets the height of one line of
    // its font.
    if (shown.empty())
        bottom = fMeasurer->Measure(font, u"M").height;
    return std::max(MinLineHeight, bottom);
}

void TTextStringGridVirtual::ComputeHeightsAndWidths() {
    fRowsMeasured = 0;
    if (!HasTexts() || fBusy)
        return;
    const TTextLines* first = LinesOf(0);
    if (!first || first->empty())
        return;
    // The loop below yields, so the flag keeps edits out and makes a nested call return at once.
    // For the same reason PaintCell draws nothing until it is cleared.
    fBusy = true;
    if (fView)
        fView->SetBusyCursor(true);
    const int32_t largest = LargestLineCount();
    fRowCount = Languages() * largest;
    fRowHeights.resize(static_cast<size_t>(fRowCount), DefaultRowHeight);
    const TDrawFont plain = FontOfText(DetailsFromRow(0).arraynum, false);
    // Column 0 is made wide enough for the largest line number, and column 1 takes what is left.
    // This must precede the loop, as wrapping depends on the width of column 1.
    fColWidths[0] = fCol0Visible ? fMeasurer->Measure(plain, Format(u" %0.n ", {largest})).width : 0;
    fColWidths[1] = std::max(0, fClientWidth - fColWidths[0]);
    fTopRowHeightComputed = fTopRow;
    // Added in 64 bits because fScreenFulOfRows may be INT32_MAX, where a 32-bit sum would
    // overflow for any top row but 0.
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(fTopRow) + fScreenFulOfRows, fRowCount - 1);
    for (int32_t r = fTopRow; r <= last && panic_mode() == 0; ++r) {
        // Noted row by row, so after a stop through panic_mode the range claims no rows that were
        // not reached, and TopLeftChanged can tell that more are needed.
        fBottomRowHeightComputed = r;
        if (LineOfRow(r)) {
            MyYieldProcess();
            // Progress is reported at every 16th row (15, 31, 47 and so on), to keep the handler's
            // cost low.
            if ((r & 0xF) == 0xF && OnLoadProgress)
                OnLoadProgress(static_cast<int32_t>(static_cast<int64_t>(r) * 100 / fRowCount));
        }
        fRowHeights[static_cast<size_t>(r)] = MeasuredRowHeight(r);
        ++fRowsMeasured;
    }
    fBusy = false;
    if (fView)
        fView->SetBusyCursor(false);
}

void TTextStringGridVirtual::TopLeftChanged() {
    // Dividing by the least row height gives the most measured rows that fit whole: a client
    // height of 400 and a least height of 16 give 25. From here on measuring covers a screenful,
    // no longer all rows.
    fScreenFulOfRows = MinLineHeight > 0 ? fClientHeight / MinLineHeight : fRowCount;
    // Covered when every row from the top row to the last visible one was measured.
    const int32_t last_visible = std::min(fRowCount - 1, fTopRow + VisibleRowCount());
    const bool covered = fTopRow >= fTopRowHeightComputed && fTopRowHeightComputed != INT32_MAX &&
                         fBottomRowHeightComputed >= last_visible;
    if (!covered)
        ComputeHeightsAndWidths();
}

void TTextStringGridVirtual::PaintCell(TDrawingCanvas& canvas, const TPixelRect& Rect, int32_t ACol,
                                       int32_t ARow, bool highlighted) const {
    if (fBusy || !HasTexts())
        return;
    const UnicodeString* line = LineOfRow(ARow);
    const TTwoIntegers d = DetailsFromRow(ARow);
    if (!line)
        return;
    const TLangFilenameAndColour& l = (*fStringArray)[static_cast<size_t>(d.arraynum)].lang_and_colour;
    // A hidden text keeps its rows and their heights; its cells are just not drawn.
    if (!l.shown)
        return;
    if (ACol == 0) {
        TTextLook look;
        look.font = Font;
        look.colour = DrawColourOf(kBlack);
        canvas.FillRect(Rect, DrawColourOf(FixedColor));
        // Rows of different texts that hold the same line number show the same number here,
        // counted from 1.
        const UnicodeString num = Format(u"%0.n", {d.rownum + 1});
        const int32_t w = canvas.TextSize(look.font, num).width;
        // Right-aligned, with 2 pixels between the number and the cell's edge, so that digits line
        // up.
        canvas.Text(Rect.right - 2 - w, Rect.top, num, look, Rect);
        return;
    }
    const bool heading = IsHeadingLine(*line);
    const UnicodeString shown = heading ? StrippedOfHeadingMarks(*line) : *line;
    TTextLook look;
    look.font = FontOfText(d.arraynum, heading);
    look.colour = DrawColourOf(highlighted ? l.seltext_colour : l.text_colour);
    canvas.FillRect(Rect, DrawColourOf(highlighted ? l.selbkg_colour : l.textbk_colour));
    const bool rtl = l.right_to_left;
    // The lines are wrapped in reading order; each is drawn in drawing order.
    const int32_t x = rtl ? Rect.right - kLineMargin : Rect.left + kLineMargin;
    DrawWordWrapped(canvas, shown, x, Rect.top, Rect, kLineMargin, kWrapWordWrap | (rtl ? kWrapRightToLeft : 0u),
                    look);
}

void TTextStringGridVirtual::MouseDown(int32_t x, int32_t y, bool left_button) {
    if (!left_button)
        return;
    int32_t c = 0;
    int32_t r = 0;
    if (!MouseToCell(x, y, c, r))
        return;
    // The cell is noted before SetRow, which may scroll and so put another row under the same
    // point.
    drag_row = r;
    drag_col = c;
    fDragPending = true;
    fDragX = x;
    fDragY = y;
    SetRow(r);
}

// Answers true once for each press, when the movement first passes the threshold; clearing
// fDragPending keeps later moves from starting the drag again. Moving 10 pixels is not enough, 11
// in either direction is.
bool TTextStringGridVirtual::MouseMove(int32_t x, int32_t y) {
    if (!fDragPending)
        return false;
    if (std::abs(x - fDragX) <= kDragThreshold && std::abs(y - fDragY) <= kDragThreshold)
        return false;
    fDragPending = false;
    return true;
}

void TTextStringGridVirtual::MouseUp() {
    // A release before the threshold was passed ends the wait, so the press counts as a plain
    // click that chose the row.
    fDragPending = false;
}

void TTextStringGridVirtual::Repaint() const {
    if (fView)
        fView->Repaint();
}

} // namespace phrasel
