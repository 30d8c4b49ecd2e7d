#pragma once
// Preparing a concordance line for display and for text output.
//
// Before a line is painted (or written as text) the concordance-line list prepares it: the line's
// text with control characters as spaces and, when asked, the node word blanked; the words and
// tags of the line collected into the list's SortAndTagPosList, ordered by their place in the
// text, each with a category (context word, highlighted collocate, node, the word a sort stage
// compares, tag); hidden tags taken out of the text, every later position moving back with them;
// and, on request, the line cut to the hit's sentence or masked outside a pair of tag strings.
// For text output the search-word and context-word markers are put in and the line is centred on
// the node in a fixed number of characters.
//
// Positions: the merged records' string_position and the list's Srt_Pos_info starts are 1-based
// indexes into the prepared text; the cell's midpoint is the 1-based index of the node's first
// character; the working record copy (the list's last_PhraselEntryRec) keeps its midpoint
// 0-based, as every record does.
//
// InstallLineDisplayHook() makes the list's DrawgridDataRec prepare column 1 this way, so the grid
// and the plain-text export of a document show the same lines.

#include <cstdint>

#include "engine/conc_lines.h"
#include "framework/cell_data.h"
#include "platform/types.h"

namespace phrasel {

// The categories of the merged records (TExtraFontCategory); tags carry 0 and isATag.
inline constexpr uint8_t kCategoryTag = 0;
inline constexpr uint8_t kCategoryContextWord = 1;
inline constexpr uint8_t kCategoryHighlight = 2;
inline constexpr uint8_t kCategoryNode = 3;
// 4, 5, 6: the word that sort stage 0, 1 or 2 compares.
inline constexpr uint8_t kCategoryFirstSortStage = 4;

// Display options (the document's display byte).
inline constexpr uint8_t kDisplayHideTagFileTags = 1;   // bit 0: hides tags of no other kind
inline constexpr uint8_t kDisplaySentenceOnly = 8;      // bit 3: cut to the hit's sentence
inline constexpr uint8_t kDisplayTagStringOnly = 16;    // bit 4: mask outside the tag strings

// The position code of the merged records "none".
inline constexpr int32_t kNoSortStagePosition = 101;

// Prepares line row of list into cell: text (trailing blanks trimmed, one space after it) and
// midpoint; fills the list's SortAndTagPosList, Srt_Pos_info (Srt_Pos_info[50] is the node as
// shown: its 1-based start and its length) and last_PhraselEntryRec; empties
// display_context_sorts and sets centre_pos and left_padding to 0. blanking hides the node word
// (padded to the list's FattestHit). The line's found_both_ends_of_sentence follows a sentence cut.
void PrepareLineDisplay(TConcordanceList& list, int32_t row, drawgrid_data_rec& cell,
                        uint8_t display_options, uint8_t hide_options, bool blanking);

// After PrepareLineDisplay, for text output: context_marker goes in front of the first context
// word that is not the node, sw_marker in front of the node. The cell's midpoint and the node's
// start in Srt_Pos_info move with the markers in front of them.
void AddTextOnlyMarkers(TConcordanceList& list, drawgrid_data_rec& cell, UnicodeStringView sw_marker,
                        UnicodeStringView context_marker);

// After the markers: the text becomes list.characters_to_copy characters with the middle of the
// node at index characters_to_copy div 2 (1-based): spaces are put in front of a line whose node
// stands nearer the start, a longer line loses characters at its start. centre_pos and
// left_padding tell what was done (left_padding negative: characters cut); the cell's midpoint
// follows.
void CentreTextOnlyLine(TConcordanceList& list, drawgrid_data_rec& cell);

// The line-display hook: PrepareLineDisplay with the document's display options, hide options
// and Blanking; for text output (textOnly) characters_to_copy := CharactersForTextOnly, then the
// settings library's markers and the centring; otherwise characters_to_copy := the text's length.
// kwic_line := text.
void DisplayConcordanceLine(TConcordanceList& list, int32_t row, bool textOnly, drawgrid_data_rec& cell);

// Installs DisplayConcordanceLine as the list's line-display hook (a start-up duty).
void InstallLineDisplayHook();

} // namespace phrasel
