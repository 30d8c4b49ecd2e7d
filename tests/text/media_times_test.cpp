/*
 * Checks how a text of seconds becomes whole milliseconds, with a table of accepted and refused
 * texts, the blank-text case and the helpers that filter characters and swap separators.
 */
#include "text/media_times.h"

#include <gtest/gtest.h>

#include <vector>

namespace phrasel {
namespace {

TEST(MediaTimesTest, SecondsTextToMilliseconds) {
    struct TCase {
        UnicodeString text;
        int64_t expected;
        bool success;
    };
    const std::vector<TCase> cases = {
        {u"1.5", 1500, true},
        {u"1,5", 1500, true},
        {u"1.5s", 1500, true},
        {u" 12 seconds", 12000, true},
        {u"0,25", 250, true},
        {u".5", 500, true},
        {u"3.", 3000, true},
        {u"0.0015", 2, true},   // 1.5 ms: half rounds to the even 2
        {u"0.0125", 12, true},  // 12.5 ms in single precision: half rounds to the even 12
        {u"1,000.5", 0, false}, // two separators
        {u"abc", 0, false},
        {u".", 0, false},
        {u"99999999999999999999999999999999999999999", 0, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // the check.
        bool success = !c.success;
        EXPECT_EQ(SecondsTextToMilliseconds(c.text, success), c.expected);
        EXPECT_EQ(success, c.success);
    }
}

TEST(MediaTimesTest, BlankTextGivesZeroAndLeavesTheFlag) {
    // Both values are tried, since one alone could not tell an untouched flag from one set to that
    // value.
    for (bool flag : {true, false}) {
        bool success = flag;
        EXPECT_EQ(SecondsTextToMilliseconds(u"  \t ", success), 0);
        EXPECT_EQ(success, flag);
    }
}

TEST(MediaTimesTest, HelpersKeepNumbersAndUnifySeparators) {
    // The minus sign and the space go too, so 3 and 4 run together.
    EXPECT_EQ(KeepNumberCharacters(u"a1b,2.c-3 e4"), u"1,2.34");
    EXPECT_EQ(UseLocalDecimalSeparator(u"1,2.3", u','), u"1,2,3");
    EXPECT_EQ(UseLocalDecimalSeparator(u"1,2.3", u'.'), u"1.2.3");
    const char16_t separator = UserDecimalSeparator();
    EXPECT_TRUE(separator == u'.' || separator == u',');
}

} // namespace
} // namespace phrasel
