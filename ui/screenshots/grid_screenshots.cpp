// The result grid over a real concordance of the sample corpus and over each list derived from
// it (collocates, patterns, clusters, plot, timeline) and its source files, one PNG each.

#include "ui/screenshots/grid_screenshots.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/clusters.h"
#include "engine/collocates.h"
#include "engine/conc_plot.h"
#include "engine/patterns.h"
#include "engine/conc_document.h"
#include "engine/source_files.h"
#include "engine/timeline.h"
#include "grid/cell_painting.h"
#include "platform/codepage.h"
#include "platform/batch_procs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/text_settings_rec.h"
#include "text/tag_handler.h"
#include "text/chosen_texts.h"
#include "text/tag_lists.h"
#include "text/search_words.h"
#include "ui/grid_widget.h"
#include "ui/screenshots/sample_concordance.h"

namespace phrasel {

// Puts a concordance and its derived lists into grid widgets, saves a picture of each and measures
// whether the headings fit. RenderResultGrids gets its document through WithSampleConcordance,
// RenderDocumentGrids computes the lists the document does not have yet, and SaveListGrid draws
// one list, saves it and hands the widget to CheckHeadings. That check wraps each heading as the
// widget's measurer would and compares the height with the row: too many lines is a failure, too
// wide a line only a printed note. A failed picture makes the end result false without stopping
// the later ones.
bool CheckHeadings(TGridWidget& widget, const std::string& name) {
    TQBAdvStringGrid& grid = widget.Grid();
    const TGridFont& fixed = grid.FixedFont();
    TDrawFont font;
    font.name = fixed.name;
    font.size = fixed.size;
    const TTextMeasurer& measurer = widget.Measurer();
    const int32_t margin = measurer.Measure(font, u"I").width;
    const int32_t line = measurer.Measure(font, u"gh").height;
    // Data row 0 is the heading row; the list's own rows count from 1.
    const int32_t row_height = grid.RowHeights(grid.GridRowOfDataRow(0));
    bool ok = true;
    for (int32_t c = 0; c < grid.ColCount(); ++c) {
        const int32_t width = grid.ColWidths(c);
        drawgrid_data_rec rec = grid.GetADrawgridDataRec(c, 0, true);
        grid.DecimalFormatIt(rec, c, 0);
        // Columns without width or text have no heading to check, and plot and timeline cells are
        // left out of the text check.
        if (width <= 0 || rec.text.empty() || rec.kind == kCellPlot || rec.kind == kCellTimeline)
            continue;
        const int32_t room = std::max(0, width - 2 * margin);
        const std::vector<UnicodeString> lines = WrappedLines(measurer, font, rec.text, room);
        const std::string heading = UnicodeToUTF8(rec.text);
        // Two lines of 16 px need 32 px, so a row of 20 px fails and a row of 32 px just passes.
        if (static_cast<int32_t>(lines.size()) * line > row_height) {
            std::fprintf(stderr, "phrasel-screenshots: %s: heading \"%s\" needs %zu lines, the row holds %d px\n",
                         name.c_str(), heading.c_str(), lines.size(), row_height);
            ok = false;
        }
        // Wrapping can leave a line wider than the room, such as one long word. That does not
        // change the result.
        for (const UnicodeString& l : lines)
            if (measurer.Measure(font, l).width > room)
                std::printf("note: %s: heading \"%s\" is elided to fit its column of %d px\n", name.c_str(),
                            heading.c_str(), width);
    }
    return ok;
}

bool SaveListGrid(TQBBaseDataClass* list, TListType type, const std::filesystem::path& out, const std::string& name,
                  const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save,
                  int32_t lines_per_row, int32_t wide_col, int32_t wide_width) {
    if (!list) {
        std::fprintf(stderr, "phrasel-screenshots: %s has no list\n", name.c_str());
        return false;
    }
    // A small corpus may give no entries for a list (no cluster repeats): the picture is left out.
    if (list->Count() == 0) {
        std::printf("note: %s left out: the corpus gives that list no entries\n", name.c_str());
        return true;
    }
    // The grid is declared before the widget that refers to it, so the widget is destroyed first.
    // Both end with this call, so save must be done with the widget when it returns.
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(type, list->BaseGridKind, list);
    TGridWidget widget(grid);
    widget.resize(1100, 520);
    // The heights are computed from this number, so it is set first and RecomputeRowHeights
    // follows.
    grid.SetPreferredLinesPerRow(lines_per_row);
    grid.RecomputeRowHeights();
    // The list's own widths are narrow for a window this wide: one column is widened.
    if (wide_col >= 0 && wide_col < grid.ColCount())
        grid.SetColWidth(wide_col, wide_width);
    // Column 1 of the first row below the fixed ones. GridChanged comes after all the direct
    // changes to the grid, so that the widget takes them in before the picture.
    grid.SelectACell(1, grid.FixedRows());
    widget.GridChanged();
    // Kept in a variable so that the headings are checked, and their messages printed, even when
    // the save failed.
    const bool saved = save(widget, out, name);
    return CheckHeadings(widget, name) && saved;
}

namespace {

bool SaveGrid(TQBBaseDataClass* list, TListType type, const std::filesystem::path& out, const std::string& name,
              const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save,
              int32_t lines_per_row = 1, int32_t wide_col = -1, int32_t wide_width = 0) {
    return SaveListGrid(list, type, out, name, save, lines_per_row, wide_col, wide_width);
}

} // namespace

bool WithSampleConcordance(const std::filesystem::path& corpus, UnicodeStringView word,
                           const std::function<bool(T_WholePhraselHolder&)>& use) {
    // The sample owns the document, so the reference handed to use is good only until use returns.
    const std::unique_ptr<TSampleConcordance> sample = MakeSampleConcordance(corpus, word);
    if (!sample)
        return false;
    return use(*sample->document);
}

bool RenderResultGrids(const std::filesystem::path& corpus, const std::filesystem::path& out,
                       const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    // Capturing by reference works because the lambda runs before WithSampleConcordance returns.
    return WithSampleConcordance(corpus, u"time", [&](T_WholePhraselHolder& document) {
        return RenderDocumentGrids(document, out, save);
    });
}

bool RenderDocumentGrids(T_WholePhraselHolder& document, const std::filesystem::path& out,
                         const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    // The last three numbers are lines per row, the column to widen and its width: one line,
    // column 1, 560 px. The next picture differs only in having three lines per row.
    bool ok = SaveGrid(&document.ConcordanceList(), kConcordanceListType, out, "grid-concordance", save, 1, 1, 560);
    ok = SaveGrid(&document.ConcordanceList(), kConcordanceListType, out, "grid-concordance-tall-rows", save, 3, 1,
                  560) &&
         ok;
    // Each derived list is computed only when the document lacks it, and fetched afterwards. A
    // list that is still null is reported by SaveListGrid as a failure.
    if (!document.CollocatesComputed())
        document.ComputeCollocates();
    ok = SaveGrid(document.CollocateList(), kCollocateListType, out, "grid-collocates", save) && ok;
    if (!document.PatternsComputed())
        document.ComputePatterns();
    ok = SaveGrid(document.PatternsList(), kPatternsListType, out, "grid-patterns", save) && ok;
    if (!document.ClustersComputed())
        document.ComputeClusters(false);
    ok = SaveGrid(document.ClusterList(), kClusterListType, out, "grid-clusters", save) && ok;
    if (!document.PlotComputed())
        document.ComputePlot(false);
    ok = SaveGrid(document.ConcPlotList(), kConcPlotListType, out, "grid-plot", save, 1, 1, 230) && ok;
    if (!document.TimeLineComputed())
        document.ComputeTimeline();
    // The timeline gets rows six lines tall, and its column 6 is the one widened, to 640 px.
    ok = SaveGrid(document.TimeLineList(), kTimelineListType, out, "grid-timeline", save, 6, 6, 640) && ok;
    ok = SaveGrid(&document.Filenames(), kSourceFileListType, out, "grid-source-files", save, 1, 1, 700) && ok;
    return ok;
}

} // namespace phrasel
