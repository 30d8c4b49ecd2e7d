#pragma once
// The lines the derived-list benchmarks work on: a concordance document with the lines of "time"
// over the generated corpus (scripts/make-corpus; 200 MB, some 220,000 lines), made once per
// program with fast minimal processing, so that no derived list is computed by the run itself.
// The collocate horizons are 5 and 5; the other settings are the defaults.
//
// The corpus: PHRASEL_BENCH_CORPUS, else build/corpus-200 of the source tree (the program lives
// in build/<kind>/bench/). scripts/bench-concord makes it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/conc_document.h"
#include "platform/batch_procs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel::bench_support {

inline std::filesystem::path CorpusFolder() {
    namespace fs = std::filesystem;
    if (const char* given = std::getenv("PHRASEL_BENCH_CORPUS"))
        return given;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("build/corpus-200") : exe.parent_path().parent_path().parent_path() / "corpus-200";
}

// Settings of their own in folder for a benchmark run: only the lines are made by the run (the
// derived lists are computed by the benchmarks), collocate horizons 5 and 5. Answers the
// concordance settings to change further and set.
inline TConcSettingsRec32 InstallBenchSettings(const std::filesystem::path& folder) {
    WriteFileAtomically(UnicodeFromPath(folder / "settings.ini"), "[tool 1]\nfast_minimal_processing = true\n");
    InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(UnicodeFromPath(folder / "settings.ini"),
                                                              UnicodeFromPath(folder / "handover.ini")));
    TConcSettingsRec32 conc = DefaultConcSettings();
    conc.SetCollocateHorizons(kHorizonLeft, 5);
    conc.SetCollocateHorizons(kHorizonRight, 5);
    return conc;
}

// A document with the lines of word over the chosen texts (the settings in force); error says why
// the run failed.
inline std::unique_ptr<T_WholePhraselHolder> RunConcordance(TQBFileDetails& chosen, UnicodeStringView word,
                                                            std::string& error) {
    auto document = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                           TOnFileInformation{}, kConcordanceListType, false,
                                                           false, nullptr, nullptr);
    TSearchWordItems words;
    words.AddASearchWord(word);
    int32_t converted = 0;
    if (!document->MakeConcordance({}, {}, chosen, words, nullptr, nullptr, nullptr, 0, converted,
                                   kConcordanceListType, bm_no_batch, false))
        error = "the concordance run failed";
    return document;
}

// A document with the lines of "time" over the corpus; error says why there is none.
struct TTimeLinesRun {
    TTimeLinesRun() {
        namespace fs = std::filesystem;
        folder = fs::temp_directory_path() / ("phrasel-bench-time-lines-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetConcSaveRec(InstallBenchSettings(folder));

        const fs::path corpus = CorpusFolder();
        TQBFileDetails chosen(false, kToolConcordance);
        if (!fs::is_directory(corpus) ||
            chosen.AddedFolderContents(UnicodeFromPath(corpus), u"*.txt", true, false) <= 0) {
            error = "no corpus in " + corpus.string() + " (scripts/bench-concord makes it)";
            return;
        }
        document = RunConcordance(chosen, u"time", error);
    }
    ~TTimeLinesRun() {
        document.reset();
        InstallSettingsLibrary(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    TTimeLinesRun(const TTimeLinesRun&) = delete;
    TTimeLinesRun& operator=(const TTimeLinesRun&) = delete;

    // Lines from `lines` on are marked deleted, the others not.
    void UseFirstLines(int32_t lines) {
        TConcordanceList& list = document->ConcordanceList();
        for (int32_t row = 0; row < list.Count(); ++row)
            if (list.GetDeleted(row) != (row >= lines))
                list.SetEntryDeleted(row, row >= lines);
    }

    std::filesystem::path folder;
    std::string error;
    std::unique_ptr<T_WholePhraselHolder> document;
};

// The program's one run, made on first use.
inline TTimeLinesRun& TimeLinesRun() {
    static TTimeLinesRun run;
    return run;
}

} // namespace phrasel::bench_support
