#pragma once
// The menu bar's screenshots (phrasel-screenshots): an empty window under the menu bar with each
// top menu open, as the menus stand with a concordance in front; and the customise dialog with
// Zap chosen and a new shortcut typed.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

bool RenderMenus(const std::filesystem::path& out,
                 const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
