#include "engine/line_cutting.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

#include "engine/tag_positions.h"
#include "framework/result_list_parts.h"
#include "platform/charkinds.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "text/matcher.h"

namespace phrasel {

namespace {

// What a kind is to the scanners, tested in this order: marker and kept-tag kinds carry class
// bits too (0x880E has the digit bit, 0x0901 the alphabetic one).
enum class TKindClass : uint8_t { Marker, Markup, Word, Punctuation, Gap };

constexpr TKindClass ClassOfKind(uint16_t kind) {
    if (kind & kKindMarker)
        return TKindClass::Marker;
    if (kind & kKindNotText)
        return TKindClass::Markup;
    if (kind == kKindInsideWord || (kind & (C1_ALPHA | C1_DIGIT)) != 0)
        return TKindClass::Word;
    if (kind & C1_PUNCT)
        return TKindClass::Punctuation;
    return TKindClass::Gap;
}

// A space, control or blank character that is neither markup nor a marker.
inline bool IsSpaceKind(uint16_t kind) {
    return (kind & (kKindMarker | kKindNotText)) == 0 && (kind & (C1_SPACE | C1_CNTRL | C1_BLANK)) != 0;
}

constexpr uint16_t kLowElevenBits = 0x07FF;

// The barrier level of a text-marker kind (BarrierLevelOfMarker).
constexpr Tcollocates_stop_at_type MarkerBarrier(uint16_t kind) {
    switch (kind & kLowElevenBits) {
    case 15:
        return kStopAtSentence;
    case 17:
        return kStopAtParagraph;
    case 19:
        return kStopAtHeading;
    case 21:
        return kStopAtSection;
    default:
        return kStopAtNone;
    }
}

// What the scanners' gap walks need of a kind, in one byte: whether it is a word character, whether
// it is 0 (the line's end), and from bit 2 on the barrier it raises. One load a gap character in
// place of the class tests one after another.
constexpr uint8_t kScanWord = 1;
constexpr uint8_t kScanEnd = 2;
constexpr int kScanBarrierShift = 2;

constexpr std::array<uint8_t, 0x10000> MakeScanTable() {
    std::array<uint8_t, 0x10000> table{};
    for (uint32_t k = 0; k < 0x10000; ++k) {
        const auto kind = static_cast<uint16_t>(k);
        const TKindClass cls = ClassOfKind(kind);
        uint8_t entry = kind == 0 ? kScanEnd : cls == TKindClass::Word ? kScanWord : 0;
        Tcollocates_stop_at_type barrier = kStopAtNone;
        if (cls == TKindClass::Marker)
            barrier = MarkerBarrier(kind);
        else if (cls == TKindClass::Punctuation)
            barrier = kStopAtPunctuation;
        table[k] = static_cast<uint8_t>(entry | barrier << kScanBarrierShift);
    }
    return table;
}

constexpr std::array<uint8_t, 0x10000> kScanTable = MakeScanTable();

// Tag numbers of markers are their marker number plus this.
constexpr int32_t kMarkerTagNumberBase = 0x800;

inline int16_t Short(int32_t v) {
    return static_cast<int16_t>(v);
}

// Eight 16-bit lanes (the compiler's portable vector type: one SSE2 or NEON register).
using TLanes = uint16_t __attribute__((vector_size(16)));
constexpr int32_t kLanes = 8;
// The units that the line compaction's last step of a run may store past the line's end (in the
// line and in its kinds): room is kept for them, and the kinds they wrote are cleared after.
constexpr int32_t kStepSpill = 32;

inline TLanes LoadLanes(const void* from) {
    TLanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// Whether any lane of a vector (lanes or the outcome of comparing them) is not zero.
template <class TVector> inline bool AnyLane(TVector lanes) {
    static_assert(sizeof(TVector) == 16);
    uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Whether a kind satisfies test, for any of count kinds: eight at a time (test takes lanes or one
// kind and answers all ones or all zeros per lane), with no early exit inside the block.
template <class TTest> bool AnyKind(const uint16_t* kinds, int32_t count, TTest test) {
    int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        if (AnyLane(test(LoadLanes(kinds + i))))
            return true;
    for (; i < count; ++i)
        if (test(kinds[i]))
            return true;
    return false;
}

#if defined(__SSE2__) && defined(__x86_64__)
// Whether holds(at) is true for a step of thirty-two kinds from at over count kinds (count at
// least 32), the last step ending with the last kind (what it looks at again changes nothing).
template <class Holds>
__attribute__((target("avx2"), always_inline)) inline bool AnyStepOf32(int32_t count, Holds holds) {
    int32_t i = 0;
    for (; i + 32 <= count; i += 32)
        if (holds(i))
            return true;
    return i < count && holds(count - 32);
}
#endif

// Whether a line's kinds may hold a tag run: a marker's rest (a marker tag is longer than one
// character), kept markup, or a tag-file tag. Most lines hold none (an automatically marked
// sentence end is a one-character marker), so a quick look at every kind lets them pass.
#if defined(__SSE2__) && defined(__x86_64__)
// The lanes of sixteen kinds that MayHoldTags looks for.
__attribute__((target("avx2"), always_inline)) inline __m256i TagKindLanesAVX2(__m256i k) {
    const __m256i not_text = _mm256_set1_epi16(static_cast<short>(kKindNotText));
    const __m256i marker_or_not_text = _mm256_set1_epi16(static_cast<short>(kKindMarker | kKindNotText));
    const __m256i rest = _mm256_cmpeq_epi16(k, marker_or_not_text); // kKindMarkerRest
    const __m256i kept = _mm256_cmpeq_epi16(k, _mm256_set1_epi16(static_cast<short>(kKindKeptMarkup)));
    const __m256i markup = _mm256_cmpeq_epi16(_mm256_and_si256(k, marker_or_not_text), not_text);
    const __m256i no_number =
        _mm256_cmpeq_epi16(_mm256_and_si256(k, _mm256_set1_epi16(kLowElevenBits)), _mm256_setzero_si256());
    return _mm256_or_si256(_mm256_or_si256(rest, kept), _mm256_andnot_si256(no_number, markup));
}

// MayHoldTags with AVX2 (count at least 32), thirty-two kinds a step, the last step ending with
// the last kind (what it looks at again changes nothing). Every kind it looks for has the
// kept-markup or the markup bit, so a step without either passes at once.
__attribute__((target("avx2"))) bool TagKindStepsAVX2(const uint16_t* kinds, int32_t count) {
    const __m256i markup_bits = _mm256_set1_epi16(static_cast<short>(kKindKeptMarkup | kKindNotText));
    const auto holds = [&](int32_t at) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + at + 16));
        if (_mm256_testz_si256(_mm256_or_si256(a, b), markup_bits))
            return false;
        const __m256i m = _mm256_or_si256(TagKindLanesAVX2(a), TagKindLanesAVX2(b));
        return !_mm256_testz_si256(m, m);
    };
    return AnyStepOf32(count, holds);
}
#endif

// Whether a kind may be one of those MayHoldTags looks for (a marker's rest, kept markup, a
// tag-file tag), or is other markup: the kinds above 0x03FF as signed 16-bit values, and the
// marker's rest. A line whose kinds hold none of them holds no tag run.
inline bool MayBeTagKind(uint16_t kind) {
    return static_cast<int16_t>(kind) > 0x03FF || kind == kKindMarkerRest;
}

bool MayHoldTags(const uint16_t* kinds, int32_t count) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (count >= 32 && ProcessorHasAVX2())
        return TagKindStepsAVX2(kinds, count);
#endif
    return AnyKind(kinds, count, [](auto k) {
        return (k == kKindMarkerRest) | (k == kKindKeptMarkup) |
               (((k & (kKindMarker | kKindNotText)) == kKindNotText) & ((k & kLowElevenBits) != 0));
    });
}

// ---- The runs of a word's kinds ----
// A word's characters and the markup among them, walked from a kind on (rightwards) or back
// (leftwards): where the run ends, and its last (rightwards) or first (leftwards) word character.
// The plain walks one kind at a time; with SSE2 eight kinds are classed at once. The kind arrays
// walked hold at least eight entries past the line, all 0 (a 0 ends every run).

// From i rightwards: answers the first index past the run; word_end becomes the index after its
// last word character (unchanged when it has none).
inline int32_t WordRunRightPlain(const uint16_t* kinds, int32_t i, int32_t& word_end) {
    while (kinds[i] != 0) {
        const TKindClass cls = ClassOfKind(kinds[i]);
        if (cls == TKindClass::Word)
            word_end = i + 1;
        else if (cls != TKindClass::Markup)
            break;
        ++i;
    }
    return i;
}

// From i leftwards (down to 0): answers the index before the run (-1 at the line's start);
// leftmost_word becomes the run's first word character (unchanged when it has none).
inline int32_t WordRunLeftPlain(const uint16_t* kinds, int32_t i, int32_t& leftmost_word) {
    while (i >= 0) {
        const TKindClass cls = ClassOfKind(kinds[i]);
        if (cls == TKindClass::Word)
            leftmost_word = i;
        else if (cls != TKindClass::Markup)
            break;
        --i;
    }
    return i;
}

#if defined(__SSE2__)
// Eight kinds from kinds on as a mask of bits, one a kind: bits 0..7 the kinds in a word's run
// (word characters and markup), bits 8..15 the word characters; classed as ClassOfKind classes them.
inline uint32_t WordRunMasks(const uint16_t* kinds) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds));
    const __m128i zero = _mm_setzero_si128();
    // A kind with neither the marker nor the markup bit may be a word character; one with only
    // the markup bit is markup.
    const __m128i marker_or_markup = _mm_and_si128(k, _mm_set1_epi16(static_cast<int16_t>(kKindMarker | kKindNotText)));
    const __m128i text = _mm_cmpeq_epi16(marker_or_markup, zero);
    const __m128i markup = _mm_cmpeq_epi16(marker_or_markup, _mm_set1_epi16(static_cast<int16_t>(kKindNotText)));
    const __m128i no_word_bits = _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(C1_ALPHA | C1_DIGIT)), zero);
    // kKindInsideWord has neither bit, so it is text.
    const __m128i word = _mm_or_si128(_mm_andnot_si128(no_word_bits, text),
                                      _mm_cmpeq_epi16(k, _mm_set1_epi16(static_cast<int16_t>(kKindInsideWord))));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(_mm_or_si128(word, markup), word)));
}
#endif

inline int32_t WordRunRight(const uint16_t* kinds, int32_t i, int32_t& word_end) {
#if defined(__SSE2__)
#ifndef NDEBUG
    // The blocks must end where the plain walk ends (checked in debug builds).
    int32_t plain_word_end = word_end;
    const int32_t plain_end = WordRunRightPlain(kinds, i, plain_word_end);
#endif
    for (;;) {
        const uint32_t masks = WordRunMasks(kinds + i);
        const uint32_t stops = ~masks & 0xFFu;
        const int32_t run = stops != 0 ? std::countr_zero(stops) : 8;
        const uint32_t words = (masks >> 8) & ((1u << run) - 1u);
        if (words != 0)
            word_end = i + std::bit_width(words);
        i += run;
        if (run < 8)
            break;
    }
    assert(i == plain_end && word_end == plain_word_end);
    return i;
#else
    return WordRunRightPlain(kinds, i, word_end);
#endif
}

inline int32_t WordRunLeft(const uint16_t* kinds, int32_t i, int32_t& leftmost_word) {
#if defined(__SSE2__)
#ifndef NDEBUG
    int32_t plain_leftmost = leftmost_word;
    const int32_t plain_end = WordRunLeftPlain(kinds, i, plain_leftmost);
#endif
    // Eight kinds ending at i (lane 7 is i) while they lie in the line.
    while (i >= 7) {
        const uint32_t masks = WordRunMasks(kinds + i - 7);
        const uint32_t stops = ~masks & 0xFFu;
        // The lanes from the highest stop (exclusive) up to lane 7 are in the run.
        const int32_t first_in_run = stops != 0 ? std::bit_width(stops) : 0;
        const uint32_t words = (masks >> 8) & (0xFFu << first_in_run) & 0xFFu;
        if (words != 0)
            leftmost_word = i - 7 + std::countr_zero(words);
        if (stops != 0) {
            i = i - 7 + first_in_run - 1;
            assert(i == plain_end && leftmost_word == plain_leftmost);
            return i;
        }
        i -= 8;
    }
    i = WordRunLeftPlain(kinds, i, leftmost_word);
    assert(i == plain_end && leftmost_word == plain_leftmost);
    return i;
#else
    return WordRunLeftPlain(kinds, i, leftmost_word);
#endif
}

} // namespace

Tcollocates_stop_at_type BarrierLevelOfMarker(uint16_t kind) {
    return MarkerBarrier(kind);
}

TConcordanceLineCutter::TConcordanceLineCutter(int32_t n) {
    SetCharactersToSaveOnDisk(n);
    LoadDefaultTagColours();
}

void TConcordanceLineCutter::SetCharactersToSaveOnDisk(int32_t n) {
    fCharactersToSaveonDisk = std::clamp(n, 0, kMaxCharactersToSaveOnDisk);
    // Eight more zeros past the two the line's kinds end with, for the scanners' blocks of eight,
    // and room for what the compaction's steps store past the line.
    ftemp_wchar_kinds.assign(static_cast<size_t>(fCharactersToSaveonDisk) + 2 + kLanes + kStepSpill, 0);
    fKindsInUse = 0;
    fLine.assign(static_cast<size_t>(fCharactersToSaveonDisk) + 1 + kStepSpill, 0);
    fLineLength = 0;
    fLineCut = false;
    fWindowEnd = -1;
    fMidpoint = 0;
    fExtraSpaces = 0;
}

void TConcordanceLineCutter::SetDefaultTagColours(int32_t foreground, int32_t background) {
    fDefaultTagForeground = foreground;
    fDefaultTagBackground = background;
}

void TConcordanceLineCutter::LoadDefaultTagColours() {
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    SetDefaultTagColours(static_cast<int32_t>(colours.tag_colour()),
                         static_cast<int32_t>(colours.default_background()));
}

void TConcordanceLineCutter::ClearKindsFrom(int32_t from) {
    if (from < fKindsInUse)
        std::fill(ftemp_wchar_kinds.begin() + from, ftemp_wchar_kinds.begin() + fKindsInUse, uint16_t{0});
    fKindsInUse = from;
}

void TConcordanceLineCutter::ClearLine() {
    fWindowEnd = -1;
    fLineLength = 0;
    fLine[0] = 0;
    fMidpoint = 0;
    fExtraSpaces = 0;
    fHitCharacters = 0;
    fLineCut = false;
    fLineMayHoldTags = false;
    fLeftPlacesCount = 0;
    fRightPlacesCount = 0;
}

UnicodeStringView TConcordanceLineCutter::TakeLine() {
    RestoreContextWindow();
    return Line();
}

// ---- The line ----------------------------------------------------------------------------------

namespace {

// Copies n units from from to to (buffers apart), eight at a time and the last eight overlapping
// the ones before: what is left of a run after the AVX2 steps (fewer than 40 units) is copied so
// for less than a call of memcpy costs.
template <class TUnit> inline void CopyShortRun(TUnit* to, const TUnit* from, size_t n) {
    static_assert(sizeof(TUnit) == 2);
    constexpr auto kEight = static_cast<size_t>(kLanes);
    if (n >= kEight) {
        for (size_t k = 0; k + kEight <= n; k += kEight)
            std::memcpy(to + k, from + k, kEight * sizeof(TUnit));
        std::memcpy(to + n - kEight, from + n - kEight, kEight * sizeof(TUnit));
    } else if (n >= 4) {
        std::memcpy(to, from, 4 * sizeof(TUnit));
        std::memcpy(to + n - 4, from + n - 4, 4 * sizeof(TUnit));
    } else if (n >= 2) {
        std::memcpy(to, from, 2 * sizeof(TUnit));
        std::memcpy(to + n - 2, from + n - 2, 2 * sizeof(TUnit));
    } else if (n == 1) {
        to[0] = from[0];
    }
}

// Copies a window of the chunk into the line in one pass: ignored markup away from the hit is
// left out (with blanking), runs of spaces, line breaks and controls become one space (a marker's
// first character is always written), tag symbols become angle brackets, and a NUL ends the line.
// Most characters are copied as they stand: runs of them (no control, no second space in a row,
// no ignored markup) are found and stored 32 at a time with AVX2 (PassAVX2), else found eight at a
// time and copied whole; the rest go one at a time. The window is passed in three stretches
// (before, inside and after the hit) so that the hit's place and its spaces cost nothing per
// character.
class TLineCompaction {
public:
    // readable: the characters from text on that may be read (with their kinds), the window's and
    // those after it in the chunk.
    TLineCompaction(const char16_t* text, const uint16_t* kinds, int32_t readable, char16_t* line,
                    uint16_t* line_kinds)
        : fText(text), fKinds(kinds), fLine(line), fLineKinds(line_kinds), fReadable(readable) {}

    // Whether the passes without counting go by PassAVX2; its steps store up to 31 units past
    // the stretch's end in the line and its kinds (kStepSpill), which the cut clears after it.
    bool UsesAVX2() const { return fAVX2; }

    // Ignored markup right before the hit, and runs of it beginning inside the hit (from
    // zone_start to zone_last), stay as kept markup; all other runs are left out.
    void SetMarkupZone(int32_t zone_start, int32_t zone_last) {
        fZoneStart = zone_start;
        fZoneLast = zone_last;
    }
    // A run of ignored markup that goes on into the hit starts again at the hit.
    void BreakMarkupRun() { fInMarkupRun = false; }

    // From from to to; with kCountSpaces one character at a time, counting the space characters.
    template <bool kBlanking, bool kCountSpaces> void Pass(int32_t from, int32_t to, int32_t& spaces) {
#if defined(__SSE2__) && defined(__x86_64__)
        if constexpr (!kCountSpaces) {
            if (fAVX2) {
                PassAVX2<kBlanking>(from, to);
                return;
            }
        }
#endif
        int32_t i = from;
        while (i < to) {
            if constexpr (kCountSpaces)
                spaces += IsSpaceKind(fKinds[i]);
            if (!Step<kBlanking>(i)) {
                fEnded = true;
                return;
            }
            ++i;
            if constexpr (kBlanking) {
                // The rest of a run of markup that is left out.
                if (fInMarkupRun && !fKeepMarkupRun)
                    while (i < to && fKinds[i] == kKindIgnoredMarkup)
                        ++i;
            }
            if constexpr (!kCountSpaces) {
                const int32_t plain_end = CopyPlainRun<kBlanking>(i, to);
                if (plain_end > i) {
                    fInMarkupRun = false;
                    i = plain_end;
                }
            }
        }
    }

    int32_t Out() const { return fOut; }
    bool Ended() const { return fEnded; }
    // With AVX2: whether a kind that MayBeTagKind takes was stored in the line (or a unit past
    // it); without, true (the line's kinds are then looked at).
    bool TagKindsStored() const { return !fAVX2 || fTagKindsStored; }

private:
    // One character by the full rules; false at a NUL.
    template <bool kBlanking> bool Step(int32_t i) {
        uint16_t kind = fKinds[i];
        if constexpr (kBlanking) {
            if (kind == kKindIgnoredMarkup) {
                if (!fInMarkupRun)
                    fKeepMarkupRun = i >= fZoneStart && i <= fZoneLast;
                fInMarkupRun = true;
                if (!fKeepMarkupRun)
                    return true;
                kind = kKindKeptMarkup;
            } else {
                fInMarkupRun = false;
            }
        }
        char16_t c = fText[i];
        if (c <= 32) {
            if (c == 0)
                return false;
            if (c == kDroppedCharacter)
                return true;
            if (c == kSymTagStart) {
                c = u'<';
            } else if (c == kSymTagEnd) {
                c = u'>';
            } else {
                if (fOut > 0 && fLine[fOut - 1] == u' ' && kind <= kKindMarkerRest)
                    return true;
                c = u' ';
            }
        }
        fLine[fOut] = c;
        fTagKindsStored |= MayBeTagKind(kind);
        fLineKinds[fOut++] = kind;
        return true;
    }

    // The characters from i on (before to) that are copied as they stand: above 32, or a space
    // after a character other than a space (the character before i is in the line already), and
    // with blanking no ignored markup. Copies them to the line and answers where they end.
    template <bool kBlanking> int32_t CopyPlainRun(int32_t i, int32_t to) {
        if (i >= to || (fText[i] == u' ' && fOut > 0 && fLine[fOut - 1] == u' '))
            return i;
        auto stops = [this](int32_t j) {
            const char16_t c = fText[j];
            return c < 32 || (c == 32 && fText[j - 1] == 32) ||
                   (kBlanking && fKinds[j] == kKindIgnoredMarkup);
        };
        if (stops(i))
            return i;
        int32_t j = i + 1;
        const TLanes space = TLanes{} + 32;
        const TLanes markup = TLanes{} + kKindIgnoredMarkup;
        for (; j + kLanes <= to; j += kLanes) {
            const TLanes c = LoadLanes(fText + j);
            auto stop = (c < space) | ((c == space) & (LoadLanes(fText + j - 1) == space));
            if constexpr (kBlanking)
                stop |= LoadLanes(fKinds + j) == markup;
            if (AnyLane(stop))
                break;
        }
        while (j < to && !stops(j))
            ++j;
        assert(j == to || stops(j));
        const auto rest = static_cast<size_t>(j - i);
        CopyShortRun(fLine + fOut, fText + i, rest);
        CopyShortRun(fLineKinds + fOut, fKinds + i, rest);
        fOut += j - i;
        return j;
    }

#if defined(__SSE2__) && defined(__x86_64__)
    // Pass without counting, with AVX2. A run copied as it stands is found thirty-two characters
    // a step, each step stored whole at the run's place in the line (the run's place there less
    // its place in the text is added to the index: the line's place is never past the text's);
    // the step with the run's end (a stop, or the stretch's end, its lanes past to taken for
    // stops) stores lanes past the end too, which what comes next writes over or which lie past
    // the line. A step reads thirty-two characters from its start, so near the end of what may be
    // read the run goes on one character at a time.
    template <bool kBlanking> __attribute__((target("avx2"))) void PassAVX2(int32_t from, int32_t to) {
        const __m256i space = _mm256_set1_epi16(32);
        const __m256i markup = _mm256_set1_epi16(static_cast<short>(kKindIgnoredMarkup));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i above_plain_kinds = _mm256_set1_epi16(0x03FF);
        const __m256i marker_rest = _mm256_set1_epi16(static_cast<short>(kKindMarkerRest));
        const __m256i low_lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i high_lanes = _mm256_add_epi16(low_lanes, _mm256_set1_epi16(16));
        // The steps' stores may alias anything: the pointers are held apart from the members.
        const char16_t* const text = fText;
        const uint16_t* const kinds = fKinds;
        char16_t* const line = fLine;
        uint16_t* const line_kinds = fLineKinds;
        const int32_t readable = fReadable;
        // Not zero in the lanes that stop the run: a character below a space, a space after a
        // space, ignored markup (k the lanes' kinds).
        const auto stops_of = [=](__m256i c, __m256i k, int32_t at) __attribute__((target("avx2"))) {
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at - 1));
            __m256i stop = _mm256_or_si256(_mm256_subs_epu16(space, c),
                                           _mm256_and_si256(_mm256_cmpeq_epi16(c, space), _mm256_cmpeq_epi16(before, space)));
            if constexpr (kBlanking)
                stop = _mm256_or_si256(stop, _mm256_cmpeq_epi16(k, markup));
            else
                (void)k;
            return stop;
        };
        // All ones in the lanes of kinds that MayBeTagKind takes.
        const auto tag_kinds = [=](__m256i k) __attribute__((target("avx2"))) {
            return _mm256_or_si256(_mm256_cmpgt_epi16(k, above_plain_kinds), _mm256_cmpeq_epi16(k, marker_rest));
        };
        __m256i stored_tag_kinds = zero;
        const auto stops = [this](int32_t j) {
            const char16_t c = fText[j];
            return c < 32 || (c == 32 && fText[j - 1] == 32) || (kBlanking && fKinds[j] == kKindIgnoredMarkup);
        };
        int32_t i = from;
        while (i < to) {
            if (!Step<kBlanking>(i)) {
                fEnded = true;
                break;
            }
            ++i;
            if constexpr (kBlanking) {
                // The rest of a run of markup that is left out.
                if (fInMarkupRun && !fKeepMarkupRun)
                    while (i < to && fKinds[i] == kKindIgnoredMarkup)
                        ++i;
            }
            // A run copied as it stands from i: its first character is checked against the line's
            // last (a space after a space collapses), the others against the text's.
            if (i >= to || (fText[i] == u' ' && fOut > 0 && fLine[fOut - 1] == u' ') || stops(i))
                continue;
            fLine[fOut] = fText[i];
            fLineKinds[fOut] = fKinds[i];
            fTagKindsStored |= MayBeTagKind(fKinds[i]);
            const ptrdiff_t shift = static_cast<ptrdiff_t>(fOut) - i;
            int32_t j = i + 1;
            while (j < to) {
                if (j + 32 > readable) {
                    for (; j < to && !stops(j); ++j) {
                        line[j + shift] = text[j];
                        line_kinds[j + shift] = kinds[j];
                        fTagKindsStored |= MayBeTagKind(kinds[j]);
                    }
                    break;
                }
                const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + j));
                const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + j + 16));
                const __m256i k0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + j));
                const __m256i k1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + j + 16));
                __m256i s0 = stops_of(c0, k0, j);
                __m256i s1 = stops_of(c1, k1, j + 16);
                if (to - j < 32) {
                    // The lanes from to on end the run.
                    const __m256i last = _mm256_set1_epi16(static_cast<short>(to - j - 1));
                    s0 = _mm256_or_si256(s0, _mm256_cmpgt_epi16(low_lanes, last));
                    s1 = _mm256_or_si256(s1, _mm256_cmpgt_epi16(high_lanes, last));
                }
                const ptrdiff_t at = j + shift;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + at), c0);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + at + 16), c1);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(line_kinds + at), k0);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(line_kinds + at + 16), k1);
                stored_tag_kinds = _mm256_or_si256(stored_tag_kinds, _mm256_or_si256(tag_kinds(k0), tag_kinds(k1)));
                if (const __m256i any = _mm256_or_si256(s0, s1); !_mm256_testz_si256(any, any)) {
                    // The first stop of the step: one bit a lane, in order, where the lane goes on.
                    const __m256i on = _mm256_permute4x64_epi64(
                        _mm256_packs_epi16(_mm256_cmpeq_epi16(s0, zero), _mm256_cmpeq_epi16(s1, zero)), 0xD8);
                    j += std::countr_zero(~static_cast<uint32_t>(_mm256_movemask_epi8(on)));
                    break;
                }
                j += 32;
            }
            assert(j == to || stops(j));
            fOut += j - i;
            fInMarkupRun = false;
            i = j;
        }
        fTagKindsStored |= !_mm256_testz_si256(stored_tag_kinds, stored_tag_kinds);
    }
#endif

    const char16_t* fText;
    const uint16_t* fKinds;
    char16_t* fLine;
    uint16_t* fLineKinds;
    int32_t fReadable;
    const bool fAVX2 = ProcessorHasAVX2();
    int32_t fOut = 0;
    bool fEnded = false;
    bool fTagKindsStored = false;
    int32_t fZoneStart = 0;
    int32_t fZoneLast = -1;
    bool fInMarkupRun = false;
    bool fKeepMarkupRun = false;
};

// The three stretches of the window; answers the midpoint (0 when the line ends before the hit
// or the hit is empty).
template <bool kBlanking>
int32_t CompactWindow(TLineCompaction& compaction, int32_t count, int32_t hit_start, int32_t hit_characters,
                      int32_t& spaces_in_hit) {
    int32_t midpoint = 0;
    int32_t no_spaces = 0;
    spaces_in_hit = 0;
    compaction.Pass<kBlanking, false>(0, hit_start, no_spaces);
    if (compaction.Ended())
        return midpoint;
    compaction.BreakMarkupRun();
    const int32_t hit_end = hit_start + hit_characters;
    if (hit_characters > 0) {
        midpoint = compaction.Out();
        compaction.Pass<kBlanking, true>(hit_start, hit_end, spaces_in_hit);
        if (compaction.Ended())
            return midpoint;
    }
    compaction.Pass<kBlanking, false>(hit_end, count, no_spaces);
    return midpoint;
}

} // namespace

bool TConcordanceLineCutter::ExtractContextLine(const TLineSource& source, int32_t hit_index,
                                                int32_t hit_characters, int32_t spaces_in_sw) {
    static const uint16_t kSpaceKind = CharKindsOf(U' ');
    ClearLine();
    const int32_t n = fCharactersToSaveonDisk;
    // The kind array holds two entries more than the characters.
    const int32_t characters =
        source.kinds.size() < 2 ? 0
                                : static_cast<int32_t>(std::min(source.text.size(), source.kinds.size() - 2));
    if (n <= 0 || hit_index < 0 || hit_index >= characters) {
        ClearKindsFrom(0);
        return false;
    }

    // The hit stands at index half of the line, nearer the start when the text begins sooner.
    int32_t half = n / 2;
    int32_t start = hit_index - half;
    if (start < 0) {
        half += start;
        start = 0;
    }
    const int32_t count = std::min(n, characters - start);

    char16_t* text = source.text.data() + start;
    uint16_t* kinds = source.kinds.data() + start;
    if (source.tags_wanted && source.tag_handler)
        source.tag_handler->CheckBufferForTagFileMarkup(ttho_keep, false, text, kinds,
                                                        source.tag_clearing_max, count);

    fHitCharacters = std::max(0, hit_characters);
    const int32_t hit_in_line = std::min(fHitCharacters, count - half);
    char16_t* line = fLine.data();
    uint16_t* line_kinds = ftemp_wchar_kinds.data();
    TLineCompaction compaction(text, kinds, characters - start, line, line_kinds);
    int32_t spaces_in_hit = 0;
    // Blanking changes nothing in a window without ignored markup, so the compaction with it is
    // not preceded by a look for such markup.
    if (source.blanking_ignored_markup) {
        // Markup touching the hit's left edge stays, as part of the zone.
        int32_t zone_start = half;
        while (zone_start > 0 && kinds[zone_start - 1] == kKindIgnoredMarkup)
            --zone_start;
        compaction.SetMarkupZone(zone_start, half + hit_in_line - 1);
        fMidpoint = CompactWindow<true>(compaction, count, half, hit_in_line, spaces_in_hit);
    } else {
        fMidpoint = CompactWindow<false>(compaction, count, half, hit_in_line, spaces_in_hit);
    }

    const int32_t out = compaction.Out();
    if (compaction.Ended()) {
        fLineLength = out;
    } else {
        // The tail is padded with spaces, and its kinds say so: the scanners must not see the
        // words that stood there before the compaction.
        std::fill(line + out, line + count, u' ');
        std::fill(line_kinds + out, line_kinds + count, kSpaceKind);
        fLineLength = count;
    }
    line[fLineLength] = 0;
    // What the previous line wrote past this one, and what the compaction's steps stored past
    // the window, go back to 0.
    if (compaction.UsesAVX2())
        fKindsInUse = std::max(fKindsInUse, count + kStepSpill);
    ClearKindsFrom(fLineLength);
    fExtraSpaces = spaces_in_hit - spaces_in_sw;
    fLineMayHoldTags = compaction.TagKindsStored();
    fLineCut = true;
    return true;
}

// ---- Word positions ----------------------------------------------------------------------------

namespace {

// count copies of value from to on, eight records (48 bytes) a copy: a line's places are set
// afresh for every line. The last copy ends with the last record, over some records already
// filled (all are the same), so that no copy is of a length known only at run time.
void FillRecords(TSortInfoRec* to, int32_t count, TSortInfoRec value) {
    std::array<TSortInfoRec, 8> eight;
    eight.fill(value);
    if (count < 8) {
        std::fill(to, to + count, value);
        return;
    }
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        std::memcpy(to + i, eight.data(), sizeof eight);
    if (i < count)
        std::memcpy(to + count - 8, eight.data(), sizeof eight);
}

} // namespace

void TConcordanceLineCutter::ComputeWordPositions(bool sw_contains_a_tag, TPhraselEntryRec& rec) {
    const int32_t left =
        std::clamp<int32_t>(std::min({int32_t{kSpanL5}, int32_t{context_spans.lowest},
                                      int32_t{exclusion_spans.lowest}, int32_t{colloc_spans.lowest}}),
                            kSpanLowest, kSpanL5);
    const int32_t right =
        std::clamp<int32_t>(std::max({int32_t{kSpanR5}, int32_t{context_spans.highest},
                                      int32_t{exclusion_spans.highest}, int32_t{colloc_spans.highest}}),
                            kSpanR5, kSpanHighest);

    const int32_t n = fCharactersToSaveonDisk;
    FillRecords(fTempSortPositionsArray.data(), kSpanNode, TSortInfoRec{Short(-fMidpoint), 0, kStopAtNone, 0});
    FillRecords(fTempSortPositionsArray.data() + kSpanNode, kPositionCodes - kSpanNode,
                TSortInfoRec{Short(n - fMidpoint), 0, kStopAtNone, 0});

    const uint16_t first_kind = ftemp_wchar_kinds[static_cast<size_t>(fMidpoint)];
    const bool hit_starts_with_markup =
        sw_contains_a_tag && first_kind > kKindNotText && first_kind < kKindMarker;
    ScanLeft(left, hit_starts_with_markup);
    ScanRight(right, sw_contains_a_tag);

    static_assert(sizeof(rec.fixed_sort_positions) == kFixedSortPositions * sizeof(TSortInfoRec));
    std::memcpy(rec.fixed_sort_positions.data(), fTempSortPositionsArray.data() + kSpanL5,
                sizeof(rec.fixed_sort_positions));
    // The places beyond L5, nearest first, for StoreLine; those beyond R5 stand in order already.
    fLeftPlacesCount = kSpanL5 - left;
    for (int32_t i = 0; i < fLeftPlacesCount; ++i)
        fLeftPlaces[static_cast<size_t>(i)] = fTempSortPositionsArray[static_cast<size_t>(kSpanL5 - 1 - i)];
    fRightPlacesCount = right - kSpanR5;
}

void TConcordanceLineCutter::StoreLine(TPhraselEntryRec& rec) {
    RestoreContextWindow();
    rec.conc_line.AssignToKeep(
        Line(), std::span<const TSortInfoRec>(fLeftPlaces.data(), static_cast<size_t>(fLeftPlacesCount)),
        std::span<const TSortInfoRec>(fTempSortPositionsArray.data() + kSpanR5 + 1,
                                      static_cast<size_t>(fRightPlacesCount)));
}

// From the hit leftwards: a word, then the gap before it, and so on until the left code is
// filled or the line starts. Each gap's barrier belongs to the word on its left.
void TConcordanceLineCutter::ScanLeft(int32_t left_code, bool node_takes_markup) {
    const uint16_t* kinds = ftemp_wchar_kinds.data();
    const int32_t midpoint = fMidpoint;
    int32_t pos = std::min(midpoint, std::max(0, LineEnd() - 1));
    int32_t code = kSpanNode;
    Tcollocates_stop_at_type barrier = kStopAtNone;
    for (;;) {
        // The word: word characters with markup among them.
        int32_t leftmost_word = -1;
        const int32_t i = WordRunLeft(kinds, pos, leftmost_word);
        int32_t start = 0;
        int32_t length = 0;
        if (code == kSpanNode && node_takes_markup) {
            // The hit begins with its own tag: the markup before its first word belongs to it.
            start = i + 1;
            length = leftmost_word >= 0 ? pos + 1 - start : 0;
        } else if (leftmost_word >= 0) {
            // Markup at the word's left edge belongs to the gap.
            start = leftmost_word;
            length = pos + 1 - leftmost_word;
        } else {
            // The hit begins with a character that is not part of a word.
            start = pos;
        }
        TSortInfoRec& rec = fTempSortPositionsArray[static_cast<size_t>(code)];
        rec.start_position = Short(start - midpoint);
        rec.word_length = Short(length);
        rec.barrier = barrier;
        if (code <= left_code)
            return;
        --code;

        // The gap: everything up to the next word character on the left.
        uint32_t level = kStopAtNone;
        int32_t j = std::min(i, start - 1);
        for (; j >= 0; --j) {
            const uint32_t scan = kScanTable[kinds[j]];
            if (scan & kScanWord)
                break;
            level = std::max(level, scan >> kScanBarrierShift);
        }
        barrier = static_cast<Tcollocates_stop_at_type>(level);
        if (j < 0)
            return;
        pos = j;
    }
}

// From the hit rightwards: the word at the scan position, then the gap after it; the word found
// after the gap starts the next code, whose start is then known, and closes the previous one,
// whose length and barrier are then known. Words that start inside the hit are part of it.
void TConcordanceLineCutter::ScanRight(int32_t right_code, bool node_takes_markup) {
    if (right_code <= kSpanNode)
        return;
    const uint16_t* kinds = ftemp_wchar_kinds.data();
    const int32_t midpoint = fMidpoint;
    const int32_t hit_end = midpoint + fHitCharacters - fExtraSpaces;
    auto close_word = [this](int32_t code, int32_t length, Tcollocates_stop_at_type barrier) {
        TSortInfoRec& rec = fTempSortPositionsArray[static_cast<size_t>(code)];
        rec.word_length = Short(std::max(0, length));
        rec.barrier = barrier;
    };

    int32_t prev_code = kSpanNode;
    int32_t prev_start = midpoint + fTempSortPositionsArray[kSpanNode].start_position;
    int32_t code = kSpanNode + 1;
    int32_t pos = midpoint;
    // The line kinds end with zeros (they hold two entries more than the longest line).
    for (;;) {
        int32_t word_end = pos;
        const int32_t i = WordRunRight(kinds, pos, word_end);
        // Markup after a word belongs to the gap, but a tag inside the hit belongs to the hit.
        if (prev_code == kSpanNode && node_takes_markup)
            word_end = std::max(word_end, std::min(i, hit_end));

        // The gap up to the next word character; a 0 (the line's end) ends it and the scan.
        uint32_t level = kStopAtNone;
        int32_t j = i;
        uint32_t scan = 0;
        while (((scan = kScanTable[kinds[j]]) & (kScanWord | kScanEnd)) == 0) {
            level = std::max(level, scan >> kScanBarrierShift);
            ++j;
        }
        const auto barrier = static_cast<Tcollocates_stop_at_type>(level);
        if (scan & kScanEnd) {
            // The last word of the line, followed by nothing or only a gap: it keeps its length.
            close_word(prev_code, word_end - prev_start, barrier);
            return;
        }
        if (j < hit_end) {
            // A further word of the hit: the hit stays one position.
            pos = j;
            continue;
        }
        if (code <= right_code)
            fTempSortPositionsArray[static_cast<size_t>(code)].start_position = Short(j - midpoint);
        close_word(prev_code, word_end - prev_start, barrier);
        prev_code = code;
        prev_start = j;
        pos = j;
        if (++code > right_code + 1)
            return;
    }
}

// ---- Context windows ---------------------------------------------------------------------------

bool TConcordanceLineCutter::BuildContextWindow(int32_t& left_code, int32_t& right_code,
                                                TContextWindow& window) {
    RestoreContextWindow();
    window = TContextWindow{};
    if (!fLineCut)
        return false;
    left_code = std::clamp(left_code, kSpanLowest, kSpanNode);
    right_code = std::clamp(right_code, kSpanNode, kSpanHighest);
    const auto& pos = fTempSortPositionsArray;
    if (context_barrier_level > 0) {
        for (int32_t code = kSpanNode - 1; code >= left_code; --code)
            if (pos[static_cast<size_t>(code)].barrier >= context_barrier_level) {
                left_code = code + 1;
                break;
            }
        for (int32_t code = kSpanNode; code <= right_code; ++code)
            if (pos[static_cast<size_t>(code)].barrier >= context_barrier_level) {
                right_code = code;
                break;
            }
    }
    const int32_t line_end = LineEnd();
    const TSortInfoRec& first = pos[static_cast<size_t>(left_code)];
    const TSortInfoRec& last = pos[static_cast<size_t>(right_code)];
    const int32_t start = std::clamp(fMidpoint + first.start_position, 0, line_end);
    const int32_t end = std::clamp(fMidpoint + last.start_position + last.word_length, start, line_end);
    window.start = start;
    window.length = end - start;
    window.hit_offset = std::max(0, fMidpoint - start);
    window.text = fLine.data() + start;
    // The character after the window (the line's terminator at its end) is kept and replaced.
    fWindowEnd = end;
    fWindowSaved = fLine.data()[end];
    fLine.data()[end] = 0;
    return true;
}

void TConcordanceLineCutter::RestoreContextWindow() {
    if (fWindowEnd >= 0 && fWindowEnd <= LineEnd())
        fLine.data()[fWindowEnd] = fWindowSaved;
    fWindowEnd = -1;
}

void TConcordanceLineCutter::RecordContextWordPositions(const TContextWindow& window, TSearchFoundList& hits,
                                                        TPhraselEntryRec& rec) const {
    const auto& pos = fTempSortPositionsArray;
    const int32_t node_start = pos[kSpanNode].start_position;
    const int32_t node_end = node_start + pos[kSpanNode].word_length;
    for (int32_t h = 0; h < hits.Count(); ++h) {
        const TSearchFound_Rec& found = hits.Items(h).fData;
        // The context word's place relative to the midpoint; it takes the code of the word place
        // it stands in (the nearest one starting at or before it).
        const int32_t where = window.start + found.hit_pos_in_wchar_kinds - fMidpoint;
        int32_t code = kSpanNode;
        if (where < node_start) {
            code = kSpanNode - 1;
            while (code > kSpanLowest && pos[static_cast<size_t>(code)].start_position > where)
                --code;
        } else if (where >= node_end) {
            for (int32_t c = kSpanNode + 1;
                 c <= kSpanHighest && pos[static_cast<size_t>(c)].start_position <= where; ++c)
                code = c;
        }
        const TSortInfoRec& place = pos[static_cast<size_t>(code)];
        rec.other_context_words.Add(
            TSortInfoRec{place.start_position, Short(found.hit_characters), place.barrier, 0});
    }
    hits.Clear();
}

// ---- Tags --------------------------------------------------------------------------------------

bool TConcordanceLineCutter::CollectTagPositions(TTagPositionsList& list,
                                                 std::span<const TextTagRec> tagfile_tags) {
    fTagFileTagSeen = false;
    const uint16_t* kinds = ftemp_wchar_kinds.data();
    const int32_t end = LineEnd();
    if (!fLineMayHoldTags || !MayHoldTags(kinds, end))
        return false;
    const auto tagfile_count = static_cast<int32_t>(tagfile_tags.size());
    int32_t i = 0;
    while (i < end) {
        const uint16_t kind = kinds[i];
        int32_t number = 0;
        int32_t j = i + 1;
        if (kind & kKindMarker) {
            if (j >= end || kinds[j] != kKindMarkerRest) {
                ++i;
                continue;
            }
            number = (kind & kLowElevenBits) + kMarkerTagNumberBase;
            while (j < end && kinds[j] == kKindMarkerRest)
                ++j;
        } else if (kind == kKindKeptMarkup || ((kind & kKindNotText) && (kind & kLowElevenBits))) {
            // Kept markup has the low bits 0x400 (1024: not a tag-file tag); a tag-file tag its
            // 1-based number.
            number = kind & kLowElevenBits;
            while (j < end && kinds[j] == kind)
                ++j;
        } else {
            ++i;
            continue;
        }
        TColor foreground = static_cast<TColor>(fDefaultTagForeground);
        TColor background = static_cast<TColor>(fDefaultTagBackground);
        if (number >= 1 && number <= tagfile_count) {
            const TStoredTagRec& tag = tagfile_tags[static_cast<size_t>(number - 1)].FromSwapFile;
            foreground = static_cast<TColor>(tag.foreground_colour());
            background = static_cast<TColor>(tag.background_colour());
            fTagFileTagSeen = true;
        }
        ForceColoursToDiffer(foreground, background);
        TTagPositionRec rec;
        rec.Setused_length(Short(j - i));
        rec.Settag_position(Short(i));
        rec.Settag_number(Short(number));
        rec.Settag_colours({static_cast<int32_t>(foreground), static_cast<int32_t>(background)});
        list.Add(rec);
        i = j;
    }
    return fTagFileTagSeen;
}

void TConcordanceLineCutter::ComputeTagContext(const TTagPositionsList& list,
                                               std::span<const TextTagRec> tagfile_tags,
                                               const TSectionStartsList* section_starts,
                                               int64_t byte_position) {
    fCurrent_tag_context_sw_nearness = 0;
    fCurrent_tag_context_Ptrpos = 0;
    fCurrent_tag_Context.clear();
    if (section_starts) {
        for (int32_t i = section_starts->Count() - 1; i >= 0; --i) {
            MyYieldProcess();
            const TSectionTagRec& section = section_starts->Items(i);
            if (section.byte_position >= 0 && section.byte_position <= byte_position) {
                fCurrent_tag_Context = section.tag;
                fCurrent_tag_context_sw_nearness =
                    static_cast<int32_t>(std::min<int64_t>(byte_position - section.byte_position, INT32_MAX));
                return;
            }
        }
        return;
    }
    if (!fTagFileTagSeen)
        return;
    const auto tagfile_count = static_cast<int32_t>(tagfile_tags.size());
    const int32_t line_end = LineEnd();
    bool unique_used = false;
    const std::vector<TTagPositionRec>& records = list.Records();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const int32_t number = it->tag_number();
        const int32_t position = it->tag_position();
        if (number <= 0 || number > tagfile_count || position > fMidpoint || position < 0)
            continue;
        const TTag_OnOffUnique type = tagfile_tags[static_cast<size_t>(number - 1)].FromSwapFile.tag_type();
        if (type == off_tag)
            continue;
        if (type == unique_tag) {
            if (unique_used)
                continue;
            unique_used = true;
            fCurrent_tag_context_sw_nearness = fMidpoint - position;
        }
        fCurrent_tag_context_Ptrpos = static_cast<int32_t>(fCurrent_tag_Context.size());
        const int32_t length = std::clamp<int32_t>(it->used_length(), 0, line_end - position);
        fCurrent_tag_Context.insert(0, Above32PointerToWide(fLine.data() + position, length));
    }
}

} // namespace phrasel
