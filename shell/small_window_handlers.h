#pragma once
// The small handlers of the main window: the source-text popup (save, print, copy, next and
// previous search word, grey markup, clear or restore markup), the key-press modes of the status
// bar's popup, closing the tool bar, the hint handler, and the grid callbacks that no larger unit
// takes: the clipboard format choice, the search statistics window, the replacement callback of
// search and replace, the plot context under the mouse and whether the tool bar is showing.
//
// They are plain code. What they need of the main window (its caption, document, current grid,
// status bar, tool bar, hourglass and the windows on top: the clipboard format dialog, the search
// statistics window, the source-text view's save and print) comes through TSmallHandlersWindow,
// which the window implements and tests fake; the source-text view is reached through
// TSourceTextViewPort. The handlers own the three popup menus of shell/popup_menus.h and set
// their items' clicks; the window shows them (ui/popup_menu.h) and owns everything else. The
// window, its document and its grids outlive the handlers.

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "framework/cell_data.h"
#include "grid/result_grid.h"
#include "grid/search_replace.h"
#include "platform/settings_records.h"
#include "platform/types.h"
#include "shell/command_router.h"
#include "shell/popup_menus.h"
#include "shell/search_statistics.h"

namespace phrasel {

class T_WholePhraselHolder;
class TConcordancePlotEntry;
class TDataModuleQuillBench;
class TQBBaseList;
class TTMSStylableForm;

// The status-bar kind of a plot context (the long panel).
inline constexpr int32_t kPlotContextStatusKind = 8;
// "Main Toolbar" of the View menu.
inline constexpr int32_t kCommandMainToolbar = 81;

// The source-text view of the source-text page, as the handlers use it.
class TSourceTextViewPort {
public:
    virtual ~TSourceTextViewPort() = default;
    // The number of characters the view holds.
    virtual int32_t TextLength() = 0;
    virtual UnicodeString SelectedText() = 0;
    // Goes to the next highlighted search word (the previous one when backwards) and answers its
    // index among the highlights; -1 when there is none that way.
    virtual int32_t GotoNextKW(bool backwards) = 0;
    // Colours the view's markup grey, calling progress(done, total) as it goes.
    virtual void ColourMarkupGrey(const std::function<void(int64_t done, int64_t total)>& progress) = 0;
    // Whether the view shows the text's markup, and showing or hiding it.
    virtual bool WithMarkup() = 0;
    virtual void SetWithOrWithoutMarkup(bool with_markup) = 0;
};

// What the handlers need of the main window.
class TSmallHandlersWindow {
public:
    virtual ~TSmallHandlersWindow() = default;
    // The owner of the boxes the handlers show (may be nullptr).
    virtual TTMSStylableForm* OwnerForm() = 0;
    // The window's caption: the suggested name of a saved source text and the title of its print.
    virtual UnicodeString WindowCaption() = 0;
    // The open document; nullptr when none is open.
    virtual T_WholePhraselHolder* Document() = 0;
    // The grid commands act on (TToolWindowList::CurrentGrid); nullptr when none.
    virtual TQBAdvStringGrid* CurrentGrid() = 0;
    // The grid shows a list of the open document (TResultFileOpenSave::GridShowsDocumentList).
    virtual bool GridShowsDocumentList(const TQBAdvStringGrid& grid) = 0;
    // The source-text page's view; nullptr when there is none.
    virtual TSourceTextViewPort* SourceTextView() = 0;

    // The source-text view saved through a save dialog with file_name suggested (".rtf" rich
    // text, else plain text, UTF-16), and printed with a preview under title.
    virtual void SaveRichEditAs(UnicodeStringView file_name) = 0;
    virtual void PrintRichEditWithPreview(UnicodeStringView title) = 0;
    // Puts text on the clipboard (with retries; a failure is reported to the user).
    virtual void SetClipboardText(UnicodeStringView text) = 0;

    // The status bar: a panel's text (panels 0 .. 8, ui/status_panels.h), and a grid's report
    // (ShowGridStatus: the entry count in panel 0, the row in panel 1, the text in the panel of
    // the kind).
    virtual UnicodeString StatusPanelText(int32_t panel) = 0;
    virtual void SetStatusPanelText(int32_t panel, UnicodeStringView text) = 0;
    virtual void ShowGridStatus(int32_t row, int32_t kind, UnicodeStringView text, int32_t count) = 0;
    // The hourglass cursor on or off.
    virtual void SetBusyCursor(bool busy) = 0;
    // The window's one busy guard (the command router's): held while a handler's long work yields,
    // so that no command closes or changes what it works on meanwhile.
    virtual TBusyGuard& BusyGuard() = 0;

    // The tool-bar dock panel: whether it shows, hiding it, and emptying its type-in box.
    virtual bool ToolbarDockShowing() = 0;
    virtual void HideToolbarDock() = 0;
    virtual void ClearTypeInBox() = 0;

    // "Choose Clipboard Format" (made when first needed) shown modally over a
    // TClipboardFormatModel: Show() first, Ok() when the user chooses OK. True on OK.
    virtual bool ChooseClipboardFormat() = 0;
    // "Search Statistics" (made when first needed) pointed at the list and column with compute as
    // its counting function (SetTheHeaders), given the search words when its searches are empty
    // (OfferSearchWords), and shown without blocking.
    virtual void ShowSearchStatistics(int32_t column, TQBBaseList& list, TSummaryStatsFunct compute,
                                      const std::vector<UnicodeString>& search_words) = 0;
    // The last-file item: opens the tool's last file (TResultFileOpenSave::OpenLastFile).
    virtual void OpenLastFile() = 0;
};

// Where the pointer is when a hint is asked for.
enum class THintPlaceKind : uint8_t { Other, Grid, StatusBar };

struct THintPlace {
    THintPlaceKind kind = THintPlaceKind::Other;
    // Over a grid: the grid, the point in its pixels, and whether the data of the cell under it did
    // not fit in the cell (as the grid's painting found).
    TQBAdvStringGrid* grid = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    bool data_partly_obscured = false;
    // Over the status bar: the panel under the pointer (-1 none).
    int32_t panel = -1;
};

// The hint to show: its text, its widest extent, and whether to show it at all. The window fills
// cell_rect with the control's own rectangle; over a heading the grid narrows it to the cell.
struct THintInfo {
    UnicodeString text;
    TGridRect cell_rect;
    int32_t max_width = 0;
    bool can_show = true;
};

class TSmallWindowHandlers {
public:
    // The data module keeps the check mark of "Main Toolbar" (it may be nullptr: nothing kept).
    TSmallWindowHandlers(TSmallHandlersWindow& window, TDataModuleQuillBench* module);
    TSmallWindowHandlers(const TSmallWindowHandlers&) = delete;
    TSmallWindowHandlers& operator=(const TSmallWindowHandlers&) = delete;

    // The popup menus, their items' clicks bound to the handlers below.
    TWindowPopupMenus& PopupMenus() { return fMenus; }

    // ---- The source-text popup (nothing without a source-text view) ----
    void PopupSaveClick();
    void PopupPrintClick();
    void PopupCopy1Click();
    // "next", or "previous" when sender is Previous1: panel 0 shows the number (1 the first) of
    // the search word reached.
    void PopupNext1Click(const TMenuItem& Sender);
    // Greys the markup under the hourglass and the busy guard with a percentage in panel 0; a text
    // of more than kGreyMarkupQuietLength characters asks first, naming its length rounded down to
    // thousands. Refused ("finish this process first") while other long work runs.
    void PopupGreyMarkupClick();
    // Shows or hides the markup; the item reads "Restore markup" while it is hidden and "Remove
    // markup" while it shows.
    void PopupRemovemarkup1Click();

    // ---- The status bar's popup ----
    // With a document and a current grid: the grid's key-press mode := mode (0 type-in search,
    // 1 set categories, 2 edit data); other values change nothing.
    void PoupMenuTypemodeClick(int32_t mode);

    // ---- The tool bar ----
    // "Main Toolbar" unchecked (and kept so), the dock panel hidden, the type-in box emptied.
    void ToolButtonCloseClick();
    // On_IsToolbarShowing.
    bool IIsToolbarShowing(TQBAdvStringGrid& grid);

    // ---- Hints ----
    // Over a grid: the grid's hint for the point, at most its cell's width + 10 wide; where the
    // cell's data did not fit, the box DataPartlyObscured, once per grid. Over the status bar:
    // the text of the panel under the pointer. Elsewhere the hint is left as it is.
    void ShowHint(const THintPlace& place, THintInfo& hint);

    // ---- Grid callbacks ----
    // Gives the grid the three callbacks below that are grid events (On_SaveToClipboard,
    // On_SummaryStats, On_IsToolbarShowing); the grid's other events stay as they are.
    void WireGridCallbacks(TQBAdvStringGrid& grid);
    // On_SaveToClipboard: for a concordance grid of the open document, "Choose Clipboard Format";
    // on OK the grid's own clipboard settings and the document's characters for text-only copies
    // come from the settings the dialog stored. The grid is repainted; settings is not written.
    void GGetSaveToClipboardChoices(TQBAdvStringGrid& grid, TQBClipboardSettings& settings);
    // On_SummaryStats: for a concordance grid of the open document, "Search Statistics" over the
    // grid's list and current column, offered the document's typed search words.
    void SSummaryStats(TQBAdvStringGrid& grid);
    // The counting function handed to the search statistics: ComputeSearchStatistics under the
    // hourglass and the busy guard; refused (nothing counted) while other long work runs.
    TSummaryArrays ComputeSearchStatisticsWithCursor(TQBBaseList& Alist, bool aCumulative, bool Breakingdown,
                                                     int32_t aMainColumn, int32_t aCumulativeColumn,
                                                     int32_t aBreakdownColumn,
                                                     const std::vector<UnicodeString>& searches);
    // The replacement callback of search and replace (TOnReplacementWanted): on a result grid
    // bound to a list, the entry of the hit's row gets text in the hit's column. Title lines, the
    // heading row and overall rows are no entry: nothing is written there. A written entry marks
    // its list changed, so that closing asks whether to save it.
    void ReplaceCellText(TSearchReplaceGrid& grid, int32_t row, int32_t part, UnicodeStringView text);
    // The plot grid's mouse: the hit of entry nearest to word_number (within a hundredth of its
    // text's words) goes to the long panel as "Hit <n>, word <w>: <context>" with the plot
    // list's count. Nothing without a document or when no hit is that near.
    void ShowNearestPlotContext(int32_t word_number, int32_t grid_row, const TGridRect& cell_rect,
                                const TConcordancePlotEntry& entry);

private:
    // The grid's list when it is a concordance grid showing a list of the open document.
    TQBBaseList* ConcordanceListOfGrid(TQBAdvStringGrid& grid);

    TSmallHandlersWindow& fWindow;
    TDataModuleQuillBench* fModule;
    TWindowPopupMenus fMenus;
    // The grids that showed the box about data that do not fit.
    std::set<const TQBAdvStringGrid*> fObscuredBoxShown;
};

} // namespace phrasel
