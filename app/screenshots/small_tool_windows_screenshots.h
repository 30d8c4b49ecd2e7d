#pragma once
// The small tool windows' screenshots (phrasel-screenshots): "Choose Clipboard Format",
// "Specify frequency", "Confirm Filename", "Search Statistics" after a count with and without a
// breakdown, the "Tag Colour Chooser" and "Modify Source Texts" on its Set and Undo pages, each
// filled from a run over the sample corpus.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the run failed or a picture could not be saved.
bool RenderSmallToolWindows(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
