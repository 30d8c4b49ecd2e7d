// Tests of the menu's data module: captions by number, shortcuts refused when another command has
// them, the customisable lists and the right-click entries, check marks kept in the settings.

#include "shell/menu_data_module.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "shell/command_sets.h"
#include "tests/shell/menu_fixture.h"

namespace phrasel {
namespace {

TShortCut Keys(UnicodeStringView text) {
    return TextToShortCut(text).value();
}

class MenuDataModuleTest : public testing_support::TMenuTest {
protected:
    // A second library over the same file: what a later run of the program reads.
    void ReopenSettings() {
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(UTF8ToUnicode(Folder() + "/settings.ini"),
                                                                  UTF8ToUnicode(Folder() + "/handover.ini")));
    }
    static std::vector<int32_t> Tags(const TCustomisableMenuItemsList& list) {
        std::vector<int32_t> tags;
        for (int32_t i = 0; i < list.Count(); ++i)
            tags.push_back(list.TagNums(i));
        return tags;
    }
};

TEST_F(MenuDataModuleTest, CaptionByNumberSearchesTopMenusAndTheirDirectItemsOnly) {
    TDataModuleQuillBench module(true);
    EXPECT_EQ(module.GetAMainMenuCaptionByTag(2), u""); // "Plain Text" is in a submenu
    EXPECT_EQ(module.GetAMainMenuCaptionByTag(22), u"Copy");
    EXPECT_EQ(module.GetAMainMenuCaptionByTag(-3), u"Help");
    EXPECT_EQ(module.GetAMainMenuCaptionByTag(199), u"");
    EXPECT_EQ(module.TagToCustomisableMenuCaption(4), u"Print..."); // without its hot-key mark
    EXPECT_EQ(module.TagToCustomisableMenuCaption(56), u"");        // not customisable
}

TEST_F(MenuDataModuleTest, ShortcutOfAnotherCommandIsRefusedAndNothingChanges) {
    TDataModuleQuillBench module(true);
    TMenuItem& zap = *module.MainMenuDModule().FindCommand(11);
    EXPECT_FALSE(module.TryToSetAShortCut(zap, Keys(u"Ctrl+C")));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], u"Ctrl+C can't be the shortcut of Zap: it is already the shortcut of \"Copy\".");
    EXPECT_EQ(GetMenuShortcut(11), Keys(u"Ctrl+Z"));
    EXPECT_EQ(GetMenuShortcut(22), Keys(u"Ctrl+C"));
    EXPECT_EQ(zap.ShortCut, Keys(u"Ctrl+Z"));
}

TEST_F(MenuDataModuleTest, RefusalNamesAHolderInsideASubmenu) {
    TDataModuleQuillBench module(true);
    // F4 is "Join rows" in Edit > Joining, which the caption look-up does not reach.
    EXPECT_FALSE(module.TryToSetAShortCut(10, u"", Keys(u"F4")));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], u"F4 can't be the shortcut of command 10: it is already the shortcut of \"Join rows\".");
    EXPECT_EQ(GetMenuShortcut(10), Keys(u"F6"));
}

TEST_F(MenuDataModuleTest, FreeShortcutIsStoredShownAndKept) {
    {
        TDataModuleQuillBench module(true);
        TMenuItem& zap = *module.MainMenuDModule().FindCommand(11);
        int changes = 0;
        module.MainMenuDModule().OnChanged = [&] { ++changes; };
        EXPECT_TRUE(module.TryToSetAShortCut(zap, Keys(u"Ctrl+Shift+Z")));
        EXPECT_EQ(zap.ShortCut, Keys(u"Ctrl+Shift+Z"));
        EXPECT_EQ(changes, 1);
        // Taking Ctrl+Z away from Zap frees it for Undo.
        TMenuItem& undo = *module.MainMenuDModule().FindCommand(82);
        EXPECT_TRUE(module.TryToSetAShortCut(undo, Keys(u"Ctrl+Z")));
        EXPECT_TRUE(module.TryToSetAShortCut(undo, 0)); // no shortcut never clashes
        EXPECT_TRUE(module.TryToSetAShortCut(undo, Keys(u"Ctrl+Z")));
        EXPECT_TRUE(Shown().empty());
    }
    ReopenSettings();
    TDataModuleQuillBench again(true);
    EXPECT_EQ(again.MainMenuDModule().FindCommand(11)->ShortCut, Keys(u"Ctrl+Shift+Z"));
    EXPECT_EQ(again.MainMenuDModule().FindCommand(82)->ShortCut, Keys(u"Ctrl+Z"));
}

TEST_F(MenuDataModuleTest, ShortcutsChangedElsewhereReachTheMenuAndTheLists) {
    TDataModuleQuillBench module(true);
    SetMenuShortcut(23, 0, Keys(u"Ctrl+E"));
    module.UpdateAllMenuShortCutsFromTextbuf();
    EXPECT_EQ(module.MainMenuDModule().FindCommand(23)->ShortCut, Keys(u"Ctrl+E"));
    EXPECT_EQ(module.CheckMenuCompatibility(u"Edit data:F2"), u"Edit data:Ctrl+E");
}

TEST_F(MenuDataModuleTest, CustomisableListsSortedByCaptionPopupInMenuOrder) {
    TDataModuleQuillBench module(true);
    const auto& all = module.CustomisableMenuItems;
    // Every customisable command with an item of its own and a caption (79 has none yet).
    int32_t expected = 0;
    for (TMenuItem* item : AllMainMenuItemsAsList(module.MainMenuDModule()))
        expected += item->Items.empty() && !item->Caption.empty() && item->Tag >= 0 &&
                    CustomisableMenuTags().test(static_cast<size_t>(item->Tag));
    EXPECT_EQ(all.Count(), expected);
    EXPECT_GT(all.Count(), 100);
    for (int32_t i = 1; i < all.Count(); ++i) {
        std::string a = UnicodeToUTF8(all.Captions(i - 1)), b = UnicodeToUTF8(all.Captions(i));
        for (auto* s : {&a, &b})
            for (char& c : *s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_LE(a, b);
    }
    EXPECT_EQ(all.TagIndexOfACaption(u"Stop-, Lemma- & Matchlists"), 65);
    // The menu keeps its hot-key marks.
    EXPECT_EQ(module.MainMenuDModule().FindCommand(4)->Caption, u"&Print...");
    EXPECT_EQ(module.MainMenuDModule().FindCommand(65)->Caption, u"Stop-, Lemma- && Matchlists");
    EXPECT_EQ(all.TagIndexOfACaption(u"nothing"), -1);
    EXPECT_EQ(all.Items(all.Count()), nullptr);
    EXPECT_EQ(all.TagNums(-1), 0);
    // The settings' default right-click commands, in menu order.
    EXPECT_EQ(Tags(module.PopupMenuItems), (std::vector<int32_t>{22, 12, 14, 19, 20, 10, 16, 40, 29, 33}));
}

TEST_F(MenuDataModuleTest, AHandEditedPopupListGivesAtMostTenItems) {
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("menu", "popup", u"1, 2, 3, 4, 5, 8, 10, 11, 12, 13, 14, 15"));
    TDataModuleQuillBench module(true);
    EXPECT_EQ(Tags(module.PopupMenuItems), (std::vector<int32_t>{8, 3, 1, 2, 4, 5, 12, 13, 14, 15}));
}

TEST_F(MenuDataModuleTest, AnItemCalledOIsNeverCustomisable) {
    TDataModuleQuillBench module(true);
    module.MainMenuDModule().Items[0]->Add(u"o1", 9, u"o");
    module.BuildCustomisableMenuLists();
    EXPECT_EQ(module.CustomisableMenuItems.TagIndexOf(9), -1);
}

TEST_F(MenuDataModuleTest, RightClickEntriesRoundTripAndOnlyTenAreTaken) {
    {
        TDataModuleQuillBench module(true);
        const std::vector<UnicodeString> entries = {
            u"Copy:Ctrl+C", u" Zap ", u"Layout: Ctrl+L", u"no such command", u"Grow", u"Shrink", u"Refresh:F5",
            u"Mark", u"Unmark", u"Print...", u"Resort", u"Find..."};
        module.SetRightClickMenuItems(entries);
        EXPECT_EQ(Tags(module.PopupMenuItems), (std::vector<int32_t>{4, 22, 18, 167, 11, 29, 30, 31, 33}));
        std::vector<UnicodeString> stored;
        for (int32_t i = 0; i < module.PopupMenuItems.Count(); ++i)
            stored.push_back(TDataModuleQuillBench::PopupEntryOf(*module.PopupMenuItems.Items(i)));
        EXPECT_EQ(stored[0], u"Print...:Ctrl+P");
        EXPECT_EQ(stored[2], u"Mark:Alt+F5");
        module.SetRightClickMenuItems(stored);
        EXPECT_EQ(Tags(module.PopupMenuItems), (std::vector<int32_t>{4, 22, 18, 167, 11, 29, 30, 31, 33}));
    }
    ReopenSettings();
    TDataModuleQuillBench again(true);
    EXPECT_EQ(Tags(again.PopupMenuItems), (std::vector<int32_t>{4, 22, 18, 167, 11, 29, 30, 31, 33}));
}

TEST_F(MenuDataModuleTest, PopupEntryBroughtUpToDate) {
    TDataModuleQuillBench module(true);
    struct TCase {
        const char16_t* entry;
        const char16_t* updated;
    };
    for (const TCase& c : {
             TCase{u"Copy:", u"Copy:"},                   // the only colon is the last character
             TCase{u"Copy", u"Copy"},                     // no colon
             TCase{u"Copy:Ctrl+C", u"Copy:Ctrl+C"},       // up to date
             TCase{u"Zap:Ctrl+C", u"Zap:Ctrl+Z"},         // Ctrl+C is Copy's; Zap has Ctrl+Z
             TCase{u"Grow:Ctrl+K", u"Grow:F8"},           // Grow's shortcut changed
             TCase{u"Edit data:Ctrl+C", u"Edit data"},    // not Edit data's, which has none
             TCase{u"Edit data:Ctrl+K", u"Edit data"},    // a shortcut no item has: Edit data has none
             TCase{u"Unknown:Ctrl+K", u"Unknown:Ctrl+K"}, // no such item: kept
         })
        EXPECT_EQ(module.CheckMenuCompatibility(c.entry), c.updated) << UnicodeToUTF8(c.entry);
}

TEST_F(MenuDataModuleTest, CheckMarksStoredAndRestored) {
    {
        TDataModuleQuillBench module(true);
        EXPECT_TRUE(module.MainMenuDModule().FindCommand(80)->Checked); // checked by default
        module.SetCommandChecked(46, true);
        module.SetCommandChecked(80, false);
        module.SetCommandChecked(176, true); // a typing mode: the other two go off
        module.SetCommandChecked(22, true);  // not checkable: nothing
        EXPECT_TRUE(module.MainMenuDModule().FindCommand(46)->Checked);
        EXPECT_FALSE(GetMenuItemChecked(177));
        EXPECT_FALSE(GetMenuItemChecked(22));
    }
    ReopenSettings();
    TDataModuleQuillBench again(true);
    const TMainMenu& menu = again.MainMenuDModule();
    EXPECT_TRUE(menu.FindCommand(46)->Checked);
    EXPECT_FALSE(menu.FindCommand(80)->Checked);
    EXPECT_TRUE(menu.FindCommand(176)->Checked);
    EXPECT_FALSE(menu.FindCommand(177)->Checked);
    EXPECT_EQ(KeyPressModeFromMenu(), 0);
    // A change made elsewhere reaches the menu.
    SetMenuItemChecked(55, true);
    again.SetAnyMenuItemsChecked();
    EXPECT_TRUE(menu.FindCommand(55)->Checked);
}

} // namespace
} // namespace phrasel
