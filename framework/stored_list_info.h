#pragma once
// The header of a saved list (TStoredListInfo) and its holder, which writes and reads the header's
// part of the saved-list stream and writes the entry count again in place once the entries are
// written. The whole stream is described in docs/formats.md ("Saved-list stream").

#include <cstdint>

#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// The version this program writes; a list read with a higher one keeps it.
inline constexpr int32_t kSavedListVersion = 22;
// From this version on the header's file names are counted UTF-16 strings (any path survives);
// before it they are short strings of 8-bit text.
inline constexpr int32_t kSavedListWideNamesVersion = 22;
// From this version on the header is followed by the marker.
inline constexpr int32_t kSavedListMarkerVersion = 10;
inline constexpr int32_t kSavedListMarker = 6789;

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

// The 20 fixed bytes of the header as the stream holds them.
class TStoredListInfoRec : public TFixedRecord<20> {
public:
    int32_t version_number() const { return Get<int32_t>(0); }
    void Setversion_number(int32_t v) { Set<int32_t>(0, v); }
    int32_t spare_number_stoplisted() const { return Get<int32_t>(4); }
    void Setspare_number_stoplisted(int32_t v) { Set<int32_t>(4, v); }
    bool can_save_deleted() const { return GetBool(8); }
    void Setcan_save_deleted(bool v) { SetBool(8, v); }
    bool has_affixes() const { return GetBool(9); }
    void Sethas_affixes(bool v) { SetBool(9, v); }
    bool spareB2() const { return GetBool(10); }
    void SetspareB2(bool v) { SetBool(10, v); }
    bool spareB3() const { return GetBool(11); }
    void SetspareB3(bool v) { SetBool(11, v); }
    int32_t entries() const { return Get<int32_t>(12); }
    void Setentries(int32_t v) { Set<int32_t>(12, v); }
    int32_t lifetimezaps() const { return Get<int32_t>(16); }
    void Setlifetimezaps(int32_t v) { Set<int32_t>(16, v); }
};
static_assert(TStoredListInfoRec::kSize == 20);

class TStoredListInfoHolder {
public:
    // A blank header: every field zero or empty.
    TStoredListInfoHolder() = default;
    explicit TStoredListInfoHolder(const TStoredListInfo& d) : data(d) {}

    void Clear() { *this = TStoredListInfoHolder{}; }
    int32_t VersionNumber() const { return data.version_number; }
    void SetVersionNumber(int32_t value) { data.version_number = value; }

    // Records SavedPosition, then writes the 20 bytes and the three file names in the form of the
    // header's version. False (exceptions caught) when the stream can't take them.
    bool SaveToStream(TQBStream& Stream);
    // Reads a header; the holder changes only when the whole header was read. False on a short or
    // corrupt header.
    bool ReadFromStream(TQBStream& Stream);
    // Writes the 20 bytes again at SavedPosition and puts the stream position back.
    bool ResaveEntries(TQBStream& Stream);

    TStoredListInfo data;
    // Where the header was last written, so that the entry count can be written again in place.
    int64_t SavedPosition = 0;
};

} // namespace phrasel
