#pragma once
// The stream pieces that records and lists use for the texts that follow their fixed parts: the
// counted string, the short string and the stored text. Their byte forms are in docs/formats.md
// ("Stream pieces"). Readers throw EStreamError on a short, corrupt or oversized piece; writers
// throw EStreamError on a short write or on a text their form can't hold, before writing any byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// ---- Counted string: Int32 n, then n UTF-16 code units -------------------------------------

void WriteAString(TQBStream &stream, UnicodeStringView text);
UnicodeString ReadAString(TQBStream &stream);

// ---- Short string: a length byte, then that many 8-bit characters -------------------------

inline constexpr size_t kShortStringMaxLength = 255;

// Throws EStreamError, writing nothing, when the text is longer than kShortStringMaxLength bytes:
// cutting it would lose text silently (and could split a multi-byte character).
void WriteShortString(TQBStream &stream, std::string_view text);
AnsiString ReadShortString(TQBStream &stream);

// ---- Stored text: a form byte (1 8-bit, 2 UTF-16), Int32 n, then n code units -------------

// A text as read back: UTF-16 or 8-bit, as it was written.
struct TStoredText {
    bool is_unicode = true;
    UnicodeString wide; // the text when is_unicode
    AnsiString narrow;  // the text otherwise
    // The number of characters (code units) read, which is what the reader allocated.
    size_t Length() const { return is_unicode ? wide.size() : narrow.size(); }
};

// text is a zero-terminated run of char16_t when use_Unicode, else of 8-bit characters; a null
// pointer is written as an empty text.
void WriteUnknownLengthPointer(TQBStream &stream, const void *text, bool use_Unicode);
// chars characters from text (char16_t when use_Unicode, else 8-bit); zeros inside are kept.
void WriteKnownLengthPointer(TQBStream &stream, const void *text, size_t chars, bool use_Unicode);
void WriteKnownLengthPointer(TQBStream &stream, UnicodeStringView text);
void WriteKnownLengthPointer(TQBStream &stream, std::string_view text);

// Reads a stored text that must be in the form use_Unicode names; a text of the other form is an
// error (a list's Unicode flag and its stored texts disagree).
TStoredText ReadUnknownLengthPointer(TQBStream &stream, bool use_Unicode);
// Reads a stored text of either form (is_unicode tells which) of at most max_chars characters.
TStoredText ReadUnknownLengthPointerMaxSize(TQBStream &stream, int64_t max_chars);

// ---- Entry text: a stored text held as UTF-16 in memory --------------------------------------

// A text of a list entry in the stored-text form: UTF-16, or 8-bit in codepage.
void WriteEntryText(TQBStream &stream, UnicodeStringView text, bool use_Unicode, uint16_t codepage);
// Reads such a text (of the form use_Unicode names); chars_allocated (when given) gets the
// characters the stored text held.
UnicodeString ReadEntryText(TQBStream &stream, bool use_Unicode, uint16_t codepage,
                            int32_t *chars_allocated = nullptr);

} // namespace phrasel
