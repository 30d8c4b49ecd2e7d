/*
 * Builds, tests and streams the fixed header that tells one tool's files from another's. A writer
 * calls Fill, then sets the framing marker if it needs one, then WriteToStream; a reader calls
 * ReadFromStream and trusts the fields only after Matches or IsOfTool agrees.
 */
#include "platform/check_signature.h"

#include <array>
#include <cstring>

namespace phrasel {

namespace {

// "PHs" followed by the tool number: distinct per tool and unlikely at the start of other files.
constexpr int32_t kSignatureBase = 0x50485300;

// The length byte follows four Int32 values (bytes 0 to 15); the characters take bytes 17 to 56.
constexpr std::size_t kListSignatureOffset = 16;

} // namespace

int32_t CurrentSignature(TToolType tool) {
    if (tool < 0 || tool > kLastToolNumber)
        return 0;
    return kSignatureBase + tool;
}

AnsiString TCheckSignature::list_signature() const {
    std::size_t length = Get<uint8_t>(kListSignatureOffset);
    // A header read from a foreign file may hold any length byte: 200 is cut to 40, or the copy
    // would run past the record.
    if (length > kListSignatureMaxChars)
        length = kListSignatureMaxChars;
    return AnsiString(reinterpret_cast<const char*>(Bytes() + kListSignatureOffset + 1), length);
}

void TCheckSignature::Setlist_signature(std::string_view text) {
    if (text.size() > kListSignatureMaxChars)
        text = text.substr(0, kListSignatureMaxChars);
    // Also clears byte 56, so a framing marker must be set after this call.
    std::memset(Bytes() + kListSignatureOffset, 0, kListSignatureMaxChars + 1);
    Set<uint8_t>(kListSignatureOffset, static_cast<uint8_t>(text.size()));
    std::memcpy(Bytes() + kListSignatureOffset + 1, text.data(), text.size());
}

void TCheckSignature::Fill(TToolType tool, std::string_view signature_text, int32_t height, int32_t width) {
    *this = TCheckSignature();
    Settool_signature(CurrentSignature(tool));
    Setheader_size(static_cast<int32_t>(kCheckSignatureSize));
    Setcell_height(height);
    Setcell_width(width);
    Setlist_signature(signature_text);
}

bool TCheckSignature::IsOfTool(TToolType tool) const {
    // Without the zero test, a zero-filled header would match an invalid tool number.
    int32_t expected = CurrentSignature(tool);
    return expected != 0 && tool_signature() == expected;
}

bool TCheckSignature::Matches(TToolType tool, std::string_view signature_text) const {
    // The raw length byte is tested because list_signature hides an excessive one by cutting it.
    return IsOfTool(tool) && header_size() == static_cast<int32_t>(kCheckSignatureSize) &&
           Get<uint8_t>(kListSignatureOffset) <= kListSignatureMaxChars && list_signature() == signature_text;
}

bool TCheckSignature::ReadFromStream(TQBStream& stream) {
    std::array<uint8_t, kCheckSignatureSize> bytes{};
    std::size_t got = 0;
    // Read answers fewer bytes only at the end of the data; keep asking until it gives nothing.
    while (got < bytes.size()) {
        std::size_t n = stream.Read(bytes.data() + got, bytes.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    // Copied even after a short read, so no earlier contents survive.
    std::memcpy(Bytes(), bytes.data(), bytes.size());
    return got == kCheckSignatureSize;
}

void TCheckSignature::WriteToStream(TQBStream& stream) const {
    stream.WriteBuffer(Bytes(), kCheckSignatureSize);
}

} // namespace phrasel
