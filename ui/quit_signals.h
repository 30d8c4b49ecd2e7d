#pragma once
// Quitting on the session's signals: SIGTERM (the desktop ending the session, `kill`) and SIGINT
// (Ctrl+C in the terminal that started the program) reach the event loop as a call, so that the
// program closes as its own Exit would, asking whether to save a changed result, instead of dying
// with the data unsaved. The signal handler only writes a byte to a pipe; the call runs on the
// GUI thread when the event loop reads it.

#include <functional>

namespace phrasel {

// Installs the handlers for both signals; on_signal runs once for every signal that arrives.
// Installing again replaces the call. False when the pipe or the handlers could not be set up.
bool InstallQuitOnSignals(std::function<void()> on_signal);
// The default handlers again, the pipe closed.
void RemoveQuitOnSignals();

} // namespace phrasel
