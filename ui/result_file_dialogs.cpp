/*
 * Keeps one open and one save file dialog for the life of the object and runs them modally on
 * request. The constructor fixes what stays the same, such as accept mode and column sizing; the
 * set-up calls then apply folder, extension and view to one dialog at a time. Both run calls end
 * in the shared Run, which preselects a name, waits for the user and hands back the first selected
 * path.
 */
#include "ui/result_file_dialogs.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

#include "ui/file_dialogs.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// Option 0 gives the detail view; every other value gives the list.
TFileListView ViewOf(uint8_t option) {
    return option == 0 ? TFileListView::Detail : TFileListView::List;
}

// The detail view's columns fit their contents (Qt's own widths cut the dates off); the name
// takes the rest of the width.
void FitDetailColumns(QFileDialog* dialog) {
    // The tree is an internal child of Qt's own dialog, found by object name. If it is not there,
    // the dialog simply keeps its default column widths.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    // Left on, the last column would compete with column 0 for the spare width.
    header->setStretchLastSection(false);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

void SetUp(QFileDialog* dialog, TToolType tool, const TFileDialogSetUp& setup) {
    SetUpFileDialog(dialog, tool, setup.folder, setup.extension, ViewOf(setup.view));
}

} // namespace

TQtResultFileDialogs::TQtResultFileDialogs(QWidget* parent, TToolType tool)
    : fTool(tool), fOpen(std::make_unique<QFileDialog>(parent)),
      fSave(std::make_unique<QFileDialog>(parent)) {
    fOpen->setObjectName(QStringLiteral("ForceViewOpenFileDialog1"));
    fOpen->setOption(QFileDialog::DontUseNativeDialog, true);
    fOpen->setAcceptMode(QFileDialog::AcceptOpen);
    fOpen->setFileMode(QFileDialog::ExistingFile);
    fSave->setObjectName(QStringLiteral("ForceViewSaveFileDialog1"));
    fSave->setOption(QFileDialog::DontUseNativeDialog, true);
    fSave->setOption(QFileDialog::DontConfirmOverwrite, true);
    fSave->setAcceptMode(QFileDialog::AcceptSave);
    fSave->setFileMode(QFileDialog::AnyFile);
    // Must follow DontUseNativeDialog, since the tree view belongs to Qt's widget dialog.
    FitDetailColumns(fOpen.get());
    FitDetailColumns(fSave.get());
}

TQtResultFileDialogs::~TQtResultFileDialogs() = default;

void TQtResultFileDialogs::SetUpOpenDialog(const TFileDialogSetUp& setup) {
    SetUp(fOpen.get(), fTool, setup);
}

void TQtResultFileDialogs::SetUpSaveDialog(const TFileDialogSetUp& setup) {
    SetUp(fSave.get(), fTool, setup);
}

UnicodeString TQtResultFileDialogs::SaveDialogFolder() const {
    // absolutePath ends without a slash except at the root, so "/home/a" becomes "/home/a/" while
    // "/" stays as it is.
    QString folder = fSave->directory().absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return FromQString(folder);
}

bool TQtResultFileDialogs::Run(QFileDialog* dialog, UnicodeStringView file_name, UnicodeString& chosen) {
    if (!file_name.empty()) {
        const QFileInfo info(ToQString(file_name));
        // QFileInfo gives "." as the path of a bare name. So "list.txt" keeps the folder from the
        // set-up, while "out/list.txt" moves the dialog to "out" and selects "list.txt".
        if (!info.path().isEmpty() && info.path() != QLatin1String("."))
            dialog->setDirectory(info.path());
        dialog->selectFile(info.fileName());
    }
    // On cancel or an empty selection chosen is left untouched; true means it holds a non-empty
    // path.
    if (dialog->exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        return false;
    chosen = FromQString(files.front());
    return !chosen.empty();
}

bool TQtResultFileDialogs::RunOpenDialog(UnicodeStringView title, UnicodeStringView file_name,
                                         UnicodeString& chosen) {
    fOpen->setWindowTitle(ToQString(title));
    return Run(fOpen.get(), file_name, chosen);
}

bool TQtResultFileDialogs::RunSaveDialog(UnicodeStringView file_name, UnicodeString& chosen) {
    return Run(fSave.get(), file_name, chosen);
}

} // namespace phrasel
