// The shell's routines of the small grid dialogs and the dialogs they keep.

#include "ui/small_grid_dialog_routines.h"

#include "platform/progress.h"
#include "platform/settings_library.h"
#include "ui/qt_strings.h"

namespace phrasel {

// Keeps one set of dialogs for the process and runs the grid commands that use them. An accessor
// builds its dialog on first use and gives it the handlers set on TSmallGridDialogs at that
// moment. The two commands that change rows read what they need from the grid, run their dialog
// modally, then fetch the bound list again before touching it, because events are handled while
// the dialog is up. ShowLemmaForms just fills its window, shows it and returns.
TSmallGridDialogs::TSmallGridDialogs() = default;
TSmallGridDialogs::~TSmallGridDialogs() = default;

TFormDeleteIf& TSmallGridDialogs::DeleteIf() {
    // OnHelp is copied here, so a handler assigned to TSmallGridDialogs later does not reach a
    // dialog already made.
    if (!fDeleteIf) {
        fDeleteIf = std::make_unique<TFormDeleteIf>();
        fDeleteIf->OnHelp = OnHelp;
    }
    return *fDeleteIf;
}

TFormLangChange& TSmallGridDialogs::LangChange() {
    if (!fLangChange) {
        fLangChange = std::make_unique<TFormLangChange>();
        fLangChange->OnHelp = OnHelp;
    }
    return *fLangChange;
}

TFormLemmaShower& TSmallGridDialogs::LemmaShower() {
    if (!fLemmaShower) {
        fLemmaShower = std::make_unique<TFormLemmaShower>();
        fLemmaShower->OnHelp = OnHelp;
        fLemmaShower->OnPrintText = OnPrintText;
    }
    return *fLemmaShower;
}

TFormSetColumnEdit& TSmallGridDialogs::SetColumnEdit() {
    if (!fSetColumnEdit) {
        fSetColumnEdit = std::make_unique<TFormSetColumnEdit>();
        fSetColumnEdit->OnHelp = OnHelp;
        UnicodeString error;
        // HistoryFolder is read at this first call; changing it later has no effect until the
        // dialogs are freed. After a failed load the editor is still kept and returned, so the
        // load is not tried again.
        const bool loaded = HistoryFolder.empty() ? fSetColumnEdit->LoadHistory(&error)
                                                  : fSetColumnEdit->LoadHistoryFrom(HistoryFolder, &error);
        if (!loaded)
            ProgressObject().ShowError(error);
    }
    return *fSetColumnEdit;
}

namespace {

std::unique_ptr<TSmallGridDialogs>& Holder() {
    static std::unique_ptr<TSmallGridDialogs> holder;
    return holder;
}

} // namespace

TSmallGridDialogs& SmallGridDialogs() {
    if (!Holder())
        Holder() = std::make_unique<TSmallGridDialogs>();
    return *Holder();
}

void FreeSmallGridDialogs() {
    // OnHelp, OnPrintText and HistoryFolder go with the object and must be set again on the next
    // one. References taken from the accessors dangle from here on.
    Holder().reset();
}

int32_t DeleteRowsIf(TQBAdvStringGrid& grid) {
    TQBBaseDataClass* list = grid.CurrentQBList();
    if (!list || !grid.On_DeleteOrRestoreRow)
        return -1;
    TFormDeleteIf& dialog = SmallGridDialogs().DeleteIf();
    dialog.SetTheHeaders(grid.RealColIndex(grid.Col()), list);
    if (!dialog.ExecuteDeleteIf())
        return -1;
    // The list may have been unbound while the dialog was up.
    list = grid.CurrentQBList();
    if (!list)
        return -1;
    grid.SetCursor(TGridCursor::crHourGlass);
    const int32_t deleted =
        DeleteRowsWhichMatch(*list, dialog.Model().LineContains, dialog.Model().DataColumn);
    grid.SetCursor(TGridCursor::crDefault);
    grid.Refresh();
    return deleted;
}

bool AskLanguageChange(TQBAdvStringGrid& grid) {
    TFormLangChange& dialog = SmallGridDialogs().LangChange();
    UnicodeString names;
    for (const UnicodeString& name : GetNamesOfFavouriteLanguages()) {
        // The tab goes between names, not in front: three names give two tabs.
        if (!names.empty())
            names += u'\t';
        names += name;
    }
    dialog.SetAlternatives(names);
    dialog.SetCurrentLangTo(grid.Language().language_name());
    return dialog.Execute();
}

void ShowLemmaForms(UnicodeStringView caption, const std::vector<TLemmaFormsHeader>& headers,
                    const std::vector<UnicodeString>& lines, TStyledColumnListbox::TSortTheColumn sort) {
    TFormLemmaShower& window = SmallGridDialogs().LemmaShower();
    window.setWindowTitle(ToQString(caption));
    window.SetTheHeaders(headers);
    window.SetLines(lines);
    window.BindSortHandler(std::move(sort));
    window.show();
    window.raise();
}

bool EditSetColumnOfSelectedRows(TQBAdvStringGrid& grid) {
    TFormSetColumnEdit& dialog = SmallGridDialogs().SetColumnEdit();
    // The editor is kept between uses, so a colour dragged last time would otherwise count as this
    // time's answer.
    dialog.ClearColourChanged();
    TQBBaseDataClass* list = grid.CurrentQBList();
    if (!list)
        return false;
    // Column and rows are read before the editor opens, so the answer goes to the rows selected
    // when the command was given.
    const int32_t column = SetColumnFor(*list, grid.RealColIndex(grid.Col()));
    const TQBLongintList rows = grid.GetSelectedRowsAsList();
    if (column < 0 || rows.Count() == 0)
        return false;
    if (!dialog.ExecuteSetColumnEdit())
        return false;
    list = grid.CurrentQBList();
    if (!list)
        return false;
    dialog.Model().ApplyToRows(*list, rows, column);
    grid.Refresh();
    return true;
}

} // namespace phrasel
