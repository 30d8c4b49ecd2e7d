/*
 * Speaks a line of text or a grid cell and returns when the speech has ended. Both SpeakALine
 * overloads end in one path: refuse an empty line, ask the speaker whether it has an engine, then
 * either show a message box or hand the text over. The Qt speaker opens its engine on the first
 * question and blocks in a local event loop while speaking.
 */
#include "ui/speaker.h"

#include "grid/grid_printing.h"
#include "grid/result_grid.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

#ifdef PHRASEL_HAVE_SPEECH
#include <QEventLoop>
#include <QTextToSpeech>
#include <QTimer>

#include "ui/qt_strings.h"
#endif

namespace phrasel {

#ifdef PHRASEL_HAVE_SPEECH
TQtSpeaker::TQtSpeaker() = default;
TQtSpeaker::~TQtSpeaker() = default;

void TQtSpeaker::Open() {
    if (fOpened)
        return;
    // Set before the attempt, so a missing or failing engine is looked for once and later calls
    // find fSpeech still null.
    fOpened = true;
    if (QTextToSpeech::availableEngines().isEmpty())
        return;
    fSpeech = std::make_shared<QTextToSpeech>();
    if (fSpeech->state() == QTextToSpeech::Error)
        fSpeech.reset();
}

bool TQtSpeaker::Available() {
    Open();
    return fSpeech != nullptr;
}

void TQtSpeaker::Say(UnicodeStringView text) {
    if (!Available())
        return;
    QEventLoop loop;
    QObject::connect(fSpeech.get(), &QTextToSpeech::stateChanged, &loop, [&loop](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Ready || state == QTextToSpeech::Error)
            loop.quit();
    });
    fSpeech->say(ToQString(text));
    // Entered only while speech is under way: had it already ended, the signal that quits the loop
    // would have passed and the wait would not finish.
    if (fSpeech->state() == QTextToSpeech::Speaking)
        loop.exec();
}
#else
// Built without Qt TextToSpeech: there is never an engine.
TQtSpeaker::TQtSpeaker() = default;
TQtSpeaker::~TQtSpeaker() = default;
void TQtSpeaker::Open() {
    fOpened = true;
}
bool TQtSpeaker::Available() {
    return false;
}
void TQtSpeaker::Say(UnicodeStringView) {}
#endif

bool SpeakALine(UnicodeStringView line, TSpeaker& speaker, TTMSStylableForm* owner) {
    // Tested before the engine, so an empty cell brings up no message box even where speech is
    // missing.
    if (line.empty())
        return false;
    if (!speaker.Available()) {
        TDialogRequest request;
        request.Owner = owner;
        request.Type = TMsgDlgType::Information;
        request.Text = UnicodeString(_QBNoSpeechEngine);
        FormCentredMessageDlg(request);
        return false;
    }
    speaker.Say(line);
    return true;
}

bool SpeakALine(TQBAdvStringGrid& grid, int32_t C, int32_t R, TSpeaker& speaker) {
    return SpeakALine(SpokenCellText(grid, C, R), speaker, grid.OwnerForm);
}

} // namespace phrasel
