#include "framework/sorting.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/result_list_base.h"
#include "framework/undo.h"
#include "platform/compare.h"
#include "platform/containers.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// Ranges of more rows than this show which level is being sorted.
constexpr int32_t kSortMessageThreshold = 5000;
// The percentage is shown when the left edge of a partition falls on a multiple of this.
constexpr int32_t kSortPercentStep = 1024;

constexpr char16_t kLastCharacter = 0xFFFF;

// The scans ask for the entries this many rows ahead, so that the compares, which each read an
// entry somewhere in memory, don't wait for one memory read after another.
constexpr int32_t kPrefetchAhead = 16;
// The partition scans yield once per this many exchanges (and at every partition).
constexpr int32_t kScanStepsPerYield = 32;
// Ranges of fewer rows than this are finished by insertion.
constexpr int32_t kInsertionSortRows = 16;
// Level 0 is sorted on threads from this many rows; below, starting threads costs more than it saves.
constexpr int32_t kThreadedSortRows = 8192;
// A part of at least this many rows, on threads, is partitioned and its two halves handed on.
constexpr int32_t kThreadedPartRows = 1024;

inline void PrefetchEntry(const TQBBaseListObject* entry) {
    __builtin_prefetch(entry);
    __builtin_prefetch(reinterpret_cast<const char*>(entry) + 64);
}

void CheckLevel(TSortLevel level) {
    CheckListIndex(level, TSortSettings::kLevels);
}

// The rows' quicksort (TQBBaseDataClass::QuickSortRange and the sorts under it) with a compare
// that is passed its base: the same steps, so the same order, without yields or list state.
class TEntryQuickSort {
public:
    TEntryQuickSort(TQBEntryRef* slots, const TEntryPairCompare& compare, bool ascending)
        : fSlots(slots), fCompare(compare), fSign(ascending ? 1 : -1) {}

    // Entry a sorts against entry b as base (below 0: a first) in the sort's direction.
    int32_t Order(int32_t a, TQBBaseListObject* b) const { return fSign * fCompare(fSlots[a].get(), b); }
    bool RowSortsAfter(int32_t a, int32_t b) const { return Order(a, fSlots[b].get()) > 0; }

    // One partition of low..high (at least kInsertionSortRows rows): the left part ends at j and the
    // right one starts at i.
    void Partition(int32_t low, int32_t high, int32_t& i, int32_t& j) const {
        const int32_t mid = low + (high - low) / 2;
        if (RowSortsAfter(low, mid))
            swap(fSlots[low], fSlots[mid]);
        if (RowSortsAfter(mid, high)) {
            swap(fSlots[mid], fSlots[high]);
            if (RowSortsAfter(low, mid))
                swap(fSlots[low], fSlots[mid]);
        }
        TQBBaseListObject* pivot = fSlots[mid].get();
        i = low;
        j = high;
        do {
            while (i < high) {
                if (i + kPrefetchAhead <= high)
                    PrefetchEntry(fSlots[i + kPrefetchAhead].get());
                if (Order(i, pivot) >= 0)
                    break;
                ++i;
            }
            while (j > low) {
                if (j - kPrefetchAhead >= low)
                    PrefetchEntry(fSlots[j - kPrefetchAhead].get());
                if (Order(j, pivot) <= 0)
                    break;
                --j;
            }
            if (i <= j) {
                swap(fSlots[i], fSlots[j]);
                ++i;
                --j;
            }
        } while (i <= j);
    }

    // Whether low..high is finished whole (by insertion or the heap) rather than partitioned.
    static bool FinishedWhole(int32_t low, int32_t high, int32_t depth_left) {
        return high - low < kInsertionSortRows || depth_left <= 0;
    }

    void FinishWhole(int32_t low, int32_t high) const {
        if (high - low < kInsertionSortRows)
            Insertion(low, high);
        else
            Heap(low, high);
    }

    // The whole sort of low..high with depth_left partitions left.
    void Sort(int32_t low, int32_t high, int32_t depth_left) const {
        while (low < high) {
            if (FinishedWhole(low, high, depth_left)) {
                FinishWhole(low, high);
                return;
            }
            --depth_left;
            int32_t i = 0;
            int32_t j = 0;
            Partition(low, high, i, j);
            if (j - low < high - i) {
                if (low < j)
                    Sort(low, j, depth_left);
                low = i;
            } else {
                if (i < high)
                    Sort(i, high, depth_left);
                high = j;
            }
        }
    }

private:
    void Insertion(int32_t low, int32_t high) const {
        for (int32_t k = low + 1; k <= high; ++k) {
            TQBBaseListObject* base = fSlots[k].get();
            for (int32_t m = k; m > low; --m) {
                if (Order(m - 1, base) <= 0)
                    break;
                swap(fSlots[m], fSlots[m - 1]);
            }
        }
    }

    void Heap(int32_t low, int32_t high) const {
        auto sift_down = [&](int32_t root, int32_t n) {
            for (;;) {
                int32_t child = 2 * root + 1;
                if (child >= n)
                    return;
                if (child + 1 < n && RowSortsAfter(low + child + 1, low + child))
                    ++child;
                if (!RowSortsAfter(low + child, low + root))
                    return;
                swap(fSlots[low + root], fSlots[low + child]);
                root = child;
            }
        };
        const int32_t n = high - low + 1;
        for (int32_t root = n / 2 - 1; root >= 0; --root)
            sift_down(root, n);
        for (int32_t end = n - 1; end > 0; --end) {
            swap(fSlots[low], fSlots[low + end]);
            sift_down(0, end);
        }
    }

    TQBEntryRef* fSlots;
    const TEntryPairCompare& fCompare;
    int32_t fSign;
};

// The parts still to sort, taken by the threads: a large part is partitioned and its halves put
// back; a small one is sorted whole by the thread that took it.
class TEntrySortParts {
public:
    TEntrySortParts(const TEntryQuickSort& sort, int32_t part_rows) : fSort(sort), fPartRows(part_rows) {}

    void Put(int32_t low, int32_t high, int32_t depth_left) {
        if (low >= high)
            return;
        const std::lock_guard lock(fMutex);
        fParts.push_back({low, high, depth_left});
        fChanged.notify_one();
    }

    // Takes parts until none is left and no thread is working on one.
    void Work() {
        for (;;) {
            TPart part;
            {
                std::unique_lock lock(fMutex);
                fChanged.wait(lock, [&] { return !fParts.empty() || fWorking == 0; });
                if (fParts.empty())
                    return;
                part = fParts.back();
                fParts.pop_back();
                ++fWorking;
            }
            try {
                Sort(part);
            } catch (...) {
                const std::lock_guard lock(fMutex);
                if (!fError)
                    fError = std::current_exception();
            }
            const std::lock_guard lock(fMutex);
            --fWorking;
            if (fWorking == 0 && fParts.empty())
                fChanged.notify_all();
        }
    }

    void RethrowError() const {
        if (fError)
            std::rethrow_exception(fError);
    }

private:
    struct TPart {
        int32_t low = 0;
        int32_t high = 0;
        int32_t depth_left = 0;
    };

    void Sort(TPart part) {
        // Large parts are split while the rows are shared out; the thread keeps one half.
        while (part.high - part.low + 1 >= fPartRows && !TEntryQuickSort::FinishedWhole(part.low, part.high, part.depth_left)) {
            --part.depth_left;
            int32_t i = 0;
            int32_t j = 0;
            fSort.Partition(part.low, part.high, i, j);
            if (j - part.low < part.high - i) {
                Put(part.low, j, part.depth_left);
                part.low = i;
            } else {
                Put(i, part.high, part.depth_left);
                part.high = j;
            }
            if (part.low >= part.high)
                return;
        }
        fSort.Sort(part.low, part.high, part.depth_left);
    }

    const TEntryQuickSort& fSort;
    const int32_t fPartRows;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<TPart> fParts;
    int32_t fWorking = 0;
    std::exception_ptr fError;
};

} // namespace

void QuickSortEntriesOnThreads(TQBEntryRef* slots, int32_t low, int32_t high, const TEntryPairCompare& compare,
                               bool ascending, int32_t threads) {
    if (low >= high)
        return;
    const TEntryQuickSort sort(slots, compare, ascending);
    const int32_t depth = 2 * static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(high - low + 1)));
    if (threads <= 1) {
        sort.Sort(low, high, depth);
        return;
    }
    // About eight parts a thread, so that uneven partitions even out.
    const int32_t part_rows = std::max(kThreadedPartRows, (high - low + 1) / (threads * 8));
    TEntrySortParts parts(sort, part_rows);
    parts.Put(low, high, depth);
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(static_cast<size_t>(threads - 1));
        for (int32_t t = 1; t < threads; ++t)
            helpers.emplace_back([&parts] { parts.Work(); });
        parts.Work();
    }
    parts.RethrowError();
}

// ---- Free pieces -------------------------------------------------------------------------------

void ReverseByCodePoints(UnicodeStringView word, UnicodeString& into) {
    into.assign(word.rbegin(), word.rend());
    // Reversing the units turned each pair into low-high: put them back in order.
    for (size_t i = 0; i + 1 < into.size(); ++i) {
        const char16_t c = into[i];
        if (c >= 0xDC00 && c <= 0xDFFF && into[i + 1] >= 0xD800 && into[i + 1] <= 0xDBFF) {
            std::swap(into[i], into[i + 1]);
            ++i;
        }
    }
}

UnicodeString CategorySortKeyOf(const TStringColumnAndColourRec& category) {
    if (category.text.empty() && category.colour == 0)
        return {};
    const std::string colour = std::to_string(category.colour);
    return category.text + UnicodeString(colour.begin(), colour.end());
}

// ---- Settings ----------------------------------------------------------------------------------

void TQBBaseDataClass::SetPrivateSortBase(TQBBaseListObject* p, TSortLevel level) {
    CheckLevel(level);
    fPrivateSortData[level] = p ? p->privateobj.get() : nullptr;
}

void TQBBaseDataClass::SortLevel0OnThreads(int32_t threads, TEntryPairCompare compare) {
    fLevel0SortThreads = std::max(threads, 1);
    fLevel0PairCompare = std::move(compare);
}

void TQBBaseDataClass::SetMainSortAlphabetical(bool Value) {
    SortSettings.knows_whether_alph_ascending = true;
    SortSettings.main_sort_is_alphabetical = Value;
}

bool TQBBaseDataClass::GetSortAscends(TSortLevel level) const {
    CheckLevel(level);
    return SortSettings.ascending_orders[level];
}

void TQBBaseDataClass::SetSortAscends(TSortLevel level, bool value) {
    CheckLevel(level);
    SortSettings.ascending_orders[level] = value;
}

void TQBBaseDataClass::ToggleASortAscends(TSortLevel level) {
    CheckLevel(level);
    SortSettings.ascending_orders[level] = !SortSettings.ascending_orders[level];
}

int32_t TQBBaseDataClass::GetSortItemIndex(TSortLevel level) const {
    CheckLevel(level);
    return SortSettings.ThreeWaysortItemIndexes[level];
}

void TQBBaseDataClass::SetSortItemIndex(TSortLevel level, int32_t value) {
    CheckLevel(level);
    SortSettings.ThreeWaysortItemIndexes[level] = value;
}

int32_t TQBBaseDataClass::TopIdenticallySorted(TSortLevel level) {
    CheckLevel(level);
    const TQBBaseListSortCompare& compare = SortSettings.mainsorts[level];
    if (!compare || fCount == 0)
        return -1;
    compare_ID_base = 0;
    SetBase(CurrentList[0].get(), level);
    int32_t last = 0;
    for (int32_t row = 1; row < fCount; ++row) {
        compare_ID_with = row;
        if (compare(CurrentList[static_cast<size_t>(row)].get()) != 0)
            break;
        last = row;
    }
    return last;
}

// ---- Compare helpers ---------------------------------------------------------------------------

int32_t TQBBaseDataClass::AnsiStringComparison(std::string_view x) const {
    const int c = std::string_view(x).compare(base_compare_ansistring);
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

int32_t TQBBaseDataClass::WideStringComparison(UnicodeStringView text) const {
    return Compare2Strings(text, base_compare_widestring);
}

int32_t TQBBaseDataClass::EmptyLastStringComparison(UnicodeStringView text) const {
    const bool ascending = FSortStage < TSortSettings::kLevels && SortSettings.ascending_orders[FSortStage];
    if (!ascending)
        return Compare2Strings(text, base_compare_widestring);
    static constexpr char16_t kLast[] = {kLastCharacter, 0};
    const UnicodeStringView entry = text.empty() ? UnicodeStringView(kLast, 1) : text;
    const UnicodeStringView base = base_compare_widestring.empty()
                                       ? UnicodeStringView(kLast, 1)
                                       : UnicodeStringView(base_compare_widestring);
    return Compare2Strings(entry, base);
}

UnicodeString TQBBaseDataClass::CategorySortKey(int32_t row, int32_t col) const {
    const TQBBaseListObject* entry = GetEntry(row);
    return entry ? CategorySortKeyOf(entry->GetCategory(col)) : UnicodeString();
}

int32_t TQBBaseDataClass::CategoryComparison(TQBBaseListObject* entry) {
    const UnicodeString key =
        entry ? CategorySortKeyOf(entry->GetCategory(current_sort_column)) : UnicodeString();
    return EmptyLastStringComparison(key);
}

int32_t TQBBaseDataClass::JoinedCountComparison(TQBBaseListObject* entry) {
    const int32_t joined =
        entry && entry->privateobj ? static_cast<int32_t>(entry->privateobj->joinlist.size()) : 0;
    return IntegerComparison(joined);
}

int32_t TQBBaseDataClass::WordLengthComparison(TQBBaseListObject* entry) {
    return IntegerComparison(entry ? entry->MyWordLength(fOperatingInUnicode) : 0);
}

int32_t TQBBaseDataClass::ReversedWordComparison(UnicodeStringView word) {
    ReverseByCodePoints(word, fReverseScratch);
    return comparefunct(fLCID, fReverseScratch, freverse_word);
}

void TQBBaseDataClass::SetReversedBaseWord(UnicodeStringView word) {
    ReverseByCodePoints(word, freverse_word);
}

// ---- The driver --------------------------------------------------------------------------------

void TQBBaseDataClass::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) {
    // A refused sort changes nothing: no settings, no undo action, no heading marker.
    if (fListBusy)
        return;
    PrepareToSort();
    TSortSettings& s = SortSettings;
    const bool alphabetical_whole_list =
        s.main_sort_is_alphabetical && start <= 0 && finish >= fCount - 1 && s.ascending_orders[0];
    s.sort_is_alph_ascending = alphabetical_whole_list;
    TWorkBaseSortInfoRec info;
    info.oldsettings = LastSortSettings;
    info.newsettings = s;
    info.start = start;
    info.finish = finish;

    const bool completed = SortRange(start, finish);
    // Running sums of cumulative formula cells follow the row order.
    ClearIntermediateValues();
    if (!completed) {
        // The order is not what the settings say: halving searches must not trust it.
        s.sort_is_alph_ascending = false;
        info.newsettings.sort_is_alph_ascending = false;
    }

    LastSortSettings = s;
    if (with_undo && UndoList)
        UndoList->InsertOne(TUndoActions::a_sorting, TWorkBaseSortInfo(info));
    if (ACol >= 0)
        fGridHeadings->SetMainSortColumn(ACol, s.ascending_orders[0]);
    AfterSorting();
}

void TQBBaseDataClass::DoAlphabeticalAscendingSort() {
    EnsureAlphabeticalAscendingSort();
    // DoASort ends with AfterSorting.
    DoASort(-1, 0, fCount - 1, false);
}

bool TQBBaseDataClass::SortRange(int32_t start, int32_t finish) {
    if (fListBusy)
        return false;
    TListBusyScope busy(*this);
    fSortStop = false;
    fSortBroken = false;
    fSort_start = start;
    fSort_Finish = finish;
    start = std::max(start, 0);
    finish = std::min(finish, fCount - 1);
    if (start >= finish)
        return true;

    fModified = true;
    // A list type that ranks the rows of every level sorts them in one pass.
    if (const TSortLevel levels = LevelsToSort(); levels > 0 && SortRangeByRanks(start, finish, levels))
        return true;
    bool level0_sorted = false;
    for (TSortLevel level = 0; level < TSortSettings::kLevels && !fSortStop; ++level) {
        compare_ID_base = start;
        FSortStage = level;
        if (SortSettings.SortLevelsAvailable < level)
            break;
        const bool is_private = SortSettings.SortIsPrivate[level];
        const TQBBaseListSortCompare& compare =
            is_private ? SortSettings.privatesorts[level] : SortSettings.mainsorts[level];
        // A level without a compare ends the sort there; the rows stay as the levels above left
        // them. The runs of a refinement are found with the main compares of the levels above.
        if (!compare || (level > 0 && !SortSettings.mainsorts[level - 1])) {
            fSortStop = true;
            break;
        }
        if (finish - start + 1 > kSortMessageThreshold)
            ShowProgressMessage(Format(u"%s : %d", {_QBSort, static_cast<int32_t>(level) + 1}));
        if (level == 0) {
            SortOneLevel(start, finish, 0);
            level0_sorted = !fSortStop;
        } else {
            SortRunsOfLevel(level, start, finish, 0);
        }
    }
    return level0_sorted && !fSortBroken;
}

TSortLevel TQBBaseDataClass::LevelsToSort() const {
    TSortLevel level = 0;
    for (; level < TSortSettings::kLevels && level <= SortSettings.SortLevelsAvailable; ++level) {
        const TQBBaseListSortCompare& compare = SortSettings.SortIsPrivate[level]
                                                    ? SortSettings.privatesorts[level]
                                                    : SortSettings.mainsorts[level];
        if (!compare || (level > 0 && !SortSettings.mainsorts[level - 1]))
            break;
    }
    return level;
}

void TQBBaseDataClass::SortOneLevel(int32_t low, int32_t high, TSortLevel level) {
    const bool is_private = SortSettings.SortIsPrivate[level];
    const TQBBaseListSortCompare& compare =
        is_private ? SortSettings.privatesorts[level] : SortSettings.mainsorts[level];
    if (!compare) {
        fSortStop = true;
        return;
    }
    FSortStage = level;
    if (level == 0 && !is_private && fLevel0PairCompare) {
        // The compare with its base passed, on one thread too (it sets no base and reads no sort
        // state a compare). No yield runs meanwhile, so no event can take rows out under the
        // threads; few rows go on one thread.
        const int32_t threads = high - low + 1 >= kThreadedSortRows ? fLevel0SortThreads : 1;
        QuickSortEntriesOnThreads(CurrentList.get(), low, high, fLevel0PairCompare, SortSettings.ascending_orders[0],
                                  threads);
        return;
    }
    const int32_t depth = 2 * static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(high - low + 1)));
    QuickSortRange(low, high, compare, is_private, depth);
}

int32_t TQBBaseDataClass::FindEqualRun(TSortLevel level, int32_t last_row) {
    const TQBBaseListSortCompare& compare = SortSettings.mainsorts[level];
    FSortStage = level;
    SetBase(CurrentList[static_cast<size_t>(compare_ID_base)].get(), level);
    compare_ID_with = compare_ID_base + 1;
    while (compare_ID_with <= last_row &&
           compare(CurrentList[static_cast<size_t>(compare_ID_with)].get()) == 0)
        ++compare_ID_with;
    return --compare_ID_with;
}

void TQBBaseDataClass::SortRunsOfLevel(TSortLevel level, int32_t low, int32_t high, TSortLevel by_level) {
    // A run is sought only within low..high, so rows outside the range asked for never move, and
    // a level-2 run never spans two level-0 runs.
    int32_t base = low;
    while (base < high && !fSortStop) {
        compare_ID_base = base;
        const int32_t last = FindEqualRun(by_level, high);
        if (last > base) {
            if (by_level + 1 == level)
                SortOneLevel(base, last, level);
            else
                SortRunsOfLevel(level, base, last, static_cast<TSortLevel>(by_level + 1));
            if (fSortStop)
                return;
        }
        base = last + 1;
    }
}

bool TQBBaseDataClass::SortRowsStillThere(int32_t high) {
    // An event handled in a yield may take rows out; the sort then ends rather than read past the
    // rows. Rows added at the end are simply not part of the range.
    if (fCount > high)
        return true;
    fSortBroken = true;
    fSortStop = true;
    return false;
}

void TQBBaseDataClass::SetSortBaseRow(int32_t row, TSortLevel level, bool is_private) {
    compare_ID_base = row;
    TQBBaseListObject* base = CurrentList[static_cast<size_t>(row)].get();
    if (is_private)
        SetPrivateSortBase(base, level);
    else
        SetBase(base, level);
}

bool TQBBaseDataClass::RowSortsAfter(int32_t a, int32_t b, const TQBBaseListSortCompare& compare,
                                     bool is_private, int32_t sign) {
    SetSortBaseRow(b, FSortStage, is_private);
    compare_ID_with = a;
    return sign * compare(CurrentList[static_cast<size_t>(a)].get()) > 0;
}

void TQBBaseDataClass::QuickSortRange(int32_t low, int32_t high, const TQBBaseListSortCompare& compare,
                                      bool is_private, int32_t depth_left) {
    const int32_t sign = SortSettings.ascending_orders[FSortStage] ? 1 : -1;
    const TSortLevel level = FSortStage;
    while (low < high) {
        if (high - low < kInsertionSortRows) {
            InsertionSortRange(low, high, compare, is_private);
            return;
        }
        if (depth_left-- <= 0) {
            HeapSortRange(low, high, compare, is_private);
            return;
        }
        MyYieldProcess();
        if (!SortRowsStillThere(high))
            return;
        // The pivot is the middle row, after the first, middle and last rows have been put in
        // order: on rows in order or reversed it is the middle row itself, and on others the
        // median of three saves about a tenth of the compares.
        const int32_t mid = low + (high - low) / 2;
        if (RowSortsAfter(low, mid, compare, is_private, sign))
            swap(CurrentList[static_cast<size_t>(low)], CurrentList[static_cast<size_t>(mid)]);
        if (RowSortsAfter(mid, high, compare, is_private, sign)) {
            swap(CurrentList[static_cast<size_t>(mid)], CurrentList[static_cast<size_t>(high)]);
            if (RowSortsAfter(low, mid, compare, is_private, sign))
                swap(CurrentList[static_cast<size_t>(low)], CurrentList[static_cast<size_t>(mid)]);
        }
        SetSortBaseRow(mid, level, is_private);
        int32_t i = low;
        int32_t j = high;
        int32_t steps = 0;
        do {
            // A yield at every scan step would cost more than the step; one every few steps keeps
            // the program as responsive.
            if (++steps % kScanStepsPerYield == 0) {
                MyYieldProcess();
                if (!SortRowsStillThere(high))
                    return;
            }
            TQBEntryRef* slots = CurrentList.get();
            // The scans stop at the range's ends, so a compare that does not find the pivot equal
            // to itself can't lead them out of the rows.
            while (i < high) {
                if (i + kPrefetchAhead <= high)
                    PrefetchEntry(slots[i + kPrefetchAhead].get());
                compare_ID_with = i;
                if (sign * compare(slots[i].get()) >= 0)
                    break;
                ++i;
            }
            while (j > low) {
                if (j - kPrefetchAhead >= low)
                    PrefetchEntry(slots[j - kPrefetchAhead].get());
                compare_ID_with = j;
                if (sign * compare(slots[j].get()) <= 0)
                    break;
                --j;
            }
            if (i <= j) {
                swap(slots[i], slots[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (i % kSortPercentStep == 0)
            ShowProgressPercent(PercentOf(i, fCount));
        // The smaller part is sorted by recursion and the larger one by the loop, so the depth
        // stays below log2 of the rows whatever the data.
        if (j - low < high - i) {
            if (low < j)
                QuickSortRange(low, j, compare, is_private, depth_left);
            low = i;
        } else {
            if (i < high)
                QuickSortRange(i, high, compare, is_private, depth_left);
            high = j;
        }
        if (fSortBroken)
            return;
    }
}

void TQBBaseDataClass::InsertionSortRange(int32_t low, int32_t high, const TQBBaseListSortCompare& compare,
                                          bool is_private) {
    const int32_t sign = SortSettings.ascending_orders[FSortStage] ? 1 : -1;
    const TSortLevel level = FSortStage;
    MyYieldProcess();
    if (!SortRowsStillThere(high))
        return;
    TQBEntryRef* slots = CurrentList.get();
    for (int32_t k = low + 1; k <= high; ++k) {
        // Row k becomes the base and moves down past every row that sorts after it.
        SetSortBaseRow(k, level, is_private);
        for (int32_t m = k; m > low; --m) {
            compare_ID_with = m - 1;
            if (sign * compare(slots[m - 1].get()) <= 0)
                break;
            swap(slots[m], slots[m - 1]);
        }
    }
}

void TQBBaseDataClass::HeapSortRange(int32_t low, int32_t high, const TQBBaseListSortCompare& compare,
                                     bool is_private) {
    const int32_t sign = SortSettings.ascending_orders[FSortStage] ? 1 : -1;
    auto after = [&](int32_t a, int32_t b) { return RowSortsAfter(a, b, compare, is_private, sign); };
    // A heap of the rows low..low+n-1 whose first row sorts last.
    auto sift_down = [&](int32_t root, int32_t n) {
        for (;;) {
            int32_t child = 2 * root + 1;
            if (child >= n)
                return;
            if (child + 1 < n && after(low + child + 1, low + child))
                ++child;
            if (!after(low + child, low + root))
                return;
            swap(CurrentList[static_cast<size_t>(low + root)], CurrentList[static_cast<size_t>(low + child)]);
            root = child;
        }
    };
    const int32_t n = high - low + 1;
    for (int32_t root = n / 2 - 1; root >= 0; --root) {
        MyYieldProcess();
        if (!SortRowsStillThere(high))
            return;
        sift_down(root, n);
    }
    for (int32_t end = n - 1; end > 0; --end) {
        MyYieldProcess();
        if (!SortRowsStillThere(high))
            return;
        swap(CurrentList[static_cast<size_t>(low)], CurrentList[static_cast<size_t>(low + end)]);
        sift_down(0, end);
    }
}

} // namespace phrasel
