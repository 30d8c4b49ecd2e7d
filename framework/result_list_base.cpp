/*
 * Keeps the rows of a list as counted references in one growable array and offers storing,
 * searching, converting and reading them. Adding or appending rows clears the alphabetical flag,
 * and Find_Word then scans row by row instead of halving. Searches hand the sought text to the
 * compare functions through the base_compare members, which hold it only while a search runs. Long
 * loops yield to the program, so they either mark the list busy or test the row count again
 * afterwards. Entries can outlive the list, or move to another one, and their Parent pointers are
 * adjusted when that happens.
 */
#include "framework/result_list_base.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <utility>

#include "framework/undo.h"
#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

constexpr UnicodeStringView kUnitName = u"work_QB_base";

std::string Utf8Of(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// Raises an ordinary list error with a formatted message.
[[noreturn]] void RaiseListError(UnicodeStringView templ, std::initializer_list<TFormatArg> args) {
    throw EListError(Utf8Of(Format(templ, args)));
}

// Sets the process-wide compare flags for its lifetime and puts back the former ones.
class TDefaultSortScope {
public:
    explicit TDefaultSortScope(int32_t flags) : fSaved(my_default_sort()) { my_default_sort() = flags; }
    ~TDefaultSortScope() { my_default_sort() = fSaved; }
    TDefaultSortScope(const TDefaultSortScope&) = delete;
    TDefaultSortScope& operator=(const TDefaultSortScope&) = delete;

private:
    int32_t fSaved;
};

// Visits every entry joined into entry, and into those, depth first in join order.
template <class TVisit> void ForEachJoinedEntry(TQBBaseListObject* entry, TVisit&& visit) {
    // The entry itself is not visited. The joins must form no loop, or the walk would not end.
    if (!entry || !entry->privateobj || entry->privateobj->joinlist.empty())
        return;
    std::vector<TQBBaseListObject*> pending;
    // The stack gives back the last item pushed, so pushing in reverse keeps join order. With A
    // and B joined here and A1 joined into A, the visits are A, A1, B.
    for (auto it = entry->privateobj->joinlist.rbegin(); it != entry->privateobj->joinlist.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        TQBBaseListObject* joined = pending.back();
        pending.pop_back();
        if (!joined)
            continue;
        visit(joined);
        if (joined->privateobj)
            for (auto it = joined->privateobj->joinlist.rbegin(); it != joined->privateobj->joinlist.rend();
                 ++it)
                pending.push_back(it->get());
    }
}

} // namespace

// ---- EAssertionFailed ----------------------------------------------------------------------------

EAssertionFailed::EAssertionFailed(UnicodeStringView message, UnicodeStringView unit)
    : std::logic_error(Utf8Of(UnicodeString(message) + u" (" + UnicodeString(unit) + u")")),
      fMessage(UnicodeString(message) + u" (" + UnicodeString(unit) + u")") {}

// ---- TQBEntryRef ---------------------------------------------------------------------------------

TQBEntryRef::TQBEntryRef(TQBBaseListObject* entry) : fEntry(entry) {
    if (!fEntry)
        return;
    // A count of 0 means that no reference owns the entry yet. Counting from here would make this
    // reference the sole owner, and the entry would be freed with it while the caller still used
    // the plain pointer.
    if (fEntry->fRefCount == 0) {
        fEntry = nullptr;
        throw std::logic_error("an entry that nothing holds can only be given over as a unique_ptr");
    }
    ++fEntry->fRefCount;
}

// ---- TQBBaseListObject ---------------------------------------------------------------------------

TQBBaseListObject::TQBBaseListObject(TQBBaseDataClass* AParent, bool using_Unicode) : Parent(AParent) {
    // No override in a derived entry class runs from here, because that part of the object is not
    // built yet.
    TQBBaseListObject::ChangeUnicode(using_Unicode);
}

TQBBaseListObject::~TQBBaseListObject() = default;

// The text for a numerical cell, worked out by the parent list. An entry detached from its list
// has no Parent and gives an empty text. The length of decimal_places_string is the number of
// decimals, so a string of two characters shows 3.14159 as 3.14. NumericalData takes the column
// before the row.
UnicodeString TQBBaseListObject::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool /*use_Unicode*/) {
    if (!Parent)
        return {};
    const double value = Parent->NumericalData(ColNum, RowNum);
    const int32_t decimals = static_cast<int32_t>(Parent->decimal_places_string.size());
    return Format(u"%.*f", {decimals, value});
}

void TQBBaseListObject::EnsurePrivateObjExists() {
    if (!privateobj)
        privateobj = std::make_unique<TPrivateObj>();
}

// Unlike JoinFrom, this neither makes the private details nor flattens what is already joined into
// the instance, so EnsurePrivateObjExists has to be called first.
void TQBBaseListObject::AddPrivateJoinInstance(TQBEntryRef AJoinInstance) {
    if (!privateobj)
        throw std::logic_error("AddPrivateJoinInstance needs the entry's private details");
    // An entry holding a counted reference to itself would never be freed, and a walk over its
    // joins would not end.
    if (AJoinInstance.get() == this)
        throw std::logic_error("an entry can't be joined into itself");
    privateobj->joinlist.push_back(std::move(AJoinInstance));
}

void TQBBaseListObject::JoinFrom(TQBBaseListObject* Another) {
    if (!Another || Another == this)
        return;
    // Hold Another before its holders' lists change; this also checks that something holds it.
    TQBEntryRef another(Another);
    EnsurePrivateObjExists();
    TJoinlist& into = privateobj->joinlist;
    // Another first, then what was joined into it, and into those, in join order. Their own lists
    // are emptied as they are taken, and this entry is passed over wherever it turns up.
    std::vector<TQBEntryRef> pending{another};
    // If B holds C and D, and C holds E, joining from B appends B, C, E, D to this entry's list.
    while (!pending.empty()) {
        TQBEntryRef taken = std::move(pending.back());
        pending.pop_back();
        // This test stands before the emptying below, so this entry's own list, which is being
        // filled, is never taken apart.
        if (!taken || taken.get() == this)
            continue;
        if (taken->privateobj) {
            TJoinlist inner = std::move(taken->privateobj->joinlist);
            // A container that was moved from has no promised content, so it is cleared to be
            // certain that the entry no longer holds its joins.
            taken->privateobj->joinlist.clear();
            for (auto it = inner.rbegin(); it != inner.rend(); ++it)
                pending.push_back(std::move(*it));
        }
        into.push_back(std::move(taken));
    }
    // Only Another is marked here. Entries that came out of its list keep the mark they had.
    Another->EnsurePrivateObjExists();
    Another->privateobj->SetJoinedElsewhere(true);
}

// Answers a copy, so changing it does not change the entry. A column without a record gives a
// default one.
TStringColumnAndColourRec TQBBaseListObject::GetCategory(int32_t col) const {
    if (!privateobj)
        return {};
    const int32_t i = privateobj->annotations.IndexOfColumn(col);
    return i < 0 ? TStringColumnAndColourRec{} : privateobj->annotations.Items(i);
}

// Replaces the column's whole record, whereas SetCategoryString keeps its colour and
// SetCategoryColour keeps its text. The three look the column up first, so a column gets no second
// record from them.
void TQBBaseListObject::SetCategory(const TStringColumnAndColourRec& Value) {
    EnsurePrivateObjExists();
    const int32_t i = privateobj->annotations.IndexOfColumn(Value.column);
    if (i < 0)
        privateobj->annotations.Add(Value);
    else
        privateobj->annotations.Items(i) = Value;
}

// An empty Value is ignored, so this method cannot remove a text. A column new to the entry starts
// with colour 0, the value that ClearCategoryColour also puts back.
void TQBBaseListObject::SetCategoryString(UnicodeStringView Value, int32_t col) {
    if (Value.empty())
        return;
    EnsurePrivateObjExists();
    const int32_t i = privateobj->annotations.IndexOfColumn(col);
    if (i < 0)
        privateobj->annotations.Add({col, 0, UnicodeString(Value)});
    else
        privateobj->annotations.Items(i).text = UnicodeString(Value);
}

void TQBBaseListObject::SetCategoryColour(int32_t background_colour, int32_t col) {
    EnsurePrivateObjExists();
    const int32_t i = privateobj->annotations.IndexOfColumn(col);
    if (i < 0)
        privateobj->annotations.Add({col, background_colour, UnicodeString()});
    else
        privateobj->annotations.Items(i).colour = background_colour;
}

// Makes no private details where there are none, unlike the setters.
void TQBBaseListObject::ClearCategoryColour(int32_t col) {
    if (!privateobj)
        return;
    TPrivateSetCols& annotations = privateobj->annotations;
    const int32_t i = annotations.IndexOfColumn(col);
    if (i < 0)
        return;
    if (!annotations.Items(i).text.empty()) {
        annotations.Items(i).colour = 0;
        return;
    }
    // A record with neither colour nor text says nothing: it goes, so the row sorts as uncategorised.
    TPrivateSetCols kept;
    // The other records are copied over in their old order.
    for (int32_t k = 0; k < annotations.Count(); ++k)
        if (k != i)
            kept.Add(annotations.Items(k));
    annotations = std::move(kept);
}

UnicodeString TQBBaseListObject::BaseConvertedToUnicode(int32_t cp, std::string_view w) {
    if (w.empty())
        return {};
    return ConvertedToWideString(w, static_cast<uint16_t>(cp));
}

bool TQBBaseListObject::ReadPrivateFromStream(TQBBaseDataClass& Papai, TQBStream& Stream,
                                              TStoredListInfo& aData) {
    EnsurePrivateObjExists();
    return privateobj->ReadFromStream(Papai, Stream, aData);
}

// False also when the entry has no private details, and then nothing has been written.
bool TQBBaseListObject::SavePrivateToStream(TQBBaseDataClass& Papai, TQBStream& Stream,
                                            const TStoredListInfo& aData) {
    if (!privateobj)
        return false;
    return privateobj->SaveToStream(Papai, Stream, aData);
}

// ---- TWordsAndTagsDisplayer ----------------------------------------------------------------------

void TWordsAndTagsDisplayer::AddAChunk(UnicodeStringView chunk, bool IsMarkup) {
    // The two containers run in parallel: extras[i] describes chunk i. They must grow and be
    // cleared together.
    data.wordchunks.Add(UnicodeString(chunk));
    data.extras.emplace_back(TWordOrTagFormat{IsMarkup, 0});
}

void TWordsAndTagsDisplayer::Clear() {
    data.wordchunks.Clear();
    data.extras.clear();
}

// ---- TGeneralValue -------------------------------------------------------------------------------

long double TGeneralValue::GetValueElsewhere(TQBBaseDataClass* from, bool cumulative) {
    // Gives one cell of the other list or, when cumulative, the sum of its column from row 0 down
    // to row. The sums are cached at intervals in the other list, so asking for many rows in turn
    // does not add up the column from the top each time. Without a numerical data handler the
    // value is 0.
    if (!from || !from->OnNumericalData)
        return 0;
    const TOnNumericalDataEvent& value_of = from->OnNumericalData;
    if (!cumulative)
        return value_of(col, row);

    const int32_t count = from->Count();
    if (count <= 0 || row < 0)
        return 0;
    // A row past the end gives the sum of the whole column.
    const int32_t last_row = std::min(row, count - 1);
    TQBBaseDataClass::TRunningSums& cache =
        from->intermediate_values[{from->Cumulative_distinguisher(), col}];
    if (cache.in_use) {
        // The column is being summed further up this evaluation: sum directly, leaving the cache
        // as that summing sees it.
        long double sum = 0;
        for (int32_t j = 0; j <= last_row; ++j)
            sum += value_of(col, j);
        return sum;
    }
    // The destructor lowers the flag even when the data handler throws, so later calls can use the
    // cache again.
    struct TInUse {
        bool& flag;
        explicit TInUse(bool& f) : flag(f) { flag = true; }
        ~TInUse() { flag = false; }
    } in_use(cache.in_use);

    // The rows are cut into blocks; element i holds the sum of rows 0 to block * i.
    const int32_t block = std::max(count / 100, 2);
    const size_t blocks = static_cast<size_t>((count - 1) / block + 1);
    // A changed row count makes the stored sums useless. An edit leaves the count as it was, which
    // is why SetCellAsString clears the sums itself.
    if (cache.count != count || cache.sums.size() != blocks) {
        cache.sums.assign(blocks, 0);
        cache.filled.assign(blocks, 0);
        cache.count = count;
    }
    const int32_t last = last_row / block;
    long double sum = 0;
    // Slots are filled from the left because each sum builds on the one before. For row 37 with
    // blocks of 10, last is 3, so slots 0 to 3 are needed.
    for (int32_t i = 0; i <= last; ++i) {
        const size_t slot = static_cast<size_t>(i);
        if (!cache.filled[slot]) {
            // Slot 0 covers row 0 alone, since first comes out negative and is raised to 0. With
            // blocks of 10, slot 1 adds rows 1 to 10.
            const int64_t first = static_cast<int64_t>(block) * (i - 1) + 1;
            const int64_t end = static_cast<int64_t>(block) * i;
            for (int64_t j = std::max<int64_t>(first, 0); j <= end && j < count; ++j)
                sum += value_of(col, static_cast<int32_t>(j));
            cache.sums[slot] = sum;
            // Marked after the sum is complete, so an exception in the handler leaves the slot to
            // be worked out again.
            cache.filled[slot] = 1;
        } else {
            // Takes up the stored sum, from which the next unfilled slot goes on.
            sum = cache.sums[slot];
        }
    }
    long double result = cache.sums[static_cast<size_t>(last)];
    // Adds the rows beyond the last full block: for row 37 that is rows 31 to 37 on top of the sum
    // down to row 30.
    for (int64_t j = static_cast<int64_t>(block) * last + 1; j <= last_row; ++j)
        result += value_of(col, static_cast<int32_t>(j));
    return result;
}

// ---- TQBBaseDataClass: creation ------------------------------------------------------------------

TQBBaseDataClass::TQBBaseDataClass(TQBBaseListObjectClass TheEntriesClass, grid_alternatives AbaseGridKind,
                                   TListType AlistType, bool in_unicode, uint16_t codepg, uint32_t anLCID,
                                   int32_t ASignature)
    : CustomCompareFunct(&CrudeStringComparison), FindWordPosFunct(&DefaultFindWordPos),
      CompareWordsFunct(&DefaultCompareWords), fSignature(ASignature), fLCID(anLCID),
      fOperatingInUnicode(in_unicode), fList_type(AlistType) {
    fParseFormulaHandler = std::make_unique<TParseFormulaHandler>();
    // A negative number means that the list type has no predefined set column.
    if (PredefinedSetColumnNumber(AlistType) >= 0)
        fColumnSetnums.Add(PredefinedSetColumnNumber(AlistType));
    BaseGridKind = AbaseGridKind;
    fMainExtraFontList = std::make_unique<TExtraFontList>();
    constexpr TListType kNoListType = 25;
    fGridHeadings = std::make_unique<TGridHeaderList>(kNoListType);
    fEntriesClass = std::move(TheEntriesClass);
    // Takes the member, not the parameter, which was emptied by the move just above.
    UndoList = std::make_unique<TUndoList>(fEntriesClass);
    SetCodepageAndUnicode(in_unicode, codepg);
    SortSettings.Clear();
    // A derived class's version would not run here, as its part of the object does not exist yet.
    AfterConstruction();
}

// Entries held elsewhere live on after the list, and their Parent must not point to freed memory.
TQBBaseDataClass::~TQBBaseDataClass() {
    DetachEntriesHeldElsewhere();
}

void TQBBaseDataClass::AfterConstruction() {
    SetUnicode(fOperatingInUnicode);
    EnsureAlphabeticalAscendingSort();
    LastSortSettings = SortSettings;
}

void TQBBaseDataClass::DetachEntriesHeldElsewhere() {
    for (int32_t i = 0; i < fCount; ++i) {
        TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get();
        if (!entry)
            continue;
        // A count above 1 means something other than this slot holds the entry. With a count of 1
        // it goes when the slot does, so its Parent can stay. An entry whose Parent is another
        // list is left alone.
        if (entry->fRefCount > 1 && entry->Parent == this)
            entry->Parent = nullptr;
        ForEachJoinedEntry(entry, [this](TQBBaseListObject* joined) {
            if (joined->Parent == this)
                joined->Parent = nullptr;
        });
    }
}

// ---- TQBBaseDataClass: storage -------------------------------------------------------------------

int32_t TQBBaseDataClass::GrownCapacity(int32_t capacity) {
    // Starting from 0, the capacities are 4, 8, 12, 28, 44, 60, 76, 95 and so on. The sum is made
    // in 64 bits and then cut to kMaxCapacity, so a list at the limit gets the same capacity back.
    int64_t grown;
    if (capacity <= 8)
        grown = static_cast<int64_t>(capacity) + 4;
    else if (capacity <= 64)
        grown = static_cast<int64_t>(capacity) + 16;
    else
        grown = static_cast<int64_t>(capacity) + capacity / 4;
    return static_cast<int32_t>(std::min<int64_t>(grown, kMaxCapacity));
}

void TQBBaseDataClass::GrowCapacity() {
    SetCapacity(GrownCapacity(FCapacity));
}

void TQBBaseDataClass::SetCapacity(int32_t NewCapacity) {
    // A capacity below the row count would drop entries, so it is refused and not cut to fit.
    if (NewCapacity < fCount || NewCapacity > kMaxCapacity)
        RaiseListError(u"NewCapacity %d", {NewCapacity});
    if (NewCapacity == FCapacity)
        return;
    std::unique_ptr<TQBEntryRef[]> slots;
    // The new array is made before the old one is touched, so a failed allocation leaves the list
    // as it was. Capacity 0 keeps no array at all.
    if (NewCapacity > 0)
        slots = std::make_unique<TQBEntryRef[]>(static_cast<size_t>(NewCapacity));
    for (int32_t i = 0; i < fCount; ++i)
        slots[static_cast<size_t>(i)] = std::move(CurrentList[static_cast<size_t>(i)]);
    CurrentList = std::move(slots);
    FCapacity = NewCapacity;
}

int32_t TQBBaseDataClass::Add(TQBEntryRef AObject) {
    if (fCount == FCapacity)
        GrowCapacity();
    // Reached at kMaxCapacity, where growing changes nothing and SetCapacity returns without an
    // error.
    if (fCount >= FCapacity)
        RaiseListError(u"NewCapacity %d", {static_cast<int64_t>(fCount) + 1});
    CurrentList[static_cast<size_t>(fCount)] = std::move(AObject);
    // A new entry stands where it was put, not where the order would have it: word searches must
    // not halve until the next whole-list sort.
    SortSettings.sort_is_alph_ascending = false;
    return fCount++;
}

int32_t TQBBaseDataClass::Insert(int32_t index, TQBEntryRef AObject) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > fCount)
        RaiseListError(u"Inserting entry %d (Count=%d)", {index, fCount});
    const int32_t added = Add(std::move(AObject));
    TQBEntryRef* slots = CurrentList.get();
    // Brings the new last row to index and moves the rows between up by one: A B C with X added
    // and index 1 turns from A B C X into A X B C.
    std::rotate(slots + index, slots + added, slots + added + 1);
    return index;
}

// The remaining rows keep their order, so the alphabetical flag is left as it is. The capacity
// does not shrink.
void TQBBaseDataClass::Remove(int32_t index) {
    if (index < 0 || index >= fCount)
        RaiseListError(u"Removing entry %d (Count=%d)", {index, fCount});
    TQBEntryRef* slots = CurrentList.get();
    // The entry goes when this reference does, after the slots have closed up.
    TQBEntryRef removed = std::move(slots[index]);
    std::move(slots + index + 1, slots + fCount, slots + index);
    --fCount;
}

int32_t TQBBaseDataClass::AppendRowsOf(TQBBaseDataClass& source) {
    const int32_t first = fCount;
    const int32_t moving = source.fCount;
    if (&source == this || moving == 0)
        return first;
    const int64_t needed = static_cast<int64_t>(fCount) + moving;
    // Tested before any row moves, so a refusal leaves both lists whole. It also guarantees that
    // the growing loop below reaches the needed size.
    if (needed > kMaxCapacity)
        RaiseListError(u"NewCapacity %d", {needed});
    int32_t capacity = FCapacity;
    while (capacity < needed)
        capacity = GrownCapacity(capacity);
    SetCapacity(capacity);

    TQBEntryRef* from = source.CurrentList.get();
    TQBEntryRef* to = CurrentList.get() + fCount;
    for (int32_t i = 0; i < moving; ++i) {
        TQBBaseListObject* entry = from[i].get();
        if (entry) {
            // The entries, and those joined into them, now answer to this list. A Parent that is
            // some other list stays.
            if (entry->Parent == &source)
                entry->Parent = this;
            ForEachJoinedEntry(entry, [&source, this](TQBBaseListObject* joined) {
                if (joined->Parent == &source)
                    joined->Parent = this;
            });
        }
        to[i] = std::move(from[i]);
    }
    fCount += moving;
    MarcacoesExistentes += source.MarcacoesExistentes;
    source.MarcacoesExistentes = 0;
    source.fCount = 0;
    // Has to follow the reset of the count, because SetCapacity refuses a capacity below it.
    source.SetCapacity(0);
    // As for Add: the rows stand where they were put.
    SortSettings.sort_is_alph_ascending = false;
    return first;
}

// Empties the list in one go without yielding, for use while it is being destroyed. Parents are
// cleared first, while the entries can still be reached through the slots.
void TQBBaseDataClass::ReleaseAllRows() noexcept {
    DetachEntriesHeldElsewhere();
    TQBEntryRef* slots = CurrentList.get();
    // Moving references changes no counts; the empty slots sort first.
    std::sort(slots, slots + fCount, [](const TQBEntryRef& a, const TQBEntryRef& b) {
        // std::less gives a full order even for pointers to unrelated objects, which the plain
        // operator does not promise.
        return std::less<const TQBBaseListObject*>()(a.get(), b.get());
    });
    for (int32_t i = 0; i < fCount; ++i)
        slots[i].reset();
    fCount = 0;
    CurrentList.reset();
    FCapacity = 0;
}

// Closes the gaps left by empty slots and keeps the order: A, empty, B, empty, C becomes A B C
// with a count of 3. The slot pointer is held across the yields, so the capacity must not change
// while this runs; the list is marked busy meanwhile.
void TQBBaseDataClass::Pack() {
    TListBusyScope busy(*this);
    TQBEntryRef* slots = CurrentList.get();
    int32_t kept = 0;
    for (int32_t i = 0; i < fCount; ++i) {
        if (slots[i]) {
            // Skips moving a slot onto itself.
            if (kept != i)
                slots[kept] = std::move(slots[i]);
            ++kept;
        } else {
            MyYieldProcess();
        }
    }
    fCount = kept;
}

void TQBBaseDataClass::Clear() {
    ClearButNotGridHeadings();
    ClearGridHeadings();
}

void TQBBaseDataClass::ClearButNotGridHeadings() {
    highest_frequency = 0;
    // Taking rows from the end means none has to shift, and the count is read anew after each
    // yield. ReleaseAllRows is the variant without yields.
    while (fCount > 0) {
        Remove(fCount - 1);
        MyYieldProcess();
    }
    SetCapacity(0);
}

void TQBBaseDataClass::ClearGridHeadings() {
    fGridHeadings->Clear();
}

// message is a template that takes the index first and the row count second.
void TQBBaseDataClass::FailRowCheck(int32_t index, const char16_t* message) const {
    throw EAssertionFailed(Format(UnicodeStringView(message), {index, fCount}), kUnitName);
}

// A null entry is accepted and leaves an empty slot; RandomReduceTo empties slots this way and
// then calls Pack.
void TQBBaseDataClass::PutEntry(int32_t index, TQBEntryRef entry) {
    CheckRow(index, u"Putting entry %d (Count = %d)");
    TQBEntryRef& slot = CurrentList[static_cast<size_t>(index)];
    if (slot != entry)
        slot = std::move(entry);
}

// Given nullptr, this finds the first empty slot. Find_an_Entry therefore tests its argument
// before asking.
int32_t TQBBaseDataClass::IndexOf(const TQBBaseListObject* Item) const {
    for (int32_t i = 0; i < fCount; ++i)
        if (CurrentList[static_cast<size_t>(i)].get() == Item)
            return i;
    return -1;
}

TQBBaseListObject* TQBBaseDataClass::Find_an_Entry(const TQBBaseListObject* p) const {
    const int32_t i = p ? IndexOf(p) : -1;
    return i < 0 ? nullptr : CurrentList[static_cast<size_t>(i)].get();
}

void TQBBaseDataClass::RandomReduceTo(int32_t n) {
    // Refused from a yield of a sort or a zap: the rows must not change under them.
    if (n <= 0 || n >= fCount || fListBusy)
        return;
    {
        TListBusyScope busy(*this);
        std::mt19937_64 random(
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        fModified = true;
        std::vector<int32_t> removable;
        for (int32_t i = 0; i < fCount; ++i) {
            MyYieldProcess();
            if (EntryMayBeRemoved(i))
                removable.push_back(i);
        }
        // A random choice of as many removable entries as the reduction asks for, or of all of them
        // when fewer may go.
        const size_t wanted = static_cast<size_t>(fCount - n);
        // With 1000 rows and n = 200, 800 should go; if just 500 may be removed, those 500 go and
        // 500 rows remain, more than n.
        const size_t taking = std::min(wanted, removable.size());
        for (size_t k = 0; k < taking; ++k) {
            MyYieldProcess();
            // Draws from the entries not chosen yet and swaps the pick to place k, so no row is
            // drawn twice. Since taking is at most the number of removable rows, the range is
            // never empty.
            std::uniform_int_distribution<size_t> pick(k, removable.size() - 1);
            std::swap(removable[k], removable[pick(random)]);
            PutEntry(removable[k], nullptr);
        }
        Pack();
    }
    // Stands outside the block so that the busy scope has ended before the sort begins.
    DoASort(-1, 0, fCount - 1, false);
}

// ---- TQBBaseDataClass: word search ---------------------------------------------------------------

int32_t TQBBaseDataClass::Find_Word(UnicodeStringView w) {
    return Find_Word(w, {}, {}, fCount);
}

// The suffix comes before the prefix in the argument list.
int32_t TQBBaseDataClass::Find_Word(UnicodeStringView w, UnicodeStringView suffix, UnicodeStringView prefix) {
    return Find_Word(w, suffix, prefix, fCount);
}

// The sought text and its affixes are left in three members for the compare function to read, so a
// compare function must not start another Find_Word on the same list.
int32_t TQBBaseDataClass::Find_Word(UnicodeStringView w, UnicodeStringView suffix, UnicodeStringView prefix,
                                    int32_t upto) {
    base_compare_pointer = w;
    base_compare_prefix_Pointer = prefix;
    base_compare_suffix_Pointer = suffix;
    int32_t result = -1;
    upto = std::min(upto, fCount);
    if (upto > 0) {
        static const TQBBaseListSortCompare kDefaultCompare(&DefaultCompareWords);
        const TQBBaseListSortCompare& compare = CompareWordsFunct ? CompareWordsFunct : kDefaultCompare;
        if (!SortSettings.sort_is_alph_ascending) {
            for (int32_t i = 0; i < fCount; ++i)
                if (compare(CurrentList[static_cast<size_t>(i)].get()) == 0) {
                    result = i;
                    break;
                }
        } else {
            // Halving: mid stays within 0..upto-1; the last row examined is the nearest row.
            int32_t low = 0;
            int32_t high = upto;
            int32_t mid = 0;
            int32_t rc = 0;
            int32_t half = 0;
            // rc < 0 means the row stands before the word. Seeking d in a, b, c, d looks at row 2,
            // moves low to 2 and then finds row 3. Seeking bb looks at rows 2, 1 and 1 again,
            // where half is 0 and the loop ends. Among equal rows, it may find one that is not the
            // first.
            do {
                mid = (low + high) / 2;
                rc = compare(CurrentList[static_cast<size_t>(mid)].get());
                half = (high - low) / 2;
                if (rc < 0)
                    low += half;
                else
                    high -= half;
            } while (rc != 0 && half >= 1);
            // Set by halving only; after a scan it still holds the value of an earlier search.
            fnearest_word_num = mid;
            if (rc == 0)
                result = mid;
        }
    }
    // These are views of the caller's text, which may be gone after the return.
    base_compare_pointer = {};
    base_compare_prefix_Pointer = {};
    base_compare_suffix_Pointer = {};
    return result;
}

int32_t TQBBaseDataClass::Find_WordStr(UnicodeStringView w, bool case_sensitive) {
    base_compare_widestring = UnicodeString(w);
    // The compare flags are process-wide and stay set until this method returns, so they cover the
    // search below.
    TDefaultSortScope flags(case_sensitive ? 0 : static_cast<int32_t>(kNormIgnoreCase));
    if (w.empty())
        return -1;
    // The sought word goes through the same conversion as words stored by AddWordEntry and
    // SetCellAsString; otherwise a character outside the code page could never match.
    const UnicodeString sought = InListsForm(w);
    return Find_Word(sought);
}

int32_t TQBBaseDataClass::Find_WordStr(std::string_view w, bool case_sensitive) {
    return Find_WordStr(UnicodeStringView(ConvertedToWideString(w, Codepage)), case_sensitive);
}

// Looks forward from from_row, a negative one counting as 0; passing the last result plus 1 finds
// the next match. Whether case matters is read from comparing_case_sensitively, which
// Find_PosWordStr sets, and not from the argument.
int32_t TQBBaseDataClass::Find_PosWord(UnicodeStringView w, bool /*case_sensitive*/, bool at_start,
                                       bool at_end, bool is_number, int32_t from_row) {
    base_compare_pointer = w;
    int32_t result = -1;
    if (FindWordPosFunct)
        for (int32_t i = std::max(0, from_row); i < fCount; ++i) {
            MyYieldProcess();
            // The yield may have let rows be removed, so the index is tested again before it is
            // used.
            if (i >= fCount)
                break;
            if (FindWordPosFunct(CurrentList[static_cast<size_t>(i)].get(), at_start, at_end, is_number) ==
                0) {
                result = i;
                break;
            }
        }
    base_compare_pointer = {};
    return result;
}

int32_t TQBBaseDataClass::Find_PosWordStr(UnicodeStringView w, bool case_sensitive, bool at_start,
                                          bool at_end, bool is_number, int32_t from_row) {
    comparing_case_sensitively = case_sensitive;
    if (w.empty())
        return -1;
    // Without case sensitivity the sought text is upper-cased once here and each row's word in
    // PosWordComparison, both by fLCID: Cat and cat meet as CAT.
    const UnicodeString sought = InListsForm(case_sensitive ? UnicodeString(w) : WinUpperCased(fLCID, w));
    return Find_PosWord(sought, case_sensitive, at_start, at_end, is_number, from_row);
}

int32_t TQBBaseDataClass::Find_PosWordStr(std::string_view w, bool case_sensitive, bool at_start, bool at_end,
                                          bool is_number, int32_t from_row) {
    const UnicodeString wide = ConvertedToWideString(w, Codepage);
    return Find_PosWordStr(UnicodeStringView(wide), case_sensitive, at_start, at_end, is_number, from_row);
}

// Relies on base_compare_pointer being set already, and in upper case when case does not count.
int32_t TQBBaseDataClass::PosWordComparison(UnicodeStringView word, bool at_start, bool at_end,
                                            bool is_number) const {
    if (comparing_case_sensitively)
        return ComparePosFunct(fLCID, word, base_compare_pointer, at_start, at_end, is_number);
    const UnicodeString upper = WinUpperCased(fLCID, word);
    return ComparePosFunct(fLCID, upper, base_compare_pointer, at_start, at_end, is_number);
}

// ---- TQBBaseDataClass: entries -------------------------------------------------------------------

int32_t TQBBaseDataClass::AddWordEntry(UnicodeStringView word) {
    if (!fEntriesClass)
        throw EListError("the list has no entries class to make an entry with");
    std::unique_ptr<TQBBaseListObject> made = fEntriesClass(this, fOperatingInUnicode);
    if (!made)
        throw EListError("the list's entries class made no entry");
    // The plain pointer is kept because Add takes over the ownership; the entry stays alive in its
    // slot.
    TQBBaseListObject* entry = made.get();
    entry->InitData();
    // Added before its word is set, since the setters need the row number. Add also clears the
    // alphabetical flag, so the next Find_Word scans until the list is sorted.
    const int32_t index = Add(std::move(made));
    NoteEntryAdded();
    const int32_t col = entry->ThisListsMainWordColumn();
    entry->SetAWordAsString(index, col, InListsForm(word), fOperatingInUnicode);
    entry->SetAPrefixAsString(index, col, u"", fOperatingInUnicode);
    entry->SetASuffixAsString(index, col, u"", fOperatingInUnicode);
    return index;
}

void TQBBaseDataClass::ConvertToUnicode() {
    {
        // Busy while the entries change, so that a repaint during a yield draws nothing half done;
        // the flag flips only when every entry is in UTF-16.
        TListBusyScope busy(*this);
        auto convert = [this](TQBBaseListObject* entry) {
            // An entry that several others hold can be reached more than once. The flag, set after
            // the text is converted, keeps it from being converted twice.
            if (!entry->UsingUnicode()) {
                entry->ConvertToUnicode(Codepage);
                entry->ChangeUnicode(true);
            }
        };
        for (int32_t i = 0; i < fCount; ++i) {
            MyYieldProcess();
            // Rows may have gone during the yield.
            if (i >= fCount)
                break;
            TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get();
            if (!entry)
                continue;
            convert(entry);
            ForEachJoinedEntry(entry, convert);
        }
        SetUnicode(true);
    }
}

// ---- TQBBaseDataClass: Unicode, code page and locale ---------------------------------------------

void TQBBaseDataClass::SetUnicode(bool Value) {
    fOperatingInUnicode = Value;
    // The two comparison functions are the same for either value of the flag.
    comparefunct = &CompareStoredWords;
    ComparePosFunct = &ComparePosWide;
}

void TQBBaseDataClass::SetCodepageAndUnicode(bool is_Unicode, uint16_t codepg) {
    Codepage = codepg;
    SetUnicode(is_Unicode);
}

// Setting the same locale again does not mark the list as modified.
void TQBBaseDataClass::SetLCID(uint32_t Value) {
    if (Value == fLCID)
        return;
    fLCID = Value;
    fCodepage = LCIDToCodePage(Value);
    fModified = true;
}

UnicodeString TQBBaseDataClass::InListsForm(UnicodeStringView w) const {
    if (fOperatingInUnicode)
        return UnicodeString(w);
    // In an 8-bit list the text goes into the code page and back, so that it ends up with the same
    // losses as a stored word. A character the code page lacks comes back as whatever the
    // conversion put in its place.
    return ConvertedToWideString(ConvertedFromWideString(w, Codepage), Codepage);
}

bool TQBBaseDataClass::WordStartsUpperCase(UnicodeStringView p) {
    if (p.empty())
        return false;
    char32_t cp = p[0];
    // A character above U+FFFF takes two units, which are put together before its kind is looked
    // up: D801 DC00 gives 0x10000 + (1 << 10) + 0 = 0x10400, a capital letter of the Deseret
    // script. A lone surrogate is looked up as it is.
    if (cp >= 0xD800 && cp <= 0xDBFF && p.size() > 1 && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
    return (CharKindsOf(cp) & C1_UPPER) != 0;
}

// ---- TQBBaseDataClass: headings and cells --------------------------------------------------------

void TQBBaseDataClass::SetGridHeadings(std::unique_ptr<TGridHeaderList> Value) {
    // A null Value becomes an empty heading list, because other methods use fGridHeadings without
    // testing it.
    fGridHeadings = Value ? std::move(Value) : std::make_unique<TGridHeaderList>(fList_type);
}

bool TQBBaseDataClass::CanEdit(int32_t ACol) {
    const bool editable =
        ACol >= 0 && ACol < fGridHeadings->Count() && fGridHeadings->GetHeading(ACol).editable();
    // Asking has an effect: the column is remembered for ColumnBeingEditedIsNumerical, and a
    // refusal forgets the earlier one.
    fColumnBeingEdited = editable ? ACol : -1;
    return editable;
}

bool TQBBaseDataClass::ColumnBeingEditedIsNumerical() const {
    // The headings may have been replaced by a shorter list since CanEdit noted the column.
    if (fColumnBeingEdited < 0 || fColumnBeingEdited >= fGridHeadings->Count())
        return false;
    return fGridHeadings->GetHeading(fColumnBeingEdited).numeric();
}

grid_head_type32 TQBBaseDataClass::OneGridHeading(int32_t index) const {
    // The colours are adjusted on a copy, so the stored heading keeps its own even when they are
    // equal.
    grid_head_type32 heading = fGridHeadings->GetHeading(index);
    TColor text = heading.text_colour();
    TColor background = heading.background_colour();
    ForceColoursToDiffer(text, background);
    heading.Settext_colour(text);
    heading.Setbackground_colour(background);
    return heading;
}

int32_t TQBBaseDataClass::Original_Column(int32_t ACol) const {
    return fGridHeadings->GetHeading(ACol).original_column();
}

std::vector<UnicodeString> TQBBaseDataClass::AllCurrentHeadings() const {
    std::vector<UnicodeString> captions;
    captions.reserve(static_cast<size_t>(fGridHeadings->Count()));
    for (int32_t i = 0; i < fGridHeadings->Count(); ++i)
        captions.push_back(fGridHeadings->GetHeading(i).caption);
    return captions;
}

// A row outside the list is refused by CheckRow, while SetCellAsString passes over it without an
// error. An empty slot gives an empty text.
UnicodeString TQBBaseDataClass::GetCellAsString(int32_t row, int32_t col) const {
    CheckRow(row, u"trying to get row index %d (Count = %d)");
    TQBBaseListObject* entry = CurrentList[static_cast<size_t>(row)].get();
    return entry ? entry->GetAWordAsString(row, col, fOperatingInUnicode) : UnicodeString();
}

void TQBBaseDataClass::SetCellAsString(int32_t row, int32_t col, UnicodeStringView value) {
    if (row < 0 || row >= fCount)
        return;
    if (TQBBaseListObject* entry = CurrentList[static_cast<size_t>(row)].get()) {
        entry->SetAWordAsString(row, col, InListsForm(value), fOperatingInUnicode);
        // An edited value changes the running sums of cumulative formula cells.
        ClearIntermediateValues();
    }
}

UnicodeString TQBBaseDataClass::GetMainWordString(int32_t index) const {
    TQBBaseListObject* entry = GetEntry(index);
    if (!entry)
        return {};
    const int32_t col = entry->ThisListsMainWordColumn();
    // A negative column means that the entry has no main word.
    return col < 0 ? UnicodeString() : entry->GetAWordAsString(index, col, fOperatingInUnicode);
}

// The first entry speaks for the whole list. An empty list or an empty first slot gives -1.
int32_t TQBBaseDataClass::FirstEntryMainWordColumn() const {
    if (fCount == 0 || !CurrentList[0])
        return -1;
    return CurrentList[0]->ThisListsMainWordColumn();
}

} // namespace phrasel
