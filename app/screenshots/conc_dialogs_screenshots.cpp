// The concordance sort, plot settings and cluster settings dialogs over a concordance of the
// sample corpus, as a user meets them.

#include "app/screenshots/conc_dialogs_screenshots.h"

#include <cstdio>

#include <QTabWidget>

#include "app/cluster_settings_dialog.h"
#include "app/plot_settings_dialog.h"
#include "app/sort_dialog.h"
#include "engine/conc_lines.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/screenshots/small_dialogs_screenshots.h"
#include "ui/visual_styles.h"

namespace phrasel {

bool RenderConcordanceDialogs(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    const std::unique_ptr<TSampleConcordance> sample = MakeSampleConcordance(corpus, u"time/day/year");
    if (!sample)
        return false;
    T_WholePhraselHolder& document = *sample->document;
    SetCurrentTMSStyle(14);
    bool ok = true;

    // The sort: the document's own sort, then a second level on the file.
    TConcSettingsRec32 settings = document.Settings();
    TSortSettings sort_settings = document.ConcordanceList().SortSettings;
    TConcSortForm sort;
    sort.OnHelp = [](int32_t) {};
    sort.PConc_settings = &settings;
    sort.PSortSettings = &sort_settings;
    sort.Load();
    ok = SaveFramed(sort, out, "conc-sort-dialog", save) && ok;
    sort.PageControl1->setCurrentIndex(1);
    sort.SortLB[1]->setCurrentRow(kConcSortFile);
    ok = SaveFramed(sort, out, "conc-sort-dialog-tie-break", save) && ok;

    // The plot settings: the first texts and the first two search words in one set each, the
    // rest still available.
    TConcPlottingDlg plot;
    plot.OnHelp = [](int32_t) {};
    const TPlotDocumentItems items = PlotItemsOfDocument(document);
    std::printf("plot settings over %zu texts and %zu search words\n", items.file_names.size(),
                items.search_words.size());
    plot.Load(items);
    TPlotSettingsModel& model = plot.Model();
    model.files.Clear();
    for (size_t i = 0; i < model.files.available.size(); ++i)
        model.files.available[i].selected = i < 3 || i == 4;
    model.files.AddSelection();
    for (TPlotAvailableItem& item : model.files.available)
        item.selected = false;
    if (model.files.available.size() > 6) {
        model.files.available[6].selected = true;
        model.files.AddSelection();
        model.files.available[6].selected = false;
    }
    model.search_words.Clear();
    for (size_t j = 0; j < model.search_words.available.size(); ++j)
        model.search_words.available[j].selected = j < 2;
    model.search_words.AddSelection();
    plot.ShowModel();
    ok = SaveFramed(plot, out, "plot-settings-dialog", save, true) && ok;

    // The cluster settings, as the settings library holds them (those the run used).
    TClusterDlg cluster;
    cluster.OnHelp = [](int32_t) {};
    cluster.Load();
    ok = SaveFramed(cluster, out, "cluster-settings-dialog", save) && ok;
    return ok;
}

} // namespace phrasel
