/*
 * Sends progress reports either to the status bar's own sink or into the settings record, followed
 * by a message to the controller. Report makes that choice on each call, whereas Hide addresses
 * both outlets and ReportError looks only at whether a status bar sink exists. The list loading
 * methods at the end report through ProgressObject(): the line count set first becomes the total
 * for later percentages.
 */
#include "shell/link_progress.h"

#include <algorithm>

#include "platform/lemmatiser.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/controller_link.h"

namespace phrasel {

std::optional<uint16_t> ProgressCodeOf(TProgressKind kind) {
    switch (kind) {
    case TProgressKind::ThisPercent:
        return tc_progress_this_percent;
    case TProgressKind::OverallPercent:
        return tc_progress_overall_percent;
    case TProgressKind::ShortMessage:
        return tc_progress_short_message;
    case TProgressKind::LongMessage:
        return tc_progress_long_message;
    case TProgressKind::Show:
        return tc_progress_show;
    case TProgressKind::RunningWords:
        return tc_progress_running_words;
    case TProgressKind::Memory:
        return tc_progress_memory;
    case TProgressKind::ClearAll:
        return tc_progress_clear_all;
    case TProgressKind::ClearBars:
        return tc_progress_clear_bars;
    case TProgressKind::Error:
    // Error kinds have no code, so Report stores their parameters but posts nothing.
    case TProgressKind::FatalError:
        break;
    }
    return std::nullopt;
}

TLinkProgressSink::TLinkProgressSink(std::unique_ptr<TProgressSink> status_bar,
                                     std::function<bool()> status_bar_usable)
    : fStatusBar(std::move(status_bar)), fStatusBarUsable(std::move(status_bar_usable)) {}

bool TLinkProgressSink::StatusBarShows(TShellOrTool mode) const {
    // The empty test comes first because calling an empty std::function throws; without a callback
    // the status bar counts as usable.
    return mode == TShellOrTool::Tool && fStatusBar && (!fStatusBarUsable || fStatusBarUsable());
}

void TLinkProgressSink::Report(TProgressKind kind, const tProgressParams& params, TShellOrTool mode) {
    if (StatusBarShows(mode)) {
        fStatusBar->Report(kind, params, mode);
        return;
    }
    // The record is stored before the code is posted, so a controller reacting to the message
    // finds the new parameters.
    SetProgressParams(params);
    if (const std::optional<uint16_t> code = ProgressCodeOf(kind))
        PostToController(*code);
}

void TLinkProgressSink::Hide(TShellOrTool mode) {
    PostToController(tc_progress_hide);
    if (fStatusBar)
        fStatusBar->Hide(mode);
}

void TLinkProgressSink::ReportError(TProgressKind kind, UnicodeStringView message) {
    if (fStatusBar)
        fStatusBar->ReportError(kind, message);
    else
        ShowProgressErrorBox(kind, message);
}

void TListLoadProgress::SetNLines(int32_t n, UnicodeStringView what) {
    // An empty list is kept as 1 line, so PercentOf never gets a total of 0.
    fLines = std::max(n, 1);
    ProgressObject().ClearBarsOnly();
    ProgressObject().ProgressLongMessage(Format(_QBLoadingX, {what}));
    MyYieldProcess();
}

void TListLoadProgress::ShowDLLProgress(int32_t n) {
    // Yielding before panic_mode() is read lets a stop requested in a pending message cancel the
    // load on this callback instead of the next.
    MyYieldProcess();
    if (panic_mode() != 0) {
        CancelOne(fTool);
        return;
    }
    ProgressObject().ThisPercent(PercentOf(n, fLines));
}

} // namespace phrasel
