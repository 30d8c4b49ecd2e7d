#pragma once
// Comparison of texts: by a locale's collation (ICU collators, cached per locale and strength),
// with or without regard to case, and the crude ordinal comparison. Every compare answers -1, 0
// or 1. Sorting and halving searches of result lists run these millions of times, so a compare
// allocates nothing for UTF-16 input.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

struct UCollator;

namespace phrasel {

// Compare flags, with the values the stored sort settings use.
inline constexpr uint32_t kNormIgnoreCase = 0x0001;     // "a" equals "A"
inline constexpr uint32_t kNormIgnoreNonSpace = 0x0002; // accents and other marks are not weighed
inline constexpr uint32_t kNormIgnoreSymbols = 0x0004;  // punctuation, symbols and blanks are skipped

// -1, 0 or 1 by the locale's collation; case-insensitive when case_sensitive is false. An LCID
// that names no known locale compares by the locale-neutral (root) collation.
int32_t CompareByLocale(UnicodeStringView a, UnicodeStringView b, uint32_t lcid, bool case_sensitive);

// -1, 0 or 1 by the locale's collation under compare flags (kNorm...; other bits are ignored).
int32_t CompareStringByFlags(uint32_t lcid, uint32_t flags, UnicodeStringView a, UnicodeStringView b);
// The collator that CompareStringByFlags uses for a locale and compare flags (cached per thread;
// nullptr when none can be opened, and the compares are then ordinal). Sort keys made with it
// order texts exactly as CompareStringByFlags does.
UCollator* CollatorByFlags(uint32_t lcid, uint32_t flags);
// The same for 8-bit texts in a code page, which are decoded first.
int32_t CompareStringByFlags(uint32_t lcid, uint32_t flags, std::string_view a, std::string_view b,
                             uint16_t codepage);

// The process-wide default compare flags: 0 compares case-sensitively, kNormIgnoreCase without
// regard to case. A word search sets it for its duration and restores it afterwards.
int32_t& my_default_sort();

// Compares two texts by the locale-neutral collation under my_default_sort(). U+FFFF sorts after
// every other text, so a caller can stand it in for "last".
int32_t Compare2Strings(UnicodeStringView a, UnicodeStringView b);
// The collator Compare2Strings uses now (cached per thread; nullptr when none can be opened, and
// the compares are then ordinal). Sort keys made with it order texts exactly as it does.
UCollator* Compare2StringsCollator();
// Appends the sort key of text under coll to key: two texts get equal keys exactly when coll
// finds them equal (without a collator, when their UTF-16 units are equal), so that texts can be
// grouped by the collation through a hash table.
void AppendCollationKey(UCollator* coll, UnicodeStringView text, std::string& key);

// Compares two NUL-terminated words by the locale's collation under my_default_sort(); a null
// pointer counts as an empty word.
int32_t ComparePWidechar(uint32_t lcid, const char16_t* a, const char16_t* b);
// The same for NUL-terminated 8-bit words in the locale's code page (LCIDToCodePage).
int32_t ComparePchar(uint32_t lcid, const char* a, const char* b);
// The same for 8-bit words in the given code page.
int32_t ComparePchar(uint32_t lcid, const char* a, const char* b, uint16_t codepage);

// Ordinal comparison by UTF-16 code units: fast, independent of any locale, case counts.
int32_t CrudeStringComparison(UnicodeStringView a, UnicodeStringView b);

} // namespace phrasel
