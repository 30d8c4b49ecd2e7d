// The grid event handlers' dialogs: Delete If, the set-column editor, the sort dialog, saving.

#include "app/grid_handler_dialogs.h"

#include <QFileDialog>

#include "app/sort_dialog.h"
#include "framework/result_list.h"
#include "ui/delete_if_dialog.h"
#include "ui/qt_strings.h"
#include "ui/set_column_editor.h"

namespace phrasel {

// Runs the grid handlers' modal questions over one parent window and hands the answers back
// through reference parameters. The three form getters build a dialog when it is first needed,
// name it, connect its help request and keep it, so a later call meets the same form with its
// state. Each Execute method fetches its form, prepares it, runs it and returns false when the
// user backs out. The save dialog is the exception: it is built afresh for each question.
TGridHandlerDialogs::TGridHandlerDialogs(QWidget* parent) : fParent(parent) {}

TGridHandlerDialogs::~TGridHandlerDialogs() = default;

std::function<void(int32_t)> TGridHandlerDialogs::HelpForwarder() {
    // OnHelp is looked up when help is asked for, not when the dialog is made, so it may be set or
    // replaced later; with none set the request is dropped.
    return [this](int32_t topic) {
        if (OnHelp)
            OnHelp(topic);
    };
}

TConcSortForm& TGridHandlerDialogs::SortForm() {
    // A form given by SetSortForm wins even when an own one was made before; that one is kept for
    // when the pointer is null again.
    if (fSortForm)
        return *fSortForm;
    if (!fOwnSortForm) {
        fOwnSortForm = std::make_unique<TConcSortForm>(fParent);
        fOwnSortForm->setObjectName(QStringLiteral("concSortForm"));
        fOwnSortForm->OnHelp = HelpForwarder();
    }
    return *fOwnSortForm;
}

TFormDeleteIf& TGridHandlerDialogs::DeleteIfForm() {
    if (!fDeleteIf) {
        fDeleteIf = std::make_unique<TFormDeleteIf>(fParent);
        fDeleteIf->setObjectName(QStringLiteral("deleteIfForm"));
        fDeleteIf->OnHelp = HelpForwarder();
    }
    return *fDeleteIf;
}

TFormSetColumnEdit& TGridHandlerDialogs::SetColumnForm() {
    if (!fSetColumn) {
        fSetColumn = std::make_unique<TFormSetColumnEdit>(fParent);
        fSetColumn->setObjectName(QStringLiteral("setColumnEditForm"));
        fSetColumn->OnHelp = HelpForwarder();
        // A history that can't be read is reported by the form; the editor starts empty then.
        fSetColumn->LoadHistory();
    }
    return *fSetColumn;
}

bool TGridHandlerDialogs::ExecuteDeleteIf(TQBBaseList& list, int32_t column, UnicodeString& text,
                                          int32_t& data_column) {
    TFormDeleteIf& form = DeleteIfForm();
    form.SetTheHeaders(column, &list);
    if (!form.ExecuteDeleteIf())
        return false;
    // The outputs are written after OK alone, so a cancelled dialog leaves the caller's values as
    // they were.
    text = form.Model().LineContains;
    data_column = form.Model().DataColumn;
    return true;
}

bool TGridHandlerDialogs::ExecuteSetColumnEdit(UnicodeString& text, TColor& colour, bool& colour_changed) {
    TFormSetColumnEdit& form = SetColumnForm();
    form.ClearColourChanged();
    if (!form.ExecuteSetColumnEdit())
        return false;
    text = form.Model().Text;
    colour = form.Model().Colour;
    colour_changed = form.Model().ColourChanged;
    return true;
}

bool TGridHandlerDialogs::ExecuteConcSort(TConcSettingsRec32& settings, TSortSettings& sort_settings,
                                          bool& highlighted_collocate_in_sort) {
    TConcSortForm& form = SortForm();
    // The dialog works on the caller's records through these pointers. They are cleared after
    // Execute, because the form is kept and the records may be gone by then.
    form.PConc_settings = &settings;
    form.PSortSettings = &sort_settings;
    const bool ok = form.Execute();
    highlighted_collocate_in_sort = ok && form.highlighted_collocate_in_sort();
    form.PConc_settings = nullptr;
    form.PSortSettings = nullptr;
    return ok;
}

bool TGridHandlerDialogs::AskSaveFileName(UnicodeStringView title, UnicodeStringView default_extension,
                                          UnicodeStringView folder, UnicodeString& file_name) {
    QFileDialog dialog(fParent, ToQString(title), ToQString(folder));
    dialog.setObjectName(QStringLiteral("saveFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    UnicodeString suffix(default_extension);
    // One leading dot goes: ".txt" becomes "txt".
    if (!suffix.empty() && suffix.front() == u'.')
        suffix.erase(0, 1);
    dialog.setDefaultSuffix(ToQString(suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    file_name = FromQString(dialog.selectedFiles().front());
    return !file_name.empty();
}

} // namespace phrasel
