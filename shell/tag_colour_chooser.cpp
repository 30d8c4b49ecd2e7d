// The tag colour chooser's rows, checks and switches.

#include "shell/tag_colour_chooser.h"

#include <algorithm>
#include <cmath>

namespace phrasel {

// At 96 pixels per inch with a 16-pixel image, font size 10 gives round(14 * 96 / 72) = 19, so the
// text sets the height. Font size 6 gives 13, so the image's 16 wins, and the font is raised to 8
// points.
TTagListMetrics SetCheckListboxHeight(int32_t font_size, int32_t pixels_per_inch, int32_t image_height) {
    TTagListMetrics metrics;
    const double pixels = std::round((font_size + 4.0) * pixels_per_inch / 72.0);
    metrics.row_height = std::max(static_cast<int32_t>(pixels), image_height);
    metrics.font_points = std::max(kTagListMinimumFontPoints, font_size);
    return metrics;
}

// Rows keep the order of the saved tags, so a row's index is also the tag's index, and that index
// is what a click posts.
void TTagColourChooserModel::CopyTagsFrom(const TarrayOfSavedTags& tags, const TConcSettingsRec32& settings) {
    fSettings = settings;
    fRows.clear();
    fRows.reserve(tags.size());
    for (const TVisibleTagRec& saved : tags) {
        TTagColourRow row;
        row.label = saved.stored.tag;
        row.description = saved.stored.description;
        row.text_colour = saved.stored.isMediaTag() ? kMediaTagTextColour : saved.stored.foreground_colour();
        row.background_colour = saved.stored.background_colour();
        row.checked = !saved.sem_colorir;
        fRows.push_back(std::move(row));
    }
}

UnicodeString TTagColourChooserModel::RowText(int32_t index) const {
    const TTagColourRow& row = Row(index);
    return ShowingDescriptions() ? row.description : row.label;
}

void TTagColourChooserModel::CheckClicked(int32_t row, bool now_checked) {
    if (row < 0 || row >= RowCount())
        return;
    fRows[static_cast<size_t>(row)].checked = now_checked;
    Post(row, now_checked ? 1 : 0);
}

void TTagColourChooserModel::SetAll(bool checked) {
    // Posted once, before the rows change, so a handler that reads the rows here still sees the
    // old checks; CheckClicked does it the other way round.
    Post(kTagColouringAll, checked ? 1 : 0);
    for (TTagColourRow& row : fRows)
        row.checked = checked;
}

void TTagColourChooserModel::FlipDescriptions() {
    // Changes the model's own copy of the settings; nothing is posted.
    fSettings.SetBool(kShowTagDescriptionsOffset, !ShowingDescriptions());
}

void TTagColourChooserModel::Post(int32_t wparam, int32_t lparam) const {
    if (OnPost)
        OnPost(wparam, lparam);
}

} // namespace phrasel
