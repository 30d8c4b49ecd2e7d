/*
 * Checks DispersionValue and KeynessPValue against known figures. Dispersion cases are rows of a
 * table fed to one parameterised test, and two further tests cover an index past the data and
 * rounding near zero. Input with no usable mean or spread is expected to give 0 rather than NaN or
 * an exception, while an index past the data throws.
 */
#include "platform/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace phrasel {
namespace {

struct TDispersionCase {
    const char* what;
    std::vector<double> values;
    // Index of the last part counted, not the number of parts: {1, 1, 9} with 1 uses two equal
    // parts and gives 1.0, and -1 goes with an empty vector.
    int32_t highest_index;
    double expected;
};

class DispersionValueTest : public ::testing::TestWithParam<TDispersionCase> {};

TEST_P(DispersionValueTest, JuillandsD) {
    const TDispersionCase& c = GetParam();
    EXPECT_NEAR(DispersionValue(c.values, c.highest_index), c.expected, 1e-12) << c.what;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, DispersionValueTest,
    ::testing::Values(
        // mean 1, population sd sqrt(0.5): D = 1 - sqrt(0.5) / sqrt(3)
        TDispersionCase{"plot example", {2, 1, 0, 1}, 3, 1.0 - std::sqrt(0.5) / std::sqrt(3.0)},
        TDispersionCase{"two parts", {3, 1}, 1, 0.5}, TDispersionCase{"even", {5, 5, 5, 5, 5}, 4, 1.0},
        TDispersionCase{"large even counts", {1e12, 1e12, 1e12}, 2, 1.0},
        TDispersionCase{"all in one part", {0, 0, 7, 0}, 3, 0.0},
        TDispersionCase{"only the first parts count", {1, 1, 9}, 1, 1.0},
        TDispersionCase{"no hits", {0, 0, 0}, 2, 0.0}, TDispersionCase{"one part", {4}, 0, 0.0},
        TDispersionCase{"no parts", {}, -1, 0.0}, TDispersionCase{"negative value", {2, -1, 3}, 2, 0.0},
        TDispersionCase{"not a number", {2, kNaN, 3}, 2, 0.0},
        TDispersionCase{"infinite value", {2, kInf, 3}, 2, 0.0}));

TEST(DispersionValue, HighestIndexPastTheValuesIsRefused) {
    const std::vector<double> values{1, 2};
    EXPECT_THROW(DispersionValue(values, 2), std::out_of_range);
}

TEST(DispersionValue, StaysWithinZeroAndOne) {
    // Nearly everything in one part of many: the rounding of V must not push D below 0.
    std::vector<double> values(1000, 0.0);
    // The mean is 1e12 and V is sqrt(999), so D is exactly 0 before rounding.
    values[17] = 1e15;
    const double d = DispersionValue(values, 999);
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1e-9);
}

TEST(KeynessPValue, IsTheUpperTailOfChiSquareWithOneDegreeOfFreedom) {
    struct TCase {
        double keyness;
        double p;
    };
    // The critical values of the chi-square table for one degree of freedom.
    const TCase cases[] = {{0.0, 1.0}, {3.841459, 0.05}, {6.634897, 0.01}, {10.827566, 0.001}, {-3.841459, 0.05}};
    for (const TCase& c : cases)
        EXPECT_NEAR(KeynessPValue(c.keyness), c.p, c.p * 1e-5) << c.keyness;
    EXPECT_EQ(KeynessPValue(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_TRUE(std::isnan(KeynessPValue(std::nan(""))));
}

} // namespace
} // namespace phrasel
