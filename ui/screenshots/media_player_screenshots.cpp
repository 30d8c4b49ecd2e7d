// The sound-and-video window and the extra text grid, rendered for the screenshots.
#include "ui/screenshots/media_player_screenshots.h"

#include <memory>

#include "platform/fake_media_player.h"
#include "platform/messages.h"
#include "ui/extra_text_grid_window.h"
#include "ui/media_player_window.h"

namespace phrasel {

// Renders three pictures, each in its own block so that its window is gone before the next is
// made: the media window with a fake player set to a fixed state, the same window with a player
// lacking a handle and a message, and the text grid with three lines. No real media is played.
// Each save runs even after an earlier failure, which only turns the result false.
bool RenderMediaPlayerWindows(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    bool ok = true;
    {
        auto fake = std::make_unique<TFakeMediaPlayer>();
        // Taken before the move, which leaves fake null; the window then owns the player, and this
        // reference still reaches it.
        TFakeMediaPlayer& player = *fake;
        player.length_ms = 95000;
        TFormQBPasLibVCL window(std::move(fake), UnicodeString());
        player.state = TPlayerState::plvPlayer_Playing;
        player.position_ms = 42000;
        window.ShowVideoGroup(true);
        for (int i = 0; i < 3; ++i)
            window.Model().AdvGlowButtonFasterClick();
        window.SetStepButtonsEnabled(true);
        window.SetPauseCaption(_QBPause);
        // The timer's handler is called by hand because no event loop runs here. It comes after
        // the state and position are set, so it works from those values.
        window.Model().Timer1Timer();
        ok = save(window, out, "media-player") && ok;
    }
    {
        auto fake = std::make_unique<TFakeMediaPlayer>();
        // Set before the player is handed over, so the window's constructor already meets a player
        // without a handle.
        fake->has_handle = false;
        TFormQBPasLibVCL window(std::move(fake),
                                u"The video player library (libvlc.so.5) is not installed: libvlc.so.5: cannot "
                                u"open shared object file: No such file or directory");
        ok = save(window, out, "media-player-without-library") && ok;
    }
    {
        TFormTextStringGridExtra window;
        window.Addlines({u".en_srt\tAnd God said, Let there be light: and there was light.\r\nAnd God saw "
                         u"the light, that it was good",
                         u".he_srt\tויאמר אלהים יהי אור ויהי אור וירא אלהים את האור כי טוב",
                         u".fr_srt\tDieu dit: Que la lumière soit! Et la lumière fut."},
                        u"/corpus/genesis.txt");
        ok = save(window, out, "extra-text-grid") && ok;
    }
    return ok;
}

} // namespace phrasel
