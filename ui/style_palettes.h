#pragma once
// Qt colours and palettes of the visual styles (ui/visual_styles.h). Each style number maps to a
// palette of our own built from the style's row of the colour table:
//   Window, Base, AlternateBase  the control colour
//   WindowText, Text, ButtonText  the font colour (black)
//   Button                        the gradient's from colour
//   Highlight, HighlightedText    the check-list header colour and its text colour (made readable
//                                 on it, ReadableOn)
// System colours in the table (button face, selection) take the colour of the standard palette of
// the application's Qt style, so they follow the desktop.

#include <QColor>
#include <QPalette>

#include "platform/settings_records.h"

namespace phrasel {

// A $BBGGRR colour, or a system colour of the table resolved against the standard palette.
QColor ResolvedColour(TColor colour);
// text, or black or white where text would not read on background (ReadableTextColour).
QColor ReadableOn(const QColor& text, const QColor& background);
// The palette of a style, on top of base (the roles above are replaced, the others kept).
QPalette StylePalette(uint8_t style, const QPalette& base);

} // namespace phrasel
