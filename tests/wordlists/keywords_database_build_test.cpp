// Tests of building a key-words database from key-words files and zip archives of them: files
// passed over, a foreign archive entry, the settings of the first file added, and stops.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/zipfile.h"
#include "tests/wordlists/keywords_test_support.h"

namespace phrasel {
namespace {

using testing_support::AddKeyWords;
using testing_support::AddTexts;
using testing_support::KeywordsTest;
using testing_support::NewKeywordsDocument;

// Builds key-words databases with ComputeKWDatabase from small results made in memory, given as
// files or as entries of a zip archive. The helpers form a chain: Result makes a document, Saved
// or FileBytesOf turns it into a file or bytes, and Zip packs such bytes. The tests then check how
// many texts and words got in, whose settings were kept, and that a failed or stopped build leaves
// an empty database. The database thresholds are shared settings, lowered for these tests and
// restored afterwards.
class KeywordsDatabaseBuildTest : public KeywordsTest {
protected:
    void SetUp() override {
        KeywordsTest::SetUp();
        TKeywordsDatabaseSettingsRec db;
        GetKeywordsDatabaseSettings(db);
        // With both minimums at 1, a word that is key in a single text and a result with a single
        // key word still get into the database, so the tests can do with one or two words.
        db.Setmin_texts_key_in(1);
        db.Setmin_keywords_in_list(1);
        SetKeywordsDatabaseSettings(db);
    }
    void TearDown() override {
        SetKeywordsDatabaseSettings(DefaultKeywordsDatabaseSettings());
        KeywordsTest::TearDown();
    }

    // A key-words document of one text with the key words given, min_frequency standing for its
    // settings.
    std::unique_ptr<T_WholeKeywordsHolder> Result(const UnicodeString& text, std::initializer_list<UnicodeString> words,
                                                  int16_t min_frequency, bool with_stats = true) {
        // All words get the same figures, since these tests count texts and words and do not look
        // at scores. Without statistics the result has key words but names no source text.
        auto doc = NewKeywordsDocument();
        TKeyWordList& kws = doc->KWs();
        kws.SetUnicode(true);
        for (const UnicodeString& w : words)
            AddKeyWords(kws, {{w, 10, 1, 20.0f, 1}});
        if (with_stats)
            AddTexts(kws.KWStats(), {{text, 500}});
        kws.Settings.Setmin_frequency(min_frequency);
        return doc;
    }
    UnicodeString Saved(T_WholeKeywordsHolder& doc, const std::string& name) {
        // A fatal ASSERT cannot be used in a function that returns a value. A failed save is
        // therefore reported here and the path is returned all the same.
        EXPECT_TRUE(doc.SaveToFile(PathOf(name), 20, 100)) << UnicodeToUTF8(doc.LastError());
        return PathOf(name);
    }
    // Bytes of a whole file of doc.
    static std::string FileBytesOf(TQuillBenchholder& doc) {
        // Taking the base class lets one helper serve word lists, key-words results and databases.
        // StartSaveToFile must run before SaveToStream.
        TQBMemoryStream s;
        EXPECT_TRUE(doc.StartSaveToFile(s, 20, 100) && doc.SaveToStream(s));
        return s.Bytes();
    }
    UnicodeString Zip(const std::string& name, const std::vector<std::pair<UnicodeString, std::string>>& entries) {
        TZipFile zip;
        EXPECT_TRUE(zip.Open(PathOf(name), TZipFile::TOpenMode::zomCreate));
        // Entries keep the order given, which matters where a good entry has to be read before a
        // bad one.
        for (const auto& [entry, bytes] : entries)
            EXPECT_GE(zip.AddFromMemory(entry, bytes), 0);
        EXPECT_TRUE(zip.Close());
        return PathOf(name);
    }
};

// The missing file stands between two good ones and is passed over, unlike in ComputeKWs, where it
// ends the run. "cat" is in both texts and counts as one entry, so the two texts give 2 words.
TEST_F(KeywordsDatabaseBuildTest, FilesAreAddedAsTextsAndTheFirstFilesSettingsAreKept) {
    const UnicodeString a = Saved(*Result(u"a.txt", {u"cat", u"dog"}, 4), "a.keywords");
    const UnicodeString b = Saved(*Result(u"b.txt", {u"cat"}, 9), "b.keywords");
    auto doc = NewKeywordsDocument(kKWDBListType);
    ASSERT_TRUE(doc->ComputeKWDatabase({a, PathOf("missing.keywords"), b})) << UnicodeToUTF8(Global_FailureMessage());
    EXPECT_EQ(doc->ThisList(), kKWDBListType);
    EXPECT_EQ(doc->KWDBList().TextsInDatabase(), 2);
    EXPECT_EQ(doc->KWDBList().Count(), 2);
    // The results were made with minimum frequencies of 4 and 9; the 4 of the first file stays.
    EXPECT_EQ(doc->KWSettings().min_frequency(), 4);
    EXPECT_EQ(doc->KWs().KWStats().Count(), 2);
    // The database document reads back as one.
    const UnicodeString saved = Saved(*doc, "db.keywords");
    // The reading document is not made as a database, so the list type checked below has to come
    // from the file.
    auto read = NewKeywordsDocument();
    ASSERT_TRUE(read->ReadWholeFromFile(saved, kKeyWordsTool)) << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->ThisList(), kKWDBListType);
    EXPECT_EQ(read->KWDBList().Count(), 2);
}

// The result without statistics comes first both times, so the build has to get past it to reach
// the good one. The same two results count as 1 text when given as files and as 2 when given in an
// archive.
TEST_F(KeywordsDatabaseBuildTest, AFileWithoutStatisticsIsPassedOverButAnArchiveEntryIsNot) {
    auto no_stats = Result(u"x.txt", {u"owl"}, 5, false);
    auto with_stats = Result(u"a.txt", {u"cat"}, 5);
    const UnicodeString file = Saved(*no_stats, "nostats.keywords");
    const UnicodeString good = Saved(*with_stats, "good.keywords");
    auto from_files = NewKeywordsDocument(kKWDBListType);
    ASSERT_TRUE(from_files->ComputeKWDatabase({file, good}));
    EXPECT_EQ(from_files->KWDBList().TextsInDatabase(), 1);

    const UnicodeString zip = Zip("results.zip", {{u"nostats.keywords", FileBytesOf(*no_stats)},
                                                  {u"good.keywords", FileBytesOf(*with_stats)}});
    auto from_zip = NewKeywordsDocument(kKWDBListType);
    ASSERT_TRUE(from_zip->ComputeKWDatabase({zip}));
    EXPECT_EQ(from_zip->KWDBList().TextsInDatabase(), 2);
}

TEST_F(KeywordsDatabaseBuildTest, AnArchiveEntryThatIsNoKeyWordsResultEndsTheBuild) {
    auto word_list = testing_support::WordlistDocumentOf({{{u"cat", 3}}});
    auto database = NewKeywordsDocument(kKWDBListType);
    auto good = Result(u"a.txt", {u"cat"}, 5);
    for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"a word-list file", FileBytesOf(*word_list)},
             {"a database", FileBytesOf(*database)},
             {"a header cut short", FileBytesOf(*good).substr(0, 30)}}) {
        SCOPED_TRACE(what);
        // The good entry is read first, so the empty list checked below means that its words were
        // dropped again. The second name differs from the first so that the message can be seen to
        // name the entry at fault.
        const UnicodeString zip = Zip("mixed.zip", {{u"a.keywords", FileBytesOf(*good)}, {u"b.other", bytes}});
        auto doc = NewKeywordsDocument(kKWDBListType);
        EXPECT_FALSE(doc->ComputeKWDatabase({zip}));
        EXPECT_NE(Global_FailureMessage().find(u"b.other"), UnicodeString::npos);
        EXPECT_EQ(doc->ThisList(), kKWDBListType);
        EXPECT_EQ(doc->KWDBList().Count(), 0);
    }
}

// Both stop levels must give the same outcome: false and an empty list, with no partial database
// from the file already begun.
TEST_F(KeywordsDatabaseBuildTest, AnEmptyListOfNamesAndAStopGiveNoDatabase) {
    auto doc = NewKeywordsDocument(kKWDBListType);
    EXPECT_FALSE(doc->ComputeKWDatabase({}));
    const UnicodeString a = Saved(*Result(u"a.txt", {u"cat"}, 4), "a.keywords");
    const UnicodeString b = Saved(*Result(u"b.txt", {u"dog"}, 4), "b.keywords");
    for (const int32_t level : {1, 2}) {
        SCOPED_TRACE(level);
        // The stop comes while the first file is being added.
        SetYieldHook([level] { SetPanicMode(level); });
        auto stopped = NewKeywordsDocument(kKWDBListType);
        EXPECT_FALSE(stopped->ComputeKWDatabase({a, b}));
        EXPECT_EQ(stopped->KWDBList().Count(), 0);
        // The hook is global; an empty function removes it, so that it does not set the panic mode
        // again in later work.
        SetYieldHook({});
    }
}

} // namespace
} // namespace phrasel
