// The search loop over a prepared 100 MB UTF-16 buffer with its kind array, with the unit
// statistics kept, for five kinds of search word, and for two of them again with the sentence
// ends marked beforehand and a unit-end hook, as in a concordance run. Prints MB/s of buffer
// ("bytes_per_second") and hits per second ("hits").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/charkinds.h"
#include "platform/types.h"
#include "text/search_engines.h"
#include "text/search_words.h"
#include "text/text_markers.h"

namespace phrasel {
namespace {

// A repeatable pseudo-random text is built once, its characters are classified, and the engine
// then scans it as often as the benchmark library asks. Each registered case ends in SearchLoop,
// which sets up the search word and the engine before the timed loop, so a timed pass covers
// preparing, clearing the statistics and searching. The cases share one text through Buffer(). The
// marked cases use their own copy of the kind array, which keeps the marks out of the plain cases.
constexpr size_t kBufferBytes = 100u * 1000u * 1000u;
constexpr uint32_t kLCID = 0x0409;

// A 64-bit linear congruential generator with a fixed seed, so every run of the program builds the
// same text and results can be compared.
class TRandom {
public:
    uint32_t Next() {
        fState = fState * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat with short periods, so only the top 31 are
        // handed out; results are below 2^31.
        return static_cast<uint32_t>(fState >> 33);
    }
    // n must not be 0. Below(6) gives 0 to 5.
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint64_t fState = 0x853C49E6748FEA9BULL;
};

// A corpus-like text: Zipf-distributed words in sentences of 4 to 24 words, commas, sentence
// ends, paragraphs of 2 to 7 sentences on lines of their own.
struct TPreparedBuffer {
    UnicodeString text;
    std::vector<uint16_t> kinds;

    TPreparedBuffer() {
        static const char* const kCommon[] = {"the", "of",   "and", "to",   "a",     "in",  "that", "is",
                                              "was", "he",   "for", "it",   "with",  "as",  "his",  "on",
                                              "be",  "at",   "by",  "had",  "not",   "are", "but",  "from",
                                              "or",  "have", "an",  "they", "which", "one", "you",  "were"};
        static const char* const kSyllables[] = {"ka",  "ri",   "mo",   "sel", "tan", "ver",
                                                 "lo",  "pra",  "ness", "ing", "ed",  "er",
                                                 "wal", "ston", "bi",   "qua", "den", "ru"};
        TRandom random;
        std::vector<UnicodeString> words;
        for (const char* w : kCommon)
            words.emplace_back(w, w + std::char_traits<char>::length(w));
        // Nothing filters duplicates: one-syllable words have only 18 forms, so the same word can
        // sit at several ranks. The syllables can also spell "river" (ri + ver) or a word starting
        // with "walk" (wal + ka), which adds hits to those two searches.
        while (words.size() < 20000) {
            std::string w;
            const uint32_t parts = 1 + random.Below(4);
            for (uint32_t p = 0; p < parts; ++p)
                w += kSyllables[random.Below(sizeof kSyllables / sizeof kSyllables[0])];
            words.emplace_back(w.begin(), w.end());
        }
        // Sampling table: word r drawn with weight 1 / (r + 1).
        std::vector<uint32_t> table;
        table.reserve(1 << 20);
        double total = 0;
        for (size_t r = 0; r < words.size(); ++r)
            total += 1.0 / static_cast<double>(r + 1);
        for (size_t r = 0; r < words.size(); ++r) {
            // The added 1 gives even the rarest word a slot. With 20,000 words total is about
            // 10.48, so rank 0 ("the") gets about 100,049 slots and the last rank 6. It also takes
            // the table somewhat past the 2^20 entries reserved.
            const auto n = static_cast<size_t>((1 << 20) / total / static_cast<double>(r + 1)) + 1;
            table.insert(table.end(), n, static_cast<uint32_t>(r));
        }

        const size_t chars = kBufferBytes / 2;
        text.reserve(chars + 64);
        uint32_t sentences_left = 2 + random.Below(6);
        while (text.size() < chars) {
            const uint32_t length = 4 + random.Below(21);
            for (uint32_t i = 0; i < length; ++i) {
                UnicodeString w;
                // One roll in 100,000 picks the planted words: 0 and 1 give the rare word, 2 to 59
                // a form of "river" (58 chances), 60 to 199 a form of "walk" (140 chances). The
                // remaining rolls draw from the table.
                const uint32_t roll = random.Below(100000);
                if (roll < 2)
                    w = u"quixotic"; // the rare word
                else if (roll < 60)
                    w = roll % 3 == 0 ? u"River" : (roll % 3 == 1 ? u"RIVER" : u"river");
                else if (roll < 200)
                    w = roll % 2 ? u"walked" : u"walking";
                else
                    w = words[table[random.Below(static_cast<uint32_t>(table.size()))]];
                // Only ASCII small letters are raised, by 32. Reading w[0] relies on no word being
                // empty, which holds because made-up words have at least one syllable.
                if (i == 0)
                    w[0] = static_cast<char16_t>(w[0] >= u'a' && w[0] <= u'z' ? w[0] - 32 : w[0]);
                text += w;
                if (i + 1 < length)
                    text += random.Below(10) == 0 ? u", " : u" ";
            }
            // One end in ten is a question mark, one in ten an exclamation mark, the other eight
            // full stops.
            const uint32_t end = random.Below(10);
            text += end == 0 ? u'?' : (end == 1 ? u'!' : u'.');
            if (--sentences_left == 0) {
                text += u"\r\n";
                sentences_left = 2 + random.Below(6);
            } else {
                text += u' ';
            }
        }
        // The loop stops only after a whole sentence, so the text overshoots and is cut to exactly
        // 50,000,000 characters. The cut may fall inside a word; the final space makes sure the
        // buffer still ends with a separator.
        text.resize(chars);
        text.back() = u' ';
        // Two zero entries follow the kinds of the text. SearchLoop passes the address of the last
        // one as the end of the array, so the extra length has to stay in step with that.
        kinds.assign(text.size() + 2, 0);
        GetStringTypeExNT2000(kLCID, text.data(), text.size(), kinds.data());
    }
};

// Built on the first call and kept until the program ends; SearchLoop calls it before timing
// starts.
TPreparedBuffer& Buffer() {
    static TPreparedBuffer buffer;
    return buffer;
}

// The same buffer with its sentence ends marked from the punctuation, as a concordance run marks
// them before searching.
struct TMarkedBuffer {
    std::vector<uint16_t> kinds;
    int32_t sentence_ends = 0;
};

TMarkedBuffer& MarkedBuffer() {
    static TMarkedBuffer marked = [] {
        TMarkedBuffer m;
        // Marking writes into the kinds, so it works on a copy. The copy has the same length as
        // the original, which lets SearchLoop compute the end pointer from b.kinds.size() for
        // either array.
        m.kinds = Buffer().kinds;
        m.sentence_ends = AutoMarkSentenceEnds(Buffer().text.data(), m.kinds.data(),
                                               static_cast<int32_t>(Buffer().text.size()));
        return m;
    }();
    return marked;
}

void SearchLoop(benchmark::State& state, const char16_t* typed, bool sentence_ends_marked) {
    TPreparedBuffer& b = Buffer();
    uint16_t* kinds = b.kinds.data();
    TSearchWordItems items(ignore_tag_type{}, kLCID, false);
    items.AddASearchWord(typed);
    const new_search_word_format_rec* item = items.SearchWordPointer(0);
    TSearchAndDoEngine engine(true, true, kLCID, nullptr);
    int64_t units = 0;
    if (sentence_ends_marked) {
        TMarkedBuffer& marked = MarkedBuffer();
        kinds = marked.kinds.data();
        TTagsFoundArray found{};
        // The other tag counts stay zero from the value initialisation; only sentence ends were
        // marked.
        found[tmSentenceEnd] = marked.sentence_ends;
        engine.SetArrayOfTagsFound(found);
        // A run keeps a unit-end hook to number its lines.
        engine.SetUnitEndHook([&units](int32_t, int32_t, int32_t) { ++units; });
    }
    // Hits add up over all iterations, while words is overwritten by each statistics callback and
    // so ends as the figure of the last one.
    int64_t hits = 0;
    int64_t words = 0;
    for (auto _ : state) {
        engine.PrepareForConcordancing(
            u"bench.txt", b.text.c_str(), kinds, kinds + b.kinds.size() - 1,
            static_cast<int32_t>(kBufferBytes), static_cast<int32_t>(b.text.size()), 0, false,
            [&hits](TSearchAndDoEngine&, TSearchFound_Rec&) {
                ++hits;
                return true;
            },
            [&words](TSearchAndDoEngine&, TSearchStatsRec& stats) { words = stats.words; });
        engine.ClearChunkTextStats();
        engine.SearchAndDo(item);
    }
    // Two bytes per character, so 100,000,000 bytes per scan.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(b.text.size() * 2));
    // kIsRate divides the total by the elapsed time; the next counter divides the same total by
    // the iterations, which gives a figure that does not depend on speed.
    state.counters["hits"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kIsRate);
    state.counters["hits_per_scan"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["words"] = static_cast<double>(words);
}

void BM_SearchLoop(benchmark::State& state, const char16_t* typed) {
    SearchLoop(state, typed, false);
}
void BM_SearchLoopSentenceEndsMarked(benchmark::State& state, const char16_t* typed) {
    SearchLoop(state, typed, true);
}

BENCHMARK_CAPTURE(BM_SearchLoop, rare_literal, u"==quixotic")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLoop, frequent_word, u"the")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLoop, case_insensitive_word, u"river")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLoop, word_with_star, u"walk*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLoop, two_word_phrase, u"of the")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLoopSentenceEndsMarked, rare_literal, u"==quixotic")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchLoopSentenceEndsMarked, frequent_word, u"the")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace phrasel
