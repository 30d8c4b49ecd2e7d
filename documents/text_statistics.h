#pragma once
// The per-text statistics list: one row per text a word-list run processed (its size, running
// words, types, type/token ratios, word lengths, sentences, paragraphs, headings and sections with
// their mean lengths and deviations, the numbers and stop-list words removed), with an overall row
// for the whole run above them. TQBStatsList (list type 19) holds the rows as TStatsEntry, each
// owning one one_text_stats_rec.
//
// The entries keep their file names without the folder; the folders are kept once each in the
// list's folderlist and an entry refers to its folder by folder_index.
//
// The stream and file forms and the plain-text report are in docs/formats.md ("Statistics list").

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/result_list.h"
#include "framework/result_list_parts.h"
#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "text/chosen_text_records.h"

namespace phrasel {

class TQBFileDetails;
class TQBStatsList;

// The list type of statistics lists and the grid kinds they are shown in.
inline constexpr TListType kStatsListType = 19;
inline constexpr grid_alternatives kStatsGridKind = 8;
// In this grid kind a cell shows the full file name of the entry of its row.
inline constexpr grid_alternatives kStatsFilenameGridKind = 9;

// One group of items (sentences, paragraphs, chunks ...): their number and the mean and standard
// deviation of their lengths. While a producer is still counting, sd holds the sum of squared
// deviations, which FinaliseStandardDeviations turns into the deviation.
struct text_stats_rec {
    int32_t count = 0;
    float mean = 0;
    float sd = 0;
    bool operator==(const text_stats_rec&) const = default;
};
inline constexpr std::size_t kTextStatsRecSize = 12;

// Words of each length: element i (1 to 50) counts the words of i letters. Element 0 is carried
// (added, subtracted, stored) like the others but never shown.
using TStatsWordLengths = TWordLengthStats;
inline constexpr int32_t kStatsMaxWordLength = 50;

// The fixed part of a text's statistics record, stored raw in streams, and its file name (not
// part of the raw bytes). In the overall record, types is the number of entries of the whole word
// list and filename the title of the overall row.
inline constexpr std::size_t kOneTextStatsRecSize = 328;

class one_text_stats_rec : public TFixedRecord<kOneTextStatsRecSize> {
public:
    static constexpr std::size_t kTokensUsedStatsOffset = 0;
    static constexpr std::size_t kSentenceStatsOffset = 12;
    static constexpr std::size_t kParagraphStatsOffset = 24;
    static constexpr std::size_t kHeadingStatsOffset = 36;
    static constexpr std::size_t kSectionStatsOffset = 48;
    static constexpr std::size_t kTokensOffset = 60;
    static constexpr std::size_t kStoplistTokensRemovedOffset = 64;
    static constexpr std::size_t kStoplistTypesRemovedOffset = 68;
    static constexpr std::size_t kNumbersRemovedOffset = 72;
    static constexpr std::size_t kTypesOffset = 76;
    static constexpr std::size_t kSttrBasisOffset = 80;
    static constexpr std::size_t kSumOfRunningWordsOffset = 84;
    static constexpr std::size_t kTextualDateOffset = 88;
    static constexpr std::size_t kStillExistsOffset = 96;
    static constexpr std::size_t kTextSizeOffset = 100;
    static constexpr std::size_t kSttrStatsOffset = 104;
    static constexpr std::size_t kWordLengthsOffset = 116;
    static constexpr std::size_t kUnusedOffset = 320;
    static constexpr std::size_t kFolderIndexOffset = 324;

    // A group at a byte offset (one of the *StatsOffset constants).
    text_stats_rec StatsAt(std::size_t offset) const;
    void SetStatsAt(std::size_t offset, const text_stats_rec& value);

    // The running words that went into the word list (count); mean and sd are carried and merged,
    // never shown.
    text_stats_rec tokens_used_stats() const { return StatsAt(kTokensUsedStatsOffset); }
    void Settokens_used_stats(const text_stats_rec& v) { SetStatsAt(kTokensUsedStatsOffset, v); }
    // Count, mean length in running words and deviation of sentences, paragraphs, headings and
    // sections.
    text_stats_rec sentence_stats() const { return StatsAt(kSentenceStatsOffset); }
    void Setsentence_stats(const text_stats_rec& v) { SetStatsAt(kSentenceStatsOffset, v); }
    text_stats_rec paragraph_stats() const { return StatsAt(kParagraphStatsOffset); }
    void Setparagraph_stats(const text_stats_rec& v) { SetStatsAt(kParagraphStatsOffset, v); }
    text_stats_rec heading_stats() const { return StatsAt(kHeadingStatsOffset); }
    void Setheading_stats(const text_stats_rec& v) { SetStatsAt(kHeadingStatsOffset, v); }
    text_stats_rec section_stats() const { return StatsAt(kSectionStatsOffset); }
    void Setsection_stats(const text_stats_rec& v) { SetStatsAt(kSectionStatsOffset, v); }

    int32_t tokens() const { return Get<int32_t>(kTokensOffset); }
    void Settokens(int32_t v) { Set<int32_t>(kTokensOffset, v); }
    int32_t stoplist_tokens_removed() const { return Get<int32_t>(kStoplistTokensRemovedOffset); }
    void Setstoplist_tokens_removed(int32_t v) { Set<int32_t>(kStoplistTokensRemovedOffset, v); }
    int32_t stoplist_types_removed() const { return Get<int32_t>(kStoplistTypesRemovedOffset); }
    void Setstoplist_types_removed(int32_t v) { Set<int32_t>(kStoplistTypesRemovedOffset, v); }
    int32_t numbers_removed() const { return Get<int32_t>(kNumbersRemovedOffset); }
    void Setnumbers_removed(int32_t v) { Set<int32_t>(kNumbersRemovedOffset, v); }
    int32_t types() const { return Get<int32_t>(kTypesOffset); }
    void Settypes(int32_t v) { Set<int32_t>(kTypesOffset, v); }
    // Chunk size in tokens of the standardised type/token ratio.
    int32_t sttr_basis() const { return Get<int32_t>(kSttrBasisOffset); }
    void Setsttr_basis(int32_t v) { Set<int32_t>(kSttrBasisOffset, v); }
    int32_t sum_of_running_words_used_in_list() const { return Get<int32_t>(kSumOfRunningWordsOffset); }
    void Setsum_of_running_words_used_in_list(int32_t v) { Set<int32_t>(kSumOfRunningWordsOffset, v); }
    // The text's date as a day number (platform/dates.h); 0 = none.
    double textual_date() const { return Get<double>(kTextualDateOffset); }
    void Settextual_date(double v) { Set<double>(kTextualDateOffset, v); }
    // 1 when the last FilesStillExisting found the text, else 0.
    uint8_t still_exists() const { return Get<uint8_t>(kStillExistsOffset); }
    void Setstill_exists(uint8_t v) { Set<uint8_t>(kStillExistsOffset, v); }
    // Size of the text file in bytes.
    int32_t text_size() const { return Get<int32_t>(kTextSizeOffset); }
    void Settext_size(int32_t v) { Set<int32_t>(kTextSizeOffset, v); }
    // Number of chunks, mean types per chunk and deviation.
    text_stats_rec sttr_stats() const { return StatsAt(kSttrStatsOffset); }
    void Setsttr_stats(const text_stats_rec& v) { SetStatsAt(kSttrStatsOffset, v); }
    // Element i (0 to 50) of the word-length counts; EListError outside 0..50.
    int32_t word_lengths(int32_t i) const;
    void Setword_lengths(int32_t i, int32_t v);
    TStatsWordLengths WordLengths() const;
    void SetWordLengths(const TStatsWordLengths& v);
    // Index of the text's folder in the owning list's folderlist; outside it means no folder.
    int32_t folder_index() const { return Get<int32_t>(kFolderIndexOffset); }
    void Setfolder_index(int32_t v) { Set<int32_t>(kFolderIndexOffset, v); }

    // The text's file name (without its folder when stored in an entry).
    UnicodeString filename;

    bool operator==(const one_text_stats_rec&) const = default;
};
static_assert(one_text_stats_rec::kSize == 328);
static_assert(one_text_stats_rec::kFolderIndexOffset + 4 == one_text_stats_rec::kSize);
static_assert(one_text_stats_rec::kWordLengthsOffset + 51 * 4 == one_text_stats_rec::kUnusedOffset);

// The statistics a list can show and sort by, in column order: column c (a heading's
// original_column) shows statistic c - 1.
enum stats_sort_system : int32_t {
    stats_filename = 0,
    stats_textsize = 1,
    stats_tokens = 2,
    stats_tokens_used = 3,
    stats_sum_of_running_words_used_in_list = 4,
    stats_types = 5,
    stats_type_token_ratio = 6,
    stats_standardised_ttr = 7,
    stats_standardised_ttr_sd = 8,
    stats_standardised_ttr_basis = 9,
    stats_word_length_mean = 10,
    stats_word_length_sd = 11,
    stats_sentences = 12,
    stats_sentence_mean = 13,
    stats_sentence_sd = 14,
    stats_paragraphs = 15,
    stats_paragraph_mean = 16,
    stats_paragraph_sd = 17,
    stats_headings = 18,
    stats_heading_mean = 19,
    stats_heading_sd = 20,
    stats_sections = 21,
    stats_section_mean = 22,
    stats_section_sd = 23,
    stats_numbers_removed = 24,
    stats_stoplist_tokens_removed = 25,
    stats_stoplist_types_removed = 26,
    // Words of 1 to 50 letters: stats_01_letter + (n - 1).
    stats_01_letter = 27,
    stats_50_letter = 76,
};
inline constexpr int32_t kStatsSortSystemCount = 77;

enum TStatsDataType : uint8_t { sdt_number = 0, sdt_text = 1 };

// One statistic of a record: a number (n) or a text (s).
struct TStatsDataRec {
    TStatsDataType data_type = sdt_number;
    float n = 0;
    UnicodeString s;
};

struct TStatsFilenameRec {
    UnicodeString fullname;
};

// The pooled count, mean and sample standard deviation of two groups (sd holds deviations, not
// sums of squares). A group with count 0 or less adds nothing.
text_stats_rec MergedTextStats(const text_stats_rec& a, const text_stats_rec& b);

// Turns the sums of squared deviations of the sentence, paragraph, heading, section and
// standardised-chunk groups into sample standard deviations (0 for fewer than two items), in
// Single precision. tokens_used_stats is left alone. Producers call it once per finished record.
// (It belongs with the record's producers; it lives here beside the record.)
void FinaliseStandardDeviations(one_text_stats_rec& rec);

// ---- Entries -------------------------------------------------------------------------------------

class TStatsEntry : public TQBBaseListObject {
public:
    // The empty entry a list's entries class makes (for reading).
    TStatsEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    // An entry of owned holding d (d's filename is the full name: the folder goes into the list's
    // folder list). With clear_folderlist, the list's ClearFolders comes first. The caller appends
    // the entry with the list's Add.
    TStatsEntry(const one_text_stats_rec& d, TQBStatsList& owned, bool clear_folderlist);

    // The record as stored: filename without the folder.
    const one_text_stats_rec& BaseData() const { return fdata; }
    // The record with the full file name (folder, '/', name); the name alone when folder_index
    // names no folder of the list.
    one_text_stats_rec DataFormatted() const;
    // Stores d: its filename is split into folder and name, the folder looked up (or added) in the
    // list's folders; a record with no date gets today's.
    void SetDataFormatted(const one_text_stats_rec& d);
    // The full file name (folder, '/', name) of the text.
    UnicodeString FullFileName() const;
    // The folder of the text, without trailing '/'; empty when folder_index names no folder.
    UnicodeString FolderName() const;
    // The text's date as a day number; 0 = none.
    double TextualDate() const { return fdata.textual_date(); }
    void SetTextualDate(double v) { fdata.Settextual_date(v); }
    // The text as a chosen-text record (short name, size, date, wanted, folder name).
    TChosenFileDetailsFullRec DataAsChosenFileRec() const;

    // ---- Overrides ----
    void InitData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // The 328 raw bytes, then the file name (counted string; a short string in lists of version
    // 10 or below). A record with sttr_basis 0 takes the settings' token limit. False, with the
    // record zeroed, when the stream is short or corrupt.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;

    one_text_stats_rec fdata;

private:
    TQBStatsList* Owner() const;
};

// ---- The list ------------------------------------------------------------------------------------

class TQBStatsList : public TQBBaseList {
public:
    TQBStatsList(TQBBaseListObjectClass TheEntriesClass, int32_t signature);
    ~TQBStatsList() override;

    // Drops the folders that no entry refers to. The folders of the entries still in the list are
    // kept (renumbered, their entries' folder_index with them), so each entry keeps its own
    // folder; an empty list ends with no folders.
    void ClearFolders();
    // The index of folder (compared exactly: names on disk differ by case), appended when it is
    // not there.
    int32_t FolderIndexOf(UnicodeStringView folder);
    // The folder of index; empty outside the folder list.
    UnicodeString FolderOf(int32_t index) const;

    // 1 when the list holds two texts or more (the overall row is shown), else 0.
    int32_t OverallCount() override;
    float NumericalData(int32_t ACol, int32_t ARow) override;

    // Row 0 the overall record, rows 1 .. OverallCount() + Count() - 1 entry row - 1 (stored form),
    // any other row an all-zero record.
    one_text_stats_rec StatsData(int32_t ACol, int32_t ARow);
    // One statistic of a record; a value outside 0..76 gives the number 0.
    static TStatsDataRec DataFromSort(int32_t aSort, const one_text_stats_rec& arec);
    // Mean and sample deviation of the word lengths 1 to 50 of a record.
    static void MeanAndSDWordLength(const one_text_stats_rec& arec, float& mean, float& sd);

    // Overall tokens used := the sum of the entries' tokens used.
    void ComputeTotalWordStats();
    // Overall types := n.
    void SetOverallEntries(int32_t n);
    // Records the stop-list figures in the overall record (and subtracts them from its types,
    // tokens used and word lengths when the settings ask for that).
    void SetStopListInfo(int32_t types, int32_t tokens, const TStatsWordLengths& lengths);
    // Adds Another's texts that this list does not hold (full names compared without case) and
    // their share of Another's overall figures; overall types := EntriesCount. The standardised
    // ratio's chunks are merged only when another_tokenlimit equals this list's overall
    // sttr_basis, else its mean becomes 0. True.
    bool MergeWith(TQBStatsList& Another, int32_t EntriesCount, int16_t tokenlimit,
                   int16_t another_tokenlimit);
    using TQBBaseList::MergeWith;

    void SetSort(int32_t to_);
    void SetSortToFNameSort() { SetSort(stats_filename); }

    void SetBase(TQBBaseListObject* p, TSortLevel SortStage) override;
    using TQBBaseList::Find_Word;
    int32_t Find_Word(UnicodeStringView w) override;
    int32_t Find_PosWord(UnicodeStringView w, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                         int32_t from_row) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;

    // The full file name of entry index; empty outside the list.
    TStatsFilenameRec GetStatsFilenameRec(int32_t index) const;
    // Replaces the first occurrence of search (without case) by replace in each folder name
    // (within_path_only) or each file name; answers how many names changed.
    int32_t DoAFilenameSearchAndReplace(UnicodeStringView search, UnicodeStringView replace,
                                        bool within_path_only) override;
    // Sets each entry's still_exists; answers how many texts were found. Once a text of a folder
    // is missing, the later texts of that folder count as missing without a look at the disc.
    int32_t FilesStillExisting();
    // Adds every text to list (until it refuses one); False for no list or a refusal.
    bool BuildQBFileDetails(TQBFileDetails* list);

    bool SaveToStream(TQBStream& Stream) override;
    bool ReadFromStream(TQBStream& Stream) override;
    // The 57-byte header, then the list's stream. SaveToFile writes through a temporary file, so
    // a failed save keeps the old file. False, with *error naming the file and the problem, when
    // the file can't be written or read, is no statistics list, or a part fails.
    bool SaveToFile(UnicodeStringView filename, UnicodeString* error = nullptr);
    bool ReadFromFile(UnicodeStringView filename, UnicodeString* error = nullptr);
    // The plain-text report (UTF-16 LE with a byte-order mark, CR LF line ends); headings[c] is
    // the caption of grid column c, and a statistic whose caption is empty or missing is left out.
    // True when there is at least one line and the file was written.
    bool SaveToTextFile(UnicodeStringView filename, const std::vector<UnicodeString>& headings,
                        UnicodeString* error = nullptr);

    // The statistic of the current level-0 sort.
    int32_t sort_system = stats_filename;
    // The folders of the texts, without trailing '/'.
    TQBStringList<> folderlist;
    // The overall row; its filename is the row's title.
    one_text_stats_rec Overall_stats;

private:
    int32_t FileNameComparison(TQBBaseListObject* entry);
};

} // namespace phrasel
