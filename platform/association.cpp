/*
 * Scores how strongly a node and a collocate go together and tests such scores against thresholds.
 * RelationshipComputation screens the counts, reduces the horizons to a span, lets Compute apply
 * the formula in doubles, and turns NaN, infinity and oversized results into
 * kAssociationNotComputable. AllRelationships repeats this for each measure, and
 * PassesRelationshipThresholdTests reads such an array through the table that joins the two
 * numberings. The tables are positional, so their order must follow the enums.
 */
#include "platform/association.h"

#include <cmath>
#include <cstdlib>

#include "platform/settings_records.h"

namespace phrasel {

namespace {

// TMutualInfoProc -> TAssociationScore, indexed by the measure.
constexpr std::array<TAssociationScore, kAssociationMeasures> kScoreOfMeasure = {
    TAssociationScore::MI, TAssociationScore::MI3, TAssociationScore::Z,
    TAssociationScore::T,  TAssociationScore::LogLikelihood, TAssociationScore::Dice};
// TAssociationScore -> TMutualInfoProc, indexed by the score.
constexpr std::array<TMutualInfoProc, kAssociationMeasures> kMeasureOfScore = {
    TMutualInfoProc::Dice, TMutualInfoProc::MI, TMutualInfoProc::MI3,
    TMutualInfoProc::Z,    TMutualInfoProc::LogLikelihood, TMutualInfoProc::T};

constexpr std::array<UnicodeStringView, kAssociationMeasures> kMeasureNames = {
    u"MI", u"MI3", u"Z score", u"T score", u"log likelihood", u"Dice coefficient"};

// O ln(O / E) of one cell, 0 for an empty cell.
double LogLikelihoodTerm(double observed, double expected) {
    // Without the test an empty cell would give 0 * ln 0, which is NaN in floating point; 0 is the
    // limit of x ln x.
    return observed > 0 ? observed * std::log(observed / expected) : 0.0;
}

// Expects positive counts and span, and returns NaN where a measure has no value. With j = 8, f1 =
// 100, f2 = 200, n = 100000 and span = 10, expected is 2, so MI is log2(4) = 2, MI3 is log2(512 /
// 2) = 8 and T is 6 / sqrt(8), about 2.12. Log likelihood and Dice leave the span out.
double Compute(TMutualInfoProc m, double j, double f1, double f2, double n, double span) {
    const double expected = f1 * f2 * span / n;
    switch (m) {
    case TMutualInfoProc::MI:
        return std::log2(j / expected);
    case TMutualInfoProc::MI3:
        return std::log2(j * j * j / expected);
    case TMutualInfoProc::T:
        return (j - expected) / std::sqrt(j);
    case TMutualInfoProc::Z: {
        // The collocate's chance of filling one place outside the node, times the places of the
        // span around every occurrence of the node.
        if (n - f1 <= 0)
            return NAN;
        const double p = f2 / (n - f1);
        const double e = p * f1 * span;
        if (p >= 1)
            return NAN;
        return (j - e) / std::sqrt(e * (1 - p));
    }
    case TMutualInfoProc::LogLikelihood: {
        // The two-by-two table of node / not node against collocate / not collocate.
        const double a = j, b = f1 - j, c = f2 - j, d = n - f1 - f2 + j;
        // A joint count above a marginal makes a cell negative: j = 12 with f1 = 10 gives b = -2.
        if (b < 0 || c < 0 || d < 0)
            return NAN;
        const double r1 = a + b, r2 = c + d, c1 = a + c, c2 = b + d;
        return 2 * (LogLikelihoodTerm(a, r1 * c1 / n) + LogLikelihoodTerm(b, r1 * c2 / n) +
                    LogLikelihoodTerm(c, r2 * c1 / n) + LogLikelihoodTerm(d, r2 * c2 / n));
    }
    case TMutualInfoProc::Dice:
        return 2 * j / (f1 + f2);
    }
    return NAN;
}

} // namespace

std::optional<TMutualInfoProc> MutualInfoProcFromByte(uint8_t b) {
    if (b >= kAssociationMeasures)
        return std::nullopt;
    return static_cast<TMutualInfoProc>(b);
}

TAssociationScore ScoreOfMeasure(TMutualInfoProc m) { return kScoreOfMeasure.at(MeasureIndex(m)); }

TMutualInfoProc MeasureOfScore(TAssociationScore s) { return kMeasureOfScore.at(static_cast<size_t>(s)); }

UnicodeString MutualInfoChoices(TMutualInfoProc m) { return UnicodeString(kMeasureNames.at(MeasureIndex(m))); }

float RelationshipComputation(TMutualInfoProc m, int64_t joint, int64_t f1, int64_t f2, int64_t n,
                              std::array<int16_t, 2> horizons) {
    if (joint <= 0 || f1 <= 0 || f2 <= 0 || n <= 0)
        return kAssociationNotComputable;
    // Widened before abs so that -32768 has a positive counterpart; horizons of -5 and 5 give 10.
    // A span of 0 is passed on as 1, which keeps expected above 0.
    const int32_t span = std::abs(static_cast<int32_t>(horizons[0])) + std::abs(static_cast<int32_t>(horizons[1]));
    const double value = Compute(m, static_cast<double>(joint), static_cast<double>(f1), static_cast<double>(f2),
                                 static_cast<double>(n), static_cast<double>(span > 0 ? span : 1));
    // Beyond the range of a Single, or undefined: not a value to store.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e38)
        return kAssociationNotComputable;
    return static_cast<float>(value);
}

TRelationshipArray AllRelationships(int64_t joint, int64_t f1, int64_t f2, int64_t n,
                                    std::array<int16_t, 2> horizons) {
    TRelationshipArray values{};
    for (int32_t m = 0; m < kAssociationMeasures; ++m)
        values[m] = RelationshipComputation(static_cast<TMutualInfoProc>(m), joint, f1, f2, n, horizons);
    return values;
}

bool PassesRelationshipThresholdTests(const TConcgramMutualChecks& checks, const TRelationshipArray& values) {
    bool any_tested = false;
    bool any_passed = false;
    bool all_passed = true;
    for (int32_t s = 0; s < kAssociationMeasures; ++s) {
        if (!checks.tested(s))
            continue;
        any_tested = true;
        // The loop runs in score numbering but values is in measure numbering: s = 5 is T, found
        // at index 3.
        const float v = values[MeasureIndex(MeasureOfScore(static_cast<TAssociationScore>(s)))];
        // The marker needs its own test, since a threshold below it would otherwise let it pass.
        const bool passed = v != kAssociationNotComputable && v >= checks.threshold(s);
        any_passed = any_passed || passed;
        all_passed = all_passed && passed;
    }
    if (!any_tested)
        return true;
    return checks.any_passes() ? any_passed : all_passed;
}

double SampleStandardDeviation(std::span<const double> values) {
    // One value would make the divisor 0. For 2, 4 and 6 the mean is 4, the squares sum to 8 and
    // the result is sqrt(8 / 2) = 2.
    if (values.size() < 2)
        return 0.0;
    double total = 0.0;
    for (double v : values)
        total += v;
    const double mean = total / static_cast<double>(values.size());
    double squares = 0.0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

} // namespace phrasel
