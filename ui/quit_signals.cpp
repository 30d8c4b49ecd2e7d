// Quitting on the session's signals (ui/quit_signals.h).

#include "ui/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <QSocketNotifier>

namespace phrasel {

namespace {

// InstallQuitOnSignals and RemoveQuitOnSignals both walk this list, so a signal added here is
// hooked and restored together.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT};

// The pipe's two ends: the handler writes into [0], the notifier reads [1].
int gPipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> gNotifier;
std::function<void()> gOnSignal;

// Runs in signal context, where only async-signal-safe calls such as write are allowed. errno is
// put back because the interrupted code may be about to test it.
void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up: the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[0], &byte, 1);
    errno = saved;
}

void ClosePipe() {
    for (int& end : gPipe)
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
}

} // namespace

bool InstallQuitOnSignals(std::function<void()> on_signal) {
    gOnSignal = std::move(on_signal);
    if (gPipe[0] >= 0)
        return true;
    // Non-blocking ends keep the handler from stalling on a full buffer and let the notifier's
    // read loop end once the data is drained, instead of hanging the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return false;
    }
    gNotifier = std::make_unique<QSocketNotifier>(gPipe[1], QSocketNotifier::Read);
    QObject::connect(gNotifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        ssize_t got = 0;
        int arrived = 0;
        while ((got = ::read(gPipe[1], bytes, sizeof bytes)) > 0)
            arrived += static_cast<int>(got);
        // One byte stands for one handler run: three signals before the loop wakes give arrived =
        // 3 and three calls.
        for (int i = 0; i < arrived; ++i)
            if (gOnSignal)
                gOnSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handlers go in last, so the first signal already finds an open pipe and a notifier.
    for (const int signal_number : kQuitSignals)
        if (::sigaction(signal_number, &action, nullptr) != 0) {
            RemoveQuitOnSignals();
            return false;
        }
    return true;
}

void RemoveQuitOnSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : kQuitSignals)
        ::sigaction(signal_number, &action, nullptr);
    // Default actions are back before this point, so no new handler run writes to a closed
    // descriptor; the notifier goes before the descriptor it watches.
    gNotifier.reset();
    ClosePipe();
    gOnSignal = nullptr;
}

} // namespace phrasel
