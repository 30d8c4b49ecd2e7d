/*
 * Keeps settings as an ordered list of text lines, so that comments, blank lines and lines that
 * cannot be read survive a rewrite beside the values that programs change. Bytes from a file are
 * split into lines, parsed one by one and looked up through an index built on demand; values stay
 * in their stored, possibly quoted form until a caller decodes them. A change runs under a lock
 * file: the file is read again if its stamp differs, the edit is applied to the lines, and the
 * whole text is written back when something changed. A second layer turns binary records into one
 * key per field and back, with a hexadecimal copy of the bytes for what the keys cannot express.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "platform/codepage.h"
#include "platform/files.h"

namespace phrasel {

namespace {

// A settings file larger than this is refused: it cannot be a file the program wrote.
constexpr int64_t kMaxSettingsFileBytes = 16 * 1024 * 1024;
// At most this many problems of one reading are listed one by one.
constexpr size_t kMaxListedProblems = 20;

// Widens byte by byte without decoding, so the input must be plain ASCII to give the right text.
UnicodeString Ascii(std::string_view text) {
    return UnicodeString(text.begin(), text.end());
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The result is a view into the caller's text and must not outlive it. Line ends and other white
// space are not removed.
UnicodeStringView Trimmed(UnicodeStringView text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Works on UTF-8 as well, because the bytes of a blank and a tab do not occur inside a multi-byte
// character.
std::string_view TrimmedBytes(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The ASCII bytes of a text, or nothing when it holds another character.
std::optional<std::string> AsciiOf(UnicodeStringView text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // The limit is 0x7E, not 0x7F, so the delete character is refused along with everything
        // beyond ASCII.
        if (c > 0x7E)
            return std::nullopt;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Expects 0 to 15; callers mask with 0xF first. 11 gives u'A' + 1, that is 'B'.
char16_t HexDigit(unsigned v) {
    return static_cast<char16_t>(v < 10 ? u'0' + v : u'A' + (v - 10));
}

// Takes both letter cases and answers -1 for anything that is not a digit, so callers test for a
// negative result.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Text of a list item or value that must be quoted to read back the same.
bool NeedsQuotes(UnicodeStringView text, bool in_list) {
    // An empty value reads back as empty without quotes, but SplitListValue drops an empty
    // unquoted item, so in a list it has to be written as "".
    if (text.empty())
        return in_list;
    // Outer blanks would be trimmed on reading, and a leading quote would be taken for an opening
    // one. A quote or backslash further in needs nothing, since escapes count only inside a quoted
    // text.
    if (IsBlank(text.front()) || IsBlank(text.back()) || text.front() == u'"')
        return true;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x20 || c == 0x7F || (in_list && c == u','))
            return true;
        if (IsHighSurrogate(c)) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]))
                return true;
            ++i;
        } else if (IsLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

UnicodeString Quoted(UnicodeStringView text) {
    UnicodeString out = u"\"";
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Decided before the branches, so that both halves of a valid pair are copied together
        // below while a lone half is escaped.
        bool paired = IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (c == u'\t') {
            out += u"\\t";
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            out += u"\\r";
        } else if (c < 0x20 || c == 0x7F || ((IsHighSurrogate(c) || IsLowSurrogate(c)) && !paired)) {
            out += u"\\u";
            // Takes the four hexadecimal digits from the top down: 0xD800 gives D, 8, 0, 0 at
            // shifts 12, 8, 4 and 0.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += HexDigit((c >> shift) & 0xF);
        } else {
            out += c;
            if (paired)
                out += text[++i];
        }
    }
    out += u'"';
    return out;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(UnicodeStringView text, size_t& pos, UnicodeString& out, UnicodeString* problem) {
    out.clear();
    // Skips the opening quote, which the caller has already seen. On failure out holds the part
    // read so far and must not be used.
    ++pos;
    while (pos < text.size()) {
        char16_t c = text[pos++];
        if (c == u'"')
            return true;
        // Unescaped characters are taken as they stand, commas included, which is how a list item
        // can contain one.
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (pos >= text.size())
            break;
        char16_t e = text[pos++];
        switch (e) {
        case u'\\':
        case u'"':
            out += e;
            break;
        case u't':
            out += u'\t';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'u': {
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                int h = pos < text.size() ? HexValue(text[pos]) : -1;
                if (h < 0) {
                    if (problem)
                        *problem = u"\\u must be followed by four hexadecimal digits";
                    return false;
                }
                v = v * 16 + static_cast<unsigned>(h);
                ++pos;
            }
            // The unit is appended without checking for a partner, so a lone surrogate written by
            // Quoted comes back unchanged.
            out += static_cast<char16_t>(v);
            break;
        }
        default:
            if (problem)
                *problem = u"unknown escape \\" + UnicodeString(1, e) + u" in a quoted text";
            return false;
        }
    }
    if (problem)
        *problem = u"a quoted text has no closing quote";
    return false;
}

// Compares as int64_t, so T must be a type whose limits both fit there; uint64_t would not.
template <typename T> bool InRange(int64_t v) {
    return v >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
           v <= static_cast<int64_t>(std::numeric_limits<T>::max());
}

// Bytes of one element, not of the whole field. The two text kinds count UTF-16 units of two
// bytes.
uint32_t KindWidth(TFieldKind kind) {
    switch (kind) {
    case TFieldKind::fkBool:
    case TFieldKind::fkUInt8:
        return 1;
    case TFieldKind::fkInt16:
    case TFieldKind::fkUInt16:
    case TFieldKind::fkWideText:
    case TFieldKind::fkWideChars:
        return 2;
    case TFieldKind::fkInt32:
    case TFieldKind::fkUInt32:
    case TFieldKind::fkSingle:
    case TFieldKind::fkColour:
        return 4;
    case TFieldKind::fkInt64:
    case TFieldKind::fkDouble:
        return 8;
    }
    return 1;
}

// Copying through memcpy allows any alignment of at. The bytes are taken in the machine's own
// order, and the caller must have checked that sizeof(T) bytes are there.
template <typename T> T LoadLE(std::span<const uint8_t> bytes, size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}
template <typename T> void StoreLE(std::span<uint8_t> bytes, size_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof(T));
}

// The offset is compared before it is subtracted, so size - offset cannot wrap. With a size of 10,
// an offset of 8 and a width of 4, the test is 4 <= 2 and the field is refused. A count of zero is
// refused too, because the text kinds compute count - 1.
bool FieldFits(const TRecordField& field, size_t size) {
    return field.count > 0 && field.offset <= size && FieldWidth(field) <= size - field.offset;
}

UnicodeString OneNumberText(std::span<const uint8_t> bytes, size_t at, TFieldKind kind) {
    switch (kind) {
    case TFieldKind::fkBool:
        // Any byte but zero reads as true, so different bytes can give the same text; ReadRecord
        // and WriteRecord allow for that.
        return bytes[at] ? u"true" : u"false";
    case TFieldKind::fkUInt8:
        return IntText(bytes[at]);
    case TFieldKind::fkInt16:
        return IntText(LoadLE<int16_t>(bytes, at));
    case TFieldKind::fkUInt16:
        return IntText(LoadLE<uint16_t>(bytes, at));
    case TFieldKind::fkInt32:
        return IntText(LoadLE<int32_t>(bytes, at));
    case TFieldKind::fkUInt32:
        return IntText(LoadLE<uint32_t>(bytes, at));
    case TFieldKind::fkInt64:
        return IntText(LoadLE<int64_t>(bytes, at));
    case TFieldKind::fkSingle:
        // Singles have their own formatter, because going through double would show the rounding
        // error: 0.1f would come out as 0.10000000149011612 instead of 0.1.
        return SingleText(LoadLE<float>(bytes, at));
    case TFieldKind::fkDouble:
        return FloatText(LoadLE<double>(bytes, at));
    case TFieldKind::fkColour:
        return ColourText(LoadLE<uint32_t>(bytes, at));
    default:
        return {};
    }
}

// Writes at most one element at position at, and nothing when it fails. The caller has made sure
// that the element fits.
bool OneNumberFromText(UnicodeStringView text, size_t at, TFieldKind kind, std::span<uint8_t> bytes,
                       UnicodeString* problem) {
    auto fail = [&](UnicodeStringView why) {
        if (problem)
            *problem = UnicodeString(why);
        return false;
    };
    if (kind == TFieldKind::fkBool) {
        auto b = ParseBoolText(text);
        if (!b)
            return fail(u"\"" + UnicodeString(text) + u"\" is not true or false");
        bytes[at] = *b ? 1 : 0;
        return true;
    }
    if (kind == TFieldKind::fkSingle || kind == TFieldKind::fkDouble) {
        auto d = ParseFloatText(text);
        if (!d)
            return fail(u"\"" + UnicodeString(text) + u"\" is not a number");
        if (kind == TFieldKind::fkSingle)
            StoreLE<float>(bytes, at, static_cast<float>(*d));
        else
            StoreLE<double>(bytes, at, *d);
        return true;
    }
    if (kind == TFieldKind::fkColour) {
        auto c = ParseColourText(text);
        if (!c)
            return fail(u"\"" + UnicodeString(text) + u"\" is not a colour (#RRGGBB)");
        StoreLE<uint32_t>(bytes, at, *c);
        return true;
    }
    // Whole numbers are parsed as 64 bits first and then checked against the kind, so 256 for
    // fkUInt8 is reported as out of range and not cut down to 0.
    auto v = ParseIntText(text);
    if (!v)
        return fail(u"\"" + UnicodeString(text) + u"\" is not a whole number");
    bool ok = false;
    switch (kind) {
    case TFieldKind::fkUInt8:
        if ((ok = InRange<uint8_t>(*v)))
            bytes[at] = static_cast<uint8_t>(*v);
        break;
    case TFieldKind::fkInt16:
        if ((ok = InRange<int16_t>(*v)))
            StoreLE<int16_t>(bytes, at, static_cast<int16_t>(*v));
        break;
    case TFieldKind::fkUInt16:
        if ((ok = InRange<uint16_t>(*v)))
            StoreLE<uint16_t>(bytes, at, static_cast<uint16_t>(*v));
        break;
    case TFieldKind::fkInt32:
        if ((ok = InRange<int32_t>(*v)))
            StoreLE<int32_t>(bytes, at, static_cast<int32_t>(*v));
        break;
    case TFieldKind::fkUInt32:
        if ((ok = InRange<uint32_t>(*v)))
            StoreLE<uint32_t>(bytes, at, static_cast<uint32_t>(*v));
        break;
    case TFieldKind::fkInt64:
        ok = true;
        StoreLE<int64_t>(bytes, at, *v);
        break;
    default:
        break;
    }
    if (!ok)
        return fail(u"\"" + UnicodeString(text) + u"\" is out of range for this setting");
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Value texts

std::string NormalisedSettingsName(std::string_view name) {
    // Trimming first means that a blank met in the loop lies between two other characters, so none
    // is written at either end.
    name = TrimmedBytes(name);
    std::string out;
    out.reserve(name.size());
    bool blank = false;
    for (char c : name) {
        // A run of blanks is only remembered here and written as one space before the next
        // character: " Main \t Window " becomes "main window".
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        // Folds ASCII letters alone; the bytes of other UTF-8 characters pass through, so names
        // that differ in the case of such letters stay different.
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The inverse of UnquotedValue for a single value. Commas do not force quotes here, so a number
// list such as 1, 2, 3 is stored bare.
UnicodeString QuotedValue(UnicodeStringView text) {
    return NeedsQuotes(text, false) ? Quoted(text) : UnicodeString(text);
}

bool UnquotedValue(UnicodeStringView stored, UnicodeString& text, UnicodeString* problem) {
    stored = Trimmed(stored);
    // A value that does not begin with a quote is literal, so a backslash in it stays a backslash.
    if (stored.empty() || stored.front() != u'"') {
        text.assign(stored);
        return true;
    }
    size_t pos = 0;
    if (!ReadQuoted(stored, pos, text, problem))
        return false;
    // Blanks may follow the closing quote but nothing else, so "a" b is refused rather than
    // silently cut to a.
    if (!Trimmed(stored.substr(pos)).empty()) {
        if (problem)
            *problem = u"text follows the closing quote";
        return false;
    }
    return true;
}

// Reads what JoinListValue writes. For a, "b,c" the first comma ends item a, then the quoted item
// runs to the end of the text, which gives two items. On failure items may hold those read before
// the problem.
bool SplitListValue(UnicodeStringView stored, std::vector<UnicodeString>& items, UnicodeString* problem) {
    items.clear();
    size_t pos = 0;
    while (pos <= stored.size()) {
        while (pos < stored.size() && IsBlank(stored[pos]))
            ++pos;
        UnicodeString item;
        bool quoted = false;
        size_t end;
        if (pos < stored.size() && stored[pos] == u'"') {
            if (!ReadQuoted(stored, pos, item, problem))
                return false;
            quoted = true;
            // Only a comma or the end may follow a quoted item once blanks are skipped; end then
            // stands on that comma just as it does for an unquoted item.
            while (pos < stored.size() && IsBlank(stored[pos]))
                ++pos;
            if (pos < stored.size() && stored[pos] != u',') {
                if (problem)
                    *problem = u"a quoted list item must be followed by a comma";
                return false;
            }
            end = pos;
        } else {
            end = stored.find(u',', pos);
            if (end == UnicodeStringView::npos)
                end = stored.size();
            item.assign(Trimmed(stored.substr(pos, end - pos)));
        }
        // Empty unquoted items vanish, so "a, , b" has two items and a trailing comma adds none. A
        // quoted empty item is kept.
        if (quoted || !item.empty())
            items.push_back(std::move(item));
        if (end >= stored.size())
            break;
        pos = end + 1;
    }
    return true;
}

UnicodeString JoinListValue(std::span<const UnicodeString> items) {
    UnicodeString out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += u", ";
        // Quoting is decided item by item with the list rule, so an item that contains a comma or
        // is empty survives SplitListValue.
        out += NeedsQuotes(items[i], true) ? Quoted(items[i]) : items[i];
    }
    return out;
}

std::optional<bool> ParseBoolText(UnicodeStringView text) {
    auto ascii = AsciiOf(Trimmed(text));
    if (!ascii)
        return std::nullopt;
    // The name normaliser is borrowed for its lower-casing, so Yes, YES and yes are equal.
    std::string t = NormalisedSettingsName(*ascii);
    if (t == "true" || t == "yes" || t == "on" || t == "1")
        return true;
    if (t == "false" || t == "no" || t == "off" || t == "0")
        return false;
    return std::nullopt;
}

// Takes an optional sign, then decimal digits or 0x with hexadecimal digits. The whole text must
// be used up, so 12px gives nothing.
std::optional<int64_t> ParseIntText(UnicodeStringView text) {
    auto ascii = AsciiOf(Trimmed(text));
    if (!ascii || ascii->empty())
        return std::nullopt;
    std::string_view t = *ascii;
    bool negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // More than two characters are required, so a bare 0x is parsed as decimal and fails at the x.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    // The sign has been taken off, and an unsigned from_chars accepts no sign of its own, so --5
    // is refused. A number beyond 64 bits is refused through ec.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive side: -9223372036854775808 has
        // the magnitude 2^63. The unsigned subtraction from 0 yields its bit pattern without
        // signed overflow.
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return std::nullopt;
        return static_cast<int64_t>(0 - magnitude);
    }
    // Sixteen F digits therefore give -1, while the same amount in decimal is refused by the next
    // test.
    if (base == 16 && magnitude <= std::numeric_limits<uint64_t>::max())
        return static_cast<int64_t>(magnitude); // hexadecimal gives the bit pattern
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::optional<double> ParseFloatText(UnicodeStringView text) {
    auto ascii = AsciiOf(Trimmed(text));
    if (!ascii || ascii->empty())
        return std::nullopt;
    std::string_view t = *ascii;
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (t.front() == '+')
        t.remove_prefix(1);
    double v = 0;
    // from_chars ignores the locale, so the decimal sign is a point everywhere. Values too large
    // for a double, such as 1e999, are refused.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return v;
}

std::optional<uint32_t> ParseColourText(UnicodeStringView text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == u'#') {
        if (text.size() != 7)
            return std::nullopt;
        uint32_t rgb = 0;
        for (size_t i = 1; i < 7; ++i) {
            int h = HexValue(text[i]);
            if (h < 0)
                return std::nullopt;
            rgb = rgb * 16 + static_cast<uint32_t>(h);
        }
        // The text has red first, while the number holds red in its lowest byte, so the outer two
        // bytes swap places: #FF8000 gives 0x0080FF.
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    // Without # the text is a plain number. Negative values down to the int32_t minimum are taken
    // by bit pattern, so -1 becomes 0xFFFFFFFF.
    auto v = ParseIntText(text);
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(*v);
}

UnicodeString ColourText(uint32_t colour) {
    UnicodeString out;
    // Six digits have no room for the top byte, so a colour that uses it is written as a full 0x
    // number, which ParseColourText reads back through ParseIntText. With a zero top byte,
    // 0x0080FF becomes #FF8000.
    if ((colour >> 24) == 0) {
        uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        out = u"#";
        for (int shift = 20; shift >= 0; shift -= 4)
            out += HexDigit((rgb >> shift) & 0xF);
    } else {
        out = u"0x";
        for (int shift = 28; shift >= 0; shift -= 4)
            out += HexDigit((colour >> shift) & 0xF);
    }
    return out;
}

UnicodeString IntText(int64_t value) {
    // The longest int64_t takes 20 characters with its sign. to_chars writes no terminator, so the
    // length comes from end.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Ascii(std::string_view(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0));
}

UnicodeString FloatText(double value) {
    char buffer[40];
    // Without a precision to_chars gives the shortest text that reads back to the same double, so
    // storing and reading a finite value does not drift.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Ascii(std::string_view(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0));
}

UnicodeString SingleText(float value) {
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Ascii(std::string_view(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0));
}

UnicodeString HexBytes(std::span<const uint8_t> bytes) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    UnicodeString out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

// Pairs up digits of either case and skips blanks, even inside a pair: "0a F f" gives 0x0A and
// 0xFF. On failure bytes may hold the pairs read so far.
bool ParseHexBytes(UnicodeStringView text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int high = -1;
    for (char16_t c : text) {
        if (IsBlank(c))
            continue;
        int h = HexValue(c);
        if (h < 0)
            return false;
        if (high < 0) {
            high = h;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + h));
            high = -1;
        }
    }
    // A digit left without its partner means an odd number of digits, which is a failure.
    return high < 0;
}

// ---------------------------------------------------------------------------------------------
// Record fields

uint32_t FieldWidth(const TRecordField& field) {
    return KindWidth(field.kind) * field.count;
}

UnicodeString FieldToText(std::span<const uint8_t> bytes, const TRecordField& field) {
    // A field that does not fit its record gives an empty text, not an error; TextToField is the
    // one that reports it.
    if (!FieldFits(field, bytes.size()))
        return {};
    if (field.kind == TFieldKind::fkWideText || field.kind == TFieldKind::fkWideChars) {
        UnicodeString text;
        for (size_t i = 0; i < field.count; ++i)
            text.push_back(LoadLE<char16_t>(bytes, field.offset + 2 * i));
        if (field.kind == TFieldKind::fkWideText) {
            // Up to the terminator; a field without one shows what it would hold with one.
            size_t nul = text.find(u'\0');
            text.resize(nul != UnicodeString::npos ? nul : field.count - 1u);
        } else {
            // This kind needs no terminator and may use its full length, so only the zeros at the
            // end are padding; a zero between characters is kept.
            while (!text.empty() && text.back() == 0)
                text.pop_back();
        }
        return text;
    }
    UnicodeString out;
    uint32_t width = KindWidth(field.kind);
    for (size_t i = 0; i < field.count; ++i) {
        if (i)
            out += u", ";
        out += OneNumberText(bytes, field.offset + width * i, field.kind);
    }
    return out;
}

bool TextToField(UnicodeStringView text, const TRecordField& field, std::span<uint8_t> bytes,
                 UnicodeString* problem) {
    if (!FieldFits(field, bytes.size())) {
        if (problem)
            *problem = u"the field lies outside its record";
        return false;
    }
    if (field.kind == TFieldKind::fkWideText || field.kind == TFieldKind::fkWideChars) {
        // One unit is held back for the terminator: an fkWideText field with a count of 8 takes up
        // to 7 UTF-16 units, an fkWideChars field takes 8.
        size_t room = field.kind == TFieldKind::fkWideText ? field.count - 1u : field.count;
        if (text.size() > room) {
            if (problem)
                *problem = u"the text is longer than " + IntText(static_cast<int64_t>(room)) + u" characters";
            return false;
        }
        // The rest of the field is filled with zeros, so no remains of a longer earlier text stay
        // behind.
        for (size_t i = 0; i < field.count; ++i)
            StoreLE<char16_t>(bytes, field.offset + 2 * i, i < text.size() ? text[i] : char16_t(0));
        return true;
    }
    std::vector<UnicodeStringView> parts;
    size_t pos = 0;
    // Splits at plain commas, since numbers are not quoted. An empty text still gives one empty
    // part, which the number parser then refuses.
    while (true) {
        size_t comma = text.find(u',', pos);
        parts.push_back(Trimmed(
            text.substr(pos, comma == UnicodeStringView::npos ? UnicodeStringView::npos : comma - pos)));
        if (comma == UnicodeStringView::npos)
            break;
        pos = comma + 1;
    }
    if (parts.size() != field.count) {
        if (problem)
            *problem = field.count == 1
                           ? u"expected one value, not a list"
                           : u"expected " + IntText(field.count) + u" values separated by commas";
        return false;
    }
    // Elements are converted in a copy, so a bad third value does not leave the first two already
    // changed in the record.
    std::vector<uint8_t> scratch(bytes.begin() + field.offset,
                                 bytes.begin() + field.offset + FieldWidth(field));
    uint32_t width = KindWidth(field.kind);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!OneNumberFromText(parts[i], width * i, field.kind, scratch, problem))
            return false;
        // The field's own range, where it is narrower than its kind's.
        if (field.min != INT64_MIN || field.max != INT64_MAX) {
            // Parsed again because the conversion above has stored the number by kind and does not
            // hand it back.
            const auto v = ParseIntText(parts[i]);
            if (v && (*v < field.min || *v > field.max)) {
                if (problem)
                    *problem = u"\"" + UnicodeString(parts[i]) + u"\" is out of range (" + IntText(field.min) +
                               u" to " + IntText(field.max) + u")";
                return false;
            }
        }
    }
    std::copy(scratch.begin(), scratch.end(), bytes.begin() + field.offset);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The document: the file's lines

struct TSettingsLine {
    // Blank, Comment and Bad lines live by their text alone; section and key matter for the other
    // two kinds. A Bad line is kept in its place and written back as it was.
    enum class TKind : uint8_t { Blank, Comment, Section, Value, Bad };
    TKind kind = TKind::Blank;
    std::string text;    // the line as written; regenerated when empty for a section or value line
    std::string section; // normalised section of a section or value line
    std::string key;     // normalised key of a value line
    // Keeps the spelling of the file, so that a changed line can still begin with "Font Size"
    // although it is looked up as "font size".
    std::string key_as_written;
    UnicodeString value; // stored value text of a value line
};

// The order of lines is the order in the file, and a line with text is written back verbatim. Code
// that alters lines must call Changed, or Loaded after parsing; otherwise the index points at the
// wrong lines.
class TSettingsDocument {
public:
    std::vector<TSettingsLine> lines;
    // Keyed by normalised section name and used when a missing section is added. It belongs to
    // this document, so reading the file again drops it.
    std::map<std::string, std::string> section_comments;
    // Tells Change whether the edit altered anything that has to be written.
    bool modified = false;

    // Index of the last line giving the key, or -1.
    int64_t Find(const std::string& section, const std::string& key) const {
        // Both names must already be normalised, because the index is compared byte for byte.
        EnsureIndex();
        auto it = fIndex.find({section, key});
        return it == fIndex.end() ? -1 : static_cast<int64_t>(it->second);
    }
    void Changed() {
        fIndexValid = false;
        modified = true;
    }
    // Drops the index without setting modified, since reading a file leaves nothing to save.
    void Loaded() { fIndexValid = false; }

    // In order of first appearance. Value lines count as well as headers, so keys above the first
    // header show up under the empty name.
    std::vector<std::string> Sections() const {
        std::vector<std::string> out;
        for (const auto& line : lines)
            if ((line.kind == TSettingsLine::TKind::Section || line.kind == TSettingsLine::TKind::Value) &&
                std::find(out.begin(), out.end(), line.section) == out.end())
                out.push_back(line.section);
        return out;
    }

    void Set(std::string_view section_name, std::string_view key_name, UnicodeStringView value,
             std::string_view comment, bool only_if_missing) {
        std::string section = NormalisedSettingsName(section_name);
        std::string key = NormalisedSettingsName(key_name);
        UnicodeString safe_value;
        // A line break inside a value would split it into two lines of the file and upset Settle,
        // which pairs lines with the text by counting line ends.
        if (value.find_first_of(u"\r\n") != UnicodeStringView::npos) {
            safe_value = Quoted(value); // a stored value is one line
            value = safe_value;
        }
        int64_t at = Find(section, key);
        // Where a key stands several times, Find gives the last line, so the one in force is
        // updated and the earlier ones stay as they are.
        if (at >= 0) {
            if (only_if_missing)
                return;
            TSettingsLine& line = lines[static_cast<size_t>(at)];
            // Setting an equal value leaves modified alone, so Change does not write the file for
            // it.
            if (line.value != value) {
                line.value.assign(value);
                // Without this Serialise would go on writing the old text. The new text is built
                // from key_as_written and the new value.
                line.text.clear();
                Changed();
            }
            return;
        }
        // May itself append a blank line, comments and a header, so the index is out of date from
        // here until Changed below.
        size_t insert_at = InsertionPoint(section);
        std::vector<TSettingsLine> added;
        AddComment(added, comment);
        TSettingsLine line;
        line.kind = TSettingsLine::TKind::Value;
        line.section = section;
        line.key = key;
        line.key_as_written = key;
        line.value.assign(value);
        added.push_back(std::move(line));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), added.begin(), added.end());
        Changed();
    }

    void Remove(std::string_view section_name, std::string_view key_name) {
        std::string section = NormalisedSettingsName(section_name);
        std::string key = NormalisedSettingsName(key_name);
        bool removed = false;
        // Removes earlier duplicates too, otherwise one of them would come into force. Going
        // backwards keeps the positions still to be visited valid after an erase.
        for (size_t i = lines.size(); i-- > 0;) {
            const TSettingsLine& line = lines[i];
            if (line.kind == TSettingsLine::TKind::Value && line.section == section && line.key == key) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
        }
        if (removed)
            Changed();
    }

    std::string Serialise() const {
        std::string out;
        for (const auto& line : lines) {
            // An empty text is the real content of a blank line; for a header or value line it
            // means that the line has to be built anew.
            if (!line.text.empty() || line.kind == TSettingsLine::TKind::Blank) {
                out += line.text;
            } else if (line.kind == TSettingsLine::TKind::Section) {
                out += "[" + line.section + "]";
            } else if (line.kind == TSettingsLine::TKind::Value) {
                out += line.key_as_written;
                // An empty value gets no blank after the sign, so the line has no trailing space.
                out += line.value.empty() ? " =" : " = ";
                out += UnicodeToUTF8(line.value);
            }
            out += '\n';
        }
        return out;
    }

    // The bytes of the file: Serialise, with a UTF-8 mark before text that begins with bytes a
    // reader would take for a UTF-16 mark (lines kept as they are may hold any bytes).
    std::string FileText() const {
        std::string out = Serialise();
        if (out.starts_with("\xFE\xFF") || out.starts_with("\xFF\xFE"))
            out.insert(0, "\xEF\xBB\xBF");
        return out;
    }

    // After writing, every line stands as written.
    void Settle() {
        // Cuts the serialised text back into lines and gives each line its part, so lines built
        // anew get their text too. This relies on Serialise ending each line with one line feed
        // and on no line containing another.
        std::string text = Serialise();
        size_t pos = 0;
        for (auto& line : lines) {
            size_t end = text.find('\n', pos);
            line.text = text.substr(pos, end - pos);
            pos = end + 1;
        }
        modified = false;
    }

private:
    // A comment may span several lines: "a\nb" becomes "# a" and "# b". An empty comment adds
    // nothing.
    static void AddComment(std::vector<TSettingsLine>& out, std::string_view comment) {
        while (!comment.empty()) {
            size_t nl = comment.find('\n');
            TSettingsLine line;
            line.kind = TSettingsLine::TKind::Comment;
            line.text = "# " + std::string(comment.substr(0, nl));
            out.push_back(std::move(line));
            if (nl == std::string_view::npos)
                break;
            comment.remove_prefix(nl + 1);
        }
    }

    // After the last value line of the section, else after its last header; a missing section is
    // added at the end of the file.
    size_t InsertionPoint(const std::string& section) {
        // Both are tracked because a section may appear more than once in a file; its last value
        // wins over its last header.
        int64_t last_value = -1, last_header = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].section != section)
                continue;
            if (lines[i].kind == TSettingsLine::TKind::Value)
                last_value = static_cast<int64_t>(i);
            else if (lines[i].kind == TSettingsLine::TKind::Section)
                last_header = static_cast<int64_t>(i);
        }
        if (last_value >= 0)
            return static_cast<size_t>(last_value + 1);
        if (last_header >= 0)
            return static_cast<size_t>(last_header + 1);
        if (section.empty())
            return 0; // keys before any section line
        // Sets the new section apart from what comes before, unless the file is empty or already
        // ends in a blank line.
        if (!lines.empty() && lines.back().kind != TSettingsLine::TKind::Blank)
            lines.push_back(TSettingsLine{});
        // The section's comment goes above its header, so it has to be added before the header.
        auto it = section_comments.find(section);
        if (it != section_comments.end())
            AddComment(lines, it->second);
        TSettingsLine header;
        header.kind = TSettingsLine::TKind::Section;
        header.section = section;
        lines.push_back(std::move(header));
        // The header is now the last line, so the new value goes right behind it.
        return lines.size();
    }

    void EnsureIndex() const {
        if (fIndexValid)
            return;
        fIndex.clear();
        // Later lines overwrite earlier ones in the map, which is what makes the last of several
        // equal keys the one in force.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == TSettingsLine::TKind::Value)
                fIndex[{lines[i].section, lines[i].key}] = i;
        fIndexValid = true;
    }

    // Mutable because const lookups build it on first use. Even reading calls can therefore write
    // here, so threads sharing a document need a lock around them.
    mutable std::map<std::pair<std::string, std::string>, size_t> fIndex;
    mutable bool fIndexValid = false;
};

// Hands out a copy of the stored text, quotes and escapes included; UnquotedValue or
// SplitListValue decodes it.
std::optional<UnicodeString> TSettingsEdit::Value(std::string_view section, std::string_view key) const {
    int64_t at = fDocument.Find(NormalisedSettingsName(section), NormalisedSettingsName(key));
    if (at < 0)
        return std::nullopt;
    return fDocument.lines[static_cast<size_t>(at)].value;
}

// The value must already be in stored form, as QuotedValue or JoinListValue gives it. The comment
// is written only when the key is new.
void TSettingsEdit::Set(std::string_view section, std::string_view key, UnicodeStringView stored_value,
                        std::string_view comment) {
    fDocument.Set(section, key, stored_value, comment, false);
}

// Leaves an existing value alone even if it is empty, which suits filling in defaults.
void TSettingsEdit::AddIfMissing(std::string_view section, std::string_view key,
                                 UnicodeStringView stored_value, std::string_view comment) {
    fDocument.Set(section, key, stored_value, comment, true);
}

void TSettingsEdit::Remove(std::string_view section, std::string_view key) {
    fDocument.Remove(section, key);
}

void TSettingsEdit::SetSectionComment(std::string_view section, std::string_view comment) {
    fDocument.section_comments[NormalisedSettingsName(section)] = std::string(comment);
}

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// Parses one line (UTF-8, no line end) into the document; answers a problem text when the line
// cannot be read (it is kept as it is).
std::string ParseLine(std::string_view raw, std::string& section, TSettingsLine& line) {
    line = TSettingsLine{};
    // The text is kept before any check, so that a line refused below is still written back byte
    // for byte.
    line.text.assign(raw);
    // Has to come before the value is converted, and it keeps broken bytes out of section names.
    if (!IsValidUTF8(raw)) {
        line.kind = TSettingsLine::TKind::Bad;
        return "the line is not valid UTF-8";
    }
    std::string_view t = TrimmedBytes(raw);
    if (t.empty()) {
        line.kind = TSettingsLine::TKind::Blank;
        return {};
    }
    if (t.front() == '#' || t.front() == ';') {
        line.kind = TSettingsLine::TKind::Comment;
        return {};
    }
    if (t.front() == '[') {
        // A lone [ fails here as well, since its last character is not ]. The text is therefore at
        // least two characters long when the brackets are cut off.
        if (t.back() != ']') {
            line.kind = TSettingsLine::TKind::Bad;
            return "a section line must end with ']'";
        }
        std::string name = NormalisedSettingsName(t.substr(1, t.size() - 2));
        if (name.empty()) {
            line.kind = TSettingsLine::TKind::Bad;
            return "a section line needs a name between '[' and ']'";
        }
        line.kind = TSettingsLine::TKind::Section;
        // The caller's section carries over to the following lines, which is how value lines learn
        // where they belong.
        section = name;
        line.section = name;
        return {};
    }
    // The first sign splits the line, so "a = b=c" has the key a and the value b=c.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        line.kind = TSettingsLine::TKind::Bad;
        return "expected \"key = value\" (there is no '=')";
    }
    std::string_view key = TrimmedBytes(t.substr(0, eq));
    if (key.empty()) {
        line.kind = TSettingsLine::TKind::Bad;
        return "the key before '=' is missing";
    }
    // The cast matters where char is signed: bytes of 0x80 and above would otherwise be negative.
    // A tab inside a key is refused as well.
    for (char c : key)
        if (static_cast<unsigned char>(c) > 0x7E || static_cast<unsigned char>(c) < 0x20) {
            line.kind = TSettingsLine::TKind::Bad;
            return "a key is written in ASCII letters, digits and signs";
        }
    line.kind = TSettingsLine::TKind::Value;
    line.section = section;
    line.key = NormalisedSettingsName(key);
    line.key_as_written.assign(key);
    // Quotes are kept and not checked here; a faulty quoted text shows up when the value is
    // decoded.
    line.value = UTF8ToUnicode(TrimmedBytes(t.substr(eq + 1)));
    return {};
}

// The file's lines as UTF-8: a UTF-16 file (with its mark) is converted, a UTF-8 mark dropped.
std::vector<std::string> SplitFileLines(const std::string& bytes) {
    size_t mark = 0;
    // The mark decides the encoding, and without one the bytes are taken as UTF-8. Broken UTF-8 is
    // left for ParseLine to report line by line.
    TTextEncodingMark kind = DetectByteOrderMark(bytes, &mark);
    std::string text;
    if (kind == TTextEncodingMark::temUTF16LE || kind == TTextEncodingMark::temUTF16BE)
        text = UnicodeToUTF8(DecodeTextFileBytes(bytes, kCodePageUTF8));
    else if (kind == TTextEncodingMark::temUTF8)
        text = bytes.substr(mark);
    else
        text = bytes;
    // A U+FEFF at the start of the text is one more mark, never content: the file is written
    // as UTF-8 without a mark, and such a character would be read back as one.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    std::vector<std::string> lines;
    size_t pos = 0;
    // A line feed at the very end starts no further line: "a\nb\n" gives two lines. Serialise ends
    // each line with one, so saving and reading again does not add a blank line.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        // Every CR before the line end goes: a line kept as it is and written with its LF must
        // read back the same (a CR left at its end would be taken for CR LF and lost next time).
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return lines;
}

// Holds an exclusive lock for the lifetime of the object. The lock is advisory: it holds off those
// who take the same lock, not other programs that write the file directly.
class TFileLock {
public:
    explicit TFileLock(const std::filesystem::path& path) {
        // The file serves for locking alone and is not truncated. O_CLOEXEC keeps the descriptor
        // out of programs started meanwhile, where an inherited copy would keep the lock held.
        fFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFd < 0)
            return;
        // Waits until the lock is free. A signal may interrupt the wait, so EINTR tries again; any
        // other error gives up without a lock.
        while (::flock(fFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fFd);
                fFd = -1;
                return;
            }
        }
    }
    ~TFileLock() {
        if (fFd >= 0)
            ::close(fFd); // closing releases the lock
    }
    // A copy would close the same descriptor a second time.
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int fFd = -1;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The store

TSettingsStore::TSettingsStore(UnicodeString file_name)
    : fFileName(std::move(file_name)), fDocument(std::make_unique<TSettingsDocument>()) {}

// Defined here, where TSettingsDocument is a complete type, as the unique_ptr needs that to delete
// it.
TSettingsStore::~TSettingsStore() = default;

// A store without a file name and a file that stat cannot reach both give the default stamp.
// Otherwise device and inode show a replaced file, while size and the two times show one written
// in place.
TSettingsStore::TFileStamp TSettingsStore::CurrentStamp() const {
    TFileStamp stamp;
    if (fFileName.empty())
        return stamp;
    struct stat st {};
    if (::stat(PathFromUnicode(fFileName).c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    // Seconds and nanoseconds are joined into one number: 5 s and 20 ns give 5000000020. Two
    // writes within the same second can then still differ.
    stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

bool TSettingsStore::ReadFile(std::vector<UnicodeString>& problems) {
    problems.clear();
    // Taken before reading: if the file changes in between, the stamp is the older one and the
    // next comparison reads it again. Taken afterwards, it could hide that change.
    fStamp = CurrentStamp();
    // A missing file is no error but an empty set of values, and clearing fUnreadable lets the
    // next change create the file.
    if (!fStamp.exists) {
        fDocument = std::make_unique<TSettingsDocument>();
        fUnreadable = false;
        return true;
    }
    std::string bytes;
    UnicodeString error;
    if (!ReadWholeFile(fFileName, bytes, &error, kMaxSettingsFileBytes)) {
        problems.push_back(error.empty() ? fFileName + u": the settings file cannot be read" : error);
        fUnreadable = true; // keep the values in force and never overwrite the file
        return false;
    }
    fUnreadable = false;
    ParseText(bytes, problems);
    return true;
}

// Builds a new document and puts it in place at the end, so pointers and references into the old
// one do not survive this call.
void TSettingsStore::ParseText(const std::string& bytes, std::vector<UnicodeString>& problems) {
    auto document = std::make_unique<TSettingsDocument>();
    std::vector<std::string> raw_lines = SplitFileLines(bytes);
    document->lines.reserve(raw_lines.size());
    std::string section;
    size_t unlisted = 0;
    for (size_t i = 0; i < raw_lines.size(); ++i) {
        TSettingsLine line;
        std::string problem = ParseLine(raw_lines[i], section, line);
        // Lines that cannot be read are stored too, which keeps an index plus one equal to the
        // line number in the file.
        document->lines.push_back(std::move(line));
        if (problem.empty())
            continue;
        // With 25 bad lines and an empty list at the start, 20 are listed and one closing entry
        // counts the other 5.
        if (problems.size() < kMaxListedProblems)
            problems.push_back(fFileName + u":" + IntText(static_cast<int64_t>(i + 1)) + u": " +
                               Ascii(problem) + u"; the line is kept but not used");
        else
            ++unlisted;
    }
    if (unlisted)
        problems.push_back(fFileName + u": " + IntText(static_cast<int64_t>(unlisted)) +
                           u" more lines cannot be read");
    document->Loaded();
    fDocument = std::move(document);
}

// Replaces the values without touching the file, fStamp or fUnreadable.
void TSettingsStore::LoadFromText(const std::string& bytes) {
    fProblems.clear();
    ParseText(bytes, fProblems);
    ++fGeneration;
}

// The generation goes up even if reading fails, when the earlier values stay in force, so a new
// number does not prove that values differ.
bool TSettingsStore::Load() {
    bool ok = ReadFile(fProblems);
    ++fGeneration;
    return ok;
}

// True means that the file was read again, not that it succeeded. As the stamp is taken even for a
// failed reading, such a file is tried again once its stamp changes.
bool TSettingsStore::RefreshIfChanged() {
    if (CurrentStamp() == fStamp)
        return false;
    Load();
    return true;
}

std::optional<UnicodeString> TSettingsStore::Value(std::string_view section, std::string_view key) const {
    return TSettingsEdit(*fDocument).Value(section, key);
}

// Counts from 1, with 0 for a key that is not there. For duplicates it is the last line, the one
// whose value is in force.
int32_t TSettingsStore::LineOf(std::string_view section, std::string_view key) const {
    int64_t at = fDocument->Find(NormalisedSettingsName(section), NormalisedSettingsName(key));
    return at < 0 ? 0 : static_cast<int32_t>(at + 1);
}

std::vector<std::string> TSettingsStore::Sections() const {
    return fDocument->Sections();
}

// Lists a repeated key once, at the place of its first line.
std::vector<std::string> TSettingsStore::Keys(std::string_view section_name) const {
    std::string section = NormalisedSettingsName(section_name);
    std::vector<std::string> keys;
    for (const auto& line : fDocument->lines)
        if (line.kind == TSettingsLine::TKind::Value && line.section == section &&
            std::find(keys.begin(), keys.end(), line.key) == keys.end())
            keys.push_back(line.key);
    return keys;
}

// Runs one read, edit and write cycle. A failure after the edit does not undo it: the new values
// stay in memory, and error says why they are not in the file.
bool TSettingsStore::Change(const std::function<void(TSettingsEdit&)>& edit, UnicodeString* error) {
    auto fail = [&](UnicodeString text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    // Without a folder for the file the values are kept for this process only, with no lock.
    std::optional<TFileLock> lock;
    if (!fFileName.empty()) {
        // Locked before the stamps are compared, so that another process using this lock cannot
        // write between the comparison and our own writing.
        lock.emplace(PathFromUnicode(LockFileName()));
        if (CurrentStamp() != fStamp)
            Load(); // another process wrote the file: change its values, not ours
    }
    fDocument->modified = false;
    // Made after the possible Load, because that replaces the document this editor refers to.
    TSettingsEdit editor(*fDocument);
    edit(editor);
    // An edit that changes nothing succeeds without writing, even when there is no file name or
    // the file was unreadable.
    if (!fDocument->modified)
        return true;
    // Counted before the writing, since the values in memory have changed whether or not the file
    // can be written.
    ++fGeneration;
    if (fFileName.empty())
        return fail(
            u"there is no folder for this settings file, so the change is kept only until the program "
            u"ends");
    if (fUnreadable)
        return fail(fFileName + u": the settings file could not be read, so it is not written over");
    UnicodeString write_error;
    if (!WriteFileAtomically(fFileName, fDocument->FileText(), &write_error))
        return fail(write_error.empty() ? fFileName + u": the settings file cannot be written" : write_error);
    // Done only after a successful write, while the lock is still held. Taking the new stamp keeps
    // our own write from being read back as somebody else's.
    fDocument->Settle();
    fStamp = CurrentStamp();
    return true;
}

bool TSettingsStore::SetValue(std::string_view section, std::string_view key, UnicodeStringView stored_value,
                              UnicodeString* error) {
    return Change([&](TSettingsEdit& e) { e.Set(section, key, stored_value); }, error);
}

// Lays the stored values over bytes, which the caller fills with the defaults first. A missing or
// faulty key leaves its bytes as they are.
void TSettingsStore::ReadRecord(std::string_view section, std::span<const TRecordField> fields,
                                std::span<uint8_t> bytes, std::vector<UnicodeString>* problems) const {
    auto report = [&](std::string_view key, UnicodeStringView why) {
        if (!problems)
            return;
        problems->push_back(fFileName + u":" + IntText(LineOf(section, key)) + u": [" + Ascii(section) +
                            u"] " + Ascii(key) + u": " + UnicodeString(why) + u"; the value is not used");
    };
    // Goes first because it replaces the whole record; the named keys then take precedence, so a
    // value edited by hand counts even beside an older raw.
    if (auto raw = Value(section, "raw")) {
        UnicodeString text, why;
        std::vector<uint8_t> decoded;
        // The size must match exactly. A record stored with another size is reported, and the
        // caller's bytes remain as the base for the named keys.
        if (!UnquotedValue(*raw, text, &why))
            report("raw", why);
        else if (!ParseHexBytes(text, decoded) || decoded.size() != bytes.size())
            report("raw", u"expected " + IntText(static_cast<int64_t>(bytes.size())) +
                              u" bytes written as pairs of hexadecimal digits");
        else
            std::copy(decoded.begin(), decoded.end(), bytes.begin());
    }
    std::vector<uint8_t> scratch;
    for (const TRecordField& field : fields) {
        auto stored = Value(section, field.key);
        if (!stored)
            continue;
        UnicodeString text, why;
        if (!UnquotedValue(*stored, text, &why)) {
            report(field.key, why);
            continue;
        }
        // A fresh copy for each field, so the comparison below sees this field's new text against
        // the bytes gathered so far.
        scratch.assign(bytes.begin(), bytes.end());
        if (!TextToField(text, field, scratch, &why)) {
            report(field.key, why);
            continue;
        }
        // Only a value that means something else replaces the bytes, so that what the text does
        // not show (bytes after a terminator, a NaN's payload) stays as it was.
        if (FieldToText(scratch, field) != FieldToText(bytes, field))
            std::copy(scratch.begin() + field.offset, scratch.begin() + field.offset + FieldWidth(field),
                      bytes.begin() + field.offset);
    }
}

// Stores each field under its key and adds raw only when the keys alone would not bring back the
// same bytes. Reading must start from the same defaults for a record without raw to come out
// right.
void TSettingsStore::WriteRecord(TSettingsEdit& edit, std::string_view section,
                                 std::span<const TRecordField> fields, std::span<const uint8_t> bytes,
                                 std::span<const uint8_t> defaults) {
    // What reading the named keys alone over the defaults would give (see ReadRecord).
    std::vector<uint8_t> rebuilt(defaults.begin(), defaults.end());
    // Defaults shorter than the record are filled up with zeros, and longer ones are cut.
    rebuilt.resize(bytes.size());
    std::vector<uint8_t> scratch;
    for (const TRecordField& field : fields) {
        UnicodeString text = FieldToText(bytes, field);
        edit.Set(section, field.key, QuotedValue(text), field.comment);
        // Must follow the rule of ReadRecord: equal text leaves the bytes alone. If the two
        // differed, raw could be dropped although reading gives other bytes.
        if (text == FieldToText(rebuilt, field) || !FieldFits(field, rebuilt.size()))
            continue;
        scratch = rebuilt;
        // A text that cannot be read back leaves rebuilt unchanged, so a difference remains and
        // raw is written.
        if (TextToField(text, field, scratch))
            std::copy(scratch.begin() + field.offset, scratch.begin() + field.offset + FieldWidth(field),
                      rebuilt.begin() + field.offset);
    }
    // Take a bool byte of 5 with a default of 0: its text is true, which rebuilds as 1, so the
    // records differ and raw is kept. Reading then sets 5 from raw, and the key, also true, leaves
    // it.
    if (std::equal(rebuilt.begin(), rebuilt.end(), bytes.begin(), bytes.end()))
        edit.Remove(section, "raw");
    else
        edit.Set(section, "raw", HexBytes(bytes),
                 "all bytes of the record in hexadecimal; the named keys above take precedence");
}

// Gives the same bytes that Change would write, including a mark where FileText adds one.
std::string TSettingsStore::Serialised() const {
    return fDocument->FileText();
}

} // namespace phrasel
