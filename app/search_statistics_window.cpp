// The search statistics window's controls over its model.

#include "app/search_statistics_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "platform/progress.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "ui/file_dialogs.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

QComboBox* NewCombo(QWidget* parent, const QString& name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(14);
    return combo;
}

QGroupBox* NewColumnGroup(QWidget* parent, const QString& title, const QString& name, QCheckBox* box,
                          QComboBox* combo) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(group);
    if (box)
        layout->addWidget(box);
    layout->addWidget(combo);
    return group;
}

void FillCombo(QComboBox* combo, const std::vector<TColumnChoice>& choices, int32_t index) {
    combo->clear();
    for (const TColumnChoice& choice : choices)
        combo->addItem(ToQString(choice.caption), choice.column);
    combo->setCurrentIndex(index);
}

uint16_t TextCodepage() {
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings.codepage();
}

} // namespace

TFormSummaryStats::TFormSummaryStats(QWidget* parent) : TSmallGridForm(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormSummaryStats"));
    setWindowTitle(QStringLiteral("Search Statistics"));
    SetHelpTopic(kSearchStatisticsHelpTopic);

    GroupSearches = new QGroupBox(QStringLiteral("searches"), this);
    GroupSearches->setObjectName(QStringLiteral("GroupSearches"));
    ElMemoSearches = new QPlainTextEdit(GroupSearches);
    ElMemoSearches->setObjectName(QStringLiteral("ElMemoSearches"));
    ElMemoSearches->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(GroupSearches))->addWidget(ElMemoSearches);
    auto* results = new QGroupBox(QStringLiteral("results"), this);
    results->setObjectName(QStringLiteral("GroupResults"));
    ElMemoResults = new QPlainTextEdit(results);
    ElMemoResults->setObjectName(QStringLiteral("ElMemoResults"));
    ElMemoResults->setReadOnly(true);
    // The results read from the right, as numbers do, and wrap.
    QTextOption right = ElMemoResults->document()->defaultTextOption();
    right.setAlignment(Qt::AlignRight);
    right.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ElMemoResults->document()->setDefaultTextOption(right);
    (new QVBoxLayout(results))->addWidget(ElMemoResults);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->addWidget(GroupSearches);
    splitter->addWidget(results);
    splitter->setChildrenCollapsible(false);

    QPushButton* help = NewHelpButton();
    BtnLoad = NewButton(QStringLiteral("Load"), QStringLiteral("BtnLoad"));
    BtnCount = NewButton(QStringLiteral("Count"), QStringLiteral("BtnCount"), true);
    BtnStop = NewButton(QStringLiteral("stop"), QStringLiteral("BtnStop"));
    connect(BtnLoad, &QPushButton::clicked, this, [this] { LoadClicked(); });
    connect(BtnCount, &QPushButton::clicked, this, [this] { Count(); });
    connect(BtnStop, &QPushButton::clicked, this, [] { TSearchStatisticsModel::Stop(); });
    PCProgressBar1 = new QProgressBar(this);
    PCProgressBar1->setObjectName(QStringLiteral("PCProgressBar1"));
    PCProgressBar1->setOrientation(Qt::Vertical);
    PCProgressBar1->setRange(0, 100);
    PCProgressBar1->setValue(0);
    PCProgressBar1->setTextVisible(false);
    fModel.OnProgress = [this](int32_t percent) { PCProgressBar1->setValue(percent); };

    ComboBoxSearch = NewCombo(this, QStringLiteral("ComboBoxSearch"));
    connect(ComboBoxSearch, &QComboBox::activated, this, [this](int index) {
        fModel.ChooseSearchColumn(index);
        GroupSearches->setTitle(ToQString(fModel.SearchGroupCaption()));
    });
    CheckBoxBreakdown = new QCheckBox(QStringLiteral("activated"), this);
    CheckBoxBreakdown->setObjectName(QStringLiteral("CheckBoxBreakdown"));
    ComboBoxBreakdown = NewCombo(this, QStringLiteral("ComboBoxBreakdown"));
    CheckBoxCumulative = new QCheckBox(QStringLiteral("activated"), this);
    CheckBoxCumulative->setObjectName(QStringLiteral("CheckBoxCumulative"));
    ComboBoxCumulative = NewCombo(this, QStringLiteral("ComboBoxCumulative"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(BtnLoad);
    buttons->addWidget(BtnCount);
    buttons->addWidget(BtnStop);
    buttons->addStretch(1);
    auto* button_row = new QHBoxLayout;
    button_row->addLayout(buttons);
    button_row->addWidget(PCProgressBar1);
    auto* side = new QVBoxLayout;
    side->addLayout(button_row, 1);
    side->addWidget(NewColumnGroup(this, QStringLiteral("search column"), QStringLiteral("GroupSearchColumn"),
                                   nullptr, ComboBoxSearch));
    side->addWidget(NewColumnGroup(this, QStringLiteral("breakdown by"), QStringLiteral("GroupBreakdown"),
                                   CheckBoxBreakdown, ComboBoxBreakdown));
    side->addWidget(NewColumnGroup(this, QStringLiteral("cumulative column"), QStringLiteral("GroupCumulative"),
                                   CheckBoxCumulative, ComboBoxCumulative));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(side);
    resize(720, 460);
}

void TFormSummaryStats::SetTheHeaders(int32_t aColumn, TQBBaseList* Alist, TSummaryStatsFunct AOnSummaryStats) {
    fModel.SetTheHeaders(aColumn, Alist, std::move(AOnSummaryStats));
    ShowColumns();
}

void TFormSummaryStats::OfferSearchWords(const std::vector<UnicodeString>& words) {
    fModel.searches = FromQString(ElMemoSearches->toPlainText());
    fModel.OfferSearchWords(words);
    ElMemoSearches->setPlainText(ToQString(fModel.searches));
}

void TFormSummaryStats::ShowColumns() {
    FillCombo(ComboBoxSearch, fModel.SearchColumns(), fModel.search_index);
    FillCombo(ComboBoxBreakdown, fModel.BreakdownColumns(), fModel.breakdown_index);
    FillCombo(ComboBoxCumulative, fModel.CumulativeColumns(), fModel.cumulative_index);
    GroupSearches->setTitle(ToQString(fModel.SearchGroupCaption()));
}

void TFormSummaryStats::TakeControls() {
    fModel.searches = FromQString(ElMemoSearches->toPlainText());
    fModel.breakdown_activated = CheckBoxBreakdown->isChecked();
    fModel.breakdown_index = ComboBoxBreakdown->currentIndex();
    fModel.cumulative_activated = CheckBoxCumulative->isChecked();
    fModel.cumulative_index = ComboBoxCumulative->currentIndex();
}

void TFormSummaryStats::Count() {
    TakeControls();
    ElMemoResults->clear();
    fModel.Count();
    QStringList lines;
    for (const UnicodeString& line : fModel.Results())
        lines.append(ToQString(line));
    ElMemoResults->setPlainText(lines.join(u'\n'));
}

void TFormSummaryStats::LoadFrom(UnicodeStringView file_name) {
    fModel.searches = FromQString(ElMemoSearches->toPlainText());
    UnicodeString why;
    if (fModel.LoadSearches(file_name, TextCodepage(), &why))
        ElMemoSearches->setPlainText(ToQString(fModel.searches));
    else
        ProgressObject().ShowError(why);
}

void TFormSummaryStats::LoadClicked() {
    QFileDialog dialog(this, QStringLiteral("Load searches"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    ForceFileListView(&dialog, GetOpenAndSaveDialogOption() == 1 ? TFileListView::List : TFileListView::Detail);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadFrom(FromQString(dialog.selectedFiles().constFirst()));
}

} // namespace phrasel
