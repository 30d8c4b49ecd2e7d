// The batch set-up's model: the proposal, the checks of OK, stopping, and the progress callbacks.

#include "shell/batch_setup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

namespace fs = std::filesystem;

namespace {

// The highest stop level the form sets: stop as soon as possible. Level 3 would end the program.
constexpr int32_t kHighestBatchStopLevel = 2;

// The order matters: the position here is RadioItem, and RadioClicked turns it into the batch mode
// by adding one.
const std::array<UnicodeString, 3> kRadioItems = {
    u"one file with all individual results in it",
    u"one file per folder, individual results",
    u"one file per folder with one amalgamated result in it",
};

// True when path lies inside (or is) root; both made canonical as far as they exist.
bool LiesWithin(const fs::path& path, const fs::path& root, bool strictly) {
    // Canonical paths have links and ".." resolved, so a folder that only looks as if it were
    // inside root through a link is not accepted. An error gives false, which makes
    // DeleteZippedResult keep the file.
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    const fs::path r = fs::weakly_canonical(root, ec);
    if (ec || r.empty())
        return false;
    // With root /b, the path /b/x/y gives "x/y" and is inside, /c gives "../c" and is outside, and
    // /b itself gives ".", which passes only when strictly is false. The first component is
    // compared whole, so a folder named "..x" still counts as inside.
    const fs::path rel = p.lexically_relative(r);
    if (rel.empty() || *rel.begin() == "..")
        return false;
    return !strictly || rel != ".";
}

// Multiplies without overflow by comparing against INT64_MAX / factor first; factor must be
// positive. With factor 4, 1000 gives 4000, while 2 to the power 61 would overflow and gives
// INT64_MAX.
int64_t SaturatedTimes(int64_t value, int64_t factor) {
    if (value <= 0)
        return 0;
    return value > INT64_MAX / factor ? INT64_MAX : value * factor;
}

} // namespace

UnicodeString BatchSuggestedDir(TDateTime now) {
    // The quoted part is copied literally, and nn means minutes, as mm would mean the month. The
    // name is exact only to the minute, so two forms shown within the same minute propose the same
    // folder.
    return FormatDateTime(u"yyyy_mmm_dd'_at_'hh_nn", now);
}

// Tries ever shorter forms and returns the first that fits: the whole name, the name with folders
// dropped from the left, the file name alone after ".../", and last the end of the file name.
UnicodeString MinimizeName(UnicodeStringView name, int32_t max_width, const TTextWidth& width) {
    const auto fits = [&](UnicodeStringView text) {
        // Without a measuring function the width is the number of UTF-16 units, and max_width is
        // then taken in the same unit.
        return (width ? width(text) : static_cast<int32_t>(text.size())) <= max_width;
    };
    if (fits(name))
        return UnicodeString(name);
    const UnicodeString file = ExtractFileName(name);
    const UnicodeString path = ExtractFilePath(name);
    // The first part of the path ("/home/") stays; folders after it go from the left.
    size_t head_end = path.find(u'/', path.empty() || path[0] != u'/' ? 0 : 1);
    // For "/home/user/batch/a.conc" the search starts after the leading slash, so head is "/home/"
    // and rest is "user/batch/". A path with no further slash has an empty head and goes into rest
    // whole.
    const UnicodeString head =
        head_end == UnicodeString::npos ? UnicodeString() : path.substr(0, head_end + 1);
    UnicodeString rest = head_end == UnicodeString::npos ? path : path.substr(head_end + 1);
    // Each pass drops one folder from rest, so the loop ends. In the example it tries
    // "/home/.../batch/a.conc", then "/home/.../a.conc".
    while (!rest.empty()) {
        const size_t slash = rest.find(u'/');
        rest = slash == UnicodeString::npos ? UnicodeString() : rest.substr(slash + 1);
        const UnicodeString candidate = head + u".../" + rest + file;
        if (fits(candidate))
            return candidate;
    }
    UnicodeString tail = u".../" + file;
    if (fits(tail))
        return tail;
    // The end of the name, as much as fits after "...".
    UnicodeString end = file;
    // A leading surrogate pair is removed as two units, so that half a character is never left at
    // the front. If nothing fits, end runs empty and "..." is returned even when it is wider than
    // max_width.
    while (!end.empty() && !fits(u"..." + end))
        end.erase(0, (end.size() > 1 && end[0] >= 0xD800 && end[0] < 0xDC00) ? 2 : 1);
    return u"..." + end;
}

bool ProceedIfLittleDiskSpace(TTMSStylableForm* owner, UnicodeStringView folder, int64_t bytes_needed) {
    std::error_code ec;
    // The error_code form does not throw for a file system error; a folder whose space can't be
    // found leads to the question below instead.
    const fs::space_info space = fs::space(PathFromUnicode(folder), ec);
    TDialogRequest request;
    request.Owner = owner;
    request.Type = TMsgDlgType::Warning;
    request.Buttons = mbOK | mbCancel;
    request.HelpContext = kBatchHelpTopic;
    if (ec) {
        request.Text = Format(_QBCantFindFreeSpace, {folder, UTF8ToUnicode(ec.message())});
    } else {
        // The system's figure is unsigned, and a value above INT64_MAX would turn negative in the
        // conversion and look like a full disk.
        const int64_t free_bytes = space.available > static_cast<uintmax_t>(INT64_MAX)
                                       ? INT64_MAX
                                       : static_cast<int64_t>(space.available);
        // Exactly enough space counts as enough, and no question is asked.
        if (free_bytes >= bytes_needed)
            return true;
        request.Text = Format(_QBLittleDiskSpace, {folder, free_bytes, bytes_needed});
    }
    // Any answer other than OK counts as a refusal.
    return FormCentredMessageDlg(request) == TModalResult::OK;
}

// ---- Creating, showing, the run's calls ----------------------------------------------------

TBatchProcessSetupModel::TBatchProcessSetupModel(TToolType tool) : fTool(tool) {
    RBCaption = kRadioItems;
    OKCaption = _QBOK;
    TBatchProceduresRec& batch = BatchProcedures();
    batch.mode = bm_no_batch;
    // The handlers put into the shared batch record capture this, which is why the class can't be
    // copied and the destructor has to take them out.
    batch.OnBatchFileNameAndMaxN = [this](UnicodeStringView name, UnicodeStringView process,
                                          int32_t max_to_do) {
        BatchFileNameAndMaxN(name, process, max_to_do);
    };
    batch.OnProgressing = [this](int32_t n) { Progressing(n); };
    batch.OnZipProgress = [this](TZipFile* sender, UnicodeStringView name, double progress,
                                 TZipOperation operation, TZipProgressPhase phase, bool& cancel) {
        ZipProgress(sender, name, progress, operation, phase, cancel);
    };
    batch.OnAddingToZip = [this](TZipFile* sender, UnicodeStringView name, uint32_t attr,
                                 UnicodeString& comment) { AddingToZip(sender, name, attr, comment); };
    batch.ZipShortFilename = _QBBatchZipname;
    Bar = TBatchProgressBar{};
    Bar.Text = _QBInBatch;
    // Owner is read when the check runs, not here, so an owner set after construction is still
    // used.
    OnCheckDiskSpace = [this](UnicodeStringView folder, int64_t bytes) {
        return ProceedIfLittleDiskSpace(Owner, folder, bytes);
    };
}

TBatchProcessSetupModel::~TBatchProcessSetupModel() {
    TBatchProceduresRec& batch = BatchProcedures();
    // These two are replaced by empty functions that can still be called, while the two zip
    // handlers are set to null.
    batch.OnBatchFileNameAndMaxN = [](UnicodeStringView, UnicodeStringView, int32_t) {};
    batch.OnProgressing = [](int32_t) {};
    batch.OnZipProgress = nullptr;
    batch.OnAddingToZip = nullptr;
}

TBatchMode TBatchProcessSetupModel::mode() const {
    return BatchProcedures().mode;
}

void TBatchProcessSetupModel::SetUseTempDir(bool Value) {
    // The record holds the opposite sense. OkClicked reads it and looks for a temporary zip folder
    // only when the results are not computed in place.
    BatchProcedures().Computations_In_Place_Not_temp_dir = !Value;
}

void TBatchProcessSetupModel::SetZippingAllowed(bool allowed) {
    // Forbidding also clears the choice, and allowing zipping again does not restore it; the user
    // has to tick it anew.
    if (!allowed)
        ZipToo = false;
    ZipTooEnabled = allowed;
    KeepBothEnabled = allowed;
}

void TBatchProcessSetupModel::Show(TDateTime now) {
    RadioCaption = _QBConcordanceZipfile;
    MinimalProcessingEnabled = true;
    MinimalProcessing = GetFastMinimalProcessing(fTool);
    const TBatchMode m = mode();
    // The reverse of RadioClicked: modes other than the two per-folder ones show item 0.
    RadioItem = m == bm_file_per_folder_individual ? 1 : m == bm_file_per_folder_amalgamated ? 2 : 0;
    suggested_dir = BatchSuggestedDir(now);
    // The dated name is simply appended, so the default folder must end in a delimiter.
    FolderName = IncludeTrailingPathDelimiter(GetDefaultFolder(fTool)) + suggested_dir;
    StatusLine.clear();
    BatchBusy = false;
    Ready = false;
    RadioEnabled = true;
    OKEnabled = true;
    OKCaption = _QBOK;
    Visible = true;
}

void TBatchProcessSetupModel::Finished() {
    // The busy flag goes down with the hiding, so a Hidden call that follows finds no run and does
    // not raise the stop level.
    BatchBusy = false;
    Ready = false;
    Visible = false;
    OKEnabled = true;
    RadioEnabled = true;
}

// ---- The user ------------------------------------------------------------------------------

void TBatchProcessSetupModel::RadioClicked(int32_t item) {
    // The range check also protects the cast below, which turns items 0 to 2 into modes 1 to 3.
    if (item < 0 || item > 2)
        return;
    RadioItem = item;
    BatchProcedures().mode = static_cast<TBatchMode>(item + 1);
}

// Fills the batch record, then makes the checks in turn: temporary folder, number of files,
// results folder, free space. Each later check runs only while Ready is still true, so the first
// refusal ends the questions. Ready and BatchBusy both hold at the end only when everything
// passed.
void TBatchProcessSetupModel::OkClicked() {
    if (BatchBusy) {
        WaitToClose();
        return;
    }
    TBatchProceduresRec& batch = BatchProcedures();
    batch.files_saved = 0;
    batch.FolderAddonName.clear();
    batch.ZipToStream = true;
    batch.Zip_Too = ZipToo;
    batch.Delete_Results_After_Zipping = !KeepBoth;
    batch.BatchRootFolder = IncludeTrailingPathDelimiter(FolderName);
    Ready = true;
    // Raised before any question is shown, so an OK that arrives while one is open goes to
    // WaitToClose and does not start the checks again.
    BatchBusy = true;

    std::error_code ec;
    // The temporary folder matters only when results are zipped and not computed in place;
    // otherwise the user is not asked about it.
    if (batch.Zip_Too && !batch.Computations_In_Place_Not_temp_dir) {
        const UnicodeString temp_zip = GetTempZipFolder();
        if (temp_zip.empty() || !fs::is_directory(PathFromUnicode(temp_zip), ec)) {
            if (UseTempDir(Owner, temp_zip)) {
                // The folder the user accepted is made, so that it is not asked for again.
                if (!temp_zip.empty())
                    fs::create_directories(PathFromUnicode(temp_zip), ec);
            } else {
                UnicodeString chosen;
                // A missing folder dialog, a cancelled one and an empty name all count as a
                // refusal, and only a folder really chosen is stored.
                Ready = OnChooseFolder && OnChooseFolder(chosen) && !chosen.empty();
                if (Ready)
                    SetTempZipFolder(chosen);
            }
        }
    }
    batch.ZipShortFilename.clear();
    // 512 files pass without a question; 513 ask for confirmation.
    if (Ready && FilesToProcess > kBatchFilesWithoutAsking)
        Ready = UseDirForAllResults(Owner, batch.BatchRootFolder);

    if (Ready) {
        bool made = !batch.BatchRootFolder.empty();
        if (made) {
            // create_directories returns false for a folder that already exists, so success is
            // judged from the error code and from whether a folder is there afterwards.
            fs::create_directories(PathFromUnicode(batch.BatchRootFolder), ec);
            made = !ec && fs::is_directory(PathFromUnicode(batch.BatchRootFolder), ec);
        }
        if (made) {
            // Comes after the folder has been made, since the free space is asked of an existing
            // folder. Texts of 1,000,000 bytes ask for 4,000,000 bytes free. With no check set,
            // the batch goes on.
            Ready = OnCheckDiskSpace
                        ? OnCheckDiskSpace(batch.BatchRootFolder,
                                           SaturatedTimes(TotalTextBytes, kBatchSpacePerTextByte))
                        : true;
        } else {
            TDialogRequest request;
            request.Owner = Owner;
            request.Type = TMsgDlgType::Error;
            request.HelpContext = kBatchHelpTopic;
            // When ec holds no error, the path exists but is something other than a folder, and
            // the message says so.
            request.Text =
                Format(_QBCantCreateFolder,
                       {batch.BatchRootFolder.empty() ? UnicodeString(_QBNoFileName) : batch.BatchRootFolder,
                        ec ? UTF8ToUnicode(ec.message()) : UnicodeString(_QBFolderNotAFolder)});
            FormCentredMessageDlg(request);
            Ready = false;
        }
        BatchBusy = Ready;
    }
    if (Ready) {
        // The setting is stored only once the checks have passed, so a refused OK leaves it as it
        // was.
        if (MinimalProcessingEnabled)
            SetFastMinimalProcessing(fTool, MinimalProcessing);
        StatusLine = _QBProcessing;
    } else {
        // Back to idle with the form still shown, so OK can be tried again. A results folder made
        // above is not removed.
        StatusLine = _QBCloseOrTryAgain;
        Ready = false;
        BatchBusy = false;
    }
}

void TBatchProcessSetupModel::RaiseStopLevel() {
    // Goes up one level per call, 0 to 1 to 2; further calls leave it at 2.
    if (panic_mode() < kHighestBatchStopLevel)
        SetPanicMode(panic_mode() + 1);
}

void TBatchProcessSetupModel::StopClicked() {
    RaiseStopLevel();
}

void TBatchProcessSetupModel::Hidden() {
    Visible = false;
    Ready = false;
    // BatchBusy is left up, because the run goes on until it notices the stop level and Finished
    // is called.
    if (BatchBusy)
        RaiseStopLevel();
}

void TBatchProcessSetupModel::WaitToClose() {
    // OK stays disabled until Finished or Show enables it again.
    OKEnabled = false;
    Ready = false;
    if (BatchBusy)
        RaiseStopLevel();
    StatusLine = _QBWaitingForZip;
}

// ---- The callbacks -------------------------------------------------------------------------

void TBatchProcessSetupModel::Changed() {
    if (OnChanged)
        OnChanged();
    // Yields last, after OnChanged has passed on the new state.
    MyYieldProcess();
}

void TBatchProcessSetupModel::BatchFileNameAndMaxN(UnicodeStringView aBatchFName, UnicodeStringView aProcess,
                                                   int32_t MaxToDo) {
    OKEnabled = false;
    RadioEnabled = false;
    const bool zipping = BatchProcedures().Zip_Too;
    // A count of zero or less leaves the bar and the status line alone; the two controls are still
    // disabled and the change announced.
    if (MaxToDo > 0) {
        Bar.Position = 0;
        Bar.Max = MaxToDo;
        // The phase is recognised by its displayed text, so the caller must pass the same
        // _QBZipping message for the bar to change its caption.
        if (aProcess == _QBZipping) {
            Bar.Text = _QBInZipFile;
            Bar.ShowText = true;
        }
        // The process and the file name are parted by a carriage return. The name gets nine tenths
        // of the room: 540 of the default 600.
        if (zipping)
            StatusLine = UnicodeString(aProcess) + u"\r" +
                         MinimizeName(aBatchFName, StatusLineRoom * 9 / 10, TextWidth);
    }
    Changed();
}

void TBatchProcessSetupModel::Progressing(int32_t n) {
    // std::clamp needs an upper bound not below the lower one, hence the max with 0. With Max 100,
    // a count of 130 shows as 100.
    Bar.Position = std::clamp(n, 0, std::max(Bar.Max, 0));
    Changed();
}

void TBatchProcessSetupModel::ZipProgress(TZipFile* Sender, UnicodeStringView FName, double Progress,
                                          TZipOperation Operation, TZipProgressPhase ProgressPhase, bool&) {
    // A value that is not finite becomes 0, and the clamp is done on the double, because
    // converting one outside the range of int32_t is undefined. 41.5 gives 42.
    const double rounded = std::isfinite(Progress) ? std::round(Progress) : 0.0;
    Bar.Position = static_cast<int32_t>(std::clamp(rounded, 0.0, static_cast<double>(std::max(Bar.Max, 0))));
    // The result is removed only at the end of an add, when the user does not keep both. The
    // cancel flag is not used; stopping goes through the stop level.
    if (Operation == TZipOperation::zoAdd && ProgressPhase == TZipProgressPhase::ppEnd &&
        BatchProcedures().Delete_Results_After_Zipping && Sender != nullptr)
        DeleteZippedResult(FName);
    Changed();
}

void TBatchProcessSetupModel::DeleteZippedResult(UnicodeStringView file_name) {
    const UnicodeString& root_name = BatchProcedures().BatchRootFolder;
    // Without a batch folder there is nothing to test the file against, so nothing is deleted.
    if (root_name.empty())
        return;
    const fs::path root = PathFromUnicode(root_name);
    const fs::path file = PathFromUnicode(file_name);
    std::error_code ec;
    // Only an ordinary file of the batch folder (never one a link leads to, never one elsewhere).
    if (!fs::is_regular_file(fs::symlink_status(file, ec)) || !LiesWithin(file.parent_path(), root, false))
        return;
    // A failure is not reported. The file then stays, so its folder is not empty and is kept too.
    fs::remove(file, ec);
    const fs::path folder = file.parent_path();
    // The strict test keeps the batch folder itself. With root /r, deleting /r/a/x also removes
    // /r/a once it is empty, but goes no further up, and a folder that is a link is left alone.
    if (LiesWithin(folder, root, true) && fs::is_directory(fs::symlink_status(folder, ec)) &&
        fs::is_empty(folder, ec) && !ec)
        fs::remove(folder, ec);
}

void TBatchProcessSetupModel::AddingToZip(TZipFile*, UnicodeStringView FName, uint32_t,
                                          UnicodeString& Comment) {
    // The caption is hidden while files are added; BatchFileNameAndMaxN shows it again when it
    // announces zipping.
    Bar.ShowText = false;
    // Comment is an output: the bare file name is handed back as the entry's comment.
    Comment = ExtractFileName(FName);
    // The bar steps on by one file.
    Bar.Position = std::min(Bar.Position + 1, std::max(Bar.Max, 0));
    Changed();
}

} // namespace phrasel
