#pragma once
// The batch set-up's model (TFormBatchProcessSetup without its window): where the results of a
// batch go (a dated folder proposed inside the tool's default folder), whether they are zipped
// and kept, fast minimal processing and the batch mode; the checks that OK makes (the temporary
// zip folder, more than 512 files, creating the folder, free space of four times the texts'
// bytes); and, once the run has started, the form as its progress window through the four
// callbacks it puts into the batch record.
//
// States and the function behind each move:
//   idle (shown, not Ready)  --OkClicked, every check passed-->  Ready and BatchBusy
//   idle                     --OkClicked, a check refused-->     idle, StatusLine "Close, or try again"
//   idle                     --Hidden-->                         hidden (the run's wait ends, no run)
//   Ready/BatchBusy (the run) --OkClicked (WaitToClose), StopClicked, Hidden--> stop level raised
//   Ready/BatchBusy          --Finished (the run's end)-->       hidden, not busy
// The stop level rises one step at a time and never above 2 from here: 3 would end the program
// with the batch's results unsaved.
//
// Zipped results are deleted (when the user does not keep both) only when the archive reports a
// file done, which it does once the archive was written; a file is deleted only when it lies
// inside the batch folder by canonical path, and a folder is removed only when it lies strictly
// inside the batch folder and is empty.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/batch_procs.h"
#include "platform/settings_library.h"
#include "platform/types.h"

namespace phrasel {

class TTMSStylableForm;

inline constexpr int32_t kBatchHelpTopic = 2730;
// More files than this ask the user to confirm the folder for all the results.
inline constexpr int32_t kBatchFilesWithoutAsking = 512;
// The free space a batch asks for, as a multiple of its texts' bytes.
inline constexpr int64_t kBatchSpacePerTextByte = 4;

// The folder proposed for a batch started at now: "yyyy_mmm_dd'_at_'hh_nn" (2026_Dec_17_at_09_30).
UnicodeString BatchSuggestedDir(TDateTime now);

// The width of a text in pixels (or any unit the caller measures in).
using TTextWidth = std::function<int32_t(UnicodeStringView)>;
// A file name shortened to fit max_width: whole when it fits; else folders after the first part
// are replaced by "..." from the left ("/home/.../batch/a.conc"); when even ".../name" is too
// wide, "..." and as much of the end of the name as fits.
UnicodeString MinimizeName(UnicodeStringView name, int32_t max_width, const TTextWidth& width);

// The free space of folder (an existing folder) against bytes_needed: true when there is enough;
// when there is not, or it can't be found, the user is asked (OK, Cancel) whether to go on.
bool ProceedIfLittleDiskSpace(TTMSStylableForm* owner, UnicodeStringView folder, int64_t bytes_needed);

// The progress bar along the bottom of the form.
struct TBatchProgressBar {
    int32_t Position = 0;
    int32_t Max = 100;
    bool ShowText = true;
    bool ShowPercentage = false;
    UnicodeString Text;
};

class TBatchProcessSetupModel {
public:
    // Creating the form: the radio group's item texts kept, mode 0, the four callbacks put into
    // the batch record, the archive name "batch.zip", the bar at 0 showing "In batch".
    explicit TBatchProcessSetupModel(TToolType tool = kToolConcordance);
    // Takes its callbacks out of the batch record (do-nothing handlers in their place).
    ~TBatchProcessSetupModel();
    TBatchProcessSetupModel(const TBatchProcessSetupModel&) = delete;
    TBatchProcessSetupModel& operator=(const TBatchProcessSetupModel&) = delete;

    // ---- What the run does (in this order) ----
    // TotalTextBytes and the bar are set by the run; then SetUseTempDir: true for one
    // concordance per text, false for one per search word (the record computes in place when
    // false).
    void SetUseTempDir(bool Value);
    // One concordance per search word: "zip them" unchecked and, with "keep both", disabled;
    // false enables both again.
    void SetZippingAllowed(bool allowed);
    // Showing the form at now: the dated folder proposed inside the tool's default folder, the
    // mode shown, fast minimal processing from the settings, the status line empty, not Ready.
    void Show(TDateTime now);
    // The run's end: not busy, not Ready, hidden (without raising the stop level).
    void Finished();

    // ---- The user ----
    // Chooses item 0, 1 or 2 of the radio group: mode item + 1.
    void RadioClicked(int32_t item);
    // OK: WaitToClose during a run; otherwise fills the batch record and makes the checks.
    void OkClicked();
    // Stop: raises the stop level by one, up to 2.
    void StopClicked();
    // The form was hidden or closed: not Ready; during a run the stop level rises by one (up to 2).
    void Hidden();
    // OK during a run: OK disabled, not Ready, the stop level raised (up to 2), "Waiting for the
    // zip file to be finished..." shown.
    void WaitToClose();

    // ---- The callbacks in the batch record ----
    void BatchFileNameAndMaxN(UnicodeStringView aBatchFName, UnicodeStringView aProcess, int32_t MaxToDo);
    void Progressing(int32_t n);
    void ZipProgress(TZipFile* Sender, UnicodeStringView FName, double Progress, TZipOperation Operation,
                     TZipProgressPhase ProgressPhase, bool& Cancel);
    void AddingToZip(TZipFile* Sender, UnicodeStringView FName, uint32_t FileAttr, UnicodeString& Comment);

    TBatchMode mode() const;

    // ---- The controls, as the window shows them ----
    UnicodeString FolderName; // ElFolderNameEditBatch
    bool ZipToo = true;       // CheckBoxZipToo "zip them"
    bool ZipTooEnabled = true;
    bool KeepBoth = false; // CheckBoxKeepBoth
    bool KeepBothEnabled = true;
    bool MinimalProcessing = false; // CheckBoxMinimalProcessing
    bool MinimalProcessingEnabled = true;
    UnicodeString RadioCaption; // RadioGroupTool
    int32_t RadioItem = 0;
    bool RadioEnabled = true;
    std::array<UnicodeString, 3> RBCaption;
    UnicodeString StatusLine; // Label1
    bool OKEnabled = true;
    UnicodeString OKCaption;
    TBatchProgressBar Bar; // PCProgressBar1
    bool Visible = false;

    // ---- The form's fields ----
    UnicodeString suggested_dir;
    int32_t FilesToProcess = 0;
    int64_t TotalTextBytes = 0;
    bool BatchBusy = false;
    bool Ready = false;

    // ---- Ports ----
    // The folder dialog ("Folder for temporary use while zipping"): true with a folder chosen.
    std::function<bool(UnicodeString& folder)> OnChooseFolder;
    // The free-space check; ProceedIfLittleDiskSpace unless replaced.
    std::function<bool(UnicodeStringView folder, int64_t bytes_needed)> OnCheckDiskSpace;
    // Measures the status line's text, and the width between the status line's left edge and
    // OK's left edge; file names in the status line are shortened to nine tenths of it.
    TTextWidth TextWidth;
    int32_t StatusLineRoom = 600;
    // Called after a callback changed what the window shows, before it yields.
    std::function<void()> OnChanged;
    // The form the questions are centred on.
    TTMSStylableForm* Owner = nullptr;

private:
    void RaiseStopLevel();
    void Changed();
    void DeleteZippedResult(UnicodeStringView file_name);

    TToolType fTool;
};

} // namespace phrasel
