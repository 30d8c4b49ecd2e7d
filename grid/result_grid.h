#pragma once
// TQBAdvStringGrid: the one grid that shows every result list (concordance lines, collocates,
// patterns, clusters, plot, timeline, source files), without any toolkit. It holds no cell text:
// it is bound to a list and asks it for each cell's record when it is shown, printed, copied,
// exported or reported. It keeps what a grid component keeps (row and column counts, fixed rows
// and columns, widths and heights, the current cell, top row and left column, the selection) and
// the grid's own state: the bound list, the title lines above the heading row, saved positions,
// the key mode, the sort mode and the events through which it hands every list operation to its
// owner. The window that shows it turns its toolkit's events into the plain calls below
// (HandleCommand, HandleKey, MouseDown, ...) and adds no logic of its own.
//
// Rows: grid rows count from 0; the title lines come first, then the heading row, then the list's
// rows. The data row of grid row g is g - T (T title lines); on a title line it is -(g + 1). Data
// row 0 is the heading row; data row r >= 1 is handed to the list as r, which turns it into its
// own row r - 1 (the list row: its overall rows first, then its entries).

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/cell_data.h"
#include "framework/headings.h"
#include "framework/result_list_base.h"
#include "grid/grid_events.h"
#include "grid/grid_input.h"
#include "grid/grid_ports.h"
#include "grid/grid_type_in_box.h"
#include "grid/line_painter_port.h"
#include "platform/containers.h"
#include "platform/dialogs.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/settings_records.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

// The command message: WM_USER + 5000, wParam 5000 + the command number (0 to 198).
inline constexpr int32_t kGridCommandMessage = 0x0400 + 5000;
inline constexpr int32_t kGridCommandBase = 5000;
inline constexpr int32_t kHighestGridCommand = 198;
// Help topic of the hint on the row-number column.
inline constexpr int32_t kExpandLineHelpContext = 2040;
// The lowest help topic command 103 shows.
inline constexpr int32_t kLowestColumnHelpContext = 1000;
// How far the mouse moves before a press on a data cell starts a drag.
inline constexpr int32_t kDragThresholdPixels = 10;
// The list type whose source-file grid shows only the standard columns.
inline constexpr TListType kSourceFilesListType = 17;
// Colour of a title line's cell (aqua).
inline constexpr TColor kTitleLineColour = 0x00FFFF00;

class TQBAdvStringGrid {
public:
    explicit TQBAdvStringGrid(TTMSStylableForm* AOwner = nullptr);
    ~TQBAdvStringGrid();
    TQBAdvStringGrid(const TQBAdvStringGrid&) = delete;
    TQBAdvStringGrid& operator=(const TQBAdvStringGrid&) = delete;

    // ---- Ports ----
    // Not owned; nullptr (the default) works headless.
    void SetViewPort(TGridViewPort* port) { fView = port; }
    void SetOutputPort(TGridOutputPort* port) { fOutput = port; }
    void SetApplicationPort(TGridApplicationPort* port) { fApplication = port; }
    // The formatting of a cell's record into its display text: DecimalFormatCell
    // (grid/decimal_format.h) from creation; an empty formatter leaves the list's text as it is.
    using TCellFormatter =
        std::function<void(TQBAdvStringGrid& grid, drawgrid_data_rec& d, int32_t ACol, int32_t ADataRow)>;
    void SetCellFormatter(TCellFormatter formatter) { fCellFormatter = std::move(formatter); }

    // ---- What a grid component keeps ----
    int32_t RowCount() const { return fRowCount; }
    int32_t ColCount() const { return fColCount; }
    void SetRowCount(int32_t n);
    void SetColCount(int32_t n);
    int32_t FixedRows() const { return fFixedRows; }
    int32_t FixedCols() const { return fFixedCols; }
    void SetFixedRows(int32_t n);
    void SetFixedCols(int32_t n);
    int32_t Row() const { return fRow; }
    int32_t Col() const { return fCol; }
    // Moves the current cell (kept inside the grid) and makes the selection that one cell.
    void SetCurrentCell(int32_t ACol, int32_t ARow);
    int32_t TopRow() const { return fTopRow; }
    int32_t LeftCol() const { return fLeftCol; }
    // Kept at or below the last row and at or beyond the fixed rows (columns).
    void SetTopRow(int32_t row);
    void SetLeftCol(int32_t col);
    const TGridRect& Selection() const { return fSelection; }
    void SetSelection(const TGridRect& rect);
    // Cleared by the moving keys and by mouse up: the extra rectangles of a disjunct selection.
    std::vector<TGridRect> MultipleSelection;
    int32_t ColWidths(int32_t col) const;
    void SetColWidth(int32_t col, int32_t width);
    int32_t RowHeights(int32_t row) const;
    void SetRowHeight(int32_t row, int32_t height);
    int32_t GridLineWidth = 1;
    int32_t MinRowHeight = 4;
    int32_t MaxRowHeight = 2000;
    // The user may change row heights (the row-number column then hints that a line can grow).
    bool RowSizingAllowed = false;
    bool Visible = true;
    // Nesting of BeginUpdate / EndUpdate; a repaint asked for meanwhile waits for the last EndUpdate.
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    int32_t UpdateCount() const { return fUpdateCount; }
    // Asks the window to repaint; counted, for tests.
    void Refresh();
    int32_t RefreshCount() const { return fRefreshCount; }
    TGridCursor Cursor() const { return fCursor; }
    void SetCursor(TGridCursor cursor);
    // The standard select-cell event: answers whether the cell may become the current one.
    std::function<bool(TQBAdvStringGrid& Sender, int32_t ACol, int32_t ARow)> OnSelectCell;
    // The cell at a point in pixels (relative to the grid's top left), fixed rows and columns
    // first, then from the top row and left column. False outside the cells.
    bool MouseToCell(int32_t x, int32_t y, int32_t& ACol, int32_t& ARow) const;
    // The cell's rectangle in pixels (right and bottom excluded); empty when it is scrolled away.
    TGridRect CellRect(int32_t ACol, int32_t ARow) const;

    // ---- Binding and layout ----
    // Binds a list (not owned; nullptr unbinds): its type and kind of display, the columns and
    // their widths from its headings, and rows for the title lines, its overall rows, its entries
    // and the heading row.
    void MatchGridToListType(TListType aList_type, grid_alternatives aKindOfDisplay,
                             TQBBaseDataClass* aQBList);
    TQBBaseDataClass* CurrentQBList() const { return fCurrentQBList; }
    TListType CurrentListType() const { return fCurrentListType; }
    void SetCurrentListType(TListType type) { fCurrentListType = type; }
    grid_alternatives KindOfDisplay() const { return fKindOfDisplay; }
    void SetKindOfDisplay(grid_alternatives kind) { fKindOfDisplay = kind; }
    // A copy of the list's headings with the one showing its column 1 at least
    // _MinimumColumn1Width wide; without a list or headings the standard set of the list type.
    TGrid_header_array GetGridHeaders(TListType aList_type, TQBBaseDataClass* aQBList) const;
    // Re-reads grid_headers and sets the widths of columns 1 on from them (hidden ones 0).
    void SetupHeaderOriginalColumns();
    void SetColumn1Width();
    // The title lines above the heading row.
    void SetHeaderStrings(const std::vector<UnicodeString>& h);
    const std::vector<UnicodeString>& HeaderStrings() const { return header_strings; }
    // Hiding keeps the title lines aside and shows none; showing puts back the ones kept aside.
    void ShowOrHideHeaderStrings(bool hiding);
    bool HeadersShowing() const { return !header_strings.empty(); }
    int32_t TitleLines() const { return static_cast<int32_t>(header_strings.size()); }
    // Asks which title line to merge and up to which column, both counted from 1 ("1,4": the first
    // title line from column 1 through grid column 3; a second number 0 splits the line again).
    void OfferToMergeCells();
    // The merged title lines: line index -> the last merged column's number minus 1, the span
    // from column 1 (none when absent).
    const std::unordered_map<int32_t, int32_t>& MergedTitleLines() const { return fMergedTitleLines; }

    // ---- Row mapping ----
    // The data row of a grid row (above).
    int32_t DataRowOfGridRow(int32_t ARow) const;
    // The grid row of a data row (title line i is data row -(i + 1)).
    int32_t GridRowOfDataRow(int32_t ADataRow) const;
    // The list row of the current row: its data row - 1 (negative on title lines and the heading).
    int32_t RowToQBBaseListRow() const { return ListRowOfGridRow(fRow); }
    int32_t ListRowOfGridRow(int32_t ARow) const { return DataRowOfGridRow(ARow) - 1; }
    // A row that shows the list's rows (below the heading row).
    bool IsDataRow(int32_t ARow) const { return DataRowOfGridRow(ARow) >= 1; }

    // ---- Cells ----
    // The record of a cell (ADataRow a data row): blank while either busy flag is set; a title
    // line's text in column 1 of a title row; else the list's, adjusted by On_DataTweak; blank
    // when the list throws for the cell.
    drawgrid_data_rec GetADrawgridDataRec(int32_t ACol, int32_t ADataRow, bool textonly);
    // The record's value into its display text, through the installed formatter.
    void DecimalFormatIt(drawgrid_data_rec& aData, int32_t ACol, int32_t ADataRow);
    // The list rows a list command acts on: the marked rows when two or more are marked, else the
    // rows of the selection; empty without a list.
    TQBLongintList GetSelectedRowsAsList() const;
    bool GridDataHasIndex() const;
    // The hint of the cell under the point; aCellRect becomes a heading cell's rectangle.
    UnicodeString HintString(int32_t x, int32_t y, TGridRect& aCellRect);
    // The grid's help topic (the hints and command 103 set it).
    int32_t HelpContext = 0;
    // Runs the cell-selection routine for a cell inside the grid.
    void SelectACell(int32_t ACol, int32_t ARow);
    // The cell-selection routine: the select-cell event, the move, and the status-bar report of
    // a data cell. Answers whether the cell became the current one.
    bool SelectCell(int32_t ACol, int32_t ARow);
    // The status-bar report of a data cell alone (the entries, the row and the cell's text).
    void ReportCellInStatusBar(int32_t ACol, int32_t ARow);
    // The first cell below and right of the fixed ones becomes the current one.
    void ShowTotalEntriesandSetRowAndColTo1();

    // ---- Positions and sizes ----
    void SaveCurrentPositions();
    // Puts back what SaveCurrentPositions kept, only when the saved current and top-left cells
    // still lie inside the grid.
    void RestoreCurrentPositions();
    // The window's column sizing reports the width the user dragged; it is written into the
    // grid's headings and into the list's, so that it is saved with the list.
    void ColumnWidthChanged(int32_t ACol, int32_t width);
    // Row heights from the fonts: data rows one text line times _PreferredLinesPerRow, fixed rows
    // two lines of the fixed font (three for list type 19).
    void RecomputeRowHeights();
    int32_t SingleLineHeight() const { return single_line_height; }
    // The height of a fixed row before any change (two lines of the fixed font).
    int32_t DefaultFixedRowHeight() const { return fFixedRowHeight; }
    int32_t PreferredLinesPerRow() const { return fPreferredLinesPerRow; }
    void SetPreferredLinesPerRow(int32_t n);
    // The search word's displacement of concordance lines, in widths of the letter n (-50..50).
    int32_t HorizontalConcDisplacement() const { return fHorizontalConcDisplacement; }
    void SetHorizontalConcDisplacement(int32_t n);
    void MoveHorizontalConcDisplacement(int32_t n);
    int32_t ConcExtraSpaceNeeded = 0;
    // The grid's one concordance-line painter; cell painting draws line cells with it.
    TConcLinePainter& ConcLinePainter() { return *fConcLinePainter; }
    void SetTheFont(const TGridFont& font);
    const TGridFont& Font() const { return fFont; }
    const TGridFont& FixedFont() const { return fFixedFont; }
    const fixed_lang_details_rec32& Language() const { return flanguage; }
    // Stores a different language record: its LCID decides direction and number format, its
    // character format the font.
    void SetLanguage(const fixed_lang_details_rec32& value);
    // The reading order of the language (the line painter's), and the grid's own: the same when
    // GridCanBeRTL, else left to right.
    TBiDiMode LanguageBiDiMode() const { return fLanguageBiDiMode; }
    TBiDiMode BiDiMode() const { return fBiDiMode; }
    TQBoutput OutputMode() const { return fOutputMode; }
    // Also the bound list's, so that lists can tell the screen from text output.
    void SetOutputMode(TQBoutput mode);

    // ---- Input ----
    TKeyPressMode KeyPressMode() const { return fKeyPressMode; }
    // A new value is stored and reported through On_KeyPressModeChanged.
    void SetKeyPressMode(TKeyPressMode mode);
    Talphabetical_sort AlphabeticalSort() const { return fAlphabetical_sort; }
    void SetAlphabeticalSort(Talphabetical_sort mode) { fAlphabetical_sort = mode; }
    // The owner's type-in box (not owned; may be nullptr).
    TGridTypeInBox* UnicodeTypeInEdit = nullptr;
    // A key pressed with the shift state; text is the character it types (when the window knows
    // it), else the key's own character is typed. Answers whether the grid consumed the key
    // (false: the window's own handling of the key goes on).
    bool HandleKey(uint16_t Key, TShiftState Shift, UnicodeStringView text = {});
    // A mouse button pressed or released at a point, and the mouse moved.
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y);
    void MouseMove(int32_t x, int32_t y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y);
    // The data cell where a press started a drag (-1 when none), and whether the mouse has moved
    // far enough for the drag to have begun. The owner handles the drop (a join of the rows).
    int32_t DragRow() const { return drag_row; }
    int32_t DragCol() const { return drag_col; }
    bool Dragging() const { return fDragging; }
    void EndDrag();

    // ---- Commands ----
    // The command message. Answers 0 always; other messages and numbers outside the table change
    // nothing. A command arriving while another is being handled (from a yield of a long one) is
    // dropped, never run inside it.
    int32_t HandleMessage(int32_t msg, int32_t wParam);
    // Carries out command n now; false when it was dropped because another is being handled.
    bool HandleCommand(int32_t n);
    // Queues command n; the queue is drained as soon as no command is being handled (at once
    // when none is).
    void PostCommand(int32_t n);
    int32_t PendingCommands() const { return static_cast<int32_t>(fPostedCommands.size()); }
    bool HandlingMessage() const { return fHandling_Message; }
    // The columns dialog asks for a new column (type 0 a formula, typed_formula its text; type 1
    // a set column).
    void HandleComputeNewColumn(TNewColumnType ANewColType, TDeleteOrKeep keeping, int32_t Col_to_delete,
                                UnicodeStringView typed_formula);
    // Sort by the current column (also a click on a heading: SortByColumn).
    void SortByCurrentColumn();
    void SortByColumn(int32_t ACol);
    // The grid column behind a display column.
    int32_t RealColIndex(int32_t ACol) const { return ACol; }

    // ---- Published state ----
    TTMSStylableForm* OwnerForm = nullptr;
    int32_t _MinimumColumn1Width = 96;
    bool separating_thousands = true;
    bool _PaddingSearchWord = false;
    bool GridCanBeRTL = false;
    bool ColumnTotalsShowing = false;
    bool DataIsForStatusbar = false;
    bool _SpecialColourOrFontWanted = false;
    // The whole timeline (the timeline list's first row), set by the owner's data tweak of a
    // timeline grid; its periods label the timeline columns of a workbook.
    std::shared_ptr<const TTimeLineDataRec> OverallTimeLineData;
    bool Uniform_plot = false;
    // Set while a workbook is written: numbers are then formatted without thousands separators.
    bool DoingExcel = false;
    // The colours of plot cells (hits, dense hits, ruler divisions, frame) and the number of ruler
    // divisions; set by the owner.
    TRulerAndPlotColoursRec RulerAndPlotFeatures = DefaultRulerAndPlotColours();
    UnicodeString Filename;
    TFormatSettings GridFormatSettings;
    TQBClipboardSettings clipboard_settings;
    drawgrid_data_rec fthis_cell_data;
    // The grid's working copy of the list's headings.
    TGrid_header_array grid_headers;
    // The first grid row of each print page, the number of pages and the page shown (printing
    // fills them; the page keys move through them).
    TQBLongintList page_starts_at_line;
    int32_t print_total_pages = 0;
    int32_t current_page = 0;

    // ---- Events ----
    TQBAdvStringGridNotifyEvent On_Associates, On_AutoHeight, On_AutoJoin, On_AutosizeAllColumns,
        On_ChangeLanguageNow, On_ClearSetColumn, On_Clumps, On_Clusters, On_Collocates, On_ColourCategorise,
        On_ComputeConcordance, On_ComputeLinks, On_ComputeRelationships, On_ComputeTimeline,
        On_ComputeWordCloud, On_CopyDataLine, On_DeleteIf, On_EditLine, On_EditSetColumn, On_EscapePressed,
        On_FindDuplicates, On_FindUnusual, On_FollowCollocates, On_FreezeColumns, On_GetStarted,
        On_HighlightCollocate, On_JoinClusters, On_Layout, On_Lemmas, On_LoadAKeyWordList, On_Match,
        On_MergeWith, On_Patterns, On_PlayMedia, On_Plot, On_PlotDisplayChange, On_RandomReduce,
        On_RecomputeTokens, On_Redo, On_Refresh, On_ReverseDelete, On_SaveLemmasAsLemmaFile,
        On_SearchAndReplace, On_SearchAndReplaceFilenames, On_ShowFilenames, On_SpeakACell, On_Statistics,
        On_SummaryStats, On_ToggleShowRawNumbers, On_Undo, On_Zap;
    TQBAdvStringBooleanFunctionEvent On_ComputeColumnTotals, On_IsToolbarShowing,
        On_OKtoSaveCustomisedHeadings;
    TQBAdvStringBooleanKeyFunctionEvent On_TypedKeyPreFiltered;
    TQBAdvStringGridSelectionEvent On_FindFiles, On_SourceTexts;
    TQBAdvStringGridTagEvent On_ModifySourceTexts, On_ShowGridColumnData;
    TQBAdvStringGridReportIntegerEvent On_FindNextDeleted;
    TQBAdvStringGridColAndRowEvent On_Search, On_ShowSameFilenameTextFiles;
    TQBAdvStringGridColandRowBoolEvent On_SourceFileNeededAndAvailable, On_TryStartingNewEdit;
    TQBAdvStringGridPosOrNegEvent On_DeleteOrRestoreRow, On_ShowOrHideToolbar;
    TQBAdvStringGridDoOrUndoEvent On_DeleteOrRestoreToEnd, On_MarkOrUnmark;
    TQBAdvStringGridJoinOrUnjoinRowEvent On_JoinOrUnjoin;
    TQBAdvStringGridNewFileEvent On_NewFile;
    TQBAdvStringGridCategoryChangedEvent On_CategoryChanged;
    TQBAdvStringGridDataTweakEvent On_DataTweak;
    TQBAdvStringGridGetFilenameEvent On_GetFilename;
    TQBAdvStringGridGetPlotDataAsStringEvent On_GetPlotDataAsString;
    TQBAdvStringGridGetSaveAsCharactersEvent On_GetSaveAsCharacters;
    TQBAdvStringGridGetTimeLineDataAsStringEvent On_GetTimeLineDataAsString;
    TQBAdvStringGridGrowOrShrinkEvent On_GrowOrShrink;
    TQBAdvStringGridGridHeadersChangedEvent On_GridHeadersChanged;
    TQBAdvStringGridTryNewColumnEvent On_NewColumnToTry;
    TQBAdvStringGridNewColumnEvent On_NewColumnCreating;
    TQBAdvStringGridSaveToClipboardEvent On_SaveToClipboard;
    TQBAdvStringGridKeyPressModeChangedEvent On_KeyPressModeChanged;
    TQBAdvStringGridSaveDlgEvent On_Save, On_SaveDlg;
    TQBAdvStringGridSaveWithFilenameEvent On_SaveWithFilename;
    TQBAdvStringGridSetSaveAsCharactersEvent On_SetSaveAsCharacters;
    TQBAdvStringGridSortEvent On_Sort;
    TQBAdvStringGridSourceFileReReadEvent On_SourceFileReRead;
    TQBAdvStringGridStatusBarMessageEvent On_StatusbarMessage;
    TQBAdvStringGridTXTStringEvent On_GetViewerTXTString;
    TQBAdvStringGridTypedinKeyEvent On_TypedInKey;
    TQBAdvStringGridGetPrinterInfoEvent On_GetPrinterInfo;
    TPrinterInfoChangeEvent On_SetPrinterInfo;
    TChangeColourOrFontEvent On_ColourOrFontChanged;
    TQBAdvStringGridStringToStringFunctEvent On_AddColumnNumberToText, On_GetInitialSaveASFolder;

private:
    // Commands (grid_commands.cpp).
    void RunCommand(int32_t n);
    void DrainPostedCommands();
    void DeleteOrRestoreRow(bool deleting);
    void DeleteOrRestoreToEnd(bool deleting);
    void SortWithMode(Talphabetical_sort mode);
    void ShowHelpForCurrentColumn();
    void FindNextDeletedRow();
    void Export(TGridExportFormat format);
    void ColumnsDialog(bool computing_page);
    // Keys and mouse (grid_keys.cpp).
    void Escape();
    void TypeKey(uint16_t Key, UnicodeStringView text);
    bool StartEditing(uint16_t Key);
    void HalveOrDoubleCurrentRow(bool doubling);
    void MovePrintPage(bool forward);
    // The title line's record (ADataRow below 0).
    drawgrid_data_rec TitleRowDataRec(int32_t ACol, int32_t ADataRow) const;
    int32_t OverallRows() const;
    int32_t EntryRows() const;

    TGridViewPort* fView = nullptr;
    TGridOutputPort* fOutput = nullptr;
    TGridApplicationPort* fApplication = nullptr;
    TCellFormatter fCellFormatter;

    int32_t fRowCount = 1;
    int32_t fColCount = 1;
    int32_t fFixedRows = 1;
    int32_t fFixedCols = 1;
    int32_t fRow = 1;
    int32_t fCol = 1;
    int32_t fTopRow = 1;
    int32_t fLeftCol = 1;
    TGridRect fSelection{1, 1, 1, 1};
    std::vector<int32_t> fColWidths;
    int32_t fDefaultColWidth = 64;
    // Heights: fixed rows and data rows have their defaults; rows the user or a key resized are
    // kept apart, so that memory does not grow with the list.
    int32_t fDefaultRowHeight = 20;
    int32_t fFixedRowHeight = 24;
    std::unordered_map<int32_t, int32_t> fRowHeightOverrides;
    int32_t fUpdateCount = 0;
    bool fRefreshPending = false;
    int32_t fRefreshCount = 0;
    TGridCursor fCursor = TGridCursor::crDefault;

    TQBBaseDataClass* fCurrentQBList = nullptr;
    TListType fCurrentListType = 25;
    grid_alternatives fKindOfDisplay = 0;
    std::vector<UnicodeString> header_strings;
    std::vector<UnicodeString> last_header_strings;
    std::unordered_map<int32_t, int32_t> fMergedTitleLines;

    int32_t single_line_height = 20;
    int32_t fPreferredLinesPerRow = 1;
    int32_t fHorizontalConcDisplacement = 0;
    std::unique_ptr<TConcLinePainter> fConcLinePainter;
    TGridFont fFont;
    TGridFont fFixedFont;
    fixed_lang_details_rec32 flanguage;
    TBiDiMode fLanguageBiDiMode = TBiDiMode::bdLeftToRight;
    TBiDiMode fBiDiMode = TBiDiMode::bdLeftToRight;
    TQBoutput fOutputMode = TQBoutput::Screen;

    // Saved positions.
    int32_t FCurrentCol = -1;
    int32_t FCurrentRow = -1;
    int32_t FCurrentTopLeftCol = -1;
    int32_t FCurrentTopLeftRow = -1;
    std::vector<int32_t> FAllColWidths;
    std::unordered_map<int32_t, int32_t> FAllRowHeights;
    bool fRowHeightsSaved = false;

    TKeyPressMode fKeyPressMode = TKeyPressMode::kpmTypeIn;
    Talphabetical_sort fAlphabetical_sort = Talphabetical_sort::as_resort;
    int32_t drag_row = -1;
    int32_t drag_col = -1;
    int32_t fDragStartX = 0;
    int32_t fDragStartY = 0;
    bool fDragging = false;
    bool fHandling_Message = false;
    bool fDraining = false;
    std::deque<int32_t> fPostedCommands;
};

} // namespace phrasel
