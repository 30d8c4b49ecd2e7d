// Sorting 1,000,000 concordance lines: by the first, second and third words right of the search
// word (ICU collation of English, case-insensitive), by the search word then the first and second
// words right of it (the first sort of a run), and by source file then word number. Each run
// also sorts the same lines, from the same starting order, with std::stable_sort, and reports the
// list sort's time against it ("vs_stable_sort"; the target is 1.5 at most). The reference is
// given what the list has: for the word sorts it ranks each stage's words by collation first
// (CollationRanks, timed with the sort) and compares the ranks, as the list does; the time of a
// std::stable_sort that collates the words at every comparison is reported beside it
// ("collating_stable_sort_ms"). File names are compared by the same compare, lines of one file by
// word number.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "documents/wordlist_face.h"
#include "engine/conc_lines.h"
#include "platform/compare.h"

namespace phrasel {
namespace {

constexpr int32_t kLines = 1000000;
constexpr int32_t kFiles = 2000;
constexpr int32_t kVocabulary = 20000;
constexpr uint32_t kEnglish = 0x0409;

class TBenchDocument : public TConcordanceDocumentFace {
public:
    TBenchDocument() : settings(DefaultConcSettings()) {
        for (int32_t stage = 0; stage < kConcSortStages; ++stage)
            settings.Setsort_case_sensitive(stage, false);
    }
    TConcSettingsRec32& Settings() override { return settings; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return kEnglish; }
    int32_t SourceFileCount() const override { return static_cast<int32_t>(files.size()); }
    UnicodeString SourceFileName(int32_t n) const override {
        return n >= 1 && n <= SourceFileCount() ? files[static_cast<size_t>(n - 1)] : UnicodeString();
    }
    int32_t SourceFileWords(int32_t) const override { return -1; }
    int32_t SearchWordTagFlagCount() const override { return 0; }
    bool SearchWordTagFlag(int32_t) const override { return false; }
    TWordlistFace* ReferenceWordList() const override { return nullptr; }
    bool UsingLemmaList() const override { return false; }
    TCollocSpanCodes CollocateSpanCodes() const override { return {45, 55}; }

    TConcSettingsRec32 settings;
    std::vector<UnicodeString> files;
};

// Made-up words of 2 to 9 letters, every tenth with an accented letter and every seventh
// capitalised, drawn with Zipf-like frequencies, so that frequent words tie often.
std::vector<UnicodeString> MakeVocabulary(std::mt19937& random) {
    std::uniform_int_distribution<int> length(2, 9), letter(0, 25);
    static constexpr char16_t kAccented[] = {u'\u00E9', u'\u00FC', u'\u00F8', u'\u00E7'};
    std::vector<UnicodeString> words;
    for (int32_t i = 0; i < kVocabulary; ++i) {
        UnicodeString w;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            w += static_cast<char16_t>(u'a' + letter(random));
        if (i % 10 == 0)
            w[static_cast<size_t>(n / 2)] = kAccented[i % 4];
        if (i % 7 == 0)
            w[0] = static_cast<char16_t>(w[0] - u'a' + u'A');
        words.push_back(std::move(w));
    }
    return words;
}

struct TBenchData {
    TBenchData() {
        std::mt19937 random(4321);
        const std::vector<UnicodeString> vocabulary = MakeVocabulary(random);
        std::vector<double> weights(kVocabulary);
        for (int32_t i = 0; i < kVocabulary; ++i)
            weights[static_cast<size_t>(i)] = 1.0 / (i + 1);
        std::discrete_distribution<int32_t> word(weights.begin(), weights.end());
        std::uniform_int_distribution<int32_t> file(1, kFiles), position(1, 5000000);
        for (int32_t f = 0; f < kFiles; ++f) {
            const std::string number = std::to_string(f);
            document.files.push_back(u"/corpus/part" +
                                     UnicodeString(1, static_cast<char16_t>(u'a' + f % 26)) + u"/text" +
                                     UnicodeString(number.begin(), number.end()) + u".txt");
        }
        list = std::make_unique<TConcordanceList>(EntriesClassOf<TConcordanceEntry>(), &document, 1);
        list->SetCapacity(kLines);
        for (int32_t i = 0; i < kLines; ++i) {
            TPhraselEntryRec r;
            UnicodeString text;
            std::array<int32_t, kFixedSortPositions> starts{};
            std::array<int32_t, kFixedSortPositions> lengths{};
            for (int32_t p = 0; p < kFixedSortPositions; ++p) {
                if (p > 0)
                    text += u' ';
                const UnicodeString& w = p == 5 ? vocabulary[static_cast<size_t>(i % 3)]
                                                : vocabulary[static_cast<size_t>(word(random))];
                starts[static_cast<size_t>(p)] = static_cast<int32_t>(text.size());
                lengths[static_cast<size_t>(p)] = static_cast<int32_t>(w.size());
                text += w;
            }
            r.midpoint = static_cast<int16_t>(starts[5]);
            for (int32_t p = 0; p < kFixedSortPositions; ++p) {
                r.fixed_sort_positions[static_cast<size_t>(p)].start_position =
                    static_cast<int16_t>(starts[static_cast<size_t>(p)] - r.midpoint);
                r.fixed_sort_positions[static_cast<size_t>(p)].word_length =
                    static_cast<int16_t>(lengths[static_cast<size_t>(p)]);
            }
            r.conc_line = std::move(text);
            r.hit_characters = lengths[5];
            r.filename_num = file(random);
            r.word_num = position(random);
            list->AddLine(std::make_unique<TConcordanceEntry>(list.get(), std::move(r), false));
        }
        held.reserve(kLines);
        for (int32_t i = 0; i < kLines; ++i)
            held.emplace_back(list->GetEntry(i));
    }
    void ResetRows() {
        for (int32_t i = 0; i < kLines; ++i)
            list->PutEntry(i, held[static_cast<size_t>(i)]);
    }
    std::vector<const TConcordanceEntry*> FirstOrder() const {
        std::vector<const TConcordanceEntry*> rows;
        rows.reserve(held.size());
        for (const TQBEntryRef& e : held)
            rows.push_back(static_cast<const TConcordanceEntry*>(e.get()));
        return rows;
    }

    TBenchDocument document;
    std::unique_ptr<TConcordanceList> list;
    std::vector<TQBEntryRef> held;
};

TBenchData& Data() {
    static TBenchData data;
    return data;
}

// The word at a position code, widened into buffer when the line is held in one byte per character.
UnicodeStringView WordOf(const TConcordanceEntry* e, int32_t span, UnicodeString& buffer) {
    const TPhraselEntryRec& r = e->data();
    const TSortInfoRec& s = r.fixed_sort_positions[static_cast<size_t>(span - kSpanL5)];
    return r.conc_line.View(static_cast<size_t>(r.midpoint + s.start_position),
                            static_cast<size_t>(s.word_length), buffer);
}

enum class TConcBenchSort { R1R2R3, NodeR1R2, FileThenPosition };

void BM_SortLines(benchmark::State& state, TConcBenchSort how) {
    TBenchData& data = Data();
    TConcordanceList& list = *data.list;
    list.SetSortAscends(0, true);
    // The word stages: R1, R2 and R3 (three stages of 20,000 words: 65 bits with the row, so the
    // 16-byte records), or the search word (three forms), R1 and R2, the first sort of a run (52
    // bits: the keys and the row packed in one number).
    const bool by_words = how != TConcBenchSort::FileThenPosition;
    const int32_t first_span = how == TConcBenchSort::NodeR1R2 ? kSpanNode : kSpanNode + 1;
    if (by_words) {
        list.Set3Sorts(first_span - kSpanL5, first_span - kSpanL5 + 1, first_span - kSpanL5 + 2);
        list.SetSortAscends(1, true);
        list.SetSortAscends(2, true);
    } else {
        list.Set2Sorts(kConcSortFile, kConcSortWordNumber);
    }
    const uint32_t flags = list.SpecialCmpFlags(0);
    const std::vector<UnicodeString>& names = data.document.files;
    UnicodeString word_a;
    UnicodeString word_b;
    const auto before = [by_words, first_span, flags, &names, &word_a, &word_b](const TConcordanceEntry* a,
                                                                                const TConcordanceEntry* b) {
        if (by_words) {
            for (int32_t span = first_span; span <= first_span + 2; ++span) {
                const int32_t c =
                    CompareStringByFlags(kEnglish, flags, WordOf(a, span, word_a), WordOf(b, span, word_b));
                if (c != 0)
                    return c < 0;
            }
            return false;
        }
        const int32_t fa = a->data().filename_num;
        const int32_t fb = b->data().filename_num;
        if (fa != fb) {
            const int32_t c =
                Compare2Strings(names[static_cast<size_t>(fa - 1)], names[static_cast<size_t>(fb - 1)]);
            if (c != 0)
                return c < 0;
        }
        return a->data().word_num < b->data().word_num;
    };

    // The reference with the list's keys: each line's rank per stage, in the starting order.
    const auto keyed_sort = [first_span, flags](std::vector<const TConcordanceEntry*>& rows) {
        constexpr int32_t kStages = 3;
        std::vector<std::array<uint32_t, kStages>> ranks(rows.size());
        std::vector<UnicodeString> words(rows.size());
        std::vector<UnicodeStringView> views(rows.size());
        UnicodeString buffer;
        for (int32_t stage = 0; stage < kStages; ++stage) {
            for (size_t i = 0; i < rows.size(); ++i) {
                words[i].assign(WordOf(rows[i], first_span + stage, buffer));
                views[i] = words[i];
            }
            const std::vector<uint32_t> stage_ranks = CollationRanks(kEnglish, flags, views);
            for (size_t i = 0; i < rows.size(); ++i)
                ranks[i][static_cast<size_t>(stage)] = stage_ranks[i];
        }
        std::vector<uint32_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<uint32_t>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&ranks](uint32_t a, uint32_t b) { return ranks[a] < ranks[b]; });
        std::vector<const TConcordanceEntry*> sorted(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            sorted[i] = rows[order[i]];
        rows.swap(sorted);
    };

    double list_seconds = 0;
    double std_seconds = 0;
    double collating_seconds = 0;
    for (auto _ : state) {
        std::vector<const TConcordanceEntry*> rows = data.FirstOrder();
        auto t0 = std::chrono::steady_clock::now();
        if (by_words)
            keyed_sort(rows);
        else
            std::stable_sort(rows.begin(), rows.end(), before);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rows.data());
        std_seconds += std::chrono::duration<double>(t1 - t0).count();
        if (by_words) {
            std::vector<const TConcordanceEntry*> collated = data.FirstOrder();
            t0 = std::chrono::steady_clock::now();
            std::stable_sort(collated.begin(), collated.end(), before);
            t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(collated.data());
            collating_seconds += std::chrono::duration<double>(t1 - t0).count();
        }

        data.ResetRows();
        t0 = std::chrono::steady_clock::now();
        list.CompleteResort(-1, false);
        t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        list_seconds += seconds;
        state.SetIterationTime(seconds);
        // Both orders must agree on every line's keys.
        for (int32_t i = 0; i < kLines; i += 997)
            if (before(rows[static_cast<size_t>(i)],
                       static_cast<const TConcordanceEntry*>(list.GetEntry(i))) ||
                before(static_cast<const TConcordanceEntry*>(list.GetEntry(i)),
                       rows[static_cast<size_t>(i)])) {
                state.SkipWithError("the list sort and std::stable_sort disagree");
                break;
            }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["stable_sort_ms"] =
        benchmark::Counter(std_seconds * 1000 / static_cast<double>(state.iterations()));
    state.counters["vs_stable_sort"] = benchmark::Counter(list_seconds / std_seconds);
    if (by_words)
        state.counters["collating_stable_sort_ms"] =
            benchmark::Counter(collating_seconds * 1000 / static_cast<double>(state.iterations()));
}

BENCHMARK_CAPTURE(BM_SortLines, R1ThenR2ThenR3, TConcBenchSort::R1R2R3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SortLines, NodeThenR1ThenR2, TConcBenchSort::NodeR1R2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SortLines, FileThenPosition, TConcBenchSort::FileThenPosition)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace phrasel
