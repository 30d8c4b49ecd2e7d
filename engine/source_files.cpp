/*
 * Keeps the names, states and word counts of a concordance's source files, and reads, writes,
 * checks, renames and shows them. An entry turns its record into stream bytes and back in a form
 * chosen by the version of its parent list; the list adds sorting, searching, drawing and the
 * check on disk. An entry's index is its identity, so a sort writes its result into fShownOrder,
 * which ConvertedForFrequency uses to lead from a shown row to an entry. Reading and merging run
 * the base code under a THoldOrder guard, which makes DoASort return at once. Work that yields may
 * find the list shorter afterwards, so the loops here fetch their entry after the yield and stop
 * when it is gone.
 */
#include "engine/source_files.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "framework/cell_data.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "platform/zipfile.h"

namespace phrasel {

namespace {

// status, 3 bytes of alignment, words_in_source_file.
constexpr std::size_t kEntryHeadSize = 8;

bool IsPathDelimiter(char16_t c) {
    // Names from files made on other systems may use '\'.
    return c == u'/' || c == u'\\';
}

// The index of the last path delimiter of name, npos when it has none.
std::size_t LastDelimiter(UnicodeStringView name) {
    // i runs one ahead of the place it tests, so the unsigned counter stops at 0 without wrapping,
    // and an empty name skips the loop.
    for (std::size_t i = name.size(); i > 0; --i)
        if (IsPathDelimiter(name[i - 1]))
            return i - 1;
    return UnicodeStringView::npos;
}

// The folder of a name, with its trailing delimiter; empty when the name has none.
UnicodeString FolderOf(UnicodeStringView name) {
    const std::size_t cut = LastDelimiter(name);
    // The delimiter stays with the folder: "a/b.txt" gives "a/", and "b.txt" gives an empty
    // folder.
    return cut == UnicodeStringView::npos ? UnicodeString() : UnicodeString(name.substr(0, cut + 1));
}

bool FolderExists(UnicodeStringView folder) {
    std::error_code ec;
    // A name without a folder is relative, so the current directory is asked about. With the error
    // code passed in, a failed query answers false instead of throwing.
    return std::filesystem::is_directory(PathFromUnicode(folder.empty() ? UnicodeStringView(u".") : folder),
                                         ec);
}

// Where a text has to be for it to be in place: the file itself, or for an entry of a zip
// archive ("archive.zip/entry") the archive.
struct TTextPlace {
    UnicodeString folder;
    UnicodeString file;
};

// An archive name shorter than the whole name means that something follows it, so name is an entry
// inside. If the archive of "d/a.zip/x.txt" is "d/a.zip", the place is folder "d/" and file
// "d/a.zip"; any other name is its own place.
TTextPlace PlaceOf(UnicodeStringView name) {
    const UnicodeString archive = ZipFileFullFileName(name);
    if (!archive.empty() && archive.size() < name.size())
        return {FolderOf(archive), archive};
    return {FolderOf(name), UnicodeString(name)};
}

bool TextExists(const TTextPlace& place, UnicodeStringView name) {
    // The second question is asked just for an archive entry, whose place differs from its name.
    // Such an entry counts as present when its archive exists, without a look inside.
    return DriveAndFileExist(name) || (place.file != name && DriveAndFileExist(place.file));
}

UnicodeString OldShortName(TQBStream& Stream, uint16_t codepage) {
    // 8-bit text of the writing system's code page, which the stream does not name: valid UTF-8
    // is taken as UTF-8, anything else as the list's code page.
    const AnsiString bytes = ReadShortString(Stream);
    if (IsValidUTF8(bytes))
        return UTF8ToUnicode(bytes);
    // A list without a code page (0) falls back on 1252.
    return ConvertedToWideString(bytes, codepage ? codepage : 1252);
}

// Ordinal comparison of simple upper-cased copies: -1, 0 or 1.
int32_t CompareFileNamesWithoutCase(uint32_t lcid, UnicodeStringView a, UnicodeStringView b) {
    const int c = WinUpperCased(lcid, a).compare(WinUpperCased(lcid, b));
    // Any size of difference is brought down to its sign. Names that differ in case alone give 0
    // and count as equal.
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

// The cast is unchecked: it relies on the list holding no other class of entry.
TPhraselFilenameEntry* AsFilenameEntry(TQBBaseListObject* e) {
    return static_cast<TPhraselFilenameEntry*>(e);
}

} // namespace

// ---- TPhraselFilenameEntry ---------------------------------------------------------------------

TPhraselFilenameEntry::TPhraselFilenameEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TPhraselFilenameEntry::TPhraselFilenameEntry(TQBBaseDataClass* AParent, const TChosenFileDetailsFullRec& d)
    : TQBBaseListObject(AParent, false) {
    UnicodeString name = d.folder_name;
    // An empty folder gets no delimiter, since "/a.txt" would name a file in the root. A folder
    // that already ends in '/' or '\' keeps the one it has.
    if (!name.empty() && !IsPathDelimiter(name.back()))
        name += u'/';
    name += d.short_name;
    fData.base.full_filename = std::move(name);
    // The status is set without asking the disk; CheckFilesInPlace is what tests it.
    fData.base.status = TQBFilestatus::fs_exists;
    fData.base.words_in_source_file = -1;
    fData.other_data.SetTextualDateAndTime(d.textual_date());
    fData.other_data.Setversion(d.record_form());
    fData.other_data.SetKindOfFile(d.kind());
}

std::unique_ptr<TPhraselFilenameEntry>
TPhraselFilenameEntry::CreateCopy(TQBBaseDataClass* AParent, const TPhraselFilenameEntryRecPlus& e) {
    auto entry = std::make_unique<TPhraselFilenameEntry>(AParent, false);
    entry->fData = e;
    return entry;
}

void TPhraselFilenameEntry::InitData() {
    TQBBaseListObject::InitData();
    fData = TPhraselFilenameEntryRecPlus();
}

float TPhraselFilenameEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    // The arguments change places: the list's function takes the column first. An entry without a
    // list answers 0.
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0;
}

UnicodeString TPhraselFilenameEntry::GetAWordAsString(int32_t /*RowNum*/, int32_t /*ColNum*/,
                                                      bool /*use_Unicode*/) {
    return fData.base.full_filename;
}

void TPhraselFilenameEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t /*ColNum*/, UnicodeStringView Value,
                                             bool /*use_Unicode*/) {
    fData.base.full_filename = Value;
}

void TPhraselFilenameEntry::ReadFromStreamVersion(TQBStream& Stream, int32_t V) {
    // Everything is read into a local record and moved into fData as the last step, so an
    // exception on the way leaves the entry as it was.
    TPhraselFilenameEntryRecPlus read;
    uint8_t head[kEntryHeadSize];
    Stream.ReadBuffer(head, sizeof head);
    read.base.status = static_cast<TQBFilestatus>(head[0]);
    // Byte 0 holds the status and bytes 4 to 7 the word count, in the machine's own byte order;
    // bytes 1 to 3 are read and ignored.
    std::memcpy(&read.base.words_in_source_file, head + 4, 4);
    if (V <= kSourceFileShortNamesVersion)
        read.base.full_filename = OldShortName(Stream, Parent ? Parent->Codepage : 0);
    else
        read.base.full_filename = ReadAString(Stream);
    // Version 10 has the head and a short string, version 11 the head and a long string, version
    // 12 also the 112-byte record. For the older two, other_data keeps its initial value.
    if (V > kSourceFileNoAdditionalVersion)
        Stream.ReadBuffer(read.other_data.Bytes(), read.other_data.Size());
    fData = std::move(read);
}

bool TPhraselFilenameEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    try {
        // Without a parent the version is 0, which selects the oldest form.
        const int32_t V = Parent ? Parent->VersionBeingRead() : 0;
        ReadFromStreamVersion(Stream, V);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TPhraselFilenameEntry::WriteToStream(TQBStream& Stream) const {
    // Zeroing the head gives the three alignment bytes a fixed value in the stream.
    uint8_t head[kEntryHeadSize] = {};
    head[0] = static_cast<uint8_t>(fData.base.status);
    std::memcpy(head + 4, &fData.base.words_in_source_file, 4);
    Stream.WriteBuffer(head, sizeof head);
    WriteAString(Stream, fData.base.full_filename);
    Stream.WriteBuffer(fData.other_data.Bytes(), fData.other_data.Size());
}

bool TPhraselFilenameEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    try {
        WriteToStream(Stream);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- TPhraselFilenamelist ----------------------------------------------------------------------

TPhraselFilenamelist::TPhraselFilenamelist(TQBBaseListObjectClass TheEntriesClass, int32_t signature,
                                           bool in_unicode, uint16_t codepg, uint32_t anLCID,
                                           TListType AlistType)
    : TQBBaseList(std::move(TheEntriesClass), signature, in_unicode, codepg, anLCID, AlistType,
                  kSourceFileGridKind) {
    // Both functions hold a plain pointer to this list, so they are valid just as long as the list
    // itself. The entry passed in is one side of the comparison; the other is a base value stored
    // in the list beforehand.
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return CompareFileNamesWithoutCase(LCID(), AsFilenameEntry(e)->fData.base.full_filename,
                                           base_compare_pointer);
    };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(AsFilenameEntry(e)->fData.base.full_filename, at_start, at_end, is_number);
    };
    SetSortToFNameSort();
    AfterConstruction();
}

void TPhraselFilenamelist::SetSortToFNameSort() {
    // The entry is compared with base_compare_widestring, so SetBase has to be called with the
    // entry to compare against before this function gives a meaningful answer.
    SortSettings.mainsorts[0] = [this](TQBBaseListObject* e) {
        return CompareFileNamesWithoutCase(LCID(), AsFilenameEntry(e)->fData.base.full_filename,
                                           base_compare_widestring);
    };
    SetSortLevelsAvailable(0);
}

void TPhraselFilenamelist::EnsureAlphabeticalAscendingSort() {
    SetSortToFNameSort();
    SetSortAscends(0, true);
    SetMainSortAlphabetical(true);
}

TPhraselFilenameEntry* TPhraselFilenamelist::FilenameEntry(int32_t i) const {
    // As an unsigned number a negative index becomes huge (-1 is 4294967295), so one comparison
    // refuses both ends of the range.
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(Count()))
        return nullptr;
    return AsFilenameEntry(GetEntry(i));
}

TQBFilestatus TPhraselFilenamelist::GetFileStatus(int32_t index) {
    const TPhraselFilenameEntry* e = FilenameEntry(index);
    return e ? e->fData.base.status : TQBFilestatus::fs_unknown;
}

void TPhraselFilenamelist::SetFileStatus(int32_t index, TQBFilestatus status) {
    if (TPhraselFilenameEntry* e = FilenameEntry(index))
        e->fData.base.status = status;
}

// Refuses sorts of a list for its lifetime and then puts back what was there.
class TPhraselFilenamelist::THoldOrder {
public:
    // The earlier value is kept, not assumed false, so that guards can nest: if both guards of a
    // merge hold the same list, the inner one puts back true and the outer one the original value.
    explicit THoldOrder(TPhraselFilenamelist* list) : fList(list), fWas(list && list->fHoldOrder) {
        if (fList)
            fList->fHoldOrder = true;
    }
    ~THoldOrder() {
        if (fList)
            fList->fHoldOrder = fWas;
    }
    THoldOrder(const THoldOrder&) = delete;
    THoldOrder& operator=(const THoldOrder&) = delete;

private:
    TPhraselFilenamelist* fList;
    bool fWas;
};

bool TPhraselFilenamelist::DonePreMergeChecks(TQBBaseDataClass& Another) {
    // The base's checks without its sorts: both lists keep their order.
    THoldOrder mine(this);
    // A list of another class gives a null pointer here, and the guard then does nothing.
    THoldOrder theirs(dynamic_cast<TPhraselFilenamelist*>(&Another));
    return TQBBaseList::DonePreMergeChecks(Another);
}

int32_t TPhraselFilenamelist::DoAFilenameSearchAndReplace(UnicodeStringView search, UnicodeStringView replace,
                                                          bool within_path_only) {
    // An empty text would be found at place 0 of each name, and replace would be put in front of
    // it.
    if (search.empty())
        return 0;
    const UnicodeString sought = WinUpperCased(LCID(), search);
    int32_t changed = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        // The entry is fetched after the yield, during which the list may have become shorter.
        TPhraselFilenameEntry* e = FilenameEntry(i);
        if (!e)
            break;
        const UnicodeString& name = e->fData.base.full_filename;
        const std::size_t cut = LastDelimiter(name);
        // Here the folder goes without its last delimiter: "C:/Old/old.txt" splits into "C:/Old"
        // and "old.txt". Replacing "old" by "new" within the path finds place 3 and gives
        // "C:/new/old.txt".
        UnicodeString folder = cut == UnicodeString::npos ? UnicodeString() : name.substr(0, cut);
        UnicodeString file = cut == UnicodeString::npos ? name : name.substr(cut + 1);
        UnicodeString& part = within_path_only ? folder : file;
        // The simple upper-case mapping keeps the length, so a place in the copy is one in part.
        const std::size_t at = WinUpperCased(LCID(), part).find(sought);
        if (at == UnicodeString::npos)
            continue;
        part.replace(at, sought.size(), replace);
        // The parts are joined by '/', whichever delimiter stood between them; delimiters further
        // left stay as they were.
        e->fData.base.full_filename = folder.empty() ? file : folder + u'/' + file;
        ++changed;
    }
    if (changed > 0)
        SetModified(true);
    return changed;
}

void TPhraselFilenamelist::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) {
    // A held list refuses the sort silently, so callers get no sign that the order is unchanged.
    if (fHoldOrder || ListBusy())
        return;
    // The rows sort from the order shown now; the base sort moves the entries, which then go
    // back to their own places, leaving the order in fShownOrder.
    const int32_t n = Count();
    // own keeps the entry of each number and number leads back from an entry's address to it.
    // Together they let the sorted order be written down and then undone.
    std::vector<TQBEntryRef> own(static_cast<size_t>(n));
    std::unordered_map<const TQBBaseListObject*, int32_t> number;
    number.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        own[static_cast<size_t>(i)] = TQBEntryRef(GetEntry(i));
        number.emplace(GetEntry(i), i);
    }
    const std::vector<int32_t> shown_before = fShownOrder;
    // An order of another length does not fit the entries, so the sort then starts from the list's
    // own order.
    if (shown_before.size() == static_cast<size_t>(n))
        for (int32_t r = 0; r < n; ++r)
            PutEntry(r, own[static_cast<size_t>(shown_before[static_cast<size_t>(r)])]);
    // For entries named c, a, b the base sort leaves a, b, c, which are entries 1, 2, 0. That
    // becomes fShownOrder, and the entries go back to c, a, b.
    TQBBaseList::DoASort(ACol, start, finish, with_undo);
    std::vector<int32_t> shown;
    if (Count() == n) {
        shown.reserve(static_cast<size_t>(n));
        for (int32_t r = 0; r < n; ++r) {
            const auto found = number.find(GetEntry(r));
            // An entry that was not there before the sort has no number. Stopping leaves shown too
            // short, which leads to the second branch below.
            if (found == number.end())
                break;
            shown.push_back(found->second);
        }
    }
    if (shown.size() == static_cast<size_t>(n)) {
        // Entry i returns to index i, so the numbers by which lines name their texts still hold.
        for (int32_t i = 0; i < n; ++i)
            PutEntry(i, own[static_cast<size_t>(i)]);
    } else {
        // A yield of the sort let rows go: the ones left go back to the list's own order.
        std::unordered_set<const TQBBaseListObject*> left;
        for (int32_t r = 0; r < Count(); ++r)
            left.insert(GetEntry(r));
        int32_t r = 0;
        // Walking own in order keeps the survivors in their old sequence: if B has gone from A, B,
        // C and the sort left C, A, the rows become A, C.
        for (const TQBEntryRef& entry : own)
            if (r < Count() && left.count(entry.get()) > 0)
                PutEntry(r++, entry);
        // An empty order means that row r shows entry r again.
        shown.clear();
    }
    fShownOrder = std::move(shown);
    // The entries are in the run's order, not the sort's: word searches must not halve.
    SortSettings.sort_is_alph_ascending = false;
}

int32_t TPhraselFilenamelist::ConvertedForFrequency(int32_t i, grid_alternatives window_type) {
    // With the order 1, 2, 0, row 0 answers entry 1. The size is tested first, so that an order
    // which does not fit the list is not used as an index.
    if (fShownOrder.size() != static_cast<size_t>(Count()) || i < 0 || i >= Count())
        return TQBBaseList::ConvertedForFrequency(i, window_type);
    return fShownOrder[static_cast<size_t>(i)];
}

int32_t TPhraselFilenamelist::Add(TQBEntryRef AObject) {
    // The order is dropped here and in Remove rather than left to the size test, since one entry
    // added and one removed would bring back the old size with numbers that no longer fit.
    fShownOrder.clear();
    return TQBBaseList::Add(std::move(AObject));
}

void TPhraselFilenamelist::Remove(int32_t index) {
    fShownOrder.clear();
    TQBBaseList::Remove(index);
}

drawgrid_data_rec TPhraselFilenamelist::DrawgridDataRec(int32_t ACol, int32_t& ARow,
                                                        grid_alternatives aGridKind, bool textOnly) {
    // ARow is passed by reference, so the base may change it; the lookup below uses the value it
    // leaves.
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // Fixed cells, rows without an entry and a busy list keep the cell the base made.
    if (d.fixed_cell || !d.has_entry || ListBusy())
        return d;
    if (const TPhraselFilenameEntry* e = FilenameEntry(ConvertedForFrequency(ARow, aGridKind))) {
        const UnicodeString& name = e->fData.base.full_filename;
        d.text = name;
        // The disk is asked at each drawing instead of the stored status, so a text that has gone
        // since the last check shows as deleted.
        d.deleted = !TextExists(PlaceOf(name), name);
    }
    return d;
}

bool TPhraselFilenamelist::ReadFromStream(TQBStream& Stream) {
    bool result;
    {
        // The guard covers the base read alone: once the block ends, sorts requested by the user
        // work again.
        THoldOrder hold(this);
        result = TQBBaseList::ReadFromStream(Stream);
    }
    if (result) {
        SetSortToFNameSort();
        // A failed read skips the check, which leaves fTextFilesStillInPlace as it was.
        CheckFilesInPlace();
    }
    return result;
}

bool TPhraselFilenamelist::SaveToStream(TQBStream& Stream) {
    // The entries are written in the current form whatever version was read, so the version has to
    // be raised first: a list read as 10 is saved as 12. Left at 10, its names would be read back
    // as short strings.
    SetVersionNumber(std::max(VersionNumber(), kSourceFileListVersion));
    return TQBBaseList::SaveToStream(Stream);
}

void TPhraselFilenamelist::SetBase(TQBBaseListObject* P, TSortLevel /*SortStage*/) {
    base_compare_widestring = AsFilenameEntry(P)->fData.base.full_filename;
}

int32_t TPhraselFilenamelist::IndexOfAFilename(UnicodeStringView fname) const {
    // The answer is one more than the index the other methods take: a name at index 2 answers 3.
    // Names that differ in case do not match here, though the sort treats them as equal.
    for (int32_t i = 0; i < Count(); ++i)
        if (FilenameEntry(i)->fData.base.full_filename == fname)
            return i + 1;
    return -1;
}

TPhraselFilenameEntryRecPlus TPhraselFilenamelist::GetFilenameEntryRecPlus(int32_t i) const {
    const TPhraselFilenameEntry* e = FilenameEntry(i);
    return e ? e->fData : TPhraselFilenameEntryRecPlus();
}

TPhraselFilenameEntryRecPlus GetFilenameEntryRecPlus(const TPhraselFilenamelist& list, int32_t i) {
    return list.GetFilenameEntryRecPlus(i);
}

int32_t TPhraselFilenamelist::GetWordsInSourceFile(int32_t i) const {
    const TPhraselFilenameEntry* e = FilenameEntry(i);
    // An entry whose text has not been read may also hold -1, so the answer alone does not tell it
    // from an index outside the list.
    return e ? e->fData.base.words_in_source_file : -1;
}

void TPhraselFilenamelist::SetWordsInSourceFile(int32_t i, int32_t words) {
    if (TPhraselFilenameEntry* e = FilenameEntry(i))
        e->fData.base.words_in_source_file = words;
}

void TPhraselFilenamelist::CheckFilesInPlace() {
    // The answer starts as "none found" and one text in place is enough to change it. An empty
    // list therefore ends as kTriFalse, not as unchecked.
    fTextFilesStillInPlace = kTriFalse;
    // A folder found missing is remembered, so the disk is asked about it once however many texts
    // it held.
    std::set<UnicodeString> missing_folders;
    for (int32_t i = 0; i < Count(); ++i) {
        ShowProgressPercent(PercentOf(i, Count()));
        MyYieldProcess();
        TPhraselFilenameEntry* e = FilenameEntry(i);
        if (!e)
            break;
        const UnicodeString& name = e->fData.base.full_filename;
        const TTextPlace place = PlaceOf(name);
        // Moved is the default, which covers a folder already known to be missing, one found
        // missing now and a text gone from an existing folder.
        TQBFilestatus status = TQBFilestatus::fs_moved;
        if (missing_folders.count(place.folder) == 0) {
            if (!FolderExists(place.folder)) {
                missing_folders.insert(place.folder);
            } else if (TextExists(place, name)) {
                status = TQBFilestatus::fs_exists;
                fTextFilesStillInPlace = kTriTrue;
            }
        }
        e->fData.base.status = status;
    }
    ShowProgressPercent(0);
    SetNewChoiceOfTextFiles(kToolConcordance, true);
}

} // namespace phrasel
