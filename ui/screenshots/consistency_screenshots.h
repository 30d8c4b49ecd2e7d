#pragma once
// The detailed-consistency screenshots (phrasel-screenshots): the word-by-text table made from the
// word lists of three texts of the sample corpus, and the relations of the three texts.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// Counts the words of the corpus's first three texts into three word lists, makes the detailed-
// consistency list of them and saves the grid over it and over its relations through save. False
// when the texts can't be read or a grid can't be saved.
bool RenderConsistencyGrids(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
