#pragma once
// The key-words database (TKWDBList, list type 2, grid kind 12): the key words of many key-words
// lists, one list per text, gathered into one list. For every key word it keeps the texts in which
// it was key (1-based text numbers, ascending) and its frequency in each; from these it computes
// the key word's associates (other key words key in the same texts, with a statistic of how
// strongly they go together: TKWDBAssociateList, list type 15) and its related clusters (other
// key words that contain it as a whole word). While it is built, the key words are counted in a
// TKWDBTree. The list is shown in two grids (the database and the associates of the chosen key
// word) and can be exported as text (keywords_database_export.cpp).
//
// The stream of the database is in docs/formats.md ("Key-words database stream").

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "documents/text_statistics.h"
#include "documents/tool_document.h"
#include "framework/counting_tree.h"
#include "framework/result_list.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TKeyWordList;

inline constexpr TListType kKWDBListType = 2;
inline constexpr grid_alternatives kKWDBGridKind = 12;
inline constexpr TListType kKWDBAssociateListType = 15;
inline constexpr grid_alternatives kKWDBAssociateGridKind = 13;
inline constexpr TListType kKWDBClumpsListType = 16;
inline constexpr grid_alternatives kKWDBClumpsGridKind = 15;
// The columns of the standard heading sets; computed columns follow them.
inline constexpr int32_t kKWDBStandardColumns = 8;
inline constexpr int32_t kKWDBAssociateStandardColumns = 6;
// Entries of saved lists above this version hold their related clusters.
inline constexpr int32_t kKWDBClustersAboveVersion = 10;
// Entries of saved lists above this version hold their per-text frequencies.
inline constexpr int32_t kKWDBFrequenciesAboveVersion = 11;
// The lowest version a saved database is written with.
inline constexpr int32_t kKWDBSavedVersion = 12;
// The associates of a key word shown in its column 6 (when no related clusters are present).
inline constexpr int32_t kKWDBAssociatesShown = 8;
// The separator of the items of column 6.
inline constexpr char16_t kKWDBItemSeparator = u'\u00B7';

// The settings codes of the association statistic (the key-words numbering, TAssociationScore).
inline constexpr uint8_t kKWDBStatisticDice = 0;
inline constexpr uint8_t kKWDBStatisticMI = 1;
inline constexpr uint8_t kKWDBStatisticMI3 = 2;
inline constexpr uint8_t kKWDBStatisticZ = 3;
inline constexpr uint8_t kKWDBStatisticLogLikelihood = 4;
inline constexpr uint8_t kKWDBStatisticT = 5;

enum keyword_database_sort_system : uint8_t {
    kwdb_KW = 0,
    kwdb_reverse_alphabetical = 1,
    kwdb_N_Texts = 2,
    kwdb_n_associates = 3,
    kwdb_associates = 4,
    kwdb_overall_freq = 5,
    kwdb_category = 6,
};
inline constexpr int32_t kKWDBSortCodes = 7;

enum KWDB_associate_sort_system : uint8_t {
    KWDB_ass_by_word = 0,
    kwdb_ass_reverse_alphabetical = 1,
    KWDB_ass_by_texts = 2,
    KWDB_ass_by_strength = 3,
    KWDB_ass_by_category = 4,
};
inline constexpr int32_t kKWDBAssociateSortCodes = 5;

// The strength of the association of two key words key in fA and fB texts of N, n of them shared,
// by the settings code of the statistic (0 Dice, 1 MI, 2 MI3, 3 Z, 4 log likelihood, 5 T; the
// formulas of platform/association.h with a span of one text). 0 for any other code;
// kAssociationNotComputable where the statistic is undefined for these counts.
float KWDBAssociationStrength(uint8_t statistic, int32_t fA, int32_t fB, int32_t n, int32_t N);

// a occurs in cluster as a whole word: at its start or after a space, and at its end or before a
// space. A key word is no cluster of itself.
bool IsRelatedCluster(UnicodeStringView a, UnicodeStringView cluster);

// ---- Records -------------------------------------------------------------------------------------

struct TKWDBAssociate_rec {
    // The base-word index of the associated key word.
    int32_t parent_base_word_entry_number = 0;
    // The number of texts the two share.
    int32_t n_text_files = 0;
    float association_strength = 0;
    // The shared text numbers.
    std::vector<int32_t> linked_numbers;
};

class TKWDBAssociateList;

struct TKWDB_entry_rec {
    // The index of the key word in the database's base words.
    int32_t base_word_entry_number = 0;
    // The number of texts in which it is key.
    int32_t n_files = 0;
    int32_t overall_freq = 0;
    TQuillBenchStringlist related_clusters;
    // Shared by copies of the record (KWDBData), as the grid's copy of a row shows its associates.
    std::shared_ptr<TKWDBAssociateList> associates;
    // The text numbers, 1-based, ascending, and the frequency in each.
    std::vector<int32_t> KWDB_file_numbers;
    std::vector<int32_t> frequency_nums;
};

// A key word while the database is built.
struct TKWDB_tree_rec {
    int32_t n_text_files = 0;
    int32_t overall_freq = 0;
    std::vector<int32_t> frequency_nums;
    // The text numbers (room grows to the number of texts plus 64 when it is full).
    std::vector<int32_t> zipfile_nums;
    UnicodeString w;
};

// ---- The associates ------------------------------------------------------------------------------

class TKWDBList;

class TKWDBAssociateEntry : public TQBBaseListObject {
public:
    TKWDBAssociateEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TKWDBAssociateEntry(TQBBaseDataClass* AParent, bool using_Unicode, TKWDBAssociate_rec record);

    void InitData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // Column 1 the associated key word, 5 the category; other columns the base behaviour.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // Int32 base-word index, Int32 shared texts, Single strength, Int32 count, count Int32 text
    // numbers. False on a short or corrupt form, the entry unchanged.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override;
    int32_t WordLength(bool use_Unicode) override;
    int32_t MyWordLength(bool use_Unicode) override { return WordLength(use_Unicode); }

    // At least the minimum shared texts and a strength above the minimum strength of the database.
    bool WorthyOfDisplay() const;

    TKWDBAssociate_rec data;

private:
    TKWDBAssociateList* AssociateList() const;
};

class TKWDBAssociateList : public TQBBaseList {
public:
    // An empty list of type 15, grid kind 13, 8-bit, belonging to the database patrao.
    explicit TKWDBAssociateList(TKWDBList* patrao);
    ~TKWDBAssociateList() override;

    // Column 0 the row number, 2 the strength, 3 the shared texts, 4 the shared texts × 100
    // divided (whole numbers) by the base key word's texts (0 when it has none), 1 and 5 give 1,
    // from 6 on the computed columns.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    // The next associate for a word cloud: its word and shared texts; an empty item past the end.
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    void SetBase(TQBBaseListObject* p, TSortLevel SortStage) override;

    // Level 0 compares by to; codes 2 to 4 take the associated key word as second level.
    void SetSort(uint8_t to);
    uint8_t SortCode(TSortLevel level) const { return fcurrentsort.at(level); }
    // The record of a row; nullptr outside the list.
    const TKWDBAssociate_rec* AssociateData(int32_t row) const;
    TKWDBAssociateEntry* AssociateEntry(int32_t row) const;
    // The shared text numbers of a row; none for a row outside the list.
    std::vector<int32_t> RelevantFilenumbers(int32_t row) const;
    // The associated key word of a record.
    UnicodeStringView WordOf(const TKWDBAssociate_rec& rec) const;
    int32_t CompareWords(TQBBaseListObject* Item) const;

    TKWDBList* fpatrao = nullptr;
    // The key word whose associates are shown (the associates grid's list).
    TKWDB_entry_rec Base_KWDB_entry_rec;

private:
    TQBBaseListSortCompare CompareOfCode(uint8_t code);
    std::array<uint8_t, TSortSettings::kLevels> fcurrentsort{};
};

// ---- The clumps (made with the database, otherwise not used) ---------------------------------

class TKWDBClumpEntry : public TQBBaseListObject {
public:
    using TQBBaseListObject::TQBBaseListObject;
};

class TKWDBClumpsList : public TQBBaseList {
public:
    explicit TKWDBClumpsList(TKWDBList* patrao);
    TKWDBList* fpatrao = nullptr;
};

// ---- The building tree ---------------------------------------------------------------------------

class TKWDBTree : public TGeneral_Tree {
public:
    explicit TKWDBTree(TKWDBList* AKWDBase);
    ~TKWDBTree() override;

    // Words are compared by ordinal UTF-16 order (the 8-bit order of an 8-bit list is the same
    // for its code page's characters once they are held as UTF-16).
    void SetCompare(bool is_Unicode);
    // Adds one key word of text current_KWDB_filenum with frequency current_KW_freq (the record
    // is copied). Answers True when the word was new to the tree.
    bool AddKeyWord(UnicodeStringView word);
    // The records in key order; the tree keeps them.
    std::vector<TKWDB_tree_rec*> RecordsInOrder();

    int32_t new_one_freq = 0;
    int32_t current_KWDB_filenum = 0;
    int32_t current_KW_freq = 0;
    TKWDBList* KWDBlist = nullptr;
    bool using_Unicode = true;

protected:
    void Do_Found_Match(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;
};

// ---- The database --------------------------------------------------------------------------------

class TKWDBEntry : public TQBBaseListObject {
public:
    TKWDBEntry(TQBBaseDataClass* AParent, bool using_Unicode);

    void InitData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return data.overall_freq; }
    int32_t GetNTexts() override { return data.n_files; }
    // Column 1 the key word (in the base words), 7 the category; other columns the base behaviour.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The form of the saved list's version (docs/formats.md). False on a short or corrupt form.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override;
    uint32_t WordFrequency() override {
        return data.overall_freq < 0 ? 0u : static_cast<uint32_t>(data.overall_freq);
    }
    int32_t WordLength(bool use_Unicode) override;
    int32_t MyWordLength(bool use_Unicode) override { return WordLength(use_Unicode); }

    TKWDB_entry_rec data;

private:
    TKWDBList* Database() const;
};

class TKWDBList : public TQBBaseList {
public:
    // An empty database (UTF-16, the locale and code page given), with its statistics list, clump
    // list and associates list, the settings read from the settings library, and the key-word
    // sort. patrao, the owning document, may be null.
    explicit TKWDBList(TQuillBenchholder* patrao, uint16_t codepage = 1252, uint32_t lcid = 0x0409);
    ~TKWDBList() override;

    // ---- Building ----
    // Clears the list and the base words, makes a new tree, sets the number of texts to 0 and
    // rereads the settings. True.
    bool BeganTheDatabase();
    // Adds one text's key-words list: its first statistics row and its key words that are not
    // deleted and whose keyness is not below 0. The caller's list is left as it was. Every list
    // added counts as one text. False when the database was not begun.
    bool AddToDatabase(TKeyWordList& AList);
    // Turns the tree into entries (key words key in at least the minimum number of texts) and
    // computes the associates. False when no key word reached the minimum or no texts were counted.
    bool FinishedTheDatabase(int32_t total_texts);
    void ComputeAssociates(int32_t total_texts);
    void ComputeRelatedClusters();

    // Fills the associates list with row n's associates worthy of display; their number, or -1
    // when n is not a row.
    int32_t CopyAssociates(int32_t n);
    // Appends another database's texts and key words after this one's; Another ends empty.
    bool MergeWith(TKWDBList& Another);
    using TQBBaseList::MergeWith;
    // The text export (keywords_database_export.cpp): False, with LastError() naming the file and
    // the problem, when it could not be written or the stop level was 3.
    bool ExportAsText(UnicodeStringView fname);

    // With tag 233 the whole settings record is read again; with any tag the minimum shared texts
    // and the minimum strength.
    void UpdateSettingsFromTextbuf(int32_t Atag);

    // ---- Data ----
    // A copy of a row's record (its associates shared); an empty record outside the list.
    TKWDB_entry_rec KWDBData(int32_t row) const;
    TKWDBEntry* KWDBEntry(int32_t row) const;
    // The key word of a base-word index; empty outside the base words.
    UnicodeStringView BaseWord(int32_t index) const;
    UnicodeStringView WordOf(const TKWDB_entry_rec& rec) const {
        return BaseWord(rec.base_word_entry_number);
    }
    // The number of texts in the database.
    int32_t TextsInDatabase() const { return fSettings.texts_added(); }

    // ---- Sorting and the grid ----
    void SetSort(uint8_t to);
    uint8_t SortCode(TSortLevel level) const { return fcurrentsort.at(level); }
    void SetBase(TQBBaseListObject* p, TSortLevel SortStage) override;
    void EnsureAlphabeticalAscendingSort() override;
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    // Column 0 the row number, 2 the texts, 3 the texts × 100 / max(1, texts in the database),
    // 4 the overall frequency, 5 the associates, 1, 6 and 7 give 1, from 8 on computed columns.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // The text of column 6 of a row: the related clusters when they are present, else the words of
    // the worthy among the first 8 associates; each item in front of those before it, joined by
    // "·".
    UnicodeString AssociatesCellText(const TKWDB_entry_rec& rec) const;
    int32_t CompareWords(TQBBaseListObject* Item) const;

    // ---- The stream ----
    // The sort byte, the 68-byte settings, the list body, the statistics of the texts and the base
    // words. False (LastReadError() says what) at a short or corrupt part; a failure after the
    // body leaves the list empty.
    bool ReadFromStream(TQBStream& Stream) override;
    bool SaveToStream(TQBStream& Stream) override;

    const UnicodeString& LastReadError() const { return fLastReadError; }
    const UnicodeString& LastError() const { return fLastError; }

    // ---- Fields ----
    std::unique_ptr<TKWDBTree> TreeList;
    TKeywordsDatabaseSettingsRec fSettings;
    TQuillBenchholder* fpatrao = nullptr;
    std::unique_ptr<TQBStatsList> fStatsFileList;
    std::unique_ptr<TKWDBClumpsList> fClumpsList;
    std::unique_ptr<TKWDBAssociateList> fAssociatesList;
    // The key words, in the order they entered the database.
    TQBStringList<> BaseWords;

private:
    TQBBaseListSortCompare CompareOfCode(uint8_t code);
    void ReadSettings();
    void ReadAssociateThresholds();
    // The matches of a in b: the shared texts; when there are any, an associate on each side.
    void AddMatches(TKWDBEntry& a, TKWDBEntry& b, int32_t N);
    // Every entry's associates list, made when missing, owned by this database.
    TKWDBAssociateList& AssociatesOf(TKWDBEntry& e);

    std::array<uint8_t, TSortSettings::kLevels> fcurrentsort{};
    // The shared texts of the pair of key words being matched.
    std::vector<int32_t> fSharedScratch;
    UnicodeString fLastReadError;
    UnicodeString fLastError;
};

} // namespace phrasel
