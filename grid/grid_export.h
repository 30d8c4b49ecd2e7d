#pragma once
// Saving what a grid shows: plain text with a column separator, XML, an .xlsx workbook or RTF.
// Every format shares one walk over the chosen rows and columns: for each written cell the grid
// fetches the list's record and formats it as the screen shows it (DecimalFormatIt); the format
// decides what to do with prefix, text and suffix. The walk yields and reports progress once per
// row, and stops when the stop level rises above 1.
//
// Every export is atomic: the file is written to a temporary file and moved over the target only
// when the whole walk and every write succeeded. A stopped or failed export keeps the old file,
// reports the stop or the error and offers nothing; a saved one offers to open the file.
//
// The choices come from the save-as dialog through TSaveAsChoicesPort, which the dialog (ui/)
// implements and tests script.

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/grid_ports.h"
#include "grid/result_grid.h"
#include "grid/sheet_cells.h"
#include "platform/timeline_data.h"
#include "platform/types.h"

namespace phrasel {

// What the save-as dialog hands over. Columns are grid columns; Rows are data rows (0 the heading
// row, 1 on the list's rows), both ascending. An empty Columns (Rows) means every column (row)
// from FirstColumn to LastColumn (FirstRow to LastRow).
struct TSaveAsChoices {
    TGridExportFormat SaveFormat = TGridExportFormat::Text;
    UnicodeString FileName;
    bool SeparateThousands = true;
    std::vector<int32_t> Columns;
    std::vector<int32_t> Rows;
    int32_t FirstColumn = 0;
    int32_t LastColumn = 0;
    int32_t FirstRow = 0;
    int32_t LastRow = 0;
    UnicodeString ColumnSeparator = u"\t";
    int32_t SaveAsConcCharacters = 60;
};

// What the dialog is set up with.
struct TSaveAsSetup {
    int32_t SaveAsCharacters = 60;
    // The folder to start in: the owner's initial folder the first time, then the last one used.
    UnicodeString Folder;
    TGridRect Selection;
    int32_t ColCount = 0;
    int32_t RowCount = 0;
    TListType ListType = 0;
    int32_t TitleLines = 0;
};

// The save-as dialog as the export sees it.
class TSaveAsChoicesPort {
public:
    virtual ~TSaveAsChoicesPort() = default;
    // Shows the dialog with choices as its starting state (SaveFormat the format asked for,
    // FileName the grid's file without its extension); true when the user confirmed, choices then
    // holding the answers.
    virtual bool ChooseSaveAs(const TSaveAsSetup& setup, TSaveAsChoices& choices) = 0;
};

enum class TExportResult : uint8_t { Saved, Cancelled, Stopped, Failed };

class TGridExporter {
public:
    // dialog may be nullptr: GotSaveAsChoices then answers false, the Save... calls still work
    // from Choices().
    TGridExporter(TQBAdvStringGrid& grid, TSaveAsChoicesPort* dialog);

    // Shows the dialog for the format; true when the user confirmed a writeable destination (an
    // unwriteable folder is reported). Sets the grid's thousands separation, clears the stop
    // level and reports a changed number of characters per concordance line.
    bool GotSaveAsChoices(TGridExportFormat defaultFormat);
    TSaveAsChoices& Choices() { return fChoices; }

    // The dialog, then the export in the format the user chose there.
    TExportResult Export(TGridExportFormat defaultFormat);
    TExportResult SaveInChosenFormat();
    TExportResult SaveToTXT(UnicodeStringView Filename);
    TExportResult SaveToXML(UnicodeStringView Filename);
    TExportResult SaveToXLS(UnicodeStringView Filename);
    TExportResult SaveToRTF(UnicodeStringView Filename);

    // The error of the last failed export, naming the file.
    const UnicodeString& LastError() const { return fError; }

    // The whole timeline, whose periods label the timeline columns of a workbook (list type 20).
    std::shared_ptr<const TTimeLineDataRec> OverallTimeLineData;
    // Rows per worksheet: the .xlsx limit; rows beyond it continue on further sheets.
    int64_t SheetHeight = kSheetMaxRows;
    // The sheet row of the heading row of the last workbook: after the statistics block when
    // the list's column statistics are computed and shown (divisions + 9), else 2.
    int32_t BottomOfDescriptives() const { return fBottomOfDescriptives; }

private:
    friend class TExportWalk;
    TExportResult Finish(TExportResult result, UnicodeStringView Filename);

    TQBAdvStringGrid& fGrid;
    TSaveAsChoicesPort* fDialog;
    TSaveAsChoices fChoices;
    bool fDialogShown = false;
    UnicodeString fFolder;
    UnicodeString fError;
    int32_t fBottomOfDescriptives = 2;
};

// Quotes a text-export field as CSV does when it holds the separator, a double quote or a line
// break (quotes doubled); a tab separator writes fields as they stand, with tabs and line breaks
// inside a field turned into spaces.
void AppendTextField(UnicodeString& out, UnicodeStringView field, UnicodeStringView separator);
// Appends text escaped for XML character data or attributes; characters XML 1.0 does not allow
// (most control characters, lone surrogates, U+FFFE and U+FFFF) become U+FFFD.
void AppendXMLEscaped(UnicodeString& out, UnicodeStringView text);
// A valid XML element name made from a heading: letters, digits, "_", "-" and "." kept, other
// characters "_", a leading digit, "-" or "." prefixed with "_"; "field" when empty.
UnicodeString XMLElementName(UnicodeStringView heading);

} // namespace phrasel
