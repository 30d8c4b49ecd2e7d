#pragma once
// Text markers and the small in-place operations of the markup steps.
//
// The text settings say by which strings a text marks the start and end of its sentences,
// paragraphs, headings and sections. Before a chunk is searched those strings are found and
// their characters get marker kinds (first character kKindMarkerFirst + 14 + marker, the others
// kKindMarkerRest); sentence ends may instead be found from punctuation. The ignore-tag
// operations blank or mark the stretches between a pair of delimiter characters, and a few
// kind-driven primitives blank, strip or unmark characters for the tools.
//
// Every operation works on a UTF-16 chunk and its kind array (characters + 2 entries, the last
// two 0) and, except ShrinkOutUnwanteds, never changes the number of characters. They are plain
// loops over char16_t and kinds: no allocation per character.

#include <array>
#include <cstdint>

#include "platform/text_settings_rec.h"
#include "platform/types.h"
#include "text/search_stats.h"

namespace phrasel {

// The number of the first marker in the kind values: marker m (TTextMarkerIndex) is 14 + m.
inline constexpr uint16_t kFirstTextMarkerNumber = 14;
// The kind of the first character of a tag of marker m (0 sentence start .. 7 section end).
constexpr uint16_t TextMarkerKind(int32_t marker) {
    return static_cast<uint16_t>(0x8800 + kFirstTextMarkerNumber + marker);
}

// One prepared text marker.
struct TextMarkerTagrec {
    // The marker as set, with its tag wildcards turned into internal symbols.
    UnicodeString tag;
    // From the first wildcard symbol through the last one.
    UnicodeString tag_wildcards;
    // What follows the last wildcard symbol.
    UnicodeString tag_end;
    // 1-based position of the first wildcard symbol in tag, 0 when there is none.
    int32_t tag_wildcard_pos = 0;
    // Characters before the first wildcard symbol, or the whole length of tag.
    int32_t tag_comparison_length = 0;
    // Found automatically (only the sentence end has an automatic form).
    bool auto_process = false;

    bool operator==(const TextMarkerTagrec&) const = default;
};

// The eight markers in the order of TTextMarkerIndex.
using TTextMarkerTagArray = std::array<TextMarkerTagrec, kTextMarkerCount>;

// Prepares one marker from its text in the settings (at most 100 characters are used) and its
// automatic flag; the text "auto" also asks for automatic detection.
TextMarkerTagrec PrepareTextMarker(UnicodeStringView marker_text, bool marker_auto);
// Prepares the eight markers of the text settings.
void LoadTextMarkers(const textsett_rec32& settings, TTextMarkerTagArray& markers);

// A decimal digit of any script.
bool IsOrdinaryNumberChar(char16_t c);

// The wildcard rule of text markers and tag-file tags: the text from position (up to
// characters) fits wildcards when, element by element, "#" (symbol 27) finds at least one digit
// and takes the run of digits, "?" and "^" (28, 30) take one character of any kind (none when the
// text has ended), "*" (29) accepts what is there and takes nothing, and any other character
// equals the text character at the current position and takes it. When end is given it receives
// the position after what the elements took.
bool TagWildcardsFit(const char16_t* text, int32_t position, int32_t characters, UnicodeStringView wildcards,
                     int32_t* end = nullptr);

// Finds the sentence ends of a chunk from its punctuation and gives each sentence-ending
// character the kind kKindSentenceEnd; answers how many it found. Characters inside "<" .. ">"
// are passed over. A full stop, question mark or exclamation mark (of any script) ends a
// sentence when the first letter after it is not lower case, or when the chunk ends before any
// letter; a full stop followed by a digit (3.14) ends none, and a run of such characters ("?!")
// ends one sentence. A number after a sentence end starts the next sentence: its own full stop
// may end that one ("Jan. 7. The" ends two).
int32_t AutoMarkSentenceEnds(const char16_t* text, uint16_t* kinds, int32_t characters);
// A character that the sentence-end walk may mark (a full stop, question or exclamation mark).
bool MayEndASentence(char16_t c);

// Writes the marker kinds of one chunk and the number of tags of each marker into found (reset
// first). A marker without wildcards marks every occurrence of its tag; one with wildcards marks
// each occurrence of the part before its first wildcard that is followed by its tag end and
// whose text after that part fits its wildcards, from its start through the last character of
// its tag end (the whole tag). An occurrence that does not fit is skipped and the search goes on. The text is
// not changed. When logging, each marker looked for is logged (after "Unicode: " when
// log_as_unicode). Without sentence_ends_from_text, an automatic sentence-end marker finds
// nothing (the chunk's tool needs no sentence ends).
void CheckBufferForTextMarkerTags(const TTextMarkerTagArray& markers, const char16_t* text, uint16_t* kinds,
                                  int32_t characters, TTagsFoundArray& found, bool log_as_unicode = true,
                                  bool sentence_ends_from_text = true);

// The ignore tags delimited by switch_on .. switch_off. From each switch_on, a stretch closes at
// the next switch_off when that lies within span_limit characters counted from switch_on (and
// within the chunk); the attempt ends without change at a second switch_on or at a character
// whose kind has kKindNotText (MarkUnwantedTags lets an automatic sentence end,
// kKindSentenceEnd, pass). BlankUnwantedTags turns every character of the stretch, both
// delimiters included, into a space with kind kKindNotText; MarkUnwantedTags turns switch_on into
// kSymTagStart and switch_off into kSymTagEnd, keeps the characters between and gives the whole
// stretch kind kKindNotText. A text-marker tag that starts with switch_on and holds switch_off
// keeps its marker kinds; MarkUnwantedTags turns its two delimiters into the tag symbols all the
// same, so that a search word holding that tag finds it. Both answer the number of tags handled.
int32_t BlankUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                          int32_t characters, int32_t span_limit);
int32_t MarkUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                         int32_t characters, int32_t span_limit);

// Kind-driven primitives offered to the tools (the kinds are only read unless said otherwise).
// Every character whose kind has a bit of unwanted and not kKindNotText becomes a space.
void BlankOutUnwantedsTest(char16_t* text, const uint16_t* kinds, uint16_t unwanted, int32_t characters);
// Every character whose kind equals unwanted exactly and that lies outside the hit
// (hit_characters characters from hit_place) becomes replacement.
void BlankOutUnwanteds(int32_t hit_place, char16_t* text, const uint16_t* kinds, uint16_t unwanted,
                       char16_t replacement, int32_t hit_characters, int32_t characters);
// Removes from the text every character whose kind equals unwanted exactly, closing the gaps;
// the kind array is not moved. Answers the new number of characters.
int32_t ShrinkOutUnwanteds(char16_t* text, const uint16_t* kinds, uint16_t unwanted, int32_t characters);
// For every digit (kind with C1_DIGIT and not kKindNotText), the kinds of the whole token around
// it, back and forth up to the nearest character whose kind has a bit of 0x8868 (a marker,
// markup, a blank, a control character or a space), become 0. Answers the number of digits.
int32_t RemoveNumbers(uint16_t* kinds, int32_t characters);

} // namespace phrasel
