// The tag colour chooser's model: one row per saved tag in its colours, checked unless it is not
// coloured; a click posts the clicked row whatever is selected; Select All and Clear All post one
// switch for every tag; Descriptions flips the text; the list's font is never below 8 points.

#include "shell/tag_colour_chooser.h"

#include <utility>

#include <gtest/gtest.h>

namespace phrasel {
namespace {

TVisibleTagRec SavedTag(UnicodeStringView tag, UnicodeStringView description, int32_t foreground,
                        int32_t background, bool media, bool not_coloured) {
    TVisibleTagRec saved;
    saved.stored.tag = UnicodeString(tag);
    saved.stored.description = UnicodeString(description);
    saved.stored.Setforeground_colour(foreground);
    saved.stored.Setbackground_colour(background);
    saved.stored.SetisMediaTag(media);
    saved.sem_colorir = not_coloured;
    return saved;
}

class TagColourChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        fTags = {SavedTag(u"<noun>", u"nouns", 0x0000FF, 0xFFFFFF, false, false),
                 SavedTag(u"<verb>", u"verbs", 0x00FF00, 0x000000, false, true),
                 SavedTag(u"<media>", u"sound", 0x123456, 0xEEEEEE, true, false)};
        fModel.OnPost = [this](int32_t w, int32_t l) { fPosts.emplace_back(w, l); };
        fModel.CopyTagsFrom(fTags, fSettings);
    }

    TarrayOfSavedTags fTags;
    TConcSettingsRec32 fSettings;
    TTagColourChooserModel fModel;
    std::vector<std::pair<int32_t, int32_t>> fPosts;
};

TEST_F(TagColourChooserTest, RowsShowTheSavedTagsInTheirColours) {
    ASSERT_EQ(fModel.RowCount(), 3);
    EXPECT_TRUE(fModel.Row(0).checked);
    EXPECT_FALSE(fModel.Row(1).checked);
    EXPECT_TRUE(fModel.Row(2).checked);
    EXPECT_EQ(fModel.Row(0).text_colour, 0x0000FF);
    EXPECT_EQ(fModel.Row(1).background_colour, 0x000000);
    // A media tag is written in the list's own text colour.
    EXPECT_EQ(fModel.Row(2).text_colour, kMediaTagTextColour);
    EXPECT_EQ(fModel.Row(2).background_colour, 0xEEEEEE);
    EXPECT_EQ(fModel.RowText(1), u"<verb>");
    EXPECT_TRUE(fPosts.empty());
    // Filling again replaces the rows.
    fModel.CopyTagsFrom({fTags[1]}, fSettings);
    EXPECT_EQ(fModel.RowCount(), 1);
}

TEST_F(TagColourChooserTest, AClickPostsTheClickedRow) {
    fModel.CheckClicked(2, false);
    fModel.CheckClicked(2, true);
    fModel.CheckClicked(1, true);
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(fPosts, (std::vector<P>{{2, 0}, {2, 1}, {1, 1}}));
    EXPECT_TRUE(fModel.Row(1).checked);
    // Outside the rows nothing is posted.
    fModel.CheckClicked(3, true);
    fModel.CheckClicked(-1, true);
    EXPECT_EQ(fPosts.size(), 3u);
}

TEST_F(TagColourChooserTest, SelectAllAndClearAllPostOneSwitchForEveryTag) {
    using P = std::pair<int32_t, int32_t>;
    fModel.ClearAll();
    EXPECT_EQ(fPosts, (std::vector<P>{{2147483647, 0}}));
    for (int32_t i = 0; i < fModel.RowCount(); ++i)
        EXPECT_FALSE(fModel.Row(i).checked) << i;
    fModel.SelectAll();
    EXPECT_EQ(fPosts.back(), (P{kTagColouringAll, 1}));
    for (int32_t i = 0; i < fModel.RowCount(); ++i)
        EXPECT_TRUE(fModel.Row(i).checked) << i;
}

TEST_F(TagColourChooserTest, DescriptionsFlipBackToLabels) {
    EXPECT_FALSE(fModel.ShowingDescriptions());
    fModel.FlipDescriptions();
    EXPECT_EQ(fModel.RowText(0), u"nouns");
    fModel.FlipDescriptions();
    EXPECT_EQ(fModel.RowText(0), u"<noun>");
    // The flag is the settings copy's byte; a document that shows descriptions starts with them.
    fSettings.SetBool(kShowTagDescriptionsOffset, true);
    fModel.CopyTagsFrom(fTags, fSettings);
    EXPECT_EQ(fModel.RowText(2), u"sound");
}

TEST(TagListMetricsTest, RowHeightAndFontFollowTheFontSize) {
    struct TCase {
        int32_t font_size;
        int32_t ppi;
        int32_t image_height;
        int32_t row_height;
        int32_t font_points;
    };
    const TCase cases[] = {
        {6, 96, 16, 16, 8},   // round(10 * 96 / 72) = 13, below the images
        {12, 96, 16, 21, 12}, // round(16 * 96 / 72) = 21.33
        {14, 144, 16, 36, 14},
        {0, 96, 20, 20, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.font_size);
        const TTagListMetrics metrics = SetCheckListboxHeight(c.font_size, c.ppi, c.image_height);
        EXPECT_EQ(metrics.row_height, c.row_height);
        EXPECT_EQ(metrics.font_points, c.font_points);
    }
}

} // namespace
} // namespace phrasel
