// The menu bar: QMenus and QActions made from the menu model and kept in step with it.

#include "ui/menu_bar.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "shell/command_sets.h"
#include "shell/menu_access_keys.h"
#include "ui/grid_widget.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

struct TKeyPair {
    uint16_t code;
    Qt::Key key;
};

// The stored key codes of keys that are neither letters, digits nor F keys.
constexpr TKeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},   {0x0D, Qt::Key_Return}, {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},  {0x26, Qt::Key_Up},     {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete},
};

constexpr char kCommandProperty[] = "phraselCommand";

} // namespace

// The low 13 bits of a stored shortcut are the key code; the modifier flags are tested separately.
// Codes 0x70 to 0x87 become F1 to F24 by offset: 0x74 is 4 past 0x70, so F1 + 4 gives F5. A code
// that matches no rule, 0 included, gives an empty sequence, which leaves an action without a
// shortcut.
QKeySequence KeySequenceOfShortCut(TShortCut shortcut) {
    const uint16_t code = shortcut & 0x1FFF;
    int key = 0;
    if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A))
        key = code; // Qt's keys of digits and letters are their characters
    else if (code >= 0x70 && code <= 0x87)
        key = Qt::Key_F1 + (code - 0x70);
    else
        for (const auto& k : kKeys)
            if (k.code == code)
                key = k.key;
    if (key == 0)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortcut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortcut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortcut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

// Takes a single chord only: an empty sequence or one of several strokes gives 0. The keypad's
// Enter is stored like Return, as 0x0D, so it reads back as Return.
TShortCut ShortCutOfKeySequence(const QKeySequence& keys) {
    if (keys.count() != 1)
        return 0;
    const QKeyCombination combination = keys[0];
    const int key = combination.key();
    uint16_t code = 0;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        code = static_cast<uint16_t>(key);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        code = static_cast<uint16_t>(0x70 + (key - Qt::Key_F1));
    else
        for (const auto& k : kKeys)
            if (k.key == key || (key == Qt::Key_Enter && k.key == Qt::Key_Return))
                code = k.code;
    if (code == 0)
        return 0;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // A modifier the stored form has no flag for, such as Meta, refuses the whole shortcut instead
    // of being dropped. The keypad modifier is let through but not stored, so a digit on the
    // keypad equals the same digit on the main keys.
    if (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier))
        return 0;
    TShortCut shortcut = code;
    if (modifiers & Qt::ControlModifier)
        shortcut |= scCtrl;
    if (modifiers & Qt::ShiftModifier)
        shortcut |= scShift;
    if (modifiers & Qt::AltModifier)
        shortcut |= scAlt;
    return shortcut;
}

// Besides picking a picture, this decides what may stand on the tool bar: BuildPopupMenuAndToolbar
// makes no button for a command that falls to the default case.
QIcon CommandIcon(int32_t command) {
    QStyle::StandardPixmap pixmap;
    switch (command) {
    case 1:
        pixmap = QStyle::SP_DialogSaveButton;
        break;
    case 3:
        pixmap = QStyle::SP_DialogOpenButton;
        break;
    case 8:
        pixmap = QStyle::SP_FileIcon;
        break;
    case 10:
        pixmap = QStyle::SP_BrowserReload;
        break;
    case 12:
        pixmap = QStyle::SP_TrashIcon;
        break;
    case 14:
        pixmap = QStyle::SP_DialogResetButton;
        break;
    case 16:
    case 57:
        pixmap = QStyle::SP_FileDialogContentsView;
        break;
    case 19:
        pixmap = QStyle::SP_ArrowUp;
        break;
    case 20:
        pixmap = QStyle::SP_ArrowDown;
        break;
    case 22:
        pixmap = QStyle::SP_FileDialogDetailedView;
        break;
    case 26:
        pixmap = QStyle::SP_DialogCloseButton;
        break;
    case 29:
        pixmap = QStyle::SP_FileDialogListView;
        break;
    case 33:
        pixmap = QStyle::SP_BrowserReload;
        break;
    case 40:
        pixmap = QStyle::SP_FileDialogInfoView;
        break;
    case 82:
        pixmap = QStyle::SP_ArrowBack;
        break;
    case 83:
        pixmap = QStyle::SP_ArrowForward;
        break;
    case 144:
        pixmap = QStyle::SP_DialogHelpButton;
        break;
    case 145:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        return {};
    }
    return QApplication::style()->standardIcon(pixmap);
}

// The list type and kind of display are read now, while ShowRuler works on the widget whenever it
// is called. The callback holds the widget by reference, so it must not be called after the widget
// is gone.
TCommandSetGrid CommandSetGridOf(TGridWidget& widget) {
    TCommandSetGrid grid;
    grid.ListType = widget.Grid().CurrentListType();
    grid.KindOfDisplay = widget.Grid().KindOfDisplay();
    grid.ShowRuler = [&widget](bool vertical_lines, const TRulerAndPlotColoursRec& colours) {
        widget.CellPainter().Style.vertical_lines = vertical_lines;
        if (vertical_lines)
            widget.Grid().RulerAndPlotFeatures = colours;
        widget.viewport()->update();
    };
    return grid;
}

// Builds the Qt menus first, then hooks OnChanged and refreshes last, because AddItems leaves
// shortcuts, check marks and visibility to Refresh. fBound keeps raw pointers to the model's
// items, so those items must stay where they are while the binding lives.
TMenuBarBinding::TMenuBarBinding(TDataModuleQuillBench& module, QMenuBar& bar, QObject* parent)
    : QObject(parent), fModule(module), fBar(bar) {
    for (const auto& top : module.MainMenuDModule().Items) {
        QMenu* menu = bar.addMenu(ToQString(top->Caption));
        menu->setObjectName(ToQString(top->Name));
        fBound.push_back({top.get(), menu->menuAction(), menu});
        AddItems(*menu, *top);
    }
    module.MainMenuDModule().OnChanged = [this] { Refresh(); };
    Refresh();
}

// The handler captured this, so it is taken out before the binding goes; the module must still be
// alive here.
TMenuBarBinding::~TMenuBarBinding() {
    fModule.MainMenuDModule().OnChanged = nullptr;
}

// Walks the model depth first and binds a menu before its children, so fBound stands in menu
// order. An item with children becomes a submenu and gets no trigger of its own.
void TMenuBarBinding::AddItems(QMenu& menu, TMenuItem& item) {
    for (const auto& sub : item.Items) {
        TMenuItem& child = *sub;
        if (child.IsSeparator) {
            QAction* separator = menu.addSeparator();
            separator->setObjectName(ToQString(child.Name));
            fBound.push_back({&child, separator, nullptr});
        } else if (!child.Items.empty()) {
            QMenu* submenu = menu.addMenu(ToQString(child.Caption));
            submenu->setObjectName(ToQString(child.Name));
            fBound.push_back({&child, submenu->menuAction(), submenu});
            AddItems(*submenu, child);
        } else {
            QAction* action = menu.addAction(ToQString(child.Caption));
            action->setObjectName(ToQString(child.Name));
            action->setData(child.Tag);
            // The sign is tested before the cast, since a tag of -1 would turn into a huge index
            // as size_t.
            action->setCheckable(child.Tag >= 0 && CheckableMenuItems().test(static_cast<size_t>(child.Tag)));
            // Without this, Qt on macOS may move an action into the application menu because of
            // its text, for instance one starting with About.
            action->setMenuRole(QAction::NoRole);
            // setChecked does not emit triggered, so the check marks that Refresh sets do not run
            // the command again.
            connect(action, &QAction::triggered, this, [this, &child, action] { Triggered(child, *action); });
            fBound.push_back({&child, action, nullptr});
        }
    }
}

// Qt flips a checkable action before it emits triggered, so isChecked is already the new state. It
// is handed to the module before Click, so the command runs with the new mark in place.
void TMenuBarBinding::Triggered(TMenuItem& item, QAction& action) {
    if (action.isCheckable())
        fModule.SetCommandChecked(item.Tag, action.isChecked());
    item.Click();
}

void TMenuBarBinding::Refresh() {
    // Every shown item gets an access key unique in its menu (the bar's top menus are one menu).
    std::unordered_map<const TMenuItem*, UnicodeString> keyed;
    // Gathers the visible items of one menu and marks their captions together. Hidden items are
    // left out so that they use up no letter. shown and captions grow in step, so marked[i]
    // belongs to shown[i].
    const auto key_menu = [&keyed](const std::vector<std::unique_ptr<TMenuItem>>& items) {
        std::vector<const TMenuItem*> shown;
        std::vector<UnicodeString> captions;
        for (const auto& item : items)
            if (!item->IsSeparator && item->Visible) {
                shown.push_back(item.get());
                captions.push_back(item->Caption);
            }
        std::vector<UnicodeString> marked = CaptionsWithAccessKeys(captions);
        for (size_t i = 0; i < shown.size(); ++i)
            keyed[shown[i]] = std::move(marked[i]);
    };
    key_menu(fModule.MainMenuDModule().Items);
    for (const TBound& bound : fBound)
        if (bound.menu)
            key_menu(bound.item->Items);
    for (const TBound& bound : fBound) {
        const TMenuItem& item = *bound.item;
        bound.action->setVisible(item.Visible);
        if (item.IsSeparator)
            continue;
        const auto marked = keyed.find(&item);
        // A hidden item is missing from keyed and keeps its plain caption until a refresh finds it
        // visible.
        bound.action->setText(ToQString(marked != keyed.end() ? marked->second : item.Caption));
        if (!bound.menu) {
            bound.action->setShortcut(KeySequenceOfShortCut(item.ShortCut));
            if (bound.action->isCheckable())
                bound.action->setChecked(item.Checked);
        }
    }
}

QAction* TMenuBarBinding::ActionOfCommand(int32_t command) const {
    for (const TBound& bound : fBound)
        if (!bound.menu && !bound.item->IsSeparator && bound.item->Tag == command)
            return bound.action;
    return nullptr;
}

QMenu* TMenuBarBinding::MenuOfItem(const TMenuItem& item) const {
    for (const TBound& bound : fBound)
        if (bound.item == &item)
            return bound.menu;
    return nullptr;
}

std::vector<QMenu*> TMenuBarBinding::TopMenus() const {
    std::vector<QMenu*> menus;
    for (const auto& top : fModule.MainMenuDModule().Items)
        menus.push_back(MenuOfItem(*top));
    return menus;
}

// The popup is rebuilt from nothing on each call, while the tool bar keeps its buttons and only
// gains those it lacks. With popup items 1, 40 and 99 the popup gets three entries but the tool
// bar two, as 99 has no icon.
void TMenuBarBinding::BuildPopupMenuAndToolbar(QMenu& popup, QToolBar* toolbar,
                                               std::vector<std::pair<QAction*, int32_t>>& pairs,
                                               const std::function<void(int32_t command)>& handler) {
    pairs.clear();
    popup.clear();
    const TCustomisableMenuItemsList& items = fModule.PopupMenuItems;
    std::vector<UnicodeString> captions;
    for (int32_t i = 0; i < items.Count(); ++i)
        captions.push_back(items.Items(i)->Caption);
    // The popup's items get access keys of their own; the tool bar's buttons show the captions.
    const std::vector<UnicodeString> marked = CaptionsWithAccessKeys(captions);
    for (int32_t i = 0; i < items.Count(); ++i) {
        const TMenuItem& item = *items.Items(i);
        const int32_t command = items.TagNums(i);
        const QIcon icon = CommandIcon(command);
        QAction* action = popup.addAction(icon, ToQString(marked[static_cast<size_t>(i)]));
        action->setObjectName(QStringLiteral("popupCommand%1").arg(command));
        action->setData(command);
        action->setShortcut(KeySequenceOfShortCut(item.ShortCut));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setProperty(kCommandProperty, command);
        // The handler is copied into the connection, so the caller's function object need not
        // outlive this call; an empty one makes the trigger do nothing.
        connect(action, &QAction::triggered, &popup, [handler, command] {
            if (handler)
                handler(command);
        });
        if (!toolbar || icon.isNull())
            continue;
        QAction* button = nullptr;
        // Looks for a button already made for this number. It is used again as it stands, so a
        // repeated call or a number listed twice adds no second button.
        for (QAction* existing : toolbar->actions())
            if (existing->property(kCommandProperty).toInt() == command && existing->data().toInt() == command)
                button = existing;
        if (!button) {
            button = toolbar->addAction(icon, ToQString(item.Caption));
            button->setObjectName(QStringLiteral("toolbarCommand%1").arg(command));
            button->setData(command);
            button->setProperty(kCommandProperty, command);
            button->setToolTip(ToQString(item.Caption));
            connect(button, &QAction::triggered, toolbar, [handler, command] {
                if (handler)
                    handler(command);
            });
            // The least width is three quarters of a logical inch: 72 pixels at 96 dpi.
            if (auto* tool_button = qobject_cast<QToolButton*>(toolbar->widgetForAction(button)))
                tool_button->setMinimumWidth(toolbar->logicalDpiX() * 3 / 4);
        }
        // Reused buttons are listed too, because pairs was emptied at the start; its order is that
        // of the popup items.
        pairs.emplace_back(button, command);
    }
    if (toolbar)
        toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

} // namespace phrasel
