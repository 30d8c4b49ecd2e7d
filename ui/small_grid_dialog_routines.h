#pragma once
// The shell's routines that show the small grid dialogs for a grid's commands: Delete If, the
// language change, the lemma-forms window and the set-column editor. Each dialog is made on first
// use and kept for the life of the process (TSmallGridDialogs), so that its choices persist; the
// program frees them (FreeSmallGridDialogs) before its QApplication goes.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "grid/result_grid.h"
#include "grid/small_grid_dialogs.h"
#include "ui/delete_if_dialog.h"
#include "ui/language_change_dialog.h"
#include "ui/lemma_forms_window.h"
#include "ui/set_column_editor.h"

namespace phrasel {

class TSmallGridDialogs {
public:
    TSmallGridDialogs();
    ~TSmallGridDialogs();

    // Each made on first use; the set-column editor loads its history then.
    TFormDeleteIf& DeleteIf();
    TFormLangChange& LangChange();
    TFormLemmaShower& LemmaShower();
    TFormSetColumnEdit& SetColumnEdit();
    bool LemmaShowerMade() const { return fLemmaShower != nullptr; }
    bool SetColumnEditMade() const { return fSetColumnEdit != nullptr; }

    // Given to every dialog as it is made: help for a topic, and the lemma-forms window's printer
    // (a title and the text: the shell's text printing with its preview).
    std::function<void(int32_t topic)> OnHelp;
    TFormLemmaShower::TPrintText OnPrintText;
    // The folder of the set-column history; empty: the user's read/write folder.
    UnicodeString HistoryFolder;

private:
    std::unique_ptr<TFormDeleteIf> fDeleteIf;
    std::unique_ptr<TFormLangChange> fLangChange;
    std::unique_ptr<TFormLemmaShower> fLemmaShower;
    std::unique_ptr<TFormSetColumnEdit> fSetColumnEdit;
};

// The dialogs of the process, made on first use.
TSmallGridDialogs& SmallGridDialogs();
// Frees them (the next use makes them afresh).
void FreeSmallGridDialogs();

// With a list bound and a delete handler on the grid: "Delete If ..." for the current column; on
// OK every undeleted row whose chosen column holds the typed text is marked deleted, each with
// undo, with the hourglass up, and the grid repaints. Answers the rows deleted, -1 when the
// dialog was not shown or was cancelled.
int32_t DeleteRowsIf(TQBAdvStringGrid& grid);
// The language dialog with the favourite languages and the grid's language; true on OK (the
// chosen language was posted to the controller).
bool AskLanguageChange(TQBAdvStringGrid& grid);
// The lemma-forms window (made on first use) with the caption, headers and lines, sorting
// through sort, or through its own sort when sort is empty; shown non-modally.
void ShowLemmaForms(UnicodeStringView caption, const std::vector<TLemmaFormsHeader>& headers,
                    const std::vector<UnicodeString>& lines, TStyledColumnListbox::TSortTheColumn sort = {});
// With a Set column and selected rows: the set-column editor, modally; on OK each selected row's
// Set column gets the dragged colour or the typed text, and the grid repaints. True on OK.
bool EditSetColumnOfSelectedRows(TQBAdvStringGrid& grid);

} // namespace phrasel
