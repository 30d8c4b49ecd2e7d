#pragma once
// Upper- and lower-casing by locale (ICU): the full mapping, which may change the length
// ("ß" -> "SS"), and the simple one-to-one mapping, which keeps it and so can case a scan buffer
// in place. Turkish and Azeri map dotted and dotless i their own way in both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace phrasel {

// Full mapping by the locale's rules; an unknown LCID cases by the locale-neutral rules.
UnicodeString Uppercase(UnicodeStringView text, uint32_t lcid);
UnicodeString Lowercase(UnicodeStringView text, uint32_t lcid);

// Length-preserving simple mapping for in-place casing of buffers: each code point is mapped
// to its single simple case partner (a surrogate pair stays a pair), with the Turkic i rules.
void UppercaseInPlaceSimple(char16_t* text, size_t length, uint32_t lcid);
void LowercaseInPlaceSimple(char16_t* text, size_t length, uint32_t lcid);

// The upper-case copy of a word with the simple mapping: as long as the word, so that position
// tests (starts with, ends with) on the copy line up with the original.
UnicodeString WinUpperCased(uint32_t lcid, UnicodeStringView word);
// The same for an 8-bit word in a code page: decoded, cased and encoded again.
std::string WinUpperCased(uint32_t lcid, std::string_view word, uint16_t codepage);

// The most characters of the Basic Multilingual Plane that share one simple case folding
// (θ, Θ, ϑ and ϴ fold alike).
inline constexpr size_t kMaxCaseFoldEquivalents = 4;
// The characters whose simple case folding equals that of c, c itself among them: the letters a
// case-insensitive search must take for c, so that whatever one form finds, the others find too
// ("ß" and "ẞ", "σ", "ς" and "Σ"). Under a Turkish or Azeri locale "I" folds to "ı" and "İ" to
// "i". A surrogate half, or a character whose folding is not one character, answers c alone.
// Answers how many were written to out.
size_t CaseFoldEquivalents(char16_t c, uint32_t lcid, std::array<char16_t, kMaxCaseFoldEquivalents>& out);

} // namespace phrasel
