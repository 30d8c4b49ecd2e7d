#pragma once
// The popup menus of the main window as menu models (shell/menu_model.h items, without any
// toolkit): the source-text page's popup, the status bar's popup of key-press modes and the
// last-file popup shown while no document is open. The notes page's popup and the grids' popup
// are made from the user's right-click items instead (TMenuBarBinding::BuildPopupMenuAndToolbar).
//
// Each popup is a root item whose sub-items are its entries; the Qt face (ui/popup_menu.h) shows a
// root as a QMenu and clicks the item of the action chosen. The items' OnClick is empty here: the
// small handlers of the window (shell/small_window_handlers.h) set it. The status bar's items
// carry the key-press mode they choose in their Tag; the other items have Tag 0.

#include <cstdint>

#include "shell/menu_model.h"

namespace phrasel {

// Help topic of the question before greying the markup of a long text.
inline constexpr int32_t kGreyMarkupHelpContext = 5650;
// A source text longer than this asks before its markup is greyed.
inline constexpr int32_t kGreyMarkupQuietLength = 20000;

struct TWindowPopupMenus {
    TWindowPopupMenus();
    TWindowPopupMenus(const TWindowPopupMenus&) = delete;
    TWindowPopupMenus& operator=(const TWindowPopupMenus&) = delete;

    // PopupSave "Save", PopupPrint "Print", PopupCopy1 "Copy ", Next1 "next" (Ctrl+N), Previous1
    // "previous" (Ctrl+P), PopupGreyTags "grey markup", Removemarkup1 "clear markup".
    TMenuItem PopupMenuSourceText;
    // ElMenuItem3 "Find" (tag 0), ElMenuItem2 "Set" (tag 1), ElMenuItem1 "Edit" (tag 2).
    TMenuItem PopupMenuStatusBar;
    // Lastfile1 "Last file" (its caption becomes the last file's name: ShowLastFileCaption).
    TMenuItem PopupMenuLastFile;

    TMenuItem* PopupSave = nullptr;
    TMenuItem* PopupPrint = nullptr;
    TMenuItem* PopupCopy1 = nullptr;
    TMenuItem* Next1 = nullptr;
    TMenuItem* Previous1 = nullptr;
    TMenuItem* PopupGreyTags = nullptr;
    TMenuItem* Removemarkup1 = nullptr;
    TMenuItem* ElMenuItem3 = nullptr;
    TMenuItem* ElMenuItem2 = nullptr;
    TMenuItem* ElMenuItem1 = nullptr;
    TMenuItem* Lastfile1 = nullptr;
};

} // namespace phrasel
