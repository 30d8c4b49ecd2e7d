// Tests of the file-dialog filters by tool, the filter index of an extension, Qt's form of the
// filters, and a dialog prepared with them.

#include "ui/file_dialogs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings_library.h"
#include "ui/file_dialog_filters.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// The tests check the filter strings built for each tool, then the functions that search or
// convert such strings, and last a real file dialog set up from them. A filter string is a run of
// description and pattern pairs divided by bars, and filter indexes count these pairs from 1. The
// dialog is never run: its properties are read directly and its signals are emitted by hand.
TEST(FileDialogFilters, SaveFilters) {
    EXPECT_EQ(SaveFilterForTool(1), u"Concordance files (*.conc)|*.conc|All files (*)|*");
    EXPECT_EQ(SaveFilterForTool(0), u"Word list files (*.wordlist)|*.wordlist|All files (*)|*");
    EXPECT_EQ(SaveFilterForTool(2), u"Key words files (*.keywords)|*.keywords|All files (*)|*");
}

TEST(FileDialogFilters, OpenFilters) {
    // The three groups that follow the tool's own one in an open filter, which makes four groups
    // in all.
    const UnicodeString tail = u"|Batch archives (*.zip)|*.zip|Text files (*.txt)|*.txt|All files (*)|*";
    EXPECT_EQ(OpenFilterForTool(1), u"Concordance files (*.conc)|*.conc" + tail);
    EXPECT_EQ(OpenFilterForTool(0), u"Word list files (*.wordlist)|*.wordlist" + tail);
    EXPECT_EQ(OpenFilterForTool(2), u"Key words files (*.keywords)|*.keywords" + tail);
    // The index tool also offers the extension of corpus indexes.
    EXPECT_EQ(OpenFilterForTool(kToolIndexUser),
              u"Index files (*.wordlist;*.wordlist)|*.wordlist;*.wordlist" + tail);
}

// The three sets do not overlap, and the streamed type names the failing value.
TEST(FileDialogFilters, ListTypesBelongToTools) {
    for (TListType type : {5, 10, 12, 13, 14, 17, 20})
        EXPECT_EQ(ToolTypeFromListType(type), kToolConcordance) << type;
    for (TListType type : {0, 3, 4, 6, 19, 23})
        EXPECT_EQ(ToolTypeFromListType(type), kToolWordList) << type;
    for (TListType type : {1, 2, 11, 18, 24})
        EXPECT_EQ(ToolTypeFromListType(type), kToolKeyWords) << type;
}

// An extension that no group names gives the number of groups plus one: 5 for the four open
// groups, 3 for the two save groups. Thus ".zip" is 2 when opening but 3 when saving. The "All
// files" group does not count as a match.
TEST(FileDialogFilters, FilterIndexForEachToolAndExtension) {
    const struct {
        TToolType tool;
        UnicodeStringView extension;
        int32_t open_index;
        int32_t save_index;
    } cases[] = {
        {1, u".conc", 1, 1},     {1, u".zip", 2, 3},  {1, u".txt", 3, 3},      {1, u".xyz", 5, 3},
        {0, u".wordlist", 1, 1}, {0, u".conc", 5, 3}, {2, u".keywords", 1, 1}, {2, u".zip", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension.begin(), c.extension.end()) + " tool " + std::to_string(c.tool));
        EXPECT_EQ(FilterIndexForExtension(c.extension, OpenFilterForTool(c.tool)), c.open_index);
        EXPECT_EQ(FilterIndexForExtension(c.extension, SaveFilterForTool(c.tool)), c.save_index);
    }
    EXPECT_EQ(FilterIndexForExtension(u".a", u"A (*.a)|*.a|B (*.b)|*.b"), 1);
    EXPECT_EQ(FilterIndexForExtension(u".c", u"A (*.a)|*.a|B (*.b)|*.b"), 3);
    // Text without a bar holds no groups, so the same rule gives 0 + 1 = 1.
    EXPECT_EQ(FilterIndexForExtension(u".a", u"no groups"), 1);
}

TEST(FileDialogFilters, CorrectedDefaultExt) {
    EXPECT_EQ(CorrectedDefaultExt(u".conc"), u"conc");
    EXPECT_EQ(CorrectedDefaultExt(u"*.conc"), u"conc");
    EXPECT_EQ(CorrectedDefaultExt(u"conc"), u"conc");
    EXPECT_EQ(CorrectedDefaultExt(u""), u"");
}

// Qt wants the patterns inside the brackets parted by spaces, so the semicolons in the description
// are replaced and the separate pattern half is dropped. A closing bar must not add an empty
// filter.
TEST(FileDialogFilters, QtNameFilters) {
    EXPECT_EQ(QtNameFilters(u"Index files (*.a;*.b)|*.a;*.b|All files (*)|*"),
              (std::vector<UnicodeString>{u"Index files (*.a *.b)", u"All files (*)"}));
    EXPECT_EQ(QtNameFilters(u"Batch archives (*.zip)|*.zip|"),
              (std::vector<UnicodeString>{u"Batch archives (*.zip)"}));
    EXPECT_TRUE(QtNameFilters(u"").empty());
}

TEST(FileDialogs, SetUpAndForcedView) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QFileDialog dialog;
    SetUpFileDialog(&dialog, 1, FromQString(folder.path()), u".txt", TFileListView::Detail);
    EXPECT_EQ(dialog.nameFilters().size(), 4);
    // ".txt" is the third of the four open groups, and the dialog must start on that one.
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("Text files (*.txt)"));
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("txt"));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(dialog.viewMode(), QFileDialog::Detail);
    // The user switches the view, then enters another folder: the forced view is back.
    dialog.setViewMode(QFileDialog::List);
    emit dialog.directoryEntered(folder.path() + QStringLiteral("/sub"));
    EXPECT_EQ(dialog.viewMode(), QFileDialog::Detail);
    // Forcing a second view on the same dialog has to replace the first; otherwise entering a
    // folder could still bring Detail back.
    ForceFileListView(&dialog, TFileListView::List);
    dialog.setViewMode(QFileDialog::Detail);
    emit dialog.directoryEntered(folder.path());
    EXPECT_EQ(dialog.viewMode(), QFileDialog::List);
}

} // namespace
} // namespace phrasel
