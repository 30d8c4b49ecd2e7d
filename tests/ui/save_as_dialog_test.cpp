// The save-as window over its model: set-up fills the controls, a click on a box recomputes only
// its group's text, a typed text and a changed type reach the choices, the characters per line are
// offered for concordances only, and the dialog closes from the event loop on OK.

#include "ui/save_as_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace phrasel {
namespace {

TSaveAsSetup GridShape(int32_t rows, int32_t cols, TListType type = 0) {
    TSaveAsSetup s;
    s.RowCount = rows;
    s.ColCount = cols;
    s.ListType = type;
    s.Folder = u"/tmp/";
    return s;
}

class SaveAsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        choices.FileName = u"/tmp/phrasel-save-as-test-list";
    }
    void TearDown() override { ResetDialogsForTests(); }
    TSaveAsTxtDlgFeb2012 dialog;
    TSaveAsChoices choices;
};

TEST_F(SaveAsDialogTest, BoxesRecomputeTheirOwnGroupsTextAndTypedTextsReachTheChoices) {
    dialog.SetupSaveAs(GridShape(6, 4), choices);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save as plain text"));
    EXPECT_EQ(dialog.ElFileNameEdit1->text(), QStringLiteral("/tmp/phrasel-save-as-test-list.txt"));
    EXPECT_EQ(dialog.EditRowsToSave->text(), QStringLiteral("0,1-5"));
    EXPECT_EQ(dialog.EditColsToSave->text(), QStringLiteral("1,2-4"));
    EXPECT_TRUE(dialog.RadioTabSeparator->isChecked());
    EXPECT_FALSE(dialog.AdvSpinEditConcSaveASCharacters->isVisibleTo(&dialog));

    dialog.EditColsToSave->setText(QStringLiteral("3"));
    QTest::mouseClick(dialog.CheckBoxHeadingsToo, Qt::LeftButton);
    EXPECT_EQ(dialog.EditRowsToSave->text(), QStringLiteral("1-5"));
    EXPECT_EQ(dialog.EditColsToSave->text(), QStringLiteral("3")); // typed, kept

    dialog.RadioNonTabSeparator->setChecked(true);
    dialog.EditColumnSeparator->setText(QStringLiteral(";;"));
    dialog.FormatChange(TGridExportFormat::Excel);
    EXPECT_EQ(dialog.ElFileNameEdit1->text(), QStringLiteral("/tmp/phrasel-save-as-test-list.xlsx"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save as a workbook"));
    ASSERT_TRUE(dialog.BtnOKClick(choices));
    EXPECT_EQ(choices.SaveFormat, TGridExportFormat::Excel);
    EXPECT_EQ(choices.Rows, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(choices.Columns, (std::vector<int32_t>{2}));
    EXPECT_EQ(choices.ColumnSeparator, u";");
    EXPECT_EQ(dialog.EditColumnSeparator->text(), QStringLiteral(";;"));

    // The next set-up keeps the boxes but computes the texts afresh.
    dialog.SetupSaveAs(GridShape(6, 4, 10), choices);
    EXPECT_FALSE(dialog.CheckBoxHeadingsToo->isChecked());
    EXPECT_EQ(dialog.EditColsToSave->text(), QStringLiteral("1,2-4"));
    EXPECT_TRUE(dialog.AdvSpinEditConcSaveASCharacters->isVisibleTo(&dialog));
}

TEST_F(SaveAsDialogTest, ExecuteAnswersTrueOnOKAndFalseWhenClosed) {
    TQtSaveAsPort port;
    QTimer::singleShot(0, [&] { port.Dialog().BtnOK->click(); });
    EXPECT_TRUE(port.ChooseSaveAs(GridShape(6, 4), choices));
    EXPECT_EQ(choices.FileName, u"/tmp/phrasel-save-as-test-list.txt");
    QTimer::singleShot(0, [&] { port.Dialog().BtnCancel->click(); });
    EXPECT_FALSE(port.ChooseSaveAs(GridShape(6, 4), choices));
}

} // namespace
} // namespace phrasel
