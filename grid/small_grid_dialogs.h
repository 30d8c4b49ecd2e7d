#pragma once
// The small dialogs of the result grid without their windows: "Delete If ..." (a text and a
// column; every row whose column matches is deleted with undo), "Change language" (the favourite
// languages offered, the chosen one posted to the controller), "Lemma forms" (the forms joined
// under a lemma, sortable, copied as text) and the set-column editor (a value or a colour put
// into the Set column of the selected rows, offering earlier values from its history). The Qt
// dialogs (ui/delete_if_dialog.h, ui/language_change_dialog.h, ui/lemma_forms_window.h,
// ui/set_column_editor.h) show this state; the shell's routines (ui/small_grid_dialog_routines.h)
// run them over a grid.
//
// Columns are the list's columns (heading indexes; 0 the row-number column). Rows are entry
// indexes of the list (0-based), as TQBAdvStringGrid::GetSelectedRowsAsList gives them.

#include <cstdint>
#include <vector>

#include "framework/result_list_base.h"
#include "grid/set_column_history.h"
#include "platform/containers.h"
#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

// ---- Delete If ----

inline constexpr int32_t kDeleteIfHelpContext = 5320;
// The text the "Line contains:" edit starts with.
inline constexpr UnicodeStringView kDeleteIfInitialText = u"#";

class TDeleteIfModel {
public:
    UnicodeString LineContains = UnicodeString(kDeleteIfInitialText);
    // The chosen column; kept as given when the list offers no columns.
    int32_t DataColumn = 0;

    // The combo's entries become the captions of the list's visible columns from column 1 on,
    // each carrying its column number; DataColumn := aColumn, and the entry showing it is chosen
    // (none when the column is not offered). Without a list the combo is empty.
    void SetTheHeaders(int32_t aColumn, TQBBaseDataClass* AList);
    // Choosing an entry sets DataColumn to its column number; an index outside the entries
    // changes nothing.
    void ChooseEntry(int32_t index);

    const TQBStringList<int32_t>& Entries() const { return fEntries; }
    // The chosen entry, -1 when none is.
    int32_t ItemIndex() const { return fItemIndex; }
    TQBBaseDataClass* DataList() const { return fDataList; }

private:
    TQBStringList<int32_t> fEntries;
    int32_t fItemIndex = -1;
    TQBBaseDataClass* fDataList = nullptr;
};

// Marks deleted, each with its own undo action, every undeleted row whose text in column holds
// the search word made from text under the list's locale (the installed entry matcher,
// framework/entry_matcher.h). Answers the rows deleted; 0 for an empty text, a list that does
// not match its rows, a busy list or when no matcher is installed.
int32_t DeleteRowsWhichMatch(TQBBaseDataClass& list, UnicodeStringView text, int32_t column);

// ---- Change language ----

inline constexpr int32_t kLanguageChangeHelpContext = 5390;

class TLanguageChangeModel {
public:
    // The alternatives become the TAB-separated names; the one equal to current_name (the text
    // settings' language) is chosen, none when it is absent.
    void SetAlternatives(UnicodeStringView names, UnicodeStringView current_name);
    // What the "Existing" edit shows.
    void SetCurrentLangTo(UnicodeStringView name) { fExisting = UnicodeString(name); }
    // Choosing an alternative; an index outside them chooses none.
    void Choose(int32_t index);

    const std::vector<UnicodeString>& Alternatives() const { return fAlternatives; }
    const UnicodeString& Existing() const { return fExisting; }
    int32_t ItemIndex() const { return fItemIndex; }
    // "Change" is offered only once a language is chosen: with none there is nothing to post.
    bool CanChange() const { return fItemIndex >= 0; }

private:
    std::vector<UnicodeString> fAlternatives;
    UnicodeString fExisting;
    int32_t fItemIndex = -1;
};

// ---- Lemma forms ----

inline constexpr int32_t kLemmaFormsHelpContext = 2790;

struct TLemmaFormsHeader {
    UnicodeString text;
    int32_t width = 0;
};

// The headers the window starts with (two sections, 150 and 500 pixels).
std::vector<TLemmaFormsHeader> DefaultLemmaFormsHeaders();
// The section widths for a list box of that client width: each header's own width, the last one
// taking the rest of the width (never less than its own when the others leave too little).
std::vector<int32_t> LemmaFormsSectionWidths(const std::vector<TLemmaFormsHeader>& headers,
                                             int32_t client_width);
// The lines sorted as whole lines (the column does not matter), ascending when ascending is set,
// else descending. Lines that compare equal keep their order when ascending.
std::vector<UnicodeString> SortedLemmaFormLines(std::vector<UnicodeString> lines, bool ascending);
// The text "Copy" puts on the clipboard: every line, each ended by a line break.
UnicodeString LemmaFormsAsText(const std::vector<UnicodeString>& lines);

// ---- Set-column editor ----

inline constexpr int32_t kSetColumnEditorHelpContext = 1950;

// A colour of the web-colour list: its name and its value ($BBGGRR).
struct TWebColour {
    UnicodeStringView name;
    TColor colour;
};
// The web-colour list, in the order it is shown.
const std::vector<TWebColour>& WebColours();

// The Set column the editor fills for a grid column: that column when it is one of the list's
// set columns, else the list type's own set column, else the first set column the user added;
// -1 when the list has none.
int32_t SetColumnFor(TQBBaseDataClass& list, int32_t grid_column);

class TSetColumnEditModel {
public:
    // The value combo's text.
    UnicodeString Text;
    // A colour was dragged onto the combo since ClearColourChanged.
    bool ColourChanged = false;
    // The combo's colour: the dragged one, or the style's control colour.
    TColor Colour = 0;

    // Reads the history of folder on first use (later calls keep what is held); false with the
    // reason when an existing file could not be read (the combo then starts empty).
    bool LoadHistory(UnicodeStringView folder, UnicodeString* error = nullptr);
    bool HistoryLoaded() const { return fHistoryLoaded; }
    const TSetColumnHistory& History() const { return fHistory; }
    // ColourChanged := false; the combo takes the control colour.
    void ClearColourChanged(TColor control_colour);
    // A colour from the web-colour list dropped on the combo.
    void DropColour(TColor colour);
    // OK: a typed value (not a colour) joins the history once and the history is saved. False
    // with the reason when the save failed (the rows are still set).
    bool Accept(UnicodeString* error = nullptr);
    // Puts the accepted value into column of each row: the dragged colour as the row's category
    // colour when ColourChanged, else Text as its set-column text. Rows outside the list are
    // skipped; the message loop gets a turn per row. Answers the rows set.
    int32_t ApplyToRows(TQBBaseDataClass& list, const TQBLongintList& rows, int32_t column) const;

private:
    TSetColumnHistory fHistory;
    bool fHistoryLoaded = false;
};

} // namespace phrasel
