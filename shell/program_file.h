#pragma once
// The program's own file, as the system names it (/proc/self/exe).

#include "platform/types.h"

namespace phrasel {

// The full name of the running program's file; empty when the system does not say.
UnicodeString ProgramFileName();
// Its name without the folder ("phrasel").
UnicodeString ProgramShortFileName();

} // namespace phrasel
