// Tests of the status-bar panels, the progress sink that writes them (every kind of report in
// both modes) and the status-bar widget that shows them.

#include "ui/status_panels.h"

#include <stdexcept>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "ui/qt_strings.h"
#include "ui/status_bar.h"
#include "ui/status_progress_sink.h"

namespace phrasel {
namespace {

// Checks nine status-bar panels from three sides: the functions that lay them out and fill them,
// the sink that turns progress reports into panel texts or controller codes, and the widget that
// draws them. A report goes from the progress object to the installed sink, which writes to its
// bar in tool mode and posts a code in controller mode. The progress object, the sink and the
// dialog service are shared by the whole program, so the fixture resets them around each test.
// Panels must be laid out before anything is written, because text for a missing panel is dropped.
TEST(StatusPanels, LayOut) {
    TStatusPanels bar;
    LayOutStatusPanels(&bar, 96);
    ASSERT_EQ(bar.Count(), kStatusPanelCount);
    EXPECT_TRUE(bar.ShowHints());
    // The widths scale with the 96 passed in: 48 is half of it, 24 a quarter and 768 eight times
    // as much.
    const int32_t widths[] = {96, 96, 48, 96, 24, 24, 24, 24, 768};
    for (int32_t n = 0; n < kStatusPanelCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bar.Panel(n).Width, widths[n]);
        // The limit lies between 24 and 48, so the 48 wide panel 2 already has the wide style and
        // only the four panels of 24 are compact.
        EXPECT_EQ(bar.Panel(n).Style, widths[n] > 24 ? TPanelStyle::WideText : TPanelStyle::Compact);
        // Layout makes buttons of the two mode panels only. The plot step panels become buttons
        // later, through ShowPlotStepPanels.
        const bool mode_panel = n == kPanelTypeIn || n == kPanelSet;
        EXPECT_EQ(bar.Panel(n).Button, mode_panel);
        EXPECT_EQ(bar.Panel(n).Centred, mode_panel);
    }
    EXPECT_EQ(bar.Panel(kPanelTypeIn).Hint, _QBTypeIn);
    EXPECT_EQ(bar.Panel(kPanelSet).Hint, _QBSet);
    // Laying out again keeps the count; a bar with more panels keeps them.
    LayOutStatusPanels(&bar, 96);
    EXPECT_EQ(bar.Count(), kStatusPanelCount);
}

TEST(StatusPanels, TextOnlyBelowTheCountAndABarIsNeeded) {
    TStatusPanels bar;
    SetStatusPanelText(&bar, u"x", 0); // no panels yet: nothing
    bar.EnsureCount(2);
    SetStatusPanelText(&bar, u"x", 1);
    // The count is 2, so index 2 is just past the end. It is ignored like -1, and writing text
    // does not add a panel.
    SetStatusPanelText(&bar, u"y", 2);
    SetStatusPanelText(&bar, u"y", -1);
    EXPECT_EQ(bar.Panel(1).Text, u"x");
    EXPECT_EQ(bar.Count(), 2);
    // A missing bar is an error for the caller, unlike an index out of range, which is passed over
    // in silence.
    EXPECT_THROW(SetStatusPanelText(nullptr, u"x", 0), std::invalid_argument);
    EXPECT_THROW(LayOutStatusPanels(nullptr, 96), std::invalid_argument);
}

TEST(StatusPanels, KeyPressModes) {
    // A panel is highlighted only if its mode is on and the flag is set: typing in with the flag
    // false leaves both normal, and editing data has no panel of its own to light.
    const struct {
        int32_t mode;
        bool highlight;
        TPanelAppearance type_in, set;
    } cases[] = {
        {kKeyPressTypingIn, true, TPanelAppearance::Highlighted, TPanelAppearance::Normal},
        {kKeyPressSettingCategories, true, TPanelAppearance::Normal, TPanelAppearance::Highlighted},
        {kKeyPressEditingData, true, TPanelAppearance::Normal, TPanelAppearance::Normal},
        {kKeyPressTypingIn, false, TPanelAppearance::Normal, TPanelAppearance::Normal},
    };
    TStatusPanels bar;
    LayOutStatusPanels(&bar, 96);
    // The bar is not cleared between cases, so each one must also undo the one before: the second
    // case has to take the highlight off the type-in panel as well as light the other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ShowKeyPressModePanels(&bar, c.mode, c.highlight);
        // The panel shows just the first character of the label; the full label is in the hint set
        // by the layout.
        EXPECT_EQ(bar.Panel(kPanelTypeIn).Text, UnicodeString(_QBTypeIn.substr(0, 1)));
        EXPECT_EQ(bar.Panel(kPanelSet).Text, UnicodeString(_QBSet.substr(0, 1)));
        EXPECT_EQ(bar.Panel(kPanelTypeIn).Appearance, c.type_in);
        EXPECT_EQ(bar.Panel(kPanelSet).Appearance, c.set);
    }
    ClearStatusPanels(&bar);
    // The last case left both panels normal, so the highlight is put back first. Otherwise the
    // check after clearing would pass even if clearing did not touch the appearance.
    ShowKeyPressModePanels(&bar, kKeyPressTypingIn, true);
    ClearStatusPanels(&bar);
    EXPECT_EQ(bar.Panel(kPanelTypeIn).Text, u"");
    EXPECT_EQ(bar.Panel(kPanelTypeIn).Appearance, TPanelAppearance::Normal);
}

TEST(StatusPanels, PlotStepButtons) {
    TStatusPanels bar;
    LayOutStatusPanels(&bar, 96);
    ShowPlotStepPanels(&bar, true);
    EXPECT_EQ(bar.Panel(kPanelPlotBack).Text, u"<");
    EXPECT_EQ(bar.Panel(kPanelPlotForward).Text, u">");
    EXPECT_TRUE(bar.Panel(kPanelPlotBack).Button);
    ShowPlotStepPanels(&bar, false);
    EXPECT_EQ(bar.Panel(kPanelPlotForward).Text, u"");
    // The button flag goes together with the text, so an emptied panel does not go on taking
    // clicks.
    EXPECT_FALSE(bar.Panel(kPanelPlotForward).Button);
}

// Fixture with a real sink that writes to bar, while its three outward calls are replaced by
// recorders: the codes posted and the numbers of calls to front and to halt. The sink and the
// dialog service are handed over to the program, so sink and boxes are borrowed pointers, taken
// before the move.
class ProgressSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetProgressForTests();
        // Without panels the sink would treat tool mode as controller mode and post codes instead
        // of writing text.
        LayOutStatusPanels(&bar, 96);
        auto owned = std::make_unique<TStatusBarProgressSink>();
        sink = owned.get();
        sink->SetProgressStatusBar(&bar);
        // The three callbacks capture the fixture, so the sink must not be used once the fixture
        // is gone.
        sink->PostToController = [this](int32_t code) { posted.push_back(code); };
        sink->BringToFront = [this] { ++fronted; };
        sink->Halt = [this] { ++halted; };
        SetProgressSink(std::move(owned));
        auto dialogs = std::make_unique<TScriptedDialogService>();
        boxes = dialogs.get();
        SetDialogService(std::move(dialogs));
    }
    void TearDown() override {
        ResetProgressForTests();
        ResetDialogsForTests();
        ResetRuntimeForTests();
    }
    std::vector<UnicodeString> Texts() const {
        std::vector<UnicodeString> texts;
        for (int32_t n = 0; n < bar.Count(); ++n)
            texts.push_back(bar.Panel(n).Text);
        return texts;
    }

    TStatusPanels bar;
    TStatusBarProgressSink* sink = nullptr;
    TScriptedDialogService* boxes = nullptr;
    std::vector<int32_t> posted;
    int fronted = 0;
    int halted = 0;
};

// Each kind of report in each mode: the panels written and the code posted.
TEST_F(ProgressSinkTest, KindByMode) {
    using P = std::vector<UnicodeString>;
    // Running words, memory and show write no panel in tool mode but still have a controller code.
    // Clearing the bars is the reverse of a report: it posts nothing, and on a new progress object
    // it leaves the percent panels empty rather than at 0%.
    const struct {
        const char* name;
        std::function<void(TProgressClass&)> report;
        P tool_panels;      // panels 0..8 after the report in the tool's own mode
        int32_t controller; // code posted in the controller mode (0 none)
    } cases[] = {
        {"this percent",
         [](TProgressClass& p) { p.ThisPercent(37); },
         {u"37%", u"", u"grid", u"", u"", u"", u"", u"", u""},
         6104},
        {"overall percent",
         [](TProgressClass& p) { p.OverallPercent(50); },
         {u"", u"50%", u"grid", u"", u"", u"", u"", u"", u""},
         6105},
        {"short message",
         [](TProgressClass& p) { p.ProgressShortMessage(u"reading"); },
         {u"", u"", u"grid", u"reading", u"", u"", u"", u"", u""},
         6113},
        {"long message",
         [](TProgressClass& p) { p.ProgressLongMessage(u"a.txt"); },
         {u"", u"", u"grid", u"", u"", u"", u"", u"", u"a.txt"},
         6106},
        {"running words",
         [](TProgressClass& p) { p.RunningWords(1000); },
         {u"", u"", u"grid", u"", u"", u"", u"", u"", u""},
         6108},
        {"memory",
         [](TProgressClass& p) { p.Memory(); },
         {u"", u"", u"grid", u"", u"", u"", u"", u"", u""},
         6101},
        {"show",
         [](TProgressClass& p) { p.Show(p.AtShellOrTool); },
         {u"", u"", u"grid", u"", u"", u"", u"", u"", u""},
         6100},
        {"clear bars",
         [](TProgressClass& p) { p.ClearBarsOnly(); },
         {u"", u"", u"grid", u"", u"", u"", u"", u"", u""},
         0},
    };
    // All eight cases run in both modes, sixteen runs in all, with the mode in the trace to tell
    // which one failed.
    for (TShellOrTool mode : {TShellOrTool::Tool, TShellOrTool::Controller}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == TShellOrTool::Tool ? " tool" : " controller"));
            ClearStatusPanels(&bar);
            // The text in panel 2 is a marker that every report here must leave alone. It is
            // written after the clearing, which would wipe it.
            SetStatusPanelText(&bar, u"grid", kPanelGridStatus);
            // Percents are remembered and a repeated one is not reported again, so a fresh object
            // keeps one run from silencing the next.
            ProgressObject() = TProgressClass{};
            TProgressClass& progress = ProgressObject();
            progress.AtShellOrTool = mode;
            posted.clear();
            c.report(progress);
            if (mode == TShellOrTool::Tool) {
                EXPECT_EQ(Texts(), c.tool_panels);
                EXPECT_TRUE(posted.empty());
            } else {
                EXPECT_EQ(Texts(), (P{u"", u"", u"grid", u"", u"", u"", u"", u"", u""}));
                if (c.controller)
                    EXPECT_EQ(posted, std::vector<int32_t>{c.controller});
                else
                    EXPECT_TRUE(posted.empty());
            }
        }
    }
}

TEST_F(ProgressSinkTest, ClearAllAndShowThenPercents) {
    TProgressClass& progress = ProgressObject();
    SetStatusPanelText(&bar, u"old", kPanelShortMessage);
    SetStatusPanelText(&bar, u"old", kPanelLongMessage);
    // Both message panels lose their old text and both percents start at 0%, before any report
    // arrives.
    progress.ClearAllAndShow({10, 20}, TShellOrTool::Tool);
    EXPECT_EQ(bar.Panel(0).Text, u"0%");
    EXPECT_EQ(bar.Panel(1).Text, u"0%");
    EXPECT_EQ(bar.Panel(3).Text, u"");
    EXPECT_EQ(bar.Panel(8).Text, u"");
    progress.ThisPercent(40);
    progress.OverallPercent(80);
    EXPECT_EQ(bar.Panel(0).Text, u"40%");
    EXPECT_EQ(bar.Panel(1).Text, u"80%");
    progress.ClearBarsOnly();
    EXPECT_EQ(bar.Panel(0).Text, u"0%");
    EXPECT_EQ(bar.Panel(1).Text, u"0%");
    // The percent is worked out from the two numbers: 5 of 20 gives 25% in panel 0, beside the
    // message in panel 3.
    progress.ProgressShortMessageOutOf(u"text 5", 5, 20);
    EXPECT_EQ(bar.Panel(3).Text, u"text 5");
    EXPECT_EQ(bar.Panel(0).Text, u"25%");
    // A total of 0 gives no percent to work out, so panel 0 keeps the 25% from the call before.
    progress.ProgressShortMessageOutOf(u"text 6", 6, 0);
    EXPECT_EQ(bar.Panel(0).Text, u"25%");
    // Long messages are cut to 200 characters: of the 300 given here, the last 100 are dropped.
    progress.ProgressLongMessage(UnicodeString(300, u'x'));
    EXPECT_EQ(bar.Panel(8).Text, UnicodeString(200, u'x'));
}

TEST_F(ProgressSinkTest, UnchangedPercentsReportOnce) {
    TProgressClass& progress = ProgressObject();
    progress.ClearAllAndShow({}, TShellOrTool::Controller);
    // Empties the record so that only the four percents below are counted, not anything posted
    // while showing.
    posted.clear();
    progress.ThisPercent(37);
    progress.ThisPercent(37);
    progress.OverallPercent(37);
    progress.OverallPercent(37);
    // Four calls give two codes. The two percents are remembered apart, so an overall 37 is still
    // reported although the other percent has just reached 37.
    EXPECT_EQ(posted, (std::vector<int32_t>{6104, 6105}));
}

TEST_F(ProgressSinkTest, HideEmptiesTheGridPanelPostsAndDropsLaterReports) {
    TProgressClass& progress = ProgressObject();
    progress.ClearAllAndShow({}, TShellOrTool::Tool);
    SetStatusPanelText(&bar, u"grid", kPanelGridStatus);
    progress.Hide();
    EXPECT_EQ(bar.Panel(kPanelGridStatus).Text, u"");
    // Hiding posts its code even in tool mode, where the other reports go to the panels and post
    // nothing.
    EXPECT_EQ(posted, std::vector<int32_t>{kControllerCodeHide});
    EXPECT_EQ(fronted, 1);
    progress.ThisPercent(10);
    // The 10 was dropped while hidden, so the panel still has the 0% from ClearAllAndShow.
    EXPECT_EQ(bar.Panel(0).Text, u"0%");
    progress.Show(TShellOrTool::Tool);
    // A value other than the dropped 10, so the check does not depend on whether that one was
    // remembered while hidden.
    progress.ThisPercent(11);
    EXPECT_EQ(bar.Panel(0).Text, u"11%");
}

TEST_F(ProgressSinkTest, ToolModeWithoutPanelsOrBarBehavesAsControllerMode) {
    TStatusPanels empty;
    // This bar has no panels, so there is nowhere to write and the percent is posted as a code
    // instead.
    sink->SetProgressStatusBar(&empty);
    TProgressClass& progress = ProgressObject();
    progress.ClearAllAndShow({}, TShellOrTool::Tool);
    posted.clear();
    progress.ThisPercent(5);
    EXPECT_EQ(posted, std::vector<int32_t>{6104});
    // Also detaches the sink from the local bar before that goes out of scope.
    sink->SetProgressStatusBar(nullptr);
    // A new value is needed here, since a second 5 would be held back as unchanged.
    progress.ThisPercent(6);
    EXPECT_EQ(posted, (std::vector<int32_t>{6104, 6104}));
    progress.Hide(); // no bar to empty
    EXPECT_EQ(posted.back(), kControllerCodeHide);
}

TEST_F(ProgressSinkTest, ControllerModeHandsTheRecordToTheSettingsWithoutAController) {
    // With no callback to post through, the sink stores the progress record in the settings, where
    // GetProgressParams can read it.
    sink->PostToController = nullptr;
    TProgressClass& progress = ProgressObject();
    progress.ClearAllAndShow({3, 4}, TShellOrTool::Controller);
    progress.ProgressShortMessage(u"counting");
    tProgressParams stored;
    GetProgressParams(stored);
    EXPECT_EQ(stored.ShortMessage(), u"counting");
    // The centre given to ClearAllAndShow, {3, 4}, is still in the stored record after the later
    // message, so that message has not displaced it.
    EXPECT_EQ(stored.Centre().x, 3);
    EXPECT_EQ(bar.Panel(kPanelShortMessage).Text, u"");
}

TEST_F(ProgressSinkTest, ErrorsAreWarningBoxesAndAFatalOneHalts) {
    TProgressClass& progress = ProgressObject();
    // Hiding drops ordinary reports, but errors must still reach the user, so both boxes are
    // expected after it.
    progress.Hide();
    progress.ShowError(u"could not read a.txt");
    progress.FatalError(u"out of memory");
    ASSERT_EQ(boxes->Asked.size(), 2u);
    EXPECT_EQ(boxes->Asked[0].Request.Caption, _QBError);
    EXPECT_EQ(boxes->Asked[0].Request.Text, u"could not read a.txt");
    EXPECT_EQ(boxes->Asked[0].Request.Type, TMsgDlgType::Warning);
    EXPECT_EQ(boxes->Asked[1].Request.Caption, _QBHalting);
    // Only the fatal error halts; ShowError leaves the count alone. The recorder returns, which
    // lets the test go on after a call meant to end the program.
    EXPECT_EQ(halted, 1);
}

TEST(StatusBarWidget, ShowsThePanels) {
    TStatusBarWidget widget;
    LayOutStatusPanels(&widget.Panels(), 96);
    ASSERT_NE(widget.PanelLabel(8), nullptr);
    EXPECT_EQ(widget.PanelLabel(9), nullptr);
    EXPECT_EQ(widget.PanelLabel(8)->width(), 768);
    EXPECT_EQ(widget.PanelLabel(4)->toolTip(), ToQString(_QBTypeIn));
    // The panels belong to the widget, and a change made through the plain functions reaches the
    // label without a separate call to refresh it.
    SetStatusPanelText(&widget.Panels(), u"42%", 0);
    EXPECT_EQ(widget.PanelLabel(0)->text(), QStringLiteral("42%"));
    ShowKeyPressModePanels(&widget.Panels(), kKeyPressTypingIn, true);
    EXPECT_TRUE(widget.PanelHighlighted(4));
    EXPECT_FALSE(widget.PanelHighlighted(5));
    // Made transparent (as the language font does to labels), the panel still shows its highlight.
    widget.PanelLabel(4)->setAutoFillBackground(false);
    // The panel widths add up to 1200, so 1300 leaves room for all of them at full width.
    widget.resize(1300, 30);
    const QImage image = widget.grab().toImage();
    // Three pixels in from the corner, to read the fill rather than the panel's edge.
    const QPoint inside = widget.PanelLabel(4)->geometry().topLeft() + QPoint(3, 3);
    EXPECT_EQ(image.pixelColor(inside), widget.palette().color(QPalette::Highlight));
}

TEST(StatusBarWidget, ClicksOnButtonsAreReported) {
    TStatusBarWidget widget;
    LayOutStatusPanels(&widget.Panels(), 96);
    // Needed for panels 6 and 7 to be buttons; panel 4 is one from the layout on.
    ShowPlotStepPanels(&widget.Panels(), true);
    widget.show();
    QSignalSpy clicks(&widget, &TStatusBarWidget::panelClicked);
    // Panel 0 is not a button, so four clicks give three signals, in the order sent and each
    // carrying its panel number.
    for (int n : {0, 6, 7, 4}) {
        QLabel* label = widget.PanelLabel(n);
        // The event is a button release, despite the variable's name: the release alone is enough
        // to report a click.
        QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the spy can be read without running
        // the event loop.
        QApplication::sendEvent(label, &press);
    }
    ASSERT_EQ(clicks.count(), 3);
    EXPECT_EQ(clicks[0][0].toInt(), 6);
    EXPECT_EQ(clicks[1][0].toInt(), 7);
    EXPECT_EQ(clicks[2][0].toInt(), 4);
}

} // namespace
} // namespace phrasel
