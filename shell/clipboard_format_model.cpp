// The clipboard format dialog's choices, read from and stored into the settings library.

#include "shell/clipboard_format_model.h"

#include <algorithm>
#include <stdexcept>

#include "platform/settings_library.h"

namespace phrasel {

namespace {

// Keeps the clipboard dialog's four check states and character count in step with the settings
// library. Show loads the record into fRecord and derives checked and characters from it. Ok puts
// them back into that same copy and stores it whole, so Show has to run first: the record's other
// bytes come only from what it loaded.
constexpr std::array<int32_t, kClipboardItems> kByteOfItem = {1, 0, 3, 2};
constexpr std::array<UnicodeStringView, kClipboardItems> kItemCaptions = {
    u"picture of selected area", u"editable text", u"number column", u"heading row"};

void CheckItem(int32_t item) {
    if (item < 0 || item >= kClipboardItems)
        throw std::out_of_range("clipboard item outside 0..3");
}

} // namespace

int32_t ClipboardByteOfItem(int32_t item) {
    CheckItem(item);
    return kByteOfItem[static_cast<size_t>(item)];
}

UnicodeStringView ClipboardItemCaption(int32_t item) {
    CheckItem(item);
    return kItemCaptions[static_cast<size_t>(item)];
}

void TClipboardFormatModel::Show() {
    GetClipboardSettings(fRecord);
    // A stored count outside the range is shown at the nearer limit, so 5 appears as 20.
    characters =
        std::clamp(GetConcSaveRecCharactersForTextOnly(), kClipboardCharactersMin, kClipboardCharactersMax);
    for (int32_t item = 0; item < kClipboardItems; ++item)
        checked[static_cast<size_t>(item)] = fRecord.GetBool(static_cast<size_t>(ClipboardByteOfItem(item)));
}

void TClipboardFormatModel::Ok() {
    // characters is a public field that may hold anything by now, so it is clamped again before it
    // is stored.
    characters = std::clamp(characters, kClipboardCharactersMin, kClipboardCharactersMax);
    SetConcSaveRecCharactersForTextOnly(characters);
    for (int32_t item = 0; item < kClipboardItems; ++item)
        fRecord.SetBool(static_cast<size_t>(ClipboardByteOfItem(item)), checked[static_cast<size_t>(item)]);
    SetClipboardSettings(fRecord);
}

} // namespace phrasel
