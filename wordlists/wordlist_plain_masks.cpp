/*
 * Sorts UTF-16 characters into three overlapping classes and packs the answers into bit masks, 64
 * characters to a record, with bit j of record r standing for character 64 * r + j. MakePlainMasks
 * sizes the vector and passes the whole range to MakePlainMaskRecords, which takes full blocks
 * through AVX2 or SSE2 code where it can and the remainder one character at a time.
 * PlainMasksOfCharacter states the rule in plain form; the two vector versions repeat it and must
 * give the same bits, so a change to the rule belongs in all three.
 */
#include "wordlists/wordlist_plain_masks.h"

#include <algorithm>

#include "platform/charkinds.h"
#include "text/matcher.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace phrasel {

// A digit needs both C1_DEFINED and C1_DIGIT to count as unusual. Letters are inside as well, and
// so is a character whose kind is exactly C1_DEFINED. A letter gives {0, 1, 1}, a digit {1, 0, 0},
// and a null character of kind C1_DEFINED {0, 0, 0}, since null is never inside.
TPlainMasks PlainMasksOfCharacter(char16_t unit, uint16_t kind) {
    const bool usual = (kind & (kKindMarker | kKindNotText)) == 0 &&
                       (kind & (C1_DEFINED | C1_DIGIT)) != (C1_DEFINED | C1_DIGIT);
    const bool letter = usual && unit != u'\0' && (kind & (C1_DEFINED | C1_ALPHA)) == (C1_DEFINED | C1_ALPHA);
    const bool inside = letter || (unit != u'\0' && kind == C1_DEFINED);
    return {usual ? 0u : 1u, inside ? 1u : 0u, letter ? 1u : 0u};
}

namespace {

#if defined(__SSE2__)
// Eight characters' classes as sixteen-bit lanes, all ones where the class holds.
struct TPlainLanes {
    __m128i usual;
    __m128i inside;
    __m128i letters;
};

inline __m128i Splat(uint16_t kind) { return _mm_set1_epi16(static_cast<short>(kind)); }

inline TPlainLanes PlainLanesAt(const char16_t* text, const uint16_t* kinds) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i zero = _mm_setzero_si128();
    const __m128i not_markup = _mm_cmpeq_epi16(_mm_and_si128(k, Splat(kKindMarker | kKindNotText)), zero);
    // Comparing with the full pair of bits asks for both to be set; a test against zero would
    // accept either one.
    const __m128i digit = _mm_cmpeq_epi16(_mm_and_si128(k, Splat(C1_DEFINED | C1_DIGIT)), Splat(C1_DEFINED | C1_DIGIT));
    const __m128i null = _mm_cmpeq_epi16(t, zero);
    TPlainLanes lanes;
    // andnot inverts its first argument, so this reads "not a digit, and not markup"; swapping the
    // two would reverse the meaning.
    lanes.usual = _mm_andnot_si128(digit, not_markup);
    lanes.letters = _mm_andnot_si128(
        null, _mm_and_si128(lanes.usual, _mm_cmpeq_epi16(_mm_and_si128(k, Splat(C1_DEFINED | C1_ALPHA)),
                                                         Splat(C1_DEFINED | C1_ALPHA))));
    lanes.inside = _mm_or_si128(lanes.letters, _mm_andnot_si128(null, _mm_cmpeq_epi16(k, Splat(C1_DEFINED))));
    return lanes;
}

inline TPlainMasks PlainMasksOfBlock(const char16_t* text, const uint16_t* kinds) {
    uint64_t usual = 0;
    uint64_t inside = 0;
    uint64_t letters = 0;
    for (int32_t b = 0; b < 64; b += 16) {
        const TPlainLanes low = PlainLanesAt(text + b, kinds + b);
        const TPlainLanes high = PlainLanesAt(text + b + 8, kinds + b + 8);
        const auto bits = [b](__m128i l, __m128i h) {
            // Each lane is 0 or -1, which signed packing keeps as byte 0x00 or 0xFF, so the top
            // bits of the bytes give one bit per character. The shift puts the sixteen bits at
            // their place b in the record.
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(l, h)))) << b;
        };
        usual |= bits(low.usual, high.usual);
        inside |= bits(low.inside, high.inside);
        letters |= bits(low.letters, high.letters);
    }
    return {~usual, inside, letters};
}
#endif

#if defined(__x86_64__)
// The same classes sixteen characters a register.
struct TPlainLanes256 {
    __m256i usual;
    __m256i inside;
    __m256i letters;
};

// The helpers carry the same target as MakeBlocksAVX2 so that they can be inlined there, while the
// rest of the code needs no AVX2.
__attribute__((target("avx2"), always_inline)) inline __m256i Splat256(uint16_t kind) {
    return _mm256_set1_epi16(static_cast<short>(kind));
}

__attribute__((target("avx2"), always_inline)) inline TPlainLanes256 PlainLanesAt256(const char16_t* text,
                                                                                   const uint16_t* kinds) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i not_markup =
        _mm256_cmpeq_epi16(_mm256_and_si256(k, Splat256(kKindMarker | kKindNotText)), zero);
    const __m256i digit = _mm256_cmpeq_epi16(_mm256_and_si256(k, Splat256(C1_DEFINED | C1_DIGIT)),
                                             Splat256(C1_DEFINED | C1_DIGIT));
    const __m256i null = _mm256_cmpeq_epi16(t, zero);
    TPlainLanes256 lanes;
    lanes.usual = _mm256_andnot_si256(digit, not_markup);
    lanes.letters = _mm256_andnot_si256(
        null, _mm256_and_si256(lanes.usual, _mm256_cmpeq_epi16(_mm256_and_si256(k, Splat256(C1_DEFINED | C1_ALPHA)),
                                                               Splat256(C1_DEFINED | C1_ALPHA))));
    lanes.inside =
        _mm256_or_si256(lanes.letters, _mm256_andnot_si256(null, _mm256_cmpeq_epi16(k, Splat256(C1_DEFINED))));
    return lanes;
}

// Thirty-two lanes' bits: the packing to bytes works within each half of the register, so the
// quarters are put back in order before the bytes' top bits are taken.
__attribute__((target("avx2"), always_inline)) inline uint64_t LaneBits(__m256i l, __m256i h) {
    // 0xD8 picks quarters 0, 2, 1, 3, which puts all of l before h. The cast to uint32_t matters
    // when the top bit is set: the int would otherwise be sign-extended and fill the upper 32
    // bits.
    return static_cast<uint64_t>(
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(l, h), 0xD8))));
}

// Must be called only on a processor with AVX2, and reads 64 characters for each block, so a
// partly filled block may not be passed in.
__attribute__((target("avx2"))) void MakeBlocksAVX2(const char16_t* text, const uint16_t* kinds, int32_t blocks,
                                                    TPlainMasks* masks) {
    for (int32_t r = 0; r < blocks; ++r) {
        const char16_t* t = text + 64 * r;
        const uint16_t* k = kinds + 64 * r;
        const TPlainLanes256 a = PlainLanesAt256(t, k);
        const TPlainLanes256 b = PlainLanesAt256(t + 16, k + 16);
        const TPlainLanes256 c = PlainLanesAt256(t + 32, k + 32);
        const TPlainLanes256 d = PlainLanesAt256(t + 48, k + 48);
        masks[r].unusual = ~(LaneBits(a.usual, b.usual) | LaneBits(c.usual, d.usual) << 32);
        masks[r].inside = LaneBits(a.inside, b.inside) | LaneBits(c.inside, d.inside) << 32;
        masks[r].letters = LaneBits(a.letters, b.letters) | LaneBits(c.letters, d.letters) << 32;
    }
}
#endif

} // namespace

void MakePlainMaskRecords(const char16_t* text, const uint16_t* kinds, int32_t n, int32_t from, int32_t to,
                          bool avx2, TPlainMasks* masks) {
    const int32_t characters = n > 0 ? n : 0;
    // Only blocks with all 64 characters present go to the vector code, which would otherwise read
    // past the end. With n = 130 that is records 0 and 1; record 2 is made from its two characters
    // below. Records are independent, so ranges can be made separately, and masks is indexed from
    // record 0, not from the first one asked for.
    const int32_t whole = std::min(to, characters / 64);
    int32_t r = from;
#if defined(__x86_64__)
    if (avx2 && r < whole) {
        MakeBlocksAVX2(text + 64 * r, kinds + 64 * r, whole - r, masks + r);
        r = whole;
    }
#else
    (void)avx2;
#endif
#if defined(__SSE2__)
    for (; r < whole; ++r)
        masks[r] = PlainMasksOfBlock(text + 64 * r, kinds + 64 * r);
#endif
    // The rest one character at a time.
    for (; r < to; ++r) {
        // Bits are only ORed in, so m has to start as zeros; positions past the end of the text
        // then stay clear in all three masks.
        TPlainMasks m;
        for (int32_t j = 0; j < 64 && 64 * r + j < characters; ++j) {
            const TPlainMasks c = PlainMasksOfCharacter(text[64 * r + j], kinds[64 * r + j]);
            m.unusual |= c.unusual << j;
            m.inside |= c.inside << j;
            m.letters |= c.letters << j;
        }
        masks[r] = m;
    }
}

void MakePlainMasks(const char16_t* text, const uint16_t* kinds, int32_t n, bool avx2,
                    std::vector<TPlainMasks>& masks) {
    // Rounds up to whole records: 130 characters need 3, 64 need 1, and none or a negative n need
    // 0.
    const int32_t records = ((n > 0 ? n : 0) + 63) / 64;
    masks.resize(static_cast<size_t>(records));
    MakePlainMaskRecords(text, kinds, n, 0, records, avx2, masks.data());
}

} // namespace phrasel
