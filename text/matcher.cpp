#include "text/matcher.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <type_traits>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

#include "platform/casing.h"
#include "platform/charkinds.h"

namespace phrasel {

// ---- Symbol settings ---------------------------------------------------------------------------

namespace {

constexpr char16_t kDefaultAnyWordSymbol = u'@';
constexpr char16_t kDefaultAnyStringSymbol = u'~';

char16_t gAnyWordSymbol = kDefaultAnyWordSymbol;
char16_t gAnyStringSymbol = kDefaultAnyStringSymbol;

// Stands in for a protected character between Parse_Retain and Parse_Restore (a noncharacter,
// which no text holds by right).
constexpr char16_t kRetainedPlaceholder = 0xFDD0;

bool IsSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

char16_t AnyWordSymbol() {
    return gAnyWordSymbol;
}
void SetAnyWordSymbol(char16_t c) {
    gAnyWordSymbol = c;
}
char16_t AnyStringSymbol() {
    return gAnyStringSymbol;
}
void SetAnyStringSymbol(char16_t c) {
    gAnyStringSymbol = c;
}
void ResetMatcherSettingsForTests() {
    gAnyWordSymbol = kDefaultAnyWordSymbol;
    gAnyStringSymbol = kDefaultAnyStringSymbol;
}

// ---- Parsing helpers ---------------------------------------------------------------------------

TParseRetained Parse_Retain(UnicodeString& s) {
    TParseRetained retained;
    UnicodeString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char16_t c = s[i];
        // A symbol or punctuation character between two double quotes is protected; a letter,
        // digit or space in quotes is ordinary quoted text and stays as typed.
        if (c == u'"' && i + 2 < s.size() && s[i + 2] == u'"' &&
            (CharKindsOf(s[i + 1]) & (C1_ALPHA | C1_DIGIT | C1_SPACE)) == 0) {
            retained.chars.push_back(s[i + 1]);
            out.push_back(kRetainedPlaceholder);
            i += 3;
        } else {
            if (c == kRetainedPlaceholder)
                retained.chars.push_back(c);
            out.push_back(c);
            ++i;
        }
    }
    s = std::move(out);
    return retained;
}

void Parse_Restore(UnicodeString& s, const TParseRetained& retained) {
    size_t next = 0;
    for (char16_t& c : s)
        if (c == kRetainedPlaceholder && next < retained.chars.size())
            c = retained.chars[next++];
}

bool Parse_Translate(UnicodeString& s, char16_t from, char16_t to) {
    bool found = false;
    for (char16_t& c : s)
        if (c == from) {
            c = to;
            found = true;
        }
    return found;
}

UnicodeString TagWildcardConverted(UnicodeStringView tag) {
    // Tags are matched against raw markup, whose quotes are real: no protection here.
    UnicodeString s(tag);
    Parse_Translate(s, u'^', kSymLetter);
    Parse_Translate(s, u'#', kSymNumber);
    Parse_Translate(s, u'*', kSymAnyChars);
    Parse_Translate(s, u'?', kSymOneChar);
    Parse_Translate(s, AnyStringSymbol(), kSymAnyString);
    return s;
}

// ---- Buffer primitives -------------------------------------------------------------------------

#if defined(__x86_64__)
namespace {

// The first place from i on, a multiple of 64 characters further, whose 64 characters hold c, or
// where fewer than 64 are left.
__attribute__((target("avx2"))) int32_t FirstBlockOfSixtyFourHoldingAVX2(const char16_t* text, int32_t n,
                                                                          char16_t c, int32_t i) {
    const __m256i wanted = _mm256_set1_epi16(static_cast<short>(c));
    for (; i + 64 <= n; i += 64) {
        const auto* at = reinterpret_cast<const __m256i*>(text + i);
        const __m256i m = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(at), wanted),
                            _mm256_cmpeq_epi16(_mm256_loadu_si256(at + 1), wanted)),
            _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(at + 2), wanted),
                            _mm256_cmpeq_epi16(_mm256_loadu_si256(at + 3), wanted)));
        if (!_mm256_testz_si256(m, m))
            break;
    }
    return i;
}

} // namespace
#endif

int32_t FastCharPos(const char16_t* text, int32_t n, char16_t c, int32_t from) {
    if (!text || from < 0)
        return -1;
    int32_t i = from;
#if defined(__x86_64__)
    // A long stretch 64 characters a step where the processor can (a chunk scanned for a
    // character it seldom holds).
    if (n - i >= 256 && ProcessorHasAVX2())
        i = FirstBlockOfSixtyFourHoldingAVX2(text, n, c, i);
#endif
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    // Thirty-two characters a step while no block holds c (the usual case: the character is
    // rare), then the block that holds it eight at a time.
    for (; i + 32 <= n; i += 32) {
        const auto* at = reinterpret_cast<const __m128i*>(text + i);
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_loadu_si128(at), wanted),
                                                    _mm_cmpeq_epi16(_mm_loadu_si128(at + 1), wanted)),
                                       _mm_or_si128(_mm_cmpeq_epi16(_mm_loadu_si128(at + 2), wanted),
                                                    _mm_cmpeq_epi16(_mm_loadu_si128(at + 3), wanted)));
        if (_mm_movemask_epi8(m) != 0)
            break;
    }
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted)));
        if (mask != 0)
            return i + std::countr_zero(mask) / 2; // two mask bits per character
    }
#endif
    for (; i < n; ++i)
        if (text[i] == c)
            return i;
    return -1;
}

int32_t FastStrPos(const char16_t* text, int32_t n, UnicodeStringView what, int32_t from) {
    if (!text || what.empty() || from < 0 || n <= 0)
        return -1;
    const auto m = static_cast<int32_t>(what.size());
    // Occurrences of the first character at which the whole of what still fits.
    const int32_t last_start = n - m + 1;
    for (int32_t i = FastCharPos(text, last_start, what[0], from); i >= 0;
         i = FastCharPos(text, last_start, what[0], i + 1))
        if (UnicodeStringView(text + i, static_cast<size_t>(m)) == what)
            return i;
    return -1;
}

void BlankOutSomeBytesW(char16_t* p, int32_t count) {
    if (p && count > 0)
        std::fill(p, p + count, u' ');
}

void BlankOutSomeBytesW(uint16_t* p, int32_t count) {
    if (p && count > 0)
        std::fill(p, p + count, kKindBlanked);
}

namespace {

// Character classes derived from a kind, one byte per kind value, so that every scan reads one
// table entry per character.
enum : uint8_t {
    kcWord = 0x01,   // letter, digit, or a character allowed inside words (kind exactly 0x0200)
    kcMarkup = 0x02, // kind bit 0x0800: removed, marked or kept tags, text-marker tags
    kcMarker = 0x04, // kind bit 0x8000: a text-marker tag
    kcSpace = 0x08,  // white space, line breaks, tabs
    kcPunct = 0x10,
    kcControl = 0x20,
    kcLetter = 0x40,
    kcDigit = 0x80,
};

struct TKindClassTable {
    std::array<uint8_t, 65536> classes{};
    TKindClassTable() {
        for (uint32_t k = 0; k < 65536; ++k) {
            uint8_t v = 0;
            if (k & (kKindNotText | kKindMarker)) {
                if (k & kKindNotText)
                    v |= kcMarkup;
                if (k & kKindMarker)
                    v |= kcMarker;
            } else {
                if ((k & (C1_ALPHA | C1_DIGIT)) != 0 || k == C1_DEFINED)
                    v |= kcWord;
                if (k & (C1_SPACE | C1_CNTRL | C1_BLANK))
                    v |= kcSpace;
                if (k & C1_PUNCT)
                    v |= kcPunct;
                if (k & C1_CNTRL)
                    v |= kcControl;
                if (k & C1_ALPHA)
                    v |= kcLetter;
                if (k & C1_DIGIT)
                    v |= kcDigit;
            }
            classes[k] = v;
        }
    }
};

const uint8_t* KindClasses() {
    static const TKindClassTable table;
    return table.classes.data();
}

constexpr uint8_t kcAnyMarkup = kcMarkup | kcMarker;

// The most characters that "*" and "#" stand for within a word, and that a wildcard inside a typed
// tag stands for: the bound keeps a search over a text without breaks (a long run of letters)
// from trying every length at every place.
constexpr int32_t kMaxWordWildcardSpan = 256;
constexpr int32_t kMaxTagWildcardSpan = 1024;
// Tries at one place after which failed places are remembered.
constexpr int32_t kStepsBeforeRemembering = 4096;

// Set bits of a byte.
constexpr std::array<uint8_t, 256> kBitCount = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] =
            static_cast<uint8_t>(((i >> 0) & 1) + ((i >> 1) & 1) + ((i >> 2) & 1) + ((i >> 3) & 1) +
                                 ((i >> 4) & 1) + ((i >> 5) & 1) + ((i >> 6) & 1) + ((i >> 7) & 1));
    return t;
}();

static_assert(BitCount64(0) == 0 && BitCount64(~uint64_t{0}) == 64 && BitCount64(0x8000000000000001u) == 2);

bool IsWordKind(uint16_t kind) {
    return (KindClasses()[kind] & kcWord) != 0;
}

bool IsTextDigitKind(uint16_t kind) {
    return (KindClasses()[kind] & kcDigit) != 0;
}

bool IsMarkupKind(uint16_t kind) {
    return (kind & (kKindNotText | kKindMarker)) != 0;
}

} // namespace

void HandleMiddleChars(const char16_t* text, uint16_t* kinds, const char16_t* allowables,
                       int32_t allowables_count, int32_t characters, bool /*use_unicode*/,
                       bool allow_at_right, bool allow_at_left) {
    if (!text || !kinds || !allowables || allowables_count <= 0 || characters <= 0)
        return;
    const UnicodeStringView allowed(allowables, static_cast<size_t>(allowables_count));
    for (int32_t i = 0; i < characters; ++i) {
        const uint16_t kind = kinds[i];
        if (IsWordKind(kind) || IsMarkupKind(kind) || allowed.find(text[i]) == UnicodeStringView::npos)
            continue;
        const bool word_before = i > 0 && IsWordKind(kinds[i - 1]);
        const bool word_after = i + 1 < characters && IsWordKind(kinds[i + 1]);
        if ((word_before && word_after) || (allow_at_right && word_before) || (allow_at_left && word_after))
            kinds[i] = kKindInsideWord;
    }
}

void HandleMiddleCharsInNumbers(bool /*use_unicode*/, bool enabled, const char16_t* text, uint16_t* kinds,
                                int32_t characters) {
    if (!enabled || !text || !kinds)
        return;
    for (int32_t i = 1; i + 1 < characters; ++i) {
        const char16_t c = text[i];
        if (c != u'.' && c != u',' && c != u':' && c != 0x066B && c != 0x066C)
            continue;
        if (!IsMarkupKind(kinds[i]) && IsTextDigitKind(kinds[i - 1]) && IsTextDigitKind(kinds[i + 1]))
            kinds[i] = kKindInsideNumber;
    }
}

// ---- Compiled search words ---------------------------------------------------------------------

TSearchPattern::TSearchPattern(UnicodeStringView upper, UnicodeStringView lower, UnicodeStringView title,
                               int32_t length, bool case_sensitive, bool word_start, bool word_end,
                               uint32_t lcid)
    : fWordStart(word_start), fWordEnd(word_end) {
    // The base form: the first copy as long as the search text; the other copies of that length
    // give each position its other cases.
    std::array<UnicodeStringView, 3> copies = {upper, lower, title};
    UnicodeStringView base = upper;
    // A word compared by case folding folds from its lower-case form, which keeps what the
    // upper-case one may drop (Greek capitals lose their accents).
    const std::array<UnicodeStringView, 3> bases =
        case_sensitive ? copies : std::array<UnicodeStringView, 3>{lower, upper, title};
    for (UnicodeStringView c : bases)
        if (static_cast<int32_t>(c.size()) == length) {
            base = c;
            break;
        }
    const size_t n = base.size();
    const size_t copy_count = case_sensitive ? 1 : copies.size();

    bool in_tag = false;
    std::vector<TElement> elements;
    elements.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = base[i];
        TElement e;
        e.in_tag = in_tag;
        switch (c) {
        case u' ':
            if (!elements.empty() && elements.back().type == TElementType::etSpace)
                continue;
            e.type = TElementType::etSpace;
            break;
        case kSymAnyString:
            e.type = TElementType::etAnyString;
            break;
        case kSymAnyWord:
            e.type = TElementType::etAnyWord;
            break;
        case kSymNumber:
            e.type = TElementType::etNumber;
            break;
        case kSymOneChar:
            e.type = TElementType::etOneChar;
            break;
        case kSymAnyChars:
            e.type = TElementType::etAnyChars;
            break;
        case kSymLetter:
            e.type = TElementType::etLetter;
            break;
        default:
            e.type = TElementType::etLiteral;
            if (c == kSymTagStart || c == kSymTagEnd) {
                e.tag_symbol = true;
                e.in_tag = false;
                in_tag = c == kSymTagStart;
            }
            if (!case_sensitive && !e.tag_symbol && !IsSurrogate(c)) {
                // Case folding: symmetric, whatever form was typed.
                std::array<char16_t, kMaxCaseFoldEquivalents> folds{};
                e.alt_count = static_cast<uint8_t>(CaseFoldEquivalents(c, lcid, folds));
                std::copy_n(folds.begin(), e.alt_count, e.alts.begin());
                break;
            }
            // A surrogate half takes the halves of the case copies at its place.
            for (size_t k = 0; k < copy_count && !e.tag_symbol; ++k) {
                const UnicodeStringView copy = copies[k];
                if (copy.size() != n)
                    continue;
                const char16_t alt = copy[i];
                if (std::find(e.alts.begin(), e.alts.begin() + e.alt_count, alt) ==
                    e.alts.begin() + e.alt_count)
                    e.alts[e.alt_count++] = alt;
            }
            if (e.alt_count == 0)
                e.alts[e.alt_count++] = c;
            break;
        }
        elements.push_back(e);
    }

    // The any-string symbol stands between words: at either end of the word it adds nothing, and
    // between two words it takes the space after it, so that it may stand for no word at all.
    bool changed = true;
    while (changed && !elements.empty()) {
        changed = false;
        if (elements.front().type == TElementType::etAnyString && !elements.front().in_tag) {
            elements.erase(elements.begin());
            if (!elements.empty() && elements.front().type == TElementType::etSpace)
                elements.erase(elements.begin());
            changed = true;
        } else if (elements.back().type == TElementType::etAnyString && !elements.back().in_tag) {
            elements.pop_back();
            if (!elements.empty() && elements.back().type == TElementType::etSpace)
                elements.pop_back();
            changed = true;
        }
    }
    for (size_t i = 0; i + 1 < elements.size(); ++i)
        if (elements[i].type == TElementType::etAnyString && !elements[i].in_tag &&
            elements[i + 1].type == TElementType::etSpace && !elements[i + 1].in_tag) {
            elements[i].absorbs_space = true;
            elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    fElements = std::move(elements);
}

namespace {

static_assert(kMaxCaseFoldEquivalents <= TSearchPattern::kMaxAlternativeChars);

using TElementType = TSearchPattern::TElementType;
using TElement = TSearchPattern::TElement;

// Lanes of x equal to one of the alternatives of e.
#if defined(__SSE2__)
struct TAltsVector {
    explicit TAltsVector(const TElement& e)
        : v0(_mm_set1_epi16(static_cast<short>(e.alts[0]))),
          v1(_mm_set1_epi16(static_cast<short>(e.alt_count > 1 ? e.alts[1] : e.alts[0]))),
          v2(_mm_set1_epi16(static_cast<short>(e.alt_count > 2 ? e.alts[2] : e.alts[0]))),
          v3(_mm_set1_epi16(static_cast<short>(e.alt_count > 3 ? e.alts[3] : e.alts[0]))),
          count(e.alt_count) {}
    __m128i Match(__m128i x) const {
        const __m128i m = _mm_cmpeq_epi16(x, v0);
        if (count == 1)
            return m;
        const __m128i m3 = _mm_or_si128(_mm_or_si128(m, _mm_cmpeq_epi16(x, v1)), _mm_cmpeq_epi16(x, v2));
        return count > 3 ? _mm_or_si128(m3, _mm_cmpeq_epi16(x, v3)) : m3;
    }
    __m128i v0, v1, v2, v3;
    uint8_t count;
};
#endif

bool IsAlternative(const TElement& e, char16_t c) {
    return c == e.alts[0] || (e.alt_count > 1 && c == e.alts[1]) || (e.alt_count > 2 && c == e.alts[2]) ||
           (e.alt_count > 3 && c == e.alts[3]);
}

// The first literals of a search word, which a place must show before a match is tried there:
// each one right after the one before, or (when markup is passed over) markup in between.
struct TCandidateFilter {
    std::array<const TElement*, 3> literals{};
    std::array<bool, 3> markup_before{}; // markup may stand before literal j
    int32_t count = 0;
};

// Whether the literals from the j-th on stand at i + j.
bool CandidateFits(const char16_t* text, const uint16_t* kinds, int32_t i, int32_t to,
                   const TCandidateFilter& f, int32_t j) {
    for (; j < f.count; ++j) {
        if (i + j >= to)
            return false;
        if (f.markup_before[static_cast<size_t>(j)] && IsMarkupKind(kinds[i + j]))
            return true;
        if (!IsAlternative(*f.literals[static_cast<size_t>(j)], text[i + j]))
            return false;
    }
    return true;
}

bool IsAsciiCasePair(const TElement& e);

#if defined(__x86_64__)
// The filter's literals as AVX2 lanes: four alternatives each, or (kCasePairs) one small ASCII
// letter standing for both its cases, compared with the character's case bit set.
struct TFilterLanesAVX2 {
    __m256i alts[3][4];
    __m256i markup[3]; // the markup bits where markup may stand before literal j, else 0
};

// The lanes of x that are one of alts (kCasePair: alts[0] is a small ASCII letter, standing for
// both its cases).
template <bool kCasePair>
__attribute__((target("avx2"), always_inline)) inline __m256i MatchesOfAVX2(__m256i x, const __m256i (&alts)[4]) {
    if constexpr (kCasePair)
        return _mm256_cmpeq_epi16(_mm256_or_si256(x, _mm256_set1_epi16(0x20)), alts[0]);
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(x, alts[0]), _mm256_cmpeq_epi16(x, alts[1])),
                           _mm256_or_si256(_mm256_cmpeq_epi16(x, alts[2]), _mm256_cmpeq_epi16(x, alts[3])));
}

// The lanes of the sixteen places from `at` where the filter's literals stand (the test of the
// SSE2 blocks below: markup before literal j, where allowed, lets the later literals go).
template <int32_t kCount, bool kCasePairs, bool kMarkup>
__attribute__((target("avx2"), always_inline)) inline __m256i CandidateLanesAVX2(const char16_t* text,
                                                                                const uint16_t* kinds, int32_t at,
                                                                                const TFilterLanesAVX2& f) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i fit = _mm256_cmpeq_epi16(zero, zero);
    for (int32_t j = kCount - 1; j >= 1; --j) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + j));
        fit = _mm256_and_si256(MatchesOfAVX2<kCasePairs>(y, f.alts[j]), fit);
        if constexpr (kMarkup) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + at + j));
            const __m256i plain = _mm256_cmpeq_epi16(_mm256_and_si256(k, f.markup[j]), zero);
            fit = _mm256_or_si256(fit, _mm256_andnot_si256(plain, _mm256_cmpeq_epi16(zero, zero)));
        }
    }
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
    return _mm256_and_si256(MatchesOfAVX2<kCasePairs>(x, f.alts[0]), fit);
}

// Whether kinds[at + 1 .. at + 31 + kCount) hold transparent markup (no marker tag: the kind bit
// 0x0800 without 0x8000), the only markup a match passes over between two literals: a marker tag
// is neither passed over nor matched, and a sentence end found from the text is its character.
__attribute__((target("avx2"), always_inline)) inline __m256i TransparentLanesAVX2(const uint16_t* kinds,
                                                                                   int32_t from) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + from));
    return _mm256_cmpeq_epi16(
        _mm256_and_si256(k, _mm256_set1_epi16(static_cast<short>(kKindNotText | kKindMarker))),
        _mm256_set1_epi16(static_cast<short>(kKindNotText)));
}
template <int32_t kCount>
__attribute__((target("avx2"), always_inline)) inline bool
LaterPlacesHoldTransparentMarkupAVX2(const uint16_t* kinds, int32_t at) {
    __m256i any = _mm256_or_si256(TransparentLanesAVX2(kinds, at + 1), TransparentLanesAVX2(kinds, at + 17));
    if constexpr (kCount == 3)
        any = _mm256_or_si256(any, TransparentLanesAVX2(kinds, at + 18));
    return !_mm256_testz_si256(any, any);
}

// Thirty-two places a step from i while i + 31 + kCount <= to; answers the first candidate, or
// where the steps stopped as -1 - i. With kMarkup, a step whose later places hold no transparent
// markup takes the literals alone.
template <int32_t kCount, bool kCasePairs, bool kMarkup>
__attribute__((target("avx2"))) int32_t CandidateStepsAVX2(const char16_t* text, const uint16_t* kinds, int32_t i,
                                                           int32_t to, const TFilterLanesAVX2& f) {
    for (; i + 31 + kCount <= to; i += 32) {
        if (i + 512 < to) {
            _mm_prefetch(reinterpret_cast<const char*>(text + i + 512), _MM_HINT_T0);
            if constexpr (kMarkup)
                _mm_prefetch(reinterpret_cast<const char*>(kinds + i + 512), _MM_HINT_T0);
        }
        __m256i m0;
        __m256i m1;
        if (kMarkup && LaterPlacesHoldTransparentMarkupAVX2<kCount>(kinds, i)) {
            m0 = CandidateLanesAVX2<kCount, kCasePairs, kMarkup>(text, kinds, i, f);
            m1 = CandidateLanesAVX2<kCount, kCasePairs, kMarkup>(text, kinds, i + 16, f);
        } else {
            m0 = CandidateLanesAVX2<kCount, kCasePairs, false>(text, kinds, i, f);
            m1 = CandidateLanesAVX2<kCount, kCasePairs, false>(text, kinds, i + 16, f);
        }
        const __m256i m = _mm256_or_si256(m0, m1);
        if (_mm256_testz_si256(m, m))
            continue;
        const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(m0)) |
                              static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m1))) << 32;
        return i + static_cast<int32_t>(__builtin_ctzll(mask) >> 1);
    }
    return -1 - i;
}

template <int32_t kCount>
__attribute__((target("avx2"))) int32_t CandidateStepsAVX2Of(bool case_pairs, bool markup, const char16_t* text, const uint16_t* kinds, int32_t i,
                             int32_t to, const TFilterLanesAVX2& f) {
    if (case_pairs)
        return markup ? CandidateStepsAVX2<kCount, true, true>(text, kinds, i, to, f)
                      : CandidateStepsAVX2<kCount, true, false>(text, kinds, i, to, f);
    return markup ? CandidateStepsAVX2<kCount, false, true>(text, kinds, i, to, f)
                  : CandidateStepsAVX2<kCount, false, false>(text, kinds, i, to, f);
}

// The AVX2 steps of FindCandidate: the first candidate, or where they stopped as -1 - i.
__attribute__((target("avx2"))) int32_t CandidateScanAVX2(const char16_t* text, const uint16_t* kinds, int32_t i,
                                                          int32_t to, const TCandidateFilter& f) {
    TFilterLanesAVX2 lanes{};
    bool case_pairs = true;
    bool markup = false;
    for (int32_t j = 0; j < f.count; ++j)
        case_pairs = case_pairs && IsAsciiCasePair(*f.literals[static_cast<size_t>(j)]);
    for (int32_t j = 0; j < f.count; ++j) {
        const TElement& e = *f.literals[static_cast<size_t>(j)];
        for (uint8_t a = 0; a < 4; ++a) {
            const char16_t c = case_pairs ? static_cast<char16_t>(e.alts[0] | 0x20) : e.alts[a < e.alt_count ? a : 0];
            lanes.alts[j][a] = _mm256_set1_epi16(static_cast<short>(c));
        }
        const bool may = j > 0 && f.markup_before[static_cast<size_t>(j)];
        markup = markup || may;
        lanes.markup[j] = _mm256_set1_epi16(static_cast<short>(may ? kKindNotText | kKindMarker : 0));
    }
    switch (f.count) {
    case 1:
        return CandidateStepsAVX2Of<1>(case_pairs, false, text, kinds, i, to, lanes);
    case 2:
        return CandidateStepsAVX2Of<2>(case_pairs, markup, text, kinds, i, to, lanes);
    default:
        return CandidateStepsAVX2Of<3>(case_pairs, markup, text, kinds, i, to, lanes);
    }
}
#endif

// First index in text[from .. to) where the filter's literals stand, or -1. A candidate is only a
// place to try a match.
int32_t FindCandidate(const char16_t* text, const uint16_t* kinds, int32_t from, int32_t to,
                      const TCandidateFilter& f) {
    int32_t i = from;
#if defined(__x86_64__)
    if (to - i >= 64 && ProcessorHasAVX2()) {
        const int32_t r = CandidateScanAVX2(text, kinds, i, to, f);
        if (r >= 0)
            return r;
        i = -1 - r;
    }
#endif
#if defined(__SSE2__)
    const TAltsVector a(*f.literals[0]);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_cmpeq_epi16(zero, zero);
    std::array<TAltsVector, 3> rest = {a, a, a};
    __m128i markup[3] = {zero, zero, zero};
    for (int32_t j = 1; j < f.count; ++j) {
        rest[static_cast<size_t>(j)] = TAltsVector(*f.literals[static_cast<size_t>(j)]);
        if (f.markup_before[static_cast<size_t>(j)])
            markup[j] = _mm_set1_epi16(static_cast<short>(kKindNotText | kKindMarker));
    }
    // Lanes of the block at start whose later literals fit (markup stops the test: a match may
    // pass over it).
    const auto later_fit = [&](int32_t start) {
        __m128i fit = ones;
        for (int32_t j = f.count - 1; j >= 1; --j) {
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + start + j));
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + start + j));
            const __m128i is_markup = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(k, markup[j]), zero), ones);
            fit = _mm_or_si128(is_markup, _mm_and_si128(rest[static_cast<size_t>(j)].Match(y), fit));
        }
        return fit;
    };
    // Thirty-two characters a step while none is the first literal (a rare first character), with
    // one fetch of the line ahead; the block that holds one is tried sixteen at a time below.
    for (; i + 31 + f.count <= to; i += 32) {
        if (i + 512 < to)
            _mm_prefetch(reinterpret_cast<const char*>(text + i + 512), _MM_HINT_T0);
        const auto* at = reinterpret_cast<const __m128i*>(text + i);
        const __m128i x =
            _mm_or_si128(_mm_or_si128(a.Match(_mm_loadu_si128(at)), a.Match(_mm_loadu_si128(at + 1))),
                         _mm_or_si128(a.Match(_mm_loadu_si128(at + 2)), a.Match(_mm_loadu_si128(at + 3))));
        if (_mm_movemask_epi8(x) != 0)
            break;
    }
    for (; i + 15 + f.count <= to; i += 16) {
        // A chunk is larger than the cache: the text ahead is fetched as the scan goes.
        if (i + 512 < to)
            _mm_prefetch(reinterpret_cast<const char*>(text + i + 512), _MM_HINT_T0);
        const __m128i x0 = a.Match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
        const __m128i x1 = a.Match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8)));
        if (_mm_movemask_epi8(_mm_or_si128(x0, x1)) == 0)
            continue; // the usual case: the first character is not there at all
        const __m128i m0 = f.count > 1 ? _mm_and_si128(x0, later_fit(i)) : x0;
        const __m128i m1 = f.count > 1 ? _mm_and_si128(x1, later_fit(i + 8)) : x1;
        const auto mask =
            static_cast<uint32_t>(_mm_movemask_epi8(m0)) | static_cast<uint32_t>(_mm_movemask_epi8(m1)) << 16;
        if (mask)
            return i + static_cast<int32_t>(__builtin_ctz(mask) >> 1);
    }
#endif
    for (; i < to; ++i)
        if (IsAlternative(*f.literals[0], text[i]) && CandidateFits(text, kinds, i, to, f, 1))
            return i;
    return -1;
}

bool IsFullStop(char16_t c) {
    switch (c) {
    case u'.':
    case 0x0589:
    case 0x06D4:
    case 0x1362:
    case 0x1803:
    case 0x1809:
    case 0x3002:
    case 0xFE52:
    case 0xFF0E:
    case 0xFF61:
        return true;
    default:
        return false;
    }
}

bool IsSentenceTerminator(char16_t c) {
    if (IsFullStop(c))
        return true;
    switch (c) {
    case u'?':
    case 0x061F:
    case 0x1367:
    case 0x2047:
    case 0x2048:
    case 0x2049:
    case 0x203D:
    case 0x2E2E:
    case 0xFE56:
    case 0xFF1F:
    case u'!':
    case 0x203C:
    case 0xFE57:
    case 0xFF01:
        return true;
    default:
        return false;
    }
}

// Keeps the statistics while positions of the buffer are passed. Words are counted where they
// end (a word character followed by a character that is neither a word character nor markup),
// so a hit inside a word belongs to that word, and markup inside a word does not split it.
#if defined(__SSE2__) && defined(__x86_64__)
// The masks of TUnitCounter's groups of sixty-four lanes from q with AVX2: bit i of nw, lane i
// holds no word character; of plain, lane i cannot end a unit (special: the kind bits that make a
// lane special; kFromText: sentence-ending punctuation is special too).
// transparent: some lane holds markup that is no marker tag, which a word passes over.
// Bit i: lane i of a and b (a's sixteen, then b's) is set; each lane 0 or all ones. Packed to
// bytes, the lanes are in order after the permute.
__attribute__((target("avx2"), always_inline)) inline uint64_t LaneMaskOfTwoAVX2(__m256i a, __m256i b) {
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8)));
}
template <bool kFromText>
__attribute__((target("avx2"))) void UnitGroupBitsAVX2(const uint16_t* kinds, const char16_t* text, int32_t q,
                                                       uint16_t special, uint64_t& nw, uint64_t& plain_bits,
                                                       bool& transparent) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i markup_bits = _mm256_set1_epi16(static_cast<short>(kKindNotText | kKindMarker));
    const __m256i not_text = _mm256_set1_epi16(static_cast<short>(kKindNotText));
    __m256i markup = zero;
    const __m256i ones = _mm256_cmpeq_epi16(zero, zero);
    const __m256i special_bits = _mm256_set1_epi16(static_cast<short>(special));
    const __m256i alnum = _mm256_set1_epi16(static_cast<short>(C1_ALPHA | C1_DIGIT));
    const __m256i defined = _mm256_set1_epi16(static_cast<short>(C1_DEFINED));
    const __m256i punct = _mm256_set1_epi16(static_cast<short>(C1_PUNCT));
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    nw = 0;
    plain_bits = 0;
    __m256i not_words[2];
    __m256i plains[2];
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t at = q + 16 * k;
        const __m256i kind = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + at));
        __m256i plain = _mm256_cmpeq_epi16(_mm256_and_si256(kind, special_bits), zero);
        markup = _mm256_or_si256(markup, _mm256_cmpeq_epi16(_mm256_and_si256(kind, markup_bits), not_text));
        if constexpr (kFromText) {
            const __m256i is_punct = _mm256_and_si256(kind, punct);
            if (!_mm256_testz_si256(is_punct, is_punct)) {
                // As in the counter's blocks: . ? ! and punctuation from U+0589 on but for U+2010..U+203B.
                const __m256i ch = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
                const __m256i flipped = _mm256_xor_si256(ch, flip);
                const __m256i below_general =
                    _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(0x2010 ^ 0x8000)), flipped);
                const __m256i above_general =
                    _mm256_cmpgt_epi16(flipped, _mm256_set1_epi16(static_cast<short>(0x203B ^ 0x8000)));
                const __m256i below_far =
                    _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(0x0589 ^ 0x8000)), flipped);
                const __m256i far_outside_general =
                    _mm256_andnot_si256(below_far, _mm256_or_si256(below_general, above_general));
                const __m256i terminator = _mm256_or_si256(
                    _mm256_or_si256(_mm256_cmpeq_epi16(ch, _mm256_set1_epi16(u'.')),
                                    _mm256_cmpeq_epi16(ch, _mm256_set1_epi16(u'?'))),
                    _mm256_or_si256(_mm256_cmpeq_epi16(ch, _mm256_set1_epi16(u'!')), far_outside_general));
                const __m256i punct_lanes = _mm256_xor_si256(_mm256_cmpeq_epi16(is_punct, zero), ones);
                plain = _mm256_andnot_si256(_mm256_and_si256(punct_lanes, terminator), plain);
            }
        }
        not_words[k & 1] = _mm256_andnot_si256(_mm256_cmpeq_epi16(kind, defined),
                                               _mm256_cmpeq_epi16(_mm256_and_si256(kind, alnum), zero));
        plains[k & 1] = plain;
        if (k & 1) {
            nw |= LaneMaskOfTwoAVX2(not_words[0], not_words[1]) << (16 * (k - 1));
            plain_bits |= LaneMaskOfTwoAVX2(plains[0], plains[1]) << (16 * (k - 1));
        }
    }
    transparent = !_mm256_testz_si256(markup, markup);
}
#endif

class TUnitCounter {
public:
    TUnitCounter(const TScanBuffer& b, const TScanOptions& o, TSearchStatsRec& stats, bool& in_heading,
                 int32_t from)
        : fBuffer(b), fOptions(o), fStats(stats), fInHeading(in_heading), fClasses(KindClasses()),
          fNext(from) {
        fSpecialMask = kcAnyMarkup;
        if (!o.unit_ends_marked[tuSentence - 1])
            fSpecialMask |= kcPunct;
        if (!o.unit_ends_marked[tuParagraph - 1])
            fSpecialMask |= kcControl;
        // The state before `from`: the last character that is not transparent markup.
        int32_t j = std::min(from, b.kinds_count) - 1;
        while (j >= 0 && (fClasses[b.kinds[j]] & kcAnyMarkup) == kcMarkup)
            --j;
        fPrevWord = j >= 0 ? ((fClasses[b.kinds[j]] & kcWord) ? 1u : 0u) : (b.starts_inside_word ? 1u : 0u);
        static_assert(kTextUnitKinds == 4);
        static constexpr bool kNoKind[kTextUnitKinds + 1] = {};
        static constexpr bool kEveryKind[kTextUnitKinds + 1] = {true, true, true, true, true};
        if (!o.unit_end_hook || !*o.unit_end_hook)
            fHookWanted = kNoKind;
        else
            fHookWanted = o.unit_end_wanted ? o.unit_end_wanted : kEveryKind;
    }

    // Passes the positions fNext .. to - 1.
    void CountTo(int32_t to) {
        to = std::min(to, fBuffer.kinds_count);
        int32_t q = fNext;
        if (q >= to)
            return;
        uint32_t prev = fPrevWord;
        int32_t ended = 0;
#if defined(__SSE2__)
        // Sixteen characters at a time: a word ends at each lane whose character is no word
        // character while the one before it was. Lanes up to the first one that may end a unit
        // (markup, a line break, sentence-ending punctuation) are counted at once; that one is
        // handled alone.
        const uint16_t* const kinds = fBuffer.kinds;
        const char16_t* const text = fBuffer.text;
        const uint8_t* const classes = fClasses;
        const bool sentences_from_text = !fOptions.unit_ends_marked[tuSentence - 1];
        // Blocks may read past `to` (lanes from `to` on are not counted) but never past the data.
        const int32_t block_end =
            sentences_from_text ? std::min(fBuffer.kinds_count, fBuffer.characters) : fBuffer.kinds_count;
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_cmpeq_epi16(zero, zero);
        const auto special_kind_bits = static_cast<uint16_t>(
            kKindNotText | kKindMarker | (fOptions.unit_ends_marked[tuParagraph - 1] ? 0 : C1_CNTRL));
        const __m128i special_bits = _mm_set1_epi16(static_cast<short>(special_kind_bits));
        [[maybe_unused]] const bool avx2 = ProcessorHasAVX2();
        const __m128i alnum = _mm_set1_epi16(static_cast<short>(C1_ALPHA | C1_DIGIT));
        const __m128i defined = _mm_set1_epi16(static_cast<short>(C1_DEFINED));
        const __m128i punct = _mm_set1_epi16(static_cast<short>(C1_PUNCT));
        const __m128i full_stop = _mm_set1_epi16(u'.');
        const __m128i question = _mm_set1_epi16(u'?');
        const __m128i exclamation = _mm_set1_epi16(u'!');
        // Unsigned compares as signed ones on values with the top bit flipped.
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i first_far_terminator = _mm_set1_epi16(static_cast<short>(0x0589 ^ 0x8000));
        const __m128i general_punct_first = _mm_set1_epi16(static_cast<short>(0x2010 ^ 0x8000));
        const __m128i general_punct_last = _mm_set1_epi16(static_cast<short>(0x203B ^ 0x8000));
        // Bit i of the low byte: lane i holds no word character; of the high byte: lane i is plain.
        // from_text: sentences_from_text, or its value as a type for the loops made for each.
        const auto lane_bits = [&](int32_t at, auto from_text) -> uint32_t {
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + at));
            __m128i plain = _mm_cmpeq_epi16(_mm_and_si128(k, special_bits), zero);
            if (from_text) {
                const __m128i not_punct = _mm_cmpeq_epi16(_mm_and_si128(k, punct), zero);
                if (_mm_movemask_epi8(not_punct) != 0xFFFF) {
                    // Punctuation that may end a sentence: . ? ! and punctuation from U+0589 on,
                    // except the dashes, quotes and bullets of U+2010..U+203B, none of which ends one.
                    const __m128i ch = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
                    const __m128i flipped = _mm_xor_si128(ch, flip);
                    const __m128i general =
                        _mm_andnot_si128(_mm_cmplt_epi16(flipped, general_punct_first),
                                         _mm_xor_si128(_mm_cmpgt_epi16(flipped, general_punct_last), ones));
                    const __m128i far =
                        _mm_andnot_si128(_mm_cmplt_epi16(flipped, first_far_terminator), ones);
                    const __m128i terminator = _mm_or_si128(
                        _mm_or_si128(_mm_cmpeq_epi16(ch, full_stop), _mm_cmpeq_epi16(ch, question)),
                        _mm_or_si128(_mm_cmpeq_epi16(ch, exclamation), _mm_andnot_si128(general, far)));
                    plain = _mm_andnot_si128(_mm_andnot_si128(not_punct, terminator), plain);
                }
            }
            const __m128i not_word =
                _mm_andnot_si128(_mm_cmpeq_epi16(k, defined), _mm_cmpeq_epi16(_mm_and_si128(k, alnum), zero));
            return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(not_word, plain)));
        };
        // The text is read only at the few lanes handled alone: it is fetched ahead of the scan
        // (FetchGroupAhead), so that those reads find it.
        // Sixty-four lanes at a time while they last: the masks of four blocks are joined, and the
        // lanes between two that may end a unit are counted from the joined masks, so that such a
        // lane costs no new block.
        // One loop for text whose sentence ends are found from punctuation, one for the rest.
        const auto groups = [&](auto from_text) {
#if defined(__x86_64__)
            if (avx2) {
                q = GroupsAVX2<decltype(from_text)::value>(q, to, block_end, special_kind_bits, prev, ended);
                return;
            }
#endif
            while (q < to && q + 64 <= block_end) {
                FetchGroupAhead(q);
                uint64_t nw = 0;
                uint64_t plain_bits = 0;
                for (int32_t k = 0; k < 4; ++k) {
                    const uint32_t a = lane_bits(q + 16 * k, from_text);
                    const uint32_t b = lane_bits(q + 16 * k + 8, from_text);
                    nw |= static_cast<uint64_t>((a & 0xFFu) | (b & 0xFFu) << 8) << (16 * k);
                    plain_bits |= static_cast<uint64_t>((a >> 8) | (b & 0xFF00u)) << (16 * k);
                }
                const auto n = static_cast<uint32_t>(std::min(to - q, 64));
                const uint64_t in_group = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
                const uint64_t w = ~nw;
                uint64_t special = ~plain_bits & in_group;
                uint32_t start = 0;
                for (;;) {
                    const uint32_t stop = special ? static_cast<uint32_t>(std::countr_zero(special)) : n;
                    if (stop > start) {
                        // Lanes start .. stop - 1; the lane before start is prev.
                        const uint64_t lanes = (stop == 64 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1) &
                                               ~((uint64_t{1} << start) - 1);
                        const uint64_t before =
                            ((w << 1) & ~(uint64_t{1} << start)) | (static_cast<uint64_t>(prev) << start);
                        ended += BitCount64(before & nw & lanes);
                        prev = static_cast<uint32_t>(w >> (stop - 1)) & 1u;
                    }
                    if (stop >= n)
                        break;
                    AddWords(ended);
                    ended = 0;
                    fPrevWord = prev;
                    HandleSpecial(q + static_cast<int32_t>(stop),
                                  classes[kinds[q + static_cast<int32_t>(stop)]]);
                    prev = fPrevWord;
                    special &= special - 1;
                    start = stop + 1;
                }
                q += static_cast<int32_t>(n);
            }
        };
        if (sentences_from_text)
            groups(std::true_type{});
        else
            groups(std::false_type{});
        while (q < to && q + 16 <= block_end) {
            if (q + kGroupAhead < fBuffer.characters) {
                _mm_prefetch(reinterpret_cast<const char*>(text + q + kGroupAhead), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(kinds + q + kGroupAhead), _MM_HINT_T0);
            }
            const uint32_t a = lane_bits(q, sentences_from_text);
            const uint32_t b = lane_bits(q + 8, sentences_from_text);
            const uint32_t nw = (a & 0xFFu) | (b & 0xFFu) << 8;
            const uint32_t plain_bits = (a >> 8) | (b & 0xFF00u);
            const uint32_t lanes =
                plain_bits == 0xFFFFu ? 16u : static_cast<uint32_t>(__builtin_ctz(~plain_bits));
            const auto avail = static_cast<uint32_t>(to - q);
            const uint32_t take = std::min(lanes, avail);
            const uint32_t w = ~nw & 0xFFFFu;
            const uint32_t ends = ((w << 1) | prev) & nw & ((1u << take) - 1u);
            ended += kBitCount[ends & 0xFFu] + kBitCount[ends >> 8];
            if (take > 0)
                prev = (w >> (take - 1)) & 1u;
            q += static_cast<int32_t>(take);
            if (lanes < 16 && lanes < avail) { // the lane that may end a unit lies before `to`
                AddWords(ended);
                ended = 0;
                fPrevWord = prev;
                HandleSpecial(q, classes[kinds[q]]);
                prev = fPrevWord;
                ++q;
            }
        }
#endif
        CountScalar(q, to, prev, ended);
        AddWords(ended);
        fPrevWord = prev;
        fNext = to;
    }

    // The buffer ends: so does its last word.
    void FinishAtBufferEnd() {
        CountTo(fBuffer.characters);
        if (fPrevWord) {
            AddWords(1);
            fPrevWord = 0;
        }
    }

    // A hit at the last position passed: its word positions in the units.
    void MarkHit() {
        for (int32_t k : {int32_t{tuSentence}, int32_t{tuParagraph}, int32_t{tuSection}})
            fStats.PositionInUnit(k) = fStats.UnitLength(k) + 1;
        fStats.PositionInUnit(tuHeading) = fInHeading ? fStats.UnitLength(tuHeading) + 1 : -1;
    }

private:
#if defined(__SSE2__)
    // A group of sixty-four lanes from q: the text and kinds kGroupAhead characters on are fetched
    // into the cache, for the few lanes handled alone read the text far apart in a chunk larger than
    // the cache.
    static constexpr int32_t kGroupAhead = 512; // characters
    void FetchGroupAhead(int32_t q) const {
        if (q + kGroupAhead + 64 > fBuffer.characters)
            return;
        _mm_prefetch(reinterpret_cast<const char*>(fBuffer.text + q + kGroupAhead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(fBuffer.text + q + kGroupAhead + 32), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(fBuffer.kinds + q + kGroupAhead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(fBuffer.kinds + q + kGroupAhead + 32), _MM_HINT_T0);
    }
#endif

#if defined(__SSE2__) && defined(__x86_64__)
    // CountTo's groups of sixty-four lanes with AVX2 and the population count, from q while they
    // last; answers where they stopped. In a group without transparent markup a special lane is
    // no word character to the lanes after it (prev is 0 after it), so the words that end in the
    // group are found at once and only split at its special lanes.
    template <bool kFromText>
    __attribute__((target("avx2,popcnt"))) int32_t GroupsAVX2(int32_t q, int32_t to, int32_t block_end,
                                                              uint16_t special_kind_bits, uint32_t& prev,
                                                              int32_t& ended) {
        const uint16_t* const kinds = fBuffer.kinds;
        const char16_t* const text = fBuffer.text;
        const uint8_t* const classes = fClasses;
        while (q < to && q + 64 <= block_end) {
            FetchGroupAhead(q);
            uint64_t nw = 0;
            uint64_t plain_bits = 0;
            bool transparent = false;
            UnitGroupBitsAVX2<kFromText>(kinds, text, q, special_kind_bits, nw, plain_bits, transparent);
            const auto n = static_cast<uint32_t>(std::min(to - q, 64));
            const uint64_t in_group = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
            uint64_t special = ~plain_bits & in_group;
            if (!transparent) {
                // A marker lane may carry word bits in its kind: special lanes count as no word.
                const uint64_t no_word = nw | ~plain_bits;
                const uint64_t w = ~no_word;
                uint64_t ends = ((w << 1) | prev) & no_word & in_group;
                while (special) {
                    const auto stop = static_cast<uint32_t>(std::countr_zero(special));
                    // Lanes up to the special one: the word ending there ends before its unit.
                    const uint64_t upto = (uint64_t{2} << stop) - 1;
                    AddWords(ended + static_cast<int32_t>(__builtin_popcountll(ends & upto)));
                    ended = 0;
                    ends &= ~upto;
                    const int32_t at = q + static_cast<int32_t>(stop);
                    // Most special lanes are sentence ends found from the text.
                    if (const uint16_t kind = kinds[at]; kind == kKindSentenceEnd)
                        Report(tuSentence);
                    else
                        EndUnitAt(at, classes[kind]);
                    special &= special - 1;
                }
                ended += static_cast<int32_t>(__builtin_popcountll(ends));
                prev = static_cast<uint32_t>(w >> (n - 1)) & 1u;
                q += static_cast<int32_t>(n);
                continue;
            }
            const uint64_t w = ~nw;
            uint32_t start = 0;
            for (;;) {
                const uint32_t stop = special ? static_cast<uint32_t>(std::countr_zero(special)) : n;
                if (stop > start) {
                    // Lanes start .. stop - 1; the lane before start is prev.
                    const uint64_t lanes = (stop == 64 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1) &
                                           ~((uint64_t{1} << start) - 1);
                    const uint64_t before =
                        ((w << 1) & ~(uint64_t{1} << start)) | (static_cast<uint64_t>(prev) << start);
                    ended += static_cast<int32_t>(__builtin_popcountll(before & nw & lanes));
                    prev = static_cast<uint32_t>(w >> (stop - 1)) & 1u;
                }
                if (stop >= n)
                    break;
                AddWords(ended);
                ended = 0;
                fPrevWord = prev;
                HandleSpecial(q + static_cast<int32_t>(stop), classes[kinds[q + static_cast<int32_t>(stop)]]);
                prev = fPrevWord;
                special &= special - 1;
                start = stop + 1;
            }
            q += static_cast<int32_t>(n);
        }
        return q;
    }
#endif

    void CountScalar(int32_t q, int32_t to, uint32_t& prev, int32_t& ended) {
        const uint16_t* kinds = fBuffer.kinds;
        const uint8_t* classes = fClasses;
        const uint8_t mask = fSpecialMask;
        for (; q < to; ++q) {
            const uint8_t c = classes[kinds[q]];
            if (c & mask) [[unlikely]] {
                AddWords(ended);
                ended = 0;
                fPrevWord = prev;
                HandleSpecial(q, c);
                prev = fPrevWord;
                continue;
            }
            const uint32_t w = c & kcWord;
            ended += static_cast<int32_t>(prev & (w ^ 1u));
            prev = w;
        }
    }

    void AddWords(int32_t n) {
        if (n == 0)
            return;
        fStats.words += n;
        fStats.UnitLength(tuSentence) += n;
        fStats.UnitLength(tuParagraph) += n;
        fStats.UnitLength(tuSection) += n;
        if (fInHeading)
            fStats.UnitLength(tuHeading) += n;
    }

    void HandleSpecial(int32_t q, uint8_t c) {
        if ((c & kcAnyMarkup) == kcMarkup)
            return; // markup is transparent
        if (fPrevWord) {
            AddWords(1);
            fPrevWord = 0;
        }
        EndUnitAt(q, c);
    }

    // What a special lane that is no transparent markup ends, once the word before it is counted.
    void EndUnitAt(int32_t q, uint8_t c) {
        if (c & kcMarker) {
            HandleMarker(fBuffer.kinds[q]);
            return;
        }
        if (q >= fBuffer.characters)
            return;
        const char16_t ch = fBuffer.text[q];
        if ((c & kcPunct) && !fOptions.unit_ends_marked[tuSentence - 1] && IsSentenceTerminator(ch) &&
            SentenceEndsAt(q, ch))
            EndUnit(tuSentence, false);
        if ((c & kcControl) && !fOptions.unit_ends_marked[tuParagraph - 1] && IsLineEnd(q, ch))
            EndUnit(tuParagraph, false);
    }

    void HandleMarker(uint16_t kind) {
        switch (static_cast<int32_t>(kind) - kKindMarkerFirst) {
        case 15:
            EndUnit(tuSentence, true);
            break;
        case 17:
            EndUnit(tuParagraph, true);
            break;
        case 18:
            fInHeading = true;
            break;
        case 19:
            EndUnit(tuHeading, true);
            break;
        case 21:
            EndUnit(tuSection, true);
            break;
        default: // unit starts and the later characters of marker tags
            break;
        }
    }

    bool IsLineEnd(int32_t q, char16_t ch) const {
        if (ch == u'\n')
            return true;
        return ch == u'\r' && (q + 1 >= fBuffer.characters || fBuffer.text[q + 1] != u'\n');
    }

    // The punctuation at q ends the sentence when the sentence has a word, a full stop is not
    // followed by a digit (3.14), and the next letter is not lower case or the data ends first.
    bool SentenceEndsAt(int32_t q, char16_t ch) {
        if (fStats.UnitLength(tuSentence) == 0)
            return false;
        if (IsFullStop(ch) && q + 1 < fBuffer.kinds_count && (fClasses[fBuffer.kinds[q + 1]] & kcDigit))
            return false;
        if (q < fLookaheadUntil)
            return fLookaheadResult; // no letter between q and the one found before
        int32_t j = q + 1;
        const int32_t end = std::min(fBuffer.characters, fBuffer.kinds_count);
        while (j < end) {
            const uint16_t kind = fBuffer.kinds[j];
            if (kind == 0 || (fClasses[kind] & kcLetter))
                break;
            ++j;
        }
        fLookaheadUntil = j;
        fLookaheadResult = j >= end || fBuffer.kinds[j] == 0 || (fBuffer.kinds[j] & C1_LOWER) == 0;
        return fLookaheadResult;
    }

    // Ends a unit, and the smaller units open inside it. An end found by a marker tag always
    // counts; an end found from the text needs a word in the unit.
    void EndUnit(int32_t kind, bool marked) {
        switch (kind) {
        case tuSentence:
            Close(tuSentence, marked);
            break;
        case tuParagraph:
            Close(tuSentence, false);
            Close(tuParagraph, marked);
            break;
        case tuHeading:
            Close(tuSentence, false);
            CloseHeading();
            break;
        case tuSection:
            Close(tuSentence, false);
            Close(tuParagraph, false);
            CloseHeading();
            Close(tuSection, marked);
            break;
        default:
            break;
        }
    }

    void Close(int32_t kind, bool marked) {
        if (marked || fStats.UnitLength(kind) > 0)
            Report(kind);
    }

    void CloseHeading() {
        if (!fInHeading)
            return;
        fInHeading = false;
        Report(tuHeading);
    }

    void Report(int32_t kind) {
        if (fHookWanted[kind])
            (*fOptions.unit_end_hook)(kind, fStats.UnitNumber(kind), fStats.UnitLength(kind));
        ++fStats.UnitNumber(kind);
        fStats.UnitLength(kind) = 0;
    }

    const TScanBuffer& fBuffer;
    const TScanOptions& fOptions;
    TSearchStatsRec& fStats;
    bool& fInHeading;
    const uint8_t* fClasses;
    int32_t fNext;
    uint32_t fPrevWord = 0;
    uint8_t fSpecialMask = 0;
    int32_t fLookaheadUntil = -1;
    bool fLookaheadResult = false;
    // Indexed by unit kind: whether the hook is called when a unit of that kind ends (the
    // options' flags as they stand then, all set, or none without a hook).
    const bool* fHookWanted = nullptr;
};

// Tries the compiled elements at one position of the buffer.
class TElementMatcher {
public:
    TElementMatcher(const TSearchPattern& p, const TScanBuffer& b, const TScanOptions& o)
        : fElements(p.Elements()), fBuffer(b), fOptions(o), fClasses(KindClasses()), fLimit(b.characters),
          fWordEnd(p.WordEnd()) {}

    // The end of a match that starts at start, or -1.
    int32_t MatchFrom(int32_t start) {
        fSteps = 0;
        return MatchAt(0, start);
    }

    // The class of the character at i as matching sees it: a sentence end found automatically
    // carries a marker kind, but is still the punctuation character it was.
    uint8_t ClassAt(int32_t i) const {
        const uint16_t kind = fBuffer.kinds[i];
        if (kind == kKindSentenceEnd &&
            (i + 1 >= fBuffer.kinds_count || fBuffer.kinds[i + 1] != kKindMarkerRest))
            return fClasses[C1_PUNCT | C1_DEFINED];
        return fClasses[kind];
    }
    bool IsWordAt(int32_t i) const { return (ClassAt(i) & kcWord) != 0; }
    bool IsTransparentAt(int32_t i) const { return (ClassAt(i) & kcAnyMarkup) == kcMarkup; }
    bool IsMarkupAt(int32_t i) const { return (ClassAt(i) & kcAnyMarkup) != 0; }

    bool WordStartsAt(int32_t start) const {
        if (!IsWordAt(start))
            return true;
        int32_t j = start - 1;
        while (j >= 0 && IsTransparentAt(j))
            --j;
        return j < 0 ? !fBuffer.starts_inside_word : !IsWordAt(j);
    }

    bool WordEndsAt(int32_t end) const {
        int32_t j = end;
        while (j < fBuffer.kinds_count && IsTransparentAt(j))
            ++j;
        return j >= fBuffer.kinds_count || !IsWordAt(j);
    }

    // The end of the word that a hit ending at end stands in.
    int32_t EndOfWord(int32_t end) const {
        int32_t last = end;
        int32_t j = end;
        while (j < fLimit) {
            if (IsWordAt(j))
                last = ++j;
            else if (IsTransparentAt(j))
                ++j;
            else
                break;
        }
        return last;
    }

private:
    // End of a run of word characters from pos, markup inside the run passed over when tags are
    // skipped; the run ends after its last word character.
    int32_t WordRunEnd(int32_t pos, int32_t max_span = INT32_MAX) const {
        const int32_t limit = max_span < fLimit - pos ? pos + max_span : fLimit;
        int32_t last = pos;
        int32_t j = pos;
        while (j < limit) {
            const uint8_t c = ClassAt(j);
            if (c & kcWord)
                last = ++j;
            else if (fOptions.skip_tags && (c & kcAnyMarkup) == kcMarkup)
                ++j;
            else
                break;
        }
        return last;
    }

    // The separators from pos (white space; markup when tags are skipped; punctuation when
    // punctuation is skipped). Answers the end of the run and, in first_real, the index after the
    // first separator that is not markup (-1 when there is none). A text-marker tag separates
    // words as the unit end it stands for does: a run that holds one needs no other separator,
    // and what follows the space may begin at the marker itself (a typed tag that finds it).
    int32_t SeparatorRunEnd(int32_t pos, int32_t& first_real) const {
        first_real = -1;
        int32_t j = pos;
        while (j < fLimit) {
            const uint8_t c = ClassAt(j);
            if (c & kcAnyMarkup) {
                if (!fOptions.skip_tags)
                    break;
                if ((c & kcMarker) && first_real < 0)
                    first_real = j;
            } else if ((c & kcSpace) || (fOptions.skip_punctuation && (c & kcPunct))) {
                if (first_real < 0)
                    first_real = j + 1;
            } else {
                break;
            }
            ++j;
        }
        return j;
    }

    // The characters of a typed tag's wildcard: up to the tag's end, and never more than a tag
    // can hold.
    int32_t TagRunEnd(int32_t pos) const {
        const int32_t limit = std::min(fLimit, pos + kMaxTagWildcardSpan);
        int32_t end = pos;
        while (end < limit && fBuffer.text[end] != kSymTagEnd)
            ++end;
        return end;
    }

    // Passes the markup inside a word. A text-marker tag is not passed: it ends the word, as the
    // unit end it stands for.
    int32_t SkipMarkup(int32_t pos) const {
        while (pos < fLimit && IsTransparentAt(pos))
            ++pos;
        return pos;
    }

    static bool IsTagWhiteSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

    // Whether elements ei.. match from pos depends on nothing else, so once a place has cost many
    // tries (wildcards inside a very long word), failed places are remembered for the rest of the
    // search and never tried twice.
    int32_t MatchAt(size_t ei, int32_t pos) {
        if (!fRemembering) {
            if (++fSteps <= kStepsBeforeRemembering)
                return MatchAtOnce(ei, pos);
            fRemembering = true;
        }
        const uint64_t key = static_cast<uint64_t>(ei) << 32 | static_cast<uint32_t>(pos);
        if (fFailed.contains(key))
            return -1;
        const int32_t r = MatchAtOnce(ei, pos);
        if (r < 0)
            fFailed.insert(key);
        return r;
    }

    int32_t MatchAtOnce(size_t ei, int32_t pos) {
        const char16_t* text = fBuffer.text;
        while (ei < fElements.size()) {
            const TElement& e = fElements[ei];
            if (ei > 0 && fOptions.skip_tags && !e.in_tag && !e.tag_symbol)
                pos = SkipMarkup(pos);
            switch (e.type) {
            case TElementType::etLiteral: {
                if (pos >= fLimit)
                    return -1;
                if (!IsAlternative(e, text[pos]))
                    return -1;
                if (fOptions.skip_tags && !e.in_tag && !e.tag_symbol && IsMarkupAt(pos))
                    return -1;
                ++pos;
                break;
            }
            case TElementType::etSpace: {
                if (e.in_tag) {
                    const int32_t from = pos;
                    while (pos < fLimit && IsTagWhiteSpace(text[pos]))
                        ++pos;
                    if (pos == from)
                        return -1;
                    break;
                }
                int32_t first_real = 0;
                const int32_t end = SeparatorRunEnd(pos, first_real);
                if (first_real < 0)
                    return -1;
                for (int32_t e2 = end; e2 >= first_real; --e2) {
                    const int32_t r = MatchAt(ei + 1, e2);
                    if (r >= 0)
                        return r;
                }
                return -1;
            }
            case TElementType::etAnyChars: {
                int32_t end = pos;
                if (e.in_tag) {
                    end = TagRunEnd(pos);
                } else {
                    end = WordRunEnd(pos, kMaxWordWildcardSpan);
                }
                for (int32_t e2 = end; e2 >= pos; --e2) {
                    if (!e.in_tag && e2 > pos && !IsWordAt(e2 - 1))
                        continue;
                    const int32_t r = MatchAt(ei + 1, e2);
                    if (r >= 0)
                        return r;
                }
                return -1;
            }
            case TElementType::etOneChar: {
                if (pos >= fLimit || text[pos] == 0)
                    return -1;
                if (e.in_tag) {
                    if (text[pos] == kSymTagEnd)
                        return -1;
                } else {
                    const uint8_t c = ClassAt(pos);
                    if ((c & kcSpace) || fBuffer.kinds[pos] == 0 || (fOptions.skip_tags && (c & kcAnyMarkup)))
                        return -1;
                }
                ++pos;
                break;
            }
            case TElementType::etLetter: {
                if (pos >= fLimit)
                    return -1;
                const bool letter =
                    e.in_tag ? (CharKindsOf(text[pos]) & C1_ALPHA) != 0 : (ClassAt(pos) & kcLetter) != 0;
                if (!letter)
                    return -1;
                ++pos;
                break;
            }
            case TElementType::etNumber: {
                int32_t end = pos;
                const int32_t limit = std::min(fLimit, pos + kMaxWordWildcardSpan);
                while (end < limit &&
                       (e.in_tag ? (CharKindsOf(text[end]) & C1_DIGIT) != 0 : (ClassAt(end) & kcDigit) != 0))
                    ++end;
                for (int32_t e2 = end; e2 > pos; --e2) {
                    const int32_t r = MatchAt(ei + 1, e2);
                    if (r >= 0)
                        return r;
                }
                return -1;
            }
            case TElementType::etAnyWord: {
                if (pos >= fLimit)
                    return -1;
                if (e.in_tag) {
                    const int32_t from = pos;
                    while (pos < fLimit && text[pos] != kSymTagEnd && !IsTagWhiteSpace(text[pos]))
                        ++pos;
                    if (pos == from)
                        return -1;
                    break;
                }
                if (!IsWordAt(pos))
                    return -1;
                pos = WordRunEnd(pos);
                break;
            }
            case TElementType::etAnyString: {
                if (e.in_tag) {
                    const int32_t end = TagRunEnd(pos);
                    for (int32_t e2 = pos; e2 <= end; ++e2) {
                        const int32_t r = MatchAt(ei + 1, e2);
                        if (r >= 0)
                            return r;
                    }
                    return -1;
                }
                // Shortest first: no word, then one, up to the most it stands for.
                int32_t p = pos;
                for (int32_t words = 0;; ++words) {
                    const int32_t r = MatchAt(ei + 1, p);
                    if (r >= 0)
                        return r;
                    if (words == kAnyStringMaxWords)
                        return -1;
                    if (fOptions.skip_tags)
                        p = SkipMarkup(p);
                    if (p >= fLimit || !IsWordAt(p))
                        return -1;
                    p = WordRunEnd(p);
                    if (e.absorbs_space) {
                        int32_t first_real = 0;
                        p = SeparatorRunEnd(p, first_real);
                        if (first_real < 0)
                            return -1;
                    }
                }
            }
            }
            ++ei;
        }
        if (fWordEnd && pos > 0 && IsWordAt(pos - 1) && !WordEndsAt(pos))
            return -1;
        return pos;
    }

    const std::vector<TElement>& fElements;
    const TScanBuffer& fBuffer;
    const TScanOptions& fOptions;
    const uint8_t* fClasses;
    int32_t fLimit;
    bool fWordEnd;
    int32_t fSteps = 0;
    bool fRemembering = false;
    std::unordered_set<uint64_t> fFailed;
};

} // namespace

bool FindNextHit(const TSearchPattern& pattern, const TScanBuffer& buffer, const TScanOptions& options,
                 int32_t from, TSearchStatsRec& stats, bool& in_heading, TScanHit& hit) {
    hit = TScanHit{};
    if (!buffer.text || !buffer.kinds || buffer.characters <= 0 || buffer.kinds_count <= 0)
        return false;
    TScanBuffer b = buffer;
    b.characters = std::min(b.characters, b.kinds_count);
    from = std::clamp(from, 0, b.characters);

    TUnitCounter counter(b, options, stats, in_heading, from);
    if (pattern.Empty()) {
        counter.FinishAtBufferEnd();
        return false;
    }
    TElementMatcher matcher(pattern, b, options);
    const std::vector<TElement>& elements = pattern.Elements();
    const TElement& first = elements.front();
    const bool first_is_literal = first.type == TElementType::etLiteral;
    const bool first_may_be_markup = !options.skip_tags || first.tag_symbol;
    // The first literals of the word, up to three in a row, filter the places tried.
    TCandidateFilter filter;
    if (first_is_literal)
        for (const TElement& e : elements) {
            if (e.type != TElementType::etLiteral || filter.count == 3)
                break;
            // The match passes over markup before a literal that is not part of a typed tag.
            filter.markup_before[static_cast<size_t>(filter.count)] =
                options.skip_tags && !e.in_tag && !e.tag_symbol;
            filter.literals[static_cast<size_t>(filter.count++)] = &e;
        }
    for (int32_t q = from; q < b.characters;) {
        int32_t candidate = q;
        if (first_is_literal) {
            candidate = FindCandidate(b.text, b.kinds, q, b.characters, filter);
            if (candidate < 0)
                break;
        }
        if ((first_may_be_markup || !matcher.IsMarkupAt(candidate)) &&
            (!pattern.WordStart() || matcher.WordStartsAt(candidate))) {
            const int32_t end = matcher.MatchFrom(candidate);
            if (end > candidate) {
                // The statistics are counted up to the hit in one pass, its own position included.
                counter.CountTo(candidate + 1);
                counter.MarkHit();
                hit.start = candidate;
                hit.exact_hit_len = end - candidate;
                hit.hit_characters =
                    (!pattern.WordEnd() && matcher.IsWordAt(end - 1) ? matcher.EndOfWord(end) : end) -
                    candidate;
                return true;
            }
        }
        q = candidate + 1;
    }
    counter.FinishAtBufferEnd();
    return false;
}

const char16_t* NewFindWantedInBuffer(
    const char16_t* search_pos, int32_t chars_left, const uint16_t* kind_pos, const uint16_t* kinds_start,
    const uint16_t* kinds_end, UnicodeStringView upper, UnicodeStringView lower, UnicodeStringView title,
    int32_t sw_length, bool case_sensitive, bool word_start, bool word_end, bool /*buffer_in_unicode*/,
    bool skip_punctuation, bool skip_tags, int32_t& hit_characters, int32_t& exact_hit_len,
    TSearchStatsRec& stats, bool& in_heading, bool sentence_ends_marked, bool paragraph_ends_marked,
    bool heading_ends_marked, bool section_ends_marked, const TUnitEndHook* unit_end_hook, uint32_t lcid) {
    hit_characters = 0;
    exact_hit_len = 0;
    if (!search_pos || !kind_pos || !kinds_start || !kinds_end || chars_left <= 0 || kind_pos < kinds_start ||
        kinds_end < kind_pos)
        return nullptr;
    const auto offset = static_cast<int32_t>(kind_pos - kinds_start);
    TScanBuffer buffer;
    buffer.text = search_pos - offset;
    buffer.kinds = kinds_start;
    buffer.characters = offset + chars_left;
    buffer.kinds_count = static_cast<int32_t>(kinds_end - kinds_start) + 1;

    TScanOptions options;
    options.skip_punctuation = skip_punctuation;
    options.skip_tags = skip_tags;
    options.unit_ends_marked = {sentence_ends_marked, paragraph_ends_marked, heading_ends_marked,
                                section_ends_marked};
    options.unit_end_hook = unit_end_hook;

    const TSearchPattern pattern(upper, lower, title, sw_length, case_sensitive, word_start, word_end, lcid);
    TScanHit hit;
    if (!FindNextHit(pattern, buffer, options, offset, stats, in_heading, hit))
        return nullptr;
    hit_characters = hit.hit_characters;
    exact_hit_len = hit.exact_hit_len;
    return buffer.text + hit.start;
}

namespace {

// How often a character stands in running text, roughly, per thousand characters of English: the
// scan for a pattern's literals looks for the rarest. Capitals are taken as ten times rarer than
// their small letters, characters outside ASCII as the rarest of all.
int32_t CharacterWeight(char16_t c) {
    static constexpr std::array<uint8_t, 26> kLetters = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                                         67, 75, 19, 1,  60, 63, 91, 28, 10, 24, 2, 20, 1};
    if (c >= u'a' && c <= u'z')
        return kLetters[static_cast<size_t>(c - u'a')] + 1;
    if (c >= u'A' && c <= u'Z')
        return kLetters[static_cast<size_t>(c - u'A')] / 10 + 1;
    if (c == u' ')
        return 180;
    if (c == u'.' || c == u',')
        return 10;
    if (c < 0x80)
        return 3;
    return 1;
}

// How often one of e's alternatives stands in running text, roughly (CharacterWeight).
int32_t AlternativesWeight(const TElement& e) {
    int32_t weight = 0;
    for (uint8_t a = 0; a < e.alt_count; ++a)
        weight += CharacterWeight(e.alts[a]);
    return weight;
}

// The first index from `from` on where one of e's alternatives stands, or characters.
int32_t NextAlternative(const TElement& e, const char16_t* text, int32_t from, int32_t characters) {
    int32_t i = from;
#if defined(__SSE2__)
    const TAltsVector a(e);
    for (; i + 32 <= characters; i += 32) {
        const auto* at = reinterpret_cast<const __m128i*>(text + i);
        const __m128i x =
            _mm_or_si128(_mm_or_si128(a.Match(_mm_loadu_si128(at)), a.Match(_mm_loadu_si128(at + 1))),
                         _mm_or_si128(a.Match(_mm_loadu_si128(at + 2)), a.Match(_mm_loadu_si128(at + 3))));
        if (_mm_movemask_epi8(x) != 0)
            break;
    }
#endif
    for (; i < characters; ++i)
        if (IsAlternative(e, text[i]))
            return i;
    return characters;
}

// e's alternatives, four of them (the first standing in for the missing ones).
std::array<char16_t, 4> FourAlternatives(const TElement& e) {
    std::array<char16_t, 4> four{};
    for (uint8_t a = 0; a < 4; ++a)
        four[a] = e.alts[a < e.alt_count ? a : 0];
    return four;
}

// Whether e's alternatives are an ASCII letter in its two cases alone: one comparison of the
// character with its case bit set then finds both.
bool IsAsciiCasePair(const TElement& e) {
    if (e.alt_count == 0)
        return false;
    const char16_t lower = e.alts[0] | 0x20;
    if (lower < u'a' || lower > u'z')
        return false;
    bool upper_seen = false, lower_seen = false;
    for (uint8_t a = 0; a < e.alt_count; ++a) {
        if (e.alts[a] == lower)
            lower_seen = true;
        else if (e.alts[a] == (lower ^ 0x20))
            upper_seen = true;
        else
            return false;
    }
    return upper_seen && lower_seen;
}

#if defined(__x86_64__)

// The vector part of NextAlternativePair with AVX2: 32 places a step from i while i + 32 <= end;
// answers where it stopped (at a step holding a place where both stand, or at the end).
template <bool kFirstCasePair, bool kSecondCasePair>
__attribute__((target("avx2"))) int32_t AlternativePairStepsAVX2(const std::array<char16_t, 4>& first,
                                                                  const std::array<char16_t, 4>& second,
                                                                  int32_t distance, const char16_t* text,
                                                                  int32_t i, int32_t end) {
    __m256i a[4];
    __m256i b[4];
    for (size_t k = 0; k < 4; ++k) {
        a[k] = _mm256_set1_epi16(static_cast<short>(kFirstCasePair ? first[k] | 0x20 : first[k]));
        b[k] = _mm256_set1_epi16(static_cast<short>(kSecondCasePair ? second[k] | 0x20 : second[k]));
    }
    for (; i + 32 <= end; i += 32) {
        const auto* x = reinterpret_cast<const __m256i*>(text + i);
        const auto* y = reinterpret_cast<const __m256i*>(text + i + distance);
        const __m256i m0 = _mm256_and_si256(MatchesOfAVX2<kFirstCasePair>(_mm256_loadu_si256(x), a),
                                            MatchesOfAVX2<kSecondCasePair>(_mm256_loadu_si256(y), b));
        const __m256i m1 = _mm256_and_si256(MatchesOfAVX2<kFirstCasePair>(_mm256_loadu_si256(x + 1), a),
                                            MatchesOfAVX2<kSecondCasePair>(_mm256_loadu_si256(y + 1), b));
        const __m256i m = _mm256_or_si256(m0, m1);
        if (!_mm256_testz_si256(m, m))
            break;
    }
    return i;
}
#endif

// The first index i from `from` on where one of e's alternatives stands and one of p's at
// i + distance, or characters.
int32_t NextAlternativePair(const TElement& e, const TElement& p, int32_t distance, const char16_t* text,
                            int32_t from, int32_t characters) {
    int32_t i = std::max(from, -distance);
    const int32_t end = characters - std::max(distance, 0); // i + distance stays below characters
    const std::array<char16_t, 4> first = FourAlternatives(e);
    const std::array<char16_t, 4> second = FourAlternatives(p);
#if defined(__x86_64__)
    if (ProcessorHasAVX2()) {
        const bool e_pair = IsAsciiCasePair(e);
        const bool p_pair = IsAsciiCasePair(p);
        if (e_pair && p_pair)
            i = AlternativePairStepsAVX2<true, true>(first, second, distance, text, i, end);
        else if (e_pair)
            i = AlternativePairStepsAVX2<true, false>(first, second, distance, text, i, end);
        else if (p_pair)
            i = AlternativePairStepsAVX2<false, true>(first, second, distance, text, i, end);
        else
            i = AlternativePairStepsAVX2<false, false>(first, second, distance, text, i, end);
    }
#endif
#if defined(__SSE2__)
    const TAltsVector a(e);
    const TAltsVector b(p);
    for (; i + 16 <= end; i += 16) {
        const auto* x = reinterpret_cast<const __m128i*>(text + i);
        const auto* y = reinterpret_cast<const __m128i*>(text + i + distance);
        const __m128i m = _mm_or_si128(_mm_and_si128(a.Match(_mm_loadu_si128(x)), b.Match(_mm_loadu_si128(y))),
                                       _mm_and_si128(a.Match(_mm_loadu_si128(x + 1)), b.Match(_mm_loadu_si128(y + 1))));
        if (_mm_movemask_epi8(m) != 0)
            break;
    }
#endif
    for (; i < end; ++i)
        if (IsAlternative(e, text[i]) && IsAlternative(p, text[i + distance]))
            return i;
    return characters;
}

} // namespace

bool ProcessorHasAVX2() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

bool PatternMayMatchIn(const TSearchPattern& pattern, const char16_t* text, int32_t characters,
                       bool literals_adjacent) {
    const std::vector<TElement>& elements = pattern.Elements();
    size_t rarest = elements.size();
    int32_t rarest_weight = INT32_MAX;
    for (size_t k = 0; k < elements.size(); ++k) {
        const TElement& e = elements[k];
        if (e.type != TElementType::etLiteral || e.alt_count == 0)
            continue;
        const int32_t weight = AlternativesWeight(e);
        if (weight < rarest_weight) {
            rarest_weight = weight;
            rarest = k;
        }
    }
    if (rarest == elements.size())
        return true;
    if (!text || characters <= 0)
        return false;
    // The run of literals around the rarest one, which a match holds side by side when no markup
    // stands between them.
    size_t first = rarest;
    size_t last = rarest + 1;
    if (literals_adjacent) {
        while (first > 0 && elements[first - 1].type == TElementType::etLiteral)
            --first;
        while (last < elements.size() && elements[last].type == TElementType::etLiteral)
            ++last;
    }
    const auto before = static_cast<int32_t>(rarest - first);
    const auto after = static_cast<int32_t>(last - rarest - 1);
    const auto fits_at = [&](int32_t i) {
        if (i < before || i + after >= characters)
            return false;
        bool fits = true;
        for (size_t k = first; k < last && fits; ++k)
            fits = IsAlternative(elements[k], text[i - before + static_cast<int32_t>(k - first)]);
        return fits;
    };
    // With another literal in the run, the next rarest is looked for at its place beside the
    // rarest at once: few places show both, so few reach the check of the whole run.
    size_t partner = rarest;
    int32_t partner_weight = INT32_MAX;
    for (size_t k = first; k < last; ++k) {
        const TElement& e = elements[k];
        if (k == rarest || e.alt_count == 0)
            continue;
        const int32_t weight = AlternativesWeight(e);
        if (weight < partner_weight) {
            partner_weight = weight;
            partner = k;
        }
    }
    if (partner != rarest) {
        const int32_t distance = static_cast<int32_t>(partner) - static_cast<int32_t>(rarest);
        for (int32_t i = NextAlternativePair(elements[rarest], elements[partner], distance, text, 0, characters);
             i < characters;
             i = NextAlternativePair(elements[rarest], elements[partner], distance, text, i + 1, characters))
            if (fits_at(i))
                return true;
        return false;
    }
    for (int32_t i = NextAlternative(elements[rarest], text, 0, characters); i < characters;
         i = NextAlternative(elements[rarest], text, i + 1, characters))
        if (fits_at(i))
            return true;
    return false;
}

int32_t WordsOfBufferWithoutHits(const TScanBuffer& buffer) {
    // As the unit counter counts them: a word ends at a character that is neither a word character
    // nor transparent markup (markup that is not a text marker) after a word character, and the
    // buffer's end ends the last word.
    const int32_t n = std::min(buffer.characters, buffer.kinds_count);
    if (!buffer.text || !buffer.kinds || n <= 0)
        return 0;
    const uint16_t* kinds = buffer.kinds;
    const uint8_t* classes = KindClasses();
    uint32_t prev = buffer.starts_inside_word ? 1u : 0u;
    int32_t words = 0;
    int32_t q = 0;
    const auto scalar = [&](int32_t to) {
        for (; q < to; ++q) {
            const uint8_t c = classes[kinds[q]];
            if ((c & kcAnyMarkup) == kcMarkup)
                continue;
            const uint32_t w = (c & kcWord) ? 1u : 0u;
            words += static_cast<int32_t>(prev & (w ^ 1u));
            prev = w;
        }
    };
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i markup_bits = _mm_set1_epi16(static_cast<short>(kKindNotText | kKindMarker));
    const __m128i not_text = _mm_set1_epi16(static_cast<short>(kKindNotText));
    const __m128i marker = _mm_set1_epi16(static_cast<short>(kKindMarker));
    const __m128i alnum = _mm_set1_epi16(static_cast<short>(C1_ALPHA | C1_DIGIT));
    const __m128i defined = _mm_set1_epi16(static_cast<short>(C1_DEFINED));
    // Per lane of eight kinds: all ones where it is a word character, and where it is transparent.
    const auto lanes = [&](const uint16_t* at, __m128i& transparent) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i plain = _mm_cmpeq_epi16(_mm_and_si128(k, markup_bits), zero);
        const __m128i word_kind = _mm_or_si128(_mm_cmpeq_epi16(k, defined),
                                               _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(k, alnum), zero),
                                                             _mm_cmpeq_epi16(zero, zero)));
        transparent = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(k, not_text), zero),
                                       _mm_cmpeq_epi16(_mm_and_si128(k, marker), zero));
        return _mm_and_si128(plain, word_kind);
    };
    // Sixteen kinds from q on; a block that holds transparent markup is counted one by one.
    const auto sixteen = [&] {
        __m128i t0;
        __m128i t1;
        const __m128i w0 = lanes(kinds + q, t0);
        const __m128i w1 = lanes(kinds + q + 8, t1);
        if (_mm_movemask_epi8(_mm_or_si128(t0, t1)) != 0) {
            scalar(q + 16);
            return;
        }
        const auto w = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(w0, w1)));
        const uint32_t ends = ((w << 1) | prev) & ~w & 0xFFFFu;
        words += kBitCount[ends & 0xFFu] + kBitCount[ends >> 8];
        prev = (w >> 15) & 1u;
        q += 16;
    };
    // Sixty-four kinds at a time when none of them is markup or a marker (nearly always): a word
    // ends at each lane that is no word character after one that is; else sixteen at a time.
    while (q + 64 <= n) {
        if (q + 512 < n)
            _mm_prefetch(reinterpret_cast<const char*>(kinds + q + 512), _MM_HINT_T0);
        __m128i seen = zero;
        uint64_t nw = 0;
        for (int32_t b = 0; b < 4; ++b) {
            const __m128i k0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + q + 16 * b));
            const __m128i k1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + q + 16 * b + 8));
            seen = _mm_or_si128(seen, _mm_or_si128(k0, k1));
            const __m128i nw0 =
                _mm_andnot_si128(_mm_cmpeq_epi16(k0, defined), _mm_cmpeq_epi16(_mm_and_si128(k0, alnum), zero));
            const __m128i nw1 =
                _mm_andnot_si128(_mm_cmpeq_epi16(k1, defined), _mm_cmpeq_epi16(_mm_and_si128(k1, alnum), zero));
            nw |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(nw0, nw1))))
                  << (16 * b);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(seen, markup_bits), zero)) != 0xFFFF) {
            const int32_t end = q + 64;
            while (q < end)
                sixteen();
            continue;
        }
        const uint64_t w = ~nw;
        words += BitCount64(((w << 1) | prev) & nw);
        prev = static_cast<uint32_t>(w >> 63);
        q += 64;
    }
    while (q + 16 <= n) {
        if (q + 512 < n)
            _mm_prefetch(reinterpret_cast<const char*>(kinds + q + 512), _MM_HINT_T0);
        sixteen();
    }
#endif
    scalar(n);
    return words + static_cast<int32_t>(prev);
}

bool IsWordCharacterKind(uint16_t kind) {
    return IsWordKind(kind);
}

} // namespace phrasel
