// Painting the result grid offscreen: one screen of 40 rows by 8 columns of a grid bound to a list
// of 1,000,000 lines, at the top and scrolled to the end, in milliseconds per frame. Only the
// visible cells are asked for, measured and painted, so a frame costs the same wherever it is.
// Target: under 16 ms per frame on one core.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

#include "tests/framework/test_lists.h"
#include "ui/grid_widget.h"

namespace phrasel {
namespace {

constexpr int32_t kLines = 1000000;
constexpr int32_t kRows = 40;
constexpr int32_t kColumns = 8;

// A list that makes its cells up (no entries are stored): a line of context in column 1,
// numbers elsewhere.
class TBenchLines : public testing::TTestWordList {
public:
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives, bool) override {
        drawgrid_data_rec d;
        d.data_column = ACol;
        d.has_entry = true;
        d.fixed_cell = ARow == 0;
        d.heading.Settext_colour(RGBColour(0, 0, 0));
        if (d.fixed_cell) {
            d.text = u"Heading";
        } else if (ACol == 1) {
            d.heading.Setalignment(1);
            d.text = u"of the quick brown fox that jumps over the lazy dog at the same time as the hare runs away";
        } else {
            // The row number in column 0, counts in the others.
            d.kind = kCellNumber;
            d.value = static_cast<float>(ACol == 0 ? ARow : ARow % 1000 + ACol);
        }
        return d;
    }
};

void PaintFrames(benchmark::State& state, bool at_end) {
    TBenchLines list;
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    grid.SetColCount(kColumns);
    grid.SetRowCount(kLines + 1);
    grid.SetColWidth(1, 420);
    TGridWidget widget(grid);
    int32_t width = 0;
    for (int32_t c = 0; c < kColumns; ++c)
        width += grid.ColWidths(c) + grid.GridLineWidth;
    const int32_t height = (kRows + 1) * (grid.RowHeights(1) + grid.GridLineWidth);
    widget.resize(width + 40, height + 40);
    widget.GridChanged();
    QImage image(width, height, QImage::Format_RGB32);
    int32_t frame = 0;
    for (auto _ : state) {
        // Scrolling: every frame shows other rows.
        grid.SetTopRow(at_end ? grid.RowCount() - kRows - (frame % 2) : 1 + (frame % 2) * kRows);
        ++frame;
        QPainter painter(&image);
        widget.PaintCells(painter, image.size());
        painter.end();
    }
    state.counters["rows"] = kRows;
    state.counters["columns"] = kColumns;
}

void BM_PaintScreenAtTop(benchmark::State& state) {
    PaintFrames(state, false);
}
void BM_PaintScreenScrolledToEnd(benchmark::State& state) {
    PaintFrames(state, true);
}

BENCHMARK(BM_PaintScreenAtTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreenScrolledToEnd)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace phrasel

// The benchmarks need a Qt application (fonts, images); offscreen, no display.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
