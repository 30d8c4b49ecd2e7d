/*
 * Records what a painter draws as a list of operations and turns that list into text that can be
 * compared. Canvas calls append to one list, fOps, in drawing order; Dump walks it and hands each
 * operation to DescribeDrawOp, which picks the matching TDescriber overload. The gradient and
 * arrow helpers work out pixel geometry and then draw through the canvas's public calls, so their
 * results land in the same list.
 */
#include "grid/drawing_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/codepage.h"

namespace phrasel {

namespace {

// The buffer fits exactly the #, six digits and the closing zero. The mask holds the number to six
// digits, since rgb is a full 32-bit field.
std::string Hex(TDrawColour c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c.rgb & 0xFFFFFF));
    return buf;
}

std::string Num(int32_t n) {
    return std::to_string(n);
}

std::string Point(TPixelPoint p) {
    return Num(p.x) + "," + Num(p.y);
}

std::string Rect(const TPixelRect& r) {
    return Num(r.left) + "," + Num(r.top) + "-" + Num(r.right) + "," + Num(r.bottom);
}

std::string Utf8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

std::string FontText(const TDrawFont& f) {
    std::string s = Utf8(f.name) + " " + Num(f.size);
    std::string style;
    if (f.bold)
        style += 'b';
    if (f.italic)
        style += 'i';
    if (f.underline)
        style += 'u';
    if (f.strikeout)
        style += 's';
    if (!style.empty())
        s += " " + style;
    return s;
}

// std::visit needs an overload here for every alternative of TDrawOp, so a type added to the
// variant stops the build until it is described. Optional parts are written only when set, which
// keeps a missing fill apart from a black one.
struct TDescriber {
    std::string operator()(const TTextOp& op) const {
        std::string s = "text " + Num(op.x) + "," + Num(op.y) + " \"" + Utf8(op.text) + "\" " +
                        FontText(op.look.font) + " " + Hex(op.look.colour);
        if (op.look.background)
            s += " on " + Hex(*op.look.background);
        if (op.clip)
            s += " clip " + Rect(*op.clip);
        return s;
    }
    std::string operator()(const TRectOp& op) const {
        std::string s = "rect " + Rect(op.rect);
        if (op.fill)
            s += " fill " + Hex(*op.fill);
        if (op.frame)
            s += " frame " + Hex(*op.frame);
        return s;
    }
    std::string operator()(const TBandOp& op) const { return "band " + Rect(op.rect) + " " + Hex(op.colour); }
    std::string operator()(const TLineOp& op) const {
        return "line " + Point(op.from) + "-" + Point(op.to) + " " + Hex(op.colour) + " w" + Num(op.width);
    }
    std::string operator()(const TDashedLineOp& op) const {
        return "dashed " + Point(op.from) + "-" + Point(op.to) + " " + Hex(op.colour) + " w" + Num(op.width) +
               (op.style == TDashStyle::kDashDotDot ? " dash-dot-dot" : " dashes");
    }
    std::string operator()(const TEllipseOp& op) const {
        std::string s = "ellipse " + Rect(op.rect) + " " + Hex(op.frame);
        if (op.fill)
            s += " fill " + Hex(*op.fill);
        return s;
    }
    std::string operator()(const TPolygonOp& op) const {
        std::string s = "polygon";
        for (const TPixelPoint& p : op.points)
            s += " " + Point(p);
        return s + " " + Hex(op.frame) + " fill " + Hex(op.fill);
    }
    std::string operator()(const TPushClipOp& op) const { return "clip " + Rect(op.rect); }
    std::string operator()(const TPopClipOp&) const { return "unclip"; }
};

} // namespace

// Overwrites all four styles instead of adding to them: a bold font given 4 comes back italic and
// not bold.
TDrawFont WithTypeface(TDrawFont font, uint8_t typeface) {
    font.bold = (typeface & 2) != 0;
    font.italic = (typeface & 4) != 0;
    font.underline = (typeface & 8) != 0;
    font.strikeout = (typeface & 16) != 0;
    return font;
}

std::string DescribeDrawOp(const TDrawOp& op) {
    return std::visit(TDescriber{}, op);
}

// A surrogate pair counts as two widths. At the default 8 by 16, "abc" measures 24 by 16 and an
// empty text 0 by 16.
TTextSize TFixedWidthMeasurer::Measure(const TDrawFont& /*font*/, UnicodeStringView text) const {
    return TTextSize{static_cast<int32_t>(text.size()) * fCharWidth, fHeight};
}

void TDrawingCanvas::Text(int32_t x, int32_t y, UnicodeStringView text, const TTextLook& look,
                          std::optional<TPixelRect> clip) {
    // The operation takes its own copy of the text, because the view's characters may be gone by
    // the time the list is replayed.
    fOps.emplace_back(TTextOp{x, y, UnicodeString(text), look, clip});
}

void TDrawingCanvas::PopClip() {
    // An unmatched pop records nothing, so a replay cannot pop more than was pushed. Clear sets
    // the depth to 0, so pops for pushes made before it are dropped too.
    if (fClipDepth == 0)
        return;
    fOps.emplace_back(TPopClipOp{});
    --fClipDepth;
}

std::string TDrawingCanvas::Dump() const {
    std::string s;
    for (const TDrawOp& op : fOps) {
        s += DescribeDrawOp(op);
        s += '\n';
    }
    return s;
}

void DrawGradientBands(TDrawingCanvas& canvas, TColor first, TColor second, bool horizontal, TPixelRect rect,
                       int32_t bands) {
    if (rect.top == rect.bottom)
        return;
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
    // Tested before conversion, because DrawColourOf drops the top byte and would turn kColourNone
    // into white.
    if (first == kColourNone || second == kColourNone) {
        // Both none: there is no colour to fill with.
        if (first == kColourNone && second == kColourNone)
            return;
        canvas.Band(rect, DrawColourOf(first == kColourNone ? second : first));
        return;
    }
    const TDrawColour a = DrawColourOf(first);
    const TDrawColour b = DrawColourOf(second);
    const int32_t extent = (horizontal ? rect.Width() : rect.Height()) - 1;
    // The lower bound of 1 keeps the divisions by n valid for a one-pixel extent or zero bands.
    // With a width of 100 and 3 bands, extent is 99, n 3 and step 33, so bands start at 0, 33, 66
    // and 99.
    const int32_t n = std::max(1, std::min(bands, extent));
    const double step = static_cast<double>(extent) / n;
    // One more than the whole part of step, so a band reaches the next start even when starts are
    // unevenly spaced: a step of 9.9 gives starts 0, 9, 19 and a length of 10.
    const int32_t length = static_cast<int32_t>(step + 1);
    // The difference is taken as int, so a falling component works: from 200 to 100 with n = 4, k
    // = 1 gives 200 - 25 = 175.
    const auto mix = [n](uint8_t from, uint8_t to, int32_t k) {
        return static_cast<uint8_t>(from + RoundToPixel(static_cast<double>(k) * (to - from) / n));
    };
    for (int32_t k = 0; k <= n; ++k) {
        const TDrawColour c =
            TDrawColour::FromRGB(mix(a.Red(), b.Red(), k), mix(a.Green(), b.Green(), k), mix(a.Blue(), b.Blue(), k));
        const int32_t start = static_cast<int32_t>(k * step);
        TPixelRect band = rect;
        if (horizontal) {
            band.left = rect.left + start;
            band.right = std::min(rect.right, band.left + length);
        } else {
            band.top = rect.top + start;
            band.bottom = std::min(rect.bottom, band.top + length);
        }
        if (!band.Empty())
            canvas.Band(band, c);
    }
}

void DrawSortArrow(TDrawingCanvas& canvas, TDrawColour colour, TPixelPoint point, int32_t height, int32_t width,
                   bool pointing_down) {
    // Integer division makes widths 6 and 7 draw the same arrow: both give half = 3, so at x = 90
    // the base runs from 87 to 93.
    const int32_t half = width / 2;
    const int32_t x = point.x;
    const int32_t y = point.y;
    if (pointing_down)
        canvas.Polygon({{x - half, y}, {x + half, y}, {x, y + height}}, colour, colour);
    else
        canvas.Polygon({{x - half, y + height}, {x + half, y + height}, {x, y}}, colour, colour);
}

} // namespace phrasel
