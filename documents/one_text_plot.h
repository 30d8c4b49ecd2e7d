#pragma once
// The one-text plot hook: where in one text each of a list of words occurs, as a concordance run
// finds them. The key-words plots (wordlists/keyword_plot_run.h) ask through this hook; the
// concordance engine answers it once InstallOneTextPlotRunner (engine/one_text_plot_runner.h) has
// been called at start-up, so that the word lists need not know the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/plot_data_list.h"
#include "platform/types.h"

namespace phrasel {

// The hits of one of the words in the text.
struct TOneTextPlotRow {
    // The index of the word among those asked for.
    int32_t word_index = 0;
    float dispersion = 0;
    int32_t words_in_file = 0;
    int32_t hits = 0;
    // The hit positions (word numbers), sorted.
    std::unique_ptr<TGeneralPlotDataList> positions;
};

struct TOneTextPlotResult {
    // The running words of the text.
    int32_t words_in_file = 0;
    // A line limit stopped the run short of some hits.
    bool sw_limit_reached = false;
    // One row per word that was found, in no particular order.
    std::vector<TOneTextPlotRow> rows;
};

// Runs words over the text text_name (which is only read) and fills result. False when the text
// could not be read or the run failed.
using TOneTextPlotRunner =
    std::function<bool(const UnicodeString& text_name, const std::vector<UnicodeString>& words,
                       TOneTextPlotResult& result)>;

void SetOneTextPlotRunner(TOneTextPlotRunner runner);
bool OneTextPlotRunnerInstalled();
// The installed runner's answer; False (result empty) when none is installed.
bool RunOneTextPlot(const UnicodeString& text_name, const std::vector<UnicodeString>& words,
                    TOneTextPlotResult& result);

} // namespace phrasel
