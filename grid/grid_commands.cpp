// The grid's numbered commands: grid work it does itself (sort modes, key modes, help, the next
// deleted row) and the list operations it hands to its owner through the On_ events.

#include <algorithm>

#include "grid/result_grid.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// Clears a flag when the scope ends, also by an exception.
class TFlagScope {
public:
    // The earlier value is not remembered, so a second scope on the same flag would clear it too
    // early. Both users therefore test the flag and return before they make a scope.
    explicit TFlagScope(bool& flag) : fFlag(flag) { fFlag = true; }
    ~TFlagScope() { fFlag = false; }
    // A copy would clear the flag when it ended, while the first scope was still running.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& fFlag;
};

// Calling an empty std::function throws std::bad_function_call, so the test here is what makes a
// command with an unassigned event do nothing.
template <typename Event, typename... Args> void Fire(const Event& event, Args&&... args) {
    if (event)
        event(std::forward<Args>(args)...);
}

} // namespace

// The command number travels as an offset from kGridCommandBase, so kGridCommandBase + 10 runs
// command 10. Unlike PostCommand, this does not queue: a command message that arrives while
// another command runs is dropped, because HandleCommand refuses it. The result is 0 in either
// case.
int32_t TQBAdvStringGrid::HandleMessage(int32_t msg, int32_t wParam) {
    if (msg == kGridCommandMessage) {
        const int32_t n = wParam - kGridCommandBase;
        if (n >= 0 && n <= kHighestGridCommand)
            HandleCommand(n);
    }
    return 0;
}

// Runs one command at a time. An event handler that calls this during a command gets false and
// nothing runs; to have a command run afterwards it must use PostCommand. True means that the
// number was passed to RunCommand, not that it did anything.
bool TQBAdvStringGrid::HandleCommand(int32_t n) {
    if (fHandling_Message)
        return false;
    {
        TFlagScope handling(fHandling_Message);
        // Every command starts with the stop level at 0; a stop asked for during it stays.
        TLongWorkScope work;
        RunCommand(n);
    }
    // Has to come after the inner block: while fHandling_Message is still set, the drain loop
    // would stop at once and the commands posted during this one would stay queued.
    DrainPostedCommands();
    return true;
}

// Runs the command at once when the grid is idle, otherwise leaves it queued. If the handler of
// command 33 posts 10, the drain here finds fHandling_Message set and returns; 10 runs when
// HandleCommand drains after 33 has finished.
void TQBAdvStringGrid::PostCommand(int32_t n) {
    fPostedCommands.push_back(n);
    DrainPostedCommands();
}

void TQBAdvStringGrid::DrainPostedCommands() {
    // One loop drains the queue; commands it runs post behind the rest, without nesting loops.
    if (fDraining)
        return;
    TFlagScope draining(fDraining);
    while (!fHandling_Message && !fPostedCommands.empty()) {
        const int32_t n = fPostedCommands.front();
        // Removed before it runs, so that a command which posts others, or throws, is not found at
        // the front again.
        fPostedCommands.pop_front();
        // Numbers outside the table are taken off the queue and dropped, the same range test as in
        // HandleMessage.
        if (n >= 0 && n <= kHighestGridCommand)
            HandleCommand(n);
    }
}

// The table from command number to action. Most entries fire one event, and the comments below
// cover those that choose, combine or share. Events that work on a row get list_row, which is read
// once before the switch, so it is the row as it was before any handler ran.
void TQBAdvStringGrid::RunCommand(int32_t n) {
    TQBAdvStringGrid& self = *this;
    const int32_t list_row = RowToQBBaseListRow();
    switch (n) {
    case 0:
        Fire(On_GetStarted, self);
        break;
    case 1:
        if (On_Save) {
            // Starts as true, so a handler that leaves it alone reports success. The answer is not
            // read here, while command 79 does act on the one from its dialog.
            bool ok = true;
            On_Save(self, ok);
        }
        break;
    case 2:
        Export(TGridExportFormat::Text);
        break;
    case 4:
        if (fOutput)
            fOutput->Print(self);
        break;
    case 5:
        if (fOutput)
            fOutput->PrintPreview(self);
        break;
    case 6:
        Fire(On_FindFiles, self, fSelection);
        break;
    case 7:
        Fire(On_Match, self);
        break;
    case 9:
        // This event has no Sender; the 9 is the type of file wanted, passed as an argument.
        Fire(On_NewFile, 9);
        break;
    case 10:
        SortWithMode(Talphabetical_sort::as_resort);
        break;
    case 11:
        Fire(On_Zap, self);
        break;
    case 12:
        DeleteOrRestoreRow(true);
        break;
    case 13:
        DeleteOrRestoreToEnd(true);
        break;
    case 14:
        DeleteOrRestoreRow(false);
        break;
    case 15:
        DeleteOrRestoreToEnd(false);
        break;
    case 16:
        Fire(On_Search, self, fCol, list_row);
        break;
    case 17:
        // List types 17 and 19 go to the filename event. If that one is unassigned nothing
        // happens, as there is no fall back to On_SearchAndReplace.
        if (fCurrentListType == 17 || fCurrentListType == 19)
            Fire(On_SearchAndReplaceFilenames, self);
        else
            Fire(On_SearchAndReplace, self);
        break;
    case 18:
        Fire(On_MarkOrUnmark, self, list_row, true);
        break;
    case 19:
        // Commands 19, 20 and 47 share this event and differ in its two flags: 19 sends true,
        // false; 20 sends false, false; 47 sends false, true, where the last flag is DoToAll.
        Fire(On_JoinOrUnjoin, self, list_row, true, false);
        break;
    case 20:
        Fire(On_JoinOrUnjoin, self, list_row, false, false);
        break;
    case 21:
        Fire(On_RandomReduce, self);
        break;
    case 22:
        if (fOutput)
            fOutput->CopyToClipboard(self);
        break;
    case 23:
        // An owner that assigns On_EditLine takes over editing completely. Without it the grid
        // switches to its editing key mode, as command 178 does directly.
        if (On_EditLine)
            On_EditLine(self);
        else
            SetKeyPressMode(TKeyPressMode::kpmEditing);
        break;
    case 24:
        Export(TGridExportFormat::XML);
        break;
    case 25:
        Fire(On_Lemmas, self);
        break;
    case 28:
        Export(TGridExportFormat::Excel);
        break;
    case 29:
        ColumnsDialog(false);
        break;
    case 30:
        Fire(On_GrowOrShrink, self, fSelection, true);
        break;
    case 31:
        Fire(On_GrowOrShrink, self, fSelection, false);
        break;
    case 32:
        Fire(On_AutoHeight, self);
        break;
    case 33:
        Fire(On_Refresh, self);
        // Runs even when On_Refresh is unassigned, and after it, so the repaint shows what the
        // handler changed.
        Refresh();
        break;
    case 34:
    // Shares the event with 34, and the number is not passed on, so the handler cannot tell the
    // two apart.
    case 35:
        Fire(On_Collocates, self);
        break;
    case 36:
        Fire(On_Statistics, self);
        break;
    case 37:
        Fire(On_SummaryStats, self);
        break;
    case 38:
        Fire(On_ShowFilenames, self);
        break;
    case 39:
        Fire(On_Plot, self);
        break;
    case 40:
        Fire(On_SourceTexts, self, fSelection);
        break;
    case 41:
        Fire(On_ComputeLinks, self);
        break;
    case 42:
        Fire(On_Clusters, self);
        break;
    case 43:
        Fire(On_Clumps, self);
        break;
    case 44:
        Fire(On_Patterns, self);
        break;
    case 45:
        Fire(On_Associates, self);
        break;
    case 47:
        Fire(On_JoinOrUnjoin, self, list_row, false, true);
        break;
    case 48:
        Fire(On_JoinClusters, self);
        break;
    case 50:
        Fire(On_ComputeConcordance, self);
        break;
    case 52:
        ColumnsDialog(true);
        break;
    case 53:
        Fire(On_ComputeRelationships, self);
        break;
    case 54:
        Fire(On_ClearSetColumn, self);
        break;
    case 55:
        // Flipped before the event, so the handler already sees the new value.
        Uniform_plot = !Uniform_plot;
        Fire(On_PlotDisplayChange, self);
        Refresh();
        break;
    case 58:
        Fire(On_ComputeTimeline, self);
        break;
    case 70:
        Fire(On_LoadAKeyWordList, self);
        break;
    case 75:
        Fire(On_ShowSameFilenameTextFiles, self, fCol, list_row);
        break;
    case 78:
        Fire(On_MergeWith, self);
        break;
    case 79:
        if (On_SaveDlg) {
            bool ok = true;
            On_SaveDlg(self, ok);
            // A dialog handler that sets ok to false cancels the save. Without On_SaveDlg nothing
            // is saved, even when On_Save is assigned.
            if (ok && On_Save)
                On_Save(self, ok);
        }
        break;
    case 82:
        Fire(On_Undo, self);
        Refresh();
        break;
    case 83:
        Fire(On_Redo, self);
        Refresh();
        break;
    case 85:
        Fire(On_DeleteIf, self);
        break;
    case 86:
        Fire(On_FindDuplicates, self);
        break;
    case 91:
        if (fApplication)
            fApplication->CloseMainForm();
        break;
    case 95:
        Fire(On_PlayMedia, self);
        break;
    case 96:
        SortWithMode(Talphabetical_sort::as_resort);
        break;
    case 97:
        SortWithMode(Talphabetical_sort::as_reverse_word);
        break;
    case 98:
        SortWithMode(Talphabetical_sort::as_word_length);
        break;
    case 99:
        SortWithMode(Talphabetical_sort::as_case_sensitive);
        break;
    case 103:
        ShowHelpForCurrentColumn();
        break;
    case 104:
        Fire(On_AutoJoin, self);
        break;
    case 114:
        if (On_ComputeColumnTotals)
            On_ComputeColumnTotals(self);
        break;
    case 126:
        SortWithMode(Talphabetical_sort::as_prefix);
        break;
    case 127:
        SortWithMode(Talphabetical_sort::as_suffix);
        break;
    case 131:
        Fire(On_FindUnusual, self);
        break;
    case 141:
    case 142:
    case 143:
        // The command number goes along as the tag, so that one handler can tell 141, 142 and 143
        // apart.
        Fire(On_ModifySourceTexts, self, n);
        break;
    case 150:
        Fire(On_HighlightCollocate, self);
        break;
    case 155:
        Fire(On_FollowCollocates, self);
        break;
    case 162:
        Fire(On_RecomputeTokens, self);
        break;
    case 164:
        Fire(On_ChangeLanguageNow, self);
        break;
    case 165:
        FindNextDeletedRow();
        break;
    case 166:
        Fire(On_AutosizeAllColumns, self);
        break;
    case 167:
        Fire(On_MarkOrUnmark, self, list_row, false);
        break;
    case 176:
        SetKeyPressMode(TKeyPressMode::kpmTypeIn);
        break;
    case 177:
        SetKeyPressMode(TKeyPressMode::kpmCategories);
        break;
    case 178:
        SetKeyPressMode(TKeyPressMode::kpmEditing);
        break;
    case 179:
        Fire(On_ComputeWordCloud, self);
        break;
    case 180:
        Fire(On_EditSetColumn, self);
        break;
    case 184:
        Export(TGridExportFormat::RTF);
        break;
    case 186:
        Fire(On_SpeakACell, self);
        break;
    case 193:
        Fire(On_SaveLemmasAsLemmaFile, self);
        break;
    case 194:
        Fire(On_ColourCategorise, self);
        break;
    case 195:
        Fire(On_FreezeColumns, self);
        break;
    case 196:
        Fire(On_ToggleShowRawNumbers, self);
        break;
    case 198:
        Fire(On_ReverseDelete, self);
        break;
    default:
        // Commands 90 and 130 (a runtime diagnostic that does nothing here) and every number
        // outside the table.
        break;
    }
}

// Acts through the event and then steps to the row below the selection, so repeating the command
// works down the list. The selection is read after the event, so a handler that changes it also
// changes where the step lands.
void TQBAdvStringGrid::DeleteOrRestoreRow(bool deleting) {
    Fire(On_DeleteOrRestoreRow, *this, deleting);
    // On the last row the cell stays put: with 20 rows, a selection ending at 18 moves to 19, and
    // one ending at 19 does not move.
    if (fSelection.Bottom < fRowCount - 1)
        SetCurrentCell(fCol, fSelection.Bottom + 1);
    Refresh();
}

void TQBAdvStringGrid::DeleteOrRestoreToEnd(bool deleting) {
    if (On_DeleteOrRestoreToEnd) {
        SetCursor(TGridCursor::crHourGlass);
        try {
            On_DeleteOrRestoreToEnd(*this, RowToQBBaseListRow(), deleting);
        } catch (...) {
            SetCursor(TGridCursor::crDefault);
            throw;
        }
        SetCursor(TGridCursor::crDefault);
    }
    Refresh();
}

// The mode is stored in the grid before sorting because On_Sort has no parameter for it. It stays
// set, so a later SortByCurrentColumn uses it again.
void TQBAdvStringGrid::SortWithMode(Talphabetical_sort mode) {
    fAlphabetical_sort = mode;
    SortByCurrentColumn();
}

void TQBAdvStringGrid::SortByCurrentColumn() {
    SortByColumn(fCol);
}

// Leaves the sorting to the owner's On_Sort and supplies what it needs: the real column behind the
// grid column, whether that is a set column, and the present direction.
void TQBAdvStringGrid::SortByColumn(int32_t ACol) {
    if (!On_Sort)
        return;
    const int32_t column = RealColIndex(ACol);
    bool is_set_column = false;
    TtriBool ascending = 0;
    if (fCurrentQBList) {
        is_set_column = fCurrentQBList->ColumnSetnums().IndexOf(fCurrentQBList->Original_Column(column)) >= 0;
        // TtriBool codes: 2 is ascending, 1 is not ascending, and the 0 from above remains when
        // there is no list to ask.
        ascending = fCurrentQBList->GetSortAscends(0) ? 2 : 1;
    }
    On_Sort(*this, column, is_set_column, ascending);
    Refresh();
    // Replaces any cursor that the sort handler has set.
    SetCursor(TGridCursor::crDefault);
}

void TQBAdvStringGrid::ShowHelpForCurrentColumn() {
    const int32_t column = RealColIndex(fCol);
    // Outside the headers HelpContext keeps its earlier value, which the next step still raises to
    // the lowest column context if it is smaller.
    if (column >= 0 && column < static_cast<int32_t>(grid_headers.size()))
        HelpContext = grid_headers[static_cast<size_t>(column)].help_context();
    HelpContext = std::max(HelpContext, kLowestColumnHelpContext);
    if (fApplication)
        fApplication->ShowHelp(*this, HelpContext);
}

// Looks from the row below the current one to the end, without wrapping round; the current row is
// not tested. The owner is told the list row found, or -1, and -1 stands both for no deleted row
// and for a scan that was stopped.
void TQBAdvStringGrid::FindNextDeletedRow() {
    int32_t found = -1;
    for (int32_t r = fRow + 1; r < fRowCount; ++r) {
        const drawgrid_data_rec d = GetADrawgridDataRec(fCol, DataRowOfGridRow(r), false);
        // Comes before the stop test, so a stop raised during the yield ends the scan on this row,
        // even if the row is a deleted one.
        MyYieldProcess();
        // The scan is long work: Escape (stop level 2) ends it.
        if (panic_mode() >= 2)
            break;
        if (d.deleted) {
            found = r;
            break;
        }
    }
    if (found < 0) {
        Fire(On_FindNextDeleted, *this, -1);
        return;
    }
    SetCurrentCell(fCol, found);
    // Leaves up to ten rows in view above the row found: row 25 puts row 15 at the top, while row
    // 5 would give -5 and is held at 1.
    SetTopRow(std::max(1, std::min(fRowCount - 1, found - 10)));
    Refresh();
    Fire(On_FindNextDeleted, *this, ListRowOfGridRow(found));
}

void TQBAdvStringGrid::Export(TGridExportFormat format) {
    if (fOutput)
        fOutput->SaveAsAndExport(*this, format);
}

void TQBAdvStringGrid::ColumnsDialog(bool computing_page) {
    // The computing page is offered only when both new-column events are assigned, the same
    // condition that HandleComputeNewColumn checks before it does anything. On_Layout fires below
    // whether or not a dialog was shown.
    if (fOutput && (!computing_page || (On_NewColumnCreating && On_NewColumnToTry)))
        fOutput->ShowColumnsDialog(*this, computing_page);
    Fire(On_Layout, *this);
}

// Creates a column in one of two ways: a set column (1) goes straight to On_NewColumnCreating, a
// formula (0) has to be accepted by On_NewColumnToTry first. Other types are ignored. Both events
// must be assigned, even for a set column, which does not use the first.
void TQBAdvStringGrid::HandleComputeNewColumn(TNewColumnType ANewColType, TDeleteOrKeep keeping,
                                              int32_t Col_to_delete, UnicodeStringView typed_formula) {
    if (!On_NewColumnToTry || !On_NewColumnCreating)
        return;
    if (ANewColType == 1) {
        On_NewColumnCreating(*this, 1, keeping, Col_to_delete);
        return;
    }
    if (ANewColType != 0)
        return;
    if (typed_formula.empty()) {
        PleaseCheckSettings(OwnerForm);
        return;
    }
    // On_NewColumnCreating is not given the formula, so an owner that needs it there has to keep
    // it from this call.
    if (On_NewColumnToTry(*this, 0, typed_formula))
        On_NewColumnCreating(*this, 0, keeping, Col_to_delete);
}

} // namespace phrasel
