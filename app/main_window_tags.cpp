// The main window's tag colours: the tag colour chooser (made when first needed) shown with the
// document's saved tags while "Tag List (colours)" is checked and the tags have colours of their
// own, hidden otherwise; its switches turn the colouring of one saved tag, or of all of them, on
// or off, and the current grid repaints the lines in the tags' colours.

#include "app/main_window.h"

#include <memory>
#include <span>

#include "app/tag_colour_chooser.h"
#include "engine/conc_document.h"
#include "grid/result_grid.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"

namespace phrasel {

namespace {

// Pixels between the chooser's first place and the window's right edge.
constexpr int kChooserMargin = 24;

} // namespace

void TFormPhrasel::ShowTagColourChooser() {
    T_WholePhraselHolder* document = Document();
    const bool wanted = GetMenuItemChecked(kMenuColourTags) && document &&
                        !document->ArrayOfSavedTags().empty() && document->DataHasColourTags;
    if (!wanted) {
        if (fTagColourChooser)
            fTagColourChooser->hide();
        return;
    }
    if (!fTagColourChooser) {
        fTagColourChooser = new TFormTagColourChooser(this);
        fTagColourChooser->OnTagColouring = [this](int32_t wparam, int32_t lparam) { TagColouring(wparam, lparam); };
        // Shown after a run or an open: the keys stay with the window; first placed over the
        // window's right side, clear of the lines' middle, where the search word stands.
        fTagColourChooser->setAttribute(Qt::WA_ShowWithoutActivating);
        const QRect frame = geometry();
        fTagColourChooser->move(frame.right() - fTagColourChooser->width() - kChooserMargin,
                                frame.top() + kChooserMargin * 4);
    }
    // Filled again each time from the document's tags, which the switches change; the rows keep
    // showing descriptions or labels as the user last chose while the chooser stays open.
    const bool descriptions = fTagColourChooser->isVisible() && fTagColourChooser->Model().ShowingDescriptions();
    fTagColourChooser->CopyTagsFrom(*document);
    if (descriptions != fTagColourChooser->Model().ShowingDescriptions()) {
        fTagColourChooser->Model().FlipDescriptions();
        fTagColourChooser->Refresh();
    }
    fTagColourChooser->show();
}

void TFormPhrasel::TagColouring(int32_t wparam, int32_t lparam) {
    T_WholePhraselHolder* document = Document();
    TQBAdvStringGrid* grid = CurrentGrid();
    if (!document || !grid)
        return;
    TarrayOfSavedTags& tags = document->ArrayOfSavedTags();
    const auto not_coloured = std::make_unique<bool[]>(tags.size());
    for (size_t i = 0; i < tags.size(); ++i)
        not_coloured[i] = tags[i].sem_colorir;
    if (ApplyTagColouring(std::span<bool>(not_coloured.get(), tags.size()), static_cast<uint32_t>(wparam), lparam))
        for (size_t i = 0; i < tags.size(); ++i)
            tags[i].sem_colorir = not_coloured[i];
    grid->Refresh();
}

void TFormPhrasel::HideTagColourChooser() {
    if (fTagColourChooser && fTagColourChooser->isVisible())
        fTagColourChooser->hide();
}

void TFormPhrasel::TagColourChooserFollowsFontSize() {
    if (!fTagColourChooser || !fTagColourChooser->isVisible())
        return;
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    fTagColourChooser->SetCheckListboxHeight(text_settings.font_size());
}

} // namespace phrasel
