#pragma once
// The colour categories window's screenshots (phrasel-screenshots): the window with two searches
// found over a concordance of the sample corpus, alone and over the main window whose concordance
// it coloured.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the run failed or a picture could not be saved.
bool RenderColourCategoriesWindow(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
