#pragma once
// The clipboard format dialog's model (TFormChooseClipboardFormat without its window): what a copy
// of concordance lines to the clipboard holds (a picture of the selected area, editable text, the
// number column, the heading row) and the characters wanted per line of the text. Show reads the
// settings library's clipboard record and the concordance settings' character count; only Ok
// stores them, so a dialog closed without OK stores nothing.
//
// The items of the check group stand in another order than the bytes of the record:
//
//     item 0 "picture of selected area"  <-> byte 1
//     item 1 "editable text"             <-> byte 0
//     item 2 "number column"             <-> byte 3
//     item 3 "heading row"               <-> byte 2
//
// Bytes 4 to 23 of the record are carried through unchanged.

#include <array>
#include <cstdint>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kClipboardFormatHelpTopic = 1570;
inline constexpr int32_t kClipboardCharactersMin = 20;
inline constexpr int32_t kClipboardCharactersMax = 100000;
inline constexpr int32_t kClipboardCharactersStep = 10;

inline constexpr int32_t kClipboardItemPicture = 0;
inline constexpr int32_t kClipboardItemText = 1;
inline constexpr int32_t kClipboardItemNumberColumn = 2;
inline constexpr int32_t kClipboardItemHeadingRow = 3;
inline constexpr int32_t kClipboardItems = 4;

// The record byte of a check-group item (0 to 3); std::out_of_range outside.
int32_t ClipboardByteOfItem(int32_t item);
// The caption of a check-group item.
UnicodeStringView ClipboardItemCaption(int32_t item);

class TClipboardFormatModel {
public:
    // The check states by item, and the character count (within 20 .. 100000).
    std::array<bool, kClipboardItems> checked{};
    int32_t characters = 80;

    // Reads the clipboard record into the dialog's copy and the character count; checks the
    // items from bytes 1, 0, 3 and 2.
    void Show();
    // The character count is enabled only while "editable text" is checked.
    bool CharactersEnabled() const { return checked[kClipboardItemText]; }
    // Stores the character count (held to its range) and the record with its first four bytes
    // from the items; every choice is taken, all four unchecked as well.
    void Ok();

    const TQBClipboardSettings& Record() const { return fRecord; }

private:
    TQBClipboardSettings fRecord;
};

} // namespace phrasel
