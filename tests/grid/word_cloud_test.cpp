// The word cloud's layout and hit test: font sizes, placing round the centre without overlap,
// vertical words, the ten-failure stop, highlighting over a pixel buffer, the page size.

#include "grid/word_cloud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace phrasel {
namespace {

// Words given in order, then all-zero items; counts the calls.
struct TWordFeed {
    std::vector<TWordFreqAndSourceNum> items;
    int32_t calls = 0;
    // The returned function holds a pointer to this feed, so the feed must outlive each cloud
    // built from it and must not be moved. Setting calls back to 0 rewinds the words for another
    // layout.
    TWordCloudWordGetNext Function() {
        return [this] {
            // The counter rises past the end too, so the call that returned the closing zero item
            // is included: five items read to the end give calls == 6.
            const size_t i = static_cast<size_t>(calls++);
            return i < items.size() ? items[i] : TWordFreqAndSourceNum{};
        };
    }
};

TWordFreqAndSourceNum Item(const std::u16string& word, int32_t freq, int32_t source) {
    return {word, freq, source};
}

// A picture as a grid of colours, as the window keeps its bitmap.
class TPixelBuffer : public TWordCloudPixels {
public:
    TPixelBuffer(int32_t width, int32_t height, TDrawColour colour)
        : fWidth(width), fPixels(static_cast<size_t>(width * height), colour) {}
    // Pixels lie row by row, so (4, 2) in a buffer 400 wide is index 804. There is no range check
    // here; callers must keep x and y inside the picture.
    TDrawColour& At(int32_t x, int32_t y) { return fPixels[static_cast<size_t>(y * fWidth + x)]; }
    void SaveArea(const TPixelRect& rect) override {
        // There is room for one saved area only, and a second save replaces the first. A highlight
        // therefore has to be restored before the next one is saved.
        fSaved.clear();
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                fSaved.push_back(At(x, y));
        ++saves;
    }
    void RestoreSavedArea(const TPixelRect& rect) override {
        size_t i = 0;
        // Reads back in the same row order as SaveArea wrote, so the rectangle must be the one
        // saved. A larger one makes at() throw instead of copying pixels from beyond the saved
        // area.
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                At(x, y) = fSaved.at(i++);
        ++restores;
    }
    void ReplaceColour(const TPixelRect& rect, TDrawColour from, TDrawColour to) override {
        // Only exact matches of the old colour change, which is how ink drawn over the background
        // survives a highlight. Right and bottom are exclusive, as in the save and restore loops.
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                if (At(x, y) == from)
                    At(x, y) = to;
        ++replaces;
    }
    // Paints each word's box in a colour of its own (as text drawn over the background would).
    void PaintBoxes(const TWordCloud& cloud, TDrawColour ink) {
        // Just one column of pixels is inked, two in from the left and clear of the top and bottom
        // by two. That leaves (left + 2, top + 3) as ink and (left + 4, top + 4) as background,
        // the two spots the highlight test looks at.
        for (const TCloudWord& w : cloud.Words())
            for (int32_t y = w.box.top + 2; y < w.box.bottom - 2; ++y)
                At(w.box.left + 2, y) = ink;
    }
    int32_t saves = 0;
    int32_t restores = 0;
    int32_t replaces = 0;

private:
    int32_t fWidth;
    std::vector<TDrawColour> fPixels;
    std::vector<TDrawColour> fSaved;
};

const TDrawColour kWhite = DrawColourOf(0xFFFFFF);
const TDrawColour kFill = DrawColourOf(0xFFFF00);
const TDrawColour kInk = DrawColourOf(0x000000);

// The expected sizes follow 8 + (freq - min) * 32 / (max - min). For 2..100 and frequency 51 that
// is 8 + 49 * 32 / 98 = 24.
TEST(WordCloudTest, FontSizesRunFromEightToFortyAndStayInsideForAnyFrequency) {
    struct Case {
        int32_t min, max, freq, size;
    } cases[] = {
        {2, 100, 2, 8}, {2, 100, 51, 24}, {2, 100, 100, 40},
        // Outside the range found: clamped, never below 8 or above 40.
        {2, 100, 1, 8}, {2, 100, 0, 8}, {2, 100, -50, 8}, {2, 100, 1000, 40},
        // All equal: the multiplier is 32 and every word is 8.
        {7, 7, 7, 8},
        // The cloud's start: highest frequency as large as it gets.
        {2, 2147483647, 2147483647, 40},
    };
    for (const Case& c : cases) {
        // The word source is left empty because only sizes are asked for and no layout runs.
        TWordCloud cloud(800, 1100, c.min, c.max, {});
        EXPECT_EQ(cloud.FontSizeOf(c.freq), c.size) << c.min << ".." << c.max << " freq " << c.freq;
    }
    // With min equal to max the division would be by zero, so the multiplier has to be a fixed
    // value; (7 - 7) * 32 then still gives the smallest size.
    TWordCloud equal(800, 1100, 7, 7, {});
    EXPECT_FLOAT_EQ(equal.Multiplier(), 32.0f);
}

TEST(WordCloudTest, TheFirstWordIsCentredOnTheMiddleBlock) {
    TWordFeed feed{{Item(u"time", 50, 1), Item(u"the", 20, 2)}};
    TWordCloud cloud(400, 600, 2, 50, feed.Function());
    const TPointSizeMeasurer measurer;
    // The false means the words are taken in feed order and sized over the constructor's range
    // 2..50, so "time" at 50 gets the full 40.
    const TCloudLayoutResult r = cloud.DisplayTheWords(measurer, false, 2);
    ASSERT_EQ(r.placed, 2);
    // Blocks are 4 pixels wide, so the 400 by 600 page is 100 by 150 blocks and its middle is (50,
    // 75).
    EXPECT_EQ(cloud.MidBlock(), (TPixelPoint{50, 75}));
    const TCloudWord& first = cloud.Words()[0];
    EXPECT_EQ(first.midblock, cloud.MidBlock());
    EXPECT_EQ(first.font_size, 40);
    // The layout pads the word with a space on each side, and the padded text is what gets
    // measured and placed.
    EXPECT_EQ(first.text, u" time ");
    // The grid holds the word's source number, not its index in Words().
    EXPECT_EQ(cloud.Occupied(50, 75), 1);
    // The box lies symmetric about the middle block's top left corner.
    EXPECT_EQ(first.box.left + first.box.right, 2 * 50 * kCloudBlockPixels);
    // Twice the centre: 2 * 75 * 4 = 600, so the box's top and bottom lie equally far from pixel
    // row 300.
    EXPECT_EQ(first.box.top + first.box.bottom, 2 * 75 * kCloudBlockPixels);
    // The text is centred in its box.
    EXPECT_EQ(first.origin.x, first.box.left + (first.box.Width() - first.size.width) / 2);
    EXPECT_NE(cloud.Words()[1].midblock, cloud.MidBlock());
}

TEST(WordCloudTest, ManyWordsNeverOverlapAndKeepOffTheEdges) {
    TWordFeed feed;
    // Lengths run from 4 to 10 letters and frequencies fall from 300 to 101. Source numbers start
    // at 1 because 0 is the hit test's answer for no word.
    for (int32_t i = 0; i < 200; ++i)
        feed.items.push_back(Item(u"word" + std::u16string(static_cast<size_t>(i % 7), u'x'), 300 - i, i + 1));
    for (uint8_t shape : {uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
        // Each shape needs the same words again, so the feed is rewound before the next cloud
        // reads it.
        feed.calls = 0;
        TWordCloud cloud(794, 1123, 2, 300, feed.Function());
        cloud.background = static_cast<TWordCloudBackground>(shape);
        cloud.words_alternately_vertical = true;
        const TCloudLayoutResult r = cloud.DisplayTheWords(TPointSizeMeasurer(), true, 200);
        // The ten-failure stop may end the layout long before 200 words, so only a handful is
        // demanded, enough to make the pair checks below meaningful.
        ASSERT_GE(r.placed, 5) << "shape " << int(shape);
        const auto& words = cloud.Words();
        for (size_t a = 0; a < words.size(); ++a) {
            const TPixelRect& A = words[a].box;
            // The margin is strict on the left and top: with 4-pixel blocks the edge must lie
            // beyond pixel 8. On the right and bottom three whole blocks, 12 pixels, stay free.
            EXPECT_GT(A.left, 2 * kCloudBlockPixels);
            EXPECT_GT(A.top, 2 * kCloudBlockPixels);
            EXPECT_LE(A.right, cloud.horiz_pixels - 3 * kCloudBlockPixels);
            EXPECT_LE(A.bottom, cloud.vert_pixels - 3 * kCloudBlockPixels);
            EXPECT_LE(words[a].size.width, A.Width());
            EXPECT_LE(words[a].size.height, A.Height());
            if (cloud.background == TWordCloudBackground::Circle) {
                EXPECT_EQ(A.Width(), A.Height()) << "a circle's square is what the word occupies";
            }
            for (size_t b = a + 1; b < words.size(); ++b) {
                const TPixelRect& B = words[b].box;
                // Boxes exclude their right and bottom edges, so two that share an edge, such as
                // A.right == B.left, count as apart.
                const bool apart = A.right <= B.left || B.right <= A.left || A.bottom <= B.top || B.bottom <= A.top;
                ASSERT_TRUE(apart) << "words " << a << " and " << b << " overlap";
            }
            // Every block of the word's box is the word's own.
            for (int32_t by = A.top / 4; by < A.bottom / 4; ++by)
                for (int32_t bx = A.left / 4; bx < A.right / 4; ++bx)
                    ASSERT_EQ(cloud.Occupied(bx, by), words[a].source_num);
        }
    }
}

TEST(WordCloudTest, CirclesGrowWithFrequencyWhateverTheWordsLength) {
    // A frequent short word and a rare long one: the circle follows the frequency, and the long
    // word is set smaller to fit its circle.
    TWordFeed feed;
    feed.items.push_back(Item(u"THE", 1000, 1));
    feed.items.push_back(Item(u"THEMSELVES", 100, 2));
    feed.items.push_back(Item(u"A", 10, 3));
    // Over 10..1000 the sizes come to 40 for THE, about 10.9 for THEMSELVES (8 + 90 * 32 / 990)
    // and 8 for A. The last two are close, which is why their circles may be equally wide below.
    TWordCloud cloud(794, 1123, 10, 1000, feed.Function());
    cloud.background = TWordCloudBackground::Circle;
    ASSERT_EQ(cloud.DisplayTheWords(TPointSizeMeasurer(), false, 3).placed, 3);
    const auto& words = cloud.Words();
    ASSERT_EQ(words.size(), 3u);
    EXPECT_GT(words[0].box.Width(), words[1].box.Width());
    EXPECT_GE(words[1].box.Width(), words[2].box.Width());
    for (const TCloudWord& w : words)
        EXPECT_LE(w.size.width, w.box.Width());
}

TEST(WordCloudTest, AlternatingWordsAreVerticalForOddNumbersAndHorizontalForEven) {
    TWordFeed feed;
    for (int32_t i = 0; i < 6; ++i)
        feed.items.push_back(Item(u"longword", 10, i + 1));
    // Frequency 10 is the top of the range, so the words are set at size 40 and are clearly longer
    // than they are high. The comparison of height and width below depends on that.
    TWordCloud cloud(794, 1123, 2, 10, feed.Function());
    cloud.words_alternately_vertical = true;
    ASSERT_EQ(cloud.DisplayTheWords(TPointSizeMeasurer(), false, 6).placed, 6);
    for (size_t i = 0; i < 6; ++i) {
        const TCloudWord& w = cloud.Words()[i];
        // Index 0 is word number 1, so an even index means an odd number and a vertical word.
        EXPECT_EQ(w.vertical, i % 2 == 0) << "word " << i + 1;
        // A vertical word's box stands upright; its text starts at the box's right side.
        EXPECT_EQ(w.size.height > w.size.width, w.vertical) << "word " << i + 1;
        if (w.vertical) {
            // The text is centred first and then started from its right side: in a box 60 wide
            // with text 50 wide, the origin is left + 5 + 50.
            EXPECT_EQ(w.origin.x, w.box.left + (w.box.Width() - w.size.width) / 2 + w.size.width);
        }
    }
    // Not alternating: all as words_vertical says.
    feed.calls = 0;
    // The same cloud is laid out again. The horizontal words of the first run must be gone from
    // Words(), or the loop below would meet them.
    cloud.words_alternately_vertical = false;
    cloud.words_vertical = true;
    cloud.DisplayTheWords(TPointSizeMeasurer(), false, 6);
    for (const TCloudWord& w : cloud.Words())
        EXPECT_TRUE(w.vertical);
}

TEST(WordCloudTest, TenWordsThatFindNoPlaceEndTheLayout) {
    // A page too small for these words, then words that would fit.
    TWordFeed feed;
    // Twelve long words are two more than the stop needs, so the short words behind them are not
    // reached.
    for (int32_t i = 0; i < 12; ++i)
        feed.items.push_back(Item(u"muchtoolongforthepage", 5, i + 1));
    for (int32_t i = 0; i < 5; ++i)
        feed.items.push_back(Item(u"a", 5, 100 + i));
    {
        TWordCloud cloud(200, 200, 2, 5, feed.Function());
        const TCloudLayoutResult r = cloud.DisplayTheWords(TFixedWidthMeasurer(8, 16), false, 17);
        EXPECT_EQ(r.failures, 10);
        EXPECT_EQ(r.placed, 0);
        // The source is asked once per word tried, and nothing is read ahead: words 11 and 12 stay
        // unread.
        EXPECT_EQ(feed.calls, 10);
    }
    // Collected and sorted first: the same stop.
    feed.calls = 0;
    TWordCloud cloud(200, 200, 2, 5, feed.Function());
    // The frequencies are all 5, so the sort must keep feed order for equal words. Otherwise a
    // short word could come up among the first ten and be placed.
    const TCloudLayoutResult r = cloud.DisplayTheWords(TFixedWidthMeasurer(8, 16), true, 17);
    EXPECT_EQ(r.failures, 10);
    EXPECT_EQ(r.placed, 0);
    // Collecting reads the whole feed before placing anything: 17 items and the zero item that
    // ends them.
    EXPECT_EQ(feed.calls, 18);
}

TEST(WordCloudTest, CollectedWordsArePlacedHighestFirstOverTheirOwnRange) {
    // The zero-frequency item and the empty word sit among good ones: collecting has to pass over
    // both and still reach "mid".
    TWordFeed feed{{Item(u"low", 3, 1), Item(u"none", 0, 2), Item(u"high", 90, 3), Item(u"mid", 30, 4),
                    Item(u"", 50, 5)}};
    TWordCloud cloud(794, 1123, 2, 2147483647, feed.Function());
    const TCloudLayoutResult r = cloud.DisplayTheWords(TPointSizeMeasurer(), true, 5);
    EXPECT_EQ(feed.calls, 6);
    ASSERT_EQ(r.placed, 3);
    // The range comes from the words kept, 3..90, and replaces the constructor's. Under
    // 2..2147483647 even frequency 90 would have come out at about size 8. The dropped zero does
    // not lower the minimum.
    EXPECT_EQ(cloud.MinWordFreq(), 3);
    EXPECT_EQ(cloud.MaxWordFreq(), 90);
    const auto& w = cloud.Words();
    EXPECT_EQ(w[0].source_num, 3);
    EXPECT_EQ(w[0].font_size, 40);
    EXPECT_EQ(w[1].source_num, 4);
    EXPECT_EQ(w[2].source_num, 1);
    EXPECT_EQ(w[2].font_size, 8);
    // Without collecting, a zero item ends the words.
    feed.calls = 0;
    // Taken directly, "low" is placed and the zero frequency of "none" then ends the layout,
    // although "high" and "mid" follow.
    EXPECT_EQ(cloud.DisplayTheWords(TPointSizeMeasurer(), false, 5).placed, 1);
    EXPECT_EQ(feed.calls, 2);
}

TEST(WordCloudTest, TheLayoutYieldsOncePerWordAndStopsWhenAsked) {
    TWordFeed feed;
    for (int32_t i = 0; i < 40; ++i)
        feed.items.push_back(Item(u"w" + std::u16string(static_cast<size_t>(i % 5), u'o'), 100 - i, i + 1));
    int32_t yields = 0;
    // The hook is global and refers to a local counter, so it has to be removed before this test
    // returns.
    SetYieldHook([&] { ++yields; });
    {
        TWordCloud cloud(794, 1123, 2, 100, feed.Function());
        const TCloudLayoutResult r = cloud.DisplayTheWords(TPointSizeMeasurer(), false, 40);
        // Failed words are counted as well, so the sum shows that each of the 40 words was tried
        // and yielded once.
        EXPECT_EQ(r.placed + r.failures, 40);
        EXPECT_EQ(yields, 40);
    }
    yields = 0;
    feed.calls = 0;
    SetYieldHook([&] {
        // Panic mode is raised from inside the third yield. The layout notices it before starting
        // a fourth word, and the third still counts as placed.
        if (++yields == 3)
            SetPanicMode(2);
    });
    TWordCloud cloud(794, 1123, 2, 100, feed.Function());
    const TCloudLayoutResult r = cloud.DisplayTheWords(TPointSizeMeasurer(), false, 40);
    SetYieldHook({});
    // Panic mode is global as well; left at 2 it would stop the layouts of later tests.
    SetPanicMode(0);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.placed, 3);
}

TEST(WordCloudTest, MovingFromOneWordToAnotherPutsTheFirstBoxBack) {
    TWordFeed feed{{Item(u"time", 50, 7), Item(u"place", 20, 9)}};
    TWordCloud cloud(400, 600, 2, 50, feed.Function());
    cloud.shapefillcolour = 0xFFFF00;
    ASSERT_EQ(cloud.DisplayTheWords(TPointSizeMeasurer(), false, 2).placed, 2);
    TPixelBuffer pixels(400, 600, kWhite);
    pixels.PaintBoxes(cloud, kInk);
    const TCloudWord first = cloud.Words()[0];
    const TCloudWord second = cloud.Words()[1];
    const TDrawColour fill = DrawColourOf(cloud.shapefillcolour);
    ASSERT_EQ(fill, kFill);

    // Four pixels in is clear of the ink column at left + 2, so this pixel starts as background
    // and shows the fill.
    const TPixelPoint p1{first.box.left + 4, first.box.top + 4};
    EXPECT_EQ(cloud.ItemAt(pixels, p1.x, p1.y), 7);
    EXPECT_EQ(pixels.At(p1.x, p1.y), kFill);
    EXPECT_EQ(pixels.At(first.box.left + 2, first.box.top + 3), kInk) << "the word itself keeps its colour";
    EXPECT_EQ(cloud.SavedRect().left, first.box.left);
    EXPECT_EQ(pixels.At(second.box.left + 4, second.box.top + 4), kWhite);

    // The pointer goes straight from one word to the other without crossing empty page, so this
    // one call must restore the first box before it saves the second.
    EXPECT_EQ(cloud.ItemAt(pixels, second.box.left + 4, second.box.top + 4), 9);
    EXPECT_EQ(pixels.At(p1.x, p1.y), kWhite) << "the first box is put back";
    EXPECT_EQ(pixels.At(second.box.left + 4, second.box.top + 4), kFill);

    // A pixel outside every word: 0, and nothing stays highlighted.
    EXPECT_EQ(cloud.ItemAt(pixels, 1, 1), 0);
    EXPECT_EQ(pixels.At(second.box.left + 4, second.box.top + 4), kWhite);
    // SavedRect().left doubles as the flag for whether a highlight is showing.
    EXPECT_EQ(cloud.SavedRect().left, kNoHighlight);
    // Outside the page altogether.
    EXPECT_EQ(cloud.ItemAt(pixels, -3, 5), 0);
    // Rows run from 0 to 599, so 600 is the first one below the page.
    EXPECT_EQ(cloud.ItemAt(pixels, 5, 600), 0);
    // One restore came from moving to the second word and one from leaving it. The off-page calls
    // add none, since nothing was highlighted any more.
    EXPECT_EQ(pixels.restores, 2);
}

TEST(WordCloudTest, RoundBackgroundsHighlightNothingButStillAnswer) {
    for (uint8_t shape : {uint8_t{3}, uint8_t{4}}) {
        TWordFeed feed{{Item(u"time", 50, 7)}};
        TWordCloud cloud(400, 600, 2, 50, feed.Function());
        cloud.background = static_cast<TWordCloudBackground>(shape);
        cloud.shapefillcolour = 0xFFFF00;
        ASSERT_EQ(cloud.DisplayTheWords(TPointSizeMeasurer(), false, 1).placed, 1);
        TPixelBuffer pixels(400, 600, kWhite);
        const TCloudWord w = cloud.Words()[0];
        // The word is still found by its source number, but no colour is replaced, so the pixel
        // stays white.
        EXPECT_EQ(cloud.ItemAt(pixels, w.box.left + 5, w.box.top + 5), 7);
        EXPECT_EQ(pixels.replaces, 0);
        EXPECT_EQ(pixels.At(w.box.left + 5, w.box.top + 5), kWhite);
    }
}

TEST(WordCloudTest, TheFoundBoxCoversTheWordsBlocks) {
    // The hit test finds a word's blocks from any of them, also at its edges.
    TWordFeed feed{{Item(u"time", 50, 7), Item(u"place", 49, 9), Item(u"other", 48, 11)}};
    TWordCloud cloud(400, 600, 2, 50, feed.Function());
    cloud.background = TWordCloudBackground::Frame;
    ASSERT_EQ(cloud.DisplayTheWords(TPointSizeMeasurer(), false, 3).placed, 3);
    TPixelBuffer pixels(400, 600, kWhite);
    for (const TCloudWord& w : cloud.Words()) {
        // The third point lies outside the box, in the last pixel column of the next block. The
        // word owns one extra block to the right and below, so it must still be hit there.
        const TPixelPoint corners[] = {{w.box.left, w.box.top}, {w.box.right - 1, w.box.bottom - 1},
                                       {w.box.right + 3, w.box.top}};
        for (const TPixelPoint& p : corners) {
            EXPECT_EQ(cloud.ItemAt(pixels, p.x, p.y), w.source_num);
            // The extra block shows in the saved area too: a box from 160 to 240 across is saved
            // as 160 to 244.
            EXPECT_EQ(cloud.SavedRect(),
                      (TPixelRect{w.box.left, w.box.top, w.box.right + kCloudBlockPixels,
                                  w.box.bottom + kCloudBlockPixels}));
        }
    }
}

TEST(WordCloudTest, ThePageIsThePrintersAreaOrAnA4Page) {
    const TQBPrinter_rec printer = DefaultPrinterInfo();
    const TTextSize page = WordCloudPageSize(printer, 96);
    // Printer pixels are converted to screen pixels: 2400 at 300 per inch become 2400 * 96 / 300 =
    // 768. The literal 300 relies on the default printer having that resolution.
    EXPECT_EQ(page.width, (printer.printable_pixels(2) - printer.printable_pixels(0)) * 96 / 300);
    EXPECT_EQ(page.height, printer.printable_height() * 96 / 300);
    // A4 is 210 by 297 mm; at 96 pixels per inch that rounds to 794 by 1123.
    const TTextSize a4{794, 1123};
    EXPECT_EQ(WordCloudPageSize(TQBPrinter_rec{}, 96), a4) << "no printer";
    TQBPrinter_rec no_height = printer;
    // The vertical bounds are cleared along with the height, so no height can be worked out from
    // them. The width is still good, yet the whole page falls back to A4.
    no_height.Setprintable_height(0);
    no_height.Setprintable_pixels(1, 0);
    no_height.Setprintable_pixels(3, 0);
    EXPECT_EQ(WordCloudPageSize(no_height, 96), a4);
    TQBPrinter_rec no_resolution = printer;
    // The resolution is the divisor in the conversion, so zero has to be caught before dividing.
    no_resolution.Setpixels_per_inch(0);
    EXPECT_EQ(WordCloudPageSize(no_resolution, 96), a4);
}

TEST(WordCloudTest, TheCollectedListReadsInOrderThenZeros) {
    TWordFreqAndSourceNumList list;
    list.Add(Item(u"a", 1, 1));
    list.Add(Item(u"b", 3, 2));
    list.Add(Item(u"c", 3, 3));
    list.SortByFrequency();
    // "b" and "c" both have frequency 3 and must keep the order they were added in.
    EXPECT_EQ(list.GetNext().word, u"b");
    EXPECT_EQ(list.GetNext().word, u"c");
    EXPECT_EQ(list.GetNext().word, u"a");
    // Reading past the end gives a zero item, the same end mark that a layout expects from its
    // word source.
    EXPECT_EQ(list.GetNext().freq, 0);
    list.Clear();
    EXPECT_EQ(list.This(), 0);
    EXPECT_EQ(list.GetNext().freq, 0);
}

} // namespace
} // namespace phrasel
