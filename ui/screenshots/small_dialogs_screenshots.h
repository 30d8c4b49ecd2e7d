#pragma once
// The small grid dialogs' screenshots (phrasel-screenshots): "Delete If ...", "Change language",
// "Lemma forms" and the set-column editor (a typed value, and a dragged colour).

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace phrasel {

class TSmallGridForm;

// Shows the form inside a frame with its caption as a title bar and saves it through save; a form
// that is sized by the user keeps the size it has (keep_size).
bool SaveFramed(QWidget& form, const std::filesystem::path& out, const std::string& name,
                const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save,
                bool keep_size = false);

// Saves each dialog, its caption drawn above it as a title bar, through save. False when one
// could not be saved.
bool RenderSmallGridDialogs(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
