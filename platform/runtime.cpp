/*
 * Holds the runtime values of the process in one object behind State(), built on first use, and
 * hands out values or references from it. The failure text and the no-messages switch are chosen
 * on each call: a thread that called MarkThisThreadAsWorker gets its own thread-local pair, other
 * threads share the process-wide one. Long loops call MyYieldProcess, which runs the installed
 * hook, and TLongWorkScope counts nested work so that the outermost scope clears the stop level.
 */
#include "platform/runtime.h"
#include "platform/yield_hook_query.h"

#include <atomic>

namespace phrasel {

namespace {

struct RuntimeState {
    std::atomic<int32_t> panic{0};
    TYieldHook yield_hook;
    bool hook_lets_the_user_act = false;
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

thread_local bool tOnWorker = false;

struct WorkerMessages {
    bool without_messages = true;
    UnicodeString failure_message;
};

WorkerMessages& WorkerState() {
    thread_local WorkerMessages state;
    // Set again on each access, so a worker that stores false through the reference is back at
    // true on the next call.
    state.without_messages = true;
    return state;
}

} // namespace

int32_t panic_mode() { return State().panic.load(std::memory_order_relaxed); }

void SetPanicMode(int32_t level) {
    if (level < 0)
        level = 0;
    if (level > 3)
        level = 3;
    State().panic.store(level, std::memory_order_relaxed);
}

void MarkThisThreadAsWorker() { tOnWorker = true; }
bool OnWorkerThread() { return tOnWorker; }

void MyYieldProcess() {
    if (tOnWorker)
        return;
    // A hook must not replace itself while it runs.
    if (State().yield_hook)
        State().yield_hook();
}

void SetYieldHook(TYieldHook hook, bool lets_the_user_act) {
    // An empty hook never counts as letting the user act, whatever the caller passes.
    State().hook_lets_the_user_act = static_cast<bool>(hook) && lets_the_user_act;
    State().yield_hook = std::move(hook);
}

bool YieldsLetTheUserAct() { return State().hook_lets_the_user_act; }

int32_t& Global_Busy_Dont_Show_Data() { return State().busy; }
UnicodeString& Global_FailureMessage() {
    return tOnWorker ? WorkerState().failure_message : State().failure_message;
}
bool& Global_run_without_error_messages() {
    return tOnWorker ? WorkerState().without_messages : State().without_messages;
}
TProcessTimes& Global_process_times() { return State().process_times; }

bool& Global_FirstKeypress() { return State().first_keypress; }

bool LongWorkRunning() { return State().long_work_depth > 0; }

TLongWorkScope::TLongWorkScope() {
    // The depth is tested before it is raised: 0 means outermost, so a scope entered at depth 1
    // keeps a pending stop.
    if (State().long_work_depth++ == 0)
        SetPanicMode(0);
}

TLongWorkScope::~TLongWorkScope() {
    if (State().long_work_depth > 0)
        --State().long_work_depth;
}

void ResetRuntimeForTests() {
    RuntimeState& state = State();
    state.panic.store(0);
    state.yield_hook = {};
    state.hook_lets_the_user_act = false;
    state.busy = 0;
    state.failure_message.clear();
    state.without_messages = false;
    state.process_times = {};
    state.first_keypress = false;
    state.long_work_depth = 0;
}

} // namespace phrasel
