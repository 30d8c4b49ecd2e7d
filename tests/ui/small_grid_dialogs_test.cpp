// The small grid dialogs' windows and the shell routines over a grid: Delete If deletes the rows
// the real search words match and undo brings them back; Change is offered only with a language
// chosen; the lemma-forms window sorts through its own or the given handler, copies and prints;
// the set-column editor's text and colour paths reach the selected rows and the history file.

#include "ui/small_grid_dialog_routines.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "framework/entry_matcher.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "tests/grid/grid_test_support.h"
#include "tests/support/temp_home.h"
#include "text/entry_matcher_impl.h"
#include "ui/qt_strings.h"
#include "ui/set_column_editor.h"
#include "ui/language_change_dialog.h"
#include "ui/delete_if_dialog.h"

namespace phrasel {
namespace {

using testing::TGridTestList;

class SmallGridDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        // Installing hands back the factory in force until now. The empty one is passed just to
        // get hold of it for TearDown; the next call puts the real search-word matcher in place,
        // so the deletion is tested with real matching.
        fFormer = InstallEntryPatternMatcherFactory({});
        InstallSearchWordEntryMatcher();
        // All tests share one set of dialogs. Windows left from an earlier test are freed first,
        // and the history folder is set after that, so the history is kept in the temporary
        // folder.
        FreeSmallGridDialogs();
        SmallGridDialogs().HistoryFolder = UnicodeFromPath(fFolder.Path());
        list.AddWords({u"cat", u"dog", u"cat food", u"bird", u"the cat"});
        grid.MatchGridToListType(0, 0, &list);
    }
    void TearDown() override {
        FreeSmallGridDialogs();
        InstallEntryPatternMatcherFactory(std::move(fFormer));
    }
    std::vector<bool> Deleted() {
        std::vector<bool> flags;
        for (int32_t i = 0; i < list.Count(); ++i)
            flags.push_back(list.GetDeleted(i));
        return flags;
    }

    testing_support::TTempFolder fFolder{"phrasel-small-dialogs"};
    TEntryPatternMatcherFactory fFormer;
    // Declared before the grid that works on it, so the grid is destroyed first. List entries
    // count from 0 and grid rows from 1 below the heading row: grid row 1 is entry 0.
    TGridTestList list{0, 9};
    TQBAdvStringGrid grid;
};

TEST_F(SmallGridDialogsTest, DeleteIfDeletesTheMatchingRowsOfTheChosenColumnAndUndoRestoresThem) {
    // Without a delete handler the command does nothing.
    EXPECT_EQ(DeleteRowsIf(grid), -1);
    // The result -1 says that no deletion was carried out, here for want of a handler and further
    // down because the dialog was closed. Otherwise the result is the number of rows deleted.
    EXPECT_FALSE(SmallGridDialogs().DeleteIf().isVisible());

    // An empty handler is enough: its presence switches the command on, while the routine itself
    // marks the rows in the list.
    grid.On_DeleteOrRestoreRow = [](TQBAdvStringGrid&, bool) {};
    grid.SetCurrentCell(3, 1);
    const int32_t refreshes = grid.RefreshCount();
    std::vector<int32_t> help;
    SmallGridDialogs().DeleteIf().OnHelp = [&](int32_t topic) { help.push_back(topic); };
    // Posted before the call because DeleteRowsIf does not return until the dialog is closed; the
    // lambda runs inside the dialog's own loop.
    QTimer::singleShot(0, [] {
        TFormDeleteIf& dialog = SmallGridDialogs().DeleteIf();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_TRUE(dialog.BtnHelp->isVisible());
        dialog.BtnHelp->click(); // help leaves the dialog open
        EXPECT_EQ(dialog.EditLineContains->text(), QStringLiteral("#"));
        // The current column is chosen; the user picks the words' column instead.
        EXPECT_EQ(dialog.ComboColumn->currentText(), QStringLiteral("col3"));
        // Sends the signal that a pick by hand would send. Setting the index in code would not
        // emit it, and the dialog learns of the choice from it.
        dialog.ComboColumn->activated(0);
        dialog.EditLineContains->setText(QStringLiteral("cat"));
        dialog.BtnOK->click();
    });
    // Of the five entries, "cat", "cat food" and "the cat" match, which are entries 0, 2 and 4, so
    // three rows are deleted.
    EXPECT_EQ(DeleteRowsIf(grid), 3);
    EXPECT_EQ(help, (std::vector<int32_t>{5320}));
    EXPECT_EQ(Deleted(), (std::vector<bool>{true, false, true, false, true}));
    EXPECT_GT(grid.RefreshCount(), refreshes);
    EXPECT_EQ(grid.Cursor(), TGridCursor::crDefault);
    // Undone until nothing is left to undo, so the test does not depend on how many steps the
    // deletion of three rows was recorded in.
    while (list.CanUnDo())
        ASSERT_TRUE(list.Undo());
    EXPECT_EQ(Deleted(), (std::vector<bool>(5, false)));

    // Kept: the text and the column persist; closing the dialog deletes nothing.
    QTimer::singleShot(0, [] {
        TFormDeleteIf& dialog = SmallGridDialogs().DeleteIf();
        EXPECT_EQ(dialog.EditLineContains->text(), QStringLiteral("cat"));
        dialog.close();
    });
    EXPECT_EQ(DeleteRowsIf(grid), -1);
    EXPECT_EQ(Deleted(), (std::vector<bool>(5, false)));
}

TEST_F(SmallGridDialogsTest, ChangeIsOfferedOnlyWithALanguageChosenAndPostsItsIndex) {
    TFormLangChange& dialog = SmallGridDialogs().LangChange();
    std::vector<int32_t> posted;
    dialog.OnChange = [&](int32_t index) { posted.push_back(index); };
    dialog.SetAlternatives(u"English\tFrench\tGerman", u"Polish");
    dialog.SetCurrentLangTo(u"Polish");
    EXPECT_EQ(dialog.EditExisting->text(), QStringLiteral("Polish"));
    EXPECT_TRUE(dialog.EditExisting->isReadOnly());
    EXPECT_EQ(dialog.ComboAlternatives->count(), 3);
    // Index -1 is Qt's value for no selection. The Change button stays off as long as it holds, so
    // no index is posted without a choice.
    EXPECT_EQ(dialog.ComboAlternatives->currentIndex(), -1);
    EXPECT_FALSE(dialog.BtnChange->isEnabled());

    QTimer::singleShot(0, [&] {
        dialog.BtnChange->click(); // disabled: nothing is posted, the dialog stays
        EXPECT_TRUE(dialog.isVisible());
        dialog.ComboAlternatives->activated(2);
        EXPECT_TRUE(dialog.BtnChange->isEnabled());
        dialog.BtnChange->click();
    });
    EXPECT_TRUE(dialog.Execute());
    // The posted index counts from 0 in the tab-separated alternatives, so 2 stands for German.
    EXPECT_EQ(posted, (std::vector<int32_t>{2}));

    // The text settings' language is chosen when it is a favourite.
    textsett_rec32 settings;
    // The settings are read, changed in one field and written back whole, so the rest of them keep
    // their values.
    GetTextSettings(settings);
    settings.Setlanguage_name(u"French");
    SetTextSettings(settings);
    dialog.SetAlternatives(u"English\tFrench");
    EXPECT_EQ(dialog.ComboAlternatives->currentIndex(), 1);
    EXPECT_TRUE(dialog.BtnChange->isEnabled());

    // The routine shows the grid's language; closing answers false and posts nothing.
    fixed_lang_details_rec32 language = grid.Language();
    language.Setlanguage_name(u"Spanish");
    grid.SetLanguage(language);
    // The existing language is checked while the dialog is open, because AskLanguageChange fills
    // it in from the grid as part of the call.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.EditExisting->text(), QStringLiteral("Spanish"));
        dialog.close();
    });
    EXPECT_FALSE(AskLanguageChange(grid));
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(SmallGridDialogsTest, LemmaFormsSortThroughTheirOwnOrTheGivenHandlerCopyAndPrint) {
    const std::vector<UnicodeString> lines = {u"went\t3", u"go\t10", u"gone\t2"};
    ShowLemmaForms(u"Lemma forms of go", {{u"Form", 150}, {u"Frequency", 500}}, lines);
    TFormLemmaShower& window = SmallGridDialogs().LemmaShower();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lemma forms of go"));
    ASSERT_EQ(window.Header->count(), 2);
    EXPECT_EQ(window.Header->sectionSize(0), 150);
    EXPECT_EQ(window.Lines(), lines);
    window.ListBox->HeaderSectionClicked(1); // first click: ascending
    // The column is sorted as text, not by number: "10" comes before "2" and "2" before "3",
    // because characters are compared from the left. The second click on the same header turns the
    // order round.
    EXPECT_EQ(window.Lines(), (std::vector<UnicodeString>{u"go\t10", u"gone\t2", u"went\t3"}));
    window.ListBox->HeaderSectionClicked(1);
    EXPECT_EQ(window.Lines(), (std::vector<UnicodeString>{u"went\t3", u"gone\t2", u"go\t10"}));

    ASSERT_TRUE(window.CopyLines());
    // Copying follows the order on display, not the order the lines were given in. Tabs stay
    // between the columns and each line ends in a line break, the last one included; printing gets
    // the same text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("went\t3\ngone\t2\ngo\t10\n"));
    UnicodeString printed_title, printed_text;
    window.PrintLines(); // no printer installed: nothing happens
    window.OnPrintText = [&](UnicodeStringView title, UnicodeStringView text) {
        // The two views are copied, since the texts behind them need not outlive the call.
        printed_title = UnicodeString(title);
        printed_text = UnicodeString(text);
    };
    window.ActionPrint->trigger();
    EXPECT_EQ(printed_title, u"Lemma forms of go");
    EXPECT_EQ(printed_text, u"went\t3\ngone\t2\ngo\t10\n");

    // The shell's own handler replaces the window's.
    std::vector<std::pair<int32_t, bool>> asked;
    ShowLemmaForms(u"Lemma forms of be", DefaultLemmaFormsHeaders(), {u"was\t1", u"am\t2"},
                   [&](TStyledColumnListbox*, int32_t column, bool ascending) {
                       asked.push_back({column, ascending});
                   });
    EXPECT_EQ(&SmallGridDialogs().LemmaShower(), &window);
    window.ListBox->HeaderSectionClicked(0);
    // The first click on the new list asks for ascending order, although the last sort of the
    // former list was descending.
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
    // The given handler only notes the request, so the unchanged order shows that the window's own
    // sort did not run as well.
    EXPECT_EQ(window.Lines(), (std::vector<UnicodeString>{u"was\t1", u"am\t2"}));
    window.close();
}

TEST_F(SmallGridDialogsTest, TheSetColumnEditorPutsTypedTextsOrDraggedColoursIntoTheSelectedRows) {
    // Written before anything asks for the editor, so the old value is there when the history is
    // read.
    testing_support::SpitFile(fFolder.Path() / "set_history.txt", SetHistoryBytes({u"old value"}));
    // No selected rows: nothing is shown.
    grid.SetSelection(TGridRect{1, 0, 1, 0});
    EXPECT_FALSE(EditSetColumnOfSelectedRows(grid));
    TFormSetColumnEdit& dialog = SmallGridDialogs().SetColumnEdit();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter the set data"));
    ASSERT_EQ(dialog.ComboValue->count(), 1);
    EXPECT_EQ(dialog.ComboValue->itemText(0), QStringLiteral("old value"));

    // The text path, closed with Enter in the combo.
    grid.SetSelection(TGridRect{1, 1, 1, 2});
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(dialog.isVisible());
        dialog.ComboValue->setEditText(QStringLiteral("noun"));
        // The key goes to the combo's inner line edit, where typing takes place; from there Enter
        // has to accept the dialog as OK does.
        QTest::keyClick(dialog.ComboValue->lineEdit(), Qt::Key_Return);
    });
    EXPECT_TRUE(EditSetColumnOfSelectedRows(grid));
    EXPECT_EQ(list.GetACategoryString(0, 7), u"noun");
    EXPECT_EQ(list.GetACategoryString(1, 7), u"noun");
    EXPECT_EQ(list.GetACategoryString(2, 7), u"");
    // The new text goes to the front of the history and the older one moves down behind it.
    EXPECT_EQ(SetHistoryFromBytes(testing_support::SlurpFile(fFolder.Path() / "set_history.txt")),
              (std::vector<UnicodeString>{u"noun", u"old value"}));
    EXPECT_EQ(dialog.ComboValue->count(), 2);

    // The colour path: a colour dragged onto the combo; the texts stay and the history too.
    grid.SetSelection(TGridRect{1, 2, 1, 3});
    const TWebColour orange = WebColours()[2];
    QTimer::singleShot(0, [&] {
        // The argument is an index into WebColours, the same 2 that orange was read from above.
        dialog.DropColour(2);
        EXPECT_TRUE(dialog.Model().ColourChanged);
        dialog.BtnOK->click();
    });
    EXPECT_TRUE(EditSetColumnOfSelectedRows(grid));
    EXPECT_EQ(list.GetACategoryColour(1, 7), static_cast<int32_t>(orange.colour));
    EXPECT_EQ(list.GetACategoryColour(2, 7), static_cast<int32_t>(orange.colour));
    EXPECT_EQ(list.GetACategoryColour(0, 7), 0);
    EXPECT_EQ(list.GetACategoryString(1, 7), u"noun");
    EXPECT_EQ(SetHistoryFromBytes(testing_support::SlurpFile(fFolder.Path() / "set_history.txt")),
              (std::vector<UnicodeString>{u"noun", u"old value"}));

    // Cancel changes nothing; the colour was cleared for this showing.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(dialog.Model().ColourChanged);
        dialog.ComboValue->setEditText(QStringLiteral("verb"));
        dialog.BtnCancel->click();
    });
    EXPECT_FALSE(EditSetColumnOfSelectedRows(grid));
    // The selection still includes entry 2, so "verb" would show up here if Cancel let the text
    // through.
    EXPECT_EQ(list.GetACategoryString(2, 7), u"");
}

TEST(SmallGridForms, ButtonsStandInOneOrderAndEveryDialogThatChangesSomethingHasCancel) {
    // OK (or the dialog's own answer) first, then Cancel, then Help, as the desktop orders them.
    TFormDeleteIf delete_if;
    TFormLangChange language;
    TFormSetColumnEdit set_column;
    for (TSmallGridForm* form : std::initializer_list<TSmallGridForm*>{&delete_if, &language, &set_column}) {
        // A help handler is given before the form is shown, so that the Help button is on show and
        // has its place in the row.
        form->OnHelp = [](int32_t) {};
        form->show();
        // Positions are only settled once the shown form has been laid out, so the events are
        // worked off before anything is measured.
        QApplication::processEvents();
        // The language dialog has no BtnOK; there BtnChange is the button that gives the answer.
        auto* answer = form->findChild<QPushButton*>(QStringLiteral("BtnOK"))
                           ? form->findChild<QPushButton*>(QStringLiteral("BtnOK"))
                           : form->findChild<QPushButton*>(QStringLiteral("BtnChange"));
        auto* cancel = form->findChild<QPushButton*>(QStringLiteral("BtnCancel"));
        auto* help = form->findChild<QPushButton*>(QStringLiteral("BtnHelp"));
        ASSERT_NE(answer, nullptr) << form->objectName().toStdString();
        ASSERT_NE(cancel, nullptr) << form->objectName().toStdString();
        ASSERT_NE(help, nullptr);
        // A widget's own x counts from its direct parent. Mapping to the form puts all three
        // buttons on one scale, even if they sit in different containers.
        const auto x = [&](QPushButton* b) { return b->mapTo(form, QPoint(0, 0)).x(); };
        EXPECT_LT(x(answer), x(cancel)) << form->objectName().toStdString();
        EXPECT_LT(x(cancel), x(help)) << form->objectName().toStdString();
        form->hide();
    }
}

} // namespace
} // namespace phrasel
