// Tests of the relationships from a corpus index: pairs within the span and its boundaries, texts
// and file ends, the node filter, minimum texts, the threshold and stop-list tables, pairs both
// ways, the span check, an empty index, and scores equal to a hand computation.

#include "wordlists/index_relationships.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/index_test_support.h"
#include "wordlists/index_handler.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::FileBytes;
using testing_support::MarkedWords;
using testing_support::TIndexText;
using testing_support::TIndexWord;
using testing_support::TLoadedIndexTest;

// Settings every pair passes: one score at least -1e30 is enough.
TMutual_info_settings32 OpenSettings(int32_t span) {
    TMutual_info_settings32 s;
    s.Setversion(7);
    s.Setspan(span);
    s.Setminimum_frequency(1);
    s.Setmax_working_percent(100);
    s.Setthreshold_any(true);
    for (int32_t i = 0; i < kAssociationMeasures; ++i)
        s.Setthreshold(static_cast<TAssociationScore>(i), -1e30f);
    return s;
}

class IndexRelationshipsTest : public TLoadedIndexTest {
protected:
    void Make(const std::vector<TIndexText>& texts) {
        ASSERT_NO_FATAL_FAILURE(MakeLoadedIndex(texts));
        fHandler->IndexSettings.Setprocess_all_words(true);
        fList = std::make_unique<TMutualInfoList>(fHandler.get(), UnicodeFromPath(fBase),
                                                  TMutual_info_settings32{}, 1252, 0x0409);
        fRelationships = std::make_unique<TIndexRelationships>(*fHandler, *fList);
    }
    bool Compute(const TMutual_info_settings32& s) {
        SetMutualInfoSettings(fHandler->IndexSettings, s);
        return fRelationships->ComputeMIAssociation();
    }
    // The listed pairs as "node collocate" -> record.
    std::map<std::pair<UnicodeString, UnicodeString>, TMutualInfo_rec> Pairs() const {
        std::map<std::pair<UnicodeString, UnicodeString>, TMutualInfo_rec> out;
        for (int32_t i = 0; i < fList->Count(); ++i) {
            const TMutualInfo_rec r = fList->MIData(i);
            out[{r.p1, r.p2}] = r;
        }
        return out;
    }
    std::vector<std::pair<UnicodeString, UnicodeString>> PairNames() const {
        std::vector<std::pair<UnicodeString, UnicodeString>> out;
        for (const auto& [key, rec] : Pairs())
            out.push_back(key);
        return out;
    }
    std::vector<UnicodeString> NodeWords() {
        std::vector<UnicodeString> out;
        for (uint32_t t : fRelationships->NodeTypes())
            out.push_back(fHandler->PointerFromWordType(t)->w);
        return out;
    }

    std::unique_ptr<TMutualInfoList> fList;
    std::unique_ptr<TIndexRelationships> fRelationships;
};

using PairList = std::vector<std::pair<UnicodeString, UnicodeString>>;

TEST_F(IndexRelationshipsTest, SpanOneRightOnlyPairsAWithBAndBothWaysAddsTheReversedPair) {
    Make({MarkedWords("a b")});
    ASSERT_TRUE(Compute(OpenSettings(1)));
    EXPECT_EQ(PairNames(), (PairList{{u"a", u"b"}}));
    const TMutualInfo_rec ab = Pairs().at({u"a", u"b"});
    EXPECT_EQ(ab.joint, 1);
    EXPECT_EQ(ab.commonest_gap_size, 1);
    EXPECT_EQ(ab.n_files, 1);
    EXPECT_EQ(ab.w1, 0u);
    EXPECT_EQ(ab.w2, 1u);
    EXPECT_TRUE(fRelationships->RelationshipsComputed);

    TMutual_info_settings32 s = OpenSettings(1);
    s.Setboth_ways(true);
    ASSERT_TRUE(Compute(s));
    EXPECT_EQ(PairNames(), (PairList{{u"a", u"b"}, {u"b", u"a"}}));
    const TMutualInfo_rec ba = Pairs().at({u"b", u"a"});
    EXPECT_EQ(ba.scores, Pairs().at({u"a", u"b"}).scores);
    EXPECT_EQ(ba.w1, 1u);
    EXPECT_EQ(ba.w2, 0u);
    EXPECT_EQ(ba.joint, 1);
}

TEST_F(IndexRelationshipsTest, TextEndsAndTheFileEndAreBoundaries) {
    // c ends the first text: b pairs with c but not with d; c and the file's last word e get
    // nothing to their right; d reaches e, the last token, with a span far beyond the file's end.
    Make({MarkedWords("a b c"), MarkedWords("d e")});
    for (int32_t span : {3, kMaxMutualInfoSpan}) {
        SCOPED_TRACE(span);
        ASSERT_TRUE(Compute(OpenSettings(span)));
        EXPECT_EQ(PairNames(), (PairList{{u"a", u"b"}, {u"a", u"c"}, {u"b", u"c"}, {u"d", u"e"}}));
        EXPECT_EQ(Pairs().at({u"a", u"c"}).commonest_gap_size, 2);
    }
    // To the left too: d does not reach back into the first text.
    TMutual_info_settings32 s = OpenSettings(3);
    s.Setleft_and_right(true);
    ASSERT_TRUE(Compute(s));
    EXPECT_EQ(PairNames(), (PairList{{u"a", u"b"},
                                     {u"a", u"c"},
                                     {u"b", u"a"},
                                     {u"b", u"c"},
                                     {u"c", u"a"},
                                     {u"c", u"b"},
                                     {u"d", u"e"},
                                     {u"e", u"d"}}));
}

TEST_F(IndexRelationshipsTest, BoundaryLevelsStopTheSpanAfterTheMarkedToken) {
    // "a b, c. d": b carries punctuation, c the sentence end.
    struct TCase {
        uint8_t level;
        PairList pairs_of_a;
    };
    const TCase cases[] = {
        {0, {{u"a", u"b"}, {u"a", u"c"}, {u"a", u"d"}}},
        {1, {{u"a", u"b"}}},
        {2, {{u"a", u"b"}, {u"a", u"c"}}},
        {3, {{u"a", u"b"}, {u"a", u"c"}, {u"a", u"d"}}},
        {9, {{u"a", u"b"}, {u"a", u"c"}, {u"a", u"d"}}},
    };
    Make({MarkedWords("a b, c. d")});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.level);
        TMutual_info_settings32 s = OpenSettings(5);
        s.Setboundary_level(c.level);
        ASSERT_TRUE(Compute(s));
        PairList of_a;
        for (const auto& pair : PairNames())
            if (pair.first == u"a")
                of_a.push_back(pair);
        EXPECT_EQ(of_a, c.pairs_of_a);
    }
}

TEST_F(IndexRelationshipsTest, PairsAreCountedPerDistanceAndPerText) {
    // a-b at distance 1 twice and at distance 2 once, over two texts; with the self pair a-a.
    Make({MarkedWords("a b x a x b"), MarkedWords("a b a a")});
    TMutual_info_settings32 s = OpenSettings(2);
    ASSERT_TRUE(Compute(s));
    const TMutualInfo_rec ab = Pairs().at({u"a", u"b"});
    EXPECT_EQ(ab.joint, 3);
    EXPECT_EQ(ab.n_files, 2);
    EXPECT_EQ(ab.commonest_gap_size, 1);
    EXPECT_EQ(ab.f1, 5);
    EXPECT_EQ(ab.f2, 3);
    ASSERT_EQ(Pairs().count({u"a", u"a"}), 1u);
    EXPECT_EQ(Pairs().at({u"a", u"a"}).joint, 2); // "a b a" and "a a" of the second text

    // Omitting self pairs: a next to itself adds nothing, and a is still counted next to the
    // nodes after it ("b x a" of the first text, "b a a" of the second).
    s.Setomit_self_pairs(true);
    ASSERT_TRUE(Compute(s));
    EXPECT_EQ(Pairs().count({u"a", u"a"}), 0u);
    EXPECT_EQ(Pairs().at({u"a", u"b"}).joint, 3);
    ASSERT_EQ(Pairs().count({u"b", u"a"}), 1u);
    EXPECT_EQ(Pairs().at({u"b", u"a"}).joint, 3);
    EXPECT_EQ(Pairs().at({u"b", u"a"}).n_files, 2);
}

TEST_F(IndexRelationshipsTest, MinimumTextsAndMinimumFrequencyFilterPairs) {
    Make({MarkedWords("red wine"), MarkedWords("red wine"), MarkedWords("red wine"), MarkedWords("red car")});
    struct TCase {
        int32_t min_texts;
        int32_t min_frequency;
        bool listed;
    };
    const TCase cases[] = {{3, 1, true}, {4, 1, false}, {0, 3, true}, {0, 4, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min_texts << " " << c.min_frequency);
        TMutual_info_settings32 s = OpenSettings(1);
        s.Setminimum_texts(c.min_texts);
        s.Setminimum_frequency(c.min_frequency);
        Compute(s);
        EXPECT_EQ(Pairs().count({u"red", u"wine"}), c.listed ? 1u : 0u);
    }
}

TEST_F(IndexRelationshipsTest, ThresholdsInAnyOfAndAllOfMode) {
    Make({MarkedWords("strong tea is strong tea and weak coffee is weak")});
    // The scores of the pair as computed with no threshold in the way.
    ASSERT_TRUE(Compute(OpenSettings(1)));
    const TMutualInfo_rec pair = Pairs().at({u"strong", u"tea"});
    for (int32_t s = 0; s < kAssociationMeasures; ++s)
        ASSERT_NE(pair.scores[static_cast<size_t>(s)], kAssociationNotComputable) << s;
    // The worked example of docs/statistics.md.
    EXPECT_NEAR(pair.score(TAssociationScore::MI), 2.3219, 1e-4);
    EXPECT_NEAR(pair.score(TAssociationScore::MI3), 4.3219, 1e-4);
    EXPECT_NEAR(pair.score(TAssociationScore::T), 1.1314, 1e-4);
    EXPECT_NEAR(pair.score(TAssociationScore::Z), 1.1547, 1e-4);
    EXPECT_NEAR(pair.score(TAssociationScore::Dice), 1.0, 1e-6);

    struct TCase {
        bool any;
        // How far above (positive) or below each score its threshold lies.
        float offset;
        int32_t only_score; // -1: every threshold gets the offset; else that one, the rest far below
        bool listed;
    };
    const TCase cases[] = {
        {true, 0.5f, -1, false}, // any-of, all six below their thresholds
        {true, 0.5f, 2, true},   // any-of, one reached (the others far below theirs)
        {true, 0.0f, -1, true},  // exactly at the thresholds
        {false, -0.5f, -1, true},
        {false, 0.5f, 3, false}, // all-of, one missed
        {false, 0.0f, -1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.any << " " << c.offset << " " << c.only_score);
        TMutual_info_settings32 s = OpenSettings(1);
        s.Setthreshold_any(c.any);
        for (int32_t i = 0; i < kAssociationMeasures; ++i) {
            const auto score = static_cast<TAssociationScore>(i);
            const float v = pair.score(score);
            if (c.only_score < 0)
                s.Setthreshold(score, v + c.offset);
            else if (i == c.only_score)
                s.Setthreshold(score, c.any ? v - c.offset : v + c.offset);
            else
                s.Setthreshold(score, c.any ? 1e30f : -1e30f);
        }
        Compute(s);
        EXPECT_EQ(Pairs().count({u"strong", u"tea"}), c.listed ? 1u : 0u);
    }
}

class IndexRelationshipsStopListTest : public IndexRelationshipsTest {
protected:
    void SetUp() override {
        const fs::path settings = fs::path(UnicodeToUTF8(UserConfigFolder())) / "settings.ini";
        fs::create_directories(settings.parent_path());
        fOldSettings = fs::exists(settings) ? FileBytes(settings) : std::string();
        testing_support::SpitFile(settings, fOldSettings + "\n[tool 0]\nstop_list_wanted = true\n");
        const fs::path stops = fFolder.Path() / "stops.txt";
        testing_support::SpitFile(stops, "the\n");
        ASSERT_TRUE(LoadedOne(kToolWordList, UnicodeFromPath(stops), kStopList, {}, {}, 0x0409));
    }
    void TearDown() override {
        ClearOne(kToolWordList, kStopList);
        testing_support::SpitFile(fs::path(UnicodeToUTF8(UserConfigFolder())) / "settings.ini", fOldSettings);
    }
    std::string fOldSettings;
};

TEST_F(IndexRelationshipsStopListTest, StopListModesDropPairsByNodeCollocateOrEither) {
    ASSERT_TRUE(GetLemmaMatchStopWanted(kToolWordList, kStopList));
    Make({MarkedWords("the cat sat the")});
    struct TCase {
        uint8_t mode;
        PairList pairs;
        int32_t stopped;
    };
    const TCase cases[] = {
        {0, {{u"cat", u"sat"}, {u"sat", u"the"}, {u"the", u"cat"}}, 0},
        {1, {{u"cat", u"sat"}, {u"sat", u"the"}}, 1},
        {2, {{u"cat", u"sat"}, {u"the", u"cat"}}, 1},
        {3, {{u"cat", u"sat"}}, 2},
        {4, {{u"cat", u"sat"}, {u"sat", u"the"}, {u"the", u"cat"}}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TMutual_info_settings32 s = OpenSettings(1);
        s.Setstop_list_mode(c.mode);
        ASSERT_TRUE(Compute(s));
        EXPECT_EQ(PairNames(), c.pairs);
        EXPECT_EQ(fRelationships->stoplist_MI_words_found, c.stopped);
    }
}

TEST_F(IndexRelationshipsTest, NodeFilterTakesFrequencyShareNumbersAndChosenWords) {
    // 10 tokens: x 4 (40 %), y 2 (20 %), "#" 2, "z#" 1, w 1.
    Make({MarkedWords("x y x # x y z# x w #")});
    struct TCase {
        int32_t min_frequency;
        float max_percent;
        bool omit_numbers;
        std::vector<UnicodeString> nodes;
    };
    const TCase cases[] = {
        {1, 100, false, {u"x", u"y", u"#", u"z#", u"w"}},
        {2, 100, false, {u"x", u"y", u"#"}},
        {1, 39.5f, false, {u"y", u"#", u"z#", u"w"}},
        {1, 40, true, {u"x", u"y", u"w"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min_frequency << " " << c.max_percent << " " << c.omit_numbers);
        TMutual_info_settings32 s = OpenSettings(1);
        s.Setminimum_frequency(c.min_frequency);
        s.Setmax_working_percent(c.max_percent);
        s.Setomit_numbers(c.omit_numbers);
        SetMutualInfoSettings(fHandler->IndexSettings, s);
        ASSERT_TRUE(fRelationships->ComputeMIAssociation());
        EXPECT_EQ(NodeWords(), c.nodes);
    }
    // Numbers omitted: no word with "#" is a collocate either.
    for (const auto& [node, collocate] : PairNames()) {
        EXPECT_EQ(node.find(u'#'), UnicodeString::npos);
        EXPECT_EQ(collocate.find(u'#'), UnicodeString::npos);
    }
    // Only the chosen words when not all words are processed.
    fHandler->IndexSettings.Setprocess_all_words(false);
    fRelationships->ItemsToProcess = {u"y", u"w"};
    EXPECT_EQ(NodeWords(), (std::vector<UnicodeString>{u"y", u"w"}));
}

TEST_F(IndexRelationshipsTest, SpanOutsideOneTo101IsRefusedWithTheIndexNamed) {
    Make({MarkedWords("a b c")});
    for (int32_t span : {0, -3, kMaxMutualInfoSpan + 1, 100000}) {
        SCOPED_TRACE(span);
        ASSERT_TRUE(Compute(OpenSettings(1)));
        EXPECT_FALSE(Compute(OpenSettings(span)));
        EXPECT_NE(fRelationships->LastError().find(u"c.tokens"), UnicodeString::npos)
            << UnicodeToUTF8(fRelationships->LastError());
        EXPECT_FALSE(fRelationships->RelationshipsComputed);
    }
    EXPECT_TRUE(Compute(OpenSettings(kMaxMutualInfoSpan)));
}

TEST_F(IndexRelationshipsTest, AnIndexWithoutTokensHasNoNodes) {
    Make({MarkedWords("a b")});
    fHandler->TotalTokensInIndex = 0;
    EXPECT_TRUE(fRelationships->NodeTypes().empty());
    EXPECT_FALSE(Compute(OpenSettings(1)));
    EXPECT_EQ(fList->Count(), 0);
    EXPECT_TRUE(fRelationships->LastError().empty());
}

// The measures by their published formulas, from counts the test takes from the texts itself.
struct THandScores {
    double dice, mi, mi3, z, ll, t;
};

THandScores HandScores(double j, double f1, double f2, double n, double span) {
    const double e = f1 * f2 / n;
    const double p = f2 / (n - f1);
    const double e_span = p * f1 * 2 * span;
    const auto term = [](double o, double ex) { return o > 0 ? o * std::log(o / ex) : 0.0; };
    const double a = j, b = f1 - j, c = f2 - j, d = n - f1 - f2 + j;
    const double ll = 2 * (term(a, (a + b) * (a + c) / n) + term(b, (a + b) * (b + d) / n) +
                           term(c, (c + d) * (a + c) / n) + term(d, (c + d) * (b + d) / n));
    return {2 * j / (f1 + f2),
            std::log2(j / e),
            std::log2(j * j * j / e),
            (j - e_span) / std::sqrt(e_span * (1 - p)),
            ll,
            (j - e) / std::sqrt(j)};
}

TEST_F(IndexRelationshipsTest, ScoresEqualAHandComputationFromIndependentCounts) {
    const std::vector<std::string> texts = {
        "the old man saw the old dog and the young man",
        "an old man and an old woman saw the sea",
        "the sea was old and the man was old too",
    };
    std::vector<TIndexText> indexed;
    std::vector<std::vector<UnicodeString>> words;
    for (const std::string& t : texts) {
        indexed.push_back(MarkedWords(t));
        words.emplace_back();
        for (const TIndexWord& w : indexed.back())
            words.back().push_back(w.w);
    }
    Make(indexed);
    const int32_t span = 2;
    ASSERT_TRUE(Compute(OpenSettings(span)));

    // Counts taken here from the words: frequencies over all texts, and co-occurrences of the
    // collocate 1 .. span words right of the node within a text.
    std::map<UnicodeString, int32_t> freq;
    int32_t n = 0;
    for (const auto& text : words)
        for (const UnicodeString& w : text) {
            ++freq[w];
            ++n;
        }
    const auto joint = [&](UnicodeStringView node, UnicodeStringView collocate) {
        int32_t j = 0;
        for (const auto& text : words)
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == node)
                    for (size_t d = 1; d <= span && i + d < text.size(); ++d)
                        j += text[i + d] == collocate ? 1 : 0;
        return j;
    };
    for (const auto& [node, collocate] : std::vector<std::pair<UnicodeString, UnicodeString>>{
             {u"old", u"man"}, {u"the", u"old"}, {u"saw", u"the"}}) {
        SCOPED_TRACE(UnicodeToUTF8(node + u" " + collocate));
        const TMutualInfo_rec r = Pairs().at({node, collocate});
        const int32_t j = joint(node, collocate);
        ASSERT_GT(j, 0);
        EXPECT_EQ(r.joint, j);
        EXPECT_EQ(r.f1, freq[node]);
        EXPECT_EQ(r.f2, freq[collocate]);
        const THandScores h = HandScores(j, freq[node], freq[collocate], n, span);
        EXPECT_NEAR(r.score(TAssociationScore::Dice), h.dice, 1e-5);
        EXPECT_NEAR(r.score(TAssociationScore::MI), h.mi, 1e-5);
        EXPECT_NEAR(r.score(TAssociationScore::MI3), h.mi3, 1e-5);
        EXPECT_NEAR(r.score(TAssociationScore::Z), h.z, 1e-4);
        EXPECT_NEAR(r.score(TAssociationScore::LogLikelihood), h.ll, 1e-4);
        EXPECT_NEAR(r.score(TAssociationScore::T), h.t, 1e-5);
    }
}

// A type tree changed since the computation last walked it (a type dropped, another's count
// altered) is read again from the type file, so the pairs are the index's; unchanged, the file is
// not read; changed when the file no longer reads, the computation fails naming the file and leaves
// the tree as it was.
TEST_F(IndexRelationshipsTest, AChangedTypeTreeIsReadAgainAndAnUnreadableTypeFileFails) {
    Make({MarkedWords("a b c a b."), MarkedWords("b c a")});
    ASSERT_TRUE(Compute(OpenSettings(2)));
    const auto before = Pairs();
    ASSERT_FALSE(before.empty());
    const int64_t a = fHandler->TypeOfWord(u"a");
    const int64_t b = fHandler->TypeOfWord(u"b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    auto& records = fHandler->TypeIndexTree.Records();
    records[static_cast<size_t>(b)].reset();
    records[static_cast<size_t>(a)]->freq = 1;
    ASSERT_TRUE(Compute(OpenSettings(2))) << UnicodeToUTF8(fRelationships->LastError());
    EXPECT_EQ(Pairs(), before);
    ASSERT_NE(fHandler->PointerFromWordType(static_cast<uint32_t>(b)), nullptr);
    EXPECT_EQ(fHandler->PointerFromWordType(static_cast<uint32_t>(b))->w, u"b");
    EXPECT_EQ(fHandler->PointerFromWordType(static_cast<uint32_t>(a))->freq, 3);

    // A type file of more than one read buffer (its tail is read from the disk again), cut short.
    TIndexText many;
    for (int32_t i = 0; i < 6000; ++i)
        many.push_back(TIndexWord{u"word" + UTF8ToUnicode(std::to_string(i)), 0});
    Make({many});
    ASSERT_TRUE(Compute(OpenSettings(1)));
    const size_t pairs = Pairs().size();
    fs::resize_file(fs::path(fBase).replace_extension(".types"), 70);
    ASSERT_TRUE(Compute(OpenSettings(1)));
    EXPECT_EQ(Pairs().size(), pairs);
    fHandler->TypeIndexTree.Records()[5].reset();
    EXPECT_FALSE(Compute(OpenSettings(1)));
    EXPECT_NE(fRelationships->LastError().find(u"c.types"), UnicodeString::npos)
        << UnicodeToUTF8(fRelationships->LastError());
    EXPECT_EQ(fHandler->PointerFromWordType(5), nullptr);
    EXPECT_NE(fHandler->PointerFromWordType(6), nullptr);
}

// The pair tree by itself: collocates come in type order with their counts by distance, texts and
// places, whether their numbers lie in the table by type (walked in order or sorted) or beyond it
// (a damaged token file's numbers), and a reset starts the next node with nothing counted.
TEST(PairTreeTest, CollocatesComeInTypeOrderWithTheirCountsWhereverTheirNumbersLie) {
    using Counts = std::vector<int32_t>;
    for (uint32_t types : {0u, 16u, 100'000u}) {
        SCOPED_TRACE(types);
        std::vector<std::pair<uint32_t, TPairRec>> got;
        TPairTree tree(
            2, true, [&got](uint32_t base, int32_t, const TPairRec& p) { got.emplace_back(base, p); }, 9, 30,
            3, types);
        // (collocate, text, distance, place)
        const std::tuple<uint32_t, int32_t, int32_t, int32_t> offered[] = {
            {7, 1, 1, 100},   {2, 1, 2, 101}, {7, 1, 3, 102}, {7, 2, 1, 103}, {500, 2, 2, 104},
            {500, 3, 2, 105}, {3, 3, 1, 106}, {2, 3, 4, 107}, {2, 3, 0, 108}, {2, 2, 2, 109}};
        for (const auto& [c, f, d, t] : offered)
            tree.AddPair(c, f, d, t);
        EXPECT_EQ(tree.Count(), 4);
        tree.WalkPairs();
        // Type 3 is met once, below the minimum of 2; distances 4 and 0 lie outside the span.
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].first, 9u);
        EXPECT_EQ(got[0].second.word_type_number, 2u);
        EXPECT_EQ(got[0].second.joint_freq_over_span, 2);
        EXPECT_EQ(got[0].second.n_files, 2);
        EXPECT_EQ(got[0].second.gaps, (Counts{0, 0, 2, 0}));
        EXPECT_EQ(got[0].second.wheres, (std::vector<int32_t>{101, 109}));
        EXPECT_EQ(got[1].second.word_type_number, 7u);
        EXPECT_EQ(got[1].second.joint_freq_over_span, 3);
        EXPECT_EQ(got[1].second.n_files, 2);
        EXPECT_EQ(got[1].second.file_number, 2);
        EXPECT_EQ(got[1].second.joint_freqs, (Counts{0, 2, 0, 1}));
        EXPECT_EQ(got[1].second.gaps, (Counts{0, 2, 0, 1}));
        EXPECT_EQ(got[1].second.wheres, (std::vector<int32_t>{100, 102, 103}));
        EXPECT_EQ(got[2].second.word_type_number, 500u);
        EXPECT_EQ(got[2].second.joint_freqs, (Counts{0, 0, 2, 0}));
        EXPECT_EQ(got[2].second.n_files, 2);
        EXPECT_EQ(got[2].second.wheres, (std::vector<int32_t>{104, 105}));

        got.clear();
        tree.Reset(10, 5);
        EXPECT_EQ(tree.Count(), 0);
        tree.AddPair(500, 4, 1, 200);
        tree.AddPair(7, 4, 1, 201);
        tree.AddPair(7, 4, 2, 202);
        tree.WalkPairs();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, 10u);
        EXPECT_EQ(got[0].second.word_type_number, 7u);
        EXPECT_EQ(got[0].second.n_files, 1);
        EXPECT_EQ(got[0].second.gaps, (Counts{0, 1, 1, 0}));
        EXPECT_EQ(got[0].second.wheres, (std::vector<int32_t>{201, 202}));
    }
}

// The pairs counted from the mapped token records equal those read through the stream, for spans
// to one side and to both, boundaries and the texts' and the file's ends (generated texts).
TEST_F(IndexRelationshipsTest, TheMappedRecordsAndTheStreamGiveTheSamePairs) {
    const std::vector<TIndexText> texts = testing_support::GeneratedTexts(84, 3, 6, 15, 20, 12);
    Make(texts);
    struct TCase {
        int32_t span;
        bool both_sides;
        uint8_t level;
    };
    for (const TCase& c : {TCase{1, false, 0}, TCase{3, true, 2}, TCase{4, true, 1}, TCase{6, false, 2}}) {
        SCOPED_TRACE(testing::Message() << c.span << " " << c.both_sides << " " << int(c.level));
        TMutual_info_settings32 s = OpenSettings(c.span);
        s.Setleft_and_right(c.both_sides);
        s.Setboundary_level(c.level);
        std::vector<TMutualInfo_rec> mapped, streamed;
        for (bool map : {true, false}) {
            fRelationships->MapTokenRecords = map;
            ASSERT_TRUE(Compute(s));
            for (int32_t i = 0; i < fList->Count(); ++i)
                (map ? mapped : streamed).push_back(fList->MIData(i));
        }
        EXPECT_FALSE(mapped.empty());
        EXPECT_EQ(mapped, streamed);
    }
}

TEST_F(IndexRelationshipsTest, TheListIsSortedByNodeThenJointAndAComputationStartsAfresh) {
    Make({MarkedWords("b a c a c a d")});
    ASSERT_TRUE(Compute(OpenSettings(1)));
    std::vector<std::pair<UnicodeString, int32_t>> rows;
    for (int32_t i = 0; i < fList->Count(); ++i)
        rows.emplace_back(fList->MIData(i).p1 + u" " + fList->MIData(i).p2, fList->MIData(i).joint);
    EXPECT_EQ(rows, (std::vector<std::pair<UnicodeString, int32_t>>{
                        {u"a c", 2}, {u"a d", 1}, {u"b a", 1}, {u"c a", 2}}));
    ASSERT_TRUE(Compute(OpenSettings(1)));
    EXPECT_EQ(fList->Count(), 4);
}

} // namespace
} // namespace phrasel
