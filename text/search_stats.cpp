/*
 * Packs a statistics record into fifteen little-endian Int32 and unpacks it again. Two helpers
 * move one value each and advance the caller's pointer by four bytes, so the order of the calls is
 * the layout. A change to the field order in one function must be made in the other too.
 */
#include "text/search_stats.h"

namespace phrasel {

namespace {

void PutInt32(uint8_t*& dest, int32_t v) {
    // Shifting the unsigned value keeps a negative number's bits: -2 is 0xFFFFFFFE, stored as FE
    // FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    dest[0] = static_cast<uint8_t>(u);
    dest[1] = static_cast<uint8_t>(u >> 8);
    dest[2] = static_cast<uint8_t>(u >> 16);
    dest[3] = static_cast<uint8_t>(u >> 24);
    dest += 4;
}

int32_t GetInt32(const uint8_t*& src) {
    const uint32_t u = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8 |
                       static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[3]) << 24;
    src += 4;
    return static_cast<int32_t>(u);
}

} // namespace

void WriteSearchStatsRec(const TSearchStatsRec& stats, uint8_t* dest) {
    PutInt32(dest, stats.words);
    for (int32_t v : stats.unit_number)
        PutInt32(dest, v);
    PutInt32(dest, stats.spare_a);
    for (int32_t v : stats.position_in_unit)
        PutInt32(dest, v);
    PutInt32(dest, stats.spare_b);
    for (int32_t v : stats.unit_length)
        PutInt32(dest, v);
}

TSearchStatsRec ReadSearchStatsRec(const uint8_t* src) {
    TSearchStatsRec stats;
    stats.words = GetInt32(src);
    for (int32_t& v : stats.unit_number)
        v = GetInt32(src);
    stats.spare_a = GetInt32(src);
    for (int32_t& v : stats.position_in_unit)
        v = GetInt32(src);
    stats.spare_b = GetInt32(src);
    for (int32_t& v : stats.unit_length)
        v = GetInt32(src);
    return stats;
}

} // namespace phrasel
