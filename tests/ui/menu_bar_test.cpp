// Tests of the menu bar: actions made from the menu model (numbers, captions, shortcuts), kept in
// step with command sets and shortcut changes, check marks stored when triggered, the popup and
// tool bar from the popup items; and help opened through the desktop from a widget's context.

#include "ui/menu_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QFileInfo>

#include <set>

#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "shell/command_sets.h"
#include "tests/shell/menu_fixture.h"
#include "grid/result_grid.h"
#include "ui/grid_widget.h"
#include "ui/help_viewer.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// Holds what the menu tests share: a data module with the menu model, an empty menu bar, and the
// binding that fills the bar with actions and keeps them in step with the model. A test changes
// the model, by applying a command set or a shortcut, and then looks at the action found by its
// command number. Triggering an action goes the other way, through the handler, which appends the
// number to the list of commands. The help tests swap the desktop's URL opening for a recorder, so
// no browser starts.
class MenuBarTest : public testing_support::TMenuTest {
protected:
    TDataModuleQuillBench module{true};
    QMenuBar bar;
    // Declared after the module and the bar because it is built from both; members are destroyed
    // in reverse order, so it also goes before them.
    TMenuBarBinding binding{module, bar};
    std::vector<int32_t> commands;
    // Must be passed to ApplyGridCommandSet or BuildPopupMenuAndToolbar before a trigger can show
    // up in the list of commands.
    std::function<void(int32_t)> handler = [this](int32_t n) { commands.push_back(n); };
};

TEST_F(MenuBarTest, ActionsCarryNumbersCaptionsAndShortcuts) {
    std::vector<QString> titles;
    for (QMenu* menu : binding.TopMenus())
        titles.push_back(menu->title());
    // Each caption takes an access key unique in its menu: its own '&' while free, else the first
    // free initial (shell/menu_access_keys.h).
    EXPECT_EQ(titles, (std::vector<QString>{"&File", "&Edit", "&View", "&Compute", "&Settings", "&Windows", "&Help"}));
    struct TCase {
        int32_t command;
        const char* text;
        const char* keys;
    };
    // A sample across the menus. The keys are read as portable text, so the comparison does not
    // depend on the platform's or the translation's key names.
    for (const TCase& c : {TCase{22, "&Copy", "Ctrl+C"}, TCase{11, "&Zap", "Ctrl+Z"}, TCase{82, "&Undo", "Ctrl+U"},
                           TCase{4, "&Print...", "Ctrl+P"}, TCase{167, "&Unmark", "Shift+Alt+F5"},
                           TCase{180, "&Edit", "Ctrl+Alt+E"}, TCase{144, "&QuillBench Help", "F1"},
                           TCase{23, "Edit d&ata", ""}}) {
        QAction* action = binding.ActionOfCommand(c.command);
        ASSERT_NE(action, nullptr) << c.command;
        EXPECT_EQ(action->data().toInt(), c.command);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(c.keys), QKeySequence::PortableText)) << c.command;
    }
    EXPECT_TRUE(binding.ActionOfCommand(46)->isCheckable());
    EXPECT_FALSE(binding.ActionOfCommand(22)->isCheckable());
}

// Takes each text to the stored number, on to a Qt key sequence and back to the number, so a key
// mapped in one direction but not the other fails here.
TEST(ShortCutKeysTest, EveryStoredFormRoundTrips) {
    for (const char16_t* text : {u"Ctrl+N", u"Ctrl+F2", u"Shift+Alt+F5", u"Ctrl+Shift+F8", u"F11", u"Alt+X", u"Ctrl+Alt+E",
                                 u"Del", u"Ctrl+Ins", u"Esc", u"Ctrl+PgDn", u"Ctrl+9", u"Space", u"F24"}) {
        const TShortCut shortcut = TextToShortCut(text).value();
        const QKeySequence keys = KeySequenceOfShortCut(shortcut);
        EXPECT_FALSE(keys.isEmpty()) << UnicodeToUTF8(text);
        EXPECT_EQ(ShortCutOfKeySequence(keys), shortcut) << UnicodeToUTF8(text);
    }
    // Zero stands for no shortcut in both directions: it gives an empty sequence here, and a
    // sequence that cannot be stored comes back as zero below.
    EXPECT_TRUE(KeySequenceOfShortCut(0).isEmpty());
    // Keys the settings cannot store.
    EXPECT_EQ(ShortCutOfKeySequence(QKeySequence(QStringLiteral("Ctrl+K, Ctrl+L"))), 0);
    EXPECT_EQ(ShortCutOfKeySequence(QKeySequence(QStringLiteral("Meta+A"))), 0);
    EXPECT_EQ(ShortCutOfKeySequence(QKeySequence(QStringLiteral("Ctrl+%"))), 0);
}

TEST_F(MenuBarTest, CommandSetHidesActionsAndMenus) {
    TVisibleCommands visible{};
    // With no grid, the commands that need one are hidden: 22 goes, 3 stays, and the Edit menu
    // disappears as a whole instead of opening empty.
    ApplyGridCommandSet(module.MainMenuDModule(), nullptr, false, visible, handler);
    EXPECT_FALSE(binding.ActionOfCommand(22)->isVisible());
    EXPECT_TRUE(binding.ActionOfCommand(3)->isVisible());
    // Fetched once and used again after the second command set, so applying a set must show and
    // hide these menus, not replace them.
    auto menus = binding.TopMenus();
    EXPECT_TRUE(menus[0]->menuAction()->isVisible());
    EXPECT_FALSE(menus[1]->menuAction()->isVisible()); // Edit
    EXPECT_EQ(binding.ActionOfCommand(66)->text(), QStringLiteral("Concordance &settings"));
    binding.ActionOfCommand(3)->trigger();
    EXPECT_EQ(commands, (std::vector<int32_t>{3}));
    TCommandSetGrid grid;
    // A grid of this list type brings back both command 22 and the menu around it.
    grid.ListType = 10;
    ApplyGridCommandSet(module.MainMenuDModule(), &grid, false, visible, handler);
    EXPECT_TRUE(binding.ActionOfCommand(22)->isVisible());
    EXPECT_TRUE(menus[1]->menuAction()->isVisible());
}

TEST_F(MenuBarTest, TriggeringACheckableCommandStoresItsMark) {
    TVisibleCommands visible{};
    TCommandSetGrid grid;
    grid.ListType = 12;
    ApplyGridCommandSet(module.MainMenuDModule(), &grid, false, visible, handler);
    QAction* ruler = binding.ActionOfCommand(46);
    EXPECT_FALSE(ruler->isChecked());
    ruler->trigger();
    EXPECT_TRUE(ruler->isChecked());
    // The mark is read from the stored settings, not from the action, so a trigger has to update
    // both and still call the handler.
    EXPECT_TRUE(GetMenuItemChecked(46));
    EXPECT_EQ(commands, (std::vector<int32_t>{46}));
    // The typing modes are exclusive.
    binding.ActionOfCommand(176)->trigger();
    EXPECT_TRUE(binding.ActionOfCommand(176)->isChecked());
    EXPECT_FALSE(binding.ActionOfCommand(177)->isChecked());
    // The mode is derived from the marks: with 176 checked and 177 not, it reads 0.
    EXPECT_EQ(KeyPressModeFromMenu(), 0);
}

TEST_F(MenuBarTest, ShortcutChangesReachTheActionsAndClashesAreRefused) {
    TMenuItem& zap = *module.MainMenuDModule().FindCommand(11);
    // Ctrl+C belongs to Copy, so the change is refused: the old key stays on the action and one
    // message is shown.
    EXPECT_FALSE(module.TryToSetAShortCut(zap, TextToShortCut(u"Ctrl+C").value()));
    EXPECT_EQ(binding.ActionOfCommand(11)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(module.TryToSetAShortCut(zap, TextToShortCut(u"Ctrl+Shift+Z").value()));
    EXPECT_EQ(binding.ActionOfCommand(11)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    // This writes the stored shortcut; the call after it loads the stored values into the menu.
    // Command 11 has moved to Ctrl+Shift+Z by now, so Ctrl+Z is free for 82.
    SetMenuShortcut(82, 0, TextToShortCut(u"Ctrl+Z").value());
    module.UpdateAllMenuShortCutsFromTextbuf();
    EXPECT_EQ(binding.ActionOfCommand(82)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
}

TEST_F(MenuBarTest, PopupAndToolBarFromThePopupItems) {
    QMenu popup;
    QToolBar toolbar;
    std::vector<std::pair<QAction*, int32_t>> pairs;
    binding.BuildPopupMenuAndToolbar(popup, &toolbar, pairs, handler);
    std::vector<int32_t> numbers;
    for (QAction* action : popup.actions())
        numbers.push_back(action->data().toInt());
    EXPECT_EQ(numbers, (std::vector<int32_t>{22, 12, 14, 19, 20, 10, 16, 40, 29, 33}));
    EXPECT_EQ(popup.actions()[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    // The menu bar has an action with the same Ctrl+C. Qt treats one key on two actions active in
    // the same window as ambiguous, so the popup's copy is limited to its own widget.
    EXPECT_EQ(popup.actions()[0]->shortcutContext(), Qt::WidgetShortcut);
    // Every one of these has a picture, so each has a button, once.
    ASSERT_EQ(pairs.size(), 10u);
    EXPECT_EQ(toolbar.actions().size(), 10);
    // Building again into the same popup and tool bar must replace the old entries: the counts
    // stay at 10 and do not grow to 20.
    binding.BuildPopupMenuAndToolbar(popup, &toolbar, pairs, handler);
    EXPECT_EQ(toolbar.actions().size(), 10);
    EXPECT_EQ(popup.actions().size(), 10);
    // Popup entry 1 is command 12 and pair 2 is command 14, so one trigger comes from the popup
    // and one from the tool bar's pairs.
    popup.actions()[1]->trigger();
    pairs[2].first->trigger();
    EXPECT_EQ(commands, (std::vector<int32_t>{12, 14}));
}

TEST_F(MenuBarTest, RulerCheckTurnsAPlotGridsVerticalLinesOnAndOff) {
    TQBAdvStringGrid grid;
    grid.SetCurrentListType(12);
    grid.SetKindOfDisplay(2);
    TGridWidget widget(grid);
    TVisibleCommands visible{};
    const TCommandSetGrid target = CommandSetGridOf(widget);
    // The mark is kept outside the fixture's widgets, so the test sets its own starting value.
    SetMenuItemChecked(46, false);
    EXPECT_TRUE(ApplyGridCommandSet(module.MainMenuDModule(), &target, false, visible, handler));
    EXPECT_FALSE(widget.CellPainter().Style.vertical_lines);
    // The trigger flips the stored mark; the painter's style is checked after the set is applied
    // again through the same target.
    binding.ActionOfCommand(46)->trigger(); // checked now; the window applies the set again
    ApplyGridCommandSet(module.MainMenuDModule(), &target, false, visible, handler);
    EXPECT_TRUE(widget.CellPainter().Style.vertical_lines);
}

// Collects the addresses handed to the desktop. QDesktopServices calls the handler by its name, so
// Open has to be a slot, and a Q_OBJECT class in a .cpp file needs the .moc include at the end.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Urls;
public slots:
    void Open(const QUrl& url) { Urls.push_back(url); }
};

TEST_F(MenuBarTest, ManualPagesOpenThroughTheDesktopFromAWidgetsContext) {
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    TDesktopHelpViewer viewer;
    module.SetHelpViewer(&viewer);

    // A label with no context in a panel with none, in a form with 4380.
    QWidget form;
    SetHelpContext(form, 4380);
    auto* panel = new QWidget(&form);
    auto* label = new QLabel(QStringLiteral("x"), panel);
    // The chain runs from the widget outwards: label 0, panel 0, form 4380. The best context is
    // the first that is not zero, and a null widget falls back to 1000.
    EXPECT_EQ(HelpContextChain(label), (std::vector<int32_t>{0, 0, 4380}));
    EXPECT_EQ(BestHelpContext(HelpContextChain(label)), 4380);
    EXPECT_EQ(BestHelpContext(HelpContextChain(nullptr)), 1000);

    for (int32_t context : {1000, 1240, 1360, 2000, 2070, 2150, 2730, 1320, 1570, 2790}) {
        module.WhatsThisHelpContext = context;
        module.WhatsThis1Click();
    }
    ASSERT_EQ(recorder.Urls.size(), 10u);
    // A set drops repeats, so ten opened addresses match the manual's page count only if the
    // contexts lead to different pages.
    std::set<QString> pages;
    for (const QUrl& url : recorder.Urls) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toString().toStdString();
        pages.insert(QFileInfo(url.toLocalFile()).fileName());
    }
    EXPECT_EQ(pages.size(), HelpTopicPages().size()); // every page of the manual opened
    EXPECT_TRUE(Shown().empty());

    // Mode 1: the address of the page; an address that is not a web or file address is refused.
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "help_access_mode", u"1"));
    // The page's file name is joined to this address: topic 2150 gives collocates.htm after the
    // slash.
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "help_address", u"https://manual.invalid/"));
    module.HandleAHelpFileChoice(2150);
    ASSERT_EQ(recorder.Urls.size(), 11u);
    EXPECT_EQ(recorder.Urls.back(), QUrl(QStringLiteral("https://manual.invalid/collocates.htm")));
    EXPECT_FALSE(viewer.OpenAddress(u"mailto:someone@manual.invalid"));
    // The handlers hold for the whole process while the recorder lives only in this test, so both
    // schemes are handed back.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(MenuBarTest, ContextMenuTakesTheContextOfTheWidgetUnderTheMouse) {
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    TDesktopHelpViewer viewer;
    module.SetHelpViewer(&viewer);
    QWidget form;
    form.resize(200, 100);
    SetHelpContext(form, 4380);
    auto* panel = new QWidget(&form);
    panel->setGeometry(0, 0, 200, 100);
    auto* label = new QLabel(QStringLiteral("collocates"), panel);
    label->setGeometry(10, 10, 80, 20);
    SetHelpContext(*label, 2150);
    QMenu* menu = SetContextMenuHelp(form, module);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("context help"));
    EXPECT_EQ(form.contextMenuPolicy(), Qt::CustomContextMenu);
    // The label covers x 10 to 89 and y 10 to 29 of the form, so (20, 15) hits it, while (150, 80)
    // hits the panel and the search climbs to the form's 4380.
    EXPECT_EQ(ContextHelpAt(form, QPoint(20, 15)), 2150); // over the label
    EXPECT_EQ(ContextHelpAt(form, QPoint(150, 80)), 4380); // over the panel, which has none
    // Sets by hand the context that the menu action reads when it is triggered.
    module.WhatsThisHelpContext = ContextHelpAt(form, QPoint(150, 80));
    menu->actions()[0]->trigger();
    ASSERT_EQ(recorder.Urls.size(), 1u);
    EXPECT_EQ(QFileInfo(recorder.Urls[0].toLocalFile()).fileName(), QStringLiteral("getting_started.htm"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace
} // namespace phrasel

#include "menu_bar_test.moc"
