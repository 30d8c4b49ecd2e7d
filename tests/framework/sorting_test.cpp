#include "framework/sorting.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "framework/sort_settings.h"
#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "tests/framework/sort_test_lists.h"

namespace phrasel {
namespace {

using testing::SortEntry;
using testing::TSortEntry;
using testing::TSortKey;
using testing::TSortList;

UnicodeString W(const std::string& s) {
    return UnicodeString(s.begin(), s.end());
}

class SortingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetProgressForTests();
        my_default_sort() = 0;
        TSortEntry::Live = 0;
    }
    void TearDown() override {
        EXPECT_EQ(TSortEntry::Live, 0) << "entries outlived their lists";
        ResetRuntimeForTests();
        ResetProgressForTests();
    }
};

// Entries with words from a small vocabulary and frequencies with many ties, in a random order.
void FillRandom(TSortList& list, int32_t n, uint32_t seed, int32_t words = 7, int32_t freqs = 4) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> word(0, words - 1), freq(0, freqs - 1), length(1, 3);
    for (int32_t i = 0; i < n; ++i)
        list.AddEntry(
            UnicodeString(static_cast<size_t>(length(random)), static_cast<char16_t>(u'a' + word(random))),
            freq(random));
}

// ---- The stored form of the settings -------------------------------------------------------

TEST_F(SortingTest, SettingsRecordHasTheFieldsAtTheirOffsets) {
    TSortSettings s;
    s.ThreeWaysortItemIndexes = {7, -1, 300};
    s.VersionNumber = 0x01020304;
    s.knows_whether_alph_ascending = true;
    s.sort_is_alph_ascending = true;
    s.FurtherDetails[1] = {true, false, true, false, 0x0A0B0C0D};
    s.ascending_orders = {true, false, true};
    s.SortLevelsAvailable = 2;
    s.SortIsPrivate = {false, true, false};
    s.mainsorts[0] = [](TQBBaseListObject*) { return 0; };
    const TSortSettingsRec rec = s.ToRecord();
    const uint8_t* b = rec.Bytes();
    EXPECT_EQ(rec.Get<int32_t>(8), 300);
    EXPECT_EQ(b[12], 0x04);
    EXPECT_EQ(b[17], 1);
    EXPECT_EQ(b[18], 0);
    EXPECT_EQ(b[19], 1);
    EXPECT_EQ(b[56], 1);
    EXPECT_EQ(b[58], 1);
    EXPECT_EQ(rec.Get<int32_t>(60), 0x0A0B0C0D);
    EXPECT_EQ(b[96], 1);
    EXPECT_EQ(b[97], 0);
    EXPECT_EQ(b[98], 1);
    EXPECT_EQ(b[99], 2);
    EXPECT_EQ(b[101], 1);
    // Compare slots carry nothing into a file.
    for (size_t at : {24u, 72u})
        for (size_t i = 0; i < 24; ++i)
            EXPECT_EQ(b[at + i], 0) << at + i;
}

TEST_F(SortingTest, SettingsRecordCarriesEveryMeaningfulByteAndKeepsTheBoundCompares) {
    TSortSettingsRec in;
    std::mt19937 random(5);
    for (size_t i = 0; i < TSortSettingsRec::kSize; ++i)
        in.Bytes()[i] = static_cast<uint8_t>(random());
    // Booleans are stored as 0 or 1; slots mean nothing.
    for (size_t i : {17u, 18u, 19u, 96u, 97u, 98u, 100u, 101u, 102u})
        in.Bytes()[i] &= 1;
    for (size_t level = 0; level < 3; ++level)
        for (size_t k = 0; k < 4; ++k)
            in.Bytes()[48 + 8 * level + k] &= 1;
    for (size_t at : {24u, 72u})
        for (size_t i = 0; i < 24; ++i)
            in.Bytes()[at + i] = 0;

    TSortSettings s;
    bool called = false;
    s.mainsorts[1] = [&](TQBBaseListObject*) {
        called = true;
        return 0;
    };
    s.SetStoredValues(in);
    EXPECT_TRUE(s.ToRecord() == in);
    ASSERT_TRUE(s.mainsorts[1]);
    s.mainsorts[1](nullptr);
    EXPECT_TRUE(called);
}

// ---- Levels ------------------------------------------------------------------------------------

struct TLevelCase {
    const char* name;
    std::vector<std::pair<TSortKey, bool>> levels; // key and ascending, per bound level
    TSortLevel available;
    int32_t sorted_levels; // levels whose order the result must show
};

TEST_F(SortingTest, LevelsOrderTheRowsAsFarAsTheyAreAvailableAndBound) {
    const std::vector<TLevelCase> cases = {
        {"word only", {{TSortKey::Word, true}}, 2, 1},
        {"word, frequency descending", {{TSortKey::Word, true}, {TSortKey::Frequency, false}}, 1, 2},
        {"frequency descending, word", {{TSortKey::Frequency, false}, {TSortKey::Word, true}}, 2, 2},
        {"three levels",
         {{TSortKey::Length, true}, {TSortKey::Frequency, false}, {TSortKey::Word, false}},
         2,
         3},
        {"level 1 bound but not available", {{TSortKey::Word, true}, {TSortKey::Frequency, true}}, 0, 1},
        {"word descending", {{TSortKey::Word, false}}, 0, 1},
    };
    for (const TLevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSortList list;
        FillRandom(list, 600, 17);
        for (TSortLevel level = 0; level < 3; ++level)
            list.UnbindLevel(level);
        for (size_t level = 0; level < c.levels.size(); ++level)
            list.SetLevel(static_cast<TSortLevel>(level), c.levels[level].first, c.levels[level].second);
        list.SetSortLevelsAvailable(c.available);
        list.ResetCounters();
        list.DoASort(-1, 0, list.Count() - 1, false);

        // Each row against the next: equal at every level before a level, the level in order.
        for (int32_t r = 0; r + 1 < list.Count(); ++r) {
            for (int32_t level = 0; level < c.sorted_levels; ++level) {
                const TSortLevel l = static_cast<TSortLevel>(level);
                list.SetBase(list.GetEntry(r + 1), l);
                list.compare_ID_with = r;
                const int32_t rc = list.SortSettings.mainsorts[l](list.GetEntry(r));
                const int32_t in_order = c.levels[level].second ? rc : -rc;
                ASSERT_LE(in_order, 0) << "rows " << r << " and " << r + 1 << " at level " << level;
                if (rc != 0)
                    break;
            }
        }
        // A level that is not sorted is never compared.
        for (size_t level = static_cast<size_t>(c.sorted_levels); level < c.levels.size(); ++level)
            EXPECT_EQ(list.compares[level], 0) << level;
    }
}

TEST_F(SortingTest, UnassignedRefinementsAreNotTried) {
    TSortList list;
    FillRandom(list, 200, 3);
    list.UnbindLevel(1);
    list.UnbindLevel(2);
    list.SetSortLevelsAvailable(2);
    list.DoASort(-1, 0, list.Count() - 1, false);
    const std::vector<UnicodeString> words = list.Words();
    EXPECT_TRUE(
        std::is_sorted(words.begin(), words.end(), [&](const UnicodeString& a, const UnicodeString& b) {
            return CompareStoredWords(list.LCID(), a, b) < 0;
        }));
    // The rows are in order now, so a sort makes the same compares each time; seeking the runs of
    // level 0 for a bound level 1 adds about one compare per row, an unbound one adds none.
    list.ResetCounters();
    list.DoASort(-1, 0, list.Count() - 1, false);
    const int32_t level0_only = list.compares[0];
    list.ResetCounters();
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_EQ(list.compares[0], level0_only);
    list.SetLevel(1, TSortKey::Frequency, true);
    list.ResetCounters();
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_GE(list.compares[0] - level0_only, list.Count() - 1);
}

TEST_F(SortingTest, ALevelTwoRunNeverSpansTwoLevelZeroRuns) {
    // The last row of "a" and the first of "b" share a frequency; level 2 (length descending)
    // must not carry "bb" in front of "a".
    TSortList list;
    list.AddEntry(u"b", 1);
    list.AddEntry(u"a", 1);
    list.AddEntry(u"bb", 1);
    list.AddEntry(u"a", 2);
    list.SetLevel(1, TSortKey::Frequency, false);
    list.SetLevel(2, TSortKey::Length, false);
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_EQ(list.WordsAndFreqs(),
              (std::vector<std::pair<UnicodeString, int32_t>>{{u"a", 2}, {u"a", 1}, {u"b", 1}, {u"bb", 1}}));
}

TEST_F(SortingTest, PrivateLevelComparesAgainstTheBaseEntrysDetails) {
    TSortList list;
    for (int32_t i = 0; i < 12; ++i)
        list.AddEntry(W("w") + UnicodeString(1, static_cast<char16_t>(u'a' + i)));
    for (int32_t i = 0; i < 12; ++i)
        list.SetMarcacao(i, static_cast<uint8_t>((i * 7) % 4));
    list.SetLevel(0, TSortKey::Mark, false);
    list.SortSettings.main_sort_is_alphabetical = false;
    list.SetLevel(1, TSortKey::Word, true);
    list.DoASort(-1, 0, list.Count() - 1, false);
    for (int32_t r = 0; r + 1 < list.Count(); ++r) {
        const uint8_t a = list.GetMarcacao(r), b = list.GetMarcacao(r + 1);
        ASSERT_GE(a, b) << r;
        if (a == b) {
            EXPECT_LT(CompareStoredWords(list.LCID(), SortEntry(list.GetEntry(r))->w,
                                         SortEntry(list.GetEntry(r + 1))->w),
                      0);
        }
    }
}

// ---- Ranges and what the list knows of its order ---------------------------------------------

TEST_F(SortingTest, AnEntryAddedAfterAnAlphabeticalSortIsStillFound) {
    TSortList list;
    for (const char16_t* w : {u"m", u"c", u"x", u"f", u"t", u"k"})
        list.AddEntry(w);
    list.DoAlphabeticalAscendingSort();
    ASSERT_TRUE(list.SortSettings.sort_is_alph_ascending);
    // Appended out of order: the list no longer says it is sorted, and the search scans.
    list.AddEntry(u"a");
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_EQ(list.Find_Word(u"a"), list.Count() - 1);
    EXPECT_EQ(list.Find_Word(u"k"), list.RowOf(u"k"));
    list.DoAlphabeticalAscendingSort();
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_EQ(list.Find_Word(u"a"), 0);
}

TEST_F(SortingTest, WholeListAlphabeticalSortLetsWordSearchesHalveAndARangeSortDoesNot) {
    TSortList list;
    for (int32_t i = 0; i < 64; ++i) {
        const std::string s = std::to_string(1000 - i);
        list.AddEntry(W("w") + W(s), i % 5);
    }
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    list.ResetCounters();
    EXPECT_EQ(list.Find_Word(u"w970"), list.RowOf(u"w970"));
    EXPECT_GE(list.RowOf(u"w970"), 0);
    EXPECT_LE(list.word_search_compares, 8);

    list.SetLevel(0, TSortKey::Frequency, true);
    const std::vector<UnicodeString> before = list.Words();
    list.DoASort(-1, 10, 20, false);
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_EQ(list.SortStart(), 10);
    EXPECT_EQ(list.SortFinish(), 20);
    const std::vector<UnicodeString> after = list.Words();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (i < 10 || i > 20) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    list.ResetCounters();
    EXPECT_EQ(list.Find_Word(u"w0999"), list.RowOf(u"w0999"));
    EXPECT_GT(list.word_search_compares, 8) << "a linear scan";
}

TEST_F(SortingTest, RefinementsStayInsideTheRangeAskedFor) {
    TSortList list;
    for (int32_t f : {5, 1, 4, 2, 3, 9, 8, 7})
        list.AddEntry(u"same", f);
    list.SetLevel(1, TSortKey::Frequency, true);
    list.DoASort(-1, 2, 5, false);
    std::vector<int32_t> freqs;
    for (auto& [w, f] : list.WordsAndFreqs())
        freqs.push_back(f);
    EXPECT_EQ(freqs, (std::vector<int32_t>{5, 1, 2, 3, 4, 9, 8, 7}));
}

TEST_F(SortingTest, EmptyAndSingleRowRangesOnlyRecordTheRequest) {
    TSortList list;
    list.AddEntry(u"b");
    list.AddEntry(u"a");
    for (auto [start, finish] : {std::pair{1, 1}, std::pair{1, 0}, std::pair{5, 9}}) {
        list.SetModified(false);
        list.DoASort(-1, start, finish, false);
        EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"b", u"a"}));
        EXPECT_EQ(list.SortStart(), start);
        EXPECT_EQ(list.SortFinish(), finish);
        EXPECT_FALSE(list.Modified());
        EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    }
    TSortList empty;
    empty.DoASort(-1, 0, -1, false);
    EXPECT_TRUE(empty.SortSettings.sort_is_alph_ascending);
}

// ---- Busy lists ----------------------------------------------------------------------------------

TEST_F(SortingTest, ASortRefusedWhileTheListIsBusyChangesNothing) {
    TSortList list;
    list.AddEntry(u"c");
    list.AddEntry(u"a");
    list.AddEntry(u"b");
    for (int i = 0; i < 3; ++i) {
        grid_head_type32 heading;
        list.GridHeadings().AddOne(heading);
    }
    list.SetLevel(0, TSortKey::Frequency, false);
    list.SortSettings.sort_is_alph_ascending = true; // as left by an earlier sort
    const TSortSettingsRec last = list.LastSortSettings.ToRecord();
    list.ResetCounters();
    list.SetListBusy(true);
    list.DoASort(2, 0, list.Count() - 1, true);
    list.SetListBusy(false);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"c", u"a", u"b"}));
    EXPECT_TRUE(list.LastSortSettings.ToRecord() == last);
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_FALSE(list.CanUnDo());
    EXPECT_EQ(list.GridHeadings().GetHeading(2).sort_marker(), 0);
    EXPECT_EQ(list.after_sorting, 0);
    EXPECT_EQ(list.compares[0], 0);
}

TEST_F(SortingTest, ARandomReductionLeavesTheListSortedAsItSays) {
    TSortList list;
    for (const char16_t* w : {u"m", u"c", u"x", u"a", u"q", u"f", u"t", u"b", u"k", u"z"})
        list.AddEntry(w);
    list.RandomReduceTo(6);
    const std::vector<UnicodeString> words = list.Words();
    ASSERT_EQ(words.size(), 6u);
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_FALSE(list.ListBusy());
    EXPECT_EQ(list.Find_Word(words[4]), 4);
}

TEST_F(SortingTest, ASecondSortAskedForFromAYieldIsRefused) {
    TSortList list;
    FillRandom(list, 300, 8);
    int32_t nested = 0;
    SetYieldHook([&] {
        if (nested++ == 0)
            list.DoASort(-1, 0, list.Count() - 1, true);
    });
    list.DoASort(-1, 0, list.Count() - 1, false);
    SetYieldHook(nullptr);
    EXPECT_EQ(list.after_sorting, 1);
    EXPECT_FALSE(list.CanUnDo());
    EXPECT_FALSE(list.ListBusy());
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
}

TEST_F(SortingTest, RowsTakenOutFromAYieldEndTheSortSafely) {
    TSortList list;
    FillRandom(list, 300, 9);
    int32_t yields = 0;
    SetYieldHook([&] {
        if (++yields == 5)
            list.Remove(list.Count() - 1);
    });
    list.DoASort(-1, 0, list.Count() - 1, false);
    SetYieldHook(nullptr);
    EXPECT_EQ(list.Count(), 299);
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_FALSE(list.ListBusy());
}

TEST_F(SortingTest, ACompareThatNeverAnswersEqualStaysInsideTheRows) {
    TSortList list;
    FillRandom(list, 500, 10);
    for (int32_t always : {-1, 1}) {
        list.SortSettings.mainsorts[0] = [always](TQBBaseListObject*) { return always; };
        list.DoASort(-1, 0, list.Count() - 1, false);
        EXPECT_EQ(list.Count(), 500);
    }
}

TEST_F(SortingTest, RowShapesThatDefeatAMiddlePivotStillSort) {
    // Organ-pipe rows make every middle pivot the largest row; the sort must neither go quadratic
    // nor deep, in either direction.
    TSortList list;
    const int32_t n = 20000;
    for (int32_t i = 0; i < n; ++i)
        list.AddEntry(u"x", i < n / 2 ? i : n - i);
    for (bool ascending : {true, false}) {
        list.SetLevel(0, TSortKey::Frequency, ascending);
        list.ResetCounters();
        list.DoASort(-1, 0, n - 1, false);
        EXPECT_LT(list.compares[0], 100 * n);
        const auto rows = list.WordsAndFreqs();
        for (int32_t r = 0; r + 1 < n; ++r)
            ASSERT_TRUE(ascending ? rows[r].second <= rows[r + 1].second
                                  : rows[r].second >= rows[r + 1].second)
                << r;
    }
}

// ---- Progress, headings and the last settings --------------------------------------------------

TEST_F(SortingTest, TheLevelMessageShowsForMoreThan5000Rows) {
    for (int32_t rows : {5000, 5001}) {
        SCOPED_TRACE(rows);
        auto sink = std::make_unique<TRecordingProgressSink>();
        TRecordingProgressSink* recorded = sink.get();
        SetProgressSink(std::move(sink));
        ProgressObject().Show(TShellOrTool::Tool);
        TSortList list;
        FillRandom(list, rows, 4);
        list.SetLevel(1, TSortKey::Frequency, true);
        list.DoASort(-1, 0, rows - 1, false);
        std::vector<UnicodeString> messages;
        for (const auto& e : recorded->OfKind(TProgressKind::ShortMessage))
            messages.push_back(e.ShortMessage);
        if (rows == 5000)
            EXPECT_TRUE(messages.empty());
        else
            EXPECT_EQ(messages, (std::vector<UnicodeString>{u"Sort : 1", u"Sort : 2"}));
        ResetProgressForTests();
    }
}

TEST_F(SortingTest, ASortMarksTheColumnAndRemembersItsSettings) {
    TSortList list;
    FillRandom(list, 20, 2);
    for (int i = 0; i < 4; ++i)
        list.GridHeadings().AddOne(grid_head_type32());
    list.SetLevel(0, TSortKey::Frequency, false);
    list.DoASort(3, 0, list.Count() - 1, false);
    EXPECT_EQ(list.GridHeadings().GetHeading(3).sort_marker(), 1);
    EXPECT_EQ(list.GridHeadings().GetHeading(0).sort_marker(), 0);
    EXPECT_TRUE(list.LastSortSettings.ToRecord() == list.SortSettings.ToRecord());
    EXPECT_EQ(list.after_sorting, 1);
    EXPECT_TRUE(list.Modified());

    list.DoAlphabeticalAscendingSort();
    EXPECT_EQ(list.Key(0), TSortKey::Word);
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    // Once for each sort.
    EXPECT_EQ(list.after_sorting, 2);
}

TEST_F(SortingTest, TopIdenticallySortedFindsTheLeadingRun) {
    TSortList list;
    EXPECT_EQ(list.TopIdenticallySorted(0), -1);
    for (int32_t f : {4, 4, 4, 2, 4})
        list.AddEntry(u"w", f);
    list.SetLevel(1, TSortKey::Frequency, true);
    EXPECT_EQ(list.TopIdenticallySorted(0), 4);
    EXPECT_EQ(list.TopIdenticallySorted(1), 2);
    list.UnbindLevel(2);
    EXPECT_EQ(list.TopIdenticallySorted(2), -1);
    EXPECT_THROW(list.TopIdenticallySorted(3), EListError);
}

// ---- Compare helpers ---------------------------------------------------------------------------

TEST_F(SortingTest, EmptyCategoriesSortLastInBothDirections) {
    TSortList list;
    const std::vector<std::pair<UnicodeString, TStringColumnAndColourRec>> rows = {
        {u"p", {3, 0, u"noun"}}, {u"q", {}}, {u"r", {3, 0, u"adj"}}, {u"s", {}}, {u"t", {3, 0, u"verb"}},
        {u"u", {3, 5, u"adj"}}};
    for (const auto& [word, category] : rows) {
        TSortEntry* e = list.AddEntry(word);
        if (!category.text.empty())
            e->SetCategory(category);
    }
    list.current_sort_column = 3;
    list.SetLevel(0, TSortKey::Category, true);
    list.SetLevel(1, TSortKey::Word, true);
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"r", u"u", u"p", u"t", u"q", u"s"}));
    list.SetSortAscends(0, false);
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"t", u"p", u"u", u"r", u"q", u"s"}));
    EXPECT_EQ(list.CategorySortKey(list.RowOf(u"u"), 3), u"adj5");
    EXPECT_EQ(list.CategorySortKey(list.RowOf(u"r"), 3), u"adj0");
    EXPECT_EQ(list.CategorySortKey(list.RowOf(u"q"), 3), u"");
    EXPECT_THROW(list.CategorySortKey(6, 3), EAssertionFailed);
}

TEST_F(SortingTest, CompareHelpersAnswerTheEntryAgainstTheBase) {
    TSortList list;
    list.base_compare_int = 5;
    list.base_compare_float = 2.5f;
    list.base_compare_ansistring = "b\xE9";
    list.base_compare_widestring = u"mid";
    list.SetSortAscends(0, true);
    struct TCase {
        const char* what;
        int32_t got;
        int32_t expected;
    };
    const std::vector<TCase> cases = {
        {"int below", list.IntegerComparison(4), -1},
        {"int equal", list.IntegerComparison(5), 0},
        {"int above", list.IntegerComparison(6), 1},
        {"swapped", TQBBaseDataClass::IntegerComparisonSwapped(1), -1},
        {"float below", list.FloatComparison(2.0f), -1},
        {"float equal", list.FloatComparison(2.5f), 0},
        {"float above", list.FloatComparison(3.0f), 1},
        {"no number before a number", list.FloatComparison(std::numeric_limits<float>::quiet_NaN()), -1},
        {"ansi high byte after", list.AnsiStringComparison("b\xFF"), 1},
        {"ansi shorter", list.AnsiStringComparison("b"), -1},
        {"ansi equal", list.AnsiStringComparison("b\xE9"), 0},
        {"wide before", list.WideStringComparison(u"alpha"), -1},
        {"wide after", list.WideStringComparison(u"zeta"), 1},
        {"empty last: empty entry", list.EmptyLastStringComparison(u""), 1},
        {"empty last: text", list.EmptyLastStringComparison(u"alpha"), -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    list.base_compare_float = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(list.FloatComparison(-1e30f), 1);
    EXPECT_EQ(list.FloatComparison(std::numeric_limits<float>::quiet_NaN()), 0);
    list.base_compare_widestring.clear();
    EXPECT_EQ(list.EmptyLastStringComparison(u"zzz"), -1);
    EXPECT_EQ(list.EmptyLastStringComparison(u""), 0);
}

TEST_F(SortingTest, ReversedWordsKeepSurrogatePairsWhole) {
    UnicodeString out;
    ReverseByCodePoints(u"ab\U0001D11Ec", out);
    EXPECT_EQ(out, u"c\U0001D11Eba");
    ReverseByCodePoints(u"", out);
    EXPECT_EQ(out, u"");

    TSortList list;
    for (const char16_t* w : {u"walking", u"sing", u"talked", u"king", u"bed"})
        list.AddEntry(w);
    list.SetLevel(0, TSortKey::Reversed, true);
    list.DoASort(-1, 0, list.Count() - 1, false);
    // By their reversed letters: "deb", "deklat", "gnik", "gniklaw", "gnis".
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"bed", u"talked", u"king", u"walking", u"sing"}));
}

TEST_F(SortingTest, LengthAndJoinedCountCompares) {
    TSortList list;
    for (const char16_t* w : {u"ccc", u"a", u"bb", u"dddd"})
        list.AddEntry(w);
    list.SetLevel(0, TSortKey::Length, true);
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"bb", u"ccc", u"dddd"}));

    ASSERT_TRUE(list.Join(3, 0, false));
    ASSERT_TRUE(list.Join(3, 1, false));
    EXPECT_FALSE(list.Join(2, 0, false)) << "row 0 is joined elsewhere already";
    list.SetLevel(0, TSortKey::Joined, false);
    list.SetLevel(1, TSortKey::Word, true);
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"dddd", u"a", u"bb", u"ccc"}));
}

} // namespace
} // namespace phrasel
