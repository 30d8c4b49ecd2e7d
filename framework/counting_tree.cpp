/*
 * Keeps items in a balanced binary search tree ordered by a replaceable compare function, and
 * hands them to hooks as they are added, met again, walked or deleted. An item equal to one
 * already present adds no node; the found-match hook gets the existing node instead. The tree
 * frees its nodes, while the items behind this_ are left to the deleting hook. Walks go in order
 * and can also collect the items into arrays, which are then sorted by another compare without
 * moving a node. fChanges tells whether the node remembered by WhereIs is still usable, and
 * fWalking keeps nodes from being freed under a running walk.
 */
#include "framework/counting_tree.h"

#include <stdexcept>
#include <utility>

#include "platform/runtime.h"

namespace phrasel {

namespace {

// AA-tree rotations. Skew removes a left child on the same level, split a run of two right
// children on the same level (raising the middle one); each answers the subtree's new root.
anything_ptr Skew(anything_ptr t) {
    anything_ptr l = t->left;
    if (l == nullptr || l->level != t->level)
        return t;
    // The middle subtree changes parent: l's right items lie between l and t, so they become t's
    // left child and the order is kept.
    t->left = l->right;
    l->right = t;
    return l;
}

anything_ptr Split(anything_ptr t) {
    anything_ptr r = t->right;
    // Comparing only the grandchild is enough: levels never rise on the way down, so if it is on
    // t's level, the child between them is too.
    if (r == nullptr || r->right == nullptr || r->right->level != t->level)
        return t;
    t->right = r->left;
    r->left = t;
    ++r->level;
    return r;
}

// Counts the walks of a tree in progress, also when a hook throws.
class TWalkGuard {
public:
    // Nested walks add up, so FreeNodes refuses until the outermost one has ended.
    explicit TWalkGuard(int32_t& walking) : fWalking(walking) { ++fWalking; }
    ~TWalkGuard() { --fWalking; }
    TWalkGuard(const TWalkGuard&) = delete;
    TWalkGuard& operator=(const TWalkGuard&) = delete;

private:
    int32_t& fWalking;
};

} // namespace

TGeneral_Tree::TGeneral_Tree(TCompare2FunctOfObject Compfunct) {
    SetCompareFunction(std::move(Compfunct));
    // Bound through the object, so a subclass's overrides take effect.
    fDoFoundMatchFunct = [this](anything_ptr item) { Do_Found_Match(item); };
    fDoDeletingFunct = [this](anything_ptr item) { Do_Deleting(item); };
    fDoAddedOneFunct = [this](anything_ptr item) { Do_Added_One(item); };
    fDoInOrderFunct = [this](anything_ptr item) { Do_In_Order(item); };
    fPath.reserve(128);
}

// The subclass part is already gone here, so the default deleting hook reaches this class's empty
// Do_Deleting. A subclass that relies on its own override must call Clear in its own destructor.
TGeneral_Tree::~TGeneral_Tree() {
    FreeNodes();
}

// An empty function becomes one that finds all items equal, so calling it cannot fail, but a tree
// using it takes only one node. Nodes already present are not moved: Insert and WhereIs need an
// order that agrees with the one the nodes were placed by.
void TGeneral_Tree::SetCompareFunction(TCompare2FunctOfObject f) {
    if (f)
        fCompareFunct = std::move(f);
    else
        fCompareFunct = [](const void*, const void*) { return 0; };
}

// Unless overridden, everything matches, so WhereIsApproxMatch answers the root.
int32_t TGeneral_Tree::ApproxCompare(const void*, const void*) {
    return 0;
}
bool TGeneral_Tree::IsASeed(const void*) {
    return false;
}
void TGeneral_Tree::Do_Found_Match(anything_ptr) {}
void TGeneral_Tree::Do_Added_One(anything_ptr) {}
void TGeneral_Tree::Do_In_Order(anything_ptr) {}
void TGeneral_Tree::Do_Deleting(anything_ptr) {}
void TGeneral_Tree::Seed_Tree() {}
void TGeneral_Tree::Do_Nowt(anything_ptr) {}

// Answers the new node, or nullptr when an equal item exists. Adding 1, 2, 3 in turn first makes a
// chain to the right; on the way back up Split raises 2, which becomes the root on level 2 with 1
// and 3 below it.
anything_ptr TGeneral_Tree::Insert(anything& new_one) {
    MyYieldProcess();
    // fPath holds the nodes from the root down to the new node's parent, standing in for parent
    // links. The added hook must not insert into this tree, since that would overwrite the path.
    fPath.clear();
    anything_ptr node = froot;
    int32_t last = 0;
    while (node != nullptr) {
        last = fCompareFunct(new_one.this_, node->this_);
        if (last == 0) {
            if (fDoFoundMatchFunct)
                fDoFoundMatchFunct(node);
            return nullptr;
        }
        fPath.push_back(node);
        node = last < 0 ? node->left : node->right;
    }

    // The new node starts as a copy of the caller's record, as the added hook expects.
    anything_ptr fresh = new anything(new_one);
    // The hook runs before the node is linked in, so if it throws, deleting the node leaves the
    // tree as it was.
    try {
        if (fDoAddedOneFunct)
            fDoAddedOneFunct(fresh);
    } catch (...) {
        delete fresh;
        throw;
    }
    // The copy brought the caller's links and level along; a new node must be a leaf on level 1.
    fresh->left = nullptr;
    fresh->right = nullptr;
    fresh->level = 1;

    if (fPath.empty()) {
        froot = fresh;
    } else {
        anything_ptr parent = fPath.back();
        if (last < 0)
            parent->left = fresh;
        else
            parent->right = fresh;
        // Rebalance bottom-up along the whole path: a level raised below may call for a split two
        // nodes higher even where the nodes between need no rotation.
        for (size_t i = fPath.size(); i-- > 0;) {
            anything_ptr before = fPath[i];
            anything_ptr after = Split(Skew(before));
            if (after == before)
                continue;
            if (i == 0) {
                froot = after;
            } else {
                anything_ptr up = fPath[i - 1];
                // The parent still points at the old subtree root, which shows on which side the
                // new one belongs.
                if (up->left == before)
                    up->left = after;
                else
                    up->right = after;
            }
        }
    }
    ++counter;
    ++fChanges;
    fModified = true;
    return fresh;
}

bool TGeneral_Tree::Add_One(anything& new_one) {
    return Insert(new_one) != nullptr;
}

// For an item already present the answer is nullptr, not the existing node; WhereIs finds that
// one.
anything_ptr TGeneral_Tree::Add_OnePtr(anything& new_one) {
    return Insert(new_one);
}

// Saves the second descent after a successful WhereIs for the same item. The change count is
// tested before nearest_find is followed, because the pointer may be stale once the tree has
// changed.
bool TGeneral_Tree::Add_One_To_Nearest(anything& new_one) {
    // A node that may have been freed, or a search for another item, is never trusted.
    if (fNearestEqual && fChangesAtWhereIs == fChanges && nearest_find != nullptr &&
        fCompareFunct(new_one.this_, nearest_find->this_) == 0) {
        MyYieldProcess();
        if (fDoFoundMatchFunct)
            fDoFoundMatchFunct(nearest_find);
        return false;
    }
    return Insert(new_one) != nullptr;
}

// On a miss nearest_find is left at the last node visited, but fNearestEqual stays false, so
// Add_One_To_Nearest goes through a full Insert.
anything_ptr TGeneral_Tree::WhereIs(const anything& new_one) {
    MyYieldProcess();
    fChangesAtWhereIs = fChanges;
    fNearestEqual = false;
    anything_ptr node = froot;
    while (node != nullptr) {
        nearest_find = node;
        const int32_t c = fCompareFunct(new_one.this_, node->this_);
        if (c == 0) {
            fNearestEqual = true;
            return node;
        }
        node = c < 0 ? node->left : node->right;
    }
    return nullptr;
}

// ApproxCompare must agree with the order of the tree, or the descent takes the wrong side. Where
// several nodes match, the one highest in the tree is answered.
anything_ptr TGeneral_Tree::WhereIsApproxMatch(const anything& new_one) {
    MyYieldProcess();
    anything_ptr node = froot;
    while (node != nullptr) {
        const int32_t c = ApproxCompare(new_one.this_, node->this_);
        if (c == 0)
            return node;
        node = c < 0 ? node->left : node->right;
    }
    return nullptr;
}

// The stack holds the nodes whose left side is being visited. visit may free the node it is given,
// but not one still waiting on the stack.
template <class TVisit> void TGeneral_Tree::WalkInOrder(TVisit&& visit) {
    TWalkGuard guard(fWalking);
    std::vector<anything_ptr> stack;
    stack.reserve(64);
    anything_ptr node = froot;
    while (node != nullptr || !stack.empty()) {
        while (node != nullptr) {
            stack.push_back(node);
            node = node->left;
        }
        anything_ptr top = stack.back();
        stack.pop_back();
        // Moved past first, so visit may free the node.
        node = top->right;
        MyYieldProcess();
        visit(top);
    }
}

void TGeneral_Tree::Traverse(const TDo_Something& DoInOrder) {
    // During the walk going is the 1-based number of the node being visited, which the hook can
    // read.
    going = 0;
    fModified = false;
    WalkInOrder([&](anything_ptr node) {
        ++going;
        if (DoInOrder)
            DoInOrder(node);
    });
}

void TGeneral_Tree::Traverse() {
    // A copy: the hook may replace the tree's in-order hook while it runs.
    const TDo_Something hook = fDoInOrderFunct;
    Traverse(hook);
}

void TGeneral_Tree::FreeNodes() {
    if (froot == nullptr)
        return;
    // A running walk keeps plain node pointers on its stack, and they would dangle after the nodes
    // were freed.
    if (fWalking > 0)
        throw std::logic_error("TGeneral_Tree: cleared while one of its walks is in progress");
    // Here going counts down, so the hook sees how many nodes are still to come after its own. The
    // node is deleted after the hook, which can still read it.
    going = counter;
    const TDo_Something hook = fDoDeletingFunct;
    WalkInOrder([&](anything_ptr node) {
        --going;
        if (hook)
            hook(node);
        delete node;
    });
    froot = nullptr;
    nearest_find = nullptr;
    fNearestEqual = false;
    counter = 0;
    ++fChanges;
    fReorderPtrArray.clear();
}

void TGeneral_Tree::Clear() {
    fModified = true;
    FreeNodes();
    // FreeNodes leaves this array alone, but its pointers may lead to items that the deleting hook
    // has just freed.
    fBuiltPtrArray.clear();
    built_len = 0;
    counter = 0;
    froot = nullptr;
}

// A filter that answers true leaves the item out, and seeds are left out as well. With 5 nodes,
// one filtered and one a seed, going ends at 5 and the answer is 3. Without a filter argument
// fFilterItOut applies.
int32_t TGeneral_Tree::BuildPtrArray(const TFilterItOut& FilterOutCriterion,
                                     const TDo_Something& DoInOrderAfterwards) {
    const TFilterItOut filter = FilterOutCriterion ? FilterOutCriterion : fFilterItOut;
    fBuiltPtrArray.assign(static_cast<size_t>(counter), nullptr);
    built_len = 0;
    going = 0;
    fModified = false;
    WalkInOrder([&](anything_ptr node) {
        ++going;
        if (filter && filter(node))
            return;
        if (IsASeed(node->this_))
            return;
        // The array was sized from counter before the walk; the test keeps writes inside it should
        // the tree grow meanwhile.
        if (static_cast<size_t>(built_len) < fBuiltPtrArray.size())
            fBuiltPtrArray[static_cast<size_t>(built_len++)] = node->this_;
    });
    fBuiltPtrArray.resize(static_cast<size_t>(built_len));
    if (DoInOrderAfterwards) {
        // The hook stays installed, so a later Traverse() without arguments uses it too.
        fDoInOrderFunct = DoInOrderAfterwards;
        TraverseArray(fBuiltPtrArray);
    }
    return built_len;
}

void TGeneral_Tree::SortBuiltArray() {
    if (fBuiltPtrArray.size() >= 2)
        SortItems(fBuiltPtrArray);
}

// The new compare also stays in force for the tree itself, not just for this sort.
void TGeneral_Tree::SortBuiltArray(TCompare2FunctOfObject NewCompare) {
    SetCompareFunction(std::move(NewCompare));
    SortBuiltArray();
}

void TGeneral_Tree::TraverseArray(const std::vector<void*>& arr) {
    const TDo_Something hook = fDoInOrderFunct;
    going = 0;
    for (void* item : arr) {
        ++going;
        if (item == nullptr || !hook)
            continue;
        // The hook expects a node but the array holds bare items, so one shared record stands in.
        // It is overwritten for the next item, so the hook must not keep its address.
        current.this_ = item;
        current.left = nullptr;
        current.right = nullptr;
        hook(&current);
    }
}

void TGeneral_Tree::TraverseArray(const std::vector<anything_ptr>& arr) {
    const TDo_Something hook = fDoInOrderFunct;
    going = 0;
    for (anything_ptr node : arr) {
        ++going;
        if (node != nullptr && hook)
            hook(node);
    }
}

// Takes every item, seeds included, and applies no filter, unlike BuildPtrArray.
void TGeneral_Tree::CollectForReordering() {
    fReorderPtrArray.assign(static_cast<size_t>(counter), nullptr);
    going = 0;
    fModified = false;
    WalkInOrder([&](anything_ptr node) {
        ++going;
        if (static_cast<size_t>(going) <= fReorderPtrArray.size())
            fReorderPtrArray[static_cast<size_t>(going - 1)] = node->this_;
    });
}

// Visits the items in another order without rebuilding the tree. Both the compare and the hook
// passed in remain set afterwards.
void TGeneral_Tree::TraverseReordering(TCompare2FunctOfObject NewCompare, TDo_Something NewDoInOrder) {
    CollectForReordering();
    SetCompareFunction(std::move(NewCompare));
    if (fReorderPtrArray.size() >= 2)
        SortItems(fReorderPtrArray);
    fDoInOrderFunct = std::move(NewDoInOrder);
    // A copy: the hook may clear the tree, which empties fReorderPtrArray.
    const std::vector<void*> items = fReorderPtrArray;
    TraverseArray(items);
}

// Nothing is copied here: AnothersDoInOrder has to add each item to this tree. If the trees then
// share items, ClearAnother runs Another's deleting hook on them.
void TGeneral_Tree::CopyFrom(TGeneral_Tree* Another, const TDo_Something& AnothersDoInOrder, bool ClearSelf,
                             bool ClearAnother) {
    if (Another == nullptr || Another == this)
        return;
    if (ClearSelf)
        Clear();
    Another->Traverse(AnothersDoInOrder);
    if (ClearAnother)
        Another->Clear();
}

// Quicksort by the tree's compare, pivot the middle item. The scans are bounded by the range, and
// each pass leaves a strictly smaller range, so a compare that is not a consistent order gives some
// order but never reads outside the array or loops. Recursing into the smaller part keeps the
// depth logarithmic.
void TGeneral_Tree::SortItems(std::vector<void*>& items) {
    const TCompare2FunctOfObject compare = fCompareFunct;
    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> pending;
    pending.emplace_back(0, static_cast<ptrdiff_t>(items.size()) - 1);
    while (!pending.empty()) {
        auto [low, high] = pending.back();
        pending.pop_back();
        while (low < high) {
            void* const pivot = items[static_cast<size_t>(low + (high - low) / 2)];
            ptrdiff_t i = low;
            ptrdiff_t j = high;
            while (i <= j) {
                while (i <= high && compare(items[static_cast<size_t>(i)], pivot) < 0)
                    ++i;
                while (j >= low && compare(pivot, items[static_cast<size_t>(j)]) < 0)
                    --j;
                // Items equal to the pivot stop both scans and are swapped too, so equal items may
                // change their relative order.
                if (i <= j) {
                    std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
                    ++i;
                    --j;
                }
            }
            // With a consistent compare the pivot stops both scans and these limits change
            // nothing. They matter when a scan runs past the pivot, where a part could otherwise
            // be as large as the whole range.
            if (j >= high)
                j = high - 1;
            if (i <= low)
                i = low + 1;
            if (j - low < high - i) {
                // The larger part waits in pending while the loop goes on with the smaller one.
                pending.emplace_back(i, high);
                high = j;
            } else {
                pending.emplace_back(low, j);
                low = i;
            }
        }
    }
}

} // namespace phrasel
