#pragma once
// A custom alphabetical order, for languages whose letters do not sort as the locale sorts them
// (a digraph that is one letter, a letter placed after another, ...).
//
// The basis is a text that lists the letters or letter groups in the order wanted: groups
// separated by spaces or commas ("a b c ch d ... l ll m n ñ o"), or, when the basis holds neither,
// one group per character ("abcçdefg"). Groups are matched without regard to case (both sides
// lower-cased by the simple one-to-one mapping); a group listed twice keeps its first place.
//
// The prepared list holds the groups lower-cased, in their order: a group's index is its rank.
// NormalisedLineForCustomSort rewrites a text so that an ordinal compare (CrudeStringComparison,
// the lists' CustomCompareFunct) orders by those ranks: at each place the longest group that
// matches is replaced by the one code unit kCustomSortFirstCode + its rank, and every other
// character is kept as it is (lower-cased). Ranked groups therefore sort after the characters that
// are not in the basis, among themselves by rank, and groups of several letters ("ch") count as
// one letter.

#include <cstdint>

#include "platform/containers.h"
#include "platform/types.h"

namespace phrasel {

// The code of rank 0 (the start of the private-use area); ranks beyond the area are not given.
inline constexpr char16_t kCustomSortFirstCode = 0xE000;
inline constexpr int32_t kCustomSortMaxGroups = 0xF8FF - 0xE000 + 1;

// The groups of a basis in their order, lower-cased; empty for a basis without a group.
TQBStringList<> CustomSortPreparedStringlist(UnicodeStringView basis);

// The text with each group of prepared replaced by its rank code (see above); the text
// lower-cased when prepared is empty.
UnicodeString NormalisedLineForCustomSort(UnicodeStringView line, const TQBStringList<>& prepared);

} // namespace phrasel
