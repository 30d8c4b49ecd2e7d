#pragma once
// The key-words plot list (TKWPlotList, list type 11, grid kind 16): one row per key word of
// keyness 0 or more in the single source text of a key-words result, with where its hits fall (a
// TGeneralPlotDataList), their dispersion, the word's keyness, its hits and its links to other key
// words (wordlists/keyword_links.h); above the rows an overall row pools the hits of every key word.
// The list derives from TQBPlottingList (framework/plotting_list.h), which maps grid rows to entries
// (with the overall row shown, grid row 0 is the overall row and row r > 0 entry r - 1).
//
// ComputePlots (wordlists/keyword_plot_run.h) fills the list from a one-text concordance of the key
// words. The stream forms of the list and its entries are in docs/formats.md ("Key-words plot list").

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/plot_data_list.h"
#include "framework/plotting_list.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/tool_names.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr TListType kKWPlotListType = 11;
inline constexpr grid_alternatives kKWPlotGridKind = 16;
// The standard columns: row, key word, dispersion, keyness, links, hits, plot.
inline constexpr int32_t kKWPlotStandardColumns = 7;
// The version a list is written with (it carries the overall row and the plot settings).
inline constexpr int32_t kKWPlotListVersion = 17;
// From version 15 on entries hold the 60-byte record; from 16 on the overall row follows the list.
inline constexpr int32_t kKWPlotLongRecordVersion = 15;
inline constexpr int32_t kKWPlotOverallRowVersion = 16;
// The divisions of entries from files before version 15.
inline constexpr int32_t kKWPlotOldDivisions = 8;

inline constexpr std::size_t kKWPlotRecordSize = 60;
inline constexpr std::size_t kKWPlotOldRecordSize = 20;

// The sort kinds of the plot list.
enum keyword_plot_sort_system : uint8_t {
    by_KW = 0,
    by_KWdispersion = 1,
    by_KWKeyness = 2,
    by_links = 3,
    by_hits = 4,
    by_firstplotposition = 5,
    by_category = 6,
};
inline constexpr int32_t kKWPlotSortKinds = 7;
// The display name of a sort kind; empty outside 0..6.
UnicodeStringView KWPlotSortName(int32_t kind);

// One plot row: the numbers (the first 60 bytes of the stored layout), the word and the hits.
struct TKWPlot_entry_rec {
    float keyness = 0;          // +0, 0 in the overall row
    float dispersion = 0;       // +4
    int32_t divisions = 0;      // +8
    int32_t links = 0;          // +12, co-occurrences counted by ComputeAllLinks
    int32_t words_in_file = 0;  // +16
    int32_t hits = 0;           // +20
    bool IsOverallEntry = false; // +24
    uint8_t spareB2 = 0;        // +25..27, carried unchanged
    uint8_t spareB3 = 0;
    uint8_t spareB4 = 0;
    TFixedRecord<32> spare;     // +28..59, carried unchanged
    UnicodeString w;
    // The hit positions (word numbers), owned by the row.
    std::unique_ptr<TGeneralPlotDataList> plot_positions;
};

using TKWPlotRecordBytes = TFixedRecord<kKWPlotRecordSize>;
TKWPlotRecordBytes EncodeKWPlotRecord(const TKWPlot_entry_rec& rec);
// The numbers and flags of rec; its word and hits are left as they are.
void DecodeKWPlotRecord(const TKWPlotRecordBytes& bytes, TKWPlot_entry_rec& rec);

class TKWPlotList;

class TKWPlotEntry : public TQBBaseListObject {
public:
    TKWPlotEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    // The entry takes the record (and its hit list) over.
    TKWPlotEntry(TQBBaseDataClass* AParent, TKWPlot_entry_rec d, bool using_Unicode, bool IsOverall);

    void InitData() override { data = TKWPlot_entry_rec{}; }
    // The word and the hits go; the hit list itself stays.
    void ClearData();
    // The value of a column from this entry's own record (RowNum is the entry's row; computed
    // columns are asked of the list at the grid row that shows this entry).
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // Column 1 the word; other columns empty / not set.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The form of the version being read; the entry changes only when everything was read.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return data.w; }
    int32_t WordLength(bool use_Unicode) override;
    const UnicodeString& ThisListsMainWordAsString() const { return data.w; }

    TKWPlot_entry_rec data;
};

class TKWPlotList : public TQBPlottingList {
public:
    // An empty Unicode list of type 11 with the owner's code page and locale, sorted by keyness,
    // with an empty overall row of the settings' ruler divisions. patrao (not owned) may be
    // nullptr; the plot settings then neither save nor read.
    TKWPlotList(TPlottingListOwner* patrao, uint16_t codepage, uint32_t lcid, int32_t signature = kToolKeyWords);

    // The record of grid row ARow (row 0 the overall row when it is shown). EAssertionFailed
    // outside the rows.
    const TKWPlot_entry_rec& PlotData(int32_t ARow) const;
    TKWPlot_entry_rec& PlotData(int32_t ARow);
    TKWPlotEntry* PlotEntry(int32_t index) const;
    // The word of entry index; empty outside the entries.
    UnicodeString PlotRowWord(int32_t index) const;
    TGeneralPlotDataList* PlotListOfRow(int32_t row) override;

    void SetSort(keyword_plot_sort_system to_);
    keyword_plot_sort_system CurrentSort() const { return fcurrentsort[0]; }

    // The value of column ACol for a record shown at grid row ARow.
    float ValueOf(const TKWPlot_entry_rec& r, int32_t ACol, int32_t ARow);

    TWordFreqAndSourceNum GetNextCloudDatum() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // The base stream, then (from version 16) the overall row, then (from 17) the plot settings.
    // The overall row is replaced only when it was read in full.
    bool ReadFromStream(TQBStream& Stream) override;
    // Version raised to 17: the base stream, the overall row and the plot settings.
    bool SaveToStream(TQBStream& Stream) override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;

    // The overall row from the rows: word "Overall", the sum of their hits, the largest of their
    // words, every hit position merged and sorted on that range, and the dispersion of the merge.
    void ComputeOverallEntry(int32_t divisions);
    // The overall row becomes empty: no word, no hits, a new hit list of divisions.
    void ResetOverallEntry(int32_t divisions);
    TKWPlotEntry& OverallPlotEntry() { return *fOverallPlotEntry; }
    void SetOverallPlotEntry(std::unique_ptr<TKWPlotEntry> e) { fOverallPlotEntry = std::move(e); }

    bool sw_limit_reached = false;
    int32_t words_in_file = 0;

private:
    int32_t CompareWord(TKWPlotEntry& e) const;
    int32_t CompareOfKind(keyword_plot_sort_system kind, TKWPlotEntry& e);

    std::unique_ptr<TKWPlotEntry> fOverallPlotEntry;
    std::array<keyword_plot_sort_system, 3> fcurrentsort{by_KWKeyness, by_KW, by_KW};
};

} // namespace phrasel
