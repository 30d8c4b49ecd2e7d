/*
 * Pictures the open and the save dialog for result files over a throwaway folder. Four tiny files
 * are written there, one TQtResultFileDialogs object is set up for both dialogs with the same
 * folder, extension and view, and each dialog is then given its title or file name and a size
 * before it goes to save. The folder is deleted when the function returns, so both pictures must
 * be taken before that.
 */
#include "ui/screenshots/result_file_dialogs_screenshots.h"

#include <fstream>

#include <QTemporaryDir>

#include "platform/messages.h"
#include "platform/settings_library.h"
#include "ui/qt_strings.h"
#include "ui/result_file_dialogs.h"

namespace phrasel {

bool RenderResultFileDialogs(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const std::filesystem::path root = folder.path().toStdString();
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a dialog lists the folder.
    for (const char* name : {"cat and dog.conc", "time, all texts.conc", "batch.zip", "notes.txt"})
        std::ofstream(root / name) << "x";
    TQtResultFileDialogs dialogs(nullptr, kToolConcordance);
    TFileDialogSetUp setup;
    setup.folder = FromQString(folder.path()) + u"/";
    setup.extension = GetToolExtension(kToolConcordance);
    setup.view = GetOpenAndSaveDialogOption();
    dialogs.SetUpOpenDialog(setup);
    dialogs.SetUpSaveDialog(setup);

    QFileDialog* open = dialogs.OpenDialog();
    open->setWindowTitle(ToQString(_QBChoose1ConcordanceList));
    open->resize(900, 480);
    bool ok = save(*open, out, "result-file-open-dialog");

    QFileDialog* save_dialog = dialogs.SaveDialog();
    // No file of this name exists in the folder; the name stands in the dialog as a user would
    // type a new one.
    save_dialog->selectFile(QStringLiteral("cat and dog, merged.conc"));
    save_dialog->resize(900, 480);
    ok = save(*save_dialog, out, "result-file-save-dialog") && ok;
    return ok;
}

} // namespace phrasel
