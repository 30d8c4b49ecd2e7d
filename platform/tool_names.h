#pragma once
// The names of the suite's tools, by tool number, as the program shows them (file filters, boxes
// that name a tool). The concordance and controller numbers are in platform/settings_library.h.

#include "platform/types.h"

namespace phrasel {

inline constexpr TToolType kToolWordList = 0;
inline constexpr TToolType kToolKeyWords = 2;
// The tool whose open filter also offers corpus indexes (list type 23).
inline constexpr TToolType kToolIndexUser = 7;

// "Word list", "Concordance", "Key words", "Controller", "Index"; "Phrasel" for any other number.
UnicodeStringView ToolName(TToolType tool);

} // namespace phrasel
