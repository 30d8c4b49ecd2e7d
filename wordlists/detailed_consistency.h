#pragma once
// The detailed-consistency list (TDetailedConsistencyList, list type 4, grid kind 5): a word-by-
// text frequency table, one row (TDetailedConsistencyEntry, one TDetailedConsistency_rec) per word
// and one text column per text, each cell the word's frequency in that text, with the word's
// total, the number of texts it occurs in and its most frequent text. The list owns the relations
// list of its texts (TDetailedConsistencyRelationsList, wordlists/detailed_consistency_relations.h);
// a word-list document owns one of each and stores them in a word-list file of list type 4. The
// counting tree that fills both is in wordlists/detailed_consistency_tree.h.
//
// Invariants:
// 1. Every row's freqs holds DetConsistSettings.texts() frequencies: the reader gives every entry
//    that many, FinalUpdate and the writer refuse a row that holds fewer (a row with more writes
//    too many), so no walk of n columns reads past a row's frequencies.
// 2. Column_totals holds n totals (zeros until ComputeColumnTotals computes them); text-column
//    values are taken as percentages of a column total only where that total is positive.
// 3. Grid columns: 0 row number, 1 word, 2 total, 3 texts, 4 lemmas, 5 set; text column c (0-based)
//    is grid column kDetailedConsistencyStandardColumns + c; computed columns follow the n texts.
//
// The stream form is in docs/formats.md ("Detailed-consistency stream").

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/result_list.h"
#include "platform/containers.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "wordlists/detailed_consistency_relations.h"

namespace phrasel {

class TQuillBenchholder;

inline constexpr TListType kDetailedConsistencyType = 4;
inline constexpr grid_alternatives kDetailedConsistencyGridKind = 5;
// The columns of the standard heading set; the text columns follow them.
inline constexpr int32_t kDetailedConsistencyStandardColumns = 6;
// From this list version on the stream holds the relations list, and above it the settings.
inline constexpr int32_t kDetailedConsistencyRelationsVersion = 10;
inline constexpr int32_t kDetailedConsistencySettingsVersion = 11;
// The most texts a stored list may name: every row holds one Int32 per text, and the column
// totals are allocated before any row is read.
inline constexpr int32_t kMaxDetailedConsistencyTexts = 1 << 20;
// Lists of more entries than this show a message while they are sorted again.
inline constexpr int32_t kDetailedConsistencyProgressThreshold = 2048;

// The sort codes of a detailed-consistency list, one per sort level.
enum detailed_consistency_sort_system : uint8_t {
    dc_alphabetical = 0,
    dc_case_sensitive = 1,
    dc_reverse_alphabetical = 2,
    dc_word_length = 3,
    dc_n_files = 4,
    dc_total = 5,
    dc_freq = 6,
    dc_category = 7,
    dc_lemmas = 8,
    dc_customsort = 9,
};
inline constexpr int32_t kDetailedConsistencySortCodes = 10;
using TDetailedWordlistSortArray = std::array<uint8_t, TSortSettings::kLevels>;

// One row of the table.
struct TDetailedConsistency_rec {
    // The text (0-based) in which the word is most frequent.
    int32_t most_frequent_column = 0;
    // The lemma count carried from the word lists.
    int32_t lemma_count = 0;
    // The number of texts, summed from the word lists' entries.
    int32_t n_files = 0;
    // The sum of the frequencies.
    int32_t total = 0;
    // The frequency in each text.
    std::vector<int32_t> freqs;
    UnicodeString w;
};
// The fixed part of an entry's stream form: the four Int32 above.
inline constexpr std::size_t kDetailedConsistencyFixedSize = 16;

class TDetailedConsistencyList;

class TDetailedConsistencyEntry : public TQBBaseListObject {
public:
    TDetailedConsistencyEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TDetailedConsistencyEntry(TQBBaseDataClass* AParent, bool using_Unicode, TDetailedConsistency_rec record);

    // ---- Virtual operations, in slot order ----
    // Zeroes the record.
    void InitData() override;
    // The word is held as UTF-16 already; nothing to convert.
    void ConvertToUnicode(int32_t cp) override;
    // The list's number for the cell (RowNum is the entry's row).
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return fData.total; }
    int32_t GetNTexts() override { return fData.n_files; }
    // Column 1 the word, 5 the category; other columns the list's number for the cell.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Column 1 replaces the word, 5 sets the category; other columns are not set.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The entry form with the number of texts of the list being read or written. False, the entry
    // unchanged, on a short or corrupt form (or a row that does not hold that many frequencies).
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return fData.w; }
    uint32_t WordFrequency() override { return fData.total < 0 ? 0u : static_cast<uint32_t>(fData.total); }
    // The word's length in code points.
    int32_t MyWordLength(bool use_Unicode) override;
    int32_t WordLength(bool use_Unicode) override;

    // The stream form for n texts; EStreamError on a short or corrupt form, or (writing) when the
    // row holds fewer than n frequencies.
    void Read(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t n);
    void Write(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t n) const;

    TDetailedConsistency_rec& Data() { return fData; }
    const TDetailedConsistency_rec& Data() const { return fData; }

private:
    TDetailedConsistencyList* List() const;

    TDetailedConsistency_rec fData;
};

class TDetailedConsistencyList : public TQBBaseList {
public:
    // An empty list of grid kind 5, not Unicode, in the locale and code page of the document's text
    // settings (1252 and 0x0409 without a document), sorted alphabetically ascending, with its
    // empty relations list (Unicode, list type 3, square_n 0). The document is not owned.
    TDetailedConsistencyList(TQBBaseListObjectClass TheEntriesClass, TQuillBenchholder* patrao,
                             int32_t signature, TListType ListType = kDetailedConsistencyType);
    ~TDetailedConsistencyList() override;

    // ---- Virtual operations, in slot order ----
    // With a custom sort list, levels of code 0 take code 9.
    void PrepareToSort() override;
    // The inherited statistics of the columns (with Column_totals zeroed first, so that they are
    // totals of the plain values), then each text column's total into Column_totals, then
    // FinalUpdate(n).
    void ComputeColumnTotals(int32_t divisions) override;
    // The next word of a word cloud, its total as the frequency; a zero item past the end. The
    // cursor always moves on by one.
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // Level 0 code 0, ascending.
    void EnsureAlphabeticalAscendingSort() override;
    // Column 0 the row number, 2 the total, 3 the texts, 4 joined entries + lemma_count, 1 and 5
    // 1.0; text column c the frequency (as a percentage of the word's total when percentages are
    // shown, then of the column total when that is positive); past the texts the computed columns.
    // A negative column, a row outside the list or a row whose total is 0 gives 1.0.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // n, the list body, the settings (version above 10) and the relations (version 10 or above);
    // the settings must name the n the stream starts with. False, with LastReadError(), on the
    // first part that fails; the body may then have been taken over already, so callers read into
    // a fresh list (the word-list document does).
    bool ReadFromStream(TQBStream& Stream) override;
    // The four parts, the list version raised to at least 11 and the relations' to at least 10.
    bool SaveToStream(TQBStream& Stream) override;
    void SetBase(TQBBaseListObject* p, TSortLevel SortStage) override;

    // ---- Detailed-consistency operations ----
    // Level 0..2 sorts by code: level 0 first clears the alphabetical flag and every level's
    // compare; code 0 on level 0 sets main_sort_is_alphabetical (a custom order puts the words
    // elsewhere, where a halving search would miss them); a code above 9 is stored without a compare.
    void SetSortLevel(TSortLevel level, uint8_t code);
    uint8_t SortLevelCode(TSortLevel level) const { return fcurrentsort.at(level); }
    // The compares of the three levels without clearing anything first, then the three codes. Code
    // 0 follows alph_type: 1 reversed word, 2 word length, 3 first-letter case, other alphabetical
    // (the code stored is the one whose compare was installed, so that SetBase gives it its base);
    // a code above 9 sorts alphabetically.
    void SetThreeSorts(int32_t alph_type, uint8_t main, uint8_t second, uint8_t third);
    // The sort code of grid column b for level l: 2 total, 3 texts, 4 lemmas, 5 category; a column of
    // 6 or more the text-column code, storing b - 6 as the level's text column when it is a text;
    // any other column alphabetical.
    uint8_t IntegerToDCSort(int32_t b, TSortLevel l);
    // The list in locale newLCID, sorted (a message for a long list), the progress bars cleared.
    void CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    // For every row: the first of its first `files` texts with the highest value (the frequency, as a
    // share of the column total where that is positive) becomes most_frequent_column (0 when no
    // value is positive), and total := the sum of those frequencies. False, changing nothing, when
    // files is negative or a row holds fewer frequencies.
    bool FinalUpdate(int32_t files);
    // 2 decimals for every numeric heading from the first text column on when percentages are
    // shown, else 0.
    void SetDecimalPlacesForRawOrPercent();
    // A copy of the row's record; false (rec emptied) for a row outside the list.
    bool DetailedConsistencyData(int32_t ARow, TDetailedConsistency_rec& rec) const;
    // The entry of a row; nullptr outside the list.
    TDetailedConsistencyEntry* DetailedEntry(int32_t row) const;
    // The number of texts of the list (the first field of the settings).
    int32_t Texts() const { return DetConsistSettings.texts(); }
    // The number of texts of the stream being read or written, for its entries.
    int32_t TextsBeingStreamed() const { return fTextsStreamed; }
    // The code-0 comparison of an entry against the base word.
    int32_t CompareWords(TQBBaseListObject* Item) const;
    const UnicodeString& LastReadError() const { return fLastReadError; }

    TDetailedConsistencyRelationsList& DetailedConsistencyRelationsList() {
        return *fDetailedConsistencyRelationsList;
    }
    const TDetailedConsistencyRelationsList& DetailedConsistencyRelationsList() const {
        return *fDetailedConsistencyRelationsList;
    }

    // Set by NumericalData: the last text-column value was taken as a share of its column total.
    bool has_col_totals = false;
    // Set by NumericalData: the last text-column value is its row's most frequent text.
    bool most_frequent = false;
    // For each sort level, the text column sort code 6 sorts by.
    std::array<int32_t, TSortSettings::kLevels> current_dc_freqnum{};
    TDetConsistSettings DetConsistSettings;
    std::vector<int32_t> Column_totals;
    // Texts left out while making.
    TQBStringList<> dudfiles;

private:
    TQBBaseListSortCompare CompareOfCode(uint8_t code, TSortLevel level);
    // The frequency of the level's text column, as a percentage of the total when percentages are
    // shown (as the float it then is).
    int32_t LevelFrequency(const TDetailedConsistency_rec& r, TSortLevel level) const;
    float LevelPercentage(const TDetailedConsistency_rec& r, TSortLevel level) const;
    bool ReadFailed(UnicodeStringView why);

    TQuillBenchholder* fpatrao = nullptr;
    std::unique_ptr<TDetailedConsistencyRelationsList> fDetailedConsistencyRelationsList;
    TDetailedWordlistSortArray fcurrentsort{};
    int32_t fTextsStreamed = 0;
    UnicodeString fLastReadError;
};

} // namespace phrasel
