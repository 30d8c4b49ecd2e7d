// The result windows list: the registry of the main window's result pages, the binding of lists to
// them, the one-time set-up of their windows and the loading of the lemma, match and stop lists.

#include "shell/tool_window_list.h"

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_records.h"
#include "platform/text_settings_rec.h"
#include "shell/crash_report.h"

namespace phrasel {

namespace {

// Result grids of these list types let the user change row heights.
bool RowSizingListType(TListType type) {
    return type == 10 || type == 21 || type == 22 || type == 29;
}

constexpr TListType kConcordanceListType = 10;
constexpr TListType kTimelineListType = 20;
constexpr int32_t kTimelineLinesPerRow = 3;

// The least width of a grid's first column for its kind of display; 0 when the kind has none.
int32_t MinimumFirstColumnWidth(grid_alternatives kind, int32_t pager_width, int32_t pixels_per_inch) {
    switch (kind) {
    case 0:
    case 9:
        // Six inches, unless the pager is narrower: at 96 pixels per inch that is 576, so a pager
        // 500 pixels wide gives 500.
        return std::min(pager_width, 6 * pixels_per_inch);
    case 2:
        return 2 * pixels_per_inch;
    case 8:
        // One and a half inches, multiplied before dividing: 96 * 3 / 2 is 144, whereas 3 / 2
        // taken first would be 1 in integers.
        return pixels_per_inch * 3 / 2;
    default:
        // SetUpGrid takes 0 as "leave the grid's own minimum alone".
        return 0;
    }
}

// The default serves the memos. It would also take pckOther, but FirstResultWindow does not hand
// such a control to the set-up.
TTool_window_type WindowTypeOf(TPageControlKind kind) {
    switch (kind) {
    case TPageControlKind::pckResultGrid:
        return tw_grid;
    case TPageControlKind::pckRichEdit:
        return tw_Richedit;
    default:
        return tw_Memo;
    }
}

} // namespace

// ---- Holders --------------------------------------------------------------------------------------

TToolWindowHolder::TToolWindowHolder(UnicodeStringView /*aName*/, TToolPageWindow* AnObject,
                                     TTool_window_type ADataType, int32_t aPageIndex)
    : datatype(ADataType), the_object(AnObject), page_index(aPageIndex) {
    switch (ADataType) {
    case tw_grid:
        // Grid() reads datatype and the_object, which the initialiser list has already set.
        // Without a headless grid the holder keeps kNoListType and display 0. The values are
        // copied once here and do not follow later changes in the grid.
        if (TQBAdvStringGrid* grid = Grid()) {
            ListType = grid->CurrentListType();
            KindOfDisplay = grid->KindOfDisplay();
        }
        break;
    case tw_Memo:
        ListType = kNotesListType;
        KindOfDisplay = kTextPageKindOfDisplay;
        break;
    case tw_Richedit:
        ListType = kSourceTextListType;
        KindOfDisplay = kTextPageKindOfDisplay;
        break;
    case tw_mainscreen:
        ListType = 0;
        KindOfDisplay = 0;
        break;
    }
}

TQBAdvStringGrid* TToolWindowHolder::Grid() const {
    // The main screen has a null control and a memo has no grid, so both answer nullptr without a
    // call on the control.
    return datatype == tw_grid && the_object ? the_object->Grid() : nullptr;
}

// One array serves every TToolWindowList, and Clear leaves it alone, so a set-up after Clear does
// not reload a list that is still held.
std::array<bool, kLemmaMatchStopKinds>& Global_stopLemmaMatchLoaded() {
    static std::array<bool, kLemmaMatchStopKinds> loaded{};
    return loaded;
}

void ResetLemmaMatchStopLoadedForTests() {
    Global_stopLemmaMatchLoaded().fill(false);
}

// ---- The list -------------------------------------------------------------------------------------

TToolWindowList::TToolWindowList(TToolType tool) : fTool(tool), fLoadProgress(tool) {}

void TToolWindowList::Clear() {
    // fCurrent points into these holders, so it has to be dropped along with them. The has-data
    // state and the port are kept.
    fHolders.clear();
    fCurrent = nullptr;
    last_action = TQBPossibleActions::idle;
    fSetUpDone = false;
    fToolbarCommands.clear();
}

TToolWindowHolder* TToolWindowList::Holder(int32_t index) const {
    return index >= 0 && index < Count() ? fHolders[static_cast<size_t>(index)].get() : nullptr;
}

int32_t TToolWindowList::Add(std::unique_ptr<TToolWindowHolder> holder) {
    // The vector stores pointers to the holders, so a holder stays at its address while the vector
    // grows and fCurrent remains valid.
    fHolders.push_back(std::move(holder));
    return Count() - 1;
}

TToolWindowHolder* TToolWindowList::CurrentGridHolder() const {
    if (!fCurrent)
        return nullptr;
    if (fCurrent->Grid())
        return fCurrent;
    // Starts past the main screen at index 0. Holders follow the pager's order, so from the notes
    // or source-text page a command acts on the grid of the earliest page that has one.
    for (size_t i = 1; i < fHolders.size(); ++i)
        if (fHolders[i]->Grid())
            return fHolders[i].get();
    return nullptr;
}

TQBAdvStringGrid* TToolWindowList::CurrentGrid() const {
    const TToolWindowHolder* holder = CurrentGridHolder();
    return holder ? holder->Grid() : nullptr;
}

void TToolWindowList::SetCurrentPageTab(int32_t n) {
    // Reset first, so a number that no holder has leaves no current page, and CurrentGrid then
    // answers nullptr. If two holders shared a page index, the earlier would win.
    fCurrent = nullptr;
    for (const auto& holder : fHolders)
        if (holder->page_index == n) {
            fCurrent = holder.get();
            return;
        }
}

bool TToolWindowList::ApplyCurrentCommandSet(TMainMenu& menu, bool has_media_tags,
                                             TVisibleCommands& visible_out,
                                             const std::function<void(int32_t command)>& handler) const {
    const TToolWindowHolder* holder = CurrentGridHolder();
    if (!holder)
        return ApplyGridCommandSet(menu, nullptr, has_media_tags, visible_out, handler);
    // the_object cannot be null here: CurrentGridHolder answers only holders whose Grid() is not
    // null, and that needs a control.
    const TCommandSetGrid grid = holder->the_object->CommandSetGrid();
    return ApplyGridCommandSet(menu, &grid, has_media_tags, visible_out, handler);
}

TQBAdvStringGrid* TToolWindowList::GridOfPage(int32_t index) const {
    const TToolWindowHolder* holder = Holder(index);
    return holder ? holder->Grid() : nullptr;
}

TListType TToolWindowList::ListTypeOf(int32_t index) const {
    const TToolWindowHolder* holder = Holder(index);
    return holder ? holder->ListType : kNoListType;
}

int32_t TToolWindowList::PageIndexOf(int32_t index) const {
    const TToolWindowHolder* holder = Holder(index);
    return holder ? holder->page_index : -2;
}

UnicodeString TToolWindowList::FilenameOf(int32_t index) const {
    const TToolWindowHolder* holder = Holder(index);
    return holder ? holder->filename : UnicodeString();
}

void TToolWindowList::SetFilenameOf(int32_t index, UnicodeStringView s) {
    if (TToolWindowHolder* holder = Holder(index))
        holder->filename = UnicodeString(s);
}

void TToolWindowList::BindListToPage(int32_t index, TQBBaseDataClass* list) {
    TToolWindowHolder* holder = Holder(index);
    if (!holder)
        return;
    holder->QBList = list;
    if (TQBAdvStringGrid* grid = holder->Grid())
        grid->MatchGridToListType(holder->ListType, holder->KindOfDisplay, list);
}

void TToolWindowList::ClearMenu(int32_t n) {
    if (n <= 0 || n >= Count())
        return;
    TToolWindowHolder& holder = *fHolders[static_cast<size_t>(n)];
    holder.QBList = nullptr;
    // Only a grid that still shows a list is unbound, so a second call leaves it untouched. Call
    // this before the document frees the list, or the grid would keep a dangling pointer.
    if (TQBAdvStringGrid* grid = holder.Grid(); grid && grid->CurrentQBList())
        grid->MatchGridToListType(holder.ListType, holder.KindOfDisplay, nullptr);
}

void TToolWindowList::SetAllGridsToStyle(int32_t AStyle) {
    for (const auto& holder : fHolders)
        if (holder->Grid())
            holder->the_object->SetComponentStyle(AStyle);
}

void TToolWindowList::TellAllGrids(int32_t /*Atag*/) {
    for (const auto& holder : fHolders)
        if (TQBAdvStringGrid* grid = holder->Grid(); grid && holder->the_object->Showing())
            grid->Refresh();
}

bool TToolWindowList::LastActionNotIdle() const {
    // Yield before reading: handlers run by the message loop may set last_action, and a value read
    // earlier would miss that.
    MyYieldProcess();
    return last_action != TQBPossibleActions::idle;
}

// ---- Bars and set-up ------------------------------------------------------------------------------

void TToolWindowList::ShowBarsFromMenu(TToolPagesPort& port) const {
    // fHasData must be current by now. With command 81 checked but no data the tool bar stays
    // hidden, while the status bar depends on its check mark alone and uses the data state just
    // for the highlight.
    port.ShowToolbarPanel(GetMenuItemChecked(kMainToolbarCommand) && fHasData, kToolbarHelpContext);
    const bool status_bar = GetMenuItemChecked(kStatusBarCommand);
    port.ShowStatusBar(status_bar, kStatusBarHelpContext);
    if (status_bar)
        port.ShowKeyPressModePanels(KeyPressModeFromMenu(), fHasData);
}

bool TToolWindowList::Registered(const TToolPageWindow* window) const {
    // Compares addresses. The main screen's holder has a null control, so a null window would
    // count as registered; FirstResultWindow skips nulls before asking.
    return std::any_of(fHolders.begin(), fHolders.end(),
                       [window](const auto& holder) { return holder->the_object == window; });
}

TToolPageWindow* TToolWindowList::FirstResultWindow(const std::vector<TToolPageWindow*>& controls) const {
    for (TToolPageWindow* control : controls) {
        if (!control)
            continue;
        const TPageControlKind kind = control->ControlKind();
        // A result grid counts only when its headless grid exists, because SetUpGrid dereferences
        // that grid without a test.
        const bool result_window = (kind == TPageControlKind::pckResultGrid && control->Grid()) ||
                                   kind == TPageControlKind::pckMemo || kind == TPageControlKind::pckRichEdit;
        if (result_window && !Registered(control))
            return control;
        // Only containers of kind pckOther are entered, and each is searched to the bottom before
        // its next sibling. With a panel holding a memo followed by a grid, the memo is found
        // first.
        if (kind == TPageControlKind::pckOther && control->Windowed())
            if (TToolPageWindow* found = FirstResultWindow(control->Children()))
                return found;
    }
    return nullptr;
}

void TToolWindowList::SetUpGrid(TToolPagesPort& port, TToolPageWindow& window,
                                const std::function<void(int32_t)>& handler) {
    TQBAdvStringGrid& grid = *window.Grid();
    // The first grid's call fills the popup menu, so later grids find it filled and skip the
    // build. Without a tool bar the command list stays as it was.
    if (port.HasToolbar() && port.GridPopupMenuEmpty())
        fToolbarCommands = port.BuildPopupMenuAndToolbar(handler);
    grid.UnicodeTypeInEdit = port.TypingComboBox();
    GetClipboardSettings(grid.clipboard_settings);
    GetRulerAndPlotColours(grid.RulerAndPlotFeatures);
    const TListType type = grid.CurrentListType();
    grid.RowSizingAllowed = RowSizingListType(type);
    if (const int32_t least =
            MinimumFirstColumnWidth(grid.KindOfDisplay(), port.PagerClientWidth(), port.PixelsPerInch());
        least > 0)
        grid._MinimumColumn1Width = least;
    grid.SetKeyPressMode(static_cast<TKeyPressMode>(KeyPressModeFromMenu()));
    // The general value, which the timeline type replaces with 3 below; the order of the two calls
    // therefore matters.
    grid.SetPreferredLinesPerRow(1);
    if (type == kConcordanceListType) {
        if (GetMenuItemChecked(kToCentreCommand))
            grid.SetHorizontalConcDisplacement(0);
        grid._PaddingSearchWord = GetMenuItemChecked(kPaddingCommand);
    }
    if (type == kTimelineListType)
        grid.SetPreferredLinesPerRow(kTimelineLinesPerRow);

    // Filled last because row_sizing repeats the RowSizingAllowed decided above. The popup, look
    // and selection settings keep the defaults of TGridWidgetSetUp.
    TGridWidgetSetUp setup;
    setup.row_sizing = grid.RowSizingAllowed;
    setup.style = port.CurrentStyle();
    window.SetUpGridWidget(setup);
}

const std::vector<int32_t>& TToolWindowList::SetUpResultWindows(TToolPagesPort& port,
                                                                const std::function<void(int32_t)>& handler) {
    if (fSetUpDone)
        return fToolbarCommands;
    // Set before the work begins, so a call that arrives during the set-up returns at once and
    // registers no page twice.
    fSetUpDone = true;
    // Needed before the list loads at the end of this routine, which show the busy cursor through
    // it. The pointer is kept afterwards, so the port must outlive later loads.
    fPort = &port;

    SetCrashReportFolder(GetUserReadWriteFolder());
    ShowBarsFromMenu(port);
    port.StylePopupMenus();
    // Must be the first holder added: ClearMenu and CurrentGridHolder treat index 0 as the main
    // screen.
    Add(std::make_unique<TToolWindowHolder>(u"main", nullptr, tw_mainscreen, 0));

    // A page adds one holder at most, and a page without a result window adds none, so holder
    // index and page index can differ. If page 2 has none, page 3 becomes holder 2 with page_index
    // 3.
    for (int32_t page = 1; page <= port.PageCount(); ++page) {
        TToolPageWindow* window = FirstResultWindow(port.PageControls(page));
        if (!window)
            continue;
        const TTool_window_type type = WindowTypeOf(window->ControlKind());
        switch (type) {
        case tw_grid:
            SetUpGrid(port, *window, handler);
            break;
        case tw_Richedit:
            window->SetPopupMenu(TPagePopupMenu::pmSourceText);
            break;
        default:
            // A memo with another tag is still registered, but gets no popup menu here.
            if (window->Tag() == kNotesMemoTag)
                window->SetPopupMenu(TPagePopupMenu::pmNotes);
            break;
        }
        Add(std::make_unique<TToolWindowHolder>(u"", window, type, page));
    }
    port.FillClientHideAndShowFirstPage();

    auto& loaded = Global_stopLemmaMatchLoaded();
    // Brings each list in line with the settings: an unwanted one is dropped, a wanted one not yet
    // held is loaded, and the rest are left alone.
    for (int32_t n = 0; n < kLemmaMatchStopKinds; ++n) {
        const bool wanted = GetLemmaMatchStopWanted(fTool, n);
        if (!wanted && loaded[static_cast<size_t>(n)]) {
            ClearOne(fTool, n);
            loaded[static_cast<size_t>(n)] = false;
        } else if (wanted && !loaded[static_cast<size_t>(n)]) {
            const UnicodeString file = GetLemmaMatchStopFilename(fTool, n);
            // Tested here so that a missing file is passed over silently during the set-up;
            // LoadLemmaMatchStopList would show a message for it.
            if (!file.empty() && DriveAndFileExist(file))
                LoadLemmaMatchStopList(n);
        }
    }
    return fToolbarCommands;
}

// ---- Lemma, match and stop lists ------------------------------------------------------------------

bool TToolWindowList::LoadLemmaMatchStopList(int32_t n) {
    if (n < 0 || n >= kLemmaMatchStopKinds)
        return false;
    // The port is null until a set-up has run; a load then works without the cursor.
    if (fPort)
        fPort->SetBusyCursor(true);
    const UnicodeString file = GetLemmaMatchStopFilename(fTool, n);
    bool loaded = false;
    // An empty name skips the load and shows no box, but the closing message still says that the
    // list is not loaded.
    if (!file.empty()) {
        textsett_rec32 text_settings;
        GetTextSettings(text_settings);
        TLemmatiserLoadReport report;
        // The first callback supplies the line total against which the second measures its
        // progress. The report brings back the reason for a failure.
        loaded = LoadedOne(
            fTool, file, n, [this](int32_t lines, UnicodeStringView what) { SetNLines(lines, what); },
            [this](int32_t lines_done) { ShowDLLProgress(lines_done); }, text_settings.LCID(), &report);
        if (loaded)
            Global_stopLemmaMatchLoaded()[static_cast<size_t>(n)] = true;
        else if (!DriveAndFileExist(file))
            FailedToFind(nullptr, file);
        else if (report.fError != Format(_QBListLoadCancelled, {file})) {
            // A cancel is recognised by its exact text, formatted with this file name, so the
            // lemmatiser must build its message in the same way. Any other error text is shown as
            // a warning.
            TDialogRequest request;
            request.Text = report.fError;
            request.Type = TMsgDlgType::Warning;
            FormCentredMessageDlg(request);
        }
    }
    // Puts the progress back to zero after success, failure and cancel alike.
    ShowDLLProgress(0);
    const UnicodeStringView said = loaded ? _QBListIsLoaded : _QBListIsntLoaded;
    ProgressObject().ProgressLongMessage(said);
    AddToLogFile(said);
    // Pairs with the call at the top. A return added between the two would leave the busy cursor
    // on.
    if (fPort)
        fPort->SetBusyCursor(false);
    return loaded;
}

} // namespace phrasel
