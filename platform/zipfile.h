#pragma once
// Zip archives: texts that are entries of an archive, and archives of batch results.
//
// A text inside an archive is named "zip file + entry": the archive's full name, '/', and the
// entry's name within the archive ("/corpus/news.zip/2019/jan.txt").

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

struct zip;
struct zip_file;
struct zip_source;

namespace phrasel {

// The archive part of a "zip file + entry" name: the shortest leading part that ends in ".zip"
// (any case), is followed by '/', and is an existing file; when none exists, the first such
// part. A name that itself ends in ".zip" is its own archive. Empty when the name has no such
// part.
UnicodeString ZipFileFullFileName(UnicodeStringView full_name);
// The entry part of a "zip file + entry" name (what follows the archive and its '/'); empty when
// the name has no archive part.
UnicodeString ZipFileWantedFileNameWithin(UnicodeStringView full_name);

// True when an entry name may be used below a folder: not empty, relative (no leading '/' or
// '\', no drive letter), no ".." part (with '/' or '\' as separators) and no NUL.
bool IsSafeZipEntryName(UnicodeStringView entry_name);
// The file an entry is extracted to below folder; false (and path untouched) when the name is
// not safe. "." parts and repeated separators are dropped.
bool SafeExtractionPath(UnicodeStringView folder, UnicodeStringView entry_name, UnicodeString& path);

// True when the file begins as a zip archive does.
bool IsAZipFile(UnicodeStringView name);

// The size above which ReadEntry refuses an entry unless the caller says otherwise.
inline constexpr int64_t kDefaultMaxZipEntrySize = int64_t{1} << 30;
// An entry that unpacks to more than this many times its packed size is refused by
// TZipEntryReader (texts pack some 3 to 10 times; a far higher ratio is a zip bomb), unless it
// unpacks to at most kZipRatioFreeSize bytes, where the ratio costs nothing.
inline constexpr int64_t kMaxZipExpansionRatio = 200;
inline constexpr int64_t kZipRatioFreeSize = int64_t{1} << 20;

class TZipFile;

// Reads one entry of an open archive from its start, piece by piece, so that memory does not
// grow with the entry's size. Open refuses an entry larger than max_size or packed beyond
// kMaxZipExpansionRatio; reading checks that the entry holds exactly its declared size and that
// its checksum is right (a damaged entry fails). The archive must stay open while it reads.
class TZipEntryReader {
public:
    TZipEntryReader() = default;
    ~TZipEntryReader();
    TZipEntryReader(const TZipEntryReader&) = delete;
    TZipEntryReader& operator=(const TZipEntryReader&) = delete;

    bool Open(TZipFile& zip, int64_t index, UnicodeString* error = nullptr,
              int64_t max_size = kDefaultMaxZipEntrySize);
    // Reads up to count bytes: the bytes read, 0 at the end of the entry, -1 on failure (with
    // *error naming the entry and the archive).
    int64_t Read(char* into, size_t count, UnicodeString* error = nullptr);
    void Close();
    // Open and not yet at its end.
    bool IsOpen() const { return fFile != nullptr; }
    // The entry's unpacked size and the bytes read so far.
    int64_t Size() const { return fSize; }
    int64_t Position() const { return fPosition; }

private:
    bool Fail(UnicodeStringView problem, UnicodeString* error);
    int64_t Failed(UnicodeStringView problem, UnicodeString* error);

    zip_file* fFile = nullptr;
    int64_t fSize = 0;
    int64_t fPosition = 0;
    // The whole entry was read and its checksum found right.
    bool fEnded = false;
    UnicodeString fEntry;
    UnicodeString fArchive;
};

class TZipFile {
public:
    enum class TOpenMode : uint8_t {
        zomRead,      // an existing archive, read only; its consistency is checked on opening
        zomCreate,    // a new archive, replacing any file of that name when saved
        zomReadWrite, // an existing archive to change, or a new one
    };

    TZipFile() = default;
    // Discards changes that were not saved by Close.
    ~TZipFile();
    TZipFile(const TZipFile&) = delete;
    TZipFile& operator=(const TZipFile&) = delete;

    bool Open(UnicodeStringView name, TOpenMode mode, UnicodeString* error = nullptr);
    // Saves the changes (to a temporary file that then replaces the archive) and closes. On
    // failure the archive on disk stays as it was, and the changes are dropped. An archive left
    // with no entries is removed from disk.
    bool Close(UnicodeString* error = nullptr);
    // Closes without saving anything.
    void Discard();
    bool IsOpen() const { return fArchive != nullptr; }
    const UnicodeString& FileName() const { return fFileName; }

    // Entries are numbered from 0. A deleted entry keeps its number until Close, with an empty
    // name.
    int64_t EntryCount() const;
    UnicodeString EntryName(int64_t index) const;
    // The number of the entry of that name, -1 when there is none.
    int64_t FindEntry(UnicodeStringView entry_name) const;
    // Uncompressed size; -1 when unknown.
    int64_t EntrySize(int64_t index) const;
    // Compressed (packed) size; -1 when unknown.
    int64_t EntryPackedSize(int64_t index) const;
    UnicodeString EntryComment(int64_t index) const;
    bool SetEntryComment(int64_t index, UnicodeStringView comment, UnicodeString* error = nullptr);
    UnicodeString ArchiveComment() const;
    bool SetArchiveComment(UnicodeStringView comment, UnicodeString* error = nullptr);

    // Reads one entry whole; refuses (before reading) an entry larger than max_size. A damaged
    // entry (bad data or checksum) gives false and an empty result.
    bool ReadEntry(int64_t index, std::string& bytes, UnicodeString* error = nullptr,
                   int64_t max_size = kDefaultMaxZipEntrySize);
    // Writes one entry to its place below folder (creating sub-folders), refusing names that
    // would lead outside the folder and paths that pass through a symbolic link. *written gets
    // the file's full name.
    bool ExtractEntryToFolder(int64_t index, UnicodeStringView folder, UnicodeString* written = nullptr,
                              UnicodeString* error = nullptr, int64_t max_size = kDefaultMaxZipEntrySize);

    // Add an entry (replacing one of the same name); the entry's number, or -1. The bytes are
    // copied. A file is read when the archive is saved, so it must stay in place until Close.
    // Entry names must pass IsSafeZipEntryName.
    int64_t AddFromMemory(UnicodeStringView entry_name, std::string_view bytes,
                          UnicodeString* error = nullptr);
    int64_t AddFromFile(UnicodeStringView entry_name, UnicodeStringView file_name,
                        UnicodeString* error = nullptr);
    bool DeleteEntry(int64_t index, UnicodeString* error = nullptr);

private:
    friend class TZipEntryReader;
    bool CheckOpen(UnicodeString* error) const;
    bool CheckWritable(UnicodeString* error) const;
    UnicodeString ArchiveError() const;
    int64_t AddSource(UnicodeStringView entry_name, zip_source* source, UnicodeStringView what,
                      UnicodeString* error);

    zip* fArchive = nullptr;
    UnicodeString fFileName;
    bool fReadOnly = false;
};

} // namespace phrasel
