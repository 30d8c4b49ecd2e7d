#pragma once
// The grid event handlers' screenshots (phrasel-screenshots): a concordance of the sample corpus
// sorted on the first word to the right of the search word through the handlers' sort, the same
// lines with rows deleted by the handlers, and its collocates with rows marked and deleted.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when the run failed or a picture could not be saved.
bool RenderGridHandlerPictures(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
