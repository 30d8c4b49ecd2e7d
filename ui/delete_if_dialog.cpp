// The "Delete If ..." dialog's controls over its model.

#include "ui/delete_if_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/messages.h"
#include "ui/qt_strings.h"

namespace phrasel {

// Asks for a text and a column and keeps both in the model. A chosen column is written there at
// once, but the text only on OK, so after a cancel the next ExecuteDeleteIf shows the last
// accepted text again. SetTheHeaders fills the column list and can be called again for another
// list.
TFormDeleteIf::TFormDeleteIf(QWidget* parent) : TSmallGridForm(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("FormDeleteIf"));
    setWindowTitle(QStringLiteral("Delete If ..."));
    SetHelpTopic(kDeleteIfHelpContext);
    EditLineContains = new QLineEdit(ToQString(fModel.LineContains), this);
    EditLineContains->setObjectName(QStringLiteral("EditLineContains"));
    EditLineContains->setMinimumWidth(240);
    ComboColumn = new QComboBox(this);
    ComboColumn->setObjectName(QStringLiteral("ComboColumn"));
    ComboColumn->setMinimumWidth(240);
    BtnOK = NewButton(QStringLiteral("OK"), QStringLiteral("BtnOK"), true);
    BtnCancel = NewCancelButton();
    BtnHelp = NewHelpButton();

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("Line contains:"), this), EditLineContains);
    // The text starts as "#", which stands for any number: say so.
    auto* hint = new QLabel(ToQString(_QBHashStandsForANumber), this);
    hint->setObjectName(QStringLiteral("LabelLineContainsHint"));
    form->addRow(QString(), hint);
    form->addRow(new QLabel(QStringLiteral("Column:"), this), ComboColumn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({BtnOK, BtnCancel, BtnHelp}));

    // The activated signal comes only from a choice by the user, so filling the combo in
    // SetTheHeaders does not write back to the model.
    connect(ComboColumn, &QComboBox::activated, this, [this](int index) { fModel.ChooseEntry(index); });
    // Return goes through the button's click, so the text is stored in one place.
    connect(EditLineContains, &QLineEdit::returnPressed, BtnOK, &QPushButton::click);
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        fModel.LineContains = FromQString(EditLineContains->text());
        Finish(true);
    });
}

// The model builds its entries first and the combo copies them in the same order, so a combo index
// is also the index ChooseEntry expects.
void TFormDeleteIf::SetTheHeaders(int32_t aColumn, TQBBaseDataClass* AList) {
    fModel.SetTheHeaders(aColumn, AList);
    ComboColumn->clear();
    const TQBStringList<int32_t>& entries = fModel.Entries();
    for (int32_t i = 0; i < entries.Count(); ++i)
        ComboColumn->addItem(ToQString(entries.Strings(i)), entries.Objects(i));
    // Set last, since adding the first item to an empty combo makes that item current.
    ComboColumn->setCurrentIndex(fModel.ItemIndex());
}

bool TFormDeleteIf::ExecuteDeleteIf() {
    EditLineContains->setText(ToQString(fModel.LineContains));
    EditLineContains->selectAll();
    EditLineContains->setFocus();
    return Execute();
}

} // namespace phrasel
