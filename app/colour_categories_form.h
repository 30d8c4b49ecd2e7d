#pragma once
// "Colour Categories" (TFormColourCategories): the non-modal window over TColourCategoriesModel
// (shell/colour_categories_window.h). Along the top the check list of searches, each drawn with
// its sentence, its count and percentage after Find, and a strip of its colour; below it the
// description of the search being built, the two conditions (data column, kind, value, upper
// value, span and second word), the link and the colour list, and the buttons. Its controls'
// state is kept in recent_colour_categories.ini in the user's read/write folder.

#include <memory>

#include "shell/colour_categories_window.h"
#include "ui/small_grid_form.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace phrasel {

class TQBAdvStringGrid;

class TFormColourCategories : public TSmallGridForm {
    Q_OBJECT
public:
    explicit TFormColourCategories(QWidget* parent = nullptr);
    ~TFormColourCategories() override;

    // Points the window at a grid: its list and its visible columns.
    void SetTheHeaders(TQBAdvStringGrid& grid);
    // "Find": applies the checked searches.
    void ProcessTheConditions();
    // Forgets the grid (the main window's data went).
    void Stop();
    // The buttons' work, callable by tests.
    bool AddASearch();
    bool DeleteSearch();
    bool ClearColours();

    TColourCategoriesModel& Model() { return fModel; }
    // The colours the colour list offers, lightest first.
    static const std::vector<int32_t>& WebColours();
    // Chooses a colour of the list (false when it does not offer it).
    bool ChooseColour(int32_t colour);

    QListWidget* CheckListBox1 = nullptr;
    QLabel* LabelGoal = nullptr;
    QComboBox* AdvComboBoxDataColumn1 = nullptr;
    QComboBox* AdvComboBoxCondition1 = nullptr;
    QComboBox* ElCombo1 = nullptr;
    QComboBox* ElCombo1UpTo = nullptr;
    QSpinBox* AdvSpinEdit1 = nullptr;
    QComboBox* ElCombo2ndWord1 = nullptr;
    QComboBox* AdvComboBoxDataColumn2 = nullptr;
    QComboBox* AdvComboBoxCondition2 = nullptr;
    QComboBox* ElCombo2 = nullptr;
    QComboBox* ElCombo2Upto = nullptr;
    QSpinBox* AdvSpinEdit2 = nullptr;
    QComboBox* ElCombo2ndWord2 = nullptr;
    QButtonGroup* AdvOfficeRadioGroup1 = nullptr;
    QListWidget* WebColourListBox1 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonClear = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TConditionControls {
        QComboBox* column = nullptr;
        QComboBox* kind = nullptr;
        QComboBox* value = nullptr;
        QComboBox* upper = nullptr;
        QLabel* and_label = nullptr;
        QLabel* within_label = nullptr;
        QSpinBox* span = nullptr;
        QLabel* words_of_label = nullptr;
        QComboBox* second_word = nullptr;
    };
    QWidget* NewCondition(int32_t which, TConditionControls& c);
    void ShowInputs(const TConditionControls& c);
    // The condition-change handler: the inputs of the condition changed, then the description.
    void ConditionChanged(int32_t which);
    TConditionInputs Inputs(const TConditionControls& c) const;
    TColourCatLinkType Link() const;
    void RefillCheckList();
    void UpdateFindButton();

    TColourCategoriesModel fModel;
    TConditionControls fCond[2];
    bool fFilling = false;
};

// The main window's call on the grid's colour-categorise command: creates the window once (owned
// by holder, a child window of parent), points it at the grid and shows it, non-modal.
TFormColourCategories& ShowColourCategoriesWindow(std::unique_ptr<TFormColourCategories>& holder, QWidget* parent,
                                                  TQBAdvStringGrid& grid);

} // namespace phrasel
