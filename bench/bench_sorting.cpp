// Sorting a result list of 1,000,000 entries: alphabetically (ICU collation of the list's locale),
// by frequency (descending), and by frequency with the words in order inside each frequency. Each
// run also sorts the same entries, from the same starting order, with std::sort and the same
// comparison, and reports the list sort's time against it ("vs_std_sort"; the target is 1.5 at
// most).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "framework/result_list.h"
#include "framework/undo.h"
#include "platform/compare.h"

namespace phrasel {
namespace {

constexpr int32_t kEntries = 1000000;
constexpr uint32_t kEnglish = 0x0409;

class TBenchEntry : public TQBBaseListObject {
public:
    using TQBBaseListObject::TQBBaseListObject;
    UnicodeString w;
    int32_t freq = 0;
};

TBenchEntry* Bench(TQBBaseListObject* e) {
    return static_cast<TBenchEntry*>(e);
}

enum class TBenchSort { Word, Frequency, FrequencyThenWord };

// A list type whose levels compare the word (by the list's collation) or the frequency.
class TBenchList : public TQBBaseList {
public:
    TBenchList() : TQBBaseList(EntriesClassOf<TBenchEntry>(), 1, true, 1252, kEnglish, 0, 0) {
        AfterConstruction();
    }

    void Bind(TBenchSort how) {
        ClearSorts();
        const auto word = [this](TQBBaseListObject* e) {
            return comparefunct(fLCID, Bench(e)->w, base_compare_pointer);
        };
        const auto frequency = [this](TQBBaseListObject* e) { return IntegerComparison(Bench(e)->freq); };
        if (how == TBenchSort::Word) {
            SortSettings.mainsorts[0] = word;
            SortSettings.ascending_orders[0] = true;
            SetMainSortAlphabetical(true);
        } else {
            SortSettings.mainsorts[0] = frequency;
            SortSettings.ascending_orders[0] = false;
            if (how == TBenchSort::FrequencyThenWord) {
                SortSettings.mainsorts[1] = word;
                SortSettings.ascending_orders[1] = true;
                SortSettings.SortLevelsAvailable = 1;
            }
        }
    }
    void SetBase(TQBBaseListObject* p, TSortLevel) override {
        base_compare_pointer = Bench(p)->w;
        base_compare_int = Bench(p)->freq;
    }
};

// Made-up words of 3 to 9 random letters, every eighth with an accented letter, made unique by a
// tail that spells the entry's number; Zipf-like frequencies (many ties at the low end).
struct TBenchData {
    TBenchData() {
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> length(3, 9), letter(0, 25);
        static constexpr char16_t kAccented[] = {u'\u00E9', u'\u00FC', u'\u00F8', u'\u00E7'};
        std::vector<int32_t> ranks(kEntries);
        std::iota(ranks.begin(), ranks.end(), 0);
        std::shuffle(ranks.begin(), ranks.end(), random);
        held.reserve(kEntries);
        for (int32_t i = 0; i < kEntries; ++i) {
            auto entry = std::make_unique<TBenchEntry>(&list, true);
            const int n = length(random);
            for (int k = 0; k < n; ++k)
                entry->w += static_cast<char16_t>(u'a' + letter(random));
            if (i % 8 == 0)
                entry->w[static_cast<size_t>(n / 2)] = kAccented[i % 4];
            for (int32_t v = i; v > 0; v /= 26)
                entry->w += static_cast<char16_t>(u'a' + v % 26);
            entry->freq = std::max(1, kEntries / (ranks[static_cast<size_t>(i)] + 1));
            list.Add(std::move(entry));
        }
        for (int32_t i = 0; i < kEntries; ++i)
            held.emplace_back(list.GetEntry(i));
    }
    // Puts the rows back into their first order.
    void ResetRows() {
        for (int32_t i = 0; i < kEntries; ++i)
            list.PutEntry(i, held[static_cast<size_t>(i)]);
    }
    std::vector<TQBBaseListObject*> FirstOrder() const {
        std::vector<TQBBaseListObject*> rows;
        rows.reserve(held.size());
        for (const TQBEntryRef& e : held)
            rows.push_back(e.get());
        return rows;
    }

    TBenchList list;
    std::vector<TQBEntryRef> held;
};

TBenchData& Data() {
    static TBenchData data;
    return data;
}

// The std::sort comparison that matches the list's levels.
bool Before(TBenchSort how, TQBBaseListObject* a, TQBBaseListObject* b) {
    if (how != TBenchSort::Word) {
        if (Bench(a)->freq != Bench(b)->freq)
            return Bench(a)->freq > Bench(b)->freq;
        if (how == TBenchSort::Frequency)
            return false;
    }
    return CompareStoredWords(kEnglish, Bench(a)->w, Bench(b)->w) < 0;
}

void BM_SortList(benchmark::State& state, TBenchSort how) {
    TBenchData& data = Data();
    data.list.Bind(how);
    double list_seconds = 0;
    double std_seconds = 0;
    for (auto _ : state) {
        std::vector<TQBBaseListObject*> rows = data.FirstOrder();
        auto t0 = std::chrono::steady_clock::now();
        std::sort(rows.begin(), rows.end(),
                  [how](TQBBaseListObject* a, TQBBaseListObject* b) { return Before(how, a, b); });
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rows.data());
        std_seconds += std::chrono::duration<double>(t1 - t0).count();

        data.ResetRows();
        t0 = std::chrono::steady_clock::now();
        data.list.DoASort(-1, 0, kEntries - 1, false);
        t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        list_seconds += seconds;
        state.SetIterationTime(seconds);
        if (data.list.GetEntry(0) != rows[0] && how == TBenchSort::Word)
            state.SkipWithError("the list sort and std::sort disagree on the first row");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.counters["std_sort_ms"] =
        benchmark::Counter(std_seconds * 1000 / static_cast<double>(state.iterations()));
    state.counters["vs_std_sort"] = benchmark::Counter(list_seconds / std_seconds);
}

BENCHMARK_CAPTURE(BM_SortList, Alphabetical, TBenchSort::Word)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SortList, Frequency, TBenchSort::Frequency)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_SortList, FrequencyThenWord, TBenchSort::FrequencyThenWord)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace phrasel
