/*
 * Opens the search-and-replace dialog over either kind of grid, and runs the file-name replacement
 * on a document's list of names. Each of the two dialogs is created on first use, kept in a
 * file-level pointer and used again until it is destroyed, which resets the pointer. The grid
 * commands differ only in the search target they build; the file-name command asks for a choice,
 * applies it and offers to save the document.
 */
#include "ui/search_replace_commands.h"

#include "documents/tool_document.h"
#include "framework/result_list.h"
#include "grid/result_grid.h"
#include "grid/search_replace_result_grid.h"
#include "grid/search_replace_text_grid.h"
#include "platform/dialogs.h"

namespace phrasel {

namespace {

TSearchReplaceDlg* g_search_replace_dlg = nullptr;
TFormSearchAndReplaceFilename* g_filename_dlg = nullptr;

} // namespace

// Null before the first search command and again once the dialog has been destroyed, so callers
// must check it.
TSearchReplaceDlg* SearchReplaceDlg() {
    return g_search_replace_dlg;
}

namespace {

// The form of the first call becomes the dialog's parent; later calls reuse that dialog whatever
// form they pass.
void ShowOver(TTMSStylableForm* form, const std::function<std::unique_ptr<TSearchReplaceGrid>()>& make_target,
              TOnReplacementWanted OnReplace) {
    if (g_search_replace_dlg == nullptr) {
        g_search_replace_dlg = new TSearchReplaceDlg(form);
        // Cleared when the dialog goes with its parent.
        QObject::connect(g_search_replace_dlg, &QObject::destroyed, [] { g_search_replace_dlg = nullptr; });
    }
    TSearchReplaceDlg& dialog = *g_search_replace_dlg;
    // A running search keeps its target and callback: the call ends before make_target is run or
    // Setup replaces anything.
    if (dialog.Controller().SearchRunning())
        return;
    // An empty callback means searching only. It is tested here because OnReplace is moved from in
    // the next statement.
    const bool replacing = static_cast<bool>(OnReplace);
    dialog.Setup(replacing, make_target(), std::move(OnReplace));
    dialog.ShowDialog();
}

} // namespace

void ShowSearchReplaceDialog(TTMSStylableForm* form, TQBAdvStringGrid& grid, TOnReplacementWanted OnReplace) {
    ShowOver(form, [&grid] { return std::make_unique<TResultGridSearchTarget>(grid); }, std::move(OnReplace));
}

void ShowSearchReplaceDialog(TTMSStylableForm* form, TTextStringGridVirtual& grid, TOnReplacementWanted OnReplace) {
    ShowOver(form, [&grid] { return std::make_unique<TTextLineGridSearchTarget>(grid); }, std::move(OnReplace));
}

// Returns what the replacement reported, even if the user declines to save or the save fails. A
// result of zero or less skips both the refresh and the save.
int32_t ApplyFilenameSearchAndReplace(TQBAdvStringGrid& grid, TQuillBenchholder& document,
                                      const TFilenameReplaceChoice& choice, TTMSStylableForm* owner) {
    TQBBaseList* names = document.QBBaseFilenames();
    if (names == nullptr)
        return 0;
    const int32_t changed = names->DoAFilenameSearchAndReplace(choice.search, choice.replacement,
                                                               choice.within_path_only);
    if (changed <= 0)
        return changed;
    grid.Refresh();
    const UnicodeString file = document.SavedFilename();
    // A document without a file name is changed in memory only, with no question asked.
    if (!file.empty() && OKtoSaveAgainAs(owner, file)) {
        const int32_t height = owner ? owner->height() : 0;
        const int32_t width = owner ? owner->width() : 0;
        if (!document.SaveToFile(file, height, width)) {
            TDialogRequest request;
            request.Owner = owner;
            request.Type = TMsgDlgType::Error;
            request.Text = document.LastError().empty() ? file : document.LastError();
            FormCentredMessageDlg(request);
        }
    }
    return changed;
}

int32_t SearchReplaceFilenames(TQBAdvStringGrid& grid, TQuillBenchholder& document, TTMSStylableForm* owner) {
    // Checked before the dialog opens, so the user is not asked for a replacement that has no
    // names to work on.
    if (document.QBBaseFilenames() == nullptr)
        return 0;
    if (g_filename_dlg == nullptr) {
        g_filename_dlg = new TFormSearchAndReplaceFilename(owner);
        QObject::connect(g_filename_dlg, &QObject::destroyed, [] { g_filename_dlg = nullptr; });
    }
    TFilenameReplaceChoice choice;
    // Cancelling gives 0, the same as having no list of names.
    if (!g_filename_dlg->Execute(choice))
        return 0;
    return ApplyFilenameSearchAndReplace(grid, document, choice, owner);
}

} // namespace phrasel
