// A popup menu on Qt made from a popup model, and its shortcuts on the widgets it belongs to.

#include "ui/popup_menu.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QKeyEvent>

#include "shell/menu_access_keys.h"
#include "ui/menu_bar.h"
#include "ui/qt_strings.h"

namespace phrasel {

// Makes one action for each item; texts, shortcuts and marks come from Refresh. The click handlers
// and fBound hold raw item pointers, so the model's items must outlive the menu's use of them.
TPopupMenu::TPopupMenu(TMenuItem& root, QWidget* parent) : QMenu(parent), fRoot(root) {
    setObjectName(ToQString(root.Name));
    for (const auto& entry : root.Items) {
        TMenuItem* item = entry.get();
        QAction* action = item->IsSeparator ? addSeparator() : addAction(QString());
        action->setObjectName(ToQString(item->Name));
        // The menu's own actions never act on keys: AttachShortcutsTo passes the keys on.
        action->setShortcutContext(Qt::WidgetShortcut);
        if (!item->IsSeparator)
            connect(action, &QAction::triggered, this, [item] { item->Click(); });
        fBound.push_back({item, action});
    }
    // Nothing here listens for changes in the model, so it is read again each time the popup is
    // about to show.
    connect(this, &QMenu::aboutToShow, this, &TPopupMenu::Refresh);
    Refresh();
}

void TPopupMenu::Refresh() {
    // The shown items get access keys unique in the popup.
    std::vector<const TMenuItem*> shown;
    std::vector<UnicodeString> captions;
    for (const TBound& bound : fBound)
        if (!bound.item->IsSeparator && bound.item->Visible) {
            shown.push_back(bound.item);
            captions.push_back(bound.item->Caption);
        }
    const std::vector<UnicodeString> marked = CaptionsWithAccessKeys(captions);
    for (const TBound& bound : fBound) {
        bound.action->setVisible(bound.item->Visible);
        if (bound.item->IsSeparator)
            continue;
        const auto at = std::find(shown.begin(), shown.end(), bound.item);
        bound.action->setText(ToQString(at != shown.end() ? marked[static_cast<size_t>(at - shown.begin())]
                                                          : bound.item->Caption));
        bound.action->setShortcut(KeySequenceOfShortCut(bound.item->ShortCut));
        // Only a ticked item is checkable. setCheckable must come first, since setChecked does
        // nothing on an action that is not checkable.
        bound.action->setCheckable(bound.item->Checked);
        bound.action->setChecked(bound.item->Checked);
    }
}

QAction* TPopupMenu::ActionOfItem(const TMenuItem& item) const {
    for (const TBound& bound : fBound)
        if (bound.item == &item)
            return bound.action;
    return nullptr;
}

// Key events go to the child that has the focus, so the filter sits on the descendants too.
// Children made after the call are not covered.
void TPopupMenu::AttachShortcutsTo(QWidget& widget) {
    widget.installEventFilter(this);
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Compares with the model and not with the actions, so a shortcut changed since the last showing
// already counts. Keys that convert to 0 are refused first, as they would match an item without a
// shortcut.
TMenuItem* TPopupMenu::ItemOfKey(const QKeyEvent& event) const {
    const TShortCut keys = ShortCutOfKeySequence(QKeySequence(event.keyCombination()));
    if (keys == 0)
        return nullptr;
    for (const TBound& bound : fBound)
        if (!bound.item->IsSeparator && bound.item->Visible && bound.item->ShortCut == keys)
            return bound.item;
    return nullptr;
}

// An accepted ShortcutOverride makes Qt deliver the keys as an ordinary key press, so a menu bar
// action with the same shortcut does not fire. Returning true keeps the event from the watched
// widget.
bool TPopupMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        if (TMenuItem* item = ItemOfKey(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            // The override only claims the keys; the key press that follows does the work.
            if (event->type() == QEvent::KeyPress)
                item->Click();
            return true;
        }
    }
    return QMenu::eventFilter(watched, event);
}

} // namespace phrasel
