#pragma once
// The batch chooser's model (TFormBatchChoose without its window): the list of the results in a
// zip archive of batch results (or of a list of texts), the opening of the chosen entry (it is
// extracted into memory, its 57-byte results-file header read and checked against this tool's
// signature, and handed to OnOpenBatchFile just after the header), stepping through the list with
// the plus and minus keys (wrapping at both ends), the status bar with the entry's number and
// comment, and the removal of the entry last opened.
//
// The model owns the archive object and the memory stream; the archive is open only while an
// operation reads or changes it. Entries are always read into memory, never written out, so a
// name in an archive never names a file on disk. fopen_file_num follows the last entry opened
// (-1 before the first); BatchChooseBusy keeps a second open from starting while one runs.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/check_signature.h"
#include "platform/settings_library.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "platform/zipfile.h"
#include "shell/batch_setup.h"

namespace phrasel {

// The entry opened: AMemStream stands just after the 57-byte header ACheck; index is the entry's
// place in the list. True when the entry was opened.
using TOpenBatchFileEvent =
    std::function<bool(TQBMemoryStream& AMemStream, const TCheckSignature& ACheck, int32_t index)>;

// A zip archive of batch results that can't be read.
class EBatchArchiveError : public std::runtime_error {
public:
    explicit EBatchArchiveError(UnicodeStringView message);
    const UnicodeString& Message() const { return fMessage; }

private:
    UnicodeString fMessage;
};

// The keys that step back and forward through the list.
inline constexpr int32_t kVkNumpad4 = 100;
inline constexpr int32_t kVkNumpadMinus = 109;
inline constexpr int32_t kVkMinus = 189;
inline constexpr int32_t kVkNumpad6 = 102;
inline constexpr int32_t kVkNumpadPlus = 107;
inline constexpr int32_t kVkPlus = 187;

class TBatchChooseModel {
public:
    explicit TBatchChooseModel(TToolType tool = kToolConcordance);

    // Lists the entries of the archive zip_file in the archive's order and shows the chooser;
    // true when it holds any. An archive that can't be read throws EBatchArchiveError ("Can't
    // read <file>" and the reason).
    bool OpenAZipAndChoose(UnicodeStringView zip_file);
    // Lists the texts by name (without their folders) and shows the chooser; true when there are any.
    bool ShowListOfTextsAndChoose(const std::vector<UnicodeString>& List);
    // Removes the entry last opened from the archive: true when the number of entries fell.
    bool DeletedCurrentFromZip();

    // A double-click: opens the selected entry (see OnOpenBatchFile); the event's answer.
    bool OpenSelected();
    // A click in the list: the status bar shows the selected item.
    void Clicked();
    // A key pressed in the list: the status bar, then the stepping keys open the selected entry
    // and, only when that succeeded, move one item back or forward (wrapping) and open that one.
    void KeyPressed(int32_t key);

    // Extracts the selected entry into memory and reads its header: true when the header is
    // whole and of this tool. Fills LastProblem otherwise.
    bool ExtractSelected();

    TOpenBatchFileEvent OnOpenBatchFile;
    int32_t SelectedFileNum() const { return fSelected_file_num; }

    // ---- The controls ----
    std::vector<UnicodeString> Items; // ListBox1
    int32_t ItemIndex = -1;
    UnicodeString Caption;
    UnicodeString StatusText; // StatusBar1
    bool Visible = false;
    // The chooser's client width, and how texts are measured, for the status bar.
    int32_t ClientWidth = 400;
    TTextWidth TextWidth;

    // ---- The form's fields ----
    std::vector<UnicodeString> TextFilesList;
    int32_t fopen_file_num = -1;
    TCheckSignature fcheck;
    bool OperatingWithZips = false;
    bool BatchChooseBusy = false;
    TQBMemoryStream memStream;
    TZipFile AZip;
    UnicodeString OpenFileName;
    UnicodeString ZipFilename;
    // Why the last entry was not opened (empty when it was).
    UnicodeString LastProblem;

private:
    // The archive of ZipFilename opened for reading (or for changing): false, LastProblem set,
    // when it can't be.
    bool OpenArchive(TZipFile::TOpenMode mode);
    // The entry comment (for an archive) or the full name (for texts) of item index.
    UnicodeString ItemDetails(int32_t index);
    void ShowStatus();
    bool Step(int32_t by);

    TToolType fTool;
    int32_t fSelected_file_num = -1;
    // The name the archive object was last given (what DeletedCurrentFromZip checks against
    // ZipFilename).
    UnicodeString fArchiveName;
};

} // namespace phrasel
