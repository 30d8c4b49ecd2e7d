/*
 * Presents a result grid's columns to the search controller as parts. The list of parts and the
 * index of one part come from the same fill over headings fetched anew on each call, so the two
 * agree while the bound list stays the same.
 */
#include "grid/search_replace_result_grid.h"

#include <algorithm>

namespace phrasel {

std::vector<TSearchPart> TResultGridSearchTarget::Parts() const {
    TQBStringList<int32_t> strings;
    FillStringsWithVisibleHeadingsFromArray(strings, Headings(), -1);
    std::vector<TSearchPart> parts;
    parts.reserve(static_cast<size_t>(strings.Count()));
    // With column 2 hidden, column 3 sits at index 1 but keeps 3 as its number.
    for (int32_t i = 0; i < strings.Count(); ++i)
        parts.push_back({strings.Strings(i), strings.Objects(i)});
    return parts;
}

int32_t TResultGridSearchTarget::IndexOfPart(int32_t part) const {
    TQBStringList<int32_t> strings;
    return FillStringsWithVisibleHeadingsFromArray(strings, Headings(), part);
}

bool TResultGridSearchTarget::PartIsNumeric(int32_t part) const {
    const TGrid_header_array headings = Headings();
    return part >= 0 && part < static_cast<int32_t>(headings.size()) &&
           headings[static_cast<size_t>(part)].numeric();
}

bool TResultGridSearchTarget::CellText(int32_t row, int32_t part, UnicodeString& text) {
    if (!fGrid.CurrentQBList() || !fGrid.IsDataRow(row) || part < 0 || part >= fGrid.ColCount())
        return false;
    const int32_t data_row = fGrid.DataRowOfGridRow(row);
    // A numeric cell is searched as the grid shows its number.
    drawgrid_data_rec d = fGrid.GetADrawgridDataRec(part, data_row, PartIsNumeric(part));
    if (!d.has_entry || d.fixed_cell)
        return false;
    fGrid.DecimalFormatIt(d, part, data_row);
    // Hit positions count from the start of the prefix, and the callback receives this whole
    // joined text with the hit replaced.
    text = d.prefix + d.text + d.suffix;
    return true;
}

void TResultGridSearchTarget::ShowHit(int32_t row, int32_t part) {
    fGrid.SelectACell(part, row);
    if (row < fGrid.TopRow())
        fGrid.SetTopRow(row);
    else if (VisibleRows) {
        // At least 1, since 0 would put the top row one past the hit.
        const int32_t shown = std::max(1, VisibleRows());
        // With 20 rows shown from row 5, a hit in row 30 makes row 11 the top.
        if (row >= fGrid.TopRow() + shown)
            fGrid.SetTopRow(row - shown + 1);
    }
    fGrid.Refresh();
}

void TResultGridSearchTarget::FocusGrid() {
    if (OnFocusGrid)
        OnFocusGrid();
}

} // namespace phrasel
