#pragma once
// "Choose Clipboard Format" (TFormChooseClipboardFormat): the window over TClipboardFormatModel
// (shell/clipboard_format_model.h). Execute reads the clipboard choices and the character count
// into the controls and, only on OK, stores them. The character count is enabled only while
// "editable text" is checked. Made the first time it is needed and reused.

#include <array>

#include "app/program_dialog.h"
#include "shell/clipboard_format_model.h"

class QCheckBox;
class QGroupBox;
class QSpinBox;

namespace phrasel {

class TFormChooseClipboardFormat : public TProgramDialog {
    Q_OBJECT
public:
    explicit TFormChooseClipboardFormat(QWidget* parent = nullptr);

    // Shows the dialog modally; true on OK, with the choices stored.
    bool Execute();
    // The showing without the modal loop: the controls take the stored choices.
    void Load();

    TClipboardFormatModel& Model() { return fModel; }

    QGroupBox* AdvOfficeCheckGroupIncludes = nullptr;
    // By item: "picture of selected area", "editable text", "number column", "heading row".
    std::array<QCheckBox*, kClipboardItems> Items{};
    QSpinBox* ElSpinEdit1 = nullptr;

private:
    void ItemClicked();
    void OkClicked();

    TClipboardFormatModel fModel;
};

} // namespace phrasel
