#pragma once
// The set-column editor: a window over TSetColumnEditModel (grid/small_grid_dialogs.h). The value
// combo offers the earlier values of the history; a colour dragged from the web-colour list onto
// the combo (only that list is accepted as a source) gives the combo that colour and makes the
// colour the value. Enter in the combo or OK closes with OK; Cancel or closing with Cancel.

#include <QComboBox>
#include <QListWidget>

#include "grid/small_grid_dialogs.h"
#include "ui/small_grid_form.h"

class QPushButton;

namespace phrasel {

// The value combo: takes drops from its colour list only.
class TSetValueCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TSetValueCombo(QWidget* parent = nullptr);
    // The list whose items may be dropped here.
    QListWidget* ColourSource = nullptr;
    // A colour item of the list was dropped.
    std::function<void(int32_t index)> OnColourDropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool Accepts(const QDropEvent* event) const;
};

class TFormSetColumnEdit : public TSmallGridForm {
    Q_OBJECT
public:
    explicit TFormSetColumnEdit(QWidget* parent = nullptr);

    // The history of the user's read/write folder into the combo (first use only); false with
    // the reason when the file exists but could not be read.
    bool LoadHistory(UnicodeString* error = nullptr);
    bool LoadHistoryFrom(UnicodeStringView folder, UnicodeString* error = nullptr);
    // ColourChanged := false and the combo takes the style's control colour.
    void ClearColourChanged();
    // The colour of the web-colour list's item index dropped on the combo.
    void DropColour(int32_t index);
    // Shows the editor modally; true on OK, with the combo's text in the model and a typed value
    // in the history (a failed save of the history is reported, the answer stays OK).
    bool ExecuteSetColumnEdit();

    TSetColumnEditModel& Model() { return fModel; }

    TSetValueCombo* ComboValue = nullptr;
    QListWidget* ListWebColours = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnHelp = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void ShowHistory();
    void ShowComboColour();
    void AcceptValue();

    TSetColumnEditModel fModel;
};

} // namespace phrasel
