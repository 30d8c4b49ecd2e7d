#include "platform/error_report.h"

#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

TBugRec &State() {
    static TBugRec record;
    return record;
}

TBugRecObserver &Observer() {
    static TBugRecObserver observer;
    return observer;
}

} // namespace

const TBugRec &BugRec() {
    return State();
}

void SetBugRecCaptionAndRoutine(UnicodeStringView caption, UnicodeStringView routine) {
    // The record names the main thread's step; a worker's failure is reported by the main thread.
    if (OnWorkerThread())
        return;
    if (LoggingIsOn()) {
        UnicodeString line(caption);
        line += u" : ";
        line += routine;
        AddToLogFile(line);
    }
    State().caption = UnicodeString(caption);
    State().routine = UnicodeString(routine);
    if (Observer())
        Observer()(State());
}

TBugRecObserver SetBugRecObserver(TBugRecObserver observer) {
    std::swap(Observer(), observer);
    return observer;
}

void FormatBugReport(UnicodeString &text) {
    // A step that named no routine (or none at all) is told without the empty parts.
    const TBugRec &r = State();
    if (!r.caption.empty() && !r.routine.empty())
        text = Format(_QBBugReport, {r.caption, r.routine});
    else if (!r.caption.empty() || !r.routine.empty())
        text = Format(_QBBugReportInStep, {r.caption.empty() ? r.routine : r.caption});
    else
        text = UnicodeString(_QBBugReportNoStep);
}

UnicodeString FormatBugReport() {
    UnicodeString text;
    FormatBugReport(text);
    return text;
}

void ResetBugRecForTests() {
    State() = TBugRec{};
}

} // namespace phrasel
