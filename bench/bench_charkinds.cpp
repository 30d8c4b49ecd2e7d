// Throughput of the character-kind and direction routines over large UTF-16 buffers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/charkinds.h"
#include "platform/types.h"

namespace phrasel {
namespace {

constexpr size_t kBufferChars = 4 * 1024 * 1024; // 8 MB of UTF-16

// Running text of words drawn from a list, with punctuation and line breaks.
UnicodeString MakeText(const std::vector<UnicodeString>& words, size_t chars) {
    std::mt19937 rng(42);
    UnicodeString text;
    text.reserve(chars + 64);
    while (text.size() < chars) {
        text += words[rng() % words.size()];
        const unsigned r = rng() % 20;
        text += r == 0 ? u".\r\n" : r == 1 ? u", " : u" ";
    }
    text.resize(chars);
    return text;
}

const UnicodeString& LatinText() {
    static const UnicodeString text =
        MakeText({u"the", u"corpus", u"linguist", u"reads", u"concordance", u"lines", u"Straße", u"café",
                  u"naïve", u"Ærøskøbing", u"año", u"über", u"été", u"Łódź", u"of", u"and", u"1984", u"text"},
                 kBufferChars);
    return text;
}

// English running text with an apostrophe in "don't" (a curly one, or the ASCII one).
UnicodeString EnglishTextWith(const UnicodeString& dont) {
    return MakeText({u"the", u"corpus", u"linguist", u"reads", u"concordance", u"lines", u"of", u"and", u"1984",
                     u"text", u"a", u"word", u"in", u"it", u"was", u"Time", u"said", dont, u"there", u"is"},
                    kBufferChars);
}

// English running text: ASCII but for a curly apostrophe now and then.
const UnicodeString& EnglishText() {
    static const UnicodeString text = EnglishTextWith(u"don’t");
    return text;
}

// The same without the curly apostrophe: ASCII only.
const UnicodeString& ASCIIText() {
    static const UnicodeString text = EnglishTextWith(u"don't");
    return text;
}

const UnicodeString& MixedScriptText() {
    static const UnicodeString text =
        MakeText({u"текст", u"слово", u"κείμενο", u"λέξη", u"中文文本", u"日本語", u"نص", u"טקסט", u"पाठ",
                  u"word", u"\U0001D400\U0001D401"},
                 kBufferChars);
    return text;
}

void RunKinds(benchmark::State& state, const UnicodeString& text, uint32_t lcid) {
    std::vector<uint16_t> kinds(text.size() + 2);
    for (auto _ : state) {
        GetStringTypeExNT2000(lcid, text.data(), text.size(), kinds.data());
        benchmark::DoNotOptimize(kinds.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}

void BM_KindsLatin(benchmark::State& state) {
    RunKinds(state, LatinText(), 0x0409);
}
BENCHMARK(BM_KindsLatin);

void BM_KindsEnglish(benchmark::State& state) {
    RunKinds(state, EnglishText(), 0x0409);
}
BENCHMARK(BM_KindsEnglish);

void BM_KindsASCII(benchmark::State& state) {
    RunKinds(state, ASCIIText(), 0x0409);
}
BENCHMARK(BM_KindsASCII);

// The kinds of a 32 KB block at a time into a 2 MB chunk's array, as the reader makes them.
void BM_KindsEnglishByBlocks(benchmark::State& state) {
    const UnicodeString& text = EnglishText();
    constexpr size_t kChunk = 1024 * 1024;
    constexpr size_t kBlock = 16 * 1024;
    UnicodeString chunk(text, 0, kChunk);
    std::vector<uint16_t> kinds(kChunk + 2);
    for (auto _ : state) {
        for (size_t at = 0; at < kChunk; at += kBlock)
            GetStringTypeExNT2000ReplacingNuls(0x0409, chunk.data() + at, kBlock, kinds.data() + at);
        benchmark::DoNotOptimize(kinds.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChunk * 2));
}
BENCHMARK(BM_KindsEnglishByBlocks);

void BM_KindsLatinCatalanOverrides(benchmark::State& state) {
    RunKinds(state, LatinText(), 0x0403);
}
BENCHMARK(BM_KindsLatinCatalanOverrides);

void BM_KindsMixedScripts(benchmark::State& state) {
    RunKinds(state, MixedScriptText(), 0x0409);
}
BENCHMARK(BM_KindsMixedScripts);

void BM_DirectionClassesMixedScripts(benchmark::State& state) {
    const UnicodeString& text = MixedScriptText();
    std::vector<TDirectionClass> classes(text.size());
    for (auto _ : state) {
        GetDirectionClasses(text.data(), text.size(), classes.data());
        benchmark::DoNotOptimize(classes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_DirectionClassesMixedScripts);

} // namespace
} // namespace phrasel
