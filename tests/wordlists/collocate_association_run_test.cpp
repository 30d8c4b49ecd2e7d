// A real run: a concordance of a small corpus, its collocates' association against a word list of
// the same corpus saved by the word-list document, and the collocates of the whole word list
// written to one file per word.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "documents/text_statistics.h"
#include "engine/collocate_association.h"
#include "engine/collocate_script.h"
#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "wordlists/reference_corpus.h"

namespace phrasel::testing {
namespace {

using testing_support::AddRows;
using testing_support::NewWordlistDocument;

// Three small texts with hand-counted words. The concordance runs over the first two, while the
// word list covers all three, so its total differs from what the concordance sees.
class CollocateAssociationRunTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        // The loader is what lets the engine open a saved word list by name. It is installed for
        // the whole process, so TearDown puts an empty one back.
        InstallReferenceWordlistLoader();
        // 9 running words here, 8 in the next text and 2 in the third make the 19 used as the
        // corpus size throughout.
        fA = Choose("a.txt", "the cat sat on the mat. the cat ran.\n");
        fB = Choose("b.txt", "a cat and a dog. the dog sat.\n");
        // Not among the texts of the concordance runs; only the word list's.
        fC = WriteText("c.txt", "zzz zzz.\n");
    }
    void TearDown() override {
        SetReferenceWordlistLoader({});
        TDocumentTest::TearDown();
    }
    // The word list of the three texts (19 running words), saved by the word-list document.
    UnicodeString SaveWordlist() {
        // Only the file is wanted here, so the returned document is dropped at once.
        SavedWordlistDocument();
        return fWordlist;
    }
    // Saves the list and also returns the document, for the caller that needs its per-text
    // statistics afterwards. The path is left in fWordlist.
    std::unique_ptr<T_WholeWordlistHolder> SavedWordlistDocument() {
        auto doc = NewWordlistDocument();
        doc->Words().SetUnicode(true);
        // Each row is a word, its frequency and the number of texts it is in: "the" occurs three
        // times in the first text and once in the second, hence 4 and 2. The frequencies add up to
        // 19 and must be kept in step with the texts.
        AddRows(doc->Words(), {{u"the", 4, 2}, {u"cat", 3, 2}, {u"sat", 2, 2}, {u"on", 1, 1}, {u"mat", 1, 1},
                               {u"ran", 1, 1}, {u"a", 2, 1}, {u"and", 1, 1}, {u"dog", 2, 1}, {u"zzz", 2, 1}});
        AddText(doc->StatsList(), fA, 9);
        AddText(doc->StatsList(), fB, 8);
        AddText(doc->StatsList(), fC, 2);
        // The overall total is set by hand and has to equal the 9 + 8 + 2 of the entries above, as
        // the association formula is checked with 19.
        doc->StatsList().Overall_stats.Settokens(19);
        const UnicodeString path = UnicodeFromPath(fTemp.Path() / "corpus.wordlist");
        EXPECT_TRUE(doc->SaveToFile(path, 20, 100)) << UnicodeToUTF8(doc->LastError());
        fWordlist = path;
        return doc;
    }
    static void AddText(TQBStatsList& stats, const UnicodeString& name, int32_t tokens) {
        one_text_stats_rec r;
        r.filename = name;
        r.Settokens(tokens);
        // The statistics list takes ownership of the entry.
        stats.Add(std::make_unique<TStatsEntry>(r, stats, false));
    }

    UnicodeString fA, fB, fC, fWordlist;
};

TEST_F(CollocateAssociationRunTest, CollocatesGetAssociationValuesFromASavedWordList) {
    const UnicodeString wordlist = SaveWordlist();
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));
    ASSERT_TRUE(doc->CollocatesComputed());
    ASSERT_TRUE(doc->ComputeCollocateAssociation(wordlist, kCollocateTotalColumn, false, false, {}))
        << UnicodeToUTF8(doc->LastError());
    EXPECT_TRUE(doc->CollocateAssociationsComputed());
    // The keys are in capitals because that is how the collocate list holds its words; a
    // lower-case key would match nothing. The numbers are the frequencies in the saved word list,
    // not counts of collocates.
    const std::map<UnicodeString, int64_t> reference = {{u"THE", 4}, {u"CAT", 3}, {u"SAT", 2}, {u"DOG", 2}};
    const std::array<int16_t, 2> horizons = {doc->Settings().CollocateHorizons(kHorizonLeft),
                                             doc->Settings().CollocateHorizons(kHorizonRight)};
    // The measure and both horizons come from the document's own settings, so the expected value
    // follows the defaults if they change.
    const auto measure = *MutualInfoProcFromByte(doc->Settings().association_measure());
    int32_t checked = 0;
    TCollocateList& list = *doc->CollocateList();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TCollocateEntryRec32& r = list.Collocate(i)->data;
        const auto it = reference.find(r.w);
        if (it == reference.end())
            continue;
        ++checked;
        EXPECT_NE(r.association, kCollocateNoAssociation) << UnicodeToUTF8(r.w);
        // The expected value is computed afresh from the joint count, the 3 occurrences of "cat",
        // the collocate's frequency in the word list and the 19 running words. For "dog" the third
        // number is 2.
        EXPECT_EQ(r.association, RelationshipComputation(measure, r.total, 3, it->second, 19, horizons))
            << UnicodeToUTF8(r.w);
    }
    // Without this count the loop would pass when no collocate matched. All four words must turn
    // up, "cat" itself among them.
    EXPECT_EQ(checked, 4);
}

TEST_F(CollocateAssociationRunTest, TheWholeWordListWritesOneFilePerWord) {
    // The document is kept alive because its statistics are passed to the run below, while the
    // word frequencies come from the file loaded back as the reference.
    std::unique_ptr<T_WholeWordlistHolder> source = SavedWordlistDocument();
    UnicodeString error;
    TReferenceWordlistRequest request;
    request.filename = fWordlist;
    std::shared_ptr<TWordlistFace> reference = LoadReferenceWordlist(request, error);
    ASSERT_TRUE(reference) << UnicodeToUTF8(error);
    // "on" is left out by its length, "ran" by its frequency; "mat" stands only next to "the",
    // so its file is written; "zzz" has no collocate but itself, so it gets no file; the limits
    // are inclusive.
    TCollocateScriptRec script = DefaultCollocateScriptSettings();
    script.SetSmallest(TCollocateScriptRec::WordLength, 3);
    script.SetSmallest(TCollocateScriptRec::Frequency, 1);
    SetCollocateScriptSettings(script);
    // Each entry is a word, its frequency and its number of texts. "ran" is given 0 here, although
    // it occurs once, so that the frequency limit of 1 drops it; "cat" has exactly the 3 letters
    // required and stays.
    const std::vector<TWholeListWord> words = {
        {u"cat", 3, 2}, {u"dog", 2, 1}, {u"mat", 1, 1}, {u"on", 1, 1}, {u"ran", 0, 1}, {u"zzz", 2, 1}};
    auto doc = NewDocument();
    std::vector<UnicodeString> progress;
    doc->SetProgressShowProc([&](int64_t, int64_t, UnicodeStringView message) {
        progress.push_back(UnicodeString(message));
    });
    const UnicodeString folder = UnicodeFromPath(fTemp.Path() / "out");
    EXPECT_EQ(doc->ComputeAndSaveCollocatesForWholeWordList(folder, words, *reference, source->StatsList()), 3)
        << UnicodeToUTF8(doc->LastError());
    // Progress is reported as often as a file is written, not once for each of the six words
    // given.
    EXPECT_EQ(progress.size(), 3u);
    for (const char* name : {"cat.txt", "dog.txt", "mat.txt"}) {
        SCOPED_TRACE(name);
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(UnicodeFromPath(fTemp.Path() / "out" / name), bytes));
        ASSERT_GE(bytes.size(), 2u);
        // FF FE is the byte order mark of little-endian UTF-16, the encoding the files are written
        // in.
        EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
        const UnicodeString text = DecodeTextFileBytes(bytes, 1252);
        EXPECT_TRUE(text.starts_with(u"MI\r\n")) << UnicodeToUTF8(text);
        // The heading line, then at least one collocate line.
        EXPECT_GE(std::count(text.begin(), text.end(), u'\n'), 3) << UnicodeToUTF8(text);
        // The line end in the searched text makes this the last heading of its line, so a column
        // added after it would break the check.
        EXPECT_NE(text.find(u"\tDice coefficient\r\n"), UnicodeString::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(fTemp.Path() / "out" / "on.txt"));
    EXPECT_FALSE(std::filesystem::exists(fTemp.Path() / "out" / "ran.txt"));
    EXPECT_FALSE(std::filesystem::exists(fTemp.Path() / "out" / "zzz.txt"));
}

} // namespace
} // namespace phrasel::testing
