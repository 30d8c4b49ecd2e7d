// Tests of the moving window of a corpus index: the windows of each run, their Dice overlaps and
// summaries, grammar and rare words left out, sections matched in their own text, the plot-data
// round trip and refusal of cut data, and the report's layout.

#include "wordlists/moving_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/index_test_support.h"
#include "wordlists/index_handler.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::BuildIndex;
using testing_support::FileBytes;
using testing_support::TIndexText;
using testing_support::TTempFolder;

// The words of a text, one per blank-separated piece.
TIndexText Text(const std::string& words) {
    TIndexText text;
    size_t at = 0;
    while (at < words.size()) {
        // Two blanks running or a leading one give an empty word, as the piece between them has
        // length 0; one trailing blank gives none, since the loop then ends at words.size().
        size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        text.push_back({UTF8ToUnicode(words.substr(at, end - at))});
        at = end + 1;
    }
    return text;
}

class MovingWindowTest : public ::testing::Test {
protected:
    // The library goes in first because SetMinimumFrequency reads and writes its settings. Its two
    // files lie in the test's own folder. Frequency 1 lets a word that stands once in a window
    // count, which the hand-counted overlaps rely on.
    void SetUp() override {
        InstallSettingsLibrary(
            std::make_unique<TSettingsLibrary>(UnicodeFromPath(fFolder.Path() / "settings.ini"),
                                               UnicodeFromPath(fFolder.Path() / "handover.ini")));
        SetMinimumFrequency(1);
    }
    void TearDown() override { InstallSettingsLibrary(nullptr); }

    static void SetMinimumFrequency(int32_t m) {
        TMovingWindowSettingsRec settings;
        GetMovingWindowSettings(settings);
        settings.Setmin_window_frequency(m);
        SetMovingWindowSettings(settings);
    }

    // The reference stays valid until the next Load or the end of the test, as fHandler owns the
    // object. A load error is only recorded here, because a function that returns a value can't
    // use a gtest ASSERT.
    TIndexHandler& Load(const std::vector<TIndexText>& texts) {
        BuildIndex(fBase, texts);
        fHandler = std::make_unique<TIndexHandler>(ifo_read_for_analysis, UnicodeFromPath(fBase), nullptr);
        EXPECT_TRUE(fHandler->LoadedTheFiles()) << UnicodeToUTF8(fHandler->LastError());
        return *fHandler;
    }

    // Both ends of a span are token numbers counted from 0 and both belong to the window, so five
    // tokens from the start are {0, 4}.
    static std::vector<std::pair<int32_t, int32_t>> Spans(const TMovingWindow& mw, int32_t run) {
        std::vector<std::pair<int32_t, int32_t>> spans;
        for (const TMovingWindowRec& w : mw.PlotDataHolder().Windows[static_cast<size_t>(run)])
            spans.emplace_back(w.Window_started, w.window_ended);
        return spans;
    }

    // Order of declaration matters: fBase is built from fFolder, and fHandler, declared last, is
    // destroyed before the folder object.
    TTempFolder fFolder;
    fs::path fBase = fFolder.Path() / "mw.idx";
    std::unique_ptr<TIndexHandler> fHandler;
};

using TSpans = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(MovingWindowTest, TenTokensInWindowsOfFiveGiveOneOverlap) {
    auto mw = ComputeMovingWindow(Load({Text("a b c d e a b x y z")}), 5, 1, {});
    ASSERT_EQ(mw->NumberOfWindows(), 1);
    EXPECT_EQ(mw->TotalTokens(), 10);
    EXPECT_EQ(Spans(*mw, 0), (TSpans{{0, 4}, {5, 9}}));
    const TMovingWindowPlotDataHolder& h = mw->PlotDataHolder();
    // a and b shared: 2 * 2 / (5 + 5).
    ASSERT_EQ(h.OverlapValues[0].size(), 1u);
    EXPECT_FLOAT_EQ(h.OverlapValues[0][0], 0.4f);
    EXPECT_FLOAT_EQ(h.OverlapMean[0], 0.4f);
    EXPECT_FLOAT_EQ(h.OverlapSD[0], 0.0f);
    EXPECT_FLOAT_EQ(h.OverlapMax[0], 0.4f);
    EXPECT_FLOAT_EQ(h.OverlapMin[0], 0.4f);
    // The arguments are window, run and word number. Words are numbered by first appearance, so a
    // is 0 and z, after a b c d e x y, is 7.
    EXPECT_TRUE(mw->IsOverlapWord(1, 0, 0));
    EXPECT_FALSE(mw->IsOverlapWord(1, 0, 7));
    EXPECT_EQ(h.Windows[0][1].first_few_words, u"a b x y z");
    // last_few_words runs back past the start of its window at token 5: these are ten words ending
    // with the window's last token.
    EXPECT_EQ(h.Windows[0][1].last_few_words, u"a b c d e a b x y z");
}

TEST_F(MovingWindowTest, EleventhTokenMakesALastWindowThatTakesThePreviousOverlap) {
    auto mw = ComputeMovingWindow(Load({Text("a b c d e a b x y z q")}), 5, 1, {});
    EXPECT_EQ(Spans(*mw, 0), (TSpans{{0, 4}, {5, 9}, {10, 10}}));
    const TMovingWindowPlotDataHolder& h = mw->PlotDataHolder();
    ASSERT_EQ(h.OverlapValues[0].size(), 2u);
    EXPECT_FLOAT_EQ(h.OverlapValues[0][0], 0.4f);
    EXPECT_FLOAT_EQ(h.OverlapValues[0][1], 0.4f)
        << "q shares nothing: the 0 gives way to the second window's";
    // A 0 kept for the one-word window would have made the minimum 0 and pulled the mean down to
    // 0.2.
    EXPECT_FLOAT_EQ(h.OverlapMin[0], 0.4f);
}

TEST_F(MovingWindowTest, SecondRunStartsHalfAWindowOn) {
    std::string words;
    // The first word gets no blank in front, as Text would make an empty word of it. Thirty tokens
    // take the seven types w0 to w6 in turn.
    for (int i = 0; i < 30; ++i)
        words += (i ? " w" : "w") + std::to_string(i % 7);
    auto mw = ComputeMovingWindow(Load({Text(words)}), 10, 2, {});
    ASSERT_EQ(mw->NumberOfWindows(), 2);
    EXPECT_EQ(Spans(*mw, 0), (TSpans{{0, 9}, {10, 19}, {20, 29}}));
    // Run 1 is shifted by 10 / 2 = 5 tokens. Tokens 0 to 4 are in none of its windows, and the
    // five left at the end, 25 to 29, still form a short one.
    EXPECT_EQ(Spans(*mw, 1), (TSpans{{5, 14}, {15, 24}, {25, 29}}));
    // Seven types cycle through every window of ten: all shared.
    EXPECT_FLOAT_EQ(mw->PlotDataHolder().OverlapMean[0], 1.0f);
}

TEST_F(MovingWindowTest, RunsOutsideOneToTheWindowSizeComputeNothing) {
    TIndexHandler& h = Load({Text("a b c d")});
    // For window size 5 the run count may be 1 to 5, so 0, 6 and -1 are refused; for size 0 no
    // count fits. Each refusal gives an object with no windows and a reason in why.
    for (const auto& [size, runs] :
         std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {5, 6}, {0, 1}, {5, -1}}) {
        UnicodeString why;
        auto mw = ComputeMovingWindow(h, size, runs, {}, {}, &why);
        EXPECT_EQ(mw->NumberOfWindows(), 0) << size << " " << runs;
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(MovingWindowTest, GrammarAndRareWordsNeverOverlap) {
    SetMinimumFrequency(2);
    // Per window of 6: "the" twice (grammar), "cat" twice, "rare1"/"rare2" once each.
    auto mw = ComputeMovingWindow(Load({Text("the cat the cat rare1 rare2 the cat the cat rare1 rare2")}), 6,
                                  1, {u"the"});
    const TMovingWindowRec& second = mw->PlotDataHolder().Windows[0][1];
    // With a minimum of 2, rare1 and rare2 drop out of each window, and "the" is in the grammar
    // list, so one type remains on each side: Dice is 2 * 1 / (1 + 1) = 1.
    ASSERT_EQ(second.wordnums.Count(), 1) << "only cat is left";
    // Number 1 is cat: "the" came first in the text and has 0, rare1 has 2.
    EXPECT_EQ(second.overlap_wordnumbers, (std::vector<uint32_t>{1}));
    EXPECT_FALSE(mw->IsOverlapWord(1, 0, 0)) << "the";
    EXPECT_FALSE(mw->IsOverlapWord(1, 0, 2)) << "rare1";
    EXPECT_FLOAT_EQ(mw->PlotDataHolder().OverlapValues[0][0], 1.0f);
}

TEST_F(MovingWindowTest, SectionsAreMatchedInTheirOwnText) {
    // Text 1 has its section at byte 0; text 2's starts at byte 4. The tokens of text 1 past byte 4
    // stay in text 1's section.
    auto mw = ComputeMovingWindow(Load({Text("a b c d e f g h i j"), Text("k l m n o p q r s t")}), 10, 1, {},
                                  {{2, 4, u"two"}, {1, 0, u"one"}});
    const TMovingWindowPlotDataHolder& h = mw->PlotDataHolder();
    // The sections were passed with text 2's first, yet come back in order of their position in
    // the corpus. Objects holds the token number counted over all texts: text 2 begins at token
    // 10, so m, its third word, is 12.
    ASSERT_EQ(h.Sections_Info.Count(), 2);
    EXPECT_EQ(h.Sections_Info[0], u"one");
    EXPECT_EQ(h.Sections_Info.Objects(0), 0);
    EXPECT_EQ(h.Sections_Info[1], u"two");
    EXPECT_EQ(h.Sections_Info.Objects(1), 12) << "k at byte 0 is before the section, l at byte 2, m at 4";
    EXPECT_EQ(h.Windows[0][0].sections, u"one");
    EXPECT_EQ(h.Windows[0][1].sections, u"two");
    // The one overlap value is that of window 0, which starts at section one's token.
    EXPECT_FLOAT_EQ(h.mean_section_near_overlaps, 0.0f);
    EXPECT_FLOAT_EQ(h.mean_section_far_overlaps, 0.0f);
}

TEST_F(MovingWindowTest, WindowsNearASectionStartAreAveragedApart) {
    // Windows of ten; the section starts at token 10 (byte 20), so windows 0 (ending at 9) and 1
    // (starting at 10) are within 10 div 10 tokens of it, window 2 is not. Their overlaps with the
    // next window: 5 of 10 + 10 types, 4 of 10 + 10, 6 of 10 + 10.
    auto mw = ComputeMovingWindow(Load({Text("a b c d e f g h i j a b c d e k l m n o "
                                             "a b k l p q r s t u p q r s t u v w x y")}),
                                  10, 1, {}, {{1, 20, u"s"}});
    const TMovingWindowPlotDataHolder& h = mw->PlotDataHolder();
    ASSERT_EQ(h.OverlapValues[0].size(), 3u);
    EXPECT_FLOAT_EQ(h.OverlapValues[0][0], 0.5f);
    EXPECT_FLOAT_EQ(h.OverlapValues[0][1], 0.4f);
    EXPECT_FLOAT_EQ(h.OverlapValues[0][2], 0.6f);
    ASSERT_EQ(h.Sections_Info.Count(), 1);
    EXPECT_EQ(h.Sections_Info.Objects(0), 10);
    EXPECT_FLOAT_EQ(h.mean_section_near_overlaps, 0.45f);
    // The deviation divides by n - 1: both near values, 0.5 and 0.4, lie 0.05 off their mean, and
    // the root of 2 * 0.0025 / 1 is 0.0707. Dividing by n would give 0.05.
    EXPECT_NEAR(h.sd_section_near_overlaps, 0.0707107f, 1e-6);
    EXPECT_FLOAT_EQ(h.mean_section_far_overlaps, 0.6f);
    // One value alone leaves n - 1 at 0, nothing to divide by; the deviation is then 0.
    EXPECT_FLOAT_EQ(h.sd_section_far_overlaps, 0.0f);
    EXPECT_NEAR(h.OverlapMean[0], 0.5f, 1e-6);
    EXPECT_NEAR(h.OverlapSD[0], 0.1f, 1e-6);
    EXPECT_EQ(h.Windows[0][0].sections, u"");
    EXPECT_EQ(h.Windows[0][1].sections, u"s");
}

TEST_F(MovingWindowTest, PlotDataReadsBackAndRefusesCutData) {
    auto mw = ComputeMovingWindow(Load({Text("a b c a b d a e c a b c")}), 4, 2, {}, {{1, 0, u"intro"}});
    const TMovingWindowPlotDataHolder& h = mw->PlotDataHolder();
    TQBMemoryStream out;
    ASSERT_TRUE(h.SavePlotDataToStream(out));
    const std::string bytes = out.Bytes();

    // Built with other values than the stream holds, so a window size of 4 and two runs can only
    // come from the data.
    TMovingWindowPlotDataHolder read(1, 1);
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(read.ReadPlotDataFromStream(in));
    EXPECT_EQ(read.PlannedRuns, 2);
    EXPECT_EQ(read.window_size, 4);
    EXPECT_EQ(read.Total_Tokens, 12);
    EXPECT_EQ(read.OverlapValues, h.OverlapValues);
    EXPECT_EQ(read.OverlapSD, h.OverlapSD);
    EXPECT_EQ(read.OverlapMean, h.OverlapMean);
    EXPECT_EQ(read.OverlapMax, h.OverlapMax);
    EXPECT_EQ(read.OverlapMin, h.OverlapMin);
    EXPECT_EQ(read.mean_section_near_overlaps, h.mean_section_near_overlaps);
    EXPECT_EQ(read.sd_section_far_overlaps, h.sd_section_far_overlaps);
    ASSERT_EQ(read.Sections_Info.Count(), 1);
    EXPECT_EQ(read.Sections_Info[0], u"intro");
    EXPECT_EQ(read.Sections_Info.Objects(0), 0);

    // Tries each proper prefix of the data, the empty one included. None may be accepted, and the
    // holder's 7, unlike the 4 in the stream, shows that a failed read does not take over
    // window_size.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TMovingWindowPlotDataHolder kept(7, 1);
        TQBMemoryStream shorter(bytes.substr(0, cut));
        UnicodeString why;
        EXPECT_FALSE(kept.ReadPlotDataFromStream(shorter, &why)) << cut;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(kept.window_size, 7) << "unchanged";
    }
}

TEST_F(MovingWindowTest, ReportHasTheRowsSectionsAndDetailsInOrder) {
    auto mw = ComputeMovingWindow(Load({Text("a b c d e a b x y z")}), 5, 1, {}, {{1, 0, u"s1"}});
    const fs::path txt = fFolder.Path() / "mw.txt";
    const fs::path plot = fFolder.Path() / "mw.plot";
    UnicodeString why;
    ASSERT_TRUE(mw->SaveToFiles({UnicodeFromPath(txt), UnicodeFromPath(plot)}, &why)) << UnicodeToUTF8(why);
    TMovingWindowPlotDataHolder read(0, 0);
    TQBMemoryStream plot_bytes(FileBytes(plot));
    EXPECT_TRUE(read.ReadPlotDataFromStream(plot_bytes));

    const std::string bytes = FileBytes(txt);
    ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
    const std::string text = UnicodeToUTF8(DecodeTextFileBytes(bytes, 1252));
    // The report counts windows and words from 1, so the span {5, 9} is words 6-10, but the
    // section's Word # is the token number from 0. The first window has none before it to compare
    // with, hence last: -1 and a dash for the coefficient.
    const std::string expected = "FOR EXCEL\r\n"
                                 "1\t0.400\r\n"
                                 "\r\n"
                                 "SECTION\tWord #\tWindow #\r\n"
                                 "s1\t0\t1\r\n"
                                 "\r\n"
                                 "Mean near overlaps 0.400 (sd 0.000)\r\n"
                                 "Mean far overlaps 0.000 (sd 0.000)\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "DETAILS\r\n"
                                 "********** Run 1 *****************\r\n"
                                 "Minimum overlap: 0.400\r\n"
                                 "Maximum overlap: 0.400\r\n"
                                 "Mean overlap: 0.400\r\n"
                                 "Standard deviation of overlap: 0.000\r\n"
                                 "run 1, window 1, words 1-5\r\n"
                                 "\t(0 matches, this: 5, last: -1)\r\n"
                                 "\tDice coefficient of overlap: -\r\n"
                                 "\ts1\t...a b c d e......a b c d e...\r\n"
                                 "OVERLAPS: \r\n"
                                 "OTHER: a(1),b(1),c(1),d(1),e(1)\r\n"
                                 "run 1, window 2, words 6-10\r\n"
                                 "\t(2 matches, this: 5, last: 5)\r\n"
                                 "\tDice coefficient of overlap: 0.400\r\n"
                                 "\ts1\t...a b x y z......a b c d e a b x y z...\r\n"
                                 "OVERLAPS: a(1),b(1)\r\n"
                                 "OTHER: x(1),y(1),z(1)\r\n"
                                 "********** END OF Run 1 *****************\r\n"
                                 "\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(MovingWindowTest, FailedPlotFileWritesNoReport) {
    auto mw = ComputeMovingWindow(Load({Text("a b c d e a")}), 5, 1, {});
    const fs::path txt = fFolder.Path() / "r.txt";
    UnicodeString why;
    // The folder named no does not exist, so the plot file can't be created, while the report's
    // own name could be. The report must then be absent too, so that it does not stand without its
    // plot data.
    EXPECT_FALSE(
        mw->SaveToFiles({UnicodeFromPath(txt), UnicodeFromPath(fFolder.Path() / "no" / "p.plot")}, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(fs::exists(txt));
}

} // namespace
} // namespace phrasel
