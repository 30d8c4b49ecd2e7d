#pragma once
// The timeline: how the hits of a document spread over time by the dates of their texts. The span
// from the first period (that of the earliest dated text with a hit) to the last (that of the
// latest) is cut into periods of the unit the settings give (day to century, platform/dates.h);
// for each search word and for all of them together, a TTimeLineDataRec (platform/timeline_data.h)
// keeps per period the hits and the running words of the texts that gave them, with totals, hits
// per 1,000 words and the dispersion of the hits over the periods. The rows are a TTimelineList
// (list type 20, grid kind 10) of TTimeLineEntry in search-word order; the overall row is held
// apart (OverallTimeLineEntry) and shown as grid row 1 when the list has two rows or more.
//
// Counting (ComputeTimelineList, in the frame of engine/derived_lists.h):
// 1. A line counts when its text is one of the source files and its search word one of the
//    document's; a text's date is its source file's day number, 0 meaning undated.
// 2. The hits of each text and search word are counted while the lines are walked, and the
//    earliest and latest date of a text with hits are noted; a date before the year -4000 does
//    not move the earliest, an undated text moves neither.
// 3. At the end the periods run from StartOfPeriod(earliest) to EndOfPeriod(latest). With no
//    dated text the earliest stays after the latest: the timeline is then empty (no rows, no
//    periods). Each text's hits go to the period of its date; its words count once in its
//    row's total and period per search word, and once in the overall total and the overall
//    period (whatever the number of its search words). Undated texts and texts outside the
//    periods count in no period; UndatedTexts says how many of the run's texts had no date.
// 4. The texts of the run that gave no hit add their words to the overall total and, when their
//    date falls in a period, to that period's overall words.
//
// Stream (docs/formats.md, "Timeline list"): the saved list of the rows, then the overall row as
// one more entry. An entry: Int32 n, the record's 109 fixed bytes, the search word, n pairs of
// UInt32 (hits, words). Every count read is checked before anything is allocated.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/result_list.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/timeline_data.h"
#include "platform/types.h"

namespace phrasel {

class TConcordanceList;
class TSearchWordItems;

inline constexpr TListType kTimelineListType = 20;
inline constexpr grid_alternatives kTimelineGridKind = 10;
// Row number, search word, words, hits, per 1,000, dispersion, the chart; then set and computed
// columns.
inline constexpr int32_t kTimelineStandardColumns = 7;
inline constexpr int32_t kTimelineChartColumn = 6;

// ---- The record ------------------------------------------------------------------------------

// The record's size in the stored layout and its fixed part, written as it stands.
inline constexpr std::size_t kTimeLineDataRecSize = 117;
inline constexpr std::size_t kTimeLineFixedSize = 109;
inline constexpr std::size_t kTimeLineReservedOffset = 45;
static_assert(kTimeLineReservedOffset + std::tuple_size_v<decltype(TTimeLineDataRec::reserved)> ==
              kTimeLineFixedSize);
// The size of one period's pair in the stream.
inline constexpr std::size_t kTimeLinePairSize = 8;

// The fixed part, field by field at its offsets (docs/formats.md).
using TTimeLineFixedBytes = TFixedRecord<kTimeLineFixedSize>;
TTimeLineFixedBytes EncodeTimeLineFixedPart(const TTimeLineDataRec& rec);
// The fixed fields of rec from the bytes; period_counts and search_word are left as they are.
void DecodeTimeLineFixedPart(const TTimeLineFixedBytes& bytes, TTimeLineDataRec& rec);

// ---- What the list needs of its document -------------------------------------------------------

class TTimelineDocumentFace {
public:
    virtual ~TTimelineDocumentFace() = default;
    // The document's distinct typed search words (a line's sw_number indexes them).
    virtual TSearchWordItems& DocumentSearchWords() = 0;
    // The source files: how many, and the words (-1 unknown) and the date (a day number, 0 none)
    // of the 1-based number.
    virtual int32_t SourceFileCount() const = 0;
    virtual int32_t SourceFileWords(int32_t filename_num) const = 0;
    virtual double SourceFileDate(int32_t filename_num) const = 0;
    // The texts of the run that gave no line: how many, and the date and words of text k.
    virtual int32_t UnusedTextCount() const = 0;
    virtual double UnusedTextDate(int32_t k) const = 0;
    virtual int32_t UnusedTextWords(int32_t k) const = 0;
    virtual uint16_t TextCodepage() const = 0;
    virtual uint32_t TextLCID() const = 0;
};

// ---- Sorts ---------------------------------------------------------------------------------------

enum TTimelineSort : uint8_t {
    tls_searchword,
    tls_wordcount,
    tls_hits,
    tls_hitsper1000,
    tls_dispersion, // equal dispersions by search word
    tls_by_set,
};

// ---- The entry -----------------------------------------------------------------------------------

class TTimeLineEntry : public TQBBaseListObject {
public:
    TTimeLineEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TTimeLineEntry(TQBBaseDataClass* AParent, TTimeLineDataRec d, bool using_Unicode);
    ~TTimeLineEntry() override { Clear(); }

    void InitData() override { data = TTimeLineDataRec{}; }
    // Every field zero, no periods, no search word.
    void Clear() { data = TTimeLineDataRec{}; }
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return data.search_word; }
    uint32_t WordFrequency() override { return data.hits; }
    // dispersion := DispersionValue (platform/statistics.h) of the per-period hits.
    void ComputeDispersion();
    // The entry is cleared first; True only when the count, the fixed part, the search word and
    // every pair were read whole. False, catching every exception, otherwise.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;

    TTimeLineDataRec data;
};

// ---- The list ------------------------------------------------------------------------------------

class TTimelineList : public TQBBaseList {
public:
    // The base list in 8-bit storage with the document's code page and locale, grid kind 10, sorted
    // by search word; the overall row all zero. The document must be given (std::invalid_argument
    // otherwise) and outlive the list.
    TTimelineList(TQBBaseListObjectClass TheEntriesClass, TTimelineDocumentFace* patrao, int32_t signature,
                  TListType ListType = kTimelineListType);

    // The record of a data row: with two rows or more row 0 is the overall row and row r entry
    // r - 1, otherwise row r is entry r; an all-zero record outside them.
    const TTimeLineDataRec& TimeLineData(int32_t ARow) const;
    TTimeLineEntry* Timeline(int32_t row) const;
    // The entry index of a data row (-1 for the overall row and outside the entries).
    int32_t EntryOfRow(int32_t ARow) const;

    // ComputeDispersion of every row, then of the overall row.
    void ComputeDispersion();
    // Binds level 0 to the kind (the dispersion sort binds level 1 to the search word too).
    void SetSort(TTimelineSort to_);
    TTimelineSort CurrentSort() const { return fcurrentsort; }

    int32_t OverallCount() override { return Count() >= 2 ? 1 : 0; }
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;
    void EnsureAlphabeticalAscendingSort() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // The saved list, then the overall row; True when both were read (written) whole. A short or
    // corrupt list part leaves the list as it was; a short overall row leaves it empty.
    bool ReadFromStream(TQBStream& Stream) override;
    bool SaveToStream(TQBStream& Stream) override;

    TTimelineDocumentFace& Document() const { return *fpatrao; }

    // Held apart from the rows; computed and saved with them.
    std::unique_ptr<TTimeLineEntry> OverallTimeLineEntry;
    // The texts of the last computation that had no date (counted in no period).
    int32_t UndatedTexts = 0;

private:
    int32_t CompareOfLevel(TSortLevel level, TTimeLineEntry& e);

    TTimelineDocumentFace* fpatrao = nullptr;
    TTimelineSort fcurrentsort = tls_searchword;
};

// ---- The computation -----------------------------------------------------------------------------

// Fills list from the lines (see the header comment) with the period unit of the settings: True
// when the list has rows and the computation finished; work_done is set only when it finished.
// An empty line list empties the list and its overall row, leaves work_done as it was and answers
// True.
bool ComputeTimelineList(TTimelineList& list, TConcordanceList& lines, bool& work_done);
// The same with the period unit given (GetTimeLinePlotBase): it reads no setting, so that it can
// run on a thread of its own while nothing changes the lines, the list or the document.
bool ComputeTimelineList(TTimelineList& list, TConcordanceList& lines, uint8_t period_unit, bool& work_done);

} // namespace phrasel
