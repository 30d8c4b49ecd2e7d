#pragma once
// Where progress reports go. TLinkProgressSink is the sink the program installs
// (SetProgressSink): in the tool's own mode, and while a status bar with panels is bound, it
// hands reports to the status bar's sink (ui/); otherwise (the controller mode, which concordance
// runs use) it hands the 832-byte record to the settings library (SetProgressParams) and posts
// the report's code to the controller. With no controller nothing is posted; the record is
// handed over all the same.
//
// TListLoadProgress turns the lemmatiser's callbacks while a lemma, match or stop list loads into
// progress: the number of lines first, then the lines done.

#include <functional>
#include <memory>
#include <optional>

#include "platform/progress.h"
#include "platform/types.h"

namespace phrasel {

// The controller code of a report kind: 6104 this percent, 6105 overall, 6113 short message,
// 6106 long message, 6100 show, 6108 running words, 6101 memory, 6112 clear all, 6111 clear
// bars; none for the other kinds.
std::optional<uint16_t> ProgressCodeOf(TProgressKind kind);

class TLinkProgressSink : public TProgressSink {
public:
    // status_bar: the sink of the tool's own status bar (none: every report goes the controller's
    // way); status_bar_usable: whether it has panels now (none: always).
    explicit TLinkProgressSink(std::unique_ptr<TProgressSink> status_bar = nullptr,
                               std::function<bool()> status_bar_usable = {});

    void Report(TProgressKind kind, const tProgressParams& params, TShellOrTool mode) override;
    // Posts 6107 to the controller, then hides the status bar's display.
    void Hide(TShellOrTool mode) override;
    // The status bar's sink shows errors when there is one, else the warning box.
    void ReportError(TProgressKind kind, UnicodeStringView message) override;

private:
    bool StatusBarShows(TShellOrTool mode) const;

    std::unique_ptr<TProgressSink> fStatusBar;
    std::function<bool()> fStatusBarUsable;
};

class TListLoadProgress {
public:
    explicit TListLoadProgress(TToolType tool) : fTool(tool) {}

    // The list has n lines (at least 1 is kept): clears the bars and shows "Loading <what>" as
    // the long message.
    void SetNLines(int32_t n, UnicodeStringView what);
    // n lines are done: this percent, in 64 bits. When the stop level is not 0, cancels the
    // tool's load instead.
    void ShowDLLProgress(int32_t n);

    int32_t DLLN_Lines() const { return fLines; }

private:
    TToolType fTool;
    int32_t fLines = 1;
};

} // namespace phrasel
