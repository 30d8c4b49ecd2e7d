// Tests of progress routing: the controller's mode posts the progress codes with the record, the
// tool's own mode goes to the status bar; and the percentages of a list being loaded.

#include "shell/link_progress.h"

#include <gtest/gtest.h>

#include "platform/messages.h"
#include "tests/shell/link_fixture.h"

namespace phrasel {
namespace {

// Checks where progress reports end up once they are made on the process-wide progress object. A
// test installs a sink, opens the progress with a mode, makes reports and then reads the messages
// recorded by the fixture's tool link or the entries of a recording sink. The controller's mode
// turns reports into posted codes with a copy of the record, and the tool's own mode passes them
// to a status bar sink while it has panels. The last test leaves routing aside and checks the
// percentage arithmetic of a list load. The fixture resets the shared state around each test.
class LinkProgressTest : public testing_support::TLinkTest {
protected:
    // The codes posted so far, announcements left out (each post has one before it).
    std::vector<uint16_t> PostedCodes() const {
        std::vector<uint16_t> codes;
        for (size_t i = 0; i < fLink->Posted.size(); ++i) {
            const TToolMessage& m = fLink->Posted[i].message;
            if (m.message == WM_TOOL_WINDOW_ANNOUNCE)
                continue;
            EXPECT_GT(i, 0u);
            // Posts therefore come in pairs, announcement first, and the code at position n of the
            // result, counted from 0, belongs to the message at index 2n + 1.
            EXPECT_EQ(fLink->Posted[i - 1].message.message, WM_TOOL_WINDOW_ANNOUNCE);
            codes.push_back(CodeOfWord(m.wparam));
        }
        return codes;
    }
    static TProgressClass& P() { return ProgressObject(); }
};

TEST_F(LinkProgressTest, KindsMapToTheControllersCodes) {
    EXPECT_EQ(ProgressCodeOf(TProgressKind::ThisPercent), tc_progress_this_percent);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::OverallPercent), tc_progress_overall_percent);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::ShortMessage), tc_progress_short_message);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::LongMessage), tc_progress_long_message);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::Show), tc_progress_show);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::RunningWords), tc_progress_running_words);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::Memory), tc_progress_memory);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::ClearAll), tc_progress_clear_all);
    EXPECT_EQ(ProgressCodeOf(TProgressKind::ClearBars), tc_progress_clear_bars);
    // Errors have no code of their own, so the result is empty; they are shown by the status bar's
    // sink or a box instead.
    EXPECT_FALSE(ProgressCodeOf(TProgressKind::Error));
    EXPECT_FALSE(ProgressCodeOf(TProgressKind::FatalError));
}

TEST_F(LinkProgressTest, ControllerModePostsEachChangeWithItsRecord) {
    ConnectController();
    SetProgressSink(std::make_unique<TLinkProgressSink>());
    P().ClearAllAndShow({320, 240}, TShellOrTool::Controller);
    P().ThisPercent(37);
    // A repeated value is no change and posts nothing, so 37 appears once in the codes below.
    P().ThisPercent(37);
    // Makes two posts, first the text and then the percentage, 5 of 20 being 25.
    P().ProgressShortMessageOutOf(u"text 5", 5, 20);
    P().RunningWords(1234);
    P().Hide();
    P().ThisPercent(80); // hidden: dropped
    EXPECT_EQ(PostedCodes(),
              (std::vector<uint16_t>{tc_progress_show, tc_progress_clear_all, tc_progress_this_percent,
                                     tc_progress_short_message, tc_progress_this_percent,
                                     tc_progress_running_words, tc_progress_hide}));
    // The post of the short message carries the record as it was then.
    const TToolMessage& short_message = fLink->Posted[7].message;
    ASSERT_TRUE(short_message.progress);
    EXPECT_EQ(short_message.progress->ShortMessage(), u"text 5");
    // Still 37, because the text is posted before the new percentage is set. The message keeps its
    // own state of the record, so the later 25 does not show here but only in the next post, at
    // index 9.
    EXPECT_EQ(short_message.progress->ThisPercent(), 37);
    EXPECT_EQ(short_message.progress->Centre().x, 320);
    EXPECT_EQ(fLink->Posted[9].message.progress->ThisPercent(), 25);
}

TEST_F(LinkProgressTest, WithoutAControllerTheRecordIsStillHandedOver) {
    RegisterMainWindow(1000);
    SetProgressSink(std::make_unique<TLinkProgressSink>());
    P().ClearAllAndShow({0, 0}, TShellOrTool::Controller);
    P().ThisPercent(42);
    P().ProgressLongMessage(u"Sorting");
    // Not even an announcement goes out without a controller window, yet the record can be fetched
    // with the latest values.
    EXPECT_TRUE(fLink->Posted.empty());
    tProgressParams handed;
    GetProgressParams(handed);
    EXPECT_EQ(handed.ThisPercent(), 42);
    EXPECT_EQ(handed.LongMessage(), u"Sorting");
}

TEST_F(LinkProgressTest, ToolModeGoesToTheStatusBarWhileItHasPanels) {
    ConnectController();
    bool has_panels = true;
    auto bar = std::make_unique<TRecordingProgressSink>();
    // The sink takes ownership of the bar, so a plain pointer is kept to read its entries
    // afterwards.
    TRecordingProgressSink* status = bar.get();
    // The condition is captured by reference and asked again for later reports, which lets the
    // test change the route without installing a new sink.
    SetProgressSink(std::make_unique<TLinkProgressSink>(std::move(bar), [&] { return has_panels; }));
    P().ClearAllAndShow({0, 0}, TShellOrTool::Tool);
    P().ThisPercent(10);
    EXPECT_TRUE(PostedCodes().empty());
    EXPECT_EQ(status->OfKind(TProgressKind::ThisPercent).size(), 1u);

    // A status bar without panels: the report goes the controller's way.
    has_panels = false;
    P().ThisPercent(20);
    EXPECT_EQ(PostedCodes(), (std::vector<uint16_t>{tc_progress_this_percent}));
    // The count stays at 1: the report of 20 went to the controller instead of the status bar, not
    // to both.
    EXPECT_EQ(status->OfKind(TProgressKind::ThisPercent).size(), 1u);

    // Hiding tells both; errors reach the status bar's sink.
    P().Hide();
    EXPECT_EQ(PostedCodes().back(), tc_progress_hide);
    EXPECT_EQ(status->Entries.back().Kind, TRecordingProgressSink::kHideKind);
    // The error gets through although the progress is hidden and the bar has no panels, so neither
    // state may silence errors.
    P().ShowError(u"Can't read a.txt");
    EXPECT_EQ(status->OfKind(TProgressKind::Error).size(), 1u);
}

TEST_F(LinkProgressTest, ErrorsWithoutAStatusBarAreShownInABox) {
    auto dialogs = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService* asked = dialogs.get();
    SetDialogService(std::move(dialogs));
    SetProgressSink(std::make_unique<TLinkProgressSink>());
    // Hiding first shows that the box does not depend on visible progress, unlike percentages,
    // which are dropped once hidden.
    P().Hide();
    P().ShowError(u"Can't read a.txt");
    ASSERT_EQ(asked->Asked.size(), 1u);
    EXPECT_EQ(asked->Asked[0].Request.Caption, _QBError);
    EXPECT_EQ(asked->Asked[0].Request.Text, u"Can't read a.txt");
}

TEST_F(LinkProgressTest, ListLoadPercentagesDoNotOverflowAndNeverDivideByZero) {
    auto sink = std::make_unique<TRecordingProgressSink>();
    TRecordingProgressSink* recorded = sink.get();
    SetProgressSink(std::move(sink));
    P().ClearAllAndShow({0, 0}, TShellOrTool::Tool);
    TListLoadProgress load(kToolConcordance);

    load.SetNLines(0, u"lemmas.txt");
    EXPECT_EQ(load.DLLN_Lines(), 1);
    EXPECT_EQ(P().Params().LongMessage(), u"Loading lemmas.txt");
    load.ShowDLLProgress(0);
    EXPECT_EQ(P().Params().ThisPercent(), 0);

    // 25,000,000 x 100 does not fit 32 bits.
    load.SetNLines(30'000'000, u"lemmas.txt");
    // The product is 2,500,000,000, above the signed 32-bit maximum of 2,147,483,647; divided by
    // 30,000,000 it gives 83.
    load.ShowDLLProgress(25'000'000);
    EXPECT_EQ(P().Params().ThisPercent(), 83);

    // A stop cancels the load instead of reporting.
    recorded->Entries.clear();
    SetPanicMode(2);
    // Without the stop this would report about 96 percent, so an unchanged 83 shows that the call
    // left the progress alone.
    load.ShowDLLProgress(29'000'000);
    EXPECT_EQ(P().Params().ThisPercent(), 83);
    EXPECT_TRUE(recorded->OfKind(TProgressKind::ThisPercent).empty());
}

} // namespace
} // namespace phrasel
