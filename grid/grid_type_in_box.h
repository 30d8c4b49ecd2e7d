#pragma once
// The owner's type-in box on its tool bar, as the grid sees it: its text with a selection, its
// list of earlier items, its character case, whether it shows and has the focus. The window's
// combo box mirrors it.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace phrasel {

enum class TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };

class TGridTypeInBox {
public:
    const UnicodeString& Text() const { return fText; }
    // Replaces the text; the selection becomes empty at its end.
    void SetText(UnicodeStringView text);
    // The selection: start and length in characters, kept inside the text.
    int32_t SelStart() const { return fSelStart; }
    int32_t SelLength() const { return fSelLength; }
    void Select(int32_t start, int32_t length);
    // Appends text when nothing is selected, else puts it in place of the selection; the text
    // then follows CharCase, and OnChange fires when assigned.
    void TypeText(UnicodeStringView text);

    std::vector<UnicodeString> Items;
    TEditCharCase CharCase = TEditCharCase::ecNormal;
    bool Showing = true;
    bool Focused = false;
    std::function<void()> OnChange;

private:
    UnicodeString fText;
    int32_t fSelStart = 0;
    int32_t fSelLength = 0;
};

} // namespace phrasel
