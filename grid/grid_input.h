#pragma once
// The grid's own key codes, shift states and mouse buttons, and its input modes. The window maps
// the toolkit's keys onto these; the grid never sees a toolkit event.

#include <cstdint>

namespace phrasel {

// Key codes. Letters and digits are their upper-case character codes ('A' to 'Z', '0' to '9').
enum TGridKey : uint16_t {
    kKeyNone = 0,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKey0 = '0',
    kKey9 = '9',
    kKeyA = 'A',
    kKeyZ = 'Z',
    // The numeric keypad's digits, told apart from the main keyboard's.
    kKeyNumpad0 = 0x60,
    kKeyNumpad2 = 0x62,
    kKeyNumpad4 = 0x64,
    kKeyNumpad6 = 0x66,
    kKeyNumpad8 = 0x68,
    kKeyNumpad9 = 0x69,
    kKeyF1 = 0x70,
    // Not keys: the print preview's page commands, sent to the grid like keys.
    kKeyNextPrintPage = 256,
    kKeyPreviousPrintPage = 257,
};

// Shift state bits, combined with |.
using TShiftState = uint8_t;
inline constexpr TShiftState kShiftNone = 0;
inline constexpr TShiftState kShift = 1;
inline constexpr TShiftState kAlt = 2;
inline constexpr TShiftState kCtrl = 4;

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// What typed characters do: 0 go to the tool bar's type-in box (finding an entry), 1 set a
// category of the current entry, 2 edit the current cell in the type-in box.
enum class TKeyPressMode : uint8_t { kpmTypeIn = 0, kpmCategories = 1, kpmEditing = 2 };

// The sort a column sort asks for; the owner reads it in its On_Sort handler.
enum class Talphabetical_sort : uint8_t {
    as_resort = 0, // resort, or alphabetical
    as_reverse_word = 1,
    as_word_length = 2,
    as_case_sensitive = 3,
    as_prefix = 4,
    as_suffix = 5,
};

// The mouse cursor the grid asks its window to show.
enum class TGridCursor : uint8_t { crDefault, crHourGlass };

} // namespace phrasel
