// Matching list cells against typed search words through the short-text engine, and the match
// pass of a result list by pattern with the matcher installed.

#include "text/entry_matcher_impl.h"

#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "framework/entry_matcher.h"
#include "framework/undo.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_store.h"
#include "tests/framework/test_lists.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing::TTestWordList;

// Checks the search-word matcher on single cells, over the rows of a list, and through the pattern
// pass that deletes and restores rows. The fixture puts global settings, runtime and matcher
// factory into a known state before each test and hands the former factory back afterwards. Tests
// of the pattern pass must install the matcher and store a pattern before they call CheckMatches.
class EntryMatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
        // The empty factory means a test that needs the matcher has to install it itself; the
        // returned one is kept for TearDown.
        fFormer = InstallEntryPatternMatcherFactory({});
    }
    void TearDown() override {
        InstallEntryPatternMatcherFactory(std::move(fFormer));
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
    }
    // A failed ASSERT here leaves only this helper, so the calling test still runs on. The action
    // is stored as one digit, so it must lie in 0 to 9.
    static void SetPatternChoice(int32_t action, UnicodeStringView pattern) {
        TSettingsStore& store = SettingsLibrary().Settings();
        ASSERT_TRUE(store.SetValue("tool 1", "match_basis", u"1"));
        ASSERT_TRUE(
            store.SetValue("tool 1", "match_action", UnicodeString(1, static_cast<char16_t>(u'0' + action))));
        ASSERT_TRUE(store.SetValue("tool 1", "match_pattern", QuotedValue(pattern)));
    }
    // Gathers column 1 of the deleted rows. Being a set, it ignores row order and would merge
    // equal words, so test rows need distinct ones.
    static std::set<UnicodeString> Deleted(const TTestWordList& list) {
        std::set<UnicodeString> words;
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.GetDeleted(i))
                words.insert(list.GetCellAsString(i, 1));
        return words;
    }

    testing_support::TTempHome fHome{testing_support::TXdgFolders::kInside, "phrasel_entry_matcher"};
    TEntryPatternMatcherFactory fFormer;
};

TEST_F(EntryMatcherTest, TypedPatternsAgainstCellTexts) {
    struct Case {
        UnicodeString pattern, cell;
        bool found;
    };
    // A plain word must match a whole word, so "cat" misses "concat" until a star opens that end.
    // Case counts only between == marks, and a slash separates alternatives.
    const Case cases[] = {
        {u"cat", u"the cat", true},          {u"cat", u"concat", false},   {u"*cat", u"concat", true},
        {u"cat*", u"catalogue", true},       {u"CAT", u"Cat", true},       {u"==Cat==", u"cat", false},
        {u"==Cat==", u"Cat", true},          {u"dog/cat", u"a cat", true}, {u"dog/cat", u"a bird", false},
        {u"in spite", u"in spite of", true}, {u"c*t", u"the coat", true},  {u"c?t", u"cut", true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TEntryPatternMatcher> matcher = MakeSearchWordEntryMatcher(c.pattern, 0x0409);
        EXPECT_EQ(matcher->AnyFoundIn(c.cell, 0x0409), c.found)
            << UnicodeToUTF8(c.pattern) << " in " << UnicodeToUTF8(c.cell);
    }
    // An empty pattern holds no words and finds nothing, rather than matching every cell.
    EXPECT_EQ(MakeSearchWordEntryMatcher(u"", 0x0409)->Count(), 0);
    EXPECT_FALSE(MakeSearchWordEntryMatcher(u"", 0x0409)->AnyFoundIn(u"anything", 0x0409));
}

TEST_F(EntryMatcherTest, ItemsWhichMatchWithTheCallersSearchWords) {
    TSearchWordItems items(ignore_tag_type{}, 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(u"*ing"));
    ASSERT_TRUE(items.AddASearchWord(u"un*"));
    TSearchWordEntryMatcher matcher(items);
    TTestWordList list;
    list.AddWords({u"sing", u"undo", u"table", u"walking", u"bring"});
    list.SetEntryDeleted(4, true);
    // Either word suffices: "*ing" finds rows 0 and 3, "un*" row 1. Deleted row 4 also matches,
    // but appears only when the last argument is true.
    EXPECT_EQ(list.ItemsWhichMatch(matcher, 0x0409, 1, false), (TQBLongintList{0, 1, 3}));
    EXPECT_EQ(list.ItemsWhichMatch(matcher, 0x0409, 1, true), (TQBLongintList{0, 1, 3, 4}));
}

TEST_F(EntryMatcherTest, PatternActionTwoOnFiveRowsRestoresWhatMatchesAndUndoes) {
    InstallSearchWordEntryMatcher();
    SetPatternChoice(2, u"*at");
    TTestWordList list;
    list.AddWords({u"ant", u"cat", u"dog", u"hat", u"emu"});
    list.SetEntryDeleted(3, true); // a matching row deleted before is restored
    // The answer counts the matching rows, cat and hat, not the four rows whose state changes.
    EXPECT_EQ(list.CheckMatches(), 2);
    EXPECT_EQ(Deleted(list), (std::set<UnicodeString>{u"ant", u"dog", u"emu"}));
    // Undoing everything brings back the state before the pass, with hat deleted. The ASSERT stops
    // the loop if an undo fails.
    while (list.CanUnDo())
        ASSERT_TRUE(list.Undo());
    EXPECT_EQ(Deleted(list), (std::set<UnicodeString>{u"hat"}));
}

} // namespace
} // namespace phrasel
