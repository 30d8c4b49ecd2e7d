// The small tool windows on Qt's offscreen platform: the clipboard format dialog's count enabled
// only with editable text and its choices stored on OK; the frequency dialog shown only for a
// phrase it does not remember; the file-name confirmation's combos only for a grid; the search
// statistics window writing its results and stopping; the tag colour chooser posting the clicked row, staying
// on top where the platform allows it and keeping its font at 8 points or more; and the source
// text dialog's Undo page.

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/clipboard_format_dialog.h"
#include "app/modify_source_texts_dialog.h"
#include "app/search_statistics_window.h"
#include "app/small_input_dialogs.h"
#include "app/tag_colour_chooser.h"
#include "framework/headings.h"
#include "framework/result_list.h"
#include "platform/conc_settings_rec.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "text/modify_source_texts.h"

namespace phrasel {
namespace {

// Execute does not return until the dialog closes, so the clicks are queued beforehand with a zero
// timer and run inside the dialog's own event loop. The checks after Execute read the shared
// settings rather than the controls, which shows that OK stored the choices.
TEST(ClipboardFormatDialogTest, TheCountFollowsEditableTextAndOkStoresTheChoices) {
    TQBClipboardSettings record;
    // The four flags start true, so a false one read back at the end can come only from a click in
    // the dialog.
    for (size_t b = 0; b < 4; ++b)
        record.SetBool(b, true);
    SetClipboardSettings(record);
    SetConcSaveRecCharactersForTextOnly(120);
    TFormChooseClipboardFormat dialog;
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("BtnCancel")), nullptr); // OK and Help only
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(dialog.ElSpinEdit1->isEnabled());
        EXPECT_EQ(dialog.ElSpinEdit1->value(), 120);
        EXPECT_EQ(dialog.Items[kClipboardItemText]->text(), QStringLiteral("editable text"));
        // Two clicks bring the text box back to ticked. The first must disable the count and the
        // second enable it again, and the text flag is therefore still true after OK.
        dialog.Items[kClipboardItemText]->click();
        EXPECT_FALSE(dialog.ElSpinEdit1->isEnabled());
        dialog.Items[kClipboardItemText]->click();
        EXPECT_TRUE(dialog.ElSpinEdit1->isEnabled());
        // Picture and heading row are clicked once each and end false. The number column is not
        // touched and must keep its true, which shows that OK writes each flag on its own.
        dialog.Items[kClipboardItemPicture]->click();
        dialog.Items[kClipboardItemHeadingRow]->click();
        dialog.ElSpinEdit1->setValue(1000000); // held to 100000
        dialog.BtnOK->click();
    });
    ASSERT_TRUE(dialog.Execute());
    GetClipboardSettings(record);
    EXPECT_TRUE(record.ClipboardInclude_Text());
    EXPECT_FALSE(record.ClipboardInclude_Image());
    EXPECT_FALSE(record.include_heading_row());
    EXPECT_TRUE(record.include_number_column());
    EXPECT_EQ(GetConcSaveRecCharactersForTextOnly(), 100000);
}

// The first call for a phrase opens the dialog and later calls answer from memory. Here 420 is
// typed once and returned twice, and the counter passed as the second argument stands at 2 after
// the two calls although the dialog was shown once.
TEST(FreqSpecifyDialogTest, OnlyAPhraseNotRememberedShowsTheDialog) {
    TFormFreqSpecify dialog;
    int32_t shown = 0;
    int32_t asked = 0;
    // This timer fires once, for the first call. Nothing would press OK at a second showing, so
    // the second call coming back with 420 is itself a sign that no dialog was opened.
    QTimer::singleShot(0, [&] {
        ++shown;
        EXPECT_EQ(dialog.LabelPhrase->text(), QStringLiteral("in spite of"));
        dialog.ElSpinEdit1->setValue(420);
        dialog.BtnOK->click();
    });
    EXPECT_EQ(dialog.FrequencyOf(u"in spite of", asked), 420);
    EXPECT_EQ(dialog.FrequencyOf(u"in spite of", asked), 420);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(asked, 2);
    // Closed without OK: unanswered.
    QTimer::singleShot(0, [&] { dialog.close(); });
    // A phrase not asked about before has to be used here, since a remembered one would not open
    // the dialog. The answer -1 means that no frequency was given, which keeps it apart from a
    // real count.
    EXPECT_EQ(dialog.FrequencyOf(u"as well as", asked), -1);
}

// One dialog object is executed three times: cancelled over a grid, accepted over the same grid,
// and cancelled with no grid. The stored statistic starts at 1, must still be 1 after Cancel
// although the combo was moved to 5, and becomes 5 after OK.
TEST(CheckFilenameDialogTest, TheCombosAreShownForAGridAndOkStoresTheStatistic) {
    SetConcSaveRecRelationshipsProc(1);
    TFormCheckFilename dialog;
    // The 6 passed to Execute with these headings is the index of "Relation", counted from 0 at
    // "N". The column combo offers two of the seven headings and has that one chosen when the
    // dialog opens.
    const std::vector<UnicodeString> headings = {u"N", u"Word", u"With", u"Total", u"Left", u"Right", u"Relation"};
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(dialog.ElComboBoxCollocateMIProc->isVisible());
        // Six entries give the indexes 0 to 5, so the 5 chosen below is the last one. The current
        // index 1 is the value stored before the dialog was made.
        EXPECT_EQ(dialog.ElComboBoxCollocateMIProc->count(), 6);
        EXPECT_EQ(dialog.ElComboBoxCollocateMIProc->currentIndex(), 1);
        EXPECT_EQ(dialog.ElComboBoxColumnForRelation->count(), 2);
        EXPECT_EQ(dialog.ElComboBoxColumnForRelation->currentText(), QStringLiteral("Relation"));
        dialog.ElComboBoxCollocateMIProc->setCurrentIndex(5);
        dialog.BtnCancel->click();
    });
    EXPECT_FALSE(dialog.Execute(&headings, 6));
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    EXPECT_EQ(settings.association_measure(), 1);

    QTimer::singleShot(0, [&] {
        dialog.ElComboBoxCollocateMIProc->setCurrentIndex(5);
        dialog.BtnOK->click();
    });
    // The reference list does not exist: a box says so, naming it.
    SetKeywordsSettingsReferenceCorpus(u"/no/such/reference.wordlist");
    // The scripted service records the boxes it is asked to show, so no real box waits for an
    // answer. Ownership moves into SetDialogService and the raw pointer is kept to look at the
    // record, which has to happen while the service is still installed.
    auto owned = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService* script = owned.get();
    SetDialogService(std::move(owned));
    // The missing reference list is reported but does not hold the dialog back: Execute still
    // answers true and the statistic is stored.
    EXPECT_TRUE(dialog.Execute(&headings, 6));
    ASSERT_EQ(script->Asked.size(), 1u);
    EXPECT_NE(script->Asked[0].Request.Text.find(u"/no/such/reference.wordlist"), UnicodeString::npos);
    SetDialogService(nullptr);
    GetConcSaveRec(settings);
    EXPECT_EQ(settings.association_measure(), 5);

    // Null headings mean that there is no grid, and the combos shown in the earlier runs of this
    // same dialog must now be hidden.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(dialog.ElComboBoxCollocateMIProc->isVisible());
        dialog.BtnCancel->click();
    });
    EXPECT_FALSE(dialog.Execute(nullptr, 0));
}

// Ticking a box posts its row through OnTagColouring once the current event is over, so each check
// of the posts comes after processEvents. The test also follows the window's menu item, which is
// ticked by show and cleared by hide.
TEST(TagColourChooserWindowTest, AClickPostsTheClickedRowWhateverIsSelected) {
    TarrayOfSavedTags tags(3);
    const char16_t* names[] = {u"<noun>", u"<verb>", u"<adj>"};
    for (size_t i = 0; i < tags.size(); ++i) {
        tags[i].stored.tag = names[i];
        // The low byte of these colours is red: 0x0000C0 is expected back as QColor(0xC0, 0, 0), a
        // dark red. Read in the usual RGB order it would be blue.
        tags[i].stored.Setforeground_colour(0x0000C0);
        tags[i].stored.Setbackground_colour(0xF0F0F0);
    }
    // The flag works in reverse to the box: setting it for the second tag makes that row start
    // unchecked.
    tags[1].sem_colorir = true;
    TFormTagColourChooser window;
    std::vector<std::pair<int32_t, int32_t>> posts;
    window.OnTagColouring = [&](int32_t w, int32_t l) { posts.emplace_back(w, l); };
    // The size 6 passed here is below the lower limit, so the list's font reads 8 points. The 14
    // given further down is above the limit and is used as it is.
    window.CopyTagsFrom(tags, TConcSettingsRec32{}, 6);
    window.show();
    EXPECT_TRUE(GetMenuItemChecked(kMenuColourTags));
    ASSERT_EQ(window.CheckListBox1->count(), 3);
    EXPECT_EQ(window.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(window.CheckListBox1->font().pointSize(), 8);
    EXPECT_EQ(window.CheckListBox1->item(0)->foreground().color(), QColor(0xC0, 0, 0));

    // Row 0 is the selected one while the box of row 2 changes. The post must carry 2, so the row
    // has to come from the item that changed and not from the selection.
    window.CheckListBox1->setCurrentRow(0);
    window.CheckListBox1->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(posts.empty()); // posted: handled after this event
    QApplication::processEvents();
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(posts, (std::vector<P>{{2, 0}}));

    // Clearing the whole list posts a single pair with the largest 32-bit integer in the place of
    // a row, not one pair for each row. With the earlier click that makes two posts.
    window.ActionClearAll->trigger();
    QApplication::processEvents();
    EXPECT_EQ(posts.back(), (P{2147483647, 0}));
    for (int i = 0; i < window.CheckListBox1->count(); ++i)
        EXPECT_EQ(window.CheckListBox1->item(i)->checkState(), Qt::Unchecked) << i;
    EXPECT_EQ(posts.size(), 2u); // filling the boxes posts nothing more

    // The action is a toggle, so triggering it twice must bring back the plain tag text.
    window.ActionDescriptions->trigger();
    window.ActionDescriptions->trigger();
    EXPECT_EQ(window.CheckListBox1->item(0)->text(), QStringLiteral("<noun>"));

    window.SetCheckListboxHeight(14);
    EXPECT_EQ(window.CheckListBox1->font().pointSize(), 14);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), StaysOnTopAllowed());
    EXPECT_TRUE(StaysOnTopAllowed()); // the offscreen platform lets a window ask
    window.hide();
    EXPECT_FALSE(GetMenuItemChecked(kMenuColourTags));
}

// The dialog is opened for setting tags, but turning to the Undo page changes the wanted
// modification to undo. The Undo button can then end Execute with true although no tag to set was
// given, and both the text and the log list are back where they began.
TEST(ModifySourceTextsDialogTest, UndoAfterTheSetCommandWantsNoSetTags) {
    const testing_support::TTempFolder folder;
    const UnicodeString log = UnicodeFromPath(folder.Path() / "log.txt");
    const std::filesystem::path text = folder.Path() / "a.txt";
    std::ofstream(text, std::ios::binary) << "hello world";
    UnicodeString tag = u"<s1/>";
    // Position 6 is just before "world", so the file now reads "hello <s1/>world". Undo must bring
    // back exactly "hello world".
    ASSERT_GT(InsertTagIntoFile(UnicodeFromPath(text), tag, 6, 1252), 0);
    UnicodeString log_tag;
    // The log line repeats the tag, the file and the position of the insertion above. The dialog
    // is built from the log's name alone, so these have to agree with the text for the undo to
    // find the tag.
    ASSERT_TRUE(AppendModificationLogLine(log, tag, UnicodeFromPath(text), u"AB", u"202401010900", u"", 6,
                                          TModifySourceTexts::mst_set, log_tag));

    TFormModifySourceTexts dialog(log);
    dialog.SetModification_Wanted(TModifySourceTexts::mst_set);
    EXPECT_EQ(dialog.PageControl1->currentIndex(), kModifyPageSet);
    QTimer::singleShot(0, [&] {
        dialog.PageControl1->setCurrentIndex(kModifyPageUndo);
        ASSERT_EQ(dialog.ElListBoxUndo->count(), 1);
        EXPECT_TRUE(dialog.ElListBoxUndo->item(0)->text().startsWith(QStringLiteral("AB,202401010900,")));
        EXPECT_EQ(dialog.ElLabel4->text(), QStringLiteral("202401010900"));
        dialog.ElPopupButtonUndo->click();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Modification_Wanted(), TModifySourceTexts::mst_undo);
    EXPECT_EQ(dialog.Model().undone, 1);
    std::ifstream in(text, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello world");
    EXPECT_EQ(dialog.ElListBoxUndo->count(), 0);
}

// Two changes with different stamps are logged, and the date box must tick the one whose stamp is
// asked for. The dialog is opened with show instead of Execute, so the test can click and look
// without a timer.
TEST(ModifySourceTextsDialogTest, TheDateChoiceChecksThatStampsChanges) {
    const testing_support::TTempFolder folder;
    const UnicodeString log = UnicodeFromPath(folder.Path() / "log.txt");
    const std::filesystem::path text = folder.Path() / "a.txt";
    std::ofstream(text, std::ios::binary) << "one two three";
    for (const auto& [position, stamp] : {std::pair<int64_t, const char16_t*>{4, u"202401010900"},
                                          std::pair<int64_t, const char16_t*>{0, u"202405050500"}}) {
        UnicodeString tag = u"<t/>";
        ASSERT_GT(InsertTagIntoFile(UnicodeFromPath(text), tag, position, 1252), 0);
        UnicodeString log_tag;
        ASSERT_TRUE(AppendModificationLogLine(log, tag, UnicodeFromPath(text), u"AB", stamp, u"", position,
                                              TModifySourceTexts::mst_set, log_tag));
    }
    TFormModifySourceTexts dialog(log);
    // AskStamp is replaced so that no question waits for an answer. The stamp it gives is that of
    // the first change logged, which is item 0 in the list; item 1 carries the other stamp and
    // stays unchecked.
    dialog.AskStamp = [](UnicodeStringView) { return UnicodeString(u"202401010900"); };
    dialog.SetModification_Wanted(TModifySourceTexts::mst_undo);
    dialog.show();
    ASSERT_EQ(dialog.ElListBoxUndo->count(), 2);
    dialog.ElCheckBoxUndoDate->click();
    EXPECT_EQ(dialog.ElListBoxUndo->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog.ElListBoxUndo->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.ElLabel4->text(), QStringLiteral("202401010900"));
    dialog.hide();
}

// A list of two visible columns, the second numerical.
class TTwoColumnList : public TQBBaseList {
public:
    TTwoColumnList() : TQBBaseList(EntriesClassOf<TQBBaseListObject>(), 7, true, 1252, 0x0409, 10, 0) {
        AfterConstruction();
        auto headings = std::make_unique<TGridHeaderList>(10);
        for (const char16_t* caption : {u"N", u"Concordance", u"Words"}) {
            grid_head_type32 record;
            record.caption = caption;
            record.Setvisible(true);
            // A caption that starts with C is the one column that is not numeric, so "N" and
            // "Words" are numeric and "Concordance" is text. Their indexes, 0 for "N", 1 for
            // "Concordance" and 2 for "Words", are the column numbers used in the test below.
            record.Setnumeric(caption[0] != u'C');
            headings->AddOne(record);
        }
        SetGridHeadings(std::move(headings));
    }
};

// SetTheHeaders gives the window a column, the list and a counting function. Count reads the
// search lines, hands them to that function and writes one result line for each. The function here
// answers 1000, 2000 and 3000 by position, so a result on the wrong line would show.
TEST(SearchStatisticsWindowTest, CountWritesOneLinePerSearchAndStopStops) {
    TTwoColumnList list;
    TFormSummaryStats window;
    std::vector<UnicodeString> asked;
    window.SetTheHeaders(1, &list,
                         [&](TQBBaseList&, bool, bool, int32_t column, int32_t, int32_t,
                             const std::vector<UnicodeString>& searches) {
                             EXPECT_EQ(column, 1);
                             asked = searches;
                             TSummaryArrays result;
                             for (size_t i = 0; i < searches.size(); ++i)
                                 result.main_count.push_back(static_cast<int32_t>(1000 * (i + 1)));
                             return result;
                         });
    // The offered words go both into the search combo, which then has two entries, and into the
    // memo, whose text begins with "time" and "day".
    window.OfferSearchWords({u"time", u"day"});
    window.show();
    EXPECT_EQ(window.GroupSearches->title(), QStringLiteral("Concordance"));
    EXPECT_EQ(window.ComboBoxSearch->count(), 2);
    EXPECT_EQ(window.ComboBoxCumulative->count(), 1);
    // This leaves blank lines between "day" and "year". The function must be given three searches,
    // so blank lines are dropped and have no result line.
    window.ElMemoSearches->appendPlainText(QStringLiteral("\n\nyear"));
    window.BtnCount->click();
    EXPECT_EQ(asked, (std::vector<UnicodeString>{u"time", u"day", u"year"}));
    EXPECT_EQ(window.ElMemoResults->toPlainText(), QStringLiteral("1,000\n2,000\n3,000"));
    EXPECT_EQ(window.PCProgressBar1->value(), 0);
    // Shown again over the list, the searches typed stay.
    window.SetTheHeaders(2, &list, nullptr);
    // The memo already holds searches, so offering "other" must not replace them. The group title
    // does follow the new column, 2, to "Words".
    window.OfferSearchWords({u"other"});
    EXPECT_TRUE(window.ElMemoSearches->toPlainText().startsWith(QStringLiteral("time\nday")));
    EXPECT_EQ(window.GroupSearches->title(), QStringLiteral("Words"));
    window.BtnStop->click();
    EXPECT_EQ(panic_mode(), 2);
    // Stop works through a program-wide mode, which it sets to 2. It is put back to 0 here so that
    // a later test in the same process does not begin in the stopped state.
    SetPanicMode(0);
    window.hide();
}

} // namespace
} // namespace phrasel
