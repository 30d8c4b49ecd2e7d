// The real main window, offscreen: a concordance of "time" over the small corpus shows its lines in
// the concordance grid and their count in the status bar; the save question answers 6, 2 and 7 on
// every page and saves the document whatever page is active; CloseData keeps or clears the record;
// a page change computes the missing derived lists once; Escape during a run ends it with the
// lines found so far; the status bar's popup sets the key mode of the current grid; the tool bar's
// close button hides it.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QToolBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_output.h"
#include "app/screenshots/session_steps.h"
#include "tests/app/main_window_fixture.h"

#include "app/colour_categories_form.h"
#include "documents/stored_file_rec.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "engine/run_workers.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "shell/main_window_start_up.h"
#include "shell/tool_window_list.h"
#include "text/chosen_texts.h"
#include "grid/grid_export.h"
#include "ui/grid_print_output.h"
#include "ui/grid_widget.h"
#include "ui/popup_menu.h"
#include "ui/qt_strings.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"

#include "tests/support/temp_home.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(PHRASEL_FIXTURES_DIR) / "driver" / "corpus";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MainWindowTest : public MainWindowFixture {
protected:
    // The concordance of "time" over the corpus.
    void RunTime() {
        ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
        ASSERT_TRUE(window->RunConcordance({u"time"}));
        QApplication::processEvents();
    }
    // The grid rows whose cells show the text.
    int32_t RowsShowing(TGridWidget& widget, const QString& text) {
        TGridTableModel& model = widget.Model();
        int32_t rows = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                if (model.data(model.index(r, c)).toString().contains(text, Qt::CaseInsensitive)) {
                    ++rows;
                    break;
                }
        return rows;
    }
    T_WholePhraselHolder& Doc() { return *window->Document(); }
};

TEST_F(MainWindowTest, StartsWithTheNamePanelAndNoDocument) {
    EXPECT_EQ(window->Document(), nullptr);
    auto* name = window->findChild<QLabel*>(QStringLiteral("toolNamePanel"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isVisible());
    EXPECT_FALSE(window->Pager().isVisible());
    EXPECT_EQ(window->Pager().count(), kMainPageCount);
    // No file: the dialogs are set up for concordance files.
    EXPECT_TRUE(StoredFileRec().filename.empty());
    EXPECT_EQ(StoredFileRec().list_type, kConcordanceListType);
}

TEST_F(MainWindowTest, AConcordanceOfTimeShowsItsLinesInTheGridAndTheCountInTheStatusBar) {
    RunTime();
    ASSERT_NE(window->Document(), nullptr);
    const int32_t lines = Doc().ConcordanceList().Count();
    // Three in a.txt, one in the UTF-16 more/b.txt ("times" is another word), one in the 8-bit
    // more/c.txt; notes.md is no text.
    EXPECT_EQ(lines, 5);
    EXPECT_TRUE(window->Pager().isVisible());
    EXPECT_EQ(window->Pager().currentIndex(), kPageConcordance);
    TGridWidget& grid = window->GridWidget(kPageConcordance);
    EXPECT_EQ(grid.Grid().CurrentQBList(), &Doc().ConcordanceList());
    EXPECT_EQ(RowsShowing(grid, QStringLiteral("time")), lines);
    // The line column is wide enough to read the words around the hit.
    EXPECT_GE(grid.Grid().ColWidths(1), window->centralWidget()->width() * 2 / 5 - 5);
    QLabel* count = window->StatusBarWidget().PanelLabel(kPanelThisPercent);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(FromQString(count->text()), Format(_QBNEntries, {static_cast<int64_t>(lines)}));
    // The run's notes are in the memo, unchanged.
    EXPECT_FALSE(window->NotesMemo().toPlainText().isEmpty());
    EXPECT_FALSE(window->NotesModified());
}

// The run's notes name the words searched for, each run its own, and no context words of an
// earlier run.
TEST_F(MainWindowTest, TheNotesNameTheSearchWordsOfTheRun) {
    SetConcSaveRecContextword(u"earlier");
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    struct TCase {
        std::vector<UnicodeString> words;
        const char* noted;
    };
    const TCase cases[] = {{{u"time"}, "Search word:time"}, {{u"time", u"clock"}, "Search word:time/clock"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.noted);
        // The lines of the run before are not saved.
        if (window->Document())
            dialogs->Answers.push_back(TModalResult::No);
        ASSERT_TRUE(window->RunConcordance(c.words)) << Asked();
        QApplication::processEvents();
        const QStringList notes = window->NotesMemo().toPlainText().split(QLatin1Char('\n'));
        EXPECT_TRUE(notes.contains(QString::fromUtf8(c.noted))) << notes.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(notes.join(QLatin1Char('\n')).contains(QStringLiteral("earlier")));
    }
}

// Folders chosen one after another, with sub-folders and same-named texts in different folders:
// every hit once, as many as the texts hold.
TEST_F(MainWindowTest, TextsOfSeveralFoldersGiveEachHitOnce) {
    TTempFolder corpus("phrasel_folders");
    const fs::path root = corpus.Path();
    SpitFile(root / "news" / "1990s" / "article_1.txt", "Time flies. Another time, then no time.\n");
    SpitFile(root / "news" / "2010s" / "article_1.txt", "Once upon a time.\n");
    SpitFile(root / "news" / "2010s" / "article_2.txt", "Time and time again.\n");
    SpitFile(root / "fiction" / "story.txt", "It was time to go; times change.\n");
    SpitFile(root / "letters" / "a" / "b" / "letter.txt", "Dear friend, what a time.\n");
    const std::map<std::string, int32_t> expected = {
        {"news/1990s/article_1.txt", 3}, {"news/2010s/article_1.txt", 1}, {"news/2010s/article_2.txt", 2},
        {"fiction/story.txt", 1},        {"letters/a/b/letter.txt", 1}};

    const auto choose = [&] {
        int32_t added = 0;
        for (const char* folder : {"fiction", "letters", "news"})
            added += window->ChooseTextsOfFolder(UnicodeFromPath(root / folder));
        return added;
    };
    // Other tests of this program chose texts of their own: the set starts empty here.
    window->ChosenTexts().ClearThem();
    EXPECT_EQ(choose(), 5);
    // The next window starts with the texts chosen before; choosing the same folders again adds
    // no copy of them.
    window.reset();
    window = std::make_unique<TFormPhrasel>();
    window->show();
    QApplication::processEvents();
    choose();
    EXPECT_EQ(window->ChosenTexts().FileCount(), 5);
    ASSERT_TRUE(window->RunConcordance({u"time"}));
    QApplication::processEvents();

    std::map<std::string, int32_t> found;
    std::set<std::pair<int32_t, uint32_t>> places;
    const int32_t lines = Doc().ConcordanceList().Count();
    for (int32_t i = 0; i < lines; ++i) {
        const auto& line = *Doc().ConcordanceList().Line(i);
        EXPECT_TRUE(places.emplace(line.data().filename_num, line.data().byte_position).second)
            << "line " << i << " repeats a hit";
        const fs::path text = PathFromUnicode(Doc().SourceFileName(line.data().filename_num));
        ++found[fs::relative(text, root).generic_string()];
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(lines, 8);
}

// The match command of a grid loads the match list the settings name on first use and marks the
// rows it holds at once; a list that cannot be read is named in a message.
TEST_F(MainWindowTest, TheMatchCommandLoadsTheMatchListAndMarksItsWords) {
    TTempFolder folder("phrasel_match");
    const fs::path list = folder.Path() / "match list.txt";
    SpitFile(list, "the\nof\n");
    const auto set = [](std::string_view key, UnicodeStringView value) {
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("tool 1", key, value));
    };
    set("match_list_wanted", u"true");
    set("match_list_file", UnicodeFromPath(folder.Path() / "missing.txt"));
    set("match_basis", u"0");
    set("match_action", u"0");
    Global_stopLemmaMatchLoaded()[lmsMatchList] = false;
    RunTime();
    window->Pager().setCurrentIndex(kPageCollocates);
    QApplication::processEvents();
    TQBAdvStringGrid& grid = window->GridOf(kPageCollocates);
    ASSERT_EQ(grid.CurrentQBList(), Doc().CollocateList());
    ASSERT_TRUE(grid.On_Match);
    const auto notes_with = [this](UnicodeStringView text) {
        int32_t n = 0;
        for (int32_t i = 0; i < Doc().MainNotes().Count(); ++i)
            if (Doc().MainNotes().Strings(i).find(text) != UnicodeString::npos)
                ++n;
        return n;
    };
    const UnicodeString found = Format(_QBNmanyMatchListItemsFound, {int64_t{2}});

    dialogs->Asked.clear();
    grid.On_Match(grid);
    ASSERT_FALSE(dialogs->Asked.empty());
    EXPECT_NE(dialogs->Asked.front().Request.Text.find(u"missing.txt"), UnicodeString::npos);
    EXPECT_EQ(notes_with(found), 0);

    set("match_list_file", UnicodeFromPath(list));
    grid.On_Match(grid);
    EXPECT_TRUE(Global_stopLemmaMatchLoaded()[lmsMatchList]);
    EXPECT_EQ(notes_with(found), 1);
    set("match_list_wanted", u"false");
    Global_stopLemmaMatchLoaded()[lmsMatchList] = false;
}

// Each result grid's export and print preview commands reach a window: the export writes the
// lines the grid shows, the preview shows a page.
TEST_F(MainWindowTest, TheGridsExportAndPreviewCommandsReachTheirWindows) {
    RunTime();
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    TTempFolder folder("phrasel_export");
    session_steps::TAnsweredSaveAs save_as;
    save_as.file = UnicodeFromPath(folder.Path() / "time lines.txt");
    window->GridOutputs().SetSaveAsPort(&save_as);
    // Menu commands reach the grid as queued messages.
    window->HandleMenuCommand(2);
    QApplication::processEvents();
    window->GridOutputs().SetSaveAsPort(nullptr);
    EXPECT_EQ(save_as.shown, 1);
    const std::string exported = SlurpFile(folder.Path() / "time lines.txt");
    int32_t lines_with_time = 0;
    const std::string utf16("t\0i\0m\0e\0", 8);
    for (size_t at = 0; (at = exported.find(utf16, at)) != std::string::npos; ++at)
        ++lines_with_time;
    for (size_t at = 0; (at = exported.find("time", at)) != std::string::npos; ++at)
        ++lines_with_time;
    EXPECT_GE(lines_with_time, Doc().ConcordanceList().Count()) << exported.size() << " bytes";

    for (int32_t page = kPageConcordance; page < kResultGridCount; ++page)
        EXPECT_NE(window->GridOutputs().PrintOutputOf(window->GridOf(page)), nullptr) << page;
    window->HandleMenuCommand(5);
    QApplication::processEvents();
    TGridPrintOutput* output = window->GridOutputs().PrintOutputOf(grid);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(output->PreviewForm(), nullptr);
    EXPECT_TRUE(output->PreviewForm()->isVisible());
    output->PreviewForm()->close();
}

// File > Save writes the document to its file again; the last-file item opens it after a close;
// the displacement commands move the lines and put them back in the centre.
TEST_F(MainWindowTest, SaveTheLastFileItemAndTheDisplacementCommandsActFromTheMenu) {
    RunTime();
    const int32_t lines = Doc().ConcordanceList().Count();
    const fs::path saved = fs::path(UnicodeToUTF8(TempFolder())) / "main-window-menu-save.cnc";
    ASSERT_TRUE(window->Files().F2SaveFilenameAlreadyKnown(window->ConcordanceGrid(), UnicodeFromPath(saved)));
    std::error_code ec;
    fs::remove(saved, ec);
    window->HandleMenuCommand(1);
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(saved)) << "Save wrote nothing";

    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    window->HandleMenuCommand(183);
    window->HandleMenuCommand(183);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), 2);
    window->HandleMenuCommand(182);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), 1);
    window->HandleMenuCommand(197);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), 0);

    window->CloseData(true);
    ASSERT_EQ(window->Document(), nullptr);
    window->HandleMenuCommand(161);
    QApplication::processEvents();
    ASSERT_NE(window->Document(), nullptr);
    EXPECT_EQ(Doc().ConcordanceList().Count(), lines);
    fs::remove(saved, ec);
}

// Deleting a line and undoing it from the menu keeps the line column wide enough to read.
TEST_F(MainWindowTest, TheLineColumnStaysWideAfterADeleteAndAnUndo) {
    RunTime();
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    const int32_t wide = window->centralWidget()->width() * 2 / 5 - 5;
    for (int32_t command : {12, 82}) {
        window->HandleMenuCommand(command);
        QApplication::processEvents();
        EXPECT_GE(grid.ColWidths(1), wide) << "after command " << command;
    }
}

// Turning to another page and back leaves the concordance on the line the user chose, so that the
// source text shown afterwards is that line's.
TEST_F(MainWindowTest, APageChangeKeepsTheConcordancesCurrentLine) {
    RunTime();
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    grid.SelectCell(1, 3);
    const int32_t line = grid.RowToQBBaseListRow();
    for (int32_t page : {kPageCollocates, kPageSourceText, kPageConcordance}) {
        window->Pager().setCurrentIndex(page);
        QApplication::processEvents();
    }
    EXPECT_EQ(grid.RowToQBBaseListRow(), line);
}

// The display commands of the window's own table: padding follows its check mark, sentence only
// and tag string only flip their display bits and check marks, and inserting tags without a tag
// file says that one is needed.
TEST_F(MainWindowTest, PaddingSentenceOnlyTagStringOnlyAndInsertTagsActFromTheMenu) {
    RunTime();
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    // The menu turns the check mark over; the document and the grid follow it.
    for (int32_t i = 0; i < 2; ++i) {
        const bool before = GetMenuItemChecked(87);
        window->HandleMenuCommand(87);
        EXPECT_NE(GetMenuItemChecked(87), before);
        EXPECT_EQ(Doc().SWPadded(), !before);
        EXPECT_EQ(grid._PaddingSearchWord, !before);
    }
    for (const auto& [command, bit] : {std::pair{101, 3}, std::pair{112, 4}}) {
        const bool before = (Doc().Settings().display_options() >> bit) & 1;
        window->HandleMenuCommand(command);
        EXPECT_NE(((Doc().Settings().display_options() >> bit) & 1) != 0, before) << command;
        EXPECT_EQ(GetMenuItemChecked(command), !before) << command;
        window->HandleMenuCommand(command);
        EXPECT_EQ(((Doc().Settings().display_options() >> bit) & 1) != 0, before) << command;
    }
    dialogs->Asked.clear();
    window->HandleMenuCommand(73);
    ASSERT_FALSE(dialogs->Asked.empty());
    EXPECT_EQ(dialogs->Asked.back().Request.Text, UnicodeString(_QBPleaseLoadTagFile));
}

TEST_F(MainWindowTest, TheColourCategoriseCommandOpensTheColourCategoriesWindowOnceAndClosingForgetsTheList) {
    RunTime();
    TQBAdvStringGrid& grid = window->GridWidget(kPageConcordance).Grid();
    ASSERT_TRUE(grid.On_ColourCategorise);
    grid.On_ColourCategorise(grid);
    const auto forms = window->findChildren<TFormColourCategories*>();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms.front()->isVisible());
    // A second command shows the same window.
    grid.On_ColourCategorise(grid);
    EXPECT_EQ(window->findChildren<TFormColourCategories*>().size(), 1);
    // Closing the data leaves the window without a list: Find then colours nothing.
    window->CloseData(true);
    EXPECT_EQ(window->Document(), nullptr);
    forms.front()->close();
}

TEST_F(MainWindowTest, ARunThatFindsNothingSaysSo) {
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    EXPECT_FALSE(window->RunConcordance({u"xylophonic"}));
    ASSERT_FALSE(dialogs->Asked.empty());
    EXPECT_EQ(dialogs->Asked.back().Request.Text, UnicodeString(_QBNoConcordanceEntriesFound));
}

TEST_F(MainWindowTest, EscapeDuringARunEndsItWithTheLinesFoundSoFar) {
    ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    // Every text is read on this thread, so that the run yields between its hits.
    SetRunThreads(1);
    QLabel* count = window->StatusBarWidget().PanelLabel(kPanelThisPercent);
    ASSERT_NE(count, nullptr);
    int32_t shown = -1;
    bool pressed = false;
    bool guard_held = false;
    // At each yield of the run the sample-line timer ticks; once the status bar shows the lines
    // so far, the user presses Escape.
    SetYieldHook([&] {
        if (!window->Runs().Running() || pressed)
            return;
        window->Runs().Timer1Timer();
        const UnicodeString text = FromQString(count->text());
        for (int32_t n = 1; n < 5; ++n)
            if (text == Format(_QBNEntries, {static_cast<int64_t>(n)}))
                shown = n;
        if (shown < 1)
            return;
        guard_held = window->HandleMenuCommand(3).outcome == TCommandOutcome::Refused;
        pressed = true;
        QTest::keyClick(window.get(), Qt::Key_Escape);
    });
    const bool ok = window->RunConcordance({u"time"});
    SetYieldHook({});
    SetRunThreads(0);
    ASSERT_TRUE(pressed) << "the run showed no lines before it ended";
    EXPECT_TRUE(guard_held) << "another command got through during the run";
    EXPECT_TRUE(ok);
    ASSERT_NE(window->Document(), nullptr);
    const int32_t lines = Doc().ConcordanceList().Count();
    EXPECT_GE(lines, shown);
    EXPECT_LT(lines, 5) << "the run went on after Escape";
    EXPECT_EQ(window->GridOf(kPageConcordance).CurrentQBList(), &Doc().ConcordanceList());
    EXPECT_EQ(window->Runs().TimerInterval(), 0);
    EXPECT_EQ(panic_mode(), 0);
    // After the run Escape stops nothing.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(panic_mode(), 0);
}

// The offscreen platform cannot give an open popup the keyboard and says so; any other message
// still goes to the handler that fails the test.
QtMessageHandler gOuterHandler = nullptr;
void AllowPopupKeyboardGrab(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support grabbing the keyboard")))
        return;
    gOuterHandler(type, context, message);
}

TEST_F(MainWindowTest, TheStatusBarsPopupSetsTheKeyModeOfTheCurrentGrid) {
    RunTime();
    gOuterHandler = qInstallMessageHandler(AllowPopupKeyboardGrab);
    TWindowPopupMenus& menus = window->SmallHandlers().PopupMenus();
    TPopupMenu& popup = window->StatusBarPopup();
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    struct TCase {
        TMenuItem* item;
        TKeyPressMode expected;
    };
    const TCase cases[] = {
        {menus.ElMenuItem1, TKeyPressMode::kpmEditing},
        {menus.ElMenuItem3, TKeyPressMode::kpmTypeIn},
        {menus.ElMenuItem2, TKeyPressMode::kpmCategories},
        {menus.ElMenuItem1, TKeyPressMode::kpmEditing},
    };
    QWidget& bar = window->StatusBarWidget();
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.item->Caption));
        // A right click on the status bar opens its popup.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, bar.height() / 2),
                                bar.mapToGlobal(QPoint(20, bar.height() / 2)));
        QApplication::sendEvent(&bar, &click);
        QApplication::processEvents();
        ASSERT_TRUE(popup.isVisible());
        QAction* action = popup.ActionOfItem(*c.item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        popup.close();
        EXPECT_EQ(grid.KeyPressMode(), c.expected);
    }
    qInstallMessageHandler(gOuterHandler);
}

TEST_F(MainWindowTest, TheToolBarsCloseButtonHidesIt) {
    QToolBar* bar = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    ASSERT_NE(bar, nullptr);
    QAction* close = bar->findChild<QAction*>(QStringLiteral("toolBarClose"));
    if (!close)
        for (QAction* action : bar->actions())
            if (action->objectName() == QStringLiteral("toolBarClose"))
                close = action;
    ASSERT_NE(close, nullptr);
    bar->setVisible(true);
    close->trigger();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(window->SmallHandlers().IIsToolbarShowing(window->GridOf(kPageConcordance)));
}

TEST_F(MainWindowTest, AHintOverAStatusPanelShowsItsText) {
    RunTime();
    QLabel* count = window->StatusBarWidget().PanelLabel(kPanelThisPercent);
    ASSERT_NE(count, nullptr);
    const QPoint middle(count->width() / 2, count->height() / 2);
    QHelpEvent ask(QEvent::ToolTip, middle, count->mapToGlobal(middle));
    QApplication::sendEvent(count, &ask);
    EXPECT_EQ(FromQString(QToolTip::text()), Format(_QBNEntries, {static_cast<int64_t>(5)}));
    QToolTip::hideText();
}

TEST_F(MainWindowTest, TheSaveQuestionOnEveryPage) {
    RunTime();
    const fs::path saved = fs::path(UnicodeToUTF8(TempFolder())) / "main-window-save.cnc";
    ASSERT_TRUE(window->Files().F2SaveFilenameAlreadyKnown(window->ConcordanceGrid(), UnicodeFromPath(saved)));
    ASSERT_EQ(StoredFileRec().filename, UnicodeFromPath(saved));
    struct TCase {
        TModalResult answer;
        bool save_fails;
        int32_t expected;
    };
    const TCase cases[] = {
        {TModalResult::No, false, kSaveGoOn},
        {TModalResult::Cancel, false, kSaveCancelled},
        {TModalResult::Yes, false, kSaveGoOn},
        {TModalResult::Yes, true, kSaveFailed},
    };
    for (int32_t page = 0; page < kMainPageCount; ++page) {
        window->Pager().setCurrentIndex(page);
        QApplication::processEvents();
        for (const TCase& c : cases) {
            SCOPED_TRACE("page " + std::to_string(page) + ", answer " + std::to_string(static_cast<int>(c.answer)));
            const UnicodeString good_name = UnicodeFromPath(saved);
            if (c.save_fails)
                StoredFileRec().filename = u"/nonexistent-folder-of-phrasel/x.cnc";
            const std::string note = "note of page " + std::to_string(page) + " " +
                                     std::to_string(static_cast<int>(c.answer));
            window->NotesMemo().setPlainText(QString::fromStdString(note));
            window->SetNotesModified(true);
            const std::string before = ReadBytes(saved);
            dialogs->Answers.push_back(c.answer);
            EXPECT_EQ(window->AskWhetherToSave(), c.expected);
            const bool wrote = ReadBytes(saved) != before;
            EXPECT_EQ(wrote, c.answer == TModalResult::Yes && !c.save_fails);
            StoredFileRec().filename = good_name;
        }
    }
    // Nothing changed: no question at all.
    window->SetNotesModified(false);
    const size_t asked = dialogs->Asked.size();
    EXPECT_EQ(window->AskWhetherToSave(), kSaveGoOn);
    EXPECT_EQ(dialogs->Asked.size(), asked);
    std::error_code ec;
    fs::remove(saved, ec);
}

TEST_F(MainWindowTest, CloseDataKeepsOrClearsTheRecord) {
    RunTime();
    const fs::path saved = fs::path(UnicodeToUTF8(TempFolder())) / "main-window-close.cnc";
    ASSERT_TRUE(window->Files().F2SaveFilenameAlreadyKnown(window->ConcordanceGrid(), UnicodeFromPath(saved)));
    window->CloseData(false);
    EXPECT_EQ(window->Document(), nullptr);
    EXPECT_EQ(StoredFileRec().filename, UnicodeFromPath(saved));
    EXPECT_EQ(window->GridOf(kPageConcordance).CurrentQBList(), nullptr) << "no grid shows a freed list";

    ASSERT_TRUE(window->Files().OpenNamedFile(UnicodeFromPath(saved)));
    ASSERT_NE(window->Document(), nullptr);
    EXPECT_EQ(Doc().ConcordanceList().Count(), 5);
    window->CloseData(true);
    EXPECT_EQ(window->Document(), nullptr);
    EXPECT_TRUE(StoredFileRec().filename.empty());
    // Cleared to "no list" (25), not to 0, which would name a word list.
    EXPECT_EQ(StoredFileRec().list_type, kNoListType);
    window->RefreshToolState(false);
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("toolNamePanel"))->isVisible());
    std::error_code ec;
    fs::remove(saved, ec);
}

TEST_F(MainWindowTest, APageChangeComputesTheMissingListsOnce) {
    RunTime();
    // A run computes the derived lists itself; an opened file brings only what it saved.
    const fs::path saved = fs::path(UnicodeToUTF8(TempFolder())) / "main-window-pages.cnc";
    ASSERT_TRUE(window->Files().F2SaveFilenameAlreadyKnown(window->ConcordanceGrid(), UnicodeFromPath(saved)));
    ASSERT_TRUE(window->Files().OpenNamedFile(UnicodeFromPath(saved)));
    const bool all_there = Doc().CollocatesComputed() && Doc().PatternsComputed() && Doc().PlotComputed() &&
                           Doc().ClustersComputed() && Doc().TimeLineComputed();
    const int32_t before = window->MissingListsComputed();
    window->Pager().setCurrentIndex(kPageFilenames);
    QApplication::processEvents();
    EXPECT_EQ(window->MissingListsComputed(), before) << "the file list needs no derived list";
    window->Pager().setCurrentIndex(kPageClusters);
    QApplication::processEvents();
    const int32_t after_first = window->MissingListsComputed();
    if (!all_there) {
        EXPECT_GT(after_first, before);
    }
    EXPECT_TRUE(Doc().CollocatesComputed());
    EXPECT_TRUE(Doc().ClustersComputed());
    EXPECT_EQ(window->GridOf(kPageClusters).CurrentQBList(), Doc().ClusterList());
    // Each list was computed once: other pages find them there. (A timeline whose switch is off
    // stays missing and is tried again.)
    const int32_t timeline_missing = Doc().TimeLineComputed() ? 0 : 1;
    window->Pager().setCurrentIndex(kPageCollocates);
    QApplication::processEvents();
    window->Pager().setCurrentIndex(kPagePatterns);
    QApplication::processEvents();
    EXPECT_EQ(window->MissingListsComputed(), after_first + 2 * timeline_missing);
    EXPECT_EQ(window->GridOf(kPageCollocates).CurrentQBList(), Doc().CollocateList());
    std::error_code ec;
    fs::remove(saved, ec);
}


TEST_F(MainWindowTest, SortingTheSourceFilesKeepsEveryLinesTextThroughASaveAndReopen) {
    RunTime();
    const auto line_texts = [this] {
        std::vector<UnicodeString> texts;
        for (int32_t i = 0; i < Doc().ConcordanceList().Count(); ++i)
            texts.push_back(Doc().SourceFileName(Doc().ConcordanceList().Line(i)->data().filename_num));
        return texts;
    };
    const std::vector<UnicodeString> before = line_texts();
    ASSERT_GE(Doc().Filenames().Count(), 2);
    window->Pager().setCurrentIndex(kPageFilenames);
    QApplication::processEvents();
    TQBAdvStringGrid& grid = window->GridOf(kPageFilenames);
    ASSERT_EQ(grid.CurrentQBList(), &Doc().Filenames());
    // By file name one way and then the other: one of the two orders is not the run's.
    grid.SortByColumn(1);
    grid.SortByColumn(1);
    EXPECT_EQ(line_texts(), before);

    const fs::path saved = fs::path(UnicodeToUTF8(TempFolder())) / "main-window-sorted.cnc";
    ASSERT_TRUE(window->Files().F2SaveFilenameAlreadyKnown(&grid, UnicodeFromPath(saved)));
    ASSERT_TRUE(window->Files().OpenNamedFile(UnicodeFromPath(saved)));
    EXPECT_EQ(line_texts(), before);
    std::error_code ec;
    fs::remove(saved, ec);
}


// Saves a concordance of "time" over the corpus to a file, with a window of its own.
fs::path SavedConcordance(const std::string& name) {
    TFormPhrasel maker;
    EXPECT_GT(maker.ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
    EXPECT_TRUE(maker.RunConcordance({u"time"}));
    const fs::path saved = fs::path(UnicodeToUTF8(TempFolder())) / name;
    EXPECT_TRUE(maker.Files().F2SaveFilenameAlreadyKnown(maker.ConcordanceGrid(), UnicodeFromPath(saved)));
    maker.Files().CloseData(true);
    return saved;
}

// Lets the event loop reach the window's first idle moments.
void RunIdleMoments(TFormPhrasel& w) {
    for (int i = 0; i < 5 && w.Idle().AtStart(); ++i)
        QTest::qWait(20);
}

TEST_F(MainWindowTest, TheFirstIdleMomentOpensAResultFileNamedOnTheCommandLine) {
    const fs::path saved = SavedConcordance("main-window-command-line.cnc");
    struct TCase {
        const char* name;
        std::vector<UnicodeString> parameters;
        bool opened;
    };
    const TCase cases[] = {
        {"the result file", {UnicodeFromPath(saved)}, true},
        {"a file that is not there", {UnicodeFromPath(saved) + u".gone"}, false},
        {"no parameters", {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFormPhrasel started(c.parameters);
        started.show();
        RunIdleMoments(started);
        EXPECT_FALSE(started.Idle().AtStart());
        EXPECT_EQ(started.Document() != nullptr, c.opened);
        if (c.opened) {
            EXPECT_EQ(started.Document()->ConcordanceList().Count(), 5);
            EXPECT_EQ(StoredFileRec().filename, UnicodeFromPath(saved));
            EXPECT_EQ(started.GridOf(kPageConcordance).CurrentQBList(), &started.Document()->ConcordanceList());
        }
        started.Files().CloseData(true);
    }
    std::error_code ec;
    fs::remove(saved, ec);
}

// Logging asked for on the command line holds over runs: each run re-reads the tag settings, and
// once turned the switch off and sent the log to the settings' file.
TEST_F(MainWindowTest, LoggingAskedForOnTheCommandLineHoldsOverRuns) {
    const bool was_on = LoggingIsOn();
    const UnicodeString was_log = LogFilename();
    TTempFolder folder("phrasel_command_line_log");
    const fs::path log = folder.Path() / "session.log";
    {
        TFormPhrasel started({u"/log:" + UnicodeFromPath(log)});
        started.show();
        RunIdleMoments(started);
        ASSERT_TRUE(LoggingIsOn());
        ASSERT_GT(started.ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            // The first run's lines are not saved.
            if (run > 1)
                dialogs->Answers.push_back(TModalResult::No);
            ASSERT_TRUE(started.RunConcordance({u"time"})) << Asked();
            QApplication::processEvents();
            EXPECT_TRUE(LoggingIsOn());
            EXPECT_EQ(LogFilename(), UnicodeFromPath(log));
        }
        started.Files().CloseData(true);
    }
    // The second run closed the first one's lines while logging.
    EXPECT_NE(ReadBytes(log).find("Closing concordance data"), std::string::npos) << ReadBytes(log);
    SetLoggingOn(was_on);
    SetLogFilename(was_log);
}

// The window with its drop handler in reach: the test hands it the drop as Qt would.
class TDroppableWindow : public TFormPhrasel {
public:
    using TFormPhrasel::dropEvent;
};

TEST_F(MainWindowTest, DroppedTextsAreChosenAndADroppedResultFileOpens) {
    const fs::path saved = SavedConcordance("main-window-drop.cnc");
    TDroppableWindow target;
    target.show();
    const auto drop = [&target](const std::vector<fs::path>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p.string())));
        data.setUrls(urls);
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        target.dropEvent(&event);
    };
    target.ChosenTexts().ClearThem();
    drop({kCorpus / "a.txt", kCorpus / "notes.md"});
    EXPECT_EQ(target.ChosenTexts().FileCount(), 1) << "a text is chosen, any other file is not";
    drop({kCorpus / "more"});
    EXPECT_EQ(target.ChosenTexts().FileCount(), 3) << "a folder gives its texts";
    EXPECT_EQ(target.Document(), nullptr);
    drop({saved});
    ASSERT_NE(target.Document(), nullptr);
    EXPECT_EQ(target.Document()->ConcordanceList().Count(), 5);
    target.Files().CloseData(true);
    std::error_code ec;
    fs::remove(saved, ec);
}

TEST_F(MainWindowTest, TheWindowKeepsItsSizeAndPlace) {
    window->setGeometry(QRect(40, 60, 820, 520));
    QApplication::processEvents();
    const QRect kept = window->geometry();
    EXPECT_TRUE(window->close());
    TFormPhrasel again;
    EXPECT_EQ(again.geometry().size(), kept.size());
    EXPECT_EQ(again.geometry().topLeft(), kept.topLeft());
}

} // namespace
} // namespace phrasel::testing_support
