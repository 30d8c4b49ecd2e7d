/*
 * Fills small lists by hand, deletes, zaps, joins, marks, matches or sorts their rows, and
 * compares words, flags and counters before and after undo and redo. Actions are recorded on a
 * list's UndoList; an undo moves the latest one over to the redo side and a redo moves it back.
 * The expectations name words more often than rows, because sorts and zaps move rows while an
 * action has to follow its entries. The fixture resets the global runtime state and a static count
 * of live entries, which has to be zero again when a test ends.
 */
#include "framework/undo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/compare.h"
#include "platform/runtime.h"
#include "tests/framework/sort_test_lists.h"

namespace phrasel {
namespace {

using testing::SortEntry;
using testing::TSortEntry;
using testing::TSortKey;
using testing::TSortList;

// The lists are locals of the test bodies, so they are destroyed before TearDown runs, also when
// an ASSERT leaves a body early. That is why TearDown can demand a live count of zero.
class UndoTest : public ::testing::Test {
protected:
    // The live count is static and shared by the tests. Zeroing it here keeps entries leaked by
    // one test from failing the next one too.
    void SetUp() override {
        ResetRuntimeForTests();
        my_default_sort() = 0;
        TSortEntry::Live = 0;
    }
    void TearDown() override {
        EXPECT_EQ(TSortEntry::Live, 0) << "entries outlived their lists";
        ResetRuntimeForTests();
    }
};

// Rows "a" to the given letter, in order, frequencies 1, 2, 3, ...
void FillLetters(TSortList& list, char16_t last) {
    // The end is inclusive, so 'h' gives eight rows. A letter's row is its distance from 'a' and
    // its frequency is one more: d is row 3 with frequency 4. The tests below rely on this for
    // their row numbers.
    for (char16_t c = u'a'; c <= last; ++c)
        list.AddEntry(UnicodeString(1, c), c - u'a' + 1);
}

// The words come in row order, not in the order of deletion, so the expected lists change with the
// sorting of the list.
std::vector<UnicodeString> DeletedWords(const TSortList& list) {
    std::vector<UnicodeString> words;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.GetDeleted(i))
            words.push_back(SortEntry(list.GetEntry(i))->w);
    return words;
}

// The row is looked up by word at each call, so the helper still works after a sort. A row without
// a join list and one with an empty list both give an empty result.
std::vector<UnicodeString> JoinedWords(const TSortList& list, UnicodeStringView into) {
    std::vector<UnicodeString> words;
    if (const TJoinlist* joined = list.GetJoinList(list.RowOf(into)))
        for (const TQBEntryRef& e : *joined)
            words.push_back(SortEntry(e.get())->w);
    return words;
}

using Words = std::vector<UnicodeString>;

// ---- Deleting ----------------------------------------------------------------------------------

TEST_F(UndoTest, DeletedRowsComeBackWithUndoAndGoAgainWithRedo) {
    TSortList list;
    FillLetters(list, u'h');
    // Rows 3 and 5 of a to h are d and f. The last argument is the flag value the rows get;
    // passing false restores them.
    ASSERT_TRUE(list.DeleteARange(TQBLongintList{3, 5}, true, true));
    EXPECT_EQ(DeletedWords(list), (Words{u"d", u"f"}));
    EXPECT_TRUE(list.CanUnDo());
    EXPECT_FALSE(list.CanReDo());
    EXPECT_EQ(list.LastUndoAction(), u"Undo Delete");
    EXPECT_EQ(list.LastRedoAction(), u"");

    // Undoing the sole action empties the undo side and puts the action on the redo side, so the
    // label changes from "Undo Delete" to "Redo Delete".
    EXPECT_TRUE(list.Undo());
    EXPECT_TRUE(DeletedWords(list).empty());
    EXPECT_FALSE(list.CanUnDo());
    EXPECT_EQ(list.LastRedoAction(), u"Redo Delete");

    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(DeletedWords(list), (Words{u"d", u"f"}));
    EXPECT_EQ(list.LastUndoAction(), u"Undo Delete");
    // The redo above used up the redo side, so another one has nothing to do and reports false.
    EXPECT_FALSE(list.Redo());
}

// Actions have to hold on to entries, not row numbers. After the sort apple is row 0, fig row 2
// and pear row 5; an undo of the match by the old rows 0 and 2 would clear apple and fig and leave
// pear matched.
TEST_F(UndoTest, UndoFindsTheEntriesAfterAnUnrecordedSortMovedThem) {
    TSortList list;
    for (const char16_t* w : {u"pear", u"apple", u"fig", u"kiwi", u"date", u"lime"})
        list.AddEntry(w);
    ASSERT_TRUE(list.MarkDeletedWithUndo(1, true));                  // apple
    ASSERT_TRUE(list.MatchARange(TQBLongintList{0, 2}, true, true)); // pear, fig
    list.DoAlphabeticalAscendingSort();
    ASSERT_EQ(list.Words(), (Words{u"apple", u"date", u"fig", u"kiwi", u"lime", u"pear"}));

    // The alphabetical sort left no action behind, so the match is still the latest one.
    EXPECT_EQ(list.LastUndoAction(), u"Undo Match");
    EXPECT_TRUE(list.Undo());
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_FALSE(list.GetMatched(i)) << i;
    EXPECT_TRUE(list.Undo());
    EXPECT_TRUE(DeletedWords(list).empty());
    // Redo takes the action undone last, which is the delete, and has to find apple at row 0
    // instead of the row 1 it was recorded at.
    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(DeletedWords(list), (Words{u"apple"}));
}

TEST_F(UndoTest, RedoOfASortSortsAsThatSortDid) {
    // Two opposite sorts, both undone: redoing the first sorts ascending again, whatever the
    // settings the second sort left.
    TSortList list;
    for (const char16_t* w : {u"pear", u"apple", u"fig", u"kiwi"})
        list.AddEntry(w);
    list.SetLevel(0, TSortKey::Word, true);
    // The sort is recorded, as is the opposite one below; the two undos that follow need one
    // action each.
    list.DoASort(-1, 0, list.Count() - 1, true);
    ASSERT_EQ(list.Words(), (Words{u"apple", u"fig", u"kiwi", u"pear"}));
    list.SetLevel(0, TSortKey::Word, false);
    list.DoASort(-1, 0, list.Count() - 1, true);
    ASSERT_EQ(list.Words(), (Words{u"pear", u"kiwi", u"fig", u"apple"}));

    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(list.Words(), (Words{u"apple", u"fig", u"kiwi", u"pear"}));
    ASSERT_TRUE(list.Undo());
    // The action undone last is redone first, so this is the ascending sort, although the
    // descending one was the last to set the level.
    ASSERT_TRUE(list.Redo());
    EXPECT_EQ(list.Words(), (Words{u"apple", u"fig", u"kiwi", u"pear"}));
    // A redo leaves its own sort's settings in SortSettings, so the order of the rows and the
    // settings agree afterwards.
    EXPECT_TRUE(list.SortSettings.ascending_orders[0]);
    ASSERT_TRUE(list.Redo());
    EXPECT_EQ(list.Words(), (Words{u"pear", u"kiwi", u"fig", u"apple"}));
    EXPECT_FALSE(list.SortSettings.ascending_orders[0]);
}

TEST_F(UndoTest, UndoPutsBackEachFlagAsItWas) {
    // Restoring rows 1 to 3 of which only 2 was deleted: undo deletes 2 again and only 2.
    TSortList list;
    FillLetters(list, u'e');
    list.SetEntryDeleted(2, true);
    // The action has to remember a flag for each row: false, true, false for rows 1, 2 and 3. An
    // undo that just set the opposite value on the whole range would delete b and d as well as c.
    ASSERT_TRUE(list.DeleteARange(TQBLongintList{1, 2, 3}, true, false));
    EXPECT_TRUE(DeletedWords(list).empty());
    EXPECT_TRUE(list.Undo());
    EXPECT_EQ(DeletedWords(list), (Words{u"c"}));
    EXPECT_TRUE(list.Redo());
    EXPECT_TRUE(DeletedWords(list).empty());
}

TEST_F(UndoTest, ABadRowChangesNoFlag) {
    TSortList list;
    FillLetters(list, u'c');
    // Row 0 is valid and comes before the bad row 7, yet it must stay undeleted: a range is
    // applied whole or not at all, and a failed one leaves no action.
    EXPECT_THROW(list.DeleteARange(TQBLongintList{0, 7}, true, true), EAssertionFailed);
    EXPECT_TRUE(DeletedWords(list).empty());
    EXPECT_FALSE(list.CanUnDo());
    // An empty or null row list is refused with false, whereas a row outside the list is an
    // assertion. Row 3 below is one past the last of three rows.
    EXPECT_FALSE(list.SetRowsDeleted(TQBLongintList{}, true));
    EXPECT_FALSE(list.SetRowsMatched(nullptr, true));
    EXPECT_THROW(list.SetEntryDeleted(3, true), EAssertionFailed);
}

// ---- Zapping -----------------------------------------------------------------------------------

TEST_F(UndoTest, ZapWithNothingToRemoveChangesNothing) {
    TSortList list;
    FillLetters(list, u'e');
    // Filling the list comes before this reset, so the later check of Modified speaks of the zap
    // alone.
    list.SetModified(false);
    EXPECT_FALSE(list.Zap(true));
    EXPECT_FALSE(list.Modified());
    EXPECT_FALSE(list.CanUnDo());
    EXPECT_EQ(list.Count(), 5);
}

TEST_F(UndoTest, ZapWithUndoKeepsTheEntriesAndCountsTheirLifetimeZaps) {
    TSortList list;
    for (const char16_t* w : {u"j", u"c", u"h", u"a", u"e", u"b", u"i", u"d", u"g", u"f"})
        list.AddEntry(w);
    // Starting from 4 shows that a zap adds to the count rather than setting it: two zapped
    // entries make 6, and the undo takes it back to 4.
    list.StoredListInfo.data.lifetimezaps = 4;
    list.SetEntryDeleted(2, true); // h
    list.SetEntryDeleted(7, true); // d
    // The alphabetical flag was stale, and the sort after the zap is not refused.
    ASSERT_TRUE(list.Zap(true));
    // The zap leaves the remaining rows sorted, although they were added in mixed order.
    EXPECT_EQ(list.Words(), (Words{u"a", u"b", u"c", u"e", u"f", u"g", u"i", u"j"}));
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_FALSE(list.ListBusy());
    EXPECT_EQ(list.StoredListInfo.data.lifetimezaps, 6);
    // All ten entries are still alive, because the undo action keeps the two that are no longer
    // rows.
    EXPECT_EQ(TSortEntry::Live, 10);
    EXPECT_EQ(list.Find_Word(u"i"), 6);
    EXPECT_EQ(list.LastUndoAction(), u"Undo Zap");

    EXPECT_TRUE(list.Undo());
    // The undo brings h and d back at their alphabetical places, not at rows 2 and 7 where they
    // were zapped, and still flagged as deleted.
    EXPECT_EQ(list.Words(), (Words{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"}));
    EXPECT_EQ(DeletedWords(list), (Words{u"d", u"h"}));
    EXPECT_EQ(list.StoredListInfo.data.lifetimezaps, 4);

    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list.StoredListInfo.data.lifetimezaps, 6);
    // Dropping the actions frees the zapped entries.
    list.UndoList->Clear();
    EXPECT_EQ(TSortEntry::Live, 8);
}

TEST_F(UndoTest, ZapWithoutUndoKeepsJoinedEntriesInTheirJoinList) {
    TSortList list;
    FillLetters(list, u'd');
    // An entry joined elsewhere loses its row in a zap even if it isn't flagged as deleted. So two
    // rows go here, c and d, but just d is freed.
    ASSERT_TRUE(list.Join(0, 2, false)); // c into a
    list.SetEntryDeleted(3, true);       // d
    ASSERT_TRUE(list.Zap(false));
    EXPECT_EQ(list.Words(), (Words{u"a", u"b"}));
    EXPECT_EQ(TSortEntry::Live, 3) << "d is freed, c lives in a's join list";
    EXPECT_EQ(JoinedWords(list, u"a"), (Words{u"c"}));
    // The joined frequency counts the joined entries only: c has 3, and a's own 1 is left out.
    EXPECT_EQ(list.JoinedFrequency(0), 3);
    EXPECT_FALSE(list.CanUnDo());
    // Unjoining drops c, which is no longer a row.
    EXPECT_TRUE(list.UnJoin(0));
    EXPECT_EQ(TSortEntry::Live, 2);
}

TEST_F(UndoTest, ActionsOnZappedEntriesTouchNothing) {
    TSortList list;
    FillLetters(list, u'f');
    // The rows are b and e. The delete is recorded but the zap after it is not, so the action
    // outlives the rows it refers to.
    ASSERT_TRUE(list.DeleteARange(TQBLongintList{1, 4}, true, true));
    ASSERT_TRUE(list.Zap(false));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_FALSE(list.Undo()) << "the entries are no longer rows";
    EXPECT_FALSE(list.Redo());
    EXPECT_TRUE(DeletedWords(list).empty());
    // The live count is checked after clearing the actions, so the result does not depend on
    // whether an action itself keeps its entries alive.
    list.UndoList->Clear();
    EXPECT_EQ(TSortEntry::Live, 4);
}

TEST_F(UndoTest, ZapAndUndoAreRefusedWhileTheListIsBusy) {
    TSortList list;
    FillLetters(list, u'e');
    // This leaves one action on the undo side, so the undo below is refused for the busy flag and
    // not for lack of work.
    ASSERT_TRUE(list.MarkDeletedWithUndo(1, true));
    list.SetListBusy(true);
    EXPECT_FALSE(list.Zap(true));
    EXPECT_FALSE(list.Undo());
    // The call gives no result to test; that it was ignored shows in the count of 5 further down.
    list.RandomReduceTo(2);
    list.SetListBusy(false);
    EXPECT_EQ(list.Count(), 5);
    // A refused undo must not use up its action.
    EXPECT_TRUE(list.CanUnDo());
}

TEST_F(UndoTest, AnUndoAskedForFromAYieldOfAnotherIsRefused) {
    TSortList list;
    FillLetters(list, u'f');
    ASSERT_TRUE(list.MarkDeletedWithUndo(1, true));
    ASSERT_TRUE(list.DeleteARange(TQBLongintList{2, 3}, true, true));
    int32_t nested_results = 0;
    // The hook runs when the list yields in the middle of its work, here inside the outer undo. If
    // the nested undo went through, it would take the next action and restore b too.
    SetYieldHook([&] {
        if (list.Undo())
            ++nested_results;
    });
    // EXPECT rather than ASSERT matters here: leaving the body now would skip the reset below and
    // keep a hook that refers to locals already gone.
    EXPECT_TRUE(list.Undo());
    SetYieldHook(nullptr);
    EXPECT_EQ(nested_results, 0);
    EXPECT_EQ(DeletedWords(list), (Words{u"b"}));
    // Just the latest action, on c and d, has moved to the redo side; the one on b is still
    // waiting.
    EXPECT_EQ(list.UndoList->Actions().size(), 1u);
    EXPECT_EQ(list.UndoList->RedoActions().size(), 1u);
}

// ---- Joining -----------------------------------------------------------------------------------

TEST_F(UndoTest, RefusedJoins) {
    TSortList list;
    FillLetters(list, u'f');
    // This one accepted join is what the cases below collide with. It isn't recorded, so CanUnDo
    // stays false unless a refused join wrongly leaves an action.
    ASSERT_TRUE(list.Join(1, 0, false)); // a into b
    struct TCase {
        const char* what;
        int32_t destination;
        int32_t source;
    };
    // Valid rows are 0 to 5, so 6 and -1 lie just outside. Each case is tried without and with
    // recording, as both ways must refuse alike.
    for (const TCase& c : {TCase{"same row", 4, 4}, TCase{"source joined elsewhere", 2, 0},
                           TCase{"cycle: b into a after a into b", 0, 1}, TCase{"destination outside", 6, 2},
                           TCase{"source outside", 2, -1}}) {
        EXPECT_FALSE(list.Join(c.destination, c.source, false)) << c.what;
        EXPECT_FALSE(list.Join(c.destination, c.source, true)) << c.what;
    }
    EXPECT_FALSE(list.Join(3, list.GetEntry(3))) << "an entry into itself";
    EXPECT_FALSE(list.Join(3, nullptr));
    EXPECT_FALSE(list.Join(3, list.GetEntry(0))) << "a is in b's join list already";
    EXPECT_FALSE(list.CanUnDo());
    EXPECT_EQ(JoinedWords(list, u"b"), (Words{u"a"}));
    // The first row of the list is the destination, so a single row leaves nothing to join.
    EXPECT_FALSE(list.JoinRows(TQBLongintList{2}));
}

TEST_F(UndoTest, JoiningAnEntryCarriesWhatWasJoinedIntoIt) {
    TSortList list;
    FillLetters(list, u'c');
    ASSERT_TRUE(list.Join(1, 2, false)); // c into b
    // Join lists stay one level deep: c moves from b's list into a's behind b, and b's own list
    // ends up empty.
    ASSERT_TRUE(list.Join(0, 1, false)); // b (with c) into a
    EXPECT_EQ(JoinedWords(list, u"a"), (Words{u"b", u"c"}));
    EXPECT_EQ(list.JoinedCount(1), 0);
    EXPECT_TRUE(list.GetJoinedElsewhere(1));
    EXPECT_TRUE(list.GetJoinedElsewhere(2));
    // The sum is 2 for b and 3 for c; a's own frequency of 1 isn't included.
    EXPECT_EQ(list.JoinedFrequency(0), 5);
    const TWord_Entry_Rec_Array data = list.JoinedWordData(0, 0);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].wd, u"b");
    EXPECT_EQ(data[1].freq, 3);

    EXPECT_TRUE(list.UnJoin(0));
    EXPECT_FALSE(list.GetJoinedElsewhere(1));
    EXPECT_FALSE(list.GetJoinedElsewhere(2));
    EXPECT_FALSE(list.HasJoinedEntries(0));
    // A valid row without joins gives false, while row 3, outside the list, asserts.
    EXPECT_FALSE(list.UnJoin(0));
    EXPECT_THROW(list.UnJoin(3), EAssertionFailed);
}

TEST_F(UndoTest, UndoOfAJoinTakesBackExactlyThatJoin) {
    TSortList list;
    FillLetters(list, u'e');
    ASSERT_TRUE(list.Join(1, 2, false));                               // c into b, not recorded
    ASSERT_TRUE(list.Join(0, 3, false));                               // d into a, not recorded
    // Row 0 is the destination, and the new entries go behind d, which was joined before.
    ASSERT_TRUE(list.JoinARange(TQBLongintList{0, 1, 4}, true, true)); // b (with c) and e into a
    EXPECT_EQ(JoinedWords(list, u"a"), (Words{u"d", u"b", u"c", u"e"}));
    EXPECT_EQ(list.LastUndoAction(), u"Undo Join");
    list.DoAlphabeticalAscendingSort(); // not recorded; rows stay where they are here, entries count

    // The undo has to give c back to b, not just release it, and must leave d in a, since that
    // join was made before the recorded one.
    EXPECT_TRUE(list.Undo());
    EXPECT_EQ(JoinedWords(list, u"a"), (Words{u"d"}));
    EXPECT_EQ(JoinedWords(list, u"b"), (Words{u"c"}));
    EXPECT_FALSE(list.GetJoinedElsewhere(list.RowOf(u"b")));
    EXPECT_FALSE(list.GetJoinedElsewhere(list.RowOf(u"e")));
    EXPECT_TRUE(list.GetJoinedElsewhere(list.RowOf(u"c")));
    EXPECT_TRUE(list.GetJoinedElsewhere(list.RowOf(u"d")));

    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(JoinedWords(list, u"a"), (Words{u"d", u"b", u"c", u"e"}));
    // Redoing the join takes c away from b again, so b's list has to be empty.
    EXPECT_EQ(JoinedWords(list, u"b"), Words{});
}

TEST_F(UndoTest, APartlyRefusedJoinRecordsTheJoinsMade) {
    TSortList list;
    FillLetters(list, u'd');
    ASSERT_TRUE(list.Join(3, 2, false));                                // c into d
    // False means that not every row was joined, not that nothing changed: b is joined and
    // recorded, and only c, already in d's list, is turned down. The undo must therefore release b
    // and leave c alone.
    EXPECT_FALSE(list.JoinARange(TQBLongintList{0, 1, 2}, true, true)); // c is refused
    EXPECT_EQ(JoinedWords(list, u"a"), (Words{u"b"}));
    ASSERT_TRUE(list.CanUnDo());
    EXPECT_TRUE(list.Undo());
    EXPECT_EQ(JoinedWords(list, u"a"), Words{});
    EXPECT_EQ(JoinedWords(list, u"d"), (Words{u"c"}));
}

TEST_F(UndoTest, UnJoinAllReleasesEveryJoin) {
    TSortList list;
    FillLetters(list, u'd');
    // One join is recorded and the other is not; UnJoinAll has to release both.
    ASSERT_TRUE(list.Join(0, 1, true));
    ASSERT_TRUE(list.Join(2, 3, false));
    list.UnJoinAll();
    for (int32_t i = 0; i < list.Count(); ++i) {
        EXPECT_FALSE(list.GetJoinedElsewhere(i)) << i;
        EXPECT_FALSE(list.HasJoinedEntries(i)) << i;
    }
}

// A list that counts the runs of its after-join hook and the rows told they lost their joins.
class THookedList : public TSortList {
public:
    void DoPostJoinOrUnjoiningOperation() override { ++hook_runs; }
    void TellLemmasNoLongerJoined(int32_t index) override { told.push_back(index); }
    int32_t hook_runs = 0;
    std::vector<int32_t> told;
};

TEST_F(UndoTest, EveryJoinOrUnjoinOfTheUserRunsTheAfterJoinHookOnce) {
    struct TCase {
        const char* what;
        std::function<void(THookedList&)> act;
        int32_t runs;
    };
    // Each case starts with b in a and d in c. The range of rows 1 and 2 is refused because its
    // destination b is itself joined elsewhere. Rows 0, 3 and 2 release two joins, yet the hook
    // runs once for the whole call and not once per row.
    const std::vector<TCase> cases = {
        {"join with undo", [](THookedList& l) { EXPECT_TRUE(l.Join(0, 4, true)); }, 1},
        {"range with undo", [](THookedList& l) { EXPECT_TRUE(l.JoinARange(TQBLongintList{0, 4, 5}, true, true)); },
         1},
        {"range all refused", [](THookedList& l) { EXPECT_FALSE(l.JoinARange(TQBLongintList{1, 2}, true, true)); },
         0},
        {"unjoin of rows", [](THookedList& l) { EXPECT_TRUE(l.UnJoinRows(TQBLongintList{0, 3, 2})); }, 1},
        {"unjoin of rows without joins", [](THookedList& l) { EXPECT_FALSE(l.UnJoinRows(TQBLongintList{4})); },
         0},
        {"unjoin all", [](THookedList& l) { l.UnJoinAll(); }, 1},
        {"undo of a join", [](THookedList& l) { EXPECT_TRUE(l.Undo()); }, 1},
        {"redo of a join",
         [](THookedList& l) {
             // The undo runs the hook as well, hence the reset before the redo. A failing ASSERT
             // here leaves just the lambda, and the loop goes on with the next case.
             ASSERT_TRUE(l.Undo());
             l.hook_runs = 0;
             EXPECT_TRUE(l.Redo());
         },
         1},
        // What a list type's own pass joins, it runs the hook for itself.
        {"join without undo", [](THookedList& l) { EXPECT_TRUE(l.Join(0, 4, false)); }, 0},
        {"unjoin of one row", [](THookedList& l) { EXPECT_TRUE(l.UnJoin(0)); }, 0},
    };
    for (const TCase& c : cases) {
        THookedList list;
        FillLetters(list, u'f');
        // b into a (recorded), d into c (not recorded).
        ASSERT_TRUE(list.Join(0, 1, true));
        ASSERT_TRUE(list.Join(2, 3, false));
        // The recorded join of the setup has already run the hook, so the count restarts for the
        // action under test.
        list.hook_runs = 0;
        c.act(list);
        EXPECT_EQ(list.hook_runs, c.runs) << c.what;
    }
    THookedList list;
    FillLetters(list, u'd');
    ASSERT_TRUE(list.Join(0, 1, false));
    ASSERT_TRUE(list.Join(2, 3, false));
    EXPECT_TRUE(list.UnJoinRows(TQBLongintList{2, 1, 0}));
    // Rows are told in the order they were passed. Row 1 is in a's list but has no joins of its
    // own, so it isn't told.
    EXPECT_EQ(list.told, (std::vector<int32_t>{2, 0}));
    for (int32_t i = 0; i < list.Count(); ++i) {
        EXPECT_FALSE(list.GetJoinedElsewhere(i)) << i;
        EXPECT_FALSE(list.HasJoinedEntries(i)) << i;
    }
}

// ---- Matching and marking ----------------------------------------------------------------------

TEST_F(UndoTest, MatchingUndoAndUnmark) {
    TSortList list;
    FillLetters(list, u'e');
    ASSERT_TRUE(list.MatchARange(TQBLongintList{0, 4}, true, true));
    EXPECT_TRUE(list.GetMatched(0));
    EXPECT_TRUE(list.GetMatched(4));
    EXPECT_TRUE(list.Undo());
    EXPECT_FALSE(list.GetMatched(0));
    EXPECT_TRUE(list.Redo());
    EXPECT_TRUE(list.GetMatched(4));
    // UnmarkAll has to clear the matched flags, including those a redo has put back.
    list.UnmarkAll();
    EXPECT_FALSE(list.GetMatched(0));
    EXPECT_FALSE(list.GetMatched(4));
}

TEST_F(UndoTest, MarkedRowsAreListedWithTheFirstMarksInFront) {
    TSortList list;
    FillLetters(list, u'f');
    const uint8_t marks[] = {2, 1, 0, 2, 1, 3};
    for (int32_t i = 0; i < 6; ++i)
        list.SetMarcacao(i, marks[i]);
    // Rows marked 1 come first, from the last to the first (4, 1), then those marked 2 in
    // ascending order (0, 3). Row 5 with mark 3 isn't listed, yet it counts among the five
    // existing marks.
    EXPECT_EQ(list.QBLongintListOfMarkedRows(), (TQBLongintList{4, 1, 0, 3}));
    EXPECT_EQ(list.MarcacoesExistentes, 5);
}

TEST_F(UndoTest, TheMarkCountFollowsRealChanges) {
    TSortList list;
    FillLetters(list, u'c');
    // The count changes only when a mark goes from zero to nonzero or back. Setting 2, 2 and then
    // 1 on the same row adds one in all.
    list.SetMarcacao(0, 2);
    list.SetMarcacao(0, 2);
    list.SetMarcacao(0, 1);
    EXPECT_EQ(list.MarcacoesExistentes, 1);
    list.SetMarcacao(1, 0); // was not marked
    EXPECT_EQ(list.MarcacoesExistentes, 1);
    // Clearing a mark that was never set must not create the entry's private object.
    EXPECT_FALSE(list.GetEntry(1)->PrivateObjExists());
    list.SetMarcacao(0, 0);
    list.SetMarcacao(0, 0);
    EXPECT_EQ(list.MarcacoesExistentes, 0);

    list.SetMarcacao(3, 1); // outside: nothing
    EXPECT_EQ(list.MarcacoesExistentes, 0);
    // The setter ignores a row outside the list, but the getter asserts. The exception is caught
    // by hand because its message, with the index and the count, is checked too.
    try {
        list.GetMarcacao(3);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), u"trying to get marcacao index 3 (Count = 3) (work_QB_base)");
    }

    // Zapping a marked row takes its mark out of the count; undoing the zap brings it back.
    list.SetMarcacao(2, 2);
    list.SetEntryDeleted(2, true);
    ASSERT_TRUE(list.Zap(true));
    EXPECT_EQ(list.MarcacoesExistentes, 0);
    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(list.MarcacoesExistentes, 1);
    list.ClearMarcacao();
    EXPECT_EQ(list.MarcacoesExistentes, 0);
    // The row is looked up by word, since the zap and its undo may have moved it.
    EXPECT_EQ(list.GetMarcacao(list.RowOf(u"c")), 0);
}

// ---- Sorting -----------------------------------------------------------------------------------

TEST_F(UndoTest, UndoOfASortSortsByTheSettingsBefore) {
    TSortList list;
    for (auto [w, f] :
         {std::pair{u"d", 7}, std::pair{u"a", 1}, std::pair{u"e", 3}, std::pair{u"b", 9}, std::pair{u"c", 5}})
        list.AddEntry(w, f);
    // This sets the order that the undo has to return to. The frequency sort then gives b 9, d 7,
    // c 5, e 3, a 1.
    list.DoAlphabeticalAscendingSort();
    list.SetLevel(0, TSortKey::Frequency, false);
    list.DoASort(-1, 0, list.Count() - 1, true);
    EXPECT_EQ(list.Words(), (Words{u"b", u"d", u"c", u"e", u"a"}));
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_EQ(list.LastUndoAction(), u"Undo Sort");

    EXPECT_TRUE(list.Undo());
    EXPECT_EQ(list.Words(), (Words{u"a", u"b", u"c", u"d", u"e"}));
    // The settings are those of the frequency sort again, but the flag tells the rows' order.
    EXPECT_EQ(list.Key(0), TSortKey::Frequency);
    EXPECT_FALSE(list.GetSortAscends(0));
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    // The search has to find d at row 3 although the first sort key says frequency.
    EXPECT_EQ(list.Find_Word(u"d"), 3);

    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(list.Words(), (Words{u"b", u"d", u"c", u"e", u"a"}));
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
}

TEST_F(UndoTest, AnEditingActionDoesNothing) {
    TSortList list;
    FillLetters(list, u'b');
    // An editing action has labels but no work to do. Undo and redo return false, yet the action
    // still changes sides, as the redo label shows; a false result alone doesn't mean that it
    // stayed where it was.
    list.UndoList->InsertOne(TUndoActions::a_editing, std::monostate{});
    EXPECT_EQ(list.LastUndoAction(), u"Undo Edit");
    EXPECT_FALSE(list.Undo());
    EXPECT_EQ(list.LastRedoAction(), u"Redo Edit");
    EXPECT_FALSE(list.Redo());
}

} // namespace
} // namespace phrasel
