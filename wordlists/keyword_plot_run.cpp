// ComputePlots (see keyword_plot_run.h).

#include "wordlists/keyword_plot_run.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"
#include "text/text_reader.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keyword_plot.h"

namespace phrasel {

namespace {

// Puts the settings library's concordance settings and text conversion options back as they
// were, however the run ends: the run changes the per-search-word line limit and the
// skip-punctuation switch for itself only.
class TConcSettingsRestorer {
public:
    TConcSettingsRestorer() : fConvertOptions(GetConvertTextFileOptions()) { GetConcSaveRec(fSaved); }
    ~TConcSettingsRestorer() {
        SetConcSaveRec(fSaved);
        SetConvertTextFileOptions(fConvertOptions);
    }
    TConcSettingsRestorer(const TConcSettingsRestorer&) = delete;
    TConcSettingsRestorer& operator=(const TConcSettingsRestorer&) = delete;

private:
    TConcSettingsRec32 fSaved;
    uint8_t fConvertOptions;
};

bool SourceTextExists(const UnicodeString& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(PathFromUnicode(name), ec);
}

} // namespace

bool ComputePlots(TKeywordPlotsJob& job) {
    Global_FailureMessage().clear();
    if (!job.key_words || !job.plots || !job.settings || job.settings->several_texts())
        return false;
    TKWPlotList& plots = *job.plots;
    if (!SourceTextExists(job.source_text_name)) {
        if (LoggingIsOn())
            AddToLogFile(Format(u"Failed to find %s", {job.source_text_name}));
        if (Global_run_without_error_messages())
            Global_FailureMessage() = Format(_QBCouldnTFindFileS, {job.source_text_name});
        else if (!job.FailedToFindAText)
            FailedToFind(nullptr, job.source_text_name);
        job.FailedToFindAText = true;
        return false;
    }
    if (plots.ListBusy()) {
        if (LoggingIsOn())
            AddToLogFile(u"Quitting ComputePlots because busy");
        return false;
    }

    bool result = false;
    {
        TListBusyScope busy(plots);
        TConcSettingsRestorer restore;
        SetConcSaveRecEntriesWantedPerSw(INT32_MAX);
        SetConcSaveRecSkipPunctuation(true);
        // The source text is only read: it is never converted on disk.
        SetConvertTextFileOptions(0);
        try {
            auto doc = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                              TOnFileInformation{}, kConcordanceListType, false,
                                                              false, nullptr, nullptr);
            TSearchWordItems items;
            // The key word behind each search word, by the search word's plain text.
            std::map<UnicodeString, int32_t> key_word_of;
            TKeyWordList& key_words = *job.key_words;
            for (int32_t i = 0; i < key_words.Count() && panic_mode() < 2; ++i) {
                MyYieldProcess();
                TKeyWordEntry* kw = key_words.KeyWordEntry(i);
                if (!kw || key_words.GetDeleted(i) || !(kw->Data().numbers.keyness() >= 0))
                    continue;
                const int32_t before = items.Count();
                if (items.AddASearchWord(kw->Data().w, INT32_MAX) && items.Count() > before)
                    key_word_of.try_emplace(items.PlainSearchWord(items.Count() - 1), i);
            }
            plots.ClearButNotGridHeadings();
            plots.ResetOverallEntry(plots.OverallPlotEntry().data.divisions);
            plots.SetShowingOverallLine(true);
            if (items.Count() > 0) {
                TQBFileDetails chosen(false, kToolConcordance);
                int32_t converted = 0;
                const bool ran = chosen.ToolAddAFile(job.source_text_name) &&
                                 doc->MakeConcordance({}, {}, chosen, items, nullptr, nullptr, nullptr, 0, converted,
                                                      kConcordanceListType, 0, false) &&
                                 doc->SourceFileCount() > 0;
                result = ran && doc->ComputePlot(false);
            }
            if (result) {
                TConcPlotList& conc_plot = *doc->ConcPlotList();
                TRulerAndPlotColoursRec ruler;
                GetRulerAndPlotColours(ruler);
                const int32_t divisions = std::clamp(ruler.divisions(), TGeneralPlotDataList::kMinPlotDivisions,
                                                     TGeneralPlotDataList::kMaxPlotDivisions);
                plots.sw_limit_reached = doc->ConcordanceList().sw_limit_reached;
                plots.SetUnicode(true);
                plots.words_in_file = std::max(0, doc->SourceFileWords(1));
                TSearchWordItems& found = doc->DocumentSearchWords();
                for (int32_t r = 0; r < conc_plot.Count(); ++r) {
                    TVersion21PlotEntryRec& row = conc_plot.PlotEntry(r)->data;
                    const auto kw = key_word_of.find(found.PlainSearchWord(row.plot_search_word_number));
                    if (kw == key_word_of.end())
                        continue;
                    TKWPlot_entry_rec rec;
                    rec.keyness = key_words.KeyWordEntry(kw->second)->Data().numbers.keyness();
                    rec.dispersion = row.dispersion_value;
                    rec.divisions = divisions;
                    rec.words_in_file = row.words_in_file;
                    rec.hits = row.hits;
                    rec.w = key_words.KeyWordEntry(kw->second)->Data().w;
                    rec.plot_positions = std::move(row.general_PlotEntryList);
                    if (!rec.plot_positions)
                        rec.plot_positions = std::make_unique<TGeneralPlotDataList>(rec.words_in_file, divisions);
                    plots.Add(TQBEntryRef(std::make_unique<TKWPlotEntry>(&plots, std::move(rec), true, false)));
                }
                plots.ComputeOverallEntry(divisions);
                plots.words_in_file = std::max(plots.words_in_file, plots.OverallPlotEntry().data.words_in_file);
                result = plots.Count() > 0;
            }
        } catch (const std::exception& e) {
            if (LoggingIsOn())
                AddToLogFile(Format(u"ComputePlots: %s", {UTF8ToUnicode(e.what())}));
            result = false;
        }
        if (!result) {
            plots.ClearButNotGridHeadings();
            plots.ResetOverallEntry(plots.OverallPlotEntry().data.divisions);
            plots.SetShowingOverallLine(false);
        }
    }
    job.settings->Setplots_computed(result);
    return result;
}

} // namespace phrasel
