// Tests of clusters from a corpus index: the lengths tried around a base, unit ends by boundary
// level, texts, per-text trees, the time limit, refused settings, the clusters of generated texts
// against an independent count, the flat table against neighbour trees, the way into the
// word-list document, and the token reader.

#include "wordlists/index_clusters.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/index_test_support.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_relationships.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::FeedTexts;
using testing_support::MarkedWords;
using testing_support::TIndexText;
using testing_support::TIndexWord;
using testing_support::TLoadedIndexTest;
using testing_support::TTempFolder;

constexpr uint8_t kSentence = testing_support::kSentenceMark;
constexpr uint8_t kParagraph = testing_support::kParagraphMark;

// One cluster as the event hands it over.
struct TCluster {
    UnicodeString base;
    UnicodeString words;
    int32_t freq = 0;
    int32_t n_files = 0;
    // 0 when one tree serves the whole index, otherwise the number of the text, counted from 1.
    int32_t file_number = 0;
    // The comparison takes in all five fields. If the base, words and text agree but the frequency
    // differs, the set holds two rows, so a wrong count shows up as a difference and isn't merged
    // away.
    bool operator<(const TCluster& o) const {
        return std::tie(base, words, file_number, freq, n_files) <
               std::tie(o.base, o.words, o.file_number, o.freq, o.n_files);
    }
    bool operator==(const TCluster& o) const = default;
};
// The test library finds this operator through the namespace of TCluster and uses it to print the
// sets when a comparison fails.
std::ostream& operator<<(std::ostream& os, const TCluster& c) {
    return os << UnicodeToUTF8(c.base) << ": " << UnicodeToUTF8(c.words) << " f" << c.freq << " t"
              << c.n_files << " file" << c.file_number;
}
using Clusters = std::set<TCluster>;

struct TSettings {
    int32_t shortest = 2;
    int32_t longest = 3;
    int32_t min_freq = 1;
    // The units a cluster may not run across: 0 for none within a text, 1 for any marked word end,
    // 2 for sentences and paragraphs, 3 for paragraphs alone.
    uint8_t level = 0;
    bool all_words = true;
    bool per_text = false;
    int32_t max_seconds = 0;
};

// A test calls Make to build the index and then Compute, as often as it likes with other settings.
// Both share the handler of the base class, whose settings the computation reads.
class IndexClustersTest : public TLoadedIndexTest {
protected:
    // The index of the texts, with one statistics row per text when rows is -1, else rows rows.
    void Make(const std::vector<TIndexText>& texts, int32_t rows = -1) {
        ASSERT_NO_FATAL_FAILURE(MakeLoadedIndex(texts));
        fStats = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(0));
        // Fewer rows than texts can be asked for, which is how a test gets a text without
        // statistics.
        for (int32_t i = 0; i < (rows < 0 ? static_cast<int32_t>(texts.size()) : rows); ++i) {
            one_text_stats_rec rec;
            rec.filename = u"t" + UTF8ToUnicode(std::to_string(i + 1));
            fStats->Add(std::make_unique<TStatsEntry>(rec, *fStats, false));
        }
        // Made after the handler and the statistics because it works on both, and made anew with
        // each index so that it doesn't keep pointing at earlier ones.
        fClusters = std::make_unique<TIndexClusters>(*fHandler, fStats.get());
    }
    void Apply(const TSettings& s) {
        wordlist_index_settings_rec& r = fHandler->IndexSettings;
        r.Setshortest_cluster(s.shortest);
        r.Setlongest_cluster(s.longest);
        r.Setminimum_cluster_frequency(s.min_freq);
        // This limit and the working percentage are the same in each computation, so differences
        // between results come from the fields of TSettings.
        r.Setminimum_load_frequency(1);
        r.Setcluster_max_working_percent(100);
        r.Setcluster_boundary_level(s.level);
        r.Setprocess_all_words(s.all_words);
        r.Setclusters_per_text(s.per_text);
        r.Setmax_seconds_per_word(s.max_seconds);
    }
    // Turns type numbers into the words of the index, joined by single spaces. CountedFromTheTexts
    // joins its words the same way, which the comparison of the two sets needs.
    UnicodeString Text(const TTypeRecArray& types) {
        UnicodeString out;
        for (uint32_t t : types) {
            if (!out.empty())
                out += u' ';
            out += fHandler->PointerFromWordType(t)->w;
        }
        return out;
    }
    // The clusters of a computation, which must succeed.
    Clusters Compute(const TSettings& s, std::vector<UnicodeString> chosen = {}) {
        Apply(s);
        // Set even when no words are chosen, so that a list left by an earlier computation on the
        // same object is replaced.
        fClusters->ItemsToProcess = std::move(chosen);
        Clusters out;
        fDone = 0;
        // The function refers to locals of Compute, so it is valid only until Compute returns.
        // Each Compute puts in a new one; don't run ComputeClusters on fClusters afterwards with
        // this one still in place.
        fClusters->fOnClusterAddToWordlist = [&](TIndexHandler* sender, const TIndexTypeRec* base, float,
                                                 const TNeighbourRec& rec, int32_t number, int32_t out_of,
                                                 int32_t file_number, int32_t n_files) {
            EXPECT_EQ(sender, fHandler.get());
            EXPECT_GE(number, 1);
            EXPECT_LE(number, out_of);
            // The last argument is the number of trees: one per statistics row when counting per
            // text, otherwise one.
            EXPECT_EQ(n_files, s.per_text ? fStats->Count() : 1);
            // The insertion fails only for a row equal in all its fields. The same words with
            // another frequency go in as an extra row and are caught when the test compares the
            // sets.
            const bool added =
                out.insert({base->w, Text(rec.neighbours), rec.freq, rec.neighbour_n_files, file_number})
                    .second;
            EXPECT_TRUE(added) << "handed over twice: " << UnicodeToUTF8(Text(rec.neighbours));
        };
        fClusters->fOnClustersDoneFindPhrases = [&](TIndexHandler* sender) {
            EXPECT_EQ(sender, fHandler.get());
            ++fDone;
        };
        EXPECT_TRUE(fClusters->ComputeClusters()) << UnicodeToUTF8(fClusters->LastError());
        // The closing event must come exactly once for a computation that succeeds, and it is
        // counted from the reset above.
        EXPECT_EQ(fDone, 1);
        EXPECT_TRUE(fClusters->ClustersComputed);
        return out;
    }

    // The statistics are declared before the clusters object, so they are destroyed after it and
    // outlive the pointer it was given.
    std::unique_ptr<TQBStatsList> fStats;
    std::unique_ptr<TIndexClusters> fClusters;
    int32_t fDone = 0;
};

// A type tree changed since the computation last walked it is read again from the type file: the
// clusters are the index's, not those of the tree as it was left.
TEST_F(IndexClustersTest, AChangedTypeTreeIsReadAgainBeforeTheClusters) {
    Make({MarkedWords("a b c a b c"), MarkedWords("b c a b")});
    TSettings s;
    const Clusters before = Compute(s);
    ASSERT_FALSE(before.empty());
    const int64_t c = fHandler->TypeOfWord(u"c");
    ASSERT_GE(c, 0);
    // Emptying the slot of c leaves a hole in the tree in memory, while the index files stay as
    // they were. The repeated computation has to restore the word, since Text looks it up for each
    // cluster that contains it.
    fHandler->TypeIndexTree.Records()[static_cast<size_t>(c)].reset();
    EXPECT_EQ(Compute(s), before);
    ASSERT_NE(fHandler->PointerFromWordType(static_cast<uint32_t>(c)), nullptr);
}

TEST_F(IndexClustersTest, TheClustersOfABCByBaseLevelAndChosenWords) {
    struct TCase {
        const char* name;
        const char* text;
        TSettings settings;
        std::vector<UnicodeString> chosen;
        Clusters clusters;
    };
    TSettings all;
    TSettings only_b = all;
    only_b.all_words = false;
    TSettings sentences = all;
    sentences.level = 2;
    // A row such as a, a b, 1, 1, 0 reads: base a, words a b, met once, in one text, from the
    // single tree. In the marked texts a full stop ends a sentence, a slash ends a paragraph, and
    // a comma is a mark that is neither.
    const TCase cases[] = {
        // With every word a base, each cluster is met at its first word.
        {"all words",
         "a b c",
         all,
         {},
         {{u"a", u"a b", 1, 1, 0}, {u"a", u"a b c", 1, 1, 0}, {u"b", u"b c", 1, 1, 0}}},
        // Base b alone: the windows from a and from b; "a b" ends on the base and is found too.
        {"b chosen",
         "a b c",
         only_b,
         {u"b"},
         {{u"b", u"a b", 1, 1, 0}, {u"b", u"a b c", 1, 1, 0}, {u"b", u"b c", 1, 1, 0}}},
        // A sentence ends after b: a b may end there, a b c and b c would run across.
        {"sentence after b", "a b. c", sentences, {}, {{u"a", u"a b", 1, 1, 0}}},
        {"sentence, level 0",
         "a b. c",
         all,
         {},
         {{u"a", u"a b", 1, 1, 0}, {u"a", u"a b c", 1, 1, 0}, {u"b", u"b c", 1, 1, 0}}},
        // Level 1 takes punctuation, level 2 does not; level 3 takes paragraphs only.
        {"comma, level 1",
         "a b, c",
         [] {
             TSettings s;
             s.level = 1;
             return s;
         }(),
         {},
         {{u"a", u"a b", 1, 1, 0}}},
        {"comma, level 2",
         "a b, c",
         sentences,
         {},
         {{u"a", u"a b", 1, 1, 0}, {u"a", u"a b c", 1, 1, 0}, {u"b", u"b c", 1, 1, 0}}},
        {"paragraph, level 2", "a b/ c", sentences, {}, {{u"a", u"a b", 1, 1, 0}}},
        {"sentence, level 3",
         "a b. c",
         [] {
             TSettings s;
             s.level = 3;
             return s;
         }(),
         {},
         {{u"a", u"a b", 1, 1, 0}, {u"a", u"a b c", 1, 1, 0}, {u"b", u"b c", 1, 1, 0}}},
        // A base twice in one cluster: the place is counted once.
        {"b twice",
         "b x b",
         [] {
             TSettings s;
             s.all_words = false;
             return s;
         }(),
         {u"b"},
         {{u"b", u"b x", 1, 1, 0}, {u"b", u"b x b", 1, 1, 0}, {u"b", u"x b", 1, 1, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new index is built for each case, so no counts or type numbers carry over from the one
        // before.
        Make({MarkedWords(c.text)});
        EXPECT_EQ(Compute(c.settings, c.chosen), c.clusters);
    }
}

TEST_F(IndexClustersTest, NoClusterJoinsTwoTextsAndTheFileEndEndsAWindow) {
    // The file holds a b c d e in a row, so b c would appear if texts were joined. Boundary level
    // 0 is in force here: the end of a text stops a window even when no unit ends are asked for.
    Make({MarkedWords("a b"), MarkedWords("c d e")});
    TSettings s;
    s.longest = 4;
    EXPECT_EQ(Compute(s), (Clusters{{u"a", u"a b", 1, 1, 0},
                                    {u"c", u"c d", 1, 1, 0},
                                    {u"c", u"c d e", 1, 1, 0},
                                    {u"d", u"d e", 1, 1, 0}}));
    // The longest length possible, far beyond the file's end.
    s.longest = kMaxClusterLength;
    // Even at the maximum length the five words give the same four clusters: one from the first
    // text and three from the second.
    EXPECT_EQ(Compute(s).size(), 4u);
}

TEST_F(IndexClustersTest, PerTextTreesCountEachTextAloneWithTheTextNumberFromOne) {
    Make({MarkedWords("x y z"), MarkedWords("x y"), MarkedWords("q x y")});
    TSettings s;
    s.longest = 2;
    s.all_words = false;
    // One tree for the index: the text count of x y is 3, handed over with file number 0.
    EXPECT_EQ(Compute(s, {u"x"}), (Clusters{{u"x", u"q x", 1, 1, 0}, {u"x", u"x y", 3, 3, 0}}));
    // Each text now has a tree of its own, so x y is handed over three times with frequency 1
    // instead of once with 3. The number of texts is 1 in each row, and the file number tells them
    // apart.
    s.per_text = true;
    EXPECT_EQ(Compute(s, {u"x"}), (Clusters{{u"x", u"x y", 1, 1, 1},
                                            {u"x", u"x y", 1, 1, 2},
                                            {u"x", u"q x", 1, 1, 3},
                                            {u"x", u"x y", 1, 1, 3}}));
    // The minimum frequency applies in each tree.
    s.min_freq = 2;
    EXPECT_TRUE(Compute(s, {u"x"}).empty());
    s.per_text = false;
    EXPECT_EQ(Compute(s, {u"x"}), (Clusters{{u"x", u"x y", 3, 3, 0}}));
    // The highest frequency is that of x y over the three texts.
    EXPECT_EQ(fClusters->MostFrequentCluster(), 3);
}

TEST_F(IndexClustersTest, TheTimeLimitEndsABaseAndKeepsWhatItCounted) {
    // a occurs 4 times; the clock moves a second at each look.
    Make({MarkedWords("a b a b a b a b")});
    TSettings s;
    s.longest = 2;
    s.all_words = false;
    EXPECT_EQ(Compute(s, {u"a"}), (Clusters{{u"a", u"a b", 4, 1, 0}, {u"a", u"b a", 3, 1, 0}}));
    double now = 0;
    // Each call returns the present value and then adds one, so the looks at the clock give 0, 1,
    // 2, 3 and so on. The limit can be tested without waiting, and the result is the same on each
    // run.
    fClusters->Clock = [&now] { return now++; };
    // The first two occurrences of a are at places 0 and 2. The first gives a b; the second gives
    // b a before it and a b after it. That makes a b 2 and b a 1, and the computation still counts
    // as successful.
    s.max_seconds = 2;
    // Noted at 0; occurrences looked at 1 and 2 are within the limit, the third at 3 is not.
    EXPECT_EQ(Compute(s, {u"a"}), (Clusters{{u"a", u"a b", 2, 1, 0}, {u"a", u"b a", 1, 1, 0}}));
}

TEST_F(IndexClustersTest, LengthsOutsideTheirRangesAndMissingTextsAreRefusedNamingTheIndex) {
    // Two texts but one statistics row, which the last case needs. The other cases fail on their
    // lengths and don't reach that point.
    Make({MarkedWords("a b c"), MarkedWords("d e")}, 1);
    struct TCase {
        int32_t shortest, longest;
        bool per_text;
        const char* says;
    };
    // The maximum is 102, so 103 is the first length refused. A shortest length of 4 is in range
    // by itself, but is refused because it exceeds the longest of 3.
    const TCase cases[] = {
        {2, kMaxClusterLength + 1, false, "longest cluster of 103"},
        {1, 0, false, "longest cluster of 0"},
        {0, 3, false, "shortest cluster of 0"},
        {4, 3, false, "shortest cluster of 4"},
        // Text 2 has no statistics row.
        {2, 3, true, "AddNGram cluster problem"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.says);
        TSettings s;
        s.shortest = c.shortest;
        s.longest = c.longest;
        s.per_text = c.per_text;
        Apply(s);
        int32_t done = 0;
        // Counts the closing event, which a refused computation must not raise; a listener could
        // otherwise take the missing clusters for a finished result.
        fClusters->fOnClustersDoneFindPhrases = [&done](TIndexHandler*) { ++done; };
        EXPECT_FALSE(fClusters->ComputeClusters());
        EXPECT_FALSE(fClusters->ClustersComputed);
        EXPECT_EQ(done, 0);
        const std::string error = UnicodeToUTF8(fClusters->LastError());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The message has to name the index by its token file, whichever setting was refused.
        EXPECT_NE(error.find("c.tokens"), std::string::npos) << error;
    }
    // Per text without any statistics.
    TIndexClusters no_stats(*fHandler, nullptr);
    TSettings s;
    // Counting per text needs to know the texts from the statistics, so the null pointer is
    // refused here; with a single tree it isn't asked for.
    s.per_text = true;
    Apply(s);
    EXPECT_FALSE(no_stats.ComputeClusters());
    EXPECT_NE(UnicodeToUTF8(no_stats.LastError()).find("statistics"), std::string::npos);
}

// The clusters of generated texts, counted from the texts themselves: every place of a sequence of
// M to L words that holds a base (that starts with it, when every word is a base) and whose first
// n - 1 words close no unit.
Clusters CountedFromTheTexts(const std::vector<TIndexText>& texts, const TSettings& s,
                             const std::set<UnicodeString>& chosen) {
    struct TCount {
        int32_t freq = 0;
        // A set, so that a cluster met several times in one text adds that text once.
        std::set<int32_t> texts;
    };
    // The key is base, words and tree number. The tree number is 0 for the whole index, or the
    // text number from 1, which keeps the counts of different texts apart.
    std::map<std::tuple<UnicodeString, UnicodeString, int32_t>, TCount> counts;
    auto closes = [&s](const TIndexText& text, size_t i) {
        // The last word of a text closes a unit at any level, whatever its marks.
        if (i + 1 == text.size())
            return true;
        const uint8_t f = text[i].feature;
        // Level 1 accepts any mark, so a comma counts there. Levels 2 and 3 test single bits,
        // because one word may carry several marks at once.
        switch (s.level) {
        case 1:
            return f != 0;
        case 2:
            return (f & (kSentence | kParagraph)) != 0;
        case 3:
            return (f & kParagraph) != 0;
        default:
            return false;
        }
    };
    // The chosen words are the bases unless every word is one; then the words of the texts are
    // added. The index isn't consulted, which keeps this count independent of it.
    std::set<UnicodeString> bases = chosen;
    if (s.all_words)
        for (const TIndexText& text : texts)
            for (const TIndexWord& w : text)
                bases.insert(w.w);
    for (size_t k = 0; k < texts.size(); ++k) {
        const TIndexText& text = texts[k];
        for (size_t p = 0; p < text.size(); ++p)
            for (int32_t n = s.shortest; n <= s.longest && p + static_cast<size_t>(n) <= text.size(); ++n) {
                bool crosses = false;
                // The last word of the window is left out: a unit may end there without being
                // crossed. For three words from place 0, words 0 and 1 are checked, so with "a b.
                // c" a b is kept and a b c is dropped.
                for (size_t i = p; i + 1 < p + static_cast<size_t>(n); ++i)
                    crosses = crosses || closes(text, i);
                if (crosses)
                    continue;
                UnicodeString words;
                std::set<UnicodeString> held;
                for (size_t i = p; i < p + static_cast<size_t>(n); ++i) {
                    words += (words.empty() ? u"" : u" ") + text[i].w;
                    // A set again, so a base that occurs twice in the window, as b does in b x b,
                    // counts this place once.
                    held.insert(text[i].w);
                }
                for (const UnicodeString& base : bases) {
                    // With every word a base, a window belongs to its first word alone; counting
                    // it for each word it holds would repeat the same words under several bases.
                    if (s.all_words ? text[p].w != base : !held.contains(base))
                        continue;
                    TCount& c = counts[{base, words, s.per_text ? static_cast<int32_t>(k + 1) : 0}];
                    ++c.freq;
                    c.texts.insert(static_cast<int32_t>(k));
                }
            }
    }
    // The minimum frequency is applied to each key, and so within each text when counting per
    // text: a cluster found once in each of three texts fails a minimum of 2.
    Clusters out;
    for (const auto& [key, c] : counts)
        if (c.freq >= s.min_freq)
            out.insert({std::get<0>(key), std::get<1>(key), c.freq, static_cast<int32_t>(c.texts.size()),
                        std::get<2>(key)});
    return out;
}

TEST_F(IndexClustersTest, ClustersOfGeneratedTextsEqualAnIndependentCount) {
    const std::vector<TIndexText> texts = testing_support::GeneratedTexts(84, 4, 5, 20, 30, 20);
    Make(texts);
    // The loops give 2 x 2 x 4 x 2 = 32 combinations of settings on one index, so they also show
    // that a computation isn't disturbed by the one before it.
    for (bool all_words : {true, false})
        for (bool per_text : {false, true})
            for (uint8_t level : {0, 1, 2, 3})
                for (int32_t min_freq : {1, 3}) {
                    TSettings s;
                    s.shortest = 2;
                    s.longest = 4;
                    s.all_words = all_words;
                    s.per_text = per_text;
                    s.level = level;
                    s.min_freq = min_freq;
                    SCOPED_TRACE(::testing::Message() << "all " << all_words << " per text " << per_text
                                                      << " level " << int(level) << " min " << min_freq);
                    const std::set<UnicodeString> chosen = {u"b", u"d"};
                    const Clusters expected =
                        CountedFromTheTexts(texts, s, all_words ? std::set<UnicodeString>{} : chosen);
                    // Without this, two empty sets would agree and a combination would prove
                    // nothing.
                    ASSERT_FALSE(expected.empty());
                    // The chosen words are passed even when every word is a base, while the
                    // expected count is made without them. ItemsToProcess must therefore be
                    // ignored in that case.
                    EXPECT_EQ(Compute(s, std::vector<UnicodeString>(chosen.begin(), chosen.end())), expected);
                }
}

// The flat table counts and orders a stream of sequences as neighbour trees do, one per tree
// number: the same clusters, frequencies, texts and last texts, in the same order, and the same
// highest frequency; a table cleared and used again forgets what it held. The sequences share
// prefixes and reach type numbers whose top bit is set, so that order and hashing both show.
TEST(ClusterTableTest, CountsAndOrdersSequencesAsNeighbourTreesDo) {
    // A fixed seed, with remainders taken straight from the generator, gives the same sequences on
    // each run and each standard library, so a failure can be repeated.
    std::mt19937 random(841);
    // The values on both sides of the top bit show how types are ordered. Compared as signed
    // numbers, 0x80000000 would come before 0; as unsigned ones it comes after 0x7FFFFFFF.
    const uint32_t types[] = {0, 1, 2, 3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE};
    // One table serves all the rounds, while the trees are made new in each. Anything Clear left
    // behind would show as a difference from the second round on.
    TClusterTable table;
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        constexpr uint32_t kTrees = 3;
        const int32_t min_freq = round + 1;
        std::vector<std::unique_ptr<TNeighbourTree>> trees;
        for (uint32_t i = 0; i < kTrees; ++i)
            trees.push_back(std::make_unique<TNeighbourTree>(min_freq, 5, 1));
        table.Clear();
        for (int32_t k = 0; k < 3000; ++k) {
            const uint32_t tree = static_cast<uint32_t>(random() % kTrees);
            const int32_t n = 1 + static_cast<int32_t>(random() % 5);
            const int32_t file = 1 + static_cast<int32_t>(random() % 4);
            std::vector<uint32_t> seq;
            // The hash starts from the tree number and takes in the types in order. It must cover
            // exactly the tree and types passed to Add, since the table receives it ready made.
            uint64_t hash = TClusterTable::Start(tree);
            for (int32_t i = 0; i < n; ++i) {
                // The first round draws from two types, which allows 2 + 4 + 8 + 16 + 32 = 62
                // sequences per tree, or 186 in all, so 3000 additions repeat them heavily. The
                // later rounds use seven types, giving many rare sequences and more growth.
                seq.push_back(types[random() % (round == 0 ? 2 : std::size(types))]);
                hash = TClusterTable::Extend(hash, seq.back());
            }
            table.Add(tree, seq.data(), n, hash, file);
            // The same sequence goes to the neighbour tree of the same number, which takes
            // ownership of the record.
            auto rec = std::make_unique<TNeighbourRec>();
            rec->neighbours = seq;
            rec->file_number = file;
            (void)trees[tree]->AddNeighbourRec(std::move(rec));
        }
        using Row = std::tuple<uint32_t, TTypeRecArray, int32_t, int32_t, int32_t>;
        std::vector<Row> expected;
        int32_t most = 0;
        for (uint32_t i = 0; i < kTrees; ++i) {
            // The clusters are gathered before the highest frequency and the list are read. The
            // trees are taken in number order, so the table too must hand over its rows tree by
            // tree.
            trees[i]->GatherClusters();
            most = std::max(most, trees[i]->most_frequent_cluster);
            for (const TNeighbourRec* c : trees[i]->identical_neighbour_Rec_lists)
                expected.emplace_back(i, c->neighbours, c->freq, c->neighbour_n_files, c->file_number);
        }
        std::vector<Row> walked;
        table.Walk(min_freq, [&walked](uint32_t tree, const TNeighbourRec& c) {
            walked.emplace_back(tree, c.neighbours, c.freq, c.neighbour_n_files, c.file_number);
        });
        ASSERT_FALSE(expected.empty());
        // These are vectors, not sets, so the order of the rows is compared along with their
        // contents.
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(table.MostFrequent(), most);
    }
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.MostFrequent(), 0);
}

TEST(IndexClustersDocument, ClustersReachTheDocumentsListOfTheirText) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "corpus.idx";
    {
        // The block closes the handler and its statistics before the document opens the index
        // under the same base name.
        TQBStatsList stats(EntriesClassOf<TStatsEntry>(), CurrentSignature(0));
        TIndexHandler h(ifo_make_new, UnicodeFromPath(base), &stats);
        ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
        ASSERT_TRUE(h.ReadyToStartComputing());
        FeedTexts(h, {MarkedWords("the cat sat"), MarkedWords("the dog sat the dog")});
        // The rows are added in the order the texts were fed, so alpha.txt is text 1 and beta.txt
        // is text 2; the per-text counts rely on that match.
        for (const char16_t* name : {u"/corpus/alpha.txt", u"/corpus/beta.txt"}) {
            one_text_stats_rec rec;
            rec.filename = name;
            stats.Add(std::make_unique<TStatsEntry>(rec, stats, false));
        }
        ASSERT_TRUE(h.ProcessAfterWordHandling({}, TQuillBenchStringlist{})) << UnicodeToUTF8(h.LastError());
    }
    T_WholeWordlistHolder doc(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                              kWordListType, false, false, nullptr, nullptr);
    ASSERT_TRUE(doc.OpenAnIndexAndLoadWords(UnicodeFromPath(base))) << UnicodeToUTF8(doc.LastError());
    // These are the settings of the document's own handler. Both the document and the clusters
    // object below work from them, so they are set before the lists are made.
    TIndexHandler& index = *doc.IndexHandler();
    wordlist_index_settings_rec& s = index.IndexSettings;
    s.Setshortest_cluster(2);
    s.Setlongest_cluster(2);
    s.Setminimum_cluster_frequency(1);
    s.Setminimum_load_frequency(1);
    s.Setcluster_max_working_percent(100);
    s.Setprocess_all_words(true);
    s.Setclusters_per_text(true);
    doc.phrase_frames_wanted = false;
    doc.SetupTempWordlists();
    // One list per text, as the settings ask. This is an assertion because the lists are indexed
    // directly further down.
    ASSERT_EQ(doc.temp_cluster_wordlists.size(), 2u);
    TIndexClusters clusters(index, &doc.StatsList());
    // The event is passed on unchanged. The file number counts from 1 while the lists count from
    // 0, so the clusters of text 1 end up in list 0.
    clusters.fOnClusterAddToWordlist = [&doc](TIndexHandler* sender, const TIndexTypeRec* b, float percent,
                                              const TNeighbourRec& rec, int32_t number, int32_t out_of,
                                              int32_t file_number, int32_t n_files) {
        doc.ClusterAddToWordlist(sender, b, percent, rec, number, out_of, file_number, n_files);
    };
    ASSERT_TRUE(clusters.ComputeClusters()) << UnicodeToUTF8(clusters.LastError());
    auto rows = [](const TQBWordList& list) {
        std::map<UnicodeString, int32_t> out;
        for (int32_t i = 0; i < list.Count(); ++i)
            out[list.WordEntry(i)->Data().w] = list.WordEntry(i)->Data().f;
        return out;
    };
    EXPECT_EQ(rows(*doc.temp_cluster_wordlists[0]),
              (std::map<UnicodeString, int32_t>{{u"cat sat", 1}, {u"the cat", 1}}));
    // The second text reads the dog sat the dog, so the dog is met twice and the other two pairs
    // once. Nothing from the first text may appear here.
    EXPECT_EQ(rows(*doc.temp_cluster_wordlists[1]),
              (std::map<UnicodeString, int32_t>{{u"dog sat", 1}, {u"sat the", 1}, {u"the dog", 2}}));
}

TEST_F(IndexClustersTest, TheTokenReaderGivesTheStreamsRecordsClampedToTheFile) {
    Make({MarkedWords("a b c d e f"), MarkedWords("g h i")});
    TTokenRecordsReader reader(*fHandler);
    ASSERT_TRUE(reader.Mapped());
    TTokenFileStream& stream = *fHandler->TokenFile();
    ASSERT_EQ(reader.Count(), 9);
    // The places run from one before the first record to one past the end position, and the
    // lengths from none to more than a block, so each way of clamping is met.
    for (int32_t at = -1; at <= 10; ++at)
        for (int32_t n : {0, 1, 3, 9, kTokenRecBlock + 5}) {
            SCOPED_TRACE(::testing::Message() << at << " " << n);
            TTokensFileRecArray mapped;
            const int32_t got = reader.Read(at, n, mapped);
            // The count is the smallest of the request, the records left and the block size. At
            // place 7 with 3 asked for, 9 - 7 = 2 records come back; a place outside the file
            // gives 0.
            const int32_t expected = at < 0 || at >= 9 ? 0 : std::min({n, 9 - at, kTokenRecBlock});
            ASSERT_EQ(got, expected);
            if (got == 0)
                continue;
            TTokensFileRecArray read;
            // The stream is asked for exactly the number the reader gave, so the two arrays can be
            // compared record by record.
            ASSERT_TRUE(stream.ReadSeveralTextOrderRecs(at, got, read));
            for (int32_t i = 0; i < got; ++i)
                EXPECT_EQ(mapped[static_cast<size_t>(i)], read[static_cast<size_t>(i)]) << i;
        }
}

} // namespace
} // namespace phrasel
