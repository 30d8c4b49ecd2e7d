#pragma once
// The source-text page's screenshots (phrasel-screenshots): a concordance line's text with its hit
// selected and the other hits highlighted, markup in grey, and a right-to-left text.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when a run failed or a picture could not be saved.
bool RenderSourceTextPages(const std::filesystem::path& out,
                           const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
