/*
 * Decides what a results file is, which tool may open it, and what the tool window shows after
 * opening or saving it. Classification reads the file's header, or a zip's comment, and the open
 * checks combine that with the extension to fill a stored-file record. Saving copies the window's
 * notes into the document, writes it, then brings the shared StoredFileRec, the grid and the
 * caption into line. That record must be updated before the caption is set, because the caption
 * text is worked out by comparing against it. Dialog set-up is remembered in a static cache and
 * repeated only when its key changes.
 */
#include "shell/tool_file_routines.h"

#include <exception>

#include "grid/result_grid.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/streams.h"
#include "platform/tool_names.h"
#include "platform/zipfile.h"
#include "shell/menu_model.h"
#include "shell/tool_messages.h"
#include "text/chosen_text_records.h"

namespace phrasel {

namespace {

// Folds A to Z only, so comparisons don't depend on the locale; accented letters must match
// exactly.
char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameTextAscii(UnicodeStringView a, UnicodeStringView b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// The tool a signature number of the given base names, or -1.
int32_t ToolOfSignature(int32_t signature, int32_t base) {
    // Widened to 64 bits so that the subtraction can't overflow on whatever four bytes a foreign
    // file starts with. A signature of base + 2 gives tool 2 if that is within kLastToolNumber,
    // and base - 1 gives -1.
    const int64_t tool = static_cast<int64_t>(signature) - base;
    return tool >= 0 && tool <= kLastToolNumber ? static_cast<int32_t>(tool) : -1;
}

// Why a file too short for a results header is not read, when it is empty or begins as a results
// file of this program does (so it is one of ours, cut short); empty otherwise.
UnicodeString ShortResultsFileProblem(UnicodeStringView name) {
    const int64_t size = FileSize(name);
    if (size == 0)
        return UnicodeString(_QBResultsFileIsEmpty);
    // Below four bytes there is no whole signature to read, and from the header size upwards the
    // file isn't short, so neither case gets a reason.
    if (size < 4 || size >= static_cast<int64_t>(kCheckSignatureSize))
        return {};
    try {
        TQBFileStream stream(name, TQBFileMode::fmOpenRead);
        // The first four bytes must be a current signature; any other short file is treated as
        // foreign and gets no reason.
        if (ToolOfSignature(stream.ReadInt32(), CurrentSignature(0)) < 0)
            return {};
    } catch (const std::exception&) {
        // A file that can't be read gives no reason either, which leaves the caller to show its
        // general message.
        return {};
    }
    return Format(_QBResultsFileCutShort, {size, static_cast<int64_t>(kCheckSignatureSize)});
}

// A batch archive is known by its zip comment: a fixed start followed by the extension of the
// results inside. That extension gives the list type and the number of entries gives the count.
// Failing any test returns the default result.
TResultFileClass ClassifyBatchArchive(UnicodeStringView name) {
    TResultFileClass result;
    TZipFile zip;
    if (!zip.Open(name, TZipFile::TOpenMode::zomRead))
        return result;
    const UnicodeString comment = zip.ArchiveComment();
    const int64_t entries = zip.EntryCount();
    zip.Discard();
    // The comment must be longer than the fixed start, so at least one character is left to be
    // looked up as an extension.
    if (comment.size() <= kBatchArchiveCommentStart.size() ||
        UnicodeStringView(comment).substr(0, kBatchArchiveCommentStart.size()) != kBatchArchiveCommentStart)
        return result;
    const TListType type =
        ListTypeFromFileExt(UnicodeStringView(comment).substr(kBatchArchiveCommentStart.size()));
    if (type == kNoListType || entries <= 0)
        return result;
    result.kind = TResultFileKind::rfBatchArchive;
    result.list_type = type;
    // The entry count is 64-bit and the record's is 32-bit, so a larger number is held at
    // INT32_MAX instead of wrapping.
    result.count = entries > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entries);
    return result;
}

UnicodeString Widened(const AnsiString& text) {
    // Each byte becomes one UTF-16 unit with no code page conversion, so this is right for ASCII
    // text only.
    return UnicodeString(text.begin(), text.end());
}

} // namespace

// Newlines go between the notes and not after the last, so SetNotesFromText splits the text back
// into the same lines. The exception is a list holding one empty note: it gives empty text, which
// comes back as no notes.
UnicodeString NotesAsText(const TQBStringList<>& notes) {
    UnicodeString text;
    for (int32_t i = 0; i < notes.Count(); ++i) {
        if (i > 0)
            text += u'\n';
        text += notes[i];
    }
    return text;
}

// Accepts LF or CRLF and keeps empty lines. "a\r\nb\n" gives three notes, "a", "b" and an empty
// one, because the text after the last newline counts as a line. Empty text gives none.
void SetNotesFromText(TQBStringList<>& notes, UnicodeStringView text) {
    notes.Clear();
    if (text.empty())
        return;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(u'\n', start);
        UnicodeStringView line =
            text.substr(start, end == UnicodeStringView::npos ? UnicodeStringView::npos : end - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        notes.Add(UnicodeString(line));
        // Tested after the Add, so that the last line, which has no newline, is kept.
        if (end == UnicodeStringView::npos)
            break;
        start = end + 1;
    }
}

// ---- What a file is ------------------------------------------------------------------------------

int32_t ToolTypeFromFileExt(UnicodeStringView extension) {
    // The default extensions of list types 0, 1 and 10 stand for the three tools; case is ignored,
    // and any other extension gives -1.
    if (SameTextAscii(extension, DefaultExtFromListType(0)))
        return kToolWordList;
    if (SameTextAscii(extension, DefaultExtFromListType(1)))
        return kToolKeyWords;
    if (SameTextAscii(extension, DefaultExtFromListType(10)))
        return kToolConcordance;
    return -1;
}

TListType ListTypeFromFileExt(UnicodeStringView extension) {
    // Goes through the tool, so the answer can only be 0, 1, 10 or kNoListType, even if other list
    // types share an extension.
    switch (ToolTypeFromFileExt(extension)) {
    case kToolWordList:
        return 0;
    case kToolKeyWords:
        return 1;
    case kToolConcordance:
        return 10;
    default:
        return kNoListType;
    }
}

bool ListTypeBelongsToTool(TListType type, TToolType tool) {
    if (type == kNoListType)
        return false;
    // A type belongs to the tool whose main extension equals the type's own default one, so types
    // other than 0, 1 and 10 can qualify too.
    return ToolTypeFromFileExt(DefaultExtFromListType(type)) == tool;
}

// Tests run from cheapest to most specific: existence, the .zip extension, then the header's
// signature. A file that can't be read, or that has neither a current nor an old signature, keeps
// the default kind.
TResultFileClass ClassifyResultFile(UnicodeStringView name) {
    TResultFileClass result;
    if (!DriveAndFileExist(name)) {
        result.kind = TResultFileKind::rfMissing;
        return result;
    }
    if (SameTextAscii(ExtractFileExt(name), u".zip"))
        return ClassifyBatchArchive(name);
    TCheckSignature header;
    try {
        TQBFileStream stream(name, TQBFileMode::fmOpenRead);
        if (!header.ReadFromStream(stream))
            return result;
    } catch (const std::exception&) {
        return result;
    }
    if (const int32_t tool = ToolOfSignature(header.tool_signature(), CurrentSignature(0)); tool >= 0) {
        result.tool = static_cast<TToolType>(tool);
        result.list_type = DiskFileType(header);
        // A current signature isn't enough: the header must also have this program's size and a
        // known list type. Otherwise the file is rfWasCurrent, with its tool still filled in.
        const bool current = header.header_size() == static_cast<int32_t>(kCheckSignatureSize) &&
                             result.list_type != kNoListType;
        result.kind = current ? TResultFileKind::rfCurrent : TResultFileKind::rfWasCurrent;
        return result;
    }
    // Old files get a tool but no list type, since DiskFileType is asked only about headers with a
    // current signature.
    if (const int32_t tool = ToolOfSignature(header.tool_signature(), kOldSignatureBase); tool >= 0) {
        result.kind = TResultFileKind::rfOldForm;
        result.tool = static_cast<TToolType>(tool);
    }
    return result;
}

void CheckFileToOpen(UnicodeStringView name, TQBStored_File_rec& rec, TToolType tool) {
    if (LoggingIsOn())
        AddToLogFile(u"parameter: \"" + UnicodeString(name) + u"\"");
    // Cleared before the file is looked at, so a missing file leaves the record without a name and
    // callers can tell that nothing was found.
    rec.Clear();
    const UnicodeString trimmed = TrimmedText(name);
    const TResultFileClass file = ClassifyResultFile(trimmed);
    const UnicodeString extension = ExtractFileExt(trimmed);
    if (file.kind == TResultFileKind::rfMissing) {
        if (LoggingIsOn())
            AddToLogFile(Format(u"cannot find: %s", {name}));
    } else {
        rec.filename = trimmed;
        if (LoggingIsOn())
            AddToLogFile(Format(u"file found: %s", {trimmed}));
        const bool current = file.kind == TResultFileKind::rfCurrent;
        // The order of these cases matters. The text tool takes anything, as plain text unless it
        // is a current results file. A file with the tool's own extension must have a current
        // header, or it gets kNoListType. Only files with other extensions fall back on the type
        // their extension suggests.
        if (tool == kToolTextUser) {
            rec.list_type = current ? file.list_type : kPlainTextListType;
        } else if (ToolTypeFromFileExt(extension) == tool) {
            rec.list_type = current ? file.list_type : kNoListType;
        } else if (file.kind == TResultFileKind::rfBatchArchive) {
            rec.list_type = file.list_type;
            rec.count = file.count;
        } else {
            rec.list_type = current ? file.list_type : ListTypeFromFileExt(extension);
        }
    }
    if (LoggingIsOn()) {
        const int32_t ext_tool = ToolTypeFromFileExt(extension);
        AddToLogFile(u"file to open: " + UnicodeString(name) + u"\n\ttype = " +
                     Widened(list_signature32(rec.list_type)) + u"\n\ttool = " +
                     UnicodeString(ext_tool < 0 ? UnicodeStringView(u"none")
                                                : ToolName(static_cast<TToolType>(ext_tool))));
    }
}

bool IsAFileForTool(TQBStored_File_rec& rec, TToolType tool) {
    // The record is changed only when the answer is true, so a caller can go on using its name to
    // explain a refusal.
    const TResultFileClass file = ClassifyResultFile(rec.filename);
    if (file.kind == TResultFileKind::rfBatchArchive && ListTypeBelongsToTool(file.list_type, tool)) {
        rec.list_type = file.list_type;
        rec.count = file.count;
        return true;
    }
    // The signature's tool and the list type must both agree with the asking tool; a header where
    // they differ is refused.
    if (file.kind == TResultFileKind::rfCurrent && file.tool == tool &&
        ListTypeBelongsToTool(file.list_type, tool)) {
        rec.list_type = file.list_type;
        rec.count = 0;
        return true;
    }
    return false;
}

bool CheckStoredFileForTool(TQBStored_File_rec& rec, TToolType tool, TFileWindowPort& window) {
    bool ok = IsAFileForTool(rec, tool);
    // The text tool also takes any existing .txt file, which has no results header and so fails
    // the check above.
    if (!ok && tool == kToolTextUser && SameTextAscii(ExtractFileExt(rec.filename), u".txt") &&
        DriveAndFileExist(rec.filename)) {
        ok = true;
        rec.list_type = kPlainTextListType;
        rec.count = 0;
    }
    if (!ok) {
        // Classified again to choose the message. The order counts: an old file is offered for
        // conversion only in its own tool, and in another tool it falls to the wrong-tool message.
        // The test for a cut-short file comes near the end because such a file has no header to
        // classify.
        const TResultFileClass file = ClassifyResultFile(rec.filename);
        const UnicodeString name = rec.filename;
        if (file.kind == TResultFileKind::rfMissing) {
            FailedToFind(nullptr, name);
        } else if (file.kind == TResultFileKind::rfWasCurrent) {
            IsntACurrentQBenchFile(nullptr, name);
        } else if (file.kind == TResultFileKind::rfOldForm && file.tool == tool) {
            ConvertFileTo32BitFirst(nullptr, name);
            window.PostToController(tc_convert_old_file);
        } else if ((file.kind == TResultFileKind::rfCurrent || file.kind == TResultFileKind::rfOldForm) &&
                   file.tool != tool) {
            WrongToolForFile(nullptr, name, file.tool);
        } else if (const UnicodeString problem = ShortResultsFileProblem(name); !problem.empty()) {
            ReportFileProblem(true, name, Format(_QBCouldNotReadXY, {name, problem}));
        } else {
            IsntQBenchFile(nullptr, name);
        }
        // Cleared only after the messages, which need the name; a refused file then can't be taken
        // for an open one.
        rec.Clear();
        return false;
    }
    if (tool == kToolWordList)
        rec.list_type = ListTypeFromFileExt(ExtractFileExt(rec.filename));
    return true;
}

void ReportFileProblem(bool reading, UnicodeStringView name, UnicodeStringView reason) {
    // Without a reason the standard read or save message is shown. Otherwise the reason is the
    // whole text of the box, so it must name the file itself if the user is to see which one
    // failed.
    if (reason.empty()) {
        if (reading)
            FailedToRead(nullptr, name);
        else
            FailedToSave(nullptr, name);
        return;
    }
    TDialogRequest request;
    request.Text = UnicodeString(reason);
    request.Type = TMsgDlgType::Error;
    request.Buttons = mbOK;
    FormCentredMessageDlg(request);
}

// ---- Caption -------------------------------------------------------------------------------------

UnicodeString ToolCaptionFor(UnicodeStringView text, const TQBStored_File_rec& open_file, TToolType tool) {
    if (text.empty())
        return UnicodeString(ToolName(tool));
    // Only the open file's own name is shortened; any other text is shown as it stands. With
    // C:\a\b.txt open, that text becomes "b.txt", or "b" inside the index wording when the list
    // type is an index.
    if (text != open_file.filename)
        return UnicodeString(text);
    if (open_file.list_type == kIndexFileListType)
        return Format(_QBIndexFile, {ChangeFileExt(ExtractFileName(text), u"")});
    return ExtractFileName(text);
}

void SetToolCaption(TFileWindowPort& window, UnicodeStringView text, TToolType tool) {
    // Tells the controller whether a file is open judging by the text alone, so empty text means
    // none.
    window.PostToController(text.empty() ? tc_no_file_open : tc_file_open);
    const UnicodeString caption = ToolCaptionFor(text, StoredFileRec(), tool);
    if (!caption.empty())
        window.SetCaption(caption);
}

UnicodeString LastFileCaptionText(UnicodeStringView name) {
    UnicodeString caption;
    caption.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // A backslash followed by a small n would read as a line break mark in a caption, so
        // C:\new\notes.txt becomes C:\New\Notes.txt. Windows ignores case in file names, so the
        // path still names the same file.
        if (name[i] == u'\\' && i + 1 < name.size() && name[i + 1] == u'n') {
            caption += u"\\N";
            ++i;
        } else {
            caption += name[i];
        }
    }
    return caption;
}

bool ShowLastFileCaption(TMenuItem& item, TToolType tool) {
    const UnicodeString name = GetLastFileName(tool);
    if (name.empty())
        return false;
    item.Caption = LastFileCaptionText(name);
    return true;
}

// ---- Saving ----------------------------------------------------------------------------------------

bool AskSaveFilename(TResultFileDialogs& dialogs, TToolType tool, UnicodeStringView current_name,
                     UnicodeStringView suggested, UnicodeString& chosen) {
    TFileDialogSetUp setup;
    UnicodeString offered;
    // A document that already has a name keeps its extension, and the tool's extension is used
    // only when that name has none or there is no name.
    if (!current_name.empty()) {
        setup.extension = ExtractFileExt(current_name);
        if (setup.extension.empty())
            setup.extension = GetToolExtension(tool);
        offered = UnicodeString(current_name);
    } else {
        setup.extension = GetToolExtension(tool);
        offered = UnicodeString(suggested);
    }
    setup.folder = GetLastOpenedFolder(tool);
    setup.view = GetOpenAndSaveDialogOption();
    dialogs.SetUpSaveDialog(setup);
    UnicodeString answer;
    if (!dialogs.RunSaveDialog(offered, answer) || answer.empty())
        return false;
    // Declining to overwrite ends the whole request rather than showing the dialog again, with
    // chosen and the default folder unchanged.
    if (DriveAndFileExist(answer) && !OKToOverwriteWithBackup(nullptr, answer))
        return false;
    chosen = answer;
    SetDefaultFolder(tool, ExtractFilePath(answer));
    return true;
}

bool WriteResultFile(TFileWindowPort& window, TQBAdvStringGrid* grid, UnicodeStringView name,
                     TQuillBenchholder& document, TToolType tool) {
    window.SetBusyCursor(true);
    // The notes live in the window while they are edited, so they must be copied in before
    // SaveToFile or the file would hold the old ones.
    SetNotesFromText(document.MainNotes(), window.NotesText());
    const bool ok = document.SaveToFile(name, window.ClientHeight(), window.ClientWidth());
    if (ok) {
        // The document adds the default extension to a name that has none.
        const UnicodeString saved = document.SavedFilename();
        // Set before SetToolCaption, which shortens the caption only when the text equals this
        // name.
        StoredFileRec().filename = saved;
        StoredFileRec().count = 0;
        StoredFileRec().list_type = document.ThisList();
        if (grid)
            grid->Filename = saved;
        // The modified marks are cleared only after a good save, so a failed one leaves the
        // changes still counted as unsaved.
        window.SetNotesModified(false);
        document.SetAllListsModified(false);
        SetToolCaption(window, saved, tool);
    }
    window.SetBusyCursor(false);
    return ok;
}

void AfterSaveResult(TFileWindowPort& window, UnicodeStringView name, bool saved, UnicodeStringView reason,
                     TToolType tool) {
    window.HideProgress();
    if (LoggingIsOn())
        AddToLogFile(UnicodeString(_QBSaving) + u":" + UnicodeString(name));
    if (saved) {
        SavedOK(nullptr, name);
        SetToolCaption(window, name, tool);
        SetTempFilename(name);
        SetLastFileName(tool, name);
        window.PostToController(tc_file_saved_or_opened);
        return;
    }
    ReportFileProblem(false, name, reason);
    // WriteResultFile leaves the stored record alone on failure, so this puts back the caption of
    // the file open before. If there was none, the tool's name is shown.
    SetToolCaption(window, StoredFileRec().filename, tool);
}

void AfterOpenResult(TFileWindowPort& window, TQuillBenchholder* document, UnicodeStringView name,
                     bool opened, UnicodeStringView reason, TToolType tool) {
    window.HideProgress();
    if (LoggingIsOn())
        AddToLogFile(Format(_QBOpeningX, {name}));
    // Reset before the outcome is looked at, so a failed opening doesn't leave the flag set.
    Global_Busy_Dont_Show_Data() = 0;
    if (opened) {
        if (document) {
            window.SetNotesText(NotesAsText(document->MainNotes()));
            // Comes after SetNotesText so that filling in the notes from the file doesn't count as
            // an edit.
            window.SetNotesModified(false);
        }
        SetTempFilename(name);
        SetLastFileName(tool, name);
        window.PostToController(tc_file_saved_or_opened);
        return;
    }
    // The caption and the last file name are left as they were; only the message is shown.
    ReportFileProblem(true, name, reason);
}

// ---- Dialog set-up ---------------------------------------------------------------------------------

TOpenSaveDialogsCache& OpenSaveDialogsCache() {
    static TOpenSaveDialogsCache cache;
    return cache;
}

void ResetFileRoutinesForTests() {
    OpenSaveDialogsCache() = TOpenSaveDialogsCache();
    StoredFileRec().Clear();
}

void SetupOpenSaveDialogs(TListType list_type, TQuillBenchholder* document, TResultFileDialogs& dialogs,
                          TToolType tool) {
    TOpenSaveDialogsCache& cache = OpenSaveDialogsCache();
    const UnicodeString default_folder = GetDefaultFolder(tool);
    // Nothing is done while the list type, the presence of a document, the save dialog's folder
    // and the default folder are all as they were last time. A change in one of them sets both
    // dialogs up again.
    if (cache.done && cache.list_type == list_type && cache.has_document == (document != nullptr) &&
        cache.folder == dialogs.SaveDialogFolder() && cache.default_folder == default_folder)
        return;
    cache.done = true;
    cache.list_type = list_type;
    cache.has_document = document != nullptr;
    if (document)
        document->SetThisList(list_type);
    StoredFileRec().list_type = list_type;
    cache.default_folder = default_folder;
    TFileDialogSetUp setup;
    setup.folder = GetLastOpenedFolder(tool);
    if (setup.folder.empty())
        setup.folder = default_folder;
    setup.extension = GetToolExtension(tool);
    setup.view = GetOpenAndSaveDialogOption();
    dialogs.SetUpOpenDialog(setup);
    dialogs.SetUpSaveDialog(setup);
    // Read back from the dialog rather than copied from setup, so the next comparison is with what
    // the dialog really holds.
    cache.folder = dialogs.SaveDialogFolder();
}

} // namespace phrasel
