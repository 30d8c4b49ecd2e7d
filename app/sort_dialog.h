#pragma once
// "Concordance Sort" (TConcSortForm): the window over TConcSortModel (shell/sort_dialog_model.h),
// which holds every rule. Three pages (the main sort and two tie-breaks) each list the 30 sorts
// with "Ascending" and "Case sensitive" (the tie-breaks also "Activated"); below them the summary
// of the chosen sorts, how many lines to sort, and the hint of the control under the mouse.
// The caller sets PConc_settings and PSortSettings and calls Execute; the records change only when
// it answers true (OK), and then highlighted_collocate_in_sort tells whether a level sorts by the
// highlighted collocate. Made once and reused, so typed numbers stay offered.

#include <array>

#include "app/program_dialog.h"
#include "shell/sort_dialog_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;

namespace phrasel {

class TConcSortForm : public TProgramDialog {
    Q_OBJECT
public:
    explicit TConcSortForm(QWidget* parent = nullptr);

    // Shows the dialog modally over the records; true on OK (the records then hold the choice).
    bool Execute();
    // The showing without the modal loop: the controls take the records' states (false without
    // records).
    bool Load();

    TConcSettingsRec32* PConc_settings = nullptr;
    TSortSettings* PSortSettings = nullptr;
    bool highlighted_collocate_in_sort() const { return fModel.highlighted_collocate_in_sort; }
    TConcSortModel& Model() { return fModel; }

    QTabWidget* PageControl1 = nullptr;
    std::array<QListWidget*, TConcSortModel::kLevels> SortLB{}; // MainSortLB, SecondSortLB, ThirdSortLB
    std::array<QCheckBox*, TConcSortModel::kLevels> CheckBoxAscending{};
    std::array<QCheckBox*, TConcSortModel::kLevels> CheckBoxSensitive{};
    QCheckBox* TieCheck1 = nullptr;
    QCheckBox* TieCheck2 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* NumCombo = nullptr;
    QLabel* Panel1 = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    void ShowModel();
    void ReadControls();
    void Refresh();
    void OkClicked();

    TConcSortModel fModel;
    bool fLoading = false;
};

} // namespace phrasel
