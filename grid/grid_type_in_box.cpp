/*
 * Keeps a text and its selection in step; Select chooses what the next TypeText replaces, and only
 * TypeText calls OnChange.
 */
#include "grid/grid_type_in_box.h"

#include <algorithm>

#include "platform/casing.h"

namespace phrasel {

void TGridTypeInBox::SetText(UnicodeStringView text) {
    fText = text;
    fSelStart = static_cast<int32_t>(fText.size());
    fSelLength = 0;
}

void TGridTypeInBox::Select(int32_t start, int32_t length) {
    const int32_t size = static_cast<int32_t>(fText.size());
    fSelStart = std::clamp(start, 0, size);
    // Measured from the clamped start, so the range ends inside the text: with 5 characters,
    // Select(3, 9) keeps start 3, length 2.
    fSelLength = std::clamp(length, 0, size - fSelStart);
}

void TGridTypeInBox::TypeText(UnicodeStringView text) {
    UnicodeString typed(text);
    if (CharCase == TEditCharCase::ecUpperCase)
        UppercaseInPlaceSimple(typed.data(), typed.size(), 0);
    else if (CharCase == TEditCharCase::ecLowerCase)
        LowercaseInPlaceSimple(typed.data(), typed.size(), 0);
    if (fSelLength > 0) {
        fText.replace(static_cast<size_t>(fSelStart), static_cast<size_t>(fSelLength), typed);
        fSelStart += static_cast<int32_t>(typed.size());
    } else {
        // An earlier caret position is ignored here.
        fText += typed;
        fSelStart = static_cast<int32_t>(fText.size());
    }
    fSelLength = 0;
    // Called last, so the handler sees the finished text and caret.
    if (OnChange)
        OnChange();
}

} // namespace phrasel
