/*
 * Shows the export choices in a window and keeps them in fModel between exports. ShowModel copies
 * the model into the controls and ReadControls copies them back; the handlers that change the
 * model read first and show last, so typed text is not lost. Execute blocks in a nested event loop
 * that ends when OK is accepted or the window closes. TQtSaveAsPort holds a single dialog and
 * prepares it with SetupSaveAs before each Execute.
 */
#include "ui/save_as_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include "platform/filenames.h"
#include "platform/messages.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// The browse dialog's name filters: the descriptions of the "description|pattern" entries.
QStringList NameFilters() {
    // Splitting "A|*.a|B|*.b" gives four parts, of which 0 and 2 are kept: "A", "B". The order
    // matters, because Browse uses a description's index as the TGridExportFormat value.
    const QStringList parts = ToQString(SaveAsFilter()).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        filters << parts[i];
    return filters;
}

} // namespace

// Builds the controls, connects them and ends with ShowModel, so the window starts out showing the
// model's own defaults rather than the widgets'.
TSaveAsTxtDlgFeb2012::TSaveAsTxtDlgFeb2012(QWidget* parent) : TTMSStylableForm(parent, Qt::Tool) {
    setObjectName(QStringLiteral("SaveAsTxtDlgFeb2012"));
    setWindowTitle(QStringLiteral("Save As"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel(QStringLiteral("file:"), this));
    ElFileNameEdit1 = new QLineEdit(this);
    ElFileNameEdit1->setMinimumWidth(360);
    file_row->addWidget(ElFileNameEdit1, 1);
    BrowseButton = new QPushButton(QStringLiteral("..."), this);
    BrowseButton->setFixedWidth(32);
    file_row->addWidget(BrowseButton);
    layout->addLayout(file_row);

    auto* groups = new QGridLayout;
    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    auto* format_layout = new QVBoxLayout(format);
    CheckBoxWithNumbers = new QCheckBox(QStringLiteral("include numbers"), format);
    CheckBoxHeadingsToo = new QCheckBox(ToQString(_QBIncludeHeadings), format);
    CheckBoxThousandsSeparator = new QCheckBox(QStringLiteral("separate thousands"), format);
    format_layout->addWidget(CheckBoxWithNumbers);
    format_layout->addWidget(CheckBoxHeadingsToo);
    format_layout->addWidget(CheckBoxThousandsSeparator);
    groups->addWidget(format, 0, 0);

    auto* separator = new QGroupBox(QStringLiteral("column separator"), this);
    auto* separator_layout = new QGridLayout(separator);
    // Both radio buttons share the group box as parent, which is what makes Qt treat them as
    // mutually exclusive.
    RadioTabSeparator = new QRadioButton(QStringLiteral("tab"), separator);
    RadioNonTabSeparator = new QRadioButton(QStringLiteral("specify:"), separator);
    EditColumnSeparator = new QLineEdit(separator);
    // Applies to text set by ShowModel too: a longer separator is cut to 8 characters and read
    // back that way.
    EditColumnSeparator->setMaxLength(8);
    EditColumnSeparator->setFixedWidth(48);
    separator_layout->addWidget(RadioTabSeparator, 0, 0);
    separator_layout->addWidget(RadioNonTabSeparator, 1, 0);
    separator_layout->addWidget(EditColumnSeparator, 1, 1);
    separator_layout->setRowStretch(2, 1);
    groups->addWidget(separator, 0, 1);

    auto* rows = new QGroupBox(QStringLiteral("Rows"), this);
    auto* rows_layout = new QVBoxLayout(rows);
    CheckboxHighlightedRows = new QCheckBox(QStringLiteral("selection only"), rows);
    EditRowsToSave = new QLineEdit(rows);
    AdvOfficeCheckBoxExcludeLemmas = new QCheckBox(QStringLiteral("exclude lemmatised"), rows);
    rows_layout->addWidget(CheckboxHighlightedRows);
    rows_layout->addWidget(EditRowsToSave);
    RowsHintLabel = new QLabel(rows);
    RowsHintLabel->setObjectName(QStringLiteral("RowsHintLabel"));
    rows_layout->addWidget(RowsHintLabel);
    rows_layout->addWidget(AdvOfficeCheckBoxExcludeLemmas);
    groups->addWidget(rows, 1, 0);

    auto* cols = new QGroupBox(QStringLiteral("Columns"), this);
    auto* cols_layout = new QVBoxLayout(cols);
    CheckboxHighlightedCols = new QCheckBox(QStringLiteral("selection only"), cols);
    EditColsToSave = new QLineEdit(cols);
    cols_layout->addWidget(CheckboxHighlightedCols);
    cols_layout->addWidget(EditColsToSave);
    cols_layout->addStretch(1);
    groups->addWidget(cols, 1, 1);
    layout->addLayout(groups);

    auto* bottom = new QHBoxLayout;
    ConcCharactersLabel = new QLabel(QStringLiteral("concordance\n characters"), this);
    AdvSpinEditConcSaveASCharacters = new QSpinBox(this);
    // The spin box clamps what ShowModel sets: a model value of 5 shows as 10, and the next
    // ReadControls stores 10 in the model.
    AdvSpinEditConcSaveASCharacters->setRange(10, 10000);
    AdvSpinEditConcSaveASCharacters->setSingleStep(10);
    AdvSpinEditConcSaveASCharacters->setValue(10);
    bottom->addWidget(ConcCharactersLabel);
    bottom->addWidget(AdvSpinEditConcSaveASCharacters);
    bottom->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    bottom->addWidget(BtnOK);
    bottom->addWidget(BtnCancel);
    bottom->addWidget(BtnHelp);
    layout->addLayout(bottom);

    // clicked, unlike toggled, is not emitted by setChecked, so ShowModel can set these boxes
    // without calling ChkbxClick again. The boxes left out of the list do not trigger a
    // recomputation of the rows or columns text.
    for (QCheckBox* box : {CheckBoxWithNumbers, CheckBoxHeadingsToo, CheckboxHighlightedRows, CheckboxHighlightedCols})
        connect(box, &QCheckBox::clicked, this, [this] { ChkbxClick(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { Browse(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        // fChoices is set only while Execute runs, so OK does nothing outside it. When BtnOKClick
        // refuses, the loop keeps running and the dialog stays open for correction.
        if (fChoices != nullptr && BtnOKClick(*fChoices)) {
            fAccepted = true;
            if (fLoop != nullptr)
                fLoop->quit();
        }
    });
    // Cancel takes the same path as the window's close button: closeEvent ends the loop and
    // fAccepted stays false.
    connect(BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnHelp, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(kSaveAsHelpContext);
    });
    ShowModel();
}

TSaveAsTxtDlgFeb2012::~TSaveAsTxtDlgFeb2012() = default;

// Overwrites every control from the model, so a handler must call ReadControls first or lose
// unsaved typing. Captions, the rows hint and the visibility of some controls are derived here and
// have no counterpart in ReadControls.
void TSaveAsTxtDlgFeb2012::ShowModel() {
    ElFileNameEdit1->setText(ToQString(fModel.FileName));
    CheckBoxWithNumbers->setChecked(fModel.WithNumbers);
    CheckBoxHeadingsToo->setText(ToQString(fModel.HeadingsCaption()));
    CheckBoxHeadingsToo->setChecked(fModel.HeadingsToo);
    CheckBoxThousandsSeparator->setChecked(fModel.SeparateThousands);
    RadioTabSeparator->setChecked(fModel.TabSeparator);
    RadioNonTabSeparator->setChecked(!fModel.TabSeparator);
    EditColumnSeparator->setText(ToQString(fModel.SeparatorText));
    CheckboxHighlightedRows->setChecked(fModel.SelectedRowsOnly);
    EditRowsToSave->setText(ToQString(fModel.RowsText));
    RowsHintLabel->setText(ToQString(fModel.RowsHint()));
    AdvOfficeCheckBoxExcludeLemmas->setChecked(fModel.ExcludeLemmatised);
    CheckboxHighlightedCols->setChecked(fModel.SelectedColumnsOnly);
    EditColsToSave->setText(ToQString(fModel.ColumnsText));
    ConcCharactersLabel->setVisible(fModel.ShowsConcCharacters());
    AdvSpinEditConcSaveASCharacters->setVisible(fModel.ShowsConcCharacters());
    AdvSpinEditConcSaveASCharacters->setValue(fModel.ConcCharacters);
    // Tested at each refresh, so an OnHelp assigned after construction makes the button appear at
    // the next ShowModel, for instance from SetupSaveAs.
    BtnHelp->setVisible(static_cast<bool>(OnHelp));
    setWindowTitle(ToQString(fModel.Caption()));
}

void TSaveAsTxtDlgFeb2012::ReadControls() {
    fModel.FileName = FromQString(ElFileNameEdit1->text());
    fModel.WithNumbers = CheckBoxWithNumbers->isChecked();
    fModel.HeadingsToo = CheckBoxHeadingsToo->isChecked();
    fModel.SeparateThousands = CheckBoxThousandsSeparator->isChecked();
    // Taken from the other button, so if neither were checked the separator would count as a tab.
    fModel.TabSeparator = !RadioNonTabSeparator->isChecked();
    fModel.SeparatorText = FromQString(EditColumnSeparator->text());
    fModel.SelectedRowsOnly = CheckboxHighlightedRows->isChecked();
    fModel.RowsText = FromQString(EditRowsToSave->text());
    fModel.ExcludeLemmatised = AdvOfficeCheckBoxExcludeLemmas->isChecked();
    fModel.SelectedColumnsOnly = CheckboxHighlightedCols->isChecked();
    fModel.ColumnsText = FromQString(EditColsToSave->text());
    fModel.ConcCharacters = AdvSpinEditConcSaveASCharacters->value();
}

void TSaveAsTxtDlgFeb2012::ChkbxClick() {
    // Only the text of the group whose box changed is recomputed; the other keeps what was typed.
    const UnicodeString rows = FromQString(EditRowsToSave->text());
    const UnicodeString cols = FromQString(EditColsToSave->text());
    // The comparison needs the model's old values and so must come before ReadControls, after
    // which model and boxes agree. The headings box counts with the rows and the numbers box with
    // the columns: clicking "include numbers" sets only cols_changed, so ComputeColumnsText runs
    // and the typed rows text stays.
    const bool rows_changed = fModel.HeadingsToo != CheckBoxHeadingsToo->isChecked() ||
                              fModel.SelectedRowsOnly != CheckboxHighlightedRows->isChecked();
    const bool cols_changed = fModel.WithNumbers != CheckBoxWithNumbers->isChecked() ||
                              fModel.SelectedColumnsOnly != CheckboxHighlightedCols->isChecked();
    ReadControls();
    if (rows_changed)
        fModel.ComputeRowsText();
    else
        fModel.RowsText = rows;
    if (cols_changed)
        fModel.ComputeColumnsText();
    else
        fModel.ColumnsText = cols;
    ShowModel();
}

void TSaveAsTxtDlgFeb2012::FormatChange(TGridExportFormat format) {
    // Brings typed values into the model first, since ShowModel below rewrites all the controls.
    ReadControls();
    fModel.FormatChange(format);
    ShowModel();
}

void TSaveAsTxtDlgFeb2012::Browse() {
    ReadControls();
    QFileDialog dialog(this, windowTitle(), ToQString(fModel.Folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = NameFilters();
    dialog.setNameFilters(filters);
    // value() returns an empty string when the format has no filter at that index, where
    // operator[] would need a valid one.
    dialog.selectNameFilter(filters.value(static_cast<qsizetype>(fModel.SaveFormat)));
    if (!fModel.FileName.empty())
        dialog.selectFile(ToQString(fModel.FileName));
    // A cancelled browse leaves file name, folder and format as they were; only the controls read
    // at the start have reached the model.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    fModel.FileName = FromQString(dialog.selectedFiles().front());
    fModel.Folder = ExtractFilePath(fModel.FileName);
    // The position of the chosen filter becomes the format: the second filter gives index 1 and
    // the format with value 1. If the filter is not found, index is -1 and the current format is
    // kept, as it is for an index of kSaveAsFileTypes or more.
    const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
    fModel.FormatChange(index >= 0 && index < kSaveAsFileTypes ? static_cast<TGridExportFormat>(index)
                                                               : fModel.SaveFormat);
    ShowModel();
}

void TSaveAsTxtDlgFeb2012::SetupSaveAs(const TSaveAsSetup& setup, const TSaveAsChoices& choices) {
    // Whatever was left in the controls, even after a cancelled run, enters the model before Setup
    // applies the new export's values to it.
    ReadControls();
    fModel.Setup(setup, choices);
    ShowModel();
}

bool TSaveAsTxtDlgFeb2012::BtnOKClick(TSaveAsChoices& choices) {
    ReadControls();
    const bool ok = fModel.Accept(this, choices);
    // Runs on refusal as well, so the controls match the model in whatever state Accept left it.
    ShowModel();
    return ok;
}

// Call SetupSaveAs first, as ChooseSaveAs does. choices must outlive the call, because the OK
// handler reaches it through fChoices.
bool TSaveAsTxtDlgFeb2012::Execute(TSaveAsChoices& choices) {
    fChoices = &choices;
    fAccepted = false;
    QEventLoop loop;
    // Set before the window is shown, so that OK and closeEvent have a loop to quit.
    fLoop = &loop;
    show();
    loop.exec();
    // loop is a local and choices belongs to the caller, so both pointers are cleared before
    // returning; a later click or close then finds null and touches neither.
    fLoop = nullptr;
    fChoices = nullptr;
    hide();
    return fAccepted;
}

void TSaveAsTxtDlgFeb2012::closeEvent(QCloseEvent* event) {
    // Null when the window is closed outside Execute. fAccepted is not changed here, so closing
    // during a run returns false.
    if (fLoop != nullptr)
        fLoop->quit();
    event->accept();
}

TQtSaveAsPort::TQtSaveAsPort(QWidget* parent) : fDialog(new TSaveAsTxtDlgFeb2012(parent)) {}

TQtSaveAsPort::~TQtSaveAsPort() {
    // With a parent, Qt's object tree owns the dialog and deletes it; without one the port has to.
    if (fDialog->parent() == nullptr)
        delete fDialog;
}

// The same choices object feeds the set-up and is then handed to the model's Accept when OK is
// pressed. The result is false when the user cancels or closes the window.
bool TQtSaveAsPort::ChooseSaveAs(const TSaveAsSetup& setup, TSaveAsChoices& choices) {
    fDialog->SetupSaveAs(setup, choices);
    return fDialog->Execute(choices);
}

} // namespace phrasel
