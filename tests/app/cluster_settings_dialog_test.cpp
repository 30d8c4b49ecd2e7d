// The cluster settings dialog's window: the controls show the stored settings, OK stores what they
// hold (the word range never reversed), Cancel stores nothing, and the minimum frequency's control
// ends at the 16-bit field's largest value.

#include "app/cluster_settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/conc_settings_rec.h"
#include "platform/settings_library.h"

namespace phrasel {
namespace {

// Runs the cluster dialog modally and compares the stored settings before and after. The fixture
// first stores known values, and Stored reads them back as a separate copy. Execute blocks until a
// button is clicked, so each test queues its clicks with a zero timer beforehand, and they run
// inside the dialog's own event loop. Checks on the stored result come after Execute returns.
TConcSettingsRec32 Stored() {
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    return settings;
}

class ClusterSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting from the defaults gives the fields not set below known values too.
        TConcSettingsRec32 settings = DefaultConcSettings();
        settings.Setcluster_horizons(kHorizonLeft, 2);
        settings.Setcluster_horizons(kHorizonRight, 4);
        settings.Setcluster_minimum_frequency(3);
        settings.Setcluster_minimum_words(2);
        settings.Setcluster_maximum_words(5);
        settings.Setcluster_case_sensitive(false);
        settings.Setcase_sensitive(false);
        SetConcSaveRec(settings);
    }
    // Made before SetUp runs, so the dialog has to read the settings after its construction for
    // the controls to show the values stored there.
    TClusterDlg fDialog;
};

TEST_F(ClusterSettingsDialogTest, OkStoresTheControls) {
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(fDialog.ClustSpanLLB->currentItem()->text(), QStringLiteral("2L"));
        EXPECT_EQ(fDialog.ClustSpanRLB->currentItem()->text(), QStringLiteral("4R"));
        EXPECT_EQ(fDialog.ElSpinEditNInCluster2->value(), 5);
        EXPECT_EQ(fDialog.ElSpinEditMinFreq->maximum(), 32767);
        // The row number is the horizon itself: row 25 is stored as 25 and row 0 as 0.
        fDialog.ClustSpanLLB->setCurrentRow(25);
        fDialog.ClustSpanRLB->setCurrentRow(0);
        // The range is entered reversed, 5 to 3. The minimum wins and the maximum is raised to it,
        // so both are stored as 5.
        fDialog.ElSpinEditNInCluster1->setValue(5);
        fDialog.ElSpinEditNInCluster2->setValue(3);
        // Cut to 16 bits, 1000000 would turn into 16960; the spin box limits it to 32767 first.
        fDialog.ElSpinEditMinFreq->setValue(1000000); // the control keeps it in range
        fDialog.AdvOfficeCheckBoxCaseSensitive->setChecked(true);
        fDialog.BtnOK->click();
    });
    ASSERT_TRUE(fDialog.Execute());
    const TConcSettingsRec32 settings = Stored();
    EXPECT_EQ(settings.cluster_horizons(kHorizonLeft), 25);
    EXPECT_EQ(settings.cluster_horizons(kHorizonRight), 0);
    EXPECT_EQ(settings.cluster_minimum_words(), 5);
    EXPECT_EQ(settings.cluster_maximum_words(), 5);
    EXPECT_EQ(settings.cluster_minimum_frequency(), 32767);
    EXPECT_TRUE(settings.cluster_case_sensitive());
}

TEST_F(ClusterSettingsDialogTest, CancelStoresNothing) {
    const TConcSettingsRec32 before = Stored();
    QTimer::singleShot(0, [&] {
        // The controls are changed before Cancel, so there is something to discard.
        fDialog.ClustSpanLLB->setCurrentRow(9);
        fDialog.ElSpinEditMinFreq->setValue(50);
        fDialog.BtnCancel->click();
    });
    EXPECT_FALSE(fDialog.Execute());
    const TConcSettingsRec32 after = Stored();
    // Comparing the record's bytes catches a change in fields this test does not name.
    EXPECT_TRUE(std::equal(before.Bytes(), before.Bytes() + kConcSettingsSize, after.Bytes()));
}

TEST_F(ClusterSettingsDialogTest, AListWithoutASelectionKeepsItsHorizon) {
    QTimer::singleShot(0, [&] {
        // With nothing selected, OK still succeeds and the left horizon keeps the 2 from SetUp.
        fDialog.ClustSpanLLB->clearSelection();
        fDialog.BtnOK->click();
    });
    ASSERT_TRUE(fDialog.Execute());
    EXPECT_EQ(Stored().cluster_horizons(kHorizonLeft), 2);
}

} // namespace
} // namespace phrasel
