#pragma once
// The moving window of a corpus index: how the vocabulary changes as one reads through the
// corpus. The tokens are cut into windows of W tokens (R runs, run r starting at r * (W div R));
// each window's types, less the grammar words and the words below a minimum frequency in the
// window, are compared with the previous window's by the Dice coefficient of their overlap. The
// results (per run the overlap values and their minimum, maximum, mean and standard deviation;
// the mean overlap of windows near a section start against those far from one) are saved as a
// binary plot-data file and a UTF-16 report; both forms are in docs/formats.md ("Moving-window
// plot data", "Moving-window report").
//
// Ownership: TMovingWindow owns its TMovingWindowPlotDataHolder, which owns every window.
// Invariants:
// 1. Per run, Windows[run] and OverlapValues[run] grow together while windows are added; entry k
//    of OverlapValues[run] is the coefficient of window k + 1 with window k. ComputeMeanAndSD drops
//    the last entry (the last window has no successor), leaving one value fewer than windows.
// 2. A window's type list is sorted on the type numbers.
// 3. 1 <= runs <= window size; otherwise nothing is computed.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/containers.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TIndexHandler;

// Type numbers with their frequency, sorted on the numbers.
class TCardinalAndFreqList {
public:
    struct TItem {
        uint32_t number = 0;
        int32_t freq = 0;
        bool operator==(const TItem&) const = default;
    };
    // One more occurrence of number.
    void Add(uint32_t number);
    bool Contains(uint32_t number) const;
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    const std::vector<TItem>& Items() const { return fItems; }
    // Removes the items for which drop is true.
    void RemoveIf(const std::function<bool(const TItem&)>& drop);

private:
    std::vector<TItem> fItems;
};

// One window.
struct TMovingWindowRec {
    TCardinalAndFreqList wordnums;
    // Token indexes of the window's last and first token.
    int32_t window_ended = -1;
    int32_t Window_started = 0;
    // The type numbers the window shares with the previous window.
    std::vector<uint32_t> overlap_wordnumbers;
    // The sections met in the window, joined by "-".
    UnicodeString sections;
    // The window's last and first words, lower-cased, joined by blanks.
    UnicodeString last_few_words;
    UnicodeString first_few_words;
};

class TMovingWindowPlotDataHolder {
public:
    // Per run: standard deviation and mean 0, maximum -1, minimum 2; no windows. Negative values
    // count as 0.
    TMovingWindowPlotDataHolder(int32_t aWindow_size, int32_t aPlannedRuns);

    // Appends a window starting at start_wordnum to the run, and an overlap slot (invariant 1).
    void AddAWindow(int32_t start_wordnum, int32_t run_number);

    // The plot-data form, little-endian; False (and *error) at the first failed write.
    bool SavePlotDataToStream(TQBStream& Stream, UnicodeString* error = nullptr) const;
    // Replaces the runs, summaries, overlap values and sections (windows are not stored) only when
    // the whole stream is sound; False, holder unchanged and *error saying why, otherwise.
    bool ReadPlotDataFromStream(TQBStream& Stream, UnicodeString* error = nullptr);

    std::vector<std::vector<TMovingWindowRec>> Windows;
    float sd_section_near_overlaps = 0;
    float sd_section_far_overlaps = 0;
    float mean_section_near_overlaps = 0;
    float mean_section_far_overlaps = 0;
    int32_t Total_Tokens = 0;
    int32_t PlannedRuns = 0;
    int32_t window_size = 0;
    // A section name with the token index where it was first met.
    TQBStringList<int32_t> Sections_Info;
    std::vector<std::vector<float>> OverlapValues;
    std::vector<float> OverlapSD, OverlapMean, OverlapMax, OverlapMin;
};

struct TMovingWindowFNamesRec {
    UnicodeString TXTFName;
    UnicodeString PlotFName;
};

// A type number's word.
using TGetAWordFunct = std::function<UnicodeString(uint32_t)>;

class TMovingWindow {
public:
    TMovingWindow(int32_t aWindowSize, TGetAWordFunct aGetAWordFunct, int32_t aPlannedRuns);

    void AddANewWindow(int32_t start_wordnum, int32_t run_number);
    // One occurrence of type num in the run's last window.
    void AddANumber(uint32_t num, int32_t run);
    // The run's last window's end, last words, first words and sections; nothing without one.
    void DeclareWindowEndInfo(int32_t run, int32_t AEnded, UnicodeStringView previous_closing_words,
                              UnicodeStringView previous_starting_words, UnicodeStringView previous_sections);
    // Removes from the run's last window every type of a frequency there below min_freq.
    void FilterLowFreqItems(int32_t min_freq, int32_t run);
    // Removes from the run's last window every type in grammar_words (sorted ascending).
    void FilterGrammarItems(int32_t run, const std::vector<uint32_t>& grammar_words);
    // The Dice coefficient of the run's last window with the one before (nothing with fewer than
    // two windows); for the run's last window a coefficient of 0 gives way to the previous one's.
    void ComputeOverlapCoefficientWithPrevious(int32_t run, bool islastwindow);
    // Drops the final overlap slot, then the mean and sample standard deviation of the rest (0 and
    // 0 without values; the value and 0 with one).
    void ComputeMeanAndSD(int32_t run);
    // The mean and standard deviation of the overlap values of windows near a section start
    // (within window size div 10 tokens of the window's first or last token) and of the others.
    void ComputeTTest();
    bool IsOverlapWord(int32_t window_num, int32_t run, uint32_t c) const;
    // The number of runs.
    int32_t NumberOfWindows() const { return static_cast<int32_t>(fPlotDataHolder->Windows.size()); }
    int32_t TotalTokens() const { return fPlotDataHolder->Total_Tokens; }
    void SetTotalTokens(int32_t n) { fPlotDataHolder->Total_Tokens = n; }
    // Adds the section with the token index unless its name is there already.
    void TryToAddSection(UnicodeStringView name, int32_t word_number);
    // Writes the plot-data file, then the report; nothing more once one fails. False with *error.
    bool SaveToFiles(const TMovingWindowFNamesRec& fnames, UnicodeString* error = nullptr);
    // Window n of a run as text (the first window has no coefficient).
    UnicodeString WindowResultsAsText(int32_t run, int32_t n, int32_t this_count,
                                      int32_t previous_count) const;
    // The report's lines.
    std::vector<UnicodeString> ReportLines() const;

    TMovingWindowPlotDataHolder& PlotDataHolder() { return *fPlotDataHolder; }
    const TMovingWindowPlotDataHolder& PlotDataHolder() const { return *fPlotDataHolder; }
    int32_t WindowSize() const { return fWindowSize; }

private:
    TMovingWindowRec* LastWindow(int32_t run);

    std::unique_ptr<TMovingWindowPlotDataHolder> fPlotDataHolder;
    TGetAWordFunct fGetAWordAsString;
    int32_t fWindowSize;
};

// A section start of an index: the text (from 1, as the token records count them), the byte
// position in that text and the section's name.
struct TMovingWindowSectionStart {
    int32_t file_number = 1;
    int64_t byte_position = 0;
    UnicodeString name;
};

// The moving window of an index loaded for analysis: windows of aWindowSize tokens, aPlannedRuns
// runs, the types of GrammarWordList's words left out, and the minimum in-window frequency of the
// moving-window settings. A token is in the section whose start is the last at or before it in
// its own text. Answers an object with no runs (and *error saying why) when the runs are not
// 1 .. aWindowSize or the index has no token file; the caller owns the object.
std::unique_ptr<TMovingWindow> ComputeMovingWindow(TIndexHandler& handler, int32_t aWindowSize,
                                                   int32_t aPlannedRuns,
                                                   const std::vector<UnicodeString>& GrammarWordList,
                                                   std::vector<TMovingWindowSectionStart> sections = {},
                                                   UnicodeString* error = nullptr);

} // namespace phrasel
