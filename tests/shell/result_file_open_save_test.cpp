// Tests of opening and saving result files: what kind of file a name is, which files a tool may
// open and the box that says why not, the caption, the last-file caption, the save-name question,
// opening (a failed read keeps the open document), the one path of a dropped, named or last file,
// the save question before a document is replaced, saving, merging and batch entries.

#include "shell/result_file_open_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "grid/result_grid.h"
#include "platform/check_signature.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "platform/zipfile.h"
#include "shell/menu_model.h"
#include "shell/tool_messages.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing_support::SlurpFile;
using testing_support::SpitFile;

// A window without a screen: it keeps what is set, counts calls and stores posted codes, so that a
// test can check what was asked for. Nothing happens in answer to a posted code.
class TFakeFileWindow : public TFileWindowPort {
public:
    void SetCaption(UnicodeStringView c) override { caption = UnicodeString(c); }
    int32_t ClientHeight() const override { return height; }
    int32_t ClientWidth() const override { return width; }
    // The counter tells a size that was left alone from one set to the value it already had.
    void SetClientSize(int32_t h, int32_t w) override {
        height = h;
        width = w;
        ++resized;
    }
    void SetBusyCursor(bool) override {}
    UnicodeString NotesText() const override { return notes; }
    void SetNotesText(UnicodeStringView t) override { notes = UnicodeString(t); }
    bool NotesModified() const override { return notes_modified; }
    void SetNotesModified(bool m) override { notes_modified = m; }
    void PostToController(uint16_t code) override { posted.push_back(code); }
    void ShowProgress(UnicodeStringView) override {}
    void HideProgress() override {}
    void RefreshToolState(bool) override { ++refreshed; }
    void SetAnyMenuItemsChecked() override {}
    void ShowTagColourChooser() override {}
    TQBAdvStringGrid* CurrentGrid() override { return current_grid; }
    // Takes the document's lists out of the grid, so that it holds no pointer into a document that
    // is about to go. The check is needed because grid is null until the fixture sets it.
    void UnbindDocumentLists() override {
        if (grid)
            grid->MatchGridToListType(10, 0, nullptr);
    }
    void OpenFileDone() override { ++opens_done; }
    void ShowGettingStarted() override { ++wizards; }

    // Looks through all the codes stored since the vector was last cleared, so a test that repeats
    // a step has to clear it first to see a new post.
    bool Posted(uint16_t code) const { return std::find(posted.begin(), posted.end(), code) != posted.end(); }

    // grid is the one that UnbindDocumentLists empties, current_grid the one that CurrentGrid
    // answers with. Being apart, the current grid can be taken away by a test while the lists can
    // still be unbound.
    TQBAdvStringGrid* grid = nullptr;
    TQBAdvStringGrid* current_grid = nullptr;
    UnicodeString caption;
    int32_t height = 480;
    int32_t width = 640;
    int32_t resized = 0;
    int32_t refreshed = 0;
    int32_t opens_done = 0;
    int32_t wizards = 0;
    UnicodeString notes;
    bool notes_modified = false;
    std::vector<uint16_t> posted;
};

// Answers the file dialogs from two queues filled by the test and records the set-ups. The texts
// given to the open dialog are ignored.
class TFakeFileDialogs : public TResultFileDialogs {
public:
    void SetUpOpenDialog(const TFileDialogSetUp& s) override { open_setups.push_back(s); }
    // Remembers the folder as a real dialog would, so that SaveDialogFolder gives the one last set
    // up.
    void SetUpSaveDialog(const TFileDialogSetUp& s) override {
        save_setups.push_back(s);
        save_folder = s.folder;
    }
    UnicodeString SaveDialogFolder() const override { return save_folder; }
    bool RunOpenDialog(UnicodeStringView, UnicodeStringView, UnicodeString& chosen) override {
        return Answer(open_answers, chosen);
    }
    // The offered name is recorded before the answer is taken, so a cancelled dialog counts as
    // shown too.
    bool RunSaveDialog(UnicodeStringView offered, UnicodeString& chosen) override {
        save_offered.push_back(UnicodeString(offered));
        return Answer(save_answers, chosen);
    }

    // An empty optional is Cancel.
    std::deque<std::optional<UnicodeString>> open_answers, save_answers;
    std::vector<UnicodeString> save_offered;
    std::vector<TFileDialogSetUp> open_setups, save_setups;
    UnicodeString save_folder;

private:
    // An empty queue means Cancel as well, so a dialog the test did not expect returns false.
    // chosen is written just when there is a name. With an empty optional and then a name in the
    // queue, the first call returns false and the second gives the name.
    static bool Answer(std::deque<std::optional<UnicodeString>>& answers, UnicodeString& chosen) {
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        chosen = *answers.front();
        answers.pop_front();
        return true;
    }
};

// Returns at once and keeps the callback; the test later calls open itself, in place of a user who
// picks an entry.
class TFakeChooser : public TBatchChooserPort {
public:
    bool OpenAZipAndChoose(const TQBStored_File_rec& archive,
                           std::function<bool(const TBatchEntry&, int32_t)> open_entry) override {
        shown = archive;
        open = std::move(open_entry);
        return true;
    }
    std::optional<TQBStored_File_rec> shown;
    std::function<bool(const TBatchEntry&, int32_t)> open;
};

// Runs a TResultFileOpenSave between the fakes above and real files in a temporary folder. The
// stored file record, the last file name and the default folder are reached through free functions
// and not through members, so the routines are reset both before and after a test.
class ResultFileTest : public phrasel::testing::TDocumentTest {
protected:
    void SetUp() override {
        // The base comes first: it supplies the temporary folder and the scripted dialogs used
        // from here on.
        TDocumentTest::SetUp();
        ResetFileRoutinesForTests();
        // A file where a folder should be: saving below it fails.
        SpitFile(fTemp.Path() / "blocker", "not a folder");
        fWindow.grid = &fGrid;
        // It gets references to members of the fixture and a maker that it calls for a new
        // document; fMade counts those calls. Documents made with NewDocument do not pass through
        // the maker and are not counted.
        fFiles = std::make_unique<TResultFileOpenSave>(
            kToolConcordance, fWindow, fFileDialogs,
            [this](TListType type) -> std::unique_ptr<TQuillBenchholder> {
                ++fMade;
                return std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{},
                                                              TOnMainListEntriesKnown{}, TOnFileInformation{},
                                                              type, false, false, nullptr, nullptr);
            },
            &fChooser);
    }
    void TearDown() override {
        // First the grid lets go of the lines, then the document that owns them goes with fFiles.
        // In the other order the grid would be left with a pointer to lines that no longer exist.
        fGrid.MatchGridToListType(kConcordanceListType, 0, nullptr);
        fFiles.reset();
        ResetFileRoutinesForTests();
        TDocumentTest::TearDown();
    }

    // Builds the name without looking at the disc, so it serves as well for files that are missing
    // or still to be written.
    UnicodeString PathOf(const std::string& name) const { return UnicodeFromPath(fTemp.Path() / name); }
    std::string Bytes(const std::string& name) const { return SlurpFile(fTemp.Path() / name); }

    // A concordance of "cat" (lines = how many texts hold it) saved as name; its bytes.
    std::string SavedConcordance(const std::string& name, int32_t height = 300, int32_t width = 500,
                                 const std::string& text = "the cat sat on the mat\n") {
        // The text gets the result's name with .txt added, own.conc.txt for own.conc, so that two
        // saved concordances do not share one text.
        Choose(name + ".txt", text);
        // A document of its own, gone when the helper returns: saving a file this way opens
        // nothing in fFiles.
        auto doc = NewDocument();
        EXPECT_TRUE(Run(*doc, {u"cat"}));
        // Height and width go into the file, which is where the opening tests get their window
        // size from.
        EXPECT_TRUE(doc->SaveToFile(PathOf(name), height, width)) << UnicodeToUTF8(doc->LastError());
        return Bytes(name);
    }
    // A file that begins with a header of the given signature number, size and text.
    void WriteHeaderFile(const std::string& name, int32_t signature, int32_t size, const std::string& text,
                         const std::string& rest = std::string(64, '\0')) {
        TCheckSignature header;
        // Fill makes a header for the concordance tool; the two lines after it then put in the
        // caller's signature and size, so they must come second.
        header.Fill(kToolConcordance, text);
        header.Settool_signature(signature);
        header.Setheader_size(size);
        // With the default rest the file is 64 bytes longer than a header, so it is not refused
        // for being short.
        SpitFile(fTemp.Path() / name,
                 std::string(reinterpret_cast<const char*>(header.Bytes()), kCheckSignatureSize) + rest);
    }
    void WriteBatchArchive(const std::string& name, const std::vector<std::string>& entries,
                           const UnicodeString& comment = UnicodeString(kBatchArchiveCommentStart) +
                                                          u".conc") {
        // Entries are named r0.conc, r1.conc and so on. The archive comment is what marks a batch:
        // the default begins with kBatchArchiveCommentStart, and another text gives an ordinary
        // archive.
        TZipFile zip;
        ASSERT_TRUE(zip.Open(PathOf(name), TZipFile::TOpenMode::zomCreate));
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_GE(zip.AddFromMemory(u"r" + UnicodeFromPath(std::to_string(i)) + u".conc", entries[i]), 0);
        ASSERT_TRUE(zip.SetArchiveComment(comment));
        ASSERT_TRUE(zip.Close());
    }
    // Opens a saved concordance as the open document and binds the grid to its lines.
    void OpenDocument(const std::string& name) {
        // If opening fails, the ASSERT leaves this helper alone and the calling test goes on; the
        // box texts are printed to show why.
        ASSERT_TRUE(fFiles->OpenNamedFile(PathOf(name))) << BoxTexts();
        BindGrid();
        // Drops any boxes shown while opening, so that a test counts just those of its own steps.
        fDialogs->Asked.clear();
    }
    void BindGrid() {
        // The unchecked cast holds because the fixture's maker creates this class; a test that
        // sets a document itself must give one of the same class.
        auto* doc = static_cast<T_WholePhraselHolder*>(fFiles->Document());
        fGrid.MatchGridToListType(kConcordanceListType, 0, &doc->ConcordanceList());
        fWindow.current_grid = &fGrid;
    }
    // Joins the texts of the boxes so far, one to a line, for failure messages and for searching
    // for part of a text.
    std::string BoxTexts() const {
        std::string all;
        for (const auto& asked : fDialogs->Asked)
            all += UnicodeToUTF8(asked.Request.Text) + "\n";
        return all;
    }
    // The whole text has to match, so the caller formats the expected message with its file name
    // first.
    bool Boxed(UnicodeStringView text) const {
        for (const auto& asked : fDialogs->Asked)
            if (asked.Request.Text == text)
                return true;
        return false;
    }

    // The order of these members matters: fFiles comes after the objects it refers to and is
    // therefore destroyed before them.
    TFakeFileWindow fWindow;
    TFakeFileDialogs fFileDialogs;
    TFakeChooser fChooser;
    TQBAdvStringGrid fGrid;
    std::unique_ptr<TResultFileOpenSave> fFiles;
    int32_t fMade = 0;
};

// ---- What a file is ------------------------------------------------------------------------------

TEST_F(ResultFileTest, FilesAreClassifiedByTheirHeaderOrArchive) {
    SavedConcordance("own.conc");
    // The list type comes from the header's text: "Phrasel list 0" gives 0 and "Phrasel list 10"
    // gives 10.
    WriteHeaderFile("list.wordlist", CurrentSignature(kToolWordList), 57, "Phrasel list 0");
    WriteHeaderFile("old.conc", kOldSignatureBase + kToolConcordance, 57, "Phrasel list 10");
    // Size 999 instead of 57 makes the header a damaged one, yet its list type is still read. In
    // nolist.conc the size is right but the text names no list.
    WriteHeaderFile("damaged.conc", CurrentSignature(kToolConcordance), 999, "Phrasel list 10");
    WriteHeaderFile("nolist.conc", CurrentSignature(kToolConcordance), 57, "something else");
    SpitFile(fTemp.Path() / "plain.txt",
             "just a text, long enough to fill a header of fifty-seven bytes...\n");
    SpitFile(fTemp.Path() / "short.conc", "PHS");
    WriteBatchArchive("batch.zip", {Bytes("own.conc"), Bytes("own.conc")});
    // The same kind of archive with another comment: without the batch mark it is classified like
    // a foreign file.
    WriteBatchArchive("other.zip", {"x"}, u"some archive");

    struct TCase {
        std::string name;
        TResultFileKind kind;
        TToolType tool;
        TListType list_type;
        int32_t count;
    };
    // In these rows count is above 0 for the batch archive alone, as its number of entries. The
    // old-form file gives its tool but no list type, even though its text is "Phrasel list 10".
    const TCase cases[] = {
        {"own.conc", TResultFileKind::rfCurrent, kToolConcordance, 10, 0},
        {"list.wordlist", TResultFileKind::rfCurrent, kToolWordList, 0, 0},
        {"old.conc", TResultFileKind::rfOldForm, kToolConcordance, kNoListType, 0},
        {"damaged.conc", TResultFileKind::rfWasCurrent, kToolConcordance, 10, 0},
        {"nolist.conc", TResultFileKind::rfWasCurrent, kToolConcordance, kNoListType, 0},
        {"plain.txt", TResultFileKind::rfOther, 0, kNoListType, 0},
        {"short.conc", TResultFileKind::rfOther, 0, kNoListType, 0},
        {"batch.zip", TResultFileKind::rfBatchArchive, 0, 10, 2},
        {"other.zip", TResultFileKind::rfOther, 0, kNoListType, 0},
        {"missing.conc", TResultFileKind::rfMissing, 0, kNoListType, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TResultFileClass got = ClassifyResultFile(PathOf(c.name));
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.list_type, c.list_type);
        EXPECT_EQ(got.count, c.count);
        // These three kinds have no header of their own to name a tool, so the 0 in their rows is
        // a filler and is not compared.
        if (c.kind != TResultFileKind::rfOther && c.kind != TResultFileKind::rfMissing &&
            c.kind != TResultFileKind::rfBatchArchive) {
            EXPECT_EQ(got.tool, c.tool);
        }
    }
}

TEST_F(ResultFileTest, EachRefusalShowsOneBoxNamingTheFileAndClearsTheRecord) {
    SavedConcordance("own.conc");
    WriteHeaderFile("list.wordlist", CurrentSignature(kToolWordList), 57, "Phrasel list 0");
    WriteHeaderFile("old.conc", kOldSignatureBase + kToolConcordance, 57, "Phrasel list 10");
    WriteHeaderFile("damaged.conc", CurrentSignature(kToolConcordance), 999, "Phrasel list 10");
    SpitFile(fTemp.Path() / "plain.txt", "a plain text\n");
    WriteBatchArchive("batch.zip", {Bytes("own.conc")});

    struct TCase {
        std::string name;
        TToolType tool;
        bool ok;
        TListType list_type;       // when ok
        UnicodeStringView message; // when refused: the box's text, %s the file
        bool asks_conversion = false;
    };
    // plain.txt appears twice: kToolTextUser accepts it as a plain text and the concordance tool
    // refuses it, so the answer depends on the tool as well as on the file.
    const TCase cases[] = {
        {"own.conc", kToolConcordance, true, 10, u""},
        {"batch.zip", kToolConcordance, true, 10, u""},
        {"plain.txt", kToolTextUser, true, kPlainTextListType, u""},
        {"plain.txt", kToolConcordance, false, 0, _QBIsntQBenchFile},
        {"list.wordlist", kToolConcordance, false, 0, _QBWrongToolForFile},
        {"old.conc", kToolConcordance, false, 0, _QBConvertFileTo32BitFirst, true},
        {"damaged.conc", kToolConcordance, false, 0, _QBIsntACurrentQBenchFile},
        {"missing.conc", kToolConcordance, false, 0, _QBCouldnTFindFileS},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name + " for tool " + std::to_string(c.tool));
        // Boxes and codes are emptied for each row; one left from the row before would be counted
        // for this one.
        fDialogs->Asked.clear();
        fWindow.posted.clear();
        TQBStored_File_rec rec;
        rec.filename = PathOf(c.name);
        EXPECT_EQ(CheckStoredFileForTool(rec, c.tool, fWindow), c.ok);
        if (c.ok) {
            EXPECT_EQ(rec.list_type, c.list_type);
            EXPECT_EQ(rec.filename, PathOf(c.name));
            EXPECT_TRUE(fDialogs->Asked.empty()) << BoxTexts();
            continue;
        }
        ASSERT_EQ(fDialogs->Asked.size(), 1u) << BoxTexts();
        // This message alone has a second place to fill: the name of the tool that the file
        // belongs to.
        const UnicodeString expected = c.message == _QBWrongToolForFile
                                           ? Format(c.message, {PathOf(c.name), ToolName(kToolWordList)})
                                           : Format(c.message, {PathOf(c.name)});
        EXPECT_EQ(fDialogs->Asked[0].Request.Text, expected) << BoxTexts();
        // A refusal empties the record, so a caller that still needs the name afterwards must keep
        // a copy.
        EXPECT_TRUE(rec.filename.empty());
        EXPECT_EQ(rec.list_type, kNoListType);
        // The conversion code goes with the old-form file and with no other refusal in the table.
        EXPECT_EQ(fWindow.Posted(tc_convert_old_file), c.asks_conversion);
    }
}

// A file too short for a results header: empty, or one of ours cut inside its header, is said to
// be so; a short file that does not begin as ours is not a results file.
TEST_F(ResultFileTest, AResultsFileShorterThanItsHeaderIsNamedAsEmptyOrCutShort) {
    SavedConcordance("own.conc");
    const std::string own = SlurpFile(fTemp.Path() / "own.conc");
    ASSERT_GT(own.size(), kCheckSignatureSize);
    struct TCase {
        std::string name;
        std::string bytes;
        UnicodeString message; // %s the file
    };
    // Giving "%s" as an argument puts a %s back into the result, which the second Format, in the
    // loop, fills with the path. Four bytes of a real header are enough to be called cut short;
    // three are not, and give the message for a foreign file.
    const TCase cases[] = {
        {"empty.conc", "", Format(_QBCouldNotReadXY, {u"%s", _QBResultsFileIsEmpty})},
        {"cut.conc", own.substr(0, 20),
         Format(_QBCouldNotReadXY,
                {u"%s", Format(_QBResultsFileCutShort, {int64_t{20}, static_cast<int64_t>(kCheckSignatureSize)})})},
        {"four.conc", own.substr(0, 4),
         Format(_QBCouldNotReadXY,
                {u"%s", Format(_QBResultsFileCutShort, {int64_t{4}, static_cast<int64_t>(kCheckSignatureSize)})})},
        {"tiny.conc", "not ours\n", UnicodeString(_QBIsntQBenchFile)},
        {"three.conc", own.substr(0, 3), UnicodeString(_QBIsntQBenchFile)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpitFile(fTemp.Path() / c.name, c.bytes);
        fDialogs->Asked.clear();
        TQBStored_File_rec rec;
        rec.filename = PathOf(c.name);
        EXPECT_FALSE(CheckStoredFileForTool(rec, kToolConcordance, fWindow));
        ASSERT_EQ(fDialogs->Asked.size(), 1u) << BoxTexts();
        EXPECT_EQ(fDialogs->Asked[0].Request.Text, Format(c.message, {PathOf(c.name)})) << BoxTexts();
        EXPECT_TRUE(rec.filename.empty());
    }
}

TEST_F(ResultFileTest, ANameFromTheCommandLineIsTrimmedAndTyped) {
    SavedConcordance("own.conc");
    SpitFile(fTemp.Path() / "plain.txt", "a plain text\n");
    TQBStored_File_rec rec;
    // Blanks on both sides are removed before the file is looked up, and the record gets the
    // trimmed name.
    CheckFileToOpen(u"  " + PathOf("own.conc") + u" ", rec, kToolConcordance);
    EXPECT_EQ(rec.filename, PathOf("own.conc"));
    EXPECT_EQ(rec.list_type, 10);

    CheckFileToOpen(PathOf("plain.txt"), rec, kToolTextUser);
    EXPECT_EQ(rec.list_type, kPlainTextListType);

    // A name left in the record must not survive when the new file is not found, or the caller
    // would go on with the old one.
    rec.filename = u"stale";
    CheckFileToOpen(PathOf("missing.conc"), rec, kToolConcordance);
    EXPECT_TRUE(rec.filename.empty());
    EXPECT_EQ(rec.list_type, kNoListType);
}

TEST_F(ResultFileTest, ClearingTheRecordMeansNoListTypeNotTheWordList) {
    TQBStored_File_rec rec;
    rec.filename = u"x.conc";
    rec.count = 3;
    rec.list_type = 10;
    rec.Clear();
    EXPECT_TRUE(rec.filename.empty());
    EXPECT_EQ(rec.count, 0);
    // 0 is a real list type, the one read from list.wordlist above, so an emptied record needs
    // another value to say that it has none.
    EXPECT_EQ(rec.list_type, kNoListType);
    EXPECT_NE(rec.list_type, 0);
}

// ---- Captions --------------------------------------------------------------------------------------

TEST_F(ResultFileTest, CaptionRules) {
    TQBStored_File_rec open;
    open.filename = u"/data/results/run one.conc";
    open.list_type = 10;
    TQBStored_File_rec index = open;
    index.filename = u"/data/corpus/big.types";
    index.list_type = kIndexFileListType;
    struct TCase {
        UnicodeString text;
        const TQBStored_File_rec* rec;
        UnicodeString caption;
    };
    // No text gives the tool's name. A text equal to the stored name loses its folder, and for an
    // index list it also loses the extension and gets "Index " in front. Other text, such as a
    // batch caption, is shown as it is.
    const TCase cases[] = {
        {u"", &open, UnicodeString(ToolName(kToolConcordance))},
        {u"/data/results/run one.conc", &open, u"run one.conc"},
        {u"Batch, # 3", &open, u"Batch, # 3"},
        {u"run one and two.conc", &open, u"run one and two.conc"},
        {u"/data/corpus/big.types", &index, u"Index big"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ToolCaptionFor(c.text, *c.rec, kToolConcordance), c.caption) << UnicodeToUTF8(c.text);

    // Setting the caption also tells the controller whether a file is open: the empty text posts
    // tc_no_file_open, the batch text tc_file_open.
    SetToolCaption(fWindow, u"", kToolConcordance);
    EXPECT_TRUE(fWindow.Posted(tc_no_file_open));
    SetToolCaption(fWindow, u"Batch, # 1", kToolConcordance);
    EXPECT_TRUE(fWindow.Posted(tc_file_open));
    EXPECT_EQ(fWindow.caption, u"Batch, # 1");
}

TEST_F(ResultFileTest, TheLastFileCaptionShowsBackslashNAsBackslashCapitalN) {
    // In these literals \\n is a backslash and the letter n, which a file name may hold. Such a
    // pair gets a capital N, however often it occurs; a backslash with no n after it stays.
    EXPECT_EQ(LastFileCaptionText(u"/data/new\\notes.conc"), u"/data/new\\Notes.conc");
    EXPECT_EQ(LastFileCaptionText(u"a\\n\\nb\\"), u"a\\N\\Nb\\");
    EXPECT_EQ(LastFileCaptionText(u"plain.conc"), u"plain.conc");

    TMenuItem item;
    item.Caption = u"Last file";
    // With no last file stored the call returns false and leaves the item's caption alone.
    EXPECT_FALSE(ShowLastFileCaption(item, kToolConcordance));
    EXPECT_EQ(item.Caption, u"Last file");
    // The caption is made from the stored name alone; no file of this name has been written.
    SetLastFileName(kToolConcordance, u"/x/new\\nfile.conc");
    EXPECT_TRUE(ShowLastFileCaption(item, kToolConcordance));
    EXPECT_EQ(item.Caption, u"/x/new\\Nfile.conc");
}

// ---- Opening -----------------------------------------------------------------------------------------

TEST_F(ResultFileTest, OpeningAFileMakesItTheDocumentWithItsWindowSize) {
    // 333 and 555 differ from the 480 and 640 that the window starts with, so finding them shows
    // that they came from the file.
    SavedConcordance("sized.conc", 333, 555);
    ASSERT_TRUE(fFiles->OpenNamedFile(PathOf("sized.conc"))) << BoxTexts();
    ASSERT_NE(fFiles->Document(), nullptr);
    EXPECT_EQ(StoredFileRec().filename, PathOf("sized.conc"));
    EXPECT_EQ(StoredFileRec().list_type, 10);
    EXPECT_EQ(fWindow.caption, u"sized.conc");
    EXPECT_EQ(fWindow.height, 333);
    EXPECT_EQ(fWindow.width, 555);
    EXPECT_EQ(GetLastFileName(kToolConcordance), PathOf("sized.conc"));
    EXPECT_TRUE(fWindow.Posted(tc_file_saved_or_opened));
    EXPECT_GT(fWindow.refreshed, 0);
    EXPECT_EQ(fWindow.opens_done, 1);
}

TEST_F(ResultFileTest, AStoredWindowSizeOfZeroIsIgnored) {
    SavedConcordance("zero.conc", 0, 0);
    ASSERT_TRUE(fFiles->OpenNamedFile(PathOf("zero.conc"))) << BoxTexts();
    // Not even a call is allowed: setting 0 by 0 and then restoring the old size would show in the
    // counter.
    EXPECT_EQ(fWindow.resized, 0);
    EXPECT_EQ(fWindow.height, 480);
    EXPECT_EQ(fWindow.width, 640);
}

TEST_F(ResultFileTest, AFailedReadLeavesNoNewDocumentAndTheOldOneUntouched) {
    const std::string good = SavedConcordance("good.conc");
    // A current header, then a body cut short: it passes the checks and fails to read.
    SpitFile(fTemp.Path() / "cut.conc", good.substr(0, good.size() / 2));
    OpenDocument("good.conc");
    TQuillBenchholder* before = fFiles->Document();

    EXPECT_FALSE(fFiles->OpenNamedFile(PathOf("cut.conc")));
    // Compares the pointer: the open document itself must be kept, not replaced by another with
    // the same contents.
    EXPECT_EQ(fFiles->Document(), before);
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
    EXPECT_EQ(fWindow.caption, u"good.conc");
    ASSERT_EQ(fDialogs->Asked.size(), 1u) << BoxTexts();
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(PathOf("cut.conc")), UnicodeString::npos) << BoxTexts();
    // The busy counter must be back at 0 after a failure as well, or it would stay raised once the
    // read is over.
    EXPECT_EQ(Global_Busy_Dont_Show_Data(), 0);
}

TEST_F(ResultFileTest, AFailedReadWithNoDocumentOpenLeavesNone) {
    const std::string good = SavedConcordance("good.conc");
    // 80 bytes reach past the 57-byte header, so the header checks pass and the failure comes
    // while the body is read.
    SpitFile(fTemp.Path() / "cut.conc", good.substr(0, 80));
    EXPECT_FALSE(fFiles->OpenNamedFile(PathOf("cut.conc")));
    EXPECT_EQ(fFiles->Document(), nullptr);
    EXPECT_TRUE(StoredFileRec().filename.empty());
}

TEST_F(ResultFileTest, AMissingFileChangesNothingAndADeletedLastFileIsSilent) {
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    TQuillBenchholder* before = fFiles->Document();
    // A named file that is missing gives one box, while a missing last file, further down, is
    // passed over without one. Both return false and leave the document open.
    EXPECT_FALSE(fFiles->OpenNamedFile(PathOf("gone.conc")));
    EXPECT_EQ(fFiles->Document(), before);
    EXPECT_EQ(fDialogs->Asked.size(), 1u);
    fDialogs->Asked.clear();

    SetLastFileName(kToolConcordance, PathOf("gone.conc"));
    EXPECT_FALSE(fFiles->OpenLastFile());
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_EQ(fFiles->Document(), before);
}

TEST_F(ResultFileTest, ARefusedChoiceInTheOpenDialogKeepsTheOpenDocumentsName) {
    SavedConcordance("good.conc");
    SpitFile(fTemp.Path() / "plain.txt", "a plain text\n");
    OpenDocument("good.conc");
    fFileDialogs.open_answers.push_back(PathOf("plain.txt"));
    EXPECT_FALSE(fFiles->OpenWithDialog());
    // After the refusal the record must still hold the open document's name and list type, because
    // a plain Save takes its target from it.
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
    EXPECT_EQ(StoredFileRec().list_type, 10);
    EXPECT_EQ(fWindow.caption, u"good.conc");
    EXPECT_TRUE(Boxed(Format(_QBIsntQBenchFile, {PathOf("plain.txt")}))) << BoxTexts();
    // The same file named from outside (command line, the controller's open code).
    EXPECT_FALSE(fFiles->OpenNamedFile(PathOf("plain.txt")));
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
    EXPECT_EQ(fWindow.caption, u"good.conc");
}

TEST_F(ResultFileTest, DroppingOpensOnlyTheFirstResultFileAndIgnoresTexts) {
    SavedConcordance("first.conc");
    SavedConcordance("second.conc");
    SpitFile(fTemp.Path() / "plain.txt", "a plain text\n");
    WriteHeaderFile("list.wordlist", CurrentSignature(kToolWordList), 57, "Phrasel list 0");

    // Of the three names just the first is opened. The maker ran once, so second.conc was not even
    // read into a document and dropped again.
    EXPECT_TRUE(fFiles->OpenDroppedFile({PathOf("first.conc"), PathOf("second.conc"), PathOf("plain.txt")}));
    EXPECT_EQ(StoredFileRec().filename, PathOf("first.conc"));
    EXPECT_EQ(fMade, 1);

    fDialogs->Asked.clear();
    // A text is passed over without a box, but a result file of another tool, dropped next, gets
    // one. Both leave the open document in place.
    EXPECT_FALSE(fFiles->OpenDroppedFile({PathOf("plain.txt")}));
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_EQ(StoredFileRec().filename, PathOf("first.conc"));

    EXPECT_FALSE(fFiles->OpenDroppedFile({PathOf("list.wordlist")}));
    EXPECT_TRUE(Boxed(Format(_QBWrongToolForFile, {PathOf("list.wordlist"), ToolName(kToolWordList)})))
        << BoxTexts();
    EXPECT_EQ(StoredFileRec().filename, PathOf("first.conc"));
}

TEST_F(ResultFileTest, DroppingATextAndSavingNeverOverwritesTheText) {
    SavedConcordance("good.conc");
    const std::string text = "a text the user dropped by mistake\n";
    SpitFile(fTemp.Path() / "dropped.txt", text);
    OpenDocument("good.conc");
    // The result is not checked; what matters is that the text's name does not get into the stored
    // record, where the save that follows would take it as its target.
    fFiles->OpenDroppedFile({PathOf("dropped.txt")});
    ASSERT_TRUE(fFiles->SSave(&fGrid)) << BoxTexts();
    EXPECT_EQ(Bytes("dropped.txt"), text);
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
}

// ---- The save question before a document goes ------------------------------------------------------

TEST_F(ResultFileTest, ADocumentWithChangesIsReplacedOnlyWhenTheUserLetsIt) {
    SavedConcordance("good.conc");
    SavedConcordance("next.conc");
    struct TCase {
        const char* what;
        TModalResult answer;
        bool save_fails;
        bool replaced;
    };
    // The first two rows end with the old document still open: Cancel stops the opening, and so
    // does Yes when the save fails, since going on would lose the changes.
    const TCase cases[] = {
        {"cancel", TModalResult::Cancel, false, false},
        {"yes, but the save fails", TModalResult::Yes, true, false},
        {"yes, saved", TModalResult::Yes, false, true},
        {"no", TModalResult::No, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each round without the document, perhaps still modified, that the round before
        // left open.
        fFiles->CloseData(true);
        OpenDocument("good.conc");
        TQuillBenchholder* before = fFiles->Document();
        before->SetAllListsModified(true);
        // blocker is a plain file, so nothing can be created below it and the save fails.
        if (c.save_fails)
            StoredFileRec().filename = PathOf("blocker/good.conc");
        fDialogs->Answers.push_back(c.answer);
        fFiles->OpenNamedFile(PathOf("next.conc"));
        // Zero here means that the one scripted answer was enough: no second question came up.
        EXPECT_EQ(fDialogs->Unanswered, 0);
        EXPECT_EQ(fFiles->Document() != before, c.replaced);
        // The stored name has to be the one from before the attempt, even where that name cannot
        // be saved to.
        if (!c.replaced) {
            EXPECT_EQ(StoredFileRec().filename,
                      c.save_fails ? PathOf("blocker/good.conc") : PathOf("good.conc"));
        }
        // The grid may still be bound to lines of the document that the next round closes, so it
        // lets go of them here.
        fGrid.MatchGridToListType(kConcordanceListType, 0, nullptr);
    }
}

TEST_F(ResultFileTest, EveryWayOfOpeningAsksBeforeADocumentWithChangesGoes) {
    SavedConcordance("good.conc");
    SavedConcordance("next.conc");
    // Each opener reaches the same next.conc by another route, so the loop can demand the same of
    // all four.
    const std::vector<std::pair<const char*, std::function<bool()>>> openers = {
        {"named", [&] { return fFiles->OpenNamedFile(PathOf("next.conc")); }},
        {"dropped", [&] { return fFiles->OpenDroppedFile({PathOf("next.conc")}); }},
        {"dialog",
         [&] {
             fFileDialogs.open_answers.push_back(PathOf("next.conc"));
             return fFiles->OpenWithDialog();
         }},
        {"last file",
         [&] {
             // Has to be set here and not before the loop, because opening good.conc stores that
             // name as the last file.
             SetLastFileName(kToolConcordance, PathOf("next.conc"));
             return fFiles->OpenLastFile();
         }},
    };
    for (const auto& [what, open] : openers) {
        SCOPED_TRACE(what);
        fFiles->CloseData(true);
        OpenDocument("good.conc");
        TQuillBenchholder* before = fFiles->Document();
        before->SetAllListsModified(true);
        // Assigning replaces the whole queue, so no answer is left over from the round before.
        fDialogs->Answers = {TModalResult::Cancel};
        EXPECT_FALSE(open());
        // Exactly one box: the save question is asked once, and Cancel brings no further message.
        EXPECT_EQ(fDialogs->Asked.size(), 1u) << BoxTexts();
        EXPECT_EQ(fFiles->Document(), before);
        EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
        fGrid.MatchGridToListType(kConcordanceListType, 0, nullptr);
    }
}

TEST_F(ResultFileTest, AskWhetherToSaveAnswers) {
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    EXPECT_EQ(fFiles->AskWhetherToSave(&fGrid), kSaveGoOn);
    EXPECT_TRUE(fDialogs->Asked.empty()); // nothing changed: no question

    fWindow.notes_modified = true; // changed notes count as changes
    fDialogs->Answers = {TModalResult::Cancel};
    EXPECT_EQ(fFiles->AskWhetherToSave(&fGrid), kSaveCancelled);
    // Cancel left the notes marked as changed, so this call asks again and needs an answer of its
    // own.
    fDialogs->Answers = {TModalResult::Yes};
    fWindow.current_grid = nullptr;
    EXPECT_EQ(fFiles->AskWhetherToSave(nullptr), kSaveFailed); // no grid of the document to save from
    fWindow.current_grid = &fGrid;
    fDialogs->Answers = {TModalResult::Yes};
    EXPECT_EQ(fFiles->AskWhetherToSave(&fGrid), kSaveGoOn);
    // A successful save clears the mark on the notes; otherwise the same question would come back
    // at the next step.
    EXPECT_FALSE(fWindow.notes_modified);
}

TEST_F(ResultFileTest, TheSaveQuestionFollowsTheSettings) {
    SavedConcordance("good.conc");
    struct TCase {
        const char* ask_modified;
        const char* ask_run_data;
        bool for_other_tool;
        bool asked;
    };
    // With the first setting off (row 2) no question comes. The second matters for a run made for
    // another tool: when off it silences the question there (row 4), but not for an ordinary run
    // (row 3).
    const TCase cases[] = {
        {"true", "true", false, true},  {"false", "true", false, false}, {"true", "false", false, true},
        {"true", "false", true, false}, {"true", "true", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.ask_modified) + " " + c.ask_run_data + (c.for_other_tool ? " other" : ""));
        fFiles->CloseData(true);
        OpenDocument("good.conc");
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "ask_whether_to_save_modified_data",
                                                          UnicodeFromPath(c.ask_modified)));
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "ask_whether_to_save_run_data",
                                                          UnicodeFromPath(c.ask_run_data)));
        fFiles->SetRunForOtherTool(c.for_other_tool);
        fFiles->Document()->SetAllListsModified(true);
        fDialogs->Answers = {TModalResult::No};
        // The outcome is the same in all the rows, because answering No and not being asked both
        // mean going on; the number of boxes tells them apart.
        EXPECT_EQ(fFiles->AskWhetherToSave(&fGrid), kSaveGoOn);
        EXPECT_EQ(fDialogs->Asked.size(), c.asked ? 1u : 0u);
        fGrid.MatchGridToListType(kConcordanceListType, 0, nullptr);
    }
}

TEST_F(ResultFileTest, ABatchEntryAsksFirstAndStopsOnCancel) {
    const std::string entry = SavedConcordance("entry.conc");
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    TQuillBenchholder* before = fFiles->Document();
    before->SetAllListsModified(true);
    fDialogs->Answers = {TModalResult::Cancel};
    // The entry is given as a name and its bytes, together with its index in the archive. It has
    // no path, yet it passes through the same question as a file.
    EXPECT_FALSE(fFiles->OpenBatchEntry({u"r1.conc", entry}, 1));
    EXPECT_EQ(fFiles->Document(), before);
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
}

// ---- Batch archives --------------------------------------------------------------------------------

TEST_F(ResultFileTest, ABatchArchiveShowsTheChooserAndEachPickedEntryBecomesTheDocument) {
    const std::string entry = SavedConcordance("entry.conc");
    WriteBatchArchive("batch.zip", {entry, entry});
    // False although the archive is sound: the chooser has been shown and no document is open yet.
    // The archive still becomes the last file.
    EXPECT_FALSE(fFiles->OpenNamedFile(PathOf("batch.zip")));
    ASSERT_TRUE(fChooser.shown.has_value());
    EXPECT_EQ(fChooser.shown->count, 2);
    EXPECT_EQ(fFiles->Document(), nullptr);
    EXPECT_EQ(GetLastFileName(kToolConcordance), PathOf("batch.zip"));

    // Stands for the user's pick in the chooser. Index 1 gives "# 2", as the caption counts from
    // one.
    ASSERT_TRUE(fChooser.open({u"r1.conc", entry}, 1));
    ASSERT_NE(fFiles->Document(), nullptr);
    EXPECT_EQ(fWindow.caption, u"Batch, # 2");
    EXPECT_TRUE(StoredFileRec().filename.empty()); // saving an entry asks for a name
    EXPECT_EQ(StoredFileRec().list_type, 10);

    fDialogs->Asked.clear();
    // 100 bytes hold a whole header and a body cut off. The box names the entry, which has no path
    // of its own to show.
    EXPECT_FALSE(fChooser.open({u"bad.conc", entry.substr(0, 100)}, 0));
    EXPECT_NE(BoxTexts().find("bad.conc"), std::string::npos) << BoxTexts();
}

// ---- Saving ----------------------------------------------------------------------------------------

TEST_F(ResultFileTest, SavingWithNoStoredNameShowsTheDialogAndCancelSavesNothing) {
    Choose("t.txt", "the cat sat\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"cat"}));
    // While the stored record has no name, this one is what the dialog offers.
    doc->SetSuggestedFilename(PathOf("suggested.conc"));
    // fFiles owns the document from here on and doc is empty, which is why BindGrid gets it from
    // fFiles.
    fFiles->SetDocument(std::move(doc));
    BindGrid();

    fFileDialogs.save_answers.push_back(std::nullopt);
    EXPECT_FALSE(fFiles->SSave(&fGrid));
    ASSERT_EQ(fFileDialogs.save_offered.size(), 1u);
    EXPECT_EQ(fFileDialogs.save_offered[0], PathOf("suggested.conc"));
    EXPECT_TRUE(fDialogs->Asked.empty()) << BoxTexts(); // no failed save to ""
    // The offered name is just a proposal: after Cancel nothing may have been written under it.
    EXPECT_FALSE(DriveAndFileExist(PathOf("suggested.conc")));

    fFileDialogs.save_answers.push_back(PathOf("chosen.conc"));
    ASSERT_TRUE(fFiles->SSave(&fGrid)) << BoxTexts();
    EXPECT_TRUE(DriveAndFileExist(PathOf("chosen.conc")));
    // Once the save has worked, the chosen name goes to all the places checked here: the record,
    // the caption, the last file and the grid.
    EXPECT_EQ(StoredFileRec().filename, PathOf("chosen.conc"));
    EXPECT_EQ(fWindow.caption, u"chosen.conc");
    EXPECT_EQ(GetLastFileName(kToolConcordance), PathOf("chosen.conc"));
    EXPECT_TRUE(fWindow.Posted(tc_file_saved_or_opened));
    EXPECT_TRUE(Boxed(Format(_QBXSavedOK, {PathOf("chosen.conc")}))) << BoxTexts();
    EXPECT_EQ(fGrid.Filename, PathOf("chosen.conc"));
}

TEST_F(ResultFileTest, CancellingSaveAsKeepsTheDocumentsName) {
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    fFileDialogs.save_answers.push_back(std::nullopt);
    EXPECT_FALSE(fFiles->F2SaveDlg(&fGrid));
    // The dialog had been opened for another name, but until one is chosen and saved the document
    // belongs to its old file.
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
    // The next Save still goes to the document's own file, without a dialog.
    ASSERT_TRUE(fFiles->SSave(&fGrid));
    // Still 1, from the cancelled dialog: the plain save did not open a second one.
    EXPECT_EQ(fFileDialogs.save_offered.size(), 1u);
}

TEST_F(ResultFileTest, SaveAsNeverOverwritesWithoutAgreementAndAFailedSaveKeepsTheName) {
    SavedConcordance("good.conc");
    SpitFile(fTemp.Path() / "taken.conc", "someone else's file");
    OpenDocument("good.conc");
    fFileDialogs.save_answers.push_back(PathOf("taken.conc"));
    // Answers the question about overwriting; after No the other file must keep its bytes.
    fDialogs->Answers = {TModalResult::No};
    EXPECT_FALSE(fFiles->F2SaveDlg(&fGrid));
    EXPECT_EQ(Bytes("taken.conc"), "someone else's file");

    fDialogs->Asked.clear();
    // The save fails because blocker is a file, and the record must not have taken the new name:
    // the document is still stored as good.conc and nowhere else.
    EXPECT_FALSE(fFiles->F2SaveFilenameAlreadyKnown(&fGrid, PathOf("blocker/x.conc")));
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_NE(BoxTexts().find("blocker/x.conc"), std::string::npos) << BoxTexts();
}

TEST_F(ResultFileTest, ASavedFileHasAShortSignatureAndTheFramingMarker) {
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    ASSERT_TRUE(fFiles->SSave(&fGrid));
    const std::string bytes = Bytes("good.conc");
    ASSERT_GE(bytes.size(), kCheckSignatureSize);
    // Byte 16 is checked as the number of characters in the signature. The cast matters: where
    // char is signed, a value above 127 would be negative and pass the comparison.
    EXPECT_LE(static_cast<uint8_t>(bytes[16]), kDocumentListSignatureMaxChars);
    EXPECT_EQ(static_cast<uint8_t>(bytes[kFramingMarkerOffset]), kDocumentBaseFramingMarker);
}

TEST_F(ResultFileTest, GridEventsAnswerOnlyForAGridOfTheOpenDocument) {
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    // Bound to nothing, so not a grid of the open document. A save or merge asked for by such a
    // grid, or by none, has to return false even though a document is open.
    TQBAdvStringGrid other;
    EXPECT_FALSE(fFiles->SSave(&other));
    EXPECT_FALSE(fFiles->SSave(nullptr));
    EXPECT_FALSE(fFiles->MMergeWith(&other));
    EXPECT_TRUE(fFileDialogs.open_answers.empty());
}

// ---- Merging -----------------------------------------------------------------------------------------

TEST_F(ResultFileTest, MergingAFileWithItselfIsRefused) {
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    // Taken before the attempt, so that the count at the end can show that no line was added.
    const int32_t lines = static_cast<T_WholePhraselHolder*>(fFiles->Document())->ConcordanceList().Count();
    fFileDialogs.open_answers.push_back(PathOf("good.conc"));
    EXPECT_FALSE(fFiles->MMergeWith(&fGrid));
    EXPECT_TRUE(Boxed(Format(_QBCantMergeWithSameFile, {PathOf("good.conc")}))) << BoxTexts();
    EXPECT_EQ(static_cast<T_WholePhraselHolder*>(fFiles->Document())->ConcordanceList().Count(), lines);
    EXPECT_EQ(StoredFileRec().filename, PathOf("good.conc"));
}

TEST_F(ResultFileTest, AfterAMergeTheNextSaveAsksWithTheMergedName) {
    SavedConcordance("one.conc");
    // Made from a different text, so that the second file brings lines of its own to the merge.
    SavedConcordance("two.conc", 300, 500, "a cat and a cat\n");
    OpenDocument("one.conc");
    // The pointer is used again after the merge, which adds lines to the open document and does
    // not put another in its place.
    auto* doc = static_cast<T_WholePhraselHolder*>(fFiles->Document());
    const int32_t lines = doc->ConcordanceList().Count();
    fFileDialogs.open_answers.push_back(PathOf("two.conc"));
    ASSERT_TRUE(fFiles->MMergeWith(&fGrid)) << BoxTexts();
    EXPECT_GT(doc->ConcordanceList().Count(), lines);
    EXPECT_EQ(fWindow.caption, u"one and two.conc");
    // The merged result has no file yet. With the old name left in the record, the next Save would
    // write the merged lines over one.conc.
    EXPECT_TRUE(StoredFileRec().filename.empty());

    fFileDialogs.save_answers.push_back(std::nullopt);
    EXPECT_FALSE(fFiles->SSave(&fGrid));
    ASSERT_EQ(fFileDialogs.save_offered.size(), 1u);
    // The dialog offers the same name as the caption, without a folder.
    EXPECT_EQ(fFileDialogs.save_offered[0], u"one and two.conc");
}

TEST_F(ResultFileTest, NewShowsTheWizardOrAsksForAnotherWindowWhenADocumentIsOpen) {
    // With nothing open the wizard appears in this window. With a document open, as further down,
    // a posted code asks for a new instance and the document stays.
    fFiles->NNewFile();
    EXPECT_EQ(fWindow.wizards, 1);
    EXPECT_FALSE(fWindow.Posted(tc_start_new_instance));
    SavedConcordance("good.conc");
    OpenDocument("good.conc");
    TQuillBenchholder* open = fFiles->Document();
    fFiles->NNewFile();
    // Still 1, from the first call: the wizard was not shown over the open document.
    EXPECT_EQ(fWindow.wizards, 1);
    EXPECT_TRUE(fWindow.Posted(tc_start_new_instance));
    EXPECT_EQ(fFiles->Document(), open);
}

// ---- Dialog set-up -----------------------------------------------------------------------------------

TEST_F(ResultFileTest, TheDialogsAreSetUpOncePerListTypeAndDocument) {
    // The second of these two equal calls adds no set-up, since list type, document and default
    // folder are the same as before.
    SetupOpenSaveDialogs(10, nullptr, fFileDialogs, kToolConcordance);
    SetupOpenSaveDialogs(10, nullptr, fFileDialogs, kToolConcordance);
    EXPECT_EQ(fFileDialogs.open_setups.size(), 1u);
    EXPECT_EQ(fFileDialogs.open_setups[0].extension, GetToolExtension(kToolConcordance));
    // Another list type needs a new set-up, and it is written to the stored record as well.
    SetupOpenSaveDialogs(5, nullptr, fFileDialogs, kToolConcordance);
    EXPECT_EQ(fFileDialogs.open_setups.size(), 2u);
    EXPECT_EQ(StoredFileRec().list_type, 5);
    // The list type stays 5 for the next call, but the changed default folder is reason enough to
    // set the dialogs up again; otherwise they would go on showing the old folder.
    SetDefaultFolder(kToolConcordance, PathOf("elsewhere/"));
    SetupOpenSaveDialogs(5, nullptr, fFileDialogs, kToolConcordance);
    EXPECT_EQ(fFileDialogs.open_setups.size(), 3u);
}

} // namespace
} // namespace phrasel
