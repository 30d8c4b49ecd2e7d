#pragma once
// Whether a yield may let the user act: a yield hook of platform/runtime.h is set that lets the
// user act (the window's; not the command-line tools' stop on Ctrl-C, and no hook in most tests).
// Code that lets other threads read what the user could change during a yield asks it.

namespace phrasel {

bool YieldsLetTheUserAct();

} // namespace phrasel
