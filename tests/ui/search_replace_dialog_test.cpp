// The search-and-replace window and the file-name dialog: a run answered by clicks inside the
// window's nested event loop, the hit shown selected in context, an edited replacement handed
// over, search-only controls, the file-name dialog's label and choice, and file names replaced
// over a document with the change offered for saving.

#include "ui/search_replace_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/tool_document.h"
#include "engine/source_files.h"
#include "grid/result_grid.h"
#include "grid/text_line_grid.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/text_settings_rec.h"
#include "tests/grid/search_replace_test_support.h"
#include "tests/support/temp_home.h"
#include "ui/qt_strings.h"
#include "ui/search_replace_commands.h"

namespace phrasel {
namespace {

std::string U8(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// One column of text: row 0 is the heading row.
std::unique_ptr<testing_support::TFakeSearchGrid> RowsGrid(const std::vector<UnicodeString>& rows) {
    auto grid = std::make_unique<testing_support::TFakeSearchGrid>();
    // The one part on offer is column 1, under the label "word". Column 0 of each row is left
    // empty, so a text found can only come from column 1.
    grid->parts = {{u"word", 1}};
    for (const UnicodeString& row : rows)
        grid->cells.push_back({u"", row});
    return grid;
}

class SearchReplaceDialogTest : public ::testing::Test {
protected:
    // The resets run before the script goes in, so they cannot undo its installation. The service
    // owns the script; the member is a plain pointer for reading its questions and must not be
    // deleted.
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        ResetSearchReplaceStateForTests();
        script = new TScriptedDialogService;
        SetDialogService(std::unique_ptr<TDialogService>(script));
    }
    void TearDown() override {
        ResetSearchReplaceStateForTests();
        ResetDialogsForTests();
    }

    // Clicks the next of clicks each time the dialog waits for an answer; what the context and
    // replacement edits showed at each wait is kept.
    void ClickWhileWaiting(TSearchReplaceDlg& dialog, std::deque<std::function<void()>> clicks) {
        pending = std::move(clicks);
        // The timer is a child of the dialog and the dialog is also the context of the connection,
        // so both end with it and the captured reference is not used after the dialog is gone.
        auto* timer = new QTimer(&dialog);
        // With an interval of 0 the timer fires on every round of whichever event loop is running,
        // which includes the nested loop the dialog waits in.
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, &dialog, [this, &dialog, timer] {
            if (!dialog.Waiting())
                return;
            // Once the clicks are used up nobody answers a further wait, and the run would not
            // return. A test therefore has to list one click for each wait it expects.
            if (pending.empty()) {
                timer->stop();
                return;
            }
            // Both texts are read before the click, while the hit is still on display, so the two
            // lists get one entry for each answered wait.
            shown_context.push_back(dialog.EditContext->textCursor().selectedText().toStdString());
            shown_replacement.push_back(dialog.EditReplacement->text().toStdString());
            // The click is moved out of the queue before it is called. It may set the run going
            // again, and a timer tick during that must find the next click at the front, not this
            // one.
            auto click = std::move(pending.front());
            pending.pop_front();
            click();
        });
        timer->start();
    }

    TScriptedDialogService* script = nullptr;
    std::deque<std::function<void()>> pending;
    std::vector<std::string> shown_context;
    std::vector<std::string> shown_replacement;
};

TEST_F(SearchReplaceDialogTest, ARunIsAnsweredByTheButtonsInsideTheWindowsOwnLoop) {
    TSearchReplaceDlg dialog;
    auto grid = RowsGrid({u"cat", u"a cat and a cat", u"no", u"the cat"});
    std::vector<std::string> calls;
    // The callback is the only way a replacement leaves the dialog; each one is noted as row and
    // new text, such as "1:a dog and a cat".
    dialog.Setup(true, std::move(grid),
                 [&](TSearchReplaceGrid&, int32_t row, int32_t, UnicodeStringView text) {
                     calls.push_back(std::to_string(row) + ":" + U8(text));
                 });
    dialog.ShowDialog();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Search and replace");
    EXPECT_TRUE(dialog.BtnYes->isVisible());
    dialog.ComboSearchFor->setEditText(QStringLiteral("cat"));
    dialog.ComboReplaceWith->setEditText(QStringLiteral("dog"));
    // There are three waits: the first "cat" of row 1 is answered Yes, the second is skipped, and
    // Yes to all takes the one in row 3.
    ClickWhileWaiting(dialog, {[&] { dialog.BtnYes->click(); },
                               [&] {
                                   // The edit is followed by Skip, so it has to be thrown away:
                                   // the text with "DOG" must not turn up among the calls.
                                   dialog.EditReplacement->setText(QStringLiteral("a cat and a DOG"));
                                   dialog.BtnSkip->click();
                               },
                               [&] { dialog.BtnYesAll->click(); }});
    // Returns only when the run is over. The clicks above arrive through the timer while this call
    // is waiting, so the checks below see the final state.
    dialog.BtnOKClick();
    // Row 0 holds "cat" too, but it is the heading row and is not searched. Row 2 has no hit. Row
    // 1 appears once, since its second hit was skipped.
    EXPECT_EQ(calls, (std::vector<std::string>{"1:a dog and a cat", "3:the dog"}));
    EXPECT_EQ(shown_context, (std::vector<std::string>{"cat", "cat", "cat"}));
    // A proposal builds on the answers already given. After the Yes, row 1 reads "a dog and a
    // cat", so its second hit proposes "a dog and a dog".
    EXPECT_EQ(shown_replacement, (std::vector<std::string>{"a dog and a cat", "a dog and a dog", "the dog"}));
    // Yes to all works by clearing this box, so the rest of the run does not stop to ask.
    EXPECT_FALSE(dialog.CheckConfirmEach->isChecked());
    EXPECT_FALSE(dialog.Controller().SearchRunning());
    EXPECT_TRUE(dialog.BtnOK->isEnabled());
    EXPECT_FALSE(dialog.BtnYes->isEnabled());
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_EQ(U8(script->Asked[0].Request.Text), "No more \"cat\" found.");
}

TEST_F(SearchReplaceDialogTest, CancelHidesTheWindowAndEndsTheRunAtOnce) {
    TSearchReplaceDlg dialog;
    auto grid = RowsGrid({u"cat", u"cat", u"cat"});
    int32_t calls = 0;
    dialog.Setup(true, std::move(grid), [&](TSearchReplaceGrid&, int32_t, int32_t, UnicodeStringView) { ++calls; });
    dialog.ShowDialog();
    dialog.ComboSearchFor->setEditText(QStringLiteral("cat"));
    ClickWhileWaiting(dialog, {[&] { dialog.BtnCancel->click(); }});
    dialog.BtnOKClick();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(dialog.isVisible());
    // The message that no more was found belongs to a run that reached its end; a cancelled run
    // closes without it.
    EXPECT_TRUE(script->Asked.empty());
    // Shows that the run did stop at a hit and was cancelled there. Without this, zero calls could
    // also mean that nothing was ever found.
    EXPECT_TRUE(pending.empty());
}

TEST_F(SearchReplaceDialogTest, SearchOnlyShowsNoReplacingControlsAndWraps) {
    TSearchReplaceDlg dialog;
    auto grid = RowsGrid({u"x", u"one cat"});
    dialog.Setup(false, std::move(grid), {});
    dialog.ShowDialog();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Search");
    EXPECT_FALSE(dialog.BtnYes->isVisible());
    EXPECT_FALSE(dialog.BtnYesAll->isVisible());
    EXPECT_FALSE(dialog.EditReplacement->isVisible());
    EXPECT_FALSE(dialog.ComboReplaceWith->isVisible());
    EXPECT_TRUE(dialog.BtnSkip->isVisible());
    EXPECT_EQ(dialog.EditContext->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(dialog.ListSearchColumn->count(), 1);
    dialog.ComboSearchFor->setEditText(QStringLiteral("cat"));
    // OK again while the hit waits steps on.
    ClickWhileWaiting(dialog, {[&] { dialog.BtnOK->click(); }});
    // This call starts the run, and the queued click presses the same button while the run waits
    // at its hit. That second press must count as a step to the next hit, not as a new run; since
    // row 1 has the only hit, the run then ends.
    dialog.BtnOKClick();
    EXPECT_EQ(shown_context, (std::vector<std::string>{"cat"}));
    EXPECT_TRUE(pending.empty());
}

TEST_F(SearchReplaceDialogTest, TheShellKeepsOneDialogAndReplacesOnlyWithACallback) {
    {
        // The form lives in an inner block, so that its destruction, and the dialog's with it, can
        // be checked after the closing brace.
        TTMSStylableForm form;
        TQBAdvStringGrid grid;
        ShowSearchReplaceDialog(&form, grid, [](TSearchReplaceGrid&, int32_t, int32_t, UnicodeStringView) {});
        TSearchReplaceDlg* first = SearchReplaceDlg();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(first->Controller().ReplaceToo());
        EXPECT_EQ(first->windowTitle().toStdString(), "Search and replace");
        // The window already standing is set up anew. The empty callback has to clear the
        // replacing mode left by the first call, or search only would still offer to replace.
        ShowSearchReplaceDialog(&form, grid, {});
        EXPECT_EQ(SearchReplaceDlg(), first);
        EXPECT_FALSE(first->Controller().ReplaceToo());
        EXPECT_EQ(first->windowTitle().toStdString(), "Search");
        // Over a text-line grid the texts are offered by language, the last one first.
        TTextLines english = {u"one cat"};
        TTextLines french = {u"un chat"};
        TArrayOfStringlistAndColour texts(2);
        // The entries hold plain pointers to the two line lists, so the lists are declared first
        // and outlive both the array and the grid.
        texts[0].Stringlist = &english;
        texts[0].lang_and_colour.lang_details.Setlanguage_name(u"English");
        texts[1].Stringlist = &french;
        texts[1].lang_and_colour.lang_details.Setlanguage_name(u"French");
        TTextStringGridVirtual lines;
        lines.SetupTheStrings(texts, true);
        ShowSearchReplaceDialog(&form, lines, {});
        ASSERT_EQ(first->ListSearchColumn->count(), 2);
        EXPECT_EQ(first->ListSearchColumn->itemText(0).toStdString(), "English");
        EXPECT_EQ(first->ListSearchColumn->currentText().toStdString(), "French");
        first->hide();
        // Locals are destroyed in reverse order, so both grids go before the form and its dialog.
        // Setting up with no grid makes the dialog let go of them while they still exist.
        first->Setup(false, nullptr, {});
    }
    // The dialog went with the form it was made for.
    EXPECT_EQ(SearchReplaceDlg(), nullptr);
}

TEST_F(SearchReplaceDialogTest, TheFilenameDialogsLabelFollowsTheChoiceAndOKHandsItBack) {
    TFormSearchAndReplaceFilename dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Search and Replace -- filenames");
    EXPECT_TRUE(dialog.RadioPathOnly->isChecked());
    EXPECT_EQ(FromQString(dialog.LabelPath->text()), _QBPathToTheFile);
    dialog.RadioFilenameOnly->setChecked(true);
    EXPECT_EQ(FromQString(dialog.LabelPath->text()), _QBFilename);
    // With the group switched off neither button counts, although "file name only" is still
    // checked, and the label speaks of path and file name together. Enabling or disabling toggles
    // no button, so UpdateLabel is called by hand.
    dialog.RadioGroupWithin->setEnabled(false);
    dialog.UpdateLabel();
    EXPECT_EQ(FromQString(dialog.LabelPath->text()), _QBPathAndFilename);
    dialog.RadioGroupWithin->setEnabled(true);

    TFilenameReplaceChoice choice;
    // Execute blocks in an event loop of its own, so the user's part is posted beforehand and runs
    // once that loop has started.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.EditPath->setText(QStringLiteral(".txt"));
        dialog.EditReplacement->setText(QStringLiteral(".text"));
        dialog.BtnOK->click();
    });
    ASSERT_TRUE(dialog.Execute(choice));
    EXPECT_EQ(U8(choice.search), ".txt");
    EXPECT_EQ(U8(choice.replacement), ".text");
    EXPECT_FALSE(choice.within_path_only);
    EXPECT_FALSE(dialog.isVisible());
    QTimer::singleShot(0, &dialog, [&] { dialog.BtnCancel->click(); });
    EXPECT_FALSE(dialog.Execute(choice));
}

// ---- File names of a document ----------------------------------------------------------------------

// Three source texts of a document, bound as its source-file list.
struct TDocumentWithNames {
    TDocumentWithNames() {
        // Two names have "old" in the folder and the third has it in the file name, so searching
        // folders and searching file names change different entries.
        for (const char16_t* name : {u"/corpus/old/a.txt", u"/corpus/old/b.txt", u"/elsewhere/old.txt"}) {
            TPhraselFilenameEntryRecPlus rec;
            rec.base.full_filename = name;
            rec.base.status = TQBFilestatus::fs_exists;
            names.Add(TQBEntryRef(TPhraselFilenameEntry::CreateCopy(&names, rec)));
        }
        document.SetThisList(10);
        document.SetQBBaseFilenames(&names);
    }
    // The list belongs to this struct and the document only points to it, so the document is made
    // to let go before either is destroyed.
    ~TDocumentWithNames() { document.SetQBBaseFilenames(nullptr); }
    std::vector<std::string> Names() const {
        std::vector<std::string> v;
        for (int32_t i = 0; i < names.Count(); ++i)
            v.push_back(U8(names.GetFilenameEntryRecPlus(i).base.full_filename));
        return v;
    }

    // Declared before the document, so it is destroyed after it.
    TPhraselFilenamelist names{EntriesClassOf<TPhraselFilenameEntry>(), 7, true, 1252, 0x0409};
    TQuillBenchholder document{nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr};
};

TEST_F(SearchReplaceDialogTest, ReplacedFileNamesAreOfferedForSavingAgain) {
    testing_support::TTempFolder folder{"phrasel_filename_replace"};
    const UnicodeString file = UnicodeFromPath(folder.Path() / "result.conc");
    struct TCase {
        const char* name;
        bool saved_before;
        TFilenameReplaceChoice choice;
        TModalResult answer;
        int32_t changed;
        std::vector<std::string> names;
        bool asked;
        // Whether the file exists at the end. The first save's file is removed, so this tells
        // whether it was written a second time.
        bool written;
    };
    // The search ignores case, as "OLD" finds "old". In folders it changes a.txt and b.txt, which
    // makes 2; in file names it changes only old.txt, which makes 1. The cases share one file on
    // disk, so the last one, which saves nothing beforehand, relies on the case before it leaving
    // no file.
    const TCase cases[] = {
        {"folders, saved on Yes", true, {u"OLD", u"new", true}, TModalResult::Yes, 2,
         {"/corpus/new/a.txt", "/corpus/new/b.txt", "/elsewhere/old.txt"}, true, true},
        {"file names, kept on No", true, {u"old", u"new", false}, TModalResult::No, 1,
         {"/corpus/old/a.txt", "/corpus/old/b.txt", "/elsewhere/new.txt"}, true, false},
        {"nothing found, nothing asked", true, {u"absent", u"x", true}, TModalResult::Yes, 0,
         {"/corpus/old/a.txt", "/corpus/old/b.txt", "/elsewhere/old.txt"}, false, false},
        {"never saved, nothing asked", false, {u"old", u"new", true}, TModalResult::Yes, 2,
         {"/corpus/new/a.txt", "/corpus/new/b.txt", "/elsewhere/old.txt"}, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentWithNames d;
        TQBAdvStringGrid grid;
        // Saving gives the document a file to be offered again. The file itself is then removed,
        // so finding it later can only come from the answer Yes.
        if (c.saved_before) {
            ASSERT_TRUE(d.document.SaveToFile(file, 10, 10)) << U8(d.document.LastError());
            std::filesystem::remove(PathFromUnicode(file));
        }
        // One script serves all the cases. A case that asks nothing leaves its answer unused, so
        // both the log and the answers are set afresh here.
        script->Asked.clear();
        script->Answers = {c.answer};
        const int32_t refreshes = grid.RefreshCount();
        EXPECT_EQ(ApplyFilenameSearchAndReplace(grid, d.document, c.choice, nullptr), c.changed);
        EXPECT_EQ(d.Names(), c.names);
        ASSERT_EQ(script->Asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(U8(script->Asked[0].Request.Text), "Save " + U8(file) + " again?");
        }
        EXPECT_EQ(std::filesystem::exists(PathFromUnicode(file)), c.written);
        // Just the fact of a refresh is compared, not how many there were: a redraw must happen
        // when a name changed and must not happen otherwise.
        EXPECT_EQ(grid.RefreshCount() > refreshes, c.changed > 0);
    }
}

TEST_F(SearchReplaceDialogTest, ADocumentWithoutSourceFilesChangesNothing) {
    TDocumentWithNames d;
    TQBAdvStringGrid grid;
    d.document.SetQBBaseFilenames(nullptr);
    EXPECT_EQ(ApplyFilenameSearchAndReplace(grid, d.document, {u"old", u"new", true}, nullptr), 0);
    // The full command must give up before it waits for an answer: no click is posted here that
    // could close its window.
    EXPECT_EQ(SearchReplaceFilenames(grid, d.document, nullptr), 0);
    EXPECT_TRUE(script->Asked.empty());
}

} // namespace
} // namespace phrasel
