/*
 * Puts the user's language font and text colour on widgets that already exist, choosing by widget
 * class what each one takes. The record comes from the text settings; the calls for one component
 * or for all top-level widgets lead each widget through ApplyToOne, which picks the rule, and
 * SetFont, which changes font and palette. Nothing is remembered, so widgets created later need
 * another call.
 */
#include "ui/language_font.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeView>
#include <QVariant>

#include "platform/text_settings_rec.h"
#include "ui/qt_strings.h"
#include "ui/style_palettes.h"

namespace phrasel {

namespace {

bool HasOwnFont(const QWidget* widget) {
    return widget->testAttribute(Qt::WA_SetFont);
}

// Starts from the widget's present font, so weight and slant stay, and an empty name keeps the
// family. With with_size a record size of 6 becomes 8, and 11 stays 11.
void SetFont(QWidget* widget, const TLanguageFontRec& record, TColor text_colour, bool with_size) {
    QFont font = widget->font();
    if (!record.Name.empty())
        font.setFamily(ToQString(record.Name));
    if (with_size)
        font.setPointSize(std::max<int>(kMinimumFontPoints, record.Size));
    widget->setFont(font);
    QPalette palette = widget->palette();
    const QColor colour = ResolvedColour(text_colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void ApplyToOne(QWidget* widget, const TLanguageFontRec& record, TColor text_colour) {
    if (qobject_cast<QTreeView*>(widget)) {
        if (HasOwnFont(widget))
            SetFont(widget, record, text_colour, true);
    } else if (qobject_cast<QAbstractSpinBox*>(widget)) {
        // An unset "tag" reads as 0, so unmarked spin boxes keep their size.
        if (widget->property("tag").toInt() != 0) {
            QFont font = widget->font();
            // Qt accepts only point sizes above 0, so 0 keeps the old size. The minimum of 8 does
            // not apply here: 6 stays 6.
            if (record.Size > 0)
                font.setPointSize(record.Size);
            widget->setFont(font);
        }
    } else if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) {
        SetFont(widget, record, text_colour, false);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setAutoFillBackground(false);
        if (HasOwnFont(label))
            SetFont(label, record, text_colour, false);
    } else if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget)) {
        if (HasOwnFont(widget))
            SetFont(widget, record, text_colour, true);
    }
}

} // namespace

TLanguageFontRec LanguageFontOf(const textsett_rec32& settings) {
    return {settings.font_charset(), settings.font_size(), settings.font_name()};
}

void ApplyLanguageFontToComponents(QWidget* component, const TLanguageFontRec& font, TColor text_colour) {
    if (!component)
        return;
    ApplyToOne(component, font, text_colour);
    // findChildren leaves out the component itself but descends through all levels, so the line
    // edit inside a spin box is also reached, as a line edit.
    for (QWidget* child : component->findChildren<QWidget*>())
        ApplyToOne(child, font, text_colour);
}

// A dialog with a parent is reached twice, as a child and as a top-level widget; the values set
// are absolute, so the second pass changes nothing.
void ApplyLanguageFontToAllForms(const TLanguageFontRec& font, TColor text_colour) {
    for (QWidget* form : QApplication::topLevelWidgets())
        ApplyLanguageFontToComponents(form, font, text_colour);
}

} // namespace phrasel
