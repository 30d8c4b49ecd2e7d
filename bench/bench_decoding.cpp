// Throughput of decoding text files into UTF-16: UTF-8, 8-bit code pages, and the checks that
// come with reading (UTF-8 validity, precomposition) and writing (UTF-16 to UTF-8).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/types.h"

namespace phrasel {
namespace {

// Counted in UTF-16 units, not bytes: 4,194,304 units take 8 MiB as UTF-16, while the encoded size
// depends on the text and the encoding.
constexpr size_t kTextChars = 4 * 1024 * 1024;

// Draws words at random until the target length is reached. The seed is fixed, so each run
// measures the same text. The list must not be empty, since its size is the divisor.
UnicodeString MakeText(const std::vector<UnicodeString>& words) {
    std::mt19937 rng(7);
    UnicodeString text;
    // The last pass can overrun the target by one word and its separator, at most 11 + 3 units
    // with the lists used here, so the spare 64 avoid a reallocation.
    text.reserve(kTextChars + 64);
    while (text.size() < kTextChars) {
        text += words[rng() % words.size()];
        // Of 20 equally likely values, 0 ends a line, 1 gives a comma and the other 18 a plain
        // space.
        const unsigned r = rng() % 20;
        text += r == 0 ? u".\r\n" : r == 1 ? u", " : u" ";
    }
    return text;
}

// English running text: ASCII but for a rare accented word.
const UnicodeString& EnglishText() {
    static const UnicodeString text = MakeText({u"the", u"corpus", u"linguist", u"reads", u"concordance",
                                                u"lines", u"of", u"and", u"with", u"text", u"café", u"1984"});
    return text;
}

// French and German text: many two-byte characters between ASCII runs.
const UnicodeString& WesternText() {
    static const UnicodeString text =
        MakeText({u"Straße", u"über", u"Mädchen", u"Größe", u"été", u"déjà", u"où", u"naïve", u"français",
                  u"le", u"die", u"und", u"très"});
    return text;
}

// Each letter takes two bytes in UTF-8, and ASCII comes only in the separators, so its runs are
// one to three characters long.
const UnicodeString& CyrillicText() {
    static const UnicodeString text =
        MakeText({u"текст", u"слово", u"корпус", u"лингвист", u"читает", u"строки", u"и", u"в"});
    return text;
}

// The text is encoded once, before timing starts. Each pass builds and frees its own result, so
// allocation is part of the measured time, and the rate counts UTF-8 bytes read.
void RunUTF8Decode(benchmark::State& state, const UnicodeString& text) {
    const std::string bytes = UnicodeToUTF8(text);
    for (auto _ : state) {
        UnicodeString wide = UTF8ToUnicode(bytes);
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_UTF8ToUnicodeEnglish(benchmark::State& state) {
    RunUTF8Decode(state, EnglishText());
}
BENCHMARK(BM_UTF8ToUnicodeEnglish);
void BM_UTF8ToUnicodeWestern(benchmark::State& state) {
    RunUTF8Decode(state, WesternText());
}
BENCHMARK(BM_UTF8ToUnicodeWestern);
void BM_UTF8ToUnicodeCyrillic(benchmark::State& state) {
    RunUTF8Decode(state, CyrillicText());
}
BENCHMARK(BM_UTF8ToUnicodeCyrillic);

void BM_UTF8ToUnicodeWithOffsetsWestern(benchmark::State& state) {
    const std::string bytes = UnicodeToUTF8(WesternText());
    // Kept outside the loop, so that storage it holds after one pass can serve the next, unlike
    // the decoded string.
    std::vector<uint32_t> offsets;
    for (auto _ : state) {
        UnicodeString wide = UTF8ToUnicodeWithOffsets(bytes, offsets);
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_UTF8ToUnicodeWithOffsetsWestern);

void BM_IsValidUTF8Western(benchmark::State& state) {
    const std::string bytes = UnicodeToUTF8(WesternText());
    for (auto _ : state)
        benchmark::DoNotOptimize(IsValidUTF8(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_IsValidUTF8Western);

// The characters of the text must exist in the code page, or the bytes decoded would no longer
// stand for that text.
void RunCodePageDecode(benchmark::State& state, const UnicodeString& text, uint16_t codepage) {
    const std::string bytes = ConvertedFromWideString(text, codepage);
    for (auto _ : state) {
        UnicodeString wide = ConvertedToWideString(bytes, codepage);
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_Decode1252Western(benchmark::State& state) {
    RunCodePageDecode(state, WesternText(), 1252);
}
BENCHMARK(BM_Decode1252Western);
void BM_Decode1251Cyrillic(benchmark::State& state) {
    RunCodePageDecode(state, CyrillicText(), 1251);
}
BENCHMARK(BM_Decode1251Cyrillic);
// A double-byte code page: kana and kanji take two bytes each and separators one, so 日本語 and a
// space make 7 bytes from 4 characters.
void BM_Decode932Japanese(benchmark::State& state) {
    static const UnicodeString text = MakeText({u"日本語", u"テキスト", u"コーパス", u"の", u"を", u"読む"});
    RunCodePageDecode(state, text, 932);
}
BENCHMARK(BM_Decode932Japanese);

void BM_Encode1252Western(benchmark::State& state) {
    const UnicodeString& text = WesternText();
    for (auto _ : state) {
        std::string bytes = ConvertedFromWideString(text, 1252);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Encoding is rated by its UTF-16 input, two bytes a unit. Decoding 1252 counts one byte a
    // character, so at equal characters per second this figure is twice as high.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_Encode1252Western);

void BM_UnicodeToUTF8Western(benchmark::State& state) {
    const UnicodeString& text = WesternText();
    for (auto _ : state) {
        std::string bytes = UnicodeToUTF8(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_UnicodeToUTF8Western);

// Text that is precomposed already: the check that lets it through.
void BM_PrecomposedAlreadyNFCWestern(benchmark::State& state) {
    // The word list must stay precomposed: a decomposed word would let the check stop early and
    // inflate the rate.
    const UnicodeString& text = WesternText();
    for (auto _ : state)
        benchmark::DoNotOptimize(IsPrecomposed(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_PrecomposedAlreadyNFCWestern);

void BM_IsTextUnicode(benchmark::State& state) {
    const std::string bytes = ConvertedFromWideString(EnglishText(), kCodePageUTF16LE);
    for (auto _ : state)
        benchmark::DoNotOptimize(IsTextUnicode(bytes));
    // The buffer exceeds 8 MiB, but at most 65,536 bytes are counted per pass. This figure must
    // match how much IsTextUnicode examines, or the rate is wrong.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::min<size_t>(bytes.size(), 65536)));
}
BENCHMARK(BM_IsTextUnicode);

} // namespace
} // namespace phrasel
