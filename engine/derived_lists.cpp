#include "engine/derived_lists.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/conc_lines.h"
#include "engine/run_workers.h"
#include "engine/stretch_threads.h"
#include "framework/cell_data.h"
#include "platform/casing.h"
#include "platform/lemmatiser.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/yield_hook_query.h"

namespace phrasel {

namespace {

// Showing a progress text yields, and a yield may throw: after a failure the text is cleared
// without letting a second exception replace the first.
void ClearShortMessageAfterFailure() noexcept {
    try {
        ProgressObject().ProgressShortMessage(u"");
    } catch (...) {
    }
}

// A stop of level 2 or more ends the walk.
constexpr int32_t kStopLevel = 2;

// The lines ahead of the one counted whose records are asked for: each line's record is a heap
// object of its own, a miss for every list that walks the lines. A hint only.
constexpr int32_t kLinesAhead = 4;
void PrefetchEntry(const TConcordanceEntry* line) {
    const auto* entry = reinterpret_cast<const char*>(line);
    for (size_t at = 0; at < sizeof(TConcordanceEntry); at += 64)
        __builtin_prefetch(entry + at);
}
void PrefetchLine(TConcordanceList& lines, int32_t row) { PrefetchEntry(lines.Line(row)); }

// The lines ahead whose texts are asked for, around the words of L5 .. R5: their records were
// asked for two lines before, so they are likely at hand. A hint only.
constexpr int32_t kTextsAhead = 2;
// Units on each side of the node asked for when L5 or R5 has no word.
constexpr int32_t kUnitsAround = 40;
void PrefetchText(const TPhraselEntryRec& line) {
    const TSortInfoRec& first = line.fixed_sort_positions.front();
    const TSortInfoRec& last = line.fixed_sort_positions.back();
    const int32_t from = line.midpoint + (first.word_length > 0 ? first.start_position : -kUnitsAround);
    const int32_t to =
        line.midpoint + (last.word_length > 0 ? last.start_position + last.word_length : kUnitsAround);
    line.conc_line.Prefetch(static_cast<size_t>(std::max(from, 0)), static_cast<size_t>(std::max(to, 0)));
}
void PrefetchText(TConcordanceList& lines, int32_t row) { PrefetchText(lines.Line(row)->data()); }

// Walks the undeleted lines in row order while the stop level is below 2, with the overall
// percentage every kDerivedListProgressLines lines and a yield before each line; count_line(line,
// row) for each. True when it went through every line.
template <class TCountLine>
bool WalkLines(TConcordanceList& lines, bool hint_texts, TCountLine&& count_line, int32_t first = 0,
               int32_t end = INT32_MAX) {
    const int32_t count = lines.Count();
    for (int32_t row = first; row < std::min(count, end); ++row) {
        if (panic_mode() >= kStopLevel)
            return false;
        // A yield may have taken lines out (the list is the user's meanwhile).
        if (row >= lines.Count())
            return false;
        if (lines.GetDeleted(row))
            continue;
        if (row % kDerivedListProgressLines == 0)
            ProgressObject().OverallPercent(PercentOf(row, count));
        MyYieldProcess();
        if (row >= lines.Count())
            return false;
        if (row + kLinesAhead < lines.Count())
            PrefetchLine(lines, row + kLinesAhead);
        if (hint_texts && row + kTextsAhead < lines.Count())
            PrefetchText(lines, row + kTextsAhead);
        count_line(lines.Line(row)->data(), row);
    }
    return true;
}

// Empties list but for its headings, gives it the lines' Unicode flag and clears its work-done
// flag.
void StartDerivedList(TQBBaseList& list, TConcordanceList& lines, bool& work_done) {
    work_done = false;
    list.ClearButNotGridHeadings();
    list.SetUnicode(lines.OperatingInUnicode());
}

void AddCodes(TDerivedCodes& all, TDerivedCodes codes) {
    if (codes.lowest > codes.highest)
        return;
    if (all.lowest > all.highest) {
        all = codes;
    } else {
        all.lowest = std::min(all.lowest, codes.lowest);
        all.highest = std::max(all.highest, codes.highest);
    }
}

// The codes all lists read of a line, the union of theirs. A list whose codes lie within bounds
// of its own (CodesAtMost) comes after the others and is not asked when they read those bounds
// already (the collocates' span within the patterns' L5 .. R5): its codes could not widen them.
TDerivedCodes CodesOfAll(std::span<TDerivedListCounting* const> lists, const TPhraselEntryRec& line) {
    constexpr size_t kBoundedKept = 4;
    const TDerivedListCounting* bounded[kBoundedKept];
    TDerivedCodes bounds[kBoundedKept];
    size_t held = 0;
    TDerivedCodes all;
    for (const TDerivedListCounting* counting : lists) {
        const TDerivedCodes most = counting->CodesAtMost();
        if ((most.lowest > 0 || most.highest < TDerivedWordIds::kMaxCodes - 1) && held < kBoundedKept) {
            bounded[held] = counting;
            bounds[held++] = most;
        } else {
            AddCodes(all, counting->CodesOf(line));
        }
    }
    for (size_t i = 0; i < held; ++i) {
        const TDerivedCodes most = bounds[i];
        if (most.lowest > most.highest ||
            (all.lowest <= all.highest && all.lowest <= most.lowest && most.highest <= all.highest))
            continue;
        AddCodes(all, bounded[i]->CodesOf(line));
    }
    return all;
}

// Takes the words of line at the codes all lists read (as they were cut a line ahead when line was
// the one prepared).
void TakeWordsOf(std::span<TDerivedListCounting* const> lists, const TPhraselEntryRec& line, TDerivedWordIds& words) {
    if (words.SetPreparedLine(line))
        return;
    const TDerivedCodes codes = CodesOfAll(lists, line);
    words.SetLine(line, codes.lowest, codes.highest);
}

// Cuts next (when there is one and it has text), the line whose words are taken next, a line ahead
// (TDerivedWordIds::PrepareLine). Only where nothing may change next before it is taken: no yield
// between lets the user act.
void PrepareWordsOf(std::span<TDerivedListCounting* const> lists, const TPhraselEntryRec* next,
                    TDerivedWordIds& words) noexcept {
    if (!next || next->conc_line.empty())
        return;
    try {
        const TDerivedCodes codes = CodesOfAll(lists, *next);
        words.PrepareLine(*next, codes.lowest, codes.highest);
    } catch (...) {
        // A hint only.
    }
}

// The undeleted line of row, when row < end; else none.
const TPhraselEntryRec* LineToPrepare(TConcordanceList& lines, int32_t row, int32_t end) {
    if (row >= std::min(end, lines.Count()) || lines.GetDeleted(row))
        return nullptr;
    return &lines.Line(row)->data();
}

// Counts line, whose words words holds, in every list: each list's memory hinted first, so that
// the misses overlap.
void CountInEach(std::span<TDerivedListCounting* const> lists, const TPhraselEntryRec& line,
                 const TDerivedWordIds& words) {
    for (const TDerivedListCounting* counting : lists)
        counting->HintLine(words);
    for (TDerivedListCounting* counting : lists)
        counting->CountLine(line, words);
}

// With several run threads the words of the lines are taken as ids on helper threads, a window
// of rows at a time, the next window while the walk counts the lines of the one before: each
// helper takes a stretch of the window into a TDerivedWordIds of its own, kept over the windows,
// so that its ids are its own; the walk gives each of a helper's ids the walk's id of its text the
// first time a counted line uses it, in the order of the line's words. That is the order in which
// one walk would first meet the texts (without the lemma list a form stands for one text, at the
// node and elsewhere), so every word gets the id one walk gives it. A helper hands over the texts
// of the ids it gave in a window with the window, so that the walk never reads a helper's table.
// The helpers only read the lines, and when a yield may let the user act (and change them, the
// window's yield hook) only while the walk waits for their window, which is then taken when the
// walk reaches it; a hook that only looks for a stop (a command-line tool's) leaves them ahead.
// A line whose words were not taken (a helper's failure, a line not the one taken) has them taken
// on the walk's thread, where any failure is reported as one walk reports it.
constexpr int32_t kRowsPerTakerStretch = 4096;
// Two helpers nearly keep a window ahead of the walk (a helper takes a line's words in some twice
// the time the walk counts it); each one more keeps a table of forms of its own (with four, some
// 90 bytes more a line at the peak of a run of a frequent word) and has its ids mapped again on the walk's
// thread.
constexpr int32_t kMostTakers = 2;
// The lines ahead of the one mapped whose ids' memory is asked for.
constexpr size_t kMappedAhead = 2;

class TLineWordTakers {
public:
    TLineWordTakers(TConcordanceList& lines, std::span<TDerivedListCounting* const> lists,
                    const TDerivedWordsSettings& how, int32_t helpers)
        : fLines(lines), fLists(lists), fTakers(static_cast<size_t>(helpers)), fAhead(!YieldsLetTheUserAct()) {
        for (TTaker& taker : fTakers)
            taker.words = std::make_unique<TDerivedWordIds>(lines, how.case_sensitive, how.lcid, how.using_lemmas);
        fThreads.reserve(fTakers.size());
        for (size_t k = 0; k < fTakers.size(); ++k)
            fThreads.emplace_back([this, k] { Serve(k); });
    }
    // Waits for a window being taken; the lists may change once it returns.
    ~TLineWordTakers() {
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fDone.wait(lock, [&] { return fPending == 0; });
            fEnding = true;
        }
        fStart.notify_all();
        fThreads.clear();
    }
    TLineWordTakers(const TLineWordTakers&) = delete;
    TLineWordTakers& operator=(const TLineWordTakers&) = delete;

    // Gives words the words of line (at row) as a helper took them, in words' own ids; False when
    // they were not taken (the caller takes them).
    bool SetLine(int32_t row, const TPhraselEntryRec& line, TDerivedWordIds& words) {
        if (row < fCurrent.first || row >= fCurrent.end) {
            if (fInFlight)
                FinishWindow(words);
            if (row < fCurrent.first || row >= fCurrent.end) {
                StartWindow(row);
                FinishWindow(words);
            }
            if (fAhead && fCurrent.end < fLines.Count())
                StartWindow(fCurrent.end);
        }
        const int32_t at = row - fCurrent.first;
        TTaker& taker = fTakers[static_cast<size_t>(at / kRowsPerTakerStretch)];
        const TWindow& window = taker.windows[fCurrent.buffer];
        const auto i = static_cast<size_t>(at % kRowsPerTakerStretch);
        if (i >= window.taken.size() || window.taken[i].line != &line || window.taken[i].count < 0)
            return false;
        const TTaken& taken = window.taken[i];
        fMapped.resize(static_cast<size_t>(taken.count));
        for (int32_t j = 0; j < taken.count; ++j) {
            const int32_t own = window.ids[taken.offset + static_cast<size_t>(j)];
            int32_t id = -1;
            if (own >= 0) {
                int32_t& known = taker.id_of[static_cast<size_t>(own)];
                if (known < 0) {
                    const auto from = static_cast<size_t>(taker.text_ends[static_cast<size_t>(own)]);
                    const auto to = static_cast<size_t>(taker.text_ends[static_cast<size_t>(own) + 1]);
                    known = words.IdOfText(UnicodeStringView(taker.texts).substr(from, to - from),
                                           taker.hashes[static_cast<size_t>(own)]);
                }
                id = known;
            }
            fMapped[static_cast<size_t>(j)] = id;
        }
        words.SetLineIds(taken.lowest, fMapped);
        // The walk's ids of the words of a line a few ahead are asked for (a rare word's is a miss),
        // and for a word the walk has not given an id yet, where its text will be looked for.
        if (const size_t ahead = i + kMappedAhead; ahead < window.taken.size()) {
            const TTaken& next = window.taken[ahead];
            for (int32_t j = 0; j < next.count; ++j)
                if (const int32_t own = window.ids[next.offset + static_cast<size_t>(j)]; own >= 0) {
                    __builtin_prefetch(&taker.id_of[static_cast<size_t>(own)]);
                    if (taker.id_of[static_cast<size_t>(own)] < 0)
                        words.PrefetchText(taker.hashes[static_cast<size_t>(own)]);
                }
        }
        return true;
    }

private:
    struct TTaken {
        const TPhraselEntryRec* line = nullptr;
        int32_t lowest = 0;
        // The ids at lowest .. lowest + count - 1; -1: not taken.
        int32_t count = -1;
        size_t offset = 0;
    };
    // What a helper took of one window: its lines, and the texts of the ids it gave first there.
    struct TWindow {
        std::vector<TTaken> taken;
        std::vector<int32_t> ids;
        UnicodeString new_texts;
        std::vector<uint32_t> new_ends;
        std::vector<uint64_t> new_hashes;
    };
    struct TTaker {
        // The helper's own.
        std::unique_ptr<TDerivedWordIds> words;
        TWindow windows[2];
        // The walk's: the texts of the helper's ids as handed over, and the walk's id of each,
        // -1 until a counted line used it.
        UnicodeString texts;
        std::vector<uint32_t> text_ends{0};
        std::vector<uint64_t> hashes;
        std::vector<int32_t> id_of;
    };
    struct TRows {
        int32_t first = 0;
        int32_t end = 0;
        int32_t buffer = 0;
        // Whether the window reaches the last line held when the walk's thread started it (the
        // helpers read no count of the lines themselves): a helper lets its words go after it.
        bool last = false;
    };

    void Serve(size_t k) {
        MarkThisThreadAsWorker();
        uint64_t seen = 0;
        for (;;) {
            TRows rows;
            {
                std::unique_lock<std::mutex> lock(fMutex);
                fStart.wait(lock, [&] { return fEnding || fWindow != seen; });
                if (fEnding)
                    return;
                seen = fWindow;
                rows = fTaking;
            }
            Take(k, rows);
            {
                const std::lock_guard<std::mutex> lock(fMutex);
                if (--fPending == 0)
                    fDone.notify_all();
            }
        }
    }

    void StartWindow(int32_t first) {
        TRows rows;
        rows.first = first;
        rows.end = static_cast<int32_t>(std::min<int64_t>(
            fLines.Count(),
            first + static_cast<int64_t>(kRowsPerTakerStretch) * static_cast<int64_t>(fTakers.size())));
        rows.buffer = 1 - fCurrent.buffer;
        rows.last = rows.end >= fLines.Count();
        {
            const std::lock_guard<std::mutex> lock(fMutex);
            fTaking = rows;
            fPending = static_cast<int32_t>(fThreads.size());
            ++fWindow;
        }
        fInFlight = true;
        fStart.notify_all();
    }

    // Waits for the window being taken and makes it the current one; the texts the helpers gave
    // ids first there that the walk's words already hold get their ids at once (FindKnownTexts).
    void FinishWindow(const TDerivedWordIds& words) {
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fDone.wait(lock, [&] { return fPending == 0; });
            fCurrent = fTaking;
        }
        fInFlight = false;
        for (TTaker& taker : fTakers) {
            const TWindow& window = taker.windows[fCurrent.buffer];
            const auto base = static_cast<uint32_t>(taker.texts.size());
            const size_t first_new = taker.id_of.size();
            taker.texts += window.new_texts;
            for (const uint32_t end : window.new_ends)
                taker.text_ends.push_back(base + end);
            taker.hashes.insert(taker.hashes.end(), window.new_hashes.begin(), window.new_hashes.end());
            taker.id_of.resize(taker.text_ends.size() - 1, -1);
            FindKnownTexts(taker, first_new, words);
        }
    }

    // The walk's ids of the helper's texts from first on that the walk's words hold: an id given
    // before is the one the walk would find for the text when a line first uses it, so it is
    // taken now, in batches whose misses overlap (the slots, then the entries, then the characters
    // asked for a batch at a time), rather than one look-up at a time while the lines are counted.
    // The others stay -1 and get their ids in the order the lines use them, as one walk gives them.
    static void FindKnownTexts(TTaker& taker, size_t first, const TDerivedWordIds& words) {
        constexpr size_t kBatch = 32;
        const size_t end = taker.id_of.size();
        for (size_t from = first; from < end; from += kBatch) {
            const size_t to = std::min(end, from + kBatch);
            for (size_t own = from; own < to; ++own)
                words.PrefetchText(taker.hashes[own]);
            for (size_t own = from; own < to; ++own)
                words.PrefetchTextEntry(taker.hashes[own]);
            for (size_t own = from; own < to; ++own)
                words.PrefetchTextUnits(taker.hashes[own]);
            for (size_t own = from; own < to; ++own) {
                const auto begin = static_cast<size_t>(taker.text_ends[own]);
                const auto size = static_cast<size_t>(taker.text_ends[own + 1]) - begin;
                taker.id_of[own] =
                    words.FindText(UnicodeStringView(taker.texts).substr(begin, size), taker.hashes[own]);
            }
        }
    }

    // Helper k takes the words of its stretch of the window (nothing after a failure).
    void Take(size_t k, const TRows& rows) {
        TTaker& taker = fTakers[k];
        TWindow& window = taker.windows[rows.buffer];
        window.taken.clear();
        window.ids.clear();
        window.new_texts.clear();
        window.new_ends.clear();
        window.new_hashes.clear();
        // The helper's words went with the lines' last window: a window asked for after it (lines
        // added since, or the walk gone back) is left to the walk's thread.
        if (!taker.words)
            return;
        const size_t known = taker.words->Size();
        const int64_t from = static_cast<int64_t>(rows.first) + static_cast<int64_t>(k) * kRowsPerTakerStretch;
        const int64_t to = std::min<int64_t>(rows.end, from + kRowsPerTakerStretch);
        try {
            for (int64_t r = from; r < to; ++r) {
                const auto row = static_cast<int32_t>(r);
                const TPhraselEntryRec& line = fLines.Line(row)->data();
                TTaken& taken = window.taken.emplace_back();
                taken.line = &line;
                if (fLines.GetDeleted(row) || line.conc_line.empty())
                    continue;
                const TDerivedCodes codes = CodesOfAll(fLists, line);
                taker.words->SetLine(line, codes.lowest, codes.highest);
                taken.lowest = codes.lowest;
                taken.offset = window.ids.size();
                for (int32_t p = codes.lowest; p <= codes.highest; ++p)
                    window.ids.push_back(taker.words->WordId(p));
                taken.count = std::max(codes.highest - codes.lowest + 1, 0);
            }
        } catch (...) {
            // The line that failed and those after it are taken on the walk's thread.
            if (!window.taken.empty())
                window.taken.back().count = -1;
        }
        try {
            // Each text's hash is worked out here, so that the walk's thread only looks it up.
            for (size_t id = known; id < taker.words->Size(); ++id) {
                const UnicodeStringView text = taker.words->Text(static_cast<int32_t>(id));
                window.new_texts += text;
                window.new_ends.push_back(static_cast<uint32_t>(window.new_texts.size()));
                window.new_hashes.push_back(TDerivedWordIds::TextHash(text));
            }
        } catch (...) {
            // Without the texts of its ids none of the window's lines can be used.
            window.taken.clear();
            window.new_ends.resize(taker.words->Size() - known, static_cast<uint32_t>(window.new_texts.size()));
            // Every padded id gets the hash of the text its ends give it, as the walk would work it out.
            const size_t hashed = window.new_hashes.size();
            window.new_hashes.resize(window.new_ends.size());
            for (size_t i = hashed; i < window.new_ends.size(); ++i) {
                const uint32_t begin = i == 0 ? 0 : window.new_ends[i - 1];
                window.new_hashes[i] = TDerivedWordIds::TextHash(
                    UnicodeStringView(window.new_texts).substr(begin, window.new_ends[i] - begin));
            }
        }
        // After the last window the helper's forms and texts are not looked up again: they go
        // now rather than with the walk's end, which the lists' tables reach at their largest.
        if (rows.last) {
            taker.words.reset();
            ReleaseKeptLargeTables();
        }
    }

    TConcordanceList& fLines;
    std::span<TDerivedListCounting* const> fLists;
    std::vector<TTaker> fTakers;
    // The next window is taken while the walk counts the lines of one (no yield lets the user act).
    bool fAhead;
    // The window whose lines are counted (the walk's), the one being taken.
    TRows fCurrent;
    bool fInFlight = false;
    std::vector<int32_t> fMapped;
    std::mutex fMutex;
    std::condition_variable fStart;
    std::condition_variable fDone;
    TRows fTaking;
    uint64_t fWindow = 0;
    int32_t fPending = 0;
    bool fEnding = false;
    std::vector<std::jthread> fThreads;
};

// The helpers that take the words of rows lines, when the run threads are several and the lines
// enough.
std::unique_ptr<TLineWordTakers> MakeTakers(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines,
                                            const TDerivedWordsSettings& how, int64_t rows) {
    const int32_t threads = RunThreads();
    if (threads >= 3 && !how.using_lemmas && rows >= 2 * kRowsPerTakerStretch)
        return std::make_unique<TLineWordTakers>(lines, lists, how, std::clamp(threads - 1, 2, kMostTakers));
    return nullptr;
}

// ---- The walk in stretches ----------------------------------------------------------------------

// With several run threads, many lines and no lemma list, the lines from the walk's row on are cut
// into stretches, each cut where the text changes, so that every text lies in one stretch. The
// first stretch is walked on the walk's thread as before (its yields and percentages); each other
// is counted on a thread of its own by a part of every list (MakePart) from word ids of its own.
// The parts are then merged into the lists in the order of the stretches (MergePart), each part's
// ids given the walk's ids of their texts in the order the part first met them, which is the order
// one walk first meets the texts of that stretch that none before it held: the walk's ids are those
// of one walk, and each list comes out as one walk makes it. A stretch is merged only when all the
// lines up to its end are in text order (the texts of the stretches are then apart) and its part
// went through it; from the first that is not, the lines are walked on the walk's thread as before.
// A yield hook that lets the user act (the lines are the user's meanwhile) keeps the one walk.
// Each part starts with empty tables (every word of its stretch new to it) and is merged at the
// end: only long stretches, and at least three of them, gain more than that costs.
constexpr int64_t kLinesPerWalkStretch = 65536;
constexpr int32_t kFewestWalkStretches = 3;
constexpr int32_t kMostWalkStretches = 16;
std::atomic<int64_t> gLinesPerWalkStretch{kLinesPerWalkStretch};

struct TWalkStretch {
    int32_t first = 0;
    int32_t end = 0;
    std::unique_ptr<TDerivedWordIds> words;
    std::vector<std::unique_ptr<TDerivedListPart>> parts;
    // Of its undeleted lines: whether there were any, in text order, the first and last text.
    bool any_line = false;
    bool in_text_order = true;
    int32_t first_text = 0;
    int32_t last_text = 0;
    bool complete = false;
};

// The text of the last undeleted line before row; none: INT32_MIN.
int32_t TextBefore(TConcordanceList& lines, int32_t row) {
    for (int32_t r = row - 1; r >= 0; --r)
        if (!lines.GetDeleted(r))
            return lines.Line(r)->data().filename_num;
    return INT32_MIN;
}

// The first row from row on (up to end) whose line is undeleted and of a text other than that of
// the undeleted line before it.
int32_t CutAtText(TConcordanceList& lines, int32_t row, int32_t end) {
    const int32_t text = TextBefore(lines, row);
    while (row < end && (lines.GetDeleted(row) || lines.Line(row)->data().filename_num == text))
        ++row;
    return row;
}

// A stretch counted by its parts on a thread of its own (no yield, no progress; a stop ends it
// unfinished).
void CountStretch(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines, TWalkStretch& stretch) {
    for (int32_t row = stretch.first; row < stretch.end; ++row) {
        if ((row - stretch.first) % kDerivedListProgressLines == 0 && panic_mode() >= kStopLevel)
            return;
        if (lines.GetDeleted(row))
            continue;
        if (row + kLinesAhead < stretch.end)
            PrefetchLine(lines, row + kLinesAhead);
        if (row + kTextsAhead < stretch.end)
            PrefetchText(lines, row + kTextsAhead);
        const TPhraselEntryRec& line = lines.Line(row)->data();
        if (!stretch.any_line) {
            stretch.any_line = true;
            stretch.first_text = line.filename_num;
        } else if (line.filename_num < stretch.last_text) {
            stretch.in_text_order = false;
        }
        stretch.last_text = line.filename_num;
        if (line.conc_line.empty())
            continue;
        TakeWordsOf(lists, line, *stretch.words);
        PrepareWordsOf(lists, LineToPrepare(lines, row + 1, stretch.end), *stretch.words);
        for (const std::unique_ptr<TDerivedListPart>& part : stretch.parts)
            part->CountLine(line, *stretch.words);
    }
    stretch.complete = true;
}

// What the lines before the walk's row were: in text order, and the text of the last.
struct TOrderBefore {
    bool in_text_order = true;
    int32_t last_text = INT32_MIN;
};

// The walk in stretches from row first (see above), when it applies: the row from which the lines
// are still to be walked as one walk (the lines' count when every stretch was merged), or -1 when
// the walk of the first stretch stopped. each_line sees each undeleted line of the first stretch
// as WalkTogether's; each_merged(end, last_text) is told each stretch merged (its end, the text of
// its last undeleted line or INT32_MIN). nullopt: not in stretches, nothing walked.
template <class TEachLine, class TEachMerged>
std::optional<int32_t> WalkInStretches(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines,
                                       const TDerivedWordsSettings& how, TDerivedWordIds& words, int32_t first,
                                       TOrderBefore before, TEachLine&& each_line, TEachMerged&& each_merged) {
    const int64_t rows = static_cast<int64_t>(lines.Count()) - first;
    const int64_t per_stretch = gLinesPerWalkStretch.load(std::memory_order_relaxed);
    if (how.using_lemmas || !before.in_text_order || RunThreads() < kFewestWalkStretches ||
        rows < kFewestWalkStretches * per_stretch || YieldsLetTheUserAct())
        return std::nullopt;
    const int32_t count = StretchesFor(rows, per_stretch, kMostWalkStretches);
    if (count < kFewestWalkStretches)
        return std::nullopt;
    std::vector<TWalkStretch> stretches(static_cast<size_t>(count));
    for (size_t k = 1; k < stretches.size(); ++k) {
        TWalkStretch& stretch = stretches[k];
        stretch.words = std::make_unique<TDerivedWordIds>(lines, how.case_sensitive, how.lcid, how.using_lemmas);
        for (const TDerivedListCounting* counting : lists) {
            std::unique_ptr<TDerivedListPart> part = counting->MakePart(*stretch.words);
            if (!part)
                return std::nullopt;
            stretch.parts.push_back(std::move(part));
        }
    }
    const int32_t end = lines.Count();
    stretches[0].first = first;
    // The first stretch counts on tables the walk has filled (and with the lists' own helpers): it
    // takes the lines of two others.
    for (size_t k = 1; k < stretches.size(); ++k) {
        const int32_t cut = static_cast<int32_t>(first + rows * static_cast<int64_t>(k + 1) / (count + 1));
        stretches[k].first = CutAtText(lines, std::max(cut, stretches[k - 1].first), end);
        stretches[k - 1].end = stretches[k].first;
    }
    stretches.back().end = end;

    // The first stretch on this thread, as the one walk counts it.
    TWalkStretch& own = stretches[0];
    own.in_text_order = before.in_text_order;
    own.last_text = before.last_text;
    bool walked = false;
    RunStretchesOnThreads(count, [&](int32_t k) {
        if (k > 0) {
            try {
                CountStretch(lists, lines, stretches[static_cast<size_t>(k)]);
            } catch (...) {
                // Its lines are walked again as one walk, where a failure is reported as there.
                stretches[static_cast<size_t>(k)].complete = false;
            }
            return;
        }
        walked = WalkLines(
            lines, true,
            [&](const TPhraselEntryRec& line, int32_t row) {
                each_line(line, row);
                if (line.filename_num < own.last_text)
                    own.in_text_order = false;
                own.last_text = line.filename_num;
                if (line.conc_line.empty())
                    return;
                TakeWordsOf(lists, line, words);
                // The yields here only look for a stop (the walk in stretches needs that).
                PrepareWordsOf(lists, LineToPrepare(lines, row + 1, own.end), words);
                CountInEach(lists, line, words);
            },
            own.first, own.end);
    });
    if (!walked)
        return -1;
    // A yield may have taken lines out.
    if (lines.Count() != end)
        return std::min(own.end, lines.Count());
    // The stretches merged: those from the second on whose parts went through them and whose lines
    // are in text order after all those before them.
    size_t merged = 1;
    for (int32_t last_text = own.last_text; merged < stretches.size(); ++merged) {
        const TWalkStretch& stretch = stretches[merged];
        if (!stretch.complete || !own.in_text_order || !stretch.in_text_order ||
            (stretch.any_line && stretch.first_text < last_text))
            break;
        if (stretch.any_line)
            last_text = stretch.last_text;
    }
    // Every stretch or none: a list that counts texts by pairs (lines out of text order somewhere)
    // keeps only a part's last text of a word, so lines after a merged stretch may count one of
    // its texts again.
    if (merged < stretches.size())
        return own.end;
    // The walk's id of each part's id: first those of texts the walk already gave (on threads, the
    // walk's table only read), then the rest given in the order of the stretches, each part's in
    // the order it met them.
    std::vector<std::vector<int32_t>> ids(merged);
    RunStretchesOnThreads(static_cast<int32_t>(merged) - 1, [&](int32_t j) {
        const TWalkStretch& stretch = stretches[static_cast<size_t>(j) + 1];
        std::vector<int32_t>& of = ids[static_cast<size_t>(j) + 1];
        of.resize(stretch.words->Size());
        for (size_t id = 0; id < of.size(); ++id)
            of[id] = words.FindText(stretch.words->Text(static_cast<int32_t>(id)));
    });
    for (size_t k = 1; k < merged; ++k)
        for (size_t id = 0; id < ids[k].size(); ++id)
            if (ids[k][id] < 0)
                ids[k][id] = words.IdOfText(stretches[k].words->Text(static_cast<int32_t>(id)));
    // Each list merges the parts in their order, the lists side by side (each touches only its own
    // counts; the walk's words are only read now).
    RunStretchesOnThreads(static_cast<int32_t>(lists.size()), [&](int32_t i) {
        TDerivedListCounting& counting = *lists[static_cast<size_t>(i)];
        for (size_t k = 1; k < merged; ++k)
            counting.MergePart(*stretches[k].parts[static_cast<size_t>(i)], *stretches[k].words, ids[k]);
    });
    int32_t resume = own.end;
    for (size_t k = 1; k < merged; ++k) {
        TWalkStretch& stretch = stretches[k];
        resume = stretch.end;
        each_merged(stretch.end, stretch.any_line ? stretch.last_text : INT32_MIN);
        stretch.parts.clear();
        stretch.words.reset();
    }
    return resume;
}

// The shared walk from row first: in stretches on several threads where it applies
// (WalkInStretches), else, or from where the stretches end, with several run threads and enough
// lines the words are taken on helpers (TLineWordTakers); each undeleted line is seen by
// each_line (or, merged from a stretch, its end by each_merged), then counted by every list when it
// has text. True when it went through every line.
template <class TEachLine, class TEachMerged>
bool WalkTogether(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines,
                  const TDerivedWordsSettings& how, TDerivedWordIds& words, int32_t first, TOrderBefore before,
                  TEachLine&& each_line, TEachMerged&& each_merged) {
    if (const std::optional<int32_t> resume =
            WalkInStretches(lists, lines, how, words, first, before, each_line, each_merged)) {
        if (*resume < 0)
            return false;
        first = *resume;
    }
    const std::unique_ptr<TLineWordTakers> takers = MakeTakers(lists, lines, how, lines.Count() - first);
    // The next line's words are cut a line ahead when the yields between lines only look for a stop.
    const bool prepare = !takers && !YieldsLetTheUserAct();
    return WalkLines(
        lines, !takers,
        [&](const TPhraselEntryRec& line, int32_t row) {
            each_line(line, row);
            if (line.conc_line.empty())
                return;
            if (!takers || !takers->SetLine(row, line, words))
                TakeWordsOf(lists, line, words);
            if (prepare)
                PrepareWordsOf(lists, LineToPrepare(lines, row + 1, INT32_MAX), words);
            CountInEach(lists, line, words);
        },
        first);
}

// What follows the shared walk: every list told the walk ended, then finished in its order (see
// ComputeDerivedListsTogether); failure is the walk's, if any.
void FinishTogether(std::span<TDerivedListCounting* const> lists, std::unique_ptr<TDerivedWordIds>& words,
                    bool walked, std::exception_ptr failure, const std::function<void(size_t)>& finished,
                    const std::function<void()>& meanwhile) {
    // The helpers' tables of forms, freed with them, go back to the system rather than wait for
    // tables of their size that are not made again.
    ReleaseKeptLargeTables();
    for (TDerivedListCounting* counting : lists) {
        try {
            counting->WalkEnded();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // The caller's other work, before the finish of a last list that goes on alone (not after a
    // failure); its own failure is held apart until every list is finished.
    std::exception_ptr meanwhile_failure;
    bool meanwhile_ran = false;
    // Each list's rows are made in its own finish, which runs whatever came before; the words go
    // once no list that is still to finish needs them.
    size_t words_needed = lists.size();
    for (size_t i = 0; i < lists.size(); ++i) {
        TDerivedListCounting& counting = *lists[i];
        if (meanwhile && i + 1 == lists.size() && counting.GoesOnAlone()) {
            meanwhile_ran = true;
            if (!failure) {
                try {
                    meanwhile();
                } catch (...) {
                    meanwhile_failure = std::current_exception();
                }
            }
        }
        bool needs_words = true;
        const auto words_done = [&] {
            if (needs_words && --words_needed == 0)
                words.reset();
            needs_words = false;
        };
        try {
            ProgressObject().ProgressShortMessage(counting.WorkName());
            counting.Finish(words_done);
            words_done();
            counting.WorkDone() = !failure && walked && panic_mode() < kStopLevel;
            if (finished)
                finished(i);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    words.reset();
    ReleaseKeptLargeTables();
    if (failure) {
        ClearShortMessageAfterFailure();
        std::rethrow_exception(failure);
    }
    ProgressObject().ProgressShortMessage(u"");
    ProgressObject().ClearBarsOnly();
    // Not run before a finish: after the lists, as the caller would run it.
    if (meanwhile && !meanwhile_ran)
        meanwhile();
    if (meanwhile_failure)
        std::rethrow_exception(meanwhile_failure);
}

} // namespace

bool ComputeDerivedList(TQBBaseList& list, TConcordanceList& lines, UnicodeStringView work_name,
                        bool& work_done, const TDerivedListSteps& steps) {
    StartDerivedList(list, lines, work_done);
    ProgressObject().ProgressShortMessage(work_name);

    bool walked = false;
    try {
        if (steps.prepare)
            steps.prepare();
        walked = WalkLines(lines, steps.words_of_lines, [&](const TPhraselEntryRec& line, int32_t row) {
            if (steps.count_line)
                steps.count_line(line, row);
        });
    } catch (...) {
        // What was counted still becomes rows; the first failure is the one reported.
        try {
            if (steps.finish)
                steps.finish();
        } catch (...) {
        }
        ClearShortMessageAfterFailure();
        throw;
    }
    if (steps.finish)
        steps.finish();
    ProgressObject().ProgressShortMessage(u"");
    // A stop that came during the last line's yield or the finishing step ends it unfinished too.
    work_done = walked && panic_mode() < kStopLevel;
    return work_done;
}

bool ComputeDerivedList(TDerivedListCounting& counting, TConcordanceList& lines) {
    std::unique_ptr<TDerivedWordIds> words;
    TDerivedListSteps steps;
    steps.prepare = [&] {
        const TDerivedWordsSettings how = counting.WordsSettings();
        words = std::make_unique<TDerivedWordIds>(lines, how.case_sensitive, how.lcid, how.using_lemmas);
        counting.PrepareList();
        counting.Prepare(*words);
    };
    steps.count_line = [&](const TPhraselEntryRec& line, int32_t /*row*/) {
        if (line.conc_line.empty())
            return;
        const TDerivedCodes codes = counting.CodesOf(line);
        words->SetLine(line, codes.lowest, codes.highest);
        counting.HintLine(*words);
        counting.CountLine(line, *words);
    };
    steps.finish = [&] { counting.Finish([&] { words.reset(); }); };
    steps.words_of_lines = true;
    return ComputeDerivedList(counting.List(), lines, counting.WorkName(), counting.WorkDone(), steps);
}

void ComputeDerivedListsTogether(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines,
                                 UnicodeStringView walk_name, const std::function<void(size_t)>& finished,
                                 const std::function<void()>& meanwhile) {
    if (lists.empty()) {
        if (meanwhile)
            meanwhile();
        return;
    }
    const TDerivedWordsSettings how = lists.front()->WordsSettings();
    const bool alike = std::all_of(lists.begin(), lists.end(), [&](const TDerivedListCounting* counting) {
        return counting->WordsSettings() == how;
    });
    if (!alike) {
        for (size_t i = 0; i < lists.size(); ++i) {
            ComputeDerivedList(*lists[i], lines);
            if (finished)
                finished(i);
        }
        ProgressObject().ClearBarsOnly();
        if (meanwhile)
            meanwhile();
        return;
    }

    for (TDerivedListCounting* counting : lists)
        StartDerivedList(counting->List(), lines, counting->WorkDone());
    ProgressObject().ProgressShortMessage(walk_name);
    std::unique_ptr<TDerivedWordIds> words;
    bool walked = false;
    std::exception_ptr failure;
    try {
        words = std::make_unique<TDerivedWordIds>(lines, how.case_sensitive, how.lcid, how.using_lemmas);
        for (TDerivedListCounting* counting : lists) {
            counting->PrepareList();
            counting->Prepare(*words);
        }
        walked = WalkTogether(lists, lines, how, *words, 0, TOrderBefore{}, [](const TPhraselEntryRec&, int32_t) {},
                              [](int32_t, int32_t) {});
    } catch (...) {
        failure = std::current_exception();
    }
    FinishTogether(lists, words, walked, failure, finished, meanwhile);
}

// ---- A shared walk begun while the lines are made ------------------------------------------------

TDerivedListsWalk::TDerivedListsWalk(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines,
                                     bool own_thread)
    : fLists(lists), fLines(lines), fRowsAtStart(lines.Count()), fOwnThread(own_thread) {
    try {
        if (lists.empty())
            throw std::logic_error("no lists to walk");
        fHow = lists.front()->WordsSettings();
        for (const TDerivedListCounting* counting : lists)
            if (!(counting->WordsSettings() == fHow))
                throw std::logic_error("lists that take their words differently");
        fWords = std::make_unique<TDerivedWordIds>(lines, fHow.case_sensitive, fHow.lcid, fHow.using_lemmas);
        for (TDerivedListCounting* counting : lists)
            counting->Prepare(*fWords);
    } catch (...) {
        fFailed = true;
    }
}

// ---- The walk ahead on a thread of its own --------------------------------------------------------

// The records a walk's thread took that are kept before they go (so that the handing over stays
// cheap and the records waiting few).
constexpr size_t kRecordsTakenKept = 65536;

struct TDerivedListsWalk::TWalkThread {
    std::mutex mutex;
    // The walk's thread waits for lines, the caller for the walk's thread to hold.
    std::condition_variable wake;
    std::condition_variable idle;
    // The records of the lines handed to it from row first (nullptr: deleted), those up to taken
    // counted or being counted; the end of the rows handed.
    std::vector<const TConcordanceEntry*> rows;
    int32_t first = 0;
    size_t taken = 0;
    int32_t handed_end = 0;
    bool holding = false;
    bool busy = false;
    bool ending = false;
    std::jthread thread;
};

TDerivedListsWalk::~TDerivedListsWalk() { EndWalkAhead(); }

void TDerivedListsWalk::HoldWalkAhead() {
    if (!fThread)
        return;
    std::unique_lock<std::mutex> lock(fThread->mutex);
    fThread->holding = true;
    fThread->idle.wait(lock, [&] { return !fThread->busy; });
}

void TDerivedListsWalk::EndWalkAhead() {
    if (!fThread)
        return;
    {
        const std::lock_guard<std::mutex> lock(fThread->mutex);
        fThread->ending = true;
    }
    fThread->wake.notify_all();
    // A thread that could not be started (the walk then failed) is not joined.
    if (fThread->thread.joinable())
        fThread->thread.join();
    fThread.reset();
    if (fThreadFailed.load(std::memory_order_relaxed))
        fFailed = true;
}

void TDerivedListsWalk::WalkLine(int32_t row, const TConcordanceEntry* entry, const TConcordanceEntry* next) {
    NoteRow(row);
    if (!entry)
        return;
    const TPhraselEntryRec& line = entry->data();
    TrackTextOrder(line);
    if (line.conc_line.empty())
        return;
    TakeWordsOf(fLists, line, *fWords);
    PrepareWordsOf(fLists, next ? &next->data() : nullptr, *fWords);
    CountInEach(fLists, line, *fWords);
}

void TDerivedListsWalk::WalkOnThread() {
    MarkThisThreadAsWorker();
    TWalkThread& own = *fThread;
    std::vector<const TConcordanceEntry*> batch;
    try {
        for (;;) {
            int32_t row = 0;
            {
                std::unique_lock<std::mutex> lock(own.mutex);
                own.busy = false;
                own.idle.notify_all();
                own.wake.wait(lock, [&] { return own.ending || (!own.holding && own.taken < own.rows.size()); });
                if (own.ending)
                    return;
                const size_t n =
                    std::min(own.rows.size() - own.taken, static_cast<size_t>(kDerivedListProgressLines));
                const auto from = own.rows.begin() + static_cast<std::ptrdiff_t>(own.taken);
                batch.assign(from, from + static_cast<std::ptrdiff_t>(n));
                row = own.first + static_cast<int32_t>(own.taken);
                own.taken += n;
                own.busy = true;
            }
            // A stop asked for is the caller's to handle: the walk ahead goes no further.
            if (panic_mode() != 0)
                throw std::runtime_error("stopped");
            for (size_t i = 0; i < batch.size(); ++i) {
                if (i + kLinesAhead < batch.size() && batch[i + kLinesAhead])
                    PrefetchEntry(batch[i + kLinesAhead]);
                if (i + kTextsAhead < batch.size() && batch[i + kTextsAhead])
                    PrefetchText(batch[i + kTextsAhead]->data());
                WalkLine(row + static_cast<int32_t>(i), batch[i], i + 1 < batch.size() ? batch[i + 1] : nullptr);
                fReached = row + static_cast<int32_t>(i) + 1;
            }
        }
    } catch (...) {
        // The walk ahead fails: the lists are made after the lines, as the caller decides.
        fThreadFailed.store(true, std::memory_order_relaxed);
        const std::lock_guard<std::mutex> lock(own.mutex);
        own.busy = false;
        own.ending = true;
        own.idle.notify_all();
    }
}

void TDerivedListsWalk::NoteRow(int32_t row) {
    if (!fAtStartNoted && row >= fRowsAtStart) {
        fInTextOrderAtStart = fInTextOrder;
        fAtStartNoted = true;
    }
}

void TDerivedListsWalk::TrackTextOrder(const TPhraselEntryRec& line) {
    if (line.filename_num < fLastText)
        fInTextOrder = false;
    fLastText = line.filename_num;
}

void TDerivedListsWalk::WalkWhile(const std::function<bool()>& go_on) {
    if (Failed())
        return;
    if (fOwnThread) {
        try {
            if (!fThread) {
                fThread = std::make_unique<TWalkThread>();
                fThread->first = fReached;
                fThread->handed_end = fReached;
                fThread->thread = std::jthread([this] { WalkOnThread(); });
            }
            // The records of the lines added since, read here: the list is this thread's.
            {
                const std::lock_guard<std::mutex> lock(fThread->mutex);
                TWalkThread& own = *fThread;
                // The records taken go (the thread copies each batch it takes).
                if (own.taken == own.rows.size() || own.taken >= kRecordsTakenKept) {
                    own.rows.erase(own.rows.begin(), own.rows.begin() + static_cast<std::ptrdiff_t>(own.taken));
                    own.first += static_cast<int32_t>(own.taken);
                    own.taken = 0;
                }
                for (; own.handed_end < fLines.Count(); ++own.handed_end)
                    own.rows.push_back(fLines.GetDeleted(own.handed_end) ? nullptr : fLines.Line(own.handed_end));
                own.holding = false;
            }
            fThread->wake.notify_all();
        } catch (...) {
            fFailed = true;
        }
        return;
    }
    try {
        while (fReached < fLines.Count()) {
            // A stop asked for is the caller's to handle: the walk ahead goes no further.
            if (panic_mode() != 0) {
                fFailed = true;
                break;
            }
            if (go_on && !go_on())
                break;
            const int32_t end = std::min(fLines.Count(), fReached + kDerivedListProgressLines);
            for (; fReached < end; ++fReached) {
                const int32_t row = fReached;
                if (fLines.GetDeleted(row)) {
                    WalkLine(row, nullptr, nullptr);
                    continue;
                }
                if (row + kLinesAhead < end)
                    PrefetchLine(fLines, row + kLinesAhead);
                if (row + kTextsAhead < end)
                    PrefetchText(fLines, row + kTextsAhead);
                WalkLine(row, fLines.Line(row),
                         row + 1 < end && !fLines.GetDeleted(row + 1) ? fLines.Line(row + 1) : nullptr);
            }
        }
    } catch (...) {
        fFailed = true;
    }
}

bool TDerivedListsWalk::Complete(UnicodeStringView walk_name, const std::function<void(size_t)>& finished,
                                 const std::function<void()>& meanwhile) {
    // The walk's own thread ends after the lines it is at: the rest is walked below.
    EndWalkAhead();
    for (TDerivedListCounting* counting : fLists)
        StartDerivedList(counting->List(), fLines, counting->WorkDone());
    if (fFailed || fReached > fLines.Count())
        return false;
    ProgressObject().ProgressShortMessage(walk_name);
    bool walked = false;
    std::exception_ptr failure;
    try {
        for (TDerivedListCounting* counting : fLists)
            counting->PrepareList();
        walked = WalkTogether(
            fLists, fLines, fHow, *fWords, fReached, TOrderBefore{fInTextOrder, fLastText},
            [&](const TPhraselEntryRec& line, int32_t row) {
                NoteRow(row);
                TrackTextOrder(line);
                fReached = row + 1;
            },
            [&](int32_t end, int32_t last_text) {
                // The stretch's lines were in text order after those before them.
                NoteRow(end - 1);
                if (last_text != INT32_MIN)
                    fLastText = last_text;
                fReached = end;
            });
    } catch (...) {
        failure = std::current_exception();
    }
    // The order of the lines the walk did not come to (a stop, a failure) counts too: the lists
    // were prepared by the order of all of them.
    for (int32_t row = fReached; row < fLines.Count(); ++row) {
        NoteRow(row);
        if (!fLines.GetDeleted(row))
            TrackTextOrder(fLines.Line(row)->data());
    }
    NoteRow(INT32_MAX);
    if (fInTextOrderAtStart != fInTextOrder) {
        ProgressObject().ProgressShortMessage(u"");
        return false;
    }
    FinishTogether(fLists, fWords, walked, failure, finished, meanwhile);
    return true;
}

void SetLinesPerWalkStretchForTests(int64_t lines) {
    gLinesPerWalkStretch.store(lines > 0 ? lines : kLinesPerWalkStretch, std::memory_order_relaxed);
}

// ---- The words of a line ----------------------------------------------------------------------

TDerivedLineWords::TDerivedLineWords(const TConcordanceList& lines, bool case_sensitive, uint32_t lcid,
                                     bool using_lemmas)
    : fLines(lines), fCaseSensitive(case_sensitive), fLCID(lcid), fUsingLemmas(using_lemmas) {}

void TDerivedLineWords::SetLine(const TPhraselEntryRec& line, int32_t lowest, int32_t highest) {
    fLine = &line;
    if (line.conc_line.IsWide()) {
        fText = line.conc_line.View(fBuffer);
        return;
    }
    // The words' characters and one on each side (the cutting looks at the character before the
    // node for a tag); nothing outside them is read.
    const int64_t size = static_cast<int64_t>(line.conc_line.size());
    int64_t from = size;
    int64_t to = 0;
    for (int32_t code = lowest; code <= highest; ++code) {
        const TSortInfoRec s = SortInfoOfCode(line, code);
        if (s.word_length <= 0)
            continue;
        const int64_t start = static_cast<int64_t>(line.midpoint) + s.start_position;
        from = std::min(from, start - 1);
        to = std::max(to, start + s.word_length + 1);
    }
    from = std::clamp<int64_t>(from, 0, size);
    to = std::clamp<int64_t>(to, from, size);
    fBuffer.resize(static_cast<size_t>(size));
    line.conc_line.CopyUnits(static_cast<size_t>(from), static_cast<size_t>(to - from), fBuffer.data() + from);
    fText = fBuffer;
}

UnicodeStringView TDerivedLineWords::Word(int32_t p, bool* is_lemma) {
    return Form(Cut(p), p == kSpanNode, is_lemma);
}

namespace {

// The word at code p as TConcordanceList::WordViewAtPosition cuts it, where that is plain: a code
// of L5 .. R5 but the node (no tag is looked at), a word inside the line whose last unit is an
// ASCII letter or digit (a letter or digit in every locale, so nothing is trimmed at its end).
// False where the general cut must decide.
inline bool PlainWordAt(const TPhraselEntryRec& line, UnicodeStringView text, int32_t p, UnicodeStringView& word) {
    if (p < kSpanL5 || p > kSpanR5 || p == kSpanNode)
        return false;
    const TSortInfoRec& s = line.fixed_sort_positions[static_cast<size_t>(p - kSpanL5)];
    const int64_t e = static_cast<int64_t>(line.midpoint) + s.start_position;
    const int64_t f = e + s.word_length;
    if (s.word_length <= 0 || e < 0 || f >= static_cast<int64_t>(std::min<size_t>(text.size(), INT32_MAX)))
        return false;
    const uint32_t last = text[static_cast<size_t>(f - 1)];
    if (!((last | 0x20u) - 0x61u < 26u || last - 0x30u < 10u))
        return false;
    word = text.substr(static_cast<size_t>(e), static_cast<size_t>(f - e));
    return true;
}

} // namespace

UnicodeStringView TDerivedLineWords::Cut(int32_t p) const {
    if (!fLine)
        return {};
    if (UnicodeStringView word; PlainWordAt(*fLine, fText, p, word))
        return word;
    return fLines.WordViewAtPosition(*fLine, fText, p);
}

UnicodeStringView TDerivedLineWords::Form(UnicodeStringView cut, bool at_node, bool* is_lemma) {
    if (is_lemma)
        *is_lemma = false;
    UnicodeStringView word = cut;
    if (word.empty())
        return word;
    if (!fCaseSensitive) {
        fFolded.assign(word);
        UppercaseInPlaceSimple(fFolded.data(), fFolded.size(), fLCID);
        word = fFolded;
    }
    if (fUsingLemmas && FoundInTheList(kToolConcordance, word, fLines.OperatingInUnicode(), lmsLemmaList, &fHead)) {
        if (is_lemma)
            *is_lemma = true;
        if (!at_node && !fHead.empty()) {
            fHead = fLines.InListsForm(fHead);
            if (!fCaseSensitive)
                UppercaseInPlaceSimple(fHead.data(), fHead.size(), fLCID);
            word = fHead;
        }
    }
    return word;
}

// ---- The words of the lines as numbers ------------------------------------------------------------

TDerivedWordIds::TDerivedWordIds(const TConcordanceList& lines, bool case_sensitive, uint32_t lcid,
                                 bool using_lemmas)
    : fWords{TDerivedLineWords(lines, case_sensitive, lcid, using_lemmas),
             TDerivedLineWords(lines, case_sensitive, lcid, using_lemmas)} {
    fLineWords.reserve(kMaxCodes);
}

inline void TDerivedWordIds::PrepareCut(TCut& cut) {
    const size_t n = cut.text.size();
    if (n > kInlineUnits) {
        std::fill(std::begin(cut.units), std::end(cut.units), u'\0');
        cut.hash = HashOfBytes(cut.text.data(), n * sizeof(char16_t));
        return;
    }
    // The zero-padded units as two integers, read in two pieces of a fixed size (a copy of the
    // length's own size is a call) that may overlap, and put together in registers: read back from
    // the units after overlapping stores, they would wait for the stores to drain.
    const char16_t* from = cut.text.data();
    uint64_t a = 0;
    uint64_t b = 0;
    if (n >= 4) {
        uint64_t last;
        std::memcpy(&a, from, sizeof a);
        std::memcpy(&last, from + n - 4, sizeof last);
        // last holds units n - 4 .. n - 1; units 4 .. n - 1 are its top n - 4.
        b = n > 4 ? last >> (16 * (8 - n)) : 0;
    } else if (n >= 2) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, from, sizeof first);
        std::memcpy(&last, from + n - 2, sizeof last);
        a = first | (uint64_t{last} >> (16 * (4 - n))) << 32;
    } else if (n == 1) {
        a = from[0];
    }
    std::memcpy(cut.units, &a, sizeof a);
    std::memcpy(cut.units + 4, &b, sizeof b);
    uint64_t h = (a ^ (uint64_t{n} << 56)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    h = (h ^ b) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    cut.hash = h;
}

inline bool TDerivedWordIds::SameForm(const TFormSlot& slot, const TCut& cut) const {
    if ((slot.length & ~kLemmaBit) != cut.text.size())
        return false;
    if (cut.text.size() <= kInlineUnits)
        return std::memcmp(slot.units, cut.units, sizeof cut.units) == 0;
    uint32_t offset;
    std::memcpy(&offset, slot.units, sizeof offset);
    return SameRuns(fLongForms.data() + offset, cut.text.data(), cut.text.size());
}

// A form met before is found inline; a new one goes to AddForm (out of line, so that the probe
// saves and restores few registers).
inline const TDerivedWordIds::TFormSlot& TDerivedWordIds::LookUp(const TCut& cut) {
    if (fSlots.empty())
        fSlots.resize(1024);
    const auto tag = static_cast<uint32_t>(cut.hash);
    const size_t mask = fSlots.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
        const TFormSlot& slot = fSlots[at];
        if (slot.length == 0)
            return AddForm(cut, at);
        if (slot.tag == tag && SameForm(slot, cut))
            return slot;
    }
}

const TDerivedWordIds::TFormSlot& TDerivedWordIds::AddForm(const TCut& cut, size_t at) {
    // Its word at the node and elsewhere (the lemma list and the folding consulted once for it).
    const auto tag = static_cast<uint32_t>(cut.hash);
    if (cut.text.size() >= kLemmaBit || fLongForms.size() + cut.text.size() >= 0xFFFFFFFFu)
        throw std::length_error("too many forms to count");
    TFormSlot slot;
    slot.tag = tag;
    bool is_lemma = false;
    TDerivedLineWords& words = fWords[fCurrent];
    slot.at_node = fTexts.Count(words.Form(cut.text, true, &is_lemma));
    // Without the lemma list a form is one word at the node and elsewhere.
    slot.elsewhere = words.UsingLemmas() ? fTexts.Count(words.Form(cut.text, false)) : slot.at_node;
    slot.length = static_cast<uint32_t>(cut.text.size()) | (is_lemma ? kLemmaBit : 0);
    if (cut.text.size() <= kInlineUnits) {
        std::copy(std::begin(cut.units), std::end(cut.units), slot.units);
    } else {
        const auto offset = static_cast<uint32_t>(fLongForms.size());
        std::memcpy(slot.units, &offset, sizeof offset);
        fLongForms.append(cut.text);
    }
    fSlots[at] = slot;
    if (++fFormsHeld * 4 > fSlots.size() * 3) {
        GrowSlots();
        const size_t mask = fSlots.size() - 1;
        for (at = tag & mask; !(fSlots[at].tag == tag && SameForm(fSlots[at], cut)); at = (at + 1) & mask) {
        }
    }
    return fSlots[at];
}

void TDerivedWordIds::GrowSlots() {
    if (fSlots.size() >= (size_t{1} << 32))
        throw std::length_error("too many forms to count");
    // The tags place a form in a table of up to 2^32 slots: the table grows from the slots alone.
    GrowOpenTable(fSlots, TFormSlot{}, [](const TFormSlot& slot) { return slot.length != 0; },
                  [](const TFormSlot& slot) { return slot.tag; });
    // The table outgrown is not kept for reuse: none of its size is made again.
    ReleaseKeptLargeTables();
}

// The forms are cut first, with their hashes and the memory of their slots asked for all together,
// so that the misses of a line overlap (a line ahead when the line was prepared); then looked up in
// their order.
void TDerivedWordIds::CutLine(const TDerivedLineWords& words, int32_t lowest, int32_t highest,
                              TLineCuts& cuts) const {
    // At most kMaxCodes codes (SetLine and PrepareLine check them).
    size_t n = 0;
    const TFormSlot* slots = fSlots.data();
    const size_t mask = fSlots.empty() ? 0 : fSlots.size() - 1;
    for (int32_t p = lowest; p <= highest; ++p) {
        const UnicodeStringView cut = words.Cut(p);
        if (cut.empty())
            continue;
        TCut& c = cuts.cuts[n++];
        c.text = cut;
        c.p = p;
        PrepareCut(c);
        if (slots)
            __builtin_prefetch(slots + (static_cast<uint32_t>(c.hash) & mask));
    }
    cuts.count = n;
}

void TDerivedWordIds::LookUpLine(int32_t lowest, int32_t highest) {
    fLowest = lowest;
    fLineWords.assign(static_cast<size_t>(std::max(highest - lowest + 1, 0)), TWordAt{-1, false});
    const TLineCuts& cuts = fCuts[fCurrent];
    for (size_t i = 0; i < cuts.count; ++i) {
        const TCut& c = cuts.cuts[i];
        const TFormSlot& slot = LookUp(c);
        fLineWords[static_cast<size_t>(c.p - lowest)] = {c.p == kSpanNode ? slot.at_node : slot.elsewhere,
                                                         (slot.length & kLemmaBit) != 0};
    }
}

void TDerivedWordIds::SetLine(const TPhraselEntryRec& line, int32_t lowest, int32_t highest) {
    if (lowest < 0 || highest >= kMaxCodes)
        throw std::out_of_range("word positions outside a line's codes");
    fPrepared = nullptr;
    TDerivedLineWords& words = fWords[fCurrent];
    words.SetLine(line, lowest, highest);
    CutLine(words, lowest, highest, fCuts[fCurrent]);
    LookUpLine(lowest, highest);
}

void TDerivedWordIds::PrepareLine(const TPhraselEntryRec& line, int32_t lowest, int32_t highest) noexcept {
    fPrepared = nullptr;
    if (lowest < 0 || highest >= kMaxCodes)
        return;
    try {
        TDerivedLineWords& words = fWords[1 - fCurrent];
        words.SetLine(line, lowest, highest);
        CutLine(words, lowest, highest, fCuts[1 - fCurrent]);
    } catch (...) {
        // A hint only: the line is cut again when it is set.
        return;
    }
    fPrepared = &line;
    fPreparedLowest = lowest;
    fPreparedHighest = highest;
}

bool TDerivedWordIds::SetPreparedLine(const TPhraselEntryRec& line) {
    if (fPrepared != &line)
        return false;
    fPrepared = nullptr;
    fCurrent = 1 - fCurrent;
    LookUpLine(fPreparedLowest, fPreparedHighest);
    return true;
}

void TDerivedWordIds::SetLineIds(int32_t lowest, std::span<const int32_t> ids) {
    if (lowest < 0 || lowest + static_cast<int64_t>(ids.size()) > kMaxCodes)
        throw std::out_of_range("word positions outside a line's codes");
    fPrepared = nullptr;
    fLowest = lowest;
    fLineWords.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        fLineWords[i] = {ids[i], false};
}

// ---- Counting texts ------------------------------------------------------------------------------

// ---- Words ---------------------------------------------------------------------------------------

int32_t WordCharacters(UnicodeStringView w) {
    int32_t n = 0;
    for (size_t i = 0; i < w.size(); ++i)
        if (!(w[i] >= 0xDC00 && w[i] <= 0xDFFF && i > 0 && w[i - 1] >= 0xD800 && w[i - 1] <= 0xDBFF))
            ++n;
    return n;
}

} // namespace phrasel
