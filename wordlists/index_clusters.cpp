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
constexpr int32_t kDetailedProgressEvery = 4096;
// With every word a base, the progress of the walk is shown at most this often unless its
// percentage changes.
constexpr double kProgressEverySeconds = 5;

// Raised by a token whose text has no tree when clusters are counted per text.
class ETreeOutsideTexts : public std::runtime_error {
public:
    ETreeOutsideTexts() : std::runtime_error("AddNGram cluster problem") {}
};

UnicodeString Decimal(int64_t v) {
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

} // namespace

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

TIndexClusters::TIndexClusters(TIndexHandler& handler, const TQBStatsList* AStats)
    : fHandler(handler), fStats(AStats), fWalkedTypes(TTypeTreeState::Of(handler)) {}

TIndexClusters::~TIndexClusters() = default;

bool TIndexClusters::Fail(UnicodeString why) {
    fLastError = std::move(why);
    return false;
}

double TIndexClusters::Now() const {
    if (Clock)
        return Clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<uint32_t> TIndexClusters::BaseTypes() {
    HashNumber = -1;
    const wordlist_index_settings_rec& s = fHandler.IndexSettings;
    TNodeFilter filter;
    filter.minimum_frequency = std::min(s.minimum_load_frequency(), s.minimum_cluster_frequency());
    filter.max_working_percent = s.cluster_max_working_percent();
    filter.process_all_words = s.process_all_words();
    filter.omit_numbers = s.mi_omit_numbers();
    return FilteredNodeTypes(fHandler, filter, ItemsToProcess, HashNumber);
}

int32_t TIndexClusters::HandleOccurrence(TTokenRecordsReader& tokens,
                                         std::vector<std::unique_ptr<TNeighbourTree>>& trees, uint32_t base,
                                         int32_t t, const TWindowSettings& w) {
    if (t < 0 || t >= tokens.Count())
        return -1;
    TTokensFileRecArray& window = fWindow;
    int32_t next = -1;
    const int32_t first_start = w.all_words ? t : std::max(t - w.longest + 1, 0);
    for (int32_t s = first_start; s <= t; ++s) {
        MyYieldProcess();
        const int32_t count = tokens.Read(s, w.longest, window);
        if (count < 0)
            return -2;
        const int32_t o = t - s;
        if (count <= o)
            continue;
        if (s == t)
            next = window[0].next_known_token;
        // A place that holds an earlier occurrence of the base was counted there (invariant 4).
        bool counted_before = false;
        for (int32_t i = 0; i < o && !counted_before; ++i)
            counted_before =
                TypeRecWithoutTextMarker(window[static_cast<size_t>(i)].word_type_number) == base;
        if (counted_before)
            continue;
        // The longest length that runs across no unit end: up to the first token that closes one.
        int32_t longest = std::min(count, w.longest);
        for (int32_t i = 0; i < longest - 1; ++i)
            if (TokenClosesClusterUnit(window[static_cast<size_t>(i)].word_type_number, w.boundary_level)) {
                longest = i + 1;
                break;
            }
        const int32_t file_number = window[0].file_number;
        for (int32_t n = std::max(w.shortest, o + 1); n <= longest; ++n) {
            size_t tree = 0;
            if (w.per_text) {
                if (file_number < 1 || static_cast<size_t>(file_number) > trees.size())
                    throw ETreeOutsideTexts();
                tree = static_cast<size_t>(file_number - 1);
            }
            // A text's tree is made when its first cluster comes: most texts hold few of the bases.
            if (!trees[tree])
                trees[tree] = std::make_unique<TNeighbourTree>(fMinClusterFreq, w.longest, w.shortest);
            auto rec = std::make_unique<TNeighbourRec>();
            rec->neighbours.resize(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                rec->neighbours[static_cast<size_t>(i)] =
                    TypeRecWithoutTextMarker(window[static_cast<size_t>(i)].word_type_number);
            rec->file_number = file_number;
            rec->freq = 1;
            rec->neighbour_n_files = 1;
            (void)trees[tree]->AddNeighbourRec(std::move(rec));
        }
    }
    // A chain runs forward; one that does not is the end of this base's occurrences.
    return next > t ? next : -1;
}

bool TIndexClusters::ComputeClusters() {
    HashNumber = -1;
    ClustersComputed = false;
    fMost_frequent_cluster = 0;
    fLastError.clear();
    SetPanicMode(0);
    TProgressClass& progress = ProgressObject();
    progress.ClearBarsOnly();

    const UnicodeString index_name = fHandler.TokenOrderFilename();
    if (!fHandler.TokenFile())
        return Fail(index_name + u": the index is not open for analysis");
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
    if (w.longest < 1 || w.longest > kMaxClusterLength)
        return Fail(index_name + u": the longest cluster of " + Decimal(w.longest) +
                    u" words is outside 1 to " + Decimal(kMaxClusterLength));
    if (w.shortest < 1 || w.shortest > w.longest)
        return Fail(index_name + u": the shortest cluster of " + Decimal(w.shortest) +
                    u" words is outside 1 to the longest, " + Decimal(w.longest));
    const int32_t tree_count = w.per_text ? (fStats ? fStats->Count() : 0) : 1;
    if (tree_count < 1)
        return Fail(index_name + u": clusters per text need the texts of the index's statistics");
    // A cluster is kept when it is at least as frequent as the minimum cluster frequency.
    fMinClusterFreq = std::max(s.minimum_cluster_frequency(), 1);
    const int32_t max_seconds = s.max_seconds_per_word();

    const UnicodeString caption = Format(_QBComputingX, {_QBClusters});
    progress.ProgressLongMessage(caption);
    SetBugRecCaptionAndRoutine(caption, u"ComputeClusters");

    // The bases in word order.
    std::vector<const TIndexTypeRec*> bases;
    const std::vector<uint32_t> base_types = BaseTypes();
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
            if (!(w.all_words && started - last_update < kProgressEverySeconds && overall == last_overall)) {
                progress.RunningWords(total);
                progress.ProgressShortMessage(base.w + u" " + Decimal(b + 1) + u"/" + Decimal(base_count));
                progress.OverallPercent(overall);
                last_overall = overall;
                last_update = started;
            }
            if (LoggingIsOn())
                AddToLogFile(base.w + u" " + Decimal(base.freq));

            std::vector<std::unique_ptr<TNeighbourTree>> trees(static_cast<size_t>(tree_count));
            const uint32_t type = TypeRecWithoutTextMarker(base.word_type_num);
            int32_t t = base.first_token_place;
            for (int32_t occurrence = 0; t >= 0 && occurrence < base.freq && panic_mode() == 0;
                 ++occurrence) {
                MyYieldProcess();
                if (base.freq > kDetailedProgressAbove && occurrence % kDetailedProgressEvery == 0)
                    progress.ThisPercent(PercentOf(occurrence, base.freq));
                if (max_seconds > 0 && Now() - started > max_seconds)
                    break;
                t = HandleOccurrence(tokens, trees, type, t, w);
                if (t == -2) {
                    read_failed = true;
                    break;
                }
            }
            progress.ThisPercent(0);
            if (read_failed)
                break;
            for (int32_t i = 0; i < tree_count; ++i) {
                if (!trees[static_cast<size_t>(i)])
                    continue;
                TNeighbourTree& tree = *trees[static_cast<size_t>(i)];
                tree.GatherClusters();
                fMost_frequent_cluster = std::max(fMost_frequent_cluster, tree.most_frequent_cluster);
                if (!fOnClusterAddToWordlist)
                    continue;
                for (const TNeighbourRec* cluster : tree.identical_neighbour_Rec_lists)
                    if (cluster && cluster->freq >= tree.fmin_show_freq)
                        fOnClusterAddToWordlist(&fHandler, &base, percent, *cluster, b + 1, base_count,
                                                w.per_text ? i + 1 : 0, tree_count);
                // Freed base by base: the trees of one base hold all its clusters.
                trees[static_cast<size_t>(i)].reset();
            }
        }
    } catch (const ETreeOutsideTexts& e) {
        progress.ClearBarsOnly();
        return Fail(index_name + u": a token's text has no row in the index's statistics (" +
                    UTF8ToUnicode(e.what()) + u")");
    }
    progress.ClearBarsOnly();
    if (read_failed)
        return Fail(index_name + u": the token records could not be read");
    if (fOnClustersDoneFindPhrases)
        fOnClustersDoneFindPhrases(&fHandler);
    ClustersComputed = true;
    return true;
}

} // namespace phrasel
