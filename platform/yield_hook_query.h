#pragma once
// Whether a yield may let the user act: the yield hook of platform/runtime.h is set (the window
// sets it; the command-line tools and most tests do not). Code that lets other threads read what
// the user could change during a yield asks it.

namespace phrasel {

bool YieldHookSet();

} // namespace phrasel
