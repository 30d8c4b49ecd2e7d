#pragma once
// The main window's derived-list screenshots (phrasel-screenshots): the concordance of "time" with
// its node and a highlighted collocate coloured, and each derived page after its menu command.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the run failed or a picture could not be saved.
bool RenderMainWindowDerived(const std::filesystem::path& corpus, const std::filesystem::path& out,
                             const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
