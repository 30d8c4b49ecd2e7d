// The batch chooser's model over a real batch archive: listing, opening each entry as a document,
// refusing entries whose header is not this tool's, stepping with wrap both ways, the status bar,
// and removing the entry last opened.

#include "shell/batch_chooser.h"

#include <filesystem>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/tool_document.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "shell/batch_setup.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::SlurpFile;
using testing_support::SpitFile;
using testing_support::TTempFolder;

// Gives a narrow UTF-8 string, so that results can be compared with ordinary literals and gtest
// prints them readably when a check fails.
std::string U8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// A document read from an entry as the main window reads one: the header given, then the rest.
class TEntryDocument : public TQuillBenchholder {
public:
    TEntryDocument()
        : TQuillBenchholder(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                            nullptr) {}
    // The header has already been taken off the stream by the caller, so it is put in place first
    // and only the body is read here. Bytes left over count as a failure, which catches a body
    // that was read too short.
    bool ReadEntry(const TCheckSignature& check, TQBStream& stream) {
        fCheck = check;
        return ReadWholeFromStream(stream) && stream.BytesLeft() == 0;
    }
};

class BatchChooserTest : public ::testing::Test {
protected:
    // The batch record and the runtime state are shared by the whole process, so both are reset
    // before anything is built. A failed ASSERT here makes gtest skip the test's body, so no test
    // runs with a half-made archive.
    void SetUp() override {
        ResetBatchProcedures();
        ResetRuntimeForTests();
        // A batch of three results, zipped through the set-up's callbacks (which give each entry
        // its file name as comment), the results kept.
        auto setup = std::make_unique<TBatchProcessSetupModel>();
        // Without the check, the set-up does not depend on how much room the disk of the test
        // machine has.
        setup->OnCheckDiskSpace = nullptr;
        setup->Show(Now());
        setup->FolderName = UnicodeFromPath(fFolder.Path() / "batch");
        // The results have to outlive the zipping, because a.conc is read back from the folder
        // further down.
        setup->KeepBoth = true;
        // Computing in place also means that OK does not ask about the temporary zip folder, and
        // no dialog service is installed here to answer it.
        setup->SetUseTempDir(false);
        setup->OkClicked();
        ASSERT_TRUE(setup->Ready);
        TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                              nullptr);
        doc.batch_mode = true;
        // With 3 as the last argument the results land directly in the batch folder, so the
        // entries are called a.conc and not 0/a.conc. The listing test relies on these names.
        for (const char16_t* text : {u"/corpus/a.txt", u"/corpus/b.txt", u"/corpus/c.txt"})
            ASSERT_TRUE(doc.BatchSaveToTempDir(text, 0, 3));
        ASSERT_TRUE(doc.BatchZipFromTempDir(u"three", false, std::vector<UnicodeString>(3)));
        fArchive = doc.last_batch_zip_Fullname;
        // One whole result as saved: 57 bytes of header, then the body. The header test cuts it at
        // that point to make damaged entries.
        fResultBytes = SlurpFile(fFolder.Path() / "batch" / "a.conc");
        ResetBatchProcedures();
    }
    void TearDown() override {
        ResetBatchProcedures();
        ResetRuntimeForTests();
    }

    // Opens entries as documents, recording their numbers.
    void RecordOpenings(TBatchChooseModel& chooser) {
        // The handler captures this fixture, so the chooser must not outlive the test. Its return
        // value tells the chooser whether the entry counts as opened.
        chooser.OnOpenBatchFile = [this](TQBMemoryStream& stream, const TCheckSignature& check,
                                         int32_t index) {
            // The chooser has read and checked the header before it calls, so the stream stands on
            // the first byte of the body.
            EXPECT_EQ(stream.Position(), 57);
            EXPECT_EQ(check.tool_signature(), CurrentSignature(kToolConcordance));
            EXPECT_TRUE(check.HasDocumentBaseBlock());
            TEntryDocument doc;
            const bool read = doc.ReadEntry(check, stream);
            EXPECT_TRUE(read) << U8(doc.LastError());
            // The number is recorded before the answer is given, so a refused opening shows up in
            // the list too. This lets a test tell an attempt that failed from one that was not
            // made.
            fOpened.push_back(index);
            return read && fAccept;
        };
    }

    TTempFolder fFolder;
    UnicodeString fArchive;
    std::string fResultBytes;
    std::vector<int32_t> fOpened;
    // Set to false to make openings fail although their bytes read well.
    bool fAccept = true;
};

TEST_F(BatchChooserTest, ABatchArchiveIsListedAndEachEntryOpens) {
    TBatchChooseModel chooser;
    RecordOpenings(chooser);
    ASSERT_TRUE(chooser.OpenAZipAndChoose(fArchive));
    EXPECT_EQ(chooser.Items, (std::vector<UnicodeString>{u"a.conc", u"b.conc", u"c.conc"}));
    EXPECT_EQ(chooser.Caption, u"Based on 3 text files");
    EXPECT_TRUE(chooser.OperatingWithZips);
    EXPECT_TRUE(chooser.Visible);
    // -1 stands for no entry opened: listing an archive opens nothing by itself.
    EXPECT_EQ(chooser.fopen_file_num, -1);
    for (int32_t i = 0; i < 3; ++i) {
        // Setting the index only selects. The entry is read when OpenSelected is called, and
        // fopen_file_num follows after that.
        chooser.ItemIndex = i;
        EXPECT_TRUE(chooser.OpenSelected());
        EXPECT_EQ(chooser.fopen_file_num, i);
        EXPECT_EQ(chooser.SelectedFileNum(), i);
    }
    EXPECT_EQ(fOpened, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(U8(fArchive), (fFolder.Path() / "batch" / "three.zip").string());

    // The status bar: the number and the entry's comment.
    chooser.ItemIndex = 1;
    chooser.Clicked();
    // The number shown counts from one, so index 1 gives 2. The text after it is the comment that
    // the set-up's callback stored with the entry.
    EXPECT_EQ(chooser.StatusText, u"2 b.conc");
}

// Only an entry with a full header bearing this tool's signature may reach the handler. The others
// must be turned down by the chooser itself, with a message that names the entry.
TEST_F(BatchChooserTest, AnEntryIsHandedOnOnlyWithThisToolsHeader) {
    TCheckSignature other;
    other.Fill(2, "other tool's list");
    TQBMemoryStream other_bytes;
    other.WriteToStream(other_bytes);
    const UnicodeString mixed = UnicodeFromPath(fFolder.Path() / "mixed.zip");
    {
        TZipFile zip;
        ASSERT_TRUE(zip.Open(mixed, TZipFile::TOpenMode::zomCreate));
        zip.AddFromMemory(u"good.conc", fResultBytes);
        // A foreign header in front of a genuine body: only the signature can give this entry
        // away.
        zip.AddFromMemory(u"other tool.conc", other_bytes.Bytes() + fResultBytes.substr(57));
        // One byte less than a header, the longest entry that still has to be refused for its
        // length.
        zip.AddFromMemory(u"short.conc", fResultBytes.substr(0, 56));
        zip.AddFromMemory(u"empty.conc", "");
        ASSERT_TRUE(zip.Close());
    }
    // The items are numbered in the order the entries were added. The refused ones come first, so
    // fopen_file_num has to stay at -1 through three attempts, and the good entry comes last, to
    // show that a refusal does not spoil the next opening.
    const struct {
        int32_t item;
        bool opened;
        const char* problem;
    } cases[] = {
        {1, false, "other tool.conc is not a result of this program"},
        {2, false, "short.conc is not a result of this program"},
        {3, false, "empty.conc is empty"},
        {0, true, ""},
    };
    TBatchChooseModel chooser;
    RecordOpenings(chooser);
    ASSERT_TRUE(chooser.OpenAZipAndChoose(mixed));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const int32_t before = chooser.fopen_file_num;
        chooser.ItemIndex = c.item;
        EXPECT_EQ(chooser.OpenSelected(), c.opened);
        EXPECT_EQ(chooser.fopen_file_num, c.opened ? c.item : before);
        EXPECT_EQ(U8(chooser.LastProblem), c.problem);
        if (!c.opened) {
            EXPECT_EQ(U8(chooser.StatusText), c.problem);
        }
    }
    // The refused entries did not reach the handler at all.
    EXPECT_EQ(fOpened, (std::vector<int32_t>{0}));

    // An entry the archive lost since it was listed, and no selection: nothing is opened.
    chooser.Items[0] = u"gone.conc";
    chooser.ItemIndex = 0;
    EXPECT_FALSE(chooser.OpenSelected());
    EXPECT_THAT(U8(chooser.LastProblem), HasSubstr("gone.conc"));
    chooser.ItemIndex = -1;
    EXPECT_FALSE(chooser.OpenSelected());
}

// The keys come in two groups of three, forwards and backwards. With three entries, a step on from
// 2 wraps to 0 and a step back from 0 wraps to 2.
TEST_F(BatchChooserTest, PlusAndMinusStepWithWrapAndOnlyAfterAnOpen) {
    const struct {
        int32_t key;
        int32_t from;
        int32_t to;
    } cases[] = {
        {kVkPlus, 2, 0},  {kVkNumpadPlus, 0, 1},  {kVkNumpad6, 1, 2},
        {kVkMinus, 0, 2}, {kVkNumpadMinus, 2, 1}, {kVkNumpad4, 1, 0},
    };
    TBatchChooseModel chooser;
    RecordOpenings(chooser);
    ASSERT_TRUE(chooser.OpenAZipAndChoose(fArchive));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        fOpened.clear();
        chooser.ItemIndex = c.from;
        chooser.KeyPressed(c.key);
        EXPECT_EQ(chooser.ItemIndex, c.to);
        // One key press opens twice: the selected entry first and then, if that worked, the
        // neighbour. Plus at index 2 therefore records 2 and then 0.
        EXPECT_EQ(fOpened, (std::vector<int32_t>{c.from, c.to}));
        EXPECT_EQ(chooser.fopen_file_num, c.to);
        EXPECT_EQ(U8(chooser.StatusText), std::to_string(c.to + 1) + " " + U8(chooser.Items[size_t(c.to)]));
    }
    // An open that fails leaves the selection where it is; other keys only show the status.
    fAccept = false;
    chooser.ItemIndex = 2;
    fOpened.clear();
    chooser.KeyPressed(kVkPlus);
    EXPECT_EQ(chooser.ItemIndex, 2);
    // The selected entry was tried once and refused, so no step was taken and the neighbour was
    // not tried.
    EXPECT_EQ(fOpened, (std::vector<int32_t>{2}));
    chooser.KeyPressed('A');
    // The count is still 1 from the key before, so this key opened nothing.
    EXPECT_EQ(fOpened.size(), 1u);
    EXPECT_EQ(chooser.StatusText, u"3 c.conc");
}

TEST_F(BatchChooserTest, ASecondOpenDuringAnOpenDoesNothing) {
    TBatchChooseModel chooser;
    // Starts as true, so that the check below fails if the handler was not called or if the inner
    // call was let through.
    bool inner = true;
    chooser.OnOpenBatchFile = [&](TQBMemoryStream&, const TCheckSignature&, int32_t) {
        // Runs while the outer OpenSelected is still waiting for this handler. The busy flag has
        // to turn the inner call away, and has to be down again once the outer call returns.
        inner = chooser.OpenSelected();
        return true;
    };
    ASSERT_TRUE(chooser.OpenAZipAndChoose(fArchive));
    EXPECT_TRUE(chooser.OpenSelected());
    EXPECT_FALSE(inner);
    EXPECT_FALSE(chooser.BatchChooseBusy);
}

TEST_F(BatchChooserTest, TheEntryLastOpenedCanBeRemoved) {
    TBatchChooseModel chooser;
    RecordOpenings(chooser);
    ASSERT_TRUE(chooser.OpenAZipAndChoose(fArchive));
    EXPECT_FALSE(chooser.DeletedCurrentFromZip()); // nothing opened yet
    chooser.ItemIndex = 1;
    ASSERT_TRUE(chooser.OpenSelected());
    EXPECT_TRUE(chooser.DeletedCurrentFromZip());
    EXPECT_EQ(chooser.OpenFileName, u"b.conc");
    EXPECT_EQ(chooser.Items, (std::vector<UnicodeString>{u"a.conc", u"c.conc"}));
    // Removal forgets the opened entry, so a second call has nothing to remove and cannot take the
    // neighbour that moved up into index 1.
    EXPECT_EQ(chooser.fopen_file_num, -1);
    EXPECT_FALSE(chooser.DeletedCurrentFromZip());
    // The archive is opened afresh from disk, to show that the entry left the file and not just
    // the list.
    TZipFile zip;
    ASSERT_TRUE(zip.Open(fArchive, TZipFile::TOpenMode::zomRead));
    EXPECT_EQ(zip.EntryCount(), 2);
    EXPECT_LT(zip.FindEntry(u"b.conc"), 0);
    zip.Discard();

    // A list of texts is not an archive: nothing to remove.
    ASSERT_TRUE(chooser.ShowListOfTextsAndChoose({u"/corpus/one.txt", u"/corpus/two.txt"}));
    EXPECT_EQ(chooser.Items, (std::vector<UnicodeString>{u"one.txt", u"two.txt"}));
    EXPECT_EQ(chooser.Caption, u"Results");
    EXPECT_FALSE(chooser.OperatingWithZips);
    chooser.ItemIndex = 1;
    chooser.Clicked();
    // The list shows file names only; the status bar gives the full path, with the number counted
    // from one.
    EXPECT_EQ(chooser.StatusText, u"2 /corpus/two.txt");
    EXPECT_FALSE(chooser.DeletedCurrentFromZip());
}

TEST_F(BatchChooserTest, AnArchiveThatCantBeReadIsReportedWithItsName) {
    const fs::path broken = fFolder.Path() / "broken.zip";
    // Starts with the signature of a zip's local header, so the first bytes look right and the
    // failure has to come from reading further.
    SpitFile(broken, "PK\x03\x04 this is not really an archive");
    TBatchChooseModel chooser;
    try {
        chooser.OpenAZipAndChoose(UnicodeFromPath(broken));
        // Without this the test would pass when no exception is thrown at all.
        ADD_FAILURE() << "no exception";
    } catch (const EBatchArchiveError& e) {
        EXPECT_THAT(U8(e.Message()), ::testing::StartsWith("Can't read " + broken.string()));
    }
    // The failed archive leaves an empty list, so opening is refused and not tried on entries that
    // do not exist.
    EXPECT_TRUE(chooser.Items.empty());
    EXPECT_FALSE(chooser.OpenSelected());
}

} // namespace
} // namespace phrasel
