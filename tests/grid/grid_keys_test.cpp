// Keys, mouse and typing of the grid.

#include "grid/result_grid.h"

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"

namespace phrasel {
namespace {

using testing::Str;
using testing::TEventLog;
using testing::TGridTestList;

// Counts the copies that reach the port and ignores the other outputs, so a key test can prove
// that a copy was asked for without a printer, a file or a clipboard.
struct TCopyPort : TGridOutputPort {
    void Print(TQBAdvStringGrid&) override {}
    void PrintPreview(TQBAdvStringGrid&) override {}
    void RerenderPrintPreview(TQBAdvStringGrid&) override {}
    void CopyToClipboard(TQBAdvStringGrid&) override { ++copies; }
    void SaveAsAndExport(TQBAdvStringGrid&, TGridExportFormat) override {}
    void ShowColumnsDialog(TQBAdvStringGrid&, bool) override {}
    int32_t copies = 0;
};

// The runtime and the dialog service are reset both before and after a test, because the tests
// change state that lives outside the grid: the first-keypress flag, the panic level and the
// dialog service itself.
class GridKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        grid.MatchGridToListType(0, 0, &list);
        // Row 0 is the heading row here, so grid row 3 is entry 2; the events below report the
        // cell as (1,2).
        grid.SetCurrentCell(1, 3); // entry 2
        grid.UnicodeTypeInEdit = &box;
        grid.SetOutputPort(&copy);
    }
    void TearDown() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
    }
    // Gives the middle of a cell in the same pixels that MouseDown and MouseMove take. It measures
    // the fixture's own grid, so a test with a grid of its own needs its own version.
    std::pair<int32_t, int32_t> Centre(int32_t col, int32_t row) const {
        const TGridRect r = grid.CellRect(col, row);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    TGridTestList list{5};
    TQBAdvStringGrid grid;
    TGridTypeInBox box;
    TCopyPort copy;
    TEventLog log;
};

// Runs one key per row of the table on a fresh grid, and checks four results together: the return
// value, the events in their order, the number of copies and whether the multiple selection
// survived.
TEST_F(GridKeysTest, KeyTable) {
    struct Case {
        uint16_t key;
        TShiftState shift;
        TKeyPressMode mode;
        // What HandleKey returns. Shift+Insert shows that a key can fire an event and still come
        // back as not consumed.
        bool consumed;
        const char* events; // with every event assigned and the tool bar showing
        int32_t copies;
    };
    const TKeyPressMode typein = TKeyPressMode::kpmTypeIn;
    const TKeyPressMode categories = TKeyPressMode::kpmCategories;
    const TKeyPressMode editing = TKeyPressMode::kpmEditing;
    const Case cases[] = {
        {'A', kShiftNone, typein, true, "TypedKeyPreFiltered(65) ShowOrHideToolbar(T) TypedInKey(1,2,65)", 0},
        {'A', kShift, typein, true, "TypedKeyPreFiltered(65) ShowOrHideToolbar(T) TypedInKey(1,2,65)", 0},
        {'A', kCtrl, typein, true, "", 0}, // Ctrl+A is not typed, but consumed
        {'7', kAlt, typein, true, "", 0},
        {kKeyEnter, kShiftNone, typein, true, "TypedKeyPreFiltered(13) ShowOrHideToolbar(F)", 0},
        {kKeySpace, kShiftNone, categories, true,
         "TypedKeyPreFiltered(32) CategoryChanged(2,1,32) TypedInKey(1,2,32)", 0},
        {'B', kShiftNone, editing, true,
         "TypedKeyPreFiltered(66) TryStartingNewEdit(1,2) ShowOrHideToolbar(T) TypedInKey(1,2,66)", 0},
        {kKeyEscape, kShiftNone, typein, true, "EscapePressed", 0},
        {kKeyDown, kShiftNone, typein, false, "", 0},
        {kKeyPageUp, kShift, typein, false, "", 0},
        {kKeyInsert, kShiftNone, typein, true, "DeleteOrRestoreRow(F)", 0},
        {kKeyInsert, kCtrl, typein, true, "", 1},
        {kKeyInsert, kShift, typein, false, "CopyDataLine", 0},
        {kKeyInsert, kShift | kCtrl, typein, false, "CopyDataLine", 0},
        {kKeyDelete, kShiftNone, typein, true, "DeleteOrRestoreRow(T)", 0},
        {kKeyNumpad2, kShiftNone, typein, true, "", 0},
        {kKeyNumpad6, kShiftNone, typein, true, "", 0},
        {kKeyLeft, kShiftNone, typein, false, "", 0},
        {kKeyF1, kShiftNone, typein, false, "", 0},
    };
    for (const Case& c : cases) {
        TQBAdvStringGrid g;
        g.MatchGridToListType(0, 0, &list);
        g.SetCurrentCell(1, 3);
        TGridTypeInBox b;
        g.UnicodeTypeInEdit = &b;
        TCopyPort port;
        g.SetOutputPort(&port);
        TEventLog events;
        // The events are assigned before the mode is set, so anything logged by the switch has to
        // be cleared before the key is sent; otherwise it would be compared as part of the key's
        // own events.
        events.AssignAll(g);
        g.SetKeyPressMode(c.mode);
        events.lines.clear();
        // This flag is global and outlives the grid of one round, so it is set again for each
        // case; otherwise a case could depend on the one before it.
        Global_FirstKeypress() = true;
        // One rectangle is put in beforehand so that the check at the end of the round can see
        // whether the key cleared it.
        g.MultipleSelection = {TGridRect{1, 1, 2, 2}};
        EXPECT_EQ(g.HandleKey(c.key, c.shift), c.consumed) << "key " << c.key << " shift " << int(c.shift);
        EXPECT_EQ(events.Joined(), c.events) << "key " << c.key << " shift " << int(c.shift);
        EXPECT_EQ(port.copies, c.copies) << "key " << c.key;
        // Of the keys in the table, Down and Page Up clear the multiple selection. Left is handed
        // back unconsumed too, but keeps it.
        const bool moving = c.key == kKeyDown || c.key == kKeyPageUp;
        EXPECT_EQ(g.MultipleSelection.empty(), moving) << "key " << c.key;
    }
}

// No events are assigned here. Delete and plain Insert, which the table above shows as consumed,
// now come back as not consumed, while a letter is still consumed although nothing reaches the
// box.
TEST_F(GridKeysTest, KeysWithoutHandlersFallBack) {
    EXPECT_FALSE(grid.HandleKey(kKeyDelete, kShiftNone));
    EXPECT_FALSE(grid.HandleKey(kKeyInsert, kShiftNone));
    EXPECT_FALSE(grid.HandleKey(kKeyInsert, kShift));
    EXPECT_TRUE(grid.HandleKey('Q', kShiftNone)); // typing with no box or tool bar
    EXPECT_TRUE(box.Text().empty());
}

// Outside long work Escape is consumed but does not raise the panic level, however often it is
// pressed. A level left over from idle presses would otherwise be waiting for later work.
TEST_F(GridKeysTest, EscapeOnAnIdleGridStopsNothing) {
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(grid.HandleKey(kKeyEscape, kShiftNone));
    EXPECT_EQ(panic_mode(), 0);
}

TEST_F(GridKeysTest, EscapeFourTimesDuringLongWorkStopsAtTwoAndTheNextCommandStartsAfresh) {
    // The panic level is never -1 in this test, so the check for 2 also proves that the handler
    // ran.
    int32_t level_in_sort = -1;
    grid.On_Zap = [&](TQBAdvStringGrid& g) {
        // The user presses Escape four times while the work yields.
        for (int32_t i = 0; i < 4; ++i)
            g.HandleKey(kKeyEscape, kShiftNone);
        level_in_sort = panic_mode();
        // A step that starts inside the work does not erase the stop.
        TLongWorkScope inner;
        EXPECT_EQ(panic_mode(), 2);
    };
    grid.HandleCommand(11);
    EXPECT_EQ(level_in_sort, 2);
    // The level left behind does not stop the next command.
    grid.On_Sort = [&](TQBAdvStringGrid&, int32_t, bool, TtriBool&) { level_in_sort = panic_mode(); };
    // The level is still 2 from the command before, so reading 0 inside On_Sort shows both that
    // the handler ran and that the level was cleared before it was called.
    grid.HandleCommand(10);
    EXPECT_EQ(level_in_sort, 0);

    // A busy list (a sort running from elsewhere) counts as long work too.
    SetPanicMode(0);
    // No command is running now; the list's busy flag alone makes Escape count, and one press
    // takes the level from 0 to 1.
    list.SetListBusy(true);
    grid.HandleKey(kKeyEscape, kShiftNone);
    EXPECT_EQ(panic_mode(), 1);
    list.SetListBusy(false);
}

TEST_F(GridKeysTest, KeypadRowHeightsAndSearchWordSteps) {
    grid.GridLineWidth = 1;
    grid.SetRowHeight(0, 20);
    grid.SetRowHeight(3, 40);
    // Half of 40 would be 20, but a row goes no lower than the heading row's height plus the grid
    // line, 20 + 1 = 21.
    EXPECT_TRUE(grid.HandleKey(kKeyNumpad2, kShiftNone));
    EXPECT_EQ(grid.RowHeights(3), 21);
    grid.SetRowHeight(3, 60);
    // Half of 60 is 30, which is above the floor of 21, so here the plain halving shows. Numpad 8
    // then doubles it back to 60.
    grid.HandleKey(kKeyNumpad2, kShiftNone);
    EXPECT_EQ(grid.RowHeights(3), 30);
    grid.HandleKey(kKeyNumpad8, kShiftNone);
    EXPECT_EQ(grid.RowHeights(3), 60);
    // Each press moves the search word one step left. Sixty presses are more than the range
    // allows, so the result shows the stop at -50, and one Numpad 6 then gives -49.
    for (int32_t i = 0; i < 60; ++i)
        grid.HandleKey(kKeyNumpad4, kShiftNone);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), -50);
    grid.HandleKey(kKeyNumpad6, kShiftNone);
    EXPECT_EQ(grid.HorizontalConcDisplacement(), -49);
}

// Two title strings make rows 0 and 1 title lines and row 2 the heading row. Row 3 would halve
// from 30 to 15, but stops at 24 + 1 = 25. Measured against the title line in row 0 the floor
// would be 11, and 15 would come out instead.
TEST_F(GridKeysTest, KeypadResizesDataRowsOnlyAndTakesTheHeadingRowAsTheFloor) {
    TQBAdvStringGrid g;
    g.SetHeaderStrings({u"t1", u"t2"});
    g.MatchGridToListType(0, 0, &list);
    g.SetRowHeight(0, 10); // a title line
    g.SetRowHeight(2, 24); // the heading row
    g.SetRowHeight(3, 30);
    g.SetCurrentCell(1, 3);
    g.HandleKey(kKeyNumpad2, kShiftNone);
    EXPECT_EQ(g.RowHeights(3), 25);
    // On the heading row the key is not consumed and the height stays 24. The heading's height is
    // the floor for the data rows, so changing it here would move that floor.
    g.SetCurrentCell(1, 2);
    EXPECT_FALSE(g.HandleKey(kKeyNumpad8, kShiftNone));
    EXPECT_EQ(g.RowHeights(2), 24);
}

TEST_F(GridKeysTest, LockedColumnMessageListsTheEditableColumns) {
    // The dialog service takes ownership of the object; the plain pointer is kept for reading the
    // questions and holds until the service is replaced, which happens in TearDown.
    auto* script = new TScriptedDialogService;
    SetDialogService(std::unique_ptr<TDialogService>(script));
    TGridTestList wide(5, 6);
    for (int32_t c : {2, 4}) {
        // h is a copy of the heading, so the change counts only once PutHeading has written it
        // back.
        grid_head_type32 h = wide.GridHeadings().GetHeading(c);
        h.Seteditable(true);
        wide.GridHeadings().PutHeading(c, h);
    }
    grid.MatchGridToListType(0, 0, &wide);
    grid.SetCurrentCell(1, 3);
    log.AssignAll(grid);
    // Makes the event refuse the edit, which is what leads to the message about a locked column.
    log.try_edit = false;
    grid.SetKeyPressMode(TKeyPressMode::kpmEditing);
    log.lines.clear();
    Global_FirstKeypress() = true;
    grid.HandleKey('X', kShiftNone);
    ASSERT_EQ(script->Asked.size(), 1u);
    // The message counts columns from 1: the current column 1 is shown as 2, and the editable
    // columns 2 and 4 as "3,5".
    EXPECT_EQ(script->Asked[0].Request.Text, Format(_QBCantEditThisColumnOfData, {2, u"3,5"}));
    EXPECT_EQ(grid.KeyPressMode(), TKeyPressMode::kpmEditing);
    EXPECT_EQ(log.Joined(), "TypedKeyPreFiltered(88) TryStartingNewEdit(1,2)"); // no TypedInKey
    // A refused edit does not refresh the grid, unlike a pre-filtered key, which refreshes it
    // once.
    EXPECT_EQ(grid.RefreshCount(), 0);
}

TEST_F(GridKeysTest, EditingPutsTheCellIntoTheBoxInTheColumnsCase) {
    log.AssignAll(grid);
    grid_head_type32 h = list.GridHeadings().GetHeading(1);
    h.Setcase_kind(0);
    list.GridHeadings().PutHeading(1, h);
    box.Items = {u"other"};
    grid.SetKeyPressMode(TKeyPressMode::kpmEditing);
    Global_FirstKeypress() = true;
    // The key that opens the edit is not typed: the box holds the cell's text "w2" and no E. The
    // case setting changes CharCase but leaves the text as it is, and the cell's text goes in
    // front of the items already there.
    grid.HandleKey('E', kShiftNone);
    EXPECT_EQ(box.Text(), u"w2");
    EXPECT_EQ(box.CharCase, TEditCharCase::ecUpperCase);
    EXPECT_EQ(box.Items, (std::vector<UnicodeString>{u"w2", u"other"}));
    EXPECT_TRUE(box.Focused);
    // Column 0 can't be edited: nothing happens.
    log.lines.clear();
    grid.SetCurrentCell(0, 3);
    grid.HandleKey('E', kShiftNone);
    EXPECT_EQ(log.Joined(), "TypedKeyPreFiltered(69)");
}

TEST_F(GridKeysTest, TypingGoesIntoTheBoxAndTheFirstKeyShowsTheToolBar) {
    log.AssignAll(grid);
    log.toolbar_showing = false;
    box.SetText(u"old");
    int32_t changes = 0;
    box.OnChange = [&] { ++changes; };
    // The key code is the capital letter, while the third argument is the text to insert, so a
    // small "c" is appended to "old".
    grid.HandleKey('C', kShiftNone, u"c");
    EXPECT_TRUE(Global_FirstKeypress());
    // The first key shows the tool bar; the box keeps its text then, as the bar was shown.
    EXPECT_EQ(log.Joined(),
              "TypedKeyPreFiltered(67) ShowOrHideToolbar(T) ShowOrHideToolbar(T) TypedInKey(1,2,67)");
    EXPECT_EQ(box.Text(), u"oldc");
    grid.HandleKey('A', kShiftNone, u"a");
    EXPECT_EQ(box.Text(), u"oldca");
    // The selection covers "old", so the typed "t" replaces it and "oldca" becomes "tca".
    box.Select(0, 3);
    grid.HandleKey('T', kShiftNone, u"t");
    EXPECT_EQ(box.Text(), u"tca");
    // One change for each of the three typed characters. Setting "old" does not count, because
    // OnChange was assigned after it.
    EXPECT_EQ(changes, 3);
    // A hidden tool bar is shown and the box emptied.
    log.toolbar_showing = false;
    // With no text passed, the key code itself is inserted. The result is "X" and not "tcaX",
    // because the box was emptied first.
    grid.HandleKey('X', kShiftNone); // the key's own character
    EXPECT_EQ(box.Text(), u"X");
    // Enter hides the tool bar: typing ends there.
    log.lines.clear();
    grid.HandleKey(kKeyEnter, kShiftNone);
    EXPECT_EQ(log.Joined(), "TypedKeyPreFiltered(13) ShowOrHideToolbar(F)");
    EXPECT_EQ(box.Text(), u"X");
    // A pre-filtered key is swallowed.
    log.prefilter = true;
    log.lines.clear();
    const int32_t refreshes = grid.RefreshCount();
    grid.HandleKey('Z', kShiftNone);
    EXPECT_EQ(log.Joined(), "TypedKeyPreFiltered(90)");
    // A swallowed key types nothing and sends no further event, yet the grid is still refreshed
    // once.
    EXPECT_EQ(grid.RefreshCount(), refreshes + 1);
}

// Two titles and the heading take rows 0 to 2, so grid row 5 is entry 2. A Ctrl+click on the upper
// rows refreshes the grid but marks nothing, and marking also makes the clicked row the current
// one.
TEST_F(GridKeysTest, CtrlClickOnARowNumberMarksThatRowNeverTheHeadingRow) {
    TQBAdvStringGrid g;
    g.SetHeaderStrings({u"t1", u"t2"});
    g.MatchGridToListType(0, 0, &list);
    TEventLog events;
    events.AssignAll(g);
    const auto centre = [&](int32_t col, int32_t row) {
        const TGridRect r = g.CellRect(col, row);
        return std::pair{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    for (int32_t row : {0, 1, 2}) { // title lines and the heading row
        auto [x, y] = centre(0, row);
        g.MouseDown(TMouseButton::mbLeft, kCtrl, x, y);
    }
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(g.RefreshCount(), 3);
    auto [x, y] = centre(0, 5);
    g.MouseDown(TMouseButton::mbLeft, kShiftNone, x, y); // no Ctrl
    g.MouseDown(TMouseButton::mbRight, kCtrl, x, y);     // not the left button
    EXPECT_TRUE(events.lines.empty());
    g.MouseDown(TMouseButton::mbLeft, kCtrl, x, y);
    EXPECT_EQ(events.Joined(), "MarkOrUnmark(2,T)");
    EXPECT_EQ(g.Row(), 5);
}

// A press only remembers the cell. The drag begins when the mouse has gone far enough: 9 pixels
// across is too little, 3 across and 10 up is enough, so upward movement counts as well.
TEST_F(GridKeysTest, ADragStartsAfterTenPixelsWhenJoiningIsPossible) {
    auto [x, y] = Centre(2, 4);
    grid.MouseDown(TMouseButton::mbLeft, kShiftNone, x, y);
    EXPECT_EQ(grid.DragRow(), -1); // no join event: no drag
    log.AssignAll(grid);
    grid.MouseDown(TMouseButton::mbLeft, kShiftNone, x, y);
    EXPECT_EQ(grid.DragRow(), 4);
    EXPECT_EQ(grid.DragCol(), 2);
    grid.MouseMove(x + 9, y);
    EXPECT_FALSE(grid.Dragging());
    grid.MouseMove(x + 3, y - 10);
    EXPECT_TRUE(grid.Dragging());
    // A dummy rectangle, so that the release at the end of the drag can be seen to clear the
    // selection.
    grid.MultipleSelection = {TGridRect{}};
    grid.MouseUp(TMouseButton::mbLeft, kShiftNone, x, y);
    EXPECT_TRUE(grid.MultipleSelection.empty());
    EXPECT_EQ(grid.DragRow(), 4); // kept for the owner's drop
    grid.EndDrag();
    // A press that is released without moving leaves no drag.
    grid.MouseDown(TMouseButton::mbLeft, kShiftNone, x, y);
    grid.MouseUp(TMouseButton::mbLeft, kShiftNone, x, y);
    EXPECT_EQ(grid.DragRow(), -1);
    // Outside the cells nothing happens.
    grid.MouseDown(TMouseButton::mbLeft, kShiftNone, 100000, 100000);
    EXPECT_EQ(grid.DragRow(), -1);
    EXPECT_TRUE(log.lines.empty());
}

// The page table is filled in by hand, with pages starting at rows 0, 20 and 40. Moving to a page
// puts both the top row and the current row at its start, and the keys stop at the first and the
// last page.
TEST_F(GridKeysTest, PrintPageKeysMoveThroughThePages) {
    TGridTestList big(60);
    TQBAdvStringGrid g;
    g.MatchGridToListType(0, 0, &big);
    g.page_starts_at_line = TQBLongintList{0, 20, 40};
    g.print_total_pages = 3;
    EXPECT_TRUE(g.HandleKey(kKeyNextPrintPage, kShiftNone));
    EXPECT_EQ(g.current_page, 1);
    EXPECT_EQ(g.TopRow(), 20);
    EXPECT_EQ(g.Row(), 20);
    g.HandleKey(kKeyNextPrintPage, kShiftNone);
    g.HandleKey(kKeyNextPrintPage, kShiftNone); // no page after the last
    EXPECT_EQ(g.current_page, 2);
    g.HandleKey(kKeyPreviousPrintPage, kShiftNone);
    g.HandleKey(kKeyPreviousPrintPage, kShiftNone);
    g.HandleKey(kKeyPreviousPrintPage, kShiftNone);
    EXPECT_EQ(g.current_page, 0);
    // Page 0 starts at row 0, but that is the heading row, so the top row is 1.
    EXPECT_EQ(g.TopRow(), 1);
}

} // namespace
} // namespace phrasel
