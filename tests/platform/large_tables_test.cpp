// Tests of the allocator of large tables: small and large tables hold what is written into them,
// a large one starts at a large page, and freed tables are reused, keeping a few megabytes at most.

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

// A table made, freed and made again of the same size gets the same memory back, filled as the
// new table asks; however many tables go at once, only a few megabytes are kept (or as many as
// set), none above 8 MB.
TEST(LargeTables, FreedTablesAreReusedAndFewAreKept) {
    using TTable = std::vector<uint64_t, TLargeTableAllocator<uint64_t>>;
    struct TCase {
        size_t bytes;
        bool reused;
    };
    for (const TCase c : {TCase{size_t{256} << 10, true}, TCase{size_t{1} << 20, true}, TCase{size_t{8} << 20, true},
                          TCase{size_t{16} << 20, false}}) {
        SCOPED_TRACE(c.bytes);
        const uint64_t* first = nullptr;
        {
            TTable table(c.bytes / sizeof(uint64_t), 5);
            first = table.data();
        }
        TTable again(c.bytes / sizeof(uint64_t), 9);
        if (c.reused) {
            EXPECT_EQ(again.data(), first);
        }
        EXPECT_EQ(again.front(), 9u);
        EXPECT_EQ(again.back(), 9u);
    }
    {
        std::vector<TTable> many;
        for (int i = 0; i < 12; ++i)
            many.emplace_back((size_t{2} << 20) / sizeof(uint64_t), 1);
    }
    EXPECT_LE(LargeTableBytesKept(), kLargeTablesKeptByDefault);
    EXPECT_GE(LargeTableBytesKept(), size_t{2} << 20);
    // More kept while asked for; back to the default, the tables beyond it go.
    ReleaseKeptLargeTables();
    EXPECT_EQ(LargeTableBytesKept(), 0u);
    KeepLargeTablesUpTo(size_t{24} << 20);
    {
        std::vector<TTable> many;
        for (int i = 0; i < 12; ++i)
            many.emplace_back((size_t{2} << 20) / sizeof(uint64_t), 1);
    }
    EXPECT_EQ(LargeTableBytesKept(), size_t{24} << 20);
    KeepLargeTablesUpTo(0);
    EXPECT_EQ(LargeTableBytesKept(), kLargeTablesKeptByDefault);
    ReleaseKeptLargeTables();
    EXPECT_EQ(LargeTableBytesKept(), 0u);
}

} // namespace
} // namespace phrasel
