// The batch set-up's model: the proposed folder, the mode, each check of OK and its message, the
// capped stop level, the progress callbacks, and the deletion of zipped results only once the
// archive was written and only inside the batch folder.

#include "shell/batch_setup.h"

#include <filesystem>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/tool_document.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::SpitFile;
using testing_support::TTempFolder;

// Narrow UTF-8 text for gmock's matchers and for readable failure messages.
std::string U8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

class BatchSetupTest : public ::testing::Test {
protected:
    // Shared state is reset first and the model is made last, so it starts from a clean batch
    // record, with the folders it will ask for already set.
    void SetUp() override {
        ResetBatchProcedures();
        ResetRuntimeForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The raw pointer is taken before ownership moves to the dialog layer. It is used to
        // script answers and to read back the questions, and is valid until TearDown resets the
        // dialogs.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        SetDefaultFolder(kToolConcordance, UnicodeFromPath(fFolder.Path() / "results"));
        // An existing temporary zip folder: no question about it unless a test wants one.
        fs::create_directories(fFolder.Path() / "zip");
        SetTempZipFolder(UnicodeFromPath(fFolder.Path() / "zip"));
        fModel = std::make_unique<TBatchProcessSetupModel>();
        fModel->OnCheckDiskSpace = nullptr; // a test that wants the check installs one
    }
    // The model goes first, while the batch record it has put its handlers into still exists; the
    // shared services are reset after it.
    void TearDown() override {
        fModel.reset();
        ResetDialogsForTests();
        ResetBatchProcedures();
        ResetRuntimeForTests();
    }

    // A fixed moment, so that the folder name made from it can be compared exactly.
    TDateTime At0930() const { return EncodeDateTime({2026, 12, 17, 9, 30, 0, 0}); }

    // Shows the form with the folder under the temporary folder.
    void ShowWithFolder(const fs::path& folder) {
        // Show writes its own proposal into FolderName, so the test's folder has to be set after
        // it.
        fModel->Show(At0930());
        fModel->FolderName = UnicodeFromPath(folder);
    }

    // What a refusal of OK has in common, whichever check refused: no run is ready, the form is
    // not busy, and the status line invites another try.
    void ExpectRefused() {
        EXPECT_FALSE(fModel->Ready);
        EXPECT_FALSE(fModel->BatchBusy);
        EXPECT_EQ(fModel->StatusLine, _QBCloseOrTryAgain);
    }

    TTempFolder fFolder;
    // Owned by the dialog layer, not by the fixture, so it must not be deleted here.
    TScriptedDialogService* fDialogs = nullptr;
    std::unique_ptr<TBatchProcessSetupModel> fModel;
};

TEST_F(BatchSetupTest, ShowingProposesTheDatedFolderInsideTheDefaultFolder) {
    fModel->Show(At0930());
    EXPECT_EQ(fModel->suggested_dir, u"2026_Dec_17_at_09_30");
    EXPECT_EQ(fModel->FolderName, UnicodeFromPath(fFolder.Path() / "results") + u"/2026_Dec_17_at_09_30");
    EXPECT_EQ(fModel->RadioCaption, _QBConcordanceZipfile);
    EXPECT_TRUE(fModel->Visible);
    EXPECT_FALSE(fModel->Ready);
    EXPECT_TRUE(fModel->OKEnabled);
    // Days, hours and minutes are padded to two digits, which gives 03 and 05 here. The 59 seconds
    // are dropped and not rounded up to 23_06.
    EXPECT_EQ(BatchSuggestedDir(EncodeDateTime({2027, 1, 3, 23, 5, 59, 0})), u"2027_Jan_03_at_23_05");
}

// The mode lives in the batch record. Show reads it from there to set the radio group, and a click
// writes it back.
TEST_F(BatchSetupTest, TheRadioGroupShowsAndSetsTheMode) {
    EXPECT_EQ(fModel->mode(), bm_no_batch);
    const struct {
        TBatchMode mode;
        // Four modes share three radio items: no batch at all is shown as the first item, like one
        // file with individual results.
        int32_t item;
    } shown[] = {{bm_no_batch, 0},
                 {bm_one_file_individual_results, 0},
                 {bm_file_per_folder_individual, 1},
                 {bm_file_per_folder_amalgamated, 2}};
    for (const auto& c : shown) {
        BatchProcedures().mode = c.mode;
        fModel->Show(At0930());
        EXPECT_EQ(fModel->RadioItem, c.item) << c.mode;
    }
    for (int32_t item = 0; item < 3; ++item) {
        fModel->RadioClicked(item);
        // The way back is not symmetrical. Item 0 sets mode 1, so a click cannot bring back
        // bm_no_batch; the items rely on the modes being numbered in this order.
        EXPECT_EQ(fModel->mode(), static_cast<TBatchMode>(item + 1));
    }
    EXPECT_EQ(fModel->RBCaption[2], u"one file per folder with one amalgamated result in it");
}

TEST_F(BatchSetupTest, ARunPerSearchWordTurnsZippingOffUntilItEnds) {
    fModel->SetZippingAllowed(false);
    EXPECT_FALSE(fModel->ZipToo);
    EXPECT_FALSE(fModel->ZipTooEnabled);
    EXPECT_FALSE(fModel->KeepBothEnabled);
    // Computing in place can still be chosen while zipping is off, and the choice goes straight
    // into the batch record without waiting for OK.
    fModel->SetUseTempDir(false);
    EXPECT_TRUE(BatchProcedures().Computations_In_Place_Not_temp_dir);
    ShowWithFolder(fFolder.Path() / "out");
    fModel->OkClicked();
    EXPECT_TRUE(fModel->Ready);
    // OK copies the form's state into the record, so the run itself sees that nothing is to be
    // zipped.
    EXPECT_FALSE(BatchProcedures().Zip_Too);
    fModel->SetZippingAllowed(true);
    EXPECT_TRUE(fModel->ZipTooEnabled);
    EXPECT_TRUE(fModel->KeepBothEnabled);
}

TEST_F(BatchSetupTest, AnAcceptedOkFillsTheBatchRecordAndMakesTheFolder) {
    // Leftovers of an earlier run. OK has to clear them, or the new run would carry on with the
    // old count and names.
    BatchProcedures().ZipShortFilename = u"left over.zip";
    BatchProcedures().files_saved = 7;
    BatchProcedures().FolderAddonName = u"old";
    // Neither level exists yet, so OK has to make the parent folder as well.
    const fs::path folder = fFolder.Path() / "deep" / "new folder";
    ShowWithFolder(folder);
    fModel->KeepBoth = true;
    // The opposite of the stored setting, so the check further down can only pass if OK really
    // stores the form's choice.
    fModel->MinimalProcessing = !GetFastMinimalProcessing(kToolConcordance);
    const bool fast = fModel->MinimalProcessing;
    fModel->OkClicked();
    EXPECT_TRUE(fModel->Ready);
    EXPECT_TRUE(fModel->BatchBusy);
    EXPECT_EQ(fModel->StatusLine, _QBProcessing);
    EXPECT_TRUE(fs::is_directory(folder));
    const TBatchProceduresRec& batch = BatchProcedures();
    // The record keeps the folder with a closing slash, though it was typed without one.
    EXPECT_EQ(batch.BatchRootFolder, UnicodeFromPath(folder) + u"/");
    EXPECT_TRUE(batch.Zip_Too);
    EXPECT_TRUE(batch.ZipToStream);
    // Keeping both is stored the other way round, as a ban on deleting the results after zipping.
    EXPECT_FALSE(batch.Delete_Results_After_Zipping);
    EXPECT_EQ(batch.files_saved, 0);
    EXPECT_TRUE(batch.FolderAddonName.empty());
    EXPECT_TRUE(batch.ZipShortFilename.empty());
    EXPECT_EQ(GetFastMinimalProcessing(kToolConcordance), fast);
    EXPECT_TRUE(fDialogs->Asked.empty());
}

// Each case spoils one condition and leaves the others good, so the single box that appears
// belongs to that check. Its opening words are compared, then the state that a refusal leaves
// behind.
TEST_F(BatchSetupTest, EachRefusedCheckSaysWhyAndLeavesTheFormForAnotherTry) {
    const fs::path folder = fFolder.Path() / "out";
    // A plain file where a folder is needed: a sub-folder below it cannot be made, whatever rights
    // the test runs with.
    SpitFile(fFolder.Path() / "a file", "not a folder");
    struct TCase {
        const char* name;
        std::function<void()> arrange;
        const char* asked; // the start of the box's text
    };
    const TCase cases[] = {
        {"temporary zip folder refused, none chosen",
         [&] {
             SetTempZipFolder(UnicodeFromPath(fFolder.Path() / "no zip folder"));
             // Cancel in the box about the zip folder leads on to choosing another one. Only when
             // this choice is given up as well is OK refused.
             fModel->OnChooseFolder = [](UnicodeString&) { return false; };
         },
         "Use "},
        {"513 files, folder refused", [&] { fModel->FilesToProcess = 513; }, "Use "},
        {"folder can't be made",
         [&] { fModel->FolderName = UnicodeFromPath(fFolder.Path() / "a file" / "sub"); },
         "Can't create the folder "},
        {"too little space, not wanted",
         [&] {
             // The check asks for four times this, 2 to the power of 62, which still fits a signed
             // 64-bit number and is far beyond the free space of a real disk.
             fModel->TotalTextBytes = int64_t{1} << 60;
             // The program's own check is installed here in place of a stub, so its question goes
             // through the scripted dialogs.
             fModel->OnCheckDiskSpace = [](UnicodeStringView f, int64_t bytes) {
                 return ProceedIfLittleDiskSpace(nullptr, f, bytes);
             };
         },
         "The folder "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what an earlier case may have changed. An OnChooseFolder left from the first
        // case does no harm, because the zip folder exists again and is not asked about.
        SetTempZipFolder(UnicodeFromPath(fFolder.Path() / "zip"));
        fModel->FilesToProcess = 0;
        fModel->TotalTextBytes = 0;
        fModel->OnCheckDiskSpace = nullptr;
        ShowWithFolder(folder);
        c.arrange();
        fDialogs->Asked.clear();
        fDialogs->Answers = {TModalResult::Cancel};
        fModel->OkClicked();
        ExpectRefused();
        ASSERT_EQ(fDialogs->Asked.size(), 1u);
        EXPECT_THAT(U8(fDialogs->Asked[0].Request.Text), ::testing::StartsWith(c.asked));
        EXPECT_EQ(fDialogs->Asked[0].Request.HelpContext, kBatchHelpTopic);
        EXPECT_TRUE(fModel->OKEnabled);
    }
    // The texts name what was asked about.
    EXPECT_THAT(U8(Format(_QBLittleDiskSpace, {u"/x/", int64_t{10}, int64_t{4000}})),
                HasSubstr("/x/ has 10 bytes free, and the batch may need 4,000 bytes"));
}

// Goes through the questions of OK one by one with answers that let the run start. The steps share
// one model and the same dialogs, so each of them clears what the step before left behind.
TEST_F(BatchSetupTest, TheQuestionsNameTheirFoldersAndTheirAnswersCount) {
    const fs::path folder = fFolder.Path() / "out";
    const UnicodeString missing_zip = UnicodeFromPath(fFolder.Path() / "no zip folder");

    // The temporary zip folder: refused, then a folder chosen in the dialog.
    SetTempZipFolder(missing_zip);
    ShowWithFolder(folder);
    fModel->OnChooseFolder = [&](UnicodeString& chosen) {
        chosen = UnicodeFromPath(fFolder.Path() / "zip");
        return true;
    };
    // Cancel here does not refuse the run: it asks for the folder dialog, whose answer then
    // becomes the new temporary zip folder.
    fDialogs->Answers = {TModalResult::Cancel};
    fModel->OkClicked();
    EXPECT_TRUE(fModel->Ready);
    // The chosen folder is stored with a closing slash.
    EXPECT_EQ(GetTempZipFolder(), UnicodeFromPath(fFolder.Path() / "zip") + u"/");
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_THAT(U8(fDialogs->Asked[0].Request.Text), HasSubstr(U8(missing_zip)));
    EXPECT_THAT(U8(fDialogs->Asked[0].Request.Text), HasSubstr("(or Cancel to choose a new one)"));

    // Confirmed as it is: the folder is made, so that it is not asked about again.
    SetTempZipFolder(missing_zip);
    // Ends the run started by the OK before. While a run is busy, another OK would count as a
    // request to stop and not as a new start.
    fModel->Finished();
    ShowWithFolder(folder);
    fDialogs->Asked.clear();
    fDialogs->Answers = {TModalResult::OK};
    fModel->OkClicked();
    EXPECT_TRUE(fModel->Ready);
    EXPECT_TRUE(fs::is_directory(PathFromUnicode(missing_zip)));

    // Not zipping, or computing in place: the zip folder is not asked about.
    for (const bool in_place : {false, true}) {
        SetTempZipFolder(UnicodeFromPath(fFolder.Path() / "never made"));
        fModel->Finished();
        // The question needs both zipping and the temporary folder, and each pass takes away one
        // of them: the first has in_place false and ZipToo false, the second has both true. The
        // folder set above does not exist, so a question would show if either condition were
        // ignored.
        fModel->SetUseTempDir(!in_place);
        ShowWithFolder(folder);
        fModel->ZipToo = in_place;
        fDialogs->Asked.clear();
        fModel->OkClicked();
        EXPECT_TRUE(fModel->Ready);
        EXPECT_TRUE(fDialogs->Asked.empty());
    }

    // 512 files go without a question, 513 ask with the results folder.
    for (const int32_t files : {512, 513}) {
        fModel->Finished();
        ShowWithFolder(folder);
        fModel->FilesToProcess = files;
        fDialogs->Asked.clear();
        fDialogs->Answers = {TModalResult::OK};
        fModel->OkClicked();
        EXPECT_TRUE(fModel->Ready);
        EXPECT_EQ(fDialogs->Asked.size(), files > 512 ? 1u : 0u);
    }
    // Asked was cleared at the start of each pass, so this is the question of the last one, with
    // 513 files.
    EXPECT_EQ(fDialogs->Asked[0].Request.Text,
              Format(_QBUseDirForAllResults, {UnicodeFromPath(folder) + u"/"}));

    // The space check gets the folder and four times the texts' bytes; its answer is final.
    UnicodeString checked_folder;
    int64_t checked_bytes = 0;
    for (const bool answer : {false, true}) {
        fModel->Finished();
        ShowWithFolder(folder);
        // Back from 513 to 0, so that the number of files raises no question of its own in this
        // step.
        fModel->FilesToProcess = 0;
        fModel->TotalTextBytes = 1000;
        fModel->OnCheckDiskSpace = [&](UnicodeStringView f, int64_t bytes) {
            // The folder arrives as a view, so it is copied to be compared after the call has
            // ended.
            checked_folder = UnicodeString(f);
            checked_bytes = bytes;
            return answer;
        };
        fModel->OkClicked();
        EXPECT_EQ(fModel->Ready, answer);
        EXPECT_EQ(fModel->BatchBusy, answer);
    }
    EXPECT_EQ(checked_folder, UnicodeFromPath(folder) + u"/");
    // The estimate for 1000 bytes of text is 4 times 1000.
    EXPECT_EQ(checked_bytes, 4000);
    // Enough space: no question.
    fDialogs->Asked.clear();
    // One byte is little enough for the real check to pass on a disk that the test can write to.
    EXPECT_TRUE(ProceedIfLittleDiskSpace(nullptr, UnicodeFromPath(folder), 1));
    EXPECT_TRUE(fDialogs->Asked.empty());
}

// The stop level is shared by the whole program. OK, Stop and hiding each add one to it during a
// run, up to 2; the steps below follow it through 0, 1 and 2.
TEST_F(BatchSetupTest, StopSecondOkAndHidingRaiseTheStopLevelNoHigherThanTwo) {
    ShowWithFolder(fFolder.Path() / "out");
    // Before a run, hiding ends the wait without stopping anything.
    fModel->Hidden();
    EXPECT_EQ(panic_mode(), 0);
    EXPECT_FALSE(fModel->Ready);

    ShowWithFolder(fFolder.Path() / "out");
    fModel->OkClicked();
    ASSERT_TRUE(fModel->BatchBusy);
    fModel->OkClicked(); // the second OK
    EXPECT_EQ(panic_mode(), 1);
    // OK is switched off after the second click, while the form waits for the run to notice the
    // request.
    EXPECT_FALSE(fModel->OKEnabled);
    EXPECT_FALSE(fModel->Ready);
    EXPECT_EQ(fModel->StatusLine, _QBWaitingForZip);
    fModel->StopClicked();
    EXPECT_EQ(panic_mode(), 2);
    fModel->StopClicked();
    fModel->OkClicked();
    fModel->Hidden();
    // Three more requests came after level 2 was reached, and none of them counted.
    EXPECT_EQ(panic_mode(), 2);
    // A level set elsewhere is never lowered.
    SetPanicMode(3);
    fModel->StopClicked();
    EXPECT_EQ(panic_mode(), 3);

    // The run's end hides the form without stopping.
    SetPanicMode(0);
    ShowWithFolder(fFolder.Path() / "out");
    fModel->OkClicked();
    // Finished hides the form as well, but since the run is over this must not count as a request
    // to stop.
    fModel->Finished();
    EXPECT_EQ(panic_mode(), 0);
    EXPECT_FALSE(fModel->Visible);
    EXPECT_FALSE(fModel->BatchBusy);
}

// Calls the events in the batch record directly, as the saving and zipping code does during a run,
// and watches what the form shows.
TEST_F(BatchSetupTest, ACallbackShowsTheFileAndTheStepsOfTheRun) {
    int32_t changed = 0;
    fModel->OnChanged = [&] { ++changed; };
    fModel->StatusLineRoom = 30; // characters, with the default measure
    ShowWithFolder(fFolder.Path() / "out");
    fModel->OkClicked();
    ASSERT_TRUE(fModel->Ready);
    EXPECT_EQ(fModel->Bar.Text, _QBInBatch);

    TBatchProceduresRec& batch = BatchProcedures();
    batch.OnBatchFileNameAndMaxN(u"/home/someone/batch/results/batch.zip", _QBZipping, 3);
    EXPECT_FALSE(fModel->OKEnabled);
    EXPECT_FALSE(fModel->RadioEnabled);
    EXPECT_EQ(fModel->Bar.Max, 3);
    EXPECT_EQ(fModel->Bar.Position, 0);
    EXPECT_EQ(fModel->Bar.Text, _QBInZipFile);
    // The path has 37 characters and the room is 30. Dropping only "someone" would still leave 33,
    // so "batch" goes too and 27 remain. The step's name stands before the carriage return,
    // outside this shortening.
    EXPECT_EQ(fModel->StatusLine, u"Zipping\r/home/.../results/batch.zip");

    UnicodeString comment;
    // The handler fills in the entry's comment with the file name, without the sub-folder 0/, and
    // moves the bar one step on. The batch chooser later shows this comment in its status bar.
    batch.OnAddingToZip(nullptr, u"0/text one.conc", 0, comment);
    EXPECT_EQ(comment, u"text one.conc");
    EXPECT_FALSE(fModel->Bar.ShowText);
    EXPECT_EQ(fModel->Bar.Position, 1);
    batch.OnProgressing(2);
    EXPECT_EQ(fModel->Bar.Position, 2);
    batch.OnProgressing(99);
    // A position beyond the end is held at Max, which is 3 here.
    EXPECT_EQ(fModel->Bar.Position, 3);
    // One change for the new file name, one for the entry added and two for the progress calls.
    // Show and OK do not report through OnChanged, or the count would be higher.
    EXPECT_EQ(changed, 4);

    // Not zipping: the status line stays.
    batch.Zip_Too = false;
    fModel->StatusLine = u"kept";
    batch.OnBatchFileNameAndMaxN(u"x", _QBCreating, 5);
    EXPECT_EQ(fModel->StatusLine, u"kept");
    EXPECT_EQ(fModel->Bar.Max, 5);

    // Gone with the form: the record's events do nothing.
    fModel.reset();
    batch.OnProgressing(1);
    batch.OnBatchFileNameAndMaxN(u"x", u"y", 1);
    EXPECT_FALSE(batch.OnZipProgress);
}

TEST(BatchSetupNames, MinimizeNameKeepsTheFileNameAndDropsFoldersFromTheLeft) {
    // The long path has 26 characters, so 40 leaves it alone. At 22 the shortened form fits
    // exactly, at 20 "batch" has to go as well, and at 12 even "/home" is dropped. When the file
    // name alone is too long, its end is kept: three dots and 9 characters make 12. Text without
    // folders is cut in the same way.
    const struct {
        const char16_t* name;
        int32_t width;
        const char16_t* shown;
    } cases[] = {
        {u"/home/annabel/batch/a.conc", 40, u"/home/annabel/batch/a.conc"},
        {u"/home/annabel/batch/a.conc", 22, u"/home/.../batch/a.conc"},
        {u"/home/annabel/batch/a.conc", 20, u"/home/.../a.conc"},
        {u"/home/annabel/batch/a.conc", 12, u".../a.conc"},
        {u"/home/ann/batch/a long name.conc", 12, u"...name.conc"},
        {u"relative/dir/more/x.conc", 19, u"relative/.../x.conc"},
        {u"plain text only", 8, u"... only"},
    };
    // With a null measure the width counts characters.
    for (const auto& c : cases)
        EXPECT_EQ(MinimizeName(c.name, c.width, nullptr), c.shown) << U8(c.name) << " in " << c.width;
}

// ---- Zipped results ------------------------------------------------------------------------

class BatchZipDeletionTest : public BatchSetupTest {
protected:
    // Three results of a batch (in the sub-folder 0/, as a large batch makes them), then zipped.
    std::vector<UnicodeString> SaveThreeResults(TQuillBenchholder& doc) {
        // The document saves as part of a batch, into the folder that the set-up has put in the
        // batch record, so StartBatch has to come before this.
        doc.batch_mode = true;
        // EXPECT is used because an ASSERT cannot leave a function that returns a value.
        for (const char16_t* text : {u"/corpus/a.txt", u"/corpus/b.txt", u"/corpus/c.txt"})
            EXPECT_TRUE(doc.BatchSaveToTempDir(text, 1, 600)) << U8(doc.LastError());
        // The names are copied out, so that a test can look for the files after the document has
        // zipped them.
        std::vector<UnicodeString> saved;
        for (int32_t i = 0; i < doc.BatchSavednames.Count(); ++i)
            saved.push_back(doc.BatchSavednames[i]);
        return saved;
    }
    // Runs the real OK, which fills the batch record and decides through KeepBoth whether zipped
    // results are deleted. Without it the documents below would have no batch folder to save to.
    void StartBatch(bool keep_both) {
        ShowWithFolder(fFolder.Path() / "batch");
        fModel->KeepBoth = keep_both;
        fModel->OkClicked();
        ASSERT_TRUE(fModel->Ready);
    }
    // A new document for each batch, so its list of saved names holds only the results of that
    // batch.
    std::unique_ptr<TQuillBenchholder> NewDocument() {
        return std::make_unique<TQuillBenchholder>(nullptr, nullptr, nullptr, DefaultTextSettings(), false,
                                                   false, nullptr, nullptr);
    }
};

// Follows a whole run without keeping both: the files must be gone from the folder, and their
// contents must be in the archive.
TEST_F(BatchZipDeletionTest, ResultsAreDeletedOnlyAfterTheArchiveWasWritten) {
    StartBatch(false);
    auto doc = NewDocument();
    const std::vector<UnicodeString> saved = SaveThreeResults(*doc);
    ASSERT_TRUE(doc->BatchZipFromTempDir(u"", false, saved)) << U8(doc->LastError());
    for (const UnicodeString& name : saved)
        EXPECT_FALSE(DriveAndFileExist(name)) << U8(name);
    // Their emptied sub-folder goes; the batch folder and the archive stay.
    EXPECT_FALSE(fs::exists(fFolder.Path() / "batch" / "0"));
    EXPECT_TRUE(fs::is_directory(fFolder.Path() / "batch"));
    TZipFile zip;
    ASSERT_TRUE(
        zip.Open(UnicodeFromPath(fFolder.Path() / "batch" / "batch.zip"), TZipFile::TOpenMode::zomRead));
    ASSERT_EQ(zip.EntryCount(), 3);
    std::string bytes;
    EXPECT_TRUE(zip.ReadEntry(zip.FindEntry(u"0/b.conc"), bytes));
    // More than the 57 bytes of the header, so the body was stored as well before the file was
    // deleted.
    EXPECT_GT(bytes.size(), 57u);
    // The entry's name keeps its sub-folder, while the comment is the bare file name.
    EXPECT_EQ(zip.EntryComment(zip.FindEntry(u"0/b.conc")), u"b.conc");
}

TEST_F(BatchZipDeletionTest, AFailedArchiveAndKeepingBothKeepTheResults) {
    for (const bool keep_both : {false, true}) {
        SCOPED_TRACE(keep_both);
        // Closes the run of the fixture or of the pass before, so that the OK in StartBatch starts
        // a new one.
        fModel->Finished();
        StartBatch(keep_both);
        auto doc = NewDocument();
        const std::vector<UnicodeString> saved = SaveThreeResults(*doc);
        const UnicodeString archive = UnicodeFromPath(fFolder.Path() / "batch" / "batch.zip");
        if (!keep_both) {
            // The first result goes missing before the archive is written: writing it fails.
            TBatchProceduresRec& batch = BatchProcedures();
            // The form's handler is copied before it is replaced. The wrapper calls this copy, so
            // comments and progress work as usual and the wrapper does not call itself.
            TZipStoreFileEvent form_handler = batch.OnAddingToZip;
            batch.OnAddingToZip = [&, form_handler](TZipFile* sender, UnicodeStringView name, uint32_t attr,
                                                    UnicodeString& comment) {
                form_handler(sender, name, attr, comment);
                // The entries are announced in order before their bytes are read, so at 0/c.conc,
                // the last of the three, a.conc is already on the list but not yet stored.
                // Removing it now makes the writing fail.
                if (name == u"0/c.conc")
                    fs::remove(PathFromUnicode(saved[0]));
            };
            EXPECT_FALSE(doc->BatchZipFromTempDir(u"", false, saved));
            EXPECT_FALSE(DriveAndFileExist(archive));
            // The wrapper refers to names local to this pass, so it must not stay in the record
            // after the pass ends.
            batch.OnAddingToZip = form_handler;
        } else {
            ASSERT_TRUE(doc->BatchZipFromTempDir(u"", false, saved));
            EXPECT_TRUE(DriveAndFileExist(archive));
        }
        // In the failing pass the test itself removed the first result, so the check starts at the
        // second. With both kept, the three must be there.
        for (size_t i = keep_both ? 0 : 1; i < saved.size(); ++i)
            EXPECT_TRUE(DriveAndFileExist(saved[i])) << U8(saved[i]);
        // The next pass has to start without old results or an old archive, or its checks could be
        // met by leftovers.
        fs::remove_all(fFolder.Path() / "batch");
    }
}

// The handler gets a path and may delete the file, so it must judge where the file really lies.
// Comparing the beginning of the text is not enough for the paths chosen here.
TEST_F(BatchZipDeletionTest, OnlyFilesInsideTheBatchFolderAreDeleted) {
    StartBatch(false);
    const fs::path root = fFolder.Path() / "batch";
    // Beside the batch folder, with longer paths than it; and a link inside it to a file outside.
    const fs::path outside = fFolder.Path() / "batch_other" / "deeper" / "x.conc";
    // Its path begins with the same letters as the batch folder's, so a comparison that ignores
    // the separator after "batch" would take it for one inside.
    const fs::path sibling = fFolder.Path() / "batchx.conc";
    const fs::path target = fFolder.Path() / "precious.conc";
    SpitFile(outside, "x");
    SpitFile(sibling, "x");
    SpitFile(target, "x");
    fs::create_directories(root / "1");
    // By its name the link lies inside the batch folder, but it leads to a file outside. Both the
    // link and its target have to stay.
    fs::create_symlink(target, root / "1" / "link.conc");
    // Begins with the batch folder, separator included, and then steps out again through the two
    // dots to the sibling file.
    const fs::path escaping = root / ".." / "batchx.conc";
    // Not opened: the handler only needs a sender that is not null.
    TZipFile any;
    // Sender, operation and phase are those that would delete a file inside the folder, so nothing
    // but the location can keep these four.
    for (const fs::path& p : {outside, sibling, root / "1" / "link.conc", escaping}) {
        bool cancel = false;
        BatchProcedures().OnZipProgress(&any, UnicodeFromPath(p), 100, TZipOperation::zoAdd,
                                        TZipProgressPhase::ppEnd, cancel);
    }
    EXPECT_TRUE(fs::exists(outside));
    // The folder around an outside file must stay too, since the clean-up of emptied sub-folders
    // goes together with the deletion.
    EXPECT_TRUE(fs::is_directory(outside.parent_path()));
    EXPECT_TRUE(fs::exists(sibling));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(root / "1" / "link.conc"));

    // Inside: other phases and senders leave it; the end of its adding deletes it.
    const fs::path inside = root / "2" / "y.conc";
    SpitFile(inside, "y");
    SpitFile(root / "z.conc", "z");
    bool cancel = false;
    // This call and the next two each differ from the deleting one: no sender, then a phase that
    // is not the end, then an extraction. In each case the file may still be needed.
    BatchProcedures().OnZipProgress(nullptr, UnicodeFromPath(inside), 100, TZipOperation::zoAdd,
                                    TZipProgressPhase::ppEnd, cancel);
    BatchProcedures().OnZipProgress(&any, UnicodeFromPath(inside), 50, TZipOperation::zoAdd,
                                    TZipProgressPhase::ppProcess, cancel);
    BatchProcedures().OnZipProgress(&any, UnicodeFromPath(inside), 100, TZipOperation::zoExtract,
                                    TZipProgressPhase::ppEnd, cancel);
    EXPECT_TRUE(fs::exists(inside));
    BatchProcedures().OnZipProgress(&any, UnicodeFromPath(inside), 100, TZipOperation::zoAdd,
                                    TZipProgressPhase::ppEnd, cancel);
    EXPECT_FALSE(fs::exists(inside));
    // The sub-folder held only this file, so it is removed together with it.
    EXPECT_FALSE(fs::exists(root / "2"));
    // A result in the batch folder itself: the folder stays.
    BatchProcedures().OnZipProgress(&any, UnicodeFromPath(root / "z.conc"), 100, TZipOperation::zoAdd,
                                    TZipProgressPhase::ppEnd, cancel);
    EXPECT_FALSE(fs::exists(root / "z.conc"));
    EXPECT_TRUE(fs::is_directory(root));
}

} // namespace
} // namespace phrasel
