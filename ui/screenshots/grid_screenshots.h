#pragma once
// The result grid's screenshots (phrasel-screenshots).

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// Makes a concordance of the corpus, computes each derived list and saves the grid over each
// through save. False when a list could not be made or saved.
bool RenderResultGrids(const std::filesystem::path& corpus, const std::filesystem::path& out,
                       const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
