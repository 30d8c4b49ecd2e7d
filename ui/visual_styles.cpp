/*
 * Holds the colours of the visual styles and the number of the style in force. The accessors look
 * a style up through Row, which accepts every uint8_t, so callers need no range check. The current
 * style is one variable for the process, reached through CurrentStyleVariable; setting it repaints
 * nothing by itself. The last part measures the contrast of two colours and swaps a text colour
 * that would not read on its background.
 */
#include "ui/visual_styles.h"

#include <array>
#include <cmath>

namespace phrasel {

namespace {

// One row of the colour table.
struct TStyleRow {
    UnicodeStringView name;
    // Colours are stored as $BBGGRR, with blue in the high byte: Sky's 0xFDEADA is a light blue.
    TColor gradient_from;
    TColor gradient_to;
    TColor header_text;
    TColor header;
    TColor control;
    TColor check_list_header_text;
    TColor check_list_header;
};

// System colours stand for whatever the desktop uses, so they have to go through ResolvedColour
// before their bytes can be read as red, green and blue.
constexpr TColor kFace = kColourButtonFace;
constexpr TColor kHigh = kColourHighlight;

// Rows 0..23, then the row of every number from 24 up.
constexpr std::array<TStyleRow, kVisualStyleCount + 1> kStyles = {{
    {u"Sky", 0xFDEADA, 0xFADAC4, 0x000000, 0xD38355, 0xFDEADA, 0xFFFFFF, 0xE0A57D},
    {u"Heather", 0xF7F3F3, 0xE6D8D8, 0x000000, 0xE6D8D8, 0xF7F3F3, 0xFFFFFF, 0xB39698},
    {u"Sage", 0xCFF0EA, 0x8CC0B1, 0x000000, 0x81BFAE, 0xCFF0EA, 0xFFFFFF, 0x8CC0B1},
    {u"Slate", 0xFFFFFF, 0xC9D1D5, 0x000000, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xB59285},
    {u"Linen", 0xFAF1E9, 0xEDD8C7, 0x612009, 0xF8DCC5, 0xFAF1E9, 0x000000, 0xEBFDFF},
    {u"Pewter", 0xECECE5, 0xC5BBB4, 0xFFFFFF, 0xA19F9E, 0xCFC6C1, 0x000000, 0xEBFDFF},
    {u"Classic", 0xFFFFFF, 0xC9D1D5, 0x000000, 0xFFFFFF, kFace, 0xFFFFFF, kHigh},
    {u"Cream", 0xEBFDFF, 0xD9E9EC, 0x000000, 0xEBEEEF, 0xFFFFFF, 0xFFFFFF, 0xE0A57D},
    {u"Ivory", 0xFFFFFF, 0xEBFDFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, kHigh},
    {u"Dusk", 0xF9F5F3, 0xE7DCD5, 0x2A2623, 0xEBE8E7, 0xF6F1EE, 0x000000, 0xEBFDFF},
    {u"Mist", 0xD9E9EC, 0xFDF0D7, 0x000000, 0xFBEDD3, 0xFDF8F1, 0x000000, 0xFDF8F1},
    {u"Frost", 0xFCEBDC, 0xFCDBC1, 0x000000, 0xEDEDF1, 0xFCEBDC, 0x000000, 0xFDFBFA},
    {u"Grey", 0xFFFFFF, 0xC0C0C0, 0x000000, 0xC0C0C0, kFace, 0x000000, kHigh},
    {u"Harbour", 0xFDF6EF, 0xF0DAC7, 0x73391F, 0xF6E8DC, 0xFDF6EF, 0x000000, 0x7BEEFF},
    {u"Paper", 0xFFFFFF, 0xEDE5E0, 0x000000, 0xEEEAE6, 0xFFFFFF, 0x000000, 0x7BEEFF},
    {u"Graphite", 0xBFBFBF, 0x919191, 0xFFFFFF, 0x4B4B4B, 0xBFBFBF, 0x000000, 0x7BEEFF},
    {u"Pale 1", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
    {u"Pale 2", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
    {u"Pale 3", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
    {u"Pale 4", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
    {u"Pale 5", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
    {u"Pale, system selection 1", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, kHigh},
    {u"Pale, system selection 2", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, kHigh},
    {u"Pale, white selection text", 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0xFFFFFF, kHigh},
    {u"Plain", kFace, kFace, 0x000000, kFace, 0xFDEADA, 0xFFFFFF, 0xE0A57D},
}};

// Style 23 is the last with a row of its own; 24 to 255 share row 24, Plain. That extra row is why
// the array has kVisualStyleCount + 1 entries, and it has to stay last when a style is added.
const TStyleRow& Row(uint8_t style) {
    return kStyles[style < kVisualStyleCount ? style : kVisualStyleCount];
}

uint8_t& CurrentStyleVariable() {
    static uint8_t style = kStartUpStyle;
    return style;
}

} // namespace

uint8_t CurrentTMSStyle() {
    return CurrentStyleVariable();
}

void SetCurrentTMSStyle(uint8_t style) {
    CurrentStyleVariable() = style;
}

// Shifts down by one and holds the result to 0..255: 1 gives 0, 5 gives 4, 300 gives 255. Without
// the upper check the cast would wrap 257 to 0. Returning first for low numbers also keeps the
// subtraction from overflowing at the smallest int32_t.
uint8_t StyleFromOfficeStyleNumber(int32_t office_style_number) {
    if (office_style_number <= 1)
        return 0;
    if (office_style_number - 1 > 255)
        return 255;
    return static_cast<uint8_t>(office_style_number - 1);
}

void ResetVisualStyleForTests() {
    CurrentStyleVariable() = kStartUpStyle;
}

UnicodeStringView StyleName(uint8_t style) {
    return Row(style).name;
}
TColor StyleGradientFromColour(uint8_t style) {
    return Row(style).gradient_from;
}
TColor StyleGradientToColour(uint8_t style) {
    return Row(style).gradient_to;
}
TColor StyleHeaderTextColour(uint8_t style) {
    return Row(style).header_text;
}
TColor StyleHeaderColour(uint8_t style) {
    return Row(style).header;
}
TColor StyleControlColour(uint8_t style) {
    return Row(style).control;
}
TColor StyleCheckListHeaderTextColour(uint8_t style) {
    return Row(style).check_list_header_text;
}
TColor StyleCheckListHeaderColour(uint8_t style) {
    return Row(style).check_list_header;
}
TColor StyleFontColour(uint8_t) {
    return 0x000000;
}

namespace {

// The relative luminance of a $BBGGRR colour.
double Luminance(TColor colour) {
    const auto channel = [](uint32_t v) {
        const double c = static_cast<double>(v & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Red is the low byte and needs no shift; the mask in channel drops the bytes above the one
    // wanted.
    return 0.2126 * channel(colour) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour >> 16);
}

} // namespace

// Runs from 1 for equal colours to 21 for black on white (1.05 / 0.05). The max and min make the
// order of the arguments irrelevant, and the added 0.05 keeps a black colour from causing a
// division by zero.
double ContrastRatio(TColor a, TColor b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableTextColour(TColor text, TColor background) {
    if (ContrastRatio(text, background) >= kReadableContrast)
        return text;
    constexpr TColor kBlack = 0x000000;
    constexpr TColor kWhite = 0xFFFFFF;
    // On 0xE0A57D white reaches a ratio of about 2.5 and black about 8.3, so black wins there. A
    // tie goes to black as well.
    return ContrastRatio(kBlack, background) >= ContrastRatio(kWhite, background) ? kBlack : kWhite;
}

} // namespace phrasel
