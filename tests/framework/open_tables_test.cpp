// Tests of the open-addressing table helpers of the run counters: a table grown in large-table
// memory keeps every entry where a look-up finds it.

#include "framework/run_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/large_tables.h"

namespace phrasel {
namespace {

TEST(OpenTables, ATableGrownInLargePagesKeepsItsEntries) {
    // Slots of hash bits << 32 | value, doubled past a large page.
    std::vector<uint64_t, TLargeTableAllocator<uint64_t>> table(1024, 0);
    std::vector<uint64_t> held;
    for (uint64_t v = 1; v <= 200000; ++v) {
        const uint64_t slot = (v * 0x9E3779B97F4A7C15ull) >> 32 << 32 | v;
        size_t at = static_cast<size_t>(slot >> 32) & (table.size() - 1);
        while (table[at] != 0)
            at = (at + 1) & (table.size() - 1);
        table[at] = slot;
        held.push_back(slot);
        if (held.size() * 2 > table.size())
            GrowOpenTable(table, uint64_t{0}, [](uint64_t s) { return s != 0; }, [](uint64_t s) { return s >> 32; });
    }
    EXPECT_GE(table.size() * sizeof(uint64_t), size_t{2} << 20);
    for (const uint64_t slot : held) {
        size_t at = static_cast<size_t>(slot >> 32) & (table.size() - 1);
        while (table[at] != 0 && table[at] != slot)
            at = (at + 1) & (table.size() - 1);
        ASSERT_EQ(table[at], slot);
    }
}

} // namespace
} // namespace phrasel
