/*
 * Turns one cell record into its display text, rewriting the record in place. The formatter
 * switches on the record's kind, takes column settings from the record's own heading, and asks the
 * grid for the locale, number settings and status-bar handlers. Text columns pass through the case
 * helpers, where title casing works one code point at a time.
 */
#include "grid/decimal_format.h"

#include <cmath>
#include <vector>

#include "framework/parser.h"
#include "framework/plot_data_list.h"
#include "grid/result_grid.h"
#include "platform/casing.h"
#include "platform/dates.h"
#include "platform/messages.h"
#include "platform/output_formatting.h"
#include "platform/timeline_data.h"

namespace phrasel {

namespace {

// Only these characters part words for TitleCased; a hyphen or an apostrophe does not, so
// "WELL-KNOWN" becomes "Well-known".
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x00A0 || c == 0x3000;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

UnicodeString InBrackets(UnicodeStringView text) {
    UnicodeString s = u"(";
    s += text;
    s += u')';
    return s;
}

} // namespace

UnicodeString TitleCased(UnicodeStringView text, uint32_t lcid) {
    const UnicodeString lower = Lowercase(text, lcid);
    UnicodeString out;
    out.reserve(lower.size());
    bool word_start = true;
    for (size_t i = 0; i < lower.size();) {
        // A surrogate pair is taken as one piece so that Uppercase gets the whole character. A
        // high surrogate at the very end counts as one unit, which keeps the view inside the
        // string.
        const size_t n = IsHighSurrogate(lower[i]) && i + 1 < lower.size() ? 2 : 1;
        const UnicodeStringView ch(lower.data() + i, n);
        if (IsBlank(lower[i])) {
            out += ch;
            word_start = true;
        } else if (word_start) {
            out += Uppercase(ch, lcid);
            // The first non-blank character uses up the word start even when it has no upper case:
            // "3RD FLOOR" gives "3rd Floor".
            word_start = false;
        } else {
            out += ch;
        }
        i += n;
    }
    return out;
}

void DecimalFormatCell(TQBAdvStringGrid& grid, drawgrid_data_rec& aData, int32_t /*ACol*/, int32_t ARow) {
    grid_head_type32& h = aData.heading;
    if (ARow == 0 && h.alignment() >= 4 && h.alignment() <= 7)
        h.Setalignment(0);
    const uint32_t lcid = grid.Language().LCID();
    switch (aData.kind) {
    case kCellText:
        if (ARow >= 1 && h.case_changeable()) {
            switch (h.case_kind()) {
            case 0:
                aData.text = Uppercase(aData.text, lcid);
                break;
            case 1:
                aData.text = TitleCased(aData.text, lcid);
                break;
            case 2:
                aData.text = Lowercase(aData.text, lcid);
                break;
            default:
                break;
            }
        }
        break;
    case kCellNumber:
    case kCellDecimals:
        // A formula error compares false with any threshold; it is shown, not hidden.
        if (std::isnan(aData.value)) {
            aData.kind = kCellText;
            // The threshold is compared with the raw value, before formatting: with threshold 5
            // and two decimals, 5 is shown but 4.996 is hidden.
            aData.text = UnicodeString(FormulaErrorMarker());
        } else if (aData.value >= h.threshold()) {
            aData.text = FormattedWithDecimals(aData.value, h.decimals(), grid.separating_thousands && !grid.DoingExcel,
                                               aData.as_percent, grid.GridFormatSettings);
        } else {
            // Only the text is emptied; kind and value stay, so the record still counts as a
            // number.
            aData.text.clear();
        }
        break;
    case kCellPlot:
        if (grid.DataIsForStatusbar && grid.On_GetPlotDataAsString) {
            // Stands in for a null plot_data, since the handler is passed the dereferenced data.
            static const std::vector<TV2GeneralPlotDataRec> kNoHits;
            aData.text = grid.On_GetPlotDataAsString(grid, aData.plot_data ? *aData.plot_data : kNoHits);
        } else {
            aData.text = InBrackets(_QBPLotData);
        }
        break;
    case kCellJulianDate:
        aData.kind = kCellText;
        // Zero means no date and must be caught before the conversion.
        aData.text = aData.julian_date == 0 ? UnicodeString(u"??")
                                            : JulianToStringRemovingConst(h.date_basis(), aData.julian_date);
        break;
    case kCellTimeline:
        if (grid.DataIsForStatusbar && grid.On_GetTimeLineDataAsString) {
            static const TTimeLineDataRec kNoPeriods;
            aData.text = grid.On_GetTimeLineDataAsString(grid, aData.timeline ? *aData.timeline : kNoPeriods);
        } else {
            aData.text = InBrackets(_QBTimeLineData);
        }
        break;
    // Other kinds keep the text they came with.
    default:
        break;
    }
}

} // namespace phrasel
