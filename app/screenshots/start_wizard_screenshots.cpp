// The getting-started wizard's four pages, as a user fills them in.

#include "app/screenshots/start_wizard_screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>

#include "app/start_wizard_form.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "text/chosen_texts.h"
#include "ui/qt_strings.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/screenshots/small_dialogs_screenshots.h"
#include "ui/visual_styles.h"

namespace phrasel {

bool RenderStartWizard(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    bool ok = true;
    TStartWizardPort port;
    // The histories go to the private temporary folder, so that only pictures land in out.
    port.HistoryFolder = UnicodeFromPath(PathFromUnicode(TempFolder()) / "screenshots-wizard");
    TFormStartWizardC wizard(std::move(port));
    TQBFileDetails none{false, kToolConcordance};
    wizard.ShowWizard(&none);
    QApplication::processEvents();
    ok = SaveFramed(wizard, out, "start-wizard-no-texts", save, true) && ok;

    TQBFileDetails texts{false, kToolConcordance};
    for (const auto& folder : CorpusTextFolders(corpus))
        texts.AddedFolderContents(UnicodeFromPath(folder), u"*.txt", true, false);
    wizard.ShowWizard(&texts);
    QApplication::processEvents();
    // Each page as the user picks it (a showing of the form shows the model's page).
    auto page = [&wizard](TWizardPage p) {
        wizard.Model().ActivePage = p;
        wizard.PageControl1->setCurrentIndex(static_cast<int>(p));
    };
    page(TWizardPage::Texts);
    ok = SaveFramed(wizard, out, "start-wizard-texts", save, true) && ok;

    wizard.ElComboBoxSWs->setEditText(QStringLiteral("time"));
    wizard.EditContextWord->setEditText(QStringLiteral("after"));
    wizard.EditExcluded->setEditText(QStringLiteral("before"));
    wizard.ListboxContextSpanL->setCurrentRow(5);
    wizard.ListboxContextSpanR->setCurrentRow(3);
    wizard.Model().CollectWizardChoices();
    wizard.Refresh();
    page(TWizardPage::SearchWord);
    ok = SaveFramed(wizard, out, "start-wizard-search-word", save, true) && ok;
    page(TWizardPage::Advanced);
    ok = SaveFramed(wizard, out, "start-wizard-advanced", save, true) && ok;
    page(TWizardPage::Batch);
    ok = SaveFramed(wizard, out, "start-wizard-batch", save, true) && ok;
    wizard.close();
    return ok;
}

} // namespace phrasel
