#pragma once
// The text-line grid's screenshots (phrasel-screenshots).

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// Shows two parallel texts, English beside Hebrew (right to left), each in its own font and
// colours, and saves the grid through save. False when it could not be saved.
bool RenderTextLineGrids(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
