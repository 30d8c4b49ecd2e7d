// Tests of the key-word links and clusters: the span bounds, the cluster texts, strength and
// min_links removal, links stored as plot rows, the refusals, a stop, and the link stream.

#include "wordlists/keyword_links.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings_library.h"
#include "tests/wordlists/keyword_plot_test_support.h"

namespace phrasel {
namespace {

// Runs ComputeAllLinks on small plot lists with hand-placed hit positions, and checks the link
// rows, the clusters, the plot rows' link counts and the settings record afterwards. The link
// limits travel through the settings library: LinkSettings stores them there, and a run is
// expected to bring them into fSettings. SetUp marks the plots as computed, since a run without
// that flag is refused. Compute passes the same lists and record on each call, so a test can run
// twice and see what a second run replaces or leaves. The stream test skips the computation and
// adds its entries by hand.
class TKeywordLinksTest : public testing::TKeywordPlotTest {
protected:
    void SetUp() override {
        TKeywordPlotTest::SetUp();
        // The plot list has to exist before the link list, which is given a pointer to it.
        fPlots = NewPlotList();
        fLinks = std::make_unique<TKWLinkList>(fPlots.get(), 1252, 0x0409);
        fLinks->SetGridHeadings(MakeDefaultGridHeaderList(kKWLinkListType));
        fClusters = std::make_unique<TKWClusterList>(1252, 0x0409);
        fClusters->SetGridHeadings(MakeDefaultGridHeaderList(kKWClusterListType));
        fSettings.Setplots_computed(true);
        LinkSettings(1, 5);
    }
    void TearDown() override {
        // Takes away the hook a test may have set, so that its stop request cannot reach the tests
        // that follow.
        SetYieldHook({});
        TKeywordPlotTest::TearDown();
    }
    // The settings library's link settings.
    static void LinkSettings(int32_t min_span, int32_t max_span, int32_t min_strength = 1, int32_t min_links = 0,
                             int32_t max_hits = 1000, int32_t min_cluster_frequency = 1) {
        // Reads the whole record first and writes it back with six fields changed, so the other
        // key-words settings keep their values. The defaults cut nothing: strength 1, no minimum
        // of links, cluster frequency 1.
        QB_keywords_settings_type32 s;
        GetKeywordsSettings(s);
        s.Setmin_link_span(min_span);
        s.Setmax_link_span(max_span);
        s.Setmin_link_strength(min_strength);
        s.Setmin_links(min_links);
        s.Setmax_link_hits(max_hits);
        s.Setmin_cluster_frequency(min_cluster_frequency);
        SetKeywordsSettings(s);
    }
    bool Compute() { return ComputeAllLinks(fSettings, *fPlots, *fLinks, *fClusters); }
    std::vector<UnicodeString> Clusters() const {
        std::vector<UnicodeString> out;
        for (int32_t r = 0; r < fClusters->Count(); ++r)
            out.push_back(fClusters->ClusterData(r).cluster);
        return out;
    }
    // The link row of a word; nullptr when it has none.
    const TKWLink_entry_rec* LinkRow(UnicodeStringView w) {
        // Searches row by row and returns a pointer into the list's own entry, so look a word up
        // again after each Compute instead of keeping the pointer.
        for (int32_t r = 0; r < fLinks->Count(); ++r)
            if (fLinks->LinkEntry(r)->data.w == w)
                return &fLinks->LinkEntry(r)->data;
        return nullptr;
    }

    // Members are destroyed in reverse order, so declaring the plots first lets them outlive the
    // link list that points to them.
    std::unique_ptr<TKWPlotList> fPlots;
    std::unique_ptr<TKWLinkList> fLinks;
    std::unique_ptr<TKWClusterList> fClusters;
    QB_keywords_settings_type32 fSettings = DefaultKeywordsSettings();
};

TEST_F(TKeywordLinksTest, HitsAreLinkedOnlyWithinTheSpanBounds) {
    struct TCase {
        int32_t second; // position of b's hit; a's is at 100
        bool linked;
    };
    // Both bounds are inclusive and the direction does not matter. With a at 100 and a span of 2
    // to 4, hits at 102 and 98 (distance 2) and at 104 and 96 (distance 4) are linked, while
    // distances 1 and 5 fall just outside on either side.
    const TCase cases[] = {{101, false}, {102, true}, {104, true}, {105, false},
                           {99, false},  {98, true},  {96, true},  {95, false}};
    for (const TCase& c : cases) {
        fPlots->Clear();
        AddRow(*fPlots, u"a", 5, 1000, {100});
        AddRow(*fPlots, u"b", 4, 1000, {c.second});
        LinkSettings(2, 4);
        ASSERT_TRUE(Compute()) << c.second;
        EXPECT_EQ(fSettings.min_link_span(), 2);
        EXPECT_EQ(fSettings.max_link_span(), 4);
        const TKWLink_entry_rec* a = LinkRow(u"a");
        // With min_links at 0 a word keeps its link row even when nothing is linked to it, so the
        // row is expected in both kinds of case.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->integer_links.size(), c.linked ? 1u : 0u) << c.second;
        EXPECT_EQ(fPlots->PlotEntry(0)->data.links, c.linked ? 1 : 0) << c.second;
        EXPECT_EQ(fClusters->Count(), c.linked ? 1 : 0) << c.second;
    }
}

TEST_F(TKeywordLinksTest, ClusterTextsShowTheGapAndBecomeSearchWords) {
    EXPECT_EQ(TKWClusterList::ClusterFormattedByDistance(u"a", u"b", 1), u"a b");
    // The brackets hold one dot for each word in between: distance 3 leaves two words, hence two
    // dots. Neighbours at distance 1 get a plain space.
    EXPECT_EQ(TKWClusterList::ClusterFormattedByDistance(u"a", u"b", 3), u"a [..] b");
    // Each dot turns into one asterisk, so the search word spans the same number of words as the
    // cluster did.
    EXPECT_EQ(TKWClusterList::ClusterAsConcordanceSW(u"a [..] b"), u"a * * b");
    EXPECT_EQ(TKWClusterList::ClusterAsConcordanceSW(u"a b"), u"a b");
    // A bracket that is never closed is no gap mark, and the text comes back unchanged.
    EXPECT_EQ(TKWClusterList::ClusterAsConcordanceSW(u"a [ b"), u"a [ b");

    // The earlier word comes first; hits at distance 1 and 3.
    AddRow(*fPlots, u"cat", 5, 1000, {10, 50});
    AddRow(*fPlots, u"mat", 4, 1000, {9, 53});
    ASSERT_TRUE(Compute());
    // Hits 9 and 10 give "mat cat" and hits 50 and 53 give "cat [..] mat". The cross pairs, 10
    // with 53 and 9 with 50, are over 40 apart and exceed the span of 5.
    EXPECT_EQ(Clusters(), (std::vector<UnicodeString>{u"cat [..] mat", u"mat cat"}));
    EXPECT_EQ(fClusters->ClusterData(0).freq, 1);
    const TKWLink_entry_rec* cat = LinkRow(u"cat");
    ASSERT_NE(cat, nullptr);
    // Both joined pairs count towards one linked word, so there is a single strength of 2. The
    // plot rows' link counts below also count the pairs, not the distinct words.
    EXPECT_EQ(cat->integer_strengths, std::vector<int32_t>{2});
    EXPECT_EQ(fPlots->PlotEntry(0)->data.links, 2);
    EXPECT_EQ(fPlots->PlotEntry(1)->data.links, 2);
}

TEST_F(TKeywordLinksTest, WeakLinksAreCutAndRowsWithTooFewLinksRemoved) {
    AddRow(*fPlots, u"a", 5, 1000, {10, 20});
    AddRow(*fPlots, u"b", 4, 1000, {11, 21}); // strength 2 with a
    AddRow(*fPlots, u"c", 3, 1000, {500});    // linked to nothing
    AddRow(*fPlots, u"d", 2, 1000, {12});     // strength 1 with a, 1 with b
    LinkSettings(1, 2, /*min_strength=*/2);
    ASSERT_TRUE(Compute());
    // Cutting by strength empties link rows but does not remove them; that takes min_links, which
    // is still 0 here.
    ASSERT_EQ(fLinks->Count(), 4);
    EXPECT_EQ(LinkRow(u"a")->integer_links, std::vector<int32_t>{1});
    EXPECT_EQ(LinkRow(u"a")->integer_strengths, std::vector<int32_t>{2});
    EXPECT_TRUE(LinkRow(u"d")->integer_links.empty());
    EXPECT_TRUE(LinkRow(u"c")->integer_links.empty());

    // Now a row needs at least one link left after the cut. Rows c and d have none and go, while a
    // and b keep each other.
    LinkSettings(1, 2, /*min_strength=*/2, /*min_links=*/1);
    ASSERT_TRUE(Compute());
    EXPECT_EQ(fLinks->Count(), 2);
    EXPECT_EQ(LinkRow(u"c"), nullptr);
    EXPECT_EQ(LinkRow(u"d"), nullptr);

    // A strongest link below the strength wanted leaves no link at all.
    LinkSettings(1, 2, /*min_strength=*/3, /*min_links=*/1);
    ASSERT_TRUE(Compute());
    EXPECT_EQ(fLinks->Count(), 0);
}

TEST_F(TKeywordLinksTest, LinksNamePlotRowsWhenAKeyWordHasTooManyHits) {
    AddRow(*fPlots, u"many", 9, 1000, {1, 2, 3, 4});
    AddRow(*fPlots, u"cat", 5, 1000, {100});
    AddRow(*fPlots, u"mat", 4, 1000, {101});
    // The word "many" has 4 hits against a limit of 3, so it gets no link row and the limit flag
    // is set.
    LinkSettings(1, 3, 1, 0, /*max_hits=*/3);
    ASSERT_TRUE(Compute());
    EXPECT_TRUE(fLinks->links_limit_reached);
    ASSERT_EQ(fLinks->Count(), 2);
    EXPECT_EQ(LinkRow(u"many"), nullptr);
    // The number 2 is mat's row in the plot list; in the link list, which lacks "many", there are
    // only rows 0 and 1. Reading it as a link row would run past the end.
    EXPECT_EQ(LinkRow(u"cat")->integer_links, std::vector<int32_t>{2});
    EXPECT_EQ(fLinks->LinkedWordsText(*LinkRow(u"cat")), u"mat");
    EXPECT_EQ(fLinks->LinkedWordsText(*LinkRow(u"mat")), u"cat");
    // A second run counts the plot rows' links afresh.
    ASSERT_TRUE(Compute());
    // A count carried over from the first run would be 2 here.
    EXPECT_EQ(fPlots->PlotEntry(1)->data.links, 1);
    EXPECT_EQ(fLinks->Count(), 2);
}

TEST_F(TKeywordLinksTest, RefusesWithoutPlotsOrWhileBusyAndLeavesTheListsAlone) {
    AddRow(*fPlots, u"cat", 5, 1000, {100});
    AddRow(*fPlots, u"mat", 4, 1000, {101});
    // A successful run comes first, so the refusals below have a set flag to clear and filled
    // lists to leave alone.
    ASSERT_TRUE(Compute());
    ASSERT_TRUE(fSettings.links_computed());
    ASSERT_EQ(fLinks->Count(), 2);

    fLinks->SetListBusy(true);
    // The refusal clears links_computed although the old rows are still there, so the flag tells
    // how the last call went and not whether the lists hold anything.
    EXPECT_FALSE(Compute());
    EXPECT_FALSE(fSettings.links_computed());
    fLinks->SetListBusy(false);
    EXPECT_EQ(fLinks->Count(), 2);
    EXPECT_EQ(fClusters->Count(), 1);

    fSettings.Setplots_computed(false);
    EXPECT_FALSE(Compute());
    EXPECT_FALSE(fSettings.links_computed());
}

TEST_F(TKeywordLinksTest, AStopLeavesLinksComputedClear) {
    AddRow(*fPlots, u"cat", 5, 1000, {100});
    AddRow(*fPlots, u"mat", 4, 1000, {101});
    AddRow(*fPlots, u"hat", 3, 1000, {102});
    // The hook runs when the computation yields and asks it to stop, so the stop arrives in the
    // middle of the work.
    SetYieldHook([] { SetPanicMode(2); });
    EXPECT_FALSE(Compute());
    EXPECT_FALSE(fSettings.links_computed());
    // The busy marks must be released on this way out too, since a list left busy would have the
    // next run refused.
    EXPECT_FALSE(fLinks->ListBusy());
    EXPECT_FALSE(fClusters->ListBusy());
}

TEST_F(TKeywordLinksTest, LinkAndClusterStreamsRoundTrip) {
    TKWLink_entry_rec linked{7, u"cat", {2, 0}, {5, 1}};
    // A word with accented letters and no links covers the text encoding and the empty arrays in
    // one entry.
    TKWLink_entry_rec alone{3, u"\u00e9t\u00e9", {}, {}};
    fLinks->Add(TQBEntryRef(std::make_unique<TKWLinkEntry>(fLinks.get(), true, linked)));
    fLinks->Add(TQBEntryRef(std::make_unique<TKWLinkEntry>(fLinks.get(), true, alone)));
    TQBMemoryStream out;
    ASSERT_TRUE(fLinks->SaveToStream(out));
    TKWLinkList back(fPlots.get(), 1252, 0x0409);
    TQBMemoryStream in(out.Bytes());
    ASSERT_TRUE(back.ReadFromStream(in));
    ASSERT_EQ(back.Count(), 2);
    for (int32_t r = 0; r < 2; ++r) {
        const TKWLink_entry_rec a = fLinks->LinkData(r);
        const TKWLink_entry_rec b = back.LinkData(r);
        EXPECT_EQ(a.hits, b.hits);
        EXPECT_EQ(a.w, b.w);
        EXPECT_EQ(a.integer_links, b.integer_links);
        EXPECT_EQ(a.integer_strengths, b.integer_strengths);
    }

    // The entry form: -hits, the word, n and (n = 0) nothing more.
    TQBMemoryStream entry;
    TKWLinkEntry e(fLinks.get(), true, alone);
    ASSERT_TRUE(e.SaveToStream(entry, true));
    TQBMemoryStream entry_in(entry.Bytes());
    EXPECT_EQ(entry_in.ReadInt32(), -3);
    // The count of links is the last four bytes when it is 0, because no links or strengths follow
    // it.
    entry_in.Seek(static_cast<int64_t>(entry.Bytes().size()) - 4);
    EXPECT_EQ(entry_in.ReadInt32(), 0);

    // Hits stored positive: the links are read, the strengths are not.
    TKWLinkEntry old(fLinks.get(), true);
    TQBMemoryStream linked_form;
    TKWLinkEntry(fLinks.get(), true, linked).SaveToStream(linked_form, true);
    std::string form = linked_form.Bytes();
    const int32_t positive = 7;
    // The sign of the first number tells the two forms apart. The entry was saved with -7, so
    // putting 7 over it marks the form without strengths.
    form.replace(0, 4, reinterpret_cast<const char*>(&positive), 4);
    // Two strengths of four bytes each end the entry, so 8 bytes are taken off.
    form.resize(form.size() - 8);
    TQBMemoryStream old_in(form);
    ASSERT_TRUE(old.ReadFromStream(old_in, true));
    EXPECT_EQ(old.data.hits, 7);
    EXPECT_EQ(old.data.integer_links, (std::vector<int32_t>{2, 0}));
    // The strengths are filled with zeros to the length of the links, which keeps the two arrays
    // parallel.
    EXPECT_EQ(old.data.integer_strengths, (std::vector<int32_t>{0, 0}));

    // A count beyond the bytes left fails and leaves the entry as it was.
    std::string huge = entry.Bytes();
    // A count of 268,435,456 with no bytes behind it must be turned down before anything is
    // stored.
    const int32_t n = 1 << 28;
    huge.replace(huge.size() - 4, 4, reinterpret_cast<const char*>(&n), 4);
    TQBMemoryStream huge_in(huge);
    EXPECT_FALSE(old.ReadFromStream(huge_in, true));
    // The bytes describe an entry with 3 hits, so the 7 from the earlier read shows that the
    // failed one changed nothing.
    EXPECT_EQ(old.data.hits, 7);

    fClusters->Add(TQBEntryRef(std::make_unique<TKWLinkClusterEntry>(fClusters.get(), true,
                                                                     TKWLinkClusterRec{u"a [..] b", 4})));
    TQBMemoryStream cl;
    ASSERT_TRUE(fClusters->SaveToStream(cl));
    TKWClusterList cback(1252, 0x0409);
    TQBMemoryStream cin(cl.Bytes());
    ASSERT_TRUE(cback.ReadFromStream(cin));
    ASSERT_EQ(cback.Count(), 1);
    EXPECT_EQ(cback.ClusterData(0).cluster, u"a [..] b");
    EXPECT_EQ(cback.ClusterData(0).freq, 4);
}

} // namespace
} // namespace phrasel
