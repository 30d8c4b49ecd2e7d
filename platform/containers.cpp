/*
 * Implements a list of 32-bit integers that can be searched, sorted and streamed, a quicksort that
 * works on items it knows only by index, and two helpers for string lists. T3SortCore decides
 * which indexes to compare and exchange, and leaves the items themselves to SetBaseFromItem,
 * CompareItem and SwapItems. Keys and directions are set before SortItems, and changing either
 * marks the list unsorted. Sorting yields now and then, so other code can run in the middle of it;
 * fSorting marks that time.
 */
#include "platform/containers.h"

#include <utility>

namespace phrasel {

void CheckListIndex(int64_t index, int64_t count) {
    if (index < 0 || index >= count)
        throw EListError("list index " + std::to_string(index) +
                         " out of bounds (Count = " + std::to_string(count) + ")");
}

// ---- TQBLongintList ----------------------------------------------------------------------------

int32_t TQBLongintList::Add(int32_t value) {
    fItems.push_back(value);
    return Count() - 1;
}

void TQBLongintList::Insert(int32_t index, int32_t value) {
    // One more than Count() is allowed, so that inserting at the end works: with 3 items, index 3
    // appends and 4 throws.
    CheckListIndex(index, Count() + 1);
    fItems.insert(fItems.begin() + index, value);
}

void TQBLongintList::Delete(int32_t index) {
    CheckListIndex(index, Count());
    fItems.erase(fItems.begin() + index);
}

// Removes the first match only and returns the index it had, or -1 when the value is absent.
int32_t TQBLongintList::Remove(int32_t value) {
    const int32_t index = IndexOf(value);
    if (index >= 0)
        fItems.erase(fItems.begin() + index);
    return index;
}

int32_t TQBLongintList::IndexOf(int32_t value) const {
    auto it = std::find(fItems.begin(), fItems.end(), value);
    return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

void TQBLongintList::Sort() {
    std::sort(fItems.begin(), fItems.end());
}

// Needs the list in ascending order, as the search halves it. When the value is absent, index is
// where it would be inserted: in 10, 20, 30 a search for 25 gives false and 2. Among duplicates it
// finds the first.
bool TQBLongintList::Find(int32_t value, int32_t &index) const {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), value);
    index = static_cast<int32_t>(it - fItems.begin());
    return it != fItems.end() && *it == value;
}

bool TQBLongintList::SaveToStream(TQBStream &stream) const {
    try {
        stream.WriteInt32(Count());
        stream.WriteBuffer(fItems.data(), fItems.size() * sizeof(int32_t));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TQBLongintList::ReadFromStream(TQBStream &stream) {
    try {
        const int32_t count = stream.ReadInt32();
        // Checked before the vector is sized, since a negative count would turn into a huge size
        // in the cast below.
        stream.CheckCountFits(count, sizeof(int32_t), "list values");
        std::vector<int32_t> items(static_cast<size_t>(count));
        stream.ReadBuffer(items.data(), items.size() * sizeof(int32_t));
        // The old items are replaced only once the whole read has succeeded, so a failed read
        // leaves the list as it was.
        fItems.swap(items);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// ---- T3SortCore --------------------------------------------------------------------------------

void T3SortCore::SetSortKeys(int32_t key0, int32_t key1, int32_t key2) {
    fKeys = {key0, key1, key2};
    // Levels count up to the first kNoSortKey; a key after that one is ignored.
    fLevels = 0;
    while (fLevels < kSortLevels && fKeys[static_cast<size_t>(fLevels)] != kNoSortKey)
        ++fLevels;
    fSorted = false;
}

int32_t T3SortCore::SortKey(int32_t level) const {
    CheckListIndex(level, kSortLevels);
    return fKeys[static_cast<size_t>(level)];
}

void T3SortCore::SetAscending(int32_t level, bool ascending) {
    CheckListIndex(level, kSortLevels);
    fAscending[static_cast<size_t>(level)] = ascending;
    fSorted = false;
}

bool T3SortCore::Ascending(int32_t level) const {
    CheckListIndex(level, kSortLevels);
    return fAscending[static_cast<size_t>(level)];
}

// SortItems keeps index ranges across its yields, and adding or removing items meanwhile would
// make them wrong.
void T3SortCore::CheckNotSorting() const {
    if (fSorting)
        throw EListError("the list can't be changed while it is being sorted");
}

// Compares an item with the pivot held in the base. The first level that differs decides, negated
// when that level is descending; 0 means equal on all levels in use.
int32_t T3SortCore::CompareWithBase(int32_t index) {
    for (int32_t level = 0; level < fLevels; ++level) {
        const int32_t c = CompareItem(index, fKeys[static_cast<size_t>(level)]);
        if (c != 0)
            return fAscending[static_cast<size_t>(level)] ? c : -c;
    }
    return 0;
}

// Returns true when the sort ran to its end, and false when one is already running or panic_mode()
// stopped it. Equal items may change their order. Without keys it returns true but leaves fSorted
// false.
bool T3SortCore::SortItems(int32_t count) {
    if (fSorting)
        return false; // asked again from an event handled during one of our yields
    fSorted = false;
    if (fLevels == 0)
        return true;
    fSorting = true;
    struct TSortingFlag {
        bool &flag;
        ~TSortingFlag() { flag = false; } // also when a compare throws
    } sorting{fSorting};
    // Pending right-hand ranges; the smaller side of each partition is sorted first, so the stack
    // stays within log2(count) entries.
    std::vector<std::pair<int32_t, int32_t>> pending;
    pending.emplace_back(0, count - 1);
    bool finished = true;
    while (finished && !pending.empty()) {
        auto [low, high] = pending.back();
        pending.pop_back();
        while (low < high) {
            MyYieldProcess();
            // Tested right after the yield, once per partition; stopping here leaves the items
            // partly sorted.
            if (panic_mode() >= 2) {
                finished = false;
                break;
            }
            const int32_t middle = low + (high - low) / 2;
            // The pivot is taken into the base for each level because the swaps below may move the
            // item away from middle.
            for (int32_t level = 0; level < fLevels; ++level)
                SetBaseFromItem(middle, fKeys[static_cast<size_t>(level)]);
            // With 3, 1, 2 the pivot is 1: i stops at 0, j at 1, and the swap gives 1, 3, 2. Then
            // i is 1 and j is 0, leaving only 1..2 to sort.
            int32_t i = low;
            int32_t j = high;
            do {
                // The bounds only matter for a compare that is not consistent (an item that sorts
                // before itself); a sound compare stops at the pivot.
                while (i <= high && CompareWithBase(i) < 0)
                    ++i;
                while (j >= low && CompareWithBase(j) > 0)
                    --j;
                if (i <= j) {
                    if (i != j)
                        SwapItems(i, j);
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Each part is smaller than the range, whatever the compare did.
            j = std::min(j, high - 1);
            i = std::max(i, low + 1);
            if (j - low < high - i) {
                if (i < high)
                    pending.emplace_back(i, high);
                high = j;
            } else {
                if (low < j)
                    pending.emplace_back(low, j);
                low = i;
            }
        }
    }
    fSorted = finished;
    return finished;
}

// ---- String lists ----------------------------------------------------------------------------

int32_t OrdinalStringCompare(UnicodeStringView a, UnicodeStringView b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace detail {
// Yields on each 1024th compare; the caller keeps the counter, and its wrap to 0 fits the same
// rhythm.
void YieldDuringSort(uint32_t &compares) {
    if ((++compares & 1023) == 0)
        MyYieldProcess();
}
} // namespace detail

} // namespace phrasel
