/*
 * Turns a style number into Qt colours: ResolvedColour makes a QColor of a stored table value,
 * StylePalette lays such colours over a caller's palette, and ReadableOn packs QColors back into
 * stored form so that the contrast test can run on them.
 */
#include "ui/style_palettes.h"

#include <QApplication>
#include <QStyle>

#include "ui/visual_styles.h"

namespace phrasel {

QColor ResolvedColour(TColor colour) {
    if (IsSystemColour(colour)) {
        const QPalette standard =
            QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
        return colour == kColourHighlight ? standard.color(QPalette::Highlight)
                                          : standard.color(QPalette::Button);
    }
    // Red sits in the low byte: 0xFDEADA gives red 218, green 234, blue 253.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QColor ReadableOn(const QColor& text, const QColor& background) {
    const auto stored = [](const QColor& c) {
        return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
               static_cast<TColor>(c.blue()) << 16;
    };
    return ResolvedColour(ReadableTextColour(stored(text), stored(background)));
}

QPalette StylePalette(uint8_t style, const QPalette& base) {
    QPalette palette = base;
    const QColor control = ResolvedColour(StyleControlColour(style));
    const QColor font = ResolvedColour(StyleFontColour(style));
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, control);
    // setColor without a colour group sets active, inactive and disabled alike, so disabled text
    // takes the font colour too.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, font);
    palette.setColor(QPalette::Button, ResolvedColour(StyleGradientFromColour(style)));
    const QColor highlight = ResolvedColour(StyleCheckListHeaderColour(style));
    palette.setColor(QPalette::Highlight, highlight);
    // Tested against the resolved highlight, since a system highlight is known only once the Qt
    // style has supplied it.
    palette.setColor(QPalette::HighlightedText,
                     ReadableOn(ResolvedColour(StyleCheckListHeaderTextColour(style)), highlight));
    return palette;
}

} // namespace phrasel
