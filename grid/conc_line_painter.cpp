/*
 * Lays out and paints one line of text around a search word: the word starts near the middle of a
 * cell, the text after it wraps downwards and the text before it wraps upwards. DrawConcText has
 * the chunk list cut the text into words, blanks and marks, then lays out and draws the right
 * side, then the left. The list at first holds only spans; a chunk is measured or built when the
 * layout or the drawing asks for it, so the runs and the canvas's measurer must stay alive until
 * the drawing ends. Midpoint and run positions count from 1, spans from 0.
 */
#include "grid/conc_line_painter.h"

#include <algorithm>

#include "grid/bidi.h"

namespace phrasel {

namespace {

// The position just past the end of the text also has the class dcNotApplicable (see class_at in
// LoadFrom), so the end of the text closes a word as a blank does.
bool IsNeutralBreak(TDirectionClass c) {
    return c == TDirectionClass::dcNotApplicable || c == TDirectionClass::dcWhiteSpace;
}

bool IsSeparator(TDirectionClass c) {
    return c == TDirectionClass::dcCommonSeparator || c == TDirectionClass::dcBlockSeparator ||
           c == TDirectionClass::dcSegmentSeparator;
}

bool IsNumber(TDirectionClass c) {
    return c == TDirectionClass::dcEuropeNumber || c == TDirectionClass::dcArabicNumber;
}

// The font of a look: bold when the typeface says so, else the font's own weight; italic,
// underline and strikeout from the typeface.
TDrawFont LookFont(const TDrawFont& font, uint8_t typeface) {
    TDrawFont f = WithTypeface(font, typeface);
    f.bold = f.bold || font.bold;
    return f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Chunks

struct TWordChunkList::TLoadState {
    // Counted from 1, as the run positions are, while spans are half-open and count from 0. That
    // is why AddSpan compares it with from + 1.
    int32_t midpoint = 0;
    // The levels the bidirectional algorithm resolved for the line's characters (null: all
    // left to right); a chunk runs in the direction of its first character's level, so that
    // brackets and other neutrals go with the text they belong to.
    const std::vector<uint8_t>* levels = nullptr;
    bool right_to_left_base = false;
    int32_t run_from = 0; // runs before this one end before every later chunk
    // Set by a digit outside a tag and cleared when a span is added. While it is set, further
    // digits cause no cut, and a comma or point between digits stays inside, so "1,234" is one
    // chunk.
    bool number = false;
    bool tag_open = false;
    bool tag_closed = false;
};

TWordChunkList::TWordChunkList(const TExtraFontRec& e, bool is_concordancing, char16_t pad_character)
    : fdefault_ColoursAndFont(e), searchword_padding_character(pad_character), concordancing(is_concordancing) {
    // Replaceable, so that the first run covering a chunk takes the place of the default look
    // instead of becoming the chunk's second look.
    fdefault_ColoursAndFont.replaceable = 1;
}

// The empty values of first_coloured and last_coloured are chosen so that the layout's tests (i <=
// last_coloured, i >= first_coloured) fail for every chunk when nothing is coloured.
void TWordChunkList::Clear() {
    fSpans.clear();
    fMade.clear();
    fWidths.clear();
    fSearchChunk = -1;
    last_coloured = -1;
    first_coloured = INT32_MAX;
    has_odd_directions = false;
}

// Adds the characters from..to-1 as the next chunk and updates what depends on it: the search
// chunk, the direction and the coloured range. Spans must come in text order, because run_from
// only moves forward.
void TWordChunkList::AddSpan(TLoadState& st, int32_t from, int32_t to, bool right_to_left) {
    // Two cuts next to each other give an empty span: in "3, 4" the comma is cut out, and the cut
    // at the blank then has nothing before it. Returning here also leaves the number and tag state
    // alone.
    if (to <= from)
        return;
    const int32_t index = Count();
    const int32_t a = from + 1;
    const int32_t len = to - from;
    if (concordancing && fSearchChunk < 0 && a <= st.midpoint && st.midpoint < a + len)
        fSearchChunk = index;
    // An odd level means right to left. When levels exist they overrule the direction the caller
    // passed.
    if (st.levels)
        right_to_left = ((*st.levels)[static_cast<size_t>(from)] & 1) != 0;
    const bool odd = right_to_left != st.right_to_left_base;
    has_odd_directions = has_odd_directions || odd;
    fSpans.push_back({from, to, odd});

    // The default look is replaceable, so the chunk is coloured when any run covers its middle.
    if (fRuns && fRuns->Count() > 0) {
        // The middle character decides the colour: a chunk at positions 5 to 7 is tested at 5 + 3
        // / 2 = 6. MakeChunk must use the same formula, or the coloured flag and the look it picks
        // would disagree. The break below relies on runs sorted by start position.
        const int32_t m = a + len / 2;
        const int32_t n = fRuns->Count();
        while (st.run_from < n && fRuns->Items(st.run_from).end_position < m)
            ++st.run_from;
        for (int32_t i = st.run_from; i < n; ++i) {
            const TExtraFontRec& run = fRuns->Items(i);
            if (run.start_position > m)
                break;
            if (run.end_position >= m) {
                first_coloured = std::min(first_coloured, index);
                last_coloured = std::max(last_coloured, index);
                fSpans.back().coloured = true;
                break;
            }
        }
    }

    st.number = false;
    // A tag still open keeps its state over the cut, since a tag containing a blank is spread over
    // several chunks. Otherwise the next chunk starts with no tag.
    if (!(st.tag_open && !st.tag_closed)) {
        st.tag_open = false;
        st.tag_closed = false;
    }
}

// Builds the chunk on first use. The reference points into holders that the next LoadFrom may move
// or refill, so it must not be kept beyond that.
const TWordChunk& TWordChunkList::Items(int32_t index) const {
    const size_t i = static_cast<size_t>(index);
    if (!fMade[i])
        MakeChunk(index);
    return fHolders[i].data;
}

std::pair<bool, bool> TWordChunkList::Padding(int32_t index) const {
    // The search word's first chunk gets the padding in front; the chunk holding the position
    // just after the search word (often the same one) gets it at its end.
    if (!concordancing || !fPad || fSearchChunk < 0 || index < fSearchChunk)
        return {false, false};
    const TSpan& span = fSpans[static_cast<size_t>(index)];
    // fAfter is the position, from 1, just after the search word. In "the cat sat" with midpoint 5
    // and 3 hit characters it is 8, which is the blank chunk with from 7 and to 8, so the padding
    // follows that blank. When the search word ends the text, no chunk holds the position and none
    // is added at the back.
    return {index == fSearchChunk, span.from < fAfter && fAfter <= span.to};
}

// A plain chunk is measured straight from the text without being built, because an uncoloured line
// is later drawn as one string. Padding changes the text and a run may change the font, so those
// chunks are built first.
int32_t TWordChunkList::PixelWidth(int32_t index) const {
    const size_t i = static_cast<size_t>(index);
    if (fWidths[i] >= 0)
        return fWidths[i];
    const TSpan& span = fSpans[i];
    const auto [front, back] = Padding(index);
    if (front || back || span.coloured)
        return Items(index).pixel_width;
    fWidths[i] = fMeasurer->Measure(
        fFont, UnicodeStringView(fText).substr(static_cast<size_t>(span.from), static_cast<size_t>(span.to - span.from)))
                     .width;
    return fWidths[i];
}

void TWordChunkList::MakeChunk(int32_t index) const {
    const size_t i = static_cast<size_t>(index);
    const TSpan& span = fSpans[i];
    TWordChunk& c = fHolders[i].data;
    const int32_t a = span.from + 1;
    const int32_t len = span.to - span.from;

    const auto [pad_front, pad_back] = Padding(index);
    c.w.clear();
    if (pad_front)
        c.w.push_back(searchword_padding_character);
    c.w.append(UnicodeStringView(fText).substr(static_cast<size_t>(span.from), static_cast<size_t>(len)));
    if (pad_back)
        c.w.push_back(searchword_padding_character);
    c.odd_direction = span.odd;

    c.colourAndFont.resize(1);
    c.colourAndFont[0] = fdefault_ColoursAndFont;
    if (fRuns) {
        const int32_t m = a + len / 2;
        for (int32_t r = 0; r < fRuns->Count(); ++r) {
            const TExtraFontRec& run = fRuns->Items(r);
            if (run.start_position > m)
                break;
            if (run.end_position < m)
                continue;
            // A covering run replaces the look held so far as long as that one is replaceable.
            // Once a fixed look is held, the next covering run becomes the second look and the
            // search ends. With runs A (replaceable), B (fixed) and C all covering the middle, the
            // result is B, then C.
            if (c.colourAndFont[0].replaceable == 0) {
                c.colourAndFont.push_back(run);
                break;
            }
            c.colourAndFont[0] = run;
        }
    }
    if (fWidths[i] < 0)
        fWidths[i] = fMeasurer->Measure(span.coloured ? LookFont(fFont, c.colourAndFont[0].typeface) : fFont, c.w).width;
    c.pixel_width = fWidths[i];
    fMade[i] = 1;
}

// Cuts the line into chunks and returns the index of the one where the right side starts: the
// chunk holding midpoint, or the last chunk when a midpoint of 0 or more lies in none. It returns
// -1 when the text is only blanks or when midpoint is negative. Leading blanks belong to no chunk.
int32_t TWordChunkList::LoadFrom(UnicodeStringView the_lot, int32_t midpoint, int32_t hit_characters,
                                 const TExtraFontList* runs, const TDrawingCanvas& canvas, const TDrawFont& font,
                                 uint32_t /*lcid*/, bool right_to_left_base, bool pad_SWord) {
    Clear();
    const int32_t n = static_cast<int32_t>(the_lot.size());
    int32_t p = 0;
    while (p < n && the_lot[static_cast<size_t>(p)] == u' ')
        ++p;
    if (p >= n)
        return -1;

    fClasses.resize(static_cast<size_t>(n));
    GetDirectionClasses(the_lot.data(), the_lot.size(), fClasses.data());

    // The text is copied, but the measurer and the runs are kept as pointers and read again
    // whenever a chunk is measured or built later.
    fText.assign(the_lot);
    fFont = font;
    fMeasurer = &canvas.Measurer();
    fRuns = runs;
    fAfter = midpoint + std::max(0, hit_characters);
    fPad = pad_SWord;
    TLoadState st;
    st.midpoint = midpoint;
    st.right_to_left_base = right_to_left_base;
    if (ResolvedLevels(the_lot, right_to_left_base, fLevels))
        st.levels = &fLevels;

    using DC = TDirectionClass;
    int32_t start = p;
    bool dir = right_to_left_base; // true: right to left
    bool prev_dir = dir;
    DC prev_class = DC::dcNotApplicable;
    // Ends the current chunk just before a position, whose character then opens the next one.
    auto cut_before = [&](int32_t at, bool d) {
        AddSpan(st, start, at, d);
        start = at;
    };
    // Ends the current chunk and makes the character at the position a chunk of its own. At
    // position n there is no such character, so only the text before it is added.
    auto cut_around = [&](int32_t at, bool d) {
        AddSpan(st, start, at, d);
        if (at < n)
            AddSpan(st, at, at + 1, d);
        start = at + 1;
    };
    auto class_at = [&](int32_t at) { return at < n ? fClasses[static_cast<size_t>(at)] : DC::dcNotApplicable; };

    const DC* classes = fClasses.data();
    // The loop runs one step past the last character; the class dcNotApplicable found there cuts
    // off a final word.
    for (; p <= n; ++p) {
        // Within a word of the current direction nothing happens: pass over it quickly.
        if (prev_class == (dir ? DC::dcRightToLeft : DC::dcLeftToRight) && !st.tag_closed) {
            while (p < n && classes[p] == prev_class)
                ++p;
        }
        const DC cls = class_at(p);
        const char16_t ch = p < n ? the_lot[static_cast<size_t>(p)] : u'\0';
        // Joiners and non-spacing marks belong to the character before them.
        if (p < n && (ch == u'\u200D' || cls == DC::dcNonSpacingMark))
            continue;
        // The blank between words, the commonest case, before the other classes.
        if (cls == DC::dcWhiteSpace) {
            // Only the first of several blanks is cut out; later ones open the next chunk. "a  b"
            // with two blanks gives "a", " " and " b".
            if (!IsNeutralBreak(prev_class))
                cut_around(p, dir);
            prev_class = cls;
            continue;
        }
        switch (cls) {
        case DC::dcNotApplicable:
        case DC::dcWhiteSpace:
            if (!IsNeutralBreak(prev_class))
                cut_around(p, dir);
            break;
        case DC::dcLeftToRight:
        case DC::dcRightToLeft:
            dir = cls == DC::dcRightToLeft;
            // The first letter after a closed tag starts a new chunk, so "<b>word" becomes "<b>"
            // and "word". A change of direction cuts as well, since a chunk is drawn in a single
            // direction.
            if (st.tag_closed || dir != prev_dir)
                cut_before(p, prev_dir);
            break;
        case DC::dcEuropeNumber:
        case DC::dcArabicNumber:
            dir = false;
            if (!st.number && (st.tag_closed || dir != prev_dir))
                cut_before(p, right_to_left_base);
            st.number = !st.tag_open;
            break;
        case DC::dcEuropeSeparator:
        case DC::dcEuropeTerminator:
            dir = false;
            if (prev_class != DC::dcEuropeSeparator && (st.tag_closed || dir != prev_dir))
                cut_before(p, right_to_left_base);
            break;
        case DC::dcCommonSeparator:
        case DC::dcBlockSeparator:
        case DC::dcSegmentSeparator: {
            const bool slash_in_tag = ch == u'/' && p > 0 && the_lot[static_cast<size_t>(p - 1)] == u'<' &&
                                      st.tag_open && !st.tag_closed;
            // The comma in "1,234" has a digit after it and stays inside; the one in "3, 4" has a
            // blank after it and is cut out.
            const bool inside_number = (ch == u',' || ch == u'.') && st.number && IsNumber(class_at(p + 1));
            if (!slash_in_tag && !inside_number && !IsSeparator(prev_class))
                cut_around(p, dir);
            break;
        }
        default: // other neutrals
            if (ch == u'<') {
                if (st.tag_closed)
                    cut_before(p, dir);
                st.tag_open = true;
                st.tag_closed = false;
            } else if (ch == u'>') {
                st.tag_closed = true;
            }
            // In left-to-right text a bracket or quote stays with its word, so "(cat)" is one
            // chunk, but after a number it is cut out: "(12)" gives "(12" and ")". Neutrals
            // directly following another neutral are not cut again.
            if (prev_class != DC::dcOtherNeutral && (st.number || dir != prev_dir || right_to_left_base))
                cut_around(p, dir);
            break;
        }
        prev_class = cls;
        prev_dir = dir;
    }
    if (start < n)
        AddSpan(st, start, n, dir);

    if (fSpans.empty())
        return -1;
    // Holders only grow, so their strings are reused from line to line. They may therefore hold
    // chunks of an earlier line, and fMade must be reset for every load; a width of -1 means not
    // yet measured.
    if (fHolders.size() < fSpans.size())
        fHolders.resize(fSpans.size());
    fMade.assign(fSpans.size(), 0);
    fWidths.assign(fSpans.size(), -1);
    if (fSearchChunk >= 0)
        return fSearchChunk;
    return midpoint >= 0 ? Count() - 1 : -1;
}

// ---------------------------------------------------------------------------------------------
// The painter

TDrawTextForGrid::TDrawTextForGrid() : fChunks(TExtraFontRec{}, true, u' ') {}

TExtraFontRec TDrawTextForGrid::DefaultColoursAndFont() const {
    TExtraFontRec e;
    e.text_colour = BaseColour;
    e.highlight_text_colour = HighlightColour;
    e.background_colour = BaseBackground;
    e.highlight_background_colour = HighlightBackground;
    e.typeface = BaseTypeface;
    e.replaceable = 1;
    return e;
}

void TDrawTextForGrid::SetFontAndLanguageFeatures(const TDrawFont& font, uint32_t lcid, const TExtraFontList* fonts) {
    fFont = font;
    // The gap is added after each chunk in the layout and again in DrawChunk, so both must see the
    // same value for wrapped lines to fit.
    fGap = ExtraSpaceNeeded ? 3 : 1;
    fLCID = lcid;
    fExtraFontList = fonts;
}

TTextLook TDrawTextForGrid::LookOf(const TExtraFontRec& rec) const {
    TTextLook look;
    look.font = LookFont(fFont, rec.typeface);
    look.colour = DrawColourOf(fhighlighted ? rec.highlight_text_colour : rec.text_colour);
    return look;
}

TDrawColour TDrawTextForGrid::BackgroundOf(const TExtraFontRec& rec) const {
    return DrawColourOf(fhighlighted ? rec.highlight_background_colour : rec.background_colour);
}

// Returns R, enlarged at the top or bottom when JustMeasuring is set and the text needs more
// lines. text_fits_within_Rect turns false as soon as a line falls outside the given rectangle,
// even if the rectangle then grows.
TPixelRect TDrawTextForGrid::DrawConcText(TDrawingCanvas& canvas, UnicodeStringView all_lines, int32_t midpoint,
                                          int32_t hit_characters, const TDrawFont& font, uint32_t lcid,
                                          const TExtraFontList* fonts, const TPixelRect& R, bool highlighted,
                                          bool pad_search_word, TQBoutput outputting) {
    TPixelRect result = R;
    SetFontAndLanguageFeatures(font, lcid, fonts);
    fRightToLeft = Bidi != TBiDiMode::bdLeftToRight;
    const TExtraFontRec base = DefaultColoursAndFont();
    fBaseFont = LookFont(fFont, base.typeface);
    space_width = canvas.TextSize(fBaseFont, u" ").width;
    text_fits_within_Rect = true;

    if (outputting != TQBoutput::Printer && outputting != TQBoutput::PrintPreview)
        MonoChromePrinting = false;
    // The comparison depends on the order of the TQBoutput values: those after TextOutput show the
    // highlight only in monochrome printing.
    fhighlighted = highlighted && (static_cast<uint8_t>(outputting) <= static_cast<uint8_t>(TQBoutput::TextOutput) ||
                                   MonoChromePrinting);
    if (!JustMeasuring)
        canvas.FillRect(R, BackgroundOf(base));

    const int32_t h = canvas.TextSize(fBaseFont, u"Yy").height;
    fLineHeight = h;
    if (all_lines.empty())
        return result;

    fChunks.fdefault_ColoursAndFont = base;
    fChunks.searchword_padding_character = searchword_padding_character;
    fChunks.concordancing = true;

    const int32_t n_width = canvas.TextSize(fBaseFont, u"n").width;
    const int32_t x0 = R.left + (R.right - R.left) / 2 + n_width * HorizontalConcDisplacement;
    // With a line height of 16, a cell 20 high starts the text at its top, while one 48 high
    // starts it 16 below the top, leaving a line's room above and below.
    const int32_t y0 = R.Height() < 2 * h ? R.top : R.top + (R.Height() - h) / 2;

    const int32_t s = fChunks.LoadFrom(all_lines, midpoint, hit_characters, fExtraFontList, canvas, fBaseFont,
                                       fLCID, fRightToLeft, pad_search_word);
    if (s < 0)
        return result;
    // The layout runs left to right; right to left it runs on the mirror image of the start
    // point, so that both sides wrap against the margin they run towards.
    const int32_t x_layout = fRightToLeft ? R.left + R.right - x0 : x0;
    LayOutRight(s, x_layout, y0, result);
    if (!JustMeasuring)
        DrawRight(canvas, x0, y0, R);
    LayOutLeft(s, x_layout, y0, result);
    if (!JustMeasuring)
        DrawLeft(canvas, x0, y0, R);
    return result;
}

// Chunks against the base direction must appear in the opposite order, so each unbroken group of
// them is reversed within its line: 5, 6, 7, 8 with 6 and 7 odd becomes 5, 7, 6, 8. It has to run
// once per finished line, since a second pass would undo the first.
void TDrawTextForGrid::ReverseOddRuns(TSide& side, const TDisplayLine& line) {
    if (!fChunks.has_odd_directions)
        return;
    auto first = side.order.begin() + line.first;
    auto last = first + line.count;
    while (first != last) {
        first = std::find_if(first, last, [&](int32_t i) { return fChunks.OddDirection(i); });
        auto end = std::find_if(first, last, [&](int32_t i) { return !fChunks.OddDirection(i); });
        std::reverse(first, end);
        first = end;
    }
}

// Places chunks from the search word onwards, wrapping at the right margin. It relies on Reset
// leaving one line in place. A chunk wraps once at most, so one wider than the cell still gets a
// line and runs over the margin; if the very first chunk doesn't fit after x0, the first line
// stays empty.
void TDrawTextForGrid::LayOutRight(int32_t s, int32_t x0, int32_t y0, TPixelRect& R) {
    TSide& side = fRight;
    side.Reset();
    const int32_t h = fLineHeight;
    int32_t x = x0;
    int32_t y = y0;
    int32_t added = 0;
    bool stopped = false;
    for (int32_t i = s; i < fChunks.Count(); ++i) {
        const int32_t w = fChunks.PixelWidth(i);
        if (x + w + fGap > R.right - kMargin) {
            ReverseOddRuns(side, side.lines.back());
            y += h;
            if (y + h > R.bottom) {
                text_fits_within_Rect = false;
                if (JustMeasuring && added < kMaxGrowLines) {
                    // Grows by a whole line: with h 16, y 36 and bottom 40 the line would end at
                    // 52, and bottom becomes 56.
                    R.bottom += h;
                    ++added;
                } else {
                    stopped = true;
                    break;
                }
            }
            side.lines.push_back({static_cast<int32_t>(side.order.size()), 0, 0, false});
            x = R.left + kMargin;
        }
        TDisplayLine& line = side.lines.back();
        side.order.push_back(i);
        ++line.count;
        line.width += w + fGap;
        // Every line from the search word up to the last coloured chunk is marked, even one
        // without a coloured chunk of its own, and so is drawn chunk by chunk.
        if (i <= fChunks.last_coloured)
            line.coloured = true;
        x += w + fGap;
    }
    // When the loop stopped for lack of room, the last line was already reversed before the height
    // test.
    if (!stopped)
        ReverseOddRuns(side, side.lines.back());
}

// The mirror of LayOutRight: it walks back from the chunk before the search word, and new lines go
// upwards. The order therefore holds the last chunk read first, which DrawDisplayLine undoes
// through its reversed argument.
void TDrawTextForGrid::LayOutLeft(int32_t s, int32_t x0, int32_t y0, TPixelRect& R) {
    TSide& side = fLeft;
    side.Reset();
    const int32_t h = fLineHeight;
    int32_t x = x0;
    int32_t y = y0;
    int32_t added = 0;
    bool stopped = false;
    for (int32_t i = s - 1; i >= 0; --i) {
        const int32_t w = fChunks.PixelWidth(i);
        if (x - w - fGap < R.left + kMargin) {
            ReverseOddRuns(side, side.lines.back());
            y -= h;
            if (y < R.top) {
                text_fits_within_Rect = false;
                if (JustMeasuring && added < kMaxGrowLines) {
                    R.top -= h;
                    ++added;
                } else {
                    stopped = true;
                    break;
                }
            }
            side.lines.push_back({static_cast<int32_t>(side.order.size()), 0, 0, false});
            x = R.right - kMargin;
        }
        TDisplayLine& line = side.lines.back();
        side.order.push_back(i);
        ++line.count;
        line.width += w + fGap;
        if (i >= fChunks.first_coloured)
            line.coloured = true;
        x -= w + fGap;
    }
    if (!stopped)
        ReverseOddRuns(side, side.lines.back());
}

void TDrawTextForGrid::DrawRight(TDrawingCanvas& canvas, int32_t x0, int32_t y0, const TPixelRect& R) {
    const int32_t line_start = fRightToLeft ? R.right - kMargin : R.left + kMargin;
    for (size_t k = 0; k < fRight.lines.size(); ++k) {
        const int32_t x = k == 0 ? x0 : line_start;
        DrawDisplayLine(canvas, fRight, fRight.lines[k], false, x, y0 + static_cast<int32_t>(k) * fLineHeight, R);
    }
}

void TDrawTextForGrid::DrawLeft(TDrawingCanvas& canvas, int32_t x0, int32_t y0, const TPixelRect& R) {
    // Needs at least one line, as the subtraction is unsigned. With a single line k == 0 is tested
    // first, so it ends at x0 and isn't treated as the far line.
    const size_t last = fLeft.lines.size() - 1;
    for (size_t k = 0; k < fLeft.lines.size(); ++k) {
        const TDisplayLine& line = fLeft.lines[k];
        int32_t x = 0;
        if (k == 0)
            x = fRightToLeft ? std::min(R.right - kMargin, x0 + line.width) : x0 - line.width;
        else if (k == last) // filled from the far margin, maybe only partly
            x = fRightToLeft ? R.left + kMargin + line.width : R.right - kMargin - line.width;
        else
            x = fRightToLeft ? R.right - kMargin : R.left + kMargin;
        DrawDisplayLine(canvas, fLeft, line, true, x, y0 - static_cast<int32_t>(k) * fLineHeight, R);
    }
}

// Draws one line from x, which is its left edge, or its right edge when the text runs right to
// left. A line with coloured chunks is drawn chunk by chunk; any other is joined and drawn with a
// single call.
void TDrawTextForGrid::DrawDisplayLine(TDrawingCanvas& canvas, const TSide& side, const TDisplayLine& line,
                                       bool reversed, int32_t x, int32_t y, const TPixelRect& R) {
    if (line.count == 0)
        return;
    auto chunk_at = [&](int32_t k) -> const TWordChunk& {
        const int32_t j = reversed ? line.first + line.count - 1 - k : line.first + k;
        return fChunks.Items(side.order[static_cast<size_t>(j)]);
    };
    if (line.coloured) {
        for (int32_t k = 0; k < line.count; ++k)
            DrawChunk(canvas, chunk_at(k), x, y, R);
        return;
    }
    // One run of text in drawing order: each chunk's characters in drawing order, and right to
    // left the chunks from the last one read to the first.
    fJoined.clear();
    for (int32_t k = 0; k < line.count; ++k) {
        const TWordChunk& chunk = chunk_at(k);
        const UnicodeString drawn = InDrawingOrder(chunk.w, fRightToLeft != chunk.odd_direction);
        if (fRightToLeft)
            fJoined.insert(0, drawn);
        else
            fJoined += drawn;
    }
    const TTextLook look = LookOf(fChunks.fdefault_ColoursAndFont);
    const int32_t left = fRightToLeft ? x - canvas.TextSize(fBaseFont, fJoined).width : x;
    canvas.Text(left, y, fJoined, look, R);
}

// Draws one chunk and moves x on to where the next one begins: to the right, or to the left in
// right-to-left text. The box is worked out before x moves, because the band at the end still
// needs it.
void TDrawTextForGrid::DrawChunk(TDrawingCanvas& canvas, const TWordChunk& chunk, int32_t& x, int32_t y,
                                 const TPixelRect& R) {
    const TExtraFontRec& main = chunk.colourAndFont[0];
    const TTextLook look = LookOf(main);
    const int32_t w = chunk.pixel_width;
    const TPixelRect box = fRightToLeft ? TPixelRect{x - w - fGap, y, x, R.bottom}
                                        : TPixelRect{x, y, x + w + fGap, R.bottom};
    // A box reaching far below the text (a tall cell) would clip nothing useful and paint over
    // the lines below, so it is used only near the cell's bottom.
    const bool boxed = R.bottom - y <= 2 * fLineHeight;
    const std::optional<TPixelRect> clip = boxed ? std::optional<TPixelRect>(box) : std::nullopt;
    if (boxed)
        canvas.FillRect(box, BackgroundOf(main));
    // A chunk holds one direction; its characters are handed over in drawing order.
    const bool chunk_rtl = fRightToLeft != chunk.odd_direction;
    if (!fRightToLeft) {
        canvas.Text(x, y, InDrawingOrder(chunk.w, chunk_rtl), look, clip);
        x += w + fGap;
    } else if (!chunk.w.empty() && chunk.w.back() == u' ') {
        // The trailing blank stands to the left of the text, where right-to-left text goes on.
        const UnicodeStringView text = UnicodeStringView(chunk.w).substr(0, chunk.w.size() - 1);
        const int32_t tw = canvas.TextSize(look.font, text).width;
        if (!text.empty())
            canvas.Text(x - tw, y, InDrawingOrder(text, chunk_rtl), look, clip);
        canvas.Text(x - tw - space_width, y, u" ", look, clip);
        x -= tw + space_width + fGap;
    } else {
        canvas.Text(x - w, y, InDrawingOrder(chunk.w, chunk_rtl), look, clip);
        x -= w + fGap;
    }
    if (main.band != 0 && chunk.colourAndFont.size() > 1 && chunk.colourAndFont[1].band == 0) {
        const TExtraFontRec& second = chunk.colourAndFont[1];
        const int32_t t = fLineHeight / 10;
        if (t > 0) {
            canvas.FillRect({box.left, box.bottom - 2 * t, box.right, box.bottom}, BackgroundOf(second));
            canvas.DashedLine({box.left + 2, box.bottom - t}, {box.right - 2, box.bottom - t},
                              DrawColourOf(fhighlighted ? second.highlight_text_colour : second.text_colour),
                              TDashStyle::kDashes, t);
        }
    }
}

} // namespace phrasel
