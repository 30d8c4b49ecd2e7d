#pragma once
// The progress sink of the window: writes the progress object's reports into the status-bar
// panels in the tool's own mode, and hands the record to the settings (and a code to the
// controller, when one is linked) in the controller mode.
//
//   kind                tool's own mode (panels)                 controller code
//   0  this percent     panel 0 := "n%"                           6104
//   1  overall percent  panel 1 := "n%"                           6105
//   2  short message    panel 3 := the message                    6113
//   3  long message     panel 8 := the message                    6106
//   4  show             nothing                                   6100
//   5  running words    nothing                                   6108
//   7  memory           nothing                                   6101
//   8  clear all        panels 0 and 1 := "0%", 8 and 3 emptied   6112
//   9  clear bars       panels 0 and 1 := "0%"                    6111
//   hide                panel 2 emptied                           6107 (always posted)
// The tool's own mode needs the mode Tool, a bound status bar and at least one panel; otherwise
// the controller mode applies. Errors and fatal errors are warning boxes through the dialog
// service, captioned "Error" or "Halting"; after a fatal error the halt hook runs.

#include <cstdint>
#include <functional>

#include "platform/progress.h"
#include "ui/status_panels.h"

namespace phrasel {

// The controller's code for a report, 0 for a kind that posts nothing.
int32_t ControllerCodeForProgress(TProgressKind kind);
inline constexpr int32_t kControllerCodeHide = 6107;

class TStatusBarProgressSink : public TProgressSink {
public:
    // Binds the panels written in the tool's own mode (not owned; null: none).
    void SetProgressStatusBar(TStatusPanels* bar) { fBar = bar; }
    TStatusPanels* ProgressStatusBar() const { return fBar; }

    void Report(TProgressKind kind, const tProgressParams& params, TShellOrTool mode) override;
    void Hide(TShellOrTool mode) override;
    void ReportError(TProgressKind kind, UnicodeStringView message) override;

    // Posts a code to the controller; empty while no controller is linked (nothing is posted).
    std::function<void(int32_t code)> PostToController;
    // Brings the program's window to the front after a job.
    std::function<void()> BringToFront;
    // Ends the program after a fatal error has been shown.
    std::function<void()> Halt;

private:
    bool InToolMode(TShellOrTool mode) const;
    void WriteToPanels(TProgressKind kind, const tProgressParams& params);

    TStatusPanels* fBar = nullptr;
};

} // namespace phrasel
