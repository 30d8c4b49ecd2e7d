#pragma once
// The concordance tool's buffer processor. One is made for every chosen text of a run: the base
// reads the text chunk by chunk into a prepared UTF-16 buffer with its kind array; for each chunk
// this class runs the search loop once per search-word item and turns every hit that passes its
// tests into a line of the document's concordance-line list. Around each hit it cuts the line and
// the word positions (TConcordanceLineCutter), applies context and exclusion words within their
// horizons, drops hits too close to the previous one, samples at random when asked, asks the
// user filter library when one is chosen, records tags and the tag context, and counts lines per
// search word against the limit.
//
// A second use re-reads a window of a source text around one existing line and rebuilds that
// line, its tag positions and its tag context from the fresh text (InstallLineReReadHook makes
// the concordance-line list use it).
//
// Positions: a line's byte_position is the byte offset in the source file of the hit's first
// character (the chunk's offset map), in every encoding; re-reading finds the hit again through
// the same map.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/line_cutting.h"
#include "engine/tag_positions.h"
#include "platform/user_filter.h"
#include "framework/headings.h"
#include "text/search_engines.h"
#include "text/search_words.h"
#include "text/tag_handler.h"
#include "text/text_reader.h"

namespace phrasel {

// Told the number of lines so far and a sample of the newest line, every few seconds of a run.
using TPhraselShowIndividualProgress = std::function<void(int32_t aCount, UnicodeStringView aTimerString)>;
// A random number in 0 .. range - 1 (range at least 1).
using TRandomBelow = std::function<int32_t(int32_t range)>;

// What the processor needs of its concordance document beyond what the line list's document face
// (TConcordanceDocumentFace: the settings copy, source-file names and count) gives.
class TPhraselRunDocument {
public:
    virtual ~TPhraselRunDocument() = default;

    // The document's concordance-line list; its Document() is the document's list face.
    virtual TConcordanceList& ConcordanceList() = 0;
    // The document's text settings: the reader takes the locale and code page from them and sets
    // their must-use-Unicode flag.
    virtual textsett_rec32* TextSettingsRecord() = 0;
    // The document's own list of the distinct typed search words (a line's sw_number indexes
    // it); re-reading takes the search word's spaces from it.
    virtual TSearchWordItems& DocumentSearchWords() = 0;
    // The status of a 1-based source file (fs_unknown outside the list) and setting it.
    virtual TQBFilestatus SourceFileStatus(int32_t filename_num) const = 0;
    virtual void SetSourceFileStatus(int32_t filename_num, TQBFilestatus status) = 0;
    // The main window's tag handler, nullptr when none.
    virtual TPhraselTextTagHandler* RunTextTagHandler() = 0;
    // Every list of the document is to hold UTF-16 from now on.
    virtual void ChangeAllToUnicode() = 0;
    // The text being read will take the lists to UTF-16 once its first chunk is decoded (its
    // encoding says so); nothing changes yet.
    virtual void UnicodeForeseen() {}
    // What reading found out about a text (the reader's file-handled event).
    virtual void FileHandled(const TFileHandledRec& info, bool first_file) = 0;
};

// What a concordance reader reads of the library as it is made and set up, beyond a reader's
// (TReaderLibrarySettings: read once for a run's jobs, while current).
struct TConcReaderLibrarySettings : TReaderLibrarySettings {
    TConcSettingsRec32 conc;
    bool randomising = false;
    int32_t random_range = 0;
    // No user filter is set (one that is set is acquired by each reader).
    bool no_user_filter = false;

    void Read();
};

class TPhraselBufferProcessor : public TBufferProcessor {
public:
    // Search mode: aSearchAndDoEngine is the run's engine (not owned), the item lists are the
    // run's (not owned; any but the search words may be nullptr). Re-read mode: no engine, the
    // document's search words as Asearchworditems, then SetKnownEntry. L: the list type (10).
    TPhraselBufferProcessor(TPhraselRunDocument& aQBHolder, bool aIsFirstFile,
                            TPhraselShowIndividualProgress aPhraselShowIndividualProgress,
                            TSearchWordItems* Asearchworditems, TContextWordItems* aContextWordItems,
                            TExclusionWordItems* aExclusionWordItems,
                            TTagContextWordItems* aTagContextWordItems,
                            TSearchAndDoEngine* aSearchAndDoEngine, TListType L,
                            bool aRequiringPrecomposedCharacters, const TChosenFileDetailsFullRec& d,
                            TPhraselTextTagHandler* aTextTagHandler,
                            const TConcReaderLibrarySettings* frozen = nullptr);
    // Takes the processor's hooks off the run's engine and lets the user filter go.
    ~TPhraselBufferProcessor() override;
    // The settings read once (the constructor's frozen) are no longer looked at: once set up.
    void ForgetLibrarySettings() {
        UseLibrarySettings(nullptr);
        fFrozenConcSettings = nullptr;
    }

    // The base's preparation (its answer is returned), then the engines' statistics, the pipeline
    // switches of a concordance and the settings read per text.
    bool SetupTheBuffer() override;

    // ---- Events of the engines ----
    // The run's engine found a hit: True when it became a line.
    bool DoSearchFound(TSearchAndDoEngine& Sender, TSearchFound_Rec& SearchFound);
    // The additional engines found a word in a window; each answers True.
    bool DoContextWordFound(TSearchAndDoEngine& Sender, TSearchFound_Rec& SearchFound);
    bool DoExclusionWordFound(TSearchAndDoEngine& Sender, TSearchFound_Rec& SearchFound);
    bool DoTagContextWordFound(TSearchAndDoEngine& Sender, TSearchFound_Rec& SearchFound);
    // A search of the run's engine ended: the lengths of the units still open go to their lines.
    void DoWordCount(TSearchAndDoEngine& Sender, TSearchStatsRec& Word_count);
    // The reader's encoding event: the list (and the document) go to UTF-16 when the text is.
    void UnicodeChange(bool is_Unicode);
    void UnicodeForeseen() override;
    // The matcher closed a unit (kind 1 sentence, 2 paragraph, 3 heading, 4 section, numbered in
    // the chunk): the lines added in it since the last end of that kind get its length in words.
    void UnitEnded(int32_t unit_kind, int32_t unit_number, int32_t length_in_words);

    // ---- Tests of a hit ----
    // The line in rec (just cut, word positions computed) passes the exclusion words and the
    // context words (the item's own "context:=" clause, or the run's context words) within their
    // horizons; on success the context words' positions are recorded in rec.
    bool PassesContextAndExclusionTests(const new_search_word_format_rec& item, TPhraselEntryRec& rec);
    // Removes every row of the item just searched (before <= s < count) that lies 0 to
    // allowed_last_word_gap words after a row of an earlier item of the chunk (first <= r < before).
    void RemoveHitsTooClose(int32_t first, int32_t before, int32_t count);

    // ---- Settings and state ----
    int32_t CharactersToSaveOnDisk() const { return fCharactersToSaveonDisk; }
    void SetCharactersToSaveOnDisk(int32_t n);
    bool SkipPunctuation() const { return fSkipPunctuation; }
    int32_t AllowedLastWordGap() const { return allowed_last_word_gap; }
    void SetAllowedLastWordGap(int32_t gap);
    // Sampling: 1 hit in range is examined; the random source may be replaced (tests).
    void SetRandomising(bool on, int32_t range);
    void SetRandomBelow(TRandomBelow source) { fRandomBelow = std::move(source); }
    bool CanUserFilter() const { return fCanUserFilter; }
    const UnicodeString& CurrentTagContext() const { return fCutter.CurrentTagContext(); }
    // Words and ended units of the chunks read so far (the running statistics of the text), as far
    // as the searches of each chunk reached: a chunk whose every search stopped early (its items at
    // their limits) counts only what they passed. A chunk passed without searching
    // (ChunkNeedsOnlyItsWords) adds its words alone (one before the text's last is searched again
    // when a later chunk needs its units).
    const TSearchStatsRec& FileStats() const { return fFileStats; }
    // The search-word items are searched by other processors at the same time (a run's workers):
    // the processor leaves their hit counts alone. Set before SetupTheBuffer.
    void SetItemsShared(bool shared) { fItemsShared = shared; }
    // The text is read with this tag handler instead of the one it was set up with (one made
    // under the same settings): a run's worker reads every text it takes with its own.
    void UseTagHandler(TPhraselTextTagHandler* handler) {
        fTagHandler = handler;
        fTextTagHandler = handler;
    }
    // Seconds between two progress samples of the newest line (3 in a run).
    double SampleIntervalSeconds = 3.0;

    // ---- Re-read mode ----
    // The line to rebuild when the window is processed (not owned); nullptr: search mode.
    void SetKnownEntry(TPhraselEntryRec* entry) { fKnownPhraselEntryPtr = entry; }
    // The known line was rebuilt by the last window processed.
    bool KnownEntryRebuilt() const { return fKnownEntryRebuilt; }

protected:
    void HandleTextStatsAtEndOfBuffer(int32_t /*this_chunk*/, int32_t /*TotalChunksOfFile*/) override {}
    // A chunk that needs only its words (ChunkNeedsOnlyItsWords, on the decoded text, which holds
    // every character that the pipeline leaves) needs no sentence ends, when ChunkMayBePassed.
    // Passed chunks before a text's last leave their units out; a chunk after them that needs
    // the search has the text read again from the first of them (ReadAgainFromUnitsLeftOut).
    bool ChunkNeedsSentenceEnds(bool last_chunk) override;
    // The kinds wait while the last chunk was passed (its words counted alone) without waiting
    // for them in vain: after a chunk with a candidate, or one whose kinds had to be made after
    // all, the next chunk's kinds are made as it is decoded.
    bool ChunkKindsMayWait() override;
    // The search words' patterns, as ChunkNeedsOnlyItsWords makes them (none while an item is
    // missing).
    const std::vector<TSearchPattern>* PatternsToLookForAhead() override;
    bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override;

private:
    // Adds the line built in rec for item (search number sw_number, found at hit_index of the
    // chunk); True when it was added. A hit of a word that has its lines is counted as left out.
    bool AddConcordanceEntry(TPhraselEntryRec& rec, int32_t sw_number, const new_search_word_format_rec& item,
                             TSearchAndDoEngine& engine, int32_t hit_index);
    // The places of the chunk's lines by typed word (alternatives of one typed word share it).
    static uint64_t PlaceKey(int32_t typed_word_number, int32_t hit_index);
    bool PlaceTaken(int32_t typed_word_number, int32_t hit_index) const;
    // Some test of a cut line (context, exclusion, own clause, user filter, word gap) may refuse
    // a hit of item.
    bool LineTestsApply(const new_search_word_format_rec& item) const;
    bool SearchChunk(bool last_chunk);
    // Whether no search word can have a hit in the chunk (the last of its text, or one before it
    // that can be read again: MayReadChunksAgain), so that only its words need counting: every
    // search word is a plain word or phrase beginning with a literal character (no tags, no
    // context clause) whose rarest character the chunk does not hold, and no line waits for a
    // unit of this chunk to end. A word that may begin inside a word (a leading "*") keeps the
    // whole search. literals_adjacent: the chunk holds no transparent markup, so that a word's
    // run of literals must stand side by side (PatternMayMatchIn).
    bool ChunkNeedsOnlyItsWords(bool last_chunk, bool literals_adjacent) const;
    // The run and the text markers let a chunk be passed before its pipeline runs (text markers
    // that are tags in angle brackets, which the sentence-end walk passes over).
    bool ChunkMayBePassed() const;
    // No step of the pipeline will write transparent markup into the decoded chunk: no tag-file,
    // translation or select-within step, and no ignore-tag delimiter in the text.
    bool DecodedChunkStaysFreeOfMarkup();
    bool RebuildKnownEntry();
    TLineSource LineSource();
    std::span<const TextTagRec> TagFileTags() const;
    const TSectionStartsList* ChunkSectionStarts() const;
    // The tag positions of the line just cut (into rec when it has any), and its tag context.
    void CollectTagsOfLine(TPhraselEntryRec& rec);
    void ComputeTagContextOfLine(TPhraselEntryRec& rec, int64_t byte_position);
    // Cuts a window of the line and searches it for items (stopping once one is found, unless
    // every item is wanted); answers whether the window could be cut.
    bool SearchWindow(TSearchAndDoEngine& engine, TBaseSearchItems& items, bool items_hold_tags,
                      TCollocSpanCodes horizons, bool append_space, TSearchFoundEvent found_event,
                      const std::function<bool(int32_t index)>& after_item, TContextWindow& window);
    void LoadOwnContextClause(const new_search_word_format_rec& item);
    void SendProgressSample(const TPhraselEntryRec& rec);
    int32_t RandomBelow(int32_t range);

    TPhraselRunDocument& fDocument;
    TConcordanceList& fList;
    TConcordanceLineCutter fCutter;

    bool Checking_avoid_hits_within_X_chars = false;
    int32_t allowed_last_word_gap = -1;
    int32_t last_hit_word_num = -1000;
    int32_t fCurrent_filenum = 0;
    TPhraselShowIndividualProgress fPhraselShowIndividualProgress;
    TSearchFoundList fContextWordDetails;

    bool fRequiring_all_context_words = false;
    bool fCanUserFilter = false;
    bool fRandomising = false;
    bool fExclusionWordFound = false;
    bool fTagContextWordFound = false;
    bool fAContextWordFound = false;
    bool fAllContextWordsFound = false;
    bool fSkipPunctuation = false;
    bool fusing_Unicode = false;
    bool fItemsShared = false;

    TTagContextWordItems* fTagContextWordItems = nullptr;
    TContextWordItems* fContextWordItems = nullptr;
    TExclusionWordItems* fExclusionWordItems = nullptr;
    TSearchWordItems* fSearchWordItems = nullptr;
    std::unique_ptr<TAdditionalSearchAndDoEngine> fContextEngine;
    std::unique_ptr<TAdditionalSearchAndDoEngine> fExclusionEngine;
    TSearchAndDoEngine* fSearchAndDoEngine = nullptr;
    TPhraselTextTagHandler* fTextTagHandler = nullptr;

    int32_t fCharactersToSaveonDisk = 0;
    int32_t fRandomRange = 1;
    std::unique_ptr<std::mt19937> fRandomGenerator;
    TRandomBelow fRandomBelow;
    std::shared_ptr<TUserFilterLibrary> fUserFilter;

    // Keys (PlaceKey) of the lines made in the chunk when the run has more than one item; the
    // first fPlacesSorted are sorted, those of the items searched before the current one.
    std::vector<uint64_t> fPlacesTaken;
    size_t fPlacesSorted = 0;

    TPhraselEntryRec* fKnownPhraselEntryPtr = nullptr;
    bool fKnownEntryRebuilt = false;
    TChosenFileDetailsFullRec fThis_text_file;
    // The library's settings read once for many readers (not owned), or nullptr: read here.
    const TConcReaderLibrarySettings* fFrozenConcSettings = nullptr;
    // The chosen text asked for given places (jump-to positions), and none is left.
    bool fJumping = false;
    bool fJumpsUsedUp = false;

    // Settings read per text.
    int32_t fEntriesWanted = 0;
    bool fContextWanted = false;
    bool fExclusionWanted = false;
    bool fTagsWanted = false;
    bool fExclusionItemsHoldTags = false;
    bool fContextItemsHoldTags = false;
    bool fOwnClauseHoldsTags = false;
    // The item whose own context clause the temporary context words hold (-1 none).
    const new_search_word_format_rec* fOwnClauseItem = nullptr;
    UnicodeString fOwnClauseLoaded;
    // The item being searched.
    const new_search_word_format_rec* fCurrentItem = nullptr;
    // Whether the chunk being prepared needs only its words, as found before its pipeline ran
    // (-1: not looked at then).
    int8_t fChunkWordsOnly = -1;
    // Whether the last chunk searched was passed with its kinds left out or made as decoded.
    bool fLastChunkPassed = true;
    // The patterns of PatternsToLookForAhead, made at its first call.
    std::vector<TSearchPattern> fAheadPatterns;
    bool fAheadPatternsMade = false;

    // Unit-end back-fill: per unit kind (index 1..4), lines added since its last end, and the
    // list's count then.
    std::array<bool, 5> fEntriesPending{};
    std::array<int32_t, 5> fSavedCounts{};
    // The running statistics of the text (words and ended units of earlier chunks), and the
    // fullest statistics a search of the current chunk reached.
    TSearchStatsRec fFileStats;
    TSearchStatsRec fChunkStats;
    // The text's statistics before the first chunk whose units were left out.
    TSearchStatsRec fStatsBeforeUnitsLeftOut;

    // Scratch reused from hit to hit.
    TTagPositionsList fScratchTags;
    UnicodeString fWindowCopy;
    std::vector<int32_t> fScratchWordNums;
    std::vector<int32_t> fScratchRows;
    std::chrono::steady_clock::time_point fLastSample;
    bool fSampledOnce = false;
};

// Whether a text's chunks are first scanned for the search words' rarest characters (on by
// default): when no search word can have a hit in one, only its words are counted, and the search
// loop does not run (a chunk before the text's last is searched after all when a later one needs
// its units). Off, every chunk is searched the whole way, which gives the same lines and
// counts. Process-wide, for every run that starts after the change.
void SetSearchingByCandidatesFirst(bool on);
bool SearchingByCandidatesFirst();
// How many chunks were passed with their words counted alone since the process started, how
// many of them were prepared without looking for their sentence ends, and how many had their
// words counted from the text, without their kinds.
int64_t ChunksPassedWithoutSearching();
int64_t ChunksPreparedWithoutSentenceEnds();
int64_t ChunksCountedFromText();
// How many times a text was read again from a chunk passed without its units.
int64_t ReadsAgainForUnits();

// Rebuilds a line of the list from a window of its source text around the hit (a wider line:
// CharactersToSaveOnDisk := conc_line_chars + 2000), with its midpoint, tag positions and, when
// it has none, its tag context. A source file marked moved, or missing, is marked moved and the
// line stays as stored (False). The list's document must be a TPhraselRunDocument.
bool ReReadLineFromSource(TConcordanceList& list, TConcordanceEntry& line, TAtFileEdge& edge);
// Installs ReReadLineFromSource as the concordance-line list's re-read hook (once at start-up).
void InstallLineReReadHook();

} // namespace phrasel
