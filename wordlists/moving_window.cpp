// The moving window of a corpus index: the windows, their overlaps, the summaries and the two
// result files.

#include "wordlists/moving_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "wordlists/index_handler.h"

namespace phrasel {

namespace {

constexpr UnicodeStringView kLineEnd = u"\r\n";
// Words of a window's start and end shown in the report: the token and the ten after or before.
constexpr int32_t kFewWords = 10;
// Characters of an OVERLAPS or OTHER line of the report.
constexpr size_t kReportChunkChars = 120;

// Twice the shared count over the two sizes added: 3 shared words in windows of 10 and 5 give 6 /
// 15 = 0.4. Two empty windows give 0 instead of a division by zero.
float DiceCoefficient(int32_t shared, int32_t a, int32_t b) {
    return a + b > 0 ? 2.0f * static_cast<float>(shared) / static_cast<float>(a + b) : 0.0f;
}

// Mean and sample standard deviation (0 and 0 without values, the value and 0 with one).
void MeanAndSD(const std::vector<float>& values, float& mean, float& sd) {
    mean = 0;
    sd = 0;
    if (values.empty())
        return;
    double sum = 0;
    for (float v : values)
        sum += v;
    // The deviations below are taken from this double, not from the mean rounded to float. Values
    // 0.2 and 0.4 give a mean of 0.3 and, with 0.02 divided by n - 1 = 1, an sd of about 0.141.
    const double m = sum / static_cast<double>(values.size());
    mean = static_cast<float>(m);
    if (values.size() < 2)
        return;
    double squares = 0;
    for (float v : values)
        squares += (v - m) * (v - m);
    sd = static_cast<float>(std::sqrt(squares / static_cast<double>(values.size() - 1)));
}

void WriteSingles(TQBStream& s, const std::vector<float>& values) {
    s.WriteInt32(static_cast<int32_t>(values.size()));
    for (float v : values)
        s.WriteSingle(v);
}

std::vector<float> ReadSingles(TQBStream& s, const char* what) {
    const int32_t n = s.ReadInt32();
    // The count comes from the stream, so it is checked at 4 bytes per value before the vector is
    // sized from it.
    s.CheckCountFits(n, 4, what);
    std::vector<float> values(static_cast<size_t>(n));
    for (float& v : values)
        v = s.ReadSingle();
    return values;
}

UnicodeString Fixed3(double v) {
    return Format(u"%1.3f", {v});
}

UnicodeString Lowered(UnicodeString s) {
    LowercaseInPlaceSimple(s.data(), s.size(), 0);
    return s;
}

// text cut into lines of at most kReportChunkChars characters, the first led by label.
void AddChunks(std::vector<UnicodeString>& lines, UnicodeStringView label, UnicodeStringView text) {
    const UnicodeString all = UnicodeString(label) + UnicodeString(text);
    // The label counts towards the first line's length, so 110 characters of text remain after
    // "OVERLAPS: ". The i == 0 test gives one line even for an empty string.
    for (size_t i = 0; i < all.size() || i == 0; i += kReportChunkChars)
        lines.push_back(all.substr(i, kReportChunkChars));
}

} // namespace

// ---- TCardinalAndFreqList -----------------------------------------------------------------------

void TCardinalAndFreqList::Add(uint32_t number) {
    // The list stays sorted by number with one item per number, which the binary searches here and
    // in Contains depend on. Adding 7, 3, 7 leaves 3 with freq 1 and 7 with freq 2.
    auto it = std::lower_bound(fItems.begin(), fItems.end(), number,
                               [](const TItem& item, uint32_t n) { return item.number < n; });
    if (it != fItems.end() && it->number == number)
        ++it->freq;
    else
        fItems.insert(it, TItem{number, 1});
}

bool TCardinalAndFreqList::Contains(uint32_t number) const {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), number,
                               [](const TItem& item, uint32_t n) { return item.number < n; });
    return it != fItems.end() && it->number == number;
}

// Erasing keeps the remaining items in order, so Contains still works after the filters.
void TCardinalAndFreqList::RemoveIf(const std::function<bool(const TItem&)>& drop) {
    std::erase_if(fItems, drop);
}

// ---- TMovingWindowPlotDataHolder ----------------------------------------------------------------

TMovingWindowPlotDataHolder::TMovingWindowPlotDataHolder(int32_t aWindow_size, int32_t aPlannedRuns)
    : PlannedRuns(std::max(aPlannedRuns, 0)), window_size(std::max(aWindow_size, 0)) {
    const auto runs = static_cast<size_t>(PlannedRuns);
    Windows.resize(runs);
    OverlapValues.resize(runs);
    OverlapSD.assign(runs, 0.0f);
    OverlapMean.assign(runs, 0.0f);
    // The starting extremes lie outside the 0 to 1 range of a Dice coefficient, so the first one
    // computed replaces both.
    OverlapMax.assign(runs, -1.0f);
    OverlapMin.assign(runs, 2.0f);
}

// Each window gets a placeholder overlap value, so a run's two vectors grow in step until
// ComputeMeanAndSD drops the last value. A run number outside the planned runs is ignored.
void TMovingWindowPlotDataHolder::AddAWindow(int32_t start_wordnum, int32_t run_number) {
    if (run_number < 0 || run_number >= PlannedRuns)
        return;
    TMovingWindowRec window;
    window.Window_started = start_wordnum;
    Windows[static_cast<size_t>(run_number)].push_back(std::move(window));
    OverlapValues[static_cast<size_t>(run_number)].push_back(0.0f);
}

// The order of the fields is the file format, and ReadPlotDataFromStream must read the same
// sequence. The number of runs comes first since it tells the reader how many overlap arrays
// follow. The windows themselves aren't written.
bool TMovingWindowPlotDataHolder::SavePlotDataToStream(TQBStream& Stream, UnicodeString* error) const {
    try {
        Stream.WriteInt32(PlannedRuns);
        Stream.WriteInt32(window_size);
        Stream.WriteInt32(Total_Tokens);
        Stream.WriteSingle(mean_section_near_overlaps);
        Stream.WriteSingle(mean_section_far_overlaps);
        Stream.WriteSingle(sd_section_near_overlaps);
        Stream.WriteSingle(sd_section_far_overlaps);
        WriteSingles(Stream, OverlapSD);
        WriteSingles(Stream, OverlapMean);
        WriteSingles(Stream, OverlapMax);
        WriteSingles(Stream, OverlapMin);
        for (const std::vector<float>& run : OverlapValues)
            WriteSingles(Stream, run);
        Stream.WriteInt32(Sections_Info.Count());
        for (int32_t i = 0; i < Sections_Info.Count(); ++i) {
            WriteAString(Stream, Sections_Info[i]);
            Stream.WriteInt32(Sections_Info.Objects(i));
        }
        return true;
    } catch (const std::exception& e) {
        SetError(error, StreamProblemText(e, Stream.Name()));
        return false;
    }
}

// Everything is read into a separate holder that replaces this one at the end, so a stream that
// breaks off halfway leaves the current data as they were.
bool TMovingWindowPlotDataHolder::ReadPlotDataFromStream(TQBStream& Stream, UnicodeString* error) {
    try {
        const int32_t runs = Stream.ReadInt32();
        // Each run has at least its Int32 count of overlap values.
        Stream.CheckCountFits(runs, 4, "runs of the plot data");
        TMovingWindowPlotDataHolder read(0, runs);
        read.window_size = Stream.ReadInt32();
        read.Total_Tokens = Stream.ReadInt32();
        read.mean_section_near_overlaps = Stream.ReadSingle();
        read.mean_section_far_overlaps = Stream.ReadSingle();
        read.sd_section_near_overlaps = Stream.ReadSingle();
        read.sd_section_far_overlaps = Stream.ReadSingle();
        std::vector<float>* summaries[] = {&read.OverlapSD, &read.OverlapMean, &read.OverlapMax,
                                           &read.OverlapMin};
        for (std::vector<float>* summary : summaries) {
            std::vector<float> values = ReadSingles(Stream, "run summaries of the plot data");
            // An empty array leaves the run's defaults; any other must have a value per run.
            if (!values.empty() && values.size() != static_cast<size_t>(runs))
                Stream.Fail("a run summary of the plot data has " + std::to_string(values.size()) +
                            " values for " + std::to_string(runs) + " runs");
            if (!values.empty())
                *summary = std::move(values);
        }
        for (std::vector<float>& run : read.OverlapValues)
            run = ReadSingles(Stream, "overlap values of the plot data");
        const int32_t sections = Stream.ReadInt32();
        Stream.CheckCountFits(sections, 8, "sections of the plot data");
        for (int32_t i = 0; i < sections; ++i) {
            UnicodeString name = ReadAString(Stream);
            const int32_t index = Stream.ReadInt32();
            read.Sections_Info.Add(std::move(name), index);
        }
        // The stream holds no windows, so each run ends up with an empty list of them; code that
        // uses Windows after a load must expect that.
        read.Windows.assign(static_cast<size_t>(runs), {});
        *this = std::move(read);
        return true;
    } catch (const std::exception& e) {
        SetError(error, StreamProblemText(e, Stream.Name()));
        return false;
    }
}

// ---- TMovingWindow ------------------------------------------------------------------------------

TMovingWindow::TMovingWindow(int32_t aWindowSize, TGetAWordFunct aGetAWordFunct, int32_t aPlannedRuns)
    : fPlotDataHolder(std::make_unique<TMovingWindowPlotDataHolder>(aWindowSize, aPlannedRuns)),
      fGetAWordAsString(std::move(aGetAWordFunct)), fWindowSize(aWindowSize) {}

// The last window of a run is the open one that the adding, filtering and closing methods work on.
// The pointer is good until the run's next AddANewWindow, which may move the elements. A run out
// of range or without windows gives null, and the callers then do nothing.
TMovingWindowRec* TMovingWindow::LastWindow(int32_t run) {
    if (run < 0 || run >= NumberOfWindows())
        return nullptr;
    auto& windows = fPlotDataHolder->Windows[static_cast<size_t>(run)];
    return windows.empty() ? nullptr : &windows.back();
}

void TMovingWindow::AddANewWindow(int32_t start_wordnum, int32_t run_number) {
    fPlotDataHolder->AddAWindow(start_wordnum, run_number);
}

void TMovingWindow::AddANumber(uint32_t num, int32_t run) {
    if (TMovingWindowRec* w = LastWindow(run))
        w->wordnums.Add(num);
}

// Fills in the run's last window, so it must be called before AddANewWindow opens the next one.
// AEnded is the index of the window's last token, not of the one after it.
void TMovingWindow::DeclareWindowEndInfo(int32_t run, int32_t AEnded,
                                         UnicodeStringView previous_closing_words,
                                         UnicodeStringView previous_starting_words,
                                         UnicodeStringView previous_sections) {
    TMovingWindowRec* w = LastWindow(run);
    if (!w)
        return;
    w->window_ended = AEnded;
    w->last_few_words = UnicodeString(previous_closing_words);
    w->first_few_words = UnicodeString(previous_starting_words);
    w->sections = UnicodeString(previous_sections);
}

// Items with a frequency equal to min_freq stay. Just the run's last window is touched;
// ComputeMovingWindow filters each window as it closes it.
void TMovingWindow::FilterLowFreqItems(int32_t min_freq, int32_t run) {
    if (TMovingWindowRec* w = LastWindow(run))
        w->wordnums.RemoveIf([&](const TCardinalAndFreqList::TItem& item) { return item.freq < min_freq; });
}

// grammar_words must be in ascending order for the binary search.
void TMovingWindow::FilterGrammarItems(int32_t run, const std::vector<uint32_t>& grammar_words) {
    if (TMovingWindowRec* w = LastWindow(run))
        w->wordnums.RemoveIf([&](const TCardinalAndFreqList::TItem& item) {
            return std::binary_search(grammar_words.begin(), grammar_words.end(), item.number);
        });
}

// Compares the run's last window with the one before it, so both must have been filtered already.
// Call it once per window: a second call would append the shared numbers again and inflate the
// coefficient. The first window of a run has nothing to compare with and is left alone.
void TMovingWindow::ComputeOverlapCoefficientWithPrevious(int32_t run, bool islastwindow) {
    if (run < 0 || run >= NumberOfWindows())
        return;
    auto& windows = fPlotDataHolder->Windows[static_cast<size_t>(run)];
    const size_t L = windows.size();
    if (L < 2)
        return;
    TMovingWindowRec& last = windows[L - 1];
    const TMovingWindowRec& previous = windows[L - 2];
    for (const auto& item : last.wordnums.Items())
        if (previous.wordnums.Contains(item.number))
            last.overlap_wordnumbers.push_back(item.number);
    auto& values = fPlotDataHolder->OverlapValues[static_cast<size_t>(run)];
    float c = DiceCoefficient(static_cast<int32_t>(last.overlap_wordnumbers.size()), last.wordnums.Count(),
                              previous.wordnums.Count());
    // A final window that shares nothing takes over the coefficient before it, so it adds no 0 to
    // the run's minimum and mean. With three windows and values[0] = 0.4, values[1] becomes 0.4
    // too. Below three windows there is no earlier value to take.
    if (islastwindow && c == 0.0f && L >= 3)
        c = values[L - 3];
    // Value i belongs to the pair of windows i and i + 1, hence the place before the last window's
    // own slot.
    values[L - 2] = c;
    auto& max = fPlotDataHolder->OverlapMax[static_cast<size_t>(run)];
    auto& min = fPlotDataHolder->OverlapMin[static_cast<size_t>(run)];
    max = std::max(max, c);
    min = std::min(min, c);
}

// W windows make W - 1 pairs, so the last placeholder, never filled, is dropped before the mean is
// taken. Call this once, after the run's last window is closed: a second call would drop a real
// coefficient.
void TMovingWindow::ComputeMeanAndSD(int32_t run) {
    if (run < 0 || run >= NumberOfWindows())
        return;
    auto& values = fPlotDataHolder->OverlapValues[static_cast<size_t>(run)];
    if (!values.empty())
        values.pop_back();
    MeanAndSD(values, fPlotDataHolder->OverlapMean[static_cast<size_t>(run)],
              fPlotDataHolder->OverlapSD[static_cast<size_t>(run)]);
}

// Splits the overlap values of all runs into those near a section start and the rest, and stores
// the mean and sd of both groups. It needs the finished section list and the values as shortened
// by ComputeMeanAndSD, so it comes after the last run. Without sections every value counts as far.
void TMovingWindow::ComputeTTest() {
    TMovingWindowPlotDataHolder& h = *fPlotDataHolder;
    const int32_t D = fWindowSize / 10;
    std::vector<float> near, far;
    for (size_t run = 0; run < h.Windows.size(); ++run) {
        const auto& windows = h.Windows[run];
        const auto& values = h.OverlapValues[run];
        for (size_t i = 0; i < values.size() && i < windows.size(); ++i) {
            bool is_near = false;
            for (int32_t s = 0; s < h.Sections_Info.Count() && !is_near; ++s) {
                const int64_t at = h.Sections_Info.Objects(s);
                // Nearness is measured from the window's two ends, not its middle. With a window
                // size of 1000, D is 100: for window 1000-1999 a section at 2050 is 51 away and
                // near, while one at 1500 is 499 away and far.
                const int64_t distance = std::min(std::llabs(windows[i].Window_started - at),
                                                  std::llabs(windows[i].window_ended - at));
                is_near = distance <= D;
            }
            (is_near ? near : far).push_back(values[i]);
        }
    }
    MeanAndSD(near, h.mean_section_near_overlaps, h.sd_section_near_overlaps);
    MeanAndSD(far, h.mean_section_far_overlaps, h.sd_section_far_overlaps);
}

bool TMovingWindow::IsOverlapWord(int32_t window_num, int32_t run, uint32_t c) const {
    if (run < 0 || run >= NumberOfWindows())
        return false;
    const auto& windows = fPlotDataHolder->Windows[static_cast<size_t>(run)];
    if (window_num < 0 || static_cast<size_t>(window_num) >= windows.size())
        return false;
    const auto& shared = windows[static_cast<size_t>(window_num)].overlap_wordnumbers;
    return std::find(shared.begin(), shared.end(), c) != shared.end();
}

// The first word number of a name is the one kept; later starts with the same name are ignored.
void TMovingWindow::TryToAddSection(UnicodeStringView name, int32_t word_number) {
    if (fPlotDataHolder->Sections_Info.IndexOf(name) < 0)
        fPlotDataHolder->Sections_Info.Add(UnicodeString(name), word_number);
}

// run and n are 0-based and must name an existing window, as they are used as indices unchecked.
// The text counts from 1, also for words: tokens 0 to 99 show as 1 to 100.
UnicodeString TMovingWindow::WindowResultsAsText(int32_t run, int32_t n, int32_t this_count,
                                                 int32_t previous_count) const {
    const auto& windows = fPlotDataHolder->Windows[static_cast<size_t>(run)];
    const TMovingWindowRec& w = windows[static_cast<size_t>(n)];
    const auto& values = fPlotDataHolder->OverlapValues[static_cast<size_t>(run)];
    UnicodeString text = Format(
        u"run %d, window %d, words %0.n-%0.n",
        {run + 1, n + 1, static_cast<double>(w.Window_started) + 1, static_cast<double>(w.window_ended) + 1});
    text += kLineEnd;
    text += u'\t';
    text += Format(u"(%d matches, this: %d, last: %d)",
                   {static_cast<int64_t>(w.overlap_wordnumbers.size()), this_count, previous_count});
    text += kLineEnd;
    text += u'\t';
    // The first window has no window before it, so no coefficient.
    if (n >= 1 && static_cast<size_t>(n - 1) < values.size())
        text += Format(u"Dice coefficient of overlap: %1.3f", {values[static_cast<size_t>(n - 1)]});
    else
        text += u"Dice coefficient of overlap: -";
    text += kLineEnd;
    text += u'\t';
    text += w.sections + u"\t..." + w.first_few_words + u"......" + w.last_few_words + u"...";
    return text;
}

// Builds a tab-separated table of coefficients with a column per run, then the sections with their
// near and far means if there are any, then the details of every window. An entry may itself hold
// line ends, so it can take up several lines of the file.
std::vector<UnicodeString> TMovingWindow::ReportLines() const {
    const TMovingWindowPlotDataHolder& h = *fPlotDataHolder;
    std::vector<UnicodeString> lines;
    lines.emplace_back(u"FOR EXCEL");
    // The shortest run sets the number of rows, so run[i - 1] below stays inside every run.
    size_t rows = h.OverlapValues.empty() ? 0 : SIZE_MAX;
    for (const auto& run : h.OverlapValues)
        rows = std::min(rows, run.size());
    for (size_t i = 1; i <= rows; ++i) {
        UnicodeString line = UTF8ToUnicode(std::to_string(i));
        bool above_zero = false;
        for (const auto& run : h.OverlapValues) {
            line += u'\t';
            line += Fixed3(run[i - 1]);
            above_zero = above_zero || run[i - 1] > 0;
        }
        // A row that is zero in all runs is left out, so the row numbers can have gaps.
        if (above_zero)
            lines.push_back(std::move(line));
    }
    lines.emplace_back();
    if (h.Sections_Info.Count() > 0) {
        lines.emplace_back(u"SECTION\tWord #\tWindow #");
        for (int32_t s = 0; s < h.Sections_Info.Count(); ++s) {
            const int64_t at = h.Sections_Info.Objects(s);
            // The window number is that of the first run, whose windows start at token 0. With a
            // window size of 1000, a section at token 2500 is in window 2500 / 1000 + 1 = 3.
            lines.push_back(h.Sections_Info[s] + u"\t" + Format(u"%d", {at}) + u"\t" +
                            Format(u"%d", {fWindowSize > 0 ? at / fWindowSize + 1 : int64_t{0}}));
        }
        lines.emplace_back();
        lines.push_back(Format(u"Mean near overlaps %1.3f (sd %1.3f)",
                               {h.mean_section_near_overlaps, h.sd_section_near_overlaps}) +
                        UnicodeString(kLineEnd) +
                        Format(u"Mean far overlaps %1.3f (sd %1.3f)",
                               {h.mean_section_far_overlaps, h.sd_section_far_overlaps}));
        lines.emplace_back();
    }
    lines.emplace_back();
    lines.emplace_back(u"DETAILS");
    const UnicodeString overlap(_QBOverlap);
    for (size_t run = 0; run < h.Windows.size(); ++run) {
        const int32_t k = static_cast<int32_t>(run) + 1;
        lines.push_back(Format(u"********** Run %d *****************", {k}));
        lines.push_back(Format(_QBMinX, {overlap}) + u": " + Fixed3(h.OverlapMin[run]) +
                        UnicodeString(kLineEnd) + Format(_QBMaxX, {overlap}) + u": " +
                        Fixed3(h.OverlapMax[run]) + UnicodeString(kLineEnd) + Format(_QBMeanX, {overlap}) +
                        u": " + Fixed3(h.OverlapMean[run]) + UnicodeString(kLineEnd) +
                        Format(_QBSDX, {overlap}) + u": " + Fixed3(h.OverlapSD[run]));
        const auto& windows = h.Windows[run];
        for (size_t n = 0; n < windows.size(); ++n) {
            MyYieldProcess();
            const TMovingWindowRec& w = windows[n];
            const int32_t previous = n == 0 ? -1 : windows[n - 1].wordnums.Count();
            lines.push_back(WindowResultsAsText(static_cast<int32_t>(run), static_cast<int32_t>(n),
                                                w.wordnums.Count(), previous));
            // The sort works on a copy because the window's own list must stay in number order for
            // Contains. Being stable, it leaves words of equal frequency in number order.
            std::vector<TCardinalAndFreqList::TItem> items = w.wordnums.Items();
            std::stable_sort(items.begin(), items.end(),
                             [](const auto& a, const auto& b) { return a.freq > b.freq; });
            UnicodeString shared, others;
            for (const auto& item : items) {
                UnicodeString entry = (fGetAWordAsString ? fGetAWordAsString(item.number) : UnicodeString()) +
                                      u"(" + UTF8ToUnicode(std::to_string(item.freq)) + u")";
                const bool is_shared = std::find(w.overlap_wordnumbers.begin(), w.overlap_wordnumbers.end(),
                                                 item.number) != w.overlap_wordnumbers.end();
                UnicodeString& group = is_shared ? shared : others;
                if (!group.empty())
                    group += u',';
                group += entry;
            }
            AddChunks(lines, u"OVERLAPS: ", Lowered(shared));
            AddChunks(lines, u"OTHER: ", Lowered(others));
        }
        lines.push_back(Format(u"********** END OF Run %d *****************", {k}));
        lines.emplace_back();
    }
    return lines;
}

// The plot data are written first, and the report only if that succeeds. If the report then fails,
// the result is false although the new plot file is already in place.
bool TMovingWindow::SaveToFiles(const TMovingWindowFNamesRec& fnames, UnicodeString* error) {
    TQBMemoryStream plot;
    UnicodeString why;
    if (!fPlotDataHolder->SavePlotDataToStream(plot, &why) ||
        !WriteFileAtomically(fnames.PlotFName, plot.Bytes(), &why)) {
        SetError(error, Format(_QBFailedToSaveX, {fnames.PlotFName}) + (why.empty() ? u"" : u": " + why));
        return false;
    }
    UnicodeString text;
    for (const UnicodeString& line : ReportLines()) {
        text += line;
        text += kLineEnd;
    }
    if (!WriteFileAtomically(fnames.TXTFName, EncodeUTF16LEWithBOM(text), &why)) {
        SetError(error, Format(_QBFailedToSaveX, {fnames.TXTFName}) + (why.empty() ? u"" : u": " + why));
        return false;
    }
    return true;
}

// ---- Computing ------------------------------------------------------------------------------

namespace {

// The sections of one index in (text, position) order, and the one each token falls in.
class TSectionFinder {
public:
    explicit TSectionFinder(std::vector<TMovingWindowSectionStart> sections)
        : fSections(std::move(sections)) {
        // SectionOf's binary search needs this order. The stable sort keeps equal starts in the
        // order given, and the last of them is the one SectionOf finds.
        std::stable_sort(fSections.begin(), fSections.end(), [](const auto& a, const auto& b) {
            return a.file_number != b.file_number ? a.file_number < b.file_number
                                                  : a.byte_position < b.byte_position;
        });
    }
    bool Empty() const { return fSections.empty(); }
    // The index of the last section start at or before the place in the same text, or -1.
    int32_t SectionOf(int32_t file_number, int64_t byte_position) const {
        // upper_bound gives the first start after the place, so the one before it is the
        // candidate. With starts at 100 and 500 in text 1 and at 50 in text 2, position 300 in
        // text 1 finds index 0, while position 10 in text 2 steps back into text 1 and gives -1.
        auto it = std::upper_bound(
            fSections.begin(), fSections.end(), std::make_pair(file_number, byte_position),
            [](const std::pair<int32_t, int64_t>& p, const TMovingWindowSectionStart& s) {
                return p.first != s.file_number ? p.first < s.file_number : p.second < s.byte_position;
            });
        if (it == fSections.begin())
            return -1;
        --it;
        return it->file_number == file_number ? static_cast<int32_t>(it - fSections.begin()) : -1;
    }
    const UnicodeString& Name(int32_t index) const { return fSections[static_cast<size_t>(index)].name; }

private:
    std::vector<TMovingWindowSectionStart> fSections;
};

} // namespace

// Passes over the tokens once per run, each run starting a little later than the one before, and
// cuts them into consecutive windows of aWindowSize tokens. The result is never null: bad
// arguments, an unavailable token file or a failed read report an error and give an object with no
// runs.
std::unique_ptr<TMovingWindow> ComputeMovingWindow(TIndexHandler& handler, int32_t aWindowSize,
                                                   int32_t aPlannedRuns,
                                                   const std::vector<UnicodeString>& GrammarWordList,
                                                   std::vector<TMovingWindowSectionStart> sections,
                                                   UnicodeString* error) {
    const uint32_t lcid = handler.IndexSettings.TextSettings().LCID();
    // Words by type number, for the report and the window's first and last words.
    auto words = std::make_shared<std::vector<UnicodeString>>();
    for (const auto& r : handler.TypeIndexTree.Records()) {
        if (!r)
            continue;
        // Type numbers index the table, so it grows to the highest one met; numbers without a
        // record keep an empty word.
        if (r->word_type_num >= words->size())
            words->resize(static_cast<size_t>(r->word_type_num) + 1);
        (*words)[r->word_type_num] = r->w;
    }
    // The returned object stores this function and outlives the call, so the lambda holds its own
    // shared pointer to the table.
    const TGetAWordFunct word_of = [words](uint32_t t) {
        return t < words->size() ? (*words)[t] : UnicodeString();
    };
    // More runs than tokens in a window would make the shift between runs, aWindowSize /
    // aPlannedRuns, 0, and all the runs would start at the same token.
    if (aWindowSize < 1 || aPlannedRuns < 1 || aPlannedRuns > aWindowSize) {
        SetError(error,
                 Format(_QBMovingWindowRunsNotOneToX, {aWindowSize, std::max(aWindowSize, 0), aPlannedRuns}));
        return std::make_unique<TMovingWindow>(aWindowSize, word_of, 0);
    }
    TTokenFileStream* tokens = handler.TokenFile();
    if (!tokens) {
        SetError(error, Format(_QBFailedToReadX, {handler.TokenOrderFilename()}));
        return std::make_unique<TMovingWindow>(aWindowSize, word_of, 0);
    }
    auto mw = std::make_unique<TMovingWindow>(aWindowSize, word_of, aPlannedRuns);
    TMovingWindowSettingsRec settings;
    GetMovingWindowSettings(settings);
    const int32_t m = settings.min_window_frequency();
    const TSectionFinder finder(std::move(sections));

    std::vector<uint32_t> grammar;
    for (const UnicodeString& g : GrammarWordList) {
        const int64_t t = handler.TypeOfWord(g);
        if (t >= 0)
            grammar.push_back(static_cast<uint32_t>(t));
    }
    std::sort(grammar.begin(), grammar.end());
    grammar.erase(std::unique(grammar.begin(), grammar.end()), grammar.end());

    const int32_t N = tokens->TokenEntries();
    mw->SetTotalTokens(N);
    const auto read_type = [&](int32_t index) -> uint32_t {
        TTokensFileRec rec;
        return tokens->ReadTokenTypeNumber(index, rec);
    };
    // Both ends are inclusive and clipped to the corpus: a window ending at token 4 asks for -6 to
    // 4 and gets tokens 0 to 4.
    const auto words_of = [&](int32_t from, int32_t to) {
        UnicodeString text;
        for (int32_t i = std::max(from, 0); i <= to && i < N; ++i) {
            if (!text.empty())
                text += u' ';
            text += word_of(read_type(i));
        }
        LowercaseInPlaceSimple(text.data(), text.size(), lcid);
        return text;
    };
    try {
        for (int32_t r = 0; r < aPlannedRuns; ++r) {
            // Runs are shifted by equal whole steps: a window of 1000 with 4 runs gives starts at
            // 0, 250, 500 and 750. The division rounds down, so 10 with 3 runs gives 0, 3 and 6.
            const int32_t d = r * (aWindowSize / aPlannedRuns);
            if (d >= N)
                break;
            mw->AddANewWindow(d, r);
            int32_t n = 0;
            int32_t start = d;
            UnicodeString sections_text;
            int32_t current_section = -1;
            // The order matters: both filters shrink the list before the overlap is taken, so rare
            // and grammar words count neither as shared nor towards the sizes. sections_text is
            // captured by reference and must not be cleared before the window is closed.
            const auto close = [&](int32_t e, bool last) {
                mw->FilterLowFreqItems(m, r);
                mw->FilterGrammarItems(r, grammar);
                mw->ComputeOverlapCoefficientWithPrevious(r, last);
                mw->DeclareWindowEndInfo(r, e, words_of(e - kFewWords, e),
                                         words_of(start, std::min(start + kFewWords, e)), sections_text);
                // Forgetting the section makes the next window name it again, even if it began
                // earlier.
                current_section = -1;
            };
            // The tokens are read a block at a time: a read per token would cost a system call each.
            TTokensFileRecArray block;
            int32_t block_start = -1;
            for (int32_t w = d; w < N; ++w) {
                // Leaves at once with the windows made so far; the current run has no mean or sd
                // yet, and the near and far means aren't computed.
                if (panic_mode() >= 2)
                    return mw;
                // Blocks are independent of window borders, so a window may span several blocks or
                // a block several windows. The last request is cut to the N - w records left.
                if (block_start < 0 || w >= block_start + kTokenRecBlock) {
                    block_start = w;
                    if (!tokens->ReadSeveralTextOrderRecs(w, std::min(kTokenRecBlock, N - w), block))
                        throw EStreamError("a block of token records at record " + std::to_string(w) +
                                           " can't be read");
                }
                const TTokensFileRec& rec = block[static_cast<size_t>(w - block_start)];
                if (!finder.Empty()) {
                    const int32_t f = finder.SectionOf(rec.file_number, rec.file_byte_position);
                    // A section is added to the window's text when it changes, so a window across
                    // two of them reads like Intro-Methods. The first run alone fills the section
                    // list: it starts at token 0 and meets all the tokens, so w is the first token
                    // found in the section.
                    if (f >= 0 && f != current_section) {
                        if (r == 0)
                            mw->TryToAddSection(finder.Name(f), w);
                        if (!sections_text.empty())
                            sections_text += u'-';
                        sections_text += finder.Name(f);
                        current_section = f;
                    }
                }
                MyYieldProcess();
                mw->AddANumber(TypeRecWithoutTextMarker(rec.word_type_number), r);
                ++n;
                if (n == aWindowSize) {
                    // A full window is the last one when no token follows it. The next is opened
                    // only if there is a token for it, so no empty window is left at the end.
                    close(w, w + 1 >= N);
                    if (w + 1 < N) {
                        start = w + 1;
                        mw->AddANewWindow(start, r);
                        sections_text.clear();
                    }
                    n = 0;
                }
            }
            // Leftover tokens form a shorter last window: 2500 tokens in windows of 1000 leave one
            // of 500. n is 0 here if a full window ended the corpus.
            if (n > 0)
                close(N - 1, true);
            mw->ComputeMeanAndSD(r);
        }
    } catch (const std::exception& e) {
        SetError(error, Format(_QBFailedToReadX, {handler.TokenOrderFilename()}) + u": " +
                            StreamProblemText(e, handler.TokenOrderFilename()));
        // The windows already filled are thrown away, so a failed read can't pass for a shorter
        // corpus.
        return std::make_unique<TMovingWindow>(aWindowSize, word_of, 0);
    }
    mw->ComputeTTest();
    return mw;
}

} // namespace phrasel
