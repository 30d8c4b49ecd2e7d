/*
 * Builds what a grid shows for one cell of a result list and computes the figures kept with its
 * columns. DrawgridDataRec is the way in: it takes the column's heading, fills the fixed cells,
 * turns the grid row into a data row, then adds the entry's flags and the value of a formula
 * column. EntryDetailsAsString goes through the same call to put a row into text. Category edits
 * go to the entries and mark the list modified, while column totals are stored in the shared
 * headings. Long loops yield, so counts are read again as they run.
 */
#include "framework/cell_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "framework/parser.h"
#include "framework/result_list_base.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

constexpr UnicodeStringView kUnitName = u"work_QB_base";
// The most blocks of rows the column statistics have slots for.
constexpr int32_t kMaxDivisions = 12;
// Slots 0 to 4 hold sum, maximum, minimum, mean and standard deviation; the blocks follow, so 12
// blocks fill slots 5 to 16.
constexpr int32_t kFirstBlockSlot = 5;

// a, a tab and b; just b when a is empty.
UnicodeString AddWithTab(const UnicodeString& a, const UnicodeString& b) {
    if (a.empty())
        return b;
    UnicodeString result = a;
    result += u'\t';
    result += b;
    return result;
}

// Kind 0 is a column computed by a formula; kind 1 is what NewSetColumnAddedNum counts as a set
// column, and it gets no number here.
bool IsFormulaColumn(const grid_head_type32& h) {
    return h.extra_computed() && h.extra_column_kind() == 0;
}

} // namespace

// The heading must already be in d, since its decimals choose the kind of cell. An error marker
// becomes text with the value set to 0, so it is never drawn as a number.
void PutCellNumber(drawgrid_data_rec& d, long double v) {
    if (IsFormulaErrorMarker(v)) {
        d.kind = kCellText;
        d.value = 0;
        d.text = UnicodeString(FormulaErrorMarker());
        return;
    }
    d.value = static_cast<float>(v);
    d.kind = d.heading.decimals() > 0 ? kCellDecimals : kCellNumber;
}

void PutColouredCellNumber(drawgrid_data_rec& d, long double v) {
    PutCellNumber(d, v);
    if (d.heading.colour_percentages() && GetShouldColourPercentages())
        d.heading.Settext_colour(GetAPercentageColour(static_cast<int32_t>(std::lround(d.value))));
}

// ---- The base fill of a cell ---------------------------------------------------------------------

drawgrid_data_rec TQBBaseDataClass::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                    bool /*textOnly*/) {
    drawgrid_data_rec d;
    // A busy list gives a blank record and its headings and entries are not touched. ARow is still
    // lowered, so the caller gets a data row back on either path.
    if (ListBusy()) {
        ARow -= 1;
        return d;
    }
    d.heading = OneGridHeading(ACol);
    d.data_column = d.heading.original_column();
    d.data_row = ARow;
    if (ARow == 0 && d.data_column == 0) {
        d.fixed_cell = true;
        d.heading.Setalignment(2);
        d.kind = kCellText;
        d.text = UnicodeString(_QBN);
    } else if (ARow == 0) {
        TopRowDataRec(ACol, d);
    } else if (ARow > 0 && d.data_column <= 0 && ACol == 0) {
        LeftmostColumnDataRec(ARow, d);
    }
    d.main_word_column = MainWordColumn() == d.data_column;
    // ARow arrives as a grid row, with 0 for the headings, and leaves as a data row: grid row 1
    // becomes 0 and the heading row -1, which has no entry. The fixed cells above need the grid
    // row, so this must come after them.
    ARow -= 1;
    const int32_t overall_rows = OverallCount();
    d.has_entry = ARow >= 0 && ARow < overall_rows + Count();
    if (d.has_entry) {
        // The overall rows above the entries have no flags; every other row has its own entry's.
        if (ARow >= overall_rows) {
            const int32_t index = ConvertedForFrequency(ARow, aGridKind);
            if (index >= 0 && index < Count())
                PutSpecialFeatures(index, d);
        }
        // Numbers are asked for by data row, as the list's formulas count rows.
        if (!d.fixed_cell && IsFormulaColumn(d.heading))
            PutCellNumber(d, NumericalData(d.data_column, ARow));
    }
    return d;
}

void TQBBaseDataClass::TopRowDataRec(int32_t /*ACol*/, drawgrid_data_rec& d) {
    d.fixed_cell = true;
    d.kind = kCellText;
    d.text = d.heading.caption;
}

// ARow is still the grid row here, so the first row below the headings is numbered 1. The column's
// own typeface, alignment and decimals are overridden for this cell.
void TQBBaseDataClass::LeftmostColumnDataRec(int32_t ARow, drawgrid_data_rec& d) {
    d.fixed_cell = true;
    d.kind = kCellNumber;
    d.heading.Settypeface(0);
    d.heading.Setalignment(2);
    d.heading.Setdecimals(0);
    d.value = static_cast<float>(ARow);
}

// Only the kind is set, by the same rule as in PutCellNumber; a heading that is not numeric leaves
// the kind as it was.
void TQBBaseDataClass::SetDDT_Type(drawgrid_data_rec& d) {
    if (d.heading.numeric())
        d.kind = d.heading.decimals() > 0 ? kCellDecimals : kCellNumber;
}

// Packs the state of an entry into bits: 1 has joined entries, 2 joined elsewhere, 4 deleted, 8
// matched, 16 extra fonts, 32 or 64 marking, 128 a coloured category. A deleted entry with marking
// 1 gives 4 + 64 = 68. An index outside the entries throws, so callers check it first; an entry
// with no private object gives 0.
uint8_t TQBBaseDataClass::SpecialFeatures(int32_t index) const {
    if (index < 0 || index >= Count())
        throw EAssertionFailed(
            Format(u"trying to get Special Features index %d (Count = %d)", {index, Count()}), kUnitName);
    const TQBBaseListObject* entry = GetEntry(index);
    if (!entry || !entry->privateobj)
        return 0;
    const TPrivateObj& p = *entry->privateobj;
    uint8_t flags = 0;
    if (!p.joinlist.empty())
        flags |= 1;
    if (p.JoinedElsewhere())
        flags |= 2;
    if (p.Deleted())
        flags |= 4;
    if (p.Matched())
        flags |= 8;
    if (p.ExtraFontList.Count() > 0)
        flags |= 16;
    // Marking 1 has a bit of its own and every other non-zero marking shares 32, so the two bits
    // are never set together. PutSpecialFeatures turns them back into 1 and 2.
    if (p.Marcacao() == 1)
        flags |= 64;
    else if (p.Marcacao() != 0)
        flags |= 32;
    for (int32_t i = 0; i < p.annotations.Count(); ++i)
        if (p.annotations.Items(i).colour != 0) {
            flags |= 128;
            break;
        }
    return flags;
}

void TQBBaseDataClass::PutSpecialFeatures(int32_t index, drawgrid_data_rec& d) const {
    const uint8_t flags = SpecialFeatures(index);
    if (flags == 0)
        return;
    // Bit 128 says only that some category of the entry has a colour. The colour for this very
    // column is looked up here, and a 0 leaves the background alone.
    if ((flags & 128) != 0 && fColumnSetnums.IndexOf(d.data_column) >= 0) {
        const int32_t colour = GetACategoryColour(index, d.data_column);
        if (colour != 0) {
            d.heading.Setbackground_colour(static_cast<TColor>(colour));
            d.heading.Setcategory_background(1);
        }
    }
    d.deleted = (flags & 4) != 0;
    if ((flags & 64) != 0)
        d.marking = 1;
    else if ((flags & 32) != 0)
        d.marking = 2;
    d.matched = (flags & 8) != 0;
    d.has_joined = (flags & 1) != 0;
    d.joined_elsewhere = (flags & 2) != 0;
    if ((flags & 16) != 0)
        d.extra_fonts = ExtraFontListOf(index);
}

// Answers 0, as for an unsorted column, while the list is busy, before there are headings and for
// a column outside them.
uint8_t TQBBaseDataClass::ColumnSortMarker(int32_t col) const {
    if (ListBusy() || !fGridHeadings || col < 0 || col >= fGridHeadings->Count())
        return 0;
    return fGridHeadings->GetHeading(col).sort_marker();
}

UnicodeString TQBBaseDataClass::EntryDetailsAsString(int32_t index) {
    UnicodeString result;
    const int32_t columns = fGridHeadings ? fGridHeadings->Count() : 0;
    for (int32_t col = 1; col < columns; ++col) {
        const grid_head_type32 h = fGridHeadings->GetHeading(col);
        // Hidden columns and those narrower than 3 are left out of the text.
        if (!h.visible() || h.width() < 3)
            continue;
        // DrawgridDataRec lowers the row it is given, so each column needs a fresh copy; with a
        // shared variable every column would read one row further up.
        int32_t row = index;
        const drawgrid_data_rec d = DrawgridDataRec(col, row, BaseGridKind, true);
        UnicodeString line = h.caption + u": ";
        switch (d.kind) {
        case kCellText:
            line += d.prefix + d.text + d.suffix;
            break;
        case kCellNumber:
        case kCellDecimals: {
            // The format is built from the column's decimals: 2 gives "%.2n".
            const UnicodeString templ = u"%." + UTF8ToUnicode(std::to_string(h.decimals())) + u"n";
            line += Format(templ, {static_cast<double>(d.value)});
            break;
        }
        case kCellJulianDate:
            line += d.julian_date == 0 ? UnicodeString(u"??")
                                       : JulianToStringRemovingConst(h.date_basis(), d.julian_date);
            break;
        default:
            break;
        }
        result = AddWithTab(result, line);
    }
    return result;
}

// ---- Categories ------------------------------------------------------------------------------------

TStringColumnAndColourRec TQBBaseDataClass::GetACategoryAndColour(int32_t index, int32_t col) const {
    // The entry is used without a check, so the index must be that of an existing entry; the other
    // category methods need the same.
    return GetEntry(index)->GetCategory(col);
}

int32_t TQBBaseDataClass::GetACategoryColour(int32_t index, int32_t col) const {
    return GetACategoryAndColour(index, col).colour;
}

UnicodeString TQBBaseDataClass::GetACategoryString(int32_t index, int32_t col) const {
    return GetACategoryAndColour(index, col).text;
}

void TQBBaseDataClass::SetACategoryAndColour(int32_t index, const TStringColumnAndColourRec& Value) {
    TQBBaseListObject* entry = GetEntry(index);
    // The list counts as modified even when the new value equals the old one.
    fModified = true;
    entry->SetCategory(Value);
}

void TQBBaseDataClass::SetACategoryColour(int32_t index, int32_t col, int32_t background_colour) {
    TQBBaseListObject* entry = GetEntry(index);
    fModified = true;
    entry->SetCategoryColour(background_colour, col);
}

void TQBBaseDataClass::SetACategoryString(int32_t index, int32_t col, UnicodeStringView Value) {
    TQBBaseListObject* entry = GetEntry(index);
    fModified = true;
    entry->SetCategoryString(Value, col);
}

void TQBBaseDataClass::ClearACategory(int32_t index, int32_t col) {
    // Reading first keeps a row with nothing to clear from marking the list as modified.
    const TStringColumnAndColourRec rec = GetACategoryAndColour(index, col);
    if (rec.colour > 0 || !rec.text.empty())
        SetACategoryAndColour(index, {col, 0, UnicodeString()});
}

void TQBBaseDataClass::ClearCategories(int32_t col) {
    // Count is read again each time: a yield may let rows go.
    for (int32_t index = 0; index < Count(); ++index) {
        ClearACategory(index, col);
        MyYieldProcess();
    }
}

// ---- Column statistics ---------------------------------------------------------------------------

void TQBBaseDataClass::ComputeColumnTotals(int32_t divisions) {
    // With no divisions asked for, only the flag is dropped; the totals already in the headings
    // stay there.
    fColumnTotalsComputed = divisions > 0;
    if (divisions <= 0)
        return;
    divisions = std::min(divisions, kMaxDivisions);
    TGridHeaderList& headings = *fGridHeadings;
    const int32_t columns = headings.Count();
    for (int32_t s = 0; s < columns; ++s)
        headings.SetColumnTotals(s, TColumnTotals{});

    struct TWorking {
        int64_t n = 0; // values seen (error markers are no values)
        long double total = 0, maximum = 0, minimum = 0, mean = 0, squares = 0;
        std::array<long double, kMaxDivisions> blocks{};
    };
    std::vector<TWorking> work(static_cast<size_t>(std::max(columns, 0)));
    // The original column to read for each displayed column, -1 for those that are not numeric and
    // for column 0, which are skipped below.
    std::vector<int32_t> source(work.size(), -1);
    for (int32_t s = 1; s < columns; ++s) {
        const grid_head_type32 h = headings.GetHeading(s);
        if (h.numeric())
            source[static_cast<size_t>(s)] = h.original_column();
    }

    const int32_t count = Count();
    // The block length is kept as a fraction so that the rows spread evenly. With 10 rows and 4
    // divisions it is 2.5: rows 0 to 2 go to block 0, 3 and 4 to block 1, 5 to 7 to block 2, 8 and
    // 9 to block 3.
    const long double block = static_cast<long double>(count) / divisions;
    // Count is checked again on each pass because the yield at the end of the loop may let rows
    // go.
    for (int32_t i = 0; i < count && i < Count(); ++i) {
        const int32_t b = std::min(static_cast<int32_t>(i / block), divisions - 1);
        for (int32_t s = 1; s < columns; ++s) {
            if (source[static_cast<size_t>(s)] < 0)
                continue;
            const long double v = NumericalData(source[static_cast<size_t>(s)], i);
            if (!std::isfinite(v))
                continue;
            TWorking& w = work[static_cast<size_t>(s)];
            if (w.n == 0) {
                w.maximum = v;
                w.minimum = v;
            } else {
                w.maximum = std::max(w.maximum, v);
                w.minimum = std::min(w.minimum, v);
            }
            w.blocks[static_cast<size_t>(b)] += v;
            w.total += v;
            // Running mean and sum of squared deviations, in one pass. The order matters: delta
            // needs the old mean, and n must still be the count before this value. Values 2, 4, 6
            // give means 2, 3, 4 and squares 0, 2, 8.
            const long double delta = v - w.mean;
            w.squares += delta * delta * w.n / (w.n + 1);
            w.mean += delta / (w.n + 1);
            ++w.n;
        }
        MyYieldProcess();
    }

    for (int32_t s = 1; s < columns && s < headings.Count(); ++s) {
        TColumnTotals totals{};
        const TWorking& w = work[static_cast<size_t>(s)];
        if (source[static_cast<size_t>(s)] >= 0 && w.n > 0) {
            totals[0] = static_cast<float>(w.total);
            totals[1] = static_cast<float>(w.maximum);
            totals[2] = static_cast<float>(w.minimum);
            totals[3] = static_cast<float>(w.mean);
            // The sample deviation, dividing by n - 1: squares of 8 from three values give 2. A
            // single value has no spread and gives 0.
            totals[4] = w.n > 1 ? static_cast<float>(std::sqrt(w.squares / (w.n - 1))) : 0.0f;
            // Each block's share of the column's sum in percent: blocks of 30 and 10 give 75 and
            // 25. A sum of zero leaves the shares at 0 instead of dividing by it.
            if (w.total != 0)
                for (int32_t b = 0; b < divisions; ++b)
                    totals[static_cast<size_t>(kFirstBlockSlot + b)] =
                        static_cast<float>(w.blocks[static_cast<size_t>(b)] * 100 / w.total);
        }
        headings.SetColumnTotals(s, totals);
    }
}

// ---- Other operations ----------------------------------------------------------------------------

TQBLongintList TQBBaseDataClass::CopyOfTheSelectedRows(const TQBLongintList& AList,
                                                       const TGridRect& Selection,
                                                       grid_alternatives grid_type) {
    TQBLongintList rows;
    // An explicit list of rows takes precedence over the selected range. Both hold grid rows,
    // hence the - 1 before conversion; the range includes its bottom row.
    if (AList.Count() > 0) {
        for (int32_t i = 0; i < AList.Count(); ++i)
            rows.Add(ConvertedForFrequency(AList.Items(i) - 1, grid_type));
    } else {
        for (int32_t r = Selection.Top; r <= Selection.Bottom; ++r)
            rows.Add(ConvertedForFrequency(r - 1, grid_type));
    }
    return rows;
}

long double TQBBaseDataClass::GetParsedValue(int32_t n, int32_t R, int32_t c) {
    TParseFormulaHandler& handler = ParseFormulaHandler();
    // A formula number outside the translated strings gives 1, not an error marker.
    if (n < 0 || n >= static_cast<int32_t>(handler.Translated_Strings().size()))
        return 1.0L;
    // The handler takes the column before the row, the reverse of this method's own parameters.
    return handler.GetComputedValue(n, this, c, R, ValuNodeClassOf<TGeneralValue>());
}

bool TQBBaseDataClass::NewParseStringAdded(UnicodeStringView input_string) {
    return ParseFormulaHandler().Translate_A_String(GridHeadings(), input_string);
}

int32_t TQBBaseDataClass::NewSetColumnAddedNum() {
    TListBusyScope busy(*this);
    try {
        // A predefined set column of this list type counts as the first. With one of those and two
        // more found in the loop, k is 3 and the new column gets number 4.
        int32_t k = PredefinedSetColumnNumber(ListType()) >= 0 ? 1 : 0;
        const TGridHeaderList& headings = GridHeadings();
        for (int32_t s = headings.NonExtraComputedColumns() + 1; s < headings.Count(); ++s) {
            const grid_head_type32 h = headings.GetHeading(s);
            if (h.extra_computed() && h.extra_column_kind() == 1)
                ++k;
        }
        return k + 1;
    } catch (const std::exception&) {
        // Any standard exception from the count reaches the caller as EListError, without its own
        // message.
        throw EListError("Failed to add Set column");
    }
}

} // namespace phrasel
