#include "platform/large_tables.h"

#include <cstdlib>

#include <sys/mman.h>

namespace phrasel {

namespace {
// The large page of the processors the program runs on (2 MiB); the system may offer none.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
} // namespace

void* AllocateLargeTable(std::size_t bytes) {
    if (bytes < kLargePage) {
        if (void* memory = std::malloc(bytes == 0 ? 1 : bytes))
            return memory;
        throw std::bad_alloc();
    }
    if (bytes > static_cast<std::size_t>(-1) - kLargePage)
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    void* memory = std::aligned_alloc(kLargePage, rounded);
    if (memory == nullptr)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Before the pages are first touched, so that they are made large as they come in; a system
    // without large pages answers an error, and the table works with small ones.
    (void)madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void FreeLargeTable(void* memory) noexcept { std::free(memory); }

} // namespace phrasel
