#pragma once
// Character kinds and direction classes of UTF-16 text, from tables built once from ICU
// properties. Every routine that reads text fills its kind array here, so the buffer routines
// are single passes of table look-ups: no virtual call, allocation or locale look-up per
// character.

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace phrasel {

// The classic character-type bits of a kind (the low ten bits of a kind-array entry).
inline constexpr uint16_t C1_UPPER = 0x0001;
inline constexpr uint16_t C1_LOWER = 0x0002;
inline constexpr uint16_t C1_DIGIT = 0x0004;
inline constexpr uint16_t C1_SPACE = 0x0008;
inline constexpr uint16_t C1_PUNCT = 0x0010;
inline constexpr uint16_t C1_CNTRL = 0x0020;
inline constexpr uint16_t C1_BLANK = 0x0040;
inline constexpr uint16_t C1_XDIGIT = 0x0080;
inline constexpr uint16_t C1_ALPHA = 0x0100;
inline constexpr uint16_t C1_DEFINED = 0x0200;

// The kinds of one code point under a locale (lcid 0: no locale override).
//   upper    Uppercase property or titlecase letter
//   lower    Lowercase property
//   digit    decimal digit of any script (Nd)
//   space    white space, including the separator controls TAB..CR, FS..US and NEL
//   punct    punctuation and symbols (P*, S*), and the soft hyphen U+00AD
//   control  Cc, and the format characters Cf (other than U+00AD)
//   blank    TAB and the space separators (Zs)
//   xdigit   0-9, A-F, a-f and their fullwidth forms
//   alpha    Alphabetic property (letters, letter numbers, and the vowel signs and other marks
//            that are part of letters in their scripts)
//   defined  every code point, including unassigned ones: an unassigned character (a letter
//            newer than the ICU data) is read as a word character, never as kind 0, which
//            the kind array reserves for its end and for a cut header.
// Combining marks that are not alphabetic (U+0301) are "defined" only, so they stay part of
// the word they follow.
uint16_t CharKindsOf(char32_t cp, uint32_t lcid = 0);

// Fills kinds[0..length) with the kinds of text[0..length) under the locale. Both halves of a
// surrogate pair get the kinds of the code point; a lone surrogate is "defined" only. False
// only when text or kinds is null while length is not 0.
//
// Per-locale overrides (the whole table; each changes one character's kinds to "defined"
// only, which makes it a word character):
//   Catalan (primary language 0x03): U+00B7 MIDDLE DOT, as in "col·lecció"
//   Hebrew (0x0D), Yiddish (0x3D):   U+05F3 GERESH, U+05F4 GERSHAYIM, inside abbreviations
bool GetStringTypeExNT2000(uint32_t lcid, const char16_t* text, size_t length, uint16_t* kinds);

// The same, but each NUL of the text first becomes a space (its kinds those of a space), in the
// same pass: a text read from a file is classified so.
bool GetStringTypeExNT2000ReplacingNuls(uint32_t lcid, char16_t* text, size_t length, uint16_t* kinds);

// The same for 8-bit text in a code page (0: the locale's code page, LCIDToCodePage). Each byte
// of a multi-byte character gets the kinds of the character.
bool GetStringTypeExNT2000A(uint32_t lcid, const char* text, size_t length, uint16_t* kinds,
                            uint16_t codepage = 0);

// Zero-width non-joiner and joiner (U+200C, U+200D) become "defined" only, so that they stay
// inside the word they stand in (used where precomposed characters are required).
void SetZeroWidthJoinersToDefined(const char16_t* text, size_t length, uint16_t* kinds);

// Direction classes of characters, numbered as the classic second character-type table; the
// line painter cuts lines into chunks by them.
enum class TDirectionClass : uint8_t {
    dcNotApplicable = 0,    // boundary neutrals and explicit embedding controls
    dcLeftToRight = 1,      // L
    dcRightToLeft = 2,      // R and AL
    dcEuropeNumber = 3,     // EN
    dcEuropeSeparator = 4,  // ES: + -
    dcEuropeTerminator = 5, // ET: # $ % and currency signs
    dcArabicNumber = 6,     // AN
    dcCommonSeparator = 7,  // CS: , . / : and no-break space
    dcBlockSeparator = 8,   // B: paragraph separators, LF, CR
    dcSegmentSeparator = 9, // S: TAB, VT
    dcWhiteSpace = 10,      // WS
    dcOtherNeutral = 11,    // ON
    // Not in the classic table: a non-spacing mark takes the direction of the character before
    // it, so a painter passes over it instead of cutting the line there.
    dcNonSpacingMark = 12,
};

TDirectionClass DirectionClassOf(char32_t cp);
// Fills classes[0..length); both halves of a surrogate pair get the class of the code point.
void GetDirectionClasses(const char16_t* text, size_t length, TDirectionClass* classes);

} // namespace phrasel
