/*
 * Carries progress and errors from working code to the installed sink. A setter on TProgressClass
 * writes its value into the record fparams, then ReportProgress passes the whole record along with
 * a kind, so the sink sees the current values each time. Hidden drops progress but not errors. The
 * shared object and the sink live in State() and serve the main thread; a worker gets its own
 * object and no sink. A job calls ClearAllAndShow first, which resets Hidden and the old record.
 */
#include "platform/progress.h"

#include <algorithm>
#include <limits>

#include "platform/dialogs.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

const TUnitQuitLogger kQuitLog(u"progress");

struct ProgressState {
    TProgressClass progress;
    std::unique_ptr<TProgressSink> sink;
};

ProgressState &State() {
    static ProgressState state;
    return state;
}

int32_t ClampPercent(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 100));
}

} // namespace

// Rounds down, so 199 of 200 is 99, and 100 appears only once position reaches out_of.
int32_t PercentOf(int64_t position, int64_t out_of) {
    if (out_of <= 0)
        return 0;
    if (position <= 0)
        return 0;
    if (position >= out_of)
        return 100;
    // 128 bits: position * 100 does not fit 64 bits for the largest counts.
    return ClampPercent(static_cast<int64_t>(static_cast<__int128>(position) * 100 / out_of));
}

// Answers a view into text, so the caller's buffer must outlive it. With a limit of 200 and a pair
// at indexes 199 and 200, it keeps 199 units.
UnicodeStringView CutToCodeUnits(UnicodeStringView text, size_t max_units) {
    if (text.size() <= max_units)
        return text;
    size_t n = max_units;
    // A high surrogate as the last kept unit would lose its partner.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 && text[n] <= 0xDFFF)
        --n;
    return text.substr(0, n);
}

void TProgressClass::ClearAllAndShow(TProgressPoint centre, TShellOrTool aShellOrTool) {
    AtShellOrTool = aShellOrTool;
    // Must come before the ClearAll report, which is dropped while Hidden is true. The Show report
    // still carries the previous job's record.
    Show(aShellOrTool);
    fparams = tProgressParams{};
    fparams.SetCentre(centre);
    ReportProgress(TProgressKind::ClearAll);
}

void TProgressClass::Show(TShellOrTool aShellOrTool) {
    AtShellOrTool = aShellOrTool;
    Hidden = false;
    ReportProgress(TProgressKind::Show);
}

void TProgressClass::Hide() {
    if (TProgressSink *sink = ProgressSink())
        sink->Hide(AtShellOrTool);
    Hidden = true;
}

void TProgressClass::ThisPercent(int32_t value) {
    value = ClampPercent(value);
    // Compared after clamping, so 150 following 100 reports nothing. The value is stored while
    // hidden too; Show then hands it over with the record.
    if (value == fparams.ThisPercent())
        return;
    fparams.SetThisPercent(value);
    ReportProgress(TProgressKind::ThisPercent);
}

void TProgressClass::OverallPercent(int32_t value) {
    value = ClampPercent(value);
    if (value == fparams.OverallPercent())
        return;
    fparams.SetOverallPercent(value);
    ReportProgress(TProgressKind::OverallPercent);
}

void TProgressClass::ClearBarsOnly() {
    ThisPercent(0);
    OverallPercent(0);
}

void TProgressClass::ProgressShortMessage(UnicodeStringView text) {
    fparams.SetShortMessage(CutToCodeUnits(text, kProgressTextMax));
    ReportProgress(TProgressKind::ShortMessage);
}

void TProgressClass::ProgressShortMessageOutOf(UnicodeStringView text, int64_t position, int64_t out_of) {
    ProgressShortMessage(text);
    // PercentOf would answer 0 for an unknown total and so reset the bar; the test leaves it where
    // it is.
    if (out_of > 0)
        ThisPercent(PercentOf(position, out_of));
}

void TProgressClass::ProgressLongMessage(UnicodeStringView text) {
    fparams.SetLongMessage(CutToCodeUnits(text, kProgressTextMax));
    ReportProgress(TProgressKind::LongMessage);
}

void TProgressClass::RunningWords(int64_t value) {
    fparams.SetRunningWords(static_cast<int32_t>(std::clamp<int64_t>(
        value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    ReportProgress(TProgressKind::RunningWords);
}

void TProgressClass::Memory() {
    ReportProgress(TProgressKind::Memory);
}

void TProgressClass::ShowError(UnicodeStringView message) {
    ReportError(TProgressKind::Error, message);
}

void TProgressClass::FatalError(UnicodeStringView message) {
    ReportError(TProgressKind::FatalError, message);
    // Reached only if ReportError returns; a sink may end the program first.
    SetPanicMode(3);
}

void TProgressClass::ReportProgress(TProgressKind kind) {
    MyYieldProcess();
    // Tested after the yield, so a Hide during it already stops this report.
    if (Hidden)
        return;
    if (TProgressSink *sink = ProgressSink())
        sink->Report(kind, fparams, AtShellOrTool);
    MyYieldProcess();
}

// Errors are not progress: they reach the user while the display is hidden too.
void TProgressClass::ReportError(TProgressKind kind, UnicodeStringView message) {
    MyYieldProcess();
    const UnicodeStringView cut = CutToCodeUnits(message, kProgressTextMax);
    fparams.SetLongMessage(cut);
    if (TProgressSink *sink = ProgressSink())
        sink->ReportError(kind, cut);
    else
        ShowProgressErrorBox(kind, cut);
    MyYieldProcess();
}

void ShowProgressErrorBox(TProgressKind kind, UnicodeStringView message) {
    TDialogRequest request;
    request.Caption = UnicodeString(kind == TProgressKind::FatalError ? _QBHalting : _QBError);
    request.Text = UnicodeString(message);
    request.Type = TMsgDlgType::Warning;
    request.Buttons = mbOK;
    FormCentredMessageDlg(request);
}

// The reference belongs to the calling thread: don't pass it from a worker to another thread.
TProgressClass &ProgressObject() {
    if (OnWorkerThread()) {
        // A worker's reports go nowhere: the main thread reports the run.
        thread_local TProgressClass worker_progress;
        return worker_progress;
    }
    return State().progress;
}

std::unique_ptr<TProgressSink> SetProgressSink(std::unique_ptr<TProgressSink> sink) {
    // After the swap the parameter holds the old sink, whose ownership passes to the caller. A
    // null argument removes the sink.
    std::swap(State().sink, sink);
    return sink;
}

TProgressSink *ProgressSink() {
    if (OnWorkerThread())
        return nullptr;
    return State().sink.get();
}

void TRecordingProgressSink::Report(TProgressKind kind, const tProgressParams &params, TShellOrTool mode) {
    // Texts and numbers are copied, as params refers to the live record that later reports change.
    Entries.push_back({kind, mode, params.ThisPercent(), params.OverallPercent(), params.RunningWords(),
                       params.ShortMessage(), params.LongMessage()});
}

void TRecordingProgressSink::Hide(TShellOrTool mode) {
    Entries.push_back({kHideKind, mode, 0, 0, 0, {}, {}});
}

void TRecordingProgressSink::ReportError(TProgressKind kind, UnicodeStringView message) {
    Entries.push_back({kind, TShellOrTool::Controller, 0, 0, 0, {}, UnicodeString(message)});
}

std::vector<TRecordingProgressSink::TEntry> TRecordingProgressSink::OfKind(TProgressKind kind) const {
    std::vector<TEntry> found;
    for (const TEntry &e : Entries)
        if (e.Kind == kind)
            found.push_back(e);
    return found;
}

void ResetProgressForTests() {
    // Assigned in place, so references from ProgressObject() on the main thread stay valid. A
    // worker's own object is not reset.
    State().progress = TProgressClass{};
    State().sink.reset();
}

} // namespace phrasel
