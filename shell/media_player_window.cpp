// The sound-and-video window's logic: playing a stretch, the buttons, the bar and the timer.
#include "shell/media_player_window.h"

#include <algorithm>
#include <cmath>

#include "platform/dialogs.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

// How long playing may take to begin.
constexpr int64_t kPlayStartWaitMs = 10000;
// How far one click on the back or forward button moves the position.
constexpr int64_t kStepMs = 2000;
// One click's change of the playing rate in percent, and also the lowest rate ChangeRateBy asks
// for.
constexpr int32_t kRateStep = 5;

// The result includes the dot. A dot before the last slash belongs to a folder, so "a.b/track" has
// no extension while "a.b/track.mp4" gives ".mp4".
UnicodeString Extension(UnicodeStringView name) {
    const size_t slash = name.rfind(u'/');
    const size_t dot = name.rfind(u'.');
    if (dot == UnicodeStringView::npos || (slash != UnicodeStringView::npos && dot < slash))
        return UnicodeString();
    return UnicodeString(name.substr(dot));
}

bool IsMp4(UnicodeStringView name) {
    UnicodeString e = Extension(name);
    for (char16_t& c : e)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return e == u".mp4";
}

UnicodeString TwoDigits(int64_t n) {
    UnicodeString s;
    if (n < 10)
        s += u'0';
    for (char c : std::to_string(n))
        s += static_cast<char16_t>(c);
    return s;
}

} // namespace

UnicodeString MediaTimeText(int64_t ms) {
    // 3725000 ms is 3725 seconds, which gives 01:02:05. Hours are not wrapped at 24 and may take
    // more than two digits.
    const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    return TwoDigits(seconds / 3600) + u":" + TwoDigits(seconds / 60 % 60) + u":" + TwoDigits(seconds % 60);
}

bool VideoLibraryUsable(const TMediaPlayer& player) {
    return player.HasHandle() && !player.Version().empty() &&
           CompareVersions(player.Version(), kLeastVideoLibraryVersion) >= 0;
}

TMediaPlayerWindowModel::TMediaPlayerWindowModel(TMediaPlayer& player, TMediaPlayerView& view)
    : fPlayer(player), fView(view) {
    fView.SetPositionBar(0);
    fView.SetTimeLabel(u"");
    fView.SetSpeedLabel(u"");
    fOK_to_show_video = VideoLibraryUsable(fPlayer);
    // A library without a handle or a version stays silent here; the box is only for one that is
    // present but too old.
    if (!fOK_to_show_video && fPlayer.HasHandle() && !fPlayer.Version().empty())
        VideoLANPlayerVersionError(nullptr, kLeastVideoLibraryVersion);
    // The caption names what the next click does, so it reads Resume while nothing plays.
    fView.SetPauseCaption(_QBResume);
}

bool TMediaPlayerWindowModel::Usable() const {
    return fOK_to_show_video && fPlayer.GetState() != TPlayerState::plvPlayer_Error;
}

bool TMediaPlayerWindowModel::WaitEnded(uint64_t generation) const {
    // A changed generation means a newer request has taken over the player, so the older wait must
    // end whatever the player's state.
    if (fvideo_escaping || generation != fGeneration || !Usable())
        return true;
    const TPlayerState s = fPlayer.GetState();
    return s == TPlayerState::plvPlayer_Ended || s == TPlayerState::plvPlayer_Stopped;
}

TStringIntAndBoolean TMediaPlayerWindowModel::PlayASoundOrVideoFile(UnicodeStringView fname, bool displaying,
                                                                    int32_t format, int32_t track,
                                                                    int32_t frame, int64_t starting,
                                                                    int64_t duration) {
    (void)displaying;
    (void)format;
    (void)track;
    (void)frame;
    // FormClose leaves this flag set; unless it is cleared, both waits below would end at once.
    fvideo_escaping = false;
    TStringIntAndBoolean result;
    result.s = UnicodeString(fname);
    if (Usable() && fPlayer.IsPlay())
        return result; // a request while a video plays is ignored

    UnicodeString reason;
    const UnicodeString path = LocalMediaPath(fname, fFolders, &reason);
    if (path.empty()) {
        result.s = reason;
        return result;
    }

    // Without a usable player only the view's sound control is left. An .mp4 file is answered with
    // the message that the player is needed; other files are tried as sound.
    if (!Usable()) {
        if (IsMp4(path)) {
            result.s = Format(_QBVideoLanPlayerNeeded, {Extension(path)});
            return result;
        }
        fView.ShowVideoGroup(false);
        result.b = fView.PlaySoundFile(path, starting, duration);
        return result;
    }

    // Raising the count ends the wait of an older call still on the stack, since the waits let new
    // requests in through ProcessMessages.
    const uint64_t generation = ++fGeneration;
    fView.ShowVideoGroup(true);
    fvideo_file = path;
    result.b = fPlayer.Play(path);
    if (!result.b)
        return result;
    // A successful Play doesn't yet mean the file is playing, so this waits for IsPlay, for at
    // most kPlayStartWaitMs.
    const int64_t started = fView.NowMs();
    while (!fvideo_escaping && generation == fGeneration && !fPlayer.IsPlay() &&
           fPlayer.GetState() != TPlayerState::plvPlayer_Error && fView.NowMs() - started < kPlayStartWaitMs)
        fView.ProcessMessages();
    // The wait can end for several reasons, so the state is asked again. A call that has been
    // superseded leaves the window to the newer one.
    result.b = Usable() && fPlayer.IsPlay();
    if (!result.b || generation != fGeneration)
        return result;

    // The window is raised only when a frame rate is reported, so media without pictures doesn't
    // bring it up.
    if (fPlayer.GetVideoFps() > 0)
        fView.ShowWindow();
    fView.SetStepButtonsEnabled(true);
    fView.SetPauseCaption(_QBPause);

    // The end is held 10 ms short of the media's length, so the stretch can end by position before
    // the media runs out. With a length of 60000, a start of 55000 and a duration of 8000, the end
    // is 59990 and not 63000.
    const int64_t end = std::min(fPlayer.GetVideoLenInMs() - 10, starting + duration);
    fPlayer.SetVideoPosInMs(starting);
    // A pause by the user doesn't end this loop: the position stands still, messages are still
    // processed, and after Resume the stretch runs on to the same end.
    while (!WaitEnded(generation) && fPlayer.GetVideoPosInMs() < end)
        fView.ProcessMessages();
    // Only the newest request may pause the player; an older one would stop the file that replaced
    // its own.
    if (generation == fGeneration && Usable()) {
        fPlayer.Pause();
        fView.SetStepButtonsEnabled(false);
        fView.SetPauseCaption(_QBResume);
    }
    return result;
}

void TMediaPlayerWindowModel::ButtonPauseClick() {
    if (!Usable())
        return;
    if (fPlayer.IsPlay()) {
        fPlayer.Pause();
        PlayerPaused();
    } else {
        fPlayer.Resume();
        PlayerPlaying();
    }
}

void TMediaPlayerWindowModel::StepBy(int64_t ms) {
    if (!Usable())
        return;
    // While this is set Timer1Timer returns at once, so the bar isn't redrawn from a position that
    // is about to change.
    fTrackbar_clicking = true;
    if (!fPlayer.IsPlay()) {
        fPlayer.Resume();
        PlayerPlaying();
    }
    // Stepping back from 1500 ms would give -500, so it stops at 0.
    fPlayer.SetVideoPosInMs(std::max<int64_t>(0, fPlayer.GetVideoPosInMs() + ms));
    fTrackbar_clicking = false;
}

void TMediaPlayerWindowModel::ButtonBack1SecClick() {
    StepBy(-kStepMs);
}

void TMediaPlayerWindowModel::ButtonForward1SecClick() {
    StepBy(kStepMs);
}

void TMediaPlayerWindowModel::ChangeRateBy(int32_t percent) {
    if (!Usable())
        return;
    if (!fPlayer.IsPlay()) {
        fPlayer.Resume();
        PlayerPlaying();
    }
    const int32_t rate = std::max(kRateStep, fPlayer.GetPlayRate() + percent);
    fPlayer.SetPlayRate(rate);
    // The label shows the rate read back from the player, not the one asked for. At the normal 100
    // it is left empty.
    const int32_t now = fPlayer.GetPlayRate();
    UnicodeString label;
    if (now != 100)
        for (char c : std::to_string(now) + "%")
            label += static_cast<char16_t>(c);
    fView.SetSpeedLabel(label);
}

void TMediaPlayerWindowModel::AdvGlowButtonSlowerClick() {
    ChangeRateBy(-kRateStep);
}

void TMediaPlayerWindowModel::AdvGlowButtonFasterClick() {
    ChangeRateBy(kRateStep);
}

void TMediaPlayerWindowModel::TrackbarClick(int32_t percent) {
    if (Usable() && fPlayer.IsPlay())
        fPlayer.SetVideoPosInPercent(std::clamp(percent, 0, 100));
}

void TMediaPlayerWindowModel::Timer1Timer() {
    // The bar is left alone while the user holds it; otherwise each tick would pull it back to the
    // playing position.
    if (fTrackbar_clicking)
        return;
    if (!Usable()) {
        fView.SetPositionBar(0);
        fView.SetTimeLabel(u"");
        return;
    }
    fView.SetTimeLabel(MediaTimeText(fPlayer.GetVideoPosInMs()));
    fView.SetPositionBar(static_cast<int32_t>(std::lround(std::clamp(fPlayer.GetVideoPosInPercent(), 0.0, 100.0))));
}

void TMediaPlayerWindowModel::FormClose() {
    // Raised even when nothing plays yet, so a call still waiting for its file to begin ends too.
    fvideo_escaping = true;
    if (Usable() && fPlayer.IsPlay())
        fPlayer.Stop();
}

void TMediaPlayerWindowModel::PlayerPlaying() {
    fView.SetPauseCaption(_QBPause);
}

void TMediaPlayerWindowModel::PlayerPaused() {
    fView.SetPauseCaption(_QBResume);
}

void TMediaPlayerWindowModel::PlayerPausableChanged(bool can_pause) {
    fView.SetPauseCaption(can_pause ? _QBPause : _QBResume);
}

} // namespace phrasel
