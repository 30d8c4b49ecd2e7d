#pragma once
// The yield hook of the window: MyYieldProcess lets Qt process pending events, at most once per
// interval, so that a loop that yields on every line does not pay for event processing each time.

#include <chrono>

namespace phrasel {

inline constexpr std::chrono::milliseconds kYieldInterval{20};

// Installs the hook (platform/runtime.h SetYieldHook).
void InstallQtYieldHook(std::chrono::milliseconds interval = kYieldInterval);

} // namespace phrasel
