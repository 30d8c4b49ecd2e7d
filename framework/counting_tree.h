#pragma once
// The generic counting tree: items are put into a search tree ordered by a compare function; an
// item already there is reported to the "found" hook (which typically adds to its count), a new one
// gets a node of its own and is reported to the "added" hook. At the end the items are walked in
// order, or collected into an array, filtered, sorted by another compare and walked again.
//
// The tree keeps itself balanced (an AA tree: every node carries a level), so keys that arrive in
// sorted order cost no more than keys in random order, and its height stays logarithmic. Walks use
// a growable stack: no tree is too deep to walk or to free. Subclasses may still seed the tree
// with sentinel keys (Seed_Tree, IsASeed); the tree does not need them.
//
// Items belong to the subclass; the tree owns only its nodes. The deleting hook is called for each
// node before the node is freed. The destructor frees the nodes through fDoDeletingFunct, but a
// subclass's own Do_Deleting is no longer reachable from the base destructor, so a subclass whose
// items must be released calls Clear() in its own destructor.

#include <cstdint>
#include <functional>
#include <vector>

namespace phrasel {

// A node: the item (`this` in the stored design; a keyword here), its two children and its
// balance level (1 for a leaf; kept by the tree, never by hooks).
struct anything {
    void* this_ = nullptr;
    anything* left = nullptr;
    anything* right = nullptr;
    int32_t level = 0;
};
using anything_ptr = anything*;

// -1, 0 or 1 for item a against item b; only the sign is used.
using TCompare2FunctOfObject = std::function<int32_t(const void* a, const void* b)>;
// Called with a node (a new one, the one found equal, the one visited or the one to be freed).
using TDo_Something = std::function<void(anything_ptr item)>;
// True leaves the node's item out of the built array.
using TFilterItOut = std::function<bool(anything_ptr item)>;

class TGeneral_Tree {
public:
    explicit TGeneral_Tree(TCompare2FunctOfObject Compfunct = nullptr);
    virtual ~TGeneral_Tree();
    TGeneral_Tree(const TGeneral_Tree&) = delete;
    TGeneral_Tree& operator=(const TGeneral_Tree&) = delete;

    // Inserts new_one.this_; true when a node was added, false when an equal item was found (the
    // found hook was called with that node instead).
    bool Add_One(anything& new_one);
    // The same, meant to follow a WhereIs for the same item: when nothing was added or cleared
    // since and that search ended on an equal item, the found hook is called without a new descent.
    bool Add_One_To_Nearest(anything& new_one);
    // Like Add_One, answering the new node, or nullptr when an equal item was found.
    anything_ptr Add_OnePtr(anything& new_one);

    // The node whose item compares equal to new_one.this_, or nullptr; the last node looked at
    // becomes NearestFind().
    anything_ptr WhereIs(const anything& new_one);
    // The same by ApproxCompare; NearestFind() is left alone.
    anything_ptr WhereIsApproxMatch(const anything& new_one);

    // In-order walk: Going() counts 1, 2, ... and the hook is called with each node.
    void Traverse(const TDo_Something& DoInOrder);
    void Traverse();

    // Collects, in order, the items that are neither filtered out nor seeds into BuiltArray()
    // (an empty filter: fFilterItOut, when set). When DoInOrderAfterwards is given it becomes the
    // in-order hook and the array is walked with it. Answers the number collected.
    int32_t BuildPtrArray(const TFilterItOut& FilterOutCriterion = nullptr,
                          const TDo_Something& DoInOrderAfterwards = nullptr);
    // Sorts BuiltArray() by the tree's compare (first made NewCompare).
    void SortBuiltArray();
    void SortBuiltArray(TCompare2FunctOfObject NewCompare);

    // Walks an array with the in-order hook: Going() counts every element, the hook is called for
    // the non-null ones. For item pointers the hook gets Current() with this_ set to the element.
    void TraverseArray(const std::vector<void*>& arr);
    void TraverseArray(const std::vector<anything_ptr>& arr);

    // Collects every item in order, makes NewCompare the tree's compare, sorts the items by it and
    // walks them with NewDoInOrder (which becomes the in-order hook). The tree is not rebuilt.
    void TraverseReordering(TCompare2FunctOfObject NewCompare, TDo_Something NewDoInOrder);

    // Frees every node (deleting hook first) and empties the built array; compare and hooks stay.
    void Clear();

    // Optionally clears this tree, walks Another with AnothersDoInOrder (which normally adds each
    // item here), then optionally clears Another. Nothing happens when Another is this tree.
    void CopyFrom(TGeneral_Tree* Another, const TDo_Something& AnothersDoInOrder, bool ClearSelf,
                  bool ClearAnother);

    // A hook that does nothing, for switching a hook off.
    void Do_Nowt(anything_ptr item);

    const std::vector<void*>& BuiltArray() const { return fBuiltPtrArray; }
    bool Modified() const { return fModified; }
    anything_ptr Root() const { return froot; }
    anything_ptr NearestFind() const { return nearest_find; }
    int32_t Counter() const { return counter; }
    int32_t Going() const { return going; }
    int32_t BuiltLen() const { return built_len; }
    anything& Current() { return current; }

    const TFilterItOut& FilteredOut() const { return fFilterItOut; }
    void SetFilteredOut(TFilterItOut f) { fFilterItOut = std::move(f); }
    const TDo_Something& DoFoundMatchFunction() const { return fDoFoundMatchFunct; }
    void SetDoFoundMatchFunction(TDo_Something f) { fDoFoundMatchFunct = std::move(f); }
    const TDo_Something& DoInOrderFunction() const { return fDoInOrderFunct; }
    void SetDoInOrderFunction(TDo_Something f) { fDoInOrderFunct = std::move(f); }
    const TDo_Something& DoAddedOneFunction() const { return fDoAddedOneFunct; }
    void SetDoAddedOneFunction(TDo_Something f) { fDoAddedOneFunct = std::move(f); }
    const TDo_Something& DoDeletingFunction() const { return fDoDeletingFunct; }
    void SetDoDeletingFunction(TDo_Something f) { fDoDeletingFunct = std::move(f); }
    const TCompare2FunctOfObject& CompareFunction() const { return fCompareFunct; }
    void SetCompareFunction(TCompare2FunctOfObject f);

protected:
    virtual int32_t ApproxCompare(const void* a, const void* b);
    // True for the item of a seed node: BuildPtrArray leaves it out.
    virtual bool IsASeed(const void* a);
    virtual void Do_Found_Match(anything_ptr item);
    virtual void Do_Added_One(anything_ptr item);
    virtual void Do_In_Order(anything_ptr item);
    virtual void Do_Deleting(anything_ptr item);
    // Adds seed items spread over the range of the keys; subclasses that know it override this
    // and call it themselves.
    virtual void Seed_Tree();

    std::vector<void*> fBuiltPtrArray;
    std::vector<void*> fReorderPtrArray;
    int32_t built_len = 0;
    bool fModified = false;
    TFilterItOut fFilterItOut;
    TDo_Something fDoFoundMatchFunct;
    TDo_Something fDoInOrderFunct;
    TDo_Something fDoAddedOneFunct;
    TDo_Something fDoDeletingFunct;
    TCompare2FunctOfObject fCompareFunct;
    anything_ptr froot = nullptr;
    anything_ptr nearest_find = nullptr;
    int32_t counter = 0;
    int32_t going = 0;
    anything current;

private:
    // Inserts below the root; answers the new node or nullptr (found hook called).
    anything_ptr Insert(anything& new_one);
    // Frees every node through the deleting hook, Going() counting down from Counter().
    void FreeNodes();
    // Calls visit for each node in order; the walk has already moved past a node when visit runs.
    template <class TVisit> void WalkInOrder(TVisit&& visit);
    // Collects every item in order into fReorderPtrArray (position = in-order rank).
    void CollectForReordering();
    void SortItems(std::vector<void*>& items);

    // The nodes passed by the current insertion, root first.
    std::vector<anything_ptr> fPath;
    // Counts insertions and clears, so Add_One_To_Nearest can tell whether nearest_find is current.
    uint64_t fChanges = 0;
    uint64_t fChangesAtWhereIs = UINT64_MAX;
    bool fNearestEqual = false;
    // Walks of this tree in progress: clearing then would free nodes the walk still holds.
    int32_t fWalking = 0;
};

} // namespace phrasel
