// The program's start-up duties below the window (shell/main_window_start_up.h).

#include "shell/main_window_start_up.h"

#include "engine/file_processor.h"
#include "engine/line_display.h"
#include "engine/one_text_plot_runner.h"
#include "framework/headings.h"
#include "platform/logging.h"
#include "platform/settings_library.h"
#include "shell/main_window_state.h"
#include "text/entry_matcher_impl.h"
#include "text/html_entities.h"

namespace phrasel {

TMainWindowStartUp::TMainWindowStartUp() {
    SetupTokbufSharing(kToolConcordance);
    SetLoggingOn(GetLogging());
    SetLogFilename(GetLogFilename());
    InitialiseHeadingsTable();
    InstallSearchWordEntryMatcher();
    InstallLineReReadHook();
    InstallLineDisplayHook();
    InstallOneTextPlotRunner();
    UnicodeString error;
    if (!LoadUserHtmlEntities(&error) && !error.empty())
        AddToLogFile(error);
    // The controller holds its lock file while it runs; without one the waits for it are skipped.
    fControllerRunning = ControllerLockHeld(ControllerLockFilename());
    if (!fControllerRunning)
        AddToLogFile(u"no controller running: Phrasel runs alone");
}

TMainWindowStartUp::~TMainWindowStartUp() {
    FreeHeadingsTable();
    LogUnitsQuit();
}

} // namespace phrasel
