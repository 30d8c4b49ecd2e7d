// Clusters from a corpus index (see index_clusters.h): the bases, the windows around each
// occurrence, the cut at unit ends and the clusters' way out of the neighbour trees.

#include "wordlists/index_clusters.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/error_report.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_relationships.h"

namespace phrasel {

namespace {

// Above this many occurrences a base reports its own progress, every so many occurrences.
constexpr int32_t kDetailedProgressAbove = 300;
// Counted from occurrence 0, so the bar is set at 0, 4096, 8192 and so on; a base of 301 to 4096
// occurrences sets it once.
constexpr int32_t kDetailedProgressEvery = 4096;
// With every word a base, the progress of the walk is shown at most this often unless its
// percentage changes.
constexpr double kProgressEverySeconds = 5;

// Raised by a token whose text has no tree when clusters are counted per text.
class ETreeOutsideTexts : public std::runtime_error {
public:
    // Thrown in HandleOccurrence and caught in ComputeClusters, which turns it into a failure
    // message.
    ETreeOutsideTexts() : std::runtime_error("AddNGram cluster problem") {}
};

// The digits and the minus sign are ASCII, so each char widens to one UTF-16 unit.
UnicodeString Decimal(int64_t v) {
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

} // namespace

// A text end closes the unit at every level. Above that the level raises a threshold: level 1
// accepts a value beyond the type number mask, level 2 one beyond what the punctuation bit adds,
// and levels 3 to 5 alike one beyond the punctuation and sentence bits together. With another
// level only text ends close a unit.
bool TokenClosesClusterUnit(uint32_t word_type_number, uint8_t boundary_level) {
    if (TypeRecIsTextEnd(word_type_number))
        return true;
    switch (boundary_level) {
    case 1:
        return word_type_number > kTypeNumberMask;
    case 2:
        return word_type_number > (kTypeNumberMask | kPunctEndBit);
    case 3:
    case 4:
    case 5:
        return word_type_number > (kTypeNumberMask | kPunctEndBit | kSentEndBit);
    default:
        return false;
    }
}

// ---- The flat table of a base's clusters --------------------------------------------------------

void TClusterTable::Clear() {
    // Empties just the slots in use, found through each entry's slot, so clearing costs as much as
    // the last base had clusters and the table keeps its size for the next one.
    for (const TEntry& e : fEntries)
        fSlots[e.slot] = TSlot{};
    fEntries.clear();
    fTypes.clear();
}

// Settles what equal hash bits only suggest. The length is compared first, so std::equal stays
// within the entry's own run in fTypes.
bool TClusterTable::Same(const TEntry& e, uint32_t tree, const uint32_t* types, int32_t n) const {
    return e.tree == tree && e.length == n &&
           std::equal(types, types + n, fTypes.begin() + static_cast<std::ptrdiff_t>(e.first));
}

// Linear probing from the low bits of the hash. The table size is a power of two, so the mask acts
// as a modulo. A slot stores e + 1 because 0 marks it empty, and the upper 32 hash bits let Add
// pass over most other sequences without reading their entries.
void TClusterTable::Place(uint32_t e) {
    TEntry& entry = fEntries[e];
    const size_t mask = fSlots.size() - 1;
    size_t i = static_cast<size_t>(entry.hash) & mask;
    while (fSlots[i].entry != 0)
        i = (i + 1) & mask;
    fSlots[i] = TSlot{e + 1, static_cast<uint32_t>(entry.hash >> 32)};
    entry.slot = static_cast<uint32_t>(i);
}

void TClusterTable::Grow() {
    // Wiping the slots is harmless since the entries hold everything needed: each is placed again
    // and gets its new slot number. Sizes run 1024, 2048, 4096.
    fSlots.assign(std::max<size_t>(1024, 2 * fSlots.size()), TSlot{});
    for (uint32_t e = 0; e < fEntries.size(); ++e)
        Place(e);
}

void TClusterTable::Add(uint32_t tree, const uint32_t* types, int32_t n, uint64_t hash, int32_t file_number) {
    // Keeps the table at most half full: with 512 entries in 1024 slots the next call grows it,
    // even for a repeated sequence. The first call also comes through here, so the mask is never
    // taken of an empty table, and a free slot always ends the search below.
    if (2 * (fEntries.size() + 1) > fSlots.size())
        Grow();
    const size_t mask = fSlots.size() - 1;
    const auto top = static_cast<uint32_t>(hash >> 32);
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        const TSlot slot = fSlots[i];
        if (slot.entry == 0)
            break;
        if (slot.hash_top != top)
            continue;
        TEntry& e = fEntries[slot.entry - 1];
        if (!Same(e, tree, types, n))
            continue;
        // Counted as the neighbour tree counts a sequence it holds already.
        if (e.file_number != file_number) {
            // Only the last text is remembered, so the count of texts relies on the occurrences
            // coming text by text: files 1, 1, 2 give 2, while 1, 2, 1 would give 3.
            e.n_files = e.n_files < INT32_MAX ? e.n_files + 1 : e.n_files;
            e.file_number = file_number;
        }
        e.freq = e.freq < INT32_MAX ? e.freq + 1 : e.freq;
        return;
    }
    TEntry e;
    e.hash = hash;
    e.tree = tree;
    e.length = n;
    // Taken before the insert below, so it is the index of the sequence's first type in the shared
    // fTypes.
    e.first = fTypes.size();
    e.freq = 1;
    e.n_files = 1;
    e.file_number = file_number;
    fTypes.insert(fTypes.end(), types, types + n);
    fEntries.push_back(e);
    Place(static_cast<uint32_t>(fEntries.size() - 1));
}

// Gives 0 for an empty table.
int32_t TClusterTable::MostFrequent() const {
    int32_t most = 0;
    for (const TEntry& e : fEntries)
        most = std::max(most, e.freq);
    return most;
}

// Sorts entry numbers rather than entries, because the slots refer to entries by position. Each
// cluster is handed over in the one reused fHanded, so a receiver must copy what it wants to keep
// and must not change the table during the walk.
void TClusterTable::Walk(int32_t min_freq,
                         const std::function<void(uint32_t tree, const TNeighbourRec& cluster)>& to) {
    fOrder.clear();
    for (uint32_t e = 0; e < fEntries.size(); ++e)
        if (fEntries[e].freq >= min_freq)
            fOrder.push_back(e);
    // The neighbour tree's order (CompareTypeRecArrays) within each tree.
    std::sort(fOrder.begin(), fOrder.end(), [this](uint32_t x, uint32_t y) {
        const TEntry& a = fEntries[x];
        const TEntry& b = fEntries[y];
        if (a.tree != b.tree)
            return a.tree < b.tree;
        // Shorter sequences come first, then the type numbers decide: (9) stands before (2, 5),
        // and (2, 5) before (2, 7).
        if (a.length != b.length)
            return a.length < b.length;
        const auto at = fTypes.begin() + static_cast<std::ptrdiff_t>(a.first);
        const auto bt = fTypes.begin() + static_cast<std::ptrdiff_t>(b.first);
        return std::lexicographical_compare(at, at + a.length, bt, bt + b.length);
    });
    for (uint32_t e : fOrder) {
        const TEntry& entry = fEntries[e];
        MyYieldProcess();
        const auto first = fTypes.begin() + static_cast<std::ptrdiff_t>(entry.first);
        fHanded.neighbours.assign(first, first + entry.length);
        fHanded.freq = entry.freq;
        fHanded.neighbour_n_files = entry.n_files;
        fHanded.file_number = entry.file_number;
        to(entry.tree, fHanded);
    }
}

// ---- The computation -----------------------------------------------------------------------------

TIndexClusters::TIndexClusters(TIndexHandler& handler, const TQBStatsList* AStats)
    : fHandler(handler), fStats(AStats), fWalkedTypes(TTypeTreeState::Of(handler)) {}

TIndexClusters::~TIndexClusters() = default;

// Returns false so that a caller can store the reason and leave in one statement.
bool TIndexClusters::Fail(UnicodeString why) {
    fLastError = std::move(why);
    return false;
}

// Only differences between two calls mean anything. Clock, when set, replaces the steady clock,
// which does not jump when the system time is changed.
double TIndexClusters::Now() const {
    if (Clock)
        return Clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<uint32_t> TIndexClusters::BaseTypes() {
    HashNumber = -1;
    const wordlist_index_settings_rec& s = fHandler.IndexSettings;
    TNodeFilter filter;
    // The lower of the two minimums applies: a load minimum of 5 and a cluster minimum of 2 ask
    // for bases from 2 occurrences.
    filter.minimum_frequency = std::min(s.minimum_load_frequency(), s.minimum_cluster_frequency());
    filter.max_working_percent = s.cluster_max_working_percent();
    filter.process_all_words = s.process_all_words();
    filter.omit_numbers = s.mi_omit_numbers();
    return FilteredNodeTypes(fHandler, filter, ItemsToProcess, HashNumber);
}

// Counts the clusters around the occurrence of base at token t into fTable. Returns the place of
// the next occurrence, -1 at the end of the chain or for a t outside the tokens, and -2 when a
// read fails.
int32_t TIndexClusters::HandleOccurrence(TTokenRecordsReader& tokens, uint32_t base, int32_t t,
                                         const TWindowSettings& w) {
    if (t < 0 || t >= tokens.Count())
        return -1;
    TTokensFileRecArray& window = fWindow;
    int32_t next = -1;
    // Tries each start whose window can still reach t: with a longest cluster of 3 and t = 10
    // these are 8, 9 and 10, cut off at token 0. When all words are bases, a base counts only the
    // clusters it begins, or the same cluster would be counted again under its other words.
    const int32_t first_start = w.all_words ? t : std::max(t - w.longest + 1, 0);
    for (int32_t s = first_start; s <= t; ++s) {
        MyYieldProcess();
        const int32_t count = tokens.Read(s, w.longest, window);
        if (count < 0)
            return -2;
        // The offset of the base in the window; a window that stops before the base has nothing to
        // count.
        const int32_t o = t - s;
        if (count <= o)
            continue;
        // The link is read from the base's own record, which is first in the window only at the
        // last start.
        if (s == t)
            next = window[0].next_known_token;
        // A place that holds an earlier occurrence of the base was counted there (invariant 4).
        bool counted_before = false;
        // For tokens A B A with base A and a longest cluster of 3, the window from token 0 was
        // counted at t = 0. At t = 2 it holds the earlier A and is skipped, so A B A counts once.
        for (int32_t i = 0; i < o && !counted_before; ++i)
            counted_before =
                TypeRecWithoutTextMarker(window[static_cast<size_t>(i)].word_type_number) == base;
        if (counted_before)
            continue;
        // The longest length that runs across no unit end: up to the first token that closes one.
        int32_t longest = std::min(count, w.longest);
        // The last token is left out because a unit end there is not crossed. If the token at
        // index 1 of a window of 4 closes a unit, the longest length becomes 2.
        for (int32_t i = 0; i < longest - 1; ++i)
            if (TokenClosesClusterUnit(window[static_cast<size_t>(i)].word_type_number, w.boundary_level)) {
                longest = i + 1;
                break;
            }
        // A cluster must reach the base: at offset 2 the shortest is 3 even if the setting says 2.
        // A unit end before the base makes longest smaller than this, and the window is dropped.
        const int32_t shortest = std::max(w.shortest, o + 1);
        if (shortest > longest)
            continue;
        const int32_t file_number = window[0].file_number;
        uint32_t tree = 0;
        // File numbers start at 1 and trees at 0. Without counting per text every cluster goes
        // into tree 0.
        if (w.per_text) {
            if (file_number < 1 || file_number > fTrees)
                throw ETreeOutsideTexts();
            tree = static_cast<uint32_t>(file_number - 1);
        }
        // Each length's hash follows from the one before it.
        uint64_t hash = TClusterTable::Start(tree);
        // Starts at the first token even when short lengths are not wanted, since the hash needs
        // every type before it. With a shortest of 2 and a longest of 4, lengths 2, 3 and 4 are
        // added.
        for (int32_t i = 0; i < longest; ++i) {
            const uint32_t type = TypeRecWithoutTextMarker(window[static_cast<size_t>(i)].word_type_number);
            fWindowTypes[static_cast<size_t>(i)] = type;
            hash = TClusterTable::Extend(hash, type);
            if (i + 1 >= shortest)
                fTable.Add(tree, fWindowTypes.data(), i + 1, hash, file_number);
        }
    }
    // A chain runs forward; one that does not is the end of this base's occurrences.
    return next > t ? next : -1;
}

// Walks the bases one at a time: follows each base's chain of occurrences, fills fTable, then
// hands the clusters to fOnClusterAddToWordlist. On false, fLastError holds the reason and
// ClustersComputed stays false.
bool TIndexClusters::ComputeClusters() {
    HashNumber = -1;
    ClustersComputed = false;
    fMost_frequent_cluster = 0;
    fLastError.clear();
    // A stop left over from earlier work would otherwise end the loop before its first base.
    SetPanicMode(0);
    TProgressClass& progress = ProgressObject();
    progress.ClearBarsOnly();

    const UnicodeString index_name = fHandler.TokenOrderFilename();
    if (!fHandler.TokenFile())
        return Fail(index_name + u": the index is not open for analysis");
    // The types are read again only if their state differs from the one noted at construction or
    // at the last walk.
    if (!(TTypeTreeState::Of(fHandler) == fWalkedTypes)) {
        UnicodeString why;
        if (!ReReadTypesForAnalysis(fHandler, why))
            return Fail(why);
    }
    const wordlist_index_settings_rec& s = fHandler.IndexSettings;
    TWindowSettings w;
    w.longest = s.longest_cluster();
    w.shortest = s.shortest_cluster();
    w.boundary_level = s.cluster_boundary_level();
    w.all_words = s.process_all_words();
    w.per_text = s.clusters_per_text();
    // HandleOccurrence writes up to this many types into fWindowTypes without a check of its own,
    // so the range must be settled here.
    if (w.longest < 1 || w.longest > kMaxClusterLength)
        return Fail(index_name + u": the longest cluster of " + Decimal(w.longest) +
                    u" words is outside 1 to " + Decimal(kMaxClusterLength));
    if (w.shortest < 1 || w.shortest > w.longest)
        return Fail(index_name + u": the shortest cluster of " + Decimal(w.shortest) +
                    u" words is outside 1 to the longest, " + Decimal(w.longest));
    // One tree per text of the statistics, or a single one for the whole index. Counting per text
    // without statistics gives 0 and fails below.
    const int32_t tree_count = w.per_text ? (fStats ? fStats->Count() : 0) : 1;
    if (tree_count < 1)
        return Fail(index_name + u": clusters per text need the texts of the index's statistics");
    fTrees = tree_count;
    // A cluster is kept when it is at least as frequent as the minimum cluster frequency.
    fMinClusterFreq = std::max(s.minimum_cluster_frequency(), 1);
    // A value of 0 or less sets no time limit.
    const int32_t max_seconds = s.max_seconds_per_word();

    const UnicodeString caption = Format(_QBComputingX, {_QBClusters});
    progress.ProgressLongMessage(caption);
    SetBugRecCaptionAndRoutine(caption, u"ComputeClusters");

    // The bases in word order.
    std::vector<const TIndexTypeRec*> bases;
    const std::vector<uint32_t> base_types = BaseTypes();
    // Noted after BaseTypes, so the next run compares against the types as this walk takes them.
    fWalkedTypes = TTypeTreeState::Of(fHandler);
    for (uint32_t type : base_types)
        if (const TIndexTypeRec* r = fHandler.PointerFromWordType(type))
            bases.push_back(r);
    std::sort(bases.begin(), bases.end(),
              [](const TIndexTypeRec* a, const TIndexTypeRec* b) { return a->w < b->w; });

    TTokenRecordsReader tokens(fHandler);
    const int64_t total = fHandler.TotalTokensInIndex;
    const int32_t base_count = static_cast<int32_t>(bases.size());
    int32_t last_overall = -1;
    // Far enough in the past for the first base to be shown at once.
    double last_update = -1e300;
    bool read_failed = false;
    try {
        for (int32_t b = 0; b < base_count && panic_mode() == 0 && !read_failed; ++b) {
            const TIndexTypeRec& base = *bases[static_cast<size_t>(b)];
            const double started = Now();
            const float percent =
                total > 0
                    ? static_cast<float>(static_cast<double>(base.freq) * 100.0 / static_cast<double>(total))
                    : 0.0f;
            const int32_t overall = PercentOf(b, base_count);
            // With all words as bases the display waits until five seconds have passed or the
            // percentage moves; otherwise every base is shown.
            if (!(w.all_words && started - last_update < kProgressEverySeconds && overall == last_overall)) {
                progress.RunningWords(total);
                progress.ProgressShortMessage(base.w + u" " + Decimal(b + 1) + u"/" + Decimal(base_count));
                progress.OverallPercent(overall);
                last_overall = overall;
                last_update = started;
            }
            if (LoggingIsOn())
                AddToLogFile(base.w + u" " + Decimal(base.freq));

            // The counts belong to one base, so the previous base's clusters must be gone before
            // the first Add.
            fTable.Clear();
            const uint32_t type = TypeRecWithoutTextMarker(base.word_type_num);
            int32_t t = base.first_token_place;
            // Follows the chain from the first token place. The base's frequency bounds the steps,
            // and a negative t ends them.
            for (int32_t occurrence = 0; t >= 0 && occurrence < base.freq && panic_mode() == 0;
                 ++occurrence) {
                MyYieldProcess();
                if (base.freq > kDetailedProgressAbove && occurrence % kDetailedProgressEvery == 0)
                    progress.ThisPercent(PercentOf(occurrence, base.freq));
                // Running out of time ends only this base; the clusters counted so far are still
                // handed over below.
                if (max_seconds > 0 && Now() - started > max_seconds)
                    break;
                t = HandleOccurrence(tokens, type, t, w);
                // Must be told apart here, because the loop condition would take -2 for an
                // ordinary end of the chain.
                if (t == -2) {
                    read_failed = true;
                    break;
                }
            }
            progress.ThisPercent(0);
            if (read_failed)
                break;
            // Taken over the whole table, before the minimum frequency applies, so it can come
            // from a cluster that is not handed over.
            fMost_frequent_cluster = std::max(fMost_frequent_cluster, fTable.MostFrequent());
            if (fOnClusterAddToWordlist)
                fTable.Walk(fMinClusterFreq, [&](uint32_t tree, const TNeighbourRec& cluster) {
                    // The text number passed on starts at 1, with 0 meaning that clusters are not
                    // counted per text.
                    fOnClusterAddToWordlist(&fHandler, &base, percent, cluster, b + 1, base_count,
                                            w.per_text ? static_cast<int32_t>(tree) + 1 : 0, tree_count);
                });
        }
    } catch (const ETreeOutsideTexts& e) {
        // Clusters of earlier bases have already gone to the receiver by now and are not taken
        // back.
        progress.ClearBarsOnly();
        return Fail(index_name + u": a token's text has no row in the index's statistics (" +
                    UTF8ToUnicode(e.what()) + u")");
    }
    progress.ClearBarsOnly();
    if (read_failed)
        return Fail(index_name + u": the token records could not be read");
    // Called while ClustersComputed is still false; the flag is set only after it returns.
    if (fOnClustersDoneFindPhrases)
        fOnClustersDoneFindPhrases(&fHandler);
    ClustersComputed = true;
    return true;
}

} // namespace phrasel
