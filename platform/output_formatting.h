#pragma once
// Small formatting helpers of the grid and its outputs: numbers with a fixed number of decimals,
// the date placeholders of page headers and footers, and lists of numbers written with ranges
// ("1-3,5") as the dialogs show and read them.

#include <cstdint>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

namespace phrasel {

// value with decimals decimal places (0 to 20), with thousands separators when asked, followed by
// "%" when as_percent; the separators are those of settings.
UnicodeString FormattedWithDecimals(double value, int32_t decimals, bool thousands, bool as_percent,
                                    const TFormatSettings& settings = DefaultFormatSettings());

// The placeholders "<date>" and "<time>" of a header or footer text replaced by the date and
// the time of when; everything else (also "<page number>") stays as it is.
inline constexpr UnicodeStringView kDatePlaceholder = u"<date>";
inline constexpr UnicodeStringView kTimePlaceholder = u"<time>";
UnicodeString FormattedWithDateStr(UnicodeStringView text, TDateTime when);
// The same with the present moment.
UnicodeString FormattedWithDateStr(UnicodeStringView text);

// The numbers, each plus add, written with ranges: runs of consecutive numbers (in the order
// given) become "first-last", the rest are joined by commas ({0,1,2,4} with add 1: "1-3,5").
UnicodeString HumanAbbreviatedNumberListString(const std::vector<int32_t>& numbers, int32_t add = 0);

// Reads such a list back, each number minus subtract ("1-3,5" with subtract 1: 0,1,2,4). Blanks
// are ignored; a range runs from its first to its last number, downwards when the first is the
// larger. Pieces that are not a number or a range of two numbers are skipped. The list is cut
// at kMaxNumberListItems numbers, so that a typed range can't ask for unbounded memory.
inline constexpr int32_t kMaxNumberListItems = 1 << 20;
std::vector<int32_t> HumanAbbreviatedNumberListStringAsIntegers(UnicodeStringView text, int32_t subtract);

} // namespace phrasel
