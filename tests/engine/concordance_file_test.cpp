// The concordance document's results file: a run's document saved with every derived list, read
// back and saved again to the same bytes; a document without derived lists; a file cut at each of
// its part boundaries; files of another list type; saved-tag blocks of the old and current forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/conc_document_test_support.h"
#include "platform/runtime.h"
#include "platform/streams.h"
#include "platform/stream_pieces.h"
#include "tests/support/temp_home.h"

namespace phrasel::testing {
namespace {

// The tests run a small search over texts in a temporary folder, save the document, change either
// the document or the saved bytes, and read the result into a new document. FullDocument, Save and
// Open form that path. PartEnds works out where the parts of a file lie, so that tests can cut it
// or splice other bytes in. The settings kept outside the documents are shared state: a successful
// read replaces them and a failed one must not, which SettingsBytes makes visible. The last test
// skips files and gives ReadSavedTags blocks built in memory.
constexpr int32_t kCellHeight = 20;
constexpr int32_t kCellWidth = 100;

class ConcordanceFileTest : public TDocumentTest {
protected:
    // A run over two texts with every derived list computed.
    std::unique_ptr<T_WholePhraselHolder> FullDocument() {
        // Clusters of two or three words within two places either side of the node must occur
        // twice. "The cat" stands twice in one.txt, so the small texts can reach that minimum.
        ChangeConcSettings([](TConcSettingsRec32& s) {
            s.Setcluster_minimum_words(2);
            s.Setcluster_maximum_words(3);
            s.Setcluster_minimum_frequency(2);
            s.Setcluster_horizons(kHorizonLeft, 2);
            s.Setcluster_horizons(kHorizonRight, 2);
        });
        Choose("one.txt", "The cat sat on the mat. The cat ran off.\n");
        Choose("two.txt", "A dog and a cat met the dog.\n");
        // This text holds neither search word, so it is the one text without hits that the round
        // trip later counts.
        Choose("none.txt", "Nothing here at all.\n");
        auto doc = NewDocument();
        // EXPECT is used here, not ASSERT, because an ASSERT macro returns without a value and
        // this method must return the document. A failed step is reported and the remaining steps
        // still run.
        EXPECT_TRUE(Run(*doc, {u"cat", u"dog"}));
        EXPECT_TRUE(doc->ComputeCollocates());
        EXPECT_TRUE(doc->ComputeClusters(false));
        EXPECT_TRUE(doc->ComputePatterns());
        EXPECT_TRUE(doc->ComputePlot(false));
        EXPECT_TRUE(doc->ComputeTimeline());
        return doc;
    }
    std::string Save(T_WholePhraselHolder& doc, const std::string& name) {
        const fs::path p = fTemp.Path() / name;
        // The same cell sizes go into each save, so they can't be the cause of a difference
        // between two saved files.
        EXPECT_TRUE(doc.SaveToFile(UnicodeFromPath(p), kCellHeight, kCellWidth)) << UnicodeToUTF8(doc.LastError());
        return testing_support::SlurpFile(p);
    }
    // Reads bytes as a results file into a new document.
    std::unique_ptr<T_WholePhraselHolder> Open(const std::string& bytes, bool* ok, const std::string& name = "in.cnc") {
        // With the default name, a second Open in the same test overwrites the earlier in.cnc.
        const fs::path p = fTemp.Path() / name;
        testing_support::SpitFile(p, bytes);
        auto doc = NewDocument();
        *ok = doc->ReadWholeFromFile(UnicodeFromPath(p), doc->current_tool);
        // The document is returned after a failed read as well, so the caller can look at
        // LastError and at what the read left behind.
        return doc;
    }
    // The whole settings record as a string, so one comparison notices a change in whichever field
    // it happens.
    static std::string SettingsBytes() {
        TConcSettingsRec32 settings;
        GetConcSaveRec(settings);
        return std::string(reinterpret_cast<const char*>(settings.Bytes()), kConcSettingsSize);
    }
};

TEST_F(ConcordanceFileTest, EveryListSavesReadsAndSavesAgainToTheSameBytes) {
    auto doc = FullDocument();
    ASSERT_GT(doc->ConcordanceList().Count(), 0);
    // The first save is the reference. Equal counts after reading don't prove equal contents; the
    // second save, compared byte by byte, does that for what the file holds.
    const std::string first = Save(*doc, "first.cnc");

    bool ok = false;
    auto back = Open(first, &ok);
    ASSERT_TRUE(ok) << UnicodeToUTF8(back->LastError());
    EXPECT_EQ(back->WorkDone(), doc->WorkDone());
    EXPECT_TRUE(back->CollocatesComputed() && back->ClustersComputed() && back->PatternsComputed() &&
                back->PlotComputed() && back->TimeLineComputed());
    EXPECT_EQ(back->ConcordanceList().Count(), doc->ConcordanceList().Count());
    EXPECT_EQ(back->CollocateList()->Count(), doc->CollocateList()->Count());
    EXPECT_EQ(back->ClusterList()->Count(), doc->ClusterList()->Count());
    EXPECT_EQ(back->PatternsList()->Count(), doc->PatternsList()->Count());
    EXPECT_EQ(back->ConcPlotList()->Count(), doc->ConcPlotList()->Count());
    EXPECT_EQ(back->TimeLineList()->Count(), doc->TimeLineList()->Count());
    EXPECT_EQ(back->SearchWords().Count(), 2);
    EXPECT_EQ(back->UnusedTextCount(), 1);
    // The 3 is a form marker and not the number of search words, which is two here. The old-file
    // tests below put 0 in the same byte for a file without stored search words.
    EXPECT_EQ(back->Settings().search_words_stored(), 3);
    EXPECT_EQ(back->Settings().entries_hold_tag_flag(), 1);
    EXPECT_GE(back->fTagFileTagsVersion, 1);

    const std::string second = Save(*back, "second.cnc");
    // Ends at the index of the first unequal byte, or at the shorter length when one file is the
    // beginning of the other.
    size_t differ = 0;
    while (differ < first.size() && differ < second.size() && first[differ] == second[differ])
        ++differ;
    // Comparing inside EXPECT_TRUE keeps gtest from printing two binary files on failure; the
    // sizes and the offset are reported instead.
    EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size() << ", first difference at "
                                 << differ;
}

TEST_F(ConcordanceFileTest, DocumentWithoutDerivedListsWritesOnlyTheFirstParts) {
    auto doc = FullDocument();
    const std::string full = Save(*doc, "full.cnc");
    // Only the record of work done is cleared; the computed lists stay in the document. The
    // smaller file therefore shows that saving goes by this record and not by what the lists
    // contain.
    doc->work_done = {};
    const std::string bare = Save(*doc, "bare.cnc");
    EXPECT_LT(bare.size(), full.size());

    bool ok = false;
    auto back = Open(bare, &ok);
    ASSERT_TRUE(ok) << UnicodeToUTF8(back->LastError());
    EXPECT_EQ(back->WorkDone(), TConcordanceWorkDoneRec{});
    EXPECT_EQ(back->ConcordanceList().Count(), doc->ConcordanceList().Count());
    EXPECT_EQ(back->CollocateList()->Count(), 0);
    EXPECT_EQ(back->ClusterList()->Count(), 0);
    EXPECT_EQ(back->PatternsList()->Count(), 0);
    EXPECT_EQ(back->ConcPlotList()->Count(), 0);
    EXPECT_EQ(back->TimeLineList()->Count(), 0);
    // The bare file ends with the texts without hits: nothing may follow them.
    EXPECT_EQ(Save(*back, "bare2.cnc"), bare);
}

// The length of what a piece writes.
template <class TWrite> int64_t PieceSize(TWrite write) {
    // Writing into a memory stream measures the piece with its own writer, so a change to a
    // piece's format needs no change here.
    TQBMemoryStream s;
    write(s);
    return s.Size();
}

// The end of each part of the document's file (header, base block, settings, source files, notes,
// text settings, saved tags, search words, lines, texts without hits, then the five derived
// lists), worked out from the pieces' own writers.
std::vector<int64_t> PartEnds(T_WholePhraselHolder& doc) {
    // Offsets from the start of the file, growing part by part: entry 0 is the signature size,
    // entry 1 adds the base block, entry 2 adds the settings, up to entry 14 for the last derived
    // list. The order of the calls must match the order in the file, since tests pick entries by
    // index.
    std::vector<int64_t> ends;
    int64_t at = kCheckSignatureSize + TQuillBenchHolderExtraStuffHolder::kBlockSize;
    ends.push_back(kCheckSignatureSize);
    ends.push_back(at);
    auto add = [&](int64_t size) { ends.push_back(at += size); };
    add(kConcSettingsSize);
    add(PieceSize([&](TQBStream& s) { doc.Filenames().SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.MainNotes().SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.SavedTextSettings(s); }));
    add(PieceSize([&](TQBStream& s) { doc.WriteSavedTags(s); }));
    add(PieceSize([&](TQBStream& s) { doc.SearchWords().SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.ConcordanceList().SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.UnusedFiles.SaveToStream(s); }));
    // The five derived lists are added whether or not the document's file contains them. For a
    // document saved without them only the entries before these describe the file.
    add(PieceSize([&](TQBStream& s) { doc.ClusterList()->SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.CollocateList()->SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.ConcPlotList()->SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.PatternsList()->SaveToStream(s); }));
    add(PieceSize([&](TQBStream& s) { doc.TimeLineList()->SaveToStream(s); }));
    return ends;
}

TEST_F(ConcordanceFileTest, FileCutAtEachPartBoundaryFailsAndLeavesTheSettings) {
    auto doc = FullDocument();
    const std::string full = Save(*doc, "full.cnc");
    const std::vector<int64_t> ends = PartEnds(*doc);
    // Ties PartEnds to the real file: if a part were left out or measured wrongly, the cuts below
    // would miss the boundaries. The sum alone can't reveal two parts in swapped order.
    ASSERT_EQ(ends.back(), static_cast<int64_t>(full.size()));

    // The user's settings differ from the file's; no failed open may change them.
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Setentries_wanted(7); });
    const std::string before = SettingsBytes();
    for (int64_t end : ends) {
        // One byte before the end leaves the part incomplete, the exact end leaves the next part
        // absent, and one byte after leaves only the first byte of the next part.
        for (int64_t cut : {end - 1, end, end + 1}) {
            // At the last boundary only end - 1 is left to try, because the other two cuts would
            // give the whole file.
            if (cut <= 0 || cut >= static_cast<int64_t>(full.size()))
                continue;
            // Starts as the opposite of the expected result, so the check can pass only if the
            // read reported failure.
            bool ok = true;
            auto doc2 = Open(full.substr(0, static_cast<size_t>(cut)), &ok);
            EXPECT_FALSE(ok) << "cut at " << cut;
            EXPECT_FALSE(doc2->LastError().empty()) << "cut at " << cut;
            EXPECT_EQ(SettingsBytes(), before) << "cut at " << cut;
        }
    }
    // The whole file is read and then its settings are taken.
    bool ok = false;
    Open(full, &ok);
    EXPECT_TRUE(ok);
    // The file was saved before entries_wanted became 7, so taking its settings has to change the
    // bytes.
    EXPECT_NE(SettingsBytes(), before);
}

TEST_F(ConcordanceFileTest, FileOfAnotherListTypeIsRefusedByName) {
    auto doc = FullDocument();
    // The changed list type goes into the saved file, while the document that opens it still has
    // its own type.
    doc->SetThisList(11);
    const std::string other = Save(*doc, "other.cnc");
    const std::string before = SettingsBytes();
    bool ok = true;
    auto back = Open(other, &ok);
    EXPECT_FALSE(ok);
    const std::string error = UnicodeToUTF8(back->LastError());
    // The message must name the file being read, and in.cnc is the name Open gives it by default,
    // not the name used by Save.
    EXPECT_NE(error.find("in.cnc"), std::string::npos) << error;
    EXPECT_NE(error.find("type 11"), std::string::npos) << error;
    EXPECT_EQ(SettingsBytes(), before);
}

// Indexes into PartEnds.
constexpr size_t kEndOfSettings = 2;
// The end of one part is the start of the next, so the saved tags are the bytes from this entry to
// kEndOfSavedTags, and the search words those from there to kEndOfSearchWords.
constexpr size_t kEndOfTextSettings = 5;
constexpr size_t kEndOfSavedTags = 6;
constexpr size_t kEndOfSearchWords = 7;

TEST_F(ConcordanceFileTest, OldFormsAreRead) {
    // Parts from..to of a document's file replaced by other bytes.
    const auto replace = [](const std::string& file, const std::vector<int64_t>& ends, size_t from_end,
                            size_t to_end, const std::string& instead) {
        // Keeps the file up to and including part from_end, puts in the new bytes, and goes on
        // after part to_end. An empty replacement simply removes the parts between.
        return file.substr(0, static_cast<size_t>(ends[from_end])) + instead +
               file.substr(static_cast<size_t>(ends[to_end]));
    };
    auto doc = FullDocument();
    const std::string full = Save(*doc, "full.cnc");
    // Four zero bytes are a 32-bit count of 0 standing where the current form has its marker: an
    // old block with no tags.
    const std::string old_tags = replace(full, PartEnds(*doc), kEndOfTextSettings, kEndOfSavedTags,
                                         std::string(4, '\0'));

    // Files without stored search words are also without the lines' tag flag: a document without
    // lines shows the form (its lines could not be written in the old entry form).
    auto empty = NewDocument();
    TConcSettingsRec32 settings = empty->Settings();
    settings.Setsearch_words(u"cat");
    empty->SetSettings(settings);
    std::string no_search_words =
        replace(Save(*empty, "empty.cnc"), PartEnds(*empty), kEndOfSavedTags, kEndOfSearchWords, "");
    const int64_t settings_start = PartEnds(*empty)[kEndOfSettings] - static_cast<int64_t>(kConcSettingsSize);
    // The two bytes are changed in the saved file itself, so that the settings agree with the
    // search-word block just taken out.
    no_search_words[static_cast<size_t>(settings_start + TConcSettingsRec32::kSearchWordsStoredOffset)] = 0;
    no_search_words[static_cast<size_t>(settings_start + TConcSettingsRec32::kEntriesHoldTagFlagOffset)] = 0;

    struct TCase {
        const char* what;
        std::string bytes;
        int32_t search_words;
        int32_t tag_flags; // search words whose tag flag was worked out from their text
        int32_t tags_version;
        int32_t lines;
    } cases[] = {
        {"search words not stored: the settings' typed text is the search word", no_search_words, 1, 1, 1, 0},
        {"saved tags of the old form without the marker", old_tags, 2, 0, 0, doc->ConcordanceList().Count()},
    };
    // In the first case the tag block is untouched, so its version stays 1, and the single flag is
    // worked out for "cat". In the second the lines hold the flag themselves, so none is worked
    // out, and the block without a marker gives version 0.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        auto back = Open(c.bytes, &ok);
        ASSERT_TRUE(ok) << UnicodeToUTF8(back->LastError());
        EXPECT_EQ(back->SearchWords().Count(), c.search_words);
        EXPECT_EQ(back->SearchWordTagFlagCount(), c.tag_flags);
        EXPECT_EQ(back->fTagFileTagsVersion, c.tags_version);
        EXPECT_EQ(back->ConcordanceList().Count(), c.lines);
    }
}

TEST_F(ConcordanceFileTest, OldFilesWorkOutTheSearchWordsTagsWithTheFilesDelimiters) {
    // Files whose lines do not hold the tag flag (byte 1783 is 0), with and without the stored
    // search words: a search word holding a tag by the file's delimiters ("<" and ">") is one.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "search words stored" : "search words from the settings' text");
        auto empty = NewDocument();
        TConcSettingsRec32 settings = empty->Settings();
        // The typed text equals the first stored search word, so index 0 is the tagged word in
        // both passes.
        settings.Setsearch_words(u"<b>cat");
        empty->SetSettings(settings);
        empty->SearchWords().AddASearchWord(u"<b>cat");
        empty->SearchWords().AddASearchWord(u"dog");
        std::string bytes = Save(*empty, "empty.cnc");
        const std::vector<int64_t> ends = PartEnds(*empty);
        if (!stored)
            bytes = bytes.substr(0, static_cast<size_t>(ends[kEndOfSavedTags])) +
                    bytes.substr(static_cast<size_t>(ends[kEndOfSearchWords]));
        const auto settings_start = static_cast<size_t>(ends[kEndOfSettings] - kConcSettingsSize);
        bytes[settings_start + TConcSettingsRec32::kSearchWordsStoredOffset] = stored ? 3 : 0;
        bytes[settings_start + TConcSettingsRec32::kEntriesHoldTagFlagOffset] = 0;
        bool ok = false;
        auto back = Open(bytes, &ok);
        ASSERT_TRUE(ok) << UnicodeToUTF8(back->LastError());
        // Both stored words get a flag, but the settings' text yields only one word, so index 1
        // may be asked for only in the stored pass.
        ASSERT_EQ(back->SearchWordTagFlagCount(), stored ? 2 : 1);
        EXPECT_TRUE(back->SearchWordTagFlag(0));
        if (stored) {
            EXPECT_FALSE(back->SearchWordTagFlag(1));
        }
        // The result is also kept on the search word itself and has to agree with the flag list.
        EXPECT_TRUE(back->SearchWords().SearchWordPointer(0)->contains_a_tag);
    }
}

TEST_F(ConcordanceFileTest, ReadingTellsWhetherTheTextsAreInPlaceAndClearsTheBusyFlag) {
    auto doc = FullDocument();
    const std::string full = Save(*doc, "full.cnc");
    const fs::path file = fTemp.Path() / "in.cnc";
    testing_support::SpitFile(file, full);
    {
        auto back = NewDocument();
        // The flag lives outside the document, so it is set by hand before the read; otherwise a 0
        // afterwards would prove nothing.
        Global_Busy_Dont_Show_Data() = 1;
        ASSERT_TRUE(back->ReadWholeFromFile(UnicodeFromPath(file), back->current_tool));
        EXPECT_EQ(back->AtLeastOneTextFileInPlace(), TTriBoolean::tbTrue);
        EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
    }
    // Without the source texts the results file must still be readable; only the answer about the
    // texts being in place changes.
    fs::remove_all(fTemp.Path() / "texts");
    {
        auto back = NewDocument();
        ASSERT_TRUE(back->ReadWholeFromFile(UnicodeFromPath(file), back->current_tool));
        EXPECT_EQ(back->AtLeastOneTextFileInPlace(), TTriBoolean::tbFalse);
    }
    {
        SCOPED_TRACE("a read that fails clears it too");
        testing_support::SpitFile(file, full.substr(0, full.size() / 2));
        auto back = NewDocument();
        Global_Busy_Dont_Show_Data() = 1;
        EXPECT_FALSE(back->ReadWholeFromFile(UnicodeFromPath(file), back->current_tool));
        EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
    }
}

// A saved tag as the block holds it: head_size bytes of the head, tag, description, colour switch.
void WriteTag(TQBStream& s, std::size_t head_size, int32_t foreground, UnicodeStringView tag) {
    TStoredTagRec rec;
    rec.Setforeground_colour(foreground);
    // Only the first head_size bytes of the record are written, so one helper serves both the
    // short and the long head.
    s.WriteBuffer(rec.Bytes(), head_size);
    WriteAString(s, tag);
    WriteAString(s, u"");
    s.WriteUInt8(0);
}

TEST_F(ConcordanceFileTest, SavedTagBlocksOfEachForm) {
    {
        SCOPED_TRACE("old form: no marker, a document of tags version 0 has 12-byte heads");
        TQBMemoryStream s;
        s.WriteInt32(2);
        WriteTag(s, kOldSavedTagHeadSize, 0x123456, u"<b>");
        WriteTag(s, kOldSavedTagHeadSize, 0x123456, u"</b>");
        // Writing leaves the position at the end of the stream, so it must go back to the start
        // before reading.
        s.Seek(0);
        auto doc = NewDocument();
        ASSERT_TRUE(doc->ReadSavedTags(s)) << UnicodeToUTF8(doc->LastError());
        ASSERT_EQ(doc->ArrayOfSavedTags().size(), 2u);
        // The second tag is checked because a wrong head size would shift where it is read from;
        // no bytes left over confirms the same for the whole block.
        EXPECT_EQ(doc->ArrayOfSavedTags()[1].stored.tag, u"</b>");
        EXPECT_TRUE(doc->DataHasColourTags);
        EXPECT_EQ(s.BytesLeft(), 0);
    }
    {
        SCOPED_TRACE("current form: marker, count, version, 84-byte heads");
        TQBMemoryStream s;
        s.WriteInt32(kSavedTagsMarker);
        s.WriteInt32(1);
        s.WriteInt32(1);
        WriteTag(s, kStoredTagRecHeadSize, 0x654321, u"<i>");
        s.Seek(0);
        auto doc = NewDocument();
        ASSERT_TRUE(doc->ReadSavedTags(s));
        ASSERT_EQ(doc->ArrayOfSavedTags().size(), 1u);
        EXPECT_EQ(doc->ArrayOfSavedTags()[0].stored.tag, u"<i>");
        EXPECT_EQ(doc->fTagFileTagsVersion, 1);
    }
    // A negative count, and one that would need about 84 GB for the heads alone while the stream
    // holds a single tag.
    for (int32_t n : {-1, 1000000000}) {
        SCOPED_TRACE("a count the bytes left can't hold is refused before allocating");
        TQBMemoryStream s;
        s.WriteInt32(kSavedTagsMarker);
        s.WriteInt32(n);
        s.WriteInt32(1);
        WriteTag(s, kStoredTagRecHeadSize, 0, u"<i>");
        s.Seek(0);
        auto doc = NewDocument();
        // Set beforehand so that the false below shows the failed read cleared it, not that it
        // merely kept its starting value.
        doc->DataHasColourTags = true;
        EXPECT_FALSE(doc->ReadSavedTags(s));
        EXPECT_TRUE(doc->ArrayOfSavedTags().empty());
        EXPECT_FALSE(doc->DataHasColourTags) << "a block that failed claims no colour tags";
    }
}

} // namespace
} // namespace phrasel::testing
