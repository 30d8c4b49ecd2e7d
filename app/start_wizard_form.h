#pragma once
// "Getting Started..." (TFormStartWizardC): the four-page window over TStartWizardModel
// (shell/start_wizard.h), which holds every rule: the chosen texts, the search word with its
// history and the words from a file, context and exclusion words with the horizons and the
// blocker, lemma search, the kind of run, and OK. Texts and folders dropped on it are chosen; the
// word boxes' popup pastes the settings library's character or the clipboard.
//
// What the main window calls: ShowWizard(&chosen_texts) on command 1241 and at first start
// (ShowModal for New); the port's PostStartRun queues TConcordanceRuns::StartRun after
// SetWizardItems(Model().RunItems()); Model().SaveHistoryLists() after every good run.

#include <cstdint>
#include <functional>

#include "shell/start_wizard.h"
#include "ui/stylable_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace phrasel {

inline constexpr int32_t kWizardHelpTopic = 2070;

class TFormStartWizardC : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormStartWizardC(TStartWizardPort port, QWidget* parent = nullptr);

    // Shows the wizard over the window's chosen texts (not owned), refreshed from the settings.
    void ShowWizard(TQBFileDetails* chosen);
    // Shows the model in the controls.
    void Refresh();

    TStartWizardModel& Model() { return fModel; }
    // "Choose Text Files" (the controller's text chooser, code 1240) and help on a topic.
    std::function<void()> OnChooseTexts;
    std::function<void(int32_t)> OnHelp;

    QTabWidget* PageControl1 = nullptr;
    QLabel* LabelTexts = nullptr;
    QPushButton* ChooseTextsButton = nullptr;
    QComboBox* ElComboBoxSWs = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QGroupBox* GroupBoxFileBased = nullptr;
    QLineEdit* ElFileNameEditSWs = nullptr;
    QPushButton* ButtonSWsFromFile = nullptr;
    QPushButton* ButtonTagFileEdit = nullptr;
    QComboBox* EditContextWord = nullptr;
    QListWidget* ListboxContextSpanL = nullptr;
    QListWidget* ListboxContextSpanR = nullptr;
    QComboBox* ComboBoxStopContextProcessing = nullptr;
    QComboBox* EditExcluded = nullptr;
    QCheckBox* ElCheckBoxAutoLemma = nullptr;
    QRadioButton* RadioButtonOne = nullptr;
    QRadioButton* RadioButtonTextBatch = nullptr;
    QRadioButton* RadioButtonSWBatch = nullptr;
    QLabel* LabelMake1 = nullptr;
    QLabel* LabelBatch = nullptr;
    QLabel* LabelSWBatch = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonOK = nullptr;
    QListWidget* ElListBoxChosen = nullptr;
    QMenu* ElPopupMenu1 = nullptr;

    // The popup as it stands for a word box (built from the model's items).
    void BuildPopup(QLineEdit* target);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QComboBox* WordBox(TWizardBox box) const;
    void BoxEdited(TWizardBox box, const QString& text);
    void BoxLeft();
    void ShowChosen();

    TStartWizardModel fModel;
    bool fRefreshing = false;
};

} // namespace phrasel
