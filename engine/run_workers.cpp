#include "engine/run_workers.h"

#include <algorithm>
#include <exception>

#include "platform/runtime.h"

namespace phrasel {

namespace {

int32_t gRunThreads = 0;

} // namespace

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
        try {
            ok = processor->ReadAndProcess(text + 1);
            if (ok) {
                words = processor->FileStats().words;
                encoding = processor->TextEncoding();
                excluded = processor->FileHandledInfo().excluded();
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
    fDone.wait(lock, [&job] { return job.done; });
}

void TTextWorkers::Work() {
    MarkThisThreadAsWorker();
    for (;;) {
        TTextJob* job = nullptr;
        {
            std::unique_lock lock(fMutex);
            fWork.wait(lock, [this] { return fEnding || !fQueue.empty(); });
            if (fEnding)
                return;
            job = fQueue.front();
            fQueue.pop_front();
        }
        job->Run();
        {
            std::lock_guard lock(fMutex);
            job->done = true;
        }
        fDone.notify_all();
    }
}

} // namespace phrasel
