// The columns window over its model: filling the controls changes nothing, a click on a control
// reaches the bound list and the grid, the units radio converts the width box, a threshold that is
// no number gives way to the old one, the up-down moves and springs back, the formula page inserts
// at the caret and hands its formula to the grid from the blocking compute page, and "Del" removes
// a formula column.

#include "ui/columns_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

using testing::TGridTestList;

// These tests drive a real columns window joined to a grid and a six-column list, with a scripted
// service answering the questions that the window asks. Open copies a set of headings into the
// window, and the window hands changed headings back through a callback that counts the call and
// applies them to the grid. A test can therefore compare the widgets, the list and the count. A
// test that edits the list's headings directly has to call Open again, because the window works on
// its own copy.
class ColumnsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        // The next line hands ownership to the dialog service, so this pointer must not be deleted
        // here; the tests use it to set Answers and to read Asked.
        script = new TScriptedDialogService;
        SetDialogService(std::unique_ptr<TDialogService>(script));
        grid.MatchGridToListType(0, list.BaseGridKind, &list);
        // Records the formula text as UTF-8 and answers true, so a test can check exactly what the
        // window passed to the grid.
        grid.On_NewColumnToTry = [this](TQBAdvStringGrid&, TNewColumnType, UnicodeStringView typed) {
            tried.push_back(UnicodeToUTF8(typed));
            return true;
        };
        grid.On_NewColumnCreating = [](TQBAdvStringGrid&, TNewColumnType, TDeleteOrKeep, int32_t) {};
        // The current column is set before Open because the window takes its first selected row
        // from it.
        grid.SetCurrentCell(2, grid.FixedRows());
        Open(list.GridHeadings());
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }
    // Copies the headings into an array first, so the window starts from a snapshot and not from
    // the live list.
    void Open(const TGridHeaderList& from) {
        TGrid_header_array headings;
        from.CopyToArray(headings, 0);
        dialog.AssignDetails(
            &grid, nullptr,
            [this](TQBAdvStringGrid& g, const TGrid_header_array& h) {
                // Counting the calls lets a test tell "nothing was sent" from "the same values
                // were sent again".
                ++notifications;
                ApplyChangedGridHeaders(g, h);
            },
            headings, TMeasurementUnits::Inches, 0);
        // Fixed before the controls are filled, so widths do not depend on the screen: 1.5 inches
        // is 1.5 * 96 = 144 pixels.
        dialog.Model().PixelsPerInch = 96;
        dialog.FillControls();
    }

    // Declared before the grid and the window, which hold pointers, so that it is destroyed after
    // both of them.
    TGridTestList list{4, 6, 0};
    TQBAdvStringGrid grid;
    TFormColumns dialog;
    TScriptedDialogService* script = nullptr;
    int32_t notifications = 0;
    std::vector<std::string> tried;
};

TEST_F(ColumnsDialogTest, FillingTheControlsChangesNothingAndAClickReachesTheListAndTheGrid) {
    EXPECT_EQ(dialog.HeadingsList->count(), 6);
    EXPECT_EQ(dialog.HeadingsList->currentRow(), 2); // the grid's current column
    // Adds row 3 to the selected row 2, and the next line adds row 4 with Select, which clears
    // nothing. Rows 2, 3 and 4 are then selected together.
    dialog.HeadingsList->item(3)->setSelected(true);
    dialog.HeadingsList->setCurrentRow(4, QItemSelectionModel::Select);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(dialog.Model().Headings, dialog.Model().PreviousHeadings);
    EXPECT_FALSE(dialog.UpDown->isEnabled()); // more than one selected

    // A simulated mouse click takes the same path as a user's click, unlike the selection changes
    // made in code above.
    QTest::mouseClick(dialog.AlignButtons[2], Qt::LeftButton); // right
    EXPECT_TRUE(dialog.AlignButtons[2]->isChecked());
    for (int32_t col : {2, 3, 4})
        EXPECT_EQ(list.GridHeadings().GetAlignment(col), kAlignRight) << col;
    // Column 1 lies outside the selection and must keep its alignment.
    EXPECT_EQ(list.GridHeadings().GetAlignment(1), 0);
    EXPECT_TRUE(list.Modified());

    // ClearAndSelect drops the three-row selection, so the hiding below reaches column 3 alone.
    dialog.HeadingsList->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(dialog.HideRadio, Qt::LeftButton);
    EXPECT_EQ(grid.ColWidths(3), 0);
    EXPECT_EQ(dialog.HeadingsList->item(3)->text(), QStringLiteral("( col3 )"));
    // The grid shows a hidden column as width 0, but the heading holds a negative width.
    EXPECT_LT(list.GridHeadings().GetHeading(3).width(), 0);
}

// An entry posts 1 and a departure posts 0, once for each real change, however many focus events
// the combo and its inner edit field receive.
TEST_F(ColumnsDialogTest, EnteringAndLeavingTheFormulaComboPostTheColumnsChangedMessage) {
    std::vector<int32_t> posted;
    dialog.OnColumnsChanged = [&posted](int32_t entered) { posted.push_back(entered); };
    // Sends the events directly, since the window is never shown and real keyboard focus would not
    // move.
    const auto focus = [](QWidget* to, QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent event(type, reason);
        QApplication::sendEvent(to, &event);
    };
    focus(dialog.FormulaCombo, QEvent::FocusIn, Qt::TabFocusReason);
    // Its own edit field and its drop-down list are still the combo.
    focus(dialog.FormulaCombo->lineEdit(), QEvent::FocusIn, Qt::OtherFocusReason);
    // Opening the drop-down list takes the focus with the popup reason, which must not count as
    // leaving.
    focus(dialog.FormulaCombo, QEvent::FocusOut, Qt::PopupFocusReason);
    EXPECT_EQ(posted, (std::vector<int32_t>{1}));
    focus(dialog.FormulaCombo->lineEdit(), QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(posted, (std::vector<int32_t>{1, 0}));
    // The combo has already been left, so this second focus-out posts nothing; the focus-in after
    // it posts the final 1.
    focus(dialog.FormulaCombo, QEvent::FocusOut, Qt::TabFocusReason);
    focus(dialog.FormulaCombo->lineEdit(), QEvent::FocusIn, Qt::MouseFocusReason);
    EXPECT_EQ(posted, (std::vector<int32_t>{1, 0, 1}));
}

// F1 and the general help button ask for the window's own context, while the button on the formula
// page asks for a different one.
TEST_F(ColumnsDialogTest, FOneAsksForTheWindowsHelpContext) {
    std::vector<int32_t> asked;
    dialog.OnHelp = [&asked](int32_t context) { asked.push_back(context); };
    QTest::keyClick(&dialog, Qt::Key_F1);
    QTest::mouseClick(dialog.HelpButton, Qt::LeftButton);
    QTest::mouseClick(dialog.FormulaHelpButton, Qt::LeftButton);
    EXPECT_EQ(asked, (std::vector<int32_t>{1320, 1320, 1270}));
    EXPECT_EQ(TFormColumns::HelpContext(), 1320);
}

TEST_F(ColumnsDialogTest, TheUnitsRadioConvertsTheWidthBoxOnly) {
    dialog.Model().Select({2}, 2);
    dialog.WidthBox->setValue(1.5);
    EXPECT_EQ(list.GridHeadings().GetHeading(2).width(), 144);
    // Taken after the width was set, because that change sends a notification of its own.
    const int32_t before = notifications;
    dialog.CentimetresRadio->click();
    // 1.5 inches * 2.54 = 3.81 centimetres. The stored width stays at 144 pixels, so switching
    // units must not be treated as an edit of the box.
    EXPECT_DOUBLE_EQ(dialog.WidthBox->value(), 3.81);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(list.GridHeadings().GetHeading(2).width(), 144);
}

TEST_F(ColumnsDialogTest, AThresholdThatIsNoNumberGivesWayToTheOldOne) {
    TGridHeaderList& headings = list.GridHeadings();
    grid_head_type32 h = headings.GetHeading(2);
    // The test needs a numeric heading, as it relies on the threshold box being enabled.
    h.Setnumeric(true);
    h.Setthreshold(0.5f);
    headings.PutHeading(2, h);
    // The heading was changed behind the window's back, so the window is loaded again to pick up
    // the 0.5.
    Open(headings);
    ASSERT_TRUE(dialog.ThresholdCombo->isEnabled());
    EXPECT_EQ(dialog.ThresholdCombo->currentText(), QStringLiteral("0.5"));
    dialog.ThresholdCombo->lineEdit()->setText(QStringLiteral("half"));
    // Setting text in code does not emit editingFinished, so the test emits it in place of the
    // user leaving the box.
    emit dialog.ThresholdCombo->lineEdit()->editingFinished();
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_EQ(dialog.ThresholdCombo->currentText(), QStringLiteral("0.5"));
    EXPECT_FLOAT_EQ(headings.GetHeading(2).threshold(), 0.5f);
    dialog.ThresholdCombo->lineEdit()->setText(QStringLiteral("0.25"));
    emit dialog.ThresholdCombo->lineEdit()->editingFinished();
    EXPECT_FLOAT_EQ(headings.GetHeading(2).threshold(), 0.25f);
    // Leaving the box unchanged with two headings selected keeps the other's threshold.
    dialog.HeadingsList->item(3)->setSelected(true);
    const int32_t before = notifications;
    emit dialog.ThresholdCombo->lineEdit()->editingFinished();
    EXPECT_EQ(notifications, before);
    // The box shows 0.25 from heading 2 while heading 3 holds 0; writing the unchanged box to both
    // would overwrite the 0.
    EXPECT_FLOAT_EQ(headings.GetHeading(3).threshold(), 0.0f);
}

TEST_F(ColumnsDialogTest, TheUpDownMovesTheHeadingAndStaysWhenNothingCanMove) {
    dialog.HeadingsList->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(dialog.UpDown->isEnabled());
    // Stepping up moves the heading towards the start, so col2 goes from index 2 to 1 and the
    // selection follows it.
    dialog.UpDown->stepUp();
    EXPECT_EQ(UnicodeToUTF8(list.GridHeadings().GetCaption(1)), "col2");
    EXPECT_EQ(dialog.HeadingsList->currentRow(), 1);
    // The value is compared before and after a refused step: if it drifted, the control could
    // reach its limit and stop responding.
    const int position = dialog.UpDown->value();
    dialog.UpDown->stepUp(); // nothing moves into first place
    EXPECT_EQ(dialog.UpDown->value(), position);
    EXPECT_EQ(UnicodeToUTF8(list.GridHeadings().GetCaption(1)), "col2");
    dialog.UpDown->stepDown();
    EXPECT_EQ(UnicodeToUTF8(list.GridHeadings().GetCaption(1)), "col1");
}

// The first half checks insertion at the caret, the second the blocking call, once with a good
// formula and once with a bad one.
TEST_F(ColumnsDialogTest, TheComputePageInsertsAtTheCaretAndHandsItsFormulaToTheGrid) {
    QLineEdit* edit = dialog.FormulaCombo->lineEdit();
    edit->setText(QStringLiteral("2*4"));
    edit->setCursorPosition(0);
    dialog.InsertIntoFormulaCombo(u"3+");
    EXPECT_EQ(edit->text(), QStringLiteral("3+2*4"));
    // The caret ends up behind the two inserted characters, so a further insertion would follow
    // them.
    EXPECT_EQ(edit->cursorPosition(), 2);
    edit->setCursorPosition(5);
    dialog.StandardDoubleClicked(0);
    EXPECT_EQ(edit->text(), QStringLiteral("3+2*4 pi "));

    edit->setText(QStringLiteral("2+3*4"));
    script->Answers = {TModalResult::Yes};
    // ExecuteComputePage does not return until the page is finished, so the click has to be queued
    // beforehand; the zero timer fires once the call is running its event loop.
    QTimer::singleShot(0, &dialog, [this] {
        EXPECT_FALSE(dialog.TabLayout->isEnabled());
        EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.TabCompute);
        QTest::mouseClick(dialog.FormulaOKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.ExecuteComputePage(nullptr));
    EXPECT_TRUE(dialog.TabLayout->isEnabled());
    // The formula reaches the grid with its precedence written out in brackets: 2+3*4 becomes
    // 2+(3*4).
    EXPECT_EQ(tried, (std::vector<std::string>{"2+(3*4)"}));

    edit->setText(QStringLiteral("(2+3"));
    QTimer::singleShot(0, &dialog, [this] {
        EXPECT_FALSE(dialog.FormulaOK()); // the brackets do not match: it stays open
        // The refused formula leaves the page open, so without this close the blocking call would
        // not return.
        dialog.close();
    });
    EXPECT_FALSE(dialog.ExecuteComputePage(nullptr));
    // Still the one formula from the first run: the unbalanced one never reached the grid.
    EXPECT_EQ(tried.size(), 1u);
}

TEST_F(ColumnsDialogTest, DelRemovesTheFormulaColumnAndShowsItsFormula) {
    TGridHeaderList& headings = list.GridHeadings();
    grid_head_type32 h = headings.GetHeading(5);
    h.Setextra_computed(true);
    h.Setnumeric(true);
    h.caption = u"3 * 2";
    // The copy of heading 5 overwrites slot 3 and is not inserted, so there are still six headings
    // before the deletion and five after it.
    headings.PutHeading(3, h);
    Open(headings);
    dialog.HeadingsList->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
    // isHidden reads the button's own flag; isVisible would be false here in any case, because the
    // window is not shown.
    EXPECT_FALSE(dialog.DelButton->isHidden());
    dialog.HeadingsList->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(dialog.DelButton->isHidden());
    dialog.HeadingsList->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
    script->Answers = {TModalResult::Yes};
    dialog.DelClick();
    // The deleted column's caption is its formula, and it goes back into the box so that it can be
    // edited and used again.
    EXPECT_EQ(dialog.FormulaCombo->currentText(), QStringLiteral("3 * 2"));
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.TabCompute);
    ASSERT_EQ(dialog.HeadingsList->count(), 5);
    EXPECT_EQ(dialog.HeadingsList->item(3)->text(), QStringLiteral("col4"));
    EXPECT_EQ(headings.Count(), 5);
    // The headings behind the removed one move down by one index, so col5 is now at 4.
    EXPECT_EQ(UnicodeToUTF8(headings.GetCaption(4)), "col5");
}

} // namespace
} // namespace phrasel
