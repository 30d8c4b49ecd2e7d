// The concordance-line painter: cutting a line into chunks by direction class, laying it out
// around the centred search word (displacement, wrapping above and below, the fit flag, growth
// while measuring, reversed runs, right-to-left mirroring) and the looks of the runs.

#include "grid/conc_line_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "grid/cell_painting.h"
#include "grid/result_grid.h"
#include "platform/codepage.h"

namespace phrasel {
namespace {

// Every character 8 pixels wide, every line 16 high.
const TFixedWidthMeasurer kMeasurer{8, 16};

struct TChunkView {
    std::vector<std::string> texts;
    std::string odd; // one digit a chunk: 1 when against the base direction
    int32_t s = -1;
};

TChunkView Chunk(const std::string& line, bool rtl, int32_t midpoint = 1, int32_t hit = 1, bool pad = false) {
    TDrawingCanvas canvas(kMeasurer);
    TWordChunkList list(TExtraFontRec{}, true, u'_');
    TChunkView v;
    v.s = list.LoadFrom(UTF8ToUnicode(line), midpoint, hit, nullptr, canvas, TDrawFont{}, 0x0409, rtl, pad);
    for (int32_t i = 0; i < list.Count(); ++i) {
        v.texts.push_back(UnicodeToUTF8(list.Items(i).w));
        v.odd += list.Items(i).odd_direction ? '1' : '0';
    }
    return v;
}

TEST(ConcLineChunks, BracketsGoWithTheTextTheyEnclose) {
    // A right-to-left line: the brackets round a Latin word after the Hebrew node take the
    // line's direction, as the bidirectional algorithm pairs them, so they stay round the word
    // (")" used to run left to right with it and split the pair).
    const TChunkView v = Chunk("The word \u05D0\u05DC\u05D4\u05D9\u05DD (Elohim) stands", true, 10, 5);
    EXPECT_EQ(v.texts, (std::vector<std::string>{"The", " ", "word", " ", "\u05D0\u05DC\u05D4\u05D9\u05DD", " ",
                                                 "(", "Elohim", ")", " ", "stands"}));
    EXPECT_EQ(v.odd, "11100001001");
    // A line without right-to-left letters in a left-to-right grid is cut as before.
    EXPECT_EQ(Chunk("a (b) c", false).odd.find('1'), std::string::npos);
}

TEST(ConcLineChunks, CutsByDirectionClassNumbersAndTags) {
    struct Case {
        const char* name;
        const char* line;
        bool rtl;
        std::vector<std::string> chunks;
        const char* odd;
    };
    const std::vector<Case> cases = {
        {"separators inside numbers stay", "1,000 and 3.5", false, {"1,000", " ", "and", " ", "3.5"}, "00000"},
        {"a comma between letters stands alone", "a,b", false, {"a", ",", "b"}, "000"},
        {"a number's end stop is cut off", "in 1990.", false, {"in", " ", "1990", "."}, "0000"},
        {"a closing tag is one chunk", "x </b> y", false, {"x", " ", "</b>", " ", "y"}, "00000"},
        {"a letter after > starts a chunk", "<b>word", false, {"<b>", "word"}, "00"},
        {"one tag after another", "<b><i>", false, {"<b>", "<i>"}, "00"},
        // The blank between runs of the two directions goes with the base direction.
        {"Latin inside Arabic", "كتب Word هنا", true, {"كتب", " ", "Word", " ", "هنا"}, "00100"},
        {"Hebrew inside English", "aa בב dd", false, {"aa", " ", "בב", " ", "dd"}, "00100"},
        {"a zero-width joiner is passed over", "a\u200Db c", false, {"a\u200Db", " ", "c"}, "000"},
        {"a mark stays with its letter", "cafe\u0301 x", false, {"cafe\u0301", " ", "x"}, "000"},
        {"leading blanks are skipped", "   ab", false, {"ab"}, "0"},
        {"trailing blanks are kept", "ab  ", false, {"ab", " ", " "}, "000"},
    };
    for (const Case& c : cases) {
        const TChunkView v = Chunk(c.line, c.rtl);
        EXPECT_EQ(v.texts, c.chunks) << c.name;
        EXPECT_EQ(v.odd, c.odd) << c.name;
    }
}

TEST(ConcLineChunks, EmptyAndBlankLinesHaveNoChunks) {
    EXPECT_EQ(Chunk("", false).s, -1);
    EXPECT_EQ(Chunk("    ", false).s, -1);
}

TEST(ConcLineChunks, PadsTheSearchWordAndFindsItsChunk) {
    // "cat" at 5..7; the blank after it (8) gets the padding at its end.
    const TChunkView v = Chunk("the cat sat", false, 5, 3, true);
    EXPECT_EQ(v.texts, (std::vector<std::string>{"the", " ", "_cat", " _", "sat"}));
    EXPECT_EQ(v.s, 2);
    // Without padding the texts stay as they are.
    EXPECT_EQ(Chunk("the cat sat", false, 5, 3, false).texts,
              (std::vector<std::string>{"the", " ", "cat", " ", "sat"}));
    // A midpoint outside every chunk takes the last one; a negative one none.
    EXPECT_EQ(Chunk("the cat", false, 40, 3).s, 2);
    EXPECT_EQ(Chunk("the cat", false, -1, 3).s, -1);
}

// The text operations of a canvas as "x,y:text".
std::vector<std::string> Texts(const TDrawingCanvas& canvas) {
    std::vector<std::string> out;
    for (const TDrawOp& op : canvas.Ops())
        if (const auto* t = std::get_if<TTextOp>(&op))
            out.push_back(std::to_string(t->x) + "," + std::to_string(t->y) + ":" + UnicodeToUTF8(t->text));
    return out;
}

struct TPaint {
    TDrawTextForGrid painter;
    TDrawingCanvas canvas{kMeasurer};
    TPixelRect result;

    void Run(const std::string& line, int32_t midpoint, int32_t hit, TPixelRect R,
             const TExtraFontList* runs = nullptr, bool highlighted = false, TQBoutput out = TQBoutput::Screen) {
        canvas.Clear();
        result = painter.DrawConcText(canvas, UTF8ToUnicode(line), midpoint, hit, TDrawFont{}, 0x0409, runs, R,
                                      highlighted, false, out);
    }
};

TEST(ConcLineLayout, DisplacementMovesTheSearchWordRightOfTheCentre) {
    TPaint p;
    p.painter.HorizontalConcDisplacement = 3;
    p.Run("aa bb cc", 4, 2, {0, 0, 400, 16});
    // Centre 200 plus three widths of "n"; the left side ends where the search word starts.
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{"224,0:bb cc", "198,0:aa "}));
    EXPECT_TRUE(p.painter.text_fits_within_Rect);
    // Far to the left in a narrow cell most of the left context is cut off.
    p.painter.HorizontalConcDisplacement = -50;
    p.Run("aa bb cc", 4, 2, {0, 0, 100, 16});
    EXPECT_FALSE(p.painter.text_fits_within_Rect);
}

TEST(ConcLineLayout, WrapsBelowAndAboveOneLineHeightApart) {
    TPaint p;
    // Three lines of 16 pixels: the search word's line in the middle at y 16.
    p.Run("aaa bbb ccc ddd eee fff ggg", 13, 3, {0, 0, 100, 48});
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{
                                   "50,16:ddd ",        // from the centre
                                   "2,32:eee fff ggg",  // wrapped below, from the left margin
                                   "7,16: ccc ",        // before the search word, ending at it
                                   "39,0:aaa bbb",      // wrapped above, against the right margin
                               }));
    EXPECT_TRUE(p.painter.text_fits_within_Rect);
    EXPECT_EQ(p.result, (TPixelRect{0, 0, 100, 48}));

    // One more word each side no longer fits and is cut off.
    p.Run("zzz aaa bbb ccc ddd eee fff ggg hhh iii", 17, 3, {0, 0, 100, 48});
    EXPECT_FALSE(p.painter.text_fits_within_Rect);
    for (const std::string& t : Texts(p.canvas))
        EXPECT_EQ(t.find("iii"), std::string::npos) << t;
}

TEST(ConcLineLayout, OneLineCellDrawsAtTheTopTallCellInTheMiddle) {
    TPaint p;
    p.Run("ab", 1, 2, {0, 10, 100, 41});
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{"50,10:ab"}));
    p.Run("ab", 1, 2, {0, 10, 100, 74});
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{"50,34:ab"}));
}

TEST(ConcLineLayout, ExtraSpaceWidensTheGap) {
    TPaint p;
    p.painter.ExtraSpaceNeeded = true;
    p.Run("ab cd ef", 4, 2, {0, 0, 400, 16});
    // The left side is " " and "ab": (8 + 3) + (16 + 3) to the left of the centre.
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{"200,0:cd ef", "170,0:ab "}));
}

TEST(ConcLineLayout, MeasuringGrowsByAtMostEightLinesEachSideAndDrawsNothing) {
    std::string line;
    for (int i = 0; i < 200; ++i)
        line += "abc ";
    line += "KEY";
    for (int i = 0; i < 200; ++i)
        line += " abc";
    TPaint p;
    p.painter.JustMeasuring = true;
    p.Run(line, 801, 3, {0, 100, 100, 116});
    EXPECT_FALSE(p.painter.text_fits_within_Rect);
    EXPECT_EQ(p.result, (TPixelRect{0, 100 - 8 * 16, 100, 116 + 8 * 16}));
    EXPECT_TRUE(p.canvas.Ops().empty());

    // A short line grows nothing.
    p.Run("abc KEY abc", 5, 3, {0, 100, 200, 116});
    EXPECT_TRUE(p.painter.text_fits_within_Rect);
    EXPECT_EQ(p.result, (TPixelRect{0, 100, 200, 116}));
}

TEST(ConcLineLayout, RunsAgainstTheBaseDirectionAreReversedPerLine) {
    TPaint p;
    p.Run("aa בב גג dd", 1, 2, {0, 0, 400, 16});
    // The blanks round the reversed run keep their places (they go with the base direction).
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{"200,0:aa גג בב dd"}));
}

TEST(ConcLineLayout, RightToLeftMirrorsAndStaysInsideTheMarginsWhenDisplaced) {
    TPaint p;
    p.painter.Bidi = TBiDiMode::bdRightToLeft;
    // Following context to the left of the search word, preceding context to its right (each run
    // in drawing order: the blank after the preceding word stands between it and the search word).
    p.Run("אא בב גג", 4, 2, {0, 0, 400, 16});
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{"160,0:גג בב", "202,0: אא"}));

    // Displaced far to the left, the following context wraps at the left margin instead of
    // running past it.
    p.painter.HorizontalConcDisplacement = -10;
    p.Run("אא בב גג דד הה וו זז חח טט", 4, 2, {0, 0, 200, 48});
    const TPixelRect R{0, 0, 200, 48};
    for (const TDrawOp& op : p.canvas.Ops()) {
        const auto* t = std::get_if<TTextOp>(&op);
        if (!t)
            continue;
        const int32_t width = static_cast<int32_t>(t->text.size()) * 8;
        EXPECT_GE(t->x, R.left + TDrawTextForGrid::kMargin) << UnicodeToUTF8(t->text);
        EXPECT_LE(t->x + width, R.right - TDrawTextForGrid::kMargin) << UnicodeToUTF8(t->text);
    }
    EXPECT_TRUE(p.painter.text_fits_within_Rect);
}

TExtraFontRec Look(int32_t from, int32_t to, TColor text, uint8_t replaceable, uint8_t band = 0) {
    TExtraFontRec r;
    r.start_position = from;
    r.end_position = to;
    r.text_colour = text;
    r.highlight_text_colour = text;
    r.background_colour = RGBColour(255, 255, 0);
    r.highlight_background_colour = RGBColour(255, 255, 0);
    r.replaceable = replaceable;
    r.band = band;
    return r;
}

TEST(ConcLineLooks, CoveringRunsReplaceAReplaceableLookElseAddASecondOne) {
    const TColor red = RGBColour(255, 0, 0);
    const TColor blue = RGBColour(0, 0, 255);
    TExtraFontList runs;
    runs.Add(Look(1, 2, red, 0, 1));  // "aa", fixed, with a band for a second look
    runs.Add(Look(1, 3, blue, 1));    // also "aa" and the blank after it
    runs.Add(Look(7, 8, red, 1));     // "cc", replaceable...
    runs.Add(Look(7, 8, blue, 1));    // ...so replaced again
    TPaint p;
    p.Run("aa bb cc", 4, 2, {0, 0, 400, 16}, &runs);
    const TWordChunkList& chunks = p.painter.Chunks();
    ASSERT_EQ(chunks.Count(), 5);
    ASSERT_EQ(chunks.Items(0).colourAndFont.size(), 2u);
    EXPECT_EQ(chunks.Items(0).colourAndFont[0].text_colour, red);
    EXPECT_EQ(chunks.Items(0).colourAndFont[1].text_colour, blue);
    ASSERT_EQ(chunks.Items(1).colourAndFont.size(), 1u);
    EXPECT_EQ(chunks.Items(1).colourAndFont[0].text_colour, blue);
    EXPECT_EQ(chunks.Items(2).colourAndFont[0].text_colour, TColor{0}); // the base look
    ASSERT_EQ(chunks.Items(4).colourAndFont.size(), 1u);
    EXPECT_EQ(chunks.Items(4).colourAndFont[0].text_colour, blue);
    EXPECT_EQ(chunks.first_coloured, 0);
    EXPECT_EQ(chunks.last_coloured, 4);

    // Coloured lines are drawn chunk by chunk in their looks, each in its box; "aa" gets the
    // band of its second look at the cell's bottom.
    const std::string dump = p.canvas.Dump();
    EXPECT_NE(dump.find("text 174,0 \"aa\" DejaVu Sans 10 #FF0000 clip 174,0-191,16"), std::string::npos) << dump;
    EXPECT_NE(dump.find("dashed 176,15-189,15 #0000FF w1 dashes"), std::string::npos) << dump;
    EXPECT_NE(dump.find("rect 174,14-191,16 fill #FFFF00"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text 200,0 \"bb\""), std::string::npos) << dump;
}

TEST(ConcLineLooks, NoBandWhenTheSecondLookHasOneToo) {
    TExtraFontList runs;
    runs.Add(Look(1, 2, RGBColour(255, 0, 0), 0, 1));
    runs.Add(Look(1, 2, RGBColour(0, 0, 255), 1, 1));
    TPaint p;
    p.Run("aa bb", 4, 2, {0, 0, 400, 16}, &runs);
    ASSERT_EQ(p.painter.Chunks().Items(0).colourAndFont.size(), 2u);
    EXPECT_EQ(p.canvas.Dump().find("dashed"), std::string::npos) << p.canvas.Dump();
}

TEST(ConcLineLooks, RightToLeftChunksAlignRightAndPutTheirBlankToTheLeft) {
    TExtraFontList runs;
    runs.Add(Look(1, 5, RGBColour(255, 0, 0), 1));
    TPaint p;
    p.painter.Bidi = TBiDiMode::bdRightToLeft;
    p.Run("אא בב", 4, 2, {0, 0, 400, 16}, &runs);
    // The search word ends at the centre; the preceding context starts right of it, its chunks
    // drawn in text order leftwards from there: "אא", then the blank to its left.
    EXPECT_EQ(Texts(p.canvas), (std::vector<std::string>{"184,0:בב", "210,0:אא", "201,0: "}));
}

TEST(ConcLineLooks, RightToLeftWordsAreHandedOverInDrawingOrder) {
    // Plain runs are joined into one text; coloured ones are drawn chunk by chunk.
    TExtraFontList runs;
    runs.Add(Look(1, 30, RGBColour(255, 0, 0), 1));
    struct Case {
        const char* name;
        bool rtl;
        const TExtraFontList* runs;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        // The Hebrew search word at the centre, its letters reversed.
        {"Hebrew inside English", false, nullptr, {"200,0:\u05DD\u05D5\u05DC\u05E9 cd", "174,0:ab "}},
        // Right to left the following context stands left of the search word, in one text.
        {"a right-to-left line", true, nullptr, {"144,0:cd \u05DD\u05D5\u05DC\u05E9", "202,0: ab"}},
        {"a right-to-left line, coloured", true, &runs,
         {"168,0:\u05DD\u05D5\u05DC\u05E9", "159,0: ", "142,0:cd", "210,0:ab", "201,0: "}},
    };
    for (const Case& c : cases) {
        TPaint p;
        if (c.rtl)
            p.painter.Bidi = TBiDiMode::bdRightToLeft;
        p.Run("ab \u05E9\u05DC\u05D5\u05DD cd", 4, 4, {0, 0, 400, 16}, c.runs);
        std::vector<std::string> expected;
        for (const std::string& t : c.texts)
            expected.push_back(t);
        EXPECT_EQ(Texts(p.canvas), expected) << c.name << "\n" << p.canvas.Dump();
    }
}

TEST(ConcLineLooks, HighlightOnlyOnScreenOrWhenPrintingInMonochrome) {
    TPaint p;
    p.painter.HighlightBackground = RGBColour(0, 0, 128);
    p.Run("ab", 1, 2, {0, 0, 100, 16}, nullptr, true, TQBoutput::Printer);
    EXPECT_NE(p.canvas.Dump().find("rect 0,0-100,16 fill #FFFFFF"), std::string::npos) << p.canvas.Dump();
    p.painter.MonoChromePrinting = true;
    p.Run("ab", 1, 2, {0, 0, 100, 16}, nullptr, true, TQBoutput::Printer);
    EXPECT_NE(p.canvas.Dump().find("rect 0,0-100,16 fill #000080"), std::string::npos) << p.canvas.Dump();
    // Any output other than the printer or its preview clears the setting.
    p.Run("ab", 1, 2, {0, 0, 100, 16}, nullptr, true, TQBoutput::Screen);
    EXPECT_FALSE(p.painter.MonoChromePrinting);
}

TEST(ConcLinePainterInstall, CellPaintingStartsWithTheGridsPainter) {
    TQBAdvStringGrid grid;
    TGridCellPainter cells(grid);
    EXPECT_EQ(cells.LinePainter, &grid.ConcLinePainter());
    EXPECT_NE(dynamic_cast<TDrawTextForGrid*>(cells.LinePainter), nullptr);
}

} // namespace
} // namespace phrasel
