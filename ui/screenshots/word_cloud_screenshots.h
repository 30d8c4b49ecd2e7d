#pragma once
// The word cloud's screenshots (phrasel-screenshots).

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// Makes a concordance of the corpus and its collocates, and saves through save the word-cloud
// window over the collocates (plain, and framed with alternately vertical words and the entry
// under the mouse shown) and the options dialog. False when something could not be made or saved.
bool RenderWordClouds(const std::filesystem::path& corpus, const std::filesystem::path& out,
                      const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
