#pragma once
// The base of the small grid dialogs (Delete If, Change language, the set-column editor, the
// lemma-forms window): a stylable form that can be shown modally (Execute runs an event loop
// until Finish or a close), asks for help through OnHelp, and takes the font of the text
// settings' language each time it is shown.
//
// States: hidden -> (Execute) shown, modal -> (Finish(ok) or closed) hidden, answering ok (false
// when closed). A form shown with show() instead is non-modal and Execute is never running.

#include <cstdint>
#include <functional>
#include <initializer_list>

#include <QString>

#include "ui/stylable_form.h"

class QEventLoop;
class QHBoxLayout;
class QPushButton;

namespace phrasel {

class TSmallGridForm : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TSmallGridForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    // Shows the form modally; true when it was finished with OK.
    bool Execute();
    bool Executing() const { return fLoop != nullptr; }
    // Ends a modal showing with that answer (hides a non-modal form).
    void Finish(bool ok);

    // Asked by the Help button (or F1) with the form's help topic; the button is hidden while
    // it is not set.
    std::function<void(int32_t)> OnHelp;
    int32_t HelpTopic() const { return fHelpTopic; }

protected:
    void SetHelpTopic(int32_t topic) { fHelpTopic = topic; }
    // A push button of the form with its caption and object name.
    QPushButton* NewButton(const QString& caption, const QString& name, bool is_default = false);
    // The form's "Help" button: asks for help, shown only while OnHelp is set (checked each time
    // the form is shown).
    QPushButton* NewHelpButton();
    // The form's "Cancel" button (object name BtnCancel): finishes answering false.
    QPushButton* NewCancelButton();
    // The buttons in a row, right-aligned, in the order of every dialog: the answers as given,
    // then Cancel, then Help.
    QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
    void AskForHelp();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QEventLoop* fLoop = nullptr;
    bool fAccepted = false;
    int32_t fHelpTopic = 0;
    QPushButton* fHelpButton = nullptr;
};

} // namespace phrasel
