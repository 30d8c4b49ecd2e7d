/*
 * Writes and reads texts as length-prefixed pieces of a stream, checking a text's length before
 * any of its bytes go out. The stored-text writers all end in the WriteKnownLengthPointer that
 * takes a pointer and a count, and the stored-text readers in ReadUnknownLengthPointerMaxSize,
 * where the form byte picks the wide or the narrow string. Entry texts add a codepage conversion
 * on top, so callers handle UTF-16 whichever form the stream holds.
 */
#include "platform/stream_pieces.h"

#include <cstring>
#include <limits>
#include <utility>

#include "platform/codepage.h"

namespace phrasel {

namespace {

constexpr uint8_t kStoredText8Bit = 1;
constexpr uint8_t kStoredTextUTF16 = 2;
// Counts travel as Int32: 2,147,483,648 characters would be cast to a negative count, which the
// readers refuse.
constexpr size_t kMaxCount = static_cast<size_t>(std::numeric_limits<int32_t>::max());

void CheckCountWritable(const TQBStream &stream, size_t count, const char *what) {
    if (count > kMaxCount)
        stream.Fail(std::string(what) + " too long for its stream form: " + std::to_string(count) +
                    " characters");
}

size_t ZeroTerminatedLength(const void *text, bool use_Unicode) {
    if (!text)
        return 0;
    // The element type matters: on a little-endian machine a UTF-16 "A" is the bytes 41 00, and
    // strlen would stop inside that first character.
    if (use_Unicode)
        return std::char_traits<char16_t>::length(static_cast<const char16_t *>(text));
    return std::strlen(static_cast<const char *>(text));
}

// Reads a count written as Int32 and checks that count elements fit in what is left.
int32_t ReadCount(TQBStream &stream, int64_t element_size, const char *what) {
    const int32_t count = stream.ReadInt32();
    // Runs before the caller allocates, so a damaged count of 2,000,000,000 with 100 bytes left
    // fails here instead of asking for gigabytes. A negative count fails too.
    stream.CheckCountFits(count, element_size, what);
    return count;
}

} // namespace

void WriteAString(TQBStream &stream, UnicodeStringView text) {
    CheckCountWritable(stream, text.size(), "string");
    // The count is in code units but WriteBuffer takes bytes: three characters write the number 3
    // and then 6 bytes.
    stream.WriteInt32(static_cast<int32_t>(text.size()));
    stream.WriteBuffer(text.data(), text.size() * sizeof(char16_t));
}

UnicodeString ReadAString(TQBStream &stream) {
    const int32_t count = ReadCount(stream, sizeof(char16_t), "string characters");
    UnicodeString text(static_cast<size_t>(count), u'\0');
    stream.ReadBuffer(text.data(), text.size() * sizeof(char16_t));
    return text;
}

void WriteShortString(TQBStream &stream, std::string_view text) {
    if (text.size() > kShortStringMaxLength)
        stream.Fail("short string of " + std::to_string(text.size()) + " bytes is longer than " +
                    std::to_string(kShortStringMaxLength));
    uint8_t piece[1 + kShortStringMaxLength];
    piece[0] = static_cast<uint8_t>(text.size());
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!text.empty())
        std::memcpy(piece + 1, text.data(), text.size());
    stream.WriteBuffer(piece, 1 + text.size());
}

AnsiString ReadShortString(TQBStream &stream) {
    // One byte can ask for at most 255 characters, so no count check precedes the allocation;
    // ReadBuffer throws if the stream ends early.
    const uint8_t length = stream.ReadUInt8();
    AnsiString text(length, '\0');
    stream.ReadBuffer(text.data(), length);
    return text;
}

void WriteKnownLengthPointer(TQBStream &stream, const void *text, size_t chars, bool use_Unicode) {
    CheckCountWritable(stream, chars, "text");
    if (!text && chars)
        stream.Fail("a null text can't have " + std::to_string(chars) + " characters");
    uint8_t head[5];
    head[0] = use_Unicode ? kStoredTextUTF16 : kStoredText8Bit;
    const int32_t count = static_cast<int32_t>(chars);
    // The count sits at the odd offset 1, so it is copied bytewise rather than stored through a
    // misaligned pointer. Three UTF-16 characters give the head 02 03 00 00 00 on a little-endian
    // machine, then 6 bytes.
    std::memcpy(head + 1, &count, 4);
    stream.WriteBuffer(head, sizeof head);
    if (chars)
        stream.WriteBuffer(text, chars * (use_Unicode ? sizeof(char16_t) : 1));
}

void WriteKnownLengthPointer(TQBStream &stream, UnicodeStringView text) {
    WriteKnownLengthPointer(stream, text.data(), text.size(), true);
}

void WriteKnownLengthPointer(TQBStream &stream, std::string_view text) {
    WriteKnownLengthPointer(stream, text.data(), text.size(), false);
}

void WriteUnknownLengthPointer(TQBStream &stream, const void *text, bool use_Unicode) {
    WriteKnownLengthPointer(stream, text, ZeroTerminatedLength(text, use_Unicode), use_Unicode);
}

TStoredText ReadUnknownLengthPointerMaxSize(TQBStream &stream, int64_t max_chars) {
    // Taken before the form byte is read, so the error names where the piece starts.
    const int64_t at = stream.Position();
    const uint8_t form = stream.ReadUInt8();
    if (form != kStoredText8Bit && form != kStoredTextUTF16)
        stream.Fail("unknown stored-text form " + std::to_string(form) + " at offset " + std::to_string(at));
    TStoredText result;
    result.is_unicode = form == kStoredTextUTF16;
    const int64_t width = result.is_unicode ? sizeof(char16_t) : 1;
    const int32_t count = ReadCount(stream, width, "stored-text characters");
    if (count > max_chars)
        stream.Fail("stored text of " + std::to_string(count) + " characters is longer than " +
                    std::to_string(max_chars));
    if (result.is_unicode) {
        result.wide.assign(static_cast<size_t>(count), u'\0');
        stream.ReadBuffer(result.wide.data(), result.wide.size() * sizeof(char16_t));
    } else {
        result.narrow.assign(static_cast<size_t>(count), '\0');
        stream.ReadBuffer(result.narrow.data(), result.narrow.size());
    }
    return result;
}

TStoredText ReadUnknownLengthPointer(TQBStream &stream, bool use_Unicode) {
    const int64_t at = stream.Position();
    TStoredText result = ReadUnknownLengthPointerMaxSize(stream, std::numeric_limits<int32_t>::max());
    // The forms are compared after the whole text has been read, so on this failure the stream
    // already stands behind the piece.
    if (result.is_unicode != use_Unicode)
        stream.Fail(std::string("stored text at offset ") + std::to_string(at) + " is " +
                    (result.is_unicode ? "UTF-16" : "8-bit") + " where " +
                    (use_Unicode ? "UTF-16" : "8-bit") + " text was expected");
    return result;
}

void WriteEntryText(TQBStream &stream, UnicodeStringView text, bool use_Unicode, uint16_t codepage) {
    // In the 8-bit form the stored count is that of the converted bytes, which differs from
    // text.size() when the codepage uses several bytes for a character.
    if (use_Unicode)
        WriteKnownLengthPointer(stream, text);
    else
        WriteKnownLengthPointer(stream, std::string_view(ConvertedFromWideString(text, codepage)));
}

UnicodeString ReadEntryText(TQBStream &stream, bool use_Unicode, uint16_t codepage, int32_t *chars_allocated) {
    TStoredText text = ReadUnknownLengthPointer(stream, use_Unicode);
    // Counts the stored units before conversion, so it can exceed the length of the returned
    // string. It must be read before the move below empties the text.
    if (chars_allocated)
        *chars_allocated = static_cast<int32_t>(text.Length());
    if (text.is_unicode)
        return std::move(text.wide);
    return ConvertedToWideString(text.narrow, codepage);
}

} // namespace phrasel
