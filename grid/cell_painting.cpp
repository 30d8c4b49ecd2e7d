/*
 * Paints the result grid cell by cell and measures its headings. PaintCell fetches a cell's
 * record, fills the background and hands over to DrawCellByLayout, which chooses between plot,
 * timeline, concordance line and plain text with tags. Text and concordance drawing report through
 * fCutNow whether the content was cut; PaintCell clears it first and, for the screen, files the
 * answer in fCutOff. Concordance lines go through the grid's own line painter, whose base look,
 * direction and highlight must be set before DrawLine runs. The heading measurements use the same
 * font, margin and wrapping as the painting, so that sizes and drawn lines agree.
 */
#include "grid/cell_painting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/plot_data_list.h"
#include "framework/result_list_base.h"
#include "grid/bidi.h"
#include "grid/result_grid.h"
#include "platform/dates.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/timeline_data.h"

namespace phrasel {

namespace {

constexpr TDrawColour kRed = TDrawColour::FromRGB(255, 0, 0);
constexpr TDrawColour kBlue = TDrawColour::FromRGB(0, 0, 255);
constexpr TDrawColour kPurple = TDrawColour::FromRGB(128, 0, 128);
constexpr TDrawColour kBlack = TDrawColour::FromRGB(0, 0, 0);
constexpr TDrawColour kSilver = TDrawColour::FromRGB(192, 192, 192);
constexpr TDrawColour kGreen = TDrawColour::FromRGB(0, 128, 0);

// The sort arrow: 6 pixels wide, 5 high, 10 pixels left of the cell's right edge.
constexpr int32_t kSortArrowWidth = 6;
constexpr int32_t kSortArrowHeight = 5;
constexpr int32_t kSortArrowFromRight = 10;
// Fixed cells' gradient.
constexpr int32_t kFixedCellBands = 128;
// Kind of display that draws no sort arrows.
constexpr grid_alternatives kNoSortArrowDisplay = 7;
// Timeline labels.
constexpr int32_t kTimelineLabelPoints = 8;
constexpr char16_t kEllipsis = u'\u2026';

// A vertical line at x from the cell's top to its bottom.
void CellHeightLine(TDrawingCanvas& canvas, const TPixelRect& Rect, int32_t x, TDrawColour colour) {
    // Rect.bottom is one past the cell's last pixel row, so the line ends at bottom - 1.
    canvas.Line({x, Rect.top}, {x, Rect.bottom - 1}, colour);
}

// Only the plain space counts: a tab or a no-break space stays inside its word when lines are
// wrapped and ends are trimmed.
bool IsBlankChar(char16_t c) {
    return c == u' ';
}

} // namespace

// An index without a case of its own gives black, the same as 7.
TColor StandardColour(int32_t index) {
    switch (index) {
    case 7:
        return RGBColour(0, 0, 0);
    case 9:
        return RGBColour(255, 255, 255);
    case 19:
        return RGBColour(255, 255, 153);
    case 39:
        return RGBColour(204, 255, 204);
    case 49:
        return RGBColour(153, 204, 255);
    default:
        return RGBColour(0, 0, 0);
    }
}

// Fills each line greedily, word by word. A word wider than width is not broken but keeps a line
// to itself, so callers must expect lines that are too wide. Empty or all-blank text gives one
// empty line, so the result always has at least one.
std::vector<UnicodeString> WrappedLines(const TTextMeasurer& measurer, const TDrawFont& font, UnicodeStringView text,
                                        int32_t width) {
    std::vector<UnicodeString> lines;
    UnicodeString line;
    size_t i = 0;
    while (i < text.size()) {
        // The next word with the blanks after it.
        size_t end = i;
        while (end < text.size() && !IsBlankChar(text[end]))
            ++end;
        while (end < text.size() && IsBlankChar(text[end]))
            ++end;
        const UnicodeStringView word = text.substr(i, end - i);
        UnicodeString candidate = line + UnicodeString(word);
        UnicodeString trimmed = candidate;
        while (!trimmed.empty() && IsBlankChar(trimmed.back()))
            trimmed.pop_back();
        // The width is tested without trailing blanks, which are not seen at a line's end. With
        // characters one unit wide and width 7, "aaa bbb ccc" gives "aaa bbb" (7 fits, though 8
        // with its blank would not) and then "ccc". The test for an empty line lets an overlong
        // first word in.
        if (!line.empty() && measurer.Measure(font, trimmed).width > width) {
            while (!line.empty() && IsBlankChar(line.back()))
                line.pop_back();
            lines.push_back(line);
            line = UnicodeString(word);
        } else {
            line = std::move(candidate);
        }
        i = end;
    }
    while (!line.empty() && IsBlankChar(line.back()))
        line.pop_back();
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// Text that fits comes back unchanged. When not even one character fits beside the ellipsis, the
// ellipsis comes back alone, even if it is itself wider than width, so the caller has to measure
// the result again.
UnicodeString ElidedAtEnd(const TTextMeasurer& measurer, const TDrawFont& font, UnicodeStringView text,
                          int32_t width) {
    if (measurer.Measure(font, text).width <= width)
        return UnicodeString(text);
    // The longest start that fits with the ellipsis, by halving; a surrogate pair is never split.
    size_t low = 0;
    // The search holds low as a length known to fit and high as the longest still possible; it
    // relies on longer starts measuring no narrower than shorter ones.
    size_t high = text.size();
    while (low < high) {
        // Rounded up so that every round makes progress: with low 3 and high 4, mid is 4. Rounded
        // down it would be 3, and low = mid would repeat for ever.
        const size_t mid = (low + high + 1) / 2;
        UnicodeString candidate(text.substr(0, mid));
        candidate += kEllipsis;
        if (measurer.Measure(font, candidate).width <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // A cut just before the second half of a pair moves back by one. With D83D at index 4 and DE00
    // at index 5, low 5 becomes 4 and the whole character goes.
    if (low > 0 && low < text.size() && text[low] >= 0xDC00 && text[low] <= 0xDFFF)
        --low;
    UnicodeString out(text.substr(0, low));
    while (!out.empty() && IsBlankChar(out.back()))
        out.pop_back();
    out += kEllipsis;
    return out;
}

// x is the edge where the text starts: its left end for left to right, its right end for right to
// left. Text that fits the box, or has no wrap flag, is drawn as one line from x; other text is
// wrapped in stored order first, and each line is put into drawing order by itself when it is
// drawn.
void DrawWordWrapped(TDrawingCanvas& canvas, UnicodeStringView text, int32_t x, int32_t y, const TPixelRect& rect,
                     int32_t margin, uint32_t flags, const TTextLook& look) {
    if (text.empty())
        return;
    const bool rtl = (flags & kWrapRightToLeft) != 0;
    const auto ordered = [&](UnicodeStringView line) {
        return (flags & kWrapOwnDirection) ? InOwnDrawingOrder(line, rtl) : InDrawingOrder(line, rtl);
    };
    // The box the lines fill: from x to the far margin.
    const int32_t box_left = rtl ? rect.left + margin : x;
    const int32_t box_right = rtl ? x : rect.right - margin;
    const TTextSize whole = canvas.TextSize(look.font, text);
    if ((flags & kWrapWordWrap) == 0 || whole.width <= box_right - box_left) {
        canvas.Text(rtl ? x - whole.width : x, y, ordered(text), look, rect);
        return;
    }
    // Wrapped lines stay inside the margins, also when x lies beyond them (centred text wider
    // than its cell).
    const int32_t inner_left = rtl ? box_left : std::max(box_left, rect.left + margin);
    const int32_t inner_right = rtl ? std::min(box_right, rect.right - margin) : box_right;
    const int32_t room = std::max(0, inner_right - inner_left);
    const bool to_right = rtl || (flags & kWrapRightAligned) != 0;
    const bool elide = (flags & kWrapElide) != 0;
    const std::vector<UnicodeString> lines = WrappedLines(canvas.Measurer(), look.font, text, room);
    int32_t top = y;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (top >= rect.bottom)
            break;
        UnicodeString line = lines[i];
        TTextSize size = canvas.TextSize(look.font, line);
        const bool more_below = i + 1 < lines.size() && top + 2 * std::max(1, size.height) > rect.bottom;
        if (elide && (size.width > room || more_below)) {
            // The ellipsis is added before the call because a short last line may fit as it is,
            // and ElidedAtEnd would then return it without a sign that more text follows. If it
            // does not fit with the ellipsis, the cut removes the added one and puts a single one
            // back.
            line = more_below ? ElidedAtEnd(canvas.Measurer(), look.font, line + kEllipsis, room)
                              : ElidedAtEnd(canvas.Measurer(), look.font, line, room);
            size = canvas.TextSize(look.font, line);
        }
        // A line wider than the room starts where its text starts, so only its end is cut.
        const bool from_right = size.width > room ? rtl : to_right;
        canvas.Text(from_right ? inner_right - size.width : inner_left, top, ordered(line), look, rect);
        if (elide && more_below)
            break; // the ellipsis stands for the rest
        // A height of 0 still moves down by a pixel, as the test for more_below assumes.
        top += std::max(1, size.height);
    }
}

// Holds a reference to the grid and a pointer to the grid's own line painter, so the grid must
// outlive this object. The colour scheme is read here once; painting a cell does not read it
// again.
TGridCellPainter::TGridCellPainter(TQBAdvStringGrid& grid) : LinePainter(&grid.ConcLinePainter()), fGrid(grid) {
    GetDefaultColoursAndTypefaces(Scheme);
}

// Name and size alone are taken over; the typeface is added later for each part, from the cell's
// heading or by the line painter.
TDrawFont TGridCellPainter::GridFont(bool fixed) const {
    const TGridFont& f = fixed ? fGrid.FixedFont() : fGrid.Font();
    TDrawFont font;
    font.name = f.name;
    font.size = f.size;
    return font;
}

// Background, then arrow or markers, then content: each step paints over the one before, so the
// order matters. Without a current list nothing is drawn and fCutOff keeps its entry.
void TGridCellPainter::PaintCell(TDrawingCanvas& canvas, const TPixelRect& Rect, int32_t ACol, int32_t ARow,
                                 bool highlighted) {
    TQBBaseDataClass* list = fGrid.CurrentQBList();
    if (!list)
        return;
    const TQBoutput mode = fGrid.OutputMode();
    const bool clip = highlighted && mode == TQBoutput::ClipboardPicture;
    fCutNow = false;
    const int32_t d = fGrid.DataRowOfGridRow(ARow);
    // A reference to the grid's record, not a copy: the colours, number formatting and refilled
    // concordance line set further down all stay in fthis_cell_data after the cell is painted.
    drawgrid_data_rec& rec = fGrid.fthis_cell_data;
    drawgrid_data_rec clip_rec;
    if (d < 0) {
        rec = fGrid.GetADrawgridDataRec(ACol, d, false);
        if (clip)
            clip_rec = rec;
    } else {
        if (clip)
            clip_rec = fGrid.GetADrawgridDataRec(ACol, d, true);
        rec = fGrid.GetADrawgridDataRec(ACol, d, mode == TQBoutput::TextOutput);
    }
    // Data row 0 is the heading row and negative rows are title lines. Title lines use the fixed
    // font but, outside column 0, get a plain background instead of the gradient.
    const bool fixed = d == 0 || ACol == 0;
    if (d < 0)
        rec.heading.Setbackground_colour(Style.grid_colour);
    else if (fixed)
        rec.heading.Setbackground_colour(Style.fixed_colour);
    // Must come before the markers and the content, which measure with the canvas font.
    canvas.font = GridFont(fixed || d < 0);

    if (clip) {
        // In a clipboard picture the handler stands in for the background fill of a selected cell.
        // The content is still drawn over it below, in its ordinary colours, because highlighted
        // is passed on as false in this mode.
        if (OnCopyCell)
            OnCopyCell(canvas, Rect, ACol, ARow, clip_rec);
    } else if (highlighted && mode == TQBoutput::Screen) {
        canvas.FillRect(Rect, DrawColourOf(Scheme.highlight_background()));
    } else if (fixed) {
        DrawGradientBands(canvas, Style.fixed_colour, Style.fixed_gradient_to, false, Rect, kFixedCellBands);
        // Arrows are for headings of scrolling columns on the screen; copies and text output leave
        // them out. With the cell's right edge at 200 and its bottom at 20, the arrow's corner is
        // at (190, 15). Markers other than 1 and 2 draw none.
        if (d == 0 && ACol >= fGrid.FixedCols() && mode == TQBoutput::Screen &&
            fGrid.KindOfDisplay() != kNoSortArrowDisplay) {
            const uint8_t marker = list->ColumnSortMarker(ACol);
            if (marker == 1 || marker == 2)
                DrawSortArrow(canvas, kRed, {Rect.right - kSortArrowFromRight, Rect.bottom - kSortArrowHeight},
                              kSortArrowHeight, kSortArrowWidth, marker == 1);
        }
        if (ACol == 0 && d >= 1 && mode == TQBoutput::Screen)
            DrawEntryMarkers(canvas, Rect, rec);
    } else {
        if (rec.heading.text_colour_given() && LinePainter)
            LinePainter->BaseColour = rec.heading.text_colour();
        const bool own = rec.heading.category_background() != 0 || rec.heading.background_given();
        canvas.FillRect(Rect, DrawColourOf(own ? rec.heading.background_colour() : Scheme.default_background()));
    }

    fGrid.DecimalFormatIt(rec, ACol, d);
    DrawCellByLayout(canvas, Rect, highlighted && mode != TQBoutput::ClipboardPicture, rec, ACol, d);
    // The cut-off record describes what is on the screen, so painting for the clipboard or another
    // output must not change it.
    if (mode != TQBoutput::Screen)
        return;
    // Each screen painting renews the cell's entry both ways, so a widened column loses its mark
    // once the cell is painted again. The key holds the grid row, not the data row.
    if (fCutNow)
        fCutOff.insert({ACol, ARow});
    else
        fCutOff.erase({ACol, ARow});
}

bool TGridCellPainter::DataCutOffAt(int32_t x, int32_t y) const {
    int32_t col = 0;
    int32_t row = 0;
    return fGrid.MouseToCell(x, y, col, row) && DataCutOff(col, row);
}

// The markers have fixed places measured in widths of "i", so several can show side by side. With
// an "i" 3 pixels wide, matched fills 0 to 3, joined 3 to 6 and the marking 6 to 12, counted from
// the cell's left edge.
void TGridCellPainter::DrawEntryMarkers(TDrawingCanvas& canvas, const TPixelRect& Rect, const drawgrid_data_rec& d) {
    const int32_t w = canvas.TextSize(u"i").width;
    const auto marker = [&](int32_t from, int32_t to, TDrawColour pen, TColor brush) {
        canvas.Rectangle({Rect.left + from, Rect.top + 1, Rect.left + to, Rect.bottom - 1}, pen, DrawColourOf(brush));
    };
    if (d.matched)
        marker(0, w, kBlue, StandardColour(39));
    if (d.has_joined)
        marker(w, 2 * w, kRed, StandardColour(7));
    if (d.marking == 1)
        marker(2 * w, 4 * w, kPurple, StandardColour(19));
    else if (d.marking == 2)
        marker(2 * w, 4 * w, kPurple, StandardColour(9));
}

void TGridCellPainter::DrawCellByLayout(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted,
                                        drawgrid_data_rec& aData, int32_t ACol, int32_t ADataRow) {
    // This test comes before the kinds are told apart, so a plot or timeline cell with empty text
    // draws no chart either.
    if (aData.text.empty())
        return;
    const int32_t wI = canvas.TextSize(u"I").width;
    // Prefix, text and suffix are placed as one block, so centring and right alignment need the
    // width of all three together.
    const int32_t full = canvas.TextSize(aData.prefix + aData.text + aData.suffix).width;
    if (aData.kind == kCellPlot) {
        DrawPlot(canvas, Rect, aData);
        return;
    }
    if (aData.kind == kCellTimeline) {
        DrawTimeline(canvas, Rect, aData);
        return;
    }

    grid_head_type32& h = aData.heading;
    const uint8_t alignment = h.alignment();
    const bool line_cell = alignment == 6;
    // Entries that are deleted or joined to another take the deleted look over any colour the list
    // gave. The line painter needs it separately, since it draws from its own Base fields and not
    // from the heading.
    if (aData.deleted || aData.joined_elsewhere) {
        h.Settypeface(Scheme.deleted_typeface());
        h.Settext_colour(Scheme.deleted_text());
        if (line_cell && LinePainter) {
            LinePainter->BaseBackground = Scheme.deleted_background();
            LinePainter->BaseColour = Scheme.deleted_text();
            LinePainter->BaseTypeface = Scheme.deleted_typeface();
        }
    } else {
        // A colour the list gave for a line (text_colour_given) stays the line's base colour.
        const bool own_line_colour = h.text_colour_given();
        if (ADataRow < 1 || ACol == 0)
            h.Settext_colour(Scheme.default_text());
        if (fGrid._SpecialColourOrFontWanted)
            h.Settext_colour(Scheme.special_colour());
        if (line_cell && LinePainter) {
            LinePainter->BaseBackground = Scheme.default_background();
            LinePainter->BaseColour = own_line_colour ? h.text_colour() : Scheme.default_text();
            LinePainter->BaseTypeface = Scheme.default_typeface();
        }
    }

    const bool rtl = fGrid.LanguageBiDiMode() == TBiDiMode::bdRightToLeft;
    int32_t x = Rect.left;
    switch (alignment) {
    case 0:
        // Right to left, the parts run leftwards from the right end of the centred text.
        x = rtl ? Rect.left + (Rect.Width() + full) / 2 : Rect.left + (Rect.Width() - full) / 2;
        break;
    case 2:
    case 3:
        // A number too wide for its cell starts at the left margin, so its first digits stay in
        // view. In a cell from 0 to 60 with margin 4 and width 80, 60 - 80 - 4 gives -24, and x
        // becomes 4.
        x = rtl ? Rect.right - wI : std::max(Rect.left + wI, Rect.right - full - wI);
        break;
    case 4:
    case 7:
        // These alignments show the background alone.
        return;
    case 6:
        DrawConcordanceLine(canvas, Rect, highlighted, aData, ACol, ADataRow);
        return;
    default:
        x = rtl ? Rect.right - wI : Rect.left + wI;
        break;
    }
    DrawParts(canvas, Rect, highlighted, aData, x, wI, rtl, ADataRow);
}

// Draws prefix, text and suffix one after another from x, moving x rightwards, or leftwards for
// right to left. Prefix and suffix take the tag colour; in a highlighted cell all three share the
// highlight colour and the plain canvas font.
void TGridCellPainter::DrawParts(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted,
                                 const drawgrid_data_rec& d, int32_t x, int32_t margin, bool rtl, int32_t ADataRow) {
    const int32_t y = Rect.top;
    const grid_head_type32& h = d.heading;
    const auto look_of = [&](bool tag) {
        TTextLook look;
        if (highlighted) {
            look.font = canvas.font;
            look.colour = DrawColourOf(Scheme.highlight_text());
        } else {
            look.font = WithTypeface(canvas.font, h.typeface());
            look.colour = DrawColourOf(tag ? Scheme.tag_colour() : h.text_colour());
        }
        return look;
    };
    const auto tag_part = [&](const UnicodeString& part) {
        if (part.empty())
            return;
        const TTextLook look = look_of(true);
        const int32_t w = canvas.TextSize(look.font, part).width;
        if (!rtl) {
            canvas.Text(x, y, InDrawingOrder(part, rtl), look, Rect);
            x += w;
            return;
        }
        // Here x is the right end of the part, so it moves before drawing, where the other
        // direction moves after. With x 100, a part 30 wide and a blank of 5, x becomes 70, the
        // letters go to 75 and the blank to 70.
        x -= w;
        if (IsBlankChar(part.back())) {
            // The blank that ends the part stands to its left, where right-to-left text goes on.
            const UnicodeString trimmed = part.substr(0, part.size() - 1);
            const int32_t blank = canvas.TextSize(look.font, u" ").width;
            canvas.Text(x + blank, y, InDrawingOrder(trimmed, rtl), look, Rect);
            canvas.Text(x, y, u" ", look, Rect);
        } else {
            canvas.Text(x, y, InDrawingOrder(part, rtl), look, Rect);
        }
    };

    tag_part(d.prefix);
    const TTextLook look = look_of(false);
    uint32_t flags = 0;
    if (rtl)
        flags |= kWrapRightToLeft;
    // Headings wrap whether or not their record asks for it, which is what HeadingRowHeight counts
    // on.
    if (h.word_wrap() || ADataRow == 0)
        flags |= kWrapWordWrap;
    // Headings and title lines: wrapped, then elided at their end, each in its own direction.
    if (ADataRow <= 0)
        flags |= kWrapElide | kWrapOwnDirection;
    // Numbers stand on the right (2) or on the decimal point (3): their lines end on the right.
    if (h.alignment() == 2 || h.alignment() == 3)
        flags |= kWrapRightAligned;
    DrawWordWrapped(canvas, d.text, x, y, Rect, margin, flags, look);
    // Cut off: wider than the room between the margins, unless wrapping fits it into the cell.
    const int32_t room = std::max(0, Rect.Width() - 2 * margin);
    // Too wide for one line counts as cut at first. Wrapping can take that back if no line is
    // wider than the room and the lines together are no higher than the cell. A cell with a prefix
    // or suffix is not given this second test.
    if (canvas.TextSize(look.font, d.prefix + d.text + d.suffix).width > room) {
        fCutNow = true;
        if ((flags & kWrapWordWrap) != 0 && d.prefix.empty() && d.suffix.empty()) {
            int32_t height = 0;
            bool too_wide = false;
            for (const UnicodeString& line : WrappedLines(canvas.Measurer(), look.font, d.text, room)) {
                const TTextSize size = canvas.TextSize(look.font, line);
                height += std::max(1, size.height);
                too_wide = too_wide || size.width > room;
            }
            fCutNow = too_wide || height > Rect.Height();
        }
    }
    const int32_t w = canvas.TextSize(look.font, d.text).width;
    x += rtl ? -w : w;
    tag_part(d.suffix);
}

// The caller must have checked LinePainter. The list's own font runs are used when it has some;
// otherwise one run is made for the search word, except in deleted or joined entries, which keep
// one look throughout.
TPixelRect TGridCellPainter::DrawLine(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted,
                                      const drawgrid_data_rec& d) {
    TQBBaseDataClass* list = fGrid.CurrentQBList();
    const TExtraFontList* runs = list ? &list->MainExtraFontList() : nullptr;
    // Without looks of its own the line still marks its search word, in the node's look.
    if ((!runs || runs->Count() == 0) && d.midpoint > 0 && d.hit_characters > 0 && !d.deleted &&
        !d.joined_elsewhere) {
        fNodeRuns.Clear();
        TExtraFontRec node;
        node.start_position = d.midpoint;
        // The end is the last character of the word, not the one after it: midpoint 40 with 5 hit
        // characters marks 40 to 44.
        node.end_position = d.midpoint + d.hit_characters - 1;
        node.text_colour = NodeColour;
        node.highlight_text_colour = LinePainter->HighlightColour;
        node.background_colour = LinePainter->BaseBackground;
        node.highlight_background_colour = LinePainter->HighlightBackground;
        // The node's typeface bits are added to those of the line, so a style the line already has
        // is kept.
        node.typeface = static_cast<uint8_t>(LinePainter->BaseTypeface | NodeTypeface);
        node.replaceable = 1;
        fNodeRuns.Add(node);
        // fNodeRuns is a member, so the pointer still holds when DrawConcText uses it after this
        // block. It is cleared for each line and holds this one run.
        runs = &fNodeRuns;
    }
    return LinePainter->DrawConcText(canvas, d.kwic_line, d.midpoint, d.hit_characters, canvas.font,
                                     fGrid.Language().LCID(), runs, Rect, highlighted, fGrid._PaddingSearchWord,
                                     fGrid.OutputMode());
}

// Draws the line once to learn whether it fills the cell. If it fits in a row more than two lines
// high, there may be space for more context, so the line is fetched again and redrawn. With a
// single line of 16 pixels, that begins at rows of 33. Both source file handlers must be set for
// this.
void TGridCellPainter::DrawConcordanceLine(TDrawingCanvas& canvas, const TPixelRect& Rect, bool highlighted,
                                           drawgrid_data_rec& d, int32_t ACol, int32_t ADataRow) {
    if (!LinePainter)
        return;
    // These must be set before DrawLine: it copies the highlight background into the search word's
    // run as well as passing the line on.
    LinePainter->HighlightBackground = Scheme.highlight_background();
    LinePainter->Bidi = BiDiModeFromLCID(fGrid.Language().LCID());
    LinePainter->HorizontalConcDisplacement = fGrid.HorizontalConcDisplacement();
    LinePainter->ExtraSpaceNeeded = fGrid.ConcExtraSpaceNeeded != 0;
    DrawLine(canvas, Rect, highlighted, d);
    if (Rect.Height() > 2 * fGrid.SingleLineHeight() && LinePainter->text_fits_within_Rect &&
        fGrid.On_SourceFileNeededAndAvailable && fGrid.On_SourceFileReRead) {
        RefillTallRow(canvas, Rect, d, ACol, ADataRow);
        DrawLine(canvas, Rect, highlighted, d);
    }
    // Read after the last drawing, so the answer belongs to the line as finally shown.
    fCutNow = !LinePainter->text_fits_within_Rect;
}

// Asks for the line again until it overflows the cell, comes back no longer than before, or the
// tries run out. d is replaced each time, so the caller draws the last line fetched, which may be
// the first that overflows.
void TGridCellPainter::RefillTallRow(TDrawingCanvas& canvas, const TPixelRect& Rect, drawgrid_data_rec& d,
                                     int32_t ACol, int32_t ADataRow) {
    LinePainter->JustMeasuring = true;
    for (int32_t i = 0; i < kMaxRefills; ++i) {
        // A try without an available source still counts towards kMaxRefills, so the loop ends
        // even if the source does not become available.
        if (!fGrid.On_SourceFileNeededAndAvailable(fGrid, ACol, ADataRow))
            continue;
        const size_t before = d.kwic_line.size();
        d = fGrid.On_SourceFileReRead(fGrid, ACol, ADataRow);
        DrawLine(canvas, Rect, false, d);
        if (!LinePainter->text_fits_within_Rect || d.kwic_line.size() <= before)
            break;
    }
    // Must be reset before returning, since the caller's next DrawLine is meant to draw and not
    // just measure.
    LinePainter->JustMeasuring = false;
    if (fGrid.On_DataTweak)
        fGrid.On_DataTweak(fGrid, d.data_column, ADataRow, fGrid.KindOfDisplay(), false, d);
}

// Gives the heading as it will be painted, with number formatting applied, for both heading
// measurements. Hidden columns, empty headings and chart cells answer False; rec may have been
// filled even then, so it is to be used only after True.
bool TGridCellPainter::ShownHeadingText(int32_t c, drawgrid_data_rec& rec) {
    if (fGrid.ColWidths(c) <= 0)
        return false;
    rec = fGrid.GetADrawgridDataRec(c, 0, true);
    fGrid.DecimalFormatIt(rec, c, 0);
    return !rec.text.empty() && rec.kind != kCellPlot && rec.kind != kCellTimeline;
}

// Counts the wrapped lines of each shown heading and takes the highest count, adding a quarter of
// a line as space below. Lines of 16 pixels and a heading of two lines give 2 * 16 + 4 = 36, or
// min_height if that is more.
int32_t TGridCellPainter::HeadingRowHeight(const TTextMeasurer& measurer, int32_t min_height) {
    if (!fGrid.CurrentQBList())
        return min_height;
    const TDrawFont font = GridFont(true);
    const int32_t margin = measurer.Measure(font, u"I").width;
    const int32_t line = std::max(1, measurer.Measure(font, u"gh").height);
    size_t most = 1;
    for (int32_t c = 0; c < fGrid.ColCount(); ++c) {
        drawgrid_data_rec rec;
        if (!ShownHeadingText(c, rec))
            continue;
        const int32_t width = fGrid.ColWidths(c);
        most = std::max(most, WrappedLines(measurer, font, rec.text, std::max(0, width - 2 * margin)).size());
    }
    return std::max(min_height, static_cast<int32_t>(most) * line + line / 4);
}

// Widens columns whose longest heading word would not fit between the margins and leaves the
// others alone. Wider columns need fewer heading lines, so a height from HeadingRowHeight is best
// taken after this call.
void TGridCellPainter::FitColumnsToHeadingWords(const TTextMeasurer& measurer) {
    if (!fGrid.CurrentQBList())
        return;
    const TDrawFont font = GridFont(true);
    const int32_t margin = measurer.Measure(font, u"I").width;
    for (int32_t c = 0; c < fGrid.ColCount(); ++c) {
        drawgrid_data_rec rec;
        if (!ShownHeadingText(c, rec))
            continue;
        const int32_t width = fGrid.ColWidths(c);
        int32_t widest = 0;
        size_t start = 0;
        const UnicodeString& text = rec.text;
        // Runs one step past the end, so that the end of the text closes the last word like a
        // blank does. A longest word of 50 pixels with margin 4 needs a column of 58.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u' ' && text[i] != u'\n' && text[i] != u'\r')
                continue;
            if (i > start)
                widest = std::max(widest, measurer.Measure(font, UnicodeStringView(text).substr(start, i - start)).width);
            start = i + 1;
        }
        if (widest + 2 * margin > width)
            fGrid.SetColWidth(c, widest + 2 * margin);
    }
}

// The band is one text line high and centred in the row. A row 60 high with 3 lines gives a band
// from 20 to 40, and the space around it lets dense marks grow. With a single line the band is the
// whole cell. The bottom is exclusive.
TGridCellPainter::TChartBand TGridCellPainter::ChartBand(const TPixelRect& Rect) const {
    const int32_t H = Rect.Height();
    const int32_t lines = std::max(1, fGrid.PreferredLinesPerRow());
    TChartBand band;
    band.L = RoundToPixel(static_cast<double>(H) / lines);
    band.top = lines > 1 ? Rect.top + (H - band.L) / 2 : Rect.top;
    band.bottom = lines > 1 ? band.top + band.L : Rect.bottom;
    return band;
}

void TGridCellPainter::DrawPlot(TDrawingCanvas& canvas, const TPixelRect& Rect, const drawgrid_data_rec& d) {
    // A word count of 0 stops here, because the positions are scaled by dividing by it.
    if (!d.plot_data || d.plot_data->empty() || d.plot_words_in_row == 0 || Rect.Empty())
        return;
    const TRulerAndPlotColoursRec& colours = fGrid.RulerAndPlotFeatures;
    const TChartBand band = ChartBand(Rect);
    const TDrawColour frame = DrawColourOf(colours.frame_colour());
    CellHeightLine(canvas, Rect, Rect.left, frame);

    int64_t words = std::llabs(static_cast<int64_t>(d.plot_words_in_row));
    int32_t W = Rect.Width();
    int32_t closing = Rect.right - 1;
    if (fGrid.Uniform_plot && d.plot_words_in_largest > words) {
        W = RoundToPixel(static_cast<double>(words) * W / d.plot_words_in_largest);
        words = d.plot_words_in_largest;
        closing = Rect.left + W;
    }
    CellHeightLine(canvas, Rect, closing, frame);

    const int32_t n = colours.divisions();
    if (Style.vertical_lines && n > 0) {
        const TDrawColour division = DrawColourOf(colours.division_colour());
        // The outer edges already have frame lines, so n divisions need n - 1 lines: a width of
        // 400 in 4 divisions gets them at 100, 200 and 300.
        for (int32_t k = 1; k < n; ++k) {
            const int32_t x = Rect.left + RoundToPixel(static_cast<double>(k) * W / n);
            CellHeightLine(canvas, Rect, x, division);
        }
    }

    // Every mark stays inside the cell, whatever the positions say.
    const double scale = std::abs(static_cast<double>(W)) / static_cast<double>(words);
    const int32_t last_column = Rect.Width() - 1;
    const std::vector<TV2GeneralPlotDataRec>& hits = *d.plot_data;
    const auto column_of = [&](size_t i) {
        const double p = std::abs(static_cast<double>(hits[i].position));
        return std::clamp(RoundToPixel(p * scale), 0, last_column);
    };
    const TDrawColour hit = DrawColourOf(colours.hit_colour());
    const TDrawColour dense = DrawColourOf(colours.dense_hit_colour());
    // No hit has column -1, since columns are clamped to 0 or more, so the first hit starts a mark
    // of its own.
    int32_t previous = -1;
    size_t i = 0;
    while (i < hits.size()) {
        const int32_t x = column_of(i);
        if (x != previous) {
            canvas.Line({Rect.left + x, band.top}, {Rect.left + x, band.bottom - 1}, hit);
            previous = x;
            ++i;
            continue;
        }
        // The hits that follow on the same pixel column make one taller mark.
        int32_t gathered = 0;
        // The first hit on a column has drawn its plain mark already, and the rest are gathered
        // here. Five hits on one column leave 4 to gather, so the dense mark reaches 2 pixels
        // beyond the band each way, or less where the cell ends. At least one hit is taken each
        // time, so the outer loop moves on.
        while (i < hits.size() && column_of(i) == previous) {
            ++gathered;
            ++i;
        }
        const int32_t e = std::max(0, std::min({gathered / 2, band.top - Rect.top, Rect.bottom - band.bottom}));
        canvas.Line({Rect.left + x, band.top - e}, {Rect.left + x, band.bottom - 1 + e}, dense);
    }
}

// Draws each period as a bar for its words and as points on two lines, one for words and one for
// hits. Words and hits each have their own scale, set by the highest period, so their heights
// cannot be compared with each other.
void TGridCellPainter::DrawTimeline(TDrawingCanvas& canvas, const TPixelRect& Rect, const drawgrid_data_rec& d) {
    if (!d.timeline || d.timeline->period_counts.empty() || d.timeline->words == 0 || d.timeline->periods == 0 ||
        Rect.Empty())
        return;
    const TTimeLineDataRec& t = *d.timeline;
    const TRulerAndPlotColoursRec& colours = fGrid.RulerAndPlotFeatures;
    const TDrawColour frame = DrawColourOf(colours.frame_colour());
    const TDrawColour division = DrawColourOf(colours.division_colour());
    // Clipping and the font change are undone at the end, so a return added in between would leave
    // both in force for the next cell.
    canvas.PushClip(Rect);
    CellHeightLine(canvas, Rect, Rect.left, frame);
    CellHeightLine(canvas, Rect, Rect.right - 1, frame);
    const TDrawFont saved_font = canvas.font;
    canvas.font.size = kTimelineLabelPoints;
    TTextLook label_look;
    label_look.font = canvas.font;
    label_look.colour = DrawColourOf(Scheme.default_text());

    // The chart fills the cell: the periods' labels in a strip at the bottom, the scale (the most
    // hits of a period) in one at the top, when the cell is tall enough for both and a chart.
    const int32_t label_height = canvas.TextSize(u"0").height;
    // With labels 12 pixels high, a cell needs 48 to show them. In a cell from 0 to 60, bottom is
    // then 47, top is 12 and the chart is 35 high.
    const bool labelled = Rect.Height() >= 4 * label_height;
    const int32_t bottom = labelled ? Rect.bottom - 1 - label_height : Rect.bottom - 1;
    const int32_t top = labelled ? Rect.top + label_height : Rect.top;
    const int32_t H = std::max(2, bottom - top);
    canvas.Line({Rect.left, bottom}, {Rect.right - 1, bottom}, kBlack);
    canvas.DashedLine({Rect.left, bottom - H / 2}, {Rect.right - 1, bottom - H / 2}, kSilver, TDashStyle::kDashDotDot);
    canvas.DashedLine({Rect.left, bottom - H}, {Rect.right - 1, bottom - H}, kSilver, TDashStyle::kDashDotDot);

    const int32_t n = std::max(1, t.periods);
    const int32_t W = Rect.Width();
    // Labels as the period kind writes them (years, months ...), every step-th one, so that the
    // widest stands clear of the next.
    std::vector<UnicodeString> labels;
    int32_t widest = 0;
    if (labelled) {
        labels.reserve(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            labels.push_back(JulianDateStrFromTimelineData(k, t.start_date, t.period_unit));
            widest = std::max(widest, canvas.TextSize(labels.back()).width);
        }
        const UnicodeString scale = Format(_QBTimelineMostHitsN, {static_cast<int64_t>(t.max_period_hits)});
        canvas.Text(Rect.left + 3, Rect.top, scale, label_look, Rect);
    }
    const double slot = static_cast<double>(W) / n;
    // With a cell 300 wide, 30 periods and a widest label of 34, a slot is 10 and step is 40 / 10
    // = 4, so every fourth period is labelled. Slots narrower than a pixel count as one.
    const int32_t step = std::max(1, static_cast<int32_t>(std::ceil((widest + 6) / std::max(1.0, slot))));

    const int32_t dot = n > 2 ? 4 : 6;
    const auto draw_dot = [&](TPixelPoint p, TDrawColour colour) {
        const TPixelRect r{p.x - dot / 2, p.y - dot / 2, p.x - dot / 2 + dot, p.y - dot / 2 + dot};
        canvas.Ellipse(r, colour, colour);
    };
    // At least 1, so that a timeline whose periods are all empty does not divide by 0.
    const double most_words = std::max<double>(1, t.max_period_words);
    const double most_hits = std::max<double>(1, t.max_period_hits);
    TPixelPoint words_point;
    TPixelPoint hits_point;
    for (int32_t k = 1; k <= n; ++k) {
        // A period beyond the stored counts is drawn with zeros, so the slots still share the full
        // width and match the labels.
        const THitsAndWordCounts counts = static_cast<size_t>(k - 1) < t.period_counts.size()
                                              ? t.period_counts[static_cast<size_t>(k - 1)]
                                              : THitsAndWordCounts{};
        // The added 1 leaves the tick of the previous period uncovered. For 3 periods across 300
        // pixels, the second runs from 101 to 200.
        const double x1 = static_cast<double>(k - 1) * W / n + 1;
        const double x2 = static_cast<double>(k) * W / n;
        const int32_t w = std::abs(RoundToPixel(x2 - x1));
        const int32_t right = Rect.left + RoundToPixel(x2);

        if (labelled && (k - 1) % step == 0) {
            const UnicodeString& label = labels[static_cast<size_t>(k - 1)];
            const int32_t lw = canvas.TextSize(label).width;
            const int32_t centre = right - w / 2;
            // A label wider than the cell would put the upper limit below the lower one, which
            // std::clamp does not allow; the inner max makes both equal then.
            const int32_t lx = std::clamp(centre - lw / 2, Rect.left + 2, std::max(Rect.left + 2, Rect.right - 2 - lw));
            canvas.Text(lx, bottom + 1, label, label_look, Rect);
        }

        // The last period ends at Rect.right, one pixel outside the cell, so its tick moves in
        // onto the frame line and takes the frame's colour.
        const int32_t tick = std::min(right, Rect.right - 1);
        canvas.Line({tick, top}, {tick, bottom}, k == n ? frame : division);

        const double f = counts.words / most_words;
        // Bars use half the chart's height, while the lines use all of it. With H 40 and half the
        // highest word count, the bar is 10 high and the words point stands 20 above the bottom. A
        // period without words still gets one pixel.
        const int32_t bar = std::max(1, RoundToPixel(H / 2.0 * f));
        canvas.FillRect({Rect.left + RoundToPixel(x1), bottom - bar, right, bottom}, kSilver);

        const int32_t px = right - w / 2;
        const TPixelPoint new_words{px, bottom - RoundToPixel(H * f)};
        const TPixelPoint new_hits{px, bottom - RoundToPixel(H * counts.hits / most_hits)};
        // Each round draws the previous point's dot and then the line onwards from it, so the
        // first period draws nothing yet and the last pair of dots is left for after the loop. A
        // timeline of one period shows just those dots.
        if (k > 1) {
            draw_dot(words_point, kSilver);
            canvas.Line(words_point, new_words, kSilver);
            draw_dot(hits_point, kRed);
            canvas.Line(hits_point, new_hits, kGreen);
        }
        words_point = new_words;
        hits_point = new_hits;
    }
    draw_dot(words_point, kSilver);
    draw_dot(hits_point, kRed);
    canvas.font = saved_font;
    canvas.PopClip();
}

} // namespace phrasel
