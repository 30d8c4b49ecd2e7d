// The dispersion plot of 200,000 generated lines over 1,000 texts of 10,000 words and 4 search
// words: a row per text and search word (4,000 rows), and the same lines by sets (10 sets of
// texts, 2 of search words). It reports the time per line and, beside it, the time to put the
// same positions into one std::vector per row and sort them ("vs_vectors"), the least any plot
// must do.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "documents/wordlist_face.h"
#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "platform/conc_settings_rec.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "text/search_words.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kTexts = 1000;
constexpr int32_t kWordsPerText = 10000;
// The constructor of TBenchDocument makes each name from one digit, so this must stay at 10 or
// below. With the other constants it gives 4,000 rows of 50 positions on average.
constexpr int32_t kSearchWords = 4;
constexpr int32_t kLines = 200000;

// The document of the generated lines: texts t0001 .. t1000, search words w0 .. w3.
class TBenchDocument : public TConcordanceDocumentFace, public TConcPlotDocumentFace {
public:
    TBenchDocument() : settings(DefaultConcSettings()) {
        for (int32_t i = 0; i < kSearchWords; ++i)
            search_words.AddASearchWord(u"w" + UnicodeString(1, static_cast<char16_t>(u'0' + i)));
    }
    TConcSettingsRec32& Settings() override { return settings; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return 0x0409; }
    int32_t SourceFileCount() const override { return kTexts; }
    // The name is plain ASCII, so widening it char by char gives valid UTF-16.
    UnicodeString SourceFileName(int32_t n) const override {
        const std::string name = "/corpus/t" + std::to_string(n) + ".txt";
        return UnicodeString(name.begin(), name.end());
    }
    int32_t SourceFileWords(int32_t /*n*/) const override { return kWordsPerText; }
    int32_t SearchWordTagFlagCount() const override { return 0; }
    bool SearchWordTagFlag(int32_t /*sw_number*/) const override { return false; }
    TWordlistFace* ReferenceWordList() const override { return nullptr; }
    bool UsingLemmaList() const override { return false; }
    TCollocSpanCodes CollocateSpanCodes() const override { return {45, 55}; }
    TSearchWordItems& DocumentSearchWords() override { return search_words; }
    const TConcplotChoices& PlotOptions() const override { return choices; }
    TPlotSettingsRec& PlotSettings() override { return plot_settings; }

    TConcSettingsRec32 settings;
    TSearchWordItems search_words;
    TConcplotChoices choices;
    TPlotSettingsRec plot_settings;
};

// The lists are built on the address of document, which is declared before them so that it
// outlives them. It is also constructed before the constructor's body runs, so
// DefaultConcSettings() is called before the settings library below is installed.
struct TBenchRun {
    TBenchRun() {
        // The process number in the folder's name keeps two benchmarks running at once from
        // sharing, or deleting, each other's settings.
        folder = fs::temp_directory_path() / ("phrasel-bench-plot-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(UnicodeFromPath(folder / "settings.ini"),
                                                                  UnicodeFromPath(folder / "handover.ini")));
        lines = std::make_unique<TConcordanceList>(EntriesClassOf<TConcordanceEntry>(), &document, 1);
        plot = std::make_unique<TConcPlotList>(EntriesClassOf<TConcordancePlotEntry>(), &document, 1);
        // The fixed seed repeats the same lines on every run with the same standard library, so
        // timings can be compared.
        std::mt19937 random(42);
        // Both bounds are inclusive. Texts and words count from 1 but search words from 0, and
        // PositionsIntoVectors relies on this for its row index.
        std::uniform_int_distribution<int32_t> text(1, kTexts);
        std::uniform_int_distribution<int32_t> word(1, kWordsPerText);
        std::uniform_int_distribution<int32_t> sw(0, kSearchWords - 1);
        for (int32_t i = 0; i < kLines; ++i) {
            TPhraselEntryRec r;
            // The text is the same for every line; only the three drawn numbers differ. In "a w0
            // b" the hit starts at index 2 and is 2 characters long.
            r.conc_line = UnicodeString(u"a w0 b");
            r.midpoint = 2;
            r.hit_characters = 2;
            r.filename_num = text(random);
            r.word_num = word(random);
            r.sw_number = sw(random);
            lines->AddLine(std::make_unique<TConcordanceEntry>(lines.get(), r, false));
        }
        // Set k holds the numbers from k * 100 to k * 100 + 99, so set 3 holds 300 to 399. The
        // bounds are written out for 1,000 texts and must change along with kTexts.
        for (int32_t k = 0; k < 10; ++k) {
            document.choices.file_sets.emplace_back();
            for (int32_t t = k * 100; t < (k + 1) * 100; ++t)
                document.choices.file_sets.back().push_back(t);
        }
        document.choices.search_word_sets = {{0, 1}, {2, 3}};
    }
    // The lists go first, while the document and the settings library they were built with still
    // exist. The folder goes last, and the error code keeps a failed deletion from throwing out of
    // the destructor.
    ~TBenchRun() {
        plot.reset();
        lines.reset();
        InstallSettingsLibrary(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    TBenchDocument document;
    std::unique_ptr<TConcordanceList> lines;
    std::unique_ptr<TConcPlotList> plot;
};

// The lines are built on the first call and shared by both benchmark arguments, so the set-up is
// paid for once and stays outside the timed part.
TBenchRun& Run() {
    static TBenchRun run;
    return run;
}

// The positions of the lines put into one vector per text and search word, then sorted.
size_t PositionsIntoVectors(TConcordanceList& lines) {
    std::vector<std::vector<int32_t>> rows(static_cast<size_t>(kTexts) * kSearchWords);
    for (int32_t row = 0; row < lines.Count(); ++row) {
        const TPhraselEntryRec& line = lines.Line(row)->data();
        // Rows are grouped by text, with the search words side by side. Text 3 with search word 1
        // gives 2 * 4 + 1 = 9, and the last row is 999 * 4 + 3 = 3999. A text number of 0 would
        // fall outside the array.
        rows[static_cast<size_t>(line.filename_num - 1) * kSearchWords + static_cast<size_t>(line.sw_number)]
            .push_back(line.word_num);
    }
    size_t filled = 0;
    for (auto& positions : rows) {
        std::sort(positions.begin(), positions.end());
        filled += positions.empty() ? 0 : 1;
    }
    return filled;
}

// Each iteration times the plot and then the vectors over the same lines, so both meet similar
// machine conditions. Only the plot's time goes to SetIterationTime; the vectors' time appears in
// the ratio alone.
void BM_ConcPlot(benchmark::State& state) {
    TBenchRun& run = Run();
    const bool sets = state.range(0) != 0;
    double plot_seconds = 0;
    double vector_seconds = 0;
    for (auto _ : state) {
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        ComputeConcPlot(*run.plot, *run.lines, sets, done);
        const auto middle = std::chrono::steady_clock::now();
        // Using the returned count keeps the compiler from dropping the filling and sorting as
        // work without a result.
        benchmark::DoNotOptimize(PositionsIntoVectors(*run.lines));
        const auto end = std::chrono::steady_clock::now();
        const double p = std::chrono::duration<double>(middle - start).count();
        plot_seconds += p;
        vector_seconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(p);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["lines"] = kLines;
    state.counters["rows"] = run.plot->Count();
    // The total is divided by iterations, then by lines. For example, 0.3 s over 3 iterations is
    // 0.1 s each, or 0.5 microseconds for each of 200,000 lines.
    state.counters["us_per_line"] = plot_seconds / iterations / kLines * 1e6;
    // Both totals cover the same iterations, so their number cancels out: 0.3 s against 0.1 s
    // gives 3. A zero vector time gives 0 instead of a division by zero.
    state.counters["vs_vectors"] = vector_seconds > 0 ? plot_seconds / vector_seconds : 0;
}

// 0: a row per text and search word; 1: by sets.
BENCHMARK(BM_ConcPlot)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace phrasel
