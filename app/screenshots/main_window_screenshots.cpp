// The main window as a user meets it: empty, then with a concordance of "time" over the sample
// corpus, on each of its pages, and with the source-text popup open over the first line's text.

#include "app/screenshots/main_window_screenshots.h"

#include <array>
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "app/main_window.h"
#include "platform/files.h"
#include "shell/command_router.h"
#include "shell/main_window_start_up.h"
#include "ui/popup_menu.h"
#include "ui/source_text_view.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/visual_styles.h"

namespace phrasel {

bool RenderMainWindow(const std::filesystem::path& corpus, const std::filesystem::path& out,
                      const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    // The program's start-up duties, as app/main.cpp runs them (the lines' looks among them).
    TMainWindowStartUp start_up;
    bool ok = true;
    TFormPhrasel window;
    window.resize(1100, 640);
    window.show();
    QApplication::processEvents();
    ok = save(window, out, "main-window-empty") && ok;

    int32_t added = 0;
    for (const auto& folder : CorpusTextFolders(corpus))
        added += window.ChooseTextsOfFolder(UnicodeFromPath(folder));
    if (added <= 0 || !window.RunConcordance({u"time"})) {
        std::fprintf(stderr, "phrasel-screenshots: the main window's concordance of %s failed\n", corpus.c_str());
        return false;
    }
    QApplication::processEvents();
    ok = save(window, out, "main-window-concordance") && ok;

    static constexpr std::array<const char*, kMainPageCount> kNames = {
        "collocates", "plot", "patterns", "clusters", "timeline", "filenames", "source-text", "notes"};
    for (int32_t page = kPageCollocates; page < kMainPageCount; ++page) {
        window.Pager().setCurrentIndex(page);
        QApplication::processEvents();
        ok = save(window, out, std::string("main-window-page-") + kNames[static_cast<size_t>(page - 1)]) && ok;
    }
    // The first line's source text with its popup open: the popup is a window of its own, so it
    // is painted over the window's picture where it opened.
    window.Pager().setCurrentIndex(kPageSourceText);
    window.HandleMenuCommand(kCommandSourceText);
    window.show();
    QApplication::processEvents();
    TPopupMenu& popup = window.SourceTextPopup();
    const QPoint at = window.SourceTextView().mapToGlobal(QPoint(160, 90));
    popup.popup(at);
    QApplication::processEvents();
    QPixmap shot = window.grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(window.mapFromGlobal(popup.pos()), popup.grab());
    }
    popup.close();
    QLabel composite;
    composite.setPixmap(shot);
    composite.resize(shot.size());
    ok = save(composite, out, "main-window-source-text-popup") && ok;
    window.Pager().setCurrentIndex(kPageConcordance);
    // Nothing to ask when the window closes: the result was not changed.
    window.Files().CloseData(true);
    return ok;
}

} // namespace phrasel
