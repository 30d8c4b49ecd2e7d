#pragma once
// The word cloud without a toolkit: a list's words laid out on a picture the size of a printed
// page, each in a font size that grows with its frequency (8 to 40 points), the most frequent
// first, each as near the centre as it fits, on rings of growing radius over a grid of 4-pixel
// blocks that records which word covers each block. The window (ui/) measures text through a
// TTextMeasurer, paints the placed words and keeps the picture's pixels; the hit test answers
// which word lies under a point and tells the window which box to highlight or put back through
// a TWordCloudPixels port.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "framework/result_list_parts.h"
#include "grid/drawing_ops.h"
#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

// The next word of a cloud; an empty word or a frequency of 0 means no more.
using TWordCloudWordGetNext = std::function<TWordFreqAndSourceNum()>;

// The words of a cloud collected before they are placed; this is the read position.
class TWordFreqAndSourceNumList {
public:
    void Add(TWordFreqAndSourceNum item) { fItems.push_back(std::move(item)); }
    // Forgets the words; the read position goes back to 0.
    void Clear() {
        fItems.clear();
        fThis = 0;
    }
    // The word at the read position (all zero past the end); the position advances.
    TWordFreqAndSourceNum GetNext();
    // Highest frequency first; equal frequencies keep their order.
    void SortByFrequency();
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    const TWordFreqAndSourceNum& operator[](int32_t i) const { return fItems.at(static_cast<size_t>(i)); }
    int32_t This() const { return fThis; }

private:
    std::vector<TWordFreqAndSourceNum> fItems;
    int32_t fThis = 0;
};

// The shape drawn behind each word (the word-cloud settings' first byte).
enum class TWordCloudBackground : uint8_t { None = 0, Frame = 1, RoundedRect = 2, Circle = 3, Ellipse = 4 };

inline constexpr int32_t kCloudBlockPixels = 4;
inline constexpr int32_t kCloudMinFontSize = 8;
inline constexpr int32_t kCloudMaxFontSize = 40;
// The layout gives up after this many words that found no place.
inline constexpr int32_t kCloudMaxFailures = 10;
// A box left of every column: nothing is highlighted.
inline constexpr int32_t kNoHighlight = std::numeric_limits<int32_t>::max();

// One word as placed: its text (the word between blanks), font, where it is written, its box.
struct TCloudWord {
    UnicodeString text;
    int32_t source_num = 0;
    int32_t freq = 0;
    int32_t font_size = kCloudMinFontSize;
    bool vertical = false; // written a quarter turn clockwise
    TTextSize size;        // the text's size as written (width and height swapped when vertical)
    TPixelRect box;        // in pixels, its sides multiples of 8; square behind a circle
    TPixelPoint origin;    // the top left of the unrotated text; for a vertical word the top right
    TPixelPoint midblock;  // the block it is centred on
};

// What laying out the words came to.
struct TCloudLayoutResult {
    int32_t placed = 0;
    int32_t failures = 0;
    bool stopped = false; // the user stopped the run
};

// What the hit test asks of the picture: keep the pixels of a box, put them back, and turn every
// pixel of one colour in the box into another.
class TWordCloudPixels {
public:
    virtual ~TWordCloudPixels() = default;
    virtual void SaveArea(const TPixelRect& rect) = 0;
    virtual void RestoreSavedArea(const TPixelRect& rect) = 0;
    virtual void ReplaceColour(const TPixelRect& rect, TDrawColour from, TDrawColour to) = 0;
};

class TWordCloud {
public:
    TWordCloud(int32_t Ahoriz_size, int32_t Avert_size, int32_t Amin_freq, int32_t Amax_freq,
               TWordCloudWordGetNext AOnWordCloudWordGetNext);

    // Nothing highlighted, every block free, no word placed.
    void Clear();

    // The page's size changes: the derived values and a new, empty grid of blocks.
    void SetPictureSize(int32_t Ahoriz_size, int32_t Avert_size);

    int32_t MinWordFreq() const { return min_freq; }
    void SetMinWordFreq(int32_t v);
    int32_t MaxWordFreq() const { return max_freq; }
    void SetMaxWordFreq(int32_t v);
    const TWordCloudWordGetNext& OnWordCloudWordGetNext() const { return fOnWordCloudWordGetNext; }
    void SetOnWordCloudWordGetNext(TWordCloudWordGetNext f) { fOnWordCloudWordGetNext = std::move(f); }

    // The size of a word of that frequency: min_font_size + round((freq - min) x multiplier),
    // kept within 8 to 40 also for frequencies outside min .. max.
    int32_t FontSizeOf(int32_t freq) const;

    // Lays out every word: with ResortAfterLoading the next-word function is asked
    // ATotalCount + 1 times, the words above frequency 0 collected, the lowest and highest of their
    // frequencies become MinWordFreq and MaxWordFreq and the words are placed highest first;
    // without, the words are placed as they come until one of frequency 0 or an empty word.
    // Either way the layout ends after kCloudMaxFailures words that found no place, or when the
    // user stops the run; it yields once per word.
    TCloudLayoutResult DisplayTheWords(const TTextMeasurer& measurer, bool ResortAfterLoading, int32_t ATotalCount);

    // The source number of the word at pixel (x, y), 0 when none. Any box highlighted before is
    // put back first; the word's box is saved and, unless the background is a circle, an ellipse
    // or beyond, its background colour is turned into the fill colour.
    int32_t ItemAt(TWordCloudPixels& pixels, int32_t x, int32_t y);
    // Puts back the pixels under the highlighted box, if any.
    void TryToClearAnyHighlightedRect(TWordCloudPixels& pixels);

    // The frame round the page: from (1, 1) to (horiz_pixels - 1, vert_pixels - 1).
    TPixelRect FramingRect() const { return {1, 1, horiz_pixels - 1, vert_pixels - 1}; }
    // The font of a placed word (the cloud's face name at the word's size).
    TDrawFont FontOf(const TCloudWord& word) const;

    const std::vector<TCloudWord>& Words() const { return fWords; }
    // The block's value: 0 free, else the source number of the word over it; 0 outside.
    int32_t Occupied(int32_t bx, int32_t by) const;
    int32_t BlocksHoriz() const { return blocks_horiz; }
    int32_t BlocksVert() const { return blocks_vert; }
    TPixelPoint MidBlock() const { return midblock; }
    TPixelPoint MidPixel() const { return midpixel; }
    float Multiplier() const { return multiplier; }
    // The highlighted box; its left is kNoHighlight when none.
    const TPixelRect& SavedRect() const { return saved_rect; }

    TColor pencolour = 0x000000;
    TColor scrollbox_background_colour = 0xFFFFFF;
    TColor wordcolour = 0x000000;
    TColor shapefillcolour = 0xFFFFFF;
    int32_t horiz_pixels = 0;
    int32_t vert_pixels = 0;
    TWordCloudBackground background = TWordCloudBackground::None;
    bool words_vertical = false;
    bool words_alternately_vertical = false;
    UnicodeString font_name = u"DejaVu Sans";

private:
    void ComputeDerived();
    // Places one word as the k-th; false when it found no place.
    bool PlaceWord(const TTextMeasurer& measurer, const TWordFreqAndSourceNum& item, int32_t k);
    std::optional<TPixelPoint> FindPlace(int32_t hw, int32_t hh) const;
    bool Fits(TPixelPoint c, int32_t hw, int32_t hh) const;
    int32_t& Block(int32_t bx, int32_t by) {
        return occupied[static_cast<size_t>(by) * static_cast<size_t>(blocks_horiz) + static_cast<size_t>(bx)];
    }
    int32_t BlockAt(int32_t bx, int32_t by) const {
        return occupied[static_cast<size_t>(by) * static_cast<size_t>(blocks_horiz) + static_cast<size_t>(bx)];
    }

    std::vector<int32_t> occupied; // blocks_horiz x blocks_vert, row by row
    std::vector<TCloudWord> fWords;
    float multiplier = 0;
    int32_t min_freq = 0;
    int32_t max_freq = 0;
    int32_t max_font_size = kCloudMaxFontSize;
    int32_t min_font_size = kCloudMinFontSize;
    int32_t blocks_horiz = 0;
    int32_t blocks_vert = 0;
    TPixelPoint midblock;
    TPixelPoint midpixel;
    TPixelRect saved_rect{kNoHighlight, 0, 0, 0};
    TWordCloudWordGetNext fOnWordCloudWordGetNext;
};

// The size of the cloud's picture in screen pixels: the printer's page area (printer pixels over
// the printer's pixels per inch) at the screen's pixels per inch; an A4 page (210 x 297 mm) when
// the record names no printer, a page of no height or no resolution.
TTextSize WordCloudPageSize(const TQBPrinter_rec& printer, int32_t screen_pixels_per_inch);

// A headless measurer for clouds: each UTF-16 code unit 0.6 of the font's size wide and every line
// 1.2 of it high, in points at the given pixels per inch (tests, benchmarks, runs without a screen).
class TPointSizeMeasurer : public TTextMeasurer {
public:
    explicit TPointSizeMeasurer(int32_t pixels_per_inch = 96) : fPixelsPerInch(pixels_per_inch) {}
    TTextSize Measure(const TDrawFont& font, UnicodeStringView text) const override;

private:
    int32_t fPixelsPerInch;
};

} // namespace phrasel
