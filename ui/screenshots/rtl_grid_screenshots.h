#pragma once
// The result grid over right-to-left text (phrasel-screenshots): Hebrew collocates and Hebrew file
// names, in a right-to-left and a left-to-right grid.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// Writes a small Hebrew corpus to a temporary folder, makes a concordance of it and saves the
// grids over its concordance, collocates and source files through save. False when the corpus
// could not be written, the run failed or a grid could not be saved.
bool RenderRightToLeftGrids(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
