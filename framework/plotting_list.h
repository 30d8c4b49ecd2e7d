#pragma once
// TQBPlottingList: the base of the dispersion-plot lists (the concordance plot, engine/conc_plot.h,
// and the key-words plot). Each row of such a list holds the hit positions of one text (or set) as
// a TGeneralPlotDataList (framework/plot_data_list.h). The base knows nothing of where the
// rows come from; it keeps the overall-row switch, maps grid rows to entries, puts a row's
// positions into the plot cell, finds the hit nearest to the mouse, steps from hit to hit across
// rows and turns a pixel of the plot cell into a word number.
//
// Rows: with the overall row shown (ShowingOverallLine), data row 0 is the overall row and data
// row r > 0 is entry r - 1; without it data row r is entry r. The owning document keeps the plot
// settings (60 bytes) that the list saves and reads with itself.

#include <cstdint>

#include "framework/cell_data.h"
#include "framework/plot_data_list.h"
#include "framework/result_list.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// What a plotting list needs of the document that owns it.
class TPlottingListOwner {
public:
    virtual ~TPlottingListOwner() = default;
    // The document's plot settings, saved and read with the plot list.
    virtual TPlotSettingsRec& PlotSettings() = 0;
};

// The hit index that stands for the last hit of a row while stepping backwards.
inline constexpr int32_t kLastHitOfRow = -99;
// WordNumFromPlotPixelPosition when the cell has no width.
inline constexpr int32_t kNoPlotPosition = -1;

// A hit found near the mouse or by stepping.
struct TContextHitnumAndWordnum_rec {
    // The hit's context text.
    UnicodeString ctx;
    // Grid row of the hit, 1 = the first data row.
    int32_t grid_row_number = 0;
    // 0-based index of the hit in its row's position list; kLastHitOfRow for the last hit.
    int32_t hitnum = 0;
    // Word position of the hit.
    int32_t wrdnum = 0;

    bool operator==(const TContextHitnumAndWordnum_rec&) const = default;
};

// One candidate of the nearest-hit search: the hit's index in the list and its position.
struct Tbest {
    int32_t n = 0;
    int32_t wdnum = 0;
};

// A position rounded to the nearest whole number, halves to even, kept inside an Int32.
int32_t RoundedPlotPosition(double value);
// position moved from a range of from_words to one of to_words: round(position x (to_words /
// from_words)), the ratio taken as a Single. from_words must be above 0.
int32_t ScaledPlotPosition(int32_t position, int32_t to_words, int32_t from_words);

class TQBPlottingList : public TQBBaseList {
public:
    // The base list with all but APatrao; the overall row is not shown. APatrao (not owned) must
    // outlive the list; it may be nullptr, and the plot settings then neither save nor read.
    TQBPlottingList(TQBBaseListObjectClass TheEntriesClass, TPlottingListOwner* APatrao, int32_t ASignature,
                    bool in_unicode, uint16_t codepg, uint32_t anLCID, TListType AlistType,
                    grid_alternatives AbaseGridKind);

    // 1 while the overall row is shown (the base's row mapping then puts it above the entries).
    int32_t OverallCount() override { return overall_row_wanted ? 1 : 0; }
    // The position list of data row row (0 = the first row shown); nullptr in the base.
    virtual TGeneralPlotDataList* PlotListOfRow(int32_t /*row*/) { return nullptr; }

    // The cell becomes a plot cell holding a copy of every item of list, in list order (none
    // without a list).
    static void PlotDataIntoCell(drawgrid_data_rec& cell, const TGeneralPlotDataList* list);

    // The hit of aList (sorted by position) nearest to wordnum within words_in_file div 100 words,
    // the earlier one on a tie. Found: the hit with GridRownum, also remembered in
    // LastGoodContextHitnumAndWordNumRec. None: an all-zero record, the remembered hit unchanged.
    // plot_width is not used.
    TContextHitnumAndWordnum_rec NearestContextWord(const TGeneralPlotDataList* aList, int32_t words_in_file,
                                                    int32_t wordnum, int32_t plot_width, int32_t GridRownum);
    // Steps from the remembered hit by next (+1 or -1), across rows and over empty ones: the list of
    // the row reached, with the remembered hit's hitnum and grid_row_number (gridrow + 1) moved
    // there and gridrow its data row. nullptr when the rows ran out; the remembered hit then stays
    // where it was.
    TGeneralPlotDataList* NextGeneralPlotList(int32_t next, int32_t& gridrow);

    // The owner's 60-byte plot settings from or to the stream; True when all 60 bytes moved (a
    // short read leaves the settings as they were).
    bool ReadPlotSettings(TQBStream& Stream);
    bool SavePlotSettings(TQBStream& Stream);

    // The word number under pixel_position of a plot cell rect_width pixels wide: the overall
    // row's scale is its list's range of words, another row's words_in_file. kNoPlotPosition for a
    // cell without width.
    static int32_t WordNumFromPlotPixelPosition(const TGeneralPlotDataList& aList, bool IsOverallEntry,
                                                int32_t words_in_file, int32_t pixel_position,
                                                int32_t rect_width);

    bool ShowingOverallLine() const { return overall_row_wanted; }
    void SetShowingOverallLine(bool v) { overall_row_wanted = v; }
    TPlottingListOwner* Patrao() const { return fpatrao; }

    TContextHitnumAndWordnum_rec LastGoodContextHitnumAndWordNumRec;

protected:
    TPlottingListOwner* fpatrao = nullptr;
    bool overall_row_wanted = false;
};

} // namespace phrasel
