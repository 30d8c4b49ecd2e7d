#pragma once
// Collocates: the words near the search word (the node) in the concordance lines of a document,
// counted by position. For every word: its frequency at each position from the left collocate
// horizon to the right one (the node's position included), its totals left and right of the node,
// the number of texts it occurs in and, once computed against a reference word list, an association
// value. The counting goes through one TCollocateCounts for all positions, keyed by the word (and
// the search word, unless the search words are counted together); the rows are a TCollocateList of
// TCollocateEntry (list type 5), made in key order and sorted by total, most frequent first.
//
// Counting (ComputeCollocateList, in the frame of engine/derived_lists.h):
// 1. The words of each undeleted line are cut at their position codes and case-folded (unless the
//    settings are case-sensitive) by the mapping that keeps the length of a text, and taken as
//    ids once per line (TDerivedWordIds, engine/derived_lists.h).
// 2. The span runs from the node towards each horizon and stops before a missing word or, with a
//    barrier setting above 0, at a word whose barrier is at least the setting
//    (CollocateSpanEnd, engine/conc_lines.h).
// 3. Every word of the span, the node at position 50 included, adds 1 at its position; its line's
//    text is noted once per word, so a text counts once however many of its lines hold the word.
// 4. At the end each word becomes a row when it passes the minimum frequency, texts and length (a
//    node word that is a lemma form is kept whatever they say) and the stop list does not hold it.
//    Nothing else becomes a row: only keys counted are held (no sentinel keys).
//
// Record and stream (docs/formats.md, "Collocate list"): the 272-byte record is written field by
// field; the 248 bytes the entry stores are bytes 0..27, 48..67 and 72..271 of it, with zeros in
// the pointer slot at 76. Every count read is checked before anything is allocated.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/derived_lists.h"
#include "engine/entry_parts.h"
#include "framework/headings.h"
#include "framework/result_list.h"
#include "platform/association.h"
#include "platform/conc_settings_rec.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TConcordanceList;
class TSearchWordItems;
struct TPhraselEntryRec;

inline constexpr TListType kCollocateListType = 5;
// The standard columns of the list (row, word, with, relation, set, texts, total, left, right);
// the position columns follow, then computed columns.
inline constexpr int32_t kCollocateStandardColumns = 9;
// The collocate list's version written (at least; lists of 13 and up hold the lemma figures).
inline constexpr int32_t kCollocateListVersion = 13;

// Search-word numbers of a row that are not a search word's index.
inline constexpr int32_t kCollocateSwTogether = -2;  // the search words counted together
inline constexpr int32_t kCollocateSwLemmaNode = -99; // the node word itself, a lemma form
// The association value of a row whose association could not be computed.
inline constexpr float kCollocateNoAssociation = kAssociationNotComputable;

// ---- The record ------------------------------------------------------------------------------

inline constexpr std::size_t kCollocateEntryRecSize = 272;
// The stored parts of the record: bytes 0..27, 48..67 and 72..271.
inline constexpr std::size_t kCollocateHeadSize = 28;
inline constexpr std::size_t kCollocateLemmaSize = 20;
inline constexpr std::size_t kCollocateTailSize = 200;
inline constexpr std::size_t kCollocateEntryStoredSize = kCollocateHeadSize + kCollocateLemmaSize + kCollocateTailSize;
static_assert(kCollocateEntryStoredSize == 248);
inline constexpr std::size_t kCollocateReservedBytes = 192;

// The positions a collocate's counts hold in place: the default horizons (five words each side)
// and the node. Wider horizons hold them on the heap.
inline constexpr std::size_t kCollocateInlinePositions = 11;

// One collocate (the 272-byte record of the stored layout, its texts and arrays as values). The
// parts nearly every row leaves empty or zero (prefix, suffix, lemma_freqs, relationship_values,
// reserved80) are held out of line (engine/entry_parts.h): a pointer each until one holds
// something, read as their empty value meanwhile. The Boolean and the three bytes after it are
// declared beside the first integers, out of their stored order, to leave no padding.
struct TCollocateEntryRec32 {
    using TReservedBytes = std::array<uint8_t, kCollocateReservedBytes>;

    float association = 0;                // +0
    int32_t max_position_freq = 0;        // +4: highest frequency at one position
    int32_t total = 0;                    // +8: all positions of the span, the node's included
    int32_t total_left = 0;               // +12
    int32_t total_right = 0;              // +16
    int32_t texts = 0;                    // +20: texts the word was counted in
    int32_t sw_number = 0;                // +24: the search word; kCollocateSwTogether, kCollocateSwLemmaNode
    bool is_lemmatised = false;           // +72: the word was found in the lemma list
    std::array<uint8_t, 3> reserved73{};  // +73, carried unchanged
    // +28 (a pointer slot): one per position, left to right.
    TInlineInts<kCollocateInlinePositions> freqs;
    UnicodeString w;                      // +32
    TOutOfLine<UnicodeString> prefix;     // +36: drawn before the word (empty unless edited)
    TOutOfLine<UnicodeString> suffix;     // +40
    UnicodeString search_word;            // +44: the text of the row's search word
    int32_t lemma_total = 0;              // +48: with the totals of the entries joined in
    int32_t lemma_total_left = 0;         // +52
    int32_t lemma_total_right = 0;        // +56
    int32_t lemma_texts = 0;              // +60: the largest texts among this and the joined ones
    int32_t lemma_max_position_freq = 0;  // +64
    TOutOfLine<std::vector<int32_t>> lemma_freqs; // +68 (a pointer slot); empty unless rows were joined
    // +76 (a pointer slot, zero stored): all six association values of a whole-word-list export,
    // indexed by TMutualInfoProc; held in memory only.
    TOutOfLineOptional<TRelationshipArray> relationship_values;
    TOutOfLine<TReservedBytes> reserved80; // +80, carried unchanged (all zero but in foreign files)

    bool operator==(const TCollocateEntryRec32&) const = default;
};

// The record's 272 bytes, written field by field: the numbers, the Boolean and the reserved bytes
// at their offsets; zeros in the pointer and string slots (28, 32, 36, 40, 44, 68, 76).
using TCollocateRecordBytes = TFixedRecord<kCollocateEntryRecSize>;
TCollocateRecordBytes EncodeCollocateRecord(const TCollocateEntryRec32& rec);
// The numbers, the Boolean and the reserved bytes from the bytes; the slots are ignored and the
// texts and arrays of rec are left as they are.
void DecodeCollocateRecord(const TCollocateRecordBytes& bytes, TCollocateEntryRec32& rec);
// Offsets of the stored parts within the record.
inline constexpr std::size_t kCollocateLemmaOffset = 48;
inline constexpr std::size_t kCollocateTailOffset = 72;

// ---- What the list needs of its document ---------------------------------------------------------

class TCollocateDocumentFace {
public:
    virtual ~TCollocateDocumentFace() = default;
    // The document's concordance settings (horizons, barrier, minimums, flags).
    virtual TConcSettingsRec32& Settings() = 0;
    // The document's distinct typed search words (a line's sw_number indexes them).
    virtual TSearchWordItems& DocumentSearchWords() = 0;
    virtual bool UsingLemmaList() const = 0;
    virtual bool UsingStopList() const = 0;
    virtual uint16_t TextCodepage() const = 0;
    virtual uint32_t TextLCID() const = 0;
    // The measure the rows' association values hold; none while no association was computed
    // (the Relation column then shows nothing). By default what the settings record says.
    virtual std::optional<TMutualInfoProc> AssociationMeasure() {
        if (!Settings().association_computed())
            return std::nullopt;
        return MutualInfoProcFromByte(Settings().association_measure()).value_or(TMutualInfoProc::MI);
    }
};

// ---- Sorts ---------------------------------------------------------------------------------------

enum TCollocateSort : uint8_t {
    col_word,
    col_word_sensitive,
    col_search_word,
    col_association,
    col_category,
    col_texts,
    col_total,
    col_total_left,
    col_total_right,
    col_freq,
    col_customsort,
    col_reverse_alphabetical,
    col_word_length,
};
inline constexpr int32_t kCollocateSortKinds = 13;
using TCollocateSortArray = std::array<TCollocateSort, TSortSettings::kLevels>;

struct TCollocateSettings {
    // The position codes of the first and last position column.
    TCollocSpanCodes spans;
    // The index into freqs that col_freq compares.
    int32_t CurrentCollocFreqnum = 0;
    // The headings hold the set column.
    bool has_set_column = false;
    // The last position value ColumnValue gave was the row's highest.
    bool most_frequent = false;
};

// ---- The entry -----------------------------------------------------------------------------------

class TCollocateEntry : public TQBBaseListObject {
public:
    TCollocateEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TCollocateEntry(TQBBaseDataClass* AParent, TCollocateEntryRec32 d, bool using_Unicode);

    void InitData() override { data = TCollocateEntryRec32{}; }
    // Words are held as UTF-16 already; an 8-bit list's words need no conversion.
    void ConvertToUnicode(int32_t /*cp*/) override {}
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return data.total; }
    int32_t GetNTexts() override { return data.texts; }
    uint32_t WordFrequency() override { return static_cast<uint32_t>(std::max(data.total, 0)); }
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    UnicodeString GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAPrefixAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    UnicodeString GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetASuffixAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return data.w; }
    // The word's length in characters (a surrogate pair counts once).
    int32_t MyWordLength(bool use_Unicode) override;
    int32_t WordLength(bool /*use_Unicode*/) override { return static_cast<int32_t>(data.w.size()); }
    // The stored form by the version of the list being read (docs/formats.md); the entry is
    // replaced only when everything was read. False, catching every exception, otherwise.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;

    // Empties lemma_freqs and zeroes the five lemma integers.
    void ClearLemmaData();
    UnicodeString ThisListsMainWordAsWideString(bool /*use_Unicode*/) const { return data.w; }

    TCollocateEntryRec32 data;
};

// ---- The list ------------------------------------------------------------------------------------

class TCollocateList : public TQBBaseList {
public:
    // The base list in 8-bit storage with the document's code page and locale, grid kind 4, sorted
    // by word. The document must be given (std::invalid_argument otherwise) and outlive the list.
    TCollocateList(TQBBaseListObjectClass TheEntriesClass, TCollocateDocumentFace* patrao, int32_t signature,
                   TListType ListType = kCollocateListType);

    // spans := the position codes of the document's collocate horizons, also the span the position
    // columns of new headings cover. True.
    bool ComputeLeftAndRightSpan();
    // A copy of row ARow's record (EAssertionFailed outside the list).
    TCollocateEntryRec32 CollocateData(int32_t ARow) const;
    // The position code of a grid column for row ARow; 102 (no position) outside its frequencies.
    int32_t ColToSpan(int32_t ACol, int32_t ARow, bool use_main) const;
    // The number of a column of the list (the columns are listed at the top of collocates.cpp):
    // own figures or, with own False, the lemma figures; 1 for a column without a number.
    float ColumnValue(int32_t col, int32_t row, bool own);
    float NumericalData(int32_t ACol, int32_t ARow) override { return ColumnValue(ACol, ARow, true); }
    float LemmaFrequencies(int32_t ACol, int32_t ARow) { return ColumnValue(ACol, ARow, false); }

    // Binds level stage to a sort kind; stage 0 first drops every level's compare and says whether
    // the main sort is alphabetical (col_word and col_customsort).
    void SetSortStage(TSortLevel stage, TCollocateSort kind);
    TCollocateSort GetSortStage(TSortLevel stage) const { return fcurrentsort.at(stage); }
    void EnsureAlphabeticalAscendingSort() override;
    // The locale := newLCID, then the sort of start..finish; the progress bars are cleared.
    void CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    void PrepareToSort() override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;

    // Joins each form's rows into its head's rows (without undo; no head row is added), then the
    // lemma figures again.
    void CheckLemmas(bool adjusting_frequencies_and_zapping) override;
    // The lemma figures of every row from its own figures and those of the entries joined into it.
    void DoPostJoinOrUnjoiningOperation() override;
    std::unique_ptr<TQBStringList<>> LemmaListFromThisList() override;
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    int32_t Cumulative_distinguisher() override { return -1; }
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // Version at least kCollocateListVersion, then the saved list.
    bool SaveToStream(TQBStream& Stream) override;
    // The saved list; highest_frequency then holds at least the largest total read.
    bool ReadFromStream(TQBStream& Stream) override;
    // has_set_column := some heading is a set column (help context 1950).
    void DetectSetColumn();

    // The typed text of the document's search word sw_number (empty outside them).
    UnicodeString DocumentSearchWordText(int32_t sw_number) const;
    // The document's lemma figures are shown and the entry has some.
    bool UsesLemmaFigures(const TCollocateEntry& e) const;

    TCollocateDocumentFace& Document() const { return *fpatrao; }
    TCollocateEntry* Collocate(int32_t row) const;
    // The whole list sorted by descending total (a single stage), level 0 on threads threads
    // (see SortLevel0OnThreads; 1: on this one), later sorts through the stage's compare as before.
    void SortByDescendingTotal(int32_t threads);

    TCollocateSettings CollocateSettings;

private:
    int32_t CompareOfKind(TCollocateSort kind, TCollocateEntry& e);
    int32_t FigureOf(const TCollocateEntry& e, TCollocateSort kind) const;

    TCollocateDocumentFace* fpatrao = nullptr;
    TCollocateSortArray fcurrentsort{};
    UnicodeString fCustomScratch;
};

// ---- The counts -------------------------------------------------------------------------------

// The collocates counted: one record per key (the word, and the search word unless the search
// words are counted together), its counts in one flat array of rows of equal size, so that an
// occurrence touches one block of memory and a new key costs no allocation. With the search words
// together the record of a word is its id (TDerivedWordIds); apart, the key is the word's id and
// the class of the line's search word (its number and its text, texts the collation finds equal
// in one class, as a tree ordered by that compare joins them, keeping the first met), found by
// word id in an array per class for the first classes, else through a hash table. The rows come
// out at the end in key order: the word (ordinal, case counts), then the smaller search-word
// number, then the search word's text by the collation.
//
// The texts of a record are counted as they change: with the lines in text order (texts_in_order,
// which the caller checked) a text met again is the record's last, so only that is kept; else each
// (record, text) pair is looked up in a set.
class TCollocateCounts {
public:
    TCollocateCounts(TCollocSpanCodes spans, bool merge_sws, int32_t minimum_texts, int32_t minimum_frequency,
                     int32_t minimum_length, bool texts_in_order, const TDerivedWordIds& words);

    // The search word of the words of the line that come next: its number (that of the line, or
    // kCollocateSwTogether) and its text.
    void SetSearchWord(int32_t s_w_number, UnicodeStringView search_w);
    // The index of the search word set, and setting it again by that index.
    int32_t SearchWord() const { return fSearch; }
    void UseSearchWord(int32_t search);
    // The record of word id with the search word set (made when new); ids_given is how many word
    // ids had been given when the line was taken (TDerivedWordIds::Size), a hint for the memory.
    int32_t RecordOf(int32_t word_id, size_t ids_given = 0) {
        // A record made before is found inline; a new one, or one through the hash table, out of line.
        if (fMerge) {
            if (static_cast<size_t>(word_id) < fRecords)
                return word_id;
        } else if (static_cast<size_t>(fClass) < kDirectClasses) {
            const std::vector<int32_t>& direct = fDirect[static_cast<size_t>(fClass)];
            if (static_cast<size_t>(word_id) < direct.size())
                if (const int32_t record = direct[static_cast<size_t>(word_id)]; record >= 0)
                    return record;
        }
        return FindOrMakeRecord(word_id, ids_given);
    }
    // The records by word id that RecordOf reads with the search word set now (none when it reads
    // others), for hints of their memory.
    std::span<const int32_t> RecordsByWordId() const {
        if (fMerge || static_cast<size_t>(fClass) >= kDirectClasses)
            return {};
        return fDirect[static_cast<size_t>(fClass)];
    }
    // RecordOf through direct, a view of RecordsByWordId that the caller holds for a line's words:
    // the stores of the words counted would else make the table be read again from here for every
    // word. direct is taken again after a record was looked for otherwise, which may grow it.
    int32_t RecordThrough(std::span<const int32_t>& direct, int32_t word_id, size_t ids_given) {
        if (static_cast<size_t>(word_id) < direct.size())
            if (const int32_t record = direct[static_cast<size_t>(word_id)]; record >= 0)
                return record;
        const int32_t record = RecordOf(word_id, ids_given);
        direct = RecordsByWordId();
        return record;
    }
    // Hints the memory of a record; no change to what is counted.
    void Prefetch(int32_t record) const {
        if (static_cast<size_t>(record) < fRecords)
            __builtin_prefetch(fRows + static_cast<size_t>(record) * fStride);
    }
    // One occurrence of record's word at position code p of a line of text textnum. ignore_freq:
    // the node word is a lemma form (the row is kept whatever the minimums, its number becomes
    // kCollocateSwLemmaNode).
    void Count(int32_t record, int32_t p, int32_t textnum, bool is_lemmatised, bool ignore_freq);
    // Walks the records in key order and gives each that passes the filters to make_row; keep says
    // whether the stop list lets it stay. Answers the rows made.
    int32_t MakeRows(const std::function<bool(UnicodeStringView w)>& keep,
                     const std::function<void(TCollocateEntryRec32&& rec)>& make_row);
    // The same rows as entries: with several run threads the records are sorted and the entries
    // made (make_entry, which must touch nothing but its row) in stretches on threads of their
    // own; keep and add run on the calling thread, add in key order.
    int32_t MakeEntries(const std::function<bool(UnicodeStringView w)>& keep,
                        const std::function<TQBEntryRef(TCollocateEntryRec32&& rec)>& make_entry,
                        const std::function<void(TQBEntryRef&& entry)>& add);
    // Adds what part counted (the lines after those counted here, of other texts), ids the id in
    // these counts' words of each of part's: the records, their search words and the first met of
    // each as counting those lines here would have made them.
    void Merge(const TCollocateCounts& part, std::span<const int32_t> ids);

private:
    // A row: the last text noted, the texts, the flags, the search word of the first occurrence,
    // the search-word number of the first occurrence, then one count per position.
    enum : size_t { kLastText, kTexts, kFlags, kSearch, kNumber, kFreqs };
    enum : int32_t { kSeen = 1, kLemmatised = 2, kIgnoreFreq = 4 };
    int32_t* Row(int32_t record) { return fRows + static_cast<size_t>(record) * fStride; }
    const int32_t* Row(int32_t record) const { return fRows + static_cast<size_t>(record) * fStride; }
    void GrowRows(size_t records);
    // The records counted, in key order, sorted in stretches (on threads of their own when more
    // than one).
    std::vector<int32_t> RecordsInKeyOrder(int32_t stretches) const;
    // The row of record, when it passes the minimums.
    bool RowOf(int32_t record, TCollocateEntryRec32& rec) const;
    UnicodeStringView WordOfRecord(int32_t record) const;
    template <class TTake>
    int32_t WalkRecords(const std::vector<int32_t>& order, const std::function<bool(UnicodeStringView w)>& keep,
                        const TTake& take);
    // RecordOf's way for a record not found inline.
    int32_t FindOrMakeRecord(int32_t word_id, size_t ids_given);
    int32_t NewRecord(int32_t word_id);
    // True when the pair was not in the set.
    bool AddPair(int32_t record, int32_t textnum);
    void GrowPairs();

    TCollocSpanCodes fSpans;
    bool fMerge;
    int32_t fminimum_texts;
    int32_t fminimum_frequency;
    int32_t fMinimum_length;
    bool fTextsInOrder;
    const TDerivedWordIds& fWords;
    size_t fPositions;
    size_t fStride;
    // The rows, aligned to the cache's lines within fStore.
    std::vector<int32_t> fStore;
    int32_t* fRows = nullptr;
    size_t fRecords = 0;
    size_t fCapacity = 0;
    // The search words met (number and text, one index each), the class of each, and each class's
    // first search word.
    TRunCounter<char16_t> fSearchWords;
    std::vector<int32_t> fSearchNumbers;
    std::vector<int32_t> fSearchClass;
    std::vector<int32_t> fClassFirst;
    // The class of each search-word number and collation key of a text met (apart only).
    std::unordered_map<std::string, int32_t> fClassOfKey;
    std::string fClassKeyScratch;
    int32_t fSearch = -1;
    int32_t fClass = 0;
    // Apart: the record of (word id, class) by word id for the first classes (-1 none yet), else in
    // an open-addressing table, key + 1 beside the record (0 an empty slot); fRecordWord gives each
    // record's word id.
    static constexpr size_t kDirectClasses = 8;
    std::array<std::vector<int32_t>, kDirectClasses> fDirect;
    std::vector<std::pair<uint64_t, int32_t>> fKeySlots;
    std::vector<int32_t> fRecordWord;
    // The (record, text) pairs met when the texts are not in order (~0 an empty slot).
    std::vector<uint64_t> fPairs;
    size_t fPairsHeld = 0;
    UnicodeString fKeyScratch;
};

// ---- The computation -----------------------------------------------------------------------------

// The text of a line's search word: the typed text's own spelling in the line when the search text
// differs from it (and holds a letter or digit and no lemma list is in use), else the search text;
// markup between "<" and ">" taken out.
UnicodeString SearchWordTextOfLine(const TPhraselEntryRec& line, const TSearchWordItems& search_words,
                                   bool using_lemma_list);

// Fills list from the lines (see the header comment): True when the list is not empty and the
// computation finished; work_done is set only then. An empty line list leaves list and work_done
// as they were and answers False. The stop list of collocates is the lemmatiser's list 2 of the
// concordance tool, loaded on first need when the settings ask for it.
bool ComputeCollocateList(TCollocateList& list, TConcordanceList& lines, bool& work_done);

// The counting of ComputeCollocateList in the steps of TDerivedListCounting, so that one walk of
// the lines can count the collocates with other lists. Made with a list of lines (not empty): takes
// the stop list and the barrier of the settings in force as ComputeCollocateList does.
class TCollocateCounting : public TDerivedListCounting {
public:
    TCollocateCounting(TCollocateList& list, TConcordanceList& lines, bool& work_done);
    ~TCollocateCounting() override;

    TDerivedWordsSettings WordsSettings() const override;
    // The list's headings and span.
    void PrepareList() override;
    void Prepare(const TDerivedWordIds& words) override;
    // From the node towards each horizon, as the barriers of the line cut the span.
    TDerivedCodes CodesOf(const TPhraselEntryRec& line) const override;
    TDerivedCodes CodesAtMost() const override;
    void HintLine(const TDerivedWordIds& words) const override;
    void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) override;
    void Finish(const std::function<void()>& words_done) override;
    // A stretch's counts of its own, merged into these.
    std::unique_ptr<TDerivedListPart> MakePart(const TDerivedWordIds& words) const override;
    void MergePart(TDerivedListPart& part, const TDerivedWordIds& words, std::span<const int32_t> ids) override;

private:
    class TPart;
    TCollocateList& fList;
    TConcordanceList& fLines;
    TCollocateDocumentFace& fDoc;
    TConcSettingsRec32& fSettings;
    const TSearchWordItems& fSearchWords;
    bool fUsingLemmas;
    bool fMerge;
    uint8_t fBarrier;
    // The span counted (the list's own once PrepareList made it).
    TCollocSpanCodes fSpans;
    std::unique_ptr<TCollocateCounts> fCounts;
    // The words of a line: their records, positions and lemma flags.
    struct TLineWord {
        int32_t record;
        int32_t p;
        bool is_lemma;
    };
    // A line's words are counted when the records of the next line's words were found: the memory
    // of a line's records is asked for a whole line before it is counted (most records of rare
    // words are a miss). The counts are made in the order of the lines, as one line at a time.
    class TLineCountedLater {
    public:
        // The words of the next line, empty, to be filled with their records.
        std::vector<TLineWord>& Next() {
            fNext.clear();
            return fNext;
        }
        // Counts the line held (if any), then holds the next one, of search word search and
        // text textnum.
        void CountHeldAndHoldNext(TCollocateCounts& counts, int32_t search, int32_t textnum);
        // Counts the line held, if any.
        void CountHeld(TCollocateCounts& counts);

    private:
        std::vector<TLineWord> fHeld;
        std::vector<TLineWord> fNext;
        int32_t fSearch = -1;
        int32_t fTextnum = 0;
        bool fHolding = false;
    };
    TLineCountedLater fLineWords;
    int32_t fLastTextnum;
    bool fTextsInOrder = true;
    // By a line's search-word number: whether the line may spell it its own way (else the text is
    // the search word's, the same for every line of that number), and then its index in the counts.
    struct TSearchOfNumber {
        bool known = false;
        bool spelt_in_line = false;
        int32_t search = -1;
        // Counting on the thread: the thread was given this number's search word.
        bool given = false;
    };
    std::vector<TSearchOfNumber> fSearchOfNumber;
    // The entry of line's search-word number in of_number, where the search word can be known by
    // its number (null where the line may spell it its own way, or the number is not kept).
    TSearchOfNumber* KnownSearchOf(std::vector<TSearchOfNumber>& of_number, const TPhraselEntryRec& line) const;
    // Counts line into counts (after the next line's records were found, later).
    void CountLineInto(TCollocateCounts& counts, TLineCountedLater& later, TSearchOfNumber* known,
                       TDerivedCodes codes, int32_t number, const TPhraselEntryRec& line,
                       const TDerivedWordIds& words) const;
    // The counting thread's failure, when it was ended to merge a stretch's counts.
    std::exception_ptr fThreadFailure;
    // Copies what counting line reads into the counting thread's block (see fThread).
    void TakeLine(const TPhraselEntryRec& line, TDerivedCodes codes, int32_t number, TSearchOfNumber* known,
                  const TDerivedWordIds& words);
    // With several threads and many lines the counting runs on a thread of its own (the walk then
    // only takes what each line's counting reads); made after fCounts, which it counts into.
    class TCountingThread;
    std::unique_ptr<TCountingThread> fThread;
};

// True when the lines not deleted come in ascending order of their texts (the order of a run).
bool LinesInTextOrder(TConcordanceList& lines);

// Forgets that the collocates' stop list was loaded (tests).
void ResetCollocateStopListForTests();

} // namespace phrasel
