// Cutting concordance lines from a prepared chunk: per hit of a frequent word, the line of 500
// characters, its word positions, its tag positions and its tag context, and the line handed to
// the entry, as the per-file processor does it. Prints lines per second ("items_per_second"), on
// a plain text (sentence ends marked, no tags) and on one with ignored markup around words; and
// the same with the entries kept, with the heap bytes a kept line takes.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/conc_entry.h"
#include "engine/line_cutting.h"
#include "engine/tag_positions.h"
#include "platform/charkinds.h"
#include "platform/types.h"
#include "text/matcher.h"

namespace phrasel {
namespace {

constexpr int32_t kLineCharacters = 500;
constexpr size_t kChunkCharacters = 1u << 20;
constexpr std::u16string_view kHitWord = u"the";

// A chunk of made-up prose: words of one to four syllables with "the" often among them, commas,
// sentence ends marked as the reader marks them, paragraph breaks; with markup, every sixth word
// is wrapped in "<i>" and "</i>" marked as ignored markup.
struct TPreparedChunk {
    UnicodeString text;
    std::vector<uint16_t> kinds;
    std::vector<int32_t> hits;

    explicit TPreparedChunk(bool with_markup) {
        static constexpr std::u16string_view kSyllables[] = {u"ka", u"ri",  u"mo",   u"sel", u"tan", u"ver",
                                                             u"lo", u"pra", u"ness", u"ing", u"ed",  u"er"};
        uint64_t state = 0x2545F4914F6CDD1DULL;
        auto below = [&state](uint32_t n) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return static_cast<uint32_t>(state % n);
        };
        std::vector<size_t> markup_starts;
        std::vector<size_t> markup_lengths;
        text.reserve(kChunkCharacters + 64);
        uint32_t word_in_sentence = 0;
        uint32_t sentence_in_paragraph = 0;
        while (text.size() < kChunkCharacters) {
            const bool wrapped = with_markup && below(6) == 0;
            if (wrapped) {
                markup_starts.push_back(text.size());
                markup_lengths.push_back(3);
                text += u"<i>";
            }
            if (below(12) == 0) {
                hits.push_back(static_cast<int32_t>(text.size()));
                text += kHitWord;
            } else {
                for (uint32_t parts = 1 + below(4); parts > 0; --parts)
                    text += kSyllables[below(std::size(kSyllables))];
            }
            if (wrapped) {
                markup_starts.push_back(text.size());
                markup_lengths.push_back(4);
                text += u"</i>";
            }
            if (++word_in_sentence >= 6 + below(16)) {
                word_in_sentence = 0;
                text += u'.';
                if (++sentence_in_paragraph >= 3 + below(5)) {
                    sentence_in_paragraph = 0;
                    text += u"\r\n\r\n";
                } else {
                    text += u' ';
                }
            } else {
                text += below(10) == 0 ? u", " : u" ";
            }
        }
        kinds.assign(text.size() + 2, 0);
        GetStringTypeExNT2000(0, text.data(), text.size(), kinds.data());
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == u'.')
                kinds[i] = kKindSentenceEnd;
        for (size_t m = 0; m < markup_starts.size(); ++m)
            for (size_t i = 0; i < markup_lengths[m]; ++i)
                kinds[markup_starts[m] + i] = kKindNotText;
        // Hits too near the chunk's edges give short lines; leave them out.
        std::erase_if(hits, [this](int32_t at) {
            return at < kLineCharacters || at + kLineCharacters > static_cast<int32_t>(text.size());
        });
    }
};

const TPreparedChunk& Chunk(bool with_markup) {
    static const TPreparedChunk plain(false);
    static const TPreparedChunk markup(true);
    return with_markup ? markup : plain;
}

void BM_CutLine(benchmark::State& state) {
    const bool with_markup = state.range(0) != 0;
    TPreparedChunk chunk = Chunk(with_markup);
    TConcordanceLineCutter cutter(kLineCharacters);
    // The default horizons: collocates 5 words each side, context words 10.
    cutter.colloc_spans = CollocSpan(5, 5, true);
    cutter.context_spans = CollocSpan(10, 10, true);
    TLineSource source;
    source.text = std::span<char16_t>(chunk.text.data(), chunk.text.size());
    source.kinds = std::span<uint16_t>(chunk.kinds);
    source.blanking_ignored_markup = true;
    TTagPositionsList tags;
    size_t next = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const int32_t hit = chunk.hits[next];
        next = next + 1 == chunk.hits.size() ? 0 : next + 1;
        TPhraselEntryRec rec;
        cutter.ExtractContextLine(source, hit, static_cast<int32_t>(kHitWord.size()), 0);
        cutter.ComputeWordPositions(false, rec);
        tags.Clear();
        cutter.CollectTagPositions(tags, {});
        cutter.ComputeTagContext(tags, {}, nullptr, hit);
        cutter.StoreLine(rec);
        bytes += static_cast<int64_t>(rec.conc_line.size());
        benchmark::DoNotOptimize(rec);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["line_chars"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CutLine)->ArgName("markup")->Arg(0)->Arg(1);

// Lines kept as the run keeps them: each hit's line cut, its positions, tags and tag context, and
// the entry made and held, batches of 100,000 lines (freed between batches, untimed), so that
// the allocations and the first touch of fresh memory count. Prints lines per second and the heap
// bytes a kept line takes (its entry and its line's block with the allocator's share).
void BM_KeepLines(benchmark::State& state) {
    constexpr size_t kBatch = 100000;
    TPreparedChunk chunk = Chunk(false);
    TConcordanceLineCutter cutter(kLineCharacters);
    cutter.colloc_spans = CollocSpan(5, 5, true);
    cutter.context_spans = CollocSpan(10, 10, true);
    TLineSource source;
    source.text = std::span<char16_t>(chunk.text.data(), chunk.text.size());
    source.kinds = std::span<uint16_t>(chunk.kinds);
    TTagPositionsList tags;
    std::vector<std::unique_ptr<TConcordanceEntry>> kept;
    kept.reserve(kBatch);
    size_t next = 0;
    double bytes_per_line = 0;
    size_t heap_before = mallinfo2().uordblks;
    for (auto _ : state) {
        const int32_t hit = chunk.hits[next];
        next = next + 1 == chunk.hits.size() ? 0 : next + 1;
        TPhraselEntryRec rec;
        cutter.ExtractContextLine(source, hit, static_cast<int32_t>(kHitWord.size()), 0);
        rec.midpoint = static_cast<int16_t>(cutter.Midpoint());
        cutter.ComputeWordPositions(false, rec);
        tags.Clear();
        cutter.CollectTagPositions(tags, {});
        cutter.ComputeTagContext(tags, {}, nullptr, hit);
        rec.SetTagContext(cutter.CurrentTagContext());
        cutter.StoreLine(rec);
        kept.push_back(std::make_unique<TConcordanceEntry>(nullptr, std::move(rec), true));
        if (kept.size() == kBatch) {
            state.PauseTiming();
            bytes_per_line = static_cast<double>(mallinfo2().uordblks - heap_before) / kBatch;
            kept.clear();
            heap_before = mallinfo2().uordblks;
            state.ResumeTiming();
        }
    }
    if (bytes_per_line == 0 && !kept.empty())
        bytes_per_line =
            static_cast<double>(mallinfo2().uordblks - heap_before) / static_cast<double>(kept.size());
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_line"] = benchmark::Counter(bytes_per_line);
}
BENCHMARK(BM_KeepLines)->Iterations(300000);

// The line alone (copy, markup, compaction), without the positions and tags.
void BM_ExtractContextLine(benchmark::State& state) {
    const bool with_markup = state.range(0) != 0;
    TPreparedChunk chunk = Chunk(with_markup);
    TConcordanceLineCutter cutter(kLineCharacters);
    TLineSource source;
    source.text = std::span<char16_t>(chunk.text.data(), chunk.text.size());
    source.kinds = std::span<uint16_t>(chunk.kinds);
    source.blanking_ignored_markup = true;
    size_t next = 0;
    for (auto _ : state) {
        const int32_t hit = chunk.hits[next];
        next = next + 1 == chunk.hits.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(
            cutter.ExtractContextLine(source, hit, static_cast<int32_t>(kHitWord.size()), 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtractContextLine)->ArgName("markup")->Arg(0)->Arg(1);

} // namespace
} // namespace phrasel
