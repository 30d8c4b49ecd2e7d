// Painting grid cells into drawing operations: backgrounds, alignments and parts, the deleted
// look, right-to-left parts, the sort arrow and entry markers, highlighting and copying, line
// cells with the tall-row refill, and the plot and timeline charts.

#include "grid/cell_painting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/plot_data_list.h"
#include "grid/result_grid.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "platform/timeline_data.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

// A line painter that fills its rectangle in its base background and writes the line in its base
// colour and typeface at the top left (nothing while measuring), and records every call.
class TFakeLinePainter : public TConcLinePainter {
public:
    struct Call {
        std::string line;
        bool measuring;
        bool highlighted;
    };

    TPixelRect DrawConcText(TDrawingCanvas& canvas, UnicodeStringView all_lines, int32_t /*midpoint*/,
                            int32_t /*hit_characters*/, const TDrawFont& font, uint32_t /*lcid*/,
                            const TExtraFontList* /*fonts*/, const TPixelRect& R, bool highlighted,
                            bool /*pad_search_word*/, TQBoutput /*outputting*/) override {
        calls.push_back({UnicodeToUTF8(all_lines), JustMeasuring, highlighted});
        text_fits_within_Rect = fits ? fits(all_lines) : true;
        if (!JustMeasuring) {
            canvas.FillRect(R, DrawColourOf(highlighted ? HighlightBackground : BaseBackground));
            TTextLook look;
            look.font = WithTypeface(font, BaseTypeface);
            look.colour = DrawColourOf(BaseColour);
            canvas.Text(R.left, R.top, all_lines, look, R);
        }
        return R;
    }

    std::vector<Call> calls;
    std::function<bool(UnicodeStringView)> fits;
};

std::vector<std::string> Lines(const std::string& dump) {
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of a dump that start with one of the prefixes.
std::string Only(const std::string& dump, std::initializer_list<const char*> prefixes) {
    std::string out;
    for (const std::string& line : Lines(dump))
        for (const char* p : prefixes)
            if (line.rfind(p, 0) == 0) {
                out += line + "\n";
                break;
            }
    return out;
}

class CellPaintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        grid.MatchGridToListType(0, 0, &list);
        grid.On_DataTweak = [this](TQBAdvStringGrid&, int32_t col, int32_t row, grid_alternatives, bool text_only,
                                   drawgrid_data_rec& d) {
            ++tweaks;
            if (!text_only)
                ++full_tweaks;
            d.heading.Settext_colour(RGBColour(0, 0, 128));
            d.heading.Setalignment(1);
            if (tweak)
                tweak(col, row, text_only, d);
        };
        TColoursAndTypefacesRec& s = painter.Scheme;
        s.Setdefault_text(RGBColour(0, 0, 0));
        s.Setdefault_background(RGBColour(255, 255, 255));
        s.Sethighlight_text(RGBColour(255, 255, 255));
        s.Sethighlight_background(RGBColour(0, 0, 128));
        s.Settag_colour(RGBColour(128, 128, 128));
        s.Setspecial_colour(RGBColour(192, 0, 0));
        s.Setdeleted_text(RGBColour(160, 160, 160));
        s.Setdeleted_background(RGBColour(230, 230, 230));
        s.Setdefault_typeface(0);
        s.Setdeleted_typeface(16);
        painter.Style.fixed_colour = RGBColour(240, 240, 240);
        painter.Style.fixed_gradient_to = RGBColour(202, 202, 202);
        TRulerAndPlotColoursRec& r = grid.RulerAndPlotFeatures;
        r.Sethit_colour(RGBColour(0, 0, 160));
        r.Setdense_hit_colour(RGBColour(192, 0, 0));
        r.Setdivision_colour(RGBColour(192, 192, 192));
        r.Setframe_colour(RGBColour(96, 96, 96));
        r.Setdivisions(4);
    }
    void TearDown() override { ResetRuntimeForTests(); }

    std::string Paint(int32_t col, int32_t row, TPixelRect rect, bool highlighted = false) {
        canvas.Clear();
        painter.PaintCell(canvas, rect, col, row, highlighted);
        return canvas.Dump();
    }

    // The record of every cell: text "abc", left-aligned, navy text; tweak changes it further.
    void SetCell(std::function<void(drawgrid_data_rec&)> change) {
        tweak = [change](int32_t, int32_t, bool, drawgrid_data_rec& d) {
            d.text = u"abc";
            change(d);
        };
    }

    void SetArabic() {
        fixed_lang_details_rec32 arabic;
        arabic.SetLCID(0x0401);
        arabic.Setfont_name(u"DejaVu Sans");
        arabic.Setfont_size(10);
        grid.SetLanguage(arabic);
    }

    testing::TGridTestList list{3};
    TQBAdvStringGrid grid;
    TFixedWidthMeasurer measurer{8, 16};
    TDrawingCanvas canvas{measurer};
    TGridCellPainter painter{grid};
    std::function<void(int32_t col, int32_t row, bool text_only, drawgrid_data_rec& d)> tweak;
    int32_t tweaks = 0;
    int32_t full_tweaks = 0;
    const TPixelRect cell{100, 20, 200, 40};
};

TEST_F(CellPaintingTest, NothingWithoutAList) {
    TQBAdvStringGrid unbound;
    TGridCellPainter p(unbound);
    p.PaintCell(canvas, cell, 1, 1, false);
    EXPECT_EQ(canvas.Dump(), "");
}

TEST_F(CellPaintingTest, HighlightedWhenFocusedOrSelectedWhileRowsAreSelected) {
    EXPECT_TRUE(TGridCellPainter::IsHighlighted(true, false, false));
    EXPECT_TRUE(TGridCellPainter::IsHighlighted(false, true, true));
    EXPECT_FALSE(TGridCellPainter::IsHighlighted(false, true, false));
    EXPECT_FALSE(TGridCellPainter::IsHighlighted(false, false, true));
}

TEST_F(CellPaintingTest, TitleLineIsCentredInColumnOne) {
    grid.SetHeaderStrings({u"Title"});
    grid.MatchGridToListType(0, 0, &list);
    const TPixelRect title{100, 0, 200, 20};
    EXPECT_EQ(Paint(1, 0, title), "rect 100,0-200,20 fill #FFFFFF\n"
                                  "text 130,0 \"Title\" DejaVu Sans 10 #000000 clip 100,0-200,20\n");
    // Under the title line the heading row is grid row 1, the first entry grid row 2.
    SetCell([](drawgrid_data_rec&) {});
    EXPECT_EQ(Only(Paint(1, 1, title), {"band 100,0"}), "band 100,0-200,2 #F0F0F0\n");
    EXPECT_EQ(Paint(1, 2, cell), "rect 100,20-200,40 fill #FFFFFF\n"
                                 "text 108,20 \"abc\" DejaVu Sans 10 #000080 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, TextStandsByItsAlignment) {
    struct Case {
        uint8_t alignment;
        const char* expected; // the text operation, or "" for none
    };
    // 100 pixels wide, "abc" 24 pixels, the margin (the letter I) 8.
    const Case cases[] = {
        {0, "text 138,20"}, // centred
        {1, "text 108,20"}, // left
        {5, "text 108,20"},
        {2, "text 168,20"}, // right
        {3, "text 168,20"}, // decimal, drawn right
        {4, ""},            // no text on the screen
        {7, ""},
    };
    for (const Case& c : cases) {
        SetCell([&](drawgrid_data_rec& d) { d.heading.Setalignment(c.alignment); });
        const std::string dump = Paint(1, 1, cell);
        const std::string expected =
            std::string("rect 100,20-200,40 fill #FFFFFF\n") +
            (*c.expected ? std::string(c.expected) + " \"abc\" DejaVu Sans 10 #000080 clip 100,20-200,40\n" : "");
        EXPECT_EQ(dump, expected) << "alignment " << int(c.alignment);
    }
    // Right-aligned text wider than the cell keeps its left margin.
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(2);
        d.text = u"a text of twenty chs";
    });
    EXPECT_EQ(Only(Paint(1, 1, cell), {"text"}),
              "text 108,20 \"a text of twenty chs\" DejaVu Sans 10 #000080 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, HeadingRowCentresAlignmentsFourAndSeven) {
    const TPixelRect heading{100, 0, 200, 20};
    for (uint8_t alignment : {uint8_t{4}, uint8_t{7}}) {
        SetCell([&](drawgrid_data_rec& d) {
            d.text = u"Plot";
            d.heading.Setalignment(alignment);
        });
        const std::string dump = Paint(1, 0, heading);
        // A fixed cell: the gradient from the fixed colour down to the second colour, 20 bands for
        // a height of 20, then the caption centred in the default text colour.
        const std::vector<std::string> lines = Lines(dump);
        ASSERT_EQ(lines.size(), 21u) << dump;
        EXPECT_EQ(lines.front(), "band 100,0-200,2 #F0F0F0");
        EXPECT_EQ(lines[19], "band 100,19-200,20 #CACACA");
        EXPECT_EQ(lines.back(), "text 134,0 \"Plot\" DejaVu Sans 10 #000000 clip 100,0-200,20") << int(alignment);
    }
}

TEST_F(CellPaintingTest, LongCaptionsWrapInsideTheHeadingCell) {
    SetCell([](drawgrid_data_rec& d) {
        d.text = u"Relative frequency";
        d.heading.Setalignment(0);
    });
    // Wider than the cell, the centred caption wraps between the margins (108 to 192).
    EXPECT_EQ(Only(Paint(1, 0, TPixelRect{100, 0, 200, 40}), {"text"}),
              "text 108,0 \"Relative\" DejaVu Sans 10 #000000 clip 100,0-200,40\n"
              "text 108,16 \"frequency\" DejaVu Sans 10 #000000 clip 100,0-200,40\n");
    // In a data row without word wrap it stays one line, cut off at the cell.
    EXPECT_EQ(Only(Paint(1, 1, cell), {"text"}),
              "text 78,20 \"Relative frequency\" DejaVu Sans 10 #000080 clip 100,20-200,40\n");
    // With the column's word wrap it wraps there too.
    SetCell([](drawgrid_data_rec& d) {
        d.text = u"Relative frequency";
        d.heading.Setword_wrap(true);
    });
    EXPECT_EQ(Only(Paint(1, 1, TPixelRect{100, 20, 200, 60}), {"text"}),
              "text 108,20 \"Relative\" DejaVu Sans 10 #000080 clip 100,20-200,60\n"
              "text 108,36 \"frequency\" DejaVu Sans 10 #000080 clip 100,20-200,60\n");
}

TEST_F(CellPaintingTest, HeadingsOfNumbersStandRightAndElideAtTheirEnd) {
    // A number column's heading (right, or on the decimal point) wraps with its lines on the
    // right, as its numbers stand; 8-pixel margins leave 44 pixels (five characters).
    for (uint8_t alignment : {uint8_t{2}, uint8_t{3}}) {
        SetCell([&](drawgrid_data_rec& d) {
            d.text = u"per 1,000";
            d.heading.Setalignment(alignment);
        });
        EXPECT_EQ(Only(Paint(1, 0, TPixelRect{100, 0, 160, 40}), {"text"}),
                  "text 128,0 \"per\" DejaVu Sans 10 #000000 clip 100,0-160,40\n"
                  "text 112,16 \"1,000\" DejaVu Sans 10 #000000 clip 100,0-160,40\n")
            << int(alignment);
    }
    // A word too long for the column loses its end, never its start ("spersion" was shown).
    SetCell([](drawgrid_data_rec& d) {
        d.text = u"Dispersion";
        d.heading.Setalignment(2);
    });
    EXPECT_EQ(Only(Paint(1, 0, TPixelRect{100, 0, 160, 40}), {"text"}),
              "text 112,0 \"Disp\u2026\" DejaVu Sans 10 #000000 clip 100,0-160,40\n");
    // A text column's heading stays on the left.
    SetCell([](drawgrid_data_rec& d) {
        d.text = u"File";
        d.heading.Setalignment(1);
    });
    EXPECT_EQ(Only(Paint(1, 0, TPixelRect{100, 0, 160, 40}), {"text"}),
              "text 108,0 \"File\" DejaVu Sans 10 #000000 clip 100,0-160,40\n");
}

TEST_F(CellPaintingTest, TheHeadingRowIsAsTallAsItsTallestHeading) {
    for (int32_t c = 0; c < grid.ColCount(); ++c)
        grid.SetColWidth(c, 60);
    SetCell([](drawgrid_data_rec& d) { d.text = u"one two three four"; });
    // Four lines of 16 in 44 pixels of room, and a quarter line of padding.
    EXPECT_EQ(painter.HeadingRowHeight(measurer, 24), 4 * 16 + 4);
    SetCell([](drawgrid_data_rec& d) { d.text = u"N"; });
    EXPECT_EQ(painter.HeadingRowHeight(measurer, 24), 24);
    // A hidden column does not count.
    SetCell([](drawgrid_data_rec& d) { d.text = d.data_column == 2 ? u"one two three four" : u"N"; });
    grid.SetColWidth(2, 0);
    EXPECT_EQ(painter.HeadingRowHeight(measurer, 24), 24);
}

TEST_F(CellPaintingTest, PrefixAndSuffixInTheTagColourAroundTheText) {
    SetCell([](drawgrid_data_rec& d) {
        d.prefix = u"a ";
        d.text = u"bc";
        d.suffix = u"d";
        d.heading.Settypeface(2);
    });
    EXPECT_EQ(Paint(1, 1, cell), "rect 100,20-200,40 fill #FFFFFF\n"
                                 "text 108,20 \"a \" DejaVu Sans 10 b #808080 clip 100,20-200,40\n"
                                 "text 124,20 \"bc\" DejaVu Sans 10 b #000080 clip 100,20-200,40\n"
                                 "text 140,20 \"d\" DejaVu Sans 10 b #808080 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, RightToLeftPartsRunLeftwardsWithTheBlankLeftOfThePrefix) {
    SetArabic();
    SetCell([](drawgrid_data_rec& d) {
        d.prefix = u"a ";
        d.text = u"bc";
        d.suffix = u"d";
    });
    // From the right margin (192): the prefix takes 176..192 with "a" at its right and the blank
    // at its left, then the text, then the suffix.
    EXPECT_EQ(Paint(1, 1, cell), "rect 100,20-200,40 fill #FFFFFF\n"
                                 "text 184,20 \"a\" DejaVu Sans 10 #808080 clip 100,20-200,40\n"
                                 "text 176,20 \" \" DejaVu Sans 10 #808080 clip 100,20-200,40\n"
                                 "text 160,20 \"bc\" DejaVu Sans 10 #000080 clip 100,20-200,40\n"
                                 "text 152,20 \"d\" DejaVu Sans 10 #808080 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, CentredTextStandsInTheMiddleInEitherDirection) {
    SetCell([](drawgrid_data_rec& d) { d.heading.Setalignment(0); });
    const std::string left_to_right = Only(Paint(1, 1, cell), {"text"});
    SetArabic();
    const std::string right_to_left = Only(Paint(1, 1, cell), {"text"});
    EXPECT_EQ(left_to_right, "text 138,20 \"abc\" DejaVu Sans 10 #000080 clip 100,20-200,40\n");
    EXPECT_EQ(right_to_left, left_to_right);
}

// The texts of the text operations, in order.
std::vector<UnicodeString> TextsOf(const TDrawingCanvas& canvas) {
    std::vector<UnicodeString> texts;
    for (const TDrawOp& op : canvas.Ops())
        if (const auto* t = std::get_if<TTextOp>(&op))
            texts.push_back(t->text);
    return texts;
}

TEST_F(CellPaintingTest, CellTextIsHandedOverInDrawingOrder) {
    // Shalom, and the same word reversed as it is drawn from left to right.
    const UnicodeString shalom = u"\u05E9\u05DC\u05D5\u05DD";
    const UnicodeString shalom_drawn = u"\u05DD\u05D5\u05DC\u05E9";
    struct Case {
        bool rtl_grid;
        UnicodeString text;
        UnicodeString drawn;
    };
    const std::vector<Case> cases = {
        {false, u"abc", u"abc"},
        {false, shalom, shalom_drawn},
        {false, u"abc " + shalom, u"abc " + shalom_drawn},
        // A number after a Hebrew word belongs to its right-to-left run, so stands to its left.
        {false, shalom + u" 12", u"12 " + shalom_drawn},
        {true, u"abc", u"abc"},
        {true, shalom, shalom_drawn},
        // Right to left the English word stands at the left end, after the Hebrew one.
        {true, u"abc " + shalom, shalom_drawn + u" abc"},
        // Brackets in right-to-left text are mirrored.
        {true, u"(" + shalom + u")", u"(" + shalom_drawn + u")"},
    };
    for (const Case& c : cases) {
        if (c.rtl_grid)
            SetArabic();
        SetCell([&](drawgrid_data_rec& d) { d.text = c.text; });
        Paint(1, 1, cell);
        EXPECT_EQ(TextsOf(canvas), std::vector<UnicodeString>{c.drawn}) << UnicodeToUTF8(c.text);
    }
}

TEST_F(CellPaintingTest, WrappedRightToLeftCellLinesAreEachInDrawingOrder) {
    SetArabic();
    // Two Hebrew words too wide for one line: the first word (in reading order) on the first line.
    const UnicodeString first = u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5";
    const UnicodeString second = u"\u05D6\u05D7\u05D8\u05D9\u05DA\u05DB\u05DC";
    SetCell([&](drawgrid_data_rec& d) {
        d.text = first + u" " + second;
        d.heading.Setword_wrap(true);
    });
    Paint(1, 1, TPixelRect{100, 20, 200, 60});
    const std::vector<UnicodeString> expected = {u"\u05D5\u05D4\u05D3\u05D2\u05D1\u05D0",
                                                 u"\u05DC\u05DB\u05DA\u05D9\u05D8\u05D7\u05D6"};
    EXPECT_EQ(TextsOf(canvas), expected) << canvas.Dump();
}

TEST_F(CellPaintingTest, RightToLeftPrefixAndSuffixAreInDrawingOrder) {
    SetArabic();
    SetCell([](drawgrid_data_rec& d) {
        d.prefix = u"\u05D0\u05D1 ";
        d.text = u"x";
        d.suffix = u"\u05D2\u05D3";
    });
    Paint(1, 1, cell);
    const std::vector<UnicodeString> expected = {u"\u05D1\u05D0", u" ", u"x", u"\u05D3\u05D2"};
    EXPECT_EQ(TextsOf(canvas), expected) << canvas.Dump();
}

TEST_F(CellPaintingTest, DeletedAndJoinedEntriesTakeTheDeletedLook) {
    for (int which = 0; which < 2; ++which) {
        SetCell([&](drawgrid_data_rec& d) {
            d.text = u"gone";
            d.heading.Settypeface(2);
            d.deleted = which == 0;
            d.joined_elsewhere = which == 1;
        });
        EXPECT_EQ(Only(Paint(1, 1, cell), {"text"}),
                  "text 108,20 \"gone\" DejaVu Sans 10 s #A0A0A0 clip 100,20-200,40\n")
            << which;
    }
}

TEST_F(CellPaintingTest, DeletedConcordanceLineIsDrawnInTheDeletedColoursOverTheDeletedBackground) {
    TFakeLinePainter line;
    painter.LinePainter = &line;
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(6);
        d.kwic_line = u"the line";
        d.deleted = true;
    });
    EXPECT_EQ(Paint(2, 1, cell), "rect 100,20-200,40 fill #FFFFFF\n"
                                 "rect 100,20-200,40 fill #E6E6E6\n"
                                 "text 100,20 \"the line\" DejaVu Sans 10 s #A0A0A0 clip 100,20-200,40\n");
    // Undeleted, the same line is in the default look.
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(6);
        d.kwic_line = u"the line";
    });
    EXPECT_EQ(Paint(2, 1, cell), "rect 100,20-200,40 fill #FFFFFF\n"
                                 "rect 100,20-200,40 fill #FFFFFF\n"
                                 "text 100,20 \"the line\" DejaVu Sans 10 #000000 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, LineCellKeepsTheColourTheListGave) {
    TFakeLinePainter line;
    painter.LinePainter = &line;
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(6);
        d.kwic_line = u"green line";
        d.heading.Settext_colour(RGBColour(0, 128, 0));
        d.heading.Settext_colour_given(true);
    });
    EXPECT_EQ(Only(Paint(2, 1, cell), {"text"}),
              "text 100,20 \"green line\" DejaVu Sans 10 #008000 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, LineCellWithoutAPainterDrawsItsBackgroundOnly) {
    painter.LinePainter = nullptr; // the grid's own painter is installed at first
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(6);
        d.kwic_line = u"a line";
    });
    EXPECT_EQ(Paint(2, 1, cell), "rect 100,20-200,40 fill #FFFFFF\n");
}

TEST_F(CellPaintingTest, TheSearchWordStandsOutWithoutLooksOfTheList) {
    // The grid's own line painter, and a list that gives its lines no looks: the node is drawn in
    // the node's colour and bold, the rest in the base look.
    painter.LinePainter = &grid.ConcLinePainter();
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(6);
        d.kwic_line = u"a time b";
        d.midpoint = 3;
        d.hit_characters = 4;
    });
    const std::string dump = Only(Paint(2, 1, TPixelRect{0, 20, 200, 40}), {"text"});
    EXPECT_NE(dump.find("\"time\" DejaVu Sans 10 b #0000B0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"a \" DejaVu Sans 10 #000000"), std::string::npos) << dump;
    // A deleted line keeps the deleted look throughout.
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(6);
        d.kwic_line = u"a time b";
        d.midpoint = 3;
        d.hit_characters = 4;
        d.deleted = true;
    });
    EXPECT_EQ(Paint(2, 1, TPixelRect{0, 20, 200, 40}).find("#0000B0"), std::string::npos);
}

TEST_F(CellPaintingTest, BackgroundsOfRecordsAndSpecialColour) {
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setbackground_colour(RGBColour(255, 255, 0));
        d.heading.Setbackground_given(true);
    });
    EXPECT_EQ(Only(Paint(1, 1, cell), {"rect"}), "rect 100,20-200,40 fill #FFFF00\n");
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setbackground_colour(RGBColour(0, 255, 255));
        d.heading.Setcategory_background(1);
    });
    EXPECT_EQ(Only(Paint(1, 1, cell), {"rect"}), "rect 100,20-200,40 fill #00FFFF\n");
    // A colour without either flag is not used.
    SetCell([](drawgrid_data_rec& d) { d.heading.Setbackground_colour(RGBColour(0, 255, 255)); });
    EXPECT_EQ(Only(Paint(1, 1, cell), {"rect"}), "rect 100,20-200,40 fill #FFFFFF\n");
    grid._SpecialColourOrFontWanted = true;
    EXPECT_EQ(Only(Paint(1, 1, cell), {"text"}), "text 108,20 \"abc\" DejaVu Sans 10 #C00000 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, HighlightedOnTheScreen) {
    SetCell([](drawgrid_data_rec& d) { d.heading.Settypeface(2); });
    EXPECT_EQ(Paint(1, 1, cell, true), "rect 100,20-200,40 fill #000080\n"
                                       "text 108,20 \"abc\" DejaVu Sans 10 #FFFFFF clip 100,20-200,40\n");
    // Printed, a highlighted cell has its own background (printing asks unhighlighted anyway).
    grid.SetOutputMode(TQBoutput::Printer);
    EXPECT_EQ(Only(Paint(1, 1, cell, true), {"rect"}), "rect 100,20-200,40 fill #FFFFFF\n");
}

TEST_F(CellPaintingTest, CopyingAPictureHandsTheCellToTheClipboardAndDrawsItUnhighlighted) {
    std::vector<std::string> copied;
    painter.OnCopyCell = [&](TDrawingCanvas&, const TPixelRect& r, int32_t col, int32_t row,
                             const drawgrid_data_rec& d) {
        copied.push_back(std::to_string(col) + "," + std::to_string(row) + " " + std::to_string(r.left) + " " +
                         UnicodeToUTF8(d.text));
    };
    tweak = [](int32_t, int32_t, bool text_only, drawgrid_data_rec& d) { d.text = text_only ? u"text" : u"full"; };
    grid.SetOutputMode(TQBoutput::ClipboardPicture);
    EXPECT_EQ(Paint(1, 1, cell, true), "text 108,20 \"full\" DejaVu Sans 10 #000080 clip 100,20-200,40\n");
    EXPECT_EQ(copied, std::vector<std::string>{"1,1 100 text"});
    // Not highlighted, the cell is not being copied.
    EXPECT_EQ(Paint(1, 1, cell, false), "rect 100,20-200,40 fill #FFFFFF\n"
                                         "text 108,20 \"full\" DejaVu Sans 10 #000080 clip 100,20-200,40\n");
    EXPECT_EQ(copied.size(), 1u);
    // Text output fetches the record as text only.
    grid.SetOutputMode(TQBoutput::TextOutput);
    EXPECT_EQ(Only(Paint(1, 1, cell), {"text"}), "text 108,20 \"text\" DejaVu Sans 10 #000080 clip 100,20-200,40\n");
}

TEST_F(CellPaintingTest, SortArrowOnTheHeadingOfTheSortedColumn) {
    const TPixelRect heading{100, 0, 200, 20};
    for (uint8_t marker : {uint8_t{1}, uint8_t{2}}) {
        grid_head_type32 h = list.GridHeadings().GetHeading(2);
        h.Setsort_marker(marker);
        list.GridHeadings().PutHeading(2, h);
        const std::string arrow = marker == 1 ? "polygon 187,15 193,15 190,20 #FF0000 fill #FF0000\n"
                                              : "polygon 187,20 193,20 190,15 #FF0000 fill #FF0000\n";
        EXPECT_EQ(Only(Paint(2, 0, heading), {"polygon"}), arrow);
        // Not on the other columns, not on the printer, not in display kind 7.
        EXPECT_EQ(Only(Paint(1, 0, heading), {"polygon"}), "");
        grid.SetOutputMode(TQBoutput::Printer);
        EXPECT_EQ(Only(Paint(2, 0, heading), {"polygon"}), "");
        grid.SetOutputMode(TQBoutput::Screen);
        grid.SetKindOfDisplay(7);
        EXPECT_EQ(Only(Paint(2, 0, heading), {"polygon"}), "");
        grid.SetKindOfDisplay(0);
    }
}

TEST_F(CellPaintingTest, EntryMarkersInTheRowNumberColumn) {
    const TPixelRect number{0, 20, 40, 40};
    SetCell([](drawgrid_data_rec& d) {
        d.matched = true;
        d.has_joined = true;
        d.marking = 1;
    });
    // w = 8 (the letter i): matched 0..w, joined w..2w, marking 2w..4w, each one pixel inside.
    EXPECT_EQ(Only(Paint(0, 1, number), {"rect"}), "rect 0,21-8,39 fill #CCFFCC frame #0000FF\n"
                                                   "rect 8,21-16,39 fill #000000 frame #FF0000\n"
                                                   "rect 16,21-32,39 fill #FFFF99 frame #800080\n");
    SetCell([](drawgrid_data_rec& d) { d.marking = 2; });
    EXPECT_EQ(Only(Paint(0, 1, number), {"rect"}), "rect 16,21-32,39 fill #FFFFFF frame #800080\n");
    // The row number is in the default text colour, over the fixed gradient.
    EXPECT_EQ(Only(Paint(0, 1, number), {"text"}), "text 8,20 \"1\" DejaVu Sans 10 #000000 clip 0,20-40,40\n");
    // Only on the screen.
    grid.SetOutputMode(TQBoutput::PrintPreview);
    EXPECT_EQ(Only(Paint(0, 1, number), {"rect"}), "");
}

TEST_F(CellPaintingTest, EmptyTextDrawsOnlyTheBackground) {
    SetCell([](drawgrid_data_rec& d) { d.text.clear(); });
    EXPECT_EQ(Paint(1, 1, cell), "rect 100,20-200,40 fill #FFFFFF\n");
    // A number below its threshold is empty too.
    SetCell([](drawgrid_data_rec& d) {
        d.kind = kCellNumber;
        d.value = 2;
        d.heading.Setthreshold(3);
    });
    EXPECT_EQ(Paint(1, 1, cell), "rect 100,20-200,40 fill #FFFFFF\n");
}

TEST_F(CellPaintingTest, TheScreenNotesTheCellsWhoseDataItCutOff) {
    // 100 pixels wide with a margin of 8 on each side: 84 pixels, ten and a half characters.
    struct Case {
        const char* name;
        const char16_t* text;
        bool wrap;
        int32_t height;
        bool cut_off;
    };
    const Case cases[] = {
        {"a short text", u"abc", false, 20, false},
        {"exactly the room", u"abcdefghij", false, 20, false},
        {"one line too wide", u"a text of twenty chs", false, 20, true},
        {"wrapped into a tall cell", u"a text of twenty chs", true, 40, false},
        {"wrapped but too tall for the cell", u"a text of twenty chs", true, 20, true},
        {"one word too long to wrap", u"abcdefghijklm", true, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCell([&](drawgrid_data_rec& d) {
            d.text = c.text;
            d.heading.Setword_wrap(c.wrap);
        });
        Paint(1, 1, {100, 20, 200, 20 + c.height});
        EXPECT_EQ(painter.DataCutOff(1, 1), c.cut_off);
        EXPECT_FALSE(painter.DataCutOff(1, 2));
    }
    // A prefix in the tag colour counts with the text.
    SetCell([](drawgrid_data_rec& d) {
        d.text = u"abcdefghij";
        d.prefix = u"<p>";
    });
    Paint(1, 1, cell);
    EXPECT_TRUE(painter.DataCutOff(1, 1));

    // A line cell: as its painter found.
    TFakeLinePainter line;
    painter.LinePainter = &line;
    SetCell([](drawgrid_data_rec& d) {
        d.heading.Setalignment(6);
        d.kwic_line = u"a line";
    });
    for (const bool fits : {false, true}) {
        line.fits = [fits](UnicodeStringView) { return fits; };
        Paint(2, 1, cell);
        EXPECT_EQ(painter.DataCutOff(2, 1), !fits);
    }
    // Printing leaves the screen's note alone.
    line.fits = [](UnicodeStringView) { return false; };
    Paint(2, 1, cell);
    grid.SetOutputMode(TQBoutput::Printer);
    line.fits = [](UnicodeStringView) { return true; };
    Paint(2, 1, cell);
    EXPECT_TRUE(painter.DataCutOff(2, 1));
}

// ---- Tall rows -------------------------------------------------------------------------------

class TallRowTest : public CellPaintingTest {
protected:
    void SetUp() override {
        CellPaintingTest::SetUp();
        painter.LinePainter = &line;
        // The first fetch gives "x"; the owner leaves re-read lines as they are.
        SetCell([](drawgrid_data_rec& d) {
            d.heading.Setalignment(6);
            if (d.kwic_line.empty())
                d.kwic_line = u"x";
        });
        grid.On_SourceFileNeededAndAvailable = [this](TQBAdvStringGrid&, int32_t, int32_t) {
            return ++asked > unavailable_first;
        };
        grid.On_SourceFileReRead = [this](TQBAdvStringGrid&, int32_t, int32_t) {
            ++rereads;
            drawgrid_data_rec d;
            d.heading.Setalignment(6);
            // One character longer with each re-read until growth stops.
            d.kwic_line = UnicodeString(static_cast<size_t>(std::min(rereads, grow_until) + 1), u'x');
            return d;
        };
    }

    TFakeLinePainter line;
    int32_t asked = 0;
    int32_t unavailable_first = 0;
    int32_t rereads = 0;
    int32_t grow_until = 1000;
    // More than twice the height of a single line, and exactly twice.
    TPixelRect Tall() const { return {100, 20, 300, 20 + 2 * grid.SingleLineHeight() + 1}; }
    TPixelRect TwoLines() const { return {100, 20, 300, 20 + 2 * grid.SingleLineHeight()}; }
};

TEST_F(TallRowTest, RefillStopsAfterElevenReReads) {
    full_tweaks = 0;
    const std::string dump = Paint(2, 1, Tall());
    EXPECT_EQ(rereads, 11);
    // The first drawing, eleven measurements, the drawing of the final line.
    ASSERT_EQ(line.calls.size(), 13u);
    EXPECT_FALSE(line.calls.front().measuring);
    for (size_t i = 1; i <= 11; ++i)
        EXPECT_TRUE(line.calls[i].measuring) << i;
    EXPECT_FALSE(line.calls.back().measuring);
    EXPECT_EQ(line.calls.back().line, std::string(12, 'x'));
    EXPECT_FALSE(line.JustMeasuring);
    // The owner adjusts the final record too.
    EXPECT_EQ(full_tweaks, 2);
    const std::string clip = " clip 100,20-300," + std::to_string(Tall().bottom) + "\n";
    EXPECT_EQ(Only(dump, {"text"}), "text 100,20 \"x\" DejaVu Sans 10 #000000" + clip +
                                        "text 100,20 \"xxxxxxxxxxxx\" DejaVu Sans 10 #000000" + clip);
}

TEST_F(TallRowTest, RefillStopsWhenTheLineNoLongerFitsOrGrows) {
    struct Case {
        const char* what;
        int32_t grow_until;
        size_t fits_up_to;
        int32_t unavailable_first;
        int32_t expected_rereads;
        size_t final_length;
    };
    const Case cases[] = {
        {"stops growing after 3", 3, 1000, 0, 4, 4},
        {"no longer fits at 5 characters", 1000, 4, 0, 4, 5},
        {"source missing for the first 5 tries", 1000, 1000, 5, 6, 7},
        {"never available", 1000, 1000, 11, 0, 1},
    };
    for (const Case& c : cases) {
        line.calls.clear();
        asked = 0;
        rereads = 0;
        grow_until = c.grow_until;
        unavailable_first = c.unavailable_first;
        line.fits = [&c](UnicodeStringView l) { return l.size() <= c.fits_up_to; };
        Paint(2, 1, Tall());
        EXPECT_EQ(rereads, c.expected_rereads) << c.what;
        EXPECT_EQ(line.calls.back().line.size(), c.final_length) << c.what;
        EXPECT_FALSE(line.JustMeasuring) << c.what;
    }
}

TEST_F(TallRowTest, NoRefillInRowsOfTwoLinesOrWhenTheLineDidNotFit) {
    Paint(2, 1, TwoLines());
    EXPECT_EQ(rereads, 0);
    EXPECT_EQ(line.calls.size(), 1u);
    line.fits = [](UnicodeStringView) { return false; };
    Paint(2, 1, Tall());
    EXPECT_EQ(rereads, 0);
    grid.On_SourceFileReRead = nullptr;
    line.fits = nullptr;
    Paint(2, 1, Tall());
    EXPECT_EQ(asked, 0);
}

// ---- Plot cells ------------------------------------------------------------------------------

std::shared_ptr<std::vector<TV2GeneralPlotDataRec>> Hits(std::initializer_list<int32_t> positions) {
    auto hits = std::make_shared<std::vector<TV2GeneralPlotDataRec>>();
    for (int32_t p : positions)
        hits->push_back({p, u""});
    return hits;
}

class PlotCellTest : public CellPaintingTest {
protected:
    void Plot(std::shared_ptr<std::vector<TV2GeneralPlotDataRec>> hits, int32_t words, int32_t largest = 0) {
        tweak = [=](int32_t, int32_t, bool, drawgrid_data_rec& d) {
            d.kind = kCellPlot;
            d.plot_data = hits;
            d.plot_words_in_row = words;
            d.plot_words_in_largest = largest;
        };
    }
    // The chart's operations (the cell's background left out).
    std::string Chart(TPixelRect rect) {
        std::vector<std::string> lines = Lines(Paint(1, 1, rect));
        std::string out;
        for (size_t i = 1; i < lines.size(); ++i)
            out += lines[i] + "\n";
        return out;
    }
};

TEST_F(PlotCellTest, RulerAndHits) {
    Plot(Hits({0, 250, 500, 999}), 1000);
    // 100 pixels for 1,000 words; the last hit stays on the last pixel column.
    EXPECT_EQ(Chart({10, 0, 110, 20}), "line 10,0-10,19 #606060 w1\n"
                                       "line 109,0-109,19 #606060 w1\n"
                                       "line 35,0-35,19 #C0C0C0 w1\n"
                                       "line 60,0-60,19 #C0C0C0 w1\n"
                                       "line 85,0-85,19 #C0C0C0 w1\n"
                                       "line 10,0-10,19 #0000A0 w1\n"
                                       "line 35,0-35,19 #0000A0 w1\n"
                                       "line 60,0-60,19 #0000A0 w1\n"
                                       "line 109,0-109,19 #0000A0 w1\n");
    // Without vertical grid lines there is no ruler; negative word counts and positions count as
    // their size.
    painter.Style.vertical_lines = false;
    Plot(Hits({-500}), -1000);
    EXPECT_EQ(Chart({10, 0, 110, 20}), "line 10,0-10,19 #606060 w1\n"
                                       "line 109,0-109,19 #606060 w1\n"
                                       "line 60,0-60,19 #0000A0 w1\n");
}

TEST_F(PlotCellTest, UniformPlotEndsShorterTextsAtAFrameLine) {
    Plot(Hits({0, 250, 499}), 500, 1000);
    grid.Uniform_plot = true;
    EXPECT_EQ(Chart({10, 0, 110, 20}), "line 10,0-10,19 #606060 w1\n"
                                       "line 60,0-60,19 #606060 w1\n"
                                       "line 22,0-22,19 #C0C0C0 w1\n"
                                       "line 35,0-35,19 #C0C0C0 w1\n"
                                       "line 48,0-48,19 #C0C0C0 w1\n"
                                       "line 10,0-10,19 #0000A0 w1\n"
                                       "line 22,0-22,19 #0000A0 w1\n"
                                       "line 35,0-35,19 #0000A0 w1\n");
    // Off, the row is scaled to its own width.
    grid.Uniform_plot = false;
    EXPECT_EQ(Only(Chart({10, 0, 110, 20}), {"line 109"}), "line 109,0-109,19 #606060 w1\n"
                                                           "line 109,0-109,19 #0000A0 w1\n");
}

TEST_F(PlotCellTest, HitsOnOnePixelMakeOneDenseMark) {
    grid.SetPreferredLinesPerRow(3);
    painter.Style.vertical_lines = false;
    // Three lines a row, 30 pixels high: the band is the middle 10 (10..19). Seven hits on one
    // column: the first is a hit line, the six after it one mark, three pixels longer each way.
    Plot(Hits({500, 500, 501, 500, 502, 500, 503}), 1000);
    EXPECT_EQ(Only(Chart({10, 0, 110, 30}), {"line 60"}), "line 60,10-60,19 #0000A0 w1\n"
                                                          "line 60,7-60,22 #C00000 w1\n");
    // Forty more: the mark would reach past both edges of the cell and stops at them.
    std::vector<TV2GeneralPlotDataRec> many(41, TV2GeneralPlotDataRec{500, u""});
    Plot(std::make_shared<std::vector<TV2GeneralPlotDataRec>>(many), 1000);
    EXPECT_EQ(Only(Chart({10, 0, 110, 30}), {"line 60"}), "line 60,10-60,19 #0000A0 w1\n"
                                                          "line 60,0-60,29 #C00000 w1\n");
    // Hits past the end of the text all land on the last column, inside the cell.
    Plot(Hits({5000, 6000, 7000}), 1000);
    EXPECT_EQ(Only(Chart({10, 0, 110, 30}), {"line 109"}), "line 109,0-109,29 #606060 w1\n"
                                                           "line 109,10-109,19 #0000A0 w1\n"
                                                           "line 109,9-109,20 #C00000 w1\n");
    // A hit on another column after the mark is drawn as a hit again.
    Plot(Hits({500, 500, 800}), 1000);
    EXPECT_EQ(Only(Chart({10, 0, 110, 30}), {"line 60", "line 90"}), "line 60,10-60,19 #0000A0 w1\n"
                                                                     "line 60,10-60,19 #C00000 w1\n"
                                                                     "line 90,10-90,19 #0000A0 w1\n");
}

TEST_F(PlotCellTest, NothingForAZeroWidthCellOrAMissingPlot) {
    Plot(Hits({0, 10}), 1000);
    EXPECT_EQ(Chart({10, 0, 10, 20}), "");
    Plot(Hits({}), 1000);
    EXPECT_EQ(Chart({10, 0, 110, 20}), "");
    Plot(Hits({1, 2}), 0);
    EXPECT_EQ(Chart({10, 0, 110, 20}), "");
    // A text so short against the largest that its width rounds to nothing keeps its hits at
    // the left edge.
    grid.Uniform_plot = true;
    painter.Style.vertical_lines = false;
    Plot(Hits({0, 1}), 2, 1000);
    EXPECT_EQ(Chart({10, 0, 110, 20}), "line 10,0-10,19 #606060 w1\n"
                                       "line 10,0-10,19 #606060 w1\n"
                                       "line 10,0-10,19 #0000A0 w1\n"
                                       "line 10,0-10,19 #C00000 w1\n");
}

// ---- Timeline cells ----------------------------------------------------------------------------

class TimelineCellTest : public CellPaintingTest {
protected:
    void Timeline(std::vector<THitsAndWordCounts> periods) {
        auto t = std::make_shared<TTimeLineDataRec>();
        t->period_unit = 4; // years
        t->start_date = 2460385; // 15 March 2024
        t->periods = static_cast<int32_t>(periods.size());
        for (const THitsAndWordCounts& p : periods) {
            t->words += p.words;
            t->hits += p.hits;
            t->max_period_hits = std::max(t->max_period_hits, p.hits);
            t->max_period_words = std::max(t->max_period_words, p.words);
        }
        t->period_counts = std::move(periods);
        tweak = [t](int32_t, int32_t, bool, drawgrid_data_rec& d) {
            d.kind = kCellTimeline;
            d.timeline = t;
        };
    }
    const TPixelRect rect{0, 0, 120, 60};
};

TEST_F(TimelineCellTest, TheChartFillsTheCellAboveItsLabels) {
    Timeline({{2, 100}, {1, 50}});
    // 8-pixel characters 16 high: labels in the strip below the base line at 63, the scale above
    // the chart's top at 16; the words' bars reach half the chart, the curves all of it.
    const std::string dump = Paint(1, 1, TPixelRect{0, 0, 120, 80});
    EXPECT_EQ(Only(dump, {"text", "dashed", "line 0,63"}),
              "line 0,63-119,63 #000000 w1\n"
              "dashed 0,40-119,40 #C0C0C0 w1 dash-dot-dot\n"
              "dashed 0,16-119,16 #C0C0C0 w1 dash-dot-dot\n"
              "text 3,0 \"2 hits\" DejaVu Sans 8 #000000 clip 0,0-120,80\n"
              // each year under the middle of its period
              "text 15,64 \"2024\" DejaVu Sans 8 #000000 clip 0,0-120,80\n"
              "text 75,64 \"2025\" DejaVu Sans 8 #000000 clip 0,0-120,80\n");
    EXPECT_EQ(Only(dump, {"rect 1,", "rect 61,"}), "rect 1,39-60,63 fill #C0C0C0\n"
                                                   "rect 61,51-120,63 fill #C0C0C0\n");
    // The first period's points stand at the top, the second's halfway.
    EXPECT_EQ(Only(dump, {"line 31,"}), "line 31,16-91,39 #C0C0C0 w1\n"
                                        "line 31,16-91,39 #008000 w1\n");
    // The canvas font is the grid's again.
    EXPECT_EQ(canvas.font.size, 10);
}

TEST_F(TimelineCellTest, LabelsAreThinnedToWhatFitsAndLeftOutOfShortCells) {
    std::vector<THitsAndWordCounts> periods(10, THitsAndWordCounts{1, 10});
    Timeline(periods);
    // Periods 12 pixels wide, labels 32: every fourth year is written, whole.
    EXPECT_EQ(Only(Paint(1, 1, TPixelRect{0, 0, 120, 80}), {"text"}),
              "text 3,0 \"1 hits\" DejaVu Sans 8 #000000 clip 0,0-120,80\n"
              "text 2,64 \"2024\" DejaVu Sans 8 #000000 clip 0,0-120,80\n"
              "text 39,64 \"2028\" DejaVu Sans 8 #000000 clip 0,0-120,80\n"
              "text 86,64 \"2032\" DejaVu Sans 8 #000000 clip 0,0-120,80\n");
    // A cell too short for labels and a chart shows the chart alone, on its bottom edge.
    Timeline({{1, 10}, {0, 0}, {3, 30}});
    const std::string low = Paint(1, 1, TPixelRect{0, 0, 120, 40});
    EXPECT_EQ(Only(low, {"text"}), "");
    EXPECT_EQ(Only(low, {"line 0,39"}), "line 0,39-119,39 #000000 w1\n");
    // A period with no words still shows a bar of one pixel.
    EXPECT_EQ(Only(low, {"rect 41"}), "rect 41,38-80,39 fill #C0C0C0\n");
}

TEST_F(TimelineCellTest, NothingWithoutPeriodsOrWords) {
    Timeline({});
    EXPECT_EQ(Paint(1, 1, rect), "rect 0,0-120,60 fill #FFFFFF\n");
    Timeline({{0, 0}});
    EXPECT_EQ(Paint(1, 1, rect), "rect 0,0-120,60 fill #FFFFFF\n");
}

} // namespace
} // namespace phrasel
