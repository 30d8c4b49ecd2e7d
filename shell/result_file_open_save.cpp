/*
 * Opens, saves, merges and closes the one result document a tool window holds. The document sits
 * in fData, while StoredFileRec() carries its file name and list type and fPendingSaveName a name
 * chosen but not yet written. The open routes by dialog, name and drop settle a checked candidate
 * and pass through OpenFileOfListType to OOpenFile, which asks about unsaved changes and then
 * either reads a document or lists a batch archive, whose picked entries arrive through
 * OpenBatchEntry. A new document is read completely before the old one is closed, so a failed read
 * leaves the open one in place. Saving checks first that the grid shows a list of this document.
 */
#include "shell/result_file_open_save.h"

#include <filesystem>
#include <system_error>

#include "grid/result_grid.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/streams.h"
#include "shell/tool_messages.h"

namespace phrasel {

namespace {

// The caption of a document opened from a batch archive; the entry's number (from 1) follows.
constexpr UnicodeStringView kBatchEntryCaption = u"Batch, # ";

// Equal names match without touching the disk, so this also works for files that don't exist.
// Otherwise the file system decides, which catches two spellings or links that lead to one file;
// an error there, such as a missing file, counts as not the same.
bool SameFile(UnicodeStringView a, UnicodeStringView b) {
    if (a == b)
        return true;
    std::error_code error;
    const bool same = std::filesystem::equivalent(PathFromUnicode(a), PathFromUnicode(b), error);
    return !error && same;
}

} // namespace

TResultFileOpenSave::TResultFileOpenSave(TToolType tool, TFileWindowPort& window, TResultFileDialogs& dialogs,
                                         TDocumentMaker maker, TBatchChooserPort* chooser)
    : fTool(tool), fWindow(window), fDialogs(dialogs), fMaker(std::move(maker)), fChooser(chooser) {}

TResultFileOpenSave::~TResultFileOpenSave() = default;

// ---- The open document -------------------------------------------------------------------------

void TResultFileOpenSave::SetDocument(std::unique_ptr<TQuillBenchholder> document) {
    fData = std::move(document);
    fPendingSaveName.clear();
    // Clearing the record leaves the document without a file name, so the first SSave goes through
    // the dialog.
    StoredFileRec().Clear();
    if (fData)
        StoredFileRec().list_type = fData->ThisList();
}

// With clear_record false the stored record and the caption stay, for a caller that fills them in
// for the next document straight afterwards. Calling it with no document open is harmless: the
// pending name and the other-tool flag are still reset.
void TResultFileOpenSave::CloseData(bool clear_record) {
    fPendingSaveName.clear();
    fRunForOtherTool = false;
    if (fData) {
        // The window must let go of the lists before the document is destroyed, since grids refer
        // to them by pointer.
        fWindow.UnbindDocumentLists();
        fData.reset();
    }
    if (clear_record) {
        StoredFileRec().Clear();
        SetToolCaption(fWindow, u"", fTool);
    }
}

// Compares by identity, not content: the grid must point at one of the lists the open document
// itself owns or offers. A null grid, a grid without a list and a closed document all give false,
// which is why callers may use fData freely after a true answer.
bool TResultFileOpenSave::GridShowsDocumentList(const TQBAdvStringGrid* grid) const {
    if (!grid || !fData || !grid->CurrentQBList())
        return false;
    const TQBBaseListList& lists = fData->QBBaseLists();
    for (int32_t i = 0; i < lists.Count(); ++i)
        if (static_cast<const TQBBaseDataClass*>(lists.Items(i)) == grid->CurrentQBList())
            return true;
    return false;
}

// Only kSaveGoOn lets the caller replace or close the document. That is the answer when nothing is
// open, nothing changed, the settings suppress the question, or the user declines to save; Cancel
// and a failed save both stop the caller.
int32_t TResultFileOpenSave::AskWhetherToSave(TQBAdvStringGrid* grid) {
    if (!fData)
        return kSaveGoOn;
    const bool changed = fData->ModifiedLists().any() || fWindow.NotesModified();
    if (!changed || !GetAskWhetherToSaveModifiedData())
        return kSaveGoOn;
    // A document run for another tool needs a second setting switched on as well before the
    // question appears.
    if (fRunForOtherTool && !GetAskWhetherToSaveRunConcData())
        return kSaveGoOn;
    const UnicodeString name =
        StoredFileRec().filename.empty() ? fData->SuggestedFilename() : StoredFileRec().filename;
    switch (DoYouWantToSave(nullptr, name)) {
    case TModalResult::Cancel:
        return kSaveCancelled;
    case TModalResult::Yes: {
        if (!grid)
            grid = fWindow.CurrentGrid();
        // Yes was answered but this grid can't supply the document, so report failure and keep the
        // changes rather than go on and lose them.
        if (!GridShowsDocumentList(grid))
            return kSaveFailed;
        return SSave(grid) ? kSaveGoOn : kSaveFailed;
    }
    default:
        return kSaveGoOn;
    }
}

void TResultFileOpenSave::SetUpDialogsForListType(TListType type) {
    SetupOpenSaveDialogs(type, fData.get(), fDialogs, fTool);
}

// ---- Opening -------------------------------------------------------------------------------------

bool TResultFileOpenSave::OOpenDlg(TQBStored_File_rec& candidate) {
    UnicodeString chosen;
    if (!fDialogs.RunOpenDialog(_QBChoose1ConcordanceList, GetLastFileName(fTool), chosen) || chosen.empty())
        return false;
    // The folder is remembered before the file is checked, so a refused file still moves the next
    // dialog to its folder.
    SetLastOpenedFolder(fTool, ExtractFilePath(chosen));
    // The check works on a separate record; the caller's candidate is written only once the file
    // was accepted.
    TQBStored_File_rec tried;
    tried.filename = chosen;
    if (!CheckStoredFileForTool(tried, fTool, fWindow))
        return false;
    candidate = tried;
    return true;
}

// Reads into a separate document and swaps it in only on success. The reason is copied out before
// the failed document is destroyed, because the report below still needs it.
bool TResultFileOpenSave::ReadNewDocument(const TQBStored_File_rec& candidate) {
    std::unique_ptr<TQuillBenchholder> document = fMaker ? fMaker(candidate.list_type) : nullptr;
    UnicodeString reason;
    bool ok = false;
    if (document) {
        ok = document->ReadWholeFromFile(candidate.filename, fTool);
        reason = document->LastError();
    }
    if (ok) {
        // The record is kept here because its three fields are overwritten just below.
        CloseData(false);
        fData = std::move(document);
        StoredFileRec().filename =
            fData->SavedFilename().empty() ? candidate.filename : fData->SavedFilename();
        StoredFileRec().count = 0;
        StoredFileRec().list_type = candidate.list_type;
    }
    // The document that failed goes here, before the reports: the open one stays as it was.
    document.reset();
    AfterOpenResult(fWindow, fData.get(), candidate.filename, ok, reason, fTool);
    return ok;
}

// Needs an open document, as fData is used unchecked; call it only after a successful read. The
// stored size is applied only when both height and width are at least 1.
void TResultFileOpenSave::AfterDocumentOpened(UnicodeStringView caption) {
    SetToolCaption(fWindow, caption, fTool);
    if (fData->CheckHeight() >= 1 && fData->CheckWidth() >= 1)
        fWindow.SetClientSize(fData->CheckHeight(), fData->CheckWidth());
    SetUpDialogsForListType(StoredFileRec().list_type);
    fData->CheckMenuItemsAfterLoadFromFile();
    fWindow.SetAnyMenuItemsChecked();
    fWindow.RefreshToolState(true);
    fWindow.ShowTagColourChooser();
}

bool TResultFileOpenSave::OOpenFile(const TQBStored_File_rec& candidate) {
    // Tested before the save question, so a missing file never makes the user decide about unsaved
    // changes.
    if (!DriveAndFileExist(candidate.filename)) {
        FailedToFind(nullptr, candidate.filename);
        return false;
    }
    if (AskWhetherToSave() != kSaveGoOn)
        return false;
    fWindow.SetBusyCursor(true);
    fWindow.ShowProgress(Format(_QBLoadingX, {candidate.filename}));
    // Stays false for a batch archive even when its entries were listed, since the archive itself
    // opens no document.
    bool ok = false;
    if (candidate.IsBatchArchive()) {
        // The archive never becomes a document: its entries do, one at a time, when picked.
        bool listed = false;
        if (fChooser) {
            fBatchArchiveName = candidate.filename;
            listed = fChooser->OpenAZipAndChoose(candidate, [this](const TBatchEntry& entry, int32_t index) {
                return OpenBatchEntry(entry, index);
            });
        }
        if (listed) {
            // The archive is remembered as the last file: opening it again offers its entries.
            CloseData(true);
            AfterOpenResult(fWindow, nullptr, candidate.filename, true, u"", fTool);
        } else {
            AfterOpenResult(fWindow, nullptr, candidate.filename, false, u"", fTool);
        }
    } else {
        ok = ReadNewDocument(candidate);
    }
    // From here on the steps run after success and failure alike, so the busy cursor and progress
    // display never outlast the attempt.
    fWindow.OpenFileDone();
    if (ok)
        AfterDocumentOpened(StoredFileRec().filename);
    Global_Busy_Dont_Show_Data() = 0;
    fWindow.SetBusyCursor(false);
    fWindow.HideProgress();
    return ok;
}

bool TResultFileOpenSave::OpenFileOfListType(const TQBStored_File_rec& candidate) {
    const bool ok = OOpenFile(candidate);
    if (ok)
        SetUpDialogsForListType(candidate.list_type);
    return ok;
}

bool TResultFileOpenSave::OpenWithDialog() {
    TQBStored_File_rec candidate;
    if (!OOpenDlg(candidate))
        return false;
    return OpenFileOfListType(candidate);
}

bool TResultFileOpenSave::OpenNamedFile(UnicodeStringView name) {
    TQBStored_File_rec candidate;
    CheckFileToOpen(name, candidate, fTool);
    // An empty name means nothing was found, so the message has to show the name as the caller
    // gave it.
    if (candidate.filename.empty()) {
        FailedToFind(nullptr, name);
        return false;
    }
    if (!CheckStoredFileForTool(candidate, fTool, fWindow))
        return false;
    return OpenFileOfListType(candidate);
}

// Gives up silently when there is no last file or it has gone; testing here avoids the not-found
// message OpenNamedFile would show.
bool TResultFileOpenSave::OpenLastFile() {
    const UnicodeString name = GetLastFileName(fTool);
    if (name.empty() || !DriveAndFileExist(name))
        return false;
    return OpenNamedFile(name);
}

// Only the first dropped name is used. A current result file of another tool gets a message, while
// a file that is neither current nor a batch archive is refused without one.
bool TResultFileOpenSave::OpenDroppedFile(const std::vector<UnicodeString>& names) {
    if (names.empty())
        return false;
    TQBStored_File_rec candidate;
    candidate.filename = names.front();
    const TResultFileClass file = ClassifyResultFile(candidate.filename);
    if (file.kind == TResultFileKind::rfCurrent && file.tool != fTool) {
        WrongToolForFile(nullptr, candidate.filename, file.tool);
        return false;
    }
    if (file.kind != TResultFileKind::rfCurrent && file.kind != TResultFileKind::rfBatchArchive)
        return false;
    if (!CheckStoredFileForTool(candidate, fTool, fWindow))
        return false;
    return OpenFileOfListType(candidate);
}

bool TResultFileOpenSave::OpenBatchEntry(const TBatchEntry& entry, int32_t index) {
    if (AskWhetherToSave() != kSaveGoOn)
        return false;
    std::unique_ptr<TQuillBenchholder> document = fMaker ? fMaker(kConcordanceListType) : nullptr;
    bool ok = false;
    UnicodeString reason;
    if (document) {
        // An exception while parsing the entry's bytes is turned into an ordinary failure, so the
        // open document survives and the report below still runs.
        try {
            TQBMemoryStream stream(entry.bytes);
            ok = document->StartReadFromStream(stream) && document->ReadWholeFromStream(stream);
        } catch (const std::exception&) {
            ok = false;
        }
        reason = document->LastError();
        if (!ok)
            reason = Format(_QBCouldNotReadXY,
                            {entry.name, reason.empty() ? _QBNotAResultsFileOfThisTool : reason});
    }
    fWindow.OpenFileDone();
    fWindow.HideProgress();
    if (!ok) {
        document.reset();
        AfterOpenResult(fWindow, nullptr, entry.name, false, reason, fTool);
        return false;
    }
    CloseData(false);
    fData = std::move(document);
    // The entry has no file of its own: saving it asks for a name.
    StoredFileRec().Clear();
    StoredFileRec().list_type = kConcordanceListType;
    fData->SetSuggestedFilename(ChangeFileExt(ExtractFileName(entry.name), u""));
    SetUpDialogsForListType(kConcordanceListType);
    AfterOpenResult(fWindow, fData.get(),
                    fBatchArchiveName.empty() ? UnicodeStringView(entry.name)
                                              : UnicodeStringView(fBatchArchiveName),
                    true, u"", fTool);
    // The index counts from 0 and the caption from 1, so index 0 shows as number 1. Widening to 64
    // bits first keeps the addition from overflowing at the largest int32_t.
    AfterDocumentOpened(UnicodeString(kBatchEntryCaption) + FormatThousands(int64_t{index} + 1));
    return true;
}

// An open document is left alone: the controller is asked for a new instance instead.
void TResultFileOpenSave::NNewFile() {
    if (fData) {
        fWindow.PostToController(tc_start_new_instance);
        return;
    }
    fWindow.ShowGettingStarted();
}

// ---- Saving -------------------------------------------------------------------------------------

bool TResultFileOpenSave::F2SaveDlg(TQBAdvStringGrid* grid) {
    if (!GridShowsDocumentList(grid))
        return false;
    UnicodeString chosen;
    if (!AskSaveFilename(fDialogs, fTool, StoredFileRec().filename, fData->SuggestedFilename(), chosen))
        return false;
    fPendingSaveName = chosen;
    return true;
}

// A pending name wins over the stored file name, and the dialog appears only when both are empty.
bool TResultFileOpenSave::SSave(TQBAdvStringGrid* grid) {
    if (!GridShowsDocumentList(grid))
        return false;
    UnicodeString name = fPendingSaveName.empty() ? StoredFileRec().filename : fPendingSaveName;
    if (name.empty()) {
        if (!F2SaveDlg(grid))
            return false;
        name = fPendingSaveName;
    }
    // Cleared before writing, so a chosen name serves one attempt only, whether or not it
    // succeeds.
    fPendingSaveName.clear();
    return F2SaveFilenameAlreadyKnown(grid, name);
}

bool TResultFileOpenSave::F2SaveFilenameAlreadyKnown(TQBAdvStringGrid* grid, UnicodeStringView name) {
    if (name.empty() || !fData)
        return false;
    const bool ok = WriteResultFile(fWindow, grid, name, *fData, fTool);
    // After success the report uses the name the document recorded while being written, after
    // failure the name that was asked for.
    AfterSaveResult(fWindow, ok ? UnicodeStringView(fData->SavedFilename()) : name, ok, fData->LastError(),
                    fTool);
    return ok;
}

bool TResultFileOpenSave::MMergeWith(TQBAdvStringGrid* grid) {
    if (!GridShowsDocumentList(grid))
        return false;
    const UnicodeString open_name = StoredFileRec().filename;
    TQBStored_File_rec candidate;
    if (!OOpenDlg(candidate))
        return false;
    // A document without a file name can't be the chosen file, so the comparison is skipped for
    // it.
    if (!open_name.empty() && SameFile(candidate.filename, open_name)) {
        CantMergeWithSameFile(nullptr, candidate.filename);
        return false;
    }
    fWindow.SetBusyCursor(true);
    bool merged = false;
    std::unique_ptr<TQuillBenchholder> other = fMaker ? fMaker(candidate.list_type) : nullptr;
    // The other file is read into its own document first; if that fails, the open document has not
    // been touched.
    if (other && other->ReadWholeFromFile(candidate.filename, fTool)) {
        merged = fData->MergeWith(*other, candidate.filename);
        if (!merged)
            ReportFileProblem(true, candidate.filename, fData->LastError());
    } else {
        ReportFileProblem(true, candidate.filename, other ? UnicodeStringView(other->LastError()) : u"");
    }
    other.reset();
    Global_Busy_Dont_Show_Data() = 0;
    fWindow.SetBusyCursor(false);
    if (!merged)
        return false;
    const UnicodeString old_part =
        open_name.empty() ? fData->SuggestedFilename() : ChangeFileExt(ExtractFileName(open_name), u"");
    // The first part loses its folder and extension, the second only its folder: rivers.abc merged
    // with lakes.abc gives "rivers", the _QBAnd text, then "lakes.abc".
    const UnicodeString merged_name = old_part + UnicodeString(_QBAnd) + ExtractFileName(candidate.filename);
    // The merged document is no longer the file it came from: the next save asks for a name.
    fData->SetSuggestedFilename(merged_name);
    StoredFileRec().filename.clear();
    SetToolCaption(fWindow, merged_name, fTool);
    fWindow.RefreshToolState(true);
    return true;
}

} // namespace phrasel
