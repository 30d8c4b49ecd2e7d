// The small handlers of the main window: the source-text popup, the key-press modes, the tool
// bar's close button, hints and the small grid callbacks.

#include "shell/small_window_handlers.h"

#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "framework/result_list.h"
#include "grid/search_replace_result_grid.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/menu_data_module.h"

namespace phrasel {

namespace {

// Status panel 0 (this percent; the grids' entry count) and the long panel.
constexpr int32_t kPanelFirst = 0;

// The percentage of done in total, whole; a total of 0 counts as done.
int32_t PercentDone(int64_t done, int64_t total) {
    // The guard also prevents a division by zero, so an empty text reports 100 at once.
    if (total <= 0)
        return 100;
    // The product is taken in 64 bits, so 50,000,000 * 100 does not overflow before the division.
    // Fractions are cut off: 2 of 3 gives 66.
    return static_cast<int32_t>(done * 100 / total);
}

// The hourglass for the life of a scope, so that a throw cannot leave it on.
class TBusyCursorScope {
public:
    // The constructor switches the hourglass on and the destructor switches it off, without
    // remembering an earlier state; nested scopes would therefore send "off" when the inner one
    // ends.
    explicit TBusyCursorScope(TSmallHandlersWindow& window) : fWindow(window) { fWindow.SetBusyCursor(true); }
    ~TBusyCursorScope() { fWindow.SetBusyCursor(false); }
    // Copying is barred because a copy's destructor would switch the hourglass off while the first
    // scope still runs.
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;

private:
    TSmallHandlersWindow& fWindow;
};

} // namespace

// The click handlers capture this object, which is why the class can't be copied: a copied menu
// would still call the first object.
TSmallWindowHandlers::TSmallWindowHandlers(TSmallHandlersWindow& window, TDataModuleQuillBench* module)
    : fWindow(window), fModule(module) {
    fMenus.PopupSave->OnClick = [this](TMenuItem&) { PopupSaveClick(); };
    fMenus.PopupPrint->OnClick = [this](TMenuItem&) { PopupPrintClick(); };
    fMenus.PopupCopy1->OnClick = [this](TMenuItem&) { PopupCopy1Click(); };
    fMenus.Next1->OnClick = [this](TMenuItem& item) { PopupNext1Click(item); };
    // Next1 and Previous1 share one handler, which tells them apart by the address of the sending
    // item.
    fMenus.Previous1->OnClick = [this](TMenuItem& item) { PopupNext1Click(item); };
    fMenus.PopupGreyTags->OnClick = [this](TMenuItem&) { PopupGreyMarkupClick(); };
    fMenus.Removemarkup1->OnClick = [this](TMenuItem&) { PopupRemovemarkup1Click(); };
    // One handler serves the three items; each item's Tag carries the key-press mode it stands
    // for.
    for (TMenuItem* item : {fMenus.ElMenuItem3, fMenus.ElMenuItem2, fMenus.ElMenuItem1})
        item->OnClick = [this](TMenuItem& sender) { PoupMenuTypemodeClick(sender.Tag); };
    fMenus.Lastfile1->OnClick = [this](TMenuItem&) { fWindow.OpenLastFile(); };
}

// ---- The source-text popup ----

void TSmallWindowHandlers::PopupSaveClick() {
    if (fWindow.SourceTextView())
        fWindow.SaveRichEditAs(fWindow.WindowCaption());
}

void TSmallWindowHandlers::PopupPrintClick() {
    if (fWindow.SourceTextView())
        fWindow.PrintRichEditWithPreview(fWindow.WindowCaption());
}

void TSmallWindowHandlers::PopupCopy1Click() {
    // An empty selection is passed on like any other text; only a missing view stops the copy.
    if (TSourceTextViewPort* view = fWindow.SourceTextView())
        fWindow.SetClipboardText(view->SelectedText());
}

void TSmallWindowHandlers::PopupNext1Click(const TMenuItem& Sender) {
    TSourceTextViewPort* view = fWindow.SourceTextView();
    if (!view)
        return;
    // The item's identity gives the direction: only Previous1 itself searches backwards, any other
    // sender goes forwards.
    const int32_t index = view->GotoNextKW(&Sender == fMenus.Previous1);
    // The index starts at 0 and the panel counts from 1, so index 0 shows 1. With -1 the panel
    // keeps its old text.
    if (index >= 0)
        fWindow.SetStatusPanelText(kPanelFirst, Format(u"%.0n", {index + 1}));
}

void TSmallWindowHandlers::PopupGreyMarkupClick() {
    TSourceTextViewPort* view = fWindow.SourceTextView();
    // The busy check comes before the question, so the user isn't asked to confirm work that would
    // then be refused.
    if (!view || fWindow.BusyGuard().RefuseWhileBusy())
        return;
    const int32_t length = view->TextLength();
    if (length > kGreyMarkupQuietLength) {
        // Dividing before multiplying drops the last three digits: 123456 becomes 123 and then
        // 123000.
        const int32_t thousands = length / 1000 * 1000;
        if (!OKToDoXQ(fWindow.OwnerForm(), Format(_QBGreyMarkupNChars, {thousands}), kGreyMarkupHelpContext))
            return;
    }
    // The guard is taken before the hourglass, and scopes end in reverse order, so the hourglass
    // is off before other commands are admitted again. A throw from the colouring releases both.
    TBusyScope guard(fWindow.BusyGuard());
    TBusyCursorScope busy(fWindow);
    // Each progress report updates the panel and then yields. Since the yield can let other
    // commands in, the guard above must be held for the whole call.
    view->ColourMarkupGrey([this](int64_t done, int64_t total) {
        fWindow.SetStatusPanelText(kPanelFirst, Format(u"%d%%", {PercentDone(done, total)}));
        MyYieldProcess();
    });
}

void TSmallWindowHandlers::PopupRemovemarkup1Click() {
    TSourceTextViewPort* view = fWindow.SourceTextView();
    if (!view)
        return;
    view->SetWithOrWithoutMarkup(!view->WithMarkup());
    // The caption is chosen from the state read back from the view, so it follows what the view
    // now reports.
    fMenus.Removemarkup1->Caption = UnicodeString(view->WithMarkup() ? _QBRemoveMarkup : _QBRestoreMarkup);
}

// ---- Key-press modes and the tool bar ----

void TSmallWindowHandlers::PoupMenuTypemodeClick(int32_t mode) {
    // The range is checked before the cast, since the number comes from a menu item's Tag and must
    // name an existing mode. kpmEditing is the upper limit, so a mode added after it needs this
    // test changed.
    if (mode < 0 || mode > static_cast<int32_t>(TKeyPressMode::kpmEditing) || !fWindow.Document())
        return;
    if (TQBAdvStringGrid* grid = fWindow.CurrentGrid())
        grid->SetKeyPressMode(static_cast<TKeyPressMode>(mode));
}

void TSmallWindowHandlers::ToolButtonCloseClick() {
    // With a data module the check mark goes through it, so the module's own state follows;
    // without one only the menu item is set.
    if (fModule)
        fModule->SetCommandChecked(kCommandMainToolbar, false);
    else
        SetMenuItemChecked(kCommandMainToolbar, false);
    fWindow.HideToolbarDock();
    fWindow.ClearTypeInBox();
}

bool TSmallWindowHandlers::IIsToolbarShowing(TQBAdvStringGrid& /*grid*/) {
    // The grid is not consulted: there is one dock panel, so the answer is the same whichever grid
    // asks.
    return fWindow.ToolbarDockShowing();
}

// ---- Hints ----

void TSmallWindowHandlers::ShowHint(const THintPlace& place, THintInfo& hint) {
    switch (place.kind) {
    case THintPlaceKind::Grid:
        if (!place.grid)
            return;
        hint.text = place.grid->HintString(place.x, place.y, hint.cell_rect);
        // The width must be taken after HintString, which may have narrowed the rectangle. A cell
        // from 100 to 180 gives 80 + 10 = 90.
        hint.max_width = hint.cell_rect.Right - hint.cell_rect.Left + 10;
        // insert reports true only the first time a grid is added. The obscured test stands first,
        // so a grid isn't marked as told before its data really fail to fit.
        if (place.data_partly_obscured && fObscuredBoxShown.insert(place.grid).second)
            DataPartlyObscured(fWindow.OwnerForm());
        return;
    case THintPlaceKind::StatusBar:
        if (place.panel >= 0)
            hint.text = fWindow.StatusPanelText(place.panel);
        return;
    case THintPlaceKind::Other:
        return;
    }
}

// ---- Grid callbacks ----

void TSmallWindowHandlers::WireGridCallbacks(TQBAdvStringGrid& grid) {
    // These callbacks hold a pointer to this object, so the grid must not fire them once the
    // handlers are gone.
    grid.On_SaveToClipboard = [this](TQBAdvStringGrid& g, TQBClipboardSettings& settings) {
        GGetSaveToClipboardChoices(g, settings);
    };
    grid.On_SummaryStats = [this](TQBAdvStringGrid& g) { SSummaryStats(g); };
    grid.On_IsToolbarShowing = [this](TQBAdvStringGrid& g) { return IIsToolbarShowing(g); };
}

// Answers nullptr unless every test passes, including the final cast. A non-null answer also means
// that a document was open at that moment, which is why the callers use Document() without testing
// it first.
TQBBaseList* TSmallWindowHandlers::ConcordanceListOfGrid(TQBAdvStringGrid& grid) {
    if (grid.CurrentListType() != kConcordanceListType || !fWindow.Document() ||
        !fWindow.GridShowsDocumentList(grid))
        return nullptr;
    return dynamic_cast<TQBBaseList*>(grid.CurrentQBList());
}

void TSmallWindowHandlers::GGetSaveToClipboardChoices(TQBAdvStringGrid& grid,
                                                      TQBClipboardSettings& /*settings*/) {
    if (!ConcordanceListOfGrid(grid))
        return;
    if (fWindow.ChooseClipboardFormat()) {
        // The grid's own settings are refilled here, not the settings parameter, which stays
        // untouched.
        GetClipboardSettings(grid.clipboard_settings);
        fWindow.Document()->SetCharactersForTextOnly(GetConcSaveRecCharactersForTextOnly());
    }
    // The repaint follows a cancelled dialog too; only a grid that failed the first test skips it.
    grid.Refresh();
}

void TSmallWindowHandlers::SSummaryStats(TQBAdvStringGrid& grid) {
    TQBBaseList* list = ConcordanceListOfGrid(grid);
    if (!list)
        return;
    std::vector<UnicodeString> words;
    const TSearchWordItems& items = fWindow.Document()->SearchWords();
    for (int32_t i = 0; i < items.Count(); ++i)
        if (const new_search_word_format_rec* rec = items.SearchWordPointer(i))
            words.push_back(rec->typed_in_widestr);
    // The window stays open without blocking, so the counting function can run long after this
    // method returns. It goes through ComputeSearchStatisticsWithCursor, which tests the busy
    // guard at the time of each count.
    fWindow.ShowSearchStatistics(
        grid.Col(), *list,
        [this](TQBBaseList& Alist, bool aCumulative, bool Breakingdown, int32_t aMainColumn,
               int32_t aCumulativeColumn, int32_t aBreakdownColumn,
               const std::vector<UnicodeString>& searches) {
            return ComputeSearchStatisticsWithCursor(Alist, aCumulative, Breakingdown, aMainColumn,
                                                     aCumulativeColumn, aBreakdownColumn, searches);
        },
        words);
}

TSummaryArrays TSmallWindowHandlers::ComputeSearchStatisticsWithCursor(
    TQBBaseList& Alist, bool aCumulative, bool Breakingdown, int32_t aMainColumn, int32_t aCumulativeColumn,
    int32_t aBreakdownColumn, const std::vector<UnicodeString>& searches) {
    // A refusal returns empty arrays, with neither the guard nor the hourglass touched.
    if (fWindow.BusyGuard().RefuseWhileBusy())
        return {};
    TBusyScope guard(fWindow.BusyGuard());
    TBusyCursorScope busy(fWindow);
    return ComputeSearchStatistics(Alist, aCumulative, Breakingdown, aMainColumn, aCumulativeColumn,
                                   aBreakdownColumn, searches);
}

void TSmallWindowHandlers::ReplaceCellText(TSearchReplaceGrid& grid, int32_t row, int32_t part,
                                           UnicodeStringView text) {
    if (!grid.IsAQBAdvStringGrid())
        return;
    // Search and replace knows only its general grid type; the cast reaches the adapter that holds
    // the real result grid.
    auto* target = dynamic_cast<TResultGridSearchTarget*>(&grid);
    if (!target)
        return;
    TQBAdvStringGrid& result_grid = target->Grid();
    TQBBaseDataClass* list = result_grid.CurrentQBList();
    if (!list)
        return;
    // The row of the hit, not the grid's current one: the user may have moved the cursor while the
    // replacement was offered.
    const int32_t list_row = result_grid.ListRowOfGridRow(row);
    // The overall rows come first in the list: with an overall count of 2, list rows 0 and 1 are
    // refused and row 2 is the first that can be an entry.
    if (list_row < list->OverallCount())
        return;
    // The displayed row isn't yet an index into the entries, so it is converted according to the
    // kind of display, and the result must lie in 0 .. Count() - 1 before anything is written.
    const int32_t entry = list->ConvertedForFrequency(list_row, result_grid.KindOfDisplay());
    if (entry < 0 || entry >= list->Count())
        return;
    list->SetCellAsString(entry, part, text);
    // A replaced cell is a change to save: closing must ask.
    list->SetModified(true);
}

void TSmallWindowHandlers::ShowNearestPlotContext(int32_t word_number, int32_t grid_row,
                                                  const TGridRect& cell_rect,
                                                  const TConcordancePlotEntry& entry) {
    T_WholePhraselHolder* document = fWindow.Document();
    TConcPlotList* plot = document ? document->ConcPlotList() : nullptr;
    if (!plot || !entry.data.general_PlotEntryList)
        return;
    const TContextHitnumAndWordnum_rec found =
        plot->NearestContextWord(entry.data.general_PlotEntryList.get(), entry.data.words_in_file,
                                 word_number, cell_rect.Right - cell_rect.Left, grid_row);
    // A default-made record is the answer for "no hit near enough"; the status bar then keeps its
    // text.
    if (found == TContextHitnumAndWordnum_rec{})
        return;
    // hitnum counts from 0 and is shown from 1, so 4 reads as hit 5; wrdnum is shown as it is.
    fWindow.ShowGridStatus(
        grid_row, kPlotContextStatusKind,
        Format(_QBHitWordContext, {found.hitnum + 1, found.wrdnum, UnicodeStringView(found.ctx)}),
        plot->Count());
}

} // namespace phrasel
