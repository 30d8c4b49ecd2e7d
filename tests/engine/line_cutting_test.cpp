#include "engine/line_cutting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string_view>
#include <vector>

#include "engine/tag_positions.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "text/matcher.h"

namespace phrasel {
namespace {

// A chunk made from a text and a mask of the same length that overrides the kinds the text's
// characters get:
//   '.' the character's own kinds      'm' ignored markup 0x0800
//   'k' kept tag 1 (0x0801)            'K' kept tag 2 (0x0802)
//   'x' kept tag 4 (0x0804, digit bit) 'X' kept tag 257 (0x0901, alphabetic bit)
//   'S' sentence end marker 0x880F     'P' paragraph end marker 0x8811
//   's' sentence start marker 0x880E   'r' the rest of a marker 0x8800
//   'H' heading end marker 0x8813      'E' section end marker 0x8815
//   'w' a character inside words 0x0200
//   'h' a cut header (0)
struct TChunk {
    UnicodeString text;
    std::vector<uint16_t> kinds;

    TLineSource Source(bool blanking = false) {
        TLineSource source;
        source.text = std::span<char16_t>(text.data(), text.size());
        source.kinds = std::span<uint16_t>(kinds);
        source.blanking_ignored_markup = blanking;
        return source;
    }
    int32_t Find(UnicodeStringView what, size_t from = 0) const {
        const size_t at = text.find(what, from);
        EXPECT_NE(at, UnicodeString::npos);
        return static_cast<int32_t>(at);
    }
};

uint16_t KindOfMask(char m) {
    switch (m) {
    case 'm':
        return 0x0800;
    case 'k':
        return 0x0801;
    case 'K':
        return 0x0802;
    case 'x':
        return 0x0804;
    case 'X':
        return 0x0901;
    case 'S':
        return 0x880F;
    case 'P':
        return 0x8811;
    case 's':
        return 0x880E;
    case 'r':
        return 0x8800;
    case 'H':
        return 0x8813;
    case 'E':
        return 0x8815;
    case 'w':
        return 0x0200;
    case 'h':
        return 0;
    default:
        ADD_FAILURE() << "unknown mask character " << m;
        return 0;
    }
}

TChunk MakeChunk(UnicodeStringView text, std::string_view mask = {}) {
    TChunk chunk;
    chunk.text = UnicodeString(text);
    chunk.kinds.assign(text.size() + 2, 0);
    GetStringTypeExNT2000(0, chunk.text.data(), chunk.text.size(), chunk.kinds.data());
    EXPECT_TRUE(mask.empty() || mask.size() == text.size()) << "mask and text differ in length";
    for (size_t i = 0; i < mask.size() && i < text.size(); ++i)
        if (mask[i] != '.')
            chunk.kinds[i] = KindOfMask(mask[i]);
    return chunk;
}

UnicodeString WordOf(const TConcordanceLineCutter& cutter, const TSortInfoRec& rec) {
    if (rec.word_length <= 0)
        return {};
    return UnicodeString(cutter.Line().substr(static_cast<size_t>(cutter.Midpoint() + rec.start_position),
                                              static_cast<size_t>(rec.word_length)));
}

// The text of the word at a code ("" when the code has no word).
UnicodeString WordAt(const TConcordanceLineCutter& cutter, int32_t code) {
    return WordOf(cutter, cutter.TempSortPositions()[static_cast<size_t>(code)]);
}

// Cuts the line around the first occurrence of hit and computes the positions.
struct TCut {
    TConcordanceLineCutter cutter;
    TPhraselEntryRec rec;
    explicit TCut(int32_t n) : cutter(n) {}

    bool Run(TChunk& chunk, UnicodeStringView hit, int32_t spaces_in_sw = 0, bool blanking = false,
             bool sw_contains_a_tag = false, size_t from = 0) {
        const bool ok = cutter.ExtractContextLine(chunk.Source(blanking), chunk.Find(hit, from),
                                                  static_cast<int32_t>(hit.size()), spaces_in_sw);
        cutter.ComputeWordPositions(sw_contains_a_tag, rec);
        cutter.StoreLine(rec);
        return ok;
    }
};

// ---- The line ----------------------------------------------------------------------------------

TEST(LineCuttingTest, HitNearTheTextStartStartsTheLineThere) {
    UnicodeString text = u"0123 5678 hit ";
    while (text.size() < 300)
        text += u"filler words ";
    TChunk chunk = MakeChunk(text);
    TConcordanceLineCutter cutter(100);
    ASSERT_TRUE(cutter.ExtractContextLine(chunk.Source(), 10, 3, 0));
    EXPECT_EQ(cutter.Midpoint(), 10);
    EXPECT_EQ(cutter.Line(), UnicodeStringView(text).substr(0, 100));
    EXPECT_EQ(cutter.Line().substr(10, 3), u"hit");
}

TEST(LineCuttingTest, HitInsideTheTextStandsAtHalfTheLine) {
    UnicodeString text;
    while (text.size() < 200)
        text += u"abcd efgh ";
    text += u"hit";
    while (text.size() < 400)
        text += u" abcd efgh";
    TChunk chunk = MakeChunk(text);
    TConcordanceLineCutter cutter(100);
    ASSERT_TRUE(cutter.ExtractContextLine(chunk.Source(), 200, 3, 0));
    EXPECT_EQ(cutter.Midpoint(), 50);
    EXPECT_EQ(cutter.Line(), UnicodeStringView(text).substr(150, 100));
    // Past the line the kinds are 0.
    EXPECT_EQ(cutter.LineKinds().size(), 102u);
    EXPECT_EQ(cutter.LineKinds()[100], 0);
    EXPECT_EQ(cutter.LineKinds()[101], 0);
}

TEST(LineCuttingTest, HitNearTheChunkEndGivesAShorterLine) {
    TChunk chunk = MakeChunk(u"we saw it ");
    TConcordanceLineCutter cutter(100);
    ASSERT_TRUE(cutter.ExtractContextLine(chunk.Source(), 7, 2, 0));
    EXPECT_EQ(cutter.Line(), u"we saw it ");
    EXPECT_EQ(cutter.Midpoint(), 7);
}

TEST(LineCuttingTest, HitOutsideTheChunkGivesNoLine) {
    TChunk chunk = MakeChunk(u"short text");
    TConcordanceLineCutter cutter(40);
    EXPECT_FALSE(cutter.ExtractContextLine(chunk.Source(), 10, 2, 0));
    EXPECT_FALSE(cutter.ExtractContextLine(chunk.Source(), -1, 2, 0));
    EXPECT_TRUE(cutter.Line().empty());
    EXPECT_EQ(cutter.Midpoint(), 0);
    TContextWindow window;
    int32_t left = 45, right = 55;
    EXPECT_FALSE(cutter.BuildContextWindow(left, right, window));
}

struct TCollapseCase {
    const char16_t* text;
    const char* mask;
    const char16_t* hit;
    const char16_t* line;
    int32_t midpoint;
};

void PrintTo(const TCollapseCase& c, std::ostream* os) {
    *os << UnicodeToUTF8(c.text);
}

class LineCollapseTest : public testing::TestWithParam<TCollapseCase> {};

TEST_P(LineCollapseTest, SpacesAndBreaksBecomeOneSpace) {
    const TCollapseCase& c = GetParam();
    TChunk chunk = MakeChunk(c.text, c.mask);
    TConcordanceLineCutter cutter(40);
    const UnicodeStringView hit(c.hit);
    ASSERT_TRUE(
        cutter.ExtractContextLine(chunk.Source(), chunk.Find(hit), static_cast<int32_t>(hit.size()), 0));
    EXPECT_EQ(cutter.Line(), UnicodeStringView(c.line));
    EXPECT_EQ(cutter.Midpoint(), c.midpoint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCollapseTest,
    testing::Values(
        // Two spaces and a line break inside the line: one space each; the line keeps its length.
        TCollapseCase{u"one  two\r\nhit", "", u"hit", u"one two hit  ", 8},
        // Tabs and other controls are spaces too.
        TCollapseCase{u"a\t\x01\x02"
                      u"b hit",
                      "", u"hit", u"a b hit  ", 4},
        // A marker's first character becomes a space even after a space.
        TCollapseCase{u"end. \tNext hit", ".....P........", u"hit", u"end.  Next hit", 11},
        // Tag symbols become angle brackets.
        TCollapseCase{u"\x0019p\x0018 hit", "", u"hit", u"<p> hit", 4}));

TEST(LineCuttingTest, PaddedTailDescribesSpaces) {
    // Compaction takes out three characters; the tail's kinds must not keep the letters of "five".
    TChunk chunk = MakeChunk(u"one two  three\r\n\r\nfour five");
    TCut cut(60);
    ASSERT_TRUE(cut.Run(chunk, u"two"));
    EXPECT_EQ(cut.cutter.Line(), u"one two three four five    ");
    const uint16_t space = CharKindsOf(U' ');
    for (size_t i = 23; i < 27; ++i)
        EXPECT_EQ(cut.cutter.LineKinds()[i], space) << i;
    EXPECT_EQ(WordAt(cut.cutter, 51), u"three");
    EXPECT_EQ(WordAt(cut.cutter, 52), u"four");
    EXPECT_EQ(WordAt(cut.cutter, 53), u"five");
    EXPECT_EQ(cut.cutter.TempSortPositions()[54].word_length, 0);
}

TEST(LineCuttingTest, IgnoredMarkupAwayFromTheHitDisappears) {
    TChunk chunk = MakeChunk(u"see <i>it</i> the <b>dog</b> ran", //
                             "....mmm..mmmm.....mmm...mmmm....");
    TCut cut(60);
    ASSERT_TRUE(cut.Run(chunk, u"dog", 0, true));
    EXPECT_EQ(cut.cutter.Line().substr(0, 21), u"see it the <b>dog ran");
    EXPECT_EQ(cut.cutter.Midpoint(), 14);
    // The markup right before the hit stays, and is reported as a tag.
    TTagPositionsList tags;
    EXPECT_FALSE(cut.cutter.CollectTagPositions(tags, {}));
    ASSERT_EQ(tags.Count(), 1);
    EXPECT_EQ(tags.GetTagPositionRec(0).tag_position(), 11);
    EXPECT_EQ(tags.GetTagPositionRec(0).used_length(), 3);
    EXPECT_EQ(tags.GetTagPositionRec(0).tag_number(), kTagNumberNotATagFileTag);
    // The words around the hit are read without the markup.
    EXPECT_EQ(WordAt(cut.cutter, 50), u"dog");
    EXPECT_EQ(WordAt(cut.cutter, 49), u"the");
    EXPECT_EQ(WordAt(cut.cutter, 48), u"it");
    EXPECT_EQ(WordAt(cut.cutter, 51), u"ran");
}

TEST(LineCuttingTest, IgnoredMarkupIsKeptWithoutBlanking) {
    TChunk chunk = MakeChunk(u"see <i>it</i> dog", "....mmm..mmmm....");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"dog", 0, false));
    EXPECT_EQ(cut.cutter.Line(), u"see <i>it</i> dog");
    EXPECT_EQ(WordAt(cut.cutter, 49), u"it");
}

TEST(LineCuttingTest, MarkupInsideATaggedHitBelongsToTheHit) {
    TChunk chunk = MakeChunk(u"a big <b>dog ran", "......mmm.......");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"<b>dog", 0, true, true));
    EXPECT_EQ(cut.cutter.Line(), u"a big <b>dog ran");
    EXPECT_EQ(WordAt(cut.cutter, 50), u"<b>dog");
    EXPECT_EQ(WordAt(cut.cutter, 51), u"ran");
    EXPECT_EQ(WordAt(cut.cutter, 49), u"big");
}

// ---- Word positions ----------------------------------------------------------------------------

TEST(LineCuttingTest, TwoWordPhraseIsOnePosition) {
    TChunk chunk = MakeChunk(u"the big dog barked loudly");
    TCut cut(60);
    ASSERT_TRUE(cut.Run(chunk, u"big dog", 1));
    EXPECT_EQ(cut.cutter.ExtraSpaces(), 0);
    EXPECT_EQ(WordAt(cut.cutter, 50), u"big dog");
    EXPECT_EQ(WordAt(cut.cutter, 51), u"barked");
    EXPECT_EQ(WordAt(cut.cutter, 52), u"loudly");
    EXPECT_EQ(WordAt(cut.cutter, 49), u"the");
}

TEST(LineCuttingTest, SpacesCollapsedInsideTheHitAreExtraSpaces) {
    TChunk chunk = MakeChunk(u"the big \r\n dog barked");
    TCut cut(60);
    ASSERT_TRUE(cut.Run(chunk, u"big \r\n dog", 1));
    EXPECT_EQ(cut.cutter.Line().substr(0, 18), u"the big dog barked");
    EXPECT_EQ(cut.cutter.ExtraSpaces(), 3);
    EXPECT_EQ(WordAt(cut.cutter, 50), u"big dog");
    EXPECT_EQ(WordAt(cut.cutter, 51), u"barked");
}

TEST(LineCuttingTest, HitStartingInsideAWordTakesTheWholeWord) {
    TChunk chunk = MakeChunk(u"the walking dog");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"king"));
    EXPECT_EQ(cut.cutter.TempSortPositions()[50].start_position, -3);
    EXPECT_EQ(WordAt(cut.cutter, 50), u"walking");
    EXPECT_EQ(WordAt(cut.cutter, 51), u"dog");
}

// A word place of the line cut around hit: its word and (when not -1) its barrier.
struct TWordCase {
    const char16_t* text;
    const char* mask;
    const char16_t* hit;
    int32_t code;
    const char16_t* word;
    int32_t barrier;
};

void PrintTo(const TWordCase& c, std::ostream* os) {
    *os << UnicodeToUTF8(c.text) << " @" << c.code;
}

class WordPlaceTest : public testing::TestWithParam<TWordCase> {};

TEST_P(WordPlaceTest, WordAndBarrier) {
    const TWordCase& c = GetParam();
    TChunk chunk = MakeChunk(c.text, c.mask);
    TCut cut(60);
    ASSERT_TRUE(cut.Run(chunk, c.hit));
    EXPECT_EQ(WordAt(cut.cutter, c.code), UnicodeStringView(c.word));
    if (c.barrier >= 0) {
        EXPECT_EQ(cut.cutter.TempSortPositions()[static_cast<size_t>(c.code)].barrier, c.barrier);
    }
}

// Words leave the markup at their edges to the gaps.
INSTANTIATE_TEST_SUITE_P(GluedMarkup, WordPlaceTest,
                         testing::Values(
                             // Glued to markup on its left, to the left and to the right of the hit.
                             TWordCase{u"a <k>word hit", "..kkk........", u"hit", 49, u"word", -1},
                             TWordCase{u"hit <k>word b", "....kkk......", u"hit", 51, u"word", -1},
                             // Glued to markup on its right, on either side.
                             TWordCase{u"a word<k> hit", "......kkk....", u"hit", 49, u"word", -1},
                             TWordCase{u"hit word<k> b", "........kkk..", u"hit", 51, u"word", -1},
                             TWordCase{u"hit word<k> b", "........kkk..", u"hit", 52, u"b", -1},
                             // Markup inside a word belongs to it, on either side.
                             TWordCase{u"a dog<k>cat hit", ".....kkk.......", u"hit", 49, u"dog<k>cat", -1},
                             TWordCase{u"hit dog<k>cat b", ".......kkk.....", u"hit", 51, u"dog<k>cat", -1},
                             // The hit itself leaves its edge markup too when the search word has no tag.
                             TWordCase{u"a <k>dog<K> b", "..kkk...KKK..", u"dog", 50, u"dog", -1}));

// Kept tags and markers carry digit or alphabetic bits; they are markup and markers all the same.
INSTANTIATE_TEST_SUITE_P(
    KindOrder, WordPlaceTest,
    testing::Values(TWordCase{u"hit <4> dog", "....xxx....", u"hit", 51, u"dog", 0},
                    TWordCase{u"dog <t> hit", "....XXX....", u"hit", 49, u"dog", 0},
                    // An automatically found sentence end (0x880F on the full stop) splits words.
                    TWordCase{u"one.hit", "...S...", u"hit", 49, u"one", 2},
                    TWordCase{u"hit.two", "...S...", u"hit", 50, u"hit", 2},
                    TWordCase{u"hit.two", "...S...", u"hit", 51, u"two", 0},
                    // A sentence start marker (0x880E, digit bit) is no barrier and no word.
                    TWordCase{u"one<s>hit", "...srr...", u"hit", 49, u"one", 0},
                    // A paragraph end marker tag raises the barrier to 3.
                    TWordCase{u"hit <p> two", "....Prr....", u"hit", 50, u"hit", 3},
                    // Plain punctuation is level 1.
                    TWordCase{u"one, hit", "........", u"hit", 49, u"one", 1},
                    // Heading and section ends raise it to 4 and 5.
                    TWordCase{u"hit <h> two", "....Hrr....", u"hit", 50, u"hit", 4},
                    TWordCase{u"one <e> hit", "....Err....", u"hit", 49, u"one", 5},
                    // A gap's barrier is the highest of what stands in it, on either side.
                    TWordCase{u"hit, <p> two", ".....Prr....", u"hit", 50, u"hit", 3},
                    TWordCase{u"one <p>, hit", "....Prr.....", u"hit", 49, u"one", 3},
                    TWordCase{u"one <p>, hit", "....Prr.....", u"hit", 50, u"hit", 0},
                    // A character allowed inside words joins them, on either side.
                    TWordCase{u"do-g hit", "..w.....", u"hit", 49, u"do-g", 0},
                    TWordCase{u"hit do-g. b", "......w....", u"hit", 51, u"do-g", 1}));

TEST(LineCuttingTest, LeftWordGluedToMarkupStartsPastIt) {
    TChunk chunk = MakeChunk(u"a <k>word hit", "..kkk........");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    const TSortInfoRec& l1 = cut.cutter.TempSortPositions()[49];
    EXPECT_EQ(cut.cutter.Midpoint() + l1.start_position, 5);
    EXPECT_EQ(l1.word_length, 4);
    EXPECT_EQ(WordAt(cut.cutter, 48), u"a");
}

TEST(LineCuttingTest, LastWordBeforeAFullStopAtTheLineEndKeepsItsLength) {
    TChunk chunk = MakeChunk(u"we saw the end.");
    TCut cut(100);
    ASSERT_TRUE(cut.Run(chunk, u"saw"));
    EXPECT_EQ(cut.cutter.Line(), u"we saw the end.");
    EXPECT_EQ(WordAt(cut.cutter, 51), u"the");
    EXPECT_EQ(WordAt(cut.cutter, 52), u"end");
    EXPECT_EQ(cut.cutter.TempSortPositions()[52].barrier, kStopAtPunctuation);
    EXPECT_EQ(cut.cutter.TempSortPositions()[53].word_length, 0);
    // The copy in the entry has it too.
    EXPECT_EQ(cut.rec.fixed_sort_positions[52 - 45].word_length, 3);
}

TEST(LineCuttingTest, LastWordAtTheLineEndKeepsItsLength) {
    TChunk chunk = MakeChunk(u"we saw the end");
    TCut cut(100);
    ASSERT_TRUE(cut.Run(chunk, u"saw"));
    EXPECT_EQ(WordAt(cut.cutter, 52), u"end");
    EXPECT_EQ(WordAt(cut.cutter, 49), u"we");
}

TEST(LineCuttingTest, CodesWithoutWordsPointAtTheLineEnds) {
    TChunk chunk = MakeChunk(u"one hit two");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    const auto& pos = cut.cutter.TempSortPositions();
    EXPECT_EQ(pos[48].word_length, 0);
    EXPECT_EQ(pos[48].start_position, -4);
    EXPECT_EQ(pos[53].word_length, 0);
    EXPECT_EQ(pos[53].start_position, 40 - 4);
    // The node's barrier is the one after the hit.
    EXPECT_EQ(pos[50].barrier, 0);
}

TEST(LineCuttingTest, HorizonsBeyondFiveWordsFillTheLists) {
    TChunk chunk = MakeChunk(u"l9 l8 l7 l6 l5 l4 l3 l2 l1 hit r1 r2 r3 r4 r5 r6 r7 r8 r9");
    TCut cut(200);
    cut.cutter.colloc_spans = CollocSpan(7, 7, true);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    const TPhraselEntryRec& rec = cut.rec;
    ASSERT_EQ(rec.other_left_collocs().Count(), 2);
    ASSERT_EQ(rec.other_right_collocs().Count(), 2);
    EXPECT_EQ(WordOf(cut.cutter, rec.other_left_collocs().Get(0)), u"l6");
    EXPECT_EQ(WordOf(cut.cutter, rec.other_left_collocs().Get(1)), u"l7");
    EXPECT_EQ(WordOf(cut.cutter, rec.other_right_collocs().Get(0)), u"r6");
    EXPECT_EQ(WordOf(cut.cutter, rec.other_right_collocs().Get(1)), u"r7");
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(rec.fixed_sort_positions[static_cast<size_t>(i)],
                  cut.cutter.TempSortPositions()[static_cast<size_t>(45 + i)]);
    EXPECT_EQ(WordOf(cut.cutter, rec.fixed_sort_positions[0]), u"l5");
    EXPECT_EQ(WordOf(cut.cutter, rec.fixed_sort_positions[10]), u"r5");
    EXPECT_EQ(SortInfoOfCode(rec, 43), rec.other_left_collocs().Get(1));
    // The widest of the three horizons counts.
    cut.cutter.colloc_spans = CollocSpan(5, 5, true);
    cut.cutter.context_spans = CollocSpan(6, 8, true);
    cut.cutter.ComputeWordPositions(false, cut.rec);
    cut.cutter.StoreLine(cut.rec);
    EXPECT_EQ(rec.other_left_collocs().Count(), 1);
    EXPECT_EQ(rec.other_right_collocs().Count(), 3);
    EXPECT_EQ(WordOf(cut.cutter, rec.other_right_collocs().Get(2)), u"r8");
}

TEST(LineCuttingTest, FiveWordHorizonsLeaveTheListsEmpty) {
    TChunk chunk = MakeChunk(u"l9 l8 l7 l6 l5 l4 l3 l2 l1 hit r1 r2 r3 r4 r5 r6 r7 r8 r9");
    TCut cut(200);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    EXPECT_TRUE(cut.rec.other_left_collocs().Empty());
    EXPECT_TRUE(cut.rec.other_right_collocs().Empty());
    EXPECT_EQ(WordAt(cut.cutter, 45), u"l5");
    // Nothing is scanned past the horizons.
    EXPECT_EQ(cut.cutter.TempSortPositions()[44].word_length, 0);
    EXPECT_EQ(cut.cutter.TempSortPositions()[57].word_length, 0);
}

// ---- Context windows ---------------------------------------------------------------------------

TEST(LineCuttingTest, BarrierLevelTwoStopsTheWindowAtSentenceEnds) {
    TChunk chunk = MakeChunk(u"One two. Three four five six. Seven eight", //
                             ".......S....................S............");
    TCut cut(100);
    ASSERT_TRUE(cut.Run(chunk, u"five"));
    const UnicodeString line(cut.cutter.Line());
    cut.cutter.context_barrier_level = 2;
    int32_t left = 45, right = 55;
    TContextWindow window;
    ASSERT_TRUE(cut.cutter.BuildContextWindow(left, right, window));
    EXPECT_EQ(left, 48);
    EXPECT_EQ(right, 51);
    EXPECT_EQ(window.View(), u"Three four five six");
    EXPECT_EQ(window.text[window.length], 0);
    EXPECT_EQ(window.View().substr(static_cast<size_t>(window.hit_offset), 4), u"five");
    cut.cutter.RestoreContextWindow();
    EXPECT_EQ(cut.cutter.Line(), line);

    // Level 0 always spans the full horizons.
    cut.cutter.context_barrier_level = 0;
    left = 45;
    right = 55;
    ASSERT_TRUE(cut.cutter.BuildContextWindow(left, right, window));
    EXPECT_EQ(left, 45);
    EXPECT_EQ(right, 55);
    EXPECT_EQ(window.View(), line);
    cut.cutter.RestoreContextWindow();
    EXPECT_EQ(cut.cutter.Line(), line);
}

TEST(LineCuttingTest, PunctuationIsNoSentenceBarrier) {
    TChunk chunk = MakeChunk(u"One two, three four five");
    TCut cut(100);
    ASSERT_TRUE(cut.Run(chunk, u"four"));
    cut.cutter.context_barrier_level = 2;
    int32_t left = 48, right = 52;
    TContextWindow window;
    ASSERT_TRUE(cut.cutter.BuildContextWindow(left, right, window));
    EXPECT_EQ(window.View(), u"two, three four five");
    cut.cutter.context_barrier_level = 1;
    left = 48;
    right = 52;
    cut.cutter.BuildContextWindow(left, right, window);
    EXPECT_EQ(left, 49);
    EXPECT_EQ(window.View(), u"three four five");
    // A new window puts back what the previous one cut.
    left = 50;
    right = 50;
    cut.cutter.BuildContextWindow(left, right, window);
    EXPECT_EQ(window.View(), u"four");
    EXPECT_EQ(cut.cutter.TakeLine(), u"One two, three four five");
}

TEST(LineCuttingTest, ContextWordsTakeTheirWordPlaces) {
    TChunk chunk = MakeChunk(u"the cat sat on the big dog in the hall today");
    TCut cut(100);
    ASSERT_TRUE(cut.Run(chunk, u"big dog", 1));
    int32_t left = 46, right = 53;
    TContextWindow window;
    ASSERT_TRUE(cut.cutter.BuildContextWindow(left, right, window));
    ASSERT_EQ(window.View(), u"cat sat on the big dog in the hall");
    TSearchFoundList hits;
    auto add_hit = [&](UnicodeStringView word) {
        TSearchFound_Rec found;
        found.hit_pos_in_wchar_kinds = static_cast<int32_t>(window.View().find(word));
        found.hit_characters = static_cast<int32_t>(word.size());
        hits.Add(std::make_unique<TSearchFoundHolder>(found));
    };
    add_hit(u"cat");
    add_hit(u"hall");
    add_hit(u"in");
    cut.cutter.RecordContextWordPositions(window, hits, cut.rec);
    EXPECT_EQ(hits.Count(), 0);
    const TSortInfoRecList& words = cut.rec.other_context_words;
    ASSERT_EQ(words.Count(), 3);
    const auto& pos = cut.cutter.TempSortPositions();
    EXPECT_EQ(words.Get(0).start_position, pos[46].start_position);
    EXPECT_EQ(words.Get(0).word_length, 3);
    EXPECT_EQ(words.Get(1).start_position, pos[53].start_position);
    EXPECT_EQ(words.Get(1).word_length, 4);
    EXPECT_EQ(words.Get(2).start_position, pos[51].start_position);
    EXPECT_EQ(words.Get(2).barrier, pos[51].barrier);
}

// ---- Tags --------------------------------------------------------------------------------------

TextTagRec TagFileTag(const char16_t* tag, TTag_OnOffUnique type, int32_t foreground, int32_t background) {
    TextTagRec rec;
    rec.FromSwapFile.tag = tag;
    rec.FromSwapFile.Settag_type(type);
    rec.FromSwapFile.Setforeground_colour(foreground);
    rec.FromSwapFile.Setbackground_colour(background);
    return rec;
}

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kNavy = 0x800000;

TEST(LineCuttingTest, TagRunsBecomeTagPositions) {
    // Two tag-file tags side by side, a marker tag, and a kept tag beyond the tag-file list.
    TChunk chunk = MakeChunk(u"<a><b>x <s> y <t> hit", "kkkKKK..Prr...XXX....");
    TCut cut(40);
    cut.cutter.SetDefaultTagColours(kBlack, kWhite);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    const std::vector<TextTagRec> tags = {TagFileTag(u"<a>", on_tag, kRed, kWhite),
                                          TagFileTag(u"<b>", on_tag, kWhite, kNavy)};
    TTagPositionsList list;
    EXPECT_TRUE(cut.cutter.CollectTagPositions(list, tags));
    EXPECT_TRUE(cut.cutter.TagFileTagSeen());
    ASSERT_EQ(list.Count(), 4);
    struct TExpected {
        int16_t position, length, number;
        int32_t foreground, background;
    };
    const TExpected expected[] = {{0, 3, 1, kRed, kWhite},
                                  {3, 3, 2, kWhite, kNavy},
                                  {8, 3, 0x800 + 17, kBlack, kWhite},
                                  {14, 3, 257, kBlack, kWhite}};
    for (int32_t i = 0; i < 4; ++i) {
        const TTagPositionRec rec = list.GetTagPositionRec(i);
        EXPECT_EQ(rec.tag_position(), expected[i].position) << i;
        EXPECT_EQ(rec.used_length(), expected[i].length) << i;
        EXPECT_EQ(rec.tag_number(), expected[i].number) << i;
        EXPECT_EQ(rec.tag_colours()[0], expected[i].foreground) << i;
        EXPECT_EQ(rec.tag_colours()[1], expected[i].background) << i;
    }
}

TEST(LineCuttingTest, TagColoursAreMadeToDiffer) {
    TChunk chunk = MakeChunk(u"<a> hit", "kkk....");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    const std::vector<TextTagRec> tags = {TagFileTag(u"<a>", on_tag, kWhite, kWhite)};
    TTagPositionsList list;
    cut.cutter.CollectTagPositions(list, tags);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_NE(list.GetTagPositionRec(0).tag_colours()[0], list.GetTagPositionRec(0).tag_colours()[1]);
}

TEST(LineCuttingTest, MarkerWithoutItsRestIsNoTag) {
    TChunk chunk = MakeChunk(u"one.hit", "...S...");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    TTagPositionsList list;
    EXPECT_FALSE(cut.cutter.CollectTagPositions(list, {}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(LineCuttingTest, TagContextComesFromTagsBeforeTheHit) {
    // Tag 1 unique, 2 on, 3 off.
    const std::vector<TextTagRec> tags = {TagFileTag(u"<sp>", unique_tag, kBlack, kWhite),
                                          TagFileTag(u"<i>", on_tag, kBlack, kWhite),
                                          TagFileTag(u"</i>", off_tag, kBlack, kWhite)};
    TChunk chunk = MakeChunk(u"<sp> a <sp> b <i> c </i> hit <i> d", //
                             "kkkk...kkkk...KKK...mmmm.....KKK..");
    for (size_t i = 0; i < chunk.kinds.size(); ++i)
        if (chunk.kinds[i] == 0x0800)
            chunk.kinds[i] = 0x0803; // tag 3
    TCut cut(60);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    TTagPositionsList list;
    ASSERT_TRUE(cut.cutter.CollectTagPositions(list, tags));
    ASSERT_EQ(list.Count(), 5);
    cut.cutter.ComputeTagContext(list, tags, nullptr, 0);
    // From the hit back: the off tag is passed over, the on tag put in front, then the nearer
    // unique tag; the farther unique tag is not used again.
    EXPECT_EQ(cut.cutter.CurrentTagContext(), u"<sp><i>");
    EXPECT_EQ(cut.cutter.CurrentTagContextNearness(), cut.cutter.Midpoint() - 7);
    EXPECT_EQ(cut.cutter.CurrentTagContextPtrpos(), 3);
}

TEST(LineCuttingTest, TagContextWithoutTagFileTagsIsEmpty) {
    TChunk chunk = MakeChunk(u"<b>hit", "mmm...");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"hit", 0, true));
    TTagPositionsList list;
    cut.cutter.CollectTagPositions(list, {});
    EXPECT_EQ(list.Count(), 1);
    cut.cutter.ComputeTagContext(list, {}, nullptr, 0);
    EXPECT_TRUE(cut.cutter.CurrentTagContext().empty());
    EXPECT_EQ(cut.cutter.CurrentTagContextNearness(), 0);
}

TEST(LineCuttingTest, TagContextFromSectionStarts) {
    TSectionStartsList sections;
    sections.Add({u"<chapter 1>", 10});
    sections.Add({u"<chapter 2>", 50});
    sections.Add({u"<chapter 3>", 90});
    TChunk chunk = MakeChunk(u"a hit");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    TTagPositionsList list;
    cut.cutter.ComputeTagContext(list, {}, &sections, 70);
    EXPECT_EQ(cut.cutter.CurrentTagContext(), u"<chapter 2>");
    EXPECT_EQ(cut.cutter.CurrentTagContextNearness(), 20);
    cut.cutter.ComputeTagContext(list, {}, &sections, 90);
    EXPECT_EQ(cut.cutter.CurrentTagContext(), u"<chapter 3>");
    EXPECT_EQ(cut.cutter.CurrentTagContextNearness(), 0);
    cut.cutter.ComputeTagContext(list, {}, &sections, 5);
    EXPECT_TRUE(cut.cutter.CurrentTagContext().empty());
}

// ---- Tag-file markup of the window -------------------------------------------------------------

// Marks every "#" of the window as kept tag 1 and records the window it was given.
class TFakeMarkupHandler : public TPipelineMarkupHandler {
public:
    bool HandlingOnlyPartsOfText() const override { return false; }
    bool HasMediaTags() const override { return false; }
    bool HasSectionTags() const override { return false; }
    UnicodeString UnwantedTags() const override { return {}; }
    uint64_t MarkupFingerprint() const override { return 0; }
    void BeginChunk(const TMarkupChunk&) override {}
    bool HandleOnlyPartsOfText(char16_t*, uint16_t*, int32_t) override { return false; }
    void CheckBufferForTextMarkerTags(char16_t*, uint16_t*, int32_t) override {}
    int32_t CheckBufferForTagFileMarkup(TTagHandleOperation operation, bool storing, char16_t* text,
                                        uint16_t* kinds, int32_t span_limit, int32_t characters) override {
        ++calls;
        window_text = text;
        window_characters = characters;
        keep = operation == ttho_keep && !storing;
        limit = span_limit;
        for (int32_t i = 0; i < characters; ++i)
            if (text[i] == u'#')
                kinds[i] = kKindFirstKeptTag;
        return 0;
    }
    int32_t CheckBufferForTranslationTags(char16_t*, uint16_t*, int32_t) override { return 0; }
    void BlankUnwantedTags(char16_t, char16_t, char16_t*, uint16_t*, int32_t, int32_t) override {}
    void MarkUnwantedTags(char16_t, char16_t, char16_t*, uint16_t*, int32_t, int32_t) override {}

    int32_t calls = 0;
    const char16_t* window_text = nullptr;
    int32_t window_characters = 0;
    bool keep = false;
    int32_t limit = 0;
};

TEST(LineCuttingTest, TagFileMarkupIsMarkedInTheWindowWhenTagsAreWanted) {
    UnicodeString text(100, u'a');
    text.replace(40, 8, u" ## hit ");
    TChunk chunk = MakeChunk(text);
    TFakeMarkupHandler handler;
    TLineSource source = chunk.Source();
    source.tag_handler = &handler;
    source.tag_clearing_max = 77;
    TConcordanceLineCutter cutter(20);
    ASSERT_TRUE(cutter.ExtractContextLine(source, 44, 3, 0));
    EXPECT_EQ(handler.calls, 0);

    source.tags_wanted = true;
    ASSERT_TRUE(cutter.ExtractContextLine(source, 44, 3, 0));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(handler.window_text, chunk.text.data() + 34);
    EXPECT_EQ(handler.window_characters, 20);
    EXPECT_TRUE(handler.keep);
    EXPECT_EQ(handler.limit, 77);
    TTagPositionsList list;
    cutter.CollectTagPositions(list, {});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTagPositionRec(0).tag_position(), 7);
    EXPECT_EQ(list.GetTagPositionRec(0).used_length(), 2);
}

TEST(LineCuttingTest, TakeLineGivesTheLineWithTheWindowPutBack) {
    TChunk chunk = MakeChunk(u"one hit two");
    TCut cut(40);
    ASSERT_TRUE(cut.Run(chunk, u"hit"));
    int32_t left = 50, right = 50;
    TContextWindow window;
    cut.cutter.BuildContextWindow(left, right, window);
    ASSERT_EQ(window.View(), u"hit");
    EXPECT_EQ(cut.cutter.TakeLine(), u"one hit two");
    // The line stays for the tag steps until the next hit.
    EXPECT_EQ(cut.cutter.Line(), u"one hit two");
    ASSERT_TRUE(cut.Run(chunk, u"two"));
    EXPECT_EQ(cut.cutter.TakeLine(), u"one hit two");
    EXPECT_EQ(cut.cutter.Midpoint(), 8);
}

// ---- The cutter against a plain reference over generated windows ------------------------------

// The line as the plain steps make it: the window copied, ignored markup away from the hit
// blanked, then compacted character by character.
struct TReferenceLine {
    UnicodeString line;
    std::vector<uint16_t> kinds; // n + 2 entries, 0 past the line
    int32_t midpoint = 0;
    int32_t extra_spaces = 0;
    bool cut = false;
};

bool IsSpaceKindForReference(uint16_t kind) {
    return kind < 0x0800 && (kind & (C1_SPACE | C1_CNTRL | C1_BLANK)) != 0;
}

TReferenceLine ReferenceLine(const TChunk& chunk, int32_t n, int32_t hit_index, int32_t hit_characters,
                             int32_t spaces_in_sw, bool blanking) {
    TReferenceLine ref;
    ref.kinds.assign(static_cast<size_t>(n) + 2, 0);
    const auto characters = static_cast<int32_t>(chunk.text.size());
    if (n <= 0 || hit_index < 0 || hit_index >= characters)
        return ref;
    const int32_t start = std::max(0, hit_index - n / 2);
    const int32_t hit = hit_index - start;
    const int32_t count = std::min(n, characters - start);
    std::vector<char16_t> text(chunk.text.begin() + start, chunk.text.begin() + start + count);
    std::vector<uint16_t> kinds(chunk.kinds.begin() + start, chunk.kinds.begin() + start + count);
    const int32_t hit_length = std::min(std::max(0, hit_characters), count - hit);

    if (blanking) {
        // Which characters are ignored markup that stays: the run touching the hit's left edge,
        // and every run that starts inside the hit (a run reaching into the hit starts again there).
        std::vector<bool> stays(static_cast<size_t>(count), false);
        for (int32_t i = hit - 1; i >= 0 && kinds[static_cast<size_t>(i)] == 0x0800; --i)
            stays[static_cast<size_t>(i)] = true;
        int32_t run_start = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (kinds[static_cast<size_t>(i)] != 0x0800) {
                run_start = -1;
                continue;
            }
            if (run_start < 0 || i == hit)
                run_start = i;
            if (run_start >= hit && run_start < hit + hit_length)
                stays[static_cast<size_t>(i)] = true;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (kinds[static_cast<size_t>(i)] != 0x0800)
                continue;
            if (stays[static_cast<size_t>(i)])
                kinds[static_cast<size_t>(i)] = 0x0400;
            else
                text[static_cast<size_t>(i)] = 1;
        }
    }

    int32_t spaces_in_hit = 0;
    bool ended = false;
    for (int32_t i = 0; i < count && !ended; ++i) {
        const char16_t c = text[static_cast<size_t>(i)];
        const uint16_t kind = kinds[static_cast<size_t>(i)];
        if (i >= hit && i < hit + hit_length) {
            spaces_in_hit += IsSpaceKindForReference(kind) ? 1 : 0;
            if (i == hit)
                ref.midpoint = static_cast<int32_t>(ref.line.size());
        }
        char16_t shown = c;
        if (c == 0) {
            ended = true;
            continue;
        } else if (c == 1) {
            continue;
        } else if (c == 25) {
            shown = u'<';
        } else if (c == 24) {
            shown = u'>';
        } else if (c <= 32) {
            if (!ref.line.empty() && ref.line.back() == u' ' && kind <= 0x8800)
                continue;
            shown = u' ';
        }
        ref.kinds[ref.line.size()] = kind;
        ref.line += shown;
    }
    if (!ended) {
        for (auto i = ref.line.size(); i < static_cast<size_t>(count); ++i)
            ref.kinds[i] = CharKindsOf(U' ');
        ref.line.resize(static_cast<size_t>(count), u' ');
    }
    ref.extra_spaces = spaces_in_hit - spaces_in_sw;
    ref.cut = true;
    return ref;
}

// The tag runs of line kinds, found plainly: (position, length, number).
std::vector<std::array<int32_t, 3>> ReferenceTagRuns(std::span<const uint16_t> kinds, int32_t end) {
    std::vector<std::array<int32_t, 3>> runs;
    for (int32_t i = 0; i < end;) {
        const uint16_t kind = kinds[static_cast<size_t>(i)];
        const bool marker = (kind & 0x8000) != 0;
        // A marker's run is its rest; other runs repeat their own kind.
        const uint16_t rest = marker ? 0x8800 : kind;
        const bool tag = marker ? i + 1 < end && kinds[static_cast<size_t>(i) + 1] == 0x8800
                                : kind == 0x0400 || ((kind & 0x0800) != 0 && (kind & 0x07FF) != 0);
        int32_t j = i + 1;
        while (tag && j < end && kinds[static_cast<size_t>(j)] == rest)
            ++j;
        if (tag)
            runs.push_back({i, j - i, marker ? (kind & 0x07FF) + 0x800 : kind & 0x07FF});
        i = tag ? j : i + 1;
    }
    return runs;
}

// The tag runs a cutter reports, in the same form.
std::vector<std::array<int32_t, 3>> TagRunsOf(const TTagPositionsList& list) {
    std::vector<std::array<int32_t, 3>> runs;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TTagPositionRec rec = list.GetTagPositionRec(i);
        runs.push_back({rec.tag_position(), rec.used_length(), rec.tag_number()});
    }
    return runs;
}

TEST(LineCuttingTest, ATagIsFoundAtEveryPlaceOfALongLine) {
    // One tag run (or a kind that makes none) at each place of a line of plain words, so that
    // the quick look for tags that lets most lines pass sees every lane of its steps.
    struct TCase {
        const char* name;
        std::vector<uint16_t> kinds; // laid over the characters from the place on
        bool tag;
    };
    const std::vector<TCase> cases = {
        {"a marker tag", {0x880E, 0x8800, 0x8800}, true},
        {"kept markup", {0x0400, 0x0400}, true},
        {"a tag-file tag", {0x0802, 0x0802, 0x0802}, true},
        {"tag-file tag 256", {0x0900}, true},
        {"a lone sentence end", {0x880F}, false},
        {"ignored markup", {0x0800, 0x0800}, false},
    };
    UnicodeString text;
    while (text.size() < 300)
        text += u"plain words stand here ";
    text.resize(300);
    constexpr int32_t kLine = 200;
    for (const TCase& c : cases)
        for (int32_t place = 0; place + static_cast<int32_t>(c.kinds.size()) <= kLine; ++place) {
            TChunk chunk = MakeChunk(text);
            std::copy(c.kinds.begin(), c.kinds.end(), chunk.kinds.begin() + place);
            TConcordanceLineCutter cutter(kLine);
            ASSERT_TRUE(cutter.ExtractContextLine(chunk.Source(), kLine / 2, 5, 0));
            ASSERT_EQ(cutter.Line(), UnicodeStringView(text).substr(0, kLine));
            TTagPositionsList tags;
            cutter.CollectTagPositions(tags, {});
            std::vector<std::array<int32_t, 3>> expected;
            if (c.tag)
                expected.push_back({place, static_cast<int32_t>(c.kinds.size()),
                                    c.kinds[0] & 0x8000 ? (c.kinds[0] & 0x07FF) + 0x800 : c.kinds[0] & 0x07FF});
            EXPECT_EQ(TagRunsOf(tags), expected) << c.name << " at " << place;
        }
}

TEST(LineCuttingTest, WhatStopsACopiedRunIsSeenAtEveryPlaceOfALongLine) {
    // One character that the line does not copy as it stands, at each place of a line of plain
    // words: the quick steps over the runs copied as they stand must stop at every lane, so the
    // line is the plain steps' line.
    struct TCase {
        const char* name;
        char16_t character; // put at the place (0: the text's own)
        uint16_t kind;      // laid over it (0: its own)
        bool blanking;
    };
    const TCase cases[] = {
        {"ignored markup", 0, kKindIgnoredMarkup, true},
        {"ignored markup kept without blanking", 0, kKindIgnoredMarkup, false},
        {"a tab", u'\t', 0, false},
        {"a line break", u'\n', 0, true},
        {"a space", u' ', 0, false},
        {"a dropped character", kDroppedCharacter, 0, false},
        {"a tag symbol", kSymTagStart, kKindNotText, false},
    };
    UnicodeString text;
    while (text.size() < 300)
        text += u"plain words stand here ";
    text.resize(300);
    constexpr int32_t kLine = 200;
    constexpr int32_t kHit = kLine / 2;
    for (const TCase& c : cases)
        for (int32_t place = 0; place < kLine; ++place) {
            TChunk chunk = MakeChunk(text);
            if (c.character != 0) {
                chunk.text[static_cast<size_t>(place)] = c.character;
                GetStringTypeExNT2000(0, &chunk.text[static_cast<size_t>(place)], 1,
                                      &chunk.kinds[static_cast<size_t>(place)]);
            }
            if (c.kind != 0)
                chunk.kinds[static_cast<size_t>(place)] = c.kind;
            const TReferenceLine ref = ReferenceLine(chunk, kLine, kHit, 5, 0, c.blanking);
            TConcordanceLineCutter cutter(kLine);
            ASSERT_TRUE(cutter.ExtractContextLine(chunk.Source(c.blanking), kHit, 5, 0));
            EXPECT_EQ(cutter.Line(), ref.line) << c.name << " at " << place;
            EXPECT_EQ(cutter.Midpoint(), ref.midpoint) << c.name << " at " << place;
        }
}

TEST(LineCuttingTest, KindsPastTheWindowStayOutOfTheLine) {
    // The quick steps read and store a little past the window; a tag, ignored markup or a line
    // break standing there in the chunk must not reach the line, its kinds or its tags, and the
    // shorter line cut next must not see what the first left past its end.
    struct TCase {
        const char* name;
        std::vector<uint16_t> kinds; // laid over the chunk from the place past the window on
    };
    const std::vector<TCase> cases = {
        {"a marker tag", {0x880E, 0x8800, 0x8800}},
        {"kept markup", {0x0400, 0x0400}},
        {"a tag-file tag", {0x0802, 0x0802}},
        {"ignored markup", {0x0800, 0x0800}},
    };
    UnicodeString text;
    while (text.size() < 400)
        text += u"plain words stand here ";
    text.resize(400);
    constexpr int32_t kLine = 100;
    constexpr int32_t kHit = 150; // the window is 100 .. 199
    for (const TCase& c : cases)
        for (int32_t past = 0; past < 40; ++past) {
            TChunk chunk = MakeChunk(text);
            std::copy(c.kinds.begin(), c.kinds.end(), chunk.kinds.begin() + 200 + past);
            TConcordanceLineCutter cutter(kLine);
            ASSERT_TRUE(cutter.ExtractContextLine(chunk.Source(true), kHit, 5, 0));
            EXPECT_EQ(cutter.Line(), UnicodeStringView(text).substr(100, kLine)) << c.name << " " << past;
            TTagPositionsList tags;
            cutter.CollectTagPositions(tags, {});
            EXPECT_EQ(tags.Count(), 0) << c.name << " " << past;
            // A line of 60 characters at the chunk's end: its kinds past it are 0.
            ASSERT_TRUE(cutter.ExtractContextLine(chunk.Source(true), 390, 5, 0));
            ASSERT_EQ(cutter.Line().size(), 60u);
            const auto kinds = cutter.LineKinds();
            EXPECT_TRUE(std::all_of(kinds.begin() + 60, kinds.end(), [](uint16_t k) { return k == 0; }))
                << c.name << " " << past;
        }
}

// A generated chunk: letters, spaces, line breaks, tabs, punctuation, tag symbols, dropped and NUL
// characters, with runs of ignored markup, kept markup, tag-file tags and markers laid over them.
TChunk GeneratedChunk(std::mt19937& random, int32_t length) {
    static const char16_t kCharacters[] = u"aaaaabcdeeeeefghiiijklmnooopqrstuuuvwxyzAZ09      ..,,;!'-\r\n\t"
                                          u"\x0019\x0018\x0001\x001f\x00a0\x00e9\x2019";
    auto below = [&random](uint32_t k) { return static_cast<int32_t>(random() % k); };
    UnicodeString text;
    for (int32_t i = 0; i < length; ++i)
        text += below(200) == 0 ? u'\0' : kCharacters[below(std::size(kCharacters) - 1)];
    TChunk chunk;
    chunk.text = text;
    chunk.kinds.assign(text.size() + 2, 0);
    GetStringTypeExNT2000(0, chunk.text.data(), chunk.text.size(), chunk.kinds.data());
    for (int32_t i = 0; i < length;) {
        const int32_t run = 1 + below(5);
        const int32_t what = below(14);
        for (int32_t j = i; j < std::min(length, i + run); ++j) {
            uint16_t& kind = chunk.kinds[static_cast<size_t>(j)];
            switch (what) {
            case 0:
            case 1:
            case 2:
                kind = 0x0800; // ignored markup
                break;
            case 3:
                // Tag-file tags 1 to 3 (known), 4 and 256 (beyond the list).
                kind = static_cast<uint16_t>(0x0801 + (run == 5 ? 0xFF : run - 1));
                break;
            case 4:
                kind = 0x0400; // kept markup
                break;
            case 5:
                // A marker tag (sentence end, paragraph end, sentence start, heading end), then
                // its rest; or a lone sentence end.
                kind = j == i ? static_cast<uint16_t>(0x880E + run % 6) : 0x8800;
                break;
            case 6:
                kind = j == i ? 0x880F : kind;
                break;
            case 7:
                kind = j == i ? 0x0200 : kind; // a character inside words
                break;
            case 8:
                kind = j == i && below(4) == 0 ? 0 : kind; // a cut header
                break;
            default:
                break;
            }
        }
        i += run;
    }
    return chunk;
}

TEST(LineCuttingTest, CutterMatchesThePlainStepsOverGeneratedWindows) {
    const std::vector<TextTagRec> tagfile_tags = {TagFileTag(u"<u>", unique_tag, kBlack, kWhite),
                                                  TagFileTag(u"<o>", on_tag, kRed, kWhite),
                                                  TagFileTag(u"</o>", off_tag, kWhite, kNavy)};
    // One cutter per line length, reused from window to window as the processor reuses its own,
    // so that whatever a line leaves behind would show in the next.
    const int32_t lengths[] = {1, 2, 7, 20, 41, 120};
    std::vector<std::unique_ptr<TConcordanceLineCutter>> cutters;
    for (int32_t n : lengths) {
        cutters.push_back(std::make_unique<TConcordanceLineCutter>(n));
        cutters.back()->colloc_spans = CollocSpan(8, 9, true);
    }
    std::mt19937 random(20240611);
    auto below = [&random](uint32_t k) { return static_cast<int32_t>(random() % k); };
    for (int32_t round = 0; round < 6000; ++round) {
        TChunk chunk = GeneratedChunk(random, below(4) == 0 ? below(12) : below(300));
        const auto which = static_cast<size_t>(below(std::size(lengths)));
        const int32_t n = lengths[which];
        TConcordanceLineCutter& cutter = *cutters[which];
        const auto characters = static_cast<int32_t>(chunk.text.size());
        // Hits at the text's start and end, just outside it, and anywhere between.
        int32_t hit = below(characters + 4) - 2;
        if (below(5) == 0)
            hit = below(2) == 0 ? below(3) : characters - 1 - below(3);
        const int32_t hit_characters = below(9);
        const int32_t spaces_in_sw = below(3);
        const bool blanking = below(3) != 0;
        const bool sw_contains_a_tag = below(4) == 0;
        SCOPED_TRACE(testing::Message() << "round " << round << ", n " << n << ", hit " << hit << "+"
                                        << hit_characters << ", blanking " << blanking);

        const TReferenceLine ref = ReferenceLine(chunk, n, hit, hit_characters, spaces_in_sw, blanking);
        TChunk copy = chunk;
        ASSERT_EQ(cutter.ExtractContextLine(copy.Source(blanking), hit, hit_characters, spaces_in_sw),
                  ref.cut);
        EXPECT_EQ(copy.text, chunk.text);
        EXPECT_EQ(copy.kinds, chunk.kinds) << "the chunk is left as it was";
        ASSERT_EQ(cutter.Line(), ref.line);
        ASSERT_EQ(std::vector<uint16_t>(cutter.LineKinds().begin(), cutter.LineKinds().end()), ref.kinds);
        ASSERT_EQ(cutter.Midpoint(), ref.midpoint);
        if (!ref.cut)
            continue;
        ASSERT_EQ(cutter.ExtraSpaces(), ref.extra_spaces);

        // The word positions, from a fresh cutter given the reference line as a chunk that it
        // takes over as it stands: its spaces as another character, so that nothing collapses.
        // A line that ends before its hit cannot be given so; the fresh cutter cuts the window then.
        constexpr char16_t kStandIn = u'\x2423';
        const bool takes_over = ref.midpoint < static_cast<int32_t>(ref.line.size());
        TChunk as_cut = chunk;
        if (takes_over) {
            as_cut.text = ref.line;
            std::replace(as_cut.text.begin(), as_cut.text.end(), u' ', kStandIn);
            as_cut.kinds.assign(ref.kinds.begin(),
                                ref.kinds.begin() + static_cast<ptrdiff_t>(ref.line.size()));
            as_cut.kinds.resize(ref.line.size() + 2, 0);
        }
        const int32_t fresh_hit = takes_over ? ref.midpoint : hit;
        const bool fresh_blanking = !takes_over && blanking;
        TConcordanceLineCutter fresh(n);
        fresh.colloc_spans = cutter.colloc_spans;
        ASSERT_TRUE(fresh.ExtractContextLine(as_cut.Source(fresh_blanking), fresh_hit, hit_characters, 0));
        ASSERT_TRUE(fresh.ExtractContextLine(as_cut.Source(fresh_blanking), fresh_hit, hit_characters,
                                             fresh.ExtraSpaces() - ref.extra_spaces));
        ASSERT_EQ(std::vector<uint16_t>(fresh.LineKinds().begin(), fresh.LineKinds().end()), ref.kinds);
        ASSERT_EQ(fresh.Midpoint(), ref.midpoint);
        ASSERT_EQ(fresh.ExtraSpaces(), ref.extra_spaces);
        TPhraselEntryRec rec;
        TPhraselEntryRec fresh_rec;
        cutter.ComputeWordPositions(sw_contains_a_tag, rec);
        fresh.ComputeWordPositions(sw_contains_a_tag, fresh_rec);
        for (int32_t code = 0; code < kPositionCodes; ++code)
            EXPECT_EQ(cutter.TempSortPositions()[static_cast<size_t>(code)],
                      fresh.TempSortPositions()[static_cast<size_t>(code)])
                << "code " << code;

        // The tag positions, against the plain run finder, and the tag context.
        TTagPositionsList tags;
        TTagPositionsList fresh_tags;
        const bool seen = cutter.CollectTagPositions(tags, tagfile_tags);
        EXPECT_EQ(fresh.CollectTagPositions(fresh_tags, tagfile_tags), seen);
        const auto runs = ReferenceTagRuns(ref.kinds, static_cast<int32_t>(ref.line.size()));
        EXPECT_EQ(TagRunsOf(tags), runs);
        EXPECT_EQ(seen, std::any_of(runs.begin(), runs.end(),
                                    [](const auto& run) { return run[2] >= 1 && run[2] <= 3; }));
        ASSERT_EQ(tags.Count(), fresh_tags.Count());
        for (int32_t i = 0; i < tags.Count(); ++i)
            EXPECT_EQ(tags.GetTagPositionRec(i).tag_colours(), fresh_tags.GetTagPositionRec(i).tag_colours());
        cutter.ComputeTagContext(tags, tagfile_tags, nullptr, 0);
        fresh.ComputeTagContext(fresh_tags, tagfile_tags, nullptr, 0);
        UnicodeString context = fresh.CurrentTagContext();
        std::replace(context.begin(), context.end(), kStandIn, u' ');
        EXPECT_EQ(cutter.CurrentTagContext(), context);
        EXPECT_EQ(cutter.CurrentTagContextNearness(), fresh.CurrentTagContextNearness());
        EXPECT_EQ(cutter.CurrentTagContextPtrpos(), fresh.CurrentTagContextPtrpos());

        // Now and then a context window is left cut; the next line must not show it.
        if (below(4) == 0) {
            int32_t left = 45, right = 55;
            TContextWindow window;
            EXPECT_TRUE(cutter.BuildContextWindow(left, right, window));
        }
        if (below(2) == 0) {
            EXPECT_EQ(cutter.TakeLine(), ref.line);
        } else {
            // The stored line has the window put back and holds the codes beyond 45 and 55 that
            // the horizons reach, nearest first.
            cutter.StoreLine(rec);
            EXPECT_EQ(rec.conc_line.ToString(), ref.line);
            const int32_t left = std::min<int32_t>(kSpanL5, cutter.colloc_spans.lowest);
            const int32_t right = std::max<int32_t>(kSpanR5, cutter.colloc_spans.highest);
            ASSERT_EQ(rec.other_left_collocs().Count(), kSpanL5 - left);
            ASSERT_EQ(rec.other_right_collocs().Count(), right - kSpanR5);
            for (int32_t code = left; code < kSpanL5; ++code)
                EXPECT_EQ(SortInfoOfCode(rec, code), cutter.TempSortPositions()[static_cast<size_t>(code)]);
            for (int32_t code = kSpanR5 + 1; code <= right; ++code)
                EXPECT_EQ(SortInfoOfCode(rec, code), cutter.TempSortPositions()[static_cast<size_t>(code)]);
        }
    }
}

} // namespace
} // namespace phrasel
