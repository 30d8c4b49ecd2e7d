#pragma once
// The menu bar's screenshots (phrasel-screenshots): an empty window under the menu bar with each
// top menu open, as the menus stand with a concordance in front; and the customise dialog with
// Zap chosen and a new shortcut typed; and the picture of a window with a menu open over it, which
// the popup menus' screenshots share.

#include <filesystem>
#include <functional>
#include <string>

#include <QPoint>

class QMenu;
class QWidget;

namespace phrasel {

// Saves (through save) a picture of the window with the open menu painted over it at `at` (in the
// window's coordinates), framed; the window and the menu must be showing.
bool SaveWindowWithMenu(
    QWidget& window, QMenu& menu, QPoint at, const std::filesystem::path& out, const std::string& name,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

bool RenderMenus(const std::filesystem::path& out,
                 const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
