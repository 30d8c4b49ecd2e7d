// The menu's data module: shortcuts, check marks and the customisable lists over the menu model.

#include "shell/menu_data_module.h"

#include "platform/dialogs.h"
#include "platform/settings_library.h"
#include "platform/settings_store.h"
#include "shell/command_sets.h"

namespace phrasel {

namespace {

// Keeps the settings library, the items of the menu tree and the two lists in step. A change goes
// to the settings first; the items and lists are then refreshed from there, and Changed() tells
// whoever draws the menu. TryToSetAShortCut with a bare number stops after storing, so the item
// shows the new shortcut only after UpdateAllMenuShortCutsFromTextbuf. Tags may be negative, so
// they pass a range test before they index a command set: -1 as a size_t would be a huge index.
bool InSet(const TCommandSet& set, int32_t command) {
    return command >= 0 && command < kMenuCommands && set.test(static_cast<size_t>(command));
}

// Cuts spaces and tabs only. The result is a view into the caller's characters, so it must not
// outlive them.
UnicodeStringView Trimmed(UnicodeStringView s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

TDataModuleQuillBench::TDataModuleQuillBench(bool with_crash_item) : fMainMenu(BuildMainMenu(with_crash_item)) {
    // Both exits are looked up by name, because "Fast Exit" has tag -1 in common with the
    // submenus. The handlers capture this, which holds only while the object stays at one address;
    // copying is deleted for the class.
    if (TMenuItem* exit = fMainMenu->FindItem(u"Exit1"))
        exit->OnClick = [this](TMenuItem&) { Exit1Click(); };
    if (TMenuItem* fast_exit = fMainMenu->FindItem(u"FastExit1"))
        fast_exit->OnClick = [this](TMenuItem&) { FastExit1Click(); };
    // The stored shortcuts (the defaults unless the user changed them), then the lists.
    for (TMenuItem* item : AllMainMenuItemsAsList(*fMainMenu))
        if (item->Tag > 0)
            item->ShortCut = GetMenuShortcut(item->Tag, 0);
    SetAnyMenuItemsChecked();
    BuildCustomisableMenuLists();
}

void TDataModuleQuillBench::Exit1Click() {
    // Set before OnTerminate runs, so that the callback can already read which exit was chosen.
    no_check_exit = false;
    if (OnTerminate)
        OnTerminate();
}

void TDataModuleQuillBench::FastExit1Click() {
    no_check_exit = true;
    if (OnTerminate)
        OnTerminate();
}

void TDataModuleQuillBench::SetAnyMenuItemsChecked() {
    for (TMenuItem* item : AllMainMenuItemsAsList(*fMainMenu))
        if (item->Tag >= 1 && InSet(CheckableMenuItems(), item->Tag))
            item->Checked = GetMenuItemChecked(item->Tag);
    // One call after the loop gives one refresh for the whole pass; inside BeginUpdate and
    // EndUpdate it is held back until the outermost end.
    fMainMenu->Changed();
}

void TDataModuleQuillBench::SetCommandChecked(int32_t command, bool checked) {
    if (!InSet(CheckableMenuItems(), command))
        return;
    SetMenuItemChecked(command, checked);
    // The loop relies on the three modes having consecutive numbers: checking 177 stores false for
    // 176 and 178. Unchecking a mode selects no other, so all three can be off.
    if (checked && command >= kCommandTypeIn && command <= kCommandEditingData)
        for (int32_t other = kCommandTypeIn; other <= kCommandEditingData; ++other)
            if (other != command)
                SetMenuItemChecked(other, false);
    // Reads every mark back from the settings, so the modes just switched off lose their marks in
    // the menu too.
    SetAnyMenuItemsChecked();
}

void TDataModuleQuillBench::UpdateAllMenuShortCutsFromTextbuf() {
    for (TMenuItem* item : AllMainMenuItemsAsList(*fMainMenu))
        if (item->Tag > 0)
            item->ShortCut = GetMenuShortcut(item->Tag, 0);
    BuildCustomisableMenuLists();
    // Comes last, so that OnChanged finds both the new shortcuts and the rebuilt lists.
    fMainMenu->Changed();
}

bool TDataModuleQuillBench::ShortcutInUse(int32_t ATag, UnicodeStringView FunctionName, TShortCut aShortcut) {
    TMenuShortcuts shortcuts{};
    GetMenuCurrentShortcuts(shortcuts);
    return ShortcutInUse(ATag, FunctionName, aShortcut, shortcuts);
}

bool TDataModuleQuillBench::ShortcutInUse(int32_t ATag, UnicodeStringView FunctionName, TShortCut aShortcut,
                                          const TMenuShortcuts& shortcuts) {
    // Every shortcut is tested, whoever asks: an untested one could end up on two commands.
    if (aShortcut == 0)
        return false;
    for (int32_t number = 0; number < kMenuCommands; ++number) {
        // A command's own present shortcut is no clash, so storing the same one again succeeds.
        if (number == ATag || shortcuts[static_cast<size_t>(number)] != aShortcut)
            continue;
        // The holder is named even when it lies in a submenu, so that no refusal goes unexplained.
        UnicodeString caption = GetAMainMenuCaptionByTag(number);
        // The first lookup sees only top menus and their direct items. F4 on "Join rows" (19) lies
        // under Edit, Joining, so its caption comes from FindCommand, which searches submenus too.
        // An item whose caption is still empty is named by number, as "command 79".
        if (caption.empty())
            if (const TMenuItem* holder = fMainMenu->FindCommand(number))
                caption = holder->Caption;
        caption = caption.empty() ? u"command " + IntText(number) : StripHotKeys(caption);
        UnicodeString function_name(FunctionName);
        if (function_name.empty())
            function_name = u"command " + IntText(ATag);
        // Reporting is part of the test, so a caller that only wants to ask still causes the
        // message. The first holder found ends the search, which gives one message per call.
        MenuShortcutAlreadyInUse(nullptr, ShortCutToText(aShortcut), function_name, caption);
        return true;
    }
    return false;
}

bool TDataModuleQuillBench::TryToSetAShortCut(int32_t ATag, UnicodeStringView FunctionName, TShortCut aShortcut) {
    // The range is tested first, so a submenu's -1 is refused without a message and never reaches
    // the settings. Shortcut 0 passes ShortcutInUse and so clears the command's shortcut.
    if (ATag < 0 || ATag >= kMenuCommands || ShortcutInUse(ATag, FunctionName, aShortcut))
        return false;
    SetMenuShortcut(ATag, 0, aShortcut);
    return true;
}

bool TDataModuleQuillBench::TryToSetAShortCut(TMenuItem& AMenuItem, TShortCut aShortcut) {
    if (!TryToSetAShortCut(AMenuItem.Tag, StripHotKeys(AMenuItem.Caption), aShortcut))
        return false;
    AMenuItem.ShortCut = aShortcut;
    fMainMenu->Changed();
    return true;
}

UnicodeString TDataModuleQuillBench::GetAMainMenuCaptionByTag(int32_t tag) const {
    for (const auto& top : fMainMenu->Items) {
        // Tags below 1 can be shared; the first match in menu order then wins. The caption is
        // returned with its '&' marks, which callers strip before showing it as plain text.
        if (top->Tag == tag)
            return top->Caption;
        for (const auto& item : top->Items)
            if (!item->IsSeparator && item->Tag == tag)
                return item->Caption;
    }
    return {};
}

UnicodeString TDataModuleQuillBench::TagToCustomisableMenuCaption(int32_t ATag) const {
    return CustomisableMenuItems.Captions(CustomisableMenuItems.TagIndexOf(ATag));
}

void TDataModuleQuillBench::SetRightClickMenuItems(const std::vector<UnicodeString>& AList) {
    // The new choice replaces the old one, so an empty AList empties the right-click menu.
    ClearPopupMenuTagsInUse();
    // The limit counts entries, not matches: an unknown caption among the first ten uses up a
    // place. The order of the entries is not kept, since only a mark per command is stored.
    const size_t n = std::min(AList.size(), static_cast<size_t>(kMaxPopupMenuItems));
    for (size_t i = 0; i < n; ++i) {
        UnicodeStringView entry = AList[i];
        const size_t colon = entry.find(kPopupEntrySeparator);
        if (colon != UnicodeStringView::npos)
            entry = entry.substr(0, colon);
        const int32_t tag = CustomisableMenuItems.TagIndexOfACaption(Trimmed(entry));
        if (tag >= 0)
            SetPopupMenuTagInUse(tag, true);
    }
    BuildCustomisableMenuLists();
}

UnicodeString TDataModuleQuillBench::CheckMenuCompatibility(UnicodeStringView popupstr) const {
    const size_t colon = popupstr.find(kPopupEntrySeparator);
    // An entry with no colon, or with nothing after it, comes back unchanged, including a trailing
    // colon.
    if (colon == UnicodeStringView::npos || colon + 1 == popupstr.size())
        return UnicodeString(popupstr);
    const UnicodeString caption(Trimmed(popupstr.substr(0, colon)));
    // Text that can't be read as a shortcut counts as none.
    TShortCut shortcut = TextToShortCut(popupstr.substr(colon + 1)).value_or(0);
    // A shortcut that another item has now is not this entry's any more.
    if (shortcut != 0)
        for (int32_t i = 0; i < CustomisableMenuItems.Count(); ++i) {
            const TMenuItem* item = CustomisableMenuItems.Items(i);
            if (item->ShortCut == shortcut && CustomisableMenuItems.Captions(i) != caption) {
                shortcut = 0;
                break;
            }
        }
    UnicodeString entry = shortcut ? caption + kPopupEntrySeparator + ShortCutToText(shortcut) : caption;
    // The item's present shortcut wins over the stored text. With Copy on Ctrl+C and Zap on
    // Ctrl+Z, "Zap:Ctrl+C" first loses its shortcut to Copy, then differs from Zap's own and
    // becomes "Zap:Ctrl+Z". A caption that no listed item has keeps the entry built above.
    if (const TMenuItem* item = CustomisableMenuItems.Items(CustomisableMenuItems.CaptionIndexOf(caption));
        item && item->ShortCut != shortcut)
        entry = PopupEntryOf(*item);
    return entry;
}

UnicodeString TDataModuleQuillBench::PopupEntryOf(const TMenuItem& item) {
    const UnicodeString caption = StripHotKeys(item.Caption);
    if (item.ShortCut == 0)
        return caption;
    return caption + kPopupEntrySeparator + ShortCutToText(item.ShortCut);
}

void TDataModuleQuillBench::BuildCustomisableMenuLists() {
    CustomisableMenuItems.Clear();
    PopupMenuItems.Clear();
    TMenuCheckStates checks;
    GetAllMenuCheckStates(checks);
    for (TMenuItem* item : AllMainMenuItemsAsList(*fMainMenu)) {
        // The items keep their hot-key marks (the lists compare captions without them), so that
        // the menu still shows "&&" as one '&' and keeps its hot keys.
        const UnicodeString caption = StripHotKeys(item->Caption);
        // Leaves out items that still have an empty caption, and submenus, which have nothing to
        // run themselves.
        if (caption.empty() || caption == u"o" || !item->Items.empty() || !InSet(CustomisableMenuTags(), item->Tag))
            continue;
        item->Checked = InSet(CheckableMenuItems(), item->Tag) && checks.Checked(item->Tag);
        const TMenuItemAndIntegerRec entry{item, item->Tag};
        // A hand-edited settings file may name more; the first ten in menu order are taken.
        if (GetPopupMenuTagInUse(item->Tag) && PopupMenuItems.Count() < kMaxPopupMenuItems)
            PopupMenuItems.AddOne(entry);
        CustomisableMenuItems.AddOne(entry);
    }
    // Only this list is sorted; PopupMenuItems stays in the menu order in which the loop filled
    // it.
    CustomisableMenuItems.SortByCaption();
}

bool TDataModuleQuillBench::HandleAHelpFileChoice(int32_t HelpContext) {
    // The qualification is needed: without it the member of the same name hides the free function,
    // and the two-argument call would not compile.
    return phrasel::HandleAHelpFileChoice(HelpContext, fHelpViewer);
}

} // namespace phrasel
