#pragma once
// Files and folders: path conversion, the program's private folders, whole-file reading and the
// one atomic write that every writer of the program uses.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace phrasel {

// File names are UTF-16 inside the program and bytes (UTF-8) on disk. A byte of a name on disk
// that is not UTF-8 maps to the lone surrogate U+DC80 + byte and back, so that every existing
// file can be named and opened again.
std::filesystem::path PathFromUnicode(UnicodeStringView name);
UnicodeString UnicodeFromPath(const std::filesystem::path& p);

// True when name is an existing regular file (links followed).
bool DriveAndFileExist(UnicodeStringView name);
// Size in bytes of a regular file; -1 when it can't be read or is not a regular file.
int64_t FileSize(UnicodeStringView name);
// True when folder is an existing folder that this user may create files in.
bool IsDirectoryWriteable(UnicodeStringView folder);
// True when folder is missing or this user may not create files in it.
bool ReadOnlyFolderW(UnicodeStringView folder);

// The program's folders. Each is created on first use (missing levels with mode 0700) and ends
// with '/'. Each answers an empty text when it can't be made or used; the overloads with an error
// pointer also say why.
//
// Private per-user folder for temporary files: $XDG_RUNTIME_DIR/phrasel when XDG_RUNTIME_DIR is
// an absolute path to a folder of this user, else $XDG_CACHE_HOME/phrasel/tmp (default
// ~/.cache/phrasel/tmp). Mode 0700; a folder that is a symbolic link or belongs to another user
// is refused.
UnicodeString TempFolder();
UnicodeString TempFolder(UnicodeString* error);
// The user's read/write folder: $XDG_DATA_HOME/phrasel (default ~/.local/share/phrasel).
UnicodeString UserReadWriteFolder();
UnicodeString UserReadWriteFolder(UnicodeString* error);
// The settings folder: $XDG_CONFIG_HOME/phrasel (default ~/.config/phrasel).
UnicodeString UserConfigFolder();
UnicodeString UserConfigFolder(UnicodeString* error);

// Reads a whole file; false with a message naming the file on failure or when larger than max.
bool ReadWholeFile(UnicodeStringView name, std::string& bytes, UnicodeString* error = nullptr,
                   int64_t max_size = INT64_MAX);
// What an atomic write does when the target is a symbolic link.
enum class TLinkPolicy : uint8_t {
    // The file the link points at is replaced and the link stays (a user's own files), but only
    // for a trusted link (SymbolicLinkIsTrusted); any other link is refused with a message.
    kWriteThrough,
    // The link is refused with an error and never followed (files of the private folders, where
    // a link can only have been planted).
    kRefuseLink,
};

// Whether a write may follow a symbolic link: the link belongs to the user running the program
// (euid) and its folder belongs to that user or to root and is writable by neither group nor
// others. Then no other user can have planted the link, nor change it between the check and the
// write; a link in /tmp or another shared folder is never followed.
bool SymbolicLinkIsTrusted(uid_t link_owner, uid_t folder_owner, mode_t folder_mode, uid_t euid);

// Whether a file that the program made for itself (a cache) may be trusted when read again: it
// belongs to the user running the program (euid) and neither group nor others may write it, so
// no one else can have written what it holds.
bool OwnFileIsTrusted(uid_t owner, mode_t mode, uid_t euid);

// Whether atomic writes wait for the disk (fsync of the file before the rename and of its folder
// after); on unless turned off. Off only where nothing written has to outlive a crash of the
// machine and the writes are many: the fuzz entries, which write scratch files thousands of times
// a second.
void SetAtomicWritesSynced(bool synced);

// Writes to a temporary file in the same folder, fsyncs and renames over the target only when
// every write succeeded; a failed write keeps the old file.
bool WriteFileAtomically(UnicodeStringView name, std::string_view bytes, UnicodeString* error = nullptr,
                         TLinkPolicy links = TLinkPolicy::kWriteThrough);

// The same atomic write for content produced piece by piece. Open makes the temporary file
// (created exclusively, never through a link) in the target's folder; Write appends; Commit
// fsyncs, keeps the read and write permissions of the file it replaces (never its execute or
// set-id bits) and renames over the target. Abort, a failed Commit and the destructor of an
// uncommitted writer remove the temporary file, so the old target stays as it was. A target that is a symbolic link is written through (the file it
// points at is replaced and the link stays) or refused, as the link policy says. A link on the
// way to the target's folder is refused where another user can have planted it (in a folder that
// others may write in), and a file of another user is replaced only when the user says yes to
// the question (in a run without messages, never).
//
// The temporary file is ".<target name>.<process id>.<12 hex digits>.tmp". A process killed in
// the middle of a save leaves it behind; Open removes such files of the same target whose
// process is gone (and that belong to this user), so they do not pile up.
class TAtomicFileWriter {
public:
    TAtomicFileWriter() = default;
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    bool Open(UnicodeStringView name, UnicodeString* error = nullptr,
              TLinkPolicy links = TLinkPolicy::kWriteThrough);
    bool Write(std::string_view bytes, UnicodeString* error = nullptr);
    bool Commit(UnicodeString* error = nullptr);
    void Abort();
    bool IsOpen() const { return fHandle >= 0; }
    // The file being replaced, as given to Open.
    const UnicodeString& Name() const { return fName; }

private:
    bool Fail(int system_error, UnicodeString* error);

    int fHandle = -1;
    UnicodeString fName;
    // The file replaced (links followed), a handle to its folder, its name and the temporary
    // file's name in that folder.
    std::filesystem::path fTarget;
    int fFolder = -1;
    std::string fBase;
    std::string fTemp;
};

} // namespace phrasel
