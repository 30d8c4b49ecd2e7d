// The real main window, offscreen, after a concordance of "time" over the small corpus: the
// collocates computed again from the menu with the horizons of the settings, the association of
// the collocates against a word-list file the test saves, and a collocate highlighted in the
// concordance (the lines holding it first, coloured where the grid draws them); the tool bar's
// type-in box finding a row and closing the tool bar on Enter; the tag-hiding commands and the
// tool bar's buttons for them; the status bar after a sort and on a page of one entry.

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "tests/app/main_window_fixture.h"

#include "documents/stored_file_rec.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "shell/derived_list_commands.h"
#include "shell/display_handlers.h"
#include "shell/main_window_start_up.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "text/chosen_texts.h"
#include "ui/grid_widget.h"
#include "ui/qt_strings.h"
#include "ui/status_bar.h"
#include "ui/status_panels.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(PHRASEL_FIXTURES_DIR) / "driver" / "corpus";

// Clicks OK of the program's dialog of that name as soon as it shows (its own event loop runs).
void ClickOkWhenShown(TFormPhrasel& window, const QString& name) {
    QTimer::singleShot(0, &window, [&window, name] {
        QWidget* dialog = window.findChild<QWidget*>(name);
        if (!dialog || !dialog->isVisible()) {
            ClickOkWhenShown(window, name);
            return;
        }
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            box->button(QDialogButtonBox::Ok)->click();
    });
}

class MainWindowDerivedTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_GT(window->ChooseTextsOfFolder(UnicodeFromPath(kCorpus)), 0);
        ASSERT_TRUE(window->RunConcordance({u"time"}));
        QApplication::processEvents();
        ASSERT_NE(window->Document(), nullptr);
    }
    // A menu command on the page, as the menu gives it (the grid takes it once the event loop runs).
    void MenuCommandOnPage(int32_t page, int32_t command) {
        window->Pager().setCurrentIndex(page);
        QApplication::processEvents();
        window->HandleMenuCommand(command);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    T_WholePhraselHolder& Doc() { return *window->Document(); }
    int32_t CollocateRow(UnicodeStringView w) {
        TCollocateList& list = *Doc().CollocateList();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (WinUpperCased(list.LCID(), list.Collocate(i)->data.w) == WinUpperCased(list.LCID(), w))
                return i;
        return -1;
    }

    TTempFolder temp{"phrasel_derived_window"};
};

TEST_F(MainWindowDerivedTest, TheCollocatesMenuCommandComputesThemAgainWithTheHorizonsOfTheSettings) {
    ASSERT_NE(Doc().CollocateList(), nullptr);
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.SetCollocateHorizons(0, 2);
    settings.SetCollocateHorizons(1, 3);
    SetConcSaveRec(settings);
    MenuCommandOnPage(kPageCollocates, 34);
    EXPECT_EQ(Doc().Settings().CollocateHorizons(0), 2);
    EXPECT_EQ(Doc().Settings().CollocateHorizons(1), 3);
    TCollocateList& list = *Doc().CollocateList();
    ASSERT_GT(list.Count(), 0);
    // L2 .. R3 with the node between.
    EXPECT_EQ(list.Collocate(0)->data.freqs.size(), 6u);
    EXPECT_EQ(window->GridOf(kPageCollocates).CurrentQBList(), &list);
    EXPECT_EQ(window->Pager().currentIndex(), kPageCollocates);
}

TEST_F(MainWindowDerivedTest, AssociationReadsAWordListFileAndFillsTheCollocatesRelation) {
    // The word list of the corpus, as the word-list tool would save it.
    auto wordlist = NewWordlistDocument();
    wordlist->Words().SetUnicode(true);
    AddRows(wordlist->Words(), {{u"time", 5, 2}, {u"the", 9, 3}, {u"a", 6, 2}, {u"is", 3, 2}, {u"flies", 1, 1},
                                {u"there", 2, 1}, {u"was", 2, 1}, {u"clock", 1, 1}});
    AddTexts(wordlist->StatsList(), {{u"a.txt", 40}, {u"b.txt", 30}, {u"c.txt", 30}});
    const UnicodeString file = UnicodeFromPath(temp.Path() / "corpus.lst");
    ASSERT_TRUE(wordlist->SaveToFile(file, 20, 100)) << UnicodeToUTF8(wordlist->LastError());
    SetKeywordsSettingsReferenceCorpus(file);

    window->Pager().setCurrentIndex(kPageCollocates);
    QApplication::processEvents();
    ClickOkWhenShown(*window, QStringLiteral("FormCheckFilename"));
    window->DerivedListCommands().CComputeRelationships(window->GridOf(kPageCollocates));
    QApplication::processEvents();

    EXPECT_TRUE(Doc().CollocateAssociationsComputed()) << UnicodeToUTF8(Doc().LastError());
    // A word of the list has a relation value.
    const int32_t the = CollocateRow(u"the");
    ASSERT_GE(the, 0);
    EXPECT_NE(Doc().CollocateList()->Collocate(the)->data.association, 0.0f);
}

TEST_F(MainWindowDerivedTest, AssociationWithAWordListThatIsNotThereComputesNothing) {
    SetKeywordsSettingsReferenceCorpus(UnicodeFromPath(temp.Path() / "missing.lst"));
    window->Pager().setCurrentIndex(kPageCollocates);
    QApplication::processEvents();
    ClickOkWhenShown(*window, QStringLiteral("FormCheckFilename"));
    window->DerivedListCommands().CComputeRelationships(window->GridOf(kPageCollocates));
    QApplication::processEvents();
    EXPECT_FALSE(Doc().CollocateAssociationsComputed());
    ASSERT_FALSE(dialogs->Asked.empty());
    EXPECT_NE(dialogs->Asked.back().Request.Text.find(u"missing.lst"), UnicodeString::npos);
}

TEST_F(MainWindowDerivedTest, AHighlightedCollocateLeadsTheConcordanceAndIsColouredInItsLines) {
    TQBAdvStringGrid& collocates = window->GridOf(kPageCollocates);
    window->Pager().setCurrentIndex(kPageCollocates);
    QApplication::processEvents();
    const int32_t the = CollocateRow(u"the");
    ASSERT_GE(the, 0);
    collocates.SetCurrentCell(6, collocates.GridRowOfDataRow(the + 1));
    dialogs->Answers.push_back(TModalResult::Yes);
    MenuCommandOnPage(kPageCollocates, 150);

    TConcordanceList& lines = Doc().ConcordanceList();
    ASSERT_TRUE(lines.HighlightRec.active);
    EXPECT_EQ(lines.HighlightRec.w, u"THE");
    EXPECT_EQ(window->Pager().currentIndex(), kPageConcordance);
    ASSERT_GT(lines.GetHighlightNumber(0), 0) << "a line holding the collocate comes first";
    // The grid draws the first line with the collocate's look.
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    const drawgrid_data_rec d = grid.GetADrawgridDataRec(1, 1, false);
    ASSERT_NE(d.extra_fonts, nullptr);
    bool coloured = false;
    for (int32_t i = 0; i < d.extra_fonts->Count(); ++i) {
        const TExtraFontRec& run = d.extra_fonts->Items(i);
        const UnicodeString word =
            d.kwic_line.substr(static_cast<size_t>(run.start_position - 1),
                               static_cast<size_t>(run.end_position - run.start_position + 1));
        if (word == u"the" || word == u"The")
            coloured = run.text_colour == DefaultLineLooks().colours[3];
    }
    EXPECT_TRUE(coloured) << UnicodeToUTF8(d.kwic_line);
    // The status bar shows the lines and the row again, not the sort's "0%".
    const TStatusPanels& panels = window->StatusBarWidget().Panels();
    EXPECT_EQ(panels.Panel(kPanelThisPercent).Text, EntriesText(lines.Count()))
        << UnicodeToUTF8(panels.Panel(kPanelThisPercent).Text);
    EXPECT_EQ(panels.Panel(kPanelOverallPercent).Text.rfind(u"Row ", 0), 0u);
    // A line without the collocate keeps the node in the node's colour.
    int32_t without = -1;
    for (int32_t i = 0; i < lines.Count() && without < 0; ++i)
        if (lines.GetHighlightNumber(i) == 0)
            without = i;
    ASSERT_GE(without, 0) << "\"at time of day\" holds no \"the\"";
    const drawgrid_data_rec plain = grid.GetADrawgridDataRec(1, without + 1, false);
    ASSERT_NE(plain.extra_fonts, nullptr);
    bool node_coloured = false;
    for (int32_t i = 0; i < plain.extra_fonts->Count(); ++i) {
        const TExtraFontRec& run = plain.extra_fonts->Items(i);
        if (run.start_position == plain.midpoint)
            node_coloured = node_coloured || run.text_colour == DefaultLineLooks().colours[3];
    }
    EXPECT_TRUE(node_coloured) << UnicodeToUTF8(plain.kwic_line);
}

TEST_F(MainWindowDerivedTest, TypingInTheToolBarsBoxMovesTheGridToTheWordAndEnterClosesTheToolBar) {
    window->Pager().setCurrentIndex(kPageCollocates);
    QApplication::processEvents();
    const int32_t the = CollocateRow(u"the");
    ASSERT_GE(the, 0);
    QLineEdit* box = window->TypeInEdit();
    ASSERT_NE(box, nullptr);
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    ASSERT_NE(bar, nullptr);
    bar->setVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(box->isVisible()) << "the box is on the tool bar";
    QTest::keyClicks(box, QStringLiteral("the"));
    EXPECT_EQ(window->GridOf(kPageCollocates).RowToQBBaseListRow(), the);
    SetMenuItemChecked(81, false);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(box->text().isEmpty()) << "closing the tool bar empties the box";
}

TEST_F(MainWindowDerivedTest, TheTagHidingCommandsToggleTheDocumentsHiding) {
    const uint8_t hide = Doc().Settings().hide_options();
    const uint8_t display = Doc().Settings().display_options();
    window->HandleMenuCommand(117);
    EXPECT_EQ(Doc().Settings().hide_options(), static_cast<uint8_t>(hide ^ 1));
    window->HandleMenuCommand(100);
    EXPECT_EQ(Doc().Settings().display_options(), static_cast<uint8_t>(display ^ 1));
    window->HandleMenuCommand(117);
    EXPECT_EQ(Doc().Settings().hide_options(), hide);
}

TEST_F(MainWindowDerivedTest, KeysTypedInAGridInItsTypeInModeGoToTheBoxAndFindTheRow) {
    window->Pager().setCurrentIndex(kPageCollocates);
    QApplication::processEvents();
    TGridWidget& widget = window->GridWidget(kPageCollocates);
    // The type-in mode, as the status bar's popup sets it.
    widget.Grid().SetKeyPressMode(TKeyPressMode::kpmTypeIn);
    const int32_t of = CollocateRow(u"of");
    ASSERT_GE(of, 0);
    widget.setFocus();
    QTest::keyClicks(&widget, QStringLiteral("of"));
    QApplication::processEvents();
    EXPECT_EQ(window->TypeInEdit()->text(), QStringLiteral("of"));
    EXPECT_EQ(widget.Grid().RowToQBBaseListRow(), of);
}

TEST_F(MainWindowDerivedTest, TheToolBarsTagHidingButtonsToggleTheHidingAndSayWhatTheyWillDo) {
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    ASSERT_NE(bar, nullptr);
    auto* undefined = window->findChild<QAction*>(QStringLiteral("toolBarUndefinedTags"));
    auto* tagfile = window->findChild<QAction*>(QStringLiteral("toolBarTagfileTags"));
    ASSERT_NE(undefined, nullptr);
    ASSERT_NE(tagfile, nullptr);
    EXPECT_TRUE(bar->actions().contains(undefined) && bar->actions().contains(tagfile)) << "on the tool bar";
    const uint8_t hide = Doc().Settings().hide_options();
    const uint8_t display = Doc().Settings().display_options();
    const auto caption = [](bool hidden, const char* what) {
        return QString::fromUtf8(hidden ? "Show " : "Hide ") + QString::fromUtf8(what);
    };
    EXPECT_EQ(undefined->text(), caption((hide & 1) != 0, "undefined tags"));
    EXPECT_EQ(tagfile->text(), caption((display & 1) != 0, "tag-file tags"));

    undefined->trigger();
    EXPECT_EQ(Doc().Settings().hide_options(), static_cast<uint8_t>(hide ^ 1));
    EXPECT_EQ(undefined->text(), caption((hide & 1) == 0, "undefined tags"));
    EXPECT_EQ(GetMenuItemChecked(117), (hide & 1) == 0) << "the menu item follows";
    tagfile->trigger();
    EXPECT_EQ(Doc().Settings().display_options(), static_cast<uint8_t>(display ^ 1));
    EXPECT_EQ(tagfile->text(), caption((display & 1) == 0, "tag-file tags"));
    // The tool bar rebuilt from the user's buttons keeps them.
    window->Windows().ShowBarsFromMenu(*window);
    QApplication::processEvents();
    EXPECT_TRUE(bar->actions().contains(undefined) && bar->actions().contains(tagfile));
    undefined->trigger();
    EXPECT_EQ(Doc().Settings().hide_options(), hide);
    EXPECT_EQ(undefined->text(), caption((hide & 1) != 0, "undefined tags"));
    EXPECT_TRUE(undefined->isEnabled() && tagfile->isEnabled());
    // With the result closed there is nothing to hide markup in.
    window->CloseData(true);
    window->RefreshToolState(false);
    EXPECT_FALSE(undefined->isEnabled());
    EXPECT_FALSE(tagfile->isEnabled());
}

TEST_F(MainWindowDerivedTest, AfterASortTheStatusBarShowsTheEntriesAndTheRowNotTheSortsProgress) {
    TQBAdvStringGrid& grid = window->GridOf(kPageConcordance);
    const TStatusPanels& panels = window->StatusBarWidget().Panels();
    grid.SetCurrentCell(grid.FixedCols(), grid.GridRowOfDataRow(2));
    // The last column sorts without the sort dialog (the line column opens it).
    ASSERT_GT(grid.ColCount(), 2);
    grid.SortByColumn(grid.ColCount() - 1);
    QApplication::processEvents();
    const UnicodeString entries = Format(_QBNEntries, {static_cast<int64_t>(Doc().ConcordanceList().Count())});
    EXPECT_EQ(panels.Panel(kPanelThisPercent).Text, entries) << UnicodeToUTF8(panels.Panel(kPanelThisPercent).Text);
    EXPECT_EQ(panels.Panel(kPanelOverallPercent).Text.rfind(u"Row ", 0), 0u)
        << UnicodeToUTF8(panels.Panel(kPanelOverallPercent).Text);
}

TEST_F(MainWindowDerivedTest, AChangedPageShowsItsOwnEntriesAndOneEntryIsOneEntry) {
    const TStatusPanels& panels = window->StatusBarWidget().Panels();
    // One search word: the timeline has a single row.
    window->Pager().setCurrentIndex(kPageTimeline);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_NE(Doc().TimeLineList(), nullptr);
    ASSERT_EQ(Doc().TimeLineList()->Count(), 1);
    // The page's own entries and row, not the progress of the lists computed for it.
    EXPECT_EQ(panels.Panel(kPanelThisPercent).Text, u"1 entry");
    // The row of the grid's current line; none is current on a page first shown.
    TQBAdvStringGrid& grid = window->GridOf(kPageTimeline);
    const UnicodeString row = panels.Panel(kPanelOverallPercent).Text;
    if (grid.IsDataRow(grid.Row())) {
        EXPECT_EQ(row, Format(_QBRowNumber, {static_cast<int64_t>(grid.DataRowOfGridRow(grid.Row()))}));
    } else {
        EXPECT_EQ(row, u"") << UnicodeToUTF8(row);
    }
    // Back on the concordance, its own count.
    window->Pager().setCurrentIndex(kPageConcordance);
    QApplication::processEvents();
    EXPECT_EQ(panels.Panel(kPanelThisPercent).Text, EntriesText(Doc().ConcordanceList().Count()));
    // The document's own count of a list's entries says it the same way.
    for (int32_t panel = 0; panel < kStatusPanelCount; ++panel)
        EXPECT_EQ(panels.Panel(panel).Text.find(u"1 entries"), UnicodeString::npos) << panel;
}

} // namespace
} // namespace phrasel::testing_support
