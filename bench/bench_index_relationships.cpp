// Relationships and clusters from a corpus index (TIndexRelationships, TIndexClusters).
//
// BM_IndexRelationships: the word pairs of the 1,000 most frequent words of an index, with the
// program's default relationship settings (span 5 to the left and right within sentences, pairs
// of 5 or more, the node with itself and words with "#" left out, mutual information at least 3
// and T score at least 2), every one of those words a node whatever its share of the tokens.
// Argument 0 is the target case: the index of the 200 MB corpus, PHRASEL_BENCH_INDEX (the BASE
// of `phrasel-wordlist --index BASE`), else build/corpus-200-index/c200 beside corpus-200 of the
// source tree, else a generated index of as many tokens (33.5 million). Other arguments are the
// tokens of a generated index (100,000 types with a Zipf-like spread, word k about 1/k as often
// as the first, over 200 texts): 2 and 4 million show whether the cost grows with the tokens
// scanned.
//
// Reported: seconds, the computation alone (the index is made and loaded before the clock runs);
// scanned_Mtokps, million tokens scanned per second (each occurrence of a node and the span on
// both sides); pairs, the entries listed; tokens, the index's tokens. The target for the 200 MB
// corpus's index is under 10 s on one core.
//
// PHRASEL_BENCH_LIST=FILE writes what each computation found to FILE.relationships-<arg> and
// FILE.clusters (one pair or cluster a line, scores in hexadecimal), so that two builds' results
// can be compared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "wordlists/index_clusters.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_relationships.h"
#include "wordlists/mutual_info_list.h"

namespace phrasel {
namespace {

constexpr int32_t kTexts = 200;
constexpr int32_t kVocabulary = 100'000;
constexpr int32_t kNodes = 1000;
// The tokens of the generated stand-in for the corpus's index.
constexpr int32_t kCorpusTokens = 33'500'000;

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

// The index of the 200 MB corpus when one is there, else empty.
std::filesystem::path CorpusIndex() {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* given = std::getenv("PHRASEL_BENCH_INDEX")) {
        base = given;
    } else {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec)
            return {};
        base = exe.parent_path().parent_path().parent_path() / "corpus-200-index" / "c200";
    }
    std::error_code ec;
    return fs::exists(fs::path(base).concat(".tokens"), ec) ? base : fs::path();
}

// A loaded index for a benchmark: the corpus's for tokens 0 when there is one, else one made of
// generated tokens (kCorpusTokens for 0) in a folder of its own, removed at the end.
class TBenchIndex {
public:
    TBenchIndex(benchmark::State& state, const char* folder_name, int32_t tokens) {
        std::filesystem::path base = tokens == 0 ? CorpusIndex() : std::filesystem::path();
        if (base.empty()) {
            fFolder = std::filesystem::temp_directory_path() / folder_name;
            std::filesystem::create_directories(fFolder);
            base = fFolder / "bench";
            if (!MadeIndex(UnicodeFromPath(base) + u".idx", tokens == 0 ? kCorpusTokens : tokens)) {
                state.SkipWithError("can't make the index");
                return;
            }
        }
        fBase = UnicodeFromPath(base);
        handler = std::make_unique<TIndexHandler>(ifo_read_for_analysis, fBase + u".idx", nullptr);
        if (!handler->LoadedTheFiles()) {
            state.SkipWithError("can't load the index");
            handler.reset();
        }
    }
    ~TBenchIndex() {
        handler.reset();
        std::error_code ec;
        if (!fFolder.empty())
            std::filesystem::remove_all(fFolder, ec);
    }
    TBenchIndex(const TBenchIndex&) = delete;
    TBenchIndex& operator=(const TBenchIndex&) = delete;

    const UnicodeString& Base() const { return fBase; }
    // The n most frequent words and the sum of their frequencies.
    std::vector<UnicodeString> MostFrequent(size_t n, double& occurrences) const {
        std::vector<const TIndexTypeRec*> by_freq;
        for (const auto& r : handler->TypeIndexTree.Records())
            if (r)
                by_freq.push_back(r.get());
        n = std::min(n, by_freq.size());
        std::partial_sort(by_freq.begin(), by_freq.begin() + static_cast<std::ptrdiff_t>(n), by_freq.end(),
                          [](const TIndexTypeRec* a, const TIndexTypeRec* b) { return a->freq > b->freq; });
        std::vector<UnicodeString> words;
        occurrences = 0;
        for (size_t i = 0; i < n; ++i) {
            words.push_back(by_freq[i]->w);
            occurrences += by_freq[i]->freq;
        }
        return words;
    }

    std::unique_ptr<TIndexHandler> handler;

private:
    std::filesystem::path fFolder;
    UnicodeString fBase;
};

// The file named by PHRASEL_BENCH_LIST with suffix, or empty when it is not set.
std::string ListFile(const std::string& suffix) {
    const char* given = std::getenv("PHRASEL_BENCH_LIST");
    return given && *given ? std::string(given) + suffix : std::string();
}

std::string Utf8(const UnicodeString& w) {
    return UnicodeToUTF8(w);
}

// Writes every pair of list, in the list's order.
void WritePairs(const std::string& name, TMutualInfoList& list) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f)
        return;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TMutualInfo_rec r = list.MIData(i);
        std::fprintf(f, "%s\t%s\t%u\t%u\t%d\t%d\t%d\t%d\t%d", Utf8(r.p1).c_str(), Utf8(r.p2).c_str(), r.w1,
                     r.w2, r.f1, r.f2, r.joint, r.n_files, r.commonest_gap_size);
        for (float v : r.scores)
            std::fprintf(f, "\t%a", static_cast<double>(v));
        std::fputc('\n', f);
    }
    std::fclose(f);
}

// Runs compute once under the clock; answers its seconds, or a negative number when it failed.
template <class Compute> double TimedOnce(benchmark::State& state, Compute compute) {
    double seconds = -1;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!compute())
            return -1;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return seconds;
}

void BM_IndexRelationships(benchmark::State& state) {
    TBenchIndex index(state, "phrasel_bench_relationships", static_cast<int32_t>(state.range(0)));
    if (!index.handler)
        return;
    TIndexHandler& h = *index.handler;
    double occurrences = 0;
    const std::vector<UnicodeString> nodes = index.MostFrequent(kNodes, occurrences);

    TMutual_info_settings32 s = MutualInfoSettingsOf(DefaultWordlistIndexSettings());
    s.Setmax_working_percent(100);
    SetMutualInfoSettings(h.IndexSettings, s);
    h.IndexSettings.Setprocess_all_words(false);
    TMutualInfoList list(&h, index.Base(), s, 1252, 0x0409);
    TIndexRelationships relationships(h, list);
    relationships.ItemsToProcess = nodes;
    const double seconds = TimedOnce(state, [&] { return relationships.ComputeMIAssociation(); });
    if (seconds < 0) {
        state.SkipWithError("no relationships");
        return;
    }
    const int32_t sides = s.left_and_right() ? 2 : 1;
    state.counters["seconds"] = seconds;
    state.counters["scanned_Mtokps"] = occurrences * (sides * s.span() + 1) / seconds / 1e6;
    state.counters["pairs"] = list.Count();
    state.counters["tokens"] = static_cast<double>(h.TotalTokensInIndex);
    if (const std::string name = ListFile(".relationships-" + std::to_string(state.range(0))); !name.empty())
        WritePairs(name, list);
}

// The clusters of 2 to 4 words of the most frequent words (state.range(1) of them), at least 5
// times each, counted overall from a generated index of state.range(0) tokens; scanned_Mtokps
// counts the window records read (each occurrence reads up to L windows of up to L records).
void BM_IndexClusters(benchmark::State& state) {
    TBenchIndex index(state, "phrasel_bench_clusters", static_cast<int32_t>(state.range(0)));
    if (!index.handler)
        return;
    TIndexHandler& h = *index.handler;
    constexpr int32_t kLongest = 4;
    double occurrences = 0;
    const std::vector<UnicodeString> words =
        index.MostFrequent(static_cast<size_t>(state.range(1)), occurrences);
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
    const std::string list_name = ListFile(".clusters");
    std::string found;
    clusters.fOnClusterAddToWordlist = [&](TIndexHandler*, const TIndexTypeRec* base, float,
                                           const TNeighbourRec& cluster, int32_t, int32_t, int32_t file,
                                           int32_t) {
        ++kept;
        if (list_name.empty())
            return;
        found += Utf8(base->w);
        for (const int32_t v : {file, cluster.freq, cluster.neighbour_n_files, cluster.file_number}) {
            found += '\t';
            found += std::to_string(v);
        }
        for (uint32_t type : cluster.neighbours) {
            found += ' ';
            found += std::to_string(type);
        }
        found += '\n';
    };
    const double seconds = TimedOnce(state, [&] {
        kept = 0;
        found.clear();
        return clusters.ComputeClusters();
    });
    if (seconds < 0) {
        state.SkipWithError("no clusters");
        return;
    }
    state.counters["seconds"] = seconds;
    state.counters["scanned_Mtokps"] = occurrences * kLongest * kLongest / seconds / 1e6;
    state.counters["clusters"] = static_cast<double>(kept);
    if (!list_name.empty())
        if (std::FILE* f = std::fopen(list_name.c_str(), "w")) {
            std::fwrite(found.data(), 1, found.size(), f);
            std::fclose(f);
        }
}

BENCHMARK(BM_IndexRelationships)
    ->Arg(0)
    ->Arg(2'000'000)
    ->Arg(4'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_IndexClusters)->Args({2'000'000, 100})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace phrasel
