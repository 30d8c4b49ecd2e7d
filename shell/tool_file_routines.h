#pragma once
// The tool shell's file routines: what kind of file a name is (a results file of which tool and
// list type, a batch archive, a file of an older form, or none of the program's), whether a tool
// may open it (with the one box that says why not), the save-name question, writing the document
// to its results file, the reports after a save or an open, the window caption that names the open
// file, the last-file menu caption, and the set-up of the open and save dialogs per list type.
//
// Names under test are never the open document's: every routine here that checks or asks works
// on a record or a name of its caller's and leaves StoredFileRec() alone, except the two reports,
// which commit a name that was saved or opened (and clear it after a failure).
//
// The routines reach the window through TFileWindowPort and the Qt file dialogs through
// TResultFileDialogs; boxes go through the dialog service (platform/dialogs.h).

#include <cstdint>
#include <memory>

#include "documents/stored_file_rec.h"
#include "documents/tool_document.h"
#include "platform/check_signature.h"
#include "platform/containers.h"
#include "platform/types.h"

namespace phrasel {

struct TMenuItem;
class TQBAdvStringGrid;

// The tool that also opens plain ".txt" files (as list type 22).
inline constexpr TToolType kToolTextUser = 11;
inline constexpr TListType kPlainTextListType = 22;
inline constexpr TListType kIndexFileListType = 23;
// The signature numbers of the older results-file form (docs/formats.md): this base plus the tool.
inline constexpr int32_t kOldSignatureBase = 0x50485200;
// The start of a batch archive's comment; the list type's extension follows.
inline constexpr UnicodeStringView kBatchArchiveCommentStart = u"QBench Batch file ";

// The notes memo's text (lines joined by line feeds) and back (CR LF or LF between lines).
UnicodeString NotesAsText(const TQBStringList<>& notes);
void SetNotesFromText(TQBStringList<>& notes, UnicodeStringView text);

// What a file is, as far as opening it goes.
enum class TResultFileKind : uint8_t {
    rfMissing,      // no such regular file
    rfCurrent,      // a results file of the current form: tool and list type known
    rfWasCurrent,   // carries a tool's signature but not the current header (a damaged header too)
    rfOldForm,      // a results file of the older form that must be converted first
    rfBatchArchive, // a zip archive of batch results with at least one entry
    rfOther,        // none of the program's files (a text, an unreadable or empty file)
};

struct TResultFileClass {
    TResultFileKind kind = TResultFileKind::rfOther;
    // The tool whose signature the file carries (rfCurrent, rfWasCurrent, rfOldForm).
    TToolType tool = 0;
    TListType list_type = kNoListType;
    // The number of result files in a batch archive.
    int32_t count = 0;
};

// Looks at the start of the file (its 57-byte header) or, for a ".zip" name, at the archive's
// comment and entries. Never throws.
TResultFileClass ClassifyResultFile(UnicodeStringView name);

// The tool whose results files carry the extension (with its dot, any case): 0 ".wordlist",
// 2 ".keywords", 1 ".conc"; -1 for any other.
int32_t ToolTypeFromFileExt(UnicodeStringView extension);
// The list type of a results file's extension: 0, 1 or 10; 25 for any other.
TListType ListTypeFromFileExt(UnicodeStringView extension);
// Whether a list type's results belong to the tool (they carry the tool's extension).
bool ListTypeBelongsToTool(TListType type, TToolType tool);

// A name from the command line: rec is cleared and, when the file exists, gets the trimmed name
// and the list type the name and the file give (see ARCHITECTURE.md, "Opening and saving result
// files"). Logs what it finds when logging.
void CheckFileToOpen(UnicodeStringView name, TQBStored_File_rec& rec, TToolType tool);

// The file is a current results file whose list type belongs to the tool, or a batch archive;
// rec's list type (and count, for an archive) are then set from the file.
bool IsAFileForTool(TQBStored_File_rec& rec, TToolType tool);

// What the window does for the file routines. The main window implements it.
class TFileWindowPort {
public:
    virtual ~TFileWindowPort() = default;
    // The window's caption and the application's title.
    virtual void SetCaption(UnicodeStringView caption) = 0;
    virtual int32_t ClientHeight() const = 0;
    virtual int32_t ClientWidth() const = 0;
    virtual void SetClientSize(int32_t height, int32_t width) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // The notes memo.
    virtual UnicodeString NotesText() const = 0;
    virtual void SetNotesText(UnicodeStringView text) = 0;
    virtual bool NotesModified() const = 0;
    virtual void SetNotesModified(bool modified) = 0;
    // Sends a code to the suite controller.
    virtual void PostToController(uint16_t code) = 0;
    // Progress in the tool's own status bar.
    virtual void ShowProgress(UnicodeStringView long_message) = 0;
    virtual void HideProgress() = 0;
    // Menus, pages and bindings after a change; lists rebound after new data.
    virtual void RefreshToolState(bool after_new_data) = 0;
    // The menu check marks that a loaded document's settings decide.
    virtual void SetAnyMenuItemsChecked() = 0;
    virtual void ShowTagColourChooser() = 0;
    // The grid that commands act on now (nullptr for none).
    virtual TQBAdvStringGrid* CurrentGrid() = 0;
    // The pages let go of the document's lists: it is about to be freed.
    virtual void UnbindDocumentLists() = 0;
    // A file was opened or tried (the idle handler then prepares the file dialogs once more: the
    // result windows list's last action becomes open_file).
    virtual void OpenFileDone() = 0;
    // Reads the chosen texts again and shows the getting-started wizard with them (modally,
    // unless it is showing already).
    virtual void ShowGettingStarted() = 0;
};

// The settings of an open or a save dialog.
struct TFileDialogSetUp {
    UnicodeString folder;
    UnicodeString extension; // with its dot
    uint8_t view = 0;        // GetOpenAndSaveDialogOption
};

// The window's open and save dialogs (ui/ implements them over its Qt file dialogs).
class TResultFileDialogs {
public:
    virtual ~TResultFileDialogs() = default;
    virtual void SetUpOpenDialog(const TFileDialogSetUp& setup) = 0;
    virtual void SetUpSaveDialog(const TFileDialogSetUp& setup) = 0;
    // The folder the save dialog starts in now.
    virtual UnicodeString SaveDialogFolder() const = 0;
    // One file; true with the chosen name when confirmed.
    virtual bool RunOpenDialog(UnicodeStringView title, UnicodeStringView file_name,
                               UnicodeString& chosen) = 0;
    // true with the chosen name when confirmed; the dialog itself never asks about overwriting.
    virtual bool RunSaveDialog(UnicodeStringView file_name, UnicodeString& chosen) = 0;
};

// True when the tool may open the file of rec (IsAFileForTool, or a ".txt" for tool 11 as list
// type 22). Otherwise one box names the file and says why, rec is cleared, and for an old-form file
// of this tool the controller is told (5030). For tool 0 the list type comes from the extension.
bool CheckStoredFileForTool(TQBStored_File_rec& rec, TToolType tool, TFileWindowPort& window);

// The caption for text: the tool's name when empty; the whole text when it is not the open file's
// name; "Index <name>" for an open index file; else the file name without its folder.
UnicodeString ToolCaptionFor(UnicodeStringView text, const TQBStored_File_rec& open_file, TToolType tool);
// Sets that caption and tells the controller whether a file is open (4600 or 4601).
void SetToolCaption(TFileWindowPort& window, UnicodeStringView text, TToolType tool);

// The last-file item's caption: the tool's last file with every "\n" shown as "\N". False, the
// item unchanged, when there is no last file.
bool ShowLastFileCaption(TMenuItem& item, TToolType tool);
UnicodeString LastFileCaptionText(UnicodeStringView name);

// Asks for a save name. current_name is the open document's file (empty when it has none) and
// suggested the name to offer when it has none. True with chosen set when a name was chosen that
// may be written (an existing file only when the user agreed to overwrite it); the folder then
// becomes the tool's default folder. Nothing else changes: on Cancel the open document keeps its
// name.
bool AskSaveFilename(TResultFileDialogs& dialogs, TToolType tool, UnicodeStringView current_name,
                     UnicodeStringView suggested, UnicodeString& chosen);

// Writes the document to name with the window's notes and client size; on success the notes are
// no longer modified, the grid (when given) and StoredFileRec() name the file and the caption
// shows it. StoredFileRec() is left alone on failure.
bool WriteResultFile(TFileWindowPort& window, TQBAdvStringGrid* grid, UnicodeStringView name,
                     TQuillBenchholder& document, TToolType tool);

// The reports after a save and after an open of name (what StoredFileRec() holds when it worked).
// Saved: "saved OK", the settings' last and hand-over file, 615 to the controller. Not saved: the
// failure box with the document's reason, StoredFileRec() keeps the file the document had.
void AfterSaveResult(TFileWindowPort& window, UnicodeStringView name, bool saved, UnicodeStringView reason,
                     TToolType tool);
// Opened: the notes take the document's, the settings' last and hand-over file, 615. Not opened:
// the failure box with the reason.
void AfterOpenResult(TFileWindowPort& window, TQuillBenchholder* document, UnicodeStringView name,
                     bool opened, UnicodeStringView reason, TToolType tool);

// Why a results file too short for its header is not read: it is empty, or it begins as one of
// ours and is cut short (the bytes it holds, the header's size).
inline constexpr UnicodeStringView _QBResultsFileIsEmpty = u"the file is empty";
inline constexpr UnicodeStringView _QBResultsFileCutShort =
    u"the file is cut short or damaged: it holds %d bytes, fewer than its header's %d";

// The box after a failed read or save: reason (which names the file and the problem) when given,
// else the plain failure box naming the file.
void ReportFileProblem(bool reading, UnicodeStringView name, UnicodeStringView reason);

// The cache of SetupOpenSaveDialogs: the list type and document presence of the last set-up and
// the save dialog's folder then.
struct TOpenSaveDialogsCache {
    TListType list_type = kNoListType;
    bool has_document = false;
    UnicodeString folder;
    // The tool's default folder as the last set-up read it.
    UnicodeString default_folder;
    bool done = false;
};
TOpenSaveDialogsCache& OpenSaveDialogsCache();
void ResetFileRoutinesForTests();

// Sets both dialogs up for the list type: the last opened folder (else the default one), the
// tool's extension and dialog view. Nothing when the list type, the document's presence and the
// default folder are those of the last set-up. A document takes the list type; so does
// StoredFileRec().
void SetupOpenSaveDialogs(TListType list_type, TQuillBenchholder* document, TResultFileDialogs& dialogs,
                          TToolType tool);

} // namespace phrasel
