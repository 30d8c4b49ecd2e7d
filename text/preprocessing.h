#pragma once
// The steps of the pre-processing pipeline that need no markup handler: whether a text is wanted
// at all (the text-selection criteria), the header cut and the mid-word punctuation step. All
// work on a prepared UTF-16 chunk and its kind array, in place, without changing the number of
// characters.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

// Criteria 1 to 12 are inclusion criteria in four groups of three (1-3, 4-6, 7-9, 10-12); the
// criteria of one group are alternatives and every group that has a criterion set must be met.
// Criteria 13 to 28 are exclusion criteria: any one found excludes the text.
inline constexpr int32_t kInclusionCriteria = 12;
inline constexpr int32_t kSelectionGroupSize = 3;

// The index of the first occurrence of the record's first string in text[from .. characters),
// compared exactly, when the rest of the record holds there; -1 otherwise (also for an empty first
// string). When the third string is not empty it must occur at or after that occurrence. When the
// pattern flag is set, each symbol of the second string is checked in turn against the
// characters right after the first string: 27 ("#") needs a digit and takes the whole run of
// digits, 30 ("^") needs a letter, any other symbol takes one character of any kind. Only the
// first occurrence is tried.
int32_t MatchTextSelection(const char16_t* text, const uint16_t* kinds, int32_t characters,
                           const TTextSelectRec& rec, int32_t from = 0);

// The 28 text-selection records of a run.
class TTextSelectionCriteria {
public:
    void Clear();
    // Stores record number (1..28); a record whose first string is empty is not stored.
    void StoreTextSelectString(int32_t number, const TTextSelectRec& rec);
    // Some record is stored.
    bool Any() const { return fAny; }
    // True when a text whose (first) chunk is text[0 .. characters) is not wanted.
    bool Excludes(const char16_t* text, const uint16_t* kinds, int32_t characters) const;

private:
    std::array<TTextSelectRec, kTextSelectRecords> fRecords{};
    std::array<bool, kTextSelectRecords> fSet{};
    bool fAny = false;
};

// Cuts a text header: end_of_header holds alternatives separated by ';' (a ';' that is its last
// character belongs to the last alternative), tried in order without regard to case under the
// locale; the first one found ends the header, which runs from the start of the text through the
// alternative's last character. The header's characters become spaces with kind 0. Answers the
// header's length in characters, 0 when no alternative was found (the text is not changed).
int32_t CutTextHeaderInPlace(char16_t* text, uint16_t* kinds, int32_t characters,
                             UnicodeStringView end_of_header, uint32_t lcid);

// The allowed-characters step: HandleMiddleCharsInNumbers (when in_numbers) and then
// HandleMiddleChars over the chunk, with the same result, but each called only around the
// characters it can change (the allowables and the number separators), found in one pass.
// positions is scratch space.
void HandleAllowedCharacters(const char16_t* text, uint16_t* kinds, int32_t characters,
                             UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                             bool allow_at_left, std::vector<int32_t>& positions);

// The allowed-characters step and then, when blank_punctuation, the punctuation step
// (BlankOutMidWordPunctuation with unwanted C1_PUNCT and surrounded C1_ALPHA | C1_DIGIT), run
// together block by block while the chunk is in the cache. The result is that of the two steps
// one after the other: the first changes only the kinds of allowed characters and separators,
// the second only the text of punctuation, and each position is finished by the first step
// before the second looks at it.
void HandleAllowablesAndPunctuation(char16_t* text, uint16_t* kinds, int32_t characters,
                                    UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                                    bool allow_at_left, bool blank_punctuation,
                                    std::vector<int32_t>& positions);

// Whether WordsOfPlainText can count words under these allowed-characters settings: at most four
// ASCII allowables, none of them a space or a control character.
bool PlainTextCountApplies(UnicodeStringView allowables);

// The words of a chunk that no markup step changes, as WordsOfBufferWithoutHits counts them after
// the kinds (GetStringTypeExNT2000ReplacingNuls) and the allowed-characters step
// (HandleAllowablesAndPunctuation without its punctuation step) are made for the whole chunk, but
// from the text: a block of ASCII characters with no allowable, and no number separator where
// in_numbers and a digit stands in it, is read by rule. Only the other blocks take their kinds,
// with their neighbours up to a character the allowed-characters step leaves alone; so do the
// first and the last character, whose kinds are then those of the whole chunk's steps (kinds
// elsewhere are left unset). Needs PlainTextCountApplies(allowables).
int32_t WordsOfPlainText(char16_t* text, uint16_t* kinds, int32_t characters, bool starts_inside_word,
                         uint32_t lcid, UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
                         bool allow_at_left, std::vector<int32_t>& positions);

// Appends to positions the index of every character of text[0 .. characters) that is one of set
// (at most 16 characters).
void FindCharactersOf(const char16_t* text, int32_t characters, UnicodeStringView set,
                      std::vector<int32_t>& positions);

// Every character at index 1 .. characters - 2 whose kind has a bit of unwanted and not
// kKindNotText, and whose neighbours' kinds both have a bit of surrounded, becomes a space; its
// kind stays.
void BlankOutMidWordPunctuation(char16_t* text, const uint16_t* kinds, uint16_t unwanted, uint16_t surrounded,
                                int32_t characters);

} // namespace phrasel
