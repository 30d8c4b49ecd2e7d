#pragma once
// Preparing the file dialogs: the tool's filters, the initial folder, the default suffix, the
// filter of the extension, and a view of the file list that is forced again every time the user
// enters another folder. The dialogs are Qt's own widgets (not the desktop's), so that the view
// can be forced and the dialogs work offscreen.

#include <QFileDialog>

#include "platform/types.h"

namespace phrasel {

// The views a file list can be forced into.
enum class TFileListView : uint8_t { Detail = 0, List = 1 };

// Keeps the dialog's file list in the view, also after each change of folder.
void ForceFileListView(QFileDialog* dialog, TFileListView view);

// The tool's open filter, folder, default suffix (CorrectedDefaultExt), the filter that holds
// the extension, the forced view.
void SetUpFileDialog(QFileDialog* dialog, TToolType tool, UnicodeStringView folder,
                     UnicodeStringView extension, TFileListView view);

} // namespace phrasel
