// The getting-started wizard over the main window, and the concordance its OK makes there.

#include "app/screenshots/main_window_wizard_screenshots.h"

#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "app/main_window.h"
#include "engine/conc_document.h"
#include "platform/files.h"
#include "shell/main_window_start_up.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/visual_styles.h"

namespace phrasel {

bool RenderMainWindowWizard(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    // The program's start-up duties, as app/main.cpp runs them (the lines' looks among them).
    TMainWindowStartUp start_up;
    bool ok = true;
    TFormPhrasel window;
    window.resize(1100, 640);
    window.show();
    QApplication::processEvents();
    window.ChosenTexts().ClearThem();
    int32_t added = 0;
    for (const auto& folder : CorpusTextFolders(corpus))
        added += window.ChooseTextsOfFolder(UnicodeFromPath(folder));
    // New with no result open: the wizard, over the window's middle.
    window.HandleMenuCommand(8);
    QApplication::processEvents();
    TFormStartWizardC& wizard = window.StartWizard();
    if (added <= 0 || !wizard.isVisible()) {
        std::fprintf(stderr, "phrasel-screenshots: New showed no wizard over %s\n", corpus.c_str());
        return false;
    }
    wizard.move(window.geometry().center() - wizard.rect().center());
    wizard.ElComboBoxSWs->setEditText(QStringLiteral("time"));
    // Leaving the box lists the choices, as Tab would.
    emit wizard.ElComboBoxSWs->lineEdit()->editingFinished();
    QApplication::processEvents();
    // The wizard is a window of its own: it is painted over the window's picture, framed.
    QPixmap shot = window.grab();
    {
        QPainter painter(&shot);
        const QPoint at = wizard.geometry().topLeft() - window.geometry().topLeft();
        painter.drawPixmap(at, wizard.grab());
        painter.setPen(QColor(90, 90, 90));
        painter.drawRect(QRect(at, wizard.size()).adjusted(-1, -1, 0, 0));
    }
    QLabel composite;
    composite.setPixmap(shot);
    composite.resize(shot.size());
    ok = save(composite, out, "main-window-wizard") && ok;

    wizard.ButtonOK->click();
    QApplication::processEvents();
    if (!window.Document()) {
        std::fprintf(stderr, "phrasel-screenshots: the wizard's OK made no concordance\n");
        return false;
    }
    ok = save(window, out, "main-window-wizard-concordance") && ok;
    window.Files().CloseData(true);
    return ok;
}

} // namespace phrasel
