// The cluster settings dialog's model over the settings library: the word range never reversed,
// the 16-bit minimum frequency kept within its range, horizons stored only from a selection, and
// nothing stored without OK.

#include "shell/cluster_settings_model.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/conc_settings_rec.h"
#include "platform/settings_library.h"

namespace phrasel {
namespace {

// Drives the cluster settings model against the one shared settings record, which SetConcSaveRec
// writes and GetConcSaveRec reads back. SetUp stores known values before each test, so a test may
// leave the record changed without upsetting the next. A test calls Show to load the model, edits
// its public fields as the dialog would, calls Ok to write them, and then checks a fresh copy from
// Stored.
class ClusterSettingsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        TConcSettingsRec32 settings = DefaultConcSettings();
        settings.Setcluster_horizons(kHorizonLeft, 2);
        settings.Setcluster_horizons(kHorizonRight, 3);
        settings.Setcluster_minimum_frequency(4);
        settings.Setcluster_minimum_words(3);
        settings.Setcluster_maximum_words(4);
        settings.Setcluster_case_sensitive(false);
        // This flag must start false as well, since it alone is enough to check the model's box.
        settings.Setcase_sensitive(false);
        SetConcSaveRec(settings);
    }

    static TConcSettingsRec32 Stored() {
        TConcSettingsRec32 settings;
        GetConcSaveRec(settings);
        return settings;
    }
};

TEST_F(ClusterSettingsModelTest, ShowingReadsTheSettings) {
    TClusterSettingsModel model;
    model.Show();
    EXPECT_EQ(model.left_horizon, 2);
    EXPECT_EQ(model.right_horizon, 3);
    EXPECT_EQ(model.min_freq, 4);
    EXPECT_EQ(model.fewest, 3);
    EXPECT_EQ(model.most, 4);
    EXPECT_FALSE(model.case_sensitive);
    // The record's own case flag (byte 1778) checks the box too.
    TConcSettingsRec32 settings = Stored();
    settings.Setcase_sensitive(true);
    SetConcSaveRec(settings);
    model.Show();
    EXPECT_TRUE(model.case_sensitive);
}

TEST_F(ClusterSettingsModelTest, MostIsNeverBelowFewest) {
    TClusterSettingsModel model;
    model.Show();
    // A range of 5 to 3 is reversed. Ok raises the upper end to 5 rather than lowering the lower
    // one, and corrects the model's own field along with the record.
    model.fewest = 5;
    model.most = 3;
    model.Ok();
    EXPECT_EQ(Stored().cluster_minimum_words(), 5);
    EXPECT_EQ(Stored().cluster_maximum_words(), 5);
    EXPECT_EQ(model.most, 5);
}

TEST_F(ClusterSettingsModelTest, TheMinimumFrequencyIsClampedNotWrapped) {
    // The stored field has 16 bits, so a plain narrowing would turn 40000 into -25536 and 1000000
    // into 16960. The lower limit is 1, so 0 is raised too.
    const struct {
        int32_t typed;
        int16_t stored;
    } cases[] = {{1000000, 32767}, {40000, 32767}, {32767, 32767}, {7, 7}, {0, 1}, {-5, 1}};
    for (const auto& c : cases) {
        TClusterSettingsModel model;
        model.Show();
        model.min_freq = c.typed;
        model.Ok();
        EXPECT_EQ(Stored().cluster_minimum_frequency(), c.stored) << c.typed;
    }
}

TEST_F(ClusterSettingsModelTest, HorizonsAreStoredFromASelectionOnly) {
    TClusterSettingsModel model;
    model.Show();
    model.left_horizon = 25;
    model.right_horizon = 0;
    model.Ok();
    EXPECT_EQ(Stored().cluster_horizons(kHorizonLeft), 25);
    EXPECT_EQ(Stored().cluster_horizons(kHorizonRight), 0);
    // -1 means nothing is selected, so the left side keeps the 25 from the first Ok while the
    // right takes 7. The 0 stored above is a real choice.
    model.left_horizon = -1;
    model.right_horizon = 7;
    model.Ok();
    EXPECT_EQ(Stored().cluster_horizons(kHorizonLeft), 25);
    EXPECT_EQ(Stored().cluster_horizons(kHorizonRight), 7);
}

TEST_F(ClusterSettingsModelTest, AHorizonOutsideTheListSelectsNothingAndIsKept) {
    TConcSettingsRec32 settings = Stored();
    // 40 has no item in the list, so Show gives -1, and Ok then leaves the stored 40 alone.
    settings.Setcluster_horizons(kHorizonLeft, 40);
    SetConcSaveRec(settings);
    TClusterSettingsModel model;
    model.Show();
    EXPECT_EQ(model.left_horizon, -1);
    model.Ok();
    EXPECT_EQ(Stored().cluster_horizons(kHorizonLeft), 40);
}

TEST_F(ClusterSettingsModelTest, CancellingStoresNothing) {
    const TConcSettingsRec32 before = Stored();
    TClusterSettingsModel model;
    model.Show();
    model.left_horizon = 9;
    model.min_freq = 100;
    model.fewest = 6;
    model.case_sensitive = true;
    const TConcSettingsRec32 after = Stored();
    // Comparing all the bytes also catches a write to a field the test never touched.
    EXPECT_TRUE(std::equal(before.Bytes(), before.Bytes() + kConcSettingsSize, after.Bytes()));
}

TEST(ClusterHorizonItemTest, NumberAndSide) {
    EXPECT_EQ(ClusterHorizonItem(0, true), u"0L");
    EXPECT_EQ(ClusterHorizonItem(25, false), u"25R");
}

} // namespace
} // namespace phrasel
