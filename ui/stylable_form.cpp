/*
 * Recolours a form and the widgets in it to the current visual style. Window activation starts it:
 * the form compares the style in force with the one it last applied and, if they differ, sets its
 * own palette, then goes through its descendants and colours those of known kinds. A style change
 * thus reaches an open form when it is next activated.
 */
#include "ui/stylable_form.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QListView>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeView>

#include "ui/style_palettes.h"
#include "ui/styled_column_listbox.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

// Sets both Window and Base, since frames paint with the first and item views and text editors
// with the second. Other roles keep the values the widget already had.
void ColourControl(QWidget* widget, uint8_t style) {
    QPalette palette = widget->palette();
    const QColor control = ResolvedColour(StyleControlColour(style));
    const QColor font = ResolvedColour(StyleFontColour(style));
    palette.setColor(QPalette::Window, control);
    palette.setColor(QPalette::Base, control);
    palette.setColor(QPalette::WindowText, font);
    palette.setColor(QPalette::Text, font);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void ColourHeader(QHeaderView* header, uint8_t style) {
    QPalette palette = header->palette();
    palette.setColor(QPalette::Button, ResolvedColour(StyleCheckListHeaderColour(style)));
    palette.setColor(QPalette::Window, ResolvedColour(StyleCheckListHeaderColour(style)));
    palette.setColor(QPalette::ButtonText, ReadableOn(ResolvedColour(StyleCheckListHeaderTextColour(style)),
                                                      ResolvedColour(StyleCheckListHeaderColour(style))));
    header->setPalette(palette);
}

// Compares the exact class, because labels, item views and text editors also derive from QFrame
// and a qobject_cast would take them for panels. A subclass declared without Q_OBJECT still counts
// as a panel.
bool IsPanel(const QWidget* widget) {
    return widget->metaObject() == &QFrame::staticMetaObject;
}

// The first matching kind decides, so special cases stand before the general group. Widgets of
// other kinds are left alone and keep the palette they inherit from the form.
void StyleControl(QWidget* widget, uint8_t style) {
    if (auto* tree = qobject_cast<QTreeView*>(widget)) {
        ColourControl(tree, style);
        ColourHeader(tree->header(), style);
    } else if (auto* columns = qobject_cast<TStyledColumnListbox*>(widget)) {
        ColourControl(columns, style);
        columns->SetComponentStyle(style);
    } else if (qobject_cast<QListView*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
               qobject_cast<QTextEdit*>(widget) || IsPanel(widget)) {
        ColourControl(widget, style);
    } else if (auto* bar = qobject_cast<QStatusBar*>(widget)) {
        // Only the background is set here; the text colours stay, unlike in ColourControl.
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, ResolvedColour(StyleControlColour(style)));
        bar->setPalette(palette);
        bar->setAutoFillBackground(true);
    }
}

} // namespace

// Starting from kNoStyleApplied instead of the current style makes the first activation do the
// styling.
TTMSStylableForm::TTMSStylableForm(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), fcurrentStyle(kNoStyleApplied) {}

void TTMSStylableForm::ActivateEuzinho() {
    // A hidden form returns without recording the style, so the difference is still there when it
    // is activated later.
    if (!isVisible() || CurrentTMSStyle() == fcurrentStyle)
        return;
    // Recorded before the work starts, so an activation arriving meanwhile finds the styles equal
    // and does not style again.
    fcurrentStyle = CurrentTMSStyle();
    ++fStylingsApplied;
    ApplyStyleToForm(this, fcurrentStyle);
    // Comes last, so the control colour set there is the form's final background.
    SetComponentStyle(fcurrentStyle);
}

void TTMSStylableForm::SetComponentStyle(uint8_t AStyle) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ResolvedColour(StyleControlColour(AStyle)));
    setPalette(palette);
    setAutoFillBackground(true);
}

bool TTMSStylableForm::event(QEvent* event) {
    // The base class handles the event first and its answer is returned unchanged; styling is an
    // addition and does not consume the activation.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        ActivateEuzinho();
    return handled;
}

void ApplyStyleToForm(QWidget* form, uint8_t style) {
    if (!form)
        return;
    // The form comes before its children because they inherit its palette: each child then copies
    // a palette already in the new style and changes only its own roles.
    form->setPalette(StylePalette(style, form->palette()));
    if (auto* stylable = dynamic_cast<TTMSStylable*>(form))
        stylable->SetComponentStyle(style);
    else
        StyleControl(form, style);
    // The search is recursive, so controls nested in panels are reached too.
    for (QWidget* child : form->findChildren<QWidget*>())
        StyleControl(child, style);
}

} // namespace phrasel
