// Tests of the allocator of large tables: small and large tables hold what is written into them,
// and a large one starts at a large page.

#include "platform/large_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace phrasel {
namespace {

TEST(LargeTables, TablesSmallAndLargeHoldTheirValues) {
    for (const size_t count : {size_t{1}, size_t{1000}, (size_t{2} << 20) / sizeof(uint64_t) + 3}) {
        SCOPED_TRACE(count);
        std::vector<uint64_t, TLargeTableAllocator<uint64_t>> table(count);
        std::iota(table.begin(), table.end(), uint64_t{7});
        EXPECT_EQ(table.front(), 7u);
        EXPECT_EQ(table.back(), 7u + count - 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % alignof(uint64_t), 0u);
        if (count * sizeof(uint64_t) >= (size_t{2} << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % (size_t{2} << 20), 0u);
        }
    }
}

// Over-aligned entries (a cache line each) start at their alignment, small table or large.
TEST(LargeTables, OverAlignedEntriesKeepTheirAlignment) {
    struct alignas(64) TLine {
        char bytes[64];
    };
    for (const size_t count : {size_t{1}, size_t{3}, (size_t{2} << 20) / sizeof(TLine) + 1}) {
        SCOPED_TRACE(count);
        std::vector<TLine, TLargeTableAllocator<TLine>> table(count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % 64, 0u);
        table.back().bytes[63] = 1;
        EXPECT_EQ(table.back().bytes[63], 1);
    }
}

} // namespace
} // namespace phrasel
