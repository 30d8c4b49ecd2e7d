// Tests of the result windows list: registering the main window's pages, binding lists to them,
// the current grid, look-ups out of range, the one-time set-up of the grids, the bars, the idle's
// last action, and loading the lemma, match and stop lists with progress, cancel and errors.

#include "shell/tool_window_list.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/lemmatiser.h"
#include "platform/progress.h"
#include "platform/settings_library.h"
#include "shell/menu_data_module.h"
#include "tests/framework/test_lists.h"
#include "tests/shell/menu_fixture.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing_support::SpitFile;

// A control on a page; a result grid has a headless grid of its own.
class TFakeWindow : public TToolPageWindow {
public:
    explicit TFakeWindow(TPageControlKind kind, int32_t tag = 0, bool windowed = false)
        : kind(kind), tag(tag), windowed(windowed) {}
    // Builds a grid window whose list type and display kind are already on the grid, because
    // set-up takes both from there through CommandSetGrid. The pair {12, 8}, for instance, is
    // later registered as list type 12 with kind 8.
    static std::unique_ptr<TFakeWindow> Grid(TListType type, grid_alternatives display) {
        auto window = std::make_unique<TFakeWindow>(TPageControlKind::pckResultGrid);
        window->grid = std::make_unique<TQBAdvStringGrid>();
        window->grid->SetCurrentListType(type);
        window->grid->SetKindOfDisplay(display);
        return window;
    }

    TPageControlKind ControlKind() const override { return kind; }
    TQBAdvStringGrid* Grid() override { return grid.get(); }
    int32_t Tag() const override { return tag; }
    bool Showing() const override { return showing; }
    bool Windowed() const override { return windowed; }
    // The pointers do not own the controls; the fixture keeps those alive in its own members.
    std::vector<TToolPageWindow*> Children() override { return children; }
    void SetComponentStyle(int32_t s) override { style = s; }
    void SetPopupMenu(TPagePopupMenu menu) override { popup = menu; }
    // Keeps every set-up instead of the last one only, so that a test can tell a grid set up once
    // from one set up twice. The menu is copied to popup, which lets grids and text controls be
    // checked in the same way.
    void SetUpGridWidget(const TGridWidgetSetUp& s) override {
        setups.push_back(s);
        popup = s.popup;
    }
    // Reads the grid without a null check, so it may be called only on a window made by Grid();
    // the memo, rich edit, label and panel have none.
    TCommandSetGrid CommandSetGrid() override {
        TCommandSetGrid g;
        g.ListType = grid->CurrentListType();
        g.KindOfDisplay = grid->KindOfDisplay();
        return g;
    }

    TPageControlKind kind;
    int32_t tag;
    bool windowed;
    bool showing = false;
    // No style has been set while this is -1. The tests use 3 and 5 as real styles, so an
    // untouched control stands out.
    int32_t style = -1;
    TPagePopupMenu popup = TPagePopupMenu::pmNone;
    std::vector<TGridWidgetSetUp> setups;
    std::vector<TToolPageWindow*> children;
    std::unique_ptr<TQBAdvStringGrid> grid;
};

// The pager and bars of a main window, recording what the list asks of them.
class TFakePages : public TToolPagesPort {
public:
    int32_t PageCount() const override { return static_cast<int32_t>(pages.size()); }
    // Pages are numbered from 1 here while the vector starts at 0, so page 3 reads pages[2]. Page
    // 0, the main screen, has no controls, and at() throws if it is asked for.
    std::vector<TToolPageWindow*> PageControls(int32_t page) override { return pages.at(page - 1); }
    int32_t PagerClientWidth() const override { return pager_width; }
    // Fixes the scale that the expected column widths depend on: two inches are 192 pixels and six
    // inches are 576.
    int32_t PixelsPerInch() const override { return 96; }
    int32_t CurrentStyle() const override { return 5; }
    bool HasToolbar() const override { return true; }
    // Empty only until the first build. This is what lets the tests see that seven grids share one
    // menu instead of building seven.
    bool GridPopupMenuEmpty() const override { return popup_builds == 0; }
    // Calls the handler at once with item 19, as if the user had picked it, so a test can see that
    // the caller's handler was really passed through. The numbers returned are out of order on
    // purpose to the check: they must come back as 8, 3, 19, unsorted.
    std::vector<int32_t> BuildPopupMenuAndToolbar(const std::function<void(int32_t)>& handler) override {
        ++popup_builds;
        handler(19);
        return {8, 3, 19};
    }
    TGridTypeInBox* TypingComboBox() override { return &combo; }
    void StylePopupMenus() override { ++popup_stylings; }
    void ShowToolbarPanel(bool visible, int32_t help) override {
        toolbar_visible = visible;
        toolbar_help = help;
    }
    void ShowStatusBar(bool visible, int32_t help) override {
        status_visible = visible;
        status_help = help;
    }
    void ShowKeyPressModePanels(int32_t mode, bool highlighted) override {
        panels_mode = mode;
        panels_highlighted = highlighted;
    }
    void FillClientHideAndShowFirstPage() override { ++pager_shown; }
    // Leaves a trace of the calls in order: "+-" is one busy period properly ended, and a lone "+"
    // would be a cursor left busy.
    void SetBusyCursor(bool busy) override { cursor += busy ? "+" : "-"; }

    std::vector<std::vector<TToolPageWindow*>> pages;
    int32_t pager_width = 1000;
    int32_t popup_builds = 0;
    int32_t popup_stylings = 0;
    int32_t pager_shown = 0;
    TGridTypeInBox combo;
    bool toolbar_visible = false;
    int32_t toolbar_help = 0;
    bool status_visible = false;
    int32_t status_help = 0;
    // Stays at -1 until ShowKeyPressModePanels is called, so a value of 0 or more proves that the
    // panels were set.
    int32_t panels_mode = -1;
    bool panels_highlighted = false;
    std::string cursor;
};

// The main window's pages: seven result grids, the notes memo and the source-text view. The
// concordance grid sits inside a panel after a label, as in the window; the plot page holds a
// second grid after its own, which is not registered.
class ToolWindowListTest : public testing_support::TMenuTest {
protected:
    void SetUp() override {
        TMenuTest::SetUp();
        // Progress and the loaded flags are shared by the whole process, so they are reset before
        // each test as well as after it; otherwise a list loaded by one test would count as loaded
        // in the next.
        ResetProgressForTests();
        ResetLemmaMatchStopLoadedForTests();
        InitialiseHeadingsTable();
        label = std::make_unique<TFakeWindow>(TPageControlKind::pckOther);
        panel = std::make_unique<TFakeWindow>(TPageControlKind::pckOther, 0, true);
        // The order matters: entry i becomes windows[i] and lands on page i + 1. The tests rely on
        // this throughout, for example {12, 8} is windows[2] on page 3.
        const std::pair<TListType, grid_alternatives> grids[] = {{10, 0}, {5, 2},  {12, 8}, {14, 9},
                                                                 {13, 3}, {20, 4}, {17, 5}};
        for (auto [type, display] : grids)
            windows.push_back(TFakeWindow::Grid(type, display));
        // The text controls follow the seven grids, so the memo is windows[7] on page 8 and the
        // rich edit windows[8] on page 9.
        windows.push_back(std::make_unique<TFakeWindow>(TPageControlKind::pckMemo, kNotesMemoTag));
        windows.push_back(std::make_unique<TFakeWindow>(TPageControlKind::pckRichEdit, 27));
        extra_grid = TFakeWindow::Grid(12, 8);
        // The first grid is not listed on its page directly. It can be reached only through the
        // panel's Children(), so registering page 1 requires the search to go down into
        // containers.
        panel->children = {windows[0].get()};
        pages.pages.push_back({label.get(), panel.get()});
        // Starts at 1 because windows[0] is already on page 1 inside the panel.
        for (size_t i = 1; i < windows.size(); ++i)
            pages.pages.push_back({windows[i].get()});
        // pages[2] is page 3. The extra grid has the same type and kind as the page's own grid, so
        // only its place after the other one tells them apart.
        pages.pages[2].push_back(extra_grid.get());
    }
    void TearDown() override {
        // Unloads all kinds of list, whichever the test loaded, since the lists outlive the
        // fixture's own members.
        for (int32_t n = 0; n < kLemmaMatchStopKinds; ++n)
            ClearOne(kToolConcordance, n);
        ResetLemmaMatchStopLoadedForTests();
        FreeHeadingsTable();
        ResetProgressForTests();
        TMenuTest::TearDown();
    }

    // Returns a reference to what the list gives back, so a test that compares two calls has to
    // copy the first result. Each call of the handler is added to `handled`.
    const std::vector<int32_t>& SetUpWindows() {
        return list.SetUpResultWindows(pages, [this](int32_t n) { handled.push_back(n); });
    }
    // ASSERT_TRUE needs a function returning void, and when it fails it leaves this helper only;
    // the calling test is marked as failed but runs on.
    static void Set(std::string_view section, std::string_view key, UnicodeStringView value) {
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue(section, key, value));
    }
    // List n of the tool is wanted and read from file.
    static void WantList(int32_t n, const UnicodeString& file, bool wanted = true) {
        // Indexed by n, which must be 0 to 3. The names are spelled out because the last one,
        // list3, does not follow the pattern of the first three.
        static const char* const kWanted[] = {"lemma_list_wanted", "match_list_wanted", "stop_list_wanted",
                                              "list3_wanted"};
        static const char* const kFile[] = {"lemma_list_file", "match_list_file", "stop_list_file",
                                            "list3_file"};
        // Switches are stored as the words true and false. What is written to the section "tool 1"
        // is what the tests then look up under kToolConcordance.
        Set("tool 1", kWanted[n], wanted ? u"true" : u"false");
        Set("tool 1", kFile[n], file);
    }
    // Writes into the test's temporary folder and returns the full path, ready to be stored as a
    // setting. An existing name is written again, as one test does with match.txt.
    UnicodeString WriteFile(const std::string& name, const std::string& text) const {
        const auto path = fFolder.Path() / name;
        SpitFile(path, text);
        return UTF8ToUnicode(path.string());
    }
    // A lemma list of `lemmas` lines "headN -> formN".
    UnicodeString WriteLemmas(const std::string& name, int32_t lemmas, const std::string& prefix) const {
        // With the prefix "old" and i = 2 the line is "oldhead2 -> oldform2". The prefix keeps the
        // words of two lists apart, so a look-up shows which of them is in force.
        std::string text;
        for (int32_t i = 0; i < lemmas; ++i)
            text += prefix + "head" + std::to_string(i) + " -> " + prefix + "form" + std::to_string(i) + "\n";
        return WriteFile(name, text);
    }
    // Gives the head word that a form is listed under, or "(none)" when the look-up fails, so that
    // a wrong head and a form not found show up differently in a failed check.
    static UnicodeString HeadOf(UnicodeStringView word) {
        UnicodeString head;
        return FoundInTheList(kToolConcordance, word, true, lmsLemmaList, &head) ? head : u"(none)";
    }
    TRecordingProgressSink* RecordProgress() {
        // The progress object takes over the sink, so the plain pointer returned is good only
        // while that sink stays installed. The sink goes in before ClearAllAndShow, and a test
        // calls this after any preparatory load whose events it does not want to count.
        auto sink = std::make_unique<TRecordingProgressSink>();
        TRecordingProgressSink* recorded = sink.get();
        SetProgressSink(std::move(sink));
        ProgressObject().ClearAllAndShow({0, 0}, TShellOrTool::Tool);
        return recorded;
    }

    // The pages and the list hold plain pointers to these windows. Members are destroyed in
    // reverse order, so the windows are declared first in order to go last.
    std::unique_ptr<TFakeWindow> label, panel, extra_grid;
    std::vector<std::unique_ptr<TFakeWindow>> windows;
    TFakePages pages;
    TToolWindowList list;
    std::vector<int32_t> handled;
};

TEST_F(ToolWindowListTest, SetUpRegistersTheMainScreenAndTheFirstResultWindowOfEachPage) {
    SetUpWindows();
    std::string dump;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TToolWindowHolder& h = *list.Holder(i);
        // One entry reads page:datatype/list type/kind. "3:1/12/8" is page 3, datatype 1, list
        // type 12, kind 8, the pair that windows[2] was built with.
        dump += std::to_string(h.page_index) + ":" + std::to_string(h.datatype) + "/" +
                std::to_string(h.ListType) + "/" + std::to_string(h.KindOfDisplay) + " ";
    }
    EXPECT_EQ(dump,
              "0:0/0/0 1:1/10/0 2:1/5/2 3:1/12/8 4:1/14/9 5:1/13/3 6:1/20/4 7:1/17/5 8:2/26/29 9:3/27/29 ");
    // The grid inside the panel is found; the second grid of the plot page is not registered.
    EXPECT_EQ(list.Holder(1)->the_object, windows[0].get());
    EXPECT_EQ(list.Holder(3)->the_object, windows[2].get());
    // Being on the page is not enough: a grid that is not registered is not set up either.
    EXPECT_TRUE(extra_grid->setups.empty());
    EXPECT_EQ(windows[7]->popup, TPagePopupMenu::pmNotes);
    EXPECT_EQ(windows[8]->popup, TPagePopupMenu::pmSourceText);
    EXPECT_EQ(windows[0]->popup, TPagePopupMenu::pmGrid);
    // The menus are styled and the pager shown once for the whole window, not once per page.
    EXPECT_EQ(pages.popup_stylings, 1);
    EXPECT_EQ(pages.pager_shown, 1);
}

TEST_F(ToolWindowListTest, AMemoWithAnotherTagGetsNoNotesMenu) {
    // The tag has to change before the set-up, which is when it is read. The page is still
    // registered as a memo with the notes list type; only the menu depends on the tag.
    windows[7]->tag = 0;
    SetUpWindows();
    EXPECT_EQ(list.Holder(8)->datatype, tw_Memo);
    EXPECT_EQ(list.Holder(8)->ListType, kNotesListType);
    EXPECT_EQ(windows[7]->popup, TPagePopupMenu::pmNone);
}

TEST_F(ToolWindowListTest, EachListIsBoundToTheGridOfItsPage) {
    SetUpWindows();
    std::vector<std::unique_ptr<testing::TTestWordList>> lists;
    // Starts at 1 to pass over the main screen, so lists[k] belongs to page k + 1, the same shift
    // as for the windows.
    for (int32_t i = 1; i < list.Count(); ++i) {
        lists.push_back(std::make_unique<testing::TTestWordList>(true, 1252, 0x0409, list.ListTypeOf(i)));
        list.BindListToPage(i, lists.back().get());
    }
    // Only pages 1 to 7 have grids. Binding must reach both sides, the grid's current list and the
    // holder's QBList, and must leave the page's type and kind as they were.
    for (int32_t i = 1; i <= 7; ++i) {
        const TQBAdvStringGrid& grid = *windows[static_cast<size_t>(i - 1)]->grid;
        EXPECT_EQ(grid.CurrentQBList(), lists[static_cast<size_t>(i - 1)].get()) << i;
        EXPECT_EQ(grid.CurrentListType(), list.ListTypeOf(i)) << i;
        EXPECT_EQ(grid.KindOfDisplay(), list.Holder(i)->KindOfDisplay) << i;
        EXPECT_EQ(list.Holder(i)->QBList, lists[static_cast<size_t>(i - 1)].get()) << i;
    }
    // The notes page keeps its list; it has no grid to bind.
    EXPECT_EQ(list.Holder(8)->QBList, lists[7].get());
    EXPECT_EQ(list.GridOfPage(8), nullptr);

    // Losing the lists leaves no grid pointing at one; the main screen's entry is never cleared.
    list.BindListToPage(0, lists[0].get());
    // Runs from 0 on purpose, so that the main screen's entry is asked to clear as well and is
    // seen to refuse.
    for (int32_t i = 0; i < list.Count(); ++i)
        list.ClearMenu(i);
    EXPECT_EQ(list.Holder(0)->QBList, lists[0].get());
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_EQ(list.Holder(i)->QBList, nullptr) << i;
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(windows[static_cast<size_t>(i)]->grid->CurrentQBList(), nullptr) << i;
    // Clearing drops the list but not the grid's type, so the page can take a new list of the same
    // type.
    EXPECT_EQ(windows[0]->grid->CurrentListType(), 10);
}

TEST_F(ToolWindowListTest, TheCurrentGridFollowsTheActivePage) {
    SetUpWindows();
    EXPECT_EQ(list.CurrentGrid(), nullptr); // no page is current yet
    const TQBAdvStringGrid* conc = windows[0]->grid.get();
    const struct {
        int32_t page;
        const TQBAdvStringGrid* grid;
    } cases[] = {
        {1, conc},
        {3, windows[2]->grid.get()},
        {7, windows[6]->grid.get()},
        {8, conc}, // notes: the concordance grid
        {9, conc}, // source text
        {0, conc}, // the main screen
        {42, nullptr},
        {-2, nullptr},
    };
    // The same list object goes through all the cases, so the two null answers also show that an
    // unknown page does not keep the grid of the page before it.
    for (const auto& c : cases) {
        list.SetCurrentPageTab(c.page);
        EXPECT_EQ(list.CurrentGrid(), c.grid) << c.page;
    }
}

TEST_F(ToolWindowListTest, CommandSetOfTheCurrentPage) {
    SetUpWindows();
    TDataModuleQuillBench module{true};
    TVisibleCommands of_list{}, expected{};
    const auto ignore = [](int32_t) {};

    // A page out of range has no grid, so the result must equal the command set applied for a null
    // grid.
    list.SetCurrentPageTab(42);
    list.ApplyCurrentCommandSet(module.MainMenuDModule(), false, of_list, ignore);
    ApplyGridCommandSet(module.MainMenuDModule(), nullptr, false, expected, ignore);
    EXPECT_EQ(of_list, expected);

    list.SetCurrentPageTab(8); // notes: the concordance grid's set
    list.ApplyCurrentCommandSet(module.MainMenuDModule(), false, of_list, ignore);
    // Type 10 and kind 0 are those of windows[0], the grid that the notes page falls back on.
    const TCommandSetGrid conc{10, 0, false, {}};
    ApplyGridCommandSet(module.MainMenuDModule(), &conc, false, expected, ignore);
    EXPECT_EQ(of_list, expected);
    // Guards the check above: if the concordance set were the same as the set for no grid, the
    // comparison would pass even without the fallback.
    TVisibleCommands none{};
    ApplyGridCommandSet(module.MainMenuDModule(), nullptr, false, none, ignore);
    EXPECT_NE(expected, none);
}

TEST_F(ToolWindowListTest, LookUpsOutOfRangeAnswerNeutralValues) {
    SetUpWindows();
    // Set-up leaves ten entries, indexes 0 to 9, so this one gets index 10 and the count becomes
    // 11. That makes 11 the first index past the end in the loop below.
    list.Add(std::make_unique<TToolWindowHolder>(u"", nullptr, tw_mainscreen, 10));
    ASSERT_EQ(list.Count(), 11);
    for (int32_t index : {-1, 11, 99}) {
        EXPECT_EQ(list.ListTypeOf(index), 25) << index;
        EXPECT_EQ(list.PageIndexOf(index), -2) << index;
        EXPECT_EQ(list.GridOfPage(index), nullptr) << index;
        EXPECT_EQ(list.FilenameOf(index), u"") << index;
        // The three calls that change something must do nothing for such an index; the test passes
        // simply by getting through them.
        list.SetFilenameOf(index, u"x");
        list.BindListToPage(index, nullptr);
        list.ClearMenu(index);
    }
    EXPECT_EQ(list.PageIndexOf(10), 10);
    EXPECT_EQ(list.ListTypeOf(9), kSourceTextListType);
    list.SetFilenameOf(9, u"text.txt");
    EXPECT_EQ(list.FilenameOf(9), u"text.txt");
    EXPECT_EQ(list.GridOfPage(2), windows[1]->grid.get());

    // An empty list: nothing is current and every look-up is neutral.
    TToolWindowList empty;
    // Even 0, the main screen's page, finds nothing here, because that entry is made by the set-up
    // and this list never had one.
    empty.SetCurrentPageTab(0);
    EXPECT_EQ(empty.CurrentGrid(), nullptr);
    EXPECT_EQ(empty.ListTypeOf(0), 25);
    EXPECT_EQ(empty.PageIndexOf(0), -2);
}

TEST_F(ToolWindowListTest, TheSetUpIsDoneOnce) {
    // A copy, not a reference, since the second call returns the list's own vector again and
    // comparing that with itself would prove nothing.
    const std::vector<int32_t> first = SetUpWindows();
    EXPECT_EQ(first, (std::vector<int32_t>{8, 3, 19}));
    // One build of the popup menu and tool bar for seven grids, its items routed to the handler.
    EXPECT_EQ(pages.popup_builds, 1);
    EXPECT_EQ(handled, (std::vector<int32_t>{19}));
    const int32_t count = list.Count();

    // The second call returns the stored numbers and registers, builds and shows nothing more.
    EXPECT_EQ(SetUpWindows(), first);
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(pages.popup_builds, 1);
    EXPECT_EQ(pages.pager_shown, 1);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(windows[i]->setups.size(), 1u) << i;

    // Cleared, the list is set up afresh.
    list.last_action = TQBPossibleActions::open_file;
    list.SetCurrentPageTab(1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CurrentGrid(), nullptr);
    EXPECT_EQ(list.last_action, TQBPossibleActions::idle);
    SetUpWindows();
    EXPECT_EQ(list.Count(), count);
}

TEST_F(ToolWindowListTest, EachGridIsSetUpForItsListType) {
    // The menu items and the pager width are read during the set-up, so they must all be in place
    // before SetUpWindows.
    SetMenuItemChecked(kToCentreCommand, true);
    SetMenuItemChecked(kPaddingCommand, true);
    SetMenuItemChecked(176, false); // typing mode: set categories
    SetMenuItemChecked(177, true);
    // Below the limit of six inches, which is 576 pixels at 96 an inch, so kinds 0 and 9 get the
    // full 500.
    pages.pager_width = 500;
    // Any value other than 0 will do: it lets the test see centring reset the displacement, and
    // further down see it left alone.
    windows[0]->grid->SetHorizontalConcDisplacement(7);
    SetUpWindows();

    // (list type, kind) -> row sizing, lines per row, least first column (96 pixels an inch).
    std::string dump;
    for (size_t i = 0; i < 7; ++i) {
        const TQBAdvStringGrid& g = *windows[i]->grid;
        // In "20:-/3/96" the grid of type 20 has no row sizing, three lines per row and a least
        // first column of 96 pixels.
        dump += std::to_string(g.CurrentListType()) + ":" + (g.RowSizingAllowed ? "rows" : "-") + "/" +
                std::to_string(g.PreferredLinesPerRow()) + "/" + std::to_string(g._MinimumColumn1Width) + " ";
        EXPECT_EQ(g.UnicodeTypeInEdit, &pages.combo);
        EXPECT_EQ(g.KeyPressMode(), TKeyPressMode::kpmCategories);
        ASSERT_EQ(windows[i]->setups.size(), 1u);
        const TGridWidgetSetUp& s = windows[i]->setups[0];
        EXPECT_TRUE(!s.disjoint_row_select && s.disjoint_cell_select && s.column_sizing);
        EXPECT_EQ(s.row_sizing, g.RowSizingAllowed);
        EXPECT_EQ(s.look, kResultGridLook);
        EXPECT_EQ(s.style, 5);
    }
    // Kinds 0 and 9: the pager's width, at most 6 inches; kind 2 two inches; kind 8 one and a
    // half; the others keep the grid's own least width.
    EXPECT_EQ(dump, "10:rows/1/500 5:-/1/192 12:-/1/144 14:-/1/500 13:-/1/96 20:-/3/96 17:-/1/96 ");
    EXPECT_EQ(windows[0]->grid->HorizontalConcDisplacement(), 0);
    // Padding is switched on in the menu for both grids but reaches only the concordance one.
    EXPECT_TRUE(windows[0]->grid->_PaddingSearchWord);
    EXPECT_FALSE(windows[1]->grid->_PaddingSearchWord);

    pages.pager_width = 2000;
    // A new list is needed because the first has done its set-up and would not do it again. The
    // width of 2000 is now over the limit, giving 6 x 96 = 576, and with centring off the
    // displacement of 7 survives.
    TToolWindowList wide;
    windows[0]->grid->SetHorizontalConcDisplacement(7);
    SetMenuItemChecked(kToCentreCommand, false);
    wide.SetUpResultWindows(pages, [](int32_t) {});
    EXPECT_EQ(windows[0]->grid->_MinimumColumn1Width, 576);
    EXPECT_EQ(windows[0]->grid->HorizontalConcDisplacement(), 7);
}

TEST_F(ToolWindowListTest, TheBarsFollowTheMenuAndWhetherAResultIsShown) {
    // The tool bar and status bar each follow their own menu item. The highlight needs both the
    // status bar and a result: the fourth case has data but no status bar, so nothing is
    // highlighted.
    const struct {
        bool toolbar_checked, status_checked, has_data;
        bool toolbar_shown, status_shown, panels_highlighted;
    } cases[] = {
        {true, true, true, true, true, true},       {true, true, false, false, true, false},
        {false, true, true, false, true, true},     {true, false, true, true, false, false},
        {false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SetMenuItemChecked(kMainToolbarCommand, c.toolbar_checked);
        SetMenuItemChecked(kStatusBarCommand, c.status_checked);
        list.SetHasData(c.has_data);
        // New for each case, so that panels_mode is back at -1 and a call made in an earlier case
        // cannot count.
        TFakePages bars;
        list.ShowBarsFromMenu(bars);
        EXPECT_EQ(bars.toolbar_visible, c.toolbar_shown);
        EXPECT_EQ(bars.status_visible, c.status_shown);
        // The help numbers are passed even when the bar is hidden.
        EXPECT_EQ(bars.toolbar_help, kToolbarHelpContext);
        EXPECT_EQ(bars.status_help, kStatusBarHelpContext);
        EXPECT_EQ(bars.panels_mode >= 0, c.status_shown);
        EXPECT_EQ(bars.panels_highlighted, c.panels_highlighted);
    }
}

TEST_F(ToolWindowListTest, StyleAndRefreshReachTheGridsOnly) {
    SetUpWindows();
    // One grid and the memo are showing. Only the grid may be refreshed, which rules out both
    // refreshing hidden grids and treating the memo as a grid.
    windows[1]->showing = true;
    windows[7]->showing = true;
    std::vector<int32_t> refreshes;
    for (size_t i = 0; i < 7; ++i)
        refreshes.push_back(windows[i]->grid->RefreshCount());
    list.SetAllGridsToStyle(3);
    list.TellAllGrids(0);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(windows[i]->style, 3) << i;
        EXPECT_EQ(windows[i]->grid->RefreshCount() - refreshes[i], i == 1 ? 1 : 0) << i;
    }
    EXPECT_EQ(windows[7]->style, -1);
    EXPECT_EQ(windows[8]->style, -1);
}

TEST_F(ToolWindowListTest, TheIdleReadsTheLastActionAfterTheMessagesAreProcessed) {
    int32_t yields = 0;
    SetYieldHook([&] {
        ++yields;
        list.last_action = TQBPossibleActions::do_sort; // a message handled in the yield
    });
    EXPECT_EQ(list.last_action, TQBPossibleActions::idle);
    // The action is idle before the call and changes only inside the yield, so true is possible
    // only if messages are processed first and the action read afterwards. Reading it first would
    // miss work that has just begun.
    EXPECT_TRUE(list.LastActionNotIdle());
    EXPECT_EQ(yields, 1);
    // The hook has to go before the next checks, or it would set do_sort again and the idle case
    // could never be seen. It also refers to local variables of this test.
    SetYieldHook({});
    list.last_action = TQBPossibleActions::idle;
    EXPECT_FALSE(list.LastActionNotIdle());
    list.last_action = TQBPossibleActions::open_file;
    EXPECT_TRUE(list.LastActionNotIdle());
    // Pins the number of this value, so that adding or moving an action before it is noticed.
    EXPECT_EQ(static_cast<int>(TQBPossibleActions::set_menu), 2);
}

TEST_F(ToolWindowListTest, ALemmaListLoadsWithProgress) {
    SetUpWindows(); // no list wanted yet
    const UnicodeString file = WriteLemmas("lemmas.txt", 5000, "");
    WantList(lmsLemmaList, file);
    TRecordingProgressSink* recorded = RecordProgress();

    ASSERT_TRUE(list.LoadLemmaMatchStopList(lmsLemmaList));
    EXPECT_TRUE(Global_stopLemmaMatchLoaded()[lmsLemmaList]);
    // The form on the last line, which shows that the file was read to its end.
    EXPECT_EQ(HeadOf(u"form4999"), u"head4999");
    EXPECT_EQ(list.DLLN_Lines(), 5000);
    EXPECT_EQ(pages.cursor, "+-");

    const auto longs = recorded->OfKind(TProgressKind::LongMessage);
    ASSERT_GE(longs.size(), 2u);
    EXPECT_EQ(longs.front().LongMessage, u"Loading " + file);
    EXPECT_EQ(longs.back().LongMessage, _QBListIsLoaded);
    std::vector<int32_t> percents;
    for (const auto& e : recorded->OfKind(TProgressKind::ThisPercent))
        percents.push_back(e.ThisPercent);
    // Every 1024 lines of 5000, then the end.
    EXPECT_EQ(percents, (std::vector<int32_t>{20, 40, 61, 81, 0}));
}

TEST_F(ToolWindowListTest, PercentagesOfAVeryLongListDoNotOverflow) {
    // An empty file counts as one line, which keeps the division for the percentage from dividing
    // by zero.
    list.SetNLines(0, u"empty.txt");
    EXPECT_EQ(list.DLLN_Lines(), 1);
    list.SetNLines(30'000'000, u"huge.txt");
    // The product is 2,500,000,000, above the 32-bit limit of 2,147,483,647. Worked out in a wider
    // type, 25 of 30 million is 83.3, cut to 83.
    list.ShowDLLProgress(25'000'000); // 25,000,000 x 100 does not fit 32 bits
    EXPECT_EQ(ProgressObject().Params().ThisPercent(), 83);
}

TEST_F(ToolWindowListTest, ACancelHalfWayLeavesTheOldList) {
    WantList(lmsLemmaList, WriteLemmas("old.txt", 3, "old"));
    ASSERT_TRUE(list.LoadLemmaMatchStopList(lmsLemmaList));
    WantList(lmsLemmaList, WriteLemmas("new.txt", 5000, "new"));
    // Recording starts after the old list is in, so the events counted below come from the second
    // load alone.
    TRecordingProgressSink* recorded = RecordProgress();
    // The user stops once the load is under way.
    SetYieldHook([recorded] {
        // Waits for the first percentage, which comes after 1024 lines, so the stop falls in the
        // middle of reading and not before it has begun.
        if (!recorded->OfKind(TProgressKind::ThisPercent).empty())
            SetPanicMode(2);
    });

    EXPECT_FALSE(list.LoadLemmaMatchStopList(lmsLemmaList));
    SetYieldHook({});
    EXPECT_EQ(recorded->OfKind(TProgressKind::ThisPercent).size(), 1u); // stopped after the first step
    EXPECT_EQ(HeadOf(u"oldform2"), u"oldhead2");
    // This word is on the first line of the new file and had been read before the stop. Not
    // finding it shows that nothing is put in force until the whole file is in.
    EXPECT_EQ(HeadOf(u"newform0"), u"(none)");
    // Still true, because the flag tells whether some list is in force, and the old one is.
    EXPECT_TRUE(Global_stopLemmaMatchLoaded()[lmsLemmaList]);
    EXPECT_EQ(ProgressObject().Params().LongMessage(), _QBListIsntLoaded);
    EXPECT_TRUE(fDialogs->Asked.empty()); // the user asked for the stop
}

TEST_F(ToolWindowListTest, AListThatCannotLoadIsReportedByNameAndKeepsTheOldOne) {
    WantList(lmsMatchList, WriteFile("old.txt", "alpha\nbeta\n"));
    ASSERT_TRUE(list.LoadLemmaMatchStopList(lmsMatchList));
    const UnicodeString missing = UTF8ToUnicode((fFolder.Path() / "no such list.txt").string());
    // A file that opens but holds no words is treated as a failure, just like one that does not
    // exist.
    const UnicodeString empty = WriteFile("empty.txt", "; only a comment\n");
    for (const UnicodeString& file : {missing, empty}) {
        // Cleared in each round, so that exactly one message is counted per file.
        fDialogs->Asked.clear();
        WantList(lmsMatchList, file);
        EXPECT_FALSE(list.LoadLemmaMatchStopList(lmsMatchList));
        ASSERT_EQ(fDialogs->Asked.size(), 1u);
        EXPECT_NE(fDialogs->Asked[0].Request.Text.find(file), UnicodeString::npos)
            << UnicodeToUTF8(fDialogs->Asked[0].Request.Text);
        EXPECT_TRUE(FoundInTheList(kToolConcordance, u"beta", true, lmsMatchList));
        EXPECT_TRUE(Global_stopLemmaMatchLoaded()[lmsMatchList]);
    }
    // No file name at all: not loaded, nothing to report.
    fDialogs->Asked.clear();
    WantList(lmsStopList, u"");
    EXPECT_FALSE(list.LoadLemmaMatchStopList(lmsStopList));
    EXPECT_FALSE(Global_stopLemmaMatchLoaded()[lmsStopList]);
    EXPECT_TRUE(fDialogs->Asked.empty());
    // No kind of list has the number 7, so the call is refused before anything is loaded.
    EXPECT_FALSE(list.LoadLemmaMatchStopList(7));
}

TEST_F(ToolWindowListTest, TheSetUpLoadsTheWantedListsAndUnloadsTheOthers) {
    // List 1 loaded but no longer wanted; list 2 wanted with its file; list 3 wanted but its file
    // is gone; list 0 not wanted.
    WantList(lmsMatchList, WriteFile("match.txt", "alpha\n"));
    // Loaded for real first; otherwise finding it gone after the set-up would say nothing about
    // unloading.
    ASSERT_TRUE(list.LoadLemmaMatchStopList(lmsMatchList));
    WantList(lmsMatchList, WriteFile("match.txt", "alpha\n"), false);
    WantList(lmsStopList, WriteFile("stop.txt", "the\nof\n"));
    // The same kind of file that LoadLemmaMatchStopList reports when called directly; the set-up
    // passes over it in silence and leaves the flag false.
    WantList(lmsSecondStopList, UTF8ToUnicode((fFolder.Path() / "gone.txt").string()));

    SetUpWindows();
    const auto& loaded = Global_stopLemmaMatchLoaded();
    EXPECT_FALSE(loaded[lmsLemmaList]);
    EXPECT_FALSE(loaded[lmsMatchList]);
    // Checks the words as well as the flag, since clearing the flag alone would leave the old list
    // answering look-ups.
    EXPECT_FALSE(FoundInTheList(kToolConcordance, u"alpha", true, lmsMatchList));
    EXPECT_TRUE(loaded[lmsStopList]);
    EXPECT_TRUE(FoundInTheList(kToolConcordance, u"of", true, lmsStopList));
    EXPECT_FALSE(loaded[lmsSecondStopList]);
    EXPECT_TRUE(fDialogs->Asked.empty()); // the missing file is not reported at start-up
}

} // namespace
} // namespace phrasel
