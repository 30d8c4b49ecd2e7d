// The main window's getting-started wizard: made with the window, shown by New (modally), by
// controller code 1241 and after the first idle moment of the program; its OK starts the run
// through the window's run controller with the wizard's items, and the runs keep its history and
// fill its boxes (app/main_window.h).

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "app/main_window.h"
#include "shell/menu_data_module.h"
#include "text/chosen_texts.h"
#include "ui/qt_strings.h"

namespace phrasel {

void TFormPhrasel::CreateStartWizard() {
    TStartWizardPort port;
    // The start message is posted: the run starts once OK has returned and the wizard has closed.
    port.PostStartRun = [this](uint32_t wparam, int64_t list_type) {
        QTimer::singleShot(0, this, [this, wparam, list_type] { StartWizardRun(wparam, list_type); });
    };
    port.LemmaListLoaded = [] { return Global_stopLemmaMatchLoaded()[0]; };
    port.LoadLemmaList = [this] { return fWindows.LoadLemmaMatchStopList(0); };
    fStartWizard = std::make_unique<TFormStartWizardC>(std::move(port), this);
    fStartWizard->setObjectName(QStringLiteral("startWizard"));
    // Running alone there is no controller's text chooser: the texts of a folder are chosen here.
    fStartWizard->OnChooseTexts = [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(fStartWizard.get(), QStringLiteral("Choose the texts' folder"));
        if (folder.isEmpty())
            return;
        fStartWizard->Model().AddDroppedTexts({FromQString(folder)});
        fChosenTexts->CheckDuplicates();
        fChosenTexts->SavedToTempFile();
        fStartWizard->Refresh();
    };
    fStartWizard->OnHelp = [this](int32_t context) { fModule->HandleAHelpFileChoice(context); };
}

void TFormPhrasel::WireRunsToWizard(TConcordanceRunsPort& port) {
    port.SaveWizardHistory = [this] {
        if (fStartWizard)
            fStartWizard->Model().SaveHistoryLists();
    };
    port.AddToSearchWordBox = [this](UnicodeStringView word, bool at_top) {
        if (!fStartWizard || word.empty())
            return;
        std::vector<UnicodeString>& history = fStartWizard->Model().Box(TWizardBox::SearchWords).History;
        if (std::find(history.begin(), history.end(), word) != history.end())
            return;
        history.insert(at_top ? history.begin() : history.end(), UnicodeString(word));
        fStartWizard->Refresh();
    };
    port.ClearSearchWordBox = [this] {
        if (!fStartWizard)
            return;
        fStartWizard->Model().Box(TWizardBox::SearchWords).History.clear();
        fStartWizard->Refresh();
    };
    port.SetContextWordBox = [this](UnicodeStringView text) {
        if (!fStartWizard)
            return;
        fStartWizard->Model().Box(TWizardBox::ContextWords).Text = UnicodeString(text);
        fStartWizard->Refresh();
    };
}

void TFormPhrasel::StartWizardRun(uint32_t wparam, int64_t list_type) {
    if (fDestroying || !fRuns || !fStartWizard)
        return;
    // The run searches the wizard's items; afterwards the window's own items are in force again
    // for the runs it makes itself (RunConcordance, requests, the handed-over word).
    const TRunWizardItems own{fSearchWords.get(), fContextWords.get(), fExclusionWords.get(),
                              fTagContextWords.get(), false};
    fRuns->SetWizardItems(fStartWizard->Model().RunItems());
    fRuns->StartRun(wparam, list_type);
    if (fRuns) {
        fTextFilesConvertedToUnicode = fRuns->TextFilesConvertedToUnicode();
        fRuns->SetWizardItems(own);
    }
}

void TFormPhrasel::ShowStartWizard(Qt::WindowModality modality) {
    if (fStartWizard->isVisible()) {
        fStartWizard->raise();
        fStartWizard->activateWindow();
        return;
    }
    fStartWizard->setWindowModality(modality);
    fStartWizard->ShowWizard(fChosenTexts.get());
}

void TFormPhrasel::ShowGettingStarted() {
    // New without a document: the chosen texts read again, the wizard shown modally (unless it
    // is showing already).
    fChosenTexts->LoadedChosenFromTempFile();
    ShowStartWizard(Qt::ApplicationModal);
}

void TFormPhrasel::ShowWizardOnCode() {
    fChosenTexts->LoadedChosenFromTempFile();
    fStartWizard->Model().ChosenFiles = fChosenTexts.get();
    if (!Document())
        ShowStartWizard(Qt::NonModal);
}

void TFormPhrasel::RefreshPasteCharacters() {
    fStartWizard->Model().AddAnySingleCharsToPopupMenu();
}

void TFormPhrasel::WireWizardCodes(TControllerPort& port) {
    port.ShowWizard = [this] { ShowWizardOnCode(); };
    port.RefreshPasteCharacters = [this] { RefreshPasteCharacters(); };
}

void TFormPhrasel::ShowWizardAfterStart() {
    // As the controller shows it when it starts the tool: only when the start opened or ran
    // nothing.
    if (fWizardAtStart && !fDestroying && !Document() && !fBusy.Busy())
        ShowWizardOnCode();
}

} // namespace phrasel
