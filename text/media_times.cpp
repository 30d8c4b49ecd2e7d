/*
 * Turns a time written in seconds into whole milliseconds. The text is reduced to digits and
 * separators, both separator characters are made the user's decimal separator, and the result is
 * parsed as one plain number. SecondsTextToMilliseconds drives the other functions, which keep no
 * state, so each call asks the default locale again.
 */
#include "text/media_times.h"

#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace phrasel {

char16_t UserDecimalSeparator() {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, uloc_getDefault(), nullptr, &status);
    // The full stop stays when the formatter cannot be opened or the locale's symbol is neither a
    // comma nor a full stop.
    char16_t separator = u'.';
    if (U_SUCCESS(status)) {
        UChar symbol[8];
        int32_t n = unum_getSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 8, &status);
        if (U_SUCCESS(status) && n == 1 && (symbol[0] == u',' || symbol[0] == u'.'))
            separator = symbol[0];
    }
    if (format)
        unum_close(format);
    return separator;
}

UnicodeString KeepNumberCharacters(UnicodeStringView text) {
    UnicodeString kept;
    for (char16_t c : text)
        if ((c >= u'0' && c <= u'9') || c == u',' || c == u'.')
            kept.push_back(c);
    return kept;
}

UnicodeString UseLocalDecimalSeparator(UnicodeStringView text, char16_t decimal_separator) {
    UnicodeString result(text);
    for (char16_t& c : result)
        if ((c == u',' || c == u'.') && c != decimal_separator)
            c = decimal_separator;
    return result;
}

UnicodeString UseLocalDecimalSeparator(UnicodeStringView text) {
    return UseLocalDecimalSeparator(text, UserDecimalSeparator());
}

int64_t SecondsTextToMilliseconds(UnicodeStringView text, bool& success) {
    size_t first = 0;
    while (first < text.size() && text[first] <= u' ')
        ++first;
    if (first == text.size())
        return 0;

    const char16_t separator = UserDecimalSeparator();
    // "2,25 s" becomes 2.25 and gives 2250. "1,234.5" ends up with two equal separators and is
    // refused, so digit grouping is not read.
    const UnicodeString number = UseLocalDecimalSeparator(KeepNumberCharacters(text), separator);
    // The text now holds digits and separators only; it is one number when it has at most one
    // separator and at least one digit.
    std::string ascii;
    int separators = 0;
    bool digits = false;
    for (char16_t c : number) {
        if (c == separator) {
            ++separators;
            // from_chars ignores the locale and takes only a full stop, whatever the user's
            // separator is.
            ascii.push_back('.');
        } else {
            digits = true;
            ascii.push_back(static_cast<char>(c));
        }
    }
    float seconds = 0;
    success = false;
    if (!digits || separators > 1)
        return 0;
    auto [end, ec] =
        std::from_chars(ascii.data(), ascii.data() + ascii.size(), seconds, std::chars_format::fixed);
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(seconds))
        return 0;
    // A finite number of seconds can still overflow when multiplied, so the product is checked
    // before the cast to int64_t, which is undefined out of range.
    const float milliseconds = seconds * 1000.0f;
    // Beyond about 292 million years the milliseconds do not fit.
    if (!std::isfinite(milliseconds) || milliseconds >= 9.2e18f)
        return 0;
    success = true;
    return static_cast<int64_t>(std::nearbyint(milliseconds));
}

} // namespace phrasel
