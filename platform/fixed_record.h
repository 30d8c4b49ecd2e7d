#pragma once
// A record that is stored raw in files: a fixed number of bytes, little-endian, with typed access
// to fields at their byte offsets. Bytes whose meaning is not known are simply carried along, so a
// record read and written again is the same byte for byte.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "platform/types.h"

namespace phrasel {

static_assert(std::endian::native == std::endian::little, "Phrasel's raw records assume a little-endian host");

template <std::size_t N> class TFixedRecord {
public:
    static constexpr std::size_t kSize = N;

    TFixedRecord() { fBytes.fill(0); }

    uint8_t* Bytes() { return fBytes.data(); }
    const uint8_t* Bytes() const { return fBytes.data(); }
    static constexpr std::size_t Size() { return N; }

    // Reads a trivially copyable value (integer, float, double, bool as one byte) at a byte offset.
    template <typename T> T Get(std::size_t offset) const {
        static_assert(std::is_trivially_copyable_v<T>);
        CheckRange(offset, sizeof(T));
        T value;
        std::memcpy(&value, fBytes.data() + offset, sizeof(T));
        return value;
    }
    template <typename T> void Set(std::size_t offset, T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        CheckRange(offset, sizeof(T));
        std::memcpy(fBytes.data() + offset, &value, sizeof(T));
    }

    bool GetBool(std::size_t offset) const { return Get<uint8_t>(offset) != 0; }
    void SetBool(std::size_t offset, bool value) { Set<uint8_t>(offset, value ? 1 : 0); }

    // A NUL-terminated UTF-16 text in a WideChar[capacity] field; the text is cut to capacity - 1
    // characters on setting, and the rest of the field is cleared.
    UnicodeString GetWideText(std::size_t offset, std::size_t capacity) const {
        CheckRange(offset, capacity * 2);
        UnicodeString text;
        for (std::size_t i = 0; i < capacity; ++i) {
            char16_t c = Get<char16_t>(offset + i * 2);
            if (c == 0)
                break;
            text.push_back(c);
        }
        return text;
    }
    void SetWideText(std::size_t offset, std::size_t capacity, UnicodeStringView text) {
        CheckRange(offset, capacity * 2);
        std::memset(fBytes.data() + offset, 0, capacity * 2);
        std::size_t n = text.size() < capacity ? text.size() : (capacity ? capacity - 1 : 0);
        for (std::size_t i = 0; i < n; ++i)
            Set<char16_t>(offset + i * 2, text[i]);
    }

    bool operator==(const TFixedRecord& other) const { return fBytes == other.fBytes; }

private:
    static void CheckRange(std::size_t offset, std::size_t width) {
        if (offset > N || width > N - offset)
            throw std::out_of_range("field outside a fixed record");
    }

    std::array<uint8_t, N> fBytes;
};

} // namespace phrasel
