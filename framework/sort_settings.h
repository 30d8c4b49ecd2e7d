#pragma once
// The three-level sort settings of a result list, their 104-byte form in saved lists, and the record
// of one sort that its undo action keeps.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/fixed_record.h"

namespace phrasel {

class TQBBaseListObject;

// A sort level, 0 to 2.
using TSortLevel = uint8_t;

// Compares one entry with the current base: -1 the entry comes before it, 0 equal, 1 after.
using TQBBaseListSortCompare = std::function<int32_t(TQBBaseListObject* entry)>;
// Position test of one entry against the sought word: 0 when it matches.
using TQBBaseListFindWordPos =
    std::function<int32_t(TQBBaseListObject* entry, bool at_start, bool at_end, bool is_number)>;

// Choices the sort dialog keeps per level.
struct TSortFurtherDetailsRec {
    bool wanted = false;
    bool case_sensitive = false;
    bool alloW_case_sensitive_choice = false;
    bool spare2 = false;
    int32_t spare = 0;
};

// The sort settings as saved lists hold them: 104 bytes, little-endian. The three compare slots of
// each kind take 8 bytes per level that carry no meaning in a file; they are written as zeros.
class TSortSettingsRec : public TFixedRecord<104> {
public:
    static constexpr size_t kItemIndexesOffset = 0;
    static constexpr size_t kVersionNumberOffset = 12;
    static constexpr size_t kSpareBytesOffset = 16;
    static constexpr size_t kKnowsWhetherAlphAscendingOffset = 17;
    static constexpr size_t kMainSortIsAlphabeticalOffset = 18;
    static constexpr size_t kSortIsAlphAscendingOffset = 19;
    static constexpr size_t kPadding1Offset = 20; // 4 bytes
    static constexpr size_t kMainSortsOffset = 24;
    static constexpr size_t kFurtherDetailsOffset = 48;
    static constexpr size_t kPrivateSortsOffset = 72;
    static constexpr size_t kAscendingOrdersOffset = 96;
    static constexpr size_t kSortLevelsAvailableOffset = 99;
    static constexpr size_t kSortIsPrivateOffset = 100;
    static constexpr size_t kPadding2Offset = 103;
    static constexpr size_t kSlotSize = 8;

    int32_t ThreeWaysortItemIndexes(int level) const { return Get<int32_t>(kItemIndexesOffset + 4 * level); }
    void SetThreeWaysortItemIndexes(int level, int32_t v) { Set<int32_t>(kItemIndexesOffset + 4 * level, v); }
    int32_t VersionNumber() const { return Get<int32_t>(kVersionNumberOffset); }
    void SetVersionNumber(int32_t v) { Set<int32_t>(kVersionNumberOffset, v); }
    uint8_t sparebytes() const { return Get<uint8_t>(kSpareBytesOffset); }
    void Setsparebytes(uint8_t v) { Set<uint8_t>(kSpareBytesOffset, v); }
    bool knows_whether_alph_ascending() const { return GetBool(kKnowsWhetherAlphAscendingOffset); }
    void Setknows_whether_alph_ascending(bool v) { SetBool(kKnowsWhetherAlphAscendingOffset, v); }
    bool main_sort_is_alphabetical() const { return GetBool(kMainSortIsAlphabeticalOffset); }
    void Setmain_sort_is_alphabetical(bool v) { SetBool(kMainSortIsAlphabeticalOffset, v); }
    bool sort_is_alph_ascending() const { return GetBool(kSortIsAlphAscendingOffset); }
    void Setsort_is_alph_ascending(bool v) { SetBool(kSortIsAlphAscendingOffset, v); }
    TSortFurtherDetailsRec FurtherDetails(int level) const;
    void SetFurtherDetails(int level, const TSortFurtherDetailsRec& v);
    bool ascending_orders(int level) const { return GetBool(kAscendingOrdersOffset + level); }
    void Setascending_orders(int level, bool v) { SetBool(kAscendingOrdersOffset + level, v); }
    uint8_t SortLevelsAvailable() const { return Get<uint8_t>(kSortLevelsAvailableOffset); }
    void SetSortLevelsAvailable(uint8_t v) { Set<uint8_t>(kSortLevelsAvailableOffset, v); }
    bool SortIsPrivate(int level) const { return GetBool(kSortIsPrivateOffset + level); }
    void SetSortIsPrivate(int level, bool v) { SetBool(kSortIsPrivateOffset + level, v); }
};
static_assert(TSortSettingsRec::kSize == 104);
static_assert(TSortSettingsRec::kPadding2Offset + 1 == TSortSettingsRec::kSize);

struct TSortSettings {
    static constexpr int32_t kLevels = 3;

    // The sort chosen at each level, as the list type and its sort dialog number them.
    std::array<int32_t, kLevels> ThreeWaysortItemIndexes{};
    int32_t VersionNumber = 0;
    uint8_t sparebytes = 0;
    // sort_is_alph_ascending can be trusted.
    bool knows_whether_alph_ascending = false;
    // Level 0 sorts by the main word alphabetically.
    bool main_sort_is_alphabetical = false;
    // The whole list is in alphabetical ascending order of its main word: word searches halve.
    bool sort_is_alph_ascending = false;
    std::array<TQBBaseListSortCompare, kLevels> mainsorts;
    std::array<TSortFurtherDetailsRec, kLevels> FurtherDetails{};
    // The compares of levels that sort by the entries' private details.
    std::array<TQBBaseListSortCompare, kLevels> privatesorts;
    std::array<bool, kLevels> ascending_orders{};
    // The highest level that may be sorted.
    TSortLevel SortLevelsAvailable = 0;
    std::array<bool, kLevels> SortIsPrivate{};
    // Bytes of the file form without a known meaning, carried unchanged.
    std::array<uint8_t, 4> padding1{};
    uint8_t padding2 = 0;

    // Everything back to zero: no compares, nothing known about the order.
    void Clear() { *this = TSortSettings{}; }

    // The file form; the compare slots become zero bytes.
    TSortSettingsRec ToRecord() const;
    // Takes every stored value from the file form. The compare slots keep the functions bound in
    // memory: a file's slot bytes mean nothing, and the list type binds its compares again.
    void SetStoredValues(const TSortSettingsRec& rec);
};

// What one sort did: the settings before and after, and the range asked for.
struct TWorkBaseSortInfoRec {
    TSortSettings oldsettings;
    TSortSettings newsettings;
    int32_t start = 0;
    int32_t finish = 0;
};

// The payload of a sort's undo action.
class TWorkBaseSortInfo {
public:
    explicit TWorkBaseSortInfo(const TWorkBaseSortInfoRec& d) : data(d) {}
    TWorkBaseSortInfoRec data;
};

} // namespace phrasel
