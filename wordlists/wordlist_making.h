#pragma once
// Word-list making: the reader of one text for the word list (TWordlistBufferProcessor), the
// counting of its prepared chunks into the run's word-counting tree (TWordlistChunkCounter) and
// the worker threads that read texts ahead of the counting (TWordlistTextWorkers).
// T_WholeWordlistHolder::MakeWordlist (wordlists/wordlist_making.cpp) drives them.
//
// Invariants:
// 1. Every text is counted in a counting tree of its own (TWordlistTextJob::tree, the run's rules),
//    on a worker or on the main thread, and then added to the run's tree in text order on the main
//    thread (its types, AddTextTypes; its statistics, its Unicode decisions). The counting of a
//    text depends on nothing outside it, and the adding is done the same way for every text, so
//    the word list and the statistics are the same whatever the number of threads.
// 2. Only the main thread touches the run's tree, the document, its lists, settings, progress and
//    the yield hook. A job is made and set up on the main thread (the settings library is read
//    there, FreezeLibrarySettings) with a copy of the document's text settings; it is taken only
//    when the document's text settings are still that copy, else the text is read again on the
//    main thread.
// 3. A chunk that ends inside a word (a chunk cut without a line break) keeps that word back and
//    counts it with the start of the next chunk, so a word cut by the reader is counted once,
//    whole. Unit starts stay positions in the text (the tree never rebases them).
// 4. A group of consecutive texts is read by one thread, each text by a tree of its own (for its
//    statistics) that counts its types into the group's table, in text order; the main thread
//    adds that table to the run's tree as the group's first text is taken (each type with its
//    number of texts), and the group's other texts then add their statistics alone. Texts are
//    counted into the group's table only while those before them were read and left the text
//    settings as they were (the texts after are counted alone); a group is taken whole or, when
//    its first text cannot be taken or one of its texts failed, read again text by text, so the
//    list is what adding each text alone gives.
// 5. When a text's reading changes the text settings (it turns the run to Unicode), the jobs after
//    it made under the settings before are stale: a worker leaves one unread once it knows, and the
//    main thread, taking that text, makes every stale job again for the workers (one being read is
//    let finish and dropped). A stale job is never taken (invariant 2).
// 6. With many workers and no batch results, the main thread hands each taken text's (or group's)
//    table to the run's shards (TWordlistTypeShards) in text order instead of adding it, and the
//    run's tree gets the types from them after the last text; the statistics that need the run's
//    types (its overall types, the type counters) are set then.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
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

class TWordlistParentTree;
struct TWordlistTreeRules;

// The threads word-list making reads texts with, the main thread among them (it also adds each
// text to the run's list): the machine's cores unless set; 1 reads every text on the main thread.
// 0 goes back to the default.
int32_t WordlistRunThreads();
void SetWordlistRunThreads(int32_t threads);

class TQBWordList;

// Sorts the whole list alphabetically (level 0 alphabetical, DoASort), its rows put in order on
// threads threads: the order, equal words included, is the one-thread sort's. With a user's sort
// order the level is that order's, sorted on one thread.
void SortWordListAlphabetically(TQBWordList& list, int32_t threads);

// Upper-cases length units in place exactly as UppercaseInPlaceSimple does, runs of ASCII fast.
void UppercaseChunk(char16_t* text, size_t length, uint32_t lcid);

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

// The most bytes of a text a word list's reader takes at a time.
inline constexpr uint32_t kWordlistChunkSize = 0x10000; // 64 KB

// The reader of one text for a word list: each chunk is counted into the text's tree as it is
// read. Made and set up on the main thread; ReadAndProcess on the main thread or on a worker.
class TWordlistBufferProcessor : public TBufferProcessor {
public:
    // text_settings: the settings the text is read under (the document's, or a job's copy), not
    // owned. on_handled: told what reading found when the processor goes. tree: the text's tree.
    // counter: counts for tree.
    TWordlistBufferProcessor(textsett_rec32* text_settings, bool is_first_file,
                             TOnUnicodeChangeEvent on_unicode_change,
                             TUpdateAllFileHandledInfoEvent on_handled, TWordlistParentTree* tree,
                             TWordlistChunkCounter* counter, TPipelineMarkupHandler* tag_handler,
                             const TChosenFileDetailsFullRec& d, bool requires_precomposed);

    // The base set-up; then the word-list tag treatment from the text settings, no section
    // starts (no index is made), no tag-found event.
    bool SetupTheBuffer() override;

    TWordlistParentTree* TheTree = nullptr;

protected:
    // Below stop level 2: lower-case words cut when the settings say so, the chunk capitalised
    // unless the list is case-sensitive, then counted.
    bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override;

private:
    TWordlistChunkCounter* fCounter = nullptr;
    bool fCutLowCase = false;
    bool fCaseSensitive = false;
};

// One text: its reader, its own tree and what reading it found.
struct TWordlistTextJob {
    int32_t text = 0;
    // The text's size as collected, and about how many types it holds (the tree's table is made
    // for them where the text is read).
    int64_t bytes = 0;
    int64_t types_expected = 0;
    // The text settings the job reads under (invariant 2) and those it was made from.
    textsett_rec32 text_settings;
    textsett_rec32 made_under;
    std::unique_ptr<TTextTagHandler> tag_handler;
    std::unique_ptr<TWordlistParentTree> tree;
    std::unique_ptr<TWordlistChunkCounter> counter;
    std::unique_ptr<TWordlistBufferProcessor> processor;
    // The reader's Unicode decisions, in order (the run's tree is told them when the job is taken).
    std::vector<bool> unicode_changes;
    // The set-up failed, or reading needs the main thread: the main thread reads the text itself.
    bool needs_main = false;
    // Set by whoever read the text: it was read (to its end, or as far as a stop let it).
    bool ok = false;
    bool done = false;
    // Set by the main thread when it takes the job: only then does the document hear what the
    // reading found.
    bool taken = false;
    // The text is empty (read as no words).
    bool empty = false;
    // What reading found, kept when the processor goes.
    TFileHandledRec handled;
    bool first_file = false;
    bool handled_told = false;
    TTextEncoding encoding = TTextEncoding::teEightBit;
    int64_t size = 0;
    bool convert_wanted = false;
    bool unreadable = false;
    UnicodeString error;

    // A group of consecutive texts (set on the main thread before the job is handed over, and
    // only in a run without batch results): the jobs of the texts after this one, read one after
    // another by the thread that reads this one and never handed over themselves, and the table
    // their trees count their types into (invariant 4).
    std::vector<TWordlistTextJob*> followers;
    std::unique_ptr<TWordlistParentTree> group_tree;
    // Set as the group is read: the texts counted into group_tree, this one first; a text that
    // failed after counting into it (none of the group may be taken).
    int32_t merged = 0;
    bool group_broken = false;
    // On a follower: its types are in its first text's group_tree (its own tree keeps its
    // statistics), and (set by the main thread) they were added to the run's tree with them.
    bool in_group = false;
    bool group_added = false;

    // Reads the text (on a worker or on the main thread), then lets the processor go.
    void Run();
    // Reads the text and then its followers (invariant 4).
    void RunGroup();
};

// The run's types added on threads of their own (invariant 6): the key space split by the tags'
// top bits into shards, each with a tree that a thread of its own gives every table handed over,
// in the order handed over (AddShardTypes); once every table is added, the shards' types go into
// the run's tree in the order first met (TakeShardTypes). So the main thread hands each text's
// table over instead of adding it, and the run's tree ends as adding them one by one leaves it.
class TWordlistTypeShards {
public:
    // 2^shard_bits shards and threads (shard_bits 0 to 8), counting by rules.
    TWordlistTypeShards(const TWordlistTreeRules& rules, int32_t shard_bits);
    // The threads end; tables not yet added are dropped.
    ~TWordlistTypeShards();
    TWordlistTypeShards(const TWordlistTypeShards&) = delete;
    TWordlistTypeShards& operator=(const TWordlistTypeShards&) = delete;

    // Hands over a table of types (a text's or a group's tree), to be added as types of the texts
    // up to file_number; it goes once every shard has added it.
    void Add(std::unique_ptr<TWordlistParentTree> types, int32_t file_number);
    // Waits until every table handed over is added, then moves the shards' types into tree, which
    // holds none, on up to threads threads. An error a shard met (too many types, no memory) is
    // thrown here.
    void MoveInto(TWordlistParentTree& tree, int32_t threads);

private:
    struct TTable {
        std::unique_ptr<TWordlistParentTree> types;
        int32_t file_number = 0;
        // The shards that have yet to add it.
        int32_t shards_left = 0;
    };
    void Work(uint32_t shard);

    const int32_t fShardBits;
    std::vector<std::unique_ptr<TWordlistParentTree>> fShards;
    std::vector<std::vector<uint64_t>> fFirstMet;
    std::mutex fMutex;
    std::condition_variable fMore;
    std::condition_variable fAdded;
    // Every table handed over, in order (an entry keeps its place as more come).
    std::deque<TTable> fTables;
    size_t fTablesAdded = 0;
    bool fEnding = false;
    std::exception_ptr fError;
    std::vector<std::thread> fThreads;
};

// The worker threads; the main thread takes the jobs in text order, and a free worker the first
// waiting text.
class TWordlistTextWorkers {
public:
    explicit TWordlistTextWorkers(int32_t threads);
    // Jobs not started are dropped; the workers finish their current job and end.
    ~TWordlistTextWorkers();
    TWordlistTextWorkers(const TWordlistTextWorkers&) = delete;
    TWordlistTextWorkers& operator=(const TWordlistTextWorkers&) = delete;

    void Submit(TWordlistTextJob* job);
    // Waits until the job is done; a job that no worker has started is read on the calling
    // thread instead, and while a worker reads it the calling thread reads the waiting text
    // furthest ahead (with fewer than eight workers; more outpace the calling thread's adding).
    void WaitFor(TWordlistTextJob& job);
    // Whether the job may go: it was waiting (it is taken out of the queue) or it is done; a job
    // being read may not.
    bool TakeBack(TWordlistTextJob& job);

private:
    void Work();
    // Reads the job and its followers (the mutex not held), unless a text before it has changed the
    // text settings it was made under: then it is left unread (it will be made again). Marks them
    // done.
    void RunJob(TWordlistTextJob& job, std::unique_lock<std::mutex>& lock);

    std::mutex fMutex;
    // The first text whose reading changed the text settings it was read under (a text that turns
    // the run to Unicode), and those settings: the jobs after it made under them are stale.
    int32_t fChangedAt = INT32_MAX;
    textsett_rec32 fChangedFrom;
    std::condition_variable fWork;
    std::condition_variable fDone;
    std::vector<TWordlistTextJob*> fQueue;
    bool fEnding = false;
    // Whether WaitFor reads texts ahead while a worker reads the one waited for.
    const bool fCallerReadsAhead;
    std::vector<std::thread> fThreads;
};

} // namespace phrasel
