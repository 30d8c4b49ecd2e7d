// The word-counting tree over the generated corpus (scripts/make-corpus; 200 MB): every text is
// read into prepared buffers (TBufferProcessor, markup steps off) and each buffer is counted by a
// TWordlistTree with the default word-list rules (numbers as "#", words of 1 to 50 letters, chunks
// of 1000 tokens), case-sensitively, so that the buffers are not upper-cased first; at the end the
// types are walked into the word list. Over the first quarter, half and all of the corpus (whole
// texts, by bytes), to show that the time grows with the corpus.
//
// Reported, in MB (10^6 bytes) of text files per second on one core: count_MBps, the corpus over
// the time spent counting (Processed_Buffer alone; the target is 150 MB/s at least, and linear in
// the corpus size), and e2e_MBps, reading and counting together. walk_ms is the walk into the
// word list; types and tokens what was counted.
//
// The corpus: PHRASEL_BENCH_CORPUS, else build/corpus-200 of the source tree (scripts/make-corpus
// build/corpus-200 makes it).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_time_lines.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "text/chosen_texts.h"
#include "text/text_reader.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_tree.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// The corpus's texts in their chosen order with their sizes, and a private settings file (the
// user's own settings are never read or written).
struct TCorpus {
    TCorpus() {
        folder = fs::temp_directory_path() / ("phrasel-bench-wordlist-tree-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        WriteFileAtomically(UnicodeFromPath(folder / "settings.ini"),
                            std::string("[word lists]\ncase_sensitive = true\n"));
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(UnicodeFromPath(folder / "settings.ini"),
                                                                  UnicodeFromPath(folder / "handover.ini")));
        const fs::path corpus = bench_support::CorpusFolder();
        TQBFileDetails chosen(false, kToolWordList);
        if (!fs::is_directory(corpus) ||
            chosen.AddedFolderContents(UnicodeFromPath(corpus), u"*.txt", true, false) <= 0) {
            error = "no corpus in " + corpus.string() + " (scripts/make-corpus makes it)";
            return;
        }
        for (int32_t i = 0; i < chosen.FileCount(); ++i) {
            texts.push_back(chosen.GetFullFileDetails(i));
            std::error_code ec;
            const auto size = fs::file_size(PathFromUnicode(chosen.FullFilename(i)), ec);
            sizes.push_back(ec ? 0 : static_cast<int64_t>(size));
            bytes += sizes.back();
        }
    }
    ~TCorpus() {
        InstallSettingsLibrary(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    TCorpus(const TCorpus&) = delete;
    TCorpus& operator=(const TCorpus&) = delete;

    fs::path folder;
    std::vector<TChosenFileDetailsFullRec> texts;
    std::vector<int64_t> sizes;
    int64_t bytes = 0;
    std::string error;
};

TCorpus& Corpus() {
    static TCorpus corpus;
    return corpus;
}

// Hands each prepared buffer to the tree, timing the counting alone.
class TCountingProcessor : public TBufferProcessor {
public:
    TCountingProcessor(T_WholeWordlistHolder& document, TWordlistTree& tree, const TChosenFileDetailsFullRec& d)
        : TBufferProcessor(&document.TextSettings(), false, false, false, kWordListListType, d, nullptr,
                           [&tree](bool unicode) { tree.ConvertToUnicode(unicode); }, {}),
          fTree(tree) {}
    double counting_seconds = 0;

protected:
    bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
        fTree.SetArrayOfTagsFound(ArrayOfTextMarkersFound());
        const auto t0 = TClock::now();
        fTree.Processed_Buffer(Buffer(), Wchar_Kinds(), ValidBufferCharacters(), ChunkBytePosition(), UseUnicode());
        counting_seconds += std::chrono::duration<double>(TClock::now() - t0).count();
        return true;
    }

private:
    TWordlistTree& fTree;
};

void BM_CountCorpusWords(benchmark::State& state) {
    TCorpus& corpus = Corpus();
    if (!corpus.error.empty()) {
        state.SkipWithError(corpus.error.c_str());
        return;
    }
    // The whole texts that make up the share of the corpus asked for.
    const int64_t wanted = corpus.bytes * state.range(0) / 4;
    size_t texts = 0;
    int64_t bytes = 0;
    while (texts < corpus.texts.size() && bytes < wanted)
        bytes += corpus.sizes[texts++];

    double counting = 0;
    double total = 0;
    double walking = 0;
    int32_t types = 0;
    int64_t tokens = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        auto document = std::make_unique<T_WholeWordlistHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                                TOnFileInformation{}, kWordListType, false, false,
                                                                nullptr, nullptr);
        TWordlistTree tree(*document, one_text_stats_rec{});
        for (size_t i = 0; i < texts; ++i) {
            tree.StartText(static_cast<int32_t>(i + 1));
            TCountingProcessor processor(*document, tree, corpus.texts[i]);
            if (!processor.SetupTheBuffer() || !processor.ReadAndProcess(static_cast<int32_t>(i + 1))) {
                state.SkipWithError("a text could not be read");
                return;
            }
            counting += processor.counting_seconds;
        }
        const auto w0 = TClock::now();
        types = tree.WalkIntoWordList();
        walking += std::chrono::duration<double>(TClock::now() - w0).count();
        tokens = tree.RunningTokens();
        total += std::chrono::duration<double>(TClock::now() - t0).count();
        benchmark::DoNotOptimize(document->Words().Count());
    }
    const double megabytes = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["count_MBps"] = megabytes / counting;
    state.counters["e2e_MBps"] = megabytes / total;
    state.counters["walk_ms"] = walking * 1000 / static_cast<double>(state.iterations());
    state.counters["types"] = types;
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_CountCorpusWords)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace phrasel
