#pragma once
// The columns window's screenshots (phrasel-screenshots): each of its pages over a concordance's
// standard headings.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// Renders the "Layout" page (a text heading, then a numeric one with a hidden heading in the list),
// the "Add computed data" page with a formula and the "Extra Set column" page through save.
bool RenderColumnsDialog(const std::filesystem::path& out,
                         const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
