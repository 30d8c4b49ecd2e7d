// The key-words database of 1,000 texts, each with a key-words list of 200 key words drawn
// Zipf-like from a vocabulary of 10,000 words: building it (the lists added, the tree turned into
// entries) with its associates (mutual information, every pair of key words key in 2 texts or
// more), then its related clusters and its text export (frequency matrix and k-means).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keywords_database.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {
namespace {

constexpr int32_t kTexts = 1000;
constexpr int32_t kKeyWordsPerText = 200;
constexpr int32_t kVocabulary = 10000;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point t0) {
    return std::chrono::duration<double>(TClock::now() - t0).count();
}

std::vector<std::unique_ptr<TKeyWordList>> KeyWordLists() {
    TKeywordsDatabaseSettingsRec settings = DefaultKeywordsDatabaseSettings();
    settings.Setmin_texts_key_in(2);
    settings.Setmin_shared_texts(2);
    SetKeywordsDatabaseSettings(settings);
    std::mt19937 random(8080);
    // Zipf-like: word k is drawn with weight 1 / (k + 1).
    std::vector<double> weights(kVocabulary);
    for (int32_t k = 0; k < kVocabulary; ++k)
        weights[static_cast<size_t>(k)] = 1.0 / (k + 1);
    std::discrete_distribution<int32_t> word(weights.begin(), weights.end());
    std::uniform_int_distribution<int32_t> freq(1, 60);
    std::vector<std::unique_ptr<TKeyWordList>> lists;
    for (int32_t t = 0; t < kTexts; ++t) {
        auto list = std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), kKeyWordsTool);
        list->SetUnicode(true);
        one_text_stats_rec r;
        r.filename = u"/corpus/text";
        r.filename += UTF8ToUnicode(std::to_string(t));
        r.filename += u".txt";
        r.Settokens(5000);
        list->KWStats().Add(std::make_unique<TStatsEntry>(r, list->KWStats(), false));
        for (int32_t k = 0; k < kKeyWordsPerText; ++k) {
            TKeyword_entry_rec rec;
            // Appended, not "w" + number: GCC 12 gives a false overlap warning for a literal plus a
            // temporary string here.
            rec.w = u"w";
            rec.w += UTF8ToUnicode(std::to_string(word(random)));
            rec.numbers.Setfreq(freq(random));
            rec.numbers.Setkeyness(10.0f);
            list->Add(std::make_unique<TKeyWordEntry>(list.get(), true, std::move(rec)));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

void BM_KeywordsDatabase(benchmark::State& state) {
    const std::vector<std::unique_ptr<TKeyWordList>> lists = KeyWordLists();
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / "phrasel_bench_kwdb_export.txt";
    for (auto _ : state) {
        TKWDBList db(nullptr);
        auto t0 = TClock::now();
        db.BeganTheDatabase();
        for (const auto& list : lists)
            db.AddToDatabase(*list);
        const double adding = SecondsSince(t0);
        t0 = TClock::now();
        if (!db.FinishedTheDatabase(kTexts))
            state.SkipWithError("the database was not finished");
        const double finishing = SecondsSince(t0);
        t0 = TClock::now();
        db.ComputeRelatedClusters();
        const double clusters = SecondsSince(t0);
        t0 = TClock::now();
        if (!db.ExportAsText(UnicodeFromPath(out)))
            state.SkipWithError("the export failed");
        const double exporting = SecondsSince(t0);
        int64_t associates = 0;
        for (int32_t row = 0; row < db.Count(); ++row)
            associates += db.KWDBEntry(row)->data.associates->Count();
        state.SetIterationTime(adding + finishing + clusters + exporting);
        state.counters["key_words"] = static_cast<double>(db.Count());
        state.counters["associates"] = static_cast<double>(associates);
        state.counters["add_texts_per_s"] = kTexts / adding;
        state.counters["finish_with_associates_s"] = finishing;
        state.counters["related_clusters_s"] = clusters;
        state.counters["export_s"] = exporting;
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_KeywordsDatabase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
} // namespace phrasel
