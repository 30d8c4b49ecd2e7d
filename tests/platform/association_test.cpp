#include "platform/association.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/settings_records.h"

namespace phrasel {
namespace {

constexpr float NC = kAssociationNotComputable;

// One case: the counts and the six values worked out by hand (in TMutualInfoProc order), with
// NC where the measure is undefined. Horizons 5 and 5 (S = 10) unless said.
struct TCase {
    const char* what;
    int64_t j, f1, f2, n;
    std::array<int16_t, 2> horizons;
    TRelationshipArray expected;
};

// E = F1 F2 S / N. The first case: E = 100 * 50 * 10 / 10000 = 5; MI = log2(10 / 5) = 1;
// MI3 = log2(1000 / 5); T = (10 - 5) / sqrt(10); Z: p = 50 / 9900, e = p * 100 * 10,
// (10 - e) / sqrt(e (1 - p)); log likelihood of the table 10 90 / 40 9860; Dice = 20 / 150.
const TCase kCases[] = {
    {"ordinary counts", 10, 100, 50, 10000, {5, 5},
     {1.0f, 7.643856f, 2.207969f, 1.581139f, 43.813712f, 0.133333f}},
    {"a one-word span on the left only", 10, 100, 50, 10000, {1, 0},
     // E = 0.5: MI = log2(20), MI3 = log2(2000), T = 9.5 / sqrt(10); Z with e = 0.50505.
     {4.321928f, 10.965784f, 13.394445f, 3.004164f, 43.813712f, 0.133333f}},
    {"node frequency = corpus size: Z undefined", 4, 20, 4, 20, {5, 5},
     // E = 20 * 4 * 10 / 20 = 40; the table 4 16 / 0 0 has no information.
     {-3.321928f, 0.678072f, NC, -18.0f, 0.0f, 0.333333f}},
    {"joint frequency 0", 0, 100, 50, 10000, {5, 5}, {NC, NC, NC, NC, NC, NC}},
    {"a collocate missing from the reference (F2 = 0)", 3, 100, 0, 10000, {5, 5}, {NC, NC, NC, NC, NC, NC}},
    {"no node frequency", 3, 0, 50, 10000, {5, 5}, {NC, NC, NC, NC, NC, NC}},
    {"an empty corpus", 3, 100, 50, 0, {5, 5}, {NC, NC, NC, NC, NC, NC}},
    {"joint above the collocate frequency: the table has a negative cell", 60, 100, 50, 10000, {5, 5},
     // E = 5: MI = log2(12), MI3 = log2(216000 / 5), T = 55 / sqrt(60).
     {3.584963f, 15.398744f, 24.512961f, 7.100469f, NC, 0.8f}},
};

TEST(AssociationTest, SixMeasuresAgainstHandComputedValues) {
    for (const TCase& c : kCases) {
        const TRelationshipArray got = AllRelationships(c.j, c.f1, c.f2, c.n, c.horizons);
        for (int32_t m = 0; m < kAssociationMeasures; ++m) {
            const auto measure = static_cast<TMutualInfoProc>(m);
            EXPECT_EQ(got[m], RelationshipComputation(measure, c.j, c.f1, c.f2, c.n, c.horizons));
            if (c.expected[m] == NC)
                EXPECT_EQ(got[m], NC) << c.what << ": " << m;
            else
                EXPECT_NEAR(got[m], c.expected[m], 1e-4) << c.what << ": " << m;
        }
    }
}

TEST(AssociationTest, NumberingsMapBothWays) {
    // The key-words numbering: 0 Dice, 1 MI, 2 MI3, 3 Z, 4 log likelihood, 5 T.
    EXPECT_EQ(ScoreOfMeasure(TMutualInfoProc::MI), TAssociationScore::MI);
    EXPECT_EQ(static_cast<int>(ScoreOfMeasure(TMutualInfoProc::Dice)), 0);
    EXPECT_EQ(static_cast<int>(ScoreOfMeasure(TMutualInfoProc::T)), 5);
    EXPECT_EQ(static_cast<int>(ScoreOfMeasure(TMutualInfoProc::Z)), 3);
    for (int32_t m = 0; m < kAssociationMeasures; ++m) {
        const auto measure = static_cast<TMutualInfoProc>(m);
        EXPECT_EQ(MeasureOfScore(ScoreOfMeasure(measure)), measure);
    }
    EXPECT_EQ(MutualInfoProcFromByte(5), TMutualInfoProc::Dice);
    EXPECT_FALSE(MutualInfoProcFromByte(6).has_value());
    EXPECT_EQ(MutualInfoChoices(TMutualInfoProc::LogLikelihood), u"log likelihood");
    EXPECT_EQ(kAssociationGridColumnOrder[1], TMutualInfoProc::Z);
}

TEST(AssociationTest, ThresholdsUseTheKeyWordsNumbering) {
    TRelationshipArray values{};
    values[MeasureIndex(TMutualInfoProc::MI)] = 3.0f;
    values[MeasureIndex(TMutualInfoProc::Dice)] = 0.1f;
    values[MeasureIndex(TMutualInfoProc::T)] = NC;
    TConcgramMutualChecks checks;
    EXPECT_TRUE(PassesRelationshipThresholdTests(checks, values)) << "nothing tested";
    checks.Settested(1, true); // MI
    checks.Setthreshold(1, 3.0f);
    EXPECT_TRUE(PassesRelationshipThresholdTests(checks, values)) << "MI at its threshold passes";
    checks.Setthreshold(1, 3.5f);
    EXPECT_FALSE(PassesRelationshipThresholdTests(checks, values));
    checks.Settested(0, true); // Dice
    checks.Setthreshold(0, 0.05f);
    EXPECT_FALSE(PassesRelationshipThresholdTests(checks, values)) << "all must pass";
    checks.Setany_passes(true);
    EXPECT_TRUE(PassesRelationshipThresholdTests(checks, values)) << "one is enough";
    TConcgramMutualChecks t_only;
    t_only.Settested(5, true);
    t_only.Setthreshold(5, -1e30f);
    EXPECT_FALSE(PassesRelationshipThresholdTests(t_only, values)) << "a value not computed never passes";
}

TEST(AssociationTest, SampleStandardDeviation) {
    const std::vector<double> v = {2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_NEAR(SampleStandardDeviation(v), std::sqrt(32.0 / 7.0), 1e-12);
    EXPECT_EQ(SampleStandardDeviation(std::vector<double>{3}), 0.0);
}

} // namespace
} // namespace phrasel
