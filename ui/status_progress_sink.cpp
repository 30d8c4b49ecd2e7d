/*
 * Routes each progress report to one of two places: the status-bar panels, or the stored progress
 * record followed by a code for the controller. Report makes the choice anew each time, so binding
 * a bar or adding panels takes effect with the next report. Hiding takes no such choice and serves
 * both sides, and errors go to a message box whatever the mode. The hooks are optional and are
 * tested before each call.
 */
#include "ui/status_progress_sink.h"

#include <string>

#include "platform/settings_library.h"

namespace phrasel {

namespace {

// The digits and the minus sign are plain ASCII, so widening them one by one is enough. Nothing is
// clamped: 42 gives "42%" and 130 gives "130%".
UnicodeString PercentText(int32_t percent) {
    const std::string digits = std::to_string(percent);
    UnicodeString text(digits.begin(), digits.end());
    text += u'%';
    return text;
}

} // namespace

int32_t ControllerCodeForProgress(TProgressKind kind) {
    switch (kind) {
    case TProgressKind::ThisPercent:
        return 6104;
    case TProgressKind::OverallPercent:
        return 6105;
    case TProgressKind::ShortMessage:
        return 6113;
    case TProgressKind::LongMessage:
        return 6106;
    case TProgressKind::Show:
        return 6100;
    case TProgressKind::RunningWords:
        return 6108;
    case TProgressKind::Memory:
        return 6101;
    case TProgressKind::ClearAll:
        return 6112;
    case TProgressKind::ClearBars:
        return 6111;
    // Error kinds have no code; Report takes 0 to mean that nothing is posted.
    default:
        return 0;
    }
}

bool TStatusBarProgressSink::InToolMode(TShellOrTool mode) const {
    // A bound bar without panels counts as no bar, because panel writes would vanish silently; the
    // report then goes the controller's way.
    return mode == TShellOrTool::Tool && fBar && fBar->Count() > 0;
}

void TStatusBarProgressSink::Report(TProgressKind kind, const tProgressParams& params, TShellOrTool mode) {
    if (InToolMode(mode)) {
        WriteToPanels(kind, params);
        return;
    }
    // Stored before the code is posted, as the code carries no data and the record must already be
    // current when it arrives. It is stored even when nothing is posted.
    SetProgressParams(params);
    const int32_t code = ControllerCodeForProgress(kind);
    if (code != 0 && PostToController)
        PostToController(code);
}

// Called only after InToolMode, so fBar is not null here. A bar with fewer panels than a report
// needs just drops that text.
void TStatusBarProgressSink::WriteToPanels(TProgressKind kind, const tProgressParams& params) {
    switch (kind) {
    case TProgressKind::ThisPercent:
        SetStatusPanelText(fBar, PercentText(params.ThisPercent()), kPanelThisPercent);
        break;
    case TProgressKind::OverallPercent:
        SetStatusPanelText(fBar, PercentText(params.OverallPercent()), kPanelOverallPercent);
        break;
    case TProgressKind::ShortMessage:
        SetStatusPanelText(fBar, params.ShortMessage(), kPanelShortMessage);
        break;
    case TProgressKind::LongMessage:
        SetStatusPanelText(fBar, params.LongMessage(), kPanelLongMessage);
        break;
    case TProgressKind::ClearAll:
        SetStatusPanelText(fBar, u"0%", kPanelThisPercent);
        SetStatusPanelText(fBar, u"0%", kPanelOverallPercent);
        SetStatusPanelText(fBar, u"", kPanelLongMessage);
        SetStatusPanelText(fBar, u"", kPanelShortMessage);
        break;
    case TProgressKind::ClearBars:
        SetStatusPanelText(fBar, u"0%", kPanelThisPercent);
        SetStatusPanelText(fBar, u"0%", kPanelOverallPercent);
        break;
    default:
        break;
    }
}

void TStatusBarProgressSink::Hide(TShellOrTool) {
    if (PostToController)
        PostToController(kControllerCodeHide);
    // SetStatusPanelText throws on a null bar, and hiding has to work without one.
    if (fBar)
        SetStatusPanelText(fBar, u"", kPanelGridStatus);
    if (BringToFront)
        BringToFront();
}

void TStatusBarProgressSink::ReportError(TProgressKind kind, UnicodeStringView message) {
    ShowProgressErrorBox(kind, message);
    // The halt comes after the box, so the message is put up before the program ends; an ordinary
    // error returns to the caller.
    if (kind == TProgressKind::FatalError && Halt)
        Halt();
}

} // namespace phrasel
