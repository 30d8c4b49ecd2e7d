#pragma once
// The customise dialog's model: every customisable command with its shortcut and whether it is on
// the right-click menu (and so on the tool bar), edited on a working copy and stored through the
// menu's data module only on Apply. A shortcut that any other command has (in the working copy)
// is refused with MenuShortcutAlreadyInUse; at most ten commands go on the right-click menu.

#include <cstdint>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"
#include "shell/menu_data_module.h"

namespace phrasel {

// The help context of the customise dialog.
inline constexpr int32_t kCustomiseMenusHelpContext = 5800;

class TCustomiseMenusModel {
public:
    struct TRow {
        int32_t tag = 0;
        UnicodeString caption; // without hot-key marks
        TShortCut shortcut = 0;
        bool on_popup = false;
    };

    // The rows in the order of the module's customisable list (by caption).
    explicit TCustomiseMenusModel(TDataModuleQuillBench& module);

    const std::vector<TRow>& Rows() const { return fRows; }
    int32_t PopupCount() const;
    // False (the user told why) when another command has the shortcut; 0 clears it.
    bool SetShortcut(size_t row, TShortCut shortcut);
    // False when the right-click menu has ten commands already.
    bool SetOnPopup(size_t row, bool on);
    // Puts the default shortcuts back in the working copy (nothing is stored until Apply).
    void RestoreDefaultShortcuts();
    bool Modified() const { return fModified; }
    // Stores the working copy: the shortcuts, then the right-click menu; the module's menu and
    // lists follow.
    void Apply();

private:
    TDataModuleQuillBench& fModule;
    std::vector<TRow> fRows;
    TMenuShortcuts fShortcuts{};
    TMenuShortcuts fStored{};
    bool fModified = false;
};

} // namespace phrasel
