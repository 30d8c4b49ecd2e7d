// The batch chooser window's controls over its model.

#include "app/batch_chooser_form.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/qt_strings.h"

namespace phrasel {

// Puts a list and a status bar over the batch chooser model. User actions are copied into the
// model, which acts on them, and Refresh then copies the model's caption, items, row and status
// text back into the widgets. Row changes arrive through currentRowChanged, step keys through the
// event filter on the list, and openings through itemDoubleClicked. While fRefreshing is set, row
// changes that Refresh itself causes are not taken for clicks.
TFormBatchChoose::TFormBatchChoose(QWidget* parent)
    : TTMSStylableForm(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormBatchChoose"));
    setWindowTitle(QStringLiteral("Batch"));
    setProperty("helpContext", kBatchHelpTopic);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setToolTip(QStringLiteral("double-click to open"));
    ListBox1->installEventFilter(this);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (fRefreshing)
            return;
        fModel.ItemIndex = row;
        fModel.Clicked();
        StatusBar1->showMessage(ToQString(fModel.StatusText));
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        fModel.ItemIndex = ListBox1->currentRow();
        fModel.OpenSelected();
        Refresh();
    });
    // The model measures text in pixels of the status bar's own font, the same unit as
    // ClientWidth.
    fModel.TextWidth = [this](UnicodeStringView text) {
        return static_cast<int32_t>(StatusBar1->fontMetrics().horizontalAdvance(ToQString(text)));
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(StatusBar1);
    resize(320, 420);
    Refresh();
}

// Qt gives one key value for both parts of the keyboard, so the keypad flag decides: Key_4 on the
// pad gives kVkNumpad4, while a 4 in the main row gives 0 and stays with the list. Key_Equal
// counts as plus, so plus works without Shift where the two share a key.
int32_t TFormBatchChoose::StepKeyCode(int key, bool keypad) {
    switch (key) {
    case Qt::Key_Minus:
        return keypad ? kVkNumpadMinus : kVkMinus;
    case Qt::Key_Plus:
        return keypad ? kVkNumpadPlus : kVkPlus;
    case Qt::Key_Equal:
        return kVkPlus;
    case Qt::Key_4:
        return keypad ? kVkNumpad4 : 0;
    case Qt::Key_6:
        return keypad ? kVkNumpad6 : 0;
    default:
        return 0;
    }
}

bool TFormBatchChoose::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && OnHelp) {
            OnHelp(kBatchHelpTopic);
            return true;
        }
        const int32_t code = StepKeyCode(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
        if (code != 0) {
            // The list's row goes in first, so the step starts from what the user sees as current.
            fModel.ItemIndex = ListBox1->currentRow();
            fModel.KeyPressed(code);
            Refresh();
            return true;
        }
    }
    return TTMSStylableForm::eventFilter(watched, event);
}

void TFormBatchChoose::resizeEvent(QResizeEvent* event) {
    TTMSStylableForm::resizeEvent(event);
    fModel.ClientWidth = width();
}

void TFormBatchChoose::Refresh() {
    fRefreshing = true;
    setWindowTitle(fModel.Caption.empty() ? QStringLiteral("Batch") : ToQString(fModel.Caption));
    // Items are rebuilt only when the count differs; with equal counts the texts are rewritten in
    // place and the items survive.
    if (ListBox1->count() != static_cast<int>(fModel.Items.size())) {
        ListBox1->clear();
        for (const UnicodeString& item : fModel.Items)
            ListBox1->addItem(ToQString(item));
    } else {
        for (int i = 0; i < ListBox1->count(); ++i)
            ListBox1->item(i)->setText(ToQString(fModel.Items[static_cast<size_t>(i)]));
    }
    ListBox1->setCurrentRow(fModel.ItemIndex);
    StatusBar1->showMessage(ToQString(fModel.StatusText));
    fRefreshing = false;
}

void TFormBatchChoose::ShowAndRaise() {
    // A hidden window gets its pending resize event only when shown, so the width is handed over
    // before Refresh.
    fModel.ClientWidth = width();
    Refresh();
    show();
    raise();
}

bool TFormBatchChoose::OpenAZipAndChoose(UnicodeStringView zip_file) {
    bool result = false;
    try {
        result = fModel.OpenAZipAndChoose(zip_file);
    } catch (...) {
        // On failure the controls still take the model's state, and the exception goes on without
        // the window being shown here.
        Refresh();
        throw;
    }
    ShowAndRaise();
    return result;
}

bool TFormBatchChoose::ShowListOfTextsAndChoose(const std::vector<UnicodeString>& List) {
    const bool result = fModel.ShowListOfTextsAndChoose(List);
    ShowAndRaise();
    return result;
}

bool TFormBatchChoose::DeletedCurrentFromZip() {
    const bool result = fModel.DeletedCurrentFromZip();
    Refresh();
    return result;
}

} // namespace phrasel
