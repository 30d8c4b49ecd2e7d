#pragma once
// Code pages (by Windows number) and conversions between 8-bit text, UTF-8 and UTF-16.
// Converters are opened once per code page and kept; single-byte pages decode through a
// 256-entry table and encode through a reverse table, both built from ICU's mapping tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace phrasel {

inline constexpr uint16_t kCodePageAnsi = 0; // the system's 8-bit code page
inline constexpr uint16_t kCodePageOEM = 1;  // the system's DOS code page
inline constexpr uint16_t kCodePageUTF16LE = 1200;
inline constexpr uint16_t kCodePageUTF16BE = 1201;
inline constexpr uint16_t kCodePageDefaultAnsi = 1252;
inline constexpr uint16_t kCodePageUTF8 = 65001;

// The system's 8-bit code page: that of the process's default locale (1252 for C/POSIX).
uint16_t SystemDefaultCodePage();
// The system's DOS code page: 437 for US English, else the DOS twin of the 8-bit page.
uint16_t SystemOEMCodePage();

// True when the code page number names a converter we have: 437, 737, 775, 850, 852, 855,
// 857, 860-866, 869, 874, 932, 936, 949, 950, 1200, 1201, 1250-1258, 10000, 20127, 20866,
// 21866, 28591-28599, 28605, 54936, 65001 (and 0 and 1, the system's pages).
bool IsKnownCodePage(uint16_t codepage);

// 8-bit (or multi-byte) text in a code page to UTF-16; bytes the page does not map and broken
// multi-byte sequences become U+FFFD. An unknown code page is read as 1252.
UnicodeString ConvertedToWideString(std::string_view bytes, uint16_t codepage);
// The same, and byte_offsets[i] is the offset in bytes of the character that gave result[i];
// byte_offsets has one entry more than the result: bytes.size().
UnicodeString ConvertedToWideStringWithOffsets(std::string_view bytes, uint16_t codepage,
                                               std::vector<uint32_t>& byte_offsets);
// UTF-16 to text in a code page. The text is precomposed first (NFC), as a composite check
// does. A character the page cannot hold takes its best fit: the longest precomposed start of
// its decomposition that the page holds, without the marks the page cannot hold ("Ā" -> "A" in
// 1252, "ế" -> "ê" + U+0301 in 1258), or its compatibility form ("ﬁ" -> "fi"); with none, "?".
// An unknown code page writes 1252.
std::string ConvertedFromWideString(UnicodeStringView text, uint16_t codepage);

// The 256 characters of a single-byte code page's bytes (0x00..0x7F map to themselves; a byte
// the page leaves undefined gives U+FFFD); nullptr for a multi-byte or unknown page.
const char16_t* SingleByteTable(uint16_t codepage);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUTF8(std::string_view bytes);
// UTF-8 to UTF-16; each maximal ill-formed subsequence becomes one U+FFFD.
UnicodeString UTF8ToUnicode(std::string_view bytes);
// The same into out, which holds bytes.size() units; returns the units written.
size_t UTF8ToUnicodeInto(std::string_view bytes, char16_t* out);
// The same, answering in well_formed what IsValidUTF8 would answer for the bytes, found in the
// decoding pass itself.
size_t UTF8ToUnicodeIntoChecked(std::string_view bytes, char16_t* out, bool& well_formed);
// The same, appending to spans the spans of result units (first, end; ascending, apart) that may
// hold units beyond ASCII: every unit outside them is below U+0080.
size_t UTF8ToUnicodeIntoChecked(std::string_view bytes, char16_t* out, bool& well_formed,
                                std::vector<uint32_t>& spans);
// The same, with the byte offset of every result character (see ConvertedToWideStringWithOffsets).
UnicodeString UTF8ToUnicodeWithOffsets(std::string_view bytes, std::vector<uint32_t>& byte_offsets);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string UnicodeToUTF8(UnicodeStringView text);

// The length of text in code points: a surrogate pair counts once, a lone surrogate once.
int32_t CodePointCount(UnicodeStringView text);

// Swaps the two bytes of every code unit in place (UTF-16 BE <-> LE).
void StrSwapByteOrder(char16_t* text, size_t length);

// The byte-order mark at the start of some bytes.
enum class TTextEncodingMark : uint8_t {
    temNone,
    temUTF8,
    temUTF16LE,
    temUTF16BE,
};
// The mark the bytes start with, and its length in bytes (0 when none).
TTextEncodingMark DetectByteOrderMark(std::string_view bytes, size_t* mark_length = nullptr);
// The bytes start with a UTF-16 mark, either way round (FF FE or FE FF).
inline bool UnicodeSigned(std::string_view bytes) {
    TTextEncodingMark m = DetectByteOrderMark(bytes);
    return m == TTextEncodingMark::temUTF16LE || m == TTextEncodingMark::temUTF16BE;
}
// The bytes start with the big-endian UTF-16 mark FE FF.
inline bool UnicodeByteReversed(std::string_view bytes) {
    return DetectByteOrderMark(bytes) == TTextEncodingMark::temUTF16BE;
}
// The bytes start with the UTF-8 signature EF BB BF.
inline bool IsUTF8Signature(std::string_view bytes) {
    return DetectByteOrderMark(bytes) == TTextEncodingMark::temUTF8;
}

// Guesses whether bytes without a mark are UTF-16: text in UTF-16 has zero bytes (the high
// byte of every ASCII character, space, digit and line break) at one parity of position, and
// 8-bit and UTF-8 text has none. True when a clear share of the code units has a zero byte on
// one side, the other side has few, and the code units read that way are plausible text (no
// NULs, stray controls or unpaired surrogates). An odd number of bytes is not UTF-16. Sets
// *big_endian when the zeros stand at even positions. Text with no character below U+0100
// at all (no space, digit or line break) is not recognised.
bool IsTextUnicode(std::string_view bytes, bool* big_endian = nullptr);

// Decodes the bytes of a whole text file: UTF-16 LE/BE with a mark, UTF-8 with a mark, UTF-16
// without a mark when IsTextUnicode says so, valid UTF-8 without a mark, else 8-bit text in
// codepage. The mark is not part of the result.
UnicodeString DecodeTextFileBytes(std::string_view bytes, uint16_t codepage_for_8bit);
// UTF-16 little-endian with a byte-order mark: the form of every text file Phrasel writes.
std::string EncodeUTF16LEWithBOM(UnicodeStringView text);
// Appends text in UTF-16 little-endian, without a mark (for a file written piece by piece).
void AppendUTF16LE(std::string& out, UnicodeStringView text);

// Precomposition: the text in Normalization Form C. The length may change (mostly it shrinks;
// a few characters, such as U+0958, grow). Text already in NFC is returned after a fast check.
UnicodeString PrecomposedString(UnicodeStringView text);
// The same, and source_index[i] is the index in text of the character that result[i] comes
// from (for a composed sequence: the index of its first character); source_index has one entry
// more than the result: text.size().
UnicodeString PrecomposedStringWithIndex(UnicodeStringView text, std::vector<uint32_t>& source_index);
// True when the text is in NFC (fast: a run of characters below U+0300 answers at once).
bool IsPrecomposed(UnicodeStringView text);

} // namespace phrasel
