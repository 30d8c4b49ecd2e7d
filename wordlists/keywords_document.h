#pragma once
// The key-words document (T_WholeKeywordsHolder): one whole result of the key-words procedure,
// stored as one key-words file. It owns five lists: the key words (TKeyWordList, type 1, with the
// per-text statistics of the studied texts and the key-words settings the run used), their
// dispersion plots (TKWPlotList, type 11), the links between key words (TKWLinkList, type 18), the
// clusters the links form (TKWClusterList, type 24) and a key-words database (TKWDBList, type 2).
// A document of list type 1 holds a key-words result; one of type 2 a database built from many
// key-words files.
//
// Ownership: the document owns its five lists; the plot list borrows the document's plot
// settings (the document is its TPlottingListOwner) and the link list borrows the plot list. The
// statistics list of the key words is one object for the document's life: results handed to it
// move their rows in, so nothing that holds it ever points at a freed list.
//
// Work (wordlists/keywords_compute.cpp): ComputeKWs compares word-list files with a reference
// word-list file; ComputeKWDatabase (wordlists/keywords_database_build.cpp) builds the database
// from key-words files. The byte form of the file is in docs/formats.md ("Key-words file").

#include <cstdint>
#include <memory>
#include <vector>

#include "documents/text_statistics.h"
#include "documents/tool_document.h"
#include "framework/plotting_list.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "wordlists/keyword_links.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keyword_plot.h"
#include "wordlists/keywords_database.h"

namespace phrasel {

class TQBWordList;
class TZipFile;

// How much of the two word lists a key-words run scores: the studied list's words only, or also
// the reference list's words that the studied list lacks or holds too rarely (a second pass).
inline constexpr uint8_t kKWHandleStudiedOnly = 0;
inline constexpr uint8_t kKWHandleBothLists = 1;

// One sheet of a batch workbook, kept in memory until the workbook is written once.
struct TKeywordsSheetCell {
    int32_t row = 0;
    int32_t column = 0;
    UnicodeString text;
    double number = 0;
    bool is_number = false;
    bool bold = false;
};
struct TKeywordsSheet {
    UnicodeString name;
    std::vector<TKeywordsSheetCell> cells;
};

// The sheets of a batch workbook. Sheet names are made valid for a workbook (at most 31
// characters, none of []:*?/\, not blank) and unique without regard to case.
class TKeywordsWorkbook {
public:
    // Appends a sheet named from name; answers its index.
    int32_t AddSheet(UnicodeStringView name);
    int32_t SheetCount() const { return static_cast<int32_t>(fSheets.size()); }
    TKeywordsSheet& Sheet(int32_t index) { return fSheets.at(static_cast<size_t>(index)); }
    const TKeywordsSheet& Sheet(int32_t index) const { return fSheets.at(static_cast<size_t>(index)); }
    void SetText(int32_t sheet, int32_t row, int32_t column, UnicodeStringView text, bool bold = false);
    void SetNumber(int32_t sheet, int32_t row, int32_t column, double value);

private:
    std::vector<TKeywordsSheet> fSheets;
};

// Writes the sheets as an .xlsx workbook to target in one step (a private temporary file moved
// into place, so a failed write leaves the old file). False with *error naming the file and the
// problem.
bool WriteKeywordsWorkbook(const TKeywordsWorkbook& book, UnicodeStringView target, UnicodeString* error);

// A sheet name a workbook accepts, from any text: the forbidden characters []:*?/\ become '_',
// control characters are dropped, a leading or trailing apostrophe goes, at most 31 characters
// (a surrogate pair is never split), "_" when nothing is left.
UnicodeString ValidSheetName(UnicodeStringView text);

class T_WholeKeywordsHolder : public TQuillBenchholder, public TPlottingListOwner {
public:
    // An empty document of list type AListType (1 key words, 2 database) with the text settings
    // and key-words settings of the settings library. The tag handlers are not owned.
    T_WholeKeywordsHolder(TOnGetCentreOfMainForm AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                          TOnFileInformation AOnDudFile, TListType AListType, bool AUsingStoplist,
                          bool AUsingLemmaList, TTextTagHandler* aTextTagHandler,
                          TTagsToTranslateList* TagsToTranslateList);
    ~T_WholeKeywordsHolder() override;

    // ---- Overrides of the document base, in slot order ----
    // The key-words settings' language into the text settings, the inherited notes, then one
    // tab-led line per setting and count (docs/formats.md lists none of them: they are notes).
    void AddTextSettingsNotes(TQBStringList<>& notes) override;
    // The list types (0..47) of the modified lists among the key words, the clusters, the
    // database, the links, the plots and the key words' statistics.
    TListTypeSet GetModifiedLists() override;
    // The key words, plots, links, clusters, database, its associates and the key words'
    // statistics, in this order.
    void RegisterBaseLists() override;
    // The key words, statistics, links, clusters, plots and databases, each only after the one
    // before merged; then the database's clusters and associates and the notes. False at the
    // first list that can't be merged.
    bool MergeWith(TQuillBenchholder& Another, UnicodeStringView AnothersFilename) override;
    // The body of a key-words file after its header. The lists are read into new lists that
    // replace the document's only when the whole body was read; False, with LastError() naming
    // the part, otherwise (a file of another list type included), the document then as it was.
    bool ReadWholeFromStream(TQBStream& Stream) override;
    // The body of a key-words file after its header, by the document's list type (1 or 2).
    bool SaveToStream(TQBStream& Stream) override;
    // One line per key word in list order: the word, a tab, its frequency in the user's number
    // format; UTF-16 LE with a byte-order mark, CR LF line ends, written atomically. False with
    // LastError() when it can't be written or the document holds a database.
    bool SaveWholeListAsText(UnicodeStringView fname) override;
    // Adds the whole file (header and body, of the document's own list type) as entry fname.
    // True when the entry was added; False with LastError() otherwise.
    bool AddToZipFile(TZipFile& AZip, UnicodeStringView fname) override;
    // The inherited update and the database's; on kSettingsChangedTag the link settings, the
    // language block and the thresholds from the settings library.
    void UpdateSettingsFromTextbuf(int32_t Atag) override;
    // "Settings:", the language, the reference corpus and the source text.
    void WriteSettingsToLog() override;

    // ---- TPlottingListOwner ----
    TPlotSettingsRec& PlotSettings() override { return plot_settings; }

    // ---- Work ----
    // The key words of each word-list file (or zip archive of them) in fnames against the
    // word-list file ref_corpus_name (wordlists/keywords_compute.cpp). ABatchMode is a TBatchMode;
    // Ahandle_amount kKWHandleStudiedOnly or kKWHandleBothLists. True when every file was handled
    // and nothing asked to stop.
    bool ComputeKWs(const std::vector<UnicodeString>& fnames, UnicodeStringView ref_corpus_name,
                    UnicodeStringView batch_filename, int32_t ABatchMode, uint8_t Ahandle_amount,
                    TListType AListType, bool can_warn_about_consistency);
    // The database from key-words files or zip archives of them
    // (wordlists/keywords_database_build.cpp). True when every file was handled and the database
    // was finished.
    bool ComputeKWDatabase(const std::vector<UnicodeString>& fnames);
    // The plots of the key words over their source text (wordlists/keyword_plot_run.h).
    bool ComputePlots();
    // The links and clusters of the plots (wordlists/keyword_links.h).
    bool ComputeAllLinks();

    // The key words taken over by the caller; the document then holds none (its other lists stay).
    std::unique_ptr<TKeyWordList> SetKWsToNil();
    // Installs another key-words list in place of the document's (which is freed).
    void SetKWsToThis(std::unique_ptr<TKeyWordList> aKWList);
    void ToggleSentenceOnly() { SourceTextKWSentencesOnly = !SourceTextKWSentencesOnly; }

    // ---- Properties ----
    // The lists; KWs() must not be called after SetKWsToNil.
    TKeyWordList& KWs() { return *fKWList; }
    bool HasKWs() const { return fKWList != nullptr; }
    TKWPlotList& KWPlots() { return *fPlots; }
    TKWLinkList& KWLinks() { return *fKWLinks; }
    TKWClusterList& ClusterList() { return *fClusterList; }
    TKWDBList& KWDBList() { return *fKWDBList; }
    QB_keywords_settings_type32 KWSettings() const;
    // The overall statistics of the studied texts; all zero without a key-words list.
    one_text_stats_rec Overall_stats() const;
    // The batch workbook when a zip run keeps one (see ComputeKWs); null otherwise.
    TKeywordsWorkbook* ExcelFile() { return fExcelFile.get(); }
    void SetExcelFile(std::unique_ptr<TKeywordsWorkbook> workbook) { fExcelFile = std::move(workbook); }
    // The workbook's file: ResultsToExcelFilename without its extension, "_", the suffix of the
    // archive being read, and the extension.
    UnicodeString WorkbookFilename() const;

    int32_t fmin_link_span = 0;
    int32_t fmax_link_span = 0;
    // Studied lists of the last run in which no word was found in the reference corpus.
    int32_t ref_corpus_and_KW_mismatch = 0;
    int32_t temp_wds_not_found_this_file = 0;
    int32_t temp_wds_found_this_file = 0;
    int32_t temp_words_ignored_by_consistency = 0;
    bool SourceTextKWSentencesOnly = false;
    bool FailedToFindAText = false;
    // The results saved by the last batch run (their full names).
    std::vector<UnicodeString> SavedResults;

private:
    friend class TKeywordsComputation;
    friend class TKeywordsDatabaseBuild;

    std::unique_ptr<TKeyWordList> NewKeyWordList() const;
    void ListsChanged();
    bool PartFailed(UnicodeStringView message, UnicodeStringView detail = {});

    std::unique_ptr<TKWClusterList> fClusterList;
    std::unique_ptr<TKWPlotList> fPlots;
    std::unique_ptr<TKWLinkList> fKWLinks;
    std::unique_ptr<TKWDBList> fKWDBList;
    std::unique_ptr<TKeyWordList> fKWList;
    std::unique_ptr<TKeywordsWorkbook> fExcelFile;
    // The TBatchMode of the run (the base's batch_mode only says whether there is a batch).
    int32_t fBatchMode = 0;
};

// Moves the rows and the overall record of from into into (whose identity, headings and sort
// stay); from ends empty.
void MoveStatsContents(TQBStatsList& into, TQBStatsList& from);
// The same, from left as it was.
void CopyStatsContents(TQBStatsList& into, const TQBStatsList& from);

} // namespace phrasel
