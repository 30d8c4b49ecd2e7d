#pragma once
// The sound-and-video window's and the extra text grid's screenshots (phrasel-screenshots).

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// The sound-and-video window over a fake player in the middle of a stretch (at 115 %), the
// window without the video library, and the extra text grid over English and Hebrew companion
// files. False when a picture could not be saved.
bool RenderMediaPlayerWindows(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
