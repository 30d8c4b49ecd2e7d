#pragma once
// The sound-and-video window's logic without a toolkit: it plays the stretch of a media file
// that a media tag points to (from a start, for a duration, then it pauses), and keeps the
// window's buttons, labels and position bar in step with the player. The player is a
// TMediaPlayer (the video library, or a fake in tests); the window is a TMediaPlayerView.
//
// The waits yield to the message loop through the view, so that buttons, the timer and closing
// act during them; they end when the window closes, when a newer request starts another file, or
// when the player can't go on (its error state, or the media ended or stopped).
//
// Only local files inside the allowed folders (the texts' folders and the media folder) are
// played; any other name is refused with the reason as the result's string.

#include <cstdint>
#include <vector>

#include "platform/media_player.h"
#include "platform/types.h"
#include "text/media_tags.h"

namespace phrasel {

// What the logic asks of the window.
class TMediaPlayerView {
public:
    virtual ~TMediaPlayerView() = default;
    virtual void ShowWindow() = 0;
    // The group "Video" shown and "Sound" hidden (true), or the other way round.
    virtual void ShowVideoGroup(bool video) = 0;
    virtual void SetPauseCaption(UnicodeStringView caption) = 0;
    virtual void SetStepButtonsEnabled(bool enabled) = 0;
    virtual void SetTimeLabel(UnicodeStringView text) = 0;
    virtual void SetSpeedLabel(UnicodeStringView text) = 0;
    virtual void SetPositionBar(int32_t percent) = 0;
    // Lets the message loop run once (the waits call it).
    virtual void ProcessMessages() = 0;
    // Milliseconds of a steady clock.
    virtual int64_t NowMs() = 0;
    // Plays a sound file with the standard media control (the player unusable); true when it
    // plays.
    virtual bool PlaySoundFile(UnicodeStringView file, int64_t starting, int64_t duration) = 0;
};

// "hh:mm:ss" of a time in milliseconds (negative as 0).
UnicodeString MediaTimeText(int64_t ms);

class TMediaPlayerWindowModel {
public:
    // The library check runs now (OK_to_show_video); a library too old but present shows the
    // version error box.
    TMediaPlayerWindowModel(TMediaPlayer& player, TMediaPlayerView& view);

    // The folders a media file may lie in (the texts' folders and the media folder setting).
    void SetAllowedFolders(std::vector<UnicodeString> folders) { fFolders = std::move(folders); }

    // Plays the stretch [starting, starting + duration) of fname (times in ms) and pauses at its
    // end; answers the file name (or why it was refused) and whether it played.
    TStringIntAndBoolean PlayASoundOrVideoFile(UnicodeStringView fname, bool displaying, int32_t format,
                                               int32_t track, int32_t frame, int64_t starting,
                                               int64_t duration);

    // The buttons and the bar.
    void ButtonPauseClick();
    void ButtonBack1SecClick();
    void ButtonForward1SecClick();
    void AdvGlowButtonSlowerClick();
    void AdvGlowButtonFasterClick();
    void TrackbarMouseDown() { fTrackbar_clicking = true; }
    void TrackbarMouseUp() { fTrackbar_clicking = false; }
    // A click on the bar at percent.
    void TrackbarClick(int32_t percent);
    // Every second.
    void Timer1Timer();
    // The window closes: the waits end and a playing player stops.
    void FormClose();

    // The player's events.
    void PlayerPlaying();
    void PlayerPaused();
    void PlayerPausableChanged(bool can_pause);

    bool OK_to_show_video() const { return fOK_to_show_video; }
    bool Usable() const;
    const UnicodeString& video_file() const { return fvideo_file; }

private:
    void StepBy(int64_t ms);
    void ChangeRateBy(int32_t percent);
    bool WaitEnded(uint64_t generation) const;

    TMediaPlayer& fPlayer;
    TMediaPlayerView& fView;
    std::vector<UnicodeString> fFolders;
    UnicodeString fvideo_file;
    bool fTrackbar_clicking = false;
    bool fvideo_escaping = false;
    bool fOK_to_show_video = false;
    // Counts the requests that start a file; a wait whose request is no longer the newest ends.
    uint64_t fGeneration = 0;
};

// The library is usable: a handle and a version of kLeastVideoLibraryVersion or later.
bool VideoLibraryUsable(const TMediaPlayer& player);

} // namespace phrasel
