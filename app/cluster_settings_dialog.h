#pragma once
// "Cluster Settings" (TClusterDlg): the window over TClusterSettingsModel
// (shell/cluster_settings_model.h). Execute reads the settings library's concordance settings
// into the controls and, only on OK, stores the words in a cluster, the minimum frequency, the
// case rule and the horizons chosen. Made the first time it is needed and reused.

#include "app/program_dialog.h"
#include "shell/cluster_settings_model.h"

class QCheckBox;
class QListWidget;
class QSpinBox;

namespace phrasel {

class TClusterDlg : public TProgramDialog {
    Q_OBJECT
public:
    explicit TClusterDlg(QWidget* parent = nullptr);

    // Shows the dialog modally; true on OK, with the values stored.
    bool Execute();
    // The showing without the modal loop: the controls take the stored values.
    void Load();

    TClusterSettingsModel& Model() { return fModel; }

    QSpinBox* ElSpinEditNInCluster1 = nullptr;
    QSpinBox* ElSpinEditNInCluster2 = nullptr;
    QSpinBox* ElSpinEditMinFreq = nullptr;
    QCheckBox* AdvOfficeCheckBoxCaseSensitive = nullptr;
    QListWidget* ClustSpanLLB = nullptr;
    QListWidget* ClustSpanRLB = nullptr;

private:
    void OkClicked();

    TClusterSettingsModel fModel;
};

} // namespace phrasel
