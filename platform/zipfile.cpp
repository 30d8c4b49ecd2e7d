/*
 * Splits names of the form archive plus entry, and reads, changes and saves zip archives through
 * libzip. TZipFile owns the libzip handle: Open sets it, Close or Discard ends it, and additions,
 * deletions and comments made in between reach the disk in Close. TZipEntryReader borrows that
 * handle to unpack one entry in pieces, so the archive must stay open until the reader is done.
 * ReadEntry runs such a reader to its end, and ExtractEntryToFolder writes what ReadEntry delivers
 * to a path built by SafeExtractionPath.
 */
#include "platform/zipfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

// The backslash counts too, so that a ".." in "a\..\b" is seen as a part of its own and not as the
// middle of a longer name.
bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// Folds ASCII letters alone, which is all the comparison with ".zip" needs, and does not depend on
// the locale.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EndsWithZip(UnicodeStringView text) {
    static constexpr UnicodeStringView kZip = u".zip";
    // Without this check the unsigned subtraction below would wrap around for a text shorter than
    // four characters.
    if (text.size() < kZip.size())
        return false;
    for (size_t k = 0; k < kZip.size(); ++k)
        if (Lower(text[text.size() - kZip.size() + k]) != kZip[k])
            return false;
    return true;
}

// Lengths of the leading parts of full_name that end in ".zip" and are followed by '/'.
std::vector<size_t> ArchiveCandidates(UnicodeStringView full_name) {
    // The lengths come out in ascending order, which makes the outermost archive the first
    // candidate: "/a/x.zip/b.zip/c" gives 8 and 14.
    std::vector<size_t> out;
    for (size_t i = 0; i < full_name.size(); ++i)
        if (full_name[i] == u'/' && EndsWithZip(full_name.substr(0, i)))
            out.push_back(i);
    return out;
}

UnicodeString LibzipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message belongs to the error object, so it is converted before zip_error_fini releases
    // it.
    UnicodeString text = UTF8ToUnicode(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

UnicodeString LibzipErrorText(zip_error_t* error) {
    return error ? UTF8ToUnicode(zip_error_strerror(error)) : UnicodeString(_QBUnknownError);
}

UnicodeString SystemErrorText(int system_error) {
    return UTF8ToUnicode(std::error_code(system_error, std::generic_category()).message());
}

// Splits an entry name into its parts; false when it is not safe.
bool EntryParts(UnicodeStringView entry_name, std::vector<UnicodeString>& parts) {
    parts.clear();
    if (entry_name.empty() || IsSeparator(entry_name[0]))
        return false;
    // The test looks at the second character alone, so "a:b" is refused as well as "C:\x".
    if (entry_name.size() >= 2 && entry_name[1] == u':')
        return false; // a drive letter
    // A NUL would end the name early once it is passed on as a C string, so the name used would
    // differ from the name checked.
    if (entry_name.find(u'\0') != UnicodeStringView::npos)
        return false;
    size_t start = 0;
    // The bound includes the size itself: after a trailing separator one last, empty part is
    // looked at and dropped. "docs/" has size 5, so start 5 still gives a valid empty substr, and
    // start 6 ends the loop.
    while (start <= entry_name.size()) {
        size_t end = start;
        while (end < entry_name.size() && !IsSeparator(entry_name[end]))
            ++end;
        UnicodeStringView part = entry_name.substr(start, end - start);
        if (part == u"..")
            return false;
        // "a//./b\c.txt" leaves the parts "a", "b" and "c.txt".
        if (!part.empty() && part != u".")
            parts.emplace_back(part);
        start = end + 1;
    }
    // A name such as "." or "./" passes the checks above but leaves no part to name a file with,
    // so it is refused here.
    return !parts.empty();
}

} // namespace

UnicodeString ZipFileFullFileName(UnicodeStringView full_name) {
    std::vector<size_t> candidates = ArchiveCandidates(full_name);
    // Asking the disk settles which ".zip" is the archive when a folder's name ends that way too:
    // for "/a/x.zip/b.zip/c" the 8-character part is tried before the 14-character one.
    for (size_t length : candidates) {
        UnicodeStringView archive = full_name.substr(0, length);
        if (DriveAndFileExist(archive))
            return UnicodeString(archive);
    }
    // Nothing was found on disk, but the name still has the form of an entry name, so callers get
    // an archive name they can report as missing.
    if (!candidates.empty())
        return UnicodeString(full_name.substr(0, candidates.front()));
    // Reached only when no earlier part qualifies: "/a/x.zip/b.zip" has already been answered with
    // "/a/x.zip", which leaves "b.zip" as the entry.
    if (EndsWithZip(full_name))
        return UnicodeString(full_name);
    return {};
}

UnicodeString ZipFileWantedFileNameWithin(UnicodeStringView full_name) {
    UnicodeString archive = ZipFileFullFileName(full_name);
    // A name that is itself the archive has the same length as the answer and therefore no entry
    // part; the test also keeps the substr below in range.
    if (archive.empty() || archive.size() >= full_name.size())
        return {};
    // The extra 1 skips the '/': for "/c/n.zip/a.txt" the archive has 8 characters and the entry
    // starts at 9.
    return UnicodeString(full_name.substr(archive.size() + 1));
}

bool IsSafeZipEntryName(UnicodeStringView entry_name) {
    std::vector<UnicodeString> parts;
    return EntryParts(entry_name, parts);
}

bool SafeExtractionPath(UnicodeStringView folder, UnicodeStringView entry_name, UnicodeString& path) {
    std::vector<UnicodeString> parts;
    if (!EntryParts(entry_name, parts))
        return false;
    // The path is built in a local, so the caller's path changes only on success. "/out" and
    // "a\b.txt" give "/out/a/b.txt"; a folder that already ends in '/' gets no second one.
    UnicodeString out(folder);
    for (const UnicodeString& part : parts) {
        if (!out.empty() && out.back() != u'/')
            out.push_back(u'/');
        out += part;
    }
    path = std::move(out);
    return true;
}

bool IsAZipFile(UnicodeStringView name) {
    // Without blocking: a FIFO in a text's place must not hang the program.
    int fd = ::open(PathFromUnicode(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The type is asked of the open descriptor and not of the name, so it describes the very file
    // the bytes are read from.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    unsigned char head[4] = {};
    // A file shorter than four bytes gives a short read and is no archive. Nothing beyond these
    // bytes is looked at, so true does not promise that the archive can be opened.
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A local file header, or the end record of an archive with no entries.
    return n == 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

TZipFile::~TZipFile() {
    Discard();
}

// zip_discard frees the handle without writing. Clearing the pointer makes a second call harmless,
// which Open and the destructor rely on; fFileName stays.
void TZipFile::Discard() {
    if (fArchive)
        zip_discard(fArchive);
    fArchive = nullptr;
}

bool TZipFile::CheckOpen(UnicodeString* error) const {
    if (fArchive)
        return true;
    SetError(error, UnicodeString(_QBZipFileNotOpen));
    return false;
}

// A closed archive is reported as not open before the read-only test. The methods that change the
// archive start here, so a read-only one is refused at the change and not at Close.
bool TZipFile::CheckWritable(UnicodeString* error) const {
    if (!CheckOpen(error))
        return false;
    if (!fReadOnly)
        return true;
    SetError(error, Format(_QBCantSaveZipFile, {fFileName, _QBZipFileReadOnly}));
    return false;
}

// Needs an open handle, and should be asked right after the failing call, since a later call on
// the archive may replace the stored error.
UnicodeString TZipFile::ArchiveError() const {
    return LibzipErrorText(zip_get_error(fArchive));
}

bool TZipFile::Open(UnicodeStringView name, TOpenMode mode, UnicodeString* error) {
    // Whatever was open before is dropped together with its unsaved changes; call Close first to
    // keep them. The new name and mode are stored even when opening then fails.
    Discard();
    fFileName = UnicodeString(name);
    fReadOnly = mode == TOpenMode::zomRead;
    int flags = 0;
    switch (mode) {
    case TOpenMode::zomRead:
        flags = ZIP_RDONLY | ZIP_CHECKCONS;
        break;
    case TOpenMode::zomCreate:
        flags = ZIP_CREATE | ZIP_TRUNCATE;
        break;
    case TOpenMode::zomReadWrite:
        // ZIP_CREATE lets a missing file pass as a new archive, while an existing one is still
        // checked for consistency.
        flags = ZIP_CREATE | ZIP_CHECKCONS;
        break;
    }
    // A new archive does not read the old file, so these checks are for the other two modes. A
    // failing stat is no error here: zip_open decides about a missing file, according to the
    // flags.
    if (mode != TOpenMode::zomCreate) {
        struct stat info {};
        if (::stat(PathFromUnicode(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            SetError(error, Format(_QBCantOpenZipFile, {fFileName, _QBIsADirectory}));
            return false;
        }
        // A FIFO or a device would be waited on, not read.
        if (::stat(PathFromUnicode(name).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            SetError(error, Format(_QBCantOpenZipFile, {fFileName, _QBNotARegularFile}));
            return false;
        }
    }
    // When zip_open fails there is no handle to ask, so the reason arrives in this code instead of
    // through ArchiveError.
    int code = 0;
    fArchive = zip_open(PathFromUnicode(name).c_str(), flags, &code);
    if (!fArchive) {
        SetError(error, Format(_QBCantOpenZipFile, {fFileName, LibzipErrorText(code)}));
        return false;
    }
    return true;
}

bool TZipFile::Close(UnicodeString* error) {
    if (!CheckOpen(error))
        return false;
    // A successful zip_close has freed the handle, so the pointer is just cleared; calling Discard
    // here would free it twice.
    if (zip_close(fArchive) == 0) {
        fArchive = nullptr;
        return true;
    }
    // A failed zip_close leaves the handle alive. The message is taken from it first, and only
    // then is it discarded.
    SetError(error, Format(_QBCantSaveZipFile, {fFileName, ArchiveError()}));
    Discard();
    return false;
}

int64_t TZipFile::EntryCount() const {
    if (!fArchive)
        return 0;
    // Flag 0 counts the current state, so the number returned by an add is in range at once,
    // before the archive is saved.
    zip_int64_t n = zip_get_num_entries(fArchive, 0);
    return n < 0 ? 0 : n;
}

UnicodeString TZipFile::EntryName(int64_t index) const {
    // The range test comes before the cast to unsigned, so a -1 handed on from FindEntry gives an
    // empty name and not a huge index.
    if (!fArchive || index < 0 || index >= EntryCount())
        return {};
    const char* name = zip_get_name(fArchive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    return name ? UTF8ToUnicode(name) : UnicodeString();
}

int64_t TZipFile::FindEntry(UnicodeStringView entry_name) const {
    if (!fArchive)
        return -1;
    std::string name = UnicodeToUTF8(entry_name);
    // The whole name must match, folders and letter case included: "News.txt" does not find
    // "news.txt".
    zip_int64_t index = zip_name_locate(fArchive, name.c_str(), ZIP_FL_ENC_GUESS);
    return index < 0 ? -1 : index;
}

int64_t TZipFile::EntrySize(int64_t index) const {
    if (!fArchive || index < 0 || index >= EntryCount())
        return -1;
    zip_stat_t info;
    zip_stat_init(&info);
    // libzip marks which fields it could fill in, so the size counts only when its bit is set. A
    // value above INT64_MAX would turn negative in the cast and is treated as unknown.
    if (zip_stat_index(fArchive, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
        (info.valid & ZIP_STAT_SIZE) == 0 || info.size > static_cast<zip_uint64_t>(INT64_MAX))
        return -1;
    return static_cast<int64_t>(info.size);
}

int64_t TZipFile::EntryPackedSize(int64_t index) const {
    if (!fArchive || index < 0 || index >= EntryCount())
        return -1;
    zip_stat_t info;
    zip_stat_init(&info);
    // As in EntrySize, but for the packed size; the reader's Open needs both to work out the
    // expansion ratio.
    if (zip_stat_index(fArchive, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
        (info.valid & ZIP_STAT_COMP_SIZE) == 0 || info.comp_size > static_cast<zip_uint64_t>(INT64_MAX))
        return -1;
    return static_cast<int64_t>(info.comp_size);
}

UnicodeString TZipFile::EntryComment(int64_t index) const {
    if (!fArchive || index < 0 || index >= EntryCount())
        return {};
    zip_uint32_t length = 0;
    const char* comment =
        zip_file_get_comment(fArchive, static_cast<zip_uint64_t>(index), &length, ZIP_FL_ENC_GUESS);
    // The comment comes with a length, which is used instead of looking for a terminating zero.
    return comment ? UTF8ToUnicode(std::string_view(comment, length)) : UnicodeString();
}

bool TZipFile::SetEntryComment(int64_t index, UnicodeStringView comment, UnicodeString* error) {
    if (!CheckWritable(error))
        return false;
    std::string text = UnicodeToUTF8(comment);
    // The zip format holds a comment's length in 16 bits. The limit counts UTF-8 bytes, not
    // characters, and keeps the cast to zip_uint16_t from changing the length.
    if (text.size() > 0xFFFF)
        text.resize(0xFFFF);
    if (index < 0 || index >= EntryCount() ||
        zip_file_set_comment(fArchive, static_cast<zip_uint64_t>(index), text.data(),
                             static_cast<zip_uint16_t>(text.size()), ZIP_FL_ENC_UTF_8) != 0) {
        SetError(error, Format(_QBCantSaveZipFile, {fFileName, ArchiveError()}));
        return false;
    }
    return true;
}

UnicodeString TZipFile::ArchiveComment() const {
    if (!fArchive)
        return {};
    int length = 0;
    const char* comment = zip_get_archive_comment(fArchive, &length, ZIP_FL_ENC_GUESS);
    // The length is a signed int, so it is tested before the cast to size_t.
    return comment && length > 0 ? UTF8ToUnicode(std::string_view(comment, static_cast<size_t>(length)))
                                 : UnicodeString();
}

bool TZipFile::SetArchiveComment(UnicodeStringView comment, UnicodeString* error) {
    if (!CheckWritable(error))
        return false;
    std::string text = UnicodeToUTF8(comment);
    if (text.size() > 0xFFFF)
        text.resize(0xFFFF);
    if (zip_set_archive_comment(fArchive, text.data(), static_cast<zip_uint16_t>(text.size())) != 0) {
        SetError(error, Format(_QBCantSaveZipFile, {fFileName, ArchiveError()}));
        return false;
    }
    return true;
}

bool TZipFile::ReadEntry(int64_t index, std::string& bytes, UnicodeString* error, int64_t max_size) {
    bytes.clear();
    // The local reader closes the entry on each way out. It also applies the limits on size and
    // expansion ratio, so bytes grows only after the declared size was accepted.
    TZipEntryReader entry;
    bool ok = entry.Open(*this, index, error, max_size);
    if (ok) {
        bytes.resize(static_cast<size_t>(entry.Size()));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const int64_t n = entry.Read(bytes.data() + done, bytes.size() - done, error);
            // A 0 before the buffer is full counts as failure, so the loop cannot go round without
            // progress.
            ok = n > 0;
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        // An empty entry is checked at its end too.
        ok = ok && entry.Read(nullptr, 0, error) == 0;
    }
    if (!ok) {
        // clear alone would keep the buffer, which may be as large as the entry, in the caller's
        // string.
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

bool TZipFile::ExtractEntryToFolder(int64_t index, UnicodeStringView folder, UnicodeString* written,
                                    UnicodeString* error, int64_t max_size) {
    if (!CheckOpen(error))
        return false;
    UnicodeString entry = EntryName(index);
    // An empty name covers both an index out of range and an entry that was deleted.
    if (entry.empty()) {
        SetError(error, Format(_QBZipEntryNumberNotFound, {index, fFileName}));
        return false;
    }
    UnicodeString target;
    if (!SafeExtractionPath(folder, entry, target)) {
        SetError(error, Format(_QBZipEntryNameUnsafe, {entry}));
        return false;
    }
    // Every level below the folder must be a real folder (made here when missing), and the
    // file itself must not be a link: a link could lead the write outside the folder.
    UnicodeString base(folder);
    // Trailing slashes go so that the search starts behind the folder: for "/out" and the entry
    // "a/b/c.txt" it starts at 5, and the levels are "/out/a" and "/out/a/b". "/out" itself is not
    // among them and has to exist already.
    while (!base.empty() && base.back() == u'/')
        base.pop_back();
    for (size_t slash = target.find(u'/', base.size() + 1); slash != UnicodeString::npos;
         slash = target.find(u'/', slash + 1)) {
        std::filesystem::path level = PathFromUnicode(UnicodeStringView(target).substr(0, slash));
        struct stat info {};
        // lstat describes a link itself and not its target, so a link to a folder fails the
        // S_ISDIR test, as an ordinary file in the way does.
        if (::lstat(level.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                SetError(error, Format(_QBZipEntryNameUnsafe, {entry}));
                return false;
            }
        } else if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
            SetError(error,
                     Format(_QBCannotWriteToXBecause, {UnicodeFromPath(level), SystemErrorText(errno)}));
            return false;
        }
    }
    struct stat info {};
    // A missing target makes lstat fail, which is the normal case for a new file.
    if (::lstat(PathFromUnicode(target).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        SetError(error, Format(_QBZipEntryNameUnsafe, {entry}));
        return false;
    }
    // The entry is unpacked and its checksum verified before the target is touched, so a damaged
    // entry leaves an existing file as it was. Sub-folders made above remain.
    std::string bytes;
    if (!ReadEntry(index, bytes, error, max_size))
        return false;
    if (!WriteFileAtomically(target, bytes, error))
        return false;
    if (written)
        *written = target;
    return true;
}

// Last step of both add methods, which must have checked the archive and the name. It takes over
// source in either case; what is the name shown in the error message.
int64_t TZipFile::AddSource(UnicodeStringView entry_name, zip_source* source, UnicodeStringView what,
                            UnicodeString* error) {
    std::string name = UnicodeToUTF8(entry_name);
    zip_int64_t index = zip_file_add(fArchive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // zip_file_add takes ownership only when it succeeds; after a failure the source is still
        // ours to free.
        zip_source_free(source);
        SetError(error, Format(_QBCantAddToZip, {what, fFileName, ArchiveError()}));
        return -1;
    }
    return index;
}

int64_t TZipFile::AddFromMemory(UnicodeStringView entry_name, std::string_view bytes, UnicodeString* error) {
    if (!CheckWritable(error))
        return -1;
    if (!IsSafeZipEntryName(entry_name)) {
        SetError(error, Format(_QBZipEntryNameUnsafe, {entry_name}));
        return -1;
    }
    // libzip reads the data only when the archive is saved; it gets a copy that it frees. An
    // empty entry needs no buffer at all.
    void* copy = nullptr;
    if (!bytes.empty()) {
        // The copy comes from malloc because libzip releases it with free.
        copy = std::malloc(bytes.size());
        if (!copy) {
            SetError(error, Format(_QBCantAddToZip, {entry_name, fFileName, SystemErrorText(ENOMEM)}));
            return -1;
        }
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    // The last argument hands the buffer to libzip, and is 0 when there is no buffer to free.
    zip_source_t* source = zip_source_buffer(fArchive, copy, bytes.size(), copy ? 1 : 0);
    if (!source) {
        // No source was made, so the copy still belongs to this method; for an empty entry this
        // frees a null pointer, which does nothing.
        std::free(copy);
        SetError(error, Format(_QBCantAddToZip, {entry_name, fFileName, ArchiveError()}));
        return -1;
    }
    return AddSource(entry_name, source, entry_name, error);
}

int64_t TZipFile::AddFromFile(UnicodeStringView entry_name, UnicodeStringView file_name,
                              UnicodeString* error) {
    if (!CheckWritable(error))
        return -1;
    if (!IsSafeZipEntryName(entry_name)) {
        SetError(error, Format(_QBZipEntryNameUnsafe, {entry_name}));
        return -1;
    }
    // Problems with the file are reported now rather than when the archive is saved.
    std::filesystem::path path = PathFromUnicode(file_name);
    // Opened just to learn whether the file can be read and is a regular one. O_NONBLOCK keeps a
    // FIFO from stalling the call, and the descriptor is closed again because libzip opens the
    // file by its path.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, Format(_QBCantAddToZip, {file_name, fFileName, SystemErrorText(errno)}));
        return -1;
    }
    struct stat info {};
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) {
        SetError(error, Format(_QBCantAddToZip, {file_name, fFileName, _QBNotARegularFile}));
        return -1;
    }
    // Start 0 and length -1 take the whole file.
    zip_source_t* source = zip_source_file(fArchive, path.c_str(), 0, -1);
    if (!source) {
        SetError(error, Format(_QBCantAddToZip, {file_name, fFileName, ArchiveError()}));
        return -1;
    }
    return AddSource(entry_name, source, file_name, error);
}

bool TZipFile::DeleteEntry(int64_t index, UnicodeString* error) {
    if (!CheckWritable(error))
        return false;
    // The name is fetched before the deletion for use in the error message. An empty one means the
    // entry was already deleted, which is reported as not found.
    UnicodeString entry = EntryName(index);
    if (index < 0 || index >= EntryCount() || entry.empty()) {
        SetError(error, Format(_QBZipEntryNumberNotFound, {index, fFileName}));
        return false;
    }
    // This marks the entry in memory; the file on disk changes in Close.
    if (zip_delete(fArchive, static_cast<zip_uint64_t>(index)) != 0) {
        SetError(error, Format(_QBCantDeleteFromZip, {entry, fFileName, ArchiveError()}));
        return false;
    }
    return true;
}

// ---- TZipEntryReader ---------------------------------------------------------------------------

TZipEntryReader::~TZipEntryReader() {
    Close();
}

// May be called repeatedly. Clearing fEnded matters: a Read after Close fails, while a Read after
// the natural end returns 0.
void TZipEntryReader::Close() {
    if (fFile)
        zip_fclose(fFile);
    fFile = nullptr;
    fSize = 0;
    fPosition = 0;
    fEnded = false;
}

bool TZipEntryReader::Fail(UnicodeStringView problem, UnicodeString* error) {
    // The message is built before Close. Callers also fetch problem from the handle while it is
    // still open, as arguments are evaluated before the call. The constant false lets Open return
    // the result directly.
    SetError(error, Format(_QBCantReadZipEntry, {fEntry, fArchive, problem}));
    Close();
    return false;
}

bool TZipEntryReader::Open(TZipFile& zip, int64_t index, UnicodeString* error, int64_t max_size) {
    Close();
    if (!zip.CheckOpen(error))
        return false;
    // The names are copied for the messages of later Read calls, which have no TZipFile at hand.
    fArchive = zip.FileName();
    fEntry = zip.EntryName(index);
    if (index < 0 || index >= zip.EntryCount() || fEntry.empty()) {
        SetError(error, Format(_QBZipEntryNumberNotFound, {index, fArchive}));
        return false;
    }
    const int64_t size = zip.EntrySize(index);
    const int64_t packed = zip.EntryPackedSize(index);
    // The limits below and the end check in Read depend on these sizes, so an entry with an
    // unknown one is refused.
    if (size < 0 || packed < 0)
        return Fail(zip.ArchiveError(), error);
    if (size > max_size) {
        SetError(error, Format(_QBZipEntryTooLarge, {fEntry, fArchive, size, max_size}));
        return false;
    }
    // The division drops the fraction and a ratio of exactly 200 is refused: 20,000,000 bytes
    // packed into 100,000 fail, into 101,000 (198) they pass. Entries up to 1,048,576 bytes skip
    // the test, and max avoids dividing by a packed size of 0.
    if (size > kZipRatioFreeSize && size / std::max<int64_t>(packed, 1) >= kMaxZipExpansionRatio) {
        SetError(error, Format(_QBZipEntryPackedTooTightly,
                               {fEntry, fArchive, size, packed, kMaxZipExpansionRatio}));
        return false;
    }
    fFile = zip_fopen_index(zip.fArchive, static_cast<zip_uint64_t>(index), 0);
    if (!fFile)
        return Fail(zip.ArchiveError(), error);
    // Set only after the entry has been opened, so Size stays 0 after a failed Open.
    fSize = size;
    fPosition = 0;
    fEnded = false;
    return true;
}

int64_t TZipEntryReader::Failed(UnicodeStringView problem, UnicodeString* error) {
    Fail(problem, error);
    return -1;
}

int64_t TZipEntryReader::Read(char* into, size_t count, UnicodeString* error) {
    // Without a handle there are two cases: the entry was read to its end, which gives 0 however
    // often it is asked, or it was never opened, was closed or has failed, which gives -1.
    if (!fFile)
        return fEnded ? 0 : Failed(LibzipErrorText(ZIP_ER_INVAL), error);
    // Never asks for more than the declared size leaves: with size 10, position 8 and count 4,
    // wanted is 2. A count of 0 before the end also returns 0, so callers should pass a positive
    // count until the end.
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), fSize - fPosition));
    size_t done = 0;
    // zip_fread may deliver less than asked, so the loop goes on until the piece is full; a short
    // result therefore means the end was reached.
    while (done < wanted) {
        const zip_int64_t n = zip_fread(fFile, into + done, wanted - done);
        if (n < 0)
            return Failed(LibzipErrorText(zip_file_get_error(fFile)), error);
        // The data ended before the declared size was reached.
        if (n == 0)
            return Failed(LibzipErrorText(ZIP_ER_INCONS), error);
        done += static_cast<size_t>(n);
    }
    fPosition += static_cast<int64_t>(done);
    // Checked within the call that delivers the last bytes, so a wrong checksum turns that call
    // into -1 although into is already filled. Pieces returned earlier were not yet verified. An
    // empty entry gets here with a count of 0.
    if (fPosition == fSize) {
        // One read past the declared size: the end is where the checksum is checked, and data
        // beyond the declared size means the archive lies about it.
        char extra = 0;
        const zip_int64_t n = zip_fread(fFile, &extra, 1);
        if (n < 0)
            return Failed(LibzipErrorText(zip_file_get_error(fFile)), error);
        if (n > 0)
            return Failed(LibzipErrorText(ZIP_ER_INCONS), error);
        const int closed = zip_fclose(fFile);
        // The handle is gone whatever zip_fclose returned. It is cleared before the result is
        // tested, because Failed calls Close, which would otherwise close it a second time.
        fFile = nullptr;
        if (closed != 0)
            return Failed(LibzipErrorText(closed), error);
        // From here IsOpen is false, while Size and Position keep their values until Close or the
        // next Open.
        fEnded = true;
    }
    return static_cast<int64_t>(done);
}

} // namespace phrasel
