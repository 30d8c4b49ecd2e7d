#pragma once
// The three-level sort of the result lists. The driver (DoASort and the steps under it) and the
// compare helpers are members of TQBBaseDataClass (result_list_base.h); their bodies are in
// sorting.cpp, with the small free pieces below.
//
// A sort orders rows start..finish by level 0, then every run of rows equal at level 0 by level 1,
// then every run equal at levels 0 and 1 by level 2. Each level is a compare of one entry against a
// base value that the list type copies from the pivot (SetBase). The quicksort (middle row as
// pivot) moves row references only, yields at each partition and scan step, and is not stable;
// ranges of fewer than 16 rows are finished by insertion, and a range still unsorted after
// 2 log2(n) partitions by a heap sort, so no input makes it quadratic or deep. While it runs the
// list is busy: grids draw nothing, and a second sort, a zap or an undo asked for from a yield is
// refused. Rows taken out from a yield end the sort, and the list then claims no order. A list
// that can give every row a key for every level in use (SortRangeByRanks) is sorted on those keys
// in one pass instead, without compare calls or yields.

#include <functional>

#include "framework/result_list_parts.h"
#include "platform/types.h"

namespace phrasel {

class TQBEntryRef;

// A compare of entry a against entry b as base, as a sort level's compare answers it with b set as
// its base (below 0: a sorts first). It reads no list state, so threads may call it at once.
using TEntryPairCompare = std::function<int32_t(TQBBaseListObject* a, TQBBaseListObject* b)>;

// Sorts slots[low..high] with the rows' quicksort (the same pivots, partitions, insertion and heap
// finishes, so the same order, equal rows included), without yields, the parts left after the
// first partitions sorted on up to threads threads. ascending false sorts the other way.
void QuickSortEntriesOnThreads(TQBEntryRef* slots, int32_t low, int32_t high, const TEntryPairCompare& compare,
                               bool ascending, int32_t threads);

// word reversed by code points (a surrogate pair stays a pair), written into into.
void ReverseByCodePoints(UnicodeStringView word, UnicodeString& into);

// The sort key of a category record: its text followed by its colour number in decimal; empty for
// a record with neither text nor colour (no category).
UnicodeString CategorySortKeyOf(const TStringColumnAndColourRec& category);

} // namespace phrasel
