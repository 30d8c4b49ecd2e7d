#pragma once
// Small routines the concordance-line list uses when it shows a line: the hit's place in its
// sentence, paragraph, heading or section; the node word of a line; blanking the node word of a
// line shown with the node hidden; whether a kind of markup is shown under the hide options; and
// a safe view into a stored text.

#include <cstdint>
#include <string_view>

#include "engine/conc_entry.h"
#include "platform/types.h"
#include "text/search_stats.h"

namespace phrasel {

// The hit's word position in its unit k (1 sentence, 2 paragraph, 3 heading, 4 section): as it is
// when raw (the document shows raw numbers) or when the unit's length is 0 or less, else as a per
// cent of the unit's length (position x 100 as an integer, divided in single precision). 0 for a k
// outside 1..4.
float UnitPositionValue(const TSearchStatsRec& extras, bool raw, uint8_t k);

// The 1-based index in a line of a word that starts b characters from the line's midpoint a.
int32_t OneBasedLineIndex(int32_t a, int32_t b);

// s := the node word of d in line (word_length characters from OneBasedLineIndex(midpoint, node
// start)); empty when that length is 0 or less. Clipped to the line.
void NodeWordOfLine(UnicodeStringView line, const TPhraselEntryRec& d, UnicodeString& s);
// The same for the record's own line.
void NodeWordOfLine(const TConcLineText& line, const TPhraselEntryRec& d, UnicodeString& s);

// Blanks the node word of a line shown with the node hidden and pads it to the widest hit
// (fattest): the character before the node word and the node word become spaces, and when the
// node is narrower than fattest, fattest - its length spaces are inserted before that character.
// Every position of d that the insertion moves shifts with it: R1 to R5, the words beyond R5, the
// context words and the tag positions at or after the insertion point. d is the caller's working
// copy of the line's record.
void BlankNodeWord(UnicodeString& line, int32_t fattest, TPhraselEntryRec& d);

// Whether markup of kind is shown under the hide bits (1: kinds 0 and 1024; 2: 2062/2063; 4:
// 2064/2065; 8: 2066/2067; 16: 2068/2069); other kinds are shown unless hide_others.
bool TagKindShown(int32_t kind, uint8_t hide, bool hide_others);

// The rest of a stored text from offset characters on: the empty text for no text (whatever the
// offset); offsets are clamped to the text, so the view never points outside it.
UnicodeStringView TextPointerAt(const UnicodeString* p, int32_t offset);
UnicodeStringView TextPointerAt(UnicodeStringView text, int32_t offset);
std::string_view TextPointerAt(const AnsiString* p, int32_t offset);

} // namespace phrasel
