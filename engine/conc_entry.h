#pragma once
// One concordance line: the record of a hit (TPhraselEntryRec) with the places of the words around
// it, its tag positions, its tag context and the text statistics at the hit; the entry that a
// concordance-line list holds (TConcordanceEntry); the stream forms of an entry (current and old);
// the small word-position records and lists; and the helpers that map word places to position
// codes.
//
// In memory the record keeps its numbers as plain fields. Its line is a TConcLineText (one byte
// per character for most lines of texts in Latin script, else UTF-16) whose block also holds the
// places of the words beyond L5 and R5; its context-word list is one pointer, empty without a heap
// block; what most lines lack (tag positions, tag context, the 32 spare bytes when any is set)
// lives in one block made only when one is needed. On disk the
// numbers are a fixed 224-byte block (EncodePhraselEntryRec / DecodePhraselEntryRec, offsets in
// docs/formats.md "Concordance entry"); its last four bytes were once a list pointer: they are
// written as zeros and ignored on reading.
//
// Texts are Unicode whatever the list's Unicode flag (the compact form of a line is only storage);
// an 8-bit list writes and reads them in its code page.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "framework/result_list_base.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "text/search_stats.h"

namespace phrasel {

class TTagPositionsList;
class TWordlistFace;

// ---- Position codes --------------------------------------------------------------------------

// A position code (0 to 101): 50 the node, 49..45 L1..L5, 51..55 R1..R5, 44 down to 0 L6 and
// beyond, 56 up to 101 R6 and beyond.
using TConcordance_span_type = uint8_t;
inline constexpr int32_t kSpanNode = 50;
inline constexpr int32_t kSpanL5 = 45;
inline constexpr int32_t kSpanR5 = 55;
inline constexpr int32_t kSpanLowest = 0;
inline constexpr int32_t kSpanHighest = 101;
// The number of fixed word places of a record (codes 45 to 55).
inline constexpr int32_t kFixedSortPositions = 11;

// The strongest boundary between a word and the next word to its right.
using Tcollocates_stop_at_type = uint8_t;
inline constexpr Tcollocates_stop_at_type kStopAtNone = 0;
inline constexpr Tcollocates_stop_at_type kStopAtPunctuation = 1;
inline constexpr Tcollocates_stop_at_type kStopAtSentence = 2;
inline constexpr Tcollocates_stop_at_type kStopAtParagraph = 3;
inline constexpr Tcollocates_stop_at_type kStopAtHeading = 4;
inline constexpr Tcollocates_stop_at_type kStopAtSection = 5;

// ---- One word of a line ------------------------------------------------------------------------

// A word of a line, 6 bytes (also its form on disk, little-endian).
struct TSortInfoRec {
    // Start of the word in characters relative to the line's midpoint (negative to its left).
    int16_t start_position = 0;
    // Length of the word in characters; 0 means no word at this place.
    int16_t word_length = 0;
    // The strongest boundary met between this word and the next word to its right.
    Tcollocates_stop_at_type barrier = kStopAtNone;
    uint8_t pad = 0;

    bool operator==(const TSortInfoRec&) const = default;
};
inline constexpr std::size_t kSortInfoRecSize = 6;
static_assert(sizeof(TSortInfoRec) == kSortInfoRecSize);

void WriteSortInfoRec(const TSortInfoRec& rec, uint8_t* dest);
TSortInfoRec ReadSortInfoRec(const uint8_t* src);

// One record held by a list.
struct TSortInfoRecHolder {
    TSortInfoRec data;
};

// The words of a line beyond L5 or R5, or its context-word hits: one pointer to a heap block
// holding the count, the room and the records in place; an empty list holds no block.
class TSortInfoRecList {
public:
    TSortInfoRecList() noexcept = default;
    TSortInfoRecList(const TSortInfoRecList& other);
    TSortInfoRecList(TSortInfoRecList&& other) noexcept : fBlock(other.fBlock) { other.fBlock = nullptr; }
    TSortInfoRecList& operator=(const TSortInfoRecList& other);
    TSortInfoRecList& operator=(TSortInfoRecList&& other) noexcept;
    ~TSortInfoRecList() { Clear(); }

    int32_t Count() const noexcept { return fBlock ? static_cast<int32_t>(fBlock->count) : 0; }
    bool Empty() const noexcept { return Count() == 0; }
    // The record at index, all zeros outside 0 .. Count - 1.
    TSortInfoRec Get(int32_t index) const;
    // Overwrites the record at index (nothing outside the list).
    void Put(int32_t index, const TSortInfoRec& rec);
    void Add(const TSortInfoRec& rec);
    // Room for n records in all.
    void Reserve(int32_t n);
    // Empties the list and frees its block.
    void Clear() noexcept;
    // Adds to every start_position at index from_index and on (the display's padding of the node).
    void ShiftStarts(int32_t from_index, int32_t by);
    std::span<const TSortInfoRec> Items() const noexcept;
    std::span<TSortInfoRec> Items() noexcept;

    // Reads n records of 6 bytes and appends them. n is checked against the bytes left first: a
    // count that can't fit appends nothing and answers False. A short read answers False (the
    // records read before it stay). parent_version is not used.
    bool ReadFromStream(int32_t n, int32_t parent_version, TQBStream& Stream);
    // The 6 bytes of each record in order; False when a write fell short.
    bool SaveToStream(TQBStream& Stream) const;

    bool operator==(const TSortInfoRecList& other) const noexcept;

private:
    struct TBlock {
        uint32_t count;
        uint32_t room;
        TSortInfoRec* Records() noexcept { return reinterpret_cast<TSortInfoRec*>(this + 1); }
    };
    static_assert(sizeof(TBlock) % alignof(TSortInfoRec) == 0);
    // Makes room for at least n records, keeping those held.
    void Grow(uint32_t n);

    TBlock* fBlock = nullptr;
};
static_assert(sizeof(TSortInfoRecList) == sizeof(void*));

// ---- The memory of the lines a run keeps ---------------------------------------------------

// The lines a thread makes while a TKeptLinesScope of it lives (a run's worker reading its texts)
// take their text blocks and entries from chunks of 1 MB (or 2 MB) instead of the heap, one chunk at a time
// for each thread. Many threads each growing the heap a few pages at a time serialise on the
// system's lock of the process's memory map; a chunk is one request of the system. A carved block
// is freed on any thread (a line removed or edited in the window, a list let go); a chunk goes
// back once every block carved from it is freed and its thread carves from another one. Freed
// space inside a chunk is not used again. Every other block of lines comes from the heap.
//
// A scope made with large_pages (the thread that reads a one-thread run's texts) takes its chunks
// after the first as 2 MB large pages, one page fault each instead of 512; the first stays 1 MB of
// small pages, so that a run with few lines holds no more than they take. Each thread's chunk in
// hand is resident in full then, so the workers of a many-thread run keep to small pages.
class TKeptLinesScope {
public:
    explicit TKeptLinesScope(bool large_pages = false) noexcept;
    ~TKeptLinesScope();
    TKeptLinesScope(const TKeptLinesScope&) = delete;
    TKeptLinesScope& operator=(const TKeptLinesScope&) = delete;

private:
    bool fLargePages;
};

namespace kept_lines {
// bytes (rounded up to 8) from this thread's chunk while a scope of it lives; nullptr otherwise,
// for a block of more than a sixteenth of a chunk, or when the system has no chunk to give.
void* Carve(std::size_t bytes) noexcept;
// Frees a carved block of bytes (on any thread).
void Free(void* block, std::size_t bytes) noexcept;
// Frees a carved block that has not been used; the last block this thread carved is carved
// again by its next request.
void Unmake(void* block, std::size_t bytes) noexcept;
// The chunks held now, by their blocks or by a thread carving from them.
int64_t ChunksHeld() noexcept;
// This thread's chunk goes back once its blocks are freed, its pages never carved at once; the
// next carve takes a new one, the small one a run starts with (the end of a run calls this).
void RetireThisThreadsChunk() noexcept;
// The freed chunks kept for the next lines give their pages back to the system (their slots stay
// for later chunks): after the lists of a run, once its lines were freed or are all made.
void ReleaseKeptChunks() noexcept;
} // namespace kept_lines

// ---- The text of a line ---------------------------------------------------------------------

namespace conc_line_detail {

// The one-byte code of a line's characters: a unit below 0x100 is its own byte, except that bytes
// 0x80 to 0x9F stand for the typographic marks Windows-1252 gives them (quotes, dashes, the
// ellipsis, ...), which most texts hold and which would otherwise make a line wide. The five
// bytes that page leaves unassigned keep the control characters of their own value.
inline constexpr std::array<char16_t, 32> kHighBytes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::array<char16_t, 256> MakeByteUnits() {
    std::array<char16_t, 256> units{};
    for (int b = 0; b < 256; ++b)
        units[static_cast<std::size_t>(b)] =
            b >= 0x80 && b < 0xA0 ? kHighBytes[static_cast<std::size_t>(b - 0x80)] : static_cast<char16_t>(b);
    return units;
}
// The unit of each byte.
inline constexpr std::array<char16_t, 256> kByteUnits = MakeByteUnits();

// Widens count bytes of the one-byte code into their units (the long views of TConcLineText).
void WidenUnits(const unsigned char* in, std::size_t count, char16_t* out) noexcept;
// Views of at least this many units are widened by WidenUnits, shorter ones in place.
inline constexpr std::size_t kUnitsWidenedApart = 16;

} // namespace conc_line_detail

// The characters of a concordance line, held in one heap block (none while empty): one byte per
// UTF-16 unit when every unit of the text has a one-byte code, else the UTF-16 units. The one-byte
// code is Latin-1 with the typographic marks of Windows-1252 (curly quotes, dashes, ...) at 0x80
// to 0x9F, so that the lines of most texts in Latin script take one byte per character. The form
// follows from the text alone, so two equal texts are held alike. Indexes and lengths are in
// UTF-16 units.
//
// The same block carries the places of the line's words beyond L5 and beyond R5 (its record's
// other_left_collocs() and other_right_collocs()), so that a line and its places take one heap
// block and one allocation. Assigning a text keeps the places; comparing compares the texts only.
//
// The block: a 4-byte header (length << 4 | carved << 3 | places form << 1 | wide; carved: from
// a chunk of kept lines, not the heap); with places form 1 two
// 16-bit counts (left, right), with form 2 two 32-bit counts; the units; one byte of padding
// after an odd number of one-byte units; the places beyond L5, then those beyond R5.
class TConcLineText {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The longest text a block can hold.
    static constexpr std::size_t kMaxLength = std::numeric_limits<uint32_t>::max() >> 4;

    TConcLineText() noexcept = default;
    explicit TConcLineText(UnicodeStringView text) { Assign(text); }
    TConcLineText(const TConcLineText& other);
    TConcLineText(TConcLineText&& other) noexcept : fBlock(other.fBlock) { other.fBlock = nullptr; }
    TConcLineText& operator=(const TConcLineText& other);
    TConcLineText& operator=(TConcLineText&& other) noexcept;
    TConcLineText& operator=(UnicodeStringView text) {
        Assign(text);
        return *this;
    }
    ~TConcLineText() { Release(); }

    // Replaces the text; the places stay.
    void Assign(UnicodeStringView text);
    // Replaces the text and the places at once.
    void Assign(UnicodeStringView text, std::span<const TSortInfoRec> left,
                std::span<const TSortInfoRec> right) {
        Assign(text, left, right, false);
    }
    // The same for a line a run keeps: the block is carved from this thread's chunk of kept lines
    // when a TKeptLinesScope of it lives.
    void AssignToKeep(UnicodeStringView text, std::span<const TSortInfoRec> left,
                      std::span<const TSortInfoRec> right) {
        Assign(text, left, right, true);
    }
    // Empties the text; the places stay.
    void clear() { Assign(UnicodeStringView()); }

    std::size_t size() const noexcept { return fBlock ? HeaderOf(fBlock) >> 4 : 0; }
    bool empty() const noexcept { return size() == 0; }
    // Held as UTF-16 (some unit has no one-byte code).
    bool IsWide() const noexcept { return fBlock && (HeaderOf(fBlock) & 1) != 0; }
    // The unit at i (i below size()).
    char16_t operator[](std::size_t i) const noexcept {
        const uint32_t header = HeaderOf(fBlock);
        const unsigned char* units = fBlock + HeadSize(header);
        if (header & 1)
            return reinterpret_cast<const char16_t*>(units)[i];
        return conc_line_detail::kByteUnits[units[i]];
    }

    // count units from start (both clipped to the text) as a view: into the text itself when it is
    // held as UTF-16, else widened into buffer. Valid until the text or buffer changes.
    UnicodeStringView View(std::size_t start, std::size_t count, UnicodeString& buffer) const {
        if (!fBlock)
            return {};
        const uint32_t header = HeaderOf(fBlock);
        const std::size_t length = header >> 4;
        if (start >= length)
            return {};
        count = std::min(count, length - start);
        const unsigned char* units = fBlock + HeadSize(header);
        if (header & 1)
            return UnicodeStringView(reinterpret_cast<const char16_t*>(units) + start, count);
        buffer.resize(count);
        WidenInto(units + start, count, buffer.data());
        return buffer;
    }
    // Copies count units from start (both clipped to the text) into out as UTF-16, in either
    // form; answers how many.
    std::size_t CopyUnits(std::size_t start, std::size_t count, char16_t* out) const noexcept {
        if (!fBlock)
            return 0;
        const uint32_t header = HeaderOf(fBlock);
        const std::size_t length = header >> 4;
        if (start >= length)
            return 0;
        count = std::min(count, length - start);
        const unsigned char* units = fBlock + HeadSize(header);
        if (header & 1)
            std::memcpy(out, reinterpret_cast<const char16_t*>(units) + start, count * sizeof(char16_t));
        else
            WidenInto(units + start, count, out);
        return count;
    }
    UnicodeStringView View(UnicodeString& buffer) const { return View(0, npos, buffer); }
    // Hints the memory of the text's header and of the units start .. end in either form (a hint
    // only: nothing is read; the head before the units is at most 12 bytes).
    void Prefetch(std::size_t start, std::size_t end) const noexcept {
        if (!fBlock)
            return;
        __builtin_prefetch(fBlock);
        for (std::size_t at = start; at < 12 + 2 * end; at += 64)
            __builtin_prefetch(fBlock + at);
    }
    // A copy of the whole text, or of count units from start (clipped).
    UnicodeString ToString() const { return Substr(0, npos); }
    UnicodeString Substr(std::size_t start, std::size_t count = npos) const;

    // The texts are equal (the places are not compared).
    bool operator==(const TConcLineText& other) const noexcept;
    bool operator==(UnicodeStringView text) const noexcept;

    // ---- The places of the words beyond L5 and R5, nearest first ----
    std::span<const TSortInfoRec> LeftPlaces() const noexcept { return Places(false); }
    std::span<const TSortInfoRec> RightPlaces() const noexcept { return Places(true); }
    std::span<TSortInfoRec> LeftPlaces() noexcept { return MutablePlaces(false); }
    std::span<TSortInfoRec> RightPlaces() noexcept { return MutablePlaces(true); }
    // Replaces the places; the text stays.
    void SetPlaces(std::span<const TSortInfoRec> left, std::span<const TSortInfoRec> right);
    // Appends one place beyond R5 (right) or beyond L5.
    void AddPlace(bool right, const TSortInfoRec& place);
    // Empties the text and the places and frees the block.
    void ClearAll() noexcept { Release(); }

private:
    // count one-byte units widened into out.
    static void WidenInto(const unsigned char* in, std::size_t count, char16_t* out) noexcept {
        if (count >= conc_line_detail::kUnitsWidenedApart) {
            conc_line_detail::WidenUnits(in, count, out);
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            out[i] = conc_line_detail::kByteUnits[in[i]];
    }

    // The header's bit of a block carved from a chunk of kept lines.
    static constexpr uint32_t kCarvedBit = 8;
    static uint32_t HeaderOf(const unsigned char* block) noexcept {
        uint32_t header;
        std::memcpy(&header, block, sizeof header);
        return header;
    }
    // The bytes before the units: the header and the counts of the places form.
    static std::size_t HeadSize(uint32_t header) noexcept { return 4 + 4 * ((header >> 1) & 3); }
    // The bytes of the units, with the padding that aligns the places.
    static std::size_t UnitBytes(uint32_t header) noexcept {
        const std::size_t n = header >> 4;
        return (header & 1) ? n * sizeof(char16_t) : (n + 1) & ~std::size_t{1};
    }
    // The counts of the places beyond L5 and R5.
    static void CountsOf(const unsigned char* block, uint32_t header, uint32_t& left,
                         uint32_t& right) noexcept {
        switch ((header >> 1) & 3) {
        case 1: {
            uint16_t counts[2];
            std::memcpy(counts, block + 4, sizeof counts);
            left = counts[0];
            right = counts[1];
            break;
        }
        case 2: {
            uint32_t counts[2];
            std::memcpy(counts, block + 4, sizeof counts);
            left = counts[0];
            right = counts[1];
            break;
        }
        default:
            left = right = 0;
        }
    }
    std::span<const TSortInfoRec> Places(bool right) const noexcept {
        return const_cast<TConcLineText*>(this)->MutablePlaces(right);
    }
    std::span<TSortInfoRec> MutablePlaces(bool right) noexcept {
        if (!fBlock)
            return {};
        const uint32_t header = HeaderOf(fBlock);
        uint32_t left_count;
        uint32_t right_count;
        CountsOf(fBlock, header, left_count, right_count);
        auto* places = reinterpret_cast<TSortInfoRec*>(fBlock + HeadSize(header) + UnitBytes(header));
        return right ? std::span<TSortInfoRec>(places + left_count, right_count)
                     : std::span<TSortInfoRec>(places, left_count);
    }
    // A block for n units of the form (the units left to the caller) with the places; nullptr
    // for no units and no places.
    // (to_keep: carved from this thread's chunk of kept lines when it carves.)
    static unsigned char* NewBlock(std::size_t n, bool wide, std::span<const TSortInfoRec> left,
                                   std::span<const TSortInfoRec> right, bool to_keep = false);
    static std::size_t BlockSize(const unsigned char* block) noexcept;
    std::size_t BlockSize() const noexcept { return BlockSize(fBlock); }
    // Frees a block (from the heap or carved) that has not been used.
    static void Unmake(unsigned char* block) noexcept;
    void Assign(UnicodeStringView text, std::span<const TSortInfoRec> left,
                std::span<const TSortInfoRec> right, bool to_keep);
    void Release() noexcept;

    unsigned char* fBlock = nullptr;
};
static_assert(sizeof(TConcLineText) == sizeof(void*));

// ---- The places beyond L5 and R5 of a record ---------------------------------------------------

// The words of a record beyond L5 or beyond R5, nearest first, as held in its line's block: a
// view of them that reads (TConstWordPlaces) or also changes them (TWordPlaces).
class TConstWordPlaces {
public:
    explicit TConstWordPlaces(std::span<const TSortInfoRec> items) noexcept : fItems(items) {}
    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }
    bool Empty() const noexcept { return fItems.empty(); }
    // The record at index, all zeros outside 0 .. Count - 1.
    TSortInfoRec Get(int32_t index) const noexcept {
        return index >= 0 && index < Count() ? fItems[static_cast<std::size_t>(index)] : TSortInfoRec{};
    }
    std::span<const TSortInfoRec> Items() const noexcept { return fItems; }
    bool operator==(const TConstWordPlaces& other) const noexcept {
        return std::equal(fItems.begin(), fItems.end(), other.fItems.begin(), other.fItems.end());
    }

private:
    std::span<const TSortInfoRec> fItems;
};

class TWordPlaces {
public:
    TWordPlaces(TConcLineText& line, bool right) noexcept : fLine(&line), fRight(right) {}
    operator TConstWordPlaces() const noexcept { return TConstWordPlaces(Items()); }
    int32_t Count() const noexcept { return static_cast<int32_t>(Items().size()); }
    bool Empty() const noexcept { return Items().empty(); }
    TSortInfoRec Get(int32_t index) const noexcept { return TConstWordPlaces(Items()).Get(index); }
    std::span<TSortInfoRec> Items() const noexcept {
        return fRight ? fLine->RightPlaces() : fLine->LeftPlaces();
    }
    // Overwrites the record at index (nothing outside the list).
    void Put(int32_t index, const TSortInfoRec& rec) noexcept;
    // Appends a record (the line's block is made again).
    void Add(const TSortInfoRec& rec) { fLine->AddPlace(fRight, rec); }
    // Adds to every start_position at index from_index and on (the display's padding of the node).
    void ShiftStarts(int32_t from_index, int32_t by) noexcept;
    bool operator==(const TWordPlaces& other) const noexcept {
        return TConstWordPlaces(*this) == TConstWordPlaces(other);
    }

private:
    TConcLineText* fLine;
    bool fRight;
};

// ---- The record of a line ----------------------------------------------------------------------

// The size of the record's fixed block on disk.
inline constexpr std::size_t kPhraselEntryRecDiskSize = 224;
// The size of the old form's record.
inline constexpr std::size_t kOldPhraselEntryRecDiskSize = 104;
// The sentinel of every entry written.
inline constexpr int32_t kPhraselEntrySentinel = 500;
// The version of the concordance-line list this code writes (lists from 21 down may hold old
// entries and take conc_line_chars from the stored line).
inline constexpr int32_t kConcordanceListVersion = 22;

// What most lines lack, held together behind one pointer of the record.
struct TPhraselEntryRare;

// The record of one line. Copies are deep (the lists and texts are copied). The fields are laid
// out without gaps; the 32 spare bytes, the mean word rank of old files, the tag context, the tag
// positions and the entry's collocate highlight live in a block made only when one of them is set.
struct TPhraselEntryRec {
    TPhraselEntryRec();
    ~TPhraselEntryRec();
    TPhraselEntryRec(const TPhraselEntryRec& other);
    TPhraselEntryRec& operator=(const TPhraselEntryRec& other);
    TPhraselEntryRec(TPhraselEntryRec&& other) noexcept;
    TPhraselEntryRec& operator=(TPhraselEntryRec&& other) noexcept;

    // ---- The fixed block (bytes 0 .. 219 on disk; the offsets are those on disk) ----
    int32_t sentinel = 0;       // +0: 0 in memory, 500 in every stored entry
    uint32_t byte_position = 0; // +4: byte offset of the hit in its source file
    int32_t hit_characters = 0; // +8: length of the hit in characters
    int32_t word_num = 0;       // +12: 1-based word number of the hit in its file
    int32_t filename_num = 0;   // +16: 1-based number of the source file; -1 while merging
    int32_t sw_number = 0;      // +20: 0-based search-word index; -1 while merging
    // (+24: the mean word rank as read from old files, else 0: ConcordanceLineMeanWordRank().)
    uint8_t percent_of_file = 0;         // +28: where the hit lies in its file, 0 to 100
    bool has_percent = false;            // +29
    uint8_t ExtraPhraselEntryDatNum = 0; // +30: valid part of extras: 0 none, 1 40 bytes, 2 all 60
    uint8_t tag_context_sort_Ptrpos = 0; // +31
    int16_t midpoint = 0;                // +32: 0-based index in conc_line of the hit's first character
    // +34: the words of codes 45 to 55 in this order (index = code - 45).
    std::array<TSortInfoRec, kFixedSortPositions> fixed_sort_positions{};
    int32_t tag_context_distance_from_SW = 0; // +100
    int16_t sw_starts = 0;                    // +104
    int16_t sw_finishes = 0;                  // +106
    bool ColouringTag_at_centre_word = false; // +108
    bool showing_empty_tag_by_SW = false;     // +109
    bool sw_contains_a_tag = false;           // +110
    uint8_t spareB = 0;                       // +111
    int32_t spare_int = 0;                    // +112: working mark of the source-file renumbering
    // (+120: 32 spare bytes, carried unchanged: Spare() / SetSpare().)
    double textfile_date = 0;    // +152: the source text's date (day number)
    int32_t conc_line_chars = 0; // +116: characters kept per line when it was made (here, so that
                                 // the date needs no padding before it)
    TSearchStatsRec extras;      // +160: the statistics at the hit (60 bytes)
    // (+220: four bytes that once held a list pointer; zero on disk.)

    // ---- Owned lists and texts ----
    // The line, with the places of its words beyond L5 and R5 in the same block.
    TConcLineText conc_line;
    // The context-word hits around the line's hit.
    TSortInfoRecList other_context_words;
    // The words beyond L5, nearest first: index i holds code 44 - i (held in conc_line's block).
    TWordPlaces other_left_collocs() noexcept { return TWordPlaces(conc_line, false); }
    TConstWordPlaces other_left_collocs() const noexcept { return TConstWordPlaces(conc_line.LeftPlaces()); }
    // The words beyond R5, nearest first: index i holds code 56 + i (held in conc_line's block).
    TWordPlaces other_right_collocs() noexcept { return TWordPlaces(conc_line, true); }
    TConstWordPlaces other_right_collocs() const noexcept {
        return TConstWordPlaces(conc_line.RightPlaces());
    }

    // The tag context of the hit (empty when there is none).
    UnicodeStringView TagContext() const noexcept;
    void SetTagContext(UnicodeStringView text);

    // The 32 bytes at +120, carried unchanged (all zeros unless set).
    using TSpareBytes = std::array<uint8_t, 32>;
    const TSpareBytes& Spare() const noexcept;
    void SetSpare(const TSpareBytes& bytes);

    // The number at +24: the line's mean word rank as read from an old file (0 for every line
    // made since).
    int32_t ConcordanceLineMeanWordRank() const noexcept;
    void SetConcordanceLineMeanWordRank(int32_t rank);

    // The tag positions of the line, made on first need (a line without tags holds none).
    TTagPositionsList& TagPositions();
    // The tag positions when the line has a list, else nullptr.
    TTagPositionsList* TagPositionsIfAny() noexcept;
    const TTagPositionsList* TagPositionsIfAny() const noexcept;
    // The number of tag positions (0 without a list).
    int32_t TagPositionCount() const noexcept;
    // Drops the tag positions.
    void ClearTagPositions() noexcept;
    // Takes over list as the tag positions (nullptr drops them).
    void SetTagPositions(std::unique_ptr<TTagPositionsList> list);

    // The node's word (code 50).
    const TSortInfoRec& Node() const { return fixed_sort_positions[kSpanNode - kSpanL5]; }
    TSortInfoRec& Node() { return fixed_sort_positions[kSpanNode - kSpanL5]; }

    // Zeroes the fixed block and empties the lists and texts.
    void Clear();
    // Zeroes the fixed block only.
    void ClearFixed();

private:
    friend class TConcordanceEntry;
    // The collocate highlight of the entry that holds the record (kept in the block of what most
    // lines lack; a copy of the record leaves it behind): nullptr when there is none.
    const std::bitset<128>* HighlightIfAny() const noexcept;
    void SetHighlight(const std::bitset<128>& positions);

    // The block of what most lines lack, made on first need.
    TPhraselEntryRare& Rare();
    // Frees the block when nothing in it is set any more.
    void DropRareIfUnused() noexcept;

    std::unique_ptr<TPhraselEntryRare> fRare;
};
// The 184 bytes of numbers held in memory and three pointers (x86-64).
static_assert(sizeof(void*) != 8 || sizeof(TPhraselEntryRec) == 208);

// The fixed block to and from its 224 bytes on disk; the pointer slot at 220 is written as zeros
// and never read. Decoding sets the fixed fields only.
void EncodePhraselEntryRec(const TPhraselEntryRec& rec, uint8_t* dest);
void DecodePhraselEntryRec(const uint8_t* src, TPhraselEntryRec& rec);

// ---- Position helpers ------------------------------------------------------------------------

// A patterns-grid column (0 = L5) to its code: i + 45.
int32_t PatternColToSpan(int32_t i);
// The same for right-to-left languages: 55 - i.
int32_t PatternColToSpanRightToLeft(int32_t i);
// A collocate-grid column offset a with the left horizon b to its code: (a - b + 50) mod 256.
int32_t CollocateColToSpan(int32_t a, int32_t b);
// The word of a code: the fixed record for 45..55, the list beyond L5 below 45, beyond R5 above
// 55; zeros when the code has no record.
inline TSortInfoRec SortInfoOfCode(const TPhraselEntryRec& record, int32_t code) {
    if (code >= kSpanL5 && code <= kSpanR5)
        return record.fixed_sort_positions[static_cast<std::size_t>(code - kSpanL5)];
    if (code < kSpanL5)
        return TConstWordPlaces(record.conc_line.LeftPlaces()).Get(kSpanL5 - 1 - code);
    return TConstWordPlaces(record.conc_line.RightPlaces()).Get(code - (kSpanR5 + 1));
}

// ---- What an entry needs of its list and document ----------------------------------------------

// The concordance-line list implements this (beside TQBBaseList); an entry reaches it through its
// Parent. Entries without one (a lone entry, a list of another kind) use the defaults noted.
class TConcordanceEntryContext {
public:
    virtual ~TConcordanceEntryContext() = default;

    // The full name of the 1-based source file number; empty when there is none.
    virtual UnicodeString SourceFileName(int32_t filename_num) const = 0;
    // Column 13 shows file names with their folder (settings byte 1768).
    virtual bool ShowFullFilenamePath() const = 0;
    // The list's Unicode flag and code page (how 8-bit texts are written and read).
    virtual bool EntriesInUnicode() const = 0;
    virtual uint16_t EntriesCodepage() const = 0;
    // The version of the list being read (kConcordanceListVersion when not reading).
    virtual int32_t EntryStreamVersion() const = 0;
    // The document's entries store their search-word tag flag (settings byte 1783).
    virtual bool EntriesHoldTagFlag() const = 0;
    // The document's per-search-word tag flags: how many, and the flag of one (0-based).
    virtual int32_t SearchWordTagFlagCount() const = 0;
    virtual bool SearchWordTagFlag(int32_t sw_number) const = 0;
    // How many search words the document declares (its run's, or those its file holds); -1 when
    // it declares none. A line read from a stream must name one of them (or -1).
    virtual int32_t DeclaredSearchWords() const { return -1; }
    // Called when a line read from a stream carried tag positions.
    virtual void SetHasTagFileData(bool Value) = 0;
    // The reference word list, nullptr when none is loaded.
    virtual TWordlistFace* ReferenceWordList() const = 0;
};

// The context of an entry's list: Parent when it implements TConcordanceEntryContext, else nullptr.
TConcordanceEntryContext* ConcordanceEntryContextOf(TQBBaseDataClass* list);

// ---- Stream forms ------------------------------------------------------------------------------

// The largest search-word number a line read from a stream may carry when its document declares
// no search words: the lists keep a counter per number, so a number read from a file must not
// size them beyond reason.
inline constexpr int32_t kMaxSearchWordNumber = 65535;

// How an entry is read or written when no list tells: defaults for a lone record.
struct TEntryStreamOptions {
    bool use_Unicode = true;
    uint16_t codepage = 1252;
    int32_t version = kConcordanceListVersion;
    // The entries store their search-word tag flag; when not, the flag comes from sw_tag_flags.
    bool entries_hold_tag_flag = true;
    std::vector<bool> sw_tag_flags;
    // The search words of the document; a line whose number is neither -1 nor below it is
    // refused. -1: none declared, and kMaxSearchWordNumber bounds the numbers.
    int32_t search_words = -1;
    // Set by the reader when the line carried tag positions.
    bool had_tag_positions = false;
    // Set by a failed read or write: what went wrong.
    UnicodeString error;
};

// The options of an entry in a list with context (nullptr: the defaults), with use_Unicode.
TEntryStreamOptions EntryStreamOptionsOf(const TConcordanceEntryContext* context, bool use_Unicode);

// Writes rec in the current form; rec.sentinel := 500 and ExtraPhraselEntryDatNum := 2 first.
// False (with options.error) when any write fell short or a text can't be written.
bool SavePhraselEntry(TQBStream& Stream, TPhraselEntryRec& rec, TEntryStreamOptions& options);
// Reads an entry of either form into rec (replaced only when the read succeeds). False (with
// options.error, rec unchanged) on a short stream, a zero sentinel or a count that doesn't fit.
bool ReadPhraselEntry(TQBStream& Stream, TPhraselEntryRec& rec, TEntryStreamOptions& options);

// ---- The additional data of old entries ----------------------------------------------------------

struct TOldConcordanceAdditionalData_Rec {
    int32_t concordance_line_mean_word_rank = 0;
    TSortInfoRecList other_context_words;
};

class TOldConcordanceAdditionalData {
public:
    TOldConcordanceAdditionalData() = default;
    // Int32 mean rank; for version > 11 also Int32 n and n records. True only when all came.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode, int32_t version);
    // Int32 mean rank, Int32 count of context words and their records; True only when all were
    // written.
    bool SaveToStream(TQBStream& Stream, bool use_Unicode, int32_t version) const;

    TOldConcordanceAdditionalData_Rec data;
};

// ---- The head of an old collocate entry ---------------------------------------------------------

// What collocate lists of version 10 and below hold for an entry: the first 20 bytes of the
// collocate record (association, max_position_freq, total, total_left, total_right), the word, its
// frequencies by position, and (by version) the search-word number and the number of texts.
struct TOldCollocateEntryHead {
    std::array<uint8_t, 20> head{};
    UnicodeString w;
    std::vector<int32_t> freqs;
    int32_t sw_number = 0;
    int32_t texts = 0;

    float association() const;
    int32_t max_position_freq() const;
    int32_t total() const;
    int32_t total_left() const;
    int32_t total_right() const;
};

// Reads the old collocate-entry form with the version V the collocate list passes. True only when
// all 20 head bytes and everything after them came; out is replaced only then. error (when given)
// says what went wrong.
bool ReadOldCollocateEntryHead(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t V,
                               TOldCollocateEntryHead& out, UnicodeString* error = nullptr);

// ---- The entry ---------------------------------------------------------------------------------

// A set of position codes (0 to 127), 16 bytes.
using TSpanPosSet = std::bitset<128>;

class TConcordanceEntry : public TQBBaseListObject {
public:
    // An empty entry (the list's entries class, for reading).
    TConcordanceEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    // An entry taking over d, its lists and texts (or a copy of them).
    TConcordanceEntry(TQBBaseDataClass* AParent, TPhraselEntryRec&& d, bool using_Unicode);
    TConcordanceEntry(TQBBaseDataClass* AParent, const TPhraselEntryRec& d, bool using_Unicode);
    ~TConcordanceEntry() override;
    // An entry for a line a run keeps, carved from this thread's chunk of kept lines when a
    // TKeptLinesScope of it lives, else from the heap.
    static std::unique_ptr<TConcordanceEntry> MakeToKeep(TQBBaseDataClass* AParent, TPhraselEntryRec&& d,
                                                         bool using_Unicode);
    // An entry goes back where it came from: its chunk or the heap.
    static void operator delete(TConcordanceEntry* entry, std::destroying_delete_t) noexcept;

    // ---- Overrides, in slot order ----
    // Texts are held as Unicode already: nothing to convert.
    void ConvertToUnicode(int32_t cp) override;
    // Same midpoint and exactly the same line.
    bool Duplicates(TQBBaseListObject& Another, bool using_Unicode) override;
    // The list's NumericalData(ColNum, RowNum).
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // Column 1 the line, 2 the category text, 3 the tag context, 13 the source file's name (with its
    // folder when ShowFullFilenamePath); other columns the base's.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Only column 2: sets the category text.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The entry stream (current and old form), with the options of the Parent's context. Reading
    // tells the context when the line carried tag positions. Both answer False on any failure;
    // LastStreamError() then says why.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    int32_t ThisListsConcordanceMidpoint() override { return fData.midpoint; }
    // The line; valid until the next call for any entry (a line held in one byte per character
    // is widened into a buffer of this thread).
    UnicodeStringView ThisListsMainWord() override;
    int32_t WordLength(bool use_Unicode) override;

    // The record (read only) and, for the list's own changes (renumbering, merging, tag colours),
    // the record to change in place.
    const TPhraselEntryRec& data() const { return fData; }
    TPhraselEntryRec& MutableData() { return fData; }

    // numchars characters of the line starting numchars div 2 + 1 characters before the hit,
    // clipped to the line.
    UnicodeString ConcordanceCharactersAroundMidpoint(int32_t numchars) const;

    // Why the last ReadFromStream or SaveToStream of an entry (on this thread) failed; empty after
    // one that succeeded.
    const UnicodeString& LastStreamError() const;

    // The collocate highlight of the line list: the positions counted (empty until set) and their
    // number. A line holds a set only when some position is in it (in its record's block of what
    // most lines lack; it stays with the entry when the record is read or copied).
    TSpanPosSet HighlightSpanPositions() const;
    void SetHighlightSpanPositions(const TSpanPosSet& positions);

    // The line's place in the list's sort keys while a sort is prepared (kNoSortSlot otherwise);
    // only the list sets it.
    static constexpr uint32_t kNoSortSlot = 0xFFFFFFFFu;
    uint32_t SortSlot() const { return fSortSlot; }
    void SetSortSlot(uint32_t slot) { fSortSlot = slot; }

    // (Declared in this order so that the small fields share the base's tail.)
    bool found_both_ends_of_sentence = false;

private:
    // Carved from a chunk of kept lines (MakeToKeep).
    bool fCarved = false;

public:
    int32_t Highlight_number = 0;

private:
    uint32_t fSortSlot = kNoSortSlot;
    TPhraselEntryRec fData;
};
// The base's 29 bytes with the three small fields in its tail, the sort slot and the record (x86-64):
// a heap chunk of 256 bytes.
static_assert(sizeof(void*) != 8 || sizeof(TConcordanceEntry) == 248);

// numchars characters of line starting numchars div 2 + 1 characters before index midpoint,
// clipped to the line.
UnicodeString ConcordanceCharactersAroundMidpoint(UnicodeStringView line, int32_t midpoint, int32_t numchars);

// The mean rank of the line's words in the reference word list (1 without one or without counted
// words), rounded half to even.
int32_t MeanWordRank(const TPhraselEntryRec& rec, TWordlistFace* reference);
int32_t MeanWordRank(const TConcordanceEntry& entry);

} // namespace phrasel
