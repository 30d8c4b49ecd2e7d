/*
 * Pins down what TQBBaseDataClass promises its list types: how the slot array grows, which indexes
 * are refused and with what text, how rows are searched, thinned, moved between lists and
 * converted to Unicode, and who keeps an entry alive. The tests drive it through TTestWordList, a
 * small list with hooks and counters such as compares and may_remove. Entries are shared by
 * counted references held by rows, by join lists and by the tests themselves, and
 * TTestWordEntry::Live counts those still in being. That counter, the runtime, the progress object
 * and my_default_sort are process-wide, so the fixture puts them back around each test.
 */
#include "framework/result_list.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_records.h"
#include "tests/framework/test_lists.h"

namespace phrasel {
namespace {

using testing::TTestWordEntry;
using testing::TTestWordList;
using testing::WordEntry;

// Turns UTF-16 into bytes, which lets failure messages print a word and lets texts be compared
// with the char result of what().
std::string Utf8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// A test's own lists and references are destroyed when its body ends, before TearDown runs, so the
// check there sees what is left once every owner has gone. A count above zero means some entry was
// still held or never freed.
class BaseListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetProgressForTests();
        // my_default_sort returns a reference to shared state that Find_WordStr changes while it
        // works, so a value left by another test could alter how words compare here.
        my_default_sort() = 0;
        TTestWordEntry::Live = 0;
    }
    void TearDown() override {
        EXPECT_EQ(TTestWordEntry::Live, 0) << "entries outlived their lists";
        ResetRuntimeForTests();
        ResetProgressForTests();
        my_default_sort() = 0;
    }
};

// Words w000, w001, ... in the list's own collation order, added in that order.
void FillSorted(TTestWordList& list, int32_t n) {
    std::vector<UnicodeString> words;
    for (int32_t i = 0; i < n; ++i) {
        std::string s = std::to_string(i);
        // Pads the number to four digits, so 7 becomes w0007 and 999 becomes w0999, and number
        // order and text order agree. The subtraction is unsigned: a five-digit number would wrap
        // it round, so n must not go above 10000.
        words.push_back(u"w" + UnicodeString(4 - s.size(), u'0') + UnicodeString(s.begin(), s.end()));
    }
    // Ordered with the list's locale rather than by code unit, because a halving search is right
    // only if the rows stand in the order its comparisons assume.
    std::sort(words.begin(), words.end(), [&](const UnicodeString& a, const UnicodeString& b) {
        return CompareStoredWords(list.LCID(), a, b) < 0;
    });
    for (const UnicodeString& w : words)
        list.AddWordEntry(w);
    // The rows were put in order outside the list, so the flag has to be set by hand. Without it
    // Find_Word has no sign that it may halve, and the tests that limit the number of compares
    // would be measuring a scan.
    list.SortSettings.sort_is_alph_ascending = true;
}

// ---- Creation --------------------------------------------------------------------------------

TEST_F(BaseListTest, CreationStateFollowsTheListType) {
    // The arguments are the Unicode flag, the code page, the locale and the list type, as the
    // checks below read them back. Type 10 starts with column 2 among its set columns.
    TTestWordList concordance(false, 1251, 0x0419, 10);
    EXPECT_EQ(concordance.ColumnSetnums().Values(), std::vector<int32_t>{2});
    EXPECT_EQ(concordance.ListType(), 10);
    EXPECT_FALSE(concordance.OperatingInUnicode());
    EXPECT_EQ(concordance.Codepage, 1251);
    EXPECT_EQ(concordance.LCID(), 0x0419u);
    EXPECT_EQ(concordance.Signature(), 7);
    EXPECT_EQ(concordance.cloudDataCol, 1);
    EXPECT_EQ(concordance.decimal_places_string, u"00");
    EXPECT_EQ(concordance.ColumnBeingEdited(), -1);
    EXPECT_FALSE(concordance.Modified());
    EXPECT_FALSE(concordance.ListBusy());
    EXPECT_EQ(concordance.GridHeadings().ListType(), 25);
    EXPECT_EQ(concordance.GridHeadings().Count(), 0);
    EXPECT_EQ(concordance.Count(), 0);
    EXPECT_EQ(concordance.Capacity(), 0);
    // The base constructor reaches only the base's hook; the list type's own runs from its
    // constructor's AfterConstruction.
    EXPECT_EQ(concordance.alphabetical_sorts_bound, 1);

    // A source-file list (type 17) has no predefined set column.
    TTestWordList files(true, 1252, 0x0409, 17);
    EXPECT_TRUE(files.ColumnSetnums().Values().empty());
}

TEST_F(BaseListTest, MainExtraFontListTakesTheDefaultColoursOfTheSettings) {
    TTestWordList list;
    // The expected look is read from the settings defaults instead of being written out, so a
    // change of default colours needs no change here while the list and the settings still agree.
    const TColoursAndTypefacesRec defaults = DefaultColoursAndTypefaces();
    const TExtraFontRec& look = list.MainExtraFontList().DefaultLook;
    EXPECT_EQ(look.text_colour, defaults.default_text());
    EXPECT_EQ(look.background_colour, defaults.default_background());
    EXPECT_EQ(look.highlight_text_colour, defaults.highlight_text());
    EXPECT_EQ(look.highlight_background_colour, defaults.highlight_background());
    EXPECT_EQ(look.typeface, defaults.default_typeface());
}

// ---- Storage ---------------------------------------------------------------------------------

TEST_F(BaseListTest, CapacityGrowsBy4Then16ThenAQuarter) {
    TTestWordList list;
    // Recording the entry that caused each growth, and not just the sizes, also shows that the
    // array grows when it is full and no sooner.
    std::vector<std::pair<int32_t, int32_t>> growth; // (entry number that grew it, new capacity)
    for (int32_t i = 1; i <= 150; ++i) {
        const int32_t before = list.Capacity();
        list.AddWordEntry(u"x");
        if (list.Capacity() != before)
            growth.emplace_back(i, list.Capacity());
    }
    // Entry 13 finds 12 slots full and adds 16, giving 28. Entry 77 finds 76 full and adds a
    // quarter, 19, giving 95. The quarter is rounded down: 95 / 4 is 23, so the next size is 118.
    const std::vector<std::pair<int32_t, int32_t>> expected{{1, 4},    {5, 8},     {9, 12},   {13, 28},
                                                            {29, 44},  {45, 60},   {61, 76},  {77, 95},
                                                            {96, 118}, {119, 147}, {148, 183}};
    EXPECT_EQ(growth, expected);
}

TEST_F(BaseListTest, GrowthStopsAtTheCapacityCap) {
    constexpr int32_t kCap = TQBBaseDataClass::kMaxCapacity;
    EXPECT_EQ(kCap, 134217727);
    struct TCase {
        int32_t from;
        int32_t to;
    };
    // The steps change above 8 and above 64; at 64 itself both rules add 16. 100000000 plus a
    // quarter stays under the cap, while 120000000 would become 150000000 and is cut to the cap.
    // At the cap the answer is the same size again, so growing gives no further room.
    for (const TCase& c : {TCase{0, 4}, TCase{8, 12}, TCase{64, 80}, TCase{100000000, 125000000},
                           TCase{120000000, kCap}, TCase{kCap - 1, kCap}, TCase{kCap, kCap}})
        EXPECT_EQ(TQBBaseDataClass::GrownCapacity(c.from), c.to) << c.from;

    TTestWordList list;
    list.AddWords({u"a", u"b"});
    // Caught by hand because the text matters too: it carries the refused size, here the cap plus
    // one.
    try {
        list.SetCapacity(kCap + 1);
        ADD_FAILURE() << "no error above the cap";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "NewCapacity 134217728");
    }
    try {
        list.SetCapacity(1);
        ADD_FAILURE() << "no error below Count";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "NewCapacity 1");
    }
    EXPECT_EQ(list.Count(), 2);
    // Equal to Count is the smallest size accepted: every row keeps its slot and none is spare.
    // The refused calls before it must have left both rows in place.
    list.SetCapacity(2);
    EXPECT_EQ(list.Capacity(), 2);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b"}));
}

TEST_F(BaseListTest, RangeErrorsOfInsertAndRemove) {
    TTestWordList list;
    list.AddWords({u"a", u"b", u"c", u"d", u"e"});
    // Returns the text of the EListError the action throws. If nothing is thrown, the fallback
    // text makes the comparison fail with a readable difference; an exception of another type
    // escapes and fails the test.
    auto message = [](auto&& action) -> std::string {
        try {
            action();
        } catch (const EListError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] { list.Remove(5); }), "Removing entry 5 (Count=5)");
    EXPECT_EQ(message([&] { list.Remove(-1); }), "Removing entry -1 (Count=5)");
    // The range for inserting is one wider than for removing: with five rows, index 5 would
    // append, so 6 is the first index refused, whereas Remove already refuses 5.
    EXPECT_EQ(message([&] { list.Insert(6, nullptr); }), "Inserting entry 6 (Count=5)");
    EXPECT_EQ(message([&] { list.Insert(-1, nullptr); }), "Inserting entry -1 (Count=5)");
    EXPECT_EQ(list.Count(), 5);
}

TEST_F(BaseListTest, InsertAnswersTheIndexItInsertedAt) {
    TTestWordList list;
    list.AddWords({u"a", u"b", u"c", u"d"});
    ASSERT_EQ(list.Capacity(), 4);
    auto entry = [&](UnicodeStringView w) {
        auto e = std::make_unique<TTestWordEntry>(&list, true);
        e->w = w;
        return e;
    };
    // At the front of a full array: it grows, and every entry moves up by one.
    EXPECT_EQ(list.Insert(0, entry(u"first")), 0);
    EXPECT_EQ(list.Capacity(), 8);
    // There are five rows by now, so index 5 is the position just past the end and the entry is
    // appended.
    EXPECT_EQ(list.Insert(5, entry(u"last")), 5);
    // Goes in before c, which stood at row 3; c, d and last each move up by one.
    EXPECT_EQ(list.Insert(3, entry(u"middle")), 3);
    EXPECT_EQ(list.Words(),
              (std::vector<UnicodeString>{u"first", u"a", u"b", u"middle", u"c", u"d", u"last"}));
}

TEST_F(BaseListTest, RemovePutEntryAndPackKeepTheOrder) {
    TTestWordList list;
    list.AddWords({u"a", u"b", u"c", u"d", u"e", u"f"});
    TQBBaseListObject* c = list.GetEntry(2);
    EXPECT_EQ(list.IndexOf(c), 2);
    EXPECT_EQ(list.Find_an_Entry(c), c);
    // Putting null releases the entry but keeps its slot, so three entries are left in six rows
    // until Pack closes the gaps without changing the order of the others.
    list.PutEntry(0, nullptr);
    list.PutEntry(3, nullptr);
    list.PutEntry(5, nullptr);
    EXPECT_EQ(TTestWordEntry::Live, 3);
    list.Pack();
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"b", u"c", u"e"}));
    EXPECT_FALSE(list.ListBusy());
    // After the pack the rows are b, c, e, so row 1 is c. The list was its one holder, which is
    // why the live count drops to 2 and the later lookup of its address finds nothing.
    list.Remove(1);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"b", u"e"}));
    EXPECT_EQ(list.Find_an_Entry(c), nullptr);
    EXPECT_EQ(TTestWordEntry::Live, 2);
}

TEST_F(BaseListTest, ClearReleasesEveryEntryAndTheSlots) {
    TTestWordList list;
    for (int32_t i = 0; i < 30; ++i)
        list.AddWordEntry(u"w");
    // Set to a non-zero value so that the check below can tell a reset from a value that was never
    // touched; clearing resets such totals along with the rows.
    list.highest_frequency = 9;
    list.ClearButNotGridHeadings();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.highest_frequency, 0);
    EXPECT_EQ(TTestWordEntry::Live, 0);
}

TEST_F(BaseListTest, AppendRowsOfMovesTheEntriesThemselvesAndEmptiesTheSource) {
    TTestWordList list;
    TTestWordList source;
    list.AddWords({u"a", u"b"});
    source.AddWords({u"c", u"d", u"e", u"f"});
    source.PutEntry(1, nullptr);
    // The joined entry belongs to the source as well; an entry held from outside keeps its count.
    source.GetEntry(0)->JoinFrom(source.GetEntry(3));
    // f loses its row but stays alive in the join list of c. That makes five live entries before
    // the move: a, b, c, e and f.
    source.Remove(3);
    // An entry has no private details until something makes them, so this has to come before the
    // mark is set through privateobj. The source's count of marks is set to match and has to
    // travel with the row.
    source.GetEntry(2)->EnsurePrivateObjExists();
    source.GetEntry(2)->privateobj->SetMarcacao(1);
    source.MarcacoesExistentes = 1;
    const std::vector<TQBBaseListObject*> moving{source.GetEntry(0), nullptr, source.GetEntry(2)};
    TQBBaseListObject* joined = source.GetEntry(0)->privateobj->joinlist[0].get();
    // With a second holder on e, the move must hand over the row's reference and leave this one
    // valid.
    const TQBEntryRef outside(source.GetEntry(2));
    // Set so that the test can see it cleared: rows appended at the end need not fit the order,
    // and a flag left standing would let a search halve over unsorted rows.
    list.SortSettings.sort_is_alph_ascending = true;
    ASSERT_EQ(TTestWordEntry::Live, 5);

    // Answers the row where the first moved entry now stands, 2 because a and b were there before.
    // The empty slot moves as a row of its own. With nothing to move, the answer is simply the
    // present count, as the later calls show.
    EXPECT_EQ(list.AppendRowsOf(source), 2);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b", u"c", u"<nil>", u"e"}));
    for (size_t i = 0; i < moving.size(); ++i)
        EXPECT_EQ(list.GetEntry(2 + static_cast<int32_t>(i)), moving[i]) << i;
    EXPECT_EQ(TTestWordEntry::Live, 5);
    EXPECT_EQ(moving[0]->Parent, &list);
    EXPECT_EQ(moving[2]->Parent, &list);
    EXPECT_EQ(joined->Parent, &list);
    EXPECT_EQ(list.MarcacoesExistentes, 1);
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(source.Capacity(), 0);
    EXPECT_EQ(source.MarcacoesExistentes, 0);

    // An empty source, or the list itself, moves nothing.
    EXPECT_EQ(list.AppendRowsOf(source), 5);
    EXPECT_EQ(list.AppendRowsOf(list), 5);
    EXPECT_EQ(list.Count(), 5);
    // The rows are the list's own: removing one frees it and the entry joined into it.
    list.Remove(2);
    // Row 2 was c, and f lived on through its join list alone, so both go, leaving a, b and e.
    EXPECT_EQ(TTestWordEntry::Live, 3);
}

// Each case builds the same rows twice, by one bulk move and by single adds, and compares the
// slots. With 8 rows and 60 moved, single adds pass through 12, 28, 44 and 60 to reach 76 for 68
// rows; the bulk move must end at 76 as well, not at 68.
TEST_F(BaseListTest, AppendRowsOfGrowsTheSlotsToWhatAddingEachRowWouldReach) {
    struct TCase {
        int32_t rows;
        int32_t moved;
    };
    for (const TCase& c : {TCase{0, 1}, TCase{0, 9}, TCase{3, 1}, TCase{4, 1}, TCase{8, 60}, TCase{70, 5},
                           TCase{100, 400}, TCase{147, 1}}) {
        TTestWordList list;
        TTestWordList added;
        TTestWordList source;
        for (int32_t i = 0; i < c.rows; ++i) {
            list.AddWordEntry(u"x");
            added.AddWordEntry(u"x");
        }
        for (int32_t i = 0; i < c.moved; ++i) {
            source.AddWordEntry(u"y");
            added.AddWordEntry(u"y");
        }
        list.AppendRowsOf(source);
        EXPECT_EQ(list.Count(), c.rows + c.moved);
        EXPECT_EQ(list.Capacity(), added.Capacity()) << c.rows << " + " << c.moved;
    }
}

// ---- Per-row readers -------------------------------------------------------------------------

TEST_F(BaseListTest, PerRowReadersFailTheirAssertionsWithTheirTexts) {
    TTestWordList list;
    list.AddWords({u"a", u"b", u"c"});
    TTestWordList empty;
    struct TCase {
        const char* name;
        std::function<void()> read;
        UnicodeString message;
    };
    // Each reader is wrapped in a lambda so that one loop can check both the exception and its
    // wording. The texts name the index asked for and the current Count, so a change of wording in
    // the list has to be made here too.
    const std::vector<TCase> cases{
        {"GetEntry past the end", [&] { list.GetEntry(3); },
         u"trying to get data index 3 (Count = 3) (work_QB_base)"},
        {"GetEntry below 0", [&] { list.GetEntry(-1); },
         u"trying to get data index -1 (Count = 3) (work_QB_base)"},
        {"GetEntry of an empty list", [&] { empty.GetEntry(0); },
         u"trying to get data index 0 (Count = 0) (work_QB_base)"},
        {"PutEntry", [&] { list.PutEntry(3, nullptr); }, u"Putting entry 3 (Count = 3) (work_QB_base)"},
        {"GetCellAsString", [&] { list.GetCellAsString(5, 1); },
         u"trying to get row index 5 (Count = 3) (work_QB_base)"},
        {"GetMainWordString", [&] { list.GetMainWordString(-2); },
         u"trying to get data index -2 (Count = 3) (work_QB_base)"},
    };
    for (const TCase& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.name << ": no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
            // Message() is UTF-16 and what() is plain bytes, so the same text is checked again as
            // UTF-8.
            EXPECT_EQ(std::string(e.what()), Utf8(c.message)) << c.name;
        }
    }
    // The writer of a cell passes over a row outside the list.
    list.SetCellAsString(3, 1, u"x");
    list.SetCellAsString(-1, 1, u"x");
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b", u"c"}));
}

TEST_F(BaseListTest, CellTextsGoThroughTheEntries) {
    TTestWordList list;
    list.AddWords({u"alpha", u"beta"});
    // The callback takes the column first, while GetCellAsString takes the row first: row 1,
    // column 2 gives 2 * 10 + 1 + 0.25 = 21.25. A quarter is exact in binary, so no rounding error
    // creeps into the expected texts.
    list.numbers = [](int32_t col, int32_t row) { return static_cast<float>(col * 10 + row) + 0.25f; };
    EXPECT_EQ(list.GetCellAsString(1, 1), u"beta");
    EXPECT_EQ(list.GetMainWordString(0), u"alpha");
    // Other columns: the list's number with the list's decimals.
    EXPECT_EQ(list.GetCellAsString(1, 2), u"21.25");
    // Each zero in the string stands for one decimal, so an empty one leaves the whole number 21
    // and three zeros print 30.250.
    list.decimal_places_string = u"";
    EXPECT_EQ(list.GetCellAsString(1, 2), u"21");
    list.decimal_places_string = u"000";
    EXPECT_EQ(list.GetCellAsString(0, 3), u"30.250");
    list.SetCellAsString(0, 1, u"gamma");
    EXPECT_EQ(list.GetMainWordString(0), u"gamma");
    EXPECT_EQ(list.FirstEntryMainWordColumn(), 1);
    TTestWordList empty;
    EXPECT_EQ(empty.FirstEntryMainWordColumn(), -1);
}

TEST_F(BaseListTest, AddWordEntryPreparesTheEntryAndAnswersItsIndex) {
    TTestWordList list;
    EXPECT_EQ(list.AddWordEntry(u"one"), 0);
    EXPECT_EQ(list.AddWordEntry(u"two"), 1);
    EXPECT_EQ(list.lemma_entries_added, 2);
    TTestWordEntry* e = WordEntry(list.GetEntry(1));
    EXPECT_TRUE(e->inited);
    EXPECT_EQ(e->Parent, &list);
    // The entry logs the calls made on it, so this fixes their order as well: the word first, then
    // the prefix and the suffix.
    EXPECT_EQ(e->calls, (std::vector<UnicodeString>{u"word two", u"prefix ", u"suffix "}));
}

// ---- Word search -----------------------------------------------------------------------------

TEST_F(BaseListTest, FindWordHalvesOnASortedList) {
    TTestWordList list;
    FillSorted(list, 1000);
    for (int32_t i = 0; i < list.Count(); ++i) {
        list.compares = 0;
        const UnicodeString w = WordEntry(list.GetEntry(i))->w;
        ASSERT_EQ(list.Find_Word(w), i) << Utf8(w);
        // Ten halvings are enough for 1000 rows, since 2 to the 10th is 1024, and one more compare
        // is allowed. A scan would need up to 1000, so this fails if the sorted path is not taken.
        EXPECT_LE(list.compares, 11) << Utf8(w);
    }
    EXPECT_TRUE(list.base_compare_pointer.empty()) << "the sought word is not kept after the search";
}

TEST_F(BaseListTest, FindWordLeavesTheNearestRowAfterAMiss) {
    TTestWordList list;
    FillSorted(list, 10); // w0000 .. w0009
    // After a miss the nearest row is the one just before the gap, so w0003x gives 3. A word that
    // sorts before every row has no such row and gets 0, the same as w0000x, so a caller cannot
    // tell from the number alone on which side of row 0 the word belongs.
    struct TCase {
        UnicodeString w;
        int32_t nearest;
    };
    for (const TCase& c :
         {TCase{u"a", 0}, TCase{u"w0003x", 3}, TCase{u"w0000x", 0}, TCase{u"w0008x", 8}, TCase{u"z", 9}}) {
        EXPECT_EQ(list.Find_Word(c.w), -1) << Utf8(c.w);
        EXPECT_EQ(list.NearestWordNumber(), c.nearest) << Utf8(c.w);
    }
    // Only the rows before upto are searched.
    EXPECT_EQ(list.Find_Word(u"w0007", {}, {}, 5), -1);
    // With upto at 5 the search covers rows 0 to 4, so the nearest row to w0007 is the last of
    // these, not row 6 or 7.
    EXPECT_EQ(list.NearestWordNumber(), 4);
    EXPECT_EQ(list.Find_Word(u"w0003", {}, {}, 5), 3);
    list.compares = 0;
    // An upto of 0 leaves no rows to search: the word is in the list, yet the answer is -1 without
    // a single compare.
    EXPECT_EQ(list.Find_Word(u"w0003", {}, {}, 0), -1);
    EXPECT_EQ(list.compares, 0);
}

TEST_F(BaseListTest, FindWordHalvingFindsEveryWordAndEveryGapForAllSmallSizes) {
    // Halving tends to go wrong at the ends and at particular sizes, so every size up to 70 is
    // tried, odd and even and across the powers of two up to 64. Adding x to a word makes one that
    // sorts directly after it, which probes the gap behind each row, the last included.
    for (int32_t n = 1; n <= 70; ++n) {
        TTestWordList list;
        FillSorted(list, n);
        for (int32_t i = 0; i < n; ++i) {
            const UnicodeString w = WordEntry(list.GetEntry(i))->w;
            ASSERT_EQ(list.Find_Word(w), i) << "n=" << n;
            ASSERT_EQ(list.Find_Word(w + u"x"), -1) << "n=" << n;
            ASSERT_EQ(list.NearestWordNumber(), i) << "n=" << n << " gap after row " << i;
        }
    }
}

TEST_F(BaseListTest, FindWordScansAnUnsortedList) {
    TTestWordList list;
    list.AddWords({u"pear", u"apple", u"fig", u"apple"});
    list.compares = 0;
    EXPECT_EQ(list.Find_Word(u"apple"), 1);
    // The scan stops at its first match: pear, then apple at row 1. Of the two equal words, the
    // one in the lower row is therefore the answer.
    EXPECT_EQ(list.compares, 2);
    EXPECT_EQ(list.Find_Word(u"kiwi"), -1);
    // The base compare finds nothing until a list type binds its own.
    list.CompareWordsFunct = &TQBBaseDataClass::DefaultCompareWords;
    EXPECT_EQ(list.Find_Word(u"fig"), -1);
}

TEST_F(BaseListTest, FindWordStrSetsTheCaseRuleForItsLengthOnly) {
    TTestWordList list;
    list.AddWords({u"apple", u"Banana", u"cherry"});
    list.SortSettings.sort_is_alph_ascending = true;
    // Both starting values are tried because the search changes this shared setting for its own
    // use. Starting from one value alone could hide a version that always leaves the same value
    // behind. The empty word is part of the round, so its early answer must leave the setting
    // alone as well.
    for (int32_t before : {0, 1}) {
        my_default_sort() = before;
        EXPECT_EQ(list.Find_WordStr(u"BANANA", false), 1);
        EXPECT_EQ(list.Find_WordStr(u"BANANA", true), -1);
        EXPECT_EQ(list.Find_WordStr(u"Banana", true), 1);
        EXPECT_EQ(list.Find_WordStr(u"", false), -1);
        EXPECT_EQ(my_default_sort(), before);
    }
    EXPECT_EQ(list.base_compare_widestring, u"");
}

TEST_F(BaseListTest, FindWordStrOfAn8BitListUsesTheListsCodePage) {
    // A Cyrillic list: the system's page (1252 here) has none of its letters.
    TTestWordList cyrillic(false, 1251, 0x0419);
    cyrillic.AddWords({u"мир", u"привет"});
    EXPECT_EQ(cyrillic.Find_WordStr(u"привет", true), 1);
    EXPECT_EQ(cyrillic.Find_WordStr(u"МИР", false), 0);
    EXPECT_EQ(cyrillic.Find_WordStr(std::string_view("\xEF\xF0\xE8\xE2\xE5\xF2"), true), 1); // привет in 1251
    // An 8-bit list holds only what its page can: a word and a search for it both take the best fit.
    TTestWordList western(false, 1252, 0x0409);
    western.AddWords({u"Āra"});
    EXPECT_EQ(western.GetMainWordString(0), u"Ara");
    EXPECT_EQ(western.Find_WordStr(u"Āra", true), 0);
    // The Unicode list keeps the letter as it was given, so the plain form no longer matches; in
    // the 8-bit list above, word and search text were both reduced to Ara.
    TTestWordList unicode(true, 1252, 0x0409);
    unicode.AddWords({u"Āra"});
    EXPECT_EQ(unicode.GetMainWordString(0), u"Āra");
    EXPECT_EQ(unicode.Find_WordStr(u"Ara", true), -1);
}

TEST_F(BaseListTest, PositionSearches) {
    TTestWordList list;
    list.AddWords({u"alpha", u"Beta", u"gamma1", u"DELTA", u"betamax", u"xbeta", u"x2"});
    struct TCase {
        const char* name;
        UnicodeString w;
        bool case_sensitive, at_start, at_end, is_number;
        int32_t from;
        int32_t found;
    };
    // The from column is the row the search starts at: any-case bet finds Beta at 1 from the top,
    // but betamax at 4 from row 2. A negative start counts as the top, while a start equal to the
    // count finds nothing. For the digit cases the word given is not looked for: gamma1 holds no #
    // and is still found.
    const std::vector<TCase> cases{
        {"start, any case", u"bet", false, true, false, false, 0, 1},
        {"start, any case, from 2", u"bet", false, true, false, false, 2, 4},
        {"start, case-sensitive", u"bet", true, true, false, false, 0, 4},
        {"end, lower-case ending, any case", u"eta", false, false, true, false, 0, 1},
        {"end, case-sensitive", u"ta", true, false, true, false, 0, 1},
        {"end, case-sensitive, from 2", u"ta", true, false, true, false, 2, 5},
        {"end, longer than every word", u"alphabeta", false, false, true, false, 0, -1},
        {"anywhere, case-sensitive", u"ELT", true, false, false, false, 0, 3},
        {"anywhere, any case", u"elt", false, false, false, false, 0, 3},
        {"holds a digit", u"#", true, false, false, true, 0, 2},
        {"holds a digit, from 3", u"#", true, false, false, true, 3, 6},
        {"negative start row", u"alp", false, true, false, false, -5, 0},
        {"start row past the end", u"alp", false, true, false, false, 7, -1},
        {"empty word", u"", false, true, false, false, 0, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(list.Find_PosWordStr(c.w, c.case_sensitive, c.at_start, c.at_end, c.is_number, c.from),
                  c.found)
            << c.name;
    EXPECT_TRUE(list.base_compare_pointer.empty());
}

// ComparePosWide answers 0 for a match and 1 for a miss, in the manner of a compare function. A
// word shorter than the text sought is a miss, as with in against ing. An empty text does not
// match at the start of every word but is a miss, unless a digit is sought, when the text plays no
// part.
TEST_F(BaseListTest, ComparePosWideTable) {
    struct TCase {
        UnicodeString word, base;
        bool at_start, at_end, is_number;
        int32_t result;
    };
    for (const TCase& c :
         {TCase{u"running", u"run", true, false, false, 0}, TCase{u"running", u"ing", true, false, false, 1},
          TCase{u"running", u"ing", false, true, false, 0}, TCase{u"in", u"ing", false, true, false, 1},
          TCase{u"running", u"nni", false, false, false, 0},
          TCase{u"running", u"xyz", false, false, false, 1}, TCase{u"room 101", u"", false, false, true, 0},
          TCase{u"room", u"1", false, false, true, 1}, TCase{u"", u"a", true, false, false, 1},
          TCase{u"abc", u"", true, false, false, 1}})
        EXPECT_EQ(ComparePosWide(0x0409, c.word, c.base, c.at_start, c.at_end, c.is_number), c.result)
            << Utf8(c.word) << " / " << Utf8(c.base);
}

// ---- Random reduction ------------------------------------------------------------------------

TEST_F(BaseListTest, RandomReduceToLeavesTheListAloneOutsideItsRange) {
    TTestWordList list;
    list.AddWords({u"a", u"b", u"c", u"d"});
    // Zero, a negative number, the present count and a larger number all leave the rows alone. The
    // modified flag must stay clear too, or a call that did nothing would mark the list as
    // changed.
    for (int32_t n : {0, -3, 4, 9}) {
        list.RandomReduceTo(n);
        EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b", u"c", u"d"})) << n;
        EXPECT_FALSE(list.Modified()) << n;
    }
}

TEST_F(BaseListTest, RandomReduceToKeepsARandomSubsetInOrder) {
    TTestWordList list;
    for (char16_t c = u'a'; c <= u'j'; ++c)
        list.AddWordEntry(UnicodeString(1, c));
    list.RandomReduceTo(3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(TTestWordEntry::Live, 3);
    EXPECT_TRUE(list.Modified());
    EXPECT_FALSE(list.ListBusy());
    const std::vector<UnicodeString> kept = list.Words();
    // Which three survive is random, so it is not checked. The rows began in alphabetical order,
    // so finding the survivors sorted shows that they kept their relative order.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

TEST_F(BaseListTest, RandomReduceToStopsWhenNoEntryMayGo) {
    TTestWordList list;
    for (char16_t c = u'a'; c <= u'j'; ++c)
        list.AddWordEntry(UnicodeString(1, c));
    // With every row refused the target of 2 can never be met, so the call has to give up instead
    // of drawing rows for ever.
    list.may_remove = [](int32_t) { return false; };
    list.RandomReduceTo(2);
    EXPECT_EQ(list.Count(), 10);
    // Only the entries at even rows may go: they all go, and the odd rows stay.
    list.may_remove = [](int32_t index) { return index % 2 == 0; };
    // Rows 0, 2, 4, 6 and 8 go and five stay, which is more than the 2 asked for. The result
    // depends on rows being judged by their positions before the reduction: if the slots closed up
    // after each removal, b would slide to row 0 and could go as well.
    list.RandomReduceTo(2);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"b", u"d", u"f", u"h", u"j"}));
    EXPECT_FALSE(list.ListBusy());
}

// ---- Ownership of entries --------------------------------------------------------------------

TEST_F(BaseListTest, EveryEntryIsFreedWithTheList) {
    {
        TTestWordList list;
        for (int32_t i = 0; i < 50; ++i)
            list.AddWordEntry(u"w" + UnicodeString(1, static_cast<char16_t>(u'a' + i % 26)));
        // Joins share entries and do not copy them, so the count stays at 50 although some entries
        // are now held both by their row and by a join list. Each must still be freed exactly
        // once.
        list.GetEntry(0)->JoinFrom(list.GetEntry(1));
        list.GetEntry(2)->JoinFrom(list.GetEntry(0));
        list.GetEntry(3)->SetCategoryString(u"set", 2);
        EXPECT_EQ(TTestWordEntry::Live, 50);
    }
    EXPECT_EQ(TTestWordEntry::Live, 0);
}

TEST_F(BaseListTest, AListGoingAwayNeverYieldsToTheProgramsEvents) {
    int32_t yields = 0;
    {
        TTestWordList list;
        for (int32_t i = 0; i < 20; ++i)
            list.AddWordEntry(u"w" + UnicodeString(1, static_cast<char16_t>(u'a' + i)));
        // Installed after the rows are added, so that the yields counted are those made while the
        // list is destroyed at the end of this block. Events running at that moment could reach a
        // list that is partly gone.
        SetYieldHook([&] { ++yields; });
    }
    // The hook holds a reference to the local counter, so it is taken out before that counter goes
    // out of scope.
    SetYieldHook(nullptr);
    EXPECT_EQ(yields, 0);
    EXPECT_EQ(TTestWordEntry::Live, 0);
}

TEST_F(BaseListTest, ReleaseAllRowsFreesWhatOnlyTheRowsHeldAndUnlinksTheRest) {
    TTestWordList list;
    for (int32_t i = 0; i < 40; ++i)
        list.AddWordEntry(u"w" + UnicodeString(1, static_cast<char16_t>(u'a' + i % 26)));
    // Rows out of their order in memory, empty slots among them.
    for (int32_t i = 0; i < 20; ++i) {
        // These two references keep both entries alive during the swap. Without them the first
        // PutEntry would drop the last hold on the entry in row i before it could be put in its
        // new place.
        TQBEntryRef a(list.GetEntry(i));
        TQBEntryRef b(list.GetEntry(39 - i));
        list.PutEntry(i, b);
        list.PutEntry(39 - i, a);
    }
    list.PutEntry(5, nullptr);
    list.PutEntry(17, nullptr);
    list.GetEntry(0)->JoinFrom(list.GetEntry(1));
    list.GetEntry(2)->JoinFrom(list.GetEntry(3));
    // One entry held from outside is a plain row, the other is also in the join list of row 2, so
    // both ways of holding an entry are covered. Forty entries less the two emptied slots leaves
    // 38.
    const TQBEntryRef kept(list.GetEntry(10));
    const TQBEntryRef kept_joined(list.GetEntry(3));
    ASSERT_EQ(TTestWordEntry::Live, 38);

    list.ReleaseAllRows();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    // What the rows and join lists alone held is freed; the entries held from outside stay,
    // without their list.
    EXPECT_EQ(TTestWordEntry::Live, 2);
    EXPECT_EQ(kept->Parent, nullptr);
    EXPECT_EQ(kept_joined->Parent, nullptr);
    // The list has to be usable again after its slots are gone, growing anew from a capacity of 0.
    list.AddWords({u"again"});
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"again"}));
}

TEST_F(BaseListTest, AJoinedEntryOutlivesItsRowUntilTheJoinListLetsGo) {
    TTestWordList list;
    list.AddWords({u"go", u"went", u"gone", u"goes"});
    TQBBaseListObject* go = list.GetEntry(0);
    go->JoinFrom(list.GetEntry(1));
    go->JoinFrom(list.GetEntry(2));
    // A zap takes the joined rows out of the list; the join list still holds them.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.GetEntry(i)->privateobj && list.GetEntry(i)->privateobj->JoinedElsewhere())
            list.PutEntry(i, nullptr);
    // Rows 1 and 2 were emptied, so goes moves up to row 1. All four entries are still alive, two
    // of them through the join list of go.
    list.Pack();
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"go", u"goes"}));
    ASSERT_EQ(go->privateobj->joinlist.size(), 2u);
    EXPECT_EQ(WordEntry(go->privateobj->joinlist[0].get())->w, u"went");
    EXPECT_EQ(WordEntry(go->privateobj->joinlist[1].get())->w, u"gone");
    // An entry without a row still answers for its own text, since it does not need a place in the
    // list for its main word.
    EXPECT_EQ(go->privateobj->joinlist[1]->GetAWordAsString(0, 1, true), u"gone");
    EXPECT_EQ(TTestWordEntry::Live, 4);
    // Unjoining drops them from the join list, and nothing else holds them.
    go->privateobj->joinlist.clear();
    EXPECT_EQ(TTestWordEntry::Live, 2);
    // A row taken out while it is joined into another stays alive through that join list.
    list.GetEntry(1)->JoinFrom(go);
    // This moves goes up to row 0, so the GetEntry(0) that follows is goes, whose join list is by
    // now the last holder of go.
    list.Remove(0);
    EXPECT_EQ(TTestWordEntry::Live, 2);
    list.GetEntry(0)->privateobj->joinlist.clear();
    EXPECT_EQ(TTestWordEntry::Live, 1);
}

// An entry points back to its list through Parent without owning it. A list that goes away must
// therefore clear that link in the entries that outlive it, those in join lists included, or they
// would be left pointing at freed memory.
TEST_F(BaseListTest, EntriesHeldElsewhereLoseTheirLinkWhenTheListGoes) {
    TQBEntryRef kept;
    TQBEntryRef joined;
    {
        TTestWordList list;
        list.AddWords({u"head", u"form", u"other"});
        list.GetEntry(0)->JoinFrom(list.GetEntry(1));
        kept = TQBEntryRef(list.GetEntry(0));
        joined = TQBEntryRef(list.GetEntry(1));
        EXPECT_EQ(kept->Parent, &list);
    }
    // head and form are held from outside; other had just its row and is freed with the list.
    EXPECT_EQ(TTestWordEntry::Live, 2);
    EXPECT_EQ(kept->Parent, nullptr);
    EXPECT_EQ(joined->Parent, nullptr);
    // The base cell text of an entry without a list is empty rather than a read of a freed list.
    EXPECT_EQ(kept->GetAWordAsString(0, 2, true), u"");
    // Dropping head also drops its join list, but form survives because joined still holds it.
    kept.reset();
    EXPECT_EQ(TTestWordEntry::Live, 1);
    joined.reset();
}

// Join lists hold counted references, so two entries that held each other, directly or through a
// third, would never reach a count of zero. Each join here tries to close such a ring, and the
// final live count of 0 shows that none was formed.
TEST_F(BaseListTest, JoinSequencesNeverFormACycle) {
    {
        TTestWordList list;
        list.AddWords({u"W", u"E", u"D", u"F"});
        TQBBaseListObject* W = list.GetEntry(0);
        TQBBaseListObject* E = list.GetEntry(1);
        TQBBaseListObject* D = list.GetEntry(2);
        W->JoinFrom(E); // W: E
        E->JoinFrom(D); // E (itself joined into W): D
        D->JoinFrom(W); // W brings E, and E brings D, which is passed over
        auto words = [](TQBBaseListObject* e) {
            std::vector<UnicodeString> result;
            if (e->privateobj)
                for (const TQBEntryRef& j : e->privateobj->joinlist)
                    result.push_back(WordEntry(j.get())->w);
            return result;
        };
        EXPECT_EQ(words(D), (std::vector<UnicodeString>{u"W", u"E"}));
        EXPECT_TRUE(words(W).empty());
        EXPECT_TRUE(words(E).empty());
        // Joining an entry into itself, or into an entry joined into it, changes nothing bad.
        D->JoinFrom(D);
        EXPECT_EQ(words(D), (std::vector<UnicodeString>{u"W", u"E"}));
        // D brings W and E along, but E is the entry doing the joining and is passed over. E ends
        // with D and W, and the list of D is emptied.
        E->JoinFrom(D);
        EXPECT_EQ(words(E), (std::vector<UnicodeString>{u"D", u"W"}));
        EXPECT_TRUE(words(D).empty());
    }
    EXPECT_EQ(TTestWordEntry::Live, 0);
}

// ---- Unicode, code page, locale --------------------------------------------------------------

TEST_F(BaseListTest, ConvertToUnicodeConvertsEveryEntryBeforeTheFlagFlips) {
    TTestWordList list(false, 1251, 0x0419);
    list.AddWords({u"мир", u"дом", u"сад"});
    list.GetEntry(0)->JoinFrom(list.GetEntry(1));
    // This leaves the second word held by the join list of row 0 alone, so the conversion can
    // reach it only by going through that join list and not by walking the rows.
    list.PutEntry(1, nullptr);
    list.Pack();
    std::vector<std::pair<bool, bool>> seen_at_yields; // (busy, unicode)
    // Event handlers may run at each yield, so the hook records what they would see of the list in
    // the middle of the conversion. It is installed after the setup, so earlier yields are not
    // recorded.
    SetYieldHook([&] { seen_at_yields.emplace_back(list.ListBusy(), list.OperatingInUnicode()); });
    list.ConvertToUnicode();
    SetYieldHook(nullptr);

    EXPECT_TRUE(list.OperatingInUnicode());
    EXPECT_FALSE(list.ListBusy());
    // Without at least one yield the loop below would pass without checking anything.
    ASSERT_FALSE(seen_at_yields.empty());
    for (const auto& [busy, unicode] : seen_at_yields) {
        EXPECT_TRUE(busy);
        EXPECT_FALSE(unicode);
    }
    std::vector<TTestWordEntry*> entries{WordEntry(list.GetEntry(0)), WordEntry(list.GetEntry(1)),
                                         WordEntry(list.GetEntry(0)->privateobj->joinlist[0].get())};
    for (TTestWordEntry* e : entries) {
        ASSERT_EQ(e->conversions.size(), 1u) << Utf8(e->w);
        EXPECT_EQ(e->conversions[0].cp, 1251) << "decoded with the list's code page";
        EXPECT_TRUE(e->conversions[0].list_busy);
        EXPECT_FALSE(e->conversions[0].list_unicode);
        EXPECT_TRUE(e->UsingUnicode());
    }
    // Entries already in UTF-16 are not converted again.
    list.ConvertToUnicode();
    for (TTestWordEntry* e : entries)
        EXPECT_EQ(e->conversions.size(), 1u);
}

// Setting the locale the list already has is no change and leaves the modified flag clear. A new
// locale sets it but does not bring its own code page: 1250 stays until SetCodepageAndUnicode
// replaces it.
TEST_F(BaseListTest, LocaleChangesSetModifiedAndKeepTheCodePage) {
    TTestWordList list(false, 1250, 0x0405);
    list.SetLCID(0x0405);
    EXPECT_FALSE(list.Modified());
    list.SetLCID(0x0419);
    EXPECT_TRUE(list.Modified());
    EXPECT_EQ(list.LCID(), 0x0419u);
    EXPECT_EQ(list.Codepage, 1250);
    list.SetCodepageAndUnicode(true, 1252);
    EXPECT_TRUE(list.OperatingInUnicode());
    EXPECT_EQ(list.Codepage, 1252);
}

TEST_F(BaseListTest, WordStartsUpperCaseAndIsCharZero) {
    struct TCase {
        UnicodeString w;
        bool upper;
    };
    // The last word begins with a capital outside the 16-bit range, stored as two UTF-16 units.
    // Looking at the first unit alone would see half a pair and no capital, so the whole code
    // point has to be read. An empty word and a digit both answer false.
    for (const TCase& c :
         {TCase{u"", false}, TCase{u"Apple", true}, TCase{u"apple", false}, TCase{u"Éclair", true},
          TCase{u"Ωmega", true}, TCase{u"1st", false}, TCase{u"\U0001D400bc", true}})
        EXPECT_EQ(TQBBaseDataClass::WordStartsUpperCase(c.w), c.upper) << Utf8(c.w);
    EXPECT_TRUE(IsCharZero(u'0'));
    EXPECT_FALSE(IsCharZero(u'O'));
    EXPECT_FALSE(IsCharZero(u'\u0660')); // Arabic-Indic zero
}

// ---- Headings --------------------------------------------------------------------------------

TEST_F(BaseListTest, EditingAndHeadingsComeFromTheGridHeadings) {
    TTestWordList list;
    auto headings = std::make_unique<TGridHeaderList>(0);
    grid_head_type32 number, word, freq;
    number.caption = u"N";
    word.caption = u"Word";
    word.Seteditable(true);
    word.Setoriginal_column(1);
    word.Settext_colour(RGBColour(250, 250, 250));
    word.Setbackground_colour(RGBColour(255, 255, 255));
    freq.caption = u"Freq.";
    freq.Seteditable(true);
    freq.Setnumeric(true);
    freq.Setoriginal_column(2);
    for (const grid_head_type32& h : {number, word, freq})
        headings->AddOne(h);
    // The list takes ownership of the headings here, so from now on they are read through the
    // list.
    list.SetGridHeadings(std::move(headings));

    EXPECT_EQ(list.AllCurrentHeadings(), (std::vector<UnicodeString>{u"N", u"Word", u"Freq."}));
    // CanEdit does more than answer: it remembers the column when editing is allowed and goes back
    // to -1 when it is not. ColumnBeingEdited and ColumnBeingEditedIsNumerical report on the
    // latest CanEdit call, so the order of these lines matters.
    EXPECT_TRUE(list.CanEdit(1));
    EXPECT_EQ(list.ColumnBeingEdited(), 1);
    EXPECT_FALSE(list.ColumnBeingEditedIsNumerical());
    EXPECT_TRUE(list.CanEdit(2));
    EXPECT_TRUE(list.ColumnBeingEditedIsNumerical());
    EXPECT_FALSE(list.CanEdit(0));
    EXPECT_EQ(list.ColumnBeingEdited(), -1);
    // A column past the last heading cannot be edited, and with no column being edited the
    // numerical question answers false instead of looking up a heading.
    EXPECT_FALSE(list.CanEdit(3));
    EXPECT_FALSE(list.ColumnBeingEditedIsNumerical());
    EXPECT_EQ(list.Original_Column(2), 2);
    // Column 7 has no heading, and the answer is 0 rather than an error, so 0 does not prove that
    // a heading exists.
    EXPECT_EQ(list.Original_Column(7), 0);
    // Near-white text on white is made readable; the stored heading is left as it was.
    EXPECT_EQ(list.OneGridHeading(1).text_colour(), RGBColour(0, 0, 0));
    EXPECT_EQ(list.OneGridHeading(1).background_colour(), RGBColour(255, 255, 255));
    EXPECT_EQ(list.GridHeadings().GetHeading(1).text_colour(), RGBColour(250, 250, 250));
    list.Clear();
    EXPECT_EQ(list.GridHeadings().Count(), 0);
}

TEST_F(BaseListTest, ProgressGoesToTheProgressObject) {
    auto sink = std::make_unique<TRecordingProgressSink>();
    // The raw pointer is taken before ownership passes to SetProgressSink, as the test still has
    // to read what was recorded. It stays usable while that sink is installed.
    TRecordingProgressSink* recorded = sink.get();
    SetProgressSink(std::move(sink));
    ProgressObject().Show(TShellOrTool::Tool);
    TTestWordList list;
    list.ShowProgressPercent(40);
    list.ShowProgressMessage(u"Sorting");
    list.DoASort(-1, 0, 0, false);
    // One percentage is sent by hand, 40. The second, 0, has to come from inside the list's own
    // calls, even though the list has no rows to sort.
    const auto percents = recorded->OfKind(TProgressKind::ThisPercent);
    ASSERT_EQ(percents.size(), 2u);
    EXPECT_EQ(percents[0].ThisPercent, 40);
    EXPECT_EQ(percents[1].ThisPercent, 0);
    ASSERT_EQ(recorded->OfKind(TProgressKind::ShortMessage).size(), 1u);
    EXPECT_EQ(recorded->OfKind(TProgressKind::ShortMessage)[0].ShortMessage, u"Sorting");
}

} // namespace
} // namespace phrasel
