// The lemmatiser: loading a lemma list of 100,000 forms and a stop list of 100,000 words, and
// testing words against a loaded list (lookups per second), for ASCII and accented words.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/lemmatiser.h"

namespace phrasel {
namespace {

constexpr TToolType kTool = 1;
constexpr uint32_t kFrench = 0x040C;
constexpr int kForms = 100000;
constexpr int kFormsPerLemma = 4;

// A made-up word of 3 to 10 letters; every eighth one carries an accented letter.
std::string MadeUpWord(std::mt19937& random, int n) {
    std::uniform_int_distribution<int> length(3, 10), letter(0, 25);
    std::string word;
    const int letters = length(random);
    for (int i = 0; i < letters; ++i)
        word += static_cast<char>('a' + letter(random));
    if (n % 8 == 0)
        word += "\xC3\xA9";          // é in UTF-8
    return word + std::to_string(n); // unique
}

UnicodeString Widened(const std::string& utf8) {
    UnicodeString s;
    for (size_t i = 0; i < utf8.size(); ++i)
        if (static_cast<unsigned char>(utf8[i]) == 0xC3) // the only two-byte letter used
            s += static_cast<char16_t>(0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        else
            s += static_cast<char16_t>(utf8[i]);
    return s;
}

// The list files, written once into a private folder that is removed at the end.
struct TBenchLists {
    TBenchLists() {
        std::string pattern = (std::filesystem::temp_directory_path() / "phrasel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        fDir = pattern;
        std::mt19937 random(42);
        std::ofstream lemmas(fDir / "lemmas.txt", std::ios::binary);
        std::ofstream stops(fDir / "stops.txt", std::ios::binary);
        for (int n = 0; n < kForms; n += kFormsPerLemma) {
            lemmas << MadeUpWord(random, n) << " ->";
            for (int k = 0; k < kFormsPerLemma; ++k) {
                const std::string form = MadeUpWord(random, n + k + kForms);
                lemmas << (k ? ", " : " ") << form;
                fForms.push_back(Widened(form));
            }
            lemmas << '\n';
        }
        for (int n = 0; n < kForms; ++n) {
            const std::string word = MadeUpWord(random, n + 2 * kForms);
            stops << word << '\n';
            fStops.push_back(Widened(word));
        }
        fLemmaFile = Widened((fDir / "lemmas.txt").string());
        fStopFile = Widened((fDir / "stops.txt").string());
    }
    ~TBenchLists() {
        std::error_code ec;
        std::filesystem::remove_all(fDir, ec);
    }

    std::filesystem::path fDir;
    UnicodeString fLemmaFile, fStopFile;
    std::vector<UnicodeString> fForms, fStops;
};

TBenchLists& Lists() {
    static TBenchLists lists;
    return lists;
}

void LoadOrFail(benchmark::State& state, const UnicodeString& file, int32_t kind) {
    TLemmatiserLoadReport report;
    if (!LoadedOne(kTool, file, kind, nullptr, nullptr, kFrench, &report))
        state.SkipWithError("the list did not load");
}

void BM_LoadLemmaList100kForms(benchmark::State& state) {
    for (auto _ : state)
        LoadOrFail(state, Lists().fLemmaFile, lmsLemmaList);
    state.SetItemsProcessed(state.iterations() * kForms);
    ClearOne(kTool, lmsLemmaList);
}
BENCHMARK(BM_LoadLemmaList100kForms)->Unit(benchmark::kMillisecond);

void BM_LoadStopList100kWords(benchmark::State& state) {
    for (auto _ : state)
        LoadOrFail(state, Lists().fStopFile, lmsStopList);
    state.SetItemsProcessed(state.iterations() * kForms);
    ClearOne(kTool, lmsStopList);
}
BENCHMARK(BM_LoadStopList100kWords)->Unit(benchmark::kMillisecond);

// Lookups of words half of which are in the list: the forms of the lemma list (accented ones or
// the others), each also with a capital and a letter added, which make a word not in the list.
void LookUp(benchmark::State& state, bool accented) {
    LoadOrFail(state, Lists().fLemmaFile, lmsLemmaList);
    std::vector<UnicodeString> words;
    for (const UnicodeString& form : Lists().fForms) {
        const bool has_accent = form.find(u'\u00e9') != UnicodeString::npos;
        if (has_accent != accented)
            continue;
        words.push_back(form);
        UnicodeString missing = form + u"x";
        missing[0] = static_cast<char16_t>(missing[0] - 'a' + 'A');
        words.push_back(missing);
    }
    UnicodeString head;
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        found += FoundInTheList(kTool, words[i], true, lmsLemmaList, &head);
        if (++i == words.size())
            i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    ClearOne(kTool, lmsLemmaList);
}

void BM_FoundInTheListASCII(benchmark::State& state) {
    LookUp(state, false);
}
BENCHMARK(BM_FoundInTheListASCII);

void BM_FoundInTheListAccented(benchmark::State& state) {
    LookUp(state, true);
}
BENCHMARK(BM_FoundInTheListAccented);

} // namespace
} // namespace phrasel
