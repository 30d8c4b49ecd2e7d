// The main window's plain state: the first idle moment's decisions as a table, what it then does
// and logs, the later idle moments by last action, the missing derived lists of a page change, and
// the controller's lock file.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "shell/main_window_state.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

// One row of the decision table: a label, three inputs, then the expected action, file and asker.
// The asker is compared only for kOtherToolRequest, so kNoToolWanted in the other rows is a filler
// that no check reads.
struct TIdleCase {
    const char* name;
    std::vector<UnicodeString> parameters;
    bool retrieve_last_file;
    UnicodeString last_file;
    TStartAction action;
    UnicodeString file;
    TToolType asker;
};

TEST(IdleAtStartTest, DecidesFromTheCommandLine) {
    // The third name holds a space: the row that passes "/data/two" and "words.cnc" finds it only
    // if the parameters are joined again with one space between them.
    const std::set<UnicodeString> existing = {u"/data/last.cnc", u"/data/result.cnc", u"/data/two words.cnc"};
    // Stands in for the disk, so the rows need no real files.
    const auto exists = [&](UnicodeStringView name) { return existing.count(UnicodeString(name)) > 0; };
    // Pairs of rows show what wins over what. "keywords" followed by an existing file is still a
    // request, with asker 2; "/F" before a file leaves just the file's name; a named file that is
    // missing does not fall back on the last file, although that is wanted; and an empty first
    // parameter hides the second one.
    const TIdleCase cases[] = {
        {"no arguments", {}, false, u"/data/last.cnc", TStartAction::kNothing, u"", kNoToolWanted},
        {"no arguments, last file wanted", {}, true, u"/data/last.cnc", TStartAction::kOpenLastFile,
         u"/data/last.cnc", kNoToolWanted},
        {"last file wanted but gone", {}, true, u"/data/gone.cnc", TStartAction::kNothing, u"", kNoToolWanted},
        {"an empty first parameter is none", {u"", u"/data/result.cnc"}, true, u"/data/last.cnc",
         TStartAction::kOpenLastFile, u"/data/last.cnc", kNoToolWanted},
        {"a result file", {u"/data/result.cnc"}, true, u"/data/last.cnc", TStartAction::kOpenNamedFile,
         u"/data/result.cnc", kNoToolWanted},
        {"a name in two parameters", {u"/data/two", u"words.cnc"}, false, u"", TStartAction::kOpenNamedFile,
         u"/data/two words.cnc", kNoToolWanted},
        {"a wrong file", {u"/data/missing.cnc"}, true, u"/data/last.cnc", TStartAction::kNothing, u"",
         kNoToolWanted},
        {"a request of the word-list tool", {u"wordlist"}, false, u"", TStartAction::kOtherToolRequest, u"", 0},
        {"a request of the key-words tool", {u"keywords", u"/data/result.cnc"}, false, u"",
         TStartAction::kOtherToolRequest, u"", 2},
        {"this tool with switch F", {u"phrasel", u"/F"}, false, u"", TStartAction::kHandedSearchWord, u"",
         kNoToolWanted},
        {"this tool without a switch", {u"phrasel"}, true, u"/data/last.cnc", TStartAction::kNothing, u"",
         kNoToolWanted},
        {"switch F without this tool's name", {u"/F", u"/data/result.cnc"}, false, u"",
         TStartAction::kOpenNamedFile, u"/data/result.cnc", kNoToolWanted},
    };
    for (const TIdleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TStartDecision d = DecideIdleAtStart(c.parameters, c.retrieve_last_file, c.last_file, exists);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.file, c.file);
        if (c.action == TStartAction::kOtherToolRequest) {
            EXPECT_EQ(d.asker, c.asker);
        }
    }
}

// Records what the idle handler asked the window to do.
struct TRecordedIdle {
    // One text per call, with its argument and in call order, so comparing the whole vector checks
    // the order, the arguments and the absence of further calls at once.
    std::vector<std::string> calls;
    // Looked up when ReadRequest runs, not when Port() builds it, so a test may also change it
    // after taking the port.
    bool request_readable = true;
    // The functions capture this, so the recorder has to stay alive and in place while the port is
    // in use. Calls would still go to the original if the recorder were copied.
    TIdlePort Port() {
        TIdlePort p;
        p.OpenLastFile = [this](UnicodeStringView f) {
            calls.push_back("open last " + UnicodeToUTF8(f));
            return true;
        };
        // The call is noted before the answer is given, so a request that cannot be read still
        // leaves its "read request" entry.
        p.ReadRequest = [this](TToolType asker) {
            calls.push_back("read request " + std::to_string(asker));
            return request_readable;
        };
        p.OpenNamedFile = [this](UnicodeStringView f) { calls.push_back("open " + UnicodeToUTF8(f)); };
        p.ConcordanceOfHandedOverWord = [this] { calls.push_back("handed-over word"); };
        p.SettingsChanged = [this](int32_t code) { calls.push_back("settings " + std::to_string(code)); };
        p.RunRequest = [this] { calls.push_back("run request"); };
        p.RefreshToolState = [this](bool after) { calls.push_back(after ? "refresh new" : "refresh"); };
        p.ShowConvertedToUnicode = [this](int32_t n) { calls.push_back("converted " + std::to_string(n)); };
        p.SetUpDialogsForOpenedListType = [this] { calls.push_back("dialogs"); };
        return p;
    }
};

// Reads whichever file LogFilename() names at that moment, so it has to run before the name is
// reset. A file that cannot be opened gives an empty text, and a search in it then fails the test
// without an exception.
std::string LogText() {
    std::ifstream in(PathFromUnicode(LogFilename()), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The decision's own call comes first, then the settings with -1, then either the refresh or the
// run, not both. After an unreadable request the settings call is still made, but neither of the
// two follows and the result is false.
TEST(IdleAtStartTest, CarriesOutTheDecisionThenTheSettingsThenTheRefreshOrTheRun) {
    TToolWindowList windows;
    struct TRunCase {
        const char* name;
        std::vector<UnicodeString> parameters;
        bool request_readable;
        std::vector<std::string> calls;
        bool ok;
    };
    const TRunCase cases[] = {
        {"nothing to do", {}, true, {"settings -1", "refresh new"}, true},
        {"a request", {u"wordlist"}, true, {"read request 0", "settings -1", "run request"}, true},
        {"an unreadable request", {u"wordlist"}, false, {"read request 0", "settings -1"}, false},
        {"switch F", {u"phrasel", u"/F"}, true, {"handed-over word", "settings -1", "refresh new"}, true},
    };
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordedIdle recorded;
        recorded.request_readable = c.request_readable;
        TMainWindowIdle idle;
        // True until IdleAtStart has run once. The check after the run expects false in the
        // unreadable row too: a start that failed still counts as the start.
        EXPECT_TRUE(idle.AtStart());
        // No file exists for this decision and the last file is not wanted, so only a tool name or
        // the switch can lead to an action.
        const TStartDecision d = DecideIdleAtStart(c.parameters, false, u"", [](UnicodeStringView) { return false; });
        EXPECT_EQ(idle.IdleAtStart(d, recorded.Port()), c.ok);
        EXPECT_EQ(recorded.calls, c.calls);
        EXPECT_FALSE(idle.AtStart());
    }
}

TEST(IdleAtStartTest, AnUnreadableRequestIsLogged) {
    const fs::path log = PathFromUnicode(TempFolder()) / "idle-test.log";
    std::error_code ec;
    // A log left by an earlier run could already hold the text searched for below. The form with
    // an error code keeps a failed removal from throwing.
    fs::remove(log, ec);
    SetLogFilename(UnicodeFromPath(log));
    SetLoggingOn(true);
    TRecordedIdle recorded;
    recorded.request_readable = false;
    TMainWindowIdle idle;
    idle.IdleAtStart(DecideIdleAtStart({u"wordlist"}, false, u"", [](UnicodeStringView) { return false; }),
                     recorded.Port());
    SetLoggingOn(false);
    EXPECT_NE(LogText().find("IdleAtStart not OK!"), std::string::npos);
    // The name outlives this test, so it is reset, but only after LogText() has looked it up.
    SetLogFilename(u"");
}

TEST(IdleSteadyTest, ActsOnTheLastActionAndResetsIt) {
    struct TSteadyCase {
        TQBPossibleActions last;
        int32_t converted;
        std::vector<std::string> calls;
        TQBPossibleActions after;
    };
    // The converted count is reported after make_conc when it is above zero: 3 gives "converted
    // 3", while 2 after make_wordlist or idle gives nothing. The make_wordlist row is also the one
    // whose action is left standing.
    const TSteadyCase cases[] = {
        {TQBPossibleActions::make_conc, 0, {}, TQBPossibleActions::idle},
        {TQBPossibleActions::make_conc, 3, {"converted 3"}, TQBPossibleActions::idle},
        {TQBPossibleActions::open_file, 0, {"dialogs"}, TQBPossibleActions::idle},
        {TQBPossibleActions::do_sort, 0, {}, TQBPossibleActions::idle},
        {TQBPossibleActions::set_menu, 0, {}, TQBPossibleActions::idle},
        {TQBPossibleActions::make_wordlist, 2, {}, TQBPossibleActions::make_wordlist},
        {TQBPossibleActions::idle, 2, {}, TQBPossibleActions::idle},
    };
    for (const TSteadyCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.last));
        TToolWindowList windows;
        windows.last_action = c.last;
        TRecordedIdle recorded;
        TMainWindowIdle idle;
        // The first moment is the start; only the second is steady.
        idle.Idle({}, windows, c.converted, recorded.Port());
        // The start's own calls are dropped and the action is set again, so the second call is
        // judged alone, whatever the first did with the action.
        recorded.calls.clear();
        windows.last_action = c.last;
        idle.Idle({}, windows, c.converted, recorded.Port());
        EXPECT_EQ(recorded.calls, c.calls);
        EXPECT_EQ(windows.last_action, c.after);
        // Acted on once: the next idle moment does nothing more.
        recorded.calls.clear();
        idle.Idle({}, windows, c.converted, recorded.Port());
        // The make_wordlist row keeps its action, so the third call is checked only for the rows
        // that went back to idle.
        if (c.after == TQBPossibleActions::idle) {
            EXPECT_TRUE(recorded.calls.empty());
        }
    }
}

TEST(PageChangeTest, ComputesEachMissingListOnceInOrder) {
    // The plot counts as done beforehand, so it must be absent from the order and from the count
    // of four.
    std::set<TDerivedList> computed = {TDerivedList::kPlot};
    std::vector<TDerivedList> order;
    TDerivedListsPort port;
    port.Computed = [&](TDerivedList l) { return computed.count(l) > 0; };
    // Marking the list as computed is what Computed reports on the next call. Without the insert
    // the second visit to page 13 would compute the same four lists again.
    port.Compute = [&](TDerivedList l) {
        order.push_back(l);
        computed.insert(l);
    };
    EXPECT_EQ(ComputeMissingLists(10, port), 0) << "the concordance page needs none";
    EXPECT_EQ(ComputeMissingLists(17, port), 0) << "nor the file list";
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(ComputeMissingLists(13, port), 4);
    EXPECT_EQ(order, (std::vector<TDerivedList>{TDerivedList::kCollocates, TDerivedList::kPatterns,
                                                TDerivedList::kClusters, TDerivedList::kTimeline}));
    for (TListType page : {5, 12, 14, 20, 13})
        EXPECT_EQ(ComputeMissingLists(page, port), 0) << page;
    EXPECT_EQ(order.size(), 4u);
}

TEST(LineColumnTest, WidenedToTwoFifthsOfTheViewOnly) {
    struct TCase {
        int32_t own, view, shown;
    };
    // The wanted width is the larger of the column's own and two fifths of the view: 1000 * 2 / 5
    // = 400 replaces 190, but 560 stays. A view of 0 leaves 190 alone, and 400 against 400 tests
    // the point where both agree.
    for (const TCase& c : {TCase{190, 1000, 400}, TCase{560, 1000, 560}, TCase{190, 0, 190}, TCase{400, 1000, 400}})
        EXPECT_EQ(ShownLineColumnWidth(c.own, c.view), c.shown) << c.own << " in " << c.view;
}

TEST(ControllerLockTest, HeldOnlyWhileAHolderHasIt) {
    const UnicodeString lock = ControllerLockFilename();
    ASSERT_FALSE(lock.empty());
    std::error_code ec;
    fs::remove(PathFromUnicode(lock), ec);
    EXPECT_FALSE(ControllerLockHeld(lock)) << "no file: no controller";
    {
        // The holder lives only in this block. Its destructor gives up the lock at the closing
        // brace, which the last check of the test relies on.
        TLockFileHolder holder(lock);
        ASSERT_TRUE(holder.Held());
        EXPECT_TRUE(ControllerLockHeld(lock));
        struct stat st {};
        ASSERT_EQ(::stat(PathFromUnicode(lock).c_str(), &st), 0);
        // The mask drops the file-type bits; what remains must be read and write for the owner and
        // nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Both holders are in one process, so the lock has to conflict between two objects of the
        // same process. A classic POSIX record lock alone would not do that, since a process never
        // conflicts with its own.
        TLockFileHolder second(lock);
        EXPECT_FALSE(second.Held()) << "one holder at a time";
    }
    EXPECT_FALSE(ControllerLockHeld(lock)) << "the file left behind is not a running controller";
}

TEST(ControllerLockTest, ALinkInPlaceOfTheLockIsNoController) {
    const fs::path folder = PathFromUnicode(TempFolder());
    const fs::path target = folder / "lock-target";
    const fs::path link = folder / "lock-link";
    std::error_code ec;
    // create_symlink throws when the name already exists, so a link left by a run that broke off
    // is removed first.
    fs::remove(link, ec);
    std::ofstream(target).put('x');
    fs::create_symlink(target, link);
    // The target is really locked, so a check that followed the link would answer true. The false
    // expected next shows that the link itself is turned down.
    TLockFileHolder other(UnicodeFromPath(target));
    ASSERT_TRUE(other.Held());
    EXPECT_FALSE(ControllerLockHeld(UnicodeFromPath(link)));
    TLockFileHolder through_link(UnicodeFromPath(link));
    EXPECT_FALSE(through_link.Held());
    fs::remove(link, ec);
    fs::remove(target, ec);
}

} // namespace
} // namespace phrasel::testing_support
