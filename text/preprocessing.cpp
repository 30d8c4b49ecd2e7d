#include "text/preprocessing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/casing.h"
#include "platform/charkinds.h"
#include "text/matcher.h"

namespace phrasel {

namespace {

// The pattern of a selection record, checked from index at.
bool PatternHolds(const uint16_t* kinds, int32_t characters, int32_t at, UnicodeStringView pattern) {
    int32_t i = at;
    for (const char16_t symbol : pattern) {
        if (i >= characters)
            return false;
        if (symbol == kSymNumber) {
            if (!(kinds[i] & C1_DIGIT))
                return false;
            while (i < characters && (kinds[i] & C1_DIGIT))
                ++i;
        } else if (symbol == kSymLetter) {
            if (!(kinds[i] & C1_ALPHA))
                return false;
            ++i;
        } else {
            ++i;
        }
    }
    return true;
}

} // namespace

int32_t MatchTextSelection(const char16_t* text, const uint16_t* kinds, int32_t characters,
                           const TTextSelectRec& rec, int32_t from) {
    const UnicodeString first = rec.first();
    const int32_t at = FastStrPos(text, characters, first, from);
    if (at < 0)
        return -1;
    const UnicodeString third = rec.third();
    if (!third.empty() && FastStrPos(text, characters, third, at) < 0)
        return -1;
    if (rec.check_pattern() &&
        !PatternHolds(kinds, characters, at + static_cast<int32_t>(first.size()), rec.second()))
        return -1;
    return at;
}

void TTextSelectionCriteria::Clear() {
    fRecords.reset();
    fSet.fill(false);
    fAny = false;
}

void TTextSelectionCriteria::StoreTextSelectString(int32_t number, const TTextSelectRec& rec) {
    if (number < 1 || number > kTextSelectRecords || rec.first().empty())
        return;
    if (!fRecords)
        fRecords = std::make_unique<std::array<TTextSelectRec, kTextSelectRecords>>();
    (*fRecords)[static_cast<size_t>(number - 1)] = rec;
    fSet[static_cast<size_t>(number - 1)] = true;
    fAny = true;
}

bool TTextSelectionCriteria::Excludes(const char16_t* text, const uint16_t* kinds, int32_t characters) const {
    for (int32_t i = kInclusionCriteria; i < kTextSelectRecords; ++i)
        if (fSet[static_cast<size_t>(i)] &&
            MatchTextSelection(text, kinds, characters, (*fRecords)[static_cast<size_t>(i)]) >= 0)
            return true;
    constexpr int32_t kGroups = kInclusionCriteria / kSelectionGroupSize;
    std::array<bool, kGroups> group_set{};
    std::array<bool, kGroups> group_found{};
    bool any_set = false;
    for (int32_t i = 0; i < kInclusionCriteria; ++i) {
        if (!fSet[static_cast<size_t>(i)])
            continue;
        const auto group = static_cast<size_t>(i / kSelectionGroupSize);
        any_set = true;
        group_set[group] = true;
        if (!group_found[group] &&
            MatchTextSelection(text, kinds, characters, (*fRecords)[static_cast<size_t>(i)]) >= 0)
            group_found[group] = true;
    }
    if (!any_set)
        return false;
    for (size_t g = 0; g < group_set.size(); ++g)
        if (group_set[g] && !group_found[g])
            return true;
    return false;
}

int32_t CutTextHeaderInPlace(char16_t* text, uint16_t* kinds, int32_t characters,
                             UnicodeStringView end_of_header, uint32_t lcid) {
    if (!text || !kinds || characters <= 0 || end_of_header.empty())
        return 0;
    std::vector<UnicodeStringView> alternatives;
    size_t start = 0;
    while (start < end_of_header.size()) {
        size_t semicolon = end_of_header.find(u';', start);
        // A ';' that ends the setting belongs to the last alternative.
        if (semicolon == UnicodeStringView::npos || semicolon + 1 == end_of_header.size())
            semicolon = end_of_header.size();
        if (semicolon > start)
            alternatives.push_back(end_of_header.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    for (UnicodeStringView alternative : alternatives) {
        UnicodeString upper(alternative);
        UnicodeString lower(alternative);
        UppercaseInPlaceSimple(upper.data(), upper.size(), lcid);
        LowercaseInPlaceSimple(lower.data(), lower.size(), lcid);
        const auto m = static_cast<int32_t>(alternative.size());
        for (int32_t i = 0; i + m <= characters; ++i) {
            if (text[i] != upper[0] && text[i] != lower[0])
                continue;
            int32_t k = 1;
            while (k < m && (text[i + k] == upper[static_cast<size_t>(k)] ||
                             text[i + k] == lower[static_cast<size_t>(k)]))
                ++k;
            if (k < m)
                continue;
            const int32_t header = i + m;
            BlankOutSomeBytesW(text, header);
            std::fill(kinds, kinds + header, uint16_t{0});
            return header;
        }
    }
    return 0;
}

void BlankOutMidWordPunctuation(char16_t* text, const uint16_t* kinds, uint16_t unwanted, uint16_t surrounded,
                                int32_t characters) {
    int32_t i = 1;
#if defined(__SSE2__)
    // Eight characters at a time, without a branch per character: a lane is blanked when its
    // kind has a bit of unwanted and not the not-text bit, and both neighbours have a bit of
    // surrounded. The loads read kinds[i - 1 .. i + 8], all inside the array.
    const __m128i unwanted_bits = _mm_set1_epi16(static_cast<short>(unwanted));
    const __m128i not_text = _mm_set1_epi16(static_cast<short>(kKindNotText));
    const __m128i surrounded_bits = _mm_set1_epi16(static_cast<short>(surrounded));
    const __m128i zero = _mm_setzero_si128();
    const __m128i space = _mm_set1_epi16(0x20);
    for (; i + 8 < characters; i += 8) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i - 1));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i + 1));
        const __m128i not_wanted = _mm_cmpeq_epi16(_mm_and_si128(k, unwanted_bits), zero);
        const __m128i text_kind = _mm_cmpeq_epi16(_mm_and_si128(k, not_text), zero);
        const __m128i lone_left = _mm_cmpeq_epi16(_mm_and_si128(left, surrounded_bits), zero);
        const __m128i lone_right = _mm_cmpeq_epi16(_mm_and_si128(right, surrounded_bits), zero);
        const __m128i blank =
            _mm_andnot_si128(_mm_or_si128(not_wanted, _mm_or_si128(lone_left, lone_right)), text_kind);
        if (_mm_movemask_epi8(blank) == 0)
            continue;
        __m128i* at = reinterpret_cast<__m128i*>(text + i);
        const __m128i t = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(blank, t), _mm_and_si128(blank, space)));
    }
#endif
    for (; i + 1 < characters; ++i) {
        const uint16_t k = kinds[i];
        if ((k & unwanted) && !(k & kKindNotText) && (kinds[i - 1] & surrounded) &&
            (kinds[i + 1] & surrounded))
            text[i] = u' ';
    }
}

void FindCharactersOf(const char16_t* text, int32_t characters, UnicodeStringView set,
                      std::vector<int32_t>& positions) {
    if (set.empty() || characters <= 0)
        return;
    int32_t i = 0;
#if defined(__SSE2__)
    if (set.size() <= 16) {
        // The set's characters fall in a few short ranges (ASCII punctuation, say): a block of
        // eight characters none of which lies in a range is passed over with a few operations.
        UnicodeString sorted(set);
        std::sort(sorted.begin(), sorted.end());
        __m128i range_low[16];
        __m128i range_span[16];
        size_t ranges = 0;
        for (size_t k = 0; k < sorted.size();) {
            size_t e = k + 1;
            while (e < sorted.size() && sorted[e] - sorted[e - 1] < 32)
                ++e;
            range_low[ranges] = _mm_set1_epi16(static_cast<short>(sorted[k]));
            range_span[ranges] = _mm_set1_epi16(static_cast<short>(sorted[e - 1] - sorted[k]));
            ++ranges;
            k = e;
        }
        uint64_t ascii[2] = {0, 0};
        for (char16_t c : set)
            if (c < 128)
                ascii[c >> 6] |= uint64_t{1} << (c & 63);
        const __m128i zero = _mm_setzero_si128();
        for (; i + 8 <= characters; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            // (v - low) <= span, unsigned: a saturating subtraction of the span leaves 0.
            __m128i in_range =
                _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, range_low[0]), range_span[0]), zero);
            for (size_t r = 1; r < ranges; ++r)
                in_range = _mm_or_si128(
                    in_range,
                    _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, range_low[r]), range_span[r]), zero));
            // Two mask bits per character: keep one.
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(in_range)) & 0x5555u;
            while (mask) {
                const int32_t at = i + std::countr_zero(mask) / 2;
                const char16_t c = text[at];
                if (c < 128 ? ((ascii[c >> 6] >> (c & 63)) & 1) != 0 : set.find(c) != UnicodeStringView::npos)
                    positions.push_back(at);
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; i < characters; ++i)
        if (set.find(text[i]) != UnicodeStringView::npos)
            positions.push_back(i);
}

namespace {

constexpr char16_t kNumberSeparators[] = u".,:\u066B\u066C";

// What the allowed-characters step looks for: the allowables (first allowable_count characters),
// then the number separators that are not allowables.
struct TAllowedSet {
    UnicodeString chars;
    size_t allowable_count = 0;
    // The ASCII characters of the set, of the allowables and of the separators, as bits.
    std::array<uint64_t, 2> set_bits{}, allowable_bits{}, separator_bits{};

    TAllowedSet(UnicodeStringView allowables, bool in_numbers) {
        for (char16_t c : allowables)
            if (c != 0 && chars.find(c) == UnicodeString::npos)
                chars.push_back(c);
        allowable_count = chars.size();
        if (in_numbers)
            for (char16_t c : UnicodeStringView(kNumberSeparators))
                if (chars.find(c) == UnicodeString::npos)
                    chars.push_back(c);
        for (size_t k = 0; k < chars.size(); ++k) {
            const char16_t c = chars[k];
            if (c >= 128)
                continue;
            set_bits[c >> 6] |= uint64_t{1} << (c & 63);
            if (k < allowable_count)
                allowable_bits[c >> 6] |= uint64_t{1} << (c & 63);
        }
        for (char16_t c : UnicodeStringView(kNumberSeparators))
            if (c < 128)
                separator_bits[c >> 6] |= uint64_t{1} << (c & 63);
    }
    static bool In(const std::array<uint64_t, 2>& bits, UnicodeStringView chars, char16_t c) {
        return c < 128 ? ((bits[c >> 6] >> (c & 63)) & 1) != 0 : chars.find(c) != UnicodeStringView::npos;
    }
    bool Holds(char16_t c) const { return In(set_bits, chars, c); }
    bool IsAllowable(char16_t c) const { return In(allowable_bits, Allowables(), c); }
    static bool IsSeparator(char16_t c) {
        return c == u'.' || c == u',' || c == u':' || c == 0x066B || c == 0x066C;
    }
    UnicodeStringView Allowables() const { return UnicodeStringView(chars).substr(0, allowable_count); }
};

// The allowed-characters step for the characters of the set at the given positions (ascending,
// absolute; positions not holding a character of the set are passed over); the windows read the
// neighbours of each run of the set's characters.
void AllowedCharactersAt(const char16_t* text, uint16_t* kinds, int32_t characters,
                         std::span<const int32_t> positions, const TAllowedSet& set, bool in_numbers,
                         bool allow_at_right, bool allow_at_left) {
    const UnicodeStringView allowed = set.Allowables();
    // Each run of neighbouring characters of the set is one window: the number separators in it
    // first, then the allowables (the whole-chunk order, as neither routine changes what the
    // other reads outside the run). A routine is called only where it can change a kind.
    for (size_t r = 0; r < positions.size();) {
        if (!set.Holds(text[positions[r]])) {
            ++r;
            continue;
        }
        size_t e = r + 1;
        while (e < positions.size() && positions[e] == positions[e - 1] + 1 && set.Holds(text[positions[e]]))
            ++e;
        const int32_t first = positions[r];
        const int32_t last = positions[e - 1];
        bool any_allowable = false;
        for (size_t k = r; k < e; ++k) {
            const int32_t at = positions[k];
            const char16_t c = text[at];
            any_allowable = any_allowable || set.IsAllowable(c);
            if (in_numbers && at >= 1 && at + 1 < characters && (kinds[at - 1] & C1_DIGIT) &&
                (kinds[at + 1] & C1_DIGIT) && TAllowedSet::IsSeparator(c))
                HandleMiddleCharsInNumbers(true, true, text + at - 1, kinds + at - 1, 3);
        }
        if (any_allowable) {
            const int32_t window_from = std::max(0, first - 1);
            const int32_t window_to = std::min(characters, last + 2);
            HandleMiddleChars(text + window_from, kinds + window_from, allowed.data(),
                              static_cast<int32_t>(allowed.size()), window_to - window_from, true,
                              allow_at_right, allow_at_left);
        }
        r = e;
    }
}

#if defined(__SSE2__)
// The SSE2 part of FindAllowedCandidates: sixteen characters a block from i (at least 1), as long as
// a block and the kind after it lie below to and characters; answers where it stopped. Up to
// kAllowables allowables (4 stands for three or four: the first repeated in the unused place),
// and the number separators between two digits when kInNumbers, all tested in registers without
// a branch per block but the rare hit.
template <int kAllowables, bool kInNumbers>
int32_t ScanAllowedBlocks(const char16_t* text, const uint16_t* kinds, int32_t characters, int32_t i,
                          int32_t to, UnicodeStringView allowables, std::vector<int32_t>& positions) {
    auto allowable = [&](size_t k) {
        return _mm_set1_epi16(static_cast<short>(k < allowables.size() ? allowables[k] : allowables[0]));
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i a0 = kAllowables > 0 ? allowable(0) : zero;
    const __m128i a1 = kAllowables > 1 ? allowable(1) : zero;
    const __m128i a2 = kAllowables > 2 ? allowable(2) : zero;
    const __m128i a3 = kAllowables > 2 ? allowable(3) : zero;
    const __m128i stop_or_comma = _mm_set1_epi16(u'.'); // ',' | 2 is '.', and nothing else is
    const __m128i two = _mm_set1_epi16(2);
    const __m128i colon = _mm_set1_epi16(u':');
    const __m128i arabic_low = _mm_set1_epi16(0x066B);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i digit = _mm_set1_epi16(static_cast<short>(C1_DIGIT));
    // The lanes of eight characters v that are allowables.
    auto allowable_lanes = [&](__m128i v) {
        __m128i hit = zero;
        if constexpr (kAllowables > 0)
            hit = _mm_cmpeq_epi16(v, a0);
        if constexpr (kAllowables > 1)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, a1));
        if constexpr (kAllowables > 2)
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, a2), _mm_cmpeq_epi16(v, a3)));
        return hit;
    };
    // The lanes that are number separators.
    auto separator_lanes = [&](__m128i v) {
        // U+066B and U+066C: (v - U+066B) <= 1, unsigned.
        const __m128i arabic = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, arabic_low), one), zero);
        return _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(v, two), stop_or_comma), _mm_cmpeq_epi16(v, colon)),
            arabic);
    };
    // The lanes of the eight characters from at whose neighbours are both digits: the digit bit in
    // both kinds.
    auto between_digits = [&](int32_t at) {
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + at - 1));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + at + 1));
        return _mm_cmpeq_epi16(_mm_and_si128(_mm_and_si128(left, right), digit), digit);
    };
    // The loads read kinds[i - 1 .. i + 16] and text[i .. i + 15].
    for (; i + 16 < characters && i + 16 <= to; i += 16) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
        __m128i hit0 = allowable_lanes(v0);
        __m128i hit1 = allowable_lanes(v1);
        if constexpr (kInNumbers) {
            // A separator counts only between two digits, which few blocks hold: the separators
            // are looked for in those blocks alone.
            const __m128i d0 = between_digits(i);
            const __m128i d1 = between_digits(i + 8);
            if (_mm_movemask_epi8(_mm_or_si128(d0, d1)) != 0) {
                hit0 = _mm_or_si128(hit0, _mm_and_si128(d0, separator_lanes(v0)));
                hit1 = _mm_or_si128(hit1, _mm_and_si128(d1, separator_lanes(v1)));
            }
        }
        // The comparisons give 0 or -1 per character: packed to bytes, one mask bit each.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hit0, hit1)));
        while (mask) {
            positions.push_back(i + std::countr_zero(mask));
            mask &= mask - 1;
        }
    }
    return i;
}

#if defined(__x86_64__)
// The lanes of sixteen characters v that are one of up to four allowables (as in ScanAllowedBlocks).
template <int kAllowables>
__attribute__((target("avx2"), always_inline)) inline __m256i AllowableLanesAVX2(__m256i v, const __m256i (&a)[4]) {
    __m256i hit = _mm256_setzero_si256();
    if constexpr (kAllowables > 0)
        hit = _mm256_cmpeq_epi16(v, a[0]);
    if constexpr (kAllowables > 1)
        hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(v, a[1]));
    if constexpr (kAllowables > 2)
        hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi16(v, a[2]), _mm256_cmpeq_epi16(v, a[3])));
    return hit;
}

// The lanes of sixteen characters v that are number separators: '.', ',', ':', U+066B, U+066C.
__attribute__((target("avx2"), always_inline)) inline __m256i SeparatorLanesAVX2(__m256i v) {
    const __m256i arabic = _mm256_cmpeq_epi16(
        _mm256_subs_epu16(_mm256_sub_epi16(v, _mm256_set1_epi16(0x066B)), _mm256_set1_epi16(1)),
        _mm256_setzero_si256());
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(_mm256_or_si256(v, _mm256_set1_epi16(2)),
                                                              _mm256_set1_epi16(u'.')),
                                           _mm256_cmpeq_epi16(v, _mm256_set1_epi16(u':'))),
                           arabic);
}

// The lanes of the sixteen characters from at whose neighbours are both digits.
__attribute__((target("avx2"), always_inline)) inline __m256i BetweenDigitsAVX2(const uint16_t* kinds, int32_t at) {
    const __m256i digit = _mm256_set1_epi16(static_cast<short>(C1_DIGIT));
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + at - 1));
    const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + at + 1));
    return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_and_si256(left, right), digit), digit);
}

// ScanAllowedBlocks thirty-two characters a step with AVX2, as long as a step and the kind after
// it lie below to and characters; answers where it stopped.
template <int kAllowables, bool kInNumbers>
__attribute__((target("avx2"))) int32_t ScanAllowedStepsAVX2(const char16_t* text, const uint16_t* kinds,
                                                             int32_t characters, int32_t i, int32_t to,
                                                             UnicodeStringView allowables,
                                                             std::vector<int32_t>& positions) {
    __m256i a[4];
    for (size_t k = 0; k < 4; ++k)
        a[k] = _mm256_set1_epi16(static_cast<short>(
            k < allowables.size() ? allowables[k] : (allowables.empty() ? 0 : allowables[0])));
    // The loads read kinds[i - 1 .. i + 32] and text[i .. i + 31].
    for (; i + 32 < characters && i + 32 <= to; i += 32) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 16));
        __m256i hit0 = AllowableLanesAVX2<kAllowables>(v0, a);
        __m256i hit1 = AllowableLanesAVX2<kAllowables>(v1, a);
        if constexpr (kInNumbers) {
            const __m256i d0 = BetweenDigitsAVX2(kinds, i);
            const __m256i d1 = BetweenDigitsAVX2(kinds, i + 16);
            const __m256i d = _mm256_or_si256(d0, d1);
            if (!_mm256_testz_si256(d, d)) {
                hit0 = _mm256_or_si256(hit0, _mm256_and_si256(d0, SeparatorLanesAVX2(v0)));
                hit1 = _mm256_or_si256(hit1, _mm256_and_si256(d1, SeparatorLanesAVX2(v1)));
            }
        }
        const __m256i hit = _mm256_or_si256(hit0, hit1);
        if (_mm256_testz_si256(hit, hit))
            continue;
        // Two mask bits a lane.
        uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit0)) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit1))) << 32;
        while (mask) {
            positions.push_back(i + static_cast<int32_t>(std::countr_zero(mask) >> 1));
            mask &= ~(uint64_t{3} << (std::countr_zero(mask) & ~1));
        }
    }
    return i;
}
#endif
#endif

// Appends the positions from .. to - 1 where the allowed-characters step can change a kind: an
// allowable, or (in_numbers) a number separator between two digits.
void FindAllowedCandidates(const char16_t* text, const uint16_t* kinds, int32_t characters, int32_t from,
                           int32_t to, const TAllowedSet& set, bool in_numbers,
                           std::vector<int32_t>& positions) {
    auto candidate = [&](int32_t i) {
        const char16_t c = text[i];
        if (set.IsAllowable(c))
            return true;
        return in_numbers && i >= 1 && i + 1 < characters && TAllowedSet::IsSeparator(c) &&
               (kinds[i - 1] & C1_DIGIT) && (kinds[i + 1] & C1_DIGIT);
    };
    int32_t i = from;
    for (; i < to && i < 1; ++i)
        if (candidate(i))
            positions.push_back(i);
#if defined(__SSE2__)
    const UnicodeStringView allowables = set.Allowables();
    if (allowables.size() <= 4) {
        // One loop for each number of allowables and the separators' switch, so that no test of
        // them is left inside.
        const bool avx2 = ProcessorHasAVX2();
        auto scan = [&](auto allowable_count, auto numbers) {
            constexpr int kCount = decltype(allowable_count)::value;
            constexpr bool kNumbers = decltype(numbers)::value;
#if defined(__x86_64__)
            if (avx2)
                i = ScanAllowedStepsAVX2<kCount, kNumbers>(text, kinds, characters, i, to, allowables, positions);
#endif
            i = ScanAllowedBlocks<kCount, kNumbers>(text, kinds, characters, i, to, allowables, positions);
        };
        using std::integral_constant;
        const bool n = in_numbers;
        switch (allowables.size()) {
        case 0:
            if (n)
                scan(integral_constant<int, 0>{}, std::true_type{});
            break; // nothing to find but the separators
        case 1:
            n ? scan(integral_constant<int, 1>{}, std::true_type{})
              : scan(integral_constant<int, 1>{}, std::false_type{});
            break;
        case 2:
            n ? scan(integral_constant<int, 2>{}, std::true_type{})
              : scan(integral_constant<int, 2>{}, std::false_type{});
            break;
        default:
            n ? scan(integral_constant<int, 4>{}, std::true_type{})
              : scan(integral_constant<int, 4>{}, std::false_type{});
            break;
        }
    }
#endif
    for (; i < to; ++i)
        if (candidate(i))
            positions.push_back(i);
}

} // namespace

void HandleAllowedCharacters(const char16_t* text, uint16_t* kinds, int32_t characters,
                             UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                             bool allow_at_left, std::vector<int32_t>& positions) {
    const TAllowedSet set(allowables, in_numbers);
    if (set.chars.empty() || characters <= 0)
        return;
    if (set.chars.size() > 16) {
        // More characters than one pass looks for: the whole-chunk routines.
        HandleMiddleCharsInNumbers(true, in_numbers, text, kinds, characters);
        HandleMiddleChars(text, kinds, allowables.data(), static_cast<int32_t>(allowables.size()), characters,
                          true, allow_at_right, allow_at_left);
        return;
    }
    positions.clear();
    FindCharactersOf(text, characters, set.chars, positions);
    AllowedCharactersAt(text, kinds, characters, positions, set, in_numbers, allow_at_right, allow_at_left);
}

namespace {

void AllowablesAndPunctuationOf(const TAllowedSet& set, char16_t* text, uint16_t* kinds, int32_t characters,
                                UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                                bool allow_at_left, bool blank_punctuation, std::vector<int32_t>& positions) {
    // The punctuation step writes spaces: with a space among the allowables the steps run one
    // after the other. Without the punctuation step the block-wise form still pays when its scan
    // keeps every allowable in a register: it passes only the characters the step can change,
    // not every comma and full stop.
    if (set.chars.size() > 16 || (blank_punctuation && set.Holds(u' ')) ||
        (!blank_punctuation && set.Allowables().size() > 4)) {
        HandleAllowedCharacters(text, kinds, characters, allowables, in_numbers, allow_at_right,
                                allow_at_left, positions);
        if (blank_punctuation)
            BlankOutMidWordPunctuation(text, kinds, C1_PUNCT, C1_ALPHA | C1_DIGIT, characters);
        return;
    }
    constexpr int32_t kBlock = 16 * 1024;
    int32_t punctuation_from = 1; // the punctuation step has run below this position
    for (int32_t from = 0; from < characters;) {
        int32_t to = std::min(characters, from + kBlock);
        // A run of the set's characters is never cut.
        while (to < characters && set.Holds(text[to]) && set.Holds(text[to - 1]))
            ++to;
        if (!set.chars.empty()) {
            positions.clear();
            FindAllowedCandidates(text, kinds, characters, from, to, set, in_numbers, positions);
            AllowedCharactersAt(text, kinds, characters, positions, set, in_numbers, allow_at_right,
                                allow_at_left);
        }
        // Punctuation at p looks at the kinds of p - 1 .. p + 1, all final below to.
        const int32_t punctuation_to = std::min(to - 1, characters - 1);
        if (blank_punctuation && punctuation_to > punctuation_from) {
            BlankOutMidWordPunctuation(text + punctuation_from - 1, kinds + punctuation_from - 1, C1_PUNCT,
                                       C1_ALPHA | C1_DIGIT, punctuation_to - punctuation_from + 2);
            punctuation_from = punctuation_to;
        }
        from = to;
    }
}

} // namespace

void HandleAllowablesAndPunctuation(char16_t* text, uint16_t* kinds, int32_t characters,
                                    UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                                    bool allow_at_left, bool blank_punctuation,
                                    std::vector<int32_t>& positions) {
    AllowablesAndPunctuationOf(TAllowedSet(allowables, in_numbers), text, kinds, characters, allowables,
                               in_numbers, allow_at_right, allow_at_left, blank_punctuation, positions);
}

bool PlainTextCountApplies(UnicodeStringView allowables) {
    size_t count = 0;
    for (const char16_t c : allowables) {
        if (c == 0)
            continue;
        if (c >= 0x80 || c <= 0x20 || c == 0x7F || ++count > 4)
            return false;
    }
    return true;
}

namespace {

bool IsLeadUnit(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsTrailUnit(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Gives text[from .. to) the kinds the whole chunk's kinds and allowed-characters step give it:
// the span is widened over runs of the set's characters that touch it, then by one neighbour and
// the other half of a pair on each side, so that its ends are characters the step leaves alone
// (or the chunk's ends), and the kinds and the step are made for the widened span.
void FinalKindsOf(char16_t* text, uint16_t* kinds, int32_t characters, int32_t from, int32_t to,
                  uint32_t lcid, const TAllowedSet& set, UnicodeStringView allowables, bool in_numbers,
                  bool allow_at_right, bool allow_at_left, std::vector<int32_t>& positions) {
    int32_t s = from;
    while (s > 0 && set.Holds(text[s - 1]))
        --s;
    if (s > 0)
        --s;
    if (s > 0 && IsTrailUnit(text[s]) && IsLeadUnit(text[s - 1]))
        --s;
    int32_t e = to;
    while (e < characters && set.Holds(text[e]))
        ++e;
    if (e < characters)
        ++e;
    if (e < characters && IsLeadUnit(text[e - 1]) && IsTrailUnit(text[e]))
        ++e;
    GetStringTypeExNT2000ReplacingNuls(lcid, text + s, static_cast<size_t>(e - s), kinds + s);
    if (!set.chars.empty())
        AllowablesAndPunctuationOf(set, text + s, kinds + s, e - s, allowables, in_numbers, allow_at_right,
                                   allow_at_left, false, positions);
}

#if defined(__x86_64__)
// The 16-bit lanes of v that hold one of the four characters of plain_wide.
__attribute__((target("avx2"), always_inline)) inline __m256i PlainWideLanesAVX2(__m256i v,
                                                                                 const __m256i (&plain_wide)[4]) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(v, plain_wide[0]), _mm256_cmpeq_epi16(v, plain_wide[1])),
                           _mm256_or_si256(_mm256_cmpeq_epi16(v, plain_wide[2]), _mm256_cmpeq_epi16(v, plain_wide[3])));
}

// The word bits of the 32 characters from at under the rule of CountPlainRunsAVX2 below; broken
// is set when they break it.
template <int kAllowables, bool kInNumbers>
__attribute__((target("avx2,popcnt"), always_inline)) inline uint32_t PlainWordBitsAVX2(
    const char16_t* at, const char (&allowable_bytes)[4], const __m256i (&plain_wide)[4], uint32_t& broken,
    uint32_t& allowed) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 16));
    // Packing works within each half of the register: the quarters are put back in order.
    const __m256i b = _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8);
    // A character beyond ASCII has the top bit set in b (U+0080 to U+7FFF) or in the signed
    // packing (U+8000 on).
    const __m256i wide = _mm256_or_si256(b, _mm256_permute4x64_epi64(_mm256_packs_epi16(v0, v1), 0xD8));
    __m256i rare = wide;
    if constexpr (kAllowables >= 1)
        rare = _mm256_or_si256(rare, _mm256_cmpeq_epi8(b, _mm256_set1_epi8(allowable_bytes[0])));
    if constexpr (kAllowables >= 2)
        rare = _mm256_or_si256(rare, _mm256_cmpeq_epi8(b, _mm256_set1_epi8(allowable_bytes[1])));
    if constexpr (kAllowables >= 3)
        rare = _mm256_or_si256(rare, _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(allowable_bytes[2])),
                                                     _mm256_cmpeq_epi8(b, _mm256_set1_epi8(allowable_bytes[3]))));
    const __m256i folded = _mm256_or_si256(b, _mm256_set1_epi8(0x20));
    const __m256i letter = _mm256_and_si256(_mm256_cmpgt_epi8(folded, _mm256_set1_epi8(0x60)),
                                            _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7B), folded));
    const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(b, _mm256_set1_epi8(0x2F)),
                                           _mm256_cmpgt_epi8(_mm256_set1_epi8(0x3A), b));
    const auto digits = static_cast<uint32_t>(_mm256_movemask_epi8(digit));
    broken = 0;
    if constexpr (kInNumbers) {
        // As block by block: a separator counts in a block of sixteen that holds a digit ("," | 2
        // is ".", and nothing else is). Most steps of running text hold no digit: the separators
        // are looked for only in those that do.
        if (digits != 0) [[unlikely]] {
            const auto separators = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
                _mm256_cmpeq_epi8(_mm256_or_si256(b, _mm256_set1_epi8(2)), _mm256_set1_epi8('.')),
                _mm256_cmpeq_epi8(b, _mm256_set1_epi8(':')))));
            const uint32_t digit_blocks =
                ((digits & 0xFFFFu) != 0 ? 0xFFFFu : 0u) | ((digits >> 16) != 0 ? 0xFFFF0000u : 0u);
            broken = separators & digit_blocks;
        }
    }
    auto rare_lanes = static_cast<uint32_t>(_mm256_movemask_epi8(rare));
    allowed = 0;
    if (rare_lanes != 0) [[unlikely]] {
        // The plain characters beyond ASCII (no word characters, which the allowed-characters step
        // leaves alone) keep the rule; an allowable is an ASCII lane that matches one.
        auto wide_lanes = static_cast<uint32_t>(_mm256_movemask_epi8(wide));
        allowed = rare_lanes & ~wide_lanes;
        if (wide_lanes != 0)
            wide_lanes &= ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(
                _mm256_packs_epi16(PlainWideLanesAVX2(v0, plain_wide), PlainWideLanesAVX2(v1, plain_wide)), 0xD8)));
        rare_lanes = wide_lanes;
    }
    broken |= rare_lanes;
    return static_cast<uint32_t>(_mm256_movemask_epi8(letter)) | digits;
}

// The runs of plain text WordsOfPlainText reads by rule, 64 characters a step with AVX2 (checked
// for at run time): counts the words that end in text[q ..) while every block of sixteen is ASCII
// alone, holds none of the allowables (kAllowables of them in allowable_bytes, three standing
// for three or four, an unused place 0xFF) and, with kInNumbers, no separator where it holds a
// digit. Returns the first block of sixteen that broke the rule (the blocks before it in its step
// counted), or where fewer than 64 are left; prev says whether the character before q was a word
// character, as it did on entry.
template <int kAllowables, bool kInNumbers>
__attribute__((target("avx2,popcnt"))) int32_t CountPlainRunsAVX2(const char16_t* text, int32_t q,
                                                                   int32_t characters,
                                                                   const char (&allowable_bytes)[4],
                                                                   const char16_t (&plain_wide_chars)[4],
                                                                   bool join_allowables, uint32_t& prev,
                                                                   int32_t& words) {
    const __m256i plain_wide[4] = {_mm256_set1_epi16(static_cast<short>(plain_wide_chars[0])),
                                   _mm256_set1_epi16(static_cast<short>(plain_wide_chars[1])),
                                   _mm256_set1_epi16(static_cast<short>(plain_wide_chars[2])),
                                   _mm256_set1_epi16(static_cast<short>(plain_wide_chars[3]))};
    uint64_t carry = prev;
    int64_t ended = 0;
    while (q + 64 <= characters) {
        uint32_t broken_low;
        uint32_t broken_high;
        uint32_t allowed_low;
        uint32_t allowed_high;
        const uint64_t low = PlainWordBitsAVX2<kAllowables, kInNumbers>(text + q, allowable_bytes, plain_wide,
                                                                         broken_low, allowed_low);
        const uint64_t high = PlainWordBitsAVX2<kAllowables, kInNumbers>(text + q + 32, allowable_bytes, plain_wide,
                                                                          broken_high, allowed_high);
        uint64_t all = low | (high << 32);
        uint64_t broken = broken_low | (uint64_t{broken_high} << 32);
        if (const uint64_t allowed = allowed_low | (uint64_t{allowed_high} << 32); allowed != 0) [[unlikely]] {
            // The allowables by the allowed-characters step's rule, as the block loop takes them
            // (by_table): one joins the words on both sides, the one before as it has become (which
            // for a lane of the step is as it was) and the one after as it was. The text's first
            // and last blocks are left to the block loop, and so is an allowable beside a lane
            // that breaks the rule or before a character beyond ASCII after the step.
            uint64_t edge = join_allowables ? 0 : ~uint64_t{0};
            if (q == 0)
                edge |= 0xFFFFu;
            if (q + 64 >= characters)
                edge |= uint64_t{0xFFFF} << 48;
            uint64_t joinable = allowed & ~edge & ~(broken >> 1);
            uint64_t next_bit = 0;
            if (joinable >> 63) {
                const char16_t next = text[q + 64];
                if (next < 0x80)
                    next_bit = (static_cast<char16_t>((next | 0x20) - u'a') < 26 || static_cast<char16_t>(next - u'0') < 10)
                                   ? 1u
                                   : 0u;
                else
                    joinable &= ~(uint64_t{1} << 63);
            }
            broken |= allowed & ~joinable;
            all |= joinable & ((all << 1) | carry) & ((all >> 1) | (next_bit << 63));
        }
        if (broken != 0) {
            // The whole blocks before the first that broke the rule are counted here, so that
            // the caller takes up that block at once instead of this step again.
            const int clean = std::countr_zero(broken) & ~15;
            if (clean > 0) {
                const uint64_t lanes = (uint64_t{1} << clean) - 1;
                ended += static_cast<int64_t>(_mm_popcnt_u64(((all << 1) | carry) & ~all & lanes));
                carry = (all >> (clean - 1)) & 1;
                q += clean;
            }
            break;
        }
        ended += static_cast<int64_t>(_mm_popcnt_u64(((all << 1) | carry) & ~all));
        carry = all >> 63;
        q += 64;
    }
    prev = static_cast<uint32_t>(carry);
    words += static_cast<int32_t>(ended);
    return q;
}

#endif

} // namespace

int32_t WordsOfPlainText(char16_t* text, uint16_t* kinds, int32_t characters, bool starts_inside_word,
                         uint32_t lcid, UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                         bool allow_at_left, std::vector<int32_t>& positions) {
    if (!text || !kinds || characters <= 0)
        return 0;
    const TAllowedSet set(allowables, in_numbers);
    const auto final_kinds = [&](int32_t from, int32_t to) {
        FinalKindsOf(text, kinds, characters, from, to, lcid, set, allowables, in_numbers, allow_at_right,
                     allow_at_left, positions);
    };
    uint32_t prev = starts_inside_word ? 1u : 0u;
    int32_t words = 0;
    // Sixteen characters whose word bits are w: a word ends at each that is no word character
    // after one that is.
    const auto count = [&](uint32_t w) {
        const uint32_t ends = ((w << 1) | prev) & ~w & 0xFFFFu;
        words += BitCount64(ends);
        prev = (w >> 15) & 1u;
    };
    // Up to sixteen characters from q, from their final kinds (made before). The kinds of these
    // steps hold no markup: a word character is a letter, a digit or one of defined kind alone.
    const auto is_word_kind = [](uint16_t kind) { return (kind & (C1_ALPHA | C1_DIGIT)) != 0 || kind == C1_DEFINED; };
    const auto count_kinds = [&](int32_t q, int32_t n) {
        uint32_t w = 0;
        for (int32_t k = 0; k < n; ++k)
            w |= (is_word_kind(kinds[q + k]) ? 1u : 0u) << k;
        count(w);
    };
    // Characters beyond ASCII that the allowed-characters step leaves alone (no pair half, and
    // when numbers keep their separators no digit or separator) keep their table kinds, so their
    // word bits come from those kinds. A small cache by the low byte keeps the look-ups few:
    // running text uses a handful of such characters (quotes, dashes, accented letters).
    constexpr uint8_t kWordBit = 1;
    constexpr uint8_t kStepMayChange = 2;
    std::array<char16_t, 256> wide_keys{}; // 0 is never a key: NUL is ASCII
    std::array<uint8_t, 256> wide_rule{};
    const auto wide_rule_of = [&](char16_t c) {
        const size_t slot = c & 0xFFu;
        if (wide_keys[slot] != c) {
            const uint16_t kind = CharKindsOf(c, lcid);
            wide_keys[slot] = c;
            wide_rule[slot] = static_cast<uint8_t>(
                (is_word_kind(kind) ? kWordBit : 0) |
                (in_numbers && ((kind & C1_DIGIT) || TAllowedSet::IsSeparator(c)) ? kStepMayChange : 0));
        }
        return wide_rule[slot];
    };
    int32_t q = 0;
#if defined(__SSE2__)
    // The allowables as bytes; unused places hold 0xFF, which marks a block as not ASCII anyway.
    char allowable_chars[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
    // More than four (which PlainTextCountApplies rules out) leave every block to its kinds.
    const size_t allowable_count = set.Allowables().size();
    for (size_t k = 0; k < std::min<size_t>(allowable_count, 4); ++k)
        allowable_chars[k] = static_cast<char>(set.Allowables()[k]);
    __m128i allowable_bytes[4];
    for (size_t k = 0; k < 4; ++k)
        allowable_bytes[k] = _mm_set1_epi8(allowable_chars[k]);
#if defined(__x86_64__)
    const bool avx2 = ProcessorHasAVX2();
    // The characters beyond ASCII most common in running text (quotes, the apostrophe, the dash)
    // that the AVX2 runs read by rule: those that are no word character and that the
    // allowed-characters step leaves alone, as by_table below reads them; the others' places hold
    // NUL, which never stands where a character beyond ASCII does.
    char16_t plain_wide_chars[4] = {0, 0, 0, 0};
    // Allowables that join only the words on both sides are taken by rule there too.
    const bool join_allowables = !allow_at_right && !allow_at_left;
    if (avx2) {
        size_t plain_count = 0;
        for (const char16_t c : {u'\u201C', u'\u201D', u'\u2019', u'\u2014'})
            if ((wide_rule_of(c) & (kWordBit | kStepMayChange)) == 0)
                plain_wide_chars[plain_count++] = c;
    }
#endif
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i before_a = _mm_set1_epi8(0x60);
    const __m128i after_z = _mm_set1_epi8(0x7B);
    const __m128i before_0 = _mm_set1_epi8(0x2F);
    const __m128i after_9 = _mm_set1_epi8(0x3A);
    const __m128i stop = _mm_set1_epi8('.');
    const __m128i two = _mm_set1_epi8(2); // "," | 2 is ".", and nothing else is
    const __m128i colon = _mm_set1_epi8(':');
    // One loop for each number of allowables (three stands for three or four), with no test of
    // them left inside.
    const auto blocks = [&](auto allowables_tag) {
        // The word bits of the sixteen characters from at, and kNeedsKinds unless the block can
        // be read by rule: ASCII alone, no allowable, and where a digit stands and in_numbers no
        // separator.
        constexpr uint32_t kNeedsKinds = 1u << 16;
        // The lanes of sixteen characters packed to bytes (b) that are allowables.
        const auto allowable_lanes = [&](__m128i b) __attribute__((always_inline)) {
            __m128i hit = _mm_setzero_si128();
            if constexpr (decltype(allowables_tag)::value >= 1)
                hit = _mm_cmpeq_epi8(b, allowable_bytes[0]);
            if constexpr (decltype(allowables_tag)::value >= 2)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, allowable_bytes[1]));
            if constexpr (decltype(allowables_tag)::value >= 3)
                hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(b, allowable_bytes[2]),
                                                     _mm_cmpeq_epi8(b, allowable_bytes[3])));
            return hit;
        };
        const auto by_rule = [&](int32_t at) __attribute__((always_inline)) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 8));
            const __m128i b = _mm_packus_epi16(v0, v1);
            // A character beyond ASCII has the top bit set in b (U+0080 to U+7FFF) or in the signed
            // packing (U+8000 on, pairs among them).
            __m128i rare = _mm_or_si128(_mm_or_si128(b, _mm_packs_epi16(v0, v1)), allowable_lanes(b));
            const __m128i folded = _mm_or_si128(b, fold);
            const __m128i letter =
                _mm_and_si128(_mm_cmpgt_epi8(folded, before_a), _mm_cmpgt_epi8(after_z, folded));
            const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(b, before_0), _mm_cmpgt_epi8(after_9, b));
            const auto digits = static_cast<uint32_t>(_mm_movemask_epi8(digit));
            // A separator counts only between two digits, one of which is in its block.
            if (in_numbers && digits != 0)
                rare = _mm_or_si128(
                    rare, _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(b, two), stop), _mm_cmpeq_epi8(b, colon)));
            return static_cast<uint32_t>(_mm_movemask_epi8(letter)) | digits |
                   (_mm_movemask_epi8(rare) != 0 ? kNeedsKinds : 0u);
        };
        // The word bits of a block that by_rule found needing kinds (w its answer), from the rule
        // the allowed-characters step follows, when it is plain enough: its characters beyond
        // ASCII keep their table kinds, and where it holds a digit no separator stands. Its
        // allowables are then taken from left to right, as the step takes them: one that is no
        // word character joins the word before it and the one after it (or either, as the
        // settings allow), the one before as it has become, the one after as it was; prev gives
        // the character before the block. kNeedsKinds (w) for any other block.
        const auto by_table = [&](int32_t at, uint32_t w) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 8));
            const __m128i b = _mm_packus_epi16(v0, v1);
            auto wide = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(b, _mm_packs_epi16(v0, v1))));
            const uint32_t allowed_lanes = static_cast<uint32_t>(_mm_movemask_epi8(allowable_lanes(b))) & ~wide;
            if (in_numbers) {
                const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(b, before_0), _mm_cmpgt_epi8(after_9, b));
                const __m128i separator =
                    _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(b, two), stop), _mm_cmpeq_epi8(b, colon));
                if (_mm_movemask_epi8(digit) != 0 &&
                    (static_cast<uint32_t>(_mm_movemask_epi8(separator)) & ~wide) != 0)
                    return w;
            }
            uint32_t bits = w & 0xFFFFu;
            for (; wide != 0; wide &= wide - 1) {
                const int k = std::countr_zero(wide);
                const char16_t c = text[at + k];
                if ((c & 0xF800u) == 0xD800u)
                    return w;
                const uint8_t rule = wide_rule_of(c);
                if (rule & kStepMayChange)
                    return w;
                bits |= static_cast<uint32_t>(rule & kWordBit) << k;
            }
            if (allowed_lanes == 0)
                return bits;
            // The chunk's first and last blocks are left to their kinds: the step sees no
            // character beyond the chunk.
            if (at == 0 || at + 16 >= characters)
                return w;
            const char16_t next = text[at + 16];
            uint32_t next_bit;
            if (next < 0x80) {
                next_bit = (static_cast<char16_t>((next | 0x20) - u'a') < 26 || static_cast<char16_t>(next - u'0') < 10)
                               ? 1u
                               : 0u;
            } else {
                if ((next & 0xF800u) == 0xD800u)
                    return w;
                next_bit = wide_rule_of(next) & kWordBit;
            }
            for (uint32_t m = allowed_lanes; m != 0; m &= m - 1) {
                const int k = std::countr_zero(m);
                const bool before = ((k == 0 ? prev : bits >> (k - 1)) & 1u) != 0;
                const bool after = ((k == 15 ? next_bit : bits >> (k + 1)) & 1u) != 0;
                if ((before && after) || (allow_at_right && before) || (allow_at_left && after))
                    bits |= 1u << k;
            }
            return bits;
        };
        while (q + 16 <= characters) {
#if defined(__x86_64__)
            if (avx2 && q + 64 <= characters) {
                constexpr int kTag = decltype(allowables_tag)::value;
                q = in_numbers ? CountPlainRunsAVX2<kTag, true>(text, q, characters, allowable_chars,
                                                                 plain_wide_chars, join_allowables, prev, words)
                               : CountPlainRunsAVX2<kTag, false>(text, q, characters, allowable_chars,
                                                                  plain_wide_chars, join_allowables, prev, words);
                if (q + 16 > characters)
                    break;
            } else
#endif
            if (q + 64 <= characters) {
                // Sixty-four characters at once when all four blocks are read by rule (nearly always).
                const uint32_t w0 = by_rule(q);
                const uint32_t w1 = by_rule(q + 16);
                const uint32_t w2 = by_rule(q + 32);
                const uint32_t w3 = by_rule(q + 48);
                if (((w0 | w1 | w2 | w3) & kNeedsKinds) == 0) {
                    const uint64_t all =
                        w0 | (uint64_t{w1} << 16) | (uint64_t{w2} << 32) | (uint64_t{w3} << 48);
                    words += BitCount64(((all << 1) | prev) & ~all);
                    prev = static_cast<uint32_t>(all >> 63);
                    q += 64;
                    continue;
                }
            }
            uint32_t w = by_rule(q);
            if ((w & kNeedsKinds) != 0)
                w = by_table(q, w);
            if ((w & kNeedsKinds) == 0) {
                count(w);
                q += 16;
                continue;
            }
            // A run of blocks that need their kinds, made in one go.
            int32_t end = q + 16;
            while (end + 16 <= characters && end - q < 4096) {
                const uint32_t next = by_rule(end);
                if ((next & kNeedsKinds) == 0 || (by_table(end, next) & kNeedsKinds) == 0)
                    break;
                end += 16;
            }
            final_kinds(q, end);
            for (; q < end; q += 16)
                count_kinds(q, 16);
        }
    };
    using std::integral_constant;
    switch (allowable_count) {
    case 0:
        blocks(integral_constant<int, 0>{});
        break;
    case 1:
        blocks(integral_constant<int, 1>{});
        break;
    case 2:
        blocks(integral_constant<int, 2>{});
        break;
    case 3:
    case 4:
        blocks(integral_constant<int, 3>{});
        break;
    default:
        break;
    }
#endif
    // The rest from the kinds; in a last block of fewer than sixteen the lanes after the text are
    // no word characters, so the text's last word ends there instead of at the end below.
    if (q < characters)
        final_kinds(q, characters);
    for (; q < characters; q += 16)
        count_kinds(q, std::min(16, characters - q));
    // The first and last characters' kinds, which the reader reads.
    final_kinds(0, 1);
    final_kinds(characters - 1, characters);
    return words + static_cast<int32_t>(prev);
}

bool TPlainWordsAhead::Begin(uint32_t lcid, UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                             bool allow_at_left, UnicodeStringView looked_for, int32_t stretch) {
    fActive = false;
    fStretch = std::max(stretch, 2);
    fDone = 0;
    fWords = 0;
    fFirstKind = 0;
    fLookedForCount = 0;
    fPatterns = nullptr;
    fPatternReach = 0;
    fPatternsMissing = false;
    for (const char16_t c : looked_for) {
        if (std::find(fLookedFor.begin(), fLookedFor.begin() + static_cast<ptrdiff_t>(fLookedForCount), c) !=
            fLookedFor.begin() + static_cast<ptrdiff_t>(fLookedForCount))
            continue;
        if (fLookedForCount == fLookedFor.size())
            return false;
        fLookedFor[fLookedForCount++] = c;
    }
    if (!PlainTextCountApplies(allowables))
        return false;
    fLcid = lcid;
    fAllowables.assign(allowables);
    fInNumbers = in_numbers;
    fAllowAtRight = allow_at_right;
    fAllowAtLeft = allow_at_left;
    fActive = true;
    return true;
}

void TPlainWordsAhead::LookForPatterns(const std::vector<TSearchPattern>* patterns) {
    fPatterns = patterns;
    fPatternReach = 0;
    if (patterns)
        for (const TSearchPattern& pattern : *patterns)
            fPatternReach = std::max(fPatternReach, static_cast<int32_t>(pattern.Elements().size()));
}

bool TPlainWordsAhead::PatternMayMatch(const char16_t* text, int32_t from, int32_t to) const {
    if (!fPatterns)
        return false;
    // A window that ends in the stretch starts at most fPatternReach characters before it.
    const int32_t start = std::max(0, from - fPatternReach);
    for (const TSearchPattern& pattern : *fPatterns)
        if (PatternMayMatchIn(pattern, text + start, to - start, true))
            return true;
    return false;
}

void TPlainWordsAhead::Restart() {
    fDone = 0;
    fWords = 0;
    fFirstKind = 0;
}

bool TPlainWordsAhead::Holds(const char16_t* text, int32_t from, int32_t to) const {
    for (size_t k = 0; k < fLookedForCount; ++k)
        if (FastCharPos(text + from, to - from, fLookedFor[k]) >= 0)
            return true;
    return false;
}

int32_t TPlainWordsAhead::CountStretch(char16_t* text, uint16_t* kinds, int32_t from, int32_t to) {
    return WordsOfPlainText(text + from, kinds, to - from, false, fLcid, fAllowables, fInNumbers, fAllowAtRight,
                            fAllowAtLeft, fPositions);
}

void TPlainWordsAhead::Decoded(char16_t* text, int32_t decoded) {
    // How far back from the end of what is decoded a cut is looked for.
    constexpr int32_t kLookBack = 1024;
    if (!fActive || decoded - fDone < fStretch)
        return;
    const auto is_letter = [](char16_t c) { return static_cast<char16_t>((c | 0x20) - u'a') < 26; };
    const auto is_space = [](char16_t c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; };
    const int32_t lowest = std::max(fDone + 1, decoded - kLookBack);
    int32_t cut = -1;
    for (int32_t p = decoded - 1; p >= lowest; --p) {
        if (is_space(text[p - 1]) && is_letter(text[p]) && fAllowables.find(text[p]) == UnicodeString::npos) {
            cut = p;
            break;
        }
    }
    if (cut < 0)
        return;
    if (Holds(text, fDone, cut) || PatternMayMatch(text, fDone, cut)) {
        fActive = false;
        return;
    }
    // The kinds the count makes for a stretch are read only at the chunk's first character:
    // scratch space of the thread's own, kept from chunk to chunk, never cleared.
    thread_local std::unique_ptr<uint16_t[]> kinds;
    thread_local size_t kinds_room = 0;
    const auto length = static_cast<size_t>(cut - fDone);
    if (kinds_room < length) {
        kinds_room = std::max(length, size_t{128} * 1024);
        kinds = std::make_unique_for_overwrite<uint16_t[]>(kinds_room);
    }
    fWords += CountStretch(text, kinds.get(), fDone, cut);
    if (fDone == 0)
        fFirstKind = kinds[0];
    fDone = cut;
}

int32_t TPlainWordsAhead::Finish(char16_t* text, uint16_t* kinds, int32_t characters) {
    if (!fActive)
        return -1;
    fActive = false;
    if (characters <= 0)
        return 0;
    if (Holds(text, fDone, characters) || PatternMayMatch(text, fDone, characters))
        return -1;
    const int32_t words = fWords + CountStretch(text, kinds + fDone, fDone, characters);
    if (fDone > 0)
        kinds[0] = fFirstKind;
    fPatternsMissing = fPatterns != nullptr;
    return words;
}

} // namespace phrasel
