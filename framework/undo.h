#pragma once
// The undo and redo stacks of a result list: one action per deleting, joining, matching, zapping,
// sorting or lemma step that the user may take back.
//
// An action names the entries it changed, never their row numbers: sorts that are not recorded
// (the alphabetical sorts of the lemma, match and stop passes) and zaps move rows, while an entry
// stays itself. The entries are held as TQBEntryRef, so an entry an action names lives as long as
// the action, also after a zap took it out of the rows. Undo and redo act only on entries that are
// still rows of the list (a zapped entry comes back only through the undo of its zap).
//
// The list's side (SetEntryDeleted, Join, Zap, Undo, Redo, ...) is part of TQBBaseDataClass
// (result_list_base.h); its bodies are in undo.cpp.

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "framework/result_list_base.h"
#include "framework/result_list_parts.h"
#include "framework/sort_settings.h"
#include "platform/types.h"

namespace phrasel {

// The kinds of action, in the order of the stored numbers.
enum class TUndoActions : uint8_t {
    a_zapping,
    a_joining,
    a_matching,
    a_deleting,
    a_editing,
    a_sorting,
    a_lemmatising
};

// The entries a zap took out of the list, in row order.
using TZapHolderList = std::vector<TQBEntryRef>;

// One entry whose flag an action set, with the flag as it was before.
struct TFlagChange {
    TQBEntryRef entry;
    bool before = false;
};

// A deleting or matching action: the value the action gave the flag, and each entry's former one.
struct TFlagUndoData {
    bool value = true;
    std::vector<TFlagChange> changes;
};

// One entry joined by a joining action: what the join moved into the destination's join list (the
// entry first, then what had been joined into it), and the join lists the moved entries had before,
// so that undo puts each back where it was.
struct TJoinedSource {
    TQBEntryRef source;
    std::vector<TQBEntryRef> moved;
    std::vector<std::pair<TQBEntryRef, TJoinlist>> lists_before;
};

// A joining action: the destination and the entries joined into it, in join order.
struct TJoinUndoData {
    TQBEntryRef destination;
    std::vector<TJoinedSource> sources;
};

// A lemma pass: the head rows it added, in the order it added them, and each join it made (one
// source each), in the order it made them. Its undo takes back the joins, newest first, and then
// the heads; its redo puts the heads back and joins again.
struct TLemmaUndoData {
    std::vector<TQBEntryRef> added;
    std::vector<TJoinUndoData> joins;
};

using TUndoPayload = std::variant<std::monostate, TZapHolderList, TFlagUndoData, TJoinUndoData,
                                  TWorkBaseSortInfo, TLemmaUndoData>;

// Join(destination, source, false) on the list, keeping in record what the join moved, as a
// joining action keeps it. False, record left empty, when the join is refused.
bool JoinRecorded(TQBBaseDataClass& list, int32_t destination, int32_t source, TJoinUndoData& record);

// One action.
class TUndoActionHolder {
public:
    TUndoActionHolder(TQBBaseListObjectClass anEntriesClass, TUndoActions act, TUndoPayload payload)
        : fEntriesClass(std::move(anEntriesClass)),
          must_free_p(!std::holds_alternative<std::monostate>(payload)), p(std::move(payload)), action(act) {}
    TUndoActionHolder(const TUndoActionHolder&) = delete;
    TUndoActionHolder& operator=(const TUndoActionHolder&) = delete;

    // The entries class of the list (kept, not used).
    TQBBaseListObjectClass fEntriesClass;
    // The action holds a payload (an editing action holds none).
    bool must_free_p;
    TUndoPayload p;
    TUndoActions action;
};

// A stack of actions, newest first at index 0.
using TMyActionList = std::deque<std::unique_ptr<TUndoActionHolder>>;

class TUndoList {
public:
    explicit TUndoList(TQBBaseListObjectClass anEntriesClass) : fEntriesClass(std::move(anEntriesClass)) {}
    TUndoList(const TUndoList&) = delete;
    TUndoList& operator=(const TUndoList&) = delete;

    // Puts a new action on top of the undo stack; the redo stack stays as it is. There is no limit
    // on the number of actions.
    void InsertOne(TUndoActions act, TUndoPayload payload);

    const TMyActionList& Actions() const { return fActions; }
    const TMyActionList& RedoActions() const { return fRedoActions; }
    bool CanUndo() const { return !fActions.empty(); }
    bool CanRedo() const { return !fRedoActions.empty(); }
    // The newest action of each stack, nullptr when it is empty.
    TUndoActionHolder* NewestUndo() const { return fActions.empty() ? nullptr : fActions.front().get(); }
    TUndoActionHolder* NewestRedo() const {
        return fRedoActions.empty() ? nullptr : fRedoActions.front().get();
    }
    // Takes the newest action off a stack, and puts an action on top of one.
    std::unique_ptr<TUndoActionHolder> TakeNewestUndo();
    std::unique_ptr<TUndoActionHolder> TakeNewestRedo();
    void PushUndo(std::unique_ptr<TUndoActionHolder> holder) { fActions.push_front(std::move(holder)); }
    void PushRedo(std::unique_ptr<TUndoActionHolder> holder) { fRedoActions.push_front(std::move(holder)); }
    // Drops every action of both stacks (their entries are released).
    void Clear();

    // Set while an undo or redo is being applied: a second one asked for from a yield inside it
    // is refused.
    bool Applying() const { return fApplying; }
    void SetApplying(bool v) { fApplying = v; }

private:
    TMyActionList fActions;
    TMyActionList fRedoActions;
    TQBBaseListObjectClass fEntriesClass;
    bool fApplying = false;
};

// The menu name of an action kind (_QBZap, _QBJoin, _QBMatch, _QBDelete, _QBEdit, _QBSort,
// _QBLemmas).
UnicodeStringView UndoActionName(TUndoActions action);

} // namespace phrasel
