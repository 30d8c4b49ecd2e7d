// The media player: the version comparison, the local-media check and the player over the video
// library, which is loaded with dlopen and called through its C functions, declared here by hand.
#include "platform/media_player.h"

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace phrasel {

namespace {

// The dotted numbers at the start of a version text.
std::vector<int64_t> VersionNumbers(UnicodeStringView text) {
    // Leading spaces are skipped, so " 3.0.21 Vetinari" gives 3, 0, 21. Text that doesn't start
    // with a digit after them gives an empty list.
    std::vector<int64_t> numbers;
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        int64_t n = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            // Digits are dropped once n has reached 1000000000, so n stays at or below 9999999999
            // and can't overflow, however long the run of digits. The index still moves on, which
            // keeps the dot after it readable.
            if (n < 1000000000)
                n = n * 10 + (text[i] - u'0');
            ++i;
        }
        numbers.push_back(n);
        // A dot is stepped over when a digit follows; "2.0." therefore ends after 2 and 0.
        if (i + 1 < text.size() && text[i] == u'.' && text[i + 1] >= u'0' && text[i + 1] <= u'9')
            ++i;
        else
            break;
    }
    return numbers;
}

// Compares whole path components and not characters, so "/srv/media2/a.mp4" is not inside
// "/srv/media". It works on the names alone: both paths must already be canonical, or links and
// ".." would mislead it.
bool Inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty() && std::next(d) == folder.end())
            break; // a trailing separator
        if (f == file.end() || *f != *d)
            return false;
    }
    // Something must remain after the folder's components, so a folder doesn't count as inside
    // itself.
    return f != file.end();
}

// ---- The library's C functions, as far as they are called ----
struct vlc_instance;
struct vlc_media;
struct vlc_player;

// The library handle and the entry points taken from it. The pointers are valid while the handle
// is open. dlsym knows nothing of types, so each signature here has to match the library's C
// declaration exactly.
struct TVideoLibrary {
    void* handle = nullptr;
    vlc_instance* (*new_instance)(int, const char* const*) = nullptr;
    void (*release)(vlc_instance*) = nullptr;
    const char* (*get_version)() = nullptr;
    vlc_media* (*media_new_path)(vlc_instance*, const char*) = nullptr;
    void (*media_release)(vlc_media*) = nullptr;
    vlc_player* (*player_new)(vlc_instance*) = nullptr;
    void (*player_release)(vlc_player*) = nullptr;
    void (*player_set_media)(vlc_player*, vlc_media*) = nullptr;
    int (*player_play)(vlc_player*) = nullptr;
    void (*player_set_pause)(vlc_player*, int) = nullptr;
    void (*player_stop)(vlc_player*) = nullptr;
    int (*player_is_playing)(vlc_player*) = nullptr;
    int (*player_get_state)(vlc_player*) = nullptr;
    int64_t (*player_get_time)(vlc_player*) = nullptr;
    void (*player_set_time)(vlc_player*, int64_t) = nullptr;
    float (*player_get_position)(vlc_player*) = nullptr;
    void (*player_set_position)(vlc_player*, float) = nullptr;
    int64_t (*player_get_length)(vlc_player*) = nullptr;
    float (*player_get_fps)(vlc_player*) = nullptr;
    float (*player_get_rate)(vlc_player*) = nullptr;
    int (*player_set_rate)(vlc_player*, float) = nullptr;
    void (*player_set_xwindow)(vlc_player*, uint32_t) = nullptr;
};

// Takes the function type from the member it fills, so the cast can't differ from the declaration
// in TVideoLibrary. The name goes into missing when the look-up fails.
template <typename F>
bool Bind(void* handle, const char* name, F& f, std::string& missing) {
    f = reinterpret_cast<F>(::dlsym(handle, name));
    if (!f)
        missing = name;
    return f != nullptr;
}

// Once constructed, the object is either complete, with each function bound and both instance and
// player made, or empty with everything null. That is why the methods test fPlayer alone before
// calling into the library.
class TVideoLibraryPlayer final : public TMediaPlayer {
public:
    explicit TVideoLibraryPlayer(UnicodeString* load_error) {
        // Shared exit for each failure: the message is stored first, then whatever was already
        // acquired is given back. The constructor doesn't throw for these, so the caller still
        // gets an object, one without a handle.
        auto fail = [&](const UnicodeString& why) {
            if (load_error)
                *load_error = why;
            Unload();
        };
        ::dlerror();
        // RTLD_NOW resolves the library's symbols at once, so an unresolved one shows up here as a
        // load failure and not in the middle of playing. RTLD_LOCAL keeps its symbols from being
        // used to resolve those of libraries loaded later.
        fLib.handle = ::dlopen("libvlc.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!fLib.handle) {
            // The dlerror call before dlopen cleared any older message, so this text belongs to
            // the failed load.
            const char* why = ::dlerror();
            fail(u"The video player library (libvlc.so.5) is not installed: " +
                 UnicodeFromPath(why ? why : "not found"));
            return;
        }
        std::string missing;
        void* h = fLib.handle;
        // The chain stops at the first function not found, so missing holds exactly that name for
        // the message.
        const bool all = Bind(h, "libvlc_new", fLib.new_instance, missing) &&
                         Bind(h, "libvlc_release", fLib.release, missing) &&
                         Bind(h, "libvlc_get_version", fLib.get_version, missing) &&
                         Bind(h, "libvlc_media_new_path", fLib.media_new_path, missing) &&
                         Bind(h, "libvlc_media_release", fLib.media_release, missing) &&
                         Bind(h, "libvlc_media_player_new", fLib.player_new, missing) &&
                         Bind(h, "libvlc_media_player_release", fLib.player_release, missing) &&
                         Bind(h, "libvlc_media_player_set_media", fLib.player_set_media, missing) &&
                         Bind(h, "libvlc_media_player_play", fLib.player_play, missing) &&
                         Bind(h, "libvlc_media_player_set_pause", fLib.player_set_pause, missing) &&
                         Bind(h, "libvlc_media_player_stop", fLib.player_stop, missing) &&
                         Bind(h, "libvlc_media_player_is_playing", fLib.player_is_playing, missing) &&
                         Bind(h, "libvlc_media_player_get_state", fLib.player_get_state, missing) &&
                         Bind(h, "libvlc_media_player_get_time", fLib.player_get_time, missing) &&
                         Bind(h, "libvlc_media_player_set_time", fLib.player_set_time, missing) &&
                         Bind(h, "libvlc_media_player_get_position", fLib.player_get_position, missing) &&
                         Bind(h, "libvlc_media_player_set_position", fLib.player_set_position, missing) &&
                         Bind(h, "libvlc_media_player_get_length", fLib.player_get_length, missing) &&
                         Bind(h, "libvlc_media_player_get_fps", fLib.player_get_fps, missing) &&
                         Bind(h, "libvlc_media_player_get_rate", fLib.player_get_rate, missing) &&
                         Bind(h, "libvlc_media_player_set_rate", fLib.player_set_rate, missing) &&
                         Bind(h, "libvlc_media_player_set_xwindow", fLib.player_set_xwindow, missing);
        if (!all) {
            fail(u"The video player library lacks the function " + UnicodeFromPath(missing));
            return;
        }
        const char* const args[] = {"--no-video-title-show"};
        // The first argument is the number of entries in args and must change with it.
        fInstance = fLib.new_instance(1, args);
        if (!fInstance) {
            fail(u"The video player library could not start.");
            return;
        }
        fPlayer = fLib.player_new(fInstance);
        if (!fPlayer)
            fail(u"The video player library could not make a player.");
    }
    ~TVideoLibraryPlayer() override { Unload(); }

    bool HasHandle() const override { return fPlayer != nullptr; }
    UnicodeString Version() const override {
        // After a failed start Unload has reset the function table, so this pointer is null and
        // the version is empty.
        if (!fLib.get_version)
            return UnicodeString();
        const char* v = fLib.get_version();
        return v ? UnicodeFromPath(v) : UnicodeString();
    }
    bool Play(UnicodeStringView path) override {
        if (!fPlayer)
            return false;
        const std::string native = PathFromUnicode(path).string();
        vlc_media* media = fLib.media_new_path(fInstance, native.c_str());
        if (!media)
            return false;
        fLib.player_set_media(fPlayer, media);
        // The player keeps its own reference to the media, so ours is released at once, whether or
        // not playing then starts.
        fLib.media_release(media);
        // The window is passed on before playing starts, because the library picks its video
        // output at that point.
        if (fWindow)
            fLib.player_set_xwindow(fPlayer, static_cast<uint32_t>(fWindow));
        // The library returns 0 when playback could be started; this doesn't mean that frames are
        // showing yet.
        return fLib.player_play(fPlayer) == 0;
    }
    bool IsPlay() const override { return fPlayer && fLib.player_is_playing(fPlayer) != 0; }
    TPlayerState GetState() const override {
        if (!fPlayer)
            return TPlayerState::plvPlayer_Error;
        const int s = fLib.player_get_state(fPlayer);
        // The enum has the library's numbers 0 to 7, so the cast is direct; a number outside that
        // range is reported as an error state.
        return s >= 0 && s <= 7 ? static_cast<TPlayerState>(s) : TPlayerState::plvPlayer_Error;
    }
    void Pause() override {
        // Sets the paused state and doesn't toggle it, so calling Pause twice leaves the player
        // paused. Resume uses the same function with 0.
        if (fPlayer)
            fLib.player_set_pause(fPlayer, 1);
    }
    void Resume() override {
        if (fPlayer)
            fLib.player_set_pause(fPlayer, 0);
    }
    void Stop() override {
        if (fPlayer)
            fLib.player_stop(fPlayer);
    }
    int64_t GetVideoPosInMs() const override { return fPlayer ? fLib.player_get_time(fPlayer) : 0; }
    void SetVideoPosInMs(int64_t ms) override {
        if (fPlayer)
            fLib.player_set_time(fPlayer, ms);
    }
    double GetVideoPosInPercent() const override {
        // The library counts positions from 0 to 1: 0.25 becomes 25 here, and SetVideoPosInPercent
        // divides by 100 on the way back.
        return fPlayer ? 100.0 * fLib.player_get_position(fPlayer) : 0.0;
    }
    void SetVideoPosInPercent(double percent) override {
        if (fPlayer)
            fLib.player_set_position(fPlayer, static_cast<float>(percent / 100.0));
    }
    int64_t GetVideoLenInMs() const override { return fPlayer ? fLib.player_get_length(fPlayer) : 0; }
    double GetVideoFps() const override { return fPlayer ? fLib.player_get_fps(fPlayer) : 0.0; }
    int32_t GetPlayRate() const override {
        // Rounding matters because the rate is a float: 0.7 is held as slightly less, times 100
        // gives 69.99999..., and cutting it off would report 69 in place of 70. Without a player
        // the normal rate, 100, is reported.
        return fPlayer ? static_cast<int32_t>(std::lround(100.0 * fLib.player_get_rate(fPlayer))) : 100;
    }
    void SetPlayRate(int32_t percent) override {
        // Zero and negative rates are ignored and the current rate stays.
        if (fPlayer && percent > 0)
            fLib.player_set_rate(fPlayer, static_cast<float>(percent) / 100.0f);
    }
    void SetVideoWindow(uint64_t window_id) override {
        // Remembered even without media, so a window can be set before the first Play, which hands
        // it over. X11 window ids fit 32 bits, hence the narrowing casts.
        fWindow = window_id;
        if (fPlayer && fWindow)
            fLib.player_set_xwindow(fPlayer, static_cast<uint32_t>(fWindow));
    }

private:
    // Gives things back in the reverse order of making: player, instance, library. The library
    // must be closed last, since the release functions are code inside it. It can run twice, as
    // after a failed constructor and again in the destructor, because the second run finds only
    // nulls. If binding stopped halfway there is no instance yet, so an unbound release function
    // isn't called.
    void Unload() {
        if (fPlayer) {
            fLib.player_stop(fPlayer);
            fLib.player_release(fPlayer);
        }
        if (fInstance)
            fLib.release(fInstance);
        if (fLib.handle)
            ::dlclose(fLib.handle);
        fPlayer = nullptr;
        fInstance = nullptr;
        // Clears the function pointers too, as they point into code that is no longer loaded.
        fLib = TVideoLibrary{};
    }

    TVideoLibrary fLib;
    vlc_instance* fInstance = nullptr;
    vlc_player* fPlayer = nullptr;
    uint64_t fWindow = 0;
};

} // namespace

int32_t CompareVersions(UnicodeStringView a, UnicodeStringView b) {
    const std::vector<int64_t> x = VersionNumbers(a);
    const std::vector<int64_t> y = VersionNumbers(b);
    // Runs over the longer list and fills the shorter with zeros, so "3" equals "3.0". For
    // "2.0.10" and "2.0.4" the first difference is 10 against 4, which gives 1. A text without
    // numbers counts as all zeros and so as older than "2.0.4".
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int64_t p = i < x.size() ? x[i] : 0;
        const int64_t q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

UnicodeString LocalMediaPath(UnicodeStringView name, const std::vector<UnicodeString>& folders,
                             UnicodeString* reason) {
    // Returns the empty result for each refusal, so a caller without interest in the reason can
    // pass null.
    auto refuse = [&](UnicodeString why) {
        if (reason)
            *reason = std::move(why);
        return UnicodeString();
    };
    // Looked for before the leading slash, so that a web address gets the more fitting message.
    if (name.find(u"://") != UnicodeStringView::npos)
        return refuse(UnicodeString(name) + u" is not a local file.");
    if (name.empty() || name[0] != u'/')
        return refuse(UnicodeString(name) + u" is not a full file name.");
    std::error_code ec;
    // Resolves links and ".." and fails when the file doesn't exist. The folder test below then
    // sees where the file really lies and not how it was named.
    const std::filesystem::path file = std::filesystem::canonical(PathFromUnicode(name), ec);
    if (ec || !std::filesystem::is_regular_file(file, ec))
        return refuse(UnicodeString(u"Couldn't find the file ") + UnicodeString(name));
    for (const UnicodeString& folder : folders) {
        if (folder.empty())
            continue;
        // Folders are resolved the same way, or a folder reached through a link would not match
        // the file's real path. One that can't be resolved is passed over and the next is tried.
        const std::filesystem::path dir = std::filesystem::canonical(PathFromUnicode(folder), ec);
        // The resolved path is returned and not the name given, so the file that gets played is
        // the one that was checked.
        if (!ec && Inside(file, dir))
            return UnicodeFromPath(file);
    }
    return refuse(UnicodeString(name) + u" is not inside the texts' folders or the media folder.");
}

// The pointer returned is not null even when loading fails; the caller has to ask HasHandle.
std::unique_ptr<TMediaPlayer> MakeVideoLibraryPlayer(UnicodeString* load_error) {
    return std::make_unique<TVideoLibraryPlayer>(load_error);
}

} // namespace phrasel
