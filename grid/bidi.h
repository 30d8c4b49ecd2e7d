#pragma once
// Bidirectional text for painters: a line of text in logical order (as stored) turned into
// drawing order (left to right), so that the drawing operations hold every run of text where it
// is to appear. A painter calls this once per display line, after any line breaking, since lines
// are broken in logical order.

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// The line's runs reordered by the bidirectional algorithm in its base direction (rtl: right to
// left), right-to-left runs reversed and their brackets mirrored, combining marks kept after their
// base letter. A line that holds nothing of the other direction comes back as it is.
UnicodeString InDrawingOrder(UnicodeStringView text, bool rtl);

// The same in the line's own direction, that of its first strong letter (rtl when it has none):
// a caption such as "Sent." or "Word #" keeps its order in a right-to-left grid.
UnicodeString InOwnDrawingOrder(UnicodeStringView text, bool rtl);

// The embedding level of every character of a line in its base direction (rtl: right to left), as
// the bidirectional algorithm resolves it, brackets paired (odd: the character runs right to
// left). False, levels untouched, for a line with nothing right to left in it (all even then).
bool ResolvedLevels(UnicodeStringView text, bool rtl, std::vector<uint8_t>& levels);

} // namespace phrasel
