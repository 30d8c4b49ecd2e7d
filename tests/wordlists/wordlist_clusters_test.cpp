// Tests of clusters and phrase frames in the word-list document: the temporary lists per text, the
// phrase frames of each list, the saved "<text>_clusters.lst" files, opening an index as a word
// list, and the counting of a text's runs of words against a plain n-gram count.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "documents/text_statistics.h"
#include "platform/batch_procs.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/index_test_support.h"
#include "wordlists/index_handler.h"
#include "wordlists/wordlist_clusters.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::FeedTexts;
using testing_support::TIndexText;
using testing_support::TTempFolder;

// Follows clusters through a word-list document, from an index on disk to saved list files. The
// fixture builds a small index, opens it in a document and borrows its handler; PerText then sets
// up empty temporary lists, and Offer hands clusters over as a tree would. Once the clusters are
// in, ClustersDoneFindPhrases adds the phrase frames, and SaveTempClusterWordlists writes a file
// for each list that has rows. The last two tests stand apart from the fixture: one has opening an
// index fail, the other checks the tree's counts against a plain count.
std::unique_ptr<T_WholeWordlistHolder> NewDocument() {
    return std::make_unique<T_WholeWordlistHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, kWordListType, false, false, nullptr,
                                                   nullptr);
}

// Makes an index of the texts with one statistics row per text, named /corpus/<name>.txt.
void BuildIndexWithStats(const fs::path& base, const std::vector<TIndexText>& texts,
                         const std::vector<UnicodeString>& names) {
    TQBStatsList stats(EntriesClassOf<TStatsEntry>(), CurrentSignature(0));
    // The handler is given the address of stats, which is declared first and so outlives it. The
    // rows are added later, but before ProcessAfterWordHandling.
    TIndexHandler h(ifo_make_new, UnicodeFromPath(base), &stats);
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on and
    // has to check its own open.
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    ASSERT_TRUE(h.ReadyToStartComputing());
    FeedTexts(h, texts);
    // The rows must follow the order of the texts, because a text's number picks its row: text 2
    // is beta, and its clusters are saved under that name.
    for (const UnicodeString& name : names) {
        one_text_stats_rec rec;
        rec.filename = u"/corpus/" + name + u".txt";
        stats.Add(std::make_unique<TStatsEntry>(rec, stats, false));
    }
    TQuillBenchStringlist notes;
    notes.Add(u"made for the cluster tests");
    ASSERT_TRUE(h.ProcessAfterWordHandling({}, notes)) << UnicodeToUTF8(h.LastError());
}

// The words of a list with their frequencies and texts, in the list's order.
struct TRow {
    UnicodeString w;
    int32_t f, n_files;
    bool operator==(const TRow&) const = default;
};
// Lets gtest print a row as words and numbers when a comparison fails.
std::ostream& operator<<(std::ostream& os, const TRow& r) {
    return os << UnicodeToUTF8(r.w) << " " << r.f << " " << r.n_files;
}

std::vector<TRow> Rows(const TQBWordList& list) {
    std::vector<TRow> rows;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TWordlist_entry_rec& d = list.WordEntry(i)->Data();
        rows.push_back({d.w, d.f, d.n_files});
    }
    return rows;
}

// A document over an index of three texts whose words are types 0 .. 5: the, cat, sat, dog, ran, #9.
class ClusterLists : public ::testing::Test {
protected:
    void SetUp() override {
        fBase = fFolder.Path() / "corpus.idx";
        BuildIndexWithStats(fBase,
                            {{{u"the"}, {u"cat"}, {u"sat"}},
                             {{u"the"}, {u"dog"}, {u"sat"}},
                             {{u"the"}, {u"dog"}, {u"ran"}, {u"#9"}}},
                            {u"alpha", u"beta", u"gamma"});
        fDoc = NewDocument();
        ASSERT_TRUE(fDoc->OpenAnIndexAndLoadWords(UnicodeFromPath(fBase)))
            << UnicodeToUTF8(fDoc->LastError());
        fIndex = fDoc->IndexHandler();
        ASSERT_NE(fIndex, nullptr);
    }

    // The setting must come first, since SetupTempWordlists goes by it: one list per text when on,
    // a single list when off. The lists start empty again, so a test can call this between its
    // cases.
    void PerText(bool on) {
        fIndex->IndexSettings.Setclusters_per_text(on);
        fDoc->SetupTempWordlists();
    }

    uint32_t T(UnicodeStringView w) const { return static_cast<uint32_t>(fIndex->TypeOfWord(w)); }

    // Offers the cluster of the words, as a neighbour tree of text file_number reports it.
    void Offer(std::vector<UnicodeString> words, int32_t freq, int32_t file_number, int32_t n_files,
               int32_t texts = 1) {
        TNeighbourRec rec;
        for (const UnicodeString& w : words)
            rec.neighbours.push_back(T(w));
        rec.freq = freq;
        rec.neighbour_n_files = texts;
        rec.file_number = file_number;
        // The text's number goes in twice, in the record and as an argument. An n_files of 1
        // stands for one tree over the whole index.
        fDoc->ClusterAddToWordlist(fIndex, nullptr, 0, rec, 1, 1, file_number, n_files);
    }

    // A list that is not there counts as -1, which keeps it apart from an empty one.
    std::vector<int32_t> Sizes() const {
        std::vector<int32_t> sizes;
        for (const auto& list : fDoc->temp_cluster_wordlists)
            sizes.push_back(list ? list->Count() : -1);
        return sizes;
    }

    // Declared before the document and so destroyed after it: the index files outlast the handler
    // that has them open.
    TTempFolder fFolder;
    fs::path fBase;
    std::unique_ptr<T_WholeWordlistHolder> fDoc;
    TIndexHandler* fIndex = nullptr;
};

TEST_F(ClusterLists, OpeningAnIndexLoadsItsTypesAsTheWordList) {
    // The rows come in alphabetical order, not in the order of the types; dog stands once in each
    // of two texts, hence 2 and 2.
    EXPECT_EQ(
        Rows(fDoc->Words()),
        (std::vector<TRow>{
            {u"#9", 1, 1}, {u"cat", 1, 1}, {u"dog", 2, 2}, {u"ran", 1, 1}, {u"sat", 2, 2}, {u"the", 3, 3}}));
    EXPECT_FALSE(fDoc->Words().Modified());
    EXPECT_TRUE(fDoc->HasIndexHandler());
    EXPECT_EQ(fDoc->SavedFilename(), UnicodeFromPath(fBase));
    EXPECT_EQ(fDoc->StatsList().Count(), 3);
    EXPECT_EQ(fDoc->StatsFilenames(), u"/corpus/alpha.txt/corpus/beta.txt/corpus/gamma.txt");
    bool noted = false;
    for (int32_t i = 0; i < fDoc->MainNotes().Count(); ++i)
        noted = noted || fDoc->MainNotes()[i] == u"made for the cluster tests";
    EXPECT_TRUE(noted);
}

TEST_F(ClusterLists, EachClusterGoesToTheListOfItsTextAndNoneRunsPastTheEnd) {
    struct TCase {
        int32_t file_number, n_files;
        std::vector<int32_t> sizes;
    };
    // Texts are numbered from 1 and lists from 0: text 3 of 3 goes to list 2, while numbers 0 and
    // 4 have no list.
    const TCase cases[] = {
        {1, 3, {1, 0, 0}}, {3, 3, {0, 0, 1}}, // the last text: its own list, not one past the end
        {2, 3, {0, 1, 0}}, {4, 3, {0, 0, 0}}, // no such text: dropped
        {0, 3, {0, 0, 0}}, {3, 1, {1, 0, 0}}, // one tree for the whole index: list 0
    };
    for (const TCase& t : cases) {
        PerText(true);
        ASSERT_EQ(fDoc->temp_cluster_wordlists.size(), 3u);
        Offer({u"the", u"dog"}, 2, t.file_number, t.n_files);
        EXPECT_EQ(Sizes(), t.sizes) << "text " << t.file_number << " of " << t.n_files;
    }
    PerText(false);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{0}));
    // The row's number of texts comes from the record's neighbour_n_files, here 2, not from the
    // n_files argument, which is 1.
    Offer({u"the", u"dog"}, 2, 1, 1, 2);
    ASSERT_EQ(Sizes(), (std::vector<int32_t>{1}));
    EXPECT_EQ(Rows(*fDoc->temp_cluster_wordlists[0]), (std::vector<TRow>{{u"the dog", 2, 2}}));
}

TEST_F(ClusterLists, ClustersWithNumbersAreDroppedWhenTheIndexOmitsNumbers) {
    fIndex->IndexSettings.Setmi_omit_numbers(false);
    PerText(false);
    Offer({u"ran", u"#9"}, 1, 1, 1);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{1}));
    fIndex->IndexSettings.Setmi_omit_numbers(true);
    // Setting up again empties the list; otherwise the cluster taken before would still count, and
    // the 0 below could not show that this one was dropped.
    PerText(false);
    Offer({u"ran", u"#9"}, 1, 1, 1);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{0}));
    // A type the index does not hold gives no text: the cluster is dropped.
    TNeighbourRec unknown;
    // The index holds six types, 0 to 5, so 4000 is none of them.
    unknown.neighbours = {T(u"the"), 4000};
    fDoc->ClusterAddToWordlist(fIndex, nullptr, 0, unknown, 1, 1, 1, 1);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{0}));
}

TEST_F(ClusterLists, PhraseFramesGoToTheListOfTheirOwnTextsClusters) {
    PerText(true);
    fIndex->IndexSettings.Setminimum_load_frequency(1);
    fIndex->IndexSettings.Setminimum_cluster_frequency(1);
    // Text 1 has the cat sat and the dog sat; text 3 has the dog ran only; text 2 shares a frame
    // with text 1 (the * sat) but is framed alone.
    Offer({u"the", u"cat", u"sat"}, 2, 1, 3);
    Offer({u"the", u"dog", u"sat"}, 3, 1, 3);
    Offer({u"the", u"dog", u"sat"}, 1, 2, 3);
    Offer({u"the", u"dog", u"ran"}, 1, 3, 3);
    // Each list is framed on its own. In text 1 the * sat sums 2 + 3 = 5; counted across texts it
    // would be 6. The dog * would be shared by texts 1 and 3, but no single list holds both of its
    // clusters, so it is not found.
    fDoc->ClustersDoneFindPhrases(fIndex);

    const TQBWordList& first = *fDoc->temp_cluster_wordlists[0];
    EXPECT_EQ(Rows(first),
              (std::vector<TRow>{{u"the cat sat", 2, 1}, {u"the dog sat", 3, 1}, {u"the * sat", 5, 0}}));
    // Row 2 is the frame, added after the two clusters; its join list names them in the order they
    // were offered.
    const TJoinlist* joined = first.GetJoinList(2);
    ASSERT_NE(joined, nullptr);
    ASSERT_EQ(joined->size(), 2u);
    EXPECT_EQ((*joined)[0]->ThisListsMainWord(), u"the cat sat");
    EXPECT_EQ((*joined)[1]->ThisListsMainWord(), u"the dog sat");
    EXPECT_EQ(Rows(*fDoc->temp_cluster_wordlists[1]), (std::vector<TRow>{{u"the dog sat", 1, 1}}));
    EXPECT_EQ(Rows(*fDoc->temp_cluster_wordlists[2]), (std::vector<TRow>{{u"the dog ran", 1, 1}}));

    // Frames below the index's minimum frequency are not listed; switched off, none are found.
    PerText(false);
    // The frame would sum to 2 + 3 = 5, below the 6 set here. The clusters themselves stay listed
    // with 2 and 3: this minimum does not remove them.
    fIndex->IndexSettings.Setminimum_cluster_frequency(6);
    fIndex->IndexSettings.Setminimum_load_frequency(9);
    Offer({u"the", u"cat", u"sat"}, 2, 1, 1);
    Offer({u"the", u"dog", u"sat"}, 3, 1, 1);
    fDoc->ClustersDoneFindPhrases(fIndex);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{2}));
    fIndex->IndexSettings.Setminimum_cluster_frequency(1);
    fDoc->phrase_frames_wanted = false;
    PerText(false);
    Offer({u"the", u"cat", u"sat"}, 2, 1, 1);
    Offer({u"the", u"dog", u"sat"}, 3, 1, 1);
    fDoc->ClustersDoneFindPhrases(fIndex);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{2}));
}

TEST_F(ClusterLists, SavedClusterListsReadBackWithTheirTextsStatistics) {
    PerText(true);
    Offer({u"the", u"dog"}, 2, 2, 3, 1);
    Offer({u"dog", u"sat"}, 1, 2, 3, 1);
    Offer({u"the", u"dog", u"ran"}, 1, 3, 3, 1);
    TTempFolder out;
    // The batch settings are shared by the whole program, so the test starts from a reset and ends
    // with one; a folder or Zip_Too left set would reach later tests.
    ResetBatchProcedures();
    BatchProcedures().BatchRootFolder = UnicodeFromPath(out.Path());
    ASSERT_TRUE(fDoc->SaveTempClusterWordlists()) << UnicodeToUTF8(fDoc->LastError());

    // Text 1 has no clusters and no file; the others one each.
    EXPECT_FALSE(fs::exists(out.Path() / "alpha_clusters.lst"));
    // The name is that of the text in the statistics row, without folder and extension:
    // /corpus/beta.txt gives beta_clusters.lst.
    ASSERT_TRUE(fs::exists(out.Path() / "beta_clusters.lst"));
    ASSERT_TRUE(fs::exists(out.Path() / "gamma_clusters.lst"));
    EXPECT_EQ(fDoc->BatchSavednames.Count(), 2);

    // A new document reads the file, so what it shows can only have come from the disk.
    auto beta = NewDocument();
    ASSERT_TRUE(
        beta->ReadWholeFromFile(UnicodeFromPath(out.Path() / "beta_clusters.lst"), beta->current_tool))
        << UnicodeToUTF8(beta->LastError());
    EXPECT_EQ(Rows(beta->Words()), (std::vector<TRow>{{u"dog sat", 1, 1}, {u"the dog", 2, 1}}));
    // Only the text's own row is saved out of the index's three, while the note looked for below
    // still gives the size of the whole index.
    ASSERT_EQ(beta->StatsList().Count(), 1);
    EXPECT_EQ(beta->StatsList().GetStatsFilenameRec(0).fullname, u"/corpus/beta.txt");

    auto gamma = NewDocument();
    ASSERT_TRUE(
        gamma->ReadWholeFromFile(UnicodeFromPath(out.Path() / "gamma_clusters.lst"), gamma->current_tool));
    EXPECT_EQ(Rows(gamma->Words()), (std::vector<TRow>{{u"the dog ran", 1, 1}}));

    bool noted = false;
    for (int32_t i = 0; i < beta->MainNotes().Count(); ++i)
        noted = noted || beta->MainNotes()[i].find(u"Based on 3 text files") != UnicodeString::npos;
    EXPECT_TRUE(noted);

    // The lists stay with the document, as they were.
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{0, 2, 1}));

    // Saved again with a zip: new names beside the old files, and the archive of both.
    BatchProcedures().Zip_Too = true;
    ASSERT_TRUE(fDoc->SaveTempClusterWordlists()) << UnicodeToUTF8(fDoc->LastError());
    EXPECT_TRUE(fs::exists(out.Path() / "cluster lists.zip"));
    EXPECT_TRUE(fs::exists(out.Path() / "beta_clusters (2).lst"));
    EXPECT_TRUE(fs::exists(out.Path() / "beta_clusters.lst"));
    ResetBatchProcedures();
}

TEST_F(ClusterLists, ASaveWithNoBatchFolderFailsWithAReason) {
    PerText(false);
    Offer({u"the", u"dog"}, 2, 1, 1);
    ResetBatchProcedures();
    EXPECT_FALSE(fDoc->SaveTempClusterWordlists());
    EXPECT_FALSE(fDoc->LastError().empty());
    // A failed save keeps the clusters, so it can be tried again once a folder is set.
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{1}));
}

TEST_F(ClusterLists, RevertingTakesTheKeptWordListBack) {
    std::unique_ptr<TQBWordList> empty;
    // A null list is refused and the six words stay in place.
    EXPECT_FALSE(fDoc->RevertToIndex(empty));
    EXPECT_EQ(fDoc->Words().Count(), 6);

    auto kept = std::make_unique<TQBWordList>(EntriesClassOf<TWordlistEntry>(), fDoc.get(), 0);
    // Taken before the call, which moves the list out of kept; the address then shows that the
    // document holds this very list and not a copy.
    TQBWordList* kept_list = kept.get();
    // Set on purpose, so that the check at the end shows the revert clearing it.
    kept->SetModified(true);
    ASSERT_TRUE(fDoc->RevertToIndex(kept));
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(&fDoc->Words(), kept_list);
    EXPECT_FALSE(fDoc->Words().Modified());
}

TEST(OpenAnIndex, AFailedOpenIsReportedAndLeavesTheDocumentAsItWas) {
    TTempFolder folder;
    auto doc = NewDocument();
    TWordlist_entry_rec rec;
    rec.w = u"kept";
    rec.f = 1;
    // A word of the document's own, to show that a failed open replaces nothing.
    doc->Words().Add(std::make_unique<TWordlistEntry>(&doc->Words(), true, rec));
    const fs::path missing = folder.Path() / "none.idx";
    EXPECT_FALSE(doc->OpenAnIndexAndLoadWords(UnicodeFromPath(missing)));
    EXPECT_NE(doc->LastError().find(UnicodeFromPath(missing)), UnicodeString::npos);
    EXPECT_FALSE(doc->HasIndexHandler());
    ASSERT_EQ(doc->Words().Count(), 1);
    EXPECT_EQ(doc->Words().WordEntry(0)->Data().w, u"kept");

    // A half-present index (the type file gone) fails the same way.
    const fs::path base = folder.Path() / "half.idx";
    BuildIndexWithStats(base, {{{u"a"}, {u"b"}}}, {u"one"});
    // The parts of an index share a base name: half.idx has its types in half.types. The helper's
    // handler is gone by now, so nothing there still holds the file.
    fs::remove(fs::path(base).replace_extension(".types"));
    EXPECT_FALSE(doc->OpenAnIndexAndLoadWords(UnicodeFromPath(base)));
    EXPECT_EQ(doc->Words().Count(), 1);
    EXPECT_EQ(doc->StatsList().Count(), 0);
}

// The counts of every run of words equal a plain n-gram count of the same texts.
TEST(TextClusters, CountsEqualAPlainNGramCount) {
    std::mt19937 random(81);
    // Six words make only 36 different pairs, while a text of at least 40 words has 39 or more, so
    // some runs are bound to repeat within each text.
    std::uniform_int_distribution<uint32_t> word(0, 5);
    std::vector<std::vector<uint32_t>> texts(4);
    for (auto& text : texts) {
        text.resize(40 + random() % 40);
        for (uint32_t& t : text)
            t = word(random);
    }
    // The pairs are shortest and longest: one length alone, a range, and a range starting above
    // two, where runs of two must not be listed.
    for (const auto& [shortest, longest] : {std::pair{2, 2}, std::pair{2, 4}, std::pair{3, 5}}) {
        // For each run its total count and the set of texts it stands in; the set counts a text
        // once however often the run comes back.
        std::map<TTypeRecArray, std::pair<int32_t, std::set<int32_t>>> expected;
        for (size_t k = 0; k < texts.size(); ++k)
            for (size_t s = 0; s < texts[k].size(); ++s)
                for (int32_t n = shortest; n <= longest && s + static_cast<size_t>(n) <= texts[k].size();
                     ++n) {
                    // The loop's bound keeps a run inside its own text: with 40 words and n = 2
                    // the last start is 38, which makes 39 runs.
                    auto& e = expected[TTypeRecArray(texts[k].begin() + static_cast<std::ptrdiff_t>(s),
                                                     texts[k].begin() + static_cast<std::ptrdiff_t>(s) + n)];
                    ++e.first;
                    e.second.insert(static_cast<int32_t>(k) + 1);
                }
        // A minimum frequency of 1 filters nothing out, so even runs found once must be gathered.
        TNeighbourTree tree(1, longest, shortest);
        // The texts go in one after another, numbered from 1, because the tree adds a text to a
        // cluster when the text's number changes.
        for (size_t k = 0; k < texts.size(); ++k)
            AddTextClusters(tree, texts[k], static_cast<int32_t>(k) + 1);
        tree.GatherClusters();
        // Equal sizes matter as much as the look-ups below: those alone would not notice a run the
        // tree had left out.
        ASSERT_EQ(tree.identical_neighbour_Rec_lists.size(), expected.size());
        for (const TNeighbourRec* rec : tree.identical_neighbour_Rec_lists) {
            // The tree's order is length first; the map's is by elements: look each up.
            const auto found = expected.find(rec->neighbours);
            ASSERT_NE(found, expected.end());
            EXPECT_EQ(rec->freq, found->second.first);
            EXPECT_EQ(rec->neighbour_n_files, static_cast<int32_t>(found->second.second.size()));
        }
    }
}

} // namespace
} // namespace phrasel
