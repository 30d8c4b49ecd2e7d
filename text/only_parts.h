#pragma once
// Only parts of texts: the select-within settings and the step that blanks every unwanted part
// of a chunk, in the text and in its kind array, so that the rest of the system finds nothing
// there.
//
// The 28 select-within records are used in pairs (1, 2) .. (27, 28): the odd record gives the
// start string, the even one the end string, and a pair is in use when both records have a
// character count above 0. A pair either keeps only the stretches from its start string up to
// its end string (the end string itself is blanked with what follows), or removes them (the end
// string stays); SelectWithinTypeFromNumber says which. The starts of lines may also be cut: a
// fixed number of characters, up to the first letter, or up to the first tab.
//
// Stretches are merged as intervals, and a stretch whose end lies in a later chunk is carried
// into it: TOnlyPartsState holds what is open between the chunks of one text.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kSelectWithinPairs = kTextSelectRecords / 2;

// Pair types: keep only the stretches between start and end, or remove them.
inline constexpr int32_t kSelectWithinKeepBetween = 1;
inline constexpr int32_t kSelectWithinRemoveBetween = 2;
// The type of pair 1..14: pairs 1 to 7 (records 1 to 14) keep, pairs 8 to 14 (records 15 to 28)
// remove. 0 for a number outside 1..14.
int32_t SelectWithinTypeFromNumber(int32_t pair);

// Values of the cut-start-of-line setting (GetCutStartOfTextLine): 0 off, n > 0 the first n
// characters of every line, or one of these.
inline constexpr int32_t kCutUpToFirstLetter = -1;
inline constexpr int32_t kCutUpToFirstTab = -2;
// A cut longer than this many characters is not made.
inline constexpr int32_t kMaxCutStartOfLine = 100;

// What is open between the chunks of one text: the pairs whose start was found and whose end
// was not yet, and whether the next chunk begins at a line start. The tag handler owns one per
// text and calls BeginChunk before every chunk.
class TOnlyPartsState {
public:
    // Nothing open; the next chunk starts a line and is taken as the last one.
    void Reset();
    // Before each chunk: a first chunk forgets everything open (a new text). In the last chunk
    // of a text a start without its end opens nothing (there is no later chunk to end it in);
    // in any other chunk it keeps (or removes) the rest of the chunk and is carried on.
    void BeginChunk(bool first_chunk, bool last_chunk);

    bool PairOpen(int32_t pair) const; // pair 1..14
    bool AtLineStart() const { return fAtLineStart; }
    bool LastChunk() const { return fLastChunk; }

private:
    friend class TOnlyPartsOfText;
    std::array<bool, kSelectWithinPairs> fOpen{};
    bool fAtLineStart = true;
    bool fLastChunk = true;
};

// The select-within settings of the tag handler and the step that applies them.
class TOnlyPartsOfText {
public:
    // HandlingOnlyPartsOfText := false; every record zeroed; no line starts cut.
    void ClearTextSelectingWithin();
    // Stores record number 1..28 (other numbers are ignored).
    void StoreSelectWithin(int32_t number, const TTextSelectRec& record);
    const TTextSelectRec& SelectWithin(int32_t number) const;

    // Only parts of texts are read (the settings library's GetTextSelectingWithin).
    bool HandlingOnlyPartsOfText() const { return fHandlingOnlyPartsOfText; }
    void SetHandlingOnlyPartsOfText(bool on) { fHandlingOnlyPartsOfText = on; }
    int32_t CutStartOfTextLine() const { return fCutStartOfTextLine; }
    void SetCutStartOfTextLine(int32_t value) { fCutStartOfTextLine = value; }

    // Clears, then reads from the settings library whether parts are selected, the 28 records
    // (when they are) and the cut-start-of-line setting.
    void LoadFromSettings();

    // Pair 1..14 has both its records set.
    bool PairInUse(int32_t pair) const;

    // Blanks the unwanted parts of one chunk (text to spaces, kinds to kKindBlanked); True when
    // something was blanked. state carries open stretches from the previous chunk of the text
    // and takes those open at this chunk's end.
    //  - Line starts (when the cut setting is not 0): for each line that starts in the chunk, the
    //    first n characters, or up to the position before the first letter, or up to the first
    //    tab; every cut stops at the line's end (CR or LF), and one longer than
    //    kMaxCutStartOfLine is not made.
    //  - Pairs in use, in order: from each start string (MatchTextSelection, with its third
    //    string and pattern checks; an occurrence that does not fit is passed over) up to the
    //    next end string is a stretch to keep or to remove.
    //  - Stretches to remove are blanked; when any stretch is kept, everything outside the kept
    //    stretches (merged as intervals) is blanked. When keep pairs are in use, no remove pair
    //    is, and nothing is kept in the chunk, the whole chunk is blanked.
    bool HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, int32_t characters,
                               TOnlyPartsState& state) const;

private:
    // Record number (1..28) as stored; a blank record when none is.
    const TTextSelectRec& Record(int32_t number) const;

    // Empty while no record is stored: every record is then blank. A run's tag handlers, one
    // for each text being read, hold a copy each, and the 28 records take some 14 KB.
    std::vector<TTextSelectRec> fRecords;
    bool fHandlingOnlyPartsOfText = false;
    int32_t fCutStartOfTextLine = 0;
};

} // namespace phrasel
