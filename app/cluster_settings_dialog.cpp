// The cluster settings dialog's controls over its model.

#include "app/cluster_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// Carries the cluster settings between the dialog's controls and its model. Execute calls Load,
// where the model fetches its values and the controls take them, and then runs the modal loop.
// Only OkClicked reads the controls back, so leaving the dialog another way keeps the edits out of
// the model. In the horizon lists a row's number is the horizon itself, and SelectRow and
// SelectedRow both use -1 for no choice.
QSpinBox* NewSpin(QWidget* parent, const QString& name, int minimum, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    return spin;
}

QListWidget* NewHorizonList(QWidget* parent, const QString& name, bool left) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // The bound is included, so the list has kClusterHorizonMax + 1 rows and row 0 stands for no
    // words. Rows must stay in this order, because the row number is stored as the horizon.
    for (int32_t words = 0; words <= kClusterHorizonMax; ++words)
        list->addItem(ToQString(ClusterHorizonItem(words, left)));
    const QString hint = QStringLiteral("At most %1 words to the %2 of the search word")
                             .arg(kClusterHorizonMax)
                             .arg(left ? QStringLiteral("left") : QStringLiteral("right"));
    list->setToolTip(hint);
    // Six rows plus the frame at top and bottom: a row of 17 and a frame of 1 give 104. The rows
    // must already be there, since the height is taken from row 0.
    list->setMinimumHeight(list->sizeHintForRow(0) * 6 + 2 * list->frameWidth());
    list->setMaximumWidth(90);
    return list;
}

void SelectRow(QListWidget* list, int32_t row) {
    // A row of -1 leaves no current item; the selection is then cleared as well, so nothing looks
    // chosen.
    list->setCurrentRow(row);
    if (row < 0)
        list->clearSelection();
    else
        list->scrollToItem(list->item(row), QAbstractItemView::PositionAtCenter);
}

// In Qt the current item need not be selected: a list without a current row can make its first row
// current merely by taking the focus. Testing the selection keeps such a row from being stored as
// a horizon of 0.
int32_t SelectedRow(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item != nullptr && item->isSelected() ? list->currentRow() : -1;
}

} // namespace

TClusterDlg::TClusterDlg(QWidget* parent) : TProgramDialog(parent) {
    setObjectName(QStringLiteral("ClusterDlg"));
    setWindowTitle(QStringLiteral("Cluster Settings"));
    SetHelpTopic(kClusterSettingsHelpTopic);

    ElSpinEditNInCluster1 =
        NewSpin(this, QStringLiteral("ElSpinEditNInCluster1"), kClusterWordsMin, kClusterWordsMax);
    ElSpinEditNInCluster2 =
        NewSpin(this, QStringLiteral("ElSpinEditNInCluster2"), kClusterWordsMin, kClusterWordsMax);
    // Starting values only; Load sets both at each Execute.
    ElSpinEditNInCluster1->setValue(3);
    ElSpinEditNInCluster2->setValue(3);
    // The minimum frequency is stored in 16 bits: the control's range says so.
    ElSpinEditMinFreq =
        NewSpin(this, QStringLiteral("ElSpinEditMinFreq"), kClusterMinFreqMin, kClusterMinFreqMax);
    ElSpinEditMinFreq->setToolTip(QStringLiteral("%1 to %2").arg(kClusterMinFreqMin).arg(kClusterMinFreqMax));
    AdvOfficeCheckBoxCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), this);
    AdvOfficeCheckBoxCaseSensitive->setObjectName(QStringLiteral("AdvOfficeCheckBoxCaseSensitive"));

    auto* grid = new QGridLayout;
    auto* words_label = new QLabel(QStringLiteral("Words in cluster"), this);
    words_label->setBuddy(ElSpinEditNInCluster1);
    grid->addWidget(words_label, 0, 0);
    grid->addWidget(ElSpinEditNInCluster1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), this), 0, 2);
    grid->addWidget(ElSpinEditNInCluster2, 0, 3);
    auto* freq_label = new QLabel(QStringLiteral("Minimum frequency"), this);
    freq_label->setBuddy(ElSpinEditMinFreq);
    grid->addWidget(freq_label, 1, 0);
    grid->addWidget(ElSpinEditMinFreq, 1, 1, 1, 3);
    grid->addWidget(AdvOfficeCheckBoxCaseSensitive, 2, 0, 1, 4);
    // The empty fifth column takes the spare width and keeps the controls together at the left.
    grid->setColumnStretch(4, 1);

    auto* horizons = new QGroupBox(QStringLiteral("Horizons"), this);
    horizons->setObjectName(QStringLiteral("GroupBoxHorizons"));
    ClustSpanLLB = NewHorizonList(horizons, QStringLiteral("ClustSpanLLB"), true);
    ClustSpanRLB = NewHorizonList(horizons, QStringLiteral("ClustSpanRLB"), false);
    auto* horizon_row = new QHBoxLayout(horizons);
    horizon_row->addWidget(ClustSpanLLB);
    horizon_row->addWidget(new QLabel(QStringLiteral("to"), horizons));
    horizon_row->addWidget(ClustSpanRLB);
    horizon_row->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(horizons, 1);
    layout->addWidget(MakeButtonBox([this] { OkClicked(); }));
}

bool TClusterDlg::Execute() {
    Load();
    return TProgramDialog::Execute();
}

void TClusterDlg::Load() {
    fModel.Show();
    SelectRow(ClustSpanLLB, fModel.left_horizon);
    SelectRow(ClustSpanRLB, fModel.right_horizon);
    AdvOfficeCheckBoxCaseSensitive->setChecked(fModel.case_sensitive);
    ElSpinEditMinFreq->setValue(fModel.min_freq);
    ElSpinEditNInCluster1->setValue(fModel.fewest);
    ElSpinEditNInCluster2->setValue(fModel.most);
}

void TClusterDlg::OkClicked() {
    // A selected row 5 goes in as 5 and no selection as -1, so a horizon of -1 passes through Load
    // and OK unchanged.
    fModel.left_horizon = SelectedRow(ClustSpanLLB);
    fModel.right_horizon = SelectedRow(ClustSpanRLB);
    fModel.case_sensitive = AdvOfficeCheckBoxCaseSensitive->isChecked();
    fModel.min_freq = ElSpinEditMinFreq->value();
    fModel.fewest = ElSpinEditNInCluster1->value();
    fModel.most = ElSpinEditNInCluster2->value();
    // Called once the model's fields are all filled, and before Finish ends the modal loop.
    fModel.Ok();
    Finish(true);
}

} // namespace phrasel
