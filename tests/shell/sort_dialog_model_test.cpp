// The concordance sort dialog's model: which levels become active, the summary's tie-breaks, the
// refusal of a context-word sort without context words, the highlighted-collocate result, and that
// nothing reaches the caller's records before OK.

#include "shell/sort_dialog_model.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "engine/conc_lines.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

namespace phrasel {
namespace {

// Gives each test fresh records and a scripted dialog service that notes what is asked, so a
// refusal can be checked without a window.
class SortDialogModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto service = std::make_unique<TScriptedDialogService>();
        // The plain pointer is taken before ownership moves to SetDialogService. It serves only to
        // read what was asked and must not be used after TearDown.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        fSettings = DefaultConcSettings();
        // Without context words a sort on them is refused, which is the starting point of the
        // refusal test.
        fSettings.Setcontext_words(u"");
        // Stored: search word, then R1, then R2, all active, stage 0 descending.
        fSettings.Setsort_codes(0, 5);
        fSettings.Setsort_codes(1, 6);
        fSettings.Setsort_codes(2, 7);
        for (int32_t s = 0; s < 3; ++s)
            fSettings.Setsort_stage_used(s, true);
        // The directions live in a record of their own, apart from the codes and stage flags, so
        // Show and Ok take both.
        fSortSettings.ascending_orders = {false, true, true};
    }
    void TearDown() override { ResetDialogsForTests(); }

    TScriptedDialogService* fDialogs = nullptr;
    TConcSettingsRec32 fSettings;
    TSortSettings fSortSettings;
};

// Counts line breaks and adds one: two breaks give 3, and an empty text gives 1.
int32_t Lines(const UnicodeString& text) {
    return 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), u'\n'));
}

bool Has(const UnicodeString& text, UnicodeStringView part) {
    return text.find(part) != UnicodeString::npos;
}

TEST_F(SortDialogModelTest, ShowingTakesTheRecordsStates) {
    // These two changes differ from what SetUp stored, so the checks below cannot pass on the
    // fixture's values alone.
    fSettings.Setsort_case_sensitive(1, true);
    fSettings.Setsort_stage_used(2, false);
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    EXPECT_EQ(model.Level(0).code, 5);
    EXPECT_FALSE(model.Level(0).ascending);
    EXPECT_TRUE(model.Level(1).case_sensitive);
    // TieCheck1 stands for stage 1 and TieCheck2 for stage 2; the main level, stage 0, has no
    // tick.
    EXPECT_TRUE(model.TieCheck1);
    EXPECT_FALSE(model.TieCheck2);
    EXPECT_EQ(model.NumText, _QBAll);
}

TEST_F(SortDialogModelTest, SecondTieOnWithFirstOffGivesTheMainLevelOnly) {
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    model.TieCheck1 = false;
    // The levels form a chain: the second tie-break works only on what the first left tied, so its
    // tick has no effect while the first is off.
    model.TieCheck2 = true;
    const TConcSettingsRec32& edited = model.EditedSettings();
    EXPECT_TRUE(edited.sort_stage_used(0));
    EXPECT_FALSE(edited.sort_stage_used(1));
    EXPECT_FALSE(edited.sort_stage_used(2));
    const UnicodeString summary = model.Summary();
    // Three lines are what remains when no tie-break is named.
    EXPECT_EQ(Lines(summary), 3) << UnicodeToUTF8(summary);
    EXPECT_FALSE(Has(summary, u"where tied"));
}

TEST_F(SortDialogModelTest, ATieBreakOnTheSameCodeIsActiveButNotNamed) {
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    // Lines tied on a code stay tied when compared by that same code again. The level still counts
    // as active, but the summary leaves it out.
    model.Level(1).code = model.Level(0).code;
    model.TieCheck2 = false;
    EXPECT_TRUE(model.EditedSettings().sort_stage_used(1));
    const UnicodeString summary = model.Summary();
    EXPECT_FALSE(Has(summary, u"where tied")) << UnicodeToUTF8(summary);
    // A different code is named.
    model.Level(1).code = kConcSortFile;
    // The model is not shown again: Summary works from the level's present code on every call.
    EXPECT_TRUE(Has(model.Summary(), Format(_QBAndWhereTied, {ConcSortName(kConcSortFile)})));
}

TEST_F(SortDialogModelTest, TurningToTheThirdPageLeavesItInactiveUntilTheSecondIsOn) {
    fSettings.Setsort_stage_used(1, false);
    fSettings.Setsort_stage_used(2, false);
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    // Turning to a page ticks its own level and no other, so page 2 sets TieCheck2 and leaves
    // TieCheck1 off.
    model.PageChanged(2);
    EXPECT_TRUE(model.TieCheck2);
    EXPECT_FALSE(model.TieCheck1);
    EXPECT_FALSE(model.EditedSettings().sort_stage_used(2));
    model.PageChanged(1);
    // Stage 2 was ticked earlier and becomes active as soon as stage 1 is, without a second visit
    // to its page.
    EXPECT_TRUE(model.EditedSettings().sort_stage_used(2));
}

TEST_F(SortDialogModelTest, AContextWordSortWithoutContextWordsIsRefused) {
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    model.Level(1).code = kConcSortContextWord;
    // A copy of the whole record lets the test compare every byte and so show that a refused Ok
    // writes nothing at all.
    const TConcSettingsRec32 before = fSettings;
    EXPECT_FALSE(model.Ok(fSettings, fSortSettings));
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_EQ(fDialogs->Asked[0].Request.Text, _QBCantSortOnContextWord);
    EXPECT_TRUE(std::equal(before.Bytes(), before.Bytes() + kConcSettingsSize, fSettings.Bytes()));
    // On an inactive level it is no sort and is not refused.
    model.TieCheck1 = false;
    EXPECT_TRUE(model.Ok(fSettings, fSortSettings));
    // With context words it is taken.
    fSettings.Setcontext_words(u"bank");
    model.TieCheck1 = true;
    EXPECT_TRUE(model.Ok(fSettings, fSortSettings));
    EXPECT_EQ(fSettings.sort_codes(1), kConcSortContextWord);
    // Still the one question from the refusal: neither of the two successful calls asked anything.
    EXPECT_EQ(fDialogs->Asked.size(), 1u);
}

TEST_F(SortDialogModelTest, HighlightedCollocateOnlyFromAnActiveLevel) {
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    model.Level(2).code = kConcSortHighlight;
    // TieCheck2 is still on, but without the first tie-break level 2 is inactive, so its highlight
    // code must not count.
    model.TieCheck1 = false;
    ASSERT_TRUE(model.Ok(fSettings, fSortSettings));
    EXPECT_FALSE(model.highlighted_collocate_in_sort);
    // An inactive level keeps its stored code and is not in use.
    EXPECT_EQ(fSettings.sort_codes(2), 7);
    EXPECT_FALSE(fSettings.sort_stage_used(2));
    // The model keeps the choice made for the inactive level. Ticking the first tie-break brings
    // it into use without setting the code again.
    model.TieCheck1 = true;
    ASSERT_TRUE(model.Ok(fSettings, fSortSettings));
    EXPECT_TRUE(model.highlighted_collocate_in_sort);
}

TEST_F(SortDialogModelTest, NothingReachesTheRecordsBeforeOk) {
    fSettings.Bytes()[1751] = 9; // a spare byte OK writes as 0
    // Taken after the spare byte is set to 9, so the comparison before Ok also shows that this
    // byte is left alone until then.
    const TConcSettingsRec32 before = fSettings;
    const TSortSettings sort_before = fSortSettings;
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    model.Level(0).code = kConcSortDate;
    model.Level(0).ascending = true;
    model.Level(0).case_sensitive = true;
    model.TieCheck1 = false;
    // Turning pages, like the two reading calls after it, changes or computes the model's state
    // and must leave the caller's records as they were.
    model.PageChanged(2);
    (void)model.Summary();
    (void)model.EditedSettings();
    // Cancel: the caller never calls Ok.
    EXPECT_TRUE(std::equal(before.Bytes(), before.Bytes() + kConcSettingsSize, fSettings.Bytes()));
    EXPECT_EQ(fSortSettings.ascending_orders, sort_before.ascending_orders);

    ASSERT_TRUE(model.Ok(fSettings, fSortSettings));
    EXPECT_EQ(fSettings.sort_codes(0), kConcSortDate);
    EXPECT_TRUE(fSettings.sort_case_sensitive(0));
    EXPECT_EQ(fSettings.Bytes()[1751], 0);
    EXPECT_FALSE(fSettings.sort_stage_used(1));
    EXPECT_TRUE(fSortSettings.ascending_orders[0]);
    // Only the sort block changed.
    for (size_t at = 0; at < kConcSettingsSize; ++at) {
        // The sort block is bytes 1745 to 1756, both included, 12 in all; the spare byte 1751 lies
        // inside it. Everything outside must be equal byte for byte.
        if (at < 1745 || at > 1756) {
            ASSERT_EQ(fSettings.Bytes()[at], before.Bytes()[at]) << "byte " << at;
        }
    }
}

TEST_F(SortDialogModelTest, ATypedNumberIsOfferedNextTime) {
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    model.NumText = u"5-49";
    EXPECT_TRUE(Has(model.Summary(), u"Sort 5-49"));
    ASSERT_TRUE(model.Ok(fSettings, fSortSettings));
    model.Show(fSettings, fSortSettings);
    // The typed number is remembered by Ok and survives a new Show, listed after the standing
    // entry for all.
    EXPECT_EQ(model.NumItems(), (std::vector<UnicodeString>{UnicodeString(_QBAll), u"5-49"}));
    ASSERT_TRUE(model.Ok(fSettings, fSortSettings));
    // Another Ok adds no further entry, so the list does not grow each time the dialog is used.
    EXPECT_EQ(model.NumItems().size(), 2u);
}

TEST_F(SortDialogModelTest, AStoredCodeBeyondTheListSelectsNothingAndIsKept) {
    fSettings.Setsort_codes(0, 40);
    TConcSortModel model;
    model.Show(fSettings, fSortSettings);
    // A code outside the list shows as -1, nothing selected. Ok must not write that -1 back: it
    // keeps 40 and switches the stage off instead.
    EXPECT_EQ(model.Level(0).code, -1);
    ASSERT_TRUE(model.Ok(fSettings, fSortSettings));
    EXPECT_EQ(fSettings.sort_codes(0), 40);
    EXPECT_FALSE(fSettings.sort_stage_used(0));
}

TEST(SortNamesTest, EveryCodeHasAName) {
    for (int32_t code = 0; code < kConcSortCodeCount; ++code)
        EXPECT_FALSE(ConcSortName(code).empty()) << code;
    // The count itself is the first number past the last code and gives an empty name, not a
    // failure.
    EXPECT_TRUE(ConcSortName(kConcSortCodeCount).empty());
    // Ties the number to its meaning, since the stored records hold bare codes and the fixture
    // relies on 5.
    EXPECT_EQ(ConcSortName(5), u"Search word");
}

} // namespace
} // namespace phrasel
