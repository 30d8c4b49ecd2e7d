// Tests of the main window's open and save dialogs for result files: Qt's own dialogs, one
// existing file to open, no overwrite question of their own, and the set-up the file routines give
// them (folder, default suffix, filter of the extension).

#include "ui/result_file_dialogs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings_library.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

TEST(ResultFileDialogs, AreQtsOwnDialogsThatLeaveTheOverwriteQuestionToTheRoutines) {
    TQtResultFileDialogs dialogs(nullptr, kToolConcordance);
    EXPECT_TRUE(dialogs.OpenDialog()->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialogs.SaveDialog()->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialogs.OpenDialog()->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialogs.SaveDialog()->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialogs.SaveDialog()->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(ResultFileDialogs, TheSetUpGivesFolderSuffixAndFilter) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TQtResultFileDialogs dialogs(nullptr, kToolConcordance);
    TFileDialogSetUp setup;
    setup.folder = FromQString(folder.path()) + u"/";
    setup.extension = u".conc";
    dialogs.SetUpOpenDialog(setup);
    dialogs.SetUpSaveDialog(setup);
    EXPECT_EQ(dialogs.SaveDialog()->defaultSuffix(), QStringLiteral("conc"));
    EXPECT_EQ(dialogs.SaveDialogFolder(), FromQString(QDir(folder.path()).absolutePath()) + u"/");
    EXPECT_TRUE(dialogs.OpenDialog()->selectedNameFilter().contains(QStringLiteral("*.conc")));
}

} // namespace
} // namespace phrasel
