/*
 * Gives the grid tests a list whose contents can be foretold from row and column numbers, and a
 * log that turns grid callbacks into text that can be compared. A test builds the list, binds it
 * to a grid with MatchGridToListType, lets the log attach its handlers, drives the grid and then
 * compares the collected lines. The handlers write to and read from the log object itself, so it
 * must stay alive and in place while the grid can raise events. The answer flags are read when an
 * event arrives, so a test may change them between two steps.
 */
#pragma once
// A small list for the grid tests (words in column 1, overall rows on demand, counted cell
// requests) and a grid bound to it, with every event recorded as one line of text.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/headings.h"
#include "grid/result_grid.h"
#include "platform/runtime.h"
#include "tests/framework/test_lists.h"

namespace phrasel::testing {

class TGridTestList : public TTestWordList {
public:
    // words entries of a list of the type, with headings of that many columns (at least 3).
    explicit TGridTestList(int32_t words, int32_t columns = 4, TListType type = 0)
        : TTestWordList(true, 1252, 0x0409, type) {
        auto headings = std::make_unique<TGridHeaderList>(type);
        // The lower bound keeps columns 0 to 2 present whatever the caller passes: columns = 1
        // still gives three headings.
        for (int32_t c = 0; c < std::max(3, columns); ++c) {
            grid_head_type32 h;
            h.Setoriginal_column(static_cast<int16_t>(c));
            // Values are derived from the column index so that a test can tell which heading it
            // received: column 3 has width 53, caption col3, hint hint3 and help context 3003.
            h.Setwidth(static_cast<int16_t>(50 + c));
            h.Setvisible(true);
            h.caption = u"col" + UTF16(c);
            h.hint = u"hint" + UTF16(c);
            h.Sethelp_context(c == 2 ? 0 : 3000 + c);
            headings->AddOne(h);
        }
        // Ownership passes to the list here, so headings must not be used below this line.
        SetGridHeadings(std::move(headings));
        // The number in a word is its zero-based entry index, w0 being the first. Zero words skips
        // the loop and leaves headings without entries.
        for (int32_t i = 0; i < words; ++i)
            AddWordEntry(u"w" + UTF16(i));
    }

    // Widens the characters one by one, which is enough because to_string yields only ASCII digits
    // and a minus sign.
    static UnicodeString UTF16(int32_t n) {
        const std::string s = std::to_string(n);
        return UnicodeString(s.begin(), s.end());
    }

    // Reads the field at the moment of the call, so overall has to be set before the grid is bound
    // for the row count to include it.
    int32_t OverallCount() override { return overall; }
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override {
        // Counted before anything else, so a request that ends without text is recorded too. An
        // unchanged number proves that the grid answered without asking the list.
        ++cell_requests;
        drawgrid_data_rec d = TTestWordList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
        // Only a real entry in data column 1 gets its word. The count test must come before
        // GetEntry, since it keeps a row past the last entry from being looked up; other cells
        // keep the text of the base class.
        if (d.has_entry && !d.fixed_cell && ARow < Count() && d.data_column == 1)
            d.text = WordEntry(GetEntry(ARow))->w;
        return d;
    }

    int32_t overall = 0;
    int32_t cell_requests = 0;
};

// Records every event of a grid as "name(arguments)".
class TEventLog {
public:
    // Replaces whatever handlers these events had, so a test that wants its own handler for one of
    // them sets it after this call. On_DataTweak, On_StatusbarMessage and On_GetSaveAsCharacters
    // are left as they are.
    void AssignAll(TQBAdvStringGrid& g);
    std::vector<std::string> lines;
    // Answers of the Boolean events.
    bool toolbar_showing = true;
    bool try_edit = true;
    bool prefilter = false;
    bool save_dialog_ok = true;

    // Puts one space between lines and none in front: Undo followed by Save(T) gives "Undo
    // Save(T)". An empty log gives an empty string.
    std::string Joined() const {
        std::string s;
        for (const std::string& l : lines)
            s += (s.empty() ? "" : " ") + l;
        return s;
    }
};

// A uint16_t key is promoted to int and therefore picks this overload, not the bool one, so keys
// are logged as numbers.
inline std::string Str(int32_t n) {
    return std::to_string(n);
}
inline std::string Str(bool b) {
    return b ? "T" : "F";
}

inline void TEventLog::AssignAll(TQBAdvStringGrid& g) {
    // Makes the handler for events that carry nothing but the grid. The inner lambda keeps the
    // pointer, not the characters, so name must be a string literal or live as long as the
    // handler.
    auto notify = [this](const char* name) {
        return [this, name](TQBAdvStringGrid&) { lines.push_back(std::string(name)); };
    };
    g.On_Associates = notify("Associates");
    g.On_AutoHeight = notify("AutoHeight");
    g.On_AutoJoin = notify("AutoJoin");
    g.On_AutosizeAllColumns = notify("AutosizeAllColumns");
    g.On_ChangeLanguageNow = notify("ChangeLanguageNow");
    g.On_ClearSetColumn = notify("ClearSetColumn");
    g.On_Clumps = notify("Clumps");
    g.On_Clusters = notify("Clusters");
    g.On_Collocates = notify("Collocates");
    g.On_ColourCategorise = notify("ColourCategorise");
    g.On_ComputeConcordance = notify("ComputeConcordance");
    g.On_ComputeLinks = notify("ComputeLinks");
    g.On_ComputeRelationships = notify("ComputeRelationships");
    g.On_ComputeTimeline = notify("ComputeTimeline");
    g.On_ComputeWordCloud = notify("ComputeWordCloud");
    g.On_CopyDataLine = notify("CopyDataLine");
    g.On_DeleteIf = notify("DeleteIf");
    g.On_EditLine = notify("EditLine");
    g.On_EditSetColumn = notify("EditSetColumn");
    g.On_EscapePressed = notify("EscapePressed");
    g.On_FindDuplicates = notify("FindDuplicates");
    g.On_FindUnusual = notify("FindUnusual");
    g.On_FollowCollocates = notify("FollowCollocates");
    g.On_FreezeColumns = notify("FreezeColumns");
    g.On_GetStarted = notify("GetStarted");
    g.On_HighlightCollocate = notify("HighlightCollocate");
    g.On_JoinClusters = notify("JoinClusters");
    g.On_Layout = notify("Layout");
    g.On_Lemmas = notify("Lemmas");
    g.On_LoadAKeyWordList = notify("LoadAKeyWordList");
    g.On_Match = notify("Match");
    g.On_MergeWith = notify("MergeWith");
    g.On_Patterns = notify("Patterns");
    g.On_PlayMedia = notify("PlayMedia");
    g.On_Plot = notify("Plot");
    g.On_PlotDisplayChange = notify("PlotDisplayChange");
    g.On_RandomReduce = notify("RandomReduce");
    g.On_RecomputeTokens = notify("RecomputeTokens");
    g.On_Redo = notify("Redo");
    g.On_Refresh = notify("Refresh");
    g.On_ReverseDelete = notify("ReverseDelete");
    g.On_SaveLemmasAsLemmaFile = notify("SaveLemmasAsLemmaFile");
    g.On_SearchAndReplace = notify("SearchAndReplace");
    g.On_SearchAndReplaceFilenames = notify("SearchAndReplaceFilenames");
    g.On_ShowFilenames = notify("ShowFilenames");
    g.On_SpeakACell = notify("SpeakACell");
    g.On_Statistics = notify("Statistics");
    g.On_SummaryStats = notify("SummaryStats");
    g.On_ToggleShowRawNumbers = notify("ToggleShowRawNumbers");
    g.On_Undo = notify("Undo");
    g.On_Zap = notify("Zap");
    g.On_ComputeColumnTotals = [this](TQBAdvStringGrid&) {
        lines.push_back("ComputeColumnTotals");
        return true;
    };
    // Questions about state are answered without a line, so the log holds actions and not how
    // often the grid asked.
    g.On_IsToolbarShowing = [this](TQBAdvStringGrid&) { return toolbar_showing; };
    g.On_OKtoSaveCustomisedHeadings = [](TQBAdvStringGrid&) { return true; };
    g.On_TypedKeyPreFiltered = [this](TQBAdvStringGrid&, uint16_t key) {
        lines.push_back("TypedKeyPreFiltered(" + Str(key) + ")");
        return prefilter;
    };
    // Logs the row range only: a selection from row 3 to row 5 gives FindFiles(3-5), whatever its
    // columns are.
    auto selection = [this](const char* name) {
        return [this, name](TQBAdvStringGrid&, const TGridRect& s) {
            lines.push_back(std::string(name) + "(" + Str(s.Top) + "-" + Str(s.Bottom) + ")");
        };
    };
    g.On_FindFiles = selection("FindFiles");
    g.On_SourceTexts = selection("SourceTexts");
    g.On_ModifySourceTexts = [this](TQBAdvStringGrid&, int32_t tag) {
        lines.push_back("ModifySourceTexts(" + Str(tag) + ")");
    };
    g.On_FindNextDeleted = [this](TQBAdvStringGrid&, int32_t row) {
        lines.push_back("FindNextDeleted(" + Str(row) + ")");
    };
    g.On_Search = [this](TQBAdvStringGrid&, int32_t c, int32_t r) {
        lines.push_back("Search(" + Str(c) + "," + Str(r) + ")");
    };
    g.On_ShowSameFilenameTextFiles = [this](TQBAdvStringGrid&, int32_t c, int32_t r) {
        lines.push_back("ShowSameFilenameTextFiles(" + Str(c) + "," + Str(r) + ")");
    };
    g.On_TryStartingNewEdit = [this](TQBAdvStringGrid&, int32_t c, int32_t r) {
        lines.push_back("TryStartingNewEdit(" + Str(c) + "," + Str(r) + ")");
        return try_edit;
    };
    g.On_DeleteOrRestoreRow = [this](TQBAdvStringGrid&, bool d) {
        lines.push_back("DeleteOrRestoreRow(" + Str(d) + ")");
    };
    g.On_ShowOrHideToolbar = [this](TQBAdvStringGrid&, bool show) {
        lines.push_back("ShowOrHideToolbar(" + Str(show) + ")");
        // Keeps the answer of On_IsToolbarShowing in step with the last request, so repeated
        // toggling by the grid alternates.
        toolbar_showing = show;
    };
    g.On_DeleteOrRestoreToEnd = [this](TQBAdvStringGrid& grid, int32_t r, bool d) {
        // The cursor is read while the handler runs, so ",busy" shows that the hourglass was
        // already set when the event was raised, as in DeleteOrRestoreToEnd(5,T,busy).
        lines.push_back("DeleteOrRestoreToEnd(" + Str(r) + "," + Str(d) +
                        (grid.Cursor() == TGridCursor::crHourGlass ? ",busy" : "") + ")");
    };
    g.On_MarkOrUnmark = [this](TQBAdvStringGrid&, int32_t r, bool d) {
        lines.push_back("MarkOrUnmark(" + Str(r) + "," + Str(d) + ")");
    };
    g.On_JoinOrUnjoin = [this](TQBAdvStringGrid&, int32_t r, bool d, bool all) {
        lines.push_back("JoinOrUnjoin(" + Str(r) + "," + Str(d) + "," + Str(all) + ")");
    };
    g.On_NewFile = [this](int32_t t) { lines.push_back("NewFile(" + Str(t) + ")"); };
    // The key arrives by reference but is left unchanged, so the grid goes on with the key it
    // passed.
    g.On_CategoryChanged = [this](TQBAdvStringGrid&, int32_t r, int32_t c, uint16_t& key) {
        lines.push_back("CategoryChanged(" + Str(r) + "," + Str(c) + "," + Str(key) + ")");
    };
    g.On_GrowOrShrink = [this](TQBAdvStringGrid&, const TGridRect&, bool growing) {
        lines.push_back("GrowOrShrink(" + Str(growing) + ")");
    };
    g.On_NewColumnToTry = [this](TQBAdvStringGrid&, TNewColumnType t, UnicodeStringView) {
        lines.push_back("NewColumnToTry(" + Str(t) + ")");
        return true;
    };
    g.On_NewColumnCreating = [this](TQBAdvStringGrid&, TNewColumnType t, TDeleteOrKeep, int32_t) {
        lines.push_back("NewColumnCreating(" + Str(t) + ")");
    };
    g.On_KeyPressModeChanged = [this](TQBAdvStringGrid&, TKeyPressMode m) {
        lines.push_back("KeyPressModeChanged(" + Str(static_cast<int32_t>(m)) + ")");
    };
    g.On_Save = [this](TQBAdvStringGrid&, bool& ok) { lines.push_back("Save(" + Str(ok) + ")"); };
    // Logs the incoming value first and overwrites it afterwards, so the line shows what the grid
    // proposed and not the answer. On_Save leaves ok untouched.
    g.On_SaveDlg = [this](TQBAdvStringGrid&, bool& ok) {
        lines.push_back("SaveDlg(" + Str(ok) + ")");
        ok = save_dialog_ok;
    };
    // The sort mode is not an argument of the event, so it is taken from the grid at the time of
    // the call. The tri-state argument is neither logged nor changed.
    g.On_Sort = [this](TQBAdvStringGrid& grid, int32_t c, bool set, TtriBool&) {
        lines.push_back("Sort(" + Str(c) + "," + Str(set) + ",mode" +
                        Str(static_cast<int32_t>(grid.AlphabeticalSort())) + ")");
    };
    g.On_TypedInKey = [this](TQBAdvStringGrid&, int32_t c, int32_t r, uint16_t& key) {
        lines.push_back("TypedInKey(" + Str(c) + "," + Str(r) + "," + Str(key) + ")");
    };
}

} // namespace phrasel::testing
