// The customise dialog's model: working shortcuts and right-click choices, stored on Apply.

#include "shell/customise_menus.h"

#include "platform/settings_library.h"

namespace phrasel {

// Two copies of the shortcuts are taken: fStored is the baseline and fShortcuts the one being
// edited. SetShortcut and RestoreDefaultShortcuts change both a row and the fShortcuts entry at
// its tag, and the two must stay equal. Apply compares fShortcuts with fStored, sends the
// differences to the module, and then reads the baseline again.
TCustomiseMenusModel::TCustomiseMenusModel(TDataModuleQuillBench& module) : fModule(module) {
    GetMenuCurrentShortcuts(fStored);
    fShortcuts = fStored;
    const TCustomisableMenuItemsList& items = module.CustomisableMenuItems;
    for (int32_t i = 0; i < items.Count(); ++i) {
        const int32_t tag = items.TagNums(i);
        fRows.push_back({tag, items.Captions(i), fShortcuts[static_cast<size_t>(tag)],
                         module.PopupMenuItems.TagIndexOf(tag) >= 0});
    }
}

int32_t TCustomiseMenusModel::PopupCount() const {
    int32_t n = 0;
    for (const TRow& row : fRows)
        n += row.on_popup ? 1 : 0;
    return n;
}

bool TCustomiseMenusModel::SetShortcut(size_t row, TShortCut shortcut) {
    if (row >= fRows.size())
        return false;
    TRow& r = fRows[row];
    // The check runs on the working copy, so a shortcut freed on one row can go to another before
    // Apply.
    if (fModule.ShortcutInUse(r.tag, r.caption, shortcut, fShortcuts))
        return false;
    fModified = fModified || r.shortcut != shortcut;
    r.shortcut = shortcut;
    fShortcuts[static_cast<size_t>(r.tag)] = shortcut;
    return true;
}

bool TCustomiseMenusModel::SetOnPopup(size_t row, bool on) {
    if (row >= fRows.size())
        return false;
    // Only a row being newly switched on counts against the limit; setting a chosen row again
    // succeeds even when the menu is full.
    if (on && !fRows[row].on_popup && PopupCount() >= kMaxPopupMenuItems)
        return false;
    fModified = fModified || fRows[row].on_popup != on;
    fRows[row].on_popup = on;
    return true;
}

void TCustomiseMenusModel::RestoreDefaultShortcuts() {
    const auto defaults = BuildMainMenu(true);
    // This loop also resets commands that have no row. Entry 0 is left alone, and a command
    // missing from the default menu gets no shortcut.
    for (int32_t tag = 1; tag < kMenuCommands; ++tag) {
        const TMenuItem* item = defaults->FindCommand(tag);
        fShortcuts[static_cast<size_t>(tag)] = item ? item->ShortCut : 0;
    }
    for (TRow& row : fRows) {
        fModified = fModified || row.shortcut != fShortcuts[static_cast<size_t>(row.tag)];
        row.shortcut = fShortcuts[static_cast<size_t>(row.tag)];
    }
}

void TCustomiseMenusModel::Apply() {
    // The working copy holds no shortcut twice; clearing every changed one first lets shortcuts
    // move from one command to another in any order.
    for (int32_t tag = 0; tag < kMenuCommands; ++tag)
        if (fShortcuts[static_cast<size_t>(tag)] != fStored[static_cast<size_t>(tag)])
            SetMenuShortcut(tag, 0, 0);
    for (int32_t tag = 0; tag < kMenuCommands; ++tag) {
        const TShortCut shortcut = fShortcuts[static_cast<size_t>(tag)];
        if (shortcut != fStored[static_cast<size_t>(tag)] && shortcut != 0) {
            const TMenuItem* item = fModule.MainMenuDModule().FindCommand(tag);
            fModule.TryToSetAShortCut(tag, item ? StripHotKeys(item->Caption) : UnicodeString(), shortcut);
        }
    }
    fModule.UpdateAllMenuShortCutsFromTextbuf();
    std::vector<UnicodeString> entries;
    for (const TRow& row : fRows)
        if (row.on_popup)
            entries.push_back(row.caption);
    fModule.SetRightClickMenuItems(entries);
    // Reading the shortcuts back makes a second Apply compare with what was really stored.
    GetMenuCurrentShortcuts(fStored);
    fModified = false;
}

} // namespace phrasel
