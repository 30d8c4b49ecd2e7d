/*
 * Turns two frequencies and their list totals into a magnitude with a direction sign, so that
 * KeynessPasses can test strength by absolute value and direction on its own; no state is kept
 * between calls.
 */
#include "wordlists/keyness.h"

#include <cmath>

#include "platform/statistics.h"

namespace phrasel {

namespace {

// f ln(f / e), 0 for f = 0 (the limit of the term).
double LikelihoodTerm(double f, double e) {
    // Without the f > 0 test, a zero frequency would give 0 times minus infinity, which is NaN.
    return f > 0 && e > 0 ? f * std::log(f / e) : 0.0;
}

} // namespace

double KeynessValue(int64_t freq1, int64_t freq2, int64_t total1, int64_t total2, uint8_t procedure) {
    if (total1 <= 0 || total2 <= 0 || freq1 < 0 || freq2 < 0 || freq1 > total1 || freq2 > total2 ||
        freq1 + freq2 == 0)
        return 0.0;
    const double a = static_cast<double>(freq1);
    const double b = static_cast<double>(freq2);
    const double t1 = static_cast<double>(total1);
    const double t2 = static_cast<double>(total2);
    const double n = t1 + t2;
    // Both statistics lose direction, so it is taken from the shares here; equal shares count as
    // positive.
    const double sign = a / t1 >= b / t2 ? 1.0 : -1.0;
    if (procedure == kKeynessChiSquare) {
        // Pearson's chi-square of the table (a, b; t1 - a, t2 - b).
        const double c = t1 - a;
        const double d = t2 - b;
        const double denominator = (a + b) * (c + d) * t1 * t2;
        // Zero when the word is every token of both lists (c + d = 0).
        if (denominator <= 0)
            return 0.0;
        const double cross = a * d - b * c;
        // For 30 and 10 in totals of 100 each: cross 2000, denominator 64,000,000, result 12.5.
        return sign * n * cross * cross / denominator;
    }
    // Log likelihood over the word's two cells.
    const double e1 = t1 * (a + b) / n;
    const double e2 = t2 * (a + b) / n;
    return sign * 2.0 * (LikelihoodTerm(a, e1) + LikelihoodTerm(b, e2));
}

bool KeynessPasses(double k, double max_p_value, bool exclude_negative) {
    // Negated so that a NaN is refused too.
    if (!(std::fabs(k) >= 1.0))
        return false;
    if (std::fabs(KeynessPValue(k)) > max_p_value)
        return false;
    return !(exclude_negative && k < 0);
}

double DiceCoefficient(int64_t shared, int64_t types1, int64_t types2) {
    const int64_t sum = types1 + types2;
    return sum == 0 ? 0.0 : 2.0 * static_cast<double>(shared) / static_cast<double>(sum);
}

} // namespace phrasel
