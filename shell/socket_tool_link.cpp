/*
 * Carries tool messages between processes of one user over Unix-domain sockets, one packet per
 * message. Incoming and outgoing connections both pass AdoptConnection, which checks the peer's
 * user id, and the peer's process id then serves as its window handle. Poll accepts, reads and
 * decodes, and only then delivers; Post writes straight to a peer's socket. A closed connection
 * keeps its slot with fd -1 until the next Poll erases it, so loops must skip such slots. A tool
 * also records the controller's window on its announcement and clears it when that connection
 * closes.
 */
#include "shell/socket_tool_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

// With 100 packets waiting on one connection, a poll reads 64 and leaves 36 for the next.
constexpr int kMaxPacketsPerPoll = 64;

void LogLink(const std::string& text) {
    AddToLogFile(UTF8ToUnicode("Tool link: " + text));
}

// The error number is a parameter because calls made before the text is built, such as close, can
// change errno.
UnicodeString SystemError(const std::string& path, const char* what, int error) {
    return UTF8ToUnicode(path + ": " + what + ": " + std::strerror(error));
}

bool FillAddress(const std::string& path, sockaddr_un& address, UnicodeString* error) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too: the zeroed last byte must remain as the
    // terminator.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        SetError(error, UTF8ToUnicode(path + ": the socket name is empty or too long"));
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The folder of path must belong to this user and be closed to everyone else.
bool FolderIsPrivate(const std::string& path, UnicodeString* error) {
    const size_t slash = path.rfind('/');
    // "/run/x/tool.sock" gives "/run/x/", and a bare "tool.sock" gives the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        SetError(error, SystemError(folder, "can't be used", errno));
        return false;
    }
    // The mask 077 covers every right of group and others: mode 0755 leaves 055 and is refused,
    // 0700 leaves 0 and passes.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        SetError(error, UTF8ToUnicode(folder + ": not a private folder of this user (mode 0700)"));
        return false;
    }
    return true;
}

} // namespace

TSocketToolLink::TSocketToolLink(TLinkRole role) : fRole(role) {}

TSocketToolLink::~TSocketToolLink() {
    // CloseConnection is used instead of a bare close so that a recorded controller window is
    // cleared as well.
    for (TConnection& connection : fConnections)
        CloseConnection(connection);
    if (fListen >= 0) {
        ::close(fListen);
        // Removes the socket file only while it is still the one this link made.
        struct stat st {};
        if (::lstat(fListenPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == fListenInode)
            ::unlink(fListenPath.c_str());
    }
}

// The fields that mark the link as listening are set only at the end, so a failed call leaves it
// not listening and it can be tried again.
bool TSocketToolLink::Listen(UnicodeStringView path, UnicodeString* error) {
    if (fListen >= 0) {
        SetError(error, u"the tool link listens already");
        return false;
    }
    const std::string bytes = PathFromUnicode(path).string();
    sockaddr_un address;
    if (!FillAddress(bytes, address, error) || !FolderIsPrivate(bytes, error))
        return false;

    struct stat st {};
    // A socket file left by an earlier run would make bind fail, so it is removed. Anything else
    // under that name is kept and reported; lstat looks at a symbolic link itself, so a link is
    // refused as well.
    if (::lstat(bytes.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
            SetError(error, UTF8ToUnicode(bytes + ": exists and is not a socket of this user"));
            return false;
        }
        ::unlink(bytes.c_str());
    }

    // SEQPACKET keeps message boundaries, so one recv yields one message. NONBLOCK lets the accept
    // loop in Poll end when nobody is waiting, and CLOEXEC keeps the descriptor out of programs
    // started later.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, SystemError(bytes, "can't make a socket", errno));
        return false;
    }
    // The socket file is made with mode 0600 (the program is single-threaded, so the umask
    // change is seen by nothing else).
    const mode_t old_mask = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_error = errno;
    ::umask(old_mask);
    // The order matters: listen comes last, so no peer can connect before the file's mode is set.
    if (bound != 0 || ::chmod(bytes.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        // The error is picked up before close and unlink, which may overwrite errno.
        const int e = bound != 0 ? bind_error : errno;
        ::close(fd);
        // A failed bind made no file, so only a successful one has something to remove.
        if (bound == 0)
            ::unlink(bytes.c_str());
        SetError(error, SystemError(bytes, "can't listen", e));
        return false;
    }
    // The inode lets the destructor recognise its own socket file later.
    if (::lstat(bytes.c_str(), &st) == 0)
        fListenInode = st.st_ino;
    fListen = fd;
    fListenPath = bytes;
    return true;
}

// Returns the listener's process id as its window handle, or 0 on failure; Post refuses 0 as a
// target.
TToolWindow TSocketToolLink::Connect(UnicodeStringView path, UnicodeString* error) {
    const std::string bytes = PathFromUnicode(path).string();
    sockaddr_un address;
    if (!FillAddress(bytes, address, error))
        return 0;
    // Tested before a socket is made so that the caller gets this exact reason. AdoptConnection
    // tests the limit again, but from here it can then fail only over the peer's user.
    if (fConnections.size() >= kMaxConnections) {
        SetError(error, UTF8ToUnicode(bytes + ": too many connections"));
        return 0;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, SystemError(bytes, "can't make a socket", errno));
        return 0;
    }
    // A Unix-domain connect completes at once or fails; it does not wait for the peer's accept.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int e = errno;
        ::close(fd);
        SetError(error, SystemError(bytes, "can't connect", e));
        return 0;
    }
    // AdoptConnection owns the descriptor from here on and has closed it if it answers false, so
    // it must not be closed again.
    if (!AdoptConnection(fd, false)) {
        SetError(error, UTF8ToUnicode(bytes + ": the listener is not a process of this user"));
        return 0;
    }
    return static_cast<TToolWindow>(fConnections.back().pid);
}

// Takes over fd in every case: it is either stored or closed. The accepted flag changes only the
// wording of the log.
bool TSocketToolLink::AdoptConnection(int fd, bool accepted) {
    ucred cred{};
    socklen_t length = sizeof cred;
    // The kernel supplies these credentials, not the peer's messages, so the process id can later
    // be held against what the peer claims.
    const bool known =
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred;
    if (!known || !PeerMayTalk(cred.uid, ::getuid())) {
        ++fRefusedPeers;
        LogLink(
            std::string(accepted ? "refused a connection" : "refused to talk to a listener") +
            (known ? " of user id " + std::to_string(cred.uid) + " (process " + std::to_string(cred.pid) + ")"
                   : " whose user is unknown"));
        ::close(fd);
        return false;
    }
    if (fConnections.size() >= kMaxConnections) {
        ++fRefusedPeers;
        LogLink("refused a connection of process " + std::to_string(cred.pid) + ": too many connections");
        ::close(fd);
        return false;
    }
    // The -1 stands until the peer announces which tool it is.
    fConnections.push_back({fd, cred.pid, -1});
    return true;
}

void TSocketToolLink::CloseConnection(TConnection& connection) {
    if (connection.fd < 0)
        return;
    ::close(connection.fd);
    // The slot is only marked, not erased, because callers hold a reference into fConnections or
    // are looping over it. The mark also makes a second close harmless.
    connection.fd = -1;
    // The shell window is cleared only while it still names this peer. If controller 600 announced
    // itself after 500, closing 500 leaves 600 recorded.
    if (connection.announced_tool == kToolController && fRole == TLinkRole::Tool &&
        GetShellWnd() == static_cast<TToolWindow>(connection.pid)) {
        SetShellWnd(0);
        SetQBShellInitialised(false);
    }
}

void TSocketToolLink::ReadConnection(TConnection& connection, std::vector<TToolMessage>& arrived) {
    uint8_t buffer[kToolMessageMaxSize + 1];
    // A bounded number per poll, so that a peer that never stops sending can't hold the loop.
    for (int packets = 0; connection.fd >= 0 && packets < kMaxPacketsPerPoll; ++packets) {
        // MSG_TRUNC makes recv report the packet's full length even when it was cut to fit the
        // buffer, so an overlong message shows up in n.
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            // An interrupted call is tried again, but uses up one of the poll's packets.
            if (errno == EINTR)
                continue;
            // EAGAIN only means that nothing is waiting now; any other error ends the connection.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                CloseConnection(connection);
            return;
        }
        if (n == 0) {
            CloseConnection(connection);
            return;
        }
        std::string why;
        std::optional<TToolMessage> message;
        // This test must precede decoding: n can exceed the buffer, and a span of that length
        // would read past its end.
        if (static_cast<size_t>(n) > kToolMessageMaxSize)
            why = "message of " + std::to_string(n) + " bytes is too long";
        else
            message =
                DecodeToolMessage(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), fRole, &why);
        // A peer may announce only itself: process 4100 naming window 4200 is dropped, so it can't
        // pass for another.
        if (message && message->message == WM_TOOL_WINDOW_ANNOUNCE &&
            message->lparam != static_cast<TToolWindow>(connection.pid)) {
            why = "announcement names window " + std::to_string(message->lparam) + ", not its own";
            message.reset();
        }
        if (!message) {
            // A bad message costs only itself: it is counted and logged, and the connection stays
            // open.
            ++fDroppedMessages;
            LogLink("dropped a message from process " + std::to_string(connection.pid) + ": " + why);
            continue;
        }
        if (message->message == WM_TOOL_WINDOW_ANNOUNCE) {
            connection.announced_tool = static_cast<TToolType>(message->wparam);
            // Only a link in the tool role records a controller; CloseConnection undoes both
            // settings.
            if (connection.announced_tool == kToolController && fRole == TLinkRole::Tool) {
                SetShellWnd(static_cast<TToolWindow>(connection.pid));
                SetQBShellInitialised(true);
            }
        }
        arrived.push_back(std::move(*message));
    }
}

void TSocketToolLink::Poll() {
    if (fListen >= 0) {
        for (;;) {
            const int fd = ::accept4(fListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                // Usually nobody is waiting any more; other errors also end the loop and are met
                // again at the next poll.
                break;
            }
            // The result can be ignored, since a refused descriptor is already logged and closed.
            AdoptConnection(fd, true);
        }
    }
    std::vector<TToolMessage> arrived;
    for (TConnection& connection : fConnections)
        ReadConnection(connection, arrived);
    // Erasing waits until the reading loop is over, because it moves the elements. Messages read
    // before a peer closed are in arrived and are still delivered.
    std::erase_if(fConnections, [](const TConnection& c) { return c.fd < 0; });
    // Handed over only now: a handler may post, and a post may close a connection.
    for (const TToolMessage& message : arrived)
        Deliver(message);
}

// Sends to the first open connection of that process. True means the packet was queued for the
// peer, not that it was read.
bool TSocketToolLink::Post(TToolWindow to, const TToolMessage& message) {
    if (to == 0)
        return false;
    for (TConnection& connection : fConnections) {
        if (connection.fd < 0 || static_cast<TToolWindow>(connection.pid) != to)
            continue;
        const std::string packet = EncodeToolMessage(message);
        for (;;) {
            // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE, which
            // would end the program by default.
            const ssize_t n =
                ::send(connection.fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(packet.size()))
                return true;
            if (n < 0 && errno == EINTR)
                continue;
            // A full queue loses this message but keeps the connection, and the program never
            // waits for a slow peer; other failures close it.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                LogLink("dropped a message to process " + std::to_string(connection.pid) +
                        ": it is not reading");
            } else {
                LogLink("lost the connection to process " + std::to_string(connection.pid));
                CloseConnection(connection);
            }
            return false;
        }
    }
    return false;
}

bool TSocketToolLink::CanReachController() const {
    // A listening link counts even without a connection, since a controller can still connect to
    // it.
    return fListen >= 0 || !fConnections.empty();
}

// The descriptors stay owned by the link. The list is a snapshot, to be fetched again after Poll,
// Post or Connect may have changed the connections.
std::vector<int> TSocketToolLink::Handles() const {
    std::vector<int> handles;
    if (fListen >= 0)
        handles.push_back(fListen);
    for (const TConnection& connection : fConnections)
        if (connection.fd >= 0)
            handles.push_back(connection.fd);
    return handles;
}

std::vector<TToolWindow> TSocketToolLink::PeerWindows() const {
    std::vector<TToolWindow> windows;
    for (const TConnection& connection : fConnections)
        if (connection.fd >= 0)
            windows.push_back(static_cast<TToolWindow>(connection.pid));
    return windows;
}

bool InstallSocketToolLink(TToolType tool, UnicodeString* error) {
    const UnicodeString path = ToolSocketPath(tool);
    if (path.empty()) {
        SetError(error, u"the private folder for the tool link can't be used");
        return false;
    }
    // The link is installed only once it listens; on failure it is destroyed here and the
    // installed link stays as it was.
    auto link = std::make_unique<TSocketToolLink>(TLinkRole::Tool);
    if (!link->Listen(path, error))
        return false;
    InstallToolLink(std::move(link));
    return true;
}

UnicodeString ToolSocketPath(TToolType tool) {
    const UnicodeString folder = TempFolder();
    if (folder.empty())
        return {};
    // The process id gives each running copy of a tool its own name: tool 2 in process 4711 gets
    // "tool-2-4711.sock".
    return folder +
           UTF8ToUnicode("tool-" + std::to_string(tool) + "-" + std::to_string(::getpid()) + ".sock");
}

} // namespace phrasel
