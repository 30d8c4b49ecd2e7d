#pragma once
// Parts of a list entry that nearly every entry leaves empty, held out of line so that an entry
// pays one pointer for each until it holds something (a derived list keeps tens of thousands of
// entries beside the lines). Each behaves as a value: copies are deep, equality compares the
// values, and no part is ever shared.
//
// TOutOfLine<T>: a T that reads as T{} while nothing is held; assigning T{} frees what was held.
// TOutOfLineOptional<T>: a std::optional<T> in one pointer (null: no value).
// TEntryText: a text in one pointer to its length and characters (null: empty), for texts that
// are set once and read many times.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/types.h"

namespace phrasel {

template <class T> class TOutOfLine {
public:
    TOutOfLine() = default;
    TOutOfLine(const TOutOfLine& other) : fValue(other.fValue ? std::make_unique<T>(*other.fValue) : nullptr) {}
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

    UnicodeStringView view() const { return fBlock ? UnicodeStringView(fBlock.get() + kSizeUnits, Size()) : UnicodeStringView(); }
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

} // namespace phrasel
