#pragma once
// The word-list document (T_WholeWordlistHolder): one whole result of the word-list tool, stored
// as one word-list file. It owns the word list (TQBWordList), the per-text statistics list whose
// overall row holds the corpus token totals, the key-words list computed against the word list
// (TKeyWordList) and the detailed-consistency list with its text-pair relations
// (TDetailedConsistencyList), and it is the word list's owner (TWordlistOwner).
//
// In this program a word-list document is read from a word-list file as the reference corpus of a
// concordance (wordlists/reference_corpus.h). Saving, the plain-text export and reading key-words
// documents (list type 1) and detailed-consistency documents (type 4) are complete. A document
// with an index handler also holds the index's mutual-information list (type 28) and reads and
// saves it; without one, type-28 files are refused with a message. Corpus-index documents (type
// 23) are not saved through this document yet.
//
// The byte form of the file is in docs/formats.md ("Word-list file").

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "documents/text_statistics.h"
#include "documents/tool_document.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "text/chosen_text_records.h"
#include "wordlists/detailed_consistency.h"
#include "wordlists/keyword_list.h"
#include "wordlists/neighbour_tree.h"
#include "wordlists/wordlist.h"

namespace phrasel {

// The tools whose file signatures the word-list document and its key-words list carry.
inline constexpr TToolType kWordlistTool = 0;
inline constexpr TToolType kKeyWordsTool = 2;

// List types a word-list document may have beside the word list (0) and key words (1).
inline constexpr TListType kDetailedConsistencyListType = kDetailedConsistencyType;
inline constexpr TListType kCorpusIndexListType = 23;
inline constexpr TListType kMutualInformationListType = 28;

// The word-list settings stored raw in the file (24 bytes).
inline constexpr std::size_t kWordlistSettingsSize = 24;

class wordlist_settings_rec : public TFixedRecord<kWordlistSettingsSize> {
public:
    // The chunk size of the standardised type/token ratio (1000 when the settings give 0).
    uint16_t token_limit() const { return Get<uint16_t>(0); }
    void Settoken_limit(uint16_t v) { Set<uint16_t>(0, v); }
    // Bytes 2 to 15: not set by the document; the making of word lists keeps its running token
    // number and two type counters at 4 to 15. Carried as they are.
    int32_t max_word_frequency() const { return Get<int32_t>(16); }
    void Setmax_word_frequency(int32_t v) { Set<int32_t>(16, v); }
    uint8_t case_sensitive() const { return Get<uint8_t>(20); }
    void Setcase_sensitive(uint8_t v) { Set<uint8_t>(20, v); }
    uint8_t min_word_frequency() const { return Get<uint8_t>(21); }
    void Setmin_word_frequency(uint8_t v) { Set<uint8_t>(21, v); }
    uint8_t min_word_length() const { return Get<uint8_t>(22); }
    void Setmin_word_length(uint8_t v) { Set<uint8_t>(22, v); }
    uint8_t max_word_length() const { return Get<uint8_t>(23); }
    void Setmax_word_length(uint8_t v) { Set<uint8_t>(23, v); }

    bool operator==(const wordlist_settings_rec&) const = default;
};
static_assert(sizeof(wordlist_settings_rec) == kWordlistSettingsSize);

// Fills the fields the settings library gives (offsets 0, 16 and 20 to 23); the others stay.
void FillWordlistSettingsFromSettings(wordlist_settings_rec& record);

// Small pieces the word-list and key-words documents share.
namespace wordlist_documents {

// The text settings of the settings library now.
textsett_rec32 CurrentTextSettings();
// A line of the notes: a tab, then the text.
UnicodeString Tabbed(UnicodeStringView text);
// What an exception says, for LastError().
UnicodeString ErrorText(const std::exception& e);

// Clears the busy flag that keeps grids from drawing when a read ends, however it ends.
class TBusyFlagClearer {
public:
    TBusyFlagClearer() = default;
    ~TBusyFlagClearer();
    TBusyFlagClearer(const TBusyFlagClearer&) = delete;
    TBusyFlagClearer& operator=(const TBusyFlagClearer&) = delete;
};

// Gives the word and frequency of row i; false leaves the row out.
using TWordAndFrequencyOfRow = std::function<bool(int32_t row, UnicodeString& word, double& frequency)>;
// The plain-text export of a list of rows: a line per row kept, the word, a tab and the frequency
// in the user's number format, CR LF after each; UTF-16 LE with a byte-order mark, written
// atomically. False, error naming fname and the problem, when it can't be written (the old file
// then stays).
bool SaveWordsAndFrequenciesAsText(UnicodeStringView fname, int32_t rows,
                                   const TWordAndFrequencyOfRow& row_of, UnicodeString& error);

} // namespace wordlist_documents

class TIndexHandler;
class TMutualInfoList;
struct TMovingWindowFNamesRec;
struct TIndexTypeRec;
class TSharedChosenFilesClass;
class TBufferProcessor;
class TIndexHandler;
class TIndexWordFeeder;
class TWordlistParentTree;
class TWordlistTree;
struct TWordlistTextJob;
struct TWordlistTreeRules;
class TWordlistTypeShards;

class T_WholeWordlistHolder : public TQuillBenchholder, public TWordlistOwner {
public:
    // An empty document of list type AListType with the text settings of the settings library.
    // The tag handler and the tags-to-translate list are not owned.
    T_WholeWordlistHolder(TOnGetCentreOfMainForm AOnCentreOfMainForm,
                          TOnMainListEntriesKnown AOnMainEntriesKnown, TOnFileInformation AOnDudFile,
                          TListType AListType, bool AUsingStoplist, bool AUsingLemmaList,
                          TTextTagHandler* ATextTagHandler, TTagsToTranslateList* TagsToTranslateList);
    ~T_WholeWordlistHolder() override;

    // ---- Overrides of the document base, in slot order ----
    // The inherited notes; the stop-list figures when a stop list is in use; the text form.
    void AddTextSettingsNotes(TQBStringList<>& notes) override;
    // The list types of the modified lists among the main list (the word list, or the key words of
    // a key-words document), the detailed-consistency list, the statistics and, with an index
    // handler, the mutual-information list.
    TListTypeSet GetModifiedLists() override;
    void RemakeGridHeadings() override;
    // The word list, the key words, the statistics, the detailed-consistency list and its
    // relations, the mutual-information list when there is one, then the inherited step.
    void RegisterBaseLists() override;
    // The inherited step, then the detailed-consistency list and the word list to UTF-16.
    void ChangeAllToUnicode() override;
    // The body of a word-list file (the stream stands just after its 57-byte header). False, with
    // LastError() naming the part, when a part can't be read or the file holds a list this
    // document can't hold; the document's lists and records are then as they were.
    bool ReadWholeFromStream(TQBStream& Stream) override;
    // The body of a word-list file after the header. False, with LastError(), when a part can't
    // be written or the document's list type has no list this document can write.
    bool SaveToStream(TQBStream& Stream) override;
    // One line per entry in the list's current order: the word, a tab, the frequency in the
    // user's number format; UTF-16 LE with a byte-order mark, CR LF after each line, written
    // atomically. False with LastError() when it can't be written (the old file then stays).
    bool SaveWholeListAsText(UnicodeStringView fname) override;
    // The inherited save; a mutual-information list (type 28) is saved only with an index handler,
    // and a corpus index (type 23) not through this document: they answer False with LastError().
    bool SaveToFile(UnicodeStringView fname, int32_t cheight, int32_t cwidth) override;
    // The inherited update; on kSettingsChangedTag the word-list settings from the settings too.
    void UpdateSettingsFromTextbuf(int32_t ATag) override;
    void WriteSettingsToLog() override;

    // ---- TWordlistOwner ----
    int64_t RunningTokens() const override;
    int32_t TextCount() const override;
    void SetWordlistTokens(int64_t tokens) override;
    UnicodeString LanguageName() const override;
    int32_t AffixOption() const override { return 0; }
    bool HasIndexHandler() const override { return fIndexHandler != nullptr; }

    // RankOrders of the word list from its frequency order. Always true.
    bool ComputedRankOrdersOfWords();

    // ---- Making (wordlists/wordlist_making.cpp) ----
    // Makes the word list (type_of_list 0) of the chosen texts in one run or as a batch
    // (ABatchMode, TBatchMode: one result per text, per text zipped per folder, one per folder).
    // Texts that can't be read are skipped (OnDudFile, dudfiles); convertedtoUnicode answers how
    // many texts were converted to UTF-16 on the way. False when nothing could be made (no texts,
    // or a list type this document can't make) or a batch save or zip failed
    // (Global_FailureMessage says why). Stop level 1 ends the run once the chunk being counted is
    // done (the reader reads no more of a text after a stop), 2 stops inside the chunk (what was
    // counted is kept), 3 makes nothing.
    bool MakeWordlist(TSharedChosenFilesClass& DataToProcess, uint8_t ABatchMode, int32_t& convertedtoUnicode,
                      TListType type_of_list);
    // Adds text index to the run's tree and statistics: its job when a worker read it, else the
    // text read here. True when it was read. With shards, the text's types are handed to them
    // instead of being added to the run's tree (which then holds none until they are moved in).
    bool MadeOneFileWordlist(int32_t index, uint8_t& fwanted, TFileContentsSet& fset,
                             int32_t& convertedtoUnicode, int32_t& wdcount, bool requires_precomposed,
                             bool starts_folder, std::vector<UnicodeString>& batch_names, TWordlistTree& tree,
                             const TWordlistTreeRules& rules, const TChosenFileDetailsFullRec& d,
                             std::unique_ptr<TWordlistTextJob> job, TWordlistTypeShards* shards = nullptr);

    // ---- Corpus index (wordlists/wordlist_index_run.cpp) ----
    // The index a run of list type 23 feeds (MakeWordlist), not owned (a handler the document
    // opened itself is let go); null: none, and such a run makes nothing. The caller saves the
    // index after the run (ProcessAfterWordHandling).
    void SetIndexHandler(TIndexHandler* index);
    // The handler in use: one set by SetIndexHandler or one the document opened (StartAnIndexHandler,
    // OpenAnIndexAndLoadWords).
    TIndexHandler* IndexHandler() const { return fIndexHandler; }
    // The mutual-information list (type 28) of the index handler in use, made empty when first
    // asked for and made afresh when the handler changed since (its pairs belong to the other
    // index); null without an index handler. A document of type 28 reads and saves it.
    TMutualInfoList* MutualInfoList();

    // ---- Merging (wordlists/wordlist_merge.cpp) ----
    // The word lists, then the detailed-consistency lists, the key words and the statistics of
    // Another merged into this document, then the notes. False (this document unchanged) when
    // the word lists can't be merged.
    bool MergeWith(TQuillBenchholder& Another, UnicodeStringView AnothersFilename) override;

    // ---- Lists from saved word lists (wordlists/wordlist_comparison.cpp) ----
    // The detailed-consistency list of word-list files and zip archives of them (an archive gives
    // one column per entry, named after it), with the Dice relation of every pair of lists; lists
    // of another Unicode form or primary language than the first go to the list's dud files.
    // False, the list cleared, when no list could be read.
    bool MakeDetailedConsistencyList(const std::vector<UnicodeString>& files);
    // True; the relations are computed with the list.
    bool ComputedDetConsistRelations();
    // The key words of the first word-list file against the second as reference corpus take the
    // place of the document's key words. False, the document's key words kept, when they could
    // not be computed.
    bool ComparedWordlists(UnicodeStringView Wordlist1Filename, UnicodeStringView WordList2Filename,
                           bool Ahandle_amount);
    // The moving window of the document's corpus index (IndexHandler(), loaded for analysis):
    // windows of AWindowSize tokens, APlannedRuns runs, the word list's first n words (n: the
    // moving-window settings' grammar words) left out. With more than one window it is saved
    // beside the document's saved file, "_moving_window" added to the name, as ".txt" (the report)
    // and ".plotdata", and result names the two files. False, result empty and LastError()
    // saying why, without an index, for a document never saved, or when the computation or a
    // save failed.
    bool MakeAndSaveMovingWindow(int32_t AWindowSize, int32_t APlannedRuns, TMovingWindowFNamesRec& result);
    // ---- Clusters, phrase frames and opening an index (wordlists/wordlist_clusters.cpp) ----
    // A new index handler of AFilename in AnIndexMode (TIndexFileOpeningMode) over this
    // document's statistics list, in place of any other. True.
    bool StartAnIndexHandler(UnicodeStringView AFilename, uint8_t AnIndexMode);
    // Opens the index AFilename for analysis and loads its types as the word list (with its
    // notes, headings and statistics). False, with LastError() naming the index and the problem,
    // when it can't be opened or read; the word list is then as it was.
    bool OpenAnIndexAndLoadWords(UnicodeStringView AFilename);
    // A cluster kept by a neighbour tree of Sender: made a word-list entry of its temporary list
    // (the list of text file_number, counted from 1, when n_files is above 1; else list 0) and
    // recorded for phrase frames. A cluster whose text can't be made, whose text is out of the
    // lists or (numbers omitted) holds "#" is dropped.
    void ClusterAddToWordlist(TIndexHandler* Sender, const TIndexTypeRec* base, float percent,
                              const TNeighbourRec& WordInfo, int32_t number, int32_t out_of,
                              int32_t file_number, int32_t n_files);
    // All clusters are in: the phrase frames of each temporary list's clusters into that list.
    void ClustersDoneFindPhrases(TIndexHandler* Sender);
    // A phrase frame of the clusters of the temporary list being framed becomes an entry of it,
    // with its clusters joined to it.
    void PhraseFramesAddToWordList(const TNeighbourPatternRec& frame);
    // Clears the recorded clusters and makes the temporary lists afresh: one per text of the index
    // when it computes clusters per text, else one.
    void SetupTempWordlists();
    // Saves each temporary list that has entries as "<text>_clusters.lst" in the batch folder
    // (zipped under "cluster lists" when the batch asks for it). False, with LastError(), when a
    // save or the zip failed.
    bool SaveTempClusterWordlists();
    // old_wordlist becomes the current word list again (marked not modified); the current one
    // goes back to temporary list 0 when it came from there, else it is freed. False, changing
    // nothing, when old_wordlist is empty.
    bool RevertToIndex(std::unique_ptr<TQBWordList>& old_wordlist);
    // The file names of all statistics rows, joined with nothing between them.
    UnicodeString StatsFilenames() const;

    // The text of a type sequence; when empty, the index handler's words are used (the open slot
    // as "*", words separated by blanks). False when a type has no word.
    std::function<bool(const TTypeRecArray& types, UnicodeString& text)> OnTypeRecArrayToString;
    // One word list per text of the index when it computes clusters per text, else one.
    std::vector<std::unique_ptr<TQBWordList>> temp_cluster_wordlists;
    // The clusters recorded for phrase frames.
    TNeighbourRecList fClusterTypeRecArrayList;
    // Phrase frames are found from the clusters.
    bool phrase_frames_wanted = true;
    // Set on the temporary document that saves cluster lists.
    bool adding_cluster_wordlist_notes = false;

    // ---- Properties ----
    TQBWordList& Words() { return *fWords; }
    const TQBWordList& Words() const { return *fWords; }
    TKeyWordList& KeywordsList() { return *fKeywordsList; }
    const TKeyWordList& KeywordsList() const { return *fKeywordsList; }
    TQBStatsList& StatsList() { return *fStats; }
    const TQBStatsList& StatsList() const { return *fStats; }
    TDetailedConsistencyList& DetailedConsistencyList() { return *fDetailedConsistencyList; }
    const TDetailedConsistencyList& DetailedConsistencyList() const { return *fDetailedConsistencyList; }

    wordlist_settings_rec WordlistSettings;

private:
    // New, empty lists in the document's text settings (code page, locale, custom sort).
    std::unique_ptr<TQBWordList> NewWordList(TListType type);
    // The settings library's custom sort string, when the text settings say a custom order is in use.
    void UseCustomOrderInUse(TQBBaseList& list) const;
    std::unique_ptr<TKeyWordList> NewKeyWordList();
    std::unique_ptr<TQBStatsList> NewStatsList();
    std::unique_ptr<TDetailedConsistencyList> NewDetailedConsistencyList();
    // An empty mutual-information list of the index handler in use (which must exist), with its
    // mutual-information settings, in the text settings' code page and locale.
    std::unique_ptr<TMutualInfoList> NewMutualInfoList();
    // Gives the lists their headings and registers them.
    void ListsChanged();
    // The key-words parts: the list, its settings record and the colours.
    bool ReadKeyWordParts(TQBStream& Stream, TKeyWordList& keywords);
    bool SaveKeyWordParts(TQBStream& Stream);
    // LastError := the part's problem.
    bool PartFailed(UnicodeStringView message, UnicodeStringView detail = {});

    // ---- Making ----
    // Workers may read the texts: more than one thread, no logging, no pre-parsed files, and a
    // tag handler (if any) that a worker's fresh one can stand in for.
    bool ParallelMakingPossible(const TWordlistTreeRules& rules) const;
    // A text's job, set up (for_worker: with its own tag handler and text settings, the settings
    // library read now).
    std::unique_ptr<TWordlistTextJob> MakeTextJob(int32_t c, const TChosenFileDetailsFullRec& d,
                                                  const TWordlistTreeRules& rules, bool requires_precomposed,
                                                  bool for_worker);
    // Finishes the statistics of a text counted in text_tree (added: its types new to the run),
    // adds them to the overall record and adds its row; answers its tokens.
    int32_t FinishTextStatistics(TWordlistTree& tree, TWordlistParentTree& text_tree, int64_t size,
                                 int32_t added, const TChosenFileDetailsFullRec& d);
    // The tree walked into the word list, sorted, lemma and stop lists applied (nothing above stop
    // level 2).
    void FinishResult(TWordlistTree& tree);
    // A run of list type 23 (one run, no batch) starts: the feeder its texts' trees hand their
    // words to, or null when there is no index handler ready. A text starts (read by reader) and
    // ends; the index's types into the statistics; the index's part of finishing the result.
    std::unique_ptr<TIndexWordFeeder> StartIndexRun();
    void IndexTextStarts(TWordlistParentTree& text_tree, const TBufferProcessor* reader);
    bool IndexTextEnded();
    void FinishIndexResult();
    // The archive's short name, made new when an archive of this run has it already.
    UnicodeString UniqueZipName(UnicodeStringView short_name);

    uint8_t fBatchMode = 0;
    TIndexHandler* fIndexHandler = nullptr;
    // The feeder of the run of list type 23 under way (it clears this when it goes).
    TIndexWordFeeder* fIndexFeeder = nullptr;
    std::set<UnicodeString> fUsedZipNames;

    // ---- Clusters ----
    // The text of a type sequence (OnTypeRecArrayToString, else the index handler's words).
    bool TypeRecArrayToString(TIndexHandler* handler, const TTypeRecArray& types, UnicodeString& text) const;
    // A new temporary word list in the index's Unicode form.
    std::unique_ptr<TQBWordList> NewTempClusterWordlist(bool in_unicode);
    // A handler the document opened itself; fIndexHandler then points at it.
    std::unique_ptr<TIndexHandler> fOwnedIndexHandler;
    // The temporary list that PhraseFramesAddToWordList adds to, and the index that gives its text.
    int32_t fFramingList = 0;
    TIndexHandler* fFramingHandler = nullptr;

    std::unique_ptr<TQBStatsList> fStats;
    // The index handler's mutual-information list, or null (MutualInfoList).
    std::unique_ptr<TMutualInfoList> fMutualInfoList;
    std::unique_ptr<TDetailedConsistencyList> fDetailedConsistencyList;
    std::unique_ptr<TKeyWordList> fKeywordsList;
    std::unique_ptr<TQBWordList> fWords;
};

} // namespace phrasel
