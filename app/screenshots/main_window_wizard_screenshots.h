#pragma once
// The main window's getting-started wizard (phrasel-screenshots): the wizard opened by New over
// the empty window with "time" typed, and the window with the concordance its OK made.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when a picture could not be saved or the run failed.
bool RenderMainWindowWizard(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
