#include "platform/large_tables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace phrasel {

namespace {
// The large page of the processors the program runs on (2 MiB); the system may offer none.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
} // namespace

void* AllocateLargeTable(std::size_t bytes, std::size_t alignment) {
    alignment = std::max(alignment, alignof(std::max_align_t));
    if (bytes < kLargePage) {
        if (bytes > static_cast<std::size_t>(-1) - alignment)
            throw std::bad_alloc();
        // aligned_alloc takes whole multiples of the alignment.
        const std::size_t rounded = std::max((bytes + alignment - 1) & ~(alignment - 1), alignment);
        if (void* memory = std::aligned_alloc(alignment, rounded))
            return memory;
        throw std::bad_alloc();
    }
    alignment = std::max(alignment, kLargePage);
    if (bytes > static_cast<std::size_t>(-1) / 2 - alignment)
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    // The alignment more than asked for, so that an aligned boundary lies in the first part; the
    // parts before it and after the table go back.
    const std::size_t length = rounded + alignment;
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
    (void)madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeTable(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr)
        return;
    if (bytes < kLargePage) {
        std::free(memory);
        return;
    }
    munmap(memory, (bytes + kLargePage - 1) & ~(kLargePage - 1));
}

} // namespace phrasel
