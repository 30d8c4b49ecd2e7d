#pragma once
// The popup menus' screenshots (phrasel-screenshots): the source-text popup open over a text of
// the sample corpus, the status bar's popup of key-press modes over the status bar, and the
// last-file popup over an empty window.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

bool RenderPopupMenus(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
