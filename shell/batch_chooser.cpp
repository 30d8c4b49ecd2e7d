// The batch chooser's model: listing an archive of batch results, opening and stepping through
// its entries, and removing the one last opened.

#include "shell/batch_chooser.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/filenames.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

// Entries without a name are left out, by the same test that OpenAZipAndChoose uses to fill the
// list. DeletedCurrentFromZip counts before and after its change and compares the two.
int32_t ActualEntryCount(const TZipFile& zip) {
    int32_t n = 0;
    for (int64_t i = 0; i < zip.EntryCount(); ++i)
        if (!zip.EntryName(i).empty())
            ++n;
    return n;
}

} // namespace

// The base class carries the text as UTF-8 for what(), while Message() keeps the UTF-16 form for
// display.
EBatchArchiveError::EBatchArchiveError(UnicodeStringView message)
    : std::runtime_error(UnicodeToUTF8(message)), fMessage(message) {}

TBatchChooseModel::TBatchChooseModel(TToolType tool) : fTool(tool) {
    StatusText = u"double-click to select a file";
}

bool TBatchChooseModel::OpenArchive(TZipFile::TOpenMode mode) {
    UnicodeString error;
    if (AZip.IsOpen())
        AZip.Discard();
    // Noted before the attempt, so the name is recorded even when the open fails.
    fArchiveName = ZipFilename;
    if (!AZip.Open(ZipFilename, mode, &error)) {
        LastProblem = error.empty() ? Format(_QBCantReadFile, {ZipFilename}) : error;
        return false;
    }
    return true;
}

// The list and both indices are reset before the archive is opened, so when this throws the
// chooser holds no items and nothing can be deleted.
bool TBatchChooseModel::OpenAZipAndChoose(UnicodeStringView zip_file) {
    ZipFilename = UnicodeString(zip_file);
    Items.clear();
    ItemIndex = -1;
    fopen_file_num = -1;
    if (!OpenArchive(TZipFile::TOpenMode::zomRead))
        throw EBatchArchiveError(Format(_QBCantReadFileBecause, {ZipFilename, LastProblem}));
    for (int64_t i = 0; i < AZip.EntryCount(); ++i) {
        UnicodeString name = AZip.EntryName(i);
        if (!name.empty())
            Items.push_back(std::move(name));
    }
    // The names are copies, so the archive can be closed here; later operations open it again
    // through ZipFilename.
    AZip.Discard();
    const bool result = !Items.empty();
    Caption = Format(_QBBasedOnNmanyFiles, {static_cast<double>(Items.size())});
    TextFilesList.clear();
    OperatingWithZips = true;
    if (result)
        ItemIndex = 0;
    Visible = true;
    return result;
}

// Items and TextFilesList keep the same order and length, which lets ItemDetails find the full
// name by the list index.
bool TBatchChooseModel::ShowListOfTextsAndChoose(const std::vector<UnicodeString>& List) {
    Items.clear();
    TextFilesList = List;
    for (const UnicodeString& name : List)
        Items.push_back(ExtractFileName(name));
    ItemIndex = Items.empty() ? -1 : 0;
    fopen_file_num = -1;
    OperatingWithZips = false;
    Caption = _QBResults;
    Visible = true;
    return !Items.empty();
}

bool TBatchChooseModel::ExtractSelected() {
    LastProblem.clear();
    if (ItemIndex < 0 || ItemIndex >= static_cast<int32_t>(Items.size()))
        return false;
    const UnicodeString& entry = Items[static_cast<size_t>(ItemIndex)];
    memStream.Clear();
    if (!OpenArchive(TZipFile::TOpenMode::zomRead))
        return false;
    std::string bytes;
    UnicodeString error;
    // The entry is looked up by name because places in the list and in the archive can differ:
    // with entries "a", "" and "b", "b" is item 1 but entry 2.
    const int64_t index = AZip.FindEntry(entry);
    const bool read = index >= 0 && AZip.ReadEntry(index, bytes, &error);
    // Closed before the outcome is looked at, so each return below leaves the archive closed.
    AZip.Discard();
    if (!read) {
        LastProblem = !error.empty() ? error : Format(_QBZipEntryNotFound, {entry, ZipFilename});
        return false;
    }
    if (bytes.empty()) {
        LastProblem = Format(_QBEntryEmpty, {entry});
        return false;
    }
    memStream.Write(bytes.data(), bytes.size());
    // Writing leaves the stream at its end. The header is read from the start, and the stream then
    // stands where OnOpenBatchFile expects it.
    memStream.Seek(0);
    if (!fcheck.ReadFromStream(memStream) || fcheck.tool_signature() != CurrentSignature(fTool)) {
        LastProblem = Format(_QBEntryNotAResult, {entry});
        return false;
    }
    return true;
}

bool TBatchChooseModel::OpenSelected() {
    if (BatchChooseBusy)
        return false;
    BatchChooseBusy = true;
    // The index is fixed before the handler runs, so a handler that moves ItemIndex does not
    // change which entry is recorded as opened.
    fSelected_file_num = ItemIndex;
    bool result = false;
    if (OnOpenBatchFile && ItemIndex >= 0 && ExtractSelected()) {
        try {
            result = OnOpenBatchFile(memStream, fcheck, fSelected_file_num);
        } catch (...) {
            // Without this a handler that throws would leave the flag up, and each later open
            // would be refused.
            BatchChooseBusy = false;
            throw;
        }
        // An open that fails keeps the earlier index, so DeletedCurrentFromZip still refers to the
        // entry last opened successfully.
        if (result)
            fopen_file_num = fSelected_file_num;
    }
    if (!result && !LastProblem.empty())
        StatusText = MinimizeName(LastProblem, ClientWidth - 10, TextWidth);
    BatchChooseBusy = false;
    return result;
}

// For an archive, index must be a valid place in Items, which ShowStatus checks before calling.
UnicodeString TBatchChooseModel::ItemDetails(int32_t index) {
    if (!OperatingWithZips)
        return index < static_cast<int32_t>(TextFilesList.size()) ? TextFilesList[static_cast<size_t>(index)]
                                                                  : UnicodeString();
    const bool was_open = AZip.IsOpen();
    if (!was_open && !OpenArchive(TZipFile::TOpenMode::zomRead))
        return {};
    const int64_t entry = AZip.FindEntry(Items[static_cast<size_t>(index)]);
    UnicodeString comment = entry >= 0 ? AZip.EntryComment(entry) : UnicodeString();
    // Only an archive opened by this call is closed; one that was already open stays open for its
    // user.
    if (!was_open)
        AZip.Discard();
    return comment;
}

void TBatchChooseModel::ShowStatus() {
    if (ItemIndex < 0 || ItemIndex >= static_cast<int32_t>(Items.size()))
        return;
    const UnicodeString text = FormatThousands(int64_t{ItemIndex} + 1) + u" " + ItemDetails(ItemIndex);
    StatusText = MinimizeName(text, ClientWidth - 10, TextWidth);
}

void TBatchChooseModel::Clicked() {
    ShowStatus();
}

bool TBatchChooseModel::Step(int32_t by) {
    const int32_t count = static_cast<int32_t>(Items.size());
    if (count == 0 || !OpenSelected())
        return false;
    // In C++ the remainder of a negative number is negative, hence the added count. With 5 items,
    // stepping back from 0 gives -1, then 4; stepping forward from 4 gives 5 % 5 = 0.
    ItemIndex = ((ItemIndex + by) % count + count) % count;
    ShowStatus();
    return OpenSelected();
}

void TBatchChooseModel::KeyPressed(int32_t key) {
    ShowStatus();
    switch (key) {
    case kVkNumpad4:
    case kVkNumpadMinus:
    case kVkMinus:
        Step(-1);
        break;
    case kVkNumpad6:
    case kVkNumpadPlus:
    case kVkPlus:
        Step(1);
        break;
    default:
        break;
    }
}

bool TBatchChooseModel::DeletedCurrentFromZip() {
    if (fopen_file_num < 0 || fopen_file_num >= static_cast<int32_t>(Items.size()) ||
        fArchiveName != ZipFilename || ZipFilename.empty())
        return false;
    if (!OpenArchive(TZipFile::TOpenMode::zomReadWrite))
        return false;
    OpenFileName = Items[static_cast<size_t>(fopen_file_num)];
    const int32_t before = ActualEntryCount(AZip);
    UnicodeString error;
    const int64_t index = AZip.FindEntry(OpenFileName);
    if (index < 0 || !AZip.DeleteEntry(index, &error)) {
        AZip.Discard();
        LastProblem = error;
        return false;
    }
    const int32_t left = ActualEntryCount(AZip);
    // The list is changed only after Close has succeeded, so a failure here leaves Items and the
    // indices as they were.
    if (!AZip.Close(&error)) {
        LastProblem = error;
        return false;
    }
    if (left >= before)
        return false;
    // The list follows the archive: the entry is gone from it too.
    Items.erase(Items.begin() + fopen_file_num);
    // With 3 items and the last one selected, removing an item moves ItemIndex from 2 to 1.
    // Removing the sole item gives -1, no selection.
    if (ItemIndex >= static_cast<int32_t>(Items.size()))
        ItemIndex = static_cast<int32_t>(Items.size()) - 1;
    // The old index now belongs to the following item, so it is cleared to keep a second call from
    // deleting that one.
    fopen_file_num = -1;
    return true;
}

} // namespace phrasel
