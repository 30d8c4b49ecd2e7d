// The grid event handlers: deleting and restoring, joining, marking, categories and set columns,
// new columns and headings, lemma and match lists, reducing, undo and redo, duplicates, totals.

#include "shell/grid_event_handlers.h"

#include <algorithm>
#include <limits>

#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "framework/entry_matcher.h"
#include "framework/parser.h"
#include "framework/result_list.h"
#include "framework/result_list_parts.h"
#include "grid/small_grid_dialogs.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/conc_sorting_commands.h"

namespace phrasel {

// From shell/command_sets.h, which cannot be included beside engine/conc_document.h: both define
// kNoListType.
bool IsLemmatisableListType(TListType type);

namespace {

// The hourglass on the grid for the life of the scope.
class THourglass {
public:
    explicit THourglass(TQBAdvStringGrid& grid) : fGrid(grid) { fGrid.SetCursor(TGridCursor::crHourGlass); }
    // The cursor goes back to the default on every way out of the scope, an early return or an
    // exception included. It does not go back to the cursor the grid had before, so an hourglass
    // inside another on the same grid would end both.
    ~THourglass() { fGrid.SetCursor(TGridCursor::crDefault); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    TQBAdvStringGrid& fGrid;
};

// The list rows of the grid from row on to its last, as entries, each at most once.
TQBLongintList EntriesFromRow(TQBAdvStringGrid& grid, TQBBaseList& list, int32_t row, TGridHandlerWindow& window) {
    TQBLongintList entries;
    // The overall rows come first and the list's own rows follow. With an OverallCount of 2 and a
    // Count of 5 the rows run from 0 to 6, and only rows 2 to 6 can give an entry.
    const int32_t rows = list.OverallCount() + list.Count();
    for (int32_t i = std::max(row, 0); i < rows; ++i) {
        // A row number is a place in the display, not an entry index, so it is converted first.
        // The result is checked against Count before it is kept, because callers use it directly
        // as an index into the list.
        const int32_t entry = list.ConvertedForFrequency(i, list.BaseGridKind);
        if (i >= list.OverallCount() && entry >= 0 && entry < list.Count())
            entries.Add(entry);
        MyYieldProcess();
        // True when i is 255, 511, 767 and so on, so the status text is built once in 256 rows
        // rather than for each row.
        if ((i & 0xFF) == 0xFF)
            window.ShowGridStatus(grid, 2, Format(u"%d%%", {PercentOf(i, rows)}));
    }
    return entries;
}

// A whole number typed by the user: digits only, blanks around them allowed.
bool ParseCount(UnicodeStringView text, int64_t& n) {
    // Only the blank U+0020 is skipped, so a tab makes the text fail. " 250 " gives start 1 and
    // end 3, and n becomes 250; "1 000" fails at the inner blank. An empty or all-blank text fails
    // here before n is touched, while a later failure leaves a partial number in n, so callers
    // must look at the result first.
    size_t start = text.find_first_not_of(u' ');
    size_t end = text.find_last_not_of(u' ');
    if (start == UnicodeStringView::npos)
        return false;
    n = 0;
    for (size_t i = start; i <= end; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
        // The limit is tested after each digit, so n is at most 2147483647 before the next
        // multiplication and cannot overflow 64 bits. 2147483647 is accepted and 2147483648 is
        // refused, which lets F2RandomReduce narrow the number to 32 bits without loss.
        if (n > std::numeric_limits<int32_t>::max())
            return false;
    }
    return true;
}

bool EndsWithTxt(UnicodeStringView name) {
    if (name.size() < 4)
        return false;
    UnicodeString tail(name.substr(name.size() - 4));
    // Only A to Z are lowered, which is enough to compare with ".txt": "LIST.TXT" and "list.Txt"
    // both pass. The work is done on a copy of the last four characters, so the name itself keeps
    // its case.
    for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return tail == u".txt";
}

// The name with ".txt" added when its last part has no extension.
UnicodeString WithDefaultExtension(UnicodeStringView name) {
    const size_t slash = name.rfind(u'/');
    const size_t dot = name.rfind(u'.');
    // A dot before the last slash belongs to a folder, not to the file. "/my.files/list" has its
    // dot at 3 and its slash at 9, so it becomes "/my.files/list.txt"; "/my/list.lst" is kept as
    // it is.
    if (dot == UnicodeStringView::npos || (slash != UnicodeStringView::npos && dot < slash))
        return UnicodeString(name) + u".txt";
    return UnicodeString(name);
}

} // namespace

// A name with another extension is passed over without a message. A lemma list saved as
// "words.lst" is therefore written by F2SaveLemmasAsLemmaFile but not opened afterwards.
void TGridHandlerWindow::ShowTextFile(UnicodeStringView file_name) {
    if (EndsWithTxt(file_name))
        DialogService().OpenWithAssociatedProgram(file_name);
}

// Answers the column number that category calls work on. The grid's current column wins when it is
// a set column the user added; otherwise the list type's predefined set column is used. Callers
// take a negative answer to mean that there is no set column.
int32_t SetColumnOfGrid(TQBAdvStringGrid& grid, TQBBaseDataClass& list) {
    const int32_t col = grid.Col();
    if (col >= 0 && col < list.GridHeadings().Count()) {
        const grid_head_type32 heading = list.GridHeadings().GetHeading(col);
        // Kind 1 is the value CreateOrDeleteColumn gives to an added set column. The answer is the
        // heading's original column, not its place among the headings, because the two can differ
        // once columns have been deleted.
        if (heading.extra_computed() && heading.extra_column_kind() == 1)
            return heading.original_column();
    }
    return PredefinedSetColumnNumber(list.ListType());
}

// Gives the mark a row gets next, or -1 to clear all marks. With no marks, row A gets 1; another
// row B then gets 2; choosing B again gives 0 and takes off that mark alone; choosing A again
// gives -1, since the second mark has no meaning without the first.
int32_t NextMark(int32_t marked_entries, uint8_t row_mark) {
    if (marked_entries <= 0)
        return 1;
    if (row_mark == 1)
        return -1;
    if (row_mark == 2)
        return 0;
    return 2;
}

grid_head_type32 NewColumnHeading(const grid_head_type32& last, uint8_t kind, int32_t column_number,
                                  int32_t pixels_per_inch, UnicodeStringView caption) {
    // The new heading starts as a copy of the last one, so a property not set below is carried
    // over from that column. The caller must therefore have at least one heading, and
    // CreateOrDeleteColumn checks this.
    grid_head_type32 heading = last;
    heading.Setalignment(2);
    heading.Seteditable(false);
    heading.Setthreshold(0.01f);
    heading.Setdecimals(1);
    heading.Setextra_computed(true);
    // Kind 0, a calculated column, holds numbers; kind 1, a set column, holds text.
    heading.Setnumeric(kind == 0);
    heading.Setvisible(true);
    heading.Setoriginal_column(static_cast<int16_t>(column_number));
    // Half an inch on the screen: 48 pixels at 96 pixels per inch.
    heading.Setwidth(static_cast<int16_t>(pixels_per_inch / 2));
    heading.Setextra_column_kind(kind);
    heading.caption = UnicodeString(caption);
    return heading;
}

// Both limits are strict. For 100 entries the numbers 1 to 99 are allowed; 0 would empty the list
// and 100 would change nothing.
bool ReduceCountAllowed(int64_t n, int64_t count) {
    return n > 0 && n < count;
}

TGridEventHandlers::TGridEventHandlers(TGridHandlerWindow& window)
    : fWindow(window), fSorting(std::make_unique<TConcSortingCommands>(window)) {}

// Defined here because a std::unique_ptr can delete its object only where the object's type is
// complete, as TConcSortingCommands is in this file.
TGridEventHandlers::~TGridEventHandlers() = default;

// The gate the handlers pass before touching a list: null when no document is open or when the
// grid shows something other than a TQBBaseList. It does not test that the list belongs to the
// document, so FFindDuplicates and F2Refresh compare the list with the document's concordance
// themselves.
TQBBaseList* TGridEventHandlers::GridShowsDocumentList(TQBAdvStringGrid& grid) {
    if (!fWindow.Document())
        return nullptr;
    return dynamic_cast<TQBBaseList*>(grid.CurrentQBList());
}

TQBLongintList TGridEventHandlers::SelectedEntries(TQBAdvStringGrid& grid, TQBBaseList& /*list*/) {
    // The numbers are used by the callers as entry indexes, without another conversion from rows.
    return grid.GetSelectedRowsAsList();
}

void TGridEventHandlers::MoveCursorDown(TQBAdvStringGrid& grid) {
    // On the last row the cursor stays where it is, so repeated deleting or categorising stops at
    // the end of the grid.
    if (grid.Row() < grid.RowCount() - 1)
        grid.SetCurrentCell(grid.Col(), grid.Row() + 1);
}

void TGridEventHandlers::WireGridEventHandlers(TQBAdvStringGrid& grid) {
    using G = TQBAdvStringGrid;
    // Each lambda holds this object's address, so the object must live as long as the grid can
    // still raise events. The handlers work on the grid passed with the event, which lets one
    // object serve several grids.
    grid.On_Undo = [this](G& g) { F2Undo(g); };
    grid.On_Redo = [this](G& g) { F2Redo(g); };
    grid.On_Zap = [this](G& g) { F2Zap(g); };
    grid.On_DeleteOrRestoreRow = [this](G& g, bool deleting) { F2DeleteOrRestoreRow(g, deleting); };
    grid.On_DeleteOrRestoreToEnd = [this](G& g, int32_t row, bool deleting) {
        F2DeleteOrRestoreToEnd(g, row, deleting);
    };
    grid.On_ReverseDelete = [this](G& g) { F2ReverseDelete(g); };
    grid.On_DeleteIf = [this](G& g) { F2DeleteIf(g); };
    grid.On_FindDuplicates = [this](G& g) { FFindDuplicates(g); };
    grid.On_Search = [this](G& g, int32_t col, int32_t row) { F2SearchOnly(g, col, row); };
    grid.On_SearchAndReplace = [this](G& g) { F2SearchAndReplace(g); };
    grid.On_JoinOrUnjoin = [this](G& g, int32_t row, bool join, bool to_all) { F2JoinOrUnjoin(g, row, join, to_all); };
    grid.On_MarkOrUnmark = [this](G& g, int32_t row, bool mark) { F2MarkOrUnmark(g, row, mark); };
    // The key goes through by reference, as the event declares it, so a handler could change it
    // for the grid; F2CategoryChanged only reads it.
    grid.On_CategoryChanged = [this](G& g, int32_t row, int32_t col, uint16_t& key) {
        F2CategoryChanged(g, row, col, key);
    };
    grid.On_ClearSetColumn = [this](G& g) { F2ClearSetColumn(g); };
    grid.On_EditSetColumn = [this](G& g) { F2EditSetColumn(g); };
    grid.On_ColourCategorise = [this](G& g) { CColourCategorise(g); };
    grid.On_NewColumnToTry = [this](G& g, TNewColumnType kind, UnicodeStringView typed) {
        return F2NewColumnToTry(g, kind, typed);
    };
    grid.On_NewColumnCreating = [this](G& g, TNewColumnType kind, TDeleteOrKeep keeping, int32_t col) {
        F2NewColumnCreating(g, kind, keeping, col);
    };
    grid.On_GridHeadersChanged = [this](G& g, const TGrid_header_array& h) { F2GridHeadersChanged(g, h); };
    grid.On_OKtoSaveCustomisedHeadings = [this](G& g) { return F2OKToSaveCustomisedHeadings(g); };
    grid.On_TryStartingNewEdit = [this](G& g, int32_t col, int32_t row) { return F2OKToStartNewEdit(g, col, row); };
    grid.On_Lemmas = [this](G& g) { F2Lemmas(g); };
    grid.On_Match = [this](G& g) { F2Match(g); };
    grid.On_RandomReduce = [this](G& g) { F2RandomReduce(g); };
    grid.On_Refresh = [this](G& g) { F2Refresh(g); };
    grid.On_ComputeColumnTotals = [this](G& g) { return F2ComputeColumnTotals(g); };
    grid.On_SaveLemmasAsLemmaFile = [this](G& g) { F2SaveLemmasAsLemmaFile(g); };
    grid.On_AutosizeAllColumns = [this](G& g) { F2AutosizeAllColumns(g); };
    // The direction is passed by reference down to SSort, so a change made there gets back to the
    // grid.
    grid.On_Sort = [this](G& g, int32_t col, bool set_column, TtriBool& ascending) {
        fSorting->SSort(g, col, set_column, ascending);
    };
    // Events no handler of the window answers.
    grid.On_Associates = nullptr;
    grid.On_AutoHeight = nullptr;
    grid.On_AutoJoin = nullptr;
    grid.On_ComputeConcordance = nullptr;
    grid.On_ComputeLinks = nullptr;
    grid.On_CopyDataLine = nullptr;
    grid.On_EditLine = nullptr;
    grid.On_FindFiles = nullptr;
    grid.On_FindNextDeleted = nullptr;
    grid.On_FindUnusual = nullptr;
    grid.On_FreezeColumns = nullptr;
    grid.On_GetPlotDataAsString = nullptr;
    grid.On_GetViewerTXTString = nullptr;
    grid.On_JoinClusters = nullptr;
    grid.On_Layout = nullptr;
    grid.On_LoadAKeyWordList = nullptr;
    grid.On_RecomputeTokens = nullptr;
    grid.On_AddColumnNumberToText = nullptr;
}

// ---- Undo, redo, zap ----

void TGridEventHandlers::F2Undo(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    list->Undo();
    grid.Refresh();
    fWindow.RefreshToolState(false);
}

void TGridEventHandlers::F2Redo(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    list->Redo();
    grid.Refresh();
    fWindow.RefreshToolState(false);
}

void TGridEventHandlers::F2Zap(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    list->Zap(true);
    fWindow.RefreshToolState(false);
}

// ---- Deleting and restoring ----

void TGridEventHandlers::F2DeleteOrRestoreRow(TQBAdvStringGrid& grid, bool deleting) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    const TQBLongintList rows = SelectedEntries(grid, *list);
    // One row takes the single-entry call and moves the cursor on, so that a key held down works
    // its way through the list. Several rows go as one range action and the cursor stays. With no
    // row selected only the redraw is left.
    if (rows.Count() == 1) {
        list->MarkDeletedWithUndo(rows[0], deleting);
        // The grid's delete command moves the cursor on itself after this event; the Delete and
        // Insert keys leave it to the handler. Either way it moves one row.
        if (!grid.HandlingMessage())
            MoveCursorDown(grid);
    } else if (rows.Count() > 1) {
        list->DeleteARange(rows, true, deleting);
    }
    grid.Refresh();
}

void TGridEventHandlers::F2DeleteOrRestoreToEnd(TQBAdvStringGrid& grid, int32_t row, bool deleting) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    // One action, so that one Undo takes the whole change back.
    const TQBLongintList entries = EntriesFromRow(grid, *list, row, fWindow);
    // An empty range is not sent, so a call that finds no entries does not ask the list for an
    // action. A negative row counts as 0, and overall rows are skipped by EntriesFromRow.
    if (entries.Count() > 0)
        list->DeleteARange(entries, true, deleting);
    grid.Refresh();
}

void TGridEventHandlers::F2ReverseDelete(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    // The user is asked only when there is a list, since the test for null comes first.
    if (!list || !OKToDoXQ(nullptr, _QBReverseDeletion, kReverseDeletionHelpContext))
        return;
    const TQBLongintList entries = EntriesFromRow(grid, *list, 0, fWindow);
    // All flags are read into two lists before any of them changes. For entries 0, 1 and 2 with
    // only 0 deleted, to_restore holds 0 and to_delete holds 1 and 2. If the flags were read again
    // after the first action, the entries just deleted would look like ones to restore.
    TQBLongintList to_delete;
    TQBLongintList to_restore;
    for (int32_t i = 0; i < entries.Count(); ++i)
        (list->GetDeleted(entries[i]) ? to_restore : to_delete).Add(entries[i]);
    // A flag action gives its rows one value: the deletions and the restorations are two.
    if (to_delete.Count() > 0)
        list->DeleteARange(to_delete, true, true);
    if (to_restore.Count() > 0)
        list->DeleteARange(to_restore, true, false);
    grid.Refresh();
}

void TGridEventHandlers::F2DeleteIf(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list || !grid.On_DeleteOrRestoreRow)
        return;
    UnicodeString text(kDeleteIfInitialText);
    // Text and column are both start values and results: the dialog opens on the initial text and
    // the current column, and the search below uses what it leaves in them. The column searched
    // may thus differ from the one the cursor is in.
    int32_t data_column = grid.Col();
    if (!fWindow.ExecuteDeleteIf(*list, grid.Col(), text, data_column))
        return;
    // The hourglass starts only after the dialog has closed, so the user does not see it while
    // still choosing.
    THourglass hourglass(grid);
    if (!text.empty() && EntryPatternMatcherInstalled()) {
        // A text can give no matcher or a matcher without patterns. In both cases nothing is
        // deleted and the grid is only redrawn.
        std::unique_ptr<TEntryPatternMatcher> matcher = MakeEntryPatternMatcher(text, list->LCID());
        if (matcher && matcher->Count() > 0) {
            const TQBLongintList rows = list->ItemsWhichMatch(*matcher, list->LCID(), data_column, false);
            if (rows.Count() > 0)
                list->DeleteARange(rows, true, true);
        }
    }
    grid.Refresh();
}

void TGridEventHandlers::FFindDuplicates(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    // Declared outside the block so that the count outlives the hourglass: the cursor is back to
    // normal before the message with the result appears.
    int32_t n = 0;
    {
        THourglass hourglass(grid);
        // Starting at -1 makes the first report, even 0 percent, count as a change. After that the
        // status is written only when the number differs from the last one.
        int32_t last_percent = -1;
        n = list->RemoveDuplicates([&](int32_t percent, bool /*overall*/) {
            if (percent != last_percent) {
                last_percent = percent;
                fWindow.ShowGridStatus(grid, 2, Format(u"%d%%", {percent}));
            }
            MyYieldProcess();
        });
        T_WholePhraselHolder* document = fWindow.Document();
        // Only the document's own concordance, shown in the concordance grid, is sorted again, and
        // only when something was removed. Both conditions are needed because the same handler
        // serves other lists and grids.
        if (n > 0 && document && &grid == fWindow.ConcordanceGrid() && list == &document->ConcordanceList()) {
            TConcordanceList& lines = document->ConcordanceList();
            // The sort keys and the number of levels are set before CompleteResort, so that the
            // new sort runs with them and not with those left from an earlier sort.
            lines.Set2Sorts(kConcSortLine, kConcSortLine);
            lines.SetSortLevelsAvailable(0);
            lines.CompleteResort(-1, true);
        }
    }
    grid.Refresh();
    fWindow.RefreshToolState(false);
    // Reported for a count of zero too, so the user learns that the search has finished.
    N_DuplicatesFound(nullptr, n);
}

void TGridEventHandlers::F2SearchOnly(TQBAdvStringGrid& grid, int32_t /*column*/, int32_t /*row*/) {
    // The clicked cell is not passed on; the dialog gets only the grid. The last argument tells
    // searching (false) from searching and replacing (true).
    if (GridShowsDocumentList(grid))
        fWindow.OpenSearchReplaceDialog(grid, false);
}

void TGridEventHandlers::F2SearchAndReplace(TQBAdvStringGrid& grid) {
    if (GridShowsDocumentList(grid))
        fWindow.OpenSearchReplaceDialog(grid, true);
}

// ---- Joining ----

void TGridEventHandlers::F2JoinOrUnjoin(TQBAdvStringGrid& grid, int32_t drop_row, bool join, bool to_all) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    // Both types are tested: the grid must be showing the collocate display, and the list behind
    // it must be of a type that takes lemmas.
    if (!list || grid.CurrentListType() != kCollocateListType || !IsLemmatisableListType(list->ListType()))
        return;
    THourglass hourglass(grid);
    const TQBLongintList rows = SelectedEntries(grid, *list);
    const grid_alternatives kind = grid.KindOfDisplay();
    int32_t destination = -1;
    int32_t dragged = -1;
    // With fewer than two marks the rows come from the drag: drop_row receives the entry and the
    // dragged row joins it. With two marks the selection decides and its first entry is the
    // destination. An index of -1 stands for a row that was not found.
    if (list->MarcacoesExistentes < 2) {
        destination = list->ConvertedForFrequency(drop_row, kind);
        // DragRow is a row of the grid, so it is turned into a list row before it becomes an
        // entry. drop_row needs only the second step, because F2DragDrop has already done the
        // first.
        if (grid.DragRow() >= 0)
            dragged = list->ConvertedForFrequency(grid.ListRowOfGridRow(grid.DragRow()), kind);
    } else if (rows.Count() > 0) {
        destination = rows[0];
    }
    if (join) {
        // With two or more rows selected the range alone decides what is joined, and the dragged
        // and destination entries are not used.
        if (rows.Count() < 2)
            list->Join(destination, dragged, true);
        else
            list->JoinARange(rows, true, true);
        const int32_t lemma_column = list->LemmaWordColumn();
        // The constant is twice the width in inches, so whole numbers can express half inches.
        // Were it 3, the width at 96 pixels per inch would be 96 * 3 / 2 = 144. Multiplying before
        // dividing keeps an odd number of pixels per inch from being rounded too soon.
        const int32_t wanted = fWindow.PixelsPerInch() * kLemmaColumnInchesTimesTwo / 2;
        // The column is only ever widened, so a wider one set by the user stays. The index is
        // checked first because a list may have no lemma column.
        if (lemma_column >= 0 && lemma_column < list->GridHeadings().Count() &&
            list->GridHeadings().GetHeading(lemma_column).width() < wanted) {
            list->GridHeadings().SetColumnWidth(lemma_column, wanted);
            // The grid draws from its own headers, so they are taken again from the list after a
            // width changes, and the original columns are set up after that. F2GridHeadersChanged
            // does the same in the same order.
            grid.grid_headers = grid.GetGridHeaders(grid.CurrentListType(), list);
            grid.SetupHeaderOriginalColumns();
        }
    } else if (to_all) {
        // to_all counts only when unjoining, and the selection then plays no part.
        list->UnJoinAll();
    } else {
        list->UnJoinRows(rows);
    }
    // The drag ends only now because DragRow is read above.
    grid.EndDrag();
    grid.Refresh();
}

void TGridEventHandlers::F2DragDrop(TQBAdvStringGrid& grid, TQBAdvStringGrid* source, int32_t x, int32_t y) {
    int32_t col = 0;
    int32_t row = 0;
    // A drop outside the cells or on a row that holds no data does nothing.
    if (!source || !grid.MouseToCell(x, y, col, row) || !grid.IsDataRow(row))
        return;
    F2JoinOrUnjoin(grid, grid.ListRowOfGridRow(row), true, false);
}

bool TGridEventHandlers::F2DragOver(TQBAdvStringGrid& grid, TQBAdvStringGrid* source, int32_t x, int32_t y) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    // Rows can be dropped only within the grid they came from.
    if (!list || source != &grid || !IsLemmatisableListType(list->ListType()))
        return false;
    int32_t col = 0;
    int32_t row = 0;
    // The drop is accepted only over the main word column. The column under the mouse is a place
    // in the display, so it is turned into its original number before the comparison.
    return grid.MouseToCell(x, y, col, row) && grid.IsDataRow(row) && list->Original_Column(col) == list->MainWordColumn();
}

// ---- Marks and categories ----

void TGridEventHandlers::F2MarkOrUnmark(TQBAdvStringGrid& grid, int32_t /*row*/, bool mark) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list || !IsLemmatisableListType(list->ListType()))
        return;
    if (!mark) {
        // Unmarking clears all the marks in the list, whatever row the event names.
        list->ClearMarcacao();
    } else {
        // The rows the user selected: with two marks made, the marked rows would stand in for the
        // selection and a third row could never be marked.
        TGridRect rows = grid.Selection();
        // Top is raised to 1, the first data row, when the selection begins above it. Bottom is
        // not raised, so a selection that lies wholly above the data has Bottom below Top and
        // gives no entries.
        rows.Top = std::max(1, grid.DataRowOfGridRow(rows.Top));
        rows.Bottom = grid.DataRowOfGridRow(rows.Bottom);
        const TQBLongintList entries =
            rows.Bottom < rows.Top ? TQBLongintList{}
                                   : list->CopyOfTheSelectedRows(TQBLongintList{}, rows, grid.KindOfDisplay());
        for (int32_t i = 0; i < entries.Count(); ++i) {
            const int32_t entry = entries[i];
            if (entry < 0 || entry >= list->Count())
                continue;
            // The state is asked again for each entry, since the marks just made decide the next
            // one. With no marks at the start, the first selected row gets 1 and the second gets
            // 2.
            const int32_t next = NextMark(list->MarcacoesExistentes, list->GetMarcacao(entry));
            if (next < 0)
                list->ClearMarcacao();
            else
                list->SetMarcacao(entry, static_cast<uint8_t>(next));
        }
    }
    grid.Refresh();
}

void TGridEventHandlers::F2CategoryChanged(TQBAdvStringGrid& grid, int32_t row, int32_t /*column*/, uint16_t& key) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    const int32_t entry = list->ConvertedForFrequency(row, grid.KindOfDisplay());
    const int32_t set_column = SetColumnOfGrid(grid, *list);
    if (set_column >= 0 && entry >= 0 && entry < list->Count()) {
        // A digit is a command to clear, and is not stored. "5" empties the entry's category,
        // while "a" stores the one-letter text "a".
        if (key >= u'0' && key <= u'9')
            list->ClearACategory(entry, set_column);
        else
            list->SetACategoryString(entry, set_column, UnicodeString(1, static_cast<char16_t>(key)));
        // The cursor moves on only when a category was changed, so a row that cannot take one
        // keeps the cursor.
        MoveCursorDown(grid);
    }
    grid.Refresh();
}

void TGridEventHandlers::F2ClearSetColumn(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    const int32_t set_column = SetColumnOfGrid(grid, *list);
    if (set_column >= 0)
        list->ClearCategories(set_column);
    grid.Refresh();
    fWindow.RefreshToolState(false);
}

void TGridEventHandlers::F2EditSetColumn(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    const int32_t set_column = SetColumnOfGrid(grid, *list);
    const TQBLongintList rows = SelectedEntries(grid, *list);
    // Tested before the dialog opens, so the user is not asked for a text and a colour that no row
    // could take.
    if (set_column < 0 || rows.Count() == 0)
        return;
    TSetColumnEditModel choice;
    // The dialog fills the three fields of the model by reference, and ApplyToRows then uses them.
    // When the user cancels, the model is dropped and the list is left as it was.
    if (!fWindow.ExecuteSetColumnEdit(choice.Text, choice.Colour, choice.ColourChanged))
        return;
    choice.ApplyToRows(*list, rows, set_column);
    grid.Refresh();
}

void TGridEventHandlers::CColourCategorise(TQBAdvStringGrid& grid) {
    if (GridShowsDocumentList(grid))
        fWindow.ShowColourCategories(grid);
}

// ---- New columns and headings ----

bool TGridEventHandlers::F2NewColumnToTry(TQBAdvStringGrid& grid, TNewColumnType kind, UnicodeStringView typed) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return false;
    // A set column needs no formula, so there is nothing to try. For a calculated column this call
    // must come before F2NewColumnCreating, which takes the formula from the list's formula
    // handler and not from the typed text. Other kinds are refused.
    if (kind == 1)
        return true;
    if (kind != 0)
        return false;
    try {
        // A formula the parser rejects arrives as EParseError and becomes a warning with a false
        // result. Other exceptions are not caught here and go on to the caller.
        return list->NewParseStringAdded(typed);
    } catch (const EParseError& error) {
        TDialogRequest request;
        request.Type = TMsgDlgType::Warning;
        request.Text = UTF8ToUnicode(error.what());
        FormCentredMessageDlg(request);
        return false;
    }
}

void TGridEventHandlers::F2NewColumnCreating(TQBAdvStringGrid& grid, TNewColumnType kind, TDeleteOrKeep keeping,
                                             int32_t column_to_delete) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    CreateOrDeleteColumn(grid, *list, kind, keeping, column_to_delete);
    // The grid takes the columns again, keeping its place where it still can.
    grid.SaveCurrentPositions();
    grid.MatchGridToListType(grid.CurrentListType(), grid.KindOfDisplay(), list);
    grid.RestoreCurrentPositions();
    grid.Refresh();
    fWindow.RefreshToolState(true);
}

// Adds or deletes a calculated column (kind 0) or a set column (kind 1), as keeping says. The
// caption is filled only when a column is added, and the note at the end depends on that. The
// caller must lay out the grid again afterwards, since only the list's headings change here.
void TGridEventHandlers::CreateOrDeleteColumn(TQBAdvStringGrid& /*grid*/, TQBBaseList& list, TNewColumnType kind,
                                              TDeleteOrKeep keeping, int32_t column_to_delete) {
    TGridHeaderList& headings = list.GridHeadings();
    UnicodeString caption;
    if (kind == 0 && keeping) {
        TParseFormulaHandler& formulas = list.ParseFormulaHandler();
        // A column is added only when the handler has taken a new formula. The newest formula is
        // the last one and serves as the caption. There must also be a heading to copy from.
        if (formulas.NewStringAdded() && !formulas.Original_Strings().empty() && headings.Count() > 0) {
            TListBusyScope busy(list);
            caption = formulas.Original_Strings().back();
            // The column number is the count of headings before the new one is added: with eight
            // headings, numbered by place 0 to 7, the new column gets 8.
            headings.AddOne(NewColumnHeading(headings.GetHeading(headings.Count() - 1), 0, headings.Count(),
                                             fWindow.PixelsPerInch(), caption));
        }
    } else if (kind == 0) {
        NotImplemented(nullptr);
    } else if (kind == 1 && keeping) {
        if (headings.Count() == 0)
            return;
        int32_t n = 0;
        try {
            n = list.NewSetColumnAddedNum();
        } catch (const EListError&) {
            // When the list cannot give a set number it counts as 0, and no column is added and no
            // note is written.
            n = 0;
        }
        if (n > 0) {
            TListBusyScope busy(list);
            caption = Format(_QBSetColumnD, {n});
            // Taken before AddOne raises the count. The same number goes into the heading and into
            // ColumnSetnums, which is how the deletion below finds the entry that belongs to a
            // heading. It is not n, which appears only in the caption.
            const int32_t number = headings.Count();
            headings.AddOne(NewColumnHeading(headings.GetHeading(headings.Count() - 1), 1, number,
                                             fWindow.PixelsPerInch(), caption));
            list.ColumnSetnums().Add(number);
        }
    } else if (kind == 1 && column_to_delete >= 0 && column_to_delete < headings.Count()) {
        TListBusyScope busy(list);
        // Read before the heading is deleted, because afterwards the same index would name the
        // next heading or none. The place and the number can differ: a heading in place 3 may
        // carry column number 9, and it is 9 that is looked up in ColumnSetnums.
        const int32_t number = headings.GetHeading(column_to_delete).original_column();
        const int32_t at = list.ColumnSetnums().IndexOf(number);
        if (at >= 0)
            list.ColumnSetnums().Delete(at);
        headings.Delete(column_to_delete);
    }
    T_WholePhraselHolder* document = fWindow.Document();
    // The caption is still empty when a column was deleted or could not be added, so the notes
    // record only new columns.
    if (!caption.empty() && document)
        document->MainNotes().Add(Format(_QBFunctionXComputed, {caption}) + u"- " + DateTimeToStr(Now()));
}

void TGridEventHandlers::F2GridHeadersChanged(TQBAdvStringGrid& grid, const TGrid_header_array& headings) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    list->SetModified(true);
    // The array is matched to the list's headings by place, so it must be in the same order as
    // they are.
    for (size_t i = 0; i < headings.size(); ++i)
        list->GridHeadings().PutHeading(static_cast<int32_t>(i), headings[i]);
    grid.grid_headers = grid.GetGridHeaders(grid.CurrentListType(), list);
    grid.SetupHeaderOriginalColumns();
    grid.Refresh();
}

bool TGridEventHandlers::F2OKToSaveCustomisedHeadings(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return false;
    UnicodeString error;
    // The headings are saved for the type the grid is showing, and true is answered only when the
    // save succeeded.
    if (list->GridHeadings().SaveAsCustomised(grid.CurrentListType(), &error))
        return true;
    TDialogRequest request;
    request.Type = TMsgDlgType::Error;
    request.Text = error;
    FormCentredMessageDlg(request);
    return false;
}

bool TGridEventHandlers::F2OKToStartNewEdit(TQBAdvStringGrid& grid, int32_t column, int32_t data_row) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    // The test for null comes first, so the other two are not reached without a list. A row at or
    // beyond the list's count cannot be edited, nor can a column the list does not allow.
    return list && data_row < list->Count() && list->CanEdit(column);
}

// ---- Lemma and match lists ----

void TGridEventHandlers::F2Lemmas(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    // The lemma list is asked for only when the grid has a list to work on; without one ready,
    // nothing is changed.
    if (!list || !fWindow.EnsureLemmaListLoaded())
        return;
    {
        THourglass hourglass(grid);
        list->CheckLemmas(false);
    }
    grid.Refresh();
}

void TGridEventHandlers::F2Match(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    ApplyMatchList(grid, *list);
    MyYieldProcess();
    grid.Refresh();
    fWindow.RefreshToolState(false);
}

void TGridEventHandlers::ApplyMatchList(TQBAdvStringGrid& grid, TQBBaseList& list) {
    if (!fWindow.EnsureMatchListReady())
        return;
    int32_t n = 0;
    int32_t action = 0;
    {
        THourglass hourglass(grid);
        n = list.CheckMatches();
        // Without a match the command ends here: no note is written, no question is asked, and the
        // hourglass goes with the block.
        if (n <= 0)
            return;
        action = GetMatchActionWanted(kToolConcordance);
        static constexpr UnicodeStringView kActions[] = {_QBMatchAndMark, _QBDeleteMatches, _QBDeleteNonMatches,
                                                         _QBRemoveMatchMarking};
        // The action is tested before it is used as an index. A value outside 0 to 3 gives an
        // empty description, and the note then holds just the colon and the count.
        const UnicodeStringView what = action >= 0 && action < 4 ? kActions[action] : UnicodeStringView{};
        if (T_WholePhraselHolder* document = fWindow.Document())
            document->MainNotes().Add(UnicodeString(what) + u": " + Format(_QBNmanyMatchListItemsFound, {n}));
        // Drawn before the question below, so the user sees the matches while deciding about them.
        grid.Refresh();
    }
    // Only deleting matches (1) and deleting the others (2) can lead to a zap, and only after the
    // user agrees; the two marking actions end here. The questions come after the block, so that
    // the hourglass is gone when they appear.
    bool zap = false;
    if (action == 1)
        zap = OKToZapNmanyEntriesQuery(nullptr, n);
    else if (action == 2)
        zap = OKToZapRemainingEntriesQuery(nullptr);
    if (zap)
        list.Zap(true);
}

// ---- Reducing, refreshing, totals ----

void TGridEventHandlers::F2RandomReduce(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    const int64_t count = list->Count();
    // The box starts with the present count. Pressing OK without a change does nothing, because
    // ReduceCountAllowed wants a smaller number.
    UnicodeString answer = Format(u"%d", {count});
    if (!InputQuery(nullptr, _QBREduceData, _QBHowManyEntries, answer))
        return;
    int64_t n = 0;
    // The two tests must stay in this order: ParseCount sets the n that ReduceCountAllowed looks
    // at. A wrong entry ends the command without a message.
    if (!ParseCount(answer, n) || !ReduceCountAllowed(n, count))
        return;
    // The box has OK and Cancel; Yes is taken as well, so that a yes-or-no form of it agrees too.
    const TModalResult agreed = ReduceDataOK(nullptr, n, count);
    if (agreed != TModalResult::OK && agreed != TModalResult::Yes)
        return;
    {
        THourglass hourglass(grid);
        list->RandomReduceTo(static_cast<int32_t>(n));
    }
    grid.Refresh();
    fWindow.RefreshToolState(false);
}

void TGridEventHandlers::F2Refresh(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    T_WholePhraselHolder* document = fWindow.Document();
    // Only the document's concordance has its highlighting cleared; for other lists a refresh is
    // just a redraw.
    if (document && list == &document->ConcordanceList())
        document->ConcordanceList().ClearHighlightRec();
    grid.Refresh();
}

bool TGridEventHandlers::F2ComputeColumnTotals(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return false;
    MyYieldProcess();
    // Totals that are already computed are switched on or off without a question. Otherwise the
    // user is asked, and a refusal leaves them hidden.
    if (list->ColumnTotalsComputed()) {
        grid.ColumnTotalsShowing = !grid.ColumnTotalsShowing;
    } else if (ComputeColumnTotalsQ(nullptr)) {
        {
            THourglass hourglass(grid);
            list->ComputeColumnTotals(grid.RulerAndPlotFeatures.divisions());
            // Recorded after the computing is done, so that the next call switches the display
            // instead of asking and computing again.
            list->SetColumnTotalsComputed(true);
        }
        // The user asked to see them.
        grid.ColumnTotalsShowing = true;
    } else {
        grid.ColumnTotalsShowing = false;
    }
    grid.Refresh();
    // The answer is whether the totals are now showing, not whether they were computed by this
    // call.
    return grid.ColumnTotalsShowing;
}

void TGridEventHandlers::F2SaveLemmasAsLemmaFile(TQBAdvStringGrid& grid) {
    TQBBaseList* list = GridShowsDocumentList(grid);
    if (!list)
        return;
    const std::unique_ptr<TQBStringList<>> lemmas = list->LemmaListFromThisList();
    // Tested before the name is asked for, so no file is made for a list without lemmas.
    if (!lemmas || lemmas->Count() == 0)
        return;
    UnicodeString name;
    if (!fWindow.AskSaveFileName(_QBSaveLemmasAsLemmaList, u".txt", UserReadWriteFolder(), name) || name.empty())
        return;
    // Done before writing, so that the file written, the name in a failure message and the file
    // shown are the same one.
    name = WithDefaultExtension(name);
    UnicodeString text;
    for (int32_t i = 0; i < lemmas->Count(); ++i) {
        text += (*lemmas)[i];
        // Every line gets its line end, the last one included: two lemma lines give two CR LF
        // pairs.
        text += u"\r\n";
    }
    UnicodeString error;
    if (!WriteFileAtomically(name, EncodeUTF16LEWithBOM(text), &error)) {
        // After a failed write the file is not shown, since a file of that name could hold older
        // content.
        FailedToSave(nullptr, name);
        return;
    }
    // Shown as text, never run.
    fWindow.ShowTextFile(name);
}

void TGridEventHandlers::F2AutosizeAllColumns(TQBAdvStringGrid& grid) {
    if (GridShowsDocumentList(grid))
        NotImplemented(nullptr);
}

} // namespace phrasel
