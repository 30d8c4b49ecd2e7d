/*
 * Small helpers for list entries and their columns: a search of category records, a table from
 * list type to column number, a contrast check that may replace a text colour, and two word tests.
 * None keeps state of its own, but the stored-word compare asks for the process-wide flags on each
 * call. Both word tests answer 0 for success, so their results can't be used as booleans.
 */
#include "framework/result_list_parts.h"

#include <algorithm>
#include <cstdlib>

#include "platform/compare.h"

namespace phrasel {

int32_t TStringColumnAndColourList::IndexOfColumn(int32_t col) const {
    // Add accepts a second record for the same column, and this search then answers the earlier
    // one.
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].column == col)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t PredefinedSetColumnNumber(TListType list_type) {
    // The "Set" column of each list type's standard headings (framework/headings.cpp).
    switch (list_type) {
    case 0: // word list and the types that take its headings
    case 6:
    case 7:
    case 8:
    case 9:
    case 23:
        return 7;
    case 1: // key words
        return 10;
    case 2: // key-words database
    case 3: // consistency relations
        return 7;
    case 4: // detailed consistency
        return 5;
    case 5: // collocates
        return 4;
    case 10: // concordance
        return 2;
    case 13: // clusters
        return 3;
    case 15: // associates
        return 5;
    case 28: // mutual information
        return 14;
    case 33: // chargrams
        return 8;
    default:
        return -1;
    }
}

namespace {

// Perceived brightness 0..255 of a 0x00BBGGRR colour.
int32_t Brightness(TColor c) {
    const int32_t r = static_cast<int32_t>(c & 0xFF);
    const int32_t g = static_cast<int32_t>((c >> 8) & 0xFF);
    const int32_t b = static_cast<int32_t>((c >> 16) & 0xFF);
    // The weights sum to 1000, so the result stays within 0..255; pure green gives 149685 / 1000 =
    // 149.
    return (r * 299 + g * 587 + b * 114) / 1000;
}

} // namespace

void ForceColoursToDiffer(TColor& text_colour, TColor& background_colour) {
    constexpr int32_t kLeastDifference = 64;
    const int32_t text = Brightness(text_colour);
    const int32_t background = Brightness(background_colour);
    if (std::abs(text - background) >= kLeastDifference)
        return;
    // Grey 100 on grey 150 differs by 50, so the text turns black. Splitting at 128 leaves a
    // difference of at least 128.
    text_colour = background >= 128 ? RGBColour(0, 0, 0) : RGBColour(255, 255, 255);
}

int32_t CompareStoredWords(uint32_t lcid, UnicodeStringView a, UnicodeStringView b) {
    return CompareStringByFlags(lcid, static_cast<uint32_t>(my_default_sort()), a, b);
}

int32_t ComparePosWide(uint32_t /*lcid*/, UnicodeStringView word, UnicodeStringView base, bool at_start,
                       bool at_end, bool is_number) {
    if (is_number)
        return std::any_of(word.begin(), word.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) ? 0
                                                                                                        : 1;
    // Without this test an empty base would match every word, as starts_with, ends_with and find
    // all succeed on it.
    if (word.empty() || base.empty())
        return 1;
    // With both flags set only the start is tested.
    if (at_start)
        return word.starts_with(base) ? 0 : 1;
    if (at_end)
        return word.ends_with(base) ? 0 : 1;
    return word.find(base) != UnicodeStringView::npos ? 0 : 1;
}

} // namespace phrasel
