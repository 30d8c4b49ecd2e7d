#pragma once
// The tag colour chooser's model (TFormTagColourChooser without its window): one row per tag
// saved with the concordance, shown in the tag's own colours with its label (or its description),
// and a check box per row that switches the colouring of that tag in the concordance display.
// Every switch goes to the owner as a tag-colouring message (wParam the row, or kTagColouringAll
// for every tag; lParam 1 to colour, 0 not to), posted through OnPost.
//
// A click posts the row that was clicked, whatever row is selected.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/conc_document.h"
#include "platform/conc_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kTagColourChooserHelpTopic = 1850;
inline constexpr int32_t kTagColouringAll = 2147483647;
// The text colour of a media tag's row: the list's own text colour.
inline constexpr int32_t kMediaTagTextColour = -2;
// The byte of the concordance settings that says whether the rows show descriptions.
inline constexpr size_t kShowTagDescriptionsOffset = 1728;
inline constexpr int32_t kTagListMinimumFontPoints = 8;

// One saved tag as the list shows it; colours are 0x00BBGGRR.
struct TTagColourRow {
    UnicodeString label;
    UnicodeString description;
    int32_t text_colour = 0;
    int32_t background_colour = 0;
    bool checked = false;
};

// The row height in pixels and the font size in points of the list for a text font size.
struct TTagListMetrics {
    int32_t row_height = 0;
    int32_t font_points = 0;
};
// Row height: the larger of round((font_size + 4) * pixels_per_inch / 72) and image_height;
// font: the larger of 8 and font_size.
TTagListMetrics SetCheckListboxHeight(int32_t font_size, int32_t pixels_per_inch, int32_t image_height);

class TTagColourChooserModel {
public:
    // Receives each switch: (wParam, lParam).
    std::function<void(int32_t wparam, int32_t lparam)> OnPost;

    // Fills the rows from the saved tags (media tags in the list's text colour), each checked
    // unless it is not coloured, and keeps a copy of the settings.
    void CopyTagsFrom(const TarrayOfSavedTags& tags, const TConcSettingsRec32& settings);

    int32_t RowCount() const { return static_cast<int32_t>(fRows.size()); }
    const TTagColourRow& Row(int32_t index) const { return fRows.at(static_cast<size_t>(index)); }
    // The text of a row: its description while descriptions are shown, else its label.
    UnicodeString RowText(int32_t index) const;

    // A check box clicked: the row takes the new state and the switch is posted for that row.
    void CheckClicked(int32_t row, bool now_checked);
    // "Select All" / "Clear All": one switch for every tag, then every row checked or unchecked.
    void SelectAll() { SetAll(true); }
    void ClearAll() { SetAll(false); }
    // "Descriptions": flips between descriptions and labels.
    void FlipDescriptions();
    bool ShowingDescriptions() const { return fSettings.GetBool(kShowTagDescriptionsOffset); }

private:
    void SetAll(bool checked);
    void Post(int32_t wparam, int32_t lparam) const;

    std::vector<TTagColourRow> fRows;
    TConcSettingsRec32 fSettings;
};

} // namespace phrasel
