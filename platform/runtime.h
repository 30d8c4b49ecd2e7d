#pragma once
// Process-wide runtime state: the stop level, the busy flag, the yield hook and the shared globals.
// The program is single-threaded but for the worker threads of a run (see OnWorkerThread); these
// are plain accessors over process-wide values, and only the stop level may be read on a worker.

#include <array>
#include <functional>

#include "platform/types.h"

namespace phrasel {

// Stop level: 0 run, 1 stop at the end of the current file, 2 stop as soon as possible,
// 3 stop at once (the shell ends the program; the engine treats it as "stop now").
// Read atomically: the workers of a run read it while the main thread may set it.
int32_t panic_mode();
void SetPanicMode(int32_t level);

// A worker thread of a run (one that reads and searches texts for the main thread) marks itself
// once. On a worker MyYieldProcess does nothing, ProgressObject() is a progress object of the
// thread with no sink, messages are never shown (Global_run_without_error_messages is True and
// Global_FailureMessage is the thread's own) and the bug record is not changed: what a worker
// finds reaches the user only through the main thread.
void MarkThisThreadAsWorker();
bool OnWorkerThread();

// Lets the event loop run once. Every long loop calls it at each step. Headless it only calls the
// installed hook, if any; the shell installs one that processes its events, throttled. Nothing on
// a worker thread. A hook that only looks at a stop request (a command-line tool's Ctrl-C) is
// installed with lets_the_user_act False: its yields change nothing that other threads read.
void MyYieldProcess();
using TYieldHook = std::function<void()>;
void SetYieldHook(TYieldHook hook, bool lets_the_user_act = true);

// Grids draw nothing while this is not 0 (a result is being built or read).
int32_t& Global_Busy_Dont_Show_Data();
// The failure text of the last run that is reported without a message box.
UnicodeString& Global_FailureMessage();
// Set while messages must be stored in Global_FailureMessage instead of shown.
bool& Global_run_without_error_messages();

// One date-time value per list type: the time each computation took.
constexpr int32_t kProcessTimesCount = 43;
using TProcessTimes = std::array<TDateTime, kProcessTimesCount>;
TProcessTimes& Global_process_times();

// Set by the first key the user types in a grid (the first one shows the tool bar).
bool& Global_FirstKeypress();

// Long work (a command of a grid, a sort, a run) holds a TLongWorkScope while it runs. The
// outermost scope puts the stop level back to 0 when it starts, so that a stop asked for before
// has no effect on new work; nested scopes leave it alone, so a stop asked for during the work
// is not erased by a step that starts inside it. Escape raises the stop level only while long
// work runs.
bool LongWorkRunning();
class TLongWorkScope {
public:
    TLongWorkScope();
    ~TLongWorkScope();
    TLongWorkScope(const TLongWorkScope&) = delete;
    TLongWorkScope& operator=(const TLongWorkScope&) = delete;
};

// Puts every process-wide value of the runtime back to its start state (used by tests).
void ResetRuntimeForTests();

} // namespace phrasel
