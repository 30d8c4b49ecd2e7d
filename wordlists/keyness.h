#pragma once
// The keyness statistics of key words: how far a word's frequency in a studied word list departs
// from its frequency in a reference word list, from the 2 x 2 table of the two frequencies and the
// two lists' token totals, with a sign (negative: rarer in the studied list than the reference
// leads one to expect), and the Dice coefficient of two lists' shared word types. The formulas
// and their sources are in docs/statistics.md ("Keyness").

#include <cstdint>

namespace phrasel {

// The statistic of a key-words run: the keyness_procedure byte of the key-words settings. Any
// other value is computed as log likelihood, the default.
inline constexpr uint8_t kKeynessLogLikelihood = 0;
inline constexpr uint8_t kKeynessChiSquare = 1;

// The keyness of a word of frequency freq1 in a list of total1 tokens against freq2 in one of
// total2 tokens: log likelihood (G2) or Pearson's chi-square without continuity correction, with
// the sign of freq1 / total1 - freq2 / total2. 0 when the table is degenerate (a total of 0 or
// less, a frequency below 0 or above its total, or both frequencies 0).
double KeynessValue(int64_t freq1, int64_t freq2, int64_t total1, int64_t total2, uint8_t procedure);

// A keyness a key word may have: |k| of at least 1.0, a p value (KeynessPValue) of at most
// max_p_value, and not negative when negative key words are excluded.
bool KeynessPasses(double k, double max_p_value, bool exclude_negative);

// 2 x shared / (types1 + types2); 0 when both counts are 0.
double DiceCoefficient(int64_t shared, int64_t types1, int64_t types2);

} // namespace phrasel
