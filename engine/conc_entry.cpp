/*
 * Holds concordance entries in memory and moves them to and from streams. A line's text shares one
 * block with its word places, one byte a unit where every unit has a byte and two bytes a unit
 * otherwise. While a TKeptLinesScope is open on a thread, blocks and entries that are to be kept
 * are carved from that thread's chunk; a count in the chunk's head decides when the chunk returns
 * to the shared supply. Reading tells the current form from the old by the first four bytes and
 * fills the caller's record once everything has succeeded. TConcordanceEntry wraps a record and
 * takes its stream options from its parent list.
 */
#include "engine/conc_entry.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/mman.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "documents/wordlist_face.h"
#include "engine/tag_positions.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "text/matcher.h"

namespace phrasel {

namespace {

// Copies the bytes instead of writing through a cast pointer, so offset need not suit the
// alignment of T. The bytes go out in the machine's own order, and the caller answers for room up
// to offset + sizeof(T).
template <typename T> void PutAt(uint8_t* dest, std::size_t offset, T value) {
    std::memcpy(dest + offset, &value, sizeof(T));
}

template <typename T> T GetAt(const uint8_t* src, std::size_t offset) {
    T value;
    std::memcpy(&value, src + offset, sizeof(T));
    return value;
}

// Offsets of the fixed block on disk.
constexpr std::size_t kOffSentinel = 0;
constexpr std::size_t kOffBytePosition = 4;
constexpr std::size_t kOffHitCharacters = 8;
constexpr std::size_t kOffWordNum = 12;
constexpr std::size_t kOffFilenameNum = 16;
constexpr std::size_t kOffSwNumber = 20;
constexpr std::size_t kOffMeanWordRank = 24;
constexpr std::size_t kOffPercentOfFile = 28;
constexpr std::size_t kOffHasPercent = 29;
constexpr std::size_t kOffExtraDatNum = 30;
constexpr std::size_t kOffTagContextSortPtrpos = 31;
constexpr std::size_t kOffMidpoint = 32;
// Eleven records of 6 bytes: the first at 34, the last at 94, so that the next field starts at
// 100.
constexpr std::size_t kOffFixedSortPositions = 34;
constexpr std::size_t kOffTagContextDistance = 100;
constexpr std::size_t kOffSwStarts = 104;
constexpr std::size_t kOffSwFinishes = 106;
constexpr std::size_t kOffColouringTag = 108;
constexpr std::size_t kOffShowingEmptyTag = 109;
constexpr std::size_t kOffSwContainsATag = 110;
constexpr std::size_t kOffSpareB = 111;
constexpr std::size_t kOffSpareInt = 112;
constexpr std::size_t kOffConcLineChars = 116;
constexpr std::size_t kOffSpare = 120;
constexpr std::size_t kOffTextfileDate = 152;
constexpr std::size_t kOffExtras = 160;
constexpr std::size_t kOffPointerSlot = 220;
// These checks tie the hand-written offsets to the record sizes: 160 + 60 = 220 and 220 + 4 = 224.
// If a size changes, the build stops here instead of shifting the fields of lists already saved.
static_assert(kOffExtras + kSearchStatsRecSize == kOffPointerSlot);
static_assert(kOffPointerSlot + 4 == kPhraselEntryRecDiskSize);
static_assert(kOffFixedSortPositions + kFixedSortPositions * kSortInfoRecSize == kOffTagContextDistance);

// The valid part of extras by ExtraPhraselEntryDatNum.
constexpr std::size_t kExtrasPartSize = 40;

UnicodeString Utf16FromStd(const std::string& text) {
    return UTF8ToUnicode(text);
}

// Everything a reader or writer catches, as text.
UnicodeString ReasonOf(const std::exception& e) {
    return Utf16FromStd(e.what());
}

UnicodeString StreamProblem(UnicodeStringView part, UnicodeStringView reason) {
    return Format(_QBConcordanceEntryStreamProblem, {part, reason});
}

// A problem of the entry stream with a message from the catalogue.
class EEntryStreamProblem : public std::runtime_error {
public:
    // The base class gets the UTF-8 form for a handler that knows std::exception alone, while
    // Message() keeps the UTF-16 text so that ReadPhraselEntry can hand it on unwrapped.
    explicit EEntryStreamProblem(UnicodeStringView message)
        : std::runtime_error(UnicodeToUTF8(message)), fMessage(message) {}
    const UnicodeString& Message() const { return fMessage; }

private:
    UnicodeString fMessage;
};

// Reads a count of 6-byte records and the records; a negative count reads nothing (as written by
// nothing this program makes), a count that can't fit in the bytes left fails.
void ReadSortInfoRecords(TQBStream& Stream, TSortInfoRecList& list, const char* what) {
    const int32_t n = Stream.ReadInt32();
    if (n <= 0)
        return;
    Stream.CheckCountFits(n, kSortInfoRecSize, what);
    if (!list.ReadFromStream(n, 0, Stream))
        Stream.Fail(std::string("short ") + what);
}

void WriteSortInfoRecords(TQBStream& Stream, const TSortInfoRecList& list, const char* what) {
    // The count is written for an empty list too. The reader expects a number here whatever
    // follows, and without the 0 it would take the next field for the count.
    Stream.WriteInt32(list.Count());
    if (!list.SaveToStream(Stream))
        Stream.Fail(std::string("could not write ") + what);
}

// The same stream form as the list overload, for places that lie inside a line's block. The
// records are packed into one buffer first, so that the stream gets a single write instead of one
// for each record.
void WriteSortInfoRecords(TQBStream& Stream, std::span<const TSortInfoRec> items, const char* what) {
    Stream.WriteInt32(static_cast<int32_t>(items.size()));
    if (items.empty())
        return;
    std::string bytes(items.size() * kSortInfoRecSize, '\0');
    for (std::size_t i = 0; i < items.size(); ++i)
        WriteSortInfoRec(items[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kSortInfoRecSize);
    if (Stream.Write(bytes.data(), bytes.size()) != bytes.size())
        Stream.Fail(std::string("could not write ") + what);
}

// Reads the words beyond L5 and beyond R5 and puts them with the line's text into rec.
void ReadLineWithPlaces(TQBStream& Stream, TPhraselEntryRec& rec, UnicodeStringView line) {
    TSortInfoRecList left;
    TSortInfoRecList right;
    ReadSortInfoRecords(Stream, left, "records beyond L5");
    ReadSortInfoRecords(Stream, right, "records beyond R5");
    // The text and both sets of places live in one block, so the block is built once, when all
    // three are known. Left is read before right because SavePhraselEntry writes them in that
    // order.
    rec.conc_line.Assign(line, left.Items(), right.Items());
}

// The node word's index in the line, where the tag-position list expects it.
int32_t CentreSwPosition(const TPhraselEntryRec& rec) {
    return rec.Node().start_position + rec.midpoint;
}

// The centre position is set before the list reads itself, and it comes from the record's node
// place and midpoint, so both callers fill the fixed fields before they call this. The sign of t
// is passed on as it stands: SavePhraselEntry writes the count negated, and the old form is read
// for positive counts.
void ReadTagPositions(TQBStream& Stream, TPhraselEntryRec& rec, int32_t t) {
    auto list = std::make_unique<TTagPositionsList>();
    list->extrainfo.Setcentre_sw_position(CentreSwPosition(rec));
    if (!list->ReadFromStream(t, Stream))
        Stream.Fail("short or corrupt tag positions");
    rec.SetTagPositions(std::move(list));
}

// Reads the parts in the order SavePhraselEntry writes them: fixed block, line, tag context,
// context words, tag positions, then the places beyond L5 and R5. A part added to one of the two
// must be added at the same point of the other, since nothing in the stream marks where a part
// begins.
void ReadCurrentForm(TQBStream& Stream, TPhraselEntryRec& rec, TEntryStreamOptions& options) {
    uint8_t block[kPhraselEntryRecDiskSize];
    if (Stream.Read(block, sizeof block) != sizeof block)
        throw EEntryStreamProblem(_QBConcordanceEntryReadProblem);
    DecodePhraselEntryRec(block, rec);
    // Where entries don't hold the flag, it is taken from the search word. The number is tested
    // against the size here because CheckSearchWordNumber runs after the whole entry has been
    // read, so at this point it may still be out of range.
    if (!options.entries_hold_tag_flag && rec.sw_number >= 0 &&
        static_cast<std::size_t>(rec.sw_number) < options.sw_tag_flags.size())
        rec.sw_contains_a_tag = options.sw_tag_flags[static_cast<std::size_t>(rec.sw_number)];
    int32_t chars = 0;
    const UnicodeString line = ReadEntryText(Stream, options.use_Unicode, options.codepage, &chars);
    // For lists before kConcordanceListVersion the count in the block is replaced by the one
    // ReadEntryText reports while it reads the line.
    if (options.version < kConcordanceListVersion)
        rec.conc_line_chars = chars;
    rec.SetTagContext(ReadEntryText(Stream, options.use_Unicode, options.codepage));
    ReadSortInfoRecords(Stream, rec.other_context_words, "context-word records");
    const int32_t t = Stream.ReadInt32();
    if (t != 0) {
        ReadTagPositions(Stream, rec, t);
        options.had_tag_positions = true;
    }
    // The places come last in the stream, which is why the line waits in a local variable until
    // now.
    ReadLineWithPlaces(Stream, rec, line);
}

// The older layout has a shorter list of fixed fields at other offsets, and the extras follow the
// texts instead of lying in the block. Fields it does not hold, such as sw_starts or
// textfile_date, keep the values of the new record that ReadPhraselEntry passes in.
void ReadOldForm(TQBStream& Stream, TPhraselEntryRec& rec, TEntryStreamOptions& options) {
    uint8_t old[kOldPhraselEntryRecDiskSize];
    if (Stream.Read(old, sizeof old) != sizeof old)
        throw EEntryStreamProblem(_QBConcordanceEntryReadProblem);
    // There is no sentinel in this layout: its first four bytes are hit_characters, the number
    // ReadPhraselEntry looked at to choose this reader.
    rec.hit_characters = GetAt<int32_t>(old, 0);
    rec.byte_position = GetAt<uint32_t>(old, 4);
    rec.word_num = GetAt<int32_t>(old, 8);
    rec.filename_num = GetAt<int32_t>(old, 16);
    rec.sw_number = GetAt<int32_t>(old, 20);
    rec.percent_of_file = old[24];
    rec.has_percent = old[25] != 0;
    rec.ExtraPhraselEntryDatNum = old[26];
    rec.tag_context_sort_Ptrpos = old[27];
    rec.midpoint = GetAt<int16_t>(old, 28);
    for (int32_t i = 0; i < kFixedSortPositions; ++i)
        rec.fixed_sort_positions[static_cast<std::size_t>(i)] =
            ReadSortInfoRec(old + 36 + static_cast<std::size_t>(i) * kSortInfoRecSize);
    // From version 12 on, the mean rank and the context words stand between the fixed block and
    // the line. They must be read here, or the line's text would be looked for at the wrong place.
    if (options.version > 11) {
        TOldConcordanceAdditionalData additional;
        if (!additional.ReadFromStream(Stream, options.use_Unicode, options.version))
            Stream.Fail("short additional data of an old entry");
        rec.other_context_words = std::move(additional.data.other_context_words);
        rec.SetConcordanceLineMeanWordRank(additional.data.concordance_line_mean_word_rank);
    }
    int32_t chars = 0;
    const UnicodeString line = ReadEntryText(Stream, options.use_Unicode, options.codepage, &chars);
    rec.conc_line_chars = chars;
    rec.SetTagContext(ReadEntryText(Stream, options.use_Unicode, options.codepage));
    // Kind 1 stored the first 40 bytes of the extras and kind 2 all 60. The buffer starts as
    // zeros, so that with kind 1 the last 20 bytes decode as zero. Another kind has no extras in
    // the stream, and nothing is read for it.
    if (rec.ExtraPhraselEntryDatNum == 1 || rec.ExtraPhraselEntryDatNum == 2) {
        uint8_t extras[kSearchStatsRecSize] = {};
        Stream.ReadBuffer(extras, rec.ExtraPhraselEntryDatNum == 1 ? kExtrasPartSize : kSearchStatsRecSize);
        rec.extras = ReadSearchStatsRec(extras);
    }
    const int32_t t = Stream.ReadInt32();
    if (t > 0) {
        ReadTagPositions(Stream, rec, t);
        options.had_tag_positions = true;
    }
    ReadLineWithPlaces(Stream, rec, line);
}

// The reason the last entry stream operation of this thread failed.
UnicodeString& LastEntryStreamError() {
    // One text for each thread, so that lists read on different threads don't overwrite each
    // other's reason. LastStreamError returns a reference to it, which changes with the next read
    // or save on the same thread, whichever entry that concerns.
    thread_local UnicodeString error;
    return error;
}

} // namespace

// ---- TSortInfoRec ------------------------------------------------------------------------------

void WriteSortInfoRec(const TSortInfoRec& rec, uint8_t* dest) {
    // Written field by field at offsets 0, 2, 4 and 5, so that the 6 bytes on disk don't depend on
    // how the compiler lays out the struct. ReadSortInfoRec must keep to the same offsets.
    PutAt<int16_t>(dest, 0, rec.start_position);
    PutAt<int16_t>(dest, 2, rec.word_length);
    dest[4] = rec.barrier;
    dest[5] = rec.pad;
}

TSortInfoRec ReadSortInfoRec(const uint8_t* src) {
    TSortInfoRec rec;
    rec.start_position = GetAt<int16_t>(src, 0);
    rec.word_length = GetAt<int16_t>(src, 2);
    rec.barrier = src[4];
    rec.pad = src[5];
    return rec;
}

// ---- TConcLineText ------------------------------------------------------------------------------

namespace {

using conc_line_detail::kHighBytes;

// The byte of each unit from base to base + N - 1, -1 for a unit without one.
template <std::size_t N> constexpr std::array<int16_t, N> MakeUnitBytes(char16_t base) {
    std::array<int16_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto c = static_cast<char16_t>(base + i);
        int16_t byte = c < 0x80 || (c >= 0xA0 && c < 0x100) ? static_cast<int16_t>(c) : int16_t{-1};
        // The marks are looked at last and override the rule above. A unit found at index k of
        // kHighBytes gets 0x80 + k, while 0x41 and 0xE9 stay their own byte. A unit from 0x80 to
        // 0x9F has no byte unless kHighBytes lists it, because those byte values are taken by the
        // marks.
        for (std::size_t k = 0; k < kHighBytes.size(); ++k)
            if (kHighBytes[k] == c)
                byte = static_cast<int16_t>(0x80 + k);
        bytes[i] = byte;
    }
    return bytes;
}
// Units below 0x100, and the general punctuation at 0x2000 that holds most of the marks.
constexpr std::array<int16_t, 256> kLowUnitBytes = MakeUnitBytes<256>(0);
constexpr char16_t kPunctuationBase = 0x2000;
constexpr std::array<int16_t, 64> kPunctuationBytes = MakeUnitBytes<64>(kPunctuationBase);

// The byte of a unit, or -1 when it has none.
int32_t ByteOfUnit(char16_t c) {
    // The two tables answer for units below 0x100 and from 0x2000 to 0x203F at once. Marks that
    // lie elsewhere are found by going through kHighBytes, as is the fact that a unit has no byte.
    if (c < 0x100)
        return kLowUnitBytes[c];
    if (c >= kPunctuationBase && c < kPunctuationBase + kPunctuationBytes.size())
        return kPunctuationBytes[c - kPunctuationBase];
    for (std::size_t i = 0; i < kHighBytes.size(); ++i)
        if (kHighBytes[i] == c)
            return static_cast<int32_t>(0x80 + i);
    return -1;
}

// A unit whose byte is not its own low byte: 0x80 to 0x9F (the marks take those bytes) and every
// unit above 0xFF.
inline bool UnitNeedsItsByte(char16_t c) {
    // One comparison tests both ends of the range, because the subtraction wraps in 16 bits: 0x85
    // gives 5, which is below 0x20, whereas 0x41 gives 0xFFC1 and 0xA0 gives 0x20, which are not.
    return c > 0xFF || static_cast<char16_t>(c - 0x80) < 0x20;
}

// Eight units at a time (the compiler's portable vector type: one SSE2 or NEON register).
using TUnitLanes = uint16_t __attribute__((vector_size(16)));
constexpr std::size_t kUnitLanes = 8;

// Whether any of the eight units from units on needs its byte looked up.
inline bool AnyUnitNeedsItsByte(const char16_t* units) {
    // Reads exactly 16 bytes, so the caller must have eight units left. Each lane of the
    // comparison comes out as all ones or all zeros, and the two 64-bit halves joined by OR are
    // non-zero as soon as one lane matched. The test is that of UnitNeedsItsByte, with the same
    // wrap in 16-bit lanes.
    TUnitLanes c;
    std::memcpy(&c, units, sizeof c);
    const auto needs = (c > 0xFF) | ((c - 0x80) < 0x20);
    uint64_t halves[2];
    std::memcpy(halves, &needs, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

#if defined(__x86_64__)
// Narrows n units (at least 32) into out thirty-two a step with AVX2: a step is packed as it
// stands, and unless all its units are ASCII those that need their byte looked up are then given
// it one by one. False as soon as a unit has no byte (what out holds then is of no use).
__attribute__((target("avx2"))) bool NarrowUnitsAVX2(const char16_t* in, unsigned char* out, std::size_t n) {
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    // The 32 values from 0x80 to 0x9F share their upper eleven bits, so masking with 0xFFE0 and
    // comparing with 0x80 finds them: 0x93 becomes 0x80, but 0xA1 becomes 0xA0.
    const __m256i marks_mask = _mm256_set1_epi16(static_cast<short>(0xFFE0));
    const __m256i marks = _mm256_set1_epi16(0x0080);
    const __m256i zero = _mm256_setzero_si256();
    // All ones in the lanes of the units that need their byte looked up.
    const auto needs = [&](__m256i c) __attribute__((target("avx2"))) {
        // The second half asks whether the high byte is not zero. AVX2 compares for equality, so
        // the answer to "is zero" is turned over by an XOR with all ones.
        return _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_and_si256(c, marks_mask), marks),
                               _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_and_si256(c, high), zero),
                                                _mm256_cmpeq_epi16(zero, zero)));
    };
    // The step of the 32 units from at on.
    const auto step = [&](std::size_t at) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 16));
        // packus keeps the units below 0x100 as they are; the 64-bit quarters come back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
        // A step of ASCII units (the common case) has no unit to look up.
        if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_set1_epi16(static_cast<short>(0xFF80))))
            return true;
        // The signed pack is needed here: a lane of all ones is -1 and stays all ones as a byte,
        // where the unsigned pack used for the units would turn it into 0. The permutation undoes
        // the pack's work in separate 128-bit halves, so that bit k belongs to unit at + k.
        const __m256i lanes = _mm256_permute4x64_epi64(_mm256_packs_epi16(needs(a), needs(b)), 0xD8);
        // One bit a unit of the step, in order.
        for (auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(lanes)); bits != 0; bits &= bits - 1) {
            // The lowest set bit gives the next unit to look up, and the loop then clears that
            // bit. Units above 0xFF were packed to a meaningless byte, but they all have their bit
            // set, so that byte is replaced here or the text is refused.
            const std::size_t j = at + static_cast<std::size_t>(std::countr_zero(bits));
            const int32_t byte = ByteOfUnit(in[j]);
            if (byte < 0)
                return false;
            out[j] = static_cast<unsigned char>(byte);
        }
        return true;
    };
    // For n = 70 the steps start at 0, 32 and 38; the last one covers units 38 to 69 and repeats
    // 38 to 63. With n below 32 the subtraction n - 32 would wrap, hence the lower bound on n.
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        if (!step(i))
            return false;
    // The last units in a step that ends with them (what it repeats comes out the same).
    return i == n || step(n - 32);
}
#endif

#if defined(__x86_64__)
// WidenUnits with AVX2 (n at least 16), thirty-two bytes a step while they last, then sixteen:
// each step's bytes are widened as they stand, then the bytes of the marks (0x80 to 0x9F), found
// from a mask one bit a byte, are given their units. The last units go in a step that ends with
// them (what it repeats comes out the same).
__attribute__((target("avx2"))) void WidenUnitsAVX2(const unsigned char* in, std::size_t n, char16_t* out) {
    // Takes one set bit after another and replaces the widened byte with its unit from kByteUnits.
    // It reads the byte from in, not from out, so a step that overlaps an earlier one gives the
    // same result again.
    const auto fix_marks = [&](std::size_t at, uint32_t bits) {
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t j = at + static_cast<std::size_t>(std::countr_zero(bits));
            out[j] = conc_line_detail::kByteUnits[in[j]];
        }
    };
    const auto step32 = [&](std::size_t at) __attribute__((target("avx2"))) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
        // Keeps the top three bits of each byte: those from 0x80 to 0x9F give 0x80 and no others
        // do.
        const __m256i marks = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, _mm256_set1_epi8(static_cast<char>(0xE0))),
                                                _mm256_set1_epi8(static_cast<char>(0x80)));
        fix_marks(at, static_cast<uint32_t>(_mm256_movemask_epi8(marks)));
    };
    const auto step16 = [&](std::size_t at) __attribute__((target("avx2"))) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_cvtepu8_epi16(bytes));
        const __m128i marks = _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xE0))),
                                             _mm_set1_epi8(static_cast<char>(0x80)));
        fix_marks(at, static_cast<uint32_t>(_mm_movemask_epi8(marks)));
    };
    // At most 31 bytes are left after the loop, so a single step of 16 and one overlapping step
    // are enough. For n = 60 the steps are 32 bytes at 0, 16 at 32 and 16 at 44, the last
    // repeating bytes 44 to 47.
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        step32(i);
    if (i + 16 <= n) {
        step16(i);
        i += 16;
    }
    if (i < n)
        step16(n - 16);
}
#endif

// The places forms of a block's header: none, two 16-bit counts, two 32-bit counts.
constexpr uint32_t kNoPlaces = 0;
// The 16-bit form holds when neither side has more than 65535 places. NewBlock chooses the form,
// and HeadSize and CountsOf go by the header it wrote.
constexpr uint32_t kShortCounts = 1;
constexpr uint32_t kLongCounts = 2;

} // namespace

// ---- The memory of the lines a run keeps ---------------------------------------------------

namespace {

// A chunk: aligned to 2 MB, so that a block finds its chunk's head from its own address; the head
// counts the blocks not yet freed, plus kHeldByThread while a thread carves from it. A chunk is 1 MB
// of small pages, or, after a thread's first of a run under a scope with large pages, 2 MB: one
// large page (TakeChunk advises it so).
constexpr std::size_t kChunkAlignment = std::size_t{2} << 20;
constexpr std::size_t kFirstChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kLaterChunkBytes = kChunkAlignment;
constexpr std::size_t kChunkHeadBytes = 64;
// 64 KB. A block that does not fit makes Carve leave the rest of its chunk unused, so the limit on
// a block also limits what is lost at a chunk's end.
constexpr std::size_t kMostCarved = kFirstChunkBytes / 16;
// Far above the number of blocks a chunk can hold, so that frees from other threads can't bring
// the count to zero while a thread still carves from the chunk.
constexpr uint64_t kHeldByThread = uint64_t{1} << 62;
constexpr std::size_t kSmallPage = 4096;

// Stands in the first bytes of the chunk itself. While a thread holds the chunk, live is
// kHeldByThread less the blocks already freed; the blocks carved are added in one go by
// TCarver::Retire, which spares an atomic operation for each block. After that, live is the number
// of blocks still in use.
struct TChunkHead {
    std::atomic<uint64_t> live;
    std::size_t bytes;
};
static_assert(sizeof(TChunkHead) <= kChunkHeadBytes);

// Counts chunks in use by carvers or by living blocks. A chunk that waits in the supply for its
// next use is not counted.
std::atomic<int64_t> gChunksHeld{0};

// Where chunks come from: regions of address space mapped once, each cut into 2 MB slots (a chunk
// a slot, a small chunk leaving the rest of its slot untouched, so never resident). Mapping each
// chunk on its own took a map and two unmaps for its alignment, and each of those holds the
// process's memory map against the page faults of every other thread of a run. A freed chunk is
// kept as it is for the next (up to kChunksKeptBytes of them), else its pages go back to the
// system and its slot is kept empty for another chunk.
constexpr std::size_t kRegionBytes = std::size_t{256} << 20;
// Room for four large chunks or eight small ones.
constexpr std::size_t kChunksKeptBytes = std::size_t{8} << 20;

// The mutex guards every field below it. Kept chunks still have their memory, while empty slots
// are just address space whose pages were given back.
struct TChunkSupply {
    struct TKept {
        void* memory;
        std::size_t bytes;
    };
    std::mutex mutex;
    // next walks through the current region one slot at a time. Both pointers start as null and so
    // equal, which is the same sign as a used-up region and makes the first request map one.
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;
    std::vector<TKept> kept;
    std::size_t kept_bytes = 0;
    std::vector<void*> empty_slots;
};

TChunkSupply& ChunkSupply() {
    // Never destroyed: lines may be freed while the program ends.
    static auto* supply = new TChunkSupply;
    return *supply;
}

// A chunk of bytes (kFirstChunkBytes or kLaterChunkBytes) at the start of a slot; nullptr when the
// system has no memory to give.
void* TakeChunk(std::size_t bytes) noexcept {
    TChunkSupply& supply = ChunkSupply();
    void* chunk = nullptr;
    {
        const std::lock_guard lock(supply.mutex);
        // A kept chunk must have the very size asked for, since its advice on page size was given
        // for that size. Its old bytes are still in it; Carve writes a new head over them, and
        // users of the blocks fill what they take.
        for (auto it = supply.kept.begin(); it != supply.kept.end(); ++it) {
            if (it->bytes == bytes) {
                chunk = it->memory;
                supply.kept_bytes -= it->bytes;
                supply.kept.erase(it);
                return chunk;
            }
        }
        // An empty slot serves either size, because each slot spans 2 MB even where its chunk
        // takes the first half.
        if (!supply.empty_slots.empty()) {
            chunk = supply.empty_slots.back();
            supply.empty_slots.pop_back();
        } else {
            if (supply.next == supply.end) {
                void* mapped = mmap(nullptr, kRegionBytes + kChunkAlignment, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (mapped == MAP_FAILED)
                    return nullptr;
                // 2 MB more than the region is mapped, so that an aligned start can be found, and
                // both ends are trimmed. If the mapping starts 1 MB past a boundary, 1 MB is
                // unmapped in front and 1 MB behind; if it starts on a boundary, the whole 2 MB
                // behind go.
                const auto start = reinterpret_cast<std::uintptr_t>(mapped);
                const std::uintptr_t aligned = (start + kChunkAlignment - 1) & ~(kChunkAlignment - 1);
                if (aligned > start)
                    munmap(mapped, aligned - start);
                if (const std::uintptr_t after = start + kChunkAlignment - aligned; after > 0)
                    munmap(reinterpret_cast<void*>(aligned + kRegionBytes), after);
                supply.next = reinterpret_cast<unsigned char*>(aligned);
                supply.end = supply.next + kRegionBytes;
#if defined(MADV_NOHUGEPAGE)
                // Small pages unless a large chunk asks (below): where the system backs every
                // mapping with large pages, a small chunk's slot would otherwise be resident whole.
                (void)madvise(supply.next, kRegionBytes, MADV_NOHUGEPAGE);
#endif
            }
            chunk = supply.next;
            supply.next += kChunkAlignment;
        }
    }
#if defined(MADV_HUGEPAGE)
    // A large chunk is one large page (before it is first touched); the slots of small chunks are
    // left to small pages.
    if (bytes == kChunkAlignment)
        (void)madvise(chunk, bytes, MADV_HUGEPAGE);
#endif
    return chunk;
}

// The pages of a chunk's slot go back to the system (read again, they are zero); the slot stays
// mapped, for another chunk. A slot that cannot be noted stays out of use (its pages are gone all
// the same).
void EmptySlot(void* chunk, std::size_t bytes) noexcept {
    (void)madvise(chunk, kChunkAlignment, MADV_DONTNEED);
#if defined(MADV_NOHUGEPAGE)
    // Takes back the advice given in TakeChunk. The slot may next hold a small chunk, whose unused
    // half would become resident if the slot were still backed by one large page.
    if (bytes == kChunkAlignment)
        (void)madvise(chunk, bytes, MADV_NOHUGEPAGE);
#endif
    TChunkSupply& supply = ChunkSupply();
    const std::lock_guard lock(supply.mutex);
    try {
        supply.empty_slots.push_back(chunk);
    } catch (...) {
    }
}

void GiveChunkBack(void* chunk, std::size_t bytes) noexcept {
    TChunkSupply& supply = ChunkSupply();
    {
        const std::lock_guard lock(supply.mutex);
        if (supply.kept_bytes + bytes <= kChunksKeptBytes) {
            try {
                supply.kept.push_back({chunk, bytes});
                supply.kept_bytes += bytes;
                return;
            } catch (...) {
                // No room to note it: its pages go back.
            }
        }
    }
    // Called after the lock's scope has ended: EmptySlot locks the same mutex, and locking it
    // twice on one thread would hang.
    EmptySlot(chunk, bytes);
}

void ReleaseKeptChunksOfSupply() noexcept {
    TChunkSupply& supply = ChunkSupply();
    std::vector<TChunkSupply::TKept> kept;
    {
        const std::lock_guard lock(supply.mutex);
        // The list is taken out under the lock and emptied after it, both because EmptySlot locks
        // the mutex itself and because returning the pages would keep other threads waiting.
        kept.swap(supply.kept);
        supply.kept_bytes = 0;
    }
    for (const TChunkSupply::TKept& chunk : kept)
        EmptySlot(chunk.memory, chunk.bytes);
}

// In an AddressSanitizer build, bytes not yet carved or already freed are marked, so that touching
// them is reported although the chunk itself is still mapped. In other builds this does nothing.
void PoisonBlock([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
}

void UnpoisonBlock([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}

// The size is read before the head is destroyed. The whole chunk is unmarked, since its next user
// writes a head at its start and marks the rest anew.
void FreeChunk(TChunkHead* head) noexcept {
    const std::size_t bytes = head->bytes;
    head->~TChunkHead();
    UnpoisonBlock(head, bytes);
    GiveChunkBack(head, bytes);
    gChunksHeld.fetch_sub(1, std::memory_order_relaxed);
}

// One count less on the chunk; the last frees it.
void Unref(TChunkHead* head, uint64_t by) noexcept {
    // fetch_sub returns the value before the subtraction, so equality with by means that zero was
    // reached, which just one thread sees. The acquire-release order makes the other threads' last
    // uses of their blocks happen before the chunk is given away.
    if (head->live.fetch_sub(by, std::memory_order_acq_rel) == by)
        FreeChunk(head);
}

TChunkHead* HeadOf(const void* block) noexcept {
    // Works because a chunk starts on a 2 MB boundary and is at most 2 MB long. Clearing the low
    // 21 bits of 0x7F0000345678 gives 0x7F0000200000, the head. It must not be asked about a heap
    // block, for which the result would be some unrelated address.
    return reinterpret_cast<TChunkHead*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkAlignment - 1));
}

// What a thread carves from.
struct TCarver {
    TChunkHead* chunk = nullptr;
    // The offset of the next free byte in the chunk, starting after the 64 bytes of the head.
    std::size_t at = 0;
    // Blocks carved from the current chunk and not unmade, known to this thread alone until Retire
    // puts them into the chunk's count.
    uint64_t carved = 0;
    int32_t scopes = 0;
    int32_t large_page_scopes = 0;
    // Chunks taken since the run began.
    int32_t chunks = 0;

    // A thread that ends gives up its hold, while the lines it made live on. Without this the
    // chunk would keep kHeldByThread in its count and could not be freed when the last line goes.
    ~TCarver() { Retire(true); }
    // With give_back_unused (the run's end), the pages of a large chunk never carved go back to
    // the system: a large page is resident in full once touched. Not for a full chunk, whose
    // large page would be split for a few bytes.
    void Retire(bool give_back_unused) noexcept {
        if (!chunk)
            return;
        TChunkHead* head = chunk;
        chunk = nullptr;
        if (give_back_unused && head->bytes == kLaterChunkBytes) {
            const auto base = reinterpret_cast<std::uintptr_t>(head);
            // Rounds up to the next page, so that the page with the last carved bytes stays: with
            // at = 5000 the pages from offset 8192 on are given back. This must come before Unref,
            // after which the chunk may already belong to another thread.
            const std::uintptr_t unused = (base + at + kSmallPage - 1) & ~std::uintptr_t{kSmallPage - 1};
            if (unused < base + head->bytes)
                (void)madvise(reinterpret_cast<void*>(unused), base + head->bytes - unused, MADV_DONTNEED);
        }
        // Exchanges the hold for the number of blocks carved. With 100 carved and 30 of them freed
        // meanwhile, live is kHeldByThread - 30, and subtracting kHeldByThread - 100 leaves 70. If
        // all were freed, zero is reached here and the chunk goes.
        Unref(head, kHeldByThread - carved);
    }
};

thread_local TCarver tCarver;

// The next multiple of 8, as 100 becomes 104. It keeps the next block aligned to 8 bytes, and
// Carve, Free and Unmake must all use it so that they mean the same extent.
constexpr std::size_t Rounded(std::size_t bytes) noexcept {
    return (bytes + 7) & ~std::size_t{7};
}

} // namespace

// Scopes are counted, so they may be nested. The counters belong to the thread, so a scope must
// end on the thread it began on. Its end stops further carving but leaves the chunk with the
// thread; RetireThisThreadsChunk gives that up.
TKeptLinesScope::TKeptLinesScope(bool large_pages) noexcept : fLargePages(large_pages) {
    ++tCarver.scopes;
    if (fLargePages)
        ++tCarver.large_page_scopes;
}

TKeptLinesScope::~TKeptLinesScope() {
    --tCarver.scopes;
    if (fLargePages)
        --tCarver.large_page_scopes;
}

// Returns nullptr when no scope is open, when the size is 0 or above kMostCarved, or when no chunk
// can be had; callers then use the heap. A block is taken by moving an offset, with no lock and no
// atomic operation. In a new chunk a request for 100 bytes gets offsets 64 to 167, and the next
// block starts at 168.
void* kept_lines::Carve(std::size_t bytes) noexcept {
    TCarver& carver = tCarver;
    if (carver.scopes <= 0 || bytes == 0 || bytes > kMostCarved)
        return nullptr;
    bytes = Rounded(bytes);
    // The old chunk is given up before the new one is asked for. If none can be had, chunk stays
    // null and the next call tries again.
    if (!carver.chunk || carver.at + bytes > carver.chunk->bytes) {
        carver.Retire(false);
        // A thread's first chunk of a run is small even under a scope with large pages, so that a
        // thread that keeps few lines does not take 2 MB for them.
        const std::size_t chunk_bytes =
            carver.large_page_scopes > 0 && carver.chunks > 0 ? kLaterChunkBytes : kFirstChunkBytes;
        void* memory = TakeChunk(chunk_bytes);
        if (!memory)
            return nullptr;
        gChunksHeld.fetch_add(1, std::memory_order_relaxed);
        ++carver.chunks;
        carver.chunk = new (memory) TChunkHead{{kHeldByThread}, chunk_bytes};
        carver.at = kChunkHeadBytes;
        carver.carved = 0;
        PoisonBlock(static_cast<unsigned char*>(memory) + kChunkHeadBytes, chunk_bytes - kChunkHeadBytes);
    }
    unsigned char* block = reinterpret_cast<unsigned char*>(carver.chunk) + carver.at;
    carver.at += bytes;
    ++carver.carved;
    UnpoisonBlock(block, bytes);
    return block;
}

void kept_lines::Free(void* block, std::size_t bytes) noexcept {
    if (!block)
        return;
    // Must come before Unref: if this was the last block, the chunk may be in another thread's
    // hands as soon as the count drops. The freed bytes are not carved again until the whole chunk
    // has been freed.
    PoisonBlock(block, Rounded(bytes));
    Unref(HeadOf(block), 1);
}

// Takes back the block this thread carved last by moving the offset back, so that the next Carve
// uses the same bytes. bytes must be the size given to Carve, because the block counts as the last
// one if its rounded end meets the current offset. The chunk's shared count is not touched, as the
// block had not been added to it.
void kept_lines::Unmake(void* block, std::size_t bytes) noexcept {
    TCarver& carver = tCarver;
    bytes = Rounded(bytes);
    if (block && carver.chunk && HeadOf(block) == carver.chunk &&
        static_cast<unsigned char*>(block) + bytes == reinterpret_cast<unsigned char*>(carver.chunk) + carver.at) {
        PoisonBlock(block, bytes);
        carver.at -= bytes;
        --carver.carved;
        return;
    }
    // Another block was carved after this one, or its chunk is no longer the current one, so it is
    // freed in the ordinary way.
    Free(block, bytes);
}

int64_t kept_lines::ChunksHeld() noexcept {
    return gChunksHeld.load(std::memory_order_relaxed);
}

void kept_lines::ReleaseKeptChunks() noexcept {
    ReleaseKeptChunksOfSupply();
}

void kept_lines::RetireThisThreadsChunk() noexcept {
    tCarver.Retire(true);
    // The next run on this thread begins with a small chunk again.
    tCarver.chunks = 0;
}

// Lays out a block: header, counts of places if there are some, the units padded to an even number
// of bytes, the left places, the right places. The units are left for the caller to fill. No text
// and no places give nullptr, so an empty line costs no memory and callers must test for it.
unsigned char* TConcLineText::NewBlock(std::size_t n, bool wide, std::span<const TSortInfoRec> left,
                                       std::span<const TSortInfoRec> right, bool to_keep) {
    if (n > kMaxLength)
        throw std::length_error("a concordance line too long to hold");
    const std::size_t places = left.size() + right.size();
    if (n == 0 && places == 0)
        return nullptr;
    uint32_t form = kNoPlaces;
    if (places > 0)
        form = left.size() <= 0xFFFF && right.size() <= 0xFFFF ? kShortCounts : kLongCounts;
    if (left.size() > std::numeric_limits<uint32_t>::max() ||
        right.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("too many word places in a concordance line");
    // Bit 0 tells a wide text, the next two bits hold the places form, and the length starts at
    // bit 4. Five one-byte units with 16-bit counts give 5 * 16 + 1 * 2 + 0 = 82.
    uint32_t header = static_cast<uint32_t>(n << 4) | form << 1 | (wide ? 1u : 0u);
    const std::size_t head = HeadSize(header);
    const std::size_t unit_bytes = UnitBytes(header);
    const std::size_t bytes = head + unit_bytes + places * sizeof(TSortInfoRec);
    // If nothing can be carved, the heap serves instead. kCarvedBit in the header records which it
    // was, and Release and Unmake go by it; freeing a block the other way would corrupt memory.
    auto* block = to_keep ? static_cast<unsigned char*>(kept_lines::Carve(bytes)) : nullptr;
    if (block)
        header |= kCarvedBit;
    else
        block = static_cast<unsigned char*>(::operator new(bytes));
    std::memcpy(block, &header, sizeof header);
    if (form == kShortCounts) {
        const uint16_t counts[2] = {static_cast<uint16_t>(left.size()), static_cast<uint16_t>(right.size())};
        std::memcpy(block + 4, counts, sizeof counts);
    } else if (form == kLongCounts) {
        const uint32_t counts[2] = {static_cast<uint32_t>(left.size()), static_cast<uint32_t>(right.size())};
        std::memcpy(block + 4, counts, sizeof counts);
    }
    // The spare byte after an odd number of one-byte units. It is given a value because copies
    // take the block whole.
    if (!wide && (n & 1))
        block[head + n] = 0;
    unsigned char* out = block + head + unit_bytes;
    if (!left.empty())
        std::memcpy(out, left.data(), left.size() * sizeof(TSortInfoRec));
    if (!right.empty())
        std::memcpy(out + left.size() * sizeof(TSortInfoRec), right.data(),
                    right.size() * sizeof(TSortInfoRec));
    return block;
}

// The size is not stored but worked out from the header and the counts, so it must add up the same
// parts as NewBlock. The kept_lines functions rely on it to find the block's end.
std::size_t TConcLineText::BlockSize(const unsigned char* block) noexcept {
    const uint32_t header = HeaderOf(block);
    uint32_t left = 0;
    uint32_t right = 0;
    CountsOf(block, header, left, right);
    return HeadSize(header) + UnitBytes(header) +
           (static_cast<std::size_t>(left) + right) * sizeof(TSortInfoRec);
}

void TConcLineText::Release() noexcept {
    if (fBlock && (HeaderOf(fBlock) & kCarvedBit) != 0)
        kept_lines::Free(fBlock, BlockSize());
    else
        ::operator delete(fBlock);
    fBlock = nullptr;
}

void TConcLineText::Unmake(unsigned char* block) noexcept {
    if (block && (HeaderOf(block) & kCarvedBit) != 0)
        kept_lines::Unmake(block, BlockSize(block));
    else
        ::operator delete(block);
}

TConcLineText::TConcLineText(const TConcLineText& other) {
    if (other.fBlock) {
        // A copy is a heap block.
        const std::size_t n = other.BlockSize();
        fBlock = static_cast<unsigned char*>(::operator new(n));
        std::memcpy(fBlock, other.fBlock, n);
        // The carved bit came along with the copied bytes and has to go: Release would otherwise
        // look for a chunk head in front of a heap block.
        const uint32_t header = HeaderOf(fBlock) & ~kCarvedBit;
        std::memcpy(fBlock, &header, sizeof header);
    }
}

// The copy is finished before anything of this line is released, so that a failed allocation
// leaves it as it was.
TConcLineText& TConcLineText::operator=(const TConcLineText& other) {
    if (this != &other) {
        TConcLineText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TConcLineText& TConcLineText::operator=(TConcLineText&& other) noexcept {
    if (this != &other) {
        Release();
        fBlock = other.fBlock;
        other.fBlock = nullptr;
    }
    return *this;
}

// The places passed on lie in the block about to be replaced. That works because the longer Assign
// copies them into the new block before it releases the old one.
void TConcLineText::Assign(UnicodeStringView text) {
    Assign(text, LeftPlaces(), RightPlaces());
}

// Replaces text and places together. The old block stays until the new one is complete, so the
// arguments may point into it, and a NewBlock that throws leaves the old text standing. Choosing
// the one-byte form wherever it is possible is also a rule that operator== depends on: equal texts
// must end up in equal forms.
void TConcLineText::Assign(UnicodeStringView text, std::span<const TSortInfoRec> left,
                           std::span<const TSortInfoRec> right, bool to_keep) {
    const std::size_t n = text.size();
    // The one-byte form first: plain ASCII, the common case, is copied and checked in one pass
    // that vectorises; other units are then given their bytes, and a unit without one makes the
    // text wide.
    unsigned char* block = NewBlock(n, false, left, right, to_keep);
    if (block && n > 0) {
        unsigned char* out = block + HeadSize(HeaderOf(block));
        const char16_t* in = text.data();
#if defined(__x86_64__)
        if (n >= 32 && ProcessorHasAVX2()) {
            // False means that a unit has no byte. What was narrowed so far is useless, so the
            // block is taken back and one of twice the unit width is filled from the source.
            if (!NarrowUnitsAVX2(in, out, n)) {
                Unmake(block);
                block = NewBlock(n, true, left, right, to_keep);
                std::memcpy(block + HeadSize(HeaderOf(block)), in, n * sizeof(char16_t));
            }
            Release();
            fBlock = block;
            return;
        }
#endif
        // Collects the bits of all units. The result is below 0x80 exactly when every unit is
        // ASCII, so one test after the loop decides for the whole text and the loop itself needs
        // no branch.
        char16_t all = 0;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<unsigned char>(in[i]);
            all |= in[i];
        }
        bool wide = false;
        if (all >= 0x80) {
            // Only units at 0x80 to 0x9F and above 0xFF are not their own low byte; blocks of
            // eight without one are passed over.
            std::size_t i = 0;
            while (i < n && !wide) {
                const std::size_t block_end = std::min(n, i + kUnitLanes);
                // A group short of eight units is not given to AnyUnitNeedsItsByte, which would
                // read past the text. With 20 units the groups at 0 and 8 may be skipped as a
                // whole, and units 16 to 19 are looked at one by one.
                if (block_end - i == kUnitLanes && !AnyUnitNeedsItsByte(in + i)) {
                    i = block_end;
                    continue;
                }
                for (; i < block_end; ++i) {
                    if (!UnitNeedsItsByte(in[i]))
                        continue;
                    const int32_t byte = ByteOfUnit(in[i]);
                    if (byte < 0) {
                        wide = true;
                        break;
                    }
                    out[i] = static_cast<unsigned char>(byte);
                }
            }
        }
        if (wide) {
            // The one-byte block goes first, so that a carved one is carved again.
            Unmake(block);
            block = NewBlock(n, true, left, right, to_keep);
            std::memcpy(block + HeadSize(HeaderOf(block)), in, n * sizeof(char16_t));
        }
    }
    Release();
    fBlock = block;
}

void TConcLineText::SetPlaces(std::span<const TSortInfoRec> left, std::span<const TSortInfoRec> right) {
    const std::size_t n = size();
    const bool wide = IsWide();
    unsigned char* block = NewBlock(n, wide, left, right);
    // The offsets of the two blocks are worked out separately, because the head may change its
    // size: a line that had no places gains counts when it gets its first. The form of the units
    // stays as it was, so they are copied unchanged.
    if (block && n > 0)
        std::memcpy(block + HeadSize(HeaderOf(block)), fBlock + HeadSize(HeaderOf(fBlock)),
                    n * (wide ? sizeof(char16_t) : 1));
    Release();
    fBlock = block;
}

// Builds a whole new block for one place, since the places have no spare room. For many places at
// once, SetPlaces costs a single rebuild.
void TConcLineText::AddPlace(bool right, const TSortInfoRec& place) {
    const std::span<const TSortInfoRec> held = Places(right);
    std::vector<TSortInfoRec> more(held.begin(), held.end());
    more.push_back(place);
    if (right)
        SetPlaces(LeftPlaces(), more);
    else
        SetPlaces(more, RightPlaces());
}

void conc_line_detail::WidenUnits(const unsigned char* in, std::size_t count, char16_t* out) noexcept {
#if defined(__x86_64__)
    // The processor is asked once and the answer kept. Texts under 16 units go through the plain
    // loop, because the AVX2 path works in steps of at least 16 and would reach in front of a
    // shorter text.
    static const bool avx2 = ProcessorHasAVX2();
    if (count >= 16 && avx2) {
        WidenUnitsAVX2(in, count, out);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        out[i] = kByteUnits[in[i]];
}

UnicodeString TConcLineText::Substr(std::size_t start, std::size_t count) const {
    UnicodeString out;
    const UnicodeStringView view = View(start, count, out);
    // A wide text's view points into the block and must be copied. For a one-byte text, View has
    // already widened the units into out.
    if (IsWide())
        out.assign(view);
    return out;
}

// Compares the texts alone; lines with different places or from different kinds of memory can be
// equal.
bool TConcLineText::operator==(const TConcLineText& other) const noexcept {
    const std::size_t n = size();
    if (n != other.size())
        return false;
    if (n == 0)
        return true;
    // Equal texts are held in the same form, so their units are equal byte for byte.
    const uint32_t a = HeaderOf(fBlock);
    const uint32_t b = HeaderOf(other.fBlock);
    return (a & 1) == (b & 1) && std::memcmp(fBlock + HeadSize(a), other.fBlock + HeadSize(b),
                                             (a & 1) ? n * sizeof(char16_t) : n) == 0;
}

bool TConcLineText::operator==(UnicodeStringView text) const noexcept {
    if (text.size() != size())
        return false;
    if (text.empty())
        return true;
    const unsigned char* units = fBlock + HeadSize(HeaderOf(fBlock));
    if (IsWide())
        return std::memcmp(units, text.data(), text.size() * sizeof(char16_t)) == 0;
    // The stored bytes are compared through kByteUnits, so no widened copy of the line is made.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != conc_line_detail::kByteUnits[units[i]])
            return false;
    return true;
}

// ---- TWordPlaces ---------------------------------------------------------------------------------

void TWordPlaces::Put(int32_t index, const TSortInfoRec& rec) noexcept {
    // An index outside the places is ignored, so the number of places can't be changed through
    // Put.
    const std::span<TSortInfoRec> items = Items();
    if (index >= 0 && static_cast<std::size_t>(index) < items.size())
        items[static_cast<std::size_t>(index)] = rec;
}

// Moves the starts from from_index on, as when text is put in or taken out before those words.
// With starts 0, 5, 9, 14, from_index 2 and by -3 they become 0, 5, 6, 11. A negative index counts
// as 0, and one past the end changes nothing.
void TWordPlaces::ShiftStarts(int32_t from_index, int32_t by) noexcept {
    const std::span<TSortInfoRec> items = Items();
    for (TSortInfoRec& rec : items.subspan(std::clamp<std::size_t>(std::max(0, from_index), 0, items.size())))
        rec.start_position = static_cast<int16_t>(rec.start_position + by);
}

// ---- TSortInfoRecList --------------------------------------------------------------------------

namespace {

// The records that fit a block of at least n records, using the room a heap chunk gives anyway
// (chunks of 16 bytes, 8 of them the allocator's own).
uint32_t RoomFor(uint32_t n, std::size_t header) {
    // With a header of 8 bytes, one record wants 14 bytes; the smallest chunk of 32 leaves 32 - 8
    // - 8 = 16, which is room for 2. Three records want 26, get a chunk of 48 and so have room for
    // 5.
    const std::size_t wanted = header + static_cast<std::size_t>(n) * kSortInfoRecSize;
    const std::size_t chunk = std::max<std::size_t>(32, (wanted + 8 + 15) & ~static_cast<std::size_t>(15));
    return static_cast<uint32_t>((chunk - 8 - header) / kSortInfoRecSize);
}

} // namespace

TSortInfoRecList::TSortInfoRecList(const TSortInfoRecList& other) {
    if (other.Count() > 0) {
        Grow(other.fBlock->count);
        std::memcpy(static_cast<void*>(fBlock->Records()), other.fBlock->Records(),
                    other.fBlock->count * sizeof(TSortInfoRec));
        fBlock->count = other.fBlock->count;
    }
}

TSortInfoRecList& TSortInfoRecList::operator=(const TSortInfoRecList& other) {
    if (this != &other) {
        TSortInfoRecList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TSortInfoRecList& TSortInfoRecList::operator=(TSortInfoRecList&& other) noexcept {
    if (this != &other) {
        Clear();
        fBlock = other.fBlock;
        other.fBlock = nullptr;
    }
    return *this;
}

// Moves the records to a block with room for n or for twice those held, whichever is more, so that
// adding records one at a time does not copy the list at each step. The count stays as it was; the
// caller raises it.
void TSortInfoRecList::Grow(uint32_t n) {
    const uint32_t held = fBlock ? fBlock->count : 0;
    const uint32_t room = RoomFor(std::max(n, held * 2), sizeof(TBlock));
    auto* block = static_cast<TBlock*>(::operator new(sizeof(TBlock) + room * sizeof(TSortInfoRec)));
    block->count = held;
    block->room = room;
    if (held > 0)
        std::memcpy(static_cast<void*>(block->Records()), fBlock->Records(), held * sizeof(TSortInfoRec));
    ::operator delete(fBlock);
    fBlock = block;
}

void TSortInfoRecList::Reserve(int32_t n) {
    if (n > 0 && (!fBlock || fBlock->room < static_cast<uint32_t>(n)))
        Grow(static_cast<uint32_t>(n));
}

void TSortInfoRecList::Add(const TSortInfoRec& rec) {
    if (!fBlock || fBlock->count == fBlock->room)
        Grow(Count() + 1u);
    fBlock->Records()[fBlock->count++] = rec;
}

// An index out of range gives a default record instead of failing, so a caller can't tell a
// missing record from one with default values.
TSortInfoRec TSortInfoRecList::Get(int32_t index) const {
    if (index < 0 || index >= Count())
        return {};
    return fBlock->Records()[index];
}

void TSortInfoRecList::Put(int32_t index, const TSortInfoRec& rec) {
    if (index >= 0 && index < Count())
        fBlock->Records()[index] = rec;
}

void TSortInfoRecList::Clear() noexcept {
    ::operator delete(fBlock);
    fBlock = nullptr;
}

std::span<const TSortInfoRec> TSortInfoRecList::Items() const noexcept {
    if (!fBlock)
        return {};
    return {fBlock->Records(), fBlock->count};
}

std::span<TSortInfoRec> TSortInfoRecList::Items() noexcept {
    if (!fBlock)
        return {};
    return {fBlock->Records(), fBlock->count};
}

bool TSortInfoRecList::operator==(const TSortInfoRecList& other) const noexcept {
    const std::span<const TSortInfoRec> a = Items();
    const std::span<const TSortInfoRec> b = other.Items();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void TSortInfoRecList::ShiftStarts(int32_t from_index, int32_t by) {
    for (TSortInfoRec& rec : Items().subspan(std::clamp<std::size_t>(std::max(0, from_index), 0, Count())))
        rec.start_position = static_cast<int16_t>(rec.start_position + by);
}

// Adds to what the list already holds. If the stream ends early, the records read so far stay in
// the list and false is returned, so the caller has to discard or refuse the list.
bool TSortInfoRecList::ReadFromStream(int32_t n, int32_t /*parent_version*/, TQBStream& Stream) {
    if (n <= 0)
        return true;
    // Tested before Reserve: a damaged count of 500 million would otherwise ask for 3 GB before
    // the first record was read.
    if (!Stream.CountFits(n, kSortInfoRecSize))
        return false;
    Reserve(Count() + n);
    uint8_t bytes[kSortInfoRecSize];
    for (int32_t i = 0; i < n; ++i) {
        if (Stream.Read(bytes, sizeof bytes) != sizeof bytes)
            return false;
        Add(ReadSortInfoRec(bytes));
    }
    return true;
}

bool TSortInfoRecList::SaveToStream(TQBStream& Stream) const {
    const std::span<const TSortInfoRec> items = Items();
    if (items.empty())
        return true;
    std::string bytes(items.size() * kSortInfoRecSize, '\0');
    for (std::size_t i = 0; i < items.size(); ++i)
        WriteSortInfoRec(items[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kSortInfoRecSize);
    return Stream.Write(bytes.data(), bytes.size()) == bytes.size();
}

// ---- TPhraselEntryRec --------------------------------------------------------------------------

struct TPhraselEntryRare {
    // What an entry can do without. It sits behind one pointer in the record, so an entry with
    // none of it pays for the pointer alone.
    TPhraselEntryRec::TSpareBytes spare{};
    int32_t mean_word_rank = 0;
    UnicodeString tag_context;
    std::unique_ptr<TTagPositionsList> tag_positions;
    // The entry's collocate highlight: it belongs to the entry, so a copy of the record leaves it.
    TSpanPosSet highlight;

    TPhraselEntryRare() = default;
    // The tag positions are copied in depth, because each record owns its list.
    TPhraselEntryRare(const TPhraselEntryRare& other)
        : spare(other.spare), mean_word_rank(other.mean_word_rank), tag_context(other.tag_context),
          tag_positions(other.tag_positions ? std::make_unique<TTagPositionsList>(*other.tag_positions)
                                            : nullptr) {}

    // True when every field has its default value, which lets DropRareIfUnused free the block. A
    // field added to the struct must be tested here as well, or its value would be lost the next
    // time another one is cleared.
    bool Unused() const noexcept {
        return !tag_positions && tag_context.empty() && mean_word_rank == 0 && highlight.none() &&
               std::all_of(spare.begin(), spare.end(), [](uint8_t b) { return b == 0; });
    }
};

// Defined here and not in the class because the unique_ptr to TPhraselEntryRare needs the complete
// type to destroy it.
TPhraselEntryRec::TPhraselEntryRec() = default;
TPhraselEntryRec::~TPhraselEntryRec() = default;
TPhraselEntryRec::TPhraselEntryRec(TPhraselEntryRec&& other) noexcept = default;
TPhraselEntryRec& TPhraselEntryRec::operator=(TPhraselEntryRec&& other) noexcept = default;

// Written out because fRare needs a copy of its own. A new member has to be added to this list
// too: left out, it would get its default value in copies without a word from the compiler.
TPhraselEntryRec::TPhraselEntryRec(const TPhraselEntryRec& other)
    : sentinel(other.sentinel), byte_position(other.byte_position), hit_characters(other.hit_characters),
      word_num(other.word_num), filename_num(other.filename_num), sw_number(other.sw_number),
      percent_of_file(other.percent_of_file), has_percent(other.has_percent),
      ExtraPhraselEntryDatNum(other.ExtraPhraselEntryDatNum),
      tag_context_sort_Ptrpos(other.tag_context_sort_Ptrpos), midpoint(other.midpoint),
      fixed_sort_positions(other.fixed_sort_positions),
      tag_context_distance_from_SW(other.tag_context_distance_from_SW), sw_starts(other.sw_starts),
      sw_finishes(other.sw_finishes), ColouringTag_at_centre_word(other.ColouringTag_at_centre_word),
      showing_empty_tag_by_SW(other.showing_empty_tag_by_SW), sw_contains_a_tag(other.sw_contains_a_tag),
      spareB(other.spareB), spare_int(other.spare_int), textfile_date(other.textfile_date),
      conc_line_chars(other.conc_line_chars), extras(other.extras), conc_line(other.conc_line),
      other_context_words(other.other_context_words),
      fRare(other.fRare ? std::make_unique<TPhraselEntryRare>(*other.fRare) : nullptr) {}

TPhraselEntryRec& TPhraselEntryRec::operator=(const TPhraselEntryRec& other) {
    if (this != &other) {
        TPhraselEntryRec copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Makes the block on first need. Functions that just read test fRare instead, so that looking at
// an entry does not cost an allocation.
TPhraselEntryRare& TPhraselEntryRec::Rare() {
    if (!fRare)
        fRare = std::make_unique<TPhraselEntryRare>();
    return *fRare;
}

void TPhraselEntryRec::DropRareIfUnused() noexcept {
    if (fRare && fRare->Unused())
        fRare.reset();
}

UnicodeStringView TPhraselEntryRec::TagContext() const noexcept {
    return fRare ? UnicodeStringView(fRare->tag_context) : UnicodeStringView();
}

// Clearing what is not there returns at once, without making the block. Otherwise the text is
// stored, and the block goes again if that left it with nothing. The setters for the spare bytes,
// the mean rank and the highlight follow the same pattern.
void TPhraselEntryRec::SetTagContext(UnicodeStringView text) {
    if (text.empty() && !fRare)
        return;
    Rare().tag_context.assign(text);
    DropRareIfUnused();
}

// Entries without the block share one set of zeros, so a reference can be returned in either case.
const TPhraselEntryRec::TSpareBytes& TPhraselEntryRec::Spare() const noexcept {
    static const TSpareBytes kZeros{};
    return fRare ? fRare->spare : kZeros;
}

void TPhraselEntryRec::SetSpare(const TSpareBytes& bytes) {
    if (!fRare && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
        return;
    Rare().spare = bytes;
    DropRareIfUnused();
}

int32_t TPhraselEntryRec::ConcordanceLineMeanWordRank() const noexcept {
    return fRare ? fRare->mean_word_rank : 0;
}

void TPhraselEntryRec::SetConcordanceLineMeanWordRank(int32_t rank) {
    if (rank == 0 && !fRare)
        return;
    Rare().mean_word_rank = rank;
    DropRareIfUnused();
}

const TSpanPosSet* TPhraselEntryRec::HighlightIfAny() const noexcept {
    return fRare && fRare->highlight.any() ? &fRare->highlight : nullptr;
}

void TPhraselEntryRec::SetHighlight(const TSpanPosSet& positions) {
    if (positions.none() && !fRare)
        return;
    Rare().highlight = positions;
    DropRareIfUnused();
}

// Makes an empty list if there is none, so it is for callers that will add to it. To look without
// changing the record, use TagPositionsIfAny or TagPositionCount.
TTagPositionsList& TPhraselEntryRec::TagPositions() {
    TPhraselEntryRare& rare = Rare();
    if (!rare.tag_positions)
        rare.tag_positions = std::make_unique<TTagPositionsList>();
    return *rare.tag_positions;
}

TTagPositionsList* TPhraselEntryRec::TagPositionsIfAny() noexcept {
    return fRare ? fRare->tag_positions.get() : nullptr;
}

const TTagPositionsList* TPhraselEntryRec::TagPositionsIfAny() const noexcept {
    return fRare ? fRare->tag_positions.get() : nullptr;
}

int32_t TPhraselEntryRec::TagPositionCount() const noexcept {
    const TTagPositionsList* list = TagPositionsIfAny();
    return list ? list->Count() : 0;
}

void TPhraselEntryRec::ClearTagPositions() noexcept {
    if (fRare) {
        fRare->tag_positions.reset();
        DropRareIfUnused();
    }
}

// Takes over the list. A null pointer means the same as ClearTagPositions.
void TPhraselEntryRec::SetTagPositions(std::unique_ptr<TTagPositionsList> list) {
    if (!list) {
        ClearTagPositions();
        return;
    }
    Rare().tag_positions = std::move(list);
}

// Decodes a block of zeros, so that whatever the disk block covers is cleared by the same code
// that reads it, including the mean rank and the spare bytes. The line, the tag context, the
// context words, the tag positions and the highlight stay.
void TPhraselEntryRec::ClearFixed() {
    uint8_t zeros[kPhraselEntryRecDiskSize] = {};
    DecodePhraselEntryRec(zeros, *this);
}

void TPhraselEntryRec::Clear() {
    ClearFixed();
    other_context_words.Clear();
    conc_line.ClearAll();
    fRare.reset();
}

// Writes exactly kPhraselEntryRecDiskSize bytes to dest. The memory is zeroed first, so that bytes
// no field covers are the same in each file. The mean rank and the spare bytes have their fixed
// places here although the record keeps them behind fRare.
void EncodePhraselEntryRec(const TPhraselEntryRec& rec, uint8_t* dest) {
    std::memset(dest, 0, kPhraselEntryRecDiskSize);
    PutAt<int32_t>(dest, kOffSentinel, rec.sentinel);
    PutAt<uint32_t>(dest, kOffBytePosition, rec.byte_position);
    PutAt<int32_t>(dest, kOffHitCharacters, rec.hit_characters);
    PutAt<int32_t>(dest, kOffWordNum, rec.word_num);
    PutAt<int32_t>(dest, kOffFilenameNum, rec.filename_num);
    PutAt<int32_t>(dest, kOffSwNumber, rec.sw_number);
    PutAt<int32_t>(dest, kOffMeanWordRank, rec.ConcordanceLineMeanWordRank());
    dest[kOffPercentOfFile] = rec.percent_of_file;
    dest[kOffHasPercent] = rec.has_percent ? 1 : 0;
    dest[kOffExtraDatNum] = rec.ExtraPhraselEntryDatNum;
    dest[kOffTagContextSortPtrpos] = rec.tag_context_sort_Ptrpos;
    PutAt<int16_t>(dest, kOffMidpoint, rec.midpoint);
    for (std::size_t i = 0; i < rec.fixed_sort_positions.size(); ++i)
        WriteSortInfoRec(rec.fixed_sort_positions[i], dest + kOffFixedSortPositions + i * kSortInfoRecSize);
    PutAt<int32_t>(dest, kOffTagContextDistance, rec.tag_context_distance_from_SW);
    PutAt<int16_t>(dest, kOffSwStarts, rec.sw_starts);
    PutAt<int16_t>(dest, kOffSwFinishes, rec.sw_finishes);
    dest[kOffColouringTag] = rec.ColouringTag_at_centre_word ? 1 : 0;
    dest[kOffShowingEmptyTag] = rec.showing_empty_tag_by_SW ? 1 : 0;
    dest[kOffSwContainsATag] = rec.sw_contains_a_tag ? 1 : 0;
    dest[kOffSpareB] = rec.spareB;
    PutAt<int32_t>(dest, kOffSpareInt, rec.spare_int);
    PutAt<int32_t>(dest, kOffConcLineChars, rec.conc_line_chars);
    std::memcpy(dest + kOffSpare, rec.Spare().data(), rec.Spare().size());
    PutAt<double>(dest, kOffTextfileDate, rec.textfile_date);
    WriteSearchStatsRec(rec.extras, dest + kOffExtras);
    // kOffPointerSlot .. +3 stay zero.
}

// The mirror of EncodePhraselEntryRec; a field must be read at the offset where it is written
// there. It overwrites the fixed fields and leaves the texts and lists alone. Flags count as set
// for whatever non-zero byte is found.
void DecodePhraselEntryRec(const uint8_t* src, TPhraselEntryRec& rec) {
    rec.sentinel = GetAt<int32_t>(src, kOffSentinel);
    rec.byte_position = GetAt<uint32_t>(src, kOffBytePosition);
    rec.hit_characters = GetAt<int32_t>(src, kOffHitCharacters);
    rec.word_num = GetAt<int32_t>(src, kOffWordNum);
    rec.filename_num = GetAt<int32_t>(src, kOffFilenameNum);
    rec.sw_number = GetAt<int32_t>(src, kOffSwNumber);
    // Goes through the setter, as the spare bytes do below, so that a zero does not make the block
    // behind fRare.
    rec.SetConcordanceLineMeanWordRank(GetAt<int32_t>(src, kOffMeanWordRank));
    rec.percent_of_file = src[kOffPercentOfFile];
    rec.has_percent = src[kOffHasPercent] != 0;
    rec.ExtraPhraselEntryDatNum = src[kOffExtraDatNum];
    rec.tag_context_sort_Ptrpos = src[kOffTagContextSortPtrpos];
    rec.midpoint = GetAt<int16_t>(src, kOffMidpoint);
    for (std::size_t i = 0; i < rec.fixed_sort_positions.size(); ++i)
        rec.fixed_sort_positions[i] = ReadSortInfoRec(src + kOffFixedSortPositions + i * kSortInfoRecSize);
    rec.tag_context_distance_from_SW = GetAt<int32_t>(src, kOffTagContextDistance);
    rec.sw_starts = GetAt<int16_t>(src, kOffSwStarts);
    rec.sw_finishes = GetAt<int16_t>(src, kOffSwFinishes);
    rec.ColouringTag_at_centre_word = src[kOffColouringTag] != 0;
    rec.showing_empty_tag_by_SW = src[kOffShowingEmptyTag] != 0;
    rec.sw_contains_a_tag = src[kOffSwContainsATag] != 0;
    rec.spareB = src[kOffSpareB];
    rec.spare_int = GetAt<int32_t>(src, kOffSpareInt);
    rec.conc_line_chars = GetAt<int32_t>(src, kOffConcLineChars);
    TPhraselEntryRec::TSpareBytes spare;
    std::memcpy(spare.data(), src + kOffSpare, spare.size());
    rec.SetSpare(spare);
    rec.textfile_date = GetAt<double>(src, kOffTextfileDate);
    rec.extras = ReadSearchStatsRec(src + kOffExtras);
    // The pointer slot at kOffPointerSlot is never read.
}

// ---- Position helpers ------------------------------------------------------------------------

int32_t PatternColToSpan(int32_t i) {
    return i + kSpanL5;
}

int32_t PatternColToSpanRightToLeft(int32_t i) {
    // The mirror image for right-to-left text: column 0 is kSpanR5 and column 2 is kSpanR5 - 2.
    return kSpanR5 - i;
}

int32_t CollocateColToSpan(int32_t a, int32_t b) {
    // mod 256 as a byte holds it: always 0..255.
    return static_cast<int32_t>(static_cast<uint8_t>(a - b + kSpanNode));
}

// ---- Context -----------------------------------------------------------------------------------

TConcordanceEntryContext* ConcordanceEntryContextOf(TQBBaseDataClass* list) {
    // Gives nullptr for a list that is no such context and for no list at all, so callers must be
    // ready for either.
    return dynamic_cast<TConcordanceEntryContext*>(list);
}

TEntryStreamOptions EntryStreamOptionsOf(const TConcordanceEntryContext* context, bool use_Unicode) {
    TEntryStreamOptions options;
    options.use_Unicode = use_Unicode;
    if (!context)
        return options;
    options.codepage = context->EntriesCodepage();
    options.version = context->EntryStreamVersion();
    options.entries_hold_tag_flag = context->EntriesHoldTagFlag();
    options.search_words = context->DeclaredSearchWords();
    // The flags are gathered where the entries themselves lack them, in the order of the search
    // words, since ReadCurrentForm uses an entry's search-word number as the index.
    if (!options.entries_hold_tag_flag) {
        const int32_t n = context->SearchWordTagFlagCount();
        options.sw_tag_flags.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
        for (int32_t i = 0; i < n; ++i)
            options.sw_tag_flags.push_back(context->SearchWordTagFlag(i));
    }
    return options;
}

// ---- Stream forms ------------------------------------------------------------------------------

bool SavePhraselEntry(TQBStream& Stream, TPhraselEntryRec& rec, TEntryStreamOptions& options) {
    // The record itself is stamped, which is why it is not const: the sentinel lets the reader
    // recognise the current form, and 2 says that the extras are complete.
    rec.sentinel = kPhraselEntrySentinel;
    rec.ExtraPhraselEntryDatNum = 2;
    try {
        uint8_t block[kPhraselEntryRecDiskSize];
        EncodePhraselEntryRec(rec, block);
        Stream.WriteBuffer(block, sizeof block);
        UnicodeString line;
        WriteEntryText(Stream, rec.conc_line.View(line), options.use_Unicode, options.codepage);
        WriteEntryText(Stream, rec.TagContext(), options.use_Unicode, options.codepage);
        WriteSortInfoRecords(Stream, rec.other_context_words, "context-word records");
        const int32_t tags = rec.TagPositionCount();
        // The count is written negated, so 3 tag positions give -3. ReadCurrentForm reads a list
        // for whatever is not zero and passes the signed number to it.
        Stream.WriteInt32(-tags);
        if (tags != 0 && !rec.TagPositionsIfAny()->SaveToStream(Stream))
            Stream.Fail("could not write the tag positions");
        WriteSortInfoRecords(Stream, rec.conc_line.LeftPlaces(), "records beyond L5");
        WriteSortInfoRecords(Stream, rec.conc_line.RightPlaces(), "records beyond R5");
        return true;
    } catch (const std::exception& e) {
        options.error = StreamProblem(u"write", ReasonOf(e));
        return false;
    }
}

// A line's search-word number indexes the list's counters: it must name a search word the
// document declares, or be -1 (a merged line not yet renumbered).
static void CheckSearchWordNumber(int32_t sw_number, int32_t declared) {
    // A negative declared means that the number of search words is not known, and the general
    // maximum applies. With 3 declared, -1 to 2 are accepted; with 0 declared, -1 alone.
    const int32_t limit = declared >= 0 ? declared : kMaxSearchWordNumber + 1;
    if (sw_number < -1 || sw_number >= limit)
        throw EEntryStreamProblem(Format(_QBSearchWordNumberOutOfRange, {sw_number, limit}));
}

bool ReadPhraselEntry(TQBStream& Stream, TPhraselEntryRec& rec, TEntryStreamOptions& options) {
    options.had_tag_positions = false;
    try {
        int32_t first = 0;
        // Looks at the first four bytes to choose the form and then steps back over them, because
        // both readers read their block from its start. The sentinel is compared without its sign.
        if (Stream.Read(&first, sizeof first) != sizeof first)
            throw EEntryStreamProblem(_QBConcordanceEntryReadProblem);
        Stream.Seek(-static_cast<int64_t>(sizeof first), TSeekOrigin::soCurrent);
        const int64_t magnitude = std::llabs(static_cast<int64_t>(first));
        // The old reader took the magnitude in 32 bits, where -2147483648 stays negative: it is
        // refused with zero.
        if (first == 0 || first == std::numeric_limits<int32_t>::min())
            throw EEntryStreamProblem(_QBConcordanceEntrySentinelProblem);
        // The entry is read into a record of its own and moved to the caller's at the end, so that
        // a failure halfway leaves rec untouched. The move replaces the whole record, its
        // highlight included.
        TPhraselEntryRec read;
        if (magnitude == kPhraselEntrySentinel)
            ReadCurrentForm(Stream, read, options);
        else
            ReadOldForm(Stream, read, options);
        CheckSearchWordNumber(read.sw_number, options.search_words);
        rec = std::move(read);
        return true;
    } catch (const EEntryStreamProblem& e) {
        // This message already comes from the catalogue and is used as it stands; other exceptions
        // are wrapped with the word "read". The special type must be caught first, since it is a
        // std::exception too.
        options.error = e.Message();
    } catch (const std::exception& e) {
        options.error = StreamProblem(u"read", ReasonOf(e));
    }
    // A reader may have set the flag before it failed, and the caller must not be told of tag
    // positions in a record it did not get.
    options.had_tag_positions = false;
    return false;
}

// ---- TOldConcordanceAdditionalData ---------------------------------------------------------------

bool TOldConcordanceAdditionalData::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/, int32_t version) {
    int32_t rank = 0;
    if (Stream.Read(&rank, sizeof rank) != sizeof rank)
        return false;
    data.concordance_line_mean_word_rank = rank;
    // Up to version 11 the data ends with the rank. Reading a count here would eat into the next
    // part of the stream.
    if (version <= 11)
        return true;
    int32_t n = 0;
    if (Stream.Read(&n, sizeof n) != sizeof n)
        return false;
    return data.other_context_words.ReadFromStream(n, version, Stream);
}

bool TOldConcordanceAdditionalData::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/,
                                                 int32_t /*version*/) const {
    // Writes rank and count whatever the version, so the result can be read back with a version
    // above 11.
    const int32_t head[2] = {data.concordance_line_mean_word_rank, data.other_context_words.Count()};
    if (Stream.Write(head, sizeof head) != sizeof head)
        return false;
    return data.other_context_words.SaveToStream(Stream);
}

// ---- Old collocate entries -----------------------------------------------------------------------

float TOldCollocateEntryHead::association() const {
    // The head is kept as the bytes read, and each value is taken out when asked for: a float at
    // 0, then 32-bit integers at 4, 8, 12 and 16.
    return GetAt<float>(head.data(), 0);
}
int32_t TOldCollocateEntryHead::max_position_freq() const {
    return GetAt<int32_t>(head.data(), 4);
}
int32_t TOldCollocateEntryHead::total() const {
    return GetAt<int32_t>(head.data(), 8);
}
int32_t TOldCollocateEntryHead::total_left() const {
    return GetAt<int32_t>(head.data(), 12);
}
int32_t TOldCollocateEntryHead::total_right() const {
    return GetAt<int32_t>(head.data(), 16);
}

// Fills a local entry and moves it to out at the end, so a failure leaves out as it was. error may
// be null.
bool ReadOldCollocateEntryHead(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t V,
                               TOldCollocateEntryHead& out, UnicodeString* error) {
    try {
        TOldCollocateEntryHead read;
        Stream.ReadBuffer(read.head.data(), read.head.size());
        read.w = ReadEntryText(Stream, use_Unicode, codepage);
        const int32_t n = Stream.ReadInt32();
        // Checked before the resize, so that a damaged count does not turn into a huge allocation.
        Stream.CheckCountFits(n, sizeof(int32_t), "collocate frequencies");
        read.freqs.resize(static_cast<std::size_t>(n));
        MyYieldProcess();
        if (n > 0)
            Stream.ReadBuffer(read.freqs.data(), read.freqs.size() * sizeof(int32_t));
        // Later versions added fields at the end: with V = 0 there are none, with 1 the
        // search-word number, and from 2 on the number of texts as well.
        if (V > 0)
            read.sw_number = Stream.ReadInt32();
        if (V > 1)
            read.texts = Stream.ReadInt32();
        out = std::move(read);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = Format(_QBConcordanceEntryStreamProblem, {u"old collocate entry", ReasonOf(e)});
        return false;
    }
}

// ---- TConcordanceEntry ---------------------------------------------------------------------------

TConcordanceEntry::TConcordanceEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TConcordanceEntry::TConcordanceEntry(TQBBaseDataClass* AParent, TPhraselEntryRec&& d, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), fData(std::move(d)) {}

TConcordanceEntry::TConcordanceEntry(TQBBaseDataClass* AParent, const TPhraselEntryRec& d, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), fData(d) {}

TConcordanceEntry::~TConcordanceEntry() = default;

// Makes an entry in the thread's chunk where Carve gives memory and on the heap otherwise. Either
// way the caller gets an ordinary unique_ptr, because the class's own operator delete finds out
// how to free it.
std::unique_ptr<TConcordanceEntry> TConcordanceEntry::MakeToKeep(TQBBaseDataClass* AParent, TPhraselEntryRec&& d,
                                                                 bool using_Unicode) {
    void* memory = kept_lines::Carve(sizeof(TConcordanceEntry));
    if (!memory)
        return std::make_unique<TConcordanceEntry>(AParent, std::move(d), using_Unicode);
    TConcordanceEntry* entry = nullptr;
    try {
        entry = new (memory) TConcordanceEntry(AParent, std::move(d), using_Unicode);
    } catch (...) {
        // The constructor threw, so no entry exists whose delete could return the memory. It was
        // normally the last block carved, and Unmake then lets the next one use it.
        kept_lines::Unmake(memory, sizeof(TConcordanceEntry));
        throw;
    }
    entry->fCarved = true;
    return std::unique_ptr<TConcordanceEntry>(entry);
}

// A destroying delete is called before the destructor and has to run it itself. That order is
// needed here: fCarved is part of the entry and must be read while the entry still exists.
void TConcordanceEntry::operator delete(TConcordanceEntry* entry, std::destroying_delete_t) noexcept {
    const bool carved = entry->fCarved;
    entry->~TConcordanceEntry();
    if (carved)
        kept_lines::Free(entry, sizeof(TConcordanceEntry));
    else
        ::operator delete(entry);
}

// Nothing to convert: the line and the tag context are held as Unicode units in either mode.
void TConcordanceEntry::ConvertToUnicode(int32_t /*cp*/) {}

// Same text with the same midpoint. File, position in the text and word places don't count, so one
// sentence found in two texts is a duplicate, while the same line centred on another word is not.
bool TConcordanceEntry::Duplicates(TQBBaseListObject& Another, bool /*using_Unicode*/) {
    auto* other = dynamic_cast<TConcordanceEntry*>(&Another);
    return other && other->fData.midpoint == fData.midpoint && other->fData.conc_line == fData.conc_line;
}

float TConcordanceEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

UnicodeString TConcordanceEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) {
    switch (ColNum) {
    case 1:
        return fData.conc_line.ToString();
    case 2:
        return GetCategory(ColNum).text;
    case 3:
        return UnicodeString(fData.TagContext());
    case 13: {
        TConcordanceEntryContext* context = ConcordanceEntryContextOf(Parent);
        if (!context)
            return {};
        UnicodeString name = context->SourceFileName(fData.filename_num);
        if (context->ShowFullFilenamePath())
            return name;
        // Without the full path, what follows the last slash is shown: "texts/one.txt" becomes
        // "one.txt". A name with no slash is returned whole.
        const std::size_t slash = name.rfind(u'/');
        return slash == UnicodeString::npos ? name : name.substr(slash + 1);
    }
    default:
        return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
}

void TConcordanceEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                         bool /*use_Unicode*/) {
    // Column 2, the category, is the one column that can be set; values for others are dropped
    // without notice.
    if (ColNum == 2)
        SetCategoryString(Value, ColNum);
}

bool TConcordanceEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    TConcordanceEntryContext* context = ConcordanceEntryContextOf(Parent);
    TEntryStreamOptions options = EntryStreamOptionsOf(context, use_Unicode);
    LastEntryStreamError().clear();
    // The highlight is the entry's, not the record's: it stays whatever is read.
    const TSpanPosSet highlight = HighlightSpanPositions();
    // A failed read leaves fData untouched, highlight and all, so there is nothing to restore
    // before returning. After a success the highlight has to be put back, because the whole record
    // was replaced.
    if (!ReadPhraselEntry(Stream, fData, options)) {
        LastEntryStreamError() = options.error;
        return false;
    }
    SetHighlightSpanPositions(highlight);
    if (options.had_tag_positions && context)
        context->SetHasTagFileData(true);
    return true;
}

bool TConcordanceEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    TEntryStreamOptions options = EntryStreamOptionsOf(ConcordanceEntryContextOf(Parent), use_Unicode);
    LastEntryStreamError().clear();
    if (!SavePhraselEntry(Stream, fData, options)) {
        LastEntryStreamError() = options.error;
        return false;
    }
    return true;
}

int32_t TConcordanceEntry::WordLength(bool /*use_Unicode*/) {
    return static_cast<int32_t>(fData.conc_line.size());
}

UnicodeString TConcordanceEntry::ConcordanceCharactersAroundMidpoint(int32_t numchars) const {
    UnicodeString line;
    return phrasel::ConcordanceCharactersAroundMidpoint(fData.conc_line.View(line), fData.midpoint, numchars);
}

UnicodeStringView TConcordanceEntry::ThisListsMainWord() {
    // A one-byte line is widened into this buffer, so the view returned holds until the next call
    // on the same thread, for whichever entry, or until the line itself changes. A caller that
    // needs it longer must copy it.
    thread_local UnicodeString buffer;
    return fData.conc_line.View(buffer);
}

const UnicodeString& TConcordanceEntry::LastStreamError() const {
    return LastEntryStreamError();
}

TSpanPosSet TConcordanceEntry::HighlightSpanPositions() const {
    const TSpanPosSet* positions = fData.HighlightIfAny();
    return positions ? *positions : TSpanPosSet();
}

void TConcordanceEntry::SetHighlightSpanPositions(const TSpanPosSet& positions) {
    fData.SetHighlight(positions);
}

UnicodeString ConcordanceCharactersAroundMidpoint(UnicodeStringView line, int32_t midpoint,
                                                  int32_t numchars) {
    if (numchars <= 0)
        return {};
    const int64_t length = static_cast<int64_t>(line.size());
    int64_t start = static_cast<int64_t>(midpoint) - (numchars / 2 + 1);
    // The end is worked out before the start is cut to 0, so a midpoint near the beginning gives a
    // shorter piece and not one shifted to the right. With numchars 10, midpoint 50 gives units 44
    // to 53, and midpoint 3 gives 0 to 6. A midpoint far beyond the line gives an empty text.
    int64_t end = start + numchars;
    if (start < 0)
        start = 0;
    if (end > length)
        end = length;
    if (start >= end)
        return {};
    return UnicodeString(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

// ---- Mean word rank ------------------------------------------------------------------------------

namespace {

bool IsBlankUnit(char16_t c) {
    return c <= u' ';
}

// Joins a surrogate pair: 0xD835 followed by 0xDC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400. A
// half without its partner is returned as it is.
char32_t CodePointAt(UnicodeStringView text, std::size_t i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    return c;
}

bool IsLetterAt(UnicodeStringView text, std::size_t i) {
    return (CharKindsOf(CodePointAt(text, i)) & C1_ALPHA) != 0;
}

// i is the last unit of a character: the low half of a pair counts as its pair.
bool IsLetterEndingAt(UnicodeStringView text, std::size_t i) {
    const char16_t c = text[i];
    if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF)
        return IsLetterAt(text, i - 1);
    return IsLetterAt(text, i);
}

bool IsUpperLetterAt(UnicodeStringView text, std::size_t i) {
    const uint16_t kinds = CharKindsOf(CodePointAt(text, i));
    return (kinds & C1_ALPHA) != 0 && (kinds & C1_UPPER) != 0;
}

} // namespace

// The mean place of the line's words in the reference list's order of rank. Words with a capital
// first letter are left out, and a word that has no rank counts as the list's size plus 1000. In a
// list of 5000, a word ranked 1 beside an unknown one gives (1 + 6000) / 2 = 3000.5, which is
// rounded to 3000. The result is 1 when there is no reference list or no word was counted.
int32_t MeanWordRank(const TPhraselEntryRec& rec, TWordlistFace* reference) {
    if (!reference)
        return 1;
    const int32_t n = reference->Count();
    const std::vector<int32_t>& ranks = reference->RankOrders();
    float sum = 0;
    int32_t counted = 0;
    UnicodeString buffer;
    const UnicodeStringView line = rec.conc_line.View(buffer);
    std::size_t i = 0;
    while (i < line.size()) {
        // A piece runs to the next space or line break; blanks around it are trimmed.
        std::size_t end = i;
        while (end < line.size() && line[end] != u' ' && line[end] != u'\r' && line[end] != u'\n')
            ++end;
        std::size_t a = i;
        std::size_t b = end;
        i = end + 1;
        while (a < b && IsBlankUnit(line[a]))
            ++a;
        while (b > a && IsBlankUnit(line[b - 1]))
            --b;
        // Strips signs and digits from both ends, but not from within the piece: "(don't)," is
        // looked up as "don't".
        while (a < b && !IsLetterAt(line, a))
            ++a;
        while (b > a && !IsLetterEndingAt(line, b - 1))
            --b;
        // A piece without letters and a word with a capital are passed over entirely: they change
        // neither the sum nor the number it is divided by.
        if (a >= b || IsUpperLetterAt(line, a))
            continue;
        const int32_t index = reference->Find_WordStr(line.substr(a, b - a));
        // The index is checked against the ranks too, not just for being found, since the ranks
        // may be fewer than the words.
        const bool ranked = index >= 0 && static_cast<std::size_t>(index) < ranks.size();
        sum += static_cast<float>(ranked ? ranks[static_cast<std::size_t>(index)] : n + 1000);
        ++counted;
    }
    if (counted == 0)
        return 1;
    // Half to even, whatever rounding mode a caller left.
    const double mean = static_cast<double>(sum) / counted;
    const double floor_value = std::floor(mean);
    const double fraction = mean - floor_value;
    double rounded = floor_value;
    // A fraction of exactly one half goes up when the whole part is odd: 2.5 becomes 2, and 3.5
    // becomes 4.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor_value, 2.0) != 0.0))
        rounded = floor_value + 1;
    return static_cast<int32_t>(rounded);
}

// Takes the reference list from the entry's parent. An entry whose parent is no concordance
// context gets 1, as it would with no reference list.
int32_t MeanWordRank(const TConcordanceEntry& entry) {
    TConcordanceEntryContext* context = ConcordanceEntryContextOf(entry.Parent);
    return MeanWordRank(entry.data(), context ? context->ReferenceWordList() : nullptr);
}

} // namespace phrasel
