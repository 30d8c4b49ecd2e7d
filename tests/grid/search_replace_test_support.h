#pragma once
// A grid for the search-and-replace tests: rows and parts held as text, every hit shown and every
// row read recorded.

#include <string>
#include <vector>

#include "grid/search_replace.h"

namespace phrasel::testing_support {

// A grid of rows and parts held as text; parts are columns (a result grid) or texts. Row 0 is a
// heading row unless first_entry_row says otherwise.
class TFakeSearchGrid : public TSearchReplaceGrid {
public:
    bool result_grid = true;
    int32_t first_entry_row = 1;
    // cells[row][part]; a cell holding "-" has no text (a row of another text).
    std::vector<std::vector<UnicodeString>> cells;
    std::vector<TSearchPart> parts;
    int32_t current_row = 1;
    int32_t current_col = 1;
    std::vector<std::string> shown; // "row,part" of each hit shown
    std::vector<int32_t> rows_read;
    int32_t repaints = 0;

    bool IsAQBAdvStringGrid() const override { return result_grid; }
    int32_t RowCount() const override { return static_cast<int32_t>(cells.size()); }
    int32_t FirstEntryRow() const override { return first_entry_row; }
    int32_t CurrentRow() const override { return current_row; }
    int32_t CurrentColumn() const override { return current_col; }
    std::vector<TSearchPart> Parts() const override { return parts; }
    int32_t IndexOfPart(int32_t part) const override {
        for (size_t i = 0; i < parts.size(); ++i)
            if (parts[i].number == part)
                return static_cast<int32_t>(i);
        return -1;
    }
    bool PartIsNumeric(int32_t) const override { return false; }
    bool CellText(int32_t row, int32_t part, UnicodeString& text) override {
        rows_read.push_back(row);
        const auto& r = cells[static_cast<size_t>(row)];
        if (part < 0 || part >= static_cast<int32_t>(r.size()) || r[static_cast<size_t>(part)] == u"-")
            return false;
        text = r[static_cast<size_t>(part)];
        return true;
    }
    bool SetCellText(int32_t row, int32_t part, UnicodeStringView text) override {
        cells[static_cast<size_t>(row)][static_cast<size_t>(part)] = UnicodeString(text);
        return true;
    }
    void ShowHit(int32_t row, int32_t part) override {
        current_row = row;
        shown.push_back(std::to_string(row) + "," + std::to_string(part));
    }
    void Repaint() override { ++repaints; }
};

} // namespace phrasel::testing_support
