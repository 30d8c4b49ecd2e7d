/*
 * Owns the process's one link in a function-local static, lends it by reference and swaps it on
 * installation; also records posts and delivers arrivals for the recording link.
 */
#include "shell/tool_link.h"

#include "platform/settings_library.h"

namespace phrasel {

namespace {

std::unique_ptr<TToolLink>& Slot() {
    static std::unique_ptr<TToolLink> link = std::make_unique<TNoToolLink>();
    return link;
}

} // namespace

bool TRecordingToolLink::Post(TToolWindow to, const TToolMessage& message) {
    Posted.push_back({to, message});
    return true;
}

void TRecordingToolLink::Poll() {
    if (OnPoll)
        OnPoll();
    std::vector<TToolMessage> arrived;
    // Emptied before delivery, so a handler that calls Arrive fills the next Poll's batch, not the
    // vector being walked.
    arrived.swap(fArrived);
    for (const TToolMessage& message : arrived)
        Deliver(message);
}

TToolLink& ToolLink() {
    return *Slot();
}

std::unique_ptr<TToolLink> InstallToolLink(std::unique_ptr<TToolLink> link) {
    if (!link)
        link = std::make_unique<TNoToolLink>();
    std::swap(Slot(), link);
    return link;
}

} // namespace phrasel
