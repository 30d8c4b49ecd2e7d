#pragma once
// The result windows list: the one registry of the main window's result pages (the main screen,
// one result grid per result list, the notes memo and the source-text view). It tells the rest of
// the tool which grid is current, binds result lists to the grids of their pages, gives every grid
// the visual style, holds the idle handler's last action, shows the tool bar and status bar as the
// menu says, sets every page up once when the main window is made, and loads the lemma, match and
// stop lists with progress and cancel.
//
// Ownership: the list owns its holders; a holder points at its page's control (a page window,
// owned by the main window) and at the result list bound to it (owned by the document). Neither
// pointer is owned. The main window owns the one list for its lifetime and hands it by reference
// to the routines that use it (file routines, grid event handlers, derived-list commands).
//
// Holders: index 0 is the main screen (page index 0, no control); index i >= 1 is a pager page,
// its page index counted from 1 in the pager's order. Index-based look-ups answer neutral values
// out of range: no grid, list type 25, page index -2, an empty file name.
//
// The Qt main window implements the two ports below: TToolPageWindow for each control it shows
// on a page, TToolPagesPort for the pager, the bars and the menus around them.
//
// Loaded flags: Global_stopLemmaMatchLoaded() says for each of the four lists (0 lemmas, 1
// matches, 2 and 3 the stop lists) whether the lemmatiser holds it for this tool. A load that
// fails or is cancelled leaves the list loaded before, and so its flag, as they were.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/result_list_base.h"
#include "framework/result_list_parts.h"
#include "grid/result_grid.h"
#include "platform/settings_library.h"
#include "platform/types.h"
#include "shell/command_sets.h"
#include "shell/link_progress.h"
#include "shell/menu_model.h"

namespace phrasel {

// The kind of a registered page's window.
enum TTool_window_type : uint8_t { tw_mainscreen = 0, tw_grid = 1, tw_Memo = 2, tw_Richedit = 3 };

// The last action, which the idle handler acts on and resets, in this order.
enum class TQBPossibleActions : uint8_t {
    idle,
    do_sort,
    set_menu,
    make_conc,
    make_wordlist,
    make_chargrams,
    make_index,
    make_detConsist,
    make_KWlist,
    make_KWDB,
    open_file,
};

// List types and kinds of display of the pages that are not grids.
inline constexpr TListType kNotesListType = 26;
inline constexpr TListType kSourceTextListType = 27;
inline constexpr grid_alternatives kTextPageKindOfDisplay = 29;
// The tag of the notes page's memo.
inline constexpr int32_t kNotesMemoTag = 26;

// Commands whose check marks the set-up and the bars read.
inline constexpr int32_t kStatusBarCommand = 80;
inline constexpr int32_t kMainToolbarCommand = 81;
inline constexpr int32_t kPaddingCommand = 87;
inline constexpr int32_t kToCentreCommand = 197;
// Help contexts of the bars.
inline constexpr int32_t kToolbarHelpContext = 1300;
inline constexpr int32_t kStatusBarHelpContext = 4380;
// The visual look every result grid gets.
inline constexpr int32_t kResultGridLook = 8;

// What a control on a page is, as far as the list cares.
enum class TPageControlKind : uint8_t { pckOther, pckResultGrid, pckMemo, pckRichEdit };

// The right-click menus of the main window that the set-up hands to its controls.
enum class TPagePopupMenu : uint8_t { pmNone, pmNotes, pmSourceText, pmStatusBar, pmGrid };

// The settings of a result grid's window that the headless grid does not keep.
struct TGridWidgetSetUp {
    TPagePopupMenu popup = TPagePopupMenu::pmGrid;
    bool disjoint_row_select = false;
    bool disjoint_cell_select = true;
    // The user may drag column widths (every grid) and row heights (the grid's RowSizingAllowed).
    bool column_sizing = true;
    bool row_sizing = false;
    int32_t look = kResultGridLook;
    // The visual style in force (0 to 23).
    int32_t style = 0;
};

// A control on a result page as the list sees it. Not owned by the list.
class TToolPageWindow {
public:
    virtual ~TToolPageWindow() = default;
    virtual TPageControlKind ControlKind() const = 0;
    // The headless grid of a result grid; nullptr for any other control.
    virtual TQBAdvStringGrid* Grid() = 0;
    virtual int32_t Tag() const = 0;
    // Whether the control is showing now (its page is the active one and the window is visible).
    virtual bool Showing() const = 0;
    // A windowed control holds other controls, which the set-up searches too.
    virtual bool Windowed() const = 0;
    // The controls inside this one, in order.
    virtual std::vector<TToolPageWindow*> Children() = 0;
    // Gives the control visual style `style` (0 to 23).
    virtual void SetComponentStyle(int32_t style) = 0;
    virtual void SetPopupMenu(TPagePopupMenu menu) = 0;
    // Applies the window settings of a result grid.
    virtual void SetUpGridWidget(const TGridWidgetSetUp& setup) = 0;
    // What the command sets need of a result grid (list type, kind of display, its ruler).
    virtual TCommandSetGrid CommandSetGrid() = 0;
};

// The main window's pager, bars and menus, as the list sees them.
class TToolPagesPort {
public:
    virtual ~TToolPagesPort() = default;
    // Pages of the pager, numbered from 1 to PageCount().
    virtual int32_t PageCount() const = 0;
    // The top controls of page n, in order.
    virtual std::vector<TToolPageWindow*> PageControls(int32_t page) = 0;
    // Width of the pager's client area and the screen's pixels per inch.
    virtual int32_t PagerClientWidth() const = 0;
    virtual int32_t PixelsPerInch() const = 0;
    virtual int32_t CurrentStyle() const = 0;
    virtual bool HasToolbar() const = 0;
    virtual bool GridPopupMenuEmpty() const = 0;
    // Builds the grid popup menu and the tool-bar buttons from the user's popup items, each
    // routed to handler; answers the command of each tool-bar button, in order.
    virtual std::vector<int32_t>
    BuildPopupMenuAndToolbar(const std::function<void(int32_t command)>& handler) = 0;
    // The typing combo box of the tool bar, which every grid types into (may be nullptr).
    virtual TGridTypeInBox* TypingComboBox() = 0;
    // Gives the four popup menus (notes, source text, status bar, grids) the menu's styler.
    virtual void StylePopupMenus() = 0;
    virtual void ShowToolbarPanel(bool visible, int32_t help_context) = 0;
    // The status bar sits at the bottom of the window.
    virtual void ShowStatusBar(bool visible, int32_t help_context) = 0;
    virtual void ShowKeyPressModePanels(int32_t mode, bool highlighted) = 0;
    // The pager fills the client area, is hidden and shows its first page.
    virtual void FillClientHideAndShowFirstPage() = 0;
    // The hourglass cursor while a list loads.
    virtual void SetBusyCursor(bool busy) = 0;
};

// One registered page window.
class TToolWindowHolder {
public:
    // Stores the page index, kind and control; a grid's list type and kind of display are copied
    // from its grid, a memo gets 26 and a rich edit 27 (kind of display 29 for both), the main
    // screen 0 and 0. The name is not kept.
    TToolWindowHolder(UnicodeStringView aName, TToolPageWindow* AnObject, TTool_window_type ADataType,
                      int32_t aPageIndex);

    TListType ListType = kNoListType;
    grid_alternatives KindOfDisplay = 0;
    TTool_window_type datatype = tw_mainscreen;
    TToolPageWindow* the_object = nullptr;
    UnicodeString filename;
    TQBBaseDataClass* QBList = nullptr;
    int32_t page_index = 0;

    // The control's grid when it is a result grid, else nullptr.
    TQBAdvStringGrid* Grid() const;
};

// The four loaded flags of the lemma, match and stop lists (see the head comment).
std::array<bool, kLemmaMatchStopKinds>& Global_stopLemmaMatchLoaded();
void ResetLemmaMatchStopLoadedForTests();

class TToolWindowList {
public:
    explicit TToolWindowList(TToolType tool = kToolConcordance);
    TToolWindowList(const TToolWindowList&) = delete;
    TToolWindowList& operator=(const TToolWindowList&) = delete;

    // Frees every holder; no page is current, last_action is idle, and the set-up may run again.
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(fHolders.size()); }
    // The holder at index (nullptr out of range).
    TToolWindowHolder* Holder(int32_t index) const;
    // Registers a page window; answers its index.
    int32_t Add(std::unique_ptr<TToolWindowHolder> holder);

    // ---- The current page ----
    // None when no page is current; the current holder's grid when it is a grid; otherwise the
    // first grid among the holders after the first (the concordance grid), or none. Commands and
    // menus always act on this grid.
    TQBAdvStringGrid* CurrentGrid() const;
    TToolWindowHolder* CurrentToolWindowHolder() const { return fCurrent; }
    // The current holder becomes the first whose page index is n, or none.
    void SetCurrentPageTab(int32_t n);
    // Applies the command set of the current grid (none: the no-result set) to the menu
    // (ApplyGridCommandSet); answers the ruler flag.
    bool ApplyCurrentCommandSet(TMainMenu& menu, bool has_media_tags, TVisibleCommands& visible_out,
                                const std::function<void(int32_t command)>& handler) const;

    // ---- Look-ups by holder index ----
    TQBAdvStringGrid* GridOfPage(int32_t index) const;
    TListType ListTypeOf(int32_t index) const;
    int32_t PageIndexOf(int32_t index) const;
    UnicodeString FilenameOf(int32_t index) const;
    void SetFilenameOf(int32_t index, UnicodeStringView s);

    // ---- Lists on pages ----
    // Stores the list in the holder; a grid is bound to it with the holder's list type and kind
    // of display (nullptr unbinds). Nothing out of range.
    void BindListToPage(int32_t index, TQBBaseDataClass* list);
    // For 0 < n < Count: the holder loses its list, and its grid is unbound so that it never shows
    // a list that is about to be freed.
    void ClearMenu(int32_t n);

    // ---- Grids ----
    void SetAllGridsToStyle(int32_t AStyle);
    // Refreshes every grid whose window is showing. Atag is not used.
    void TellAllGrids(int32_t Atag);

    // ---- State ----
    bool HasData() const { return fHasData; }
    void SetHasData(bool has_data) { fHasData = has_data; }
    TQBPossibleActions last_action = TQBPossibleActions::idle;
    // Yields to the message loop, then answers whether last_action is not idle.
    bool LastActionNotIdle() const;
    // Kept for the main window's close routine; has no effect.
    void TryToSetLastmenuItemToCurrentFilename() {}

    // ---- Bars and set-up ----
    // The tool-bar panel shows when command 81 is checked and a result is shown; the status bar
    // when command 80 is checked, with the key-press mode panels (highlighted with a result).
    void ShowBarsFromMenu(TToolPagesPort& port) const;
    // Called once from the main window's creation: points the crash reports at the user's folder,
    // shows the bars, styles the popup menus, registers the main screen and the first result
    // window of each page (setting each grid up), shows the pager's first page, and loads or
    // unloads the lemma, match and stop lists as the settings want them for this tool. The
    // handler receives the commands of the popup menu and the tool bar. Answers the commands of
    // the tool-bar buttons (also kept in ToolbarCommands). A second call before Clear changes
    // nothing and answers the same.
    const std::vector<int32_t>& SetUpResultWindows(TToolPagesPort& port,
                                                   const std::function<void(int32_t command)>& handler);
    const std::vector<int32_t>& ToolbarCommands() const { return fToolbarCommands; }

    // ---- Lemma, match and stop lists ----
    // Loads list n (0 lemmas, 1 matches, 2 and 3 stop lists) from the file the settings give for
    // this tool, with progress; true when it loaded. A file that does not exist is reported by
    // name, and so is a load that fails for another reason; a load cancelled by the stop level
    // is not. A failed or cancelled load leaves the list loaded before, and its flag.
    bool LoadLemmaMatchStopList(int32_t n);
    // The lemmatiser's two progress callbacks: the number of lines (at least 1 is kept) with the
    // file being loaded, then the lines done as this percent (in 64 bits); a stop level other
    // than 0 cancels the load instead.
    void SetNLines(int32_t n, UnicodeStringView mess) { fLoadProgress.SetNLines(n, mess); }
    void ShowDLLProgress(int32_t n) { fLoadProgress.ShowDLLProgress(n); }
    int32_t DLLN_Lines() const { return fLoadProgress.DLLN_Lines(); }

private:
    TToolWindowHolder* CurrentGridHolder() const;
    // The first result grid or memo-kind control under `controls`, depth first, that no holder has.
    TToolPageWindow* FirstResultWindow(const std::vector<TToolPageWindow*>& controls) const;
    bool Registered(const TToolPageWindow* window) const;
    void SetUpGrid(TToolPagesPort& port, TToolPageWindow& window,
                   const std::function<void(int32_t)>& handler);

    TToolType fTool;
    std::vector<std::unique_ptr<TToolWindowHolder>> fHolders;
    TToolWindowHolder* fCurrent = nullptr;
    bool fHasData = false;
    bool fSetUpDone = false;
    std::vector<int32_t> fToolbarCommands;
    TToolPagesPort* fPort = nullptr; // from the set-up, for the cursor of a load
    TListLoadProgress fLoadProgress;
};

} // namespace phrasel
