#pragma once
// Opening and saving result files: the main window's open dialog and open, the one path by which
// the command line, a dropped file, the last-file item and the controller's open code open a
// file, New, Save and Save as, merging another concordance file into the open one, and opening
// one entry of a batch archive. TResultFileOpenSave owns the open document from its open (or from
// SetDocument after a run) until CloseData.
//
// Invariants:
// 1. StoredFileRec() names the open document's file, or is clear when none is open or the
//    document was never saved. A name being checked, chosen or tried lives in a record of its
//    own and is committed only after the open or the save succeeded; a refusal, a cancelled
//    dialog or a failed read or write never changes the open document nor its name.
// 2. Nothing replaces or drops a document with changes without asking (AskWhetherToSave): the
//    answer Cancel (2) and a save that was asked for and failed (7) both stop the command.
// 3. A failed read leaves no new document: the document before it is closed only after the new
//    one was read in full.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/stored_file_rec.h"
#include "documents/tool_document.h"
#include "engine/conc_lines.h"
#include "shell/tool_file_routines.h"

namespace phrasel {

class TQBAdvStringGrid;

// The answers of AskWhetherToSave.
inline constexpr int32_t kSaveGoOn = 6;
inline constexpr int32_t kSaveCancelled = 2;
inline constexpr int32_t kSaveFailed = 7;

// One entry of a batch archive as the chooser hands it over: its name and the bytes of the result
// file it holds.
struct TBatchEntry {
    UnicodeString name;
    std::string bytes;
};

// The batch chooser as the open routines see it: lists the entries of a batch archive and, each
// time the user picks one, calls open_entry with it and its index (from 0). Answers whether the
// archive could be listed.
class TBatchChooserPort {
public:
    virtual ~TBatchChooserPort() = default;
    virtual bool
    OpenAZipAndChoose(const TQBStored_File_rec& archive,
                      std::function<bool(const TBatchEntry& entry, int32_t index)> open_entry) = 0;
};

// Makes an empty document for a list type (the window's callbacks and tag handlers in it).
using TDocumentMaker = std::function<std::unique_ptr<TQuillBenchholder>(TListType type)>;

class TResultFileOpenSave {
public:
    // None of the ports is owned; chooser may be nullptr (batch archives then fail to open).
    TResultFileOpenSave(TToolType tool, TFileWindowPort& window, TResultFileDialogs& dialogs,
                        TDocumentMaker maker, TBatchChooserPort* chooser = nullptr);
    ~TResultFileOpenSave();

    // ---- The open document ----
    TQuillBenchholder* Document() const { return fData.get(); }
    // Takes over a document a run made; it has no file yet.
    void SetDocument(std::unique_ptr<TQuillBenchholder> document);
    // Frees the document; with clear_record the stored-file record is cleared and the caption
    // names no file.
    void CloseData(bool clear_record);
    // 6 go on, 2 cancel, 7 a save was asked for and failed. Asks only when the document or its
    // notes have changes and the settings want the question (for a document another tool asked
    // for, also the setting of such runs).
    int32_t AskWhetherToSave(TQBAdvStringGrid* grid = nullptr);
    // AskWhetherToSave answered 6.
    bool MayReplaceDocument(TQBAdvStringGrid* grid = nullptr) { return AskWhetherToSave(grid) == kSaveGoOn; }
    // The grid shows a list of the open document.
    bool GridShowsDocumentList(const TQBAdvStringGrid* grid) const;

    // ---- Opening ----
    // The open dialog: true with candidate holding a file of this tool (its list type set).
    bool OOpenDlg(TQBStored_File_rec& candidate);
    // Opens the candidate (which passed the checks): after the save question, reads it into a new
    // document that replaces the open one; a batch archive goes to the chooser. True when a
    // document of the file is open afterwards.
    bool OOpenFile(const TQBStored_File_rec& candidate);
    // OOpenFile, then the dialogs set up for its list type when it opened.
    bool OpenFileOfListType(const TQBStored_File_rec& candidate);
    // The open command: the dialog, then OpenFileOfListType.
    bool OpenWithDialog();
    // The one path of a file named from outside (the command line, a drop, the last-file item, the
    // controller's open code): checks it for this tool (a box says why not), then opens it.
    bool OpenNamedFile(UnicodeStringView name);
    // The tool's last file, when it exists.
    bool OpenLastFile();
    // The first of the dropped files: a results file or batch archive of this tool opens; one of
    // another tool gets the wrong-tool box; any other file is ignored without a box.
    bool OpenDroppedFile(const std::vector<UnicodeString>& names);
    // One entry of a batch archive as a document of its own (after the save question).
    bool OpenBatchEntry(const TBatchEntry& entry, int32_t index);

    // New: with a document open, the controller is asked for another window of the tool (4602),
    // which leaves this one as it is; otherwise the getting-started wizard.
    void NNewFile();

    // ---- Saving ----
    // Save: to the document's file, else as Save as. Only for a grid of the open document.
    bool SSave(TQBAdvStringGrid* grid);
    // Save as: asks for a name and writes the document to it.
    bool F2SaveDlg(TQBAdvStringGrid* grid);
    // Writes the document to name and reports; false for an empty name.
    bool F2SaveFilenameAlreadyKnown(TQBAdvStringGrid* grid, UnicodeStringView name);
    // Merges another concordance file into the open document; the next save asks for a name.
    bool MMergeWith(TQBAdvStringGrid* grid);

    // The open document was made for another tool's request (set by the run, cleared by an open).
    void SetRunForOtherTool(bool value) { fRunForOtherTool = value; }

    // The grid's file name event.
    UnicodeString GetStoredFilename() const { return StoredFileRec().filename; }
    void SetUpDialogsForListType(TListType type);

private:
    bool ReadNewDocument(const TQBStored_File_rec& candidate);
    // Caption, window size, dialogs, menu check marks and pages after a document was opened.
    void AfterDocumentOpened(UnicodeStringView caption);

    TToolType fTool;
    TFileWindowPort& fWindow;
    TResultFileDialogs& fDialogs;
    TDocumentMaker fMaker;
    TBatchChooserPort* fChooser;
    std::unique_ptr<TQuillBenchholder> fData;
    // The name Save as chose, used by the save that follows it; never the open document's name
    // before that save succeeded.
    UnicodeString fPendingSaveName;
    // The batch archive whose entries the chooser offers.
    UnicodeString fBatchArchiveName;
    bool fRunForOtherTool = false;
};

} // namespace phrasel
