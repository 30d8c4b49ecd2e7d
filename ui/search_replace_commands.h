#pragma once
// The tool shell's two search commands of a grid: the search-and-replace dialog over a result
// grid, and the search and replace in the file names of a result's source texts.

#include <cstdint>

#include "grid/search_replace.h"
#include "ui/search_replace_dialog.h"

namespace phrasel {

class TQBAdvStringGrid;
class TTextStringGridVirtual;
class TQuillBenchholder;
class TTMSStylableForm;

// The one search dialog (nullptr before its first use). Made as a child of the first form that
// asks for it and kept for the life of the process.
TSearchReplaceDlg* SearchReplaceDlg();

// Makes the dialog on first use; does nothing while it searches; else sets it up for grid
// (replacing when a callback is given) and shows it without waiting.
void ShowSearchReplaceDialog(TTMSStylableForm* form, TQBAdvStringGrid& grid, TOnReplacementWanted OnReplace);
// The same over a text-line grid, whose texts are searched one at a time.
void ShowSearchReplaceDialog(TTMSStylableForm* form, TTextStringGridVirtual& grid, TOnReplacementWanted OnReplace);

// Replaces, in the file names of the document's source-file list, the text chosen by the user;
// when anything changed the grid repaints and saving the results file again is offered (the file
// name the document was last saved under; a document never saved keeps its changes until the
// user saves it). Answers the number of names changed.
int32_t ApplyFilenameSearchAndReplace(TQBAdvStringGrid& grid, TQuillBenchholder& document,
                                      const TFilenameReplaceChoice& choice, TTMSStylableForm* owner);

// When the document has a source-file list: the file-name dialog, modally, then the replacement
// above on OK. Answers the number of names changed.
int32_t SearchReplaceFilenames(TQBAdvStringGrid& grid, TQuillBenchholder& document, TTMSStylableForm* owner);

} // namespace phrasel
