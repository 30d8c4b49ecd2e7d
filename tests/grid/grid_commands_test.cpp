// The grid's numbered commands: what each fires, with which arguments, and when it repaints;
// re-entry, the queue of posted commands, and the commands the grid carries out itself.

#include "grid/result_grid.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

using testing::Str;
using testing::TEventLog;
using testing::TGridTestList;

// One object stands in for both ports, so a single list holds printing, copying, dialog, help and
// close calls in the order they came. A test can then check the sequence across the two ports, and
// nothing is really printed, copied or closed.
struct TRecordingOutput : TGridOutputPort, TGridApplicationPort {
    void Print(TQBAdvStringGrid&) override { calls.push_back("Print"); }
    void PrintPreview(TQBAdvStringGrid&) override { calls.push_back("PrintPreview"); }
    void RerenderPrintPreview(TQBAdvStringGrid&) override { calls.push_back("Rerender"); }
    void CopyToClipboard(TQBAdvStringGrid&) override { calls.push_back("Copy"); }
    void SaveAsAndExport(TQBAdvStringGrid&, TGridExportFormat format) override {
        calls.push_back("Export" + Str(static_cast<int32_t>(format)));
    }
    void ShowColumnsDialog(TQBAdvStringGrid&, bool computing) override {
        calls.push_back(computing ? "ColumnsComputing" : "Columns");
    }
    void ShowHelp(TQBAdvStringGrid&, int32_t context) override { calls.push_back("Help" + Str(context)); }
    void CloseMainForm() override { calls.push_back("Close"); }
    std::vector<std::string> calls;
};

// Binds a five-entry list to the grid and puts the current cell on column 1. The grid is given a
// pointer to the list, so list is declared before it and is destroyed after it.
class GridCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        grid.MatchGridToListType(0, 0, &list);
        // Row 0 is the heading, so grid row 3 is entry 2 counted from zero. That is why the
        // expected events name 3-3 where a command passes grid rows, but 2 where it passes an
        // entry.
        grid.SetCurrentCell(1, 3); // entry 2
    }
    void TearDown() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
    }

    TGridTestList list{5};
    TQBAdvStringGrid grid;
    TEventLog log;
};

// Runs the numbered commands through the message entry point, with logging handlers on the events,
// and compares what was logged, the number of repaints and the state left behind. An empty string
// means that the command must fire nothing, as for 90 or 3.
TEST_F(GridCommandsTest, EachCommandFiresItsEventWithItsArguments) {
    struct Case {
        int32_t command;
        const char* events;
        int32_t refreshes;
    };
    // Commands 10 and 96 sort with mode 0; 97, 98 and 99 pick modes 1, 2 and 3 before sorting, and
    // 126 and 127 go on with modes 4 and 5. Two numbers may share one event, as 29 and 52 do with
    // Layout, and 79 fires two when its dialog agrees.
    const Case cases[] = {
        {0, "GetStarted", 0},
        {1, "Save(T)", 0},
        {6, "FindFiles(3-3)", 0},
        {7, "Match", 0},
        {9, "NewFile(9)", 0},
        {10, "Sort(1,F,mode0)", 1},
        {11, "Zap", 0},
        {12, "DeleteOrRestoreRow(T)", 1},
        {13, "DeleteOrRestoreToEnd(2,T,busy)", 1},
        {14, "DeleteOrRestoreRow(F)", 1},
        {15, "DeleteOrRestoreToEnd(2,F,busy)", 1},
        {16, "Search(1,2)", 0},
        {17, "SearchAndReplace", 0},
        {18, "MarkOrUnmark(2,T)", 0},
        {19, "JoinOrUnjoin(2,T,F)", 0},
        {20, "JoinOrUnjoin(2,F,F)", 0},
        {21, "RandomReduce", 0},
        {23, "EditLine", 0},
        {25, "Lemmas", 0},
        {29, "Layout", 0},
        {30, "GrowOrShrink(T)", 0},
        {31, "GrowOrShrink(F)", 0},
        {32, "AutoHeight", 0},
        {33, "Refresh", 1},
        {34, "Collocates", 0},
        {35, "Collocates", 0},
        {36, "Statistics", 0},
        {37, "SummaryStats", 0},
        {38, "ShowFilenames", 0},
        {39, "Plot", 0},
        {40, "SourceTexts(3-3)", 0},
        {41, "ComputeLinks", 0},
        {42, "Clusters", 0},
        {43, "Clumps", 0},
        {44, "Patterns", 0},
        {45, "Associates", 0},
        {47, "JoinOrUnjoin(2,F,T)", 0},
        {48, "JoinClusters", 0},
        {50, "ComputeConcordance", 0},
        {52, "Layout", 0},
        {53, "ComputeRelationships", 0},
        {54, "ClearSetColumn", 0},
        {55, "PlotDisplayChange", 1},
        {58, "ComputeTimeline", 0},
        {70, "LoadAKeyWordList", 0},
        {75, "ShowSameFilenameTextFiles(1,2)", 0},
        {78, "MergeWith", 0},
        {79, "SaveDlg(T) Save(T)", 0},
        {82, "Undo", 1},
        {83, "Redo", 1},
        {85, "DeleteIf", 0},
        {86, "FindDuplicates", 0},
        {90, "", 0},
        {95, "PlayMedia", 0},
        {96, "Sort(1,F,mode0)", 1},
        {97, "Sort(1,F,mode1)", 1},
        {98, "Sort(1,F,mode2)", 1},
        {99, "Sort(1,F,mode3)", 1},
        {104, "AutoJoin", 0},
        {114, "ComputeColumnTotals", 0},
        {126, "Sort(1,F,mode4)", 1},
        {127, "Sort(1,F,mode5)", 1},
        {130, "", 0},
        {131, "FindUnusual", 0},
        {141, "ModifySourceTexts(141)", 0},
        {142, "ModifySourceTexts(142)", 0},
        {143, "ModifySourceTexts(143)", 0},
        {150, "HighlightCollocate", 0},
        {155, "FollowCollocates", 0},
        {162, "RecomputeTokens", 0},
        {164, "ChangeLanguageNow", 0},
        {165, "FindNextDeleted(-1)", 0},
        {166, "AutosizeAllColumns", 0},
        {167, "MarkOrUnmark(2,F)", 0},
        {176, "", 0},
        {177, "KeyPressModeChanged(1)", 0},
        {178, "KeyPressModeChanged(2)", 0},
        {179, "ComputeWordCloud", 0},
        {180, "EditSetColumn", 0},
        {186, "SpeakACell", 0},
        {193, "SaveLemmasAsLemmaFile", 0},
        {194, "ColourCategorise", 0},
        {195, "FreezeColumns", 0},
        {196, "ToggleShowRawNumbers", 0},
        {198, "ReverseDelete", 0},
        {3, "", 0},
        {199, "", 0},
    };
    for (const Case& c : cases) {
        // A new grid for each case, because commands leave traces that would change the next
        // result: deleting moves the row, a sort command keeps its mode, and 177 and 178 change
        // the key mode.
        TQBAdvStringGrid g;
        g.MatchGridToListType(0, 0, &list);
        g.SetCurrentCell(1, 3);
        TEventLog events;
        events.AssignAll(g);
        // Repaints are measured as a difference, so one made while the grid was being bound would
        // not count against the command.
        const int32_t before = g.RefreshCount();
        EXPECT_EQ(g.HandleMessage(kGridCommandMessage, kGridCommandBase + c.command), 0);
        EXPECT_EQ(events.Joined(), c.events) << "command " << c.command;
        EXPECT_EQ(g.RefreshCount() - before, c.refreshes) << "command " << c.command;
        // Commands 13 and 15 are logged as busy while their event runs, so this checks that the
        // cursor is put back afterwards.
        EXPECT_EQ(g.Cursor(), TGridCursor::crDefault) << "command " << c.command;
        EXPECT_FALSE(g.HandlingMessage());
    }
}

// With no handlers assigned, these eight commands still repaint. Sorting is different: 10, 96 to
// 99, 126 and 127 repaint in the table above, but must not do so here, where nobody has sorted
// anything.
TEST_F(GridCommandsTest, UnassignedEventsDoNothingButSomeCommandsStillRefresh) {
    const std::set<int32_t> refreshing = {12, 13, 14, 15, 33, 55, 82, 83};
    // Walks the whole range up to the highest number, so a command added later that repaints
    // without a handler fails here until it is entered in the set.
    for (int32_t n = 0; n <= kHighestGridCommand; ++n) {
        if (n == 91)
            continue; // closes the main window through the application port
        TQBAdvStringGrid g;
        g.MatchGridToListType(0, 0, &list);
        g.SetCurrentCell(1, 3);
        const TKeyPressMode mode = g.KeyPressMode();
        g.HandleCommand(n);
        EXPECT_EQ(g.RefreshCount(), refreshing.count(n) ? 1 : 0) << "command " << n;
        // Only these three may change the key mode: 177 and 178 choose one directly, and 23 falls
        // back to editing when no handler takes the line. A change by another command is an error.
        if (n != 23 && n != 177 && n != 178) {
            EXPECT_EQ(g.KeyPressMode(), mode) << "command " << n;
        }
    }
}

// The first four pairs carry the command message with numbers that must do nothing, on both sides
// of the valid range as well as in a gap; the last two carry a number under another message.
// HandleMessage answers 0 here just as it does for a real command, so the log, the repaint count
// and the row have to show that nothing ran.
TEST_F(GridCommandsTest, OtherMessagesAndNumbersChangeNothing) {
    log.AssignAll(grid);
    for (const auto& [msg, wparam] : std::vector<std::pair<int32_t, int32_t>>{{kGridCommandMessage, 5003},
                                                                              {kGridCommandMessage, 4999},
                                                                              {kGridCommandMessage, 5199},
                                                                              {kGridCommandMessage, -1},
                                                                              {kGridCommandMessage + 1, 5000},
                                                                              {0, 5011}}) {
        EXPECT_EQ(grid.HandleMessage(msg, wparam), 0);
    }
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(grid.RefreshCount(), 0);
    EXPECT_EQ(grid.Row(), 3);
}

// Shows the two ways in while a command is running. A direct HandleCommand is refused with false
// and forgotten, while PostCommand queues its number; the outer HandleCommand empties the queue in
// posting order before it returns.
TEST_F(GridCommandsTest, CommandsArrivingDuringACommandAreDroppedPostedOnesRunAfterIt) {
    log.AssignAll(grid);
    bool inner_ran = true;
    // Replaces the handler that AssignAll has just set, so it must come second, and it writes its
    // own Zap line. The ZapEnd line then proves that the posted commands waited for the handler to
    // finish.
    grid.On_Zap = [&](TQBAdvStringGrid& g) {
        log.lines.push_back("Zap");
        // From a yield of long work: never run inside it.
        inner_ran = g.HandleCommand(7);
        g.PostCommand(36);
        g.PostCommand(37);
        EXPECT_EQ(g.PendingCommands(), 2);
        log.lines.push_back("ZapEnd");
    };
    EXPECT_TRUE(grid.HandleCommand(11));
    EXPECT_FALSE(inner_ran);
    EXPECT_EQ(log.Joined(), "Zap ZapEnd Statistics SummaryStats");
    EXPECT_EQ(grid.PendingCommands(), 0);
    EXPECT_FALSE(grid.HandlingMessage());
    // While idle a posted command runs at once.
    log.lines.clear();
    grid.PostCommand(38);
    EXPECT_EQ(log.Joined(), "ShowFilenames");
}

// The handler posts its own command again until the 20000th run, which posts nothing. The queue
// has to be emptied by a loop: if each posted command ran from inside the one before it, the calls
// would nest 20000 deep and could exhaust the stack.
TEST_F(GridCommandsTest, ALongChainOfPostedCommandsRunsInOneLoop) {
    int32_t runs = 0;
    grid.On_Statistics = [&](TQBAdvStringGrid& g) {
        if (++runs < 20000)
            g.PostCommand(36);
    };
    grid.PostCommand(36);
    EXPECT_EQ(runs, 20000);
    EXPECT_EQ(grid.PendingCommands(), 0);
}

// The exception must reach the caller, yet the handling flag and the long-work state have to be
// cleared on the way out. A flag left set would make the grid refuse later commands as re-entrant,
// which the second HandleCommand would show by returning false.
TEST_F(GridCommandsTest, HandlingFlagIsClearedWhenACommandFails) {
    grid.On_Zap = [](TQBAdvStringGrid&) { throw std::runtime_error("failed"); };
    EXPECT_THROW(grid.HandleCommand(11), std::runtime_error);
    EXPECT_FALSE(grid.HandlingMessage());
    EXPECT_FALSE(LongWorkRunning());
    log.AssignAll(grid);
    EXPECT_TRUE(grid.HandleCommand(7));
    EXPECT_EQ(log.Joined(), "Match");
}

TEST_F(GridCommandsTest, DeletingMovesToTheRowAfterTheSelectionExceptOnTheLastRow) {
    log.AssignAll(grid);
    // Rows 2 to 4 are selected, so the first delete moves to row 5. With five entries below the
    // heading that is also the last row, and the second delete has nowhere further to go.
    grid.SetSelection(TGridRect{1, 2, 1, 4});
    grid.HandleCommand(12);
    EXPECT_EQ(grid.Row(), 5);
    grid.HandleCommand(12); // the last row: it stays
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(log.Joined(), "DeleteOrRestoreRow(T) DeleteOrRestoreRow(T)");
}

// Command 165 searches downwards from the row after the current one, moves to the first deleted
// entry and reports its index. When it finds none it reports -1 and the current row stays where it
// was.
TEST_F(GridCommandsTest, FindingTheNextDeletedRow) {
    TGridTestList big(40);
    TQBAdvStringGrid g;
    g.SetHeaderStrings({u"title"});
    g.MatchGridToListType(0, 0, &big);
    log.AssignAll(g);
    big.SetEntryDeleted(3, true);
    big.SetEntryDeleted(30, true);
    int32_t yields = 0;
    SetYieldHook([&] { ++yields; });
    // Data rows count the heading as 0, so entry 0 is data row 1 and entry 30 is data row 31.
    // GridRowOfDataRow adds the title line that this grid has above the heading.
    g.SetCurrentCell(1, g.GridRowOfDataRow(1)); // entry 0
    g.HandleCommand(165);
    EXPECT_EQ(g.RowToQBBaseListRow(), 3);
    EXPECT_EQ(g.TopRow(), g.FixedRows()); // near the top: not above the fixed rows
    g.HandleCommand(165);
    EXPECT_EQ(g.RowToQBBaseListRow(), 30);
    // The found row is shown with ten rows above it. For entry 3 that would lie above the first
    // scrollable row, so the top row was held at FixedRows earlier.
    EXPECT_EQ(g.TopRow(), g.GridRowOfDataRow(31) - 10);
    g.HandleCommand(165); // none below
    EXPECT_EQ(g.RowToQBBaseListRow(), 30);
    g.SetCurrentCell(1, g.RowCount() - 1); // the last entry
    g.HandleCommand(165);
    EXPECT_EQ(log.Joined(), "FindNextDeleted(3) FindNextDeleted(30) FindNextDeleted(-1) FindNextDeleted(-1)");
    // The searches pass over 3, 27 and 9 entries, 39 in all, so more than 30 yields means the scan
    // yields about once a row and can be interrupted soon.
    EXPECT_GT(yields, 30);

    // A stop asked for while it scans ends the scan.
    log.lines.clear();
    g.SetCurrentCell(1, g.GridRowOfDataRow(5));
    int32_t steps = 0;
    // The search starts at entry 4 and would reach entry 30 after 26 steps. Two Escape presses
    // during the fifth yield must end it before a sixth, so it reports -1 although a deleted entry
    // lies ahead.
    SetYieldHook([&] {
        if (++steps == 5) {
            g.HandleKey(kKeyEscape, kShiftNone);
            g.HandleKey(kKeyEscape, kShiftNone);
        }
    });
    g.On_EscapePressed = nullptr;
    g.HandleCommand(165);
    EXPECT_EQ(log.Joined(), "FindNextDeleted(-1)");
    EXPECT_EQ(steps, 5);
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    SetYieldHook(nullptr);
}

// Column 2 is entered as a set column and so sorts with T, while column 3 sorts with F. Command 99
// stores mode 3 in the grid, and the later SortByColumn picks it up from there.
TEST_F(GridCommandsTest, SortTellsTheRealColumnAndWhetherItIsASetColumn) {
    log.AssignAll(grid);
    list.ColumnSetnums().Add(2);
    grid.SetCurrentCell(2, 3);
    grid.HandleCommand(99);
    EXPECT_EQ(grid.AlphabeticalSort(), Talphabetical_sort::as_case_sensitive);
    grid.SortByColumn(3); // a click on a heading keeps the mode
    EXPECT_EQ(log.Joined(), "Sort(2,T,mode3) Sort(3,F,mode3)");
}

// Command 29 fires Layout and also opens the columns dialog. Command 52 fires Layout both times,
// but opens the computing page only while both new-column events are assigned, so there is just
// one ColumnsComputing.
TEST_F(GridCommandsTest, OutputCommandsGoToTheirPorts) {
    TRecordingOutput output;
    grid.SetOutputPort(&output);
    grid.SetApplicationPort(&output);
    log.AssignAll(grid);
    for (int32_t n : {2, 24, 28, 184, 4, 5, 22, 29, 91})
        grid.HandleCommand(n);
    // The computing page needs both new-column events.
    grid.HandleCommand(52);
    grid.On_NewColumnToTry = nullptr;
    grid.HandleCommand(52);
    EXPECT_EQ(output.calls,
              (std::vector<std::string>{"Export0", "Export1", "Export2", "Export3", "Print", "PrintPreview",
                                        "Copy", "Columns", "Close", "ColumnsComputing"}));
    EXPECT_EQ(log.Joined(), "Layout Layout Layout");
}

// Column 3 has a topic of its own, 3003. Column 2 has context 0, which is raised to 1000 before it
// goes to the port.
TEST_F(GridCommandsTest, HelpForTheCurrentColumnIsAtLeastTopic1000) {
    TRecordingOutput app;
    grid.SetApplicationPort(&app);
    grid.SetCurrentCell(3, 3);
    grid.HandleCommand(103);
    grid.SetCurrentCell(2, 3); // help context 0
    grid.HandleCommand(103);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"Help3003", "Help1000"}));
}

// The first command changes the mode and fires the change event; the second finds the grid already
// editing and must not fire it again.
TEST_F(GridCommandsTest, EditLineWithoutAHandlerSwitchesToEditingOnce) {
    std::vector<TKeyPressMode> changes;
    grid.On_KeyPressModeChanged = [&](TQBAdvStringGrid&, TKeyPressMode m) { changes.push_back(m); };
    grid.HandleCommand(23);
    grid.HandleCommand(23);
    EXPECT_EQ(grid.KeyPressMode(), TKeyPressMode::kpmEditing);
    EXPECT_EQ(changes, std::vector<TKeyPressMode>{TKeyPressMode::kpmEditing});
}

TEST_F(GridCommandsTest, SaveWithDialogSavesOnlyWhenTheDialogSaysSo) {
    log.AssignAll(grid);
    log.save_dialog_ok = false;
    grid.HandleCommand(79);
    EXPECT_EQ(log.Joined(), "SaveDlg(T)");
}

TEST_F(GridCommandsTest, SearchAndReplaceOfFileNamesInFileLists) {
    // These numbers are list types, not commands. Command 17 fires SearchAndReplace on a list of
    // type 0, but on types 17 and 19 it must fire the file-name event in its place.
    for (TListType type : {17, 19}) {
        TQBAdvStringGrid g;
        g.MatchGridToListType(type, 0, &list);
        TEventLog events;
        events.AssignAll(g);
        g.HandleCommand(17);
        EXPECT_EQ(events.Joined(), "SearchAndReplaceFilenames");
    }
}

TEST_F(GridCommandsTest, NewColumnFromTheColumnsDialog) {
    auto* script = new TScriptedDialogService;
    // The service takes ownership; the raw pointer is kept to read what was asked and is valid
    // until the dialogs are reset in TearDown.
    SetDialogService(std::unique_ptr<TDialogService>(script));
    log.AssignAll(grid);
    // With first argument 0 an empty formula brings one message and no event, while a formula is
    // tried before the column is created. With first argument 1 the column is created at once,
    // without a formula or a trial.
    grid.HandleComputeNewColumn(0, 0, -1, u"");
    ASSERT_EQ(script->Asked.size(), 1u); // please check the settings
    grid.HandleComputeNewColumn(0, 0, -1, u"c2+1");
    grid.HandleComputeNewColumn(1, 0, -1, u"");
    EXPECT_EQ(log.Joined(), "NewColumnToTry(0) NewColumnCreating(0) NewColumnCreating(1)");
}

TEST_F(GridCommandsTest, EachCommandStartsWithTheStopLevelAtZero) {
    SetPanicMode(2); // left over from earlier work
    // Starts at -1, so a final 0 proves both that the handler ran and that the leftover level 2
    // was cleared before it did. Otherwise the new command would begin as if the user had already
    // stopped it.
    int32_t level = -1;
    grid.On_Zap = [&](TQBAdvStringGrid&) { level = panic_mode(); };
    grid.HandleCommand(11);
    EXPECT_EQ(level, 0);
}

} // namespace
} // namespace phrasel
