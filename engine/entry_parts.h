#pragma once
// Compact holders for the parts of a list entry (a derived list keeps tens of thousands of entries
// beside the lines, and the run's peak of memory is its end). Each behaves as a value: copies are
// deep, equality compares the values, and no part is ever shared.
//
// TOutOfLine<T>: a part nearly every entry leaves empty, in one pointer: it reads as T{} while
// nothing is held, and assigning T{} frees what was held.
// TOutOfLineOptional<T>: a std::optional<T> in one pointer (null: no value).
// TEntryText: a text in one pointer to its length and characters (null: empty), for texts that
// are set once and read many times.
// TInlineInts<N>: a run of int32_t held in place up to N values (on the heap beyond), for counts
// every entry has: they then cost no allocation of their own.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace phrasel {

template <class T> class TOutOfLine {
public:
    TOutOfLine() = default;
    TOutOfLine(const TOutOfLine& other)
        : fValue(other.fValue ? std::make_unique<T>(*other.fValue) : nullptr) {}
    TOutOfLine(TOutOfLine&&) noexcept = default;
    TOutOfLine& operator=(const TOutOfLine& other) {
        if (this != &other)
            *this = other.get();
        return *this;
    }
    TOutOfLine& operator=(TOutOfLine&&) noexcept = default;
    ~TOutOfLine() = default;

    // Holds value, or nothing when it equals T{}.
    TOutOfLine& operator=(T value) {
        if (value == Empty())
            fValue.reset();
        else if (fValue)
            *fValue = std::move(value);
        else
            fValue = std::make_unique<T>(std::move(value));
        return *this;
    }

    const T& get() const { return fValue ? *fValue : Empty(); }
    operator const T&() const { return get(); }
    // The value to change in place, made (as T{}) when nothing is held; it stays held until
    // reset or assigned T{}.
    T& edit() {
        if (!fValue)
            fValue = std::make_unique<T>();
        return *fValue;
    }
    void reset() noexcept { fValue.reset(); }
    // Something is held (a value other than T{}, unless edit() made it).
    bool held() const { return fValue != nullptr; }

    // The reading calls of a container or text, on the value.
    bool empty() const { return get().empty(); }
    std::size_t size() const { return get().size(); }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
    decltype(auto) operator[](std::size_t i) const { return get()[i]; }
    decltype(auto) operator[](std::size_t i) { return edit()[i]; }

    bool operator==(const TOutOfLine& other) const { return get() == other.get(); }
    friend bool operator==(const TOutOfLine& a, const T& b) { return a.get() == b; }

private:
    static const T& Empty() {
        static const T empty{};
        return empty;
    }

    std::unique_ptr<T> fValue;
};

template <class T> class TOutOfLineOptional {
public:
    TOutOfLineOptional() = default;
    TOutOfLineOptional(const TOutOfLineOptional& other)
        : fValue(other.fValue ? std::make_unique<T>(*other.fValue) : nullptr) {}
    TOutOfLineOptional(TOutOfLineOptional&&) noexcept = default;
    TOutOfLineOptional& operator=(const TOutOfLineOptional& other) {
        if (this == &other)
            return *this;
        if (other.fValue)
            *this = *other.fValue;
        else
            reset();
        return *this;
    }
    TOutOfLineOptional& operator=(TOutOfLineOptional&&) noexcept = default;
    ~TOutOfLineOptional() = default;

    TOutOfLineOptional& operator=(T value) {
        if (fValue)
            *fValue = std::move(value);
        else
            fValue = std::make_unique<T>(std::move(value));
        return *this;
    }
    TOutOfLineOptional& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }

    bool has_value() const { return fValue != nullptr; }
    explicit operator bool() const { return has_value(); }
    // The value; only while has_value().
    const T& operator*() const { return *fValue; }
    T& operator*() { return *fValue; }
    const T* operator->() const { return fValue.get(); }
    T* operator->() { return fValue.get(); }
    void reset() noexcept { fValue.reset(); }

    bool operator==(const TOutOfLineOptional& other) const {
        return has_value() == other.has_value() && (!fValue || *fValue == *other.fValue);
    }

private:
    std::unique_ptr<T> fValue;
};

class TEntryText {
public:
    TEntryText() = default;
    TEntryText(UnicodeStringView text) { Assign(text); }
    TEntryText(const TEntryText& other) { Assign(other.view()); }
    TEntryText(TEntryText&&) noexcept = default;
    TEntryText& operator=(const TEntryText& other) {
        if (this != &other)
            Assign(other.view());
        return *this;
    }
    TEntryText& operator=(TEntryText&&) noexcept = default;
    TEntryText& operator=(UnicodeStringView text) {
        Assign(text);
        return *this;
    }
    ~TEntryText() = default;

    UnicodeStringView view() const {
        return fBlock ? UnicodeStringView(fBlock.get() + kSizeUnits, Size()) : UnicodeStringView();
    }
    operator UnicodeStringView() const { return view(); }
    UnicodeString str() const { return UnicodeString(view()); }
    std::size_t size() const { return fBlock ? Size() : 0; }
    bool empty() const { return !fBlock; }

    bool operator==(const TEntryText& other) const { return view() == other.view(); }
    friend bool operator==(const TEntryText& a, UnicodeStringView b) { return a.view() == b; }

private:
    // The length takes the first two units of the block.
    static constexpr std::size_t kSizeUnits = 2;
    std::size_t Size() const {
        uint32_t size = 0;
        std::memcpy(&size, fBlock.get(), sizeof size);
        return size;
    }
    void Assign(UnicodeStringView text) {
        if (text.empty()) {
            fBlock.reset();
            return;
        }
        if (text.size() > UINT32_MAX)
            throw std::length_error("an entry's text is too long");
        // Made before the old block goes: text may lie in it.
        auto block = std::make_unique_for_overwrite<char16_t[]>(kSizeUnits + text.size());
        const auto size = static_cast<uint32_t>(text.size());
        std::memcpy(block.get(), &size, sizeof size);
        std::copy(text.begin(), text.end(), block.get() + kSizeUnits);
        fBlock = std::move(block);
    }

    std::unique_ptr<char16_t[]> fBlock;
};

template <std::size_t N> class TInlineInts {
public:
    TInlineInts() = default;
    TInlineInts(std::initializer_list<int32_t> values) { assign(values.begin(), values.end()); }
    TInlineInts(const TInlineInts& other) { assign(other.begin(), other.end()); }
    TInlineInts(TInlineInts&& other) noexcept { Take(other); }
    TInlineInts& operator=(const TInlineInts& other) {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    TInlineInts& operator=(TInlineInts&& other) noexcept {
        if (this != &other) {
            Free();
            Take(other);
        }
        return *this;
    }
    TInlineInts& operator=(std::initializer_list<int32_t> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    TInlineInts& operator=(const std::vector<int32_t>& values) {
        assign(values.begin(), values.end());
        return *this;
    }
    ~TInlineInts() { Free(); }

    // The values of first .. last (which may lie in this run).
    template <class TIterator> void assign(TIterator first, TIterator last) {
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        if (n > UINT32_MAX)
            throw std::length_error("too many counts for an entry");
        if (n <= N) {
            std::array<int32_t, N> values{};
            std::copy(first, last, values.begin());
            Free();
            std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), fInline);
        } else {
            auto heap = std::make_unique_for_overwrite<int32_t[]>(n);
            std::copy(first, last, heap.get());
            Free();
            fHeap = heap.release();
        }
        fSize = static_cast<uint32_t>(n);
    }
    // n values: those held first, then value.
    void resize(std::size_t n, int32_t value = 0) {
        std::vector<int32_t> values(begin(), end());
        values.resize(n, value);
        assign(values.begin(), values.end());
    }
    void clear() {
        Free();
        fSize = 0;
    }

    std::size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    const int32_t* data() const { return OnHeap() ? fHeap : fInline; }
    int32_t* data() { return OnHeap() ? fHeap : fInline; }
    const int32_t* begin() const { return data(); }
    const int32_t* end() const { return data() + fSize; }
    int32_t* begin() { return data(); }
    int32_t* end() { return data() + fSize; }
    const int32_t& operator[](std::size_t i) const { return data()[i]; }
    int32_t& operator[](std::size_t i) { return data()[i]; }
    std::vector<int32_t> ToVector() const { return {begin(), end()}; }

    bool operator==(const TInlineInts& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }
    friend bool operator==(const TInlineInts& a, const std::vector<int32_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool OnHeap() const { return fSize > N; }
    void Free() noexcept {
        if (OnHeap())
            delete[] fHeap;
        fSize = 0;
    }
    // Takes other's values, leaving it empty.
    void Take(TInlineInts& other) noexcept {
        if (other.OnHeap())
            fHeap = other.fHeap;
        else
            std::copy(other.fInline, other.fInline + other.fSize, fInline);
        fSize = other.fSize;
        other.fSize = 0;
    }

    union {
        int32_t fInline[N]{};
        int32_t* fHeap;
    };
    uint32_t fSize = 0;
};

} // namespace phrasel
