// Making, saving and loading a corpus index (TIndexHandler) from generated words: 4 million tokens
// over 200 texts, drawn from a vocabulary of 100,000 words with a Zipf-like spread (word k about
// 1/k as often as the first), so that the chains and the types look like a corpus's.
//
// Reported: make_Mtokps, million tokens indexed per second on one core (HandleAWord to the saved
// files); bytes_per_token, the four files over the tokens (the target is 20 at most); lookup_us,
// the mean time to find one word of a loaded index and walk all its token places, over 1000 words
// of middling frequency (the target is under 1000 µs); lookup_frequent_us, the same for the 20 most
// frequent words (each with more than 10,000 places; the same target); places_frequent_us, the
// places (text, byte) of each of those words as a concordance asks for them (TIndexLookups::
// AllContextsOf); places_view_frequent_us, the same places as a view where the index keeps them
// ready (TIndexLookups::PlacesOf); load_ms, loading the index for analysis.
// The text reading of word-list making is not part of this benchmark.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_lookups.h"

namespace phrasel {
namespace {

constexpr int32_t kTokens = 4'000'000;
constexpr int32_t kTexts = 200;
constexpr int32_t kVocabulary = 100'000;

std::vector<UnicodeString> Vocabulary() {
    std::vector<UnicodeString> words;
    words.reserve(kVocabulary);
    for (int32_t k = 0; k < kVocabulary; ++k) {
        UnicodeString w;
        for (int32_t n = k + 1; n > 0; n /= 26)
            w.push_back(static_cast<char16_t>(u'a' + n % 26));
        words.push_back(w);
    }
    return words;
}

std::vector<int32_t> Draws() {
    std::vector<double> weights(kVocabulary);
    for (int32_t k = 0; k < kVocabulary; ++k)
        weights[static_cast<size_t>(k)] = 1.0 / (k + 1);
    std::discrete_distribution<int32_t> pick(weights.begin(), weights.end());
    std::mt19937 random(11);
    std::vector<int32_t> draws(kTokens);
    for (int32_t& d : draws)
        d = pick(random);
    return draws;
}

void BM_IndexMakeSaveLoad(benchmark::State& state) {
    const std::vector<UnicodeString> words = Vocabulary();
    const std::vector<int32_t> draws = Draws();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "phrasel_bench_index";
    std::filesystem::create_directories(folder);
    const UnicodeString base = UnicodeFromPath(folder / "bench.idx");
    double make_s = 0, load_ms = 0, lookup_us = 0, frequent_us = 0, contexts_us = 0, view_us = 0, bytes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            TIndexHandler h(ifo_make_new, base, nullptr);
            if (!h.LoadedTheFiles()) {
                state.SkipWithError("can't make the index");
                return;
            }
            int32_t types = 0;
            const int32_t per_text = kTokens / kTexts;
            for (int32_t i = 0; i < kTokens; ++i) {
                if (i % per_text == 0)
                    h.SetRunningWordsAtFileStart(i);
                (void)h.HandleAWord(types, words[static_cast<size_t>(draws[static_cast<size_t>(i)])],
                                    i / per_text + 1, (i % per_text) * 6, i + 1, i % 17 == 0 ? 2 : 0);
                if (i % per_text == per_text - 1)
                    (void)h.EndOfText();
            }
            if (!h.ProcessAfterWordHandling({}, TQuillBenchStringlist{})) {
                state.SkipWithError("can't save the index");
                return;
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        TIndexHandler r(ifo_read_for_analysis, base, nullptr);
        if (!r.LoadedTheFiles()) {
            state.SkipWithError("can't load the index");
            return;
        }
        const auto t2 = std::chrono::steady_clock::now();
        size_t places = 0;
        for (int32_t k = 1000; k < 2000; ++k)
            places +=
                r.TokenPlaces(static_cast<uint32_t>(r.TypeOfWord(words[static_cast<size_t>(k)]))).size();
        const auto t3 = std::chrono::steady_clock::now();
        constexpr int32_t kFrequent = 20;
        for (int32_t k = 0; k < kFrequent; ++k)
            places +=
                r.TokenPlaces(static_cast<uint32_t>(r.TypeOfWord(words[static_cast<size_t>(k)]))).size();
        const auto t4 = std::chrono::steady_clock::now();
        TIndexLookups lookups(r);
        for (int32_t k = 0; k < kFrequent; ++k)
            places += lookups.AllContextsOf(words[static_cast<size_t>(k)]).size();
        const auto t5 = std::chrono::steady_clock::now();
        TIndexJumpToList own;
        for (int32_t k = 0; k < kFrequent; ++k)
            places += lookups.PlacesOf(words[static_cast<size_t>(k)], own).size();
        const auto t6 = std::chrono::steady_clock::now();
        view_us = std::chrono::duration<double, std::micro>(t6 - t5).count() / kFrequent;
        frequent_us = std::chrono::duration<double, std::micro>(t4 - t3).count() / kFrequent;
        contexts_us = std::chrono::duration<double, std::micro>(t5 - t4).count() / kFrequent;
        benchmark::DoNotOptimize(places);
        make_s = std::chrono::duration<double>(t1 - t0).count();
        load_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
        lookup_us = std::chrono::duration<double, std::micro>(t3 - t2).count() / 1000;
        bytes = 0;
        for (const char* ext : {".tokens", ".types", ".stats", ".markup"}) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(folder / (std::string("bench") + ext), ec);
            if (!ec)
                bytes += static_cast<double>(size);
        }
    }
    state.counters["make_Mtokps"] = kTokens / make_s / 1e6;
    state.counters["bytes_per_token"] = bytes / kTokens;
    state.counters["lookup_us"] = lookup_us;
    state.counters["lookup_frequent_us"] = frequent_us;
    state.counters["places_frequent_us"] = contexts_us;
    state.counters["places_view_frequent_us"] = view_us;
    state.counters["load_ms"] = load_ms;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_IndexMakeSaveLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace phrasel
