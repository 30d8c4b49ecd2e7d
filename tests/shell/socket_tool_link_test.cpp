// Tests of the tool link over a Unix-domain socket: a round trip with a controller in another
// process, the socket's permissions, refused peers and dropped messages.

#include "shell/socket_tool_link.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/shell/link_fixture.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing_support::SpitFile;
using testing_support::TTempFolder;

// Polls link until done() or about ten seconds have passed.
bool PollUntil(TToolLink& link, const std::function<bool()>& done) {
    // Two thousand rounds with a pause of 5 ms add up to ten seconds of waiting; the time spent
    // inside Poll comes on top. done() is asked straight after each Poll, so whatever that Poll
    // delivered already counts.
    for (int i = 0; i < 2000; ++i) {
        link.Poll();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The code word carries both the tool and the code, while lparam names the sender's window. The
// tests that play the controller pass their own process id as that window.
TToolMessage CodeMessage(TToolType tool, uint16_t code, TToolWindow sender) {
    TToolMessage m;
    m.message = WM_TOOL_CODE;
    m.wparam = PackCodeWord(tool, code);
    m.lparam = sender;
    return m;
}

// Here wparam is the bare tool number and not a packed code word, so the controller child can
// compare it with plain 1.
TToolMessage Announcement(TToolType tool, TToolWindow window) {
    TToolMessage m;
    m.message = WM_TOOL_WINDOW_ANNOUNCE;
    m.wparam = static_cast<uint32_t>(tool);
    m.lparam = window;
    return m;
}

// A raw packet client of the socket at path (no checks of its own).
int RawConnect(const std::string& path) {
    // SOCK_SEQPACKET keeps packet borders: each send arrives as one message, so a bad packet
    // cannot run into the next one.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and at most one byte less than the field is copied, so the path
    // always ends in a zero byte.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A failed socket() skips this branch and its -1 is returned below, so callers need only test
    // for a negative descriptor.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SendRaw(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
    // whole test process. A failing ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// What the controller child reports through its exit status.
enum TChildResult { kChildOk = 0, kChildNoConnect = 10, kChildNoAnnounce, kChildNoCode, kChildWrongCode };

// The controller's side, in a child process: connects, announces itself, waits for the tool's
// announcement and its 4601, answers with an unknown code and then quit.
int RunController(const std::string& path) {
    // This runs after fork(), where a failed test macro would not reach the parent's results. Each
    // failure is therefore returned as a number that becomes the exit status.
    TSocketToolLink link(TLinkRole::Controller);
    const TToolWindow tool = link.Connect(UnicodeFromPath(path));
    if (tool == 0)
        return kChildNoConnect;
    std::vector<TToolMessage> got;
    // The handler is in place before the first Post, so no reply can arrive without being
    // recorded.
    link.SetInboundHandler([&](const TToolMessage& m) { got.push_back(m); });
    // The window announced is this process's id. The tool compares it with its peer: an
    // announcement of self + 1 is dropped in the malformed-message test below.
    if (!link.Post(tool, Announcement(kToolController, static_cast<TToolWindow>(::getpid()))))
        return kChildNoConnect;
    // Both replies are awaited together and then checked by position, the announcement first and
    // the code second. On a timeout, the number received tells which of them is lacking.
    if (!PollUntil(link, [&] { return got.size() >= 2; }))
        return got.empty() ? kChildNoAnnounce : kChildNoCode;
    if (got[0].message != WM_TOOL_WINDOW_ANNOUNCE || got[0].wparam != 1 || got[0].lparam != tool)
        return kChildNoAnnounce;
    // The high half of 0x000111F9 is 1, the tool's number, and the low half 0x11F9 is 4601, the
    // code.
    if (got[1].message != WM_TOOL_CODE || got[1].wparam != 0x000111F9u || got[1].lparam != tool)
        return kChildWrongCode;
    // Sent before the quit on purpose: packets keep their order, so once the quit has arrived the
    // tool has already counted this one as dropped.
    link.Post(tool, CodeMessage(kToolController, 9999, ::getpid())); // refused by the tool
    link.Post(tool, CodeMessage(kToolController, tc_quit, ::getpid()));
    // Stays until the tool has read everything and closes its end.
    PollUntil(link, [&] { return link.PeerWindows().empty(); });
    return kChildOk;
}

class SocketToolLinkTest : public testing_support::TLinkTest {};

TEST_F(SocketToolLinkTest, RoundTripWithAControllerInAnotherProcess) {
    const UnicodeString path = ToolSocketPath(kToolConcordance);
    ASSERT_FALSE(path.empty());
    UnicodeString error;
    ASSERT_TRUE(InstallSocketToolLink(kToolConcordance, &error)) << std::string(error.begin(), error.end());
    // The installed link is owned elsewhere, and this pointer is good only until
    // InstallToolLink(nullptr) below. The cast gives access to the counters of dropped messages
    // and refused peers.
    auto* link = dynamic_cast<TSocketToolLink*>(&ToolLink());
    ASSERT_NE(link, nullptr);
    std::vector<TToolMessage> inbound;
    link->SetInboundHandler([&](const TToolMessage& m) { inbound.push_back(m); });

    // The tool listens before the fork, so the socket is there when the child connects. The child
    // leaves through _exit, which skips exit handlers and static destructors of the state it
    // inherited from the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(RunController(PathFromUnicode(path).string()));

    RegisterMainWindow(DefaultOwnWindow());
    // The controller's announcement makes it the controller.
    ASSERT_TRUE(PollUntil(*link, [] { return GetShellWnd() != 0; }));
    // The child announced its own process id, which is the number fork() returned here.
    EXPECT_EQ(GetShellWnd(), static_cast<TToolWindow>(child));
    EXPECT_TRUE(GetQBShellInitialised());
    EXPECT_TRUE(PostToController(tc_file_open));
    // The inbound list may hold messages other than codes, so the wait is for a code at its end.
    // As 9999 is dropped before the handler, that code can only be the quit.
    ASSERT_TRUE(PollUntil(*link, [&] { return !inbound.empty() && inbound.back().message == WM_TOOL_CODE; }));
    EXPECT_EQ(CodeOfWord(inbound.back().wparam), tc_quit);
    EXPECT_EQ(ToolOfWord(inbound.back().wparam), kToolController);
    EXPECT_EQ(link->DroppedMessages(), 1); // the unknown code 9999
    EXPECT_EQ(link->RefusedPeers(), 0);

    InstallToolLink(nullptr); // closes the tool's end; the child then ends
    int status = 0;
    // This must follow the removal of the link: the child stays until its peer is gone, and
    // waiting first would hold both processes until the child's ten seconds ran out.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this is checked before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kChildOk);
    EXPECT_EQ(GetShellWnd(), 0u);
    EXPECT_FALSE(GetQBShellInitialised());
    EXPECT_FALSE(std::filesystem::exists(PathFromUnicode(path))); // removed with the link
}

TEST_F(SocketToolLinkTest, TheControllerGoesWhenItsConnectionCloses) {
    TSocketToolLink link(TLinkRole::Tool);
    const UnicodeString path = ToolSocketPath(kToolConcordance);
    ASSERT_TRUE(link.Listen(path));
    const int fd = RawConnect(PathFromUnicode(path).string());
    ASSERT_GE(fd, 0);
    // The raw client lives in the test process itself, so getpid() is the true id of the peer and
    // the announcement is accepted.
    SendRaw(fd, EncodeToolMessage(Announcement(kToolController, static_cast<TToolWindow>(::getpid()))));
    ASSERT_TRUE(PollUntil(link, [] { return GetShellWnd() != 0; }));
    ::close(fd);
    // The closed connection is noticed while polling, so the result is waited for and not read at
    // once.
    EXPECT_TRUE(PollUntil(link, [] { return GetShellWnd() == 0; }));
    EXPECT_FALSE(GetQBShellInitialised());
}

TEST_F(SocketToolLinkTest, TheSocketIsPrivateAndOnlyMadeInAPrivateFolder) {
    TTempFolder folder;
    const std::filesystem::path run = folder.Path() / "run";
    // create_directory is subject to the umask; the chmod after it sets exactly 0700, whatever the
    // environment.
    std::filesystem::create_directory(run);
    ::chmod(run.c_str(), 0700);
    {
        // The inner block ends this link before the next case starts in the same folder.
        TSocketToolLink link;
        ASSERT_TRUE(link.Listen(UnicodeFromPath(run / "tool.sock")));
        // lstat looks at the entry itself and would not follow a symbolic link, so the type and
        // mode checked are those of what Listen made.
        struct stat st {};
        ASSERT_EQ(::lstat((run / "tool.sock").c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A socket left by an ended process is replaced; a file of another kind is not touched.
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (run / "stale.sock").c_str(), sizeof address.sun_path - 1);
        // bind alone creates the socket file, and closing the descriptor does not remove it. No
        // listener is needed to leave a stale one behind.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd); // the file stays, as after a crash
        TSocketToolLink again;
        EXPECT_TRUE(again.Listen(UnicodeFromPath(run / "stale.sock")));
    }
    SpitFile(run / "file.sock", "data");
    UnicodeString error;
    TSocketToolLink link;
    EXPECT_FALSE(link.Listen(UnicodeFromPath(run / "file.sock"), &error));
    EXPECT_NE(error.find(u"file.sock"), UnicodeString::npos);
    EXPECT_EQ(testing_support::SlurpFile(run / "file.sock"), "data");

    const std::filesystem::path open = folder.Path() / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    // With 0755 other users could enter the folder. Listen refuses it before creating anything, as
    // the last check shows, and the error names the mode required.
    EXPECT_FALSE(link.Listen(UnicodeFromPath(open / "tool.sock"), &error));
    EXPECT_NE(error.find(u"0700"), UnicodeString::npos);
    EXPECT_FALSE(std::filesystem::exists(open / "tool.sock"));
}

TEST_F(SocketToolLinkTest, MalformedAndUnknownMessagesAreDropped) {
    TSocketToolLink link(TLinkRole::Tool);
    const UnicodeString path = ToolSocketPath(kToolConcordance);
    ASSERT_TRUE(link.Listen(path));
    std::vector<TToolMessage> inbound;
    link.SetInboundHandler([&](const TToolMessage& m) { inbound.push_back(m); });
    const int fd = RawConnect(PathFromUnicode(path).string());
    ASSERT_GE(fd, 0);
    const TToolWindow self = static_cast<TToolWindow>(::getpid());
    SendRaw(fd, "garbage");
    // A packet of 2000 bytes counts as one dropped message and not as several, which the exact
    // total of 4 depends on.
    SendRaw(fd, std::string(2000, 'x'));
    SendRaw(fd, EncodeToolMessage(Announcement(kToolController, self + 1)));          // not its own window
    SendRaw(fd, EncodeToolMessage(CodeMessage(kToolController, tc_file_open, self))); // not for the tool
    // The one acceptable message goes last. Once it has been delivered, the four before it have
    // been dealt with and the count can be compared exactly.
    SendRaw(fd, EncodeToolMessage(CodeMessage(kToolController, tc_stop_asap, self)));
    ASSERT_TRUE(PollUntil(link, [&] { return !inbound.empty(); }));
    EXPECT_EQ(link.DroppedMessages(), 4);
    ASSERT_EQ(inbound.size(), 1u);
    EXPECT_EQ(CodeOfWord(inbound[0].wparam), tc_stop_asap);
    EXPECT_EQ(GetShellWnd(), 0u); // the false announcement made nobody the controller
    ::close(fd);
}

TEST_F(SocketToolLinkTest, APeerOfAnotherUserIsRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root, to run a peer as another user";
    TTempFolder folder;
    const std::filesystem::path run = folder.Path() / "run";
    std::filesystem::create_directory(run);
    ::chmod(run.c_str(), 0700);
    SetLoggingOn(true);
    SetLogFilename(UnicodeFromPath(folder.Path() / "link.log"));
    TSocketToolLink link(TLinkRole::Tool);
    // Listen has to come before the chmod calls below, since it refuses a folder open to others.
    ASSERT_TRUE(link.Listen(UnicodeFromPath(run / "tool.sock")));
    std::vector<TToolMessage> inbound;
    link.SetInboundHandler([&](const TToolMessage& m) { inbound.push_back(m); });
    // Even if the file permissions were opened up, the peer check refuses the other user.
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(run.c_str(), 0755);
    ::chmod((run / "tool.sock").c_str(), 0666);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first: after setuid the process no longer has the right to change
        // it. Exit status 20 marks a failure here and 21 a failed connection.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(20);
        const int fd = RawConnect((run / "tool.sock").string());
        if (fd < 0)
            ::_exit(21);
        const std::string quit = EncodeToolMessage(CodeMessage(kToolController, tc_quit, ::getpid()));
        ::send(fd, quit.data(), quit.size(), MSG_NOSIGNAL);
        ::_exit(0);
    }
    int status = 0;
    // The parent does not poll until the child has ended. The connection waits in the listening
    // socket's queue meanwhile, so the child can connect, send and leave without an answer.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(PollUntil(link, [&] { return link.RefusedPeers() == 1; }));
    // One more Poll gives a message of the refused peer another chance to show up before the
    // inbound list is found empty.
    link.Poll();
    EXPECT_TRUE(inbound.empty());
    EXPECT_EQ(panic_mode(), 0);
    const std::string log = testing_support::SlurpFile(folder.Path() / "link.log");
    EXPECT_NE(log.find("Tool link: refused a connection of user id 65534"), std::string::npos) << log;
}

} // namespace
} // namespace phrasel
