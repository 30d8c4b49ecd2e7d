#pragma once
// Locales by Windows locale number (LCID), mapped to ICU locale names, with the properties the
// rest of the program asks of a locale: its 8-bit code page and its writing direction.
// Answers are cached per locale number, so asking once per text or per list costs a look-up.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/messages.h"
#include "platform/types.h"

namespace phrasel {

// The locale number of US English, the fallback wherever a record holds no usable locale.
inline constexpr uint32_t kLCIDEnglishUS = 0x0409;
// The numbers records may hold for "the user's" and "the system's" default locale.
inline constexpr uint32_t kLCIDUserDefault = 0x0400;
inline constexpr uint32_t kLCIDSystemDefault = 0x0800;

// The primary language of a locale number (its low ten bits): 0x09 English, 0x06 Danish, ...
constexpr uint16_t PrimaryLanguageOfLCID(uint32_t lcid) {
    return static_cast<uint16_t>(lcid & 0x3FF);
}

// "en_US", "da_DK", "sr_Latn_RS", ...; "" when the number names no locale ICU knows.
// kLCIDUserDefault and kLCIDSystemDefault name the process's default locale.
std::string ICULocaleFromLCID(uint32_t lcid);
// The locale number of an ICU locale name or language tag ("en_US", "en-US", "da");
// 0 when unknown.
uint32_t LCIDFromICULocale(std::string_view name);
// True when the number names a locale that ICU knows.
bool IsValidLocale(uint32_t lcid);
// The locale's 8-bit (ANSI) code page: 1250-1258, 874, 932, 936, 949 or 950 by the locale's
// script and language; 1252 for every other or unknown locale.
uint16_t LCIDToCodePage(uint32_t lcid);
// True when the locale's script is written right to left (Arabic, Hebrew, Persian, Urdu, ...).
bool IsRightToLeftLocale(uint32_t lcid);

// True when the letters of the locale's language include combining marks or letters that have a
// canonical decomposition (é, ä, Devanagari vowel signs, Vietnamese tones, ...): texts in such a
// language may hold the same word composed or decomposed, so they are read precomposed. False for
// an unknown locale and for languages whose letters have a single form (English, Chinese, ...).
bool LanguageHasCombiningCharacters(uint32_t lcid);

// The locale number of the process's default locale (from the environment, as ICU reads it);
// US English when that has none or it is the C/POSIX locale.
uint32_t SystemDefaultLCID();

// Reading order of a locale's text, as the line painter and grids use it.
enum class TBiDiMode : uint8_t {
    bdLeftToRight = 0,
    bdRightToLeft = 1,
    bdRightToLeftNoAlign = 2,
    bdRightToLeftReadingOnly = 3,
};
// bdRightToLeft for a right-to-left locale, else bdLeftToRight.
TBiDiMode BiDiModeFromLCID(uint32_t lcid);

// The locale's decimal and thousands separators (ICU's number symbols; each one code unit, else
// the default of TFormatSettings stays); the defaults for a locale ICU does not know.
TFormatSettings FormatSettingsOfLCID(uint32_t lcid);

} // namespace phrasel
