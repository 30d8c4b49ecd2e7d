// Throughput of reading texts into prepared scan buffers: a 200 MB corpus of UTF-8 texts (English,
// and French and German) and one of 8-bit (code page 1252) texts, each read through TBufferProcessor with the
// markup steps off and with tags to ignore, in MB/s of file (the files are in the page cache after they are
// written). Also the memory of the chunk offset map per character for three kinds of UTF-8 text.
//
// The ignore-tag step belongs to the tag handler: a handler whose only markup step is that one
// blanks the "<...>" tags with the routine the tag handler calls (BlankUnwantedTags).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "text/chunk_offsets.h"
#include "text/matcher.h"
#include "text/pipeline_markup.h"
#include "text/text_markers.h"
#include "text/text_reader.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

constexpr size_t kCorpusBytes = 200u * 1024 * 1024;
constexpr size_t kFileBytes = 5u * 1024 * 1024;

// A private folder for the corpus and the settings (HOME points there while the benchmarks run,
// so the user's own settings are never read or written). Removed at exit: the path is never
// destroyed, since a static destroyed before the exit handler ran would leave the folder behind.
const fs::path& WorkFolder() {
    static const fs::path& folder = *new fs::path([] {
        std::string pattern = (fs::temp_directory_path() / "phrasel_bench_reading_XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        const fs::path p = pattern;
        fs::create_directories(p / "home");
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            ::unsetenv(name);
        ::setenv("HOME", (p / "home").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(WorkFolder(), ec);
        });
        return p;
    }());
    return folder;
}

// English running text with an accented word now and then, or (western) French and German text
// in which every few words hold a two-byte character.
UnicodeString RunningText(size_t characters, bool tagged, bool western, uint32_t seed) {
    static const std::vector<UnicodeString> english = {
        u"the",  u"corpus", u"linguist", u"reads", u"concordance", u"lines", u"of",   u"and",
        u"with", u"text",   u"1984",     u"a",     u"in",          u"to",    u"was",  u"words",
        u"from", u"that",   u"is",       u"for",   u"it",          u"as",    u"on",   u"by",
        u"this", u"are",    u"be",       u"at",    u"or",          u"which", u"have", u"an",
        u"not",  u"they",   u"his",      u"her",   u"but",         u"had",   u"café", u"naïve"};
    static const std::vector<UnicodeString> western_words = {
        u"Straße", u"über", u"Mädchen", u"Größe", u"été", u"déjà", u"où",  u"naïve", u"français",
        u"le",     u"die",  u"und",     u"très",  u"la",  u"der",  u"das", u"les",   u"est"};
    static const std::vector<UnicodeString> tags = {u"<p>", u"<s n=\"12\">", u"</s>", u"<hi rend=\"it\">",
                                                    u"</hi>"};
    const std::vector<UnicodeString>& words = western ? western_words : english;
    std::mt19937 rng(seed);
    UnicodeString text;
    text.reserve(characters + 64);
    while (text.size() < characters) {
        if (tagged && rng() % 6 == 0)
            text += tags[rng() % tags.size()];
        text += words[rng() % words.size()];
        const unsigned r = rng() % 16;
        text += r == 0 ? u".\r\n" : r == 1 ? u", " : r == 2 ? u". " : u" ";
    }
    return text;
}

struct TCorpus {
    std::vector<TChosenFileDetailsFullRec> texts;
    int64_t bytes = 0;
};

// 40 texts of 5 MB in one encoding, written once.
const TCorpus& Corpus(bool utf8, bool tagged, bool western) {
    static TCorpus corpora[2][2][2];
    TCorpus& corpus = corpora[utf8][tagged][western];
    if (!corpus.texts.empty())
        return corpus;
    const fs::path folder = WorkFolder() / (std::string(utf8 ? "utf8" : "cp1252") +
                                            (tagged ? "_tagged" : "") + (western ? "_western" : ""));
    fs::create_directories(folder);
    for (size_t i = 0; corpus.bytes < static_cast<int64_t>(kCorpusBytes); ++i) {
        const UnicodeString text = RunningText(kFileBytes, tagged, western, static_cast<uint32_t>(i + 1));
        std::string bytes = utf8 ? UnicodeToUTF8(text) : ConvertedFromWideString(text, 1252);
        bytes.resize(std::min(bytes.size(), kFileBytes));
        const std::string name = "text" + std::to_string(i) + ".txt";
        std::ofstream(folder / name, std::ios::binary) << bytes;
        TChosenFileDetailsFullRec d;
        d.folder_name = UTF8ToUnicode(folder.string());
        d.short_name = UTF8ToUnicode(name);
        corpus.texts.push_back(d);
        corpus.bytes += static_cast<int64_t>(bytes.size());
    }
    return corpus;
}

// The ignore-tag step alone (see the top of the file); every other markup step does nothing.
class TIgnoreTagsOnly : public TPipelineMarkupHandler {
public:
    bool HandlingOnlyPartsOfText() const override { return false; }
    bool HasMediaTags() const override { return false; }
    bool HasSectionTags() const override { return false; }
    UnicodeString UnwantedTags() const override {
        UnicodeString tags(12, u'\0');
        tags[0] = u'<';
        tags[6] = u'>';
        return tags;
    }
    uint64_t MarkupFingerprint() const override { return 0; }
    void BeginChunk(const TMarkupChunk&) override {}
    bool HandleOnlyPartsOfText(char16_t*, uint16_t*, int32_t) override { return false; }
    void CheckBufferForTextMarkerTags(char16_t*, uint16_t*, int32_t) override {}
    int32_t CheckBufferForTagFileMarkup(TTagHandleOperation, bool, char16_t*, uint16_t*, int32_t,
                                        int32_t) override {
        return 0;
    }
    int32_t CheckBufferForTranslationTags(char16_t*, uint16_t*, int32_t) override { return 0; }
    void BlankUnwantedTags(char16_t on, char16_t off, char16_t* text, uint16_t* kinds, int32_t n,
                           int32_t limit) override {
        phrasel::BlankUnwantedTags(on, off, text, kinds, n, limit);
    }
    void MarkUnwantedTags(char16_t, char16_t, char16_t*, uint16_t*, int32_t, int32_t) override {}
};

class TBenchProcessor : public TBufferProcessor {
public:
    using TBufferProcessor::TBufferProcessor;
    uint64_t checksum = 0;

protected:
    bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
        checksum +=
            static_cast<uint64_t>(ValidBufferCharacters()) + Wchar_Kinds()[ValidBufferCharacters() / 2];
        return true;
    }
};

void ReadCorpus(benchmark::State& state, bool utf8, bool ignore_tags, bool western = false) {
    const TCorpus& corpus = Corpus(utf8, ignore_tags, western);
    textsett_rec32 settings;
    GetTextSettings(settings);
    settings.SetLCID(0x0409);
    settings.Setcodepage(1252);
    if (ignore_tags) {
        settings.Setignore_tag_start(0, u'<');
        settings.Setignore_tag_end(0, u'>');
    }
    TIgnoreTagsOnly handler;
    uint64_t checksum = 0;
    for (auto _ : state) {
        for (const TChosenFileDetailsFullRec& d : corpus.texts) {
            TBenchProcessor p(&settings, false, false, false, 10, d, ignore_tags ? &handler : nullptr, {},
                              {});
            p.SetupTheBuffer();
            if (!p.ReadAndProcess(1))
                state.SkipWithError("a text could not be read");
            checksum += p.checksum;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * corpus.bytes);
}

void BM_ReadUTF8MarkupOff(benchmark::State& state) {
    ReadCorpus(state, true, false);
}
BENCHMARK(BM_ReadUTF8MarkupOff)->Unit(benchmark::kMillisecond);
void BM_Read8BitMarkupOff(benchmark::State& state) {
    ReadCorpus(state, false, false);
}
BENCHMARK(BM_Read8BitMarkupOff)->Unit(benchmark::kMillisecond);
void BM_ReadUTF8IgnoreTags(benchmark::State& state) {
    ReadCorpus(state, true, true);
}
BENCHMARK(BM_ReadUTF8IgnoreTags)->Unit(benchmark::kMillisecond);
void BM_Read8BitIgnoreTags(benchmark::State& state) {
    ReadCorpus(state, false, true);
}
BENCHMARK(BM_Read8BitIgnoreTags)->Unit(benchmark::kMillisecond);
// French and German UTF-8: the offset map takes its dense form.
void BM_ReadUTF8WesternMarkupOff(benchmark::State& state) {
    ReadCorpus(state, true, false, true);
}
BENCHMARK(BM_ReadUTF8WesternMarkupOff)->Unit(benchmark::kMillisecond);

// The offset map of one 2 MB UTF-8 chunk: bytes of map per character, and the time to build it.
void RunOffsetMap(benchmark::State& state, const std::vector<UnicodeString>& words) {
    std::mt19937 rng(5);
    UnicodeString text;
    while (text.size() < 1024 * 1024) {
        text += words[rng() % words.size()];
        text += rng() % 12 == 0 ? u".\n" : u" ";
    }
    std::string bytes = UnicodeToUTF8(text);
    bytes.resize(std::min<size_t>(bytes.size(), kChunkSize));
    while (!IsValidUTF8(bytes))
        bytes.pop_back();
    const UnicodeString decoded = UTF8ToUnicode(bytes);
    TChunkOffsets map;
    for (auto _ : state) {
        map.Reset(0);
        map.AddDecodedUTF8(decoded.data(), decoded.size());
        benchmark::DoNotOptimize(map.ByteOffset(map.Characters() / 2));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["map_bytes_per_char"] =
        static_cast<double>(map.MemoryBytes()) / static_cast<double>(std::max(1, map.Characters()));
    state.counters["dense"] = map.IsDense() ? 1 : 0;
}

void BM_OffsetMapEnglish(benchmark::State& state) {
    RunOffsetMap(state, {u"the", u"corpus", u"linguist", u"reads", u"concordance", u"lines", u"of", u"and",
                         u"with", u"text", u"café", u"1984", u"a", u"to", u"was", u"in"});
}
BENCHMARK(BM_OffsetMapEnglish);
void BM_OffsetMapWestern(benchmark::State& state) {
    RunOffsetMap(state, {u"Straße", u"über", u"Mädchen", u"Größe", u"été", u"déjà", u"où", u"naïve",
                         u"français", u"le", u"die", u"und", u"très"});
}
BENCHMARK(BM_OffsetMapWestern);
void BM_OffsetMapCyrillic(benchmark::State& state) {
    RunOffsetMap(state, {u"текст", u"слово", u"корпус", u"лингвист", u"читает", u"строки", u"и", u"в"});
}
BENCHMARK(BM_OffsetMapCyrillic);

} // namespace
} // namespace phrasel
