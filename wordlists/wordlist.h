#pragma once
// The word list (TQBWordList): one entry (TWordlistEntry) per word form, in the order of its sort
// (alphabetical after loading), with a second order by frequency and, on request, the rank of each
// entry in that order. It is the word list of a word-list document and, read from a word-list
// file, the reference corpus of the concordance (TWordlistFace).
//
// Invariants:
// 1. FrequencyNums() answers Count() row numbers, a permutation of 0..Count()-1: FrequencyNums()[k]
//    is the row of the k-th most frequent entry. The order is recomputed after every sort and,
//    on first use, after any change of the rows or their frequencies; it is never left with
//    rows past the end.
// 2. Equal frequencies are ordered by the alphabetical (sort code 0) order of the entries, so the
//    frequency order is the same whatever the list is sorted by.
// 3. The frequency of a row in the frequency order, the lemma column and CorrectFreq is the lemma
//    total: the entry's frequency plus those of the entries joined into it, unless the lemma pass
//    has already added them in (JoinedFrequenciesIncluded), when it is the entry's frequency.
// 4. RankOrders()[i] is the 0-based position of row i in the frequency order; it is filled by
//    ComputedRankOrdersOfWords and emptied by any change of the rows.
//
// Grid kinds: 6 is the alphabetical view, 7 the frequency view, in which grid row r shows the row
// FrequencyNums()[r]. The grid passes the kind with each cell request and the list keeps the last
// one in BaseGridKind. Rows of a view are turned into entry rows by ConvertedForFrequency and the
// cell fill (DrawgridDataRec); NumericalData takes a view row, as the formulas of computed
// columns count in the view's order. Everything else, the entries' own texts included, takes
// entry rows, whatever the view.
//
// The stream form of the list is in docs/formats.md ("Word-list stream").

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "documents/wordlist_face.h"
#include "framework/result_list.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "wordlists/wordlist_entry.h"

namespace phrasel {

// The sort codes of a word list, one per sort level.
enum wordlist_sort_system : uint8_t {
    wordlist_alphabetical = 0,
    wordlist_case_sensitive = 1,
    wordlist_reverse_alphabetical = 2,
    wordlist_word_length = 3,
    wordlist_prefix = 4,
    wordlist_suffix = 5,
    wordlist_consistency = 6,
    wordlist_category = 7,
    wordlist_lemmas = 8,
    wordlist_computed_value = 9,
    wordlist_customstringsort = 10,
};
inline constexpr int32_t kWordlistSortCodes = 11;

// The display name of a sort code; empty for a code outside 0..10.
UnicodeStringView WordlistSortName(int32_t code);

inline constexpr TListType kWordListType = 0;
inline constexpr grid_alternatives kWordlistGridKind = 6;
inline constexpr grid_alternatives kWordlistFrequencyGridKind = 7;
// The columns of the standard heading set; computed columns follow them.
inline constexpr int32_t kWordlistStandardColumns = 8;
// The column of the lemma forms.
inline constexpr int32_t kWordlistLemmaColumn = 6;
// Lists of more entries than this show progress while sorting and ordering by frequency.
inline constexpr int32_t kWordlistProgressThreshold = 2048;

// What a word list asks of the document that owns it. A list without an owner answers 0 and
// empty texts.
class TWordlistOwner {
public:
    virtual ~TWordlistOwner() = default;
    // The running-text token total of the document's overall statistics.
    virtual int64_t RunningTokens() const = 0;
    // The number of texts of the document's statistics list.
    virtual int32_t TextCount() const = 0;
    // Stores the word-list token count in the document's overall statistics.
    virtual void SetWordlistTokens(int64_t tokens) = 0;
    // The name of the text language, for the sort message.
    virtual UnicodeString LanguageName() const = 0;
    // 0 words only, 1 prefix and suffix shown beside the word, 2 the prefix in place of the word.
    virtual int32_t AffixOption() const = 0;
    virtual bool HasIndexHandler() const = 0;
};

// What a corpus index takes of a word list's lemma groups.
class TIndexLemmaExtras {
public:
    virtual ~TIndexLemmaExtras() = default;
    virtual void AddHeadWordToExtras(UnicodeStringView word, int64_t frequency) = 0;
    virtual void AddVariantToExtras(UnicodeStringView head, UnicodeStringView variant, int64_t frequency) = 0;
};

class TQBWordList : public TQBBaseList, public TWordlistFace {
public:
    // An empty list of grid kind 6, not Unicode, with the code page and locale of the document's
    // text settings, sorted alphabetically ascending.
    TQBWordList(TQBBaseListObjectClass TheEntriesClass, TWordlistOwner* patrao, int32_t signature,
                TListType ListType = kWordListType, uint16_t codepage = 1252, uint32_t lcid = 0x0409);
    ~TQBWordList() override;

    // ---- The reference-corpus face ----
    int32_t Count() const override { return TQBBaseDataClass::Count(); }
    using TQBBaseDataClass::Find_WordStr;
    // The row of the plain entry (no prefix, no suffix) of word, compared without case; -1 when
    // there is none or word is empty.
    int32_t Find_WordStr(UnicodeStringView word) override { return Find_WordStr(word, false); }
    // The same, compared with case when case_sensitive.
    int32_t Find_WordStr(UnicodeStringView word, bool case_sensitive) override {
        return TQBBaseDataClass::Find_WordStr(word, case_sensitive);
    }
    // The owner's running tokens; recomputed, the sum of the frequencies, which RecomputeTokens
    // also gives the owner.
    int64_t CorpusTokens(bool recomputed) override;
    const std::vector<int32_t>& RankOrders() const override { return fRankOrders; }

    // ---- Virtual operations, in slot order ----
    // The inherited count, then the frequency order is recomputed on its next use.
    void NoteEntryAdded() override;
    // With subtract_stoplist_wordlengths, adds the entry's frequency to the stop-list counter of
    // its length (the last counter holds every longer word).
    void AdjustStopListWordLengths(TQBBaseListObject* entry) override;
    // With a custom sort list, levels of code 0 take code 10.
    void PrepareToSort() override;
    // The frequency order of the new row order.
    void AfterSorting() override;
    // Appends; the frequency order is recomputed on its next use.
    int32_t Add(TQBEntryRef AObject) override;
    int32_t Cumulative_distinguisher() override;
    // The locale refreshed, the sort message for a long list, then the inherited sort.
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;
    // The next word of a word cloud (through the frequency view in kind 7); a zero item past the
    // end. The cursor always moves on by one.
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    // In kind 7 a row of the frequency order becomes its entry row; otherwise (and past the end of
    // the order) the row stays.
    int32_t ConvertedForFrequency(int32_t i, grid_alternatives window_type) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    bool DataHasAssociatedIndexData() override;
    // Level 0 code 0, ascending.
    void EnsureAlphabeticalAscendingSort() override;
    // The number of a cell; ARow is a row of the current view (kind 7: of the frequency order).
    // Column 0 the row number, 2 the frequency, 3 its percentage of the owner's running tokens, 4
    // the number of texts, 5 its percentage of the owner's texts, 6 the lemma total, 8 on the
    // computed columns, any other 1.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // The same for the entry of row index, whatever the view.
    float NumericalDataOfEntry(int32_t ACol, int32_t index);
    // The row of the current view that shows the entry of row index.
    int32_t ViewRowOfEntry(int32_t index);
    // The sum of the frequencies into the owner's word-list token count.
    void RecomputeTokens() override;
    int32_t LemmaWordColumn() override { return kWordlistLemmaColumn; }
    // The word-list stream; the list changes only when all of it was read. The stored frequency
    // order is taken when it is a permutation of the rows read, else it is computed afresh; a
    // sort code outside 0..10 reads as alphabetical.
    bool ReadFromStream(TQBStream& Stream) override;
    bool SaveToStream(TQBStream& Stream) override;
    // The inherited removal; the frequency order is recomputed on its next use.
    void Remove(int32_t index) override;
    void SetBase(TQBBaseListObject* p, TSortLevel SortStage) override;
    // The inherited pass; adjusting_frequencies_and_zapping then adds each head's joined
    // frequencies to its own (once: the list remembers it, JoinedFrequenciesIncluded) and zaps.
    void CheckLemmas(bool adjusting_frequencies_and_zapping) override;
    // One line per entry with joined entries: "word -> form1,form2,...".
    std::unique_ptr<TQBStringList<>> LemmaListFromThisList() override;
    void DoPostJoinOrUnjoiningOperation() override;

    // ---- Merging, import and index exchange (wordlists/wordlist_merge.cpp) ----
    // Merges another word list into this one: an entry whose word, prefix and suffix this list
    // holds (compared as the settings' case rule says) adds its frequency and texts to it, its
    // joined entries going to the entries of theirs here or into its join list; another entry
    // moves here, its joined entries becoming entries of their own (or adding to theirs). The
    // list ends sorted alphabetically ascending. False, changing neither list, when Another is
    // not a word list or is this one.
    bool MergeWith(TQBBaseList& Another) override;
    using TQBBaseList::MergeWith;
    // Fills the list with the words of AQBLIst, each with the frequency beside it (empty strings
    // are skipped); with an owning document, its overall statistics (word lengths, tokens, the
    // mean word length of the tokens, types), stop and lemma lists and notes. Answers aTotal, or
    // the sum of the frequencies when it is 0.
    int32_t ImportDataFromStringList(const TQBStringList<int32_t>& AQBLIst, int32_t aTotal);
    using TQBBaseDataClass::ImportDataFromStringList;
    // Joins clusters that hold another's words as a whole-word run: the smaller into the larger
    // when small_to_large, else the larger into the smaller. Stops as soon as the stop level is
    // not 0 (it is set to 0 first).
    void JoinClusters(bool small_to_large);
    // Every entry with joined entries as a head word (its frequency with theirs), each joined
    // entry as its variant with minus its frequency.
    void CopyLemmasToIndex(TIndexLemmaExtras& anIndex);

    // ---- Word-list operations ----
    // Level 0..2 sorts by code: level 0 first clears the alphabetical flag and every level's
    // compare; codes 0 and 10 on level 0 set main_sort_is_alphabetical; a code above 10 is stored
    // and installs no compare.
    void SetSortLevel(TSortLevel level, uint8_t code);
    uint8_t SortLevelCode(TSortLevel level) const { return fcurrentsort.at(level); }
    // The frequency order (invariant 1), recomputed first when the rows changed.
    const std::vector<int32_t>& FrequencyNums();
    // Recomputes the frequency order now.
    void ComputeFrequencyOrder();
    // RankOrders()[FrequencyNums()[k]] := k for every k. Always true.
    bool ComputedRankOrdersOfWords();
    // The sum of the rows' frequencies.
    int64_t ComputedCurrentTokens() const;
    // The frequency of row ARow, with Afull_lemma_processing its lemma total (invariant 3).
    // EAssertionFailed for a row outside the list.
    int32_t CorrectFreq(int32_t ARow, bool Afull_lemma_processing) const override;
    // The lemma total of a row (invariant 3).
    int64_t LemmaTotal(int32_t ARow) const;
    // ByFrequency and ARow inside the frequency order: ARow becomes the row it shows. Then the
    // record of row ARow is copied into rec; false (rec zeroed) for a row outside the list.
    bool WordlistData(bool ByFrequency, int32_t& ARow, TWordlist_entry_rec& rec);
    // The entry shown in a row of the current view; nullptr outside it.
    TWordlistEntry* EntryOfViewRow(int32_t row);
    // The entry of a row; nullptr outside the list.
    TWordlistEntry* WordEntry(int32_t row) const;
    // A word, prefix, suffix or frequency of an entry changed: the frequency order is recomputed
    // on its next use.
    void EntriesChanged();
    // The lemma pass added the joined frequencies into the heads' own.
    bool JoinedFrequenciesIncluded() const { return StoredListInfo.data.spareB2; }
    // The text of the last failed ReadFromStream.
    const UnicodeString& LastReadError() const { return fLastReadError; }

    // Each entry's key start (TWordlistEntry::key_start) for the sorts until ForgetKeyStarts: a
    // code-0 compare of two words whose key starts differ takes its answer from them, which is the
    // collator's (sort keys order texts as it does); only words that start alike are collated.
    // False, and none made, when the list does not compare by the locale's collator. Made on up
    // to threads threads (the calling one among them).
    bool MakeKeyStarts(int32_t threads = 1);
    void ForgetKeyStarts() { fKeyStartsMade = false; }

    // Code-0 order of two entries: word, then prefix, then suffix by the locale compare; an empty
    // affix comes before any other.
    int32_t CompareAlphabetically(const TWordlistEntry& a, const TWordlistEntry& b) const;

    bool subtract_stoplist_wordlengths = false;

private:
    // The code-0 comparison of an entry against the base word, prefix and suffix.
    int32_t CompareWithBase(TQBBaseListObject* entry) const;
    TQBBaseListSortCompare CompareOfCode(uint8_t code);
    // The number of a cell of entry row index (not a view row); 0 outside the list.
    float NumericalDataOfRow(int32_t ACol, int32_t index);
    // The lemma total of an entry (invariant 3).
    static int64_t LemmaTotalOf(const TWordlistEntry& e);
    // The rows are in code-0 ascending order, with nothing added since the sort.
    bool RowsAreAlphabetical() const;
    // Recomputes when stale and the list is not in the middle of a sort.
    void EnsureFrequencyOrder();
    void InvalidateFrequencyOrder();

    TWordlistOwner* fpatrao = nullptr;
    std::array<uint8_t, TSortSettings::kLevels> fcurrentsort{};
    std::vector<int32_t> fRankOrders;
    std::vector<int32_t> fFreqNums;
    bool fFreqOrderValid = false;
    bool fAddedSinceSort = false;
    // MakeKeyStarts made them; the base entry's (SetBase).
    bool fKeyStartsMade = false;
    uint64_t fBaseKeyStart = 0;
    // Sorts completed, so that the reader sees whether the body's reading sorted the rows.
    uint32_t fSortsDone = 0;
    // The values of a computed sort level by entry, for the length of one sort.
    std::unordered_map<const TQBBaseListObject*, float> fComputedSortValues;
    UnicodeString fLastReadError;
};

} // namespace phrasel
