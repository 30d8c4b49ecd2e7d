#pragma once
// The tool link: how messages reach the suite controller or another tool of the same user, in
// place of posted window messages. Three forms:
// - TNoToolLink (the default): the program runs alone; every post is dropped and nothing waits;
// - TRecordingToolLink: records every post (tests);
// - TSocketToolLink (shell/socket_tool_link.h): a Unix-domain socket in the private folder.
// Posting never blocks and is never answered: a post that can't be delivered is dropped.
// Messages that arrive are handed to the inbound handler while the link is polled (from the
// event loop, and from the waits of shell/controller_link.h).

#include <functional>
#include <memory>
#include <vector>

#include "shell/tool_messages.h"

namespace phrasel {

class TToolLink {
public:
    using TInboundHandler = std::function<void(const TToolMessage& message)>;

    virtual ~TToolLink() = default;
    // Posts message to the window `to`; false when it was dropped.
    virtual bool Post(TToolWindow to, const TToolMessage& message) = 0;
    // Takes in whatever has arrived and hands each accepted message to the handler.
    virtual void Poll() {}
    // Whether a controller could ever be reached through this link (false: waiting for one is
    // pointless).
    virtual bool CanReachController() const = 0;

    // Called with each accepted message; none by default. The handler may post and poll, but
    // must not replace the link it is called from (a quit is carried out after the poll).
    void SetInboundHandler(TInboundHandler handler) { fInbound = std::move(handler); }

protected:
    void Deliver(const TToolMessage& message) {
        if (fInbound)
            fInbound(message);
    }

private:
    TInboundHandler fInbound;
};

// The program alone: nothing is sent, nothing arrives.
class TNoToolLink : public TToolLink {
public:
    bool Post(TToolWindow, const TToolMessage&) override { return false; }
    bool CanReachController() const override { return false; }
};

// Records every post; messages may be handed in as if they had arrived.
class TRecordingToolLink : public TToolLink {
public:
    struct TPosted {
        TToolWindow to;
        TToolMessage message;
    };

    bool Post(TToolWindow to, const TToolMessage& message) override;
    bool CanReachController() const override { return Reachable; }
    void Poll() override;

    // Hands message to the inbound handler at the next Poll.
    void Arrive(TToolMessage message) { fArrived.push_back(std::move(message)); }

    std::vector<TPosted> Posted;
    bool Reachable = true;
    // Called at each Poll, before arrived messages are delivered (a test's controller acts here).
    std::function<void()> OnPoll;

private:
    std::vector<TToolMessage> fArrived;
};

// The process-wide link (a TNoToolLink until one is installed). Installing answers the link it
// replaces; nullptr puts the no-link form back.
TToolLink& ToolLink();
std::unique_ptr<TToolLink> InstallToolLink(std::unique_ptr<TToolLink> link);

} // namespace phrasel
