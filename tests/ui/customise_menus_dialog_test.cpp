// Tests of the "Customise menus" window: a typed shortcut set on the chosen command and stored on
// OK, a taken one refused, the eleventh right-click command refused, Cancel storing nothing.

#include "ui/customise_menus_dialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/settings_library.h"
#include "tests/shell/menu_fixture.h"
#include "ui/menu_bar.h"

namespace phrasel {
namespace {

// Each test opens the window on a menu module, picks a command by its tag and works the widgets as
// a user would. Edits show in the command's row at once but stay in the window until OK writes
// them to the settings, so the tests compare the row text with GetMenuShortcut before and after
// the closing button.
class CustomiseMenusDialogTest : public testing_support::TMenuTest {
protected:
    TDataModuleQuillBench module{true};
    // Choosing the command also makes it the one that the shortcut buttons act on, so a call
    // changes the window's state as well as finding the row.
    QTreeWidgetItem* RowOf(TCustomiseMenusDialog& dialog, int32_t tag) {
        dialog.ChooseCommand(tag);
        return dialog.CommandList->currentItem();
    }
};

TEST_F(CustomiseMenusDialogTest, TypedShortcutIsSetAndStoredOnOk) {
    TCustomiseMenusDialog dialog(module);
    QTreeWidgetItem* zap = RowOf(dialog, 11);
    ASSERT_NE(zap, nullptr);
    EXPECT_EQ(zap->text(0), QStringLiteral("Zap"));
    EXPECT_EQ(zap->text(1), QStringLiteral("Ctrl+Z"));
    EXPECT_FALSE(dialog.BtnSetShortcut->isEnabled()); // nothing typed
    dialog.ShortcutEdit->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    ASSERT_TRUE(dialog.BtnSetShortcut->isEnabled());
    dialog.BtnSetShortcut->click();
    EXPECT_EQ(zap->text(1), QStringLiteral("Ctrl+Shift+Z"));
    EXPECT_EQ(GetMenuShortcut(11), TextToShortCut(u"Ctrl+Z").value()); // not yet stored
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(GetMenuShortcut(11), TextToShortCut(u"Ctrl+Shift+Z").value());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CustomiseMenusDialogTest, TakenShortcutIsRefusedAndCancelStoresNothing) {
    TCustomiseMenusDialog dialog(module);
    QTreeWidgetItem* undo = RowOf(dialog, 82);
    dialog.ShortcutEdit->setKeySequence(QKeySequence(QStringLiteral("Ctrl+C")));
    dialog.BtnSetShortcut->click();
    EXPECT_EQ(undo->text(1), QStringLiteral("Ctrl+U"));
    // The refusal is reported in one message, which names the command that already holds the
    // shortcut.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], u"Ctrl+C can't be the shortcut of Undo: it is already the shortcut of \"Copy\".");
    // A key the settings cannot keep is not offered.
    dialog.ShortcutEdit->setKeySequence(QKeySequence(QStringLiteral("Meta+K")));
    EXPECT_FALSE(dialog.BtnSetShortcut->isEnabled());
    dialog.BtnClearShortcut->click();
    EXPECT_EQ(undo->text(1), QString());
    dialog.Buttons->button(QDialogButtonBox::Cancel)->click();
    // The row was cleared above, yet the stored shortcut is still Ctrl+U because Cancel discards
    // the pending edits.
    EXPECT_EQ(GetMenuShortcut(82), TextToShortCut(u"Ctrl+U").value());
}

TEST_F(CustomiseMenusDialogTest, EleventhRightClickCommandStaysOff) {
    TCustomiseMenusDialog dialog(module);
    QTreeWidgetItem* print = RowOf(dialog, 4);
    print->setCheckState(2, Qt::Checked);
    // Ten commands are already ticked, so the window takes this tick back at once.
    EXPECT_EQ(print->checkState(2), Qt::Unchecked);
    // Unticking one command brings the number down to nine, which leaves room for the tick that
    // was refused before.
    RowOf(dialog, 22)->setCheckState(2, Qt::Unchecked);
    print->setCheckState(2, Qt::Checked);
    EXPECT_EQ(print->checkState(2), Qt::Checked);
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(GetPopupMenuTagInUse(4));
    EXPECT_FALSE(GetPopupMenuTagInUse(22));
    EXPECT_EQ(module.PopupMenuItems.Count(), 10);
}

} // namespace
} // namespace phrasel
