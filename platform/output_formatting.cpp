/*
 * Formats numbers and dates as display text, and turns lists of numbers into range text and back.
 * The list writer collapses runs as it walks the vector; the reader strips blanks, splits at
 * commas and expands each range. Passing the same offset as add when writing and as subtract when
 * reading restores the numbers.
 */
#include "platform/output_formatting.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/dates.h"

namespace phrasel {

UnicodeString FormattedWithDecimals(double value, int32_t decimals, bool thousands, bool as_percent,
                                    const TFormatSettings& settings) {
    decimals = std::clamp(decimals, 0, 20);
    // The * in either pattern takes the precision from args before the value, so the order here
    // matters.
    const TFormatArg args[] = {TFormatArg(decimals), TFormatArg(value)};
    UnicodeString text = Format(settings, thousands ? u"%.*n" : u"%.*f", args);
    if (as_percent)
        text += u'%';
    return text;
}

namespace {

// The search resumes behind the inserted text, so a match inside it is not replaced again. The
// searched text must not be empty.
void ReplaceAll(UnicodeString& text, UnicodeStringView what, UnicodeStringView by) {
    for (size_t at = text.find(what); at != UnicodeString::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

// Drops blanks everywhere, not just at the ends: "1 - 3" becomes "1-3", and "1 2" becomes "12".
UnicodeString Trimmed(UnicodeStringView text) {
    UnicodeString out;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t')
            out += c;
    return out;
}

// A whole non-negative number of at most nine digits.
std::optional<int32_t> ReadNumber(UnicodeStringView text) {
    // Nine digits stay below 2^31, so the sum below can't overflow.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int32_t n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    return n;
}

} // namespace

UnicodeString FormattedWithDateStr(UnicodeStringView text, TDateTime when) {
    UnicodeString out(text);
    if (out.find(u'<') == UnicodeString::npos)
        return out;
    ReplaceAll(out, kDatePlaceholder, DateToStr(when));
    ReplaceAll(out, kTimePlaceholder, TimeToStr(when));
    return out;
}

UnicodeString FormattedWithDateStr(UnicodeStringView text) {
    return FormattedWithDateStr(text, Now());
}

UnicodeString HumanAbbreviatedNumberListString(const std::vector<int32_t>& numbers, int32_t add) {
    UnicodeString out;
    const auto number = [add](int32_t n) { return Format(u"%d", {static_cast<int64_t>(n) + add}); };
    size_t i = 0;
    while (i < numbers.size()) {
        size_t last = i;
        // Widened to 64 bits so that adding 1 to the largest int32 can't overflow. A repeated
        // number ends the run: 1,1,2 gives "1,1-2".
        while (last + 1 < numbers.size() && static_cast<int64_t>(numbers[last + 1]) == numbers[last] + 1LL)
            ++last;
        if (!out.empty())
            out += u',';
        out += number(numbers[i]);
        if (last > i)
            out += u'-' + number(numbers[last]);
        i = last + 1;
    }
    return out;
}

std::vector<int32_t> HumanAbbreviatedNumberListStringAsIntegers(UnicodeStringView text, int32_t subtract) {
    std::vector<int32_t> result;
    const UnicodeString compact = Trimmed(text);
    UnicodeStringView rest(compact);
    while (!rest.empty() && static_cast<int32_t>(result.size()) < kMaxNumberListItems) {
        const size_t comma = rest.find(u',');
        const UnicodeStringView piece = rest.substr(0, comma);
        rest = comma == UnicodeStringView::npos ? UnicodeStringView() : rest.substr(comma + 1);
        const size_t dash = piece.find(u'-');
        if (dash == UnicodeStringView::npos) {
            if (const auto n = ReadNumber(piece))
                result.push_back(*n - subtract);
            continue;
        }
        // Only the first dash splits, so "1-2-3" fails on "2-3" and "-5" on its empty first half;
        // both are skipped.
        const auto first = ReadNumber(piece.substr(0, dash));
        const auto last = ReadNumber(piece.substr(dash + 1));
        if (!first || !last)
            continue;
        const int32_t step = *first <= *last ? 1 : -1;
        // The end test follows the push, so the last number is included and "4-4" gives one entry.
        // "5-3" with subtract 1 gives 4,3,2.
        for (int32_t n = *first;; n += step) {
            if (static_cast<int32_t>(result.size()) >= kMaxNumberListItems)
                break;
            result.push_back(n - subtract);
            if (n == *last)
                break;
        }
    }
    return result;
}

} // namespace phrasel
