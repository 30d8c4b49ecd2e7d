#pragma once
// The print preview's screenshots (phrasel-screenshots).

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// Makes a concordance of the corpus and saves the print preview of its first page, whole and
// zoomed, and the preview's header and footer page, through save.
bool RenderPrintPreview(const std::filesystem::path& corpus, const std::filesystem::path& out,
                        const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
