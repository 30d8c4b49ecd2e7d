/*
 * Drives the progress object and checks both what it stores in its parameter record and what it
 * reports to a recording sink. A call first updates the record, then a report goes out unless the
 * value is unchanged or the object is hidden; errors take a path of their own that hiding does not
 * block. The object, the dialog service and the stop level are shared by the whole process, so the
 * fixture resets them around each test. The last tests cover the record's byte layout, the yields
 * made during a report and running without a sink.
 */
#include "platform/progress.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace phrasel {
namespace {

using Kind = TProgressKind;

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        ResetProgressForTests();
        // The plain pointer is taken before the move, since ownership passes to the progress
        // object while the tests still need to read the entries.
        auto sink = std::make_unique<TRecordingProgressSink>();
        fSink = sink.get();
        SetProgressSink(std::move(sink));
        P().ClearAllAndShow({0, 0}, TShellOrTool::Tool);
        // ClearAllAndShow has just reported to the sink itself; without this the entry counts in
        // the tests would be off.
        fSink->Entries.clear();
    }
    // Undoes SetUp in reverse order, so that no sink, dialog service or stop level reaches the
    // next test.
    void TearDown() override {
        ResetProgressForTests();
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }
    static TProgressClass &P() { return ProgressObject(); }

    // Not owned. Tests that replace the sink with nullptr must not read through it afterwards.
    TRecordingProgressSink *fSink = nullptr;
};

TEST_F(ProgressTest, OnlyChangedPercentagesAreReported) {
    P().ThisPercent(37);
    P().ThisPercent(37);
    P().OverallPercent(37); // the overall value is kept apart from this percent
    P().OverallPercent(37);
    P().ThisPercent(0);
    // Five calls give three reports: the repeated 37s are dropped, and the final 0 counts as a
    // change from 37.
    ASSERT_EQ(fSink->Entries.size(), 3u);
    EXPECT_EQ(fSink->Entries[0].Kind, Kind::ThisPercent);
    EXPECT_EQ(fSink->Entries[0].ThisPercent, 37);
    EXPECT_EQ(fSink->Entries[1].Kind, Kind::OverallPercent);
    EXPECT_EQ(fSink->Entries[1].OverallPercent, 37);
    EXPECT_EQ(fSink->Entries[2].ThisPercent, 0);
}

TEST_F(ProgressTest, ClearBarsOnlySetsBothToZero) {
    P().ThisPercent(40);
    P().OverallPercent(80);
    fSink->Entries.clear();
    P().ClearBarsOnly();
    // Each bar that changes sends a report of its own. An entry carries the whole record, so the
    // second one shows both bars at 0.
    ASSERT_EQ(fSink->Entries.size(), 2u);
    EXPECT_EQ(fSink->Entries[1].ThisPercent, 0);
    EXPECT_EQ(fSink->Entries[1].OverallPercent, 0);
    P().ClearBarsOnly(); // already 0: nothing more
    EXPECT_EQ(fSink->Entries.size(), 2u);
}

// The result is rounded down: 1 of 3 gives 33, and one short of the maximum gives 99, not 100.
// Near the 64-bit limit position * 100 would itself overflow, so the last large cases need more
// than a plain product. A position past the end gives 100, a negative one 0, and a total of 0 or
// less gives 0.
TEST_F(ProgressTest, PercentIsComputedIn64BitsAndClamped) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const struct {
        int64_t position, out_of;
        int32_t percent;
    } cases[] = {
        {5, 20, 25},
        {1, 3, 33},
        {30'000'000, 40'000'000, 75}, // position * 100 overflows 32 bits
        {3'000'000'000LL, 4'000'000'000LL, 75},
        {kMax - 1, kMax, 99},
        {kMax / 2, kMax, 49},
        {25, 20, 100},
        {-5, 20, 0},
        {5, 0, 0},
        {5, -1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PercentOf(c.position, c.out_of), c.percent) << c.position << " of " << c.out_of;

    P().ProgressShortMessageOutOf(u"reading", 30'000'000, 40'000'000);
    EXPECT_EQ(P().Params().ThisPercent(), 75);
    // The setters clamp to 0 to 100 too, whatever the caller passes.
    P().ThisPercent(250);
    EXPECT_EQ(P().Params().ThisPercent(), 100);
    P().OverallPercent(-3);
    EXPECT_EQ(P().Params().OverallPercent(), 0);
}

// PercentOf would give 0 for a total of 0, so the percent must be left alone here or the bar would
// jump back from 10.
TEST_F(ProgressTest, OutOfZeroShowsTheMessageAndKeepsThePercent) {
    P().ThisPercent(10);
    fSink->Entries.clear();
    P().ProgressShortMessageOutOf(u"item", 5, 0);
    ASSERT_EQ(fSink->Entries.size(), 1u);
    EXPECT_EQ(fSink->Entries[0].Kind, Kind::ShortMessage);
    EXPECT_EQ(fSink->Entries[0].ShortMessage, u"item");
    EXPECT_EQ(P().Params().ThisPercent(), 10);
}

TEST_F(ProgressTest, TextsAreCutTo200UnitsWithoutSplittingASurrogatePair) {
    P().ProgressShortMessage(UnicodeString(300, u'a'));
    EXPECT_EQ(P().Params().ShortMessage(), UnicodeString(200, u'a'));

    // A pair that would straddle the cut is dropped whole.
    const UnicodeString straddling = UnicodeString(199, u'b') + u"\U0001F600" + u"tail";
    P().ProgressLongMessage(straddling);
    EXPECT_EQ(P().Params().LongMessage(), UnicodeString(199, u'b'));
    EXPECT_EQ(fSink->Entries.back().LongMessage, UnicodeString(199, u'b'));

    // Here the pair takes units 199 and 200, so it ends exactly at the limit and stays whole.
    const UnicodeString ending = UnicodeString(198, u'c') + u"\U0001F600" + u"tail";
    P().ProgressLongMessage(ending);
    EXPECT_EQ(P().Params().LongMessage(), ending.substr(0, 200));

    const UnicodeString cases[] = {u"", u"\U0001F600", UnicodeString(200, u'd')};
    for (const UnicodeString &s : cases)
        EXPECT_EQ(CutToCodeUnits(s, 200), s);
    // With room for one unit only, half a pair would be invalid text, so the result is empty.
    EXPECT_EQ(CutToCodeUnits(u"\U0001F600", 1), u"");
}

TEST_F(ProgressTest, HiddenDropsReportsButErrorsGetThrough) {
    P().Hide();
    EXPECT_TRUE(P().Hidden);
    fSink->Entries.clear();
    P().ThisPercent(10);
    P().ProgressShortMessage(u"stray");
    P().RunningWords(5);
    P().Memory();
    EXPECT_TRUE(fSink->Entries.empty());

    // Still hidden at this point: both kinds of error must reach the sink all the same.
    P().ShowError(u"cannot read corpus.txt");
    P().FatalError(u"out of memory");
    ASSERT_EQ(fSink->Entries.size(), 2u);
    EXPECT_EQ(fSink->Entries[0].Kind, Kind::Error);
    EXPECT_EQ(fSink->Entries[0].LongMessage, u"cannot read corpus.txt");
    EXPECT_EQ(fSink->Entries[1].Kind, Kind::FatalError);
    EXPECT_EQ(panic_mode(), 3); // headless code stops at once after a fatal error

    // Shown again, the percent stored while hidden is not reported twice.
    P().Show(TShellOrTool::Tool);
    // Show reports as well, so its entry is removed before counting.
    fSink->Entries.clear();
    P().ThisPercent(10);
    P().ThisPercent(11);
    ASSERT_EQ(fSink->Entries.size(), 1u);
    EXPECT_EQ(fSink->Entries[0].ThisPercent, 11);
}

// Without a sink an error must still reach the user, so it becomes a warning message box, even
// while progress is hidden.
TEST_F(ProgressTest, ErrorsWithoutASinkGoToTheDialogService) {
    SetProgressSink(nullptr);
    auto service = std::make_unique<TScriptedDialogService>();
    TScriptedDialogService *dialogs = service.get();
    SetDialogService(std::move(service));
    P().Hide();
    P().ShowError(u"cannot read corpus.txt");
    ASSERT_EQ(dialogs->Asked.size(), 1u);
    EXPECT_EQ(dialogs->Asked[0].Kind, TScriptedDialogService::TAskKind::Message);
    EXPECT_EQ(dialogs->Asked[0].Request.Text, u"cannot read corpus.txt");
    EXPECT_EQ(dialogs->Asked[0].Request.Type, TMsgDlgType::Warning);

    // A run without error messages keeps it for its report.
    Global_run_without_error_messages() = true;
    P().ShowError(u"second problem");
    // The count stays at 1: the second error opened no message box and its text went to the shared
    // failure message instead.
    EXPECT_EQ(dialogs->Asked.size(), 1u);
    EXPECT_EQ(Global_FailureMessage(), u"second problem");
}

TEST_F(ProgressTest, ClearAllAndShowResetsTheRecordAndStoresTheCentre) {
    P().ThisPercent(40);
    P().OverallPercent(80);
    P().ProgressShortMessage(u"short");
    P().ProgressLongMessage(u"long");
    P().RunningWords(1234);
    P().Hide();
    fSink->Entries.clear();

    P().ClearAllAndShow({640, 480}, TShellOrTool::Controller);
    EXPECT_FALSE(P().Hidden);
    EXPECT_EQ(P().AtShellOrTool, TShellOrTool::Controller);
    // Show is reported before ClearAll, and the second entry already carries the emptied record
    // and the new mode.
    ASSERT_EQ(fSink->Entries.size(), 2u);
    EXPECT_EQ(fSink->Entries[0].Kind, Kind::Show);
    const auto &clear = fSink->Entries[1];
    EXPECT_EQ(clear.Kind, Kind::ClearAll);
    EXPECT_EQ(clear.Mode, TShellOrTool::Controller);
    EXPECT_EQ(clear.ThisPercent, 0);
    EXPECT_EQ(clear.OverallPercent, 0);
    EXPECT_EQ(clear.RunningWords, 0);
    EXPECT_TRUE(clear.ShortMessage.empty());
    EXPECT_TRUE(clear.LongMessage.empty());

    // The controller reads the record at fixed offsets.
    const tProgressParams &rec = P().Params();
    // The centre given to ClearAllAndShow lies at offsets 12 and 16, x before y.
    EXPECT_EQ(rec.Get<int32_t>(12), 640);
    EXPECT_EQ(rec.Get<int32_t>(16), 480);
    P().ThisPercent(7);
    P().OverallPercent(9);
    // 5,000,000,000 is above 2,147,483,647; cutting off the high bits instead of capping would
    // store an unrelated number.
    P().RunningWords(int64_t{5'000'000'000}); // beyond the 32-bit field: capped
    P().ProgressShortMessage(u"ab");
    P().ProgressLongMessage(u"xy");
    EXPECT_EQ(rec.Get<int32_t>(4), 7);
    EXPECT_EQ(rec.Get<int32_t>(8), 9);
    EXPECT_EQ(rec.Get<int32_t>(24), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(rec.Get<char16_t>(28), u'a');
    EXPECT_EQ(rec.Get<char16_t>(30), u'b');
    // The short text starts at 28 and is closed by a zero unit. The long one starts at 430, which
    // leaves (430 - 28) / 2 = 201 units: 200 for the text and one for the zero.
    EXPECT_EQ(rec.Get<char16_t>(32), 0);
    EXPECT_EQ(rec.Get<char16_t>(430), u'x');
}

TEST_F(ProgressTest, EachReportLetsTheEventLoopRun) {
    int yields = 0;
    SetYieldHook([&] {
        ++yields;
        SetPanicMode(2); // a stop command seen during the report
    });
    P().ThisPercent(5);
    // One report yields twice, and the second yield still happens although the first has raised
    // the stop level.
    EXPECT_EQ(yields, 2);
    EXPECT_EQ(panic_mode(), 2);
    P().ThisPercent(5); // unchanged: no report, no yield
    EXPECT_EQ(yields, 2);
    // The hook refers to a local counter, so it has to go before the test returns.
    SetYieldHook(nullptr);
}

// Storing does not depend on reporting: the record keeps its values for whoever reads it later,
// even when nobody is told.
TEST_F(ProgressTest, NoSinkMeansReportsGoNowhere) {
    SetProgressSink(nullptr);
    P().ClearAllAndShow({1, 2}, TShellOrTool::Tool);
    P().ThisPercent(50);
    P().ProgressLongMessage(u"still stored");
    P().Hide();
    EXPECT_EQ(P().Params().ThisPercent(), 50);
    EXPECT_EQ(P().Params().LongMessage(), u"still stored");
}

} // namespace
} // namespace phrasel
