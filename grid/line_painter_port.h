#pragma once
// What cell painting needs of the concordance-line painter, the one that draws a line with its
// search word at the centre of a cell: its base look, its direction, its measuring mode and one
// call that lays out (and, unless measuring, draws) a line in a rectangle. The painter itself
// derives from this class; cell painting holds it by a plain pointer and never owns it.

#include <cstdint>

#include "framework/extra_fonts.h"
#include "framework/result_list_parts.h"
#include "grid/drawing_ops.h"
#include "platform/locale.h"
#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

class TConcLinePainter {
public:
    virtual ~TConcLinePainter() = default;

    // Draws (or, while JustMeasuring, only lays out) all_lines in R with the search word
    // (hit_characters long, starting at the 1-based midpoint) at the centre; font is the cell's,
    // fonts the runs of looks (may be nullptr). Answers R, enlarged by the lines a measurement
    // added; afterwards text_fits_within_Rect tells whether everything fitted.
    virtual TPixelRect DrawConcText(TDrawingCanvas& canvas, UnicodeStringView all_lines, int32_t midpoint,
                                    int32_t hit_characters, const TDrawFont& font, uint32_t lcid,
                                    const TExtraFontList* fonts, const TPixelRect& R, bool highlighted,
                                    bool pad_search_word, TQBoutput outputting) = 0;

    // The base look (stored colours) and its typeface flags.
    TColor BaseColour = RGBColour(0, 0, 0);
    TColor BaseBackground = RGBColour(255, 255, 255);
    TColor HighlightColour = RGBColour(255, 255, 255);
    TColor HighlightBackground = RGBColour(51, 102, 204);
    uint8_t BaseTypeface = 0;
    // The base direction of the line's text.
    TBiDiMode Bidi = TBiDiMode::bdLeftToRight;
    // How far the search word stands right of the centre, in widths of the letter n.
    int32_t HorizontalConcDisplacement = 0;
    // The gap between chunks is 3 pixels instead of 1.
    bool ExtraSpaceNeeded = false;
    // Lay out only; draw nothing.
    bool JustMeasuring = false;
    // Result of the last call.
    bool text_fits_within_Rect = true;
};

} // namespace phrasel
