// The search-and-replace window over a real concordance of the sample corpus, caught at a hit by
// its own nested event loop, and the file-name dialog.

#include "ui/screenshots/search_replace_screenshots.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/conc_document.h"
#include "grid/search_replace_result_grid.h"
#include "ui/grid_widget.h"
#include "ui/screenshots/grid_screenshots.h"
#include "ui/search_replace_dialog.h"

namespace phrasel {

namespace {

using TSave = std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>;

// A form with its caption drawn above it as a title bar (the pictures have no window frames).
QWidget* Framed(QWidget& parent, TTMSStylableForm* form) {
    auto* framed = new QWidget(&parent);
    framed->setObjectName(QStringLiteral("framedBox"));
    framed->setStyleSheet(QStringLiteral("QWidget#framedBox { border: 1px solid #909090; }"));
    auto* layout = new QVBoxLayout(framed);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* title = new QLabel(form->windowTitle(), framed);
    title->setStyleSheet(QStringLiteral("background: #d8d8d8; padding: 4px; font-weight: bold;"));
    layout->addWidget(title);
    form->setWindowFlags(Qt::Widget);
    form->setParent(framed);
    layout->addWidget(form);
    return framed;
}

// The concordance grid with the window over its lower right corner, searching column 1 for word;
// the picture is taken while the first hit waits for an answer, then the run is cancelled.
bool RenderOverGrid(T_WholePhraselHolder& document, bool replacing, const std::filesystem::path& out,
                    const std::string& name, const TSave& save) {
    TQBAdvStringGrid grid;
    TQBBaseDataClass& list = document.ConcordanceList();
    grid.MatchGridToListType(kConcordanceListType, list.BaseGridKind, &list);
    QWidget scene;
    scene.resize(1100, 560);
    auto* widget = new TGridWidget(grid, &scene);
    widget->setGeometry(0, 0, 1100, 560);
    grid.RecomputeRowHeights();
    grid.SetColWidth(1, 560);
    // Start a few rows down, as a user would, so the hit is not the first row.
    grid.SelectACell(1, grid.FixedRows() + 2);
    widget->GridChanged();

    auto* dialog = new TSearchReplaceDlg;
    dialog->OnHelp = [](int32_t) {};
    auto target = std::make_unique<TResultGridSearchTarget>(grid);
    target->VisibleRows = [&grid] { return 560 / std::max(1, grid.RowHeights(grid.FixedRows())) - 2; };
    dialog->Setup(replacing, std::move(target),
                  replacing ? TOnReplacementWanted([](TSearchReplaceGrid&, int32_t, int32_t, UnicodeStringView) {})
                            : TOnReplacementWanted{});
    dialog->FillControls();
    dialog->ComboSearchFor->setEditText(QStringLiteral("time"));
    dialog->ComboReplaceWith->setEditText(QStringLiteral("hour"));
    QWidget* framed = Framed(scene, dialog);
    framed->resize(480, replacing ? 300 : 280);
    framed->move(scene.width() - framed->width() - 10, scene.height() - framed->height() - 10);

    bool saved = false;
    bool caught = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!dialog->Waiting())
            return;
        timer.stop();
        caught = true;
        widget->viewport()->update();
        saved = save(scene, out, name);
        dialog->BtnSkipAllClick();
    });
    scene.show();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(dialog, &activate);
    timer.start();
    dialog->BtnOKClick();
    if (!caught)
        std::fprintf(stderr, "phrasel-screenshots: the search found no hit to show\n");
    return caught && saved;
}

bool RenderFilenameDialog(const std::filesystem::path& out, const TSave& save) {
    QWidget scene;
    auto* dialog = new TFormSearchAndReplaceFilename;
    dialog->OnHelp = [](int32_t) {};
    dialog->EditPath->setText(QStringLiteral("/home/user/corpus/old"));
    dialog->EditReplacement->setText(QStringLiteral("/home/user/corpus/new"));
    QWidget* framed = Framed(scene, dialog);
    auto* layout = new QVBoxLayout(&scene);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(framed);
    dialog->UpdateLabel();
    return save(scene, out, "search-replace-filenames");
}

} // namespace

bool RenderSearchReplaceDialogs(const std::filesystem::path& corpus, const std::filesystem::path& out,
                                const TSave& save) {
    const bool ok = WithSampleConcordance(corpus, u"time", [&](T_WholePhraselHolder& document) {
        const bool replacing = RenderOverGrid(document, true, out, "search-replace-dialog", save);
        return RenderOverGrid(document, false, out, "search-dialog", save) && replacing;
    });
    return RenderFilenameDialog(out, save) && ok;
}

} // namespace phrasel
