#include "text/text_markers.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

#include "platform/charkinds.h"
#include "platform/logging.h"
#include "text/matcher.h"

namespace phrasel {

namespace {

bool IsTagWildcardSymbol(char16_t c) {
    return std::find(tag_wildcards_converters.begin(), tag_wildcards_converters.end(), c) !=
           tag_wildcards_converters.end();
}

// A digit or a letter of the text itself (markup kinds are neither).
bool IsDigitKind(uint16_t kind) {
    return (kind & C1_DIGIT) && !(kind & kKindNotText);
}
bool IsLetterKind(uint16_t kind) {
    return (kind & C1_ALPHA) && !(kind & kKindNotText);
}

enum class TSentenceEnder : uint8_t { seNone, seFullStop, seOther };

// Full stops, question marks and exclamation marks of the scripts that have them.
constexpr TSentenceEnder SentenceEnderOf(char16_t c) {
    switch (c) {
    case u'.':
    case 0x0589: // Armenian full stop
    case 0x06D4: // Arabic full stop
    case 0x1362: // Ethiopic full stop
    case 0x1803: // Mongolian full stop
    case 0x1809: // Mongolian Manchu full stop
    case 0x3002: // ideographic full stop
    case 0xFE52: // small full stop
    case 0xFF0E: // fullwidth full stop
    case 0xFF61: // halfwidth ideographic full stop
        return TSentenceEnder::seFullStop;
    case u'?':
    case 0x061F: // Arabic question mark
    case 0x1367: // Ethiopic question mark
    case 0x2047: // double question mark
    case 0x2048: // question exclamation mark
    case 0x2049: // exclamation question mark
    case 0x203D: // interrobang
    case 0x2E2E: // reversed question mark
    case 0xFE56: // small question mark
    case 0xFF1F: // fullwidth question mark
    case u'!':
    case 0x203C: // double exclamation mark
    case 0xFE57: // small exclamation mark
    case 0xFF01: // fullwidth exclamation mark
        return TSentenceEnder::seOther;
    default:
        return TSentenceEnder::seNone;
    }
}

// The sentence enders beyond ASCII lie in these ranges (some ranges hold other characters too);
// below U+0589 only '.', '?' and '!' end a sentence (both checked at compile time below).
struct TEnderRange {
    char16_t low;
    char16_t high;
};
constexpr TEnderRange kEnderRanges[] = {
    {0x0589, 0x0589}, {0x061F, 0x061F}, {0x06D4, 0x06D4}, {0x1362, 0x1367},
    {0x1803, 0x1809}, {0x203C, 0x2049}, {0x2E2E, 0x2E2E}, {0x3002, 0x3002},
    {0xFE52, 0xFE57}, {0xFF01, 0xFF1F}, {0xFF61, 0xFF61},
};
constexpr char16_t kFirstWideEnder = 0x0589;

// Whether the sentence-end walk has anything to do at c: a sentence ender, or '<' or '>' (tags
// are passed over). Every other character is passed over whatever the walk's state.
constexpr bool IsSentenceWalkCandidate(char16_t c) {
    return c == u'<' || c == u'>' || SentenceEnderOf(c) != TSentenceEnder::seNone;
}

constexpr bool EnderRangesHoldEveryEnder() {
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const auto ch = static_cast<char16_t>(c);
        if (SentenceEnderOf(ch) == TSentenceEnder::seNone)
            continue;
        if (ch < kFirstWideEnder) {
            if (ch != u'.' && ch != u'?' && ch != u'!')
                return false;
            continue;
        }
        bool held = false;
        for (const TEnderRange& r : kEnderRanges)
            held = held || (ch >= r.low && ch <= r.high);
        if (!held)
            return false;
    }
    return true;
}
static_assert(EnderRangesHoldEveryEnder(), "the scan for sentence enders must see every ender");

// SentenceEnderOf, the characters below the first wide ender decided by three comparisons.
constexpr TSentenceEnder QuickSentenceEnderOf(char16_t c) {
    if (c >= kFirstWideEnder)
        return SentenceEnderOf(c);
    if (c == u'.')
        return TSentenceEnder::seFullStop;
    return c == u'?' || c == u'!' ? TSentenceEnder::seOther : TSentenceEnder::seNone;
}
constexpr bool QuickEnderAgreesBelowTheWideEnders() {
    for (uint32_t c = 0; c < kFirstWideEnder; ++c)
        if (QuickSentenceEnderOf(static_cast<char16_t>(c)) != SentenceEnderOf(static_cast<char16_t>(c)))
            return false;
    return true;
}
static_assert(QuickEnderAgreesBelowTheWideEnders());

// The first index from i on whose character IsSentenceWalkCandidate, or characters when none is;
// the blocks also stop at '=' (one comparison finds '<' to '?'), which the walk passes over as it
// passes every character that is not a candidate. Sixteen characters at a time; the ranges beyond
// ASCII are looked at only for a block that holds a character from U+0589 on, so Latin, Greek and
// Cyrillic text pays for a few comparisons.
// The walk reads the kind of each candidate, far apart in a chunk larger than the cache: the kinds
// ahead of the scan are fetched as it goes, so that those reads find them.
int32_t NextSentenceWalkCandidate(const char16_t* text, const uint16_t* kinds, int32_t i,
                                  int32_t characters) {
#if defined(__SSE2__)
    const __m128i full_stop = _mm_set1_epi16(u'.');
    const __m128i exclamation = _mm_set1_epi16(u'!');
    const __m128i three = _mm_set1_epi16(3);
    const __m128i question = _mm_set1_epi16(u'?'); // '<', '=', '>' and '?' with their two low bits set
    const __m128i below_wide = _mm_set1_epi16(static_cast<short>(kFirstWideEnder - 1));
    const __m128i zero = _mm_setzero_si128();
    auto ascii = [&](__m128i v) {
        return _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(v, three), question),
                            _mm_or_si128(_mm_cmpeq_epi16(v, full_stop), _mm_cmpeq_epi16(v, exclamation)));
    };
    auto wide = [&](__m128i v) {
        __m128i in = zero;
        for (const TEnderRange& r : kEnderRanges) {
            const __m128i low = _mm_set1_epi16(static_cast<short>(r.low));
            const __m128i span = _mm_set1_epi16(static_cast<short>(r.high - r.low));
            // (v - low) <= span, unsigned: a saturating subtraction of the span leaves 0.
            in = _mm_or_si128(in, _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low), span), zero));
        }
        return in;
    };
    constexpr int32_t kAhead = 512; // characters
    for (; i + 16 <= characters; i += 16) {
        if (i + kAhead < characters) {
            _mm_prefetch(reinterpret_cast<const char*>(text + i + kAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(kinds + i + kAhead), _MM_HINT_T0);
        }
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
        __m128i c0 = ascii(v0);
        __m128i c1 = ascii(v1);
        // Lanes of 0 where a character is below the first wide ender.
        const __m128i above = _mm_or_si128(_mm_subs_epu16(v0, below_wide), _mm_subs_epu16(v1, below_wide));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero)) != 0xFFFF) {
            c0 = _mm_or_si128(c0, wide(v0));
            c1 = _mm_or_si128(c1, wide(v1));
        }
        // The comparisons give 0 or -1 per character: packed to bytes, one mask bit each.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(c0, c1)));
        if (mask != 0)
            return i + std::countr_zero(mask);
    }
#endif
    while (i < characters && !IsSentenceWalkCandidate(text[i]))
        ++i;
    return i;
}

// Gives the L characters of a marker tag at k their kinds and counts it.
void MarkTextMarker(uint16_t* kinds, int32_t k, int32_t length, int32_t marker, TTagsFoundArray& found) {
    ++found[static_cast<size_t>(marker)];
    kinds[k] = TextMarkerKind(marker);
    std::fill(kinds + k + 1, kinds + k + length, kKindMarkerRest);
}

void MarkPlainMarker(const TextMarkerTagrec& rec, int32_t marker, const char16_t* text, uint16_t* kinds,
                     int32_t characters, TTagsFoundArray& found) {
    const auto length = static_cast<int32_t>(rec.tag.size());
    for (int32_t k = FastStrPos(text, characters, rec.tag); k >= 0;
         k = FastStrPos(text, characters, rec.tag, k + length))
        MarkTextMarker(kinds, k, length, marker, found);
}

void MarkWildcardMarker(const TextMarkerTagrec& rec, int32_t marker, const char16_t* text, uint16_t* kinds,
                        int32_t characters, TTagsFoundArray& found) {
    const UnicodeStringView tag(rec.tag);
    const UnicodeStringView prefix = tag.substr(0, static_cast<size_t>(rec.tag_comparison_length));
    const auto prefix_length = static_cast<int32_t>(prefix.size());
    const auto end_length = static_cast<int32_t>(rec.tag_end.size());
    // The tag end found last: later occurrences of the prefix use it again while it lies after
    // them, so a chunk is searched for the tag end only once in all.
    int32_t end_at = -1;
    int32_t k = FastStrPos(text, characters, prefix);
    while (k >= 0) {
        const int32_t after = k + prefix_length;
        int32_t next = k + 1;
        if (end_length == 0) {
            // Nothing follows the wildcards: the tag runs through what they take.
            int32_t wild_end = after;
            if (TagWildcardsFit(text, after, characters, rec.tag_wildcards, &wild_end)) {
                MarkTextMarker(kinds, k, wild_end - k, marker, found);
                next = std::max(wild_end, k + 1);
            }
        } else {
            if (end_at < after)
                end_at = FastStrPos(text, characters, rec.tag_end, after);
            if (end_at < 0)
                return; // no tag end after here: no later occurrence can end either
            if (TagWildcardsFit(text, after, end_at, rec.tag_wildcards)) {
                MarkTextMarker(kinds, k, end_at + end_length - k, marker, found);
                next = end_at + end_length;
            }
        }
        k = FastStrPos(text, characters, prefix, next);
    }
}

// The first character of a text-marker tag of more than one character.
bool IsMarkerTagStart(const uint16_t* kinds, int32_t i, int32_t characters) {
    const uint16_t kind = kinds[i];
    return kind >= TextMarkerKind(0) && kind <= TextMarkerKind(kTextMarkerCount - 1) && i + 1 < characters &&
           kinds[i + 1] == kKindMarkerRest;
}

// Blanks or marks the ignore tags of one delimiter pair.
template <bool kMark>
int32_t HandleUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                           int32_t characters, int32_t span_limit) {
    if (!text || !kinds || characters <= 0 || span_limit <= 0)
        return 0;
    int32_t handled = 0;
    int32_t i = FastCharPos(text, characters, switch_on);
    while (i >= 0) {
        const int32_t limit = i + std::min(characters - i, span_limit);
        if constexpr (kMark) {
            // A text-marker tag that is also a tag of this pair keeps its marker kinds, but its
            // delimiters become the tag symbols, so that a search word that holds that tag (or
            // "<" alone, any tag) finds it as it finds every other tag.
            if (IsMarkerTagStart(kinds, i, characters)) {
                int32_t j = i + 1;
                while (j < limit && kinds[j] == kKindMarkerRest && text[j] != switch_off && text[j] != switch_on)
                    ++j;
                int32_t next = i + 1;
                if (j < limit && kinds[j] == kKindMarkerRest && text[j] == switch_off) {
                    text[i] = kSymTagStart;
                    text[j] = kSymTagEnd;
                    ++handled;
                    next = j + 1;
                }
                i = FastCharPos(text, characters, switch_on, next);
                continue;
            }
        }
        int32_t close = -1;
        for (int32_t j = i; j < limit; ++j) {
            const uint16_t kind = kinds[j];
            if ((kind & kKindNotText) && !(kMark && kind == kKindSentenceEnd))
                break;
            if (j == i)
                continue;
            if (text[j] == switch_off) {
                close = j;
                break;
            }
            if (text[j] == switch_on)
                break;
        }
        int32_t next = i + 1;
        if (close >= 0) {
            if constexpr (kMark) {
                text[i] = kSymTagStart;
                text[close] = kSymTagEnd;
            } else {
                std::fill(text + i, text + close + 1, u' ');
            }
            std::fill(kinds + i, kinds + close + 1, kKindNotText);
            ++handled;
            next = close + 1;
        }
        i = FastCharPos(text, characters, switch_on, next);
    }
    return handled;
}

} // namespace

TextMarkerTagrec PrepareTextMarker(UnicodeStringView marker_text, bool marker_auto) {
    TextMarkerTagrec rec;
    rec.auto_process = marker_auto;
    const UnicodeStringView text =
        marker_text.substr(0, std::min<size_t>(marker_text.size(), kTextMarkerChars));
    if (text.empty())
        return rec;
    rec.tag = TagWildcardConverted(text);
    if (rec.tag == u"auto")
        rec.auto_process = true;
    const auto first = std::find_if(rec.tag.begin(), rec.tag.end(), IsTagWildcardSymbol);
    if (first == rec.tag.end()) {
        rec.tag_comparison_length = static_cast<int32_t>(rec.tag.size());
        return rec;
    }
    const auto last = std::find_if(rec.tag.rbegin(), rec.tag.rend(), IsTagWildcardSymbol).base();
    rec.tag_wildcard_pos = static_cast<int32_t>(first - rec.tag.begin()) + 1;
    rec.tag_comparison_length = rec.tag_wildcard_pos - 1;
    rec.tag_wildcards.assign(first, last);
    rec.tag_end.assign(last, rec.tag.end());
    return rec;
}

void LoadTextMarkers(const textsett_rec32& settings, TTextMarkerTagArray& markers) {
    for (int32_t m = 0; m < kTextMarkerCount; ++m)
        markers[static_cast<size_t>(m)] = PrepareTextMarker(settings.marker_text(m), settings.marker_auto(m));
}

bool IsOrdinaryNumberChar(char16_t c) {
    return (CharKindsOf(c) & C1_DIGIT) != 0;
}

bool TagWildcardsFit(const char16_t* text, int32_t position, int32_t characters, UnicodeStringView wildcards,
                     int32_t* end) {
    int32_t pos = position;
    for (const char16_t w : wildcards) {
        switch (w) {
        case kSymNumber:
            if (pos >= characters || !IsOrdinaryNumberChar(text[pos]))
                return false;
            while (pos < characters && IsOrdinaryNumberChar(text[pos]))
                ++pos;
            break;
        case kSymOneChar:
        case kSymLetter:
            if (pos < characters)
                ++pos;
            break;
        case kSymAnyChars:
        case kSymAnyString:
            break;
        default:
            if (pos >= characters || text[pos] != w)
                return false;
            ++pos;
            break;
        }
    }
    if (end)
        *end = pos;
    return true;
}

namespace {

// The walk's step at the candidate at i (IsSentenceWalkCandidate(text[i])): marks the sentence
// end there, if it is one, and answers where the walk goes on.
inline int32_t SentenceWalkStepAt(const char16_t* text, uint16_t* kinds, int32_t characters, int32_t i,
                                  bool& in_tag, int32_t& found) {
    const char16_t c = text[i];
    if (in_tag) {
        in_tag = c != u'>';
        return i + 1;
    }
    if (c == u'<') {
        in_tag = true;
        return i + 1;
    }
    const TSentenceEnder ender = QuickSentenceEnderOf(c);
    // A character of a marker tag found earlier keeps its kind.
    if (ender == TSentenceEnder::seNone || (kinds[i] & kKindMarker) ||
        (ender == TSentenceEnder::seFullStop && i + 1 < characters && IsDigitKind(kinds[i + 1])))
        return i + 1;
    // The first letter after it, passing over tags and characters that are not letters. The
    // first word character (a letter or a digit) outside tags ends the run of this end.
    int32_t j = i + 1;
    int32_t word_start = -1;
    bool tag_ahead = false;
    bool ends = false;
    for (;; ++j) {
        if (j >= characters || kinds[j] == 0) {
            ends = true; // the end of the data
            break;
        }
        const char16_t cj = text[j];
        if (tag_ahead) {
            tag_ahead = cj != u'>';
            continue;
        }
        if (cj == u'<') {
            tag_ahead = true;
            continue;
        }
        if (IsLetterKind(kinds[j])) {
            ends = !(kinds[j] & C1_LOWER);
            break;
        }
        if (word_start < 0 && IsDigitKind(kinds[j]))
            word_start = j;
    }
    if (ends) {
        ++found;
        kinds[i] = kKindSentenceEnd;
    }
    // Every sentence-ending character up to that letter finds the same letter: a run of them
    // is decided once, and the walk goes on after the letter. A number between them starts a
    // word of its own, so the walk goes on from there ("Jan. 7. The" ends two sentences).
    if (word_start >= 0) {
        in_tag = false;
        return word_start;
    }
    in_tag = tag_ahead;
    return j + 1;
}

#if defined(__SSE2__) && defined(__x86_64__)
// Bit i: the unit i of a and b (a's sixteen, then b's) is '<', '=', '>', '?', '.' or '!', the
// units packed to bytes with unsigned saturation first. '<' to '?' are 0x3C..0x3F: with their two
// low bits set, '?'.
__attribute__((target("avx2"), always_inline)) inline uint32_t AsciiWalkCandidatesAVX2(__m256i a, __m256i b) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    const __m256i m =
        _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(3)), _mm256_set1_epi8('?')),
                        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('.')),
                                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('!'))));
    return static_cast<uint32_t>(_mm256_movemask_epi8(m));
}

// Bit i: text[at + i] is a candidate of the walk, or '=' (which the walk passes over), for the
// sixty-four characters from at. The units are packed to bytes with unsigned saturation (a unit
// from U+0100 on becomes 0xFF, one from U+8000 on 0, neither a candidate), so thirty-two are
// compared a step; the characters from U+0589 on are looked at one by one where a block holds few
// of them, by the enders' ranges where it holds many.
__attribute__((target("avx2,popcnt"))) uint64_t SentenceWalkBitsAVX2(const char16_t* text, int32_t at) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 16));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 32));
    const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 48));
    uint64_t ascii = AsciiWalkCandidatesAVX2(v0, v1);
    ascii |= static_cast<uint64_t>(AsciiWalkCandidatesAVX2(v2, v3)) << 32;
    // Lanes of 0 where a unit is below the first wide ender.
    const __m256i below_wide = _mm256_set1_epi16(static_cast<short>(kFirstWideEnder - 1));
    const __m256i above = _mm256_or_si256(
        _mm256_or_si256(_mm256_subs_epu16(v0, below_wide), _mm256_subs_epu16(v1, below_wide)),
        _mm256_or_si256(_mm256_subs_epu16(v2, below_wide), _mm256_subs_epu16(v3, below_wide)));
    if (_mm256_testz_si256(above, above)) [[likely]]
        return ascii;
    uint64_t wide = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 16 * k));
        const __m256i is_wide = _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(v, below_wide), zero),
                                                 _mm256_cmpeq_epi16(zero, zero));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(is_wide, zero), 0xD8);
        wide |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(packed)) & 0xFFFFu)
                << (16 * k);
    }
    if (__builtin_popcountll(wide) <= 8) {
        for (uint64_t m = wide; m; m &= m - 1) {
            const int32_t lane = std::countr_zero(m);
            if (SentenceEnderOf(text[at + lane]) != TSentenceEnder::seNone)
                ascii |= uint64_t{1} << lane;
        }
        return ascii;
    }
    for (int32_t k = 0; k < 4; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 16 * k));
        __m256i in = zero;
        for (const TEnderRange& r : kEnderRanges) {
            const __m256i low = _mm256_set1_epi16(static_cast<short>(r.low));
            const __m256i span = _mm256_set1_epi16(static_cast<short>(r.high - r.low));
            in = _mm256_or_si256(in,
                                 _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(v, low), span), zero));
        }
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(in, zero), 0xD8);
        ascii |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(packed)) & 0xFFFFu)
                 << (16 * k);
    }
    return ascii;
}

// The look of SentenceWalkStepAt from the ender at i over the sixteen characters after it: the
// first that is a letter, has kind 0 (the data ends) or is '<' stops it. Answers false where a
// '<' stops it (the tag is passed over one character at a time), where none of the sixteen does,
// or where they do not lie in the data.
__attribute__((target("avx2,popcnt"), always_inline)) inline bool
EnderLookAheadAVX2(const char16_t* text, const uint16_t* kinds, int32_t characters, int32_t i, int32_t& stop,
                   int32_t& first_digit) {
    if (i + 17 > characters)
        return false;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kinds + i + 1));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 1));
    // Letters and digits of the text itself: markup kinds are neither.
    const __m256i text_kind =
        _mm256_cmpeq_epi16(_mm256_and_si256(k, _mm256_set1_epi16(static_cast<short>(kKindNotText))), zero);
    const __m256i letter = _mm256_andnot_si256(
        _mm256_cmpeq_epi16(_mm256_and_si256(k, _mm256_set1_epi16(static_cast<short>(C1_ALPHA))), zero),
        text_kind);
    const __m256i digit = _mm256_andnot_si256(
        _mm256_cmpeq_epi16(_mm256_and_si256(k, _mm256_set1_epi16(static_cast<short>(C1_DIGIT))), zero),
        text_kind);
    const __m256i tag = _mm256_cmpeq_epi16(t, _mm256_set1_epi16(u'<'));
    const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi16(k, zero), letter);
    // Two mask bits a lane.
    const auto end_bits = static_cast<uint32_t>(_mm256_movemask_epi8(ends));
    const auto tag_bits = static_cast<uint32_t>(_mm256_movemask_epi8(tag));
    if (end_bits == 0)
        return false;
    const uint32_t first_end = end_bits & (0u - end_bits);
    const uint32_t before_end = first_end - 1u; // the lanes before the first stop
    // A '<' there or before it (the lane's two bits; at lane 15 the shift leaves every bit).
    if (tag_bits & ((first_end << 2) - 1u))
        return false;
    stop = i + 1 + std::countr_zero(end_bits) / 2;
    const uint32_t digits = static_cast<uint32_t>(_mm256_movemask_epi8(digit)) & before_end;
    first_digit = digits != 0 ? i + 1 + std::countr_zero(digits) / 2 : -1;
    return true;
}

// SentenceWalkStepAt, an ender outside tags whose look ahead stops within sixteen characters
// taken by EnderLookAheadAVX2.
__attribute__((target("avx2,popcnt"), always_inline)) inline int32_t
SentenceWalkStepAtAVX2(const char16_t* text, uint16_t* kinds, int32_t characters, int32_t i, bool& in_tag,
                       int32_t& found) {
    if (!in_tag) {
        const TSentenceEnder ender = QuickSentenceEnderOf(text[i]);
        int32_t stop = 0;
        int32_t first_digit = -1;
        if (ender != TSentenceEnder::seNone && !(kinds[i] & kKindMarker) &&
            !(ender == TSentenceEnder::seFullStop && i + 1 < characters && IsDigitKind(kinds[i + 1])) &&
            EnderLookAheadAVX2(text, kinds, characters, i, stop, first_digit)) {
            if (kinds[stop] == 0 || !(kinds[stop] & C1_LOWER)) {
                ++found;
                kinds[i] = kKindSentenceEnd;
            }
            return first_digit >= 0 ? first_digit : stop + 1;
        }
    }
    return SentenceWalkStepAt(text, kinds, characters, i, in_tag, found);
}

// The walk with its candidates taken from the bits of sixty-four characters at a time (a block
// starts where the walk stands when the one before holds no more), the text's last characters
// one by one.
__attribute__((target("avx2,popcnt"))) int32_t AutoMarkSentenceEndsAVX2(const char16_t* text, uint16_t* kinds,
                                                                        int32_t characters) {
    constexpr int32_t kAhead = 512; // characters: the kinds read at the candidates are fetched ahead
    int32_t found = 0;
    bool in_tag = false;
    int32_t base = -64; // the block's first character; none yet
    uint64_t bits = 0;
    int32_t i = 0;
    while (i < characters) {
        if (i - base < 64) {
            const uint64_t left = bits & (~uint64_t{0} << (i - base));
            if (left) {
                i = SentenceWalkStepAtAVX2(text, kinds, characters, base + std::countr_zero(left), in_tag,
                                           found);
                continue;
            }
            i = base + 64;
        }
        if (i + 64 > characters)
            break;
        if (i + kAhead + 64 <= characters) {
            _mm_prefetch(reinterpret_cast<const char*>(text + i + kAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(text + i + kAhead + 32), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(kinds + i + kAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(kinds + i + kAhead + 32), _MM_HINT_T0);
        }
        base = i;
        bits = SentenceWalkBitsAVX2(text, i);
    }
    while (i < characters) {
        while (i < characters && !IsSentenceWalkCandidate(text[i]))
            ++i;
        if (i < characters)
            i = SentenceWalkStepAt(text, kinds, characters, i, in_tag, found);
    }
    return found;
}
#endif

} // namespace

int32_t AutoMarkSentenceEnds(const char16_t* text, uint16_t* kinds, int32_t characters) {
    if (!text || !kinds)
        return 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (ProcessorHasAVX2())
        return AutoMarkSentenceEndsAVX2(text, kinds, characters);
#endif
    int32_t found = 0;
    bool in_tag = false;
    int32_t i = 0;
    // Only the candidates can change the walk's state or the kinds: the others are passed over in
    // blocks.
    while ((i = NextSentenceWalkCandidate(text, kinds, i, characters)) < characters)
        i = SentenceWalkStepAt(text, kinds, characters, i, in_tag, found);
    return found;
}

bool MayEndASentence(char16_t c) {
    return SentenceEnderOf(c) != TSentenceEnder::seNone;
}

void CheckBufferForTextMarkerTags(const TTextMarkerTagArray& markers, const char16_t* text, uint16_t* kinds,
                                  int32_t characters, TTagsFoundArray& found, bool log_as_unicode,
                                  bool sentence_ends_from_text) {
    found.fill(0);
    if (!text || !kinds || characters <= 0)
        return;
    for (int32_t m = 0; m < kTextMarkerCount; ++m) {
        const TextMarkerTagrec& rec = markers[static_cast<size_t>(m)];
        if (rec.auto_process) {
            if (m == tmSentenceEnd && sentence_ends_from_text)
                found[static_cast<size_t>(m)] = AutoMarkSentenceEnds(text, kinds, characters);
            continue;
        }
        if (rec.tag_comparison_length <= 0)
            continue;
        if (LoggingIsOn())
            AddToLogFile(log_as_unicode ? u"Unicode: " + rec.tag : rec.tag);
        if (rec.tag_wildcard_pos == 0)
            MarkPlainMarker(rec, m, text, kinds, characters, found);
        else
            MarkWildcardMarker(rec, m, text, kinds, characters, found);
    }
}

int32_t BlankUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                          int32_t characters, int32_t span_limit) {
    return HandleUnwantedTags<false>(switch_on, switch_off, text, kinds, characters, span_limit);
}

int32_t MarkUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                         int32_t characters, int32_t span_limit) {
    return HandleUnwantedTags<true>(switch_on, switch_off, text, kinds, characters, span_limit);
}

void BlankOutUnwantedsTest(char16_t* text, const uint16_t* kinds, uint16_t unwanted, int32_t characters) {
    for (int32_t i = 0; i < characters; ++i)
        if ((kinds[i] & unwanted) && !(kinds[i] & kKindNotText))
            text[i] = u' ';
}

void BlankOutUnwanteds(int32_t hit_place, char16_t* text, const uint16_t* kinds, uint16_t unwanted,
                       char16_t replacement, int32_t hit_characters, int32_t characters) {
    const int32_t hit_end = hit_place + std::max(hit_characters, 0);
    for (int32_t i = 0; i < characters; ++i)
        if (kinds[i] == unwanted && (i < hit_place || i >= hit_end))
            text[i] = replacement;
}

int32_t ShrinkOutUnwanteds(char16_t* text, const uint16_t* kinds, uint16_t unwanted, int32_t characters) {
    int32_t kept = 0;
    for (int32_t i = 0; i < characters; ++i)
        if (kinds[i] != unwanted)
            text[kept++] = text[i];
    return std::max(kept, 0);
}

int32_t RemoveNumbers(uint16_t* kinds, int32_t characters) {
    constexpr uint16_t kTokenBoundary = 0x8868;
    int32_t digits = 0;
    int32_t i = 0;
    while (i < characters) {
        if (!(kinds[i] & C1_DIGIT) || (kinds[i] & kKindNotText)) {
            ++i;
            continue;
        }
        int32_t first = i;
        while (first > 0 && !(kinds[first - 1] & kTokenBoundary))
            --first;
        int32_t last = i;
        while (last + 1 < characters && !(kinds[last + 1] & kTokenBoundary))
            ++last;
        for (int32_t j = first; j <= last; ++j) {
            if ((kinds[j] & C1_DIGIT) && !(kinds[j] & kKindNotText))
                ++digits;
            kinds[j] = 0;
        }
        i = last + 1;
    }
    return digits;
}

} // namespace phrasel
