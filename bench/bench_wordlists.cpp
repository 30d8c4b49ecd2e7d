// A word list of 1,000,000 distinct words: the alphabetical sort (ICU collation of the list's
// locale, with the frequency order that follows every sort), the frequency order alone, word
// look-ups (Find_WordStr, not case-sensitive) and the rank orders. Each run also does the same
// work on the same data with the standard library (std::sort, std::lower_bound, a plain loop) and
// reports the list's time against it ("vs_std"; the target is 1.5 at most).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "framework/headings.h"
#include "framework/result_list_parts.h"
#include "platform/compare.h"
#include "wordlists/wordlist.h"

namespace phrasel {
namespace {

constexpr int32_t kEntries = 1000000;
constexpr int32_t kLookUps = 200000;
constexpr uint32_t kEnglish = 0x0409;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point t0) {
    return std::chrono::duration<double>(TClock::now() - t0).count();
}

// Made-up words of 3 to 9 random letters, every eighth with an accented letter, made unique by a
// tail that spells the entry's number; Zipf-like frequencies, so that most words share the low
// frequencies and the ties decide much of the frequency order.
struct TBenchData {
    TBenchData() : list(EntriesClassOf<TWordlistEntry>(), nullptr, 0, kWordListType, 1252, kEnglish) {
        list.SetUnicode(true);
        list.SetGridHeadings(MakeDefaultGridHeaderList(kWordListType));
        std::mt19937 random(4321);
        std::uniform_int_distribution<int> length(3, 9), letter(0, 25);
        static constexpr char16_t kAccented[] = {u'\u00E9', u'\u00FC', u'\u00F8', u'\u00E7'};
        std::vector<int32_t> ranks(kEntries);
        std::iota(ranks.begin(), ranks.end(), 0);
        std::shuffle(ranks.begin(), ranks.end(), random);
        list.SetCapacity(kEntries);
        for (int32_t i = 0; i < kEntries; ++i) {
            TWordlist_entry_rec rec;
            const int n = length(random);
            for (int k = 0; k < n; ++k)
                rec.w += static_cast<char16_t>(u'a' + letter(random));
            if (i % 8 == 0)
                rec.w[static_cast<size_t>(n / 2)] = kAccented[i % 4];
            for (int32_t v = i; v > 0; v /= 26)
                rec.w += static_cast<char16_t>(u'a' + v % 26);
            rec.f = std::max(1, kEntries / (ranks[static_cast<size_t>(i)] + 1));
            rec.n_files = 1;
            list.Add(std::make_unique<TWordlistEntry>(&list, true, std::move(rec)));
        }
        for (int32_t i = 0; i < kEntries; ++i)
            held.emplace_back(list.GetEntry(i));
        std::uniform_int_distribution<int32_t> pick(0, kEntries - 1);
        for (int32_t k = 0; k < kLookUps; ++k)
            sought.push_back(static_cast<TWordlistEntry*>(held[static_cast<size_t>(pick(random))].get())->Data().w);
    }
    // Puts the rows back into their first (unsorted) order.
    void ResetRows() {
        for (int32_t i = 0; i < kEntries; ++i)
            list.PutEntry(i, held[static_cast<size_t>(i)]);
    }
    std::vector<const TWordlistEntry*> FirstOrder() const {
        std::vector<const TWordlistEntry*> rows;
        rows.reserve(held.size());
        for (const TQBEntryRef& e : held)
            rows.push_back(static_cast<const TWordlistEntry*>(e.get()));
        return rows;
    }
    void SortAlphabetically() {
        if (!list.SortSettings.sort_is_alph_ascending)
            list.DoAlphabeticalAscendingSort();
    }

    TQBWordList list;
    std::vector<TQBEntryRef> held;
    std::vector<UnicodeString> sought;
};

TBenchData& Data() {
    static TBenchData data;
    return data;
}

bool WordBefore(const TWordlistEntry* a, const TWordlistEntry* b) {
    return CompareStoredWords(kEnglish, a->Data().w, b->Data().w) < 0;
}

void Report(benchmark::State& state, double list_seconds, double std_seconds, int64_t items) {
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["std_ms"] = benchmark::Counter(std_seconds * 1000 / static_cast<double>(state.iterations()));
    state.counters["vs_std"] = benchmark::Counter(list_seconds / std_seconds);
}

// The list's alphabetical sort (with the frequency order it computes after every sort) against
// std::sort of the same entries with the same comparison.
void BM_WordListAlphabeticalSort(benchmark::State& state) {
    TBenchData& data = Data();
    double list_seconds = 0;
    double std_seconds = 0;
    for (auto _ : state) {
        std::vector<const TWordlistEntry*> rows = data.FirstOrder();
        auto t0 = TClock::now();
        std::sort(rows.begin(), rows.end(), WordBefore);
        std_seconds += SecondsSince(t0);
        benchmark::DoNotOptimize(rows.data());

        data.ResetRows();
        t0 = TClock::now();
        data.list.DoAlphabeticalAscendingSort();
        const double seconds = SecondsSince(t0);
        list_seconds += seconds;
        state.SetIterationTime(seconds);
        if (data.list.GetEntry(0) != rows[0])
            state.SkipWithError("the list sort and std::sort disagree on the first row");
    }
    Report(state, list_seconds, std_seconds, kEntries);
}

// The frequency order of the alphabetical list against std::sort of (frequency, row) pairs.
void BM_WordListFrequencyOrder(benchmark::State& state) {
    TBenchData& data = Data();
    data.SortAlphabetically();
    std::vector<const TWordlistEntry*> rows;
    for (int32_t i = 0; i < kEntries; ++i)
        rows.push_back(data.list.WordEntry(i));
    double list_seconds = 0;
    double std_seconds = 0;
    for (auto _ : state) {
        auto t0 = TClock::now();
        // The frequencies gathered as the list gathers them, fetching entries ahead.
        std::vector<std::pair<int32_t, int32_t>> pairs(static_cast<size_t>(kEntries));
        for (int32_t i = 0; i < kEntries; ++i) {
            if (i + 8 < kEntries)
                __builtin_prefetch(rows[static_cast<size_t>(i + 8)]);
            pairs[static_cast<size_t>(i)] = {rows[static_cast<size_t>(i)]->Data().f, i};
        }
        std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        std::vector<int32_t> order(static_cast<size_t>(kEntries));
        for (int32_t k = 0; k < kEntries; ++k)
            order[static_cast<size_t>(k)] = pairs[static_cast<size_t>(k)].second;
        std_seconds += SecondsSince(t0);

        t0 = TClock::now();
        data.list.ComputeFrequencyOrder();
        const double seconds = SecondsSince(t0);
        list_seconds += seconds;
        state.SetIterationTime(seconds);
        if (data.list.FrequencyNums() != order)
            state.SkipWithError("the frequency order and std::sort disagree");
    }
    Report(state, list_seconds, std_seconds, kEntries);
}

// Look-ups of words of the list, not case-sensitive, against std::lower_bound over the sorted
// entries with the same comparison.
void BM_WordListFindWordStr(benchmark::State& state) {
    TBenchData& data = Data();
    data.SortAlphabetically();
    std::vector<const TWordlistEntry*> rows;
    for (int32_t i = 0; i < kEntries; ++i)
        rows.push_back(data.list.WordEntry(i));
    double list_seconds = 0;
    double std_seconds = 0;
    for (auto _ : state) {
        int64_t found = 0;
        auto t0 = TClock::now();
        for (const UnicodeString& w : data.sought) {
            const auto at = std::lower_bound(rows.begin(), rows.end(), w, [](const TWordlistEntry* e, const UnicodeString& v) {
                return CompareStringByFlags(kEnglish, kNormIgnoreCase, e->Data().w, v) < 0;
            });
            found += at != rows.end() && CompareStringByFlags(kEnglish, kNormIgnoreCase, (*at)->Data().w, w) == 0;
        }
        std_seconds += SecondsSince(t0);

        int64_t list_found = 0;
        t0 = TClock::now();
        for (const UnicodeString& w : data.sought)
            list_found += data.list.Find_WordStr(w) >= 0;
        const double seconds = SecondsSince(t0);
        list_seconds += seconds;
        state.SetIterationTime(seconds);
        if (list_found != found || found != kLookUps)
            state.SkipWithError("Find_WordStr and std::lower_bound disagree");
    }
    Report(state, list_seconds, std_seconds, kLookUps);
}

// The rank orders from the frequency order against the same inversion in a plain loop.
void BM_WordListRankOrders(benchmark::State& state) {
    TBenchData& data = Data();
    data.SortAlphabetically();
    const std::vector<int32_t> order = data.list.FrequencyNums();
    double list_seconds = 0;
    double std_seconds = 0;
    for (auto _ : state) {
        auto t0 = TClock::now();
        std::vector<int32_t> ranks(order.size());
        for (size_t k = 0; k < order.size(); ++k)
            ranks[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
        std_seconds += SecondsSince(t0);
        benchmark::DoNotOptimize(ranks.data());

        t0 = TClock::now();
        data.list.ComputedRankOrdersOfWords();
        const double seconds = SecondsSince(t0);
        list_seconds += seconds;
        state.SetIterationTime(seconds);
        if (data.list.RankOrders() != ranks)
            state.SkipWithError("the rank orders disagree");
    }
    Report(state, list_seconds, std_seconds, kEntries);
}

BENCHMARK(BM_WordListAlphabeticalSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordListFrequencyOrder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WordListFindWordStr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordListRankOrders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace phrasel
