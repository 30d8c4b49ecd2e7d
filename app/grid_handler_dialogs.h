#pragma once
// The grid event handlers' dialogs as the program's windows: TGridHandlerDialogs answers the
// dialog part of TGridHandlerWindow (shell/grid_event_handlers.h) with "Delete If ...", the
// set-column editor, "Concordance Sort" and the save dialog of a lemma list. Each window is made
// the first time it is needed and kept, so that what the user typed stays offered; the sort
// dialog may be one the program made at start-up (SetSortForm). The main window derives from it
// and adds the document, the grids and its state refresh.

#include <functional>
#include <memory>

#include "shell/grid_event_handlers.h"

class QWidget;

namespace phrasel {

class TConcSortForm;
class TFormDeleteIf;
class TFormSetColumnEdit;

class TGridHandlerDialogs : public TGridHandlerWindow {
public:
    // parent owns nothing here; the dialogs are shown over it.
    explicit TGridHandlerDialogs(QWidget* parent = nullptr);
    ~TGridHandlerDialogs() override;

    // The list's headings offered, column chosen; true on OK with the text and its column.
    bool ExecuteDeleteIf(TQBBaseList& list, int32_t column, UnicodeString& text, int32_t& data_column) override;
    // The history loaded on first use, the colour flag cleared; true on OK.
    bool ExecuteSetColumnEdit(UnicodeString& text, TColor& colour, bool& colour_changed) override;
    // The sort dialog over the records; they change only on OK.
    bool ExecuteConcSort(TConcSettingsRec32& settings, TSortSettings& sort_settings,
                         bool& highlighted_collocate_in_sort) override;
    // Qt's save dialog in the folder, with the default extension; it asks before replacing a file.
    bool AskSaveFileName(UnicodeStringView title, UnicodeStringView default_extension, UnicodeStringView folder,
                         UnicodeString& file_name) override;

    // The program's sort dialog, when it made one (not owned); else one is made on first use.
    void SetSortForm(TConcSortForm* form) { fSortForm = form; }
    TConcSortForm& SortForm();
    TFormDeleteIf& DeleteIfForm();
    TFormSetColumnEdit& SetColumnForm();
    // Help asked for in the dialogs.
    std::function<void(int32_t)> OnHelp;

private:
    // Hands a dialog's help request to OnHelp as it is when asked.
    std::function<void(int32_t)> HelpForwarder();

    QWidget* fParent;
    TConcSortForm* fSortForm = nullptr;
    std::unique_ptr<TConcSortForm> fOwnSortForm;
    std::unique_ptr<TFormDeleteIf> fDeleteIf;
    std::unique_ptr<TFormSetColumnEdit> fSetColumn;
};

} // namespace phrasel
