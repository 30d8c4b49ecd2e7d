#pragma once
// The result grid as the search-and-replace controller sees it (grid/search_replace.h): its parts
// are the visible columns from column 1 on, its entry rows start below the title lines and the
// heading row, and a cell's text is its record formatted as the grid shows it. The grid holds no
// text, so the owner's callback writes a replacement into the list.

#include <functional>

#include "grid/result_grid.h"
#include "grid/search_replace.h"

namespace phrasel {

class TResultGridSearchTarget : public TSearchReplaceGrid {
public:
    // grid is not owned and must outlive the adapter.
    explicit TResultGridSearchTarget(TQBAdvStringGrid& grid) : fGrid(grid) {}

    TQBAdvStringGrid& Grid() const { return fGrid; }

    bool IsAQBAdvStringGrid() const override { return true; }
    int32_t RowCount() const override { return fGrid.RowCount(); }
    int32_t FirstEntryRow() const override { return fGrid.GridRowOfDataRow(1); }
    int32_t CurrentRow() const override { return fGrid.Row(); }
    int32_t CurrentColumn() const override { return fGrid.Col(); }
    // The captions of the visible columns of the bound list's headings, from column 1 on.
    std::vector<TSearchPart> Parts() const override;
    int32_t IndexOfPart(int32_t part) const override;
    bool PartIsNumeric(int32_t part) const override;
    bool CellText(int32_t row, int32_t part, UnicodeString& text) override;
    // The cell becomes the current one, its row selected and scrolled into view.
    void ShowHit(int32_t row, int32_t part) override;
    void FocusGrid() override;
    void Repaint() override { fGrid.Refresh(); }

    // How many scrolling rows the window shows (set by the window; unset, a hit above the top row
    // is scrolled to and one below is left to the window).
    std::function<int32_t()> VisibleRows;
    // Gives the grid's window the focus (set by the window).
    std::function<void()> OnFocusGrid;

private:
    TGrid_header_array Headings() const { return fGrid.GetGridHeaders(fGrid.CurrentListType(), fGrid.CurrentQBList()); }

    TQBAdvStringGrid& fGrid;
};

} // namespace phrasel
