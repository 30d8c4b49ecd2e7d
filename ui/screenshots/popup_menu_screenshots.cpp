// The popup menus' screenshots: each popup open where a right click would open it.

#include "ui/screenshots/popup_menu_screenshots.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextCursor>
#include <QVBoxLayout>

#include "shell/popup_menus.h"
#include "ui/popup_menu.h"
#include "ui/screenshots/menu_screenshots.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"

namespace phrasel {

namespace {

namespace fs = std::filesystem;
using TSave = std::function<bool(QWidget&, const fs::path&, const std::string&)>;

constexpr int32_t kPixelsPerInch = 96;

// The start of the first text of the corpus's sub-folders (in name order), as UTF-8.
QString FirstCorpusText(const fs::path& corpus) {
    std::vector<fs::path> texts;
    std::error_code error;
    for (fs::recursive_directory_iterator it(corpus, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".txt" && it->path().parent_path() != corpus)
            texts.push_back(it->path());
    std::sort(texts.begin(), texts.end());
    for (const fs::path& p : texts) {
        std::ifstream in(p, std::ios::binary);
        std::string bytes(3000, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
        const QString text = QString::fromUtf8(bytes);
        if (!text.isEmpty() && !text.contains(QChar::ReplacementCharacter))
            return text;
    }
    return QStringLiteral("No text of the sample corpus could be read.");
}

// The window with the popup open at `at` (in the window's coordinates), framed as one picture.
bool SaveOpenPopup(QWidget& window, TPopupMenu& menu, QPoint at, const fs::path& out, const std::string& name,
                   const TSave& save) {
    window.show();
    QApplication::processEvents();
    menu.popup(window.mapToGlobal(at));
    QApplication::processEvents();
    const bool ok = SaveWindowWithMenu(window, menu, at, out, name, save);
    menu.hide();
    window.hide();
    return ok;
}

} // namespace

bool RenderPopupMenus(const fs::path& corpus, const fs::path& out, const TSave& save) {
    TWindowPopupMenus menus;
    bool ok = true;

    // The source-text page: a text with a search word selected, the popup over it.
    {
        QWidget window;
        window.setObjectName(QStringLiteral("sourceTextPage"));
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QPlainTextEdit(&window);
        view->setObjectName(QStringLiteral("sourceTextView"));
        view->setPlainText(FirstCorpusText(corpus));
        const qsizetype hit = view->toPlainText().indexOf(
            QRegularExpression(QStringLiteral("\\btime\\b"), QRegularExpression::CaseInsensitiveOption));
        if (hit >= 0) {
            QTextCursor cursor(view->document());
            cursor.setPosition(static_cast<int>(hit));
            cursor.setPosition(static_cast<int>(hit + 4), QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        }
        layout->addWidget(view);
        TPopupMenu menu(menus.PopupMenuSourceText, &window);
        menu.AttachShortcutsTo(*view);
        window.show();
        QApplication::processEvents();
        // Just below and right of the selected word, where the right click was.
        const QPoint at = view->viewport()->mapTo(&window, view->cursorRect().bottomRight()) + QPoint(6, 6);
        ok = SaveOpenPopup(window, menu, at, out, "popup-source-text", save) && ok;
    }

    // The status bar, with its popup of key-press modes over the mode panels.
    {
        QWidget window;
        window.setObjectName(QStringLiteral("statusBarWindow"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* empty = new QWidget(&window);
        empty->setMinimumHeight(140);
        layout->addWidget(empty);
        auto* bar = new TStatusBarWidget(&window);
        LayOutStatusPanels(&bar->Panels(), kPixelsPerInch);
        SetStatusPanelText(&bar->Panels(), u"4 entries", kPanelThisPercent);
        SetStatusPanelText(&bar->Panels(), u"row 1", kPanelOverallPercent);
        ShowKeyPressModePanels(&bar->Panels(), kKeyPressTypingIn, true);
        layout->addWidget(bar);
        window.resize(12 * kPixelsPerInch + kPixelsPerInch / 2 + 40, 140 + bar->sizeHint().height());
        TPopupMenu menu(menus.PopupMenuStatusBar, &window);
        window.show();
        QApplication::processEvents();
        // Open upwards from the key-press mode panels, as a right click on the bar does near the
        // screen's bottom.
        const QLabel* type_in = bar->PanelLabel(kPanelTypeIn);
        const int x = type_in ? type_in->mapTo(&window, QPoint(0, 0)).x() : 0;
        const int y = std::max(0, bar->y() - menu.sizeHint().height());
        ok = SaveOpenPopup(window, menu, QPoint(x, y), out, "popup-status-bar", save) && ok;
    }

    // No document open: the last-file popup over the empty window, naming the last file.
    {
        QWidget window;
        window.setObjectName(QStringLiteral("emptyWindow"));
        window.resize(520, 260);
        window.setAutoFillBackground(true);
        menus.Lastfile1->Caption = u"/home/user/results/time.conc";
        TPopupMenu menu(menus.PopupMenuLastFile, &window);
        ok = SaveOpenPopup(window, menu, QPoint(60, 50), out, "popup-last-file", save) && ok;
    }
    return ok;
}

} // namespace phrasel
