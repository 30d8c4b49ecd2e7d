/*
 * Tests for the document base class: its bytes on disk, the pieces stored after them, its notes,
 * batch saving and zipping, its report and the cells it draws. Expected bytes come from fixture
 * files and from fixed offsets into a memory stream: a 57-byte header, then a 484-byte base block,
 * then whatever a derived class adds. The tests share process-wide state (runtime, batch
 * procedures, process times, dialog service), so the fixture resets the first two around each test
 * and gives it a temporary folder of its own. Batch tests must set the root folder before saving,
 * and must save before zipping, because zipping works from the names that saving recorded.
 */
#include "documents/tool_document.h"

#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/text_statistics.h"
#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "tests/support/temp_home.h"
#include "text/chosen_texts.h"

namespace phrasel {
namespace {

using testing_support::SlurpFile;
using testing_support::SpitFile;
using testing_support::TTempFolder;

// Written first in the derived part, so a reader that starts at the wrong offset fails on this
// value at once instead of taking base-block bytes for a notes count.
constexpr int32_t kDerivedMarker = 0x0DEC0DE;

// PHRASEL_FIXTURES_DIR must be defined by the build; it is joined as a string literal, so the
// tests do not depend on the working directory.
std::filesystem::path Fixture(const char* name) {
    return std::filesystem::path(PHRASEL_FIXTURES_DIR) / "documents" / name;
}

// Copies with memcpy because the offset need not be aligned for an int32_t. The value is in the
// byte order of the host, and the caller must make sure that offset + 4 lies within the string, as
// nothing is checked here.
int32_t Int32At(const std::string& bytes, std::size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A derived document as the concordance and word-list documents are: the base, then its own
// marker and notes.
class TTestDocument : public TQuillBenchholder {
public:
    TTestDocument()
        : TQuillBenchholder(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                            nullptr) {}

    // The order here is the file format: base block, marker, notes. ReadWholeFromStream must
    // mirror it exactly. The deliberate failure comes before the base part, so a failing save has
    // written nothing through this method.
    bool SaveToStream(TQBStream& Stream) override {
        if (fail_own_part)
            return false;
        if (!TQuillBenchholder::SaveToStream(Stream))
            return false;
        Stream.WriteInt32(kDerivedMarker);
        return MainNotes().SaveToStream(Stream);
    }
    // Reports a short or foreign derived part by returning false. ReadInt32 throws EStreamError
    // when the stream runs out, and that is turned into the same false result as a wrong marker,
    // so callers have one kind of failure to handle.
    bool ReadWholeFromStream(TQBStream& Stream) override {
        if (!TQuillBenchholder::ReadWholeFromStream(Stream))
            return false;
        own_part_at = Stream.Position();
        try {
            if (Stream.ReadInt32() != kDerivedMarker)
                return false;
        } catch (const EStreamError&) {
            return false;
        }
        return MainNotes().ReadFromStream(Stream);
    }

    bool fail_own_part = false;
    // Stream position at which the base class stopped reading, recorded before the marker is read
    // so that it is known even when the marker is wrong. It stays -1 if the base part failed.
    int64_t own_part_at = -1;
};

class DocumentBase : public ::testing::Test {
protected:
    // Resetting before as well as after means a test does not depend on what ran earlier in the
    // same process.
    void SetUp() override {
        ResetRuntimeForTests();
        ResetBatchProcedures();
    }
    // Several tests install callbacks that capture their own local variables by reference. Those
    // locals are gone when this runs, so the batch procedures have to be cleared here before
    // another test could call them.
    void TearDown() override {
        ResetBatchProcedures();
        ResetRuntimeForTests();
    }
    UnicodeString InFolder(const char* name) const { return UnicodeFromPath(folder.Path() / name); }

    TTempFolder folder{"phrasel_docbase"};
};

// ---- Header and base block ----------------------------------------------------------------------

TEST_F(DocumentBase, SavedHeaderAndBaseBlockMatchTheGoldenBytes) {
    // The comparison is byte for byte, so any change to the layout or to a default that gets
    // stored breaks it. List type 10, count 5 and the sizes 18 and 120 are the inputs that the
    // fixture's bytes depend on. Saving also raises the version number to 7 and sets the saved
    // flag in the document's own settings.
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.SetThisList(10);
    doc.SetQuillBenchHolderMainListCount(5);
    const UnicodeString name = InFolder("golden.conc");
    ASSERT_TRUE(doc.SaveToFile(name, 18, 120)) << UnicodeToUTF8(doc.LastError());
    EXPECT_EQ(SlurpFile(PathFromUnicode(name)), SlurpFile(Fixture("work_derived_golden_v7.bin")));
    EXPECT_EQ(doc.SavedFilename(), name);
    EXPECT_EQ(doc.TextSettings().saved_flag(), 1);
    EXPECT_EQ(doc.QuillBenchHolderVersionNumber(), 7);
}

TEST_F(DocumentBase, TheFramingMarkerSurvivesEveryListSignature) {
    // Goes through every list type because signatures differ in length. The marker sits at index
    // 56, the last byte of the 57-byte header, so a signature longer than the limit would run into
    // it and the type could no longer be read back.
    for (TListType type = 0; type < kListTypeCount; ++type) {
        EXPECT_LE(list_signature32(type).size(), kDocumentListSignatureMaxChars);
        TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                              nullptr);
        doc.SetThisList(type);
        TQBMemoryStream stream;
        ASSERT_TRUE(doc.StartSaveToFile(stream, 0, 0));
        ASSERT_TRUE(doc.SaveToStream(stream));
        EXPECT_EQ(static_cast<uint8_t>(stream.Bytes()[56]), kDocumentBaseFramingMarker);
        EXPECT_EQ(DiskFileType(doc.Check()), type);
    }
}

TEST_F(DocumentBase, DiskFileTypeNeverTakesTheMarkerAsText) {
    // The type is parsed from the number at the end of the signature text: "Phrasel list 10" gives
    // 10. Text of another form, or a number that belongs to no list type such as 99, gives
    // kNoListType.
    TCheckSignature header;
    header.Fill(1, "Phrasel list 10");
    header.Setframing_marker(kDocumentBaseFramingMarker);
    EXPECT_EQ(DiskFileType(header), 10);
    header.Fill(1, "something else");
    EXPECT_EQ(DiskFileType(header), kNoListType);
    header.Fill(1, "Phrasel list 99");
    EXPECT_EQ(DiskFileType(header), kNoListType);
}

TEST_F(DocumentBase, RoundTripThroughAFile) {
    std::vector<int32_t> told;
    TTestDocument doc;
    doc.SetQuillBenchHolderMainListCount(12);
    doc.MainNotes().Add(u"first");
    doc.MainNotes().Add(u"\tsecond é");
    // The name has no extension on purpose: SaveToFile adds the default one for the list type, and
    // SavedFilename must report the completed name, not the one passed in.
    const UnicodeString name = InFolder("round");
    ASSERT_TRUE(doc.SaveToFile(name, 1, 2));
    const UnicodeString saved = name + DefaultExtFromListType(doc.ThisList());
    EXPECT_EQ(doc.SavedFilename(), saved);

    TTestDocument back;
    // Set to a different type first, so that the 10 expected after reading can only have come from
    // the file.
    back.SetThisList(0);
    auto known = [&told](int32_t n) { told.push_back(n); };
    // A plain base document can read a file with a derived part after its block; it stops after
    // its own bytes. The callback hears the main list count once, here 12, during the read.
    TQuillBenchholder reader(nullptr, known, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    ASSERT_TRUE(reader.ReadWholeFromFile(saved, 1));
    EXPECT_EQ(told, std::vector<int32_t>{12});
    ASSERT_TRUE(back.ReadWholeFromFile(saved, 1)) << UnicodeToUTF8(back.LastError());
    EXPECT_EQ(back.ThisList(), 10);
    EXPECT_EQ(back.CheckHeight(), 1);
    EXPECT_EQ(back.CheckWidth(), 2);
    EXPECT_EQ(back.QuillBenchHolderMainListCount(), 12);
    // 57 header bytes plus the 484 of the base block put the derived part at byte 541.
    EXPECT_EQ(back.own_part_at, 57 + 484);
    ASSERT_EQ(back.MainNotes().Count(), 2);
    EXPECT_EQ(back.MainNotes()[1], u"\tsecond é");
    EXPECT_EQ(back.SavedFilename(), saved);
}

TEST_F(DocumentBase, AnOlderFileWithoutTheBlockIsReadFromByte57) {
    TTestDocument doc;
    ASSERT_TRUE(doc.ReadWholeFromFile(UnicodeFromPath(Fixture("work_derived_old_framing.bin")), 1))
        << UnicodeToUTF8(doc.LastError());
    // With the older framing there is no base block to skip, so the derived part follows the
    // header directly, at 57 instead of 541. Both layouts must stay readable.
    EXPECT_EQ(doc.own_part_at, 57);
    EXPECT_EQ(doc.ThisList(), 10);
    ASSERT_EQ(doc.MainNotes().Count(), 2);
    EXPECT_EQ(doc.MainNotes()[0], u"one");
    EXPECT_EQ(doc.MainNotes()[1], u"cafés");
}

TEST_F(DocumentBase, ShortOrForeignFilesFailCleanlyNamingTheFile) {
    const std::string golden = SlurpFile(Fixture("work_derived_golden_v7.bin"));
    struct TCase {
        const char* name;
        std::string bytes;
    };
    std::string foreign = golden;
    foreign[0] ^= 0x7F;
    // Each case stops the read at a different stage: no bytes at all, 30 of the 57 header bytes,
    // 100 of the 484 block bytes, and a full-length file whose first byte is altered.
    const TCase cases[] = {
        {"empty.conc", ""},
        {"header_only_part.conc", golden.substr(0, 30)},
        {"cut_in_block.conc", golden.substr(0, 57 + 100)},
        {"foreign.conc", foreign},
    };
    for (const TCase& c : cases) {
        SpitFile(folder.Path() / c.name, c.bytes);
        TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                              nullptr);
        // A value the files do not hold. Finding 3 again afterwards shows that a failed read does
        // not leave the document half filled, even when the cut lies inside the base block.
        doc.SetQuillBenchHolderMainListCount(3);
        EXPECT_FALSE(doc.ReadWholeFromFile(InFolder(c.name), 1)) << c.name;
        EXPECT_THAT(UnicodeToUTF8(doc.LastError()), ::testing::HasSubstr(c.name));
        EXPECT_EQ(doc.QuillBenchHolderMainListCount(), 3) << c.name;
        EXPECT_TRUE(doc.SavedFilename().empty());
    }
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    EXPECT_FALSE(doc.ReadWholeFromFile(InFolder("missing.conc"), 1));
    EXPECT_THAT(UnicodeToUTF8(doc.LastError()), ::testing::HasSubstr("missing.conc"));
    // A file of the word-list tool is not one of this tool.
    EXPECT_FALSE(doc.ReadWholeFromFile(UnicodeFromPath(Fixture("work_derived_golden_v7.bin")), 0));
}

TEST_F(DocumentBase, AFailedSaveLeavesTheOldFileIntact) {
    const std::filesystem::path path = folder.Path() / "kept.conc";
    SpitFile(path, "the previous result");
    TTestDocument doc;
    // Makes the derived part fail while a file of the same name already exists. The old content
    // must survive, so the target may not be truncated before the whole document has been written
    // successfully.
    doc.fail_own_part = true;
    EXPECT_FALSE(doc.SaveToFile(UnicodeFromPath(path), 0, 0));
    EXPECT_EQ(SlurpFile(path), "the previous result");
    EXPECT_FALSE(doc.LastError().empty());
    EXPECT_TRUE(doc.SavedFilename().empty());
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    // The derived part works again from here on, so the next failure can only come from the folder
    // that does not exist.
    doc.fail_own_part = false;
    EXPECT_FALSE(doc.SaveToFile(UnicodeFromPath(folder.Path() / "no_such_folder" / "x.conc"), 0, 0));
    EXPECT_THAT(UnicodeToUTF8(doc.LastError()), ::testing::HasSubstr("no_such_folder"));
}

TEST_F(DocumentBase, VersionNeverDecreases) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    EXPECT_EQ(doc.QuillBenchHolderVersionNumber(), 0);
    doc.SetQuillBenchHolderVersionNumber(9);
    // A lower number is ignored, so 9 stays. Saving normally raises the version to 7, and the same
    // rule keeps StartSaveToFile from pulling a document at 9 down to it.
    doc.SetQuillBenchHolderVersionNumber(4);
    EXPECT_EQ(doc.QuillBenchHolderVersionNumber(), 9);
    TQBMemoryStream stream;
    ASSERT_TRUE(doc.StartSaveToFile(stream, 0, 0));
    EXPECT_EQ(doc.QuillBenchHolderVersionNumber(), 9);
}

// ---- Notes stream --------------------------------------------------------------------------------

TEST_F(DocumentBase, NotesStreamFormsAndTruncation) {
    TQuillBenchStringlist notes;
    for (const char16_t* line : {u"a", u"bb", u"ccc"})
        notes.Add(line);
    TQBMemoryStream stream;
    ASSERT_TRUE(notes.SaveToStream(stream));
    // The count is stored negated: three notes give -3. A reader therefore has to handle the sign
    // before using it as a length.
    EXPECT_EQ(Int32At(stream.Bytes(), 0), -3);

    TQuillBenchStringlist back;
    // An entry that must be gone after a successful read: reading replaces the list and does not
    // append to it, hence 3 notes and not 4.
    back.Add(u"old");
    stream.Seek(0);
    ASSERT_TRUE(back.ReadFromStream(stream));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back[2], u"ccc");

    // A cut stream or a count larger than the stream keeps the list as it was.
    for (std::string bytes : {stream.Bytes().substr(0, stream.Bytes().size() - 2),
                              std::string("\x00\x00\x00\x80", 4), std::string("\x10\x00\x00\x00\x01", 5)}) {
        // The three inputs are the good stream without its last 2 bytes, a count of -2147483648,
        // whose negation does not fit in an int32_t, and a count of 16 followed by a single byte.
        // The explicit lengths keep the zero bytes in the literals. The list must be filled only
        // once everything has been read, or the old 3 notes would be lost.
        TQBMemoryStream cut(bytes);
        EXPECT_FALSE(back.ReadFromStream(cut));
        EXPECT_EQ(back.Count(), 3);
    }
}

// ---- Pieces after the base block ----------------------------------------------------------------

TEST_F(DocumentBase, KeyWordsSettingsMarkTheirFormOnDisc) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.SetQuillBenchHolderVersionNumber(7);
    // Covers a positive, a zero and a negative value because the sign on disk carries the form,
    // not the quantity. 500 is stored as -500 and -20 stays -20, while 0 has no sign to change;
    // reading gives 500, 0 and 20.
    for (int32_t wanted : {500, 0, -20}) {
        QB_keywords_settings_type32 sett = DefaultKeywordsSettings();
        sett.Setmax_wanted(wanted);
        // Differs from the document's version on purpose: the stored field at offset 1592 must be
        // the document's 7, not the 3 that the caller's record holds.
        sett.Setsettings_version(3);
        TQBMemoryStream stream;
        ASSERT_TRUE(doc.KWSettingsSaved(stream, sett));
        ASSERT_EQ(stream.Size(), 2664);
        EXPECT_EQ(Int32At(stream.Bytes(), 1048), -std::abs(wanted));
        EXPECT_EQ(Int32At(stream.Bytes(), 1592), 7);
        EXPECT_EQ(stream.Bytes()[2], 1);
        QB_keywords_settings_type32 back;
        stream.Seek(0);
        ASSERT_TRUE(doc.KWSettingsRead(stream, back));
        EXPECT_EQ(back.max_wanted(), std::abs(wanted));
        // 2000 of the 2664 bytes: a record cut short must be refused rather than accepted with its
        // tail missing.
        TQBMemoryStream cut(stream.Bytes().substr(0, 2000));
        EXPECT_FALSE(doc.KWSettingsRead(cut, back));
    }
}

TEST_F(DocumentBase, OlderKeyWordsSettingsFormsAreTakenAtTheirOwnSize) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.SetQuillBenchHolderVersionNumber(4);
    struct TCase {
        std::size_t size;
        int32_t at640;
        int32_t at1184;
    };
    // The size is not stored; the reader has to tell the form from the values at offsets 640 and
    // 1184. Here 5 at 640 means 1212 bytes, -1 at 640 with 3 at 1184 means 2256, and -1 with 0
    // means 2664.
    for (const TCase& c : {TCase{1212, 5, 0}, TCase{2256, -1, 3}, TCase{2664, -1, 0}}) {
        std::string bytes(c.size, '\0');
        std::memcpy(bytes.data() + 640, &c.at640, 4);
        if (c.size > 1188)
            std::memcpy(bytes.data() + 1184, &c.at1184, 4);
        // The extra text lets a reader that takes too much succeed, so the position check below
        // catches it. Taking the wrong size would shift everything stored after the settings.
        TQBMemoryStream stream(bytes + "rest");
        QB_keywords_settings_type32 back;
        ASSERT_TRUE(doc.KWSettingsRead(stream, back)) << c.size;
        EXPECT_EQ(stream.Position(), static_cast<int64_t>(c.size));
    }
}

TEST_F(DocumentBase, ColoursOfVersionOneAre144Bytes) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    // 400 bytes are enough for one block of 144 and one of 192, which leaves 64. The third read
    // needs 192 again and must fail.
    TQBMemoryStream stream(std::string(400, '\x11'));
    ASSERT_TRUE(doc.ReadColours(stream, 1));
    EXPECT_EQ(stream.Position(), 144);
    ASSERT_TRUE(doc.ReadColours(stream, 2));
    EXPECT_EQ(stream.Position(), 144 + 192);
    EXPECT_FALSE(doc.ReadColours(stream, 2));
}

TEST_F(DocumentBase, TextSettingsRoundTripTakesTheCurrentFontForTheSameLocale) {
    textsett_rec32 mine = DefaultTextSettings();
    // A face name unlike the current one, so the test can tell which of the two the document ends
    // up with: the font now in use replaces the stored one when the settings are read back.
    mine.Setfont_name(u"Stored Face");
    TQuillBenchholder doc(nullptr, nullptr, nullptr, mine, false, false, nullptr, nullptr);
    TQBMemoryStream stream;
    ASSERT_TRUE(doc.SavedTextSettings(stream));
    stream.Seek(0);
    ASSERT_TRUE(doc.ReadTextSettings(stream));
    textsett_rec32 current;
    GetTextSettings(current);
    EXPECT_EQ(doc.TextSettings().font_name(), current.font_name());
    EXPECT_EQ(doc.TextSettings().saved_flag(), 1);
    TQBMemoryStream cut(std::string(100, '\0'));
    EXPECT_FALSE(doc.ReadTextSettings(cut));
}

// ---- Timing and notes ---------------------------------------------------------------------------

TEST_F(DocumentBase, TimingNotes) {
    struct TCase {
        double seconds;
        const char16_t* note; // nullptr: no note
    };
    // The cases sit on both sides of each change of wording: nothing for 0.15 s, milliseconds
    // below a second, singular and plural seconds without a fraction, then minutes and seconds.
    // 3600.3 s gives 60:00, so minutes run past 59 instead of turning into hours.
    const TCase cases[] = {
        {0.15, nullptr},
        {0.5, u"\tConcordance (took 500 ms)"},
        {1.4, u"\tConcordance (took 1 second)"},
        {2.5, u"\tConcordance (took 2 seconds)"},
        {3600.3, u"\tConcordance (took 60:00)"},
        {75.0, u"\tConcordance (took 01:15)"},
    };
    for (const TCase& c : cases) {
        TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                              nullptr);
        // Process times are held in days, as TDateTime values are, so seconds are divided by
        // 86400. The slot is the same number that is passed to AddATimingNote.
        Global_process_times()[10] = c.seconds / 86400.0;
        doc.AddATimingNote(10);
        if (c.note == nullptr) {
            EXPECT_EQ(doc.MainNotes().Count(), 0) << c.seconds;
        } else {
            ASSERT_EQ(doc.MainNotes().Count(), 1) << c.seconds;
            EXPECT_EQ(doc.MainNotes()[0], c.note);
        }
    }
}

TEST_F(DocumentBase, AMarkerTheSettingsLeaveEmptyIsNamedAsMarkedByNothing) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    TQBStringList<> notes;
    doc.AddTextSettingsNotes(notes);
    // Two checks share this loop: no note may contain the doubled wording, and at least one must
    // name the empty start marker as nothing. The flag is needed because the position of that note
    // is not fixed here.
    bool nothing = false;
    for (int32_t i = 0; i < notes.Count(); ++i) {
        EXPECT_EQ(notes[i].find(u"marked by not marked"), UnicodeString::npos) << i;
        nothing = nothing || notes[i].find(u"start marked by nothing") != UnicodeString::npos;
    }
    EXPECT_TRUE(nothing);
}

TEST_F(DocumentBase, TheSortingTimeIsNamedInItsNote) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    Global_process_times()[42] = 0.5 / 86400.0;
    doc.AddATimingNote(42);
    ASSERT_EQ(doc.MainNotes().Count(), 1);
    EXPECT_EQ(doc.MainNotes()[0], u"\tSorting (took 500 ms)");
}

TEST_F(DocumentBase, ElapsedTimeIsMeasuredBeforeTheRestart) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.StartTiming();
    // Sleeps 30 ms but asks for only 25 below, which leaves room for a coarse clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const TDateTime first = doc.ElapsedTime(true);
    EXPECT_GE(first * 86400.0, 0.025);
    // Passing true returned the time up to then and started the count again. Without the restart
    // this second reading would be at least as long as the first.
    EXPECT_LT(doc.ElapsedTime(false), first);
}

TEST_F(DocumentBase, StandardNotesHeadTheRunAndMergeAppends) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    // Left over from before the run. AddNotes rebuilds the list from the heading on, so this note
    // must not be found afterwards.
    doc.MainNotes().Add(u"stale");
    TFileHandledRec first;
    first.Setis_unicode(true);
    doc.UpdateAllFileHandledInfo(first, true);
    doc.AddNotes(3, u"/corpus/a.txt", u"cat");
    const TQuillBenchStringlist& notes = doc.MainNotes();
    ASSERT_GE(notes.Count(), 4);
    EXPECT_EQ(notes[0], u"Concordance");
    EXPECT_EQ(notes[1], u"\t/corpus/a.txt");
    EXPECT_EQ(notes[2], u"\tcat");
    EXPECT_EQ(notes[3], u"\tUnicode");
    EXPECT_EQ(notes.IndexOf(u"stale"), -1);

    TFileHandledRec later;
    // The second argument is true only for the first text of a run. A later text in another format
    // sets mixed_text_formats, and the text after it, which matches the first again, does not
    // clear it.
    doc.UpdateAllFileHandledInfo(later, false);
    doc.UpdateAllFileHandledInfo(first, false);
    EXPECT_TRUE(doc.mixed_text_formats);
    EXPECT_TRUE(doc.AllFileHandledInfo.is_unicode());
    doc.batch_mode = true;
    // In batch mode the number takes the place of the file name, as "# 3". The empty search word
    // adds no line of its own, so the format note follows directly at index 2.
    doc.AddNotes(3, u"", u"");
    EXPECT_EQ(doc.MainNotes()[1], u"# 3");
    EXPECT_EQ(doc.MainNotes()[2], u"\tMixed text formats");

    TQuillBenchholder other(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    other.MainNotes().Add(u"other's note");
    const int32_t before = doc.MainNotes().Count();
    EXPECT_TRUE(doc.MergeWith(other, u"other.conc"));
    // One line that names the merged file plus the single note of the other document; the notes
    // already there keep their places in front.
    ASSERT_EQ(doc.MainNotes().Count(), before + 2);
    EXPECT_THAT(UnicodeToUTF8(doc.MainNotes()[before]), ::testing::StartsWith("Merged with other.conc "));
    EXPECT_EQ(doc.MainNotes()[before + 1], u"other's note");
}

// ---- Batch ---------------------------------------------------------------------------------------

TEST_F(DocumentBase, LargeBatchesFallIntoSubFoldersOf512) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(folder.Path());
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    std::set<UnicodeString> folders;
    // The sub-folder is the index divided by 512: 0 to 511 go to 0/, 512 to 1023 to 1/, and 1299
    // to 2/. The set reduces 1300 answers to the distinct folders.
    for (int32_t n = 0; n < 1300; ++n)
        folders.insert(doc.BatchFolderFor(n, 1300));
    const UnicodeString root = UnicodeFromPath(folder.Path()) + u"/";
    EXPECT_EQ(folders, (std::set<UnicodeString>{root + u"0/", root + u"1/", root + u"2/"}));
    // The total decides whether there are sub-folders at all: with 511 results even the highest
    // index stays in the root.
    EXPECT_EQ(doc.BatchFolderFor(510, 511), root);
    // In this mode the root is used whatever the total, so the same 1299 of 1300 that went to 2/
    // no longer does. The mode is put back below because the saves that follow rely on the
    // sub-folders.
    BatchProcedures().mode = bm_file_per_folder_individual;
    EXPECT_EQ(doc.BatchFolderFor(1299, 1300), root);
    BatchProcedures().mode = bm_no_batch;

    std::vector<int32_t> progressed;
    BatchProcedures().OnProgressing = [&progressed](int32_t n) { progressed.push_back(n); };
    doc.batch_mode = true;
    // All four saves use one text name. 0 and 511 meet in folder 0/, so the second becomes "text
    // one (2).conc", while 512 and 1299 each come first in their own folder and keep the plain
    // name.
    for (int32_t n : {0, 511, 512, 1299})
        ASSERT_TRUE(doc.BatchSaveToTempDir(u"/corpus/text one.txt", n, 1300))
            << UnicodeToUTF8(doc.LastError());
    EXPECT_EQ(progressed, (std::vector<int32_t>{0, 511, 512, 1299}));
    ASSERT_EQ(doc.BatchSavednames.Count(), 4);
    EXPECT_EQ(doc.BatchSavednames[0], root + u"0/text one.conc");
    EXPECT_EQ(doc.BatchSavednames[1], root + u"0/text one (2).conc");
    EXPECT_EQ(doc.BatchSavednames[2], root + u"1/text one.conc");
    EXPECT_EQ(doc.BatchSavednames[3], root + u"2/text one.conc");
}

TEST_F(DocumentBase, ABatchResultMayKeepTheExtensionOfItsName) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(folder.Path());
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.batch_mode = true;
    // With true as the last argument the name keeps its .lst; without it the document's own
    // extension replaces it. The two names differ, so neither save gets a number added.
    ASSERT_TRUE(doc.BatchSaveToTempDir(u"/corpus/text_clusters.lst", 0, 1, true));
    ASSERT_TRUE(doc.BatchSaveToTempDir(u"/corpus/text_clusters.lst", 0, 1));
    ASSERT_EQ(doc.BatchSavednames.Count(), 2);
    EXPECT_EQ(PathFromUnicode(doc.BatchSavednames[0]).filename(), "text_clusters.lst");
    EXPECT_EQ(PathFromUnicode(doc.BatchSavednames[1]).filename(), "text_clusters.conc");
}

TEST_F(DocumentBase, BatchNamesFromTextNamesStayInTheBatchFolder) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(folder.Path());
    // Both the add-on folder and the text name below try to lead elsewhere. The result must still
    // lie exactly one folder below the batch root, which is what the doubled parent_path checks.
    BatchProcedures().FolderAddonName = u"../escape";
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.batch_mode = true;
    // The leading dash and dots must not reach the file name, nor the control character. The
    // escape ends at \x01 because the letter o is not a hexadecimal digit.
    ASSERT_TRUE(doc.BatchSaveToTempDir(u"/corpus/-..\x01odd", 0, 1));
    const std::filesystem::path saved = PathFromUnicode(doc.BatchSavednames[0]);
    EXPECT_EQ(saved.parent_path().parent_path(), folder.Path());
    EXPECT_EQ(saved.filename(), "_odd.conc");
    EXPECT_TRUE(std::filesystem::exists(saved));

    // Without a root folder there is nowhere to put a result, so the save must fail rather than
    // fall back on some other folder.
    BatchProcedures().BatchRootFolder.clear();
    EXPECT_FALSE(doc.BatchSaveToTempDir(u"x.txt", 1, 1));
}

TEST_F(DocumentBase, ArchiveNameDefaults) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(folder.Path());
    BatchProcedures().FolderAddonName = u"run1";
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    const UnicodeString root = UnicodeFromPath(folder.Path()) + u"/";
    // An empty name becomes batch.zip, a name without an extension gets .zip, and one with an
    // extension keeps it. Folders in the name are dropped, and true puts the archive in the add-on
    // folder, so "../../out" ends as run1/out.zip.
    EXPECT_EQ(doc.BatchZipFullName(u"", false), root + u"batch.zip");
    EXPECT_EQ(doc.BatchZipFullName(u"results", false), root + u"results.zip");
    EXPECT_EQ(doc.BatchZipFullName(u"results.arc", false), root + u"results.arc");
    EXPECT_EQ(doc.BatchZipFullName(u"../../out", true), root + u"run1/out.zip");
}

TEST_F(DocumentBase, ZippingAddsExactlyTheResultsTheBatchSaved) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(folder.Path());
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.batch_mode = true;
    // A total of 600 spreads the results over sub-folders: index 0 goes to 0/ and 599 to 1/. The
    // entry names in the archive keep these folders.
    ASSERT_TRUE(doc.BatchSaveToTempDir(u"a.txt", 0, 600));
    ASSERT_TRUE(doc.BatchSaveToTempDir(u"b.txt", 599, 600));
    // These two files lie in the batch folder but were not saved by the batch. The archive must be
    // built from BatchSavednames and not from a folder listing, or they would end up in it.
    SpitFile(folder.Path() / ".hidden", "not a result");
    SpitFile(folder.Path() / "unrelated.conc", "not of this batch");

    std::vector<UnicodeString> added;
    int32_t announced = -1;
    // Called with the name as it will stand in the archive. Whatever the callback puts in comment
    // is stored with that entry, which is read back from the file further down.
    BatchProcedures().OnAddingToZip = [&added](TZipFile* sender, UnicodeStringView name, uint32_t,
                                               UnicodeString& comment) {
        EXPECT_NE(sender, nullptr);
        added.emplace_back(name);
        comment = u"stored " + UnicodeString(name);
    };
    BatchProcedures().OnBatchFileNameAndMaxN = [&announced](UnicodeStringView, UnicodeStringView, int32_t n) {
        announced = n;
    };
    ASSERT_TRUE(doc.BatchZipFromTempDir(u"", false, {u"a.txt", u"b.txt"})) << UnicodeToUTF8(doc.LastError());
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(doc.ZipsAdded(), 2);
    // A successful zip empties the list of saved names, so the same results cannot be added twice;
    // this is also why the second call below finds nothing to do.
    EXPECT_EQ(doc.BatchSavednames.Count(), 0);
    EXPECT_EQ(doc.last_batch_zip_Fullname, UnicodeFromPath(folder.Path() / "batch.zip"));

    TZipFile zip;
    ASSERT_TRUE(zip.Open(doc.last_batch_zip_Fullname, TZipFile::TOpenMode::zomRead));
    std::set<UnicodeString> entries;
    for (int64_t i = 0; i < zip.EntryCount(); ++i)
        entries.insert(zip.EntryName(i));
    EXPECT_EQ(entries, (std::set<UnicodeString>{u"0/a.conc", u"1/b.conc"}));
    EXPECT_EQ(std::set<UnicodeString>(added.begin(), added.end()), entries);
    EXPECT_EQ(zip.ArchiveComment(), u"QBench Batch file .conc");
    EXPECT_EQ(zip.EntryComment(zip.FindEntry(u"1/b.conc")), u"stored 1/b.conc");

    // Nothing saved since: nothing to add, and the archive is left as it was.
    EXPECT_FALSE(doc.BatchZipFromTempDir(u"", false, std::vector<UnicodeString>{}));
    EXPECT_TRUE(DriveAndFileExist(doc.last_batch_zip_Fullname));
}

// The files the archive reports done (phase ppEnd of zoAdd), each checked to be in the archive on
// disk at that moment.
struct TZipDoneRecorder {
    std::vector<UnicodeString> done;
    // Names reported done although a fresh read of the archive did not find them. It is empty when
    // the reports come only after writing has finished.
    std::vector<UnicodeString> not_yet_in_archive;
    UnicodeString archive;

    // The callback keeps a pointer to this recorder, which must therefore outlive the zipping. The
    // archive name is read when the callback runs, so it has to be set before zipping starts, not
    // necessarily before Install.
    void Install() {
        BatchProcedures().OnZipProgress = [this](TZipFile*, UnicodeStringView name, double progress,
                                                 TZipOperation operation, TZipProgressPhase phase, bool&) {
            if (operation != TZipOperation::zoAdd || phase != TZipProgressPhase::ppEnd)
                return;
            EXPECT_EQ(progress, 100.0);
            done.emplace_back(name);
            // Opens the archive from disk a second time, apart from the object that is writing it,
            // so only what has really been written counts. The 0/ prefix holds because
            // SaveThreeResults puts all its results in that sub-folder.
            TZipFile zip;
            if (!zip.Open(archive, TZipFile::TOpenMode::zomRead) ||
                zip.FindEntry(u"0/" + ExtractFileName(name)) < 0)
                not_yet_in_archive.emplace_back(name);
        };
    }
};

// Three results of a batch, in the sub-folder 0/ of the batch folder; their full names.
std::vector<UnicodeString> SaveThreeResults(TQuillBenchholder& doc) {
    // The total of 600 is what brings the sub-folder into play; with index 0 it is 0/. EXPECT is
    // used because ASSERT needs a function that returns void. The names are copied since a
    // successful zip clears the document's own list.
    doc.batch_mode = true;
    for (const char16_t* text : {u"a.txt", u"b.txt", u"c.txt"})
        EXPECT_TRUE(doc.BatchSaveToTempDir(text, 0, 600));
    std::vector<UnicodeString> saved;
    for (int32_t i = 0; i < doc.BatchSavednames.Count(); ++i)
        saved.push_back(doc.BatchSavednames[i]);
    return saved;
}

TEST_F(DocumentBase, ZippedResultsAreReportedDoneOnlyOnceTheArchiveIsWritten) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(folder.Path());
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    const std::vector<UnicodeString> saved = SaveThreeResults(doc);
    TZipDoneRecorder recorder;
    recorder.archive = UnicodeFromPath(folder.Path() / "batch.zip");
    recorder.Install();
    ASSERT_TRUE(doc.BatchZipFromTempDir(u"", false, saved)) << UnicodeToUTF8(doc.LastError());
    // Compares order as well as content: the results are reported under their full names, in the
    // order in which they were saved.
    EXPECT_EQ(recorder.done, saved);
    EXPECT_TRUE(recorder.not_yet_in_archive.empty());
}

TEST_F(DocumentBase, AFailedArchiveReportsNothingDoneAndKeepsTheResults) {
    BatchProcedures().BatchRootFolder = UnicodeFromPath(folder.Path());
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    const std::vector<UnicodeString> saved = SaveThreeResults(doc);
    // The first result vanishes after it was added, before the archive is written: writing fails.
    BatchProcedures().OnAddingToZip = [&saved](TZipFile*, UnicodeStringView name, uint32_t, UnicodeString&) {
        // Results are added in the order saved, so when b is announced, a has already been
        // accepted. Removing a at this point fails the later writing stage and not the adding.
        if (name == u"0/b.conc")
            std::filesystem::remove(PathFromUnicode(saved[0]));
    };
    TZipDoneRecorder recorder;
    recorder.archive = UnicodeFromPath(folder.Path() / "batch.zip");
    recorder.Install();
    EXPECT_FALSE(doc.BatchZipFromTempDir(u"", false, saved));
    EXPECT_THAT(UnicodeToUTF8(doc.LastError()), ::testing::HasSubstr("batch.zip"));
    // Adding succeeded for some results, yet none may be reported done, since a listener could
    // take that as leave to delete the only copy. The remaining results must still exist, and no
    // partial archive may be left under the final name.
    EXPECT_TRUE(recorder.done.empty());
    EXPECT_TRUE(DriveAndFileExist(saved[1]));
    EXPECT_TRUE(DriveAndFileExist(saved[2]));
    EXPECT_FALSE(DriveAndFileExist(recorder.archive));
}

// ---- Report --------------------------------------------------------------------------------------

TEST_F(DocumentBase, PerTextReportGroupsTheTextsAndStaysInItsFolder) {
    const std::filesystem::path texts = folder.Path() / "texts";
    std::filesystem::create_directories(texts);
    TSharedChosenFilesClass chosen(false, nullptr, 1);
    for (const char* name : {"hit.txt", "miss.txt", "skipped.txt"}) {
        SpitFile(texts / name, "some words here");
        ASSERT_TRUE(chosen.ToolAddAFile(UnicodeFromPath(texts / name)));
    }
    // Sets up one text for each group: wanted with 2 hits, wanted with none, and skipped.txt,
    // which is not marked as wanted. Texts are recognised by name, so the order in which the list
    // holds them does not matter.
    for (int32_t i = 0; i < chosen.FileCount(); ++i) {
        const UnicodeString full = chosen.FullFilename(i);
        chosen.SetFileWords(i, 3);
        if (full.ends_with(u"hit.txt")) {
            chosen.SetFileWanted(i, fwt_ok);
            chosen.SetFileHits(i, 2);
        } else if (full.ends_with(u"miss.txt")) {
            chosen.SetFileWanted(i, fwt_ok);
        }
    }
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    const std::vector<UnicodeString> lines = doc.FilenamesInfoLines(chosen, u"cat");
    // Three groups, each with a heading that counts its texts and one line for its single text.
    // The groups come in a fixed order: found, without entries, not wanted.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], u"1 found");
    EXPECT_THAT(UnicodeToUTF8(lines[1]), ::testing::HasSubstr("2 hits in "));
    EXPECT_EQ(lines[2], u"1 texts without entries");
    EXPECT_THAT(UnicodeToUTF8(lines[3]), ::testing::HasSubstr("cat not found in "));
    EXPECT_EQ(lines[4], u"1 texts not wanted");
    EXPECT_THAT(UnicodeToUTF8(lines[5]), ::testing::HasSubstr("text file not wanted: "));

    const std::filesystem::path reports = folder.Path() / "reports";
    std::filesystem::create_directories(reports);
    SetLastOpenedFolder(1, UnicodeFromPath(reports) + u"/");
    // The report's name is built from this suggestion, but its folder must be the last opened one.
    // The path parts and the leading dash are dropped, and four digits in brackets follow the
    // name.
    doc.SetSuggestedFilename(u"../../-sneaky.conc");
    auto service = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService* asked = service.get();
    auto previous = SetDialogService(std::move(service));
    ASSERT_TRUE(doc.CopyFilenamesInfoToNotepad(chosen, u"cat")) << UnicodeToUTF8(doc.LastError());
    // Putting the former service back returns the scripted one, and holding it in mine keeps it
    // alive. Without that, asked would point to a destroyed object in the lines below.
    const auto mine = SetDialogService(std::move(previous));
    ASSERT_EQ(asked->Asked.size(), 1u);
    const UnicodeString name = asked->Asked[0].Request.Text;
    const std::filesystem::path written = PathFromUnicode(name);
    EXPECT_EQ(written.parent_path(), reports);
    EXPECT_THAT(written.filename().string(), ::testing::MatchesRegex("sneaky\\([0-9]{4}\\)_FileInfo\\.txt"));
    const std::string bytes = SlurpFile(written);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16, which lets an editor recognise the
    // encoding of the report.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
}

// ---- Cells and headings -------------------------------------------------------------------------

TEST_F(DocumentBase, DefaultColumnVisibilityFromColumnTwoOn) {
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    TDefaultColumnsRec columns;
    GetDefaultColumns(1, columns);
    // Two columns lie wholly below the first one that is touched, and three include just column 2,
    // so both sides of the limit are covered.
    for (int32_t count : {2, 3}) {
        TGridHeaderList list(10);
        for (int32_t c = 0; c < count; ++c) {
            grid_head_type32 h;
            // Each heading starts as the opposite of its default, so any column that is written
            // shows up as a change: columns 0 and 1 must keep the opposite value and column 2 must
            // take the default.
            h.Setvisible(!columns.visible(c));
            list.AddOne(h);
        }
        doc.ApplyDefaultColumnVisibility(list);
        for (int32_t c = 0; c < count; ++c)
            EXPECT_EQ(list.GetHeading(c).visible(), c == 2 ? columns.visible(c) : !columns.visible(c))
                << count << " columns, column " << c;
    }
}

TEST_F(DocumentBase, StatisticsCellsShowTheFileAndNoDateAsNone) {
    TQBStatsList stats(EntriesClassOf<TStatsEntry>(), CurrentSignature(1));
    one_text_stats_rec rec;
    // This file is never created, which is why the cell is expected to be marked as deleted.
    rec.filename = UnicodeFromPath(folder.Path() / "gone.txt");
    auto entry = std::make_unique<TStatsEntry>(rec, stats, false);
    entry->SetTextualDate(0);
    stats.Add(std::move(entry));
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);

    drawgrid_data_rec cell;
    doc.AStatsFilenameDataRec(&stats, 1, cell, 1);
    EXPECT_EQ(cell.text, rec.filename);
    EXPECT_EQ(cell.julian_date, 0.0);
    EXPECT_TRUE(cell.deleted);
    EXPECT_EQ(cell.kind, kCellText);

    // While this global is non-zero, cells are drawn empty so that a list still being worked on is
    // not shown. It is process-wide and has to go back to 0; the check in between is an EXPECT so
    // that a failure does not skip that.
    Global_Busy_Dont_Show_Data() = 1;
    doc.AStatsFilenameDataRec(&stats, 1, cell, 1);
    EXPECT_TRUE(cell.text.empty());
    Global_Busy_Dont_Show_Data() = 0;

    // Column 1 holds data, so the call declines and leaves the cell to others. Column 0 is the row
    // header and shows the row number.
    EXPECT_FALSE(doc.IsAColumnOrRowHeader(&stats, 1, 1, 0, false, cell));
    ASSERT_TRUE(doc.IsAColumnOrRowHeader(&stats, 0, 1, 0, false, cell));
    EXPECT_EQ(cell.text, u"1");
}

TEST_F(DocumentBase, RowHeadersOfOtherListsNameTheColumnStatistics) {
    TQBBaseList list(EntriesClassOf<TQBBaseListObject>(), CurrentSignature(1), true, 1252, 1033, 10, 0);
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    drawgrid_data_rec cell;
    // Here the first 7 rows are statistics of the columns and have names in place of numbers: row
    // 1 is the total and row 6 the first of two parts. Row 9 is past them and is numbered 9 - 7 =
    // 2, as a value and not as text.
    ASSERT_TRUE(doc.IsAColumnOrRowHeader(&list, 0, 1, 7, true, cell));
    EXPECT_EQ(cell.text, u"Total");
    ASSERT_TRUE(doc.IsAColumnOrRowHeader(&list, 0, 6, 7, true, cell));
    EXPECT_EQ(cell.text, u"Part 1 of 2");
    ASSERT_TRUE(doc.IsAColumnOrRowHeader(&list, 0, 9, 7, true, cell));
    EXPECT_EQ(cell.value, 2.0f);
    EXPECT_TRUE(cell.heading.numeric());
    EXPECT_EQ(cell.heading.alignment(), 0);
}

} // namespace
} // namespace phrasel

namespace phrasel {
namespace {

TEST_F(DocumentBase, RegisteredListsFollowTheDocument) {
    TQBBaseList list(EntriesClassOf<TQBBaseListObject>(), CurrentSignature(1), true, 1252, 1033, 10, 0);
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    // The list is a local variable registered by address, so the document must not delete it.
    // Being declared before the document, it also outlives it.
    doc.QBBaseLists().Add(&list, nullptr);
    // Only index 0 is filled. One past the end and a negative index both give nullptr instead of
    // failing.
    EXPECT_EQ(doc.QBBaseLists().Items(1), nullptr);
    EXPECT_EQ(doc.QBBaseLists().Items(-1), nullptr);
    doc.SetAllListsModified(true);
    EXPECT_TRUE(list.Modified());
    doc.SetAllListsModified(false);
    fixed_lang_details_rec32 danish = doc.TextSettings_Language();
    danish.SetLCID(1030);
    // Changing the language of the document has to reach its registered lists too: the list was
    // created with 1033 and must now say 1030, the same as the document's text settings.
    doc.SetTextSettings_Language(danish);
    EXPECT_EQ(doc.TextSettings().LCID(), 1030u);
    EXPECT_EQ(list.LCID(), 1030u);
}

} // namespace
} // namespace phrasel
