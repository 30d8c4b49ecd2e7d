// Tests of the key-words computation: which words of a studied word list become key words against
// a reference word list (frequency, consistency, lemma and keyness thresholds), the second pass,
// the mismatch question, a reference of another language, the cut to the number wanted, missing
// files, and batch results saved and gathered.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/batch_procs.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/zipfile.h"
#include "tests/wordlists/keywords_test_support.h"
#include "wordlists/keyness.h"

namespace phrasel {
namespace {

using testing_support::KeywordsTest;
using testing_support::KeyWordsOf;
using testing_support::NewKeywordsDocument;
using testing_support::TListContents;
using testing_support::TWordRow;
using Words = std::vector<UnicodeString>;

// Runs ComputeKWs on small word lists written to the test's folder and checks which words come out
// as key, with which figures and in which order. Each test writes a studied list and a reference
// list, changes the shared key-words settings where it needs to, and runs a fresh document over
// the two paths. Results are read from the document's KWs(), from its flags, or from
// Global_FailureMessage() when a run stops. Settings and batch options live outside the document,
// so they must be in place before ComputeKWs is called. The return value alone does not tell
// whether key words were found: a run can succeed with an empty list.
class KeywordsComputeTest : public KeywordsTest {
protected:
    // A reference of 100,000 running words holding every word of the tests but "zebra".
    UnicodeString Reference() {
        // The total of 100000 makes expected counts easy to read off: "the" at 6000 is 6%, so 60
        // in 1000 studied words is no difference at all, while "cat" at 10 leads one to expect 0.1
        // in 1000.
        return WordlistFile("ref.wordlist", {{{u"the", 6000}, {u"cat", 10}, {u"dog", 100}, {u"mat", 5},
                                              {u"sat", 40}, {u"ran", 50}},
                                             {{u"ref.txt", 100000}}});
    }
};

// Cases run through one table so that a rule and its counterpart stand side by side, such as the
// same list with the default and with a loose p value. Expected words are in alphabetical order,
// because the result is sorted before it is compared.
TEST_F(KeywordsComputeTest, WhichWordsBecomeKeyWords) {
    struct TCase {
        const char* what;
        TListContents studied;
        std::function<void(QB_keywords_settings_type32&)> settings;
        Words key_words;
    };
    const auto none = [](QB_keywords_settings_type32&) {};
    // A maximum p of 1 takes the significance test out of play, so what is still left out must
    // fall to another rule, such as the minimum frequency.
    const auto loose = [](QB_keywords_settings_type32& s) { s.Setmax_p_value(1.0f); };
    // Most lists include "the" at 6% of the running words as a control that must not become key.
    // "zebra" at 2 in 600 would score about 20 by log-likelihood, so its absence there comes from
    // the minimum frequency and not from a weak score. "sat" at 3 in 1000 against 40 in 100000
    // scores about 6.7, enough for the loose p value but not for the default one. In the
    // consistency case "zebra" is in 1 of 5 texts, 20% against the 40% asked for.
    const std::vector<TCase> cases = {
        {"a word much more frequent than in the reference is key",
         {{{u"cat", 30}, {u"the", 60}}, {{u"a.txt", 1000}}}, none, {u"cat"}},
        {"a word missing from the reference counts its frequency there as 0",
         {{{u"zebra", 8}, {u"the", 60}}, {{u"a.txt", 1000}}}, none, {u"zebra"}},
        {"below the minimum frequency a word is not tested (3 from 600 running words on)",
         {{{u"zebra", 2}, {u"the", 36}}, {{u"a.txt", 600}}}, loose, {}},
        {"under 600 running words a minimum above 2 becomes 2",
         {{{u"zebra", 2}, {u"the", 36}}, {{u"a.txt", 599}}}, loose, {u"zebra"}},
        {"a rarer word than the reference leads one to expect is a negative key word",
         {{{u"cat", 30}, {u"the", 10}}, {{u"a.txt", 1000}}}, none, {u"cat", u"the"}},
        {"negative key words can be excluded",
         {{{u"cat", 30}, {u"the", 10}}, {{u"a.txt", 1000}}},
         [](QB_keywords_settings_type32& s) { s.Setexclude_negative(true); }, {u"cat"}},
        {"the p value threshold keeps weak differences out",
         {{{u"sat", 3}, {u"cat", 30}}, {{u"a.txt", 1000}}}, none, {u"cat"}},
        {"with a loose p value weak differences pass",
         {{{u"sat", 3}, {u"cat", 30}}, {{u"a.txt", 1000}}}, loose, {u"cat", u"sat"}},
        {"a word in too few of the studied texts is left out for consistency",
         {{{u"cat", 30, 5}, {u"zebra", 30, 1}},
          {{u"a.txt", 200}, {u"b.txt", 200}, {u"c.txt", 200}, {u"d.txt", 200}, {u"e.txt", 200}}},
         [](QB_keywords_settings_type32& s) { s.Setmin_text_percent(40.0f); }, {u"cat"}},
    };
    // One reference serves all the cases; the studied list is written again under the same name in
    // each round.
    const UnicodeString reference = Reference();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are shared by all documents, so the defaults go back before a case makes
        // its change. Without this the loose p value of one case would carry over into the next.
        SetKeywordsSettings(DefaultKeywordsSettings());
        KeywordsSettings(c.settings);
        const UnicodeString studied = WordlistFile("studied.wordlist", c.studied);
        auto doc = NewKeywordsDocument();
        ASSERT_TRUE(doc->ComputeKWs({studied}, reference, u"", bm_no_batch, kKWHandleStudiedOnly, kKeyWordListType,
                                    false))
            << UnicodeToUTF8(Global_FailureMessage());
        // The list comes in keyness order; sorting it here makes the comparison one of membership
        // only.
        Words got = KeyWordsOf(doc->KWs());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.key_words);
    }
}

// The same two files are computed with lemma processing off and on, so the setting alone explains
// the difference. The joins are made in the studied list only; the reference keeps its three forms
// apart.
TEST_F(KeywordsComputeTest, LemmaProcessingFoldsJoinedFormsIntoTheirHeadWord) {
    auto studied_doc = testing_support::WordlistDocumentOf({{{u"go", 4}, {u"goes", 3}, {u"went", 3}}, {{u"a.txt", 1000}}});
    TQBWordList& words = studied_doc->Words();
    // Both entries are looked up again for each form, so no index found before a join is used
    // after it.
    for (const char16_t* form : {u"goes", u"went"})
        ASSERT_TRUE(words.Join(words.Find_WordStr(u"go"), words.Find_WordStr(form), false));
    ASSERT_TRUE(studied_doc->SaveToFile(PathOf("lemmas.wordlist"), 20, 100));
    const UnicodeString reference =
        WordlistFile("lemma-ref.wordlist", {{{u"go", 10}, {u"goes", 10}, {u"went", 10}}, {{u"r.txt", 100000}}});
    for (const bool lemmas : {false, true}) {
        SCOPED_TRACE(lemmas);
        KeywordsSettings([lemmas](QB_keywords_settings_type32& s) {
            // With p at 1 the two forms of frequency 3 are key in their own right when not folded;
            // they just reach the minimum of 3 that applies from 600 running words on.
            s.Setmax_p_value(1.0f);
            s.Setlemma_processing(lemmas);
        });
        auto doc = NewKeywordsDocument();
        ASSERT_TRUE(doc->ComputeKWs({PathOf("lemmas.wordlist")}, reference, u"", bm_no_batch, kKWHandleStudiedOnly,
                                    kKeyWordListType, false));
        Words got = KeyWordsOf(doc->KWs());
        std::sort(got.begin(), got.end());
        if (lemmas) {
            ASSERT_EQ(got, (Words{u"go"}));
            // The head word carries the sum of its forms: 4 + 3 + 3 = 10.
            EXPECT_EQ(doc->KWs().KeyWordEntry(0)->Data().numbers.freq(), 10);
        } else {
            EXPECT_EQ(got, (Words{u"go", u"goes", u"went"}));
        }
    }
}

// Three words cover the three situations of the reference: "cat" is much rarer there, "zebra" is
// absent, and "the" is more frequent than in the studied text. Keyness is signed and the order
// descends, so the negative "the" comes last.
TEST_F(KeywordsComputeTest, KeyWordsCarryBothFrequenciesAndTheirKeynessInKeynessOrder) {
    const UnicodeString studied =
        WordlistFile("studied.wordlist", {{{u"cat", 30}, {u"zebra", 8}, {u"the", 10}}, {{u"a.txt", 1000}}});
    auto doc = NewKeywordsDocument();
    // The statistics list stays the same object: the document's registered lists point at it.
    const TQBStatsList* stats = &doc->KWs().KWStats();
    ASSERT_TRUE(doc->ComputeKWs({studied}, Reference(), u"", bm_no_batch, kKWHandleStudiedOnly, kKeyWordListType,
                                false));
    TKeyWordList& kws = doc->KWs();
    EXPECT_EQ(&kws.KWStats(), stats);
    ASSERT_EQ(KeyWordsOf(kws), (Words{u"cat", u"zebra", u"the"}));
    for (int32_t i = 0; i < kws.Count(); ++i) {
        const TKeywordNumericPart& n = kws.KeyWordEntry(i)->Data().numbers;
        // Keyness is worked out again from the stored frequencies and the two totals, which ties
        // the figures of an entry together. This includes "zebra", whose reference frequency is 0.
        EXPECT_NEAR(n.keyness(), KeynessValue(n.freq(), n.ref_freq(), 1000, 100000, kKeynessLogLikelihood), 1e-3);
    }
    EXPECT_EQ(kws.KeyWordEntry(0)->Data().numbers.freq(), 30);
    EXPECT_EQ(kws.KeyWordEntry(0)->Data().numbers.ref_freq(), 10);
    EXPECT_LT(kws.KeyWordEntry(2)->Data().numbers.keyness(), 0);
    EXPECT_EQ(kws.Settings.study_tokens(), 1000);
    EXPECT_EQ(kws.Settings.reference_tokens(), 100000);
    EXPECT_EQ(kws.Settings.source_text_name(), u"/corpus/a.txt");
    // Two of the three studied words were in the reference.
    EXPECT_EQ(kws.Settings.percent_found(), 67);
    EXPECT_EQ(kws.KWStats().Count(), 1);
}

// Pass 1 scores the studied words against the reference; pass 2 goes through the reference words,
// which is how a word missing from the studied text can become a negative key word. A word already
// taken in pass 1 must not be entered twice.
TEST_F(KeywordsComputeTest, TheSecondPassAddsReferenceWordsButNeverAWordOfTheFirst) {
    KeywordsSettings([](QB_keywords_settings_type32& s) { s.Setmax_p_value(1.0f); });
    const UnicodeString studied = WordlistFile("studied.wordlist", {{{u"cat", 30}, {u"the", 60}}, {{u"a.txt", 1000}}});
    auto doc = NewKeywordsDocument();
    ASSERT_TRUE(doc->ComputeKWs({studied}, Reference(), u"", bm_no_batch, kKWHandleBothLists, kKeyWordListType,
                                false));
    Words got = KeyWordsOf(doc->KWs());
    std::sort(got.begin(), got.end());
    // cat from pass 1, once, though pass 2 would score it key too; dog (absent from the studied
    // list) from pass 2, negative; the others differ too little (|k| below 1).
    EXPECT_EQ(got, (Words{u"cat", u"dog"}));
    for (int32_t i = 0; i < doc->KWs().Count(); ++i) {
        const TKeyword_entry_rec& r = doc->KWs().KeyWordEntry(i)->Data();
        if (r.w == u"dog") {
            EXPECT_EQ(r.numbers.freq(), 0);
            EXPECT_EQ(r.numbers.ref_freq(), 100);
            EXPECT_LT(r.numbers.keyness(), 0);
        }
    }
    // These count the entries of each list that were gone through, not those that became key: 2
    // studied words, then all 6 of the reference, including the "cat" that pass 2 does not add
    // again.
    EXPECT_EQ(doc->KWs().wds_considered_for_Dice[0], 2);
    EXPECT_EQ(doc->KWs().wds_considered_for_Dice[1], 6);
}

// None of the studied words is in the reference, the clearest sign of a wrong reference. Lists of
// 99 and 100 entries pin the exact size from which this is held against the run.
TEST_F(KeywordsComputeTest, TheMismatchQuestionComesOnlyFromAHundredStudiedEntries) {
    for (const int32_t entries : {99, 100}) {
        SCOPED_TRACE(entries);
        TListContents contents{{}, {{u"a.txt", 100000}}};
        for (int32_t i = 0; i < entries; ++i)
            contents.words.emplace_back(u"unknown" + Format(u"%d", {i}), 1);
        const UnicodeString studied = WordlistFile("studied.wordlist", contents);
        auto doc = NewKeywordsDocument();
        const bool ok = doc->ComputeKWs({studied}, Reference(), u"", bm_no_batch, kKWHandleStudiedOnly,
                                        kKeyWordListType, false);
        // With 99 entries the run succeeds. With 100 it ends with false, and the flag on the
        // document tells this apart from other failures.
        EXPECT_EQ(ok, entries < 100);
        EXPECT_EQ(doc->ref_corpus_and_KW_mismatch, entries < 100 ? 0 : 1);
    }
}

// The run returns true although no list is made, so a caller has to look at the count or the
// failure message as well. The same document then computes a proper list, which shows that such a
// stop leaves nothing behind that blocks the next run.
TEST_F(KeywordsComputeTest, AReferenceInAnotherLanguageStopsTheList) {
    const UnicodeString studied =
        WordlistFile("studied.wordlist", {{{u"cat", 30}}, {{u"a.txt", 1000}}, 0x0407});
    auto doc = NewKeywordsDocument();
    EXPECT_TRUE(doc->ComputeKWs({studied}, Reference(), u"", bm_no_batch, kKWHandleStudiedOnly, kKeyWordListType,
                                false));
    EXPECT_EQ(doc->KWs().Count(), 0);
    EXPECT_EQ(Global_FailureMessage(), _QBCanNtComputeKeyW);
    // Another country of the same language is the same language.
    const UnicodeString british = WordlistFile("gb.wordlist", {{{u"cat", 30}}, {{u"a.txt", 1000}}, 0x0809});
    EXPECT_TRUE(doc->ComputeKWs({british}, Reference(), u"", bm_no_batch, kKWHandleStudiedOnly, kKeyWordListType,
                                false));
    EXPECT_EQ(KeyWordsOf(doc->KWs()), (Words{u"cat"}));
}

// All three words are key and one has to go. By log-likelihood "zebra" scores about 277, "cat"
// about 81 and "the" below -95, so the second place depends on whether the sign counts.
TEST_F(KeywordsComputeTest, TheCutToTheNumberWantedKeepsTheLargestKeyness) {
    KeywordsSettings([](QB_keywords_settings_type32& s) { s.Setmax_wanted(2); });
    // zebra and cat strongly positive, the strongly negative (6000 in the reference).
    const UnicodeString studied =
        WordlistFile("studied.wordlist", {{{u"cat", 12}, {u"zebra", 30}, {u"the", 3}}, {{u"a.txt", 1000}}});
    auto in_this_tool = NewKeywordsDocument();
    // With this tool number the cut goes by absolute size, where "the" beats "cat". The document
    // further down keeps the tool it was made with, and there the negative word is the one
    // dropped.
    in_this_tool->current_tool = 1;
    ASSERT_TRUE(in_this_tool->ComputeKWs({studied}, Reference(), u"", bm_no_batch, kKWHandleStudiedOnly,
                                         kKeyWordListType, false));
    // By |k|: zebra and the, in keyness order.
    EXPECT_EQ(KeyWordsOf(in_this_tool->KWs()), (Words{u"zebra", u"the"}));
    auto in_key_words_tool = NewKeywordsDocument();
    ASSERT_TRUE(in_key_words_tool->ComputeKWs({studied}, Reference(), u"", bm_no_batch, kKWHandleStudiedOnly,
                                              kKeyWordListType, false));
    EXPECT_EQ(KeyWordsOf(in_key_words_tool->KWs()), (Words{u"zebra", u"cat"}));
}

// The file that exists stands between the two missing ones, so both names can be in the message
// only if the check goes on past the first gap. The second run has its studied list and lacks just
// the reference.
TEST_F(KeywordsComputeTest, MissingFilesAreNamedTogetherAndEndTheRun) {
    const UnicodeString studied = WordlistFile("studied.wordlist", {{{u"cat", 30}}, {{u"a.txt", 1000}}});
    auto doc = NewKeywordsDocument();
    EXPECT_FALSE(doc->ComputeKWs({PathOf("gone1.wordlist"), studied, PathOf("gone2.wordlist")}, Reference(), u"",
                                 bm_no_batch, kKWHandleStudiedOnly, kKeyWordListType, false));
    const UnicodeString& message = Global_FailureMessage();
    EXPECT_NE(message.find(PathOf("gone1.wordlist")), UnicodeString::npos);
    EXPECT_NE(message.find(PathOf("gone2.wordlist")), UnicodeString::npos);
    EXPECT_EQ(message.find(studied), UnicodeString::npos);
    EXPECT_FALSE(doc->ComputeKWs({studied}, PathOf("no-ref.wordlist"), u"", bm_no_batch, kKWHandleStudiedOnly,
                                 kKeyWordListType, false));
    EXPECT_NE(Global_FailureMessage().find(PathOf("no-ref.wordlist")), UnicodeString::npos);
}

// Each list in the archive is computed as a separate run whose result is saved, and the results
// are also gathered in a workbook. Two further runs over the same archive then make the workbook
// and the saving fail in turn.
TEST_F(KeywordsComputeTest, AZipOfStudiedListsGivesOneSavedResultEach) {
    auto a = testing_support::WordlistDocumentOf({{{u"cat", 30}}, {{u"a.txt", 1000}}});
    auto b = testing_support::WordlistDocumentOf({{{u"zebra", 30}}, {{u"b.txt", 1000}}});
    const UnicodeString zip_name = PathOf("lists.zip");
    {
        TZipFile zip;
        ASSERT_TRUE(zip.Open(zip_name, TZipFile::TOpenMode::zomCreate));
        for (auto* doc : {a.get(), b.get()}) {
            TQBMemoryStream s;
            // StartSaveToFile has to come before SaveToStream; the && keeps that order and skips
            // the second call if the first fails.
            ASSERT_TRUE(doc->StartSaveToFile(s, 20, 100) && doc->SaveToStream(s));
            ASSERT_GE(zip.AddFromMemory(doc == a.get() ? u"a.wordlist" : u"b.wordlist", s.Bytes()), 0);
        }
        ASSERT_TRUE(zip.Close());
    }
    // Batch options are global and not part of the document, so they are set before the run and
    // put back at the end of the test.
    BatchProcedures().BatchRootFolder = PathOf("batch") + u"/";
    BatchProcedures().Zip_Too = false;
    auto doc = NewKeywordsDocument();
    doc->SetExcelFile(std::make_unique<TKeywordsWorkbook>());
    // The archive's name is added to this one, so the workbook for lists.zip is written as
    // book_lists.xlsx.
    doc->ResultsToExcelFilename = PathOf("book.xlsx");
    ASSERT_TRUE(doc->ComputeKWs({zip_name}, Reference(), u"", bm_one_file_individual_results, kKWHandleStudiedOnly,
                                kKeyWordListType, false))
        << UnicodeToUTF8(Global_FailureMessage());
    ASSERT_EQ(doc->SavedResults.size(), 2u);
    // Each result reads back with its own key word; the lists are empty after a batch.
    for (size_t i = 0; i < 2; ++i) {
        auto back = NewKeywordsDocument();
        ASSERT_TRUE(back->ReadWholeFromFile(doc->SavedResults[i], kKeyWordsTool)) << UnicodeToUTF8(back->LastError());
        EXPECT_EQ(KeyWordsOf(back->KWs()), (Words{i == 0 ? u"cat" : u"zebra"}));
    }
    EXPECT_EQ(doc->KWs().Count(), 0);
    // One workbook for the archive: the overall sheet and a sheet per result, named by its text.
    ASSERT_NE(doc->ExcelFile(), nullptr);
    ASSERT_EQ(doc->ExcelFile()->SheetCount(), 3);
    EXPECT_EQ(doc->ExcelFile()->Sheet(1).name, u"A");
    EXPECT_EQ(doc->ExcelFile()->Sheet(2).name, u"B");
    TZipFile book;
    ASSERT_TRUE(book.Open(PathOf("book_lists.xlsx"), TZipFile::TOpenMode::zomRead));
    EXPECT_GE(book.FindEntry(u"xl/worksheets/sheet3.xml"), 0);
    book.Discard();

    // A workbook that cannot be written fails the run, saying why.
    std::filesystem::create_directory(fTemp.Path() / "taken_lists.xlsx");
    auto blocked = NewKeywordsDocument();
    blocked->SetExcelFile(std::make_unique<TKeywordsWorkbook>());
    blocked->ResultsToExcelFilename = PathOf("taken.xlsx");
    EXPECT_FALSE(blocked->ComputeKWs({zip_name}, Reference(), u"", bm_one_file_individual_results,
                                     kKWHandleStudiedOnly, kKeyWordListType, false));
    EXPECT_NE(Global_FailureMessage().find(u"taken_lists.xlsx"), UnicodeString::npos);

    // A result that could not be saved fails the run.
    BatchProcedures().BatchRootFolder.clear();
    auto unsaved = NewKeywordsDocument();
    EXPECT_FALSE(unsaved->ComputeKWs({zip_name}, Reference(), u"", bm_one_file_individual_results,
                                     kKWHandleStudiedOnly, kKeyWordListType, false));
    EXPECT_TRUE(unsaved->SavedResults.empty());
    BatchProcedures() = TBatchProceduresRec{};
}

} // namespace
} // namespace phrasel
