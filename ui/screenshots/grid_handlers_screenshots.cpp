// The grid event handlers at work on a concordance of the sample corpus and on its collocates.

#include "ui/screenshots/grid_handlers_screenshots.h"

#include <cstdio>
#include <memory>

#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "grid/result_grid.h"
#include "shell/conc_sorting_commands.h"
#include "shell/grid_event_handlers.h"
#include "ui/screenshots/grid_screenshots.h"
#include "ui/screenshots/sample_concordance.h"

namespace phrasel {

namespace {

// The word at R1 (the sort dialog's code 6).
constexpr int32_t kSortCodeR1 = 6;

// A window whose sort dialog chooses R1 alone, ascending.
class TScreenshotWindow : public TGridHandlerWindow {
public:
    T_WholePhraselHolder* Document() override { return doc; }
    TQBAdvStringGrid* ConcordanceGrid() override { return grid; }
    bool ExecuteConcSort(TConcSettingsRec32& settings, TSortSettings& sort_settings, bool& highlighted) override {
        settings.Setsort_codes(0, kSortCodeR1);
        settings.Setsort_stage_used(1, false);
        settings.Setsort_stage_used(2, false);
        sort_settings.ascending_orders[0] = true;
        highlighted = false;
        return true;
    }
    T_WholePhraselHolder* doc = nullptr;
    TQBAdvStringGrid* grid = nullptr;
};

void Select(TQBAdvStringGrid& grid, int32_t first, int32_t last) {
    grid.SetCurrentCell(1, grid.GridRowOfDataRow(first + 1));
    grid.SetSelection({1, grid.GridRowOfDataRow(first + 1), 1, grid.GridRowOfDataRow(last + 1)});
}

} // namespace

bool RenderGridHandlerPictures(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    const std::unique_ptr<TSampleConcordance> sample = MakeSampleConcordance(corpus, u"time");
    if (!sample)
        return false;
    T_WholePhraselHolder& document = *sample->document;
    TConcordanceList& lines = document.ConcordanceList();
    TQBAdvStringGrid grid;
    TScreenshotWindow window;
    window.doc = &document;
    window.grid = &grid;
    TGridEventHandlers handlers(window);
    grid.MatchGridToListType(kConcordanceListType, kDisplayConcordance, &lines);
    handlers.WireGridEventHandlers(grid);

    // The heading of the line column opens the sort dialog, which chooses R1.
    grid.SortByColumn(1);
    if (lines.GetSortItemIndex(0) != kSortCodeR1) {
        std::fprintf(stderr, "phrasel-screenshots: the lines were not sorted on R1\n");
        return false;
    }
    bool ok = SaveListGrid(&lines, kConcordanceListType, out, "grid-concordance-sorted-r1", save, 1, 1, 560);

    // Rows 2 to 4 and 7 deleted: a range and a single row.
    Select(grid, 1, 3);
    handlers.F2DeleteOrRestoreRow(grid, true);
    Select(grid, 6, 6);
    handlers.F2DeleteOrRestoreRow(grid, true);
    ok = SaveListGrid(&lines, kConcordanceListType, out, "grid-concordance-deleted-rows", save, 1, 1, 560) && ok;

    // The collocates: the first and the third row marked, the fifth deleted.
    if (!document.CollocatesComputed())
        document.ComputeCollocates();
    TCollocateList* collocates = document.CollocateList();
    if (!collocates || collocates->Count() < 6) {
        std::fprintf(stderr, "phrasel-screenshots: too few collocates for the marks\n");
        return false;
    }
    TQBAdvStringGrid collocate_grid;
    collocate_grid.MatchGridToListType(kCollocateListType, kDisplayCollocates, collocates);
    handlers.WireGridEventHandlers(collocate_grid);
    // The deletion first: with two rows marked, a command acts on the marked rows.
    Select(collocate_grid, 4, 4);
    handlers.F2DeleteOrRestoreRow(collocate_grid, true);
    for (int32_t row : {0, 2}) {
        Select(collocate_grid, row, row);
        handlers.F2MarkOrUnmark(collocate_grid, row, true);
    }
    ok = SaveListGrid(collocates, kCollocateListType, out, "grid-collocates-marked-deleted", save) && ok;
    return ok;
}

} // namespace phrasel
