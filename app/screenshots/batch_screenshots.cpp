// The batch set-up and the batch chooser over a batch of the sample corpus, as a user meets them.

#include "app/screenshots/batch_screenshots.h"

#include <cstdio>
#include <system_error>

#include <QListWidget>
#include <QPushButton>

#include "app/batch_chooser_form.h"
#include "app/batch_setup_form.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "ui/file_name_edit.h"
#include "ui/qt_strings.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/screenshots/small_dialogs_screenshots.h"
#include "ui/visual_styles.h"

namespace phrasel {

bool RenderBatchWindows(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    bool ok = true;
    // The batch goes to the private temporary folder, so that only pictures land in out.
    const std::filesystem::path batch_folder = PathFromUnicode(TempFolder()) / "screenshots-batch";
    std::error_code ec;
    std::filesystem::remove_all(batch_folder, ec);

    // The set-up as shown before a run: the dated folder proposed, the first mode chosen.
    TFormBatchProcessSetup setup;
    setup.Model().SetUseTempDir(false);
    setup.ShowForRun();
    ok = SaveFramed(setup, out, "batch-setup-form", save) && ok;

    // OK on a folder of its own (the results are deleted once zipped); then the batch runs, one
    // result per text, and the form shows where it got to.
    setup.ShowForRun();
    setup.ElFolderNameEditBatch->setText(ToQString(UnicodeFromPath(batch_folder)));
    setup.ButtonOK->click();
    if (!setup.Model().Ready) {
        std::fprintf(stderr, "phrasel-screenshots: the batch set-up refused %s: %s\n", batch_folder.c_str(),
                     UnicodeToUTF8(setup.Model().StatusLine).c_str());
        return false;
    }
    const std::unique_ptr<TSampleConcordance> sample =
        MakeSampleConcordance(corpus, u"time", bm_one_file_individual_results);
    if (!sample)
        return false;
    const UnicodeString archive = sample->document->last_batch_zip_Fullname;
    std::printf("batch of %d results in %s\n", BatchProcedures().files_saved, UnicodeToUTF8(archive).c_str());
    ok = SaveFramed(setup, out, "batch-setup-form-after-run", save) && ok;
    setup.Finished();
    SetPanicMode(0);

    // The chooser over the batch's archive, the third entry opened and the plus key pressed.
    TFormBatchChoose chooser;
    chooser.Model().OnOpenBatchFile = [](TQBMemoryStream&, const TCheckSignature&, int32_t) { return true; };
    try {
        if (!chooser.OpenAZipAndChoose(archive)) {
            std::fprintf(stderr, "phrasel-screenshots: the batch archive %s is empty\n",
                         UnicodeToUTF8(archive).c_str());
            return false;
        }
    } catch (const EBatchArchiveError& e) {
        std::fprintf(stderr, "phrasel-screenshots: %s\n", e.what());
        return false;
    }
    chooser.ListBox1->setCurrentRow(2);
    chooser.Model().ItemIndex = 2;
    chooser.Model().KeyPressed(kVkPlus);
    chooser.Refresh();
    ok = SaveFramed(chooser, out, "batch-chooser", save, true) && ok;
    ResetBatchProcedures();
    return ok;
}

} // namespace phrasel
