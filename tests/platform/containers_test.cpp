/*
 * Checks the integer lists, the yielding three-key sort list and the string list by comparing
 * their contents, order and ownership with worked-out results. Sort tests build seeded random
 * items, copy their keys into plain tuples, and compare the list with what std::sort makes of that
 * copy. Two item types share one live-instance counter, so a leak or a double free shows up as a
 * wrong number. Some tests install a yield hook that runs inside the list's own operations, to
 * count yields, request a stop or try a forbidden change. The hook and the panic mode are global
 * state, so the fixture resets the runtime around every test.
 */
#include "platform/containers.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace phrasel {
namespace {

class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }
};

// ---- Lists of Int32 ----------------------------------------------------------------------------

TEST_F(ContainersTest, LongintListEditing) {
    TQBLongintList list;
    EXPECT_EQ(list.Add(5), 0);
    EXPECT_EQ(list.Add(7), 1);
    list.Insert(0, 3);
    // The list is {3, 5, 7} here, so index 3 equals the count and the insert appends. The insert
    // at 2 then puts a second 5 between the first one and 7.
    list.Insert(3, 9);
    list.Insert(2, 5);
    EXPECT_EQ(list.Values(), (std::vector<int32_t>{3, 5, 5, 7, 9}));
    EXPECT_EQ(list.IndexOf(5), 1);
    EXPECT_EQ(list.IndexOf(4), -1);
    // Only the first match goes, and its old index comes back. That leaves {3, 5, 7, 9}; Delete(0)
    // then drops the 3 and SetItem overwrites the remaining 5.
    EXPECT_EQ(list.Remove(5), 1);
    EXPECT_EQ(list.Remove(4), -1);
    list.Delete(0);
    list.SetItem(0, -1);
    EXPECT_EQ(list.Values(), (std::vector<int32_t>{-1, 7, 9}));
    EXPECT_THROW(list.Items(3), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    // Insert takes indexes from 0 up to the count, so with three items 4 is the first one refused.
    // Items and Delete already refuse 3. The count checked at the end shows that the failed calls
    // changed nothing.
    EXPECT_THROW(list.Insert(4, 0), EListError);
    EXPECT_THROW(list.Delete(3), EListError);
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(ContainersTest, LongintListSortAndFind) {
    // The two extremes are there because a compare that subtracts would overflow on them and
    // misplace them.
    TQBLongintList list{
        40, -3, 7, std::numeric_limits<int32_t>::min(), 7, std::numeric_limits<int32_t>::max(), 0};
    list.Sort();
    EXPECT_EQ(list.Values(), (std::vector<int32_t>{std::numeric_limits<int32_t>::min(), -3, 0, 7, 7, 40,
                                                   std::numeric_limits<int32_t>::max()}));
    int32_t index = -1;
    // Find needs a sorted list. On a miss it still sets the index, to the insertion point: 8 would
    // go at 5, before 40, and -100 at 1, between the minimum and -3.
    EXPECT_TRUE(list.Find(7, index));
    EXPECT_EQ(index, 3); // the first of equal values
    EXPECT_FALSE(list.Find(8, index));
    EXPECT_EQ(index, 5); // where 8 would go
    EXPECT_FALSE(list.Find(-100, index));
    EXPECT_EQ(index, 1);
    TQBLongintList empty;
    // The index still holds 1 from the search before, so the 0 shows that Find writes it for an
    // empty list too.
    EXPECT_FALSE(empty.Find(1, index));
    EXPECT_EQ(index, 0);
}

TEST_F(ContainersTest, LongintListStreamRoundTripsAndHasItsForm) {
    const TQBLongintList lists[] = {{}, {1}, {-1, 0, std::numeric_limits<int32_t>::max(), 65536}};
    for (const TQBLongintList &original : lists) {
        TQBMemoryStream s;
        ASSERT_TRUE(original.SaveToStream(s));
        // The form is a 4-byte count followed by 4 bytes per value, so the empty list takes 4
        // bytes and the list of four takes 20.
        EXPECT_EQ(s.Size(), 4 + 4 * original.Count());
        s.Seek(0);
        // The 99 must vanish, which shows that reading replaces the contents and does not append
        // to them.
        TQBLongintList back{99};
        ASSERT_TRUE(back.ReadFromStream(s));
        EXPECT_EQ(back, original);
        // Reading must use up exactly the bytes that were written, so that other data can follow a
        // list in the same stream.
        EXPECT_EQ(s.BytesLeft(), 0);
    }
    TQBMemoryStream s;
    TQBLongintList{-2, 258}.SaveToStream(s);
    // Count and values are little-endian: 258 is 0x0102 and is stored as 02 01 00 00. The explicit
    // length 12 is needed because the literal holds zero bytes, at which the string would
    // otherwise end.
    EXPECT_EQ(s.Bytes(), std::string("\x02\x00\x00\x00\xFE\xFF\xFF\xFF\x02\x01\x00\x00", 12));

    // TIntegerList has the same form.
    TIntegerList columns{-2, 258};
    TQBMemoryStream c;
    ASSERT_TRUE(columns.SaveToStream(c));
    EXPECT_EQ(c.Bytes(), s.Bytes());
}

TEST_F(ContainersTest, LongintListReadFailsCleanlyAtEveryCutAndKeepsTheList) {
    TQBMemoryStream whole;
    TQBLongintList{10, 20, 30}.SaveToStream(whole);
    const std::string bytes = whole.Bytes();
    // Three values make 16 bytes, so the cuts run from 0 to 15. They fall inside the count,
    // between values and inside a value, and leave out only the complete stream.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TQBMemoryStream s(bytes.substr(0, cut));
        TQBLongintList list{1, 2};
        EXPECT_FALSE(list.ReadFromStream(s)) << "cut at " << cut;
        // A failed read must not leave a half-filled list, even when some values could already be
        // read.
        EXPECT_EQ(list, (TQBLongintList{1, 2})) << "cut at " << cut;
    }
}

TEST_F(ContainersTest, LongintListWithACorruptCountFailsWithoutAllocating) {
    // Read as little-endian signed numbers, these counts are the largest int32, -1 and the
    // smallest int32, so both a huge and a negative count must be refused.
    for (const char *count : {"\xFF\xFF\xFF\x7F", "\xFF\xFF\xFF\xFF", "\x00\x00\x00\x80"}) {
        // The length 4 is passed because the third count starts with a zero byte. The twelve bytes
        // after it could hold three values, far fewer than the first count claims.
        TQBMemoryStream s(std::string(count, 4) + std::string(12, '\x01'));
        TIntegerList list{5};
        EXPECT_FALSE(list.ReadFromStream(s));
        EXPECT_EQ(list, TIntegerList{5});
    }
}

// ---- T3SortYieldingList ------------------------------------------------------------------------

int gLiveItems = 0;

// Construction and destruction keep gLiveItems in step. An implicit copy would not be counted when
// made but would be subtracted when destroyed, so items are handled through unique_ptr.
struct TTestItem {
    TTestItem(int32_t a_, int32_t b_, std::string c_) : a(a_), b(b_), c(std::move(c_)) { ++gLiveItems; }
    ~TTestItem() { --gLiveItems; }
    int32_t a;
    int32_t b;
    std::string c;
};

// These ids are passed to SetSortKeys and come back as SortVar in SetBase and Compare.
enum : int32_t { kByA = 0, kByB = 1, kByC = 2 };

// Keeps one base value per key, as the list asks of its subclasses.
class TTestList : public T3SortYieldingList<TTestItem> {
public:
    // While this is set, Compare returns its result and ignores the stored bases. An empty
    // function leaves the normal comparison in place.
    std::function<int32_t(const TTestItem &, int32_t)> fOverride; // to test a broken compare

protected:
    // Copies just the one key named by SortVar, so setting the base of one key leaves the bases of
    // the other two as they were.
    void SetBase(const TTestItem &p, int32_t SortVar) override {
        switch (SortVar) {
        case kByA:
            fBaseA = p.a;
            break;
        case kByB:
            fBaseB = p.b;
            break;
        default:
            fBaseC = p.c;
            break;
        }
    }
    // Negative means that the item comes before the base in ascending order. Direction is not
    // looked at here; it is set on the list with SetAscending.
    int32_t Compare(const TTestItem &item, int32_t SortVar) override {
        if (fOverride)
            return fOverride(item, SortVar);
        // Uses only the less-than operator, so the same lambda serves integers and strings, and no
        // subtraction can overflow.
        auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (SortVar) {
        case kByA:
            return sign(item.a, fBaseA);
        case kByB:
            return sign(item.b, fBaseB);
        default:
            return sign(item.c, fBaseC);
        }
    }

private:
    int32_t fBaseA = 0;
    int32_t fBaseB = 0;
    std::string fBaseC;
};

using TKey = std::tuple<int32_t, int32_t, std::string>;

// The tuples are copies, so a snapshot taken before a sort is unaffected by it.
std::vector<TKey> KeysOf(const TTestList &list) {
    std::vector<TKey> keys;
    for (int32_t i = 0; i < list.Count(); ++i)
        keys.emplace_back(list[i].a, list[i].b, list[i].c);
    return keys;
}

// The narrow ranges force ties: 5000 items share 20 values of a, about 250 items for each, so the
// second and third keys really decide the order.
void Fill(TTestList &list, int32_t n, uint32_t seed) {
    std::mt19937 random(seed);
    for (int32_t i = 0; i < n; ++i)
        list.Add(std::make_unique<TTestItem>(static_cast<int32_t>(random() % 20),
                                             static_cast<int32_t>(random() % 50),
                                             std::string(1, static_cast<char>('a' + random() % 26))));
}

TEST_F(ContainersTest, SortsByThreeKeysInTheirDirections) {
    for (int32_t n : {0, 1, 2, 3, 17, 5000}) {
        TTestList list;
        Fill(list, n, 7 + n);
        list.SetSortKeys(kByA, kByB, kByC);
        // The first argument is the sort level and not the key id. Level 1 is the second level,
        // which holds kByB here.
        list.SetAscending(1, false); // b descending within equal a
        std::vector<TKey> expected = KeysOf(list);
        // Items that tie on all three keys give equal tuples, so the comparison with the list does
        // not depend on how either sort orders them.
        std::sort(expected.begin(), expected.end(), [](const TKey &x, const TKey &y) {
            if (std::get<0>(x) != std::get<0>(y))
                return std::get<0>(x) < std::get<0>(y);
            if (std::get<1>(x) != std::get<1>(y))
                return std::get<1>(x) > std::get<1>(y);
            return std::get<2>(x) < std::get<2>(y);
        });
        EXPECT_TRUE(list.Sort());
        EXPECT_TRUE(list.Sorted());
        EXPECT_EQ(KeysOf(list), expected) << n << " items";
    }
}

TEST_F(ContainersTest, OneKeyLeavesTheOtherLevelsAlone) {
    TTestList list;
    Fill(list, 300, 3);
    list.SetSortKeys(kByB);
    list.SetAscending(0, false);
    EXPECT_TRUE(list.Sort());
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_GE(list[i - 1].b, list[i].b);
    // Adding an item makes the list unsorted again.
    list.Add(std::make_unique<TTestItem>(0, 0, "z"));
    EXPECT_FALSE(list.Sorted());
}

TEST_F(ContainersTest, SortYieldsAndStopsAtStopLevelTwoKeepingEveryItem) {
    TTestList list;
    Fill(list, 2000, 11);
    const std::vector<TKey> before = KeysOf(list);
    int yields = 0;
    SetYieldHook([&] {
        // The stop is requested from inside the tenth yield. The exact count of 10 checked below
        // means that the sort must give up without yielding again.
        if (++yields == 10)
            SetPanicMode(2);
    });
    list.SetSortKeys(kByA, kByB, kByC);
    EXPECT_FALSE(list.Sort());
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(yields, 10);
    std::vector<TKey> after = KeysOf(list);
    std::vector<TKey> sorted_before = before;
    // An interrupted sort promises no particular order, so both snapshots are sorted and compared
    // as collections.
    std::sort(after.begin(), after.end());
    std::sort(sorted_before.begin(), sorted_before.end());
    EXPECT_EQ(after, sorted_before); // nothing lost or doubled

    // The hook is still installed, but its counter is already past 10, so it cannot raise the mode
    // to 2 again and this sort can finish.
    SetPanicMode(1); // stop level 1 (end of the current file) does not stop a sort
    EXPECT_TRUE(list.Sort());
    EXPECT_GT(yields, 10);
}

TEST_F(ContainersTest, ChangesFromAYieldDuringASortAreRefused) {
    TTestList list;
    Fill(list, 500, 5);
    list.SetSortKeys(kByA);
    bool add_refused = false;
    bool second_sort_refused = false;
    SetYieldHook([&] {
        // The refusal is caught inside the hook, since otherwise it would travel out through the
        // sort that is running.
        try {
            list.Add(std::make_unique<TTestItem>(1, 1, "x"));
        } catch (const EListError &) {
            add_refused = true;
        }
        // A nested Sort reports refusal by returning false, where Add throws. The outer sort must
        // still succeed.
        second_sort_refused = !list.Sort();
    });
    EXPECT_TRUE(list.Sort());
    EXPECT_TRUE(add_refused);
    EXPECT_TRUE(second_sort_refused);
    EXPECT_EQ(list.Count(), 500);
    SetYieldHook(nullptr);
}

TEST_F(ContainersTest, AnInconsistentCompareEndsAndKeepsEveryItem) {
    TTestList list;
    Fill(list, 1000, 9);
    std::mt19937 random(1);
    // Returns -1, 0 or 1 at random, whatever the item. No order can be expected, so the test asks
    // only that the sort ends and keeps its items.
    list.fOverride = [&](const TTestItem &, int32_t) { return static_cast<int32_t>(random() % 3) - 1; };
    list.SetSortKeys(kByA);
    EXPECT_TRUE(list.Sort());
    EXPECT_EQ(list.Count(), 1000);
    // The count alone would miss one item lost and another held twice; 1000 distinct addresses
    // rule that out.
    std::set<const TTestItem *> distinct;
    for (int32_t i = 0; i < list.Count(); ++i)
        distinct.insert(&list[i]);
    EXPECT_EQ(distinct.size(), 1000u);
}

TEST_F(ContainersTest, SortableListOwnsItsItems) {
    gLiveItems = 0;
    {
        TTestList list;
        Fill(list, 10, 1);
        EXPECT_EQ(gLiveItems, 10);
        list.Delete(0);
        EXPECT_EQ(gLiveItems, 9);
        // Extract hands ownership to the caller: the list shrinks to 8 while the live count stays
        // at 9.
        std::unique_ptr<TTestItem> taken = list.Extract(0);
        EXPECT_EQ(list.Count(), 8);
        EXPECT_EQ(gLiveItems, 9);
        EXPECT_EQ(list.IndexOf(taken.get()), -1);
        EXPECT_EQ(list.IndexOf(&list[3]), 3);
        EXPECT_THROW(list.Add(nullptr), EListError);
        int yields = 0;
        SetYieldHook([&] { ++yields; });
        list.Clear();
        // Clear yields once for each of the 8 items left. The one object still alive afterwards is
        // the one held by taken.
        EXPECT_EQ(yields, 8);
        EXPECT_EQ(gLiveItems, 1);
        Fill(list, 4, 2); // freed by the destructor
    }
    EXPECT_EQ(gLiveItems, 0);
}

TEST_F(ContainersTest, FindSortedFindsEveryItemOfASortedList) {
    TTestList list;
    for (int32_t a : {50, 10, 40, 20, 30})
        list.Add(std::make_unique<TTestItem>(a, 0, ""));
    list.SetSortKeys(kByA);
    ASSERT_TRUE(list.Sort());
    for (int32_t a : {10, 20, 30, 40, 50}) {
        // The callable says where an item lies relative to the target: negative before it, zero on
        // it, positive after it. The comparison in the last branch converts to 1 or 0.
        const int32_t at =
            list.FindSorted([&](const TTestItem &item) { return item.a < a ? -1 : (item.a > a); });
        ASSERT_GE(at, 0);
        EXPECT_EQ(list[at].a, a);
    }
    // 25 falls between 20 and 30, so the callable returns no zero and the search must end with -1.
    EXPECT_EQ(list.FindSorted([](const TTestItem &item) { return item.a < 25 ? -1 : 1; }), -1);
}

// ---- TQBStringList -----------------------------------------------------------------------------

struct THolder {
    // Counts in the same gLiveItems as TTestItem, so a test that reads the counter sets it to 0
    // first.
    explicit THolder(int v) : value(v) { ++gLiveItems; }
    ~THolder() { --gLiveItems; }
    int value;
};

TEST_F(ContainersTest, StringListWithOwnedObjectsFreesThem) {
    gLiveItems = 0;
    {
        TQBStringList<std::unique_ptr<THolder>> list;
        list.Add(u"b", std::make_unique<THolder>(2));
        list.Add(u"a", std::make_unique<THolder>(1));
        list.Insert(1, u"c", std::make_unique<THolder>(3));
        list.Add(u"none");
        // The rows are now b, c, a and none, with objects 2, 3, 1 and null. A row added without an
        // object holds a null pointer.
        EXPECT_EQ(gLiveItems, 3);
        EXPECT_EQ(list.Objects(3), nullptr);
        EXPECT_EQ(list.Objects(1)->value, 3);
        list.SetObject(1, std::make_unique<THolder>(30)); // the old object is freed
        EXPECT_EQ(gLiveItems, 3);
        // The object moves out but its row stays, now with a null object, so index 1 still means
        // "c" in the Delete below.
        std::unique_ptr<THolder> taken = list.TakeObject(0);
        EXPECT_EQ(taken->value, 2);
        EXPECT_EQ(list.Objects(0), nullptr);
        list.Delete(1);
        EXPECT_EQ(gLiveItems, 2); // taken and "a"'s
        list.Clear();
        EXPECT_EQ(gLiveItems, 1);
        list.Add(u"kept until the end", std::make_unique<THolder>(4));
    }
    EXPECT_EQ(gLiveItems, 0);
}

TEST_F(ContainersTest, StringListWithBorrowedObjectsLeavesThemAlone) {
    // A local variable, so a list that deleted its raw pointers would be freeing stack memory. One
    // pointer is dropped by Delete and the other by the list's destructor.
    THolder outside(5);
    {
        TQBStringList<THolder *> list;
        list.Add(u"x", &outside);
        list.Delete(0);
        list.Add(u"y", &outside);
    }
    EXPECT_EQ(outside.value, 5);
}

TEST_F(ContainersTest, StringListSortIsStableAndObjectsTravel) {
    TQBStringList<int32_t> list;
    // The two apples differ only in their numbers: 2 must stay ahead of 4. Ordinal order puts
    // "Pear" before "apple", since capitals have lower codes, and the emoji's surrogates after the
    // letters.
    const std::vector<std::pair<UnicodeString, int32_t>> input = {
        {u"pear", 1}, {u"apple", 2}, {u"Pear", 3}, {u"apple", 4}, {u"\U0001F600", 5}, {u"", 6}};
    for (const auto &[text, freq] : input)
        list.Add(text, freq);
    int yields = 0;
    SetYieldHook([&] { ++yields; });
    list.Sort();
    std::vector<std::pair<UnicodeString, int32_t>> got;
    for (int32_t i = 0; i < list.Count(); ++i)
        got.emplace_back(list[i], list.Objects(i));
    EXPECT_EQ(got,
              (std::vector<std::pair<UnicodeString, int32_t>>{
                  {u"", 6}, {u"Pear", 3}, {u"apple", 2}, {u"apple", 4}, {u"pear", 1}, {u"\U0001F600", 5}}));
    int32_t index = -1;
    EXPECT_TRUE(list.Find(u"apple", index));
    EXPECT_EQ(index, 2);
    // With both apples at 2 and 3, "banana" would go in at 4, just before "pear".
    EXPECT_FALSE(list.Find(u"banana", index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list.IndexOf(u"Pear"), 1);
    EXPECT_EQ(list.IndexOf(u"PEAR"), -1);

    // A custom order, descending.
    list.Sort([](UnicodeStringView a, UnicodeStringView b) { return -OrdinalStringCompare(a, b); });
    EXPECT_EQ(list[0], u"\U0001F600");
    EXPECT_THROW(list.Strings(6), EListError);
    // There are six rows, so 6 is already out of range for Strings, and Insert refuses 7, which
    // would leave a gap.
    EXPECT_THROW(list.Insert(7, u"x"), EListError);
}

TEST_F(ContainersTest, LongStringListSortYields) {
    TQBStringList<> list;
    // 7919 leaves 15 when divided by 26, which shares no factor with 26, so the letters step a, p,
    // e and so on through the whole alphabet before repeating.
    for (int i = 0; i < 5000; ++i)
        list.Add(UnicodeString(1, static_cast<char16_t>(u'a' + (i * 7919) % 26)));
    int yields = 0;
    SetYieldHook([&] { ++yields; });
    list.Sort();
    EXPECT_GT(yields, 0);
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_LE(list[i - 1], list[i]);
}

} // namespace
} // namespace phrasel
