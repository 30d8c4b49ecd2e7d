/*
 * Covers the process-wide state that long work relies on: the yield hook, the stop level, a few
 * shared globals, the fixed-layout record and the scope that marks long work. Work loops call the
 * yield function, the hook may raise the stop level, and the loop tests that level to end early.
 * Because this state outlives a single test, it is reset before and after use.
 */
#include "platform/runtime.h"
#include "platform/fixed_record.h"
#include "platform/yield_hook_query.h"

#include <gtest/gtest.h>

namespace phrasel {
namespace {

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }
};

TEST_F(RuntimeTest, YieldCallsTheInstalledHookAndNothingWithout) {
    MyYieldProcess(); // no hook: nothing happens
    int calls = 0;
    SetYieldHook([&] { ++calls; });
    MyYieldProcess();
    MyYieldProcess();
    EXPECT_EQ(calls, 2);
    SetYieldHook(nullptr);
    MyYieldProcess();
    EXPECT_EQ(calls, 2);
}

TEST_F(RuntimeTest, YieldsLetTheUserActOnlyWhileAHookThatLetsThemIsSet) {
    struct TCase {
        const char* what;
        bool hook;
        bool lets_the_user_act;
        bool expected;
    };
    // Both conditions are needed: a hook must be set and it must be one that lets the user act.
    // The third case shows that the flag counts for nothing without a hook.
    const TCase cases[] = {
        {"the window's hook", true, true, true},
        {"a hook that only looks for a stop", true, false, false},
        {"no hook, said to let the user act", false, true, false},
        {"no hook", false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the state where the answer is true, so that a false can only come
        // from the call below.
        SetYieldHook([] {}, true);
        int calls = 0;
        SetYieldHook(c.hook ? TYieldHook([&] { ++calls; }) : TYieldHook(), c.lets_the_user_act);
        EXPECT_EQ(YieldsLetTheUserAct(), c.expected);
        MyYieldProcess();
        EXPECT_EQ(calls, c.hook ? 1 : 0);
    }
    // Without the second argument a hook counts as one that lets the user act.
    SetYieldHook([] {});
    EXPECT_TRUE(YieldsLetTheUserAct());
    SetYieldHook(nullptr);
    EXPECT_FALSE(YieldsLetTheUserAct());
}

TEST_F(RuntimeTest, HookCanRaiseTheStopLevelThatALoopTests) {
    int steps = 0;
    SetYieldHook([&] {
        if (steps == 3)
            SetPanicMode(2);
    });
    // The hook sees steps at 3 during the third yield, and the loop ends at its next test. The
    // bound of 100 keeps a hook that never fires from hanging the test.
    while (panic_mode() < 2 && steps < 100) {
        ++steps;
        MyYieldProcess();
    }
    EXPECT_EQ(steps, 3);
}

// Levels run from 0 to 3, and values outside are moved to the nearer end rather than refused.
TEST_F(RuntimeTest, StopLevelIsClampedToItsRange) {
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {3, 3}, {7, 3}};
    for (auto [given, kept] : cases) {
        SetPanicMode(given);
        EXPECT_EQ(panic_mode(), kept) << given;
    }
}

TEST_F(RuntimeTest, ResetClearsSharedGlobals) {
    SetPanicMode(2);
    Global_Busy_Dont_Show_Data() = 1;
    Global_FailureMessage() = u"failed";
    Global_process_times()[10] = 1.5;
    ResetRuntimeForTests();
    EXPECT_EQ(panic_mode(), 0);
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
    EXPECT_TRUE(Global_FailureMessage().empty());
    EXPECT_EQ(Global_process_times()[10], 0.0);
}

TEST(FixedRecordTest, FieldsLandAtTheirOffsetsLittleEndian) {
    TFixedRecord<16> rec;
    rec.Set<int32_t>(4, 0x01020304);
    EXPECT_EQ(rec.Bytes()[4], 0x04);
    EXPECT_EQ(rec.Bytes()[7], 0x01);
    rec.SetWideText(8, 4, u"abcdef");
    // A field of four units holds three characters and a closing zero, so "abcdef" is cut to
    // "abc".
    EXPECT_EQ(rec.GetWideText(8, 4), u"abc");
    // Four bytes from offset 14 would end at 18, past the 16 of the record.
    EXPECT_THROW(rec.Get<int32_t>(14), std::out_of_range);
}

} // namespace
} // namespace phrasel

namespace phrasel {
namespace {

// This test does not use the fixture, so it calls the reset itself.
TEST(LongWorkScopeTest, OutermostScopeStartsAtZeroNestedOnesKeepAStop) {
    ResetRuntimeForTests();
    EXPECT_FALSE(LongWorkRunning());
    SetPanicMode(2); // left from earlier work
    {
        TLongWorkScope outer;
        EXPECT_TRUE(LongWorkRunning());
        EXPECT_EQ(panic_mode(), 0);
        SetPanicMode(1); // the user asks for a stop
        {
            TLongWorkScope inner;
            // If a nested scope reset the level, the user's request to stop would be lost as soon
            // as work called other work.
            EXPECT_EQ(panic_mode(), 1);
        }
        EXPECT_TRUE(LongWorkRunning());
    }
    EXPECT_FALSE(LongWorkRunning());
    // Leaving the outermost scope keeps the level, so the caller can still tell that the work was
    // stopped.
    EXPECT_EQ(panic_mode(), 1);
    Global_FirstKeypress() = true;
    ResetRuntimeForTests();
    EXPECT_FALSE(Global_FirstKeypress());
}

} // namespace
} // namespace phrasel
