#pragma once
// ComputePlots: the key-words plot list (wordlists/keyword_plot.h) filled from a one-text
// concordance of the key words of keyness 0 or more over the key-words result's single source
// text, asked through the one-text plot hook (documents/one_text_plot.h) that the concordance
// engine answers.

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

class TKeyWordList;
class TKWPlotList;

// What ComputePlots works on: the key words, their source text (a name from a data file, only
// ever read as a text), the plot list to fill, and the document's key-words settings (their
// several_texts, plots_computed).
struct TKeywordPlotsJob {
    TKeyWordList* key_words = nullptr;
    TKWPlotList* plots = nullptr;
    QB_keywords_settings_type32* settings = nullptr;
    UnicodeString source_text_name;
    // Set once a missing source text was reported, so that it is reported only once.
    bool FailedToFindAText = false;
};

// One row per key word of keyness 0 or more found in the source text, and the overall row. False,
// the plot list empty and plots_computed clear, without such a key word or when the concordance
// failed; False without touching the list when the key words come from several texts, the text
// is missing (reported once: logged, stored as the failure message when messages are off, else
// shown) or the plot list is busy.
bool ComputePlots(TKeywordPlotsJob& job);

} // namespace phrasel
