// The generic counting tree: hooks, walks of any shape of input, arrays, reordering and clearing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/counting_tree.h"

namespace phrasel {
namespace {

// Integer keys carried in the item pointer itself; the tree never dereferences items.
void* Key(intptr_t k) {
    return reinterpret_cast<void*>(k);
}
intptr_t KeyOf(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Compares instead of subtracting, because a difference of two intptr_t values might not fit the
// int32_t result.
int32_t Ascending(const void* a, const void* b) {
    return KeyOf(a) < KeyOf(b) ? -1 : KeyOf(a) > KeyOf(b) ? 1 : 0;
}
int32_t Descending(const void* a, const void* b) {
    return Ascending(b, a);
}

// Records what each hook saw.
class TRecordingTree : public TGeneral_Tree {
public:
    TRecordingTree() : TGeneral_Tree(Ascending) {}
    // Clear has to run here: once the base destructor is reached, virtual calls no longer arrive
    // at this class, and Do_Deleting would not be counted.
    ~TRecordingTree() override { Clear(); }

    bool Add(intptr_t k) {
        anything rec;
        rec.this_ = Key(k);
        return Add_One(rec);
    }
    // Returns the keys in walking order and refills goings with the value of Going() at each
    // visit, so a test can check both from the same walk.
    std::vector<intptr_t> Walk() {
        std::vector<intptr_t> keys;
        goings.clear();
        Traverse([&](anything_ptr node) {
            keys.push_back(KeyOf(node->this_));
            goings.push_back(Going());
        });
        return keys;
    }

    int found = 0, added = 0, in_order = 0, deleting = 0;
    std::vector<int32_t> goings;
    // The tests use no negative keys, so with -1 no item counts as a seed until a test sets
    // another value.
    intptr_t seed_at = -1;

protected:
    void Do_Found_Match(anything_ptr) override { ++found; }
    void Do_Added_One(anything_ptr) override { ++added; }
    void Do_In_Order(anything_ptr) override { ++in_order; }
    void Do_Deleting(anything_ptr) override { ++deleting; }
    bool IsASeed(const void* a) override { return KeyOf(a) == seed_at; }
};

// Checks the balance rules of every node and answers the height.
int Height(anything_ptr node) {
    if (node == nullptr)
        return 0;
    // A left child lies exactly one level below its parent, so a node without one must be at level
    // 1. The same holds below for a missing right child.
    if (node->left != nullptr) {
        EXPECT_EQ(node->left->level, node->level - 1);
    } else {
        EXPECT_EQ(node->level, 1);
    }
    if (node->right != nullptr) {
        // A right child may share its parent's level, but the right grandchild must then lie
        // lower: two level links in a row are not allowed. This is what keeps the longest path
        // within twice the number of levels.
        EXPECT_TRUE(node->right->level == node->level || node->right->level == node->level - 1);
        if (node->right->right != nullptr) {
            EXPECT_LT(node->right->right->level, node->level);
        }
    } else {
        EXPECT_EQ(node->level, 1);
    }
    return 1 + std::max(Height(node->left), Height(node->right));
}

TEST(GeneralTreeTest, DuplicateKeyFiresEachHookOnce) {
    TRecordingTree tree;
    EXPECT_TRUE(tree.Add(7));
    EXPECT_FALSE(tree.Add(7));
    EXPECT_EQ(tree.added, 1);
    EXPECT_EQ(tree.found, 1);
    EXPECT_EQ(tree.Counter(), 1);

    anything rec;
    rec.this_ = Key(7);
    // Add_OnePtr answers null for a match, yet the found hook still fires, which is why found
    // stands at 2 further down.
    EXPECT_EQ(tree.Add_OnePtr(rec), nullptr);
    rec.this_ = Key(8);
    anything_ptr node = tree.Add_OnePtr(rec);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->this_, Key(8));
    EXPECT_EQ(tree.found, 2);
    EXPECT_EQ(tree.added, 2);

    // A walk without a visitor still calls Do_In_Order for each item.
    tree.Traverse();
    EXPECT_EQ(tree.in_order, 2);
    tree.Clear();
    EXPECT_EQ(tree.deleting, 2);
}

TEST(GeneralTreeTest, AddedHookSeesTheCallersRecordAndMayReplaceTheItem) {
    TGeneral_Tree tree(Ascending);
    std::vector<std::unique_ptr<int>> owned;
    tree.SetDoAddedOneFunction([&](anything_ptr node) {
        EXPECT_EQ(KeyOf(node->this_), 5);
        // The tree stores just the pointer, so the vector has to own the int. From here on the
        // item is a real address, which Ascending would no longer order by its number; that does
        // no harm with a single item.
        owned.push_back(std::make_unique<int>(5));
        node->this_ = owned.back().get();
    });
    anything rec;
    rec.this_ = Key(5);
    anything_ptr node = tree.Add_OnePtr(rec);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->this_, owned.back().get());
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(node->right, nullptr);
    // The hook changed the node's item while the caller's record kept its own, so the node is a
    // copy and not the record itself.
    EXPECT_EQ(rec.this_, Key(5));
}

// Sorted and lopsided input used to make the walk give up and the tree unfreeable.
TEST(GeneralTreeTest, WalksAndFreesAnyOrderOfInput) {
    constexpr intptr_t n = 100000;
    struct TOrder {
        const char* name;
        std::function<intptr_t(intptr_t)> key;
    };
    // Each order yields every key from 0 to n - 1 once. The zigzag takes them from both ends in
    // turn: 0, 99999, 1, 99998 and so on.
    const std::vector<TOrder> orders = {
        {"ascending", [](intptr_t i) { return i; }},
        {"descending", [](intptr_t i) { return n - 1 - i; }},
        {"zigzag", [](intptr_t i) { return i % 2 == 0 ? i / 2 : n - 1 - i / 2; }},
    };
    for (const TOrder& order : orders) {
        SCOPED_TRACE(order.name);
        TRecordingTree tree;
        for (intptr_t i = 0; i < n; ++i)
            ASSERT_TRUE(tree.Add(order.key(i)));
        // For 100000 items log2 is about 16.6, cut to 16, so the height may be 33 at most. Without
        // balancing, ascending input would give a chain of 100000 nodes.
        EXPECT_LE(Height(tree.Root()), 2 * static_cast<int>(std::log2(n + 1)) + 1);
        const std::vector<intptr_t> keys = tree.Walk();
        ASSERT_EQ(keys.size(), static_cast<size_t>(n));
        for (intptr_t i = 0; i < n; ++i) {
            ASSERT_EQ(keys[static_cast<size_t>(i)], i);
            // Going() already counts the item being visited, so it runs from 1 and not from 0.
            ASSERT_EQ(tree.goings[static_cast<size_t>(i)], i + 1);
        }
        tree.Clear();
        EXPECT_EQ(tree.deleting, n);
        EXPECT_EQ(tree.Counter(), 0);
        EXPECT_EQ(tree.Root(), nullptr);
    }
}

TEST(GeneralTreeTest, RandomInputWithRepeatsMatchesACountingMap) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, 5000);
    TGeneral_Tree tree(Ascending);
    std::map<intptr_t, int> expected;
    std::map<intptr_t, int> counted;
    // The two hooks together count occurrences: adding sets 1 and each match adds one, so a key
    // drawn three times ends at 3, as in the expected map.
    tree.SetDoAddedOneFunction([&](anything_ptr node) { counted[KeyOf(node->this_)] = 1; });
    tree.SetDoFoundMatchFunction([&](anything_ptr node) { ++counted[KeyOf(node->this_)]; });
    for (int i = 0; i < 50000; ++i) {
        const intptr_t k = pick(random);
        ++expected[k];
        anything rec;
        rec.this_ = Key(k);
        tree.Add_One(rec);
    }
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(tree.Counter(), static_cast<int32_t>(expected.size()));
    // Called for the balance checks it makes on the way; the height itself is not needed.
    Height(tree.Root());
    std::vector<intptr_t> walked;
    tree.Traverse([&](anything_ptr node) { walked.push_back(KeyOf(node->this_)); });
    std::vector<intptr_t> keys;
    // The map iterates in ascending key order, which is the order the tree's walk must give.
    for (const auto& [k, c] : expected)
        keys.push_back(k);
    EXPECT_EQ(walked, keys);
}

TEST(GeneralTreeTest, WhereIsAndAddToNearest) {
    TRecordingTree tree;
    for (intptr_t k : {50, 20, 80, 10, 30})
        tree.Add(k);
    anything rec;
    rec.this_ = Key(30);
    ASSERT_NE(tree.WhereIs(rec), nullptr);
    EXPECT_EQ(tree.NearestFind()->this_, Key(30));
    // WhereIs remembers where its search ended and Add_One_To_Nearest starts from there. As 30 is
    // already present, this counts as a match: the found hook fires and nothing is added.
    EXPECT_FALSE(tree.Add_One_To_Nearest(rec));
    EXPECT_EQ(tree.found, 1);

    rec.this_ = Key(35);
    EXPECT_EQ(tree.WhereIs(rec), nullptr);
    // Even a failed search leaves a node behind, beside which the missing item can be inserted.
    EXPECT_NE(tree.NearestFind(), nullptr);
    EXPECT_TRUE(tree.Add_One_To_Nearest(rec));
    // Another item than the one searched for still lands in its place.
    rec.this_ = Key(90);
    EXPECT_TRUE(tree.Add_One_To_Nearest(rec));
    EXPECT_EQ(tree.Walk(), (std::vector<intptr_t>{10, 20, 30, 35, 50, 80, 90}));

    // A clear between the search and the insertion leaves no stale node in use.
    rec.this_ = Key(10);
    ASSERT_NE(tree.WhereIs(rec), nullptr);
    tree.Clear();
    EXPECT_TRUE(tree.Add_One_To_Nearest(rec));
    EXPECT_EQ(tree.Counter(), 1);
}

TEST(GeneralTreeTest, BuildPtrArrayLeavesOutFilteredItemsAndSeeds) {
    TRecordingTree tree;
    for (intptr_t k = 1; k <= 10; ++k)
        tree.Add(k);
    // The filter names the items to leave out: answering true for odd keys keeps 2, 4, 6, 8 and
    // 10.
    const auto odd = [](anything_ptr node) { return KeyOf(node->this_) % 2 != 0; };
    EXPECT_EQ(tree.BuildPtrArray(odd), 5);
    ASSERT_EQ(tree.BuiltArray().size(), 5u);
    EXPECT_EQ(tree.BuiltLen(), 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(KeyOf(tree.BuiltArray()[i]), static_cast<intptr_t>(2 * (i + 1)));

    // Key 4 passes the filter but is now a seed, so it is dropped as well and four items remain.
    tree.seed_at = 4;
    std::vector<intptr_t> afterwards;
    std::vector<int32_t> goings;
    // The second function is called for the items that are kept, and Going() numbers just those,
    // from 1 to 4 without gaps for the ones left out.
    EXPECT_EQ(tree.BuildPtrArray(odd,
                                 [&](anything_ptr node) {
                                     afterwards.push_back(KeyOf(node->this_));
                                     goings.push_back(tree.Going());
                                 }),
              4);
    EXPECT_EQ(afterwards, (std::vector<intptr_t>{2, 6, 8, 10}));
    EXPECT_EQ(goings, (std::vector<int32_t>{1, 2, 3, 4}));

    tree.SortBuiltArray(Descending);
    EXPECT_EQ(KeyOf(tree.BuiltArray().front()), 10);
    EXPECT_EQ(KeyOf(tree.BuiltArray().back()), 2);
}

TEST(GeneralTreeTest, TraverseReorderingLeavesTheTreeInItsOrder) {
    TRecordingTree tree;
    for (intptr_t k : {3, 1, 4, 5, 9, 2, 6})
        tree.Add(k);
    std::vector<intptr_t> reordered;
    tree.TraverseReordering(Descending, [&](anything_ptr node) { reordered.push_back(KeyOf(node->this_)); });
    EXPECT_EQ(reordered, (std::vector<intptr_t>{9, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(tree.Going(), 7);
    // The descending order applied to that one walk only; an ordinary walk afterwards is ascending
    // again.
    EXPECT_EQ(tree.Walk(), (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 9}));
}

TEST(GeneralTreeTest, ModifiedFollowsAddingClearingAndWalking) {
    TRecordingTree tree;
    EXPECT_FALSE(tree.Modified());
    // Clearing sets the modified mark even when the tree is empty and no item is deleted. A walk
    // takes the mark away again.
    tree.Clear();
    EXPECT_TRUE(tree.Modified());
    EXPECT_EQ(tree.Counter(), 0);
    EXPECT_EQ(tree.deleting, 0);
    tree.Traverse();
    EXPECT_FALSE(tree.Modified());
    tree.Add(1);
    EXPECT_TRUE(tree.Modified());
    tree.Walk();
    EXPECT_FALSE(tree.Modified());
}

TEST(GeneralTreeTest, CopyFromAddsAnothersItemsAndMayClearIt) {
    TRecordingTree from;
    TRecordingTree to;
    for (intptr_t k : {2, 4, 6})
        from.Add(k);
    to.Add(1);
    to.Add(4);
    // The function given does the adding itself. The source's 4 is already in the target, so it
    // counts as a match, and the last argument has the source cleared after the copy: its three
    // items are deleted.
    to.CopyFrom(
        &from, [&](anything_ptr node) { to.Add(KeyOf(node->this_)); }, false, true);
    EXPECT_EQ(to.Walk(), (std::vector<intptr_t>{1, 2, 4, 6}));
    EXPECT_EQ(to.found, 1);
    EXPECT_EQ(from.Counter(), 0);
    EXPECT_EQ(from.deleting, 3);
    // Copying a tree into itself does nothing.
    to.CopyFrom(
        &to, [&](anything_ptr node) { to.Add(KeyOf(node->this_) + 100); }, true, true);
    // Still four items: the function was not run, or keys from 101 up would have been added, and
    // the request to clear the source was not followed either.
    EXPECT_EQ(to.Counter(), 4);
}

TEST(GeneralTreeTest, ClearingFromInsideItsOwnWalkIsRefused) {
    TRecordingTree tree;
    for (intptr_t k = 0; k < 10; ++k)
        tree.Add(k);
    // The exception from Clear passes out through Traverse. The refusal must end with that walk,
    // because the destructor calls Clear again and an exception there would end the program.
    EXPECT_THROW(tree.Traverse([&](anything_ptr) { tree.Clear(); }), std::logic_error);
    EXPECT_EQ(tree.Counter(), 10);
    EXPECT_EQ(tree.Walk().size(), 10u);
}

TEST(GeneralTreeTest, SortingWithAnInconsistentCompareStaysInTheArray) {
    TRecordingTree tree;
    for (intptr_t k = 0; k < 2000; ++k)
        tree.Add(k);
    tree.BuildPtrArray();
    std::mt19937 random(5);
    // Answers -1, 0 or 1 at random, so the comparisons contradict each other. std::sort may run
    // outside its range with such a compare; SortBuiltArray must not.
    tree.SortBuiltArray([&](const void*, const void*) { return static_cast<int32_t>(random() % 3) - 1; });
    std::vector<intptr_t> keys;
    for (void* p : tree.BuiltArray())
        keys.push_back(KeyOf(p));
    // The order left by the random compare means nothing. Sorting the keys again shows whether
    // each of the 2000 items is still there exactly once, none lost or doubled.
    std::sort(keys.begin(), keys.end());
    for (intptr_t k = 0; k < 2000; ++k)
        ASSERT_EQ(keys[static_cast<size_t>(k)], k);
}

TEST(GeneralTreeTest, NoCompareMakesEveryItemEqualToTheFirst) {
    TGeneral_Tree tree;
    int found = 0;
    tree.SetDoFoundMatchFunction([&](anything_ptr) { ++found; });
    anything rec;
    rec.this_ = Key(1);
    EXPECT_TRUE(tree.Add_One(rec));
    rec.this_ = Key(2);
    // Key 2 differs from key 1, but without a compare function it is taken as a match for the
    // first item, so it is reported to the found hook and not added.
    EXPECT_FALSE(tree.Add_One(rec));
    EXPECT_EQ(found, 1);
}

} // namespace
} // namespace phrasel
