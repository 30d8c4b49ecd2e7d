// Word-list making: T_WholeWordlistHolder::MakeWordlist and MadeOneFileWordlist, the word-list
// reader of one text, the counting of its chunks and the worker threads (wordlists/wordlist_making.h).

#include "wordlists/wordlist_making.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/filenames.h"
#include "platform/large_tables.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "text/chosen_texts.h"
#include "text/matcher.h"
#include "text/text_reader.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_index_run.h"
#include "wordlists/word_entries.h"
#include "wordlists/wordlist.h"
#include "wordlists/wordlist_tree.h"

namespace phrasel {

namespace {

std::atomic<int32_t> gWordlistThreads{0};

// How far the workers read ahead of the text being added, a thread: at least this many texts,
// more while they hold fewer bytes than this, never more than the most.
constexpr int32_t kTextsAhead = 8;
constexpr int64_t kBytesAhead = 8 << 20;
constexpr int32_t kMostTextsAhead = 64;
// From this many workers on, the thread that adds the texts to the list in order (the main thread)
// no longer reads texts ahead while it waits for the next one (measured: with 14 workers the run
// is some 8 % faster without, with 7 the same, with 3 some 20 % slower).
constexpr int32_t kWorkersOutpacingMerges = 8;
// From as many workers on, the texts' types are added to the run's in 2^kTypeShardBits shards,
// each on a thread of its own (invariant 6).
constexpr int32_t kTypeShardBits = 2;
// A group of texts read by one thread and counted there into one table (invariant 4): texts of up
// to this many bytes together (a longer text is a group alone), at most this many texts.
constexpr int64_t kGroupBytes = 2 << 20;
constexpr size_t kGroupTexts = 32;
// Every group's table (and the table of a text read alone on a worker) is made for this many types
// (those of kGroupBytes of text, with room to spare), so that all are of one size: a table dropped
// after its group was added is the one the next group takes, and the system clears no fresh pages
// for it (with several threads the largest cost of the run outside the counting).
const int64_t kGroupTypes = TWordlistParentTree::TypesExpected(kGroupBytes);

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
    return i + 1 >= texts.FileCount() ||
           texts.GetFileRec(i).folder_index() != texts.GetFileRec(i + 1).folder_index();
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

void SortWordListAlphabetically(TQBWordList& list, int32_t threads) {
    list.SetSortLevel(0, wordlist_alphabetical);
    if (list.Count() <= 1)
        return;
    // The compares go by the words' key starts where those differ (made on the threads too).
    if (threads > 1 && list.CustomSortStringList.Count() == 0) {
        const bool starts = list.MakeKeyStarts(threads);
        // The alphabetical level's compare (CompareWordAndAffixes) with its base passed.
        list.SortLevel0OnThreads(threads, [&list, starts](TQBBaseListObject* a, TQBBaseListObject* b) {
            const auto& p = *static_cast<TWordlistEntry*>(a);
            const auto& q = *static_cast<TWordlistEntry*>(b);
            const bool reversed = list.typed_search && !list.SortSettings.ascending_orders[0];
            if (starts && p.key_start != q.key_start)
                return (p.key_start < q.key_start) != reversed ? -1 : 1;
            const TWordlist_entry_rec& x = p.Data();
            const TWordlist_entry_rec& y = q.Data();
            if (const int32_t r = list.comparefunct(list.LCID(), x.w, y.w); r != 0)
                return reversed ? -r : r;
            return CompareWordsAndAffixes(list, x.w, x.prefix, x.suffix, y.w, y.prefix, y.suffix);
        });
    }
    // Later sorts of the list, asked for by the user, run as before.
    struct TOneThreadAfter {
        TQBWordList& list;
        ~TOneThreadAfter() {
            list.SortLevel0OnThreads(1, {});
            list.ForgetKeyStarts();
        }
    } one_thread_after{list};
    if (threads <= 1)
        list.MakeKeyStarts();
    list.DoASort(-1, 0, list.Count() - 1, false);
}

void UppercaseChunk(char16_t* text, size_t length, uint32_t lcid) {
    // Where the locale upper-cases i otherwise (a dotted capital), every unit goes the slow way.
    char16_t probe = u'i';
    UppercaseInPlaceSimple(&probe, 1, lcid);
    if (probe != u'I') {
        UppercaseInPlaceSimple(text, length, lcid);
        return;
    }
    // Eight units at a time in a vector register: a block of ASCII is upper-cased at once.
    using TUnits = uint16_t __attribute__((vector_size(16)));
    constexpr size_t kBlock = sizeof(TUnits) / sizeof(char16_t);
    size_t i = 0;
    while (i < length) {
        if (i + kBlock <= length) {
            TUnits v;
            std::memcpy(&v, text + i, sizeof v);
            uint64_t halves[2];
            const TUnits beyond = v & static_cast<uint16_t>(0xFF80);
            std::memcpy(halves, &beyond, sizeof halves);
            if ((halves[0] | halves[1]) == 0) {
                const auto lower =
                    reinterpret_cast<TUnits>((v - static_cast<uint16_t>(u'a')) < static_cast<uint16_t>(26));
                v -= lower & static_cast<uint16_t>(0x20);
                std::memcpy(text + i, &v, sizeof v);
                i += kBlock;
                continue;
            }
        }
        if (text[i] < 0x80) {
            const char16_t c = text[i];
            if (c >= u'a' && c <= u'z')
                text[i] = static_cast<char16_t>(c - 0x20);
            ++i;
            continue;
        }
        // A run of units beyond ASCII (a surrogate pair stays whole in it) goes the full way.
        size_t end = i + 1;
        while (end < length && text[end] >= 0x80)
            ++end;
        UppercaseInPlaceSimple(text + i, end - i, lcid);
        i = end;
    }
}

// ---- TWordlistChunkCounter ------------------------------------------------------------------------

bool TWordlistChunkCounter::Count(char16_t* text, uint16_t* kinds, int32_t n, const TTagsFoundArray& found) {
    // The word the chunk ends inside is kept back (its characters reach the chunk's end).
    int32_t keep_from = n;
    while (keep_from > 0 && GoesOnWithWord(text[keep_from - 1], kinds[keep_from - 1]))
        --keep_from;
    if (keep_from == 0 && !fCarryText.empty()) {
        // The whole chunk goes on with the word kept back: the word grows, nothing is counted yet.
        fCarryText.append(text, static_cast<size_t>(n));
        fCarryKinds.insert(fCarryKinds.end(), kinds, kinds + n);
        return true;
    }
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

TWordlistBufferProcessor::TWordlistBufferProcessor(
    textsett_rec32* text_settings, bool is_first_file, TOnUnicodeChangeEvent on_unicode_change,
    TUpdateAllFileHandledInfoEvent on_handled, TWordlistParentTree* tree, TWordlistChunkCounter* counter,
    TPipelineMarkupHandler* tag_handler, const TChosenFileDetailsFullRec& d, bool requires_precomposed)
    : TBufferProcessor(text_settings, is_first_file, GetMaySaveQBBufferFile(), requires_precomposed,
                       kWordListType, d, tag_handler, std::move(on_unicode_change), std::move(on_handled)),
      TheTree(tree), fCounter(counter), fCutLowCase(GetCutLowCase()),
      fCaseSensitive(GetWordlistCaseSensitive()) {}

bool TWordlistBufferProcessor::SetupTheBuffer() {
    if (!TBufferProcessor::SetupTheBuffer())
        return false;
    WordListTagTreatment = fTextSettings.word_list_tag_treatment();
    // Section starts serve an index only.
    Retaining_Section_Starts = false;
    if (auto* handler = dynamic_cast<TTextTagHandler*>(fTagHandler))
        handler->SetPreProcessTagFoundHandler({});
    return true;
}

bool TWordlistBufferProcessor::ProcessAChunkOfFile(int32_t /*filenum*/, int32_t /*chunknum*/,
                                                   int32_t /*chunksToDo*/) {
    if (panic_mode() >= 2)
        return false;
    if (fCutLowCase)
        CutLowerCaseWords();
    if (!fCaseSensitive)
        UppercaseChunk(Buffer(), Chunk().text.size(), fTextSettings.LCID());
    if (!fCounter)
        return true;
    return fCounter->Count(Buffer(), Wchar_Kinds(), ValidBufferCharacters(), ArrayOfTextMarkersFound());
}

// ---- TWordlistTextJob -----------------------------------------------------------------------------

void TWordlistTextJob::Run() {
    ok = false;
    try {
        if (types_expected > 0)
            tree->ReserveTypes(types_expected);
        TWordlistBufferProcessor& reader = *processor;
        ok = reader.ReadAndProcess(text + 1);
        // A stop inside the text keeps what was counted.
        if (!ok && panic_mode() >= 2 && reader.ErrorMessage().empty())
            ok = true;
        if (ok) {
            counter->FinishText();
        } else {
            needs_main = reader.NeedsMainThread();
            convert_wanted = reader.PleaseConvertTheFileToUnicode;
            unreadable = reader.TextUnreadable();
            error = reader.ErrorMessage();
        }
        encoding = reader.TextEncoding();
        size = reader.TextSize();
    } catch (const std::exception& e) {
        ok = false;
        error = UTF8ToUnicode(e.what());
    }
    // The processor tells the job what reading found as it goes.
    processor.reset();
}

void TWordlistTextJob::RunGroup() {
    // The table read waits for the main thread: compacted first, so that a window of texts
    // ahead holds half the memory.
    if (!group_tree) {
        Run();
        tree->CompactTypes();
        return;
    }
    int64_t bytes_in_group = bytes;
    for (const TWordlistTextJob* f : followers)
        bytes_in_group += f->bytes;
    group_tree->ReserveTypes(std::max(kGroupTypes, TWordlistParentTree::TypesExpected(bytes_in_group)));
    // The texts are counted into the group's table while each was read and left its settings as
    // they were; the texts after one that did not are counted alone.
    bool counting = true;
    merged = 0;
    const auto run = [&](TWordlistTextJob& member) {
        if (!counting)
            member.tree->CountTypesInto(nullptr);
        member.Run();
        if (!counting)
            return;
        if (!member.ok) {
            // What it counted before it failed is in the table: the group is read again.
            group_broken = true;
            counting = false;
            return;
        }
        ++merged;
        member.in_group = &member != this;
        counting = member.text_settings == member.made_under;
    };
    run(*this);
    for (TWordlistTextJob* f : followers)
        run(*f);
    group_tree->CompactTypes();
}

// ---- TWordlistTypeShards --------------------------------------------------------------------------

TWordlistTypeShards::TWordlistTypeShards(const TWordlistTreeRules& rules, int32_t shard_bits)
    : fShardBits(std::clamp(shard_bits, 0, 8)) {
    const size_t shards = size_t{1} << fShardBits;
    for (size_t s = 0; s < shards; ++s)
        fShards.push_back(std::make_unique<TWordlistParentTree>(rules, one_text_stats_rec{}));
    fFirstMet.resize(shards);
    for (size_t s = 0; s < shards; ++s)
        fThreads.emplace_back([this, s] { Work(static_cast<uint32_t>(s)); });
}

TWordlistTypeShards::~TWordlistTypeShards() {
    {
        std::lock_guard lock(fMutex);
        fEnding = true;
    }
    fMore.notify_all();
    for (std::thread& t : fThreads)
        t.join();
}

void TWordlistTypeShards::Add(std::unique_ptr<TWordlistParentTree> types, int32_t file_number) {
    {
        std::lock_guard lock(fMutex);
        fTables.push_back({std::move(types), file_number, static_cast<int32_t>(fShards.size())});
    }
    fMore.notify_all();
}

void TWordlistTypeShards::Work(uint32_t shard) {
    MarkThisThreadAsWorker();
    TWordlistParentTree& tree = *fShards[shard];
    std::vector<uint64_t>& first_met = fFirstMet[shard];
    for (size_t next = 0;; ++next) {
        TTable* table = nullptr;
        bool failed = false;
        {
            std::unique_lock lock(fMutex);
            fMore.wait(lock, [&] { return fEnding || next < fTables.size(); });
            if (fEnding)
                return;
            table = &fTables[next];
            failed = fError != nullptr;
        }
        // Another shard's error ends the run: the tables still go, so that nothing waits for them.
        if (!failed) {
            try {
                tree.AddShardTypes(*table->types, table->file_number, shard, fShardBits,
                                   static_cast<uint32_t>(next), first_met);
            } catch (...) {
                std::lock_guard lock(fMutex);
                if (!fError)
                    fError = std::current_exception();
            }
        }
        std::unique_ptr<TWordlistParentTree> added;
        {
            std::lock_guard lock(fMutex);
            if (--table->shards_left > 0)
                continue;
            // The last shard to add it lets it go (outside the lock).
            added = std::move(table->types);
            ++fTablesAdded;
        }
        fAdded.notify_all();
    }
}

void TWordlistTypeShards::MoveInto(TWordlistParentTree& tree, int32_t threads) {
    {
        std::unique_lock lock(fMutex);
        fAdded.wait(lock, [&] { return fTablesAdded == fTables.size(); });
        if (fError)
            std::rethrow_exception(fError);
    }
    std::vector<TWordlistParentTree*> shards;
    for (const std::unique_ptr<TWordlistParentTree>& shard : fShards)
        shards.push_back(shard.get());
    tree.TakeShardTypes(shards, fFirstMet, threads);
    for (std::vector<uint64_t>& first_met : fFirstMet)
        std::vector<uint64_t>().swap(first_met);
}

// ---- TWordlistTextWorkers -------------------------------------------------------------------------

TWordlistTextWorkers::TWordlistTextWorkers(int32_t threads) : fCallerReadsAhead(threads < kWorkersOutpacingMerges) {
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

void TWordlistTextWorkers::RunJob(TWordlistTextJob& job, std::unique_lock<std::mutex>& lock) {
    if (job.text > fChangedAt && job.made_under == fChangedFrom) {
        // Stale: left unread, as a text that could not be taken.
        job.ok = false;
    } else {
        lock.unlock();
        job.RunGroup();
        lock.lock();
        // The first text of the group that changed its settings makes the jobs after it stale.
        for (size_t i = 0; i <= job.followers.size(); ++i) {
            const TWordlistTextJob& member = i == 0 ? job : *job.followers[i - 1];
            if (member.ok && !(member.text_settings == member.made_under)) {
                if (member.text < fChangedAt || !(member.made_under == fChangedFrom)) {
                    fChangedAt = member.text;
                    fChangedFrom = member.made_under;
                }
                break;
            }
        }
    }
    job.done = true;
    for (TWordlistTextJob* f : job.followers)
        f->done = true;
}

void TWordlistTextWorkers::WaitFor(TWordlistTextJob& job) {
    std::unique_lock lock(fMutex);
    // A job no worker has started is read here rather than waited for.
    if (const auto it = std::find(fQueue.begin(), fQueue.end(), &job); it != fQueue.end()) {
        fQueue.erase(it);
        RunJob(job, lock);
        return;
    }
    // While it is being read, the calling thread reads the text furthest ahead rather than wait,
    // unless the workers are many: they then read faster than the calling thread adds the texts
    // to the list, and a text it read meanwhile would only hold up the next one's adding.
    if (!fCallerReadsAhead) {
        fDone.wait(lock, [&] { return job.done; });
        return;
    }
    while (!job.done) {
        if (fQueue.empty()) {
            fDone.wait(lock, [&] { return job.done || !fQueue.empty(); });
            continue;
        }
        TWordlistTextJob* ahead = fQueue.back();
        fQueue.pop_back();
        RunJob(*ahead, lock);
    }
}

bool TWordlistTextWorkers::TakeBack(TWordlistTextJob& job) {
    std::lock_guard lock(fMutex);
    if (const auto it = std::find(fQueue.begin(), fQueue.end(), &job); it != fQueue.end()) {
        fQueue.erase(it);
        // Its followers will not be read with it: they are done, unread, and may go too.
        for (TWordlistTextJob* f : job.followers)
            f->done = true;
        job.followers.clear();
        return true;
    }
    return job.done;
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
            // The texts in their order, so that the main thread, which adds them in that order,
            // finds the next one read or being read rather than reads it itself.
            job = fQueue.front();
            fQueue.erase(fQueue.begin());
            RunJob(*job, lock);
        }
        fDone.notify_all();
    }
}

// ---- T_WholeWordlistHolder: making ----------------------------------------------------------------

bool T_WholeWordlistHolder::ParallelMakingPossible(const TWordlistTreeRules& rules) const {
    // The stop list is looked words up in as they are counted: on the main thread only.
    if (WordlistRunThreads() <= 1 || LoggingIsOn() || GetMaySaveQBBufferFile() || rules.continuous_stoplist)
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

std::unique_ptr<TWordlistTextJob> T_WholeWordlistHolder::MakeTextJob(int32_t c,
                                                                     const TChosenFileDetailsFullRec& d,
                                                                     const TWordlistTreeRules& rules,
                                                                     bool requires_precomposed,
                                                                     bool for_worker) {
    auto job = std::make_unique<TWordlistTextJob>();
    job->text = c;
    job->bytes = d.file_size();
    const TSettingsSnapshotScope settings_once;
    job->text_settings = ftextsettings;
    job->made_under = ftextsettings;
    TPipelineMarkupHandler* handler = TextTagHandler;
    if (for_worker && TextTagHandler) {
        job->tag_handler =
            std::make_unique<TTextTagHandler>(kToolWordList, ftextsettings.LCID(), ftextsettings.codepage());
        job->tag_handler->LoadCurrentTextMarkers();
        handler = job->tag_handler.get();
    }
    job->tree = std::make_unique<TWordlistParentTree>(rules, one_text_stats_rec{});
    job->tree->TempStats().filename = IncludeTrailingPathDelimiter(d.folder_name) + d.short_name;
    job->tree->TempStats().Setsttr_basis(rules.chunk_size);
    job->tree->StartText(c + 1);
    // A text's words go to the index instead of its tree's table while an index is made.
    job->types_expected = fIndexFeeder ? 0 : TWordlistParentTree::TypesExpected(d.file_size());
    job->counter = std::make_unique<TWordlistChunkCounter>(*job->tree);
    TWordlistTextJob* raw = job.get();
    // The text read here reads under the run's own text settings, as it changes them.
    textsett_rec32* settings = for_worker ? &job->text_settings : &ftextsettings;
    job->processor = std::make_unique<TWordlistBufferProcessor>(
        settings, c == 0,
        [raw](bool is_unicode) {
            raw->tree->ConvertToUnicode(is_unicode);
            raw->unicode_changes.push_back(is_unicode);
        },
        [raw](const TFileHandledRec& info, bool first_file) {
            // The document is told when the job is taken.
            raw->handled = info;
            raw->first_file = first_file;
            raw->handled_told = true;
        },
        job->tree.get(), job->counter.get(), handler, d, requires_precomposed);
    IndexTextStarts(*job->tree, job->processor.get());
    // The counter joins a word that a chunk's edge cuts, so a word list's texts are read in
    // smaller chunks, whose buffers take less memory; an index keeps the reader's chunks.
    if (!fIndexFeeder)
        job->processor->SetChunkSize(kWordlistChunkSize);
    job->processor->PleaseConvertTheFileToUnicode = false;
    bool set_up = false;
    try {
        set_up = job->processor->SetupTheBuffer();
        if (set_up && for_worker)
            job->processor->FreezeLibrarySettings();
    } catch (const std::exception& e) {
        set_up = false;
        job->error = UTF8ToUnicode(e.what());
    }
    if (!set_up) {
        job->empty =
            job->processor->TextSize() == 0 && job->processor->ErrorMessage().empty() && job->error.empty();
        if (!job->empty) {
            job->error = job->processor->ErrorMessage();
            job->unreadable = job->processor->TextUnreadable();
        }
        job->processor.reset();
        job->needs_main = for_worker && !job->empty;
        job->ok = job->empty;
        job->done = true;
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
    // Grids draw nothing while the lists are being made, whatever ends the run.
    struct TBusyWhileMaking {
        TBusyWhileMaking() { ++Global_Busy_Dont_Show_Data(); }
        ~TBusyWhileMaking() { --Global_Busy_Dont_Show_Data(); }
        TBusyWhileMaking(const TBusyWhileMaking&) = delete;
        TBusyWhileMaking& operator=(const TBusyWhileMaking&) = delete;
    };
    std::optional<TBusyWhileMaking> busy;
    busy.emplace();
    std::vector<UnicodeString> batch_names;
    SetPanicMode(0);
    SetTimesEndOfTextHeaderCut(0);
    fUsedZipNames.clear();

    // 2. Whether the run may start: texts, and a word list or an index handler ready.
    const int32_t texts = DataToProcess.FileCount();
    const std::unique_ptr<TIndexWordFeeder> index_feeder =
        type_of_list == kCorpusIndexListType ? StartIndexRun() : nullptr;
    bool result = texts > 0 && (type_of_list == kWordListType || index_feeder);
    if (result) {
        // 3. Set-up.
        SetThisList(type_of_list);
        progress.ProgressShortMessage(list_type_as_string(type_of_list));
        RemakeGridHeadings();
        const int32_t chunk = WordlistSettings.token_limit() == 0 ? 1000 : WordlistSettings.token_limit();
        fStats->Overall_stats.Setsttr_basis(chunk);
        TWordlistTree tree(*this, fStats->Overall_stats);
        const TWordlistTreeRules rules = TWordlistTree::RulesOf(*this);
        SetTotalTextsToProcess(texts);
        if (batch_mode) {
            batch.ZipShortFilename = LastFolderName(batch.BatchRootFolder) + u".zip";
            if (batch.OnBatchFileNameAndMaxN)
                batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, _QBCreating, texts);
        }
        convertedtoUnicode = 0;
        const bool precomposed =
            LanguageHasCombiningCharacters(ftextsettings.LCID()) || ftextsettings.require_precomposed();
        // An index takes the words of each text in text order as they are read.
        const bool parallel = !index_feeder && ParallelMakingPossible(rules) && texts > 1;
        const int32_t threads = WordlistRunThreads();
        std::vector<std::unique_ptr<TWordlistTextJob>> jobs(static_cast<size_t>(texts));
        // Jobs made again while a worker was reading them: the reading under way ends and is
        // dropped (they go once done, or with the workers).
        std::vector<std::unique_ptr<TWordlistTextJob>> dropped;
        // Declared after the jobs, so that the workers end before any job they read goes.
        std::unique_ptr<TWordlistTextWorkers> workers;
        int32_t next_job = 0;
        // The run's text settings the jobs ahead were made under.
        textsett_rec32 settings_ahead = ftextsettings;
        // The bytes of the texts handed to the workers and not yet added to the list.
        int64_t bytes_ahead = 0;
        // The main thread reads too (the texts no worker has started when it wants them).
        if (parallel)
            workers = std::make_unique<TWordlistTextWorkers>(threads - 1);
        // With many workers the texts' types are added on threads of their own (invariant 6).
        std::unique_ptr<TWordlistTypeShards> shards;
        if (parallel && mode == bm_no_batch && threads - 1 >= kWorkersOutpacingMerges)
            shards = std::make_unique<TWordlistTypeShards>(rules, kTypeShardBits);
        // Makes the job of text at and hands it to the workers, and, without batch results, the
        // jobs of the texts after it before end that join its group (invariant 4): up to a text
        // that needs no reading or cannot be read on a worker, or that the group's table would
        // not hold. at moves past them.
        const auto submit_texts = [&](int32_t& at, int32_t end) {
            auto& ahead = jobs[static_cast<size_t>(at)];
            ahead = MakeTextJob(at, DataToProcess.GetFullFileDetails(at), rules, precomposed, true);
            ++at;
            if (ahead->done)
                return;
            int64_t group_bytes = ahead->bytes;
            if (mode == bm_no_batch)
                ahead->types_expected = std::max(ahead->types_expected, kGroupTypes);
            while (mode == bm_no_batch && at < end &&
                   group_bytes + DataToProcess.GetFullFileDetails(at).file_size() <= kGroupBytes &&
                   ahead->followers.size() + 1 < kGroupTexts) {
                auto& follower = jobs[static_cast<size_t>(at)];
                follower = MakeTextJob(at, DataToProcess.GetFullFileDetails(at), rules, precomposed, true);
                ++at;
                if (follower->done)
                    break;
                ahead->followers.push_back(follower.get());
                group_bytes += follower->bytes;
            }
            if (!ahead->followers.empty()) {
                ahead->group_tree = std::make_unique<TWordlistParentTree>(rules, one_text_stats_rec{});
                ahead->tree->CountTypesInto(ahead->group_tree.get());
                for (TWordlistTextJob* f : ahead->followers)
                    f->tree->CountTypesInto(ahead->group_tree.get());
            }
            workers->Submit(ahead.get());
        };
        // The texts' tables, made on the workers and dropped here as each text is added, are
        // kept for the texts after (6 MB a thread: a group's table and its records, with room to
        // spare), so that the system need neither clear their pages nor take them back from every
        // thread each time.
        struct TTablesKept {
            explicit TTablesKept(int32_t threads) {
                if (threads > 1)
                    KeepLargeTablesUpTo((std::size_t{6} << 20) * static_cast<size_t>(threads));
                else
                    KeepLargeTablesUpTo(std::size_t{2} << 20);
            }
            // Once the texts are read, no more come: the memory goes back before the list is made.
            ~TTablesKept() {
                KeepLargeTablesUpTo(0);
                ReleaseKeptLargeTables();
            }
            TTablesKept(const TTablesKept&) = delete;
            TTablesKept& operator=(const TTablesKept&) = delete;
        };
        std::optional<TTablesKept> tables_kept;
        tables_kept.emplace(workers ? threads : 1);

        // 4. The texts in order.
        // A stop ends the run after a text, or after the texts whose types were added with it.
        for (int32_t c = 0; c < texts && (panic_mode() == 0 || (jobs[static_cast<size_t>(c)] &&
                                                                jobs[static_cast<size_t>(c)]->group_added));
             ++c) {
            progress.ThisPercent(0);
            progress.OverallPercent(static_cast<int32_t>(int64_t{c} * 100 / std::max(1, texts)));
            if (c % 64 == 63)
                progress.Memory();
            if (workers) {
                // The texts ahead are read meanwhile: a window of several texts and megabytes a
                // worker, so that a long text waited for keeps no worker idle (a job holds only its
                // text's tree).
                while (next_job < texts && next_job <= c + kMostTextsAhead * threads &&
                       (next_job <= c + kTextsAhead * threads || bytes_ahead < kBytesAhead * threads)) {
                    const int32_t from = next_job;
                    submit_texts(next_job, texts);
                    for (int32_t j = from; j < next_job; ++j)
                        bytes_ahead += jobs[static_cast<size_t>(j)]->bytes;
                }
            }
            const TChosenFileDetailsFullRec d = DataToProcess.GetFullFileDetails(c);
            if (c == 0)
                SetSuggestedFilename(DataToProcess.SuggestedFilename());
            uint8_t fwanted = 0;
            TFileContentsSet fset = 0;
            int32_t wdcount = 0;
            std::unique_ptr<TWordlistTextJob> job = std::move(jobs[static_cast<size_t>(c)]);
            if (job) {
                bytes_ahead -= job->bytes;
                workers->WaitFor(*job);
            }
            const bool read = MadeOneFileWordlist(c, fwanted, fset, convertedtoUnicode, wdcount, precomposed,
                                                  StartsFolder(DataToProcess, c), batch_names, tree, rules, d,
                                                  std::move(job), shards.get());
            if (workers && !(ftextsettings == settings_ahead)) {
                // Reading changed the run's text settings (a text made it read in Unicode): the
                // texts ahead made under the settings before are made again for the workers (in
                // groups again, within each run of them); one being read is let finish and
                // dropped, so that no text is read again on this thread alone.
                settings_ahead = ftextsettings;
                const auto again = [&](int32_t j) {
                    auto& ahead = jobs[static_cast<size_t>(j)];
                    if (!ahead || ahead->made_under == ftextsettings)
                        return false;
                    if (!workers->TakeBack(*ahead))
                        dropped.push_back(std::move(ahead));
                    return true;
                };
                for (int32_t j = c + 1; j < next_job;) {
                    if (!again(j)) {
                        ++j;
                        continue;
                    }
                    int32_t end = j + 1;
                    while (end < next_job && again(end))
                        ++end;
                    while (j < end)
                        submit_texts(j, end);
                }
            }
            // The dropped jobs whose reading has ended go (a group's texts end together).
            if (!dropped.empty())
                std::erase_if(dropped, [&](const std::unique_ptr<TWordlistTextJob>& j) { return workers->TakeBack(*j); });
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
                FinishResult(tree);
                tree.Clear();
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
            }
        }
        workers.reset();
        // No text is read after the last: the kept tables and the readers' spare buffers go back
        // before the list is made, so that they do not add to the run's peak. With many workers
        // (whose buffers take a while to go back) on a thread of its own, while the run's types are
        // taken in and the list is made; it ends with this block.
        const auto release = [&tables_kept] {
            tables_kept.reset();
            ReleaseSpareReadingBuffers();
        };
        std::jthread releasing;
        if (shards) {
            try {
                releasing = std::jthread(release);
            } catch (const std::system_error&) {
                release();
            }
        } else {
            release();
        }
        if (shards) {
            // The run's types from the shards; then the figures that one text after another left.
            shards->MoveInto(tree, threads);
            shards.reset();
            const int32_t types = tree.Counter();
            tree.OverallStats().Settypes(types);
            fStats->Overall_stats.Settypes(types);
            SetTypeCounters(*this, WordlistSettings.Get<int32_t>(8) + types, types);
        }

        // 6. After the last text.
        if (mode != bm_one_file_individual_results) {
            if (mode == bm_no_batch) {
                FinishResult(tree);
                AddATimingNote(type_of_list);
                AddATimingNote(42);
            }
        } else if (batch.Zip_Too) {
            const bool zipped =
                BatchZipFromTempDir(UniqueZipName(batch.ZipShortFilename), false, DataToProcess);
            if (!zipped)
                Global_FailureMessage() = LastError();
            result = result && zipped;
        }
        // 7. Whether words carried tags.
        fWords->StoredListInfo.data.has_affixes = tree.has_defined_tags();
    }

    // 8. The end.
    busy.reset();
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
                                                const TWordlistTreeRules& rules,
                                                const TChosenFileDetailsFullRec& d,
                                                std::unique_ptr<TWordlistTextJob> job,
                                                TWordlistTypeShards* shards) {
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
    ProgressObject().ProgressLongMessage(full_name);
    MyYieldProcess();

    // 2-3. A job read on a worker is taken when the run's text settings are still the job's; any
    // other text is read here, converted to UTF-16 first (once) when its reading asks for that.
    // A group's text is taken only with its group (invariant 4).
    if (job && (!job->ok || !(ftextsettings == job->made_under) || job->group_broken ||
                (job->in_group && !job->group_added)))
        job.reset();
    bool converted_once = false;
    // With one thread and no batch results a text read here counts its types straight into the
    // run's table, rather than into a table of its own added to the run's after it; a text that
    // fails is taken back out of it.
    const bool straight = !job && mode == bm_no_batch && !fIndexFeeder && WordlistRunThreads() <= 1;
    bool counted_straight = false;
    while (!job) {
        job = MakeTextJob(index, d, rules, requires_precomposed, false);
        counted_straight = straight && !job->done;
        if (counted_straight) {
            tree.BeginTextCountedHere();
            job->tree->CountTypesInto(&tree);
        }
        if (!job->done)
            job->Run();
        if (counted_straight && !job->ok)
            tree.TakeBackTextCountedHere();
        if (job->ok || !job->convert_wanted || converted_once || d.zip_entry() > 0 || panic_mode() != 0)
            break;
        UnicodeString error;
        if (!ConvertATextFileAnsiToUTF16(full_name, fWords->Codepage, &error)) {
            job->error = error;
            break;
        }
        ++convertedtoUnicode;
        converted_once = true;
        job.reset();
    }
    if (!job->ok) {
        if (!job->error.empty())
            Global_FailureMessage() = job->error;
        if (job->unreadable || job->convert_wanted || job->error.empty()) {
            // A text that can't be read is skipped; the run goes on.
            dudfiles.Add(full_name);
            if (const TOnFileInformation& told = OnDudFile())
                told(d);
        } else {
            error_filename = full_name;
        }
        return false;
    }
    // The job is taken: what reading found, its Unicode decisions, its types.
    job->taken = true;
    if (job->handled_told)
        UpdateAllFileHandledInfo(job->handled, job->first_file);
    // A worker read under a copy of the text settings, which reading may have changed.
    if (!(job->text_settings == job->made_under))
        ftextsettings = job->text_settings;
    for (bool is_unicode : job->unicode_changes)
        tree.ConvertToUnicode(is_unicode);
    int32_t added = 0;
    // The text's own table goes to the shards once its statistics are made from its tree.
    bool hand_over = false;
    if (job->group_tree) {
        // The group's types, as of its last text counted there; those texts are taken with it.
        if (shards)
            shards->Add(std::move(job->group_tree), index + job->merged);
        else
            added = tree.AddTextTypes(*job->group_tree, index + job->merged);
        for (int32_t f = 0; f + 1 < job->merged; ++f)
            job->followers[static_cast<size_t>(f)]->group_added = true;
    } else if (counted_straight) {
        added = tree.KeepTextCountedHere(*job->tree);
    } else if (!job->group_added) {
        hand_over = shards != nullptr;
        if (!hand_over)
            added = tree.AddTextTypes(*job->tree, index + 1);
    }

    // 4. The text's findings and statistics.
    fset = ContentsOf(d, job->encoding);
    fwanted = job->handled.excluded() ? 2 : 1;
    wdcount = FinishTextStatistics(tree, *job->tree, job->size, added, d);
    if (hand_over)
        shards->Add(std::move(job->tree), index + 1);
    return IndexTextEnded();
}

namespace {

// Adds a group counted apart (count, mean and sum of squared deviations) to another.
void PoolGroup(one_text_stats_rec& into, std::size_t offset, const text_stats_rec& b) {
    if (b.count <= 0)
        return;
    text_stats_rec a = into.StatsAt(offset);
    const double na = a.count;
    const double nb = b.count;
    const double n = na + nb;
    const double delta = static_cast<double>(b.mean) - a.mean;
    a.mean = static_cast<float>(a.mean + delta * nb / n);
    a.sd = static_cast<float>(static_cast<double>(a.sd) + b.sd + delta * delta * na * nb / n);
    a.count += b.count;
    into.SetStatsAt(offset, a);
}

} // namespace

int32_t T_WholeWordlistHolder::FinishTextStatistics(TWordlistTree& tree, TWordlistParentTree& text_tree,
                                                    int64_t size, int32_t added,
                                                    const TChosenFileDetailsFullRec& d) {
    one_text_stats_rec& text = text_tree.TempStats();
    one_text_stats_rec& overall = tree.OverallStats();
    // 1. Size and tokens; the word lengths into the overall record.
    text.Settext_size(static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX)));
    overall.Settext_size(
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{overall.text_size()} + size, 0, INT32_MAX)));
    const int32_t tokens = static_cast<int32_t>(std::clamp<int64_t>(text_tree.RunningTokens(), 0, INT32_MAX));
    text.Settokens(tokens);
    overall.Settokens(
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{overall.tokens()} + tokens, 0, INT32_MAX)));
    text_stats_rec used = overall.tokens_used_stats();
    used.count = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{used.count} + text.tokens_used_stats().count, 0, INT32_MAX));
    overall.Settokens_used_stats(used);
    for (int32_t i = 0; i <= kStatsMaxWordLength; ++i)
        overall.Setword_lengths(i, overall.word_lengths(i) + text.word_lengths(i));
    SetRunningTokenNumber(*this, int64_t{RunningTokenNumber(*this)} + tokens);
    // 2. Types: the text's own; the run's tree's overall.
    text.Settypes(text_tree.Counter());
    overall.Settypes(tree.Counter());
    SetTypeCounters(*this, WordlistSettings.Get<int32_t>(8) + added, tree.Counter());
    // 3. The words after the last marker of sentences, paragraphs and sections make one more unit;
    // the text's units and chunks join the overall groups.
    text_tree.FinishTextUnits();
    for (size_t level = 1; level < kUnitOffsets.size(); ++level)
        PoolGroup(overall, kUnitOffsets[level], text.StatsAt(kUnitOffsets[level]));
    PoolGroup(overall, one_text_stats_rec::kSttrStatsOffset, text.sttr_stats());
    // 4. Standard deviations.
    FinaliseStandardDeviations(text);
    // 5. Numbers removed, the date.
    overall.Setnumbers_removed(overall.numbers_removed() + text.numbers_removed());
    text.Settextual_date(d.textual_date());
    overall.Settextual_date(d.textual_date());
    // 6. The row of the text.
    const bool per_text =
        fBatchMode == bm_one_file_individual_results || fBatchMode == bm_file_per_folder_individual;
    fStats->Add(std::make_unique<TStatsEntry>(text, *fStats, per_text));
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
    if (fIndexFeeder) {
        FinishIndexResult();
        ReleaseKeptLargeTables();
        return;
    }
    // The types are ordered and their entries made on the run's threads.
    tree.WalkIntoWordListOnThreads(WordlistRunThreads());
    // The run's table, freed by the walk, is not kept once the list is made.
    ReleaseKeptLargeTables();
    Global_process_times()[static_cast<size_t>(kWordListType)] = ElapsedTime(false);
    const int32_t entries = fWords->Count();
    fStats->SetOverallEntries(entries);
    // The running words the list's entries hold (the "Sum of entries" row): the tokens counted,
    // less those of the types the frequency limits or the filter left out.
    const auto sum = static_cast<int32_t>(std::clamp<int64_t>(fWords->ComputedCurrentTokens(), 0, INT32_MAX));
    fStats->Overall_stats.Setsum_of_running_words_used_in_list(sum);
    SetTypeCounters(*this, entries, entries);
    const TDateTime sorting = Now();
    SortWordListAlphabetically(*fWords, WordlistRunThreads());
    Global_process_times()[42] = Now() - sorting;
    if (Using_Lemmalist)
        fWords->CheckLemmas(false);
    if (Using_Stoplist)
        fWords->CheckStops();
    fStats->SetStopListInfo(fWords->stoplist_types, fWords->stoplist_tokens, fWords->stoplist_wordlengths);
}

} // namespace phrasel
