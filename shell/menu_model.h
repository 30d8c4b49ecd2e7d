#pragma once
// The menu model: the program's one main menu as a tree of items without any toolkit. Every
// command of the program is an item whose Tag is its command number (0 to 199); the Qt binding
// (ui/menu_bar.h) shows the tree as a menu bar and hands each click back to the item.
//
// Tags: 1..199 commands; kSubmenuTag a submenu (or an item with no command of its own, "Fast
// Exit"); kTopMenuTag a top menu; kHelpMenuTag the Help menu; kComputeMenuTag the Compute menu.
// Tag 0 is left on the separators and on the "Search-word" submenu of View.
//
// Ownership: a menu owns its top items, every item owns its sub-items; pointers to items stay
// valid for the menu's life (the tree is built once and never changes shape).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kSubmenuTag = -1;
inline constexpr int32_t kTopMenuTag = -2;
inline constexpr int32_t kHelpMenuTag = -3;
inline constexpr int32_t kComputeMenuTag = -4;

// Commands the menu itself knows by number.
inline constexpr int32_t kCommandOpen = 3;
inline constexpr int32_t kCommandSaveAsList = 79;
inline constexpr int32_t kCommandCauseACrash = 56;
inline constexpr int32_t kCommandToolSettings = 66;
inline constexpr int32_t kCommandLastFile = 161;
inline constexpr int32_t kCommandExit = 91;
inline constexpr int32_t kCommandRuler = 46;
inline constexpr int32_t kCommandTypeIn = 176;
inline constexpr int32_t kCommandSetCategories = 177;
inline constexpr int32_t kCommandEditingData = 178;

struct TMenuItem {
    // A name unique in the menu, for tests and the toolkit's object names: "Command22" for a
    // command, "Exit1" and "FastExit1" for the two items with handlers of their own, "Menu" and
    // the caption's letters for a submenu, "Separator" and a number for a separator.
    UnicodeString Name;
    int32_t Tag = 0;
    // As shown, with '&' before the hot-key letter ("&&" is a plain '&').
    UnicodeString Caption;
    TShortCut ShortCut = 0;
    bool Checked = false;
    bool Visible = true;
    bool IsSeparator = false;
    // Index into the program's image list; -1 none.
    int32_t ImageIndex = -1;
    TMenuItem* Parent = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> Items;
    // What a click does; empty: nothing.
    std::function<void(TMenuItem& Sender)> OnClick;

    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TMenuItem& Add(UnicodeString name, int32_t tag, UnicodeString caption, TShortCut shortcut = 0);
    TMenuItem& AddSeparator();
    void Click() {
        if (OnClick)
            OnClick(*this);
    }
};

class TMainMenu {
public:
    // The top menus in menu order.
    std::vector<std::unique_ptr<TMenuItem>> Items;

    TMenuItem& AddTop(UnicodeString caption, int32_t tag);
    // The first item with that name, depth first; nullptr when there is none.
    TMenuItem* FindItem(UnicodeStringView name) const;
    // The first item with that command number, depth first (separators left out).
    TMenuItem* FindCommand(int32_t tag) const;

    // A change of many items is bracketed by these; OnChanged is called at the outermost end
    // (the Qt binding refreshes its actions there) and after single changes through Changed().
    void BeginUpdate() { ++fUpdating; }
    void EndUpdate();
    void Changed() {
        if (fUpdating == 0 && OnChanged)
            OnChanged();
    }
    std::function<void()> OnChanged;

private:
    int32_t fUpdating = 0;
};

// The main menu with its captions and default shortcuts. with_crash_item adds 56 "Cause a Crash"
// to File (debug builds only: a product's menu has no item that crashes it).
std::unique_ptr<TMainMenu> BuildMainMenu(bool with_crash_item);
// True in builds with assertions (the test and debug builds).
bool DebugBuild();

// Every item of the menu tree, depth first in menu order (an item before its sub-items),
// separators left out. The list does not own the items.
std::vector<TMenuItem*> AllMainMenuItemsAsList(const TMainMenu& AMainMenu);

// The caption without hot-key marks: "&Print..." gives "Print...", "Stop-, Lemma- && Matchlists"
// gives "Stop-, Lemma- & Matchlists".
UnicodeString StripHotKeys(UnicodeStringView caption);

} // namespace phrasel
