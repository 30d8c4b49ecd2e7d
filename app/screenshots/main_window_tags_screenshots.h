#pragma once
// The tag colour chooser's screenshot (phrasel-screenshots): the chooser over the main window with
// a concordance of a transcript whose speaker and laughter tags have colours of their own, one tag
// switched off.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the run failed, the chooser did not show or a picture could not be saved.
bool RenderMainWindowTags(const std::filesystem::path& out,
                          const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
