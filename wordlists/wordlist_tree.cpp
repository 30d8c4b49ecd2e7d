#include "wordlists/wordlist_tree.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <numeric>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/lemmatiser.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "platform/user_filter.h"
#include "platform/yield_hook_query.h"
#include "text/matcher.h"
#include "text/text_markers.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace phrasel {

namespace {

// Word-length counts are kept for words of up to this many characters.
constexpr int32_t kCountedWordLength = 50;

// The record offsets of the unit levels 1 to 4.
constexpr std::array<std::size_t, 5> kUnitStatsOffsets = {
    0, one_text_stats_rec::kSentenceStatsOffset, one_text_stats_rec::kParagraphStatsOffset,
    one_text_stats_rec::kHeadingStatsOffset, one_text_stats_rec::kSectionStatsOffset};

// A character that starts a word: a defined digit or letter, or a kept tag's character.
inline bool StartsWord(uint16_t k) {
    if ((k & kKindNotText) != 0)
        return k != kKindNotText && (k & kKindMarker) == 0;
    return (k & C1_DEFINED) != 0 && (k & (C1_DIGIT | C1_ALPHA)) != 0;
}

// The marker code (14 to 21) of a marker's first character, 0 for any other kind.
inline int32_t MarkerCode(uint16_t k) {
    const int32_t code = k - kKindMarkerFirst;
    return code >= kFirstTextMarkerNumber && code < kFirstTextMarkerNumber + kTextMarkerCount ? code : 0;
}

#if defined(__SSE2__)
// The scan looks at eight kinds at a time and at each character alone only where the block holds
// one that may matter. The masks have two bits a character, as _mm_movemask_epi8 gives them.
constexpr int32_t kScanBlock = 8;

inline __m128i KindsAt(const uint16_t* kinds) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds)); }
inline __m128i Splat(uint16_t kind) { return _mm_set1_epi16(static_cast<short>(kind)); }

// The characters of a block that the scan up to a word must look at: a marker, a markup character
// or one that may start a word (defined, and a digit or a letter). The others are passed over.
inline unsigned LookedAtBeforeAWord(const uint16_t* kinds) {
    const __m128i k = KindsAt(kinds);
    const __m128i zero = _mm_setzero_si128();
    const __m128i plain = _mm_cmpeq_epi16(_mm_and_si128(k, Splat(kKindMarker | kKindNotText)), zero);
    const __m128i undefined = _mm_cmpeq_epi16(_mm_and_si128(k, Splat(C1_DEFINED)), zero);
    const __m128i no_letter = _mm_cmpeq_epi16(_mm_and_si128(k, Splat(C1_DIGIT | C1_ALPHA)), zero);
    const __m128i passed = _mm_and_si128(plain, _mm_or_si128(undefined, no_letter));
    return ~static_cast<unsigned>(_mm_movemask_epi8(passed)) & 0xFFFFu;
}

// The characters of a block that a word's scan must look at: all but the plain letters (defined,
// alphabetic, no digit, no markup, not U+0000), which simply go on the word.
inline unsigned LookedAtInsideAWord(const char16_t* text, const uint16_t* kinds) {
    const __m128i k = KindsAt(kinds);
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i zero = _mm_setzero_si128();
    const __m128i letter = _mm_cmpeq_epi16(_mm_and_si128(k, Splat(kKindMarker | kKindNotText | C1_DEFINED | C1_ALPHA | C1_DIGIT)),
                                           Splat(C1_DEFINED | C1_ALPHA));
    const __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi16(t, zero), letter);
    return ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu;
}

// The plain cut's classes are made this many records (of 64 characters) at a time.
constexpr int32_t kPlainMaskRecordsAStretch = 64;

// The plain cut's window: the classes of this many characters (wordlist_plain_masks.h).
constexpr int32_t kPlainWindow = 64;

// From kOnesThenZeros + 16 - b, sixteen bytes of which the first b are set.
alignas(16) constexpr uint8_t kOnesThenZeros[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

// The types of a piece of released types that the walk makes entries of: a piece's records and
// units (some 100 KB) come from the heap, where the entries made next take their memory.
constexpr size_t kTypesAReleasedPiece = 4096;

// The key of a number ("#"), zero-padded to kWLInlineUnits so that it reads as a short key in place.
constexpr char16_t kNumberKey[kWLInlineUnits] = {u'#'};

// One more value x in a group of a record: count, running mean and sum of squared deviations
// (the deviation taken from the mean before x).
void AddToGroup(one_text_stats_rec& record, std::size_t offset, double x) {
    text_stats_rec g = record.StatsAt(offset);
    const double old_n = g.count;
    const double new_n = old_n + 1;
    const double d = x - g.mean;
    g.sd = static_cast<float>(g.sd + d * d * old_n / new_n);
    g.mean = static_cast<float>((old_n * g.mean + x) / new_n);
    ++g.count;
    record.SetStatsAt(offset, g);
}

// The 128-bit product of x and y, its high half folded into its low half.
inline uint64_t FoldedProduct(uint64_t x, uint64_t y) {
    const unsigned __int128 product = static_cast<unsigned __int128>(x) * y;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// Two keys of up to kWLInlineUnits units held zero-padded: equal when their units are.
inline bool SamePadded(const char16_t* a, const char16_t* b) {
    // Three 64-bit words each, loaded straight into registers.
    const auto word = [](const char16_t* p, size_t i) {
        uint64_t w;
        std::memcpy(&w, p + 4 * i, sizeof w);
        return w;
    };
    return ((word(a, 0) ^ word(b, 0)) | (word(a, 1) ^ word(b, 1)) | (word(a, 2) ^ word(b, 2))) == 0;
}
static_assert(kWLInlineUnits * sizeof(char16_t) == 3 * sizeof(uint64_t));

// The word and the tag of a key (invariant 1).
std::pair<UnicodeStringView, UnicodeStringView> SplitKey(UnicodeStringView key) {
    const size_t zero = key.find(u'\0');
    if (zero == UnicodeStringView::npos)
        return {key, {}};
    return {key.substr(0, zero), key.substr(zero + 1)};
}

} // namespace

// ---- TWordlistParentTree -------------------------------------------------------------------------

TWordlistParentTree::TWordlistParentTree(const TWordlistTreeRules& rules, const one_text_stats_rec& overall)
    : fOverall_Stats(overall), fRules(rules) {
    if (fRules.chunk_size <= 0)
        fRules.chunk_size = 1000;
    if (fRules.max_word_length < 1)
        fRules.max_word_length = 1;
}

TWordlistParentTree::~TWordlistParentTree() = default;

void TWordlistParentTree::StartText(int32_t file_number) {
    Clearables = TWLTree_rec{};
    Clearables.file_number = file_number;
    Clearables.old_run_ws_atFileStart = fRunningTokens;
    // The text's chunks start with the text (its counters start clear).
    Clearables.run_ws_atTokenStart = fRunningTokens;
    const UnicodeString name = ftemp_stats.filename;
    const int32_t basis = ftemp_stats.sttr_basis();
    ftemp_stats = one_text_stats_rec{};
    ftemp_stats.filename = name;
    ftemp_stats.Setsttr_basis(basis);
    fWordLengths.fill(0);
}

bool TWordlistParentTree::Processed_Buffer(char16_t* buffer, uint16_t* kinds, int32_t characters,
                                           int64_t /*byte_position*/, bool /*is_unicode*/) {
    BufferStarting();
    const int32_t n = std::max(characters, 0);
    bool inside_heading = false;
    int32_t i = 0;
    bool stopped = false;
    // A batch of words is cut first and its table slots asked for all together (so that their
    // cache misses overlap); it is counted, in its order, after the next batch has been cut, so
    // that the slots have had that long to come in.
    fCuts.clear();
    fKeyPool.clear();
    fWaitingCuts.clear();
    fWaitingKeyPool.clear();
    // The plain cut's classes are made a stretch at a time just ahead of the cut, so that the
    // cut reads the characters while they are still near.
    fPlainMasks.resize(static_cast<size_t>((n + 63) / 64));
    fPlainMasksMade = 0;
    fPlainMasksAVX2 = ProcessorHasAVX2();
    while (!stopped) {
        if (i < n) {
            i = CutBatch(buffer, kinds, n, i);
            if (fWordHook == nullptr && !fTypes->nodes.empty()) {
                const size_t mask = fTypes->nodes.size() - 1;
                const TWLTreeNode* nodes = fTypes->nodes.data();
                for (const TWordCut& cut : fCuts)
                    if (cut.added)
                        PrefetchNode(nodes + (static_cast<size_t>(cut.hash) & mask));
            }
        }
        if (!fWaitingCuts.empty()) {
            // The pool may have moved since the batch was cut (also when it was swapped here).
            if (!fWaitingKeyPool.empty())
                for (TWordCut& cut : fWaitingCuts)
                    if (cut.added && cut.key_offset >= 0)
                        cut.key = fWaitingKeyPool.data() + cut.key_offset;
            PrefetchLongKeys(fWaitingCuts);
            stopped = !CountCuts(fWaitingCuts, inside_heading);
        }
        if (fCuts.empty())
            break;
        std::swap(fCuts, fWaitingCuts);
        std::swap(fKeyPool, fWaitingKeyPool);
        fCuts.clear();
        fKeyPool.clear();
    }
    FlushBufferCounts();
    BufferCounted();
    return true;
}

[[gnu::always_inline]] inline uint64_t TWordlistParentTree::HashOfKey(TWordCut& cut, bool readable) {
    const auto length = static_cast<size_t>(cut.key_length);
    if (length > kWLInlineUnits)
        return HashOfBytes(cut.key, length * sizeof(char16_t));
    // A short key: its units zero-padded, mixed as three 64-bit numbers with the length.
#if defined(__SSE2__)
    if (readable) {
        // Units 0 to 7 and 8 to 11, each block masked to the key's own bytes.
        const size_t bytes = length * sizeof(char16_t);
        const __m128i keep_low =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnesThenZeros + 16 - std::min<size_t>(bytes, 16)));
        const __m128i keep_high =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kOnesThenZeros + 16 - (bytes > 16 ? bytes - 16 : 0)));
        const __m128i low = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cut.key)), keep_low);
        const __m128i high =
            _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cut.key + 8)), keep_high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cut.padded), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cut.padded + 8), high);
        // Mixed from the registers, not read back from the cut.
        return MixedShortKey(static_cast<uint64_t>(_mm_cvtsi128_si64(low)),
                             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(low, low))),
                             static_cast<uint64_t>(_mm_cvtsi128_si64(high)), length);
    }
#endif
    std::memset(cut.padded, 0, sizeof cut.padded);
    std::memcpy(cut.padded, cut.key, length * sizeof(char16_t));
    uint64_t a;
    uint64_t b;
    uint64_t c;
    std::memcpy(&a, cut.padded, sizeof a);
    std::memcpy(&b, cut.padded + 4, sizeof b);
    std::memcpy(&c, cut.padded + 8, sizeof c);
    return MixedShortKey(a, b, c, length);
}

[[gnu::always_inline]] inline uint64_t TWordlistParentTree::MixedShortKey(uint64_t a, uint64_t b, uint64_t c, size_t length) {
    // Two products side by side, each folded (its high half into its low half), then joined.
    return FoldedProduct(a ^ 0x9E3779B97F4A7C15ull, b ^ 0xFF51AFD7ED558CCDull) ^
           FoldedProduct(c ^ 0xC2B2AE3D27D4EB4Full, uint64_t{length} ^ 0x165667B19E3779F9ull);
}

[[gnu::always_inline]] inline void TWordlistParentTree::HashCut(TWordCut& cut, bool readable) {
    // A word hook takes every word and no table of this tree is looked up: no hash is needed.
    if (fWordHook != nullptr)
        return;
    cut.hash = HashOfKey(cut, readable);
}

int32_t TWordlistParentTree::CutBatch(const char16_t* buffer, const uint16_t* kinds, int32_t n, int32_t i) {
    // The plain cut takes the words that need no rule but the lengths; the rest goes word by word.
    const bool plain_rules = PlainRules();
    while (i < n && fCuts.size() < kCutsPerBatch) {
        if (plain_rules) {
            i = CutPlainWords(buffer, kinds, n, i);
            if (i >= n || fCuts.size() >= kCutsPerBatch)
                break;
        }
        i = CutNext(buffer, kinds, n, i);
    }
    return i;
}

int32_t TWordlistParentTree::CutPlainWords(const char16_t* buffer, const uint16_t* kinds, int32_t n, int32_t i) {
#if defined(__SSE2__)
    // A window of characters from i: a plain word starts at a letter after the characters that
    // CutNext passes over (those neither unusual nor letters) and runs over letters and inside
    // characters to the first other character, which is neither unusual nor inside; that character
    // ends it and is passed over, as in CutNext. Anything else is left to CutNext, at the scan's
    // position; a word that runs past the window's end starts the next window.
    // The lengths the rules keep, as one unsigned compare: length - shortest <= span (none when
    // the longest is shorter than the shortest: the per-word cut takes every word then).
    const int64_t shortest = fRules.min_word_length;
    if (!fRules.exact_word_length && fRules.max_word_length < shortest)
        return i;
    const auto span = static_cast<uint64_t>(fRules.exact_word_length ? INT64_MAX : fRules.max_word_length - shortest);
    size_t room = kCutsPerBatch > fCuts.size() ? kCutsPerBatch - fCuts.size() : 0;
    if (room == 0)
        return i;
    while (i + kPlainWindow <= n) {
        if (const int32_t needed = (i + kPlainWindow + 63) / 64; needed > fPlainMasksMade) {
            const int32_t to = std::min(std::max(needed, fPlainMasksMade + kPlainMaskRecordsAStretch),
                                        static_cast<int32_t>(fPlainMasks.size()));
            MakePlainMaskRecords(buffer, kinds, n, fPlainMasksMade, to, fPlainMasksAVX2, fPlainMasks.data());
            fPlainMasksMade = to;
        }
        const TPlainMasks masks = PlainMasksFrom(fPlainMasks, i);
        const uint64_t starts = masks.letters | masks.unusual;
        const uint64_t ends = ~masks.inside;
        int32_t at = 0;
        // The window's characters from at on.
        uint64_t from_at = ~uint64_t{0};
        for (;;) {
            const uint64_t started = starts & from_at;
            if (started == 0) {
                i += kPlainWindow;
                break;
            }
            const int32_t s = std::countr_zero(started);
            if (((masks.unusual >> s) & 1) != 0)
                return i + at;
            const uint64_t ended = ends & (~uint64_t{0} << s);
            if (ended == 0) {
                if (s == 0)
                    return i;
                i += s;
                break;
            }
            const int32_t e = std::countr_zero(ended);
            const int32_t length = e - s;
            if (((masks.unusual >> e) & 1) != 0 || static_cast<uint64_t>(length - shortest) > span)
                return i + at;
            TWordCut& cut = fCuts.emplace_back();
            cut.word = true;
            cut.plain = true;
            cut.start = i + s;
            cut.punctuation = (kinds[i + e] & C1_PUNCT) != 0;
            cut.counted_length = length;
            cut.added = true;
            cut.key = buffer + i + s;
            cut.key_length = length;
            HashCut(cut, i + s + static_cast<int32_t>(kWLInlineUnits) <= n);
            at = e + 1;
            // (Two shifts: none is by 64 when the word ends the window.)
            from_at = (~uint64_t{0} << e) << 1;
            if (--room == 0)
                return i + at;
        }
    }
#else
    (void)buffer;
    (void)kinds;
    (void)n;
#endif
    return i;
}

int32_t TWordlistParentTree::CutNext(const char16_t* buffer, const uint16_t* kinds, int32_t n, int32_t i) {
    // 1. Up to the next word start or marker.
    int32_t code = 0;
    int32_t start = -1;
    for (; i < n; ++i) {
#if defined(__SSE2__)
        for (; i + kScanBlock <= n; i += kScanBlock) {
            if (const unsigned looked_at = LookedAtBeforeAWord(kinds + i); looked_at != 0) {
                i += std::countr_zero(looked_at) / 2;
                break;
            }
        }
        if (i >= n)
            break;
#endif
        const uint16_t k = kinds[i];
        if ((k & kKindMarker) != 0) {
            if (k != kKindMarkerRest) {
                code = MarkerCode(k);
                ++i;
                break;
            }
            continue;
        }
        // U+0000 separates a key's word from its tag, so it is never part of a word.
        if (StartsWord(k) && buffer[i] != u'\0') {
            start = i;
            break;
        }
    }
    if (start < 0) {
        if (code != 0) {
            TWordCut& cut = fCuts.emplace_back();
            cut.code = code;
        }
        return i;
    }
    // 2. The word runs on over blanked and tag characters, digits, letters and characters that are
    // only defined (those allowed inside words).
    bool is_number = false;
    int32_t blanks = 0;
    int32_t tag_characters = 0;
    int32_t j = start;
    for (; j < n; ++j) {
#if defined(__SSE2__)
        for (; j + kScanBlock <= n; j += kScanBlock) {
            if (const unsigned looked_at = LookedAtInsideAWord(buffer + j, kinds + j); looked_at != 0) {
                j += std::countr_zero(looked_at) / 2;
                break;
            }
        }
        if (j >= n)
            break;
#endif
        const uint16_t k = kinds[j];
        if ((k & kKindMarker) != 0) {
            if (k != kKindMarkerRest)
                code = MarkerCode(k);
            break;
        }
        if (k == kKindNotText) {
            ++blanks;
            continue;
        }
        if (buffer[j] == u'\0')
            break;
        if ((k & kKindNotText) != 0) {
            ++tag_characters;
            continue;
        }
        if ((k & C1_DEFINED) == 0)
            break;
        if ((k & C1_DIGIT) != 0) {
            is_number = true;
            continue;
        }
        if ((k & C1_ALPHA) != 0 || k == C1_DEFINED)
            continue;
        break;
    }
    TWordCut& cut = fCuts.emplace_back();
    cut.code = code;
    cut.word = true;
    cut.start = start;
    cut.punctuation = j < n && (kinds[j] & kKindMarker) == 0 && (kinds[j] & C1_PUNCT) != 0;

    const char16_t* w = buffer + start;
    int32_t units = j - start;
    if (blanks > 0) {
        // The blanked characters (a removed tag's spaces) leave the word.
        fWordScratch.clear();
        for (int32_t p = start; p < j; ++p)
            if (kinds[p] != kKindNotText)
                fWordScratch.push_back(buffer[p]);
        w = fWordScratch.data();
        units = static_cast<int32_t>(fWordScratch.size());
    }
    int32_t length = units - tag_characters;
    // The word proper and its tag: a "<" first starts a leading tag that ends at the next ">" (the
    // word follows it), a "<" later a trailing one.
    const char16_t* word = w;
    const char16_t* tag = nullptr;
    int32_t tag_length = 0;
    if (tag_characters > 0) {
        fhas_defined_tags = true;
        fTypes->tags = true;
        const char16_t* end = w + units;
        const char16_t* open = std::find(w, end, u'<');
        if (open != end) {
            tag = open;
            tag_length = std::min<int32_t>(tag_characters, static_cast<int32_t>(end - open));
            if (open == w) {
                const char16_t* close = std::find(w, end, u'>');
                word = close == end ? end : close + 1;
            }
        }
        length = std::clamp<int32_t>(length, 0, static_cast<int32_t>(w + units - word));
    }
    if (fRules.continuous_stoplist && Stoplisted(word, length)) {
        cut.stoplisted = true;
        return j + 1;
    }
    cut.counted_length = length;
    int32_t kept = length;
    bool own_copy = blanks > 0;
    if (is_number && !fRules.numbers_included) {
        cut.number_removed = true;
        word = kNumberKey;
        kept = 1;
        own_copy = false;
    } else if (!fRules.exact_word_length && length > fRules.max_word_length) {
        // The first maximum - 1 characters and "+".
        cut.cut_to_maximum = true;
        kept = fRules.max_word_length;
        own_copy = true;
    }
    if (length < fRules.min_word_length)
        return j + 1;
    if (fRules.tags_treatment == 2) {
        // The tag in the word's place; a word without one is not counted.
        if (tag_length == 0)
            return j + 1;
        word = tag;
        kept = tag_length;
        tag = nullptr;
        tag_length = 0;
        cut.cut_to_maximum = false;
        own_copy = blanks > 0;
    }
    if (kept <= 0)
        return j + 1;
    cut.added = true;
    if (!own_copy && tag_length == 0) {
        // The word stays where it is in the buffer (or is the constant "#").
        cut.key = word;
        cut.key_length = kept;
        HashCut(cut, word == kNumberKey || word + kWLInlineUnits <= buffer + n);
        return j + 1;
    }
    // The key in the batch's pool: the word (cut with "+"), then a zero unit and the tag.
    cut.key_offset = static_cast<int32_t>(fKeyPool.size());
    if (cut.cut_to_maximum) {
        fKeyPool.append(word, static_cast<size_t>(kept - 1));
        fKeyPool.push_back(u'+');
    } else {
        fKeyPool.append(word, static_cast<size_t>(kept));
    }
    if (tag_length > 0) {
        fKeyPool.push_back(u'\0');
        fKeyPool.append(tag, static_cast<size_t>(tag_length));
    }
    cut.key_length = static_cast<int32_t>(fKeyPool.size()) - cut.key_offset;
    cut.key = fKeyPool.data() + cut.key_offset;
    HashCut(cut, false);
    return j + 1;
}

[[gnu::always_inline]] inline void TWordlistParentTree::AddWord(const TWordCut& cut) {
    if (fWordHook != nullptr) {
        fWordHook->WordMet(*this, UnicodeStringView(cut.key, static_cast<size_t>(cut.key_length)), cut.start,
                           cut.code, cut.punctuation);
        return;
    }
    // Most words are found at their first slot (a short key there, the table at most half full):
    // that slot is compared here, the probe goes on in NodeOf.
    TWLTreeNode* node = nullptr;
    if (cut.key_length <= static_cast<int32_t>(kWLInlineUnits) && !fTypes->nodes.empty()) {
        TWLTreeNode* first = &fTypes->nodes[static_cast<size_t>(cut.hash) & (fTypes->nodes.size() - 1)];
        if (first->tag == static_cast<uint32_t>(cut.hash) && first->length == static_cast<uint32_t>(cut.key_length) &&
            SamePadded(first->units, cut.padded))
            node = first;
    }
    if (node == nullptr)
        node = &NodeOf(cut);
    ++Clearables.valid_type_token_ratio_types;
    if (node->frequency == 0) {
        node->frequency = 1;
        node->n_files = 1;
        node->last_file = Clearables.file_number;
        node->last_position = static_cast<uint32_t>(fRunningTokens);
        ++fTypes->count;
        fTypes->slots_in_order.push_back(static_cast<uint32_t>(node - fTypes->nodes.data()));
        ++Clearables.this_files_entries;
        if (static_cast<size_t>(fTypes->count) * 2 > fTypes->nodes.size())
            GrowNodes();
        return;
    }
    // A type met before; one last met in an earlier text was held before this text.
    if (fTypes->noting && node->last_file < Clearables.file_number)
        fTypes->before.push_back({static_cast<uint32_t>(node - fTypes->nodes.data()), node->frequency, node->n_files,
                                  node->last_file, node->last_position});
    ++node->frequency;
    // Without branches (whether a type was met in this text or chunk already follows no pattern):
    // a type new to this text counts one more text; one of this text counted in this chunk
    // already counts no new type of the chunk.
    const int32_t file_number = Clearables.file_number;
    const bool new_in_text = node->last_file < file_number;
    const bool in_chunk =
        !new_in_text &&
        static_cast<int32_t>(node->last_position - static_cast<uint32_t>(Clearables.run_ws_atTokenStart)) > 0;
    Clearables.this_files_entries += new_in_text ? 1 : 0;
    node->n_files += new_in_text ? 1 : 0;
    node->last_file = std::max(node->last_file, file_number);
    Clearables.valid_type_token_ratio_types -= in_chunk ? 1 : 0;
    node->last_position = static_cast<uint32_t>(fRunningTokens);
}

bool TWordlistParentTree::CountCuts(const std::vector<TWordCut>& cuts, bool& inside_heading) {
    // A yield a counted word where the user may act in it: on the main thread with the window's
    // yield hook set (callers count on it: the user may raise the stop level, which is then looked
    // at a word). Else the batch is counted without yields and the stop level is looked at once (a
    // command-line tool's stop on Ctrl-C is met at the next yield, a batch later at most), and a
    // level that stops the counting already is met at the batch's first word as before. A worker
    // never reads the hook (the main thread may set it meanwhile).
    if ((!OnWorkerThread() && YieldsLetTheUserAct()) || panic_mode() > 1)
        return CountCutsOf<true>(cuts, inside_heading);
    return CountCutsOf<false>(cuts, inside_heading);
}

template <bool kEachWord>
bool TWordlistParentTree::CountCutsOf(const std::vector<TWordCut>& cuts, bool& inside_heading) {
    std::array<int32_t, 5>& wd = Clearables.wd_contagems;
    for (const TWordCut& cut : cuts) {
        if (cut.plain) {
            // A plain cut (no marker, stop list or number; a length the rules keep), counted as
            // the steps below count it.
            ++wd[0];
            if (kEachWord && panic_mode() > 1)
                return false;
            ++fRunningTokens;
            const bool closes_chunk = ++Clearables.token_counter >= fRules.chunk_size;
            if (cut.counted_length <= kCountedWordLength)
                ++fWordLengths[static_cast<size_t>(cut.counted_length)];
            AddWord(cut);
            if (kEachWord)
                MyYieldProcess();
            if (closes_chunk)
                CloseChunk();
            continue;
        }
        // 2. A word start counts one token of the text.
        if (cut.word)
            ++wd[0];
        // 3. A marker that ended the scan or the word is handled before the word.
        if (cut.code != 0)
            HandleMarker(cut.code, inside_heading);
        if (!cut.word)
            continue;
        // 4. The word.
        if (kEachWord && panic_mode() > 1)
            return false;
        ++fRunningTokens;
        if (cut.stoplisted) {
            --wd[0];
            continue;
        }
        // The chunk that this word fills is closed once the word is counted.
        const bool closes_chunk = ++Clearables.token_counter >= fRules.chunk_size;
        if (cut.number_removed) {
            --wd[0];
            ++Clearables.numbers_removed_count;
        }
        if (cut.counted_length < fRules.min_word_length) {
            --wd[0];
            --fRunningTokens;
        } else {
            if (cut.counted_length <= kCountedWordLength)
                ++fWordLengths[static_cast<size_t>(cut.counted_length)];
            if (cut.added)
                AddWord(cut);
            if (kEachWord)
                MyYieldProcess();
        }
        if (closes_chunk)
            CloseChunk();
    }
    return true;
}

void TWordlistParentTree::PrefetchLongKeys(const std::vector<TWordCut>& cuts) const {
    if (fTypes->long_keys.empty())
        return;
    const size_t mask = fTypes->nodes.size() - 1;
    for (const TWordCut& cut : cuts) {
        if (!cut.added || cut.key_length <= static_cast<int32_t>(kWLInlineUnits))
            continue;
        const TWLTreeNode& node = fTypes->nodes[static_cast<size_t>(cut.hash) & mask];
        if (node.tag != static_cast<uint32_t>(cut.hash) || node.length != static_cast<uint32_t>(cut.key_length))
            continue;
        uint32_t offset;
        std::memcpy(&offset, node.units, sizeof offset);
        __builtin_prefetch(fTypes->long_keys.data() + offset);
    }
}

TWLTreeNode& TWordlistParentTree::NodeOf(const TWordCut& cut) {
    const UnicodeStringView key(cut.key, static_cast<size_t>(cut.key_length));
    const uint64_t hash = cut.hash;
    if (fTypes->nodes.empty())
        fTypes->nodes.resize(4096);
    const auto tag = static_cast<uint32_t>(hash);
    const size_t mask = fTypes->nodes.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
        TWLTreeNode& node = fTypes->nodes[at];
        if (node.length == 0) {
            // A new key.
            if (key.size() >= UINT32_MAX || fTypes->long_keys.size() + key.size() >= UINT32_MAX)
                throw std::length_error("too many word types to count");
            node.tag = tag;
            node.length = static_cast<uint32_t>(key.size());
            if (key.size() <= kWLInlineUnits) {
                std::memcpy(node.units, cut.padded, sizeof node.units);
            } else {
                const auto offset = static_cast<uint32_t>(fTypes->long_keys.size());
                std::memcpy(node.units, &offset, sizeof offset);
                fTypes->long_keys.append(key);
            }
            return node;
        }
        if (node.tag != tag || node.length != key.size())
            continue;
        if (key.size() <= kWLInlineUnits) {
            if (SamePadded(node.units, cut.padded))
                return node;
        } else {
            uint32_t offset;
            std::memcpy(&offset, node.units, sizeof offset);
            if (SameRuns(fTypes->long_keys.data() + offset, key.data(), key.size()))
                return node;
        }
    }
}

template <typename TType> UnicodeStringView TWordlistParentTree::KeyOf(const TType& type) const {
    if (type.length <= kWLInlineUnits)
        return UnicodeStringView(type.units, type.length);
    uint32_t offset;
    std::memcpy(&offset, type.units, sizeof offset);
    return UnicodeStringView(fTypes->long_keys.data() + offset, type.length);
}

void TWordlistParentTree::ReserveTypes(int64_t types) {
    if (fTypes->count != 0)
        return;
    // At most half full, as the table grows; made ahead up to 2^20 slots (64 MB), grown beyond.
    size_t slots = 4096;
    while (slots < (size_t{1} << 20) && static_cast<int64_t>(slots) < types * 2)
        slots *= 2;
    if (slots <= fTypes->nodes.size())
        return;
    decltype(fTypes->nodes)().swap(fTypes->nodes);
    fTypes->nodes.resize(slots);
    fTypes->slots_in_order.reserve(slots / 2);
}

int64_t TWordlistParentTree::TypesExpected(int64_t bytes) {
    // Texts of a few kilobytes to a few megabytes hold about 6 x bytes^0.6 types; 5 x keeps the
    // table from being made twice the size it grows to.
    return bytes > 0 ? static_cast<int64_t>(5.0 * std::pow(static_cast<double>(bytes), 0.6)) : 0;
}

void TWordlistParentTree::GrowNodes() {
    if (fTypes->nodes.size() >= (size_t{1} << 31))
        throw std::length_error("too many word types to count");
    // The tags place a key in a table of up to 2^32 slots: the table grows from the nodes alone.
    PlaceTypesAgain(static_cast<size_t>(fTypes->count), fTypes->nodes.size() * 2);
}

void TWordlistParentTree::PlaceTypesAgain(size_t count, size_t slots) {
    TTypeTable& table = *fTypes;
    // The types move out, in the order first met, and the table goes before the new one is made,
    // so that the two tables are never held together (the moved types take half a table's bytes
    // or less), in pieces of less than a large page, so that they take no more pages than they
    // fill.
    constexpr size_t kMovedPiece = (size_t{2} << 20) / sizeof(TWLTreeNode) - 1;
    std::vector<std::vector<TWLTreeNode, TLargeTableAllocator<TWLTreeNode>>> moved((count + kMovedPiece - 1) /
                                                                                   kMovedPiece);
    for (size_t i = 0; i < count; ++i) {
        // The nodes lie all over the table: those a little ahead are asked for meanwhile.
        if (i + 16 < count)
            PrefetchNode(&table.nodes[table.slots_in_order[i + 16]]);
        auto& piece = moved[i / kMovedPiece];
        if (piece.empty())
            piece.reserve(std::min(kMovedPiece, count - i));
        piece.push_back(table.nodes[table.slots_in_order[i]]);
    }
    // The notes of the types held before a text name their slots: for now, their places in the
    // order.
    if (!table.before.empty()) {
        std::vector<uint32_t> place_of_slot(table.nodes.size());
        for (size_t i = 0; i < count; ++i)
            place_of_slot[table.slots_in_order[i]] = static_cast<uint32_t>(i);
        for (TTypeTable::TTypeBefore& was : table.before)
            was.slot = place_of_slot[was.slot];
    }
    decltype(table.nodes)().swap(table.nodes);
    table.nodes.resize(slots);
    // Each type goes to the first free slot from its tag.
    const size_t mask = slots - 1;
    table.slots_in_order.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const TWLTreeNode& type = moved[i / kMovedPiece][i % kMovedPiece];
        size_t at = type.tag & mask;
        while (table.nodes[at].length != 0)
            at = (at + 1) & mask;
        table.nodes[at] = type;
        table.slots_in_order[i] = static_cast<uint32_t>(at);
    }
    for (TTypeTable::TTypeBefore& was : table.before)
        was.slot = table.slots_in_order[was.slot];
}

void TWordlistParentTree::HandleMarker(int32_t code, bool& inside_heading) {
    std::array<int32_t, 5>& wd = Clearables.wd_contagems;
    // The buffer's markers of each code, from sentence start (14).
    auto none_of = [this](int32_t marker_code) { return ArrayOfTagsFound[static_cast<size_t>(marker_code - 14)] == 0; };
    int32_t level = 0;
    switch (code) {
    case 14: // sentence start: closes the sentence before only when no sentence ends are marked
        if (none_of(15)) {
            MyYieldProcess();
            if (!inside_heading)
                RecordUnit(wl_sentence);
        }
        level = wl_sentence;
        break;
    case 15:
        MyYieldProcess();
        if (!inside_heading)
            RecordUnit(wl_sentence);
        level = wl_sentence;
        break;
    case 16:
        if (none_of(17)) {
            MyYieldProcess();
            RecordUnit(wl_paragraph);
        }
        level = wl_paragraph;
        break;
    case 17:
        RecordUnit(wl_paragraph);
        level = wl_paragraph;
        break;
    case 18:
        inside_heading = true;
        if (none_of(19)) {
            MyYieldProcess();
            RecordUnit(wl_heading);
        }
        level = wl_heading;
        break;
    case 19:
        inside_heading = false;
        RecordUnit(wl_heading);
        level = wl_heading;
        break;
    case 20:
        if (none_of(21)) {
            MyYieldProcess();
            RecordUnit(wl_section);
        }
        level = wl_section;
        break;
    case 21:
        RecordUnit(wl_section);
        level = wl_section;
        break;
    default:
        return;
    }
    if (fWordHook != nullptr)
        fWordHook->MarkerMet(code);
    wd[static_cast<size_t>(level)] = wd[0];
}

void TWordlistParentTree::RecordUnit(int32_t level) {
    const std::array<int32_t, 5>& wd = Clearables.wd_contagems;
    const int32_t x = wd[0] - wd[static_cast<size_t>(level)];
    if (x <= 0)
        return;
    AddToGroup(ftemp_stats, kUnitStatsOffsets[static_cast<size_t>(level)], x);
    AddToGroup(fOverall_Stats, kUnitStatsOffsets[static_cast<size_t>(level)], x);
}

void TWordlistParentTree::CloseChunk() {
    const double t = Clearables.valid_type_token_ratio_types;
    AddToGroup(ftemp_stats, one_text_stats_rec::kSttrStatsOffset, t);
    AddToGroup(fOverall_Stats, one_text_stats_rec::kSttrStatsOffset, t);
    Clearables.token_counter = 0;
    Clearables.valid_type_token_ratio_types = 0;
    Clearables.run_ws_atTokenStart = fRunningTokens;
}

void TWordlistParentTree::FlushBufferCounts() {
    ftemp_stats.SetWordLengths(fWordLengths);
    text_stats_rec used = ftemp_stats.tokens_used_stats();
    used.count = Clearables.wd_contagems[0];
    ftemp_stats.Settokens_used_stats(used);
    ftemp_stats.Setnumbers_removed(Clearables.numbers_removed_count);
    fOverall_Stats.Settypes(Counter());
}

bool TWordlistParentTree::Stoplisted(const char16_t* word, int32_t length) const {
    return FoundInTheList(kToolWordList, UnicodeStringView(word, static_cast<size_t>(length)), fusing_Unicode == 1,
                          lmsStopList);
}

void TWordlistParentTree::ConvertToUnicode(bool IsUnicode) {
    if (IsUnicode && fusing_Unicode != 1)
        SetUnicode(true);
    else if (!IsUnicode && fusing_Unicode == -1)
        SetUnicode(false);
}

void TWordlistParentTree::SetUnicode(bool Value) {
    fusing_Unicode = Value ? 1 : 0;
}

std::vector<const TWLTreeNode*> TWordlistParentTree::NodesInOrder() const {
    std::vector<const TWLTreeNode*> order;
    // In the order first met.
    order.reserve(fTypes->slots_in_order.size());
    for (const uint32_t slot : fTypes->slots_in_order)
        order.push_back(&fTypes->nodes[slot]);
    if (fusing_Unicode == 1) {
        // UTF-16 units, ordinal (the word, then the tag: invariant 1). Sorted by the first four
        // units (zero-padded, so a key's prefix comes before it) held beside each node, the whole
        // keys compared only where those are the same.
        struct TPrefixed {
            uint64_t prefix;
            const TWLTreeNode* node;
        };
        std::vector<TPrefixed> prefixed;
        prefixed.reserve(order.size());
        for (const TWLTreeNode* node : order) {
            const UnicodeStringView key = KeyOf(*node);
            uint64_t prefix = 0;
            for (size_t i = 0; i < 4; ++i)
                prefix = (prefix << 16) | (i < key.size() ? static_cast<uint64_t>(key[i]) : 0);
            prefixed.push_back({prefix, node});
        }
        std::sort(prefixed.begin(), prefixed.end(), [this](const TPrefixed& a, const TPrefixed& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return KeyOf(*a.node) < KeyOf(*b.node);
        });
        for (size_t i = 0; i < prefixed.size(); ++i)
            order[i] = prefixed[i].node;
    } else {
        // The 8-bit forms in the list's code page, byte by byte.
        struct TNarrow {
            std::string form;
            const TWLTreeNode* node;
            size_t first_met;
        };
        std::vector<TNarrow> narrow;
        narrow.reserve(order.size());
        for (const TWLTreeNode* node : order) {
            const size_t first_met = narrow.size();
            const auto [word, tag] = SplitKey(KeyOf(*node));
            std::string form = ConvertedFromWideString(word, fRules.codepage);
            if (!tag.empty()) {
                form.push_back('\0');
                form += ConvertedFromWideString(tag, fRules.codepage);
            }
            narrow.push_back({std::move(form), node, first_met});
        }
        std::sort(narrow.begin(), narrow.end(), [](const TNarrow& a, const TNarrow& b) {
            // As bytes; equal forms (two words the page spells alike) come in the order first met.
            const int c = a.form.compare(b.form);
            return c != 0 ? c < 0 : a.first_met < b.first_met;
        });
        for (size_t i = 0; i < narrow.size(); ++i)
            order[i] = narrow[i].node;
    }
    return order;
}

void TWordlistParentTree::Traverse(const std::function<void(const TWLWalkedType&)>& visit) const {
    for (const TWLTreeNode* node : NodesInOrder()) {
        const auto [word, tag] = SplitKey(KeyOf(*node));
        TWLWalkedType type;
        type.word = word;
        type.tag = tag;
        type.frequency = node->frequency;
        type.n_files = node->n_files;
        visit(type);
    }
}

TWLWalkedType TWLReleasedType::Walked(const UnicodeString& units) const {
    const auto [word, tag] = SplitKey(UnicodeStringView(units.data() + key_at, key_length));
    return TWLWalkedType{word, tag, frequency, n_files};
}

std::vector<TWLReleasedType> TWordlistParentTree::ReleasedTypes(UnicodeString& units) {
    std::vector<TWLReleasedPiece> pieces =
        ReleasedTypePieces(std::max<size_t>(1, static_cast<size_t>(fTypes->slots_in_order.size())));
    units.clear();
    if (pieces.empty())
        return {};
    units = std::move(pieces.front().units);
    return std::move(pieces.front().types);
}

std::vector<TWLReleasedPiece> TWordlistParentTree::ReleasedTypePieces(size_t types_a_piece) {
    std::vector<TWLReleasedPiece> pieces;
    {
        const std::vector<const TWLTreeNode*> order = NodesInOrder();
        pieces.resize((order.size() + types_a_piece - 1) / types_a_piece);
        for (size_t p = 0; p < pieces.size(); ++p) {
            const size_t from = p * types_a_piece;
            const size_t to = std::min(order.size(), from + types_a_piece);
            size_t total = 0;
            for (size_t i = from; i < to; ++i)
                total += order[i]->length;
            if (total > UINT32_MAX)
                throw std::length_error("too many word types to count");
            TWLReleasedPiece& piece = pieces[p];
            piece.units.reserve(total);
            piece.types.reserve(to - from);
            for (size_t i = from; i < to; ++i) {
                const TWLTreeNode& node = *order[i];
                piece.types.push_back({static_cast<uint32_t>(piece.units.size()), node.length, node.frequency,
                                       node.n_files});
                piece.units.append(KeyOf(node));
            }
        }
    }
    ForgetTable();
    return pieces;
}

void TWordlistParentTree::ForgetTable() {
    Clear();
    decltype(fTypes->nodes)().swap(fTypes->nodes);
    UnicodeString().swap(fTypes->long_keys);
    std::vector<uint32_t>().swap(fTypes->slots_in_order);
}

void TWordlistParentTree::Clear() {
    fTypes->nodes.clear();
    fTypes->long_keys.clear();
    fTypes->slots_in_order.clear();
    decltype(fTypes->compact)().swap(fTypes->compact);
    fTypes->count = 0;
}

void TWordlistParentTree::FinishTextUnits() {
    // Headings end with their marker: words after the last one are no heading.
    for (int32_t level : {wl_sentence, wl_paragraph, wl_section})
        RecordUnit(level);
}

int32_t TWordlistParentTree::AddTextTypes(const TWordlistParentTree& text, int32_t file_number) {
    // The text's types in the order first met.
    const TTypeTable& from = *text.fTypes;
    const auto none = [](size_t) {};
    if (!from.compact.empty()) {
        const TWLCompactType* types = from.compact.data();
        return AddTypesOf(text, from.compact.size(), [types](size_t i) { return types + i; }, file_number, none);
    }
    const uint32_t* order = from.slots_in_order.data();
    const TWLTreeNode* nodes = from.nodes.data();
    return AddTypesOf(text, from.slots_in_order.size(), [order, nodes](size_t i) { return nodes + order[i]; },
                      file_number, none);
}

int32_t TWordlistParentTree::AddShardTypes(const TWordlistParentTree& text, int32_t file_number, uint32_t shard,
                                           int32_t shard_bits, uint32_t table_number,
                                           std::vector<uint64_t>& first_met) {
    const TTypeTable& from = *text.fTypes;
    // The places in text's order of the shard's types (a pass over the tags alone), then those
    // types added as AddTextTypes adds them all.
    const auto in_shard = [shard, shard_bits](uint32_t tag) {
        return shard_bits == 0 || tag >> (32 - shard_bits) == shard;
    };
    std::vector<uint32_t> places;
    const auto added_from = [&](auto at, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (in_shard(at(i)->tag))
                places.push_back(static_cast<uint32_t>(i));
        const uint64_t high = uint64_t{table_number} << 32;
        return AddTypesOf(
            text, places.size(), [&](size_t k) { return at(places[k]); }, file_number,
            [&](size_t k) { first_met.push_back(high | places[k]); });
    };
    if (!from.compact.empty()) {
        const TWLCompactType* types = from.compact.data();
        return added_from([types](size_t i) { return types + i; }, from.compact.size());
    }
    const uint32_t* order = from.slots_in_order.data();
    const TWLTreeNode* nodes = from.nodes.data();
    return added_from([order, nodes](size_t i) { return nodes + order[i]; }, from.slots_in_order.size());
}

template <typename TAt, typename TOnNew>
int32_t TWordlistParentTree::AddTypesOf(const TWordlistParentTree& text, size_t count, TAt at, int32_t file_number,
                                        TOnNew on_new) {
    int32_t added = 0;
    // A batch of keys at a time: their slots are asked for together (and the text's types of the
    // batch after), then the keys are added in order. A node's tag is the low half of its key's
    // hash, all that a look-up uses of it.
    std::array<TWordCut, kCutsPerBatch> cuts;
    for (size_t first = 0; first < count; first += kCutsPerBatch) {
        const size_t last = std::min(count, first + kCutsPerBatch);
        for (size_t i = last; i < std::min(count, last + kCutsPerBatch); ++i)
            __builtin_prefetch(at(i));
        for (size_t i = first; i < last; ++i) {
            const auto* from = at(i);
            TWordCut& cut = cuts[i - first];
            const UnicodeStringView key = text.KeyOf(*from);
            cut.key = key.data();
            cut.key_length = static_cast<int32_t>(key.size());
            cut.hash = from->tag;
            std::memcpy(cut.padded, from->units, sizeof cut.padded);
            if (!fTypes->nodes.empty())
                PrefetchNode(&fTypes->nodes[from->tag & (fTypes->nodes.size() - 1)]);
        }
        for (size_t i = first; i < last; ++i) {
            const auto* from = at(i);
            TWLTreeNode* node = &NodeOf(cuts[i - first]);
            if (node->frequency == 0) {
                node->frequency = from->frequency;
                node->n_files = from->n_files;
                node->last_file = file_number;
                ++fTypes->count;
                fTypes->slots_in_order.push_back(static_cast<uint32_t>(node - fTypes->nodes.data()));
                ++added;
                on_new(i);
                if (static_cast<size_t>(fTypes->count) * 2 > fTypes->nodes.size())
                    GrowNodes();
                continue;
            }
            node->frequency += from->frequency;
            if (node->last_file < file_number) {
                node->n_files += from->n_files;
                node->last_file = file_number;
            }
        }
    }
    fhas_defined_tags = fhas_defined_tags || text.fhas_defined_tags || text.fTypes->tags;
    return added;
}

void TWordlistParentTree::BeginTextCountedHere() {
    TTypeTable& table = *fTypes;
    table.noting = true;
    table.count_before = table.count;
    table.long_keys_before = table.long_keys.size();
    table.tags_before = table.tags;
    table.before.clear();
}

int32_t TWordlistParentTree::KeepTextCountedHere(const TWordlistParentTree& text) {
    TTypeTable& table = *fTypes;
    const int32_t added = table.noting ? table.count - table.count_before : 0;
    table.noting = false;
    // Its memory stays for the next text's notes.
    table.before.clear();
    fhas_defined_tags = fhas_defined_tags || text.fhas_defined_tags || table.tags;
    return added;
}

void TWordlistParentTree::TakeBackTextCountedHere() {
    TTypeTable& table = *fTypes;
    if (!table.noting)
        return;
    for (const TTypeTable::TTypeBefore& was : table.before) {
        TWLTreeNode& node = table.nodes[was.slot];
        node.frequency = was.frequency;
        node.n_files = was.n_files;
        node.last_file = was.last_file;
        node.last_position = was.last_position;
    }
    table.before.clear();
    // The text's new types go: the types held before are placed again in a table of the same size
    // (a look-up must not stop at a slot the new ones leave empty).
    if (table.count > table.count_before) {
        PlaceTypesAgain(static_cast<size_t>(table.count_before), table.nodes.size());
        table.count = table.count_before;
    }
    table.long_keys.resize(table.long_keys_before);
    table.tags = table.tags_before;
    table.noting = false;
    std::vector<TTypeTable::TTypeBefore>().swap(table.before);
}

// ---- TWordlistTree -------------------------------------------------------------------------------

TWordlistTree::TWordlistTree(T_WholeWordlistHolder& holder, const one_text_stats_rec& overall)
    : TWordlistParentTree(RulesOf(holder), overall), fWLH(holder) {
    ftemp_stats.Setsttr_basis(fRules.chunk_size);
    fUserFilter = AcquireUserFilterFromSettings(kWordlistFilterSymbol);
}

TWordlistTree::~TWordlistTree() = default;

TWordlistTreeRules TWordlistTree::RulesOf(const T_WholeWordlistHolder& holder) {
    const wordlist_settings_rec& settings = holder.WordlistSettings;
    const textsett_rec32& text = holder.TextSettings();
    TWordlistTreeRules rules;
    rules.min_word_length = settings.min_word_length();
    rules.max_word_length = settings.max_word_length();
    rules.exact_word_length = GetExactWordLength();
    rules.numbers_included = text.numbers_included();
    rules.tags_treatment = text.word_list_tag_treatment();
    rules.continuous_stoplist = holder.Using_Stoplist && GetContinuousStopListProcessing();
    rules.case_sensitive = GetWordlistCaseSensitive();
    rules.chunk_size = settings.token_limit() == 0 ? 1000 : settings.token_limit();
    rules.min_frequency = settings.min_word_frequency();
    // A record without a maximum (0) sets none.
    rules.max_frequency = settings.max_word_frequency() > 0 ? settings.max_word_frequency() : INT32_MAX;
    rules.lcid = text.LCID();
    rules.codepage = holder.Words().Codepage;
    return rules;
}

void TWordlistTree::BufferStarting() {
    fRunningTokens = fWLH.WordlistSettings.Get<int32_t>(4);
}

void TWordlistTree::BufferCounted() {
    fWLH.WordlistSettings.Set<int32_t>(4, static_cast<int32_t>(fRunningTokens));
}

void TWordlistTree::SetUnicode(bool Value) {
    TWordlistParentTree::SetUnicode(Value);
    fWLH.Words().SetUnicode(Value);
}

int32_t TWordlistTree::WalkIntoWordList(bool forget) {
    TQBWordList& list = fWLH.Words();
    const bool unicode = fusing_Unicode == 1;
    // The entries made so far by word and tag (a key as the tree's), so that a changed word met
    // again joins its entry whatever order the two come in.
    std::unordered_map<UnicodeString, int32_t> made;
    UnicodeString answer;
    UnicodeString key;
    int32_t entries = 0;
    bool merged = false;
    const auto walk = [&](const TWLWalkedType& type) {
        if (type.frequency < fRules.min_frequency || type.frequency > fRules.max_frequency)
            return;
        UnicodeStringView word = type.word;
        if (fUserFilter) {
            if (!fUserFilter->ChangeWord(type.word, unicode, fRules.codepage, fRules.lcid, &answer) ||
                answer.empty())
                return;
            word = answer;
            key.assign(word);
            if (!type.tag.empty()) {
                key.push_back(u'\0');
                key.append(type.tag);
            }
            if (auto it = made.find(key); it != made.end()) {
                TWordlistEntry* entry = list.WordEntry(it->second);
                entry->Data().f += type.frequency;
                list.highest_frequency = std::max(list.highest_frequency, entry->Data().f);
                merged = true;
                return;
            }
        }
        TWordlist_entry_rec rec;
        rec.n_files = type.n_files;
        rec.f = type.frequency;
        rec.w = UnicodeString(word);
        rec.prefix = UnicodeString(type.tag);
        const int32_t row = list.Add(std::make_unique<TWordlistEntry>(&list, unicode, std::move(rec)));
        ++entries;
        if (fUserFilter)
            made.emplace(key, row);
        list.highest_frequency = std::max(list.highest_frequency, type.frequency);
    };
    if (forget) {
        // Each piece goes once its entries are made: the entries take its memory.
        std::vector<TWLReleasedPiece> pieces = ReleasedTypePieces(kTypesAReleasedPiece);
        for (TWLReleasedPiece& piece : pieces) {
            for (const TWLReleasedType& type : piece.types)
                walk(type.Walked(piece.units));
            std::vector<TWLReleasedType>().swap(piece.types);
            UnicodeString().swap(piece.units);
        }
    } else {
        Traverse(walk);
    }
    if (merged)
        list.EntriesChanged();
    return entries;
}

// ---- The walk on several threads -----------------------------------------------------------------

void RunShares(int32_t shares, const std::function<void(int32_t)>& work) {
    std::vector<std::exception_ptr> failures(static_cast<size_t>(shares));
    const auto run = [&](int32_t share) {
        try {
            work(share);
        } catch (...) {
            failures[static_cast<size_t>(share)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(shares));
    int32_t started = 1;
    try {
        for (; started < shares; ++started)
            helpers.emplace_back(run, started);
    } catch (const std::system_error&) {
        // No more threads to be had: the calling thread does the shares left.
    }
    run(0);
    for (int32_t share = started; share < shares; ++share)
        run(share);
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

std::pair<size_t, size_t> ShareOf(size_t n, int32_t share, int32_t shares) {
    return {n * static_cast<size_t>(share) / static_cast<size_t>(shares),
            n * static_cast<size_t>(share + 1) / static_cast<size_t>(shares)};
}

namespace {

// Below this many types a share, more threads cost more to start than they save.
constexpr int64_t kTypesPerWalkThread = 16384;

// The threads of a walk of count types, at most threads.
int32_t WalkThreads(int64_t count, int32_t threads) {
    return static_cast<int32_t>(std::clamp<int64_t>(count / kTypesPerWalkThread, 1, std::max(1, threads)));
}

// Merges sorted runs pairwise, the pairs of a round on threads, until one run is left.
template <class T, class Less>
std::vector<T> MergedRuns(std::vector<std::vector<T>> runs, const Less& less) {
    while (runs.size() > 1) {
        std::vector<std::vector<T>> merged((runs.size() + 1) / 2);
        RunShares(static_cast<int32_t>(merged.size()), [&](int32_t pair) {
            const auto p = static_cast<size_t>(pair);
            std::vector<T>& a = runs[2 * p];
            if (2 * p + 1 >= runs.size()) {
                merged[p] = std::move(a);
                return;
            }
            std::vector<T>& b = runs[2 * p + 1];
            merged[p].reserve(a.size() + b.size());
            std::merge(std::make_move_iterator(a.begin()), std::make_move_iterator(a.end()),
                       std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()),
                       std::back_inserter(merged[p]), less);
            std::vector<T>().swap(a);
            std::vector<T>().swap(b);
        });
        runs = std::move(merged);
    }
    return runs.empty() ? std::vector<T>{} : std::move(runs.front());
}

} // namespace

void TWordlistParentTree::TakeShardTypes(const std::vector<TWordlistParentTree*>& shards,
                                         const std::vector<std::vector<uint64_t>>& first_met, int32_t threads) {
    TTypeTable& table = *fTypes;
    if (table.count != 0)
        throw std::logic_error("the shards' types go into a tree without types");
    // The order first met across the shards (each shard's in its own order first met already):
    // each type as its shard and its place in that shard's order.
    size_t total = 0;
    for (const TWordlistParentTree* shard : shards)
        total += shard->fTypes->slots_in_order.size();
    std::vector<std::pair<uint32_t, uint32_t>> order;
    order.reserve(total);
    std::vector<size_t> next(shards.size(), 0);
    for (size_t k = 0; k < total; ++k) {
        size_t best = shards.size();
        for (size_t s = 0; s < shards.size(); ++s) {
            if (next[s] < first_met[s].size() &&
                (best == shards.size() || first_met[s][next[s]] < first_met[best][next[best]]))
                best = s;
        }
        order.emplace_back(static_cast<uint32_t>(best), static_cast<uint32_t>(next[best]++));
    }
    // The shards' long keys one after another.
    std::vector<uint32_t> long_keys_at(shards.size(), 0);
    table.long_keys.clear();
    for (size_t s = 0; s < shards.size(); ++s) {
        const UnicodeString& units = shards[s]->fTypes->long_keys;
        if (table.long_keys.size() + units.size() >= UINT32_MAX)
            throw std::length_error("too many word types to count");
        long_keys_at[s] = static_cast<uint32_t>(table.long_keys.size());
        table.long_keys += units;
    }
    // A table at most half full, as it would have grown to.
    size_t slots = 4096;
    while (slots < total * 2) {
        if (slots >= (size_t{1} << 31))
            throw std::length_error("too many word types to count");
        slots *= 2;
    }
    decltype(table.nodes)().swap(table.nodes);
    table.nodes.resize(slots);
    table.slots_in_order.assign(total, 0);
    const size_t mask = slots - 1;
    const auto node_at = [&](size_t k) -> const TWLTreeNode& {
        const TTypeTable& from = *shards[order[k].first]->fTypes;
        return from.nodes[from.slots_in_order[order[k].second]];
    };
    // The types placed on threads, each a share of the order: a slot is taken by setting its
    // length (0 for an empty slot) where it is still 0, so that every type gets a slot of its own
    // whatever the threads' pace; where each lands does not change the walk's order, which follows
    // the keys and the order first met.
    RunShares(WalkThreads(static_cast<int64_t>(total), threads), [&](int32_t share) {
        const auto [from, to] = ShareOf(total, share, WalkThreads(static_cast<int64_t>(total), threads));
        for (size_t k = from; k < to; ++k) {
            // The nodes lie all over the shards' tables and their slots all over this one: those a
            // little ahead are asked for meanwhile.
            if (k + 32 < to)
                PrefetchNode(&node_at(k + 32));
            if (k + 16 < to)
                __builtin_prefetch(&table.nodes[node_at(k + 16).tag & mask]);
            TWLTreeNode type = node_at(k);
            if (type.length > kWLInlineUnits) {
                uint32_t offset;
                std::memcpy(&offset, type.units, sizeof offset);
                offset += long_keys_at[order[k].first];
                std::memcpy(type.units, &offset, sizeof offset);
            }
            size_t at = type.tag & mask;
            for (;; at = (at + 1) & mask) {
                uint32_t empty = 0;
                if (std::atomic_ref<uint32_t>(table.nodes[at].length).compare_exchange_strong(empty, type.length))
                    break;
            }
            TWLTreeNode& node = table.nodes[at];
            node.tag = type.tag;
            std::memcpy(node.units, type.units, sizeof node.units);
            node.frequency = type.frequency;
            node.n_files = type.n_files;
            node.last_file = type.last_file;
            node.last_position = type.last_position;
            table.slots_in_order[k] = static_cast<uint32_t>(at);
        }
    });
    table.count = static_cast<int32_t>(total);
    for (TWordlistParentTree* shard : shards) {
        fhas_defined_tags = fhas_defined_tags || shard->fhas_defined_tags;
        table.tags = table.tags || shard->fTypes->tags;
        shard->ForgetTable();
    }
}

std::vector<TWLReleasedType> TWordlistParentTree::ReleasedTypesOnThreads(UnicodeString& units, int32_t threads) {
    const int32_t shares = WalkThreads(fTypes->count, threads);
    if (shares <= 1)
        return ReleasedTypes(units);
    // The types shared out in the order first met.
    const std::vector<uint32_t>& in_order = fTypes->slots_in_order;
    const size_t slots = in_order.size();
    // Each share's units, then where each share's go in units, sized whole first (the views
    // taken into it stay valid).
    std::vector<size_t> share_start(static_cast<size_t>(shares) + 1, 0);
    RunShares(shares, [&](int32_t share) {
        const auto [from, to] = ShareOf(slots, share, shares);
        size_t total = 0;
        for (size_t at = from; at < to; ++at)
            total += fTypes->nodes[in_order[at]].length;
        share_start[static_cast<size_t>(share) + 1] = total;
    });
    std::partial_sum(share_start.begin(), share_start.end(), share_start.begin());
    if (share_start.back() > UINT32_MAX)
        throw std::length_error("too many word types to count");
    units.clear();
    units.resize(share_start.back());
    // A type as it is sorted: its key copied into units, the numbers the walk hands on, and what it
    // is sorted by (UTF-16: the first twelve units, zero-padded so that a key's prefix comes
    // before it, four to a number; 8-bit: its forms in the list's code page), so that the sort
    // and the merges need not go back to the table.
    struct TSorted {
        UnicodeStringView key;
        int32_t frequency;
        int32_t n_files;
    };
    struct TSortedWide : TSorted {
        std::array<uint64_t, 3> prefix;
    };
    struct TSortedNarrow : TSorted {
        int32_t first_met;
        std::string form;
    };
    // Each share's types, copied out and sorted on its thread, then merged.
    const auto sorted = [&](auto kind, const auto& less) {
        using TKind = decltype(kind);
        std::vector<std::vector<TKind>> runs(static_cast<size_t>(shares));
        RunShares(shares, [&](int32_t share) {
            const auto [from, to] = ShareOf(slots, share, shares);
            std::vector<TKind>& run = runs[static_cast<size_t>(share)];
            run.reserve(static_cast<size_t>(fTypes->count) / static_cast<size_t>(shares) * 5 / 4);
            size_t at_units = share_start[static_cast<size_t>(share)];
            for (size_t at = from; at < to; ++at) {
                if (at + 16 < to)
                    PrefetchNode(&fTypes->nodes[in_order[at + 16]]);
                const TWLTreeNode& node = fTypes->nodes[in_order[at]];
                const UnicodeStringView from_key = KeyOf(node);
                std::copy(from_key.begin(), from_key.end(), units.begin() + static_cast<std::ptrdiff_t>(at_units));
                TKind& type = run.emplace_back();
                type.key = UnicodeStringView(units.data() + at_units, from_key.size());
                at_units += from_key.size();
                type.frequency = node.frequency;
                type.n_files = node.n_files;
                if constexpr (std::is_same_v<TKind, TSortedWide>) {
                    type.prefix = {};
                    for (size_t i = 0; i < 12; ++i)
                        type.prefix[i / 4] = (type.prefix[i / 4] << 16) |
                                             (i < type.key.size() ? static_cast<uint64_t>(type.key[i]) : 0);
                } else {
                    type.first_met = static_cast<int32_t>(at);
                    const auto [word, tag] = SplitKey(type.key);
                    type.form = ConvertedFromWideString(word, fRules.codepage);
                    if (!tag.empty()) {
                        type.form.push_back('\0');
                        type.form += ConvertedFromWideString(tag, fRules.codepage);
                    }
                }
            }
            std::sort(run.begin(), run.end(), less);
        });
        std::vector<TKind> merged = MergedRuns(std::move(runs), less);
        return std::vector<TSorted>(merged.begin(), merged.end());
    };
    std::vector<TSorted> order;
    if (fusing_Unicode == 1) {
        // UTF-16 units, ordinal, as NodesInOrder.
        order = sorted(TSortedWide{}, [](const TSortedWide& a, const TSortedWide& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return a.key < b.key;
        });
    } else {
        // The 8-bit forms byte by byte, equal forms in the order first met, as NodesInOrder.
        order = sorted(TSortedNarrow{}, [](const TSortedNarrow& a, const TSortedNarrow& b) {
            const int c = a.form.compare(b.form);
            return c != 0 ? c < 0 : a.first_met < b.first_met;
        });
    }
    std::vector<TWLReleasedType> types(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        types[i].key_at = static_cast<uint32_t>(order[i].key.data() - units.data());
        types[i].key_length = static_cast<uint32_t>(order[i].key.size());
        types[i].frequency = order[i].frequency;
        types[i].n_files = order[i].n_files;
    }
    Clear();
    decltype(fTypes->nodes)().swap(fTypes->nodes);
    UnicodeString().swap(fTypes->long_keys);
    std::vector<uint32_t>().swap(fTypes->slots_in_order);
    return types;
}

int32_t TWordlistTree::WalkIntoWordListOnThreads(int32_t threads) {
    // A filter's changed words may join entries made before them: one thread, in order.
    if (fUserFilter || WalkThreads(Counter(), threads) <= 1)
        return WalkIntoWordList(true);
    TQBWordList& list = fWLH.Words();
    const bool unicode = fusing_Unicode == 1;
    UnicodeString units;
    const std::vector<TWLReleasedType> types = ReleasedTypesOnThreads(units, threads);
    // The entries are made on the threads; the list takes them here, in order.
    std::vector<std::unique_ptr<TWordlistEntry>> made(types.size());
    const int32_t shares = WalkThreads(static_cast<int64_t>(types.size()), threads);
    RunShares(shares, [&](int32_t share) {
        const auto [from, to] = ShareOf(types.size(), share, shares);
        for (size_t i = from; i < to; ++i) {
            const TWLWalkedType type = types[i].Walked(units);
            if (type.frequency < fRules.min_frequency || type.frequency > fRules.max_frequency)
                continue;
            TWordlist_entry_rec rec;
            rec.n_files = type.n_files;
            rec.f = type.frequency;
            rec.w = UnicodeString(type.word);
            rec.prefix = UnicodeString(type.tag);
            made[i] = std::make_unique<TWordlistEntry>(&list, unicode, std::move(rec));
        }
    });
    int32_t entries = 0;
    for (std::unique_ptr<TWordlistEntry>& entry : made) {
        if (!entry)
            continue;
        const int32_t frequency = entry->Data().f;
        list.Add(std::move(entry));
        ++entries;
        list.highest_frequency = std::max(list.highest_frequency, frequency);
    }
    return entries;
}

void TWordlistParentTree::CompactTypes() {
    TTypeTable& table = fOwnTypes;
    if (fTypes != &table || table.count == 0 || !table.compact.empty())
        return;
    const auto count = static_cast<size_t>(table.count);
    // A whole power of two of bytes, so that the memory of one group's records fits the next's.
    table.compact.reserve(std::bit_ceil(count * sizeof(TWLCompactType)) / sizeof(TWLCompactType));
    for (size_t i = 0; i < count; ++i) {
        // The nodes lie all over the table: those a little ahead are asked for meanwhile.
        if (i + 16 < count)
            PrefetchNode(&table.nodes[table.slots_in_order[i + 16]]);
        const TWLTreeNode& node = table.nodes[table.slots_in_order[i]];
        TWLCompactType& type = table.compact.emplace_back();
        type.tag = node.tag;
        type.length = node.length;
        std::memcpy(type.units, node.units, sizeof type.units);
        type.frequency = node.frequency;
        type.n_files = node.n_files;
    }
    decltype(table.nodes)().swap(table.nodes);
    std::vector<uint32_t>().swap(table.slots_in_order);
}

} // namespace phrasel
