// The word cloud's layout and hit test (see word_cloud.h).

#include "grid/word_cloud.h"

#include <algorithm>
#include <cmath>

#include "grid/output_helpers.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// The blocks kept free along each edge of the page.
constexpr int32_t kEdgeBlocks = 3;
// Each ring is this many blocks wider and has this many more points than the one before.
constexpr int32_t kRingStep = 5;
// Both steps grow together, so a ring has twice as many points as its radius in blocks: 10 at
// radius 5, 20 at radius 10.
constexpr int32_t kRingPointsStep = 10;
// What a circle is sized on: a short word of wide letters, with the blanks every word gets.
constexpr UnicodeStringView kCircleReferenceWord = u" MMM ";

// Rounds up, for a positive b: 17 over 8 gives (17 + 7) / 8 = 3. A zero or negative a gives 0.
int32_t CeilDiv(int32_t a, int32_t b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

} // namespace

// The position advances past the end too: three calls on a list of two words leave This() at 3,
// and only Clear() brings it back. Sorting and operator[] do not move it.
TWordFreqAndSourceNum TWordFreqAndSourceNumList::GetNext() {
    if (fThis < 0 || fThis >= Count()) {
        ++fThis;
        return {};
    }
    return fItems[static_cast<size_t>(fThis++)];
}

void TWordFreqAndSourceNumList::SortByFrequency() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const TWordFreqAndSourceNum& a, const TWordFreqAndSourceNum& b) { return a.freq > b.freq; });
}

// The frequencies are set first because SetPictureSize derives the multiplier from them.
TWordCloud::TWordCloud(int32_t Ahoriz_size, int32_t Avert_size, int32_t Amin_freq, int32_t Amax_freq,
                       TWordCloudWordGetNext AOnWordCloudWordGetNext)
    : min_freq(Amin_freq), max_freq(Amax_freq), fOnWordCloudWordGetNext(std::move(AOnWordCloudWordGetNext)) {
    SetPictureSize(Ahoriz_size, Avert_size);
}

// Negative sizes count as 0. ComputeDerived must come before Clear, which sizes the grid from the
// block counts.
void TWordCloud::SetPictureSize(int32_t Ahoriz_size, int32_t Avert_size) {
    horiz_pixels = std::max(0, Ahoriz_size);
    vert_pixels = std::max(0, Avert_size);
    ComputeDerived();
    Clear();
}

// Division drops a partial block at the right and bottom: 803 pixels make 200 blocks. The grid is
// not resized here, so a change of the block counts must be followed by Clear.
void TWordCloud::ComputeDerived() {
    blocks_horiz = horiz_pixels / kCloudBlockPixels;
    blocks_vert = vert_pixels / kCloudBlockPixels;
    midblock = {blocks_horiz / 2, blocks_vert / 2};
    midpixel = {horiz_pixels / 2, vert_pixels / 2};
    // In 64 bits: the highest frequency starts as the largest 32-bit integer.
    const int64_t range = std::max<int64_t>(1, static_cast<int64_t>(max_freq) - min_freq);
    // Points per unit of frequency: frequencies 5 to 21 give 32 / 16 = 2. The floor of 1 on the
    // range avoids a division by zero when both frequencies are equal.
    multiplier = static_cast<float>(max_font_size - min_font_size) / static_cast<float>(range);
}

// Forgets the highlight without restoring its pixels; TryToClearAnyHighlightedRect does that, and
// must run before this if the picture is to be kept.
void TWordCloud::Clear() {
    saved_rect = {kNoHighlight, 0, 0, 0};
    occupied.assign(static_cast<size_t>(blocks_horiz) * static_cast<size_t>(blocks_vert), 0);
    fWords.clear();
}

// Words already placed keep their font size; the new range counts from the next layout on.
void TWordCloud::SetMinWordFreq(int32_t v) {
    min_freq = v;
    ComputeDerived();
}

void TWordCloud::SetMaxWordFreq(int32_t v) {
    max_freq = v;
    ComputeDerived();
}

// With frequencies 5 to 21, a frequency of 12 gives 8 + 7 x 2 = 22 points. The clamp is done in
// double, before the cast, because steps can exceed what 32 bits hold.
int32_t TWordCloud::FontSizeOf(int32_t freq) const {
    const double steps = static_cast<double>(static_cast<int64_t>(freq) - min_freq) * multiplier;
    const double size = min_font_size + std::nearbyint(steps);
    // A frequency below the lowest (or above the highest) would give a size outside the range.
    return static_cast<int32_t>(std::clamp(size, static_cast<double>(min_font_size),
                                           static_cast<double>(max_font_size)));
}

TDrawFont TWordCloud::FontOf(const TCloudWord& word) const {
    TDrawFont font;
    font.name = font_name;
    font.size = word.font_size;
    return font;
}

// The checked way to read the grid; BlockAt does no range check, so code calling it must have
// tested the block first.
int32_t TWordCloud::Occupied(int32_t bx, int32_t by) const {
    if (bx < 0 || by < 0 || bx >= blocks_horiz || by >= blocks_vert)
        return 0;
    return BlockAt(bx, by);
}

TCloudLayoutResult TWordCloud::DisplayTheWords(const TTextMeasurer& measurer, bool ResortAfterLoading,
                                               int32_t ATotalCount) {
    Clear();
    TCloudLayoutResult result;
    const TLongWorkScope work;
    if (!fOnWordCloudWordGetNext)
        return result;
    auto place = [&](const TWordFreqAndSourceNum& item) {
        // The number passed counts placed words only, so a word that fails does not use up a turn:
        // with alternating directions, the next word tries the same direction again.
        if (PlaceWord(measurer, item, result.placed + 1))
            ++result.placed;
        else
            ++result.failures;
        // One turn of the message loop per word, not per block tested.
        MyYieldProcess();
        // Tested after the word has been counted; the loops below see the flag before they take
        // another.
        if (panic_mode() > 0)
            result.stopped = true;
    };
    if (ResortAfterLoading) {
        TWordFreqAndSourceNumList kept;
        int32_t lowest = 0;
        int32_t highest = 0;
        // The counter has 64 bits so that adding to the largest 32-bit total cannot overflow.
        // Unlike the unsorted run below, an empty item is skipped here and does not end the
        // collecting.
        for (int64_t i = 0; i <= static_cast<int64_t>(std::max(0, ATotalCount)); ++i) {
            TWordFreqAndSourceNum item = fOnWordCloudWordGetNext();
            if (item.freq <= 0 || item.word.empty())
                continue;
            // The count test makes the first kept word set both limits, whatever their starting 0;
            // it therefore has to come before Add.
            if (kept.Count() == 0 || item.freq < lowest)
                lowest = item.freq;
            if (kept.Count() == 0 || item.freq > highest)
                highest = item.freq;
            kept.Add(std::move(item));
        }
        // The limits must be known before the first word is placed, since its font size depends on
        // them. With nothing kept, the earlier limits stay.
        if (kept.Count() > 0) {
            min_freq = lowest;
            max_freq = highest;
            ComputeDerived();
        }
        kept.SortByFrequency();
        for (int32_t i = 0; i < kept.Count() && result.failures < kCloudMaxFailures && !result.stopped; ++i)
            place(kept[i]);
        return result;
    }
    // Here sizes come from the limits already set, and a frequency outside them gets the smallest
    // or largest size. The order of arrival decides which word gets the centre.
    while (result.failures < kCloudMaxFailures && !result.stopped) {
        const TWordFreqAndSourceNum item = fOnWordCloudWordGetNext();
        if (item.freq <= 0 || item.word.empty())
            break;
        place(item);
    }
    return result;
}

// hw and hh are half sizes in blocks around the centre block, so hw 5 and hh 2 test 11 x 5 blocks.
// The edge test comes first because it keeps BlockAt inside the grid.
bool TWordCloud::Fits(TPixelPoint c, int32_t hw, int32_t hh) const {
    if (c.x - hw < kEdgeBlocks || c.y - hh < kEdgeBlocks || c.x + hw > blocks_horiz - kEdgeBlocks ||
        c.y + hh > blocks_vert - kEdgeBlocks)
        return false;
    for (int32_t by = c.y - hh; by <= c.y + hh; ++by)
        for (int32_t bx = c.x - hw; bx <= c.x + hw; ++bx)
            if (BlockAt(bx, by) != 0)
                return false;
    return true;
}

// Tries the centre, then ring after ring outwards, and returns the first centre whose whole box is
// free. It changes nothing; PlaceWord marks the blocks.
std::optional<TPixelPoint> TWordCloud::FindPlace(int32_t hw, int32_t hh) const {
    if (Fits(midblock, hw, hh))
        return midblock;
    std::vector<TPixelPoint> candidates;
    for (int32_t radius = kRingStep, count = kRingPointsStep;; radius += kRingStep, count += kRingPointsStep) {
        candidates.clear();
        bool any_outside = false;
        for (int32_t i = 0; i <= count; ++i) {
            const TPixelPoint p = RingPoint(i, count, radius, midblock);
            if (p.x + hw >= blocks_horiz - kEdgeBlocks || p.x - hw < kEdgeBlocks ||
                p.y + hh >= blocks_vert - kEdgeBlocks || p.y - hh < kEdgeBlocks) {
                any_outside = true;
                continue;
            }
            // A cheap first sieve on the centre block alone; Fits tests the full box later, for
            // the points that remain.
            if (BlockAt(p.x, p.y) == 0)
                candidates.push_back(p);
        }
        // No free centre on this ring. If part of it already crosses the edge the search gives up;
        // if it lies wholly inside, the points are merely covered and a wider ring may still have
        // room.
        if (candidates.empty()) {
            if (any_outside)
                return std::nullopt;
            continue;
        }
        for (const TPixelPoint& c : candidates)
            if (Fits(c, hw, hh))
                return c;
        // Every point of a ring this wide lies outside the page: nothing further can fit.
        if (radius > 2 * (blocks_horiz + blocks_vert))
            return std::nullopt;
    }
}

// Sizes the word, finds it a place and records it. The grid and fWords change only once a place is
// found, so a failure leaves no trace.
bool TWordCloud::PlaceWord(const TTextMeasurer& measurer, const TWordFreqAndSourceNum& item, int32_t k) {
    TCloudWord word;
    word.text = u" " + item.word + u" ";
    word.source_num = item.source_num;
    word.freq = item.freq;
    word.font_size = FontSizeOf(item.freq);
    // Alternating overrides words_vertical and makes the odd words, starting with the first,
    // vertical.
    word.vertical = words_alternately_vertical ? k % 2 == 1 : words_vertical;
    // A circle's size follows the frequency: it is as wide as a short reference word at the
    // frequency's size, and a longer word is set smaller (down to the least size) to fit it.
    int32_t circle = 0;
    if (background == TWordCloudBackground::Circle) {
        circle = measurer.Measure(FontOf(word), kCircleReferenceWord).width;
        // The circle's width stays as measured at the full size while the font shrinks one point
        // per pass. At the least size the loop ends even if the text is still wider.
        while (word.font_size > min_font_size && measurer.Measure(FontOf(word), word.text).width > circle)
            --word.font_size;
    }
    const TTextSize measured = measurer.Measure(FontOf(word), word.text);
    int32_t w = measured.width;
    int32_t h = measured.height;
    if (word.vertical)
        std::swap(w, h);
    word.size = {w, h};
    const bool shaped = background >= TWordCloudBackground::Frame && background <= TWordCloudBackground::Ellipse;
    // Half the size in blocks, rounded up: a width of 50 pixels gives 50 / 8, so 7, or 8 with the
    // extra block that leaves room for a shape.
    int32_t hw = CeilDiv(w, 2 * kCloudBlockPixels) + (shaped ? 1 : 0);
    int32_t hh = CeilDiv(h, 2 * kCloudBlockPixels) + (shaped ? 1 : 0);
    // A circle is drawn round the box made square: the square is what the word occupies, so that
    // no circle crosses another word.
    if (background == TWordCloudBackground::Circle)
        hw = hh = std::max({hw, hh, CeilDiv(circle, 2 * kCloudBlockPixels)});
    const std::optional<TPixelPoint> place = FindPlace(hw, hh);
    if (!place)
        return false;
    const TPixelPoint c = *place;
    // Both ends are included, so hw 7 marks 15 blocks. As 0 means free, only a non-zero source
    // number reserves the room and can be found by ItemAt.
    for (int32_t by = c.y - hh; by <= c.y + hh; ++by)
        for (int32_t bx = c.x - hw; bx <= c.x + hw; ++bx)
            Block(bx, by) = item.source_num;
    word.midblock = c;
    // The box runs between the outer block corners, 2 x hw blocks wide: 56 pixels for hw 7, one
    // block less than what was marked. The spare block separates it from a neighbour.
    word.box = {(c.x - hw) * kCloudBlockPixels, (c.y - hh) * kCloudBlockPixels, (c.x + hw) * kCloudBlockPixels,
                (c.y + hh) * kCloudBlockPixels};
    // Centres the text in the box: 50 pixels in 56 leave 3 on the left. Rounding up the half sizes
    // keeps both offsets from being negative.
    const int32_t dx = (word.box.Width() - w) / 2;
    const int32_t dy = (word.box.Height() - h) / 2;
    word.origin = word.vertical ? TPixelPoint{word.box.left + dx + w, word.box.top + dy}
                                : TPixelPoint{word.box.left + dx, word.box.top + dy};
    fWords.push_back(std::move(word));
    return true;
}

void TWordCloud::TryToClearAnyHighlightedRect(TWordCloudPixels& pixels) {
    if (saved_rect.left == kNoHighlight)
        return;
    pixels.RestoreSavedArea(saved_rect);
    saved_rect = {kNoHighlight, 0, 0, 0};
}

// The old highlight is put back even when the point hits nothing. Negative coordinates are refused
// before dividing, because -3 / 4 is 0 and would hit the first block.
int32_t TWordCloud::ItemAt(TWordCloudPixels& pixels, int32_t x, int32_t y) {
    TryToClearAnyHighlightedRect(pixels);
    if (x < 0 || y < 0)
        return 0;
    const int32_t bx = x / kCloudBlockPixels;
    const int32_t by = y / kCloudBlockPixels;
    if (bx >= blocks_horiz || by >= blocks_vert)
        return 0;
    const int32_t v = BlockAt(bx, by);
    if (v == 0)
        return 0;
    // Widens along the hit row first, then moves up and down while both end columns still hold the
    // number. Testing the ends is enough because a word marks a solid rectangle.
    int32_t left = bx;
    int32_t right = bx;
    while (left > 0 && BlockAt(left - 1, by) == v)
        --left;
    while (right + 1 < blocks_horiz && BlockAt(right + 1, by) == v)
        ++right;
    int32_t top = by;
    int32_t bottom = by;
    while (top > 0 && BlockAt(left, top - 1) == v && BlockAt(right, top - 1) == v)
        --top;
    while (bottom + 1 < blocks_vert && BlockAt(left, bottom + 1) == v && BlockAt(right, bottom + 1) == v)
        ++bottom;
    // The + 1 makes the right and bottom edges exclusive, so 15 marked blocks give 60 pixels.
    saved_rect = {left * kCloudBlockPixels, top * kCloudBlockPixels, (right + 1) * kCloudBlockPixels,
                  (bottom + 1) * kCloudBlockPixels};
    // Must precede the recolouring, or the fill colour would be what gets restored.
    pixels.SaveArea(saved_rect);
    // Round shapes are not coloured in: the fill would spill out of them into the box's corners.
    if (background < TWordCloudBackground::Circle)
        pixels.ReplaceColour(saved_rect, DrawColourOf(scrollbox_background_colour), DrawColourOf(shapefillcolour));
    return v;
}

// Without a usable printer area, A4 at 96 pixels per inch comes to 794 x 1123. A screen resolution
// of 0 or less is taken as 96.
TTextSize WordCloudPageSize(const TQBPrinter_rec& printer, int32_t screen_pixels_per_inch) {
    const int32_t screen = screen_pixels_per_inch > 0 ? screen_pixels_per_inch : 96;
    const int32_t ppi = printer.pixels_per_inch();
    const int32_t width = printer.printable_pixels(2) - printer.printable_pixels(0);
    const int32_t height = printer.printable_height() > 0 ? printer.printable_height()
                                                          : printer.printable_pixels(3) - printer.printable_pixels(1);
    if (ppi <= 0 || width <= 0 || height <= 0) {
        constexpr double kA4WidthMm = 210.0;
        constexpr double kA4HeightMm = 297.0;
        return {static_cast<int32_t>(std::lround(kA4WidthMm / 25.4 * screen)),
                static_cast<int32_t>(std::lround(kA4HeightMm / 25.4 * screen))};
    }
    // Multiplied in 64 bits before dividing, to keep precision without overflow: 4800 printer
    // pixels at 600 per inch become 768 at 96.
    return {static_cast<int32_t>(static_cast<int64_t>(width) * screen / ppi),
            static_cast<int32_t>(static_cast<int64_t>(height) * screen / ppi)};
}

// At 96 pixels per inch 12 points are 16 pixels, so four code units measure 38.4 x 19.2, rounded
// up to 39 x 20.
TTextSize TPointSizeMeasurer::Measure(const TDrawFont& font, UnicodeStringView text) const {
    const double pixels = font.size * static_cast<double>(fPixelsPerInch) / 72.0;
    return {static_cast<int32_t>(std::ceil(static_cast<double>(text.size()) * pixels * 0.6)),
            static_cast<int32_t>(std::ceil(pixels * 1.2))};
}

} // namespace phrasel
