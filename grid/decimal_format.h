#pragma once
// Formatting a cell's record into the text the grid shows: the case of text columns, numbers with
// their decimals, thousands separators and per-cent sign (hidden below the column's threshold,
// the formula error marker for a value that is one), Julian dates, and the status-bar texts of
// plot and timeline cells. The grid installs DecimalFormatCell as its cell formatter, so the
// screen, printing, exports, the status bar and the type-in box all show the same text.

#include <cstdint>

#include "framework/cell_data.h"
#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;

// Formats aData, the record of cell (ACol, ARow), ARow a data row (0 the heading row), in place:
//  - heading row: alignments 4 to 7 become 0 (centred);
//  - text (kind 0): on data rows, when the column's case is changeable, upper case (case_kind 0),
//    title case (1) or lower case (2) by the grid language's LCID; 3 leaves it;
//  - numbers (kinds 1, 2): a NaN value (a formula error) becomes the error marker and the cell
//    counts as text; a value at or above the threshold is written with the column's decimals,
//    thousands separators (when the grid separates thousands and is not writing a workbook) and a
//    per-cent sign when as_percent; a value below the threshold shows nothing;
//  - plot and timeline (kinds 3, 5): for the status bar, the owner's text of the data when the
//    event is assigned; else "(plot data)" or "(timeline data)";
//  - Julian date (kind 4): the cell becomes text, "??" for no date, else the date by date_basis.
void DecimalFormatCell(TQBAdvStringGrid& grid, drawgrid_data_rec& aData, int32_t ACol, int32_t ARow);

// Each word (a run after white space) with its first character in upper case and the rest in
// lower case, by the rules of the locale.
UnicodeString TitleCased(UnicodeStringView text, uint32_t lcid);

} // namespace phrasel
