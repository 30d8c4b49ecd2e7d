#pragma once
// The batch windows' screenshots (phrasel-screenshots): "Batch Processing" as it is shown before
// a run and as it stands at the end of a real batch of the sample corpus (one result per text,
// zipped), and the batch chooser over that batch's archive.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the batch failed or a picture could not be saved.
bool RenderBatchWindows(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
