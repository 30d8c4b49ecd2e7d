#pragma once
// "Delete If ...": a window over TDeleteIfModel (grid/small_grid_dialogs.h). The edit holds the
// text the rows must contain, the combo the column it is looked for in; OK closes the dialog
// with the choice in the model. Made once and kept, so the text persists between uses.

#include "grid/small_grid_dialogs.h"
#include "ui/small_grid_form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace phrasel {

class TFormDeleteIf : public TSmallGridForm {
    Q_OBJECT
public:
    explicit TFormDeleteIf(QWidget* parent = nullptr);

    // The combo offers the list's visible columns, aColumn chosen (the model's SetTheHeaders).
    void SetTheHeaders(int32_t aColumn, TQBBaseDataClass* AList);
    // Shows the dialog modally; true on OK, with the edit's text in the model.
    bool ExecuteDeleteIf();

    TDeleteIfModel& Model() { return fModel; }

    QLineEdit* EditLineContains = nullptr;
    QComboBox* ComboColumn = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

private:
    TDeleteIfModel fModel;
};

} // namespace phrasel
