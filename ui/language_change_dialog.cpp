// The "Change language" dialog's controls over its model.

#include "ui/language_change_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "shell/controller_link.h"
#include "shell/tool_messages.h"
#include "ui/qt_strings.h"

namespace phrasel {

TFormLangChange::TFormLangChange(QWidget* parent) : TSmallGridForm(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("FormLangChange"));
    setWindowTitle(QStringLiteral("Change language"));
    SetHelpTopic(kLanguageChangeHelpContext);
    EditExisting = new QLineEdit(this);
    EditExisting->setObjectName(QStringLiteral("EditExisting"));
    EditExisting->setReadOnly(true);
    EditExisting->setMinimumWidth(220);
    ComboAlternatives = new QComboBox(this);
    ComboAlternatives->setObjectName(QStringLiteral("ComboAlternatives"));
    ComboAlternatives->setMinimumWidth(220);
    BtnChange = NewButton(QStringLiteral("Change"), QStringLiteral("BtnChange"), true);
    BtnCancel = NewCancelButton();
    BtnHelp = NewHelpButton();

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("Existing"), this), EditExisting);
    form->addRow(new QLabel(QStringLiteral("Alternatives"), this), ComboAlternatives);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({BtnChange, BtnCancel, BtnHelp}));

    // The default handler sends the index in the parameter meant for a tool window, hence the
    // cast. An owner may replace OnChange after construction.
    OnChange = [](int32_t index) {
        PostToControllerWithValue(tc_language_settings, static_cast<TToolWindow>(index));
    };
    // activated reports only the user's own choice, so the setCurrentIndex in ShowChoice does not
    // come back here.
    connect(ComboAlternatives, &QComboBox::activated, this, [this](int index) {
        fModel.Choose(index);
        ShowChoice();
    });
    connect(BtnChange, &QPushButton::clicked, this, [this] {
        // Enabled only with a choice; checked again, so that nothing is posted without one.
        if (!fModel.CanChange())
            return;
        // The handler runs while the dialog is still open. With an empty OnChange nothing is sent,
        // but the dialog still finishes.
        if (OnChange)
            OnChange(fModel.ItemIndex());
        Finish(true);
    });
    ShowChoice();
}

// The settings are read afresh on each call, so a language changed since the last one is taken
// into account.
void TFormLangChange::SetAlternatives(UnicodeStringView names) {
    textsett_rec32 settings;
    GetTextSettings(settings);
    SetAlternatives(names, settings.language_name());
}

void TFormLangChange::SetAlternatives(UnicodeStringView names, UnicodeStringView current_name) {
    fModel.SetAlternatives(names, current_name);
    // Item i must stay alternative i, because the combo box's index goes straight to the model's
    // Choose. Qt selects the first item added to an empty combo box by itself; ShowChoice
    // afterwards puts back the model's choice.
    ComboAlternatives->clear();
    for (const UnicodeString& name : fModel.Alternatives())
        ComboAlternatives->addItem(ToQString(name));
    ShowChoice();
}

// Only the read-only field is refreshed here; the combo box and the button are left alone.
void TFormLangChange::SetCurrentLangTo(UnicodeStringView name) {
    fModel.SetCurrentLangTo(name);
    EditExisting->setText(ToQString(name));
}

// The model is the master: the combo box and the button are set from it and not read back. An
// index of -1 shows the combo box without a selection.
void TFormLangChange::ShowChoice() {
    ComboAlternatives->setCurrentIndex(fModel.ItemIndex());
    BtnChange->setEnabled(fModel.CanChange());
}

} // namespace phrasel
