#pragma once
// The search-and-replace screenshots (phrasel-screenshots).

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// The search-and-replace window over the result grid of a concordance of the corpus, stopped at
// its first hit (replacing, and searching only), and the file-name dialog, saved through save.
bool RenderSearchReplaceDialogs(const std::filesystem::path& corpus, const std::filesystem::path& out,
                                const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
