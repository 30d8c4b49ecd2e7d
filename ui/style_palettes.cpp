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
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QPalette StylePalette(uint8_t style, const QPalette& base) {
    QPalette palette = base;
    const QColor control = ResolvedColour(StyleControlColour(style));
    const QColor font = ResolvedColour(StyleFontColour(style));
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, control);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, font);
    palette.setColor(QPalette::Button, ResolvedColour(StyleGradientFromColour(style)));
    palette.setColor(QPalette::Highlight, ResolvedColour(StyleCheckListHeaderColour(style)));
    palette.setColor(QPalette::HighlightedText, ResolvedColour(StyleCheckListHeaderTextColour(style)));
    return palette;
}

} // namespace phrasel
