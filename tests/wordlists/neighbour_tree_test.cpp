// Tests of the cluster tree, the gapped-sequence generator and the phrase-frame tree.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tests/wordlists/wordlist_test_support.h"
#include "wordlists/neighbour_tree.h"

namespace phrasel {
namespace {

// Checks how runs of words, here stood for by small numbers, are compared, cut into frames with
// one open slot, and counted. The first tests call the comparison, the generator and the cluster
// tree directly. The fixture follows a longer path: Record makes a list entry and its cluster,
// fRecorded takes both, and Frames builds a new tree from them and collects what it reports.
// Results are compared as whole vectors, so their order counts too.
constexpr uint32_t a = 1, b = 2, c = 3, d = 4, e = 5;
// The slot's number is greater than b's, which puts a b * before a * c where frames are listed in
// order.
constexpr uint32_t X = kOpenSlot;

std::unique_ptr<TNeighbourRec> Cluster(TTypeRecArray types, int32_t text) {
    auto rec = std::make_unique<TNeighbourRec>();
    rec->neighbours = std::move(types);
    rec->file_number = text;
    return rec;
}

TEST(TypeRecArrays, AreOrderedByLengthThenByElementsAsUnsigned) {
    struct TCase {
        TTypeRecArray x, y;
        int32_t expected;
    };
    const TCase cases[] = {
        {{a, b}, {a, b}, 0},     {{e, e}, {a, a, a}, -1}, // the shorter is the smaller whatever its elements
        {{a, b, c}, {a, b}, 1},  {{a, b}, {a, c}, -1},
        {{0xFFFFFFFFu}, {1}, 1}, // unsigned: the high bit makes no negative number
        {{a, X}, {a, b}, 1},     // the open slot is a number like any other
        {{}, {a}, -1},
    };
    for (const TCase& t : cases) {
        EXPECT_EQ(CompareTypeRecArrays(t.x, t.y), t.expected);
        // Swapping the sides must turn the result round exactly: e e against a a a gives -1, so a
        // a a against e e gives 1.
        EXPECT_EQ(CompareTypeRecArrays(t.y, t.x), -t.expected);
    }
}

TEST(GappedComb, GivesTheFramesOfEachWindowLongestFirst) {
    struct TCase {
        TTypeRecArray pattern;
        std::vector<TTypeRecArray> frames;
    };
    // Within a length the slot's place goes first and the window's start second. For a b c d the
    // one window of four gives three frames, then the two windows of three give a * c and b * d,
    // then a b * and b c *: seven in all.
    const TCase cases[] = {
        {{}, {}},
        {{a, b}, {}},
        {{a, b, c}, {{a, X, c}, {a, b, X}}},
        {{a, b, c, d},
         {{a, X, c, d}, {a, b, X, d}, {a, b, c, X}, {a, X, c}, {b, X, d}, {a, b, X}, {b, c, X}}},
    };
    TGappedComb comb;
    for (const TCase& t : cases) {
        // One generator serves all the cases, so Generate has to replace the frames of the pattern
        // before.
        comb.Generate(t.pattern);
        EXPECT_EQ(comb.combis, t.frames) << "pattern of " << t.pattern.size();
    }
    // Each frame keeps its first word: the open slot never starts a window.
    comb.Generate({a, b, c, d, e, a});
    for (const TTypeRecArray& frame : comb.combis) {
        ASSERT_GE(frame.size(), 3u);
        EXPECT_NE(frame.front(), X);
    }
}

TEST(NeighbourTree, CountsFrequencyAlwaysAndTextsOnlyWhenTheTextChanges) {
    // Minimum frequency 2, longest cluster 3 words, shortest 2.
    TNeighbourTree tree(2, 3, 2);
    // True means a cluster new to the tree, false one that only raised the counts of a record
    // already there.
    EXPECT_TRUE(tree.AddNeighbourRec(Cluster({a, b}, 1)));
    EXPECT_FALSE(tree.AddNeighbourRec(Cluster({a, b}, 1))); // same text: frequency only
    EXPECT_FALSE(tree.AddNeighbourRec(Cluster({a, b}, 2))); // another text: and a text more
    EXPECT_FALSE(tree.AddNeighbourRec(Cluster({a, b}, 2)));
    EXPECT_TRUE(tree.AddNeighbourRec(Cluster({a, b, c}, 1)));
    EXPECT_TRUE(tree.AddNeighbourRec(Cluster({b, c}, 3)));
    EXPECT_FALSE(tree.AddNeighbourRec(Cluster({b, c}, 3)));

    tree.GatherClusters();
    ASSERT_EQ(tree.identical_neighbour_Rec_lists.size(), 2u); // a b c is below the minimum
    const TNeighbourRec& ab = *tree.identical_neighbour_Rec_lists[0];
    const TNeighbourRec& bc = *tree.identical_neighbour_Rec_lists[1];
    EXPECT_EQ(ab.neighbours, (TTypeRecArray{a, b}));
    EXPECT_EQ(ab.freq, 4);
    EXPECT_EQ(ab.neighbour_n_files, 2);
    // The kept record takes the number of the last text added, so the second a b of text 2 raises
    // freq to 4 but leaves the texts at 2.
    EXPECT_EQ(ab.file_number, 2);
    EXPECT_EQ(bc.neighbours, (TTypeRecArray{b, c}));
    EXPECT_EQ(bc.freq, 2);
    EXPECT_EQ(bc.neighbour_n_files, 1);
    EXPECT_EQ(tree.most_frequent_cluster, 4);

    // Walking again gathers the same clusters, not twice as many.
    tree.GatherClusters();
    EXPECT_EQ(tree.identical_neighbour_Rec_lists.size(), 2u);
}

// Frames of recorded clusters as (pattern, frequency, linked entries' words).
struct TFrame {
    TTypeRecArray pattern;
    int64_t frequency;
    std::vector<UnicodeString> clusters;
    bool operator==(const TFrame&) const = default;
};

class PhraseFrames : public ::testing::Test {
protected:
    PhraseFrames() : fList(testing_support::MakeWordList()) {}

    // The list and fRecorded get the same entry, through which a frame can later name its
    // clusters.
    void Record(TTypeRecArray types, int32_t freq, UnicodeString word) {
        TWordlist_entry_rec rec;
        rec.w = std::move(word);
        rec.f = freq;
        TQBEntryRef entry(std::make_unique<TWordlistEntry>(fList.get(), true, std::move(rec)));
        fList->Add(entry);
        TNeighbourRec cluster;
        cluster.neighbours = std::move(types);
        cluster.freq = freq;
        fRecorded.AddANeighbourRec(entry, cluster);
    }

    std::vector<TFrame> Frames() {
        std::vector<TFrame> frames;
        // The lambda fills the local vector by reference, so the tree has to report before this
        // method returns.
        auto tree = fRecorded.PhraseFrames([&](const TNeighbourPatternRec& frame) {
            TFrame f{frame.neighbour_pattern, frame.frequency, {}};
            for (const TQBEntryRef& entry : frame.linked_WL_entries)
                f.clusters.push_back(UnicodeString(entry->ThisListsMainWord()));
            frames.push_back(std::move(f));
        });
        tree->ReportFrames();
        return frames;
    }

    std::unique_ptr<TQBWordList> fList;
    TNeighbourRecList fRecorded;
};

TEST_F(PhraseFrames, ASharedFrameSumsItsClustersAndASingleClusterFrameIsNotListed) {
    // a b c gives a * c and a b *, a d c gives a * c and a d *. Only a * c has two clusters, and 5
    // + 3 = 8.
    Record({a, b, c}, 5, u"a b c");
    Record({a, d, c}, 3, u"a d c");
    EXPECT_EQ(fRecorded.shortest_inserted, 3u);
    EXPECT_EQ(fRecorded.longest_inserted, 3u);
    EXPECT_EQ(fRecorded.lowest_inserted, a);
    // The bounds are those of the first words: c and d are higher but stand later in their
    // clusters.
    EXPECT_EQ(fRecorded.highest_inserted, a);
    EXPECT_EQ(Frames(), (std::vector<TFrame>{{{a, X, c}, 8, {u"a b c", u"a d c"}}}));
}

TEST_F(PhraseFrames, FramesOfLongerClustersAreSharedAtEveryLengthAndFilteredByFrequency) {
    Record({a, b, c, d}, 2, u"a b c d");
    Record({a, e, c, d}, 2, u"a e c d");
    Record({a, b, e}, 1, u"a b e");
    // a * c and a * c d come from both four-word clusters; a b * from a b c d and a b e.
    fRecorded.min_freq = 4;
    // Both frames sum to 2 + 2 = 4; a b * has only 2 + 1 = 3 and falls below the minimum.
    EXPECT_EQ(Frames(), (std::vector<TFrame>{{{a, X, c}, 4, {u"a b c d", u"a e c d"}},
                                             {{a, X, c, d}, 4, {u"a b c d", u"a e c d"}}}));
    fRecorded.min_freq = 3;
    EXPECT_EQ(Frames(), (std::vector<TFrame>{{{a, b, X}, 3, {u"a b c d", u"a b e"}},
                                             {{a, X, c}, 4, {u"a b c d", u"a e c d"}},
                                             {{a, X, c, d}, 4, {u"a b c d", u"a e c d"}}}));
}

TEST_F(PhraseFrames, AFrameOneClusterGivesTwiceIsStillTheFrameOfOneCluster) {
    // Two windows of this cluster give a * a, yet it is linked once and its frequency added once:
    // with a b a the sum is 4 + 1 = 5, not 9.
    Record({a, a, a, a}, 4, u"a a a a");
    EXPECT_TRUE(Frames().empty());
    Record({a, b, a}, 1, u"a b a");
    EXPECT_EQ(Frames(), (std::vector<TFrame>{{{a, X, a}, 5, {u"a a a a", u"a b a"}}}));
}

TEST_F(PhraseFrames, ClearingForgetsTheClustersAndTheBounds) {
    Record({c, a, b}, 1, u"c a b");
    fRecorded.Clear();
    EXPECT_TRUE(fRecorded.empty());
    // The low bounds go back to the highest number and the high ones to 0, so that the next
    // cluster recorded can set both.
    EXPECT_EQ(fRecorded.lowest_inserted, UINT32_MAX);
    EXPECT_EQ(fRecorded.shortest_inserted, UINT32_MAX);
    EXPECT_EQ(fRecorded.highest_inserted, 0u);
    EXPECT_EQ(fRecorded.longest_inserted, 0u);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(PhraseFrames, FramesKeepTheirClustersAliveWhenTheListDropsThem) {
    Record({a, b, c}, 2, u"a b c");
    Record({a, d, c}, 2, u"a d c");
    fList->ClearButNotGridHeadings();
    fList.reset();
    ASSERT_EQ(Frames().size(), 1u); // the words are read from the entries the frames hold
}

} // namespace
} // namespace phrasel
