// Drawing operations and their text dump, stored colours at the drawing edge, gradient bands, the
// sort arrow and the word-wrapping text drawer.

#include "grid/drawing_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "grid/cell_painting.h"

namespace phrasel {
namespace {

TEST(DrawingOpsTest, StoredColoursTurnIntoRgbOnlyAtTheOperation) {
    // Stored colours are 0x00BBGGRR: red in the low byte.
    EXPECT_EQ(DrawColourOf(RGBColour(255, 0, 0)), TDrawColour::FromRGB(255, 0, 0));
    EXPECT_EQ(DrawColourOf(RGBColour(255, 0, 0)).rgb, 0xFF0000u);
    EXPECT_EQ(DrawColourOf(0x00102030).rgb, 0x302010u);
    const TDrawColour c = DrawColourOf(RGBColour(1, 2, 3));
    EXPECT_EQ(c.Red(), 1);
    EXPECT_EQ(c.Green(), 2);
    EXPECT_EQ(c.Blue(), 3);
}

TEST(DrawingOpsTest, EveryOperationHasOneLineOfDump) {
    TFixedWidthMeasurer measurer;
    TDrawingCanvas canvas(measurer);
    TTextLook look;
    look.font = WithTypeface(TDrawFont{u"DejaVu Sans", 9}, 2 | 8);
    look.colour = TDrawColour::FromRGB(0, 0, 0);
    look.background = TDrawColour::FromRGB(255, 255, 255);
    canvas.Text(10, 2, u"abc é", look, TPixelRect{0, 0, 100, 20});
    canvas.FillRect({0, 0, 10, 20}, TDrawColour::FromRGB(255, 255, 255));
    canvas.Rectangle({1, 2, 3, 4}, TDrawColour::FromRGB(0, 0, 255), TDrawColour::FromRGB(204, 255, 204));
    canvas.Band({0, 0, 100, 1}, TDrawColour::FromRGB(0xE0, 0xE0, 0xE0));
    canvas.Line({0, 0}, {0, 19}, TDrawColour::FromRGB(0x60, 0x60, 0x60));
    canvas.DashedLine({0, 9}, {99, 9}, TDrawColour::FromRGB(192, 192, 192), TDashStyle::kDashDotDot);
    canvas.DashedLine({0, 9}, {99, 9}, TDrawColour::FromRGB(192, 192, 192), TDashStyle::kDashes, 2);
    canvas.Ellipse({8, 8, 14, 14}, TDrawColour::FromRGB(255, 0, 0), TDrawColour::FromRGB(255, 0, 0));
    canvas.PushClip({0, 0, 100, 20});
    canvas.Polygon({{87, 15}, {93, 15}, {90, 20}}, TDrawColour::FromRGB(255, 0, 0), TDrawColour::FromRGB(255, 0, 0));
    canvas.PopClip();
    canvas.PopClip(); // nothing pushed: ignored
    EXPECT_EQ(canvas.Dump(), "text 10,2 \"abc é\" DejaVu Sans 9 bu #000000 on #FFFFFF clip 0,0-100,20\n"
                             "rect 0,0-10,20 fill #FFFFFF\n"
                             "rect 1,2-3,4 fill #CCFFCC frame #0000FF\n"
                             "band 0,0-100,1 #E0E0E0\n"
                             "line 0,0-0,19 #606060 w1\n"
                             "dashed 0,9-99,9 #C0C0C0 w1 dash-dot-dot\n"
                             "dashed 0,9-99,9 #C0C0C0 w2 dashes\n"
                             "ellipse 8,8-14,14 #FF0000 fill #FF0000\n"
                             "clip 0,0-100,20\n"
                             "polygon 87,15 93,15 90,20 #FF0000 fill #FF0000\n"
                             "unclip\n");
    EXPECT_EQ(canvas.ClipDepth(), 0);
}

TEST(DrawingOpsTest, FixedWidthMeasurerCountsCodeUnits) {
    TFixedWidthMeasurer measurer(7, 15);
    EXPECT_EQ(measurer.Measure(TDrawFont{}, u"abcd"), (TTextSize{28, 15}));
    EXPECT_EQ(measurer.Measure(TDrawFont{}, u""), (TTextSize{0, 15}));
}

TEST(DrawingOpsTest, TypefaceFlagsGiveTheFontStyle) {
    const TDrawFont f = WithTypeface(TDrawFont{}, 2 | 4 | 8 | 16);
    EXPECT_TRUE(f.bold && f.italic && f.underline && f.strikeout);
    const TDrawFont plain = WithTypeface(f, 1);
    EXPECT_FALSE(plain.bold || plain.italic || plain.underline || plain.strikeout);
}

TEST(GradientBandsTest, NarrowRectangleGetsOneBandAPixelPlusTheLast) {
    TFixedWidthMeasurer measurer;
    TDrawingCanvas canvas(measurer);
    // 10 pixels wide, 50 bands asked for: the extent of 9 gives 9 steps and 10 bands in all,
    // from black to a grey of 90 in steps of 10.
    DrawGradientBands(canvas, RGBColour(0, 0, 0), RGBColour(90, 90, 90), true, {0, 0, 10, 4}, 50);
    ASSERT_EQ(canvas.Ops().size(), 10u);
    for (int k = 0; k < 10; ++k) {
        const auto& band = std::get<TBandOp>(canvas.Ops()[static_cast<size_t>(k)]);
        EXPECT_EQ(band.rect.left, k);
        EXPECT_EQ(band.rect.right, std::min(10, k + 2)) << k;
        EXPECT_EQ(band.rect.top, 0);
        EXPECT_EQ(band.rect.bottom, 4);
        const uint8_t grey = static_cast<uint8_t>(10 * k);
        EXPECT_EQ(band.colour, TDrawColour::FromRGB(grey, grey, grey)) << k;
    }
}

TEST(GradientBandsTest, VerticalBandsFollowTheStepsDown) {
    TFixedWidthMeasurer measurer;
    TDrawingCanvas canvas(measurer);
    // Reversed top and bottom are swapped; a height of 5 gives an extent of 4: 2 steps of 2.
    DrawGradientBands(canvas, RGBColour(200, 0, 0), RGBColour(100, 0, 50), false, {3, 15, 8, 10}, 2);
    EXPECT_EQ(canvas.Dump(), "band 3,10-8,13 #C80000\n"
                             "band 3,12-8,15 #960019\n"
                             "band 3,14-8,15 #640032\n");
}

TEST(GradientBandsTest, NoColourAndFlatRectangles) {
    TFixedWidthMeasurer measurer;
    TDrawingCanvas canvas(measurer);
    DrawGradientBands(canvas, RGBColour(1, 2, 3), kColourNone, true, {0, 0, 10, 10}, 50);
    DrawGradientBands(canvas, kColourNone, RGBColour(4, 5, 6), true, {0, 0, 10, 10}, 50);
    DrawGradientBands(canvas, kColourNone, kColourNone, true, {0, 0, 10, 10}, 50);
    DrawGradientBands(canvas, RGBColour(1, 2, 3), RGBColour(4, 5, 6), true, {0, 5, 10, 5}, 50);
    EXPECT_EQ(canvas.Dump(), "band 0,0-10,10 #010203\n"
                             "band 0,0-10,10 #040506\n");
}

TEST(SortArrowTest, PointsDownOrUp) {
    TFixedWidthMeasurer measurer;
    TDrawingCanvas canvas(measurer);
    DrawSortArrow(canvas, TDrawColour::FromRGB(255, 0, 0), {50, 15}, 5, 6, true);
    DrawSortArrow(canvas, TDrawColour::FromRGB(255, 0, 0), {50, 15}, 5, 6, false);
    EXPECT_EQ(canvas.Dump(), "polygon 47,15 53,15 50,20 #FF0000 fill #FF0000\n"
                             "polygon 47,20 53,20 50,15 #FF0000 fill #FF0000\n");
}

class WordWrappedTest : public ::testing::Test {
protected:
    TFixedWidthMeasurer measurer{10, 16};
    TDrawingCanvas canvas{measurer};
    TTextLook look;
    const TPixelRect rect{0, 0, 100, 50};
};

TEST_F(WordWrappedTest, OneLineWithoutWrapping) {
    DrawWordWrapped(canvas, u"a long text that does not fit", 10, 0, rect, 10, 0, look);
    EXPECT_EQ(canvas.Dump(), "text 10,0 \"a long text that does not fit\" DejaVu Sans 10 #000000 clip 0,0-100,50\n");
}

TEST_F(WordWrappedTest, WrapsAtBlanksWhileLinesStartInside) {
    // 70 pixels between x = 20 and the margin at 90: seven characters a line; a word too long
    // stands alone; the fourth line would start below the rectangle.
    DrawWordWrapped(canvas, u"one two three fourteen 5", 20, 0, {0, 0, 100, 40}, 10, kWrapWordWrap, look);
    EXPECT_EQ(canvas.Dump(), "text 20,0 \"one two\" DejaVu Sans 10 #000000 clip 0,0-100,40\n"
                             "text 20,16 \"three\" DejaVu Sans 10 #000000 clip 0,0-100,40\n"
                             "text 20,32 \"fourteen\" DejaVu Sans 10 #000000 clip 0,0-100,40\n");
}

TEST_F(WordWrappedTest, RightAlignedAndRightToLeftLinesEndAtTheirEdge) {
    DrawWordWrapped(canvas, u"one two three", 20, 0, rect, 10, kWrapWordWrap | kWrapRightAligned, look);
    EXPECT_EQ(canvas.Dump(), "text 20,0 \"one two\" DejaVu Sans 10 #000000 clip 0,0-100,50\n"
                             "text 40,16 \"three\" DejaVu Sans 10 #000000 clip 0,0-100,50\n");
    canvas.Clear();
    // Right to left x is the end of the text: it fits between the margin at 10 and x = 60.
    DrawWordWrapped(canvas, u"abc de", 60, 0, rect, 10, kWrapRightToLeft, look);
    DrawWordWrapped(canvas, u"abc defg", 60, 20, rect, 10, kWrapRightToLeft | kWrapWordWrap, look);
    EXPECT_EQ(canvas.Dump(), "text 0,0 \"abc de\" DejaVu Sans 10 #000000 clip 0,0-100,50\n"
                             "text 30,20 \"abc\" DejaVu Sans 10 #000000 clip 0,0-100,50\n"
                             "text 20,36 \"defg\" DejaVu Sans 10 #000000 clip 0,0-100,50\n");
}

TEST_F(WordWrappedTest, HeadingsElideAtTheirEndAndNeverLoseTheirStart) {
    // 70 pixels from x = 20 to the margin at 90: seven characters. Right-aligned, a word too long
    // for the room starts at the left of the room (it used to start left of the cell).
    DrawWordWrapped(canvas, u"Dispersion", 20, 0, rect, 10, kWrapWordWrap | kWrapRightAligned, look);
    EXPECT_EQ(canvas.Dump(), "text 20,0 \"Dispersion\" DejaVu Sans 10 #000000 clip 0,0-100,50\n");
    canvas.Clear();
    // Elided, it ends in an ellipsis inside the room, right-aligned again.
    DrawWordWrapped(canvas, u"Dispersion", 20, 0, rect, 10, kWrapWordWrap | kWrapRightAligned | kWrapElide, look);
    EXPECT_EQ(canvas.Dump(), "text 20,0 \"Disper\u2026\" DejaVu Sans 10 #000000 clip 0,0-100,50\n");
    canvas.Clear();
    // More lines than the cell holds: the last that shows ends in an ellipsis, none is cut below.
    DrawWordWrapped(canvas, u"per 1,000 words", 20, 0, {0, 0, 100, 20}, 10, kWrapWordWrap | kWrapElide, look);
    EXPECT_EQ(canvas.Dump(), "text 20,0 \"per\u2026\" DejaVu Sans 10 #000000 clip 0,0-100,20\n");
    // The pieces alone.
    EXPECT_EQ(ElidedAtEnd(measurer, look.font, u"short", 70), u"short");
    EXPECT_EQ(ElidedAtEnd(measurer, look.font, u"ab cdefgh", 40), u"ab\u2026");
    EXPECT_EQ(ElidedAtEnd(measurer, look.font, u"abc", 5), u"\u2026");
    EXPECT_EQ(WrappedLines(measurer, look.font, u"one two three", 70),
              (std::vector<UnicodeString>{u"one two", u"three"}));
}

TEST_F(WordWrappedTest, CaptionsKeepTheirOwnDirectionInARightToLeftCell) {
    // In the base direction of the grid a Latin caption would read ".Sent"; in its own it reads
    // as written, and a Hebrew one is still reversed for drawing.
    DrawWordWrapped(canvas, u"Sent.", 60, 0, rect, 10, kWrapRightToLeft, look);
    DrawWordWrapped(canvas, u"Sent.", 60, 20, rect, 10, kWrapRightToLeft | kWrapOwnDirection, look);
    DrawWordWrapped(canvas, u"\u05D0\u05D1", 60, 40, rect, 10, kWrapRightToLeft | kWrapOwnDirection, look);
    EXPECT_EQ(canvas.Dump(), "text 10,0 \".Sent\" DejaVu Sans 10 #000000 clip 0,0-100,50\n"
                             "text 10,20 \"Sent.\" DejaVu Sans 10 #000000 clip 0,0-100,50\n"
                             "text 40,40 \"\u05D1\u05D0\" DejaVu Sans 10 #000000 clip 0,0-100,50\n");
}

} // namespace
} // namespace phrasel
