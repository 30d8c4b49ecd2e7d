#include "engine/derived_lists.h"

#include <exception>

#include "engine/phrasel_base.h"
#include "platform/progress.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// Showing a progress text yields, and a yield may throw: after a failure the text is cleared
// without letting a second exception replace the first.
void ClearShortMessageAfterFailure() noexcept {
    try {
        ProgressObject().ProgressShortMessage(u"");
    } catch (...) {
    }
}

// A stop of level 2 or more ends the walk.
constexpr int32_t kStopLevel = 2;

} // namespace

bool ComputeDerivedList(TQBBaseList& list, TConcordanceList& lines, UnicodeStringView work_name,
                        bool& work_done, const TDerivedListSteps& steps) {
    work_done = false;
    list.ClearButNotGridHeadings();
    list.SetUnicode(lines.OperatingInUnicode());
    ProgressObject().ProgressShortMessage(work_name);

    bool walked = false;
    try {
        if (steps.prepare)
            steps.prepare();
        const int32_t count = lines.Count();
        walked = true;
        for (int32_t row = 0; row < count; ++row) {
            if (panic_mode() >= kStopLevel) {
                walked = false;
                break;
            }
            // A yield may have taken lines out (the list is the user's meanwhile).
            if (row >= lines.Count()) {
                walked = false;
                break;
            }
            if (lines.GetDeleted(row))
                continue;
            if (row % kDerivedListProgressLines == 0)
                ProgressObject().OverallPercent(PercentOf(row, count));
            MyYieldProcess();
            if (row >= lines.Count()) {
                walked = false;
                break;
            }
            if (steps.count_line)
                steps.count_line(lines.Line(row)->data(), row);
        }
    } catch (...) {
        // What was counted still becomes rows; the first failure is the one reported.
        try {
            if (steps.finish)
                steps.finish();
        } catch (...) {
        }
        ClearShortMessageAfterFailure();
        throw;
    }
    if (steps.finish)
        steps.finish();
    ProgressObject().ProgressShortMessage(u"");
    // A stop that came during the last line's yield or the finishing step ends it unfinished too.
    work_done = walked && panic_mode() < kStopLevel;
    return work_done;
}

} // namespace phrasel
