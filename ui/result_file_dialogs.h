#pragma once
// The main window's open and save dialogs for result files: Qt's own file dialogs (not the
// desktop's), set up with the tool's filters, folder, default suffix and forced view
// (ui/file_dialogs.h), behind the port the shell's file routines use (TResultFileDialogs). The
// open dialog chooses one existing file; the save dialog never asks about overwriting itself,
// because AskSaveFilename asks through the dialog service.

#include <QFileDialog>

#include <memory>

#include "shell/tool_file_routines.h"

namespace phrasel {

class TQtResultFileDialogs : public TResultFileDialogs {
public:
    // parent (may be nullptr) owns neither dialog; both are made here and live as long as this.
    TQtResultFileDialogs(QWidget* parent, TToolType tool);
    ~TQtResultFileDialogs() override;

    void SetUpOpenDialog(const TFileDialogSetUp& setup) override;
    void SetUpSaveDialog(const TFileDialogSetUp& setup) override;
    UnicodeString SaveDialogFolder() const override;
    bool RunOpenDialog(UnicodeStringView title, UnicodeStringView file_name, UnicodeString& chosen) override;
    bool RunSaveDialog(UnicodeStringView file_name, UnicodeString& chosen) override;

    QFileDialog* OpenDialog() const { return fOpen.get(); }
    QFileDialog* SaveDialog() const { return fSave.get(); }

private:
    static bool Run(QFileDialog* dialog, UnicodeStringView file_name, UnicodeString& chosen);

    TToolType fTool;
    std::unique_ptr<QFileDialog> fOpen;
    std::unique_ptr<QFileDialog> fSave;
};

} // namespace phrasel
