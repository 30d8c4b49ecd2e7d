/*
 * Maps a cell of an unlimited grid to a sheet number and a place on that sheet by dividing by the
 * sheet's height and width. The constructor fixes the sheet size and the number of bands, and each
 * later address is computed from these alone.
 */
#include "grid/sheet_cells.h"

#include <algorithm>

namespace phrasel {

namespace {

int64_t Bounded(int64_t n, int64_t limit) {
    return std::clamp<int64_t>(n, 1, limit);
}

// last is an index, not a count, hence the 1 added: with size 100, last 99 gives 1 band and last
// 100 gives 2. A negative last still gives one band.
int32_t Bands(int64_t last, int64_t size) {
    return static_cast<int32_t>(std::max<int64_t>(last, 0) / size + 1);
}

} // namespace

TSheetLayout::TSheetLayout(int64_t last_row, int64_t last_column, int64_t sheet_height, int64_t sheet_width)
    : fHeight(Bounded(sheet_height, kSheetMaxRows)), fWidth(Bounded(sheet_width, kSheetMaxColumns)),
      fRowBands(Bands(last_row, fHeight)), fColumnBands(Bands(last_column, fWidth)) {}

TSheetAddress TSheetLayout::SplitCellToSheet(int64_t row, int64_t column) const {
    row = std::max<int64_t>(row, 0);
    column = std::max<int64_t>(column, 0);
    TSheetAddress a;
    // With sheets of 100 by 10 and 3 column bands, cell (250, 25) lies in row band 2 and column
    // band 2: sheet 2 * 3 + 2 = 8, row 50, column 5.
    a.sheet = static_cast<int32_t>((row / fHeight) * fColumnBands + column / fWidth);
    a.row = static_cast<int32_t>(row % fHeight);
    a.column = static_cast<int32_t>(column % fWidth);
    return a;
}

} // namespace phrasel
