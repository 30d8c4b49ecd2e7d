// Exporting a grid: 1,000,000 concordance lines as text, and 200,000 rows of a 12-column list as
// text, XML and an .xlsx workbook. Reports rows per second and the growth of the peak resident
// memory during the run (flat in the number of rows: the walk streams, the workbook is written in
// constant-memory mode). Targets: text 500,000 rows/s at least, .xlsx 100,000 rows/s at least.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "grid/grid_export.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/framework/test_lists.h"

namespace phrasel {
namespace {

// A list that makes its cells up: no entries are stored, the grid is given the rows.
class TBenchList : public testing::TTestWordList {
public:
    explicit TBenchList(bool concordance) : fConcordance(concordance) {}
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives, bool) override {
        drawgrid_data_rec d;
        d.data_column = ACol;
        d.has_entry = true;
        if (ARow == 0) {
            d.fixed_cell = true;
            d.text = u"Column " + UnicodeString(1, static_cast<char16_t>(u'A' + ACol));
            return d;
        }
        if (ACol == 0) {
            d.kind = kCellNumber;
            d.value = static_cast<float>(ARow);
        } else if (ACol == 1) {
            d.text = fConcordance ? u"the quick brown fox jumps over the lazy dog and then the search word sits here"
                                  : u"word";
        } else {
            d.kind = ACol % 2 ? kCellNumber : kCellDecimals;
            d.heading.Setdecimals(2);
            d.value = static_cast<float>(ARow % 1000) * 1.25f + static_cast<float>(ACol);
            d.as_percent = ACol == 11;
        }
        return d;
    }

private:
    bool fConcordance;
};

int64_t PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void RunExport(benchmark::State& state, bool concordance, int32_t rows, int32_t columns, TGridExportFormat format) {
    const std::filesystem::path folder = PathFromUnicode(TempFolder());
    const UnicodeString name = UnicodeFromPath(folder / "bench-export.out");
    TBenchList list(concordance);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    grid.SetColCount(columns);
    grid.SetRowCount(rows + 1);
    TGridExporter exporter(grid, nullptr);
    TSaveAsChoices& ch = exporter.Choices();
    ch.FirstColumn = 0;
    ch.LastColumn = columns - 1;
    ch.FirstRow = 0;
    ch.LastRow = rows;
    ch.SaveFormat = format;
    ch.FileName = name;
    const int64_t before = PeakKilobytes();
    for (auto _ : state) {
        if (exporter.SaveInChosenFormat() != TExportResult::Saved)
            state.SkipWithError(UnicodeToUTF8(exporter.LastError()).c_str());
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_growth_MB"] = static_cast<double>(PeakKilobytes() - before) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(FileSize(name)) / (1024.0 * 1024.0);
    std::error_code ec;
    std::filesystem::remove(folder / "bench-export.out", ec);
}

void BM_ConcordanceLinesText(benchmark::State& state) {
    RunExport(state, true, static_cast<int32_t>(state.range(0)), 2, TGridExportFormat::Text);
}
void BM_TwelveColumnsText(benchmark::State& state) {
    RunExport(state, false, static_cast<int32_t>(state.range(0)), 12, TGridExportFormat::Text);
}
void BM_TwelveColumnsXML(benchmark::State& state) {
    RunExport(state, false, static_cast<int32_t>(state.range(0)), 12, TGridExportFormat::XML);
}
void BM_TwelveColumnsXlsx(benchmark::State& state) {
    RunExport(state, false, static_cast<int32_t>(state.range(0)), 12, TGridExportFormat::Excel);
}

// Two sizes each, so that the memory growth can be compared across the number of rows.
BENCHMARK(BM_ConcordanceLinesText)->Arg(200000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwelveColumnsText)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwelveColumnsXML)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwelveColumnsXlsx)->Arg(50000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace phrasel
