#pragma once
// The concordance-line painter: one line in a grid cell with its search word at the cell's
// horizontal centre (shifted by HorizontalConcDisplacement widths of "n"). The words after the
// search word run from the centre towards the line's end and wrap onto the lines below; the words
// before it run from the centre backwards and wrap onto the lines above. The line is cut into
// chunks by direction class; runs of chunks against the base direction are reversed within each
// display line, and a right-to-left base direction mirrors the whole layout; every text is handed
// over in drawing order (a right-to-left chunk's characters reversed, grid/bidi.h). Chunks take their
// looks from the caller's extra-font runs; a chunk a run colours is measured in its own look's font
// (a bold search word is laid out as wide as it is drawn). In measuring mode nothing is drawn and the rectangle
// may grow by up to kMaxGrowLines lines above and below.
//
// Everything is drawn as operations on a TDrawingCanvas and measured through its TTextMeasurer.
// Display lines stand one line height (the height of "Yy") apart, both while wrapping and while
// drawing, so that a rectangle grown by n line heights holds exactly n more lines.

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/extra_fonts.h"
#include "grid/drawing_ops.h"
#include "grid/line_painter_port.h"
#include "platform/charkinds.h"
#include "platform/types.h"

namespace phrasel {

// One chunk of a line: its characters (with the search word's padding), its width on the device,
// whether its direction differs from the base direction, and its looks (element 0 the main look,
// an optional element 1 a second look).
struct TWordChunk {
    UnicodeString w;
    int32_t pixel_width = 0;
    bool odd_direction = false;
    std::vector<TExtraFontRec> colourAndFont;
};

struct TWordChunkHolder {
    TWordChunk data;
};

// The chunks of one line in text order. LoadFrom only cuts the line (positions, directions and
// whether a run colours a chunk); a chunk's text, looks and width are made when it is first
// read, so that a long line in a small cell costs little for the chunks the layout never reaches.
// The list keeps its own copy of the line and the font; the measurer of the canvas and the runs
// given to LoadFrom must stay while chunks are read. Clear forgets the chunks but keeps their
// storage, so a painter that reuses one list allocates nothing per line once it has seen a line
// as long.
class TWordChunkList {
public:
    // e: the default look (its replaceable flag is set here); is_concordancing: the search word
    // is located and padded; pad_character: the padding put around it.
    TWordChunkList(const TExtraFontRec& e, bool is_concordancing, char16_t pad_character);

    // Cuts the_lot into chunks, measured in font on canvas. midpoint: 1-based position of the
    // search word's first character, hit_characters its length. Answers the index of the chunk
    // that starts the search word (the last chunk when none does and midpoint is not negative),
    // or -1 when the line has no chunks (empty, or blanks only).
    int32_t LoadFrom(UnicodeStringView the_lot, int32_t midpoint, int32_t hit_characters, const TExtraFontList* runs,
                     const TDrawingCanvas& canvas, const TDrawFont& font, uint32_t lcid, bool right_to_left_base,
                     bool pad_SWord);
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(fSpans.size()); }
    const TWordChunk& Items(int32_t index) const;
    bool OddDirection(int32_t index) const { return fSpans[static_cast<size_t>(index)].odd; }
    // Items(index).pixel_width, without making the chunk's text and looks.
    int32_t PixelWidth(int32_t index) const;

    TExtraFontRec fdefault_ColoursAndFont;
    char16_t searchword_padding_character = u' ';
    bool concordancing = true;
    // Highest and lowest index of a chunk that took a look from the runs.
    int32_t last_coloured = -1;
    int32_t first_coloured = INT32_MAX;
    bool has_odd_directions = false;

private:
    struct TLoadState;
    struct TSpan {
        int32_t from = 0; // 0-based, to excluded
        int32_t to = 0;
        bool odd = false;
        bool coloured = false; // a run covers its middle
    };
    void AddSpan(TLoadState& st, int32_t from, int32_t to, bool right_to_left);
    void MakeChunk(int32_t index) const;
    // Whether the chunk carries padding at its front and at its end.
    std::pair<bool, bool> Padding(int32_t index) const;

    std::vector<TSpan> fSpans;
    std::vector<TDirectionClass> fClasses;
    std::vector<uint8_t> fLevels;
    UnicodeString fText;
    TDrawFont fFont;
    const TTextMeasurer* fMeasurer = nullptr;
    const TExtraFontList* fRuns = nullptr;
    int32_t fSearchChunk = -1; // the chunk the midpoint falls in
    int32_t fAfter = 0;        // 1-based position just after the search word
    bool fPad = false;
    mutable std::vector<TWordChunkHolder> fHolders;
    mutable std::vector<uint8_t> fMade;
    mutable std::vector<int32_t> fWidths; // -1 until measured
};

class TDrawTextForGrid : public TConcLinePainter {
public:
    TDrawTextForGrid();

    TPixelRect DrawConcText(TDrawingCanvas& canvas, UnicodeStringView all_lines, int32_t midpoint,
                            int32_t hit_characters, const TDrawFont& font, uint32_t lcid, const TExtraFontList* fonts,
                            const TPixelRect& R, bool highlighted, bool pad_search_word,
                            TQBoutput outputting) override;

    // Takes the font, the gap between chunks (3 or 1 by ExtraSpaceNeeded), the locale and the runs.
    void SetFontAndLanguageFeatures(const TDrawFont& font, uint32_t lcid, const TExtraFontList* fonts);

    // The base look (colours and typeface from the inherited Base*/Highlight* fields, replaceable).
    TExtraFontRec DefaultColoursAndFont() const;

    char16_t searchword_padding_character = u' ';
    // Keep the highlight on the printer and the preview; reset by any other output.
    bool MonoChromePrinting = false;

    // The most lines a measurement adds on each side.
    static constexpr int32_t kMaxGrowLines = 8;
    static constexpr int32_t kMargin = 2;

    // The chunks of the last call (for tests and the benchmark).
    const TWordChunkList& Chunks() const { return fChunks; }

private:
    // A display line: a range of fOrder (chunk indices in drawing layout order).
    struct TDisplayLine {
        int32_t first = 0;
        int32_t count = 0;
        int32_t width = 0; // chunks and gaps
        bool coloured = false;
    };
    struct TSide {
        std::vector<int32_t> order;
        std::vector<TDisplayLine> lines;
        void Reset() {
            order.clear();
            lines.clear();
            lines.push_back({});
        }
    };

    void LayOutRight(int32_t s, int32_t x0, int32_t y0, TPixelRect& R);
    void LayOutLeft(int32_t s, int32_t x0, int32_t y0, TPixelRect& R);
    void ReverseOddRuns(TSide& side, const TDisplayLine& line);
    void DrawRight(TDrawingCanvas& canvas, int32_t x0, int32_t y0, const TPixelRect& R);
    void DrawLeft(TDrawingCanvas& canvas, int32_t x0, int32_t y0, const TPixelRect& R);
    // Draws the chunks of a line (in the order given) from x, in their looks or as one string.
    void DrawDisplayLine(TDrawingCanvas& canvas, const TSide& side, const TDisplayLine& line, bool reversed,
                         int32_t x, int32_t y, const TPixelRect& R);
    void DrawChunk(TDrawingCanvas& canvas, const TWordChunk& chunk, int32_t& x, int32_t y, const TPixelRect& R);
    TTextLook LookOf(const TExtraFontRec& rec) const;
    TDrawColour BackgroundOf(const TExtraFontRec& rec) const;

    TDrawFont fFont;
    TDrawFont fBaseFont;
    uint32_t fLCID = 0;
    const TExtraFontList* fExtraFontList = nullptr;
    int32_t fGap = 1;
    int32_t space_width = 0;
    int32_t fLineHeight = 0;
    bool fhighlighted = false;
    bool fRightToLeft = false;
    TWordChunkList fChunks;
    TSide fRight;
    TSide fLeft;
    UnicodeString fJoined;
};

} // namespace phrasel
