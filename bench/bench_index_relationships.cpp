// Relationships and clusters from a corpus index (TIndexRelationships, TIndexClusters). The
// relationships: the word pairs of the 1,000 most
// frequent words of an index made from generated words, 100,000 types with a Zipf-like spread
// (word k about 1/k as often as the first) over 200 texts, span 5 to the right, every score
// passing. Arguments: the index's tokens (2 and 4 million show whether the cost grows with the
// tokens scanned) and the minimum frequency of a pair (1 lists every pair; 5 is a usual setting).
//
// Reported: seconds, the computation alone (the index is made and loaded before the clock runs);
// scanned_Mtokps, million tokens scanned per second (each occurrence of a node and the span after
// it); pairs, the entries listed. The target for an index of a 200 MB corpus (some 35 million
// tokens) is under 10 s on one core.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "wordlists/index_clusters.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_relationships.h"
#include "wordlists/mutual_info_list.h"

namespace phrasel {
namespace {

constexpr int32_t kTexts = 200;
constexpr int32_t kVocabulary = 100'000;
constexpr int32_t kNodes = 1000;
constexpr int32_t kSpan = 5;

UnicodeString WordOf(int32_t k) {
    UnicodeString w;
    for (int32_t n = k + 1; n > 0; n /= 26)
        w.push_back(static_cast<char16_t>(u'a' + n % 26));
    return w;
}

// Makes the index of `tokens` generated tokens at base; false when it can't.
bool MadeIndex(const UnicodeString& base, int32_t tokens) {
    std::vector<UnicodeString> words;
    words.reserve(kVocabulary);
    for (int32_t k = 0; k < kVocabulary; ++k)
        words.push_back(WordOf(k));
    std::vector<double> weights(kVocabulary);
    for (int32_t k = 0; k < kVocabulary; ++k)
        weights[static_cast<size_t>(k)] = 1.0 / (k + 1);
    std::discrete_distribution<int32_t> pick(weights.begin(), weights.end());
    std::mt19937 random(11);
    TIndexHandler h(ifo_make_new, base, nullptr);
    if (!h.LoadedTheFiles())
        return false;
    int32_t types = 0;
    const int32_t per_text = tokens / kTexts;
    for (int32_t i = 0; i < tokens; ++i) {
        if (i % per_text == 0)
            h.SetRunningWordsAtFileStart(i);
        (void)h.HandleAWord(types, words[static_cast<size_t>(pick(random))], i / per_text + 1,
                            (i % per_text) * 6, i + 1, i % 17 == 0 ? 2 : 0);
        if (i % per_text == per_text - 1)
            (void)h.EndOfText();
    }
    return h.ProcessAfterWordHandling({}, TQuillBenchStringlist{});
}

void BM_IndexRelationships(benchmark::State& state) {
    const auto tokens = static_cast<int32_t>(state.range(0));
    const auto min_frequency = static_cast<int32_t>(state.range(1));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "phrasel_bench_relationships";
    std::filesystem::create_directories(folder);
    const UnicodeString base = UnicodeFromPath(folder / "bench.idx");
    if (!MadeIndex(base, tokens)) {
        state.SkipWithError("can't make the index");
        return;
    }
    TIndexHandler h(ifo_read_for_analysis, base, nullptr);
    if (!h.LoadedTheFiles()) {
        state.SkipWithError("can't load the index");
        return;
    }
    // The 1,000 most frequent words, and the tokens a scan reads for them.
    std::vector<const TIndexTypeRec*> by_freq;
    for (const auto& r : h.TypeIndexTree.Records())
        if (r)
            by_freq.push_back(r.get());
    std::partial_sort(by_freq.begin(), by_freq.begin() + std::min<size_t>(kNodes, by_freq.size()),
                      by_freq.end(),
                      [](const TIndexTypeRec* a, const TIndexTypeRec* b) { return a->freq > b->freq; });
    by_freq.resize(std::min<size_t>(kNodes, by_freq.size()));
    double scanned = 0;
    std::vector<UnicodeString> nodes;
    for (const TIndexTypeRec* r : by_freq) {
        nodes.push_back(r->w);
        scanned += static_cast<double>(r->freq) * (kSpan + 1);
    }

    TMutual_info_settings32 s;
    s.Setversion(7);
    s.Setspan(kSpan);
    s.Setminimum_frequency(min_frequency);
    s.Setmax_working_percent(100);
    s.Setthreshold_any(true);
    for (int32_t i = 0; i < kAssociationMeasures; ++i)
        s.Setthreshold(static_cast<TAssociationScore>(i), -1e30f);
    SetMutualInfoSettings(h.IndexSettings, s);
    h.IndexSettings.Setprocess_all_words(false);
    TMutualInfoList list(&h, base, s, 1252, 0x0409);
    TIndexRelationships relationships(h, list);
    relationships.ItemsToProcess = nodes;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!relationships.ComputeMIAssociation()) {
            state.SkipWithError("no relationships");
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["seconds"] = seconds;
    state.counters["scanned_Mtokps"] = scanned / seconds / 1e6;
    state.counters["pairs"] = list.Count();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
// The clusters of 2 to 4 words of the most frequent words (state.range(1) of them), at least 5
// times each, counted overall from the same generated index; scanned_Mtokps counts the window
// records read (each occurrence reads up to L windows of up to L records).
void BM_IndexClusters(benchmark::State& state) {
    const auto tokens = static_cast<int32_t>(state.range(0));
    const auto bases = static_cast<size_t>(state.range(1));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "phrasel_bench_clusters";
    std::filesystem::create_directories(folder);
    const UnicodeString base = UnicodeFromPath(folder / "bench.idx");
    if (!MadeIndex(base, tokens)) {
        state.SkipWithError("can't make the index");
        return;
    }
    TIndexHandler h(ifo_read_for_analysis, base, nullptr);
    if (!h.LoadedTheFiles()) {
        state.SkipWithError("can't load the index");
        return;
    }
    std::vector<const TIndexTypeRec*> by_freq;
    for (const auto& r : h.TypeIndexTree.Records())
        if (r)
            by_freq.push_back(r.get());
    std::partial_sort(by_freq.begin(), by_freq.begin() + std::min(bases, by_freq.size()), by_freq.end(),
                      [](const TIndexTypeRec* a, const TIndexTypeRec* b) { return a->freq > b->freq; });
    by_freq.resize(std::min(bases, by_freq.size()));
    constexpr int32_t kLongest = 4;
    double scanned = 0;
    std::vector<UnicodeString> words;
    for (const TIndexTypeRec* r : by_freq) {
        words.push_back(r->w);
        scanned += static_cast<double>(r->freq) * kLongest * kLongest;
    }
    wordlist_index_settings_rec& s = h.IndexSettings;
    s.Setshortest_cluster(2);
    s.Setlongest_cluster(kLongest);
    s.Setminimum_cluster_frequency(5);
    s.Setminimum_load_frequency(1);
    s.Setcluster_max_working_percent(100);
    s.Setcluster_boundary_level(2);
    s.Setprocess_all_words(false);
    s.Setclusters_per_text(false);
    TIndexClusters clusters(h, nullptr);
    clusters.ItemsToProcess = words;
    int64_t kept = 0;
    clusters.fOnClusterAddToWordlist = [&kept](TIndexHandler*, const TIndexTypeRec*, float,
                                               const TNeighbourRec&, int32_t, int32_t, int32_t,
                                               int32_t) { ++kept; };
    double seconds = 0;
    for (auto _ : state) {
        kept = 0;
        const auto t0 = std::chrono::steady_clock::now();
        if (!clusters.ComputeClusters()) {
            state.SkipWithError("no clusters");
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["seconds"] = seconds;
    state.counters["scanned_Mtokps"] = scanned / seconds / 1e6;
    state.counters["clusters"] = static_cast<double>(kept);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_IndexClusters)->Args({2'000'000, 100})->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_IndexRelationships)
    ->Args({2'000'000, 1})
    ->Args({4'000'000, 1})
    ->Args({4'000'000, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
} // namespace phrasel
