#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The bytes of a name on disk. A NUL would cut the name short in every system call, so it
// becomes U+FFFD: such a name then names no file rather than another file.
std::string EncodeName(UnicodeStringView name) {
    std::string out;
    out.reserve(name.size() + name.size() / 2);
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out.push_back(static_cast<char>(c - kEscapeBase));
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// Strict UTF-8 decoding; each byte that does not begin a well-formed sequence maps to its escape.
UnicodeString DecodeName(std::string_view bytes) {
    UnicodeString out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        if (b > 0xF4)
            length = 0;
        char32_t cp = length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; ok && k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (ok && ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(static_cast<char16_t>(kEscapeBase + b));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

UnicodeString SystemErrorText(int system_error) {
    return UTF8ToUnicode(std::error_code(system_error, std::generic_category()).message());
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    if (home != nullptr && home[0] != 0)
        return {}; // a relative HOME names no safe place
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// The folder an XDG variable names when it holds an absolute path (as the conventions demand),
// else the default below the home folder; empty when there is neither.
std::string XdgFolder(const char* variable, const char* below_home) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + below_home;
}

UnicodeString FolderProblem(const std::string& folder, UnicodeStringView why) {
    return Format(_QBFolderNotSafe, {DecodeName(folder), why});
}

// Creates every missing level of an absolute folder path with mode 0700.
bool CreateMissingLevels(const std::string& folder, UnicodeString* error) {
    size_t pos = 1;
    while (pos <= folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos)
            slash = folder.size();
        std::string level = folder.substr(0, slash);
        if (!level.empty() && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            SetError(error, FolderProblem(level, SystemErrorText(errno)));
            return false;
        }
        pos = slash + 1;
    }
    return true;
}

// Makes sure that folder (whose parent exists) is a folder of this user, creating it with mode
// 0700 when missing. private_folder also refuses a symbolic link and takes group and other
// permissions away from an existing folder.
bool EnsureOwnFolder(const std::string& folder, bool private_folder, UnicodeString* error) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, FolderProblem(folder, SystemErrorText(errno)));
        return false;
    }
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (private_folder ? O_NOFOLLOW : 0);
    int fd = ::open(folder.c_str(), flags);
    if (fd < 0) {
        int system_error = errno;
        struct stat link_info {};
        if (private_folder && ::lstat(folder.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode))
            SetError(error, FolderProblem(folder, _QBFolderIsALink));
        else if (system_error == ENOTDIR)
            SetError(error, FolderProblem(folder, _QBFolderNotAFolder));
        else
            SetError(error, FolderProblem(folder, SystemErrorText(system_error)));
        return false;
    }
    struct stat info {};
    bool ok = true;
    if (::fstat(fd, &info) != 0) {
        SetError(error, FolderProblem(folder, SystemErrorText(errno)));
        ok = false;
    } else if (info.st_uid != ::geteuid()) {
        SetError(error, FolderProblem(folder, _QBFolderOwnedByOtherUser));
        ok = false;
    } else if (private_folder && (info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        SetError(error, FolderProblem(folder, SystemErrorText(errno)));
        ok = false;
    }
    ::close(fd);
    return ok;
}

// base must exist or be creatable; each of the levels below it is checked as one of ours.
UnicodeString MakeFolder(const std::string& base, std::initializer_list<const char*> levels,
                         bool private_folder, UnicodeString* error) {
    if (base.empty()) {
        SetError(error, FolderProblem("~", _QBNoHomeFolder));
        return {};
    }
    if (!CreateMissingLevels(base, error))
        return {};
    std::string folder = base;
    for (const char* level : levels) {
        if (folder.back() != '/')
            folder.push_back('/');
        folder += level;
        if (!EnsureOwnFolder(folder, private_folder, error))
            return {};
    }
    return DecodeName(folder) + u"/";
}

bool IsOwnFolder(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

std::string RandomSuffix() {
    static std::mt19937_64 generator{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                     std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    static const char kHex[] = "0123456789abcdef";
    uint64_t value = generator();
    std::string out(12, '0');
    for (char& c : out) {
        c = kHex[value & 15];
        value >>= 4;
    }
    return out;
}

// The start of the temporary names of a target, ".<name>.", the name cut to stay within the
// usual 255-byte limit of a name.
std::string TemporaryPrefix(const std::filesystem::path& target) {
    std::string base = target.filename().native();
    if (base.size() > 200)
        base.resize(200);
    return "." + base + ".";
}

// The process id of a temporary name made by TAtomicFileWriter ("<prefix><pid>.<12 hex>.tmp"),
// 0 when name is not one.
pid_t TemporaryNameProcess(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() < prefix.size() + 1 + 1 + 12 + kSuffix.size() ||
        name.substr(0, prefix.size()) != prefix || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return 0;
    std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || middle.size() - dot - 1 != 12)
        return 0;
    int64_t pid = 0;
    for (char c : middle.substr(0, dot)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : middle.substr(dot + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return 0;
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files of target left by processes that are gone: files of this user
// whose name carries the id of a process that no longer exists.
void RemoveStaleTemporaries(int folder, const std::filesystem::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = TemporaryNameProcess(entry->d_name, prefix);
        if (pid == 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // the process is alive (or not ours to signal): its file may be in use
        struct stat info {};
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            (void)::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Opens folder (empty: the current one) one part at a time, never following a symbolic link
// that another user can have planted or can change: a link in a folder that group or others may
// write in is followed only when the folder is sticky (others may not rename or remove what is
// not theirs) and both the folder and the link belong to this user or to root. Links elsewhere
// are followed as the system would. Answers a handle (O_PATH) to the folder, or -1 with errno
// set, or -1 with untrusted set when a link was refused.
int OpenFolderWithoutPlantedLinks(const std::filesystem::path& folder, bool& untrusted) {
    untrusted = false;
    std::vector<std::string> parts;
    const auto push_parts = [&](const std::string& path) {
        // The parts of path go before those still to go; parts is a stack, its next part last.
        std::vector<std::string> front;
        size_t pos = 0;
        while (pos <= path.size()) {
            size_t slash = path.find('/', pos);
            if (slash == std::string::npos)
                slash = path.size();
            if (slash > pos)
                front.push_back(path.substr(pos, slash - pos));
            pos = slash + 1;
        }
        parts.insert(parts.end(), front.rbegin(), front.rend());
    };
    const std::string& native = folder.native();
    int fd = ::open(!native.empty() && native[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    push_parts(native);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.back();
        parts.pop_back();
        if (part == ".")
            continue;
        struct stat info {};
        if (::fstatat(fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int system_error = errno;
            ::close(fd);
            errno = system_error;
            return -1;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat folder_info {};
            bool trusted = ::fstat(fd, &folder_info) == 0;
            if (trusted && (folder_info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                trusted = (folder_info.st_mode & S_ISVTX) != 0 &&
                          (folder_info.st_uid == ::geteuid() || folder_info.st_uid == 0) &&
                          (info.st_uid == ::geteuid() || info.st_uid == 0);
            std::string points_at(PATH_MAX, '\0');
            const ssize_t length =
                trusted ? ::readlinkat(fd, part.c_str(), points_at.data(), points_at.size()) : -1;
            if (!trusted || length <= 0 || ++links > 40) {
                const int system_error = length == 0 ? ENOENT : links > 40 ? ELOOP : errno;
                ::close(fd);
                untrusted = !trusted;
                errno = system_error;
                return -1;
            }
            points_at.resize(static_cast<size_t>(length));
            if (points_at[0] == '/') {
                ::close(fd);
                fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0)
                    return -1;
            }
            push_parts(points_at);
            continue;
        }
        // O_NOFOLLOW: a link put in the part's place since the look above is not followed.
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int system_error = errno;
        ::close(fd);
        if (next < 0) {
            untrusted = system_error == ELOOP;
            errno = system_error;
            return -1;
        }
        fd = next;
    }
    return fd;
}

std::atomic<bool> gAtomicWritesSynced{true};

} // namespace

void SetAtomicWritesSynced(bool synced) {
    gAtomicWritesSynced = synced;
}

bool SymbolicLinkIsTrusted(uid_t link_owner, uid_t folder_owner, mode_t folder_mode, uid_t euid) {
    return link_owner == euid && (folder_owner == euid || folder_owner == 0) &&
           (folder_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool OwnFileIsTrusted(uid_t owner, mode_t mode, uid_t euid) {
    return owner == euid && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path PathFromUnicode(UnicodeStringView name) {
    return std::filesystem::path(EncodeName(name));
}

UnicodeString UnicodeFromPath(const std::filesystem::path& p) {
    return DecodeName(p.native());
}

bool DriveAndFileExist(UnicodeStringView name) {
    if (name.empty())
        return false;
    struct stat info {};
    return ::stat(EncodeName(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int64_t FileSize(UnicodeStringView name) {
    if (name.empty())
        return -1;
    struct stat info {};
    if (::stat(EncodeName(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool IsDirectoryWriteable(UnicodeStringView folder) {
    if (folder.empty())
        return false;
    std::string path = EncodeName(folder);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool ReadOnlyFolderW(UnicodeStringView folder) {
    return !IsDirectoryWriteable(folder);
}

UnicodeString TempFolder() {
    return TempFolder(nullptr);
}

UnicodeString TempFolder(UnicodeString* error) {
    const char* runtime_value = std::getenv("XDG_RUNTIME_DIR");
    std::string runtime = runtime_value != nullptr && runtime_value[0] == '/' ? runtime_value : "";
    // A refused folder inside a usable runtime folder is reported, not silently replaced.
    if (!runtime.empty() && IsOwnFolder(runtime))
        return MakeFolder(runtime, {"phrasel"}, true, error);
    return MakeFolder(XdgFolder("XDG_CACHE_HOME", "/.cache"), {"phrasel", "tmp"}, true, error);
}

UnicodeString UserReadWriteFolder() {
    return UserReadWriteFolder(nullptr);
}

UnicodeString UserReadWriteFolder(UnicodeString* error) {
    return MakeFolder(XdgFolder("XDG_DATA_HOME", "/.local/share"), {"phrasel"}, false, error);
}

UnicodeString UserConfigFolder() {
    return UserConfigFolder(nullptr);
}

UnicodeString UserConfigFolder(UnicodeString* error) {
    return MakeFolder(XdgFolder("XDG_CONFIG_HOME", "/.config"), {"phrasel"}, false, error);
}

bool ReadWholeFile(UnicodeStringView name, std::string& bytes, UnicodeString* error, int64_t max_size) {
    bytes.clear();
    UnicodeString shown(name);
    int fd = -1;
    do
        fd = ::open(EncodeName(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetError(error, Format(_QBCantReadFileBecause, {shown, SystemErrorText(errno)}));
        return false;
    }
    auto fail = [&](UnicodeString text) {
        ::close(fd);
        bytes.clear();
        bytes.shrink_to_fit();
        SetError(error, std::move(text));
        return false;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(Format(_QBCantReadFileBecause, {shown, SystemErrorText(errno)}));
    if (S_ISDIR(info.st_mode))
        return fail(Format(_QBCantReadFileBecause, {shown, _QBIsADirectory}));
    if (!S_ISREG(info.st_mode))
        return fail(Format(_QBCantReadFileBecause, {shown, _QBNotARegularFile}));
    // Opened without blocking, so that a FIFO put in a file's place cannot hang the program;
    // a regular file is read as usual.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (max_size < 0)
        max_size = 0;
    if (info.st_size > max_size)
        return fail(Format(_QBFileTooLargeToRead, {shown, static_cast<int64_t>(info.st_size), max_size}));
    // The size is only a hint: the file may grow while it is read, and the limit still holds.
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(Format(_QBCantReadFileBecause, {shown, SystemErrorText(errno)}));
        if (n == 0)
            break;
        if (static_cast<int64_t>(bytes.size()) + n > max_size)
            return fail(
                Format(_QBFileTooLargeToRead, {shown, static_cast<int64_t>(bytes.size()) + n, max_size}));
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomically(UnicodeStringView name, std::string_view bytes, UnicodeString* error,
                         TLinkPolicy links) {
    TAtomicFileWriter writer;
    return writer.Open(name, error, links) && writer.Write(bytes, error) && writer.Commit(error);
}

TAtomicFileWriter::~TAtomicFileWriter() {
    Abort();
    if (fFolder >= 0)
        ::close(fFolder);
}

bool TAtomicFileWriter::Fail(int system_error, UnicodeString* error) {
    SetError(error, Format(_QBCannotWriteToXBecause, {fName, SystemErrorText(system_error)}));
    Abort();
    return false;
}

void TAtomicFileWriter::Abort() {
    if (fHandle >= 0)
        ::close(fHandle);
    fHandle = -1;
    if (!fTemp.empty() && fFolder >= 0)
        ::unlinkat(fFolder, fTemp.c_str(), 0);
    fTemp.clear();
}

bool TAtomicFileWriter::Open(UnicodeStringView name, UnicodeString* error, TLinkPolicy links) {
    Abort();
    if (fFolder >= 0)
        ::close(fFolder);
    fFolder = -1;
    fName = UnicodeString(name);
    if (name.empty())
        return Fail(ENOENT, error);
    fTarget = PathFromUnicode(name);
    const auto refuse = [&](UnicodeStringView why) {
        SetError(error, Format(_QBCannotWriteToXBecause, {fName, why}));
        if (fFolder >= 0)
            ::close(fFolder);
        fFolder = -1;
        return false;
    };
    struct stat info {};
    bool exists = false;
    // The folder is opened one part at a time (OpenFolderWithoutPlantedLinks) and everything
    // after is done relative to it, so no link planted in a shared folder on the way is followed.
    // A link as the last part is followed one step at a time, each step only when the link is
    // trusted; the rename never follows a link, so a link planted after these checks is replaced,
    // not written through.
    for (int depth = 0;; ++depth) {
        fBase = fTarget.filename().native();
        if (fBase.empty() || fBase == "." || fBase == "..")
            return refuse(_QBIsADirectory);
        bool untrusted = false;
        fFolder = OpenFolderWithoutPlantedLinks(fTarget.parent_path(), untrusted);
        if (fFolder < 0) {
            if (untrusted)
                return refuse(_QBLinkNotTrusted);
            return Fail(errno, error);
        }
        exists = ::fstatat(fFolder, fBase.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT)
            return Fail(errno, error);
        if (!exists || !S_ISLNK(info.st_mode))
            break;
        if (links == TLinkPolicy::kRefuseLink)
            return refuse(_QBFolderIsALink);
        if (depth >= 40)
            return Fail(ELOOP, error);
        struct stat folder_info {};
        if (::fstat(fFolder, &folder_info) != 0)
            return Fail(errno, error);
        if (!SymbolicLinkIsTrusted(info.st_uid, folder_info.st_uid, folder_info.st_mode, ::geteuid()))
            return refuse(_QBLinkNotTrusted);
        std::string points_at(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(fFolder, fBase.c_str(), points_at.data(), points_at.size());
        if (length < 0)
            return Fail(errno, error);
        points_at.resize(static_cast<size_t>(length));
        std::filesystem::path link_folder = fTarget.parent_path();
        if (link_folder.empty())
            link_folder = ".";
        fTarget = points_at[0] == '/' ? std::filesystem::path(points_at) : link_folder / points_at;
        ::close(fFolder);
        fFolder = -1;
    }
    if (exists && S_ISDIR(info.st_mode))
        return refuse(_QBIsADirectory);
    // A device or a pipe is never replaced by a file.
    if (exists && !S_ISREG(info.st_mode))
        return refuse(_QBNotARegularFile);
    // Another user's file is replaced (as the folder allows) only when the user says so.
    if (exists && info.st_uid != ::geteuid()) {
        TDialogRequest request;
        request.Text = Format(_QBReplaceFileOfOtherUser, {fName});
        request.Type = TMsgDlgType::Confirmation;
        request.Buttons = mbYes | mbNo;
        request.DefaultButton = TModalResult::No;
        if (FormCentredMessageDlg(request) != TModalResult::Yes)
            return refuse(_QBFolderOwnedByOtherUser);
    }
    RemoveStaleTemporaries(fFolder, fTarget);
    const std::string prefix = TemporaryPrefix(fTarget) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = prefix + RandomSuffix() + ".tmp";
        int fd = ::openat(fFolder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fHandle = fd;
            fTemp = temp;
            // The new file keeps the read and write permissions of the one it replaces; never
            // its execute or set-id bits, which the program's files have no use for.
            if (exists)
                (void)::fchmod(fd, info.st_mode & 0666);
            return true;
        }
        if (errno != EEXIST && errno != EINTR)
            return Fail(errno, error);
    }
    return Fail(EEXIST, error);
}

bool TAtomicFileWriter::Write(std::string_view bytes, UnicodeString* error) {
    if (fHandle < 0)
        return Fail(EBADF, error);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fHandle, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(errno, error);
        if (n == 0)
            return Fail(EIO, error);
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TAtomicFileWriter::Commit(UnicodeString* error) {
    if (fHandle < 0)
        return Fail(EBADF, error);
    const bool synced = gAtomicWritesSynced;
    if (synced && ::fsync(fHandle) != 0)
        return Fail(errno, error);
    int fd = fHandle;
    fHandle = -1;
    if (::close(fd) != 0)
        return Fail(errno, error);
    if (::renameat(fFolder, fTemp.c_str(), fFolder, fBase.c_str()) != 0)
        return Fail(errno, error);
    fTemp.clear();
    // Make the rename itself durable; a failure here no longer loses anything.
    int dir = synced ? ::openat(fFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace phrasel
