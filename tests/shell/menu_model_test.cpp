// Tests of the menu model: the main menu's tree against the program's list of commands, the
// default shortcuts against the settings library's, the walk over all items and hot-key marks.

#include "shell/menu_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "tests/shell/menu_fixture.h"

namespace phrasel {
namespace {

using testing_support::TMenuTest;

// Recurses over an item's children, so one string holds a whole top menu with its nesting and
// order. A leaf such as tag 8 reads as 8 "New..." [Ctrl+N]. A submenu adds its children in braces,
// and an item with no children gets no braces at all.
std::string Dump(const TMenuItem& item) {
    // Returns before the tag and caption are read, so a separator can carry any tag without
    // changing the expected text.
    if (item.IsSeparator)
        return "separator";
    std::string text = std::to_string(item.Tag) + " \"" + UnicodeToUTF8(item.Caption) + "\"";
    // A shortcut of 0 stands for none and leaves the brackets out, so an item that gains or loses
    // its shortcut shows up as a difference.
    if (item.ShortCut)
        text += " [" + UnicodeToUTF8(ShortCutToText(item.ShortCut)) + "]";
    if (!item.Items.empty()) {
        text += " {";
        for (size_t i = 0; i < item.Items.size(); ++i)
            text += (i ? "; " : " ") + Dump(*item.Items[i]);
        text += " }";
    }
    return text;
}

// clang-format off
const char* const kExpectedMenu[] = {
    "-2 \"File\" { 8 \"New...\" [Ctrl+N]; 3 \"Open...\" [Ctrl+O]; 146 \"Open Moving Window\"; 102 \"Revert to Index\"; "
    "78 \"Merge with ...\"; 26 \"Close\" [Ctrl+W]; 1 \"Save\" [Ctrl+F2]; -1 \"Save &As\" { 2 \"Plain Text\"; "
    "24 \"XML Text\"; 28 \"Excel spreadsheet\"; 184 \"Rich Text (RTF)\"; 74 \"Save statistics vertically\"; 79 \"\" }; "
    "113 \"Export batch data\"; 175 \"Export data...\"; separator; 4 \"&Print...\" [Ctrl+P]; 84 \"Page Setup\"; "
    "5 \"Print Preview\" [F3]; separator; 6 \"Find Files...\"; 89 \"Compare 2 wordlists\"; "
    "90 \"Compare with a .txt file...\"; 95 \"Play media file...\" [Ctrl+M]; separator; 161 \"\"; 91 \"Exit\" [Alt+X]; "
    "-1 \"Fast Exit\"; 56 \"Cause a Crash\" }",
    "-2 \"Edit\" { 82 \"&Undo\" [Ctrl+U]; 83 \"&Redo\"; separator; -1 \"Set column\" { 54 \"Clear\"; "
    "180 \"Edit\" [Ctrl+Alt+E] }; 22 \"Copy\" [Ctrl+C]; -1 \"Deleting\" { 12 \"Delete\"; 13 \"Delete to end\"; "
    "85 \"Delete If ...\"; 21 \"Reduce to N ...\"; 198 \"Reverse-delete\" }; -1 \"Restore deleted\" { 14 \"Restore\"; "
    "15 \"Restore to end\" }; 73 \"Insert tags\"; -1 \"Joining\" { 19 \"Join rows\" [F4]; 104 \"Auto-Join\"; "
    "20 \"Unjoin\" [Ctrl+F4]; 47 \"Unjoin all\"; 48 \"Join Clusters\" }; -1 \"Marking\" { 18 \"Mark\" [Alt+F5]; "
    "167 \"Unmark\" [Shift+Alt+F5] }; 10 \"Resort\" [F6]; -1 \"Other sorts\" { 96 \"Alphabetical\"; "
    "99 \"Case sensitive\"; 126 \"Prefix\"; 127 \"Suffix\"; 97 \"Reverse word\" [Ctrl+F6]; "
    "98 \"Word length\" [Ctrl+Shift+F6] }; 11 \"Zap\" [Ctrl+Z]; separator; 23 \"Edit data\"; 16 \"Find...\"; "
    "57 \"Find again\" [Ctrl+F3]; 165 \"Find deleted\" [Alt+D]; 17 \"Search + Replace\"; 86 \"Remove duplicates\"; "
    "separator; 164 \"Change language\" }",
    "-2 \"View\" { 38 \"Filenames\"; 40 \"Source text\" [F7]; 70 \"Load Keywords\"; separator; 29 \"Layout\" [Ctrl+L]; "
    "30 \"Grow\" [F8]; 31 \"Shrink\" [Ctrl+F8]; 166 \"Auto column width\"; 32 \"Auto row height\" [Ctrl+Shift+F8]; "
    "195 \"Freeze columns...\"; 33 \"Refresh\" [F5]; 77 \"Tag List (colours)\"; -1 \"Tag hiding\" { "
    "100 \"Tag file tags\"; 117 \"Undefined ones\"; 118 \"Sentences\"; 119 \"Paragraphs\"; 120 \"Headings\"; "
    "121 \"Sections\" }; 101 \"Sentence only\"; 112 \"Tag string only\"; 0 \"Search-word\" { 181 \"Blanking\"; "
    "87 \"Padding\"; 182 \"Move left\"; 183 \"Move right\"; 197 \"To centre\" }; "
    "150 \"Highlight selected collocate\"; 114 \"Column Totals\"; 92 \"Dice coefficients\"; 196 \"Show as %\"; "
    "75 \"Show related txts\"; 186 \"Play\"; separator; 46 \"Ruler\"; 55 \"Uniform plot\"; 80 \"Status bar\"; "
    "131 \"Find Unusual Toolbar\"; 81 \"Main Toolbar\" }",
    "-4 \"Compute\" { 50 \"Concordance\"; 49 \"KeyWords\"; 51 \"WordList\"; separator; 52 \"New column\"; "
    "130 \"Align\"; 132 \"Alignment term-match\"; 45 \"Associates\"; 43 \"Clumps\"; 42 \"Clusters\"; "
    "194 \"Colour categories...\"; 160 \"Concgrams\"; 163 \"Filenames\"; 155 \"Follow collocate\"; "
    "-1 \"Lemmas\" { 25 \"Lemma matches\"; 193 \"Save lemma-file\" }; 41 \"Links\"; 7 \"Matches\"; "
    "151 \"Moving window\"; -1 \"Modify Source Texts\" { 141 \"Set\"; 142 \"Search-phrase\"; "
    "143 \"Undo modifications\" }; 53 \"Relationships\"; 44 \"Patterns\"; 39 \"Plot\"; 34 \"Collocates\" [F10]; "
    "37 \"Summary statistics\"; 58 \"Timeline\"; 162 \"Tokens\"; 179 \"Word Cloud\" }",
    "-2 \"Settings\" { 69 \"Choose texts\" [F11]; 66 \"Specific to this Tool\"; -1 \"Selecting Rows\" { "
    "185 \"Ctrl required\" }; -1 \"Typing Mode\" { 176 \"type-in\"; 177 \"set categories\"; 178 \"editing data\" }; "
    "separator; 60 \"Colours\"; 61 \"Font\"; 72 \"Index\"; 62 \"Language\"; 63 \"Folders\"; "
    "65 \"Stop-, Lemma- && Matchlists\"; 64 \"Tags\"; separator; 71 \"Customise\" }",
    "-2 \"Windows\" { 110 \"Tile Vertically\"; 111 \"Tile Horizontally\" }",
    "-3 \"Help\" { 144 \"QuillBench Help\" [F1]; 103 \"Context Help\"; separator; 145 \"About and Memory\" [F9] }",
};
// clang-format on

TEST(MenuModelTest, TreeHoldsEveryCommandWithItsTagCaptionAndShortcut) {
    // The crash item has to be asked for here, because the expected File menu ends with command
    // 56.
    auto menu = BuildMainMenu(true);
    // Must stop the test on a mismatch: with more menus than expected strings the loop would read
    // past the end of the array, and with fewer the missing ones would go unnoticed.
    ASSERT_EQ(menu->Items.size(), std::size(kExpectedMenu));
    for (size_t i = 0; i < menu->Items.size(); ++i)
        EXPECT_EQ(Dump(*menu->Items[i]), kExpectedMenu[i]) << "top menu " << i;
}

TEST(MenuModelTest, CrashItemOnlyWhenAsked) {
    // The item found is only compared with null and not kept beyond the statement that built its
    // menu.
    EXPECT_EQ(BuildMainMenu(false)->FindCommand(56), nullptr);
    EXPECT_NE(BuildMainMenu(true)->FindCommand(56), nullptr);
    // The program asks for it in debug builds only.
    EXPECT_EQ(DebugBuild(), BuildMainMenu(DebugBuild())->FindCommand(56) != nullptr);
}

// Needs the fixture, since GetMenuShortcut answers from the installed settings library. A library
// in a fresh folder has no shortcuts changed by a user, so what it returns are the defaults.
TEST_F(TMenuTest, DefaultShortcutsAreTheSettingsLibrarysDefaults) {
    auto menu = BuildMainMenu(true);
    // The list holds pointers to the menu's items, so the menu stays in a variable for as long as
    // the list is in use.
    for (TMenuItem* item : AllMainMenuItemsAsList(*menu)) {
        // Submenus and top menus carry tags from -4 to 0, "Search-word" being the 0, and are not
        // commands with a shortcut to look up.
        if (item->Tag > 0) {
            EXPECT_EQ(item->ShortCut, GetMenuShortcut(item->Tag)) << item->Tag;
        }
    }
}

// The walk gives a parent before its children and finishes them before the parent's next sibling.
// The positions checked below follow from that order and from the expected menu above.
TEST(MenuModelTest, AllItemsDepthFirstWithoutSeparatorsAndNamesUnique) {
    auto menu = BuildMainMenu(true);
    auto all = AllMainMenuItemsAsList(*menu);
    // Guards the fixed indexes read next; an ASSERT, because going on with a short list would read
    // outside it.
    ASSERT_GE(all.size(), 8u);
    EXPECT_EQ(all[0]->Caption, u"File");
    // "New...", the first child of "File", comes straight after its parent and before any other
    // top menu.
    EXPECT_EQ(all[1]->Tag, 8);
    // "Save &As" is followed by its own items before "Export batch data".
    auto save_as = std::find_if(all.begin(), all.end(), [](TMenuItem* i) { return i->Caption == u"Save &As"; });
    // The iterator is dereferenced with offsets below, which would be invalid if the caption were
    // not found.
    ASSERT_NE(save_as, all.end());
    EXPECT_EQ((*(save_as + 1))->Tag, 2);
    // "Save &As" has six items, tags 2, 24, 28, 184, 74 and 79, at offsets 1 to 6, so offset 7 is
    // the next sibling. The item with the empty caption counts like the rest.
    EXPECT_EQ((*(save_as + 7))->Tag, 113);
    std::set<UnicodeString> names;
    for (TMenuItem* item : all) {
        EXPECT_FALSE(item->IsSeparator);
        // insert reports false for a name already in the set. Captions could not serve as keys:
        // "Filenames" belongs to both 38 and 163, and "Edit" to a top menu and to 180.
        EXPECT_TRUE(names.insert(item->Name).second) << UnicodeToUTF8(item->Name);
    }
    EXPECT_NE(menu->FindItem(u"Exit1"), nullptr);
    // This item has no children in the expected tree and still carries the submenu tag, so that
    // tag alone does not prove that an item has items of its own.
    EXPECT_EQ(menu->FindItem(u"FastExit1")->Tag, kSubmenuTag);
}

// A single ampersand marks the hot key and is dropped, while a doubled one stands for a literal
// ampersand and becomes one. An ampersand at the very end has no letter to mark and is dropped
// too.
TEST(MenuModelTest, StripHotKeys) {
    EXPECT_EQ(StripHotKeys(u"&Print..."), u"Print...");
    EXPECT_EQ(StripHotKeys(u"Stop-, Lemma- && Matchlists"), u"Stop-, Lemma- & Matchlists");
    EXPECT_EQ(StripHotKeys(u"Save &As"), u"Save As");
    EXPECT_EQ(StripHotKeys(u"end&"), u"end");
}

// Updates nest by depth: the two begins need two ends, and the change made inside is held back
// until the second. The first end leaves one update open, so the count is still 0; the second
// brings it to 1.
TEST(MenuModelTest, ChangesReportedAtTheOutermostEndOfAnUpdate) {
    TMainMenu menu;
    int calls = 0;
    menu.OnChanged = [&] { ++calls; };
    menu.BeginUpdate();
    menu.BeginUpdate();
    menu.Changed();
    menu.EndUpdate();
    EXPECT_EQ(calls, 0);
    menu.EndUpdate();
    EXPECT_EQ(calls, 1);
    // With no update open a change is reported at once, which also shows that the nesting is back
    // at zero after the pairs above.
    menu.Changed();
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace phrasel
