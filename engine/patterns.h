#pragma once
// Patterns: for each of the eleven positions from five words left of the node (L5, code 45) to
// five words right of it (R5, code 55), the words found there ranked by frequency. Row 1 holds the
// most frequent word of every position, row 2 the second most frequent, and so on; a position with
// fewer distinct words than the longest one has empty cells (no word, frequency 0) in the lower
// rows. The rows are a TPatternsList of TPatternEntry (list type 14).
//
// Counting (ComputePatternList, in the frame of engine/derived_lists.h):
// 1. The words of each undeleted line are cut and folded as for collocates (TDerivedLineWords),
//    a lemma form replaced by its head away from the node, and taken as ids once per line
//    (TDerivedWordIds); TPatternCounts counts each id at its position (case counts). The counts
//    are sums: with several run threads and many lines, the lines after the first few thousand
//    are counted on a thread of their own while the walk goes on (TBlockCountingThread), which
//    then ranks them (step 3) while the lists finished before this one are finished.
// 2. At the end a word of each position becomes a ranked item when its frequency
//    is at least the minimum frequency and it is longer than the minimum word length (a word of
//    exactly the minimum length is left out, unlike collocates). Only words counted become items:
//    the trees hold no sentinel keys, so a minimum frequency of 0 adds no row of its own.
// 3. Each position's items are sorted by descending frequency (equal frequencies in ordinal word
//    order)
//    and rank r of every position makes row r.
//
// Columns: 0 the row number; c = 1 .. 11 a position; from 12 on computed columns. Position column
// c shows code c + 44 (L5 .. R5); when the list's locale reads right to left the columns are
// mirrored, c showing code 56 - c, and the words, the numbers, the status-bar text, the word cloud
// and editing all follow the same mapping (ColumnCode).
//
// Stream (docs/formats.md, "Patterns list"): eleven Int32 frequencies, the eleven words, then
// sw_number (lists of version 11 and up).

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/block_counting_thread.h"
#include "engine/derived_lists.h"
#include "framework/result_list.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TConcordanceList;
class TCollocateDocumentFace;

inline constexpr TListType kPatternsListType = 14;
// The positions, their first and last codes.
inline constexpr int32_t kPatternPositions = 11;
inline constexpr int32_t kPatternFirstCode = 45;
inline constexpr int32_t kPatternLastCode = 55;
// The standard columns (row number and the eleven positions); computed columns follow.
inline constexpr int32_t kPatternStandardColumns = 12;
// The version the list is written with (at least; 11 and up store sw_number).
inline constexpr int32_t kPatternsListVersion = 11;
// The record's size in the stored layout: 11 Int32 frequencies, 11 word pointers, sw_number.
inline constexpr std::size_t kPatternEntryRecSize = 92;
// The bytes of the frequencies in the entry stream.
inline constexpr std::size_t kPatternFreqsSize = kPatternPositions * sizeof(int32_t);

// One row: index k is position code 45 + k.
struct TPatternEntryRec {
    std::array<int32_t, kPatternPositions> freqs{};
    // Empty where the position has no word at this rank.
    std::array<UnicodeString, kPatternPositions> ws;
    // Left 0 by the computation.
    int32_t sw_number = 0;

    bool operator==(const TPatternEntryRec&) const = default;
};
static_assert(kPatternFreqsSize + kPatternPositions * 4 + 4 == kPatternEntryRecSize);

// The index into freqs and ws of a position code; -1 outside 45 .. 55.
int32_t PatternIndexOfCode(int32_t code);

// The eleven words of a row in one block: the end of each word (in characters after the ends),
// then the characters of all. A row with no word holds no block; most rows of a list have words at
// a few positions only, so this costs far less than eleven strings.
class TPatternWords {
public:
    using TWords = std::array<UnicodeString, kPatternPositions>;
    using TWordViews = std::array<UnicodeStringView, kPatternPositions>;

    TPatternWords() = default;
    explicit TPatternWords(const TWords& words);
    explicit TPatternWords(const TWordViews& words) { Assign(words); }
    TPatternWords(const TPatternWords& other);
    TPatternWords(TPatternWords&&) noexcept = default;
    TPatternWords& operator=(const TPatternWords& other);
    TPatternWords& operator=(TPatternWords&&) noexcept = default;
    ~TPatternWords() = default;

    // The word at index k (0 .. 10); empty where there is none.
    UnicodeStringView operator[](size_t k) const;
    // The word at index k := w (nothing for k beyond 10).
    void Set(size_t k, UnicodeStringView w);
    TWords Words() const;
    static constexpr size_t size() { return kPatternPositions; }

    bool operator==(const TPatternWords& other) const;
    friend bool operator==(const TPatternWords& a, const TWords& b) { return a == TPatternWords(b); }

private:
    // The ends take two units each.
    static constexpr size_t kEndUnits = 2 * kPatternPositions;
    void Assign(const TWordViews& words);
    size_t End(size_t k) const;
    size_t Characters() const { return fBlock ? End(kPatternPositions - 1) : 0; }

    std::unique_ptr<char16_t[]> fBlock;
};

// A row as its entry holds it: the frequencies and the number in place (side by side, leaving no
// padding), the words in one block.
struct TPatternEntryData {
    std::array<int32_t, kPatternPositions> freqs{};
    int32_t sw_number = 0;
    TPatternWords ws;

    TPatternEntryData() = default;
    explicit TPatternEntryData(const TPatternEntryRec& r)
        : freqs(r.freqs), sw_number(r.sw_number), ws(r.ws) {}
    TPatternEntryData(const std::array<int32_t, kPatternPositions>& f, const TPatternWords::TWordViews& w)
        : freqs(f), ws(w) {}
    TPatternEntryRec Rec() const { return {freqs, ws.Words(), sw_number}; }

    bool operator==(const TPatternEntryData&) const = default;
};

// ---- The entry -----------------------------------------------------------------------------------

class TPatternEntry : public TQBBaseListObject {
public:
    TPatternEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TPatternEntry(TQBBaseDataClass* AParent, TPatternEntryRec d, bool using_Unicode);
    // A row of the computation: its frequencies and its words, copied into the row's block.
    TPatternEntry(TQBBaseDataClass* AParent, const std::array<int32_t, kPatternPositions>& freqs,
                  const TPatternWords::TWordViews& words, bool using_Unicode);

    void InitData() override { data = TPatternEntryData{}; }
    // Words are held as UTF-16 already.
    void ConvertToUnicode(int32_t /*cp*/) override {}
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // ColNum is a position column less one (0 .. 10): the word of its code (ColumnCode); empty
    // beyond R5 or where there is no word.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Replaces the word of the same code (nothing beyond R5).
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The stored form (docs/formats.md); the entry is replaced only when everything was read.
    // False, catching every exception, otherwise.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;

    // The code a position column less one (0 .. 10) shows in the entry's list.
    int32_t ColumnCode(int32_t ColNum) const;

    TPatternEntryData data;
};

// ---- The list ------------------------------------------------------------------------------------

class TPatternsList : public TQBBaseList {
public:
    // The base list of list type 14 (grid kind 3 in the document).
    TPatternsList(TQBBaseListObjectClass TheEntriesClass, int32_t signature, bool in_unicode, uint16_t codepg,
                  uint32_t anLCID, TListType AlistType = kPatternsListType, grid_alternatives AbaseGridKind = 3);

    // The position code a position column less one (0 .. 10) shows: 45 + col, or 55 - col when the
    // list's locale reads right to left; above 55 (no position) for col beyond 10.
    int32_t ColumnCode(int32_t col) const;
    bool RightToLeft() const;

    // A copy of row ARow's record (EAssertionFailed outside the list).
    TPatternEntryRec PatternData(int32_t ARow) const;
    TPatternEntry* Pattern(int32_t row) const;

    // Column 0 the row number + 1; 1 .. 11 the frequency shown in that column; 12 on the computed
    // column ACol - 12.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // The next word and frequency of column cloudDataCol (a position column), row + 1 as source.
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    // Version at least kPatternsListVersion, then the saved list.
    bool SaveToStream(TQBStream& Stream) override;
    // The saved list; highest_frequency then holds at least the largest frequency read.
    bool ReadFromStream(TQBStream& Stream) override;

    // While set, a word cell's text is followed by the word's frequency in parentheses.
    bool GetDataForStatusbar = false;
};

// ---- The counts -----------------------------------------------------------------------------

// A word ranked at one position: its id (TDerivedWordIds) and its frequency there.
struct TPatternTreeRec {
    int32_t id = 0;
    int32_t freq = 0;
};

// The words met at the eleven positions and how often each, by the word's id (TDerivedWordIds):
// the eleven counts of a word side by side, so that the words of a line mostly touch one block of
// memory each.
class TPatternCounts {
public:
    // Words are ranked when their frequency is at least minimum_frequency and they are longer
    // than minimum_length characters.
    TPatternCounts(int32_t minimum_length, int32_t minimum_frequency, const TDerivedWordIds& words);

    // Hints the memory of a word's count at position index k (its eleven counts may lie in two
    // cache lines); no change to what is counted.
    void Prefetch(int32_t word_id, int32_t k) const {
        const size_t at = static_cast<size_t>(word_id) * kPatternPositions + static_cast<size_t>(k);
        if (word_id >= 0 && at < fCounts.size())
            __builtin_prefetch(&fCounts[at]);
    }
    // Counts one occurrence of the word of that id at position index k (0 .. 10); nothing for -1.
    void CountWord(int32_t word_id, int32_t k);
    // For each position index (0 .. 10), the words that pass the minimums there, by descending
    // frequency, equal frequencies in ordinal word order.
    std::vector<std::vector<TPatternTreeRec>> RankedAtEachPosition() const;
    // The words whose ids are counted.
    const TDerivedWordIds& Words() const { return fWords; }
    // Adds the counts of part, ids the id here of each of part's ids.
    void Merge(const TPatternCounts& part, std::span<const int32_t> ids);
    // The characters of w (0 for an empty word).
    static int32_t WordLength(UnicodeStringView w);

private:
    int32_t fMinimum_length;
    int32_t fminimum_frequency;
    const TDerivedWordIds& fWords;
    // Word id * 11 + position index.
    std::vector<int32_t> fCounts;
    // Made by the first RankedAtEachPosition: the ids of the words that some position can rank
    // (see RankTexts) in the ordinal order of their texts.
    void RankTexts() const;
    mutable std::vector<int32_t> fByText;
    // False once a count changed after RankTexts.
    mutable bool fTextsRanked = false;
};

// ---- The computation -----------------------------------------------------------------------------

// Fills list from the lines (see the header comment) with the document's minimum word length,
// minimum frequency, case-sensitive flag, lemma list and locale: True when the list is not empty
// and the computation went through every line; work_done is set only then. Without lines the list
// is emptied, work_done left as it was, and the answer is False.
bool ComputePatternList(TPatternsList& list, TConcordanceList& lines, TCollocateDocumentFace& doc,
                        bool& work_done);

// The ids of lines handed to the patterns' counting thread: eleven a line, L5 .. R5 (-1 none).
// rank: the last block, after which the thread ranks what it counted.
struct TPatternIdsBlock {
    std::vector<int32_t> ids;
    bool rank = false;
    void Clear() {
        ids.clear();
        rank = false;
    }
};
// Lines counted on the walk's thread before the rest go to a thread of their own (when the run
// has at least kPatternRunThreadsForThread threads: with two, the walk's thread and the
// collocates' counting thread already take both cores), lines a block hands over, and the full
// blocks the walk may be ahead of the thread.
inline constexpr int32_t kPatternLinesForThread = 4096;
inline constexpr int32_t kPatternRunThreadsForThread = 3;
inline constexpr size_t kPatternLinesPerBlock = 2048;
inline constexpr size_t kPatternBlocksAhead = 4;

// The counting of ComputePatternList in the steps of TDerivedListCounting, so that one walk of the
// lines can count the patterns with other lists.
class TPatternCounting : public TDerivedListCounting {
public:
    TPatternCounting(TPatternsList& list, TCollocateDocumentFace& doc, bool& work_done);
    ~TPatternCounting() override;

    TDerivedWordsSettings WordsSettings() const override;
    void Prepare(const TDerivedWordIds& words) override;
    // L5 .. R5.
    TDerivedCodes CodesOf(const TPhraselEntryRec& line) const override;
    // The counts of the words.
    void HintLine(const TDerivedWordIds& words) const override;
    void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) override;
    // With the counting thread, the words are ranked on it too, while the lists before this one
    // are finished.
    void WalkEnded() override;
    void Finish(const std::function<void()>& words_done) override;
    // A stretch's counts of its own, added to these.
    std::unique_ptr<TDerivedListPart> MakePart(const TDerivedWordIds& words) const override;
    void MergePart(TDerivedListPart& part, const TDerivedWordIds& words, std::span<const int32_t> ids) override;

private:
    class TPart;
    TPatternsList& fList;
    TCollocateDocumentFace& fDoc;
    std::unique_ptr<TPatternCounts> fCounts;
    // Lines counted on the walk's thread.
    int32_t fLinesCounted = 0;
    // There, a line's words are counted once the next line's counts were asked for (HintLine:
    // a rare word's counts are a miss), the last line's before anything reads the counts.
    void CountHeld();
    std::array<int32_t, kPatternPositions> fHeld{};
    bool fHolding = false;
    // With several run threads, the lines after the first kPatternLinesForThread are counted on
    // a thread of their own (the walk hands it each line's eleven ids); made after fCounts, which
    // it counts into.
    // What the thread ranked (RankedAtEachPosition), read once it has ended.
    std::vector<std::vector<TPatternTreeRec>> fRanked;
    bool fRankedOnThread = false;
    std::unique_ptr<TBlockCountingThread<TPatternIdsBlock>> fThread;
    // The counting thread's failure, when it was ended to merge a stretch's counts; whether one
    // was merged.
    std::exception_ptr fThreadFailure;
    bool fMerged = false;
    // The counting thread, counting into fCounts.
    void StartThread();
};

} // namespace phrasel
