#pragma once
// "Change language": a window over TLanguageChangeModel (grid/small_grid_dialogs.h). "Existing"
// shows the grid's language, "Alternatives" the user's favourite languages; "Change" is enabled
// once a language is chosen, and posts the chosen index to the controller (OnChange) before the
// dialog closes with OK.

#include <functional>

#include "grid/small_grid_dialogs.h"
#include "ui/small_grid_form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace phrasel {

class TFormLangChange : public TSmallGridForm {
    Q_OBJECT
public:
    explicit TFormLangChange(QWidget* parent = nullptr);

    // The alternatives become the TAB-separated names, the text settings' language chosen when
    // it is among them.
    void SetAlternatives(UnicodeStringView names);
    // The same, choosing current_name.
    void SetAlternatives(UnicodeStringView names, UnicodeStringView current_name);
    void SetCurrentLangTo(UnicodeStringView name);

    TLanguageChangeModel& Model() { return fModel; }

    // "Change" with the chosen index; by default the coded value 1230 to the controller
    // (PostToControllerWithValue).
    std::function<void(int32_t index)> OnChange;

    QLineEdit* EditExisting = nullptr;
    QComboBox* ComboAlternatives = nullptr;
    QPushButton* BtnChange = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

private:
    void ShowChoice();

    TLanguageChangeModel fModel;
};

} // namespace phrasel
