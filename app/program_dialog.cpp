// The standard buttons of the program's dialogs.

#include "app/program_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace phrasel {

TProgramDialog::TProgramDialog(QWidget* parent) : TSmallGridForm(parent, Qt::Dialog) {}

QDialogButtonBox* TProgramDialog::MakeButtonBox(std::function<void()> ok_clicked) {
    auto* box = new QDialogButtonBox(this);
    box->setObjectName(QStringLiteral("ButtonBox"));
    BtnOK = box->addButton(QDialogButtonBox::Ok);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = box->addButton(QDialogButtonBox::Cancel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // The form's Help button (shown only while OnHelp is set), in the box's help place.
    BtnHelp = NewHelpButton();
    box->addButton(BtnHelp, QDialogButtonBox::HelpRole);
    connect(BtnOK, &QPushButton::clicked, this, [ok = std::move(ok_clicked)] { ok(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { Finish(false); });
    return box;
}

} // namespace phrasel
