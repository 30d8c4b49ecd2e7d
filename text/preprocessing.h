#pragma once
// The steps of the pre-processing pipeline that need no markup handler: whether a text is wanted
// at all (the text-selection criteria), the header cut and the mid-word punctuation step. All
// work on a prepared UTF-16 chunk and its kind array, in place, without changing the number of
// characters.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"
#include "text/matcher.h"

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
    // Made when the first record is stored (most runs select no texts, and every text's reader
    // holds one of these; the records are some 14 KB).
    std::unique_ptr<std::array<TTextSelectRec, kTextSelectRecords>> fRecords;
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

// WordsOfPlainText of a chunk taken stretch by stretch while it is decoded, so that each stretch
// is counted while the decoder has just written it and it is still in the cache. A stretch ends
// before an ASCII letter that follows a space or a line feed (neither of them an allowable):
// the allowed-characters step changes only allowables and number separators, looking at their
// next neighbours alone, so no widened span of the count reaches across such a place, no word
// goes on over it, and the counts of the stretches add up to the whole chunk's. The chunk's first
// and last characters get the kinds the whole count gives them. The stretches are also scanned
// for a few characters (the markup starts that rule the count out): when one of them is found,
// the count is given up.
class TPlainWordsAhead {
public:
    // The fewest characters a stretch is counted with (each count has its fixed costs); the text
    // of two decoded blocks (64 KB of bytes) and its bytes fit a core's cache.
    static constexpr int32_t kStretchCharacters = 64 * 1024;
    // Starts a chunk. looked_for holds at most four characters; false (and nothing is counted)
    // when there are more.
    bool Begin(uint32_t lcid, UnicodeStringView allowables, bool in_numbers, bool allow_at_right,
               bool allow_at_left, UnicodeStringView looked_for, int32_t stretch = kStretchCharacters);
    // Counts what can be counted of text[0 .. decoded), the chunk decoded so far (each call with
    // at least the characters of the one before, the text before them unchanged). Like
    // WordsOfPlainText, the count makes some NULs spaces (which ones depends on its blocks).
    void Decoded(char16_t* text, int32_t decoded);
    // The decoding started afresh: nothing is counted yet.
    void Restart();
    // No count for this chunk.
    void Stop() { fActive = false; }
    // The stretches are also checked for these patterns, by PatternMayMatchIn with their runs
    // of literals side by side (windows over the stretches' edges included); a stretch where
    // one may match gives the count up. None: no check (the patterns must outlive the chunk).
    void LookForPatterns(const std::vector<TSearchPattern>* patterns);
    // Finish answered a count, and none of the patterns may match in the chunk (as
    // PatternMayMatchIn of the whole chunk with literals side by side would answer).
    bool PatternsMissing() const { return fPatternsMissing; }
    // The words of the whole chunk text[0 .. characters), the text and kinds (sized for the
    // chunk) left as WordsOfPlainText of the whole leaves them where the reader reads them; -1
    // when one of the characters looked for is in the chunk or the count was not begun. The count
    // ends with it.
    int32_t Finish(char16_t* text, uint16_t* kinds, int32_t characters);
    bool Active() const { return fActive; }
    // Every character looked for, missing from the chunk (after Finish answered a count).
    UnicodeStringView LookedFor() const { return {fLookedFor.data(), fLookedForCount}; }

private:
    int32_t CountStretch(char16_t* text, uint16_t* kinds, int32_t from, int32_t to);
    bool Holds(const char16_t* text, int32_t from, int32_t to) const;
    bool PatternMayMatch(const char16_t* text, int32_t from, int32_t to) const;

    bool fActive = false;
    int32_t fStretch = kStretchCharacters;
    uint32_t fLcid = 0;
    UnicodeString fAllowables;
    bool fInNumbers = false;
    bool fAllowAtRight = false;
    bool fAllowAtLeft = false;
    std::array<char16_t, 4> fLookedFor{};
    size_t fLookedForCount = 0;
    // Counted up to here; the words so far; the first character's kind once counted.
    int32_t fDone = 0;
    int32_t fWords = 0;
    uint16_t fFirstKind = 0;
    std::vector<int32_t> fPositions;
    const std::vector<TSearchPattern>* fPatterns = nullptr;
    // The most characters a pattern's window spans, looked at again before each stretch.
    int32_t fPatternReach = 0;
    bool fPatternsMissing = false;
};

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
