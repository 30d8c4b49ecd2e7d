#pragma once
// The pictures of a linguist's session in the main window (phrasel-screenshots), one per step,
// written as session-NN-<step>.png: the texts searched for "time" with a context word, the sort
// dialog and the sorted lines, lines deleted and marked, the save dialog, the closed window with
// its last-file popup, the result opened again, the derived pages, the print preview, and the
// message of a damaged results file. The user's guide (docs/user-guide.md) shows them.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

// False when a step failed or a picture could not be saved.
bool RenderSession(const std::filesystem::path& corpus, const std::filesystem::path& out,
                   const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
