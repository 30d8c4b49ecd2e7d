// Tests of the keyness statistics and the Dice coefficient against values worked out by hand from
// the 2 x 2 tables (expected frequencies E1 = t1 (a + b) / N, E2 = t2 (a + b) / N).

#include "wordlists/keyness.h"

#include <cmath>

#include <gtest/gtest.h>

namespace phrasel {
namespace {

struct TKeynessCase {
    int64_t a, b, t1, t2;
    double log_likelihood;
    double chi_square;
};

TEST(Keyness, LogLikelihoodAndChiSquareMatchTheHandComputation) {
    const TKeynessCase cases[] = {
        // 10 in 1,000 against 100 in 100,000: E1 = 1.0891, E2 = 108.9109,
        // G2 = 2 (10 ln(10 / 1.0891) + 100 ln(100 / 108.9109)).
        {10, 100, 1000, 100000, 27.272535, 73.716649},
        // Absent from the studied list: negative, the reference cell alone.
        {0, 50, 1000, 100000, -0.995033, -0.500248},
        // Absent from the reference.
        {5, 0, 200, 5000, 32.580965, 125.120308},
        // Exactly the expected share: no difference at all.
        {3, 300, 1000, 100000, 0.0, 0.0},
    };
    for (const TKeynessCase& c : cases) {
        EXPECT_NEAR(KeynessValue(c.a, c.b, c.t1, c.t2, kKeynessLogLikelihood), c.log_likelihood, 1e-5) << c.a;
        EXPECT_NEAR(KeynessValue(c.a, c.b, c.t1, c.t2, kKeynessChiSquare), c.chi_square, 1e-5) << c.a;
    }
    // Any other procedure byte is log likelihood.
    EXPECT_DOUBLE_EQ(KeynessValue(10, 100, 1000, 100000, 9), KeynessValue(10, 100, 1000, 100000, 0));
}

TEST(Keyness, DegenerateTablesGiveZero) {
    for (const auto& [a, b, t1, t2] : {std::array<int64_t, 4>{0, 0, 100, 100}, {1, 1, 0, 100}, {1, 1, 100, -5},
                                       {101, 1, 100, 100}, {-1, 1, 100, 100}})
        EXPECT_EQ(KeynessValue(a, b, t1, t2, kKeynessLogLikelihood), 0.0) << a << " " << t1;
}

TEST(Keyness, TheThresholdsOfAKeyWord) {
    struct TCase {
        double k;
        double max_p;
        bool exclude_negative;
        bool passes;
    } cases[] = {
        {1.0, 1.0, false, true},      // |k| of exactly 1.0 passes the first test
        {0.999, 1.0, false, false},   // below it does not
        {-1.0, 1.0, false, true},     // a negative keyness is kept ...
        {-1.0, 1.0, true, false},     // ... unless negatives are excluded
        {3.85, 0.05, false, true},    // p = 0.0498, at most 0.05
        {3.0, 0.05, false, false},    // p = 0.083
        {10.83, 0.001, false, true},  // p = 0.001
        {std::nan(""), 1.0, false, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(KeynessPasses(c.k, c.max_p, c.exclude_negative), c.passes) << c.k << " " << c.max_p;
}

TEST(Keyness, DiceCoefficientOfSharedTypes) {
    EXPECT_DOUBLE_EQ(DiceCoefficient(2, 3, 5), 0.5);
    EXPECT_DOUBLE_EQ(DiceCoefficient(4, 4, 4), 1.0);
    EXPECT_DOUBLE_EQ(DiceCoefficient(0, 0, 0), 0.0);
}

} // namespace
} // namespace phrasel
