// The customisable menu items: look-ups by caption and number, and the sort by caption.

#include "shell/customisable_menu_items.h"

#include <algorithm>

namespace phrasel {

namespace {

// Folds A to Z only, 'A' (65) to 'a' (97); accented letters keep their code and sort by it.
char16_t Folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool CaptionLess(UnicodeStringView a, UnicodeStringView b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Folded(x) < Folded(y); });
}

} // namespace

UnicodeString TCustomisableMenuItemsList::Captions(int32_t i) const {
    const TMenuItem* item = Items(i);
    return item ? StripHotKeys(item->Caption) : UnicodeString();
}

void TCustomisableMenuItemsList::AddAString(UnicodeStringView s, const TCustomisableMenuItemsList& from) {
    // Hands the whole data of the first match, item and tag number together, to AddOne; an unknown
    // caption adds nothing.
    int32_t i = from.CaptionIndexOf(s);
    if (i >= 0)
        AddOne(from.fHolders[static_cast<size_t>(i)].data);
}

// The comparison is exact, case included, and aCaption must come without hot-key marks, since only
// the stored side is stripped. Holders without an item are passed over; among equal captions the
// first wins.
int32_t TCustomisableMenuItemsList::CaptionIndexOf(UnicodeStringView aCaption) const {
    for (size_t i = 0; i < fHolders.size(); ++i)
        if (fHolders[i].data.m && StripHotKeys(fHolders[i].data.m->Caption) == aCaption)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TCustomisableMenuItemsList::TagIndexOf(int32_t aTag) const {
    for (size_t i = 0; i < fHolders.size(); ++i)
        if (fHolders[i].data.tag_num == aTag)
            return static_cast<int32_t>(i);
    return -1;
}

// Returns the tag number of the first match, not its position.
int32_t TCustomisableMenuItemsList::TagIndexOfACaption(UnicodeStringView aCaption) const {
    int32_t i = CaptionIndexOf(aCaption);
    return i < 0 ? -1 : fHolders[static_cast<size_t>(i)].data.tag_num;
}

TMenuItem* TCustomisableMenuItemsList::Items(int32_t i) const {
    return i >= 0 && i < Count() ? fHolders[static_cast<size_t>(i)].data.m : nullptr;
}

int32_t TCustomisableMenuItemsList::TagNums(int32_t i) const {
    return i >= 0 && i < Count() ? fHolders[static_cast<size_t>(i)].data.tag_num : 0;
}

// Holders without an item count as empty captions and come first. Case is ignored, so "apple" goes
// before "Banana", and captions differing only in the case of A to Z keep their earlier order.
// Indexes obtained before the sort may no longer fit.
void TCustomisableMenuItemsList::SortByCaption() {
    if (fHolders.size() > 1)
        std::stable_sort(fHolders.begin(), fHolders.end(), [](const TMyMenuItemHolder& a, const TMyMenuItemHolder& b) {
            return CaptionLess(a.data.m ? StripHotKeys(a.data.m->Caption) : UnicodeString(),
                               b.data.m ? StripHotKeys(b.data.m->Caption) : UnicodeString());
        });
}

} // namespace phrasel
