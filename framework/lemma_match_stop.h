#pragma once
// The lemma, match and stop passes of a result list, matching rows by search words, duplicates and
// merging. The passes are members of TQBBaseList (result_list.h); their bodies are in
// lemma_match_stop.cpp, with the small free pieces below.
//
// Every pass that changes flags records them as undo actions that name entries, so undoing the
// pass's actions puts back exactly the flags that were there:
// - a match pass records one action (action 2 may record two: the rows it deletes, then the
//   matching rows it restores that were deleted before);
// - a stop pass records the deletion of the stop words, then the zap;
// - a duplicate search records one action for all the rows it marks.
// The lemma pass joins without undo and may add head rows, which no undo action takes back.

#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace phrasel {

// The progress method of a long pass: the overall percent (overall true) or the percent of the
// current step.
using TProgressPercent = std::function<void(int32_t percent, bool overall)>;

// How one word of a match list is looked up: exactly (case-insensitive), or by position
// (case-sensitive) once a leading and a trailing "*" are cut off: at_start when the word did not
// begin with "*", at_end when it did not end with "*", is_number when it begins with "#" (which stays
// in the word).
struct TMatchListWord {
    UnicodeString word;
    bool exact = true;
    bool at_start = true;
    bool at_end = true;
    bool is_number = false;
};
TMatchListWord ParseMatchListWord(UnicodeStringView word);

} // namespace phrasel
