#pragma once
// The main window's screenshots (phrasel-screenshots): the window with no result open, with a
// concordance of the sample corpus, and each result page with its list.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the run failed or a picture could not be saved.
bool RenderMainWindow(const std::filesystem::path& corpus, const std::filesystem::path& out,
                      const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
