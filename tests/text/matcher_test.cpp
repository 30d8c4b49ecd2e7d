#include "text/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "search_test_buffer.h"

namespace phrasel {
namespace {

using testing::ParsedWord;
using testing::PatternOf;
using testing::TTestBuffer;

struct THitSeen {
    int32_t start;
    int32_t hit_characters;
    bool operator==(const THitSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const THitSeen& h) {
    return os << "(" << h.start << "," << h.hit_characters << ")";
}

// Every hit of a pattern, resuming one character after each hit's start as the loop does.
std::vector<THitSeen> AllHitsOf(const TSearchPattern& pattern, TTestBuffer& buffer, const TScanOptions& options,
                                TSearchStatsRec* stats_out = nullptr) {
    const TScanBuffer scan = buffer.Scan();
    TSearchStatsRec stats;
    bool in_heading = false;
    std::vector<THitSeen> hits;
    TScanHit hit;
    int32_t from = 0;
    while (FindNextHit(pattern, scan, options, from, stats, in_heading, hit)) {
        hits.push_back({hit.start, hit.hit_characters});
        from = hit.start + 1;
    }
    if (stats_out)
        *stats_out = stats;
    return hits;
}

// Every hit of a typed word.
std::vector<THitSeen> AllHits(TTestBuffer& buffer, UnicodeStringView typed, TScanOptions options,
                              TSearchStatsRec* stats_out = nullptr) {
    return AllHitsOf(PatternOf(ParsedWord(typed)), buffer, options, stats_out);
}

struct TMatchCase {
    const char* name;
    std::u16string text;
    std::u16string typed;
    bool skip_punctuation;
    bool skip_tags;
    std::vector<THitSeen> hits;
};

void PrintTo(const TMatchCase& c, std::ostream* os) {
    *os << c.name;
}

class MatcherTable : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(MatcherTable, FindsTheDocumentedHits) {
    const TMatchCase& c = GetParam();
    TTestBuffer buffer(c.text);
    TScanOptions options;
    options.skip_punctuation = c.skip_punctuation;
    options.skip_tags = c.skip_tags;
    EXPECT_EQ(AllHits(buffer, c.typed, options), c.hits) << c.name;
}

// Indexes in the comments count characters of the text (a marked tag "<b>" is three characters).
INSTANTIATE_TEST_SUITE_P(
    Syntax, MatcherTable,
    ::testing::Values(
        // Whole words, including a hit at the very start and the very end of the buffer.
        TMatchCase{"whole word", u"cat concat cats cat", u"cat", false, false, {{0, 3}, {16, 3}}},
        TMatchCase{"leading star", u"cat concat cats cat", u"*cat", false, false, {{0, 3}, {7, 3}, {16, 3}}},
        TMatchCase{"trailing star covers the word",
                   u"cat concat cats cat",
                   u"cat*",
                   false,
                   false,
                   {{0, 3}, {11, 4}, {16, 3}}},
        TMatchCase{
            "both stars", u"cat concat cats cat", u"*cat*", false, false, {{0, 3}, {7, 3}, {11, 4}, {16, 3}}},
        TMatchCase{"overlapping hits", u"banana", u"*ana*", false, false, {{1, 5}, {3, 3}}},
        TMatchCase{
            "case-insensitive", u"The the THE tHe", u"the", false, false, {{0, 3}, {4, 3}, {8, 3}, {12, 3}}},
        TMatchCase{"case-sensitive at the start", u"The the THE tHe", u"==the", false, false, {{4, 3}}},
        TMatchCase{"case-sensitive at the end", u"The the THE tHe", u"The==", false, false, {{0, 3}}},
        TMatchCase{"star inside a word",
                   u"colour color colouur colr",
                   u"colo*r",
                   false,
                   false,
                   {{0, 6}, {7, 5}, {13, 7}}},
        TMatchCase{"question mark: one character",
                   u"woman women womyn wo-an womn wom n",
                   u"wom?n",
                   false,
                   false,
                   {{0, 5}, {6, 5}, {12, 5}}},
        TMatchCase{"question mark takes punctuation", u"don't dont", u"don?t", false, false, {{0, 5}}},
        TMatchCase{"caret: one letter", u"a1b abb a-b", u"a^b", false, false, {{4, 3}}},
        TMatchCase{"hash: a number",
                   u"page 12 page x page 3.5 page 12ab",
                   u"page #",
                   false,
                   false,
                   {{0, 7}, {15, 6}}},
        TMatchCase{"any word",
                   u"the end of the top of the of the end, of",
                   u"the @ of",
                   false,
                   false,
                   {{0, 10}, {11, 10}}},
        TMatchCase{"any string: none to five words",
                   u"as as. as big as. as very big as. as a b c d e f as",
                   u"as ~ as",
                   false,
                   false,
                   {{0, 5}, {7, 9}, {18, 14}}},
        TMatchCase{"phrase across a line end",
                   u"in the\r\nend the  end",
                   u"the end",
                   false,
                   false,
                   {{3, 8}, {12, 8}}},
        TMatchCase{"phrase stops at punctuation", u"in fact, it", u"fact it", false, false, {}},
        TMatchCase{
            "punctuation skipped", u"in fact, it fact -- it", u"fact it", true, false, {{3, 8}, {12, 10}}},
        TMatchCase{"tags passed over in a phrase", u"the <b>cat</b> sat", u"the cat", false, true, {{0, 10}}},
        TMatchCase{"tags not passed over unless asked", u"the <b>cat</b> sat", u"the cat", false, false, {}},
        TMatchCase{"tag inside a word", u"wo<x>rd", u"word", false, true, {{0, 7}}},
        TMatchCase{"no word start inside a word", u"wo<x>rd", u"rd", false, true, {}},
        TMatchCase{"letters inside tags are not text", u"the <cat> cat", u"cat", false, true, {{10, 3}}},
        TMatchCase{"typed tag", u"the <b>cat</b> sat", u"<b>", false, true, {{4, 3}}},
        TMatchCase{"star inside a typed tag", u"the <b>cat</b> sat", u"<*b>", false, true, {{4, 3}, {10, 4}}},
        TMatchCase{"question mark inside a typed tag",
                   u"<w n>dog <w v>run <w adj>",
                   u"<w ?>",
                   false,
                   true,
                   {{0, 5}, {9, 5}}},
        TMatchCase{"tag then word", u"the <p>the", u"<p>the", false, true, {{4, 6}}},
        TMatchCase{"quoted wildcard is literal", u"5* 55", u"5\"*\"", false, false, {{0, 2}}},
        TMatchCase{"quoted slash is literal", u"and/or and or", u"and\"/\"or", false, false, {{0, 6}}}));

TEST(Matcher, NumberMiddlesJoinANumber) {
    TTestBuffer buffer(u"page 3.5 and 1,000 end.");
    std::vector<uint16_t>& kinds = buffer.Kinds();
    HandleMiddleCharsInNumbers(true, true, buffer.Text().c_str(), kinds.data(), buffer.Characters());
    EXPECT_EQ(kinds[6], kKindInsideNumber);
    EXPECT_EQ(kinds[14], kKindInsideNumber);
    EXPECT_NE(kinds[22], kKindInsideNumber) << "a full stop with no digit after it";

    const TSearchPattern pattern = PatternOf(ParsedWord(u"page #"));
    const TScanBuffer scan{buffer.Text().c_str(), kinds.data(), buffer.Characters(),
                           static_cast<int32_t>(kinds.size())};
    TSearchStatsRec stats;
    bool in_heading = false;
    TScanHit hit;
    ASSERT_TRUE(FindNextHit(pattern, scan, TScanOptions{}, 0, stats, in_heading, hit));
    EXPECT_EQ(hit.hit_characters, 8);
}

TEST(Matcher, NumberMiddlesAreOffUnlessEnabled) {
    TTestBuffer buffer(u"3.5");
    std::vector<uint16_t>& kinds = buffer.Kinds();
    const uint16_t before = kinds[1];
    HandleMiddleCharsInNumbers(true, false, buffer.Text().c_str(), kinds.data(), buffer.Characters());
    EXPECT_EQ(kinds[1], before);
}

TEST(Matcher, AutomaticSentenceEndStaysMatchable) {
    // An automatically found sentence end carries the marker kind on the full stop itself.
    TTestBuffer buffer;
    buffer.Add(u"the end").AddWithKind(u".", kKindSentenceEnd).Add(u" Next");
    TScanOptions options;
    options.skip_tags = true;
    EXPECT_EQ(AllHits(buffer, u"end.", options), (std::vector<THitSeen>{{4, 4}}));
}

TEST(Matcher, MarkerTagsArePassedOverInAPhrase) {
    TTestBuffer buffer;
    buffer.Add(u"in the").AddMarker(u"</s>", 15).Add(u" end");
    TScanOptions options;
    options.skip_tags = true;
    EXPECT_EQ(AllHits(buffer, u"the end", options), (std::vector<THitSeen>{{3, 11}}));
}

// ---- Case folding --------------------------------------------------------------------------------

// Whether typed finds text (a whole word) when compared without regard to case under lcid.
bool FindsWithoutCase(UnicodeStringView typed, UnicodeStringView text, uint32_t lcid) {
    const new_search_word_format_rec item = ParseTypedSearchWord(typed, testing::AngleTags(), lcid, false);
    const TSearchPattern pattern(item.copies[upper_copy], item.copies[lower_copy], item.copies[title_copy],
                                 static_cast<int32_t>(item.search_text.size()), false, true, true, lcid);
    TTestBuffer buffer(text);
    TSearchStatsRec stats;
    bool in_heading = false;
    TScanHit hit;
    return FindNextHit(pattern, buffer.Scan(), TScanOptions{}, 0, stats, in_heading, hit);
}

TEST(Matcher, CaseFoldingIsSymmetric) {
    struct TCase {
        const char16_t* one;
        const char16_t* other;
        uint32_t lcid;
        bool alike;
    };
    const TCase cases[] = {
        {u"straße", u"STRAẞE", 0x0407, true},  // capital sharp s
        {u"λόγοσ", u"λόγος", 0x0408, true},    // medial and final sigma share one upper case
        {u"ΛΌΓΟΣ", u"λόγος", 0x0408, true},
        {u"kelvin", u"\u212Aelvin", 0x0409, true}, // the Kelvin sign folds to k
        {u"θεός", u"ϑεός", 0x0408, true},
        {u"the", u"THE", 0x0409, true},
        {u"straße", u"STRASSE", 0x0407, false}, // the folded forms differ in length
        {u"Irmak", u"ırmak", 0x041F, true},     // Turkish: I and ı, İ and i
        {u"İzmir", u"izmir", 0x041F, true},
        {u"Irmak", u"irmak", 0x041F, false},
        {u"Irmak", u"irmak", 0x0409, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.one) + " / " + UnicodeToUTF8(c.other));
        EXPECT_EQ(FindsWithoutCase(c.one, c.other, c.lcid), c.alike);
        EXPECT_EQ(FindsWithoutCase(c.other, c.one, c.lcid), c.alike);
    }
}

// ---- Text-marker tags ----------------------------------------------------------------------------

// "<s>one two</s><s>three four</s>" as pre-processing leaves it when "</s>" is the sentence-end
// marker and "<" ">" the ignore-tag delimiters: the "<s>" tags are marked ignore tags, the "</s>"
// tags keep their marker kinds with their delimiters turned into the tag symbols.
TTestBuffer SentencesMarkedByTags() {
    const UnicodeString marker = UnicodeString(1, kSymTagStart) + u"/s" + UnicodeString(1, kSymTagEnd);
    TTestBuffer buffer;
    buffer.Add(u"<s>one two").AddMarker(marker, 15).Add(u"<s>three four").AddMarker(marker, 15);
    return buffer;
}

TEST(Matcher, AMarkerTagEndsAWord) {
    TScanOptions options;
    options.skip_tags = true;
    options.unit_ends_marked[tuSentence - 1] = true;
    struct TCase {
        const char16_t* typed;
        std::vector<THitSeen> hits;
    };
    const TCase cases[] = {
        {u"two", {{7, 3}}},
        {u"three", {{17, 5}}},
        {u"twothree", {}},        // the sentence end between them is not passed inside a word
        {u"two three", {{7, 15}}}, // but it separates the words of a phrase
        {u"tw*ee", {}},
        {u"</s>", {{10, 4}, {27, 4}}},
        {u"<", {{0, 1}, {10, 1}, {14, 1}, {27, 1}}}, // any tag: marker tags among them
        {u"four</s>", {{23, 8}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.typed));
        TTestBuffer buffer = SentencesMarkedByTags();
        EXPECT_EQ(AllHits(buffer, c.typed, options), c.hits);
    }
    TTestBuffer buffer = SentencesMarkedByTags();
    TSearchStatsRec stats;
    AllHits(buffer, u"four", options, &stats);
    EXPECT_EQ(stats.words, 4) << "counting ends the words at the markers too";
}

struct TMiddleCase {
    const char* name;
    std::u16string text;
    int32_t index; // of the allowed character
    bool at_right;
    bool at_left;
    bool joined;
};

void PrintTo(const TMiddleCase& c, std::ostream* os) {
    *os << c.name;
}

class MiddleCharsTable : public ::testing::TestWithParam<TMiddleCase> {};

TEST_P(MiddleCharsTable, AllowedCharactersJoinWords) {
    const TMiddleCase& c = GetParam();
    TTestBuffer buffer(c.text);
    std::vector<uint16_t>& kinds = buffer.Kinds();
    const std::u16string allowed = u"'-";
    HandleMiddleChars(buffer.Text().c_str(), kinds.data(), allowed.data(),
                      static_cast<int32_t>(allowed.size()), buffer.Characters(), true, c.at_right, c.at_left);
    EXPECT_EQ(kinds[static_cast<size_t>(c.index)] == kKindInsideWord, c.joined) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Allowables, MiddleCharsTable,
    ::testing::Values(TMiddleCase{"between word characters", u"don't", 3, false, false, true},
                      TMiddleCase{"hyphen between word characters", u"well-known", 4, false, false, true},
                      TMiddleCase{"not at a word end without the switch", u"students' books", 8, false, false,
                                  false},
                      TMiddleCase{"at a word end", u"students' books", 8, true, false, true},
                      TMiddleCase{"not at a word start without the switch", u"'tis", 0, true, false, false},
                      TMiddleCase{"at a word start", u"'tis", 0, false, true, true},
                      TMiddleCase{"a lone character stays apart", u"a ' b", 2, true, true, false},
                      TMiddleCase{"two in a row stay apart", u"a--b", 1, false, false, false}));

TEST(Matcher, AllowedCharacterMakesOneWordForTheMatcher) {
    TTestBuffer buffer(u"don't");
    std::vector<uint16_t>& kinds = buffer.Kinds();
    const char16_t apostrophe = u'\'';
    HandleMiddleChars(buffer.Text().c_str(), kinds.data(), &apostrophe, 1, buffer.Characters(), true, false,
                      false);
    EXPECT_EQ(kinds[3], kKindInsideWord);
    const TScanBuffer scan{buffer.Text().c_str(), kinds.data(), buffer.Characters(),
                           static_cast<int32_t>(kinds.size())};
    TSearchStatsRec stats;
    bool in_heading = false;
    TScanHit hit;
    // "t" no longer stands as a word of its own.
    EXPECT_FALSE(FindNextHit(PatternOf(ParsedWord(u"t")), scan, TScanOptions{}, 0, stats, in_heading, hit));
}

// ---- Statistics ---------------------------------------------------------------------------------

struct THookCall {
    int32_t kind;
    int32_t number;
    int32_t length;
    bool operator==(const THookCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const THookCall& h) {
    return os << "{" << h.kind << "," << h.number << "," << h.length << "}";
}

class MatcherStats : public ::testing::Test {
protected:
    MatcherStats() {
        hook = [this](int32_t kind, int32_t number, int32_t length) {
            calls.push_back({kind, number, length});
        };
        options.unit_end_hook = &hook;
    }

    // The statistics at the first hit of typed (or at the buffer's end when there is none).
    bool Scan(TTestBuffer& buffer, UnicodeStringView typed) {
        stats = TSearchStatsRec{};
        in_heading = false;
        calls.clear();
        return FindNextHit(PatternOf(ParsedWord(typed)), buffer.Scan(), options, 0, stats, in_heading, hit);
    }

    TUnitEndHook hook;
    TScanOptions options;
    TSearchStatsRec stats;
    bool in_heading = false;
    TScanHit hit;
    std::vector<THookCall> calls;
};

TEST_F(MatcherStats, SentencesAndParagraphsFromTheText) {
    TTestBuffer buffer(u"One two. Three four five? six seven.\nEight nine");
    ASSERT_TRUE(Scan(buffer, u"nine"));
    EXPECT_EQ(stats.words, 8);
    EXPECT_EQ(stats.UnitNumber(tuSentence), 2);
    EXPECT_EQ(stats.PositionInUnit(tuSentence), 2);
    EXPECT_EQ(stats.UnitNumber(tuParagraph), 1);
    EXPECT_EQ(stats.PositionInUnit(tuParagraph), 2);
    EXPECT_EQ(stats.UnitNumber(tuSection), 0);
    EXPECT_EQ(stats.PositionInUnit(tuSection), 9);
    EXPECT_EQ(stats.PositionInUnit(tuHeading), -1);
    EXPECT_EQ(calls, (std::vector<THookCall>{{tuSentence, 0, 2}, {tuSentence, 1, 5}, {tuParagraph, 0, 7}}));

    ASSERT_FALSE(Scan(buffer, u"zzz"));
    EXPECT_EQ(stats.words, 9);
    EXPECT_EQ(stats.UnitNumber(tuSentence), 2);
    EXPECT_EQ(stats.UnitLength(tuSentence), 2);
    EXPECT_EQ(stats.UnitLength(tuParagraph), 2);
    EXPECT_EQ(stats.UnitLength(tuSection), 9);
}

TEST_F(MatcherStats, TheHookHearsOnlyTheKindsWantedWhileEveryUnitIsCounted) {
    TTestBuffer buffer(u"One two. Three four five? six seven.\nEight nine");
    std::array<bool, kTextUnitKinds + 1> wanted{};
    options.unit_end_wanted = wanted.data();
    ASSERT_TRUE(Scan(buffer, u"nine"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(stats.UnitNumber(tuSentence), 2);
    EXPECT_EQ(stats.UnitNumber(tuParagraph), 1);

    wanted[tuParagraph] = true;
    ASSERT_TRUE(Scan(buffer, u"nine"));
    EXPECT_EQ(calls, (std::vector<THookCall>{{tuParagraph, 0, 7}}));
    EXPECT_EQ(stats.UnitNumber(tuSentence), 2);
}

TEST_F(MatcherStats, SentenceEndRules) {
    TTestBuffer buffer(u"3.14 is pi. Mr. smith went. Wait?! Yes");
    ASSERT_FALSE(Scan(buffer, u"zzz"));
    // 3 14 is pi | Mr smith went | Wait | Yes
    EXPECT_EQ(calls, (std::vector<THookCall>{{tuSentence, 0, 4}, {tuSentence, 1, 3}, {tuSentence, 2, 1}}));
    EXPECT_EQ(stats.UnitNumber(tuSentence), 3);
    EXPECT_EQ(stats.words, 9);
}

TEST_F(MatcherStats, FullStopAtTheEndOfTheDataEndsASentence) {
    TTestBuffer buffer(u"It ends.");
    ASSERT_FALSE(Scan(buffer, u"zzz"));
    EXPECT_EQ(calls, (std::vector<THookCall>{{tuSentence, 0, 2}}));
}

TEST_F(MatcherStats, MarkerTagsGiveHeadingsAndSentences) {
    TTestBuffer buffer;
    buffer.AddMarker(u"<h>", 18).Add(u"Title words").AddMarker(u"</h>", 19).Add(u" Body text here");
    buffer.AddMarker(u"</s>", 15).Add(u" More. words");
    options.unit_ends_marked[tuSentence - 1] = true;
    options.unit_ends_marked[tuHeading - 1] = true;

    ASSERT_TRUE(Scan(buffer, u"words"));
    EXPECT_TRUE(in_heading);
    EXPECT_EQ(stats.UnitNumber(tuHeading), 0);
    EXPECT_EQ(stats.PositionInUnit(tuHeading), 2);

    ASSERT_TRUE(Scan(buffer, u"text"));
    EXPECT_FALSE(in_heading);
    EXPECT_EQ(stats.PositionInUnit(tuHeading), -1);
    EXPECT_EQ(stats.UnitNumber(tuSentence), 1);
    EXPECT_EQ(stats.PositionInUnit(tuSentence), 2);

    ASSERT_FALSE(Scan(buffer, u"zzz"));
    // With sentence-end markers the full stop after "More" ends no sentence.
    EXPECT_EQ(calls, (std::vector<THookCall>{{tuSentence, 0, 2}, {tuHeading, 0, 2}, {tuSentence, 1, 3}}));
    EXPECT_EQ(stats.UnitLength(tuSentence), 2);
    EXPECT_EQ(stats.UnitLength(tuHeading), 0) << "words outside a heading are not counted for it";
}

TEST_F(MatcherStats, SectionEndClosesTheSmallerUnits) {
    TTestBuffer buffer;
    buffer.Add(u"a b").AddMarker(u"</div>", 21).Add(u" c");
    options.unit_ends_marked[tuSection - 1] = true;
    ASSERT_FALSE(Scan(buffer, u"zzz"));
    EXPECT_EQ(calls, (std::vector<THookCall>{{tuSentence, 0, 2}, {tuParagraph, 0, 2}, {tuSection, 0, 2}}));
    EXPECT_EQ(stats.UnitNumber(tuSection), 1);
    EXPECT_EQ(stats.UnitLength(tuSection), 1);
}

TEST_F(MatcherStats, TagsInsideAWordDoNotSplitIt) {
    TTestBuffer buffer(u"wo<x>rd and <b>more</b>");
    ASSERT_FALSE(Scan(buffer, u"zzz"));
    EXPECT_EQ(stats.words, 3);
}

TEST_F(MatcherStats, ResumingAfterEachHitCountsEveryCharacterOnce) {
    TTestBuffer buffer(u"a cat. A cat sat.\nThe cat cat, cat. End");
    TSearchStatsRec whole;
    ASSERT_FALSE(Scan(buffer, u"zzz"));
    whole = stats;
    const std::vector<THookCall> whole_calls = calls;

    for (const char16_t* typed : {u"cat", u"*a*", u"cat cat", u"cat*"}) {
        calls.clear();
        TSearchStatsRec resumed;
        AllHits(buffer, typed, options, &resumed);
        resumed.position_in_unit = whole.position_in_unit; // set at hits only
        EXPECT_EQ(resumed, whole) << std::string(UnicodeToUTF8(typed));
        EXPECT_EQ(calls, whole_calls);
    }
}

TEST_F(MatcherStats, CountsDoNotDependOnWhereTheTextStands) {
    // The same text after 0 to 16 leading spaces, so that every unit boundary falls at each place
    // of the blocks the counter reads at once.
    const std::u16string unit = u"Alpha beta, gamma. Delta\r\nepsilon <b>zeta</b> eta? theta-iota! ";
    for (int32_t lead = 0; lead <= 16; ++lead) {
        std::u16string text(static_cast<size_t>(lead), u' ');
        for (int i = 0; i < 20; ++i)
            text += unit;
        TTestBuffer buffer(text);
        ASSERT_FALSE(Scan(buffer, u"zzz"));
        EXPECT_EQ(stats.words, 20 * 9) << lead;
        // Per unit: sentences "Alpha beta gamma", "Delta", "epsilon zeta eta? theta iota"; the
        // line break ends a paragraph (and the sentence "Delta").
        int32_t sentences = 0;
        int32_t paragraphs = 0;
        for (const THookCall& call : calls) {
            sentences += call.kind == tuSentence;
            paragraphs += call.kind == tuParagraph;
        }
        EXPECT_EQ(sentences, 20 * 3) << lead;
        EXPECT_EQ(paragraphs, 20) << lead;
    }
}

TEST_F(MatcherStats, BlockwiseCountsAgreeWithTheCharacterByCharacterCount) {
    // A long text is counted sixteen characters at a time; pieces of at most 13 characters (two
    // closing kind entries make them shorter than a block) one character at a time. Each piece
    // ends with a capitalised word and a space, so no word, tag, line break or sentence-end test
    // reaches over a piece's end, and the pieces counted one after another must give what the
    // whole text gives.
    const std::vector<UnicodeString> tokens = {u"a", u"Bc", u"de", u".",  u"?",      u"!",      u",",
                                               u"7", u"'",  u"-",  u"\r", u"\n",     u"\r\n",   u"<b>",
                                               u" ", u" ",  u"  ", u"é",  u"\u2019", u"\u201D", u"\u3002"};
    const std::vector<std::pair<UnicodeString, int32_t>> markers = {
        {u"</s>", 15}, {u"</p>", 17}, {u"<h>", 18}, {u"</h>", 19}, {u"</d>", 21}, {u"<s>", 14}, {u".", 15}};
    // Kept tags whose kinds carry letter or digit bits beside the markup bit.
    const std::vector<uint16_t> kept_kinds = {0x0801, 0x0804, 0x0901};
    std::mt19937 rng(5);
    // Rounds from 24 on hold no kept or ignore tag: blocks without transparent markup, whose words
    // are split only at their marker tags, line breaks and sentence-ending punctuation.
    for (int32_t round = 0; round < 48; ++round) {
        const bool kept_tags = round < 24;
        options.unit_ends_marked = {};
        options.unit_ends_marked[tuSentence - 1] = round % 2 == 1;
        options.unit_ends_marked[tuParagraph - 1] = round % 4 >= 2;
        options.unit_ends_marked[tuHeading - 1] = true;
        options.unit_ends_marked[tuSection - 1] = true;
        std::vector<TTestBuffer> pieces;
        for (int32_t characters = 0; characters < 4000;) {
            TTestBuffer piece;
            const uint32_t count = rng() % 5;
            for (uint32_t k = 0; k < count && piece.Characters() < 8; ++k) {
                if (rng() % 6 == 0) {
                    const auto& [tag, n] = markers[rng() % markers.size()];
                    piece.AddMarker(tag, n);
                } else if (kept_tags && rng() % 8 == 0) {
                    piece.AddWithKind(rng() % 2 ? u"<k>" : u"k", kept_kinds[rng() % kept_kinds.size()]);
                } else {
                    const UnicodeString& token = tokens[rng() % tokens.size()];
                    piece.Add(kept_tags || token != u"<b>" ? UnicodeStringView(token) : u" ");
                }
            }
            if (piece.Characters() > 10)
                continue;
            piece.Add(u"Zy ");
            characters += piece.Characters();
            pieces.push_back(piece);
        }
        // The whole text from the pieces' characters and kinds.
        TTestBuffer joined;
        for (TTestBuffer& piece : pieces) {
            const std::vector<uint16_t>& kinds = piece.Kinds();
            for (int32_t i = 0; i < piece.Characters(); ++i)
                joined.AddWithKind(piece.Text().substr(static_cast<size_t>(i), 1),
                                   kinds[static_cast<size_t>(i)]);
        }
        ASSERT_FALSE(Scan(joined, u"zzz"));
        const TSearchStatsRec whole_stats = stats;
        const bool whole_in_heading = in_heading;
        const std::vector<THookCall> whole_calls = calls;

        stats = TSearchStatsRec{};
        in_heading = false;
        calls.clear();
        const TSearchPattern pattern = PatternOf(ParsedWord(u"zzz"));
        for (TTestBuffer& piece : pieces) {
            ASSERT_LE(piece.Characters(), 13);
            ASSERT_FALSE(FindNextHit(pattern, piece.Scan(), options, 0, stats, in_heading, hit));
        }
        EXPECT_EQ(stats, whole_stats) << round;
        EXPECT_EQ(in_heading, whole_in_heading) << round;
        EXPECT_EQ(calls, whole_calls) << round;
        EXPECT_GT(whole_stats.words, 500) << round;

        // Resumed after each hit of a word that ends many pieces, so that counts stop at places
        // inside the blocks: the statistics at every hit, and the unit ends told, are those of the
        // pieces counted one after another.
        const TSearchPattern ends = PatternOf(ParsedWord(u"zy"));
        std::vector<TSearchStatsRec> whole_hits;
        std::vector<TSearchStatsRec> piece_hits;
        stats = TSearchStatsRec{};
        in_heading = false;
        calls.clear();
        for (int32_t from = 0; FindNextHit(ends, joined.Scan(), options, from, stats, in_heading, hit);
             from = hit.start + 1)
            whole_hits.push_back(stats);
        const std::vector<THookCall> whole_hit_calls = calls;
        stats = TSearchStatsRec{};
        in_heading = false;
        calls.clear();
        for (TTestBuffer& piece : pieces)
            for (int32_t from = 0; FindNextHit(ends, piece.Scan(), options, from, stats, in_heading, hit);
                 from = hit.start + 1)
                piece_hits.push_back(stats);
        EXPECT_GT(whole_hits.size(), 100u) << round;
        EXPECT_TRUE(whole_hits == piece_hits) << round;
        EXPECT_EQ(calls, whole_hit_calls) << round;
    }
}

TEST_F(MatcherStats, WordsCountedWithoutASearchAreTheWordsOfASearchThatFindsNothing) {
    // Random texts of every length up to a few blocks, with transparent markup, marker tags, kept
    // tags whose kinds carry letter bits, allowed characters (kind 0x0200) and the buffer's start
    // inside a word or not: the count without a search must be what a search that finds nothing
    // leaves in the statistics. Every other round holds markup only here and there, so that most
    // blocks of sixty-four hold none and some one.
    const std::vector<UnicodeString> tokens = {u"a",  u"Bc", u"de", u".", u"?",  u"7",      u"'",
                                               u"\n", u"<b>", u" ", u"  ", u"é", u"\u2019", u"\u3002"};
    std::mt19937 rng(11);
    for (int32_t round = 0; round < 400; ++round) {
        TTestBuffer buffer;
        const int32_t wanted = round < 100 ? round : static_cast<int32_t>(rng() % 700);
        while (buffer.Characters() < wanted) {
            const uint32_t pick = rng() % (round % 2 ? 12 : 300);
            if (pick == 0)
                buffer.AddMarker(rng() % 2 ? u"</s>" : u".", rng() % 2 ? 15 : 17);
            else if (pick == 1)
                buffer.AddWithKind(u"k", rng() % 2 ? 0x0801 : 0x0901);
            else if (pick == 2)
                buffer.AddWithKind(u"-", C1_DEFINED);
            else
                buffer.Add(tokens[rng() % tokens.size()]);
        }
        for (const bool inside : {false, true}) {
            TScanBuffer scan = buffer.Scan();
            scan.starts_inside_word = inside;
            stats = TSearchStatsRec{};
            in_heading = false;
            ASSERT_FALSE(FindNextHit(PatternOf(ParsedWord(u"zzz")), scan, options, 0, stats, in_heading, hit));
            EXPECT_EQ(WordsOfBufferWithoutHits(scan), stats.words)
                << "round " << round << " inside " << inside << " text \"" << UnicodeToUTF8(buffer.Text())
                << "\"";
        }
    }
    // An empty buffer has no words, even where it would continue one.
    TScanBuffer empty = TTestBuffer().Scan();
    empty.starts_inside_word = true;
    EXPECT_EQ(WordsOfBufferWithoutHits(empty), 0);
}

struct TMayMatchCase {
    const char16_t* typed;
    const char16_t* text;
    bool may_match;
};

void PrintTo(const TMayMatchCase& c, std::ostream* os) {
    *os << UnicodeToUTF8(c.typed) << " in \"" << UnicodeToUTF8(c.text) << "\"";
}

class MayMatchTable : public ::testing::TestWithParam<TMayMatchCase> {};

TEST_P(MayMatchTable, OnlyATextWithoutTheRarestCharacterIsPassedOver) {
    const TMayMatchCase& c = GetParam();
    // The text stands at every place of a long buffer, so that the blocks of the scan and its
    // plain tail both meet it.
    for (size_t pad : {0u, 5u, 31u, 32u, 33u, 64u, 100u}) {
        const UnicodeString text = UnicodeString(pad, u' ') + c.text;
        EXPECT_EQ(PatternMayMatchIn(PatternOf(ParsedWord(c.typed)), text.c_str(),
                                    static_cast<int32_t>(text.size())),
                  c.may_match)
            << pad;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Matcher, MayMatchTable,
    ::testing::Values(TMayMatchCase{u"quixotic", u"a quixotic plan", true},
                      TMayMatchCase{u"quixotic", u"QUIXOTIC", true},
                      TMayMatchCase{u"quixotic", u"Quixotic", true},
                      // Only the rarest character is looked for: a place is tried by the matcher.
                      TMayMatchCase{u"quixotic", u"q", true},
                      TMayMatchCase{u"quixotic", u"uixotic uixotic", false},
                      TMayMatchCase{u"quixotic", u"", false},
                      // A case-sensitive word is looked for in its own form only.
                      TMayMatchCase{u"==Quixotic", u"quixotic", false},
                      TMayMatchCase{u"==Quixotic", u"Quixotic", true},
                      // Letters outside ASCII fold too.
                      TMayMatchCase{u"ÉTÉ", u"l'été", true},
                      TMayMatchCase{u"été", u"ete", false},
                      TMayMatchCase{u"time", u"TiMe", true},
                      TMayMatchCase{u"time", u"tile tie", false},
                      // Words of wildcards alone may match anywhere.
                      TMayMatchCase{u"*", u"", true},
                      TMayMatchCase{u"?", u"abc", true},
                      // A wildcard beside literals: the literals must still be there.
                      TMayMatchCase{u"qu*", u"quite", true},
                      TMayMatchCase{u"qu*", u"uite", false},
                      TMayMatchCase{u"old man", u"OLD\nMAN", true},
                      TMayMatchCase{u"old man", u"ol ma", true}));

TEST(Matcher, AdjacentLiteralsMustStandTogetherAroundTheRarestOne) {
    struct TCase {
        const char16_t* typed;
        const char16_t* text;
        bool may_match;
    };
    const TCase cases[] = {
        {u"quixotic", u"quite a question", false},     // the rarest letter alone is not enough
        {u"quixotic", u"QUIXOTIC", true},
        {u"quixotic", u"xquixotic", true},             // found at its second "q"... and "x"
        {u"quixotic", u"quixoti", false},              // the run ends past the text
        {u"quixotic", u"uixotic", false},              // the run starts before the text
        {u"quixotic", u"qui xotic", false},
        {u"old man", u"old\nman", true},              // only the run around the rarest letter
        {u"old man", u"bold human", true},             // "m" with "man" around it
        {u"old man", u"old mat", false},
        {u"qu*", u"a quiz", true},
        {u"?uix", u"quix", true},
        // The rarest letter and the next rarest, each where the other is not at its place.
        {u"quixotic", u"q  x q  x quixoti quixotiC", true},
        {u"quixotic", u"q  x q  x xq quxi", false},
        {u"fox", u"ox fx f x fox", true},              // the next rarest before the rarest
        {u"fox", u"ox fx f x fo x", false},
        {u"été", u"ete ét é t ÉTÉ", true},             // letters beyond ASCII in their cases
        {u"été", u"ete ét é t étÉ té", true},
        {u"été", u"ete ét é t éte", false},
        {u"quixoté", u"quixote QUIXOTÉ", true},
        {u"quixoté", u"quixote é quixot é", false},
    };
    for (const TCase& c : cases) {
        for (size_t pad : {0u, 13u, 16u, 31u, 40u, 63u, 64u, 65u, 129u}) {
            const UnicodeString text = UnicodeString(pad, u' ') + c.text;
            EXPECT_EQ(PatternMayMatchIn(PatternOf(ParsedWord(c.typed)), text.c_str(),
                                        static_cast<int32_t>(text.size()), true),
                      c.may_match)
                << UnicodeToUTF8(c.typed) << " in " << UnicodeToUTF8(c.text) << " " << pad;
        }
    }
}

TEST(Matcher, AdjacentLiteralsFoundAsAPlainSearchForTheWholeRunFindsThem) {
    // Texts dense with the word's letters in both cases, the run whole now and then: the scan
    // for the rarest letters must say what a look at every place says.
    const UnicodeString letters = u"quixotcQUIXOTC -";
    const UnicodeString words[] = {u"quixotic", u"QUIXOTIC", u"Quixotic"};
    const TSearchPattern pattern = PatternOf(ParsedWord(u"quixotic"));
    std::mt19937 rng(3);
    for (int32_t round = 0; round < 600; ++round) {
        UnicodeString text;
        const size_t length = rng() % 300;
        while (text.size() < length) {
            if (rng() % 200 == 0)
                text += words[rng() % 3];
            else
                text += letters[rng() % letters.size()];
        }
        bool expected = false;
        for (size_t i = 0; i + 8 <= text.size() && !expected; ++i) {
            bool all = true;
            for (size_t k = 0; k < 8 && all; ++k) {
                const char16_t c = text[i + k];
                all = (c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c) == words[0][k];
            }
            expected = all;
        }
        EXPECT_EQ(PatternMayMatchIn(pattern, text.c_str(), static_cast<int32_t>(text.size()), true), expected)
            << UnicodeToUTF8(text);
    }
}

TEST(Matcher, WildcardsInsideAVeryLongWord) {
    // "*" stands for at most 256 characters, and failed places are not tried again, so a search
    // with several wildcards over a text without breaks ends.
    TTestBuffer buffer(std::u16string(2000, u'a'));
    const std::vector<THitSeen> hits = AllHits(buffer, u"*a*a*a", TScanOptions{});
    ASSERT_EQ(hits.size(), 513u);
    EXPECT_EQ(hits.front(), (THitSeen{2000 - 3 - 2 * 256, 3 + 2 * 256}));
    EXPECT_EQ(hits.back(), (THitSeen{1997, 3}));
    EXPECT_TRUE(AllHits(buffer, u"*a*a*b", TScanOptions{}).empty());
}

TEST(Matcher, MarkupBetweenTheFirstTwoLettersOfALongBuffer) {
    std::u16string text(40, u' ');
    text += u"w<x>ord and word";
    TTestBuffer buffer(text);
    TScanOptions options;
    options.skip_tags = true;
    EXPECT_EQ(AllHits(buffer, u"word", options), (std::vector<THitSeen>{{40, 7}, {52, 4}}));
}

TEST(Matcher, AWordIsFoundAtEveryPlaceOfTheBlocks) {
    // The word, in its case forms, and a near miss, at every place of a few 32-character steps,
    // and near the buffer's end: the steps that pass over text without its first character and
    // the blocks tried after them must find each hit once, where it stands.
    for (size_t place = 0; place < 100; ++place) {
        for (const std::u16string& form : {std::u16string(u"word"), std::u16string(u"WORD")}) {
            std::u16string text(place, u' ');
            text += form + u" wore ";
            text += std::u16string(place % 37, u' ');
            TTestBuffer buffer(text);
            EXPECT_EQ(AllHits(buffer, u"word", TScanOptions{}),
                      (std::vector<THitSeen>{{static_cast<int32_t>(place), 4}}))
                << place;
        }
    }
}

// A word's first letters in their case forms, with markup between them, and near misses, at
// every place of a few steps of the scan for the places to try: each hit must be the one the same
// piece gives alone in a short buffer, where the scan goes a character or a block at a time.
struct TCandidateScanCase {
    const char* name;
    std::u16string typed;
    bool case_sensitive;
    std::vector<std::u16string> forms; // pieces that may hold a hit
    std::vector<std::u16string> misses; // pieces around them
};

void PrintTo(const TCandidateScanCase& c, std::ostream* os) {
    *os << c.name;
}

class CandidateScanTable : public ::testing::TestWithParam<TCandidateScanCase> {};

TEST_P(CandidateScanTable, EveryHitIsTheHitOfItsPieceAlone) {
    const TCandidateScanCase& c = GetParam();
    TSearchPattern pattern = PatternOf(ParsedWord(c.typed));
    if (c.case_sensitive)
        pattern = TSearchPattern(c.typed, c.typed, c.typed, static_cast<int32_t>(c.typed.size()), true, true, true);
    const auto hits_of = [&](TTestBuffer& buffer, const TScanOptions& options) {
        return AllHitsOf(pattern, buffer, options);
    };
    for (const bool skip_tags : {true, false}) {
        TScanOptions options;
        options.skip_tags = skip_tags;
        for (size_t form = 0; form < c.forms.size(); ++form) {
            for (size_t place = 0; place < 70; ++place) {
                // The pieces, one space apart: misses, the form, misses, the form again, and again.
                std::vector<std::u16string> pieces;
                for (size_t k = 0; k < 48; ++k) {
                    if (k == 7 || k == 16 || k == 33)
                        pieces.push_back(c.forms[(form + k) % c.forms.size()]);
                    else
                        pieces.push_back(c.misses[(place + k) % c.misses.size()]);
                }
                std::u16string text(place, u' ');
                std::vector<THitSeen> expected;
                for (const std::u16string& piece : pieces) {
                    TTestBuffer alone(u" " + piece + u" ");
                    for (const THitSeen& h : hits_of(alone, options))
                        expected.push_back({h.start - 1 + static_cast<int32_t>(text.size()), h.hit_characters});
                    text += piece + u" ";
                }
                ASSERT_GT(text.size(), 96u);
                TTestBuffer buffer(text);
                ASSERT_EQ(hits_of(buffer, options), expected)
                    << "form " << form << ", place " << place << ", skip_tags " << skip_tags;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Matcher, CandidateScanTable,
    ::testing::Values(
        TCandidateScanCase{"three_letters_both_cases",
                           u"time",
                           false,
                           {u"time", u"TIME", u"Time", u"tIMe", u"t<b>ime", u"ti<b>me", u"tim<b>e", u"<b>time"},
                           {u"tim", u"ime", u"tme", u"tie", u"ti", u"mite", u"items", u"emit", u"TIM", u"t<b>i"}},
        TCandidateScanCase{"case_sensitive",
                           u"Time",
                           true,
                           {u"Time", u"T<b>ime", u"Ti<b>me"},
                           {u"time", u"TIME", u"tIme", u"Tim", u"Tme", u"T<b>i"}},
        TCandidateScanCase{"letters_beyond_ascii",
                           u"\u00e9t\u00e9",
                           false,
                           {u"\u00e9t\u00e9", u"\u00c9T\u00c9", u"\u00e9<b>t\u00e9", u"\u00e9t<b>\u00e9"},
                           {u"\u00e9t", u"t\u00e9", u"ete", u"\u00c9T", u"\u00e9<b>"}},
        TCandidateScanCase{"two_letters", u"of", false, {u"of", u"OF", u"o<b>f"}, {u"o", u"f", u"fo", u"oo", u"off"}},
        TCandidateScanCase{"one_letter", u"a", false, {u"a", u"A", u"<b>a"}, {u"b", u"ab", u"ba", u"aa"}},
        TCandidateScanCase{"wildcard_after_the_letters",
                           u"ti*",
                           false,
                           {u"tie", u"TIMES", u"ti<b>n"},
                           {u"it", u"t", u"i", u"at"}}),
    [](const ::testing::TestParamInfo<TCandidateScanCase>& info) { return std::string(info.param.name); });

TEST(Matcher, MarkerTagsAndFoundSentenceEndsAmongTheLettersAtEveryPlaceOfTheSteps) {
    // A match passes over transparent markup between its letters, but never over a marker tag
    // or a sentence end found from the text (the full stop it stands on): pieces with those among
    // the letters of "time", at every place of two steps of the scan, find in a long buffer what
    // each finds alone (too short for the wide steps). In a piece, '|' is a sentence-end marker
    // tag, '#' a full stop found to end a sentence and '~' a kept tag's character.
    const std::vector<UnicodeString> pieces = {u"time",  u"t|ime", u"ti|me", u"tim|e", u"t#ime", u"ti#me",
                                               u"tim#e", u"t~ime", u"ti~me", u"|time", u"time#", u"time|",
                                               u"tim",   u"ti~m",  u"t#i",   u"#",     u"|",     u"ti<b>me"};
    const auto add = [](TTestBuffer& buffer, UnicodeStringView piece) {
        for (char16_t c : piece) {
            if (c == u'|')
                buffer.AddMarker(u"</s>", 15);
            else if (c == u'#')
                buffer.AddWithKind(u".", kKindSentenceEnd);
            else if (c == u'~')
                buffer.AddWithKind(u"k", kKindNotText);
            else
                buffer.Add(UnicodeString(1, c));
        }
    };
    const TSearchPattern pattern = PatternOf(ParsedWord(u"time"));
    const auto hits_of = [&](TTestBuffer& buffer, const TScanOptions& options) {
        return AllHitsOf(pattern, buffer, options);
    };
    for (const bool skip_tags : {true, false}) {
        TScanOptions options;
        options.skip_tags = skip_tags;
        options.unit_ends_marked[tuSentence - 1] = true;
        for (size_t place = 0; place < 70; ++place) {
            TTestBuffer buffer;
            buffer.Add(UnicodeString(place, u' '));
            std::vector<THitSeen> expected;
            for (size_t k = 0; k < 3 * pieces.size(); ++k) {
                const UnicodeString& piece = pieces[(k * 7 + place) % pieces.size()];
                TTestBuffer alone;
                alone.Add(u" ");
                add(alone, piece);
                alone.Add(u" ");
                for (const THitSeen& h : hits_of(alone, options))
                    expected.push_back({h.start - 1 + buffer.Characters(), h.hit_characters});
                add(buffer, piece);
                buffer.Add(u" ");
            }
            ASSERT_GT(buffer.Characters(), 128);
            EXPECT_EQ(hits_of(buffer, options), expected) << "place " << place << ", skip_tags " << skip_tags;
        }
    }
}

TEST_F(MatcherStats, WordsBeforeAHitInsideAWord) {
    TTestBuffer buffer(u"one running");
    ASSERT_TRUE(Scan(buffer, u"*ing"));
    EXPECT_EQ(hit.start, 8);
    EXPECT_EQ(stats.words, 1) << "the hit belongs to the word it stands in";
}

// ---- The call form --------------------------------------------------------------------------------

TEST(Matcher, CallFormFromAPositionWithCharactersLeft) {
    TTestBuffer buffer(u"cat dog cat dog");
    std::vector<uint16_t>& kinds = buffer.Kinds();
    const char16_t* text = buffer.Text().c_str();
    TSearchStatsRec stats;
    bool in_heading = false;
    int32_t hit_characters = 0;
    int32_t exact = 0;
    const auto find = [&](int32_t from, int32_t left) {
        return NewFindWantedInBuffer(text + from, left, kinds.data() + from, kinds.data(), &kinds.back(),
                                     u"DOG", u"dog", u"Dog", 3, false, true, true, true, false, false,
                                     hit_characters, exact, stats, in_heading, false, false, false, false);
    };
    EXPECT_EQ(find(0, 15), text + 4);
    EXPECT_EQ(hit_characters, 3);
    EXPECT_EQ(exact, 3);
    EXPECT_EQ(find(5, 10), text + 12);
    EXPECT_EQ(find(5, 6), nullptr) << "the second dog lies beyond the characters left";
    EXPECT_EQ(hit_characters, 0);
}

TEST(Matcher, CaseSensitiveUsesTheFirstCopyOnly) {
    TTestBuffer buffer(u"Dog dog");
    std::vector<uint16_t>& kinds = buffer.Kinds();
    TSearchStatsRec stats;
    bool in_heading = false;
    int32_t hc = 0;
    int32_t exact = 0;
    const char16_t* hit = NewFindWantedInBuffer(
        buffer.Text().c_str(), 7, kinds.data(), kinds.data(), &kinds.back(), u"dog", u"DOG", u"Dog", 3, true,
        true, true, true, false, false, hc, exact, stats, in_heading, false, false, false, false);
    EXPECT_EQ(hit, buffer.Text().c_str() + 4);
}

TEST(Matcher, EmptyOrSymbolOnlyWordsMatchNothing) {
    TTestBuffer buffer(u"as as");
    TSearchStatsRec stats;
    bool in_heading = false;
    TScanHit hit;
    EXPECT_TRUE(PatternOf(ParsedWord(u"~")).Empty());
    EXPECT_FALSE(
        FindNextHit(PatternOf(ParsedWord(u"~")), buffer.Scan(), TScanOptions{}, 0, stats, in_heading, hit));
    EXPECT_EQ(stats.words, 2) << "the buffer is still counted";
}

// ---- Small services -------------------------------------------------------------------------------

TEST(Matcher, TagWildcardsBecomeSymbols) {
    EXPECT_EQ(TagWildcardConverted(u"<s n=#>"), UnicodeString(u"<s n=") + kSymNumber + u">");
    EXPECT_EQ(TagWildcardConverted(u"<^?*~>"),
              UnicodeString(u"<") + kSymLetter + kSymOneChar + kSymAnyChars + kSymAnyString + u">");
    EXPECT_EQ(TagWildcardConverted(u"<a href=\"#\">"), UnicodeString(u"<a href=\"") + kSymNumber + u"\">")
        << "tags keep their quotes";
}

TEST(Matcher, RetainedCharactersEscapeTranslation) {
    UnicodeString s = u"a\"*\"b*\"x\"";
    const TParseRetained retained = Parse_Retain(s);
    EXPECT_TRUE(Parse_Translate(s, u'*', kSymAnyChars));
    Parse_Restore(s, retained);
    EXPECT_EQ(s, UnicodeString(u"a*b") + kSymAnyChars + u"\"x\"");
}

TEST(Matcher, FastCharPosFindsTheFirstOccurrenceFromEveryStart) {
    // The character at every place of texts up to a few steps long, and of texts long enough for
    // steps of 64, searched from every start, against a plain scan.
    std::vector<int32_t> lengths;
    for (int32_t n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (int32_t n : {255, 256, 257, 319, 320, 321, 383, 400})
        lengths.push_back(n);
    for (const int32_t n : lengths) {
        for (int32_t place = -1; place < n; ++place) {
            UnicodeString text(static_cast<size_t>(n), u'a');
            if (place >= 0)
                text[static_cast<size_t>(place)] = u'q';
            if (place + 37 < n)
                text[static_cast<size_t>(place + 37)] = u'q'; // a second one further on
            for (int32_t from = 0; from <= n; ++from) {
                const size_t plain = text.find(u'q', static_cast<size_t>(from));
                const int32_t expected = plain == UnicodeString::npos ? -1 : static_cast<int32_t>(plain);
                ASSERT_EQ(FastCharPos(text.data(), n, u'q', from), expected) << n << " " << place << " " << from;
            }
        }
    }
}

TEST(Matcher, FastStrPosAndBlanking) {
    const std::u16string text = u"abcabc";
    EXPECT_EQ(FastStrPos(text.c_str(), 6, u"ca"), 2);
    EXPECT_EQ(FastStrPos(text.c_str(), 6, u"abc", 1), 3);
    EXPECT_EQ(FastStrPos(text.c_str(), 5, u"abc", 1), -1) << "the occurrence must lie within n";
    EXPECT_EQ(FastStrPosW(text.c_str(), 6, u""), -1);

    // Every position of a text longer than a block of the scan, from every start, against a
    // plain search; only the first n characters count.
    std::u16string long_text(41, u'x');
    for (size_t at : {0u, 7u, 8u, 15u, 16u, 33u, 40u})
        long_text[at] = u'<';
    long_text.replace(20, 3, u"<<a");
    for (int32_t n : {0, 8, 23, 40, 41}) {
        for (int32_t from = 0; from <= n + 1; ++from) {
            const size_t plain =
                long_text.substr(0, static_cast<size_t>(n)).find(u'<', static_cast<size_t>(from));
            const int32_t expected = plain == std::u16string::npos ? -1 : static_cast<int32_t>(plain);
            EXPECT_EQ(FastCharPos(long_text.c_str(), n, u'<', from), expected) << n << " from " << from;
        }
        const size_t plain = long_text.substr(0, static_cast<size_t>(n)).find(u"<<a");
        EXPECT_EQ(FastStrPos(long_text.c_str(), n, u"<<a"),
                  plain == std::u16string::npos ? -1 : static_cast<int32_t>(plain))
            << n;
    }

    std::u16string t = u"abcd";
    std::vector<uint16_t> k = {1, 2, 3, 4};
    BlankOutSomeBytesW(t.data() + 1, 2);
    BlankOutSomeBytesW(k.data() + 1, 2);
    EXPECT_EQ(t, u"a  d");
    EXPECT_EQ(k, (std::vector<uint16_t>{1, 0x0020, 0x0020, 4}));
}

} // namespace
} // namespace phrasel
