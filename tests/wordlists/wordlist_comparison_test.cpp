// Tests of the lists the word-list document derives from saved word lists: the detailed-
// consistency list of word-list files and archives (columns, dud files, Dice relations, stops)
// and the comparison of two word lists that takes over their key words.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lemmatiser.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/keywords_test_support.h"
#include "wordlists/detailed_consistency_relations.h"

namespace phrasel {
namespace {

using testing_support::KeyWordsOf;
using testing_support::KeywordsTest;
using testing_support::NewWordlistDocument;
using testing_support::TListContents;
using testing_support::WordlistDocumentOf;
using Words = std::vector<UnicodeString>;

// Builds small saved word lists in a temporary folder or in memory, hands them to a new document
// by path, and checks the list the document derives from them. The detailed-consistency tests set
// their thresholds in settings shared by the process, so those must be in place before the
// document makes its list, and the fixture resets them afterwards. The comparison test takes the
// other route: two files go in and the key words come out in the same document.
class WordlistComparisonTest : public KeywordsTest {
protected:
    void TearDown() override {
        // A default-constructed record replaces whatever a test set, so that low thresholds do not
        // carry over into the next test. This runs while the base fixture is still set up.
        SetDetailedConsistencySettings(TDetConsistSettings{});
        KeywordsTest::TearDown();
    }
    static std::string BytesOf(const TListContents& contents) {
        auto doc = WordlistDocumentOf(contents);
        TQBMemoryStream s;
        // StartSaveToFile has to succeed before SaveToStream writes the parts, and the && skips
        // the second call if the first fails. The check is non-fatal because gtest's fatal
        // assertions need a function that returns void.
        EXPECT_TRUE(doc->StartSaveToFile(s, 20, 100) && doc->SaveToStream(s));
        return s.Bytes();
    }
    // Three lists: a {the, cat, dog}, b {the, cat}, c {the, zebra}.
    UnicodeString ThreeListZip() {
        TZipFile zip;
        EXPECT_TRUE(zip.Open(PathOf("three.zip"), TZipFile::TOpenMode::zomCreate));
        // The entries go in as c, a, b on purpose: the tests expect the columns as a, b, c, so a
        // list that merely kept the archive's order would fail.
        zip.AddFromMemory(u"c.wordlist", BytesOf({{{u"THE", 1}, {u"ZEBRA", 6}}}));
        zip.AddFromMemory(u"a.wordlist", BytesOf({{{u"THE", 5}, {u"CAT", 2}, {u"DOG", 1}}}));
        zip.AddFromMemory(u"b.wordlist", BytesOf({{{u"THE", 3}, {u"CAT", 4}}}));
        EXPECT_TRUE(zip.Close());
        return PathOf("three.zip");
    }
};

TEST_F(WordlistComparisonTest, AZipOfThreeListsGivesThreeColumnsNamedByTheirEntries) {
    // The settings' count of texts is no starting point: the columns count from 0.
    TDetConsistSettings settings;
    settings.Settexts(5);
    // Both thresholds are lowered to 1 because DOG and ZEBRA occur in one list each, and DOG has a
    // total of just 1. Higher limits could drop them from the four rows expected below.
    settings.Setmin_texts(1);
    settings.Setmin_total_frequency(1);
    SetDetailedConsistencySettings(settings);
    auto doc = NewWordlistDocument();
    ASSERT_TRUE(doc->MakeDetailedConsistencyList({ThreeListZip()}));
    TDetailedConsistencyList& list = doc->DetailedConsistencyList();
    EXPECT_EQ(list.Texts(), 3);
    EXPECT_EQ(doc->ThisList(), kDetailedConsistencyListType);
    // Six headings (0 to 5) come before the columns of the texts, so column n has heading 6 + n.
    // The caption is the entry's name without its extension.
    EXPECT_EQ(list.GridHeadings().GetCaption(6), u"a");
    EXPECT_EQ(list.GridHeadings().GetCaption(7), u"b");
    EXPECT_EQ(list.GridHeadings().GetCaption(8), u"c");
    // The rows are the union of the three lists: THE, CAT, DOG and ZEBRA, with THE counted once
    // although it is in three of them.
    ASSERT_EQ(list.Count(), 4);
    TDetailedConsistency_rec cat;
    ASSERT_TRUE(list.DetailedConsistencyData(0, cat));
    EXPECT_EQ(cat.w, u"CAT");
    // Frequencies stand in column order a, b, c. A list without the word still has its place,
    // filled with 0, so the vector is as long as the number of texts.
    EXPECT_EQ(cat.freqs, (std::vector<int32_t>{2, 4, 0}));
}

TEST_F(WordlistComparisonTest, TheRelationsAreTheDiceCoefficientsOfSharedTypes) {
    TDetConsistSettings settings;
    settings.Setmin_texts(1);
    settings.Setmin_total_frequency(1);
    SetDetailedConsistencySettings(settings);
    auto doc = NewWordlistDocument();
    ASSERT_TRUE(doc->MakeDetailedConsistencyList({ThreeListZip()}));
    TDetailedConsistencyRelationsList& relations =
        doc->DetailedConsistencyList().DetailedConsistencyRelationsList();
    // x and y are columns counted from 0. The coefficient is twice the shared types over the sum
    // of both lists' types: a and b share THE and CAT, giving 4 / 5 = 0.8; a and c share THE,
    // giving 2 / 5 = 0.4; b and c give 2 / 4 = 0.5. Frequencies play no part.
    const struct {
        int32_t x, y;
        int32_t shared;
        float dice;
    } pairs[] = {{0, 1, 2, 2.0f * 2 / (3 + 2)}, {0, 2, 1, 2.0f * 1 / (3 + 2)}, {1, 2, 1, 2.0f * 1 / (2 + 2)}};
    for (const auto& p : pairs) {
        TDetailedConsistencyRelationsEntry* e = relations.PairEntry(p.x, p.y);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->dcr_data().word_type_matches, p.shared);
        EXPECT_FLOAT_EQ(e->dcr_data().relation, p.dice);
    }
}

TEST_F(WordlistComparisonTest, AListInAnotherLanguageGoesToTheDudFiles) {
    const UnicodeString en = WordlistFile("en.wordlist", {{{u"THE", 3}}});
    // The third member gives this list a language of its own, while the English one keeps the
    // default.
    const UnicodeString de = WordlistFile("de.wordlist", {{{u"DER", 3}}, {{u"d.txt", 100}}, 0x0407});
    auto doc = NewWordlistDocument();
    // One usable list is enough for success: the refused file is left out of the count of texts
    // and kept in dudfiles under its full path.
    ASSERT_TRUE(doc->MakeDetailedConsistencyList({en, de}));
    EXPECT_EQ(doc->DetailedConsistencyList().Texts(), 1);
    ASSERT_EQ(doc->DetailedConsistencyList().dudfiles.Count(), 1);
    EXPECT_EQ(doc->DetailedConsistencyList().dudfiles[0], de);
    // Nothing readable: nothing made.
    auto none = NewWordlistDocument();
    EXPECT_FALSE(none->MakeDetailedConsistencyList({PathOf("missing.wordlist")}));
}

TEST_F(WordlistComparisonTest, AStopStartsNoFurtherFile) {
    const UnicodeString a = WordlistFile("a.wordlist", {{{u"THE", 3}}});
    const UnicodeString b = WordlistFile("b.wordlist", {{{u"CAT", 3}}});
    // The hook raises the stop the first time the work yields. The list under way is still
    // finished and kept, so the call returns true with one text, and b is not begun.
    SetYieldHook([] { SetPanicMode(1); });
    auto doc = NewWordlistDocument();
    ASSERT_TRUE(doc->MakeDetailedConsistencyList({a, b}));
    EXPECT_EQ(doc->DetailedConsistencyList().Texts(), 1);
}

TEST_F(WordlistComparisonTest, StopListWordsLeaveTheListAndTheirFiguresGoToTheStatistics) {
    TDetConsistSettings settings;
    settings.Setmin_texts(1);
    settings.Setmin_total_frequency(1);
    SetDetailedConsistencySettings(settings);
    const UnicodeString zip = ThreeListZip();
    testing_support::SpitFile(fTemp.Path() / "stops.txt", "THE\nDOG\n");
    // The stop list is loaded for the Concordance tool, yet it acts on a word-list document. The
    // ClearOne call at the end must name the same tool and kind to remove it.
    ASSERT_TRUE(LoadedOne(kToolConcordance, PathOf("stops.txt"), kStopList, {}, {}, 0x0409));
    struct TCase {
        bool using_stop_list;
        Words words;
        int32_t types, tokens;
    };
    // THE is 5 + 3 + 1 tokens, DOG 1.
    const TCase cases[] = {{false, {u"CAT", u"DOG", u"THE", u"ZEBRA"}, 0, 0},
                           {true, {u"CAT", u"ZEBRA"}, 2, 10}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.using_stop_list);
        // The document is constructed directly because the use of the stop list is a constructor
        // argument. With the flag off, the loaded stop list must change nothing.
        T_WholeWordlistHolder doc(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                                  kWordListType, c.using_stop_list, false, nullptr, nullptr);
        ASSERT_TRUE(doc.MakeDetailedConsistencyList({zip}));
        TDetailedConsistencyList& list = doc.DetailedConsistencyList();
        Words words;
        for (int32_t i = 0; i < list.Count(); ++i) {
            TDetailedConsistency_rec r;
            ASSERT_TRUE(list.DetailedConsistencyData(i, r));
            words.push_back(r.w);
        }
        EXPECT_EQ(words, c.words);
        // The removed words are no longer rows, so these overall figures are where they can still
        // be counted: 2 types and 9 + 1 = 10 tokens.
        const one_text_stats_rec& overall = doc.StatsList().Overall_stats;
        EXPECT_EQ(overall.stoplist_types_removed(), c.types);
        EXPECT_EQ(overall.stoplist_tokens_removed(), c.tokens);
    }
    ClearOne(kToolConcordance, kStopList);
}

TEST_F(WordlistComparisonTest, ComparingTwoListsTakesOverTheKeyWordsAndRestoresTheSettings) {
    // Both flags start as false so that the checks after the comparison can tell whether a change
    // made during the work was undone.
    SetFastMinimalProcessing(kWordlistTool, false);
    SetFastMinimalProcessing(kKeyWordsTool, false);
    // The figures make one word key: cat is 30 in 1,000 tokens (3%) against 10 in 100,000 (0.01%),
    // while the is 6% of both lists and so does not stand out.
    const UnicodeString studied =
        WordlistFile("studied.wordlist", {{{u"cat", 30}, {u"the", 60}}, {{u"a.txt", 1000}}});
    const UnicodeString reference =
        WordlistFile("ref.wordlist", {{{u"the", 6000}, {u"cat", 10}}, {{u"ref.txt", 100000}}});
    auto doc = NewWordlistDocument();
    ASSERT_TRUE(doc->ComparedWordlists(studied, reference, false)) << UnicodeToUTF8(Global_FailureMessage());
    EXPECT_EQ(KeyWordsOf(doc->KeywordsList()), (Words{u"cat"}));
    // The captions take the file names without folder or extension, which ties each frequency
    // column to its list.
    EXPECT_EQ(doc->KeywordsList().GridHeadings().GetCaption(2), u"Freq. in studied");
    EXPECT_EQ(doc->KeywordsList().GridHeadings().GetCaption(5), u"Freq. in ref");
    EXPECT_NE(doc->MainNotes().Strings(doc->MainNotes().Count() - 1).find(u"Dice"), UnicodeString::npos);
    EXPECT_FALSE(GetFastMinimalProcessing(kWordlistTool));
    EXPECT_FALSE(GetFastMinimalProcessing(kKeyWordsTool));
    // A failed comparison keeps the key words the document had.
    EXPECT_FALSE(doc->ComparedWordlists(PathOf("gone.wordlist"), reference, false));
    EXPECT_EQ(KeyWordsOf(doc->KeywordsList()), (Words{u"cat"}));
}

} // namespace
} // namespace phrasel
