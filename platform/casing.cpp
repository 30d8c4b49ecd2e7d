/*
 * Changes the case of UTF-16 text along two paths and lists the characters that are equal when
 * case is ignored. FullMapping hands whole strings to ICU and may return a different length, while
 * MapInPlace rewrites a buffer unit by unit and never changes its length. The in-place path and
 * the fold groups both ask IsTurkicLocale which i rules apply; the full path passes the locale
 * name to ICU instead. The fold groups are built once for each rule and only read afterwards.
 */
#include "platform/casing.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "platform/codepage.h"
#include "platform/locale.h"

namespace phrasel {

namespace {

constexpr char16_t kCapitalDottedI = 0x0130;
constexpr char16_t kSmallDotlessI = 0x0131;

// Turkish and Azeri pair i with İ and ı with I.
bool IsTurkicLocale(uint32_t lcid) {
    // Remembers the last answer per thread, so repeated calls for one locale skip the string work
    // and need no lock. last_known is needed because an lcid of 0 would otherwise match the
    // initial last_lcid and return an answer that was never computed.
    thread_local uint32_t last_lcid = 0;
    thread_local bool last_known = false;
    thread_local bool last_turkic = false;
    if (!last_known || lcid != last_lcid) {
        std::string locale = ICULocaleFromLCID(lcid);
        std::string language = locale.substr(0, locale.find_first_of("_-"));
        last_turkic = language == "tr" || language == "az";
        last_lcid = lcid;
        last_known = true;
    }
    return last_turkic;
}

UChar32 SimpleUpper(UChar32 c, bool turkic) {
    if (turkic && c == u'i')
        return kCapitalDottedI;
    return u_toupper(c);
}

UChar32 SimpleLower(UChar32 c, bool turkic) {
    if (turkic) {
        if (c == u'I')
            return kSmallDotlessI;
        if (c == kCapitalDottedI)
            return u'i';
    }
    return u_tolower(c);
}

// The characters of the Basic Multilingual Plane grouped by their simple case folding, made once
// per folding rule (about 1,400 groups have more than one member).
class TCaseFoldGroups {
public:
    explicit TCaseFoldGroups(bool turkic) {
        const uint32_t options = turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (U16_IS_SURROGATE(c))
                continue;
            const UChar32 f = u_foldCase(c, options);
            // A folding outside the Basic Multilingual Plane does not fit one unit, so such a
            // character is treated as folding to itself.
            const char16_t folded = f < 0x10000 ? static_cast<char16_t>(f) : static_cast<char16_t>(c);
            fFolded[static_cast<size_t>(c)] = folded;
            if (folded != c)
                fHasPartner[folded] = true;
        }
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (U16_IS_SURROGATE(c))
                continue;
            const char16_t f = fFolded[static_cast<size_t>(c)];
            // Characters that stand alone get no group, which keeps the map small; Of then answers
            // just the character. The first loop must have finished, because a partner can have a
            // higher code than the character it folds to.
            if (f == c && !fHasPartner[f])
                continue;
            TGroup& g = fGroups[f];
            if (g.count < kMaxCaseFoldEquivalents)
                g.members[g.count++] = static_cast<char16_t>(c);
        }
    }

    // Writes c first so that the early returns already hold a valid answer. A group then
    // overwrites it in code order, so c need not come first: for σ the result is Σ, ς, σ with a
    // count of 3.
    size_t Of(char16_t c, std::array<char16_t, kMaxCaseFoldEquivalents>& out) const {
        out[0] = c;
        if (U16_IS_SURROGATE(c))
            return 1;
        const auto found = fGroups.find(fFolded[c]);
        if (found == fGroups.end())
            return 1;
        const TGroup& g = found->second;
        std::copy_n(g.members.begin(), g.count, out.begin());
        return g.count;
    }

private:
    struct TGroup {
        std::array<char16_t, kMaxCaseFoldEquivalents> members{};
        size_t count = 0;
    };
    std::array<char16_t, 0x10000> fFolded{};
    std::vector<bool> fHasPartner = std::vector<bool>(0x10000, false); // another character folds to it
    std::unordered_map<char16_t, TGroup> fGroups;
};

// Maps every code point in place by a simple one-to-one mapping. A mapping that would change the
// number of code units (none does in the current tables) leaves that character as it is.
template <bool Upper> void MapInPlace(char16_t* text, size_t length, uint32_t lcid) {
    if (!text || length == 0)
        return;
    const bool turkic = IsTurkicLocale(lcid);
    size_t i = 0;
    while (i < length) {
        char16_t c = text[i];
        if (c < 0x80) {
            if (Upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z')) {
                // The Turkic partners lie outside ASCII, so the fixed distance of 0x20 between the
                // cases cannot reach them.
                if (turkic && c == (Upper ? u'i' : u'I'))
                    text[i] = Upper ? kCapitalDottedI : kSmallDotlessI;
                else
                    text[i] = static_cast<char16_t>(Upper ? c - 0x20 : c + 0x20);
            }
            ++i;
            continue;
        }
        if (U16_IS_LEAD(c) && i + 1 < length && U16_IS_TRAIL(text[i + 1])) {
            UChar32 cp = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
            UChar32 mapped = Upper ? SimpleUpper(cp, turkic) : SimpleLower(cp, turkic);
            if (mapped > 0xFFFF) {
                text[i] = U16_LEAD(mapped);
                text[i + 1] = U16_TRAIL(mapped);
            }
            i += 2;
            continue;
        }
        // An unpaired surrogate also arrives here and stays as it is, since it has no case
        // mapping.
        UChar32 mapped = Upper ? SimpleUpper(c, turkic) : SimpleLower(c, turkic);
        if (mapped <= 0xFFFF)
            text[i] = static_cast<char16_t>(mapped);
        ++i;
    }
}

using TFullCaseMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

UnicodeString FullMapping(TFullCaseMapper mapper, UnicodeStringView text, uint32_t lcid) {
    if (text.empty())
        return {};
    const std::string locale = ICULocaleFromLCID(lcid);
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    const auto src_length = static_cast<int32_t>(text.size());
    // Leaves room for growth so that a second pass is seldom needed: 8 units get a buffer of 8 + 2
    // + 4 = 14.
    UnicodeString result(text.size() + text.size() / 4 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = mapper(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()), src,
                       src_length, locale.c_str(), &status);
    // On overflow ICU returns the length it needs, so the second call gets exactly that much. The
    // missing room for a terminator is only a warning to ICU, not a failure. The status must be
    // cleared first, because ICU functions return at once when they are given an error.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.assign(static_cast<size_t>(n), u'\0');
        status = U_ZERO_ERROR;
        n = mapper(reinterpret_cast<UChar*>(result.data()), n, src, src_length, locale.c_str(), &status);
    }
    // When the mapping fails the caller gets the text unchanged, not an empty string.
    if (U_FAILURE(status))
        return UnicodeString(text);
    result.resize(static_cast<size_t>(n));
    return result;
}

} // namespace

UnicodeString Uppercase(UnicodeStringView text, uint32_t lcid) {
    return FullMapping(u_strToUpper, text, lcid);
}

UnicodeString Lowercase(UnicodeStringView text, uint32_t lcid) {
    return FullMapping(u_strToLower, text, lcid);
}

void UppercaseInPlaceSimple(char16_t* text, size_t length, uint32_t lcid) {
    MapInPlace<true>(text, length, lcid);
}

void LowercaseInPlaceSimple(char16_t* text, size_t length, uint32_t lcid) {
    MapInPlace<false>(text, length, lcid);
}

size_t CaseFoldEquivalents(char16_t c, uint32_t lcid, std::array<char16_t, kMaxCaseFoldEquivalents>& out) {
    // Both tables are built on the first call, whichever locale it names, and each walks the whole
    // plane. Static storage also keeps their large arrays off the stack.
    static const TCaseFoldGroups kDefault(false);
    static const TCaseFoldGroups kTurkic(true);
    return (IsTurkicLocale(lcid) ? kTurkic : kDefault).Of(c, out);
}

UnicodeString WinUpperCased(uint32_t lcid, UnicodeStringView word) {
    UnicodeString result(word);
    UppercaseInPlaceSimple(result.data(), result.size(), lcid);
    return result;
}

std::string WinUpperCased(uint32_t lcid, std::string_view word, uint16_t codepage) {
    UnicodeString wide = ConvertedToWideString(word, codepage);
    UppercaseInPlaceSimple(wide.data(), wide.size(), lcid);
    // The repair below pairs bytes with characters by index, so it runs only when the word, its
    // decoded form and the result are equally long. A question mark that was already in the word
    // is left alone.
    std::string result = ConvertedFromWideString(wide, codepage);
    // In a single-byte page, a letter whose upper-case form the page cannot hold stays as it was
    // instead of turning into '?'.
    if (result.size() == word.size() && wide.size() == word.size())
        for (size_t i = 0; i < result.size(); ++i)
            if (result[i] == '?' && wide[i] != u'?')
                result[i] = word[i];
    return result;
}

} // namespace phrasel
