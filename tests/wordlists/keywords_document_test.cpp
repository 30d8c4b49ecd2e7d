// Tests of the key-words document and its file: the whole document round trip, max_wanted on
// disc, refused list types, a file without its last word count, truncated files that leave the
// document as it was, the modified lists, the archive entry, the plain-text export and workbook
// sheet names.

#include "wordlists/keywords_document.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/check_signature.h"
#include "platform/stream_pieces.h"
#include "platform/zipfile.h"
#include "tests/wordlists/keywords_test_support.h"

namespace phrasel {
namespace {

using testing_support::AddKeyWords;
using testing_support::AddTexts;
using testing_support::FileBytes;
using testing_support::KeywordsTest;
using testing_support::KeyWordsOf;
using testing_support::NewKeywordsDocument;
using testing_support::SpitFile;
using Words = std::vector<UnicodeString>;

// Copies four bytes with memcpy because an offset into a string need not be aligned for an
// int32_t. The value is read in the machine's byte order and nothing checks the range, so offset +
// 4 must not pass the end of bytes.
int32_t Int32At(const std::string& bytes, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// The offset of max_wanted in the key-words settings record.
constexpr size_t kMaxWantedOffset = 1048;

// Works on bytes through real files: Sample builds a document in memory, Saved turns it into file
// bytes, and ReadBytes writes possibly altered bytes to a file and has a document read them. The
// folder fTemp of KeywordsTest holds those files.
class KeywordsDocumentTest : public KeywordsTest {
protected:
    // A key-words result: three key words of two texts, two plot rows, a cluster, no links.
    std::unique_ptr<T_WholeKeywordsHolder> Sample() {
        auto doc = NewKeywordsDocument();
        TKeyWordList& kws = doc->KWs();
        kws.SetUnicode(true);
        AddKeyWords(kws, {{u"cat", 7, 100, 12.5f, 2}, {u"the", 50, 9000, -3.4f, 2}, {u"mat", 2, 1, 4.0f, 1, u"", u"s"}});
        // The running words 40 + 29 = 69 are the words_in_file given to the plot rows and the plot
        // list below; change them together.
        AddTexts(kws.KWStats(), {{u"b.txt", 40}, {u"a.txt", 29}});
        kws.Settings.Setmax_wanted(500);
        kws.Settings.Setreference_corpus_name(u"/ref/bnc.wordlist");
        kws.Settings.Setsource_text_name(u"/corpus/a.txt");
        kws.Settings.Setplots_computed(true);
        // Sample adds no link rows, only a cluster. The flag set here is not simply what a reader
        // gets back: with the cluster row cleared, the plots-only test expects false after a round
        // trip.
        kws.Settings.Setlinks_computed(true);
        for (const auto& [w, k] : {std::pair{u"cat", 12.5f}, std::pair{u"mat", 4.0f}}) {
            TKWPlot_entry_rec r;
            r.w = w;
            r.keyness = k;
            r.divisions = 8;
            r.words_in_file = 69;
            r.plot_positions = std::make_unique<TGeneralPlotDataList>(69, 8);
            r.plot_positions->Add(3);
            r.plot_positions->Add(40);
            r.hits = 2;
            doc->KWPlots().Add(TQBEntryRef(std::make_unique<TKWPlotEntry>(&doc->KWPlots(), std::move(r), true, false)));
        }
        doc->KWPlots().words_in_file = 69;
        doc->ClusterList().Add(TQBEntryRef(std::make_unique<TKWLinkClusterEntry>(
            &doc->ClusterList(), true, TKWLinkClusterRec{u"cat [.] mat", 2})));
        doc->MainNotes().Add(u"Key words of a.txt");
        return doc;
    }

    std::string Saved(T_WholeKeywordsHolder& doc, const std::string& name) {
        EXPECT_TRUE(doc.SaveToFile(PathOf(name), 20, 100)) << UnicodeToUTF8(doc.LastError());
        return FileBytes(fTemp.Path() / name);
    }

    bool ReadBytes(T_WholeKeywordsHolder& doc, const std::string& bytes) {
        SpitFile(fTemp.Path() / "in.keywords", bytes);
        return doc.ReadWholeFromFile(PathOf("in.keywords"), kKeyWordsTool);
    }

    // Where the settings record starts in a file: after the header and the document block.
    static size_t SettingsStart() { return kCheckSignatureSize + TQuillBenchHolderExtraStuffHolder::kBlockSize; }
};

TEST_F(KeywordsDocumentTest, TheWholeDocumentReadsBackAndWritesTheSameBytes) {
    auto doc = Sample();
    const std::string first = Saved(*doc, "first.keywords");
    auto read = NewKeywordsDocument();
    ASSERT_TRUE(ReadBytes(*read, first)) << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->ThisList(), kKeyWordListType);
    EXPECT_EQ(KeyWordsOf(read->KWs()), KeyWordsOf(doc->KWs()));
    EXPECT_EQ(read->KWs().KWStats().Count(), 2);
    EXPECT_EQ(read->KWPlots().Count(), 2);
    EXPECT_EQ(read->KWPlots().words_in_file, 69);
    EXPECT_EQ(read->ClusterList().Count(), 1);
    EXPECT_EQ(read->MainNotes().Strings(0), u"Key words of a.txt");
    EXPECT_EQ(read->KWSettings().reference_corpus_name(), u"/ref/bnc.wordlist");
    // The cluster row counts as links computed.
    EXPECT_TRUE(read->KWSettings().plots_computed());
    EXPECT_TRUE(read->KWSettings().links_computed());
    EXPECT_FALSE(read->ModifiedLists().any());
    // Saving what was read must give the first file again, -1 meaning that no byte differs. This
    // also covers stored fields that the expectations above do not name.
    EXPECT_EQ(testing_support::FirstDifference(Saved(*read, "second.keywords"), first), -1);
}

TEST_F(KeywordsDocumentTest, PlotRowsWithoutLinksOrClustersMarkOnlyThePlotsComputed) {
    auto doc = Sample();
    doc->ClusterList().Clear();
    auto read = NewKeywordsDocument();
    ASSERT_TRUE(ReadBytes(*read, Saved(*doc, "plots.keywords")));
    EXPECT_TRUE(read->KWSettings().plots_computed());
    EXPECT_FALSE(read->KWSettings().links_computed());
}

TEST_F(KeywordsDocumentTest, MaxWantedIsStoredNegatedAndZeroStaysZero) {
    for (const int32_t wanted : {500, 0}) {
        SCOPED_TRACE(wanted);
        auto doc = Sample();
        doc->KWs().Settings.Setmax_wanted(wanted);
        const std::string bytes = Saved(*doc, "wanted.keywords");
        // For 500 the file holds -500; for 0 it holds 0, since zero has no negative. The reader
        // has to undo the sign, which the last expectation checks.
        EXPECT_EQ(Int32At(bytes, SettingsStart() + kMaxWantedOffset), -wanted);
        // The document keeps its own value after the save.
        EXPECT_EQ(doc->KWSettings().max_wanted(), wanted);
        auto read = NewKeywordsDocument();
        ASSERT_TRUE(ReadBytes(*read, bytes));
        EXPECT_EQ(read->KWSettings().max_wanted(), wanted);
    }
}

TEST_F(KeywordsDocumentTest, AFileOfAnyOtherListTypeIsRefused) {
    const std::string bytes = Saved(*Sample(), "typed.keywords");
    for (const TListType type : {0, 4, 10, 11}) {
        SCOPED_TRACE(type);
        std::string other = bytes;
        TCheckSignature header;
        TQBMemoryStream s(other.substr(0, kCheckSignatureSize));
        ASSERT_TRUE(header.ReadFromStream(s));
        // Fill puts in the other list type, with the same 20 and 100 that Saved passes. The
        // framing marker is set after it, so that the written header carries the document marker
        // whatever Fill leaves there.
        header.Fill(kKeyWordsTool, list_signature32(type), 20, 100);
        header.Setframing_marker(kDocumentBaseFramingMarker);
        TQBMemoryStream w;
        header.WriteToStream(w);
        // Only the header is exchanged. Its new bytes have to be kCheckSignatureSize long, or the
        // body behind it would shift and the read could fail for another reason than the type.
        other.replace(0, kCheckSignatureSize, w.Bytes());
        auto read = Sample();
        EXPECT_FALSE(ReadBytes(*read, other));
        EXPECT_EQ(read->ThisList(), kKeyWordListType);
        EXPECT_EQ(read->KWs().Count(), 3);
    }
}

TEST_F(KeywordsDocumentTest, AFileWithoutItsLastWordCountIsStillRead) {
    const std::string bytes = Saved(*Sample(), "short.keywords");
    auto read = NewKeywordsDocument();
    // The four bytes cut off are the words_in_file of the plot list: a file that ends before them
    // is still read and leaves 0 there instead of 69.
    ASSERT_TRUE(ReadBytes(*read, bytes.substr(0, bytes.size() - 4))) << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->KWs().Count(), 3);
    EXPECT_EQ(read->KWPlots().words_in_file, 0);
}

TEST_F(KeywordsDocumentTest, ATruncatedFileFailsAndLeavesTheDocumentAsItWas) {
    const std::string bytes = Saved(*Sample(), "cut.keywords");
    // The cuts fall in different places: 100 bytes in, 48 bytes before max_wanted in the settings,
    // halfway, and 9 bytes before the end. The last takes the optional 4-byte count and 5 bytes of
    // what stands before it, so it must fail.
    for (const size_t keep : {size_t{100}, SettingsStart() + 1000, bytes.size() / 2, bytes.size() - 9}) {
        SCOPED_TRACE(keep);
        auto read = Sample();
        // The file holds 500 and the same numbers of rows as this document, so 77 is the value
        // that shows whether a failed read took over the settings.
        read->KWs().Settings.Setmax_wanted(77);
        EXPECT_FALSE(ReadBytes(*read, bytes.substr(0, keep)));
        EXPECT_FALSE(read->LastError().empty());
        EXPECT_EQ(read->KWs().Count(), 3);
        EXPECT_EQ(read->KWPlots().Count(), 2);
        EXPECT_EQ(read->KWSettings().max_wanted(), 77);
    }
}

TEST_F(KeywordsDocumentTest, AChangedPlotListIsAmongTheModifiedLists) {
    auto doc = Sample();
    doc->SetAllListsModified(false);
    EXPECT_FALSE(doc->ModifiedLists().any());
    doc->KWPlots().SetModified(true);
    EXPECT_TRUE(doc->ModifiedLists().test(kKWPlotListType));
    doc->KWs().KWStats().SetModified(true);
    EXPECT_TRUE(doc->ModifiedLists().test(kStatsListType));
}

TEST_F(KeywordsDocumentTest, AnArchiveEntryKeepsTheDocumentsListType) {
    auto doc = Sample();
    doc->SetThisList(kKWDBListType);
    const UnicodeString zip_name = PathOf("docs.zip");
    {
        TZipFile zip;
        ASSERT_TRUE(zip.Open(zip_name, TZipFile::TOpenMode::zomCreate));
        ASSERT_TRUE(doc->AddToZipFile(zip, u"db.keywords")) << UnicodeToUTF8(doc->LastError());
        ASSERT_TRUE(zip.Close());
    }
    EXPECT_EQ(doc->ThisList(), kKWDBListType);
    TZipFile zip;
    ASSERT_TRUE(zip.Open(zip_name, TZipFile::TOpenMode::zomRead));
    std::string bytes;
    ASSERT_TRUE(zip.ReadEntry(0, bytes));
    auto read = NewKeywordsDocument();
    ASSERT_TRUE(ReadBytes(*read, bytes)) << UnicodeToUTF8(read->LastError());
    EXPECT_EQ(read->ThisList(), kKWDBListType);
}

TEST_F(KeywordsDocumentTest, TheTextExportSaysWhetherItWasWritten) {
    auto doc = Sample();
    ASSERT_TRUE(doc->SaveWholeListAsText(PathOf("words.txt")));
    const std::string bytes = FileBytes(fTemp.Path() / "words.txt");
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // The encoder puts a byte-order mark in front, which in the file stands at the very start, so
    // the first two bytes are dropped before searching for the row.
    EXPECT_NE(bytes.find(EncodeUTF16LEWithBOM(u"cat\t7\r\n").substr(2)), std::string::npos);
    // Opening a file for writing fails where a folder has that name, which gives the export a
    // failure to report.
    std::filesystem::create_directory(fTemp.Path() / "a-folder");
    EXPECT_FALSE(doc->SaveWholeListAsText(PathOf("a-folder")));
    EXPECT_FALSE(doc->LastError().empty());
    doc->SetThisList(kKWDBListType);
    EXPECT_FALSE(doc->SaveWholeListAsText(PathOf("db.txt")));
}

TEST(KeywordsWorkbook, SheetNamesAreValidAndUnique) {
    // The long name has 26 letters and 10 digits; cut to 31 characters, the most Excel allows, it
    // ends in 01234. The two control characters give one underscore, as an empty name does, not
    // one each.
    const struct {
        UnicodeString in;
        UnicodeString out;
    } cases[] = {
        {u"A:B/C\\D?E*F[G]H", u"A_B_C_D_E_F_G_H"},
        {u"'quoted'", u"quoted"},
        {u"", u"_"},
        {u"\t\n", u"_"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789", u"abcdefghijklmnopqrstuvwxyz01234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidSheetName(c.in), c.out) << UnicodeToUTF8(c.in);
    TKeywordsWorkbook book;
    book.AddSheet(u"TEXT");
    book.AddSheet(u"text");
    book.AddSheet(u"abcdefghijklmnopqrstuvwxyz0123456789");
    book.AddSheet(u"abcdefghijklmnopqrstuvwxyz0123456789");
    // Names that differ only in case clash, so text becomes text(2). A suffix counts towards the
    // 31: the long name is cut to 28 characters, 26 letters and 01, before (2) is added.
    EXPECT_EQ(book.Sheet(1).name, u"text(2)");
    EXPECT_EQ(book.Sheet(3).name, u"abcdefghijklmnopqrstuvwxyz01(2)");
}

} // namespace
} // namespace phrasel
