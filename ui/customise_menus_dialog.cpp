// "Customise menus": the controls over the customise model.

#include "ui/customise_menus_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/menu_bar.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// Lets the user edit each command's shortcut and its place on the right-click menu, in a list
// whose row numbers are also the model's row numbers. An edit goes to the model at once and the
// row is then filled again from the model, so the list shows what the model holds and not what was
// clicked. ShowChoice works out which shortcut buttons make sense after a change of row, key or
// shortcut. Nothing leaves the model until OK calls Apply.
constexpr int kCaptionColumn = 0;
constexpr int kShortcutColumn = 1;
constexpr int kPopupColumn = 2;

} // namespace

TCustomiseMenusDialog::TCustomiseMenusDialog(TDataModuleQuillBench& module, QWidget* parent)
    : QDialog(parent), fModule(module), fModel(module) {
    setObjectName(QStringLiteral("CustomiseMenusDialog"));
    setWindowTitle(QStringLiteral("Customise menus"));

    CommandList = new QTreeWidget(this);
    CommandList->setObjectName(QStringLiteral("CommandList"));
    CommandList->setRootIsDecorated(false);
    CommandList->setUniformRowHeights(true);
    CommandList->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut"),
                                  QStringLiteral("On the right-click menu")});
    // Items are appended in model order, so item i stands for model row i. Sorting or nesting the
    // list would break every handler that turns an item's index into a model row. The item must
    // exist before FillRow, which looks it up by that index.
    for (size_t i = 0; i < fModel.Rows().size(); ++i) {
        auto* item = new QTreeWidgetItem(CommandList);
        // The tag is kept with the item so that ChooseCommand can find a command without the
        // model.
        item->setData(kCaptionColumn, Qt::UserRole, fModel.Rows()[i].tag);
        FillRow(static_cast<int>(i));
    }
    CommandList->header()->setSectionResizeMode(kCaptionColumn, QHeaderView::Stretch);
    CommandList->header()->setSectionResizeMode(kShortcutColumn, QHeaderView::ResizeToContents);
    CommandList->header()->setSectionResizeMode(kPopupColumn, QHeaderView::ResizeToContents);
    // A tree's header stretches its last section by default; with that off, the spare width goes
    // to the caption column.
    CommandList->header()->setStretchLastSection(false);

    auto* shortcut_label = new QLabel(QStringLiteral("&Shortcut:"), this);
    ShortcutEdit = new QKeySequenceEdit(this);
    ShortcutEdit->setObjectName(QStringLiteral("ShortcutEdit"));
    shortcut_label->setBuddy(ShortcutEdit);
    BtnSetShortcut = new QPushButton(QStringLiteral("Set shortcut"), this);
    BtnSetShortcut->setObjectName(QStringLiteral("BtnSetShortcut"));
    BtnClearShortcut = new QPushButton(QStringLiteral("Remove shortcut"), this);
    BtnClearShortcut->setObjectName(QStringLiteral("BtnClearShortcut"));
    auto* keys = new QHBoxLayout;
    keys->addWidget(shortcut_label);
    keys->addWidget(ShortcutEdit, 1);
    keys->addWidget(BtnSetShortcut);
    keys->addWidget(BtnClearShortcut);

    auto* hint = new QLabel(QStringLiteral("At most ten commands go on the right-click menu and the tool bar."), this);
    hint->setWordWrap(true);

    Buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Help,
        this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    Buttons->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("Restore defaults"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CommandList, 1);
    layout->addLayout(keys);
    layout->addWidget(hint);
    layout->addWidget(Buttons);
    resize(560, 520);

    connect(CommandList, &QTreeWidget::currentItemChanged, this, [this] { ShowChoice(); });
    // The signal comes for a change in any column, so only the check box column is let through.
    connect(CommandList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != kPopupColumn)
            return;
        const int row = CommandList->indexOfTopLevelItem(item);
        const bool on = item->checkState(kPopupColumn) == Qt::Checked;
        // When the model refuses the tick its row still says off, and filling the row again clears
        // the box the user has just ticked.
        if (!fModel.SetOnPopup(static_cast<size_t>(row), on))
            FillRow(row); // the eleventh stays off
    });
    connect(ShortcutEdit, &QKeySequenceEdit::keySequenceChanged, this, [this] { ShowChoice(); });
    connect(BtnSetShortcut, &QPushButton::clicked, this, [this] {
        const int row = ChosenRow();
        // The result is 0 for a key that cannot be kept. That has to be stopped here, because 0
        // passed to SetShortcut is how the other button removes a shortcut.
        const TShortCut shortcut = ShortCutOfKeySequence(ShortcutEdit->keySequence());
        if (row >= 0 && shortcut != 0 && fModel.SetShortcut(static_cast<size_t>(row), shortcut))
            FillRow(row);
        // The row may now hold the very key in the box, in which case there is nothing left to set
        // and the button goes grey.
        ShowChoice();
    });
    connect(BtnClearShortcut, &QPushButton::clicked, this, [this] {
        const int row = ChosenRow();
        if (row >= 0 && fModel.SetShortcut(static_cast<size_t>(row), 0))
            FillRow(row);
        ShowChoice();
    });
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        // Apply comes before accept, so the choices are stored by the time exec returns to the
        // caller.
        fModel.Apply();
        accept();
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This button has the reset role, which raises neither accepted nor rejected, so it needs its
    // own connection. The defaults change only the model and the list, and wait for OK like any
    // other edit.
    connect(Buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, [this] {
        fModel.RestoreDefaultShortcuts();
        for (int row = 0; row < CommandList->topLevelItemCount(); ++row)
            FillRow(row);
        ShowChoice();
    });
    connect(Buttons, &QDialogButtonBox::helpRequested, this,
            [this] { fModule.HandleAHelpFileChoice(kCustomiseMenusHelpContext); });
    if (CommandList->topLevelItemCount() > 0)
        CommandList->setCurrentItem(CommandList->topLevelItem(0));
    // Needed for an empty list, where no row becomes current and no signal sets the buttons.
    ShowChoice();
}

// Copies one model row into its item; row must be a valid index in both. The blocker keeps these
// writes from raising itemChanged, which the check box handler would take for a click by the user.
void TCustomiseMenusDialog::FillRow(int row) {
    QTreeWidgetItem* item = CommandList->topLevelItem(row);
    const auto& r = fModel.Rows()[static_cast<size_t>(row)];
    const QSignalBlocker blocker(CommandList);
    item->setText(kCaptionColumn, ToQString(r.caption));
    item->setText(kShortcutColumn, KeySequenceOfShortCut(r.shortcut).toString(QKeySequence::NativeText));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(kPopupColumn, r.on_popup ? Qt::Checked : Qt::Unchecked);
}

// Gives -1 when no row is current, so callers test for that before they index the model.
int TCustomiseMenusDialog::ChosenRow() const {
    return CommandList->currentItem() ? CommandList->indexOfTopLevelItem(CommandList->currentItem()) : -1;
}

// A tag that is not in the list leaves the current row as it was.
void TCustomiseMenusDialog::ChooseCommand(int32_t tag) {
    for (int row = 0; row < CommandList->topLevelItemCount(); ++row)
        if (CommandList->topLevelItem(row)->data(kCaptionColumn, Qt::UserRole).toInt() == tag)
            CommandList->setCurrentItem(CommandList->topLevelItem(row));
}

void TCustomiseMenusDialog::ShowChoice() {
    const int row = ChosenRow();
    const TShortCut typed = ShortCutOfKeySequence(ShortcutEdit->keySequence());
    // A key the settings cannot keep (a chord, Meta, a punctuation key) cannot be set.
    BtnSetShortcut->setEnabled(row >= 0 && typed != 0 && fModel.Rows()[static_cast<size_t>(row)].shortcut != typed);
    BtnClearShortcut->setEnabled(row >= 0 && fModel.Rows()[static_cast<size_t>(row)].shortcut != 0);
}

bool ShowCustomiseMenusDialog(TDataModuleQuillBench& module, QWidget* parent) {
    TCustomiseMenusDialog dialog(module, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace phrasel
