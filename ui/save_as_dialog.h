#pragma once
// The "Save As" dialog of a grid's exports: a window over TSaveAsDialogModel. The controls show
// the model's state; a change of box recomputes the rows or columns text, the browse button picks
// the file and its type, OK hands the model's checked choices back. The dialog is made once and
// kept, so every choice persists from one export to the next.

#include <cstdint>
#include <functional>

#include "grid/grid_export.h"
#include "grid/save_as_model.h"
#include "ui/stylable_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QEventLoop;

namespace phrasel {

inline constexpr int32_t kSaveAsHelpContext = 1360;

class TSaveAsTxtDlgFeb2012 : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TSaveAsTxtDlgFeb2012(QWidget* parent = nullptr);
    ~TSaveAsTxtDlgFeb2012() override;

    TSaveAsDialogModel& Model() { return fModel; }

    // Prepares the dialog for one export (choices.SaveFormat and FileName as the command asks).
    void SetupSaveAs(const TSaveAsSetup& setup, const TSaveAsChoices& choices);
    // Shows the dialog modally; true when OK accepted the choices.
    bool Execute(TSaveAsChoices& choices);
    // OK: the controls into the model, then the model's checks; true when the dialog may close.
    bool BtnOKClick(TSaveAsChoices& choices);
    // The user picked another file type.
    void FormatChange(TGridExportFormat format);

    // Asked by the Help button (hidden when not set) with the dialog's help context.
    std::function<void(int32_t)> OnHelp;

    // The controls, for tests and the screenshots.
    QLineEdit* ElFileNameEdit1 = nullptr;
    QPushButton* BrowseButton = nullptr;
    QCheckBox* CheckBoxWithNumbers = nullptr;
    QCheckBox* CheckBoxHeadingsToo = nullptr;
    QCheckBox* CheckBoxThousandsSeparator = nullptr;
    QRadioButton* RadioTabSeparator = nullptr;
    QRadioButton* RadioNonTabSeparator = nullptr;
    QLineEdit* EditColumnSeparator = nullptr;
    QCheckBox* CheckboxHighlightedRows = nullptr;
    QLineEdit* EditRowsToSave = nullptr;
    // What the row numbers stand for (they count grid rows from 0).
    QLabel* RowsHintLabel = nullptr;
    QCheckBox* AdvOfficeCheckBoxExcludeLemmas = nullptr;
    QCheckBox* CheckboxHighlightedCols = nullptr;
    QLineEdit* EditColsToSave = nullptr;
    QLabel* ConcCharactersLabel = nullptr;
    QSpinBox* AdvSpinEditConcSaveASCharacters = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowModel();
    void ReadControls();
    void ChkbxClick();
    void Browse();

    TSaveAsDialogModel fModel;
    QEventLoop* fLoop = nullptr;
    bool fAccepted = false;
    TSaveAsChoices* fChoices = nullptr;
};

// The export's dialog port over one kept dialog.
class TQtSaveAsPort : public TSaveAsChoicesPort {
public:
    explicit TQtSaveAsPort(QWidget* parent = nullptr);
    ~TQtSaveAsPort() override;
    bool ChooseSaveAs(const TSaveAsSetup& setup, TSaveAsChoices& choices) override;
    TSaveAsTxtDlgFeb2012& Dialog() { return *fDialog; }

private:
    TSaveAsTxtDlgFeb2012* fDialog;
};

} // namespace phrasel
