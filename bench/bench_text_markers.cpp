// Marking sentence ends from punctuation (AutoMarkSentenceEnds) over a prepared 40 MB UTF-16
// buffer with its kind array, for four kinds of text: English with straight punctuation, English
// with curly quotes and dashes (characters beyond Latin-1 in most blocks), English with tags, and
// Chinese (every character beyond ASCII). Prints MB/s of buffer ("bytes_per_second") and the
// sentence ends found per scan. The kinds are restored outside the timing before each scan.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/charkinds.h"
#include "platform/types.h"
#include "text/text_markers.h"

namespace phrasel {
namespace {

// Each case generates a text of one sort from a fixed seed, classifies its characters once, and
// times the sentence-end marking alone. Marking changes the kind array, so BM_AutoMarkSentenceEnds
// keeps the prepared kinds untouched and scans a working copy that it refreshes with the clock
// stopped. As every scan starts from the same input, the count from the last scan stands for all
// of them.
constexpr size_t kBufferCharacters = 20u * 1000u * 1000u;
constexpr uint32_t kLCID = 0x0409;

enum class TTextSort { Plain, Curly, Tagged, Chinese };

UnicodeString EnglishText(TTextSort sort, std::mt19937& rng) {
    // Some words carry full stops of their own ("Mr.", "e.g.", "3.14"), so a full stop alone does
    // not mean that the generator ended a sentence.
    static const std::vector<UnicodeString> words = {
        u"the",  u"corpus", u"linguist", u"reads", u"concordance", u"lines", u"of",    u"and",  u"with",
        u"text", u"1984",   u"a",        u"in",    u"to",          u"was",   u"words", u"from", u"that",
        u"is",   u"for",    u"it",       u"as",    u"on",          u"by",    u"this",  u"are",  u"be",
        u"at",   u"or",     u"which",    u"have",  u"an",          u"not",   u"they",  u"his",  u"her",
        u"but",  u"had",    u"café",     u"naïve", u"Mr.",         u"e.g.",  u"3.14",  u"time", u"London"};
    static const std::vector<UnicodeString> straight_ends = {u". ",   u"? ",        u"! ",
                                                             u"... ", u".\r\n\r\n", u".\" "};
    // Two of these, the single quote with a space and the dash, have no full stop, question or
    // exclamation mark, yet the next word is capitalised after them as after the others.
    static const std::vector<UnicodeString> curly_ends = {u". ",     u"? ",       u"\u2019 ",
                                                          u"\u2014", u".\u201D ", u".\r\n\r\n"};
    static const std::vector<UnicodeString> tags = {u"<p>", u"<s n=\"12\">", u"</s>", u"<hi rend=\"it\">",
                                                    u"</hi>"};
    const std::vector<UnicodeString>& ends = sort == TTextSort::Curly ? curly_ends : straight_ends;
    UnicodeString text;
    // One turn of the loop adds at most some 30 characters (tag, word and ending), so the spare 64
    // cover the overshoot without reallocation.
    text.reserve(kBufferCharacters + 64);
    bool capital = true;
    while (text.size() < kBufferCharacters) {
        // About one word in six gets a tag directly in front of it, with no space between.
        if (sort == TTextSort::Tagged && rng() % 6 == 0)
            text += tags[rng() % tags.size()];
        UnicodeString w = words[rng() % words.size()];
        if (capital && w[0] >= u'a' && w[0] <= u'z')
            w[0] = static_cast<char16_t>(w[0] - 32);
        // The quote goes in after the capital is set; the other way round w[0] would be the quote
        // and the letter would stay small. Nothing pairs these opening quotes with closing ones.
        if (sort == TTextSort::Curly && rng() % 12 == 0)
            w.insert(0, 1, u'\u201C');
        text += w;
        // Of 14 outcomes, 0 draws an ending and capitalises the next word, 1 gives a comma and the
        // other 12 a plain space.
        const unsigned r = rng() % 14;
        capital = r == 0;
        if (r == 0)
            text += ends[rng() % ends.size()];
        else
            text += r == 1 ? u", " : u" ";
    }
    return text;
}

UnicodeString ChineseText(std::mt19937& rng) {
    UnicodeString text;
    text.reserve(kBufferCharacters + 64);
    while (text.size() < kBufferCharacters) {
        const unsigned length = 8 + rng() % 30;
        // The range is 0x4E00 to 0x9DFF, inside the CJK ideographs and clear of the surrogates, so
        // each unit is a whole character.
        for (unsigned i = 0; i < length; ++i)
            text += static_cast<char16_t>(0x4E00 + rng() % 0x5000);
        // A question mark, an exclamation mark and a comma, all full-width, come once in ten each;
        // the other seven are ideographic full stops. No spaces are written.
        const unsigned r = rng() % 10;
        text += r == 0 ? u"\uFF1F" : r == 1 ? u"\uFF01" : r == 2 ? u"\uFF0C" : u"\u3002";
    }
    return text;
}

struct TPreparedBuffer {
    UnicodeString text;
    std::vector<uint16_t> kinds;

    explicit TPreparedBuffer(TTextSort sort) {
        std::mt19937 rng(7);
        text = sort == TTextSort::Chinese ? ChineseText(rng) : EnglishText(sort, rng);
        // Cuts the overshoot, so that all four sorts scan exactly the same number of characters.
        text.resize(kBufferCharacters);
        kinds.assign(text.size() + 2, 0);
        GetStringTypeExNT2000(kLCID, text.data(), text.size(), kinds.data());
    }
};

void BM_AutoMarkSentenceEnds(benchmark::State& state, TTextSort sort) {
    const TPreparedBuffer prepared(sort);
    std::vector<uint16_t> kinds = prepared.kinds;
    int64_t found = 0;
    for (auto _ : state) {
        // The restore copies 40 MB, which would otherwise be counted as marking time. Without it,
        // later scans would run over kinds that already hold marks.
        state.PauseTiming();
        kinds = prepared.kinds;
        state.ResumeTiming();
        found = AutoMarkSentenceEnds(prepared.text.data(), kinds.data(),
                                     static_cast<int32_t>(prepared.text.size()));
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(prepared.text.size() * 2));
    state.counters["ends"] = static_cast<double>(found);
}

BENCHMARK_CAPTURE(BM_AutoMarkSentenceEnds, english, TTextSort::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoMarkSentenceEnds, english_curly, TTextSort::Curly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoMarkSentenceEnds, english_tagged, TTextSort::Tagged)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoMarkSentenceEnds, chinese, TTextSort::Chinese)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace phrasel
