#pragma once
// The dialog service of the window: every box of the program (platform/dialogs.h) as a Qt message
// box centred over its owner form, value requests as an input dialog, and opening a file through
// the desktop's opener.
//
// A box has the buttons of the request (object names "buttonYes", "buttonNo", "buttonOK",
// "buttonCancel", "buttonHelp"), one default button (the request's, else the first of Yes, No, OK,
// Cancel), Cancel or else No as the escape answer, and the icon and caption of what it says
// (ShownTypeOf). Its text is broken into lines of at most kMessageTextChars average characters, so
// the box is as wide as its text. Help shows the box's help topic through ShowHelp and leaves the
// box open: it is never an answer.
//
// Opening a file goes to QDesktopServices with a local file URL, never through a command line;
// a file that could be run (any execute permission, or a desktop entry) is not opened.

#include <functional>
#include <memory>

#include "platform/dialogs.h"

class QFontMetrics;
class QMessageBox;
class QObject;
class QWidget;

namespace phrasel {

// The widest line of a box's text, in average characters of its font.
inline constexpr int32_t kMessageTextChars = 48;
// The type a box is shown as: a confirmation that offers no choice (one answer button) only tells,
// so it shows as information; any other request as its own type.
TMsgDlgType ShownTypeOf(const TDialogRequest& request);
// text broken at blanks into lines of at most kMessageTextChars average characters of metrics;
// its own line breaks are kept (a word longer than a line stands alone).
UnicodeString WrappedMessageText(UnicodeStringView text, const QFontMetrics& metrics);

// The box a request is shown in, not yet shown; parent null: none (centred on the screen).
std::unique_ptr<QMessageBox> BuildMessageBox(const TDialogRequest& request, QWidget* parent);
// The answer a button of a built box stands for; None for Help or no button.
TModalResult AnswerOfButton(const QMessageBox& box, const QObject* button);
// The standard caption of a type ("Warning", "Error", "Information", "Confirm").
UnicodeStringView CaptionOfType(TMsgDlgType type);

// Whether a file may be handed to the desktop's opener: it exists, is a regular file (or a
// folder) and cannot be run. reason (may be null) says why not.
bool MayOpenWithDesktop(UnicodeStringView file_name, UnicodeString* reason);

class TQtDialogService : public TDialogService {
public:
    void ShowMessage(const TDialogRequest& request) override;
    TModalResult Confirm(const TDialogRequest& request) override;
    bool AskForValue(const TValueRequest& request, UnicodeString& value) override;
    bool OpenWithAssociatedProgram(UnicodeStringView file_name) override;

    // Shows a help topic; empty: Help does nothing but keep the box open.
    std::function<void(int32_t help_context)> ShowHelp;

private:
    TModalResult Run(const TDialogRequest& request);
};

} // namespace phrasel
