#pragma once
// The screenshots of the main window's open and save dialogs for result files
// (phrasel-screenshots): each set up as the file routines set it up for the concordance tool, over
// a folder that holds a few results files, a batch archive and a text.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

bool RenderResultFileDialogs(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
