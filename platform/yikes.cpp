// The runtime's checkpoint routine: one log line a call while logging is on.

#include "platform/yikes.h"

#include "platform/logging.h"

namespace phrasel {

void Yikes() noexcept {
    if (LoggingIsOn())
        AddToLogFile(kYikesLogLine);
}

} // namespace phrasel
