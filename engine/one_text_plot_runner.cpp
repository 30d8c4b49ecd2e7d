// The one-text plot runner (see one_text_plot_runner.h).

#include "engine/one_text_plot_runner.h"

#include <climits>
#include <map>
#include <memory>
#include <utility>

#include "documents/one_text_plot.h"
#include "engine/conc_document.h"
#include "platform/settings_library.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// Puts the settings library's concordance settings and text conversion options back as they
// were, however the run ends.
class TConcSettingsRestorer {
public:
    TConcSettingsRestorer() : fConvertOptions(GetConvertTextFileOptions()) { GetConcSaveRec(fSaved); }
    ~TConcSettingsRestorer() {
        SetConcSaveRec(fSaved);
        SetConvertTextFileOptions(fConvertOptions);
    }
    // A copy would write the same saved settings back a second time when it is destroyed, over
    // anything set in between.
    TConcSettingsRestorer(const TConcSettingsRestorer&) = delete;
    TConcSettingsRestorer& operator=(const TConcSettingsRestorer&) = delete;

private:
    TConcSettingsRec32 fSaved;
    uint8_t fConvertOptions;
};

bool RunWordsOverText(const UnicodeString& text_name, const std::vector<UnicodeString>& words,
                      TOneTextPlotResult& result) {
    // Made before the first setting is changed, so every return and exception below puts the
    // settings back. Locals go in reverse order, so doc is destroyed while the run's settings
    // still hold.
    TConcSettingsRestorer restore;
    SetConcSaveRecEntriesWantedPerSw(INT32_MAX);
    SetConcSaveRecSkipPunctuation(true);
    // The text is only read: never converted on disk.
    SetConvertTextFileOptions(0);

    auto doc = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                      TOnFileInformation{}, kConcordanceListType, false, false,
                                                      nullptr, nullptr);
    TSearchWordItems items;
    // The word behind each search word, by the search word's plain text.
    std::map<UnicodeString, int32_t> word_of;
    for (size_t i = 0; i < words.size(); ++i) {
        const int32_t before = items.Count();
        // A word is mapped only when the list grew, so the last item is the one just added. If two
        // items share a plain text, try_emplace keeps the first word's index.
        if (items.AddASearchWord(words[i], INT32_MAX) && items.Count() > before)
            word_of.try_emplace(items.PlainSearchWord(items.Count() - 1), static_cast<int32_t>(i));
    }
    if (items.Count() == 0)
        return false;
    TQBFileDetails chosen(false, kToolConcordance);
    int32_t converted = 0;
    // The order matters: each step runs only if the one before it succeeded. A failure here
    // returns with result untouched.
    if (!chosen.ToolAddAFile(text_name) ||
        !doc->MakeConcordance({}, {}, chosen, items, nullptr, nullptr, nullptr, 0, converted, kConcordanceListType,
                              0, false) ||
        doc->SourceFileCount() <= 0 || !doc->ComputePlot(false))
        return false;
    result.words_in_file = std::max(0, doc->SourceFileWords(1));
    result.sw_limit_reached = doc->ConcordanceList().sw_limit_reached;
    TConcPlotList& plot = *doc->ConcPlotList();
    TSearchWordItems& found = doc->DocumentSearchWords();
    for (int32_t r = 0; r < plot.Count(); ++r) {
        TVersion21PlotEntryRec& row = plot.PlotEntry(r)->data;
        // The row's number counts in the document's own search words, not in words, so the plain
        // text links the two. If words[0] was not added, a row for words[1] still gets word_index
        // 1.
        const auto word = word_of.find(found.PlainSearchWord(row.plot_search_word_number));
        if (word == word_of.end())
            continue;
        TOneTextPlotRow out;
        out.word_index = word->second;
        out.dispersion = row.dispersion_value;
        out.words_in_file = row.words_in_file;
        out.hits = row.hits;
        // Moved, not copied: the plot goes with doc at the end of the run, and nothing reads the
        // row's positions again.
        out.positions = std::move(row.general_PlotEntryList);
        result.rows.push_back(std::move(out));
    }
    // True even when no row matched; a word without a plot row has no entry in result.rows.
    return true;
}

} // namespace

void InstallOneTextPlotRunner() {
    SetOneTextPlotRunner(RunWordsOverText);
}

} // namespace phrasel
