#pragma once
// The concordance dialogs' screenshots (phrasel-screenshots): "Concordance Sort" on its main and
// second pages, "Plot Settings" with sets made and marked, and "Cluster Settings", each filled
// from a run over the sample corpus.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the run failed or a picture could not be saved.
bool RenderConcordanceDialogs(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
