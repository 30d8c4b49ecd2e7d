#pragma once
// "Tag Colour Chooser" (TFormTagColourChooser): the small tool window over
// TTagColourChooserModel (shell/tag_colour_chooser.h). A check list shows the tags saved with the
// concordance, each row in the tag's own colours; a tool bar holds "Select All" (Ctrl+A), "Clear
// All" (Ctrl+Shift+A) and "Descriptions". Every switch is posted (a queued call) to
// OnTagColouring. Showing the window checks menu command 77 in the settings library, hiding it
// unchecks it.
//
// The window stays on top where the desktop lets a window ask for that; where it does not (a
// Wayland compositor decides stacking itself), it is a plain tool window.

#include <functional>

#include "shell/tag_colour_chooser.h"
#include "ui/small_grid_form.h"

class QAction;
class QListWidget;
class QListWidgetItem;
class QToolBar;

namespace phrasel {

// True when the platform honours a window's wish to stay on top.
bool StaysOnTopAllowed();

class TFormTagColourChooser : public TSmallGridForm {
    Q_OBJECT
public:
    explicit TFormTagColourChooser(QWidget* parent = nullptr);

    // Fills the list from the document's saved tags and settings; rows follow the text settings'
    // font size.
    void CopyTagsFrom(const T_WholePhraselHolder& document);
    void CopyTagsFrom(const TarrayOfSavedTags& tags, const TConcSettingsRec32& settings, int32_t font_size);
    // Row height and font size of the list for a text font size.
    void SetCheckListboxHeight(int32_t Afontsize);
    // Redraws the rows from the model.
    void Refresh();

    TTagColourChooserModel& Model() { return fModel; }

    // Receives each switch, posted: (the row or kTagColouringAll, 1 colour / 0 not).
    std::function<void(int32_t wparam, int32_t lparam)> OnTagColouring;

    QToolBar* ToolBar1 = nullptr;
    QAction* ActionSelectAll = nullptr;
    QAction* ActionClearAll = nullptr;
    QAction* ActionDescriptions = nullptr;
    QListWidget* CheckListBox1 = nullptr;

    // The height of the main image list's images.
    static constexpr int32_t kImageHeight = 16;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ItemChanged(QListWidgetItem* item);

    TTagColourChooserModel fModel;
    TTagListMetrics fMetrics;
    bool fFilling = false;
};

} // namespace phrasel
