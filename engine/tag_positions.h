#pragma once
// Markup in a concordance line.
//
// TTagPositionsList belongs to each line: where each tag stands in the line's text, its length,
// which tag-file tag it is and its colours. Its stream form (docs/formats.md, "Tag-position list")
// is a 64-byte header followed by one 16-byte record per tag; lines of old files hold the records
// without the header.
//
// TSortAndTagMergedList is the work list of the line being painted: the words and tags of the
// line, ordered by their place in the display text. It is never stored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "text/tag_handler.h"
#include "text/tag_lists.h"

namespace phrasel {

// Foreground, then background colour (0x00BBGGRR).
using TForeBackColoursArray = std::array<int32_t, 2>;

// The tag number of markup that is not one of the tag handler's tag-file tags.
inline constexpr int16_t kTagNumberNotATagFileTag = 1024;

inline constexpr std::size_t kTagPositionRecSize = 16;
inline constexpr std::size_t kTagPositionsExtraRecSize = 64;
inline constexpr int32_t kTagPositionsListVersion = 1;

// One tag in a line; also its form on disk.
class TTagPositionRec : public TFixedRecord<kTagPositionRecSize> {
public:
    // Characters of the tag in the line; 0 = not shown.
    int16_t used_length() const { return Get<int16_t>(0); }
    void Setused_length(int16_t v) { Set<int16_t>(0, v); }
    // 0-based index of the tag's first character in the line.
    int16_t tag_position() const { return Get<int16_t>(2); }
    void Settag_position(int16_t v) { Set<int16_t>(2, v); }
    TForeBackColoursArray tag_colours() const { return {Get<int32_t>(4), Get<int32_t>(8)}; }
    void Settag_colours(const TForeBackColoursArray& v) {
        Set<int32_t>(4, v[0]);
        Set<int32_t>(8, v[1]);
    }
    // 1-based number among the tag handler's tag-file tags; kTagNumberNotATagFileTag otherwise.
    int16_t tag_number() const { return Get<int16_t>(12); }
    void Settag_number(int16_t v) { Set<int16_t>(12, v); }
};
static_assert(TTagPositionRec::kSize == 16, "a tag position is 16 bytes");

// The header written before the records.
class TTagPositionsExtraRec : public TFixedRecord<kTagPositionsExtraRecSize> {
public:
    // 1 in every list written; 0 for lines of old files, which had no header.
    int32_t version() const { return Get<int32_t>(0); }
    void Setversion(int32_t v) { Set<int32_t>(0, v); }
    // Index of the node word in the line.
    int32_t centre_sw_position() const { return Get<int32_t>(4); }
    void Setcentre_sw_position(int32_t v) { Set<int32_t>(4, v); }
    bool search_word_started_with_Tag() const { return GetBool(8); }
    void Setsearch_word_started_with_Tag(bool v) { SetBool(8, v); }
};
static_assert(TTagPositionsExtraRec::kSize == 64, "the tag-position header is 64 bytes");

// One record handed around on its own.
struct TTagPositionHolder {
    TTagPositionRec data;
};

class TTagPositionsList {
public:
    TTagPositionsList() = default;
    virtual ~TTagPositionsList() = default;

    // Header zeroed, records gone.
    virtual void Clear();

    int32_t Count() const { return static_cast<int32_t>(fRecords.size()); }
    // A copy of record index; zeros with tag_number -1 outside the list.
    TTagPositionRec GetTagPositionRec(int32_t index) const;
    // Overwrites record index; nothing outside the list.
    void PutTagPositionRec(int32_t index, const TTagPositionRec& rec);
    void Add(const TTagPositionRec& rec) { fRecords.push_back(rec); }
    // The records in order.
    const std::vector<TTagPositionRec>& Records() const { return fRecords; }

    // used_length of record index := 0 (nothing outside the list).
    void SetToZeroLength(int32_t index);

    // Each record whose tag_number n is 1..new_Arr.size() takes the colours of tag n - 1; the
    // others (markup of number 1024 among them) keep theirs.
    void ChangeColoursTo(const std::vector<TextTagRec>& new_Arr);
    void ChangeColoursTo(std::span<const TStoredTagRec> new_Arr);

    // extrainfo.version := at least 1; the 64-byte header, then each record. False when a write
    // fails (what was written stays written).
    bool SaveToStream(TQBStream& Stream);
    // n as the line's stream wrote it: negative n reads the header and then -n records, positive
    // n (old lines) -n records and no header. For a header-less list (extrainfo.version 0) a record
    // at extrainfo.centre_sw_position, which the caller sets before reading, marks
    // search_word_started_with_Tag. The records are appended. False, with the list as it was, on a
    // short stream or a count larger than the bytes left.
    bool ReadFromStream(int32_t n, TQBStream& Stream);

    TTagPositionsExtraRec extrainfo;

private:
    template <class TColourSource> void ChangeColoursFrom(std::size_t count, TColourSource colours_of);

    std::vector<TTagPositionRec> fRecords;
};

// One word or tag of the line being painted (in memory only).
struct TSortAndTagMergedRec {
    int16_t tag_number = 0;
    // TExtraFontCategory: 0 a tag, 1 a context word, 2 the highlighted collocate, 3 the node, 4..6
    // the word a sort stage compares.
    uint8_t category = 0;
    // The position code the record belongs to (50 the node).
    uint8_t span_lugar = 0;
    // The tag just before the node.
    bool is_pre_SW_EMPTY = false;
    bool isATag = false;
    bool tag_to_show = false;
    bool Colouring_word_instead_of_tag = false;
    int32_t end_of_first_tag = 0;
    // Characters of the word (or of the word after a tag).
    int32_t words_length = 0;
    int32_t tag_length = 0;
    // 1-based index in the display text.
    int32_t string_position = 0;
    // Tcollocates_stop_at_type.
    uint8_t barrier = 0;

    bool operator==(const TSortAndTagMergedRec&) const = default;
};

struct TSortAndTagMergedHolder {
    TSortAndTagMergedRec data;
};

class TSortAndTagMergedList {
public:
    TSortAndTagMergedList() = default;
    virtual ~TSortAndTagMergedList() = default;

    virtual void Clear() { fRecords.clear(); }

    int32_t Count() const { return static_cast<int32_t>(fRecords.size()); }
    void Add(const TSortAndTagMergedRec& rec) { fRecords.push_back(rec); }
    // A copy of record index; zeros outside the list.
    TSortAndTagMergedRec GetMergedRec(int32_t index) const;
    // Nothing outside the list.
    void PutMergedRec(int32_t index, const TSortAndTagMergedRec& rec);
    void SetStringPosition(int32_t index, int32_t value);
    void SetWordsLength(int32_t index, int32_t value);
    const std::vector<TSortAndTagMergedRec>& Records() const { return fRecords; }

    // The first record of position code 50 that is not a tag; -1 when none.
    int32_t IndexOfNonTagCentreSpan() const;
    // By string_position ascending (records of equal positions keep their order).
    void SortEm();

private:
    bool Inside(int32_t index) const { return index >= 0 && index < Count(); }

    std::vector<TSortAndTagMergedRec> fRecords;
};

} // namespace phrasel
