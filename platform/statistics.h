#pragma once
// Statistics formulas shared by the result lists.
//
// DispersionValue is Juilland's D over equal-sized parts: D = 1 - V / sqrt(n - 1), where n is the
// number of parts and V the coefficient of variation of the part counts (population standard
// deviation over the mean). D runs from 0 (every hit in one part) to 1 (the same count in every
// part). docs/statistics.md gives the formula, the special cases and why this measure was chosen.

#include <cstdint>
#include <span>

namespace phrasel {

// Juilland's D of values[0..highest_index] (the count of hits in each part, in part order). The
// answer is 0 when it is undefined: fewer than two parts (highest_index < 1), no hits at all, or a
// value that is negative or not finite. Throws std::out_of_range when highest_index is past the
// end of values.
double DispersionValue(std::span<const double> values, int32_t highest_index);

// The p value of a keyness statistic with one degree of freedom (chi-square or log-likelihood):
// the chance of a value at least as large as |x| under the chi-square distribution of one degree
// of freedom, erfc(sqrt(|x| / 2)). The sign of a keyness only says in which direction a word
// differs, so a negative x gives the p value of |x|. 1 for 0; NaN for a NaN.
double KeynessPValue(double x);

} // namespace phrasel
