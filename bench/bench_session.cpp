// The steps of a linguist's session in the real main window (offscreen), timed one by one on the
// sample corpus and on the 200 MB corpus: choosing the texts, "time" with the context word "the",
// the sort on L1 then R1, deleting, marking and undoing, saving, closing, opening again, each
// derived page, the source text of a line, the three exports, the print preview and ten pages
// printed to PDF. Each step's milliseconds are a counter, and beside it the longest stretch in
// which the window's event loop was not reached (the run and the lists yield to it through the
// yield hook): a stretch over 100 ms is a window that did not repaint.
//
// The sample corpus: PHRASEL_SESSION_SAMPLE, else build/sample-corpus (scripts/screenshots makes
// it); the large one: PHRASEL_BENCH_CORPUS, else build/corpus-200 (scripts/bench-concord).

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include "app/main_window.h"
#include "app/main_window_output.h"
#include "app/screenshots/session_steps.h"
#include "bench/bench_time_lines.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "grid/grid_export.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/command_router.h"
#include "shell/main_window_start_up.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"
#include "tests/support/private_home.h"
#include "ui/grid_print_output.h"
#include "ui/grid_widget.h"
#include "ui/print_preview.h"
#include "ui/yield_hook.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

QApplication& Application() {
    static int argc = 1;
    static char name[] = "bench_session";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        testing_support::MakePrivateHome("phrasel-bench-session");
        return new QApplication(argc, argv);
    }();
    return *app;
}

fs::path SampleCorpus() {
    if (const char* given = std::getenv("PHRASEL_SESSION_SAMPLE"))
        return given;
    return bench_support::CorpusFolder().parent_path() / "sample-corpus";
}

// The time of each step and the longest time between two visits of the event loop within it.
class TStepClock {
public:
    explicit TStepClock(benchmark::State& state) : fState(state) {
        // As the program's own hook: the event loop at most once per yield interval.
        SetYieldHook([this] {
            if (TClock::now() - fLast < kYieldInterval)
                return;
            Visit();
            QCoreApplication::processEvents();
        });
    }
    ~TStepClock() { SetYieldHook({}); }
    template <class F> void Step(const std::string& name, F&& step) {
        fLongest = TClock::duration::zero();
        fStart = fLast = TClock::now();
        step();
        Visit();
        const double ms = std::chrono::duration<double, std::milli>(TClock::now() - fStart).count();
        fState.counters[name + "_ms"] = ms;
        fState.counters[name + "_gap_ms"] = std::chrono::duration<double, std::milli>(fLongest).count();
        QCoreApplication::processEvents();
    }

private:
    void Visit() {
        const TClock::time_point now = TClock::now();
        fLongest = std::max(fLongest, now - fLast);
        fLast = now;
    }
    benchmark::State& fState;
    TClock::time_point fStart, fLast;
    TClock::duration fLongest{};
};

void Menu(TFormPhrasel& window, int32_t command) {
    window.HandleMenuCommand(command);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void RunSession(benchmark::State& state, const fs::path& corpus) {
    Application();
    if (!fs::is_directory(corpus)) {
        state.SkipWithError(("no corpus at " + corpus.string()).c_str());
        return;
    }
    const fs::path files = testing_support::MakePrivateHome("phrasel-bench-session-files");
    for (auto _ : state) {
        auto script = std::make_unique<TScriptedDialogService>();
        TScriptedDialogService* dialogs = script.get();
        SetDialogService(std::move(script));
        TMainWindowStartUp start_up;
        auto window = std::make_unique<TFormPhrasel>();
        window->resize(1100, 640);
        window->show();
        QCoreApplication::processEvents();
        TStepClock clock(state);
        TSearchWordItems words;
        TContextWordItems context;
        TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
        const auto select = [&grid](int32_t list_row) { grid.SetCurrentCell(1, grid.GridRowOfDataRow(list_row + 1)); };

        clock.Step("01_choose", [&] {
            window->ChosenTexts().ClearThem();
            for (const auto& entry : fs::directory_iterator(corpus))
                if (entry.is_directory())
                    window->ChooseTextsOfFolder(UnicodeFromPath(entry.path()));
        });
        clock.Step("02_search",
                   [&] { session_steps::StartRunWithContextWord(*window, words, context, u"time", u"the"); });
        if (!window->Document()) {
            state.SkipWithError("the concordance failed");
            SetDialogService(nullptr);
            return;
        }
        state.counters["lines"] = window->Document()->ConcordanceList().Count();
        clock.Step("03_sort_l1_r1", [&] {
            // Column 1's heading opens the sort dialog, answered as soon as it shows (it is looked
            // for every 10 ms, which the step's time includes).
            session_steps::WhenModal<TConcSortForm>(
                [](TConcSortForm& form) { session_steps::AnswerSortOnL1ThenR1(form); });
            grid.SortByColumn(1);
        });
        clock.Step("04_delete_mark_undo", [&] {
            select(0);
            Menu(*window, 12);
            select(2);
            Menu(*window, 12);
            select(1);
            QKeyEvent type_a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&window->GridWidget(kPageConcordance), &type_a);
            Menu(*window, 82);
        });
        const UnicodeString saved = UnicodeFromPath(files / "session.cnc");
        clock.Step("05_save", [&] { window->Files().F2SaveFilenameAlreadyKnown(&grid, saved); });
        clock.Step("06_close", [&] { Menu(*window, 26); });
        clock.Step("07_open_last_file", [&] { window->Files().OpenLastFile(); });
        if (!window->Document()) {
            state.SkipWithError("the saved concordance did not open again");
            SetDialogService(nullptr);
            return;
        }
        const std::pair<int32_t, const char*> pages[] = {{kPageCollocates, "08_collocates"},
                                                         {kPagePatterns, "09_patterns"},
                                                         {kPageClusters, "10_clusters"},
                                                         {kPagePlot, "11_plot"},
                                                         {kPageTimeline, "12_timeline"}};
        for (const auto& [page, name] : pages)
            clock.Step(name, [&, page = page] {
                window->Pager().setCurrentIndex(page);
                QCoreApplication::processEvents();
            });
        window->Pager().setCurrentIndex(kPageConcordance);
        QCoreApplication::processEvents();
        clock.Step("13_source_text", [&] {
            select(1);
            window->Pager().setCurrentIndex(kPageSourceText);
            window->HandleMenuCommand(kCommandSourceText);
            QCoreApplication::processEvents();
        });
        window->Pager().setCurrentIndex(kPageConcordance);
        QCoreApplication::processEvents();
        // File > Save As and the print commands through the window's own grid outputs; only the
        // save-as dialog and the print dialog are answered here.
        session_steps::TAnsweredSaveAs save_as;
        save_as.first_column = 1;
        window->GridOutputs().SetSaveAsPort(&save_as);
        const std::tuple<const char*, int32_t, TGridExportFormat, const char*> exports[] = {
            {"14_export_xlsx", 28, TGridExportFormat::Excel, "session.xlsx"},
            {"15_export_rtf", 184, TGridExportFormat::RTF, "session.rtf"},
            {"16_export_text", 2, TGridExportFormat::Text, "session.txt"}};
        for (const auto& [name, command, format, file] : exports) {
            save_as.file = UnicodeFromPath(files / file);
            save_as.format = format;
            clock.Step(name, [&, command = command] { Menu(*window, command); });
        }
        window->GridOutputs().SetSaveAsPort(nullptr);
        if (TGridPrintOutput* output = window->GridOutputs().PrintOutputOf(grid)) {
            const QString pdf = QString::fromStdString((files / "session.pdf").string());
            output->ChoosePrint = [pdf](QPrinter& printer, const QString&, int32_t, int32_t,
                                        TPrintDialogChoice& choice) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                choice.range = TPrintRange::PageNumbers;
                choice.from = 1;
                choice.to = 10;
                return true;
            };
            clock.Step("17_print_preview", [&] { Menu(*window, 5); });
            // The columns past the page's width are left out after a yes.
            dialogs->Answers.push_back(TModalResult::Yes);
            clock.Step("18_print_10_pages", [&] { Menu(*window, 4); });
            state.counters["printed_pages"] = static_cast<double>(output->LastSheets().size());
            if (output->PreviewForm())
                output->PreviewForm()->close();
            output->ChoosePrint = nullptr;
        }
        state.counters["messages"] = static_cast<double>(dialogs->Asked.size());
        window->Files().CloseData(true);
        window.reset();
        SetDialogService(nullptr);
    }
    std::error_code ec;
    fs::remove_all(files, ec);
}

void BM_SessionSampleCorpus(benchmark::State& state) { RunSession(state, SampleCorpus()); }
void BM_SessionCorpus200(benchmark::State& state) { RunSession(state, bench_support::CorpusFolder()); }

BENCHMARK(BM_SessionSampleCorpus)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionCorpus200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace phrasel
