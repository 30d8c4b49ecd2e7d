/*
 * Checks the small functions that turn a concordance line's stored record into what is displayed:
 * a position in a unit as a number or a per cent, whether a kind of tag is shown, the node word,
 * the blanked node and bounded views of a text. The node tests work on sample records whose word
 * places are offsets from the midpoint, while tag places count from the start of the line.
 * BlankNodeWord changes the text and the record together, so a test that blanks a second time, or
 * needs the unshifted places, builds a new record. No state passes from one test to another.
 */
#include "engine/line_helpers.h"

#include <gtest/gtest.h>

#include "engine/tag_positions.h"

namespace phrasel {
namespace {

// start is relative to the midpoint and so may be negative: with the midpoint at 5, -4 means index
// 1 of the line.
TSortInfoRec Word(int16_t start, int16_t length) {
    TSortInfoRec rec;
    rec.start_position = start;
    rec.word_length = length;
    return rec;
}

TEST(UnitPositionValue, Table) {
    // A length of zero or below gives the plain position instead of a division, and a kind outside
    // 1 to 4 gives 0.
    struct {
        int32_t position;
        int32_t length;
        bool raw;
        uint8_t k;
        float expected;
    } cases[] = {
        {5, 20, false, 1, 25.0f},                                    // word 5 of a 20-word sentence
        {5, 20, true, 1, 5.0f},                                      // raw numbers
        {5, 0, false, 1, 5.0f},                                      // a unit of no length
        {5, -1, false, 1, 5.0f},    {1, 3, false, 2, 100.0f / 3.0f}, // quotient in single precision
        {-1, 10, false, 3, -10.0f},                                  // outside any heading
        {7, 7, false, 4, 100.0f},   {3, 4, false, 0, 0.0f},          // no unit kind 0
        {3, 4, false, 5, 0.0f},
    };
    for (const auto& c : cases) {
        TSearchStatsRec extras;
        // The kinds 0 and 5 are there to test UnitPositionValue itself, so the accessors are not
        // called with them.
        if (c.k >= 1 && c.k <= 4) {
            extras.PositionInUnit(c.k) = c.position;
            extras.UnitLength(c.k) = c.length;
        }
        EXPECT_FLOAT_EQ(UnitPositionValue(extras, c.raw, c.k), c.expected)
            << c.position << "/" << c.length << " k " << int(c.k);
    }
    // The per cent is of the unit asked for, not another.
    TSearchStatsRec extras;
    // Two units with different ratios, 2 of 4 and 3 of 30, so that mixing the position of one with
    // the length of the other could not give 50 or 10.
    extras.PositionInUnit(1) = 2;
    extras.UnitLength(1) = 4;
    extras.PositionInUnit(2) = 3;
    extras.UnitLength(2) = 30;
    EXPECT_FLOAT_EQ(UnitPositionValue(extras, false, 1), 50.0f);
    EXPECT_FLOAT_EQ(UnitPositionValue(extras, false, 2), 10.0f);
}

TEST(TagKindShown, Table) {
    // Bit 1 hides kinds 0 and 1024, bit 2 hides 2062 and 2063, bit 4 hides 2064, bit 8 hides 2066,
    // and bit 16 hides 2068 and 2069 but not 2067. hide_others has no effect on kinds 1024 and
    // 2069, yet hides 5, 2061 and 2070 with no bit set; kind 5 stays shown even under 0xFF.
    struct {
        int32_t kind;
        uint8_t hide;
        bool hide_others;
        bool shown;
    } cases[] = {
        {0, 0, false, true},      {0, 1, false, false},    {1024, 1, false, false}, {1024, 2, true, true},
        {2062, 2, false, false},  {2063, 2, false, false}, {2062, 1, false, true},  {2064, 4, false, false},
        {2065, 2, false, true},   {2066, 8, false, false}, {2067, 16, false, true}, {2068, 16, false, false},
        {2069, 16, false, false}, {2069, 15, true, true},  {2061, 0, true, false},  {2070, 0, true, false},
        {5, 0xFF, false, true},   {5, 0, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagKindShown(c.kind, c.hide, c.hide_others), c.shown)
            << "kind " << c.kind << " hide " << int(c.hide) << " others " << c.hide_others;
}

TEST(OneBasedLineIndex, Sum) {
    // The midpoint counts from 0 and the result from 1, hence 5 + 0 + 1 = 6 and 5 - 4 + 1 = 2.
    EXPECT_EQ(OneBasedLineIndex(5, 0), 6);
    EXPECT_EQ(OneBasedLineIndex(5, -4), 2);
}

// " the cat sat on the mat": the node "cat" at midpoint 5.
TPhraselEntryRec CatLine() {
    TPhraselEntryRec d;
    d.conc_line = u" the cat sat on the mat";
    d.midpoint = 5;
    // Slots are indexed by span code less 45, so 49 is the word just left of the node and 51 the
    // word just right of it.
    d.fixed_sort_positions[49 - 45] = Word(-4, 3); // the
    d.Node() = Word(0, 3);                         // cat
    d.fixed_sort_positions[51 - 45] = Word(4, 3);  // sat
    d.fixed_sort_positions[52 - 45] = Word(8, 2);  // on
    d.fixed_sort_positions[53 - 45] = Word(11, 3); // the
    d.fixed_sort_positions[54 - 45] = Word(15, 3); // mat
    return d;
}

TEST(NodeWordOfLine, TakesTheNodeSlot) {
    TPhraselEntryRec d = CatLine();
    // The old content shows that the result is replaced, even when the node is empty.
    UnicodeString s = u"old";
    NodeWordOfLine(d.conc_line, d, s);
    EXPECT_EQ(s, u"cat");
    d.Node().word_length = 0;
    NodeWordOfLine(d.conc_line, d, s);
    EXPECT_EQ(s, u"");
    // A slot reaching past the line is cut at its end.
    d.Node() = Word(15, 10);
    // The slot starts at 5 + 15 = 20 in a line of 23 characters, so three of its ten remain.
    NodeWordOfLine(d.conc_line, d, s);
    EXPECT_EQ(s, u"mat");
    d.Node() = Word(-50, 3);
    NodeWordOfLine(d.conc_line, d, s);
    EXPECT_EQ(s, u"");
}

TEST(BlankNodeWord, PadsToTheWidestHitAndShiftsEverythingToTheRight) {
    TPhraselEntryRec d = CatLine();
    d.other_right_collocs().Add(Word(30, 2)); // beyond R5
    d.other_left_collocs().Add(Word(-20, 2)); // beyond L5
    d.other_context_words.Add(Word(-4, 3));   // "the" on the left
    d.other_context_words.Add(Word(15, 3));   // "mat" on the right
    TTagPositionRec before_node, after_node;
    before_node.Settag_position(1);
    after_node.Settag_position(16);
    d.TagPositions().Add(before_node);
    d.TagPositions().Add(after_node);
    UnicodeString line = d.conc_line.ToString();

    // The widest hit is 5 and the node 3, so two spaces go in. The seven spaces are the one before
    // the node, the node's three, the two inserted and the untouched one after it.
    BlankNodeWord(line, 5, d);
    // The space before the node and the node become spaces, and two more go in before them.
    EXPECT_EQ(line, u" the" + UnicodeString(7, u' ') + u"sat on the mat");
    // The words right of the node keep their places in the padded line.
    for (int32_t code = 51; code <= 54; ++code) {
        const TSortInfoRec r = SortInfoOfCode(d, code);
        // The midpoint stays at 5 and the offsets grow: "sat" is read at 5 + 4 = 9 in the fresh
        // line and at 5 + 6 = 11 in the padded one.
        const UnicodeString original = CatLine().conc_line.Substr(
            static_cast<size_t>(5 + SortInfoOfCode(CatLine(), code).start_position),
            static_cast<size_t>(r.word_length));
        EXPECT_EQ(line.substr(static_cast<size_t>(d.midpoint + r.start_position),
                              static_cast<size_t>(r.word_length)),
                  original)
            << "code " << code;
    }
    EXPECT_EQ(SortInfoOfCode(d, 49).start_position, -4);
    // Codes past the fixed slots read the other collocate lists: 56 is the first word beyond R5,
    // 44 the first beyond L5.
    EXPECT_EQ(SortInfoOfCode(d, 56).start_position, 32);
    EXPECT_EQ(SortInfoOfCode(d, 44).start_position, -20);
    EXPECT_EQ(d.other_context_words.Get(0).start_position, -4);
    EXPECT_EQ(d.other_context_words.Get(1).start_position, 17);
    EXPECT_EQ(d.TagPositionsIfAny()->GetTagPositionRec(0).tag_position(), 1);
    // A tag's place is an index into the line itself, so 16 becomes 18 without the midpoint.
    EXPECT_EQ(d.TagPositionsIfAny()->GetTagPositionRec(1).tag_position(), 18);
}

TEST(BlankNodeWord, AsWideAsTheWidestInsertsNothing) {
    TPhraselEntryRec d = CatLine();
    UnicodeString line = d.conc_line.ToString();
    BlankNodeWord(line, 3, d);
    EXPECT_EQ(line, u" the" + UnicodeString(5, u' ') + u"sat on the mat");
    EXPECT_EQ(SortInfoOfCode(d, 51).start_position, 4);
    // A narrower fattest (a list whose widest hit is unknown) shifts nothing either.
    TPhraselEntryRec e = CatLine();
    UnicodeString line2 = e.conc_line.ToString();
    // The difference 0 - 3 is negative and must count as no padding.
    BlankNodeWord(line2, 0, e);
    EXPECT_EQ(line2, line);
    EXPECT_EQ(SortInfoOfCode(e, 51).start_position, 4);
}

TEST(BlankNodeWord, NodeAtTheStartOfTheLine) {
    TPhraselEntryRec d;
    d.conc_line = u"cat sat";
    d.midpoint = 0;
    d.Node() = Word(0, 3);
    d.fixed_sort_positions[51 - 45] = Word(4, 3);
    UnicodeString line = d.conc_line.ToString();
    // With no character before the node to blank, the five spaces are three for the node, one
    // inserted and the one before "sat", whose offset goes from 4 to 5.
    BlankNodeWord(line, 4, d);
    EXPECT_EQ(line, u"     sat");
    EXPECT_EQ(line.substr(static_cast<size_t>(SortInfoOfCode(d, 51).start_position), 3), u"sat");
}

TEST(BlankNodeWord, NeverTouchesOutsideTheLine) {
    TPhraselEntryRec d;
    d.conc_line = u"ab";
    d.midpoint = 1;
    d.Node() = Word(0, 30);
    UnicodeString line = d.conc_line.ToString();
    // The padding comes from the recorded length, 31 - 30 = 1, though just one character of the
    // node lies in the line: two blanked characters and one inserted make three.
    BlankNodeWord(line, 31, d);
    EXPECT_EQ(line, u"   ");
    UnicodeString empty;
    TPhraselEntryRec none;
    BlankNodeWord(empty, 0, none);
    EXPECT_EQ(empty, u"");
}

TEST(TextPointerAt, SafeViews) {
    const UnicodeString text = u"concordance";
    // The cast picks the overload, as a bare nullptr would fit both string types.
    EXPECT_EQ(TextPointerAt(static_cast<const UnicodeString*>(nullptr), 10), u"");
    EXPECT_EQ(TextPointerAt(&text, 0), u"concordance");
    EXPECT_EQ(TextPointerAt(&text, 6), u"dance");
    EXPECT_EQ(TextPointerAt(&text, 50), u"");
    // A negative index counts as the start, whereas one past the end gives an empty view.
    EXPECT_EQ(TextPointerAt(&text, -3), u"concordance");
    const AnsiString narrow = "lines";
    EXPECT_EQ(TextPointerAt(static_cast<const AnsiString*>(nullptr), 10), "");
    EXPECT_EQ(TextPointerAt(&narrow, 2), "nes");
}

} // namespace
} // namespace phrasel
