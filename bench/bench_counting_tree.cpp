// Counting 10,000,000 words drawn from a Zipf-distributed vocabulary of 100,000 types with the
// generic counting tree, once in random order and once with the same words sorted, against a
// std::map counting the same words in the same run. "vs_std_map" is the tree's time over the map's
// (target 2 at most); the sorted run's "vs_random" is its tree time over the random run's (target
// 2 at most).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "framework/counting_tree.h"
#include "platform/types.h"

namespace phrasel {
namespace {

constexpr int32_t kTypes = 100000;
constexpr int32_t kTokens = 10000000;

struct TWordCount {
    UnicodeStringView w;
    int32_t freq = 0;
};

int32_t CompareWords(const void* a, const void* b) {
    const int c = static_cast<const TWordCount*>(a)->w.compare(static_cast<const TWordCount*>(b)->w);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Counts words as the collocate, pattern and cluster trees do: the caller offers a probe record,
// a new word gets a record (and a copy of the word) of its own, a word met again adds one.
class TWordCountTree : public TGeneral_Tree {
public:
    TWordCountTree() : TGeneral_Tree(CompareWords) {}
    ~TWordCountTree() override { Clear(); }

    void Count(const UnicodeString& w) {
        fProbe.w = w;
        fProbe.freq = 1;
        current.this_ = &fProbe;
        Add_One(current);
    }

protected:
    void Do_Added_One(anything_ptr node) override {
        const UnicodeString& copy = fWords.emplace_back(static_cast<TWordCount*>(node->this_)->w);
        node->this_ = &fRecords.emplace_back(TWordCount{copy, 1});
    }
    void Do_Found_Match(anything_ptr node) override { ++static_cast<TWordCount*>(node->this_)->freq; }

private:
    TWordCount fProbe;
    std::deque<UnicodeString> fWords;
    std::deque<TWordCount> fRecords;
};

struct TBenchData {
    TBenchData() {
        std::mt19937 random(4321);
        std::uniform_int_distribution<int> length(3, 9), letter(0, 25);
        words.reserve(kTypes);
        for (int32_t i = 0; i < kTypes; ++i) {
            UnicodeString w;
            const int n = length(random);
            for (int k = 0; k < n; ++k)
                w += static_cast<char16_t>(u'a' + letter(random));
            for (int32_t v = i; v > 0; v /= 26)
                w += static_cast<char16_t>(u'a' + v % 26);
            words.push_back(std::move(w));
        }
        // Word i has rank i + 1 (the words themselves are in no order); frequency ~ 1 / rank.
        std::vector<double> cumulative(kTypes);
        double sum = 0;
        for (int32_t i = 0; i < kTypes; ++i)
            cumulative[static_cast<size_t>(i)] = sum += 1.0 / (i + 1);
        std::uniform_real_distribution<double> uniform(0, sum);
        tokens.reserve(kTokens);
        for (int32_t t = 0; t < kTokens; ++t) {
            const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), uniform(random));
            tokens.push_back(static_cast<int32_t>(std::min<ptrdiff_t>(at - cumulative.begin(), kTypes - 1)));
        }
        // The same tokens, each word's occurrences together, the words in order.
        std::vector<int32_t> order(kTypes);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
            return words[static_cast<size_t>(a)] < words[static_cast<size_t>(b)];
        });
        std::vector<int32_t> occurrences(kTypes, 0);
        for (int32_t t : tokens)
            ++occurrences[static_cast<size_t>(t)];
        sorted.reserve(kTokens);
        for (int32_t w : order)
            sorted.insert(sorted.end(), static_cast<size_t>(occurrences[static_cast<size_t>(w)]), w);
    }
    std::vector<UnicodeString> words;
    std::vector<int32_t> tokens;
    std::vector<int32_t> sorted;
};

TBenchData& Data() {
    static TBenchData data;
    return data;
}

double random_tree_seconds = 0;

void BM_CountWords(benchmark::State& state, bool sorted_input) {
    TBenchData& data = Data();
    const std::vector<int32_t>& tokens = sorted_input ? data.sorted : data.tokens;
    double tree_seconds = 0;
    double map_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::map<UnicodeString, int32_t> map;
        for (int32_t t : tokens)
            ++map[data.words[static_cast<size_t>(t)]];
        auto t1 = std::chrono::steady_clock::now();
        map_seconds += std::chrono::duration<double>(t1 - t0).count();

        t0 = std::chrono::steady_clock::now();
        TWordCountTree tree;
        for (int32_t t : tokens)
            tree.Count(data.words[static_cast<size_t>(t)]);
        t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        tree_seconds += seconds;
        state.SetIterationTime(seconds);

        // Both must have counted the same words the same number of times, in the same order.
        auto it = map.begin();
        bool same = tree.Counter() == static_cast<int32_t>(map.size());
        tree.Traverse([&](anything_ptr node) {
            const auto* rec = static_cast<const TWordCount*>(node->this_);
            same = same && it != map.end() && rec->w == it->first && rec->freq == it->second;
            if (it != map.end())
                ++it;
        });
        if (!same)
            state.SkipWithError("the tree and std::map counted differently");
    }
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kTokens);
    state.counters["map_ms"] = benchmark::Counter(map_seconds * 1000 / iterations);
    state.counters["vs_std_map"] = benchmark::Counter(tree_seconds / map_seconds);
    if (!sorted_input)
        random_tree_seconds = tree_seconds / iterations;
    else if (random_tree_seconds > 0)
        state.counters["vs_random"] = benchmark::Counter(tree_seconds / iterations / random_tree_seconds);
}

BENCHMARK_CAPTURE(BM_CountWords, RandomOrder, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CountWords, SortedOrder, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace phrasel
