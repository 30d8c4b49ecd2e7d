#pragma once
// The data of one timeline row: the periods a row's hits and running words are counted in, with
// totals, the largest figures of a period, hits per 1,000 words and the dispersion over the
// periods. The timeline list fills it for every search word and for all of them together, and the
// grid draws it as a chart in the row's timeline cell.
//
// The fields up to period_counts are the record's fixed part (109 bytes when stored, reserved
// included); the stored form belongs to the timeline list's stream.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// The hits and running words of one period.
struct THitsAndWordCounts {
    uint32_t hits = 0;
    uint32_t words = 0;
    bool operator==(const THitsAndWordCounts&) const = default;
};
using TArrayOfHitsAndWordCounts = std::vector<THitsAndWordCounts>;

struct TTimeLineDataRec {
    // TTimeLinePlotbase (platform/dates.h).
    uint8_t period_unit = 0;
    // Day numbers (platform/dates.h) of the first day of the first period and of the last day of
    // the last one.
    double start_date = 0;
    double end_date = 0;
    uint32_t words = 0;
    uint32_t hits = 0;
    int32_t periods = 0;
    uint32_t max_period_hits = 0;
    uint32_t max_period_words = 0;
    // hits x 1000 / words; -1 when words is 0.
    float per_1000 = 0;
    float dispersion = 0;
    // The rest of the fixed part, carried unchanged.
    std::array<uint8_t, 64> reserved{};
    // One pair per period.
    TArrayOfHitsAndWordCounts period_counts;
    // The row's search word as typed (the overall row: "Overall").
    UnicodeString search_word;

    bool operator==(const TTimeLineDataRec&) const = default;
};

} // namespace phrasel
