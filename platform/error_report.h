#pragma once
// The error-report record: what the program is doing now, in words for the user (caption) and as
// the name of the routine. Each preparation step records itself here, so that a failure can say
// where it happened.

#include <functional>

#include "platform/types.h"

namespace phrasel {

struct TBugRec {
    UnicodeString caption;
    UnicodeString routine;
};

// The process-wide record.
const TBugRec &BugRec();

// Stores both texts; when logging is on, first logs caption + " : " + routine.
void SetBugRecCaptionAndRoutine(UnicodeStringView caption, UnicodeStringView routine);

// Told the record after each change (the crash reporter keeps a copy it can read while the
// program crashes); none by default. Answers the observer it replaces.
using TBugRecObserver = std::function<void(const TBugRec &)>;
TBugRecObserver SetBugRecObserver(TBugRecObserver observer);

// The report text made from the stored caption and routine.
void FormatBugReport(UnicodeString &text);
UnicodeString FormatBugReport();

// An empty record.
void ResetBugRecForTests();

} // namespace phrasel
