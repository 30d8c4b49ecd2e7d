// Laying out concordance lines of 500 characters in a grid cell 600 pixels wide and three lines
// high, with the fixed-width measurer: lines per second ("items_per_second"), measuring only (as
// the tall-row refill does) and drawing into operations, on plain prose and on prose whose hits
// and collocates carry looks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/extra_fonts.h"
#include "grid/conc_line_painter.h"
#include "grid/drawing_ops.h"
#include "platform/types.h"

namespace phrasel {
namespace {

constexpr int32_t kLineCharacters = 500;
constexpr int32_t kLines = 100000;
constexpr int32_t kDistinctLines = 256;

// Made-up prose lines with the search word "KEY" in the middle, now and then a number or a tag.
struct TLines {
    std::vector<UnicodeString> lines;
    int32_t midpoint = 0;

    TLines() {
        static const char16_t* const kWords[] = {u"the",  u"of",    u"language", u"corpus", u"and",
                                                 u"1,250", u"<b>",  u"text",     u"</b>",   u"words",
                                                 u"in",   u"study", u"a",        u"3.5",    u"linguistic"};
        uint32_t seed = 12345;
        for (int32_t i = 0; i < kDistinctLines; ++i) {
            UnicodeString before;
            while (before.size() < kLineCharacters / 2 - 4) {
                seed = seed * 1103515245u + 12345u;
                before += kWords[(seed >> 16) % std::size(kWords)];
                before += u' ';
            }
            before.resize(kLineCharacters / 2 - 4, u' ');
            UnicodeString line = before + u"KEY ";
            while (line.size() < kLineCharacters) {
                seed = seed * 1103515245u + 12345u;
                line += kWords[(seed >> 16) % std::size(kWords)];
                line += u' ';
            }
            line.resize(kLineCharacters);
            lines.push_back(line);
        }
        midpoint = kLineCharacters / 2 - 4 + 1;
    }
};

void LayOut(benchmark::State& state, bool measuring, bool with_looks) {
    static const TLines source;
    const TFixedWidthMeasurer measurer(8, 16);
    TDrawingCanvas canvas(measurer);
    TDrawTextForGrid painter;
    painter.JustMeasuring = measuring;
    TExtraFontList runs;
    if (with_looks) {
        TExtraFontRec hit;
        hit.start_position = source.midpoint;
        hit.end_position = source.midpoint + 2;
        hit.text_colour = RGBColour(255, 0, 0);
        runs.Add(hit);
        TExtraFontRec collocate = hit;
        collocate.start_position = source.midpoint + 20;
        collocate.end_position = source.midpoint + 30;
        collocate.text_colour = RGBColour(0, 0, 255);
        runs.Add(collocate);
    }
    const TPixelRect R{0, 0, 600, 48};
    int64_t laid_out = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kLines; ++i) {
            canvas.Clear();
            const TPixelRect r = painter.DrawConcText(
                canvas, source.lines[static_cast<size_t>(i % kDistinctLines)], source.midpoint, 3, TDrawFont{},
                0x0409, with_looks ? &runs : nullptr, R, false, false, TQBoutput::Screen);
            benchmark::DoNotOptimize(r);
        }
        laid_out += kLines;
    }
    state.SetItemsProcessed(laid_out);
}

void BM_LayOutMeasuring(benchmark::State& state) {
    LayOut(state, true, false);
}
void BM_LayOutAndDraw(benchmark::State& state) {
    LayOut(state, false, false);
}
void BM_LayOutAndDrawWithLooks(benchmark::State& state) {
    LayOut(state, false, true);
}

BENCHMARK(BM_LayOutMeasuring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayOutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayOutAndDrawWithLooks)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace phrasel
