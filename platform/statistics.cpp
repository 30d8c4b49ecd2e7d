/*
 * Computes two figures from plain numbers, keeping no state: how evenly hits spread over parts,
 * and the p value of a keyness score.
 */
#include "platform/statistics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace phrasel {

double DispersionValue(std::span<const double> values, int32_t highest_index) {
    if (highest_index >= 0 && static_cast<size_t>(highest_index) >= values.size())
        throw std::out_of_range("DispersionValue: highest index past the end of the values");
    // A negative index skips the range check above, where the cast to size_t would make it huge,
    // and gets its answer here.
    if (highest_index < 1)
        return 0.0;
    const auto parts = values.first(static_cast<size_t>(highest_index) + 1);
    const double n = static_cast<double>(parts.size());

    double total = 0.0;
    for (double v : parts) {
        if (!std::isfinite(v) || v < 0.0)
            return 0.0;
        total += v;
    }
    if (!(total > 0.0) || !std::isfinite(total))
        return 0.0;
    const double mean = total / n;

    // Two passes: the squared deviations from the mean, so large equal counts give exactly 1.
    double squares = 0.0;
    for (double v : parts)
        squares += (v - mean) * (v - mean);
    const double coefficient_of_variation = std::sqrt(squares / n) / mean;
    // Counts 3 and 1 have mean 2 and squares 2, so the variation is 1 / 2 and d = 1 - 0.5 / 1 =
    // 0.5.
    const double d = 1.0 - coefficient_of_variation / std::sqrt(n - 1.0);
    return std::clamp(d, 0.0, 1.0);
}

double KeynessPValue(double x) {
    if (std::isnan(x))
        return x;
    return std::erfc(std::sqrt(std::fabs(x) / 2.0));
}

} // namespace phrasel
