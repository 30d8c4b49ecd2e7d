#pragma once
// The small input dialogs over their models (shell/small_input_dialogs.h): "Specify frequency"
// (TFormFreqSpecify), which asks for the corpus frequency of a search phrase and remembers each
// answer in its list, and "Confirm Filename" (TFormCheckFilename), which confirms the reference
// word list and, for a grid, the relation statistic and the column that receives it. Each is made
// the first time it is needed and reused.

#include <vector>

#include "app/program_dialog.h"
#include "shell/small_input_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace phrasel {

class TFileNameEdit;

class TFormFreqSpecify : public TProgramDialog {
    Q_OBJECT
public:
    explicit TFormFreqSpecify(QWidget* parent = nullptr);

    // The question for one phrase: the remembered answer, else the dialog (-1 when it is not
    // answered with OK); asked is the caller's running count.
    int32_t FrequencyOf(UnicodeStringView phrase, int32_t& asked);
    // Shows the dialog modally for the model's phrase; true on OK, with the answer remembered.
    bool Execute();
    // The controls from the model, without the modal loop.
    void Load();

    TFreqSpecifyModel& Model() { return fModel; }

    QLabel* LabelPhrase = nullptr;
    QListWidget* ElListBox1 = nullptr;
    QSpinBox* ElSpinEdit1 = nullptr;

private:
    void OkClicked();

    TFreqSpecifyModel fModel;
};

class TFormCheckFilename : public TProgramDialog {
    Q_OBJECT
public:
    explicit TFormCheckFilename(QWidget* parent = nullptr);

    // Prepares the model (for a grid with its headings and preferred column), shows the dialog
    // modally and, on OK, keeps the file name as the reference corpus when the file exists
    // (else says it can't be found). True on OK.
    bool Execute(const std::vector<UnicodeString>* grid_headings, int32_t preferred_column);
    // The controls from the model, without the modal loop.
    void Load();

    TCheckFilenameModel& Model() { return fModel; }

    QLabel* Label1 = nullptr;
    TFileNameEdit* ElFileNameEdit = nullptr;
    QCheckBox* CheckBoxCaseSensitive = nullptr;
    QCheckBox* CheckBoxFullLemmaProcessing = nullptr;
    QComboBox* ElComboBoxCollocateMIProc = nullptr;
    QComboBox* ElComboBoxColumnForRelation = nullptr;

private:
    void OkClicked();

    TCheckFilenameModel fModel;
    QWidget* fCombos = nullptr;
};

} // namespace phrasel
