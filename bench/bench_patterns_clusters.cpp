// The patterns and the clusters (2 to 5 words, minimum frequency 2) of the lines of "time" over
// the generated corpus (bench/bench_time_lines.h; some 220,000 lines), on one core, with the lines
// computed per second ("lines_per_s"; targets: 200,000 for patterns, 50,000 for clusters). The
// clusters run with the default horizons (2 and 2: up to five positions) and with 5 and 5 (eleven
// positions, many more clusters to count and relate); "related_ms" is the share of relating
// shorter clusters to longer ones. The collocates, clusters and patterns as the post-pass computes
// them, in one walk of the lines ("together" 1), against the three computed one after another
// (0), each walking the lines and taking their words (the lines in the first sort's order).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/bench_time_lines.h"
#include "engine/clusters.h"
#include "engine/conc_document.h"
#include "engine/patterns.h"

namespace phrasel {
namespace {

using bench_support::TimeLinesRun;
using bench_support::TTimeLinesRun;

TTimeLinesRun* ReadyRun(benchmark::State& state) {
    TTimeLinesRun& run = TimeLinesRun();
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return nullptr;
    }
    run.UseFirstLines(run.document->ConcordanceList().Count());
    return &run;
}

void ReportLines(benchmark::State& state, int32_t lines, double seconds, int32_t rows) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["lines"] = lines;
    state.counters["rows"] = rows;
    state.counters["lines_per_s"] = seconds > 0 ? lines * iterations / seconds : 0;
}

void BM_Patterns(benchmark::State& state) {
    TTimeLinesRun* run = ReadyRun(state);
    if (!run)
        return;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run->document->ComputePatterns();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    ReportLines(state, run->document->ConcordanceList().Count(), seconds, run->document->PatternsList()->Count());
}

void BM_Clusters(benchmark::State& state) {
    TTimeLinesRun* run = ReadyRun(state);
    if (!run)
        return;
    TConcSettingsRec32& settings = run->document->Settings();
    const auto horizon = static_cast<int16_t>(state.range(0));
    settings.Setcluster_horizons(kHorizonLeft, horizon);
    settings.Setcluster_horizons(kHorizonRight, horizon);
    settings.Setcluster_minimum_words(2);
    settings.Setcluster_maximum_words(5);
    settings.Setcluster_minimum_frequency(2);
    double seconds = 0;
    double related = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run->document->ComputeClusters(true);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
        // Relating alone, on the clusters listed (their related clusters taken off first).
        state.PauseTiming();
        TConcordanceClusterList& list = *run->document->ClusterList();
        std::vector<TClusterEntryRec> clusters;
        clusters.reserve(static_cast<size_t>(list.Count()));
        for (int32_t row = 0; row < list.Count(); ++row) {
            clusters.push_back(list.ClusterData(row));
            clusters.back().related_line.clear();
        }
        const auto relate_start = std::chrono::steady_clock::now();
        RelateClusters(clusters, 2, 5);
        related += std::chrono::duration<double>(std::chrono::steady_clock::now() - relate_start).count();
        state.ResumeTiming();
    }
    ReportLines(state, run->document->ConcordanceList().Count(), seconds, run->document->ClusterList()->Count());
    state.counters["related_ms"] = related / static_cast<double>(state.iterations()) * 1000;
    state.counters["highest_frequency"] = run->document->max_clusters_found;
}

void BM_PostPassLists(benchmark::State& state) {
    TTimeLinesRun* run = ReadyRun(state);
    if (!run)
        return;
    const bool together = state.range(0) != 0;
    T_WholePhraselHolder& document = *run->document;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (together) {
            document.ComputeCollocatesClustersAndPatterns({});
        } else {
            document.ComputeCollocates();
            document.ComputeClusters(false);
            document.ComputePatterns();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    ReportLines(state, document.ConcordanceList().Count(), seconds,
                document.CollocateList()->Count() + document.ClusterList()->Count() +
                    document.PatternsList()->Count());
    state.counters["together"] = together ? 1 : 0;
}

BENCHMARK(BM_Patterns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Clusters)->Arg(2)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostPassLists)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace phrasel
