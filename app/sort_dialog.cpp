// The concordance sort dialog's controls over its model.

#include "app/sort_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// The dialog keeps its controls and TConcSortModel in step. ShowModel writes the model into the
// controls, ReadControls goes the other way, and Refresh, run by the change signals, reads the
// controls and renews the summary. While ShowModel works, fLoading holds Refresh back, because the
// setters fire the same signals as the user. Load takes the caller's two records into the model,
// and OkClicked hands them to the model's Ok, so both pointers must be set before Execute.
const QString kTieHint = QStringLiteral("Tie-breaker: only effective if checked");
const QString kDirectionHint = QStringLiteral("If checked, sorts A to Z (unchecked = Z down to A)");
const QString kCaseHint = QStringLiteral("If checked, upper and lower case sort apart");

// A control's hint, both as its tool tip and for the hint panel.
template <typename TWidget> TWidget* Hinted(TWidget* widget, const QString& hint) {
    widget->setToolTip(hint);
    // Qt sends the status tip as an event when the mouse enters the widget; event() catches it and
    // fills Panel1.
    widget->setStatusTip(hint);
    return widget;
}

} // namespace

TConcSortForm::TConcSortForm(QWidget* parent) : TProgramDialog(parent) {
    setObjectName(QStringLiteral("ConcSortForm"));
    setWindowTitle(QStringLiteral("Concordance Sort"));
    SetHelpTopic(kConcSortHelpTopic);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Indexed by level, like the two name arrays below, so each needs a row for every level up to
    // kLevels.
    const struct {
        const char* page;
        const char* caption;
        const char* group;
        const char* list;
        const char* hint;
    } pages[] = {
        {"TabSheet1", "Main sort", "Main sort ...", "MainSortLB", "Primary sort"},
        {"TabSheet2", "Sort 2", "... then by ...", "SecondSortLB", "Secondary sort"},
        {"TabSheet3", "Sort 3", "... finally by", "ThirdSortLB", "Tertiary sort"},
    };
    const char* const ascending_names[] = {"CheckBoxAscendingMain", "CheckBoxAscending2",
                                           "CheckBoxAscending3"};
    const char* const sensitive_names[] = {"CheckBoxSensitiveMain", "CheckBoxSensitive2",
                                           "CheckBoxSensitive3"};
    for (int32_t level = 0; level < TConcSortModel::kLevels; ++level) {
        auto* page = new QWidget(PageControl1);
        page->setObjectName(QString::fromLatin1(pages[level].page));
        auto* group = new QGroupBox(QString::fromLatin1(pages[level].group), page);
        auto* list = Hinted(new QListWidget(group), QString::fromLatin1(pages[level].hint));
        list->setObjectName(QString::fromLatin1(pages[level].list));
        // Items go in by ascending code from 0, which makes the row number equal to the sort code.
        // ShowModel and ReadControls use one as the other, so sorting or filtering this list would
        // store wrong codes.
        for (int32_t code = 0; code < kConcSortCodeCount; ++code)
            list->addItem(ToQString(ConcSortName(code)));
        list->setMinimumSize(220, 260);
        SortLB[static_cast<size_t>(level)] = list;
        auto* ascending = Hinted(new QCheckBox(QStringLiteral("Ascending"), group), kDirectionHint);
        ascending->setObjectName(QString::fromLatin1(ascending_names[level]));
        auto* sensitive = Hinted(new QCheckBox(QStringLiteral("Case sensitive"), group), kCaseHint);
        sensitive->setObjectName(QString::fromLatin1(sensitive_names[level]));
        CheckBoxAscending[static_cast<size_t>(level)] = ascending;
        CheckBoxSensitive[static_cast<size_t>(level)] = sensitive;

        auto* checks = new QVBoxLayout;
        // The main sort is always in force, so only levels 1 and 2 get an "Activated" box: level 1
        // fills TieCheck1 and level 2 fills TieCheck2.
        if (level > 0) {
            auto* tie = Hinted(new QCheckBox(QStringLiteral("Activated"), group), kTieHint);
            tie->setObjectName(level == 1 ? QStringLiteral("TieCheck1") : QStringLiteral("TieCheck2"));
            (level == 1 ? TieCheck1 : TieCheck2) = tie;
            checks->addWidget(tie);
            connect(tie, &QCheckBox::toggled, this, [this] { Refresh(); });
        }
        checks->addWidget(ascending);
        checks->addWidget(sensitive);
        checks->addStretch(1);
        auto* group_layout = new QHBoxLayout(group);
        group_layout->addWidget(list, 1);
        group_layout->addLayout(checks);
        auto* page_layout = new QVBoxLayout(page);
        page_layout->addWidget(group);
        PageControl1->addTab(page, QString::fromLatin1(pages[level].caption));

        connect(list, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
        connect(ascending, &QCheckBox::toggled, this, [this] { Refresh(); });
        connect(sensitive, &QCheckBox::toggled, this, [this] { Refresh(); });
    }
    // Connected after the loop, because adding the first tab already changes the current page, and
    // ShowModel would then use NumCombo and Label1 before they exist.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        fModel.PageChanged(page);
        ShowModel();
    });

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Reserves five text lines, so the layout does not shift while the summary is shorter than
    // that.
    Label1->setMinimumHeight(Label1->fontMetrics().lineSpacing() * 5);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NumCombo =
        Hinted(new QComboBox(this), QStringLiteral("How many lines to sort? (e.g. \"all\" or \"5-49\")"));
    NumCombo->setObjectName(QStringLiteral("NumCombo"));
    NumCombo->setEditable(true);
    // Typed text is not added by the box itself; the list comes from the model's NumItems.
    NumCombo->setInsertPolicy(QComboBox::NoInsert);
    NumCombo->setMinimumWidth(120);
    connect(NumCombo, &QComboBox::currentTextChanged, this, [this] { Refresh(); });
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setMinimumHeight(Panel1->fontMetrics().lineSpacing() + 6);

    auto* summary_row = new QHBoxLayout;
    summary_row->addWidget(Label1, 1);
    summary_row->addWidget(NumCombo, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(summary_row);
    layout->addWidget(Panel1);
    layout->addWidget(MakeButtonBox([this] { OkClicked(); }));
    PageControl1->setCurrentIndex(0);
}

bool TConcSortForm::event(QEvent* event) {
    // The hint of the control under the mouse goes into the panel above the buttons.
    if (event->type() == QEvent::StatusTip) {
        Panel1->setText(static_cast<QStatusTipEvent*>(event)->tip());
        // Ends the event here; otherwise it would go on to the base class. When the mouse leaves a
        // control Qt sends an empty tip, which clears the panel.
        return true;
    }
    return TProgramDialog::event(event);
}

void TConcSortForm::ShowModel() {
    // Without the flag, setting the first list's row would run Refresh, and ReadControls would
    // overwrite levels 1 and 2 of the model with the old controls before the loop reached them.
    fLoading = true;
    for (int32_t level = 0; level < TConcSortModel::kLevels; ++level) {
        const TConcSortLevelChoice& choice = fModel.Level(level);
        const size_t at = static_cast<size_t>(level);
        SortLB[at]->setCurrentRow(choice.code);
        // A code below 0 means no sort chosen, so the highlight goes too; ReadControls turns an
        // unselected list back into -1.
        if (choice.code < 0)
            SortLB[at]->clearSelection();
        CheckBoxAscending[at]->setChecked(choice.ascending);
        CheckBoxSensitive[at]->setChecked(choice.case_sensitive);
    }
    TieCheck1->setChecked(fModel.TieCheck1);
    TieCheck2->setChecked(fModel.TieCheck2);
    NumCombo->clear();
    for (const UnicodeString& item : fModel.NumItems())
        NumCombo->addItem(ToQString(item));
    // Follows the refill, since clearing and adding items changes the text of an editable box.
    NumCombo->setCurrentText(ToQString(fModel.NumText));
    fLoading = false;
    // Refresh was held back during the loading, so the summary is renewed here.
    Label1->setText(ToQString(fModel.Summary()));
}

void TConcSortForm::ReadControls() {
    for (int32_t level = 0; level < TConcSortModel::kLevels; ++level) {
        TConcSortLevelChoice& choice = fModel.Level(level);
        const size_t at = static_cast<size_t>(level);
        // The current row alone is not enough, because a list can have a current row that is not
        // selected. Row 4 current and selected gives code 4; current but unselected gives -1.
        choice.code = SortLB[at]->currentItem() != nullptr && SortLB[at]->currentItem()->isSelected()
                          ? SortLB[at]->currentRow()
                          : -1;
        choice.ascending = CheckBoxAscending[at]->isChecked();
        choice.case_sensitive = CheckBoxSensitive[at]->isChecked();
    }
    fModel.TieCheck1 = TieCheck1->isChecked();
    fModel.TieCheck2 = TieCheck2->isChecked();
    fModel.NumText = FromQString(NumCombo->currentText());
}

void TConcSortForm::Refresh() {
    if (fLoading)
        return;
    ReadControls();
    Label1->setText(ToQString(fModel.Summary()));
}

bool TConcSortForm::Load() {
    if (PConc_settings == nullptr || PSortSettings == nullptr)
        return false;
    fModel.Show(*PConc_settings, *PSortSettings);
    ShowModel();
    // Starts at 1: the main list stays scrolled to its chosen row, while the two tie-break lists
    // open at the top.
    for (size_t at = 1; at < SortLB.size(); ++at)
        SortLB[at]->scrollToTop();
    return true;
}

bool TConcSortForm::Execute() {
    // Without both records Load answers false and the dialog is not shown.
    return Load() && TProgramDialog::Execute();
}

void TConcSortForm::OkClicked() {
    ReadControls();
    // The pointers are public and may have changed since Load, so they are tested again before
    // being dereferenced; the dialog then ends as not confirmed.
    if (PConc_settings == nullptr || PSortSettings == nullptr) {
        Finish(false);
        return;
    }
    // When the model refuses, the dialog stays open and the controls are redrawn from whatever the
    // model now holds.
    if (fModel.Ok(*PConc_settings, *PSortSettings))
        Finish(true);
    else
        ShowModel();
}

} // namespace phrasel
