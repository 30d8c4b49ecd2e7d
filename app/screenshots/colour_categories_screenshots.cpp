// The colour categories window over a concordance of "time": one search of one condition and one
// of two, both found, so that the check list shows their counts and the grid their colours.

#include "app/screenshots/colour_categories_screenshots.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/colour_categories_form.h"
#include "app/main_window.h"
#include "platform/files.h"
#include "shell/main_window_start_up.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

int ColumnNamed(QComboBox* combo, const QString& caption) {
    const int at = combo->findText(caption, Qt::MatchContains);
    return at < 0 ? 0 : at;
}

void TypeCondition(QComboBox* column, QComboBox* kind, QComboBox* value, const QString& caption, uint8_t how,
                   const QString& text) {
    column->setCurrentIndex(ColumnNamed(column, caption));
    kind->setCurrentIndex(how);
    value->setEditText(text);
}

} // namespace

bool RenderColourCategoriesWindow(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    // The program's start-up duties, as app/main.cpp runs them (the lines' looks among them).
    TMainWindowStartUp start_up;
    TFormPhrasel window;
    window.resize(1100, 640);
    window.show();
    int32_t added = 0;
    for (const auto& folder : CorpusTextFolders(corpus))
        added += window.ChooseTextsOfFolder(UnicodeFromPath(folder));
    if (added <= 0 || !window.RunConcordance({u"time"})) {
        std::fprintf(stderr, "phrasel-screenshots: the concordance for the colour categories failed\n");
        return false;
    }
    QApplication::processEvents();

    std::unique_ptr<TFormColourCategories> holder;
    TFormColourCategories& form = ShowColourCategoriesWindow(holder, &window, window.GridOf(kPageConcordance));
    form.resize(720, 560);
    // Lines with "the" up to two words left of the hit, but not from a novel, pale green.
    TypeCondition(form.AdvComboBoxDataColumn1, form.AdvComboBoxCondition1, form.ElCombo1, QStringLiteral("Concordance"),
                  cct_left_of_neighbour, QStringLiteral("the"));
    form.AdvSpinEdit1->setValue(2);
    form.ElCombo2ndWord1->setEditText(QStringLiteral("time"));
    form.AdvOfficeRadioGroup1->button(2)->setChecked(true);
    TypeCondition(form.AdvComboBoxDataColumn2, form.AdvComboBoxCondition2, form.ElCombo2, QStringLiteral("File"),
                  cct_begins_with, QStringLiteral("novel"));
    form.ChooseColour(TFormColourCategories::WebColours()[6]);
    form.AddASearch();
    // Lines from the novels, light sky blue.
    form.AdvComboBoxCondition2->setCurrentIndex(cct_none);
    TypeCondition(form.AdvComboBoxDataColumn1, form.AdvComboBoxCondition1, form.ElCombo1, QStringLiteral("File"),
                  cct_begins_with, QStringLiteral("novel"));
    form.ChooseColour(TFormColourCategories::WebColours()[8]);
    form.AddASearch();
    // The next search begun: its description shows under the list.
    TypeCondition(form.AdvComboBoxDataColumn1, form.AdvComboBoxCondition1, form.ElCombo1, QStringLiteral("Word #"),
                  cct_between, QStringLiteral("100"));
    form.ElCombo1UpTo->setEditText(QStringLiteral("500"));
    form.ProcessTheConditions();
    QApplication::processEvents();

    bool ok = save(form, out, "colour-categories");
    // The window over the coloured concordance, as the user sees them together.
    // The window stands right of the grid's Set column, so that the colours stay in sight.
    const QPixmap behind = window.grab();
    const QPixmap front = form.grab();
    const QPoint at(620, 70);
    QPixmap together(std::max(behind.width(), at.x() + front.width() + 2),
                     std::max(behind.height(), at.y() + front.height() + 2));
    together.fill(QColor(90, 90, 90));
    {
        QPainter painter(&together);
        painter.drawPixmap(0, 0, behind);
        painter.fillRect(QRect(at - QPoint(2, 2), front.size() + QSize(4, 4)), QColor(60, 60, 60));
        painter.drawPixmap(at, front);
    }
    QLabel composite;
    composite.setPixmap(together);
    composite.resize(together.size());
    ok = save(composite, out, "colour-categories-over-concordance") && ok;
    ok = save(window, out, "colour-categories-concordance") && ok;
    holder.reset();
    window.Files().CloseData(true);
    return ok;
}

} // namespace phrasel
