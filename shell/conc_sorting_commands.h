#pragma once
// Sorting a result list from its grid (SSort): a click on a column heading or a sort command of
// the grid arrives with the column and whether it is the list's set column, and the sort of the
// list the grid shows is chosen by the grid's kind of display and run. For the concordance each
// column has its sort codes (ConcordanceSortOfColumn); column 1 opens the sort dialog, and a
// stage by mean word frequency (code 27) first needs the reference word list. The concordance
// and collocate sorts are recorded in the list's undo; the other lists sort without undo.
//
// Every click inverts the sort directions, so that the same column clicked twice sorts the other
// way round the second time. The directions change only when the sort runs: a cancelled dialog,
// a refused reference list or an association sort before association statistics exist leave the
// order and the directions as they were. With the sort dialog, the directions are the ones the
// user chose there.

#include <array>
#include <cstdint>

#include "grid/result_grid.h"
#include "platform/types.h"

namespace phrasel {

class TGridHandlerWindow;
class TQBBaseList;
class TConcordanceList;

// The kinds of display of the grids the sorts know.
inline constexpr grid_alternatives kDisplayConcordance = 0;
inline constexpr grid_alternatives kDisplayClusters = 1;
inline constexpr grid_alternatives kDisplayPlot = 2;
inline constexpr grid_alternatives kDisplayPatterns = 3;
inline constexpr grid_alternatives kDisplayCollocates = 4;
inline constexpr grid_alternatives kDisplaySourceFiles = 9;
inline constexpr grid_alternatives kDisplayTimeline = 10;
// The help topic of the reference word list asked for by a mean-frequency sort.
inline constexpr int32_t kMeanFrequencySortHelpContext = 2140;

// The sort of a concordance column: stages 0 keeps the stages as they are (a column without a
// sort of its own); 1 to 3 sort by that many of codes in order. Column 1 (the sort dialog)
// answers 0 too; the caller handles it first.
struct TConcColumnSort {
    int32_t stages = 0;
    std::array<int32_t, 3> codes{};
    bool operator==(const TConcColumnSort&) const = default;
};
TConcColumnSort ConcordanceSortOfColumn(int32_t column);

// The stages the sort dialog's choice gives (the stage codes and whether stages 2 and 3 are on):
// all three, the first two, code 13 alone as 13 then 18, or the first code alone.
TConcColumnSort ConcordanceSortOfDialog(const std::array<int32_t, 3>& codes, bool stage2_on, bool stage3_on);

class TConcSortingCommands {
public:
    explicit TConcSortingCommands(TGridHandlerWindow& window) : fWindow(window) {}

    // The grid's sort event. Nothing happens unless the grid shows a list of the open document
    // and column is not 0. ascending (the event's variable) is not used.
    void SSort(TQBAdvStringGrid& grid, int32_t column, bool by_set_column, TtriBool& ascending);

    // The first sort by a set column in this run still comes (it makes the list's stage-1
    // direction descending before the click inverts it, so that it sorts ascending).
    bool FirstSetColumnSortPending() const { return fFirstSetColumnSort; }

private:
    // A sort by the set column: the list's sort column, and the first time in the run the stage-1
    // direction made descending (the click's inversion then makes it ascending).
    void PrepareSetColumnSort(TQBBaseList& list, int32_t column);
    void SortConcordance(TQBAdvStringGrid& grid, TConcordanceList& list, int32_t column, bool by_set_column);
    // The sort dialog's choice (column 1); false when the command ends without sorting.
    bool ChooseConcordanceSortInDialog(TConcordanceList& list);
    void SortClusters(TQBBaseList& list, int32_t column, bool by_set_column);
    void SortPlot(TQBAdvStringGrid& grid, TQBBaseList& list, int32_t column, bool by_set_column);
    void SortCollocates(TQBAdvStringGrid& grid, TQBBaseList& list, int32_t column, bool by_set_column);
    void SortSourceFiles(TQBBaseList& list, int32_t column);
    void SortTimeline(TQBBaseList& list, int32_t column, bool by_set_column);

    TGridHandlerWindow& fWindow;
    bool fFirstSetColumnSort = true;
};

} // namespace phrasel
