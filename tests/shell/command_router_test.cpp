// Tests of the command router: where each command goes by page, document and grid, the busy
// guard during a yield of long work, the controller codes, and the small window-message rules.

#include "shell/command_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "shell/tool_shell_commands.h"

namespace phrasel {
namespace {

using O = TCommandOutcome;
using P = TShellPageKind;

// A main window whose routines record what they were asked to do.
class RouterTest : public ::testing::Test {
protected:
    // Puts the router on top of fakes: the shell port and the router port append a string to fRan,
    // and the state queries read the fixture's fields.
    void SetUp() override {
        auto service = std::make_unique<TScriptedDialogService>();
        // The raw pointer has to be taken before the move, because the unique_ptr is empty
        // afterwards. fDialogs owns nothing; tests use it to read the boxes that were asked.
        fDialogs = service.get();
        SetDialogService(std::move(service));

        // The state lambdas read the fields when they are called, not here, so a test can change
        // fPage, fDocument, fGrid or fMainActive after SetUp and the router sees the new value at
        // the next command.
        fShell.ActivePageKind = [this] { return fPage; };
        fShell.DocumentOpen = [this] { return fDocument; };
        fShell.HasCurrentGrid = [this] { return fGrid; };
        fShell.MainWindowActive = [this] { return fMainActive; };
        fShell.HasSourceTextView = [] { return true; };
        fShell.HasBars = [] { return true; };
        fShell.OpenWithDialog = [this] { fRan.push_back("open"); };
        fShell.CloseCurrentDocument = [this] { fRan.push_back("close"); };
        // Plays a save that succeeds: it fills in the name and answers true, and no file is
        // written.
        fShell.SaveNotesAsText = [this](UnicodeString& name) {
            fRan.push_back("save notes");
            name = u"/tmp/notes.txt";
            return true;
        };
        // One callback serves two commands, told apart by the flag: in the table below 16 gives
        // "find" and 57 gives "find again".
        fShell.FindInSourceText = [this](bool again) { fRan.push_back(again ? "find again" : "find"); };
        fShell.OpenSearchReplaceDialog = [this] { fRan.push_back("search dialog"); };
        fShell.OpenHelp = [this](int32_t context) { fRan.push_back("help " + std::to_string(context)); };
        fShell.PostToController = [this](uint16_t code) {
            fRan.push_back("post " + std::to_string(code));
            return true;
        };

        TCommandRouterPort port;
        port.SourceTextPageActive = [this] { return fPage == P::SourceTextPage; };
        // This fake changes fPage as well as recording the call, so a page query made after the
        // switch already answers with the result page.
        port.ShowConcordancePage = [this] {
            fRan.push_back("concordance page");
            fPage = P::ResultPage;
        };
        port.CopySourceText = [this] { fRan.push_back("copy text"); };
        port.ShowSourceTextOfLine = [this] { fRan.push_back("source of line"); };
        // The real HandleToolShellCommand runs here against fShell, so a row with outcome Shell
        // tests the router and the shell's own command handling together.
        port.ToolShellCommand = [this](int32_t command) { return HandleToolShellCommand(command, fShell); };
        port.WindowCommand = [this](int32_t command) { fRan.push_back("window " + std::to_string(command)); };
        port.HasCurrentGrid = [this] { return fGrid; };
        // Keeps the word instead of sending a window message, so a test can compare the exact
        // value queued for the grid.
        port.QueueGridCommand = [this](uint32_t wparam) { fQueued.push_back(wparam); };
        // The port is a local, but its lambdas capture only the fixture, so they remain usable
        // after SetUp returns. The router shares fGuard with the test, which is how a test makes
        // it busy.
        fRouter = std::make_unique<TCommandRouter>(port, fGuard);
    }
    void TearDown() override { ResetDialogsForTests(); }

    TScriptedDialogService* fDialogs = nullptr;
    TToolShellPort fShell;
    // Declared before fRouter, so it is destroyed after the router that was given it.
    TBusyGuard fGuard;
    std::unique_ptr<TCommandRouter> fRouter;
    P fPage = P::ResultPage;
    bool fDocument = true;
    bool fGrid = true;
    bool fMainActive = true;
    std::vector<std::string> fRan;
    std::vector<uint32_t> fQueued;
};

// Each row sets page, document and grid, sends one command and checks four things: the outcome,
// the word in the result, what ran and what was queued. The word for the grid is 5000 plus the
// command, so command 2 gives 5002 and command 199 gives 5199.
TEST_F(RouterTest, EachCommandReachesItsHandlerOrTheGridByPageDocumentAndGrid) {
    struct Case {
        int32_t command;
        P page;
        bool document, grid;
        O outcome;
        uint32_t queued; // 0: nothing queued
        std::vector<std::string> ran;
    };
    // Two rows need care. Command 10 on the source-text page both runs something and queues: the
    // page is switched first and 5010 then goes to the grid. Command 199 has no document but a
    // grid and is still queued, so it is the grid that decides, not the document.
    const std::vector<Case> cases = {
        // Shell commands reach the shell on every page, the source-text page included.
        {26, P::ResultPage, true, true, O::Shell, 0, {"close"}},
        {26, P::SourceTextPage, true, true, O::Shell, 0, {"close"}},
        {144, P::SourceTextPage, true, true, O::Shell, 0, {"help 1910"}},
        {60, P::SourceTextPage, true, true, O::Shell, 0, {"post 1260"}},
        {16, P::SourceTextPage, true, true, O::Shell, 0, {"find"}},
        {57, P::SourceTextPage, true, true, O::Shell, 0, {"find again"}},
        {16, P::ResultPage, true, true, O::Shell, 0, {"search dialog"}},
        {3, P::ResultPage, false, false, O::Shell, 0, {"open"}},
        // Plain text saves the notes on the notes page and is the grid's export elsewhere.
        {2, P::NotesPage, true, true, O::Shell, 0, {"save notes"}},
        {2, P::ResultPage, true, true, O::GridQueued, 5002, {}},
        // The source-text page's own rule.
        {22, P::SourceTextPage, true, true, O::TextPage, 0, {"copy text"}},
        {40, P::SourceTextPage, true, true, O::TextPage, 0, {"source of line"}},
        {22, P::ResultPage, true, true, O::GridQueued, 5022, {}},
        // Other commands on the source-text page go to the concordance page's grid.
        {10, P::SourceTextPage, true, true, O::GridQueued, 5010, {"concordance page"}},
        // Negative tags are no commands, on any page.
        {-2, P::SourceTextPage, true, true, O::Dropped, 0, {}},
        {-1, P::ResultPage, true, true, O::Dropped, 0, {}},
        {-4, P::NotesPage, true, true, O::Dropped, 0, {}},
        // The window's own table comes before the grid.
        {8, P::ResultPage, true, true, O::Window, 0, {"window 8"}},
        {91, P::ResultPage, false, false, O::Window, 0, {"window 91"}},
        {9, P::ResultPage, true, true, O::Window, 0, {"window 9"}},
        {197, P::ResultPage, true, true, O::Window, 0, {"window 197"}},
        // Anything else is queued for the current grid, or dropped without one.
        {10, P::ResultPage, true, true, O::GridQueued, 5010, {}},
        {10, P::ResultPage, true, false, O::Dropped, 0, {}},
        {199, P::ResultPage, false, true, O::GridQueued, 5199, {}},
    };
    for (const Case& c : cases) {
        // One fixture serves all rows, so both logs are emptied here. The page has to be set again
        // as well, because the row with command 10 on the source-text page leaves fPage at the
        // result page.
        fRan.clear();
        fQueued.clear();
        fPage = c.page;
        fDocument = c.document;
        fGrid = c.grid;
        const TCommandResult result = fRouter->HandleMenuCommand(c.command);
        // The trace names the row in a failure; it covers the expectations from here to the end of
        // the loop body.
        SCOPED_TRACE("command " + std::to_string(c.command) + " page " + std::to_string(int(c.page)));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.grid_wparam, c.queued);
        EXPECT_EQ(fRan, c.ran);
        // A nonzero value must be the one entry in the queue, so queuing the same word twice would
        // fail too. Zero stands for an empty queue.
        EXPECT_EQ(fQueued, c.queued ? std::vector<uint32_t>{c.queued} : std::vector<uint32_t>{});
    }
}

// Command 12 is reported as Shell although nothing is queued: the shell counts it as handled, and
// that keeps it from the grid. fGrid is true here, so the empty queue is not due to a missing
// grid.
TEST_F(RouterTest, DeleteIsSwallowedWhileADialogIsTheActiveForm) {
    fMainActive = false;
    EXPECT_EQ(fRouter->HandleMenuCommand(12).outcome, O::Shell);
    EXPECT_TRUE(fQueued.empty());
    fMainActive = true;
    // With the main window active again the same command falls through to the grid as 5000 + 12.
    EXPECT_EQ(fRouter->HandleMenuCommand(12).grid_wparam, 5012u);
}

TEST_F(RouterTest, ACommandDuringTheYieldOfARunningRunIsRefusedWithTheMessage) {
    // A run holds the guard and yields to the message loop, where the user picks Close.
    bool document_freed_during_run = false;
    // Imitates a long routine: the scope object holds fGuard until the lambda returns, and yield
    // is called once in each of three steps, all of them while the guard is busy.
    auto run = [&](const std::function<void()>& yield) {
        TBusyScope busy(fGuard);
        for (int step = 0; step < 3; ++step) {
            yield();
            // The flag is sticky: once a "close" has been recorded at any step it stays true, so
            // the check after the run covers all three steps.
            document_freed_during_run = document_freed_during_run ||
                                        std::find(fRan.begin(), fRan.end(), "close") != fRan.end();
        }
    };
    std::vector<TCommandOutcome> outcomes;
    run([&] {
        // Command 26 would go to the shell and command 10 to the grid. Both are sent to show that
        // the refusal comes before either route is taken.
        outcomes.push_back(fRouter->HandleMenuCommand(26).outcome);
        outcomes.push_back(fRouter->HandleMenuCommand(10).outcome);
    });
    EXPECT_FALSE(document_freed_during_run);
    // Three steps with two commands each make six refusals.
    EXPECT_EQ(outcomes, std::vector<TCommandOutcome>(6, O::Refused));
    EXPECT_TRUE(fQueued.empty());
    // An ASSERT, because the next line reads Asked[0]. Every refusal shows its own box, hence six
    // again.
    ASSERT_EQ(fDialogs->Asked.size(), 6u);
    EXPECT_EQ(fDialogs->Asked[0].Request.Text, UnicodeString(_QBFinishThisProcessFirst));
    // Once the run is over the same command works.
    EXPECT_FALSE(fGuard.Busy());
    // The single "close" checked below comes from this call; had one of the refused commands run
    // as well, fRan would hold more than one.
    EXPECT_EQ(fRouter->HandleMenuCommand(26).outcome, O::Shell);
    EXPECT_EQ(fRan, std::vector<std::string>{"close"});
}

// ---- Controller codes ----

class ControllerTest : public ::testing::Test {
protected:
    // Every controller action appends to fRan, so the order of two actions in one message can be
    // checked, as with "close query" before "terminate".
    ControllerTest() {
        fPort.SettingsChanged = [this] { fRan.push_back("settings"); };
        fPort.LoadList = [this](int32_t n) { fRan.push_back("load " + std::to_string(n)); };
        fPort.UnloadList = [this](int32_t n) { fRan.push_back("unload " + std::to_string(n)); };
        fPort.Acknowledge = [this] { fRan.push_back("ack"); };
        // The answer comes from fMayClose, with which a test plays the user who agrees to close or
        // cancels.
        fPort.CloseQuery = [this] {
            fRan.push_back("close query");
            return fMayClose;
        };
        fPort.Terminate = [this] { fRan.push_back("terminate"); };
        fPort.SetStopLevel = [this](int32_t n) { fRan.push_back("stop " + std::to_string(n)); };
        fPort.ReloadChosenTexts = [this] { fRan.push_back("texts"); };
        fPort.OpenTempFile = [this] { fRan.push_back("open temp"); };
        fPort.ShowWizard = [this] { fRan.push_back("wizard"); };
        fPort.RefreshPasteCharacters = [this] { fRan.push_back("paste chars"); };
    }
    // Sends one code as the controller would. The log is cleared first, so fRan afterwards
    // describes this message alone. The handler's own user is fixed at 1000, so the default peer
    // passes the user check and another value tests it.
    TControllerOutcome Send(uint16_t code, uid_t peer = 1000, uint32_t number = WM_TOOL_CODE) {
        fRan.clear();
        TToolMessage m;
        m.message = number;
        m.wparam = PackCodeWord(4, code);
        return HandleControllerMessage(m, peer, 1000, fGuard, fPort);
    }
    TControllerPort fPort;
    TBusyGuard fGuard;
    bool fMayClose = true;
    std::vector<std::string> fRan;
};

// Each row sends one code, idle or busy, and checks the outcome with the actions in order. A
// refused code must leave the log empty, not merely return another outcome.
TEST_F(ControllerTest, EachCodeRunsItsActionAndBusyWorkDefersTheDocumentChangingOnes) {
    struct Case {
        uint16_t code;
        bool busy;
        TControllerOutcome outcome;
        std::vector<std::string> ran;
    };
    using C = TControllerOutcome;
    // Several codes share a callback and differ by the number they pass on: 234 loads list 0, 240
    // loads list 3 and 237 unloads list 1. Code 6122 terminates without a close query, while 1350
    // asks first; that is why 6122 also passes during a run and 1350 does not.
    const std::vector<Case> cases = {
        {155, false, C::Done, {"texts"}},
        {233, false, C::Done, {"settings"}},
        {613, false, C::Done, {"open temp"}},
        {1241, false, C::Done, {"wizard"}},
        {4620, false, C::Done, {"paste chars"}},
        {234, false, C::Done, {"load 0"}},
        {240, false, C::Done, {"load 3"}},
        {237, false, C::Done, {"unload 1"}},
        {701, false, C::Done, {"ack"}},
        {1350, false, C::Done, {"close query", "terminate"}},
        {6120, false, C::Done, {"stop 1"}},
        {6121, false, C::Done, {"stop 2"}},
        {6122, false, C::Done, {"stop 3", "terminate"}},
        // While a run yields: the stop codes reach it, the document is not replaced under it.
        {6121, true, C::Done, {"stop 2"}},
        {6122, true, C::Done, {"stop 3", "terminate"}},
        {233, true, C::Done, {"settings"}},
        {613, true, C::RefusedBusy, {}},
        {1350, true, C::RefusedBusy, {}},
        {234, true, C::RefusedBusy, {}},
        // Codes the controller never sends.
        {4600, false, C::RefusedUnknown, {}},
        {9999, false, C::RefusedUnknown, {}},
    };
    for (const Case& c : cases) {
        // Begin and End are paired by hand so that the next row starts idle. The checks between
        // them are EXPECTs, which carry on after a failure, so End is reached in any case.
        if (c.busy)
            fGuard.Begin();
        EXPECT_EQ(Send(c.code), c.outcome) << c.code;
        EXPECT_EQ(fRan, c.ran) << c.code;
        if (c.busy)
            fGuard.End();
    }
}

// The outcome is Done although the program stays open: it says that the code was dealt with, not
// that the window closed. The missing "terminate" is what shows the cancel.
TEST_F(ControllerTest, QuitAsksWhetherToSaveAndStaysWhenTheUserCancels) {
    fMayClose = false;
    EXPECT_EQ(Send(1350), TControllerOutcome::Done);
    EXPECT_EQ(fRan, std::vector<std::string>{"close query"});
}

// The peer has to be the same user: 1001 is refused, and so is user 0, even for the panic stop.
// The last part sends code 613 under another message number, where it must not be read as a
// controller code.
TEST_F(ControllerTest, AnotherUsersMessageOrAnotherMessageNumberIsRefused) {
    EXPECT_EQ(Send(613, 1001), TControllerOutcome::RefusedPeer);
    EXPECT_EQ(Send(6122, 0), TControllerOutcome::RefusedPeer);
    EXPECT_TRUE(fRan.empty());
    EXPECT_EQ(Send(613, 1000, WM_TOOL_FILE_STATE), TControllerOutcome::RefusedUnknown);
    EXPECT_TRUE(fRan.empty());
}

// ---- Window-message rules ----

TEST(TagColouringTest, AnIndexOrAllTagsTakeTheInvertedLowByte) {
    // The field changed tells whether the index was accepted, not whether a flag got a new value:
    // the row {0, 0} leaves tag 0 true as it was and still expects true.
    struct Case {
        uint32_t wparam;
        int64_t lparam;
        std::vector<bool> after;
        bool changed;
    };
    // The low byte is inverted into the flag, so 1 stores false and 0 stores true. In 0x101 the
    // low byte is 1, so tag 0 becomes false. The index 2147483647 means all tags; 2147483646 is an
    // ordinary index and out of range for three tags, as 3 is.
    const std::vector<Case> cases = {
        {1, 1, {true, false, true}, true},      // colour tag 1
        {0, 0, {true, true, true}, true},       // do not colour tag 0
        {0, 0x101, {false, true, true}, true},  // only the low byte counts
        {2147483647u, 1, {false, false, false}, true},
        {2147483647u, 0, {true, true, true}, true},
        {3, 1, {true, true, true}, false},      // out of range: nothing
        {2147483646u, 1, {true, true, true}, false},
    };
    for (const Case& c : cases) {
        // A fresh array for every row, all true, so a false in the result was written by this
        // call.
        bool tags[3] = {true, true, true};
        EXPECT_EQ(ApplyTagColouring(tags, c.wparam, c.lparam), c.changed) << c.wparam;
        // The extra parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the commas inside the braces.
        EXPECT_EQ((std::vector<bool>{tags[0], tags[1], tags[2]}), c.after) << c.wparam;
    }
}

TEST(DroppedFilesTest, OnlyTheFirstFileIsTaken) {
    // The order of the list decides which file is taken. An empty list gives an empty name, so a
    // caller has to test for that before opening anything.
    const std::vector<UnicodeString> two = {u"/a/first.cnc", u"/a/second.cnc"};
    EXPECT_EQ(FirstDroppedFile(two), u"/a/first.cnc");
    EXPECT_EQ(FirstDroppedFile({}), u"");
    EXPECT_EQ(FileStateCode(0), tc_no_file_open);
    EXPECT_EQ(FileStateCode(3), tc_file_open);
}

TEST(RelayChildWindowTest, RecordsTheWindowsAndRelaysOnlyCodesThisToolMaySend) {
    std::vector<uint16_t> posted;
    // Accepts every code and keeps it, so a false answer from the relay below comes from its own
    // check of the code and not from a failed post.
    auto post = [&](uint16_t code) {
        posted.push_back(code);
        return true;
    };
    // The message carries the code in wparam and the child window in lparam; the main window is
    // passed separately. After the call 0x77 and 0x55 are both recorded under tool 1.
    TToolMessage m;
    m.message = WM_TOOL_CHILD_ACTIVATED;
    m.wparam = tc_file_open;
    m.lparam = 0x55;
    EXPECT_TRUE(RelayChildWindowActivated(m, 1, 0x77, post));
    EXPECT_EQ(GetActiveMainToolWindow(1), 0x77u);
    EXPECT_EQ(GetActiveChildToolWindow(1), 0x55u);
    // 6122 is the controller's panic stop, 0x10000 + 4601 no code at all: neither is relayed.
    m.wparam = tc_panic_stop;
    EXPECT_FALSE(RelayChildWindowActivated(m, 1, 0x77, post));
    // Cut down to 16 bits this value would be tc_file_open again, and post takes a uint16_t. The
    // whole wparam therefore has to be checked before it is narrowed.
    m.wparam = 0x10000u + tc_file_open;
    EXPECT_FALSE(RelayChildWindowActivated(m, 1, 0x77, post));
    // One entry after three calls: the two refused ones never reached post.
    EXPECT_EQ(posted, std::vector<uint16_t>{tc_file_open});
}

// The expected numbers are written as sums to show their parts: an offset d, 48 here, plus a part
// for the tool. Each size is three quarters of the full screen. Both screen sizes leave a
// remainder of one when divided by four, so the quarters are cut to 480 and 270.
TEST(PlaceMainWindowTest, OffsetsSizesAndTheMonitorThatHoldsIt) {
    TPlacementInput in;
    in.caption_height = 20;
    in.tools_open = 2;
    in.pixels_per_inch = 96; // d = 48
    in.tool = 1;
    in.full_screen_width = 1921;
    in.full_screen_height = 1081;
    in.monitors = {{0, 0, 1920, 1080}};
    TPlacementRect r = PlaceMainWindow(in);
    EXPECT_EQ(r.left, 48 + 40);
    EXPECT_EQ(r.top, 48 + 60);
    EXPECT_EQ(r.width, 480 * 3);
    EXPECT_EQ(r.height, 270 * 3);

    // A second monitor is used only when the setting is positive.
    in.monitors.push_back({1920, 100, 1920, 1080});
    // Two monitors are listed now, yet with setting 0 the left edge stays at 48 + 40 = 88 on the
    // first.
    in.default_monitor = 0;
    EXPECT_EQ(PlaceMainWindow(in).left, 88);
    // Setting 1 picks the second monitor of the list, and its origin is added to the offsets: 1920
    // + 88 across and 100 + 108 down.
    in.default_monitor = 1;
    r = PlaceMainWindow(in);
    EXPECT_EQ(r.left, 1920 + 88);
    EXPECT_EQ(r.top, 100 + 108);

    // A small screen: at least 640 x 460, kept on its monitor.
    TPlacementInput small;
    small.caption_height = 20;
    small.tools_open = 8; // d = 192
    // Three quarters of this screen would be 600 by 450, below both minimums, so 640 by 460 is
    // used instead.
    small.full_screen_width = 800;
    small.full_screen_height = 600;
    small.monitors = {{0, 0, 800, 600}};
    r = PlaceMainWindow(small);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 460);
    // An offset of 192 would put the right edge at 832 on a screen 800 wide and the bottom at 652
    // on one 600 high. The window is moved back until it fits: 800 - 640 = 160 and 600 - 460 =
    // 140.
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 140);
}

} // namespace
} // namespace phrasel
