#pragma once
// Drawing operations: what painting produces instead of pixels. A painter (a grid cell, a
// concordance line, a word cloud) appends operations to a TDrawingCanvas and measures text through
// a TTextMeasurer; the window replays the list with its toolkit's painter and measures with its
// font metrics, and tests compare the list (as a text dump) with a fixed-width measurer.
//
// Coordinates are pixels of the device, x to the right and y downwards. A rectangle holds the
// pixels left <= x < right and top <= y < bottom (right and bottom excluded); a line includes both
// of its ends. Colours are TDrawColour (0x00RRGGBB); the colours that records and settings store
// (TColor, 0x00BBGGRR) are converted by DrawColourOf where an operation is made, never before.
//
// Operations, in the order they are to be replayed:
//   Text        one line of text at (x, y), the top left of its box, in a look; clipped to a
//               rectangle when it has one
//   Rect        a rectangle, filled, framed (a one-pixel pen inside its edge) or both
//   Band        one band of a gradient: a rectangle filled in one colour, edge included
//   Line        a solid line of a width
//   DashedLine  a line of a width in a dash pattern
//   Ellipse     an ellipse (a circle) inside a rectangle, filled and framed
//   Polygon     a filled polygon (the sort arrow)
//   PushClip    later operations are clipped to a rectangle too, until the matching PopClip

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

// A colour of a drawing operation: red, green and blue in 0x00RRGGBB.
struct TDrawColour {
    uint32_t rgb = 0;

    static constexpr TDrawColour FromRGB(uint8_t r, uint8_t g, uint8_t b) {
        return TDrawColour{(static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b};
    }
    constexpr uint8_t Red() const { return static_cast<uint8_t>(rgb >> 16); }
    constexpr uint8_t Green() const { return static_cast<uint8_t>(rgb >> 8); }
    constexpr uint8_t Blue() const { return static_cast<uint8_t>(rgb); }
    bool operator==(const TDrawColour&) const = default;
};

// The stored form's "no colour" (a gradient given it is a plain fill in the other colour).
inline constexpr TColor kColourNone = 0x1FFFFFFF;

// A stored colour (0x00BBGGRR; the top byte is ignored) as a drawing colour.
constexpr TDrawColour DrawColourOf(TColor stored) {
    return TDrawColour::FromRGB(static_cast<uint8_t>(stored), static_cast<uint8_t>(stored >> 8),
                                static_cast<uint8_t>(stored >> 16));
}

// A position or length in pixels: rounded to the nearest integer, ties to the even one.
inline int32_t RoundToPixel(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// A rectangle of pixels (right and bottom excluded).
struct TPixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const TPixelRect&) const = default;
};

struct TPixelPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPixelPoint&) const = default;
};

// A font: typeface, point size and style.
struct TDrawFont {
    UnicodeString name = u"DejaVu Sans";
    int32_t size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool operator==(const TDrawFont&) const = default;
};

// The font with the style of stored typeface flags (2 bold, 4 italic, 8 underline, 16 strikeout).
TDrawFont WithTypeface(TDrawFont font, uint8_t typeface);

// How a run of text looks: its font, its colour and, when it has one, the colour of its box.
struct TTextLook {
    TDrawFont font;
    TDrawColour colour;
    std::optional<TDrawColour> background;
    bool operator==(const TTextLook&) const = default;
};

// Dash patterns: kDashes 5 pixels on and 5 off with flat ends; kDashDotDot a dash and two dots.
enum class TDashStyle : uint8_t { kDashes = 0, kDashDotDot = 1 };

struct TTextOp {
    int32_t x = 0;
    int32_t y = 0;
    UnicodeString text;
    TTextLook look;
    std::optional<TPixelRect> clip;
    bool operator==(const TTextOp&) const = default;
};
struct TRectOp {
    TPixelRect rect;
    std::optional<TDrawColour> fill;
    std::optional<TDrawColour> frame;
    bool operator==(const TRectOp&) const = default;
};
struct TBandOp {
    TPixelRect rect;
    TDrawColour colour;
    bool operator==(const TBandOp&) const = default;
};
struct TLineOp {
    TPixelPoint from;
    TPixelPoint to;
    TDrawColour colour;
    int32_t width = 1;
    bool operator==(const TLineOp&) const = default;
};
struct TDashedLineOp {
    TPixelPoint from;
    TPixelPoint to;
    TDrawColour colour;
    int32_t width = 1;
    TDashStyle style = TDashStyle::kDashes;
    bool operator==(const TDashedLineOp&) const = default;
};
struct TEllipseOp {
    TPixelRect rect;
    TDrawColour frame;
    std::optional<TDrawColour> fill;
    bool operator==(const TEllipseOp&) const = default;
};
struct TPolygonOp {
    std::vector<TPixelPoint> points;
    TDrawColour frame;
    TDrawColour fill;
    bool operator==(const TPolygonOp&) const = default;
};
struct TPushClipOp {
    TPixelRect rect;
    bool operator==(const TPushClipOp&) const = default;
};
struct TPopClipOp {
    bool operator==(const TPopClipOp&) const = default;
};

using TDrawOp = std::variant<TTextOp, TRectOp, TBandOp, TLineOp, TDashedLineOp, TEllipseOp, TPolygonOp,
                             TPushClipOp, TPopClipOp>;

// One operation as a line of text, e.g.
//   text 10,2 "abc" DejaVu Sans 10 b #000000 on #FFFFFF clip 0,0-100,20
//   rect 0,0-10,20 fill #FFFFFF frame #0000FF
//   band 0,0-100,1 #E0E0E0
//   line 0,0-0,19 #606060 w1
//   dashed 0,9-99,9 #C0C0C0 w1 dash-dot-dot
//   ellipse 8,8-14,14 #FF0000 fill #FF0000
//   polygon 87,15 93,15 90,20 #FF0000 fill #FF0000
//   clip 0,0-100,20 / unclip
// (rectangles as left,top-right,bottom; text styles b i u s; sizes in points).
std::string DescribeDrawOp(const TDrawOp& op);

// The size of a text in pixels.
struct TTextSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const TTextSize&) const = default;
};

// Measures text as the device will draw it.
class TTextMeasurer {
public:
    virtual ~TTextMeasurer() = default;
    virtual TTextSize Measure(const TDrawFont& font, UnicodeStringView text) const = 0;
};

// Every UTF-16 code unit char_width pixels wide, every text height pixels high, whatever the font
// (tests; also the measurer of a headless run).
class TFixedWidthMeasurer : public TTextMeasurer {
public:
    explicit TFixedWidthMeasurer(int32_t char_width = 8, int32_t height = 16)
        : fCharWidth(char_width), fHeight(height) {}
    TTextSize Measure(const TDrawFont& font, UnicodeStringView text) const override;

private:
    int32_t fCharWidth;
    int32_t fHeight;
};

// The surface a painter draws on: the operations so far, the measurer and the current font (the
// font text is measured in when a painter asks without naming one). Not copyable; a painter
// receives it by reference and never keeps it.
class TDrawingCanvas {
public:
    explicit TDrawingCanvas(const TTextMeasurer& measurer) : fMeasurer(&measurer) {}
    TDrawingCanvas(const TDrawingCanvas&) = delete;
    TDrawingCanvas& operator=(const TDrawingCanvas&) = delete;

    TDrawFont font;

    TTextSize TextSize(UnicodeStringView text) const { return fMeasurer->Measure(font, text); }
    TTextSize TextSize(const TDrawFont& f, UnicodeStringView text) const { return fMeasurer->Measure(f, text); }
    const TTextMeasurer& Measurer() const { return *fMeasurer; }

    void Text(int32_t x, int32_t y, UnicodeStringView text, const TTextLook& look,
              std::optional<TPixelRect> clip = std::nullopt);
    void FillRect(const TPixelRect& rect, TDrawColour colour) { fOps.emplace_back(TRectOp{rect, colour, {}}); }
    // Filled with fill and framed with frame.
    void Rectangle(const TPixelRect& rect, TDrawColour frame, TDrawColour fill) {
        fOps.emplace_back(TRectOp{rect, fill, frame});
    }
    void Band(const TPixelRect& rect, TDrawColour colour) { fOps.emplace_back(TBandOp{rect, colour}); }
    void Line(TPixelPoint from, TPixelPoint to, TDrawColour colour, int32_t width = 1) {
        fOps.emplace_back(TLineOp{from, to, colour, width});
    }
    void DashedLine(TPixelPoint from, TPixelPoint to, TDrawColour colour, TDashStyle style, int32_t width = 1) {
        fOps.emplace_back(TDashedLineOp{from, to, colour, width, style});
    }
    void Ellipse(const TPixelRect& rect, TDrawColour frame, std::optional<TDrawColour> fill) {
        fOps.emplace_back(TEllipseOp{rect, frame, fill});
    }
    void Polygon(std::vector<TPixelPoint> points, TDrawColour frame, TDrawColour fill) {
        fOps.emplace_back(TPolygonOp{std::move(points), frame, fill});
    }
    void PushClip(const TPixelRect& rect) {
        fOps.emplace_back(TPushClipOp{rect});
        ++fClipDepth;
    }
    // Ignored when no clip is pushed.
    void PopClip();
    int32_t ClipDepth() const { return fClipDepth; }

    const std::vector<TDrawOp>& Ops() const { return fOps; }
    // Forgets the operations (the font stays).
    void Clear() {
        fOps.clear();
        fClipDepth = 0;
    }
    // DescribeDrawOp of every operation, one a line.
    std::string Dump() const;

private:
    const TTextMeasurer* fMeasurer;
    std::vector<TDrawOp> fOps;
    int32_t fClipDepth = 0;
};

// Fills rect with a gradient from first to second (stored colours; kColourNone is no colour) in at
// most bands bands, horizontal ones running left to right, else top to bottom: the extent (width or
// height less one) is cut into n = min(bands, extent) steps, at least one, and n + 1 bands are
// drawn, band k in first + round(k x (second - first) / n) per component, from trunc(k x step) and
// trunc(step + 1) long, cut at the rectangle's edge. A rectangle with top = bottom gets nothing; top
// and bottom are swapped when reversed. When either colour is none the rectangle is filled with
// the other (with first when both are).
void DrawGradientBands(TDrawingCanvas& canvas, TColor first, TColor second, bool horizontal, TPixelRect rect,
                       int32_t bands);

// A filled triangle, pen and fill in colour, width across (half := width div 2) and height high,
// centred on point.x from point.y down: pointing down (x - half, y), (x + half, y), (x, y + height);
// pointing up (x - half, y + height), (x + half, y + height), (x, y).
void DrawSortArrow(TDrawingCanvas& canvas, TDrawColour colour, TPixelPoint point, int32_t height, int32_t width,
                   bool pointing_down);

} // namespace phrasel
