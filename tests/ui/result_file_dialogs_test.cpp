// Tests of the main window's open and save dialogs for result files: Qt's own dialogs, one
// existing file to open, no overwrite question of their own, columns that fit their contents, and
// the set-up the file routines give them (folder, default suffix, filter of the extension).

#include "ui/result_file_dialogs.h"

#include <QDir>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>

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
    // The size, type and date columns fit their contents, so that no date is cut off.
    for (QFileDialog* dialog : {dialogs.OpenDialog(), dialogs.SaveDialog()}) {
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        ASSERT_GE(view->header()->count(), 4);
        EXPECT_EQ(view->header()->sectionResizeMode(3), QHeaderView::ResizeToContents);
        EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::Stretch);
    }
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
