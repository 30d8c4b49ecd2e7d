#pragma once
// Addressing cells of a workbook beyond one sheet's rows and columns. A sheet holds at most
// kSheetMaxRows rows and kSheetMaxColumns columns; a cell beyond either limit continues on a
// further sheet. Rows and columns are split apart: the sheets form a table of row bands by column
// bands, so two distinct far cells never share a sheet cell and every sheet addressed is one of
// SheetCount() sheets that the writer creates before writing.

#include <cstdint>

namespace phrasel {

// The limits of one worksheet of an .xlsx workbook.
inline constexpr int64_t kSheetMaxRows = 1048576;
inline constexpr int64_t kSheetMaxColumns = 16384;

struct TSheetAddress {
    int32_t sheet = 0;
    int32_t row = 0;
    int32_t column = 0;
    bool operator==(const TSheetAddress&) const = default;
};

class TSheetLayout {
public:
    // Sheets of sheet_height rows and sheet_width columns (each at least 1, at most the limits),
    // for cells up to last_row and last_column (0-based).
    TSheetLayout(int64_t last_row, int64_t last_column, int64_t sheet_height = kSheetMaxRows,
                 int64_t sheet_width = kSheetMaxColumns);

    // The sheet of a cell and its row and column there: sheet = row band x column bands + column
    // band. A cell past last_row or last_column still gets an address, which may lie past the
    // last sheet; Contains tells.
    TSheetAddress SplitCellToSheet(int64_t row, int64_t column) const;
    bool Contains(const TSheetAddress& a) const { return a.sheet >= 0 && a.sheet < SheetCount(); }
    int32_t SheetCount() const { return fRowBands * fColumnBands; }
    int32_t RowBands() const { return fRowBands; }
    int32_t ColumnBands() const { return fColumnBands; }
    int64_t SheetHeight() const { return fHeight; }
    int64_t SheetWidth() const { return fWidth; }

private:
    int64_t fHeight;
    int64_t fWidth;
    int32_t fRowBands;
    int32_t fColumnBands;
};

} // namespace phrasel
