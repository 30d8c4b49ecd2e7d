// A linguist's session in the main window, pictured step by step (app/screenshots/session_screenshots.h).
// Messages go to a scripted dialog service, so that no box waits for an answer; the one the
// damaged file gives is built as the program shows it and pictured on its own.

#include "app/screenshots/session_screenshots.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTimer>

#include "app/main_window.h"
#include "app/main_window_output.h"
#include "app/screenshots/session_steps.h"
#include "app/sort_dialog.h"
#include "app/start_wizard_form.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "shell/command_router.h"
#include "shell/main_window_start_up.h"
#include "shell/popup_menus.h"
#include "text/search_words.h"
#include "ui/grid_print_output.h"
#include "ui/grid_widget.h"
#include "ui/popup_menu.h"
#include "ui/print_preview.h"
#include "ui/qt_dialog_service.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

namespace fs = std::filesystem;

// A window shown modally is pictured where it stands (hiding it would end its loop).
bool GrabModal(QWidget& widget, const fs::path& out, const std::string& name) {
    const fs::path file = out / (name + ".png");
    if (!widget.grab().save(QString::fromStdString(file.string()))) {
        std::fprintf(stderr, "phrasel-screenshots: could not write %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

// The window's picture with an open popup painted where it opened.
bool SaveWithPopup(QWidget& window, QWidget& popup, const fs::path& out, const std::string& name,
                   const std::function<bool(QWidget&, const fs::path&, const std::string&)>& save) {
    QPixmap shot = window.grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(window.mapFromGlobal(popup.pos()), popup.grab());
    }
    QLabel composite;
    composite.setPixmap(shot);
    composite.resize(shot.size());
    return save(composite, out, name);
}

} // namespace

bool RenderSession(const fs::path& corpus, const fs::path& out,
                   const std::function<bool(QWidget&, const fs::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    auto owned = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService* script = owned.get();
    SetDialogService(std::move(owned));
    std::string folder_pattern = (fs::temp_directory_path() / "phrasel-session-XXXXXX").string();
    if (!::mkdtemp(folder_pattern.data())) {
        SetDialogService(nullptr);
        return false;
    }
    const fs::path files = folder_pattern;
    bool ok = true;
    {
        TMainWindowStartUp start_up;
        TFormPhrasel window;
        window.resize(1100, 640);
        window.show();
        QApplication::processEvents();
        const auto show = [&window] {
            window.show();
            QApplication::processEvents();
        };
        const auto menu = [&window](int32_t command) {
            window.HandleMenuCommand(command);
            QApplication::processEvents();
            QApplication::processEvents();
        };
        ok = save(window, out, "session-00-start") && ok;

        // The texts and the search: "time" with the context word "the".
        window.ChosenTexts().ClearThem();
        int32_t added = 0;
        for (const auto& folder : CorpusTextFolders(corpus))
            added += window.ChooseTextsOfFolder(UnicodeFromPath(folder));
        show();
        // New opens the getting-started window on the texts chosen; "time" and "the" typed, OK.
        const auto picture_wizard = [&](TFormStartWizardC& wizard) {
            wizard.resize(wizard.sizeHint().expandedTo(QSize(640, 420)));
            QApplication::processEvents();
            ok = save(wizard, out, "session-01-getting-started") && ok;
        };
        if (added <= 0 ||
            !session_steps::RunThroughGettingStarted(window, QStringLiteral("time"), QStringLiteral("the"), picture_wizard)) {
            std::fprintf(stderr, "phrasel-screenshots: the session's concordance of %s failed\n", corpus.c_str());
            SetDialogService(nullptr);
            return false;
        }
        QApplication::processEvents();
        ok = save(window, out, "session-02-concordance") && ok;

        // The sort dialog from column 1's heading: L1, then R1.
        show();
        session_steps::WhenModal<TConcSortForm>([&](TConcSortForm& form) {
            session_steps::AnswerSortOnL1ThenR1(
                form, [&](TConcSortForm& shown) { ok = GrabModal(shown, out, "session-03-sort-dialog") && ok; });
        });
        TQBAdvStringGrid& grid = window.GridOf(kPageConcordance);
        grid.SortByColumn(1);
        QApplication::processEvents();
        ok = save(window, out, "session-04-sorted") && ok;

        // Two lines deleted, one marked "A", the last deletion undone.
        show();
        const auto select = [&grid](int32_t list_row) { grid.SetCurrentCell(1, grid.GridRowOfDataRow(list_row + 1)); };
        select(0);
        menu(12);
        select(2);
        menu(12);
        select(1);
        QKeyEvent type_a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window.GridWidget(kPageConcordance), &type_a);
        menu(82);
        select(3);
        menu(12);
        select(0);
        QApplication::processEvents();
        ok = save(window, out, "session-05-deleted-and-marked") && ok;

        // Close (Ctrl+W) asks whether to save the changes; Yes, and the save dialog asks for the
        // name.
        show();
        const QString saved = QString::fromStdString((files / "time.cnc").string());
        session_steps::WhenModal<QFileDialog>([&](QFileDialog& dialog) {
            session_steps::AnswerSaveDialog(dialog, saved, [&](QFileDialog& shown) {
                ok = GrabModal(shown, out, "session-06-save-dialog") && ok;
            });
        });
        script->Answers.push_back(TModalResult::Yes);
        menu(26);

        // Closed: the name panel offers the last file.
        show();
        if (QLabel* panel = window.findChild<QLabel*>(QStringLiteral("toolNamePanel"))) {
            // Below the program's name, so that the picture shows both.
            const QPoint at(panel->width() / 2 - 120, panel->height() / 2 + 40);
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, panel->mapToGlobal(at));
            QApplication::sendEvent(panel, &click);
            QApplication::processEvents();
        }
        TPopupMenu& popup = window.LastFilePopup();
        if (popup.isVisible()) {
            ok = SaveWithPopup(window, popup, out, "session-07-closed-last-file", save) && ok;
            if (QAction* item = popup.ActionOfItem(*window.SmallHandlers().PopupMenus().Lastfile1))
                item->trigger();
            popup.close();
        } else {
            std::fprintf(stderr, "phrasel-screenshots: no last-file popup after closing\n");
            ok = false;
        }
        QApplication::processEvents();
        if (!window.Document()) {
            std::fprintf(stderr, "phrasel-screenshots: the last file did not open again\n");
            SetDialogService(nullptr);
            return false;
        }
        ok = save(window, out, "session-08-opened-again") && ok;

        // The lists computed from the lines, and the source text of a line.
        const std::pair<int32_t, const char*> pages[] = {{kPageCollocates, "session-09-collocates"},
                                                         {kPagePatterns, "session-10-patterns"},
                                                         {kPageClusters, "session-11-clusters"},
                                                         {kPagePlot, "session-12-plot"},
                                                         {kPageTimeline, "session-13-timeline"}};
        for (const auto& [page, name] : pages) {
            show();
            window.Pager().setCurrentIndex(page);
            QApplication::processEvents();
            ok = save(window, out, name) && ok;
        }
        show();
        window.Pager().setCurrentIndex(kPageConcordance);
        select(1);
        window.Pager().setCurrentIndex(kPageSourceText);
        window.HandleMenuCommand(kCommandSourceText);
        QApplication::processEvents();
        ok = save(window, out, "session-14-source-text") && ok;

        // The print preview of the lines (File > Print Preview, through the window's own output).
        show();
        window.Pager().setCurrentIndex(kPageConcordance);
        QApplication::processEvents();
        if (TGridPrintOutput* output = window.GridOutputs().PrintOutputOf(grid)) {
            menu(5);
            if (TQBFormPrintPreview* preview = output->PreviewForm()) {
                preview->resize(900, 640);
                ok = save(*preview, out, "session-15-print-preview") && ok;
                preview->close();
            } else {
                std::fprintf(stderr, "phrasel-screenshots: no print preview\n");
                ok = false;
            }
        } else {
            std::fprintf(stderr, "phrasel-screenshots: the lines have no print output\n");
            ok = false;
        }

        // A damaged results file: its message, with the open concordance kept.
        const fs::path damaged = files / "damaged.cnc";
        {
            std::ifstream in((files / "time.cnc"), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        }
        script->Asked.clear();
        window.Files().OpenNamedFile(UnicodeFromPath(damaged));
        if (!script->Asked.empty()) {
            std::unique_ptr<QMessageBox> box = BuildMessageBox(script->Asked.back().Request, nullptr);
            box->adjustSize();
            ok = save(*box, out, "session-16-damaged-file") && ok;
        } else {
            std::fprintf(stderr, "phrasel-screenshots: a damaged file gave no message\n");
            ok = false;
        }
        window.Files().CloseData(true);
    }
    std::error_code ec;
    fs::remove_all(files, ec);
    SetDialogService(nullptr);
    return ok;
}

} // namespace phrasel
