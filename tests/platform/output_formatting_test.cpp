/*
 * Checks how numbers, dates and lists of numbers are turned into display text, and how typed lists
 * are turned back into integers. The cases sit in tables that run through one call each, with the
 * separators, the rounding and the limits on odd input spelled out in the expected text. The two
 * list functions are also run one after the other to show that they undo each other.
 */
#include "platform/output_formatting.h"

#include <gtest/gtest.h>

#include "platform/dates.h"

namespace phrasel {
namespace {

TEST(OutputFormattingTest, NumbersWithDecimals) {
    struct Case {
        double value;
        int32_t decimals;
        bool thousands;
        bool percent;
        UnicodeStringView text;
    };
    // Rounding is to the nearest last digit, so 1234567.891 without decimals ends in 568. The
    // percent flag only adds the sign and does not multiply by 100. A request for 40 decimals is
    // cut down, and -3 counts as 0.
    const Case cases[] = {
        {1234567.891, 2, true, false, u"1,234,567.89"},
        {1234567.891, 0, true, false, u"1,234,568"},
        {1234.5, 1, false, false, u"1234.5"},
        {12.345, 1, false, true, u"12.3%"},
        {-0.5, 3, true, false, u"-0.500"},
        {7, 40, false, false, u"7.00000000000000000000"},
        {7, -3, false, false, u"7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormattedWithDecimals(c.value, c.decimals, c.thousands, c.percent), c.text) << c.value;
    // The thousands separator comes first and the decimal one second.
    TFormatSettings german{u'.', u','};
    EXPECT_EQ(FormattedWithDecimals(1234.5, 2, true, false, german), u"1.234,50");
}

TEST(OutputFormattingTest, DatePlaceholdersAreFilledAndPageNumbersKept) {
    const TDateTime when = EncodeDateTime(TYearMonthDayRec{2024, 3, 9, 14, 5, 0, 0});
    const UnicodeString text = FormattedWithDateStr(u"<date> <time> p. <page number> <date>", when);
    const UnicodeString date = DateToStr(when);
    EXPECT_EQ(text, date + u" " + TimeToStr(when) + u" p. <page number> " + date);
    EXPECT_EQ(FormattedWithDateStr(u"plain", when), u"plain");
}

// The second argument is taken off each number read, so "1-3,5" with 1 gives 0, 1, 2, 4, and a
// typed 0 becomes -1. Malformed items, and numbers too big for 32 bits, are dropped while their
// neighbours are kept.
TEST(OutputFormattingTest, NumberListsWithRangesBothWays) {
    struct Case {
        UnicodeStringView text;
        int32_t subtract;
        std::vector<int32_t> numbers;
    };
    const Case cases[] = {
        {u"1-3,5", 1, {0, 1, 2, 4}}, {u" 1 , 4 ", 1, {0, 3}},      {u"0", 1, {-1}},
        {u"5-3", 0, {5, 4, 3}},      {u"2,x,,3-,-4,7", 0, {2, 7}}, {u"", 0, {}},
        {u"12345678901", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(c.text, c.subtract), c.numbers)
            << std::string(c.text.begin(), c.text.end());
    // Here 1 is added back before writing. Two neighbours are enough for a range, as 6, 7 become
    // "7-8".
    EXPECT_EQ(HumanAbbreviatedNumberListString({0, 1, 2, 4, 6, 7}, 1), u"1-3,5,7-8");
    // Falling runs are not joined and the order is kept.
    EXPECT_EQ(HumanAbbreviatedNumberListString({3, 2, 9}), u"3,2,9");
    EXPECT_EQ(HumanAbbreviatedNumberListString({}), u"");
    const std::vector<int32_t> back = HumanAbbreviatedNumberListStringAsIntegers(
        HumanAbbreviatedNumberListString({0, 1, 2, 4, 6, 7}, 1), 1);
    EXPECT_EQ(back, (std::vector<int32_t>{0, 1, 2, 4, 6, 7}));
}

TEST(OutputFormattingTest, ATypedHugeRangeIsCut) {
    const std::vector<int32_t> numbers = HumanAbbreviatedNumberListStringAsIntegers(u"1-999999999,5", 0);
    EXPECT_EQ(static_cast<int32_t>(numbers.size()), kMaxNumberListItems);
    // The range starts at 1, so the nth item is n. The last item shows that the cut fell inside
    // the range and the 5 after it was not added.
    EXPECT_EQ(numbers.back(), kMaxNumberListItems);
}

} // namespace
} // namespace phrasel
