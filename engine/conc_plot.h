#pragma once
// The dispersion plot of a concordance: where the hits fall in the texts. One row per source text
// and search word (or, once the user chose sets, per set of texts and set of search words); each
// row holds the hits' word positions (a TGeneralPlotDataList), the number of hits, the words of its
// text, the hits per 1,000 words and a dispersion value. An overall row above the rows pools every
// hit on the scale of the largest text. The rows are a TConcPlotList (list type 12) of
// TConcordancePlotEntry; the list derives from TQBPlottingList (framework/plotting_list.h), which
// steps from hit to hit and finds the hit under the mouse.
//
// Computing (ComputeConcPlot, in the frame of engine/derived_lists.h):
// 1. Each undeleted line whose text number and search-word number are in range finds its row
//    slot: PlotRowIndex(text group, search-word group), where the groups are the text and the
//    search word themselves, or with sets the first set that lists each (a line outside every set
//    is in no slot). There is one slot per pair of groups: slots are allocated and indexed with the
//    same numbers of groups.
// 2. With sets, a slot's labels gather the names of its texts and search words (each name once,
//    separated by " ,") until a label has 20 characters; it then names its set by the members'
//    numbers ("Texts 1-3,5") and grows no more.
// 3. Every hit goes into the overall row at round(word_num x largest / its text's words), and into
//    its slot at word_num (with sets, rescaled to the largest text met in the slot).
// 4. Slots with hits become rows in slot order, each list sorted by position with its dispersion.
//
// Record and stream (docs/formats.md, "Concordance plot list"): the first 52 bytes of the 64-byte
// TVersion21PlotEntryRec are written field by field, then the two labels and the position list.
// The saved list is followed by the overall row and the plot settings; a file read back keeps the
// overall row it stored, so a saved plot shows the figures it was saved with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/plot_data_list.h"
#include "framework/plotting_list.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TConcordanceList;
class TSearchWordItems;

inline constexpr TListType kConcPlotListType = 12;
// The standard columns of list type 12: row, label, words, hits, per 1,000, dispersion, plot.
inline constexpr int32_t kConcPlotStandardColumns = 7;
// A computed plot is of version 21 at least; a written one of 22 (it carries the plot settings).
inline constexpr int32_t kConcPlotComputedVersion = 21;
inline constexpr int32_t kConcPlotListVersion = 22;
// The first list version whose files hold the overall row; from 15 on the rows are in the 52-byte
// form; from 21 on a row stores its search-word label.
inline constexpr int32_t kConcPlotOverallRowVersion = 16;
inline constexpr int32_t kConcPlotFixedRowVersion = 15;
inline constexpr int32_t kConcPlotSearchWordLabelVersion = 21;
// Up to this version, the old rows hold their label as an 8-bit short string.
inline constexpr int32_t kConcPlotShortStringVersion = 11;

// Text and search-word numbers of rows that are not one text or search word.
inline constexpr int32_t kPlotNumberNone = -1; // the overall row, and old rows that kept no number
inline constexpr int32_t kPlotNumberSet = -2;  // a row of sets
// The divisions of rows from files before version 15.
inline constexpr int32_t kOldPlotDivisions = 8;
// A set row's label stops growing at this many characters.
inline constexpr std::size_t kPlotLabelLimit = 20;

// ---- The records ---------------------------------------------------------------------------------

inline constexpr std::size_t kPlotEntryRecSize = 64;
inline constexpr std::size_t kPlotEntryStoredSize = 52;
inline constexpr std::size_t kOldPlotEntryHeadSize = 12;
inline constexpr std::size_t kOldPlotEntryNumbersSize = 8;

// One plot row (the 64-byte record of the stored layout; its texts and its list as values).
struct TVersion21PlotEntryRec {
    float dispersion_value = 0;          // +0: ComputedDispersion of the row's hits
    int32_t divisions = 0;               // +4: divisions of the text used by the dispersion
    int32_t hits = 0;                    // +8
    int32_t words_in_file = 0;           // +12: the text's words; a set row: its largest text's;
                                         //      the overall row: all texts' words
    int32_t plot_file_number = 0;        // +16: 1-based source text; kPlotNumberSet, kPlotNumberNone
    int32_t plot_search_word_number = 0; // +20: 0-based search word; kPlotNumberSet, kPlotNumberNone
    std::array<uint8_t, 24> spare{};     // +24, carried unchanged (the overall row's range: below)
    bool IsOverallEntry = false;         // +48
    std::array<uint8_t, 3> spareB{};     // +49 (spareB2..spareB4), carried unchanged
    UnicodeString plot_filename;         // +52: the row's text label
    UnicodeString plot_sw_string;        // +56: the row's search-word label
    // +60: the hit positions, sorted by position (owned by the row; nullptr before the first hit).
    std::unique_ptr<TGeneralPlotDataList> general_PlotEntryList;
};

// The overall row keeps the range of words of its positions (the largest text's words, which the
// position list's stream does not hold) in its first four reserved bytes (record bytes 24..27, an
// Int32); rows and files that did not store it hold 0 there.
inline constexpr std::size_t kOverallRangeSpareIndex = 0;
int32_t OverallRangeOfWords(const TVersion21PlotEntryRec& rec);
void SetOverallRangeOfWords(TVersion21PlotEntryRec& rec, int32_t words);

// The stored 52 bytes, written field by field.
using TPlotEntryRecordBytes = TFixedRecord<kPlotEntryStoredSize>;
TPlotEntryRecordBytes EncodePlotEntryRecord(const TVersion21PlotEntryRec& rec);
// The numbers, the flag and the reserved bytes; the texts and the list of rec are left as they are.
void DecodePlotEntryRecord(const TPlotEntryRecordBytes& bytes, TVersion21PlotEntryRec& rec);

// A row of files before version 15: 12 bytes (dispersion, hits, words), then, when the words were
// stored negative, the two numbers; the label; the positions.
struct TVersion_0_to14_PlotEntryRec {
    float dispersion_value = 0;
    int32_t hits = 0;
    int32_t words_in_file = 0;
    int32_t file_number = kPlotNumberNone;
    int32_t search_word_number = kPlotNumberNone;
    UnicodeString filename;
};

// ---- The plot choices --------------------------------------------------------------------------

// The plot options of the document (a 28-byte record; its known parts as values): the sets the
// user chose in the plot settings and how rows are grouped.
inline constexpr std::size_t kConcplotChoicesSize = 28;
class TConcplotChoices : public TFixedRecord<kConcplotChoicesSize> {
public:
    // Byte 8: a copy of the concordance settings' byte 1782.
    uint8_t option_8() const { return Get<uint8_t>(8); }
    void Setoption_8(uint8_t v) { Set<uint8_t>(8, v); }

    // Each set lists the 0-based numbers of its source texts.
    std::vector<std::vector<int32_t>> file_sets;
    // Each set lists 0-based search-word numbers.
    std::vector<std::vector<int32_t>> search_word_sets;
    // Rows are grouped by text and labels begin with the text; else by search word.
    bool files_first = true;
};
static_assert(sizeof(TFixedRecord<kConcplotChoicesSize>) == kConcplotChoicesSize);

// ---- What the list needs of its document ---------------------------------------------------------

class TConcPlotDocumentFace : public TPlottingListOwner {
public:
    // The source texts (1-based numbers, as lines name them): their count, full names and words
    // (-1 until read).
    virtual int32_t SourceFileCount() const = 0;
    virtual UnicodeString SourceFileName(int32_t filename_num) const = 0;
    virtual int32_t SourceFileWords(int32_t filename_num) const = 0;
    // The document's distinct typed search words (a line's sw_number indexes them).
    virtual TSearchWordItems& DocumentSearchWords() = 0;
    virtual const TConcplotChoices& PlotOptions() const = 0;
    virtual uint16_t TextCodepage() const = 0;
    virtual uint32_t TextLCID() const = 0;
};

// ---- Sorts ---------------------------------------------------------------------------------------

enum TDispersionSort : uint8_t {
    disp_by_filename,
    disp_by_words_in_file,
    disp_by_hits,
    disp_by_dispersion,
    disp_by_per_1000,
    disp_by_first_plot_entry,
    disp_by_last_plot_entry,
    disp_by_set,
};
inline constexpr int32_t kDispersionSortKinds = 8;

// ---- The entry -----------------------------------------------------------------------------------

class TConcordancePlotEntry : public TQBBaseListObject {
public:
    TConcordancePlotEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    // The entry takes the record (and its position list) over.
    TConcordancePlotEntry(TQBBaseDataClass* AParent, TVersion21PlotEntryRec d, bool using_Unicode);

    // An all-zero record without a position list.
    void InitData() override { data = TVersion21PlotEntryRec{}; }
    // Empties the position list (which stays), zeroes the 52 stored bytes and both labels.
    void Clear();
    // The list's NumericalData(ColNum, RowNum).
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // The form of the version of the list being read (docs/formats.md); the entry is replaced only
    // when everything was read. False, catching every exception, otherwise.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    // Always the current form. False when a write failed.
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;

    TVersion21PlotEntryRec data;
};

// ---- The list ------------------------------------------------------------------------------------

class TConcPlotList : public TQBPlottingList {
public:
    // The base list in 8-bit storage with the document's code page and locale, grid kind 2, and an
    // empty overall row (8 divisions). The document must be given (std::invalid_argument otherwise)
    // and outlive the list.
    TConcPlotList(TQBBaseListObjectClass TheEntriesClass, TConcPlotDocumentFace* patrao, int32_t signature,
                  TListType ListType = kConcPlotListType);

    // The record of data row ARow: with the overall row shown, row 0 is the overall row and row
    // r > 0 entry r - 1; without it row r is entry r. EAssertionFailed outside the rows.
    const TVersion21PlotEntryRec& CPlotDatum(int32_t ARow) const;
    TVersion21PlotEntryRec& CPlotDatum(int32_t ARow);
    // nullptr outside 0 .. Count + OverallCount - 1.
    TGeneralPlotDataList* PlotListOfRow(int32_t row) override;

    // The row label: the text part and the search-word part, in the order files_first says, with
    // one blank between. Rows of files before version 21 take the search word's own text when the
    // document has several.
    UnicodeString FilenameWithSW(const TVersion21PlotEntryRec& d) const;
    // The full name of the row's source text; empty when it names none.
    UnicodeString FullFilenameFromPlot(const TVersion21PlotEntryRec& d) const;

    // Stores the kind and binds its compare as the only level.
    void SetSort(TDispersionSort to_);
    TDispersionSort CurrentSort() const { return fcurrentsort; }
    void EnsureAlphabeticalAscendingSort() override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;

    // Rebuilds the overall row from the rows, each row's hits on the scale of the largest row and
    // the words of each text counted once (a text with rows for several search words too); the
    // overall row is shown when the rows are of several texts or several search words.
    void RecomputeOverallEntry();
    // The overall row becomes empty (no hits, a new empty position list of the divisions).
    void ResetOverallEntry(int32_t divisions);

    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // The saved list (version at least 22), the overall row, the plot settings. False when any part
    // failed.
    bool SaveToStream(TQBStream& Stream) override;
    // The saved list, then (from version 16) the overall row, then (from 22) the plot settings.
    // A file that stored an overall row keeps it: it is shown when the list has more than one row
    // or the overall row holds hits that no row holds. Older files get it rebuilt from the rows.
    // The list and its overall row stay as they were on a short or corrupt stream.
    bool ReadFromStream(TQBStream& Stream) override;

    TConcordancePlotEntry* PlotEntry(int32_t row) const;
    TConcordancePlotEntry& OverallPlotEntry() { return *fOverallPlotEntry; }
    const TConcordancePlotEntry& OverallPlotEntry() const { return *fOverallPlotEntry; }
    TConcPlotDocumentFace& Document() const { return *fDocument; }

    int32_t words_in_all_relevant_files = 0;
    int32_t words_in_largest_file = 0;

private:
    int32_t CompareOfKind(TDispersionSort kind, TConcordancePlotEntry& e);

    TConcPlotDocumentFace* fDocument = nullptr;
    std::unique_ptr<TConcordancePlotEntry> fOverallPlotEntry;
    TDispersionSort fcurrentsort = disp_by_filename;
};

// ---- The computation -----------------------------------------------------------------------------

// The hits per 1,000 words of a row; -1 for a row without words.
float HitsPer1000(int32_t hits, int32_t words);

// The labels of the plot's texts: of each path the fewest of its last folders and its file name
// (without extension) that no other path shares, so that rows of texts of the same name in
// different folders tell apart ("humanities/paper_001", "science/paper_001"); a path the same as
// another keeps all of it.
std::vector<UnicodeString> DistinctFileLabels(const std::vector<UnicodeString>& paths);

// Fills list from the lines (see the header comment). With After_Options_Chosen, the rows are the
// document's sets. True when the list has rows and the computation walked every line; work_done
// is set only then. Without source texts or lines the list is left empty and work_done as it was
// (False); without search words it throws std::runtime_error ("ComputePlot error: no
// search-words").
bool ComputeConcPlot(TConcPlotList& list, TConcordanceList& lines, bool After_Options_Chosen,
                     bool& work_done);
// The same with the ruler's divisions given (PlotDivisionsOfTheSettings): it reads no setting, so
// that it can run on a thread of its own while nothing changes the lines, the list or the document.
bool ComputeConcPlot(TConcPlotList& list, TConcordanceList& lines, bool After_Options_Chosen,
                     int32_t ruler_divisions, bool& work_done);
// The divisions of the ruler and plot settings.
int32_t PlotDivisionsOfTheSettings();

} // namespace phrasel
