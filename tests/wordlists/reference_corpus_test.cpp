// Tests of a word-list file read as a reference corpus: the loader, the face the concordance sees
// (look-ups case by case, frequencies, corpus size, ranks), and a concordance document that loads
// its reference word list through the hook.

#include "wordlists/reference_corpus.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/conc_document.h"
#include "engine/conc_entry.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "tests/wordlists/wordlist_document_test_support.h"

namespace phrasel {
namespace {

using testing_support::AddRows;
using testing_support::AddTexts;
using testing_support::FileBytes;
using testing_support::NewWordlistDocument;
using testing_support::SpitFile;
using testing_support::TTempFolder;

class ReferenceCorpusTest : public ::testing::Test {
protected:
    void SetUp() override { InstallReferenceWordlistLoader(); }
    void TearDown() override { SetReferenceWordlistLoader({}); }

    // A word-list file of a corpus of 1000 running words whose list is saved in frequency order
    // (the loader sorts it alphabetically again).
    UnicodeString WriteCorpus(const std::string& name = "corpus.wordlist") {
        auto doc = NewWordlistDocument();
        doc->Words().SetUnicode(true);
        AddRows(
            doc->Words(),
            {{u"the", 60}, {u"The", 9}, {u"cat", 7}, {u"sat", 7}, {u"mat", 2}, {u"mat", 5, 1, u"", u"s"}});
        doc->Words().SetSortLevel(0, wordlist_reverse_alphabetical);
        doc->Words().DoASort(-1, 0, doc->Words().Count() - 1, false);
        AddTexts(doc->StatsList(), {{u"a.txt", 600}, {u"b.txt", 400}});
        const UnicodeString path = UnicodeFromPath(fTemp.Path() / name);
        EXPECT_TRUE(doc->SaveToFile(path, 20, 100)) << UnicodeToUTF8(doc->LastError());
        return path;
    }

    std::shared_ptr<TWordlistFace> Load(const UnicodeString& path, UnicodeString& error) {
        TReferenceWordlistRequest request;
        request.filename = path;
        return LoadReferenceWordlist(request, error);
    }

    TTempFolder fTemp{"phrasel_reference_corpus"};
};

TEST_F(ReferenceCorpusTest, WordsAreFoundCaseByCase) {
    UnicodeString error;
    std::shared_ptr<TWordlistFace> face = Load(WriteCorpus(), error);
    ASSERT_TRUE(face) << UnicodeToUTF8(error);
    struct TCase {
        UnicodeString word;
        bool case_sensitive;
        int32_t frequency; // 0: not found
    };
    const TCase cases[] = {
        {u"cat", true, 7},  {u"Cat", true, 0}, {u"CAT", false, 7}, {u"The", true, 9},
        {u"the", true, 60}, {u"tHe", true, 0}, {u"mat", true, 2},  {u"mats", false, 0},
        {u"dog", false, 0}, {u"", false, 0},   {u"", true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << UnicodeToUTF8(c.word) << " " << c.case_sensitive);
        const int32_t row = face->Find_WordStr(c.word, c.case_sensitive);
        if (c.frequency == 0) {
            EXPECT_EQ(row, -1);
            continue;
        }
        ASSERT_GE(row, 0);
        EXPECT_EQ(face->CorrectFreq(row, false), c.frequency);
    }
    // Without case, "THE" is one of the two entries that differ by case only.
    const int32_t the = face->Find_WordStr(u"THE");
    ASSERT_GE(the, 0);
    EXPECT_TRUE(face->CorrectFreq(the, false) == 60 || face->CorrectFreq(the, false) == 9);
}

TEST_F(ReferenceCorpusTest, RanksFollowTheFrequencyOrderAndTheAlphabetForTies) {
    UnicodeString error;
    std::shared_ptr<TWordlistFace> face = Load(WriteCorpus(), error);
    ASSERT_TRUE(face) << UnicodeToUTF8(error);
    ASSERT_EQ(face->RankOrders().size(), 6u);
    auto rank = [&](UnicodeStringView w) {
        return face->RankOrders()[static_cast<size_t>(face->Find_WordStr(w, true))];
    };
    EXPECT_EQ(rank(u"the"), 0);
    EXPECT_EQ(rank(u"The"), 1);
    EXPECT_EQ(rank(u"cat"), 2);
    EXPECT_EQ(rank(u"sat"), 3);
    EXPECT_EQ(rank(u"mat"), 5);
}

TEST_F(ReferenceCorpusTest, TheCorpusSizeIsItsRunningWordsOrItsRecomputedTokens) {
    UnicodeString error;
    std::shared_ptr<TWordlistFace> face = Load(WriteCorpus(), error);
    ASSERT_TRUE(face) << UnicodeToUTF8(error);
    EXPECT_EQ(face->CorpusTokens(false), 1000);
    EXPECT_EQ(face->CorpusTokens(true), 60 + 9 + 7 + 7 + 2 + 5);
    // The running words stay what they were.
    EXPECT_EQ(face->CorpusTokens(false), 1000);
}

TEST_F(ReferenceCorpusTest, FilesThatCantBeReadGiveNoReferenceAndSayWhy) {
    const UnicodeString good = WriteCorpus();
    std::string other = FileBytes(UnicodeToUTF8(good));
    const int32_t concordance = CurrentSignature(1);
    std::memcpy(other.data(), &concordance, 4);
    SpitFile(fTemp.Path() / "other.conc", other);
    std::string cut = FileBytes(UnicodeToUTF8(good));
    cut.resize(cut.size() / 2);
    SpitFile(fTemp.Path() / "cut.wordlist", cut);

    for (const char* name : {"missing.wordlist", "other.conc", "cut.wordlist"}) {
        SCOPED_TRACE(name);
        UnicodeString error;
        EXPECT_FALSE(Load(UnicodeFromPath(fTemp.Path() / name), error));
        EXPECT_NE(error.find(UTF8ToUnicode(name)), UnicodeString::npos) << UnicodeToUTF8(error);
    }
    // Without an installed loader nothing is read either.
    SetReferenceWordlistLoader({});
    UnicodeString error;
    EXPECT_FALSE(Load(good, error));
    EXPECT_NE(error.find(_QBNoReferenceWordlistReader), UnicodeString::npos);
}

// ---- The concordance's reference word list ------------------------------------------------------

std::unique_ptr<T_WholePhraselHolder> NewConcordanceDocument() {
    return std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                  TOnFileInformation{}, kConcordanceListType, false, false,
                                                  nullptr, nullptr);
}

TEST_F(ReferenceCorpusTest, AConcordanceLoadsItsReferenceWordListThroughTheHook) {
    const UnicodeString path = WriteCorpus();
    auto conc = NewConcordanceDocument();
    EXPECT_EQ(conc->ReferenceWordList(), nullptr);
    ASSERT_TRUE(conc->LoadedAReferenceCorpusWordlist(path)) << UnicodeToUTF8(conc->LastError());
    EXPECT_EQ(conc->ReferenceCorpusWordlistFilename, path);
    TWordlistFace* reference = conc->ReferenceWordList();
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->Count(), 6);
    EXPECT_GE(reference->Find_WordStr(u"CAT"), 0);
    EXPECT_EQ(reference->Find_WordStr(u"CAT", true), -1);
    EXPECT_GE(reference->Find_WordStr(u"The", true), 0);

    // The mean word rank of a line uses it: "cat" rank 2, "sat" rank 3, "dog" Count + 1000.
    TPhraselEntryRec line;
    line.conc_line = UnicodeStringView(u"cat sat dog");
    EXPECT_EQ(MeanWordRank(line, reference), 337);

    // A file that can't be read leaves the concordance without a reference; the word-list
    // documents freed on the way leave the concordance's lists drawable.
    EXPECT_FALSE(conc->LoadedAReferenceCorpusWordlist(UnicodeFromPath(fTemp.Path() / "none.wordlist")));
    EXPECT_EQ(conc->ReferenceWordList(), nullptr);
    EXPECT_NE(conc->LastError().find(u"none.wordlist"), UnicodeString::npos);
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
}

} // namespace
} // namespace phrasel
