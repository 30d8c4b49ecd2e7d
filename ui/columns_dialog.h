#pragma once
// TFormColumns, the "Columns: Layout & Format" tool window of a result grid, over TColumnsModel
// (grid/columns_model.h), which holds every rule. Three pages:
//   "Layout"             the headings list and the controls that edit the selected headings
//   "Add computed data"  the formula of a new computed column, built from the calculator, the
//                        standard functions and the numeric columns
//   "Extra Set column"   the set columns, added and deleted (shown only with SetColumnPageShown)
// The window fills its controls from the model with ColumnsBusy set, so filling them changes
// nothing; every other change of a control goes to the model, which tells the grid.
//
// Life cycle: one window at a time (ColumnsForm), made on first use and kept; the grid's columns
// command shows it beside the main window without blocking (Show), the compute command blocks on
// the "Add computed data" page with the "Layout" page disabled (ExecuteComputePage).

#include <cstdint>
#include <functional>

#include <QEvent>
#include <QString>

#include "grid/columns_model.h"
#include "ui/stylable_form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace phrasel {

class TFormColumns : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormColumns(QWidget* parent = nullptr);
    ~TFormColumns() override;

    TColumnsModel& Model() { return fModel; }

    // Opening on a grid's headings (see TColumnsModel::AssignDetails); the units radio follows.
    void AssignDetails(TQBAdvStringGrid* Paizinho, TColumnsModel::TSaveCustomisedHeadingsEvent AONSaveCustomisedHeadings,
                       TQBAdvStringGridGridHeadersChangedEvent AOnGridHeadersChanged,
                       const TGrid_header_array& AHeadings, TMeasurementUnits AUnits, TListType aListType);
    // Shows the window without blocking, beside beside (when given), on the "Layout" page.
    void ShowBeside(QWidget* beside);
    // Shows the "Add computed data" page and blocks until the window closes; the "Layout" page is
    // disabled meanwhile. True when a column was asked for.
    bool ExecuteComputePage(QWidget* beside);
    // Refreshes the "Extra Set column" page.
    void CheckAddDeleteSetColDisplay();
    // Selects the grid's current column in the headings list.
    void SelectHeadingOfGridColumn();
    // The headings list again from the model, then the controls from the focused heading.
    void RebuildLists();
    void FillControls();

    // Whether the "Extra Set column" page is offered (a feature of the next version).
    void SetSetColumnPageShown(bool shown);
    // Asked by the Help buttons with 1320 ("Layout") or 1270 ("Add computed data"), and by F1
    // anywhere on the window with its help context.
    std::function<void(int32_t)> OnHelp;
    // The window's help context.
    static constexpr int32_t HelpContext() { return kColumnsHelpContext; }
    // Posted to the main window as the columns-changed message: 1 when the formula combo is
    // entered, 0 when it is left (opening its drop-down list or moving into its own edit field
    // is neither). The main window takes no action on it.
    std::function<void(int32_t)> OnColumnsChanged;

    // The controls, for tests and the screenshots.
    QTabWidget* PageControl = nullptr;
    QWidget* TabLayout = nullptr;
    QWidget* TabCompute = nullptr;
    QWidget* TabSetColumn = nullptr;
    QListWidget* HeadingsList = nullptr;
    QSpinBox* UpDown = nullptr;
    QLabel* MoveLabel = nullptr;
    QGroupBox* AlignmentGroup = nullptr;
    QToolButton* AlignButtons[4] = {}; // left, centre, right, decimal
    QGroupBox* TypefaceGroup = nullptr;
    QCheckBox* BoldBox = nullptr;
    QCheckBox* ItalicsBox = nullptr;
    QCheckBox* UnderlinedBox = nullptr;
    QCheckBox* StrikeoutBox = nullptr;
    QGroupBox* WidthGroup = nullptr;
    QRadioButton* InchesRadio = nullptr;
    QRadioButton* CentimetresRadio = nullptr;
    QDoubleSpinBox* WidthBox = nullptr;
    QGroupBox* DecimalsGroup = nullptr;
    QComboBox* ThresholdCombo = nullptr;
    QSpinBox* PlacesBox = nullptr;
    QGroupBox* ColoursGroup = nullptr;
    QListWidget* TextColourList = nullptr;
    QListWidget* BackgroundColourList = nullptr;
    QGroupBox* CaseGroup = nullptr;
    QRadioButton* CaseRadios[4] = {};
    QGroupBox* VisibilityGroup = nullptr;
    QRadioButton* ShowRadio = nullptr;
    QRadioButton* HideRadio = nullptr;
    QPushButton* DelButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* RestoreButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* HelpButton = nullptr;

    QComboBox* FormulaCombo = nullptr;
    QListWidget* StandardList = nullptr;
    QListWidget* YourDataList = nullptr;
    QRadioButton* RelativeRadio = nullptr;
    QRadioButton* AbsoluteRadio = nullptr;
    QCheckBox* CumulativeBox = nullptr;
    QSpinBox* RowBox = nullptr;
    QPushButton* FormulaOKButton = nullptr;
    QPushButton* FormulaHelpButton = nullptr;

    QListWidget* SetColumnList = nullptr;
    QPushButton* AddSetButton = nullptr;
    QPushButton* DeleteSetButton = nullptr;

    // What the buttons and double-clicks do, for tests.
    void InsertIntoFormulaCombo(UnicodeStringView text);
    void StandardDoubleClicked(int32_t index);
    void YourDataDoubleClicked(int32_t index);
    void RowDoubleClicked();
    bool FormulaOK();
    void DelClick();
    void EditClick();
    void UpDownMoved(bool up);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildLayoutPage();
    QWidget* BuildComputePage();
    QWidget* BuildSetColumnPage();
    void ConnectLayoutPage();
    void ListSelectionChanged();
    void UnitsToggled();
    void ThresholdEntered();
    void SelectColour(QListWidget* list, TColor colour);
    void RefreshItems();
    void FinishModal(bool accepted);
    // Whether widget is the formula combo or a part of it (its edit field, its drop-down list).
    bool InFormulaCombo(const QWidget* widget) const;
    void FormulaComboFocus(QEvent::Type type, Qt::FocusReason reason);

    TColumnsModel fModel;
    int32_t fUpDownPosition = 0;
    QString fThresholdShown;
    QEventLoop* fLoop = nullptr;
    bool fAccepted = false;
    bool fSetColumnPageShown = false;
    bool fFormulaComboEntered = false;
};

// The one columns window, made on first use under parent; cleared when it is destroyed.
TFormColumns& ColumnsForm(QWidget* parent = nullptr);
TFormColumns* ExistingColumnsForm();

// What the grid's columns and compute commands show: the window opened on the grid's headings,
// with the grid's save and changed-headings events (the list's own save and ApplyChangedGridHeaders
// when they are not assigned) and the units of its printer settings; non-modal on the "Layout" page,
// or blocking on the "Add computed data" page.
void ShowColumnsDialogForGrid(TQBAdvStringGrid& grid, bool computing_page, QWidget* beside);

} // namespace phrasel
