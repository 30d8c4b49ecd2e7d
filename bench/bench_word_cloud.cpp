// The word cloud's layout of the 1,000 most frequent words of a word list of 50,000 words with
// Zipf-like frequencies, on an A4 page at 96 pixels per inch, words alternately vertical, framed,
// measured in proportion to their font size. The words are read from the list's frequency view
// and collected, sorted and placed as the window does. Target: under 200 ms a layout ("layout_ms").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>

#include "framework/headings.h"
#include "framework/result_list_parts.h"
#include "grid/word_cloud.h"
#include "wordlists/wordlist.h"

namespace phrasel {
namespace {

constexpr int32_t kEntries = 50000;
constexpr int32_t kCloudWords = 1000;
constexpr uint32_t kEnglish = 0x0409;

struct TBenchList {
    TBenchList() : list(EntriesClassOf<TWordlistEntry>(), nullptr, 0, kWordListType, 1252, kEnglish) {
        list.SetUnicode(true);
        list.SetGridHeadings(MakeDefaultGridHeaderList(kWordListType));
        std::mt19937 random(2718);
        std::uniform_int_distribution<int> length(2, 10), letter(0, 25);
        list.SetCapacity(kEntries);
        for (int32_t i = 0; i < kEntries; ++i) {
            TWordlist_entry_rec rec;
            const int n = length(random);
            for (int k = 0; k < n; ++k)
                rec.w += static_cast<char16_t>(u'a' + letter(random));
            for (int32_t v = i; v > 0; v /= 26)
                rec.w += static_cast<char16_t>(u'a' + v % 26);
            rec.f = std::max(1, 200000 / (i + 1));
            rec.n_files = 1;
            list.Add(std::make_unique<TWordlistEntry>(&list, true, std::move(rec)));
        }
        list.BaseGridKind = kWordlistFrequencyGridKind;
    }
    TQBWordList list;
};

void BM_WordCloudLayout(benchmark::State& state) {
    static TBenchList data;
    const TPointSizeMeasurer measurer(96);
    const TTextSize page = WordCloudPageSize(TQBPrinter_rec{}, 96);
    TWordCloud cloud(page.width, page.height, 2, 2147483647, [] { return data.list.GetNextCloudDatum(); });
    cloud.background = TWordCloudBackground::Frame;
    cloud.words_alternately_vertical = true;
    double seconds = 0;
    TCloudLayoutResult result;
    for (auto _ : state) {
        data.list.nextWordCloudNum = 0;
        const auto t0 = std::chrono::steady_clock::now();
        result = cloud.DisplayTheWords(measurer, true, kCloudWords - 1);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(result);
    }
    state.counters["layout_ms"] = benchmark::Counter(seconds * 1000 / static_cast<double>(state.iterations()));
    state.counters["placed"] = result.placed;
    state.counters["failures"] = result.failures;
}
BENCHMARK(BM_WordCloudLayout)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace phrasel
