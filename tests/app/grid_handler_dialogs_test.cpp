// The grid event handlers with the program's own dialogs, offscreen: the sort dialog behind the
// line column's heading and "Delete If ..." behind the grid's command, over a real concordance.

#include "app/grid_handler_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/sort_dialog.h"
#include "engine/conc_lines.h"
#include "shell/conc_sorting_commands.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/entry_matcher_impl.h"
#include "ui/delete_if_dialog.h"

namespace phrasel::testing {
namespace {

// Supplies the document and grid that the dialogs work on, so the grid's handlers can be tested
// without the main window. A heading click or command goes from the grid to the handlers, which
// open a modal dialog from this window and apply its choice to the concordance list. As the
// dialogs block, each test queues its input with a zero timer before triggering them.
class TDialogWindow : public TGridHandlerDialogs {
public:
    T_WholePhraselHolder* Document() override { return doc; }
    TQBAdvStringGrid* ConcordanceGrid() override { return grid; }
    T_WholePhraselHolder* doc = nullptr;
    TQBAdvStringGrid* grid = nullptr;
};

class GridHandlerDialogsTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        InstallSearchWordEntryMatcher();
        Choose("one.txt", "The cat sat down. A cat ran off.\n");
        Choose("two.txt", "My cat is here.\n");
        fDoc = NewDocument();
        // These texts give three lines for "cat": two from one.txt and one from two.txt.
        ASSERT_TRUE(Run(*fDoc, {u"cat"}));
        fWindow.doc = fDoc.get();
        fWindow.grid = &fGrid;
        // The grid is tied to the document's list before the handlers are wired, so they start
        // with a filled grid.
        fGrid.MatchGridToListType(kConcordanceListType, kDisplayConcordance, &fDoc->ConcordanceList());
        fHandlers.WireGridEventHandlers(fGrid);
    }

    std::unique_ptr<T_WholePhraselHolder> fDoc;
    TDialogWindow fWindow;
    // Built from fWindow, so it must stay declared after it; members are made in the order of
    // declaration.
    TGridEventHandlers fHandlers{fWindow};
    TQBAdvStringGrid fGrid;
};

TEST_F(GridHandlerDialogsTest, TheLineHeadingSortsByTheDialogsChoiceAndCancelKeepsTheOrder) {
    TConcordanceList& lines = fDoc->ConcordanceList();
    const int32_t code_before = lines.GetSortItemIndex(0);
    QTimer::singleShot(0, [&] { fWindow.SortForm().BtnCancel->click(); });
    fGrid.SortByColumn(1);
    EXPECT_EQ(lines.GetSortItemIndex(0), code_before);
    // A cancelled sort must leave no undo step either.
    EXPECT_FALSE(lines.CanUnDo());

    // R1 (code 6), descending.
    QTimer::singleShot(0, [&] {
        TConcSortForm& form = fWindow.SortForm();
        // The row in the list is the sort code, so row 6 is stored as code 6 in both the list and
        // the document's settings.
        form.SortLB[0]->setCurrentRow(6);
        form.CheckBoxAscending[0]->setChecked(false);
        form.BtnOK->click();
    });
    fGrid.SortByColumn(1);
    EXPECT_EQ(lines.GetSortItemIndex(0), 6);
    EXPECT_FALSE(lines.GetSortAscends(0));
    EXPECT_EQ(fDoc->Settings().sort_codes(0), 6);
    EXPECT_TRUE(lines.CanUnDo());
}

TEST_F(GridHandlerDialogsTest, DeleteIfDeletesTheRowsHoldingTheTypedText) {
    TConcordanceList& lines = fDoc->ConcordanceList();
    QTimer::singleShot(0, [&] {
        TFormDeleteIf& form = fWindow.DeleteIfForm();
        EXPECT_GT(form.ComboColumn->count(), 0) << "the list's columns are offered";
        // The asterisks stand for any text, so the pattern matches "here" in the line from two.txt
        // and nothing in the other two.
        form.EditLineContains->setText(QStringLiteral("*ere*"));
        form.BtnOK->click();
    });
    // The command starts from the current cell, so one is set first; GridRowOfDataRow allows for
    // the heading rows.
    fGrid.SetCurrentCell(1, fGrid.GridRowOfDataRow(1));
    EXPECT_TRUE(fGrid.HandleCommand(85));
    int32_t deleted = 0;
    // Deleting marks a line and does not remove it, so the list can still be walked in full. The
    // expected line is found by its text and not by a fixed index.
    for (int32_t i = 0; i < lines.Count(); ++i) {
        const bool here = lines.GetCellAsString(i, 1).find(u"here") != UnicodeString::npos;
        EXPECT_EQ(lines.GetDeleted(i), here);
        deleted += lines.GetDeleted(i);
    }
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace phrasel::testing
