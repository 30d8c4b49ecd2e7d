#pragma once
// The 57-byte header that begins every results file and every chosen-texts file: the signature
// number of the tool that wrote it, the header size, two Int32 values whose meaning belongs to the
// file (a grid cell's height and width in a results file), and a short 8-bit signature text that
// names what follows. The byte form is in docs/formats.md ("57-byte results-file header").

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr std::size_t kCheckSignatureSize = 57;
// The signature text holds at most this many characters after its length byte.
inline constexpr std::size_t kListSignatureMaxChars = 40;
// Byte 56 (the last character place of the signature text) is 9 in a file whose document base
// block follows the header; any other value marks an older file.
inline constexpr std::size_t kFramingMarkerOffset = 56;
inline constexpr uint8_t kDocumentBaseFramingMarker = 9;

// Tool numbers run from 0 to kLastToolNumber.
inline constexpr TToolType kLastToolNumber = 21;

// The signature number that the given tool writes at the start of its files; 0 for a number that
// names no tool. Each tool has its own, so that a file of one tool is not read as another's.
int32_t CurrentSignature(TToolType tool);

class TCheckSignature : public TFixedRecord<kCheckSignatureSize> {
public:
    int32_t tool_signature() const { return Get<int32_t>(0); }
    void Settool_signature(int32_t value) { Set<int32_t>(0, value); }
    int32_t header_size() const { return Get<int32_t>(4); }
    void Setheader_size(int32_t value) { Set<int32_t>(4, value); }
    int32_t cell_height() const { return Get<int32_t>(8); }
    void Setcell_height(int32_t value) { Set<int32_t>(8, value); }
    int32_t cell_width() const { return Get<int32_t>(12); }
    void Setcell_width(int32_t value) { Set<int32_t>(12, value); }

    // The signature text: as many characters as the length byte says, at most 40.
    AnsiString list_signature() const;
    // Stores the first 40 characters at most of text and clears the rest of the 41 bytes (the
    // framing marker included).
    void Setlist_signature(std::string_view text);

    uint8_t framing_marker() const { return Get<uint8_t>(kFramingMarkerOffset); }
    void Setframing_marker(uint8_t value) { Set<uint8_t>(kFramingMarkerOffset, value); }
    bool HasDocumentBaseBlock() const { return framing_marker() == kDocumentBaseFramingMarker; }

    // Zero-fills the header and sets the tool's signature, the header size 57, the two Int32 values
    // and the signature text.
    void Fill(TToolType tool, std::string_view signature_text, int32_t height = 0, int32_t width = 0);

    // The header is that of the given tool: its signature number is the tool's current one.
    bool IsOfTool(TToolType tool) const;
    // IsOfTool, the header size is 57 and the signature text is exactly signature_text.
    bool Matches(TToolType tool, std::string_view signature_text) const;

    // Reads the 57 bytes at the stream's position. False, with the header zero-filled except for
    // the bytes that came, when fewer than 57 bytes are left; the stream is then at its end.
    bool ReadFromStream(TQBStream& stream);
    // Writes the 57 bytes; EStreamError on a short write.
    void WriteToStream(TQBStream& stream) const;
};

static_assert(sizeof(TCheckSignature) == kCheckSignatureSize);

} // namespace phrasel
