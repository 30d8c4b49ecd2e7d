#pragma once
// The concordance-line list (TConcordanceList, list type 10): the lines of one concordance document
// as TConcordanceEntry objects. It adds to the result-list base the line limit and the lines found
// per search word, the numbers and texts of the grid columns, the collocate highlight, the
// stop-list marking of lines, merging, the list's stream tail (docs/formats.md, "Concordance-line
// list") and the thirty sort codes of the lines (conc_sorts.cpp).
//
// The list reaches its document through TConcordanceDocumentFace; the document implements it.
//
// Lines found per search word: the list keeps one counter per search-word number, and every
// counter counts the lines that really are rows. Lines are counted when added (Add, AddLine,
// AppendLinesOf) and uncounted when removed (Remove); operations of the base that take rows out
// without Remove (a zap, its undo and redo, a random reduction, a merge) end in a sort or in this
// list's own code, which counts the rows again. A search-word number changed in place (the
// document renumbering merged lines) is followed by RecountSearchWordLines.

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/conc_entry.h"
#include "engine/tag_positions.h"
#include "framework/cell_data.h"
#include "framework/headings.h"
#include "framework/result_list.h"
#include "platform/conc_settings_rec.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TWordlistFace;
class TConcordanceList;

inline constexpr TListType kConcordanceListType = 10;

// ---- Sort codes ------------------------------------------------------------------------------

// The concordance sort codes (one byte; 30 and more bind nothing).
inline constexpr int32_t kConcSortWordL5 = 0; // 0 to 10: the word at L5 .. R5 (5 the node)
inline constexpr int32_t kConcSortWordR5 = 10;
inline constexpr int32_t kConcSortContextWord = 11;
inline constexpr int32_t kConcSortSet = 12;
inline constexpr int32_t kConcSortFile = 13;
inline constexpr int32_t kConcSortDate = 14;
inline constexpr int32_t kConcSortTagContext = 15;
inline constexpr int32_t kConcSortTagDistance = 16;
inline constexpr int32_t kConcSortPercentOfFile = 17;
inline constexpr int32_t kConcSortWordNumber = 18;
inline constexpr int32_t kConcSortSentence = 19;   // 19, 21, 23, 25: unit numbers
inline constexpr int32_t kConcSortInSentence = 20; // 20, 22, 24, 26: positions in units
inline constexpr int32_t kConcSortParagraph = 21;
inline constexpr int32_t kConcSortInParagraph = 22;
inline constexpr int32_t kConcSortHeading = 23;
inline constexpr int32_t kConcSortInHeading = 24;
inline constexpr int32_t kConcSortSection = 25;
inline constexpr int32_t kConcSortInSection = 26;
inline constexpr int32_t kConcSortMeanWordRank = 27;
inline constexpr int32_t kConcSortHighlight = 28;
inline constexpr int32_t kConcSortLine = 29;
inline constexpr int32_t kConcSortCodes = 30;

// The position code a word sort compares: codes 0 to 10 are L5 .. R5 (45 .. 55) in order; -1 for
// every other code. The mapping is stored in concordance files (the settings' sort codes).
int32_t SortSpanFromSort(int32_t code);

// The collation ranks of texts under a locale and compare flags: texts that
// CompareStringByFlags(lcid, flags, ...) finds equal share a rank, and the rank of a is below that
// of b exactly when a sorts before b. Made from the sort keys of the distinct texts, so that a sort
// compares each line's word by number instead of by collation at every comparison.
std::vector<uint32_t> CollationRanks(uint32_t lcid, uint32_t flags, std::span<const UnicodeStringView> texts);

// ---- Small records -----------------------------------------------------------------------------

// Lines whose record holds this many characters or more are never re-read from their source.
inline constexpr int32_t kReReadCharsLimit = 5000;
// The highlight's position "any position within the collocate horizons".
inline constexpr int32_t kHighlightAnyPosition = 101;

// The colours and typefaces stored with the list; the list carries them and does not use them.
inline constexpr std::size_t kSpareColoursSize = 192;
// Lists of version 10 and before stored only the first part.
inline constexpr std::size_t kOldSpareColoursSize = 144;
class TSpareColoursRec : public TFixedRecord<kSpareColoursSize> {};
static_assert(TSpareColoursRec::kSize == kSpareColoursSize);

// After a re-read: the window began at the start of the file; it reached the end of the file.
struct TAtFileEdge {
    bool at_start = false;
    bool at_end = false;
};

// The collocate the user picked to be highlighted in the lines.
struct TConcordanceHighlightRec {
    bool active = false;
    // Count it only left, or only right, of the node.
    bool only_left = false;
    bool only_right = false;
    int32_t sw_number = 0;
    UnicodeString w;
    // Its position code, or kHighlightAnyPosition for any position within the horizons.
    TConcordance_span_type span_pos = 0;
};

// The last position reached from the node of line towards horizon (a position code) before a
// missing word or, with a barrier setting above 0, a word whose barrier is at least the setting.
// Towards the left the word before each step is looked at, towards the right the word at the
// position itself (the node first).
int32_t CollocateSpanEnd(bool towards_left, int32_t horizon, uint8_t barrier_setting,
                         const TPhraselEntryRec& line);

// ---- What the list needs of its document -------------------------------------------------------

class TConcordanceDocumentFace {
public:
    virtual ~TConcordanceDocumentFace() = default;

    // The document's concordance settings (sort codes and flags, ShowRawNumbers, Blanking,
    // ShowFullFilenamePath, CharactersForTextOnly, collocate horizons and barrier, ...).
    virtual TConcSettingsRec32& Settings() = 0;
    // The code page and locale of the document's text settings.
    virtual uint16_t TextCodepage() const = 0;
    virtual uint32_t TextLCID() const = 0;
    // The source files: how many, the full name (folder and name) of the 1-based number, and the
    // words of that text (-1 unknown); empty and -1 for a number outside the list.
    virtual int32_t SourceFileCount() const = 0;
    virtual UnicodeString SourceFileName(int32_t filename_num) const = 0;
    virtual int32_t SourceFileWords(int32_t filename_num) const = 0;
    // The per-search-word tag flags made when a file without stored line flags is read.
    virtual int32_t SearchWordTagFlagCount() const = 0;
    virtual bool SearchWordTagFlag(int32_t sw_number) const = 0;
    // How many search words the document holds (typed for its run, or read from its file); -1
    // when it holds none.
    virtual int32_t SearchWordCount() const { return -1; }
    // The reference word list, nullptr when none is loaded.
    virtual TWordlistFace* ReferenceWordList() const = 0;
    // The document uses the lemma list.
    virtual bool UsingLemmaList() const = 0;
    // The collocate list's left and right span codes.
    virtual TCollocSpanCodes CollocateSpanCodes() const = 0;
    // Some saved tag has colours of its own (the display then colours a hidden tag's word).
    virtual bool LinesHaveColourTags() const { return false; }
};

// ---- Hooks installed by later layers -------------------------------------------------------------

// Rebuilds line from a window of its source text around the hit (a wider line, its midpoint, tag
// positions and tag context) and keeps the source file's status; answers True when the line was
// rebuilt, and sets edge. The per-file processor's unit installs it; with none, lines are shown as
// stored.
using TLineReReadHook =
    std::function<bool(TConcordanceList& list, TConcordanceEntry& line, TAtFileEdge& edge)>;
void SetLineReReadHook(TLineReReadHook hook);
const TLineReReadHook& LineReReadHook();

// Prepares the line of row for display into the cell (text, kwic_line, midpoint, extra fonts).
// The display unit installs it; with none, the cell shows the stored line.
using TLineDisplayHook =
    std::function<void(TConcordanceList& list, int32_t row, bool textOnly, drawgrid_data_rec& d)>;
void SetLineDisplayHook(TLineDisplayHook hook);
const TLineDisplayHook& LineDisplayHook();

// ---- The list ----------------------------------------------------------------------------------

class TConcordanceList : public TQBBaseList, public TConcordanceEntryContext {
public:
    // The base list in 8-bit storage with the document's code page and locale; the document must
    // be given (std::invalid_argument otherwise) and outlive the list. One search word to seek,
    // sorted by source file, stage 1 ascending.
    TConcordanceList(TQBBaseListObjectClass TheEntriesClass, TConcordanceDocumentFace* patrao,
                     int32_t signature, TListType ListType = kConcordanceListType,
                     grid_alternatives AGridKind = 0);
    ~TConcordanceList() override;

    // ---- Overrides of the list base ----
    // Appends a line (EListError for an entry that is not a TConcordanceEntry); FattestHit and the
    // counter of its search word follow.
    int32_t Add(TQBEntryRef AObject) override;
    // The counter of the line's search word goes down, then the base removal.
    void Remove(int32_t index) override;
    int32_t Cumulative_distinguisher() override { return -1; }
    // The highlight counts cleared, then CompleteResort with the list's locale and stage 1's code;
    // an undo or redo of a sort, a zap or a join sorts with the stages as the undo sets them.
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // The line texts are never in the order a halving search needs (a word sort orders the words at
    // one position, not the lines): every search scans the lines.
    int32_t Find_Word(UnicodeStringView w, UnicodeStringView suffix, UnicodeStringView prefix,
                      int32_t upto) override;
    using TQBBaseDataClass::Find_Word;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // The settings library's CharactersForTextOnly.
    int32_t SaveAsCharacters() override;
    // The saved list, then the colours (192 bytes; 144 for lists of version 10 and before). Lines
    // of old files without a percentage get one from their word number. A list whose colours are
    // missing is emptied and the answer is False.
    bool ReadFromStream(TQBStream& Stream) override;
    // Version at least 22, the saved list, then the 192 colour bytes.
    bool SaveToStream(TQBStream& Stream) override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;
    // Marks deleted every line whose node word is the stop word (ignoring case), counting them in
    // stoplist_tokens; after the last stop word the marks are made as one recorded action.
    void ApplyStopListWord(UnicodeStringView word, bool unicode, int32_t total, int32_t index) override;
    // Another's lines get filename_num and sw_number -1 (the document renumbers them), then the
    // base merge; both lists count their lines again.
    bool MergeWith(TQBBaseList& Another) override;
    // Writes user tags into the source texts of the lines (engine/tag_source_texts.h), logging
    // them in the user's modification log when dated; problems are shown in one message. Answers
    // the lines changed; the base's -1 for mst_none.
    int32_t ModifySourceTexts(TModifySourceTexts how, char16_t SW_char, UnicodeStringView initials,
                              bool dated) override;
    void PrepareToSort() override;
    void AfterSorting() override;
    // Orders the rows in one pass when every level sorted has the lines' collation ranks (word
    // stages, and whole lines with the standard compare) or compares a number of the record;
    // false, changing nothing, for any other stage, a private one or a line without a rank.
    bool SortRangeByRanks(int32_t start, int32_t finish, TSortLevel levels) override;
    // Whether SortRangeByRanks may order the rows (true); false leaves every sort to the compares.
    void SetSortByRanks(bool value) { fSortByRanks = value; }

    // ---- TConcordanceEntryContext ----
    UnicodeString SourceFileName(int32_t filename_num) const override;
    bool ShowFullFilenamePath() const override;
    bool EntriesInUnicode() const override { return OperatingInUnicode(); }
    uint16_t EntriesCodepage() const override { return Codepage; }
    int32_t EntryStreamVersion() const override {
        return ReadingSavedListEntries() ? VersionBeingRead() : kConcordanceListVersion;
    }
    bool EntriesHoldTagFlag() const override;
    int32_t SearchWordTagFlagCount() const override;
    bool SearchWordTagFlag(int32_t sw_number) const override;
    int32_t DeclaredSearchWords() const override;
    void SetHasTagFileData(bool Value) override { fHasTagFileData = Value; }
    TWordlistFace* ReferenceWordList() const override;

    // ---- Lines ----
    // The line of a row (EAssertionFailed outside the list).
    TConcordanceEntry* Line(int32_t row) const;
    // A copy of the record of line ARow, also kept in last_PhraselEntryRec. With
    // re_reading_from_source, a line of fewer than kReReadCharsLimit characters is first rebuilt
    // from its source text when a re-read hook is installed (the list is busy meanwhile).
    TPhraselEntryRec PhraselData(int32_t ARow, bool re_reading_from_source);
    // Count >= round(fsearch_words_to_seek * wanted), the product in single precision, half to even.
    bool ListIsFull(int32_t wanted) const;
    // Some line has no context-word list. Lines hold one always, so this is False.
    bool AnyUnknownAverageWordFrequency() const { return false; }

    // ---- Lines found per search word ----
    // Adds a new line (its search word's counter goes up); answers its row.
    int32_t AddLine(std::unique_ptr<TConcordanceEntry> line);
    // Moves every line of source (a worker's list of one text) to the end of this list in one step
    // and in its order (AppendRowsOf): no line is copied or freed, the counters of their search
    // words and FattestHit follow, and source is left empty with its counters at 0. Answers the
    // row of the first line moved. Nothing moves when the rows would pass the list's capacity.
    int32_t AppendLinesOf(TConcordanceList& source);
    // The lines of search word sw_number among the rows (0 for an unknown number).
    int32_t LinesOfSearchWord(int32_t sw_number) const;
    // LinesOfSearchWord(sw_number) >= wanted, or the lines are given up.
    bool SearchWordIsFull(int32_t sw_number, int32_t wanted) const;
    // While flag (set on another thread) is true, every search word counts as full: a worker's
    // list whose lines are no longer wanted (nullptr: none watched).
    void WatchLinesGivenUp(const std::atomic<bool>* flag) { fLinesGivenUp = flag; }
    // The number of search-word items of a run (at least 1); the counters are sized to it and
    // counted again.
    void SetSearchWordsToSeek(int32_t n);
    int32_t SearchWordsToSeek() const { return fsearch_words_to_seek; }
    // Counts the rows of each search word again.
    void RecountSearchWordLines();
    const std::vector<int32_t>& SearchWordCounters() const { return sws_found_counter; }
    // A hit of search word sw_number refused because the word had its lines: the word reached
    // its limit (sw_limit_reached) and the hit is counted as left out. The counts start afresh
    // with SetSearchWordsToSeek.
    void CountHitLeftOut(int32_t sw_number);
    int64_t HitsLeftOut(int32_t sw_number) const;
    // Adds hits left out that a worker of the run counted for search word sw_number (the limit
    // then counts as reached).
    void AddHitsLeftOut(int32_t sw_number, int64_t hits);
    // The counter of each search word marked full starts at wanted, so that the list refuses its
    // hits as the run's list would (a worker's list of one text).
    void StartSearchWordsFull(const std::vector<bool>& full, int32_t wanted);
    int64_t TotalHitsLeftOut() const;
    // The most lines a run may make before their memory passes its budget (the run sets it);
    // MemoryLimitReached once a hit was refused for it.
    int32_t LinesAllowedByMemory() const { return fLinesAllowedByMemory; }
    void SetLinesAllowedByMemory(int32_t lines) { fLinesAllowedByMemory = std::max(1, lines); }
    bool MemoryLimitReached() const { return fMemoryLimitReached; }
    void SetMemoryLimitReached(bool reached) { fMemoryLimitReached = reached; }

    // ---- Collocate highlight ----
    void ClearHighlightRec() { HighlightRec = TConcordanceHighlightRec{}; }
    // Every line's Highlight_number := -1, to be counted again.
    void ClearHighlightCollocFreqs();
    // Makes the order of a sort of the whole list by the stages and directions set now ahead of
    // that sort, when it goes by ranks and its keys fit one 64-bit number with the row: the next
    // sort's preparation and sort by ranks take it (and only move the rows) when its stages,
    // directions, locale, compare flags and count of lines are those of now. The caller sees that
    // no line changes, moves or goes meanwhile, and forgets it (ForgetSortKeysAhead) when that
    // sort does not follow.
    void PrepareSortKeysAhead();
    void ForgetSortKeysAhead();
    bool HoldsSortKeysAhead() const { return fKeysAhead.made; }
    // The line's Highlight_number; 0 for a row outside the list.
    int32_t GetHighlightNumber(int32_t row) const;
    // How often the highlighted collocate occurs in the line within its collocate span (cached in
    // the line's Highlight_number and Highlight_span_pos_set).
    int32_t HighlightCount(TConcordanceEntry& line);

    // Every line's tag positions take the colours of the tags (1-based tag numbers).
    void ChangeTagColours(std::span<const TStoredTagRec> new_arr);

    // The word of a line at a position code, trimmed of trailing characters that are neither
    // letters nor digits (and, for the node of a search word holding a tag, of the tags at its
    // ends); empty when there is none. line_length is the length of the text in rec.conc_line that
    // counts (the caller's case-folded copy may be shorter). With the document's lemma list, a word
    // in it sets is_lemma and, except at the node, is replaced by its head.
    UnicodeString WordAtPosition(const TPhraselEntryRec& rec, int32_t code, bool& is_lemma,
                                 int32_t line_length) const;
    // The same word (without the lemma step) as a view into line, the text of rec.conc_line or a
    // copy of it of the same length (a case-folded one); empty when there is none.
    UnicodeStringView WordViewAtPosition(const TPhraselEntryRec& rec, UnicodeStringView line,
                                         int32_t code) const;

    // ---- Sorts (conc_sorts.cpp) ----
    // Binds one stage of settings (a copy of SortSettings the caller stores back) to a sort code.
    void BindSortStage(int32_t code, TSortLevel stage, TSortSettings& settings);
    // A one-stage sort by code: stage 1's code := code, only stage 1 in use and bound.
    void SetCurrentMainSort(int32_t code);
    // The document's sort code of stage 1.
    int32_t CurrentMainSort() const;
    // Two or three stages, bound in order (Set2Sorts makes the second stage ascending). The sort
    // dialog keeps the stages' in-use flags in the document's settings itself.
    void Set2Sorts(int32_t one, int32_t two);
    void Set3Sorts(int32_t one, int32_t two, int32_t three);
    // SetCurrentMainSort(how), the locale := newLCID, then the base sort of start..finish.
    void CompleteResort(uint32_t newLCID, int32_t how, int32_t ACol, int32_t start, int32_t finish,
                        bool with_undo);
    // The base sort of every row with the stages as they are set.
    void CompleteResort(int32_t ACol, bool with_undo);
    // Each stage ascending when its code is below 12 or is 28 or 29, else descending.
    void SetInitialSortDirections();

    // ---- Properties ----
    TConcordanceDocumentFace& Document() const { return *fpatrao; }
    const TAtFileEdge& AtFileEdge() const { return fAtFileEdge; }
    int32_t FattestHit() const { return fFattest_hit; }
    void SetFattestHit(int32_t v) { fFattest_hit = v; }
    bool HasTagFileData() const { return fHasTagFileData; }
    TSpareColoursRec& SpareColours() { return fSpare_colours; }
    // The compare flags of a sort stage.
    uint32_t SpecialCmpFlags(TSortLevel stage) const { return fSpecialCmpFlags.at(stage); }
    TConcordance_span_type CurrentSortSpan() const { return fcurrentsort_span; }

    // ---- Fields the display and the main window use ----
    UnicodeString tag_string_only_on;
    UnicodeString tag_string_only_off;
    // The words of the line last prepared for display, by position code.
    std::array<TSortInfoRec, kSpanHighest + 1> Srt_Pos_info{};
    int32_t characters_to_copy = 0;
    // The line last read by PhraselData and a copy of its record.
    TQBEntryRef last_PhraselEntry;
    TPhraselEntryRec last_PhraselEntryRec;
    TSortInfoRecList display_context_sorts;
    TConcordanceHighlightRec HighlightRec;
    TSortAndTagMergedList SortAndTagPosList;
    // The grid's cells re-read their lines from the source texts.
    bool releia_arquivo = false;
    UnicodeString last_filename_to_reread;
    int32_t centre_pos = 0;
    int32_t left_padding = 0;
    int32_t attempts_to_reread_source_file = 0;
    // Some search word reached its limit of lines in the run.
    bool sw_limit_reached = false;

private:
    TConcordanceEntry* LineAt(int32_t row) const {
        return static_cast<TConcordanceEntry*>(CurrentList[static_cast<size_t>(row)].get());
    }
    void CountLine(int32_t sw_number, int32_t by);
    // One more line of search-word number sw (none below 0) in counts, grown as needed.
    static void CountSearchWordLine(std::vector<int32_t>& counts, int32_t sw) {
        if (sw < 0)
            return;
        if (static_cast<size_t>(sw) >= counts.size())
            counts.resize(static_cast<size_t>(sw) + 1, 0);
        ++counts[static_cast<size_t>(sw)];
    }
    // ClearHighlightCollocFreqs and RecountSearchWordLines in one walk of the lines, in stretches
    // on threads of their own when there are several run threads and many lines.
    void ClearHighlightsAndRecountSearchWordLines();
    // The compare of a sort code at a stage (empty for codes of 30 and more).
    TQBBaseListSortCompare CompareOfCode(int32_t code, TSortLevel stage);
    // The compare flags of a stage from the default flags and its case-sensitive flag.
    void SetStageCompareFlags(TSortLevel stage);
    // The full name of a source file during a sort (from the names gathered by PrepareToSort) or
    // else fetched; valid until the next call.
    UnicodeStringView FileNameOfLine(int32_t filename_num);
    // The word highlighted is equal to w.
    bool EqualsHighlightWord(UnicodeStringView w) const;
    // The ranks of the lines for each stage that compares words or lines by collation (codes 0 to
    // 11, and 29 with the standard word compare), made before a sort and dropped after it.
    void PrepareSortKeys();
    void DropSortKeys();
    // The compare of a keyed stage: -1, 0 or 1 of line e against the stage's base, or kNotKeyed
    // when the stage holds no ranks for code or for e (the plain compare then answers).
    static constexpr int32_t kNotKeyed = 2;
    int32_t KeyedComparison(TQBBaseListObject* e, int32_t code, TSortLevel stage);
    // The base values of the plain compares (SetBase leaves them to a keyed stage's line without a
    // rank, which takes them with TakeDeferredBase).
    void SetPlainBase(TConcordanceEntry* line, TSortLevel SortStage);
    void TakeDeferredBase(TSortLevel stage);
    void FillMissingPercentages();
    // The node words of the lines, upper-cased, for a stop-list pass.
    void GatherNodeWordsForStops();

    TConcordanceDocumentFace* fpatrao = nullptr;
    std::array<uint32_t, TSortSettings::kLevels> fSpecialCmpFlags{};
    int32_t fsearch_words_to_seek = 1;
    int32_t fFattest_hit = 0;
    TConcordance_span_type fcurrentsort_span = kSpanNode;
    TAtFileEdge fAtFileEdge;
    TSpareColoursRec fSpare_colours;
    bool fHasTagFileData = false;
    // Lines per search-word number.
    std::vector<int32_t> sws_found_counter;
    std::vector<int64_t> fHitsLeftOut;
    int32_t fLinesAllowedByMemory = INT32_MAX;
    bool fMemoryLimitReached = false;
    const std::atomic<bool>* fLinesGivenUp = nullptr;
    // The file number of the base line of a file-name sort (-2 none).
    int32_t fBaseFilenameNum = -2;
    // Source-file names gathered for the sort under way.
    std::vector<UnicodeString> fSortFileNames;
    bool fSortFileNamesValid = false;
    UnicodeString fFileNameScratch;
    // Buffers for lines and words held in one byte per character: a line compared whole, a
    // line's word compared, the base word of a sort.
    UnicodeString fLineScratch;
    UnicodeString fWordScratch;
    UnicodeString fBaseWordScratch;
    // The words of a batch of lines while a sort's ranks are made (PrepareSortKeys).
    std::vector<UnicodeString> fBatchWords;
    // The ranks of a stage during a sort, by the lines' sort slots (their rows when the sort began),
    // or by row (fRanksByRow).
    struct TKeyedStage {
        int32_t code = -1;
        std::vector<uint32_t> ranks;
        uint32_t base_rank = 0;
        bool base_valid = false;
        // The base line whose plain base values are not taken yet.
        TConcordanceEntry* deferred_base = nullptr;
    };
    std::array<TKeyedStage, TSortSettings::kLevels> fKeyedStages;
    // The ranks are by row, for the sort by ranks that follows PrepareSortKeys at once; no line
    // holds a slot then.
    bool fRanksByRow = false;
    // The lines hold their sort slots (until DropSortKeys).
    bool fSortSlotsHeld = false;
    // What a sort's keys were made for, and the ranks of each stage by row.
    struct TSortKeysFor {
        std::array<int32_t, TSortSettings::kLevels> codes{};
        std::array<uint32_t, TSortSettings::kLevels> flags{};
        int32_t last_stage = -1;
        int32_t count = 0;
        uint32_t lcid = 0;
        int32_t default_sort = 0;
        bool operator==(const TSortKeysFor&) const = default;
    };
    // The sort by ranks of rows start .. finish with these stages and directions.
    struct TSortOrderFor {
        TSortKeysFor keys;
        std::array<int32_t, TSortSettings::kLevels> codes{};
        std::array<bool, TSortSettings::kLevels> descending{};
        // The stage's compare is the list's own (bound, not private).
        std::array<bool, TSortSettings::kLevels> own{};
        int32_t start = 0;
        int32_t finish = -1;
        TSortLevel levels = 0;
        bool operator==(const TSortOrderFor&) const = default;
    };
    // The order of a sort by ranks made ahead (PrepareSortKeysAhead): the rows packed below
    // their keys in sorted order, row_bits the bits of the row.
    struct TSortKeysAhead {
        bool made = false;
        TSortOrderFor made_for;
        std::vector<uint64_t> packed;
        int32_t row_bits = 0;
    };
    TSortKeysAhead fKeysAhead;
    // Set while PrepareSortKeysAhead has SortRangeByRanks make the order without moving a row.
    bool fMakingOrderAhead = false;
    TSortOrderFor OrderFor(int32_t start, int32_t finish, TSortLevel levels) const;
    // What the keys made last were made for.
    TSortKeysFor fKeysFor;
    bool fSortByRanks = true;
    // A stop-list pass: the lines by upper-cased node word, and the lines it marks.
    std::unordered_map<UnicodeString, std::vector<int32_t>> fStopNodeWords;
    std::vector<int32_t> fStopLines;
};

} // namespace phrasel
