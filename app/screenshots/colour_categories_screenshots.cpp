// The colour categories window over a concordance of "time": one search of one condition and one
// of two, both found, so that the check list shows their counts and the grid their colours.

#include "app/screenshots/colour_categories_screenshots.h"

#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/colour_categories_form.h"
#include "app/main_window.h"
#include "platform/files.h"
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
    TFormPhrasel window;
    window.resize(1100, 640);
    window.show();
    int32_t added = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (entry.is_directory())
            added += window.ChooseTextsOfFolder(UnicodeFromPath(entry.path()));
    if (added <= 0 || !window.RunConcordance({u"time"})) {
        std::fprintf(stderr, "phrasel-screenshots: the concordance for the colour categories failed\n");
        return false;
    }
    QApplication::processEvents();

    std::unique_ptr<TFormColourCategories> holder;
    TFormColourCategories& form = ShowColourCategoriesWindow(holder, &window, window.GridOf(kPageConcordance));
    form.resize(720, 560);
    // Lines whose concordance holds "the" and whose file name does not end with "a.txt", green.
    TypeCondition(form.AdvComboBoxDataColumn1, form.AdvComboBoxCondition1, form.ElCombo1, QStringLiteral("Concordance"),
                  cct_contains, QStringLiteral("the"));
    form.AdvOfficeRadioGroup1->button(2)->setChecked(true);
    TypeCondition(form.AdvComboBoxDataColumn2, form.AdvComboBoxCondition2, form.ElCombo2, QStringLiteral("File"),
                  cct_ends_with, QStringLiteral("a.txt"));
    form.ChooseColour(TFormColourCategories::WebColours()[6]);
    form.AddASearch();
    // Lines of files whose name begins with "c", light blue.
    form.AdvComboBoxCondition2->setCurrentIndex(cct_none);
    TypeCondition(form.AdvComboBoxDataColumn1, form.AdvComboBoxCondition1, form.ElCombo1, QStringLiteral("File"),
                  cct_contains, QStringLiteral("c.txt"));
    form.ChooseColour(TFormColourCategories::WebColours()[8]);
    form.AddASearch();
    // The next search begun: its description shows under the list.
    TypeCondition(form.AdvComboBoxDataColumn1, form.AdvComboBoxCondition1, form.ElCombo1, QStringLiteral("Concordance"),
                  cct_around_neighbour, QStringLiteral("in"));
    form.ElCombo2ndWord1->setEditText(QStringLiteral("time"));
    form.ProcessTheConditions();
    QApplication::processEvents();

    bool ok = save(form, out, "colour-categories");
    // The window over the coloured concordance, as the user sees them together.
    QPixmap behind = window.grab();
    {
        QPainter painter(&behind);
        const QPixmap front = form.grab();
        painter.fillRect(QRect(QPoint(358, 58), front.size() + QSize(4, 4)), QColor(60, 60, 60));
        painter.drawPixmap(360, 60, front);
    }
    QLabel composite;
    composite.setPixmap(behind);
    composite.resize(behind.size());
    ok = save(composite, out, "colour-categories-over-concordance") && ok;
    ok = save(window, out, "colour-categories-concordance") && ok;
    holder.reset();
    window.Files().CloseData(true);
    return ok;
}

} // namespace phrasel
