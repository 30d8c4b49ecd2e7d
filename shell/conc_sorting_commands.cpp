// Sorting a result list from its grid: the sort of each kind of display and its column.

#include "shell/conc_sorting_commands.h"

#include <algorithm>

#include "engine/clusters.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "engine/source_files.h"
#include "engine/timeline.h"
#include "framework/result_list.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "shell/grid_event_handlers.h"

namespace phrasel {

// Sorts the list shown in a result grid after a click on a column or a sort command. SSort checks
// document, column and list, then picks one method by the grid's kind of display. That method
// casts the list to its own class and leaves it alone when the cast fails. Directions and sort
// keys are set on the list first and the rows are sorted last, because the sort calls read that
// state. The flag for the first set-column sort belongs to the command object, so the lists that
// can sort by set share it.
static_assert(kDisplaySourceFiles == kSourceFileGridKind);
// SSort switches on the kDisplay numbers, while these two kinds also have constants of their own.
// If the numbers drifted apart, such a grid would reach the wrong sort or none, so a mismatch
// stops the build.
static_assert(kDisplayTimeline == kTimelineGridKind);

namespace {

// The hourglass on the grid for the life of the scope.
class TSortHourglass {
public:
    explicit TSortHourglass(TQBAdvStringGrid& grid) : fGrid(grid) { fGrid.SetCursor(TGridCursor::crHourGlass); }
    // The cursor goes back on every way out of the scope, including an exception. It becomes the
    // default cursor, not whatever was set before.
    ~TSortHourglass() { fGrid.SetCursor(TGridCursor::crDefault); }
    // A copy would reset the cursor at its own end while the first scope still runs.
    TSortHourglass(const TSortHourglass&) = delete;
    TSortHourglass& operator=(const TSortHourglass&) = delete;

private:
    // Held by reference, so the grid must outlive the scope.
    TQBAdvStringGrid& fGrid;
};

// Every stage's direction the other way round.
void InvertAllDirections(TQBBaseDataClass& list) {
    // All stages are flipped, not just those the next sort uses, so the directions keep their
    // relation to each other: up, down, up becomes down, up, down.
    for (TSortLevel stage = 0; stage < TSortSettings::kLevels; ++stage)
        list.ToggleASortAscends(stage);
}

// Only stores the stage codes; the caller must still run CompleteResort. With stages 0 nothing is
// stored, and that resort runs on the stages the list already has.
void ApplyConcordanceStages(TConcordanceList& list, const TConcColumnSort& sort) {
    switch (sort.stages) {
    case 1:
        list.SetCurrentMainSort(sort.codes[0]);
        break;
    case 2:
        list.Set2Sorts(sort.codes[0], sort.codes[1]);
        break;
    case 3:
        list.Set3Sorts(sort.codes[0], sort.codes[1], sort.codes[2]);
        break;
    default:
        break;
    }
}

// The row range includes its last index: 10 rows give 0 to 9, and an empty list gives 0 to -1.
void SortWholeListWithoutUndo(TQBBaseDataClass& list, int32_t column) {
    list.DoASort(column, 0, list.Count() - 1, false);
}

// The names of the plot's sorts, for the status bar.
UnicodeStringView PlotSortName(TDispersionSort sort) {
    switch (sort) {
    case disp_by_filename:
        return u"file name";
    case disp_by_words_in_file:
        return u"words";
    case disp_by_hits:
        return u"hits";
    case disp_by_dispersion:
        return u"dispersion";
    case disp_by_per_1000:
        return u"per 1,000";
    case disp_by_first_plot_entry:
        return u"first hit";
    case disp_by_last_plot_entry:
        return u"last hit";
    case disp_by_set:
        return u"set";
    }
    // Reached only by a value outside the cases above; the status bar then shows the count with no
    // name.
    return {};
}

} // namespace

// Paired columns use the same two codes in opposite order: column 5 sorts by sentence and then by
// place in the sentence, column 6 the other way round. The second code only decides between lines
// that are equal on the first. Column 1 and numbers outside 2 to 15 give stages 0.
TConcColumnSort ConcordanceSortOfColumn(int32_t column) {
    switch (column) {
    case 2:
        return {1, {kConcSortSet}};
    case 3:
        return {2, {kConcSortTagContext, kConcSortPercentOfFile}};
    case 4:
        return {1, {kConcSortWordNumber}};
    case 5:
        return {2, {kConcSortSentence, kConcSortInSentence}};
    case 6:
        return {2, {kConcSortInSentence, kConcSortSentence}};
    case 7:
        return {2, {kConcSortParagraph, kConcSortInParagraph}};
    case 8:
        return {2, {kConcSortInParagraph, kConcSortParagraph}};
    case 9:
        return {2, {kConcSortHeading, kConcSortInHeading}};
    case 10:
        return {2, {kConcSortInHeading, kConcSortHeading}};
    case 11:
        return {2, {kConcSortSection, kConcSortInSection}};
    case 12:
        return {2, {kConcSortInSection, kConcSortSection}};
    case 13:
        // Lines from the same file tie on the first code, so the word number orders them within
        // it.
        return {2, {kConcSortFile, kConcSortWordNumber}};
    case 14:
        return {1, {kConcSortDate}};
    case 15:
        return {1, {kConcSortPercentOfFile}};
    default:
        return {};
    }
}

// Stage 3 is tested first and brings in all three codes whatever stage2_on says. The extra
// word-number stage is added only to a one-stage file sort: file code 13 with both stages off
// gives 13 then 18, but with stage 2 on it gives 13 and the user's second code.
TConcColumnSort ConcordanceSortOfDialog(const std::array<int32_t, 3>& codes, bool stage2_on, bool stage3_on) {
    if (stage3_on)
        return {3, codes};
    if (stage2_on)
        return {2, {codes[0], codes[1]}};
    if (codes[0] == kConcSortFile)
        return {2, {kConcSortFile, kConcSortWordNumber}};
    return {1, {codes[0]}};
}

void TConcSortingCommands::SSort(TQBAdvStringGrid& grid, int32_t column, bool by_set_column, TtriBool& /*ascending*/) {
    // These tests come before BeginSortAction and the progress display, so a click that cannot
    // sort starts neither.
    if (!fWindow.Document() || column == 0)
        return;
    // The cast also gives null when the grid has no current list.
    auto* list = dynamic_cast<TQBBaseList*>(grid.CurrentQBList());
    if (!list)
        return;
    fWindow.BeginSortAction();
    ProgressObject().ClearAllAndShow(TProgressPoint{}, TShellOrTool::Tool);
    switch (grid.KindOfDisplay()) {
    case kDisplayConcordance:
        if (auto* lines = dynamic_cast<TConcordanceList*>(list))
            SortConcordance(grid, *lines, column, by_set_column);
        break;
    case kDisplayClusters:
        SortClusters(*list, column, by_set_column);
        break;
    case kDisplayPlot:
        SortPlot(grid, *list, column, by_set_column);
        break;
    case kDisplayCollocates:
        SortCollocates(grid, *list, column, by_set_column);
        break;
    case kDisplaySourceFiles:
        SortSourceFiles(*list, column);
        break;
    case kDisplayTimeline:
        SortTimeline(*list, column, by_set_column);
        break;
    default:
        // Patterns and any other display are not sorted.
        break;
    }
    // The sort methods return here when they give up early, as after a cancelled dialog, so
    // progress and cursor are reset in that case too.
    ProgressObject().Hide();
    grid.SetCursor(TGridCursor::crDefault);
}

// Must run before the caller flips the direction: false set here becomes true there. The flag is
// per command object, not per list, so after the first set sort on one list, a set sort on another
// simply reverses that list's present direction.
void TConcSortingCommands::PrepareSetColumnSort(TQBBaseList& list, int32_t column) {
    list.current_sort_column = column;
    if (fFirstSetColumnSort) {
        fFirstSetColumnSort = false;
        list.SetSortAscends(0, false);
    }
}

void TConcSortingCommands::SortConcordance(TQBAdvStringGrid& grid, TConcordanceList& list, int32_t column,
                                           bool by_set_column) {
    // A set-column sort takes the other branch even when the set column is number 1, so it does
    // not open the dialog.
    if (!by_set_column && column == 1) {
        // The directions are the ones chosen in the dialog.
        if (!ChooseConcordanceSortInDialog(list))
            return;
    } else {
        if (by_set_column)
            PrepareSetColumnSort(list, column);
        // Flipping waits until the dialog branch is ruled out; doing it there as well would
        // reverse the directions the user has just chosen.
        InvertAllDirections(list);
        ApplyConcordanceStages(list, by_set_column ? TConcColumnSort{1, {kConcSortSet}} : ConcordanceSortOfColumn(column));
    }
    // Created after the dialog has closed, so the hourglass covers only the sort itself.
    TSortHourglass hourglass(grid);
    list.CompleteResort(column, true);
}

// Runs the dialog on copies, gets a reference word list if a used stage needs one, and only then
// writes settings, directions and stages. Each return of false comes before the first of those
// writes. The caller does the sorting.
bool TConcSortingCommands::ChooseConcordanceSortInDialog(TConcordanceList& list) {
    T_WholePhraselHolder& document = *fWindow.Document();
    // The dialog works on copies, committed only when the sort runs.
    TConcSettingsRec32 settings = document.Settings();
    TSortSettings sort_settings = list.SortSettings;
    bool highlighted_collocate_in_sort = false;
    if (!fWindow.ExecuteConcSort(settings, sort_settings, highlighted_collocate_in_sort))
        return false;
    // Looks for the first stage in use that sorts by mean word rank; stage 0 counts as in use.
    // With stages 2 and 3 both on that code, the break after the first match means the user is
    // asked for one file only.
    for (int32_t stage = 0; stage < kConcSortStages; ++stage) {
        if ((stage > 0 && !settings.sort_stage_used(stage)) || settings.sort_codes(stage) != kConcSortMeanWordRank)
            continue;
        UnicodeString file_name;
        if (!fWindow.AskReferenceCorpus(kMeanFrequencySortHelpContext, file_name))
            return false;
        // The list in memory is reused only if no line lacks its average frequency, a list is
        // present and the chosen name is the same. Otherwise the file is loaded, even when the
        // name has not changed.
        const bool loaded_already = !list.AnyUnknownAverageWordFrequency() && document.ReferenceWordList() &&
                                    file_name == document.ReferenceCorpusWordlistFilename;
        if (!loaded_already && !document.LoadedAReferenceCorpusWordlist(file_name)) {
            TDialogRequest request;
            request.Type = TMsgDlgType::Error;
            request.Text = document.LastError();
            FormCentredMessageDlg(request);
            return false;
        }
        break;
    }
    // From here on nothing can cancel the command, so the copies are written back.
    document.SetSettings(settings);
    for (TSortLevel level = 0; level < TSortSettings::kLevels; ++level)
        list.SetSortAscends(level, sort_settings.ascending_orders[level]);
    if (!highlighted_collocate_in_sort)
        list.ClearHighlightRec();
    ApplyConcordanceStages(list, ConcordanceSortOfDialog({settings.sort_codes(0), settings.sort_codes(1),
                                                           settings.sort_codes(2)},
                                                          settings.sort_stage_used(1), settings.sort_stage_used(2)));
    return true;
}

void TConcSortingCommands::SortClusters(TQBBaseList& list, int32_t column, bool by_set_column) {
    auto* clusters = dynamic_cast<TConcordanceClusterList*>(&list);
    if (!clusters)
        return;
    // Starting from the current sort means that a column outside 1 to 5 repeats it in the other
    // direction.
    TClusterSort sort = clusters->CurrentSort();
    if (by_set_column) {
        sort = cs_cluster_set;
    } else {
        // Indexed by column - 1, so column 4 takes the fourth entry, cs_by_cluster_length. The
        // range test below keeps the index inside the table.
        static constexpr TClusterSort kByColumn[] = {cs_by_cluster, cs_by_frequency, cs_cluster_set,
                                                     cs_by_cluster_length, cs_by_related_lines};
        if (column >= 1 && column <= 5)
            sort = kByColumn[column - 1];
    }
    if (by_set_column)
        PrepareSetColumnSort(list, column);
    list.ToggleMainSortAscends();
    clusters->SetSort(sort);
    SortWholeListWithoutUndo(list, column);
}

void TConcSortingCommands::SortPlot(TQBAdvStringGrid& grid, TQBBaseList& list, int32_t column, bool by_set_column) {
    auto* plot = dynamic_cast<TConcPlotList*>(&list);
    if (!plot)
        return;
    if (by_set_column)
        PrepareSetColumnSort(list, column);
    // Must come before the sort is chosen, because column 6 reads the new direction. If the list
    // was descending, this makes it ascending and column 6 sorts by first hit; the next click on
    // it sorts by last hit.
    list.ToggleMainSortAscends();
    TDispersionSort sort = plot->CurrentSort();
    if (by_set_column) {
        sort = disp_by_set;
    } else {
        static constexpr TDispersionSort kByColumn[] = {disp_by_filename, disp_by_words_in_file, disp_by_hits,
                                                        disp_by_per_1000, disp_by_dispersion};
        if (column >= 1 && column <= 5)
            sort = kByColumn[column - 1];
        else if (column == 6)
            sort = list.GetSortAscends(0) ? disp_by_first_plot_entry : disp_by_last_plot_entry;
    }
    plot->SetSort(sort);
    SortWholeListWithoutUndo(list, column);
    // Twelve rows sorted by hits show as "12: hits".
    fWindow.ShowGridStatus(grid, 8, Format(u"%d: %s", {list.Count(), PlotSortName(sort)}));
}

void TConcSortingCommands::SortCollocates(TQBAdvStringGrid& grid, TQBBaseList& list, int32_t column,
                                          bool by_set_column) {
    auto* collocates = dynamic_cast<TCollocateList*>(&list);
    if (!collocates)
        return;
    // These defaults serve column 1 in plain alphabetical order. The branches below replace one or
    // both keys; column 2, for instance, keeps the total as its second key.
    TCollocateSort first = col_word;
    TCollocateSort second = col_total;
    bool one_stage = false;
    if (by_set_column) {
        first = col_category;
        second = col_word;
    } else if (column == 1) {
        switch (grid.AlphabeticalSort()) {
        case Talphabetical_sort::as_reverse_word:
            first = col_reverse_alphabetical;
            break;
        case Talphabetical_sort::as_word_length:
            first = col_word_length;
            second = col_word;
            break;
        case Talphabetical_sort::as_case_sensitive:
            first = col_word_sensitive;
            second = col_word;
            break;
        default:
            break;
        }
    } else if (column == 2) {
        first = col_search_word;
    } else if (column == 3) {
        // The association statistics must exist; the order and the directions then stay.
        if (!fWindow.Document()->Settings().association_computed()) {
            CollocateAssociationNotComputed(nullptr);
            return;
        }
        // With one_stage set, stage 1 of the list is not written and keeps the key of the sort
        // before.
        first = col_association;
        one_stage = true;
    } else if (column >= 4 && column <= 8) {
        static constexpr TCollocateSort kByColumn[] = {col_category, col_texts, col_total, col_total_left,
                                                       col_total_right};
        // Column 4 is entry 0 and column 8 is entry 4.
        first = kByColumn[column - 4];
        second = col_word;
    } else {
        // The remaining columns are single frequency positions. The number stored is the distance
        // past the standard columns, and max keeps it from going below 0.
        collocates->CollocateSettings.CurrentCollocFreqnum = std::max(0, column - kCollocateStandardColumns);
        first = col_freq;
        second = col_word;
    }
    if (by_set_column)
        PrepareSetColumnSort(list, column);
    // Placed after the association check, whose return would otherwise leave a flipped direction
    // without a sort.
    list.ToggleMainSortAscends();
    collocates->SetSortStage(0, first);
    if (!one_stage)
        collocates->SetSortStage(1, second);
    TSortHourglass hourglass(grid);
    collocates->CompleteResort(list.LCID(), column, 0, list.Count() - 1, true);
}

// The key is the same whichever column was clicked; the column number is only passed on to the
// sort. There is no set-column case here.
void TConcSortingCommands::SortSourceFiles(TQBBaseList& list, int32_t column) {
    auto* files = dynamic_cast<TPhraselFilenamelist*>(&list);
    if (!files)
        return;
    list.ToggleMainSortAscends();
    files->SetSortToFNameSort();
    SortWholeListWithoutUndo(list, column);
}

void TConcSortingCommands::SortTimeline(TQBBaseList& list, int32_t column, bool by_set_column) {
    auto* timeline = dynamic_cast<TTimelineList*>(&list);
    if (!timeline)
        return;
    if (by_set_column)
        PrepareSetColumnSort(list, column);
    list.ToggleMainSortAscends();
    if (by_set_column) {
        timeline->SetSort(tls_by_set);
    } else {
        static constexpr TTimelineSort kByColumn[] = {tls_searchword, tls_wordcount, tls_hits, tls_hitsper1000,
                                                      tls_dispersion};
        // Outside 1 to 5 the timeline keeps its current key, and the rows are sorted again in the
        // flipped direction.
        if (column >= 1 && column <= 5)
            timeline->SetSort(kByColumn[column - 1]);
    }
    SortWholeListWithoutUndo(list, column);
}

} // namespace phrasel
