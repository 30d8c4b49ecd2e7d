#pragma once
// The concordance document: one whole concordance result. It owns the result lists of a
// concordance (the lines, the source files, and the derived lists once they are computed), a copy
// of the concordance settings in force, the document's own list of the distinct typed search
// words, the tags the run met (the saved tags) and the texts that gave no line.
//
// MakeConcordance is the run: every chosen text is read by one per-file processor, whose hits
// become lines; then the derived lists are computed (the post-pass), duplicates and stop-listed
// lines are taken out when the settings ask, the notes and timings are written and the lines get
// their first sort. The other operations of the document (merging another concordance into this
// one, rebuilding the source-file list, saved tags, display and hide switches, settings refresh,
// the plain-text export) are in conc_document_ops.cpp.
//
// The document is the line list's document (TConcordanceDocumentFace) and the processor's host
// (TPhraselRunDocument).
//
// The derived lists (collocates, clusters, patterns, plot, timeline) are computed by virtual
// operations in the frame of engine/derived_lists.h. The collocate, plot and timeline lists are made
// with the document; the others are not held yet (their pointers stay empty, their computations
// answer False), and every operation over "the lists" passes over the lists that are not there.

#include <array>
#include <atomic>
#include <span>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "documents/tool_document.h"
#include "documents/wordlist_face.h"
#include "engine/clusters.h"
#include "engine/collocate_association.h"
#include "engine/collocate_script.h"
#include "engine/collocates.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "engine/file_processor.h"
#include "engine/patterns.h"
#include "engine/source_files.h"
#include "engine/timeline.h"
#include "framework/headings.h"
#include "framework/lemma_match_stop.h"
#include "platform/conc_settings_rec.h"
#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/types.h"
#include "text/search_words.h"
#include "text/tag_lists.h"

namespace phrasel {

class TQBStatsList;
class TWordlistFace;
class TSharedChosenFilesClass;
class TPhraselTextTagHandler;
class TTagsToTranslateList;
struct TTextJob;
struct TConcReaderLibrarySettings;
struct TDerivedListsAhead;

// ---- The memory a run may take ---------------------------------------------------------------

// The bytes the lines of one run may take: half of the machine's memory unless set. A run whose
// lines would need more ends with a message and keeps the lines found so far.
int64_t RunMemoryBudget();
// 0 goes back to the default (tests, and tools that know their share).
void SetRunMemoryBudget(int64_t bytes);
// The lines of chars characters that fit in the budget (a line's cost estimated from above).
int32_t LinesAllowedByMemory(int32_t chars);

// The serial number of the next concordance document made (1, 2, ...).
inline uint64_t NextConcDocumentSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// ---- Small records ---------------------------------------------------------------------------

// Which derived lists were computed (and are saved with the document).
struct TConcordanceWorkDoneRec {
    bool Association_computed = false;
    bool Clusters_computed = false;
    bool Collocates_computed = false;
    bool Patterns_computed = false;
    bool Plot_computed = false;
    bool Timeline_computed = false;

    bool operator==(const TConcordanceWorkDoneRec&) const = default;
};

// A tag-file tag met by the run: the tag record as the tag handler holds it, and whether it is
// shown without its colours.
struct TVisibleTagRec {
    TStoredTagRec stored;
    bool sem_colorir = false;
};
using TarrayOfSavedTags = std::vector<TVisibleTagRec>;

// A text of the run that gave no line.
struct TUnusedFileRec {
    // The text's date as a day number.
    double date = 0;
    int32_t words = 0;
};

class TUnusedFileList {
public:
    void Add(double date, int32_t words) { fItems.push_back({date, words}); }
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    // A zeroed record outside 0 .. Count - 1.
    TUnusedFileRec Items(int32_t index) const;
    void Clear() { fItems.clear(); }
    // Int32 n, then per text its date (Double) and words (Int32). EStreamError on a short write.
    void SaveToStream(TQBStream& Stream) const;
    // Replaces the items with the n read; EStreamError (the items as they were) on a short or
    // corrupt stream, the count checked against the bytes left before anything is allocated.
    void ReadFromStream(TQBStream& Stream);

private:
    std::vector<TUnusedFileRec> fItems;
};

// Reads the concordance settings record of a results file written with document version
// document_version into record (EStreamError on a short read, record then as it was). Files of
// this program hold the record in its one form, the 2580 bytes as they stand.
void ReadInConcSettRec(TQBStream& Stream, TConcSettingsRec32& record, int32_t document_version);

// The marker that opens the saved-tags block of the current form.
inline constexpr int32_t kSavedTagsMarker = 0x7FFFFFFF;
// The head of a saved tag in blocks of tags version 0 or less.
inline constexpr std::size_t kOldSavedTagHeadSize = 12;
// Line lists of this version and later are followed by the texts without hits.
inline constexpr int32_t kFirstListVersionWithUnusedFiles = 15;

// ---- Menu commands whose check marks follow the document -------------------------------------

// The plain-text export writes its lines to the file in pieces of about this many bytes.
inline constexpr std::size_t kExportPieceBytes = 64 * 1024;
inline constexpr int32_t kMenuHideTagFileTags = 100; // display bit 0
inline constexpr int32_t kMenuSentencesOnly = 101;   // display bit 3
inline constexpr int32_t kMenuTagStringOnly = 112;   // display bit 4
inline constexpr int32_t kMenuFirstHideOption = 117; // 117 .. 121: hide bits 0 .. 4
inline constexpr int32_t kMenuLastHideOption = 121;
inline constexpr int32_t kMenuColourTags = 77;
inline constexpr int32_t kMenuSWPadded = 87;
inline constexpr int32_t kMenuBlanking = 181;

// Entries of the table of process times that the run fills besides the list types.
inline constexpr int32_t kProcessTimeLines = 10;
inline constexpr int32_t kProcessTimeFirstSort = 42;

// At most this many names of texts without lines are kept for the notes.
inline constexpr int32_t kMaxNotFoundNames = 5;

// ---- The document ----------------------------------------------------------------------------

class T_WholePhraselHolder : public TQuillBenchholder,
                             public TConcordanceDocumentFace,
                             public TPhraselRunDocument,
                             public TCollocateDocumentFace,
                             public TTimelineDocumentFace,
                             public TConcPlotDocumentFace {
public:
    // A new concordance document: the text settings and the concordance settings of the settings
    // library, an empty line list of list type AlistType and an empty source-file list, their
    // headings, and an empty list of search words. aTextTagHandler (the main window's) and
    // TagsToTranslateList are not owned.
    T_WholePhraselHolder(TOnGetCentreOfMainForm AOnCentreOfMainForm,
                         TOnMainListEntriesKnown AOnMainEntriesKnown, TOnFileInformation AOnDudFile,
                         TListType AlistType, bool AUsingStoplist, bool AUsingLemmaList,
                         TPhraselTextTagHandler* aTextTagHandler, TTagsToTranslateList* TagsToTranslateList);
    ~T_WholePhraselHolder() override;

    // ---- The run ----
    // Runs the search words over every chosen text (see conc_document.cpp). True when there
    // were chosen texts and every text was processed. A stop skips the remaining texts and still
    // answers True (the notes say how far the run got). A text that can't be found, opened or
    // read is skipped: it is kept in dudfiles and UnreadableTexts(), told to the dud-file event,
    // logged and named in the notes, and the run goes on. Any other failure of a text (out of
    // memory, a failed save of a per-text result) stops the run: the later texts are not read,
    // the failure is reported and kept in RunFailure(), and the lines found so far stay, noted
    // and sorted, so that the document can be shown and saved; the answer is False.
    // convertedtoUnicode: the texts converted to UTF-16 on disk. ABatchMode 1 makes one result per
    // text in the batch folder.
    bool MakeConcordance(const TProgressPercent& ARemoveDuplicatesProgress,
                         TPhraselShowIndividualProgress aPhraselShowIndividualProgress,
                         TSharedChosenFilesClass& DataToProcess, TSearchWordItems& searchworditems,
                         TContextWordItems* ContextWordItems, TExclusionWordItems* ExclusionWordItems,
                         TTagContextWordItems* TagContextWordItems, int32_t save_automatically_number,
                         int32_t& convertedtoUnicode, TListType type_of_list, int32_t ABatchMode,
                         bool jumping_to_SW_place);
    // The concordance of one chosen text (c of out_of, 0-based), its lines added to the line list:
    // its word count, contents kind and whether it was wanted come back in wdcount, fset and
    // fwanted. False when the text could not be set up or read (reported unless the run is
    // without error messages).
    bool MadeOneFileConcordance(int32_t c, int32_t out_of, bool aRequiringPrecomposedCharacters,
                                const TChosenFileDetailsFullRec& d,
                                const TPhraselShowIndividualProgress& aPhraselShowIndividualProgress,
                                TSearchAndDoEngine& SearchAndDoEngine, TSearchWordItems& searchworditems,
                                TContextWordItems* ContextWordItems, TExclusionWordItems* ExclusionWordItems,
                                TTagContextWordItems* TagContextWordItems, int32_t save_automatically_number,
                                TListType type_of_list, int32_t& wdcount, int32_t& convertedtoUnicode,
                                TFileContentsSet& fset, uint8_t& fwanted, TTextJob* job = nullptr);
    // fSWs := the distinct typed texts of the items (with their tag delimiters, locale and
    // splitting at slashes).
    void CopySearchWordItemsToFSWSEtc(const TSearchWordItems& Asearchworditems);

    // ---- Derived lists: each answers whether it computed its list and sets its work-done flag
    // (engine/derived_lists.h): only a computation that went through every line sets it.
    // The collocates of the lines (engine/collocates.h), with the text settings read again from
    // the settings library first. False, changing nothing, without lines; False also when a stop
    // ended it (the rows counted so far stay, CollocatesComputed clear).
    virtual bool ComputeCollocates();
    // The dispersion plot of the lines (engine/conc_plot.h); with After_Options_Chosen, by the
    // sets of plot_options. False, with the plot empty, without texts or lines.
    virtual bool ComputePlot(bool After_Options_Chosen);
    // The timeline of the lines (engine/timeline.h) when the settings library's procedure switch
    // 58 is on; False, changing nothing, when it is off. Without lines the timeline is emptied
    // and the answer is True (TimeLineComputed unchanged).
    virtual bool ComputeTimeline();
    // The patterns of the lines (engine/patterns.h): False without lines (the list emptied) or
    // when a stop ended it (PatternsComputed clear).
    virtual bool ComputePatterns();
    // The clusters of the lines (engine/clusters.h); unless After_Options_Chosen, the cluster sizes
    // and case flag are taken from the settings in force first. max_clusters_found gets the highest
    // frequency. False when the list is empty or a stop ended it (ClustersComputed clear).
    virtual bool ComputeClusters(bool After_Options_Chosen);
    // The collocates, clusters and patterns as the post-pass computes them: as the three above
    // would one after another (clusters unless After_Options_Chosen), but in one walk of the lines
    // that takes each line's words once (engine/derived_lists.h, ComputeDerivedListsTogether).
    // The process times of the three lists (5, 13 and 14) get the time up to the end of each
    // list's finish: collocates' holds the walk. Without lines, the three above are called.
    // meanwhile (may be empty) is the post-pass's other work: it runs after the three lists, or
    // while the clusters are ranked on a thread of their own (ComputeDerivedListsTogether).
    virtual void ComputeCollocatesClustersAndPatterns(const std::function<void()>& meanwhile);

    // ---- The results file (conc_document_file.cpp; docs/formats.md, "Concordance file") ----
    // The base's header and block, then the settings, source files, notes, text settings, saved
    // tags, search words, lines, texts without hits and the computed derived lists. False, with
    // LastError() saying why, when a piece could not be written (nothing after it is written).
    bool SaveToStream(TQBStream& Stream) override;
    // Reads what SaveToStream wrote (and the older forms it recognises). A file of another list
    // type is refused. The settings library takes the file's concordance settings only when the
    // whole file was read. False, with LastError() saying why, when a piece is short or corrupt;
    // the caller then discards the document.
    bool ReadWholeFromStream(TQBStream& Stream) override;
    bool WriteSavedTags(TQBStream& Stream);
    bool ReadSavedTags(TQBStream& Stream);

    // ---- Overrides of the document base ----
    void AddTextSettingsNotes(TQBStringList<>& notes) override;
    TListTypeSet GetModifiedLists() override;
    void RemakeGridHeadings() override;
    void RegisterBaseLists() override;
    void CheckMenuItemsAfterLoadFromFile() override;
    // The line list and the derived lists (when present) to UTF-16.
    void ChangeAllToUnicode() override;
    // Another must be a concordance document: its lines, source files and search words are
    // appended, every moved line renumbered to its own text and search word. False when Another
    // is no concordance document or a list merge fails.
    bool MergeWith(TQuillBenchholder& Another, UnicodeStringView AnothersFilename) override;
    // The text the grid's column 1 shows in text-only mode, one line per concordance line (CR LF
    // after each), UTF-16 LE with a byte-order mark, written atomically and in pieces (memory does
    // not grow with the number of lines). False with LastError()
    // naming the file when it can't be written; the old file then stays.
    bool SaveWholeListAsText(UnicodeStringView fname) override;
    void UpdateSettingsFromTextbuf(int32_t ATag) override;
    void WriteSettingsToLog() override;

    // ---- The reference word list ----
    // Reads AFilename (a word-list file) through the reference word-list loader
    // (documents/wordlist_face.h) as the reference word list, which replaces any former one, and
    // remembers the name. False, with LastError() naming the file and the problem, when it can't
    // be read; the document then has no reference word list.
    bool LoadedAReferenceCorpusWordlist(UnicodeStringView AFilename);
    // The association of every collocate with its node (engine/collocate_association.h) against
    // the word-list file aReferenceCorpusName, with the measure of the settings library's
    // concordance settings (copied into the document) and grid column Acolumn_for_joint as the
    // joint frequency. True, and CollocateAssociationsComputed set, when it ran over the rows.
    // False, with LastError() saying why, when there are no collocates, the file is missing or is
    // no word list (the rows then stay as they were), or the first search word is not in the list
    // and no frequency is given for it (every row is then marked not computable).
    bool ComputeCollocateAssociation(UnicodeStringView aReferenceCorpusName, int32_t Acolumn_for_joint,
                                     bool ACaseSensitive, bool Full_lemma_processing,
                                     const TGetUserSpecifiedFrequencyEvent& AGetUserSpecifiedFrequency);
    // For every word of aWordList that passes the collocate-script limits, its collocates over the
    // texts of aStatsList with all six measures against aReference, written to one file per word
    // in SaveFolder (engine/collocate_script.h). The number of files written; 0, with LastError()
    // saying why, when the folder can't be made.
    int32_t ComputeAndSaveCollocatesForWholeWordList(UnicodeStringView SaveFolder,
                                                     std::span<const TWholeListWord> aWordList,
                                                     TWordlistFace& aReference, TQBStatsList& aStatsList);

    // ---- Other operations (conc_document_ops.cpp) ----
    // Rebuilds the source-file list from the lines, in the order of their first use; files no line
    // uses go. True when the number of files changed.
    bool RecomputeFilenames();
    // Empties ChosenTexts and adds every source file that still exists. True when at least one
    // was added and every existing one could be.
    bool CopyFilenamesToChosenTexts(TSharedChosenFilesClass& ChosenTexts);
    // The saved tags := the tag handler's tag-file tags; the tag display strings follow.
    void CopyTagFileTagsToArrayOfSavedTags();
    // With tag-file tags in the tag handler: the saved tags again and their colours into the
    // lines; True. False, changing nothing, without them.
    bool TryToUpdateTags();
    // Command 100 flips display bit 0, 117 .. 121 hide bits 0 .. 4; the answer is the bit's new
    // state (False for another command, nothing flipped). The menu check mark follows and both
    // option bytes are stored in the settings library.
    bool ToggleHidetags(int32_t ATag);
    // Flips display bit poss (0 .. 7) and answers its new state; True, flipping nothing, for a
    // larger poss. The display byte is stored in the settings library.
    bool ToggleSentenceOnly(int32_t poss);

    // ---- TConcordanceDocumentFace ----
    TConcSettingsRec32& Settings() override { return fSettings; }
    uint16_t TextCodepage() const override { return ftextsettings.codepage(); }
    uint32_t TextLCID() const override { return ftextsettings.LCID(); }
    int32_t SourceFileCount() const override;
    UnicodeString SourceFileName(int32_t filename_num) const override;
    int32_t SourceFileWords(int32_t filename_num) const override;
    int32_t SearchWordTagFlagCount() const override {
        return static_cast<int32_t>(fSearchWordTagFlags.size());
    }
    bool SearchWordTagFlag(int32_t sw_number) const override;
    int32_t SearchWordCount() const override;
    TWordlistFace* ReferenceWordList() const override { return fReferenceCorpusWordlist.get(); }
    bool UsingLemmaList() const override { return Using_Lemmalist; }
    TCollocSpanCodes CollocateSpanCodes() const override { return fCollocSpanCodes; }
    bool LinesHaveColourTags() const override { return DataHasColourTags; }

    // ---- TCollocateDocumentFace (Settings, DocumentSearchWords, UsingLemmaList, TextCodepage and
    // TextLCID are the ones above) ----
    bool UsingStopList() const override { return Using_Stoplist; }
    // The measure of the settings once ComputeCollocateAssociation succeeded (or the file said so).
    std::optional<TMutualInfoProc> AssociationMeasure() override {
        if (!work_done.Association_computed)
            return std::nullopt;
        return MutualInfoProcFromByte(fSettings.association_measure()).value_or(TMutualInfoProc::MI);
    }

    // ---- TTimelineDocumentFace (the rest are the ones above) ----
    double SourceFileDate(int32_t filename_num) const override;
    int32_t UnusedTextCount() const override { return UnusedFiles.Count(); }
    double UnusedTextDate(int32_t k) const override { return UnusedFiles.Items(k).date; }
    int32_t UnusedTextWords(int32_t k) const override { return UnusedFiles.Items(k).words; }
    // ---- TConcPlotDocumentFace (the source files, search words, code page and locale are the
    // ones above and below) ----
    TPlotSettingsRec& PlotSettings() override { return plot_settings; }
    const TConcplotChoices& PlotOptions() const override { return plot_options; }

    // ---- TPhraselRunDocument ----
    TConcordanceList& ConcordanceList() override { return *fConcordanceList; }
    textsett_rec32* TextSettingsRecord() override { return &ftextsettings; }
    TSearchWordItems& DocumentSearchWords() override { return *fSWs; }
    TQBFilestatus SourceFileStatus(int32_t filename_num) const override;
    void SetSourceFileStatus(int32_t filename_num, TQBFilestatus status) override;
    // The main window's tag handler (the base's TextTagHandler field is the same handler).
    TPhraselTextTagHandler* RunTextTagHandler() override { return fPhraselTagHandler; }
    void FileHandled(const TFileHandledRec& info, bool first_file) override;

    // ---- Properties ----
    const TConcordanceList& ConcordanceList() const { return *fConcordanceList; }
    TPhraselFilenamelist& Filenames() { return *fFilenames; }
    const TPhraselFilenamelist& Filenames() const { return *fFilenames; }
    TSearchWordItems& SearchWords() { return *fSWs; }
    const TSearchWordItems& SearchWords() const { return *fSWs; }
    const TarrayOfSavedTags& ArrayOfSavedTags() const { return fArrayOfSavedTags; }
    // The tag colour chooser's switches set the saved tags' sem_colorir.
    TarrayOfSavedTags& ArrayOfSavedTags() { return fArrayOfSavedTags; }
    // The collocates, the plot and the timeline (made with the document); the other derived lists
    // are nullptr until their computations exist.
    TCollocateList* CollocateList() const { return fCollocateList.get(); }
    TConcPlotList* ConcPlotList() const { return fConcPlotList.get(); }
    TPatternsList* PatternsList() const { return fPatternsList.get(); }
    TConcordanceClusterList* ClusterList() const { return fClusterList.get(); }
    TTimelineList* TimeLineList() const { return fTimeLineList.get(); }
    const TConcSettingsRec32& Settings() const { return fSettings; }
    void SetSettings(const TConcSettingsRec32& v) { fSettings = v; }
    const TConcordanceWorkDoneRec& WorkDone() const { return work_done; }
    bool CollocateAssociationsComputed() const { return work_done.Association_computed; }
    bool ClustersComputed() const { return work_done.Clusters_computed; }
    bool CollocatesComputed() const { return work_done.Collocates_computed; }
    bool PatternsComputed() const { return work_done.Patterns_computed; }
    bool PlotComputed() const { return work_done.Plot_computed; }
    bool TimeLineComputed() const { return work_done.Timeline_computed; }
    // Of the last run's first sort (days): the part made during the post-pass, while a list
    // ranked on a thread of its own (0 when none was).
    double FirstSortTimeDuringThePostPass() const { return fSortKeysAheadTime; }
    // Fields of the settings copy.
    std::array<int16_t, 2> CollocateHorizons() const;
    void SetCollocateHorizons(const std::array<int16_t, 2>& v);
    bool ShowRawNumbers() const { return fSettings.ShowRawNumbers(); }
    void SetShowRawNumbers(bool v) { fSettings.SetShowRawNumbers(v); }
    bool Blanking() const { return fSettings.Blanking(); }
    void SetBlanking(bool v) { fSettings.SetBlanking(v); }
    bool SWPadded() const { return fSettings.SWPadded(); }
    void SetSWPadded(bool v) { fSettings.SetSWPadded(v); }
    uint16_t CharactersToSaveOnDisk() const { return fSettings.CharactersToSaveOnDisk(); }
    void SetCharactersToSaveOnDisk(uint16_t v) { fSettings.SetCharactersToSaveOnDisk(v); }
    bool ShowFullFilenamePath() const { return fSettings.ShowFullFilenamePath(); }
    void SetShowFullFilenamePath(bool v) { fSettings.SetShowFullFilenamePath(v); }
    int32_t CharactersForTextOnly() const { return fSettings.CharactersForTextOnly(); }
    void SetCharactersForTextOnly(int32_t v) { fSettings.SetCharactersForTextOnly(v); }
    // The batch mode of the last run (0 none, 1 one result per text, ...).
    int32_t BatchMode() const { return fBatchMode; }
    // What stopped the last run when a text failed (the text and the problem); empty otherwise.
    const UnicodeString& RunFailure() const { return fRunFailure; }
    // The texts the last run read (also in part; not the skipped ones), and whether a stop ended
    // it early.
    int32_t TextsRead() const { return fTextsRead; }
    // Of those, the texts whose lines a worker thread found (the others were read on the main thread).
    int32_t TextsReadOnWorkers() const { return fTextsReadOnWorkers; }
    // The bytes of the texts the last run read whole (the skipped ones not counted).
    int64_t BytesRead() const { return fBytesRead; }
    // Why each text the last run skipped could not be read (each names its text).
    const std::vector<UnicodeString>& UnreadableTexts() const { return fUnreadableTexts; }
    bool RunWasStopped() const { return fRunStopped; }
    // The last run's collocates, clusters and patterns were counted while its texts were read.
    bool ListsCountedDuringTheReading() const { return fListsCountedDuringTheReading; }

    // ---- Fields ----
    int32_t fTagFileTagsVersion = 0;
    TConcordanceWorkDoneRec work_done;
    // Short names of texts without lines, at most kMaxNotFoundNames; the object of the last one,
    // once the list is full, is the number of texts without lines so far.
    TQBStringList<int32_t> NotFoundFiles;
    TUnusedFileList UnusedFiles;
    bool HasMediaTags = false;
    bool DataHasColourTags = false;
    TConcplotChoices plot_options;
    // A number no earlier document of the process had, so that a dialog kept from one document to
    // the next can tell that the document changed (a new one may lie at the old one's address).
    const uint64_t document_serial = NextConcDocumentSerial();
    int32_t preferred_column_for_joint = -1;
    int32_t max_clusters_found = 0;
    UnicodeString ReferenceCorpusWordlistFilename;

protected:
    // ---- Texts read on worker threads (conc_document_run.cpp) ----
    // The run may read its texts on workers: more than one thread and text, and nothing in use
    // that is shared or asks the user while a text is read (logging, context, exclusion and
    // tag-context words, a search word's own context clause, sampling, the user filter, the
    // pre-parsed cache, per-text results, tag lists the workers' tag handlers would not hold).
    bool ParallelRunPossible(const TSearchWordItems& searchworditems, const TContextWordItems* ContextWordItems,
                             const TExclusionWordItems* ExclusionWordItems,
                             const TTagContextWordItems* TagContextWordItems, bool per_text_results) const;
    // The job of text c, made and set up on the main thread; handler is the job's own tag
    // handler (nullptr when the run has none). as_if_unicode: set up as the run will be once a
    // text being read has taken the lines to UTF-16. made_before: the text settings of the job made
    // before, shared by this one when they are the same (and set to this one's).
    std::unique_ptr<TTextJob> MakeTextJob(int32_t c, const TChosenFileDetailsFullRec& d,
                                          TSearchWordItems& searchworditems, bool aRequiringPrecomposedCharacters,
                                          bool engine_in_unicode, TPhraselTextTagHandler* handler,
                                          bool as_if_unicode = false, TConcReaderLibrarySettings* frozen = nullptr,
                                          std::shared_ptr<const textsett_rec32>* made_before = nullptr);
    // Takes a done job's lines and findings into the document as reading the text here would
    // have; False, changing nothing, when the job can't stand for that (the text is then read here).
    bool TakeTextJob(TTextJob& job);
    // A tag handler for a worker: made from the settings as the run's is, holding no tag lists.
    std::unique_ptr<TPhraselTextTagHandler> WorkerTagHandler() const;

    // The derived computations in their order, each followed by its time in the table of process
    // times; nothing but the lines' time with fast minimal processing.
    // With first_sort_follows (the first sort comes next, on these lines unchanged), the first
    // sort's order may be made ahead while the main thread waits for a list ranked on a thread of
    // its own.
    void PostPass(bool jumping_to_SW_place, bool first_sort_follows = false);
    // The text settings read again before the collocates are computed; the association values
    // are then no longer those of the rows.
    void RefreshTextSettingsForCollocates();
    // What the reference word-list loader is asked for: fname read with this document's tag
    // handlers, and its stop and lemma lists when with_lists.
    TReferenceWordlistRequest ReferenceWordlistRequest(UnicodeStringView fname, bool with_lists) const;
    // The notes of a finished run, then the first sort.
    void NotesAndFirstSort(const TSharedChosenFilesClass& DataToProcess);
    // Sorts the lines by every stage the settings use, each in its initial direction; then the
    // directions are turned for the next sort the user asks for.
    void FirstSort();
    // The stages of the first sort bound in the line list, with their initial directions.
    void SetFirstSortStages();
    // The tag display strings of the line list from the saved tags.
    void RefreshTagDisplayStrings();
    // The derived lists that are present, in the order lines, collocates, plot, patterns,
    // clusters, timeline (the source-file list is not among them).
    std::vector<TQBBaseList*> ResultLists() const;
    // The collocate span codes from the settings copy's horizons.
    void RecomputeCollocSpanCodes();
    // The pieces of ReadWholeFromStream; EStreamError on a short or corrupt piece.
    bool ReadWholeFromStreamPieces(TQBStream& Stream);
    // fSearchWordTagFlags := per search word whether its typed text holds a tag (files whose lines
    // do not store it).
    void MakeSearchWordTagFlags();

    TConcSettingsRec32 fSettings;
    std::unique_ptr<TPhraselFilenamelist> fFilenames;
    std::unique_ptr<TCollocateList> fCollocateList;
    std::unique_ptr<TConcPlotList> fConcPlotList;
    std::unique_ptr<TPatternsList> fPatternsList;
    std::unique_ptr<TConcordanceClusterList> fClusterList;
    std::unique_ptr<TConcordanceList> fConcordanceList;
    std::unique_ptr<TTimelineList> fTimeLineList;
    // The reference word list (its answer keeps the word-list document alive); none until loaded.
    std::shared_ptr<TWordlistFace> fReferenceCorpusWordlist;
    std::unique_ptr<TSearchWordItems> fSWs;
    TarrayOfSavedTags fArrayOfSavedTags;

    TPhraselTextTagHandler* fPhraselTagHandler = nullptr;
    TCollocSpanCodes fCollocSpanCodes;
    // Per search word: its typed text holds a tag (made when an old file is read).
    std::vector<bool> fSearchWordTagFlags;
    int32_t fBatchMode = 0;
    // Lines the last MadeOneFileConcordance added.
    int32_t fLastTextLines = 0;
    int32_t fTextsRead = 0;
    int32_t fTextsReadOnWorkers = 0;
    int64_t fBytesRead = 0;
    bool fRunStopped = false;
    UnicodeString fRunFailure;
    std::vector<UnicodeString> fUnreadableTexts;
    // The text the run just read could not be read and was skipped.
    bool fLastTextSkipped = false;
    // The collocates, clusters and patterns counted while the texts are read (conc_document.cpp).
    std::unique_ptr<TDerivedListsAhead> fListsAhead;
    bool fListsCountedDuringTheReading = false;
    // The time of the first sort's part made during the post-pass (days).
    double fSortKeysAheadTime = 0;
};

} // namespace phrasel
