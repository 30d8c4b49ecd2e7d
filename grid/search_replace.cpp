#include "grid/search_replace.h"

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "text/search_engines.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

bool g_autosearch_confirm = true;
bool g_search_downwards = true;
int32_t g_searched_column = -1;

} // namespace

bool autosearch_confirm() {
    return g_autosearch_confirm;
}
void Setautosearch_confirm(bool value) {
    g_autosearch_confirm = value;
}
bool search_downwards() {
    return g_search_downwards;
}
void Setsearch_downwards(bool value) {
    g_search_downwards = value;
}
int32_t SearchedColumn() {
    return g_searched_column;
}
void SetSearchedColumn(int32_t column) {
    g_searched_column = column;
}
void ResetSearchReplaceStateForTests() {
    g_autosearch_confirm = true;
    g_search_downwards = true;
    g_searched_column = -1;
}

TSearchReplaceController::TSearchReplaceController() : searchworditems(std::make_unique<TSearchWordItems>()) {}

TSearchReplaceController::~TSearchReplaceController() = default;

void TSearchReplaceController::Setup(bool replacing_too, TSearchReplaceGrid* grid, TOnReplacementWanted OnReplace) {
    // A run that is ending (after Cancel, from a yield) still works with the engine and the grid.
    if (fBusy || fRunning)
        return;
    replace_too = replacing_too;
    fOnReplacementWanted = std::move(OnReplace);
    fGrid = grid;
    fParts.clear();
    fOriginalWide.clear();
    fWorking.clear();
    fReplacement.clear();
    if (fGrid) {
        if (fGrid->IsAQBAdvStringGrid())
            SetSearchedColumn(fGrid->CurrentColumn());
        StartRowOfSetup = fGrid->CurrentRow();
    }
    // The search words and the engine follow the language of the text settings as it is now.
    textsett_rec32 settings;
    GetTextSettings(settings);
    const uint32_t lcid = settings.LCID();
    // The dialog searches for one typed text at a time: a slash in it is searched for as typed.
    searchworditems = std::make_unique<TSearchWordItems>(IgnoreTagsOfTextSettings(settings), lcid, false);
    searchengine = std::make_unique<TSearchAndDoEngine>(true, true, lcid, nullptr);
}

void TSearchReplaceController::Clear() {
    if (fRunning)
        return;
    searchworditems->Clear();
    fParts.clear();
}

TSearchReplaceShowState TSearchReplaceController::Show() {
    TSearchReplaceShowState state;
    state.replacing = replace_too;
    state.caption = UnicodeString(replace_too ? _QBSearchAndReplace : _QBSearch);
    state.search_text = fsearch_text;
    state.replace_text = freplace_text;
    state.confirm_each = autosearch_confirm();
    state.help_context = HelpContext();
    fParts = fGrid ? fGrid->Parts() : std::vector<TSearchPart>{};
    state.parts = fParts;
    if (!fParts.empty()) {
        if (fGrid->IsAQBAdvStringGrid())
            state.selected_part = std::max(0, fGrid->IndexOfPart(SearchedColumn()));
        else
            state.selected_part = static_cast<int32_t>(fParts.size()) - 1;
    }
    if (fView)
        fView->SetOKEnabled(true);
    return state;
}

void TSearchReplaceController::ChooseSearchText(UnicodeStringView text) {
    fsearch_text = UnicodeString(text);
    if (searchworditems->Count() == 0) {
        searchworditems->AddASearchWord(text);
    } else if (searchworditems->SearchWordPointer(0)->typed_in_widestr != text) {
        // A text typed before is brought back to the top; a new one is inserted there.
        const int32_t known = searchworditems->TypeInIndexOf(text);
        if (known > 0)
            searchworditems->MoveToTop(known);
        else
            searchworditems->InsertASearchWordAtTop(text, false);
    }
}

void TSearchReplaceController::OK(const TSearchReplaceChoice& choice) {
    // A replace run is under way (OK is disabled meanwhile), or a cancelled run is ending: a second
    // run can't start inside it.
    if ((fBusy && replace_too) || (fRunning && !fBusy))
        return;
    if (fView)
        fView->SetOKEnabled(!replace_too);
    fButtonPressed = false;
    Setsearch_downwards(true);
    const bool chosen = choice.part_index >= 0 && choice.part_index < static_cast<int32_t>(fParts.size());
    if (chosen && fGrid && fGrid->IsAQBAdvStringGrid())
        SetSearchedColumn(fParts[static_cast<size_t>(choice.part_index)].number);
    if (choice.search_text.empty()) {
        Cancel();
        if (fView)
            fView->SetOKEnabled(true);
        return;
    }
    ChooseSearchText(choice.search_text);
    if (!fBusy) {
        if (!chosen || !fGrid) {
            if (fView)
                fView->SetOKEnabled(true);
            return;
        }
        freplace_text = choice.replace_text;
        Setautosearch_confirm(choice.confirm_each);
        fBusy = true;
        language_to_search = choice.part_index;
        RunSearch(fParts[static_cast<size_t>(choice.part_index)].number);
        if (fView)
            fView->SetOKEnabled(true);
    } else {
        Skip();
        if (fView)
            fView->SetOKEnabled(true);
    }
}

void TSearchReplaceController::RunSearch(int32_t part) {
    // Idle again however the run ends (a callback or the search loop may throw).
    struct TRunScope {
        TSearchReplaceController& c;
        explicit TRunScope(TSearchReplaceController& owner) : c(owner) { c.fRunning = true; }
        ~TRunScope() {
            c.fBusy = false;
            c.fRunning = false;
        }
    } scope(*this);
    hits_this_search = 0;
    fCancelled = false;
    fPart = part;
    IsNumericalColumn = fGrid->PartIsNumeric(part);
    searchworditems->ClearHits();
    // The run keeps its word and its text, also when another is chosen while a hit waits (the
    // items' holders stay where they are while a run is under way).
    const new_search_word_format_rec* fcurrent_sw = searchworditems->SearchWordPointer(0);
    const UnicodeString searched = fsearch_text;
    if (fcurrent_sw) {
        for (int32_t row = fGrid->FirstEntryRow(); row < fGrid->RowCount() && !fCancelled; ++row) {
            UnicodeString text;
            if (!fGrid->CellText(row, part, text))
                continue;
            fOriginalWide = std::move(text);
            fWorking = fOriginalWide;
            fShift = 0;
            fReplacedEnd = 0;
            fRow = row;
            searchengine->current_search_row = row;
            StartSearchAndDo(fcurrent_sw);
        }
    }
    fBusy = false;
    if (!fCancelled) {
        const UnicodeString quoted = u"\"" + searched + u"\"";
        if (hits_this_search > 0)
            NoMoreSFound(fOwner, quoted);
        else
            SearchFailedToFindS(fOwner, quoted);
    }
    fGrid->Repaint();
}

void TSearchReplaceController::StartSearchAndDo(const new_search_word_format_rec* fcurrent_sw) {
    searchengine->PrepareFirst(fOriginalWide.c_str(), -1, 0,
                               [this](TSearchAndDoEngine&, TSearchFound_Rec& found) {
                                   return SearchAndReplaceHit(found);
                               },
                               {});
    searchengine->SearchAndDo(fcurrent_sw);
}

bool TSearchReplaceController::SearchAndReplaceHit(const TSearchFound_Rec& SearchFound) {
    if (fCancelled)
        return true;
    const int32_t start = SearchFound.hit_pos_in_characters;
    const int32_t length = std::max(SearchFound.hit_characters, SearchFound.exact_hit_len);
    // The text of this hit was taken by an earlier replacement in the cell.
    if (start < fReplacedEnd)
        return true;
    ++hits_this_search;
    fGrid->ShowHit(fRow, fPart);

    TSearchHitDisplay display;
    display.row = fRow;
    display.part = fPart;
    display.context = fWorking;
    display.start = start + fShift;
    display.length = std::min<int32_t>(length, static_cast<int32_t>(fWorking.size()) - display.start);
    display.replacing = replace_too;
    if (replace_too) {
        display.replaced = fWorking;
        display.replaced.replace(static_cast<size_t>(display.start), static_cast<size_t>(display.length),
                                 freplace_text);
        display.replaced_start = display.start;
        display.replaced_length = static_cast<int32_t>(freplace_text.size());
    }
    fReplacement = display.replaced;
    if (fView)
        fView->ShowHit(display);
    fGrid->FocusGrid();

    yes = false;
    fButtonPressed = false;
    if (Visible() && !fCancelled && (!replace_too || autosearch_confirm()))
        fView->WaitForAnswer(*this);

    if ((!autosearch_confirm() || yes) && Visible() && !fCancelled && replace_too && fOnReplacementWanted) {
        const UnicodeString handed = fReplacement;
        fOnReplacementWanted(*fGrid, fRow, fPart, handed);
        // Later hits of the cell are found in its text as it was; they land in the text as now
        // replaced, moved by the change of length.
        fShift += static_cast<int32_t>(handed.size()) - static_cast<int32_t>(fWorking.size());
        fWorking = handed;
        fReplacedEnd = start + length;
    }
    return true;
}

void TSearchReplaceController::Yes() {
    yes = true;
    fButtonPressed = true;
}

void TSearchReplaceController::YesAll() {
    Setautosearch_confirm(false);
    Yes();
}

void TSearchReplaceController::Skip() {
    yes = false;
    fButtonPressed = true;
}

void TSearchReplaceController::SkipAll() {
    yes = false;
    fButtonPressed = true;
    fCancelled = true;
    if (searchengine)
        searchengine->Cancel();
}

void TSearchReplaceController::Cancel() {
    fBusy = false;
    fCancelled = true;
    if (searchengine)
        searchengine->Cancel();
    fButtonPressed = true;
    if (fView)
        fView->HideDialog();
}

void TSearchReplaceController::CloseWindow() {
    fButtonPressed = true;
    fCancelled = true;
    if (searchengine)
        searchengine->Cancel();
}

} // namespace phrasel
