#include "platform/large_tables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace phrasel {

namespace {
// The large page of the processors the program runs on (2 MiB); the system may offer none.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Tables from this size up are mapped from the system.
constexpr std::size_t kMappedFrom = std::size_t{256} << 10;
// Freed tables of up to this size are kept, up to this many bytes in all.
constexpr std::size_t kKeptUpTo = std::size_t{8} << 20;
constexpr std::size_t kPage = 4096;

// The freed tables kept for reuse (tables are made on any thread and freed on another).
struct TKeptTables {
    struct TBlock {
        void* memory;
        std::size_t bytes;
    };
    std::mutex mutex;
    std::vector<TBlock> blocks;
    std::size_t bytes = 0;
    std::size_t most = kLargeTablesKeptByDefault;
};

TKeptTables& Kept() {
    // Never destroyed: tables may be freed while the program ends.
    static auto* kept = new TKeptTables;
    return *kept;
}

// The bytes mapped for a table: whole pages, whole large pages from a large page up.
std::size_t MappedBytes(std::size_t bytes) {
    const std::size_t unit = bytes >= kLargePage ? kLargePage : kPage;
    return (bytes + unit - 1) & ~(unit - 1);
}

void* MapAligned(std::size_t rounded, std::size_t alignment) {
    if (rounded > static_cast<std::size_t>(-1) / 2 - alignment)
        throw std::bad_alloc();
    // The alignment more than asked for, so that an aligned boundary lies in the first part; the
    // parts before it and after the table go back.
    const std::size_t extra = alignment > kPage ? alignment : 0;
    const std::size_t length = rounded + extra;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t after = start + length - (aligned + rounded); after > 0)
        munmap(reinterpret_cast<void*>(aligned + rounded), after);
#if defined(MADV_HUGEPAGE)
    // Before the pages are first touched, so that they are made large as they come in; a system
    // without large pages answers an error, and the table works with small ones.
    if (rounded >= kLargePage)
        (void)madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}
} // namespace

void* AllocateLargeTable(std::size_t bytes, std::size_t alignment) {
    alignment = std::max(alignment, alignof(std::max_align_t));
    if (bytes < kMappedFrom) {
        if (bytes > static_cast<std::size_t>(-1) - alignment)
            throw std::bad_alloc();
        // aligned_alloc takes whole multiples of the alignment.
        const std::size_t rounded = std::max((bytes + alignment - 1) & ~(alignment - 1), alignment);
        if (void* memory = std::aligned_alloc(alignment, rounded))
            return memory;
        throw std::bad_alloc();
    }
    if (bytes > static_cast<std::size_t>(-1) / 2)
        throw std::bad_alloc();
    const std::size_t rounded = MappedBytes(bytes);
    if (rounded >= kLargePage)
        alignment = std::max(alignment, kLargePage);
    if (rounded <= kKeptUpTo) {
        TKeptTables& kept = Kept();
        const std::lock_guard lock(kept.mutex);
        for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it) {
            if (it->bytes != rounded || reinterpret_cast<std::uintptr_t>(it->memory) % alignment != 0)
                continue;
            void* memory = it->memory;
            kept.bytes -= it->bytes;
            kept.blocks.erase(it);
            return memory;
        }
    }
    return MapAligned(rounded, alignment);
}

void FreeLargeTable(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr)
        return;
    if (bytes < kMappedFrom) {
        std::free(memory);
        return;
    }
    const std::size_t rounded = MappedBytes(bytes);
    if (rounded <= kKeptUpTo) {
        TKeptTables& kept = Kept();
        const std::lock_guard lock(kept.mutex);
        if (kept.bytes + rounded <= kept.most) {
            try {
                kept.blocks.push_back({memory, rounded});
                kept.bytes += rounded;
                return;
            } catch (...) {
                // No room to note it: it goes back to the system.
            }
        }
    }
    munmap(memory, rounded);
}

namespace {
// Sets the most kept (when most is above 0) and lets the tables beyond keep_up_to go.
void KeepUpTo(std::size_t most, std::size_t keep_up_to) {
    TKeptTables& kept = Kept();
    std::vector<TKeptTables::TBlock> dropped;
    {
        const std::lock_guard lock(kept.mutex);
        if (most > 0)
            kept.most = most;
        keep_up_to = std::min(keep_up_to, kept.most);
        while (kept.bytes > keep_up_to) {
            dropped.push_back(kept.blocks.back());
            kept.bytes -= kept.blocks.back().bytes;
            kept.blocks.pop_back();
        }
    }
    // Unmapped outside the lock.
    for (const TKeptTables::TBlock& block : dropped)
        munmap(block.memory, block.bytes);
}
} // namespace

void KeepLargeTablesUpTo(std::size_t bytes) {
    const std::size_t most = bytes > 0 ? bytes : kLargeTablesKeptByDefault;
    KeepUpTo(most, most);
}

void ReleaseKeptLargeTables() {
    KeepUpTo(0, 0);
}

std::size_t LargeTableBytesKept() {
    TKeptTables& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    return kept.bytes;
}

} // namespace phrasel
