#pragma once
// Memory for large tables looked up at random places (the word-counting tree's table of types):
// TLargeTableAllocator, a standard allocator that asks the system to back a table of megabytes
// with large pages where it offers them, so that a look-up does not also miss the processor's
// cache of page addresses. Small tables are allocated as usual.

#include <cstddef>
#include <new>

namespace phrasel {

// At least bytes of memory aligned to alignment (a power of two). From a large page up, the
// memory is mapped fresh from the system (never reused from the heap, whose pages are small once
// touched), aligned to a large page and advised (not required) to be backed by large pages.
// Throws std::bad_alloc when there is none. Freed by FreeLargeTable with the same bytes.
void* AllocateLargeTable(std::size_t bytes, std::size_t alignment);
void FreeLargeTable(void* memory, std::size_t bytes) noexcept;

template <class T>
struct TLargeTableAllocator {
    using value_type = T;
    TLargeTableAllocator() = default;
    template <class U>
    TLargeTableAllocator(const TLargeTableAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(AllocateLargeTable(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* memory, std::size_t n) noexcept { FreeLargeTable(memory, n * sizeof(T)); }
    template <class U>
    bool operator==(const TLargeTableAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace phrasel
