// Tests of the window's yield hook: pending events are processed, at most once per interval.

#include "ui/yield_hook.h"

#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace phrasel {
namespace {

TEST(QtYieldHook, ProcessesPendingEventsThrottled) {
    InstallQtYieldHook(std::chrono::milliseconds(200));
    int delivered = 0;
    QObject target;
    auto post = [&] {
        QMetaObject::invokeMethod(
            &target, [&] { ++delivered; }, Qt::QueuedConnection);
    };
    post();
    MyYieldProcess();
    EXPECT_EQ(delivered, 1);
    post();
    MyYieldProcess(); // within the interval: not processed yet
    EXPECT_EQ(delivered, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    MyYieldProcess();
    EXPECT_EQ(delivered, 2);
    SetYieldHook(nullptr);
    QCoreApplication::processEvents();
}

} // namespace
} // namespace phrasel
