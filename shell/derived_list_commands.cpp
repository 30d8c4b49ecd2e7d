// The derived-list commands of the main window (shell/derived_list_commands.h).

#include "shell/derived_list_commands.h"

#include <algorithm>
#include <climits>

#include "engine/clusters.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "engine/patterns.h"
#include "engine/timeline.h"
#include "framework/headings.h"
#include "platform/casing.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "shell/plot_settings_model.h"
#include "shell/tool_messages.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// The collocates' columns that highlight at any position of a side.
constexpr int32_t kTotalColumn = 6;
constexpr int32_t kTotalLeftColumn = 7;
constexpr int32_t kTotalRightColumn = 8;
// The node's position code.
constexpr int32_t kNodePosition = 50;
// The cluster settings: the ten bytes from 1712 and the fewest and most words of a cluster.
constexpr std::size_t kClusterSettingsOffset = 1712;
constexpr std::size_t kClusterSettingsBytes = 10;
constexpr std::size_t kClusterWordsOffset = 1758;
constexpr std::size_t kClusterWordsBytes = 4;

// The hourglass for the life of the scope.
class TBusyCursor {
public:
    explicit TBusyCursor(TDerivedListWindow& window) : fWindow(window) { fWindow.SetBusyCursor(true); }
    // The destructor ends the hourglass on every way out of the scope, an exception included.
    // Calls are not counted here: an inner scope would send false while the outer one still runs,
    // so keep these scopes unnested.
    ~TBusyCursor() { fWindow.SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TDerivedListWindow& fWindow;
};

UnicodeString Decimal(int64_t n) { return Format(u"%d", {n}); }

// Copies the bytes from offset up to, but not including, offset + count, and leaves the rest of
// the target as it was. Offset 1758 with count 4 copies bytes 1758 to 1761. The caller must keep
// the range inside the record.
void CopyBytes(TConcSettingsRec32& to, const TConcSettingsRec32& from, std::size_t offset, std::size_t count) {
    for (std::size_t i = offset; i < offset + count; ++i)
        to.Set<uint8_t>(i, from.Get<uint8_t>(i));
}

} // namespace

// The distance from 50 is the number shown: 47 gives 3 on the left, 52 gives 2 on the right. The
// any-position code has no case here, so CollocateHighlightPlace sets its own text for the total
// columns instead of calling this.
UnicodeString ConcordanceSpanStr(int32_t span_pos) {
    if (span_pos == kNodePosition)
        return UnicodeString(_QBCentre);
    if (span_pos < kNodePosition)
        return UnicodeString(_QBL) + Decimal(kNodePosition - span_pos);
    return UnicodeString(_QBR) + Decimal(span_pos - kNodePosition);
}

TCollocateHighlightPlace CollocateHighlightPlace(int32_t data_column, int32_t left_horizon) {
    TCollocateHighlightPlace place;
    switch (data_column) {
    case 1:
        place.kind = TCollocateHighlightPlace::kJoinedForms;
        return place;
    case kTotalColumn:
        place.kind = TCollocateHighlightPlace::kPosition;
        place.span_pos = static_cast<uint8_t>(kHighlightAnyPosition);
        place.position_text = UnicodeString(_QBTotal);
        return place;
    case kTotalLeftColumn:
        place.kind = TCollocateHighlightPlace::kPosition;
        place.span_pos = static_cast<uint8_t>(kHighlightAnyPosition);
        place.only_left = true;
        place.position_text = UnicodeString(_QBLeft);
        return place;
    case kTotalRightColumn:
        place.kind = TCollocateHighlightPlace::kPosition;
        place.span_pos = static_cast<uint8_t>(kHighlightAnyPosition);
        place.only_right = true;
        place.position_text = UnicodeString(_QBRight);
        return place;
    default:
        break;
    }
    // What is left below the position columns keeps kind kNone, and so does a negative column; the
    // caller then highlights nothing.
    if (data_column < kCollocateStandardColumns)
        return place;
    place.kind = TCollocateHighlightPlace::kPosition;
    // The first position column is the farthest word on the left. With a left horizon of 5, column
    // 9 gives 9 - 9 - 5 + 50 = 45 (L5), column 14 gives 50 (the centre) and column 15 gives 51
    // (R1). The horizon must be the one the list was computed with, or every position is shifted.
    place.span_pos = static_cast<uint8_t>(data_column - kCollocateStandardColumns - left_horizon + kNodePosition);
    place.position_text = ConcordanceSpanStr(place.span_pos);
    return place;
}

// Each handler captures this, so no event of the grid may fire once this object is gone. The
// handlers work on the grid they are passed, not on the one wired here, so one object can serve
// several grids.
void TDerivedListCommands::WireDerivedListHandlers(TQBAdvStringGrid& grid) {
    using G = TQBAdvStringGrid;
    grid.On_Clusters = [this](G& g) { CClusters(g); };
    grid.On_Collocates = [this](G& g) { CCollocates(g); };
    grid.On_Patterns = [this](G& g) { PPatterns(g); };
    grid.On_Plot = [this](G& g) { PPlot(g); };
    grid.On_PlotDisplayChange = [this](G& g) { PPlotDisplayChanged(g); };
    grid.On_ComputeTimeline = [this](G& g) { CComputeTimeline(g); };
    grid.On_ComputeRelationships = [this](G& g) { CComputeRelationships(g); };
    grid.On_HighlightCollocate = [this](G& g) { HHighlightCollocate(g); };
    grid.On_FollowCollocates = [this](G& g) { FollowCollocates(g); };
    grid.On_ComputeWordCloud = [this](G& g) { F2ComputeWordCloud(g); };
    grid.On_ModifySourceTexts = [this](G& g, int32_t tag) { MModifySourceTexts(g, tag); };
}

void TDerivedListCommands::CClusters(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    if (!fWindow.ExecuteClusterSettings())
        return;
    // The document takes the cluster settings just chosen; the rest of its copy stays.
    TConcSettingsRec32 shared;
    GetConcSaveRec(shared);
    TConcSettingsRec32& own = document->Settings();
    CopyBytes(own, shared, kClusterSettingsOffset, kClusterSettingsBytes);
    CopyBytes(own, shared, kClusterWordsOffset, kClusterWordsBytes);
    bool ok = false;
    {
        TBusyCursor busy(fWindow);
        TConcordanceClusterList* clusters = document->ClusterList();
        if (clusters)
            clusters->SetListBusy(true);
        ok = document->ComputeClusters(true);
        // The list is asked for again because there may have been none before the computation. The
        // busy mark is cleared on whichever list the document holds now, also when the computation
        // failed.
        if (TConcordanceClusterList* after = document->ClusterList())
            after->SetListBusy(false);
    }
    if (ok) {
        if (!fWindow.PageActive(kClusterListType))
            fWindow.ActivatePage(kClusterListType);
        fWindow.RefreshToolState(true);
        return;
    }
    const TConcSettingsRec32& s = document->Settings();
    // The limits in the message come from the document's own settings, which took the user's
    // choice above, so they are the ones the search ran with.
    NoPhraselClustersOfSize(nullptr, document->max_clusters_found, s.cluster_minimum_words(),
                            s.cluster_maximum_words(), s.cluster_minimum_frequency());
}

void TDerivedListCommands::CCollocates(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    int16_t left = 0;
    int16_t right = 0;
    GetConcSaveRecCollocHorizons(left, right);
    // Side 0 is the left and side 1 the right. The document and the global span get the same pair
    // before the computation; HighlightFromCollocates later reads side 0 back to turn a column
    // into a position.
    document->Settings().SetCollocateHorizons(0, left);
    document->Settings().SetCollocateHorizons(1, right);
    SetGlobalCollocSpan(left, right);
    bool ok = false;
    {
        TBusyCursor busy(fWindow);
        ok = document->ComputeCollocates();
    }
    if (!ok)
        return;
    // The position columns depend on the horizons just taken, so the headers are set up again
    // before the window is refreshed. HighlightFromCollocates relies on their original_column()
    // values.
    grid.SetupHeaderOriginalColumns();
    fWindow.RefreshToolState(true);
}

void TDerivedListCommands::PPatterns(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    {
        TBusyCursor busy(fWindow);
        // No result is taken here, so the window is refreshed whatever the computation found.
        document->ComputePatterns();
    }
    fWindow.RefreshToolState(true);
}

void TDerivedListCommands::PPlot(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    fPlotDialogShown = false;
    // With one text and one search word there is nothing to group: no dialog, no sets.
    const TPlotDocumentItems items = PlotItemsOfDocument(*document);
    bool with_sets = false;
    if (TPlotSettingsModel::DialogWanted(items)) {
        TConcSettingsRec32 shared;
        GetConcSaveRec(shared);
        // The flag is copied before the dialog opens over the document, so the dialog starts from
        // the shared value. Cancelling returns before ComputePlot, and the earlier plot stands.
        document->Settings().Set<uint8_t>(kPlotFlagOffset, shared.Get<uint8_t>(kPlotFlagOffset));
        fPlotDialogShown = true;
        if (!fWindow.ExecutePlotSettings(*document))
            return;
        with_sets = true;
    }
    {
        TBusyCursor busy(fWindow);
        document->ComputePlot(with_sets);
    }
    fWindow.RefreshToolState(true);
}

void TDerivedListCommands::PPlotDisplayChanged(TQBAdvStringGrid& grid) {
    if (!fWindow.Document() || !fWindow.GridShowsDocumentList(grid))
        return;
    // The whole record is read, one flag changed and the record written back, so the other plot
    // settings survive. The menu item's check mark is then brought into line with the grid.
    TPlotSettingsRec plot;
    GetPlotSettings(plot);
    plot.Setuniform_plot(grid.Uniform_plot);
    SetPlotSettings(plot);
    SetMenuItemChecked(55, grid.Uniform_plot);
}

void TDerivedListCommands::CComputeTimeline(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    // A base of 0 means that none has been chosen. The user is told, the controller gets the
    // request for the timeline settings, and this window goes behind the others; nothing is
    // computed until the command is given again.
    if (GetTimeLinePlotBase() == 0) {
        UndefinedTimeLineBasis(nullptr);
        fWindow.PostToController(tc_timeline_settings);
        fWindow.SendToBack();
        return;
    }
    bool ok = false;
    {
        TBusyCursor busy(fWindow);
        ok = document->ComputeTimeline();
    }
    // A timeline without entries is treated like a failed one, so the user is not taken to an
    // empty page.
    if (!ok || !document->TimeLineList() || document->TimeLineList()->Count() < 1)
        return;
    fWindow.ActivatePage(kTimelineListType);
    fWindow.RefreshToolState(true);
}

void TDerivedListCommands::CComputeRelationships(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    TReferenceCorpusChoice choice;
    if (!fWindow.AskReferenceCorpus(kAssociationHelpContext, &grid, choice))
        return;
    TCollocateList* collocates = document->CollocateList();
    if (!collocates || collocates->Count() == 0) {
        NoCollocatesHere(nullptr);
        return;
    }
    bool ok = false;
    {
        TBusyCursor busy(fWindow);
        // Answers from an earlier run are dropped and the question number starts at 0 again, so
        // each run asks afresh. The callback holds item by reference and must not be kept after
        // this call returns.
        fWindow.ClearFrequencyAnswers();
        int32_t item = 0;
        ok = document->ComputeCollocateAssociation(
            choice.file_name, choice.column, choice.case_sensitive, choice.full_lemma_processing,
            [this, &item](UnicodeStringView phrase) { return fWindow.AskFrequencyOfSearchPhrase(phrase, item); });
    }
    // With an empty LastError the command ends without a message. Either way the headings are not
    // touched.
    if (!ok) {
        // The document says why (the file is no word list, or cannot be read).
        if (!document->LastError().empty()) {
            TDialogRequest request;
            request.Type = TMsgDlgType::Error;
            request.Text = document->LastError();
            FormCentredMessageDlg(request);
        }
        return;
    }
    // This is the pointer fetched before the computation, so ComputeCollocateAssociation has to
    // fill that list in place and not replace it.
    collocates->GridHeadings().CheckMIHeadings();
    grid.SetupHeaderOriginalColumns();
    fWindow.RefreshToolState(true);
}

void TDerivedListCommands::HHighlightCollocate(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    const int32_t row = grid.RowToQBBaseListRow();
    TQBBaseDataClass* list = grid.CurrentQBList();
    // The helpers below read the row without testing it again, so it must be within the list here.
    if (!list || row < 0 || row >= list->Count())
        return;
    // The old highlight is dropped before the cell is examined, so it goes even when the cell has
    // no position or the user declines the question.
    document->ConcordanceList().ClearHighlightRec();
    const int32_t column = grid.Col();
    if (list == document->CollocateList())
        HighlightFromCollocates(grid, *document, column, row);
    else if (list == document->PatternsList())
        HighlightFromPatterns(grid, *document, column, row);
}

void TDerivedListCommands::HighlightFromCollocates(TQBAdvStringGrid& grid, T_WholePhraselHolder& document,
                                                   int32_t column, int32_t row) {
    TCollocateList& collocates = *document.CollocateList();
    // The list's own column behind the grid's (the set column stands at its place, hidden or not).
    int32_t data_column = column;
    // A column outside the headers keeps its grid number.
    if (column >= 0 && column < static_cast<int32_t>(grid.grid_headers.size()))
        data_column = grid.grid_headers[static_cast<size_t>(column)].original_column();
    const TCollocateHighlightPlace place =
        CollocateHighlightPlace(data_column, document.Settings().CollocateHorizons(0));
    if (place.kind == TCollocateHighlightPlace::kJoinedForms) {
        // A collocate without joined forms opens no empty window.
        if (!collocates.HasJoinedEntries(row))
            return;
        std::vector<UnicodeString> lines;
        for (const TWord_Entry_Rec& joined : collocates.JoinedWordData(row, 0))
            lines.push_back(joined.wd + u"\t" + Decimal(joined.freq));
        fWindow.ShowLemmaForms(lines);
        return;
    }
    if (place.kind != TCollocateHighlightPlace::kPosition)
        return;
    // The entry's own search word number goes along, which ties the highlight to that search word;
    // the pattern case passes INT32_MAX instead.
    const TCollocateEntryRec32 data = collocates.CollocateData(row);
    SortByHighlightedCollocate(document, data.sw_number, WinUpperCased(collocates.LCID(), data.w), place.span_pos, place.only_left,
                               place.only_right, place.position_text);
}

void TDerivedListCommands::HighlightFromPatterns(TQBAdvStringGrid&, T_WholePhraselHolder& document, int32_t column,
                                                 int32_t row) {
    TPatternsList& patterns = *document.PatternsList();
    if (column < 1)
        return;
    // Grid column 0 holds no pattern position, so grid column 1 asks for code 0 of the list.
    const int32_t code = patterns.ColumnCode(column - 1);
    // The code is a position like those of the collocates, while ws is indexed from 0, hence the
    // conversion. A negative index means that the column has no slot in ws.
    const int32_t index = PatternIndexOfCode(code);
    if (index < 0)
        return;
    const TPatternEntryRec data = patterns.PatternData(row);
    const UnicodeString& word = data.ws[static_cast<size_t>(index)];
    if (word.empty())
        return;
    // A pattern counts over every search word.
    SortByHighlightedCollocate(document, INT32_MAX, WinUpperCased(patterns.LCID(), word), static_cast<uint8_t>(code), false, false,
                               ConcordanceSpanStr(code));
}

void TDerivedListCommands::SortByHighlightedCollocate(T_WholePhraselHolder& document, int32_t sw_number,
                                                      UnicodeStringView word, uint8_t span_pos, bool only_left,
                                                      bool only_right, UnicodeStringView position_text) {
    UnicodeString search_word;
    // When the number leads to no search word, search_word stays empty and the question is asked
    // without one.
    if (const new_search_word_format_rec* item = document.SearchWords().SearchWordPointer(sw_number))
        search_word = WinUpperCased(document.ConcordanceList().LCID(), item->typed_in_widestr);
    // The question comes before the record and the sorts are changed, so declining leaves the
    // order of the lines alone.
    if (!OKToHighlightCollocateInConcordance(nullptr, word, position_text, search_word))
        return;
    TConcordanceList& lines = document.ConcordanceList();
    lines.ClearHighlightRec();
    // The record must be complete before CompleteResort, because the first sort key is the
    // highlight itself. Filling it afterwards would sort by an empty record.
    lines.HighlightRec.active = true;
    lines.HighlightRec.sw_number = sw_number;
    lines.HighlightRec.span_pos = span_pos;
    lines.HighlightRec.w = UnicodeString(word);
    lines.HighlightRec.only_left = only_left;
    lines.HighlightRec.only_right = only_right;
    // The lines holding the collocate most often first, then by the words right of the node.
    lines.ClearSorts();
    lines.Set3Sorts(kConcSortHighlight, 6, 5);
    // Descending order on the first key brings the lines with the most hits to the top.
    lines.SetSortAscends(0, false);
    lines.SetSortAscends(1, document.Settings().sort_codes(1) == 5);
    lines.SetSortAscends(2, true);
    {
        TBusyCursor busy(fWindow);
        lines.CompleteResort(-1, true);
    }
    TQBAdvStringGrid* conc = fWindow.ConcordanceGrid();
    fWindow.ActivatePage(kConcordanceListType);
    if (!conc)
        return;
    const int32_t count = lines.Count();
    // The row is kept between 1 and count - 1. With 200 lines, 10 visible rows and a top group
    // ending at 41, row is 42 and the grid's top row 32; a result of 249 would be cut to 199. With
    // a single line row becomes 0, and the max(1, row) below lifts it to 1.
    const int32_t row = std::min(count - 1, std::max(1, lines.TopIdenticallySorted(0) + 1));
    conc->SetTopRow(std::max(1, row - fWindow.VisibleRows(*conc)));
    conc->SetCurrentCell(std::max(1, conc->Col()), conc->GridRowOfDataRow(std::max(1, row)));
    // The status bar shows the lines and the row again, not the sort's progress.
    if (conc->IsDataRow(conc->Row()))
        conc->ReportCellInStatusBar(conc->Col(), conc->Row());
    conc->Refresh();
}

void TDerivedListCommands::FollowCollocates(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    // Unlike the other commands, this one also requires the grid's current list to be the
    // collocates, since the row is used as an index into that list.
    if (!document || !fWindow.GridShowsDocumentList(grid) || grid.CurrentQBList() != document->CollocateList())
        return;
    const int32_t row = grid.RowToQBBaseListRow();
    if (row < 0 || row >= document->CollocateList()->Count())
        return;
    const UnicodeString word = document->CollocateList()->CollocateData(row).w;
    if (!OKToDoXQ(nullptr, Format(_QBComputeFollowConcordancefromCollocate, {word}), kFollowCollocateHelpContext))
        return;
    // The texts are read again before the pointer is fetched, so the file count tested below is
    // the current one.
    fWindow.ReloadChosenTexts();
    TQBFileDetails* texts = fWindow.ChosenTexts();
    if (!texts)
        return;
    // Texts already chosen are kept when no new choice is pending. With none chosen, or with the
    // new-choice mark set, the file names of the concordance replace them.
    if (texts->FileCount() == 0 || GetNewChoiceOfTextFiles(kToolConcordance)) {
        // The lines' own texts are the ones to search.
        UnicodeString error;
        // Only SavedToTempFile can fill error. When copying the names fails, it is not called,
        // error stays empty and the command ends without a message and without posting anything.
        if (!document->CopyFilenamesToChosenTexts(*texts) || !texts->SavedToTempFile(&error)) {
            if (!error.empty()) {
                TDialogRequest request;
                request.Type = TMsgDlgType::Error;
                request.Text = error;
                FormCentredMessageDlg(request);
            }
            return;
        }
    }
    // The posted message carries only a code, so the mark, the file name with its count and the
    // word must all be in place before it goes out.
    SetNewChoiceOfTextFiles(kToolConcordance, false);
    SetChosenTextFiles(kToolConcordance, texts->TempFilename(), texts->FileCount());
    SetTempWideString(word);
    fWindow.PostToController(tc_chosen_texts_changed);
}

void TDerivedListCommands::F2ComputeWordCloud(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    TQBBaseDataClass* list = grid.CurrentQBList();
    // Patterns and collocates offer the options dialog first; the document's other lists go
    // straight to the cloud.
    const bool with_options = list == document->PatternsList() || list == document->CollocateList();
    fWindow.ShowWordCloud(grid, with_options);
}

void TDerivedListCommands::MModifySourceTexts(TQBAdvStringGrid& grid, int32_t tag) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || !fWindow.GridShowsDocumentList(grid))
        return;
    // The grid gives the base data class, but the dialog needs a TQBBaseList. The cast yields null
    // for another kind of list and also for no list, and both end the command here.
    auto* list = dynamic_cast<TQBBaseList*>(grid.CurrentQBList());
    if (!list)
        return;
    int32_t made = 0;
    if (!fWindow.ModifySourceTexts(tag, *list, made))
        return;
    // A negative count is reported as 0.
    NModificationsMade(nullptr, std::max(0, made));
}

} // namespace phrasel
