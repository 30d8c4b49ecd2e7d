#pragma once
// The events of the result grid. Every event is a std::function member of the grid; an empty one
// is unassigned, and a command whose event is unassigned does nothing (unless the command table
// says otherwise). The owner (the main window) assigns them; Sender is the grid.

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/cell_data.h"
#include "framework/headings.h"
#include "framework/result_list_parts.h"
#include "grid/grid_input.h"
#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;
struct TV2GeneralPlotDataRec;
struct TTimeLineDataRec;

// Not checked, false, true (the concordance's source-file list declares the same type).
using TtriBool = uint8_t;
// The kind of a new column: 0 a formula, 1 a set column.
using TNewColumnType = uint8_t;
// Whether a new column replaces the column Col_to_delete.
using TDeleteOrKeep = uint8_t;
// What a status-bar report is about: 3 the joined entries of the row, 8 the cell.
using TStatusbarInfoType = int32_t;
inline constexpr TStatusbarInfoType kStatusJoinedEntries = 3;
inline constexpr TStatusbarInfoType kStatusCell = 8;

using TQBAdvStringGridNotifyEvent = std::function<void(TQBAdvStringGrid& Sender)>;
using TQBAdvStringBooleanFunctionEvent = std::function<bool(TQBAdvStringGrid& Sender)>;
using TQBAdvStringBooleanKeyFunctionEvent = std::function<bool(TQBAdvStringGrid& Sender, uint16_t Key)>;
using TQBAdvStringGridSelectionEvent =
    std::function<void(TQBAdvStringGrid& Sender, const TGridRect& Selection)>;
using TQBAdvStringGridTagEvent = std::function<void(TQBAdvStringGrid& Sender, int32_t ATag)>;
using TQBAdvStringGridReportIntegerEvent = std::function<void(TQBAdvStringGrid& Sender, int32_t Value)>;
using TQBAdvStringGridColandRowBoolEvent =
    std::function<bool(TQBAdvStringGrid& Sender, int32_t ACol, int32_t ADataRow)>;
using TQBAdvStringGridColAndRowEvent =
    std::function<void(TQBAdvStringGrid& Sender, int32_t ACol, int32_t ADataRow)>;
using TQBAdvStringGridPosOrNegEvent = std::function<void(TQBAdvStringGrid& Sender, bool pos_or_neg)>;
using TQBAdvStringGridDoOrUndoEvent =
    std::function<void(TQBAdvStringGrid& Sender, int32_t ADataRow, bool pos_or_neg)>;
using TQBAdvStringGridJoinOrUnjoinRowEvent =
    std::function<void(TQBAdvStringGrid& Sender, int32_t ADataRow, bool pos_or_neg, bool DoToAll)>;
using TQBAdvStringGridNewFileEvent = std::function<void(int32_t type_wanted)>;
using TQBAdvStringGridCategoryChangedEvent =
    std::function<void(TQBAdvStringGrid& Sender, int32_t ADataRow, int32_t ACol, uint16_t& Key)>;
using TQBAdvStringGridStringToStringFunctEvent =
    std::function<UnicodeString(TQBAdvStringGrid& Sender, UnicodeStringView aText)>;
using TQBAdvStringGridDataTweakEvent =
    std::function<void(TQBAdvStringGrid& Sender, int32_t ACol, int32_t ADataRow, grid_alternatives aGridKind,
                       bool text_only, drawgrid_data_rec& d)>;
using TQBAdvStringGridGetFilenameEvent = std::function<UnicodeString(TQBAdvStringGrid& Sender)>;
using TQBAdvStringGridGetPlotDataAsStringEvent = std::function<UnicodeString(
    TQBAdvStringGrid& Sender, const std::vector<TV2GeneralPlotDataRec>& plot_data)>;
using TQBAdvStringGridGetSaveAsCharactersEvent = std::function<int32_t(TQBAdvStringGrid& Sender)>;
using TQBAdvStringGridGetTimeLineDataAsStringEvent =
    std::function<UnicodeString(TQBAdvStringGrid& Sender, const TTimeLineDataRec& timeline_data)>;
using TQBAdvStringGridGrowOrShrinkEvent =
    std::function<void(TQBAdvStringGrid& Sender, const TGridRect& Selection, bool growing)>;
using TQBAdvStringGridGridHeadersChangedEvent =
    std::function<void(TQBAdvStringGrid& Sender, const TGrid_header_array& new_headers)>;
using TQBAdvStringGridTryNewColumnEvent =
    std::function<bool(TQBAdvStringGrid& Sender, TNewColumnType ANewColType, UnicodeStringView ATypedString)>;
using TQBAdvStringGridNewColumnEvent = std::function<void(
    TQBAdvStringGrid& Sender, TNewColumnType ANewColType, TDeleteOrKeep keeping, int32_t Col_to_delete)>;
using TQBAdvStringGridSaveToClipboardEvent =
    std::function<void(TQBAdvStringGrid& Sender, TQBClipboardSettings& ClipSettings)>;
using TQBAdvStringGridKeyPressModeChangedEvent =
    std::function<void(TQBAdvStringGrid& Sender, TKeyPressMode NewValue)>;
using TQBAdvStringGridSaveDlgEvent = std::function<void(TQBAdvStringGrid& Sender, bool& OK)>;
using TQBAdvStringGridSaveWithFilenameEvent =
    std::function<bool(TQBAdvStringGrid& Sender, UnicodeStringView Afilename)>;
using TQBAdvStringGridSetSaveAsCharactersEvent = std::function<void(TQBAdvStringGrid& Sender, int32_t n)>;
using TQBAdvStringGridSortEvent = std::function<void(TQBAdvStringGrid& Sender, int32_t AColumn,
                                                     bool IsASetColumn, TtriBool& mainsort_ascending)>;
using TQBAdvStringGridSourceFileReReadEvent =
    std::function<drawgrid_data_rec(TQBAdvStringGrid& Sender, int32_t ACol, int32_t ARow)>;
using TQBAdvStringGridStatusBarMessageEvent =
    std::function<void(TQBAdvStringGrid& Sender, int32_t ARow, int32_t aTotalRows, UnicodeStringView Info,
                       TStatusbarInfoType aType)>;
using TQBAdvStringGridTXTStringEvent = std::function<UnicodeString(TQBAdvStringGrid& Sender)>;
using TQBAdvStringGridTypedinKeyEvent =
    std::function<void(TQBAdvStringGrid& Sender, int32_t ACol, int32_t ADataRow, uint16_t& Key)>;
using TQBAdvStringGridGetPrinterInfoEvent = std::function<TQBPrinter_rec(TQBAdvStringGrid& Sender)>;
// A change of the colour or font of a concordance word, for the owner's log: the new colour on
// its background, the changed item's number (-1: nothing to report) and, when a word was
// changed, the word, its position code and its first and last characters in the line.
struct TColourOrFontChange {
    TColor colour = 0;
    TColor background = 0;
    int32_t number = -1;
    bool with_word = false;
    UnicodeString word;
    int32_t position = 0;
    int32_t starts = 0;
    int32_t ends = 0;
};
// The colour-or-font change and printer-settings change events of the owner.
using TChangeColourOrFontEvent = std::function<void(TQBAdvStringGrid& Sender, const TColourOrFontChange& change)>;
using TPrinterInfoChangeEvent = std::function<void(TQBAdvStringGrid& Sender, const TQBPrinter_rec& info)>;

} // namespace phrasel
