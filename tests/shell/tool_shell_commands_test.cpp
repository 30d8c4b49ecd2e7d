// Tests of the tool-shell routines: check marks before actions, the settings commands, the help
// table, match-list readiness and the find in a text view.

#include "shell/tool_shell_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

// Runs the tool shell's commands against a port of callbacks, with scripted dialogs in place of
// real ones. HandleToolShellCommand takes a command number and returns whether it was handled; its
// effects show up in fPosted, fRan and the questions recorded by fDialogs. Menu marks, the closing
// flag and the kept search text live outside the fixture, so tests that use the marks or the flag
// set them to a known value first. The tests without the fixture cover routines that take all they
// need as arguments: the help table, match-list readiness, text search, saving notes and the
// display of a document.
class ToolShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto service = std::make_unique<TScriptedDialogService>();
        // The plain pointer is taken before the service is handed over, so that tests can script
        // answers and read the questions. It must not be used after TearDown resets the dialogs.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        fPort.DocumentOpen = [] { return true; };
        fPort.HasCurrentGrid = [] { return true; };
        // The code is recorded even when fControllerRuns is false, so fPosted shows what was
        // tried, not what arrived.
        fPort.PostToController = [this](uint16_t code) {
            fPosted.push_back(code);
            return fControllerRuns;
        };
        fPort.SendMainWindowToBack = [this] { fRan.push_back("to back"); };
        fPort.OpenSettingsFolder = [this] { fRan.push_back("settings folder"); };
    }
    void TearDown() override { ResetDialogsForTests(); }

    TScriptedDialogService* fDialogs = nullptr;
    TToolShellPort fPort;
    bool fControllerRuns = true;
    std::vector<uint16_t> fPosted;
    std::vector<std::string> fRan;
};

TEST_F(ToolShellTest, ACheckableCommandFlipsItsMarkBeforeItsActionReadsIt) {
    std::vector<bool> seen;
    fPort.SetRuler = [&](bool on) { seen.push_back(on); };
    // Starts from a known mark. The first call then turns it on and the second off, so the action
    // sees true, false; an action run before the flip would see false, true.
    SetMenuItemChecked(46, false);
    EXPECT_TRUE(HandleToolShellCommand(46, fPort));
    EXPECT_TRUE(HandleToolShellCommand(46, fPort));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(GetMenuItemChecked(46));
}

TEST_F(ToolShellTest, SettingsCommandsGoToTheControllerOrSayWhereTheSettingLives) {
    const std::vector<std::pair<int32_t, uint16_t>> codes = {
        {60, 1260}, {61, 1130}, {62, 1230}, {63, 1600}, {64, 1790},
        {65, 1460}, {66, 66},   {69, 1240}, {71, 4440}, {72, 72}};
    for (auto [command, code] : codes) {
        fPosted.clear();
        EXPECT_TRUE(HandleToolShellCommand(command, fPort));
        EXPECT_EQ(fPosted, std::vector<uint16_t>{code}) << command;
    }
    // While the controller takes the code, the user is shown nothing.
    EXPECT_TRUE(fDialogs->Asked.empty());

    // No controller: the user is told plainly and the folder opens.
    fControllerRuns = false;
    fRan.clear();
    EXPECT_TRUE(HandleToolShellCommand(61, fPort));
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    // The message has to name the settings file, so that the user can find the setting by hand.
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(u"~/.config/phrasel/settings.ini"), UnicodeString::npos);
    EXPECT_EQ(fRan, std::vector<std::string>{"settings folder"});

    // A dialog of our own wins over both.
    fPort.OwnSettingsDialog = [](int32_t command) { return command == 71; };
    // The controller is still switched off here, but an attempt to reach it would be recorded all
    // the same, so an empty list proves that the own dialog came first.
    fPosted.clear();
    EXPECT_TRUE(HandleToolShellCommand(71, fPort));
    EXPECT_TRUE(fPosted.empty());
}

TEST_F(ToolShellTest, HelpAboutAndTilingAndCommandsLeftToOthers) {
    int32_t help = 0;
    fPort.OpenHelp = [&](int32_t context) { help = context; };
    EXPECT_TRUE(HandleToolShellCommand(144, fPort));
    // The same topic as the help table gives for tool 1.
    EXPECT_EQ(help, 1910);
    EXPECT_TRUE(HandleToolShellCommand(145, fPort));
    EXPECT_TRUE(HandleToolShellCommand(110, fPort));
    EXPECT_TRUE(HandleToolShellCommand(111, fPort));
    // Command 145 is posted as 951, while 110 and 111 keep their numbers. Help, command 144, posts
    // nothing.
    EXPECT_EQ(fPosted, (std::vector<uint16_t>{951, 110, 111}));
    // Find without a source-text view, and commands no shell routine has.
    EXPECT_FALSE(HandleToolShellCommand(16, fPort));
    // False tells the caller that the command is still to be handled elsewhere.
    EXPECT_FALSE(HandleToolShellCommand(10, fPort));
    EXPECT_FALSE(HandleToolShellCommand(2, fPort));
}

TEST(HelpTableTest, EveryToolHasItsTopic) {
    // Tool 3, the two highest numbers and -1 share topic 1000, so a number that is no tool still
    // opens a page.
    const std::vector<std::pair<TToolType, int32_t>> rows = {
        {0, 2700}, {1, 1910}, {2, 2190}, {3, 1000}, {5, 2480}, {6, 5170}, {10, 4510}, {11, 2570},
        {12, 4390}, {13, 5410}, {14, 4200}, {15, 4150}, {17, 5010}, {18, 5150}, {21, 1000},
        {22, 1000}, {-1, 1000}};
    for (auto [tool, context] : rows)
        EXPECT_EQ(HelpContextOfTool(tool), context) << tool;
}

TEST(MatchListReadyTest, ByBasisActionAndLoadedList) {
    using M = TMatchListProblem;
    struct Case {
        // In the rows the values stand for the basis, the action (4 when none is chosen), whether
        // the template is empty, whether the list is loaded and whether it is wanted.
        TMatchListState state;
        // What the load callback answers when it is called.
        bool loads;
        M problem;
        bool load_called;
    };
    // Loading is tried just for basis 0 with a list not yet loaded. A successful load does not
    // settle the matter: the third row loads its list, but the list is not wanted, so the result
    // is Quiet all the same. Quiet means not ready, with no box shown.
    const std::vector<Case> cases = {
        // Basis 1 with a template and an action: ready.
        {{1, 0, false, false, false}, false, M::None, false},
        // Basis 0 with the list loaded and wanted: ready.
        {{0, 0, true, true, true}, false, M::None, false},
        // Basis 0, not loaded: loaded now and then judged as a loaded list, or the box.
        {{0, 0, true, false, true}, true, M::None, true},
        {{0, 0, true, false, false}, true, M::Quiet, true},
        {{0, 0, true, false, true}, false, M::NoMatchList, true},
        // Loaded but no action chosen.
        {{0, 4, true, true, false}, false, M::NoMatchListAction, false},
        // Loaded with an action but not wanted: false without a box.
        {{0, 0, true, true, false}, false, M::Quiet, false},
        // Basis 1 with an empty template.
        {{1, 0, true, true, true}, false, M::NoMatchTemplate, false},
        // Basis 1 with a template but no action.
        {{1, 4, false, false, false}, false, M::Quiet, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        bool called = false;
        // Notes the call as well as answering it, since a needless load would not change the
        // result and would go unseen.
        const M got = MatchListProblem(cases[i].state, [&] {
            called = true;
            return cases[i].loads;
        });
        EXPECT_EQ(got, cases[i].problem) << i;
        EXPECT_EQ(called, cases[i].load_called) << i;
    }
}

TEST(FindInTextTest, SearchesAfterTheSelectionAndStartsAgainAtTheTop) {
    const UnicodeString text = u"the cat saw the dog";
    struct Case {
        TTextSelection selection;
        UnicodeString what;
        std::optional<int32_t> found;
    };
    // The search starts at start plus length. From {12, 3} that is 15, and with no match after it
    // the result is empty: it does not go round. It goes back to the top only when the starting
    // point is at or past the end of the 19 characters, as with {19, 0} and {40, 5}.
    const std::vector<Case> cases = {
        {{0, 0}, u"the", 0},
        {{0, 3}, u"the", 12},   // just after the selected match
        {{12, 3}, u"the", std::nullopt},
        {{19, 0}, u"the", 0},   // at the end: from the top again
        {{40, 5}, u"cat", 4},   // past the end
        {{18, 0}, u"g", 18},    // the last character is still searched
        {{0, 0}, u"The", std::nullopt}, // case-sensitive
        {{0, 0}, u"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = FindNextInText(text, c.selection, c.what);
        // Both must agree on whether there is a match before either value is read.
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.selection.start;
        if (got) {
            EXPECT_EQ(got->start, *c.found);
            EXPECT_EQ(got->length, static_cast<int32_t>(c.what.size()));
        }
    }
    // The text sought is longer than the text searched, which must give no match and not a read
    // past the end.
    EXPECT_FALSE(FindNextInText(u"ab", {0, 0}, u"abc"));
}

TEST_F(ToolShellTest, FindAsksOnceAndFindAgainReusesTheText) {
    fDialogs->ValueAnswers.push_back({true, u"dog"});
    auto first = FindInTextControl(u"dog and dog", {0, 0}, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(GetTempWideString(), u"dog");
    // The first match covers 0 to 2, so the search goes on from 3 and finds the second word at 8.
    // The text comes from the kept string, which is why the number of questions stays at 1.
    auto again = FindInTextControl(u"dog and dog", *first, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->start, 8);
    EXPECT_EQ(fDialogs->Asked.size(), 1u);
    // Cancelled: nothing found and the kept text stays.
    fDialogs->ValueAnswers.push_back({false, u""});
    EXPECT_FALSE(FindInTextControl(u"dog", {0, 0}, false));
    // The cancelled dialog handed back an empty text, which must not replace the kept one.
    EXPECT_EQ(GetTempWideString(), u"dog");
}

TEST(SaveNotesAsTextTest, AsksForANameOnlyWhenNeededAndReportsAFailedWrite) {
    testing_support::TTempFolder temp;
    const std::filesystem::path folder = temp.Path();
    const UnicodeString target = UnicodeFromPath(folder / "notes.txt");
    const std::vector<UnicodeString> lines = {u"first note", u"caf\u00e9"};
    int asked = 0;
    // Plays the file dialog: it puts the chosen name into its argument and returns true for OK.
    auto ask = [&](UnicodeString& name) {
        ++asked;
        name = target;
        return true;
    };
    UnicodeString name;
    // The name is empty, so the question is asked, and the answer is handed back through the same
    // variable for the next save.
    ASSERT_TRUE(SaveNotesAsText(name, lines, ask));
    EXPECT_EQ(name, target);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes));
    // UTF-8 without a mark, with a line feed after each line, the last one included.
    EXPECT_EQ(bytes, "first note\ncaf\xc3\xa9\n");
    // The file exists now: no second question.
    ASSERT_TRUE(SaveNotesAsText(name, lines, ask));
    EXPECT_EQ(asked, 1);
    // Cancelled: nothing saved and the name kept.
    UnicodeString none;
    EXPECT_FALSE(SaveNotesAsText(none, lines, [](UnicodeString&) { return false; }));
    EXPECT_TRUE(none.empty());
    // A folder that does not exist cannot be written.
    UnicodeString bad = UnicodeFromPath(folder / "missing" / "notes.txt");
    // The name is not empty here, but it leads into a folder that does not exist, and so does the
    // name the callback gives. The save must return false rather than report success.
    EXPECT_FALSE(SaveNotesAsText(bad, lines, [&](UnicodeString& n) {
        n = UnicodeFromPath(folder / "missing" / "notes.txt");
        return true;
    }));
}

TEST(ShowDataStateTest, NoDocumentClearsThePagesAndADocumentPicksThePopupOfThePage) {
    TToolWindowList list;
    list.Add(std::make_unique<TToolWindowHolder>(u"main", nullptr, tw_mainscreen, 0));
    list.Add(std::make_unique<TToolWindowHolder>(u"notes", nullptr, tw_Memo, 2));
    list.SetFilenameOf(0, u"/a/main.cnc");
    list.SetFilenameOf(1, u"/a/notes.txt");
    std::vector<std::string> ran;
    std::vector<TWindowPopup> popups;
    TDataStatePort port;
    port.SetPopup = [&](TWindowPopup p) { popups.push_back(p); };
    port.PostToController = [&](uint16_t code) {
        ran.push_back("post " + std::to_string(code));
        return true;
    };
    port.ShowPager = [&](bool on) { ran.push_back(on ? "pager" : "no pager"); };

    // Set beforehand, so that the checks can tell a call that leaves the flag alone from one that
    // clears it.
    ToolClosingFlag() = true;
    ShowDataState(list, false, 0, port);
    EXPECT_FALSE(list.HasData());
    EXPECT_TRUE(ToolClosingFlag()); // still closing: nothing was shown
    EXPECT_EQ(list.FilenameOf(0), u"");
    EXPECT_EQ(list.FilenameOf(1), u"");
    // Without a document the pager is hidden first and then code 4600 is posted.
    EXPECT_EQ(ran, (std::vector<std::string>{"no pager", "post 4600"}));

    // Only ran is emptied. The popups keep the LastFile entry of the call without a document, so
    // the list checked below has four entries for four calls.
    ran.clear();
    ShowDataState(list, true, kNotesMemoTag, port);
    ShowDataState(list, true, kSourceTextListType, port);
    // A page that is neither the notes nor the source text gets the ContextHelp popup.
    ShowDataState(list, true, 5, port);
    EXPECT_TRUE(list.HasData());
    EXPECT_FALSE(ToolClosingFlag());
    EXPECT_EQ(popups, (std::vector<TWindowPopup>{TWindowPopup::LastFile, TWindowPopup::Notes,
                                                 TWindowPopup::SourceText, TWindowPopup::ContextHelp}));
    // With a document the pager is shown at each call and nothing is posted to the controller.
    EXPECT_EQ(ran, (std::vector<std::string>{"pager", "pager", "pager"}));
}

TEST_F(ToolShellTest, CloseSetsTheClosingFlagBeforeTheCloseRoutine) {
    ToolClosingFlag() = false;
    bool closing_seen = false;
    // Reads the flag at the moment the close routine runs. If the flag were set afterwards, this
    // would record false even though the flag ended up true.
    fPort.CloseCurrentDocument = [&] { closing_seen = ToolClosingFlag(); };
    EXPECT_TRUE(HandleToolShellCommand(26, fPort));
    EXPECT_TRUE(closing_seen);
    // The flag is shared by the whole program, so it is put back for the tests that follow.
    ToolClosingFlag() = false;
}

} // namespace
} // namespace phrasel
