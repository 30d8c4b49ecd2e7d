// The sound-and-video window's logic over a fake player: a stretch pauses at the smaller of its
// end and 10 ms before the media's end; the rate label; the two-second steps; a sound-only file
// leaves the window hidden; a request while playing is ignored; an old library gives no video
// and refuses .mp4; names outside the allowed folders or with a scheme are refused; the waits end
// on closing, a newer request, an error or the media's end.

#include "shell/media_player_window.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/fake_media_player.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {
namespace {

// Each yield moves the clock and the fake player on by 10 ms and runs the test's hook.
class TFakeView final : public TMediaPlayerView {
public:
    // Only a reference is kept, so the player has to outlive the view.
    explicit TFakeView(TFakeMediaPlayer& player) : fPlayer(player) {}
    void ShowWindow() override { shown = true; }
    void ShowVideoGroup(bool video) override { video_group = video; }
    void SetPauseCaption(UnicodeStringView c) override { pause_caption = UnicodeString(c); }
    void SetStepButtonsEnabled(bool e) override { steps_enabled = e; }
    void SetTimeLabel(UnicodeStringView t) override { time_label = UnicodeString(t); }
    void SetSpeedLabel(UnicodeStringView t) override { speed_label = UnicodeString(t); }
    void SetPositionBar(int32_t p) override { bar = p; }
    // The order matters to the hooks: the yield is already counted and the player already moved
    // when on_yield runs, so a hook that tests for yields == 5 acts within the fifth yield, at 50
    // ms on the clock.
    void ProcessMessages() override {
        now += 10;
        ++yields;
        fPlayer.Advance(10);
        if (on_yield)
            on_yield();
    }
    // The clock moves only in ProcessMessages, so a wait that loops without yielding would see
    // time stand still and never end.
    int64_t NowMs() override { return now; }
    // Notes the file but not the two times, and reports success without touching the fake player,
    // so a test can tell which of the two ways a sound took.
    bool PlaySoundFile(UnicodeStringView file, int64_t, int64_t) override {
        sound_played = UnicodeString(file);
        return true;
    }

    bool shown = false;
    bool video_group = false;
    bool steps_enabled = false;
    // The speed label starts as "unset" so that a label the model has emptied can be told from one
    // it has not written.
    UnicodeString pause_caption, time_label, speed_label = u"unset", sound_played;
    // No percentage is -1, so a bar the model has set to 0 can be told from an untouched one.
    int32_t bar = -1;
    int64_t now = 0;
    int32_t yields = 0;
    // Runs inside the model's own wait, so a hook can close the window or change the player in the
    // middle of a request. The tests' hooks capture locals by reference and must not be called
    // once the test body has ended.
    std::function<void()> on_yield;

private:
    TFakeMediaPlayer& fPlayer;
};

class MediaPlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes whole.
        fDir = std::filesystem::temp_directory_path() /
               ("media_player_window_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(fDir / "media");
        // One byte each is enough, since the fake player decodes nothing. The upper-case extension
        // of the last one is there for the .mp4 refusal.
        for (const char* name : {"clip.avi", "song.mp3", "film.MP4"})
            std::ofstream(fDir / "media" / name) << "x";
        // Only the subfolder is allowed, not fDir itself, so a test can put a file next to it that
        // exists but lies outside.
        fFolders = {UnicodeFromPath(fDir / "media")};
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    UnicodeString File(const char* name) const { return UnicodeFromPath(fDir / "media" / name); }

    std::filesystem::path fDir;
    std::vector<UnicodeString> fFolders;
    TFakeMediaPlayer fPlayer;
    // Declared after fPlayer because it is built from it: members are initialised in the order of
    // their declaration.
    TFakeView fView{fPlayer};
};

TEST_F(MediaPlayerWindowTest, AStretchPausesAtItsEndOrTenMillisecondsBeforeTheMediaEnds) {
    struct Case {
        // First row: 10000 + 3000 = 13000 comes before 60000 - 10 = 59990, so the stretch's end
        // decides. Second row: 58000 + 5000 = 63000 lies past the media, so 59990 does. The upper
        // bounds are exclusive and leave room for less than one further yield of 10 ms.
        int64_t length, start, duration, paused_at_least, paused_below;
    } const cases[] = {
        {60000, 10000, 3000, 13000, 13010},  // start + duration
        {60000, 58000, 5000, 59990, 60000},  // the media's length less 10 ms
    };
    for (const Case& c : cases) {
        TFakeMediaPlayer player;
        player.length_ms = c.length;
        TFakeView view(player);
        TMediaPlayerWindowModel model(player, view);
        model.SetAllowedFolders(fFolders);
        const TStringIntAndBoolean r =
            model.PlayASoundOrVideoFile(File("clip.avi"), true, 2, 0, 0, c.start, c.duration);
        EXPECT_TRUE(r.b);
        EXPECT_EQ(r.s, File("clip.avi"));
        EXPECT_EQ(player.state, TPlayerState::plvPlayer_Paused) << c.start;
        EXPECT_GE(player.position_ms, c.paused_at_least) << c.start;
        EXPECT_LT(player.position_ms, c.paused_below) << c.start;
        EXPECT_TRUE(view.shown);
        EXPECT_TRUE(view.video_group);
        EXPECT_EQ(view.pause_caption, _QBResume);
    }
}

TEST_F(MediaPlayerWindowTest, FasterThreeTimesShows115PercentAndBackTo100EmptiesTheLabel) {
    TMediaPlayerWindowModel model(fPlayer, fView);
    // Starting from pause makes the resuming visible: the state can become playing only through
    // the clicks.
    fPlayer.state = TPlayerState::plvPlayer_Paused;
    // Each click adds five points: 100, 105, 110, 115. Three slower clicks lead back to exactly
    // 100, where the label is empty and not "100%", and a fourth gives 95.
    for (int i = 0; i < 3; ++i)
        model.AdvGlowButtonFasterClick();
    EXPECT_EQ(fPlayer.rate, 115);
    EXPECT_EQ(fView.speed_label, u"115%");
    EXPECT_EQ(fPlayer.state, TPlayerState::plvPlayer_Playing); // a change of speed resumes
    for (int i = 0; i < 3; ++i)
        model.AdvGlowButtonSlowerClick();
    EXPECT_EQ(fPlayer.rate, 100);
    EXPECT_EQ(fView.speed_label, u"");
    model.AdvGlowButtonSlowerClick();
    EXPECT_EQ(fView.speed_label, u"95%");
}

TEST_F(MediaPlayerWindowTest, TheStepButtonsMoveTwoSeconds) {
    TMediaPlayerWindowModel model(fPlayer, fView);
    fPlayer.state = TPlayerState::plvPlayer_Playing;
    fPlayer.position_ms = 10000;
    // The handlers' names speak of one second, but the step is 2000 ms. Stepping back from a pause
    // also starts playing again, and from 500 ms the position stops at 0 and does not become
    // -1500.
    model.ButtonForward1SecClick();
    EXPECT_EQ(fPlayer.position_ms, 12000);
    fPlayer.state = TPlayerState::plvPlayer_Paused;
    model.ButtonBack1SecClick();
    EXPECT_EQ(fPlayer.position_ms, 10000);
    EXPECT_EQ(fPlayer.state, TPlayerState::plvPlayer_Playing);
    fPlayer.position_ms = 500;
    model.ButtonBack1SecClick();
    EXPECT_EQ(fPlayer.position_ms, 0);
}

TEST_F(MediaPlayerWindowTest, ASoundOnlyFilePlaysWithTheWindowHidden) {
    // A frame rate of 0 is how the fake player says that the file has no picture.
    fPlayer.fps = 0;
    TMediaPlayerWindowModel model(fPlayer, fView);
    model.SetAllowedFolders(fFolders);
    const TStringIntAndBoolean r = model.PlayASoundOrVideoFile(File("song.mp3"), true, 2, 0, 0, 1000, 2000);
    EXPECT_TRUE(r.b);
    EXPECT_EQ(fPlayer.played, File("song.mp3"));
    EXPECT_FALSE(fView.shown);
}

TEST_F(MediaPlayerWindowTest, ARequestWhilePlayingIsIgnored) {
    TMediaPlayerWindowModel model(fPlayer, fView);
    model.SetAllowedFolders(fFolders);
    fPlayer.state = TPlayerState::plvPlayer_Playing;
    const TStringIntAndBoolean r = model.PlayASoundOrVideoFile(File("clip.avi"), true, 2, 0, 0, 0, 1000);
    // The name comes back unchanged although nothing was played, so a caller has to go by r.b: r.s
    // alone looks the same as after a success.
    EXPECT_FALSE(r.b);
    EXPECT_EQ(r.s, File("clip.avi"));
    EXPECT_EQ(fPlayer.play_calls, 0);
}

TEST_F(MediaPlayerWindowTest, TheLibraryVersionIsComparedByNumber) {
    // As text "2.0.10" and "10.0.0" would sort before "2.0.4"; compared number by number they are
    // newer. Words after the number, as in the fourth row, do not count against it, and an empty
    // version is unusable.
    struct Case {
        const char16_t* version;
        bool usable;
    } const cases[] = {
        {u"2.0.4", true}, {u"2.0.10", true}, {u"10.0.0", true}, {u"3.0.21 Vetinari", true},
        {u"2.0.3", false}, {u"1.9.99", false}, {u"", false},
    };
    for (const Case& c : cases) {
        // The message is shared by the whole program, so one left by an earlier row would be found
        // again here. It is cleared after the loop as well, for the tests that follow.
        Global_FailureMessage().clear();
        TFakeMediaPlayer player;
        player.version = c.version;
        TFakeView view(player);
        TMediaPlayerWindowModel model(player, view);
        EXPECT_EQ(model.OK_to_show_video(), c.usable);
        // An old but present library says which version it needs.
        const bool box = !c.usable && !UnicodeStringView(c.version).empty();
        EXPECT_EQ(Global_FailureMessage().find(u"2.0.4") != UnicodeString::npos, box);
    }
    Global_FailureMessage().clear();
}

TEST_F(MediaPlayerWindowTest, WithoutTheLibraryMp4IsRefusedAndSoundPlaysThroughTheStandardControl) {
    fPlayer.has_handle = false;
    TMediaPlayerWindowModel model(fPlayer, fView);
    model.SetAllowedFolders(fFolders);
    TStringIntAndBoolean r = model.PlayASoundOrVideoFile(File("film.MP4"), true, 2, 0, 0, 0, 1000);
    EXPECT_FALSE(r.b);
    // The message quotes the extension as the file has it, in capitals, although the refusal
    // itself does not depend on case.
    EXPECT_EQ(r.s, Format(_QBVideoLanPlayerNeeded, {u".MP4"}));
    r = model.PlayASoundOrVideoFile(File("song.mp3"), true, 2, 0, 0, 0, 1000);
    EXPECT_TRUE(r.b);
    EXPECT_EQ(fView.sound_played, File("song.mp3"));
    EXPECT_FALSE(fView.video_group);
    // Covers both requests: neither the refused film nor the sound reached the player.
    EXPECT_EQ(fPlayer.play_calls, 0);
}

TEST_F(MediaPlayerWindowTest, NamesThatAreNotLocalFilesInTheAllowedFoldersAreRefused) {
    std::filesystem::create_directories(fDir / "elsewhere");
    std::ofstream(fDir / "elsewhere" / "other.avi") << "x";
    // The link's own name lies in the allowed folder but its target does not, so the check has to
    // go by the resolved path. The last name in the list needs the same: its text begins with the
    // allowed folder and leaves it through "..".
    std::filesystem::create_symlink(fDir / "elsewhere" / "other.avi", fDir / "media" / "link.avi");
    const UnicodeString refused[] = {
        u"http://example.org/clip.avi",
        u"rtsp://10.0.0.1/stream",
        u"clip.avi",
        File("missing.avi"),
        UnicodeFromPath(fDir / "elsewhere" / "other.avi"),
        File("link.avi"),
        UnicodeFromPath(fDir / "media" / ".." / "elsewhere" / "other.avi"),
    };
    TMediaPlayerWindowModel model(fPlayer, fView);
    model.SetAllowedFolders(fFolders);
    for (const UnicodeString& name : refused) {
        const TStringIntAndBoolean r = model.PlayASoundOrVideoFile(name, true, 2, 0, 0, 0, 1000);
        EXPECT_FALSE(r.b);
        // On a refusal r.s carries a message in place of the name, unlike a request ignored while
        // playing.
        EXPECT_NE(r.s, name);
        EXPECT_FALSE(r.s.empty());
    }
    EXPECT_EQ(fPlayer.play_calls, 0);
}

TEST_F(MediaPlayerWindowTest, TheWaitEndsOnClosingAndAClosedWindowStopsThePlayer) {
    TMediaPlayerWindowModel model(fPlayer, fView);
    model.SetAllowedFolders(fFolders);
    // The hook closes the window from within the wait. Five yields are 50 ms of a 50000 ms
    // stretch, so the wait cannot have ended by reaching its end, and the result still counts as a
    // success.
    fView.on_yield = [&] {
        if (fView.yields == 5)
            model.FormClose();
    };
    const TStringIntAndBoolean r = model.PlayASoundOrVideoFile(File("clip.avi"), true, 2, 0, 0, 0, 50000);
    EXPECT_TRUE(r.b);
    EXPECT_EQ(fView.yields, 5);
    EXPECT_EQ(fPlayer.stop_calls, 1);
}

TEST_F(MediaPlayerWindowTest, TheWaitEndsWhenTheMediaEndsOrThePlayerFails) {
    // A user who moves the position past the stretch's end while the media ends first.
    TMediaPlayerWindowModel model(fPlayer, fView);
    model.SetAllowedFolders(fFolders);
    // The media ends at the third yield, 30 ms into the stretch; a wait that watched only the
    // position would go on yielding.
    fView.on_yield = [&] {
        if (fView.yields == 3)
            fPlayer.state = TPlayerState::plvPlayer_Ended;
    };
    model.PlayASoundOrVideoFile(File("clip.avi"), true, 2, 0, 0, 0, 50000);
    EXPECT_EQ(fView.yields, 3);

    TFakeMediaPlayer failing;
    failing.error_on_play = true;
    TFakeView view(failing);
    TMediaPlayerWindowModel second(failing, view);
    second.SetAllowedFolders(fFolders);
    const TStringIntAndBoolean r = second.PlayASoundOrVideoFile(File("clip.avi"), true, 2, 0, 0, 0, 1000);
    EXPECT_FALSE(r.b);
    // An error on starting has to be noticed at once, at the latest after one yield, and not after
    // the 1000 ms asked for.
    EXPECT_LE(view.yields, 1);
}

TEST_F(MediaPlayerWindowTest, PauseTogglesAndTheTimerShowsTheTimeAndThePercentage) {
    TMediaPlayerWindowModel model(fPlayer, fView);
    // Nothing has been clicked yet: the model's constructor has already set the bar and the
    // caption.
    EXPECT_EQ(fView.bar, 0);
    EXPECT_EQ(fView.pause_caption, _QBResume);
    fPlayer.state = TPlayerState::plvPlayer_Playing;
    // 3723000 % 60000 is 3000, and with 30000 added the position is 33000 ms. That reads 00:00:33
    // and is 33000 * 100 / 60000 = 55 percent.
    fPlayer.position_ms = 3723000 % 60000 + 30000; // 00:00:33 of a minute
    model.Timer1Timer();
    EXPECT_EQ(fView.time_label, u"00:00:33");
    EXPECT_EQ(fView.bar, 55);
    // The caption names what the next click will do: Resume while paused, Pause while playing.
    model.ButtonPauseClick();
    EXPECT_EQ(fPlayer.state, TPlayerState::plvPlayer_Paused);
    EXPECT_EQ(fView.pause_caption, _QBResume);
    model.ButtonPauseClick();
    EXPECT_EQ(fView.pause_caption, _QBPause);
    // While the bar is held the timer leaves it alone; an unusable player empties both.
    model.TrackbarMouseDown();
    fPlayer.state = TPlayerState::plvPlayer_Error;
    model.Timer1Timer();
    EXPECT_EQ(fView.bar, 55);
    model.TrackbarMouseUp();
    model.Timer1Timer();
    EXPECT_EQ(fView.bar, 0);
    EXPECT_EQ(fView.time_label, u"");
}

TEST(MediaTimeTextTest, HoursMinutesAndSeconds) {
    EXPECT_EQ(MediaTimeText(0), u"00:00:00");
    // 3723 whole seconds are 3600 + 2 * 60 + 3. The remaining 999 ms are cut off, not rounded up
    // to 01:02:04, and a negative time counts as zero.
    EXPECT_EQ(MediaTimeText(3723999), u"01:02:03");
    EXPECT_EQ(MediaTimeText(-5), u"00:00:00");
}

} // namespace
} // namespace phrasel
