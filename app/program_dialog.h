#pragma once
// The base of the program's dialogs: a small grid form (modal Execute, help through OnHelp with
// the form's topic, the language font of the text settings) whose buttons are a QDialogButtonBox
// with OK, Cancel and Help in the desktop's order. OK runs the dialog's own check, which finishes
// the dialog or keeps it open; Cancel, Escape and closing finish it with false.

#include <functional>

#include "ui/small_grid_form.h"

class QDialogButtonBox;
class QPushButton;

namespace phrasel {

class TProgramDialog : public TSmallGridForm {
    Q_OBJECT
public:
    explicit TProgramDialog(QWidget* parent = nullptr);

    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

protected:
    // The button box, made once; ok_clicked is what OK does.
    QDialogButtonBox* MakeButtonBox(std::function<void()> ok_clicked);
};

} // namespace phrasel
