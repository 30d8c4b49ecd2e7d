// The sorts of the concordance-line list: the thirty sort codes, the compare and the base value of
// each, and the operations that set up one, two or three stages. The three-level machinery of the
// result lists (framework/sorting.cpp) does the sorting.
//
// Each stage's compare is bound with its code, its position code (word sorts) and its stage, so a
// compare never depends on state that another stage's base has changed. SetBase reads the code of
// a stage from the sort settings' item index, which BindSortStage keeps equal to the document's
// sort code and which travels with the settings through the undo of a sort.

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/conc_lines.h"
#include "engine/derived_lists.h"
#include "engine/line_helpers.h"
#include "engine/run_workers.h"
#include "engine/stretch_threads.h"
#include "framework/result_list_parts.h"
#include "framework/sorting.h"
#include "framework/undo.h"
#include "platform/compare.h"
#include "platform/dates.h"
#include "platform/locale.h"
#include "platform/progress.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

const TPhraselEntryRec& RecordOf(TQBBaseListObject* e) {
    return static_cast<TConcordanceEntry*>(e)->data();
}

// The characters of a word of a line: empty for no word, clipped to the line, so that a missing
// word or a record that does not fit its line compares as the empty word. The view is into the
// line or into buffer (TConcLineText::View).
UnicodeStringView WordIn(const TPhraselEntryRec& r, const TSortInfoRec& s, UnicodeString& buffer) {
    if (s.word_length <= 0)
        return {};
    const int64_t start = static_cast<int64_t>(r.midpoint) + s.start_position;
    if (start < 0)
        return {};
    return r.conc_line.View(static_cast<size_t>(start), static_cast<size_t>(s.word_length), buffer);
}

// The word at a position code; the fixed places are read in place.
UnicodeStringView WordAtSpan(const TPhraselEntryRec& r, int32_t span, UnicodeString& buffer) {
    if (span >= kSpanL5 && span <= kSpanR5)
        return WordIn(r, r.fixed_sort_positions[static_cast<size_t>(span - kSpanL5)], buffer);
    return WordIn(r, SortInfoOfCode(r, span), buffer);
}

// The first context word of a line.
UnicodeStringView FirstContextWord(const TPhraselEntryRec& r, UnicodeString& buffer) {
    if (r.other_context_words.Empty())
        return {};
    return WordIn(r, r.other_context_words.Items().front(), buffer);
}

UnicodeStringView TagContextForSort(const TPhraselEntryRec& r) {
    return TextPointerAt(r.TagContext(), r.tag_context_sort_Ptrpos);
}

// The number of the unit (1 sentence .. 4 section) a unit sort code names.
int32_t UnitOfNumberCode(int32_t code) {
    return (code - kConcSortSentence) / 2 + 1;
}

int32_t UnitOfPositionCode(int32_t code) {
    return (code - kConcSortInSentence) / 2 + 1;
}

// The codes that compare a number of the record: the tag distance, the percentage, the word number
// and the unit numbers.
bool IsIntegerCode(int32_t code) {
    return code == kConcSortTagDistance || code == kConcSortPercentOfFile || code == kConcSortWordNumber ||
           code == kConcSortSentence || code == kConcSortParagraph || code == kConcSortHeading ||
           code == kConcSortSection;
}

int32_t IntegerOfCode(const TPhraselEntryRec& r, int32_t code) {
    switch (code) {
    case kConcSortTagDistance:
        return r.tag_context_distance_from_SW;
    case kConcSortPercentOfFile:
        return r.percent_of_file;
    case kConcSortWordNumber:
        return r.word_num;
    default:
        return r.extras.UnitNumber(UnitOfNumberCode(code));
    }
}

// ---- Collation ranks ------------------------------------------------------------------------------

// With several threads, the fewest distinct texts a thread makes the keys of and sorts.
constexpr size_t kTextsPerRankStretch = 4096;

// Sort keys come from the very collator CompareStringByFlags uses for the same locale and flags,
// so that keyed and plain compares order words alike.
UCollator* KeyCollator(uint32_t lcid, uint32_t flags) {
    return CollatorByFlags(lcid, flags);
}

// The ranks of n items in the order of a three-way compare of their indexes: items the compare
// finds equal share a rank.
template <typename TCompare>
std::vector<uint32_t> RanksInOrder(size_t n, const TCompare& compare, size_t stretches = 1) {
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    if (stretches > 1)
        // Equal items by their indexes, so that no two are equivalent: the ranks are the same.
        SortInStretches(
            order,
            [&](uint32_t a, uint32_t b) {
                const int c = compare(a, b);
                return c != 0 ? c < 0 : a < b;
            },
            stretches);
    else
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
    std::vector<uint32_t> ranks(n, 0);
    uint32_t rank = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && compare(order[i - 1], order[i]) != 0)
            ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

// The ranks of n texts (text(i) the i-th) by the keys of the collator collator() gives on the
// thread that calls it (ordinal without one), the keys made and sorted in up to stretches
// stretches on threads of their own: texts the collator finds equal share a rank.
template <class TText, class TCollator>
std::vector<uint32_t> RanksOfTexts(size_t n, const TText& text_of, const TCollator& collator, int32_t stretches) {
    if (n == 0)
        return {};
    UCollator* const coll = collator();
    const int32_t parts = coll ? std::clamp<int32_t>(static_cast<int32_t>(n / kTextsPerRankStretch), 1,
                                                     std::max(stretches, 1))
                               : 1;
    // The sort keys, one after another, and where each starts; each stretch's keys made on its
    // own thread (with its own collator), then put after one another.
    std::string keys;
    std::vector<size_t> starts(n + 1, 0);
    if (coll) {
        std::vector<std::string> part_keys(static_cast<size_t>(parts));
        const auto first_of = [&](int32_t part) { return n * static_cast<size_t>(part) / static_cast<size_t>(parts); };
        RunStretchesOnThreads(parts, [&](int32_t part) {
            UCollator* const own = part == 0 ? coll : collator();
            std::string& made = part_keys[static_cast<size_t>(part)];
            std::string key(64, '\0');
            for (size_t i = first_of(part); i < first_of(part + 1); ++i) {
                const UnicodeStringView text = text_of(i);
                const auto* units = reinterpret_cast<const UChar*>(text.data());
                const auto length = static_cast<int32_t>(text.size());
                int32_t needed = ucol_getSortKey(own, units, length, reinterpret_cast<uint8_t*>(key.data()),
                                                 static_cast<int32_t>(key.size()));
                if (needed > static_cast<int32_t>(key.size())) {
                    key.resize(static_cast<size_t>(needed));
                    needed = ucol_getSortKey(own, units, length, reinterpret_cast<uint8_t*>(key.data()),
                                             static_cast<int32_t>(key.size()));
                }
                made.append(key.data(), static_cast<size_t>(std::max(0, needed)));
                // Where the key ends in its stretch's keys.
                starts[i + 1] = made.size();
            }
        });
        size_t total = 0;
        for (const std::string& made : part_keys)
            total += made.size();
        keys.reserve(total);
        for (int32_t part = 0; part < parts; ++part) {
            const size_t offset = keys.size();
            for (size_t i = first_of(part); i < first_of(part + 1); ++i)
                starts[i + 1] += offset;
            keys += part_keys[static_cast<size_t>(part)];
            std::string().swap(part_keys[static_cast<size_t>(part)]);
        }
    }
    // Each key's first eight bytes (zeros past its end) as a number, most significant first:
    // two keys whose heads differ compare as their heads do, so most compares read no key.
    std::vector<uint64_t> heads(coll ? n : 0);
    for (size_t i = 0; i < heads.size(); ++i) {
        unsigned char head[8] = {};
        std::memcpy(head, keys.data() + starts[i], std::min<size_t>(8, starts[i + 1] - starts[i]));
        uint64_t value = 0;
        for (const unsigned char byte : head)
            value = value << 8 | byte;
        heads[i] = value;
    }
    const auto compare = [&](uint32_t a, uint32_t b) -> int {
        if (!coll)
            return text_of(a).compare(text_of(b));
        if (heads[a] != heads[b])
            return heads[a] < heads[b] ? -1 : 1;
        const size_t la = starts[a + 1] - starts[a];
        const size_t lb = starts[b + 1] - starts[b];
        const int c = std::memcmp(keys.data() + starts[a], keys.data() + starts[b], std::min(la, lb));
        return c != 0 ? c : (la < lb ? -1 : (la > lb ? 1 : 0));
    };
    return RanksInOrder(n, compare, static_cast<size_t>(parts));
}

// The distinct texts of a stage, each with its index (in the order first met), and their ranks.
// Most words of a stage are repeats of a few thousand forms, so a form met before costs a hash, a
// slot and one compare. The texts stand one after another in one pool, each after its index and
// length (two units each), so that the slot and the pool are the only places read; a slot holds
// the top kTagBits bits of the text's hash and its place in the pool + 1 (0 is an empty slot).
class TDistinctTexts {
public:
    TDistinctTexts() : fSlots(kFirstSlots, 0) {}

    static uint64_t HashOf(UnicodeStringView text) {
        // An empty view may have no data: HashOfBytes copies from where it points even then.
        static constexpr char16_t kNoUnit = 0;
        return HashOfBytes(text.empty() ? &kNoUnit : text.data(), text.size() * sizeof(char16_t));
    }
    // A hint: the slot where a text of this hash is looked for first.
    void PrefetchSlot(uint64_t hash) const { __builtin_prefetch(&fSlots[hash & (fSlots.size() - 1)]); }
    // A hint: the pool's text in that slot, if any.
    void PrefetchText(uint64_t hash) const {
        if (const uint64_t slot = fSlots[hash & (fSlots.size() - 1)]; slot != 0)
            __builtin_prefetch(fPool.data() + ((slot & kPlaceMask) - 1));
    }

    uint32_t IndexOf(UnicodeStringView text) { return IndexOf(text, HashOf(text)); }
    // The index of text, whose HashOf is hash. Inline where it is called (the walk's look-up of a
    // form met before is a few compares); a new text is added out of line.
    __attribute__((always_inline)) uint32_t IndexOf(UnicodeStringView text, uint64_t hash) {
        const uint64_t tag = hash >> (64 - kTagBits) << kPlaceBits;
        const size_t mask = fSlots.size() - 1;
        size_t at = hash & mask;
        for (; fSlots[at] != 0; at = (at + 1) & mask) {
            const uint64_t slot = fSlots[at];
            if ((slot & ~kPlaceMask) != tag)
                continue;
            const char16_t* held = fPool.data() + ((slot & kPlaceMask) - 1);
            // Words are short: a loop, not a call.
            const size_t length = TwoUnits(held + 2);
            if (length != text.size())
                continue;
            size_t k = 0;
            while (k < length && held[kHeadUnits + k] == text[k])
                ++k;
            if (k == length)
                return TwoUnits(held);
        }
        return Add(text, at, tag);
    }

    size_t Count() const { return fPlaces.size(); }
    UnicodeStringView Text(uint32_t index) const {
        const char16_t* held = fPool.data() + fPlaces[index];
        return UnicodeStringView(held + kHeadUnits, TwoUnits(held + 2));
    }

    // The rank of each distinct text by index.
    std::vector<uint32_t> Ranks(uint32_t lcid, uint32_t flags) const {
        return RanksOfTexts(
            Count(), [this](size_t i) { return Text(static_cast<uint32_t>(i)); },
            [&] { return KeyCollator(lcid, flags); }, 1);
    }

private:
    static constexpr size_t kFirstSlots = 256;
    static constexpr int kTagBits = 24;
    static constexpr int kPlaceBits = 64 - kTagBits;
    static constexpr uint64_t kPlaceMask = (uint64_t{1} << kPlaceBits) - 1;
    // The index and the length before each text.
    static constexpr size_t kHeadUnits = 4;

    static uint32_t TwoUnits(const char16_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 16; }
    // Adds text, whose hash gives tag, in the empty slot at; answers its index.
    __attribute__((noinline)) uint32_t Add(UnicodeStringView text, size_t at, uint64_t tag) {
        const auto index = static_cast<uint32_t>(fPlaces.size());
        const size_t place = fPool.size();
        if (place + 1 > kPlaceMask || text.size() > UINT32_MAX)
            throw std::length_error("too many distinct words to sort");
        AppendTwoUnits(index);
        AppendTwoUnits(static_cast<uint32_t>(text.size()));
        fPool.append(text);
        fPlaces.push_back(place);
        fSlots[at] = tag | (place + 1);
        // At most half the slots full, so that a probe ends soon.
        if (fPlaces.size() * 2 > fSlots.size())
            Grow();
        return index;
    }
    void AppendTwoUnits(uint32_t value) {
        fPool.push_back(static_cast<char16_t>(value & 0xFFFF));
        fPool.push_back(static_cast<char16_t>(value >> 16));
    }
    // Twice the slots; each text placed again by its hash (the tags keep too few bits for that).
    void Grow() {
        std::vector<uint64_t> grown(fSlots.size() * 2, 0);
        const size_t mask = grown.size() - 1;
        for (size_t place : fPlaces) {
            const char16_t* held = fPool.data() + place;
            const uint64_t hash = HashOf(UnicodeStringView(held + kHeadUnits, TwoUnits(held + 2)));
            size_t at = hash & mask;
            while (grown[at] != 0)
                at = (at + 1) & mask;
            grown[at] = hash >> (64 - kTagBits) << kPlaceBits | (place + 1);
        }
        fSlots = std::move(grown);
    }

    std::vector<uint64_t> fSlots;
    UnicodeString fPool;
    // Where each text's index stands in the pool, by index.
    std::vector<size_t> fPlaces;
};

// The ranks of whole lines: lines are nearly all distinct and long, so each keeps only the first
// bytes of its sort key, and two lines whose first bytes do not decide are compared by collation.
constexpr int32_t kLineKeyBytes = 16;

struct TLineKey {
    uint8_t bytes[kLineKeyBytes];
    uint8_t length;
};

std::vector<uint32_t> RanksOfLines(uint32_t lcid, uint32_t flags,
                                   const std::vector<const TConcLineText*>& lines) {
    const size_t n = lines.size();
    UCollator* coll = KeyCollator(lcid, flags);
    std::vector<TLineKey> keys(n);
    UnicodeString buffer;
    for (size_t i = 0; i < n && coll; ++i) {
        const UnicodeStringView text = lines[i]->View(buffer);
        UCharIterator iter;
        uiter_setString(&iter, reinterpret_cast<const UChar*>(text.data()),
                        static_cast<int32_t>(text.size()));
        uint32_t state[2] = {0, 0};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t got = ucol_nextSortKeyPart(coll, &iter, state, keys[i].bytes, kLineKeyBytes, &status);
        keys[i].length = static_cast<uint8_t>(U_SUCCESS(status) ? std::clamp(got, 0, kLineKeyBytes) : 0);
    }
    UnicodeString left;
    UnicodeString right;
    const auto compare = [&](uint32_t a, uint32_t b) -> int32_t {
        const TLineKey& ka = keys[a];
        const TLineKey& kb = keys[b];
        if (coll) {
            const int c = std::memcmp(ka.bytes, kb.bytes, std::min(ka.length, kb.length));
            if (c != 0)
                return c < 0 ? -1 : 1;
            // Two whole keys alike: the lines are equal.
            if (ka.length == kb.length && ka.length < kLineKeyBytes)
                return 0;
        }
        return CompareStringByFlags(lcid, flags, lines[a]->View(left), lines[b]->View(right));
    };
    return RanksInOrder(n, compare);
}

// Puts into place i of list the reference that was at place row(order[i]). The references move
// by exchanges, which leave their counts alone, through a second array: in place, cycle by cycle,
// every step would reach into order at random too, and that costs more than the array's room
// (which the ranks, freed by then, leave free).
template <typename TOrder, typename TRow>
void MoveRowsIntoOrder(TQBEntryRef* list, const std::vector<TOrder>& order, const TRow& row) {
    std::vector<TQBEntryRef> ordered(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        swap(ordered[i], list[static_cast<size_t>(row(order[i]))]);
    for (size_t i = 0; i < order.size(); ++i)
        swap(list[i], ordered[i]);
}

// The lines of a batch of the walk that takes the words of the lines to rank.
constexpr int32_t kBatchRows = 16;
// The units of the stretch of a line that holds its words at fixed places, copied into the batch's
// own room when they are at most this many.
constexpr size_t kStretchUnits = 64;
// With several threads, the walk goes in stretches of at least this many lines, one a thread.
constexpr int32_t kRowsPerSortStretch = 4096;
constexpr int32_t kMaxSortStretches = 64;
// With several threads, the walk that clears the highlights and counts the lines of each search
// word goes in stretches of at least this many lines; the lines hinted this far ahead.
constexpr int32_t kRowsPerRecountStretch = 65536;
constexpr int32_t kRecountAhead = 8;

// Sorts values by their bits from bit low up, values equal in those bits keeping their order:
// std::sort of the whole values when they are few (the bits below low must then be in ascending
// order), else a radix sort of kRadixBits a pass from the lowest bits up, each pass stable, that
// skips a pass in which every value has the same digit. The radix sort takes a second array of the
// values' size.
constexpr int32_t kRadixBits = 11;
constexpr size_t kRadixMinimum = 1024;

void SortByBitsAbove(std::vector<uint64_t>& values, int32_t low) {
    const size_t n = values.size();
    if (n < kRadixMinimum) {
        std::sort(values.begin(), values.end());
        return;
    }
    uint64_t high = 0;
    for (const uint64_t v : values)
        high |= v;
    const int32_t bits = std::max(0, static_cast<int32_t>(std::bit_width(high)) - low);
    const int32_t passes = (bits + kRadixBits - 1) / kRadixBits;
    if (passes == 0)
        return;
    constexpr size_t kBuckets = size_t{1} << kRadixBits;
    constexpr uint64_t kDigit = kBuckets - 1;
    std::vector<size_t> counts(static_cast<size_t>(passes) * kBuckets, 0);
    for (const uint64_t v : values)
        for (int32_t p = 0; p < passes; ++p)
            ++counts[static_cast<size_t>(p) * kBuckets + ((v >> (low + p * kRadixBits)) & kDigit)];
    std::vector<uint64_t> other(n);
    uint64_t* from = values.data();
    uint64_t* to = other.data();
    for (int32_t p = 0; p < passes; ++p) {
        size_t* at = &counts[static_cast<size_t>(p) * kBuckets];
        const int32_t shift = low + p * kRadixBits;
        if (at[(from[0] >> shift) & kDigit] == n)
            continue;
        size_t sum = 0;
        for (size_t b = 0; b < kBuckets; ++b)
            sum += std::exchange(at[b], sum);
        for (size_t i = 0; i < n; ++i)
            to[at[(from[i] >> shift) & kDigit]++] = from[i];
        std::swap(from, to);
    }
    if (from != values.data())
        values.swap(other);
}

// The codes whose compares are keyed.
bool IsWordCode(int32_t code) {
    return code >= kConcSortWordL5 && code <= kConcSortContextWord;
}

} // namespace

std::vector<uint32_t> CollationRanks(uint32_t lcid, uint32_t flags,
                                     std::span<const UnicodeStringView> texts) {
    TDistinctTexts distinct;
    std::vector<uint32_t> ranks;
    ranks.reserve(texts.size());
    for (const UnicodeStringView text : texts)
        ranks.push_back(distinct.IndexOf(text));
    const std::vector<uint32_t> rank_of = distinct.Ranks(lcid, flags);
    for (uint32_t& r : ranks)
        r = rank_of[r];
    return ranks;
}

int32_t SortSpanFromSort(int32_t code) {
    if (code < kConcSortWordL5 || code > kConcSortWordR5)
        return -1;
    return kSpanL5 + code;
}

// ---- Binding ------------------------------------------------------------------------------------

void TConcordanceList::SetStageCompareFlags(TSortLevel stage) {
    uint32_t flags = static_cast<uint32_t>(my_default_sort());
    if (!fpatrao->Settings().sort_case_sensitive(stage))
        flags |= kNormIgnoreCase;
    fSpecialCmpFlags[stage] = flags;
}

TQBBaseListSortCompare TConcordanceList::CompareOfCode(int32_t code, TSortLevel stage) {
    if (code >= kConcSortWordL5 && code <= kConcSortWordR5) {
        const int32_t span = SortSpanFromSort(code);
        return [this, code, span, stage](TQBBaseListObject* e) {
            if (const int32_t keyed = KeyedComparison(e, code, stage); keyed != kNotKeyed)
                return keyed;
            const UnicodeStringView word = WordAtSpan(RecordOf(e), span, fWordScratch);
            const UnicodeStringView base =
                base_compare_pointer.substr(0, static_cast<size_t>(std::max(0, base_compare_int)));
            return CompareStringByFlags(fLCID, fSpecialCmpFlags[stage], word, base);
        };
    }
    if (IsIntegerCode(code))
        return [this, code](TQBBaseListObject* e) {
            return IntegerComparison(IntegerOfCode(RecordOf(e), code));
        };
    switch (code) {
    case kConcSortContextWord:
        return [this, stage](TQBBaseListObject* e) {
            if (const int32_t keyed = KeyedComparison(e, kConcSortContextWord, stage); keyed != kNotKeyed)
                return keyed;
            return Compare2Strings(FirstContextWord(RecordOf(e), fWordScratch), base_compare_widestring);
        };
    case kConcSortSet:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    case kConcSortFile:
        return [this](TQBBaseListObject* e) {
            const int32_t num = RecordOf(e).filename_num;
            // Lines of one file have one name.
            if (num == fBaseFilenameNum)
                return 0;
            return WideStringComparison(FileNameOfLine(num));
        };
    case kConcSortDate:
        return [this](TQBBaseListObject* e) {
            return CompareJulianDates(RecordOf(e).textfile_date, base_compare_textDate);
        };
    case kConcSortTagContext:
        return [this](TQBBaseListObject* e) {
            return comparefunct(fLCID, TagContextForSort(RecordOf(e)), base_compare_pointer);
        };
    case kConcSortInSentence:
    case kConcSortInParagraph:
    case kConcSortInHeading:
    case kConcSortInSection: {
        const auto unit = static_cast<uint8_t>(UnitOfPositionCode(code));
        return [this, unit](TQBBaseListObject* e) {
            return FloatComparison(
                UnitPositionValue(RecordOf(e).extras, fpatrao->Settings().ShowRawNumbers(), unit));
        };
    }
    case kConcSortMeanWordRank:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(MeanWordRank(RecordOf(e), fpatrao->ReferenceWordList()));
        };
    case kConcSortHighlight:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(HighlightCount(*static_cast<TConcordanceEntry*>(e)));
        };
    case kConcSortLine:
        return [this, stage](TQBBaseListObject* e) {
            if (const int32_t keyed = KeyedComparison(e, kConcSortLine, stage); keyed != kNotKeyed)
                return keyed;
            return comparefunct(fLCID, RecordOf(e).conc_line.View(fLineScratch), base_compare_pointer);
        };
    default:
        return {};
    }
}

void TConcordanceList::BindSortStage(int32_t code, TSortLevel stage, TSortSettings& settings) {
    if (stage >= TSortSettings::kLevels)
        throw EListError("a concordance sort has three stages");
    if (stage == 0)
        settings.main_sort_is_alphabetical = false;
    TConcSettingsRec32& document = fpatrao->Settings();
    document.Setsort_codes(stage, static_cast<uint8_t>(std::clamp(code, 0, 255)));
    if (code < 0 || code >= kConcSortCodes)
        return;
    settings.mainsorts[stage] = CompareOfCode(code, stage);
    settings.ThreeWaysortItemIndexes[stage] = code;
    if (code <= kConcSortWordR5) {
        SetStageCompareFlags(stage);
        if (stage == 0)
            settings.main_sort_is_alphabetical = true;
    } else if (code == kConcSortContextWord || code == kConcSortHighlight) {
        SetStageCompareFlags(stage);
    } else if (code == kConcSortFile && stage + 1 < TSortSettings::kLevels) {
        // Lines of one file follow each other by word number, in the same direction.
        settings.ascending_orders[stage + 1] = settings.ascending_orders[stage];
        document.Setsort_codes(stage + 1, kConcSortWordNumber);
    }
}

int32_t TConcordanceList::CurrentMainSort() const {
    return fpatrao->Settings().sort_codes(0);
}

void TConcordanceList::SetCurrentMainSort(int32_t code) {
    TConcSettingsRec32& document = fpatrao->Settings();
    document.Setsort_codes(0, static_cast<uint8_t>(std::clamp(code, 0, 255)));
    TSortSettings settings = SortSettings;
    settings.mainsorts[0] = nullptr;
    for (int32_t stage = 0; stage < kConcSortStages; ++stage)
        document.Setsort_stage_used(stage, false);
    document.Setsort_stage_used(0, true);
    for (int32_t stage = 0; stage < kConcSortStages; ++stage)
        if (document.sort_stage_used(stage)) {
            settings.SortLevelsAvailable = static_cast<TSortLevel>(stage);
            BindSortStage(stage == 0 ? code : document.sort_codes(stage), static_cast<TSortLevel>(stage),
                          settings);
        }
    SortSettings = settings;
}

void TConcordanceList::Set2Sorts(int32_t one, int32_t two) {
    TSortSettings settings = SortSettings;
    settings.SortLevelsAvailable = 1;
    settings.ascending_orders[1] = true;
    BindSortStage(one, 0, settings);
    BindSortStage(two, 1, settings);
    SortSettings = settings;
}

void TConcordanceList::Set3Sorts(int32_t one, int32_t two, int32_t three) {
    TSortSettings settings = SortSettings;
    settings.SortLevelsAvailable = 2;
    BindSortStage(one, 0, settings);
    BindSortStage(two, 1, settings);
    BindSortStage(three, 2, settings);
    SortSettings = settings;
}

void TConcordanceList::SetInitialSortDirections() {
    const TConcSettingsRec32& document = fpatrao->Settings();
    for (int32_t stage = 0; stage < kConcSortStages; ++stage) {
        const int32_t code = document.sort_codes(stage);
        SetSortAscends(static_cast<TSortLevel>(stage),
                       code < kConcSortSet || code == kConcSortHighlight || code == kConcSortLine);
    }
}

// ---- Sorting ------------------------------------------------------------------------------------

void TConcordanceList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) {
    // A sort refused while the list is busy changes nothing, its stages neither.
    if (ListBusy())
        return;
    ClearHighlightCollocFreqs();
    if (UndoList && UndoList->Applying()) {
        // An undo or redo puts back an order with the stages it holds.
        TQBBaseList::DoASort(ACol, start, finish, with_undo);
        RecountSearchWordLines();
        ProgressObject().ClearBarsOnly();
        return;
    }
    CompleteResort(LCID(), CurrentMainSort(), ACol, start, finish, with_undo);
}

void TConcordanceList::CompleteResort(uint32_t newLCID, int32_t how, int32_t ACol, int32_t start,
                                      int32_t finish, bool with_undo) {
    if (ListBusy())
        return;
    SetCurrentMainSort(how);
    SetLCID(newLCID);
    if (ACol >= 0)
        current_sort_column = Original_Column(ACol);
    // Zaps, their undo and redo and random reductions take rows out without Remove and end here.
    // A sort changes no line, so the lines are counted before it, in the order they stand in
    // memory when a run has just made them (after the sort each line would be a miss).
    ClearHighlightsAndRecountSearchWordLines();
    TQBBaseList::DoASort(ACol, start, finish, with_undo);
    ProgressObject().ClearBarsOnly();
}

void TConcordanceList::CompleteResort(int32_t ACol, bool with_undo) {
    if (ListBusy())
        return;
    if (ACol >= 0)
        current_sort_column = Original_Column(ACol);
    // Counted before the sort, as above.
    ClearHighlightsAndRecountSearchWordLines();
    TQBBaseList::DoASort(ACol, 0, Count() - 1, with_undo);
    ProgressObject().ClearBarsOnly();
}

void TConcordanceList::ClearHighlightsAndRecountSearchWordLines() {
    const int32_t n = Count();
    const int32_t stretches = StretchesFor(n, kRowsPerRecountStretch, kMaxSortStretches);
    // The lines of each search-word number in each stretch, added up in the order of the
    // stretches.
    std::vector<std::vector<int32_t>> lines_of(static_cast<size_t>(stretches));
    RunStretchesOnThreads(stretches, [&](int32_t k) {
        const auto first = static_cast<int32_t>(static_cast<int64_t>(n) * k / stretches);
        const auto last = static_cast<int32_t>(static_cast<int64_t>(n) * (k + 1) / stretches);
        std::vector<int32_t>& counts = lines_of[static_cast<size_t>(k)];
        for (int32_t row = first; row < last; ++row) {
            if (row + kRecountAhead < last)
                __builtin_prefetch(LineAt(row + kRecountAhead));
            TConcordanceEntry* line = LineAt(row);
            if (!line)
                continue;
            line->Highlight_number = -1;
            CountSearchWordLine(counts, line->data().sw_number);
        }
    });
    sws_found_counter.assign(static_cast<size_t>(fsearch_words_to_seek), 0);
    for (const std::vector<int32_t>& counts : lines_of)
        for (size_t sw = 0; sw < counts.size(); ++sw)
            if (counts[sw] > 0)
                CountLine(static_cast<int32_t>(sw), counts[sw]);
}

void TConcordanceList::PrepareToSort() {
    // Stages that compare words or lines by collation rank the lines once, here.
    PrepareSortKeys();
    // The names of the source files are gathered once per sort, so that a file-name compare reads
    // them in place.
    fSortFileNamesValid = false;
    fBaseFilenameNum = -2;
    bool by_file = false;
    for (int32_t stage = 0; stage <= std::min<int32_t>(SortSettings.SortLevelsAvailable, 2); ++stage)
        by_file = by_file || SortSettings.ThreeWaysortItemIndexes[stage] == kConcSortFile;
    if (!by_file)
        return;
    const int32_t n = std::max(0, fpatrao->SourceFileCount());
    fSortFileNames.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        fSortFileNames[static_cast<size_t>(i)] = fpatrao->SourceFileName(i + 1);
    fSortFileNamesValid = true;
}

void TConcordanceList::AfterSorting() {
    fSortFileNamesValid = false;
    fSortFileNames.clear();
    fBaseFilenameNum = -2;
    DropSortKeys();
}

void TConcordanceList::PrepareSortKeys() {
    DropSortKeys();
    const int32_t n = Count();
    if (n < 2)
        return;
    const int32_t last_stage =
        std::min<int32_t>(SortSettings.SortLevelsAvailable, TSortSettings::kLevels - 1);
    // The stages keyed: their compares are this list's own (bound by code) and compare by collation.
    std::array<bool, TSortSettings::kLevels> keyed{};
    bool any = false;
    // Whether SortRangeByRanks will take the sort (every stage keyed or a number).
    bool by_ranks = fSortByRanks;
    for (int32_t stage = 0; stage <= last_stage; ++stage) {
        const int32_t code = SortSettings.ThreeWaysortItemIndexes[static_cast<size_t>(stage)];
        const bool own = !SortSettings.SortIsPrivate[static_cast<size_t>(stage)] &&
                         static_cast<bool>(SortSettings.mainsorts[static_cast<size_t>(stage)]);
        keyed[static_cast<size_t>(stage)] =
            own && (IsWordCode(code) || (code == kConcSortLine && comparefunct == &CompareStoredWords));
        any = any || keyed[static_cast<size_t>(stage)];
        by_ranks = by_ranks && own && (keyed[static_cast<size_t>(stage)] || IsIntegerCode(code));
    }
    // Keys made ahead for these stages and lines are taken as they are (a sort by ranks only).
    TSortKeysAhead ahead = std::exchange(fKeysAhead, TSortKeysAhead{});
    if (!any)
        return;
    TSortKeysFor made_for;
    made_for.last_stage = last_stage;
    made_for.count = n;
    made_for.lcid = fLCID;
    made_for.default_sort = my_default_sort();
    for (int32_t stage = 0; stage <= last_stage; ++stage)
        if (keyed[static_cast<size_t>(stage)]) {
            made_for.codes[static_cast<size_t>(stage)] =
                SortSettings.ThreeWaysortItemIndexes[static_cast<size_t>(stage)];
            made_for.flags[static_cast<size_t>(stage)] = fSpecialCmpFlags[static_cast<size_t>(stage)];
        } else {
            made_for.codes[static_cast<size_t>(stage)] = -1;
        }
    fKeysFor = made_for;
    // Made ahead for a sort of the whole list; a sort of a part of it (none follows the order
    // made ahead) would find no ranks and go by the compares.
    if (ahead.made && by_ranks && ahead.made_for == OrderFor(0, n - 1, LevelsToSort())) {
        // The sort by ranks takes the order made ahead; the stages hold no ranks.
        fRanksByRow = true;
        for (int32_t stage = 0; stage <= last_stage; ++stage)
            if (keyed[static_cast<size_t>(stage)])
                fKeyedStages[static_cast<size_t>(stage)].code = made_for.codes[static_cast<size_t>(stage)];
        fKeysAhead = std::move(ahead);
        return;
    }
    ahead = TSortKeysAhead{};
    // A sort by ranks follows at once, with the rows as they are now: it takes the ranks by row.
    // The compares, which see the rows move, find a line's ranks through its slot.
    fRanksByRow = by_ranks;
    fSortSlotsHeld = !by_ranks;
    // One walk over the lines gives every keyed stage its words (or lines), so that each line's
    // record and text are fetched once, not once a stage.
    struct TWordStage {
        size_t stage;
        // The position code, or -1 for the first context word.
        int32_t span;
    };
    std::vector<TWordStage> word_stages;
    std::vector<const TConcLineText*> lines;
    size_t line_stage = TSortSettings::kLevels;
    for (int32_t stage = 0; stage <= last_stage; ++stage) {
        if (!keyed[static_cast<size_t>(stage)])
            continue;
        const int32_t code = SortSettings.ThreeWaysortItemIndexes[static_cast<size_t>(stage)];
        TKeyedStage& k = fKeyedStages[static_cast<size_t>(stage)];
        k.code = code;
        if (code == kConcSortLine) {
            line_stage = static_cast<size_t>(stage);
            lines.resize(static_cast<size_t>(n));
        } else {
            k.ranks.resize(static_cast<size_t>(n));
            word_stages.push_back(
                {static_cast<size_t>(stage), code == kConcSortContextWord ? -1 : SortSpanFromSort(code)});
        }
    }
    static const TConcLineText kNoLine;
    const size_t stages = word_stages.size();
    // The words of the rows first .. last - 1 into distinct (one table a word stage), each row's
    // index in its stage's table in the stage's ranks, with batch as the room for a batch's words.
    // The lines go in batches, so that the misses of many lines overlap: each line's record is a
    // heap object of its own, and the records two batches ahead are hinted (the text's block is
    // not at hand for a hint; reading a unit of the texts a batch ahead was measured no faster).
    // The words of a batch are taken and hashed, their slots hinted, and then looked up. Rows of
    // one stretch touch only their own lines and places, so that stretches can go on threads of
    // their own.
    const auto take_words = [&](int32_t first_row, int32_t last_row, std::vector<TDistinctTexts>& distinct,
                                std::vector<UnicodeString>& batch) {
        batch.resize(kBatchRows * (stages + 1));
        std::array<UnicodeStringView, kBatchRows * TSortSettings::kLevels> words;
        std::array<uint64_t, kBatchRows * TSortSettings::kLevels> hashes;
        std::array<char16_t, kBatchRows * kStretchUnits> stretch_units;
        // Inlined where it is called: left a function of its own, it only reads and hints, so the
        // compiler takes it for one without effects and drops its calls.
        const auto hint_record = [&](int32_t row) __attribute__((always_inline)) {
            if (const TConcordanceEntry* line = LineAt(row)) {
                const TPhraselEntryRec& r = line->data();
                __builtin_prefetch(line);
                __builtin_prefetch(&r.midpoint);
                __builtin_prefetch(&r.conc_line);
                for (const TWordStage& w : word_stages)
                    if (w.span >= kSpanL5 && w.span <= kSpanR5)
                        __builtin_prefetch(&r.fixed_sort_positions[static_cast<size_t>(w.span - kSpanL5)]);
            }
        };
        for (int32_t row = first_row; row < std::min(last_row, first_row + 2 * kBatchRows); ++row)
            hint_record(row);
        for (int32_t first = first_row; first < last_row; first += kBatchRows) {
            const int32_t rows = std::min(kBatchRows, last_row - first);
            for (int32_t row = first + 2 * kBatchRows; row < std::min(last_row, first + 3 * kBatchRows); ++row)
                hint_record(row);
            for (int32_t i = 0; i < rows; ++i) {
                const int32_t row = first + i;
                TConcordanceEntry* line = LineAt(row);
                if (line && fSortSlotsHeld)
                    line->SetSortSlot(static_cast<uint32_t>(row));
                if (line_stage < TSortSettings::kLevels)
                    lines[static_cast<size_t>(row)] = line ? &line->data().conc_line : &kNoLine;
                // The words at fixed places are cut from one view of the stretch of the line that
                // holds them all (one widening of a line held in one byte a character, not one a
                // word). A word outside the line, or missing, is the empty word, as WordIn makes it.
                const TPhraselEntryRec* r = line ? &line->data() : nullptr;
                const auto place_of = [r](int32_t span) {
                    return r->fixed_sort_positions[static_cast<size_t>(span - kSpanL5)];
                };
                const auto start_of = [r](const TSortInfoRec& place) {
                    return place.word_length > 0 ? static_cast<int64_t>(r->midpoint) + place.start_position
                                                 : int64_t{-1};
                };
                int64_t low = INT64_MAX;
                int64_t high = 0;
                if (r)
                    for (const TWordStage& w : word_stages)
                        if (w.span >= 0) {
                            const TSortInfoRec place = place_of(w.span);
                            if (const int64_t start = start_of(place); start >= 0) {
                                low = std::min(low, start);
                                high = std::max(high, start + place.word_length);
                            }
                        }
                // A stretch of up to kStretchUnits units is copied into the batch's own array, which
                // takes no string's resize; a longer one is viewed through the row's buffer.
                UnicodeStringView stretch;
                if (low < high) {
                    const auto count = static_cast<size_t>(high - low);
                    if (count <= kStretchUnits) {
                        char16_t* const into = &stretch_units[static_cast<size_t>(i) * kStretchUnits];
                        stretch = UnicodeStringView(into, r->conc_line.CopyUnits(static_cast<size_t>(low), count, into));
                    } else {
                        stretch = r->conc_line.View(static_cast<size_t>(low), count,
                                                    batch[static_cast<size_t>(i) * (stages + 1)]);
                    }
                }
                for (size_t w = 0; w < stages; ++w) {
                    const size_t at = static_cast<size_t>(i) * stages + w;
                    UnicodeStringView word;
                    if (r && word_stages[w].span < 0) {
                        word = FirstContextWord(*r, batch[static_cast<size_t>(i) * (stages + 1) + 1 + w]);
                    } else if (r) {
                        const TSortInfoRec place = place_of(word_stages[w].span);
                        const int64_t start = start_of(place);
                        if (start >= 0 && static_cast<size_t>(start - low) < stretch.size())
                            word = stretch.substr(static_cast<size_t>(start - low),
                                                  static_cast<size_t>(place.word_length));
                    }
                    words[at] = word;
                    hashes[at] = TDistinctTexts::HashOf(word);
                    distinct[w].PrefetchSlot(hashes[at]);
                }
            }
            for (size_t at = 0; at < static_cast<size_t>(rows) * stages; at += stages)
                for (size_t w = 0; w < stages; ++w)
                    distinct[w].PrefetchText(hashes[at + w]);
            for (int32_t i = 0; i < rows; ++i)
                for (size_t w = 0; w < stages; ++w) {
                    const size_t at = static_cast<size_t>(i) * stages + w;
                    fKeyedStages[word_stages[w].stage].ranks[static_cast<size_t>(first + i)] =
                        distinct[w].IndexOf(words[at], hashes[at]);
                }
        }
    };
    // With several threads and many lines the rows go in stretches, one a thread, each with
    // tables of its own; the tables' texts are then gathered by the groups' shares below. Equal
    // texts get equal ranks however they are indexed, so the ranks are those of one walk.
    const int32_t stretches = StretchesFor(n, kRowsPerSortStretch, kMaxSortStretches);
    std::vector<std::vector<TDistinctTexts>> tables(static_cast<size_t>(stretches),
                                                    std::vector<TDistinctTexts>(stages));
    const auto first_of = [&](int32_t stretch) {
        return static_cast<int32_t>(static_cast<int64_t>(n) * stretch / stretches);
    };
    RunStretchesOnThreads(stretches, [&](int32_t k) {
        if (k == 0) {
            take_words(0, first_of(1), tables[0], fBatchWords);
            return;
        }
        std::vector<UnicodeString> batch;
        take_words(first_of(k), first_of(k + 1), tables[static_cast<size_t>(k)], batch);
    });
    // The distinct words are ranked by groups of word stages that rank by the same collator (the
    // words at positions with the same flags; the first context word, which compares as
    // Compare2Strings does, apart), so that a word met at several stages or in several stretches
    // gets its collation key once. A group's words are gathered by their hashes into shares, each
    // share's table made from the stretches' tables on a thread of its own (a text goes to one
    // share only, so the shares hold each text once); the shares' texts, one share after another,
    // are ranked together, and each stage's ranks are the ranks among its own texts (the group's
    // ranks of the texts it holds, counted densely), as ranking the stage alone gives them. With
    // one stretch there is one share: the table of the group's stage with the most texts, to which
    // the other stages' texts are added.
    std::vector<std::vector<size_t>> groups;
    for (size_t w = 0; w < stages; ++w) {
        const auto same_collator = [&](size_t v) {
            const TWordStage& a = word_stages[v];
            const TWordStage& b = word_stages[w];
            return (a.span < 0) == (b.span < 0) &&
                   (a.span < 0 || fSpecialCmpFlags[a.stage] == fSpecialCmpFlags[b.stage]);
        };
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const std::vector<size_t>& g) { return same_collator(g.front()); });
        if (group == groups.end())
            groups.push_back({w});
        else
            group->push_back(w);
    }
    const auto group_count = static_cast<int32_t>(groups.size());
    const int32_t shares =
        stretches > 1 ? std::clamp<int32_t>(RunThreads() / std::max<int32_t>(group_count, 1), 1, kMaxSortStretches) : 1;
    const auto share_of = [shares](uint64_t hash) {
        return static_cast<size_t>(((hash >> 32) * static_cast<uint64_t>(shares)) >> 32);
    };
    // With several shares, the share of each text of each stretch's table of each stage, found in
    // the stretches (its hash taken again), so that the tables keep no hashes.
    std::vector<std::vector<std::vector<uint8_t>>> share_at(
        shares > 1 ? static_cast<size_t>(stretches) : 0, std::vector<std::vector<uint8_t>>(stages));
    if (shares > 1)
        RunStretchesOnThreads(stretches, [&](int32_t k) {
            for (size_t w = 0; w < stages; ++w) {
                const TDistinctTexts& own = tables[static_cast<size_t>(k)][w];
                std::vector<uint8_t>& at = share_at[static_cast<size_t>(k)][w];
                at.resize(own.Count());
                for (size_t i = 0; i < at.size(); ++i)
                    at[i] = static_cast<uint8_t>(share_of(TDistinctTexts::HashOf(own.Text(static_cast<uint32_t>(i)))));
            }
        });
    const auto share_of_text = [&](int32_t k, size_t w, size_t i) -> size_t {
        return shares > 1 ? share_at[static_cast<size_t>(k)][w][i] : 0;
    };
    // For each word stage and stretch, each text's index in its share's table; later its rank
    // among the group's texts.
    std::vector<std::vector<std::vector<uint32_t>>> rank_of(
        stages, std::vector<std::vector<uint32_t>>(static_cast<size_t>(stretches)));
    for (size_t w = 0; w < stages; ++w)
        for (int32_t k = 0; k < stretches; ++k)
            rank_of[w][static_cast<size_t>(k)].resize(tables[static_cast<size_t>(k)][w].Count());
    std::vector<std::vector<TDistinctTexts>> share_tables(
        groups.size(), std::vector<TDistinctTexts>(shares > 1 ? static_cast<size_t>(shares) : 0));
    // With one share, the group's stage whose table is the share's.
    std::vector<size_t> largest(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        largest[g] = *std::max_element(groups[g].begin(), groups[g].end(), [&](size_t a, size_t b) {
            return tables[0][a].Count() < tables[0][b].Count();
        });
    const auto share_table = [&](size_t g, size_t share) -> TDistinctTexts& {
        return shares > 1 ? share_tables[g][share] : tables[0][largest[g]];
    };
    const auto gather_share = [&](size_t g, size_t share) {
        TDistinctTexts& into = share_table(g, share);
        for (size_t m = 0; m < groups[g].size(); ++m) {
            const size_t w = groups[g][m];
            for (int32_t k = 0; k < stretches; ++k) {
                const TDistinctTexts& own = tables[static_cast<size_t>(k)][w];
                std::vector<uint32_t>& where = rank_of[w][static_cast<size_t>(k)];
                if (shares == 1 && w == largest[g] && k == 0) {
                    // The share's table itself.
                    for (size_t i = 0; i < where.size(); ++i)
                        where[i] = static_cast<uint32_t>(i);
                    continue;
                }
                for (size_t i = 0; i < where.size(); ++i)
                    if (share_of_text(k, w, i) == share)
                        where[i] = into.IndexOf(own.Text(static_cast<uint32_t>(i)));
            }
        }
    };
    // The jobs: every share of every group, and the lines' stage, last.
    const size_t share_jobs = groups.size() * static_cast<size_t>(shares);
    const size_t jobs = share_jobs + (line_stage < TSortSettings::kLevels ? 1 : 0);
    const auto gather_job = [&](size_t job) {
        if (job == share_jobs) {
            fKeyedStages[line_stage].ranks = RanksOfLines(fLCID, static_cast<uint32_t>(my_default_sort()), lines);
            return;
        }
        gather_share(job / static_cast<size_t>(shares), job % static_cast<size_t>(shares));
    };
    if (stretches > 1 && jobs > 1) {
        RunStretchesOnThreads(static_cast<int32_t>(jobs), [&](int32_t k) { gather_job(static_cast<size_t>(k)); });
    } else {
        for (size_t job = 0; job < jobs; ++job)
            gather_job(job);
    }
    // Each group's texts ranked, share after share; each stage's texts' indexes become the group's
    // ranks, and a stage of a group of several gets the dense numbering of the ranks it holds.
    // With several stretches, each group's keys made and sorted on its share of the run threads.
    const int32_t threads_a_group = stretches > 1 ? std::max<int32_t>(1, RunThreads() / std::max<int32_t>(group_count, 1)) : 1;
    std::vector<std::vector<uint32_t>> dense_of(stages);
    const auto rank_group = [&](size_t g) {
        std::vector<size_t> offsets(static_cast<size_t>(shares) + 1, 0);
        for (size_t share = 0; share < static_cast<size_t>(shares); ++share)
            offsets[share + 1] = offsets[share] + share_table(g, share).Count();
        std::vector<UnicodeStringView> texts;
        texts.reserve(offsets.back());
        for (size_t share = 0; share < static_cast<size_t>(shares); ++share) {
            const TDistinctTexts& table = share_table(g, share);
            for (size_t i = 0; i < table.Count(); ++i)
                texts.push_back(table.Text(static_cast<uint32_t>(i)));
        }
        const TWordStage& first = word_stages[groups[g].front()];
        const auto text_of = [&](size_t i) { return texts[i]; };
        const std::vector<uint32_t> group_ranks =
            first.span < 0 ? RanksOfTexts(texts.size(), text_of, [] { return Compare2StringsCollator(); }, threads_a_group)
                           : RanksOfTexts(
                                 texts.size(), text_of,
                                 [&] { return KeyCollator(fLCID, fSpecialCmpFlags[first.stage]); }, threads_a_group);
        for (const size_t w : groups[g]) {
            for (int32_t k = 0; k < stretches; ++k) {
                std::vector<uint32_t>& where = rank_of[w][static_cast<size_t>(k)];
                for (size_t i = 0; i < where.size(); ++i)
                    where[i] = group_ranks[offsets[share_of_text(k, w, i)] + where[i]];
            }
            if (groups[g].size() == 1)
                continue;
            // The group's ranks this stage holds, numbered densely in their order.
            std::vector<uint32_t>& dense = dense_of[w];
            dense.assign(texts.size() + 1, 0);
            for (const std::vector<uint32_t>& where : rank_of[w])
                for (const uint32_t rank : where)
                    dense[rank] = 1;
            uint32_t next = 0;
            for (uint32_t& d : dense)
                next += std::exchange(d, next);
        }
    };
    if (stretches > 1 && groups.size() > 1) {
        RunStretchesOnThreads(group_count, [&](int32_t g) { rank_group(static_cast<size_t>(g)); });
    } else {
        for (size_t g = 0; g < groups.size(); ++g)
            rank_group(g);
    }
    // Each row's index becomes its rank, stretch by stretch (a row is touched only by its stretch's
    // thread).
    RunStretchesOnThreads(stretches, [&](int32_t k) {
        for (size_t w = 0; w < stages; ++w) {
            const std::vector<uint32_t>& rank = rank_of[w][static_cast<size_t>(k)];
            std::vector<uint32_t>& ranks = fKeyedStages[word_stages[w].stage].ranks;
            const std::vector<uint32_t>& dense = dense_of[w];
            if (dense.empty()) {
                for (int32_t row = first_of(k); row < first_of(k + 1); ++row)
                    ranks[static_cast<size_t>(row)] = rank[ranks[static_cast<size_t>(row)]];
            } else {
                for (int32_t row = first_of(k); row < first_of(k + 1); ++row)
                    ranks[static_cast<size_t>(row)] = dense[rank[ranks[static_cast<size_t>(row)]]];
            }
        }
    });
}

void TConcordanceList::PrepareSortKeysAhead() {
    ForgetSortKeysAhead();
    const int32_t n = Count();
    if (n < 2 || ListBusy())
        return;
    // However it ends (a failure too), the keys go and later sorts move rows again.
    struct TAheadScope {
        TConcordanceList& list;
        ~TAheadScope() {
            list.fMakingOrderAhead = false;
            list.DropSortKeys();
        }
    } scope{*this};
    PrepareSortKeys();
    if (const TSortLevel levels = LevelsToSort(); fRanksByRow && levels > 0) {
        fMakingOrderAhead = true;
        SortRangeByRanks(0, n - 1, levels);
    }
}

TConcordanceList::TSortOrderFor TConcordanceList::OrderFor(int32_t start, int32_t finish,
                                                           TSortLevel levels) const {
    TSortOrderFor order;
    order.keys = fKeysFor;
    order.start = start;
    order.finish = finish;
    order.levels = levels;
    for (TSortLevel stage = 0; stage < levels && stage < TSortSettings::kLevels; ++stage) {
        order.codes[stage] = SortSettings.ThreeWaysortItemIndexes[stage];
        order.descending[stage] = !SortSettings.ascending_orders[stage];
        order.own[stage] =
            !SortSettings.SortIsPrivate[stage] && static_cast<bool>(SortSettings.mainsorts[stage]);
    }
    return order;
}

void TConcordanceList::ForgetSortKeysAhead() {
    fKeysAhead = TSortKeysAhead{};
}

void TConcordanceList::DropSortKeys() {
    for (TKeyedStage& k : fKeyedStages)
        k = TKeyedStage{};
    fRanksByRow = false;
    if (!fSortSlotsHeld)
        return;
    fSortSlotsHeld = false;
    for (int32_t row = 0; row < Count(); ++row)
        if (TConcordanceEntry* line = LineAt(row))
            line->SetSortSlot(TConcordanceEntry::kNoSortSlot);
}

int32_t TConcordanceList::KeyedComparison(TQBBaseListObject* e, int32_t code, TSortLevel stage) {
    const TKeyedStage& k = fKeyedStages[stage];
    if (k.code != code || !k.base_valid)
        return kNotKeyed;
    const uint32_t slot = static_cast<const TConcordanceEntry*>(e)->SortSlot();
    if (slot >= k.ranks.size()) {
        TakeDeferredBase(stage);
        return kNotKeyed;
    }
    const uint32_t rank = k.ranks[slot];
    return rank < k.base_rank ? -1 : (rank > k.base_rank ? 1 : 0);
}

bool TConcordanceList::SortRangeByRanks(int32_t start, int32_t finish, TSortLevel levels) {
    constexpr int32_t kLevels = TSortSettings::kLevels;
    if (!fSortByRanks || levels > kLevels || start < 0 || finish >= Count() || start > finish)
        return false;
    // An order made ahead for this sort only moves the rows.
    if (TSortKeysAhead ahead = std::exchange(fKeysAhead, TSortKeysAhead{});
        ahead.made && !fMakingOrderAhead && ahead.made_for == OrderFor(start, finish, levels) &&
        ahead.packed.size() == static_cast<size_t>(finish - start + 1)) {
        const uint64_t row_mask = (uint64_t{1} << ahead.row_bits) - 1;
        MoveRowsIntoOrder(&CurrentList[static_cast<size_t>(start)], ahead.packed,
                          [row_mask](uint64_t p) { return p & row_mask; });
        return true;
    }
    // Each stage's key is a rank or a number of the record; both become unsigned keys in the
    // stage's order, inverted for a descending stage.
    struct TStageKey {
        const std::vector<uint32_t>* ranks = nullptr;
        int32_t integer_code = -1;
        bool descending = false;
    };
    std::array<TStageKey, kLevels> stages{};
    for (TSortLevel stage = 0; stage < levels; ++stage) {
        if (SortSettings.SortIsPrivate[stage] || !SortSettings.mainsorts[stage])
            return false;
        const int32_t code = SortSettings.ThreeWaysortItemIndexes[stage];
        const TKeyedStage& keyed = fKeyedStages[stage];
        TStageKey& key = stages[stage];
        if (keyed.code >= 0 && keyed.code == code &&
            (!fRanksByRow || keyed.ranks.size() == static_cast<size_t>(Count())))
            key.ranks = &keyed.ranks;
        else if (IsIntegerCode(code))
            key.integer_code = code;
        else
            return false;
        key.descending = !SortSettings.ascending_orders[stage];
    }
    const auto count = static_cast<size_t>(finish - start + 1);
    // The keys of each line, stage by stage; False for a line without its keys.
    const auto keys_of = [&](int32_t row, std::array<uint32_t, kLevels>& keys) {
        const TConcordanceEntry* line = LineAt(row);
        if (!line)
            return false;
        for (TSortLevel stage = 0; stage < levels; ++stage) {
            const TStageKey& key = stages[stage];
            uint32_t value = 0;
            if (key.ranks) {
                const uint32_t slot = fRanksByRow ? static_cast<uint32_t>(row) : line->SortSlot();
                if (slot >= key.ranks->size())
                    return false;
                value = (*key.ranks)[slot];
            } else {
                // The sign bit flipped, so that unsigned order is the order of the numbers.
                value = static_cast<uint32_t>(IntegerOfCode(line->data(), key.integer_code)) ^ 0x80000000u;
            }
            keys[stage] = key.descending ? ~value : value;
        }
        return true;
    };
    // The span of each stage's keys, so that the keys and the row fit one 64-bit number when they
    // can: half the room of separate keys and a faster compare. A stage of ranks spans the ranks
    // of the whole list (read in one sweep, without the lines); a stage of numbers all 32 bits.
    std::array<uint32_t, kLevels> lowest{};
    std::array<int32_t, kLevels> bits{};
    const auto bits_of = [](uint64_t span) { return static_cast<int32_t>(std::bit_width(span)); };
    const int32_t row_bits = bits_of(count - 1);
    int32_t total_bits = row_bits;
    for (TSortLevel stage = 0; stage < levels; ++stage) {
        const TStageKey& key = stages[stage];
        uint32_t low = 0;
        uint32_t high = UINT32_MAX;
        if (key.ranks && !key.ranks->empty()) {
            const auto [min, max] = std::minmax_element(key.ranks->begin(), key.ranks->end());
            low = key.descending ? ~*max : *min;
            high = key.descending ? ~*min : *max;
        }
        lowest[stage] = low;
        bits[stage] = bits_of(high - low);
        total_bits += bits[stage];
    }

    // The ranks are in the keys once these are made: a compare that still came would take the
    // plain values.
    const auto release_ranks = [this] {
        for (TKeyedStage& k : fKeyedStages) {
            std::vector<uint32_t>().swap(k.ranks);
            k.base_valid = false;
        }
    };
    bool all_ranks = true;
    for (TSortLevel stage = 0; stage < levels; ++stage)
        all_ranks = all_ranks && stages[stage].ranks != nullptr;
    // The row as the last key makes the order of equal lines fixed.
    if (total_bits <= 64) {
        std::vector<uint64_t> packed(count);
        if (all_ranks && fRanksByRow) {
            // The keys from the ranks alone: no line is read.
            for (size_t i = 0; i < count; ++i) {
                const size_t slot = static_cast<size_t>(start) + i;
                uint64_t value = 0;
                for (TSortLevel stage = 0; stage < levels; ++stage) {
                    if (bits[stage] == 0)
                        continue;
                    const uint32_t rank = (*stages[stage].ranks)[slot];
                    value =
                        (value << bits[stage]) | ((stages[stage].descending ? ~rank : rank) - lowest[stage]);
                }
                packed[i] = (value << row_bits) | i;
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                std::array<uint32_t, kLevels> keys{};
                if (!keys_of(start + static_cast<int32_t>(i), keys))
                    return false;
                uint64_t value = 0;
                for (TSortLevel stage = 0; stage < levels; ++stage)
                    if (bits[stage] > 0)
                        value = (value << bits[stage]) | (keys[stage] - lowest[stage]);
                packed[i] = (value << row_bits) | i;
            }
        }
        release_ranks();
        // The rows are in order already, so a stable sort of the keys above them is the sort of
        // the whole numbers.
        SortByBitsAbove(packed, row_bits);
        if (fMakingOrderAhead) {
            fKeysAhead.made_for = OrderFor(start, finish, levels);
            fKeysAhead.packed = std::move(packed);
            fKeysAhead.row_bits = row_bits;
            fKeysAhead.made = true;
            return true;
        }
        const uint64_t row_mask = (uint64_t{1} << row_bits) - 1;
        MoveRowsIntoOrder(&CurrentList[static_cast<size_t>(start)], packed,
                          [row_mask](uint64_t p) { return p & row_mask; });
    } else {
        // Made only at the sort itself.
        if (fMakingOrderAhead)
            return false;
        struct TRankedRow {
            std::array<uint32_t, kLevels> keys;
            uint32_t row;
        };
        std::vector<TRankedRow> rows(count);
        for (size_t i = 0; i < count; ++i) {
            rows[i].row = static_cast<uint32_t>(i);
            if (!keys_of(start + static_cast<int32_t>(i), rows[i].keys))
                return false;
        }
        release_ranks();
        std::sort(rows.begin(), rows.end(), [](const TRankedRow& a, const TRankedRow& b) {
            return a.keys != b.keys ? a.keys < b.keys : a.row < b.row;
        });
        MoveRowsIntoOrder(&CurrentList[static_cast<size_t>(start)], rows,
                          [](const TRankedRow& r) { return r.row; });
    }
    return true;
}

UnicodeStringView TConcordanceList::FileNameOfLine(int32_t filename_num) {
    if (fSortFileNamesValid && filename_num >= 1 &&
        static_cast<size_t>(filename_num) <= fSortFileNames.size())
        return fSortFileNames[static_cast<size_t>(filename_num - 1)];
    fFileNameScratch = fpatrao->SourceFileName(filename_num);
    return fFileNameScratch;
}

void TConcordanceList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    if (!P || SortStage >= TSortSettings::kLevels)
        return;
    auto* line = static_cast<TConcordanceEntry*>(P);
    const int32_t code = SortSettings.ThreeWaysortItemIndexes[SortStage];
    TKeyedStage& keyed = fKeyedStages[SortStage];
    keyed.base_valid = keyed.code == code && line->SortSlot() < keyed.ranks.size();
    keyed.deferred_base = nullptr;
    if (keyed.base_valid) {
        keyed.base_rank = keyed.ranks[line->SortSlot()];
        // The base's text is needed only by a line without a rank; it is taken then.
        keyed.deferred_base = line;
        if (code >= kConcSortWordL5 && code <= kConcSortWordR5)
            fcurrentsort_span = static_cast<TConcordance_span_type>(SortSpanFromSort(code));
        return;
    }
    SetPlainBase(line, SortStage);
}

void TConcordanceList::TakeDeferredBase(TSortLevel stage) {
    TKeyedStage& keyed = fKeyedStages[stage];
    if (TConcordanceEntry* line = keyed.deferred_base) {
        keyed.deferred_base = nullptr;
        SetPlainBase(line, stage);
    }
}

void TConcordanceList::SetPlainBase(TConcordanceEntry* line, TSortLevel SortStage) {
    const TPhraselEntryRec& r = line->data();
    TQBBaseListObject* P = line;
    const int32_t code = SortSettings.ThreeWaysortItemIndexes[SortStage];
    if (code >= kConcSortWordL5 && code <= kConcSortWordR5) {
        fcurrentsort_span = static_cast<TConcordance_span_type>(SortSpanFromSort(code));
        const UnicodeStringView word = WordAtSpan(r, fcurrentsort_span, fBaseWordScratch);
        base_compare_int = static_cast<int32_t>(word.size());
        base_compare_pointer = word;
        return;
    }
    if (IsIntegerCode(code)) {
        base_compare_int = IntegerOfCode(r, code);
        return;
    }
    switch (code) {
    case kConcSortContextWord:
        base_compare_widestring = UnicodeString(FirstContextWord(r, fBaseWordScratch));
        base_compare_int = 0;
        break;
    case kConcSortSet:
        base_compare_widestring = CategorySortKeyOf(P->GetCategory(current_sort_column));
        break;
    case kConcSortFile:
        base_compare_widestring = UnicodeString(FileNameOfLine(r.filename_num));
        fBaseFilenameNum = r.filename_num;
        break;
    case kConcSortDate:
        base_compare_textDate = r.textfile_date;
        break;
    case kConcSortTagContext:
        base_compare_pointer = TagContextForSort(r);
        base_compare_int = 0;
        break;
    case kConcSortInSentence:
    case kConcSortInParagraph:
    case kConcSortInHeading:
    case kConcSortInSection:
        base_compare_float = UnitPositionValue(r.extras, fpatrao->Settings().ShowRawNumbers(),
                                               static_cast<uint8_t>(UnitOfPositionCode(code)));
        break;
    case kConcSortMeanWordRank:
        base_compare_int = MeanWordRank(r, fpatrao->ReferenceWordList());
        break;
    case kConcSortHighlight:
        fcurrentsort_span = HighlightRec.span_pos >= kSpanL5 && HighlightRec.span_pos <= kSpanR5
                                ? HighlightRec.span_pos
                                : static_cast<TConcordance_span_type>(kSpanNode);
        base_compare_int = HighlightCount(*line);
        break;
    default:
        // The whole line (code 29, and what codes of 30 and more would compare).
        base_compare_pointer = r.conc_line.View(fBaseWordScratch);
        break;
    }
}

} // namespace phrasel
