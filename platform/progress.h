#pragma once
// Progress reporting: the one process-wide TProgressClass through which every long piece of work
// reports percentages and messages. It keeps the progress record and hands each report to a sink
// that the shell installs (its status bar, or the controller); headless no sink is needed.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fixed_record.h"
#include "platform/types.h"

namespace phrasel {

// Where progress is shown: in the tool's own status bar, or by the controller.
enum class TShellOrTool : uint8_t { Controller = 0, Tool = 1 };

// A point in screen pixels (the centre of the calling window).
struct TProgressPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Texts of the progress record hold at most this many UTF-16 code units.
constexpr size_t kProgressTextMax = 200;

// The progress record handed to the controller: 832 bytes, little-endian.
class tProgressParams : public TFixedRecord<832> {
public:
    static constexpr size_t kThisPercentOffset = 4;
    static constexpr size_t kOverallPercentOffset = 8;
    static constexpr size_t kCentreXOffset = 12;
    static constexpr size_t kCentreYOffset = 16;
    static constexpr size_t kRunningWordsOffset = 24;
    static constexpr size_t kShortMessageOffset = 28;
    static constexpr size_t kLongMessageOffset = 430;
    static constexpr size_t kMessageCapacity = kProgressTextMax + 1;

    int32_t ThisPercent() const { return Get<int32_t>(kThisPercentOffset); }
    void SetThisPercent(int32_t v) { Set<int32_t>(kThisPercentOffset, v); }
    int32_t OverallPercent() const { return Get<int32_t>(kOverallPercentOffset); }
    void SetOverallPercent(int32_t v) { Set<int32_t>(kOverallPercentOffset, v); }
    TProgressPoint Centre() const { return {Get<int32_t>(kCentreXOffset), Get<int32_t>(kCentreYOffset)}; }
    void SetCentre(TProgressPoint p) {
        Set<int32_t>(kCentreXOffset, p.x);
        Set<int32_t>(kCentreYOffset, p.y);
    }
    int32_t RunningWords() const { return Get<int32_t>(kRunningWordsOffset); }
    void SetRunningWords(int32_t v) { Set<int32_t>(kRunningWordsOffset, v); }
    UnicodeString ShortMessage() const { return GetWideText(kShortMessageOffset, kMessageCapacity); }
    void SetShortMessage(UnicodeStringView text) { SetWideText(kShortMessageOffset, kMessageCapacity, text); }
    UnicodeString LongMessage() const { return GetWideText(kLongMessageOffset, kMessageCapacity); }
    void SetLongMessage(UnicodeStringView text) { SetWideText(kLongMessageOffset, kMessageCapacity, text); }
};
static_assert(tProgressParams::kSize == 832);
static_assert(tProgressParams::kLongMessageOffset + tProgressParams::kMessageCapacity * 2 == 832);

// What a report is about; the numbers are those the controller knows.
enum class TProgressKind : int32_t {
    ThisPercent = 0,
    OverallPercent = 1,
    ShortMessage = 2,
    LongMessage = 3,
    Show = 4,
    RunningWords = 5,
    Memory = 7,
    ClearAll = 8,
    ClearBars = 9,
    Error = 10,
    FatalError = 11,
};

// Receives the reports. The shell's sink writes its status bar in the tool's own mode and hands
// the record to the controller otherwise.
class TProgressSink {
public:
    virtual ~TProgressSink() = default;
    // A progress report (any kind but the two errors); only called while the object is shown.
    virtual void Report(TProgressKind kind, const tProgressParams &params, TShellOrTool mode) = 0;
    // The display is being hidden.
    virtual void Hide(TShellOrTool mode) = 0;
    // An error the user must see, whether progress is shown or hidden. For a fatal error the
    // shell's sink ends the program after showing it.
    virtual void ReportError(TProgressKind kind, UnicodeStringView message) = 0;
};

// position * 100 div out_of in 64 bits, clamped to 0..100; 0 when out_of is not above 0.
int32_t PercentOf(int64_t position, int64_t out_of);

// Cuts text to at most max_units UTF-16 code units without splitting a surrogate pair.
UnicodeStringView CutToCodeUnits(UnicodeStringView text, size_t max_units);

class TProgressClass {
public:
    TProgressClass() = default;

    // Sets the mode, shows the display, then clears the record, stores the centre and reports
    // "clear all". Every job starts with it.
    void ClearAllAndShow(TProgressPoint centre, TShellOrTool aShellOrTool);
    // Sets the mode and shows the display.
    void Show(TShellOrTool aShellOrTool);
    // Hides the display: later reports are dropped until Show or ClearAllAndShow.
    void Hide();

    // Stores the percentage (clamped to 0..100) and reports it only when it changed.
    void ThisPercent(int32_t value);
    void OverallPercent(int32_t value);
    // Both percentages to 0.
    void ClearBarsOnly();

    // Stores and reports the short message, cut to 200 characters; an empty text clears it.
    void ProgressShortMessage(UnicodeStringView text);
    // The short message, then, when out_of is above 0, the percentage position of out_of.
    void ProgressShortMessageOutOf(UnicodeStringView text, int64_t position, int64_t out_of);
    void ProgressLongMessage(UnicodeStringView text);
    // Stores (capped at the record's 32-bit range) and reports the running count of words read.
    void RunningWords(int64_t value);
    // Asks the display to show the memory state.
    void Memory();

    // Shows an error to the user, also while hidden. The message goes to the long-message field.
    void ShowError(UnicodeStringView message);
    // The same for an error after which the program cannot go on; the stop level becomes 3.
    void FatalError(UnicodeStringView message);

    const tProgressParams &Params() const { return fparams; }

    // While true, every report but an error is dropped.
    bool Hidden = false;
    TShellOrTool AtShellOrTool = TShellOrTool::Controller;

private:
    void ReportProgress(TProgressKind kind);
    void ReportError(TProgressKind kind, UnicodeStringView message);

    tProgressParams fparams;
};

// The warning box of an error report, titled "Error" (kind Error) or "Halting" (FatalError),
// shown through the dialog service; what a sink without a display of its own does with errors.
void ShowProgressErrorBox(TProgressKind kind, UnicodeStringView message);

// The process-wide progress object.
TProgressClass &ProgressObject();

// Installs the sink that receives every report and answers the one it replaces. Without a sink,
// progress goes nowhere and errors go to the dialog service.
std::unique_ptr<TProgressSink> SetProgressSink(std::unique_ptr<TProgressSink> sink);
TProgressSink *ProgressSink();

// A sink for tests: records every report.
class TRecordingProgressSink : public TProgressSink {
public:
    struct TEntry {
        TProgressKind Kind;
        TShellOrTool Mode;
        int32_t ThisPercent;
        int32_t OverallPercent;
        int32_t RunningWords;
        UnicodeString ShortMessage;
        UnicodeString LongMessage; // for an error: the message
    };
    static constexpr TProgressKind kHideKind = static_cast<TProgressKind>(-1);

    void Report(TProgressKind kind, const tProgressParams &params, TShellOrTool mode) override;
    void Hide(TShellOrTool mode) override;
    void ReportError(TProgressKind kind, UnicodeStringView message) override;

    std::vector<TEntry> Entries;
    // The entries of one kind.
    std::vector<TEntry> OfKind(TProgressKind kind) const;
};

// A fresh progress object and no sink.
void ResetProgressForTests();

} // namespace phrasel
