// Search and replace in a grid: scripted answers to each hit against the callback calls and the
// closing message, search-only waiting, the part searched, several hits in one cell, heading and
// title rows left alone (over a fake grid and over the result grid), and the search words kept.

#include "grid/search_replace.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/search_replace_result_grid.h"
#include "grid/search_replace_text_grid.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"
#include "tests/grid/search_replace_test_support.h"
#include "text/search_engines.h"
#include "text/search_words.h"

namespace phrasel {
namespace {

using testing_support::TFakeSearchGrid;

// Drives the search-and-replace controller through whole runs, with a scripted view in place of
// the dialog and a scripted service in place of message boxes. A test gives the controller a grid
// and a callback with Setup, reads the offered parts from Show, then calls OK, which returns when
// the run has ended. During a run the controller waits at a hit by calling the view, and the
// scripted answer calls back into the controller. The grids are a fake one, the result grid and
// the text-line grid, the last two reached through adapters. Settings outlast a controller, so the
// fixture resets them around each test.
std::string U8(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// The dialog: each wait takes the next scripted answer; the hits shown are kept.
class TScriptedSearchView : public TSearchReplaceView {
public:
    using TAnswer = std::function<void(TSearchReplaceController&)>;
    // Answers are used up from the front, one for each wait.
    std::deque<TAnswer> answers;
    std::vector<TSearchHitDisplay> hits;
    int32_t waits = 0;
    // Counts the waits that found no scripted answer. A test that expects 0 here proves that the
    // run asked no more often than the script foresaw.
    int32_t unanswered = 0;
    // Starts as true, so a false after a run means that the controller called HideDialog.
    bool visible = true;
    bool ok_enabled = true;

    bool DialogVisible() const override { return visible; }
    void HideDialog() override { visible = false; }
    void SetOKEnabled(bool enabled) override { ok_enabled = enabled; }
    void ShowHit(const TSearchHitDisplay& hit) override { hits.push_back(hit); }
    // Stands in for the user's pause at a hit: the decision must reach the controller before this
    // returns. With no answer left it skips the hit, so a run that asks too often still comes to
    // its end and shows up in the count instead of hanging or reading an empty queue.
    void WaitForAnswer(TSearchReplaceController& c) override {
        ++waits;
        if (answers.empty()) {
            ++unanswered;
            c.Skip();
            return;
        }
        // The answer is moved out and taken off the queue before it is called. It may call back
        // into the controller, and the queue then already stands at the next answer.
        TAnswer a = std::move(answers.front());
        answers.pop_front();
        a(c);
    }
};

// This and the next helpers make answers that call one controller method each. They run inside
// WaitForAnswer, while the OK that started the search has not yet returned.
TScriptedSearchView::TAnswer Yes() {
    return [](TSearchReplaceController& c) { c.Yes(); };
}
TScriptedSearchView::TAnswer Skip() {
    return [](TSearchReplaceController& c) { c.Skip(); };
}
TScriptedSearchView::TAnswer YesAll() {
    return [](TSearchReplaceController& c) { c.YesAll(); };
}
TScriptedSearchView::TAnswer SkipAll() {
    return [](TSearchReplaceController& c) { c.SkipAll(); };
}
TScriptedSearchView::TAnswer CancelIt() {
    return [](TSearchReplaceController& c) { c.Cancel(); };
}
TScriptedSearchView::TAnswer CloseIt() {
    return [](TSearchReplaceController& c) { c.CloseWindow(); };
}
// The user types another replacement into the edit, then presses Yes.
TScriptedSearchView::TAnswer EditThenYes(UnicodeString text) {
    // The text is captured by copy because the answer runs long after this function has returned.
    return [text](TSearchReplaceController& c) {
        // The replacement must be set before Yes, which uses it. The edit holds the whole cell
        // text and not just the new word: "the big cat sat" becomes the complete cell in the test
        // table.
        c.SetReplacementText(text);
        c.Yes();
    };
}

class SearchReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        ResetSearchReplaceStateForTests();
        // The dialog service owns the object from the next line on. This plain pointer is kept to
        // read the messages asked, and must not be used after the service has been replaced.
        script = new TScriptedDialogService;
        SetDialogService(std::unique_ptr<TDialogService>(script));
        controller.SetView(&view);
    }
    void TearDown() override {
        ResetSearchReplaceStateForTests();
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }

    // Callback calls as "row:text".
    TOnReplacementWanted Recorder() {
        // The text handed over is the whole cell after this one replacement, so "cat and cat"
        // gives "3:lion and cat" first and "3:lion and lion" next. The callback captures the
        // fixture, which must outlive the runs that use it.
        return [this](TSearchReplaceGrid& g, int32_t row, int32_t part, UnicodeStringView text) {
            calls.push_back(std::to_string(row) + ":" + U8(text));
            // The callback itself stores the new text. Tests that look at the cells or lines
            // afterwards depend on this write.
            g.SetCellText(row, part, text);
        };
    }
    // Gives the texts in the order they were asked, for all requests whatever their kind.
    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const auto& a : script->Asked)
            m.push_back(U8(a.Request.Text));
        return m;
    }
    // Show comes first because OK needs the part that Show offers. The run is over when this
    // returns, so callers can check calls and messages straight away.
    void Run(UnicodeStringView search, UnicodeStringView replace, bool confirm = true) {
        const TSearchReplaceShowState state = controller.Show();
        controller.OK({UnicodeString(search), UnicodeString(replace), confirm, state.selected_part});
    }

    TScriptedDialogService* script = nullptr;
    // Declared before the controller, which holds a pointer to it, so that it is destroyed after
    // the controller.
    TScriptedSearchView view;
    TSearchReplaceController controller;
    std::vector<std::string> calls;
};

// A heading row that holds the search word, then rows with none, one and two hits.
TFakeSearchGrid CatGrid() {
    TFakeSearchGrid g;
    // One part to search, column 1. Column 0 stays empty in each row.
    g.parts = {{u"word", 1}};
    g.cells = {{u"", u"cat heading"}, {u"", u"the cat sat"}, {u"", u"dog"}, {u"", u"cat and cat"}};
    return g;
}

TEST_F(SearchReplaceTest, ScriptedAnswersGiveTheseCallsAndMessages) {
    const std::string no_more = "No more \"cat\" found.";
    struct TCase {
        const char* name;
        std::vector<TScriptedSearchView::TAnswer> answers;
        bool confirm;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
        int32_t waits;
        bool visible_after;
    };
    // Taking "skip, yes, skip": the hit in row 1 is passed over, the first one in row 3 gives
    // "lion and cat", and the last is skipped, so there is one call after three waits. Running out
    // of hits brings the closing message, even when the last was skipped, while skip All, cancel
    // and closing the window end the run without one. Of these, cancel alone hides the dialog.
    const TCase cases[] = {
        {"yes to each", {Yes(), Yes(), Yes()}, true,
         {"1:the lion sat", "3:lion and cat", "3:lion and lion"}, {no_more}, 3, true},
        {"skip, yes, skip", {Skip(), Yes(), Skip()}, true, {"3:lion and cat"}, {no_more}, 3, true},
        {"yes All at the first", {YesAll()}, true,
         {"1:the lion sat", "3:lion and cat", "3:lion and lion"}, {no_more}, 1, true},
        {"yes, then yes All", {Yes(), YesAll()}, true,
         {"1:the lion sat", "3:lion and cat", "3:lion and lion"}, {no_more}, 2, true},
        {"skip All at the second", {Yes(), SkipAll()}, true, {"1:the lion sat"}, {}, 2, true},
        {"cancel at the first", {CancelIt()}, true, {}, {}, 1, false},
        {"window closed at the second", {Yes(), CloseIt()}, true, {"1:the lion sat"}, {}, 2, true},
        {"confirm each off", {}, false,
         {"1:the lion sat", "3:lion and cat", "3:lion and lion"}, {no_more}, 0, true},
        {"an edited replacement", {EditThenYes(u"the big cat sat"), Skip(), Yes()}, true,
         {"1:the big cat sat", "3:cat and lion"}, {no_more}, 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeSearchGrid grid = CatGrid();
        // Assigned in place, so the pointer the controller got in SetUp stays valid while
        // counters, hits and visibility start afresh.
        view = TScriptedSearchView();
        view.answers.assign(c.answers.begin(), c.answers.end());
        script->Asked.clear();
        calls.clear();
        controller.Setup(true, &grid, Recorder());
        // Confirm is passed with each run because yes All turns the kept setting off, which would
        // otherwise carry over to the cases after it.
        Run(u"cat", u"lion", c.confirm);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(view.waits, c.waits);
        EXPECT_EQ(view.unanswered, 0);
        EXPECT_EQ(view.visible, c.visible_after);
        EXPECT_FALSE(controller.BusyInSearch());
        EXPECT_TRUE(view.ok_enabled);
        // One repaint for a run, however many cells changed, and also when it was cancelled.
        EXPECT_EQ(grid.repaints, 1);
    }
}

TEST_F(SearchReplaceTest, YesAllTurnsConfirmEachOffForTheNextRunToo) {
    TFakeSearchGrid grid = CatGrid();
    view.answers = {YesAll()};
    controller.Setup(true, &grid, Recorder());
    Run(u"cat", u"lion");
    EXPECT_FALSE(autosearch_confirm());
    // Show reads the kept setting back, so the dialog's box would come up unchecked as well.
    EXPECT_FALSE(controller.Show().confirm_each);
}

TEST_F(SearchReplaceTest, NothingFoundSaysSoWithTheTextQuotedAndTheAsteriskHint) {
    TFakeSearchGrid grid = CatGrid();
    controller.Setup(true, &grid, Recorder());
    Run(u"zebra", u"lion");
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_EQ(U8(script->Asked[0].Request.Text), "The search failed to find \"zebra\".\nTry an asterisk (*).");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(view.waits, 0);
}

TEST_F(SearchReplaceTest, TwoHitsInOneCellAreBothReplacedWhateverTheReplacementsLength) {
    struct TCase {
        const char16_t* cell;
        const char16_t* search;
        const char16_t* replace;
        std::vector<std::string> calls;
        // Where the second hit is shown in the text as replaced by the first.
        int32_t second_start;
    };
    // The second "cat" stands at 8 in the old text and moves by the difference in length: 8 + (7 -
    // 3) = 12 for "lioness", 8 + (2 - 3) = 7 for "ox" and 8 - 3 = 5 for an empty replacement. A
    // position taken from the old text would replace the wrong characters.
    const TCase cases[] = {
        {u"cat and cat", u"cat", u"lioness", {"1:lioness and cat", "1:lioness and lioness"}, 12},
        {u"cat and cat", u"cat", u"ox", {"1:ox and cat", "1:ox and ox"}, 7},
        {u"cat and cat", u"cat", u"", {"1: and cat", "1: and "}, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(U8(c.replace));
        TFakeSearchGrid grid;
        grid.parts = {{u"word", 1}};
        grid.cells = {{u"", u"heading"}, {u"", c.cell}};
        view = TScriptedSearchView();
        view.answers = {Yes(), Yes()};
        calls.clear();
        controller.Setup(true, &grid, Recorder());
        Run(c.search, c.replace);
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(view.hits.size(), 2u);
        EXPECT_EQ(view.hits[1].start, c.second_start);
        EXPECT_EQ(view.hits[1].length, 3);
        // The second hit is shown in the text the first replacement left. Cutting two characters
        // removes the "1:" prefix, which works for rows of one digit.
        EXPECT_EQ(U8(view.hits[1].context), calls[0].substr(2));
        EXPECT_EQ(view.hits[1].replaced_length, static_cast<int32_t>(UnicodeStringView(c.replace).size()));
        EXPECT_EQ(grid.cells[1][1], UTF8ToUnicode(c.calls.back().substr(2)));
    }
}

TEST_F(SearchReplaceTest, AHitInsideTextAlreadyReplacedIsPassedOver) {
    // "aa" is found at 0 and again at 1; the first hit runs on to the word's end, and once it is
    // replaced the second is gone.
    TFakeSearchGrid grid;
    grid.parts = {{u"word", 1}};
    grid.cells = {{u"", u"heading"}, {u"", u"aaa"}};
    // Two answers are scripted though one is expected, so a wrongly kept second hit would be
    // replaced and show up as a second call.
    view.answers = {Yes(), Yes()};
    controller.Setup(true, &grid, Recorder());
    Run(u"*aa*", u"b");
    EXPECT_EQ(calls, (std::vector<std::string>{"1:b"}));
    EXPECT_EQ(view.waits, 1);
}

TEST_F(SearchReplaceTest, HeadingRowsAreNeverSearched) {
    TFakeSearchGrid grid = CatGrid();
    grid.first_entry_row = 2; // a title line and the heading row
    // The inserted title moves the other rows down by one: the heading is now row 1 and the
    // entries are rows 2 to 4, in step with first_entry_row.
    grid.cells.insert(grid.cells.begin(), {u"", u"cat title"});
    controller.Setup(true, &grid, Recorder());
    Run(u"cat", u"lion", false);
    EXPECT_EQ(calls, (std::vector<std::string>{"2:the lion sat", "4:lion and cat", "4:lion and lion"}));
    // Checks more than the calls do: the texts of rows 0 and 1 are not even read.
    EXPECT_EQ(grid.rows_read, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(U8(grid.cells[0][1]), "cat title");
    EXPECT_EQ(U8(grid.cells[1][1]), "cat heading");
}

TEST_F(SearchReplaceTest, SearchOnlyWaitsAtEveryHitAndOKStepsOn) {
    TFakeSearchGrid grid = CatGrid();
    int32_t callbacks = 0;
    // Even a callback given with search-only mode is never called.
    controller.Setup(false, &grid, [&](TSearchReplaceGrid&, int32_t, int32_t, UnicodeStringView) { ++callbacks; });
    const TSearchReplaceShowState state = controller.Show();
    EXPECT_EQ(U8(state.caption), "Search");
    EXPECT_EQ(state.help_context, kSearchOnlyHelpContext);
    // Confirm is off here, yet the run still waits at its hits, because without replacing there is
    // nothing to do at a hit but show it.
    const TSearchReplaceChoice choice{u"cat", u"", false, state.selected_part};
    // OK again while the search runs steps to the next hit (and stays enabled).
    view.answers = {[&](TSearchReplaceController& c) { c.OK(choice); }, Yes(), Skip()};
    controller.OK(choice);
    EXPECT_EQ(view.waits, 3);
    EXPECT_EQ(view.unanswered, 0);
    EXPECT_EQ(callbacks, 0);
    // Recorded as "row,column". Row 3 comes twice because its cell holds two hits, the second
    // starting at 8.
    EXPECT_EQ(grid.shown, (std::vector<std::string>{"1,1", "3,1", "3,1"}));
    ASSERT_EQ(view.hits.size(), 3u);
    EXPECT_FALSE(view.hits[0].replacing);
    EXPECT_EQ(view.hits[2].start, 8);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No more \"cat\" found."}));
}

TEST_F(SearchReplaceTest, WithThreeTextsOnlyTheChosenOneIsSearched) {
    // A text-line grid: grid row r holds line r div 3 of text r mod 3.
    TFakeSearchGrid grid;
    grid.result_grid = false;
    grid.first_entry_row = 0;
    grid.parts = {{u"English", 0}, {u"French", 1}, {u"German", 2}};
    const std::vector<UnicodeString> lines = {u"the cat", u"le chat", u"die Katze", u"cat food", u"chat", u"Katze"};
    for (size_t r = 0; r < lines.size(); ++r) {
        std::vector<UnicodeString> row(3, u"-");
        row[r % 3] = lines[r];
        grid.cells.push_back(row);
    }
    controller.Setup(true, &grid, Recorder());
    const TSearchReplaceShowState state = controller.Show();
    ASSERT_EQ(state.parts.size(), 3u);
    EXPECT_EQ(state.selected_part, 2);
    struct TCase {
        int32_t text;
        const char16_t* search;
        std::vector<std::string> calls;
    };
    // The cases share one grid, so the first leaves "dog" in rows 0 and 3. That doesn't disturb
    // the others, which search other texts. The last finds nothing, since neither "die Katze" nor
    // "Katze" holds the word "cat".
    const TCase cases[] = {
        {0, u"cat", {"0:the dog", "3:dog food"}},
        {1, u"chat", {"1:le dog", "4:dog"}},
        {2, u"cat", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        calls.clear();
        controller.Show();
        controller.OK({c.search, u"dog", false, c.text});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(controller.LanguageToSearch(), c.text);
    }
}

TEST_F(SearchReplaceTest, AnEmptySearchTextHidesTheDialog) {
    TFakeSearchGrid grid = CatGrid();
    controller.Setup(true, &grid, Recorder());
    // An empty text starts no run: no row is read, no message appears and OK stays enabled.
    Run(u"", u"lion");
    EXPECT_FALSE(view.visible);
    EXPECT_TRUE(view.ok_enabled);
    EXPECT_TRUE(script->Asked.empty());
    EXPECT_TRUE(grid.rows_read.empty());
}

TEST_F(SearchReplaceTest, ATextSearchedBeforeIsSearchedAgain) {
    TFakeSearchGrid grid = CatGrid();
    controller.Setup(true, &grid, Recorder());
    for (const char16_t* word : {u"cat", u"dog", u"cat"}) {
        calls.clear();
        Run(word, u"x", false);
        // The word just searched for stands first in the list, also when it was already there from
        // an earlier run.
        EXPECT_EQ(U8(controller.SearchWords().SearchWordPointer(0)->typed_in_widestr), U8(word));
        // Puts the original words back for the next search. The object stays the same, so the
        // controller's pointer to it remains good.
        grid = CatGrid();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"1:the x sat", "3:x and cat", "3:x and x"}));
    // Three searches leave two words, as the second "cat" is not added again.
    EXPECT_EQ(controller.SearchWords().Count(), 2);
}

TEST_F(SearchReplaceTest, ASetupAskedForDuringARunWaitsForItsEnd) {
    TFakeSearchGrid grid = CatGrid();
    // Has the same hits as the first grid, so a run that went over to it would leave its rows in
    // rows_read.
    TFakeSearchGrid other = CatGrid();
    controller.Setup(true, &grid, Recorder());
    view.answers = {[&](TSearchReplaceController& c) {
                        c.Setup(false, &other, {});
                        c.Yes();
                    },
                    CancelIt(),
                    [&](TSearchReplaceController& c) {
                        c.Setup(false, &other, {});
                        c.Yes();
                    }};
    Run(u"cat", u"lion");
    EXPECT_EQ(calls, (std::vector<std::string>{"1:the lion sat"}));
    // The Setup called from within the first answer changed neither the grid nor the mode: the Yes
    // after it still replaced in the first grid, and both are as before once Cancel has ended the
    // run.
    EXPECT_EQ(controller.Grid(), &grid);
    EXPECT_TRUE(other.rows_read.empty());
    EXPECT_TRUE(controller.ReplaceToo());
}

TEST_F(SearchReplaceTest, ARunKeepsItsWordWhenAnotherIsChosenMeanwhile) {
    TFakeSearchGrid grid = CatGrid();
    controller.Setup(false, &grid, {});
    // Choosing "dog" in the middle of the run puts it first in the word list, but the hits still
    // to come and the closing message go on with "cat".
    view.answers = {[](TSearchReplaceController& c) {
                        c.ChooseSearchText(u"dog");
                        c.Skip();
                    },
                    Skip(), Skip()};
    Run(u"cat", u"");
    EXPECT_EQ(grid.shown, (std::vector<std::string>{"1,1", "3,1", "3,1"}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No more \"cat\" found."}));
    EXPECT_EQ(U8(controller.SearchWords().SearchWordPointer(0)->typed_in_widestr), "dog");
}

TEST_F(SearchReplaceTest, AFailingCallbackEndsTheRunAndTheNextRunWorks) {
    TFakeSearchGrid grid = CatGrid();
    controller.Setup(true, &grid, [](TSearchReplaceGrid&, int32_t, int32_t, UnicodeStringView) {
        throw std::runtime_error("list is read-only");
    });
    // The callback's own exception reaches the caller of OK as an ESearchProblem. The running
    // state must be cleared on this way out too, or the next OK would be taken as a step within
    // the old run.
    EXPECT_THROW(Run(u"cat", u"lion", false), ESearchProblem);
    EXPECT_FALSE(controller.SearchRunning());
    controller.Setup(true, &grid, Recorder());
    Run(u"cat", u"lion", false);
    // All three hits are still there, because the failing callback threw before it stored
    // anything.
    EXPECT_EQ(calls.size(), 3u);
}

// ---- Over the result grid --------------------------------------------------------------------------

TEST_F(SearchReplaceTest, TheResultGridsTitleAndHeadingRowsAreLeftAlone) {
    // Entries w0, w1, w2 in column 1; a title line and the heading "col1" that also match.
    testing::TGridTestList list(3);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    // One title line puts the heading in row 1 and the entries in rows 2 to 4.
    grid.SetHeaderStrings({u"w title"});
    // Column first, then row: column 1 is the part offered below, and row 3 is the start row.
    grid.SetCurrentCell(1, 3);
    TResultGridSearchTarget target(grid);
    EXPECT_EQ(target.FirstEntryRow(), 2);
    controller.Setup(true, &target, Recorder());
    const TSearchReplaceShowState state = controller.Show();
    ASSERT_FALSE(state.parts.empty());
    // The selected part is an index into the parts offered, while the number in the part is the
    // grid column.
    EXPECT_EQ(state.parts[static_cast<size_t>(state.selected_part)].number, 1);
    EXPECT_EQ(controller.StartRow(), 3);
    controller.OK({u"w*", u"x", false, state.selected_part});
    EXPECT_EQ(calls, (std::vector<std::string>{"2:x", "3:x", "4:x"}));
    // Would match the heading "col1" alone, so the failure message shows that the heading row was
    // not searched.
    controller.OK({u"col*", u"x", false, state.selected_part});
    EXPECT_EQ(Messages().back(), "The search failed to find \"col*\".");
    // The last hit's cell is the current one.
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(grid.Col(), 1);
}

TEST_F(SearchReplaceTest, TheResultGridOffersItsVisibleColumnsAndKeepsTheColumnSearched) {
    testing::TGridTestList list(2, 4);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    // Column 2 is current. The parts are columns 1 to 3, without column 0, so it is offered as
    // index 1.
    grid.SetCurrentCell(2, 1);
    TResultGridSearchTarget target(grid);
    controller.Setup(false, &target, {});
    TSearchReplaceShowState state = controller.Show();
    std::vector<int32_t> numbers;
    for (const TSearchPart& p : state.parts)
        numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(state.selected_part, 1);
    // The column chosen at OK is kept and offered next time.
    controller.OK({u"nothing", u"", true, 2});
    // What is kept is the column number, 3, and not the index 2 given to OK. The next Show turns
    // it back into an index.
    EXPECT_EQ(SearchedColumn(), 3);
    EXPECT_EQ(controller.Show().selected_part, 2);
}

// ---- Over the text-line grid ------------------------------------------------------------------------

TEST_F(SearchReplaceTest, OverThreeParallelTextsOnlyTheChosenTextChanges) {
    // The texts have 3, 2 and 4 lines, so the rows where a shorter text has run out must not upset
    // the search.
    TTextLines english = {u"the cat sat", u"a cat and a cat", u"end"};
    TTextLines french = {u"le chat", u"cat et chat"};
    TTextLines german = {u"die Katze", u"cat", u"Ende", u"cat"};
    TArrayOfStringlistAndColour texts(3);
    TTextLines* lists[] = {&english, &french, &german};
    const char16_t* languages[] = {u"English", u"French", u"German"};
    for (size_t i = 0; i < 3; ++i) {
        // The grid works on these lists through pointers, so a replacement changes the vectors
        // above, and they must outlive the grid.
        texts[i].Stringlist = lists[i];
        texts[i].lang_and_colour.lang_details.Setlanguage_name(languages[i]);
    }
    TTextStringGridVirtual grid;
    grid.SetupTheStrings(texts, true);
    TTextLineGridSearchTarget target(grid);
    EXPECT_EQ(target.FirstEntryRow(), 0);
    controller.Setup(true, &target, Recorder());
    const TSearchReplaceShowState state = controller.Show();
    EXPECT_EQ(state.parts, (std::vector<TSearchPart>{{u"English", 0}, {u"French", 1}, {u"German", 2}}));
    EXPECT_EQ(state.selected_part, 2);

    controller.OK({u"cat", u"dog", false, 0});
    // Grid row r is line r div 3 of text r mod 3.
    EXPECT_EQ(calls, (std::vector<std::string>{"0:the dog sat", "3:a dog and a cat", "3:a dog and a dog"}));
    EXPECT_EQ(english, (TTextLines{u"the dog sat", u"a dog and a dog", u"end"}));
    EXPECT_EQ(french, (TTextLines{u"le chat", u"cat et chat"}));
    EXPECT_EQ(german, (TTextLines{u"die Katze", u"cat", u"Ende", u"cat"}));
    EXPECT_EQ(grid.Row(), 3);

    calls.clear();
    controller.OK({u"cat", u"Hund", false, 2});
    EXPECT_EQ(calls, (std::vector<std::string>{"5:Hund", "11:Hund"}));
    EXPECT_EQ(german, (TTextLines{u"die Katze", u"Hund", u"Ende", u"Hund"}));
    EXPECT_EQ(french, (TTextLines{u"le chat", u"cat et chat"}));
}

} // namespace
} // namespace phrasel
