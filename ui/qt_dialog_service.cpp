/*
 * Answers the program's dialog requests with Qt message boxes and an input dialog, and opens files
 * with the desktop's programs. A message request becomes a QMessageBox in BuildMessageBox, Run
 * shows it until a button with an answer is chosen or the box is closed, and AnswerOfButton turns
 * the button into the result. The kButtons table links both directions, so a button added there is
 * built and answered alike. Files are checked by MayOpenWithDesktop before the desktop is asked to
 * open them.
 */
#include "ui/qt_dialog_service.h"

#include <sys/stat.h>

#include <filesystem>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "grid/cell_painting.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "ui/qt_strings.h"
#include "ui/stylable_form.h"

namespace phrasel {

namespace {

// One row per button. An answer of None marks a button that does not end the dialog; such a button
// is never the default or the escape button.
struct TButtonKind {
    TMsgDlgButtons flag;
    QMessageBox::StandardButton standard;
    TModalResult answer;
    const char* object_name;
};

// In the order in which the first button is chosen as the default.
constexpr TButtonKind kButtons[] = {
    {mbYes, QMessageBox::Yes, TModalResult::Yes, "buttonYes"},
    {mbNo, QMessageBox::No, TModalResult::No, "buttonNo"},
    {mbOK, QMessageBox::Ok, TModalResult::OK, "buttonOK"},
    {mbCancel, QMessageBox::Cancel, TModalResult::Cancel, "buttonCancel"},
    {mbHelp, QMessageBox::Help, TModalResult::None, "buttonHelp"},
};

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning:
        return QMessageBox::Warning;
    case TMsgDlgType::Error:
        return QMessageBox::Critical;
    case TMsgDlgType::Information:
        return QMessageBox::Information;
    case TMsgDlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QWidget* OwnerWidget(TTMSStylableForm* owner) {
    return owner;
}

// Measures with one font's metrics, whatever font it is asked for.
class TMetricsMeasurer : public TTextMeasurer {
public:
    explicit TMetricsMeasurer(const QFontMetrics& metrics) : fMetrics(metrics) {}
    TTextSize Measure(const TDrawFont&, UnicodeStringView text) const override {
        return TTextSize{fMetrics.horizontalAdvance(ToQString(text)), fMetrics.height()};
    }

private:
    // A reference: the metrics must outlive the measurer.
    const QFontMetrics& fMetrics;
};

// Help does not count, so Yes, No and Help give 2.
int32_t AnswerButtonCount(TMsgDlgButtons buttons) {
    int32_t n = 0;
    for (const TButtonKind& kind : kButtons)
        if ((buttons & kind.flag) && kind.answer != TModalResult::None)
            ++n;
    return n;
}

} // namespace

// A question with a single answer is no choice: a Confirmation with only OK gets the information
// icon and caption. No answers at all counts too, as BuildMessageBox then adds OK.
TMsgDlgType ShownTypeOf(const TDialogRequest& request) {
    if (request.Type == TMsgDlgType::Confirmation && AnswerButtonCount(request.Buttons) <= 1)
        return TMsgDlgType::Information;
    return request.Type;
}

// Breaks the text at its own line ends first, then wraps each paragraph to kMessageTextChars
// average characters in the given font.
UnicodeString WrappedMessageText(UnicodeStringView text, const QFontMetrics& metrics) {
    const int32_t width = kMessageTextChars * metrics.averageCharWidth();
    const TMetricsMeasurer measurer(metrics);
    UnicodeString out;
    size_t start = 0;
    for (;;) {
        // Without a further line end, find gives npos, and the minimum turns that into the end of
        // the text.
        const size_t end = std::min(text.find(u'\n', start), text.size());
        UnicodeStringView paragraph = text.substr(start, end - start);
        // A text with CR LF line ends would otherwise keep the CR at the end of each paragraph.
        if (!paragraph.empty() && paragraph.back() == u'\r')
            paragraph.remove_suffix(1);
        const std::vector<UnicodeString> lines = WrappedLines(measurer, TDrawFont{}, paragraph, width);
        for (size_t i = 0; i < lines.size(); ++i) {
            // out is still empty after a blank first line, so start and i are tested too;
            // otherwise that line would be lost.
            if (!out.empty() || i > 0 || start > 0)
                out += u'\n';
            out += lines[i];
        }
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return out;
}

namespace {

} // namespace

UnicodeStringView CaptionOfType(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning:
        return _QBWarning;
    case TMsgDlgType::Error:
        return _QBError;
    case TMsgDlgType::Information:
        return _QBInformation;
    case TMsgDlgType::Confirmation:
        return _QBConfirm;
    }
    return {};
}

std::unique_ptr<QMessageBox> BuildMessageBox(const TDialogRequest& request, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("messageBox"));
    const TMsgDlgType shown = ShownTypeOf(request);
    box->setIcon(IconOf(shown));
    box->setWindowTitle(ToQString(request.Caption.empty() ? CaptionOfType(shown) : request.Caption));
    // Broken into lines here, so the box is as wide as its longest line, not as Qt's wrapping width.
    box->setText(ToQString(WrappedMessageText(request.Text, box->fontMetrics())));
    // Plain text, so a "<" in a file name or message is shown and not read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* default_button = nullptr;
    QPushButton* escape_button = nullptr;
    QPushButton* first_answer = nullptr;
    TMsgDlgButtons buttons = request.Buttons;
    if ((buttons & (mbYes | mbNo | mbOK | mbCancel)) == 0)
        buttons |= mbOK; // a box always has an answer
    for (const TButtonKind& kind : kButtons) {
        if (!(buttons & kind.flag))
            continue;
        QPushButton* button = box->addButton(kind.standard);
        button->setObjectName(QString::fromLatin1(kind.object_name));
        if (kind.answer == TModalResult::None)
            continue;
        if (!first_answer)
            first_answer = button;
        // The requested button is the default when the box has it, otherwise the first answer in
        // table order.
        if (kind.answer == request.DefaultButton)
            default_button = button;
        // Cancel wins over No, as it comes later in the table and replaces it: Yes and No escape
        // to No, while Yes, No and Cancel escape to Cancel. With neither, escape takes the first
        // answer.
        if (kind.answer == TModalResult::Cancel || (kind.answer == TModalResult::No && !escape_button))
            escape_button = button;
    }
    // A box that only tells (no choice) and whose one answer is Cancel reads OK; it still
    // answers Cancel, as the request asked.
    if (request.Type != TMsgDlgType::Confirmation && (buttons & (mbYes | mbNo | mbOK | mbCancel)) == mbCancel) {
        // Only the text and object name change. The button is still the box's standard Cancel,
        // which is what AnswerOfButton looks up.
        QAbstractButton* cancel = box->button(QMessageBox::Cancel);
        cancel->setText(box->tr("OK"));
        cancel->setObjectName(QStringLiteral("buttonOK"));
    }
    box->setDefaultButton(default_button ? default_button : first_answer);
    box->setEscapeButton(escape_button ? escape_button : first_answer);
    return box;
}

TModalResult AnswerOfButton(const QMessageBox& box, const QObject* button) {
    for (const TButtonKind& kind : kButtons)
        if (button && box.button(kind.standard) == button)
            return kind.answer;
    return TModalResult::None;
}

TModalResult TQtDialogService::Run(const TDialogRequest& request) {
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request, OwnerWidget(request.Owner));
    for (;;) {
        box->exec();
        const TModalResult answer = AnswerOfButton(*box, box->clickedButton());
        if (answer != TModalResult::None)
            return answer;
        // Help also ends exec(), so the same box is shown again afterwards, with or without a
        // ShowHelp handler.
        if (box->clickedButton() && box->clickedButton() == box->button(QMessageBox::Help)) {
            if (ShowHelp)
                ShowHelp(request.HelpContext);
            continue;
        }
        // Closed without a button (the window closed): the escape answer.
        return AnswerOfButton(*box, box->escapeButton());
    }
}

void TQtDialogService::ShowMessage(const TDialogRequest& request) {
    (void)Run(request);
}

TModalResult TQtDialogService::Confirm(const TDialogRequest& request) {
    return Run(request);
}

// value is the starting text and is overwritten only on OK; after a cancel it is unchanged.
bool TQtDialogService::AskForValue(const TValueRequest& request, UnicodeString& value) {
    QInputDialog dialog(OwnerWidget(request.Owner));
    dialog.setObjectName(QStringLiteral("valueDialog"));
    dialog.setWindowTitle(ToQString(request.Caption));
    dialog.setLabelText(ToQString(request.Prompt));
    dialog.setTextValue(ToQString(value));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = FromQString(dialog.textValue());
    return true;
}

bool MayOpenWithDesktop(UnicodeStringView file_name, UnicodeString* reason) {
    const std::filesystem::path path = PathFromUnicode(file_name);
    struct stat info {};
    // stat follows links, so a link is judged by its target. A failure of any kind is reported as
    // a file not found.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        SetError(reason, Format(_QBCouldnTFindFileS, {file_name}));
        return false;
    }
    const bool folder = S_ISDIR(info.st_mode);
    // One execute bit is enough: a file with mode 0755 is refused and one with 0644 passes. On
    // folders these bits mean that they may be entered, so folders are left out.
    const bool runnable = !folder && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    // A desktop entry can start a command without an execute bit, so it is recognised by its name.
    // The length test keeps the subtraction from wrapping on names shorter than eight characters.
    const bool desktop_entry = file_name.size() >= 8 && file_name.substr(file_name.size() - 8) == u".desktop";
    if ((!folder && !S_ISREG(info.st_mode)) || runnable || desktop_entry) {
        SetError(reason, Format(_QBWillNotOpenProgramX, {file_name}));
        return false;
    }
    return true;
}

bool TQtDialogService::OpenWithAssociatedProgram(UnicodeStringView file_name) {
    if (!MayOpenWithDesktop(file_name, nullptr))
        return false;
    // fromLocalFile encodes characters such as "#" that would otherwise be read as part of the
    // URL's syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(file_name)));
}

} // namespace phrasel
