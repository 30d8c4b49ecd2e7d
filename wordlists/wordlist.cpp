/*
 * Keeps a word list whose rows stand in one order, by default of words, together with a second
 * order by frequency that is only an index over those rows. A sort stores the base entry's values
 * with SetBase, and the compares made by CompareOfCode measure other entries against them.
 * fFreqNums leads from a frequency position to a row and fRankOrders leads back; changes to rows
 * or joined forms mark them stale, and they are computed again after a sort or on demand. Cells
 * are asked for by view row, turned into a list row and then read from the entry. The stream holds
 * the sort code and the frequency order ahead of the list body.
 */
#include "wordlists/wordlist.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/result_list_parts.h"
#include "framework/undo.h"
#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/custom_sort.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "wordlists/wordlist_tree.h"
#include "platform/settings_library.h"
#include "wordlists/word_entries.h"

namespace phrasel {

namespace {

// WordlistSortName indexes this array by sort code, so the names must stand in the order of the
// codes.
constexpr UnicodeStringView kSortNames[kWordlistSortCodes] = {
    _QBAlphabetical, _QBCaseSensitive, _QBReverseAlphabetical, _QBWordLength, _QBPrefix, _QBSuffix,
    _QBConsistency,  _QBSet,           _QBLemmas,             _QBComputed,   _QBCustomSort};

// Progress of the frequency order moves every this many entries.
constexpr int32_t kFrequencyProgressStep = 4096;
// How many entries ahead a walk over all rows fetches.
constexpr int32_t kPrefetchAhead = 8;

// An unchecked cast: the list may hold only TWordlistEntry objects. A null entry stays null, so
// callers can test the result.
TWordlistEntry* AsWordEntry(TQBBaseListObject* e) {
    return static_cast<TWordlistEntry*>(e);
}

// The entries one step of the frequency sort sorts, or merges, between two yields.
constexpr size_t kFrequencySortBlock = size_t{1} << 16;

// Sorts v by less in steps, yielding to the message loop and reporting the share done (0 to 100)
// between them: blocks sorted one at a time, then merged pairwise, round after round. The order
// is that of one sort whenever no two elements are equivalent.
template <class T, class TLess, class TProgress>
void SortInSteps(std::vector<T>& v, TLess less, TProgress progress) {
    const size_t n = v.size();
    // One round for sorting the blocks and one for each doubling of the width. 200000 elements in
    // blocks of 65536 take 3 rounds (widths 65536 and 131072 are merged), so the total is 600000
    // element steps.
    size_t rounds = 1;
    for (size_t width = kFrequencySortBlock; width < n; width *= 2)
        ++rounds;
    const double total = static_cast<double>(n) * static_cast<double>(rounds);
    double done = 0;
    const auto step = [&](size_t elements) {
        done += static_cast<double>(elements);
        progress(static_cast<int32_t>(std::min(100.0, done * 100 / total)));
        MyYieldProcess();
    };
    for (size_t start = 0; start < n; start += kFrequencySortBlock) {
        const size_t end = std::min(n, start + kFrequencySortBlock);
        std::sort(v.begin() + static_cast<std::ptrdiff_t>(start), v.begin() + static_cast<std::ptrdiff_t>(end), less);
        step(end - start);
    }
    for (size_t width = kFrequencySortBlock; width < n; width *= 2)
        for (size_t start = 0; start < n; start += 2 * width) {
            const size_t middle = std::min(n, start + width);
            const size_t end = std::min(n, start + 2 * width);
            // A last run without a partner is already in order and is left alone. It still counts
            // as a step below, so each round adds exactly n and the progress ends at 100.
            if (middle < end)
                std::inplace_merge(v.begin() + static_cast<std::ptrdiff_t>(start),
                                   v.begin() + static_cast<std::ptrdiff_t>(middle),
                                   v.begin() + static_cast<std::ptrdiff_t>(end), less);
            step(end - start);
        }
}

// A sum outside 32 bits stops at the nearest limit instead of wrapping to the other sign.
int32_t ClampedFrequency(int64_t f) {
    return static_cast<int32_t>(std::clamp<int64_t>(f, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

UnicodeStringView WordlistSortName(int32_t code) {
    if (code < 0 || code >= kWordlistSortCodes)
        return {};
    return kSortNames[code];
}

// ---- Construction ------------------------------------------------------------------------------

TQBWordList::TQBWordList(TQBBaseListObjectClass TheEntriesClass, TWordlistOwner* patrao, int32_t signature,
                         TListType ListType, uint16_t codepage, uint32_t lcid)
    : TQBBaseList(std::move(TheEntriesClass), signature, false, codepage, lcid, ListType, kWordlistGridKind),
      fpatrao(patrao) {
    // The hooks set here capture this, so the list must stay at its address for as long as they
    // are installed.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    subtract_stoplist_wordlengths = GetStopListSubtractWordLengths(kToolConcordance);
    CompareWordsFunct = [this](TQBBaseListObject* e) { return CompareWithBase(e); };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(AsWordEntry(e)->Data().w, at_start, at_end, is_number);
    };
    SetSortLevelsAvailable(TSortSettings::kLevels - 1);
    AfterConstruction();
}

TQBWordList::~TQBWordList() = default;

// Takes a row of the list, not of the frequency view, and answers nullptr for one out of range.
TWordlistEntry* TQBWordList::WordEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return AsWordEntry(GetEntry(row));
}

// ---- Comparisons -------------------------------------------------------------------------------

int32_t TQBWordList::CompareAlphabetically(const TWordlistEntry& a, const TWordlistEntry& b) const {
    const TWordlist_entry_rec& x = a.Data();
    const TWordlist_entry_rec& y = b.Data();
    return CompareWordsAndAffixes(*this, x.w, x.prefix, x.suffix, y.w, y.prefix, y.suffix);
}

// Negative when the entry comes before the base, positive when after. The base is whatever SetBase
// last stored, so SetBase has to run first.
int32_t TQBWordList::CompareWithBase(TQBBaseListObject* entry) const {
    const TWordlistEntry& word = *AsWordEntry(entry);
    // Equal key starts decide nothing, as the keys may differ further on or only in the affixes;
    // such pairs go through the full comparison below.
    if (fKeyStartsMade && word.key_start != fBaseKeyStart) {
        // The keys differ in their first bytes: so do the collator's answer and theirs.
        const int32_t r = word.key_start < fBaseKeyStart ? -1 : 1;
        // The same turn of sign as in CompareWordAndAffixes, so the short way and the full one
        // give the same answer in typed-search mode.
        return typed_search && !SortSettings.ascending_orders[0] ? -r : r;
    }
    const TWordlist_entry_rec& e = word.Data();
    return CompareWordAndAffixes(*this, e.w, e.prefix, e.suffix);
}

// Gives each entry the first eight bytes of its word's collation key, which lets CompareWithBase
// settle most pairs by comparing two integers. The work is divided by 8192 rows a share and
// limited by threads: 20000 rows with 8 threads make 2 shares. False means no key starts are in
// use and comparisons go the full way.
bool TQBWordList::MakeKeyStarts(int32_t threads) {
    // Lowered before any early return, so that keys from an earlier call, perhaps of another
    // locale, are not used when this one gives up.
    fKeyStartsMade = false;
    // The keys agree only with the collator's own order. Another compare function, a locale
    // without a collator or a custom sort list would order words differently from their keys.
    if (comparefunct != &CompareStoredWords || CollatorByFlags(LCID(), static_cast<uint32_t>(my_default_sort())) == nullptr ||
        CustomSortStringList.Count() > 0)
        return false;
    const auto rows = static_cast<size_t>(Count());
    // Checked before the shares start, because they use each entry without a test for null.
    for (size_t row = 0; row < rows; ++row)
        if (AsWordEntry(GetEntry(static_cast<int32_t>(row))) == nullptr)
            return false;
    // Shares of the rows on threads, from some thousands of rows a share; each thread keys with
    // a collator of its own, as collators are kept per thread.
    const int32_t shares = static_cast<int32_t>(std::clamp<size_t>(rows / 8192, 1, static_cast<size_t>(std::max(1, threads))));
    const uint32_t lcid = LCID();
    const auto flags = static_cast<uint32_t>(my_default_sort());
    RunShares(shares, [&, lcid, flags](int32_t share) {
        UCollator* const collator = CollatorByFlags(lcid, flags);
        std::string key;
        const auto [from, to] = ShareOf(rows, share, shares);
        for (size_t row = from; row < to; ++row) {
            TWordlistEntry* entry = AsWordEntry(GetEntry(static_cast<int32_t>(row)));
            key.clear();
            AppendCollationKey(collator, entry->Data().w, key);
            // Zero-padded: a key shorter than eight bytes ends with its zero byte, as it does in
            // the collator's order.
            uint64_t start = 0;
            // The first key byte ends up highest, so comparing the integers compares the bytes
            // from left to right. A key of 2A 30 00 becomes 2A30000000000000 in hexadecimal.
            for (size_t i = 0; i < sizeof start; ++i)
                start = (start << 8) | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0u);
            entry->key_start = start;
        }
    });
    fKeyStartsMade = true;
    return true;
}

// Each compare reads the base values that SetBase stores for the same code, so a code added here
// needs its case there too. An unknown code gives an empty function, which counts as a level
// without a compare.
TQBBaseListSortCompare TQBWordList::CompareOfCode(uint8_t code) {
    switch (code) {
    case wordlist_alphabetical:
        return [this](TQBBaseListObject* e) { return CompareWithBase(e); };
    case wordlist_case_sensitive:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(WordStartsUpperCase(AsWordEntry(e)->Data().w) ? 1 : 0);
        };
    case wordlist_reverse_alphabetical:
        return [this](TQBBaseListObject* e) { return ReversedWordComparison(AsWordEntry(e)->Data().w); };
    case wordlist_word_length:
        return [this](TQBBaseListObject* e) { return WordLengthComparison(e); };
    case wordlist_prefix:
        return [this](TQBBaseListObject* e) {
            return comparefunct(LCID(), AsWordEntry(e)->Data().prefix, base_compare_prefix_Pointer);
        };
    case wordlist_suffix:
        return [this](TQBBaseListObject* e) {
            return comparefunct(LCID(), AsWordEntry(e)->Data().suffix, base_compare_suffix_Pointer);
        };
    case wordlist_consistency:
        return [this](TQBBaseListObject* e) { return IntegerComparison(AsWordEntry(e)->Data().n_files); };
    case wordlist_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    case wordlist_lemmas:
        return [this](TQBBaseListObject* e) { return JoinedCountComparison(e); };
    case wordlist_computed_value:
        return [this](TQBBaseListObject* e) {
            // Looked up by entry and not by row, since rows move while the sort runs. An entry
            // without a stored value counts as 0, as it does in SetBase.
            const auto found = fComputedSortValues.find(e);
            return FloatComparison(found == fComputedSortValues.end() ? 0.0f : found->second);
        };
    case wordlist_customstringsort:
        // Both sides in the custom order's form, so that the compare orders by its letters.
        return [this](TQBBaseListObject* e) {
            return CustomCompareFunct(NormalisedLineForCustomSort(AsWordEntry(e)->Data().w, CustomSortStringList),
                                      base_compare_widestring);
        };
    default:
        return {};
    }
}

// Setting level 0 removes the compares of the other levels, so a sort of several levels must set
// level 0 first.
void TQBWordList::SetSortLevel(TSortLevel level, uint8_t code) {
    const bool installed = InstallSortLevel(SortSettings, fcurrentsort, level, code, kWordlistSortCodes,
                                            [this](uint8_t c) { return CompareOfCode(c); });
    // Only the alphabetical order is the one a halving word search relies on; a custom order
    // puts the words elsewhere.
    if (installed && level == 0 && code == wordlist_alphabetical)
        SetMainSortAlphabetical(true);
}

// Stores the value of p that the compare of this level's code will measure other entries against.
// p must not be null.
void TQBWordList::SetBase(TQBBaseListObject* p, TSortLevel SortStage) {
    const TWordlist_entry_rec& b = AsWordEntry(p)->Data();
    switch (fcurrentsort[SortStage]) {
    case wordlist_alphabetical:
        // Copied whether or not key starts were made; CompareWithBase looks at it only while
        // fKeyStartsMade holds.
        fBaseKeyStart = AsWordEntry(p)->key_start;
        base_compare_pointer = b.w;
        base_compare_prefix_Pointer = b.prefix;
        base_compare_suffix_Pointer = b.suffix;
        break;
    case wordlist_case_sensitive:
        base_compare_int = WordStartsUpperCase(b.w) ? 1 : 0;
        break;
    case wordlist_reverse_alphabetical:
        SetReversedBaseWord(b.w);
        break;
    case wordlist_word_length:
        base_compare_int = p->MyWordLength(OperatingInUnicode());
        break;
    case wordlist_prefix:
        base_compare_prefix_Pointer = b.prefix;
        break;
    case wordlist_suffix:
        base_compare_suffix_Pointer = b.suffix;
        break;
    case wordlist_consistency:
        base_compare_int = b.n_files;
        break;
    case wordlist_category:
        // This key comes from compare_ID_base and current_sort_column and not from p, so both must
        // already describe the base entry.
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    case wordlist_lemmas:
        // An entry without a private object has no joined forms and counts as 0.
        base_compare_int = p->privateobj ? static_cast<int32_t>(p->privateobj->joinlist.size()) : 0;
        break;
    case wordlist_computed_value: {
        const auto found = fComputedSortValues.find(p);
        base_compare_float = found == fComputedSortValues.end() ? 0.0f : found->second;
        break;
    }
    case wordlist_customstringsort:
        base_compare_widestring = NormalisedLineForCustomSort(b.w, CustomSortStringList);
        break;
    default:
        break;
    }
}

// Only sets the order and moves no rows. Levels 1 and 2 lose their compares on the way, so the
// word order alone remains.
void TQBWordList::EnsureAlphabeticalAscendingSort() {
    SetSortLevel(0, wordlist_alphabetical);
    SetSortAscends(0, true);
}

// ---- Sorting -----------------------------------------------------------------------------------

void TQBWordList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    // The frequency order holds row numbers, which point at other entries as soon as the sort
    // moves rows.
    InvalidateFrequencyOrder();
    if (CustomSortStringList.Count() > 0)
        UseCustomSortForAlphabeticalLevels(
            SortSettings, fcurrentsort, wordlist_alphabetical, wordlist_customstringsort,
            [this](TSortLevel level, uint8_t code) { SetSortLevel(level, code); });
    // The values of a computed sort level, once per row, by entry.
    fComputedSortValues.clear();
    for (int32_t level = 0; level < TSortSettings::kLevels; ++level) {
        // The code alone isn't enough: setting level 0 clears the compares of the other levels but
        // leaves their codes in fcurrentsort.
        if (fcurrentsort[level] != wordlist_computed_value || !SortSettings.mainsorts[level])
            continue;
        // Filled while the rows still stand still, so the compares don't have to compute a value
        // each time two entries meet.
        for (int32_t row = 0; row < Count(); ++row)
            fComputedSortValues[GetEntry(row)] = NumericalDataOfRow(parse_compute_sort_column, row);
        // One filling serves all levels, because they share parse_compute_sort_column.
        break;
    }
}

void TQBWordList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) {
    // Refreshes the code page that goes with the locale.
    SetLCID(LCID());
    // Only the message is added here, for long lists with visible progress; the base class does
    // the sorting. Without an owner the language part stays empty.
    if (Count() > kWordlistProgressThreshold && !ProgressObject().Hidden) {
        UnicodeString language = fpatrao ? fpatrao->LanguageName() : UnicodeString();
        // At most 51 characters, cut on a whole character: never between a surrogate pair's halves.
        language = UnicodeString(CutToCodeUnits(language, 51));
        ProgressObject().ProgressLongMessage(UnicodeString(_QBSort) + u": " +
                                             UnicodeString(WordlistSortName(fcurrentsort[0])) + u" (" +
                                             language + u")");
    }
    TQBBaseList::DoASort(ACol, start, finish, with_undo);
}

// fAddedSinceSort must fall before the frequency order is computed, because RowsAreAlphabetical
// reads it to decide whether row numbers can serve as ties. The count in fSortsDone lets
// ReadFromStream notice a sort made while the list body was being read.
void TQBWordList::AfterSorting() {
    TQBBaseList::AfterSorting();
    fComputedSortValues.clear();
    fAddedSinceSort = false;
    ++fSortsDone;
    // Computed once, whatever else asked for it since the rows changed.
    if (!fFreqOrderValid)
        ComputeFrequencyOrder();
}

// True only if the row number itself can stand for the alphabetical position. An entry added since
// the last sort may be out of place, so it rules this out even though the sort settings are
// unchanged.
bool TQBWordList::RowsAreAlphabetical() const {
    return SortSettings.sort_is_alph_ascending && fcurrentsort[0] == wordlist_alphabetical && !fAddedSinceSort;
}

// ---- The frequency order -----------------------------------------------------------------------

void TQBWordList::InvalidateFrequencyOrder() {
    // The numbers in fFreqNums stay where they are; only the flag tells that they are stale. Read
    // them through FrequencyNums, which renews them first when the list isn't busy.
    fFreqOrderValid = false;
    fRankOrders.clear();
}

void TQBWordList::EntriesChanged() {
    InvalidateFrequencyOrder();
}

void TQBWordList::NoteEntryAdded() {
    TQBBaseList::NoteEntryAdded();
    InvalidateFrequencyOrder();
}

int32_t TQBWordList::Add(TQBEntryRef AObject) {
    const int32_t index = TQBBaseList::Add(std::move(AObject));
    fAddedSinceSort = true;
    InvalidateFrequencyOrder();
    return index;
}

// Taking a row out leaves the others in their relative order, so fAddedSinceSort isn't raised as
// it is in Add.
void TQBWordList::Remove(int32_t index) {
    TQBBaseList::Remove(index);
    InvalidateFrequencyOrder();
}

void TQBWordList::DoPostJoinOrUnjoiningOperation() {
    TQBBaseList::DoPostJoinOrUnjoiningOperation();
    // Joining or unjoining forms changes lemma totals, and these decide the frequency order.
    InvalidateFrequencyOrder();
}

void TQBWordList::EnsureFrequencyOrder() {
    // Rows change under a sort's yields; the order of the rows as they were serves till it ends.
    if (ListBusy())
        return;
    // The size is compared as well, which catches a change in the number of rows that did not
    // lower the flag.
    if (!fFreqOrderValid || fFreqNums.size() != static_cast<size_t>(Count()))
        ComputeFrequencyOrder();
}

// The reference is to the member itself, which the next computation overwrites, so use it at once.
// While the list is busy it may hold the order of an earlier set of rows, and indexes must be
// checked against its size.
const std::vector<int32_t>& TQBWordList::FrequencyNums() {
    EnsureFrequencyOrder();
    return fFreqNums;
}

// Fills fFreqNums with the rows by falling lemma total, ties in alphabetical order. With the
// alphabetical rows apple 5, bear 9, cat 5 the result is 1, 0, 2: bear first, then apple before
// cat. The rows themselves don't move.
void TQBWordList::ComputeFrequencyOrder() {
    const int32_t n = Count();
    fRankOrders.clear();
    if (n == 0) {
        fFreqNums.clear();
        fFreqOrderValid = true;
        return;
    }
    TProgressClass& progress = ProgressObject();
    const bool show = n > kWordlistProgressThreshold && !progress.Hidden;
    if (show) {
        progress.ThisPercent(0);
        progress.ProgressShortMessage(_QBFrequencyInput);
    }

    // Ties go by the alphabetical order of the entries: the row itself when the rows are in that
    // order, else each row's alphabetical position (alphabetical), with the row of each position
    // (row_of_position).
    std::vector<int32_t> alphabetical;
    std::vector<int32_t> row_of_position;
    if (!RowsAreAlphabetical()) {
        row_of_position.resize(static_cast<size_t>(n));
        std::iota(row_of_position.begin(), row_of_position.end(), 0);
        std::vector<TWordlistEntry*> entries(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            entries[static_cast<size_t>(i)] = AsWordEntry(GetEntry(i));
        uint32_t calls = 0;
        // A stable sort leaves entries with equal word and affixes in row order, so each row still
        // gets a position of its own.
        std::stable_sort(row_of_position.begin(), row_of_position.end(), [&](int32_t a, int32_t b) {
            // The mask tests for every 4096th call and works only while kFrequencyProgressStep is
            // a power of two.
            if ((++calls & (kFrequencyProgressStep - 1)) == 0)
                MyYieldProcess();
            const TWordlistEntry* x = entries[static_cast<size_t>(a)];
            const TWordlistEntry* y = entries[static_cast<size_t>(b)];
            // An empty slot (in the middle of a zap) comes last.
            if (!x || !y)
                return x && !y;
            return CompareAlphabetically(*x, *y) < 0;
        });
        // Turns the list of rows by position into positions by row: rows 2, 0, 1 in alphabetical
        // order give positions 1, 2, 0 for rows 0, 1, 2.
        alphabetical.resize(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            alphabetical[static_cast<size_t>(row_of_position[static_cast<size_t>(k)])] = k;
    }

    std::vector<int64_t> totals(static_cast<size_t>(n));
    // Stays true while each total fits 32 bits, which is what the packed key below needs. A single
    // larger total sends the whole list the slower way.
    bool fits = true;
    for (int32_t a = 0; a < n; ++a) {
        if (a % kFrequencyProgressStep == 0) {
            if (show)
                progress.ThisPercent(PercentOf(a, n));
            MyYieldProcess();
        }
        // The entries lie all over memory: the next ones are fetched while this one is read.
        if (a + kPrefetchAhead < n)
            __builtin_prefetch(CurrentList[static_cast<size_t>(a + kPrefetchAhead)].get());
        TQBBaseListObject* entry = CurrentList[static_cast<size_t>(a)].get();
        const int64_t total = entry ? LemmaTotalOf(*AsWordEntry(entry)) : 0;
        fits = fits && total >= std::numeric_limits<int32_t>::min() && total <= std::numeric_limits<int32_t>::max();
        totals[static_cast<size_t>(a)] = total;
    }
    if (show) {
        progress.ProgressShortMessage(_QBFrequencySort);
        progress.ThisPercent(0);
    }
    MyYieldProcess();
    const auto sort_progress = [&](int32_t percent) {
        if (show)
            progress.ThisPercent(percent);
    };
    // Each row's place is decided by (total descending, tie ascending); the tie is unique, so the
    // order does not depend on the sort.
    std::vector<int32_t> ties;
    if (fits) {
        // Both in one 64-bit key: the complement of the total (offset to unsigned) above the tie,
        // written over the totals (a large list's arrays are megabytes).
        for (int32_t a = 0; a < n; ++a) {
            // Shifting by the smallest 32-bit value makes the total unsigned without changing its
            // order, and the complement then reverses it. Total 5 becomes 80000005 and then
            // 7FFFFFFA in hexadecimal, total 9 becomes 7FFFFFF6; the smaller key, that of 9, sorts
            // first.
            const auto offset = static_cast<uint32_t>(totals[static_cast<size_t>(a)] - std::numeric_limits<int32_t>::min());
            const auto tie = static_cast<uint32_t>(alphabetical.empty() ? a : alphabetical[static_cast<size_t>(a)]);
            totals[static_cast<size_t>(a)] = static_cast<int64_t>((static_cast<uint64_t>(~offset) << 32) | tie);
        }
        // The comparison has to be unsigned. A total of -1 gives a key with the top bit set, which
        // as a signed number would come before all totals of 0 or more.
        SortInSteps(
            totals, [](int64_t x, int64_t y) { return static_cast<uint64_t>(x) < static_cast<uint64_t>(y); },
            sort_progress);
        ties.resize(static_cast<size_t>(n));
        // The low half of each sorted key is the tie, which is all that is needed to find the row
        // again.
        for (int32_t k = 0; k < n; ++k)
            ties[static_cast<size_t>(k)] = static_cast<int32_t>(static_cast<uint64_t>(totals[static_cast<size_t>(k)]) & 0xFFFFFFFFu);
        // Swapping with an empty vector gives the memory back before the output is built; clear
        // would keep it.
        std::vector<int64_t>().swap(totals);
    } else {
        ties.resize(static_cast<size_t>(n));
        std::iota(ties.begin(), ties.end(), 0);
        // ties holds rows here; turned into ties below by the same rule.
        SortInSteps(
            ties,
            [&](int32_t x, int32_t y) {
                // Totals are compared in their full 64 bits, so values beyond the 32-bit range
                // keep their true order here.
                const int64_t fx = totals[static_cast<size_t>(x)];
                const int64_t fy = totals[static_cast<size_t>(y)];
                if (fx != fy)
                    return fx > fy;
                return (alphabetical.empty() ? x : alphabetical[static_cast<size_t>(x)]) <
                       (alphabetical.empty() ? y : alphabetical[static_cast<size_t>(y)]);
            },
            sort_progress);
        // Rows become alphabetical positions, as in the packed branch, so that one output loop
        // serves both.
        if (!alphabetical.empty())
            for (int32_t& t : ties)
                t = alphabetical[static_cast<size_t>(t)];
    }
    if (show)
        progress.ProgressShortMessage(_QBFrequencyOutput);
    fFreqNums.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        if (k % kFrequencyProgressStep == 0) {
            if (show)
                progress.ThisPercent(PercentOf(n - k, n));
            MyYieldProcess();
        }
        const int32_t tie = ties[static_cast<size_t>(k)];
        // With rows in alphabetical order the tie already is the row; otherwise the position leads
        // back to it. With positions held by rows 2, 0, 1, tie 0 means row 2.
        fFreqNums[static_cast<size_t>(k)] = row_of_position.empty() ? tie : row_of_position[static_cast<size_t>(tie)];
    }
    // Raised only after the last place is written. The loops above yield to the message loop, and
    // until now fFreqNums may be part old and part new.
    fFreqOrderValid = true;
}

// Builds the inverse of fFreqNums, giving each row its place by frequency, counted from 0. The
// order 2, 0, 1 gives the ranks 1, 2, 0: row 2 is the most frequent. The answer is true in either
// branch.
bool TQBWordList::ComputedRankOrdersOfWords() {
    EnsureFrequencyOrder();
    const size_t n = fFreqNums.size();
    // The storage of the last ranks is used again: the list is large and ranks come often.
    if (fFreqOrderValid && n == static_cast<size_t>(Count())) {
        // A permutation of the rows (computed, or checked when read): every place is written.
        fRankOrders.resize(n);
        for (size_t k = 0; k < n; ++k)
            fRankOrders[static_cast<size_t>(fFreqNums[k])] = static_cast<int32_t>(k);
    } else {
        // In the middle of a sort the order may still be that of other rows: never past the end.
        fRankOrders.assign(n, 0);
        for (size_t k = 0; k < n; ++k)
            if (static_cast<size_t>(fFreqNums[k]) < n)
                fRankOrders[static_cast<size_t>(fFreqNums[k])] = static_cast<int32_t>(k);
    }
    return true;
}

// Leads from a view row to a list row. Other kinds of grid, negative rows and rows past the end of
// the order come back unchanged, so the result still needs a range check.
int32_t TQBWordList::ConvertedForFrequency(int32_t i, grid_alternatives window_type) {
    if (window_type != kWordlistFrequencyGridKind || i < 0)
        return i;
    const std::vector<int32_t>& order = FrequencyNums();
    return static_cast<size_t>(i) < order.size() ? order[static_cast<size_t>(i)] : i;
}

// Unlike ConvertedForFrequency, a frequency row past the end of the order gives nullptr and isn't
// taken for a list row.
TWordlistEntry* TQBWordList::EntryOfViewRow(int32_t row) {
    if (row < 0)
        return nullptr;
    if (BaseGridKind == kWordlistFrequencyGridKind) {
        const std::vector<int32_t>& order = FrequencyNums();
        if (static_cast<size_t>(row) >= order.size())
            return nullptr;
        row = order[static_cast<size_t>(row)];
    }
    return WordEntry(row);
}

// ---- Frequencies -------------------------------------------------------------------------------

int64_t TQBWordList::LemmaTotalOf(const TWordlistEntry& e) {
    // An entry of frequency 10 with forms of 3 and 4 has a total of 17. Once CheckLemmas has put
    // the 7 into f, f is 17 and 7 is included, so the total is still 17. If a form leaves later,
    // the difference turns negative and the limit of 0 keeps the total at f.
    int64_t joined = 0;
    if (e.privateobj)
        for (const TQBEntryRef& form : e.privateobj->joinlist)
            if (form)
                joined += form->WordFrequency();
    // What the lemma pass added into the entry's own frequency is not added again.
    return static_cast<int64_t>(e.Data().f) + std::max<int64_t>(0, joined - e.joined_frequency_included);
}

// The row must hold an entry; neither the range nor null is checked here.
int64_t TQBWordList::LemmaTotal(int32_t ARow) const {
    return LemmaTotalOf(*AsWordEntry(GetEntry(ARow)));
}

// Takes a list row. Without full lemma processing the entry's stored frequency is the answer,
// including whatever CheckLemmas added to it.
int32_t TQBWordList::CorrectFreq(int32_t ARow, bool Afull_lemma_processing) const {
    const TWordlistEntry* e = AsWordEntry(GetEntry(ARow));
    if (!Afull_lemma_processing)
        return e->Data().f;
    return ClampedFrequency(LemmaTotal(ARow));
}

int64_t TQBWordList::ComputedCurrentTokens() const {
    int64_t total = 0;
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        if (i + kPrefetchAhead < n)
            __builtin_prefetch(CurrentList[static_cast<size_t>(i + kPrefetchAhead)].get());
        if (TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get())
            total += AsWordEntry(entry)->Data().f;
    }
    return total;
}

int64_t TQBWordList::CorpusTokens(bool recomputed) {
    // The plain answer is the owner's stored count, 0 without an owner. A recomputed one is summed
    // from the rows, handed to the owner if there is one, and returned either way.
    if (!recomputed)
        return fpatrao ? fpatrao->RunningTokens() : 0;
    RecomputeTokens();
    return ComputedCurrentTokens();
}

void TQBWordList::RecomputeTokens() {
    if (fpatrao)
        fpatrao->SetWordlistTokens(ComputedCurrentTokens());
}

// ARow goes in as a view row and comes out as the list row, so a caller that still needs the view
// row must keep a copy. When there is no entry, rec is emptied and the answer is false.
bool TQBWordList::WordlistData(bool ByFrequency, int32_t& ARow, TWordlist_entry_rec& rec) {
    if (ByFrequency && ARow >= 0) {
        const std::vector<int32_t>& order = FrequencyNums();
        if (static_cast<size_t>(ARow) < order.size())
            ARow = order[static_cast<size_t>(ARow)];
    }
    const TWordlistEntry* e = WordEntry(ARow);
    if (!e) {
        rec = TWordlist_entry_rec{};
        return false;
    }
    rec = e->Data();
    return true;
}

void TQBWordList::AdjustStopListWordLengths(TQBBaseListObject* entry) {
    if (!subtract_stoplist_wordlengths || !entry)
        return;
    const int32_t last = static_cast<int32_t>(stoplist_wordlengths.size()) - 1;
    // Words longer than the table share its last place: with 50 places, a word of 60 letters is
    // counted at index 49. Each entry adds its frequency, not 1.
    const int32_t length = std::clamp(entry->WordLength(OperatingInUnicode()), 0, last);
    stoplist_wordlengths[static_cast<size_t>(length)] += AsWordEntry(entry)->Data().f;
}

// ---- Lemmas ------------------------------------------------------------------------------------

void TQBWordList::CheckLemmas(bool adjusting_frequencies_and_zapping) {
    TQBBaseList::CheckLemmas(adjusting_frequencies_and_zapping);
    InvalidateFrequencyOrder();
    if (!adjusting_frequencies_and_zapping)
        return;
    // Zap may remove rows, so it waits until this loop has been through all of them and the row
    // numbers hold meanwhile.
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        TWordlistEntry* e = WordEntry(row);
        if (!e)
            continue;
        const int64_t joined = JoinedFrequency(row);
        // Only what isn't yet in f is added, so a second pass changes nothing. With f 10 and
        // joined 7 the first pass makes f 17 and records 7; the next finds 7 - 7 = 0 and skips the
        // row.
        const int64_t adding = joined - e->joined_frequency_included;
        if (adding <= 0)
            continue;
        e->Data().f = ClampedFrequency(e->Data().f + adding);
        e->joined_frequency_included = joined;
        SetModified(true);
    }
    Zap(true);
    // Zap sorts only when it removed rows.
    EnsureFrequencyOrder();
}

std::unique_ptr<TQBStringList<>> TQBWordList::LemmaListFromThisList() {
    std::unique_ptr<TQBStringList<>> lines = TQBBaseList::LemmaListFromThisList();
    const grid_alternatives kind = BaseGridKind;
    // The loop counts list rows, so the list is put in its plain view while join lists are
    // fetched, and the former kind is restored afterwards. The lines go after those of the base
    // class.
    BaseGridKind = kWordlistGridKind;
    for (int32_t row = 0; row < Count(); ++row) {
        const TJoinlist* joined = GetJoinList(row);
        if (!joined || joined->empty())
            continue;
        const UnicodeString line = LemmaLine(WordEntry(row)->Data().w, *joined);
        lines->Add(line);
    }
    BaseGridKind = kind;
    return lines;
}

// ---- Cells -------------------------------------------------------------------------------------

int32_t TQBWordList::Cumulative_distinguisher() {
    return BaseGridKind == kWordlistFrequencyGridKind ? 2 : 1;
}

// index is a list row, already converted from the frequency view. Columns without a number of
// their own give 1, a row without an entry 0.
float TQBWordList::NumericalDataOfRow(int32_t ACol, int32_t index) {
    const TWordlistEntry* e = WordEntry(index);
    if (!e)
        return 0;
    const TWordlist_entry_rec& r = e->Data();
    switch (ACol) {
    case 2:
        return static_cast<float>(r.f);
    case 3: {
        // 25 occurrences in 1000 running words give 2.5. When the owner has no token count, the
        // bare frequency is returned, which also avoids dividing by 0.
        const int64_t tokens = fpatrao ? fpatrao->RunningTokens() : 0;
        return tokens > 0 ? static_cast<float>(static_cast<double>(r.f) * 100.0 / static_cast<double>(tokens))
                          : static_cast<float>(r.f);
    }
    case 4:
        return static_cast<float>(r.n_files);
    case 5: {
        // The share of texts that hold the word, so 3 of 12 gives 25; without a text count it is
        // the number of texts itself.
        const int32_t texts = fpatrao ? fpatrao->TextCount() : 0;
        return texts > 0 ? static_cast<float>(static_cast<double>(r.n_files) * 100.0 / texts)
                         : static_cast<float>(r.n_files);
    }
    case kWordlistLemmaColumn: {
        const int64_t joined = JoinedFrequency(index);
        // Takes the included forms out of f before adding the joined sum. With f 17, joined 7 and
        // included 7 the own part is 10, and the cell shows 17, or 7 when only the forms are
        // wanted. The smaller of the two is subtracted, so the sum agrees with LemmaTotalOf after
        // a form has left.
        const int64_t own = static_cast<int64_t>(r.f) - std::min<int64_t>(e->joined_frequency_included, joined);
        return static_cast<float>(GetLemmaHeadWordFreqOnly() ? joined : joined + own);
    }
    default:
        return 1.0f;
    }
}

// ARow is a view row. Column 0 is the line number seen on screen, counted from 1, and so is
// answered before any conversion.
float TQBWordList::NumericalData(int32_t ACol, int32_t ARow) {
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    if (ACol >= kWordlistStandardColumns)
        return static_cast<float>(GetParsedValue(ACol - kWordlistStandardColumns, ARow, ACol));
    if (ACol < 0 || ACol == 1 || ACol == 7)
        return 1.0f;
    // A copy, because WordlistData overwrites the row it is given with the list row.
    int32_t row = ARow;
    TWordlist_entry_rec unused;
    if (!WordlistData(BaseGridKind == kWordlistFrequencyGridKind, row, unused))
        return 0;
    return NumericalDataOfRow(ACol, row);
}

// The counterpart of NumericalData for a list row. Only the line number and the columns past the
// standard ones need the view row, so only they pay for the way back through the ranks.
float TQBWordList::NumericalDataOfEntry(int32_t ACol, int32_t index) {
    if (ACol == 0 || ACol >= kWordlistStandardColumns)
        return NumericalData(ACol, ViewRowOfEntry(index));
    if (ACol < 0 || ACol == 1 || ACol == 7)
        return 1.0f;
    return NumericalDataOfRow(ACol, index);
}

// The way back from ConvertedForFrequency: with the frequency order 2, 0, 1, list row 2 is shown
// in view row 0. Ranks are built on first need, and a row they don't cover is returned unchanged.
int32_t TQBWordList::ViewRowOfEntry(int32_t index) {
    if (BaseGridKind != kWordlistFrequencyGridKind || index < 0 || index >= Count())
        return index;
    if (!fFreqOrderValid || fRankOrders.size() != static_cast<size_t>(Count()))
        ComputedRankOrdersOfWords();
    return static_cast<size_t>(index) < fRankOrders.size() ? fRankOrders[static_cast<size_t>(index)] : index;
}

drawgrid_data_rec TQBWordList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                               bool textOnly) {
    // NumericalData converts rows by BaseGridKind while this method converts by aGridKind, so the
    // two must agree before a number is fetched. A busy list keeps its kind.
    if (!ListBusy())
        BaseGridKind = aGridKind;
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (d.fixed_cell || !d.has_entry || ListBusy() || ARow < 0 || ARow >= Count())
        return d;
    // Taken after the base call, which receives ARow by reference. From here view_row goes to
    // NumericalData, which converts it itself, and row to NumericalDataOfRow, which doesn't;
    // swapping them would read another entry in the frequency view.
    const int32_t view_row = ARow;
    int32_t row = ARow;
    TWordlist_entry_rec rec;
    if (!WordlistData(aGridKind == kWordlistFrequencyGridKind, row, rec))
        return d;
    const int32_t col = d.data_column;
    const bool joined = d.has_joined;
    if (d.heading.numeric()) {
        float value = 0;
        bool set = true;
        if (!joined) {
            value = NumericalData(col, view_row);
        } else if (col == 2) {
            // A head with joined forms shows its lemma figure in the frequency column, and the
            // percentage below is worked out from the same figure.
            value = NumericalDataOfRow(kWordlistLemmaColumn, row);
        } else if (col == 3) {
            const float total = NumericalDataOfRow(kWordlistLemmaColumn, row);
            const int64_t tokens = fpatrao ? fpatrao->RunningTokens() : 0;
            value = tokens > 0 ? static_cast<float>(total * 100.0 / static_cast<double>(tokens)) : total;
        } else if ((col == 4 || col == 5) && rec.n_files == 1) {
            value = NumericalData(col, view_row);
        } else {
            // Other numeric columns of a joined row, and the two text-count columns when the entry
            // is in more than one file, keep what the base call put into the cell.
            set = false;
        }
        if (set) {
            PutCellNumber(d, value);
            // The colour goes by the whole percentage, rounded half away from zero, so 12.5 is
            // coloured as 13.
            if ((col == 3 || col == 5) && GetShouldColourPercentages())
                d.heading.Settext_colour(GetAPercentageColour(static_cast<int32_t>(std::lround(value))));
        }
        return d;
    }
    switch (col) {
    case 1: {
        // Only the part after the first U+0018 is shown; a word without that character is shown
        // whole.
        const size_t mark = rec.w.find(u'\u0018');
        d.text = mark == UnicodeString::npos ? rec.w : rec.w.substr(mark + 1);
        const int32_t affixes = fpatrao ? fpatrao->AffixOption() : 0;
        // With option 0 the cell holds the word alone. Any other value passes the affixes on, and
        // 2 also shows the prefix in place of the word when there is one.
        if (affixes != 0) {
            d.prefix = rec.prefix;
            d.suffix = rec.suffix;
            d.has_prefix = !rec.prefix.empty();
            d.has_suffix = !rec.suffix.empty();
            if (affixes == 2 && d.has_prefix)
                d.text = rec.prefix;
        }
        break;
    }
    case kWordlistLemmaColumn: {
        const TJoinlist* forms = joined ? GetJoinList(row) : nullptr;
        if (!forms)
            break;
        UnicodeString text = LemmaCellText(rec.w, static_cast<int32_t>(NumericalDataOfRow(2, row)), *forms,
                                           GetLemmaOmitHeadWordInWordlist());
        d.text = std::move(text);
        break;
    }
    default:
        if (col >= 7)
            d.text = GetACategoryString(row, col);
        break;
    }
    return d;
}

TWordFreqAndSourceNum TQBWordList::GetNextCloudDatum() {
    TWordFreqAndSourceNum item;
    // The cursor moves on with each call, also past the end, where the caller gets an item left at
    // its defaults. It counts view rows, so in the frequency view the words come by falling
    // frequency.
    const int32_t cursor = nextWordCloudNum++;
    if (cursor < 0 || cursor >= Count())
        return item;
    int32_t row = cursor;
    TWordlist_entry_rec rec;
    if (!WordlistData(BaseGridKind == kWordlistFrequencyGridKind, row, rec))
        return item;
    item.word = rec.w;
    item.freq = rec.f;
    // The place in the view counted from 1, not the list row.
    item.source_num = cursor + 1;
    return item;
}

bool TQBWordList::DataHasAssociatedIndexData() {
    return fpatrao && fpatrao->HasIndexHandler();
}

// ---- The stream --------------------------------------------------------------------------------

bool TQBWordList::ReadFromStream(TQBStream& Stream) {
    // Reads in the order SaveToStream writes: sort code, number of rows, the frequency order, then
    // the list body. Code and order wait in local variables until the body has been read, so a
    // failure before it leaves the list's sort settings and frequency order alone.
    fLastReadError.clear();
    uint8_t code = 0;
    std::vector<int32_t> order;
    try {
        code = Stream.ReadUInt8();
        const int32_t n = Stream.ReadInt32();
        if (n < 0)
            throw EStreamError("negative frequency-order count");
        // The count is tested against the stream before memory is reserved, so a damaged number
        // can't ask for gigabytes.
        Stream.CheckCountFits(n, 4, "frequency-order elements");
        order.resize(static_cast<size_t>(n));
        for (int32_t& row : order)
            row = Stream.ReadInt32();
    } catch (const std::exception& e) {
        fLastReadError = UnicodeString(u"word list: ") + UTF8ToUnicode(e.what());
        return false;
    }
    // AfterSorting raises this count, so a difference after the base call shows that the list was
    // sorted while reading. The stored code and order then no longer fit the rows.
    const uint32_t sorts_before = fSortsDone;
    if (!TQBBaseList::ReadFromStream(Stream)) {
        fLastReadError = u"word list: the list body could not be read";
        return false;
    }
    // Everything was read: the list takes over what came before the body.
    const bool resorted = fSortsDone != sorts_before;
    const bool known_code = code < kWordlistSortCodes;
    // Kept before SetSortLevel changes the sort settings, and put back only if level 0 turns out
    // to be alphabetical.
    const bool sort_flags = SortSettings.sort_is_alph_ascending;
    // A list the reader sorted is in alphabetical order whatever its stored code said.
    SetSortLevel(0, known_code && !resorted ? code : uint8_t{wordlist_alphabetical});
    SortSettings.sort_is_alph_ascending = sort_flags && SortSettings.main_sort_is_alphabetical;
    fAddedSinceSort = false;

    int32_t highest = 0;
    bool affixes = false;
    // SaveToStream sets this flag when frequencies already contain their joined forms. The joined
    // sum is then recorded as included; otherwise LemmaTotalOf would count the forms twice.
    const bool included = StoredListInfo.data.spareB2;
    for (int32_t row = 0; row < Count(); ++row) {
        TWordlistEntry* e = WordEntry(row);
        highest = std::max(highest, e->Data().f);
        affixes = affixes || !e->Data().prefix.empty() || !e->Data().suffix.empty();
        e->joined_frequency_included = included ? JoinedFrequency(row) : 0;
    }
    // The highest frequency can only rise here; a larger value already set stays.
    highest_frequency = std::max(highest_frequency, highest);
    if (affixes)
        StoredListInfo.data.has_affixes = true;

    fRankOrders.clear();
    if (!resorted) {
        // The stored order serves only when it is a permutation of the rows read.
        bool permutation = order.size() == static_cast<size_t>(Count());
        // The right size, no row out of range and no row twice together prove that each row occurs
        // exactly once. The order 0, 2, 2 fails at the second 2.
        if (permutation) {
            std::vector<uint8_t> seen(order.size(), 0);
            for (int32_t row : order) {
                if (row < 0 || static_cast<size_t>(row) >= order.size() || seen[static_cast<size_t>(row)]) {
                    permutation = false;
                    break;
                }
                seen[static_cast<size_t>(row)] = 1;
            }
        }
        if (permutation) {
            fFreqNums = std::move(order);
            fFreqOrderValid = true;
        } else {
            // The sort also computes the frequency order, through AfterSorting, so an unusable
            // stored order needs nothing more.
            DoAlphabeticalAscendingSort();
        }
    }
    // Comes last, so that a sort made while reading doesn't leave the list marked as changed.
    SetModified(false);
    return true;
}

bool TQBWordList::SaveToStream(TQBStream& Stream) {
    // Renews a stale order before it is written. A busy list may still hand over an old one, which
    // ReadFromStream discards when it isn't a permutation of the rows.
    EnsureFrequencyOrder();
    bool included = false;
    bool affixes = false;
    for (int32_t row = 0; row < Count(); ++row) {
        const TWordlistEntry* e = WordEntry(row);
        included = included || e->joined_frequency_included > 0;
        affixes = affixes || !e->Data().prefix.empty() || !e->Data().suffix.empty();
    }
    // Set anew at each save, in both directions, because the reader decides by it whether
    // frequencies already hold their joined forms. It must be in place before the base class
    // writes the body.
    StoredListInfo.data.spareB2 = included;
    // The flag says what a reader finds, so a list saved again after reading is the same.
    if (affixes)
        StoredListInfo.data.has_affixes = true;
    // The layout ReadFromStream expects, ahead of the list body; a change here needs the same
    // change there. A stream error becomes false, and what was written before it stays in the
    // stream.
    try {
        Stream.WriteUInt8(fcurrentsort[0]);
        Stream.WriteInt32(static_cast<int32_t>(fFreqNums.size()));
        for (int32_t row : fFreqNums)
            Stream.WriteInt32(row);
    } catch (const std::exception&) {
        return false;
    }
    return TQBBaseList::SaveToStream(Stream);
}

} // namespace phrasel
