#pragma once
// Counting runs of units (the characters of words, a few word indexes) in open-addressing hash
// tables: TRunCounter counts each distinct run with a value noted at its first occurrence,
// TTextCounter is one over UTF-16 texts; GrowOpenTable doubles such a table and HashOfBytes hashes
// a run, SameRuns compares two. The concordance's derived lists and the word list's counting
// tree share them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// A hash of a run of units, eight bytes at a time.
uint64_t HashOfBytes(const void* data, size_t bytes) noexcept;

// Two runs of count units: equal when their units are. The runs are short (a word, a few word
// indexes): compared eight bytes at a time in place, without a call to the library's compare.
template <class TUnit>
bool SameRuns(const TUnit* a, const TUnit* b, size_t count) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    size_t bytes = count * sizeof(TUnit);
    for (; bytes >= 8; bytes -= 8, p += 8, q += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, q, 8);
        if (x != y)
            return false;
    }
    for (; bytes > 0; --bytes)
        if (*p++ != *q++)
            return false;
    return true;
}

// Doubles an open-addressing table (linear probing, a power-of-two size): every slot that holds an
// entry (is_held) goes to the first free slot from place_of(slot) in the grown table, filled with
// empty. place_of must give the bits that place the entry in a table of any size up to the grown
// one, from the slot alone. The grown table comes from the table's own allocator.
template <class TSlot, class TAllocator, class IsHeld, class PlaceOf>
void GrowOpenTable(std::vector<TSlot, TAllocator>& table, const TSlot& empty, IsHeld is_held, PlaceOf place_of) {
    std::vector<TSlot, TAllocator> grown(table.size() * 2, empty, table.get_allocator());
    const size_t mask = grown.size() - 1;
    for (const TSlot& slot : table) {
        if (!is_held(slot))
            continue;
        size_t at = static_cast<size_t>(place_of(slot)) & mask;
        while (is_held(grown[at]))
            at = (at + 1) & mask;
        grown[at] = slot;
    }
    table = std::move(grown);
}

// Doubles an open-addressing table of 64-bit slots whose high 32 bits are the hash bits that
// place an entry (0 is an empty slot), from the slots alone. what: the error when the table
// cannot grow.
inline void GrowHashSlots(std::vector<uint64_t>& table, const char* what) {
    if (table.size() >= (size_t{1} << 32))
        throw std::length_error(what);
    GrowOpenTable(table, uint64_t{0}, [](uint64_t slot) { return slot != 0; },
                  [](uint64_t slot) { return slot >> 32; });
}

// Counts runs of units (the characters of a text, such as a search word's): how often each
// run was met, and a value noted with its first occurrence. The runs are kept one after another
// in one pool, and found through an open-addressing hash table whose slots hold the low 32 bits of a run's
// hash beside its index, so that a look-up touches the runs only on a likely match and a run met
// before costs one hash and one compare, no allocation. The table is kept at most half full.
template <class TUnit>
class TRunCounter {
public:
    using TRun = std::span<const TUnit>;

    // One occurrence of run; answers its index (in the order runs were first met), -1 for an
    // empty run, which is not counted.
    int32_t Count(TRun run, int32_t value = 0) { return run.empty() ? -1 : Count(run, value, HashOf(run)); }
    // The same with the run's hash (HashOf) computed beforehand.
    int32_t Count(TRun run, int32_t value, uint64_t h) {
        if (run.empty())
            return -1;
        if (fSlots.empty())
            fSlots.assign(kFirstSlots, 0);
        const uint64_t tag = h & 0xFFFFFFFFu;
        const size_t mask = fSlots.size() - 1;
        for (size_t at = static_cast<size_t>(h) & mask;; at = (at + 1) & mask) {
            const uint64_t slot = fSlots[at];
            if (slot == 0) {
                fEntries.push_back({fPool.size(), run.size(), 1, value});
                fPool.insert(fPool.end(), run.begin(), run.end());
                fSlots[at] = tag << 32 | fEntries.size();
                if (fEntries.size() * 2 > fSlots.size())
                    Grow();
                return static_cast<int32_t>(fEntries.size() - 1);
            }
            if (slot >> 32 == tag) {
                const size_t index = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
                TEntry& entry = fEntries[index];
                if (entry.length == run.size() && SameUnits(run.data(), fPool.data() + entry.offset, run.size())) {
                    ++entry.count;
                    return static_cast<int32_t>(index);
                }
            }
        }
    }
    static uint64_t HashOf(TRun run) noexcept { return HashOfBytes(run.data(), run.size_bytes()); }
    // Hints for the memory, no change to what is counted: the slot a run of hash h is looked for
    // in first; once that is at hand, the entry it leads to; once that is, the entry's units. The
    // runs of a line are hinted all together, each step for all before the next, so that their
    // misses overlap.
    void PrefetchSlot(uint64_t h) const {
        if (!fSlots.empty())
            __builtin_prefetch(&fSlots[static_cast<size_t>(h) & (fSlots.size() - 1)]);
    }
    void PrefetchEntry(uint64_t h) const {
        if (const TEntry* entry = FirstEntryOf(h))
            __builtin_prefetch(entry);
    }
    void PrefetchUnits(uint64_t h) const {
        if (const TEntry* entry = FirstEntryOf(h))
            __builtin_prefetch(fPool.data() + entry->offset);
    }
    // The index of run, -1 when it was not counted.
    int32_t Find(TRun run) const { return run.empty() ? -1 : Find(run, HashOf(run)); }
    // The same with the run's hash (HashOf) computed beforehand.
    int32_t Find(TRun run, uint64_t h) const {
        if (run.empty() || fSlots.empty())
            return -1;
        const uint64_t tag = h & 0xFFFFFFFFu;
        const size_t mask = fSlots.size() - 1;
        for (size_t at = static_cast<size_t>(h) & mask;; at = (at + 1) & mask) {
            const uint64_t slot = fSlots[at];
            if (slot == 0)
                return -1;
            if (slot >> 32 == tag) {
                const size_t index = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
                const TEntry& entry = fEntries[index];
                if (entry.length == run.size() && SameUnits(run.data(), fPool.data() + entry.offset, run.size()))
                    return static_cast<int32_t>(index);
            }
        }
    }
    // The run, count and value of an index that Count answered.
    TRun Run(int32_t index) const {
        const TEntry& entry = fEntries.at(static_cast<size_t>(index));
        return TRun(fPool.data() + entry.offset, entry.length);
    }
    int32_t CountOf(int32_t index) const { return fEntries.at(static_cast<size_t>(index)).count; }
    int32_t ValueOf(int32_t index) const { return fEntries.at(static_cast<size_t>(index)).value; }
    size_t Size() const { return fEntries.size(); }
    void Clear() {
        fPool.clear();
        fEntries.clear();
        fSlots.clear();
    }

private:
    static bool SameUnits(const TUnit* a, const TUnit* b, size_t count) noexcept { return SameRuns(a, b, count); }

    struct TEntry {
        size_t offset;
        size_t length;
        int32_t count;
        int32_t value;
    };
    // The entry of the first slot a run of hash h is looked for in, when that slot's hash bits are
    // h's; else null.
    const TEntry* FirstEntryOf(uint64_t h) const {
        if (fSlots.empty())
            return nullptr;
        const uint64_t slot = fSlots[static_cast<size_t>(h) & (fSlots.size() - 1)];
        if (slot == 0 || slot >> 32 != (h & 0xFFFFFFFFu))
            return nullptr;
        return &fEntries[static_cast<size_t>(slot & 0xFFFFFFFFu) - 1];
    }
    static constexpr size_t kFirstSlots = 1024;

    // The slots' hash bits are those that place a run in a table of up to 2^32 slots, so the
    // table grows from the slots alone, walked in order: no run is read or hashed again, and the
    // slots are written nearly in order (a run at slot i goes to i or i + the old size).
    void Grow() { GrowHashSlots(fSlots, "too many runs to count"); }

    std::vector<TUnit> fPool;
    std::vector<TEntry> fEntries;
    // 0 for an empty slot, else (the low 32 bits of the hash) << 32 | (index into fEntries + 1).
    std::vector<uint64_t> fSlots;
};

// Counts texts (the words of the pattern positions): a TRunCounter of their characters.
class TTextCounter {
public:
    // One occurrence of text; answers the text's index (in the order texts were first met), -1
    // for an empty text, which is not counted.
    int32_t Count(UnicodeStringView text, int32_t value = 0) { return fRuns.Count({text.data(), text.size()}, value); }
    // The same with the text's hash (HashOf) computed beforehand, and the hints of TRunCounter.
    int32_t Count(UnicodeStringView text, int32_t value, uint64_t h) {
        return fRuns.Count({text.data(), text.size()}, value, h);
    }
    static uint64_t HashOf(UnicodeStringView text) noexcept {
        return TRunCounter<char16_t>::HashOf({text.data(), text.size()});
    }
    void PrefetchSlot(uint64_t h) const { fRuns.PrefetchSlot(h); }
    void PrefetchEntry(uint64_t h) const { fRuns.PrefetchEntry(h); }
    void PrefetchUnits(uint64_t h) const { fRuns.PrefetchUnits(h); }
    // The index of text, -1 when it was not counted.
    int32_t Find(UnicodeStringView text) const { return fRuns.Find({text.data(), text.size()}); }
    // The same with the text's hash (HashOf) computed beforehand.
    int32_t Find(UnicodeStringView text, uint64_t h) const {
        return fRuns.Find({text.data(), text.size()}, h);
    }
    // The text of an index that Count answered.
    UnicodeStringView Text(int32_t index) const {
        const TRunCounter<char16_t>::TRun run = fRuns.Run(index);
        return UnicodeStringView(run.data(), run.size());
    }
    // How often the text of an index was counted.
    int32_t CountOf(int32_t index) const { return fRuns.CountOf(index); }
    size_t Size() const { return fRuns.Size(); }
    void Clear() { fRuns.Clear(); }

private:
    TRunCounter<char16_t> fRuns;
};

} // namespace phrasel
