#pragma once
// "Batch Processing" (TFormBatchProcessSetup): the window over TBatchProcessSetupModel
// (shell/batch_setup.h), which holds every rule. The folder for the results, "zip them", "keep
// both", "faster (minimal) processing", the three batch modes, the status line, OK and Stop, and
// the progress bar along the bottom. Made once; the run shows it (ShowForRun), waits for Ready or
// for the window to go, and at its end calls Finished. While the run goes on, the model's
// callbacks in the batch record repaint the window through Refresh.

#include <cstdint>
#include <functional>

#include "shell/batch_setup.h"
#include "ui/stylable_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace phrasel {

class TFileNameEdit;

class TFormBatchProcessSetup : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormBatchProcessSetup(QWidget* parent = nullptr);

    // Shows the window without blocking, as the run does.
    void ShowForRun();
    // The run's end: hides the window without stopping anything.
    void Finished();
    // Once Ready, the run moves the window to the top right corner of the work area.
    void PlaceTopRight();
    // Shows the model in the controls.
    void Refresh();

    TBatchProcessSetupModel& Model() { return fModel; }
    // Help on the form's topic (F1).
    std::function<void(int32_t)> OnHelp;

    TFileNameEdit* ElFolderNameEditBatch = nullptr;
    QToolButton* FolderButton = nullptr;
    QCheckBox* CheckBoxZipToo = nullptr;
    QCheckBox* CheckBoxKeepBoth = nullptr;
    QCheckBox* CheckBoxMinimalProcessing = nullptr;
    QGroupBox* RadioGroupTool = nullptr;
    QRadioButton* RadioItems[3] = {};
    QLabel* Label1 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* AdvGlowButtonStop = nullptr;
    QProgressBar* PCProgressBar1 = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReadControls();
    void MeasureStatusLine();

    TBatchProcessSetupModel fModel;
    bool fRefreshing = false;
    bool fFinishing = false;
};

} // namespace phrasel
