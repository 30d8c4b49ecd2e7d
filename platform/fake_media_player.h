#pragma once
// A media player that plays nothing: a clock it advances itself (Advance), a length, a frame
// rate and a state, for the tests of the sound-and-video window and its screenshots.

#include <algorithm>
#include <cmath>

#include "platform/media_player.h"

namespace phrasel {

class TFakeMediaPlayer final : public TMediaPlayer {
public:
    bool has_handle = true;
    UnicodeString version = u"3.0.21";
    int64_t length_ms = 60000;
    double fps = 25.0;
    // Play fails (the library refuses the file).
    bool refuse_play = false;
    // Play goes into the error state.
    bool error_on_play = false;
    TPlayerState state = TPlayerState::plvPlayer_NothingSpecial;
    int64_t position_ms = 0;
    int32_t rate = 100;
    UnicodeString played;
    int32_t play_calls = 0;
    int32_t stop_calls = 0;
    uint64_t window = 0;

    // Moves the clock on by ms of real time (scaled by the play rate) while playing; the media
    // ends at its length.
    void Advance(int64_t ms) {
        if (state != TPlayerState::plvPlayer_Playing)
            return;
        position_ms += ms * rate / 100;
        if (position_ms >= length_ms) {
            position_ms = length_ms;
            state = TPlayerState::plvPlayer_Ended;
        }
    }

    bool HasHandle() const override { return has_handle; }
    UnicodeString Version() const override { return has_handle ? version : UnicodeString(); }
    bool Play(UnicodeStringView path) override {
        ++play_calls;
        played = UnicodeString(path);
        if (refuse_play)
            return false;
        state = error_on_play ? TPlayerState::plvPlayer_Error : TPlayerState::plvPlayer_Playing;
        position_ms = 0;
        return true;
    }
    bool IsPlay() const override { return state == TPlayerState::plvPlayer_Playing; }
    TPlayerState GetState() const override { return state; }
    void Pause() override {
        if (state == TPlayerState::plvPlayer_Playing)
            state = TPlayerState::plvPlayer_Paused;
    }
    void Resume() override {
        if (state == TPlayerState::plvPlayer_Paused)
            state = TPlayerState::plvPlayer_Playing;
    }
    void Stop() override {
        ++stop_calls;
        state = TPlayerState::plvPlayer_Stopped;
    }
    int64_t GetVideoPosInMs() const override { return position_ms; }
    void SetVideoPosInMs(int64_t ms) override { position_ms = std::clamp<int64_t>(ms, 0, length_ms); }
    double GetVideoPosInPercent() const override {
        return length_ms > 0 ? 100.0 * static_cast<double>(position_ms) / static_cast<double>(length_ms) : 0.0;
    }
    void SetVideoPosInPercent(double percent) override {
        position_ms = static_cast<int64_t>(std::llround(percent * static_cast<double>(length_ms) / 100.0));
    }
    int64_t GetVideoLenInMs() const override { return length_ms; }
    double GetVideoFps() const override { return fps; }
    int32_t GetPlayRate() const override { return rate; }
    void SetPlayRate(int32_t percent) override { rate = percent; }
    void SetVideoWindow(uint64_t window_id) override { window = window_id; }
};

} // namespace phrasel
