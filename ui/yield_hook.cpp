/*
 * Gives the program's yield call a hook that runs pending Qt events, unless the interval since the
 * last run has not yet passed.
 */
#include "ui/yield_hook.h"

#include <QCoreApplication>

#include "platform/runtime.h"

namespace phrasel {

void InstallQtYieldHook(std::chrono::milliseconds interval) {
    SetYieldHook([interval, last = std::chrono::steady_clock::time_point{}]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < interval)
            return;
        // Set before the events run, so a yield from inside an event handler within the interval
        // returns at once.
        last = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
}

} // namespace phrasel
