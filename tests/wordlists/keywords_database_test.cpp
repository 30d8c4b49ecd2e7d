// Tests of the key-words database: building it from key-words lists, its associates and related
// clusters, merging, its grids, its stream in the current and older forms, the text export and
// the k-means clustering the export uses.

#include "wordlists/keywords_database.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/headings.h"
#include "platform/association.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "wordlists/keyword_list.h"
#include "wordlists/kmeans_clustering.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::TKeyRow;
using TNumbers = std::vector<int32_t>;
using TWords = std::vector<UnicodeString>;

const fs::path kFixtures = fs::path(PHRASEL_FIXTURES_DIR) / "wordlists";

// Starts from the default settings and overrides four figures, so a test states just the
// thresholds it depends on. The result becomes the current settings of the whole process. A
// database that already exists keeps its own copy until UpdateSettingsFromTextbuf is called, so
// call this before building, or follow it with that update.
void UseSettings(int32_t min_texts, int32_t min_shared, uint8_t statistic, float min_strength) {
    TKeywordsDatabaseSettingsRec r = DefaultKeywordsDatabaseSettings();
    r.Setmin_texts_key_in(min_texts);
    r.Setmin_shared_texts(min_shared);
    r.Setassociation_statistic(statistic);
    r.Setmin_strength(min_strength);
    SetKeywordsDatabaseSettings(r);
}

// Resets the shared runtime state before and after each test, because settings and the stop level
// outlive the database that a test builds.
class KeywordsDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        // The loosest thresholds: one text is enough for a key word, one shared text for an
        // associate, and -1000 lies far below the MI values of these small databases. A test that
        // wants filtering sets its own figures.
        UseSettings(1, 1, kKWDBStatisticMI, -1000.0f);
    }
    void TearDown() override { ResetRuntimeForTests(); }
};

// Builds a key-words list that belongs to exactly one text, which is what lets a database count
// each added list as one text.
std::unique_ptr<TKeyWordList> KeyList(UnicodeStringView text, std::initializer_list<TKeyRow> rows) {
    auto list = std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), kKeyWordsTool);
    list->SetUnicode(true);
    testing_support::AddTexts(list->KWStats(), {{UnicodeString(text), 100}});
    testing_support::AddKeyWords(*list, rows);
    return list;
}

// One key-words list per text; each word of a text key with frequency 1 unless given.
std::unique_ptr<TKWDBList> Database(const std::vector<std::vector<TKeyRow>>& texts) {
    // The order of calls matters: BeganTheDatabase, then one AddToDatabase per text, then
    // FinishedTheDatabase with the number of texts. The tests read associates and sorted rows only
    // after that last call.
    auto db = std::make_unique<TKWDBList>(nullptr);
    EXPECT_TRUE(db->BeganTheDatabase());
    int32_t n = 0;
    for (const std::vector<TKeyRow>& rows : texts) {
        ++n;
        // The list is made even when rows is empty. A text without key words therefore still takes
        // its number, and the texts after it keep theirs.
        auto list = KeyList(u"t" + UTF8ToUnicode(std::to_string(n)) + u".txt", {});
        for (const TKeyRow& r : rows)
            testing_support::AddKeyWords(*list, {r});
        EXPECT_TRUE(db->AddToDatabase(*list));
    }
    // The result is not checked here, since FinishedTheDatabase gives false when the minimum
    // number of texts leaves no key word.
    db->FinishedTheDatabase(static_cast<int32_t>(texts.size()));
    return db;
}

// Texts 1..n where each word is key in the texts listed for it.
std::unique_ptr<TKWDBList> DatabaseOfTexts(int32_t n,
                                           const std::vector<std::pair<UnicodeString, TNumbers>>& words) {
    // Turns "word: its texts" into "text: its words". Text numbers count from 1 and must lie in
    // 1..n, because t - 1 indexes the vector unchecked. The frequency is 10 × t, so a frequency
    // tells which text it came from: a word in texts 3 and 7 has 30 and 70, and 100 in all.
    std::vector<std::vector<TKeyRow>> texts(static_cast<size_t>(n));
    for (const auto& [w, numbers] : words)
        for (int32_t t : numbers)
            texts[static_cast<size_t>(t - 1)].push_back(TKeyRow{w, 10 * t, 1, 5.0f});
    return Database(texts);
}

// A plain scan that works under any sort order, unlike Find_Word, which the sort test calls only
// after an alphabetical sort. The row it gives holds until the next sort or merge.
int32_t RowOf(const TKWDBList& db, UnicodeStringView word) {
    for (int32_t row = 0; row < db.Count(); ++row)
        if (db.WordOf(db.KWDBEntry(row)->data) == word)
            return row;
    return -1;
}

// Returns a reference into the database, so db must outlive it. Look the word up again after
// anything that moves or replaces entries.
const TKWDB_entry_rec& Entry(const TKWDBList& db, UnicodeStringView word) {
    const int32_t row = RowOf(db, word);
    // A missing word throws, which fails the test at once instead of reading row -1.
    if (row < 0)
        throw std::runtime_error("no such key word");
    return db.KWDBEntry(row)->data;
}

// The associate of word among the associates of rec, or nullptr.
const TKWDBAssociate_rec* AssociateOf(const TKWDBList& db, const TKWDB_entry_rec& rec,
                                      UnicodeStringView word) {
    // An associate stores the number of its base word, not the text, so the word is looked up
    // through the database that owns the numbers. Passing a record of another database would
    // compare the wrong words. A record without an associates list gives nullptr, like a word that
    // is not found.
    for (int32_t r = 0; rec.associates && r < rec.associates->Count(); ++r)
        if (db.BaseWord(rec.associates->AssociateData(r)->parent_base_word_entry_number) == word)
            return rec.associates->AssociateData(r);
    return nullptr;
}

// The words come in row order, so comparing the result with a list checks the sort as well as the
// contents.
TWords Words(const TKWDBList& db) {
    TWords words;
    for (int32_t row = 0; row < db.Count(); ++row)
        words.emplace_back(db.WordOf(db.KWDBEntry(row)->data));
    return words;
}

std::string Saved(TKWDBList& db) {
    TQBMemoryStream stream;
    EXPECT_TRUE(db.SaveToStream(stream));
    return stream.Bytes();
}

// A failed read is recorded with the reader's own message, but the database is still returned.
// Tests that expect a failure call ReadFromStream themselves.
std::unique_ptr<TKWDBList> Read(const std::string& bytes) {
    auto db = std::make_unique<TKWDBList>(nullptr);
    TQBMemoryStream stream(bytes);
    EXPECT_TRUE(db->ReadFromStream(stream)) << UnicodeToUTF8(db->LastReadError());
    return db;
}

// ---- Building and associates -------------------------------------------------------------------

TEST_F(KeywordsDatabase, KeyWordsSharingTwoTextsAreEachOthersAssociates) {
    // Text 3 and text 7 are shared by alpha and beta, while gamma's only text, 2, is shared with
    // neither. Nine texts and three texts per word make the MI a round number.
    auto db = DatabaseOfTexts(9, {{u"alpha", {1, 3, 7}}, {u"beta", {3, 7, 9}}, {u"gamma", {2}}});
    const TKWDB_entry_rec& alpha = Entry(*db, u"alpha");
    const TKWDB_entry_rec& beta = Entry(*db, u"beta");
    EXPECT_EQ(alpha.KWDB_file_numbers, (TNumbers{1, 3, 7}));
    EXPECT_EQ(alpha.frequency_nums, (TNumbers{10, 30, 70}));
    EXPECT_EQ(alpha.overall_freq, 110);
    const TKWDBAssociate_rec* of_alpha = AssociateOf(*db, alpha, u"beta");
    const TKWDBAssociate_rec* of_beta = AssociateOf(*db, beta, u"alpha");
    ASSERT_NE(of_alpha, nullptr);
    ASSERT_NE(of_beta, nullptr);
    EXPECT_EQ(of_alpha->n_text_files, 2);
    EXPECT_EQ(of_beta->n_text_files, 2);
    EXPECT_EQ(of_alpha->linked_numbers, (TNumbers{3, 7}));
    EXPECT_EQ(of_beta->linked_numbers, (TNumbers{3, 7}));
    // MI: log2(2 × 9 / (3 × 3)).
    EXPECT_FLOAT_EQ(of_alpha->association_strength, 1.0f);
    // Compared exactly, not approximately: the pair must get the same strength from whichever side
    // it is computed.
    EXPECT_EQ(of_alpha->association_strength, of_beta->association_strength);
    EXPECT_EQ(AssociateOf(*db, alpha, u"gamma"), nullptr);
    // Most texts first.
    EXPECT_EQ(Words(*db).back(), u"gamma");
}

TEST_F(KeywordsDatabase, TextNumbersHoldNoSpareSlotsSoTheLastSharedTextIsFound) {
    // Text 6 is the only shared text and the last number of both words. If the number arrays kept
    // unused slots at their end, a search from the last element could miss it.
    auto db = DatabaseOfTexts(6, {{u"a", {2, 6}}, {u"b", {1, 3, 4, 5, 6}}});
    for (UnicodeStringView w : {u"a", u"b"}) {
        const TKWDB_entry_rec& e = Entry(*db, w);
        // The size of each array must equal n_files, as the two arrays run in parallel and n_files
        // is their length.
        EXPECT_EQ(e.KWDB_file_numbers.size(), static_cast<size_t>(e.n_files));
        EXPECT_EQ(e.frequency_nums.size(), static_cast<size_t>(e.n_files));
    }
    const TKWDBAssociate_rec* shared = AssociateOf(*db, Entry(*db, u"a"), u"b");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->linked_numbers, (TNumbers{6}));
}

TEST_F(KeywordsDatabase, NegativeAndDeletedKeyWordsNeverEnter) {
    // Four ways to be judged: a positive key word, a negative one, one that is deleted below, and
    // one whose key-ness is NaN. NaN compares false with everything, so a test for "negative"
    // alone would let it through.
    auto list = KeyList(u"one.txt", {{u"good", 4, 1, 3.0f},
                                     {u"rare", 1, 90, -2.0f},
                                     {u"gone", 2, 1, 9.0f},
                                     {u"nan", 2, 1, std::nanf("")}});
    // Index 2 is "gone". It has the highest value of the four, so nothing but the deleted mark can
    // keep it out.
    list->SetEntryDeleted(2, true);
    TKWDBList db(nullptr);
    ASSERT_TRUE(db.BeganTheDatabase());
    ASSERT_TRUE(db.AddToDatabase(*list));
    ASSERT_TRUE(db.FinishedTheDatabase(1));
    EXPECT_EQ(Words(db), (TWords{u"good"}));
}

TEST_F(KeywordsDatabase, AWordTwiceInOneListIsOneTextAndTheCallersListIsKept) {
    // The two rows of cat are joined within the list: 4 + 6 = 10 for text 1, then 5 for text 2.
    // That makes two texts and 15 overall, not three texts.
    auto list = KeyList(u"one.txt", {{u"cat", 4, 1, 3.0f}, {u"cat", 6, 1, 2.0f}, {u"dog", 1, 1, 1.0f}});
    auto second = KeyList(u"two.txt", {{u"cat", 5, 1, 3.0f}});
    TKWDBList db(nullptr);
    ASSERT_TRUE(db.BeganTheDatabase());
    ASSERT_TRUE(db.AddToDatabase(*list));
    ASSERT_TRUE(db.AddToDatabase(*second));
    ASSERT_TRUE(db.FinishedTheDatabase(2));
    const TKWDB_entry_rec& cat = Entry(db, u"cat");
    EXPECT_EQ(cat.n_files, 2);
    EXPECT_EQ(cat.KWDB_file_numbers, (TNumbers{1, 2}));
    EXPECT_EQ(cat.frequency_nums, (TNumbers{10, 5}));
    EXPECT_EQ(cat.overall_freq, 15);
    // Joining the repeated word must not change the caller's list: the second cat still stands
    // between the first and dog, so dog is still entry 2.
    EXPECT_EQ(list->KeyWordEntry(0)->Data().w, u"cat");
    EXPECT_EQ(list->KeyWordEntry(2)->Data().w, u"dog");
    EXPECT_EQ(db.TextsInDatabase(), 2);
    EXPECT_EQ(db.fStatsFileList->Count(), 2);
}

TEST_F(KeywordsDatabase, ATextWhoseKeyWordsAreAllKnownStillHasItsOwnNumber) {
    // Texts 2 and 3 bring no word that text 1 has not brought already. Their numbers must come
    // from the lists added, not from new words, or cat would not be found in 1, 2 and 3.
    auto db = DatabaseOfTexts(3, {{u"cat", {1, 2, 3}}, {u"dog", {1, 3}}});
    EXPECT_EQ(Entry(*db, u"cat").KWDB_file_numbers, (TNumbers{1, 2, 3}));
    EXPECT_EQ(Entry(*db, u"dog").KWDB_file_numbers, (TNumbers{1, 3}));
    EXPECT_EQ(db->TextsInDatabase(), 3);
}

TEST_F(KeywordsDatabase, TheMinimumNumberOfTextsKeepsRareKeyWordsOut) {
    // Set before the database is built, because the minimum is applied when the database is
    // finished. With 2 as the minimum, cat (two texts) stays and dog (one text) goes.
    UseSettings(2, 1, kKWDBStatisticMI, -1000.0f);
    auto db = DatabaseOfTexts(3, {{u"cat", {1, 2}}, {u"dog", {3}}});
    EXPECT_EQ(Words(*db), (TWords{u"cat"}));
    UseSettings(5, 1, kKWDBStatisticMI, -1000.0f);
    auto none = std::make_unique<TKWDBList>(nullptr);
    ASSERT_TRUE(none->BeganTheDatabase());
    auto list = KeyList(u"a.txt", {{u"cat", 1, 1, 2.0f}});
    ASSERT_TRUE(none->AddToDatabase(*list));
    // With a minimum of 5 nothing is left: finishing reports false and the list is empty, although
    // each step before it succeeded.
    EXPECT_FALSE(none->FinishedTheDatabase(1));
    EXPECT_EQ(none->Count(), 0);
}

// Runs the same pair of words through each statistic code. The last case, 9, is a code of no
// statistic: the associate is still stored, with strength 0.
TEST_F(KeywordsDatabase, EveryStatisticOfTheSettingsGivesItsStrength) {
    struct TCase {
        uint8_t statistic;
        float expected;
    };
    // fA 3, fB 3, 2 shared, 9 texts.
    const TCase cases[] = {
        {kKWDBStatisticDice, RelationshipComputation(TMutualInfoProc::Dice, 2, 3, 3, 9, {0, 1})},
        {kKWDBStatisticMI, 1.0f},
        {kKWDBStatisticMI3, RelationshipComputation(TMutualInfoProc::MI3, 2, 3, 3, 9, {0, 1})},
        {kKWDBStatisticZ, RelationshipComputation(TMutualInfoProc::Z, 2, 3, 3, 9, {0, 1})},
        {kKWDBStatisticLogLikelihood,
         RelationshipComputation(TMutualInfoProc::LogLikelihood, 2, 3, 3, 9, {0, 1})},
        {kKWDBStatisticT, RelationshipComputation(TMutualInfoProc::T, 2, 3, 3, 9, {0, 1})},
        {9, 0.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.statistic));
        // The minimum strength of -1000 lets even a strength of 0 or below through, so the
        // associate can be looked up whatever the statistic gives.
        UseSettings(1, 1, c.statistic, -1000.0f);
        auto db = DatabaseOfTexts(9, {{u"alpha", {1, 3, 7}}, {u"beta", {3, 7, 9}}});
        const TKWDBAssociate_rec* a = AssociateOf(*db, Entry(*db, u"alpha"), u"beta");
        ASSERT_NE(a, nullptr);
        EXPECT_FLOAT_EQ(a->association_strength, c.expected);
        // The expected values come mostly from RelationshipComputation itself, so a computation
        // that gave 0 for everything would agree with them. This check rules that out for the real
        // codes.
        if (c.statistic <= kKWDBStatisticT) {
            EXPECT_NE(a->association_strength, 0.0f);
        }
    }
    // Dice from its formula: 2 × 2 / (3 + 3).
    EXPECT_FLOAT_EQ(KWDBAssociationStrength(kKWDBStatisticDice, 3, 3, 2, 9), 2.0f / 3.0f);
}

TEST_F(KeywordsDatabase, CopyAssociatesShowsOnlyTheWorthyAndRefusesARowOutsideTheList) {
    // A minimum of two shared texts and a strength above 0.5: beta passes both, and gamma fails on
    // its single shared text.
    UseSettings(1, 2, kKWDBStatisticMI, 0.5f);
    // alpha shares 2 texts with beta (MI 1) and 1 with gamma.
    auto db = DatabaseOfTexts(9, {{u"alpha", {1, 3, 7}}, {u"beta", {3, 7, 9}}, {u"gamma", {1, 2}}});
    const int32_t row = RowOf(*db, u"alpha");
    // The result is the number of associates shown, not the number stored. The associates list
    // also takes over the record of the base word, whose three texts are checked below.
    EXPECT_EQ(db->CopyAssociates(row), 1);
    EXPECT_EQ(db->fAssociatesList->WordOf(*db->fAssociatesList->AssociateData(0)), u"beta");
    EXPECT_EQ(db->fAssociatesList->Base_KWDB_entry_rec.n_files, 3);
    // Count() is one past the last row. For a row outside the list the result is -1, and the
    // associates list is emptied, so it does not go on showing those of the previous word.
    EXPECT_EQ(db->CopyAssociates(db->Count()), -1);
    EXPECT_EQ(db->CopyAssociates(-1), -1);
    EXPECT_EQ(db->fAssociatesList->Count(), 0);
    // Strength must be above the minimum, not equal to it.
    UseSettings(1, 2, kKWDBStatisticMI, 1.0f);
    // The database works from its own copy of the settings, so the new minimum counts only after
    // this call. Beta's strength of exactly 1.0 then no longer passes.
    db->UpdateSettingsFromTextbuf(233);
    EXPECT_EQ(db->CopyAssociates(row), 0);
}

TEST_F(KeywordsDatabase, StopLevelTwoEndsTheAssociateComputation) {
    // The two words share both of their texts, so building has already made them associates of
    // each other.
    auto db = DatabaseOfTexts(4, {{u"a", {1, 2}}, {u"b", {1, 2}}});
    // At stop level 2 the computation drops the earlier associates and ends before adding new
    // ones. The count of 0 below shows that no old associates are left behind.
    SetPanicMode(2);
    db->ComputeAssociates(4);
    SetPanicMode(0);
    for (int32_t row = 0; row < db->Count(); ++row)
        EXPECT_EQ(db->KWDBEntry(row)->data.associates->Count(), 0);
}

TEST_F(KeywordsDatabase, SortsOfTheDatabaseAndOfTheAssociates) {
    // Frequencies: 10 × the text number in each text.
    auto db = DatabaseOfTexts(
        8,
        {{u"cat", {1, 2, 3, 4}}, {u"dog", {1, 2, 3}}, {u"emu", {1, 5, 6, 7}}, {u"ant", {8}}, {u"bee", {8}}});
    // After building: most texts first, equal numbers by key word.
    EXPECT_EQ(Words(*db), (TWords{u"cat", u"emu", u"dog", u"ant", u"bee"}));
    // The overall frequencies are emu 190, cat 100, ant 80, bee 80 and dog 60. Read backwards the
    // words are eeb, god, tac, tna and ume, which gives the reverse order. Cat, dog and emu meet
    // in text 1 and have two associates each; ant and bee have one. Words of equal rank stay in
    // alphabetical order, in descending sorts too.
    struct TCase {
        uint8_t code;
        bool ascending;
        TWords order;
    };
    const TCase cases[] = {
        {kwdb_KW, true, {u"ant", u"bee", u"cat", u"dog", u"emu"}},
        {kwdb_reverse_alphabetical, true, {u"bee", u"dog", u"cat", u"ant", u"emu"}},
        {kwdb_N_Texts, true, {u"ant", u"bee", u"dog", u"cat", u"emu"}},
        {kwdb_overall_freq, false, {u"emu", u"cat", u"ant", u"bee", u"dog"}},
        {kwdb_n_associates, false, {u"cat", u"dog", u"emu", u"ant", u"bee"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // Setting the code and the direction only records the wanted sort; DoASort moves the rows.
        db->SetSort(c.code);
        db->SetSortAscends(0, c.ascending);
        db->DoASort(-1, 0, db->Count() - 1, false);
        EXPECT_EQ(Words(*db), c.order);
    }
    // Find_Word is tried on an alphabetically sorted list. The order is ant, bee, cat, dog, emu,
    // so dog is row 3, and a word that is absent gives -1.
    db->EnsureAlphabeticalAscendingSort();
    db->DoASort(-1, 0, db->Count() - 1, false);
    EXPECT_EQ(db->Find_Word(u"dog"), 3);
    EXPECT_EQ(db->Find_Word(u"gnu"), -1);
    // cat's associates, strongest first: dog (MI log2(3 × 8 / 12) = 1), emu (log2(8 / 16) = -1).
    const TKWDB_entry_rec& cat = Entry(*db, u"cat");
    // Looked up after the last sort, as the earlier sorts moved the entries. The associates keep
    // their own order, by strength, whatever the sort of the database.
    ASSERT_EQ(cat.associates->Count(), 2);
    EXPECT_EQ(db->BaseWord(cat.associates->AssociateData(0)->parent_base_word_entry_number), u"dog");
    EXPECT_FLOAT_EQ(cat.associates->AssociateData(0)->association_strength, 1.0f);
    EXPECT_FLOAT_EQ(cat.associates->AssociateData(1)->association_strength, -1.0f);
}

// ---- Related clusters --------------------------------------------------------------------------

TEST_F(KeywordsDatabase, RelatedClustersHoldTheWordWholeAnywhere) {
    // The words cover each position of "bank" in a cluster (start, end and middle) and three words
    // that merely contain its letters: banking, banks and riverbank.
    auto db = DatabaseOfTexts(2, {{u"bank", {1}},
                                  {u"bank account", {1}},
                                  {u"banking", {1}},
                                  {u"the bank", {2}},
                                  {u"a bank loan", {2}},
                                  {u"banks", {2}},
                                  {u"riverbank", {2}}});
    db->EnsureAlphabeticalAscendingSort();
    db->DoASort(-1, 0, db->Count() - 1, false);
    db->ComputeRelatedClusters();
    const TKWDB_entry_rec& bank = Entry(*db, u"bank");
    TWords clusters;
    for (int32_t i = 0; i < bank.related_clusters.Count(); ++i)
        clusters.push_back(bank.related_clusters[i]);
    EXPECT_EQ(clusters, (TWords{u"a bank loan", u"bank account", u"the bank"}));
    EXPECT_TRUE(db->fSettings.clusters_present());
    // Only bank has related clusters, so its three are the total for the database.
    EXPECT_EQ(db->fSettings.clusters_found(), 3);
    // When clusters are present the cell shows them in place of the associates: banking shares
    // text 1 with bank, yet it does not appear. The order is the stored one reversed, joined by
    // middle dots.
    EXPECT_EQ(db->AssociatesCellText(bank), u"the bank\u00B7bank account\u00B7a bank loan");
    // The associates computed again (as after a merge) leave the clusters shown.
    db->ComputeAssociates(2);
    EXPECT_TRUE(db->fSettings.clusters_present());
    EXPECT_EQ(db->AssociatesCellText(Entry(*db, u"bank")), u"the bank\u00B7bank account\u00B7a bank loan");
}

// A suite name of its own, because GoogleTest does not allow TEST and TEST_F in one suite, and
// this test needs no fixture.
TEST(KeywordsDatabaseClusters, WholeWordMatchesOnBothSides) {
    struct TCase {
        UnicodeStringView a;
        UnicodeStringView cluster;
        bool related;
    };
    // In "banks and bank" the first find is not a whole word, so the search has to go on to the
    // second. A word is not a cluster of itself, and an empty word is related to nothing.
    const TCase cases[] = {
        {u"bank", u"bank account", true}, {u"bank", u"the bank", true},       {u"bank", u"a bank loan", true},
        {u"bank", u"banks", false},       {u"bank", u"the banks", false},     {u"bank", u"riverbank", false},
        {u"bank", u"bank", false},        {u"bank", u"banks and bank", true}, {u"", u"a b", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsRelatedCluster(c.a, c.cluster), c.related) << UnicodeToUTF8(c.cluster);
}

// ---- Merging -----------------------------------------------------------------------------------

TEST_F(KeywordsDatabase, MergingRenumbersTheOthersTextsAndWords) {
    // The other database's texts 1 and 2 follow the three texts here and become 4 and 5. Cat is in
    // both databases, so its entries are joined; emu is new.
    auto mine = DatabaseOfTexts(3, {{u"cat", {1, 3}}, {u"dog", {2}}});
    auto theirs = DatabaseOfTexts(2, {{u"cat", {1, 2}}, {u"emu", {2}}});
    ASSERT_TRUE(mine->MergeWith(*theirs));
    // The merge empties the other database, so theirs must not be used for its key words
    // afterwards.
    EXPECT_EQ(theirs->Count(), 0);
    EXPECT_EQ(mine->TextsInDatabase(), 5);
    EXPECT_EQ(mine->fStatsFileList->Count(), 5);
    const TKWDB_entry_rec& cat = Entry(*mine, u"cat");
    EXPECT_EQ(cat.KWDB_file_numbers, (TNumbers{1, 3, 4, 5}));
    // Only the text numbers are shifted. The frequencies stay as counted: 10 and 30 from here, 10
    // and 20 from the other, 70 in all.
    EXPECT_EQ(cat.frequency_nums, (TNumbers{10, 30, 10, 20}));
    EXPECT_EQ(cat.n_files, 4);
    EXPECT_EQ(cat.overall_freq, 70);
    const TKWDB_entry_rec& emu = Entry(*mine, u"emu");
    EXPECT_EQ(emu.KWDB_file_numbers, (TNumbers{5}));
    // A base word number means something only within its own database. Kept unchanged, emu's
    // number could name another word here.
    EXPECT_EQ(mine->BaseWord(emu.base_word_entry_number), u"emu");
    EXPECT_EQ(mine->Count(), 3);
    // Cat must not be added a second time: cat, dog and emu make three base words.
    EXPECT_EQ(mine->BaseWords.Count(), 3);
}

// ---- Grids -------------------------------------------------------------------------------------

TEST_F(KeywordsDatabase, PercentageCellsOfBothGrids) {
    UseSettings(1, 1, kKWDBStatisticMI, -1000.0f);
    auto db = DatabaseOfTexts(12, {{u"cat", {1, 5, 9}}, {u"dog", {5, 9}}});
    const int32_t cat = RowOf(*db, u"cat");
    // Cat is in 3 of 12 texts, hence 25 percent. Rows count from 0 here, while column 0 shows them
    // from 1. The overall frequency is 10 + 50 + 90 = 150.
    EXPECT_FLOAT_EQ(db->NumericalData(3, cat), 25.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(2, cat), 3.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(4, cat), 150.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(5, cat), 1.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(0, cat), static_cast<float>(cat + 1));
    EXPECT_FLOAT_EQ(db->NumericalData(6, cat), 1.0f);
    ASSERT_EQ(db->CopyAssociates(cat), 1);
    // 2 of 3 texts: whole-number division.
    EXPECT_FLOAT_EQ(db->fAssociatesList->NumericalData(4, 0), 66.0f);
    EXPECT_FLOAT_EQ(db->fAssociatesList->NumericalData(3, 0), 2.0f);
    EXPECT_FLOAT_EQ(db->fAssociatesList->NumericalData(5, 0), 1.0f);
    // A base key word of no texts.
    db->fAssociatesList->Base_KWDB_entry_rec.n_files = 0;
    EXPECT_FLOAT_EQ(db->fAssociatesList->NumericalData(4, 0), 0.0f);
}

TEST_F(KeywordsDatabase, TheAssociatesCellListsTheFirstWorthyAssociatesLastFirst) {
    // Both associates have the same strength: emu 1 × 12 / (3 × 1) = 4 and dog 2 × 12 / (3 × 2) =
    // 4, so log2 gives 2 for each. The test therefore reads their order from the list and checks
    // only that the cell reverses it.
    auto db = DatabaseOfTexts(12, {{u"cat", {1, 2, 3}}, {u"dog", {1, 2}}, {u"emu", {3}}});
    const TKWDB_entry_rec& cat = Entry(*db, u"cat");
    ASSERT_EQ(cat.associates->Count(), 2);
    // Strongest first: emu (MI log2(12/3)) before dog (log2(24/6)): equal, then as sorted.
    const UnicodeString first(db->BaseWord(cat.associates->AssociateData(0)->parent_base_word_entry_number));
    const UnicodeString second(db->BaseWord(cat.associates->AssociateData(1)->parent_base_word_entry_number));
    EXPECT_EQ(db->AssociatesCellText(cat), second + u"\u00B7" + first);
    int32_t row = RowOf(*db, u"cat") + 1;
    // Column 6 of the grid is the same text (row 0 is the headings).
    int32_t grid_column = -1;
    // Grid columns can stand in another order than the numbers of their data, so the column is
    // found by its original number.
    for (int32_t c = 0; c < kKWDBStandardColumns; ++c)
        if (db->OneGridHeading(c).original_column() == 6)
            grid_column = c;
    // Stops here if no column matches, so that -1 is never passed on as a grid column.
    ASSERT_GE(grid_column, 0);
    const drawgrid_data_rec d = db->DrawgridDataRec(grid_column, row, kKWDBGridKind, false);
    EXPECT_EQ(d.text, second + u"\u00B7" + first);
}

// Checks which figures an update may replace. With 0 the database takes the new minimum of shared
// texts and the new strength but keeps the minimum it was built with; with 233 it takes that
// minimum and the statistic as well. The number of texts stays that of the database in either
// case.
TEST_F(KeywordsDatabase, NewSettingsKeepTheDatabasesOwnFiguresAndCloudsWalkTheRows) {
    auto db = DatabaseOfTexts(3, {{u"cat", {1, 2}}, {u"dog", {2}}});
    UseSettings(7, 4, kKWDBStatisticT, 2.5f);
    db->UpdateSettingsFromTextbuf(0);
    EXPECT_EQ(db->fSettings.min_shared_texts(), 4);
    EXPECT_FLOAT_EQ(db->fSettings.min_strength(), 2.5f);
    EXPECT_EQ(db->fSettings.min_texts_key_in(), 1);
    db->UpdateSettingsFromTextbuf(233);
    EXPECT_EQ(db->fSettings.min_texts_key_in(), 7);
    EXPECT_EQ(db->fSettings.association_statistic(), kKWDBStatisticT);
    EXPECT_EQ(db->TextsInDatabase(), 3);

    // Each call gives the next row and moves on. After the last row an empty word marks the end,
    // so a caller loops until the word is empty.
    const TWordFreqAndSourceNum first = db->GetNextCloudDatum();
    EXPECT_EQ(first.word, u"cat");
    EXPECT_EQ(first.freq, 30);
    EXPECT_EQ(first.source_num, 1);
    EXPECT_EQ(db->GetNextCloudDatum().word, u"dog");
    EXPECT_TRUE(db->GetNextCloudDatum().word.empty());
    // Under the stricter figures above, dog with its one shared text would not be worthy, and
    // there would be no associate to walk.
    UseSettings(1, 1, kKWDBStatisticMI, -1000.0f);
    db->UpdateSettingsFromTextbuf(0);
    ASSERT_EQ(db->CopyAssociates(0), 1);
    const TWordFreqAndSourceNum associate = db->fAssociatesList->GetNextCloudDatum();
    EXPECT_EQ(associate.word, u"dog");
    // For an associate this is the number of shared texts, 1, and not dog's frequency, which is
    // 20.
    EXPECT_EQ(associate.freq, 1);
    EXPECT_EQ(db->fAssociatesList->RelevantFilenumbers(0), (TNumbers{2}));
    // Row 1 is past the single associate: the result is an empty list, not an error.
    EXPECT_TRUE(db->fAssociatesList->RelevantFilenumbers(1).empty());
}

// ---- The stream --------------------------------------------------------------------------------

TEST_F(KeywordsDatabase, TheStreamRoundTrips) {
    // "the cat" gives cat a related cluster once the clusters are computed, so the optional parts
    // of the stream hold data too.
    auto db = DatabaseOfTexts(4, {{u"cat", {1, 2, 4}}, {u"dog", {2, 4}}, {u"the cat", {3}}});
    db->ComputeRelatedClusters();
    const std::string bytes = Saved(*db);
    auto read = Read(bytes);
    ASSERT_EQ(Words(*read), Words(*db));
    for (int32_t row = 0; row < db->Count(); ++row) {
        const TKWDB_entry_rec& a = db->KWDBEntry(row)->data;
        const TKWDB_entry_rec& b = read->KWDBEntry(row)->data;
        EXPECT_EQ(a.KWDB_file_numbers, b.KWDB_file_numbers);
        EXPECT_EQ(a.frequency_nums, b.frequency_nums);
        EXPECT_EQ(a.overall_freq, b.overall_freq);
        EXPECT_EQ(a.related_clusters.Count(), b.related_clusters.Count());
        // Fatal if it fails, because the loop below indexes both lists by the count of the first.
        ASSERT_EQ(a.associates->Count(), b.associates->Count());
        for (int32_t r = 0; r < a.associates->Count(); ++r) {
            EXPECT_EQ(a.associates->AssociateData(r)->linked_numbers,
                      b.associates->AssociateData(r)->linked_numbers);
            // Compared exactly, since a stored float must come back with the same bits.
            EXPECT_EQ(a.associates->AssociateData(r)->association_strength,
                      b.associates->AssociateData(r)->association_strength);
        }
    }
    EXPECT_EQ(read->TextsInDatabase(), 4);
    EXPECT_EQ(read->fStatsFileList->Count(), 4);
    EXPECT_TRUE(read->fSettings.clusters_present());
    EXPECT_EQ(read->SortCode(0), kwdb_N_Texts);
    // Saving what was read must give the same bytes. This also covers fields that the comparisons
    // above do not look at.
    const std::string again = Saved(*read);
    const int64_t at = testing_support::FirstDifference(again, bytes);
    // On a difference, prints up to 40 bytes before it and about 40 after, starting at 0 when it
    // lies near the beginning.
    EXPECT_EQ(at, -1) << testing::PrintToString(again.substr(at > 40 ? at - 40 : 0, 80)) << "\n"
                      << testing::PrintToString(bytes.substr(at > 40 ? at - 40 : 0, 80));
}

TEST_F(KeywordsDatabase, AShortOrCorruptStreamFailsCleanly) {
    auto db = DatabaseOfTexts(3, {{u"cat", {1, 2}}, {u"dog", {2, 3}}});
    const std::string bytes = Saved(*db);
    // About 400 cuts however long the stream is, but never less than 7 bytes apart: 8000 bytes
    // give a step of 20, 1000 bytes a step of 7. The cuts start with an empty stream and stop
    // short of the full one, so each of them must fail.
    const size_t step = std::max<size_t>(7, bytes.size() / 400);
    for (size_t cut = 0; cut < bytes.size(); cut += step) {
        TKWDBList read(nullptr);
        TQBMemoryStream stream(bytes.substr(0, cut));
        EXPECT_FALSE(read.ReadFromStream(stream)) << cut;
        EXPECT_FALSE(read.LastReadError().empty());
        // A failed read must not leave the entries that it had read before the end came.
        EXPECT_EQ(read.Count(), 0);
    }
    // The base words shortened by one: an entry then names no word.
    auto fewer = DatabaseOfTexts(3, {{u"cat", {1, 2}}, {u"dog", {2, 3}}});
    fewer->BaseWords.Delete(1);
    TKWDBList read(nullptr);
    // This stream is complete in length, so running out of bytes is not what rejects it: the
    // reader has to check the number in each entry against the base words.
    TQBMemoryStream stream(Saved(*fewer));
    EXPECT_FALSE(read.ReadFromStream(stream));
    EXPECT_EQ(read.Count(), 0);
}

// An entry writing the form of an older list version.
class TOldFormEntry : public TKWDBEntry {
public:
    TOldFormEntry(TQBBaseDataClass* parent, int32_t version, TKWDB_entry_rec rec)
        : TKWDBEntry(parent, true), fVersion(version) {
        data = std::move(rec);
    }
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override {
        // The fields carry no names or marks, so their order is the format. n_files has to come
        // before the arrays, which are written without a count of their own.
        Stream.WriteInt32(data.base_word_entry_number);
        Stream.WriteInt32(data.n_files);
        Stream.WriteInt32(data.overall_freq);
        for (int32_t t : data.KWDB_file_numbers)
            Stream.WriteInt32(t);
        // Both optional parts depend on the version: by the fixtures, version 10 has neither, 11
        // has the clusters, and 12 has the clusters and the frequencies.
        if (fVersion > kKWDBClustersAboveVersion)
            data.related_clusters.SaveToStream(Stream);
        if (fVersion > kKWDBFrequenciesAboveVersion)
            for (int32_t f : data.frequency_nums)
                Stream.WriteInt32(f);
        (void)use_Unicode;
        return data.associates->SaveToStream(Stream);
    }

private:
    int32_t fVersion;
};

// The bytes of a database whose list body is of an older version: cat (texts 1, 2, frequencies 10
// and 20, the related cluster "cat food", dog as associate sharing text 2), dog (texts 2 and 3).
std::string OldDatabaseStream(int32_t version) {
    auto db = DatabaseOfTexts(3, {{u"cat", {1, 2}}, {u"dog", {2, 3}}, {u"cat food", {3}}});
    db->ComputeRelatedClusters();
    // Fixes the row order as cat, cat food, dog, which the test of the fixtures expects.
    db->EnsureAlphabeticalAscendingSort();
    db->DoASort(-1, 0, db->Count() - 1, false);
    for (int32_t row = 0; row < db->Count(); ++row) {
        // A copy, because PutEntry replaces the entry that holds the original record.
        TKWDB_entry_rec rec = db->KWDBEntry(row)->data;
        db->PutEntry(row, std::make_unique<TOldFormEntry>(db.get(), version, std::move(rec)));
    }
    std::string bytes = Saved(*db);
    // The body starts after the sort byte and the settings.
    std::string body = bytes.substr(1 + TKeywordsDatabaseSettingsRec::kSize);
    // The saved position was counted from the start of the whole stream. The body is handled on
    // its own, so the sort byte and the settings before it are subtracted for the header to be
    // found.
    db->StoredListInfo.SavedPosition -= 1 + static_cast<int64_t>(TKeywordsDatabaseSettingsRec::kSize);
    testing_support::RewriteListHeader(body, *db, version);
    return bytes.substr(0, 1 + TKeywordsDatabaseSettingsRec::kSize) + body;
}

// Reads stored files and not freshly made bytes, so a change in the current writer cannot quietly
// change the input as well. When the variable is set, the files are written first and then read in
// the same run.
TEST_F(KeywordsDatabase, OlderStreamsFromFixturesReadWhatTheirVersionHolds) {
    // Set PHRASEL_WRITE_KWDB_FIXTURES to write the fixtures again (docs in the fixtures folder).
    if (std::getenv("PHRASEL_WRITE_KWDB_FIXTURES"))
        for (int32_t version : {10, 11, 12})
            testing_support::SpitFile(kFixtures / ("kwdb_v" + std::to_string(version) + ".bin"),
                                      OldDatabaseStream(version));
    struct TCase {
        int32_t version;
        int32_t cat_clusters;
        TNumbers cat_frequencies;
    };
    // What a version does not hold is filled in on reading: no clusters for version 10, and a 0
    // for each text as frequency for versions 10 and 11.
    const TCase cases[] = {{10, 0, {0, 0}}, {11, 1, {0, 0}}, {12, 1, {10, 20}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string bytes =
            testing_support::SlurpFile(kFixtures / ("kwdb_v" + std::to_string(c.version) + ".bin"));
        ASSERT_FALSE(bytes.empty());
        auto read = Read(bytes);
        ASSERT_EQ(Words(*read), (TWords{u"cat", u"cat food", u"dog"}));
        const TKWDB_entry_rec& cat = Entry(*read, u"cat");
        EXPECT_EQ(cat.KWDB_file_numbers, (TNumbers{1, 2}));
        EXPECT_EQ(cat.frequency_nums, c.cat_frequencies);
        EXPECT_EQ(cat.related_clusters.Count(), c.cat_clusters);
        // The flag has to follow the data: a database read without clusters must not claim them,
        // or the associates cell would have nothing to show.
        EXPECT_EQ(read->fSettings.clusters_present(), c.cat_clusters > 0);
        const TKWDBAssociate_rec* dog = AssociateOf(*read, cat, u"dog");
        ASSERT_NE(dog, nullptr);
        EXPECT_EQ(dog->linked_numbers, (TNumbers{2}));
        EXPECT_EQ(read->fStatsFileList->Count(), 3);
        // Saved again, the database is of the current form, with a frequency per text.
        auto again = Read(Saved(*read));
        // The zeros filled in for the older versions must be saved too, one for each of cat's two
        // texts, to keep the frequencies parallel to the text numbers.
        EXPECT_EQ(Entry(*again, u"cat").frequency_nums.size(), 2u);
    }
}

// ---- The text export ---------------------------------------------------------------------------

std::vector<UnicodeString> ExportLines(TKWDBList& db, bool& result, bool& written) {
    testing_support::TTempFolder folder;
    const fs::path file = folder.Path() / "export.txt";
    result = db.ExportAsText(UnicodeFromPath(file));
    written = fs::exists(file);
    std::vector<UnicodeString> lines;
    if (!written)
        return lines;
    const std::string bytes = testing_support::SlurpFile(file);
    // The file starts with FF FE, the byte order mark of little-endian UTF-16.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    // Two bytes for each code unit after the mark. The bytes are copied as they are, which gives
    // the right characters on a little-endian machine.
    UnicodeString text((bytes.size() - 2) / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    size_t at = 0;
    // Splits at CR LF and keeps empty lines. Text after the last line end is dropped, so a last
    // line without its CR LF would show up as missing.
    for (size_t end = text.find(u"\r\n"); end != UnicodeString::npos; end = text.find(u"\r\n", at)) {
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST_F(KeywordsDatabase, TheExportWritesTextsWordsFrequenciesMatrixAndClusters) {
    auto db = DatabaseOfTexts(3, {{u"cat", {1, 3}}, {u"dog", {2}}});
    bool result = false, written = false;
    const std::vector<UnicodeString> lines = ExportLines(*db, result, written);
    ASSERT_TRUE(result);
    ASSERT_TRUE(written);
    // Key words are numbered from 1 in row order and are the columns of the matrix; a text without
    // the word has 0. As points the texts are (10, 0), (0, 20) and (30, 0), and each ends as the
    // centre of its own cluster, written with two decimals in a width of six.
    const std::vector<UnicodeString> expected = {
        u"Texts",
        u"\tText (1) /corpus/t1.txt",
        u"\tText (2) /corpus/t2.txt",
        u"\tText (3) /corpus/t3.txt",
        u"",
        u"Key-word database",
        u"\tword 1 = cat",
        u"\tword 2 = dog",
        u"",
        u"cat",
        u"1 (10)\t3 (30)",
        u"dog",
        u"2 (20)",
        u"Matrix: columns = Key words, rows = Texts, values = Frequency",
        u"10\t0",
        u"0\t20",
        u"30\t0",
        u"Clusters",
        u" 10.00\t  0.00",
        u"  0.00\t 20.00",
        u" 30.00\t  0.00",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(KeywordsDatabase, TheExportUnderStopLevels) {
    auto db = DatabaseOfTexts(2, {{u"cat", {1, 2}}});
    bool result = false, written = false;
    // Level 2 shortens the export but still counts as success; level 3, further down, makes it
    // fail without a file.
    SetPanicMode(2);
    std::vector<UnicodeString> lines = ExportLines(*db, result, written);
    EXPECT_TRUE(result);
    ASSERT_TRUE(written);
    // No key word's lines, the matrix of zeros and the clusters.
    const std::vector<UnicodeString> expected_tail = {
        u"Matrix: columns = Key words, rows = Texts, values = Frequency",
        u"0",
        u"0",
        u"Clusters",
        u"  0.00",
        u"  0.00"};
    // Checked first, because the step back from the end below would leave the vector if there were
    // fewer lines.
    ASSERT_GE(lines.size(), expected_tail.size());
    EXPECT_EQ(std::vector<UnicodeString>(lines.end() - static_cast<std::ptrdiff_t>(expected_tail.size()),
                                         lines.end()),
              expected_tail);
    // Only a line that is exactly "cat" counts, the heading of the word's own block. A line such
    // as "word 1 = cat" is not meant.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), u"cat"), 0);
    SetPanicMode(3);
    lines = ExportLines(*db, result, written);
    EXPECT_FALSE(result);
    EXPECT_FALSE(written);
    EXPECT_FALSE(db->LastError().empty());
    // Back at level 0 the same database exports in full, so the stopped runs have not damaged it.
    SetPanicMode(0);
    lines = ExportLines(*db, result, written);
    EXPECT_TRUE(result);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), u"1 (10)\t2 (20)"), 1);
}

TEST_F(KeywordsDatabase, AnEmptyDatabaseComputesAndExportsNothing) {
    // Not even begun: each operation has to cope with a list that has no entries, texts or
    // settings of a build.
    TKWDBList db(nullptr);
    db.ComputeAssociates(0);
    db.ComputeRelatedClusters();
    EXPECT_FALSE(db.fSettings.clusters_present());
    EXPECT_EQ(db.CopyAssociates(0), -1);
    bool result = false, written = false;
    const std::vector<UnicodeString> lines = ExportLines(db, result, written);
    // An empty export is still a success. The headings are written, with no rows beneath the
    // matrix or the clusters.
    EXPECT_TRUE(result);
    EXPECT_EQ(lines, (std::vector<UnicodeString>{
                         u"Texts", u"", u"Key-word database", u"",
                         u"Matrix: columns = Key words, rows = Texts, values = Frequency", u"Clusters"}));
}

// ---- k-means -----------------------------------------------------------------------------------

TEST(KMeansClustering, FourRowsOfTwoColumns) {
    // The size is given as columns, then rows, and elements are addressed in the same order,
    // column first. Swapping them would turn four points of two values into two points of four.
    TMatrix data(2, 4);
    const double rows[4][2] = {{0, 0}, {0, 1}, {10, 10}, {10, 11}};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 2; ++c)
            data.SetElem(c, r, rows[r][c]);
    std::vector<int32_t> clusters;
    TMatrix centres;
    ASSERT_TRUE(kMeansClustering(data, 2, clusters, centres));
    // Clusters are numbered in the order of their seeds. Row 0 is the first and row 3, the
    // farthest from it, the second, so rows 0 and 1 get 0 and rows 2 and 3 get 1. Each centre is
    // the mean of its rows, for example (0 + 1) / 2 = 0.5.
    EXPECT_EQ(clusters, (std::vector<int32_t>{0, 0, 1, 1}));
    ASSERT_EQ(centres.NrOfRows(), 2);
    EXPECT_DOUBLE_EQ(centres.Elem(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(centres.Elem(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(centres.Elem(0, 1), 10.0);
    EXPECT_DOUBLE_EQ(centres.Elem(1, 1), 10.5);
    // Three clusters: seeds rows 0, 3 (farthest) and 1 (the lowest of two equally far rows).
    ASSERT_TRUE(kMeansClustering(data, 3, clusters, centres));
    // Rows 1 and 2 each lie 1 away from their nearest seed, so the lower one, row 1, becomes the
    // third seed and forms cluster 2 alone. Row 2 joins row 3 in cluster 1, whose centre stays at
    // 10.5.
    EXPECT_EQ(clusters, (std::vector<int32_t>{0, 2, 1, 1}));
    EXPECT_DOUBLE_EQ(centres.Elem(1, 1), 10.5);
    EXPECT_DOUBLE_EQ(centres.Elem(1, 2), 1.0);
    // More clusters than rows, and nothing to cluster.
    ASSERT_TRUE(kMeansClustering(data, 9, clusters, centres));
    // The number of clusters is cut down to the number of rows: 9 asked for, 4 given.
    EXPECT_EQ(centres.NrOfRows(), 4);
    EXPECT_FALSE(kMeansClustering(TMatrix(0, 3), 3, clusters, centres));
    // The numbers left from the previous call must be cleared, so that a caller does not take them
    // for a result.
    EXPECT_TRUE(clusters.empty());
    // The columns are 0 and 1, so column 2 is refused with an exception and not read from a
    // neighbouring element.
    EXPECT_THROW(data.Elem(2, 0), std::out_of_range);
}

} // namespace
} // namespace phrasel
