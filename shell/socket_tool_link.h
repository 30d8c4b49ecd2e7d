#pragma once
// The tool link over a Unix-domain socket (SOCK_SEQPACKET, one message per packet; the protocol
// is in docs/formats.md, "Tool link socket").
//
// The tool listens on a socket of its own in the private per-user folder (TempFolder(), mode
// 0700); the socket file has mode 0600. A controller, or another tool of the same user, connects
// to it, and both send messages over that connection. Every connection's peer is checked with
// SO_PEERCRED when it is made: a process of another user is refused and the refusal logged.
// Only the known messages and codes of the receiving role are accepted; anything else, a packet
// of the wrong form included, is dropped and logged.
//
// A window number on this link is the process id of the peer, as SO_PEERCRED gives it; a peer's
// announcement must name its own process. When a peer announces itself as the controller (tool
// 4), its window becomes the settings library's controller window (SetShellWnd) and the
// controller counts as ready; when its connection closes, both are cleared.
//
// Nothing blocks: sockets are non-blocking, a post that the peer cannot take now is dropped.
// Poll() (the event loop calls it when a handle of Handles() is readable) accepts connections,
// reads packets and hands accepted messages to the inbound handler after reading.

#include <sys/types.h>

#include <vector>

#include "shell/tool_link.h"

namespace phrasel {

class TSocketToolLink : public TToolLink {
public:
    // role: which messages this end accepts (a tool accepts the controller's codes).
    explicit TSocketToolLink(TLinkRole role = TLinkRole::Tool);
    ~TSocketToolLink() override;
    TSocketToolLink(const TSocketToolLink&) = delete;
    TSocketToolLink& operator=(const TSocketToolLink&) = delete;

    // Listens at path, whose folder must be a folder of this user closed to others (mode 0700). A
    // socket file of this user left at path by an ended process is replaced; anything else there
    // is refused. False with an error naming the path.
    bool Listen(UnicodeStringView path, UnicodeString* error = nullptr);
    // Connects to the socket at path; its listener must be a process of this user. Answers the
    // peer's window (its process id), 0 with an error on failure.
    TToolWindow Connect(UnicodeStringView path, UnicodeString* error = nullptr);

    bool Post(TToolWindow to, const TToolMessage& message) override;
    void Poll() override;
    bool CanReachController() const override;

    // The handles the event loop watches for reading.
    std::vector<int> Handles() const;
    // The windows of the peers connected now.
    std::vector<TToolWindow> PeerWindows() const;
    // Connections refused for their user, and messages dropped, since the link was made.
    int RefusedPeers() const { return fRefusedPeers; }
    int DroppedMessages() const { return fDroppedMessages; }

    // At most this many peers at once; more are refused.
    static constexpr size_t kMaxConnections = 16;

private:
    struct TConnection {
        int fd = -1;
        pid_t pid = 0;
        TToolType announced_tool = -1;
    };

    // Checks a new connection's peer and keeps it; false (closed, logged) when refused.
    bool AdoptConnection(int fd, bool accepted);
    void ReadConnection(TConnection& connection, std::vector<TToolMessage>& arrived);
    void CloseConnection(TConnection& connection);

    TLinkRole fRole;
    int fListen = -1;
    std::string fListenPath;
    ino_t fListenInode = 0;
    std::vector<TConnection> fConnections;
    int fRefusedPeers = 0;
    int fDroppedMessages = 0;
};

// Makes the socket form the process's tool link, listening at ToolSocketPath(tool); false with
// an error (the link in force stays) when the socket can't be made.
bool InstallSocketToolLink(TToolType tool, UnicodeString* error = nullptr);

// The socket the tool listens on: TempFolder() + "tool-<tool>-<process id>.sock"; empty when the
// private folder can't be used.
UnicodeString ToolSocketPath(TToolType tool);

} // namespace phrasel
