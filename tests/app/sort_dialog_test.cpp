// The concordance sort dialog's window: it shows the records, keeps them unchanged on Cancel even
// after clicks, writes them on OK, stays open on a refused context-word sort, checks the tie box
// of the page turned to, shows hints in its panel, and has OK, Cancel and Help in a button box.

#include "app/sort_dialog.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "engine/conc_lines.h"
#include "platform/dialogs.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// The form works on the two records through pointers, so a test sees in fSettings and
// fSortSettings just what the dialog wrote. Each test queues its clicks with a zero timer, then
// calls Execute, which runs them in the dialog's event loop.
class SortDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto service = std::make_unique<TScriptedDialogService>();
        fDialogs = service.get();
        SetDialogService(std::move(service));
        fSettings = DefaultConcSettings();
        // With no context words set, a sort by context word is refused, which one of the tests
        // below relies on.
        fSettings.Setcontext_words(u"");
        // The codes are also the rows of the sort lists: 5 selects row 5 of the first list and 6
        // row 6 of the second. Stage 1 is in use and stage 2 is not, so TieCheck1 starts checked
        // and TieCheck2 unchecked.
        fSettings.Setsort_codes(0, 5);
        fSettings.Setsort_codes(1, 6);
        fSettings.Setsort_codes(2, 7);
        fSettings.Setsort_stage_used(0, true);
        fSettings.Setsort_stage_used(1, true);
        fSettings.Setsort_stage_used(2, false);
        fSortSettings.ascending_orders = {true, true, true};
        fForm.PConc_settings = &fSettings;
        fForm.PSortSettings = &fSortSettings;
    }
    void TearDown() override { ResetDialogsForTests(); }

    // The settings are compared byte by byte over their full size, so a change in a field that no
    // test names is noticed too.
    bool SameRecords(const TConcSettingsRec32& settings, const TSortSettings& sort) const {
        return std::equal(settings.Bytes(), settings.Bytes() + kConcSettingsSize, fSettings.Bytes()) &&
               sort.ascending_orders == fSortSettings.ascending_orders;
    }

    // Not owned: the service belongs to SetDialogService and lasts until the dialogs are reset in
    // TearDown.
    TScriptedDialogService* fDialogs = nullptr;
    TConcSettingsRec32 fSettings;
    TSortSettings fSortSettings;
    // Declared after the two records it points to, and so destroyed before them.
    TConcSortForm fForm;
};

TEST_F(SortDialogTest, ShowsTheRecordsAndCancelChangesNothing) {
    const TConcSettingsRec32 before = fSettings;
    const TSortSettings sort_before = fSortSettings;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(fForm.SortLB[0]->currentRow(), 5);
        EXPECT_EQ(fForm.SortLB[1]->currentRow(), 6);
        EXPECT_TRUE(fForm.TieCheck1->isChecked());
        EXPECT_FALSE(fForm.TieCheck2->isChecked());
        EXPECT_TRUE(fForm.Label1->text().contains(QStringLiteral("and where tied, by Word at R1")));
        // Clicks change the summary but not the records.
        fForm.SortLB[0]->setCurrentRow(kConcSortDate);
        fForm.CheckBoxAscending[0]->setChecked(false);
        // The second list keeps its row, but with the tie box clear its sort no longer counts, so
        // the summary must lose its "where tied" part.
        fForm.TieCheck1->setChecked(false);
        EXPECT_TRUE(fForm.Label1->text().contains(ToQString(ConcSortName(kConcSortDate))));
        EXPECT_FALSE(fForm.Label1->text().contains(QStringLiteral("where tied")));
        fForm.BtnCancel->click();
    });
    EXPECT_FALSE(fForm.Execute());
    EXPECT_TRUE(SameRecords(before, sort_before));
}

TEST_F(SortDialogTest, OkWritesTheChoices) {
    QTimer::singleShot(0, [&] {
        fForm.SortLB[0]->setCurrentRow(kConcSortFile);
        fForm.CheckBoxAscending[0]->setChecked(false);
        fForm.CheckBoxSensitive[0]->setChecked(true);
        fForm.SortLB[2]->setCurrentRow(kConcSortHighlight);
        fForm.PageControl1->setCurrentIndex(2); // checks TieCheck2
        EXPECT_TRUE(fForm.TieCheck2->isChecked());
        fForm.BtnOK->click();
    });
    ASSERT_TRUE(fForm.Execute());
    EXPECT_EQ(fSettings.sort_codes(0), kConcSortFile);
    EXPECT_TRUE(fSettings.sort_case_sensitive(0));
    EXPECT_FALSE(fSortSettings.ascending_orders[0]);
    EXPECT_TRUE(fSettings.sort_stage_used(2));
    // This is true because the third stage sorts by highlight and is in use. SetUp left that stage
    // unused; turning to its page switched it on.
    EXPECT_TRUE(fForm.highlighted_collocate_in_sort());
}

TEST_F(SortDialogTest, AContextWordSortWithoutContextWordsKeepsTheDialogOpen) {
    const TConcSettingsRec32 before = fSettings;
    const TSortSettings sort_before = fSortSettings;
    QTimer::singleShot(0, [&] {
        fForm.SortLB[1]->setCurrentRow(kConcSortContextWord);
        fForm.BtnOK->click();
        // The refused OK shows one box and leaves the dialog open, so the test must close it for
        // Execute to return. Closing counts as Cancel: the answer is false and the records stay as
        // they were.
        EXPECT_TRUE(fForm.isVisible());
        EXPECT_EQ(fDialogs->Asked.size(), 1u);
        fForm.close();
    });
    EXPECT_FALSE(fForm.Execute());
    EXPECT_TRUE(SameRecords(before, sort_before));
}

TEST_F(SortDialogTest, ATypedNumberIsOfferedTheNextTime) {
    QTimer::singleShot(0, [&] {
        fForm.NumCombo->setCurrentText(QStringLiteral("5-49"));
        EXPECT_TRUE(fForm.Label1->text().contains(QStringLiteral("Sort 5-49")));
        fForm.BtnOK->click();
    });
    ASSERT_TRUE(fForm.Execute());
    // The same form is executed again. The typed "5-49" has joined the combo at index 1, after the
    // entry that was there before.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(fForm.NumCombo->count(), 2);
        EXPECT_EQ(fForm.NumCombo->itemText(1), QStringLiteral("5-49"));
        fForm.close();
    });
    EXPECT_FALSE(fForm.Execute());
}

TEST_F(SortDialogTest, ButtonsAndHints) {
    int32_t asked = 0;
    fForm.OnHelp = [&](int32_t topic) { asked = topic; };
    const auto* box = fForm.findChild<QDialogButtonBox*>(QStringLiteral("ButtonBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonRole(fForm.BtnOK), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(fForm.BtnCancel), QDialogButtonBox::RejectRole);
    EXPECT_EQ(box->buttonRole(fForm.BtnHelp), QDialogButtonBox::HelpRole);
    fForm.BtnHelp->click();
    EXPECT_EQ(asked, kConcSortHelpTopic);
    // Qt sends this event when the pointer rests on a control with a status tip. Sending it to the
    // form directly tests the panel without moving a pointer.
    QStatusTipEvent tip(fForm.TieCheck1->statusTip());
    QCoreApplication::sendEvent(&fForm, &tip);
    EXPECT_TRUE(fForm.Panel1->text().contains(QStringLiteral("only effective if checked")));
}

} // namespace
} // namespace phrasel
