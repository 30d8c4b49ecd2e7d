#pragma once
// The derived-list commands of the main window: (re)computing the lists made from a concordance
// (clusters, collocates, patterns, the dispersion plot, the timeline, association statistics
// against a reference word list) and the commands that act on a derived list (highlighting the
// lines of a collocate or pattern in the concordance, following a collocate into a new
// concordance, the word cloud, modifying the source texts).
//
// The computations are the document's (T_WholePhraselHolder); these commands decide when they run,
// with which settings and dialogs, and what the window does afterwards. Everything the window and
// its dialogs give comes through TDerivedListWindow, which the main window implements and tests
// fake; message boxes go through the dialog service.
//
// Precondition of every command: the grid shows a list of the open document; otherwise the
// command does nothing. A failed computation leaves the previous list and the page as they were.
// Ownership: the commands own nothing; the window, its document and its grids outlive them.

#include <cstdint>
#include <vector>

#include "grid/result_grid.h"
#include "platform/types.h"

namespace phrasel {

class T_WholePhraselHolder;
class TQBBaseList;
class TQBFileDetails;

// Help topics of the association's reference word list and of following a collocate.
inline constexpr int32_t kAssociationHelpContext = 4700;
inline constexpr int32_t kFollowCollocateHelpContext = 5730;
// The plot flag of the shared concordance settings that the document takes before plotting.
inline constexpr std::size_t kPlotFlagOffset = 1814;

// What the reference-word-list dialog gave: the file, its two check boxes and, for a grid, the
// column that receives the association (the dialog's column item + 5; -1 none).
struct TReferenceCorpusChoice {
    UnicodeString file_name;
    bool case_sensitive = false;
    bool full_lemma_processing = false;
    int32_t column = -1;
};

// Where a double click on a collocates cell highlights the collocate. kind: none, the joined forms
// of column 1 (nothing highlighted), or a position (span_pos, 101 any position, with the side
// flags) with the text the question shows.
struct TCollocateHighlightPlace {
    enum TKind : uint8_t { kNone, kJoinedForms, kPosition };
    TKind kind = kNone;
    uint8_t span_pos = 0;
    bool only_left = false;
    bool only_right = false;
    UnicodeString position_text;
    bool operator==(const TCollocateHighlightPlace&) const = default;
};

// The place of list column data_column of a collocate list whose left horizon is left_horizon:
// 1 the joined forms; 6 total (any position), 7 left, 8 right; a position column (9 on) its
// position code 50 - left_horizon + (data_column - 9), kept to a byte; other columns none.
TCollocateHighlightPlace CollocateHighlightPlace(int32_t data_column, int32_t left_horizon);

// The text of a position code for the question: "L3", "Centre", "R2".
UnicodeString ConcordanceSpanStr(int32_t span_pos);

// What the commands need of the main window and its dialogs. The defaults do what a window
// without that part does: no dialog accepts, nothing is shown.
class TDerivedListWindow {
public:
    virtual ~TDerivedListWindow() = default;
    virtual T_WholePhraselHolder* Document() = 0;
    // The grid shows one of the open document's lists.
    virtual bool GridShowsDocumentList(TQBAdvStringGrid& grid) = 0;
    // After a computation: the lists bound to the pages again and the menus.
    virtual void RefreshToolState(bool after_new_data) = 0;
    virtual void SetBusyCursor(bool /*busy*/) {}
    // The page of a list type is the active page; making it the active one (the page-changed flag
    // then set).
    virtual bool PageActive(TListType type) = 0;
    virtual void ActivatePage(TListType type) = 0;
    virtual TQBAdvStringGrid* ConcordanceGrid() = 0;
    // The rows the grid shows at once.
    virtual int32_t VisibleRows(TQBAdvStringGrid& /*grid*/) { return 10; }
    // The cluster settings dialog, modally; true on OK (the shared settings then hold the choice).
    virtual bool ExecuteClusterSettings() { return false; }
    // The plot settings dialog over the document, modally; true on OK (the document's plot choices
    // then hold the sets chosen).
    virtual bool ExecutePlotSettings(T_WholePhraselHolder& /*document*/) { return false; }
    // The reference word list ("Confirm Filename"), for a grid with its association columns; true
    // on OK with the choice. help_context: the dialog's help topic.
    virtual bool AskReferenceCorpus(int32_t /*help_context*/, TQBAdvStringGrid* /*grid*/,
                                    TReferenceCorpusChoice& /*choice*/) {
        return false;
    }
    // The corpus frequency of a search phrase the reference list lacks (-1: not given); item is
    // the running number of the question, incremented by every call.
    virtual int32_t AskFrequencyOfSearchPhrase(UnicodeStringView /*phrase*/, int32_t& item) {
        ++item;
        return -1;
    }
    // Forgets the frequencies given before (when the frequency dialog exists).
    virtual void ClearFrequencyAnswers() {}
    virtual void PostToController(uint16_t /*code*/) {}
    virtual void SendToBack() {}
    // The joined forms of a collocate: one line per form, the word, a tab, its frequency.
    virtual void ShowLemmaForms(const std::vector<UnicodeString>& /*lines*/) {}
    // The word cloud of the grid's list, with the options dialog when asked.
    virtual void ShowWordCloud(TQBAdvStringGrid& /*grid*/, bool /*with_options*/) {}
    // "Modify Source Texts" for the command's tag (141 set, 142 search word, 143 undo) over the
    // list; true on OK with the number of modifications made.
    virtual bool ModifySourceTexts(int32_t /*tag*/, TQBBaseList& /*list*/, int32_t& /*made*/) { return false; }
    // The tool's chosen texts (nullptr when the window has none), read again from their file.
    virtual TQBFileDetails* ChosenTexts() { return nullptr; }
    virtual void ReloadChosenTexts() {}
};

class TDerivedListCommands {
public:
    explicit TDerivedListCommands(TDerivedListWindow& window) : fWindow(window) {}

    // Gives the grid the handlers of the derived-list events (overwriting what it had).
    void WireDerivedListHandlers(TQBAdvStringGrid& grid);

    // ---- The handlers, by event ----
    void CClusters(TQBAdvStringGrid& grid);
    void CCollocates(TQBAdvStringGrid& grid);
    void PPatterns(TQBAdvStringGrid& grid);
    void PPlot(TQBAdvStringGrid& grid);
    void PPlotDisplayChanged(TQBAdvStringGrid& grid);
    void CComputeTimeline(TQBAdvStringGrid& grid);
    void CComputeRelationships(TQBAdvStringGrid& grid);
    void HHighlightCollocate(TQBAdvStringGrid& grid);
    void FollowCollocates(TQBAdvStringGrid& grid);
    void F2ComputeWordCloud(TQBAdvStringGrid& grid);
    void MModifySourceTexts(TQBAdvStringGrid& grid, int32_t tag);

    // Whether the last plot showed the settings dialog (for tests).
    bool PlotDialogShown() const { return fPlotDialogShown; }

private:
    // Highlights the record's collocate in the concordance after the user agreed, sorts the lines
    // so that those holding it come first and shows the concordance page at the first of them.
    void SortByHighlightedCollocate(T_WholePhraselHolder& document, int32_t sw_number, UnicodeStringView word,
                                    uint8_t span_pos, bool only_left, bool only_right,
                                    UnicodeStringView position_text);
    void HighlightFromCollocates(TQBAdvStringGrid& grid, T_WholePhraselHolder& document, int32_t column,
                                 int32_t row);
    void HighlightFromPatterns(TQBAdvStringGrid& grid, T_WholePhraselHolder& document, int32_t column,
                               int32_t row);

    TDerivedListWindow& fWindow;
    bool fPlotDialogShown = false;
};

} // namespace phrasel
