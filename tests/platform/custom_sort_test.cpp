// Tests of the custom letter order (platform/custom_sort.h): how a basis is prepared and how a
// text is rewritten so that an ordinal compare follows the order.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/compare.h"
#include "platform/custom_sort.h"

namespace phrasel {
namespace {

std::vector<UnicodeString> Groups(UnicodeStringView basis) {
    const TQBStringList<> list = CustomSortPreparedStringlist(basis);
    std::vector<UnicodeString> groups;
    for (int32_t i = 0; i < list.Count(); ++i)
        groups.push_back(list[i]);
    return groups;
}

TEST(CustomSortTest, BasisGivesItsGroupsInOrder) {
    struct Case {
        UnicodeStringView basis;
        std::vector<UnicodeString> groups;
    };
    const Case cases[] = {
        {u"a b c ch d", {u"a", u"b", u"c", u"ch", u"d"}},
        {u"A, B,,Ch", {u"a", u"b", u"ch"}},
        {u"abc\u00e7d", {u"a", u"b", u"c", u"\u00e7", u"d"}},
        {u"a b a", {u"a", u"b"}},
        {u"x\U0001D400y", {u"x", u"\U0001D400", u"y"}},
        {u"", {}},
        {u"  ,  ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Groups(c.basis), c.groups);
}

TEST(CustomSortTest, OrdinalCompareOfNormalisedTextsFollowsTheOrder) {
    // "ch" is one letter after "c"; "n" comes after "o" here.
    const TQBStringList<> order = CustomSortPreparedStringlist(u"a b c ch d o n");
    std::vector<UnicodeString> words = {u"Chico", u"cuna", u"dama", u"no", u"ocho", u"bar", u"1st"};
    std::sort(words.begin(), words.end(), [&](const UnicodeString& a, const UnicodeString& b) {
        return CrudeStringComparison(NormalisedLineForCustomSort(a, order),
                                     NormalisedLineForCustomSort(b, order)) < 0;
    });
    // Characters outside the order (the digit) come first.
    EXPECT_EQ(words, (std::vector<UnicodeString>{u"1st", u"bar", u"cuna", u"Chico", u"dama", u"ocho", u"no"}));
}

TEST(CustomSortTest, LongestGroupWinsAndCaseIsIgnored) {
    const TQBStringList<> order = CustomSortPreparedStringlist(u"c ch");
    const UnicodeString ch = NormalisedLineForCustomSort(u"CHa", order);
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0], static_cast<char16_t>(kCustomSortFirstCode + 1));
    EXPECT_EQ(ch[1], u'a');
    EXPECT_EQ(NormalisedLineForCustomSort(u"AbC", CustomSortPreparedStringlist(u"")), u"abc");
}

} // namespace
} // namespace phrasel
