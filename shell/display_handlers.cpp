// The main window's display, typing and status handlers (shell/display_handlers.h).

#include "shell/display_handlers.h"

#include <algorithm>
#include <chrono>

#include "engine/collocates.h"
#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/conc_plot.h"
#include "framework/plot_data_list.h"
#include "framework/plotting_list.h"
#include "engine/line_display.h"
#include "engine/timeline.h"
#include "platform/dialogs.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

// Shared concordance setting: zero collocate counts at the positions are kept (else blank).
constexpr std::size_t kKeepZeroCollocateCountsOffset = 1780;
// The stop level that ends long work.
constexpr int32_t kStopLevel = 2;
// The key-mode menu items (type-in, set categories, editing data) and Blanking.
constexpr int32_t kKeyModeFirstItem = 176;
constexpr int32_t kBlankingItem = 181;
constexpr int32_t kFewestLinesPerRow = 2;
constexpr int32_t kMostLinesPerRow = 10;
constexpr int32_t kLinesPerStep = 2;
// A found row beyond this one is scrolled to stand this many rows below the top, less one.
constexpr int32_t kTypeInScrollFrom = 11;
constexpr int32_t kTypeInRowsAboveFound = 10;
// The tag-hiding commands.
constexpr int32_t kHideTagFileTagsCommand = 100;
constexpr int32_t kFirstHideCommand = 117;
constexpr int32_t kLastHideCommand = 121;
// The grid kind of a timeline.
constexpr grid_alternatives kDisplayTimelineKind = 10;

// The one-based, inclusive run of count characters from a one-based start.
TExtraFontRec Run(int32_t start, int32_t count) {
    // The end is inclusive, so start 5 and count 3 give 5..7. A count of zero would put the end
    // before the start, which is why the callers drop zero and negative lengths first.
    TExtraFontRec run;
    run.start_position = start;
    run.end_position = start + count - 1;
    return run;
}

} // namespace

// Element 0 of both arrays keeps its zero, because pair 0 means that a word has no colours of its
// own. Pair n reads colours[n] on a plain row and colours[n + 6] on a selected one, so the two
// blocks must stay in step: changing colour 3 usually means checking colour 9 as well.
TLineLooks DefaultLineLooks() {
    TLineLooks looks;
    const TColoursAndTypefacesRec scheme = DefaultColoursAndTypefaces();
    // Base colours 1..6.
    looks.colours[1] = RGBColour(0, 0, 160);
    looks.colours[2] = RGBColour(128, 0, 128);
    looks.colours[3] = RGBColour(192, 0, 0);
    looks.colours[4] = RGBColour(0, 120, 0);
    looks.colours[5] = RGBColour(0, 90, 170);
    looks.colours[6] = RGBColour(0, 128, 128);
    // On a selected row the words stay readable on the highlight: light tints of the same kinds.
    looks.colours[7] = RGBColour(255, 255, 255);
    looks.colours[8] = RGBColour(255, 220, 255);
    looks.colours[9] = RGBColour(255, 230, 120);
    looks.colours[10] = RGBColour(190, 255, 190);
    looks.colours[11] = RGBColour(200, 230, 255);
    looks.colours[12] = RGBColour(180, 255, 255);
    // The typeface is combined with the base look by a bitwise or, so the pairs left at 0 add no
    // style and this one adds bold to whatever the line already has.
    looks.typefaces[3] = 2; // the node and a highlighted collocate bold
    looks.tag_text = scheme.tag_colour();
    looks.tag_background = scheme.default_background();
    return looks;
}

// Zero is not an error here. BuildLineExtraFonts takes it as "no pair" and then gives a run only
// to a word in the node's span.
int32_t ColourPairOfCategory(uint8_t category) {
    switch (category) {
    case kCategoryContextWord: return 6;
    case kCategoryHighlight:
    case kCategoryNode: return 3;
    case kCategoryFirstSortStage: return 4;
    case kCategoryFirstSortStage + 1:
    case kCategoryFirstSortStage + 2: return 5;
    default: return 0;
    }
}

// Each merged record gives at most one run. Tag records are handled first and end with continue,
// so the lower half sees words only. Every run names its colours for the plain and the selected
// row; those that a tag or a category does not set come from base.
std::vector<TExtraFontRec> BuildLineExtraFonts(const std::vector<TSortAndTagMergedRec>& merged,
                                               const TarrayOfSavedTags& saved_tags, bool collocate_highlighted,
                                               const TLineLooks& looks, const TExtraFontRec& base) {
    std::vector<TExtraFontRec> runs;
    for (const TSortAndTagMergedRec& r : merged) {
        if (r.isATag) {
            if (r.tag_length <= 0)
                continue;
            // This number has to be tested before the range check below. It is no index into the
            // saved tags, so the range check would drop such markup or, with a long enough list,
            // give it the look of an unrelated tag.
            if (r.tag_number == kTagNumberNotATagFileTag) {
                if (!r.tag_to_show)
                    continue;
                TExtraFontRec run = Run(r.string_position, r.tag_length);
                run.text_colour = looks.tag_text;
                run.background_colour = looks.tag_background;
                run.highlight_text_colour = base.highlight_text_colour;
                run.highlight_background_colour = base.highlight_background_colour;
                runs.push_back(run);
                continue;
            }
            // Tag numbers count from 1 and the vector from 0, so number 1 reads element 0. A
            // number outside the saved tags gives no run instead of reading past the end.
            if (r.tag_number < 1 || r.tag_number > static_cast<int32_t>(saved_tags.size()))
                continue;
            const TVisibleTagRec& tag = saved_tags[static_cast<size_t>(r.tag_number - 1)];
            if (tag.sem_colorir)
                continue;
            TExtraFontRec run;
            // For a tag at position 10 that is 4 long, with a word of 5, the word's run is 14..18
            // while the tag is shown and 10..14 when it was taken out of the text.
            if (r.Colouring_word_instead_of_tag) {
                if (r.words_length <= 0)
                    continue;
                // A tag that is shown stands before its word; one that is not was taken out of the
                // text and its word begins where it stood.
                run = Run(r.string_position + (r.tag_to_show ? r.tag_length : 0), r.words_length);
            } else {
                // Markup taken out of the text has no characters left to colour.
                if (!r.tag_to_show)
                    continue;
                run = Run(r.string_position, r.tag_length);
            }
            run.text_colour = static_cast<TColor>(tag.stored.foreground_colour());
            run.background_colour = static_cast<TColor>(tag.stored.background_colour());
            // The tag's own colours apply to the plain row only. On a selected row its text takes
            // the line's highlight colours, so the selection stays visible across it.
            run.highlight_text_colour = base.highlight_text_colour;
            run.highlight_background_colour = base.highlight_background_colour;
            run.typeface = base.typeface;
            runs.push_back(run);
            continue;
        }
        if (r.words_length <= 0)
            continue;
        if (collocate_highlighted && r.category != kCategoryHighlight && r.category != kCategoryNode)
            continue;
        const int32_t pair = ColourPairOfCategory(r.category);
        TExtraFontRec run = Run(r.string_position, r.words_length);
        run.background_colour = base.background_colour;
        run.highlight_background_colour = base.highlight_background_colour;
        // Pair 3 takes text colour 3, highlight colour 9 and typeface 3. The backgrounds were
        // already set from base, so a category changes only the letters.
        if (pair > 0) {
            run.text_colour = looks.colours[static_cast<size_t>(pair)];
            run.highlight_text_colour = looks.colours[static_cast<size_t>(pair + 6)];
            run.typeface = static_cast<uint8_t>(base.typeface | looks.typefaces[static_cast<size_t>(pair)]);
        } else if (r.span_lugar == kSpanNode) {
            run.text_colour = base.text_colour;
            run.highlight_text_colour = base.highlight_text_colour;
            run.typeface = base.typeface;
        } else {
            continue;
        }
        runs.push_back(run);
    }
    // The sort is stable because two runs can begin at the same place: a tag taken out of the text
    // that colours its word starts where that word's own run starts. Such runs keep the order of
    // the merged records.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TExtraFontRec& a, const TExtraFontRec& b) { return a.start_position < b.start_position; });
    return runs;
}

UnicodeString TimelineDataAsString(const TTimeLineDataRec& data, int32_t limit) {
    UnicodeString text = Format(_QBNWordsInFile, {static_cast<int64_t>(data.words)});
    text += u". ";
    text += _QBPlotPositions;
    text += u" (";
    text += _QBHits;
    text += u",";
    text += _QBWords;
    text += u"):";
    const size_t count = data.period_counts.size();
    // A negative limit means all periods and is tested before the cast to an unsigned size. With 5
    // periods, limit 2 writes two pairs and the closing note, limit 5 writes all five without it,
    // and limit 0 writes the note alone.
    const size_t shown = limit < 0 ? count : std::min(count, static_cast<size_t>(limit));
    for (size_t i = 0; i < shown; ++i) {
        // Yielding for each pair keeps the event loop running through a long timeline. The record
        // is held by reference and its count was taken before the loop, so the caller must keep it
        // alive and unchanged until the text is returned.
        MyYieldProcess();
        if (i > 0)
            text += u",";
        const THitsAndWordCounts& pair = data.period_counts[i];
        text += Format(u"(%d,%d)", {static_cast<int64_t>(pair.hits), static_cast<int64_t>(pair.words)});
    }
    if (shown < count) {
        text += u" (";
        text += _QBEtc;
        text += u")";
    }
    return text;
}

// The bound is tested before the step: 8 grows to 10 and 10 stays, 4 shrinks to 2 and 2 stays.
// GrowOrShrink compares the result with the old value to see whether a repaint is needed.
int32_t GrownLinesPerRow(int32_t lines, bool growing) {
    if (growing)
        return lines < kMostLinesPerRow ? lines + kLinesPerStep : lines;
    return lines > kFewestLinesPerRow ? lines - kLinesPerStep : lines;
}

UnicodeString EntriesText(int32_t count) {
    return count == 1 ? UnicodeString(_QB1Entry) : Format(_QBNEntries, {static_cast<int64_t>(count)});
}

std::vector<std::pair<int32_t, UnicodeString>> GridStatusPanels(int32_t row, int32_t kind, UnicodeStringView text,
                                                                int32_t count) {
    std::vector<std::pair<int32_t, UnicodeString>> panels;
    panels.emplace_back(0, EntriesText(count));
    panels.emplace_back(1, Format(_QBRowNumber, {static_cast<int64_t>(row)}));
    // For these three kinds the kind is itself the panel's number. With any other kind the text is
    // dropped and only the entries and row panels are set.
    if (kind == 2 || kind == 3 || kind == 8)
        panels.emplace_back(kind, UnicodeString(text));
    return panels;
}

int32_t TypeInFoundIndex(TQBBaseDataClass& list, grid_alternatives kind, UnicodeStringView text, bool case_sensitive,
                         int32_t from_row) {
    if (text.empty())
        return -1;
    switch (kind) {
    case 0:
    case 9:
    case 1: {
        // The start row is raised to 0 at the least, since a grid without a current list row can
        // pass a negative one.
        const int32_t found = list.Find_PosWordStr(text, case_sensitive, true, false, false, std::max(0, from_row));
        // Kind 1 returns the search result as it is, even when negative, so a failed search leaves
        // the grid where it was. Kinds 0 and 9 go on to the nearest entry.
        if (found >= 0 || kind == 1)
            return found;
        // NearestWordNumber is read after the failed search and brought into 0..Count - 1. The
        // empty list is handled first because the clamp would then have an upper bound of -1,
        // below its lower bound, which std::clamp does not allow.
        return list.Count() > 0 ? std::clamp(list.NearestWordNumber(), 0, list.Count() - 1) : -1;
    }
    case 2:
    case 3:
    case 4: {
        // This search takes no start row, so from_row has no effect on these kinds.
        const int32_t found = list.Find_WordStr(text, case_sensitive);
        if (found >= 0)
            return found;
        return list.Count() > 0 ? std::clamp(list.NearestWordNumber(), 0, list.Count() - 1) : -1;
    }
    default:
        return -1;
    }
}

void SelectTypeInRow(TQBAdvStringGrid& grid, int32_t index) {
    if (index < 0)
        return;
    // The index counts from 0 and GridRowOfDataRow is given rows from 1. Index 12 is data row 13
    // and puts data row 3 at the top; index 11 or less leaves the scroll position to
    // SetCurrentCell.
    if (index > kTypeInScrollFrom)
        grid.SetTopRow(grid.GridRowOfDataRow(index - kTypeInRowsAboveFound + 1));
    // The row is held to the grid's last one, in case the grid has fewer rows than the list index
    // calls for. The column stays as it was unless it lies in the fixed columns, where it moves to
    // the first free one.
    const int32_t row = std::min(grid.GridRowOfDataRow(index + 1), grid.RowCount() - 1);
    grid.SetCurrentCell(std::max(grid.Col(), grid.FixedCols()), row);
}

TTagHidingCaptions TagHidingCaptions(uint8_t display_options, uint8_t hide_options) {
    // The caption names what a click will do, not the present state: a set bit means hidden and so
    // gives the "show" text. Only bit 0 of each option byte counts, so hide options of 2 still
    // give "hide".
    const auto caption = [](bool hidden, UnicodeStringView what) {
        return Format(hidden ? _QBShowX : _QBHideX, {what});
    };
    return {caption((display_options & 1u) != 0, _QBTagfileTags), caption((hide_options & 1u) != 0, _QBUndefinedTags)};
}

UnicodeString ColourOrFontChangeLogLine(const TColourOrFontChange& change) {
    if (change.number == -1)
        return {};
    UnicodeString line = Format(u"colour change to %d on %d, x = %d",
                                {static_cast<int64_t>(change.colour), static_cast<int64_t>(change.background),
                                 static_cast<int64_t>(change.number)});
    if (change.with_word)
        line += Format(u"; word = %s; pos= %d; starts= %d; ends= %d",
                       {UnicodeStringView(change.word), static_cast<int64_t>(change.position),
                        static_cast<int64_t>(change.starts), static_cast<int64_t>(change.ends)});
    return line;
}

// Clear has to come before the request that is to be acknowledged; otherwise an earlier
// acknowledgement is still set and this returns true at once. When the limit runs out the result
// is false, and a later Set still counts for the next call.
bool TControllerAcknowledgement::WaitTillDone(double limit_seconds, bool controller_running, const TClock& clock) {
    if (fDone || !controller_running)
        return fDone;
    // The default clock is steady, so a change of the system time neither shortens nor lengthens
    // the wait. A clock passed in replaces it entirely and must give seconds, as the limit does.
    const TClock now = clock ? clock : [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const double until = now() + limit_seconds;
    // The flag is a plain bool, so the loop relies on MyYieldProcess to let the handler that calls
    // Set run. A limit of zero ends the loop before the first yield.
    while (!fDone && now() < until)
        MyYieldProcess();
    return fDone;
}

void EscapeStop() {
    // With no stop under way there are two questions, and the second is put only after a yes to
    // the first. Choosing to finish the work first leaves the level at 0. Once the level is not 0
    // the second question is skipped and a yes sets the stop level directly.
    if (panic_mode() == 0) {
        if (EscapePressed(nullptr) && !FinishThisProcessFirst(nullptr))
            SetPanicMode(kStopLevel);
        return;
    }
    if (EscapePressed(nullptr))
        SetPanicMode(kStopLevel);
}

// ---- The handlers ------------------------------------------------------------------------------

void TDisplayHandlers::WireDisplayHandlers(TQBAdvStringGrid& grid) {
    using G = TQBAdvStringGrid;
    // Many of these handlers capture this object, so it must outlive the grid or the grid's
    // handlers must be replaced first. The kind picks the list-specific tweak, and each of those
    // checks again that the grid really shows the document's list.
    grid.On_DataTweak = [this](G& g, int32_t column, int32_t row, grid_alternatives kind, bool text_only,
                               drawgrid_data_rec& d) {
        if (kind == 0)
            ConcordanceDataTweak(g, column, row, text_only, d);
        else if (kind == 4)
            CollocatesDataTweak(g, column, d);
        else if (kind == kDisplayTimelineKind)
            TimelineDataTweak(g);
    };
    // After a sort the panels show the grid's entries and row again, not the sort's progress.
    if (grid.On_Sort) {
        // The existing sort handler is moved into the new one and runs first, so it must be in
        // place before wiring; a handler set later replaces this wrapper and loses the status
        // update. Wiring the same grid twice wraps the wrapper again.
        grid.On_Sort = [this, sort = std::move(grid.On_Sort)](G& g, int32_t column, bool set_column,
                                                             TtriBool& ascending) {
            sort(g, column, set_column, ascending);
            ShowCurrentCellStatus(g);
        };
    }
    grid.On_ColourOrFontChanged = [](G&, const TColourOrFontChange& change) {
        const UnicodeString line = ColourOrFontChangeLogLine(change);
        if (!line.empty())
            AddToLogFile(line);
    };
    grid.On_StatusbarMessage = [this](G& g, int32_t row, int32_t total, UnicodeStringView info,
                                      TStatusbarInfoType type) {
        if (fWindow.Document() && fWindow.GridShowsDocumentList(g))
            ShowGridStatus(row, type, info, total);
    };
    grid.On_GetTimeLineDataAsString = [](G&, const TTimeLineDataRec& data) { return TimelineDataAsString(data); };
    grid.On_TypedKeyPreFiltered = [this](G& g, uint16_t key) { return TypedKeyPreFiltered(g, key); };
    grid.On_KeyPressModeChanged = [this](G&, TKeyPressMode mode) { KeyPressModeChanged(mode); };
    grid.On_GrowOrShrink = [this](G& g, const TGridRect&, bool growing) { GrowOrShrink(g, growing); };
    // Escape asks only while long work runs; at rest it has nothing to stop.
    grid.On_EscapePressed = [](G& g) {
        const bool working = LongWorkRunning() || g.HandlingMessage() || Global_Busy_Dont_Show_Data() != 0 ||
                             (g.CurrentQBList() && g.CurrentQBList()->ListBusy());
        if (working)
            EscapeStop();
    };
    grid.On_ShowOrHideToolbar = [this](G&, bool show) { fWindow.ShowToolbar(show); };
    grid.On_GetPrinterInfo = [](G&) {
        TQBPrinter_rec info;
        GetPrinterInfo(info);
        return info;
    };
    grid.On_SetPrinterInfo = [](G&, const TQBPrinter_rec& info) { SetPrinterInfo(info); };
    grid.On_GetInitialSaveASFolder = [](G&, UnicodeStringView text) {
        return text.empty() ? GetDefaultFolder(kToolConcordance) : UnicodeString(text);
    };
    grid.On_GetSaveAsCharacters = [this](G&) { return GetSaveAsCharacters(); };
    grid.On_SetSaveAsCharacters = [this](G&, int32_t n) { SetSaveAsCharacters(n); };
    grid.On_ToggleShowRawNumbers = [this](G& g) { ToggleShowRawNumbers(g); };
}

void TDisplayHandlers::ConcordanceDataTweak(TQBAdvStringGrid& grid, int32_t column, int32_t row, bool text_only,
                                            drawgrid_data_rec& d) {
    T_WholePhraselHolder* document = fWindow.Document();
    // Besides the right list, this needs a real row and a text cell, so headings and number cells
    // leave the record as it came.
    if (!document || row < 0 || d.kind != kCellText || grid.CurrentQBList() != &document->ConcordanceList())
        return;
    TConcordanceList& lines = document->ConcordanceList();
    const TConcSettingsRec32& settings = document->Settings();
    if (column == 1) {
        // The list owns this one font list and it is refilled for each line's text cell. It is
        // cleared even when no runs follow, so that plain text output or the status bar does not
        // get the runs of the line drawn before. The record receives only its address, so the runs
        // hold until the next such call.
        TExtraFontList& fonts = lines.MainExtraFontList();
        fonts.Clear();
        if (grid.OutputMode() != TQBoutput::TextOutput && !grid.DataIsForStatusbar && !text_only) {
            const std::vector<TExtraFontRec> runs =
                BuildLineExtraFonts(lines.SortAndTagPosList.Records(), document->ArrayOfSavedTags(),
                                    lines.HighlightRec.active, fWindow.LineLooks(), fonts.DefaultLook);
            // Words on a background of their own need a little room between them.
            bool boxed = false;
            for (const TExtraFontRec& run : runs) {
                fonts.Add(run);
                boxed = boxed || run.background_colour != fonts.DefaultLook.background_colour;
            }
            grid.ConcExtraSpaceNeeded = boxed ? 1 : 0;
        }
        // The line and its merged records are the ones the list read last, not looked up by row.
        // The row's data must therefore have been fetched just before this call, or the looks
        // would belong to another line.
        const TConcordanceEntry* line = dynamic_cast<const TConcordanceEntry*>(lines.last_PhraselEntry.get());
        d.incomplete_sentence =
            (settings.display_options() & kDisplaySentenceOnly) != 0 && line && !line->found_both_ends_of_sentence;
        d.words_and_tags_displayer = &lines.WordsAndTagsDisplayer();
        d.extra_fonts = &fonts;
        return;
    }
    const bool tag_context = !lines.last_PhraselEntryRec.TagContext().empty();
    // The highlight number goes to the status bar only, and only into a cell with no text when the
    // first sort is by highlight. Column 2 is left alone while blanking is on. A number of 0 or
    // less leaves the text empty.
    if ((column == 2 && !settings.Blanking()) || (column == 3 && tag_context)) {
        if (grid.DataIsForStatusbar && settings.sort_codes(0) == kConcSortHighlight && d.text.empty()) {
            const int32_t n = lines.GetHighlightNumber(row);
            if (n > 0)
                d.text = Format(u"%d", {static_cast<int64_t>(n)});
        }
    }
}

void TDisplayHandlers::CollocatesDataTweak(TQBAdvStringGrid& grid, int32_t column, drawgrid_data_rec& d) {
    T_WholePhraselHolder* document = fWindow.Document();
    TCollocateList* collocates = document ? document->CollocateList() : nullptr;
    if (!collocates || grid.CurrentQBList() != collocates)
        return;
    const bool numeric = d.kind == kCellNumber || d.kind == kCellDecimals;
    // The flag belongs to the grid, not to the cell, so it is assigned on every call; setting it
    // only when true would carry it over to the next cell.
    grid._SpecialColourOrFontWanted = column > 0 && numeric && collocates->CollocateSettings.most_frequent;
    TConcSettingsRec32 shared;
    GetConcSaveRec(shared);
    const bool keep_zeros = shared.Get<uint8_t>(kKeepZeroCollocateCountsOffset) != 0;
    // Only the columns from kCollocateStandardColumns on are blanked, so a zero in an earlier
    // column still shows. The status bar keeps the zero too. The kind becomes text along with the
    // clearing, so the empty cell is no longer treated as a number.
    if (d.value == 0 && !keep_zeros && numeric && d.data_column >= kCollocateStandardColumns &&
        !grid.DataIsForStatusbar) {
        d.text.clear();
        d.kind = kCellText;
    }
}

void TDisplayHandlers::ShowGridStatus(int32_t row, int32_t kind, UnicodeStringView text, int32_t count) {
    for (const auto& [panel, panel_text] : GridStatusPanels(row, kind, text, count))
        fWindow.SetStatusPanelText(panel, panel_text);
}

void TDisplayHandlers::ShowCurrentCellStatus(TQBAdvStringGrid& grid) {
    if (!fWindow.Document() || !fWindow.GridShowsDocumentList(grid))
        return;
    // The current column may be a fixed one, so the first free column is reported instead. The
    // check below is still needed, since a grid with fixed columns only has no such column.
    const int32_t column = std::max(grid.Col(), grid.FixedCols());
    if (grid.IsDataRow(grid.Row()) && column < grid.ColCount()) {
        grid.ReportCellInStatusBar(column, grid.Row());
        return;
    }
    // No current line: the entries alone.
    fWindow.SetStatusPanelText(0, EntriesText(grid.CurrentQBList()->Count()));
    fWindow.SetStatusPanelText(1, u"");
}

void TDisplayHandlers::TimelineDataTweak(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    TTimelineList* timeline = document ? document->TimeLineList() : nullptr;
    if (!timeline || grid.CurrentQBList() != timeline)
        return;
    // Row 0 of the timeline list is the overall record. The grid gets its own shared copy, so it
    // does not depend on this reference staying valid after the list changes.
    const TTimeLineDataRec& overall = timeline->TimeLineData(0);
    // Copied only when it changed: the record is asked for at every cell painted.
    if (!grid.OverallTimeLineData || *grid.OverallTimeLineData != overall)
        grid.OverallTimeLineData = std::make_shared<const TTimeLineDataRec>(overall);
}

bool TDisplayHandlers::TypedKeyPreFiltered(TQBAdvStringGrid& grid, uint16_t key) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || key != kKeySpace || grid.CurrentQBList() != &document->ConcordanceList())
        return false;
    TConcSettingsRec32& settings = document->Settings();
    // Blanking is kept in the document's settings, and the menu mark is read back from there, so
    // the two agree. ConcordanceDataTweak reads the same setting on the repaint.
    settings.SetBlanking(!settings.Blanking());
    fWindow.SetMenuItemChecked(kBlankingItem, settings.Blanking());
    grid.Refresh();
    return true;
}

void TDisplayHandlers::KeyPressModeChanged(TKeyPressMode mode) {
    // The mode's value is the offset from the first item: mode 0 marks 176, mode 1 marks 177 and
    // mode 2 marks 178. The other two lose their mark, so the mode values and menu numbers must
    // keep the same order.
    const int32_t checked = kKeyModeFirstItem + static_cast<int32_t>(mode);
    for (int32_t item = kKeyModeFirstItem; item < kKeyModeFirstItem + 3; ++item)
        fWindow.SetMenuItemChecked(item, item == checked);
}

void TDisplayHandlers::GrowOrShrink(TQBAdvStringGrid& grid, bool growing) {
    if (!fWindow.Document() || !fWindow.GridShowsDocumentList(grid))
        return;
    const int32_t lines = GrownLinesPerRow(grid.PreferredLinesPerRow(), growing);
    if (lines == grid.PreferredLinesPerRow())
        return;
    grid.SetPreferredLinesPerRow(lines);
    grid.Refresh();
}

void TDisplayHandlers::ToggleShowRawNumbers(TQBAdvStringGrid& grid) {
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document || grid.CurrentQBList() != &document->ConcordanceList())
        return;
    TConcSettingsRec32& settings = document->Settings();
    // The choice goes both to the open document and to the shared concordance settings, and the
    // shared copy is written from the document's new value so that they cannot differ.
    settings.SetShowRawNumbers(!settings.ShowRawNumbers());
    SetConcSaveRecShowRawNumbers(settings.ShowRawNumbers());
    grid.Refresh();
}

int32_t TDisplayHandlers::GetSaveAsCharacters() { return GetConcSaveRecCharactersForTextOnly(); }

void TDisplayHandlers::SetSaveAsCharacters(int32_t n) {
    // The shared setting is stored even without a document. An open document has its own copy,
    // which must be updated too.
    SetConcSaveRecCharactersForTextOnly(n);
    if (T_WholePhraselHolder* document = fWindow.Document())
        document->Settings().SetCharactersForTextOnly(n);
}

void TDisplayHandlers::EditTypingChange(TQBAdvStringGrid& grid, UnicodeStringView text, bool case_sensitive) {
    if (text.empty() || !fWindow.Document() || !fWindow.GridShowsDocumentList(grid))
        return;
    TQBBaseDataClass* list = grid.CurrentQBList();
    // The search starts at the current row, so typing further letters can stay on a row that still
    // matches. With no current row it starts at 0, and a result of -1 makes SelectTypeInRow do
    // nothing.
    const int32_t index =
        TypeInFoundIndex(*list, grid.KindOfDisplay(), text, case_sensitive, std::max(0, grid.RowToQBBaseListRow()));
    SelectTypeInRow(grid, index);
    grid.Refresh();
}

bool TDisplayHandlers::ToggleTagHiding(int32_t command, TQBAdvStringGrid* grid) {
    // An unrelated command returns false before anything is touched, so the caller can tell that
    // it was not handled here.
    if (command != kHideTagFileTagsCommand && (command < kFirstHideCommand || command > kLastHideCommand))
        return false;
    T_WholePhraselHolder* document = fWindow.Document();
    if (!document)
        return false;
    // The toggle comes first: its result sets the menu mark, and the captions set next are read
    // from the document's changed options.
    fWindow.SetMenuItemChecked(command, document->ToggleHidetags(command));
    ShowTagHidingCaptions();
    fWindow.RefreshToolState(false);
    if (grid)
        grid->Refresh();
    return true;
}

void TDisplayHandlers::ShowTagHidingCaptions() {
    T_WholePhraselHolder* document = fWindow.Document();
    fWindow.SetTagHidingCaptions(document ? TagHidingCaptions(document->Settings().display_options(),
                                                              document->Settings().hide_options())
                                          : TagHidingCaptions(0, 0));
}

void TDisplayHandlers::StepPlotContext(TQBAdvStringGrid& plot_grid, int32_t step) {
    T_WholePhraselHolder* document = fWindow.Document();
    TConcPlotList* plot = document ? document->ConcPlotList() : nullptr;
    if (!plot || plot_grid.CurrentQBList() != plot)
        return;
    int32_t data_row = 0;
    // NextGeneralPlotList sets data_row, counted from 0, as well as returning the hits. Which hit
    // to show is read from the plot's own last-position record afterwards, so the call must come
    // first.
    const TGeneralPlotDataList* hits = plot->NextGeneralPlotList(step, data_row);
    if (!hits || hits->Count() == 0)
        return;
    TContextHitnumAndWordnum_rec& last = plot->LastGoodContextHitnumAndWordNumRec;
    // The marker for the last hit is turned into an index here, because the count is known only
    // once the row is: with 5 hits it becomes 4. The range check that follows also stops a stored
    // number that does not fit this row.
    const int32_t hit = last.hitnum == kLastHitOfRow ? hits->Count() - 1 : last.hitnum;
    if (hit < 0 || hit >= hits->Count())
        return;
    const TV2GeneralPlotDataRec datum = hits->GetPlotData(hit);
    if (datum.context.empty())
        return;
    // This is a reference into the plot list, so the word position is remembered there after the
    // method returns. It is written only once a hit with a context has been found.
    last.wrdnum = datum.position;
    const int32_t row = plot_grid.GridRowOfDataRow(data_row + 1);
    plot_grid.SetCurrentCell(std::max(plot_grid.Col(), plot_grid.FixedCols()), row);
    // Both the row and the hit are shown counted from 1: data row 4 and hit 0 read as row 5, hit
    // 1. Kind 8 sends the context to panel 8.
    ShowGridStatus(data_row + 1, 8,
                   Format(_QBHitWordContext, {static_cast<int64_t>(hit) + 1, static_cast<int64_t>(datum.position),
                                              UnicodeStringView(datum.context)}),
                   plot->Count());
}

} // namespace phrasel
