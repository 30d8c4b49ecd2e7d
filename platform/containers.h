#pragma once
// The runtime's containers: lists of Int32 values (TQBLongintList, TIntegerList) with their stream
// form, the yielding three-key sortable list of owned items (T3SortYieldingList) and the string
// list with attached objects (TQBStringList).
//
// Index errors raise EListError. Methods that answer a Boolean catch stream errors inside, answer
// False and leave the list as it was.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// An index outside a list, or a change that the list refuses.
class EListError : public std::runtime_error {
public:
    explicit EListError(const std::string &message) : std::runtime_error(message) {}
};

// Throws EListError "list index i out of bounds (Count = n)" unless 0 <= index < count.
void CheckListIndex(int64_t index, int64_t count);

// ---- Lists of Int32 ----------------------------------------------------------------------------

// A list of Int32 values: row numbers, byte positions, column numbers. Stream form: Int32 count,
// then count Int32 values (docs/formats.md, "Stream pieces").
class TQBLongintList {
public:
    TQBLongintList() = default;
    TQBLongintList(std::initializer_list<int32_t> values) : fItems(values) {}

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    int32_t Items(int32_t index) const {
        CheckListIndex(index, Count());
        return fItems[static_cast<size_t>(index)];
    }
    int32_t operator[](int32_t index) const { return Items(index); }
    void SetItem(int32_t index, int32_t value) {
        CheckListIndex(index, Count());
        fItems[static_cast<size_t>(index)] = value;
    }

    // Appends; answers the new value's index.
    int32_t Add(int32_t value);
    // Inserts before index (0..Count).
    void Insert(int32_t index, int32_t value);
    void Delete(int32_t index);
    // Deletes the first value equal to value; answers its index, -1 when absent.
    int32_t Remove(int32_t value);
    // The first index holding value, -1 when absent.
    int32_t IndexOf(int32_t value) const;
    void Clear() { fItems.clear(); }
    void Reserve(int32_t capacity) { fItems.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); }

    // Ascending order.
    void Sort();
    // Binary search of an ascending list: True when value is there; index is then its first
    // position, else the position where it would be inserted.
    bool Find(int32_t value, int32_t &index) const;

    bool SaveToStream(TQBStream &stream) const;
    // Replaces the list by the one in the stream; on any failure answers False and keeps the list.
    bool ReadFromStream(TQBStream &stream);

    const std::vector<int32_t> &Values() const { return fItems; }
    std::vector<int32_t>::const_iterator begin() const { return fItems.begin(); }
    std::vector<int32_t>::const_iterator end() const { return fItems.end(); }
    bool operator==(const TQBLongintList &other) const = default;

private:
    std::vector<int32_t> fItems;
};

// The same list and stream form under the name other units use for sets of column numbers.
class TIntegerList : public TQBLongintList {
public:
    using TQBLongintList::TQBLongintList;
};

// ---- The yielding three-key sortable list ----------------------------------------------------

// The sort of T3SortYieldingList, apart from the item type. Up to three levels, each a sort key
// (a number that the subclass's Compare understands) and a direction; the items are ordered by the
// first level, ties by the second, remaining ties by the third.
class T3SortCore {
public:
    static constexpr int32_t kSortLevels = 3;
    static constexpr int32_t kNoSortKey = -1;

    virtual ~T3SortCore() = default;

    // The keys of levels 0, 1 and 2; kNoSortKey leaves a level (and those after it) unused.
    void SetSortKeys(int32_t key0, int32_t key1 = kNoSortKey, int32_t key2 = kNoSortKey);
    int32_t SortKey(int32_t level) const;
    void SetAscending(int32_t level, bool ascending);
    bool Ascending(int32_t level) const;
    // True after a sort that ran to its end, until the list changes.
    bool Sorted() const { return fSorted; }

protected:
    // Quicksort of items 0..count-1. Yields at each partition step and stops, answering False, as
    // soon as the stop level reaches 2; the items are then all there in an unfinished order.
    bool SortItems(int32_t count);

    virtual void SwapItems(int32_t i, int32_t j) = 0;
    virtual void SetBaseFromItem(int32_t index, int32_t key) = 0;
    virtual int32_t CompareItem(int32_t index, int32_t key) = 0;

    // Raises EListError while a sort is running: an event handled during one of its yields must
    // not change the list under it.
    void CheckNotSorting() const;

    bool fSorted = false;

private:
    int32_t CompareWithBase(int32_t index);
    bool fSorting = false;
    int32_t fLevels = 1;
    std::array<int32_t, kSortLevels> fKeys{0, kNoSortKey, kNoSortKey};
    std::array<bool, kSortLevels> fAscending{true, true, true};
};

// A list of owned items that sorts itself by up to three keys, yielding as it goes. A subclass
// gives SetBase (copy from item p the value that Compare at key SortVar compares with) and
// Compare (-1, 0 or 1 for the item before, equal to or after that base at key SortVar, in
// ascending order). At each pivot SetBase is called once for every used level, so a subclass keeps
// the base value of each key apart (or copies the whole pivot record).
template <class TItem> class T3SortYieldingList : public T3SortCore {
public:
    T3SortYieldingList() = default;
    T3SortYieldingList(const T3SortYieldingList &) = delete;
    T3SortYieldingList &operator=(const T3SortYieldingList &) = delete;

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TItem &Items(int32_t index) const {
        CheckListIndex(index, Count());
        return *fItems[static_cast<size_t>(index)];
    }
    TItem &operator[](int32_t index) const { return Items(index); }

    // Takes the item over; answers its index. A null item raises EListError.
    int32_t Add(std::unique_ptr<TItem> item) {
        CheckNotSorting();
        CheckItem(item.get());
        fItems.push_back(std::move(item));
        fSorted = false;
        return Count() - 1;
    }
    void Insert(int32_t index, std::unique_ptr<TItem> item) {
        CheckNotSorting();
        CheckListIndex(index, Count() + 1);
        CheckItem(item.get());
        fItems.insert(fItems.begin() + index, std::move(item));
        fSorted = false;
    }
    // Frees the item.
    void Delete(int32_t index) {
        CheckNotSorting();
        CheckListIndex(index, Count());
        fItems.erase(fItems.begin() + index);
    }
    // Removes the item from the list and hands it to the caller.
    std::unique_ptr<TItem> Extract(int32_t index) {
        CheckNotSorting();
        CheckListIndex(index, Count());
        std::unique_ptr<TItem> item = std::move(fItems[static_cast<size_t>(index)]);
        fItems.erase(fItems.begin() + index);
        return item;
    }
    int32_t IndexOf(const TItem *item) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].get() == item)
                return static_cast<int32_t>(i);
        return -1;
    }
    void Reserve(int32_t capacity) { fItems.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); }
    // Frees every item, yielding at each, then empties the list.
    virtual void Clear() {
        CheckNotSorting();
        for (auto &item : fItems) {
            item.reset();
            MyYieldProcess();
        }
        fItems.clear();
        fSorted = false;
    }

    // Sorts by the levels set with SetSortKeys / SetAscending. False when the stop level ended the
    // sort early (Sorted() stays False) or when a sort of this list is already running. With no
    // key set the order is left alone.
    bool Sort() { return SortItems(Count()); }

    // Binary search of the sorted list. compare answers an item against the value sought: -1 when
    // the item comes before it in the list's order, 0 when it matches, 1 when after. Answers the
    // index of a match, -1 when none. Yields at each step.
    int32_t FindSorted(const std::function<int32_t(const TItem &)> &compare) const {
        int32_t low = 0;
        int32_t high = Count() - 1;
        while (low <= high) {
            MyYieldProcess();
            const int32_t middle = low + (high - low) / 2;
            const int32_t c = compare(*fItems[static_cast<size_t>(middle)]);
            if (c == 0)
                return middle;
            if (c < 0)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return -1;
    }

protected:
    virtual void SetBase(const TItem &p, int32_t SortVar) = 0;
    virtual int32_t Compare(const TItem &item, int32_t SortVar) = 0;

private:
    static void CheckItem(const TItem *item) {
        if (!item)
            throw EListError("a null item can't be added to a sortable list");
    }
    void SwapItems(int32_t i, int32_t j) final {
        std::swap(fItems[static_cast<size_t>(i)], fItems[static_cast<size_t>(j)]);
    }
    void SetBaseFromItem(int32_t index, int32_t key) final {
        SetBase(*fItems[static_cast<size_t>(index)], key);
    }
    int32_t CompareItem(int32_t index, int32_t key) final {
        return Compare(*fItems[static_cast<size_t>(index)], key);
    }

    std::vector<std::unique_ptr<TItem>> fItems;
};

// ---- String list with attached objects -------------------------------------------------------

// The attached value of a string list that attaches nothing.
struct TNoObject {
    bool operator==(const TNoObject &) const = default;
};

// Compares two strings: -1, 0 or 1.
using TStringCompare = std::function<int32_t(UnicodeStringView, UnicodeStringView)>;
// Code-unit order.
int32_t OrdinalStringCompare(UnicodeStringView a, UnicodeStringView b);

namespace detail {
// Counts compares and yields every so often, so that sorting a long list lets events run.
void YieldDuringSort(uint32_t &compares);
} // namespace detail

// A list of strings, each with an attached value of type TObject. The type says who owns what:
//   TQBStringList<>                           strings alone
//   TQBStringList<std::unique_ptr<THolder>>   the list owns its objects: Delete, Clear, SetObject
//                                             and destruction free them; TakeObject hands one over
//   TQBStringList<THolder*>                   the objects belong to someone else
//   TQBStringList<int32_t>                    a value kept with each string (a frequency)
template <class TObject = TNoObject> class TQBStringList {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    const UnicodeString &Strings(int32_t index) const { return At(index).text; }
    const UnicodeString &operator[](int32_t index) const { return Strings(index); }
    void SetString(int32_t index, UnicodeString text) { At(index).text = std::move(text); }
    TObject &Objects(int32_t index) { return At(index).object; }
    const TObject &Objects(int32_t index) const { return At(index).object; }
    // Replaces the object (freeing the old one when the list owns it).
    void SetObject(int32_t index, TObject object) { At(index).object = std::move(object); }
    // Hands the object over and leaves an empty one in its place.
    TObject TakeObject(int32_t index) { return std::exchange(At(index).object, TObject{}); }

    int32_t Add(UnicodeString text, TObject object = TObject{}) {
        fItems.push_back(TItem{std::move(text), std::move(object)});
        return Count() - 1;
    }
    void Insert(int32_t index, UnicodeString text, TObject object = TObject{}) {
        CheckListIndex(index, Count() + 1);
        fItems.insert(fItems.begin() + index, TItem{std::move(text), std::move(object)});
    }
    void Delete(int32_t index) {
        CheckListIndex(index, Count());
        fItems.erase(fItems.begin() + index);
    }
    void Clear() { fItems.clear(); }
    void Reserve(int32_t capacity) { fItems.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); }

    // The first index whose string equals text exactly, -1 when none.
    int32_t IndexOf(UnicodeStringView text) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].text == text)
                return static_cast<int32_t>(i);
        return -1;
    }

    // Stable sort of the strings (objects travel with them) by compare; yields as it goes.
    void Sort(const TStringCompare &compare = OrdinalStringCompare) {
        uint32_t compares = 0;
        std::stable_sort(fItems.begin(), fItems.end(), [&](const TItem &a, const TItem &b) {
            detail::YieldDuringSort(compares);
            return compare(a.text, b.text) < 0;
        });
    }
    // Binary search of a list sorted by compare: True when text is there; index is then its
    // first position, else the position where it would be inserted.
    bool Find(UnicodeStringView text, int32_t &index,
              const TStringCompare &compare = OrdinalStringCompare) const {
        auto it =
            std::lower_bound(fItems.begin(), fItems.end(), text, [&](const TItem &item, UnicodeStringView t) {
                return compare(item.text, t) < 0;
            });
        index = static_cast<int32_t>(it - fItems.begin());
        return it != fItems.end() && compare(it->text, text) == 0;
    }

private:
    struct TItem {
        UnicodeString text;
        TObject object;
    };
    TItem &At(int32_t index) {
        CheckListIndex(index, Count());
        return fItems[static_cast<size_t>(index)];
    }
    const TItem &At(int32_t index) const {
        CheckListIndex(index, Count());
        return fItems[static_cast<size_t>(index)];
    }

    std::vector<TItem> fItems;
};

} // namespace phrasel
