#pragma once
// Command sets: for each list type, the 200-bit set of command numbers whose menu items are shown
// while a grid of that type is current, and applying such a set to the menu model (which items
// are shown, the captions set at run time, the check marks, the ruler of plot grids). Also the
// fixed sets of the menu: the commands that carry check marks, the customisable commands, and the
// list types whose rows may be joined into lemmas.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string_view>

#include "framework/result_list_parts.h"
#include "platform/settings_records.h"
#include "platform/types.h"
#include "shell/menu_model.h"

namespace phrasel {

using TCommandSet = std::bitset<kMenuCommands>;
using TVisibleCommands = std::array<bool, kMenuCommands>;

// The grid kind of no grid (kNoListType, platform/types.h, is the list type of no list).
inline constexpr grid_alternatives kNoGridKind = 29;
// Kinds of display whose grids draw the ruler of command 46.
bool KindOfDisplayHasRuler(grid_alternatives kind);

// A set written as in the documentation: numbers and ranges "a..b" separated by commas.
TCommandSet CommandSetOf(std::string_view numbers);

// The commands that carry a check mark.
const TCommandSet& CheckableMenuItems();
// The 130 commands the user may put on the right-click menu and the tool bar.
const TCommandSet& CustomisableMenuTags();
// List types whose rows may be marked and joined as lemmas (word lists, key words, collocates).
bool IsLemmatisableListType(TListType type);
// Held back for a later version: items 73 "Insert tags" and 151 "Moving window" stay hidden.
inline constexpr bool Global_Reserved_For_Next_version = false;
// The kind of data a results file of the list type holds: 0 a tool's own results; 1 none.
int32_t ListTypeToFileDataType(TListType type);
// The name item 79 ("Save as" the list type) shows.
UnicodeString SaveAsListTypeCaption(TListType type);

// The key-press mode of grids from the "Typing Mode" items: 0 when 176 "type-in" is checked,
// else 1 when 177 "set categories" is, else 2 (editing data). Read from the settings library.
int32_t KeyPressModeFromMenu();

// The command set of a list type for this tool (tool 1); logging adds 56 "Cause a Crash". The
// kind of display changes nothing for this tool's list types. List types without a row of their
// own (25 none, and those this tool never shows) get the base set.
TCommandSet CommandSetOfListType(TListType list_type, grid_alternatives kind_of_display, bool logging);

// What the command set needs to know of the current grid.
struct TCommandSetGrid {
    TListType ListType = kNoListType;
    grid_alternatives KindOfDisplay = kNoGridKind;
    // The grid's data has a corpus index (the word-list tool's "Revert to Index").
    bool HasIndex = false;
    // Called when the ruler applies to this grid: vertical lines on, with the settings library's
    // ruler and plot colours; or off.
    std::function<void(bool vertical_lines, const TRulerAndPlotColoursRec& colours)> ShowRuler;
};

// Applies the command set of the grid's list type (no grid: list type 25, kind 29) to every item
// of the menu: which are shown, the captions of 66, 79 and 161, check marks from the settings
// library, each item's click routed to handler with its number. visible_out gets the shown
// commands; the answer is the ruler flag (46 is shown).
bool ApplyGridCommandSet(TMainMenu& menu, const TCommandSetGrid* grid, bool has_media_tags,
                         TVisibleCommands& visible_out, const std::function<void(int32_t command)>& handler);

} // namespace phrasel
