/*
 * Changes the flags, marks, joins and rows of a list, and takes such changes back or makes them
 * again. An operation that can be undone fills a payload while it works and hands it to
 * TUndoList::InsertOne. Undo and Redo both run ApplyNewestAction, which takes the newest holder,
 * lets ApplyAction choose the routine for its action, and moves the holder to the opposite list.
 * Flag, join and zap payloads hold entries instead of row numbers, so RowsOfEntries finds their
 * present rows when they are applied. MyYieldProcess may let other code change the list, so loops
 * test fCount again after it.
 */
#include "framework/undo.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// Reads the deleted flag when deleting is true, otherwise the matched flag. An entry without a
// private object has neither flag set, so reading never has to create one.
bool FlagOf(const TQBBaseListObject* entry, bool deleting) {
    if (!entry || !entry->privateobj)
        return false;
    return deleting ? entry->privateobj->Deleted() : entry->privateobj->Matched();
}

// The entry must not be null. The private object is created even when value is false, so callers
// need not test for it first.
void SetFlagOf(TQBBaseListObject* entry, bool deleting, bool value) {
    entry->EnsurePrivateObjExists();
    if (deleting)
        entry->privateobj->SetDeleted(value);
    else
        entry->privateobj->SetMatched(value);
}

// True for an entry that sits in another entry's join list. Null entries and entries without a
// private object count as not joined.
bool JoinedElsewhere(const TQBBaseListObject* entry) {
    return entry && entry->privateobj && entry->privateobj->JoinedElsewhere();
}

// Any non-zero marcacao value counts as marked. MarcacoesExistentes counts entries by this same
// test, so the two must agree.
bool Marked(const TQBBaseListObject* entry) {
    return entry && entry->privateobj && entry->privateobj->Marcacao() != 0;
}

// The entries of a payload as plain pointers, for looking up their rows.
std::vector<TQBBaseListObject*> PointersOf(const std::vector<TQBEntryRef>& refs) {
    std::vector<TQBBaseListObject*> pointers;
    pointers.reserve(refs.size());
    for (const TQBEntryRef& ref : refs)
        pointers.push_back(ref.get());
    return pointers;
}

// Before a join of source into into: the join lists the join will empty (the source's, and those
// of the entries in it), so that its undo can put each back.
void NoteJoinListsBefore(TQBBaseListObject* into, TQBBaseListObject* source, TJoinedSource& record) {
    record.source = TQBEntryRef(source);
    record.moved.clear();
    record.lists_before.clear();
    // Walks the nested join lists with a work list in place of recursion. If source B holds C and
    // C holds D, lists_before gets B with [C] and then C with [D]; D has an empty list and adds
    // nothing.
    std::vector<TQBBaseListObject*> pending{source};
    std::unordered_set<const TQBBaseListObject*> seen;
    while (!pending.empty()) {
        TQBBaseListObject* owner = pending.back();
        pending.pop_back();
        // The destination is left out because its own list grows in the join and is not emptied.
        // The seen set records each owner once and ends the walk even if the lists formed a loop.
        if (!owner || !owner->privateobj || owner->privateobj->joinlist.empty() || owner == into ||
            !seen.insert(owner).second)
            continue;
        record.lists_before.emplace_back(TQBEntryRef(owner), owner->privateobj->joinlist);
        for (const TQBEntryRef& inner : owner->privateobj->joinlist)
            pending.push_back(inner.get());
    }
}

// An entry without a private object has an empty join list. This must be read before the join,
// since NoteJoinMoved uses it to tell old members from new ones.
size_t JoinListSize(const TQBBaseListObject* entry) {
    return entry->privateobj ? entry->privateobj->joinlist.size() : 0;
}

// After the join: what it appended to into's join list, which held had entries before.
void NoteJoinMoved(const TQBBaseListObject* into, size_t had, TJoinedSource& record) {
    // Relies on the join having appended at the end and on into having a private object by now.
    // With had = 2 and a list that has grown to 5, moved receives the members at indexes 2, 3 and
    // 4.
    const TJoinlist& now = into->privateobj->joinlist;
    record.moved.assign(now.begin() + static_cast<std::ptrdiff_t>(had), now.end());
}

std::vector<TQBBaseListObject*> PointersOf(const std::vector<TFlagChange>& changes) {
    std::vector<TQBBaseListObject*> pointers;
    pointers.reserve(changes.size());
    for (const TFlagChange& change : changes)
        pointers.push_back(change.entry.get());
    return pointers;
}

} // namespace

// ---- TUndoList -----------------------------------------------------------------------------------

void TUndoList::InsertOne(TUndoActions act, TUndoPayload payload) {
    // The front of fActions is the newest action, which is the end TakeNewestUndo takes from.
    fActions.push_front(std::make_unique<TUndoActionHolder>(fEntriesClass, act, std::move(payload)));
}

// Passes ownership to the caller, or gives null when there is nothing to undo. The action is then
// on neither list, so the caller has to push it back on one of them or it is lost.
std::unique_ptr<TUndoActionHolder> TUndoList::TakeNewestUndo() {
    if (fActions.empty())
        return nullptr;
    std::unique_ptr<TUndoActionHolder> holder = std::move(fActions.front());
    fActions.pop_front();
    return holder;
}

std::unique_ptr<TUndoActionHolder> TUndoList::TakeNewestRedo() {
    if (fRedoActions.empty())
        return nullptr;
    std::unique_ptr<TUndoActionHolder> holder = std::move(fRedoActions.front());
    fRedoActions.pop_front();
    return holder;
}

void TUndoList::Clear() {
    fActions.clear();
    fRedoActions.clear();
}

// Gives the message text for an action, which LastUndoAction and LastRedoAction put into their
// captions. A value outside the listed ones gives an empty view.
UnicodeStringView UndoActionName(TUndoActions action) {
    switch (action) {
    case TUndoActions::a_zapping:
        return _QBZap;
    case TUndoActions::a_joining:
        return _QBJoin;
    case TUndoActions::a_matching:
        return _QBMatch;
    case TUndoActions::a_deleting:
        return _QBDelete;
    case TUndoActions::a_editing:
        return _QBEdit;
    case TUndoActions::a_sorting:
        return _QBSort;
    case TUndoActions::a_lemmatising:
        return _QBLemmas;
    }
    return {};
}

// ---- Flags of rows -------------------------------------------------------------------------------

bool TQBBaseDataClass::GetDeleted(int32_t row) const {
    return FlagOf(GetEntry(row), true);
}

bool TQBBaseDataClass::GetJoinedElsewhere(int32_t row) const {
    return JoinedElsewhere(GetEntry(row));
}

bool TQBBaseDataClass::GetMatched(int32_t row) const {
    return FlagOf(GetEntry(row), false);
}

uint8_t TQBBaseDataClass::GetMarcacao(int32_t row) const {
    // Unlike SetMarcacao, which ignores a row out of range, reading one goes through CheckRow with
    // this message.
    CheckRow(row, u"trying to get marcacao index %d (Count = %d)");
    const TQBBaseListObject* entry = CurrentList[static_cast<size_t>(row)].get();
    return entry && entry->privateobj ? entry->privateobj->Marcacao() : 0;
}

int32_t TQBBaseDataClass::JoinedCount(int32_t row) const {
    const TJoinlist* joined = GetJoinList(row);
    return joined ? static_cast<int32_t>(joined->size()) : 0;
}

// Null means that the row has no entry or the entry no private object; an entry that has one gives
// a pointer even to an empty list. It points at the live list, so a later join or unjoin changes
// what the caller sees.
const TJoinlist* TQBBaseDataClass::GetJoinList(int32_t row) const {
    const TQBBaseListObject* entry = GetEntry(row);
    return entry && entry->privateobj ? &entry->privateobj->joinlist : nullptr;
}

// Adds up only the joined entries; the row's own frequency is not included. The sum is kept in 64
// bits, so many large counts don't overflow it.
int64_t TQBBaseDataClass::JoinedFrequency(int32_t row) const {
    int64_t total = 0;
    if (const TJoinlist* joined = GetJoinList(row))
        for (const TQBEntryRef& entry : *joined)
            if (entry)
                total += entry->WordFrequency();
    return total;
}

// An empty font list is reported as null, so callers need only test the pointer. The list belongs
// to the entry and must not be used after the entry is gone.
TExtraFontList* TQBBaseDataClass::ExtraFontListOf(int32_t row) const {
    TQBBaseListObject* entry = GetEntry(row);
    if (!entry || !entry->privateobj || entry->privateobj->ExtraFontList.Count() == 0)
        return nullptr;
    return &entry->privateobj->ExtraFontList;
}

TWord_Entry_Rec_Array TQBBaseDataClass::JoinedWordData(int32_t row, int32_t /*entry_type*/) const {
    TWord_Entry_Rec_Array records;
    const TJoinlist* joined = GetJoinList(row);
    if (!joined)
        return records;
    records.reserve(joined->size());
    // Null members are skipped, so the result can be shorter than the join list and its indexes
    // need not match. The position passed to the word getters is still the one in the join list.
    for (size_t k = 0; k < joined->size(); ++k) {
        TQBBaseListObject* entry = (*joined)[k].get();
        if (!entry)
            continue;
        const int32_t at = static_cast<int32_t>(k);
        const int32_t col = entry->ThisListsMainWordColumn();
        TWord_Entry_Rec rec;
        rec.n_files = entry->GetNTexts();
        rec.freq = entry->GetFreq();
        rec.wd = entry->GetAWordAsString(at, col, fOperatingInUnicode);
        rec.prefix = entry->GetAPrefixAsString(at, col, fOperatingInUnicode);
        rec.suffix = entry->GetASuffixAsWideString(at, col, fOperatingInUnicode);
        records.push_back(std::move(rec));
    }
    return records;
}

// Gives one row for each entry, in the same order, with -1 for a null entry or one that is not a
// row. The rows hold only until the list next changes, so callers look them up again after such a
// change.
std::vector<int32_t> TQBBaseDataClass::RowsOfEntries(const std::vector<TQBBaseListObject*>& entries) const {
    std::vector<int32_t> rows(entries.size(), -1);
    constexpr size_t kLinearLimit = 4;
    // Up to 4 entries are searched for one by one with IndexOf. For more, one pass over the list
    // builds a map, so that looking up 1000 entries does not mean 1000 searches.
    if (entries.size() <= kLinearLimit) {
        for (size_t k = 0; k < entries.size(); ++k)
            rows[k] = entries[k] ? IndexOf(entries[k]) : -1;
        return rows;
    }
    std::unordered_map<const TQBBaseListObject*, int32_t> row_of;
    row_of.reserve(static_cast<size_t>(fCount));
    // Empty rows stay out of the map, so a null entry finds nothing and keeps its -1. If an entry
    // stood in two rows, emplace would keep the first.
    for (int32_t i = 0; i < fCount; ++i)
        if (const TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get())
            row_of.emplace(entry, i);
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto found = row_of.find(entries[k]);
        if (found != row_of.end())
            rows[k] = found->second;
    }
    return rows;
}

// ---- Deleting and matching -----------------------------------------------------------------------

bool TQBBaseDataClass::ChangeRowFlags(const TQBLongintList& rows, bool deleting, bool value,
                                      TFlagUndoData* record) {
    if (rows.Count() == 0)
        return false;
    // Every row is checked (and its entry held) before any flag changes, so a yield that moves
    // rows can't redirect the change, and a bad row changes nothing.
    std::vector<TQBEntryRef> entries;
    entries.reserve(static_cast<size_t>(rows.Count()));
    for (int32_t row : rows) {
        TQBBaseListObject* entry = GetEntry(row);
        entries.push_back(entry ? TQBEntryRef(entry) : TQBEntryRef());
    }
    // The record is filled only for callers that want undo. It keeps the one new value for redo
    // and each entry's own earlier flag for undo.
    if (record) {
        record->value = value;
        record->changes.clear();
        record->changes.reserve(entries.size());
    }
    bool all = true;
    for (TQBEntryRef& entry : entries) {
        if (!entry) {
            all = false;
            continue;
        }
        fModified = true;
        MyYieldProcess();
        // The earlier flag is read after the yield and just before the change, so a change made
        // during the yield is recorded as well.
        if (record)
            record->changes.push_back({entry, FlagOf(entry.get(), deleting)});
        SetFlagOf(entry.get(), deleting, value);
    }
    return all;
}

bool TQBBaseDataClass::SetEntryDeleted(int32_t row, bool value) {
    TQBBaseListObject* entry = GetEntry(row);
    if (!entry)
        return false;
    // The yield below may remove the row. This reference keeps the entry alive until its flag is
    // set.
    TQBEntryRef held(entry);
    fModified = true;
    MyYieldProcess();
    SetFlagOf(held.get(), true, value);
    return true;
}

// Undoable form of SetEntryDeleted for one row; value false takes the deleted flag off again.
// Without an UndoList the flag still changes and the record is dropped.
bool TQBBaseDataClass::MarkDeletedWithUndo(int32_t row, bool value) {
    TFlagUndoData record;
    if (!ChangeRowFlags(TQBLongintList{row}, true, value, &record))
        return false;
    if (UndoList)
        UndoList->InsertOne(TUndoActions::a_deleting, std::move(record));
    return true;
}

bool TQBBaseDataClass::SetRowsDeleted(const TQBLongintList& rows, bool value) {
    return ChangeRowFlags(rows, true, value, nullptr);
}

// The deleting argument is the flag's new value, so false restores rows. The whole range becomes
// one undo action, and with_undo false also spares the work of recording.
bool TQBBaseDataClass::DeleteARange(const TQBLongintList& temp, bool with_undo, bool deleting) {
    TFlagUndoData record;
    const bool done = ChangeRowFlags(temp, true, deleting, with_undo ? &record : nullptr);
    if (done && with_undo && UndoList)
        UndoList->InsertOne(TUndoActions::a_deleting, std::move(record));
    return done;
}

// There is no yield between finding the entry and setting its flag, so no reference has to be held
// as in SetEntryDeleted.
bool TQBBaseDataClass::SetMatched(int32_t row, bool value) {
    TQBBaseListObject* entry = GetEntry(row);
    if (!entry)
        return false;
    fModified = true;
    SetFlagOf(entry, false, value);
    return true;
}

bool TQBBaseDataClass::SetRowsMatched(const TQBLongintList* rows, bool value) {
    if (!rows)
        return false;
    return ChangeRowFlags(*rows, false, value, nullptr);
}

bool TQBBaseDataClass::MatchARange(const TQBLongintList& temp, bool with_undo, bool yes) {
    TFlagUndoData record;
    const bool done = ChangeRowFlags(temp, false, yes, with_undo ? &record : nullptr);
    if (done && with_undo && UndoList)
        UndoList->InsertOne(TUndoActions::a_matching, std::move(record));
    return done;
}

// Clears the matched flags, not the marcacao marks, which ClearMarcacao handles. No undo is
// recorded, and the list counts as modified only if some flag was really set.
void TQBBaseDataClass::UnmarkAll() {
    for (int32_t i = 0; i < fCount; ++i) {
        MyYieldProcess();
        // The yield may have shortened the list, so the index is tested again before it is used.
        if (i >= fCount)
            break;
        TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get();
        if (FlagOf(entry, false)) {
            entry->privateobj->SetMatched(false);
            fModified = true;
        }
    }
}

// ---- Marking -------------------------------------------------------------------------------------

void TQBBaseDataClass::SetMarcacao(int32_t row, uint8_t value) {
    if (row < 0 || row >= fCount)
        return;
    fModified = true;
    TQBBaseListObject* entry = CurrentList[static_cast<size_t>(row)].get();
    if (!entry)
        return;
    // The counter moves only when an entry goes between zero and non-zero. Changing a mark from 1
    // to 2 leaves it alone, while 0 to 2 adds one.
    const bool was_marked = Marked(entry);
    if (value != 0) {
        entry->EnsurePrivateObjExists();
        entry->privateobj->SetMarcacao(value);
        if (!was_marked)
            ++MarcacoesExistentes;
    } else if (entry->privateobj) {
        // Clearing never creates a private object, because an entry without one already reads as
        // 0.
        entry->privateobj->SetMarcacao(0);
        if (was_marked)
            --MarcacoesExistentes;
    }
}

void TQBBaseDataClass::ClearMarcacao() {
    for (int32_t i = 0; i < fCount; ++i) {
        MyYieldProcess();
        if (i >= fCount)
            break;
        TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get();
        if (Marked(entry)) {
            entry->privateobj->SetMarcacao(0);
            fModified = true;
        }
    }
    // Set outright instead of counted down in the loop, since no row should still be marked here.
    MarcacoesExistentes = 0;
}

// Rows marked 1 come before rows marked 2, and the 1s come out in reverse row order. With marks 2,
// 1, 2, 1 on rows 0 to 3 the list grows as [0], [1, 0], [1, 0, 2], [3, 1, 0, 2].
TQBLongintList TQBBaseDataClass::QBLongintListOfMarkedRows() const {
    TQBLongintList rows;
    for (int32_t i = 0; i < fCount; ++i) {
        const TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get();
        const uint8_t mark = entry && entry->privateobj ? entry->privateobj->Marcacao() : 0;
        if (mark == 2)
            rows.Add(i);
        else if (mark == 1)
            rows.Insert(0, i);
    }
    return rows;
}

// ---- Zapping -------------------------------------------------------------------------------------

bool TQBBaseDataClass::Zap(bool with_undo) {
    // A zap from a yield of a sort would pull rows from under it.
    if (fListBusy)
        return false;
    bool removed = false;
    {
        // Keeps the list marked busy while slots are being emptied, so that a nested Zap or Undo
        // started from a yield is refused.
        TListBusyScope busy(*this);
        int32_t& lifetimezaps = StoredListInfo.data.lifetimezaps;
        // Comparing the counter with this value afterwards tells whether any row went, without a
        // separate count.
        const int32_t zaps_before = lifetimezaps;
        TZapHolderList holder;
        for (int32_t i = 0; i < fCount; ++i) {
            MyYieldProcess();
            if (i >= fCount)
                break;
            TQBEntryRef& slot = CurrentList[static_cast<size_t>(i)];
            TQBBaseListObject* entry = slot.get();
            if (!entry || !entry->privateobj ||
                !(entry->privateobj->Deleted() || entry->privateobj->JoinedElsewhere()))
                continue;
            ++lifetimezaps;
            // Counted before the slot is emptied, while the entry is still sure to exist. The mark
            // stays on the entry, so UndoZap can count it in again.
            if (Marked(entry))
                --MarcacoesExistentes;
            // Moving the reference hands the entry to the undo payload, which keeps it alive.
            // Without undo the reset below drops the list's hold on it.
            if (with_undo)
                holder.push_back(std::move(slot));
            slot.reset();
        }
        // Slots are only emptied in the loop, so row numbers don't shift under it; Pack then
        // closes the gaps in one go.
        Pack();
        removed = lifetimezaps != zaps_before;
        if (removed) {
            fModified = true;
            if (with_undo && UndoList)
                UndoList->InsertOne(TUndoActions::a_zapping, std::move(holder));
        }
    }
    // Sorted once the list is no longer busy, so that the sort is not refused.
    if (removed)
        DoASort(-1, 0, fCount - 1, false);
    return removed;
}

// ---- Joining -------------------------------------------------------------------------------------

bool TQBBaseDataClass::JoinEntry(int32_t destination, TQBBaseListObject* source, TJoinedSource* record) {
    if (destination < 0 || destination >= fCount || !source)
        return false;
    TQBBaseListObject* into = CurrentList[static_cast<size_t>(destination)].get();
    // An entry never goes into its own join list, an entry is in one join list at most, and an
    // entry inside a join list takes no joins (that would hide them, or make a cycle).
    if (!into || source == into || JoinedElsewhere(source) || JoinedElsewhere(into))
        return false;
    if (record)
        NoteJoinListsBefore(into, source, *record);
    // Has to be read before JoinFrom, which changes the size.
    const size_t had = JoinListSize(into);
    into->JoinFrom(source);
    if (record)
        NoteJoinMoved(into, had, *record);
    return true;
}

// Joins two rows and gives the undo record to the caller instead of putting it on the UndoList, so
// that several joins can be gathered into one action. On failure the record stays empty, as it is
// reset first.
bool JoinRecorded(TQBBaseDataClass& list, int32_t destination, int32_t source, TJoinUndoData& record) {
    record = TJoinUndoData();
    const bool in_range =
        destination >= 0 && destination < list.Count() && source >= 0 && source < list.Count();
    TQBBaseListObject* into = in_range ? list.GetEntry(destination) : nullptr;
    TQBBaseListObject* from = in_range ? list.GetEntry(source) : nullptr;
    TJoinedSource joined;
    if (into && from)
        NoteJoinListsBefore(into, from, joined);
    const size_t had = into ? JoinListSize(into) : 0;
    if (!list.Join(destination, source, false) || !into)
        return false;
    NoteJoinMoved(into, had, joined);
    record.destination = TQBEntryRef(into);
    record.sources.push_back(std::move(joined));
    return true;
}

bool TQBBaseDataClass::JoinRow(int32_t destination, int32_t source, TJoinedSource* record) {
    fModified = true;
    if (destination < 0 || destination >= fCount || source < 0 || source >= fCount || destination == source)
        return false;
    return JoinEntry(destination, CurrentList[static_cast<size_t>(source)].get(), record);
}

bool TQBBaseDataClass::Join(int32_t destination, int32_t source, bool with_undo) {
    if (!with_undo)
        return JoinRow(destination, source, nullptr);
    // With undo, a single join is a range of two rows, the destination first, so it gets its undo
    // action and follow-up work from JoinARange.
    return JoinARange(TQBLongintList{destination, source}, true, true);
}

bool TQBBaseDataClass::Join(int32_t destination, TQBBaseListObject* source) {
    fModified = true;
    return JoinEntry(destination, source, nullptr);
}

// The first row is the destination and each later one a source: {4, 7, 9} joins rows 7 and 9 into
// row 4. A refused join makes the result false, but the others are still made.
bool TQBBaseDataClass::JoinRows(const TQBLongintList& rows) {
    if (rows.Count() < 2)
        return false;
    bool all = true;
    for (int32_t k = 1; k < rows.Count(); ++k) {
        MyYieldProcess();
        if (!JoinRow(rows[0], rows[k], nullptr))
            all = false;
    }
    return all;
}

bool TQBBaseDataClass::JoinARange(const TQBLongintList& temp, bool with_undo, bool /*yes*/) {
    if (!with_undo)
        return JoinRows(temp);
    if (temp.Count() < 2)
        return false;
    const int32_t destination = temp[0];
    TJoinUndoData data;
    // A destination out of range or without an entry leaves data.destination empty. The loop then
    // finds no row for it, refuses every join, and nothing is recorded.
    if (destination >= 0 && destination < fCount)
        if (TQBBaseListObject* into = CurrentList[static_cast<size_t>(destination)].get())
            data.destination = TQBEntryRef(into);
    bool all = true;
    for (int32_t k = 1; k < temp.Count(); ++k) {
        MyYieldProcess();
        TJoinedSource record;
        // The destination is looked up again: a yield may have moved it.
        const int32_t into = data.destination ? IndexOf(data.destination.get()) : -1;
        if (into >= 0 && JoinRow(into, temp[k], &record))
            data.sources.push_back(std::move(record));
        else
            all = false;
    }
    // The joins that were made can be taken back, also when some were refused.
    if (!data.sources.empty()) {
        if (UndoList)
            UndoList->InsertOne(TUndoActions::a_joining, std::move(data));
        DoPostJoinOrUnjoiningOperation();
    }
    return all;
}

bool TQBBaseDataClass::UnJoin(int32_t index) {
    CheckRow(index, u"trying to get data index %d (Count = %d)");
    TQBBaseListObject* entry = CurrentList[static_cast<size_t>(index)].get();
    if (!entry || !entry->privateobj || entry->privateobj->joinlist.empty())
        return false;
    fModified = true;
    // Gathering the members in a set lets one pass over the rows find them all, instead of a
    // search of the list for each member.
    std::unordered_set<const TQBBaseListObject*> joined;
    for (const TQBEntryRef& j : entry->privateobj->joinlist)
        joined.insert(j.get());
    // Only entries that are still rows get their flag back; zapped ones are dropped.
    for (int32_t i = 0; i < fCount; ++i) {
        TQBBaseListObject* row = CurrentList[static_cast<size_t>(i)].get();
        if (joined.count(row) && JoinedElsewhere(row))
            row->privateobj->SetJoinedElsewhere(false);
    }
    // Emptied last, because the set above holds plain pointers and this list may be all that keeps
    // a zapped member alive.
    entry->privateobj->joinlist.clear();
    return true;
}

bool TQBBaseDataClass::UnJoinRows(const TQBLongintList& rows) {
    bool any = false;
    for (int32_t k = 0; k < rows.Count(); ++k) {
        MyYieldProcess();
        const int32_t row = rows[k];
        if (row < 0 || row >= fCount || !HasJoinedEntries(row))
            continue;
        // Called before UnJoin, while the join list still has its members.
        TellLemmasNoLongerJoined(row);
        // UnJoin stands first so that it runs for every row; the other way round, the first
        // success would skip the rest.
        any = UnJoin(row) || any;
    }
    if (any)
        DoPostJoinOrUnjoiningOperation();
    return any;
}

void TQBBaseDataClass::UnJoinAll() {
    for (int32_t i = 0; i < fCount; ++i) {
        MyYieldProcess();
        if (i >= fCount)
            break;
        TQBBaseListObject* entry = CurrentList[static_cast<size_t>(i)].get();
        if (!entry || !entry->privateobj)
            continue;
        // Tested before the two resets below, which would hide whether there was anything to undo.
        if (entry->privateobj->JoinedElsewhere() || !entry->privateobj->joinlist.empty())
            fModified = true;
        entry->privateobj->SetJoinedElsewhere(false);
        entry->privateobj->joinlist.clear();
    }
    DoPostJoinOrUnjoiningOperation();
}

// ---- Undo and redo -------------------------------------------------------------------------------

bool TQBBaseDataClass::CanUnDo() const {
    return UndoList && UndoList->CanUndo();
}

bool TQBBaseDataClass::CanReDo() const {
    return UndoList && UndoList->CanRedo();
}

UnicodeString TQBBaseDataClass::LastUndoAction() const {
    const TUndoActionHolder* newest = UndoList ? UndoList->NewestUndo() : nullptr;
    return newest ? Format(_QBUndo, {UndoActionName(newest->action)}) : UnicodeString();
}

UnicodeString TQBBaseDataClass::LastRedoAction() const {
    const TUndoActionHolder* newest = UndoList ? UndoList->NewestRedo() : nullptr;
    return newest ? Format(_QBRedo, {UndoActionName(newest->action)}) : UnicodeString();
}

bool TQBBaseDataClass::Undo() {
    return ApplyNewestAction(false);
}

bool TQBBaseDataClass::Redo() {
    return ApplyNewestAction(true);
}

bool TQBBaseDataClass::ApplyNewestAction(bool redo) {
    // Refused while the list is busy or another action is being applied, since a yield inside an
    // action could otherwise start a second one.
    if (!UndoList || fListBusy || UndoList->Applying() || !(redo ? UndoList->CanRedo() : UndoList->CanUndo()))
        return false;
    std::unique_ptr<TUndoActionHolder> holder =
        redo ? UndoList->TakeNewestRedo() : UndoList->TakeNewestUndo();
    // Called with redo itself to return an action to the list it came from, and with !redo to move
    // it across.
    const auto put_on = [this](bool on_redo, std::unique_ptr<TUndoActionHolder> h) {
        if (on_redo)
            UndoList->PushRedo(std::move(h));
        else
            UndoList->PushUndo(std::move(h));
    };
    UndoList->SetApplying(true);
    bool result = false;
    try {
        result = ApplyAction(*holder, !redo);
    } catch (...) {
        // The action stays where it was.
        UndoList->SetApplying(false);
        put_on(redo, std::move(holder));
        throw;
    }
    UndoList->SetApplying(false);
    // The action crosses over whatever the result was; only an exception leaves it on its old
    // list.
    put_on(!redo, std::move(holder));
    return result;
}

bool TQBBaseDataClass::ApplyFlagChange(TFlagUndoData& data, bool undoing, bool deleting) {
    // The payload's references keep the entries alive over the yields below. Entries that are no
    // longer rows are skipped.
    const std::vector<int32_t> rows = RowsOfEntries(PointersOf(data.changes));
    bool any = false;
    for (size_t k = 0; k < data.changes.size(); ++k) {
        if (rows[k] < 0)
            continue;
        TFlagChange& change = data.changes[k];
        fModified = true;
        MyYieldProcess();
        // Undo gives each entry its own earlier flag, redo gives all the same one. With earlier
        // flags false and true and a new value of true, undo restores false and true, and redo
        // sets both to true.
        SetFlagOf(change.entry.get(), deleting, undoing ? change.before : data.value);
        any = true;
    }
    return any;
}

bool TQBBaseDataClass::UndoJoin(TJoinUndoData& data) {
    TQBBaseListObject* into = data.destination.get();
    if (!into || IndexOf(into) < 0 || !into->privateobj)
        return false;
    fModified = true;
    TJoinlist& list = into->privateobj->joinlist;
    bool any = false;
    for (auto source = data.sources.rbegin(); source != data.sources.rend(); ++source) {
        // What this join moved and is still in the destination's list goes back.
        std::unordered_set<const TQBBaseListObject*> moved;
        for (const TQBEntryRef& m : source->moved)
            moved.insert(m.get());
        std::unordered_set<const TQBBaseListObject*> taken;
        // Takes this join's members out of the destination's list and remembers which were really
        // found. A member released since by an unjoin is not found, so it is not put back
        // anywhere.
        std::erase_if(list, [&](const TQBEntryRef& e) {
            if (!moved.count(e.get()))
                return false;
            taken.insert(e.get());
            return true;
        });
        if (taken.empty())
            continue;
        any = true;
        // Suppose B, holding C, was joined into A and both were moved there. Undo takes B and C
        // out of A and puts C back into B's list.
        for (auto& [owner, before] : source->lists_before) {
            if (!taken.count(owner.get()))
                continue;
            owner->EnsurePrivateObjExists();
            TJoinlist& back = owner->privateobj->joinlist;
            for (const TQBEntryRef& e : before)
                if (taken.count(e.get()))
                    back.push_back(e);
        }
        // Only the source becomes free again. Entries put back into its list keep their
        // joined-elsewhere flag, because they are still joined, now into the source.
        if (taken.count(source->source.get()) && source->source->privateobj)
            source->source->privateobj->SetJoinedElsewhere(false);
    }
    return any;
}

bool TQBBaseDataClass::RedoJoin(TJoinUndoData& data) {
    bool all = !data.sources.empty();
    for (TJoinedSource& source : data.sources) {
        MyYieldProcess();
        // Looked up for each join anew, because the yield or the join before it may have changed
        // the list. The source must still be a row too, although JoinEntry takes it as a pointer.
        const std::vector<int32_t> rows = RowsOfEntries({data.destination.get(), source.source.get()});
        TJoinedSource again;
        fModified = true;
        // The join is recorded afresh, as the join lists may differ from those of the first time.
        // The old record is replaced only on success, so a refused join keeps what it had.
        if (rows[0] >= 0 && rows[1] >= 0 && JoinEntry(rows[0], source.source.get(), &again))
            source = std::move(again);
        else
            all = false;
    }
    return all;
}

bool TQBBaseDataClass::UndoZap(TZapHolderList& held) {
    bool result = true;
    {
        TListBusyScope busy(*this);
        try {
            // Entries that are rows again already (nothing else puts them back) are not added twice.
            const std::vector<int32_t> rows = RowsOfEntries(PointersOf(held));
            for (size_t k = 0; k < held.size(); ++k) {
                if (rows[k] >= 0 || !held[k])
                    continue;
                // The payload keeps its own reference, so the same holder can serve a later redo.
                Add(held[k]);
                // Both counters are adjusted entry by entry, so they match what was added if an
                // exception ends the loop early.
                --StoredListInfo.data.lifetimezaps;
                if (Marked(held[k].get()))
                    ++MarcacoesExistentes;
                MyYieldProcess();
            }
            fModified = true;
        } catch (const std::exception&) {
            // The failure is only reported; the entries added so far stay, and the sort below
            // still runs.
            result = false;
        }
    }
    DoASort(-1, 0, fCount - 1, false);
    return result;
}

bool TQBBaseDataClass::RedoZap(TZapHolderList& held) {
    int32_t& lifetimezaps = StoredListInfo.data.lifetimezaps;
    const int32_t zaps_before = lifetimezaps;
    {
        TListBusyScope busy(*this);
        const std::vector<int32_t> rows = RowsOfEntries(PointersOf(held));
        for (size_t k = 0; k < held.size(); ++k) {
            if (rows[k] < 0)
                continue;
            ++lifetimezaps;
            if (Marked(held[k].get()))
                --MarcacoesExistentes;
            // Emptying the slot keeps the other row numbers valid until Pack. If rows 2 and 5 were
            // to go and row 2 were removed at once, row 5 would have become row 4.
            PutEntry(rows[k], nullptr);
        }
        Pack();
    }
    const bool removed = lifetimezaps != zaps_before;
    if (removed)
        fModified = true;
    DoASort(-1, 0, fCount - 1, false);
    return removed;
}

// Puts the rows back in order by sorting again, not from a saved order. Redo leaves the redone
// sort's settings in force, while undo borrows the old settings for one sort and then returns to
// the current ones.
bool TQBBaseDataClass::ApplySort(const TWorkBaseSortInfoRec& info, bool undoing) {
    if (!undoing) {
        // Redone with that sort's own settings: a later sort may have left others.
        SortSettings = info.newsettings;
        DoASort(-1, info.start, info.finish, false);
        return true;
    }
    TSortSettings current = SortSettings;
    SortSettings = info.oldsettings;
    DoASort(-1, info.start, info.finish, false);
    // The settings come back, but the order flag tells what the rows now are.
    const bool alphabetical = SortSettings.sort_is_alph_ascending;
    SortSettings = std::move(current);
    SortSettings.sort_is_alph_ascending = alphabetical;
    return true;
}

// Each case fetches its payload with std::get_if, which gives null when the holder carries another
// type; the action then reports false and changes nothing.
bool TQBBaseDataClass::ApplyAction(TUndoActionHolder& holder, bool undoing) {
    switch (holder.action) {
    case TUndoActions::a_zapping: {
        auto* held = std::get_if<TZapHolderList>(&holder.p);
        return held && (undoing ? UndoZap(*held) : RedoZap(*held));
    }
    case TUndoActions::a_joining: {
        auto* data = std::get_if<TJoinUndoData>(&holder.p);
        if (!data)
            return false;
        const bool result = undoing ? UndoJoin(*data) : RedoJoin(*data);
        // Runs whatever the result, since some of the joins may have changed before one was
        // refused.
        DoPostJoinOrUnjoiningOperation();
        return result;
    }
    case TUndoActions::a_matching: {
        auto* data = std::get_if<TFlagUndoData>(&holder.p);
        if (!data)
            return false;
        if (!undoing)
            return ApplyFlagChange(*data, false, false);
        try {
            ApplyFlagChange(*data, true, false);
            // Undoing a match sorts the list again; redoing one, above, only sets the flags.
            DoASort(-1, 0, fCount - 1, false);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    case TUndoActions::a_deleting: {
        auto* data = std::get_if<TFlagUndoData>(&holder.p);
        return data && ApplyFlagChange(*data, undoing, true);
    }
    case TUndoActions::a_editing:
        return false;
    case TUndoActions::a_sorting: {
        auto* info = std::get_if<TWorkBaseSortInfo>(&holder.p);
        return info && ApplySort(info->data, undoing);
    }
    case TUndoActions::a_lemmatising: {
        auto* data = std::get_if<TLemmaUndoData>(&holder.p);
        if (!data)
            return false;
        bool any = false;
        // Undo releases the joins before it removes the added heads. Redo goes the other way,
        // because RedoJoin needs each destination to be a row already.
        if (undoing) {
            // The joins go back newest first, each to where its entries were before it.
            for (auto join = data->joins.rbegin(); join != data->joins.rend(); ++join) {
                MyYieldProcess();
                any = UndoJoin(*join) || any;
            }
            // Taken only after the joins are undone and held to the end of this block, so the list
            // is free again for the sort below.
            TListBusyScope busy(*this);
            const std::vector<int32_t> rows = RowsOfEntries(PointersOf(data->added));
            for (size_t k = 0; k < rows.size(); ++k) {
                if (rows[k] < 0)
                    continue;
                TQBBaseListObject* head = data->added[k].get();
                // What was joined into the head since is released too, so that no entry stays
                // joined into one that is no longer a row.
                if (head->privateobj && !head->privateobj->joinlist.empty())
                    UnJoin(rows[k]);
                if (Marked(head))
                    --MarcacoesExistentes;
                // The head leaves its row but stays in the payload for redo. lifetimezaps is not
                // touched, as this is no zap.
                PutEntry(rows[k], nullptr);
                any = true;
            }
            Pack();
        } else {
            {
                TListBusyScope busy(*this);
                const std::vector<int32_t> rows = RowsOfEntries(PointersOf(data->added));
                for (size_t k = 0; k < rows.size(); ++k) {
                    // A head that is a row already is not added a second time.
                    if (rows[k] >= 0 || !data->added[k])
                        continue;
                    Add(data->added[k]);
                    if (Marked(data->added[k].get()))
                        ++MarcacoesExistentes;
                    any = true;
                }
            }
            for (TJoinUndoData& join : data->joins) {
                MyYieldProcess();
                // RedoJoin stands first so that every join is tried, even after one has succeeded.
                any = RedoJoin(join) || any;
            }
        }
        if (any)
            fModified = true;
        // Sorted as the zap's undo and redo are, so that the order flag says what the rows now are
        // (heads appended, joined counts changed).
        DoASort(-1, 0, fCount - 1, false);
        DoPostJoinOrUnjoiningOperation();
        return any;
    }
    }
    return false;
}

} // namespace phrasel
