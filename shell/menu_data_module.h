#pragma once
// The menu's data module: the one main menu of the program (made first of all windows and shared
// by the main window), the two customisable item lists (every customisable item, sorted by
// caption; the items the user chose for the right-click menu, in menu order), the shortcuts and
// check marks kept in the settings library, and the help shown for the context-help item.
//
// Life cycle: made once at start (the constructor builds the menu, applies the stored shortcuts
// and builds the lists); after a settings change the owner calls UpdateAllMenuShortCutsFromTextbuf
// and SetAnyMenuItemsChecked; ApplyGridCommandSet (shell/command_sets.h) then routes every item's
// click to the main window. Until then only "Exit" and "Fast Exit" act (Exit1Click, FastExit1Click).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"
#include "shell/customisable_menu_items.h"
#include "shell/help_topics.h"
#include "shell/menu_model.h"

namespace phrasel {

// The caption of the context menu's one item.
inline constexpr UnicodeStringView kWhatsThisCaption = u"context help";
// A popup entry's caption and shortcut text are separated by this.
inline constexpr char16_t kPopupEntrySeparator = u':';
// The right-click menu holds at most this many items.
inline constexpr int32_t kMaxPopupMenuItems = 10;

class TDataModuleQuillBench {
public:
    // DataModuleCreate: with_crash_item as for BuildMainMenu (by default in debug builds only).
    explicit TDataModuleQuillBench(bool with_crash_item = DebugBuild());
    TDataModuleQuillBench(const TDataModuleQuillBench&) = delete;
    TDataModuleQuillBench& operator=(const TDataModuleQuillBench&) = delete;

    TMainMenu& MainMenuDModule() { return *fMainMenu; }
    const TMainMenu& MainMenuDModule() const { return *fMainMenu; }
    TCustomisableMenuItemsList CustomisableMenuItems;
    TCustomisableMenuItemsList PopupMenuItems;

    // "Exit": ends the program with the usual checks; "Fast Exit": without them. Both call
    // OnTerminate (the program quits there); no_check_exit tells which one it was.
    void Exit1Click();
    void FastExit1Click();
    bool no_check_exit = false;
    std::function<void()> OnTerminate;

    // Check marks of the checkable commands 1..199 from the settings library.
    void SetAnyMenuItemsChecked();
    // Stores a command's check mark and shows it; checking one of the three typing modes
    // (176..178) unchecks the other two.
    void SetCommandChecked(int32_t command, bool checked);
    // Shortcuts of every command above 0 from the settings library; then the lists again.
    void UpdateAllMenuShortCutsFromTextbuf();
    // Stores aShortcut for ATag unless another command has it (the user is told which, through
    // MenuShortcutAlreadyInUse, FunctionName naming what asked for it). True when stored.
    bool TryToSetAShortCut(int32_t ATag, UnicodeStringView FunctionName, TShortCut aShortcut);
    // The same with the item's number and caption; when stored, the item shows it.
    bool TryToSetAShortCut(TMenuItem& AMenuItem, TShortCut aShortcut);
    // A shortcut held by a command other than ATag (0, no shortcut, never clashes); the user is
    // told which. The second form looks in the given shortcuts instead of the stored ones.
    bool ShortcutInUse(int32_t ATag, UnicodeStringView FunctionName, TShortCut aShortcut);
    bool ShortcutInUse(int32_t ATag, UnicodeStringView FunctionName, TShortCut aShortcut,
                       const TMenuShortcuts& shortcuts);

    // The caption of the first item with the number among the top menus and their direct items
    // (items of submenus are not searched); empty when none.
    UnicodeString GetAMainMenuCaptionByTag(int32_t tag) const;
    // The caption of the customisable item with the number, or empty.
    UnicodeString TagToCustomisableMenuCaption(int32_t ATag) const;
    // The right-click menu's items from entries "caption" or "caption:shortcut" (the first ten);
    // stored in the settings library, then the lists again.
    void SetRightClickMenuItems(const std::vector<UnicodeString>& AList);
    // A stored right-click entry "caption:shortcut" brought up to date with the items' shortcuts.
    UnicodeString CheckMenuCompatibility(UnicodeStringView popupstr) const;
    // The right-click entry of a customisable item: its caption, ":" and its shortcut text when it
    // has one.
    static UnicodeString PopupEntryOf(const TMenuItem& item);
    // Both lists from the menu (at creation and after shortcuts change).
    void BuildCustomisableMenuLists();

    // Help: the context the context-help item shows (set when the context menu opens), and help
    // for a context by the settings' access mode (shell/help_topics.h). The viewer is not owned;
    // without one no help is shown.
    int32_t WhatsThisHelpContext = kDefaultHelpContext;
    void SetHelpViewer(THelpViewer* viewer) { fHelpViewer = viewer; }
    bool HandleAHelpFileChoice(int32_t HelpContext);
    void WhatsThis1Click() { HandleAHelpFileChoice(WhatsThisHelpContext); }

private:
    std::unique_ptr<TMainMenu> fMainMenu;
    THelpViewer* fHelpViewer = nullptr;
};

} // namespace phrasel
