#pragma once
// The menu bar: the Qt face of the menu model (shell/menu_model.h). One QMenu for each top menu
// and submenu and one QAction for each command, built once from the data module's menu; the
// command number is each action's data, shortcuts are QKeySequences, and whenever the model
// changes (a command set applied, shortcuts or check marks updated) every action is refreshed
// from its item. A triggered action stores a checkable command's new check mark through the data
// module (the settings library keeps it) and then clicks its item, which hands the number to
// whoever the model routes clicks to (the main window's command handler).
//
// The right-click menu and the tool bar are made from the user's popup items
// (BuildPopupMenuAndToolbar); their actions carry the same numbers and go to the same handler.
// Their shortcuts act only while their own widget has the focus, so they never make the menu
// bar's shortcuts ambiguous.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <QIcon>
#include <QKeySequence>
#include <QObject>

#include "platform/settings_records.h"
#include "shell/command_sets.h"
#include "shell/menu_data_module.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

namespace phrasel {

// A shortcut as Qt knows it, and back (0 for a key the settings cannot store).
QKeySequence KeySequenceOfShortCut(TShortCut shortcut);
TShortCut ShortCutOfKeySequence(const QKeySequence& keys);

// The picture of a command on the tool bar; a null icon for a command that has none.
QIcon CommandIcon(int32_t command);

class TGridWidget;

// What ApplyGridCommandSet needs of a grid widget: its list type and kind of display, and the
// ruler of command 46 shown as its vertical lines with the ruler and plot colours.
TCommandSetGrid CommandSetGridOf(TGridWidget& widget);

class TMenuBarBinding : public QObject {
    Q_OBJECT
public:
    // Fills bar with the module's menu; the module must outlive the binding.
    TMenuBarBinding(TDataModuleQuillBench& module, QMenuBar& bar, QObject* parent = nullptr);
    ~TMenuBarBinding() override;

    // Every action and menu from its item (caption, shortcut, check mark, shown or not).
    void Refresh();
    // The action of a command (the first item with that number); nullptr when there is none.
    QAction* ActionOfCommand(int32_t command) const;
    // The menu of a top menu or submenu item.
    QMenu* MenuOfItem(const TMenuItem& item) const;
    // The top menus in menu order.
    std::vector<QMenu*> TopMenus() const;

    // Fills popup (and, when given, toolbar) from the module's popup items, in their order: each
    // an action with the item's number, caption and shortcut whose trigger calls handler with the
    // number. A tool-bar button is added only for a command with a picture, and only once per
    // number. pairs gets (action, number) of each tool-bar button.
    void BuildPopupMenuAndToolbar(QMenu& popup, QToolBar* toolbar, std::vector<std::pair<QAction*, int32_t>>& pairs,
                                  const std::function<void(int32_t command)>& handler);

private:
    void AddItems(QMenu& menu, TMenuItem& item);
    void Triggered(TMenuItem& item, QAction& action);

    TDataModuleQuillBench& fModule;
    QMenuBar& fBar;
    struct TBound {
        TMenuItem* item;
        QAction* action; // the item's own action; for a menu, its menu action
        QMenu* menu;     // nullptr for a command
    };
    std::vector<TBound> fBound;
};

} // namespace phrasel
