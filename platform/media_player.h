#pragma once
// The media player interface: the few operations the sound-and-video window needs from a player
// (play a local file, pause, resume, stop, position, length, frames per second, play rate), the
// numeric library-version comparison, the check that a media name is a local file inside the
// folders allowed to hold media, and a player over the video library loaded at run time.
//
// The library is looked up with dlopen when the player is made, so that the program starts
// without it and can say plainly that it is missing (LoadError). Only local files are handed to
// it, by path: a name with a scheme ("http://...") never reaches it.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// The player's states, in the library's order.
enum class TPlayerState : int32_t {
    plvPlayer_NothingSpecial = 0,
    plvPlayer_Opening = 1,
    plvPlayer_Buffering = 2,
    plvPlayer_Playing = 3,
    plvPlayer_Paused = 4,
    plvPlayer_Stopped = 5,
    plvPlayer_Ended = 6,
    plvPlayer_Error = 7,
};

class TMediaPlayer {
public:
    virtual ~TMediaPlayer() = default;
    // True when the library is loaded and its instance made.
    virtual bool HasHandle() const = 0;
    // The library's version text ("3.0.21 Vetinari"), empty when it is not loaded.
    virtual UnicodeString Version() const = 0;
    // Starts a local file (a path already checked by LocalMediaPath); false when the library
    // refuses it. Waiting for playing to begin is the caller's (its waits yield).
    virtual bool Play(UnicodeStringView path) = 0;
    virtual bool IsPlay() const = 0;
    virtual TPlayerState GetState() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual int64_t GetVideoPosInMs() const = 0;
    virtual void SetVideoPosInMs(int64_t ms) = 0;
    virtual double GetVideoPosInPercent() const = 0;
    virtual void SetVideoPosInPercent(double percent) = 0;
    virtual int64_t GetVideoLenInMs() const = 0;
    virtual double GetVideoFps() const = 0;
    // Percent, 100 normal.
    virtual int32_t GetPlayRate() const = 0;
    virtual void SetPlayRate(int32_t percent) = 0;
    // The native window the video is drawn into (0: none).
    virtual void SetVideoWindow(uint64_t window_id) = 0;
};

// -1, 0 or 1 as version text a is older than, the same as or newer than b, comparing the dotted
// numbers at the start of each numerically ("2.0.10" is newer than "2.0.4"); a missing number
// counts as 0, anything after the numbers is ignored.
int32_t CompareVersions(UnicodeStringView a, UnicodeStringView b);

// The oldest library version the window accepts.
inline constexpr UnicodeStringView kLeastVideoLibraryVersion = u"2.0.4";

// The media name as a canonical local path when it names an existing regular file inside one of
// the folders (after links are resolved); empty otherwise, with reason (when given) saying why:
// a name with a scheme, a relative name, a missing file, a file outside every folder. Empty
// folder names are skipped.
UnicodeString LocalMediaPath(UnicodeStringView name, const std::vector<UnicodeString>& folders,
                             UnicodeString* reason = nullptr);

// A player over the video library, loaded now. When it can't be loaded the player has no handle
// and load_error (when given) says why.
std::unique_ptr<TMediaPlayer> MakeVideoLibraryPlayer(UnicodeString* load_error = nullptr);

} // namespace phrasel
