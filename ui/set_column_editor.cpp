// The set-column editor's controls over its model.

#include "ui/set_column_editor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/settings_library.h"
#include "ui/qt_strings.h"
#include "ui/style_palettes.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

QIcon Swatch(TColor colour) {
    QPixmap pixmap(16, 16);
    // The colour is resolved first because a TColor need not be a plain RGB value that Qt could
    // take directly.
    pixmap.fill(ResolvedColour(colour));
    return QIcon(pixmap);
}

} // namespace

TSetValueCombo::TSetValueCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setAcceptDrops(true);
    // The line edit would take text drops itself.
    lineEdit()->setAcceptDrops(false);
}

bool TSetValueCombo::Accepts(const QDropEvent* event) const {
    // source() is null for a drag from another program, so without the null test an unset
    // ColourSource would match every such drag.
    return ColourSource != nullptr && event->source() == ColourSource;
}

void TSetValueCombo::dragEnterEvent(QDragEnterEvent* event) {
    if (Accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TSetValueCombo::dragMoveEvent(QDragMoveEvent* event) {
    if (Accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TSetValueCombo::dropEvent(QDropEvent* event) {
    if (!Accepts(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The dragged data is not read: the list's current row says which colour is meant. It is -1
    // when no item is current, and the drop then changes nothing.
    if (OnColourDropped && ColourSource->currentRow() >= 0)
        OnColourDropped(ColourSource->currentRow());
}

TFormSetColumnEdit::TFormSetColumnEdit(QWidget* parent) : TSmallGridForm(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("FormSetColumnEdit"));
    setWindowTitle(ToQString(_QBEnterSetData));
    SetHelpTopic(kSetColumnEditorHelpContext);
    ComboValue = new TSetValueCombo(this);
    ComboValue->setObjectName(QStringLiteral("ComboValue"));
    ComboValue->setMinimumWidth(260);
    ListWebColours = new QListWidget(this);
    ListWebColours->setObjectName(QStringLiteral("ListWebColours"));
    ListWebColours->setToolTip(QStringLiteral("drag to the box above"));
    ListWebColours->setDragEnabled(true);
    ListWebColours->setDragDropMode(QAbstractItemView::DragOnly);
    ListWebColours->setViewMode(QListView::IconMode);
    ListWebColours->setFlow(QListView::LeftToRight);
    ListWebColours->setWrapping(true);
    ListWebColours->setResizeMode(QListView::Adjust);
    ListWebColours->setGridSize(QSize(92, 38));
    ListWebColours->setIconSize(QSize(16, 16));
    ListWebColours->setMovement(QListView::Static);
    // Items are added in the order of WebColours(), and DropColour uses the row as an index into
    // that table. Sorting or filtering the list would pick wrong colours.
    for (const TWebColour& colour : WebColours()) {
        auto* item = new QListWidgetItem(Swatch(colour.colour), ToQString(colour.name), ListWebColours);
        item->setToolTip(QStringLiteral("drag to the box above"));
    }
    ListWebColours->setMinimumHeight(200);
    ComboValue->ColourSource = ListWebColours;
    ComboValue->OnColourDropped = [this](int32_t index) { DropColour(index); };

    BtnOK = NewButton(QStringLiteral("OK"), QStringLiteral("BtnOK"), true);
    BtnHelp = NewHelpButton();
    BtnCancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("BtnCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ComboValue);
    layout->addWidget(ListWebColours, 1);
    layout->addLayout(ButtonRow({BtnOK, BtnHelp, BtnCancel}));
    resize(500, 330);

    connect(ComboValue->lineEdit(), &QLineEdit::returnPressed, this, [this] { AcceptValue(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { AcceptValue(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { Finish(false); });
    // Gives the box its starting background, which is white while the model has no changed colour.
    ShowComboColour();
}

bool TFormSetColumnEdit::LoadHistory(UnicodeString* error) {
    return LoadHistoryFrom(GetUserReadWriteFolder(), error);
}

bool TFormSetColumnEdit::LoadHistoryFrom(UnicodeStringView folder, UnicodeString* error) {
    // Read before the call, since loading can change the answer. The combo is filled on the first
    // attempt only, even if that fails; later calls still go to the model but leave the list as it
    // is.
    const bool first = !fModel.HistoryLoaded();
    const bool ok = fModel.LoadHistory(folder, error);
    if (first)
        ShowHistory();
    return ok;
}

void TFormSetColumnEdit::ShowHistory() {
    // clear() also empties the edit, and adding the first value can put that value there. The
    // typed text is therefore saved and put back, so a refill never loses what the user entered.
    const QString text = ComboValue->currentText();
    ComboValue->clear();
    for (const UnicodeString& value : fModel.History().Values())
        ComboValue->addItem(ToQString(value));
    ComboValue->setEditText(text);
}

void TFormSetColumnEdit::ClearColourChanged() {
    fModel.ClearColourChanged(StyleControlColour(CurrentTMSStyle()));
    ShowComboColour();
}

void TFormSetColumnEdit::DropColour(int32_t index) {
    const std::vector<TWebColour>& colours = WebColours();
    // The negative test comes first because -1 cast to size_t would become a huge number. With 10
    // colours, rows 0 to 9 pass and 10 is refused.
    if (index < 0 || static_cast<size_t>(index) >= colours.size())
        return;
    fModel.DropColour(colours[static_cast<size_t>(index)].colour);
    ShowComboColour();
}

void TFormSetColumnEdit::ShowComboColour() {
    QPalette palette = ComboValue->palette();
    palette.setColor(QPalette::Base,
                     fModel.ColourChanged ? ResolvedColour(fModel.Colour) : QColor(Qt::white));
    ComboValue->setPalette(palette);
    // The line edit covers most of the combo and paints its own background, so it needs the
    // palette as well.
    ComboValue->lineEdit()->setPalette(palette);
}

void TFormSetColumnEdit::AcceptValue() {
    // The model works on its own Text, so the edit's content must be copied before Accept.
    fModel.Text = FromQString(ComboValue->currentText());
    UnicodeString error;
    // A failure is reported but does not keep the dialog open: it still finishes with true.
    if (!fModel.Accept(&error))
        ProgressObject().ShowError(error);
    // Refilled before closing, so the list is up to date if this dialog is opened again.
    ShowHistory();
    Finish(true);
}

bool TFormSetColumnEdit::ExecuteSetColumnEdit() {
    ComboValue->setFocus();
    // With the old value selected, typing replaces it at once.
    ComboValue->lineEdit()->selectAll();
    return Execute();
}

} // namespace phrasel
