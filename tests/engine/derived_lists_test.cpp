// Tests of the pieces the derived lists share (engine/derived_lists.h): the text counter against a
// plain map on generated texts, through its growth, and its ranking.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine/derived_lists.h"

namespace phrasel::testing {
namespace {

TEST(TextCounterTest, CountsAsAMapDoesThroughItsGrowth) {
    std::mt19937 random(7);
    TTextCounter counter;
    std::map<UnicodeString, int32_t> expected;
    std::map<UnicodeString, int32_t> first_value;
    std::map<UnicodeString, int32_t> index_of;
    // Texts of 1 to 12 characters from a small alphabet, so that many repeat and some share their
    // first characters; far more than the first table holds.
    for (int32_t i = 0; i < 60000; ++i) {
        UnicodeString text(1 + random() % 12, u'a');
        for (char16_t& c : text)
            c = static_cast<char16_t>(u'a' + random() % 3);
        const int32_t index = counter.Count(text, i);
        ++expected[text];
        first_value.emplace(text, i);
        const auto [at, added] = index_of.emplace(text, index);
        EXPECT_EQ(at->second, index) << "the index of a text stays";
        if (!added)
            continue;
        EXPECT_EQ(index, static_cast<int32_t>(index_of.size()) - 1) << "indexes in the order first met";
    }
    EXPECT_EQ(counter.Count(u""), -1);
    ASSERT_EQ(counter.Size(), expected.size());
    for (const auto& [text, index] : index_of)
        EXPECT_EQ(counter.Text(index), text);

    int32_t highest = 0;
    const std::vector<TTextCounter::TCounted> ranked =
        counter.Ranked([](const UnicodeString&, int32_t count) { return count >= 2; }, &highest);
    EXPECT_EQ(counter.Size(), 0u);
    int32_t most = 0;
    size_t kept = 0;
    for (const auto& [text, count] : expected) {
        most = std::max(most, count);
        kept += count >= 2 ? 1 : 0;
    }
    EXPECT_EQ(highest, most);
    ASSERT_EQ(ranked.size(), kept);
    for (size_t i = 0; i < ranked.size(); ++i) {
        EXPECT_EQ(ranked[i].count, expected[ranked[i].text]);
        EXPECT_EQ(ranked[i].value, first_value[ranked[i].text]);
        if (i > 0) {
            // Descending counts, equal counts in text order.
            EXPECT_GE(ranked[i - 1].count, ranked[i].count);
            if (ranked[i - 1].count == ranked[i].count) {
                EXPECT_LT(ranked[i - 1].text, ranked[i].text);
            }
        }
    }
}

} // namespace
} // namespace phrasel::testing
