// The collocates of the lines of "time" over the generated corpus (scripts/make-corpus; 200 MB,
// some 220,000 lines), horizons 5 and 5, and of its first quarter and half of the lines (the rest
// marked deleted, as the computation passes over them), to show that the time grows with the
// lines. Each run also counts the same (word, position) pairs of the same lines, cut and
// case-folded the same way, into a std::unordered_map, and reports the collocates' time against it
// ("vs_unordered_map"; the target is 2 at most).
//
// The lines: bench/bench_time_lines.h.

#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>

#include "bench/bench_time_lines.h"
#include "engine/collocates.h"
#include "platform/casing.h"

namespace phrasel {
namespace {

using bench_support::TimeLinesRun;
using bench_support::TTimeLinesRun;

// The same pairs counted into a hash map: the span as the collocates take it, every word of it cut
// and case-folded as they do, with its position as the key.
size_t CountPairsInHashMap(T_WholePhraselHolder& document) {
    TConcordanceList& lines = document.ConcordanceList();
    const TCollocSpanCodes spans = CollocSpan(5, 5, true);
    const uint8_t barrier = document.Settings().collocate_stop_at();
    const uint32_t lcid = document.TextLCID();
    std::unordered_map<UnicodeString, int32_t> counts;
    UnicodeString buffer;
    UnicodeString folded;
    UnicodeString key;
    for (int32_t row = 0; row < lines.Count(); ++row) {
        if (lines.GetDeleted(row))
            continue;
        const TPhraselEntryRec& line = lines.Line(row)->data();
        const UnicodeStringView text = line.conc_line.View(buffer);
        const int32_t left = CollocateSpanEnd(true, spans.lowest, barrier, line);
        const int32_t right = CollocateSpanEnd(false, spans.highest, barrier, line);
        for (int32_t p = left; p <= right; ++p) {
            const UnicodeStringView word = lines.WordViewAtPosition(line, text, p);
            if (word.empty())
                continue;
            folded.assign(word);
            UppercaseInPlaceSimple(folded.data(), folded.size(), lcid);
            key.assign(folded);
            key.push_back(static_cast<char16_t>(p));
            ++counts[key];
        }
    }
    return counts.size();
}

void BM_Collocates(benchmark::State& state) {
    TTimeLinesRun& run = TimeLinesRun();
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    const int32_t all = run.document->ConcordanceList().Count();
    const int32_t lines = state.range(0) == 0 ? all : static_cast<int32_t>(all * state.range(0) / 4);
    run.UseFirstLines(lines);
    double collocate_seconds = 0;
    double map_seconds = 0;
    size_t pairs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run.document->ComputeCollocates();
        const auto middle = std::chrono::steady_clock::now();
        pairs = CountPairsInHashMap(*run.document);
        const auto end = std::chrono::steady_clock::now();
        const double c = std::chrono::duration<double>(middle - start).count();
        collocate_seconds += c;
        map_seconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(c);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["lines"] = lines;
    state.counters["rows"] = run.document->CollocateList()->Count();
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["unordered_map_ms"] = map_seconds / iterations * 1000;
    state.counters["vs_unordered_map"] = map_seconds > 0 ? collocate_seconds / map_seconds : 0;
    state.counters["us_per_line"] = lines > 0 ? collocate_seconds / iterations / lines * 1e6 : 0;
}

// 1 and 2: the first quarter and half of the lines; 0: all of them.
BENCHMARK(BM_Collocates)->Arg(1)->Arg(2)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace phrasel
