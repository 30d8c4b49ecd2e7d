/*
 * Turns a prepared chunk into a stream record and back, and decides whether a stored header still
 * belongs to its text. The stamp ties these together: size and time come from the file, the
 * settings hash from the caller, and the header made from them must later match a fresh stamp
 * exactly. Chunk records carry no mark of their own kind, so writer and reader must agree on which
 * one holds the text information, and their field order must stay the same. Reading checks each
 * part against those before it and hands over the result at the end.
 */
#include "text/preparsed_cache.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/files.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

constexpr std::size_t kSignatureOffset = 832;
constexpr std::array<uint8_t, 8> kSignatureBytes = {0x08, 0x00, 0x63, 0x00, 0xFF, 0xFE, 0x99, 0xAE};

} // namespace

TBufferDetailsRec TPreparedChunk::Details() const {
    TBufferDetailsRec rec;
    rec.SetHasMediaTags(has_media_tags);
    rec.SetHasSectionTags(has_section_tags);
    rec.SetValidBufferCharacters(Characters());
    for (int32_t m = 0; m < static_cast<int32_t>(markers_found.size()); ++m)
        rec.SetArrayOfTextMarkersFound(m, markers_found[static_cast<size_t>(m)]);
    return rec;
}

void TPreparedChunk::Clear() {
    text.clear();
    kinds.clear();
    offsets.Reset(0);
    section_starts.Clear();
    markers_found.fill(0);
    has_media_tags = false;
    has_section_tags = false;
}

void TBufferSignature::SetSignature() {
    for (std::size_t i = 0; i < kSignatureBytes.size(); ++i)
        Set<uint8_t>(kSignatureOffset + i, kSignatureBytes[i]);
}

bool TBufferSignature::SignatureOK() const {
    for (std::size_t i = 0; i < kSignatureBytes.size(); ++i)
        if (Get<uint8_t>(kSignatureOffset + i) != kSignatureBytes[i])
            return false;
    return true;
}

// Fills in size and time but leaves settings_hash alone, so the caller must set that before the
// stamp is used for a header. A directory or a failed stat gives false with the stamp unchanged.
bool TextFileStamp(UnicodeStringView text_name, TPreparsedStamp& stamp) {
    struct stat st {};
    if (::stat(PathFromUnicode(text_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.text_size = static_cast<int64_t>(st.st_size);
    // The seconds are widened before multiplying so that the product is made in 64 bits: 2 s and 5
    // ns give 2000000005.
    stamp.text_mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

TBufferSignature MakeBufferSignature(const TPreparsedStamp& stamp) {
    TBufferSignature header;
    header.Setversion_num(kPreparsedVersion);
    header.Settext_size(stamp.text_size);
    header.Settext_mtime(stamp.text_mtime);
    header.Setsettings_hash(stamp.settings_hash);
    header.SetSignature();
    return header;
}

// The times are compared for equality, not for order, so a text replaced by an older copy also
// makes the cache unfit.
bool BufferSignatureFits(const TBufferSignature& header, const TPreparsedStamp& stamp) {
    return header.SignatureOK() && header.version_num() == kPreparsedVersion &&
           header.text_size() == stamp.text_size && header.text_mtime() == stamp.text_mtime &&
           header.settings_hash() == stamp.settings_hash;
}

void TFingerprint::Add(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i) {
        // FNV-1a needs the xor before the multiplication; the product wraps modulo 2^64. Changing
        // either step alters the hashes, and headers already stored would no longer fit.
        fHash ^= p[i];
        fHash *= 0x100000001b3ull;
    }
}

void TFingerprint::Add(UnicodeStringView text) {
    // The length goes in first so that neighbouring strings stay apart: "ab" then "c" and "a" then
    // "bc" would otherwise feed the same bytes.
    AddValue(static_cast<uint64_t>(text.size()));
    Add(text.data(), text.size() * sizeof(char16_t));
}

void WritePreparsedChunk(TQBStream& stream, const TPreparedChunk& chunk,
                         const TPreparsedTextInfo* text_info) {
    if (text_info) {
        stream.WriteBuffer(text_info->file_handled.Bytes(), kFileHandledRecSize);
        stream.WriteUInt8(static_cast<uint8_t>(text_info->encoding));
        stream.WriteBoolean(text_info->decoded_utf8);
        stream.WriteInt32(text_info->header_length);
    }
    WriteKnownLengthPointer(stream, UnicodeStringView(chunk.text));
    stream.WriteInt32(static_cast<int32_t>(chunk.kinds.size()));
    stream.WriteBuffer(chunk.kinds.data(), chunk.kinds.size() * sizeof(uint16_t));
    const TBufferDetailsRec details = chunk.Details();
    stream.WriteBuffer(details.Bytes(), kBufferDetailsRecSize);
    chunk.section_starts.SaveToStream(stream);
    // The bounds precede the offset map because the reader must pass them, with the character
    // count, to the map's own loading.
    stream.WriteInt64(chunk.offsets.ChunkStart());
    stream.WriteInt64(chunk.offsets.ChunkEnd());
    chunk.offsets.SaveToStream(stream);
}

void ReadPreparsedChunk(TQBStream& stream, int64_t text_size, TPreparedChunk& chunk,
                        TPreparsedTextInfo* text_info) {
    // Throws on every call, so the code after a failed check is not reached.
    auto corrupt = [](const std::string& what) { throw EStreamError("corrupt pre-parsed chunk: " + what); };
    TPreparsedTextInfo info;
    if (text_info) {
        stream.ReadBuffer(info.file_handled.Bytes(), kFileHandledRecSize);
        const uint8_t encoding = stream.ReadUInt8();
        // Checked while still a plain byte, so that no value beyond the last enumerator is cast to
        // the enum.
        if (encoding > static_cast<uint8_t>(TTextEncoding::teUTF16BE))
            corrupt("unknown encoding");
        info.encoding = static_cast<TTextEncoding>(encoding);
        info.decoded_utf8 = stream.ReadBoolean();
        info.header_length = stream.ReadInt32();
        if (info.file_handled.file_size() != text_size)
            corrupt("the text's size differs");
    }
    TPreparedChunk fresh;
    TStoredText stored = ReadUnknownLengthPointerMaxSize(stream, kPreparsedMaxCharacters);
    if (!stored.is_unicode)
        corrupt("the text block is not UTF-16");
    fresh.text = std::move(stored.wide);
    const int32_t characters = fresh.Characters();
    // This check waits until the text is read, as the character count is not known earlier. A
    // header as long as the whole chunk is accepted.
    if (text_info && (info.header_length < 0 || info.header_length > characters))
        corrupt("header length outside the chunk");

    const int32_t kind_count = stream.ReadInt32();
    // A chunk of 5 characters must bring 7 kinds, and an empty one 2.
    if (kind_count != characters + 2)
        corrupt("the kinds do not match the characters");
    // Comes before the resize, so a count larger than the stream can supply allocates nothing.
    stream.CheckCountFits(kind_count, sizeof(uint16_t), "kinds");
    fresh.kinds.resize(static_cast<size_t>(kind_count));
    stream.ReadBuffer(fresh.kinds.data(), fresh.kinds.size() * sizeof(uint16_t));

    TBufferDetailsRec details;
    stream.ReadBuffer(details.Bytes(), kBufferDetailsRecSize);
    if (details.ValidBufferCharacters() != characters)
        corrupt("the details do not match the characters");
    fresh.has_media_tags = details.HasMediaTags();
    fresh.has_section_tags = details.HasSectionTags();
    for (int32_t m = 0; m < static_cast<int32_t>(fresh.markers_found.size()); ++m)
        fresh.markers_found[static_cast<size_t>(m)] = details.ArrayOfTextMarkersFound(m);
    fresh.section_starts.LoadFromStream(stream);

    const int64_t start = stream.ReadInt64();
    const int64_t end = stream.ReadInt64();
    // An empty range, with end equal to start, passes.
    if (start < 0 || end < start || end > text_size)
        corrupt("the chunk lies outside its text");
    fresh.offsets.LoadFromStream(stream, characters, start, end);

    // From here on nothing more is read or checked; the caller's objects are first touched here,
    // which keeps them whole after any earlier throw.
    chunk = std::move(fresh);
    if (text_info)
        *text_info = info;
}

} // namespace phrasel
