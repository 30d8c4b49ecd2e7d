#pragma once
// Times written in seconds ("1.5", "2,25 s") turned into milliseconds, as media tags give them.

#include <cstdint>

#include "platform/types.h"

namespace phrasel {

// The user's decimal separator ("." or ","), from the default locale's number format.
char16_t UserDecimalSeparator();

// Only the characters "0" to "9", "," and "." of the text, in their order.
UnicodeString KeepNumberCharacters(UnicodeStringView text);
// Every "," and "." that is not the decimal separator replaced by it.
UnicodeString UseLocalDecimalSeparator(UnicodeStringView text, char16_t decimal_separator);
UnicodeString UseLocalDecimalSeparator(UnicodeStringView text);

// The milliseconds written in the text as seconds with an optional decimal part, either "." or ","
// serving as the decimal separator; letters and other characters are dropped first. A blank text
// gives 0 and leaves success as it was. A text that is not one number (no digits, two separators,
// too large) gives 0 with success False. The number is taken in single precision, multiplied by
// 1000 in single precision and rounded to the nearest integer, halves to even.
int64_t SecondsTextToMilliseconds(UnicodeStringView text, bool& success);

} // namespace phrasel
