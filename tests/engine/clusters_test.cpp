// Tests of the clusters of concordance lines (engine/clusters.h): counting within the horizons,
// the barriers, the sizes, a search word of several words, the counting tree against a plain count
// on generated lines (with filters small enough to be shared by nearly every cluster), relating
// shorter clusters to longer ones by whole words and whole items, a stop in the middle, the ranking
// on a thread of its own against one thread's, the sorts, the entry stream and its older form, and a
// real run of the document.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/clusters.h"
#include "engine/derived_lists.h"
#include "engine/run_workers.h"
#include "engine/stretch_threads.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel::testing {
namespace {

class ClustersTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        Settings(2, 3, 1);
        Horizons(5, 5);
        fLines = MakeConcList(fDoc);
        fList = MakeList();
    }
    void TearDown() override {
        fList.reset();
        fLines.reset();
        TDocumentTest::TearDown();
    }

    std::unique_ptr<TConcordanceClusterList> MakeList() {
        auto list = std::make_unique<TConcordanceClusterList>(EntriesClassOf<TConcordanceClusterEntry>(), 1,
                                                              false, 1252, fDoc.lcid);
        list->SetGridHeadings(MakeDefaultGridHeaderList(kClusterListType));
        return list;
    }
    // The sizes and minimum frequency of the document (the cluster settings dialog's choice).
    void Settings(int16_t smallest, int16_t largest, int16_t minimum_frequency) {
        fDoc.settings.Setcluster_minimum_words(smallest);
        fDoc.settings.Setcluster_maximum_words(largest);
        fDoc.settings.Setcluster_minimum_frequency(minimum_frequency);
    }
    void Horizons(int16_t left, int16_t right) {
        fDoc.settings.Setcluster_horizons(kHorizonLeft, left);
        fDoc.settings.Setcluster_horizons(kHorizonRight, right);
    }
    // The stop-at setting is taken from the settings in force.
    void StopAt(uint8_t level) {
        ChangeConcSettings([&](TConcSettingsRec32& s) { s.Setcollocate_stop_at(level); });
    }
    TConcordanceEntry& AddLine(UnicodeStringView text, int32_t node) {
        auto line = MakeLine(*fLines, UnicodeString(text) + u" .", node);
        TConcordanceEntry& added = *line;
        fLines->AddLine(std::move(line));
        return added;
    }
    bool Compute(bool after_options = true) {
        return ComputeClusterList(*fList, *fLines, fDoc, after_options, fMaxFound, fWorkDone);
    }
    // The clusters listed, with their frequencies.
    std::map<UnicodeString, int32_t> Frequencies() const {
        std::map<UnicodeString, int32_t> found;
        for (int32_t row = 0; row < fList->Count(); ++row)
            found[fList->ClusterData(row).line] = fList->ClusterData(row).frequency;
        return found;
    }
    int32_t RowOf(UnicodeStringView text) const {
        for (int32_t row = 0; row < fList->Count(); ++row)
            if (fList->ClusterData(row).line == text)
                return row;
        return -1;
    }
    UnicodeString Cell(int32_t col, int32_t row) {
        int32_t grid_row = row + 1;
        return fList->DrawgridDataRec(col, grid_row, 1, true).text;
    }

    TFakeDerivedListDocument fDoc;
    std::unique_ptr<TConcordanceList> fLines;
    std::unique_ptr<TConcordanceClusterList> fList;
    int32_t fMaxFound = 0;
    bool fWorkDone = false;
};

TEST_F(ClustersTest, CountsTheRunsOfEachSizeWithinTheHorizonsMostFrequentFirst) {
    Horizons(2, 1);
    AddLine(u"x a b time c d", 3);
    AddLine(u"a b time c", 2);
    ASSERT_TRUE(Compute());
    EXPECT_TRUE(fWorkDone);
    // Codes 48 .. 51: "x" and "d" lie beyond the horizons. "A B" lies wholly left of the node.
    const std::map<UnicodeString, int32_t> expected = {
        {u"A B", 2},      {u"B TIME", 2}, {u"TIME C", 2}, {u"A B TIME", 2}, {u"B TIME C", 2},
    };
    EXPECT_EQ(Frequencies(), expected);
    EXPECT_EQ(fMaxFound, 2);
    // Equal frequencies in text order; cells as the grid shows them.
    EXPECT_EQ(fList->ClusterData(0).line, u"A B");
    EXPECT_EQ(Cell(1, 0), u"A B");
    EXPECT_EQ(fList->NumericalData(2, 0), 2);
    EXPECT_EQ(fList->NumericalData(4, RowOf(u"A B TIME")), 3);
    EXPECT_EQ(fList->NumericalData(0, 4), 5);
    // The minimum frequency, and 0 adds no row of its own.
    Settings(2, 3, 3);
    EXPECT_FALSE(Compute());
    EXPECT_EQ(fList->Count(), 0);
    EXPECT_EQ(fMaxFound, 2);
    Settings(2, 2, 0);
    ASSERT_TRUE(Compute());
    EXPECT_EQ(fList->Count(), 3);
}

TEST_F(ClustersTest, BarrierInsideBreaksTheClusterButNotOneAfterItsLastWord) {
    struct Case {
        uint8_t barrier;
        uint8_t stop_at;
        bool broken;
    };
    // With a stop-at setting of 0 every barrier breaks (the cluster rule, unlike the collocate
    // span); otherwise a barrier breaks when the setting is not above it.
    const Case cases[] = {
        {kStopAtNone, 0, false},         {kStopAtPunctuation, 0, true}, {kStopAtSentence, 0, true},
        {kStopAtSentence, 1, true},      {kStopAtSentence, 2, true},    {kStopAtSentence, 3, false},
        {kStopAtSection, 5, true},       {kStopAtHeading, 5, false},
    };
    Settings(2, 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "barrier " << int(c.barrier) << " stop at " << int(c.stop_at));
        StopAt(c.stop_at);
        fLines->ClearButNotGridHeadings();
        // The barrier after "a": inside "A B", after the last word of "X A".
        TConcordanceEntry& line = AddLine(u"x a b time", 3);
        line.MutableData().fixed_sort_positions[48 - kSpanL5].barrier = c.barrier;
        Compute();
        const auto found = Frequencies();
        EXPECT_EQ(found.count(u"A B"), c.broken ? 0u : 1u);
        EXPECT_EQ(found.count(u"X A"), 1u);
        EXPECT_EQ(found.count(u"B TIME"), 1u);
    }
}

TEST_F(ClustersTest, SizesComeFromTheSettingsInForceUnlessJustChosen) {
    AddLine(u"a b c time", 3);
    // Just chosen: the document's sizes (2 and 3).
    ASSERT_TRUE(Compute(true));
    EXPECT_EQ(Frequencies().count(u"A B C TIME"), 0u);
    // After a run: those of the settings in force, and the common case flag.
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.Setcluster_minimum_words(4);
        s.Setcluster_maximum_words(4);
    });
    fDoc.settings.Setcase_sensitive(true);
    ASSERT_TRUE(Compute(false));
    EXPECT_EQ(fDoc.settings.cluster_minimum_words(), 4);
    EXPECT_TRUE(fDoc.settings.cluster_case_sensitive());
    EXPECT_EQ(Frequencies(), (std::map<UnicodeString, int32_t>{{u"a b c time", 1}}));
    // The largest size below the smallest: nothing is counted.
    Settings(3, 2, 1);
    EXPECT_FALSE(Compute(true));
    EXPECT_EQ(fList->Count(), 0);
}

TEST_F(ClustersTest, SearchWordOfSeveralWordsCountsItsWordsOnlyInClustersThatHoldIt) {
    fDoc.settings.Setsearch_words(u"new york");
    Settings(2, 3, 1);
    // "new york" fills the node's one position.
    TPhraselEntryRec rec = MakeLineRec(u"a b new_york now .", 2);
    rec.conc_line = UnicodeString(u"a b new york now .");
    fLines->AddLine(std::make_unique<TConcordanceEntry>(fLines.get(), rec, fLines->OperatingInUnicode()));
    ASSERT_TRUE(Compute());
    struct Case {
        UnicodeStringView text;
        int32_t length;
    };
    const Case cases[] = {
        {u"A B", 2}, {u"B NEW YORK", 3}, {u"NEW YORK NOW", 3}, {u"A B NEW YORK", 4}, {u"B NEW YORK NOW", 4},
    };
    EXPECT_EQ(fList->Count(), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(UnicodeString(c.text)));
        const int32_t row = RowOf(c.text);
        ASSERT_GE(row, 0);
        EXPECT_EQ(fList->ClusterData(row).cluster_length, c.length);
    }
}

TEST_F(ClustersTest, RelatesWholeWordsAndNamesEachItemWhole) {
    const auto rec = [](UnicodeStringView text, int32_t frequency, int32_t length) {
        return TClusterEntryRec{frequency, length, UnicodeString(text), {}};
    };
    std::vector<TClusterEntryRec> clusters = {
        rec(u"THE CAT", 5, 2),     rec(u"THE CATEGORY", 4, 2), rec(u"BIG CAT", 3, 2),
        rec(u"CAT", 3, 1),         rec(u"BIG CAT SAT", 3, 3),  rec(u"THE CAT SAT", 2, 3),
    };
    RelateClusters(clusters, 1, 3);
    const std::vector<UnicodeString> expected = {
        u"CAT (3),THE CAT SAT (2)",             // "THE CATEGORY" holds "THE CAT" only inside a word
        u"",
        u"CAT (3),BIG CAT SAT (3)",
        u"THE CAT (5),BIG CAT (3),BIG CAT SAT (3),THE CAT SAT (2)",
        u"BIG CAT (3),CAT (3)",                  // "CAT (3)" though "BIG CAT (3)" comes first
        u"THE CAT (5),CAT (3)",
    };
    for (size_t i = 0; i < clusters.size(); ++i)
        EXPECT_EQ(clusters[i].related_line, expected[i]) << UnicodeToUTF8(clusters[i].line);
}

TEST_F(ClustersTest, RelatesAsATestOfEveryPairOnGeneratedClusters) {
    // Texts of 1 to 5 words from a few words, some coming twice, in a random order; the lengths
    // as the word counts, now and then one more (a search word of two words).
    const UnicodeStringView vocabulary[] = {u"a", u"b", u"cd", u"e", u"ab"};
    std::mt19937 random(3);
    for (const size_t fewest : {1u, 2u, 3u}) {
        SCOPED_TRACE(::testing::Message() << "fewest words " << fewest);
        std::vector<TClusterEntryRec> clusters;
        for (int32_t k = 0; k < 400; ++k) {
            const size_t words = fewest + random() % (6 - fewest);
            TClusterEntryRec rec{static_cast<int32_t>(1 + random() % 9), static_cast<int32_t>(words), {}, {}};
            for (size_t w = 0; w < words; ++w)
                rec.line += (w == 0 ? u"" : u" ") + UnicodeString(vocabulary[random() % 5]);
            if (random() % 8 == 0)
                ++rec.cluster_length;
            clusters.push_back(std::move(rec));
        }
        // Every ordered pair: i is related to j when i's text is a run of whole words of j's,
        // not the whole, i is the first cluster of its text and has fewer words.
        std::vector<bool> first_of_text(clusters.size());
        for (size_t i = 0; i < clusters.size(); ++i)
            first_of_text[i] = std::find_if(clusters.begin(), clusters.end(), [&](const TClusterEntryRec& c) {
                                   return c.line == clusters[i].line;
                               }) - clusters.begin() == static_cast<std::ptrdiff_t>(i);
        std::vector<std::vector<size_t>> partners(clusters.size());
        for (size_t j = 0; j < clusters.size(); ++j) {
            const UnicodeString padded = u" " + clusters[j].line + u" ";
            for (size_t i = 0; i < clusters.size(); ++i) {
                const UnicodeString& text = clusters[i].line;
                if (!first_of_text[i] || text == clusters[j].line ||
                    clusters[i].cluster_length >= clusters[j].cluster_length ||
                    padded.find(u" " + text + u" ") == UnicodeString::npos)
                    continue;
                partners[i].push_back(j);
                partners[j].push_back(i);
            }
        }
        std::vector<UnicodeString> expected;
        for (std::vector<size_t>& mine : partners) {
            std::sort(mine.begin(), mine.end());
            mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
            UnicodeString related;
            for (const size_t partner : mine)
                related += (related.empty() ? u"" : u",") + RelatedClusterItem(clusters[partner]);
            expected.push_back(related);
        }
        RelateClusters(clusters, 1, 5);
        for (size_t k = 0; k < clusters.size(); ++k)
            ASSERT_EQ(clusters[k].related_line, expected[k])
                << "row " << k << ": " << UnicodeToUTF8(clusters[k].line);
    }
}

// Enough clusters for the longer ones to go in stretches on several threads: every thread count
// relates them as one thread does.
TEST_F(ClustersTest, ManyClustersRelatedOnSeveralThreadsAsOnOne) {
    std::vector<UnicodeString> vocabulary;
    for (int32_t k = 0; k < 30; ++k)
        vocabulary.push_back(u"w" + UTF8ToUnicode(std::to_string(k)));
    std::mt19937 random(23);
    std::vector<TClusterEntryRec> clusters;
    for (int32_t k = 0; k < 30000; ++k) {
        const size_t words = 2 + random() % 4;
        TClusterEntryRec rec{static_cast<int32_t>(1 + random() % 9), static_cast<int32_t>(words), {}, {}};
        for (size_t w = 0; w < words; ++w)
            rec.line += (w == 0 ? u"" : u" ") + vocabulary[random() % (w == 0 ? 4 : vocabulary.size())];
        clusters.push_back(std::move(rec));
    }
    SetRunThreads(1);
    std::vector<TClusterEntryRec> one = clusters;
    RelateClusters(one, 2, 5);
    const size_t related = static_cast<size_t>(std::count_if(
        one.begin(), one.end(), [](const TClusterEntryRec& c) { return !c.related_line.empty(); }));
    EXPECT_GT(related, clusters.size() / 2);
    for (const int32_t threads : {2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        SetRunThreads(threads);
        std::vector<TClusterEntryRec> many = clusters;
        RelateClusters(many, 2, 5);
        for (size_t k = 0; k < many.size(); ++k)
            ASSERT_EQ(many[k].related_line, one[k].related_line) << "row " << k;
    }
    SetRunThreads(0);
}

TEST_F(ClustersTest, RelatedClustersOnlyWhenTheSizesVary) {
    AddLine(u"a b c time", 3);
    Settings(2, 3, 1);
    ASSERT_TRUE(Compute());
    EXPECT_EQ(Cell(5, RowOf(u"A B")), u"A B C (1)");
    EXPECT_EQ(fList->ClusterData(RowOf(u"B C TIME")).related_line, u"B C (1),C TIME (1)");
    Settings(2, 2, 1);
    ASSERT_TRUE(Compute());
    for (int32_t row = 0; row < fList->Count(); ++row)
        EXPECT_EQ(fList->ClusterData(row).related_line, u"");
}

TEST_F(ClustersTest, StopInTheMiddleListsWhatWasCountedAndRelatesNothing) {
    AddLine(u"a b time", 2);
    AddLine(u"a b time", 2);
    AddLine(u"c d time", 2);
    int32_t yields = 0;
    SetYieldHook([&] {
        if (++yields == 3)
            SetPanicMode(2);
    });
    EXPECT_FALSE(Compute());
    SetYieldHook({});
    EXPECT_FALSE(fWorkDone);
    EXPECT_GE(fList->Count(), 1);
    EXPECT_EQ(Frequencies().count(u"C D"), 0u);
    for (int32_t row = 0; row < fList->Count(); ++row)
        EXPECT_EQ(fList->ClusterData(row).related_line, u"");
    SetPanicMode(0);
}

// With several threads and many lines, a walk shared with other lists ranks the clusters on a
// thread of its own from the walk's end: the list saved and the highest frequency are those of one
// thread, with and without the filter of clusters met once, varying sizes (so that they are
// related) and a stop in the middle of the walk (after more lines than the thread needs).
TEST_F(ClustersTest, ManyLinesRankedOnTheirOwnThreadGiveTheListOfOneThread) {
    const std::vector<UnicodeString> vocabulary = {u"a", u"the", u"caf\u00e9", u"of", u"it's", u"x", u"zz"};
    std::mt19937 random(5);
    std::vector<std::pair<UnicodeString, int32_t>> made;
    for (int32_t n = 0; n < 6000; ++n) {
        const int32_t count = 3 + static_cast<int32_t>(random() % 9);
        const int32_t node = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        UnicodeString text;
        for (int32_t i = 0; i < count; ++i) {
            text += i > 0 ? u" " : u"";
            text += i == node ? UnicodeString(u"time")
                              : vocabulary[random() % vocabulary.size()] +
                                    (random() % 5 == 0 ? UTF8ToUnicode(std::to_string(random() % 40)) : u"");
        }
        made.emplace_back(text, node);
    }
    for (const auto& [text, node] : made)
        AddLine(text, node);
    struct TRanked {
        std::string saved;
        int32_t max_found = 0;
        bool done = false;
    };
    const auto ranked_with = [&](int32_t threads, int32_t stop_after) {
        SetRunThreads(threads);
        fList->ClearButNotGridHeadings();
        int32_t yields = 0;
        if (stop_after > 0)
            SetYieldHook([&] {
                if (++yields == stop_after)
                    SetPanicMode(2);
            });
        TClusterCounting counting(*fList, *fLines, fDoc, true, fMaxFound, fWorkDone);
        TDerivedListCounting* const lists[] = {&counting};
        ComputeDerivedListsTogether(lists, *fLines, u"clusters", {});
        SetYieldHook({});
        SetPanicMode(0);
        SetRunThreads(0);
        TRanked out;
        TQBMemoryStream stream;
        EXPECT_TRUE(fList->SaveToStream(stream));
        out.saved = stream.Bytes();
        out.max_found = fMaxFound;
        out.done = fWorkDone;
        return out;
    };
    for (const int16_t minimum_frequency : {int16_t{1}, int16_t{2}})
        for (const int32_t stop_after : {0, 5000}) {
            SCOPED_TRACE("minimum frequency " + std::to_string(minimum_frequency) +
                         (stop_after > 0 ? ", stopped" : ""));
            Settings(2, 4, minimum_frequency);
            const TRanked one = ranked_with(1, stop_after);
            EXPECT_GT(fList->Count(), 100);
            EXPECT_EQ(one.done, stop_after == 0);
            for (const int32_t threads : {2, 8}) {
                const TRanked many = ranked_with(threads, stop_after);
                EXPECT_TRUE(many.saved == one.saved) << threads << " threads";
                EXPECT_EQ(many.max_found, one.max_found);
                EXPECT_EQ(many.done, one.done);
            }
        }
}

// ---- The counting tree -----------------------------------------------------------------------------

// Lines of a window, generated: word indexes (-1 for none) and barrier flags by place.
struct TGeneratedLine {
    std::vector<int32_t> words;
    std::vector<uint8_t> breaks;
};

// The clusters of the lines counted plainly, every cluster in a map, as a reference: the listed
// ones in the order first met, then ranked by the same rule.
std::vector<TClusterEntryRec> ReferenceClusters(const std::vector<TGeneratedLine>& lines,
                                                const std::vector<UnicodeString>& texts,
                                                int32_t minimum_frequency, int32_t smallest, int32_t largest,
                                                int32_t node_place, int32_t node_spaces, int32_t& max_found) {
    std::map<std::vector<int32_t>, size_t> index;
    std::vector<TClusterEntryRec> met;
    for (const TGeneratedLine& line : lines) {
        const int32_t places = static_cast<int32_t>(line.words.size());
        for (int32_t p = 0; p < places; ++p)
            for (int32_t q = p; q < places && q - p < largest; ++q) {
                if (line.words[q] < 0 || (q > p && line.breaks[q - 1] != 0))
                    break;
                if (q - p + 1 < std::max(smallest, 1))
                    continue;
                const std::vector<int32_t> run(line.words.begin() + p, line.words.begin() + q + 1);
                const auto [at, added] = index.try_emplace(run, met.size());
                if (!added) {
                    ++met[at->second].frequency;
                    continue;
                }
                const bool holds_node = p <= node_place && node_place <= q;
                TClusterEntryRec rec{1, q - p + 1 + (holds_node ? node_spaces : 0), {}, {}};
                for (const int32_t word : run)
                    rec.line += (rec.line.empty() ? u"" : u" ") + texts[static_cast<size_t>(word)];
                met.push_back(std::move(rec));
            }
    }
    max_found = 0;
    std::vector<TClusterEntryRec> ranked;
    for (TClusterEntryRec& rec : met) {
        max_found = std::max(max_found, rec.frequency);
        if (rec.frequency >= minimum_frequency)
            ranked.push_back(std::move(rec));
    }
    // Clusters of one frequency and text keep the order they were first met in.
    std::stable_sort(ranked.begin(), ranked.end(), [](const TClusterEntryRec& a, const TClusterEntryRec& b) {
        return a.frequency != b.frequency ? a.frequency > b.frequency : a.line < b.line;
    });
    return ranked;
}

// The tree's ranked clusters of the lines (their words those of texts), counted by threads run
// threads in stretches of stretch_lines (0: the default); the settings go back after.
std::vector<TClusterEntryRec> RankedOnThreads(TConcordanceClusterTree& tree, const std::vector<UnicodeString>& texts,
                                              const std::vector<TGeneratedLine>& lines, int32_t threads,
                                              int32_t stretch_lines) {
    SetRunThreads(threads);
    SetLinesPerClusterCountStretchForTests(stretch_lines);
    for (const UnicodeString& text : texts)
        tree.WordIndex(text);
    for (const TGeneratedLine& line : lines)
        tree.AddLine(line.words, line.breaks);
    std::vector<TClusterEntryRec> ranked = tree.RankedClusters();
    SetRunThreads(0);
    SetLinesPerClusterCountStretchForTests(0);
    return ranked;
}

TEST(ClusterTreeTest, CountsAsThePlainCountOnGeneratedLines) {
    // Few words, most of them rare, so that many clusters are met once and many more than once;
    // "new york" is also met as "new" and "york", so two clusters can have the same text.
    std::vector<UnicodeString> texts = {u"new york", u"new", u"york"};
    for (int32_t k = 0; texts.size() < 40; ++k)
        texts.push_back(u"w" + UnicodeString(1, static_cast<char16_t>(u'a' + k % 26)) +
                        UnicodeString(static_cast<size_t>(k / 26), u'x'));
    struct Case {
        int32_t places;
        int32_t smallest;
        int32_t largest;
        int32_t minimum_frequency;
        size_t filter_slots;
    };
    // Filters of 64 counters (shared by nearly every cluster) and of the size the lines give.
    const Case cases[] = {
        {5, 3, 4, 2, 0},  {5, 3, 4, 2, 64}, {5, 2, 5, 1, 0},  {5, 2, 5, 3, 64}, {7, 1, 7, 0, 0},
        {7, 2, 3, 2, 64}, {3, 2, 9, 2, 0},  {5, 4, 3, 2, 0},  {1, 1, 1, 2, 64}, {11, 2, 5, 5, 0},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        for (const int32_t node_spaces : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "places " << c.places << " sizes " << c.smallest << ".."
                                              << c.largest << " minimum " << c.minimum_frequency << " filter "
                                              << c.filter_slots << " spaces " << node_spaces);
            const int32_t node_place = c.places / 2;
            TConcordanceClusterTree tree(c.minimum_frequency, c.smallest, c.largest, c.places, node_place,
                                         node_spaces, c.filter_slots);
            std::vector<int32_t> index_of;
            for (const UnicodeString& text : texts)
                index_of.push_back(tree.WordIndex(text));
            std::vector<TGeneratedLine> lines(1500);
            for (TGeneratedLine& line : lines) {
                for (int32_t place = 0; place < c.places; ++place) {
                    // No word now and then; else the product of two even draws, so that the
                    // first words are common and the last rare.
                    const size_t n = texts.size();
                    const int32_t word =
                        random() % 32 == 0 ? -1 : static_cast<int32_t>((random() % n) * (random() % n) / n);
                    line.words.push_back(word < 0 ? -1 : index_of[static_cast<size_t>(word)]);
                    line.breaks.push_back(random() % 16 == 0 ? 1 : 0);
                }
                tree.AddLine(line.words, line.breaks);
            }
            int32_t expected_max = 0;
            const std::vector<TClusterEntryRec> expected =
                ReferenceClusters(lines, texts, c.minimum_frequency, c.smallest, c.largest, node_place,
                                  node_spaces, expected_max);
            const std::vector<TClusterEntryRec> found = tree.RankedClusters();
            EXPECT_EQ(tree.max_found, expected_max);
            ASSERT_EQ(found.size(), expected.size());
            for (size_t k = 0; k < found.size(); ++k)
                ASSERT_EQ(found[k], expected[k]) << "row " << k << ": " << UnicodeToUTF8(expected[k].line);
            EXPECT_EQ(tree.Lines(), 0u);
        }
    }
}

// Two clusters of one text and frequency, the longer in words first met before the shorter in the
// same few lines ("new" "york" "wa", then "new york" "wa"): the filter's walk takes the clusters
// length by length, and the ranking must still keep the order first met, on one thread and in
// shares.
TEST(ClusterTreeTest, ClustersOfOneTextKeepTheOrderFirstMetAcrossTheirLengths) {
    const std::vector<UnicodeString> texts = {u"new york", u"new", u"york", u"wa"};
    const std::vector<TGeneratedLine> pair = {{{1, 2, 3, -1, -1}, {0, 0, 0, 0, 0}},
                                              {{0, 3, -1, -1, -1}, {0, 0, 0, 0, 0}}};
    for (const int32_t threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        // With three threads, lines enough for shares of short stretches.
        std::vector<TGeneratedLine> lines;
        for (int32_t n = 0; n < (threads == 1 ? 2 : 3000); ++n)
            lines.insert(lines.end(), pair.begin(), pair.end());
        TConcordanceClusterTree tree(2, 2, 3, 5, 2, 0);
        const std::vector<TClusterEntryRec> found =
            RankedOnThreads(tree, texts, lines, threads, threads == 1 ? 0 : 500);
        int32_t expected_max = 0;
        const std::vector<TClusterEntryRec> expected =
            ReferenceClusters(lines, texts, 2, 2, 3, 2, 0, expected_max);
        ASSERT_EQ(found.size(), 4u);
        EXPECT_EQ(found[1].line, u"new york wa");
        EXPECT_EQ(found[1].cluster_length, 3);
        EXPECT_EQ(found, expected);
    }
}

// Enough lines and clusters for the ranking to mark its filter, count them in shares and sort them
// in stretches on several threads: the list of every thread count is the plain count's, with and
// without the filter of clusters met once, ties of frequency and text ("new york" as one word and
// as two) in the order first met.
TEST(ClusterTreeTest, ManyClustersRankedOnSeveralThreadsAsThePlainCount) {
    std::vector<UnicodeString> texts = {u"new york", u"new", u"york"};
    for (int32_t k = 0; texts.size() < 400; ++k)
        texts.push_back(u"w" + UTF8ToUnicode(std::to_string(k)));
    const int32_t places = 5;
    const int32_t node_place = 2;
    std::mt19937 random(17);
    std::vector<TGeneratedLine> lines(34000);
    for (TGeneratedLine& line : lines)
        for (int32_t place = 0; place < places; ++place) {
            // Now and then "new york" or "new" "york", else words mostly rare.
            const size_t n = texts.size();
            size_t word = (random() % n) * (random() % n) / n;
            if (random() % 8 == 0)
                word = random() % 3;
            line.words.push_back(static_cast<int32_t>(word));
            line.breaks.push_back(0);
        }
    int32_t expected_max = 0;
    const std::vector<TClusterEntryRec> every = ReferenceClusters(lines, texts, 1, 1, 3, node_place, 1, expected_max);
    for (const int32_t minimum_frequency : {1, 2}) {
        std::vector<TClusterEntryRec> expected;
        std::copy_if(every.begin(), every.end(), std::back_inserter(expected),
                     [&](const TClusterEntryRec& c) { return c.frequency >= minimum_frequency; });
        // Enough for the sort to go in stretches without the filter.
        ASSERT_GT(expected.size(), minimum_frequency == 1 ? 40000u : 1000u);
        // Three threads share the exact count by the default stretches (two shares, the lines in
        // three windows), eight by short ones (eight shares, the lines in nine windows, more than
        // the ring holds).
        for (const int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(::testing::Message() << "minimum " << minimum_frequency << ", " << threads << " threads");
            TConcordanceClusterTree tree(minimum_frequency, 1, 3, places, node_place, 1);
            const std::vector<TClusterEntryRec> found =
                RankedOnThreads(tree, texts, lines, threads, threads == 8 ? 1000 : 0);
            EXPECT_EQ(tree.max_found, expected_max);
            ASSERT_EQ(found.size(), expected.size());
            for (size_t k = 0; k < found.size(); ++k)
                ASSERT_EQ(found[k], expected[k]) << "row " << k << ": " << UnicodeToUTF8(expected[k].line);
        }
    }
}

// The ranking's sort: stretches sorted on threads and merged, the merges of the last rounds cut
// into pieces on threads, give the order of one sort, for runs of any length (one stretch, one
// element a stretch, stretches that do not divide the keys, many equal frequencies).
TEST(ClusterTreeTest, SortInStretchesGivesTheOrderOfOneSort) {
    struct TKey {
        int32_t frequency;
        uint32_t index;
    };
    const auto less = [](const TKey& a, const TKey& b) {
        return a.frequency != b.frequency ? a.frequency > b.frequency : a.index < b.index;
    };
    std::mt19937 random(23);
    for (const size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{40001}})
        for (const size_t stretches : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{8}, size_t{16}}) {
            SCOPED_TRACE(::testing::Message() << n << " keys, " << stretches << " stretches");
            std::vector<TKey> keys(n);
            for (size_t k = 0; k < n; ++k)
                keys[k] = {static_cast<int32_t>(random() % 50), static_cast<uint32_t>(k)};
            std::shuffle(keys.begin(), keys.end(), random);
            std::vector<TKey> expected = keys;
            std::sort(expected.begin(), expected.end(), less);
            SetRunThreads(static_cast<int32_t>(stretches));
            SortInStretches(keys, less, stretches);
            SetRunThreads(0);
            ASSERT_EQ(keys.size(), expected.size());
            for (size_t k = 0; k < n; ++k)
                ASSERT_EQ(keys[k].index, expected[k].index) << "place " << k;
        }
}

TEST(ClusterTreeTest, ClustersMetOnceStillGiveTheHighestFrequency) {
    // Every cluster met once: none is listed with a minimum of 2, and the highest frequency is 1;
    // with no cluster at all it is 0.
    TConcordanceClusterTree tree(2, 2, 3, 4, 1, 0);
    const int32_t a = tree.WordIndex(u"a");
    const int32_t b = tree.WordIndex(u"b");
    const int32_t c = tree.WordIndex(u"c");
    const int32_t d = tree.WordIndex(u"d");
    const std::vector<uint8_t> no_breaks(4, 0);
    tree.AddLine(std::vector<int32_t>{a, b, c, d}, no_breaks);
    tree.AddLine(std::vector<int32_t>{d, c, b, a}, no_breaks);
    EXPECT_TRUE(tree.RankedClusters().empty());
    EXPECT_EQ(tree.max_found, 1);
    TConcordanceClusterTree lone(2, 2, 3, 4, 1, 0);
    lone.AddLine(std::vector<int32_t>{lone.WordIndex(u"a"), -1, lone.WordIndex(u"b"), -1}, no_breaks);
    EXPECT_TRUE(lone.RankedClusters().empty());
    EXPECT_EQ(lone.max_found, 0);
    EXPECT_THROW(lone.AddLine(std::vector<int32_t>{0, 0}, std::vector<uint8_t>{0, 0}), std::invalid_argument);
}

// A line with a word index out of range is refused whole: the lines kept before and after it are
// counted as if it had never been given.
TEST(ClusterTreeTest, ALineRefusedLeavesTheLinesKeptWhole) {
    TConcordanceClusterTree tree(2, 2, 2, 3, 1, 0);
    const int32_t a = tree.WordIndex(u"a");
    const int32_t b = tree.WordIndex(u"b");
    const std::vector<uint8_t> no_breaks(3, 0);
    tree.AddLine(std::vector<int32_t>{a, b, a}, no_breaks);
    EXPECT_THROW(tree.AddLine(std::vector<int32_t>{b, a, std::numeric_limits<int32_t>::max()}, no_breaks),
                 std::length_error);
    EXPECT_EQ(tree.Lines(), 1u);
    tree.AddLine(std::vector<int32_t>{b, a, b}, no_breaks);
    const std::vector<TClusterEntryRec> found = tree.RankedClusters();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (TClusterEntryRec{2, 2, u"a b", {}}));
    EXPECT_EQ(found[1], (TClusterEntryRec{2, 2, u"b a", {}}));
}

// ---- Sorts ---------------------------------------------------------------------------------------

TEST_F(ClustersTest, SortKindsOrderByTheirFigures) {
    struct Row {
        UnicodeStringView text;
        int32_t frequency;
        int32_t length;
        UnicodeStringView related;
    };
    for (const Row& r : {Row{u"b c", 5, 2, u"z"}, Row{u"a b c d", 1, 4, u"y"}, Row{u"c d e", 3, 3, u"x"}})
        fList->Add(TQBEntryRef(std::make_unique<TConcordanceClusterEntry>(
            fList.get(), TClusterEntryRec{r.frequency, r.length, UnicodeString(r.text), UnicodeString(r.related)},
            false)));
    struct Case {
        TClusterSort kind;
        bool descending_when_chosen;
        std::vector<UnicodeString> order;
    };
    const Case cases[] = {
        {cs_by_frequency, true, {u"b c", u"c d e", u"a b c d"}},
        {cs_by_cluster_length, true, {u"a b c d", u"c d e", u"b c"}},
        {cs_by_related_lines, false, {u"c d e", u"a b c d", u"b c"}},
        {cs_by_cluster, false, {u"a b c d", u"b c", u"c d e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        fList->SetSortAscends(0, true);
        EXPECT_TRUE(fList->SetSort(c.kind));
        EXPECT_EQ(fList->GetSortAscends(0), !c.descending_when_chosen);
        fList->DoASort(-1, 0, fList->Count() - 1, false);
        std::vector<UnicodeString> order;
        for (int32_t row = 0; row < fList->Count(); ++row)
            order.push_back(fList->ClusterData(row).line);
        EXPECT_EQ(order, c.order);
    }
    EXPECT_FALSE(fList->SetSort(cs_by_cluster));
}

TEST_F(ClustersTest, CustomOrderSortsTheClusters) {
    fList->SetCustomSorting(u"a b c ch d");
    for (const UnicodeStringView text : {u"chico x", u"cuna x", u"dama x", u"bar x"})
        fList->Add(TQBEntryRef(std::make_unique<TConcordanceClusterEntry>(
            fList.get(), TClusterEntryRec{1, 2, UnicodeString(text), {}}, false)));
    fList->EnsureAlphabeticalAscendingSort();
    fList->DoASort(-1, 0, fList->Count() - 1, false);
    std::vector<UnicodeString> order;
    for (int32_t row = 0; row < fList->Count(); ++row)
        order.push_back(fList->ClusterData(row).line);
    EXPECT_EQ(order, (std::vector<UnicodeString>{u"bar x", u"cuna x", u"chico x", u"dama x"}));
    EXPECT_EQ(fList->CurrentSort(), cs_customsort);
}

// ---- Stream ---------------------------------------------------------------------------------------

TEST_F(ClustersTest, ListRoundTripsThroughItsStream) {
    const TClusterEntryRec first{7, 3, u"at the caf\u00e9", u"the caf\u00e9 (9)"};
    const TClusterEntryRec second{2, 2, u"of time", {}};
    fList->Add(TQBEntryRef(std::make_unique<TConcordanceClusterEntry>(fList.get(), first, false)));
    fList->Add(TQBEntryRef(std::make_unique<TConcordanceClusterEntry>(fList.get(), second, false)));
    TQBMemoryStream stream;
    ASSERT_TRUE(fList->SaveToStream(stream));
    EXPECT_GE(fList->VersionNumber(), kClusterListVersion);

    auto read = MakeList();
    stream.Seek(0);
    ASSERT_TRUE(read->ReadFromStream(stream));
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->ClusterData(0), first);
    EXPECT_EQ(read->ClusterData(1), second);
    EXPECT_EQ(read->highest_frequency, 7);

    const std::string whole = stream.Bytes();
    for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        TQBMemoryStream shorter(whole.substr(0, cut));
        EXPECT_FALSE(read->ReadFromStream(shorter)) << "cut at " << cut;
        EXPECT_EQ(read->Count(), 2);
    }
}

TEST_F(ClustersTest, OldEntriesHaveNoLengthsUntilTheListSetsThem) {
    TQBMemoryStream s;
    s.WriteInt32(4);
    WriteEntryText(s, u" in the end ", true, 1252);
    fList->SetVersionNumber(10);
    TConcordanceClusterEntry entry(fList.get(), true);
    TQBMemoryStream stream(s.Bytes());
    ASSERT_TRUE(entry.ReadFromStream(stream, true));
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(entry.data.frequency, 4);
    EXPECT_EQ(entry.data.cluster_length, 0);
    EXPECT_EQ(entry.data.related_line, u"");
    // The length from the trimmed text's spaces.
    fList->Add(TQBEntryRef(std::make_unique<TConcordanceClusterEntry>(fList.get(), entry.data.Rec(), true)));
    fList->SetClusterLengths();
    EXPECT_EQ(fList->ClusterData(0).cluster_length, 3);
    // Version 11 wants the length too: without it the read fails and the entry keeps what it had.
    fList->SetVersionNumber(11);
    TQBMemoryStream again(s.Bytes());
    TConcordanceClusterEntry newer(fList.get(), true);
    newer.data.line = u"kept";
    EXPECT_FALSE(newer.ReadFromStream(again, true));
    EXPECT_EQ(newer.data.line, u"kept");
}

// ---- The document -----------------------------------------------------------------------------------

TEST_F(ClustersTest, DocumentRunComputesTheClusters) {
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.Setcluster_minimum_words(3);
        s.Setcluster_maximum_words(4);
        s.Setcluster_minimum_frequency(2);
        s.Setcluster_horizons(kHorizonLeft, 2);
        s.Setcluster_horizons(kHorizonRight, 2);
    });
    Choose("one.txt", "We met at the same time as before. They left at the same time as usual.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    ASSERT_TRUE(doc->ClustersComputed());
    TConcordanceClusterList& list = *doc->ClusterList();
    std::map<UnicodeString, int32_t> found;
    for (int32_t row = 0; row < list.Count(); ++row)
        found[list.ClusterData(row).line] = list.ClusterData(row).frequency;
    const std::map<UnicodeString, int32_t> expected = {
        {u"THE SAME TIME", 2}, {u"SAME TIME AS", 2}, {u"THE SAME TIME AS", 2}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(doc->max_clusters_found, 2);
    EXPECT_EQ(list.ClusterData(list.Count() - 1).related_line, u"SAME TIME AS (2),THE SAME TIME (2)");
    auto empty = NewDocument();
    EXPECT_FALSE(empty->ComputeClusters(false));
    EXPECT_TRUE(empty->ClustersComputed());
}

TEST_F(ClustersTest, DocumentGivesTheClustersTheCustomOrderInUse) {
    const fs::path file = fTemp.Path() / "settings.ini";
    testing_support::SpitFile(file,
                              testing_support::SlurpFile(file) + "\n[display]\ncustom_sort_string = a b c ch d\n");
    textsett_rec32 text;
    GetTextSettings(text);
    text.Setcustom_sort_entries(5);
    SetTextSettings(text);
    auto doc = NewDocument();
    EXPECT_EQ(doc->ClusterList()->CustomSortStringList.Count(), 5);
}

} // namespace
} // namespace phrasel::testing
