#pragma once
// The six association measures between a node and a collocate, in one place for every list that
// shows them (collocates, word lists, key words, the corpus index), with the numberings the stored
// records use. The formulas and their sources are in docs/statistics.md.
//
// Counts: J the joint frequency (the collocate within the span of the node), F1 the node's
// frequency, F2 the collocate's, N the corpus size in tokens, S the span in words (left plus right
// horizon). A value that cannot be computed (a count of 0 or less, a cell of the contingency table
// below 0, a division by 0, a result that is not finite) is kAssociationNotComputable.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/types.h"

namespace phrasel {

class TConcgramMutualChecks;

// The value of an association that could not be computed (shown as such, sorted last).
inline constexpr float kAssociationNotComputable = -8.5E+37f;
inline constexpr int32_t kAssociationMeasures = 6;

// The measures in the numbering of the concordance settings byte and of the collocates' all-six
// array (TRelationshipArray).
enum class TMutualInfoProc : uint8_t { MI = 0, MI3 = 1, Z = 2, T = 3, LogLikelihood = 4, Dice = 5 };

// The same measures in the numbering of the key-words settings, the concgram checks and the
// corpus index's score array.
enum class TAssociationScore : uint8_t { Dice = 0, MI = 1, MI3 = 2, Z = 3, LogLikelihood = 4, T = 5 };

// One element per measure, indexed by TMutualInfoProc.
using TRelationshipArray = std::array<float, kAssociationMeasures>;

// The measure stored as a byte of the concordance settings; nothing outside 0..5.
std::optional<TMutualInfoProc> MutualInfoProcFromByte(uint8_t b);
// The index of a measure in TRelationshipArray (its settings byte).
constexpr int32_t MeasureIndex(TMutualInfoProc m) { return static_cast<int32_t>(m); }

// The mapping tables between the two numberings.
TAssociationScore ScoreOfMeasure(TMutualInfoProc m);
TMutualInfoProc MeasureOfScore(TAssociationScore s);

// The measures in the order of the score columns of the corpus index's association grid
// (columns 8 to 13).
inline constexpr std::array<TMutualInfoProc, kAssociationMeasures> kAssociationGridColumnOrder = {
    TMutualInfoProc::MI, TMutualInfoProc::Z, TMutualInfoProc::MI3, TMutualInfoProc::LogLikelihood,
    TMutualInfoProc::T, TMutualInfoProc::Dice};

// The display name of a measure ("MI", "MI3", "Z score", "T score", "log likelihood", "Dice
// coefficient").
UnicodeString MutualInfoChoices(TMutualInfoProc m);

// The measure m from the joint frequency, the node's and the collocate's frequency, the corpus
// size and the collocate horizons (words left and right of the node). kAssociationNotComputable
// when it is undefined for these counts.
float RelationshipComputation(TMutualInfoProc m, int64_t joint, int64_t f1, int64_t f2, int64_t n,
                              std::array<int16_t, 2> horizons);
// All six measures, indexed by TMutualInfoProc.
TRelationshipArray AllRelationships(int64_t joint, int64_t f1, int64_t f2, int64_t n,
                                    std::array<int16_t, 2> horizons);

// The thresholds of checks (in the key-words numbering) against six values (indexed by
// TMutualInfoProc): a tested score passes when its value is computable and at least its threshold;
// with any_passes one passing tested score is enough, else every tested score must pass. No tested
// score: True.
bool PassesRelationshipThresholdTests(const TConcgramMutualChecks& checks, const TRelationshipArray& values);

// The sample standard deviation (divisor n - 1) of values; 0 for fewer than two values.
double SampleStandardDeviation(std::span<const double> values);

} // namespace phrasel
