// The clipboard format dialog's controls over its model.

#include "app/clipboard_format_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/qt_strings.h"

namespace phrasel {

// Shows the clipboard choices as one check box per item with a character count below. Execute
// calls Load before the modal loop, so each showing starts from the values the model fetches in
// Show. A click on a box copies the boxes into the model, which then says whether the count is
// enabled. OkClicked copies the boxes and the count, lets the model store them and ends the
// dialog.
TFormChooseClipboardFormat::TFormChooseClipboardFormat(QWidget* parent) : TProgramDialog(parent) {
    setObjectName(QStringLiteral("FormChooseClipboardFormat"));
    setWindowTitle(QStringLiteral("Choose Clipboard Format"));
    SetHelpTopic(kClipboardFormatHelpTopic);

    AdvOfficeCheckGroupIncludes = new QGroupBox(QStringLiteral("Include"), this);
    AdvOfficeCheckGroupIncludes->setObjectName(QStringLiteral("AdvOfficeCheckGroupIncludes"));
    auto* items = new QVBoxLayout(AdvOfficeCheckGroupIncludes);
    for (int32_t item = 0; item < kClipboardItems; ++item) {
        auto* box = new QCheckBox(ToQString(ClipboardItemCaption(item)), AdvOfficeCheckGroupIncludes);
        box->setObjectName(QStringLiteral("IncludeItem%1").arg(item));
        // clicked is not emitted by setChecked, so Load can set the boxes one by one without
        // ItemClicked writing the half-loaded set back into the model.
        connect(box, &QCheckBox::clicked, this, [this] { ItemClicked(); });
        items->addWidget(box);
        Items[static_cast<size_t>(item)] = box;
    }

    ElSpinEdit1 = new QSpinBox(this);
    ElSpinEdit1->setObjectName(QStringLiteral("ElSpinEdit1"));
    ElSpinEdit1->setRange(kClipboardCharactersMin, kClipboardCharactersMax);
    ElSpinEdit1->setSingleStep(kClipboardCharactersStep);
    // Only a starting value; Load replaces it at each Execute.
    ElSpinEdit1->setValue(80);
    ElSpinEdit1->setGroupSeparatorShown(true);
    auto* label = new QLabel(QStringLiteral("number of characters wanted"), this);
    label->setBuddy(ElSpinEdit1);
    auto* count_row = new QHBoxLayout;
    count_row->addWidget(label);
    count_row->addWidget(ElSpinEdit1);
    count_row->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AdvOfficeCheckGroupIncludes);
    layout->addLayout(count_row);
    layout->addStretch(1);
    QDialogButtonBox* buttons = MakeButtonBox([this] { OkClicked(); });
    // The dialog answers with OK or by being closed; it has no Cancel of its own.
    buttons->removeButton(BtnCancel);
    // removeButton takes the button out of the box without deleting it, so it is deleted here, and
    // the member is cleared so that it does not point at a freed button.
    delete BtnCancel;
    BtnCancel = nullptr;
    layout->addWidget(buttons);
}

bool TFormChooseClipboardFormat::Execute() {
    Load();
    return TProgramDialog::Execute();
}

void TFormChooseClipboardFormat::Load() {
    fModel.Show();
    for (int32_t item = 0; item < kClipboardItems; ++item)
        Items[static_cast<size_t>(item)]->setChecked(fModel.checked[static_cast<size_t>(item)]);
    ElSpinEdit1->setValue(fModel.characters);
    // Follows the boxes just loaded, since setChecked did not run ItemClicked.
    ElSpinEdit1->setEnabled(fModel.CharactersEnabled());
}

void TFormChooseClipboardFormat::ItemClicked() {
    for (int32_t item = 0; item < kClipboardItems; ++item)
        fModel.checked[static_cast<size_t>(item)] = Items[static_cast<size_t>(item)]->isChecked();
    ElSpinEdit1->setEnabled(fModel.CharactersEnabled());
}

void TFormChooseClipboardFormat::OkClicked() {
    // Reads the boxes again, so states set from code, which emit no clicked, reach the model too.
    ItemClicked();
    fModel.characters = ElSpinEdit1->value();
    fModel.Ok();
    Finish(true);
}

} // namespace phrasel
