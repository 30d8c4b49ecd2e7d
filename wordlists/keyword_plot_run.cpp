// ComputePlots (see keyword_plot_run.h).

#include "wordlists/keyword_plot_run.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "documents/one_text_plot.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keyword_plot.h"

namespace phrasel {

namespace {

// Fills a plot list from one source text: it gathers the key words, has RunOneTextPlot find their
// hits, makes an entry of each row found and then pools them in the overall row. ComputePlots
// checks the job, the text file and the busy state before it touches the list, and marks the list
// busy while it works. If the search finds nothing or a standard exception is caught, the list
// ends up empty with its overall row hidden.
bool SourceTextExists(const UnicodeString& name) {
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined counts as missing instead of
    // throwing.
    return !name.empty() && std::filesystem::is_regular_file(PathFromUnicode(name), ec);
}

// Must give the same value as its namesake in keyword_plot.cpp, so that a new list and a filled
// one have equal divisions.
int32_t RulerDivisions() {
    TRulerAndPlotColoursRec ruler;
    GetRulerAndPlotColours(ruler);
    return std::clamp(ruler.divisions(), TGeneralPlotDataList::kMinPlotDivisions,
                      TGeneralPlotDataList::kMaxPlotDivisions);
}

} // namespace

// The early returns leave the plot list and the plots_computed setting as they were; only a run
// that gets past them writes the setting.
bool ComputePlots(TKeywordPlotsJob& job) {
    Global_FailureMessage().clear();
    if (!job.key_words || !job.plots || !job.settings || job.settings->several_texts())
        return false;
    TKWPlotList& plots = *job.plots;
    if (!SourceTextExists(job.source_text_name)) {
        if (LoggingIsOn())
            AddToLogFile(Format(u"Failed to find %s", {job.source_text_name}));
        // In a run without error messages the text is left for the caller; otherwise FailedToFind
        // is called only for the first missing text of the job.
        if (Global_run_without_error_messages())
            Global_FailureMessage() = Format(_QBCouldnTFindFileS, {job.source_text_name});
        else if (!job.FailedToFindAText)
            FailedToFind(nullptr, job.source_text_name);
        job.FailedToFindAText = true;
        return false;
    }
    // Has to precede the busy scope, which would itself mark the list, and the clearing, which
    // would remove rows in use.
    if (plots.ListBusy()) {
        if (LoggingIsOn())
            AddToLogFile(u"Quitting ComputePlots because busy");
        return false;
    }

    bool result = false;
    {
        TListBusyScope busy(plots);
        const int32_t divisions = RulerDivisions();
        try {
            // The key words of keyness 0 or more, and the row of each.
            TKeyWordList& key_words = *job.key_words;
            std::vector<UnicodeString> words;
            std::vector<int32_t> rows;
            for (int32_t i = 0; i < key_words.Count() && panic_mode() < 2; ++i) {
                MyYieldProcess();
                TKeyWordEntry* kw = key_words.KeyWordEntry(i);
                // Written as a negated >= so that a NaN keyness is skipped as well.
                if (!kw || key_words.GetDeleted(i) || !(kw->Data().numbers.keyness() >= 0))
                    continue;
                words.push_back(kw->Data().w);
                // rows[k] is the key-word row of words[k]. If entry 1 of three is skipped, rows
                // holds 0 and 2, and word_index 1 leads back to entry 2.
                rows.push_back(i);
            }
            plots.ClearButNotGridHeadings();
            plots.ResetOverallEntry(divisions);
            plots.SetShowingOverallLine(true);
            TOneTextPlotResult found;
            result = !words.empty() && RunOneTextPlot(job.source_text_name, words, found);
            if (result) {
                plots.sw_limit_reached = found.sw_limit_reached;
                plots.SetUnicode(true);
                plots.words_in_file = found.words_in_file;
                for (TOneTextPlotRow& row : found.rows) {
                    if (row.word_index < 0 || row.word_index >= static_cast<int32_t>(rows.size()))
                        continue;
                    const TKeyword_entry_rec& kw =
                        key_words.KeyWordEntry(rows[static_cast<size_t>(row.word_index)])->Data();
                    // links is not set here and stays 0.
                    TKWPlot_entry_rec rec;
                    rec.keyness = kw.numbers.keyness();
                    rec.dispersion = row.dispersion;
                    rec.divisions = divisions;
                    rec.words_in_file = row.words_in_file;
                    rec.hits = row.hits;
                    rec.w = kw.w;
                    rec.plot_positions = std::move(row.positions);
                    // Gives a row without positions an empty list, so each new entry has one to
                    // draw and save.
                    if (!rec.plot_positions)
                        rec.plot_positions = std::make_unique<TGeneralPlotDataList>(rec.words_in_file, divisions);
                    plots.Add(TQBEntryRef(std::make_unique<TKWPlotEntry>(&plots, std::move(rec), true, false)));
                }
                // Runs after the loop because it reads the finished entries.
                plots.ComputeOverallEntry(divisions);
                plots.words_in_file = std::max(plots.words_in_file, plots.OverallPlotEntry().data.words_in_file);
                // A search that succeeds but leaves no usable row counts as a failure.
                result = plots.Count() > 0;
            }
        } catch (const std::exception& e) {
            if (LoggingIsOn())
                AddToLogFile(Format(u"ComputePlots: %s", {UTF8ToUnicode(e.what())}));
            result = false;
        }
        // Also clears rows added before an exception, so no half-filled plot remains.
        if (!result) {
            plots.ClearButNotGridHeadings();
            plots.ResetOverallEntry(divisions);
            plots.SetShowingOverallLine(false);
        }
    }
    job.settings->Setplots_computed(result);
    return result;
}

} // namespace phrasel
