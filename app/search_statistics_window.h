#pragma once
// "Search Statistics" (TFormSummaryStats): the non-modal window over TSearchStatisticsModel
// (shell/search_statistics.h). The searches' memo and the results' memo stand side by side with
// a splitter; beside them the buttons Help, Load, Count and stop, a vertical progress bar and the
// three column choices (search column, breakdown, cumulative column). The main window points it
// at the concordance lines with SetTheHeaders each time it shows it; the searches typed stay.
// It has its own button on the task bar.

#include "shell/search_statistics.h"
#include "ui/small_grid_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace phrasel {

class TFormSummaryStats : public TSmallGridForm {
    Q_OBJECT
public:
    explicit TFormSummaryStats(QWidget* parent = nullptr);

    // Points the window at a list and the column searched, with the counting function.
    void SetTheHeaders(int32_t aColumn, TQBBaseList* Alist, TSummaryStatsFunct AOnSummaryStats);
    // The main window's filling: the search words, one a line, when no search is typed yet.
    void OfferSearchWords(const std::vector<UnicodeString>& words);
    // The buttons' work, callable by tests.
    void Count();
    void LoadFrom(UnicodeStringView file_name);

    TSearchStatisticsModel& Model() { return fModel; }

    QGroupBox* GroupSearches = nullptr;
    QPlainTextEdit* ElMemoSearches = nullptr;
    QPlainTextEdit* ElMemoResults = nullptr;
    QPushButton* BtnLoad = nullptr;
    QPushButton* BtnCount = nullptr;
    QPushButton* BtnStop = nullptr;
    QProgressBar* PCProgressBar1 = nullptr;
    QComboBox* ComboBoxSearch = nullptr;
    QCheckBox* CheckBoxBreakdown = nullptr;
    QComboBox* ComboBoxBreakdown = nullptr;
    QCheckBox* CheckBoxCumulative = nullptr;
    QComboBox* ComboBoxCumulative = nullptr;

private:
    void ShowColumns();
    void LoadClicked();
    void TakeControls();

    TSearchStatisticsModel fModel;
};

} // namespace phrasel
