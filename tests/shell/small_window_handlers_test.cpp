// Tests of the main window's popup menus and small handlers over a fake window and a fake
// source-text view, with real concordance documents bound to the headless grid.

#include "shell/small_window_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/collocates.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "grid/search_replace_result_grid.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "shell/conc_sorting_commands.h"
#include "shell/menu_data_module.h"
#include "tests/engine/conc_document_test_support.h"
#include "text/entry_matcher_impl.h"

namespace phrasel::testing {
namespace {

// The source-text view: a text of some length, a selection, highlights to step through and the
// markup switch; it records what it was asked to do.
// The 24 bytes of a clipboard record.
std::vector<uint8_t> BytesOf(const TQBClipboardSettings& record) {
    // Copying the record into a vector lets EXPECT_EQ compare two records byte by byte and print
    // both when they differ.
    return {record.Bytes(), record.Bytes() + TQBClipboardSettings::kSize};
}

// A test sets the answers before a click and reads the counters and flags after it. Nothing here
// resets itself, so a test that clicks in a loop has to clear what it checks.
class TFakeView : public TSourceTextViewPort {
public:
    int32_t TextLength() override { return length; }
    UnicodeString SelectedText() override { return selected; }
    // The direction is recorded and the index comes from the test, so the number shown depends on
    // next_index alone. Its default of -1 stands for no search word reached.
    int32_t GotoNextKW(bool backwards) override {
        steps.push_back(backwards);
        return next_index;
    }
    // The guard is looked at inside the call because it is free again by the time the click
    // returns. Two progress steps follow, 1 of 2 and 2 of 2, which the handler has to turn into
    // 50% and 100%.
    void ColourMarkupGrey(const std::function<void(int64_t, int64_t)>& progress) override {
        ++greyed;
        busy_while_greying = guard && guard->Busy();
        progress(1, 2);
        progress(2, 2);
    }
    bool WithMarkup() override { return with_markup; }
    void SetWithOrWithoutMarkup(bool with) override { with_markup = with; }

    int32_t length = 100;
    UnicodeString selected = u"a selected phrase";
    int32_t next_index = -1;
    std::vector<bool> steps;
    int32_t greyed = 0;
    bool with_markup = true;
    // Borrowed from the fake window in SetUp. While it is null, busy_while_greying stays false
    // whatever the handler does.
    TBusyGuard* guard = nullptr;
    bool busy_while_greying = false;
};

// The window answers from public fields that a test may change between clicks, and logs the calls
// that would have a visible effect. Document, grid and view are borrowed pointers, and null stands
// for "none open".
class TFakeWindow : public TSmallHandlersWindow {
public:
    TTMSStylableForm* OwnerForm() override { return nullptr; }
    UnicodeString WindowCaption() override { return u"Phrasel - cats.conc"; }
    T_WholePhraselHolder* Document() override { return doc; }
    TQBAdvStringGrid* CurrentGrid() override { return grid; }
    // A grid counts as showing the document only if the very list it is bound to belongs to that
    // document. A grid with no list, or a window with no document, gives false.
    bool GridShowsDocumentList(const TQBAdvStringGrid& g) override {
        if (!doc || !g.CurrentQBList())
            return false;
        // Lists are compared by address, so a separate list with equal contents does not match.
        for (int32_t i = 0; i < doc->QBBaseLists().Count(); ++i)
            if (static_cast<const TQBBaseDataClass*>(doc->QBBaseLists().Items(i)) == g.CurrentQBList())
                return true;
        return false;
    }
    TSourceTextViewPort* SourceTextView() override { return view; }
    // Each entry in ran is a verb followed by its argument, so one comparison of the vector checks
    // which calls were made, with what text and in what order.
    void SaveRichEditAs(UnicodeStringView name) override { ran.push_back(u"save " + UnicodeString(name)); }
    void PrintRichEditWithPreview(UnicodeStringView title) override {
        ran.push_back(u"print " + UnicodeString(title));
    }
    void SetClipboardText(UnicodeStringView text) override { ran.push_back(u"copy " + UnicodeString(text)); }
    // Valid panels are 0 to 8. The at() call throws on any other index, so a wrong panel number
    // fails the test instead of reading past the vector.
    UnicodeString StatusPanelText(int32_t panel) override { return panels.at(static_cast<size_t>(panel)); }
    // The text is kept twice: panels holds what shows now, while panel_writes keeps the history.
    // Without the history the 50% of a progress run would be lost under the 100% that follows.
    void SetStatusPanelText(int32_t panel, UnicodeStringView text) override {
        panels.at(static_cast<size_t>(panel)) = UnicodeString(text);
        panel_writes.push_back(UnicodeString(text));
    }
    void ShowGridStatus(int32_t row, int32_t kind, UnicodeStringView text, int32_t count) override {
        grid_status.push_back({row, kind, UnicodeString(text), count});
    }
    // The depth must come back to 0 when each switch on has its switch off; the vector also shows
    // the order, and stays empty if the cursor was never touched.
    void SetBusyCursor(bool busy) override {
        busy_depth += busy ? 1 : -1;
        cursor_changes.push_back(busy);
    }
    TBusyGuard& BusyGuard() override { return guard; }
    bool ToolbarDockShowing() override { return dock_showing; }
    void HideToolbarDock() override {
        dock_showing = false;
        ran.push_back(u"hide dock");
    }
    void ClearTypeInBox() override { ran.push_back(u"clear type-in"); }
    // The showing is counted before the answer is looked at, so a cancelled dialog counts too. On
    // cancel no setting is written.
    bool ChooseClipboardFormat() override {
        ++clipboard_dialogs;
        if (!clipboard_ok)
            return false;
        // What the dialog's model stores on OK.
        TQBClipboardSettings stored;
        // These values go to the stored settings, not to the grid or document, so a test finds
        // them there only if the handler reads the settings back. Byte 3 and the 321 characters
        // are the marks it looks for.
        stored.SetClipboardInclude_Text(true);
        stored.Bytes()[3] = 1;
        SetClipboardSettings(stored);
        SetConcSaveRecCharactersForTextOnly(321);
        return true;
    }
    // The compute function is kept, not run, so opening the statistics counts nothing by itself;
    // the test calls it later, as often as it needs. The list is held by address and must outlive
    // those calls.
    void ShowSearchStatistics(int32_t column, TQBBaseList& list, TSummaryStatsFunct compute,
                              const std::vector<UnicodeString>& words) override {
        stats_column = column;
        stats_list = &list;
        stats_compute = std::move(compute);
        stats_words = words;
    }
    void OpenLastFile() override { ran.push_back(u"last file"); }

    struct TGridStatus {
        int32_t row, kind;
        UnicodeString text;
        int32_t count;
        // The defaulted comparison covers row, kind, text and count, so one EXPECT_EQ checks a
        // whole status call.
        bool operator==(const TGridStatus&) const = default;
    };

    T_WholePhraselHolder* doc = nullptr;
    TQBAdvStringGrid* grid = nullptr;
    TFakeView* view = nullptr;
    std::vector<UnicodeString> ran;
    // Nine empty panels, so that index 8, used for the status bar hint, exists.
    std::vector<UnicodeString> panels = std::vector<UnicodeString>(9);
    std::vector<UnicodeString> panel_writes;
    std::vector<TGridStatus> grid_status;
    TBusyGuard guard;
    int32_t busy_depth = 0;
    std::vector<bool> cursor_changes;
    bool dock_showing = true;
    bool clipboard_ok = true;
    int32_t clipboard_dialogs = 0;
    int32_t stats_column = -1;
    TQBBaseList* stats_list = nullptr;
    TSummaryStatsFunct stats_compute;
    std::vector<UnicodeString> stats_words;
};

// SetUp joins the fake view and window, but leaves the window without document or current grid. A
// test that needs them calls MakeConcordance or binds its own, so the "nothing open" cases can be
// tried first.
class SmallHandlersTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        InstallSearchWordEntryMatcher();
        fWindow.view = &fView;
        // View and window must share one guard; otherwise the view could not see whether the
        // handler holds it while greying.
        fView.guard = &fWindow.guard;
    }

    // Four lines of "cat" in two texts, the concordance grid bound to them and current.
    void MakeConcordance() {
        // "cat" stands twice in each text, which gives the 2 + 2 = 4 lines asserted below.
        Choose("one.txt", "The cat sat down. A cat ran off and the dog sat.\n");
        Choose("two.txt", "My cat is here. No cat there.\n");
        fDoc = NewDocument();
        ASSERT_TRUE(Run(*fDoc, {u"cat"}));
        ASSERT_EQ(fDoc->ConcordanceList().Count(), 4);
        fWindow.doc = fDoc.get();
        // The grid is bound to the list inside fDoc, so fDoc has to stay alive for as long as the
        // grid is used.
        fGrid.MatchGridToListType(kConcordanceListType, 0, &fDoc->ConcordanceList());
        fWindow.grid = &fGrid;
    }
    // Gives the texts of all boxes asked for since Asked was last cleared, oldest first. Questions
    // and plain messages both land there.
    std::vector<UnicodeString> BoxTexts() const {
        std::vector<UnicodeString> texts;
        for (const auto& asked : fDialogs->Asked)
            texts.push_back(asked.Request.Text);
        return texts;
    }

    TFakeView fView;
    TFakeWindow fWindow;
    TDataModuleQuillBench fModule{false};
    // Takes the window by reference and the module by address, so both are declared above it and
    // outlive it.
    TSmallWindowHandlers fHandlers{fWindow, &fModule};
    // Declared before the grid on purpose to keep: members are destroyed in reverse order, so the
    // grid goes before the document whose list it shows.
    std::unique_ptr<T_WholePhraselHolder> fDoc;
    TQBAdvStringGrid fGrid;
};

TEST_F(SmallHandlersTest, SourceTextPopupItemsSavePrintAndCopyTheView) {
    TWindowPopupMenus& menus = fHandlers.PopupMenus();
    std::vector<UnicodeString> captions;
    for (const auto& item : menus.PopupMenuSourceText.Items)
        captions.push_back(item->Caption);
    // Captions are compared exactly and in menu order, including the space at the end of "Copy ".
    EXPECT_EQ(captions, (std::vector<UnicodeString>{u"Save", u"Print", u"Copy ", u"next", u"previous",
                                                    u"grey markup", u"clear markup"}));
    EXPECT_EQ(menus.Next1->ShortCut, scCtrl | u'N');
    EXPECT_EQ(menus.Previous1->ShortCut, scCtrl | u'P');

    menus.PopupSave->Click();
    menus.PopupPrint->Click();
    menus.PopupCopy1->Click();
    // Save and print both take the window caption as their name or title, while copy takes the
    // view's selected text.
    EXPECT_EQ(fWindow.ran,
              (std::vector<UnicodeString>{u"save Phrasel - cats.conc", u"print Phrasel - cats.conc",
                                          u"copy a selected phrase"}));

    // Without a source-text view the items do nothing.
    fWindow.view = nullptr;
    // The three entries of the earlier clicks must go first, or the check for an empty log would
    // fail.
    fWindow.ran.clear();
    // Clicking each item also covers next, previous and the two markup items, which need the view
    // as well and must cope with its absence.
    for (const auto& item : menus.PopupMenuSourceText.Items)
        item->Click();
    EXPECT_TRUE(fWindow.ran.empty());
    EXPECT_TRUE(fWindow.panel_writes.empty());
}

// The view counts search words from 0 and the panel from 1, with a comma between thousands: index
// 1233 shows as "1,234". An index of -1 leaves the panel as it was.
TEST_F(SmallHandlersTest, NextAndPreviousShowTheNumberOfTheSearchWordReached) {
    struct TCase {
        bool previous;
        int32_t index;
        const char16_t* panel0;
    };
    for (const TCase& c : {TCase{false, 0, u"1"}, TCase{true, 4, u"5"}, TCase{false, 1233, u"1,234"},
                           TCase{true, -1, u"unchanged"}}) {
        fView.steps.clear();
        fView.next_index = c.index;
        // The marker is set anew in each round, so a text left by the round before cannot pass for
        // the result of this one.
        fWindow.panels[0] = u"unchanged";
        TWindowPopupMenus& menus = fHandlers.PopupMenus();
        (c.previous ? menus.Previous1 : menus.Next1)->Click();
        EXPECT_EQ(fView.steps, std::vector<bool>{c.previous}) << c.index;
        EXPECT_EQ(fWindow.panels[0], c.panel0) << c.index;
    }
}

TEST_F(SmallHandlersTest, GreyMarkupAsksOnlyAboveTwentyThousandCharacters) {
    struct TCase {
        int32_t length;
        std::optional<TModalResult> answer; // none: no question expected
        const char16_t* named;
        bool greyed;
    };
    // The limit itself, 20000, asks nothing; 20001 does. The question names the length rounded
    // down to whole thousands, so 20001 reads "20,000" and 45999 reads "45,000". An empty text is
    // greyed without a question.
    for (const TCase& c :
         {TCase{20000, std::nullopt, u"", true}, TCase{20001, TModalResult::Yes, u"20,000", true},
          TCase{45999, TModalResult::No, u"45,000", false}, TCase{0, std::nullopt, u"", true}}) {
        // One fixture serves all rows, so the records of the row before are cleared here.
        fDialogs->Asked.clear();
        fView.greyed = 0;
        fView.length = c.length;
        fWindow.panel_writes.clear();
        fWindow.cursor_changes.clear();
        // An answer is queued only where a question is expected, so none is left over for a later
        // row.
        if (c.answer)
            fDialogs->Answers.push_back(*c.answer);
        fHandlers.PopupMenus().PopupGreyTags->Click();
        if (c.answer) {
            ASSERT_EQ(BoxTexts().size(), 1u) << c.length;
            EXPECT_EQ(BoxTexts()[0],
                      u"OK to grey out the markup in " + UnicodeString(c.named) + u" characters?");
            EXPECT_EQ(fDialogs->Asked[0].Request.HelpContext, kGreyMarkupHelpContext);
        } else {
            EXPECT_TRUE(BoxTexts().empty()) << c.length;
        }
        EXPECT_EQ(fView.greyed, c.greyed ? 1 : 0) << c.length;
        EXPECT_EQ(fView.busy_while_greying, c.greyed) << c.length;
        // The view sets this flag only when it greys. Without the reset, the "No" row would still
        // see the true of the row before it.
        fView.busy_while_greying = false;
        if (c.greyed) {
            // The percentages come from the view's two progress calls, 1 of 2 and 2 of 2.
            EXPECT_EQ(fWindow.panel_writes, (std::vector<UnicodeString>{u"50%", u"100%"}));
            EXPECT_EQ(fWindow.cursor_changes, (std::vector<bool>{true, false}));
        } else {
            // A refused question must come before the hourglass: the cursor is not switched on and
            // off again, but left alone.
            EXPECT_TRUE(fWindow.cursor_changes.empty());
        }
        EXPECT_EQ(fWindow.busy_depth, 0);
        EXPECT_FALSE(fWindow.guard.Busy());
    }

    // While other long work runs: refused, with the box, and nothing greyed.
    fDialogs->Asked.clear();
    fView.greyed = 0;
    fView.length = 100;
    // The scope holds the guard to the end of the test, so the click below finds other work
    // running.
    TBusyScope running(fWindow.guard);
    fHandlers.PopupMenus().PopupGreyTags->Click();
    EXPECT_EQ(fView.greyed, 0);
    // With a length of 100 no size question is due, so the one box is the refusal.
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// The caption names what the next click will do, so it changes together with the view: once the
// markup is hidden it offers to restore it. The third click shows that the cycle goes on.
TEST_F(SmallHandlersTest, ClearMarkupSwitchesTheViewAndItsCaptionBackAndForth) {
    TMenuItem& item = *fHandlers.PopupMenus().Removemarkup1;
    item.Click();
    EXPECT_FALSE(fView.with_markup);
    EXPECT_EQ(item.Caption, _QBRestoreMarkup);
    item.Click();
    EXPECT_TRUE(fView.with_markup);
    EXPECT_EQ(item.Caption, _QBRemoveMarkup);
    item.Click();
    EXPECT_EQ(item.Caption, _QBRestoreMarkup);
}

TEST_F(SmallHandlersTest, StatusBarPopupSetsTheKeyPressModeOfTheCurrentGridOnlyWithADocument) {
    TWindowPopupMenus& menus = fHandlers.PopupMenus();
    std::vector<std::pair<UnicodeString, int32_t>> items;
    for (const auto& item : menus.PopupMenuStatusBar.Items)
        items.emplace_back(item->Caption, item->Tag);
    // The tags run from 0 to 2 in menu order. The numbers in the ElMenuItem names do not follow
    // the modes in that way: below, item 1 gives editing, item 2 categories and item 3 type-in.
    EXPECT_EQ(items,
              (std::vector<std::pair<UnicodeString, int32_t>>{{u"Find", 0}, {u"Set", 1}, {u"Edit", 2}}));

    // No document: nothing changes.
    fWindow.grid = &fGrid;
    // The grid is current but no document is open, so the click must leave it in the type-in mode
    // it starts with.
    menus.ElMenuItem1->Click();
    EXPECT_EQ(fGrid.KeyPressMode(), TKeyPressMode::kpmTypeIn);

    MakeConcordance();
    std::vector<TKeyPressMode> reported;
    // Attached after the grid is bound, so the vector holds just the changes that the three clicks
    // cause.
    fGrid.On_KeyPressModeChanged = [&](TQBAdvStringGrid&, TKeyPressMode mode) { reported.push_back(mode); };
    menus.ElMenuItem1->Click();
    EXPECT_EQ(fGrid.KeyPressMode(), TKeyPressMode::kpmEditing);
    menus.ElMenuItem2->Click();
    EXPECT_EQ(fGrid.KeyPressMode(), TKeyPressMode::kpmCategories);
    menus.ElMenuItem3->Click();
    EXPECT_EQ(fGrid.KeyPressMode(), TKeyPressMode::kpmTypeIn);
    EXPECT_EQ(reported, (std::vector<TKeyPressMode>{TKeyPressMode::kpmEditing, TKeyPressMode::kpmCategories,
                                                    TKeyPressMode::kpmTypeIn}));
    // A mode the grid does not know, and no current grid, change nothing.
    fHandlers.PoupMenuTypemodeClick(3);
    // Mode 2 is a valid tag, so here it is the missing grid alone that stops the change.
    fWindow.grid = nullptr;
    fHandlers.PoupMenuTypemodeClick(2);
    EXPECT_EQ(fGrid.KeyPressMode(), TKeyPressMode::kpmTypeIn);
}

TEST_F(SmallHandlersTest, ClosingTheToolBarUnchecksMainToolbarHidesTheDockAndEmptiesTheTypeInBox) {
    // The command is checked first, and that is asserted, so that finding it unchecked later
    // proves the close button did it.
    fModule.SetCommandChecked(kCommandMainToolbar, true);
    ASSERT_TRUE(GetMenuItemChecked(kCommandMainToolbar));
    fHandlers.WireGridCallbacks(fGrid);
    // The callback looks up the state when it is called: the same one, wired once, gives true here
    // and false after the close.
    EXPECT_TRUE(fGrid.On_IsToolbarShowing(fGrid));
    fHandlers.ToolButtonCloseClick();
    EXPECT_FALSE(GetMenuItemChecked(kCommandMainToolbar));
    // The check mark is read from the command itself too, not just through GetMenuItemChecked, so
    // that both views of it agree.
    EXPECT_FALSE(fModule.MainMenuDModule().FindCommand(kCommandMainToolbar)->Checked);
    EXPECT_EQ(fWindow.ran, (std::vector<UnicodeString>{u"hide dock", u"clear type-in"}));
    EXPECT_FALSE(fGrid.On_IsToolbarShowing(fGrid));
}

TEST_F(SmallHandlersTest, LastFileItemOpensTheLastFile) {
    TMenuItem& item = *fHandlers.PopupMenus().Lastfile1;
    EXPECT_EQ(item.Caption, u"Last file");
    item.Click();
    EXPECT_EQ(fWindow.ran, std::vector<UnicodeString>{u"last file"});
}

TEST_F(SmallHandlersTest, HintsOverGridsAndTheStatusBar) {
    MakeConcordance();
    fGrid.SetColWidth(1, 300);
    // Over the heading of column 1: its hint, as wide as the cell and 10 more.
    const TGridRect heading = fGrid.CellRect(1, fGrid.GridRowOfDataRow(0));
    THintPlace place;
    place.kind = THintPlaceKind::Grid;
    place.grid = &fGrid;
    // A few pixels in from the cell's top left corner, so the point lies within the heading of
    // column 1.
    place.x = heading.Left + 5;
    place.y = heading.Top + 2;
    THintInfo hint;
    // Much wider than the 300 set for the column, so a width taken from this rectangle instead of
    // the grid's cell would not match.
    hint.cell_rect = {0, 0, 1000, 500};
    fHandlers.ShowHint(place, hint);
    EXPECT_EQ(hint.text, fDoc->ConcordanceList().GridHeadings().GetHeading(1).hint);
    EXPECT_EQ(hint.max_width, heading.Right - heading.Left + 10);
    EXPECT_TRUE(BoxTexts().empty());

    // Data cut off in a cell: the box once for each grid.
    TQBAdvStringGrid other;
    // Three calls over two grids give two boxes: the second call on fGrid is silent, while the
    // other grid still gets its own.
    place.data_partly_obscured = true;
    fHandlers.ShowHint(place, hint);
    fHandlers.ShowHint(place, hint);
    place.grid = &other;
    fHandlers.ShowHint(place, hint);
    EXPECT_EQ(BoxTexts(), (std::vector<UnicodeString>{UnicodeString(_QBDataPartlyObscured),
                                                      UnicodeString(_QBDataPartlyObscured)}));

    // Over the status bar: the panel's text; elsewhere the hint stays.
    fWindow.panels[8] = u"Hit 2, word 40: the cat sat";
    THintPlace bar;
    bar.kind = THintPlaceKind::StatusBar;
    bar.panel = 8;
    THintInfo bar_hint;
    fHandlers.ShowHint(bar, bar_hint);
    EXPECT_EQ(bar_hint.text, u"Hit 2, word 40: the cat sat");
    THintInfo other_hint;
    other_hint.text = u"kept";
    // A default place is neither a grid nor the status bar, so the text already in the hint must
    // survive.
    fHandlers.ShowHint(THintPlace{}, other_hint);
    EXPECT_EQ(other_hint.text, u"kept");
}

TEST_F(SmallHandlersTest, ClipboardChoiceOnlyForTheConcordanceGridAndTakenOnlyOnOk) {
    MakeConcordance();
    TQBClipboardSettings argument;
    // Filled with 7s, the argument shows both mistakes: a handler writing into it, and a handler
    // copying it to the grid in place of the stored settings.
    std::fill(argument.Bytes(), argument.Bytes() + TQBClipboardSettings::kSize, uint8_t{7});
    const TQBClipboardSettings argument_before = argument;
    const TQBClipboardSettings grid_before = fGrid.clipboard_settings;
    const int32_t chars_before = fDoc->CharactersForTextOnly();

    // A collocates grid of the same document: nothing at all.
    TQBAdvStringGrid collocates;
    ASSERT_NE(fDoc->CollocateList(), nullptr);
    // This grid shows a list of the open document too, so its list type is what has to keep the
    // dialog away.
    collocates.MatchGridToListType(kCollocateListType, kDisplayCollocates, fDoc->CollocateList());
    const int32_t collocate_refreshes = collocates.RefreshCount();
    fHandlers.GGetSaveToClipboardChoices(collocates, argument);
    EXPECT_EQ(fWindow.clipboard_dialogs, 0);
    EXPECT_EQ(collocates.RefreshCount(), collocate_refreshes);

    // Cancelled: the grid and the document keep theirs; the grid is repainted.
    fWindow.clipboard_ok = false;
    int32_t refreshes = fGrid.RefreshCount();
    fHandlers.GGetSaveToClipboardChoices(fGrid, argument);
    EXPECT_EQ(fWindow.clipboard_dialogs, 1);
    EXPECT_EQ(BytesOf(fGrid.clipboard_settings), BytesOf(grid_before));
    EXPECT_EQ(fDoc->CharactersForTextOnly(), chars_before);
    // The repaint is due even after a cancel. Asking for more refreshes, not for an exact number,
    // leaves room for further repaints.
    EXPECT_GT(fGrid.RefreshCount(), refreshes);

    // OK (through the grid's event): both from what the dialog stored; the argument is not written.
    fWindow.clipboard_ok = true;
    refreshes = fGrid.RefreshCount();
    fHandlers.WireGridCallbacks(fGrid);
    fGrid.On_SaveToClipboard(fGrid, argument);
    TQBClipboardSettings stored;
    GetClipboardSettings(stored);
    EXPECT_EQ(BytesOf(fGrid.clipboard_settings), BytesOf(stored));
    // Byte 3 is the mark set by the fake dialog; it shows that the stored record is the dialog's
    // and not an untouched one.
    EXPECT_EQ(fGrid.clipboard_settings.Bytes()[3], 1);
    EXPECT_EQ(fDoc->CharactersForTextOnly(), 321);
    EXPECT_EQ(BytesOf(argument), BytesOf(argument_before));
    EXPECT_GT(fGrid.RefreshCount(), refreshes);

    // Without a document nothing is shown.
    fWindow.doc = nullptr;
    fHandlers.GGetSaveToClipboardChoices(fGrid, argument);
    // Still the two showings from the cancel and the OK above.
    EXPECT_EQ(fWindow.clipboard_dialogs, 2);
}

TEST_F(SmallHandlersTest, SearchStatisticsOfferTheTypedSearchWordsAndCountUnderTheHourglass) {
    Choose("one.txt", "The cat sat down. The cat slept.\n");
    Choose("two.txt", "A dog ran off.\n");
    fDoc = NewDocument();
    ASSERT_TRUE(Run(*fDoc, {u"cat", u"dog"}));
    // Two lines for "cat" from the first text and one for "dog" from the second.
    ASSERT_EQ(fDoc->ConcordanceList().Count(), 3);
    fWindow.doc = fDoc.get();
    fGrid.MatchGridToListType(kConcordanceListType, 0, &fDoc->ConcordanceList());
    // Column 1 is made current because the statistics are opened for the column the cursor is in.
    fGrid.SetCurrentCell(1, fGrid.GridRowOfDataRow(1));

    fHandlers.WireGridCallbacks(fGrid);
    fGrid.On_SummaryStats(fGrid);
    ASSERT_EQ(fWindow.stats_list, &fDoc->ConcordanceList());
    EXPECT_EQ(fWindow.stats_column, 1);
    EXPECT_EQ(fWindow.stats_words, (std::vector<UnicodeString>{u"cat", u"dog"}));
    ASSERT_TRUE(fWindow.stats_compute);
    const TSummaryArrays counts =
        fWindow.stats_compute(*fWindow.stats_list, false, false, 1, -1, -1, {u"*cat*", u"*dog*", u"*bird*"});
    // Counts stand in the order of the patterns: two lines with cat, one with dog, and a 0 for
    // bird, which keeps its place although nothing matches.
    EXPECT_EQ(counts.main_count, (std::vector<int32_t>{2, 1, 0}));
    // The one pair of changes comes from the compute call, since opening the statistics ran no
    // count.
    EXPECT_EQ(fWindow.cursor_changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(fWindow.guard.Busy());
    {
        // While other long work runs nothing is counted.
        TBusyScope running(fWindow.guard);
        // A busy guard gives an empty result, not a row of zeros, so a caller can tell "not
        // counted" from "none found". The block ends the scope and frees the guard again.
        EXPECT_TRUE(fWindow.stats_compute(*fWindow.stats_list, false, false, 1, -1, -1, {u"*cat*"})
                        .main_count.empty());
    }

    // Not for a grid that shows no list of the open document.
    fWindow.stats_list = nullptr;
    TQBAdvStringGrid unbound;
    // It has the right list type but no list, so the type alone must not be enough.
    unbound.SetCurrentListType(kConcordanceListType);
    fHandlers.SSummaryStats(unbound);
    EXPECT_EQ(fWindow.stats_list, nullptr);
}

TEST_F(SmallHandlersTest, ReplacementGoesIntoTheHitsRowAndColumnAndMarksTheListChanged) {
    MakeConcordance();
    TConcordanceList& lines = fDoc->ConcordanceList();
    // Cleared first, so that the flag found set below can come only from the replacement.
    lines.SetModified(false);
    TResultGridSearchTarget target(fGrid);
    // Data row 0 is the heading and data row 1 is list row 0, so data row 3 is list row 2.
    const int32_t hit_row = fGrid.GridRowOfDataRow(3); // list row 2
    // The user moved the cursor elsewhere meanwhile: the hit's row is written all the same.
    fGrid.SetCurrentCell(1, fGrid.GridRowOfDataRow(1));
    fHandlers.ReplaceCellText(target, hit_row, 2, u"replaced");
    EXPECT_EQ(lines.GetCellAsString(2, 2), u"replaced");
    // List row 0 is where the cursor stands, and it must stay empty.
    EXPECT_EQ(lines.GetCellAsString(0, 2), u"");
    EXPECT_TRUE(lines.Modified());

    // The heading row and rows past the list are no entries.
    lines.SetModified(false);
    fHandlers.ReplaceCellText(target, fGrid.GridRowOfDataRow(0), 2, u"heading");
    fHandlers.ReplaceCellText(target, fGrid.RowCount() + 3, 2, u"past");
    EXPECT_FALSE(lines.Modified());
    // Goes over all rows, since a heading or past-the-end row turned into a wrong list index would
    // show up as text in some other line.
    for (int32_t r = 0; r < lines.Count(); ++r)
        EXPECT_EQ(lines.GetCellAsString(r, 2), r == 2 ? u"replaced" : u"") << r;
}

TEST_F(SmallHandlersTest, PlotContextNearTheMouseGoesToTheLongPanel) {
    MakeConcordance();
    TConcPlotList* plot = fDoc->ConcPlotList();
    ASSERT_NE(plot, nullptr);
    ASSERT_GE(plot->Count(), 1);
    const TConcordancePlotEntry& entry = *plot->PlotEntry(0);
    ASSERT_NE(entry.data.general_PlotEntryList, nullptr);
    const TGeneralPlotDataList& hits = *entry.data.general_PlotEntryList;
    ASSERT_GE(hits.Count(), 1);
    // Taken from the plot itself, so the first call below points exactly at a hit and does not
    // depend on how near counts as near.
    const int32_t position = hits.Positions()[0];

    fHandlers.ShowNearestPlotContext(position, 1, {0, 0, 200, 20}, entry);
    ASSERT_EQ(fWindow.grid_status.size(), 1u);
    // The text is built from the hit's own position and context, and the count is that of the plot
    // list, not of the hits in this entry.
    const TFakeWindow::TGridStatus expected{
        1, kPlotContextStatusKind, Format(_QBHitWordContext, {1, position, UnicodeString(hits.Context(0))}),
        plot->Count()};
    EXPECT_EQ(fWindow.grid_status[0], expected);

    // Far from every hit, or with no document: nothing.
    fHandlers.ShowNearestPlotContext(position + 100000, 1, {0, 0, 200, 20}, entry);
    fWindow.doc = nullptr;
    fHandlers.ShowNearestPlotContext(position, 1, {0, 0, 200, 20}, entry);
    // Neither call added a record: the first is too far from a hit, the second is at the hit but
    // has no document.
    EXPECT_EQ(fWindow.grid_status.size(), 1u);
}

} // namespace
} // namespace phrasel::testing
