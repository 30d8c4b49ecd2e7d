// Tests of the command sets: the set of each list type, the lemma step, applying a set to the
// menu (items shown and hidden, separators, "Search-word", 66, 73/151, 75, 79, 161, the ruler),
// the routing of clicks and the key-press mode of the typing-mode items.

#include "shell/command_sets.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "shell/menu_data_module.h"
#include "tests/shell/menu_fixture.h"

namespace phrasel {
namespace {

// Applies command sets to the real menu of the data module and reads back the items. The menu, the
// flags and the click log live as long as the fixture, so a second Apply in one test starts from
// the state the first one left.
class CommandSetsTest : public testing_support::TMenuTest {
protected:
    TDataModuleQuillBench module{true};
    // Refers into module, so it has to be declared after it.
    TMainMenu& menu = module.MainMenuDModule();
    TVisibleCommands visible{};
    std::vector<int32_t> clicked;

    // Passes the shared flags and a click handler that only notes the number. A null grid stands
    // for a window without a result. The ruler test checks the returned value.
    bool Apply(const TCommandSetGrid* grid, bool media = false) {
        return ApplyGridCommandSet(menu, grid, media, visible, [this](int32_t n) { clicked.push_back(n); });
    }
    // Does not test for null, so the number must belong to an item of the menu; FindCommand can
    // give null for others.
    bool Shown(int32_t command) const { return menu.FindCommand(command)->Visible; }
    bool TopShown(UnicodeStringView caption) const {
        for (const auto& top : menu.Items)
            if (top->Caption == caption)
                return top->Visible;
        // A caption that does not exist is a failure of its own. Without this, a misspelt name in
        // an EXPECT_FALSE would pass unnoticed.
        ADD_FAILURE() << "no top menu " << UnicodeToUTF8(caption);
        return false;
    }
    // The ASSERT leaves only this helper, so a test goes on after a failed write, though it is
    // marked as failed. The setting takes effect at the next Apply.
    static void SetLogging(bool on) {
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "logging", on ? u"true" : u"false"));
    }
};

// Checks the base set from three sides: the items, the top menus and the visible flags. The
// sixteen numbers expected to be shown are the same sixteen that the set string further down
// spells out.
TEST_F(CommandSetsTest, WithNoResultOnlyTheBaseSetIsShown) {
    EXPECT_FALSE(Apply(nullptr));
    for (int32_t n : {8, 3, 161, 91, 80, 60, 61, 62, 63, 64, 65, 66, 69, 71, 144, 145})
        EXPECT_TRUE(Shown(n)) << n;
    for (int32_t n : {1, 26, 56, 72, 103, 46, 22, 10})
        EXPECT_FALSE(Shown(n)) << n;
    EXPECT_TRUE(TopShown(u"File"));
    EXPECT_TRUE(TopShown(u"View"));
    EXPECT_TRUE(TopShown(u"Settings"));
    EXPECT_TRUE(TopShown(u"Help"));
    EXPECT_FALSE(TopShown(u"Edit"));
    EXPECT_FALSE(TopShown(u"Compute"));
    EXPECT_FALSE(TopShown(u"Windows"));
    // Submenus without a shown command, "Fast Exit" and "Search-word" (0 is not in the base).
    EXPECT_FALSE(menu.FindItem(u"FastExit1")->Visible);
    EXPECT_FALSE(menu.FindCommand(0)->Visible);
    EXPECT_FALSE(menu.FindItem(u"MenuSettingsTypingMode")->Visible);
    // The visible flags are those of the shown items.
    const TCommandSet base = CommandSetOf("3, 8, 60..66, 69, 71, 80, 91, 144, 145, 161");
    // A flag has to be true exactly when the number is in the base set and the menu has an item
    // for it. A number without an item must stay false, so the flags cannot simply be copied from
    // the set.
    for (int32_t n = 0; n < kMenuCommands; ++n)
        EXPECT_EQ(visible[static_cast<size_t>(n)], base.test(static_cast<size_t>(n)) && menu.FindCommand(n)) << n;
    // The tool's settings item names the tool.
    EXPECT_EQ(menu.FindCommand(66)->Caption, u"Concordance settings");
}

// One row of the list-type test. Both lists of numbers are samples and not the whole set; the
// caption is the one item 79 must carry for this type.
struct TListTypeCase {
    TListType type;
    std::vector<int32_t> shown;
    std::vector<int32_t> hidden;
    const char16_t* save_as_caption;
};

TEST_F(CommandSetsTest, EachListTypeShowsItsCommands) {
    // 73 and 151 are held back, 102 belongs to the word-list tool, 56 needs logging; the lemma
    // commands (18, 19, 20, 47, 167) only for collocates; 48 never here.
    const std::vector<int32_t> never = {73, 151, 102, 56, 48};
    // Command 46 is expected for type 12 and listed as hidden in every other row. Type 17 hides
    // even 10 and 11.
    const std::vector<TListTypeCase> cases = {
        {10, {0, 1, 2, 24, 28, 40, 42, 44, 114, 117, 141, 176, 197}, {18, 19, 20, 47, 167, 46, 96, 150}, u"Concordance"},
        {5, {18, 19, 20, 47, 167, 96, 126, 150, 155, 193, 196}, {40, 46, 42, 44}, u"Concordance"},
        {12, {39, 46, 55, 58, 114}, {18, 19, 40, 42, 150}, u"Concordance"},
        {14, {150, 179, 58}, {18, 46, 42, 114}, u"Concordance"},
        {13, {42, 194, 179}, {19, 46, 150}, u"Concordance"},
        {20, {58, 37}, {19, 46, 179, 150}, u"Timeline"},
        {17, {17, 23, 40}, {10, 11, 19, 46}, u"File names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TCommandSetGrid grid;
        grid.ListType = c.type;
        grid.KindOfDisplay = 0;
        // All rows use the same menu, so each Apply must also hide what the row before it showed:
        // 46 appears with type 12 and has to be gone again with type 14.
        Apply(&grid);
        for (int32_t n : c.shown)
            EXPECT_TRUE(Shown(n)) << n;
        for (int32_t n : c.hidden)
            EXPECT_FALSE(Shown(n)) << n;
        for (int32_t n : never)
            EXPECT_FALSE(Shown(n)) << n;
        EXPECT_TRUE(Shown(79));
        // Item 79 is shown for every type here, and its caption names what is saved: "Timeline"
        // for 20, "File names" for 17 and "Concordance" for the other rows.
        EXPECT_EQ(menu.FindCommand(79)->Caption, c.save_as_caption);
        EXPECT_TRUE(TopShown(u"Edit"));
        EXPECT_TRUE(TopShown(u"Windows"));
        // 0 is in every row: the "Search-word" submenu shows.
        EXPECT_TRUE(menu.FindCommand(0)->Visible);
    }
}

// Uses the base set, the one applied when there is no grid, and looks at the items directly under
// each top menu.
TEST_F(CommandSetsTest, SeparatorsAreNeverHidden) {
    Apply(nullptr);
    int separators = 0;
    for (const auto& top : menu.Items) {
        for (const auto& item : top->Items) {
            if (item->IsSeparator) {
                ++separators;
                EXPECT_TRUE(item->Visible) << UnicodeToUTF8(item->Name);
            }
        }
    }
    // The count keeps the loop honest: with no separators found, the checks inside it would never
    // run and the test would pass.
    EXPECT_EQ(separators, 12);
}

// Tests command 56 twice over: in the set function, which takes logging as an argument, and
// through Apply, which follows the stored setting. The last part shows that switching logging off
// hides the item again.
TEST_F(CommandSetsTest, LoggingAddsTheCrashItemToEverySet) {
    SetLogging(true);
    for (TListType type : {10, 5, 12, 14, 13, 20, 17, 25})
        EXPECT_TRUE(CommandSetOfListType(type, 0, true).test(56)) << type;
    Apply(nullptr);
    EXPECT_TRUE(Shown(56));
    SetLogging(false);
    Apply(nullptr);
    EXPECT_FALSE(Shown(56));
}

// The same five commands are in the set of type 5 and missing from that of type 10. Command 48 is
// not one of them, so it stays out of the set of type 5 too.
TEST_F(CommandSetsTest, LemmaStepAddsOrRemovesTheLemmaCommands) {
    for (int32_t n : {18, 19, 20, 47, 167}) {
        EXPECT_TRUE(CommandSetOfListType(5, 0, false).test(static_cast<size_t>(n))) << n;
        EXPECT_FALSE(CommandSetOfListType(10, 0, false).test(static_cast<size_t>(n))) << n;
    }
    EXPECT_TRUE(CommandSetOfListType(0, 0, false).test(19)); // a word list's rows join too
    EXPECT_FALSE(CommandSetOfListType(5, 0, false).test(48));
}

// Command 75 needs both conditions. The three calls are a grid without media, a grid with media,
// and media without a grid; only the second shows it.
TEST_F(CommandSetsTest, RelatedTextsNeedAGridWithMediaTags) {
    TCommandSetGrid grid;
    grid.ListType = 10;
    Apply(&grid, false);
    EXPECT_FALSE(Shown(75));
    Apply(&grid, true);
    EXPECT_TRUE(Shown(75));
    Apply(nullptr, true);
    EXPECT_FALSE(Shown(75));
}

// Goes through three states in order: no file known, a file that exists, and one that does not.
// The last depends on the second, since its caption has to be what the second left.
TEST_F(CommandSetsTest, LastFileItemShowsAnExistingFilesNameAndKeepsItOtherwise) {
    Apply(nullptr);
    EXPECT_TRUE(Shown(161));
    EXPECT_EQ(menu.FindCommand(161)->Caption, u"");
    const std::string file = Folder() + "/last.cnc";
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // Apply looks for it.
    std::ofstream(file) << "x";
    SetLastFileName(kToolConcordance, UTF8ToUnicode(file));
    Apply(nullptr);
    // The stored name has its folder, while the caption shows the file name alone.
    EXPECT_EQ(menu.FindCommand(161)->Caption, u"last.cnc");
    SetLastFileName(kToolConcordance, UTF8ToUnicode(Folder() + "/gone.cnc"));
    Apply(nullptr);
    EXPECT_TRUE(Shown(161));
    EXPECT_EQ(menu.FindCommand(161)->Caption, u"last.cnc");
}

// Type 12 with display kind 2 is the combination whose ruler callback runs. The counter shows
// whether it ran and the flag what it was told.
TEST_F(CommandSetsTest, RulerOfAPlotGridFollowsItsCheckMark) {
    int calls = 0;
    bool lines = true;
    TCommandSetGrid grid;
    grid.ListType = 12;
    grid.KindOfDisplay = 2;
    grid.ShowRuler = [&](bool on, const TRulerAndPlotColoursRec&) {
        ++calls;
        lines = on;
    };
    // The stored check mark is what Apply passes on. As lines starts out true, this first round
    // proves the call itself, and the round with false proves that the value is handed over.
    SetMenuItemChecked(46, true);
    EXPECT_TRUE(Apply(&grid));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(lines);
    EXPECT_TRUE(menu.FindCommand(46)->Checked);
    SetMenuItemChecked(46, false);
    EXPECT_TRUE(Apply(&grid));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(lines);
    // A kind of display without a ruler, and a list type without command 46, leave the grid alone.
    grid.KindOfDisplay = 5;
    Apply(&grid);
    // The kind goes back to 2 so that only the list type can be the reason why nothing is called.
    // The count staying at 2 covers this Apply and the one for kind 5.
    grid.KindOfDisplay = 2;
    grid.ListType = 10;
    EXPECT_FALSE(Apply(&grid));
    EXPECT_EQ(calls, 2);
}

// Shows who owns a click before and after a set is applied. At first the module's handler ends the
// program, and "FastExit1" sets no_check_exit as well. After Apply the same "Exit1" item only
// reports its number, 91, and the terminate count stays at 2.
TEST_F(CommandSetsTest, ClicksGoToTheHandlerWithTheirNumbers) {
    int terminated = 0;
    module.OnTerminate = [&] { ++terminated; };
    menu.FindItem(u"Exit1")->Click(); // before any set: the module's own handler
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(module.no_check_exit);
    menu.FindItem(u"FastExit1")->Click();
    EXPECT_TRUE(module.no_check_exit);
    EXPECT_EQ(terminated, 2);
    Apply(nullptr);
    menu.FindItem(u"Exit1")->Click();
    menu.FindCommand(3)->Click();
    EXPECT_EQ(clicked, (std::vector<int32_t>{91, 3}));
    EXPECT_EQ(terminated, 2);
}

TEST_F(CommandSetsTest, CheckMarksOfShownItemsComeFromTheSettings) {
    TCommandSetGrid grid;
    grid.ListType = 10;
    // Two marks are stored against each other, one on and one off, so that neither a fixed true
    // nor a fixed false could pass.
    SetMenuItemChecked(101, true);
    SetMenuItemChecked(80, false);
    Apply(&grid);
    EXPECT_TRUE(menu.FindCommand(101)->Checked);
    EXPECT_FALSE(menu.FindCommand(80)->Checked);
    EXPECT_TRUE(menu.FindCommand(81)->Checked); // checked by default
}

TEST_F(CommandSetsTest, KeyPressModeFromTheTypingModeItems) {
    struct TCase {
        bool type_in, categories, editing;
        int32_t mode;
    };
    // The items are tested in a fixed order: 176 gives 0 whatever the others say, then 177 gives
    // 1, and everything else gives 2. With 177 and 178 both checked the mode is therefore 1, and
    // with none checked it is the same 2 as for editing.
    for (const TCase& c : {TCase{true, true, false, 0}, TCase{false, true, true, 1}, TCase{false, false, true, 2},
                           TCase{false, false, false, 2}, TCase{true, false, false, 0}}) {
        SetMenuItemChecked(176, c.type_in);
        SetMenuItemChecked(177, c.categories);
        SetMenuItemChecked(178, c.editing);
        EXPECT_EQ(KeyPressModeFromMenu(), c.mode) << c.type_in << c.categories << c.editing;
    }
    // The default settings check "set categories".
    InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(UTF8ToUnicode(Folder() + "/fresh.ini"),
                                                              UTF8ToUnicode(Folder() + "/fresh-handover.ini")));
    // The last case above left 176 checked, which means mode 0, so the 1 expected here can only
    // come from the newly installed library.
    EXPECT_EQ(KeyPressModeFromMenu(), 1);
}

TEST(CommandSetOfTest, ParsesNumbersAndRanges) {
    const TCommandSet set = CommandSetOf("0..2, 5, 198..199");
    // Both ends of a range belong to it: 0, 1 and 2, then 5, then 198 and 199 make six.
    EXPECT_EQ(set.count(), 6u);
    EXPECT_TRUE(set.test(0) && set.test(2) && set.test(5) && set.test(199));
    EXPECT_EQ(CustomisableMenuTags().count(), 130u);
}

} // namespace
} // namespace phrasel
