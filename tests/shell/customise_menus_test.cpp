// Tests of the customise dialog's model: shortcuts refused when another command has them in the
// working copy, moved between commands, the ten-item limit of the right-click menu, defaults
// restored, nothing stored before Apply.

#include "shell/customise_menus.h"

#include <gtest/gtest.h>

#include "platform/settings_library.h"
#include "tests/shell/menu_fixture.h"

namespace phrasel {
namespace {

TShortCut Keys(UnicodeStringView text) {
    return TextToShortCut(text).value();
}

class CustomiseMenusTest : public testing_support::TMenuTest {
protected:
    TDataModuleQuillBench module{true};
    size_t Row(const TCustomiseMenusModel& model, int32_t tag) {
        for (size_t i = 0; i < model.Rows().size(); ++i)
            if (model.Rows()[i].tag == tag)
                return i;
        ADD_FAILURE() << "no row " << tag;
        return 0;
    }
};

TEST_F(CustomiseMenusTest, ShortcutsMoveBetweenCommandsOnlyOnApply) {
    TCustomiseMenusModel model(module);
    EXPECT_EQ(model.Rows()[Row(model, 11)].shortcut, Keys(u"Ctrl+Z"));
    // Undo may not take Ctrl+Z while Zap has it, nor Ctrl+F3 (Find again, not customisable).
    EXPECT_FALSE(model.SetShortcut(Row(model, 82), Keys(u"Ctrl+Z")));
    EXPECT_FALSE(model.SetShortcut(Row(model, 82), Keys(u"Ctrl+F3")));
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1], u"Ctrl+F3 can't be the shortcut of Undo: it is already the shortcut of \"Find again\".");
    EXPECT_FALSE(model.SetShortcut(Row(model, 11), Keys(u"Ctrl+U"))); // Undo has Ctrl+U
    EXPECT_TRUE(model.SetShortcut(Row(model, 11), 0));
    EXPECT_TRUE(model.SetShortcut(Row(model, 82), Keys(u"Ctrl+Z")));
    EXPECT_TRUE(model.SetShortcut(Row(model, 11), Keys(u"Ctrl+U")));
    EXPECT_TRUE(model.Modified());
    EXPECT_EQ(GetMenuShortcut(82), Keys(u"Ctrl+U")); // nothing stored yet
    model.Apply();
    EXPECT_EQ(GetMenuShortcut(82), Keys(u"Ctrl+Z"));
    EXPECT_EQ(GetMenuShortcut(11), Keys(u"Ctrl+U"));
    EXPECT_EQ(module.MainMenuDModule().FindCommand(82)->ShortCut, Keys(u"Ctrl+Z"));
    EXPECT_FALSE(model.Modified());
    // The defaults come back.
    model.RestoreDefaultShortcuts();
    model.Apply();
    EXPECT_EQ(GetMenuShortcut(82), Keys(u"Ctrl+U"));
    EXPECT_EQ(GetMenuShortcut(11), Keys(u"Ctrl+Z"));
}

TEST_F(CustomiseMenusTest, RightClickMenuTakesAtMostTen) {
    TCustomiseMenusModel model(module);
    EXPECT_EQ(model.PopupCount(), 10); // the settings' defaults
    EXPECT_FALSE(model.SetOnPopup(Row(model, 4), true));
    EXPECT_TRUE(model.SetOnPopup(Row(model, 22), false));
    EXPECT_TRUE(model.SetOnPopup(Row(model, 4), true));
    model.Apply();
    EXPECT_TRUE(GetPopupMenuTagInUse(4));
    EXPECT_FALSE(GetPopupMenuTagInUse(22));
    EXPECT_EQ(module.PopupMenuItems.TagIndexOf(4), 0); // menu order: Print comes first
    EXPECT_EQ(module.PopupMenuItems.Count(), 10);
}

} // namespace
} // namespace phrasel
