#pragma once
// The two search-and-replace dialogs.
//
// TSearchReplaceDlg: the non-modal "Search & Replace" window over TSearchReplaceController
// (grid/search_replace.h). Its controls show the controller's state; OK reads them into a choice;
// the answer buttons call the controller. It is the controller's view: a hit is shown in the
// context edit (and, when replacing, in the replacement edit, which the user may change before
// Yes), and the wait for an answer is a nested event loop that ends when a button was pressed or
// the window was hidden. The one dialog is made on first use and kept (ShowSearchReplaceDialog,
// ui/search_replace_commands.h), so the texts and the column searched persist.
//
// TFormSearchAndReplaceFilename: the small modal "Search and Replace -- filenames" dialog: a text
// to find in the source texts' file names, its replacement, and whether the path or the file name
// is meant.

#include <cstdint>
#include <functional>
#include <memory>

#include "grid/search_replace.h"
#include "ui/stylable_form.h"

class QCheckBox;
class QComboBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace phrasel {

class TSearchReplaceDlg : public TTMSStylableForm, public TSearchReplaceView {
    Q_OBJECT
public:
    explicit TSearchReplaceDlg(QWidget* parent = nullptr);
    ~TSearchReplaceDlg() override;

    TSearchReplaceController& Controller() { return fController; }

    // A new grid adapter (kept by the dialog; the grid behind it must stay while the dialog may
    // search it: the program's grids live as long as its main window) and callback; replacing
    // when replacing_too. Refused while a search runs.
    void Setup(bool replacing_too, std::unique_ptr<TSearchReplaceGrid> grid, TOnReplacementWanted OnReplace);
    // Fills the controls from the controller and shows the window at the bottom right of the
    // screen.
    void ShowDialog();
    // Fills the controls without showing (the screenshots).
    void FillControls();

    // The buttons, as a click runs them.
    void BtnOKClick();
    void BtnYesClick();
    void BtnSkipClick();
    void BtnYesAllClick();
    void BtnSkipAllClick();
    void BtnCancelClick();

    // Asked by the Help button (hidden when not set) with the dialog's help topic.
    std::function<void(int32_t)> OnHelp;

    // TSearchReplaceView.
    bool DialogVisible() const override { return isVisible(); }
    void HideDialog() override { hide(); }
    void SetOKEnabled(bool enabled) override;
    void ShowHit(const TSearchHitDisplay& hit) override;
    void WaitForAnswer(TSearchReplaceController& controller) override;
    // A hit is waiting for a button.
    bool Waiting() const { return fLoop != nullptr; }

    // The controls, for tests and the screenshots.
    QComboBox* ComboSearchFor = nullptr;
    QComboBox* ListSearchColumn = nullptr;
    QLabel* LabelReplaceWith = nullptr;
    QComboBox* ComboReplaceWith = nullptr;
    QCheckBox* CheckConfirmEach = nullptr;
    QPlainTextEdit* EditContext = nullptr;
    QLineEdit* EditReplacement = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;
    QPushButton* BtnYes = nullptr;
    QPushButton* BtnSkip = nullptr;
    QPushButton* BtnYesAll = nullptr;
    QPushButton* BtnSkipAll = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ChooseSearchText();
    void AnswerGiven();
    void SetAnswerButtonsEnabled(bool enabled);
    static void RememberText(QComboBox* combo, const QString& text);

    TSearchReplaceController fController;
    std::unique_ptr<TSearchReplaceGrid> fGrid;
    TSearchReplaceShowState fShown;
    QEventLoop* fLoop = nullptr;
};

// What the file-name dialog hands back.
struct TFilenameReplaceChoice {
    UnicodeString search;
    UnicodeString replacement;
    bool within_path_only = true;
};

class TFormSearchAndReplaceFilename : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormSearchAndReplaceFilename(QWidget* parent = nullptr);
    ~TFormSearchAndReplaceFilename() override;

    // Shows the dialog modally; true on OK, with the choice.
    bool Execute(TFilenameReplaceChoice& choice);
    // The first edit's label for the choice of path or file name.
    void UpdateLabel();
    void BtnOKClick();
    void BtnCancelClick();

    std::function<void(int32_t)> OnHelp;

    QLabel* LabelPath = nullptr;
    QLineEdit* EditPath = nullptr;
    QLabel* LabelReplacement = nullptr;
    QLineEdit* EditReplacement = nullptr;
    QGroupBox* RadioGroupWithin = nullptr;
    QRadioButton* RadioPathOnly = nullptr;
    QRadioButton* RadioFilenameOnly = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QEventLoop* fLoop = nullptr;
    bool fAccepted = false;
};

} // namespace phrasel
