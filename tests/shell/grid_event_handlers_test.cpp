// Tests of the grid event handlers and of sorting from the grid, over real concordance documents
// bound to the headless grid, with a fake window answering for the dialogs.

#include "shell/grid_event_handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/collocates.h"
#include "engine/conc_lines.h"
#include "engine/patterns.h"
#include "framework/result_list_parts.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/settings_library.h"
#include "platform/settings_store.h"
#include "platform/messages.h"
#include "shell/conc_sorting_commands.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/entry_matcher_impl.h"

namespace phrasel::testing {
namespace {

// The window as the handlers see it: the document, the concordance grid and scripted dialogs.
class TFakeWindow : public TGridHandlerWindow {
public:
    // A null document stands for a window with nothing open. The fake does not own what it
    // returns.
    T_WholePhraselHolder* Document() override { return doc; }
    TQBAdvStringGrid* ConcordanceGrid() override { return conc_grid; }
    void RefreshToolState(bool /*lists_recomputed*/) override { ++refreshes; }
    bool ExecuteDeleteIf(TQBBaseList& /*list*/, int32_t /*column*/, UnicodeString& text,
                         int32_t& data_column) override {
        // An empty optional plays the user cancelling: the result is false and the output
        // parameters are left alone. The other optional answers work the same way.
        if (!delete_if)
            return false;
        text = delete_if->first;
        data_column = delete_if->second;
        return true;
    }
    bool ExecuteSetColumnEdit(UnicodeString& text, TColor& /*colour*/, bool& colour_changed) override {
        if (!set_column_text)
            return false;
        text = *set_column_text;
        // Reports that the text was changed and the colour was not.
        colour_changed = false;
        return true;
    }
    bool ExecuteConcSort(TConcSettingsRec32& settings, TSortSettings& sort_settings, bool& highlighted) override {
        // Counted before the script runs, so a cancelled dialog counts as well.
        ++sort_dialogs;
        // An empty std::function tests as false, which means cancelled; calling it would throw. A
        // script edits the settings through the references and returns whether the user accepted.
        return sort_dialog && sort_dialog(settings, sort_settings, highlighted);
    }
    bool AskReferenceCorpus(int32_t help_context, UnicodeString& file_name) override {
        // The help context and the count are noted before the answer, so a test can check a
        // question that was then cancelled.
        reference_help = help_context;
        ++reference_asked;
        if (!reference)
            return false;
        file_name = *reference;
        return true;
    }
    bool AskSaveFileName(UnicodeStringView, UnicodeStringView, UnicodeStringView, UnicodeString& file_name) override {
        if (!save_name)
            return false;
        file_name = *save_name;
        return true;
    }
    void ShowTextFile(UnicodeStringView file_name) override {
        // The name is noted and the call is then passed on to the base class, so that the lemma
        // test can look in fDialogs->Asked for whether the file was opened.
        shown.emplace_back(file_name);
        TGridHandlerWindow::ShowTextFile(file_name);
    }

    // Borrowed pointers: the test or its fixture owns the document and the grid and must keep them
    // alive while handlers use this window.
    T_WholePhraselHolder* doc = nullptr;
    TQBAdvStringGrid* conc_grid = nullptr;
    int32_t refreshes = 0;
    // The text to match and the data column to look in, in that order.
    std::optional<std::pair<UnicodeString, int32_t>> delete_if;
    std::optional<UnicodeString> set_column_text;
    std::function<bool(TConcSettingsRec32&, TSortSettings&, bool&)> sort_dialog;
    int32_t sort_dialogs = 0;
    std::optional<UnicodeString> reference;
    int32_t reference_asked = 0;
    int32_t reference_help = 0;
    std::optional<UnicodeString> save_name;
    std::vector<UnicodeString> shown;
};

// Call MakeConcordance first and BindCollocates after it. Until a document has been made fDoc is
// null, and Lines() and the helpers built on it must not be used.
class GridHandlersTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        InstallSearchWordEntryMatcher();
    }

    // Five lines of "cat" in three texts; the concordance grid bound to them and wired.
    void MakeConcordance() {
        // one.txt gives two lines, two.txt one and three.txt two, which makes the five checked
        // below. "Cat" counts too, so the search ignores case.
        Choose("one.txt", "The cat sat down. A cat ran off.\n");
        Choose("two.txt", "My cat is here.\n");
        Choose("three.txt", "No cat there. Cat food.\n");
        fDoc = NewDocument();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(Run(*fDoc, {u"cat"}));
        ASSERT_EQ(Lines().Count(), 5);
        // The handlers reach the document through the window, so it has to be set before any of
        // them is called.
        fWindow.doc = fDoc.get();
        fWindow.conc_grid = &fGrid;
        fGrid.MatchGridToListType(kConcordanceListType, 0, &Lines());
        fHandlers.WireGridEventHandlers(fGrid);
    }
    // The collocates of the same run in a grid of their own.
    void BindCollocates() {
        // The null check comes first because the next line uses the pointer.
        ASSERT_NE(fDoc->CollocateList(), nullptr);
        // The tests address collocate rows 0 to 3, so four is the least that will do.
        ASSERT_GE(fDoc->CollocateList()->Count(), 4);
        fColGrid.MatchGridToListType(kCollocateListType, kDisplayCollocates, fDoc->CollocateList());
        fHandlers.WireGridEventHandlers(fColGrid);
    }

    TConcordanceList& Lines() { return fDoc->ConcordanceList(); }
    // The grid row of list row r.
    int32_t GridRow(TQBAdvStringGrid& grid, int32_t r) { return grid.GridRowOfDataRow(r + 1); }
    // Rows are list rows counted from 0 and both ends are included; GridRow adds 1 because the
    // grid counts data rows from 1. The cursor is put on the first row, and one row is selected by
    // giving it twice.
    void SelectRows(TQBAdvStringGrid& grid, int32_t first, int32_t last) {
        grid.SetCurrentCell(1, GridRow(grid, first));
        grid.SetSelection({1, GridRow(grid, first), 1, GridRow(grid, last)});
    }
    // The position in the vector is the list row, so a whole state can be compared in one check.
    std::vector<bool> DeletedFlags() {
        std::vector<bool> flags;
        for (int32_t i = 0; i < Lines().Count(); ++i)
            flags.push_back(Lines().GetDeleted(i));
        return flags;
    }
    // The short names of the lines' texts, in row order.
    std::vector<UnicodeString> Files() {
        std::vector<UnicodeString> files;
        for (int32_t i = 0; i < Lines().Count(); ++i)
            files.push_back(FileOfLine(*fDoc, i));
        return files;
    }
    // The lines' texts in row order.
    std::vector<UnicodeString> LineTexts() {
        std::vector<UnicodeString> texts;
        for (int32_t i = 0; i < Lines().Count(); ++i)
            texts.push_back(Lines().GetCellAsString(i, 1));
        return texts;
    }

    // Members are destroyed in reverse order, so the document, declared first, outlives the grids
    // bound to its lists and the window pointing at it. The window must also stay ahead of
    // fHandlers, which takes a reference to it.
    std::unique_ptr<T_WholePhraselHolder> fDoc;
    TFakeWindow fWindow;
    TGridEventHandlers fHandlers{fWindow};
    TQBAdvStringGrid fGrid;
    TQBAdvStringGrid fColGrid;
};

// ---- Rules without a list ----

TEST(GridHandlerRules, MarkTransitions) {
    // marked_entries is the number of marked rows in the whole list and row_mark the mark of the
    // row acted on. A result of -1 is no mark but the order to clear the list.
    struct TCase {
        int32_t marked_entries;
        uint8_t row_mark;
        int32_t next;
    };
    const TCase cases[] = {
        {0, 0, 1},  // the first mark of the list
        {1, 0, 2},  // a further row
        {3, 0, 2},  // any number of further rows
        {1, 1, -1}, // the row holding 1 again: every mark goes
        {2, 2, 0},  // a row holding 2 loses its mark
    };
    // The cast makes the mark print as a number, since a uint8_t is streamed as a character.
    for (const TCase& c : cases)
        EXPECT_EQ(NextMark(c.marked_entries, c.row_mark), c.next) << c.marked_entries << " " << int(c.row_mark);
}

TEST(GridHandlerRules, ReduceBounds) {
    // The count must lie strictly between 0 and the size of the list: of 10 rows, 1 to 9 may be
    // kept. Keeping 10 would change nothing and is refused.
    EXPECT_FALSE(ReduceCountAllowed(0, 10));
    EXPECT_FALSE(ReduceCountAllowed(-1, 10));
    EXPECT_FALSE(ReduceCountAllowed(10, 10));
    EXPECT_FALSE(ReduceCountAllowed(11, 10));
    EXPECT_TRUE(ReduceCountAllowed(1, 10));
    EXPECT_TRUE(ReduceCountAllowed(9, 10));
}

TEST(GridHandlerRules, NewHeadingBytes) {
    // The last heading is given values that differ from those a new column must have, so each
    // check below shows a field being set and not just copied. The text colour is the exception:
    // it has to be carried over.
    grid_head_type32 last;
    last.Setalignment(0);
    last.Seteditable(true);
    last.Setdecimals(3);
    last.Setextra_computed(false);
    last.Setnumeric(false);
    last.Setvisible(false);
    last.Settext_colour(0x123456);
    last.caption = u"Last";
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
        // Kind 0 is a formula column and kind 1 a set column; 17 is the original column and 96 the
        // dots per inch.
        const grid_head_type32 h = NewColumnHeading(last, kind, 17, 96, u"caption");
        // Get reads the record at a byte offset, so these checks fix the layout as well as the
        // values. Moving a field breaks them even if its accessor still works.
        EXPECT_EQ(h.Get<uint8_t>(0), 2) << "right-aligned";
        EXPECT_EQ(h.Get<uint8_t>(2), 0) << "not editable";
        EXPECT_FLOAT_EQ(h.Get<float>(4), 0.01f);
        EXPECT_EQ(h.Get<uint8_t>(8), 1) << "one decimal";
        EXPECT_EQ(h.Get<uint8_t>(21), 1) << "extra computed";
        EXPECT_EQ(h.Get<uint8_t>(22), kind == 0 ? 1 : 0) << "numeric only for a formula";
        EXPECT_EQ(h.Get<uint8_t>(23), 1) << "visible";
        EXPECT_EQ(h.Get<int16_t>(24), 17) << "original column";
        // Half of the 96 dots per inch passed in.
        EXPECT_EQ(h.Get<int16_t>(26), 48) << "half an inch";
        EXPECT_EQ(h.Get<uint8_t>(120), kind);
        EXPECT_EQ(h.text_colour(), TColor{0x123456}) << "the rest is the last heading's";
        EXPECT_EQ(h.caption, u"caption");
    }
}

TEST(GridHandlerRules, ConcordanceSortCodesPerColumn) {
    // A sort is the number of levels followed by that many codes. Neighbouring columns share a
    // pair in opposite order, as 5 sorts by 19 then 20 and 6 by 20 then 19. An empty sort means
    // the column has no fixed one; for column 1 the sort dialog is asked instead.
    struct TCase {
        int32_t column;
        TConcColumnSort sort;
    };
    const TCase cases[] = {
        {2, {1, {12}}},      {3, {2, {15, 17}}},  {4, {1, {18}}},      {5, {2, {19, 20}}},
        {6, {2, {20, 19}}},  {7, {2, {21, 22}}},  {8, {2, {22, 21}}},  {9, {2, {23, 24}}},
        {10, {2, {24, 23}}}, {11, {2, {25, 26}}}, {12, {2, {26, 25}}}, {13, {2, {13, 18}}},
        {14, {1, {14}}},     {15, {1, {17}}},     {16, {}},            {1, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ConcordanceSortOfColumn(c.column), c.sort) << "column " << c.column;
}

TEST(GridHandlerRules, SortDialogStages) {
    // The flags tell whether the second and the third stage are used. Code 13 gets 18 as a second
    // level only when it stands alone: with the second stage on, 13 and 4 stay as chosen.
    EXPECT_EQ(ConcordanceSortOfDialog({13, 4, 7}, false, false), (TConcColumnSort{2, {13, 18}})) << "13 alone";
    EXPECT_EQ(ConcordanceSortOfDialog({6, 4, 7}, false, false), (TConcColumnSort{1, {6}}));
    EXPECT_EQ(ConcordanceSortOfDialog({13, 4, 7}, true, false), (TConcColumnSort{2, {13, 4}}));
    // The third stage brings the second with it, although the second flag is off.
    EXPECT_EQ(ConcordanceSortOfDialog({6, 4, 7}, false, true), (TConcColumnSort{3, {6, 4, 7}}));
}

// ---- Without a document ----

TEST_F(GridHandlersTest, NothingHappensWithoutADocument) {
    MakeConcordance();
    // The grid stays bound to the list and a row is selected, so a handler that went by the grid
    // alone would still change something.
    fWindow.doc = nullptr;
    SelectRows(fGrid, 0, 0);
    fHandlers.F2DeleteOrRestoreRow(fGrid, true);
    TtriBool ascending = 0;
    fHandlers.Sorting().SSort(fGrid, 13, false, ascending);
    EXPECT_EQ(DeletedFlags(), std::vector<bool>(5, false));
    EXPECT_FALSE(Lines().CanUnDo());
    EXPECT_FALSE(fHandlers.F2ComputeColumnTotals(fGrid));
}

// ---- Deleting and restoring ----

TEST_F(GridHandlersTest, SingleDeleteMovesTheCursorOneRowButNotPastTheLast) {
    MakeConcordance();
    // The Delete key: the handler moves the cursor.
    SelectRows(fGrid, 1, 1);
    EXPECT_TRUE(fGrid.HandleKey(kKeyDelete, 0));
    EXPECT_TRUE(Lines().GetDeleted(1));
    // The cursor goes from list row 1 to row 2.
    EXPECT_EQ(fGrid.Row(), GridRow(fGrid, 2));
    // The grid's delete command moves it itself: still one row.
    EXPECT_TRUE(fGrid.HandleCommand(12));
    EXPECT_TRUE(Lines().GetDeleted(2));
    // From row 2 to row 3. If the handler and the command both moved the cursor, it would be on
    // row 4.
    EXPECT_EQ(fGrid.Row(), GridRow(fGrid, 3));
    // On the last row it stays.
    SelectRows(fGrid, 4, 4);
    EXPECT_TRUE(fGrid.HandleKey(kKeyDelete, 0));
    EXPECT_TRUE(Lines().GetDeleted(4));
    EXPECT_EQ(fGrid.Row(), GridRow(fGrid, 4));
    // Undo takes the deletions back one at a time.
    fGrid.HandleCommand(82);
    // One Undo brings back the latest deletion, row 4, and leaves the earlier one of row 2 in
    // force.
    EXPECT_FALSE(Lines().GetDeleted(4));
    EXPECT_TRUE(Lines().GetDeleted(2));
}

TEST_F(GridHandlersTest, RangesToTheEndAndReversalAreEachOneUndoStep) {
    MakeConcordance();
    SelectRows(fGrid, 0, 1);
    fHandlers.F2DeleteOrRestoreRow(fGrid, true);
    EXPECT_EQ(DeletedFlags(), (std::vector<bool>{true, true, false, false, false}));

    // Starts at list row 3 and runs to the last row, so rows 3 and 4 go while row 2 stays.
    fHandlers.F2DeleteOrRestoreToEnd(fGrid, 3, true);
    EXPECT_EQ(DeletedFlags(), (std::vector<bool>{true, true, false, true, true}));
    // Both rows come back with a single Undo, and the earlier range deletion is not touched.
    fHandlers.F2Undo(fGrid);
    EXPECT_EQ(DeletedFlags(), (std::vector<bool>{true, true, false, false, false}));
    fHandlers.F2Redo(fGrid);
    EXPECT_EQ(DeletedFlags(), (std::vector<bool>{true, true, false, true, true}));

    // False restores: rows 1 to 4 are brought back and row 0, above the start, stays deleted.
    fHandlers.F2DeleteOrRestoreToEnd(fGrid, 1, false);
    EXPECT_EQ(DeletedFlags(), (std::vector<bool>{true, false, false, false, false}));

    // Reversal asks first; No changes nothing.
    fDialogs->Answers.push_back(TModalResult::No);
    fHandlers.F2ReverseDelete(fGrid);
    EXPECT_EQ(DeletedFlags(), (std::vector<bool>{true, false, false, false, false}));
    fDialogs->Answers.push_back(TModalResult::Yes);
    fHandlers.F2ReverseDelete(fGrid);
    // Every flag is turned round, including that of the one row that was deleted.
    EXPECT_EQ(DeletedFlags(), (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(fDialogs->Asked.back().Request.HelpContext, kReverseDeletionHelpContext);
}

TEST_F(GridHandlersTest, DeleteIfDeletesTheMatchingRowsAsOneStep) {
    MakeConcordance();
    // Cancelled: nothing.
    fHandlers.F2DeleteIf(fGrid);
    EXPECT_EQ(DeletedFlags(), std::vector<bool>(5, false));

    fWindow.delete_if = {u"*ere*", 1};
    fHandlers.F2DeleteIf(fGrid);
    // Reading the texts after the deletion is possible because deleting only flags a row and
    // leaves it in the list.
    const std::vector<UnicodeString> texts = LineTexts();
    for (int32_t i = 0; i < Lines().Count(); ++i) {
        // The expected flag is worked out from the text of each line, because a line also carries
        // the words around its hit and so may hold "there" from a neighbouring sentence.
        const bool holds = texts[i].find(u"here") != UnicodeString::npos || texts[i].find(u"there") != UnicodeString::npos;
        EXPECT_EQ(Lines().GetDeleted(i), holds) << UnicodeToUTF8(texts[i]);
    }
    // Makes sure that some row was deleted. If no line held the word, the loop above would pass
    // without proving anything.
    EXPECT_NE(DeletedFlags(), std::vector<bool>(5, false));
    fHandlers.F2Undo(fGrid);
    EXPECT_EQ(DeletedFlags(), std::vector<bool>(5, false));
}

TEST_F(GridHandlersTest, DuplicatesAreRemovedAndTheLinesResortedByLine) {
    // The same sentence in two files gives two lines with equal text, and so one duplicate.
    Choose("one.txt", "A cat sat.\n");
    Choose("copy.txt", "A cat sat.\n");
    fDoc = NewDocument();
    ASSERT_TRUE(Run(*fDoc, {u"cat"}));
    ASSERT_EQ(Lines().Count(), 2);
    fWindow.doc = fDoc.get();
    fWindow.conc_grid = &fGrid;
    fGrid.MatchGridToListType(kConcordanceListType, 0, &Lines());
    fHandlers.FFindDuplicates(fGrid);
    // The two flags add up to 1: one line of the pair goes and the other stays, whichever it is.
    EXPECT_EQ(Lines().GetDeleted(0) + Lines().GetDeleted(1), 1);
    EXPECT_EQ(Lines().GetSortItemIndex(0), kConcSortLine);
    EXPECT_EQ(Lines().SortLevelsAvailable(), 0);
    ASSERT_FALSE(fDialogs->Asked.empty());
    // The message has to tell the number of lines removed.
    EXPECT_NE(fDialogs->Asked.back().Request.Text.find(u"1"), UnicodeString::npos);
}

// ---- Categories and set columns ----

TEST_F(GridHandlersTest, ADigitClearsTheCategoryAndALetterSetsIt) {
    MakeConcordance();
    // The list's own set column; a negative number would mean that it has none.
    const int32_t set_column = PredefinedSetColumnNumber(kConcordanceListType);
    ASSERT_GE(set_column, 0);
    fGrid.SetCurrentCell(1, GridRow(fGrid, 0));
    uint16_t key = u'a';
    fHandlers.F2CategoryChanged(fGrid, 0, 1, key);
    EXPECT_EQ(Lines().GetACategoryString(0, set_column), u"a");
    EXPECT_EQ(fGrid.Row(), GridRow(fGrid, 1)) << "the cursor moves on";
    key = u'3';
    // The arguments are those of the first call although the cursor has moved on. Row 0 is changed
    // again, so the row comes from the arguments and not from the cursor.
    fHandlers.F2CategoryChanged(fGrid, 0, 1, key);
    EXPECT_EQ(Lines().GetACategoryString(0, set_column), u"");
    EXPECT_EQ(fGrid.Row(), GridRow(fGrid, 2));
}

TEST_F(GridHandlersTest, SetColumnsAreAddedEditedAndTakenAway) {
    MakeConcordance();
    TGridHeaderList& headings = Lines().GridHeadings();
    const int32_t before = headings.Count();
    // The arguments after the grid are the kind, 1 to add or 0 to delete, and the column to
    // delete, which is -1 when adding.
    fHandlers.F2NewColumnCreating(fGrid, 1, 1, -1);
    ASSERT_EQ(headings.Count(), before + 1);
    // A new heading goes to the end, so the old count is its index.
    const grid_head_type32 added = headings.GetHeading(before);
    EXPECT_EQ(added.extra_column_kind(), 1);
    EXPECT_EQ(added.caption.substr(0, 4), u"Set ");
    // Cell texts of a set column are filed under the original column number and not under the
    // heading index, so the lists below are asked with original_column().
    EXPECT_GE(Lines().ColumnSetnums().IndexOf(added.original_column()), 0);
    EXPECT_FALSE(NotesWith(*fDoc, added.caption).empty()) << "a note of the new column";

    // The edit fills the selected rows of the set column the cursor stands in.
    fGrid.MatchGridToListType(kConcordanceListType, 0, &Lines());
    // The cursor must stand in the new column, since it decides which set column is edited.
    fGrid.SetCurrentCell(before, GridRow(fGrid, 1));
    fGrid.SetSelection({before, GridRow(fGrid, 1), before, GridRow(fGrid, 2)});
    fWindow.set_column_text = u"noun";
    fHandlers.F2EditSetColumn(fGrid);
    EXPECT_EQ(Lines().GetACategoryString(1, added.original_column()), u"noun");
    EXPECT_EQ(Lines().GetACategoryString(2, added.original_column()), u"noun");
    // Row 0 lies outside the selection and stays empty.
    EXPECT_EQ(Lines().GetACategoryString(0, added.original_column()), u"");

    fHandlers.F2NewColumnCreating(fGrid, 1, 0, before);
    EXPECT_EQ(headings.Count(), before);
    // Deleting has to take the number out of the set numbers as well as the heading out of the
    // list.
    EXPECT_LT(Lines().ColumnSetnums().IndexOf(added.original_column()), 0);

    // Deleting a formula column is not offered.
    fHandlers.F2NewColumnCreating(fGrid, 0, 0, 1);
    // The refusal is shown as a message and the headings stay as they are.
    EXPECT_EQ(headings.Count(), before);
    ASSERT_FALSE(fDialogs->Asked.empty());
    EXPECT_EQ(fDialogs->Asked.back().Kind, TScriptedDialogService::TAskKind::Message);
}

TEST_F(GridHandlersTest, AFormulaBecomesAComputedColumnAndABadOneIsRefused) {
    MakeConcordance();
    TGridHeaderList& headings = Lines().GridHeadings();
    const int32_t before = headings.Count();
    // A formula that can't be parsed: told, and nothing is added.
    EXPECT_FALSE(fHandlers.F2NewColumnToTry(fGrid, 0, u"1+(2"));
    ASSERT_FALSE(fDialogs->Asked.empty());
    EXPECT_EQ(fDialogs->Asked.back().Kind, TScriptedDialogService::TAskKind::Message);
    EXPECT_TRUE(fHandlers.F2NewColumnToTry(fGrid, 1, u"")) << "a set column needs no text";
    // A valid formula does not help here: a kind other than 0 or 1 is refused.
    EXPECT_FALSE(fHandlers.F2NewColumnToTry(fGrid, 2, u"1+2"));

    // This has to come first: F2NewColumnCreating takes no text, so the formula it uses is the one
    // accepted here.
    ASSERT_TRUE(fHandlers.F2NewColumnToTry(fGrid, 0, u"1+2"));
    fHandlers.F2NewColumnCreating(fGrid, 0, 1, -1);
    ASSERT_EQ(headings.Count(), before + 1);
    const grid_head_type32 added = headings.GetHeading(before);
    EXPECT_EQ(added.extra_column_kind(), 0);
    EXPECT_TRUE(added.numeric());
    EXPECT_TRUE(added.extra_computed());
    // For a formula column the original column equals the index the heading was given.
    EXPECT_EQ(added.original_column(), before);
    // The caption is the formula text that the list's formula handler stored last.
    EXPECT_EQ(added.caption, Lines().ParseFormulaHandler().Original_Strings().back());
    // The grid has taken up the column without being bound to the list again.
    EXPECT_EQ(fGrid.ColCount(), before + 1) << "the grid shows the new column";
}

// ---- Reducing and totals ----

TEST_F(GridHandlersTest, RandomReductionKeepsOnlyACountInsideTheListAndConfirmed) {
    MakeConcordance();
    // confirm is empty where the typed count is refused before the question. An answer queued for
    // such a case would be left over and taken by a later one.
    struct TCase {
        UnicodeString typed;
        std::optional<TModalResult> confirm;
        int32_t count_after;
    };
    // The cases share one list, so the one that really reduces it must come last. 5 is refused
    // because it is the whole list, and " 3 " shows that blanks around the number are allowed.
    const TCase cases[] = {
        {u"0", std::nullopt, 5},  {u"5", std::nullopt, 5},   {u"-2", std::nullopt, 5},
        {u"x3", std::nullopt, 5}, {u"3", TModalResult::Cancel, 5}, {u" 3 ", TModalResult::OK, 3},
    };
    for (const TCase& c : cases) {
        fDialogs->ValueAnswers.push_back({true, c.typed});
        if (c.confirm)
            fDialogs->Answers.push_back(*c.confirm);
        fHandlers.F2RandomReduce(fGrid);
        EXPECT_EQ(Lines().Count(), c.count_after) << UnicodeToUTF8(c.typed);
    }
}

TEST_F(GridHandlersTest, ColumnTotalsAreComputedOnceThenToggled) {
    MakeConcordance();
    // The result says whether the totals are now shown, so a refusal gives false and computes
    // nothing.
    fDialogs->Answers.push_back(TModalResult::No);
    EXPECT_FALSE(fHandlers.F2ComputeColumnTotals(fGrid));
    EXPECT_FALSE(Lines().ColumnTotalsComputed());
    fDialogs->Answers.push_back(TModalResult::Yes);
    EXPECT_TRUE(fHandlers.F2ComputeColumnTotals(fGrid)) << "computed and shown";
    EXPECT_TRUE(Lines().ColumnTotalsComputed());
    // No answer is queued for this call or the next: once computed, the totals are just switched
    // off and on.
    EXPECT_FALSE(fHandlers.F2ComputeColumnTotals(fGrid)) << "hidden without asking again";
    EXPECT_TRUE(fHandlers.F2ComputeColumnTotals(fGrid));
}

// ---- Collocates: joining, marking, lemmas ----

TEST_F(GridHandlersTest, MarksFollowTheTransitionsOnTheSelectedRows) {
    MakeConcordance();
    BindCollocates();
    TCollocateList& list = *fDoc->CollocateList();
    // The row is selected first, because marking works on the selected rows.
    auto mark = [&](int32_t row) {
        SelectRows(fColGrid, row, row);
        fHandlers.F2MarkOrUnmark(fColGrid, row, true);
    };
    mark(0);
    mark(1);
    mark(2);
    // By NextMark the first row goes from 0 to 1, and each further one gets 2 while other marks
    // exist.
    EXPECT_EQ(list.GetMarcacao(0), 1);
    EXPECT_EQ(list.GetMarcacao(1), 2);
    EXPECT_EQ(list.GetMarcacao(2), 2) << "a third row is marked too";
    // A row holding 2 loses its own mark and leaves the others alone, unlike the row holding 1.
    mark(2);
    EXPECT_EQ(list.GetMarcacao(2), 0);
    EXPECT_EQ(list.GetMarcacao(1), 2);
    mark(0);
    EXPECT_EQ(list.MarcacoesExistentes, 0) << "the first mark again clears every mark";
    EXPECT_EQ(list.GetMarcacao(1), 0);
    // The concordance is not a list whose rows can be marked.
    SelectRows(fGrid, 0, 0);
    fHandlers.F2MarkOrUnmark(fGrid, 0, true);
    // The same call on the concordance grid leaves row 0 without a mark.
    EXPECT_EQ(Lines().GetMarcacao(0), 0);
}

TEST_F(GridHandlersTest, JoinGoesToTheDropRowOrToTheFirstMarkedRow) {
    MakeConcordance();
    BindCollocates();
    TCollocateList& list = *fDoc->CollocateList();
    // Entries are kept as pointers because joining may move rows; IndexOf finds the current row of
    // an entry.
    const TQBBaseListObject* row1 = list.GetEntry(1);
    const TQBBaseListObject* row3 = list.GetEntry(3);
    // A drag of row 3 dropped on row 1.
    SelectRows(fColGrid, 3, 3);
    // The drag is played through the grid's mouse methods, because the handler is told only the
    // drop row and needs the dragged one from the grid. The press lies 2 pixels inside the cell of
    // row 3, and the move goes 40 pixels down.
    int32_t x = 0;
    int32_t y = 0;
    const TGridRect cell = fColGrid.CellRect(1, GridRow(fColGrid, 3));
    x = cell.Left + 2;
    y = cell.Top + 2;
    fColGrid.MouseDown(TMouseButton::mbLeft, 0, x, y);
    fColGrid.MouseMove(x, y + 40);
    fHandlers.F2JoinOrUnjoin(fColGrid, 1, true, false);
    // Row 1, the drop row, becomes the head with one joined entry, and row 3 is flagged as joined
    // elsewhere.
    EXPECT_EQ(list.JoinedCount(list.IndexOf(row1)), 1);
    EXPECT_TRUE(list.GetJoinedElsewhere(list.IndexOf(row3)));
    fHandlers.F2Undo(fColGrid);
    EXPECT_EQ(list.JoinedCount(list.IndexOf(row1)), 0);

    // With two marks the first marked row is the destination and the drop row does not count.
    const TQBBaseListObject* row0 = list.GetEntry(0);
    const TQBBaseListObject* row2 = list.GetEntry(2);
    // The lower row gets mark 1 and the upper one mark 2. Row 2 must become the head, which shows
    // that the mark decides and not the position in the list.
    list.SetMarcacao(2, 1);
    list.SetMarcacao(0, 2);
    fHandlers.F2JoinOrUnjoin(fColGrid, 3, true, false);
    EXPECT_EQ(list.JoinedCount(list.IndexOf(row2)), 1);
    EXPECT_TRUE(list.GetJoinedElsewhere(list.IndexOf(row0)));
    // Row 3 was passed as the drop row but receives nothing.
    EXPECT_EQ(list.JoinedCount(list.IndexOf(row3)), 0);

    // Joining is for the collocates grid alone.
    SelectRows(fGrid, 0, 1);
    fHandlers.F2JoinOrUnjoin(fGrid, 1, true, false);
    EXPECT_EQ(Lines().JoinedCount(0), 0);
    EXPECT_EQ(Lines().JoinedCount(1), 0);
}

TEST_F(GridHandlersTest, DragOverAcceptsOnlyTheSameGridInTheWordColumn) {
    MakeConcordance();
    BindCollocates();
    // A point 2 pixels inside the word column of row 1 serves for every check, so the results
    // differ only by the grids passed.
    const TGridRect word = fColGrid.CellRect(fDoc->CollocateList()->MainWordColumn(), GridRow(fColGrid, 1));
    EXPECT_TRUE(fHandlers.F2DragOver(fColGrid, &fColGrid, word.Left + 2, word.Top + 2));
    EXPECT_FALSE(fHandlers.F2DragOver(fColGrid, &fGrid, word.Left + 2, word.Top + 2));
    // A drag whose source is no grid arrives as null and is refused.
    EXPECT_FALSE(fHandlers.F2DragOver(fColGrid, nullptr, word.Left + 2, word.Top + 2));
    EXPECT_FALSE(fHandlers.F2DragOver(fGrid, &fGrid, word.Left + 2, word.Top + 2)) << "not lemmatisable";
}

TEST_F(GridHandlersTest, SavedLemmasAreUtf16TextShownButNeverRun) {
    MakeConcordance();
    BindCollocates();
    TCollocateList& list = *fDoc->CollocateList();
    // Without a joined pair the list would have no lemma to save.
    ASSERT_TRUE(list.Join(0, 1, true));
    // The name has no extension on purpose, so that the handler has to add one.
    const fs::path txt = fTemp.Path() / "lemmas";
    fWindow.save_name = UnicodeFromPath(txt);
    fHandlers.F2SaveLemmasAsLemmaFile(fColGrid);
    const fs::path written = fTemp.Path() / "lemmas.txt";
    ASSERT_TRUE(fs::exists(written)) << "the default extension is added";
    const std::string bytes = testing_support::SlurpFile(written);
    ASSERT_GE(bytes.size(), 2u);
    // The first two bytes are the mark of little-endian UTF-16.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    ASSERT_EQ(fWindow.shown.size(), 1u);
    ASSERT_FALSE(fDialogs->Asked.empty());
    EXPECT_EQ(fDialogs->Asked.back().Kind, TScriptedDialogService::TAskKind::Open);

    // A name of another kind is written but not opened.
    fDialogs->Asked.clear();
    fWindow.save_name = UnicodeFromPath(fTemp.Path() / "lemmas.sh");
    fHandlers.F2SaveLemmasAsLemmaFile(fColGrid);
    EXPECT_TRUE(fs::exists(fTemp.Path() / "lemmas.sh"));
    // Messages may be shown, but none of the requests may be one to open the file.
    for (const auto& asked : fDialogs->Asked)
        EXPECT_NE(asked.Kind, TScriptedDialogService::TAskKind::Open);
}

TEST_F(GridHandlersTest, MatchesAreNotedAndZappedOnlyWhenConfirmed) {
    MakeConcordance();
    BindCollocates();
    TCollocateList& list = *fDoc->CollocateList();
    const fs::path match_file = fTemp.Path() / "match.txt";
    // Both words stand next to "cat" in one.txt, so each matches one collocate row; that is the 2
    // expected further down.
    testing_support::SpitFile(match_file, "sat\nran\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, UnicodeFromPath(match_file), kMatchList, nullptr, nullptr, 0x0409));
    TSettingsStore& store = SettingsLibrary().Settings();
    // The settings have to be stored before F2Match is called. With action 1 matching rows are
    // deleted, and the ASSERT below makes sure that the setting has arrived.
    ASSERT_TRUE(store.SetValue("tool 1", "match_basis", u"0"));
    ASSERT_TRUE(store.SetValue("tool 1", "match_action", u"1"));
    ASSERT_EQ(GetMatchActionWanted(kToolConcordance), 1);
    const int32_t count = list.Count();

    // Not ready: nothing is matched.
    fHandlers.F2Match(fColGrid);
    EXPECT_EQ(list.Count(), count);

    // Differs from the fixture's window only in reporting the match list as ready, so what changes
    // below is due to that answer.
    struct TMatchWindow : TFakeWindow {
        bool EnsureMatchListReady() override { return true; }
    };
    TMatchWindow window;
    window.doc = fDoc.get();
    TGridEventHandlers handlers(window);
    // Deleted, noted, and kept when the zap is refused.
    fDialogs->Answers.push_back(TModalResult::No);
    handlers.F2Match(fColGrid);
    // After the refusal the rows are still in the list with their deleted flag set, and the count
    // is unchanged.
    EXPECT_EQ(list.Count(), count);
    int32_t deleted = 0;
    for (int32_t i = 0; i < list.Count(); ++i)
        deleted += list.GetDeleted(i);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(NotesWith(*fDoc, _QBDeleteMatches).size(), 1u);
    // Confirmed: zapped, and one Undo brings the rows back.
    fDialogs->Answers.push_back(TModalResult::Yes);
    handlers.F2Match(fColGrid);
    // Zapping takes the two rows out of the list itself. They were already deleted by the first
    // run, and the second still includes them.
    EXPECT_EQ(list.Count(), count - 2);
    handlers.F2Undo(fColGrid);
    EXPECT_EQ(list.Count(), count);
    // The list was loaded for the tool and not for the document, so it has to be cleared here or
    // it would stay loaded after the test.
    ClearOne(kToolConcordance, kMatchList);
}

TEST_F(GridHandlersTest, LemmasJoinTheFormsUnderTheirHeadOnceTheListIsReady) {
    MakeConcordance();
    BindCollocates();
    TCollocateList& list = *fDoc->CollocateList();
    const fs::path lemma_file = fTemp.Path() / "lemmas.txt";
    // "sat" is the head and "ran" the form to be joined under it.
    testing_support::SpitFile(lemma_file, "sat -> ran\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, UnicodeFromPath(lemma_file), kLemmaList, nullptr, nullptr, 0x0409));
    // Looks the row up anew on every call, because joining may move rows, and gives -1 for a word
    // that is not there. The comparison is exact and the list holds its words in capitals, hence
    // SAT and RAN.
    auto row_of = [&](UnicodeStringView w) {
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.Collocate(i)->data.w == w)
                return i;
        return -1;
    };
    // These must be ASSERTs, as a row of -1 would otherwise be passed on to the list.
    ASSERT_GE(row_of(u"SAT"), 0);
    ASSERT_GE(row_of(u"RAN"), 0);

    // Not loaded: nothing is joined.
    fHandlers.F2Lemmas(fColGrid);
    EXPECT_EQ(list.JoinedCount(row_of(u"SAT")), 0);

    // The fixture's window does not report the lemma list as loaded; this one does, and nothing
    // else is changed.
    struct TLemmaWindow : TFakeWindow {
        bool EnsureLemmaListLoaded() override { return true; }
    };
    TLemmaWindow window;
    window.doc = fDoc.get();
    TGridEventHandlers handlers(window);
    handlers.F2Lemmas(fColGrid);
    EXPECT_EQ(list.JoinedCount(row_of(u"SAT")), 1);
    EXPECT_TRUE(list.GetJoinedElsewhere(row_of(u"RAN")));
    ClearOne(kToolConcordance, kLemmaList);
}

// ---- Sorting ----

TEST_F(GridHandlersTest, ASecondClickSortsTheOtherWayAndUndoPutsTheOrderBack) {
    MakeConcordance();
    const std::vector<UnicodeString> start = LineTexts();
    // Column 13 sorts by file and then by word number, the pair {13, 18} in the table of column
    // sorts.
    fGrid.SortByColumn(13);
    const std::vector<UnicodeString> first = LineTexts();
    const std::vector<UnicodeString> first_files = Files();
    EXPECT_EQ(Lines().GetSortItemIndex(0), kConcSortFile);
    EXPECT_EQ(Lines().GetSortItemIndex(1), kConcSortWordNumber);
    // Either direction is accepted, because the first click turns the direction the list happened
    // to have.
    EXPECT_TRUE(std::is_sorted(first_files.begin(), first_files.end()) ||
                std::is_sorted(first_files.rbegin(), first_files.rend()));
    const bool ascending = Lines().GetSortAscends(0);
    fGrid.SortByColumn(13);
    EXPECT_NE(Lines().GetSortAscends(0), ascending);
    std::vector<UnicodeString> second_files = Files();
    // Files are compared and not line texts, so the check does not depend on how lines within one
    // file are ordered.
    std::reverse(second_files.begin(), second_files.end());
    EXPECT_EQ(second_files, first_files);
    // Each click is an undo step of its own: the first Undo gives the order after the first click,
    // the next one the order before both.
    fGrid.HandleCommand(82);
    EXPECT_EQ(LineTexts(), first);
    fGrid.HandleCommand(82);
    EXPECT_EQ(LineTexts(), start);
}

TEST_F(GridHandlersTest, ColumnZeroAndThePatternsDisplayDoNotSort) {
    MakeConcordance();
    // The direction is checked too, since a click that is ignored must not turn it either.
    const bool ascending = Lines().GetSortAscends(0);
    fGrid.SortByColumn(0);
    EXPECT_EQ(Lines().GetSortAscends(0), ascending);
    EXPECT_FALSE(Lines().CanUnDo());

    // Patterns are computed only if the run has not done so already.
    if (!fDoc->PatternsComputed()) {
        ASSERT_TRUE(fDoc->ComputePatterns());
    }
    TQBBaseList& patterns = *fDoc->PatternsList();
    ASSERT_GT(patterns.Count(), 0);
    TQBAdvStringGrid patterns_grid;
    patterns_grid.MatchGridToListType(patterns.ListType(), kDisplayPatterns, &patterns);
    fHandlers.WireGridEventHandlers(patterns_grid);
    std::vector<UnicodeString> before;
    for (int32_t i = 0; i < patterns.Count(); ++i)
        before.push_back(patterns.GetCellAsString(i, 1));
    // Order and direction must both survive the click, so both are noted beforehand.
    const bool patterns_ascending = patterns.GetSortAscends(0);
    patterns_grid.SortByColumn(2);
    for (int32_t i = 0; i < patterns.Count(); ++i)
        EXPECT_EQ(patterns.GetCellAsString(i, 1), before[static_cast<size_t>(i)]);
    EXPECT_EQ(patterns.GetSortAscends(0), patterns_ascending);
}

TEST_F(GridHandlersTest, TheFirstSetColumnSortIsAscending) {
    MakeConcordance();
    Lines().SetSortAscends(0, false);
    TtriBool unused = 0;
    // Column 2 has the single sort code 12, which is kConcSortSet. The last argument is an output
    // this test does not read.
    fHandlers.Sorting().SSort(fGrid, 2, true, unused);
    EXPECT_EQ(Lines().GetSortItemIndex(0), kConcSortSet);
    EXPECT_TRUE(Lines().GetSortAscends(0));
    // The first such sort uses up the pending flag. From then on a click turns the direction as
    // usual, so the second sort is descending.
    EXPECT_FALSE(fHandlers.Sorting().FirstSetColumnSortPending());
    fHandlers.Sorting().SSort(fGrid, 2, true, unused);
    EXPECT_FALSE(Lines().GetSortAscends(0));
}

TEST_F(GridHandlersTest, TheSortDialogDecidesAndCancellingChangesNothing) {
    MakeConcordance();
    // The three levels are noted because a cancelled dialog must leave each direction as it was.
    const std::vector<bool> directions = {Lines().GetSortAscends(0), Lines().GetSortAscends(1),
                                          Lines().GetSortAscends(2)};
    const std::vector<UnicodeString> start = LineTexts();
    // Cancelled: no sort, the directions as they were.
    fGrid.SortByColumn(1);
    // No script is set yet, so the fake answers the dialog as cancelled but still counts it.
    EXPECT_EQ(fWindow.sort_dialogs, 1);
    EXPECT_EQ(LineTexts(), start);
    EXPECT_EQ((std::vector<bool>{Lines().GetSortAscends(0), Lines().GetSortAscends(1), Lines().GetSortAscends(2)}),
              directions);
    EXPECT_FALSE(Lines().CanUnDo());

    // File alone becomes file then word number, ascending as chosen.
    fWindow.sort_dialog = [](TConcSettingsRec32& settings, TSortSettings& sorts, bool& highlighted) {
        settings.Setsort_codes(0, kConcSortFile);
        settings.Setsort_stage_used(1, false);
        settings.Setsort_stage_used(2, false);
        sorts.ascending_orders[0] = true;
        highlighted = false;
        return true;
    };
    fGrid.SortByColumn(1);
    // The dialog chose file alone, code 13, and word number was added as the second level, as
    // ConcordanceSortOfDialog does for 13.
    EXPECT_EQ(Lines().GetSortItemIndex(0), kConcSortFile);
    EXPECT_EQ(Lines().GetSortItemIndex(1), kConcSortWordNumber);
    EXPECT_TRUE(Lines().GetSortAscends(0));
    const std::vector<UnicodeString> files = Files();
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end(), [](const UnicodeString& a, const UnicodeString& b) {
        return UnicodeToUTF8(a) < UnicodeToUTF8(b);
    }));
    // An accepted choice is kept in the document's settings, so it is still there after the sort.
    EXPECT_EQ(fDoc->Settings().sort_codes(0), kConcSortFile);
    EXPECT_FALSE(Lines().SortSettings.ascending_orders[0] == false);
}

TEST_F(GridHandlersTest, AMeanFrequencySortNeedsTheReferenceList) {
    MakeConcordance();
    // The reference list is needed for kConcSortMeanWordRank, used here in the only active stage.
    fWindow.sort_dialog = [](TConcSettingsRec32& settings, TSortSettings&, bool&) {
        settings.Setsort_codes(0, kConcSortMeanWordRank);
        settings.Setsort_stage_used(1, false);
        settings.Setsort_stage_used(2, false);
        return true;
    };
    const uint8_t code_before = fDoc->Settings().sort_codes(0);
    // No reference list chosen: the command ends, the settings as they were.
    fGrid.SortByColumn(1);
    // fWindow.reference is still empty, so the question is asked once and counts as cancelled.
    EXPECT_EQ(fWindow.reference_asked, 1);
    EXPECT_EQ(fWindow.reference_help, kMeanFrequencySortHelpContext);
    // The script did change the code, so this shows that the change does not remain in the
    // document when the command ends early.
    EXPECT_EQ(fDoc->Settings().sort_codes(0), code_before);
    EXPECT_FALSE(Lines().CanUnDo());
    // A file that is no word list: told, and the command ends.
    fWindow.reference = UnicodeFromPath(fTemp.Path() / "missing.lst");
    // The number of dialogs so far is kept, so that the check below sees a new one and not an
    // older one.
    const size_t boxes = fDialogs->Asked.size();
    fGrid.SortByColumn(1);
    EXPECT_EQ(fWindow.reference_asked, 2);
    EXPECT_GT(fDialogs->Asked.size(), boxes);
    EXPECT_FALSE(Lines().CanUnDo());
    // Another stage than the first with code 27 asks too; none asks when no stage has it.
    fWindow.sort_dialog = [](TConcSettingsRec32& settings, TSortSettings&, bool&) {
        settings.Setsort_codes(0, kConcSortFile);
        settings.Setsort_codes(1, kConcSortMeanWordRank);
        settings.Setsort_stage_used(1, false);
        settings.Setsort_stage_used(2, false);
        return true;
    };
    fGrid.SortByColumn(1);
    // The count is still 2 from the calls before: a stage that is switched off does not ask, even
    // with the mean rank code in it.
    EXPECT_EQ(fWindow.reference_asked, 2) << "stage 2 is off";
    // This time the sort went through, by file, and can be undone.
    EXPECT_TRUE(Lines().CanUnDo());
}

TEST_F(GridHandlersTest, AnAssociationSortWaitsForTheStatistics) {
    MakeConcordance();
    BindCollocates();
    TCollocateList& list = *fDoc->CollocateList();
    // The test holds only while the statistics have not been computed, so that is checked first.
    ASSERT_FALSE(fDoc->Settings().association_computed());
    const bool ascending = list.GetSortAscends(0);
    const TCollocateSort stage = list.GetSortStage(0);
    fColGrid.SortByColumn(3);
    EXPECT_EQ(list.GetSortAscends(0), ascending) << "the direction stays";
    // A refused sort leaves the first stage and its direction alone and shows a dialog instead.
    EXPECT_EQ(list.GetSortStage(0), stage);
    ASSERT_FALSE(fDialogs->Asked.empty());
    // A column of its own sorts the collocates, with undo.
    fColGrid.SortByColumn(6);
    EXPECT_EQ(list.GetSortStage(0), col_total);
    // The word is the second stage, so it decides the order of rows with equal totals.
    EXPECT_EQ(list.GetSortStage(1), col_word);
    EXPECT_TRUE(list.CanUnDo());
}

} // namespace
} // namespace phrasel::testing
