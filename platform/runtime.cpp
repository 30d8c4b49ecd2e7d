#include "platform/runtime.h"

namespace phrasel {

namespace {

struct RuntimeState {
    int32_t panic = 0;
    TYieldHook yield_hook;
    int32_t busy = 0;
    UnicodeString failure_message;
    bool without_messages = false;
    TProcessTimes process_times{};
    bool first_keypress = false;
    int32_t long_work_depth = 0;
};

RuntimeState& State() {
    static RuntimeState state;
    return state;
}

} // namespace

int32_t panic_mode() { return State().panic; }

void SetPanicMode(int32_t level) {
    if (level < 0)
        level = 0;
    if (level > 3)
        level = 3;
    State().panic = level;
}

void MyYieldProcess() {
    // A hook must not replace itself while it runs.
    if (State().yield_hook)
        State().yield_hook();
}

void SetYieldHook(TYieldHook hook) { State().yield_hook = std::move(hook); }

int32_t& Global_Busy_Dont_Show_Data() { return State().busy; }
UnicodeString& Global_FailureMessage() { return State().failure_message; }
bool& Global_run_without_error_messages() { return State().without_messages; }
TProcessTimes& Global_process_times() { return State().process_times; }

bool& Global_FirstKeypress() { return State().first_keypress; }

bool LongWorkRunning() { return State().long_work_depth > 0; }

TLongWorkScope::TLongWorkScope() {
    if (State().long_work_depth++ == 0)
        SetPanicMode(0);
}

TLongWorkScope::~TLongWorkScope() {
    if (State().long_work_depth > 0)
        --State().long_work_depth;
}

void ResetRuntimeForTests() { State() = RuntimeState{}; }

} // namespace phrasel
