// Keys, mouse and typing of the grid: typed characters go by the key mode to the type-in box, to
// the owner's categories or start editing the current cell; Escape asks long work to stop; other
// keys delete, restore, copy, resize rows or move the search word of concordance lines.

#include <algorithm>
#include <cstdlib>

#include "grid/result_grid.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// Keypad digits start at 0x60, above 'Z', so they fall outside both ranges and reach the switch in
// HandleKey as commands.
bool IsTypingKey(uint16_t Key) {
    return Key == kKeyEnter || Key == kKeySpace || (Key >= kKey0 && Key <= kKey9) ||
           (Key >= kKeyA && Key <= kKeyZ);
}

} // namespace

// True means the key is used up; false leaves it to the caller, even where some work was already
// done here.
bool TQBAdvStringGrid::HandleKey(uint16_t Key, TShiftState Shift, UnicodeStringView text) {
    const bool ctrl = (Shift & kCtrl) != 0;
    const bool alt = (Shift & kAlt) != 0;
    const bool shift = (Shift & kShift) != 0;
    if (IsTypingKey(Key)) {
        // A typing key held with Ctrl or Alt is not typed, yet still counts as used up.
        if (!ctrl && !alt)
            TypeKey(Key, text);
        return true;
    }
    switch (Key) {
    case kKeyEscape:
        Escape();
        return true;
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyEnd:
    case kKeyHome:
    case kKeyUp:
    case kKeyDown:
        // The selection is dropped here and false returned, so moving the current cell is left to
        // the caller. Left and Right are not in this group and keep the selection.
        MultipleSelection.clear();
        return false;
    case kKeyInsert:
        // Shift is tested before Ctrl, so Ctrl+Shift+Insert copies the data line and not the
        // selection to the clipboard.
        if (shift) {
            if (On_CopyDataLine)
                On_CopyDataLine(*this);
            return false;
        }
        if (ctrl) {
            if (fOutput)
                fOutput->CopyToClipboard(*this);
            return true;
        }
        // The flag tells the two keys apart: Insert passes false to restore, Delete passes true to
        // delete.
        if (On_DeleteOrRestoreRow) {
            On_DeleteOrRestoreRow(*this, false);
            return true;
        }
        return false;
    case kKeyDelete:
        if (On_DeleteOrRestoreRow) {
            On_DeleteOrRestoreRow(*this, true);
            return true;
        }
        return false;
    case kKeyNumpad2:
    case kKeyNumpad8:
        // HalveOrDoubleCurrentRow works on fRow without checking it, so heading and title rows are
        // kept out here.
        if (!IsDataRow(fRow))
            return false;
        HalveOrDoubleCurrentRow(Key == kKeyNumpad8);
        Refresh();
        return true;
    case kKeyNumpad4:
    case kKeyNumpad6:
        MoveHorizontalConcDisplacement(Key == kKeyNumpad6 ? 1 : -1);
        Refresh();
        return true;
    case kKeyNextPrintPage:
    case kKeyPreviousPrintPage:
        MovePrintPage(Key == kKeyNextPrintPage);
        return true;
    default:
        return false;
    }
}

// An installed On_EscapePressed takes over completely: the stop level is then not touched here.
void TQBAdvStringGrid::Escape() {
    if (On_EscapePressed) {
        On_EscapePressed(*this);
        return;
    }
    // A stop means something only while long work runs; level 3 (ending the program) is never
    // reached from a key.
    const bool working = LongWorkRunning() || fHandling_Message || Global_Busy_Dont_Show_Data() != 0 ||
                         (fCurrentQBList && fCurrentQBList->ListBusy());
    // Each press raises the level by one: the first gives 1, the second 2, and a third changes
    // nothing.
    if (working && panic_mode() < 2)
        SetPanicMode(panic_mode() + 1);
}

void TQBAdvStringGrid::HalveOrDoubleCurrentRow(bool doubling) {
    const int32_t height = RowHeights(fRow);
    if (doubling) {
        SetRowHeight(fRow, std::min(MaxRowHeight, height * 2));
        return;
    }
    // Never lower than the heading row.
    const int32_t heading = RowHeights(GridRowOfDataRow(0));
    // With a heading of 20 and a grid line of 1 the floor is 21, so a row of 30 becomes 21 and not
    // 15.
    SetRowHeight(fRow, std::max(heading + GridLineWidth, height / 2));
}

void TQBAdvStringGrid::MovePrintPage(bool forward) {
    // ComputePageSizes stores one start per page plus a closing entry, the row count. Taking the
    // smaller number keeps that last entry from being shown as a page.
    const int32_t pages = std::min(print_total_pages, page_starts_at_line.Count());
    if (forward) {
        if (current_page + 1 >= pages)
            return;
        ++current_page;
    } else {
        if (current_page <= 0)
            return;
        --current_page;
    }
    if (current_page >= page_starts_at_line.Count())
        return;
    const int32_t first = page_starts_at_line[current_page];
    // The first page starts at grid row 0 in the table; going back to it puts row 1 on top
    // instead.
    SetTopRow(forward ? first : std::max(1, first));
    SetCurrentCell(fCol, fTopRow);
}

// A typed key passes the owner's filter, then the branch of the key mode, then On_TypedInKey. A
// branch that returns early skips both that event and the final Refresh.
void TQBAdvStringGrid::TypeKey(uint16_t Key, UnicodeStringView text) {
    if (On_TypedKeyPreFiltered && On_TypedKeyPreFiltered(*this, Key)) {
        Refresh();
        return;
    }
    const bool toolbar_events = On_ShowOrHideToolbar && On_IsToolbarShowing;
    // The flag is global and is set even when the toolbar events are missing, so this first
    // showing of the tool bar is tried once and not once per grid.
    if (!Global_FirstKeypress()) {
        if (toolbar_events && !On_IsToolbarShowing(*this))
            On_ShowOrHideToolbar(*this, true);
        Global_FirstKeypress() = true;
    }
    const int32_t list_row = RowToQBBaseListRow();
    switch (fKeyPressMode) {
    case TKeyPressMode::kpmTypeIn:
        if (UnicodeTypeInEdit && toolbar_events) {
            if (!On_IsToolbarShowing(*this)) {
                // The box is emptied only when the tool bar was hidden; while it stays visible,
                // typed characters add to what is there.
                On_ShowOrHideToolbar(*this, true);
                UnicodeTypeInEdit->SetText(u"");
            }
            // Enter hides the tool bar and other keys show it. If it is not showing afterwards,
            // there is no box to type into and the key ends here.
            On_ShowOrHideToolbar(*this, Key != kKeyEnter);
            if (!On_IsToolbarShowing(*this))
                return;
            // Without text from the caller the key code itself serves as the character, so a
            // letter then arrives in upper case.
            const char16_t own = static_cast<char16_t>(Key);
            UnicodeTypeInEdit->TypeText(text.empty() ? UnicodeStringView(&own, 1) : text);
        }
        break;
    case TKeyPressMode::kpmCategories:
        if (On_CategoryChanged) {
            // The owner gets the column as Original_Column translates it, whereas On_TypedInKey
            // below gets the grid's own fCol.
            const int32_t column = fCurrentQBList ? fCurrentQBList->Original_Column(fCol) : fCol;
            On_CategoryChanged(*this, list_row, column, Key);
        }
        break;
    case TKeyPressMode::kpmEditing:
        if (!StartEditing(Key))
            return;
        break;
    }
    if (On_TypedInKey)
        On_TypedInKey(*this, fCol, list_row, Key);
    Refresh();
}

// Loads the current cell into the type-in box. False means nothing was started, and TypeKey then
// stops without telling On_TypedInKey.
bool TQBAdvStringGrid::StartEditing(uint16_t Key) {
    if (!UnicodeTypeInEdit || !On_ShowOrHideToolbar)
        return false;
    const TGrid_header_array headers = GetGridHeaders(fCurrentListType, fCurrentQBList);
    // Column 0 cannot be edited, and a column without a heading has no case kind to read below.
    if (fCol <= 0 || fCol >= static_cast<int32_t>(headers.size()))
        return false;
    if (On_TryStartingNewEdit && !On_TryStartingNewEdit(*this, fCol, RowToQBBaseListRow())) {
        UnicodeString editable;
        for (size_t i = 0; i < headers.size(); ++i) {
            if (!headers[i].editable())
                continue;
            if (!editable.empty())
                editable += u',';
            // Columns are named counting from 1, like fCol + 1 in the call below: editable indexes
            // 1 and 3 give "2,4".
            editable += Format(u"%d", {static_cast<int64_t>(i) + 1});
        }
        CantEditThisColumnOfData(OwnerForm, fCol + 1, editable);
        return false;
    }
    SelectCell(fCol, fRow);
    const uint8_t case_kind = headers[static_cast<size_t>(fCol)].case_kind();
    UnicodeTypeInEdit->CharCase = case_kind == 0   ? TEditCharCase::ecUpperCase
                                  : case_kind == 2 ? TEditCharCase::ecLowerCase
                                                   : TEditCharCase::ecNormal;
    const int32_t data_row = DataRowOfGridRow(fRow);
    // The record is formatted as for the screen, but only its text goes into the box; prefix and
    // suffix stay out.
    drawgrid_data_rec d = GetADrawgridDataRec(fCol, data_row, true);
    DecimalFormatIt(d, fCol, data_row);
    UnicodeTypeInEdit->SetText(d.text);
    std::vector<UnicodeString>& items = UnicodeTypeInEdit->Items;
    // The old text goes to the front of the drop-down items, unless it is already among them, so
    // repeated edits add no duplicates.
    if (std::find(items.begin(), items.end(), d.text) == items.end())
        items.insert(items.begin(), d.text);
    // Enter hides the tool bar, so the box is filled but not given the focus; the result is still
    // true.
    On_ShowOrHideToolbar(*this, Key != kKeyEnter);
    if (On_IsToolbarShowing && On_IsToolbarShowing(*this) && UnicodeTypeInEdit->Showing)
        UnicodeTypeInEdit->Focused = true;
    return true;
}

void TQBAdvStringGrid::MouseDown(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) {
    if (Button != TMouseButton::mbLeft)
        return;
    int32_t col = 0;
    int32_t row = 0;
    if (!MouseToCell(x, y, col, row))
        return;
    if (col < fFixedCols || !IsDataRow(row)) {
        // Ctrl+click on a row number marks its row; heading and title rows have no list row.
        if (col == 0 && IsDataRow(row) && (Shift & kCtrl) != 0 && On_MarkOrUnmark) {
            SetCurrentCell(fCol, row);
            On_MarkOrUnmark(*this, ListRowOfGridRow(row), true);
        }
        Refresh();
        return;
    }
    // A press is remembered only when someone handles joining. From here on drag_row is 0 or more,
    // which MouseMove reads as a press in progress.
    if (On_JoinOrUnjoin) {
        drag_row = row;
        drag_col = col;
        fDragStartX = x;
        fDragStartY = y;
        fDragging = false;
    }
}

void TQBAdvStringGrid::MouseMove(int32_t x, int32_t y) {
    if (drag_row < 0 || fDragging)
        return;
    // The longer of the two distances counts: 3 across and 5 down is a move of 5. Smaller moves
    // stay a plain click.
    if (std::max(std::abs(x - fDragStartX), std::abs(y - fDragStartY)) >= kDragThresholdPixels)
        fDragging = true;
}

// A press that did become a drag keeps drag_row and drag_col after the button is released, until
// EndDrag is called.
void TQBAdvStringGrid::MouseUp(TMouseButton Button, TShiftState /*Shift*/, int32_t /*x*/, int32_t /*y*/) {
    if (Button != TMouseButton::mbLeft)
        return;
    MultipleSelection.clear();
    // A press that never became a drag leaves nothing to drop.
    if (!fDragging)
        EndDrag();
}

void TQBAdvStringGrid::EndDrag() {
    drag_row = -1;
    drag_col = -1;
    fDragging = false;
}

} // namespace phrasel
