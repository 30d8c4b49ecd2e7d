#pragma once
// The grid event handlers: every result grid hands each operation on its list (delete, restore,
// join, mark, categories, set columns, new columns and headings, lemma and match lists, random
// reduction, undo and redo, duplicates, column totals, sorting) to these handlers, which do the
// work on the grid's current list and then ask the window to refresh its state. They are plain
// code: what they need of the window and of the dialogs on top (Delete If, the set-column editor,
// the sort dialog, the reference list, the save dialog) comes through TGridHandlerWindow, which
// the main window implements and tests fake.
//
// Every change goes through the list's undo, so the Edit menu's Undo and Redo take each handler's
// change back and forth as one step (a delete-if, a range or a delete to the end is one step).
//
// Precondition of every handler: the window has a document open and the grid shows one of its
// lists (GridShowsDocumentList); otherwise a handler does nothing and a function handler answers
// false. Ownership: the handlers own nothing; the window, its document and its grids outlive them.

#include <cstdint>
#include <memory>

#include "framework/headings.h"
#include "framework/sort_settings.h"
#include "grid/result_grid.h"
#include "platform/conc_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

class T_WholePhraselHolder;
class TQBBaseList;
class TConcSortingCommands;

// Help topics of the questions the handlers ask.
inline constexpr int32_t kReverseDeletionHelpContext = 5690;
inline constexpr int32_t kMatchZapHelpContext = 1490;
// The lemma-word column of a list is widened to an inch and a half after a join.
inline constexpr int32_t kLemmaColumnInchesTimesTwo = 3;

// What the handlers need of the main window and its dialogs. The defaults do what a window
// without that part does: no dialog accepts, nothing is shown.
class TGridHandlerWindow {
public:
    virtual ~TGridHandlerWindow() = default;
    // The open document; nullptr when none is open.
    virtual T_WholePhraselHolder* Document() = 0;
    // The grid of the concordance page; nullptr when there is none.
    virtual TQBAdvStringGrid* ConcordanceGrid() = 0;
    // After a change to a list: the menus and pages again (lists_recomputed: bind the lists to the
    // pages again too).
    virtual void RefreshToolState(bool /*lists_recomputed*/) {}

    // "Delete If ...": shown with the list's headings and the grid's current column; true on OK,
    // with the text the rows must contain and the column it is looked for in.
    virtual bool ExecuteDeleteIf(TQBBaseList& /*list*/, int32_t /*column*/, UnicodeString& /*text*/,
                                 int32_t& /*data_column*/) {
        return false;
    }
    // The set-column editor; true on OK with the typed text and, when colour_changed, the colour
    // dropped on it.
    virtual bool ExecuteSetColumnEdit(UnicodeString& /*text*/, TColor& /*colour*/, bool& /*colour_changed*/) {
        return false;
    }
    // The concordance sort dialog over the document's settings and the lines' sort settings; true
    // on OK (both records then hold the choice), with whether a level sorts by the highlighted
    // collocate.
    virtual bool ExecuteConcSort(TConcSettingsRec32& /*settings*/, TSortSettings& /*sort_settings*/,
                                 bool& /*highlighted_collocate_in_sort*/) {
        return false;
    }
    // Asks for the reference word list (a word-list file); true with its name, false when cancelled.
    virtual bool AskReferenceCorpus(int32_t /*help_context*/, UnicodeString& /*file_name*/) { return false; }
    // A save dialog; true with the chosen name.
    virtual bool AskSaveFileName(UnicodeStringView /*title*/, UnicodeStringView /*default_extension*/,
                                 UnicodeStringView /*folder*/, UnicodeString& /*file_name*/) {
        return false;
    }
    // Shows a text file the program wrote. The window shows it in its own viewer; without one, a
    // ".txt" file is opened by the desktop's opener (which gives it to a text editor), and a file
    // of any other name is not opened, so that nothing written here is ever run.
    virtual void ShowTextFile(UnicodeStringView file_name);
    // The lemma list (match list) of the tool loaded and ready; false after telling the user why.
    virtual bool EnsureLemmaListLoaded() { return false; }
    virtual bool EnsureMatchListReady() { return false; }
    // The search dialog over the grid, with or without replacing.
    virtual void OpenSearchReplaceDialog(TQBAdvStringGrid& /*grid*/, bool /*replacing*/) {}
    // The colour-categories window over the grid's headings, modeless.
    virtual void ShowColourCategories(TQBAdvStringGrid& /*grid*/) {}
    // A status-bar report of the grid (kind 2: a percentage of rows done; kind 8: the entries and
    // the sort of a plot).
    virtual void ShowGridStatus(TQBAdvStringGrid& /*grid*/, int32_t /*kind*/, UnicodeStringView /*text*/) {}
    // The screen's resolution.
    virtual int32_t PixelsPerInch() { return 96; }
    // Waits until the window's idle handler is done with its last action, then notes a sort as
    // the last action (the idle handler acts on it and returns to idle).
    virtual void BeginSortAction() {}
};

// The set column of a grid: its current column when that is a set column of the list (an extra
// computed column of kind 1), else the list type's own set column; -1 when there is none.
int32_t SetColumnOfGrid(TQBAdvStringGrid& grid, TQBBaseDataClass& list);

// The mark a row gets when the user marks it (rows in turn): with no mark in the list, 1; on the
// row holding mark 1, every mark goes (answer -1); on a row holding 2, its mark goes (0); any
// other row, 2.
int32_t NextMark(int32_t marked_entries, uint8_t row_mark);

// The heading of a new computed (kind 0) or set (kind 1) column: a copy of last with the fixed
// bytes of a new column, original column column_number, half an inch wide, the caption given.
grid_head_type32 NewColumnHeading(const grid_head_type32& last, uint8_t kind, int32_t column_number,
                                  int32_t pixels_per_inch, UnicodeStringView caption);

// Whether n entries may be kept of count by a random reduction (0 < n < count).
bool ReduceCountAllowed(int64_t n, int64_t count);

class TGridEventHandlers {
public:
    explicit TGridEventHandlers(TGridHandlerWindow& window);
    ~TGridEventHandlers();
    TGridEventHandlers(const TGridEventHandlers&) = delete;
    TGridEventHandlers& operator=(const TGridEventHandlers&) = delete;

    // Gives the grid the full set of handlers (sorting too), overwriting what it had, and takes
    // away the events no handler answers. On_DataTweak and the events the window wires itself
    // stay as they are.
    void WireGridEventHandlers(TQBAdvStringGrid& grid);

    // The grid's list when the window has a document open and the grid shows one of its lists.
    TQBBaseList* GridShowsDocumentList(TQBAdvStringGrid& grid);

    // ---- The handlers, by event ----
    void F2Undo(TQBAdvStringGrid& grid);
    void F2Redo(TQBAdvStringGrid& grid);
    void F2Zap(TQBAdvStringGrid& grid);
    void F2DeleteOrRestoreRow(TQBAdvStringGrid& grid, bool deleting);
    void F2DeleteOrRestoreToEnd(TQBAdvStringGrid& grid, int32_t row, bool deleting);
    void F2ReverseDelete(TQBAdvStringGrid& grid);
    void F2DeleteIf(TQBAdvStringGrid& grid);
    void FFindDuplicates(TQBAdvStringGrid& grid);
    void F2SearchOnly(TQBAdvStringGrid& grid, int32_t column, int32_t row);
    void F2SearchAndReplace(TQBAdvStringGrid& grid);
    // The list rows of the event are the grid's: data row - 1 (a drop row is a data row).
    void F2JoinOrUnjoin(TQBAdvStringGrid& grid, int32_t drop_row, bool join, bool to_all);
    // A drop of a drag from source on grid at the point (pixels): the cell under it gives the
    // drop row, and rows are joined when both grids are result grids.
    void F2DragDrop(TQBAdvStringGrid& grid, TQBAdvStringGrid* source, int32_t x, int32_t y);
    // Accepts only a drag inside the same grid, of a lemmatisable list type, whose pointer cell
    // lies in the list's main word column.
    bool F2DragOver(TQBAdvStringGrid& grid, TQBAdvStringGrid* source, int32_t x, int32_t y);
    void F2MarkOrUnmark(TQBAdvStringGrid& grid, int32_t row, bool mark);
    void F2CategoryChanged(TQBAdvStringGrid& grid, int32_t row, int32_t column, uint16_t& key);
    void F2ClearSetColumn(TQBAdvStringGrid& grid);
    void F2EditSetColumn(TQBAdvStringGrid& grid);
    void CColourCategorise(TQBAdvStringGrid& grid);
    bool F2NewColumnToTry(TQBAdvStringGrid& grid, TNewColumnType kind, UnicodeStringView typed);
    void F2NewColumnCreating(TQBAdvStringGrid& grid, TNewColumnType kind, TDeleteOrKeep keeping,
                             int32_t column_to_delete);
    void F2GridHeadersChanged(TQBAdvStringGrid& grid, const TGrid_header_array& headings);
    bool F2OKToSaveCustomisedHeadings(TQBAdvStringGrid& grid);
    bool F2OKToStartNewEdit(TQBAdvStringGrid& grid, int32_t column, int32_t data_row);
    void F2Lemmas(TQBAdvStringGrid& grid);
    void F2Match(TQBAdvStringGrid& grid);
    void F2RandomReduce(TQBAdvStringGrid& grid);
    void F2Refresh(TQBAdvStringGrid& grid);
    bool F2ComputeColumnTotals(TQBAdvStringGrid& grid);
    void F2SaveLemmasAsLemmaFile(TQBAdvStringGrid& grid);
    void F2AutosizeAllColumns(TQBAdvStringGrid& grid);

    TConcSortingCommands& Sorting() { return *fSorting; }

private:
    // The list row of each row a command acts on, as the list's entry index.
    TQBLongintList SelectedEntries(TQBAdvStringGrid& grid, TQBBaseList& list);
    void MoveCursorDown(TQBAdvStringGrid& grid);
    void ApplyMatchList(TQBAdvStringGrid& grid, TQBBaseList& list);
    void CreateOrDeleteColumn(TQBAdvStringGrid& grid, TQBBaseList& list, TNewColumnType kind,
                              TDeleteOrKeep keeping, int32_t column_to_delete);

    TGridHandlerWindow& fWindow;
    std::unique_ptr<TConcSortingCommands> fSorting;
};

} // namespace phrasel
