#pragma once
// The worker threads of a concordance run. Texts are independent: a worker reads and searches
// whole texts, each with its own reader (a per-file processor), search engine, tag handler and
// line list (TRunWorkerDocument), and the main thread merges each text's result into the
// document in text order (T_WholePhraselHolder::MadeOneFileConcordance).
//
// What makes this safe: a text's job is made and set up on the main thread (the settings library
// is read there, FreezeLibrarySettings; only the text's measuring, which reads no settings, is left
// to the worker, MeasureWhenRead), and a worker then touches only the job's own objects, the
// run's search-word items (read only), the stop level (atomic), the shared pool of reading
// buffers and the workers' own queue (each under its lock). A worker marks itself
// (MarkThisThreadAsWorker), so that it never yields, reports progress or shows a message. The
// main thread alone touches the lists, the settings, the progress sink and the yield hook. (As the
// run starts, one more thread reads the first bytes of the first texts, from its own copies of
// their names, and tells the main thread the first with a byte-order mark through an atomic.)
//
// A job records what its text's reading found out and the state of the run it was made under;
// the main thread takes its lines only when the run's state is still the one the job assumed
// (same line form, same text settings, the same search words full, every other search word far
// enough from its limit and the lines within the memory budget), else it reads the text again
// itself, as a one-thread run would. So the lines, their order and the notes do not depend on the
// number of threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/conc_lines.h"
#include "engine/file_processor.h"
#include "platform/conc_settings_rec.h"
#include "text/tag_handler.h"

namespace phrasel {

// The threads a run uses: the machine's cores unless set; 1 reads every text on the main thread.
int32_t RunThreads();
// 0 goes back to the default.
void SetRunThreads(int32_t threads);
// A run of few lines: fewer than one line a kBytesALineOfFewLines bytes read on the workers, told
// once kBytesBeforeFewLinesTold are read. Such a run is bound by its texts' set-up on the main
// thread rather than by its lines, and sets up and reads further ahead (engine/conc_document.cpp).
inline constexpr int64_t kBytesBeforeFewLinesTold = int64_t{8} << 20;
inline constexpr int64_t kBytesALineOfFewLines = int64_t{16} << 10;
bool FewLinesSoFar(int64_t lines, int64_t bytes);
// Smaller figures for tests, whose texts are a few hundred bytes (0, 0 restores the constants).
void SetFewLinesForTests(int64_t bytes_before_told, int64_t bytes_a_line);
// ReleaseSpareReadingBuffers on a thread of its own, so that a many-thread run does not wait while
// the buffers its workers grew (some 10 MB a worker) go back to the system.
void ReleaseSpareReadingBuffersSoon();

// What a worker's processor needs of a document: its own line list, copies of the run's settings.
class TRunWorkerDocument : public TConcordanceDocumentFace, public TPhraselRunDocument {
public:
    // Copies of the document's settings and text settings; the search words and the reference
    // list are the document's (read only).
    TRunWorkerDocument(const TConcSettingsRec32& settings, const textsett_rec32& text_settings,
                       TSearchWordItems& document_search_words, TWordlistFace* reference, bool using_lemma_list,
                       TCollocSpanCodes colloc_spans, TPhraselTextTagHandler* tag_handler, int32_t signature);

    // A file-handled event of the reader, kept for the main thread.
    struct TFileHandledEvent {
        TFileHandledRec info;
        bool first_file = false;
    };
    const std::vector<TFileHandledEvent>& FileHandledEvents() const { return fEvents; }
    bool WentUnicode() const { return fWentUnicode; }
    // Set on the worker as the lines go to UTF-16, or sooner as the text's encoding foretells it,
    // while the text is still being read; the hook (set before the job is submitted) wakes the
    // main thread.
    bool UnicodeSeen() const { return fUnicodeSeen.load(std::memory_order_acquire); }
    void SetOnWentUnicode(std::function<void()> hook) { fOnWentUnicode = std::move(hook); }
    const textsett_rec32& TextSettings() const { return fTextSettings; }

    // ---- TConcordanceDocumentFace ----
    TConcSettingsRec32& Settings() override { return fSettings; }
    uint16_t TextCodepage() const override { return fTextSettings.codepage(); }
    uint32_t TextLCID() const override { return fTextSettings.LCID(); }
    int32_t SourceFileCount() const override { return 0; }
    UnicodeString SourceFileName(int32_t /*filename_num*/) const override { return {}; }
    int32_t SourceFileWords(int32_t /*filename_num*/) const override { return -1; }
    int32_t SearchWordTagFlagCount() const override { return 0; }
    bool SearchWordTagFlag(int32_t /*sw_number*/) const override { return false; }
    int32_t SearchWordCount() const override;
    TWordlistFace* ReferenceWordList() const override { return fReference; }
    bool UsingLemmaList() const override { return fUsingLemmaList; }
    TCollocSpanCodes CollocateSpanCodes() const override { return fCollocSpans; }

    // ---- TPhraselRunDocument ----
    TConcordanceList& ConcordanceList() override { return *fList; }
    textsett_rec32* TextSettingsRecord() override { return &fTextSettings; }
    TSearchWordItems& DocumentSearchWords() override { return fSearchWords; }
    TQBFilestatus SourceFileStatus(int32_t /*filename_num*/) const override { return TQBFilestatus::fs_unknown; }
    void SetSourceFileStatus(int32_t /*filename_num*/, TQBFilestatus /*status*/) override {}
    TPhraselTextTagHandler* RunTextTagHandler() override { return fTagHandler; }
    void UseTagHandler(TPhraselTextTagHandler* handler) { fTagHandler = handler; }
    void ChangeAllToUnicode() override {
        fWentUnicode = true;
        UnicodeForeseen();
    }
    // Seen from the text's encoding before its lines are made: the jobs read ahead for 8-bit
    // lines are set up again sooner.
    void UnicodeForeseen() override {
        if (fUnicodeSeen.exchange(true, std::memory_order_acq_rel))
            return;
        if (fOnWentUnicode)
            fOnWentUnicode();
    }
    void FileHandled(const TFileHandledRec& info, bool first_file) override {
        fEvents.push_back({info, first_file});
    }

private:
    TConcSettingsRec32 fSettings;
    textsett_rec32 fTextSettings;
    TSearchWordItems& fSearchWords;
    TWordlistFace* fReference = nullptr;
    bool fUsingLemmaList = false;
    TCollocSpanCodes fCollocSpans;
    TPhraselTextTagHandler* fTagHandler = nullptr;
    std::unique_ptr<TConcordanceList> fList;
    std::vector<TFileHandledEvent> fEvents;
    bool fWentUnicode = false;
    std::atomic<bool> fUnicodeSeen{false};
    std::function<void()> fOnWentUnicode;
};

// One text of a run read on a worker.
struct TTextJob {
    int32_t text = 0;
    // The text's size as collected: the workers start the largest waiting text first.
    int64_t size = 0;
    UnicodeString full_name;
    // Not made (jump-to places, a set-up that failed) or not usable: the main thread reads the
    // text itself.
    bool needs_main = false;
    // The state of the run when the job was made.
    bool list_in_unicode = false;
    // The run's text settings (some 3 KB), one copy for the jobs made in a row under the same
    // ones; set whenever the job has a document.
    std::shared_ptr<const textsett_rec32> text_settings;
    std::vector<bool> full;
    std::unique_ptr<TRunWorkerDocument> document;
    std::unique_ptr<TSearchAndDoEngine> engine;
    std::unique_ptr<TPhraselBufferProcessor> processor;
    // The tag handler the job was set up with (nullptr when the run has none): one the main thread
    // keeps for the set-ups, which only look at what its settings make of it. A worker reads the
    // text with a handler of its own (UseTagHandler).
    TPhraselTextTagHandler* tag_handler = nullptr;
    // The outcome, set by the worker.
    bool ok = false;
    int32_t words = 0;
    int64_t bytes = 0; // of the text, as measured when it was read
    TTextEncoding encoding = TTextEncoding::teEightBit;
    bool excluded = false;
    bool done = false;
    // Set by the main thread: the run's state had changed from the one the job was made under.
    bool stale = false;
    // The lines of each search word the text gave (set by the worker once read, before done).
    std::vector<int32_t> lines_made;
    // Set by the workers while the text is read: a search word it makes lines for will have its
    // lines before the text is merged. Its list then refuses lines, and the job is not taken.
    std::atomic<bool> given_up{false};

    // Reads and searches the text (on a worker), then lets the processor and the engine go.
    void Run();
    // The job's processor and document use handler (made under the same settings as the one
    // the job was set up with) from now on.
    void UseTagHandler(TPhraselTextTagHandler* handler);
};

// The worker threads. A free worker takes the job the main thread waits for, else the largest
// waiting one, so that a long text in the window starts early and the texts after it fill the
// other workers meanwhile; the main thread still takes the done jobs in text order.
//
// Told what each text merged left in the run's list (TextMerged), the workers also foresee a
// search word's limit: a job about to start whose search word will have its lines before its
// text is merged (the lines of the run and of the texts before it already read reach the limit,
// or a text before it starts the word full) starts with the word full, as the main thread would
// have made it then, so that no lines are made only to be dropped; a job foreseen wrongly is
// found stale when merged and read again, as any other. While a limit may be reached within the
// window, the waiting jobs are taken in text order, so that the texts before it are read first.
// A job being read when its word is foreseen full stops making lines for it; it is not taken
// (its own list counts as at its memory limit) and its text is read again if it is still wanted.
class TTextWorkers {
public:
    // handlers: none, or one for each thread, with which that thread reads each job that has a
    // tag handler (a text's handler holds the reading's state, so that no two texts read at once
    // may share one; a handler for each job set up would cost its making and its memory).
    explicit TTextWorkers(int32_t threads, std::vector<TPhraselTextTagHandler*> handlers = {});
    // Jobs not started are dropped; the workers finish their current job and end.
    ~TTextWorkers();
    TTextWorkers(const TTextWorkers&) = delete;
    TTextWorkers& operator=(const TTextWorkers&) = delete;

    void Submit(TTextJob* job);
    // The main thread will wait for the job next: the next free worker takes it first, also
    // while the main thread is still setting up jobs ahead of it.
    void Await(const TTextJob& job);
    // Waits until the job is done.
    void WaitFor(TTextJob& job);
    // Waits until the job is done or its lines have gone to UTF-16.
    void WaitForUnlessUnicode(TTextJob& job);
    // Wakes the main thread from WaitForUnlessUnicode (called on a worker).
    void Wake();
    // How many times Wake was called: the main thread looks at the jobs in flight again only
    // when it changed.
    uint32_t Wakes() const { return fWakes.load(std::memory_order_acquire); }
    // Takes back a job that no worker has started (True), so that it can be let go at once; a job
    // being read is left to finish (False) and, as its lines will not be taken, gives them up.
    bool Withdraw(TTextJob& job);
    bool IsDone(const TTextJob& job);
    // A job done (IsDone) and of no more use to the main thread is let go on a worker, with others
    // let go before it once they are a pile of some, so that the main thread does not tear down
    // its document, list and engine; those still held go with DropLetGo or as the workers end.
    void LetGo(std::unique_ptr<TTextJob> job);
    // The done jobs not let go yet are torn down here, on the calling thread.
    void DropLetGo();
    // The main thread has merged text (its jobs up to it are let go); lines_of_search_words are
    // the run's lines of each search word now, wanted the lines a search word may have.
    void TextMerged(int32_t text, const std::vector<int32_t>& lines_of_search_words, int32_t wanted);
    // The largest collected size of the texts from each on (an entry a text and a last 0): as a
    // worker starts a job, the largest of the texts not started yet (those waiting and those not
    // submitted) bounds what the reading buffers keep (SetLargestTextStillToRead).
    void TellLargestTextsFrom(std::vector<int64_t> largest_from);
    // The lines made and the bytes read by the jobs done so far (not those read again on the main
    // thread): what the run makes of a byte, to tell a run of few lines from one of many.
    void ReadSoFar(int64_t& lines, int64_t& bytes);

private:
    // A waiting job with what NextJob and the workers look at, so that they walk the queue
    // without reading each job.
    struct TQueued {
        TTextJob* job = nullptr;
        int64_t size = 0;
        int32_t text = 0;
    };

    void Work(TPhraselTextTagHandler* handler);
    // Under the lock: the waiting job to start next.
    std::vector<TQueued>::iterator NextJob();
    // Under the lock: search word sw will have its lines before text is merged.
    bool FullBefore(int32_t text, size_t sw) const;
    // Under the lock: FullBefore may be true for some search word and some text (the lines merged
    // and those of every text read since, or a text started full, reach a limit); false tells at
    // once that no job being read is to give up its lines.
    bool LimitWithinReach() const;
    // Under the lock: no search word can be full before any text (FullBefore is false for every
    // text and search word), told from counts kept as jobs are submitted and done, without a walk
    // over the texts in flight.
    bool LimitOutOfReach() const;
    // Under the lock: some search word may reach its limit within the texts in flight, from the
    // sums kept for the texts in flight (fAhead).
    bool LimitNear() const;
#ifndef NDEBUG
    // Under the lock: LimitNear from a walk over the texts in flight (what the sums must give).
    bool LimitNearByWalk() const;
#endif
    // Under the lock: adds (sign 1) or takes away (-1) what job gives the sums of the texts in
    // flight, when it is the one counted for its text (after the last merged one, in fJobsByText).
    void CountInFlight(const TTextJob& job, int sign);
    bool CountedInFlight(const TTextJob& job) const;
    // Under the lock: marks full in job the search words foreseen full; true when one was.
    bool ForeseeLimits(TTextJob& job);
    // Under the lock: the jobs being read whose lines are no longer wanted give up their lines.
    void GiveUpForeseenLines();

    std::mutex fMutex;
    std::condition_variable fWork;
    std::condition_variable fDone;
    std::atomic<uint32_t> fWakes{0};
    std::vector<TQueued> fQueue;
    // Done jobs to let go (LetGo).
    std::vector<std::unique_ptr<TTextJob>> fLetGo;
    const TTextJob* fWanted = nullptr;
    bool fEnding = false;
    // The last job submitted for each text (nullptr once withdrawn or merged).
    std::vector<TTextJob*> fJobsByText;
    std::vector<TTextJob*> fRunning;
    // What TellLargestTextsFrom told, and the last text submitted (the texts are submitted in
    // their order, some of them again).
    std::vector<int64_t> fLargestFrom;
    int32_t fLastSubmitted = -1;
    // What TextMerged last told (no foreseeing while fLinesWanted is 0).
    int32_t fMergedText = -1;
    std::vector<int32_t> fMergedLines;
    int32_t fLinesWanted = 0;
    // Of each search word, over the jobs in fJobsByText after the last text merged (the texts in
    // flight), what LimitNear weighs: how many start with the word full; of those done whose lines
    // of the word are known, those lines and their sizes (each at least 1); the sizes of the rest
    // are fAheadSizes less theirs.
    struct TInFlight {
        int64_t full = 0;
        int64_t lines = 0;
        int64_t read_bytes = 0;
        // The same sizes counted from 0, taken from fAheadSizes for the unread ones.
        int64_t read_sizes = 0;
    };
    std::vector<TInFlight> fAhead;
    // The sizes (from 0) of every job counted in flight.
    int64_t fAheadSizes = 0;
    // Of each search word: the lines of every job done that FullBefore may count (read on a
    // worker, not to be read again on the main thread), and whether any job submitted started
    // with it full or was foreseen so. What FullBefore counts is never more.
    std::vector<int64_t> fLinesOfJobsDone;
    std::vector<bool> fStartedFull;
    // Of every job done and read on a worker: its lines and its text's bytes.
    int64_t fAllLinesOfJobsDone = 0;
    int64_t fBytesOfJobsDone = 0;
    std::vector<std::thread> fThreads;
};

} // namespace phrasel
