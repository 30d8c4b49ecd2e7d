#pragma once
// The getting-started wizard's screenshots (phrasel-screenshots): each of its four pages over the
// sample corpus, with "time" typed, a context word at L5 and R3 and an exclusion word.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when a picture could not be saved.
bool RenderStartWizard(
    const std::filesystem::path& corpus, const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
