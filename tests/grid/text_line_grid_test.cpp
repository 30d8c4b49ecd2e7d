// The text-line grid without a toolkit: the row mapping of texts of different lengths, heading
// lines, the line edits, character positions both ways, lazy row heights and the wrap width,
// painting a right-to-left text beside a left-to-right one, and the bytes of the text and RTF
// files it saves.

#include "grid/text_line_grid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

// Runs the grid against texts the fixture owns. The grid holds pointers to them, so an edit made
// through the grid is checked by comparing the fixture's lines. The texts are interleaved: a grid
// row is the line index times the number of texts, plus the text's index. Measurers with fixed
// character sizes make widths, wrapping and heights plain arithmetic, and painting goes to a
// canvas whose dump is compared as text. The yield hook and panic mode are shared by the process,
// so a test that sets them has to clear them again.
constexpr uint32_t kEnglishLCID = 0x0409;
constexpr uint32_t kHebrewLCID = 0x040D;

// A grid over texts a test owns; the fixed-width measurer (8 pixels a character, 16 high).
class TextLineGridTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    void TearDown() override { ResetRuntimeForTests(); }

    // Fills the fixture's texts and hands them to the grid; a test may call it again to start over
    // with other texts.
    void Setup(std::vector<TTextLines> texts, bool col0 = true) {
        // The texts are moved in before their addresses are taken. Adding to or removing from the
        // outer vector afterwards could move them and leave the grid's pointers dangling.
        lines = std::move(texts);
        array.clear();
        for (TTextLines& t : lines) {
            TStringlistAndColour_rec rec;
            rec.Stringlist = &t;
            array.push_back(rec);
        }
        // The measurer has to be in place first, because setting up the texts already measures the
        // rows.
        grid.SetMeasurer(measurer);
        grid.SetupTheStrings(array, col0);
    }

    // Paints one cell into a fixed 200 by 40 rectangle, whatever the grid's own column widths and
    // row heights are. An empty result means that nothing was drawn, not even a background.
    std::string Painted(int32_t col, int32_t row, bool highlighted = false) {
        TDrawingCanvas canvas(measurer);
        grid.PaintCell(canvas, TPixelRect{0, 0, 200, 40}, col, row, highlighted);
        return canvas.Dump();
    }

    std::string Path(const char* name) const { return (folder.Path() / name).string(); }
    UnicodeString Name(const char* name) const { return UTF8ToUnicode(Path(name)); }

    // The order matters: members are destroyed in reverse, so the grid goes before the array,
    // lines and measurer it refers to.
    TFixedWidthMeasurer measurer{8, 16};
    std::vector<TTextLines> lines;
    TArrayOfStringlistAndColour array;
    TTextStringGridVirtual grid;
    testing_support::TTempFolder folder{"phrasel_text_line_grid"};
};

// Builds a language record. An empty font name and size 0 leave the choice to the grid, which then
// draws in DejaVu Sans 10.
fixed_lang_details_rec32 Language(uint32_t lcid, UnicodeStringView name, UnicodeStringView font = u"",
                                  uint8_t size = 0) {
    fixed_lang_details_rec32 l;
    l.SetLCID(lcid);
    l.Setlanguage_name(name);
    l.Setfont_name(font);
    l.Setfont_size(size);
    return l;
}

TEST_F(TextLineGridTest, TextsOfThreeAndFiveLinesInterleaveWithBlankRowsPastTheShorter) {
    Setup({{u"a0", u"a1", u"a2"}, {u"b0", u"b1", u"b2", u"b3", u"b4"}});
    EXPECT_EQ(grid.Languages(), 2);
    // The longest text sets the count: 5 lines times 2 texts.
    ASSERT_EQ(grid.RowCount(), 10);
    // 7 div 2 = 3 is the line and 7 mod 2 = 1 the text. The pair holds the line first, while
    // GridRowOf takes the text first.
    EXPECT_EQ(grid.DetailsFromRow(7), (TTwoIntegers{3, 1}));
    EXPECT_EQ(grid.GridRowOf(1, 3), 7);
    EXPECT_EQ(grid.GridRowOf(0, 2), 4);
    ASSERT_NE(grid.LineOfRow(7), nullptr);
    EXPECT_EQ(*grid.LineOfRow(7), u"b3");
    EXPECT_EQ(*grid.LineOfRow(4), u"a2");
    for (const int32_t blank : {6, 8}) {
        EXPECT_EQ(grid.LineOfRow(blank), nullptr) << blank;
        EXPECT_EQ(Painted(0, blank), "") << blank;
        EXPECT_EQ(Painted(1, blank), "") << blank;
    }
    // Column 0 shows the line number from 1.
    EXPECT_NE(Painted(0, 7).find("\"4\""), std::string::npos) << Painted(0, 7);
    EXPECT_EQ(grid.GetTextOfRowForLanguage(7, 1), (TLineAndOK{true, u"b3"}));
    // A row belongs to one text. Asking for it under the other text's index gives the empty
    // answer, even though the row has a line.
    EXPECT_EQ(grid.GetTextOfRowForLanguage(7, 0), TLineAndOK{});
    EXPECT_EQ(grid.GetTextOfRowForLanguage(6, 0), TLineAndOK{});
    grid.SetRowTo(1, 3);
    EXPECT_EQ(grid.Row(), 7);
    EXPECT_EQ(grid.GetCurrentRowText(), (TRowStringRec{u"b3", {3, 1}}));
    grid.SetRow(8);
    EXPECT_EQ(grid.GetCurrentRowText(), TRowStringRec{});
}

TEST_F(TextLineGridTest, AGridWithoutTextsAnswersEmptyAndSavesNothing) {
    // Setup is not called here, so the grid has neither texts nor a measurer and must still
    // answer.
    EXPECT_EQ(grid.Languages(), 0);
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.GetCurrentRowText(), TRowStringRec{});
    EXPECT_EQ(grid.LanguageFromRow(0).LCID(), 0u);
    EXPECT_EQ(grid.HighlightedRowMidCharacter(0), 0);
    EXPECT_FALSE(grid.SavedAsText(Name("none.txt"), false, kTextLineSaveText));
    EXPECT_FALSE(std::filesystem::exists(Path("none.txt")));
}

TEST_F(TextLineGridTest, HeadingLinesNeedBothMarks) {
    struct Case {
        UnicodeStringView line;
        bool heading;
        UnicodeStringView stripped;
    };
    // The two functions differ on purpose. A heading needs the opening mark at the start and the
    // closing mark at the end; stripping removes whichever of the two it finds there, on its own.
    // A mark inside the line stays, and capital marks are not marks.
    const Case cases[] = {
        {u"<b>Title</b>", true, u"Title"},
        {u"<b>Title", false, u"Title"},
        {u"Title</b>", false, u"Title"},
        {u"<b></b>", true, u""},
        {u"<b>", false, u""},
        {u"a <b>x</b>", false, u"a <b>x"},
        {u"<B>Title</B>", false, u"<B>Title</B>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHeadingLine(c.line), c.heading) << UnicodeToUTF8(c.line);
        EXPECT_EQ(StrippedOfHeadingMarks(c.line), c.stripped) << UnicodeToUTF8(c.line);
    }
}

TEST_F(TextLineGridTest, AHeadingIsDrawnBoldWithoutMarksAndAnUnclosedOneAsWritten) {
    Setup({{u"<b>Title</b>", u"<b>Title"}});
    const std::string heading = Painted(1, 0);
    EXPECT_NE(heading.find("\"Title\" DejaVu Sans 10 b "), std::string::npos) << heading;
    const std::string plain = Painted(1, 1);
    // The colour follows the font size directly, which shows that the bold flag is absent. The
    // marks are taken off for drawing when the line is a heading, so this one keeps its own.
    EXPECT_NE(plain.find("\"<b>Title\" DejaVu Sans 10 #"), std::string::npos) << plain;
}

TEST_F(TextLineGridTest, LineEdits) {
    enum class Op { JoinDown, JoinUp, Split, CutAll, Cut, Trim, Heading };
    struct Case {
        const char* name;
        std::vector<TTextLines> texts;
        int32_t row; // current grid row
        Op op;
        UnicodeStringView arg; // LeftHalf of a split
        bool confirm;          // the answer to a cut's question
        std::vector<TTextLines> expected;
        int32_t expected_row;
    };
    // A join puts the merged text into the neighbour and leaves the current line empty, so the
    // number of lines stays; the upper line's words come first, and one heading makes the result a
    // heading. With two texts the row moves by two: from row 1 to 1 * 2 + 1 = 3. A split cuts
    // after the given half, drops the space between, and does nothing when the half is missing or
    // the rest is empty. Removing lines is kept to a single text, since a removal would shift one
    // text against the other.
    const Case cases[] = {
        {"join the first line upwards", {{u"a", u"b"}}, 0, Op::JoinUp, u"", false, {{u"a", u"b"}}, 0},
        {"join the last line downwards", {{u"a", u"b"}}, 1, Op::JoinDown, u"", false, {{u"a", u"b"}}, 1},
        {"join a heading downwards",
         {{u"<b>A</b>", u"B", u"C"}},
         0,
         Op::JoinDown,
         u"",
         false,
         {{u"", u"<b>A B</b>", u"C"}},
         1},
        {"join upwards keeps text order", {{u"A", u"B"}}, 1, Op::JoinUp, u"", false, {{u"A B", u""}}, 0},
        {"join in the second of two texts",
         {{u"x0", u"x1"}, {u"y0", u"<b>y1</b>"}},
         1,
         Op::JoinDown,
         u"",
         false,
         {{u"x0", u"x1"}, {u"", u"<b>y0 y1</b>"}},
         3},
        {"split after the left half",
         {{u"one two three"}},
         0,
         Op::Split,
         u"two",
         false,
         {{u"one two", u"three"}},
         0},
        {"split with an empty rest",
         {{u"one two three"}},
         0,
         Op::Split,
         u"three",
         false,
         {{u"one two three"}},
         0},
        {"split where the half is missing", {{u"one two"}}, 0, Op::Split, u"four", false, {{u"one two"}}, 0},
        {"cut all of a single text drops blank lines",
         {{u"  a  b ", u"   ", u"c", u""}},
         0,
         Op::CutAll,
         u"",
         false,
         {{u"a b", u"c"}},
         0},
        {"cut all of one of two texts keeps its lines",
         {{u" a  b", u"  ", u"c"}, {u"x", u"y", u"z"}},
         0,
         Op::CutAll,
         u"",
         false,
         {{u"a b", u"", u"c"}, {u"x", u"y", u"z"}},
         0},
        {"cut an empty last line", {{u"a", u""}}, 1, Op::Cut, u"", false, {{u"a"}}, 0},
        {"cut a line the user keeps", {{u"a", u"b"}}, 0, Op::Cut, u"", false, {{u"a", u"b"}}, 0},
        {"cut a line the user lets go", {{u"a", u"b"}}, 0, Op::Cut, u"", true, {{u"b"}}, 0},
        {"cut with two texts does nothing", {{u""}, {u"b"}}, 0, Op::Cut, u"", true, {{u""}, {u"b"}}, 0},
        {"trim the current line", {{u"x", u"  a   b  "}}, 1, Op::Trim, u"", false, {{u"x", u"a b"}}, 1},
        {"make a heading", {{u"a", u"Title"}}, 1, Op::Heading, u"", false, {{u"a", u"<b>Title</b>"}}, 1},
        {"unmake a heading", {{u"<b>Title</b>"}}, 0, Op::Heading, u"", false, {{u"Title"}}, 0},
        {"a half-marked line becomes a heading",
         {{u"<b>Title"}},
         0,
         Op::Heading,
         u"",
         false,
         {{u"<b><b>Title</b>"}},
         0},
    };
    for (const Case& c : cases) {
        Setup(c.texts);
        grid.SetRow(c.row);
        // The text's index is taken from the current row before the edit, because the edit may
        // move that row.
        const int32_t a = grid.ArrayDetailsFromRow().arraynum;
        grid.OnConfirmCutLine = [&](UnicodeStringView) { return c.confirm; };
        switch (c.op) {
        case Op::JoinDown:
            grid.JoinRow(a, true);
            break;
        case Op::JoinUp:
            grid.JoinRow(a, false);
            break;
        case Op::Split:
            // The record carries the line and text indexes along with the text, and these tell
            // SplitRow where to write.
            grid.SplitRow(grid.GetCurrentRowText(), c.arg);
            break;
        case Op::CutAll:
            grid.CutRow(a, true);
            break;
        case Op::Cut:
            grid.CutRow(a, false);
            break;
        case Op::Trim:
            grid.TrimRow(a);
            break;
        case Op::Heading:
            grid.ToggleAsHeadingRow(a);
            break;
        }
        EXPECT_EQ(lines, c.expected) << c.name;
        EXPECT_EQ(grid.Row(), c.expected_row) << c.name;
        int32_t largest = 0;
        for (const TTextLines& t : lines)
            largest = std::max(largest, static_cast<int32_t>(t.size()));
        // Cuts and splits change the longest text, so the row count has to be worked out again
        // after each edit.
        EXPECT_EQ(grid.RowCount(), largest * static_cast<int32_t>(lines.size())) << c.name;
        // The busy mark must be gone on every way out, also when the edit changed nothing; if it
        // stayed set, later edits would be refused.
        EXPECT_FALSE(grid.TextStringGridBusy()) << c.name;
    }
}

TEST_F(TextLineGridTest, ACutOfAnEmptyLineAsksNobody) {
    Setup({{u"", u"b"}});
    bool asked = false;
    // The assignment is also the answer: the callback notes that it was called and says yes.
    grid.OnConfirmCutLine = [&](UnicodeStringView) { return asked = true; };
    grid.CutRow(0, false);
    EXPECT_FALSE(asked);
    EXPECT_EQ(lines[0], (TTextLines{u"b"}));
}

TEST_F(TextLineGridTest, WhileALongEditYieldsNoOtherEditOrSetUpChangesTheLists) {
    Setup({{u" a ", u"", u"b  c", u"d"}});
    TTextLines other = {u"other"};
    TArrayOfStringlistAndColour other_array(1);
    other_array[0].Stringlist = &other;
    int32_t yields = 0;
    // Stands for what a user could do while the long edit lets other events run. Each call here
    // must be refused because the grid is busy; one that got through would change the lists in the
    // middle of the loop over them.
    SetYieldHook([&] {
        ++yields;
        EXPECT_TRUE(grid.TextStringGridBusy());
        grid.SplitRow(TRowStringRec{u"", {0, 0}}, u"a");
        grid.ToggleAsHeadingRow(0);
        grid.TrimRow(0);
        grid.JoinRow(0, true);
        grid.CutRow(0, false);
        grid.CutRow(0, true);
        grid.SetCurrentRowText(TRowStringRec{u"changed", {0, 0}});
        grid.SetupTheStrings(other_array, true);
    });
    // The answer is yes, so that the single cut inside the hook is stopped by the busy mark and
    // not by a refusal.
    grid.OnConfirmCutLine = [](UnicodeStringView) { return true; };
    grid.CutRow(0, true);
    // The hook refers to locals of this test and must be removed before they go out of scope.
    SetYieldHook(nullptr);
    EXPECT_GE(yields, 4); // one a line, and more while the heights are measured again
    EXPECT_EQ(lines[0], (TTextLines{u"a", u"b c", u"d"}));
    // The set-up tried from inside the hook did not take hold: the grid still shows the first
    // array.
    EXPECT_EQ(grid.StringArray(), &array);
    EXPECT_EQ(grid.RowCount(), 3);
}

TEST_F(TextLineGridTest, TidyingEveryLineStopsWhenTheUserStops) {
    Setup({{u" a ", u" b ", u" c "}});
    // The stop is asked for at the first yield. The first line is tidied by then; the rest keep
    // their blanks, and what is done is not taken back.
    SetYieldHook([] { SetPanicMode(1); });
    grid.CutRow(0, true);
    SetYieldHook(nullptr);
    SetPanicMode(0);
    EXPECT_EQ(lines[0], (TTextLines{u"a", u" b ", u" c "}));
    EXPECT_FALSE(grid.TextStringGridBusy());
}

TEST_F(TextLineGridTest, PositionExamplesBothWays) {
    Setup({{u"abc", u"abcde"}});
    grid.SetRow(1);
    // 5 + 7 - 7 div 2.
    EXPECT_EQ(grid.HighlightedRowMidCharacter(0), 9);
    grid.SetRow(0);
    EXPECT_EQ(grid.HighlightedRowMidCharacter(0), 3);
    // Running totals 5 and 12: the first above charnum is current.
    struct Case {
        int32_t charnum;
        int32_t row;
    };
    for (const Case c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{9, 1}, Case{11, 1}}) {
        // Starting from the other row makes sure that a call which moves nothing fails the check.
        grid.SetRow(c.row == 0 ? 1 : 0);
        grid.SetHighlightedRowTo(c.charnum, 0);
        EXPECT_EQ(grid.Row(), c.row) << c.charnum;
    }
    // Past the end nothing moves.
    grid.SetRow(0);
    // The largest running total is 12, and it is not above 12, so no row is found.
    grid.SetHighlightedRowTo(12, 0);
    EXPECT_EQ(grid.Row(), 0);
}

TEST_F(TextLineGridTest, TheMiddleOfEveryRowLeadsBackToThatRow) {
    Setup({{u"", u"a", u"one two", u"three", u"", u"four five six"}, {u"x", u"yy", u"zzz"}});
    for (int32_t a = 0; a < 2; ++a)
        for (int32_t r = 0; r < grid.RowCount(); ++r) {
            // The second text has three lines against six, so its later rows have no line and no
            // middle.
            if (!grid.GetTextOfRowForLanguage(r, a).OK)
                continue;
            grid.SetRow(r);
            // This holds for empty lines too. A line counts at least 2, so half of it is at least
            // 1 and the middle stays below the line's running total, yet not below the one before
            // it. The empty first line has total 2 and middle 1.
            const int32_t mid = grid.HighlightedRowMidCharacter(a);
            grid.SetRow(r == 0 ? 1 : 0);
            grid.SetHighlightedRowTo(mid, a);
            EXPECT_EQ(grid.Row(), r) << "text " << a << " row " << r << " at " << mid;
        }
}

TEST_F(TextLineGridTest, AHighlightedRowStandsTenRowsBelowTheTop) {
    TTextLines many;
    for (int32_t i = 0; i < 40; ++i)
        many.push_back(u"line");
    Setup({many});
    grid.SetClientSize(400, 400);
    // Each line counts 6, so 121 is past row 19's total of 120 and below row 20's 126.
    grid.SetHighlightedRowTo(20 * 6 + 1, 0);
    EXPECT_EQ(grid.Row(), 20);
    EXPECT_EQ(grid.TopRow(), 10);
    grid.SetHighlightedRowTo(3, 0);
    EXPECT_EQ(grid.Row(), 0);
    // Ten rows above row 0 do not exist, so the top row stops at 0.
    EXPECT_EQ(grid.TopRow(), 0);
}

TEST_F(TextLineGridTest, TheWrapWidthIsColumnOnesWidthLessTheMarginsAndNeverBelowOneCharacter) {
    // 19 characters, 152 pixels: within column 1's 200 - 24 - 10 pixels.
    Setup({{u"aaaa bbbb cccc dddd", u"x", u"x", u"x", u"x"}});
    grid.SetClientSize(200, 400);
    EXPECT_EQ(grid.ColWidths(0), 24); // " 5 "
    // The 200 pixels less column 0's 24. Less the margins of 10, that leaves 166 for wrapping, and
    // the 152 pixels fit on one line.
    EXPECT_EQ(grid.ColWidths(1), 176);
    EXPECT_EQ(grid.RowHeights(0), 16);
    // Too narrow for any word: one word a line, not a negative width.
    grid.SetClientSize(10, 400);
    // 10 - 24 would be negative, so the width stops at 0.
    EXPECT_EQ(grid.ColWidths(1), 0);
    EXPECT_EQ(grid.RowHeights(0), 4 * 16);
    // Without column 0 the line has the whole width; two lines of 15 and 4 characters.
    grid.SetClientSize(140, 400);
    grid.SetShowCol0(false);
    EXPECT_EQ(grid.ColWidths(0), 0);
    // 140 less the margins leaves 130 pixels, or 16 characters. Three words take 14; the fourth
    // would make 19 and goes to the second line.
    EXPECT_EQ(grid.RowHeights(0), 2 * 16);
}

TEST_F(TextLineGridTest, RowsWithoutALineTakeTheMinimumHeightAndNoRowIsLower) {
    Setup({{u"a"}, {u"<b>t</b>", u"b"}});
    EXPECT_EQ(grid.RowHeights(0), 16);
    EXPECT_EQ(grid.RowHeights(1), 16);
    // Row 2 is the second line of the first text. With nothing to measure, it takes the default
    // minimum of 8, half a text line.
    EXPECT_EQ(grid.RowHeights(2), 8); // text 0 has no second line
    grid.MinLineHeight = 20;
    // Setting the minimum is a plain assignment; the heights follow when they are computed again.
    grid.ComputeHeightsAndWidths();
    EXPECT_EQ(grid.RowHeights(0), 20);
    EXPECT_EQ(grid.RowHeights(3), 20);
}

// Counts what it measures.
class TCountingMeasurer : public TFixedWidthMeasurer {
public:
    // Counts and passes the call on, so the sizes are those of the fixed measurer and swapping it
    // in changes no height. The counter is mutable because Measure is const.
    TTextSize Measure(const TDrawFont& font, UnicodeStringView text) const override {
        ++count;
        return TFixedWidthMeasurer::Measure(font, text);
    }
    mutable int64_t count = 0;
};

TEST_F(TextLineGridTest, AfterScrollingOnlyAScreenfulIsMeasuredAndOnlyWhenNotCovered) {
    TTextLines many(1000, u"line");
    std::vector<int32_t> percents;
    // Set before Setup, because the first measuring, which reports the progress, happens in there.
    grid.OnLoadProgress = [&](int32_t percent) { percents.push_back(percent); };
    Setup({many});
    EXPECT_EQ(grid.RowsMeasuredLastTime(), 1000) << "the first computation measures every row";
    // Every sixteenth row reports: rows 15, 31, ..., 991.
    ASSERT_EQ(percents.size(), 62u);
    EXPECT_EQ(percents.front(), 1);
    EXPECT_EQ(percents.back(), 99);
    grid.SetClientSize(grid.ClientWidth(), 160);
    TCountingMeasurer counting;
    // Swapping the measurer must not measure by itself, or the count would no longer be 0 after
    // the scroll below.
    grid.SetMeasurer(counting);
    grid.SetTopRow(500);
    EXPECT_EQ(counting.count, 0) << "every row is measured already";
    // The screenful is reckoned with the minimum height: 160 / 8 = 20 rows, although ten 16-pixel
    // rows fill the window. No row is lower than the minimum, so this is enough to cover the
    // screen.
    EXPECT_EQ(grid.ScreenFulOfRows(), 20);
    // A change measures one screenful from the top row.
    grid.SetCurrentRowText(TRowStringRec{u"changed", {0, 0}});
    EXPECT_EQ(grid.TopRowHeightComputed(), 500);
    EXPECT_EQ(grid.BottomRowHeightComputed(), 520);
    EXPECT_EQ(grid.RowsMeasuredLastTime(), 21);
    // Within the measured rows nothing more is measured; beyond them one screenful again.
    counting.count = 0;
    grid.SetTopRow(505);
    // The ten rows then on screen, 505 to 514, lie within 500 to 520.
    EXPECT_EQ(counting.count, 0);
    grid.SetTopRow(900);
    EXPECT_EQ(grid.RowsMeasuredLastTime(), 21);
    EXPECT_EQ(grid.TopRowHeightComputed(), 900);
}

// Text as high as twice its font's size, each character as wide as its size.
class TSizedMeasurer : public TTextMeasurer {
public:
    TTextSize Measure(const TDrawFont& font, UnicodeStringView text) const override {
        return TTextSize{static_cast<int32_t>(text.size()) * font.size, 2 * font.size};
    }
};

TEST_F(TextLineGridTest, EachTextIsMeasuredInItsOwnFontAndAFontChangeRemeasures) {
    TSizedMeasurer sized;
    grid.SetMeasurer(sized);
    // The fixture's Setup is not used, since it would put the fixed measurer back and would
    // measure before the second text has its font size.
    lines = {{u"a", u"b"}, {u"x", u"y"}};
    array.assign(2, {});
    array[0].Stringlist = &lines[0];
    array[1].Stringlist = &lines[1];
    array[1].lang_and_colour.lang_details.Setfont_size(15);
    grid.SetupTheStrings(array, false);
    // The first text has no size of its own and takes 10, so it is 20 high; the second has 15 and
    // is 30 high.
    EXPECT_EQ(grid.RowHeights(0), 20);
    EXPECT_EQ(grid.RowHeights(1), 30);
    grid.SetOneLanguage(0, Language(kEnglishLCID, u"English", u"DejaVu Serif", 24));
    // SetOneLanguage measures again by itself. Rows 0 and 2 belong to the first text and become 2
    // * 24 = 48 high; row 3 belongs to the second and keeps 30.
    EXPECT_EQ(grid.RowHeights(0), 48);
    EXPECT_EQ(grid.RowHeights(2), 48);
    EXPECT_EQ(grid.RowHeights(3), 30);
}

TEST_F(TextLineGridTest, ARightToLeftTextStandsAtTheRightBesideALeftToRightOne) {
    Setup({{u"one two"}, {u"\u05D0\u05D1 \u05D2\u05D3"}});
    // SetOneLanguage also sets the text's direction from the language, which the two checks below
    // rely on.
    grid.SetOneLanguage(0, Language(kEnglishLCID, u"English"));
    grid.SetOneLanguage(1, Language(kHebrewLCID, u"Hebrew"));
    EXPECT_FALSE(array[0].lang_and_colour.right_to_left);
    EXPECT_TRUE(array[1].lang_and_colour.right_to_left);
    EXPECT_EQ(grid.LanguageFromRow(1).language_name(), u"Hebrew");
    // In a cell 0..200: left to right from 5; right to left ending at 195, in drawing order
    // (the last word leftmost, each word's letters reversed).
    EXPECT_EQ(Painted(1, 0), "rect 0,0-200,40 fill #FFFFFF\n"
                             "text 5,0 \"one two\" DejaVu Sans 10 #000000 clip 0,0-200,40\n");
    // Five characters of 8 pixels are 40 wide, so a text ending at 195 starts at 155.
    const std::string rtl = Painted(1, 1);
    EXPECT_EQ(rtl, "rect 0,0-200,40 fill #FFFFFF\n"
                   "text 155,0 \"" +
                       UnicodeToUTF8(u"\u05D3\u05D2 \u05D1\u05D0") +
                       "\" DejaVu Sans 10 #000000 clip 0,0-200,40\n");
}

TEST_F(TextLineGridTest, WrappedRightToLeftLinesKeepTheirReadingOrderTopToBottom) {
    Setup({{u"\u05D0\u05D1 \u05D2\u05D3 \u05D4\u05D5"}});
    array[0].lang_and_colour.right_to_left = true;
    TDrawingCanvas canvas(measurer);
    // 40 pixels between the margins: five characters of 8 pixels, two words a line.
    grid.PaintCell(canvas, TPixelRect{0, 0, 50, 40}, 1, 0, false);
    const std::string dump = canvas.Dump();
    // The line is broken in reading order first and each piece is turned round afterwards, so the
    // first two words stay on top. They fill the 40 pixels and start at 5; the last word is 16
    // wide and starts at 45 - 16 = 29. Turning the whole text before breaking it would put the
    // last word on top.
    const std::string first = "text 5,0 \"" + UnicodeToUTF8(u"\u05D3\u05D2 \u05D1\u05D0") + "\"";
    const std::string second = "text 29,16 \"" + UnicodeToUTF8(u"\u05D5\u05D4") + "\"";
    EXPECT_NE(dump.find(first), std::string::npos) << dump;
    EXPECT_NE(dump.find(second), std::string::npos) << dump;
}

TEST_F(TextLineGridTest, EachTextHasItsOwnFontAndColoursAndAHiddenTextIsNotDrawn) {
    Setup({{u"a"}, {u"b"}});
    grid.SetOneLanguage(1, Language(kEnglishLCID, u"English", u"DejaVu Serif", 12));
    // The order is selected text, selected background, text, background. The values hold blue in
    // the high byte and red in the low one, so 0x000000FF is drawn as #FF0000 and 0x00800000 as
    // #000080.
    grid.SetOneColour(1, 0x00FFFF00, 0x00800000, 0x000000FF, 0x00E0E0E0);
    EXPECT_EQ(Painted(1, 1), "rect 0,0-200,40 fill #E0E0E0\n"
                             "text 5,0 \"b\" DejaVu Serif 12 #FF0000 clip 0,0-200,40\n");
    EXPECT_EQ(Painted(1, 1, true), "rect 0,0-200,40 fill #000080\n"
                                   "text 5,0 \"b\" DejaVu Serif 12 #00FFFF clip 0,0-200,40\n");
    // A hidden text keeps its rows but draws in neither column, so its line number goes too.
    array[0].lang_and_colour.shown = false;
    EXPECT_EQ(Painted(1, 0), "");
    EXPECT_EQ(Painted(0, 0), "");
}

TEST_F(TextLineGridTest, ColoursForAllTextsAndTheDefaults) {
    Setup({{u"a"}, {u"b"}});
    // The first value is the fixed colour; the other four go to every text in SetOneColour's
    // order. The last one, the text background, also becomes the grid's own colour.
    grid.SetTheColours(0x00111111, 1, 2, 3, 4);
    EXPECT_EQ(grid.FixedColor, 0x00111111u);
    EXPECT_EQ(grid.Color, 4u);
    for (const TStringlistAndColour_rec& r : array) {
        EXPECT_EQ(r.lang_and_colour.seltext_colour, 1u);
        EXPECT_EQ(r.lang_and_colour.textbk_colour, 4u);
    }
    grid.SetDefaultColours();
    EXPECT_EQ(grid.FixedColor, 0x00C0C0C0u);
    EXPECT_EQ(array[0].lang_and_colour.seltext_colour, 0x00FFFFFFu);
    EXPECT_EQ(array[0].lang_and_colour.selbkg_colour, 0x00000000u);
    EXPECT_EQ(array[0].lang_and_colour.text_colour, 0x00000000u);
    EXPECT_EQ(array[0].lang_and_colour.textbk_colour, 0x00FFFFFFu);
    EXPECT_EQ(array[1].lang_and_colour.seltext_colour, 1u) << "only the first text takes the defaults";
}

TEST_F(TextLineGridTest, SelectingLinesKeepsEachRowOnceInOrder) {
    Setup({{u"a", u"b", u"c"}, {u"x", u"y", u"z"}});
    grid.SelectLine(1, 2);
    grid.SelectLine(0, 1);
    grid.SelectLine(1, 2);
    EXPECT_EQ(grid.MySelectedRows().Values(), (std::vector<int32_t>{2, 5}));
    EXPECT_TRUE(grid.RowIsSelected(5));
    EXPECT_FALSE(grid.RowIsSelected(4));
}

TEST_F(TextLineGridTest, SetCurrentRowTextChangesOnlyAnExistingLine) {
    Setup({{u"a"}, {u"x", u"y"}});
    // The pair holds the line, then the text. The two calls after this name a line the first text
    // does not have and a text that does not exist; both are ignored.
    grid.SetCurrentRowText(TRowStringRec{u"new", {1, 1}});
    grid.SetCurrentRowText(TRowStringRec{u"none", {1, 0}});
    grid.SetCurrentRowText(TRowStringRec{u"none", {0, 2}});
    EXPECT_EQ(lines, (std::vector<TTextLines>{{u"a"}, {u"x", u"new"}}));
}

TEST_F(TextLineGridTest, APressOnACellRecordsItAndADragBeginsAfterTenPixels) {
    Setup({{u"a", u"b"}});
    // Column 0 is 24 pixels wide, so 100 falls in column 1, and 20 div 16 is row 1.
    grid.MouseDown(100, 20, true); // rows 16 pixels high: the second row
    EXPECT_EQ(grid.drag_row, 1);
    EXPECT_EQ(grid.drag_col, 1);
    EXPECT_EQ(grid.Row(), 1);
    // Moved by 5 across and 10 down: exactly ten is not yet a drag. The next move is 11 across and
    // begins it.
    EXPECT_FALSE(grid.MouseMove(105, 30));
    EXPECT_TRUE(grid.MouseMove(111, 20));
    EXPECT_FALSE(grid.MouseMove(130, 20)) << "a drag begins once";
    grid.MouseUp();
    grid.MouseDown(10, 5, true);
    EXPECT_EQ(grid.drag_col, 0);
    EXPECT_EQ(grid.Row(), 0);
}

TEST_F(TextLineGridTest, OneLineOfTextNumbersTheLineAndNamesTheLanguage) {
    TTextLines many(1300, u"w");
    many[1234] = u"the line";
    Setup({many, {u"other"}});
    grid.SetOneLanguage(0, Language(kEnglishLCID, u"English"));
    const int32_t row = grid.GridRowOf(0, 1234);
    // Line numbers count from 1 and have a separator for the thousands, so index 1234 shows as
    // 1,235.
    EXPECT_EQ(grid.OneLineOfText(row, true), (TLineAndNumberStrs{true, u"the line", u"<1,235><English>\t"}));
    EXPECT_EQ(grid.OneLineOfText(row, false), (TLineAndNumberStrs{true, u"the line", u""}));
    EXPECT_EQ(grid.OneLineOfText(grid.GridRowOf(1, 1), true), TLineAndNumberStrs{});
}

TEST_F(TextLineGridTest, SavedTextIsUTF16WithAMarkOneLineARowWithALine) {
    Setup({{u"one", u"two", u"three"}, {u"\u05D0\u05D1", u""}});
    grid.SetOneLanguage(0, Language(kEnglishLCID, u"English"));
    grid.SetOneLanguage(1, Language(kHebrewLCID, u"Hebrew"));
    ASSERT_TRUE(grid.SavedAsText(Name("plain.txt"), false, kTextLineSaveText))
        << UnicodeToUTF8(grid.LastError());
    // The rows are written in grid order, text beside text. An empty line is still a line and
    // leaves a blank one in the file; the second text's missing third line leaves nothing.
    EXPECT_EQ(testing_support::SlurpFile(Path("plain.txt")),
              EncodeUTF16LEWithBOM(u"one\r\n\u05D0\u05D1\r\ntwo\r\n\r\nthree\r\n"));
    ASSERT_TRUE(grid.SavedAsText(Name("numbered.txt"), true, kTextLineSaveText));
    // The number is that of the line within its text, not of the grid row, so both texts begin
    // with 1.
    EXPECT_EQ(testing_support::SlurpFile(Path("numbered.txt")),
              EncodeUTF16LEWithBOM(u"<1><English>\tone\r\n<1><Hebrew>\t\u05D0\u05D1\r\n<2><English>\ttwo\r\n"
                                   u"<2><Hebrew>\t\r\n<3><English>\tthree\r\n"));
}

TEST_F(TextLineGridTest, SavedRTFEscapesMarkupAndNonLatinTextInEachTextsFontAndColours) {
    Setup({{u"a\\b {c}"}, {u"\u05D0\u05D1"}});
    grid.SetOneLanguage(1, Language(kHebrewLCID, u"Hebrew", u"DejaVu Serif", 12));
    grid.SetOneColour(1, 0, 0, 0x000000FF, 0x00FFFFFF);
    ASSERT_TRUE(grid.SavedAsText(Name("out.rtf"), false, kTextLineSaveRTF))
        << UnicodeToUTF8(grid.LastError());
    // Sizes are in half points, so 10 becomes fs20 and 12 becomes fs24. Colour 0 is the empty
    // automatic entry; black is 1, white 2 and red 3, and a colour already in the table is not
    // entered twice. A Hebrew letter is written as its decimal code, 0x05D0 being 1488, with a
    // question mark as the one fallback character that uc1 announces.
    EXPECT_EQ(testing_support::SlurpFile(Path("out.rtf")),
              "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1033\r\n"
              "{\\fonttbl{\\f0\\fnil DejaVu Sans;}{\\f1\\fnil DejaVu Serif;}}\r\n"
              "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}\r\n"
              "\\pard\\plain\\f0\\fs20\r\n"
              "{\\f0\\fs20\\cf1\\highlight2\\cb2 a\\\\b \\{c\\}}\\par\r\n"
              "{\\f1\\fs24\\cf3\\highlight2\\cb2 \\u1488?\\u1489?}\\par\r\n"
              "}\r\n");
}

TEST_F(TextLineGridTest, SavingAnswersTrueOnlyWhenAFileWasWritten) {
    Setup({{u"a"}});
    testing_support::SpitFile(Path("old.txt"), "old");
    // A format that is neither text nor RTF writes nothing and says so.
    EXPECT_FALSE(grid.SavedAsText(Name("old.txt"), false, 1));
    EXPECT_EQ(testing_support::SlurpFile(Path("old.txt")), "old");
    // A folder that does not exist: no file, and the error names it.
    const UnicodeString missing = Name("missing/out.txt");
    EXPECT_FALSE(grid.SavedAsText(missing, false, kTextLineSaveText));
    EXPECT_NE(grid.LastError().find(u"missing"), UnicodeString::npos) << UnicodeToUTF8(grid.LastError());
    // Stopped before the end: the old file stays.
    SetPanicMode(1);
    EXPECT_FALSE(grid.SavedAsText(Name("old.txt"), false, kTextLineSaveText));
    // The stop was asked for before the save began, so it fails, and the old content is still
    // whole.
    EXPECT_EQ(testing_support::SlurpFile(Path("old.txt")), "old");
    SetPanicMode(0);
    // A yield during the save changes nothing it writes.
    SetYieldHook([&] { grid.SetCurrentRowText(TRowStringRec{u"changed", {0, 0}}); });
    EXPECT_TRUE(grid.SavedAsText(Name("old.txt"), false, kTextLineSaveText));
    SetYieldHook(nullptr);
    EXPECT_FALSE(grid.TextStringGridBusy());
    EXPECT_EQ(testing_support::SlurpFile(Path("old.txt")), EncodeUTF16LEWithBOM(u"a\r\n"));
}

} // namespace
} // namespace phrasel
