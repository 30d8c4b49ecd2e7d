#pragma once
// The text-line grid as the search-and-replace controller sees it (grid/search_replace.h): its
// parts are its texts, listed by language, and every row is an entry row; a row belongs to one
// text, and its line is what is searched. The grid reads the caller's string lists, so a
// replacement can be written straight into the line (SetCellText).

#include <functional>

#include "grid/search_replace.h"
#include "grid/text_line_grid.h"

namespace phrasel {

class TTextLineGridSearchTarget : public TSearchReplaceGrid {
public:
    // grid is not owned and must outlive the adapter.
    explicit TTextLineGridSearchTarget(TTextStringGridVirtual& grid) : fGrid(grid) {}

    TTextStringGridVirtual& Grid() const { return fGrid; }

    bool IsAQBAdvStringGrid() const override { return false; }
    int32_t RowCount() const override { return fGrid.RowCount(); }
    int32_t FirstEntryRow() const override { return 0; }
    int32_t CurrentRow() const override { return fGrid.Row(); }
    int32_t CurrentColumn() const override { return fGrid.Col(); }
    // One entry per text: its language's name (its file's name when the language has none).
    std::vector<TSearchPart> Parts() const override;
    int32_t IndexOfPart(int32_t part) const override;
    // A line is searched as it stands.
    bool PartIsNumeric(int32_t) const override { return true; }
    bool CellText(int32_t row, int32_t part, UnicodeString& text) override;
    // The row's line of text part becomes text.
    bool SetCellText(int32_t row, int32_t part, UnicodeStringView text) override;
    void ShowHit(int32_t row, int32_t part) override;
    void FocusGrid() override {
        if (OnFocusGrid)
            OnFocusGrid();
    }
    void Repaint() override {
        if (OnRepaint)
            OnRepaint();
    }

    // Set by the window that shows the grid.
    std::function<void()> OnFocusGrid;
    std::function<void()> OnRepaint;

private:
    TTextStringGridVirtual& fGrid;
};

} // namespace phrasel
