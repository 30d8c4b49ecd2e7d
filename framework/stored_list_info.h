#pragma once
// The header of a saved list: its version, its number of entries and what it was made from.
//
// To be completed with the saved-list stream: the record and its holder are here; the stream form
// (writing, reading and rewriting the entry count in place) is still to come.

#include <cstdint>

#include "platform/types.h"

namespace phrasel {

struct TStoredListInfo {
    int32_t version_number = 0;
    int32_t spare_number_stoplisted = 0;
    bool can_save_deleted = false;
    bool has_affixes = false;
    bool spareB2 = false;
    bool spareB3 = false;
    int32_t entries = 0;
    // Entries that zaps have removed over the list's life.
    int32_t lifetimezaps = 0;
    UnicodeString info_derives_from_filename;
    UnicodeString matchlist_filename;
    UnicodeString stoplist_filename;
};

class TStoredListInfoHolder {
public:
    // A blank header: every field zero or empty.
    TStoredListInfoHolder() = default;
    explicit TStoredListInfoHolder(const TStoredListInfo& d) : data(d) {}

    void Clear() { *this = TStoredListInfoHolder{}; }
    int32_t VersionNumber() const { return data.version_number; }
    void SetVersionNumber(int32_t value) { data.version_number = value; }

    TStoredListInfo data;
    // Where the header was last written, so that the entry count can be written again in place.
    int64_t SavedPosition = 0;
};

} // namespace phrasel
