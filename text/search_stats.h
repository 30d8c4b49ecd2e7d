#pragma once
// The unit statistics that the matcher keeps while it scans a buffer (words, and the number,
// word position and length of the sentence, paragraph, heading and section), and the eight
// text-marker counts of a chunk. The statistics record is stored raw (60 bytes) inside a
// concordance entry, so its byte form is fixed.

#include <array>
#include <cstddef>
#include <cstdint>

namespace phrasel {

// The units counted, numbered as the entry record and the unit-end hooks number them.
enum TTextUnitKind : int32_t {
    tuSentence = 1,
    tuParagraph = 2,
    tuHeading = 3,
    tuSection = 4,
};
inline constexpr int32_t kTextUnitKinds = 4;

// Running statistics of a chunk. While the matcher scans, `words` is the number of words ended so
// far, UnitNumber(k) the 0-based number of the current unit of kind k (units of that kind ended
// before it) and UnitLength(k) the words of the current unit so far. At a hit the matcher sets
// PositionInUnit(k) to the hit's 1-based word position in its unit; `words` is then the number of
// words before the hit. Zeroed at the start of a chunk.
struct TSearchStatsRec {
    int32_t words = 0;                                      // +0
    std::array<int32_t, kTextUnitKinds> unit_number{};      // +4  (sentence, paragraph, heading, section)
    int32_t spare_a = 0;                                    // +20
    std::array<int32_t, kTextUnitKinds> position_in_unit{}; // +24
    int32_t spare_b = 0;                                    // +40
    std::array<int32_t, kTextUnitKinds> unit_length{};      // +44

    int32_t& UnitNumber(int32_t kind) { return unit_number[static_cast<size_t>(kind - 1)]; }
    int32_t UnitNumber(int32_t kind) const { return unit_number[static_cast<size_t>(kind - 1)]; }
    int32_t& PositionInUnit(int32_t kind) { return position_in_unit[static_cast<size_t>(kind - 1)]; }
    int32_t PositionInUnit(int32_t kind) const { return position_in_unit[static_cast<size_t>(kind - 1)]; }
    int32_t& UnitLength(int32_t kind) { return unit_length[static_cast<size_t>(kind - 1)]; }
    int32_t UnitLength(int32_t kind) const { return unit_length[static_cast<size_t>(kind - 1)]; }

    bool operator==(const TSearchStatsRec&) const = default;
};

inline constexpr std::size_t kSearchStatsRecSize = 60;
static_assert(sizeof(TSearchStatsRec) == kSearchStatsRecSize);
static_assert(offsetof(TSearchStatsRec, unit_number) == 4);
static_assert(offsetof(TSearchStatsRec, position_in_unit) == 24);
static_assert(offsetof(TSearchStatsRec, unit_length) == 44);

// The 60-byte stored form: fifteen Int32, little-endian, in field order.
void WriteSearchStatsRec(const TSearchStatsRec& stats, uint8_t* dest);
TSearchStatsRec ReadSearchStatsRec(const uint8_t* src);

// How many text-marker tags of each marker a chunk holds: sentence start and end, paragraph start
// and end, heading start and end, section start and end, in this order.
using TTagsFoundArray = std::array<int32_t, 8>;

} // namespace phrasel
