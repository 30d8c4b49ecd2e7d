#include "text/html_entities.h"

#include <algorithm>

#include "platform/containers.h"
#include "platform/files.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

char16_t FoldedAZ(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

uint32_t FoldedHash(const char16_t* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        h ^= FoldedAZ(text[i]);
        h *= 16777619u;
    }
    return h;
}

bool EqualFolded(const char16_t* a, const char16_t* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (FoldedAZ(a[i]) != FoldedAZ(b[i]))
            return false;
    return true;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The whole text as a signed 32-bit integer: an optional sign, then decimal digits, or
// hexadecimal digits after "$" or "0x" (hexadecimal numbers take all 32 bits, so "$FFFFFFFF" is
// -1). False when it is not such a number or does not fit.
bool ParsedInt32(UnicodeStringView text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > limit)
            return false;
    }
    const int64_t signed_value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    value = static_cast<int32_t>(base == 16 ? static_cast<int64_t>(static_cast<uint32_t>(signed_value))
                                            : signed_value);
    return true;
}

// The code point that starts the text (a surrogate pair counts as one).
int32_t FirstCodePoint(UnicodeStringView text) {
    const char16_t c = text[0];
    if (c >= 0xD800 && c <= 0xDBFF && text.size() > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
    return c;
}

// Writes the character of a non-zero value at w and answers the position after it: one unit in
// the Basic Multilingual Plane, a surrogate pair above it, U+FFFD for a value that is no code
// point (negative, a surrogate, beyond U+10FFFF). An entity is at least two characters long, so
// the pair never overtakes the read position.
char16_t* WriteCodePoint(char16_t* w, int32_t value) {
    if ((value > 0 && value < 0xD800) || (value > 0xDFFF && value <= 0xFFFF)) {
        *w++ = static_cast<char16_t>(value);
    } else if (value >= 0x10000 && value <= 0x10FFFF) {
        const int32_t v = value - 0x10000;
        *w++ = static_cast<char16_t>(0xD800 + (v >> 10));
        *w++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
        *w++ = kReplacementCharacter;
    }
    return w;
}

} // namespace

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

TEntityRecHolder::TEntityRecHolder(const TEntity_rec& e) : data(e) {
    data.len = static_cast<int32_t>(data.human.size());
}

TEntityRecList::TEntityRecList() = default;

const TEntityRecHolder& TEntityRecList::Items(int32_t index) const {
    CheckListIndex(index, Count());
    return fItems[static_cast<size_t>(index)];
}

void TEntityRecList::Clear() {
    fItems.clear();
    fSlots.clear();
    fMaxHumanLength = 0;
}

void TEntityRecList::LoadUpDefaults() {
    AddIfFormatOK(u"&gt; 62");
    AddIfFormatOK(u"&lt; 60");
    AddIfFormatOK(u"&ast; 42");
}

bool TEntityRecList::LoadedFromFile(UnicodeStringView filename, UnicodeString* error) {
    Clear();
    if (TSimpleUserTextFileReader::LoadedFromFile(filename, error))
        return true;
    Clear();
    return false;
}

bool TEntityRecList::AddedFromFile(UnicodeStringView filename, UnicodeString* error) {
    const size_t before = fItems.size();
    if (TSimpleUserTextFileReader::LoadedFromFile(filename, error))
        return true;
    // Keep the table as it was.
    fItems.resize(before, TEntityRecHolder(TEntity_rec{}));
    fMaxHumanLength = 0;
    for (const TEntityRecHolder& h : fItems)
        fMaxHumanLength = std::max(fMaxHumanLength, h.data.human.size());
    Rehash(fSlots.size());
    return false;
}

void TEntityRecList::AddIfFormatOK(const UnicodeString& s) {
    if (s.empty() || s[0] != u'&')
        return;
    // The first TAB separates the name from its value; without one, the first space does.
    size_t separator = s.find(u'\t');
    if (separator == UnicodeString::npos)
        separator = s.find(u' ');
    if (separator == UnicodeString::npos)
        return;
    UnicodeStringView value = UnicodeStringView(s).substr(separator + 1);
    while (!value.empty() && IsBlank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back()))
        value.remove_suffix(1);

    TEntity_rec e;
    e.human = s.substr(0, separator);
    if (value.empty())
        e.char_num = 0;
    else if (!ParsedInt32(value, e.char_num))
        e.char_num = FirstCodePoint(value);
    fItems.emplace_back(e);
    fMaxHumanLength = std::max(fMaxHumanLength, e.human.size());
    IndexEntry(static_cast<int32_t>(fItems.size() - 1));
}

void TEntityRecList::IndexEntry(int32_t index) {
    // Keep the index at most half full; the count of entries bounds the count of used slots.
    if (fSlots.size() < 2 * fItems.size())
        Rehash(fSlots.empty() ? 16 : 2 * fSlots.size());
    const UnicodeString& human = fItems[static_cast<size_t>(index)].data.human;
    const size_t mask = fSlots.size() - 1;
    size_t slot = FoldedHash(human.data(), human.size()) & mask;
    while (fSlots[slot] >= 0) {
        const UnicodeString& other = fItems[static_cast<size_t>(fSlots[slot])].data.human;
        // An earlier entry of the same name wins.
        if (other.size() == human.size() && EqualFolded(other.data(), human.data(), human.size()))
            return;
        slot = (slot + 1) & mask;
    }
    fSlots[slot] = index;
}

void TEntityRecList::Rehash(size_t slots) {
    if (slots == 0) {
        fSlots.clear();
        return;
    }
    fSlots.assign(slots, -1);
    for (size_t i = 0; i < fItems.size(); ++i)
        IndexEntry(static_cast<int32_t>(i));
}

bool TEntityRecList::Lookup(const char16_t* text, size_t length, int32_t& char_num) const {
    if (fSlots.empty() || length > fMaxHumanLength)
        return false;
    const size_t mask = fSlots.size() - 1;
    size_t slot = FoldedHash(text, length) & mask;
    while (fSlots[slot] >= 0) {
        const TEntity_rec& e = fItems[static_cast<size_t>(fSlots[slot])].data;
        if (e.human.size() == length && EqualFolded(e.human.data(), text, length)) {
            char_num = e.char_num;
            return true;
        }
        slot = (slot + 1) & mask;
    }
    return false;
}

TEntityRecList& HtmlEntityTable() {
    static TEntityRecList table = [] {
        TEntityRecList t;
        t.LoadUpDefaults();
        return t;
    }();
    return table;
}

UnicodeString UserHtmlEntitiesFilename() {
    const UnicodeString folder = GetUserReadWriteFolder();
    if (folder.empty())
        return {};
    return folder + u"html_entities.txt";
}

bool LoadUserHtmlEntities(UnicodeString* error) {
    const UnicodeString name = UserHtmlEntitiesFilename();
    if (name.empty() || !DriveAndFileExist(name))
        return true;
    return HtmlEntityTable().AddedFromFile(name, error);
}

int32_t DecodeEntitiesInPlace(char16_t* p) {
    return DecodeEntitiesInPlace(p, HtmlEntityTable());
}

int32_t DecodeEntitiesInPlace(char16_t* p, const TEntityRecList& table) {
    if (p == nullptr)
        return 0;
    const size_t max_length = table.MaxHumanLength();
    const char16_t* r = p;
    char16_t* w = p;
    while (*r != 0) {
        if (*r != u'&') {
            *w++ = *r++;
            continue;
        }
        // A final "&" is text like any other.
        if (r[1] == 0) {
            *w++ = *r++;
            continue;
        }
        if (r[1] == u'#') {
            // Numeric reference: "&#" digits or "&#x" hexadecimal digits, then an optional ";".
            const char16_t* q = r + 2;
            const bool hex = *q == u'x';
            if (hex)
                ++q;
            const char16_t* digits = q;
            uint64_t magnitude = 0;
            bool fits = true;
            const uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull;
            for (;;) {
                const int digit = HexDigitValue(*q);
                if (digit < 0 || (!hex && digit > 9))
                    break;
                if (fits) {
                    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
                    fits = magnitude <= limit;
                }
                ++q;
            }
            const bool any_digits = q != digits;
            if (*q == u';')
                ++q;
            // Hexadecimal numbers take all 32 bits: "&#xFFFFFFFF;" is -1, no code point.
            const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
            if (any_digits && fits && value != 0) {
                w = WriteCodePoint(w, value);
                r = q;
                continue;
            }
            *w++ = *r++;
            continue;
        }
        // Named entity: "&" and what follows up to and including the first space or ";", or to
        // the end. A candidate longer than every entry cannot match, so the scan stops there.
        size_t length = 1;
        bool complete = false;
        while (length <= max_length) {
            const char16_t c = r[length];
            if (c == 0) {
                complete = true;
                break;
            }
            ++length;
            if (c == u' ' || c == u';') {
                complete = true;
                break;
            }
        }
        int32_t char_num = 0;
        if (complete && table.Lookup(r, length, char_num) && char_num != 0) {
            w = WriteCodePoint(w, char_num);
            r += length;
            continue;
        }
        *w++ = *r++;
    }
    if (w != r)
        *w = 0;
    return static_cast<int32_t>(w - p);
}

} // namespace phrasel
