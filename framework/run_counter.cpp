/*
 * Hashes a byte run in eight-byte steps, then mixes in the zero-padded tail.
 */
#include "framework/run_counter.h"

namespace phrasel {

uint64_t HashOfBytes(const void* data, size_t bytes) noexcept {
    const auto* in = static_cast<const unsigned char*>(data);
    // The length enters the seed because padding alone would make runs differing only in trailing
    // zero bytes look alike.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, in + i, sizeof chunk);
        h = (h ^ chunk) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t rest = 0;
    if (bytes > i) // an empty run may have no data at all
        std::memcpy(&rest, in + i, bytes - i);
    h = (h ^ rest) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return h;
}

} // namespace phrasel
