// Word-list making: T_WholeWordlistHolder::MakeWordlist and MadeOneFileWordlist, the word-list
// reader of one text, the counting of its chunks and the worker threads (wordlists/wordlist_making.h).

#include "wordlists/wordlist_making.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>
#include <utility>

#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/filenames.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "text/chosen_texts.h"
#include "text/matcher.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_tree.h"

namespace phrasel {

namespace {

std::atomic<int32_t> gWordlistThreads{0};

// A character that goes on with the word before it, as the tree cuts words: a defined letter,
// digit or other defined character, or a kept tag's or blanked character (not a text marker).
inline bool GoesOnWithWord(char16_t c, uint16_t k) {
    if (c == u'\0')
        return false;
    if ((k & kKindNotText) != 0)
        return k == kKindNotText || (k & kKindMarker) == 0;
    if ((k & C1_DEFINED) == 0)
        return false;
    return (k & (C1_DIGIT | C1_ALPHA)) != 0 || k == C1_DEFINED;
}

// One more value x in a group of a record (count, running mean, sum of squared deviations), as
// the tree adds its units.
void AddUnitToGroup(one_text_stats_rec& record, std::size_t offset, double x) {
    text_stats_rec g = record.StatsAt(offset);
    const double old_n = g.count;
    const double new_n = old_n + 1;
    const double d = x - g.mean;
    g.sd = static_cast<float>(g.sd + d * d * old_n / new_n);
    g.mean = static_cast<float>((old_n * g.mean + x) / new_n);
    ++g.count;
    record.SetStatsAt(offset, g);
}

constexpr std::array<std::size_t, 5> kUnitOffsets = {
    0, one_text_stats_rec::kSentenceStatsOffset, one_text_stats_rec::kParagraphStatsOffset,
    one_text_stats_rec::kHeadingStatsOffset, one_text_stats_rec::kSectionStatsOffset};

// The running token number and the two type counters of the document (its word-list settings,
// bytes 4 to 15).
int32_t RunningTokenNumber(const T_WholeWordlistHolder& h) {
    return h.WordlistSettings.Get<int32_t>(4);
}
void SetRunningTokenNumber(T_WholeWordlistHolder& h, int64_t v) {
    h.WordlistSettings.Set<int32_t>(4, static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)));
}
void SetTypeCounters(T_WholeWordlistHolder& h, int32_t first, int32_t second) {
    h.WordlistSettings.Set<int32_t>(8, first);
    h.WordlistSettings.Set<int32_t>(12, second);
}

// The contents set of a text as read.
TFileContentsSet ContentsOf(const TChosenFileDetailsFullRec& d, TTextEncoding encoding) {
    if (d.zip_entry() > 0)
        return kContentsZip;
    if (encoding == TTextEncoding::teUTF16LE)
        return kContentsUTF16;
    if (encoding == TTextEncoding::teUTF16BE)
        return kContentsUTF16BE;
    return kContents8Bit;
}

// A folder's name without its path and trailing separator.
UnicodeString LastFolderName(UnicodeStringView folder) {
    UnicodeString f(folder);
    while (f.size() > 1 && f.back() == u'/')
        f.pop_back();
    return ExtractFileName(f);
}

// Whether text i starts or finishes a folder of the chosen texts.
bool StartsFolder(const TSharedChosenFilesClass& texts, int32_t i) {
    return i == 0 || texts.GetFileRec(i).folder_index() != texts.GetFileRec(i - 1).folder_index();
}
bool FinishesFolder(const TSharedChosenFilesClass& texts, int32_t i) {
    return i + 1 >= texts.FileCount() || texts.GetFileRec(i).folder_index() != texts.GetFileRec(i + 1).folder_index();
}

} // namespace

int32_t WordlistRunThreads() {
    const int32_t set = gWordlistThreads.load();
    if (set > 0)
        return set;
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void SetWordlistRunThreads(int32_t threads) {
    gWordlistThreads.store(std::max(0, threads));
}

// ---- TWordlistChunkCounter ------------------------------------------------------------------------

bool TWordlistChunkCounter::Count(char16_t* text, uint16_t* kinds, int32_t n, const TTagsFoundArray& found) {
    // The word the chunk ends inside is kept back (its characters reach the chunk's end).
    int32_t keep_from = n;
    while (keep_from > 0 && GoesOnWithWord(text[keep_from - 1], kinds[keep_from - 1]))
        --keep_from;
    char16_t* counted_text = text;
    uint16_t* counted_kinds = kinds;
    int32_t counted = keep_from;
    if (!fCarryText.empty()) {
        // The word kept back from the chunk before goes in front of this one.
        fJoinedText.assign(fCarryText);
        fJoinedText.append(text, static_cast<size_t>(keep_from));
        fJoinedKinds.assign(fCarryKinds.begin(), fCarryKinds.end());
        fJoinedKinds.insert(fJoinedKinds.end(), kinds, kinds + keep_from);
        fJoinedKinds.push_back(0);
        fJoinedKinds.push_back(0);
        counted_text = fJoinedText.data();
        counted_kinds = fJoinedKinds.data();
        counted = static_cast<int32_t>(fJoinedText.size());
    }
    UnicodeString next_carry(text + keep_from, static_cast<size_t>(n - keep_from));
    std::vector<uint16_t> next_kinds(kinds + keep_from, kinds + n);
    bool ok = true;
    if (counted > 0) {
        // Two zero kinds after the counted characters (in place of the kept-back word).
        if (counted_kinds == kinds)
            for (int32_t i = counted; i < std::min(n, counted + 2); ++i)
                kinds[i] = 0;
        fTree.SetArrayOfTagsFound(found);
        ok = fTree.Processed_Buffer(counted_text, counted_kinds, counted, 0, true);
    }
    fCarryText = std::move(next_carry);
    fCarryKinds = std::move(next_kinds);
    return ok;
}

void TWordlistChunkCounter::FinishText() {
    if (fCarryText.empty())
        return;
    UnicodeString text = std::move(fCarryText);
    std::vector<uint16_t> kinds = std::move(fCarryKinds);
    kinds.push_back(0);
    kinds.push_back(0);
    fCarryText.clear();
    fCarryKinds.clear();
    TTagsFoundArray none{};
    fTree.SetArrayOfTagsFound(none);
    fTree.Processed_Buffer(text.data(), kinds.data(), static_cast<int32_t>(text.size()), 0, true);
}

// ---- TWordlistBufferProcessor ---------------------------------------------------------------------

TWordlistBufferProcessor::TWordlistBufferProcessor(T_WholeWordlistHolder& holder, textsett_rec32* text_settings,
                                                   bool is_first_file, TOnUnicodeChangeEvent on_unicode_change,
                                                   TWordlistParentTree* tree, TWordlistChunkCounter* counter,
                                                   TPipelineMarkupHandler* tag_handler,
                                                   const TChosenFileDetailsFullRec& d, bool requires_precomposed)
    : TBufferProcessor(text_settings, is_first_file, GetMaySaveQBBufferFile(), requires_precomposed, kWordListType,
                       d, tag_handler, std::move(on_unicode_change),
                       [&holder](const TFileHandledRec& info, bool first_file) {
                           holder.UpdateAllFileHandledInfo(info, first_file);
                       }),
      TheTree(tree), fCounter(counter), fCutLowCase(GetCutLowCase()), fCaseSensitive(GetWordlistCaseSensitive()) {
    if (TheTree) {
        TheTree->TempStats() = one_text_stats_rec{};
        TheTree->TempStats().Setsttr_basis(holder.StatsList().Overall_stats.sttr_basis());
        TheTree->TempStats().filename = IncludeTrailingPathDelimiter(d.folder_name) + d.short_name;
    }
}

bool TWordlistBufferProcessor::SetupTheBuffer() {
    if (!TBufferProcessor::SetupTheBuffer())
        return false;
    WordListTagTreatment = fTextSettings.word_list_tag_treatment();
    // Section starts serve an index only.
    Retaining_Section_Starts = false;
    if (auto* handler = dynamic_cast<TTextTagHandler*>(fTagHandler))
        handler->SetPreProcessTagFoundHandler({});
    if (TheTree) {
        one_text_stats_rec& overall = TheTree->OverallStats();
        overall.Settext_size(static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{overall.text_size()} + FileHandledInfo().file_size(), 0, INT32_MAX)));
    }
    return true;
}

bool TWordlistBufferProcessor::ProcessAChunkOfFile(int32_t /*filenum*/, int32_t /*chunknum*/, int32_t /*chunksToDo*/) {
    if (panic_mode() >= 2)
        return false;
    if (fCutLowCase)
        CutLowerCaseWords();
    if (!fCaseSensitive)
        Capitalise();
    const int32_t n = ValidBufferCharacters();
    if (fKept) {
        TWordlistReadStep& step = fKept->emplace_back();
        step.chunk.text.assign(Buffer(), static_cast<size_t>(n));
        step.chunk.kinds.assign(Wchar_Kinds(), Wchar_Kinds() + n);
        step.chunk.kinds.push_back(0);
        step.chunk.kinds.push_back(0);
        step.chunk.markers_found = ArrayOfTextMarkersFound();
        return true;
    }
    if (!fCounter)
        return true;
    return fCounter->Count(Buffer(), Wchar_Kinds(), n, ArrayOfTextMarkersFound());
}

// ---- TWordlistTextWorkers -------------------------------------------------------------------------

TWordlistTextWorkers::TWordlistTextWorkers(int32_t threads) {
    for (int32_t i = 0; i < std::max(1, threads); ++i)
        fThreads.emplace_back([this] { Work(); });
}

TWordlistTextWorkers::~TWordlistTextWorkers() {
    {
        std::lock_guard lock(fMutex);
        fEnding = true;
        fQueue.clear();
    }
    fWork.notify_all();
    for (std::thread& t : fThreads)
        t.join();
}

void TWordlistTextWorkers::Submit(TWordlistTextJob* job) {
    {
        std::lock_guard lock(fMutex);
        fQueue.push_back(job);
    }
    fWork.notify_one();
}

bool TWordlistTextWorkers::WaitFor(TWordlistTextJob& job) {
    std::unique_lock lock(fMutex);
    fDone.wait(lock, [&] { return job.done; });
    return true;
}

void TWordlistTextWorkers::Work() {
    MarkThisThreadAsWorker();
    for (;;) {
        TWordlistTextJob* job = nullptr;
        {
            std::unique_lock lock(fMutex);
            fWork.wait(lock, [&] { return fEnding || !fQueue.empty(); });
            if (fEnding)
                return;
            job = fQueue.front();
            fQueue.erase(fQueue.begin());
        }
        bool ok = false;
        try {
            ok = job->processor->ReadAndProcess(job->text + 1);
        } catch (const std::exception&) {
            ok = false;
        }
        {
            std::lock_guard lock(fMutex);
            job->ok = ok;
            job->done = true;
        }
        fDone.notify_all();
    }
}

// ---- T_WholeWordlistHolder: making ----------------------------------------------------------------

bool T_WholeWordlistHolder::ParallelMakingPossible() const {
    if (WordlistRunThreads() <= 1 || LoggingIsOn() || GetMaySaveQBBufferFile())
        return false;
    if (TextTagHandler) {
        // The workers' handlers must do what the run's does.
        TTextTagHandler fresh(kToolWordList, ftextsettings.LCID(), ftextsettings.codepage());
        fresh.LoadCurrentTextMarkers();
        const TTextTagHandler& main = *TextTagHandler;
        if (main.PreProcessTagFoundHandler() || main.HasMediaTags() || main.HasSectionTags() ||
            main.MarkupFingerprint() != fresh.MarkupFingerprint())
            return false;
    }
    return true;
}

std::unique_ptr<TWordlistTextJob> T_WholeWordlistHolder::MakeTextJob(int32_t c, const TChosenFileDetailsFullRec& d,
                                                                     bool requires_precomposed) {
    auto job = std::make_unique<TWordlistTextJob>();
    job->text = c;
    const TSettingsSnapshotScope settings_once;
    job->text_settings = ftextsettings;
    job->made_under = ftextsettings;
    if (TextTagHandler) {
        job->tag_handler = std::make_unique<TTextTagHandler>(kToolWordList, ftextsettings.LCID(), ftextsettings.codepage());
        job->tag_handler->LoadCurrentTextMarkers();
    }
    job->processor = std::make_unique<TWordlistBufferProcessor>(
        *this, &job->text_settings, c == 0, TOnUnicodeChangeEvent{}, nullptr, nullptr, job->tag_handler.get(), d,
        requires_precomposed);
    TWordlistTextJob* raw = job.get();
    job->processor->SetOnUnicodeChange([raw](bool is_unicode) {
        raw->steps.push_back(TWordlistReadStep{static_cast<int8_t>(is_unicode ? 1 : 0), {}});
    });
    job->processor->KeepChunks(&job->steps);
    job->processor->PleaseConvertTheFileToUnicode = false;
    bool set_up = false;
    try {
        set_up = job->processor->SetupTheBuffer();
        if (set_up)
            job->processor->FreezeLibrarySettings();
    } catch (const std::exception&) {
        set_up = false;
    }
    if (!set_up) {
        // Reading it here gives the failure its report, or the empty text its findings.
        job->processor.reset();
        job->needs_main = true;
    }
    return job;
}

bool T_WholeWordlistHolder::MakeWordlist(TSharedChosenFilesClass& DataToProcess, uint8_t ABatchMode,
                                         int32_t& convertedtoUnicode, TListType type_of_list) {
    // 1. The run starts.
    Global_FailureMessage().clear();
    error_filename.clear();
    Global_process_times().fill(0);
    StartTiming();
    TBatchProceduresRec& batch = BatchProcedures();
    const uint8_t mode = ABatchMode <= bm_file_per_folder_amalgamated ? ABatchMode : 0;
    fBatchMode = mode;
    batch_mode = mode != bm_no_batch;
    TProgressClass& progress = ProgressObject();
    progress.ClearBarsOnly();
    dudfiles.Clear();
    BatchSavednames.Clear();
    ++Global_Busy_Dont_Show_Data();
    std::vector<UnicodeString> batch_names;
    SetPanicMode(0);
    SetTimesEndOfTextHeaderCut(0);
    fUsedZipNames.clear();

    // 2. Whether the run may start: texts, and a word list (no index handler is held here).
    const int32_t texts = DataToProcess.FileCount();
    bool result = texts > 0 && type_of_list == kWordListType;
    std::unique_ptr<TWordlistTree> tree;
    if (result) {
        // 3. Set-up.
        SetThisList(type_of_list);
        progress.ProgressShortMessage(list_type_as_string(type_of_list));
        RemakeGridHeadings();
        const int32_t chunk = WordlistSettings.token_limit() == 0 ? 1000 : WordlistSettings.token_limit();
        fStats->Overall_stats.Setsttr_basis(chunk);
        tree = std::make_unique<TWordlistTree>(*this, fStats->Overall_stats);
        SetTotalTextsToProcess(texts);
        if (batch_mode) {
            batch.ZipShortFilename = LastFolderName(batch.BatchRootFolder) + u".zip";
            if (batch.OnBatchFileNameAndMaxN)
                batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, _QBCreating, texts);
        }
        convertedtoUnicode = 0;
        const bool precomposed =
            LanguageHasCombiningCharacters(ftextsettings.LCID()) || ftextsettings.require_precomposed();
        int64_t overall_running_words = 0;
        const bool parallel = ParallelMakingPossible() && texts > 1;
        std::unique_ptr<TWordlistTextWorkers> workers;
        std::vector<std::unique_ptr<TWordlistTextJob>> jobs(static_cast<size_t>(texts));
        int32_t next_job = 0;
        const int32_t threads = WordlistRunThreads();
        if (parallel)
            workers = std::make_unique<TWordlistTextWorkers>(threads);

        // 4. The texts in order.
        for (int32_t c = 0; c < texts && panic_mode() == 0; ++c) {
            progress.ThisPercent(0);
            progress.OverallPercent(static_cast<int32_t>(int64_t{c} * 100 / std::max(1, texts)));
            if (c % 64 == 63)
                progress.Memory();
            if (workers) {
                // The texts ahead are read meanwhile, a few more than there are workers.
                while (next_job < texts && next_job <= c + threads + 1) {
                    jobs[static_cast<size_t>(next_job)] =
                        MakeTextJob(next_job, DataToProcess.GetFullFileDetails(next_job), precomposed);
                    if (!jobs[static_cast<size_t>(next_job)]->needs_main)
                        workers->Submit(jobs[static_cast<size_t>(next_job)].get());
                    ++next_job;
                }
            }
            const TChosenFileDetailsFullRec d = DataToProcess.GetFullFileDetails(c);
            if (c == 0)
                SetSuggestedFilename(DataToProcess.SuggestedFilename());
            uint8_t fwanted = 0;
            TFileContentsSet fset = 0;
            int32_t wdcount = 0;
            TWordlistTextJob* job = workers ? jobs[static_cast<size_t>(c)].get() : nullptr;
            if (job && !job->needs_main)
                workers->WaitFor(*job);
            const bool read =
                MadeOneFileWordlist(c, fwanted, fset, convertedtoUnicode, wdcount, precomposed,
                                    StartsFolder(DataToProcess, c), batch_names, *tree, d, job);
            if (job)
                jobs[static_cast<size_t>(c)].reset();
            if (read) {
                DataToProcess.SetFileWords(c, wdcount);
                DataToProcess.SetFileWanted(c, fwanted);
                DataToProcess.SetFileKind(c, fset);
            }

            // 5. A batch result is finished and saved.
            const bool finishes = FinishesFolder(DataToProcess, c);
            if (mode == bm_one_file_individual_results || mode == bm_file_per_folder_individual ||
                (mode == bm_file_per_folder_amalgamated && finishes)) {
                if (panic_mode() > 2)
                    break;
                FinishResult(*tree);
                overall_running_words += RunningTokenNumber(*this);
                tree->Clear();
                SetRunningTokenNumber(*this, 0);
                UnicodeString save_name = d.short_name;
                if (mode == bm_file_per_folder_amalgamated)
                    save_name = Format(_QBTheseFiles, {LastFolderName(d.folder_name)});
                // The note counts the texts of this result (not every chosen text).
                AddNotes(c + 1, save_name, Format(_QBBasedOnNmanyFiles, {fStats->Count()}));
                ++batch.files_saved;
                bool saved = BatchSaveToTempDir(save_name, batch.files_saved, texts);
                if (!saved)
                    Global_FailureMessage() = LastError();
                if (saved && batch.Zip_Too && finishes && mode > bm_one_file_individual_results) {
                    saved = BatchZipFromTempDir(UniqueZipName(batch.ZipShortFilename), false, batch_names);
                    if (!saved)
                        Global_FailureMessage() = LastError();
                }
                result = result && saved;
                fWords->ClearButNotGridHeadings();
                fStats->ClearButNotGridHeadings();
            } else {
                overall_running_words = RunningTokenNumber(*this);
            }
        }
        workers.reset();

        // 6. After the last text.
        if (mode != bm_one_file_individual_results) {
            if (mode == bm_no_batch) {
                FinishResult(*tree);
                AddATimingNote(type_of_list);
                AddATimingNote(42);
            }
        } else if (batch.Zip_Too) {
            const bool zipped = BatchZipFromTempDir(UniqueZipName(batch.ZipShortFilename), false, DataToProcess);
            if (!zipped)
                Global_FailureMessage() = LastError();
            result = result && zipped;
        }
        // 7. Whether words carried tags.
        fWords->StoredListInfo.data.has_affixes = tree->has_defined_tags();
        tree.reset();
    }

    // 8. The end.
    --Global_Busy_Dont_Show_Data();
    if (LoggingIsOn()) {
        const int32_t n = std::min(50, fWords->Count());
        AddToLogFile(Format(_QBFirstNWords, {n}));
        UnicodeString line;
        for (int32_t i = 0; i < n; ++i) {
            line += Format(_QBWordNIs, {i + 1, fWords->WordEntry(i)->Data().w}) + u"; ";
            if ((i + 1) % 10 == 0 || i + 1 == n) {
                AddToLogFile(line);
                line.clear();
            }
        }
    }
    // 9. Messages.
    if (!result) {
        progress.ShowError(Format(_QBProblemMakingX, {list_type_as_string(type_of_list), error_filename}));
    } else if (type_of_list == kWordListType) {
        progress.ProgressShortMessage(_QBDone);
        if (!batch_mode)
            AddNotes(0, u"", Format(_QBBasedOnNmanyFiles, {texts - dudfiles.Count()}));
    }
    return result;
}

UnicodeString T_WholeWordlistHolder::UniqueZipName(UnicodeStringView short_name) {
    // Folders of the same name (in different places) each get their own archive.
    const UnicodeString archive = BatchZipFullName(short_name, false);
    UnicodeString name = ZipArchiveShortName(short_name);
    if (!archive.empty() && fUsedZipNames.count(archive) > 0)
        name = ExtractFileName(ForcedToBeNewFile(archive));
    fUsedZipNames.insert(BatchZipFullName(name, false));
    return name;
}

bool T_WholeWordlistHolder::MadeOneFileWordlist(int32_t index, uint8_t& fwanted, TFileContentsSet& fset,
                                                int32_t& convertedtoUnicode, int32_t& wdcount,
                                                bool requires_precomposed, bool starts_folder,
                                                std::vector<UnicodeString>& batch_names, TWordlistTree& tree,
                                                const TChosenFileDetailsFullRec& d, TWordlistTextJob* job) {
    wdcount = 0;
    fwanted = 0;
    fset = 0;
    TBatchProceduresRec& batch = BatchProcedures();
    const uint8_t mode = fBatchMode;
    // 1. The text starts; in a batch, so may a result.
    if (mode == bm_one_file_individual_results || mode == bm_file_per_folder_individual ||
        (mode == bm_file_per_folder_amalgamated && starts_folder)) {
        if (mode > bm_one_file_individual_results && starts_folder) {
            if (mode == bm_file_per_folder_amalgamated)
                fStats->ClearFolders();
            batch_names.clear();
            BatchSavednames.Clear();
            batch.ZipShortFilename = LastFolderName(d.folder_name) + u".zip";
            batch.FolderAddonName.clear();
        }
        const int32_t basis = tree.OverallStats().sttr_basis();
        tree.OverallStats() = one_text_stats_rec{};
        tree.OverallStats().Setsttr_basis(basis);
        SetRunningTokenNumber(*this, 0);
        SetTypeCounters(*this, 0, 0);
    }
    const UnicodeString full_name = IncludeTrailingPathDelimiter(d.folder_name) + d.short_name;
    if (mode > bm_one_file_individual_results)
        batch_names.push_back(full_name);
    // The overall unit counts at the start of the text.
    // The overall text size before the text, so that a text read again is measured once.
    const int32_t size_before = tree.OverallStats().text_size();
    tree.SetRunningTokens(RunningTokenNumber(*this));
    tree.StartText(index + 1);
    const int32_t types_before = tree.Counter();
    tree.TempStats().filename = full_name;
    tree.TempStats().Setsttr_basis(tree.OverallStats().sttr_basis());

    TWordlistChunkCounter counter(tree);
    bool read = false;
    bool failed_with_exception = false;
    TFileHandledRec handled;
    TTextEncoding encoding = TTextEncoding::teEightBit;
    int64_t size = 0;
    const auto unicode_change = [&tree](bool is_unicode) { tree.ConvertToUnicode(is_unicode); };

    // 2-3. A job read on a worker is counted here when the run's text settings are still the
    // job's; else the text is read here.
    if (job && !job->needs_main && job->ok && ftextsettings == job->made_under && panic_mode() < 2) {
        ProgressObject().ProgressLongMessage(full_name);
        MyYieldProcess();
        counter.StartText();
        tree.OverallStats().Settext_size(static_cast<int32_t>(std::clamp<int64_t>(
            int64_t{size_before} + job->processor->FileHandledInfo().file_size(), 0, INT32_MAX)));
        for (TWordlistReadStep& step : job->steps) {
            if (step.unicode >= 0) {
                unicode_change(step.unicode == 1);
                continue;
            }
            if (panic_mode() >= 2)
                break;
            TWordlistPreparedChunk& chunk = step.chunk;
            counter.Count(chunk.text.data(), chunk.kinds.data(), static_cast<int32_t>(chunk.text.size()),
                          chunk.markers_found);
        }
        counter.FinishText();
        ftextsettings = job->text_settings;
        handled = job->processor->FileHandledInfo();
        encoding = job->processor->TextEncoding();
        size = job->processor->TextSize();
        // The processor tells the document what reading found, as a text read here does.
        job->processor.reset();
        read = true;
    } else {
        bool converted_once = false;
        for (;;) {
            bool convert_wanted = false;
            try {
                counter.StartText();
                TWordlistBufferProcessor reader(*this, &ftextsettings, index == 0, unicode_change, &tree, &counter,
                                                TextTagHandler, d, requires_precomposed);
                reader.PleaseConvertTheFileToUnicode = false;
                const bool set_up = reader.SetupTheBuffer();
                const bool empty = !set_up && reader.TextSize() == 0 && reader.ErrorMessage().empty();
                read = (set_up || empty) && reader.ReadAndProcess(index + 1);
                // A stop inside the text keeps what was counted.
                if (!read && set_up && panic_mode() >= 2 && !reader.TextUnreadable())
                    read = true;
                if (read) {
                    counter.FinishText();
                    handled = reader.FileHandledInfo();
                    encoding = reader.TextEncoding();
                    size = reader.TextSize();
                } else {
                    // A text is converted once, and never one inside an archive.
                    convert_wanted = reader.PleaseConvertTheFileToUnicode && !converted_once && d.zip_entry() == 0;
                }
            } catch (const std::exception& e) {
                read = false;
                failed_with_exception = true;
                error_filename = full_name;
                Global_FailureMessage() = UTF8ToUnicode(e.what());
            }
            if (read || failed_with_exception || !convert_wanted)
                break;
            UnicodeString error;
            if (!ConvertATextFileAnsiToUTF16(full_name, fWords->Codepage, &error)) {
                Global_FailureMessage() = error;
                break;
            }
            ++convertedtoUnicode;
            converted_once = true;
            // The text is read again from the start.
            tree.StartText(index + 1);
            tree.OverallStats().Settext_size(size_before);
        }
        if (!read && !failed_with_exception) {
            dudfiles.Add(full_name);
            if (const TOnFileInformation& told = OnDudFile())
                told(d);
        }
    }
    if (!read)
        return false;

    // 4. The text's findings and statistics.
    fset = ContentsOf(d, encoding);
    fwanted = handled.excluded() ? 2 : 1;
    wdcount = FinishTextStatistics(tree, size, types_before, d);
    return true;
}

int32_t T_WholeWordlistHolder::FinishTextStatistics(TWordlistTree& tree, int64_t size,
                                                    int32_t types_before, const TChosenFileDetailsFullRec& d) {
    one_text_stats_rec& text = tree.TempStats();
    one_text_stats_rec& overall = tree.OverallStats();
    // 1. Index, size and tokens; the word lengths into the overall record.
    text.Settext_size(static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX)));
    const int32_t tokens = static_cast<int32_t>(
        std::clamp<int64_t>(tree.RunningTokens() - tree.Clearables.old_run_ws_atFileStart, 0, INT32_MAX));
    text.Settokens(tokens);
    overall.Settokens(static_cast<int32_t>(std::clamp<int64_t>(int64_t{overall.tokens()} + tokens, 0, INT32_MAX)));
    for (int32_t i = 0; i <= kStatsMaxWordLength; ++i)
        overall.Setword_lengths(i, overall.word_lengths(i) + text.word_lengths(i));
    // 2. Types: those first met in this text; the tree's types overall.
    text.Settypes(tree.Counter() - types_before);
    overall.Settypes(tree.Counter());
    // 3. The words after the last marker of sentences, paragraphs and sections make one more unit.
    const std::array<int32_t, 5>& wd = tree.Clearables.wd_contagems;
    for (int32_t level : {wl_sentence, wl_paragraph, wl_section}) {
        const int32_t x = wd[0] - wd[static_cast<size_t>(level)];
        if (x > 0) {
            AddUnitToGroup(text, kUnitOffsets[static_cast<size_t>(level)], x);
            AddUnitToGroup(overall, kUnitOffsets[static_cast<size_t>(level)], x);
        }
    }
    // 4. Standard deviations.
    FinaliseStandardDeviations(text);
    // 5. Numbers removed, the date.
    overall.Setnumbers_removed(overall.numbers_removed() + text.numbers_removed());
    text.Settextual_date(d.textual_date());
    overall.Settextual_date(d.textual_date());
    // 6. The row of the text.
    const bool per_text = fBatchMode == bm_one_file_individual_results || fBatchMode == bm_file_per_folder_individual;
    auto entry = std::make_unique<TStatsEntry>(text, *fStats, per_text);
    fStats->Add(std::move(entry));
    // 7. The overall record; the running words.
    const UnicodeString overall_name = fStats->Overall_stats.filename;
    fStats->Overall_stats = overall;
    fStats->Overall_stats.filename = overall_name;
    ProgressObject().RunningWords(overall.tokens());
    return tokens;
}

void T_WholeWordlistHolder::FinishResult(TWordlistTree& tree) {
    if (panic_mode() > 2)
        return;
    if (fBatchMode == bm_no_batch)
        ProgressObject().OverallPercent(100);
    FinaliseStandardDeviations(fStats->Overall_stats);
    fStats->ComputeTotalWordStats();
    tree.WalkIntoWordList();
    Global_process_times()[static_cast<size_t>(kWordListType)] = ElapsedTime(false);
    const int32_t entries = fWords->Count();
    fStats->SetOverallEntries(entries);
    SetTypeCounters(*this, entries, entries);
    const TDateTime sorting = Now();
    fWords->SetSortLevel(0, wordlist_alphabetical);
    if (fWords->Count() > 1)
        fWords->DoASort(-1, 0, fWords->Count() - 1, false);
    Global_process_times()[42] = Now() - sorting;
    if (Using_Lemmalist)
        fWords->CheckLemmas(false);
    if (Using_Stoplist)
        fWords->CheckStops();
    fStats->SetStopListInfo(fWords->stoplist_types, fWords->stoplist_tokens, fWords->stoplist_wordlengths);
}

} // namespace phrasel
