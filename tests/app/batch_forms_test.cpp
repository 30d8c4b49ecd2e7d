// The batch set-up and batch chooser windows: the set-up shows its model, starts and stops a run
// through its buttons and shows the run's callbacks; the chooser lists a batch archive, opens on
// a double-click and steps with the plus and minus keys, wrapping.

#include <filesystem>
#include <memory>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/batch_chooser_form.h"
#include "app/batch_setup_form.h"
#include "documents/tool_document.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "ui/file_name_edit.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::TTempFolder;

// Drives the batch set-up window and the batch chooser through their own widgets and checks what
// they show and what they change. BatchProcedures() is shared by the whole process, so the fixture
// resets it, along with the runtime, before and after each test, and points the default and zip
// folders into its own temporary folder. The set-up window turns its controls into a ready run and
// then shows what the run reports through the BatchProcedures() callbacks. The chooser needs a
// real archive, so MakeBatchArchive first goes through that same set-up, saves three results and
// zips them.
class BatchFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBatchProcedures();
        ResetRuntimeForTests();
        SetDialogService(std::make_unique<TScriptedDialogService>());
        SetDefaultFolder(kToolConcordance, UnicodeFromPath(fFolder.Path()));
        fs::create_directories(fFolder.Path() / "zip");
        SetTempZipFolder(UnicodeFromPath(fFolder.Path() / "zip"));
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetBatchProcedures();
        ResetRuntimeForTests();
    }

    // A batch archive of three results, written through a set-up form's callbacks.
    UnicodeString MakeBatchArchive() {
        TFormBatchProcessSetup setup;
        // A null check refuses nothing, so the outcome does not depend on the free space of the
        // machine running the test.
        setup.Model().OnCheckDiskSpace = nullptr;
        setup.ShowForRun();
        setup.ElFolderNameEditBatch->setText(ToQString(UnicodeFromPath(fFolder.Path() / "batch")));
        setup.CheckBoxKeepBoth->setChecked(true);
        setup.ButtonOK->click();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(setup.Model().Ready);
        TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                              nullptr);
        doc.batch_mode = true;
        // The chooser names the entries after these texts, so /corpus/b.txt is listed as b.conc.
        for (const char16_t* text : {u"/corpus/a.txt", u"/corpus/b.txt", u"/corpus/c.txt"})
            EXPECT_TRUE(doc.BatchSaveToTempDir(text, 0, 3));
        EXPECT_TRUE(doc.BatchZipFromTempDir(u"", false, std::vector<UnicodeString>(3)));
        setup.Finished();
        return doc.last_batch_zip_Fullname;
    }

    TTempFolder fFolder;
};

TEST_F(BatchFormsTest, TheSetUpFormStartsAndStopsARunAndShowsItsProgress) {
    TFormBatchProcessSetup form;
    form.Model().OnCheckDiskSpace = nullptr;
    // The mode has to be set before ShowForRun, which checks the matching radio button, here the
    // third. In the other direction a click on a button changes the shared mode at once, without
    // waiting for OK.
    BatchProcedures().mode = bm_file_per_folder_amalgamated;
    form.ShowForRun();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ElFolderNameEditBatch->text().startsWith(ToQString(UnicodeFromPath(fFolder.Path()))));
    EXPECT_TRUE(form.ElFolderNameEditBatch->text().contains(QStringLiteral("_at_")));
    EXPECT_TRUE(form.RadioItems[2]->isChecked());
    EXPECT_EQ(form.RadioGroupTool->title(), QStringLiteral("Batch output"));
    EXPECT_TRUE(form.CheckBoxZipToo->isChecked());
    form.RadioItems[0]->click();
    EXPECT_EQ(BatchProcedures().mode, bm_one_file_individual_results);

    form.CheckBoxZipToo->setChecked(false);
    form.ButtonOK->click();
    ASSERT_TRUE(form.Model().Ready);
    EXPECT_FALSE(BatchProcedures().Zip_Too);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Processing..."));

    // The run's callbacks show in the window.
    BatchProcedures().Zip_Too = true;
    // The count passed here becomes the progress bar's maximum, so the later OnProgressing(3)
    // stands at 3 of 4. The controls that choose the output are disabled from this point.
    BatchProcedures().OnBatchFileNameAndMaxN(u"/tmp/batch/batch.zip", _QBZipping, 4);
    EXPECT_FALSE(form.ButtonOK->isEnabled());
    EXPECT_FALSE(form.RadioGroupTool->isEnabled());
    EXPECT_EQ(form.PCProgressBar1->maximum(), 4);
    EXPECT_TRUE(form.Label1->text().startsWith(QStringLiteral("Zipping\n")));
    BatchProcedures().OnProgressing(3);
    EXPECT_EQ(form.PCProgressBar1->value(), 3);

    // Stop, then closing the window: the stop level rises to 2 and no further.
    form.AdvGlowButtonStop->click();
    EXPECT_EQ(panic_mode(), 1);
    // Closing the window counts as a second request to stop: the level goes from 1 to 2 and the
    // run is no longer ready.
    form.close();
    EXPECT_EQ(panic_mode(), 2);
    EXPECT_FALSE(form.Model().Ready);
    // The form object outlives its closing, so it can be shown again to press Stop a third time
    // and prove the ceiling of 2.
    form.show();
    form.AdvGlowButtonStop->click();
    EXPECT_EQ(panic_mode(), 2);
    form.Finished();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BatchFormsTest, ASetUpRefusedStaysOpenForAnotherTry) {
    TFormBatchProcessSetup form;
    // Refuses whatever folder and size it is given, which makes the first OK fail.
    form.Model().OnCheckDiskSpace = [](UnicodeStringView, int64_t) { return false; };
    form.ShowForRun();
    form.ButtonOK->click();
    EXPECT_FALSE(form.Model().Ready);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ButtonOK->isEnabled());
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Close, or try again"));
    // The same window is used for the second try, so the refusal must have left its controls and
    // its model usable.
    form.Model().OnCheckDiskSpace = nullptr;
    form.ButtonOK->click();
    EXPECT_TRUE(form.Model().Ready);
    form.Finished();
    // Neither the refused try nor Finished counts as a stop, so the level is still 0.
    EXPECT_EQ(panic_mode(), 0);
}

TEST_F(BatchFormsTest, TheChooserOpensOnADoubleClickAndStepsWithPlusAndMinus) {
    const UnicodeString archive = MakeBatchArchive();
    TFormBatchChoose chooser;
    std::vector<int32_t> opened;
    // Records the index of each entry the chooser asks to open; returning true reports the opening
    // as done.
    chooser.Model().OnOpenBatchFile = [&](TQBMemoryStream&, const TCheckSignature&, int32_t index) {
        opened.push_back(index);
        return true;
    };
    ASSERT_TRUE(chooser.OpenAZipAndChoose(archive));
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Based on 3 text files"));
    ASSERT_EQ(chooser.ListBox1->count(), 3);
    EXPECT_EQ(chooser.ListBox1->item(1)->text(), QStringLiteral("b.conc"));

    chooser.ListBox1->setCurrentRow(1);
    // The status bar counts from 1 while the list counts from 0, so row 1 reads "2 b.conc".
    EXPECT_EQ(chooser.StatusBar1->currentMessage(), QStringLiteral("2 b.conc"));
    emit chooser.ListBox1->itemDoubleClicked(chooser.ListBox1->item(1));
    // A single 1 also proves that listing the archive and selecting a row opened nothing by
    // themselves.
    EXPECT_EQ(opened, (std::vector<int32_t>{1}));

    chooser.ListBox1->setCurrentRow(2);
    opened.clear();
    // A step opens the current entry and then the one it moves to. From the last row, 2, plus
    // gives 2 and then wraps to 0; minus from row 0 gives 0 and then 2.
    QTest::keyClick(chooser.ListBox1, Qt::Key_Plus);
    EXPECT_EQ(opened, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(chooser.ListBox1->currentRow(), 0);
    opened.clear();
    QTest::keyClick(chooser.ListBox1, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(opened, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(chooser.ListBox1->currentRow(), 2);
    EXPECT_EQ(chooser.StatusBar1->currentMessage(), QStringLiteral("3 c.conc"));

    // The current row is 2 after the wrap, so c.conc is the entry that goes, leaving two.
    EXPECT_TRUE(chooser.DeletedCurrentFromZip());
    EXPECT_EQ(chooser.ListBox1->count(), 2);
}

TEST(BatchChooserKeys, StepKeysOfTheMainKeyboardAndTheNumericPad) {
    // The equals key counts as plus, since the two share a key on many keyboards. The digits 4 and
    // 6 are step keys on the numeric pad alone, and 0 stands for a key that does not step.
    const struct {
        int key;
        bool keypad;
        int32_t code;
    } cases[] = {
        {Qt::Key_Minus, false, kVkMinus},
        {Qt::Key_Minus, true, kVkNumpadMinus},
        {Qt::Key_Plus, false, kVkPlus},
        {Qt::Key_Equal, false, kVkPlus},
        {Qt::Key_Plus, true, kVkNumpadPlus},
        {Qt::Key_4, true, kVkNumpad4},
        {Qt::Key_6, true, kVkNumpad6},
        {Qt::Key_4, false, 0},
        {Qt::Key_A, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormBatchChoose::StepKeyCode(c.key, c.keypad), c.code) << c.key << " " << c.keypad;
}

} // namespace
} // namespace phrasel
