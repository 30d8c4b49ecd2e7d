// Word-list making over the generated corpus (scripts/make-corpus; 200 MB) as the program does it
// (T_WholeWordlistHolder::MakeWordlist, default settings), with 1 thread, 2, 4 and the machine's
// cores, so that the speed-up of the worker threads shows beside the one-thread speed.
//
// Reported: MBps, the corpus's text files (10^6 bytes) over the whole run; speedup, the run's
// speed over the one-thread run's (when that ran first); types and tokens what was counted. The
// targets (one core 100 MB/s, all cores 5 times one core) are checked by reading these figures,
// never here. scripts/bench-wordlist runs the driver beside a plain count of the same words.
//
// The corpus: PHRASEL_BENCH_CORPUS, else build/corpus-200 of the source tree.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "bench/bench_time_lines.h"
#include "platform/batch_procs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "text/chosen_texts.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_making.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// A private settings file for the run (the user's own settings are never read or written).
struct TSettingsApart {
    TSettingsApart() {
        folder = fs::temp_directory_path() / ("phrasel-bench-wordlist-making-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(UnicodeFromPath(folder / "settings.ini"),
                                                                  UnicodeFromPath(folder / "handover.ini")));
    }
    ~TSettingsApart() {
        InstallSettingsLibrary(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    TSettingsApart(const TSettingsApart&) = delete;
    TSettingsApart& operator=(const TSettingsApart&) = delete;
    fs::path folder;
};

double gOneThreadMBps = 0;

void BM_MakeCorpusWordList(benchmark::State& state) {
    static TSettingsApart settings;
    TQBFileDetails chosen(false, kToolWordList);
    const fs::path corpus = bench_support::CorpusFolder();
    if (!fs::is_directory(corpus) ||
        chosen.AddedFolderContents(UnicodeFromPath(corpus), u"*.txt", true, false) <= 0) {
        state.SkipWithError(("no corpus in " + corpus.string() + " (scripts/make-corpus makes it)").c_str());
        return;
    }
    const auto threads =
        static_cast<int32_t>(state.range(0) > 0 ? state.range(0) : std::thread::hardware_concurrency());
    SetWordlistRunThreads(threads);
    double seconds = 0;
    int32_t types = 0;
    int64_t tokens = 0;
    for (auto _ : state) {
        auto document = std::make_unique<T_WholeWordlistHolder>(
            TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{}, kWordListType, false,
            false, nullptr, nullptr);
        int32_t converted = 0;
        const auto t0 = TClock::now();
        if (!document->MakeWordlist(chosen, bm_no_batch, converted, kWordListType)) {
            state.SkipWithError("the word list could not be made");
            break;
        }
        seconds += std::chrono::duration<double>(TClock::now() - t0).count();
        types = document->Words().Count();
        tokens = document->StatsList().Overall_stats.tokens();
    }
    SetWordlistRunThreads(0);
    const double mbps = seconds > 0 ? static_cast<double>(chosen.TotalBytes()) / 1e6 *
                                          static_cast<double>(state.iterations()) / seconds
                                    : 0;
    if (threads == 1)
        gOneThreadMBps = mbps;
    state.counters["threads"] = threads;
    state.counters["MBps"] = mbps;
    state.counters["speedup"] = gOneThreadMBps > 0 ? mbps / gOneThreadMBps : 0;
    state.counters["types"] = types;
    state.counters["tokens"] = static_cast<double>(tokens);
}
// 0: the machine's cores.
BENCHMARK(BM_MakeCorpusWordList)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace phrasel
