#include "engine/conc_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/error_report.h"
#include "platform/files.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_store.h"
#include "platform/settings_library.h"
#include "text/text_reader.h"
#include "text/tag_handler.h"
#include "text/chosen_texts.h"
#include "text/search_engines.h"
#include "engine/run_workers.h"
#include "engine/derived_lists.h"
#include "platform/yield_hook_query.h"

namespace phrasel {

namespace {

constexpr double kBytesPerMB = 1e6;
// A line's cost beyond its characters (entry, word positions, row) and per character (UTF-16),
// from above: the measured costs are 280 + 96 + 8 bytes and 1 or 2 bytes a character.
constexpr int64_t kLineBytes = 480;
constexpr int64_t kLineBytesPerCharacter = 2;

int64_t gRunMemoryBudget = 0;

int64_t DefaultRunMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0)
        return int64_t{4} * 1024 * 1024 * 1024;
    return static_cast<int64_t>(pages) * page_size / 2;
}

// The file begins with a byte-order mark of UTF-16 (either order) or UTF-8, either of which takes
// a run's lines to UTF-16 as the text is read; false when it cannot be read or is not a regular
// file (a named pipe or a device is never opened to wait on it).
bool StartsWithUnicodeMark(const std::filesystem::path& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    unsigned char mark[3] = {0, 0, 0};
    const ssize_t got = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::read(fd, mark, sizeof mark) : -1;
    ::close(fd);
    return (got >= 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))) ||
           (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF);
}

textsett_rec32 CurrentTextSettings() {
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings;
}

TConcSettingsRec32 CurrentConcSettings() {
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    return settings;
}

UnicodeString Tabbed(UnicodeStringView text) {
    UnicodeString tabbed(1, u'\t');
    tabbed.append(text);
    return tabbed;
}

UnicodeString ExceptionText(const std::exception& e) {
    return UTF8ToUnicode(e.what());
}

// Adds text to list, with the separator first when list already holds something.
void AddToListWithSeparatorIfNeeded(UnicodeString& list, UnicodeStringView text,
                                    UnicodeStringView separator) {
    if (!list.empty())
        list += separator;
    list += text;
}

// The names of the collocate barrier kinds, by the settings' value.
UnicodeStringView StopAtName(uint8_t barrier) {
    static constexpr UnicodeStringView kNames[] = {_QBStopAtNoBarrier,   _QBStopAtPunctuation,
                                                   _QBStopAtSentenceBre, _QBStopAtParagraphBr,
                                                   _QBStopAtHeadingBrea, _QBStopAtSectionBrea};
    return barrier < std::size(kNames) ? kNames[barrier] : UnicodeStringView();
}

// A width in the printer settings' unit (0 inches, 1 centimetres) as screen pixels.
int32_t PixelWidth(float width, uint8_t measurement_unit, int32_t pixels_per_inch) {
    const double inches = measurement_unit == 1 ? width / 2.54 : width;
    return static_cast<int32_t>(std::lround(inches * pixels_per_inch));
}

// Clears the busy flag when the run ends, however it ends.
class TBusyFlagScope {
public:
    TBusyFlagScope() { Global_Busy_Dont_Show_Data() = 1; }
    ~TBusyFlagScope() { Release(); }
    TBusyFlagScope(const TBusyFlagScope&) = delete;
    TBusyFlagScope& operator=(const TBusyFlagScope&) = delete;
    void Release() { Global_Busy_Dont_Show_Data() = 0; }
};

} // namespace

int64_t RunMemoryBudget() {
    return gRunMemoryBudget > 0 ? gRunMemoryBudget : DefaultRunMemoryBudget();
}

void SetRunMemoryBudget(int64_t bytes) {
    gRunMemoryBudget = std::max<int64_t>(bytes, 0);
}

int32_t LinesAllowedByMemory(int32_t chars) {
    const int64_t per_line = kLineBytes + kLineBytesPerCharacter * std::max(chars, 0);
    return static_cast<int32_t>(std::clamp<int64_t>(RunMemoryBudget() / per_line, 1, INT32_MAX));
}

// ---- Small records ---------------------------------------------------------------------------

TUnusedFileRec TUnusedFileList::Items(int32_t index) const {
    if (index < 0 || index >= Count())
        return {};
    return fItems[static_cast<size_t>(index)];
}

// ---- Creation --------------------------------------------------------------------------------

// The collocates, clusters and patterns of a many-thread run counted while its texts are read:
// while the main thread waits for the next text it walks the lines merged so far
// (TDerivedListsWalk), so that after the reading only the rest of the walk and the lists' finish
// remain. Begun once the lines are many (the lists prepared for many lines), and only where the
// lines merged stay as they are until the post-pass: no batch, no lemma list, no yield that lets
// the user act. Dropped, and the lists made after the run as before, when a text fails or is
// skipped (the list is packed), a stop is asked for, the lines go to UTF-16, or the settings the
// post-pass makes the lists under are not those the walk began under.
struct TDerivedListsAhead {
    // The run's settings and text settings the lists were made under.
    TConcSettingsRec32 settings;
    textsett_rec32 text_settings;
    bool lines_in_unicode = false;
    // Before the lists, which count into its words: it goes after them.
    std::unique_ptr<TDerivedListsWalk> walk;
    std::unique_ptr<TCollocateCounting> collocates;
    std::unique_ptr<TClusterCounting> clusters;
    std::unique_ptr<TPatternCounting> patterns;
    std::array<TDerivedListCounting*, 3> lists{};

    TDerivedListsAhead() = default;
    TDerivedListsAhead(const TDerivedListsAhead&) = delete;
    TDerivedListsAhead& operator=(const TDerivedListsAhead&) = delete;
    // The walk's own thread counts into the lists: it ends first.
    ~TDerivedListsAhead() {
        if (walk)
            walk->EndWalkAhead();
    }
};

namespace {

// The lines merged before the lists are counted during the reading (each list then prepares for
// many lines, as after the run).
constexpr int32_t kLinesBeforeListsAhead = 8192;
// The lines from which, in a run of several threads, the plot and the timeline may go on a thread
// of their own during the post-pass.
constexpr int32_t kLinesForPostPassOverlaps = 8192;
// The lines from which the first sort's order is made during the post-pass. Its keys and order
// take some 20 bytes a line while they are made, then and there on top of what the lists hold; the
// clusters' ranking, whose wait it fills, takes longer than the plot and the timeline only with
// many lines (a few hundredths of a second with 220,000 lines, a few tenths with 1,000,000).
constexpr int32_t kLinesForSortOrderAhead = 500000;
// The run threads from which the plot and the timeline go on a thread of their own: the walk of
// the other lists keeps five busy (its own, two that take the words, the collocates' and the
// patterns' counting threads).
constexpr int32_t kRunThreadsForPlotAndTimelineThread = 6;
// The run threads from which the lists' walk during the reading goes on a thread of its own, also
// while the main thread merges the texts and sets up the next ones (while it waits for a text
// only, the walk falls behind the reading of many threads).
constexpr int32_t kRunThreadsForWalkThread = 6;

} // namespace

T_WholePhraselHolder::T_WholePhraselHolder(TOnGetCentreOfMainForm AOnCentreOfMainForm,
                                           TOnMainListEntriesKnown AOnMainEntriesKnown,
                                           TOnFileInformation AOnDudFile, TListType AlistType,
                                           bool AUsingStoplist, bool AUsingLemmaList,
                                           TPhraselTextTagHandler* aTextTagHandler,
                                           TTagsToTranslateList* TagsToTranslateList)
    : TQuillBenchholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                        CurrentTextSettings(), AUsingStoplist, AUsingLemmaList, aTextTagHandler,
                        TagsToTranslateList),
      fPhraselTagHandler(aTextTagHandler) {
    fTagFileTagsVersion = 0;
    preferred_column_for_joint = -1;
    fFilenames = std::make_unique<TPhraselFilenamelist>(EntriesClassOf<TPhraselFilenameEntry>(), current_tool,
                                                        true, ftextsettings.codepage(), ftextsettings.LCID());
    SetQBBaseFilenames(fFilenames.get());
    SetPanicMode(0);
    SetThisList(AlistType);
    fSettings = CurrentConcSettings();
    RecomputeCollocSpanCodes();
    fClusterList = std::make_unique<TConcordanceClusterList>(EntriesClassOf<TConcordanceClusterEntry>(), current_tool,
                                                             false, ftextsettings.codepage(), ftextsettings.LCID());
    fPatternsList = std::make_unique<TPatternsList>(EntriesClassOf<TPatternEntry>(), current_tool, false,
                                                    ftextsettings.codepage(), ftextsettings.LCID());
    // The line list binds its first sort into the settings copy, which must be in place first.
    fConcordanceList = std::make_unique<TConcordanceList>(EntriesClassOf<TConcordanceEntry>(), this,
                                                          current_tool, AlistType, 0);
    fCollocateList = std::make_unique<TCollocateList>(EntriesClassOf<TCollocateEntry>(), this, current_tool);
    fCollocateList->ComputeLeftAndRightSpan();
    fConcPlotList = std::make_unique<TConcPlotList>(EntriesClassOf<TConcordancePlotEntry>(), this, current_tool);
    // A custom order of letters in use: the clusters and the collocates sort their words by it.
    if (ftextsettings.custom_sort_entries() > 0) {
        fClusterList->SetCustomSorting(GetCurrentCustomSortString());
        fCollocateList->SetCustomSorting(GetCurrentCustomSortString());
    }
    fTimeLineList = std::make_unique<TTimelineList>(EntriesClassOf<TTimeLineEntry>(), this, current_tool);
    RemakeGridHeadings();
    RegisterBaseLists();
    fSWs = std::make_unique<TSearchWordItems>();
}

T_WholePhraselHolder::~T_WholePhraselHolder() {
    fArrayOfSavedTags.clear();
    NotFoundFiles.Clear();
    UnusedFiles.Clear();
    fQBBaseLists.Clear();
    SetQBBaseFilenames(nullptr);
    // The lines go before the source files they name.
    fConcordanceList.reset();
    fFilenames.reset();
    fCollocateList.reset();
    fClusterList.reset();
    fConcPlotList.reset();
    fPatternsList.reset();
    fSWs.reset();
    fTimeLineList.reset();
}

void T_WholePhraselHolder::RecomputeCollocSpanCodes() {
    fCollocSpanCodes = CollocSpan(fSettings.CollocateHorizons(kHorizonLeft),
                                  fSettings.CollocateHorizons(kHorizonRight), true);
}

// ---- The run ---------------------------------------------------------------------------------

bool T_WholePhraselHolder::MakeConcordance(
    const TProgressPercent& ARemoveDuplicatesProgress,
    TPhraselShowIndividualProgress aPhraselShowIndividualProgress, TSharedChosenFilesClass& DataToProcess,
    TSearchWordItems& searchworditems, TContextWordItems* ContextWordItems,
    TExclusionWordItems* ExclusionWordItems, TTagContextWordItems* TagContextWordItems,
    int32_t save_automatically_number, int32_t& convertedtoUnicode, TListType type_of_list,
    int32_t ABatchMode, bool jumping_to_SW_place) {
    Global_FailureMessage().clear();
    TBusyFlagScope busy;
    // The settings files are looked at once for the whole run (the texts, the lists after them and
    // the first sort ask for settings thousands of times); a change another process makes to them
    // meanwhile is seen by the next run. This process's own changes are seen at once.
    std::optional<TSettingsSnapshotScope> settings_once_per_run;
    try {
        settings_once_per_run.emplace();
    } catch (const std::exception&) {
        // The getters meet the failure themselves, as they would without the scope.
    }
    StartTiming();
    SetTimesEndOfTextHeaderCut(0);
    convertedtoUnicode = 0;
    SetPanicMode(0);
    fBatchMode = ABatchMode;
    batch_mode = ABatchMode != bm_no_batch;
    fRunFailure.clear();
    fRunStopped = false;
    fTextsRead = 0;
    fTextsReadOnWorkers = 0;
    fBytesRead = 0;
    ProgressObject().ClearBarsOnly();

    const int32_t texts = DataToProcess.FileCount();
    if (LoggingIsOn())
        AddToLogFile(Format(_QBProcessingNmanyFiles, {static_cast<double>(texts)}));
    bool result = texts > 0;
    if (!result)
        return false;

    NotFoundFiles.Clear();
    UnusedFiles.Clear();
    dudfiles.Clear();
    fUnreadableTexts.clear();
    fSettings = CurrentConcSettings();
    // The words read count this run's texts only, whatever the settings library last held.
    fSettings.Setwords_processed(0);
    RecomputeCollocSpanCodes();
    const uint32_t lcid = ftextsettings.LCID();
    if (ContextWordItems)
        ContextWordItems->SetTheLCID(lcid);
    if (ExclusionWordItems)
        ExclusionWordItems->SetTheLCID(lcid);
    searchworditems.SetTheLCID(lcid);

    ProgressObject().ProgressLongMessage(
        Format(_QBConcordancingX, {searchworditems.AllTypedSearchWordsAsOne()}));
    CopySearchWordItemsToFSWSEtc(searchworditems);
    if (TagContextWordItems)
        TagContextWordItems->SetTheLCID(lcid);

    auto engine = std::make_unique<TSearchAndDoEngine>(fConcordanceList->OperatingInUnicode(), true,
                                                       searchworditems.TheLCID(), nullptr);
    engine->SetConcordanceSettings(fSettings);

    SetThisList(type_of_list);
    RemakeGridHeadings();
    SetTotalTextsToProcess(texts);
    fConcordanceList->sw_limit_reached = false;

    const bool aRequiringPrecomposedCharacters =
        LanguageHasCombiningCharacters(lcid) || ftextsettings.require_precomposed();

    UnicodeString description;
    for (int32_t i = 0; i < std::min(4, searchworditems.Count()); ++i)
        AddToListWithSeparatorIfNeeded(description, searchworditems.SearchWordPointer(i)->typed_in_widestr,
                                       u", ");
    if (ContextWordItems)
        for (int32_t i = 0; i < std::min(4, ContextWordItems->Count()); ++i)
            AddToListWithSeparatorIfNeeded(description,
                                           ContextWordItems->SearchWordPointer(i)->typed_in_widestr, u"-");
    ProgressObject().ProgressShortMessage(Format(_QBSeekingX, {u"\"" + description + u"\""}));
    // The search words are outside text: the name made from them must stay an ordinary file name.
    SetSuggestedFilename(AcceptableFilename(DataToProcess.SuggestedFilename() + u"_" + description));

    if (LoggingIsOn()) {
        const new_search_word_format_rec* first = searchworditems.SearchWordPointer(0);
        AddToLogFile(Format(_QBFirstSearchWordX, {first ? first->typed_in_widestr : UnicodeString()}));
        AddToLogFile(
            UnicodeString(_QBHits) + u": " +
            Format(_QBNOfNWantedPerSearchWord, {fConcordanceList->Count(), fSettings.entries_wanted()}));
    }
    TBatchProceduresRec& batch = BatchProcedures();
    if (batch_mode && batch.OnBatchFileNameAndMaxN)
        batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, _QBCreating, texts);

    fConcordanceList->SetSearchWordsToSeek(searchworditems.Count());
    fConcordanceList->SetMemoryLimitReached(false);
    fConcordanceList->SetLinesAllowedByMemory(LinesAllowedByMemory(fSettings.CharactersToSaveOnDisk()));
    // Texts read on workers: each job in flight has a tag handler of its own, taken from the
    // run's spare handlers; the main thread merges the jobs in text order.
    const bool per_text =
        type_of_list == kConcordanceListType && fBatchMode == bm_one_file_individual_results;
    const int32_t threads =
        ParallelRunPossible(searchworditems, ContextWordItems, ExclusionWordItems, TagContextWordItems, per_text)
            ? std::min(RunThreads(), texts)
            : 1;
    // Jobs submitted ahead of the text being merged: enough that a long text in the window leaves
    // the other workers texts to read until it is done (a job not yet read holds no buffers; one
    // done holds only its lines until it is merged), and more while they are small texts (up to
    // two chunks a thread, at most four times as many jobs), so that a stretch of them keeps the
    // workers busy and is done before the main thread comes to merge it.
    const int32_t in_flight = threads * 8;
    const int64_t bytes_in_flight = int64_t{threads} * 2 * ChunkSize();
    const int32_t in_flight_most = in_flight * 4;
    // Jobs set up ahead (submitted or held back until the window reaches them): the main thread
    // sets them up while it waits for a text, so that over a last stretch of small texts it only
    // merges them (a held job is set up only, some 25 KB: no lines, no buffers). No more than
    // the window's most, and no more than 128 texts from the awaited one however many threads
    // read: each held job also holds a tag handler and a document, and with fifteen threads the
    // window's most (480 texts, most of a corpus of some 650) weighed some 45 bytes a line at the
    // peak for no time gained, the workers being busy making lines. With four threads or fewer
    // the window's most is below 128.
    constexpr int32_t kMostJobsAhead = 128;
    const int32_t ahead_most = std::min(in_flight_most, kMostJobsAhead);
    // A run of few lines (FewLinesSoFar: fewer than one a 16 KB read on the workers so far, once
    // 8 MB are read) is bound by the main thread instead: its workers read a small text in less
    // time than the main thread takes to set one up. There the window takes up to 64 texts a
    // thread whatever their bytes, and the jobs ahead are submitted as they are set up, so that
    // the texts after a long one are set up and read while it is, and the main thread is left to
    // merge them (a job done holds less than one held: its processor is gone, its lines are few).
    const int32_t few_lines_most = in_flight_most * 2;
    const bool engine_in_unicode = fConcordanceList->OperatingInUnicode();
    // Declared before the jobs, which point at them, so that they go after the jobs.
    // With a tag handler for the run: the one the jobs are set up with (the main thread's), then
    // one for each worker, with which it reads every text it takes.
    std::vector<std::unique_ptr<TPhraselTextTagHandler>> worker_handlers;
    // The library's settings the jobs' readers read, read once for them while they stay so.
    TConcReaderLibrarySettings jobs_reader_settings;
    // The text settings of the job set up last, shared by the next while they stay the same.
    std::shared_ptr<const textsett_rec32> jobs_text_settings;
    std::vector<std::unique_ptr<TTextJob>> jobs;
    // Jobs set up under a state the run has left, still being read: let go once done.
    std::vector<std::unique_ptr<TTextJob>> outdated;
    std::unique_ptr<TTextWorkers> workers;
    // Jobs [0, next_job) are submitted, [next_job, made_ahead) made and held.
    int32_t next_job = 0;
    int32_t made_ahead = 0;
    // The collected sizes of the texts before each.
    std::vector<int64_t> bytes_before;
    if (threads > 1) {
        jobs.resize(static_cast<size_t>(texts));
        bytes_before.resize(static_cast<size_t>(texts) + 1);
        for (int32_t c = 0; c < texts; ++c)
            bytes_before[static_cast<size_t>(c) + 1] =
                bytes_before[static_cast<size_t>(c)] + std::max<int64_t>(0, DataToProcess.GetFileRec(c).file_size());
        std::vector<TPhraselTextTagHandler*> readers;
        if (fPhraselTagHandler) {
            for (int32_t t = 0; t <= threads; ++t)
                worker_handlers.push_back(WorkerTagHandler());
            for (int32_t t = 1; t <= threads; ++t)
                readers.push_back(worker_handlers[static_cast<size_t>(t)].get());
        }
        workers = std::make_unique<TTextWorkers>(threads, std::move(readers));
    }
    // The run's lines are in UTF-16 and its texts read so: no text can change that any more.
    const auto run_in_unicode = [&] {
        return fConcordanceList->OperatingInUnicode() && ftextsettings.must_use_unicode();
    };
    // The text found taking its lines to UTF-16 while it is read ahead of the one awaited, the
    // jobs after it set up again as after it; -1 while there is none.
    int32_t unicode_ahead = -1;
    // The first of the first texts whose bytes begin with a byte-order mark (its encoding takes
    // the lines to UTF-16 as it is read), looked for on a thread of its own as the run starts, in
    // copies of the texts' names: the jobs after it are then set up for UTF-16 lines from the
    // start instead of again once its job tells. Only a guess, as a job's early word is: a job
    // set up under a state the run does not reach is found stale when taken.
    std::atomic<int32_t> unicode_marked{-1};
    bool unicode_marked_taken = false;
    std::thread marks_looked_at;
    struct TJoinThread {
        std::thread& thread;
        ~TJoinThread() {
            if (thread.joinable())
                thread.join();
        }
    } const join_marks_looked_at{marks_looked_at};
    if (workers && !run_in_unicode()) {
        std::vector<std::pair<int32_t, std::filesystem::path>> names;
        for (int32_t c = 0; c < std::min(texts, in_flight * 2); ++c) {
            const TChosenFileDetailsFullRec details = DataToProcess.GetFullFileDetails(c);
            if (details.zip_entry() == 0)
                names.emplace_back(c, PathFromUnicode(IncludeTrailingPathDelimiter(details.folder_name) +
                                                      details.short_name));
        }
        // The first text is looked at here, before any job is set up: every job comes after it,
        // and those set up for 8-bit lines before the thread could tell would be set up again
        // (and the largest of them read in vain meanwhile).
        if (!names.empty() && names.front().first == 0) {
            if (StartsWithUnicodeMark(names.front().second)) {
                unicode_marked.store(0, std::memory_order_release);
                names.clear();
            } else {
                names.erase(names.begin());
            }
        }
        try {
            if (!names.empty())
                marks_looked_at = std::thread([&unicode_marked, names = std::move(names)] {
                    for (const auto& [c, name] : names) {
                        if (StartsWithUnicodeMark(name)) {
                            unicode_marked.store(c, std::memory_order_release);
                            return;
                        }
                    }
                });
        } catch (const std::system_error&) {
            // No guess: the jobs tell as before.
        }
    }
    uint32_t wakes_looked_at = 0;
    // A job that can't be made has its text read here, where its failure is reported.
    const auto make_job = [&](int32_t c, bool as_if_unicode) {
        as_if_unicode = as_if_unicode || (unicode_ahead >= 0 && c > unicode_ahead);
        TPhraselTextTagHandler* handler = worker_handlers.empty() ? nullptr : worker_handlers.front().get();
        std::unique_ptr<TTextJob> job;
        try {
            // The handler's and the job's settings under one look at the settings files.
            const TSettingsSnapshotScope settings_once;
            job = MakeTextJob(c, DataToProcess.GetFullFileDetails(c), searchworditems,
                              aRequiringPrecomposedCharacters, engine_in_unicode, handler, as_if_unicode,
                              &jobs_reader_settings, &jobs_text_settings);
            if (job->document && !(job->list_in_unicode && job->text_settings->must_use_unicode()))
                job->document->SetOnWentUnicode([w = workers.get()] { w->Wake(); });
        } catch (const std::exception&) {
            job = std::make_unique<TTextJob>();
            job->text = c;
            job->needs_main = true;
        }
        job->tag_handler = handler;
        return job;
    };
    // A run of few lines so far (see few_lines_most), told from the texts read on the workers
    // as the main thread comes to wait for a text.
    bool few_lines = false;
    const auto tell_few_lines = [&] {
        int64_t lines_so_far = 0;
        int64_t bytes_so_far = 0;
        workers->ReadSoFar(lines_so_far, bytes_so_far);
        few_lines = FewLinesSoFar(lines_so_far, bytes_so_far);
    };
    // The window of text i.
    const auto in_window = [&](int32_t i, int32_t j) {
        return j < texts && (j < i + in_flight || (few_lines && j < i + few_lines_most) ||
                             (j < i + in_flight_most &&
                              bytes_before[static_cast<size_t>(j)] - bytes_before[static_cast<size_t>(i)] <
                                  bytes_in_flight));
    };
    // Jobs set up one after another (nothing runs between them) look at the settings files once.
    const auto make_job_under = [&](std::optional<TSettingsSnapshotScope>& settings_once, int32_t c,
                                    bool as_if_unicode) {
        if (!settings_once) {
            try {
                settings_once.emplace();
            } catch (const std::exception&) {
                // The job's own look at the files meets the failure, and its text is read here.
            }
        }
        return make_job(c, as_if_unicode);
    };
    // Set after make_again_after below: sets up the jobs after a text seen going to UTF-16 ahead.
    std::function<void(int32_t)> make_again_after_unicode_ahead;
    const auto submit_window_of = [&](int32_t i) {
        std::optional<TSettingsSnapshotScope> settings_once;
        while (in_window(i, next_job) && panic_mode() == 0) {
            auto& job = jobs[static_cast<size_t>(next_job)];
            if (!job)
                job = make_job_under(settings_once, next_job, false);
            workers->Submit(job.get());
            ++next_job;
            made_ahead = std::max(made_ahead, next_job);
            make_again_after_unicode_ahead(i);
        }
        made_ahead = std::max(made_ahead, next_job);
    };
    // While the awaited job i is read (and, when watched, its lines have not gone to UTF-16), the
    // jobs after the window are set up and held. While its lines may still go to UTF-16, which
    // drops the held jobs, only two windows ahead. In a run of few lines the jobs that the window
    // takes are submitted as they are set up.
    const auto make_ahead_while = [&](int32_t i, const TTextJob& awaited, bool watch_unicode, bool as_if_unicode) {
        tell_few_lines();
        // Its text is read next, so that it is merged (and its job let go) as soon as it can be.
        workers->Await(awaited);
        const int32_t ahead = few_lines ? few_lines_most : ahead_most;
        const int32_t most = watch_unicode ? std::min(ahead, in_flight * 2) : ahead;
        std::optional<TSettingsSnapshotScope> settings_once;
        while (panic_mode() == 0 && !workers->IsDone(awaited) &&
               !(watch_unicode && awaited.document->UnicodeSeen())) {
            if (next_job < i + most && in_window(i, next_job)) {
                auto& job = jobs[static_cast<size_t>(next_job)];
                if (!job)
                    job = make_job_under(settings_once, next_job, as_if_unicode);
                workers->Submit(job.get());
                ++next_job;
                made_ahead = std::max(made_ahead, next_job);
            } else if (made_ahead < texts && made_ahead < i + most) {
                jobs[static_cast<size_t>(made_ahead)] =
                    make_job_under(settings_once, made_ahead, as_if_unicode);
                ++made_ahead;
            } else {
                break;
            }
            make_again_after_unicode_ahead(i);
        }
    };
    // The jobs in flight after text i were set up under a state the run will have left once it
    // is merged: they are set up again (as_if_unicode: as after a text that took the lines to
    // UTF-16). One not started yet is let go at once; one being read is left to finish, unused.
    const auto make_again_after = [&](int32_t i, bool as_if_unicode) {
        std::optional<TSettingsSnapshotScope> settings_once;
        for (int32_t j = i + 1; j < next_job; ++j) {
            auto& later = jobs[static_cast<size_t>(j)];
            if (!later)
                continue;
            if (workers->Withdraw(*later))
                later.reset();
            else
                outdated.push_back(std::move(later));
            later = make_job_under(settings_once, j, as_if_unicode);
            workers->Submit(later.get());
        }
        // The held jobs are made again later.
        for (int32_t j = next_job; j < made_ahead; ++j)
            jobs[static_cast<size_t>(j)].reset();
        made_ahead = next_job;
    };
    // A text after the awaited one i whose lines go to UTF-16 (as its job tells, waking the main
    // thread) outdates the jobs after it as soon as that is seen, not once the run reaches it:
    // fewer texts are read ahead for 8-bit lines in vain. Should the run not reach it as seen,
    // the jobs made for UTF-16 are found stale when taken and their texts read again here.
    make_again_after_unicode_ahead = [&](int32_t i) {
        if (!unicode_marked_taken && unicode_ahead < 0 && panic_mode() == 0) {
            if (const int32_t marked = unicode_marked.load(std::memory_order_acquire); marked >= 0) {
                unicode_marked_taken = true;
                // The awaited text itself, or one after it.
                if (marked >= i && !run_in_unicode()) {
                    // Nothing after it set up yet: the jobs after it are set up so from now on.
                    if (marked + 1 < made_ahead)
                        make_again_after(marked, true);
                    unicode_ahead = marked;
                    return;
                }
            }
        }
        const uint32_t wakes = workers->Wakes();
        if (wakes == wakes_looked_at || unicode_ahead > i || run_in_unicode() || panic_mode() != 0)
            return;
        wakes_looked_at = wakes;
        for (int32_t j = i + 1; j < next_job; ++j) {
            const auto& later = jobs[static_cast<size_t>(j)];
            if (later && later->document && !(later->list_in_unicode && later->text_settings->must_use_unicode()) &&
                later->document->UnicodeSeen()) {
                make_again_after(j, true);
                unicode_ahead = j;
                return;
            }
        }
    };
    // The lists counted while the texts are read (TDerivedListsAhead); gone when the run ends.
    struct TDropListsAhead {
        std::unique_ptr<TDerivedListsAhead>& ahead;
        ~TDropListsAhead() { ahead.reset(); }
    } drop_lists_ahead{fListsAhead};
    fListsAhead.reset();
    fListsCountedDuringTheReading = false;
    // The first sort's order made during the post-pass serves that sort only.
    struct TForgetSortKeysAhead {
        TConcordanceList& lines;
        ~TForgetSortKeysAhead() { lines.ForgetSortKeysAhead(); }
    } forget_sort_keys_ahead{*fConcordanceList};
    fSortKeysAheadTime = 0;
    bool lists_ahead_possible = workers && type_of_list == kConcordanceListType && !batch_mode &&
                                !GetFastMinimalProcessing(current_tool) && !Using_Lemmalist && !YieldsLetTheUserAct();
    // Begun only when making the lists now changes nothing the run has (a failure leaves the
    // lists to the post-pass, whatever it was).
    const auto start_lists_ahead = [&] {
        lists_ahead_possible = false;
        const TConcSettingsRec32 before = fSettings;
        std::unique_ptr<TDerivedListsAhead> ahead;
        try {
            // The text settings as the post-pass reads them again (RefreshTextSettingsForCollocates).
            textsett_rec32 refreshed = ftextsettings;
            GetTextSettings(refreshed);
            refreshed.Setmust_use_unicode(refreshed.must_use_unicode() || ftextsettings.must_use_unicode());
            if (!(refreshed == ftextsettings))
                return;
            // Made in the post-pass's order; what they set in the run's settings must already be so.
            ahead = std::make_unique<TDerivedListsAhead>();
            ahead->collocates =
                std::make_unique<TCollocateCounting>(*fCollocateList, *fConcordanceList, work_done.Collocates_computed);
            ahead->clusters = std::make_unique<TClusterCounting>(*fClusterList, *fConcordanceList, *this, false,
                                                                 max_clusters_found, work_done.Clusters_computed);
            ahead->patterns = std::make_unique<TPatternCounting>(*fPatternsList, *this, work_done.Patterns_computed);
            if (!(fSettings == before)) {
                ahead.reset();
                fSettings = before;
                return;
            }
            ahead->settings = fSettings;
            ahead->text_settings = ftextsettings;
            ahead->lines_in_unicode = fConcordanceList->OperatingInUnicode();
            ahead->lists = {ahead->collocates.get(), ahead->patterns.get(), ahead->clusters.get()};
            ahead->walk = std::make_unique<TDerivedListsWalk>(ahead->lists, *fConcordanceList,
                                                              RunThreads() >= kRunThreadsForWalkThread);
        } catch (...) {
            ahead.reset();
            fSettings = before;
            return;
        }
        if (ahead->walk->Failed())
            return;
        fListsAhead = std::move(ahead);
        lists_ahead_possible = true;
    };
    // After each text merged: the walk begun, or dropped when the lines merged may change or
    // the run ends early.
    const auto check_lists_ahead = [&] {
        if (!lists_ahead_possible)
            return;
        if (!result || fLastTextSkipped || panic_mode() != 0 ||
            (fListsAhead && (fListsAhead->walk->Failed() ||
                             fConcordanceList->OperatingInUnicode() != fListsAhead->lines_in_unicode))) {
            fListsAhead.reset();
            lists_ahead_possible = false;
            return;
        }
        if (!fListsAhead && fConcordanceList->Count() >= kLinesBeforeListsAhead)
            start_lists_ahead();
    };
    // The lines merged are walked while the awaited text is being read (and, when watched, its
    // lines have not gone to UTF-16).
    const auto walk_lists_ahead_while = [&](const TTextJob& awaited, bool watch_unicode) {
        if (!fListsAhead)
            return;
        fListsAhead->walk->WalkWhile([&] {
            return !workers->IsDone(awaited) && !(watch_unicode && awaited.document->UnicodeSeen());
        });
    };
    // The lines kept from the texts read here are carved from chunks too (its last chunk goes
    // back with its lines once the texts are read), on large pages after the first.
    std::optional<TKeptLinesScope> keep_lines;
    keep_lines.emplace(true);
    // The largest collected size of the texts from each on (texts from the awaited one on may
    // still be read, here or on a worker): the reading buffers hold no more than that needs.
    std::vector<int64_t> largest_from(static_cast<size_t>(texts) + 1, 0);
    for (int32_t c = texts - 1; c >= 0; --c)
        largest_from[static_cast<size_t>(c)] =
            std::max(largest_from[static_cast<size_t>(c) + 1], DataToProcess.GetFileRec(c).file_size());
    struct TLargestToRead {
        ~TLargestToRead() { SetLargestTextStillToRead(-1); }
    } const largest_known_for_the_run;
    // The workers tell it as they start each job, from the texts not started yet.
    if (workers)
        workers->TellLargestTextsFrom(largest_from);
    // Every text is read, also once every search word has its lines: the hits beyond the limit
    // are counted, so that the notes can say how many were left out.
    for (int32_t i = 0; i < texts; ++i) {
        if (!workers)
            SetLargestTextStillToRead(largest_from[static_cast<size_t>(i)]);
        if (panic_mode() != 0) {
            fRunStopped = true;
            fListsAhead.reset();
            lists_ahead_possible = false;
            continue;
        }
        if (!result)
            continue;
        TTextJob* job = nullptr;
        if (workers) {
            submit_window_of(i);
            job = jobs[static_cast<size_t>(i)].get();
            // A text whose lines go to UTF-16 while it is read outdates the jobs after it that
            // were set up for 8-bit lines: they are set up again at once, not after it.
            bool as_if_unicode = false;
            if (job && job->document && !run_in_unicode() &&
                !(job->list_in_unicode && job->text_settings->must_use_unicode())) {
                make_ahead_while(i, *job, true, false);
                walk_lists_ahead_while(*job, true);
                workers->WaitForUnlessUnicode(*job);
                if (job->document->UnicodeSeen() && panic_mode() == 0) {
                    // Already done when it was seen ahead.
                    if (unicode_ahead != i)
                        make_again_after(i, true);
                    as_if_unicode = true;
                } else {
                    make_again_after_unicode_ahead(i);
                }
            }
            if (job) {
                make_ahead_while(i, *job, false, as_if_unicode);
                walk_lists_ahead_while(*job, false);
                workers->WaitFor(*job);
            }
        }
        // The walk's own thread reads the lines merged so far: it is held before a merge that may
        // change those lines (the lines going to UTF-16: a text read here, or one whose lines went
        // so on its worker or that is read again here under other text settings).
        if (fListsAhead && !fConcordanceList->OperatingInUnicode() &&
            !(job && job->ok && !job->needs_main && job->document && !job->document->WentUnicode() &&
              !job->list_in_unicode && ftextsettings == *job->text_settings))
            fListsAhead->walk->HoldWalkAhead();
        const TChosenFileDetailsFullRec details = DataToProcess.GetFullFileDetails(i);
        int32_t wdcount = 0;
        TFileContentsSet fset = 0;
        uint8_t fwanted = 0;
        ++fTextsRead;
        result = MadeOneFileConcordance(
            i, texts, aRequiringPrecomposedCharacters, details, aPhraselShowIndividualProgress, *engine,
            searchworditems, ContextWordItems, ExclusionWordItems, TagContextWordItems,
            save_automatically_number, type_of_list, wdcount, convertedtoUnicode, fset, fwanted, job);
        check_lists_ahead();
        // The jobs after it were set up for UTF-16 lines as it was seen; from now on the run's
        // own state decides (a job set up so for lines that stayed 8-bit is found stale and the
        // window set up again below, as after any stale job).
        if (i == unicode_ahead)
            unicode_ahead = -1;
        // The workers foresee the search words' limits from the lines merged so far.
        if (workers)
            workers->TextMerged(i, fConcordanceList->SearchWordCounters(), fSettings.entries_wanted());
        // The texts in flight were set up under the run's state before this text: they are set
        // up again under the new one (the lines going to UTF-16, a search word at its limit), so
        // that they need not be read again here.
        if (workers && job && job->stale && panic_mode() == 0)
            make_again_after(i, false);
        if (workers) {
            // The jobs done are let go on the workers.
            if (auto& merged = jobs[static_cast<size_t>(i)]; merged && workers->IsDone(*merged))
                workers->LetGo(std::move(merged));
            jobs[static_cast<size_t>(i)].reset();
            for (auto& old : outdated)
                if (old && workers->IsDone(*old))
                    workers->LetGo(std::move(old));
            std::erase(outdated, nullptr);
            // A stop asked for while the text was merged ends the run after it.
            MyYieldProcess();
        }
        if (result && !fLastTextSkipped) {
            DataToProcess.SetFileHits(i, fLastTextLines);
            DataToProcess.SetFileWords(i, wdcount);
            DataToProcess.SetFileWanted(i, fwanted);
            DataToProcess.SetFileKind(i, fset);
        }
    }
    // The merged jobs still held go now, so that the chunks their lines free are released below.
    if (workers)
        workers->DropLetGo();
    keep_lines.reset();
    kept_lines::RetireThisThreadsChunk();
    // No more lines are carved in this run: the chunks its dropped lines freed go back.
    kept_lines::ReleaseKeptChunks();
    // The jobs still running are finished and dropped before their tag handlers go.
    const bool had_workers = workers != nullptr;
    workers.reset();
    outdated.clear();
    jobs.clear();
    if (had_workers)
        ReleaseSpareReadingBuffersSoon();
    else
        ReleaseSpareReadingBuffers();
    // A stop that came during the last text read also ended the run early.
    fRunStopped = fRunStopped || panic_mode() != 0;
    fSWs->SetHits(fConcordanceList->SearchWordCounters());
    engine.reset();

    // With one result per text every text was finished and saved on its own.
    const bool per_text_results =
        type_of_list == kConcordanceListType && fBatchMode == bm_one_file_individual_results;
    if (type_of_list == kConcordanceListType && batch_mode) {
        if (!per_text_results)
            PostPass(jumping_to_SW_place);
        if (batch.Zip_Too && result)
            result = BatchZipFromTempDir(batch.ZipShortFilename, false, DataToProcess);
    }
    busy.Release();

    if (type_of_list == kConcordanceListType && !result && !fRunFailure.empty()) {
        // The lines found before the failure stay: noted and sorted, they can be shown and saved.
        ProgressObject().ClearBarsOnly();
        if (!batch_mode)
            NotesAndFirstSort(DataToProcess);
        return false;
    }
    if (result && type_of_list == kConcordanceListType) {
        // The first sort follows the post-pass at once when no stop list nor removal of
        // duplicates changes the lines between them.
        const bool first_sort_follows = !batch_mode &&
                                        !(Using_Stoplist && CurrentConcSettings().stop_list_for_lines()) &&
                                        !GetRemoveDuplicatesAutomatically(current_tool);
        if (!per_text_results)
            PostPass(jumping_to_SW_place, first_sort_follows);
        const TConcSettingsRec32 current = CurrentConcSettings();
        if (Using_Stoplist && current.stop_list_for_lines())
            fConcordanceList->CheckStops();
        if (GetRemoveDuplicatesAutomatically(current_tool))
            if (fConcordanceList->RemoveDuplicates(ARemoveDuplicatesProgress) > 0)
                fConcordanceList->Zap(false);
        ProgressObject().ClearBarsOnly();
        ProgressObject().ProgressShortMessage(_QBDone);
        if (!batch_mode)
            NotesAndFirstSort(DataToProcess);
        if (save_automatically_number > 0) {
            const UnicodeString name = SavedFilename().empty() ? SuggestedFilename() : SavedFilename();
            BatchSaveToTempDir(name, save_automatically_number, texts);
        }
    }
    return result;
}

bool T_WholePhraselHolder::MadeOneFileConcordance(
    int32_t c, int32_t out_of, bool aRequiringPrecomposedCharacters, const TChosenFileDetailsFullRec& d,
    const TPhraselShowIndividualProgress& aPhraselShowIndividualProgress,
    TSearchAndDoEngine& SearchAndDoEngine, TSearchWordItems& searchworditems,
    TContextWordItems* ContextWordItems, TExclusionWordItems* ExclusionWordItems,
    TTagContextWordItems* TagContextWordItems, int32_t /*save_automatically_number*/, TListType type_of_list,
    int32_t& wdcount, int32_t& convertedtoUnicode, TFileContentsSet& fset, uint8_t& fwanted, TTextJob* job) {
    const TChosenFileDetailsFullRec details = d;
    bool result = true;
    fLastTextLines = 0;
    fLastTextSkipped = false;
    wdcount = 0;
    fset = 0;
    fwanted = 0;
    const bool per_text_results =
        type_of_list == kConcordanceListType && fBatchMode == bm_one_file_individual_results;
    if (per_text_results) {
        // Each result holds its own text only: its source file, its words, its texts without hits.
        fFilenames->ClearButNotGridHeadings();
        UnusedFiles.Clear();
        NotFoundFiles.Clear();
        fSettings.Setwords_processed(0);
    }

    TProgressClass& progress = ProgressObject();
    progress.RunningWords(fSettings.words_processed());
    if ((c & 15) == 15)
        progress.Memory();
    progress.ThisPercent(0);
    progress.OverallPercent(out_of > 0 ? static_cast<int32_t>(static_cast<int64_t>(c) * 100 / out_of) : 0);

    const UnicodeString folder = IncludeTrailingPathDelimiter(details.folder_name);
    if (LoggingIsOn()) {
        AddToLogFile(UnicodeString(_QBFolder) + u": " + details.folder_name);
        AddToLogFile(UnicodeString(_QBFilename) + u": " + details.short_name);
        AddToLogFile(
            UnicodeString(_QBHits) + u": " +
            Format(_QBNOfNWantedPerSearchWord, {fConcordanceList->Count(), fSettings.entries_wanted()}));
    }

    fFilenames->Add(TQBEntryRef(std::make_unique<TPhraselFilenameEntry>(fFilenames.get(), details)));
    const int32_t lines_before = fConcordanceList->Count();
    const int64_t left_out_before = fConcordanceList->TotalHitsLeftOut();

    UnicodeString failure;
    bool unreadable = false;
    bool converted_once = false;
    const auto set_text_findings = [&](int32_t words, TTextEncoding encoding, bool excluded, int64_t bytes) {
        wdcount = words;
        fBytesRead += std::max<int64_t>(bytes, 0);
        if (details.zip_entry() > 0)
            fset = kContentsZip;
        else if (encoding == TTextEncoding::teUTF16LE)
            fset = kContentsUTF16;
        else if (encoding == TTextEncoding::teUTF16BE)
            fset = kContentsUTF16BE;
        else
            fset = kContents8Bit;
        fwanted = excluded ? 2 : 1;
        fFilenames->SetWordsInSourceFile(fFilenames->Count() - 1, wdcount);
        fSettings.Setwords_processed(fSettings.words_processed() + wdcount);
    };
    bool taken = false;
    bool read_here = true;
    if (job && !job->needs_main && job->ok) {
        try {
            // What reading the text here shows first, so that the progress and the yield hook see
            // each text as in a one-thread run; a stop asked for then has the text read here.
            ProgressObject().ProgressLongMessage(job->full_name);
            MyYieldProcess();
            taken = panic_mode() == 0 && TakeTextJob(*job);
        } catch (const std::exception& e) {
            result = false;
            failure = ExceptionText(e);
            read_here = false;
        }
    }
    if (taken) {
        ++fTextsReadOnWorkers;
        set_text_findings(job->words, job->encoding, job->excluded, job->bytes);
    }
    for (; read_here && !taken;) {
        bool convert_wanted = false;
        try {
            TPhraselBufferProcessor reader(*this, c == 0, aPhraselShowIndividualProgress, &searchworditems,
                                           ContextWordItems, ExclusionWordItems, TagContextWordItems,
                                           &SearchAndDoEngine, kConcordanceListType,
                                           aRequiringPrecomposedCharacters, details, fPhraselTagHandler);
            reader.PleaseConvertTheFileToUnicode = false;
            // An empty text sets up nothing but is read (as no words), not a failure.
            const bool set_up = reader.SetupTheBuffer();
            result = (set_up || (reader.TextSize() == 0 && reader.ErrorMessage().empty())) &&
                     reader.ReadAndProcess(c + 1);
            if (result) {
                set_text_findings(reader.FileStats().words, reader.TextEncoding(),
                                  reader.FileHandledInfo().excluded(), reader.FileHandledInfo().file_size());
            } else {
                convert_wanted = reader.PleaseConvertTheFileToUnicode && !converted_once;
                failure = reader.ErrorMessage();
                unreadable = reader.TextUnreadable();
            }
        } catch (const std::exception& e) {
            result = false;
            failure = ExceptionText(e);
        }
        if (result || !convert_wanted)
            break;
        UnicodeString error;
        if (!ConvertATextFileAnsiToUTF16(folder + details.short_name, fConcordanceList->Codepage, &error)) {
            failure = error;
            break;
        }
        ++convertedtoUnicode;
        converted_once = true;
        result = true;
    }
    fLastTextLines = fConcordanceList->Count() - lines_before;
    if (result && fConcordanceList->MemoryLimitReached()) {
        result = false;
        failure = Format(_QBRunMemoryLimitReached, {static_cast<double>(RunMemoryBudget() / kBytesPerMB),
                                                    static_cast<double>(fConcordanceList->Count())});
    }
    // A text whose hits were all beyond the limit is not a text without hits.
    const bool hits_left_out = fConcordanceList->TotalHitsLeftOut() > left_out_before;

    if (!result && unreadable && panic_mode() == 0) {
        // The text is skipped and the run goes on; the lines it gave before the failure stay.
        if (failure.empty())
            failure = Format(_QBCantReadFile, {folder + details.short_name});
        fUnreadableTexts.push_back(failure);
        dudfiles.Add(folder + details.short_name);
        --fTextsRead;
        AddToLogFile(Format(_QBTextSkippedX, {failure}));
        fConcordanceList->Pack();
        fConcordanceList->RecountSearchWordLines();
        if (const TOnFileInformation& told = OnDudFile())
            told(details);
        result = true;
        fLastTextSkipped = true;
        failure.clear();
    }
    if (!result) {
        if (failure.empty())
            failure = FormatBugReport();
        fRunFailure = Format(_QBStoppedWhenProcessingX, {folder + details.short_name + u": " + failure});
        if (LoggingIsOn())
            AddToLogFile(fRunFailure);
        // A processor that ended part-way may leave emptied slots; the list is made whole again.
        fConcordanceList->Pack();
        fConcordanceList->RecountSearchWordLines();
        if (!Global_run_without_error_messages())
            StoppedWhenProcessingX(nullptr, folder + details.short_name + u": " + failure);
        else
            Global_FailureMessage() = fRunFailure;
    }

    if (fLastTextLines <= 0) {
        // A text that a stop cut short was not searched through: it is not a text without hits.
        if (fwanted == 1 && panic_mode() == 0 && !hits_left_out) {
            UnusedFiles.Add(details.textual_date(), wdcount);
            if (NotFoundFiles.Count() < kMaxNotFoundNames)
                NotFoundFiles.Add(details.short_name, 0);
            else
                NotFoundFiles.SetObject(NotFoundFiles.Count() - 1, UnusedFiles.Count());
        }
        fFilenames->Remove(fFilenames->Count() - 1);
    }

    if (per_text_results) {
        TBatchProceduresRec& batch = BatchProcedures();
        if (fLastTextLines > 0) {
            ++batch.files_saved;
            // The derived lists of this text are made before its result is saved.
            fSWs->SetHits(fConcordanceList->SearchWordCounters());
            PostPass(false);
            AddNotes(batch.files_saved, details.short_name, u"");
            if (result)
                result = BatchSaveToTempDir(details.short_name, batch.files_saved, out_of);
            if (!result && fRunFailure.empty())
                fRunFailure = LastError();
        }
        fSWs->ClearHits();
        fConcordanceList->ClearButNotGridHeadings();
    }
    return result;
}

void T_WholePhraselHolder::CopySearchWordItemsToFSWSEtc(const TSearchWordItems& Asearchworditems) {
    // A fresh list takes the items' tag delimiters, locale and splitting at slashes.
    fSWs = std::make_unique<TSearchWordItems>(Asearchworditems.IgnoreTags(), Asearchworditems.TheLCID(),
                                              Asearchworditems.SplittingAtSlashes());
    for (int32_t i = 0; i < Asearchworditems.Count(); ++i) {
        const new_search_word_format_rec* item = Asearchworditems.SearchWordPointer(i);
        if (item && fSWs->TypeInIndexOf(item->typed_in_widestr) < 0)
            fSWs->AddASearchWord(item->typed_in_widestr);
    }
    // The line list counts lines of every search-word number it meets; its counters need no
    // lengthening.
}

// ---- Derived lists ---------------------------------------------------------------------------

void T_WholePhraselHolder::RefreshTextSettingsForCollocates() {
    // The settings in force; what the run found out about its texts (they needed UTF-16) stays.
    const bool must_use_unicode = ftextsettings.must_use_unicode();
    GetTextSettings(ftextsettings);
    ftextsettings.Setmust_use_unicode(ftextsettings.must_use_unicode() || must_use_unicode);
    // The new rows hold no association values.
    work_done.Association_computed = false;
}

bool T_WholePhraselHolder::ComputeCollocates() {
    if (fConcordanceList->Count() == 0)
        return false;
    RefreshTextSettingsForCollocates();
    return ComputeCollocateList(*fCollocateList, *fConcordanceList, work_done.Collocates_computed);
}

bool T_WholePhraselHolder::ComputeTimeline() {
    if (!GetCarryoutProcedureTagBoolean(kProcedureTimeline))
        return false;
    return ComputeTimelineList(*fTimeLineList, *fConcordanceList, work_done.Timeline_computed);
}

bool T_WholePhraselHolder::ComputePlot(bool After_Options_Chosen) {
    return ComputeConcPlot(*fConcPlotList, *fConcordanceList, After_Options_Chosen, work_done.Plot_computed);
}

bool T_WholePhraselHolder::ComputePatterns() {
    return ComputePatternList(*fPatternsList, *fConcordanceList, *this, work_done.Patterns_computed);
}

bool T_WholePhraselHolder::ComputeClusters(bool After_Options_Chosen) {
    return ComputeClusterList(*fClusterList, *fConcordanceList, *this, After_Options_Chosen, max_clusters_found,
                              work_done.Clusters_computed);
}

void T_WholePhraselHolder::ComputeCollocatesClustersAndPatterns(const std::function<void()>& meanwhile) {
    TProcessTimes& times = Global_process_times();
    if (fConcordanceList->Count() == 0) {
        ComputeCollocates();
        times[5] = ElapsedTime(true);
        ComputeClusters(false);
        times[13] = ElapsedTime(true);
        ComputePatterns();
        times[14] = ElapsedTime(true);
        if (meanwhile)
            meanwhile();
        return;
    }
    RefreshTextSettingsForCollocates();
    // Made in this order, as the three computations alone take the settings in force.
    TCollocateCounting collocates(*fCollocateList, *fConcordanceList, work_done.Collocates_computed);
    TClusterCounting clusters(*fClusterList, *fConcordanceList, *this, false, max_clusters_found,
                              work_done.Clusters_computed);
    TPatternCounting patterns(*fPatternsList, *this, work_done.Patterns_computed);
    // The clusters are finished last: with several threads they are ranked on a thread of their
    // own from the walk's end, while the collocates and patterns are finished.
    TDerivedListCounting* const lists[] = {&collocates, &patterns, &clusters};
    constexpr std::array<size_t, 3> kTimes = {5, 14, 13};
    const auto finished = [&](size_t i) { times[kTimes[i]] = ElapsedTime(true); };
    // The lists counted while the texts were read are completed when they were made under the
    // settings these were (the words read aside) and nothing changed the lines since.
    if (std::unique_ptr<TDerivedListsAhead> ahead = std::move(fListsAhead)) {
        TConcSettingsRec32 now = fSettings;
        now.Setwords_processed(ahead->settings.words_processed());
        if (now == ahead->settings && ftextsettings == ahead->text_settings &&
            fConcordanceList->OperatingInUnicode() == ahead->lines_in_unicode && panic_mode() == 0 &&
            !ahead->walk->Failed() &&
            ahead->walk->Complete(_QBCollocatesClustersAndPatterns, finished, meanwhile)) {
            fListsCountedDuringTheReading = true;
            return;
        }
    }
    ComputeDerivedListsTogether(lists, *fConcordanceList, _QBCollocatesClustersAndPatterns, finished, meanwhile);
}

// ---- Post-pass, notes and the first sort -----------------------------------------------------

void T_WholePhraselHolder::PostPass(bool jumping_to_SW_place, bool first_sort_follows) {
    TProcessTimes& times = Global_process_times();
    times.fill(0);
    times[kProcessTimeLines] = ElapsedTime(true);
    if (GetFastMinimalProcessing(current_tool))
        return;
    const bool plot_wanted = !jumping_to_SW_place;
    // With several run threads and many lines, when no yield lets the user change the lines
    // meanwhile: the plot and the timeline, which read only the lines, are made on a thread of
    // their own from the start while the main thread walks the lines for the other lists (with
    // enough run threads for the walk's threads and this one), and the first sort's order is made
    // where the plot and the timeline are made otherwise: while the clusters rank, when those rank
    // on a thread of their own (the clusters' time is then only the wait after them).
    const bool overlaps =
        RunThreads() > 1 && fConcordanceList->Count() >= kLinesForPostPassOverlaps && !YieldsLetTheUserAct();
    const bool timeline_wanted = GetCarryoutProcedureTagBoolean(kProcedureTimeline);
    const bool own_thread =
        overlaps && RunThreads() >= kRunThreadsForPlotAndTimelineThread && (plot_wanted || timeline_wanted);
    std::exception_ptr failure;
    std::jthread lines_only;
    if (own_thread) {
        // The settings are read here: the library is this thread's.
        const int32_t divisions = PlotDivisionsOfTheSettings();
        const uint8_t unit = GetTimeLinePlotBase();
        lines_only = std::jthread([&, divisions, unit] {
            MarkThisThreadAsWorker();
            try {
                if (plot_wanted)
                    ComputeConcPlot(*fConcPlotList, *fConcordanceList, false, divisions, work_done.Plot_computed);
                if (timeline_wanted)
                    ComputeTimelineList(*fTimeLineList, *fConcordanceList, unit, work_done.Timeline_computed);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    // The thread ends before the lists may go, also when the walk fails before the wait.
    double order_ahead = 0;
    ComputeCollocatesClustersAndPatterns([&] {
        if (own_thread) {
            if (!lines_only.joinable())
                return;
            // The wait for the thread is the plot's time, the timeline's then 0.
            lines_only.join();
            times[12] = ElapsedTime(true);
            times[20] = 0;
            if (failure)
                std::rethrow_exception(std::exchange(failure, nullptr));
        } else {
            if (plot_wanted) {
                ComputePlot(false);
                times[12] = ElapsedTime(true);
            }
            ComputeTimeline();
            times[20] = ElapsedTime(true);
        }
        if (overlaps && first_sort_follows && fConcordanceList->Count() >= kLinesForSortOrderAhead &&
            panic_mode() == 0) {
            SetFirstSortStages();
            fConcordanceList->PrepareSortKeysAhead();
            order_ahead = ElapsedTime(true);
        }
    });
    // That time is the first sort's.
    fSortKeysAheadTime = order_ahead;
}

void T_WholePhraselHolder::NotesAndFirstSort(const TSharedChosenFilesClass& DataToProcess) {
    fConcordanceList->SetModified(true);
    const int32_t texts = DataToProcess.FileCount();
    AddNotes(0, u"", Format(_QBBasedOnNmanyFiles, {static_cast<double>(texts - dudfiles.Count())}));
    CopyTagFileTagsToArrayOfSavedTags();
    if (!fArrayOfSavedTags.empty()) {
        fNotes.Add(Format(_QBDTagsHandled, {static_cast<int32_t>(fArrayOfSavedTags.size())}));
        SetMenuItemChecked(kMenuColourTags, DataHasColourTags);
    }
    if (Using_Stoplist && CurrentConcSettings().stop_list_for_lines())
        fNotes.Add(
            Format(_QBNmanyStopListItemsFound, {static_cast<double>(fConcordanceList->stoplist_tokens)}));
    const int32_t lines = fConcordanceList->Count();
    AddOneDuringMainComputationNote(Format(_QBNmanyConcordanceLinesFound, {static_cast<double>(lines)}));
    if (lines > 0 && fSWs->Count() > 1)
        for (int32_t i = 0; i < fSWs->Count(); ++i) {
            const int32_t hits = fSWs->HitsFound(i);
            AddOneDuringMainComputationNote(
                Format(_QBNmanyConcordanceLinesFoundForXPercent,
                       {static_cast<double>(hits), fSWs->SearchWordPointer(i)->typed_in_widestr,
                        static_cast<double>(hits) * 100.0 / static_cast<double>(lines)}));
        }
    // Each search word that reached the limit of lines, with the hits it left out.
    for (int32_t i = 0; i < fSWs->Count(); ++i)
        if (const int64_t left_out = fConcordanceList->HitsLeftOut(i); left_out > 0)
            AddOneDuringMainComputationNote(
                Format(_QBSearchWordReachedItsLimit, {fSWs->SearchWordPointer(i)->typed_in_widestr,
                                                      static_cast<double>(fSettings.entries_wanted()),
                                                      static_cast<double>(left_out)}));
    if (fRunStopped)
        AddOneDuringMainComputationNote(Format(_QBRunStoppedAfterNOfM, {fTextsRead, texts}));
    if (!fRunFailure.empty())
        AddOneDuringMainComputationNote(fRunFailure);
    for (const UnicodeString& unreadable : fUnreadableTexts)
        AddOneDuringMainComputationNote(Format(_QBTextSkippedX, {unreadable}));

    ElapsedTime(true);
    FirstSort();
    Global_process_times()[kProcessTimeFirstSort] = ElapsedTime(true) + fSortKeysAheadTime;

    AddATimingNote(kProcessTimeLines);
    AddATimingNote(kProcessTimeFirstSort);
    if (!GetFastMinimalProcessing(current_tool))
        for (TListType list : {5, 13, 14, 12, 20})
            AddATimingNote(list);
    if (GetPostProcessSaveFilenames())
        CopyFilenamesInfoToNotepad(DataToProcess, fSWs->AllTypedSearchWordsAsOne());
}

void T_WholePhraselHolder::FirstSort() {
    TConcordanceList& list = *fConcordanceList;
    SetFirstSortStages();
    list.CompleteResort(-1, false);
    // An order made ahead serves this sort only.
    list.ForgetSortKeysAhead();
    list.ToggleMainSortAscends();
    list.ToggleASortAscends(1);
    list.ToggleASortAscends(2);
}

void T_WholePhraselHolder::SetFirstSortStages() {
    TConcordanceList& list = *fConcordanceList;
    // The stages in use are those the settings mark, the first always; a third stage counts only
    // after a second one.
    const int32_t one = fSettings.sort_codes(0);
    const int32_t two = fSettings.sort_codes(1);
    const int32_t three = fSettings.sort_codes(2);
    const bool second = fSettings.sort_stage_used(1);
    const bool third = second && fSettings.sort_stage_used(2);
    if (third)
        list.Set3Sorts(one, two, three);
    else if (second)
        list.Set2Sorts(one, two);
    else {
        // A one-stage sort without touching the in-use flags of the other stages.
        const bool used1 = fSettings.sort_stage_used(1);
        const bool used2 = fSettings.sort_stage_used(2);
        list.SetCurrentMainSort(one);
        fSettings.Setsort_stage_used(1, used1);
        fSettings.Setsort_stage_used(2, used2);
    }
    list.SetInitialSortDirections();
}

// ---- Overrides of the document base ----------------------------------------------------------

std::vector<TQBBaseList*> T_WholePhraselHolder::ResultLists() const {
    std::vector<TQBBaseList*> lists;
    for (TQBBaseList* list :
         {static_cast<TQBBaseList*>(fConcordanceList.get()), static_cast<TQBBaseList*>(fCollocateList.get()),
          static_cast<TQBBaseList*>(fConcPlotList.get()), static_cast<TQBBaseList*>(fPatternsList.get()),
          static_cast<TQBBaseList*>(fClusterList.get()), static_cast<TQBBaseList*>(fTimeLineList.get())})
        if (list)
            lists.push_back(list);
    return lists;
}

void T_WholePhraselHolder::RegisterBaseLists() {
    fQBBaseLists.Clear();
    for (TQBBaseList* list : ResultLists())
        fQBBaseLists.Add(list, fOnGetCentreOfMainForm);
    fQBBaseLists.Add(fFilenames.get(), fOnGetCentreOfMainForm);
    TQuillBenchholder::RegisterBaseLists();
}

void T_WholePhraselHolder::RemakeGridHeadings() {
    const uint8_t date_basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding();
    const std::pair<TQBBaseList*, TListType> lists[] = {
        {fClusterList.get(), 13},  {fPatternsList.get(), 14}, {fConcPlotList.get(), 12},
        {fCollocateList.get(), kCollocateListType}, {fTimeLineList.get(), kTimelineListType},
        {fConcordanceList.get(), ThisList()}};
    for (const auto& [list, type] : lists)
        if (list)
            list->SetGridHeadings(MakeGridHeaderList(type, date_basis, rounded));
    if (fConcordanceList && !fConcordanceList->GridHeadings().custom_list_read) {
        TQBPrinter_rec printer;
        GetPrinterInfo(printer);
        TGridHeaderList& headings = fConcordanceList->GridHeadings();
        headings.SetColumnWidth(1,
                                PixelWidth(GetBaseHeadingsWidth(kToolConcordance), printer.measurement_unit(),
                                           CurrentDisplayMetrics().PixelsPerInch));
        ApplyDefaultColumnVisibility(headings);
    }
    if (fFilenames)
        fFilenames->SetGridHeadings(MakeGridHeaderList(kSourceFileListType, date_basis, rounded));
    TQuillBenchholder::RemakeGridHeadings();
}

TListTypeSet T_WholePhraselHolder::GetModifiedLists() {
    TListTypeSet modified;
    for (TQBBaseList* list : ResultLists())
        if (list->Modified() && list->ListType() >= 0 &&
            static_cast<size_t>(list->ListType()) < modified.size())
            modified.set(static_cast<size_t>(list->ListType()));
    return modified;
}

void T_WholePhraselHolder::AddTextSettingsNotes(TQBStringList<>& notes) {
    TQuillBenchholder::AddTextSettingsNotes(notes);
    notes.Add(UnicodeString(_QBSearchWord) + u":" + fSettings.search_words());
    for (int32_t i = 0; i < NotFoundFiles.Count(); ++i)
        notes.Add(Tabbed(Format(_QBNotFoundIn, {NotFoundFiles[i]})));
    if (NotFoundFiles.Count() > 0 && NotFoundFiles.Objects(NotFoundFiles.Count() - 1) != 0)
        notes.Add(Tabbed(_QBEtc));
    for (int32_t i = 0; i < dudfiles.Count(); ++i)
        notes.Add(Tabbed(Format(_QBNotReadX, {dudfiles[i]})));
    notes.Add(Tabbed(UnicodeString(_QBContextPlain) + u":" + fSettings.context_words()));
    notes.Add(Tabbed(UnicodeString(_QBExcluding) + u":" + fSettings.exclusion_words()));
    const auto horizons = [](int16_t left, int16_t right) {
        return std::pair{UnicodeString(_QBL) + IntText(left), UnicodeString(_QBR) + IntText(right)};
    };
    const auto [cl, cr] =
        horizons(fSettings.CollocateHorizons(kHorizonLeft), fSettings.CollocateHorizons(kHorizonRight));
    notes.Add(Tabbed(Format(_QBCollocateHorizonsXToY, {cl, cr})));
    const auto [xl, xr] =
        horizons(fSettings.context_horizons(kHorizonLeft), fSettings.context_horizons(kHorizonRight));
    notes.Add(Tabbed(Format(_QBContextWordHorizonsXToY, {xl, xr})));
    notes.Add(
        Tabbed(Format(_QBXWordClusters, {static_cast<int32_t>(fSettings.cluster_horizons(kHorizonLeft)),
                                         static_cast<int32_t>(fSettings.cluster_horizons(kHorizonRight))})));
    notes.Add(Tabbed(fConcordanceList->OperatingInUnicode() ? _QBUnicode : _QBSingleByteFormat));
    if (GetFastMinimalProcessing(current_tool)) {
        notes.Add(Tabbed(_QBMinimalProcessing));
        return;
    }
    notes.Add(Tabbed(Format(_QBCurrentSettingsForX, {_QBCollocates})));
    notes.Add(Tabbed(StopAtName(fSettings.collocate_stop_at())));
    const auto count = [](const TQBBaseList* list) { return static_cast<double>(list ? list->Count() : 0); };
    notes.Add(Tabbed(Format(_QBFunctionNFound, {_QBCollocates, count(fCollocateList.get())})));
    if (Using_Stoplist)
        notes.Add(Tabbed(Format(_QBNmanyStopListItemsFound,
                                {static_cast<double>(fCollocateList ? fCollocateList->stoplist_types : 0)})));
    notes.Add(Tabbed(Format(_QBFunctionNFound, {_QBPatterns, count(fPatternsList.get())})));
    notes.Add(Tabbed(Format(_QBFunctionNFound, {_QBClusters, count(fClusterList.get())})));
    notes.Add(Tabbed(Format(_QBFunctionNFound, {_QBPlots, count(fConcPlotList.get())})));
    notes.Add(Tabbed(Format(_QBFunctionNFound, {_QBTimelines, count(fTimeLineList.get())})));
    if (fTimeLineList && fTimeLineList->UndatedTexts > 0)
        notes.Add(Tabbed(Format(_QBTimelineUndatedTexts, {static_cast<double>(fTimeLineList->UndatedTexts)})));
}

// ---- Faces -----------------------------------------------------------------------------------

int32_t T_WholePhraselHolder::SourceFileCount() const {
    return fFilenames ? fFilenames->Count() : 0;
}

UnicodeString T_WholePhraselHolder::SourceFileName(int32_t filename_num) const {
    if (!fFilenames || filename_num < 1 || filename_num > fFilenames->Count())
        return {};
    return fFilenames->GetFilenameEntryRecPlus(filename_num - 1).base.full_filename;
}

double T_WholePhraselHolder::SourceFileDate(int32_t filename_num) const {
    if (!fFilenames || filename_num < 1 || filename_num > fFilenames->Count())
        return 0;
    return fFilenames->FilenameEntry(filename_num - 1)->fData.other_data.TextualDateAndTime();
}

int32_t T_WholePhraselHolder::SourceFileWords(int32_t filename_num) const {
    if (!fFilenames || filename_num < 1 || filename_num > fFilenames->Count())
        return -1;
    return fFilenames->GetWordsInSourceFile(filename_num - 1);
}

int32_t T_WholePhraselHolder::SearchWordCount() const {
    return fSWs && fSWs->Count() > 0 ? fSWs->Count() : -1;
}

bool T_WholePhraselHolder::SearchWordTagFlag(int32_t sw_number) const {
    return sw_number >= 0 && static_cast<size_t>(sw_number) < fSearchWordTagFlags.size() &&
           fSearchWordTagFlags[static_cast<size_t>(sw_number)];
}

TQBFilestatus T_WholePhraselHolder::SourceFileStatus(int32_t filename_num) const {
    if (!fFilenames || filename_num < 1 || filename_num > fFilenames->Count())
        return TQBFilestatus::fs_unknown;
    return fFilenames->GetFileStatus(filename_num - 1);
}

void T_WholePhraselHolder::SetSourceFileStatus(int32_t filename_num, TQBFilestatus status) {
    if (fFilenames && filename_num >= 1 && filename_num <= fFilenames->Count())
        fFilenames->SetFileStatus(filename_num - 1, status);
}

void T_WholePhraselHolder::FileHandled(const TFileHandledRec& info, bool first_file) {
    UpdateAllFileHandledInfo(info, first_file);
}

std::array<int16_t, 2> T_WholePhraselHolder::CollocateHorizons() const {
    return {fSettings.CollocateHorizons(kHorizonLeft), fSettings.CollocateHorizons(kHorizonRight)};
}

void T_WholePhraselHolder::SetCollocateHorizons(const std::array<int16_t, 2>& v) {
    fSettings.SetCollocateHorizons(kHorizonLeft, v[0]);
    fSettings.SetCollocateHorizons(kHorizonRight, v[1]);
    RecomputeCollocSpanCodes();
}

} // namespace phrasel
