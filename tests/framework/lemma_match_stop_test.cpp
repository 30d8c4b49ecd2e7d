// The lemma, match and stop passes, matching rows by search words (through a fake matcher),
// duplicates and merging.

#include "framework/lemma_match_stop.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/entry_matcher.h"
#include "framework/result_list.h"
#include "framework/undo.h"
#include "platform/codepage.h"
#include "platform/lemmatiser.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

// A word in column 1, a tag in column 2, a frequency and a midpoint; two entries are duplicates
// when word and midpoint are the same.
class TLmsEntry : public TQBBaseListObject {
public:
    // Counts the entries alive, together with the destructor. TearDown compares the count with
    // zero, so an entry that is leaked or still held by an undo action after its list has gone
    // shows up there.
    TLmsEntry(TQBBaseDataClass* AParent, bool using_Unicode) : TQBBaseListObject(AParent, using_Unicode) {
        ++Live;
    }
    ~TLmsEntry() override { --Live; }

    UnicodeString GetAWordAsString(int32_t, int32_t ColNum, bool) override {
        return ColNum == 1 ? w : (ColNum == 2 ? tag : UnicodeString());
    }
    void SetAWordAsString(int32_t, int32_t ColNum, UnicodeStringView Value, bool) override {
        if (ColNum == 1)
            w = Value;
    }
    UnicodeStringView ThisListsMainWord() override { return w; }
    int32_t ThisListsConcordanceMidpoint() override { return midpoint; }
    uint32_t WordFrequency() override { return freq; }
    // The cast is unchecked, so both entries must be of this class, as they are in a TLmsList. The
    // flag is ignored.
    bool Duplicates(TQBBaseListObject& Another, bool) override {
        auto& other = static_cast<TLmsEntry&>(Another);
        return other.w == w && other.midpoint == midpoint;
    }
    // Converts nothing and just notes the code page, so that the merge test can see which entries
    // were asked to convert. The value 0 means that it was not called.
    void ConvertToUnicode(int32_t cp) override { converted_from = cp; }

    static inline int32_t Live = 0;
    UnicodeString w;
    UnicodeString tag;
    uint32_t freq = 1;
    int32_t midpoint = 0;
    int32_t converted_from = 0;
};

// An unchecked cast that is valid only for entries made by a TLmsList, whose entry class is
// TLmsEntry.
TLmsEntry* Entry(TQBBaseListObject* e) {
    return static_cast<TLmsEntry*>(e);
}

class TLmsList : public TQBBaseList {
public:
    explicit TLmsList(bool in_unicode = true, uint16_t codepage = 1252)
        : TQBBaseList(EntriesClassOf<TLmsEntry>(), 13, in_unicode, codepage, 0x0409, 0, 0) {
        // The stored functions hold a pointer to this list, so a list must stay where it was made:
        // a copy or a moved list would go on calling into the old one. The entry's word is
        // compared with base_compare_pointer, which SetBase fills in beforehand.
        CompareWordsFunct = [this](TQBBaseListObject* e) {
            return comparefunct(LCID(), Entry(e)->w, base_compare_pointer);
        };
        FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
            return PosWordComparison(Entry(e)->w, at_start, at_end, is_number);
        };
        // Comes last, when both functions above have been set.
        AfterConstruction();
    }

    // Sets up just the first sort level, with the same comparison as CompareWordsFunct. Searching
    // by word relies on the rows being in the order that this comparison gives.
    void EnsureAlphabeticalAscendingSort() override {
        SortSettings.mainsorts[0] = [this](TQBBaseListObject* e) {
            return comparefunct(LCID(), Entry(e)->w, base_compare_pointer);
        };
        SortSettings.ascending_orders[0] = true;
        SortSettings.SortLevelsAvailable = 0;
        SetMainSortAlphabetical(true);
    }
    void SetBase(TQBBaseListObject* p, TSortLevel) override { base_compare_pointer = Entry(p)->w; }
    void AdjustStopListWordLengths(TQBBaseListObject* entry) override {
        // Lengths above 50 share the last slot: a word of 60 letters counts at 50, one of 3
        // letters at 3.
        ++stoplist_wordlengths[std::min<size_t>(Entry(entry)->w.size(), 50)];
    }

    // AddWordEntry gives a row number, which GetEntry turns into the entry. The pointer stays the
    // list's property; a row number, in contrast, goes out of date as soon as the list is sorted.
    TLmsEntry* AddEntry(UnicodeStringView word, uint32_t freq = 1, int32_t midpoint = 0) {
        TLmsEntry* e = Entry(GetEntry(AddWordEntry(word)));
        e->freq = freq;
        e->midpoint = midpoint;
        return e;
    }
    void AddWords(std::initializer_list<UnicodeStringView> words) {
        for (UnicodeStringView word : words)
            AddEntry(word);
    }
    std::vector<UnicodeString> Words() const {
        std::vector<UnicodeString> result;
        for (int32_t i = 0; i < Count(); ++i)
            result.push_back(Entry(GetEntry(i))->w);
        return result;
    }
    // Searches row by row and returns the first match or -1. It does not depend on the sort order,
    // so it can be used before and after a pass, but its result holds only until the rows next
    // move.
    int32_t RowOf(UnicodeStringView word) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (Entry(GetEntry(i))->w == word)
                return i;
        return -1;
    }
    // The words of the rows whose flag is set.
    std::set<UnicodeString> Flagged(bool deleted) const {
        // The result is a set, so it does not depend on the row order, but rows with the same word
        // count once.
        std::set<UnicodeString> result;
        for (int32_t i = 0; i < Count(); ++i)
            if (deleted ? GetDeleted(i) : GetMatched(i))
                result.insert(Entry(GetEntry(i))->w);
        return result;
    }
    // Returns the number of actions undone, by which the tests check that a pass was recorded as
    // one step. An undo that fails ends the loop, which would otherwise run for ever while CanUnDo
    // stays true.
    int32_t UndoAll() {
        int32_t n = 0;
        while (CanUnDo() && Undo())
            ++n;
        return n;
    }
};

// Matches a cell whose text holds the pattern; counts its calls.
class TFakeMatcher : public TEntryPatternMatcher {
public:
    explicit TFakeMatcher(UnicodeString pattern) : fPattern(std::move(pattern)) {}
    int32_t Count() const override { return fPattern.empty() ? 0 : 1; }
    // The test for an empty pattern is needed because find gives position 0 for an empty string,
    // which would make a blank pattern match each cell. The search is for a plain substring and
    // heeds case.
    bool AnyFoundIn(UnicodeStringView cell_text, uint32_t) override {
        ++calls;
        return !fPattern.empty() && cell_text.find(fPattern) != UnicodeStringView::npos;
    }
    int32_t calls = 0;

private:
    UnicodeString fPattern;
};

std::string Utf8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// The word lists, the match settings and the matcher factory are shared outside the result lists,
// so the fixture clears them before and after each test. It also keeps the factory that was
// installed before and puts it back.
class LemmaMatchStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        TLmsEntry::Live = 0;
        ClearLists();
        SetMatchChoice(0, 0, u"");
        // Installing an empty factory takes away whatever was there and returns it. A test that
        // needs a matcher has to install the fake one itself.
        fFormerFactory = InstallEntryPatternMatcherFactory({});
    }
    void TearDown() override {
        ClearLists();
        SetMatchChoice(0, 0, u"");
        InstallEntryPatternMatcherFactory(std::move(fFormerFactory));
        ResetRuntimeForTests();
        // The lists made in a test body have been destroyed by the time TearDown runs, so entries
        // still alive here are held by something else or were lost.
        EXPECT_EQ(TLmsEntry::Live, 0) << "entries outlived their lists";
    }
    static void ClearLists() {
        for (int32_t kind = 0; kind < kLemmatiserListKinds; ++kind)
            ClearOne(kToolConcordance, kind);
    }
    // Writes the choice through the settings store and then reads it back through the functions
    // the passes use, so a wrong key or a quoting error fails here. Basis and action are stored as
    // one character, '0' plus the value, which limits them to 0 to 9.
    static void SetMatchChoice(int32_t basis, int32_t action, UnicodeStringView pattern) {
        TSettingsStore& store = SettingsLibrary().Settings();
        ASSERT_TRUE(
            store.SetValue("tool 1", "match_basis", UnicodeString(1, static_cast<char16_t>(u'0' + basis))));
        ASSERT_TRUE(
            store.SetValue("tool 1", "match_action", UnicodeString(1, static_cast<char16_t>(u'0' + action))));
        ASSERT_TRUE(store.SetValue("tool 1", "match_pattern", QuotedValue(pattern)));
        ASSERT_EQ(GetMatchActionWanted(kToolConcordance), action);
        ASSERT_EQ(GetMatchFiftyWidechar(kToolConcordance), pattern);
    }
    // Goes through a real file, since the lists are loaded by path. The kind is part of the file
    // name, so lists of different kinds do not overwrite each other, and the loader's own message
    // is shown if it fails.
    void LoadList(int32_t kind, const std::string& text) {
        const std::filesystem::path path = fTemp.Path() / ("list" + std::to_string(kind) + ".txt");
        testing_support::SpitFile(path, text);
        TLemmatiserLoadReport report;
        ASSERT_TRUE(LoadedOne(kToolConcordance, UTF8ToUnicode(path.string()), kind, nullptr, nullptr, 0x0409,
                              &report))
            << Utf8(report.fError);
    }
    void InstallFakeMatcher() {
        InstallEntryPatternMatcherFactory([](UnicodeStringView pattern, uint32_t) {
            return std::make_unique<TFakeMatcher>(UnicodeString(pattern));
        });
    }

    // Lives as long as the fixture, so the files that a test loads its lists from stay on disk
    // until after TearDown.
    testing_support::TTempFolder fTemp{"phrasel-lemmas"};
    TEntryPatternMatcherFactory fFormerFactory;
};

// ---- Lemmas --------------------------------------------------------------------------------------

TEST_F(LemmaMatchStopTest, LemmaFormsAreJoinedUnderTheirHeadsAndAMissingHeadIsAdded) {
    // Covers three cases in one pass: "go" has its head in the list, "see" has forms but no head
    // and is added, and "fish" has neither and is left out. Six words and one added head give the
    // seven rows below.
    TLmsList list;
    list.AddWords({u"went", u"go", u"seen", u"cat", u"saw", u"gone"});
    LoadList(kLemmaList, "go -> went, gone\nsee -> saw, seen\nfish -> fishes\n");

    list.CheckLemmas(false);

    EXPECT_EQ(list.lemma_entries_added, 1);
    EXPECT_EQ(list.Words(),
              (std::vector<UnicodeString>{u"cat", u"go", u"gone", u"saw", u"see", u"seen", u"went"}));
    // A row without a join list gives a null pointer and so an empty result. The row is looked up
    // by word each time, because the pass has sorted the list.
    const auto joined = [&](UnicodeStringView head) {
        std::vector<UnicodeString> words;
        if (const TJoinlist* join = list.GetJoinList(list.RowOf(head)))
            for (const TQBEntryRef& e : *join)
                words.push_back(Entry(e.get())->w);
        return words;
    };
    EXPECT_EQ(joined(u"go"), (std::vector<UnicodeString>{u"went", u"gone"}));
    // Both forms of the missing head, in the order the list gave them.
    EXPECT_EQ(joined(u"see"), (std::vector<UnicodeString>{u"saw", u"seen"}));
    // A form that was joined stays in the list as a row of its own and is only flagged.
    EXPECT_TRUE(list.GetJoinedElsewhere(list.RowOf(u"seen")));
    EXPECT_FALSE(list.GetJoinedElsewhere(list.RowOf(u"cat")));
    // The heads waiting to be added must be cleared after the pass, or the next one could add them
    // again.
    EXPECT_EQ(list.TempLemmaAddList.Count(), 0);
}

// A head is added only for the sake of a form that is in the list. Here y and z are both missing,
// so x is not added, but the rows are still sorted.
TEST_F(LemmaMatchStopTest, LemmaPairsWhoseFormIsMissingChangeNothing) {
    TLmsList list;
    list.AddWords({u"b", u"a"});
    LoadList(kLemmaList, "x -> y, z\n");
    list.CheckLemmas(false);
    EXPECT_EQ(list.lemma_entries_added, 0);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b"}));
    EXPECT_EQ(list.JoinedCount(0) + list.JoinedCount(1), 0);
}

// The rows of a list with what undo must give back: word, joined-elsewhere flag, join list words.
struct TLemmaRowState {
    UnicodeString word;
    bool joined_elsewhere = false;
    std::vector<UnicodeString> joined;
    bool operator==(const TLemmaRowState&) const = default;
};

// Copies the words instead of keeping pointers, so a snapshot stays as it was while the pass, the
// undo and the redo change the list. Comparing two snapshots compares the row order too.
std::vector<TLemmaRowState> RowStates(const TLmsList& list) {
    std::vector<TLemmaRowState> rows;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TLemmaRowState row{Entry(list.GetEntry(i))->w, list.GetJoinedElsewhere(i), {}};
        if (const TJoinlist* join = list.GetJoinList(i))
            for (const TQBEntryRef& e : *join)
                row.joined.push_back(Entry(e.get())->w);
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST_F(LemmaMatchStopTest, UndoOfALemmaPassGivesBackTheListBeforeAndRedoTheListAfter) {
    TLmsList list;
    list.AddWords({u"went", u"go", u"seen", u"cat", u"saw", u"gone", u"sawn"});
    // "saw" carries a join of its own, which the pass moves under the new head "see".
    list.DoAlphabeticalAscendingSort();
    ASSERT_TRUE(list.Join(list.RowOf(u"saw"), list.RowOf(u"sawn"), false));
    const std::vector<TLemmaRowState> before = RowStates(list);
    const int32_t count_before = list.Count();
    LoadList(kLemmaList, "go -> went, gone\nsee -> saw, seen\n");

    list.CheckLemmas(false);
    const std::vector<TLemmaRowState> after = RowStates(list);
    ASSERT_EQ(list.Count(), count_before + 1);
    ASSERT_EQ(list.JoinedCount(list.RowOf(u"see")), 3); // saw, sawn, seen
    // Adding the head, moving the older join of "saw" and joining the forms are recorded as one
    // action, so one undo has to take back the lot.
    ASSERT_EQ(list.UndoList->Actions().size(), 1u);
    EXPECT_EQ(list.LastUndoAction(), Format(_QBUndo, {_QBLemmas}));

    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(RowStates(list), before);
    EXPECT_EQ(list.Count(), count_before);
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    // The sorted search must work on the restored list as well: the added head has to be gone, and
    // after the redo it has to be found again.
    EXPECT_EQ(list.Find_WordStr(u"see", false), -1);

    ASSERT_TRUE(list.Redo());
    EXPECT_EQ(RowStates(list), after);
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_GE(list.Find_WordStr(u"see", false), 0);

    // Every form is joined already: a second pass changes nothing and records nothing.
    list.CheckLemmas(false);
    EXPECT_EQ(RowStates(list), after);
    EXPECT_EQ(list.UndoList->Actions().size(), 1u);

    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(RowStates(list), before);
}

// ---- Match list ------------------------------------------------------------------------------------

TEST(MatchListWord, ShapesOfTheWords) {
    // Column by column: the typed word, what remains of it, and the flags. The asterisks are taken
    // off and tell which end is open, so "*ing" is bound to the end only, while "#1" keeps its
    // sign.
    struct Case {
        UnicodeString typed, word;
        bool exact, at_start, at_end, is_number;
    };
    const Case cases[] = {
        {u"table", u"table", true, true, true, false}, {u"*ing", u"ing", false, false, true, false},
        {u"un*", u"un", false, true, false, false},    {u"*ab*", u"ab", false, false, false, false},
        {u"#1", u"#1", false, true, true, true},       {u"*", u"", false, false, false, false},
    };
    for (const Case& c : cases) {
        const TMatchListWord w = ParseMatchListWord(c.typed);
        EXPECT_EQ(w.word, c.word) << Utf8(c.typed);
        EXPECT_EQ(w.exact, c.exact) << Utf8(c.typed);
        // For an exact word the other three flags are not compared, since the whole word decides.
        if (!c.exact) {
            EXPECT_EQ(w.at_start, c.at_start) << Utf8(c.typed);
            EXPECT_EQ(w.at_end, c.at_end) << Utf8(c.typed);
            EXPECT_EQ(w.is_number, c.is_number) << Utf8(c.typed);
        }
    }
}

TEST_F(LemmaMatchStopTest, MatchWordsFindTheExpectedRows) {
    struct Case {
        std::string match_list;
        std::set<UnicodeString> matched;
    };
    // The words include near misses: "ingot" has "ing" at the wrong end for "*ing", and "table"
    // has "ab" inside, so it matches "*ab*" but not a pattern bound to the start.
    const Case cases[] = {
        {"*ing", {u"sing", u"walking"}},
        {"un*", {u"undo", u"unable"}},
        {"*ab*", {u"unable", u"table", u"abc"}},
        {"#1", {u"r2d2"}},
        {"TABLE", {u"table"}}, // exact words ignore case
        {"*ING", {}},          // patterns do not
        {"nothing", {}},
    };
    // Each case has a new list of rows, and the match list loaded for it takes the place of the
    // one before.
    for (const Case& c : cases) {
        TLmsList list;
        list.AddWords({u"sing", u"walking", u"undo", u"unable", u"table", u"abc", u"r2d2", u"ingot"});
        LoadList(kMatchList, c.match_list + "\n");
        SetMatchChoice(0, 0, u"");
        EXPECT_EQ(list.CheckMatches(), static_cast<int32_t>(c.matched.size())) << c.match_list;
        EXPECT_EQ(list.Flagged(false), c.matched) << c.match_list;
        EXPECT_TRUE(list.Flagged(true).empty());
        // One action: its undo clears every flag it set.
        if (!c.matched.empty()) {
            // However many rows were flagged, they are one step for the user, so a single undo
            // must clear them.
            EXPECT_EQ(list.UndoAll(), 1) << c.match_list;
            EXPECT_TRUE(list.Flagged(false).empty()) << c.match_list;
        }
    }
}

TEST_F(LemmaMatchStopTest, ActionTwoOnFiveRowsDeletesTheRowsThatDoNotMatch) {
    TLmsList list;
    list.AddWords({u"e", u"c", u"a", u"d", u"b"});
    LoadList(kMatchList, "b\nd\n");
    SetMatchChoice(0, 2, u"");
    // The result is the number of rows that matched, 2, and not the 3 that were deleted.
    EXPECT_EQ(list.CheckMatches(), 2);
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b", u"c", u"d", u"e"}));
    EXPECT_EQ(list.Flagged(true), (std::set<UnicodeString>{u"a", u"c", u"e"}));
    EXPECT_EQ(list.UndoAll(), 1);
    EXPECT_TRUE(list.Flagged(true).empty());
}

TEST_F(LemmaMatchStopTest, ActionTwoRestoresAMatchingRowThatWasDeletedAndItsUndoPutsItBack) {
    TLmsList list;
    list.AddWords({u"a", u"b", u"c"});
    // Row 1 is "b" and remains so after the sort, since the words were added in alphabetical
    // order.
    list.SetEntryDeleted(1, true);
    LoadList(kMatchList, "b\n");
    SetMatchChoice(0, 2, u"");
    EXPECT_EQ(list.CheckMatches(), 1);
    // Action 2 sets the deleted flag both ways: "b" matches and is restored, the others do not and
    // are deleted. Its undo must therefore remember the old flag of each row and not simply clear
    // them.
    EXPECT_EQ(list.Flagged(true), (std::set<UnicodeString>{u"a", u"c"}));
    list.UndoAll();
    EXPECT_EQ(list.Flagged(true), (std::set<UnicodeString>{u"b"}));
}

TEST_F(LemmaMatchStopTest, OtherActionsAndTheirUndo) {
    struct Case {
        int32_t action;
        std::set<UnicodeString> deleted, matched;
    };
    const Case cases[] = {
        {1, {u"b", u"d"}, {u"c"}}, {3, {}, {}}, // the match list's rows lose their flag
    };
    for (const Case& c : cases) {
        TLmsList list;
        list.AddWords({u"a", u"b", u"c", u"d"});
        list.SetMatched(2, true); // c
        list.SetMatched(1, true); // b
        LoadList(kMatchList, "b\nd\n*c\n");
        SetMatchChoice(0, c.action, u"");
        // Counts the matching rows b, c and d for both actions. For action 3 that includes "d",
        // which had no flag to lose.
        EXPECT_EQ(list.CheckMatches(), 3) << c.action;
        if (c.action == 1) {
            EXPECT_EQ(list.Flagged(true), (std::set<UnicodeString>{u"b", u"c", u"d"}));
        } else {
            EXPECT_TRUE(list.Flagged(false).empty());
        }
        // The flags set by hand on b and c have to come back, whether the action deleted the rows
        // or cleared their flags.
        list.UndoAll();
        EXPECT_TRUE(list.Flagged(true).empty()) << c.action;
        EXPECT_EQ(list.Flagged(false), (std::set<UnicodeString>{u"b", u"c"})) << c.action;
    }
}

TEST_F(LemmaMatchStopTest, ActionFourAndAMissingMatchListChangeNothing) {
    for (const int32_t action : {4, 2}) {
        TLmsList list;
        list.AddWords({u"b", u"a"});
        // Removes the list loaded by the first round, so that action 2 runs without one. Without a
        // list no row matches, and action 2 must not take that as a reason to delete them all.
        ClearLists();
        if (action == 4)
            LoadList(kMatchList, "a\n");
        SetMatchChoice(0, action, u"");
        EXPECT_EQ(list.CheckMatches(), 0);
        EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b"})) << "sorted all the same";
        EXPECT_TRUE(list.Flagged(true).empty());
        EXPECT_TRUE(list.Flagged(false).empty());
        EXPECT_FALSE(list.CanUnDo());
    }
}

// ---- Matching by pattern (fake matcher) ------------------------------------------------------------

TEST_F(LemmaMatchStopTest, ItemsWhichMatchHonoursIncludingDeleted) {
    TLmsList list;
    list.AddWords({u"cat", u"dog", u"catalogue", u"bird"});
    list.SetEntryDeleted(2, true);
    TFakeMatcher matcher(u"cat");
    // The matches are given as row numbers, here rows 0 and 2. Row 2 is deleted, so it drops out
    // when the last argument is false.
    EXPECT_EQ(list.ItemsWhichMatch(matcher, 0x0409, 1, true), (TQBLongintList{0, 2}));
    EXPECT_EQ(list.ItemsWhichMatch(matcher, 0x0409, 1, false), (TQBLongintList{0}));
}

TEST_F(LemmaMatchStopTest, ItemsWhichMatchBreakdownTestsOnlyRowsOfTheBreakdownValueDeletedOrNot) {
    TLmsList list;
    list.AddWords({u"cat", u"cat", u"cats", u"dog"});
    Entry(list.GetEntry(0))->tag = u"noun";
    Entry(list.GetEntry(1))->tag = u"verb";
    Entry(list.GetEntry(2))->tag = u"noun";
    Entry(list.GetEntry(3))->tag = u"noun";
    list.SetEntryDeleted(2, true);
    TFakeMatcher matcher(u"cat");
    EXPECT_EQ(list.ItemsWhichMatchBreakdown(matcher, 0x0409, 1, 2, u"noun"), (TQBLongintList{0, 2}));
    // Rows 0, 2 and 3 have the tag "noun" and reach the matcher; row 1 is passed over by its tag
    // without a call. Row 2 is deleted but is tested and returned, because this method has no
    // choice about deleted rows.
    EXPECT_EQ(matcher.calls, 3);
}

TEST_F(LemmaMatchStopTest, PatternActionsAndTheirUndo) {
    struct Case {
        int32_t action;
        std::set<UnicodeString> deleted, matched;
    };
    const Case cases[] = {
        {0, {}, {u"cat", u"scatter"}},
        {1, {u"cat", u"scatter"}, {}},
        {2, {u"ant", u"dog", u"emu"}, {}},
    };
    InstallFakeMatcher();
    for (const Case& c : cases) {
        TLmsList list;
        list.AddWords({u"emu", u"cat", u"ant", u"scatter", u"dog"});
        // Basis 1 takes the pattern from the settings instead of the loaded match list. The number
        // returned is again that of the matching rows, so action 2 gives 2 although it deletes
        // three.
        SetMatchChoice(1, c.action, u"cat");
        EXPECT_EQ(list.CheckMatches(), 2) << c.action;
        EXPECT_EQ(list.Flagged(true), c.deleted) << c.action;
        EXPECT_EQ(list.Flagged(false), c.matched) << c.action;
        EXPECT_EQ(list.UndoAll(), 1) << c.action;
        EXPECT_TRUE(list.Flagged(true).empty());
        EXPECT_TRUE(list.Flagged(false).empty());
    }
}

TEST_F(LemmaMatchStopTest, PatternActionThreeClearsEveryMatchedFlag) {
    InstallFakeMatcher();
    TLmsList list;
    list.AddWords({u"a", u"b", u"c"});
    list.SetMatched(0, true);
    list.SetMatched(2, true);
    SetMatchChoice(1, 3, u"zzz");
    // Here the pattern matches nothing, yet both flags are cleared: with basis 1, action 3 does
    // not look at the pattern. The 2 is the number of flags cleared.
    EXPECT_EQ(list.CheckMatches(), 2);
    EXPECT_TRUE(list.Flagged(false).empty());
    list.UndoAll();
    EXPECT_EQ(list.Flagged(false), (std::set<UnicodeString>{u"a", u"c"}));
}

TEST_F(LemmaMatchStopTest, ABlankPatternOrNoMatcherLeavesTheRowsAlone) {
    TLmsList list;
    list.AddWords({u"a", u"b"});
    SetMatchChoice(1, 2, u"a");
    // No factory is installed at this point, so the pass fails loudly instead of treating the rows
    // as not matching. With action 2 that would have deleted both of them.
    EXPECT_THROW(list.CheckMatches(), std::logic_error);
    EXPECT_TRUE(list.Flagged(true).empty());

    InstallFakeMatcher();
    SetMatchChoice(1, 2, u"");
    // A blank pattern means that nothing was asked for. It gives 0 and leaves the rows, where
    // action 2 would otherwise delete those without a match.
    EXPECT_EQ(list.CheckMatches(), 0);
    EXPECT_TRUE(list.Flagged(true).empty());
}

// ---- Stop list -------------------------------------------------------------------------------------

TEST_F(LemmaMatchStopTest, StopWordsAreCountedDeletedAndZappedAndTheUndoGivesThemBack) {
    TLmsList list;
    list.AddEntry(u"the", 10);
    list.AddEntry(u"cat", 3);
    list.AddEntry(u"a", 5);
    list.AddEntry(u"dog", 2);
    LoadList(kStopList, "the\nA\nmouse\n");

    list.CheckStops();

    // The stop words are taken out of the list altogether and not just flagged. "A" removes "a",
    // as case is ignored, and "mouse" is not in the list and adds nothing to the counts.
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"cat", u"dog"}));
    EXPECT_EQ(list.stoplist_types, 2);
    // Tokens add up the frequencies of the stopped words, 10 for "the" and 5 for "a", while types
    // count the words themselves. The lengths 1 and 3 come from the same two.
    EXPECT_EQ(list.stoplist_tokens, 15);
    EXPECT_EQ(list.stoplist_wordlengths[1], 1);
    EXPECT_EQ(list.stoplist_wordlengths[3], 1);

    // The pass leaves two actions, one for the deletion and one for the removal of the rows, so it
    // takes two undos to get the four rows back without a flag.
    EXPECT_EQ(list.UndoAll(), 2);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(list.Flagged(true).empty());
}

// ---- Duplicates ------------------------------------------------------------------------------------

TEST_F(LemmaMatchStopTest, DuplicatesABAALeaveTwoAndOneUndoRestores) {
    TLmsList list;
    list.AddWords({u"A", u"B", u"A", u"A"});
    std::vector<std::pair<int32_t, bool>> progress;
    // Row 0 is kept and rows 2 and 3 are marked as its duplicates. They stay in the list as
    // deleted rows, so the row numbers below are still valid.
    EXPECT_EQ(list.RemoveDuplicates(
                  [&](int32_t percent, bool overall) { progress.emplace_back(percent, overall); }),
              2);
    EXPECT_TRUE(list.GetDeleted(2));
    EXPECT_TRUE(list.GetDeleted(3));
    EXPECT_FALSE(list.GetDeleted(0));
    EXPECT_FALSE(list.GetDeleted(1));
    // The busy mark must be taken off again when the work is done.
    EXPECT_FALSE(list.ListBusy());
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(list.UndoAll(), 1);
    EXPECT_TRUE(list.Flagged(true).empty());
}

TEST_F(LemmaMatchStopTest, DuplicatesKeepTheFirstRowNotDeletedAndMarkDeletedLaterOnesToo) {
    TLmsList list;
    list.AddEntry(u"A");       // deleted: compared, never kept
    list.AddEntry(u"A");       // kept
    list.AddEntry(u"A", 1, 7); // another midpoint: no duplicate
    list.AddEntry(u"A");       // deleted already, marked again
    list.AddEntry(u"A");       // marked
    list.SetEntryDeleted(0, true);
    list.SetEntryDeleted(3, true);
    // Rows 3 and 4 are counted as duplicates of row 1. Row 3 was deleted before and is counted
    // again, while row 0 lies before the kept row and is not.
    EXPECT_EQ(list.RemoveDuplicates(), 2);
    EXPECT_EQ(list.GetDeleted(0), true);
    EXPECT_EQ(list.GetDeleted(1), false);
    EXPECT_EQ(list.GetDeleted(2), false);
    EXPECT_EQ(list.GetDeleted(4), true);
    list.UndoAll();
    EXPECT_TRUE(list.GetDeleted(0));
    // Undo gives back the earlier state of each row: row 3 was deleted before the call and stays
    // so, and row 4 was not and is restored.
    EXPECT_TRUE(list.GetDeleted(3));
    EXPECT_FALSE(list.GetDeleted(4));
}

TEST_F(LemmaMatchStopTest, DuplicatesOfManyRowsAgreeWithComparingEveryPair) {
    TLmsList list;
    for (int32_t i = 0; i < 3000; ++i)
        list.AddEntry(u"w" + UTF8ToUnicode(std::to_string((i * 7919) % 1000)), 1, i % 3);
    for (int32_t i = 0; i < 3000; i += 11)
        list.SetEntryDeleted(i, true);
    // The marks of the pairwise definition.
    std::vector<bool> expected(3000, false);
    // A copy of the flags from before the call, which the pairwise check goes on to change.
    // RemoveDuplicates has to run after it, as it changes the flags in the list itself.
    std::vector<bool> deleted(3000);
    for (int32_t i = 0; i < 3000; ++i)
        deleted[i] = list.GetDeleted(i);
    // Takes each row that is not deleted as the one to keep and marks its later duplicates. A
    // marked row also counts as deleted from then on, so it does not become a row to keep itself.
    for (int32_t a = 0; a < 3000; ++a) {
        if (deleted[a])
            continue;
        for (int32_t i = a + 1; i < 3000; ++i)
            if (list.GetEntry(i)->Duplicates(*list.GetEntry(a), true) && !expected[i]) {
                expected[i] = true;
                deleted[i] = true;
            }
    }
    const int32_t found = list.RemoveDuplicates();
    int32_t n = 0;
    for (int32_t i = 0; i < 3000; ++i) {
        n += expected[i] ? 1 : 0;
        // Looks only at the rows expected to be marked, because others may be deleted from the
        // start. A row marked in excess shows up in the count compared at the end.
        if (expected[i]) {
            EXPECT_TRUE(list.GetDeleted(i)) << i;
        }
    }
    EXPECT_EQ(found, n);
}

TEST_F(LemmaMatchStopTest, DuplicatesStopWhenTheStopLevelRises) {
    TLmsList list;
    list.AddWords({u"A", u"A"});
    // The stop level is raised before the call, so the work breaks off at once, with 0 duplicates
    // and no row marked.
    SetPanicMode(1);
    EXPECT_EQ(list.RemoveDuplicates(), 0);
    EXPECT_TRUE(list.Flagged(true).empty());
}

// ---- Merging ---------------------------------------------------------------------------------------

TEST_F(LemmaMatchStopTest, MergingAnEightBitListConvertsItAndEmptiesIt) {
    TLmsList list(true);
    list.AddWords({u"b", u"a"});
    TLmsList other(false, 1251);
    other.AddWords({u"d", u"c"});
    // Sets a mark on one entry, so that the counter of marks can be seen to move: it goes from 1
    // to 0 in the emptied list and from 0 to 1 in the receiving one.
    other.SetMarcacao(0, 2);
    ASSERT_EQ(other.MarcacoesExistentes, 1);

    EXPECT_TRUE(list.MergeWith(other));

    EXPECT_EQ(other.Count(), 0);
    // The 8-bit list is converted before its entries are handed over, and it stays a Unicode list
    // even though it is empty now.
    EXPECT_TRUE(other.OperatingInUnicode());
    EXPECT_EQ(other.MarcacoesExistentes, 0);
    EXPECT_EQ(list.MarcacoesExistentes, 1);
    ASSERT_EQ(list.Count(), 4);
    // Both were sorted first, then the other's entries appended.
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"a", u"b", u"c", u"d"}));
    for (int32_t i = 2; i < 4; ++i) {
        // The conversion uses the code page of the list the entries came from, 1251, and not that
        // of the receiving list.
        EXPECT_EQ(Entry(list.GetEntry(i))->converted_from, 1251);
        // The entries must point to their new list, because the old one can be destroyed while
        // they live on.
        EXPECT_EQ(list.GetEntry(i)->Parent, &list);
    }
    // The receiving list was in Unicode already, and converting its own entries a second time
    // would spoil their text.
    EXPECT_EQ(Entry(list.GetEntry(0))->converted_from, 0);
}

} // namespace
} // namespace phrasel
