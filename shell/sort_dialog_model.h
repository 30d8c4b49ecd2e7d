#pragma once
// The concordance sort dialog's model (TConcSortForm without its window): a main sort and two
// tie-breaking sorts, each a sort code 0 to 29 with its direction and case rule, chosen on edit
// copies of the document's sort block (settings bytes 1745 to 1756) and of the line list's
// ascending flags. Nothing the caller owns changes before OK: OK applies the choices, refuses a
// context-word sort when the settings hold no context words, and only then writes the sort block
// and the three ascending flags back. Cancel (never calling Ok) leaves both records as they were.
//
// Life cycle: made once and reused. Show copies the caller's records in; the clicks change the
// public choices; Summary and EditedSettings read the choices applied; Ok commits or refuses.

#include <array>
#include <cstdint>
#include <vector>

#include "framework/sort_settings.h"
#include "platform/conc_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kConcSortHelpTopic = 2140;
inline constexpr int32_t kConcSortCodeCount = 30;

// The name of a sort code (sort_str_arr); empty outside 0 .. 29.
UnicodeStringView ConcSortName(int32_t code);

// One level's controls: the list box's selection (-1 none), "Ascending" and "Case sensitive".
struct TConcSortLevelChoice {
    int32_t code = -1;
    bool ascending = true;
    bool case_sensitive = false;
};

class TConcSortModel {
public:
    static constexpr int32_t kLevels = 3;

    // NumCombo starts with the one item "All", shown.
    TConcSortModel();

    // Showing: the controls take the records' states (case flags from bytes 1748 to 1750, the
    // ascending flags of levels 0 to 2, TieCheck1 and TieCheck2 from the active flags of levels 2
    // and 3, each level's stored code selected when it is 0 .. 29), then the choices are applied.
    void Show(const TConcSettingsRec32& settings, const TSortSettings& sort_settings);

    // The controls of level 0 (main), 1 and 2.
    TConcSortLevelChoice& Level(int32_t level);
    const TConcSortLevelChoice& Level(int32_t level) const;
    bool TieCheck1 = false;
    bool TieCheck2 = false;
    // NumCombo's text and its items (texts typed in stay offered while the model lives).
    UnicodeString NumText;
    const std::vector<UnicodeString>& NumItems() const { return fNumItems; }

    // Turning to page 1 ("Sort 2") checks TieCheck1; page 2 ("Sort 3") checks TieCheck2.
    void PageChanged(int32_t page);

    // The choices applied to the edit copies: the sort block and the ascending flags as OK would
    // write them.
    const TConcSettingsRec32& EditedSettings();
    bool EditedAscending(int32_t level);
    // Label1: the current sort settings, the number to sort and the sorts, one to a line.
    UnicodeString Summary();

    // OK: the typed NumText joins the items, the choices are applied; an active level with code 11
    // while the settings hold no context word shows CantSortOnContextWord and answers false with
    // nothing written. Otherwise the sort block goes into settings, the ascending flags into
    // sort_settings, highlighted_collocate_in_sort tells whether an active level has code 28, and
    // the answer is true.
    bool Ok(TConcSettingsRec32& settings, TSortSettings& sort_settings);
    bool highlighted_collocate_in_sort = false;

private:
    void Apply();

    std::array<TConcSortLevelChoice, kLevels> fLevels{};
    std::vector<UnicodeString> fNumItems;
    TConcSettingsRec32 fSettings;
    std::array<bool, kLevels> fAscending{};
};

} // namespace phrasel
