// Tests of the word-list document and its file: round trips byte for byte, the parts by list type
// and version, refused files and lists, failures that leave the document as it was, and the
// plain-text export.

#include "wordlists/wordlist_document.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/stored_list_info.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "tests/wordlists/detailed_consistency_test_support.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_relationships.h"
#include "wordlists/mutual_info_list.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::AddKeyWords;
using testing_support::AddRows;
using testing_support::AddTexts;
using testing_support::FileBytes;
using testing_support::FillDetailedConsistency;
using testing_support::FirstDifference;
using testing_support::NewWordlistDocument;
using testing_support::RewriteListHeader;
using testing_support::SampleWordlistDocument;
using testing_support::SpitFile;
using testing_support::ThreeTexts;
using testing_support::TTempFolder;
using testing_support::WordsInOrder;

using TWords = std::vector<UnicodeString>;

// Saves documents to a temporary folder, reads the files into other documents and compares both
// the contents and the bytes of a second save. The failure tests cut or patch those bytes, read
// them into a document that already holds something, and check that it is unchanged. Saved and
// ReadBytes carry most of this traffic: one turns a document into bytes, the other puts bytes on
// disk and reads them. Lists of word pairs also need a corpus index opened in the document before
// the file is read.
class WordlistDocumentTest : public ::testing::Test {
protected:
    UnicodeString PathOf(const std::string& name) const { return UnicodeFromPath(fTemp.Path() / name); }

    // Saves the document as name; the file's bytes.
    std::string Saved(T_WholeWordlistHolder& doc, const std::string& name) {
        // The failure is reported with the document's own message, and the test goes on, since a
        // function that returns a string cannot hold a fatal gtest assertion.
        EXPECT_TRUE(doc.SaveToFile(PathOf(name), 20, 100)) << UnicodeToUTF8(doc.LastError());
        return FileBytes(fTemp.Path() / name);
    }

    // Writes bytes as name and reads them into doc.
    bool ReadBytes(T_WholeWordlistHolder& doc, const std::string& bytes,
                   const std::string& name = "in.wordlist") {
        // Repeated reads write over the same default file. A test passes its own name when the
        // error message has to quote it or when the name helps to tell files apart.
        SpitFile(fTemp.Path() / name, bytes);
        return doc.ReadWholeFromFile(PathOf(name), kWordlistTool);
    }

    // gtest constructs a new fixture for each test, so the folder belongs to one test and files of
    // the same name in different tests do not meet.
    TTempFolder fTemp{"phrasel_wordlist_document"};
};

TEST_F(WordlistDocumentTest, AFileWrittenByTheProgramReadsBackByteForByte) {
    auto doc = SampleWordlistDocument();
    const std::string first = Saved(*doc, "first.wordlist");

    auto read = NewWordlistDocument();
    ASSERT_TRUE(read->ReadWholeFromFile(PathOf("first.wordlist"), kWordlistTool))
        << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->ThisList(), kWordListType);
    EXPECT_EQ(WordsInOrder(read->Words()), WordsInOrder(doc->Words()));
    // The sample holds mat together with a separate part "s". A search for the bare word therefore
    // gives -1, and the row is found just when that part is supplied as well.
    EXPECT_EQ(read->Words().Find_WordStr(u"mat"), -1);
    EXPECT_GE(read->Words().Find_Word(u"mat", u"s", u""), 0);
    EXPECT_EQ(read->StatsList().Count(), 2);
    EXPECT_EQ(read->RunningTokens(), 69);
    EXPECT_EQ(read->KeywordsList().Count(), 3);
    EXPECT_EQ(read->KeywordsList().Settings.max_wanted(), 500);
    EXPECT_EQ(read->KeywordsList().Settings.reference_tokens(), 1000000);
    EXPECT_EQ(read->MainNotes().Strings(0), u"Word list of two texts");
    EXPECT_EQ(read->WordlistSettings, doc->WordlistSettings);
    // Reading fills the lists, which could leave them marked as changed; a document fresh from its
    // file must count as unmodified.
    EXPECT_TRUE(read->GetModifiedLists().none());

    // Comparing a second save with the first catches fields that the checks above do not look at.
    // FirstDifference gives the offset of the first differing byte, or -1 when the two are equal.
    const std::string second = Saved(*read, "second.wordlist");
    EXPECT_EQ(FirstDifference(second, first), -1);
    // The file holds the count negated; the list in memory keeps the setting after each save.
    EXPECT_EQ(read->KeywordsList().Settings.max_wanted(), 500);
    // The document that wrote the first file is checked too: its 500 went out as -500, and if the
    // sign stayed turned in memory the next save would write 500 instead.
    EXPECT_EQ(doc->KeywordsList().Settings.max_wanted(), 500);
}

TEST_F(WordlistDocumentTest, ACustomOrderInUseGoesToTheWordAndKeyWordLists) {
    // The order names five units, and ch is one of them although it has two letters. That is why
    // the count expected in the second round is 5 and not 6.
    SpitFile(fTemp.Path() / "settings.ini", "[display]\ncustom_sort_string = a b c ch d\n");
    InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(
        UnicodeFromPath(fTemp.Path() / "settings.ini"), UnicodeFromPath(fTemp.Path() / "handover.ini")));
    for (int32_t entries : {0, 5}) {
        textsett_rec32 text;
        GetTextSettings(text);
        // A count of 0 means that the custom order is not in use, so the same string in the
        // settings must then leave both lists without sort entries.
        text.Setcustom_sort_entries(entries);
        SetTextSettings(text);
        // The document is made after the settings are stored, since its lists take the order over
        // when they are created.
        auto doc = NewWordlistDocument();
        EXPECT_EQ(doc->Words().CustomSortStringList.Count(), entries);
        EXPECT_EQ(doc->KeywordsList().CustomSortStringList.Count(), entries);
    }
    // The library installed above is shared by the process and names files in this test's folder,
    // so it is taken out before the folder goes.
    InstallSettingsLibrary(nullptr);
}

TEST_F(WordlistDocumentTest, AnEmptyDocumentReadsBackByteForByte) {
    auto doc = NewWordlistDocument();
    // An empty document is a valid thing to save: its parts are written with no rows, and the
    // reader must accept them.
    const std::string first = Saved(*doc, "empty.wordlist");
    auto read = NewWordlistDocument();
    ASSERT_TRUE(ReadBytes(*read, first)) << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->Words().Count(), 0);
    EXPECT_EQ(FirstDifference(Saved(*read, "again.wordlist"), first), -1);
}

TEST_F(WordlistDocumentTest, AKeyWordsDocumentWritesItsListAndReadsItBack) {
    auto doc = NewWordlistDocument(kKeyWordListType);
    // The negative keyness of dog checks that the sign survives the file; the rows are then sorted
    // so that dog is row 1 in both documents.
    AddKeyWords(doc->KeywordsList(), {{u"cat", 7, 100, 12.5f, 2}, {u"dog", 1, 900, -6.0f, 1}});
    doc->KeywordsList().DoAlphabeticalAscendingSort();
    doc->KeywordsList().SetModified(true);
    // The flag is kept per list type, and a successful save clears it, as the check after the save
    // shows.
    EXPECT_TRUE(doc->GetModifiedLists().test(kKeyWordListType));
    const std::string first = Saved(*doc, "keys.keywords");
    EXPECT_TRUE(doc->GetModifiedLists().none());

    // The reader is made as an ordinary word-list document. It must take its list type from the
    // file, not from how it was created.
    auto read = NewWordlistDocument();
    ASSERT_TRUE(ReadBytes(*read, first)) << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->ThisList(), kKeyWordListType);
    ASSERT_EQ(read->KeywordsList().Count(), 2);
    EXPECT_EQ(read->KeywordsList().KeyWordEntry(1)->Data().w, u"dog");
    EXPECT_FLOAT_EQ(read->KeywordsList().KeyWordEntry(1)->Data().numbers.keyness(), -6.0f);
    EXPECT_EQ(FirstDifference(Saved(*read, "again.keywords"), first), -1);
}

// A detailed-consistency document of three texts, its list in UTF-16.
std::unique_ptr<T_WholeWordlistHolder> DetailedConsistencyDocument() {
    auto doc = NewWordlistDocument(kDetailedConsistencyListType);
    // The flag is set before the rows are filled in, so that the list is already in Unicode when
    // they arrive.
    doc->DetailedConsistencyList().SetUnicode(true);
    FillDetailedConsistency(doc->DetailedConsistencyList(), ThreeTexts());
    // The token counts add up to 8 + 7 + 7 = 22, the running tokens the tests expect after
    // reading.
    AddTexts(doc->StatsList(), {{u"a.txt", 8}, {u"b.txt", 7}, {u"c.txt", 7}});
    doc->MainNotes().Add(u"Detailed consistency of three texts");
    return doc;
}

TEST_F(WordlistDocumentTest, ADetailedConsistencyDocumentReadsBackByteForByte) {
    auto doc = DetailedConsistencyDocument();
    // Filling the list is enough to mark it as modified; nothing sets the flag by hand here.
    EXPECT_TRUE(doc->GetModifiedLists().test(kDetailedConsistencyListType));
    const std::string first = Saved(*doc, "three.wordlist");

    auto read = NewWordlistDocument();
    ASSERT_TRUE(ReadBytes(*read, first)) << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->ThisList(), kDetailedConsistencyListType);
    const TDetailedConsistencyList& list = read->DetailedConsistencyList();
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Texts(), 3);
    // There is one relation for each pair of texts, and three texts give 3 * 2 / 2 = 3 pairs.
    EXPECT_EQ(list.DetailedConsistencyRelationsList().Count(), 3);
    EXPECT_EQ(read->StatsList().Count(), 3);
    EXPECT_EQ(read->RunningTokens(), 22);
    // The word list stays empty and takes the Unicode flag of the detailed-consistency list.
    EXPECT_EQ(read->Words().Count(), 0);
    EXPECT_TRUE(read->Words().OperatingInUnicode());
    EXPECT_EQ(read->KeywordsList().Count(), 0);
    EXPECT_EQ(read->MainNotes().Strings(0), u"Detailed consistency of three texts");
    EXPECT_TRUE(read->GetModifiedLists().none());
    EXPECT_EQ(FirstDifference(Saved(*read, "again.wordlist"), first), -1);
}

TEST_F(WordlistDocumentTest, ADocumentThatHasSavedAWordListReadsADetailedConsistencyFile) {
    // The temporary document lives until the end of this full expression, so the reference given
    // to Saved stays valid while the bytes are made.
    const std::string bytes = Saved(*DetailedConsistencyDocument(), "three.wordlist");
    // Saving raised the document's own word list to the version that has key-words parts; what
    // follows the statistics of a type-4 file is decided by its type, not by that list.
    auto doc = SampleWordlistDocument();
    Saved(*doc, "sample.wordlist");
    // This guards the premise of the test: if saving no longer raised the version, the read below
    // would pass without trying the case it is meant for.
    ASSERT_GE(doc->Words().VersionNumber(), 1);
    ASSERT_TRUE(ReadBytes(*doc, bytes)) << UnicodeToUTF8(doc->LastError());
    EXPECT_EQ(doc->DetailedConsistencyList().Count(), 4);
    // The sample's five words and its key words are gone: a successful read replaces lists the
    // file has no rows for, too.
    EXPECT_EQ(doc->Words().Count(), 0);
    EXPECT_EQ(doc->KeywordsList().Count(), 0);
}

TEST_F(WordlistDocumentTest, ADetailedConsistencyFileCutShortLeavesTheDocumentAsItWas) {
    const std::string bytes = Saved(*DetailedConsistencyDocument(), "three.wordlist");
    auto doc = SampleWordlistDocument();
    // One document takes all three cuts in turn, so each failure must leave it whole for the next.
    // Taking one byte off the end shows that even an almost complete file is refused.
    for (size_t cut : {bytes.size() / 2, bytes.size() - 200, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(ReadBytes(*doc, bytes.substr(0, cut)));
        EXPECT_FALSE(doc->LastError().empty());
        EXPECT_EQ(doc->ThisList(), kWordListType);
        // Five is the sample's own number of words, so neither the clearing of the old list nor a
        // partly read new one has reached the document.
        EXPECT_EQ(doc->Words().Count(), 5);
        EXPECT_EQ(doc->DetailedConsistencyList().Count(), 0);
    }
}

TEST_F(WordlistDocumentTest, AFileOfAnotherToolIsRefusedBeforeItsBody) {
    auto doc = SampleWordlistDocument();
    std::string bytes = Saved(*doc, "sample.wordlist");
    // The tool's signature fills the first four bytes of the file. Replacing just these leaves a
    // body that could be read, so the refusal must come from the signature.
    const int32_t concordance = CurrentSignature(1);
    std::memcpy(bytes.data(), &concordance, 4);

    auto read = SampleWordlistDocument();
    // The file gets a name of its own here because the message is expected to quote it along with
    // the reason.
    EXPECT_FALSE(ReadBytes(*read, bytes, "other.wordlist"));
    EXPECT_NE(read->LastError().find(u"other.wordlist"), UnicodeString::npos);
    EXPECT_NE(read->LastError().find(_QBNotAResultsFileOfThisTool), UnicodeString::npos);
    EXPECT_EQ(read->Words().Count(), 5);
}

// An entry writing the form of list versions before 11: no prefix or suffix.
class TOldFormEntry : public TWordlistEntry {
public:
    using TWordlistEntry::TWordlistEntry;
    // The list saves its rows through this virtual method, so old-form rows end up in a file that
    // is otherwise of the current form. The order is fixed: number of files, frequency, then the
    // word with its length. The Unicode argument is ignored because the word is handed over as a
    // Unicode view.
    bool SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) override {
        Stream.WriteInt32(Data().n_files);
        Stream.WriteInt32(Data().f);
        WriteKnownLengthPointer(Stream, UnicodeStringView(Data().w));
        return true;
    }
};

// A type-0 file whose word list is of list version 0: the body ends after the statistics.
std::string Version0File(T_WholeWordlistHolder& doc, const fs::path& path) {
    // The file is made in three steps: a normal save with old-form rows, the removal of the parts
    // that version 0 does not have, and a new list header that says version 0.
    TQBWordList& words = doc.Words();
    // This has to come before the loop, because each entry is given the list's Unicode flag when
    // it is constructed.
    words.SetUnicode(true);
    // The words are added out of order and sorted afterwards. Their frequencies, 4 + 9, match the
    // 13 tokens given for the one text.
    for (auto [w, f] : {std::pair{u"zebra", 4}, std::pair{u"ant", 9}}) {
        TWordlist_entry_rec rec;
        rec.w = w;
        rec.f = f;
        rec.n_files = 1;
        words.Add(std::make_unique<TOldFormEntry>(&words, words.OperatingInUnicode(), rec));
    }
    words.DoAlphabeticalAscendingSort();
    AddTexts(doc.StatsList(), {{u"a.txt", 13}});
    EXPECT_TRUE(doc.SaveToFile(UnicodeFromPath(path), 20, 100)) << UnicodeToUTF8(doc.LastError());
    std::string bytes = FileBytes(path);
    // The key-words parts go: the list stream, its settings record and the colours.
    TQBMemoryStream keys;
    // The length of the key-words list is not fixed, so the list is saved once more on its own to
    // measure it.
    EXPECT_TRUE(doc.KeywordsList().SaveToStream(keys));
    // The three parts removed are the last in the file, so shortening the string by their sizes
    // ends it right after the statistics. The two records have fixed sizes; the list's size is the
    // one just measured.
    bytes.resize(bytes.size() - keys.Bytes().size() - QB_keywords_settings_type32::kSize -
                 TColoursAndTypefacesRec::kSize);
    // The header is changed last. With the version still at its current value, a reader would go
    // on to look for the parts that have just been cut off.
    RewriteListHeader(bytes, words, 0);
    return bytes;
}

TEST_F(WordlistDocumentTest, AVersion0WordListHasNoKeyWordParts) {
    auto maker = NewWordlistDocument();
    const std::string bytes = Version0File(*maker, fTemp.Path() / "made.wordlist");

    // A document that has saved once (its own word list of the current version) reads it too:
    // what follows the statistics is decided by the file's word list.
    auto doc = SampleWordlistDocument();
    // The save is made for its effect on the document, and the bytes it returns are not used.
    Saved(*doc, "sample.wordlist");
    ASSERT_TRUE(ReadBytes(*doc, bytes, "old.wordlist")) << UnicodeToUTF8(doc->LastError());
    EXPECT_EQ(WordsInOrder(doc->Words()), (TWords{u"ant", u"zebra"}));
    // The version now comes from the file: the higher one that the save gave to the document's own
    // list has been replaced.
    EXPECT_EQ(doc->Words().VersionNumber(), 0);
    EXPECT_EQ(doc->StatsList().Count(), 1);
    // The file has no key words to put in place of the sample's, so the reader must empty that
    // list itself.
    EXPECT_EQ(doc->KeywordsList().Count(), 0);
    EXPECT_EQ(doc->RunningTokens(), 13);
}

TEST_F(WordlistDocumentTest, ListsTheDocumentDoesNotHoldAreRefusedWithAMessage) {
    struct TCase {
        TListType type;
        UnicodeString message;
    };
    // Two kinds of refusal are told apart: the first two types exist but need a corpus index,
    // while 10 is no list type the document knows. A type-10 document can still be created; it is
    // saving and reading that refuse it.
    const TCase cases[] = {
        {kCorpusIndexListType, Format(_QBListNeedsCorpusIndex, {list_type_as_string(kCorpusIndexListType)})},
        {kMutualInformationListType,
         Format(_QBListNeedsCorpusIndex, {list_type_as_string(kMutualInformationListType)})},
        {10, Format(_QBNoSuchListInWordlistFile, {int32_t{10}})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.type);
        // Saving writes no file rather than one without its list.
        auto doc = NewWordlistDocument(c.type);
        // The row makes sure that the save is refused for the type of the document and not because
        // there is nothing to write.
        AddRows(doc->Words(), {{u"word", 1}});
        const std::string name = "type" + std::to_string(c.type) + ".wordlist";
        EXPECT_FALSE(doc->SaveToFile(PathOf(name), 20, 100));
        EXPECT_NE(doc->LastError().find(c.message), UnicodeString::npos) << UnicodeToUTF8(doc->LastError());
        // The refusal must come before the file is created, or an empty or partial file would be
        // left behind.
        EXPECT_FALSE(fs::exists(fTemp.Path() / name));

        // A file of that type (a word-list file whose header names it) is not read.
        auto sample = SampleWordlistDocument();
        std::string bytes = Saved(*sample, "sample.wordlist");
        TCheckSignature header;
        // The header alone is taken from the front of the file and read as a record, so that the
        // list type can be changed by field and not by byte offset.
        TQBMemoryStream head(bytes.substr(0, kCheckSignatureSize));
        ASSERT_TRUE(header.ReadFromStream(head));
        header.Setlist_signature(list_signature32(c.type));
        header.Setframing_marker(kDocumentBaseFramingMarker);
        TQBMemoryStream patched;
        header.WriteToStream(patched);
        // The changed header goes back over the same number of bytes, and the word-list body
        // behind it stays as it was. What is refused is therefore the type the header names, not a
        // damaged body.
        bytes.replace(0, kCheckSignatureSize, patched.Bytes());
        auto read = SampleWordlistDocument();
        EXPECT_FALSE(ReadBytes(*read, bytes));
        EXPECT_NE(read->LastError().find(c.message), UnicodeString::npos) << UnicodeToUTF8(read->LastError());
        EXPECT_EQ(read->ThisList(), kWordListType);
        EXPECT_EQ(read->Words().Count(), 5);
    }
}

TEST_F(WordlistDocumentTest, AMutualInformationListIsSavedAndReadBackWithItsIndex) {
    const fs::path base = fTemp.Path() / "corpus.idx";
    {
        // Two texts, "a b c" and "a b".
        TIndexHandler index(ifo_make_new, UnicodeFromPath(base), nullptr);
        // The index is built in an inner block so that the handler is destroyed, and its work on
        // the files ended, before a document opens the same index.
        ASSERT_TRUE(index.LoadedTheFiles()) << UnicodeToUTF8(index.LastError());
        ASSERT_TRUE(index.ReadyToStartComputing());
        int32_t types = 0, running = 0, file = 0;
        for (const std::vector<UnicodeString>& text :
             {std::vector<UnicodeString>{u"a", u"b", u"c"}, {u"a", u"b"}}) {
            ++file;
            // This is the number of words before the text begins: 0 for the first and 3 for the
            // second. It is set before running is raised for the text's first word.
            index.SetRunningWordsAtFileStart(running);
            for (const UnicodeString& w : text) {
                ++running;
                // Files and running words count from 1, and the running number goes on across
                // texts. The first word of the second text is thus passed as file 2, position 8,
                // running word 4.
                ASSERT_TRUE(index.HandleAWord(types, w, file, 2 * running, running, 0));
            }
            ASSERT_TRUE(index.EndOfText());
        }
        // This step follows the last EndOfText, when the words of both texts have been handed in.
        ASSERT_TRUE(index.ProcessAfterWordHandling({}, TQuillBenchStringlist{}))
            << UnicodeToUTF8(index.LastError());
    }
    auto doc = NewWordlistDocument();
    // There is no list of pairs until an index is open, so callers must expect a null pointer from
    // a plain document.
    EXPECT_EQ(doc->MutualInfoList(), nullptr);
    ASSERT_TRUE(doc->OpenAnIndexAndLoadWords(UnicodeFromPath(base))) << UnicodeToUTF8(doc->LastError());
    // The pairs of the index, computed as a user would.
    TMutual_info_settings32 settings;
    settings.Setversion(7);
    // A span of 2 lets a and c, two words apart in the first text, count as a pair. The minimum
    // frequency is 1 because c occurs just once.
    settings.Setspan(2);
    settings.Setminimum_frequency(1);
    settings.Setmax_working_percent(100);
    settings.Setthreshold_any(true);
    // The threshold is set far below any score these pairs could have, for each measure in turn,
    // so that none is dropped for weak association.
    for (int32_t i = 0; i < kAssociationMeasures; ++i)
        settings.Setthreshold(static_cast<TAssociationScore>(i), -1e30f);
    // The settings go to the opened index before the relations are computed, because the
    // computation is given that index and the list of pairs, not a settings record.
    SetMutualInfoSettings(doc->IndexHandler()->IndexSettings, settings);
    doc->IndexHandler()->IndexSettings.Setprocess_all_words(true);
    TMutualInfoList* pairs = doc->MutualInfoList();
    ASSERT_NE(pairs, nullptr);
    TIndexRelationships relationships(*doc->IndexHandler(), *pairs);
    ASSERT_TRUE(relationships.ComputeMIAssociation()) << UnicodeToUTF8(relationships.LastError());
    // The pairs are a-b, a-c and b-c. Although a-b is found in both texts, it takes one row.
    ASSERT_EQ(pairs->Count(), 3);
    EXPECT_TRUE(doc->GetModifiedLists().test(kMutualInformationListType));
    // The document was made as a word list, and this type decides which list is saved. Without the
    // change the file would hold the words and not the pairs.
    doc->SetThisList(kMutualInformationListType);
    doc->MainNotes().Add(u"pairs of two texts");
    const std::string first = Saved(*doc, "pairs.wordlist");

    auto read = NewWordlistDocument();
    // The index must be opened before the file is read: the file names its source index but is
    // refused by a document that has none open.
    ASSERT_TRUE(read->OpenAnIndexAndLoadWords(UnicodeFromPath(base))) << UnicodeToUTF8(read->LastError());
    ASSERT_TRUE(read->ReadWholeFromFile(PathOf("pairs.wordlist"), kWordlistTool))
        << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->ThisList(), kMutualInformationListType);
    ASSERT_NE(read->MutualInfoList(), nullptr);
    // The counts are compared with a fatal check first, so that the loop cannot go past the end of
    // a shorter list.
    ASSERT_EQ(read->MutualInfoList()->Count(), pairs->Count());
    for (int32_t i = 0; i < pairs->Count(); ++i)
        EXPECT_EQ(read->MutualInfoList()->MIData(i), pairs->MIData(i)) << i;
    EXPECT_EQ(read->MutualInfoList()->SourceIndexFilename(), pairs->SourceIndexFilename());
    EXPECT_EQ(read->MainNotes().Strings(0), u"pairs of two texts");
    // The index's types stay the word list.
    EXPECT_EQ(WordsInOrder(read->Words()), (TWords{u"a", u"b", u"c"}));
    EXPECT_TRUE(read->GetModifiedLists().none());
    EXPECT_EQ(FirstDifference(Saved(*read, "second.wordlist"), first), -1);

    // Without the index the file is refused and the document stays as it was.
    auto alone = NewWordlistDocument();
    // The row gives the document contents that can be seen to survive the refusal.
    AddRows(alone->Words(), {{u"kept", 1}});
    EXPECT_FALSE(alone->ReadWholeFromFile(PathOf("pairs.wordlist"), kWordlistTool));
    EXPECT_NE(alone->LastError().find(
                  Format(_QBListNeedsCorpusIndex, {list_type_as_string(kMutualInformationListType)})),
              UnicodeString::npos)
        << UnicodeToUTF8(alone->LastError());
    EXPECT_EQ(alone->ThisList(), kWordListType);
    EXPECT_EQ(WordsInOrder(alone->Words()), (TWords{u"kept"}));

    // A file cut inside the list leaves the pairs as they were.
    EXPECT_FALSE(ReadBytes(*read, first.substr(0, first.size() - 10)));
    // The complete list was in place before the cut file was tried, so its count shows that a
    // failed read neither empties nor shortens it.
    EXPECT_EQ(read->MutualInfoList()->Count(), pairs->Count());
}

TEST_F(WordlistDocumentTest, AFileCutShortLeavesTheDocumentAsItWas) {
    auto sample = SampleWordlistDocument();
    const std::string bytes = Saved(*sample, "sample.wordlist");
    auto doc = NewWordlistDocument();
    AddRows(doc->Words(), {{u"kept", 3}});
    doc->Words().DoAlphabeticalAscendingSort();
    doc->MainNotes().Add(u"own notes");
    // This is a copy made before the first attempt, so a setting altered by a failed read shows up
    // in the comparison below.
    const wordlist_settings_rec settings = doc->WordlistSettings;
    // Cut inside the word list, inside the statistics and inside the key-words parts.
    for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 100, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        // At the last cut a single byte is lacking, and the parts before it could have been read
        // in full. That nothing of them shows up means the document takes over its new contents
        // only once the whole file has been read.
        EXPECT_FALSE(ReadBytes(*doc, bytes.substr(0, cut)));
        EXPECT_FALSE(doc->LastError().empty());
        EXPECT_EQ(WordsInOrder(doc->Words()), (TWords{u"kept"}));
        EXPECT_EQ(doc->MainNotes().Strings(0), u"own notes");
        EXPECT_EQ(doc->WordlistSettings, settings);
        // Both lists were empty before the reads, so any row here would have come from a file that
        // was refused.
        EXPECT_EQ(doc->StatsList().Count(), 0);
        EXPECT_EQ(doc->KeywordsList().Count(), 0);
    }
}

TEST_F(WordlistDocumentTest, TheExportOfAnEmptyListHoldsOnlyTheByteOrderMark) {
    auto doc = NewWordlistDocument();
    // Having no rows is not a failure: the export succeeds and still creates the file.
    ASSERT_TRUE(doc->SaveWholeListAsText(PathOf("empty.txt")));
    EXPECT_EQ(FileBytes(fTemp.Path() / "empty.txt"), std::string("\xFF\xFE", 2));
}

TEST_F(WordlistDocumentTest, TheExportHasAWordAndItsFrequencyPerLineInTheListsOrder) {
    auto doc = NewWordlistDocument();
    // zoo is added first and sorted to the end, so the export has to follow the list's order and
    // not the order of adding.
    AddRows(doc->Words(), {{u"zoo", 1234567}, {u"caf\u00e9", 2}});
    doc->Words().DoAlphabeticalAscendingSort();
    ASSERT_TRUE(doc->SaveWholeListAsText(PathOf("words.txt")));
    // Word and frequency are separated by a tab, and each line ends in CR LF, the last one
    // included. The frequency is written with thousands separators, so 1234567 becomes 1,234,567.
    EXPECT_EQ(FileBytes(fTemp.Path() / "words.txt"),
              EncodeUTF16LEWithBOM(u"caf\u00e9\t2\r\nzoo\t1,234,567\r\n"));
}

TEST_F(WordlistDocumentTest, AnExportThatCantBeWrittenSaysSo) {
    auto doc = NewWordlistDocument();
    // The folders in this path do not exist, and the export does not create them.
    EXPECT_FALSE(doc->SaveWholeListAsText(PathOf("no/such/folder/words.txt")));
    EXPECT_NE(doc->LastError().find(u"words.txt"), UnicodeString::npos) << UnicodeToUTF8(doc->LastError());
}

TEST_F(WordlistDocumentTest, CreationTakesTheWordListSettingsFromTheSettingsLibrary) {
    auto doc = NewWordlistDocument();
    wordlist_settings_rec expected;
    // The expected record is filled by the library's own function, so the test does not depend on
    // particular values. As two blank records would also be equal, the token limit is checked
    // separately.
    FillWordlistSettingsFromSettings(expected);
    EXPECT_EQ(doc->WordlistSettings, expected);
    EXPECT_NE(doc->WordlistSettings.token_limit(), 0);
    EXPECT_EQ(doc->current_tool, kWordlistTool);
}

TEST_F(WordlistDocumentTest, TheStatisticsListsSaveFilesTheirOwnReaderTakes) {
    auto doc = SampleWordlistDocument();
    // The two statistics lists carry different signatures, one for each tool, although both are of
    // the same class.
    EXPECT_EQ(doc->StatsList().Signature(), CurrentSignature(kWordlistTool));
    EXPECT_EQ(doc->KeywordsList().KWStats().Signature(), CurrentSignature(kKeyWordsTool));
    for (TQBStatsList* stats : {&doc->StatsList(), &doc->KeywordsList().KWStats()}) {
        const UnicodeString file = PathOf("stats.dat");
        UnicodeString error;
        ASSERT_TRUE(stats->SaveToFile(file, &error)) << UnicodeToUTF8(error);
        // The reading list is given the signature of the list that wrote the file, so that the
        // loop works for both tools. It starts empty, which means that its count comes from the
        // file alone.
        TQBStatsList back(EntriesClassOf<TStatsEntry>(), stats->Signature());
        EXPECT_TRUE(back.ReadFromFile(file, &error)) << UnicodeToUTF8(error);
        EXPECT_EQ(back.Count(), stats->Count());
    }
}

} // namespace
} // namespace phrasel
