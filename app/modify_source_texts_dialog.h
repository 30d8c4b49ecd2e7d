#pragma once
// "Modify Source Texts" (TFormModifySourceTexts): the window over TModifySourceTextsModel
// (shell/modify_source_texts_model.h), in three pages: "Set" (insert each line's Set value as a
// user tag), "Search-phrase" (mark the search phrase: its spaces replaced, a tag in front) and
// "Undo" (the logged changes, checked for undoing, selectable by initials or by date stamp).
// OK on the Set or Search-phrase page, or Undo on the Undo page, closes the dialog with OK; the
// caller then reads Modification_Wanted. Made once and reused; it has its own button on the task
// bar.

#include <functional>

#include "shell/modify_source_texts_model.h"
#include "ui/small_grid_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace phrasel {

class TFormModifySourceTexts : public TSmallGridForm {
    Q_OBJECT
public:
    // log_name: the modification log (the user's read/write folder's when empty).
    explicit TFormModifySourceTexts(UnicodeStringView log_name = {}, QWidget* parent = nullptr);

    // Stores the kind and shows its page; the Undo page lists the log.
    void SetModification_Wanted(TModifySourceTexts kind);
    TModifySourceTexts Modification_Wanted() const { return fModel.Modification_Wanted(); }

    // Shows the dialog modally; true when it closed with OK.
    bool Execute();
    // The caller's work after OK (the list's ModifySourceTexts, or the count undone), never
    // below 0.
    int32_t Modifications(TQBBaseList& list);

    TModifySourceTextsModel& Model() { return fModel; }
    // The Undo page's list from the model.
    void ShowUndoList();

    // Asks for the date and time of the changes to select; an empty stamp when cancelled. The
    // default shows a calendar; tests answer it.
    std::function<UnicodeString(UnicodeStringView current_stamp)> AskStamp;

    QTabWidget* PageControl1 = nullptr;
    QLineEdit* ElEditInitialsSET = nullptr;
    QCheckBox* ElCheckBoxDateSET = nullptr;
    QPushButton* ElPopupButtonSET = nullptr;
    QLineEdit* ElEditSW = nullptr;
    QLineEdit* ElEditInitialsSW = nullptr;
    QCheckBox* ElCheckBoxDateSW = nullptr;
    QPushButton* ElPopupButtonSW = nullptr;
    QLabel* ElLabel4 = nullptr;
    QListWidget* ElListBoxUndo = nullptr;
    QCheckBox* ElCheckBoxUndoInitials = nullptr;
    QLineEdit* ElEditUndoInitials = nullptr;
    QCheckBox* ElCheckBoxUndoDate = nullptr;
    QPushButton* ElPopupButtonUndo = nullptr;

private:
    void TakeControls();
    void ShowControls();
    void PageChanged(int index);
    void UndoClicked();
    void TakeChecks();

    TModifySourceTextsModel fModel;
    bool fShowing = false;
};

} // namespace phrasel
