#include "engine/run_workers.h"

#include <malloc.h>

#include <algorithm>
#include <cassert>
#include <exception>
#include <mutex>
#include <system_error>

#include "platform/runtime.h"
#include "text/text_reader.h"

namespace phrasel {

namespace {

int32_t gRunThreads = 0;
int64_t gBytesBeforeFewLinesTold = 0;
int64_t gBytesALineOfFewLines = 0;

// glibc's allocator raises its mapping threshold to the size of each larger mapped block freed
// (up to 32 MB) and its trimming threshold to twice that. Once a many-thread run's first reading
// buffers of 4 MB went, every block below 4 MB came from the threads' arenas, each of which kept
// up to 8 MB freed at its top: the derived lists, made on several threads after the reading,
// stood some 20 MB above what they held. The thresholds are fixed at 256 KB and glibc's own
// 128 KB, which turns the raising off; the blocks above them that a run makes often (the reading
// buffers, the lines' chunks) are kept and reused by the run itself. And an arena grows by 1 MB
// more than it needs (glibc's 128 KB took the main thread, which sets up the texts' jobs, to the
// system some 120 times a run, each change of the memory map waiting for the workers' page faults
// and holding the next ones).
void FixAllocatorThresholds() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        (void)mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        (void)mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        (void)mallopt(M_TOP_PAD, 1024 * 1024);
    });
#endif
}

} // namespace

void ReleaseSpareReadingBuffersSoon() {
    // The thread touches the buffer pool alone, under its lock; the program may end before it does.
    try {
        std::thread([] { ReleaseSpareReadingBuffers(); }).detach();
    } catch (const std::system_error&) {
        ReleaseSpareReadingBuffers();
    }
}

bool FewLinesSoFar(int64_t lines, int64_t bytes) {
    const int64_t before = gBytesBeforeFewLinesTold > 0 ? gBytesBeforeFewLinesTold : kBytesBeforeFewLinesTold;
    const int64_t a_line = gBytesALineOfFewLines > 0 ? gBytesALineOfFewLines : kBytesALineOfFewLines;
    return bytes >= before && lines < bytes / a_line;
}

void SetFewLinesForTests(int64_t bytes_before_told, int64_t bytes_a_line) {
    gBytesBeforeFewLinesTold = std::max<int64_t>(0, bytes_before_told);
    gBytesALineOfFewLines = std::max<int64_t>(0, bytes_a_line);
}

int32_t RunThreads() {
    if (gRunThreads > 0)
        return gRunThreads;
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void SetRunThreads(int32_t threads) {
    gRunThreads = std::max(threads, 0);
}

// ---- The worker's document -------------------------------------------------------------------

TRunWorkerDocument::TRunWorkerDocument(const TConcSettingsRec32& settings, const textsett_rec32& text_settings,
                                       TSearchWordItems& document_search_words, TWordlistFace* reference,
                                       bool using_lemma_list, TCollocSpanCodes colloc_spans,
                                       TPhraselTextTagHandler* tag_handler, int32_t signature)
    : fSettings(settings), fTextSettings(text_settings), fSearchWords(document_search_words),
      fReference(reference), fUsingLemmaList(using_lemma_list), fCollocSpans(colloc_spans),
      fTagHandler(tag_handler) {
    fList = std::make_unique<TConcordanceList>(EntriesClassOf<TConcordanceEntry>(), this, signature,
                                               kConcordanceListType, 0);
}

int32_t TRunWorkerDocument::SearchWordCount() const {
    return fSearchWords.Count() > 0 ? fSearchWords.Count() : -1;
}

// ---- A text's job ----------------------------------------------------------------------------

void TTextJob::UseTagHandler(TPhraselTextTagHandler* handler) {
    tag_handler = handler;
    if (processor)
        processor->UseTagHandler(handler);
    if (document)
        document->UseTagHandler(handler);
}

void TTextJob::Run() {
    if (!needs_main && processor) {
        // The lines kept from the text are carved from this worker's chunks.
        const TKeptLinesScope keep_lines;
        try {
            // A text the set-up did not measure is measured here; one that fails is read (and
            // reported) on the main thread, as when the set-up finds it so.
            ok = processor->MeasureTheText() && processor->ReadAndProcess(text + 1);
            if (ok) {
                words = processor->FileStats().words;
                encoding = processor->TextEncoding();
                excluded = processor->FileHandledInfo().excluded();
                bytes = processor->FileHandledInfo().file_size();
            }
            // A failure, whatever it was, is read again (and reported) on the main thread.
            if (!ok || processor->NeedsMainThread() || processor->PleaseConvertTheFileToUnicode)
                needs_main = true;
            if (document) {
                TConcordanceList& own = document->ConcordanceList();
                own.WatchLinesGivenUp(nullptr);
                if (given_up.load(std::memory_order_acquire))
                    own.SetMemoryLimitReached(true);
                lines_made.assign(full.size(), 0);
                for (size_t sw = 0; sw < full.size(); ++sw)
                    if (!full[sw])
                        lines_made[sw] = own.LinesOfSearchWord(static_cast<int32_t>(sw));
            }
        } catch (const std::exception&) {
            needs_main = true;
        }
        // The engine goes with the processor, which takes its hooks off it first: a job waiting to
        // be merged holds only its document, and the main thread's next set-ups reuse their memory.
        try {
            processor.reset();
            engine.reset();
        } catch (...) {
            needs_main = true;
        }
        // Lines given up are never taken: they go at once, not when the job is let go.
        if (document && given_up.load(std::memory_order_acquire)) {
            TConcordanceList& own = document->ConcordanceList();
            own.ReleaseAllRows();
            own.RecountSearchWordLines();
        }
    }
}

// ---- The workers -----------------------------------------------------------------------------

TTextWorkers::TTextWorkers(int32_t threads, std::vector<TPhraselTextTagHandler*> handlers) {
    FixAllocatorThresholds();
    for (int32_t i = 0; i < threads; ++i) {
        TPhraselTextTagHandler* handler =
            static_cast<size_t>(i) < handlers.size() ? handlers[static_cast<size_t>(i)] : nullptr;
        fThreads.emplace_back([this, handler] { Work(handler); });
    }
}

TTextWorkers::~TTextWorkers() {
    {
        std::lock_guard lock(fMutex);
        fEnding = true;
        fQueue.clear();
    }
    fWork.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
    // A worker may have told the run's largest text after the run's own note of its end (an
    // exception ends the run before its workers): outside a run no text is still to read.
    if (!fLargestFrom.empty())
        SetLargestTextStillToRead(-1);
}

void TTextWorkers::Submit(TTextJob* job) {
    {
        std::lock_guard lock(fMutex);
        fQueue.push_back({job, job->size, job->text});
        if (fStartedFull.size() < job->full.size())
            fStartedFull.resize(job->full.size(), false);
        for (size_t sw = 0; sw < job->full.size(); ++sw)
            if (job->full[sw])
                fStartedFull[sw] = true;
        fLastSubmitted = std::max(fLastSubmitted, job->text);
        if (job->text >= 0) {
            const auto text = static_cast<size_t>(job->text);
            if (text >= fJobsByText.size())
                fJobsByText.resize(text + 1, nullptr);
            if (fJobsByText[text])
                CountInFlight(*fJobsByText[text], -1);
            fJobsByText[text] = job;
            CountInFlight(*job, 1);
        }
    }
    fWork.notify_one();
}

void TTextWorkers::TextMerged(int32_t text, const std::vector<int32_t>& lines_of_search_words, int32_t wanted) {
    std::lock_guard lock(fMutex);
    for (int32_t t = std::max(0, fMergedText + 1); t <= text && static_cast<size_t>(t) < fJobsByText.size();
         ++t) {
        TTextJob*& merged = fJobsByText[static_cast<size_t>(t)];
        if (merged)
            CountInFlight(*merged, -1);
        merged = nullptr;
    }
    fMergedText = std::max(fMergedText, text);
    fMergedLines = lines_of_search_words;
    fLinesWanted = std::max(0, wanted);
    GiveUpForeseenLines();
}

void TTextWorkers::GiveUpForeseenLines() {
    if (fLinesWanted <= 0 || fRunning.empty() || LimitOutOfReach() || !LimitWithinReach())
        return;
    for (TTextJob* job : fRunning) {
        if (job->given_up.load(std::memory_order_relaxed) || !job->document)
            continue;
        for (size_t sw = 0; sw < job->full.size(); ++sw) {
            if (!job->full[sw] && FullBefore(job->text, sw)) {
                job->given_up.store(true, std::memory_order_release);
                break;
            }
        }
    }
}

bool TTextWorkers::LimitOutOfReach() const {
    if (fLinesWanted <= 0)
        return true;
    const size_t words = std::max({fMergedLines.size(), fLinesOfJobsDone.size(), fStartedFull.size()});
    for (size_t sw = 0; sw < words; ++sw) {
        if (sw < fStartedFull.size() && fStartedFull[sw])
            return false;
        const int64_t merged = sw < fMergedLines.size() ? fMergedLines[sw] : 0;
        const int64_t done = sw < fLinesOfJobsDone.size() ? fLinesOfJobsDone[sw] : 0;
        if (merged + done >= fLinesWanted)
            return false;
    }
    return true;
}

bool TTextWorkers::LimitWithinReach() const {
    size_t words = fMergedLines.size();
    for (const TTextJob* job : fRunning)
        words = std::max(words, job->full.size());
    // What FullBefore counts for each search word, over every text after the last merged.
    const auto after_all = static_cast<int32_t>(fJobsByText.size());
    for (size_t sw = 0; sw < words; ++sw)
        if (FullBefore(after_all, sw))
            return true;
    return false;
}

bool TTextWorkers::FullBefore(int32_t text, size_t sw) const {
    if (fLinesWanted <= 0)
        return false;
    int64_t lines = sw < fMergedLines.size() ? fMergedLines[sw] : 0;
    if (lines >= fLinesWanted)
        return true;
    const int32_t end = std::min(text, static_cast<int32_t>(fJobsByText.size()));
    for (int32_t t = fMergedText + 1; t < end; ++t) {
        const TTextJob* before = fJobsByText[static_cast<size_t>(t)];
        if (!before)
            continue;
        if (sw < before->full.size() && before->full[sw])
            return true;
        if (before->done && before->ok && !before->needs_main && sw < before->lines_made.size()) {
            lines += before->lines_made[sw];
            if (lines >= fLinesWanted)
                return true;
        }
    }
    return false;
}

bool TTextWorkers::CountedInFlight(const TTextJob& job) const {
    return job.text > fMergedText && static_cast<size_t>(job.text) < fJobsByText.size() &&
           fJobsByText[static_cast<size_t>(job.text)] == &job;
}

void TTextWorkers::CountInFlight(const TTextJob& job, int sign) {
    if (!CountedInFlight(job))
        return;
    // The lines of a job are read only once it is done: until then its worker writes them.
    const size_t read_words = job.done ? job.lines_made.size() : 0;
    const size_t words = std::max(job.full.size(), read_words);
    if (fAhead.size() < words)
        fAhead.resize(words);
    fAheadSizes += sign * std::max<int64_t>(0, job.size);
    for (size_t sw = 0; sw < words; ++sw) {
        TInFlight& ahead = fAhead[sw];
        if (sw < job.full.size() && job.full[sw])
            ahead.full += sign;
        if (sw < read_words) {
            ahead.lines += sign * int64_t{job.lines_made[sw]};
            ahead.read_bytes += sign * std::max<int64_t>(1, job.size);
            ahead.read_sizes += sign * std::max<int64_t>(0, job.size);
        }
    }
}

bool TTextWorkers::LimitNear() const {
    bool near = false;
    if (fLinesWanted > 0) {
        // The lines of the texts in flight not read yet, at the rate of those read.
        for (size_t sw = 0; sw < fMergedLines.size() && !near; ++sw) {
            int64_t lines = fMergedLines[sw];
            const TInFlight ahead = sw < fAhead.size() ? fAhead[sw] : TInFlight{};
            if (lines >= fLinesWanted || ahead.full > 0)
                continue;
            lines += ahead.lines;
            const int64_t read_bytes = ahead.read_bytes;
            const int64_t unread_bytes = fAheadSizes - ahead.read_sizes;
            const double foreseen =
                static_cast<double>(lines) +
                (read_bytes > 0 ? static_cast<double>(lines - fMergedLines[sw]) *
                                      static_cast<double>(unread_bytes) / static_cast<double>(read_bytes)
                                : 0.0);
            near = foreseen >= static_cast<double>(fLinesWanted);
        }
    }
    assert(near == LimitNearByWalk());
    return near;
}

#ifndef NDEBUG
bool TTextWorkers::LimitNearByWalk() const {
    if (fLinesWanted <= 0)
        return false;
    // The lines of the texts in flight not read yet, at the rate of those read.
    for (size_t sw = 0; sw < fMergedLines.size(); ++sw) {
        int64_t lines = fMergedLines[sw];
        if (lines >= fLinesWanted)
            continue;
        int64_t read_bytes = 0;
        int64_t unread_bytes = 0;
        bool full_ahead = false;
        for (size_t t = static_cast<size_t>(fMergedText + 1); t < fJobsByText.size(); ++t) {
            const TTextJob* job = fJobsByText[t];
            if (!job)
                continue;
            if (sw < job->full.size() && job->full[sw]) {
                full_ahead = true;
                break;
            }
            if (job->done && sw < job->lines_made.size()) {
                lines += job->lines_made[sw];
                read_bytes += std::max<int64_t>(1, job->size);
            } else {
                unread_bytes += std::max<int64_t>(0, job->size);
            }
        }
        if (full_ahead)
            continue;
        const double foreseen =
            static_cast<double>(lines) +
            (read_bytes > 0 ? static_cast<double>(lines - fMergedLines[sw]) * static_cast<double>(unread_bytes) /
                                  static_cast<double>(read_bytes)
                            : 0.0);
        if (foreseen >= static_cast<double>(fLinesWanted))
            return true;
    }
    return false;
}
#endif

bool TTextWorkers::ForeseeLimits(TTextJob& job) {
    if (fLinesWanted <= 0 || job.needs_main || !job.document || !job.processor || LimitOutOfReach())
        return false;
    bool any = false;
    for (size_t sw = 0; sw < job.full.size(); ++sw) {
        if (!job.full[sw] && FullBefore(job.text, sw)) {
            CountInFlight(job, -1);
            job.full[sw] = true;
            CountInFlight(job, 1);
            if (fStartedFull.size() <= sw)
                fStartedFull.resize(sw + 1, false);
            fStartedFull[sw] = true;
            any = true;
        }
    }
    return any;
}

std::vector<TTextWorkers::TQueued>::iterator TTextWorkers::NextJob() {
    auto next =
        std::find_if(fQueue.begin(), fQueue.end(), [this](const TQueued& q) { return q.job == fWanted; });
    if (next != fQueue.end())
        return next;
    if (LimitNear())
        return std::min_element(fQueue.begin(), fQueue.end(),
                                [](const TQueued& a, const TQueued& b) { return a.text < b.text; });
    return std::max_element(fQueue.begin(), fQueue.end(),
                            [](const TQueued& a, const TQueued& b) { return a.size < b.size; });
}

void TTextWorkers::Await(const TTextJob& job) {
    std::lock_guard lock(fMutex);
    fWanted = &job;
}

void TTextWorkers::WaitFor(TTextJob& job) {
    std::unique_lock lock(fMutex);
    fWanted = &job;
    fDone.wait(lock, [&job] { return job.done; });
    fWanted = nullptr;
}

void TTextWorkers::WaitForUnlessUnicode(TTextJob& job) {
    std::unique_lock lock(fMutex);
    fWanted = &job;
    fDone.wait(lock, [&job] { return job.done || (job.document && job.document->UnicodeSeen()); });
    fWanted = nullptr;
}

void TTextWorkers::Wake() {
    fWakes.fetch_add(1, std::memory_order_release);
    { std::lock_guard lock(fMutex); }
    fDone.notify_all();
}

namespace {

// Done jobs are let go by a worker some at a time: a worker woken for each job merged would cost
// the main thread a wake-up and the lock a worker's visit for every text.
constexpr size_t kLetGoTogether = 32;

} // namespace

void TTextWorkers::LetGo(std::unique_ptr<TTextJob> job) {
    if (!job)
        return;
    bool wake = false;
    {
        std::lock_guard lock(fMutex);
        assert(job->done);
        fLetGo.push_back(std::move(job));
        // Also past it: the worker woken when it was reached may have been none (all reading).
        wake = fLetGo.size() >= kLetGoTogether;
    }
    if (wake)
        fWork.notify_one();
}

void TTextWorkers::DropLetGo() {
    std::vector<std::unique_ptr<TTextJob>> dead;
    {
        std::lock_guard lock(fMutex);
        dead.swap(fLetGo);
    }
}

bool TTextWorkers::Withdraw(TTextJob& job) {
    std::lock_guard lock(fMutex);
    const auto queued =
        std::find_if(fQueue.begin(), fQueue.end(), [&job](const TQueued& q) { return q.job == &job; });
    if (queued == fQueue.end()) {
        // Being read: its lines will not be taken, so it makes none from now on.
        if (!job.done)
            job.given_up.store(true, std::memory_order_release);
        return false;
    }
    fQueue.erase(queued);
    if (job.text >= 0 && static_cast<size_t>(job.text) < fJobsByText.size() &&
        fJobsByText[static_cast<size_t>(job.text)] == &job) {
        CountInFlight(job, -1);
        fJobsByText[static_cast<size_t>(job.text)] = nullptr;
    }
    return true;
}

void TTextWorkers::TellLargestTextsFrom(std::vector<int64_t> largest_from) {
    std::lock_guard lock(fMutex);
    fLargestFrom = std::move(largest_from);
}

void TTextWorkers::ReadSoFar(int64_t& lines, int64_t& bytes) {
    std::lock_guard lock(fMutex);
    lines = fAllLinesOfJobsDone;
    bytes = fBytesOfJobsDone;
}

bool TTextWorkers::IsDone(const TTextJob& job) {
    std::lock_guard lock(fMutex);
    return job.done;
}

void TTextWorkers::Work(TPhraselTextTagHandler* handler) {
    MarkThisThreadAsWorker();
    TTextJob* finished = nullptr;
    std::vector<std::unique_ptr<TTextJob>> dead;
    for (;;) {
        TTextJob* job = nullptr;
        bool wanted = false;
        bool foreseen_full = false;
        int32_t lines_wanted = 0;
        {
            // A finished job is marked done and the next one taken under one lock.
            std::unique_lock lock(fMutex);
            if (finished) {
                CountInFlight(*finished, -1);
                finished->done = true;
                CountInFlight(*finished, 1);
                // What FullBefore may count of it from now on.
                if (finished->ok && !finished->needs_main) {
                    if (fLinesOfJobsDone.size() < finished->lines_made.size())
                        fLinesOfJobsDone.resize(finished->lines_made.size(), 0);
                    for (size_t sw = 0; sw < finished->lines_made.size(); ++sw) {
                        fLinesOfJobsDone[sw] += finished->lines_made[sw];
                        fAllLinesOfJobsDone += finished->lines_made[sw];
                    }
                    fBytesOfJobsDone += std::max<int64_t>(0, finished->bytes);
                }
                std::erase(fRunning, finished);
                GiveUpForeseenLines();
                wanted = finished == fWanted;
                finished = nullptr;
            }
            // The main thread, waiting for the job just done, is told before this worker waits.
            if (!wanted)
                fWork.wait(lock, [this] { return fEnding || !fQueue.empty() || fLetGo.size() >= kLetGoTogether; });
            if (fEnding)
                return;
            // Torn down below, outside the lock, also when texts wait: with the queue never
            // empty the done jobs would else be held to the run's end.
            if (fLetGo.size() >= kLetGoTogether)
                dead.swap(fLetGo);
            if (!fQueue.empty()) {
                const auto next = NextJob();
                job = next->job;
                fQueue.erase(next);
                foreseen_full = ForeseeLimits(*job);
                fRunning.push_back(job);
                lines_wanted = fLinesWanted;
                if (!fLargestFrom.empty()) {
                    const auto after = static_cast<size_t>(std::max(0, fLastSubmitted + 1));
                    int64_t largest = after < fLargestFrom.size() ? fLargestFrom[after] : 0;
                    for (const TQueued& waiting : fQueue)
                        largest = std::max(largest, waiting.size);
                    SetLargestTextStillToRead(largest);
                }
            }
        }
        // Only the main thread waits, and only for one job at a time.
        if (wanted)
            fDone.notify_all();
        dead.clear();
        if (job) {
            // The job's own list refuses the lines of the words foreseen full (its text is not
            // read yet; only this worker touches the list until the job is done).
            if (foreseen_full)
                job->document->ConcordanceList().StartSearchWordsFull(job->full, lines_wanted);
            if (job->document)
                job->document->ConcordanceList().WatchLinesGivenUp(&job->given_up);
            if (handler && job->tag_handler)
                job->UseTagHandler(handler);
            job->Run();
            finished = job;
        }
    }
}

} // namespace phrasel
