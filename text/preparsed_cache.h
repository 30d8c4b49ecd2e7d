#pragma once
// The records of a prepared chunk and the pre-parsed text cache: "<text>.QBpreparsed" beside a
// text keeps its prepared first chunk (and, written on as they are prepared, the later ones), so
// that a later run reads chunk 0 ready-made. The byte form is in docs/formats.md, "Pre-parsed text
// cache".
//
// A cache is trusted only when it fits its text: its header holds the text's size and
// modification time and a hash of every setting that shaped the prepared chunk, each checked
// before a chunk is read; every count is checked against its cap and against the bytes left, and
// the kinds, details and offset map must agree with the text block. A cache that does not fit
// is not read (and is replaced by the next write).

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "text/chunk_offsets.h"
#include "text/pipeline_markup.h"
#include "text/search_stats.h"

namespace phrasel {

// ---- Records of a text and its chunks ---------------------------------------------------------

inline constexpr std::size_t kFileHandledRecSize = 56;

// What reading found out about a text; kept per text, written raw into the cache and handed to
// the document when the processor goes.
class TFileHandledRec : public TFixedRecord<kFileHandledRecSize> {
public:
    int64_t file_size() const { return Get<int64_t>(0); }
    void Setfile_size(int64_t v) { Set<int64_t>(0, v); }
    // The text begins with "<html>" (letters in either case).
    bool is_html() const { return GetBool(8); }
    void Setis_html(bool v) { SetBool(8, v); }
    bool in_zip() const { return GetBool(9); }
    void Setin_zip(bool v) { SetBool(9, v); }
    // The text is UTF-16.
    bool is_unicode() const { return GetBool(10); }
    void Setis_unicode(bool v) { SetBool(10, v); }
    // The text fails the text-selection criteria.
    bool excluded() const { return GetBool(11); }
    void Setexcluded(bool v) { SetBool(11, v); }
    // The 8-bit text was turned into UTF-16 for the run (from UTF-8, or from its code page).
    bool from_utf8() const { return GetBool(12); }
    void Setfrom_utf8(bool v) { SetBool(12, v); }
    // The text starts with the UTF-8 signature EF BB BF.
    bool utf8_signature() const { return GetBool(13); }
    void Setutf8_signature(bool v) { SetBool(13, v); }
};
static_assert(sizeof(TFileHandledRec) == kFileHandledRecSize);

inline constexpr std::size_t kBufferDetailsRecSize = 80;

// The raw form of a chunk's details (bytes 8..11, a list reference in memory, are written as zero
// and ignored on reading).
class TBufferDetailsRec : public TFixedRecord<kBufferDetailsRecSize> {
public:
    bool HasMediaTags() const { return GetBool(0); }
    void SetHasMediaTags(bool v) { SetBool(0, v); }
    bool HasSectionTags() const { return GetBool(1); }
    void SetHasSectionTags(bool v) { SetBool(1, v); }
    int32_t ValidBufferCharacters() const { return Get<int32_t>(4); }
    void SetValidBufferCharacters(int32_t v) { Set<int32_t>(4, v); }
    // How many tags of text marker m (0 sentence start .. 7 section end) the chunk holds.
    int32_t ArrayOfTextMarkersFound(int32_t m) const { return Get<int32_t>(12 + 4 * static_cast<size_t>(m)); }
    void SetArrayOfTextMarkersFound(int32_t m, int32_t v) {
        Set<int32_t>(12 + 4 * static_cast<size_t>(m), v);
    }
};
static_assert(sizeof(TBufferDetailsRec) == kBufferDetailsRecSize);

// How a text's bytes are read.
enum class TTextEncoding : uint8_t {
    teEightBit = 0, // 8-bit or UTF-8 (decided per chunk: UTF-8 when valid, else the code page)
    teUTF16LE = 1,
    teUTF16BE = 2,
};

// Gives elements a vector adds on growing no value: a kind array is always written before it is
// read, so clearing it first would only be a pass of its own over memory.
template <typename T> struct TUninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = TUninitialisedAllocator<U>;
    };
    TUninitialisedAllocator() = default;
    template <typename U> TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... TArgs> void construct(U* p, TArgs&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
    }
};

// A chunk's kind array.
using TKindArray = std::vector<uint16_t, TUninitialisedAllocator<uint16_t>>;

// One prepared chunk: its UTF-16 characters with a NUL after them, the kind array (two more
// entries, both 0), the byte position of every character, and what the markup steps found.
struct TPreparedChunk {
    UnicodeString text;
    TKindArray kinds;
    TChunkOffsets offsets;
    TSectionStartsList section_starts;
    TTagsFoundArray markers_found{};
    bool has_media_tags = false;
    bool has_section_tags = false;

    int32_t Characters() const { return static_cast<int32_t>(text.size()); }
    TBufferDetailsRec Details() const;
    void Clear();
};

// ---- The cache file -----------------------------------------------------------------------------

inline constexpr char16_t kPreparsedExtension[] = u".QBpreparsed";
inline constexpr int32_t kPreparsedVersion = 2;
inline constexpr std::size_t kBufferSignatureSize = 840;
// Every chunk record holds at most this many characters (a first chunk: 2 MB of 8-bit text and
// the space after the text).
inline constexpr int32_t kPreparsedMaxCharacters = 0x200000 + 2;

class TBufferSignature : public TFixedRecord<kBufferSignatureSize> {
public:
    int32_t version_num() const { return Get<int32_t>(0); }
    void Setversion_num(int32_t v) { Set<int32_t>(0, v); }
    // What the prepared chunks were made from (bytes 4..27, zero in the first form of the file).
    int64_t text_size() const { return Get<int64_t>(4); }
    void Settext_size(int64_t v) { Set<int64_t>(4, v); }
    int64_t text_mtime() const { return Get<int64_t>(12); }
    void Settext_mtime(int64_t v) { Set<int64_t>(12, v); }
    uint64_t settings_hash() const { return Get<uint64_t>(20); }
    void Setsettings_hash(uint64_t v) { Set<uint64_t>(20, v); }
    // The 8 bytes 08 00 63 00 FF FE 99 AE at offset 832.
    void SetSignature();
    bool SignatureOK() const;
};
static_assert(sizeof(TBufferSignature) == kBufferSignatureSize);

// What a cache must match.
struct TPreparsedStamp {
    int64_t text_size = 0;
    int64_t text_mtime = 0; // nanoseconds
    uint64_t settings_hash = 0;
};
// The size and modification time of a text file; false when it can't be read.
bool TextFileStamp(UnicodeStringView text_name, TPreparsedStamp& stamp);

TBufferSignature MakeBufferSignature(const TPreparsedStamp& stamp);
// The header is of this program's form and was made from this text with these settings.
bool BufferSignatureFits(const TBufferSignature& header, const TPreparsedStamp& stamp);

// A 64-bit FNV-1a hash, built piece by piece.
class TFingerprint {
public:
    void Add(const void* data, size_t count);
    void Add(UnicodeStringView text);
    template <typename T> void AddValue(T value) { Add(&value, sizeof value); }
    uint64_t Value() const { return fHash; }

private:
    uint64_t fHash = 0xcbf29ce484222325ull;
};

// The chunk-0 part of a record: what later chunks of the text need to be read the same way.
struct TPreparsedTextInfo {
    TFileHandledRec file_handled;
    TTextEncoding encoding = TTextEncoding::teEightBit;
    // The 8-bit chunk held UTF-8 beyond ASCII (which makes the text count as UTF-16).
    bool decoded_utf8 = false;
    int32_t header_length = 0;
};

// Writes one chunk record; text_info only for chunk 0. Throws EStreamError on a short write.
void WritePreparsedChunk(TQBStream& stream, const TPreparedChunk& chunk, const TPreparsedTextInfo* text_info);
// Reads one chunk record whose characters lie within [0, text_size] of the text. Throws
// EStreamError on a short, oversized or inconsistent record; chunk and text_info are changed only
// when the whole record was read.
void ReadPreparsedChunk(TQBStream& stream, int64_t text_size, TPreparedChunk& chunk,
                        TPreparsedTextInfo* text_info);

} // namespace phrasel
