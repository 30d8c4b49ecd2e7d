// Tests of the visual styles: the colour table by style number, the process style and the Qt
// palettes made from a style.

#include "ui/visual_styles.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <utility>

#include "ui/style_palettes.h"

namespace phrasel {
namespace {

// One row of the expected table: a style number and the seven colours its lookup functions must
// return. Colours are written blue, green, red, so 0xD38355 has blue 0xD3, green 0x83 and red
// 0x55.
struct TStyleCase {
    int style;
    TColor gradient_from, gradient_to, header_text, header, control, check_text, check;
};

TEST(VisualStyles, ColourTableRows) {
    // Styles 24, 25 and 255 expect one and the same row, so a number without colours of its own
    // must still give a usable set. Styles 16 to 23 differ only in their last two colours.
    const TStyleCase cases[] = {
        {0, 0xFDEADA, 0xFADAC4, 0x000000, 0xD38355, 0xFDEADA, 0xFFFFFF, 0xE0A57D},
        {6, 0xFFFFFF, 0xC9D1D5, 0x000000, 0xFFFFFF, kColourButtonFace, 0xFFFFFF, kColourHighlight},
        {14, 0xFFFFFF, 0xEDE5E0, 0x000000, 0xEEEAE6, 0xFFFFFF, 0x000000, 0x7BEEFF},
        {15, 0xBFBFBF, 0x919191, 0xFFFFFF, 0x4B4B4B, 0xBFBFBF, 0x000000, 0x7BEEFF},
        {16, 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
        {18, 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
        {20, 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, 0x7BEEFF},
        {21, 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, kColourHighlight},
        {22, 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0x000000, kColourHighlight},
        {23, 0xF6F6F6, 0xDEDEDE, 0x000000, 0xD4D4D4, 0xFFFFFF, 0xFFFFFF, kColourHighlight},
        {24, kColourButtonFace, kColourButtonFace, 0x000000, kColourButtonFace, 0xFDEADA, 0xFFFFFF, 0xE0A57D},
        {25, kColourButtonFace, kColourButtonFace, 0x000000, kColourButtonFace, 0xFDEADA, 0xFFFFFF, 0xE0A57D},
        {255, kColourButtonFace, kColourButtonFace, 0x000000, kColourButtonFace, 0xFDEADA, 0xFFFFFF,
         0xE0A57D},
    };
    for (const TStyleCase& c : cases) {
        SCOPED_TRACE(c.style);
        // The case keeps an int so that the trace prints a number; a uint8_t would be streamed as
        // a character. 255 is the largest value here, so the cast loses nothing.
        const auto style = static_cast<uint8_t>(c.style);
        EXPECT_EQ(StyleGradientFromColour(style), c.gradient_from);
        EXPECT_EQ(StyleGradientToColour(style), c.gradient_to);
        EXPECT_EQ(StyleHeaderTextColour(style), c.header_text);
        EXPECT_EQ(StyleHeaderColour(style), c.header);
        EXPECT_EQ(StyleControlColour(style), c.control);
        EXPECT_EQ(StyleCheckListHeaderTextColour(style), c.check_text);
        EXPECT_EQ(StyleCheckListHeaderColour(style), c.check);
        // The font colour is black in every row, so it is checked against a literal and has no
        // field in the case.
        EXPECT_EQ(StyleFontColour(style), 0x000000u);
    }
}

TEST(VisualStyles, EveryStyleHasItsOwnNameAndTheRestArePlain) {
    // The inner loop starts one past the outer, so a pair is compared once and no name is compared
    // with itself.
    for (int style = 0; style < kVisualStyleCount; ++style)
        for (int other = style + 1; other < kVisualStyleCount; ++other)
            EXPECT_NE(StyleName(static_cast<uint8_t>(style)), StyleName(static_cast<uint8_t>(other)));
    EXPECT_EQ(StyleName(24), u"Plain");
    EXPECT_EQ(StyleName(200), u"Plain");
}

TEST(VisualStyles, ProcessStyleStartsAt14AndFollowsTheSettings) {
    // The current style is shared by the whole process. It is reset first so that the expected 14
    // does not depend on earlier tests, and again below so that style 3 does not leak into later
    // ones.
    ResetVisualStyleForTests();
    EXPECT_EQ(CurrentTMSStyle(), 14);
    SetCurrentTMSStyle(3);
    EXPECT_EQ(CurrentTMSStyle(), 3);
    ResetVisualStyleForTests();
    // Office numbers count from 1 and are moved down by one, then held within 0 to 255: 15 gives
    // 14, 0 and -5 would fall below zero and give 0, and 1000 gives 255.
    EXPECT_EQ(StyleFromOfficeStyleNumber(0), 0);
    EXPECT_EQ(StyleFromOfficeStyleNumber(-5), 0);
    EXPECT_EQ(StyleFromOfficeStyleNumber(1), 0);
    EXPECT_EQ(StyleFromOfficeStyleNumber(15), 14);
    EXPECT_EQ(StyleFromOfficeStyleNumber(1000), 255);
}

TEST(StylePalettes, ColoursAreBlueGreenRedAndSystemColoursFollowTheStandardPalette) {
    EXPECT_EQ(ResolvedColour(0xD38355), QColor(0x55, 0x83, 0xD3));
    // System colours have no fixed value to compare with, so the expected ones are read from the
    // running Qt style's own palette.
    const QPalette standard = QApplication::style()->standardPalette();
    EXPECT_EQ(ResolvedColour(kColourButtonFace), standard.color(QPalette::Button));
    EXPECT_EQ(ResolvedColour(kColourHighlight), standard.color(QPalette::Highlight));
}

TEST(StylePalettes, PaletteOfAStyle) {
    // Style 0 takes its window, base and button from the control colour 0xFDEADA, and its
    // highlight from the check-list header colour 0xE0A57D.
    const QPalette palette = StylePalette(0, QPalette());
    EXPECT_EQ(palette.color(QPalette::Window), ResolvedColour(0xFDEADA));
    EXPECT_EQ(palette.color(QPalette::Base), ResolvedColour(0xFDEADA));
    EXPECT_EQ(palette.color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(palette.color(QPalette::Button), ResolvedColour(0xFDEADA));
    EXPECT_EQ(palette.color(QPalette::Highlight), ResolvedColour(0xE0A57D));
    // The table's white on this blue reads at 2.4:1; black is drawn instead.
    EXPECT_EQ(palette.color(QPalette::HighlightedText), QColor(Qt::black));
}

TEST(VisualStyles, TextOnAStyleColourIsAlwaysReadable) {
    // The two ends of the scale: black on white gives (1 + 0.05) / (0 + 0.05) = 21, and a colour
    // on itself gives 1.
    EXPECT_DOUBLE_EQ(ContrastRatio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0x808080, 0x808080), 1.0);
    // Style 0's selection and style 5's header fall short of 4.5:1 as the table gives them.
    EXPECT_LT(ContrastRatio(StyleCheckListHeaderTextColour(0), StyleCheckListHeaderColour(0)), kReadableContrast);
    EXPECT_LT(ContrastRatio(StyleHeaderTextColour(5), StyleHeaderColour(5)), kReadableContrast);
    // What is drawn reads in every style; a pair that reads already is kept.
    for (uint8_t style = 0; style < 24; ++style) {
        for (auto [text, background] : {std::pair{StyleHeaderTextColour(style), StyleHeaderColour(style)},
                                        std::pair{StyleCheckListHeaderTextColour(style),
                                                  StyleCheckListHeaderColour(style)}}) {
            // A system colour's number does not hold its blue, green and red, so no contrast can
            // be computed from it. Style 6 is skipped here for its selection only; its header
            // pair, black on white, is still checked.
            if (IsSystemColour(text) || IsSystemColour(background))
                continue;
            const TColor drawn = ReadableTextColour(text, background);
            EXPECT_GE(ContrastRatio(drawn, background), kReadableContrast) << int(style);
            if (ContrastRatio(text, background) >= kReadableContrast) {
                EXPECT_EQ(drawn, text) << int(style);
            }
        }
    }
    // White on this grey reaches only about 2.6:1, while black reaches about 7.9:1, so the text is
    // swapped. On 0x4B4B4B below, white already reads at about 8.7:1 and is kept.
    EXPECT_EQ(ReadableTextColour(0xFFFFFF, 0x9E9FA1), 0x000000u);
    EXPECT_EQ(ReadableOn(QColor(Qt::white), ResolvedColour(0x4B4B4B)), QColor(Qt::white));
}

} // namespace
} // namespace phrasel
