#include "engine/run_workers.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "platform/runtime.h"
#include "text/text_reader.h"

namespace phrasel {

namespace {

int32_t gRunThreads = 0;

} // namespace

void ReleaseSpareReadingBuffersSoon() {
    // The thread touches the buffer pool alone, under its lock; the program may end before it does.
    try {
        std::thread([] { ReleaseSpareReadingBuffers(); }).detach();
    } catch (const std::system_error&) {
        ReleaseSpareReadingBuffers();
    }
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

void TTextJob::Run() {
    if (!needs_main && processor) {
        // The lines kept from the text are carved from this worker's chunks.
        const TKeptLinesScope keep_lines;
        try {
            ok = processor->ReadAndProcess(text + 1);
            if (ok) {
                words = processor->FileStats().words;
                encoding = processor->TextEncoding();
                excluded = processor->FileHandledInfo().excluded();
                bytes = processor->FileHandledInfo().file_size();
            }
            // A failure, whatever it was, is read again (and reported) on the main thread.
            if (!ok || processor->NeedsMainThread() || processor->PleaseConvertTheFileToUnicode)
                needs_main = true;
        } catch (const std::exception&) {
            needs_main = true;
        }
        try {
            processor.reset();
        } catch (...) {
            needs_main = true;
        }
    }
}

// ---- The workers -----------------------------------------------------------------------------

TTextWorkers::TTextWorkers(int32_t threads) {
    for (int32_t i = 0; i < threads; ++i)
        fThreads.emplace_back([this] { Work(); });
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
}

void TTextWorkers::Submit(TTextJob* job) {
    {
        std::lock_guard lock(fMutex);
        fQueue.push_back(job);
    }
    fWork.notify_one();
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
    { std::lock_guard lock(fMutex); }
    fDone.notify_all();
}

bool TTextWorkers::Withdraw(TTextJob& job) {
    std::lock_guard lock(fMutex);
    const auto queued = std::find(fQueue.begin(), fQueue.end(), &job);
    if (queued == fQueue.end())
        return false;
    fQueue.erase(queued);
    return true;
}

bool TTextWorkers::IsDone(const TTextJob& job) {
    std::lock_guard lock(fMutex);
    return job.done;
}

void TTextWorkers::Work() {
    MarkThisThreadAsWorker();
    TTextJob* finished = nullptr;
    for (;;) {
        TTextJob* job = nullptr;
        bool wanted = false;
        {
            // A finished job is marked done and the next one taken under one lock.
            std::unique_lock lock(fMutex);
            if (finished) {
                finished->done = true;
                wanted = finished == fWanted;
                finished = nullptr;
            }
            // The main thread, waiting for the job just done, is told before this worker waits.
            if (!wanted)
                fWork.wait(lock, [this] { return fEnding || !fQueue.empty(); });
            if (fEnding)
                return;
            if (!fQueue.empty()) {
                auto next = std::find(fQueue.begin(), fQueue.end(), fWanted);
                if (next == fQueue.end())
                    next = std::max_element(fQueue.begin(), fQueue.end(),
                                            [](const TTextJob* a, const TTextJob* b) { return a->size < b->size; });
                job = *next;
                fQueue.erase(next);
            }
        }
        // Only the main thread waits, and only for one job at a time.
        if (wanted)
            fDone.notify_all();
        if (job) {
            job->Run();
            finished = job;
        }
    }
}

} // namespace phrasel
