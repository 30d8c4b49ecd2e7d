/*
 * Keeps the layout and state of a result grid and fetches each cell's record from the bound list
 * when it is asked for. Binding a list sets columns and widths from its headings and the row count
 * from title lines, overall rows and entries; after that, the row mapping translates grid rows
 * into the data rows the list understands. A cell's record passes from the list through the
 * owner's tweak, and for the status bar also through the formatter. Counts, current cell, top row
 * and left column depend on each other, so the setters clamp them again after a change. Repaints
 * go through Refresh, which waits while an update is open.
 */
#include "grid/result_grid.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "grid/conc_line_painter.h"
#include "grid/decimal_format.h"
#include "platform/output_formatting.h"
#include "platform/runtime.h"

namespace phrasel {

TQBAdvStringGrid::TQBAdvStringGrid(TTMSStylableForm* AOwner) : OwnerForm(AOwner) {
    // One inch in pixels, the least width SetColumn1Width gives column 1.
    _MinimumColumn1Width = CurrentDisplayMetrics().PixelsPerInch;
    GridFormatSettings = DefaultFormatSettings();
    std::memset(clipboard_settings.Bytes(), 1, TQBClipboardSettings::Size());
    fFixedFont = fFont;
    fCellFormatter = DecimalFormatCell;
    fConcLinePainter = std::make_unique<TDrawTextForGrid>();
}

TQBAdvStringGrid::~TQBAdvStringGrid() = default;

// ---- What a grid component keeps -------------------------------------------------------------------

void TQBAdvStringGrid::SetRowCount(int32_t n) {
    // The grid never has fewer than one row, so the clamps to fRowCount - 1 below always have a
    // valid range.
    fRowCount = std::max(1, n);
    // Heights kept for rows past the new end are dropped, or they would reappear on unrelated rows
    // when the grid grows again.
    for (auto it = fRowHeightOverrides.begin(); it != fRowHeightOverrides.end();)
        it = it->first >= fRowCount ? fRowHeightOverrides.erase(it) : std::next(it);
    // Pulls the current cell back inside the grid; this also shrinks the selection to that one
    // cell.
    SetCurrentCell(fCol, fRow);
    SetTopRow(fTopRow);
}

void TQBAdvStringGrid::SetColCount(int32_t n) {
    fColCount = std::max(1, n);
    // The vector is only ever cut here. Columns without an entry get the default width from
    // ColWidths, so growing needs no work.
    if (static_cast<int32_t>(fColWidths.size()) > fColCount)
        fColWidths.resize(static_cast<size_t>(fColCount));
    SetCurrentCell(fCol, fRow);
    SetLeftCol(fLeftCol);
}

void TQBAdvStringGrid::SetFixedRows(int32_t n) {
    fFixedRows = std::max(0, n);
    SetTopRow(fTopRow);
}

void TQBAdvStringGrid::SetFixedCols(int32_t n) {
    fFixedCols = std::max(0, n);
    SetLeftCol(fLeftCol);
}

void TQBAdvStringGrid::SetCurrentCell(int32_t ACol, int32_t ARow) {
    fCol = std::clamp(ACol, 0, fColCount - 1);
    fRow = std::clamp(ARow, 0, fRowCount - 1);
    fSelection = TGridRect{fCol, fRow, fCol, fRow};
}

void TQBAdvStringGrid::SetTopRow(int32_t row) {
    // The fixed row count may exceed the rows there are, so both bounds are limited to the last
    // row. With 10 rows and 2 fixed, asking for 0 gives 2 and asking for 50 gives 9; with 1 row
    // the result is 0.
    fTopRow = std::max(std::min(row, fRowCount - 1), std::min(fFixedRows, fRowCount - 1));
}

void TQBAdvStringGrid::SetLeftCol(int32_t col) {
    fLeftCol = std::max(std::min(col, fColCount - 1), std::min(fFixedCols, fColCount - 1));
}

void TQBAdvStringGrid::SetSelection(const TGridRect& rect) {
    // The corners may come in either order, as when a selection is dragged upwards or to the left;
    // they are sorted before being clamped. The current cell stays where it is.
    fSelection.Left = std::clamp(std::min(rect.Left, rect.Right), 0, fColCount - 1);
    fSelection.Right = std::clamp(std::max(rect.Left, rect.Right), 0, fColCount - 1);
    fSelection.Top = std::clamp(std::min(rect.Top, rect.Bottom), 0, fRowCount - 1);
    fSelection.Bottom = std::clamp(std::max(rect.Top, rect.Bottom), 0, fRowCount - 1);
}

int32_t TQBAdvStringGrid::ColWidths(int32_t col) const {
    if (col < 0 || col >= fColCount)
        return 0;
    return col < static_cast<int32_t>(fColWidths.size()) ? fColWidths[static_cast<size_t>(col)]
                                                         : fDefaultColWidth;
}

void TQBAdvStringGrid::SetColWidth(int32_t col, int32_t width) {
    if (col < 0 || col >= fColCount)
        return;
    // Columns between the old end and this one are filled with the default width, so setting a far
    // column does not change how its neighbours look.
    if (col >= static_cast<int32_t>(fColWidths.size()))
        fColWidths.resize(static_cast<size_t>(col) + 1, fDefaultColWidth);
    fColWidths[static_cast<size_t>(col)] = std::max(0, width);
}

int32_t TQBAdvStringGrid::RowHeights(int32_t row) const {
    if (row < 0 || row >= fRowCount)
        return 0;
    const auto it = fRowHeightOverrides.find(row);
    if (it != fRowHeightOverrides.end())
        return it->second;
    return row < fFixedRows ? fFixedRowHeight : fDefaultRowHeight;
}

void TQBAdvStringGrid::SetRowHeight(int32_t row, int32_t height) {
    if (row < 0 || row >= fRowCount)
        return;
    // Stored by grid row, title lines and heading row included. RecomputeRowHeights discards all
    // of these entries.
    fRowHeightOverrides[row] = std::max(0, height);
}

void TQBAdvStringGrid::EndUpdate() {
    // A surplus EndUpdate is ignored, so the count cannot go below zero. However many repaints
    // were asked for during the update, the outermost EndUpdate performs one.
    if (fUpdateCount > 0 && --fUpdateCount == 0 && fRefreshPending) {
        fRefreshPending = false;
        Refresh();
    }
}

void TQBAdvStringGrid::Refresh() {
    if (fUpdateCount > 0) {
        // Only remembered here: neither the counter nor the window changes until the last
        // EndUpdate calls back.
        fRefreshPending = true;
        return;
    }
    ++fRefreshCount;
    if (fView)
        fView->Invalidate();
}

void TQBAdvStringGrid::SetCursor(TGridCursor cursor) {
    fCursor = cursor;
    if (fView)
        fView->SetCursor(cursor);
}

bool TQBAdvStringGrid::MouseToCell(int32_t x, int32_t y, int32_t& ACol, int32_t& ARow) const {
    if (x < 0 || y < 0)
        return false;
    // The fixed cells, then the scrolled ones from the first shown.
    const auto find = [this](int32_t pos, int32_t fixed, int32_t first, int32_t count, bool rows,
                             int32_t& cell) {
        // Adds up cell sizes until the running edge passes the point. After the last fixed cell
        // the walk jumps to the first scrolled one: with 1 fixed column and left column 5 it
        // visits 0, 5, 6 and so on. The grid line counts as part of the cell before it, so with a
        // width of 64 and a line of 1, x = 64 is still the first cell and x = 65 the next.
        int32_t edge = 0;
        for (int32_t i = fixed > 0 ? 0 : first; i < count;
             i = (i + 1 == fixed ? std::max(first, fixed) : i + 1)) {
            edge += (rows ? RowHeights(i) : ColWidths(i)) + GridLineWidth;
            if (pos < edge) {
                cell = i;
                return true;
            }
        }
        return false;
    };
    // ACol may already be set when the row search fails, so the two results count only when the
    // answer is true.
    return find(x, fFixedCols, fLeftCol, fColCount, false, ACol) &&
           find(y, fFixedRows, fTopRow, fRowCount, true, ARow);
}

TGridRect TQBAdvStringGrid::CellRect(int32_t ACol, int32_t ARow) const {
    if (ACol < 0 || ACol >= fColCount || ARow < 0 || ARow >= fRowCount)
        return {};
    // Cells between the fixed ones and the first one shown have no place on the screen.
    if ((ACol >= fFixedCols && ACol < fLeftCol) || (ARow >= fFixedRows && ARow < fTopRow))
        return {};
    const auto start = [this](int32_t cell, int32_t fixed, int32_t first, bool rows) {
        int32_t edge = 0;
        // Walks the same way as MouseToCell, so the two must change together. With 1 fixed column,
        // left column 5 and widths of 64, column 6 starts at 130: columns 0 and 5, each with its
        // line of 1. The rectangle itself leaves out the cell's own grid line.
        for (int32_t i = fixed > 0 ? 0 : first; i < cell;
             i = (i + 1 == fixed ? std::max(first, fixed) : i + 1))
            edge += (rows ? RowHeights(i) : ColWidths(i)) + GridLineWidth;
        return edge;
    };
    const int32_t left = start(ACol, fFixedCols, fLeftCol, false);
    const int32_t top = start(ARow, fFixedRows, fTopRow, true);
    return TGridRect{left, top, left + ColWidths(ACol), top + RowHeights(ARow)};
}

// ---- Binding and layout ----------------------------------------------------------------------------

int32_t TQBAdvStringGrid::OverallRows() const {
    return fCurrentQBList ? fCurrentQBList->OverallCount() : 0;
}

int32_t TQBAdvStringGrid::EntryRows() const {
    return fCurrentQBList ? fCurrentQBList->Count() : 0;
}

TGrid_header_array TQBAdvStringGrid::GetGridHeaders(TListType aList_type, TQBBaseDataClass* aQBList) const {
    TGrid_header_array headers;
    // A list without headings of its own is treated like no list.
    if (aQBList && aQBList->GridHeadings().Count() > 0)
        aQBList->GridHeadings().CopyToArray(headers, _MinimumColumn1Width);
    else
        MakeStandardHeadings(aList_type, headers);
    return headers;
}

void TQBAdvStringGrid::MatchGridToListType(TListType aList_type, grid_alternatives aKindOfDisplay,
                                           TQBBaseDataClass* aQBList) {
    // Each binding replaces the handler that was there, so an owner with its own must install it
    // afterwards. The list is looked up at the time of the call, which keeps the answer right
    // after a later binding or with no list.
    On_GetSaveAsCharacters = [](TQBAdvStringGrid& grid) {
        return grid.fCurrentQBList ? grid.fCurrentQBList->SaveAsCharacters() : 0;
    };
    fCurrentListType = aList_type;
    fKindOfDisplay = aKindOfDisplay;
    fCurrentQBList = aQBList;
    const int32_t list_headings = aQBList ? aQBList->GridHeadings().Count() : 0;
    const int32_t standard = OfficialStandardNOfHeaders(aList_type);
    // The wider of the two sets decides, so neither the standard headings nor the list's own are
    // cut off.
    SetColCount(std::max(standard, list_headings));
    // This list type falls back to the standard columns once it would have more than 10; the
    // list's own headings are then ignored.
    if (aList_type == kSourceFilesListType && fColCount > 10) {
        SetColCount(standard);
        MakeStandardHeadings(aList_type, grid_headers);
    } else {
        grid_headers = GetGridHeaders(aList_type, aQBList);
    }
    const int32_t half_inch = CurrentDisplayMetrics().PixelsPerInch / 2;
    const int32_t shown = std::min(fColCount, static_cast<int32_t>(grid_headers.size()));
    for (int32_t i = 0; i < shown; ++i) {
        grid_head_type32& h = grid_headers[static_cast<size_t>(i)];
        // Column 0 gets at least half an inch, 48 pixels at 96 per inch. The width is also raised
        // in grid_headers, which is a copy, so the list's own heading is untouched.
        if (i == 0 && h.width() < half_inch)
            h.Setwidth(static_cast<int16_t>(half_inch));
        SetColWidth(i, h.width());
    }
    if (fView)
        fView->FitColumnsToHeadings();
    // Every row has its place: the title lines, the overall rows, the entries and the heading row.
    SetRowCount(TitleLines() + OverallRows() + EntryRows() + 1);
    // For a list with no rows the previous number of fixed rows stays in force.
    if (EntryRows() + OverallRows() > 0)
        SetFixedRows(TitleLines() + 1);
}

void TQBAdvStringGrid::SetupHeaderOriginalColumns() {
    BeginUpdate();
    grid_headers = GetGridHeaders(fCurrentListType, fCurrentQBList);
    const int32_t last = std::min(fColCount, static_cast<int32_t>(grid_headers.size()));
    // Starts at 1, so column 0 keeps its present width. Column 1 goes through its minimum width
    // unless it is hidden.
    for (int32_t i = 1; i < last; ++i) {
        const grid_head_type32& h = grid_headers[static_cast<size_t>(i)];
        if (!h.visible())
            SetColWidth(i, 0);
        else if (i == 1)
            SetColumn1Width();
        else
            SetColWidth(i, h.width());
    }
    if (fView)
        fView->FitColumnsToHeadings();
    EndUpdate();
}

void TQBAdvStringGrid::SetColumn1Width() {
    if (grid_headers.size() > 1)
        SetColWidth(1, std::max<int32_t>(_MinimumColumn1Width, grid_headers[1].width()));
}

void TQBAdvStringGrid::SetHeaderStrings(const std::vector<UnicodeString>& h) {
    header_strings = h;
    // Merges are stored by line index and would otherwise attach to whatever new line has that
    // index.
    fMergedTitleLines.clear();
    SetRowCount(TitleLines() + OverallRows() + EntryRows() + 1);
    SetFixedRows(TitleLines() + 1);
}

void TQBAdvStringGrid::ShowOrHideHeaderStrings(bool hiding) {
    // The check for empty lines keeps a second hide from replacing the lines kept aside with
    // nothing.
    if (hiding && !header_strings.empty()) {
        // Copied first because SetHeaderStrings empties header_strings. Merged spans are not kept,
        // so the lines come back unmerged.
        std::vector<UnicodeString> kept = header_strings;
        SetHeaderStrings({});
        last_header_strings = std::move(kept);
    } else if (!hiding) {
        SetHeaderStrings(last_header_strings);
    }
}

void TQBAdvStringGrid::OfferToMergeCells() {
    if (header_strings.empty())
        return;
    UnicodeString answer = u"1,4";
    if (!InputQuery(OwnerForm, _QBMergeHeaderColumns, Format(_QBChooseHeaderRowAndColumnsToMerge, {1}),
                    answer))
        return;
    const std::vector<int32_t> numbers = HumanAbbreviatedNumberListStringAsIntegers(answer, 1);
    if (numbers.size() != 2)
        return;
    const int32_t r = numbers[0];
    const int32_t k = numbers[1];
    if (r < 0 || r >= TitleLines())
        return;
    if (k == -1)
        fMergedTitleLines.erase(r);
    else
        fMergedTitleLines[r] = k;
    Refresh();
}

// ---- Row mapping -----------------------------------------------------------------------------------

int32_t TQBAdvStringGrid::DataRowOfGridRow(int32_t ARow) const {
    const int32_t d = ARow - TitleLines();
    // With 2 title lines, grid rows 0 and 1 give -1 and -2, row 2 gives 0 for the heading, and row
    // 3 gives 1. GridRowOfDataRow is the exact inverse, so a change to one needs the same change
    // in the other.
    return d < 0 ? -(ARow + 1) : d;
}

int32_t TQBAdvStringGrid::GridRowOfDataRow(int32_t ADataRow) const {
    return ADataRow < 0 ? -ADataRow - 1 : ADataRow + TitleLines();
}

// ---- Cells -----------------------------------------------------------------------------------------

drawgrid_data_rec TQBAdvStringGrid::TitleRowDataRec(int32_t ACol, int32_t ADataRow) const {
    drawgrid_data_rec d;
    const int32_t line = -ADataRow - 1;
    // Only column 1 carries the text; the other cells of a title line return a default record.
    if (ACol == 1 && line >= 0 && line < TitleLines()) {
        d.text = header_strings[static_cast<size_t>(line)];
        d.heading.Setbackground_colour(kTitleLineColour);
        d.heading.Setalignment(0);
    }
    return d;
}

drawgrid_data_rec TQBAdvStringGrid::GetADrawgridDataRec(int32_t ACol, int32_t ADataRow, bool textonly) {
    // Title lines belong to the grid and are answered before the busy check, so they stay readable
    // while a list is being built.
    if (ADataRow < 0)
        return TitleRowDataRec(ACol, ADataRow);
    // While a result is being built or read, every cell is blank and the owner is not asked.
    if (Global_Busy_Dont_Show_Data() != 0 || !fCurrentQBList || fCurrentQBList->ListBusy())
        return drawgrid_data_rec{};
    int32_t row = ADataRow;
    // Painting and export ask for every cell: a list that throws for one gives a blank cell,
    // never an exception out of a paint or an export.
    try {
        drawgrid_data_rec d = fCurrentQBList->DrawgridDataRec(ACol, row, fKindOfDisplay, textonly);
        // The tweak gets the column named in the record, which need not be ACol. It runs inside
        // the try, so a standard exception from the owner's handler also ends as a blank cell.
        if (On_DataTweak)
            On_DataTweak(*this, d.data_column, row, fKindOfDisplay, textonly, d);
        return d;
    } catch (const std::exception&) {
        return drawgrid_data_rec{};
    }
}

void TQBAdvStringGrid::DecimalFormatIt(drawgrid_data_rec& aData, int32_t ACol, int32_t ADataRow) {
    if (fCellFormatter)
        fCellFormatter(*this, aData, ACol, ADataRow);
}

TQBLongintList TQBAdvStringGrid::GetSelectedRowsAsList() const {
    if (!fCurrentQBList)
        return {};
    // Marked rows are entry indexes already.
    TQBLongintList marked = fCurrentQBList->QBLongintListOfMarkedRows();
    // A single mark is not enough to override the selection; from two marks on, the selection is
    // ignored.
    if (marked.Count() >= 2)
        return marked;
    // The list counts selection rows as data rows (1 its first row).
    TGridRect rows = fSelection;
    // Cuts title lines and the heading row off the top. With 2 title lines, grid rows 1 to 5
    // become data rows 1 to 3. A selection wholly above the data ends with Bottom below 1 and
    // gives an empty list.
    rows.Top = std::max(1, DataRowOfGridRow(rows.Top));
    rows.Bottom = DataRowOfGridRow(rows.Bottom);
    if (rows.Bottom < rows.Top)
        return {};
    return fCurrentQBList->CopyOfTheSelectedRows(TQBLongintList{}, rows, fKindOfDisplay);
}

bool TQBAdvStringGrid::GridDataHasIndex() const {
    return fCurrentQBList && fCurrentQBList->DataHasAssociatedIndexData();
}

UnicodeString TQBAdvStringGrid::HintString(int32_t x, int32_t y, TGridRect& aCellRect) {
    int32_t col = 0;
    int32_t row = 0;
    // Outside the cells, aCellRect and HelpContext keep their old values; a row-number hint sets
    // HelpContext but not the rectangle.
    if (!MouseToCell(x, y, col, row))
        return {};
    const int32_t data_row = DataRowOfGridRow(row);
    if (col == 0 && data_row >= 1 && RowSizingAllowed) {
        HelpContext = kExpandLineHelpContext;
        return UnicodeString(_QBExpandThisLine);
    }
    if (data_row == 0 && fCurrentQBList && col < fCurrentQBList->GridHeadings().Count()) {
        const grid_head_type32 h = fCurrentQBList->GridHeadings().GetHeading(col);
        aCellRect = CellRect(col, row);
        HelpContext = h.help_context();
        return h.hint;
    }
    return {};
}

void TQBAdvStringGrid::SelectACell(int32_t ACol, int32_t ARow) {
    if (ACol < 0 || ACol >= fColCount || ARow < 0 || ARow >= fRowCount)
        return;
    // Holds back repaints that the select-cell handler or the status-bar report may ask for until
    // the move is complete.
    BeginUpdate();
    SelectCell(ACol, ARow);
    EndUpdate();
}

bool TQBAdvStringGrid::SelectCell(int32_t ACol, int32_t ARow) {
    if (ACol < 0 || ACol >= fColCount || ARow < 0 || ARow >= fRowCount)
        return false;
    // The handler is asked before anything moves, so a refusal leaves the current cell and the
    // selection unchanged.
    if (OnSelectCell && !OnSelectCell(*this, ACol, ARow))
        return false;
    SetCurrentCell(ACol, ARow);
    if (ACol >= fFixedCols && IsDataRow(ARow))
        ReportCellInStatusBar(ACol, ARow);
    return true;
}

void TQBAdvStringGrid::ReportCellInStatusBar(int32_t ACol, int32_t ARow) {
    if (!On_StatusbarMessage || !fCurrentQBList)
        return;
    const int32_t data_row = DataRowOfGridRow(ARow);
    // The flag is up only while the record is fetched and formatted, so that handlers called from
    // there can tell a status-bar request from painting.
    DataIsForStatusbar = true;
    fthis_cell_data = GetADrawgridDataRec(ACol, data_row, true);
    DecimalFormatIt(fthis_cell_data, ACol, data_row);
    DataIsForStatusbar = false;
    // The row's number among the list's rows (1 the first) out of all of them.
    const int32_t total = fRowCount - TitleLines() - 1;
    const UnicodeString info = fthis_cell_data.prefix + fthis_cell_data.text + fthis_cell_data.suffix;
    // An entry with joined ones sends two messages; the plain cell report always comes last.
    if (fthis_cell_data.has_joined)
        On_StatusbarMessage(*this, data_row, total, info, kStatusJoinedEntries);
    On_StatusbarMessage(*this, data_row, total, info, kStatusCell);
}

void TQBAdvStringGrid::ShowTotalEntriesandSetRowAndColTo1() {
    if (!Visible || fFixedRows <= 0)
        return;
    // Goes through SelectCell, so the owner may refuse the move; the grid is given the focus
    // either way.
    SelectCell(fFixedCols, fFixedRows);
    if (fView)
        fView->FocusGrid();
}

// ---- Positions and sizes ---------------------------------------------------------------------------

void TQBAdvStringGrid::SaveCurrentPositions() {
    BeginUpdate();
    FCurrentCol = fCol;
    FCurrentRow = fRow;
    FCurrentTopLeftCol = fLeftCol;
    FCurrentTopLeftRow = fTopRow;
    FAllColWidths.clear();
    // Takes the effective widths, defaults included, so the saved list has one entry for each
    // column.
    for (int32_t i = 0; i < fColCount; ++i)
        FAllColWidths.push_back(ColWidths(i));
    // The decision is stored with the positions, so restoring follows the state at the time of
    // saving even if the row settings change in between.
    fRowHeightsSaved = RowSizingAllowed || fPreferredLinesPerRow > 1;
    FAllRowHeights.clear();
    if (fRowHeightsSaved)
        FAllRowHeights = fRowHeightOverrides;
    EndUpdate();
}

void TQBAdvStringGrid::RestoreCurrentPositions() {
    const auto inside = [this](int32_t c, int32_t r) {
        return c >= 0 && c < fColCount && r >= 0 && r < fRowCount;
    };
    // The saved positions start at -1, so a restore without an earlier save does nothing. The same
    // test rejects positions that a smaller grid no longer has.
    if (!inside(FCurrentCol, FCurrentRow) || !inside(FCurrentTopLeftCol, FCurrentTopLeftRow))
        return;
    const bool was_visible = Visible;
    Visible = false;
    BeginUpdate();
    SetCurrentCell(FCurrentCol, FCurrentRow);
    SetTopRow(FCurrentTopLeftRow);
    SetLeftCol(FCurrentTopLeftCol);
    // With fewer columns than were saved, no widths are put back. Otherwise fixed columns are
    // skipped and keep their present widths.
    if (fColCount >= static_cast<int32_t>(FAllColWidths.size()))
        for (int32_t i = fFixedCols; i < static_cast<int32_t>(FAllColWidths.size()); ++i)
            SetColWidth(i, FAllColWidths[static_cast<size_t>(i)]);
    if (fRowHeightsSaved)
        for (const auto& [row, height] : FAllRowHeights)
            if (row >= fFixedRows && row < fRowCount)
                SetRowHeight(row, height);
    EndUpdate();
    Visible = was_visible;
}

void TQBAdvStringGrid::ColumnWidthChanged(int32_t ACol, int32_t width) {
    SetColWidth(ACol, width);
    if (fOutput)
        fOutput->RerenderPrintPreview(*this);
    if (!fCurrentQBList || ACol < 0 || ACol >= fCurrentQBList->GridHeadings().Count())
        return;
    // Read back because SetColWidth turns a negative width into 0 and ignores a column outside the
    // grid.
    const int32_t w = ColWidths(ACol);
    if (ACol < static_cast<int32_t>(grid_headers.size()))
        grid_headers[static_cast<size_t>(ACol)].Setwidth(
            static_cast<int16_t>(std::min<int32_t>(w, INT16_MAX)));
    if (fCurrentQBList->GridHeadings().GetHeading(ACol).width() != w)
        fCurrentQBList->GridHeadings().SetColumnWidth(ACol, w);
}

void TQBAdvStringGrid::RecomputeRowHeights() {
    const bool was_visible = Visible;
    Visible = false;
    BeginUpdate();
    // Without a window, a plain port stands in to measure text, so heights can also be computed
    // headless.
    TGridViewPort headless;
    TGridViewPort& view = fView ? *fView : headless;
    const int32_t hF = view.TextHeight(fFixedFont, u"gh");
    const int32_t h = view.TextHeight(fFont, u"gh");
    const auto clamp = [this](int32_t v) { return std::clamp(v, MinRowHeight, MaxRowHeight); };
    // An eighth of the text height is added as spacing: a height of 16 gives 18, and three
    // preferred lines then give rows of 54. Each result is kept between MinRowHeight and
    // MaxRowHeight.
    single_line_height = clamp(h + h / 8);
    fDefaultRowHeight = clamp(single_line_height * fPreferredLinesPerRow);
    fFixedRowHeight = clamp((hF + hF / 8) * (fCurrentListType == 19 ? 3 : 2));
    // Heights set for single rows were based on the old font or line count, so they are all given
    // up.
    fRowHeightOverrides.clear();
    EndUpdate();
    Visible = was_visible;
    Refresh();
}

void TQBAdvStringGrid::SetPreferredLinesPerRow(int32_t n) {
    n = std::max(1, n);
    // Leaving early matters because a recomputation would throw away the heights of rows resized
    // one by one.
    if (n == fPreferredLinesPerRow)
        return;
    fPreferredLinesPerRow = n;
    RecomputeRowHeights();
}

void TQBAdvStringGrid::SetHorizontalConcDisplacement(int32_t n) {
    fHorizontalConcDisplacement = std::clamp(n, -50, 50);
}

void TQBAdvStringGrid::MoveHorizontalConcDisplacement(int32_t n) {
    // The sum is clamped, so repeated steps stop at the limit: 48 plus 5 gives 50.
    SetHorizontalConcDisplacement(fHorizontalConcDisplacement + n);
}

void TQBAdvStringGrid::SetTheFont(const TGridFont& font) {
    // The language record keeps the size as asked for, within one byte, while the grid itself
    // draws at 8 or more. It is updated before the early return below, so a request for size 6 is
    // remembered even if the grid already draws at 8.
    if (flanguage.font_name() != font.name || flanguage.font_size() != font.size) {
        flanguage.Setfont_name(font.name);
        flanguage.Setfont_size(static_cast<uint8_t>(std::clamp(font.size, 0, 255)));
    }
    TGridFont grid_font = font;
    grid_font.size = std::max(8, font.size);
    if (grid_font == fFont)
        return;
    // Both fonts take the style; the fixed cells' font is two thirds of the size.
    fFont = grid_font;
    fFixedFont = grid_font;
    // Works from the requested size in whole numbers with a floor of 8: 15 gives 10, and 9 gives
    // 6, raised to 8.
    fFixedFont.size = std::max(8, font.size * 2 / 3);
    RecomputeRowHeights();
}

void TQBAdvStringGrid::SetLanguage(const fixed_lang_details_rec32& value) {
    if (value == flanguage)
        return;
    // Stored before SetTheFont is called, which compares the font with this record.
    flanguage = value;
    fLanguageBiDiMode = BiDiModeFromLCID(value.LCID());
    // GridCanBeRTL has to be set before the language; setting it later does not change the
    // direction by itself.
    if (GridCanBeRTL)
        fBiDiMode = fLanguageBiDiMode;
    GridFormatSettings = FormatSettingsOfLCID(value.LCID());
    SetTheFont(TGridFont{value.font_name(), value.font_size()});
}

void TQBAdvStringGrid::SetOutputMode(TQBoutput mode) {
    fOutputMode = mode;
    // Only the list bound at this moment is told; MatchGridToListType does not pass the mode on to
    // a new one.
    if (fCurrentQBList)
        fCurrentQBList->OutputMode = mode;
}

void TQBAdvStringGrid::SetKeyPressMode(TKeyPressMode mode) {
    if (mode == fKeyPressMode)
        return;
    // Stored before the event, so a handler that reads the mode sees the new one, and one that
    // sets the same mode again returns at once instead of looping.
    fKeyPressMode = mode;
    if (On_KeyPressModeChanged)
        On_KeyPressModeChanged(*this, mode);
}

} // namespace phrasel
