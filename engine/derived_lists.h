#pragma once
// The one way every list derived from the concordance lines (collocates, patterns, clusters, plot,
// timeline) is computed: the list is emptied but keeps its headings, takes the line list's Unicode
// flag and names its work in the short progress text; the undeleted lines are walked in row order
// while the stop level is below 2, with the overall percentage every 256 lines and a yield before
// each line; then what was counted is turned into rows. A list type supplies only its own steps.
//
// The work-done flag of the list (the document's, saying the list holds a result and is saved) is
// cleared at the start and set only when the walk went through every line and the rows were made:
// a stop in the middle or an exception leaves it clear. The finishing step runs in every case, so
// that what was counted before a stop or a failure still becomes rows; an exception then goes on to
// the caller. The short progress text is cleared at the end, however it ends.

#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace phrasel {

class TQBBaseList;
class TConcordanceList;
struct TPhraselEntryRec;

// Lines between two reports of the overall percentage.
inline constexpr int32_t kDerivedListProgressLines = 256;

struct TDerivedListSteps {
    // After the list was emptied and given the Unicode flag, before the first line (headings that
    // depend on the settings, counting trees); may be empty.
    std::function<void()> prepare;
    // One undeleted line, with its row in the line list.
    std::function<void(const TPhraselEntryRec& line, int32_t row)> count_line;
    // Turns what was counted into rows (sorting them); runs also after a stop or an exception.
    std::function<void()> finish;
};

// Computes list from lines with steps (see above). True when every line was walked and the rows
// made; work_done says the same.
bool ComputeDerivedList(TQBBaseList& list, TConcordanceList& lines, UnicodeStringView work_name,
                        bool& work_done, const TDerivedListSteps& steps);

} // namespace phrasel
