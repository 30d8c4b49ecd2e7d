#pragma once
// Word-list making: the reader of one text for the word list (TWordlistBufferProcessor), the
// counting of its prepared chunks into the run's word-counting tree (TWordlistChunkCounter) and
// the worker threads that read texts ahead of the counting (TWordlistTextWorkers).
// T_WholeWordlistHolder::MakeWordlist (wordlists/wordlist_making.cpp) drives them.
//
// Invariants:
// 1. Only the main thread touches the tree, the document, its lists, settings, progress and the
//    yield hook. A worker reads a text with its own processor and tag handler into the job's
//    prepared chunks (copies of the chunk's text, kinds and marker counts, with the Unicode
//    decisions between them, in reading order); the main thread counts the chunks of each text in
//    text order, as it counts the chunks of a text it reads itself. So the word list and the
//    statistics are the same whatever the number of threads.
// 2. A job is made and set up on the main thread (the settings library is read there,
//    FreezeLibrarySettings) with a copy of the document's text settings; it is counted only when
//    the document's text settings are still that copy, else the text is read again on the main
//    thread.
// 3. A chunk that ends inside a word (a chunk cut without a line break) keeps that word back and
//    counts it with the start of the next chunk, so a word cut by the reader is counted once,
//    whole. Unit starts stay positions in the text (the tree never rebases them).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text_settings_rec.h"
#include "platform/types.h"
#include "text/chosen_text_records.h"
#include "text/tag_handler.h"
#include "text/text_reader.h"

namespace phrasel {

class T_WholeWordlistHolder;
class TWordlistParentTree;

// The threads word-list making reads texts with: the machine's cores unless set; 1 reads every
// text on the main thread. 0 goes back to the default.
int32_t WordlistRunThreads();
void SetWordlistRunThreads(int32_t threads);

// One prepared chunk as the counting needs it; kinds holds two zero kinds after the characters.
struct TWordlistPreparedChunk {
    UnicodeString text;
    std::vector<uint16_t> kinds;
    TTagsFoundArray markers_found{};
};

// One step of a text's reading, in order: a Unicode decision of the reader (unicode 0 or 1) or a
// chunk (unicode -1).
struct TWordlistReadStep {
    int8_t unicode = -1;
    TWordlistPreparedChunk chunk;
};

// Counts prepared chunks into the tree, keeping back a word that a chunk ends inside (invariant
// 3). Used for every text, read here or on a worker.
class TWordlistChunkCounter {
public:
    explicit TWordlistChunkCounter(TWordlistParentTree& tree) : fTree(tree) {}

    // A text starts: nothing is kept back.
    void StartText() {
        fCarryText.clear();
        fCarryKinds.clear();
    }
    // Counts a chunk of n characters (kinds with two zero kinds after them); text and kinds may be
    // changed. Answers the tree's answer.
    bool Count(char16_t* text, uint16_t* kinds, int32_t n, const TTagsFoundArray& found);
    // The text ended: a word kept back is counted.
    void FinishText();

private:
    TWordlistParentTree& fTree;
    UnicodeString fCarryText;
    std::vector<uint16_t> fCarryKinds;
    UnicodeString fJoinedText;
    std::vector<uint16_t> fJoinedKinds;
};

// The reader of one text for a word list. Made on the main thread; it either counts each chunk
// into its tree at once (TheTree set, ReadAndProcess on the main thread) or keeps the chunks for
// the main thread (KeepChunks, ReadAndProcess on a worker).
class TWordlistBufferProcessor : public TBufferProcessor {
public:
    // text_settings: the settings the text is read under (the document's, or a job's copy), not
    // owned. tree: the run's tree, nullptr when the chunks are kept. counter: counts for tree.
    TWordlistBufferProcessor(T_WholeWordlistHolder& holder, textsett_rec32* text_settings, bool is_first_file,
                             TOnUnicodeChangeEvent on_unicode_change, TWordlistParentTree* tree,
                             TWordlistChunkCounter* counter, TPipelineMarkupHandler* tag_handler,
                             const TChosenFileDetailsFullRec& d, bool requires_precomposed);

    // The base set-up; then the word-list tag treatment from the text settings, no section
    // starts (no index is made), no tag-found event; on success the text's size goes into the
    // tree's overall record (when there is a tree).
    bool SetupTheBuffer() override;
    // The chunks and Unicode decisions go into steps instead of a tree (on a worker).
    void KeepChunks(std::vector<TWordlistReadStep>* steps) { fKept = steps; }

    TWordlistParentTree* TheTree = nullptr;

protected:
    // Below stop level 2: lower-case words cut when the settings say so, the chunk capitalised
    // unless the list is case-sensitive, then counted (or kept).
    bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override;

private:
    TWordlistChunkCounter* fCounter = nullptr;
    std::vector<TWordlistReadStep>* fKept = nullptr;
    bool fCutLowCase = false;
    bool fCaseSensitive = false;
};

// One text read on a worker.
struct TWordlistTextJob {
    int32_t text = 0;
    // The text settings the job reads under (invariant 2) and those it was made from.
    textsett_rec32 text_settings;
    textsett_rec32 made_under;
    std::unique_ptr<TTextTagHandler> tag_handler;
    std::unique_ptr<TWordlistBufferProcessor> processor;
    std::vector<TWordlistReadStep> steps;
    // The set-up failed or could not be done here: the main thread reads the text itself.
    bool needs_main = false;
    // Set by the worker.
    bool ok = false;
    bool done = false;
};

// The worker threads; the main thread takes the jobs in text order.
class TWordlistTextWorkers {
public:
    explicit TWordlistTextWorkers(int32_t threads);
    // Jobs not started are dropped; the workers finish their current job and end.
    ~TWordlistTextWorkers();
    TWordlistTextWorkers(const TWordlistTextWorkers&) = delete;
    TWordlistTextWorkers& operator=(const TWordlistTextWorkers&) = delete;

    void Submit(TWordlistTextJob* job);
    // Waits until the job is done, or takes it back when no worker has started it (False: the
    // main thread then reads the text itself).
    bool WaitFor(TWordlistTextJob& job);

private:
    void Work();

    std::mutex fMutex;
    std::condition_variable fWork;
    std::condition_variable fDone;
    std::vector<TWordlistTextJob*> fQueue;
    bool fEnding = false;
    std::vector<std::thread> fThreads;
};

} // namespace phrasel
