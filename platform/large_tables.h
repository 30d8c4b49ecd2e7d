#pragma once
// Memory for large tables looked up at random places (the word-counting tree's table of types):
// TLargeTableAllocator, a standard allocator that maps a table of a quarter megabyte or more
// straight from the system (a table of megabytes advised into large pages, so that a look-up does
// not also miss the processor's cache of page addresses) and keeps a few freed tables of up to 8
// MB for the next table of the same size, so that tables made and dropped one after
// another (one a text) neither scatter the heap nor have their pages cleared by the system again.
// Small tables are allocated as usual.

#include <cstddef>
#include <new>

namespace phrasel {

// At least bytes of memory aligned to alignment (a power of two). From a quarter megabyte up, the
// memory is mapped from the system, or is a freed table of the same size kept for reuse (never
// from the heap); from a large page up it is aligned to a large page and advised (not required)
// to be backed by large pages. Throws std::bad_alloc when there is none. Freed by FreeLargeTable
// with the same bytes.
void* AllocateLargeTable(std::size_t bytes, std::size_t alignment);
void FreeLargeTable(void* memory, std::size_t bytes) noexcept;
// The bytes of freed tables kept for reuse (at most a few megabytes, or what was set).
std::size_t LargeTableBytesKept();
// At most this many bytes of freed tables are kept from now on (those beyond go back to the
// system); 0 goes back to the default. Work that makes and drops tables on several threads at
// once keeps more.
void KeepLargeTablesUpTo(std::size_t bytes);
inline constexpr std::size_t kLargeTablesKeptByDefault = std::size_t{8} << 20;
// The freed tables kept so far go back to the system (when no more tables are to come soon).
void ReleaseKeptLargeTables();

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
