#pragma once
// The customisable menu items: a list of the menu items the user may put on the right-click menu
// and the tool bar, each with its command number. The list points at items of the menu model and
// owns none of them; it is rebuilt whenever the menu's shortcuts change. Its captions are the
// items' captions without hot-key marks ("Print..." for "&Print..."); the items keep theirs.

#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "shell/menu_model.h"

namespace phrasel {

struct TMenuItemAndIntegerRec {
    TMenuItem* m = nullptr; // not owned
    int32_t tag_num = 0;
};

struct TMyMenuItemHolder {
    TMenuItemAndIntegerRec data;
};

class TCustomisableMenuItemsList {
public:
    int32_t Count() const { return static_cast<int32_t>(fHolders.size()); }
    void Clear() { fHolders.clear(); }
    void AddOne(const TMenuItemAndIntegerRec& entry) { fHolders.push_back({entry}); }
    // The caption of entry i without hot-key marks; empty out of range.
    UnicodeString Captions(int32_t i) const;
    // Appends the first item of from whose caption is s; nothing when there is none.
    void AddAString(UnicodeStringView s, const TCustomisableMenuItemsList& from);
    // Index of the first entry with that caption (that number); -1 when there is none.
    int32_t CaptionIndexOf(UnicodeStringView aCaption) const;
    int32_t TagIndexOf(int32_t aTag) const;
    // The number of the first entry with that caption; -1 when there is none.
    int32_t TagIndexOfACaption(UnicodeStringView aCaption) const;
    // The item and number of entry i; nullptr and 0 out of range.
    TMenuItem* Items(int32_t i) const;
    int32_t TagNums(int32_t i) const;
    // Sorts by caption, ignoring case; entries with equal captions keep their order.
    void SortByCaption();

private:
    std::vector<TMyMenuItemHolder> fHolders;
};

} // namespace phrasel
