// The collocates of a wildcard search word whose lines each hold a different form of it (10,000,
// 20,000 and 40,000 distinct forms of "e*", one line each, in a generated text), with the search
// words apart, so that every form is a search-word class of its own. The time per form
// ("us_per_form") must stay flat as the forms grow: finding a form's class is one look-up. The
// bound is 50 microseconds per form; a run above it ends with an error.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "bench/bench_time_lines.h"
#include "engine/collocates.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

constexpr double kMostMicrosecondsPerForm = 50;

// The i-th form: "e" and i in letters, so that no two forms are equal by any collation strength.
std::string Form(int64_t i) {
    std::string form = "e";
    do {
        form.push_back(static_cast<char>('a' + i % 26));
        i /= 26;
    } while (i > 0);
    return form;
}

// A document with one line per form, made once per number of forms.
struct TFormsRun {
    explicit TFormsRun(int64_t forms) {
        folder = fs::temp_directory_path() / ("phrasel-bench-collocate-forms-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        TConcSettingsRec32 conc = bench_support::InstallBenchSettings(folder);
        conc.Setentries_wanted(static_cast<int32_t>(forms) + 1);
        SetConcSaveRec(conc);

        std::string text;
        for (int64_t i = 0; i < forms; ++i)
            text += "the cat saw " + Form(i) + " on a mat today.\n";
        WriteFileAtomically(UnicodeFromPath(folder / "forms.txt"), text);
        TQBFileDetails chosen(false, kToolConcordance);
        chosen.ToolAddAFile(UnicodeFromPath(folder / "forms.txt"));
        document = bench_support::RunConcordance(chosen, u"e*", error);
        if (error.empty() && document->ConcordanceList().Count() != forms)
            error = "the run found " + std::to_string(document->ConcordanceList().Count()) + " lines, not " +
                    std::to_string(forms);
    }
    ~TFormsRun() {
        document.reset();
        InstallSettingsLibrary(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    TFormsRun(const TFormsRun&) = delete;
    TFormsRun& operator=(const TFormsRun&) = delete;

    fs::path folder;
    std::string error;
    std::unique_ptr<T_WholePhraselHolder> document;
};

void BM_CollocatesOfManyForms(benchmark::State& state) {
    const int64_t forms = state.range(0);
    TFormsRun run(forms);
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run.document->ComputeCollocates();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    if (!run.document->CollocatesComputed()) {
        state.SkipWithError("the collocates were not computed");
        return;
    }
    const double per_form = seconds * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(forms);
    state.counters["forms"] = static_cast<double>(forms);
    state.counters["us_per_form"] = per_form;
    state.counters["rows"] = static_cast<double>(run.document->CollocateList()->Count());
    if (per_form > kMostMicrosecondsPerForm) {
        const std::string over = "over the bound: " + std::to_string(per_form) + " us per form (at most " +
                                 std::to_string(kMostMicrosecondsPerForm) + ")";
        state.SkipWithError(over.c_str());
    }
}
BENCHMARK(BM_CollocatesOfManyForms)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
} // namespace phrasel
