#pragma once
// The program's start-up duties below the window, in their order, and their undoing at shutdown:
// the settings of this tool, the log, the headings table, the entry matcher of search words, the
// engine's hooks (re-reading a line, showing a line, the plot of one text) and the user's
// character entities. The program (app/main.cpp) and the window's tests hold one for their life.

#include "platform/types.h"

namespace phrasel {

class TMainWindowStartUp {
public:
    TMainWindowStartUp();
    ~TMainWindowStartUp();
    TMainWindowStartUp(const TMainWindowStartUp&) = delete;
    TMainWindowStartUp& operator=(const TMainWindowStartUp&) = delete;

    // Whether the suite's controller runs (its lock is held); without it the program runs alone.
    bool ControllerRunning() const { return fControllerRunning; }

private:
    bool fControllerRunning = false;
};

} // namespace phrasel
