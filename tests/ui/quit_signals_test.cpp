// Quitting on the session's signals: SIGTERM and SIGINT each reach the event loop as one call,
// none inside the handler; installing again replaces the call.

#include "ui/quit_signals.h"

#include <signal.h>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace phrasel {
namespace {

TEST(QuitSignalsTest, EachSignalReachesTheEventLoopAsOneCall) {
    int calls = 0;
    ASSERT_TRUE(InstallQuitOnSignals([&calls] { ++calls; }));
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        const int before = calls;
        ASSERT_EQ(::raise(signal_number), 0);
        // The handler only wakes the loop: nothing is called inside it.
        EXPECT_EQ(calls, before);
        for (int i = 0; i < 50 && calls == before; ++i)
            QTest::qWait(10);
        EXPECT_EQ(calls, before + 1);
    }
    // Installed again, the new call replaces the old one.
    int later = 0;
    ASSERT_TRUE(InstallQuitOnSignals([&later] { ++later; }));
    ASSERT_EQ(::raise(SIGTERM), 0);
    for (int i = 0; i < 50 && later == 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(calls, 2);
    RemoveQuitOnSignals();
}

} // namespace
} // namespace phrasel
