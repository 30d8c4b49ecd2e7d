/*
 * Prepares a Qt file dialog for a tool and holds its file list in a chosen view. The view is kept
 * in a dynamic property of the dialog itself, so it lives as long as the dialog and a later call
 * can change it.
 */
#include "ui/file_dialogs.h"

#include "ui/file_dialog_filters.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

constexpr const char* kForcedViewProperty = "phraselForcedView";

QFileDialog::ViewMode ViewModeOf(TFileListView view) {
    return view == TFileListView::Detail ? QFileDialog::Detail : QFileDialog::List;
}

} // namespace

void ForceFileListView(QFileDialog* dialog, TFileListView view) {
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setViewMode(ViewModeOf(view));
    // The property also marks that the handler is connected, so it must be read before it is set.
    // A second call only stores the new view and adds no second handler.
    const bool connected = dialog->property(kForcedViewProperty).isValid();
    dialog->setProperty(kForcedViewProperty, static_cast<int>(view));
    if (connected)
        return;
    QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [dialog](const QString&) {
        dialog->setViewMode(
            ViewModeOf(static_cast<TFileListView>(dialog->property(kForcedViewProperty).toInt())));
    });
}

void SetUpFileDialog(QFileDialog* dialog, TToolType tool, UnicodeStringView folder,
                     UnicodeStringView extension, TFileListView view) {
    const UnicodeString filter = OpenFilterForTool(tool);
    QStringList filters;
    for (const UnicodeString& name_filter : QtNameFilters(filter))
        filters << ToQString(name_filter);
    ForceFileListView(dialog, view);
    dialog->setNameFilters(filters);
    dialog->setDirectory(ToQString(folder));
    dialog->setDefaultSuffix(ToQString(CorrectedDefaultExt(extension)));
    // An extension found in no group gives a number past the list, and the dialog then keeps its
    // own choice.
    const int32_t index = FilterIndexForExtension(extension, filter);
    if (index >= 1 && index <= filters.size())
        dialog->selectNameFilter(filters[index - 1]);
}

} // namespace phrasel
