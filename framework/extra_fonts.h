#pragma once
// Extra fonts and colours: looks applied to runs of characters of an entry's text.
//
// To be completed where the line painter and the entry streams need them: only the look record and
// a list that can be made from a default look are here so far.

#include <cstdint>
#include <vector>

#include "platform/settings_records.h"

namespace phrasel {

// One look, or one run of characters drawn with it (positions 1-based and inclusive).
struct TExtraFontRec {
    int32_t start_position = 0;
    int32_t end_position = 0;
    TColor text_colour = 0;
    TColor highlight_text_colour = 0;
    TColor background_colour = 0;
    TColor highlight_background_colour = 0;
    uint8_t typeface = 0; // 2 bold, 4 italic, 8 underline, 16 strikeout
    uint8_t band = 0;
    uint8_t replaceable = 0;
};

class TExtraFontList {
public:
    TExtraFontList() = default;
    // A list whose default look has these colours and typeface.
    TExtraFontList(TColor text, TColor background, TColor highlight_text, TColor highlight_background,
                   uint8_t typeface) {
        DefaultLook.text_colour = text;
        DefaultLook.background_colour = background;
        DefaultLook.highlight_text_colour = highlight_text;
        DefaultLook.highlight_background_colour = highlight_background;
        DefaultLook.typeface = typeface;
    }

    int32_t Count() const { return static_cast<int32_t>(fRuns.size()); }
    const TExtraFontRec& Items(int32_t index) const { return fRuns.at(static_cast<size_t>(index)); }
    void Add(const TExtraFontRec& run) { fRuns.push_back(run); }
    void Clear() { fRuns.clear(); }

    TExtraFontRec DefaultLook;

private:
    std::vector<TExtraFontRec> fRuns;
};

} // namespace phrasel
