/*
 * Turns a template and a list of typed arguments into one char16_t string. Format walks the
 * template once, reads a specifier into a TFormatSpecifier, has ArgumentText write the argument
 * and leaves the filling up to the width to Pad. Numbers are first written as ASCII by
 * std::to_chars, which pays no heed to the C locale, and then get the separators of
 * TFormatSettings. A failure becomes a bracketed marker in the result, so the specifiers after it
 * are still worked out. The overloads without settings and FormatThousands share the object that
 * DefaultFormatSettings returns.
 */
#include "platform/messages.h"

#include <charconv>
#include <cmath>

namespace phrasel {

namespace {

// Widths and precisions above this are taken as faults in the template, not as requests for
// megabytes of padding.
constexpr int32_t kMaxWidth = 4096;

struct TFormatSpecifier {
    // The starting values stand for a bare specifier. An fType of 0 matches no case in
    // ArgumentText, so a specifier whose type was never set is refused.
    bool fLeft = false;
    int32_t fWidth = -1;     // -1: none
    int32_t fPrecision = -1; // -1: none
    char16_t fType = 0;
};

void AppendAscii(UnicodeString& out, std::string_view text) {
    // The step through unsigned char keeps a byte above 127 from being widened as a negative
    // number.
    for (char c : text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// Digits of an unsigned value in base 10 or 16.
std::string Digits(uint64_t value, int base, bool upper) {
    // The longest result is the 20 digits of 18446744073709551615, so std::to_chars can't run out
    // of room and its error code needs no check.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string digits(buffer, result.ptr);
    if (upper)
        for (char& c : digits)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
    return digits;
}

// Inserts the thousands separator into a run of integer digits.
UnicodeString GroupThousands(std::string_view digits, char16_t separator) {
    UnicodeString out;
    out.reserve(digits.size() + digits.size() / 3);
    // The count of digits still to come decides where a separator goes: in "1234567" six are left
    // at i = 1 and three at i = 4, which gives 1,234,567. The caller must take off the sign first,
    // as it would count as a digit. A separator of 0 turns the grouping off.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0 && separator != 0)
            out.push_back(separator);
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return out;
}

// A floating value in fixed, scientific or general form, with the given decimal separator and,
// for fixed form, optional thousands grouping. Infinite and undefined values are written as
// INF, -INF and NAN.
UnicodeString FloatText(double value, char16_t type, int precision, const TFormatSettings& settings) {
    if (std::isnan(value))
        return u"NAN";
    if (std::isinf(value))
        return value < 0 ? u"-INF" : u"INF";
    std::chars_format format = std::chars_format::fixed;
    if (type == u'e')
        format = std::chars_format::scientific;
    else if (type == u'g')
        format = std::chars_format::general;
    // General form counts significant digits, of which there must be at least one: 1234 with
    // precision 0 is written as 1e+03.
    if (type == u'g' && precision == 0)
        precision = 1;
    // Fixed form of a value near the top of the double range has 309 digits before the point.
    char buffer[400 + 64];
    // With the decimals held to 64, the longest text is a sign, 309 digits, a point and 64
    // decimals: 375 of the buffer's 464 places. "%.100f" therefore writes 64 decimals.
    int limited = precision > 64 ? 64 : precision;
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, limited);
    if (result.ec != std::errc())
        return u"[%?]";
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    // Zero decimals of a negative value that rounds to zero give "-0"; write "0".
    bool negative = !text.empty() && text[0] == '-';
    // The sign comes off before the digits are grouped. For -0.001 with two decimals the text is
    // "-0.00"; nothing but zeros and the point remains, so the result is "0.00".
    if (negative) {
        text.remove_prefix(1);
        if (text.find_first_not_of("0.") == std::string_view::npos)
            negative = false;
    }

    UnicodeString out;
    if (negative)
        out.push_back(u'-');
    size_t point = text.find('.');
    // General form can have an exponent and no point: "1e+20" splits into the integer "1" and the
    // rest "e+20", so the exponent is never grouped.
    size_t int_end = point != std::string_view::npos ? point : text.find_first_of("eE");
    if (int_end == std::string_view::npos)
        int_end = text.size();
    std::string_view integer = text.substr(0, int_end);
    if (type == u'n')
        out += GroupThousands(integer, settings.ThousandSeparator);
    else
        AppendAscii(out, integer);
    std::string_view rest = text.substr(int_end);
    // Just the point is exchanged for the separator of the settings; decimals and exponent are
    // copied as they are.
    if (!rest.empty() && rest[0] == '.') {
        out.push_back(settings.DecimalSeparator);
        rest.remove_prefix(1);
    }
    AppendAscii(out, rest);
    return out;
}

// The text of one argument as the type wants it; false when the argument does not fit the type.
bool ArgumentText(const TFormatArg& arg, const TFormatSpecifier& specifier, const TFormatSettings& settings,
                  UnicodeString& out) {
    // Each refusal returns before out is written, so a caller that gets false finds out unchanged.
    switch (specifier.fType) {
    case u'd':
    case u'u':
    case u'x':
    case u'X': {
        bool negative = false;
        uint64_t magnitude = 0;
        if (arg.Kind() == TFormatArg::TKind::kInt) {
            int64_t v = arg.AsInt();
            negative = v < 0;
            // Subtracting from 0 in unsigned arithmetic also works for the lowest int64, whose
            // size, 9223372036854775808, no int64 can hold; negating v itself would overflow.
            magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        } else if (arg.Kind() == TFormatArg::TKind::kUInt) {
            magnitude = arg.AsUInt();
        } else if (arg.Kind() == TFormatArg::TKind::kFloat) {
            // A floating value is taken for an integer type if nothing would be lost: 3.0 is
            // written as 3, while 3.5 is refused and ends in a marker.
            double v = arg.AsFloat();
            // 2^63 as a double: every whole double below it in size fits an int64.
            if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) >= 9223372036854775808.0)
                return false;
            int64_t whole = static_cast<int64_t>(v);
            negative = whole < 0;
            magnitude = negative ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
        } else {
            return false;
        }
        bool hex = specifier.fType == u'x' || specifier.fType == u'X';
        // For -1 the magnitude 1 turns into sixteen f digits. The minus is dropped because the bit
        // pattern already carries it.
        if (hex && negative) {
            // Hexadecimal shows the 64-bit two's complement, as a cast to unsigned would.
            magnitude = 0 - magnitude;
            negative = false;
        }
        std::string digits = Digits(magnitude, hex ? 16 : 10, specifier.fType == u'X');
        // The zeros go in before the sign is added, so "%.3d" of -7 gives -007.
        if (specifier.fPrecision > 0 && digits.size() < static_cast<size_t>(specifier.fPrecision))
            digits.insert(0, static_cast<size_t>(specifier.fPrecision) - digits.size(), '0');
        out.clear();
        if (negative)
            out.push_back(u'-');
        AppendAscii(out, digits);
        return true;
    }
    case u's':
        if (arg.Kind() != TFormatArg::TKind::kText && arg.Kind() != TFormatArg::TKind::kChar)
            return false;
        out = UnicodeString(arg.AsText());
        // The precision counts char16_t units and cuts from the end: "%.3s" of "abcdef" gives
        // "abc". Shorter texts stay as they are; filling up is Pad's work.
        if (specifier.fPrecision >= 0 && out.size() > static_cast<size_t>(specifier.fPrecision))
            out.resize(static_cast<size_t>(specifier.fPrecision));
        return true;
    case u'f':
    case u'n':
    case u'e':
    case u'g': {
        // Integers pass through double here, which is exact up to 2^53 in size; beyond that the
        // nearest double is written.
        double value = 0;
        if (arg.Kind() == TFormatArg::TKind::kFloat)
            value = arg.AsFloat();
        else if (arg.Kind() == TFormatArg::TKind::kInt)
            value = static_cast<double>(arg.AsInt());
        else if (arg.Kind() == TFormatArg::TKind::kUInt)
            value = static_cast<double>(arg.AsUInt());
        else
            return false;
        int precision = specifier.fPrecision;
        // The 15 significant digits for g are as many as a double is sure to keep of a decimal
        // number: 0.1 is written as 0.1, where 17 digits would give 0.10000000000000001.
        if (precision < 0)
            precision = specifier.fType == u'e' ? 6 : specifier.fType == u'g' ? 15 : 2;
        out = FloatText(value, specifier.fType, precision, settings);
        return true;
    }
    default:
        return false;
    }
}

// What a mismatched argument looked like, for the marker.
UnicodeString ShownValue(const TFormatArg& arg) {
    // The type is chosen to suit the argument's kind, so the ArgumentText call below succeeds and
    // its result can go unchecked. Default settings are used, so the value in a marker has a
    // decimal point whatever the caller's settings are. Texts are cut to 40 units to keep the
    // marker short.
    TFormatSpecifier specifier;
    UnicodeString text;
    switch (arg.Kind()) {
    case TFormatArg::TKind::kInt:
    case TFormatArg::TKind::kUInt:
        specifier.fType = u'd';
        break;
    case TFormatArg::TKind::kFloat:
        specifier.fType = u'g';
        break;
    default:
        specifier.fType = u's';
        specifier.fPrecision = 40;
        break;
    }
    ArgumentText(arg, specifier, TFormatSettings(), text);
    return text;
}

void Pad(UnicodeString& out, const UnicodeString& text, const TFormatSpecifier& specifier) {
    // A text longer than the width is never cut. With width 5, "abc" becomes "  abc", or "abc  "
    // if fLeft is set.
    size_t width = specifier.fWidth > 0 ? static_cast<size_t>(specifier.fWidth) : 0;
    size_t fill = text.size() < width ? width - text.size() : 0;
    if (!specifier.fLeft)
        out.append(fill, u' ');
    out += text;
    if (specifier.fLeft)
        out.append(fill, u' ');
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Reads the digits at templ[i]; false when the number is too large to be sensible.
bool ReadNumber(UnicodeStringView templ, size_t& i, int32_t& value) {
    // Having no digits at all counts as the number 0 and succeeds. Once the value passes kMaxWidth
    // it stops growing, at 40969 at most, so it can't overflow; i still moves past all the digits.
    value = 0;
    bool sensible = true;
    while (i < templ.size() && IsDigit(templ[i])) {
        if (sensible)
            value = value * 10 + (templ[i] - u'0');
        if (value > kMaxWidth)
            sensible = false;
        ++i;
    }
    return sensible;
}

} // namespace

TFormatSettings& DefaultFormatSettings() {
    // Made on the first call and shared by the whole program. That first step is thread-safe in
    // C++, but later changes through the reference are not locked, so change the settings while no
    // other thread is formatting.
    static TFormatSettings settings;
    return settings;
}

UnicodeString Format(UnicodeStringView templ, std::initializer_list<TFormatArg> args) {
    return Format(DefaultFormatSettings(), templ, std::span<const TFormatArg>(args.begin(), args.size()));
}

UnicodeString Format(UnicodeStringView templ, std::span<const TFormatArg> args) {
    return Format(DefaultFormatSettings(), templ, args);
}

UnicodeString Format(const TFormatSettings& settings, UnicodeStringView templ,
                     std::span<const TFormatArg> args) {
    UnicodeString out;
    out.reserve(templ.size() + 16 * args.size());
    size_t next_arg = 0;
    size_t i = 0;
    while (i < templ.size()) {
        char16_t c = templ[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // start keeps the place of the percent sign, so that a marker can quote the specifier just
        // as it was typed.
        size_t start = i++;
        if (i < templ.size() && templ[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        TFormatSpecifier specifier;
        bool broken = false;
        bool missing = false;
        // A width or precision given as "*" takes the next argument, which must be an integer.
        auto star = [&](int32_t& value) {
            // Used for width and precision alike. The argument is used up even if it does not fit:
            // "%*d" with 6 and 42 takes 6 as the width and writes 42 after four blanks.
            ++i;
            if (next_arg >= args.size()) {
                missing = true;
                return;
            }
            const TFormatArg& arg = args[next_arg++];
            if (arg.Kind() == TFormatArg::TKind::kInt && arg.AsInt() >= 0 && arg.AsInt() <= kMaxWidth)
                value = static_cast<int32_t>(arg.AsInt());
            else if (arg.Kind() == TFormatArg::TKind::kUInt &&
                     arg.AsUInt() <= static_cast<uint64_t>(kMaxWidth))
                value = static_cast<int32_t>(arg.AsUInt());
            else
                broken = true;
        };
        // Index "N:" (digits followed by a colon) or the width.
        size_t digits_start = i;
        int32_t number = 0;
        if (!ReadNumber(templ, i, number))
            broken = true;
        // Whether the digits are an index or a width is known only at the colon. Without one, i
        // goes back and they are read again as the width. Indexes count from 0: "%1:s %0:s" with
        // "a" and "b" gives "b a".
        if (!broken && i > digits_start && i < templ.size() && templ[i] == u':') {
            next_arg = static_cast<size_t>(number);
            ++i;
            digits_start = i;
        } else {
            i = digits_start;
        }
        if (!broken && i < templ.size() && templ[i] == u'-') {
            specifier.fLeft = true;
            ++i;
        }
        if (!broken && i < templ.size() && templ[i] == u'*') {
            star(specifier.fWidth);
        } else if (!broken && i < templ.size() && IsDigit(templ[i])) {
            if (!ReadNumber(templ, i, specifier.fWidth))
                broken = true;
        }
        if (!broken && i < templ.size() && templ[i] == u'.') {
            // Precision becomes 0 if no digit follows the point, unlike a missing point, which
            // leaves -1 and so the default of the type.
            ++i;
            if (i < templ.size() && templ[i] == u'*')
                star(specifier.fPrecision);
            else if (!ReadNumber(templ, i, specifier.fPrecision)) // "%.f" and "%0.n": precision 0
                broken = true;
        }
        bool type_read = false;
        if (!broken && i < templ.size()) {
            type_read = true;
            char16_t type = templ[i];
            // X is left out of this folding because its case chooses the case of the hexadecimal
            // digits.
            if (type == u'D' || type == u'U' || type == u'S' || type == u'F' || type == u'N' ||
                type == u'E' || type == u'G')
                type = static_cast<char16_t>(type - u'A' + u'a');
            if (type == u'd' || type == u'u' || type == u'x' || type == u'X' || type == u's' ||
                type == u'f' || type == u'n' || type == u'e' || type == u'g')
                specifier.fType = type;
            else
                broken = true;
            ++i;
        } else {
            broken = true;
        }
        // An unknown type letter has been passed already, so "%q" gives "[%q?]" without this step.
        // It is needed for "%99999d", where reading stopped at the number. A lone percent sign at
        // the end gives "[%?]".
        if (broken && !type_read) {
            // Take in the rest of the broken specifier, so that the marker shows all of it.
            while (i < templ.size() && (IsDigit(templ[i]) || templ[i] == u':' || templ[i] == u'-' ||
                                        templ[i] == u'.' || templ[i] == u'*'))
                ++i;
            if (i < templ.size() &&
                ((templ[i] >= u'a' && templ[i] <= u'z') || (templ[i] >= u'A' && templ[i] <= u'Z')))
                ++i;
        }
        UnicodeStringView raw = templ.substr(start, i - start);
        if (broken) {
            out += u"[";
            out += raw;
            out += u"?]";
            continue;
        }
        // An index past the end is caught here too, as it merely sets next_arg.
        if (missing || next_arg >= args.size()) {
            out += u"[";
            out += raw;
            out += u"?]";
            continue;
        }
        // The argument counts as used even if it does not fit, so the later ones keep their
        // places: "%d, %d" with "abc" and 5 gives "[%d?abc], 5".
        const TFormatArg& arg = args[next_arg++];
        UnicodeString text;
        if (!ArgumentText(arg, specifier, settings, text)) {
            out += u"[";
            out += raw;
            out += u"?";
            out += ShownValue(arg);
            out += u"]";
            continue;
        }
        Pad(out, text, specifier);
    }
    return out;
}

UnicodeString FormatThousands(int64_t value) {
    // Stays in integers all the way, so unlike "%.0n" it is exact over the whole int64 range.
    bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    UnicodeString out;
    if (negative)
        out.push_back(u'-');
    out += GroupThousands(Digits(magnitude, 10, false), DefaultFormatSettings().ThousandSeparator);
    return out;
}

UnicodeString FormatThousands(double value, int decimals) {
    // A negative count of decimals is taken as 0; it would otherwise reach std::to_chars
    // unchanged, as FloatText limits just the upper end.
    return FloatText(value, u'n', decimals < 0 ? 0 : decimals, DefaultFormatSettings());
}

} // namespace phrasel
