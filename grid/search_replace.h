#pragma once
// Search and replace in a grid, without a toolkit: the controller behind the "Search & Replace"
// dialog. It searches one part of a grid (a column of a result grid, or one text of a text-line
// grid) row by row with the program's own search words and search loop, shows each hit in its
// cell's text and, when replacing, offers the text with the hit replaced and hands the accepted
// text to its owner's callback, which writes it into the list.
//
// The controller reaches the grid through TSearchReplaceGrid (an adapter per kind of grid) and the
// dialog through TSearchReplaceView; neither is owned. The view's WaitForAnswer is where the user
// answers a hit: a nested event loop in the program, a script in tests. Messages at the end of a
// run go through the dialog service (platform/dialogs.h).
//
// States: idle; searching (BusyInSearch), within which a hit may be waiting for a button. The
// moves: OK starts a search (idle -> searching) or, in search-only mode while searching, steps to
// the next hit; Yes, yes All and Skip answer the waiting hit; skip All and Cancel end the run
// after the current hit; closing the window is a cancel without hiding. A run ends idle.
//
// Invariants a reader must know:
// 1. Rows are searched from the grid's first entry row: heading rows and title lines are never
//    searched and never reach the callback.
// 2. A cell is searched once, in its text as it was when the row was reached; the hits are found in
//    that text, and each accepted replacement is made in the cell's text as replaced so far, the
//    later hits of the cell moved by the change of length. A hit that overlaps a text already
//    replaced is passed over.
// 3. The callback is called only in replace mode, with a visible dialog and a run not cancelled.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace phrasel {

class TTMSStylableForm;
class TSearchAndDoEngine;
class TSearchWordItems;
struct TSearchFound_Rec;
struct new_search_word_format_rec;

// Help topics of the dialog: replacing, and searching only.
inline constexpr int32_t kSearchReplaceHelpContext = 1420;
inline constexpr int32_t kSearchOnlyHelpContext = 1440;

// Process-wide settings the dialog reads and writes: whether each hit is confirmed (true at
// start), and the search direction (downwards at start; a search always runs downwards).
bool autosearch_confirm();
void Setautosearch_confirm(bool value);
bool search_downwards();
void Setsearch_downwards(bool value);
// The column searched last, kept from one search to the next; -1 at start.
int32_t SearchedColumn();
void SetSearchedColumn(int32_t column);
// Puts the three back as at start.
void ResetSearchReplaceStateForTests();

// One entry of the "Search column" list: a column of a result grid (number: the grid column) or a
// text of a text-line grid (number: the text's index).
struct TSearchPart {
    UnicodeString caption;
    int32_t number = 0;
    bool operator==(const TSearchPart&) const = default;
};

// The grid searched.
class TSearchReplaceGrid {
public:
    virtual ~TSearchReplaceGrid() = default;
    // A result grid (its parts are columns), not a text-line grid (its parts are texts).
    virtual bool IsAQBAdvStringGrid() const = 0;
    virtual int32_t RowCount() const = 0;
    // The first row that shows an entry: below every heading row and title line.
    virtual int32_t FirstEntryRow() const = 0;
    virtual int32_t CurrentRow() const = 0;
    virtual int32_t CurrentColumn() const = 0;
    // The entries of the "Search column" list, and the index among them to select when the part
    // searched last is part (-1 when it is not among them).
    virtual std::vector<TSearchPart> Parts() const = 0;
    virtual int32_t IndexOfPart(int32_t part) const = 0;
    // The part holds numbers (its cells are searched as the grid shows them).
    virtual bool PartIsNumeric(int32_t part) const = 0;
    // The text of row in the part: the cell as the grid shows it (prefix, text and suffix), or
    // the row's line when the row belongs to that text. False when the row has none there.
    virtual bool CellText(int32_t row, int32_t part, UnicodeString& text) = 0;
    // Writes a text into the row's cell or line where the grid holds it; false when the grid holds
    // no text of its own (a result grid asks its list for every cell: its owner writes the list).
    virtual bool SetCellText(int32_t /*row*/, int32_t /*part*/, UnicodeStringView /*text*/) { return false; }
    // A hit in row: the row becomes the current one (with the part's cell selected) and is
    // scrolled into view.
    virtual void ShowHit(int32_t row, int32_t part) = 0;
    virtual void FocusGrid() {}
    virtual void Repaint() = 0;
};

// The owner's callback: the accepted text of the hit's cell (row and part as the hit had them),
// to be written into the list.
using TOnReplacementWanted =
    std::function<void(TSearchReplaceGrid& grid, int32_t row, int32_t part, UnicodeStringView replacement)>;

// What the dialog shows of one hit.
struct TSearchHitDisplay {
    int32_t row = 0;
    int32_t part = 0;
    // The cell's text (as replaced so far), with the hit selected.
    UnicodeString context;
    int32_t start = 0;
    int32_t length = 0;
    // In replace mode: the text with the hit replaced, the replacement selected.
    bool replacing = false;
    UnicodeString replaced;
    int32_t replaced_start = 0;
    int32_t replaced_length = 0;
    bool operator==(const TSearchHitDisplay&) const = default;
};

class TSearchReplaceController;

// The dialog, as the controller drives it.
class TSearchReplaceView {
public:
    virtual ~TSearchReplaceView() = default;
    virtual bool DialogVisible() const = 0;
    virtual void HideDialog() = 0;
    virtual void SetOKEnabled(bool enabled) = 0;
    // Shows the hit in the context edit (and the replacement edit), gives the grid the focus and
    // brings the dialog to the front.
    virtual void ShowHit(const TSearchHitDisplay& hit) = 0;
    // Returns when one of the controller's answers has been given (ButtonPressed) or the dialog
    // has been hidden.
    virtual void WaitForAnswer(TSearchReplaceController& controller) = 0;
};

// What the dialog's controls show when it is shown.
struct TSearchReplaceShowState {
    UnicodeString caption;
    bool replacing = false;
    std::vector<TSearchPart> parts;
    int32_t selected_part = -1; // index into parts
    UnicodeString search_text;
    UnicodeString replace_text;
    bool confirm_each = true;
    int32_t help_context = kSearchOnlyHelpContext;
};

// What OK reads from the controls.
struct TSearchReplaceChoice {
    UnicodeString search_text;
    UnicodeString replace_text;
    bool confirm_each = true;
    int32_t part_index = 0; // index into the shown parts
};

class TSearchReplaceController {
public:
    TSearchReplaceController();
    ~TSearchReplaceController();
    TSearchReplaceController(const TSearchReplaceController&) = delete;
    TSearchReplaceController& operator=(const TSearchReplaceController&) = delete;

    // The dialog and the form over which messages are centred; not owned.
    void SetView(TSearchReplaceView* view) { fView = view; }
    void SetOwnerForm(TTMSStylableForm* owner) { fOwner = owner; }

    // Prepares a search of grid (not owned; it must outlive the search): the callback (replacing
    // when replacing_too), the part searched from the grid's current column, the start row, new
    // search words and a new search engine for the language of the text settings. Refused while a
    // search runs.
    void Setup(bool replacing_too, TSearchReplaceGrid* grid, TOnReplacementWanted OnReplace);
    void SetReplacing(bool replacing) { replace_too = replacing; }
    // Empties the search words and the parts.
    void Clear();

    // The controls' contents when the dialog is shown.
    TSearchReplaceShowState Show();
    // The search text chosen in the combo (Enter, a pick, OK): it becomes the search word used.
    void ChooseSearchText(UnicodeStringView text);
    // OK: starts the search with the choice (returns when it ends), or, while a search-only
    // search runs, steps to the next hit. An empty search text cancels. A failure of the search
    // loop or of the callback (ESearchProblem, text/search_engines.h) ends the run and propagates.
    void OK(const TSearchReplaceChoice& choice);

    // The buttons. Yes: replace this hit. yes All: this and every later hit, without asking (also
    // in later runs). Skip: leave this hit. skip All: end the run now, without the final message.
    // Cancel: end the run and hide the dialog. CloseWindow: the window was closed.
    void Yes();
    void YesAll();
    void Skip();
    void SkipAll();
    void Cancel();
    void CloseWindow();
    // The user edited the replacement edit while a hit waits: that text is handed over on Yes.
    void SetReplacementText(UnicodeStringView text) { fReplacement = UnicodeString(text); }

    bool BusyInSearch() const { return fBusy; }
    // A run is under way, also one that Cancel is ending: the grid and the engine are in use.
    bool SearchRunning() const { return fBusy || fRunning; }
    bool ButtonPressed() const { return fButtonPressed; }
    bool ReplaceToo() const { return replace_too; }
    int32_t HitsThisSearch() const { return hits_this_search; }
    int32_t StartRow() const { return StartRowOfSetup; }
    int32_t LanguageToSearch() const { return language_to_search; }
    const UnicodeString& SearchText() const { return fsearch_text; }
    const UnicodeString& ReplaceText() const { return freplace_text; }
    const UnicodeString& OriginalWide() const { return fOriginalWide; }
    const TSearchWordItems& SearchWords() const { return *searchworditems; }
    int32_t HelpContext() const { return replace_too ? kSearchReplaceHelpContext : kSearchOnlyHelpContext; }
    TSearchReplaceGrid* Grid() const { return fGrid; }

private:
    void RunSearch(int32_t part);
    void StartSearchAndDo(const new_search_word_format_rec* fcurrent_sw);
    bool SearchAndReplaceHit(const TSearchFound_Rec& SearchFound);
    bool Visible() const { return fView && fView->DialogVisible(); }

    TSearchReplaceView* fView = nullptr;
    TTMSStylableForm* fOwner = nullptr;
    TSearchReplaceGrid* fGrid = nullptr;
    std::vector<TSearchPart> fParts;
    int32_t StartRowOfSetup = 0;
    bool replace_too = false;
    std::unique_ptr<TSearchWordItems> searchworditems;
    std::unique_ptr<TSearchAndDoEngine> searchengine;
    UnicodeString fsearch_text;
    UnicodeString freplace_text;
    // The row being searched: its text as it was (the engine's buffer), as replaced so far, how
    // far the later hits move, and where (in the text as it was) the last replacement ends.
    UnicodeString fOriginalWide;
    UnicodeString fWorking;
    int32_t fShift = 0;
    int32_t fReplacedEnd = 0;
    int32_t fRow = 0;
    int32_t fPart = 0;
    // The text offered for the waiting hit.
    UnicodeString fReplacement;
    int32_t language_to_search = 0;
    int32_t hits_this_search = 0;
    bool IsNumericalColumn = false;
    bool fBusy = false;
    // Inside RunSearch, also after Cancel has cleared fBusy.
    bool fRunning = false;
    bool fCancelled = false;
    bool yes = false;
    bool fButtonPressed = false;
    TOnReplacementWanted fOnReplacementWanted;
};

} // namespace phrasel
