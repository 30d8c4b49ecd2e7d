// The main window after its derived-list commands: the concordance of "time" with the node in its
// colour, then with the collocate "the" highlighted (the lines holding it first, the collocate
// coloured), and the collocates, patterns, clusters, plot and timeline pages each after its menu command
// (the settings dialogs answered with OK).

#include "app/screenshots/main_window_derived_screenshots.h"

#include <cstdio>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/main_window.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "engine/line_display.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "shell/main_window_start_up.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

// Clicks OK of the program's dialog of that name once it shows (it runs its own event loop).
void ClickOkWhenShown(TFormPhrasel& window, const QString& name, int tries = 50) {
    QTimer::singleShot(20, &window, [&window, name, tries] {
        QWidget* dialog = window.findChild<QWidget*>(name);
        if ((!dialog || !dialog->isVisible()) && tries > 0) {
            ClickOkWhenShown(window, name, tries - 1);
            return;
        }
        if (dialog)
            if (auto* box = dialog->findChild<QDialogButtonBox*>())
                box->button(QDialogButtonBox::Ok)->click();
    });
}

void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Answers every question with Yes (the highlight's question) and keeps messages to the log.
class TYesDialogs : public TDialogService {
public:
    void ShowMessage(const TDialogRequest& request) override {
        std::fprintf(stderr, "phrasel-screenshots: %s\n", UnicodeToUTF8(request.Text).c_str());
    }
    TModalResult Confirm(const TDialogRequest&) override { return TModalResult::Yes; }
    bool AskForValue(const TValueRequest&, UnicodeString&) override { return false; }
    bool OpenWithAssociatedProgram(UnicodeStringView) override { return false; }
};

} // namespace

bool RenderMainWindowDerived(const std::filesystem::path& corpus, const std::filesystem::path& out,
                             const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    // The program's start-up duties, as app/main.cpp runs them (the lines' looks among them).
    TMainWindowStartUp start_up;
    std::unique_ptr<TDialogService> kept = SetDialogService(std::make_unique<TYesDialogs>());
    bool ok = true;
    {
        TFormPhrasel window;
        window.resize(1100, 640);
        window.show();
        QApplication::processEvents();
        int32_t added = 0;
        for (const auto& folder : CorpusTextFolders(corpus))
            added += window.ChooseTextsOfFolder(UnicodeFromPath(folder));
        if (added <= 0 || !window.RunConcordance({u"time"})) {
            std::fprintf(stderr, "phrasel-screenshots: the derived lists' concordance of %s failed\n", corpus.c_str());
            SetDialogService(std::move(kept));
            return false;
        }
        Settle();
        ok = save(window, out, "main-window-concordance-node-coloured") && ok;

        // The collocate "the" at any position, from the total column of its row.
        T_WholePhraselHolder& document = *window.Document();
        TCollocateList* collocates = document.CollocateList();
        int32_t row = -1;
        for (int32_t i = 0; collocates && i < collocates->Count() && row < 0; ++i)
            if (WinUpperCased(collocates->LCID(), collocates->Collocate(i)->data.w) == u"THE")
                row = i;
        if (row >= 0) {
            window.Pager().setCurrentIndex(kPageCollocates);
            Settle();
            TQBAdvStringGrid& grid = window.GridOf(kPageCollocates);
            grid.SetCurrentCell(6, grid.GridRowOfDataRow(row + 1));
            window.HandleMenuCommand(150);
            Settle();
            ok = save(window, out, "main-window-concordance-highlighted-collocate") && ok;
        } else {
            std::fprintf(stderr, "phrasel-screenshots: no collocate \"the\" to highlight\n");
            ok = false;
        }

        struct TPageCommand {
            int32_t page;
            int32_t command;
            const char* dialog;
            const char* name;
        };
        const TPageCommand commands[] = {
            {kPageCollocates, 34, nullptr, "main-window-derived-collocates"},
            {kPagePatterns, 44, nullptr, "main-window-derived-patterns"},
            {kPageClusters, 42, "ClusterDlg", "main-window-derived-clusters"},
            {kPagePlot, 39, "ConcPlottingDlg", "main-window-derived-plot"},
            {kPageTimeline, 58, nullptr, "main-window-derived-timeline"},
        };
        for (const TPageCommand& c : commands) {
            window.Pager().setCurrentIndex(c.page);
            Settle();
            if (c.dialog)
                ClickOkWhenShown(window, QString::fromLatin1(c.dialog));
            window.HandleMenuCommand(c.command);
            Settle();
            window.Pager().setCurrentIndex(c.page);
            Settle();
            ok = save(window, out, c.name) && ok;
        }
        window.Pager().setCurrentIndex(kPageConcordance);
        window.Files().CloseData(true);
    }
    SetDialogService(std::move(kept));
    return ok;
}

} // namespace phrasel
