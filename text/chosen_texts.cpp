/*
 * Holds a set of chosen texts as a list of file records, a table of folder names, notes and
 * running totals, and moves it to and from disk. Texts come from folder walks, zip archives,
 * single names, plain lists or another set, and each text added one by one goes through
 * AddedAFile, which files it under a folder index and adds its size to the total. A folder lookup
 * and a lazily rebuilt size index mirror the lists, so code that moves or removes records must
 * call SizeIndexChanged. Long loops share the Processing_Files flag, which StopCollecting clears,
 * and several of them compare the file count again after yielding. A set is saved as a binary form
 * or as a plain UTF-16 list, and a read from the binary form replaces the old contents only when
 * the whole form has proved readable.
 */
#include "text/chosen_texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>

#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/dates.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "platform/zipfile.h"
#include "text/tag_lists.h"

namespace phrasel {

namespace {

const TUnitQuitLogger kQuitLogger(u"chosenfilesBaseU, ");

// The chosen-texts file is the controller's form, whichever tool writes it.
constexpr TToolType kChosenTextsTool = 4;
// The smallest stored file: 64 raw bytes, an empty name (Int32) and an empty jump list (Int32).
constexpr int64_t kSmallestStoredFile = static_cast<int64_t>(kChosenFileRawSize) + 8;
// The place of the jump-to list in the raw bytes; written as zero.
constexpr size_t kJumpsSlotOffset = 60;
// The most of a plain list or of a text to convert that is read.
constexpr int64_t kLargestText = INT32_MAX;
// Suggested names are cut to this many characters.
constexpr size_t kSuggestedNameChars = 60;

// A regular file's size and time of last change from one look at it (a folder of many texts
// is collected in one look a text): the file name within the open folder, else the full name.
// False for anything else, or when it can't be looked at.
bool RegularFileSizeAndTime(int folder, const UnicodeString& name, const UnicodeString& full, int64_t& size,
                            TDateTime& when) {
    // A folder descriptor of -1 selects the full name. Both calls follow symbolic links, so a
    // linked file gives the size and time of the file it points to.
    struct stat info {};
    const int looked = folder >= 0 ? ::fstatat(folder, PathFromUnicode(name).c_str(), &info, 0)
                                   : ::stat(PathFromUnicode(full).c_str(), &info);
    if (full.empty() || looked != 0 || !S_ISREG(info.st_mode))
        return false;
    size = static_cast<int64_t>(info.st_size);
    // The nanoseconds are added separately because from_time_t carries whole seconds only, and
    // CheckDuplicates compares these times exactly.
    const auto point = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                       std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    when = DateTimeFromTimePoint(point);
    return true;
}

TChosenTextsPrintHook& PrintHook() {
    // A static inside the function is made on first use, so another file's start-up code may set
    // the hook whatever the order of initialisation.
    static TChosenTextsPrintHook hook;
    return hook;
}

std::string ChosenTextsSignatureText() {
    // The same text goes into the header on saving and is compared on reading, so a file written
    // under another signature number is refused.
    return "QUILLBENCH_CHOSEN_TEXTS_(" + std::to_string(CurrentSignature(kChosenTextsTool)) + ")";
}

// The stem of a tool's chosen-texts file in the temporary folder.
UnicodeString ToolFileStem(TToolType tool) {
    // The stem keeps the hand-over files of different tools apart: tool 4 uses "controller", while
    // a tool without a name of its own, say 7, uses "tool7".
    switch (tool) {
    case 1:
        return u"concordance";
    case 4:
        return u"controller";
    default: {
        std::string digits = std::to_string(tool);
        return u"tool" + UnicodeString(digits.begin(), digits.end());
    }
    }
}

bool SameAsciiCaseless(UnicodeStringView a, UnicodeStringView b) {
    if (a.size() != b.size())
        return false;
    // Only A to Z are folded, by adding 32, so the result doesn't depend on the locale; accented
    // letters must match exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// From the last '.' of a short name; empty when it has none.
UnicodeStringView ExtensionOf(UnicodeStringView short_name) {
    // The dot belongs to the result, so "a.b.txt" gives ".txt" with length 4. The length test in
    // AddedAFile counts on this.
    size_t dot = short_name.rfind(u'.');
    return dot == UnicodeStringView::npos ? UnicodeStringView() : short_name.substr(dot);
}

bool HoldsLineBreak(UnicodeStringView text) {
    return text.find_first_of(u"\r\n") != UnicodeStringView::npos;
}

UnicodeString ErrnoText(int system_error) {
    return UTF8ToUnicode(std::strerror(system_error));
}

// The folder and short name of a full name, the folder without its trailing '/'.
void SplitFullName(UnicodeStringView full, UnicodeString& folder, UnicodeString& short_name) {
    // The folder of "/a.txt" comes out empty, and FullFilename puts the "/" back when it joins the
    // two parts. A name with no slash also gives an empty folder.
    size_t slash = full.rfind(u'/');
    if (slash == UnicodeStringView::npos) {
        folder.clear();
        short_name = UnicodeString(full);
    } else {
        folder = UnicodeString(full.substr(0, slash));
        short_name = UnicodeString(full.substr(slash + 1));
    }
}

// A relative name is taken from the current folder; ".." parts are left alone, since folding
// them away could name another file when a folder on the way is a link.
UnicodeString AbsoluteName(UnicodeStringView name) {
    if (!name.empty() && name.front() == u'/')
        return UnicodeString(name);
    // When the current folder can't be found the name is handed back as it was given, without an
    // error.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(PathFromUnicode(name), ec);
    return ec ? UnicodeString(name) : UnicodeFromPath(p);
}

bool IsSymbolicLink(UnicodeStringView name) {
    struct stat info {};
    return ::lstat(PathFromUnicode(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The number (0-based) of the archive entry a record names: its stored number when that entry
// still has the wanted name, else the entry of that name; -1 when there is none.
int64_t LocateZipEntry(const TZipFile& zip, int32_t entry_number, UnicodeStringView within) {
    // Records count entries from 1 and the archive from 0, so a stored 3 is tried at place 2. If a
    // rebuilt archive now has that name at place 5, the search by name returns 5. A stored 0 gives
    // -1 here and goes straight to the search.
    int64_t stored = static_cast<int64_t>(entry_number) - 1;
    if (stored >= 0 && stored < zip.EntryCount() && zip.EntryName(stored) == within)
        return stored;
    return zip.FindEntry(within);
}

// Keeps the last archive opened, so that a loop over many entries of one archive opens it once.
class TZipCache {
public:
    // The cache owns the archive it returns, and the pointer is good only until a call with
    // another name. A failed opening gives null and isn't remembered, so the next request for the
    // same name tries again.
    TZipFile* Open(const UnicodeString& archive) {
        if (fZip && fName == archive)
            return fZip.get();
        fZip = std::make_unique<TZipFile>();
        fName = archive;
        if (!fZip->Open(archive, TZipFile::TOpenMode::zomRead))
            fZip.reset();
        return fZip.get();
    }

private:
    UnicodeString fName;
    std::unique_ptr<TZipFile> fZip;
};

} // namespace

// Writes the bytes to a side file ending in ".original", once. A regular file already there counts
// as success and is left untouched, so a second conversion can't replace the first original with
// converted text.
bool KeepOriginalOnce(const UnicodeString& name, std::string_view bytes, UnicodeString* error) {
    UnicodeString backup = name + u".original";
    std::filesystem::path path = PathFromUnicode(backup);
    struct stat source {};
    // The copy takes the permission bits of the source, so it is created no more widely readable
    // than the text itself; if the source can't be looked at, only the owner gets access.
    mode_t mode = ::stat(PathFromUnicode(name).c_str(), &source) == 0 ? (source.st_mode & 0777) : 0600;
    // O_EXCL makes the existence test and the creation one step: of two callers only one creates
    // the file, and a link already at that name isn't followed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        // errno is saved at once because the lstat below may overwrite it before the message is
        // built.
        int system_error = errno;
        struct stat existing {};
        if (system_error == EEXIST && ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            return true;
        SetError(error, Format(_QBCannotWriteToXBecause,
                               {backup, system_error == EEXIST ? UnicodeString(_QBNotARegularFile)
                                                               : ErrnoText(system_error)}));
        return false;
    }
    size_t done = 0;
    int problem = 0;
    // write may take only part of the bytes, so the loop goes on from what is done. An interrupted
    // call is repeated, and a result of 0 is turned into EIO, since errno says nothing then and
    // the loop would never end.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            problem = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The bytes are forced to disk before success is reported, because the caller goes on to
    // overwrite the text they came from.
    if (problem == 0 && ::fsync(fd) != 0)
        problem = errno;
    // A failing close can report a late write error, so it counts as well, but it doesn't hide an
    // earlier problem.
    if (::close(fd) != 0 && problem == 0)
        problem = errno;
    // A partial copy must not stay behind: the next call would find a regular file there and take
    // it for a complete original.
    if (problem != 0) {
        ::unlink(path.c_str());
        SetError(error, Format(_QBCannotWriteToXBecause, {backup, ErrnoText(problem)}));
        return false;
    }
    return true;
}

namespace {

// Stores a list as a count of UTF-16 units followed by the text, each line ended by CR LF. The
// lines "ab" and "c" give a count of 7: two and one letters plus two units for each ending.
void WriteLines(TQBStream& stream, const TQBStringList<>& lines) {
    UnicodeString text;
    for (int32_t i = 0; i < lines.Count(); ++i) {
        text += lines[i];
        text += u"\r\n";
    }
    // The limit is half of INT32_MAX because each unit takes two bytes, so the length in bytes
    // also stays within an Int32.
    if (text.size() > static_cast<size_t>(INT32_MAX / 2))
        stream.Fail("the list of names is too long for its form");
    stream.WriteInt32(static_cast<int32_t>(text.size()));
    stream.WriteBuffer(text.data(), text.size() * sizeof(char16_t));
}

// The stored number counts UTF-16 units in the wide form but bytes in the narrow one, which is
// decoded with the system code page. Zero or less means an empty list.
void ReadLines(TQBStream& stream, bool wide, TQBStringList<>& lines) {
    int32_t n = stream.ReadInt32();
    if (n <= 0)
        return;
    UnicodeString text;
    if (wide) {
        // The count is checked against the stream before the string is resized, so a corrupt
        // number is caught before it turns into a huge allocation.
        stream.CheckCountFits(n, 2, "list of names");
        text.resize(static_cast<size_t>(n));
        stream.ReadBuffer(text.data(), text.size() * sizeof(char16_t));
    } else {
        text = ConvertedToWideString(stream.ReadBytes(n), SystemDefaultCodePage());
    }
    for (UnicodeString& line : SplitTextLines(text))
        lines.Add(std::move(line));
}

} // namespace

// Hands back the hook that was set before, so a caller can restore it later.
TChosenTextsPrintHook SetChosenTextsPrintHook(TChosenTextsPrintHook hook) {
    return std::exchange(PrintHook(), std::move(hook));
}

// ---- Construction ------------------------------------------------------------------------------------

TSharedChosenFilesClass::TSharedChosenFilesClass(bool ARestrictTo3LetterExtensions,
                                                 TChosenFilesErrorEvent AOnError, TToolType ATool)
    : OnError(std::move(AOnError)), RestrictTo3LetterExtensions(ARestrictTo3LetterExtensions),
      fFiles(std::make_unique<TChosenFilesList>()), fNotes(std::make_unique<TChosenNotesList>()),
      fFolders(std::make_unique<TChosenFoldersList>()), fExtraStats(std::make_unique<TExtraStats>()),
      fTool(ATool) {}

TSharedChosenFilesClass::~TSharedChosenFilesClass() = default;

// Empties the set. The folder lookup goes with the folder table because it holds positions in that
// table; entries left over would give later texts a wrong folder.
void TSharedChosenFilesClass::ClearThem() {
    fNotes->Clear();
    fFiles->Clear();
    fFolders->Clear();
    fFolderLookup.clear();
    SizeIndexChanged();
    // The totals describe the files, so they go with them.
    fExtraStats->data.Settotal_bytes(0);
    fExtraStats->data.Setzips_added(0);
}

// The common bounds check: any index outside the list gives null, which lets the public getters
// and setters below accept a bad index without harm.
TChosenFile_BaseRec* TSharedChosenFilesClass::FileAt(int32_t index) const {
    if (index < 0 || index >= fFiles->Count())
        return nullptr;
    return &fFiles->Items(index).data;
}

// Takes negative amounts too; the deleting methods pass the size with its sign turned.
void TSharedChosenFilesClass::AddToTotal(int64_t bytes) {
    fExtraStats->data.Settotal_bytes(fExtraStats->data.total_bytes() + bytes);
}

// emplace keeps the first entry, so if a loaded table holds one folder name twice, the lookup
// leads to the earlier place.
void TSharedChosenFilesClass::RebuildFolderLookup() {
    fFolderLookup.clear();
    for (int32_t i = 0; i < fFolders->Count(); ++i)
        fFolderLookup.emplace((*fFolders)[i], i);
}

// Groups the list positions by file size, so FileIndex compares names only among texts of equal
// size. It is const because the index is a cache, rebuilt when a search finds it invalid.
void TSharedChosenFilesClass::RebuildSizeIndex() const {
    fSizeIndex.clear();
    for (int32_t i = 0; i < fFiles->Count(); ++i)
        fSizeIndex[fFiles->Items(i).data.file_size()].push_back(i);
    fSizeIndexValid = true;
}

void TSharedChosenFilesClass::ReportPercent(int64_t done, int64_t out_of) const {
    if (OnFilesPercent)
        OnFilesPercent(PercentOf(done, out_of));
}

// ---- Adding ------------------------------------------------------------------------------------------

bool TSharedChosenFilesClass::AddedAFile(const TChosenFile_BaseRec& D, UnicodeStringView aPath) {
    MyYieldProcess();
    // Works on a copy, since the encrypted flag and the folder index may change before the record
    // is stored.
    TChosenFile_BaseRec rec = D;
    UnicodeStringView ext = ExtensionOf(rec.short_name);
    // The length includes the dot, so ".txt" with 4 passes untested while ".text" with 5 is looked
    // at. With the restriction on, only the encrypted form and ".html" are let through among the
    // longer ones.
    if (ext.size() > 4) {
        if (ext == u".QBpreparsed")
            return false; // a pre-parsed cache of another text
        bool encrypted = SameAsciiCaseless(ext, u".QBencrypted");
        if (RestrictTo3LetterExtensions && !encrypted && !SameAsciiCaseless(ext, u".html"))
            return false;
        rec.Setencrypted(encrypted);
    }
    // Callers may pass -1, or an index from another set, and the folder is then found or added by
    // its path. This comes after the refusals above, so a refused text adds no folder here.
    if (rec.folder_index() < 0 || rec.folder_index() >= fFolders->Count())
        rec.Setfolder_index(GetFolderInfo(aPath).index);
    // The size is read now because the record is moved away on the next line.
    int64_t size = rec.file_size();
    int32_t index = fFiles->Add(std::make_unique<TChosenFileHolder>(std::move(rec)));
    AddToTotal(size);
    // A valid index is extended instead of thrown away, which spares a full rebuild for each text
    // when many are added with AddIfNotInAlready. An invalid one is left for the next search to
    // build.
    if (fSizeIndexValid)
        fSizeIndex[size].push_back(index);
    return true;
}

// A text counts as present when size, folder path and short name all match exactly. Neither the
// date nor the zip entry number is compared.
bool TSharedChosenFilesClass::AddIfNotInAlready(const TChosenFile_BaseRec& D, UnicodeStringView aPath) {
    if (FileIndex(D.file_size(), aPath, D.short_name) >= 0)
        return false;
    return AddedAFile(D, aPath);
}

// Adds one file by name. Empty files and those whose size or time can't be read are refused, and
// so is a text already in the list.
bool TSharedChosenFilesClass::ToolAddAFile(UnicodeStringView LongFilename) {
    UnicodeString full = AbsoluteName(LongFilename);
    int64_t size = FileSize(full);
    if (size <= 0)
        return false;
    TDateTime when = 0;
    if (!FileModificationDateTime(full, when))
        return false;
    TChosenFile_BaseRec rec;
    UnicodeString folder;
    SplitFullName(full, folder, rec.short_name);
    // The -1 leaves it to AddedAFile to find or create the folder, which happens only once the
    // text is known to be new.
    rec.Setfolder_index(-1);
    rec.Setlast_write_time(when);
    rec.Settextual_date(DateTimeToJulianAddingConst(when));
    rec.Setfile_size(size);
    rec.Setwords(-1);
    return AddIfNotInAlready(rec, folder);
}

// One object is passed by reference through the whole recursion, so the settings are shared and
// the count adds up over sub-folders and archives.
struct TSharedChosenFilesClass::TWalk {
    UnicodeString mask;
    bool sub_folders = false;
    bool within_zips = false;
    int32_t added = 0;
};

// Collects a folder and returns how many texts were added. That count is taken during the walk, so
// copies that CheckDuplicates removes afterwards are still in it.
int32_t TSharedChosenFilesClass::AddedFolderContents(UnicodeStringView aPath, UnicodeStringView AMask,
                                                     bool WithSubDirs, bool WithinZips) {
    check_duplicates_needed = false;
    // Must be set before the walk, because WalkFolder returns at once when the flag is off.
    Processing_Files = true;
    TWalk walk;
    walk.mask = UnicodeString(AMask);
    walk.sub_folders = WithSubDirs;
    walk.within_zips = WithinZips;
    UnicodeString folder(aPath);
    // Trailing slashes are cut so that "/t/" and "/t" share one entry in the folder table. The
    // root "/" becomes an empty string, which WalkFolder turns back into "/" when it opens the
    // folder.
    while (!folder.empty() && folder.back() == u'/')
        folder.pop_back();
    WalkFolder(walk, folder);
    Processing_Files = false;
    // WalkFolder adds texts without looking each one up. Comparing the whole list once at the end
    // is enough, and it is needed only if a walked folder was in the table before.
    if (check_duplicates_needed)
        CheckDuplicates();
    return walk.added;
}

// Takes the files of a folder first, then its sub-folders, both in locale order. Once
// Processing_Files is cleared, every level of the recursion returns without adding more.
void TSharedChosenFilesClass::WalkFolder(TWalk& walk, const UnicodeString& folder) {
    if (!Processing_Files)
        return;
    MyYieldProcess();
    TChosenDirRec info = GetFolderInfo(folder);
    tempfolderPos = info.index;
    // A folder already known may have its texts in the list from an earlier walk, so this one
    // could add them a second time.
    if (!info.brand_new)
        check_duplicates_needed = true;
    if (OnFolder)
        OnFolder(folder);

    // The names are gathered before any text is added, because a directory gives its entries in no
    // fixed order and the list should come out sorted.
    std::vector<UnicodeString> files, folders;
    std::error_code ec;
    std::filesystem::directory_iterator it(PathFromUnicode(folder.empty() ? UnicodeStringView(u"/") : folder),
                                           std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        UnicodeString name = UnicodeFromPath(it->path().filename());
        // Each entry has its own error code: failing to look at one entry must not end the loop,
        // which stops on ec.
        std::error_code status_ec;
        // The link test has to come first, since is_directory follows links and would take a
        // linked folder for a real one.
        if (it->is_symlink(status_ec)) {
            // A linked file is taken; a linked folder is not entered (it could lead in a circle).
            if (it->is_regular_file(status_ec))
                files.push_back(std::move(name));
        } else if (it->is_directory(status_ec)) {
            folders.push_back(std::move(name));
        } else if (it->is_regular_file(status_ec)) {
            files.push_back(std::move(name));
        }
    }
    // Names that the locale treats as equal are ordered by their code units, so two different
    // names have a fixed order whatever the directory gave.
    auto by_locale = [](const UnicodeString& a, const UnicodeString& b) {
        int32_t c = CompareByLocale(a, b, 0, true);
        return c != 0 ? c < 0 : a < b;
    };
    std::sort(files.begin(), files.end(), by_locale);
    std::sort(folders.begin(), folders.end(), by_locale);

    // The folder held open while its files are looked at, so that each look walks one name.
    const int folder_fd = files.empty() ? -1
                                        : ::open(PathFromUnicode(folder.empty() ? UnicodeStringView(u"/") : folder).c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Closes the descriptor on every way out, including the return taken when collecting is
    // stopped. If the folder couldn't be opened the value is -1 and the files are looked at by
    // full name.
    struct TFolderCloser {
        int fd;
        ~TFolderCloser() {
            if (fd >= 0)
                ::close(fd);
        }
    } const closer{folder_fd};

    for (const UnicodeString& name : files) {
        if (!Processing_Files)
            return;
        MyYieldProcess();
        UnicodeString full = folder + u"/" + name;
        // Archives are tried before the mask, so a mask such as *.txt still reaches the texts
        // inside them. A file that only bears the name ".zip" falls through and is handled like
        // any other file.
        if (walk.within_zips && SameAsciiCaseless(ExtensionOf(name), u".zip") && IsAZipFile(full)) {
            WalkArchive(walk, full);
            // WalkArchive moved this position to folders inside the archive, so it is set back for
            // the files that follow.
            tempfolderPos = info.index;
            continue;
        }
        if (!FileNameMatchesMask(name, walk.mask))
            continue;
        int64_t size = 0;
        TDateTime when = 0;
        if (!RegularFileSizeAndTime(folder_fd, name, full, size, when))
            continue;
        TChosenFile_BaseRec rec;
        rec.Setfolder_index(info.index);
        rec.short_name = name;
        rec.Setlast_write_time(when);
        rec.Setfile_size(size);
        rec.Settextual_date(DateTimeToJulianAddingConst(when));
        rec.Setwords(-1);
        // Only texts that AddedAFile accepts are counted; it may refuse one for its extension.
        if (AddedAFile(rec, folder))
            ++walk.added;
    }
    if (walk.sub_folders)
        for (const UnicodeString& name : folders)
            WalkFolder(walk, folder + u"/" + name);
}

// Adds the entries of an archive as if it were a folder. The mask is matched against the last part
// of an entry's name, and an archive that can't be opened is passed over.
void TSharedChosenFilesClass::WalkArchive(TWalk& walk, const UnicodeString& archive) {
    TZipFile zip;
    if (!zip.Open(archive, TZipFile::TOpenMode::zomRead))
        return;
    TDateTime when = 0;
    // Every entry gets the time of the archive itself, not one of its own.
    FileModificationDateTime(archive, when);
    int64_t entries = zip.EntryCount();
    bool any = false;
    // The bound keeps i + 1 within the Int32 of the record: the highest i is INT32_MAX - 1, stored
    // as INT32_MAX.
    for (int64_t i = 0; i < entries && i < INT32_MAX; ++i) {
        // Leaves the loop instead of returning, so an archive that has already given some texts is
        // still counted below.
        if (!Processing_Files)
            break;
        MyYieldProcess();
        if (OnZipRead)
            OnZipRead(archive, i + 1, entries);
        UnicodeString name = zip.EntryName(i);
        // Folder entries, and names that would lead outside the archive's place, are not texts.
        if (name.empty() || name.back() == u'/' || !IsSafeZipEntryName(name))
            continue;
        UnicodeString within_folder, short_name;
        SplitFullName(name, within_folder, short_name);
        if (!FileNameMatchesMask(short_name, walk.mask))
            continue;
        int64_t size = zip.EntrySize(i);
        if (size < 0)
            continue;
        // The archive's name serves as a folder: entry "x/y.txt" of "/t/a.zip" gets the folder
        // "/t/a.zip/x" and the short name "y.txt". FullFilename then gives "/t/a.zip/x/y.txt",
        // from which the archive and the inner name are split again later.
        UnicodeString folder = within_folder.empty() ? archive : archive + u"/" + within_folder;
        TChosenDirRec info = GetFolderInfo(folder);
        tempfolderPos = info.index;
        TChosenFile_BaseRec rec;
        rec.Setfolder_index(info.index);
        // Numbered from 1, so that 0 can mean a plain file; other methods test for a value above
        // 0.
        rec.Setzip_entry(static_cast<int32_t>(i + 1));
        rec.short_name = short_name;
        rec.Setlast_write_time(when);
        rec.Setfile_size(size);
        rec.Settextual_date(DateTimeToJulianAddingConst(when));
        rec.Setwords(-1);
        if (AddedAFile(rec, folder)) {
            ++walk.added;
            any = true;
        }
    }
    if (any)
        fExtraStats->data.Setzips_added(fExtraStats->data.zips_added() + 1);
}

void TSharedChosenFilesClass::CopyFrom(const TSharedChosenFilesClass& Another) {
    // The count is taken before anything is added, so copying a set from itself would still come
    // to an end.
    const int32_t n = Another.FileCount();
    for (int32_t i = 0; i < n; ++i) {
        TChosenFile_BaseRec rec = Another.GetFileRec(i);
        rec.jumps.Clear();
        // Folder indexes belong to the other set's table and mean nothing here, so each text is
        // filed again by its folder name. The jump lists are not taken along.
        rec.Setfolder_index(-1);
        AddedAFile(rec, Another.FolderName(i));
    }
}

// ---- Finding and reading -----------------------------------------------------------------------------

int32_t TSharedChosenFilesClass::FileIndex(int64_t ASize, UnicodeStringView aPath,
                                           UnicodeStringView AShortname) const {
    // Two rounds are enough: if the first meets an index entry that no longer fits its record, the
    // index is rebuilt and the search runs once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!fSizeIndexValid)
            RebuildSizeIndex();
        auto found = fSizeIndex.find(ASize);
        if (found == fSizeIndex.end())
            return -1;
        bool stale = false;
        for (int32_t index : found->second) {
            const TChosenFile_BaseRec* rec = FileAt(index);
            // Sizes can change through a record without the index being told. An entry that is out
            // of range or has another size shows this, and the whole index is then given up
            // instead of being patched.
            if (!rec || rec->file_size() != ASize) {
                stale = true; // a record changed behind the index
                break;
            }
            if (rec->short_name == AShortname && FolderName(index) == aPath)
                return index;
        }
        if (!stale)
            return -1;
        SizeIndexChanged();
    }
    return -1;
}

int32_t TSharedChosenFilesClass::FolderIndex(UnicodeStringView aPath) const {
    auto found = fFolderLookup.find(UnicodeString(aPath));
    return found == fFolderLookup.end() ? -1 : found->second;
}

// Finds a folder or adds it, keeping table and lookup in step. The comparison is exact, so callers
// must spell a path alike each time; brand_new tells WalkFolder whether copies are possible.
TChosenDirRec TSharedChosenFilesClass::GetFolderInfo(UnicodeStringView adir) {
    TChosenDirRec info;
    info.index = FolderIndex(adir);
    if (info.index < 0) {
        info.index = fFolders->Add(UnicodeString(adir));
        fFolderLookup.emplace(UnicodeString(adir), info.index);
        info.brand_new = true;
    }
    return info;
}

// Besides returning the record, this sets two members that say whether the text begins or ends a
// run of texts from one folder. They describe the last valid index asked for.
TChosenFileDetailsFullRec TSharedChosenFilesClass::GetFullFileDetails(int32_t index) {
    TChosenFileDetailsFullRec details;
    const TChosenFile_BaseRec* rec = FileAt(index);
    if (!rec) {
        if (OnError)
            OnError();
        return details;
    }
    static_cast<TChosenFile_BaseRec&>(details) = *rec;
    details.folder_name = FolderName(index);
    // Only the neighbours in the list are compared. With folder indexes 0, 0, 1 the first text
    // starts a folder, the second finishes it, and the third does both.
    starting_a_folder = index == 0 || FileAt(index - 1)->folder_index() != rec->folder_index();
    finishing_a_folder = index == FileCount() - 1 || FileAt(index + 1)->folder_index() != rec->folder_index();
    return details;
}

UnicodeString TSharedChosenFilesClass::FullFilename(int32_t index) const {
    const TChosenFile_BaseRec* rec = FileAt(index);
    if (!rec)
        return {};
    return FolderName(index) + u"/" + rec->short_name;
}

// An index outside the folder table gives an empty name, the same answer as for a bad file index.
UnicodeString TSharedChosenFilesClass::FolderName(int32_t index) const {
    const TChosenFile_BaseRec* rec = FileAt(index);
    if (!rec || rec->folder_index() < 0 || rec->folder_index() >= fFolders->Count())
        return {};
    return (*fFolders)[rec->folder_index()];
}

double TSharedChosenFilesClass::FileTextualDate(int32_t index) const {
    const TChosenFile_BaseRec* rec = FileAt(index);
    return rec ? rec->textual_date() : 0;
}

TChosenFile_BaseRec TSharedChosenFilesClass::GetFileRec(int32_t index) const {
    const TChosenFile_BaseRec* rec = FileAt(index);
    return rec ? *rec : TChosenFile_BaseRec();
}

UnicodeString TSharedChosenFilesClass::SuggestedFilename() const {
    // For a single text only the last extension is cut: "report.final.txt" gives "report.final".
    if (FileCount() == 1) {
        const UnicodeString& name = FileAt(0)->short_name;
        size_t dot = name.rfind(u'.');
        return dot == UnicodeString::npos ? name : name.substr(0, dot);
    }
    // The names of the chosen folders, not their paths (the result names a file); a folder inside
    // another chosen one (a sub-folder walked with it) is covered by that one's name.
    UnicodeString joined;
    for (int32_t i = 0; i < fFolders->Count(); ++i) {
        const UnicodeString folder = IncludeTrailingPathDelimiter((*fFolders)[i]);
        bool covered = false;
        for (int32_t j = 0; j < fFolders->Count() && !covered; ++j) {
            const UnicodeString other = IncludeTrailingPathDelimiter((*fFolders)[j]);
            // The trailing delimiter on both sides keeps "/a/novel" from covering "/a/novels".
            // With "/a/novels", "/a/novels/old" and "/a/press" the middle one is covered, and the
            // joined names are "novels,press".
            covered = !other.empty() && other.size() < folder.size() && folder.compare(0, other.size(), other) == 0;
        }
        if (covered || folder.empty())
            continue;
        UnicodeString name = ExtractFileName(UnicodeStringView(folder).substr(0, folder.size() - 1));
        if (name.empty())
            name = folder;
        if (!joined.empty())
            joined += u",";
        joined += name;
    }
    // The cut can fall just after a comma, so separators left at the end are removed afterwards.
    joined = UnicodeString(CutToCodeUnits(joined, kSuggestedNameChars));
    while (!joined.empty() && (joined.back() == u'/' || joined.back() == u','))
        joined.pop_back();
    return Format(_QBTheseFiles, {joined});
}

// Copies one zip entry into a fresh temporary folder and returns the copy's name. For a plain file
// or a bad index the result is empty and no error is set.
UnicodeString TSharedChosenFilesClass::TempFilewithZipOpened(int32_t index, UnicodeString* error) const {
    const TChosenFile_BaseRec* rec = FileAt(index);
    if (!rec || rec->zip_entry() <= 0)
        return {};
    UnicodeString full = FullFilename(index);
    UnicodeString archive = ZipFileFullFileName(full);
    UnicodeString within = ZipFileWantedFileNameWithin(full);
    TZipFile zip;
    if (!zip.Open(archive, TZipFile::TOpenMode::zomRead, error))
        return {};
    // The archive may have changed since it was collected, so the entry is located by number and
    // name together and not by the stored number alone.
    int64_t entry = LocateZipEntry(zip, rec->zip_entry(), within);
    if (entry < 0) {
        SetError(error, Format(_QBZipEntryNotFound, {within, archive}));
        return {};
    }
    UnicodeString temp = TempFolder(error);
    if (temp.empty())
        return {};
    // A folder of its own for every copy, so that entries of the same name never meet.
    std::string pattern = PathFromUnicode(temp + u"zip_opened_XXXXXX").native();
    // mkdtemp writes the name it made over the X characters, so the pattern must be a writable
    // string and from here on holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        SetError(error, Format(_QBCannotWriteToXBecause, {temp, ErrnoText(errno)}));
        return {};
    }
    UnicodeString folder = UnicodeFromPath(std::filesystem::path(pattern));
    int64_t size = zip.EntrySize(entry);
    UnicodeString written;
    // The extraction limit is the size the archive declares, or the default maximum where that is
    // lower. A negative size skips the extraction, which is why that case sets its own message
    // below.
    if (size < 0 ||
        !zip.ExtractEntryToFolder(entry, folder, &written, error, std::min(size, kDefaultMaxZipEntrySize))) {
        if (size < 0)
            SetError(error, Format(_QBZipEntryNotFound, {within, archive}));
        // The new folder is removed on failure, with whatever part of the entry was written, so no
        // half copy remains.
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(pattern), ec);
        return {};
    }
    return written;
}

// ---- Per-file results --------------------------------------------------------------------------------

void TSharedChosenFilesClass::SetFileHits(int32_t index, int32_t value) {
    // Like the three setters after it, this ignores an index outside the list. None of them
    // changes the file size, so the size index stays valid.
    if (TChosenFile_BaseRec* rec = FileAt(index))
        rec->Sethits(value);
}

void TSharedChosenFilesClass::SetFileKind(int32_t index, TFileContentsSet value) {
    if (TChosenFile_BaseRec* rec = FileAt(index))
        rec->Setkind(value);
}

void TSharedChosenFilesClass::SetFileWanted(int32_t index, uint8_t value) {
    if (TChosenFile_BaseRec* rec = FileAt(index))
        rec->Setwanted(value);
}

void TSharedChosenFilesClass::SetFileWords(int32_t index, int32_t value) {
    if (TChosenFile_BaseRec* rec = FileAt(index))
        rec->Setwords(value);
}

// ---- Maintenance -------------------------------------------------------------------------------------

void TSharedChosenFilesClass::Delete(int32_t index) {
    const TChosenFile_BaseRec* rec = FileAt(index);
    if (!rec)
        return;
    // The size is taken off the total first, because the record is gone after the deletion.
    AddToTotal(-rec->file_size());
    fFiles->Delete(index);
    SizeIndexChanged();
}

// Removes all marked records in one pass, keeping the order of the others. Deleting them singly
// would shift the positions that the remaining marks refer to.
void TSharedChosenFilesClass::DeleteMarked(const std::vector<bool>& drop) {
    // Marks made for a list of another length no longer fit, so nothing is deleted then. With
    // nothing marked the size index also stays as it is.
    if (static_cast<int32_t>(drop.size()) != fFiles->Count() ||
        std::find(drop.begin(), drop.end(), true) == drop.end())
        return;
    std::vector<std::unique_ptr<TChosenFileHolder>> items = fFiles->TakeAll();
    fFiles->Reserve(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        if (drop[i])
            AddToTotal(-items[i]->data.file_size());
        else
            fFiles->Add(std::move(items[i]));
    }
    SizeIndexChanged();
}

// Here copies must agree in size, time, zip entry number, folder index and short name.
// RemoveDuplicates is looser and leaves out the time and the entry number.
void TSharedChosenFilesClass::CheckDuplicates() {
    const int32_t n = FileCount();
    if (n < 2)
        return;
    // The whole key of a file, so that copies meet whatever the order of the list.
    using TKey = std::tuple<int64_t, double, int32_t, int32_t, const UnicodeString*>;
    std::vector<TKey> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const TChosenFile_BaseRec& d = fFiles->Items(i).data;
        keys.emplace_back(d.file_size(), d.last_write_time(), d.zip_entry(), d.folder_index(), &d.short_name);
    }
    // Sizes and times are compared before names because they are cheap and differ for most pairs,
    // so the string comparison is seldom reached.
    auto less = [&](int32_t a, int32_t b) {
        const TKey& x = keys[static_cast<size_t>(a)];
        const TKey& y = keys[static_cast<size_t>(b)];
        if (std::get<0>(x) != std::get<0>(y))
            return std::get<0>(x) < std::get<0>(y);
        if (std::get<1>(x) != std::get<1>(y))
            return std::get<1>(x) < std::get<1>(y);
        if (std::get<2>(x) != std::get<2>(y))
            return std::get<2>(x) < std::get<2>(y);
        if (std::get<3>(x) != std::get<3>(y))
            return std::get<3>(x) < std::get<3>(y);
        int32_t c = CrudeStringComparison(*std::get<4>(x), *std::get<4>(y));
        return c != 0 ? c < 0 : a < b; // copies stay in list order: the first one is kept
    };
    auto same = [&](int32_t a, int32_t b) {
        const TKey& x = keys[static_cast<size_t>(a)];
        const TKey& y = keys[static_cast<size_t>(b)];
        return std::get<0>(x) == std::get<0>(y) && std::get<1>(x) == std::get<1>(y) &&
               std::get<2>(x) == std::get<2>(y) && std::get<3>(x) == std::get<3>(y) &&
               *std::get<4>(x) == *std::get<4>(y);
    };
    // Positions are sorted, not the records, so the list keeps its own order whatever the outcome.
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    uint32_t compares = 0;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        detail::YieldDuringSort(compares);
        return less(a, b);
    });
    // Each marked position is the later one of an equal neighbouring pair. If positions 2, 5 and 9
    // hold the same text they stand side by side after sorting, 5 and 9 are marked and 2 stays.
    std::vector<bool> drop(static_cast<size_t>(n), false);
    for (size_t i = 1; i < order.size(); ++i)
        if (same(order[i - 1], order[i]))
            drop[static_cast<size_t>(order[i])] = true;
    DeleteMarked(drop);
}

// Drops texts that repeat an earlier one's size, folder and short name, then sorts the list again.
// If the count changes during a yield, it gives up with the list neither cleaned nor sorted.
void TSharedChosenFilesClass::RemoveDuplicates() {
    const int32_t n = FileCount();
    std::vector<bool> drop(static_cast<size_t>(n), false);
    std::unordered_map<int64_t, std::vector<int32_t>> by_size;
    for (int32_t i = 0; i < n; ++i) {
        MyYieldProcess();
        if (n != FileCount())
            return;
        const TChosenFile_BaseRec& d = fFiles->Items(i).data;
        // Holds only texts that are being kept, so every later copy is compared with the first one
        // and not with other copies.
        std::vector<int32_t>& earlier = by_size[d.file_size()];
        for (int32_t j : earlier) {
            const TChosenFile_BaseRec& e = fFiles->Items(j).data;
            if (e.folder_index() == d.folder_index() && e.short_name == d.short_name) {
                drop[static_cast<size_t>(i)] = true;
                break;
            }
        }
        if (!drop[static_cast<size_t>(i)])
            earlier.push_back(i);
    }
    DeleteMarked(drop);
    SetMainSort(chosen_tamanho);
    DoASort(true);
}

// Removes texts that can no longer be found, and returns how many are left. When it is stopped
// early, those already found missing are still removed and the unchecked ones stay.
int32_t TSharedChosenFilesClass::CheckFilesExist() {
    Processing_Files = true;
    const int32_t n = FileCount();
    std::vector<bool> drop(static_cast<size_t>(n), false);
    TZipCache zips;
    for (int32_t i = 0; i < n && Processing_Files; ++i) {
        MyYieldProcess();
        if (n != FileCount())
            break;
        ReportPercent(i, n);
        TChosenFile_BaseRec& rec = fFiles->Items(i).data;
        UnicodeString full = FullFilename(i);
        if (rec.zip_entry() <= 0) {
            drop[static_cast<size_t>(i)] = !DriveAndFileExist(full);
            continue;
        }
        UnicodeString archive = ZipFileFullFileName(full);
        TZipFile* zip = DriveAndFileExist(archive) ? zips.Open(archive) : nullptr;
        int64_t entry = zip ? LocateZipEntry(*zip, rec.zip_entry(), ZipFileWantedFileNameWithin(full)) : -1;
        // The upper bound leaves room for the + 1 in the stored number. A missing archive also
        // ends here, because entry is then -1.
        if (entry < 0 || entry >= INT32_MAX)
            drop[static_cast<size_t>(i)] = true;
        else
            rec.Setzip_entry(static_cast<int32_t>(entry + 1)); // the archive may have been renumbered
    }
    // The marks are positions, so they are used only while the list still has the length they were
    // made for.
    if (n == FileCount())
        DeleteMarked(drop);
    Processing_Files = false;
    return FileCount();
}

// Records the kind of every text and reports whether kinds differ and whether UTF-8 occurs.
// ConvertUTF8sToUnicode works from these recorded kinds, so this normally runs before it.
void TSharedChosenFilesClass::CheckForUnicode(bool thorough, bool& mixed_formats, bool& someUTF8) {
    mixed_formats = false;
    someUTF8 = false;
    Processing_Files = true;
    const int32_t n = FileCount();
    TZipCache zips;
    TFileContentsSet previous = 0;
    bool stopped = false;
    for (int32_t i = 0; i < n; ++i) {
        if (!Processing_Files || n != FileCount()) {
            stopped = true;
            break;
        }
        MyYieldProcess();
        ReportPercent(i, n);
        TChosenFile_BaseRec& rec = fFiles->Items(i).data;
        UnicodeString full = FullFilename(i);
        // Stays 0 when a zip entry can't be found. That 0 is recorded and compared like any other
        // kind, so such a text beside a readable one sets mixed_formats.
        TFileContentsSet kind = 0;
        if (rec.zip_entry() > 0) {
            TZipFile* zip = zips.Open(ZipFileFullFileName(full));
            int64_t entry =
                zip ? LocateZipEntry(*zip, rec.zip_entry(), ZipFileWantedFileNameWithin(full)) : -1;
            if (entry >= 0)
                kind = FileContentsOfZipEntry(*zip, entry, thorough);
        } else {
            kind = FileContentsOfFile(full, thorough);
        }
        rec.Setkind(kind);
        // Comparing neighbours is enough: if all neighbouring kinds are equal, the whole list has
        // one kind.
        if (i > 0 && kind != previous)
            mixed_formats = true;
        if (kind & kContentsUTF8)
            someUTF8 = true;
        previous = kind;
    }
    // Inside the loop the last report is for n - 1 out of n, for example 3 out of 4, so the full
    // 100 is sent here, and only if every text was looked at.
    if (!stopped && OnFilesPercent)
        OnFilesPercent(100);
    Processing_Files = false;
}

// Rewrites plain files as UTF-16 with a byte order mark and returns how many were changed. A text
// that can't be read, backed up or written is passed over and the loop goes on, so an error may be
// set although others were converted.
int32_t TSharedChosenFilesClass::ConvertUTF8sToUnicode(UnicodeString* error) {
    Processing_Files = true;
    const int32_t n = FileCount();
    int32_t converted = 0;
    for (int32_t i = 0; i < n && Processing_Files; ++i) {
        if (n != FileCount())
            break;
        TChosenFile_BaseRec* rec = FileAt(i);
        // Only files whose recorded kind is exactly 8-bit or UTF-8 qualify. Entries inside
        // archives are left alone, and a converted file is marked as UTF-16 below, so another run
        // skips it.
        if (rec->zip_entry() > 0 || (rec->kind() != kContents8Bit && rec->kind() != kContentsUTF8))
            continue;
        MyYieldProcess();
        ReportPercent(i, n);
        if (n != FileCount())
            break;
        // The pointer is fetched again because the list may have been rebuilt during the yield or
        // the progress callback.
        rec = FileAt(i);
        UnicodeString full = FullFilename(i);
        std::string bytes;
        if (!ReadWholeFile(full, bytes, error, kLargestText))
            continue;
        UnicodeString text = DecodeTextFileBytes(bytes, SystemDefaultCodePage());
        // The original has to be safely on disk before the text is overwritten; if it can't be
        // kept, the file isn't touched.
        if (!KeepOriginalOnce(full, bytes, error))
            continue;
        std::string wide = EncodeUTF16LEWithBOM(text);
        if (!WriteFileAtomically(full, wide, error))
            continue;
        rec->Setkind(kContentsUTF16);
        // Adds only the difference, and must do so before the record's size changes. Ten ASCII
        // bytes become 2 for the mark plus 20, so the record goes from 10 to 22 and the total
        // grows by 12.
        AddToTotal(static_cast<int64_t>(wide.size()) - rec->file_size());
        rec->Setfile_size(static_cast<int64_t>(wide.size()));
        TDateTime when = 0;
        if (FileModificationDateTime(full, when))
            rec->Setlast_write_time(when);
        // The record now has another size than the one it is indexed under.
        SizeIndexChanged();
        ++converted;
    }
    Processing_Files = false;
    return converted;
}

// Only clears the flag. The running loop notices it when it next tests the flag, so the item in
// hand is still finished.
void TSharedChosenFilesClass::StopCollecting() {
    Processing_Files = false;
}

// Sorts by the current main key, with the second key deciding between equals. The argument sets
// the direction of the main key only; the second is always ascending here.
void TSharedChosenFilesClass::DoASort(bool main_sort_ascending) {
    Sorting = true;
    SortsAscending = {main_sort_ascending, true, true};
    SortsWanted = {true, true, false};
    if (FileCount() < 2) {
        Sorting = false;
        return;
    }
    if (CurrentSort[0] == chosen_randomico) {
        // Two 32-bit draws are joined into one 64-bit seed, one of them shifted into the upper
        // half.
        fFiles->Shuffle((static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}());
        MyYieldProcess();
        Has_Sorted = true;
    } else {
        // The second key is dropped when it equals the first, as it could decide nothing, and when
        // it is the random one, which gives no order to compare by.
        int32_t second =
            SortsWanted[1] && CurrentSort[1] != chosen_randomico && CurrentSort[1] != CurrentSort[0]
                ? static_cast<int32_t>(CurrentSort[1])
                : T3SortCore::kNoSortKey;
        fFiles->SetSortKeys(CurrentSort[0], second);
        fFiles->SetAscending(0, SortsAscending[0]);
        fFiles->SetAscending(1, SortsAscending[1]);
        Has_Sorted = fFiles->Sort();
    }
    // The size index holds list positions, and these have just moved.
    SizeIndexChanged();
    Sorting = false;
}

void TSharedChosenFilesClass::SortTheJumps() {
    fFiles->SortTheJumps();
}

// ---- The chosen-texts file form ------------------------------------------------------------------

void TSharedChosenFilesClass::TakeOver(std::unique_ptr<TChosenFilesList> files,
                                       std::unique_ptr<TChosenFoldersList> folders,
                                       std::unique_ptr<TChosenNotesList> notes,
                                       const TFileInfoExtraStatsRec& stats) {
    // Replaces all parts together, since the records point into the folder table by index. The
    // lookup and the size index describe the old lists and are renewed afterwards.
    fFiles = std::move(files);
    fFolders = std::move(folders);
    fNotes = std::move(notes);
    fExtraStats->data = stats;
    RebuildFolderLookup();
    SizeIndexChanged();
}

// Reads header, statistics, file records, folder names and notes, in the order SaveToStream writes
// them. Everything goes into local lists first, so a damaged stream leaves the present set
// unchanged.
bool TSharedChosenFilesClass::ReadFromStream(TQBStream& Stream, UnicodeString* error) {
    UnicodeString shown = Stream.Name().empty() ? UnicodeString(_QBTexts) : Stream.Name();
    try {
        TCheckSignature header;
        if (!header.ReadFromStream(Stream) || !header.Matches(kChosenTextsTool, ChosenTextsSignatureText())) {
            SetError(error, Format(_QBInvalidFileForTool, {shown, _QBTexts}));
            return false;
        }
        TFileInfoExtraStatsRec stats;
        Stream.ReadBuffer(stats.Bytes(), kFileInfoExtraStatsSize);

        auto files = std::make_unique<TChosenFilesList>();
        int32_t count = Stream.ReadInt32();
        // The check comes before Reserve, so a corrupt count can't ask for memory that the stream
        // could never fill.
        Stream.CheckCountFits(count, kSmallestStoredFile, "chosen texts");
        files->Reserve(count);
        for (int32_t i = 0; i < count; ++i) {
            MyYieldProcess();
            auto holder = std::make_unique<TChosenFileHolder>();
            TChosenFile_BaseRec& rec = holder->data;
            Stream.ReadBuffer(rec.Bytes(), kChosenFileRawSize);
            // Stored as -(index) - 1; older files may hold the index itself.
            int64_t stored = rec.folder_index();
            // A stored -4 gives 3 and a stored -1 gives 0. The sum is done in 64 bits because
            // turning the sign of the lowest Int32 would overflow; that value becomes INT32_MAX.
            // No result is negative, so the later check needs an upper bound only.
            rec.Setfolder_index(static_cast<int32_t>(stored < 0 ? -stored - 1 : stored));
            rec.Set<int32_t>(kJumpsSlotOffset, 0);
            rec.short_name = ReadAString(Stream);
            if (!rec.jumps.ReadFromStream(Stream))
                Stream.Fail("the jump-to list of a chosen text is cut short or corrupt");
            files->Add(std::move(holder));
        }
        auto folders = std::make_unique<TChosenFoldersList>();
        // A record form of 0 marks folder names stored as bytes in the system code page; otherwise
        // they are UTF-16. The notes are read as UTF-16 in both cases.
        ReadLines(Stream, stats.record_form() != 0, *folders);
        auto notes = std::make_unique<TChosenNotesList>();
        ReadLines(Stream, true, *notes);
        // This can't be checked while the records are read, because the folder table comes after
        // them in the stream.
        for (int32_t i = 0; i < files->Count(); ++i)
            if (files->Items(i).data.folder_index() >= folders->Count())
                Stream.Fail("a chosen text names a folder that the file does not hold");

        TakeOver(std::move(files), std::move(folders), std::move(notes), stats);
        fCheck = header;
        version = header.cell_height();
        return true;
    } catch (const std::exception& e) {
        SetError(error, Format(_QBCantReadFileBecause, {shown, UTF8ToUnicode(e.what())}));
        return false;
    }
}

bool TSharedChosenFilesClass::SaveToStream(TQBStream& Stream, UnicodeString* error) const {
    UnicodeString shown = Stream.Name().empty() ? UnicodeString(_QBTexts) : Stream.Name();
    // The names are stored one per line: a name that holds a line break can't be stored.
    for (const TQBStringList<>* lines : {static_cast<const TQBStringList<>*>(fFolders.get()),
                                         static_cast<const TQBStringList<>*>(fNotes.get())})
        for (int32_t i = 0; i < lines->Count(); ++i)
            if (HoldsLineBreak((*lines)[i])) {
                SetError(error, Format(_QBCannotWriteToXBecause, {shown, _QBInvalidCharacter}));
                return false;
            }
    try {
        TCheckSignature header;
        // In this file the header's two Int32 values are the set's version and 0.
        header.Fill(kChosenTextsTool, ChosenTextsSignatureText(), version, 0);
        header.WriteToStream(Stream);
        TFileInfoExtraStatsRec stats = fExtraStats->data;
        // The form number is raised to the current one but never lowered, so a set read with a
        // higher number keeps it.
        stats.Setrecord_form(std::max(stats.record_form(), kChosenFileRecordForm));
        Stream.WriteBuffer(stats.Bytes(), kFileInfoExtraStatsSize);
        Stream.WriteInt32(fFiles->Count());
        for (int32_t i = 0; i < fFiles->Count(); ++i) {
            const TChosenFile_BaseRec& d = fFiles->Items(i).data;
            // Only the fixed part is copied, and the changes below are made in that copy, so this
            // const method leaves the set itself alone.
            TFixedRecord<kChosenFileRawSize> raw = d;
            int64_t folder =
                d.folder_index() < 0 ? -static_cast<int64_t>(d.folder_index()) : d.folder_index();
            // The index is stored as its negative less one, so 0 becomes -1 and 3 becomes -4,
            // which ReadFromStream turns back. A negative value thereby tells this form from a
            // plain index.
            raw.Set<int32_t>(0, static_cast<int32_t>(-std::min<int64_t>(folder, INT32_MAX - 1) - 1));
            raw.Set<int32_t>(36, std::max(d.record_form(), kChosenFileRecordForm));
            raw.Set<int32_t>(kJumpsSlotOffset, 0);
            Stream.WriteBuffer(raw.Bytes(), kChosenFileRawSize);
            WriteAString(Stream, d.short_name);
            if (!d.jumps.SaveToStream(Stream))
                Stream.Fail("the jump-to list of a chosen text could not be written");
        }
        WriteLines(Stream, *fFolders);
        WriteLines(Stream, *fNotes);
        return true;
    } catch (const std::exception& e) {
        SetError(error, Format(_QBCannotWriteToXBecause, {shown, UTF8ToUnicode(e.what())}));
        return false;
    }
}

// ---- TQBFileDetails ----------------------------------------------------------------------------------

TQBFileDetails::TQBFileDetails(bool ARestrictTo3LetterExtensions, TToolType ATool,
                               TChosenFilesErrorEvent AOnError)
    : TSharedChosenFilesClass(ARestrictTo3LetterExtensions, std::move(AOnError), ATool) {}

// Chooses the plain-list reader by a ".txt" ending in either case, and the binary form for all
// other names. The set is cleared first, so after a failure the former texts are gone.
TVLFileReadMode TQBFileDetails::ReadChosenFromFile(UnicodeStringView AFilename, UnicodeString* error) {
    ClearThem();
    if (AFilename.size() >= 4 && SameAsciiCaseless(AFilename.substr(AFilename.size() - 4), u".txt"))
        return ReadChosenFromPlainTextFile(AFilename, error);
    if (!DriveAndFileExist(AFilename)) {
        SetError(error, Format(_QBCouldnTFindFileS, {AFilename}));
        return tvl_failed;
    }
    try {
        TQBFileStream stream(AFilename, TQBFileMode::fmOpenRead);
        return ReadFromStream(stream, error) ? tvl_dat : tvl_failed;
    } catch (const EStreamError& e) {
        SetError(error, UTF8ToUnicode(e.what()));
        return tvl_failed;
    }
}

// Reads one file name a line, with an optional date after a TAB. Blank lines and names that aren't
// found are skipped silently, and the read fails only if the list holds no text at the end.
TVLFileReadMode TQBFileDetails::ReadChosenFromPlainTextFile(UnicodeStringView AFilename,
                                                            UnicodeString* error) {
    std::string bytes;
    if (!ReadWholeFile(AFilename, bytes, error, kLargestText))
        return tvl_failed;
    UnicodeString text = DecodeTextFileBytes(bytes, SystemDefaultCodePage());
    for (const UnicodeString& line : SplitTextLines(text)) {
        MyYieldProcess();
        UnicodeString entry = TrimmedText(line);
        if (entry.empty())
            continue;
        UnicodeString file, date_text;
        // The whole line is tried as a name first, so a file whose name contains a TAB is still
        // found. Only then is the line split at its first TAB.
        if (DriveAndFileExist(entry)) {
            file = entry;
        } else {
            size_t tab = entry.find(u'\t');
            if (tab == UnicodeString::npos || !DriveAndFileExist(UnicodeStringView(entry).substr(0, tab)))
                continue;
            file = entry.substr(0, tab);
            date_text = TrimmedText(UnicodeStringView(entry).substr(tab + 1));
        }
        file = AbsoluteName(file);
        TDateTime when = 0;
        FileModificationDateTime(file, when);
        double julian = 0;
        // A missing or unreadable date falls back to the file's own time, so a bad date doesn't
        // cost the text its place.
        if (date_text.empty() || !JulianFromDateText(date_text, julian))
            julian = DateTimeToJulianAddingConst(when);
        TChosenFile_BaseRec rec;
        UnicodeString folder;
        SplitFullName(file, folder, rec.short_name);
        // Only looks the folder up; for an unknown one this is -1, and AddedAFile creates it if
        // the text is accepted. A text refused for its extension thus leaves no empty folder
        // behind.
        rec.Setfolder_index(FolderIndex(folder));
        rec.Setlast_write_time(when);
        rec.Settextual_date(julian);
        rec.Setfile_size(FileSize(file));
        rec.Setwords(-1);
        AddIfNotInAlready(rec, folder);
    }
    Notes().Add(Format(_QBNManyTextFilesLoadedFrom, {FileCount(), AFilename}));
    if (FileCount() > 0)
        return tvl_txt;
    SetError(error, Format(_QBInvalidFileForTool, {AFilename, _QBTexts}));
    return tvl_failed;
}

// The whole form is built in memory before the file is written, so a set that can't be stored
// never touches an existing file.
bool TQBFileDetails::SaveAllChosenToFile(UnicodeStringView AFilename, UnicodeString* error) const {
    std::string bytes;
    return BytesOfSet(AFilename, bytes, error) && WriteFileAtomically(AFilename, bytes, error);
}

bool TQBFileDetails::BytesOfSet(UnicodeStringView AFilename, std::string& bytes, UnicodeString* error) const {
    TQBMemoryStream stream;
    UnicodeString problem;
    if (!SaveToStream(stream, &problem)) {
        // The memory stream isn't given the file's name, so the message from SaveToStream is
        // wrapped in one that names the real target.
        SetError(error, Format(_QBCannotWriteToXBecause, {AFilename, problem}));
        return false;
    }
    bytes = stream.TakeBytes();
    return true;
}

// Writes the form that ReadChosenFromPlainTextFile reads, as UTF-16 with a byte order mark. One
// name with a line break refuses the whole list, as it would read back as two entries.
bool TQBFileDetails::WriteAllChosenToFileAsPlainText(UnicodeStringView AFilename,
                                                     UnicodeString* error) const {
    UnicodeString text;
    for (int32_t i = 0; i < FileCount(); ++i) {
        UnicodeString full = FullFilename(i);
        if (HoldsLineBreak(full)) {
            SetError(error, Format(_QBCannotWriteToXBecause, {AFilename, _QBInvalidCharacter}));
            return false;
        }
        text += full;
        const TChosenFile_BaseRec& d = Files()[i].data;
        // A date that is not the file's own (one given in a plain list) travels after a TAB.
        if (d.textual_date() != 0 && d.textual_date() != DateTimeToJulianAddingConst(d.last_write_time())) {
            text += u"\t";
            text += JulianToStringRemovingConst(0, d.textual_date());
        }
        text += u"\r\n";
    }
    return WriteFileAtomically(AFilename, EncodeUTF16LEWithBOM(text), error);
}

// Each tool has one fixed name, so a later save by the same tool replaces the former file. Empty
// when there is no temporary folder.
UnicodeString TQBFileDetails::TempFilename() const {
    UnicodeString folder = TempFolder();
    if (folder.empty())
        return {};
    return folder + ToolFileStem(Tool()) + u".dat";
}

bool TQBFileDetails::SavedToTempFile(UnicodeString* error) const {
    UnicodeString folder = TempFolder(error);
    if (folder.empty())
        return false;
    UnicodeString name = folder + ToolFileStem(Tool()) + u".dat";
    // Like every hand-over file: never written through a symbolic link.
    std::string bytes;
    return BytesOfSet(name, bytes, error) && WriteFileInTempFolder(name, bytes, error);
}

// The ending ".dat" leads to the binary reader, so tvl_dat is the only successful result here.
bool TQBFileDetails::LoadedChosenFromTempFile(UnicodeString* error) {
    UnicodeString folder = TempFolder(error);
    if (folder.empty())
        return false;
    UnicodeString name = folder + ToolFileStem(Tool()) + u".dat";
    // Tested before ReadChosenFromFile clears the set, so refusing a link leaves the present texts
    // in place.
    if (IsSymbolicLink(name)) {
        SetError(error, Format(_QBCantReadFileBecause, {name, _QBFolderIsALink}));
        return false;
    }
    return ReadChosenFromFile(name, error) == tvl_dat;
}

bool TQBFileDetails::Print(const TChosenTextsPrintFont& AFont, TToolType ATool) const {
    const TChosenTextsPrintHook& hook = PrintHook();
    // Without a hook nothing is printed and the result is false.
    return hook ? hook(*this, AFont, ATool) : false;
}

// Turns one record into display strings; a bad index gives a row with its default values.
TChosenTextsPrintRow TQBFileDetails::PrintRow(int32_t index) const {
    TChosenTextsPrintRow row;
    const TChosenFile_BaseRec* rec = FileAt(index);
    if (!rec)
        return row;
    row.full_name = FullFilename(index);
    row.size = SizeAsString(rec->file_size());
    row.words = WordsAsString(rec->words());
    row.kind = KindAsString(rec->kind());
    row.date = FormatJulianDateAsString(rec->textual_date());
    row.wanted = WantedAsString(rec->wanted());
    return row;
}

UnicodeString TQBFileDetails::SizeAsString(int64_t size) {
    return Format(u"%.0n", {size});
}

UnicodeString TQBFileDetails::WordsAsString(int32_t words) {
    // Covers both the -1 of a text not counted yet and a count of 0.
    return words <= 0 ? UnicodeString(u"??") : Format(u"%.0n", {words});
}

UnicodeString TQBFileDetails::WantedAsString(uint8_t wanted) {
    switch (wanted) {
    case fwt_ok:
        return UnicodeString(_QBOK);
    case fwt_not_found:
        return u"not found";
    // Any value other than the two named ones is shown as undecided, so a new state needs a case
    // of its own here.
    default:
        return u"??";
    }
}

UnicodeString TQBFileDetails::FormatJulianDateAsString(double julian) {
    return JulianToStringRemovingConst(0, julian);
}

} // namespace phrasel
