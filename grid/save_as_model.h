#pragma once
// The save-as dialog without its window: the state of its check boxes and edits, the rows and
// columns texts it computes, the file type and its extension, and what OK accepts. The Qt dialog
// (ui/save_as_dialog.h) shows this state and tests drive it directly.
//
// The rows text counts grid rows from 0 (title lines, then the heading row, then the entries);
// the columns text counts grid columns from 1. What OK hands to the export are data rows (0 the
// heading row) and 0-based grid columns, the convention of TSaveAsChoices.

#include <cstdint>
#include <functional>
#include <vector>

#include "grid/grid_export.h"
#include "platform/types.h"

namespace phrasel {

class TTMSStylableForm;

// The file types of the browse filter, in filter order.
inline constexpr int32_t kSaveAsFileTypes = 4;

// The filter of the browse dialog, "description|pattern" entries joined by "|".
UnicodeString SaveAsFilter();
// The extension (with its dot) written for a format.
UnicodeStringView SaveAsExtension(TGridExportFormat format);
// The caption of the dialog for a format.
UnicodeStringView SaveAsCaption(TGridExportFormat format);

// "a" when a equals b, else "a-b".
UnicodeString NumberRange(int32_t a, int32_t b);

// Parses a list of numbers and ranges ("0,3-7"), each number minus subtract; false (and out
// empty) when a piece is not a number or a range of two numbers, or a number lies outside
// low..high as typed.
bool ParseNumberList(UnicodeStringView text, int32_t low, int32_t high, int32_t subtract,
                     std::vector<int32_t>& out);

// Keeps the file about to be replaced as its ".BAK" (any older backup removed first). True when
// there was nothing to keep or the backup was made; else false with error naming the files.
bool KeepBackupOf(UnicodeStringView file_name, UnicodeString& error);

class TSaveAsDialogModel {
public:
    // The state of the controls; they persist from one export to the next.
    bool WithNumbers = true;
    bool HeadingsToo = true;
    bool SeparateThousands = true;
    bool ExcludeLemmatised = false;
    bool TabSeparator = true;
    UnicodeString SeparatorText;
    bool SelectedRowsOnly = false;
    bool SelectedColumnsOnly = false;
    UnicodeString RowsText;
    UnicodeString ColumnsText;
    UnicodeString FileName;
    UnicodeString Folder;
    int32_t ConcCharacters = 60;
    TGridExportFormat SaveFormat = TGridExportFormat::Text;

    // Set-up for one export: choices.SaveFormat and choices.FileName are what the command asks for.
    void Setup(const TSaveAsSetup& setup, const TSaveAsChoices& choices);

    // The user picked another file type: the name's extension and the caption follow.
    void FormatChange(TGridExportFormat format);
    // Recomputes the rows (columns) text, after a box of its group changed and at set-up.
    void ComputeRowsText();
    // What the numbers of the rows text stand for, since they count grid rows from 0 ("0 headings,
    // 1-119 entries"; with a title line "0 title lines, 1 headings, 2-120 entries").
    UnicodeString RowsHint() const;
    void ComputeColumnsText();

    UnicodeString Caption() const { return UnicodeString(SaveAsCaption(SaveFormat)); }
    UnicodeStringView HeadingsCaption() const;
    bool ShowsConcCharacters() const { return fListType == 10; }
    int32_t AllRows() const { return fAllRows; }
    int32_t AllColumns() const { return fAllColumns; }

    // OK: checks the name, the rows and the columns, asks before overwriting and keeps the old file
    // as its backup. True with choices filled when the dialog may close; false when it stays open
    // (the user was told why).
    bool Accept(TTMSStylableForm* owner, TSaveAsChoices& choices);

private:
    int32_t fAllRows = 0;
    int32_t fAllColumns = 0;
    int32_t fExtraHeaders = 0;
    TListType fListType = 0;
    TGridRect fSelection;
};

// TSaveAsChoicesPort over the model with no window: the export's tests and batch runs accept what
// the model holds after set-up, optionally changed by a hook.
class TSaveAsModelPort : public TSaveAsChoicesPort {
public:
    TSaveAsDialogModel Model;
    std::function<void(TSaveAsDialogModel&)> OnShow;
    bool ChooseSaveAs(const TSaveAsSetup& setup, TSaveAsChoices& choices) override;
};

} // namespace phrasel
