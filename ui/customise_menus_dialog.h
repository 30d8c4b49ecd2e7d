#pragma once
// "Customise menus": the window over TCustomiseMenusModel (shell/customise_menus.h). A list of
// every customisable command with its shortcut and a check box for the right-click menu (and tool
// bar); a key box with "Set shortcut" and "Remove shortcut" for the chosen command; OK stores
// everything, Cancel nothing, "Restore defaults" puts the default shortcuts back in the list.

#include <QDialog>

#include "shell/customise_menus.h"

class QDialogButtonBox;
class QKeySequenceEdit;
class QPushButton;
class QTreeWidget;

namespace phrasel {

class TCustomiseMenusDialog : public QDialog {
    Q_OBJECT
public:
    TCustomiseMenusDialog(TDataModuleQuillBench& module, QWidget* parent = nullptr);

    TCustomiseMenusModel& Model() { return fModel; }
    // Chooses the row of a command (for tests and the screenshots).
    void ChooseCommand(int32_t tag);

    QTreeWidget* CommandList = nullptr;
    QKeySequenceEdit* ShortcutEdit = nullptr;
    QPushButton* BtnSetShortcut = nullptr;
    QPushButton* BtnClearShortcut = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void FillRow(int row);
    void ShowChoice();
    int ChosenRow() const;

    TDataModuleQuillBench& fModule;
    TCustomiseMenusModel fModel;
};

// Shows the dialog modally; true when it was closed with OK (the choices are then stored).
bool ShowCustomiseMenusDialog(TDataModuleQuillBench& module, QWidget* parent);

} // namespace phrasel
