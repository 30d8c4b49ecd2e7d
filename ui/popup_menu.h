#pragma once
// A popup menu on Qt: a QMenu made from a popup model, a shell/menu_model.h item whose sub-items
// are the popup's entries (shell/popup_menus.h). Each entry is a QAction named after its item
// (separators are separators); choosing one clicks its item, so the handlers that own the model
// do the work. Before the menu shows, every action takes its item's caption, shortcut, check mark
// and visibility again, so a caption changed by a handler ("Restore markup") or by the last-file
// routine is what the user sees.
//
// Shortcuts: the menu's actions show their shortcuts but act only through AttachShortcutsTo. A
// widget the popup is attached to takes the entries' keys while it (or a child) has the focus,
// ahead of any window-wide shortcut with the same keys (the source-text popup's Ctrl+N and Ctrl+P
// are New and Print elsewhere in the window).
//
// The model must outlive the menu; its shape must not change once the menu is made.

#include <vector>

#include <QMenu>

#include "shell/menu_model.h"

class QAction;

namespace phrasel {

class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(TMenuItem& root, QWidget* parent = nullptr);

    // Every action from its item.
    void Refresh();
    // The action of an entry of the model; nullptr when it is none of its entries.
    QAction* ActionOfItem(const TMenuItem& item) const;
    TMenuItem& Root() const { return fRoot; }

    // The entries' shortcuts act while widget or one of its children has the focus; the widget
    // must outlive the menu or be destroyed with it.
    void AttachShortcutsTo(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The visible entry whose shortcut the key event gives; nullptr when none.
    TMenuItem* ItemOfKey(const QKeyEvent& event) const;

    TMenuItem& fRoot;
    struct TBound {
        TMenuItem* item;
        QAction* action;
    };
    std::vector<TBound> fBound;
};

} // namespace phrasel
