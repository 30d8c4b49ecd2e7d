// Tests of the tool's side of the controller link: posts and their announcements, the relays,
// registering the main window, starting the controller and the waits, tag-opening marks and
// the context labels.

#include "shell/controller_link.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/messages.h"
#include "tests/shell/link_fixture.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing_support::SlurpFile;
using testing_support::SpitFile;
using testing_support::TTempFolder;

// These tests check what the tool sends to a controller window, how it starts the controller and
// waits for it, and how it quotes tag marks and names context choices. Posts go to a recording
// link supplied by the base fixture, so a test reads back target, message and order from
// fLink->Posted. A post goes out only when the shell window is known and a different main window
// is registered. The start tests replace process launch and time with a fake starter, while the
// link's OnPoll hook plays the controller by making its window known during a wait.
class ControllerLinkTest : public testing_support::TLinkTest {};

TEST_F(ControllerLinkTest, NothingIsPostedWithoutAController) {
    RegisterMainWindow(1000);
    EXPECT_FALSE(PostToController(tc_file_saved_or_opened));
    EXPECT_FALSE(PostToControllerWithValue(tc_language_settings, 3));
    EXPECT_TRUE(fLink->Posted.empty()); // not even the announcement
}

TEST_F(ControllerLinkTest, NothingIsPostedToTheOwnWindowOrWithoutOne) {
    SetShellWnd(1000);
    RegisterMainWindow(1000); // this tool is the controller
    EXPECT_FALSE(PostToController(tc_file_open));
    // Clears the main window registered above. If 1000 were still registered, the shell window
    // 4000 would be a different window and the next post would go out.
    ResetControllerLinkForTests();
    SetShellWnd(4000); // a controller, but no own main window yet
    EXPECT_FALSE(PostToController(tc_file_open));
    EXPECT_TRUE(fLink->Posted.empty());
}

TEST_F(ControllerLinkTest, EveryPostFollowsAnAnnouncementToTheSameWindow) {
    ConnectController(4000, 1000);
    EXPECT_TRUE(PostToController(tc_file_open));
    EXPECT_TRUE(PostToControllerWithValue(tc_language_settings, 3));
    FileStateChanged(false);
    ChildWindowActivated(PackCodeWord(9, tc_about), 555);

    // Four calls give four pairs of announcement and payload, hence eight entries. The check is
    // fatal because the lines below index up to entry 7.
    ASSERT_EQ(fLink->Posted.size(), 8u);
    // Even entries are announcements and odd ones payloads, so a step of two visits each pair
    // once.
    for (size_t i = 0; i < fLink->Posted.size(); i += 2) {
        const auto& announce = fLink->Posted[i];
        EXPECT_EQ(announce.to, 4000u);
        EXPECT_EQ(announce.message.message, WM_TOOL_WINDOW_ANNOUNCE);
        EXPECT_EQ(announce.message.wparam, 1u);
        EXPECT_EQ(announce.message.lparam, 1000u);
        EXPECT_EQ(fLink->Posted[i + 1].to, 4000u);
    }
    const auto& open = fLink->Posted[1].message;
    EXPECT_EQ(open.message, WM_TOOL_CODE);
    // Written as a literal so that the packed layout itself is pinned: tool number 1 in the high
    // 16 bits, the code 0x11F9 in the low 16 bits.
    EXPECT_EQ(open.wparam, 0x000111F9u);
    EXPECT_EQ(open.lparam, 1000u);
    EXPECT_FALSE(open.progress);
    const auto& value = fLink->Posted[3].message;
    EXPECT_EQ(value.message, WM_TOOL_CODE_VALUE);
    EXPECT_EQ(value.wparam, PackCodeWord(1, tc_language_settings));
    // A post with a value uses lparam for that value, where the plain post above carries the own
    // window. The receiver can then learn the sender's window only from the announcement before
    // it.
    EXPECT_EQ(value.lparam, 3u);
    EXPECT_EQ(fLink->Posted[5].message.wparam, PackCodeWord(1, tc_no_file_open));
    // The relay posts the low 16 bits of the child's code under this tool's number.
    EXPECT_EQ(fLink->Posted[7].message.wparam, PackCodeWord(1, tc_about));
    EXPECT_EQ(GetActiveMainToolWindow(1), 1000u);
    // The child is recorded under tool 1, this tool's own number, although the code passed in was
    // packed with 9.
    EXPECT_EQ(GetActiveChildToolWindow(1), 555u);
}

TEST_F(ControllerLinkTest, ProgressCodesCarryTheRecordHandedToTheSettings) {
    ConnectController();
    tProgressParams params;
    params.SetThisPercent(37);
    params.SetLongMessage(u"Concordancing texts");
    // The record has to be handed over before the post, because the post call itself takes only
    // the code.
    SetProgressParams(params);
    ASSERT_TRUE(PostToController(tc_progress_this_percent));
    // The announcement is posted first, so the progress message is the last entry.
    const auto& posted = fLink->Posted.back().message;
    ASSERT_TRUE(posted.progress);
    EXPECT_EQ(posted.progress->ThisPercent(), 37);
    EXPECT_EQ(posted.progress->LongMessage(), u"Concordancing texts");
}

TEST_F(ControllerLinkTest, RegisteringAndUnregisteringTheMainWindow) {
    TTempFolder folder;
    const std::filesystem::path log = folder.Path() / "link.log";
    SetLogFilename(UnicodeFromPath(log));

    RegisterMainWindow(1234);
    EXPECT_EQ(global_own_HWnd(), 1234u);
    EXPECT_EQ(GetActiveMainToolWindow(1), 1234u);
    UnregisterMainWindow(); // logging off: nothing written
    EXPECT_EQ(global_own_HWnd(), 0u);
    EXPECT_EQ(GetActiveMainToolWindow(1), 0u);
    EXPECT_FALSE(std::filesystem::exists(log));

    // The same register and unregister pair runs again with logging on, so the log text below can
    // come only from this second round.
    SetLoggingOn(true);
    RegisterMainWindow(1234);
    UnregisterMainWindow();
    const std::string text = SlurpFile(log);
    EXPECT_NE(text.find("unsetting test_shell main window 1234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("quit qbench_minimal, \n"), std::string::npos) << text;
}

TEST_F(ControllerLinkTest, LinkSetUpTakesTheToolLoggingAndColours) {
    LinkSetUp(kToolConcordance);
    EXPECT_EQ(current_tool_var(), kToolConcordance);
    EXPECT_EQ(LoggingIsOn(), GetLogging());
    EXPECT_EQ(LogFilename(), GetLogFilename());
    TColoursAndTypefacesRec colours;
    // Starting from the stored defaults keeps every other colour unchanged when the record is
    // written back.
    GetDefaultColoursAndTypefaces(colours);
    colours.Setdefault_text(0x123456);
    SetDefaultColoursAndTypefaces(colours);
    // Storing new defaults does not touch the colours in use. They change only with the refresh on
    // the next line.
    EXPECT_NE(global_colours_and_typefaces().default_text(), 0x123456u);
    RefreshDefaultColoursAndTypefaces();
    EXPECT_EQ(global_colours_and_typefaces().default_text(), 0x123456u);
}

TEST_F(ControllerLinkTest, RereadingTheSuiteColoursTakesTheSettingsColoursAndSaysSoInTheLog) {
    LinkSetUp(kToolConcordance);
    TTempFolder folder;
    const std::filesystem::path log = folder.Path() / "colours.log";
    SetLogFilename(UnicodeFromPath(log));
    SetLoggingOn(true);
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    colours.Setdefault_text(0x654321);
    SetDefaultColoursAndTypefaces(colours);
    // Guards the check after the reread: if the colour were already in use, that check would pass
    // without the reread doing anything.
    ASSERT_NE(global_colours_and_typefaces().default_text(), 0x654321u);
    RereadSuiteColours();
    EXPECT_EQ(global_colours_and_typefaces().default_text(), 0x654321u);
    const std::string text = SlurpFile(log);
    EXPECT_NE(text.find(" Setting up colours and menus\n"), std::string::npos) << text;
}

// A fake start: records spawns, a clock that moves only when paused.
class TFakeStarter : public TToolStarter {
public:
    bool Spawn(const std::string& program, const std::vector<std::string>& argv, std::string& why) override {
        Spawned.push_back(program);
        Argv = argv;
        // The reason is filled in even when the start succeeds, so a caller must judge by the
        // return value and not by this text.
        why = "no such luck";
        return SpawnSucceeds;
    }
    double Now() override { return Clock; }
    void Pause() override {
        ++Pauses;
        // Half a second is exact in binary floating point, so tests can compare the clock and the
        // pause count for equality.
        Clock += 0.5;
    }

    bool SpawnSucceeds = true;
    double Clock = 100.0;
    int Pauses = 0;
    std::vector<std::string> Spawned;
    std::vector<std::string> Argv;
};

// An executable file in a fresh folder.
class StartToolTest : public ControllerLinkTest {
protected:
    // The base set-up runs first, then the program file is made executable, since a plain file
    // without that permission is refused. The script is never run, because the fake starter only
    // records its path.
    void SetUp() override {
        ControllerLinkTest::SetUp();
        fProgram = fFolder.Path() / "controller";
        SpitFile(fProgram, "#!/bin/sh\n");
        ::chmod(fProgram.c_str(), 0700);
        auto dialogs = std::make_unique<TScriptedDialogService>();
        // The raw pointer is taken before ownership moves away. It stays usable only as long as
        // this dialog service remains installed.
        fDialogs = dialogs.get();
        SetDialogService(std::move(dialogs));
    }

    TTempFolder fFolder;
    std::filesystem::path fProgram;
    TScriptedDialogService* fDialogs = nullptr;
    TFakeStarter fStarter;
};

TEST_F(StartToolTest, WithoutAConfiguredControllerNothingStartsAndNothingWaits) {
    EXPECT_FALSE(StartTool(kToolController, {}, false, fStarter));
    EXPECT_FALSE(WaitForControllerWindow(16, fStarter));
    // With the program alone (no link that could reach a controller), a configured controller
    // is not started either.
    SetFullToolFilename(kToolController, UnicodeFromPath(fProgram));
    // Removes the link while the program stays configured, so the two refusals below are due to
    // the missing link alone.
    InstallToolLink(nullptr);
    EXPECT_FALSE(StartTool(kToolController, {}, false, fStarter));
    EXPECT_FALSE(WaitForControllerWindow(16, fStarter));
    EXPECT_TRUE(fStarter.Spawned.empty());
    EXPECT_EQ(fStarter.Pauses, 0);
    EXPECT_TRUE(fDialogs->Asked.empty());
}

TEST_F(StartToolTest, AKnownControllerWindowAnswersAtOnce) {
    SetFullToolFilename(kToolController, UnicodeFromPath(fProgram));
    SetShellWnd(4000);
    EXPECT_TRUE(StartTool(kToolController, {}, false, fStarter));
    EXPECT_TRUE(WaitForControllerWindow(16, fStarter));
    EXPECT_TRUE(fStarter.Spawned.empty());
}

TEST_F(StartToolTest, ProgramsThatMayNotBeStartedAreRefusedSilently) {
    const std::filesystem::path plain = fFolder.Path() / "plain";
    SpitFile(plain, "data");
    ::chmod(plain.c_str(), 0600);
    const std::filesystem::path folder = fFolder.Path() / "folder";
    std::filesystem::create_directory(folder);
    const std::vector<UnicodeString> names = {
        u"controller", // relative: never searched for
        UnicodeFromPath(fFolder.Path() / "missing"),
        UnicodeFromPath(plain),  // not executable
        UnicodeFromPath(folder), // not a file
    };
    for (const UnicodeString& name : names) {
        SetFullToolFilename(kToolController, name);
        EXPECT_FALSE(StartTool(kToolController, {}, false, fStarter));
    }
    // Checked after the loop, so one spawn, pause or dialog for any of the four names fails the
    // test.
    EXPECT_TRUE(fStarter.Spawned.empty());
    EXPECT_EQ(fStarter.Pauses, 0);
    EXPECT_TRUE(fDialogs->Asked.empty());
}

TEST_F(StartToolTest, AFailedStartShowsTheFatalErrorBox) {
    SetFullToolFilename(kToolController, UnicodeFromPath(fProgram));
    fStarter.SpawnSucceeds = false;
    EXPECT_FALSE(StartTool(kToolController, {}, false, fStarter));
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_EQ(fDialogs->Asked[0].Request.Caption, u"Fatal Error");
    EXPECT_EQ(fDialogs->Asked[0].Request.Text, u"Can't start \r" + UnicodeFromPath(fProgram));
    // A failed spawn returns at once instead of waiting for a controller that will not appear.
    EXPECT_EQ(fStarter.Pauses, 0);
}

TEST_F(StartToolTest, WaitsUntilTheControllerIsReady) {
    SetFullToolFilename(kToolController, UnicodeFromPath(fProgram));
    // The controller says it is ready five seconds after the start.
    fLink->OnPoll = [&] {
        if (fStarter.Clock >= 105.0) {
            SetShellWnd(4000);
            SetQBShellInitialised(true);
        }
    };
    EXPECT_TRUE(StartTool(kToolController, {u"-a", u"é"}, true, fStarter));
    ASSERT_EQ(fStarter.Spawned.size(), 1u);
    EXPECT_EQ(fStarter.Spawned[0], fProgram.string());
    // The argument list begins with the program path, then holds the given arguments converted to
    // narrow strings, and ends with an added "1720".
    EXPECT_EQ(fStarter.Argv, (std::vector<std::string>{fProgram.string(), "-a", "é", "1720"}));
    // The clock runs from 100.0 to 105.0 in steps of 0.5, which makes ten pauses.
    EXPECT_EQ(fStarter.Pauses, 10);
}

TEST_F(StartToolTest, GivesUpOnceMoreThanThirtyWholeSecondsHavePassed) {
    SetFullToolFilename(kToolController, UnicodeFromPath(fProgram));
    // No OnPoll hook is set, so the controller never becomes ready. From 100.0 the clock needs 62
    // pauses to reach 131.0.
    EXPECT_FALSE(StartTool(kToolController, {}, false, fStarter));
    // 30.5 seconds are 30 whole seconds: the wait goes on to 31.
    EXPECT_EQ(fStarter.Clock, 131.0);
    // Running out of time is reported only by the false result, unlike a failed spawn, which shows
    // a box.
    EXPECT_TRUE(fDialogs->Asked.empty());
}

TEST_F(StartToolTest, WaitForControllerWindowEndsWhenTheWindowIsKnown) {
    SetFullToolFilename(kToolController, UnicodeFromPath(fProgram));
    fLink->OnPoll = [&] {
        if (fStarter.Clock >= 102.0)
            SetShellWnd(4000);
    };
    EXPECT_TRUE(WaitForControllerWindow(16, fStarter));
    EXPECT_EQ(fStarter.Pauses, 4);
    SetShellWnd(0);
    // The clock is already past 102, so a hook left in place would set the window again and end
    // the second wait early.
    fLink->OnPoll = nullptr;
    EXPECT_FALSE(WaitForControllerWindow(16, fStarter));
    // The counter carries on from the first wait's 4 pauses. The second wait uses its full 16
    // seconds, which is 32 pauses of half a second.
    EXPECT_EQ(fStarter.Pauses, 4 + 32);
}

TEST(TagOpenMarksTest, QuotesOnlyTheFirstOccurrenceOfEachMark) {
    // Zero entries are unused slots and match nothing. '<' is listed twice on purpose of the
    // check: in "a<b<c" the repeat neither quotes the second '<' nor quotes the first one again.
    const std::vector<char16_t> marks = {u'<', 0, u'[', u'<', 0, 0, u'>', 0, 0, 0, 0, 0};
    struct TCase {
        const char16_t* text;
        const char16_t* quoted;
        bool has;
    };
    const TCase cases[] = {
        {u"no marks here", u"no marks here", false},
        {u"a<b<c", u"a\"<\"b<c", true},
        {u"<x> and <y>", u"\"<\"x\">\" and <y>", true},
        {u"[note] <s", u"\"[\"note] \"<\"s", true},
        {u"", u"", false},
    };
    for (const TCase& c : cases) {
        // The text length is printed on failure to tell the cases apart, as the lengths 13, 5, 11,
        // 9 and 0 all differ.
        EXPECT_EQ(QuoteTagOpenMarks(c.text, marks), c.quoted) << std::u16string(c.text).size();
        EXPECT_EQ(TextHasTagOpenMark(c.text, marks), c.has);
    }
}

TEST_F(ControllerLinkTest, TagOpenMarksComeFromTheTextSettings) {
    textsett_rec32 settings;
    GetTextSettings(settings);
    settings.Setignore_tag_start(1, u'{');
    SetTextSettings(settings);
    const std::vector<char16_t> marks = TagOpenMarks();
    ASSERT_EQ(marks.size(), 12u);
    EXPECT_EQ(marks[0], settings.ignore_tag_start(0));
    EXPECT_EQ(marks[1], u'{');
    // Start marks fill the slots from 0 and end marks those from 6, so both kinds are found and
    // quoted by the same search.
    EXPECT_EQ(marks[6], settings.ignore_tag_end(0));
    // Called without a mark list, these functions use the marks from the text settings, so the new
    // '{' takes effect at once.
    EXPECT_TRUE(TextHasTagOpenMark(u"a{b"));
    EXPECT_EQ(QuoteTagOpenMarks(u"a{b{"), u"a\"{\"b{");
}

TEST(ContextLabelsTest, GiveTheLabelOfEachIndex) {
    EXPECT_EQ(ContextStopLabel(0), _QBNoLimits);
    EXPECT_EQ(ContextStopLabel(2), _QBStopAtSentenceBre);
    EXPECT_EQ(ContextStopLabel(6), _QBStopAtEndOfText);
    // Stop labels cover indexes 0 to 6 and show labels 0 to 2. An index outside the range gives an
    // empty label rather than an error.
    EXPECT_TRUE(ContextStopLabel(7).empty());
    EXPECT_TRUE(ContextStopLabel(-1).empty());
    EXPECT_EQ(ContextShowLabel(0), _QBShowWhatFits);
    EXPECT_EQ(ContextShowLabel(2), _QBShowParagraphs);
    EXPECT_TRUE(ContextShowLabel(3).empty());
}

} // namespace
} // namespace phrasel
