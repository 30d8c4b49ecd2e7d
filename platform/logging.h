#pragma once
// The program's log: a plain text file that lines are appended to while logging is on. Units that
// log their own end register once; LogUnitsQuit writes their "quit <unit>" lines at shutdown.
// Writing the log never fails the program: a file that cannot be opened or written is skipped.

#include "platform/types.h"

namespace phrasel {

// The logging switch (off at start). While off, nothing is written and no file is made.
bool LoggingIsOn();
void SetLoggingOn(bool on);

// The file the lines go to. An empty name means the default, DefaultLogFilename().
void SetLogFilename(UnicodeStringView name);
UnicodeString LogFilename();
// phrasel.log in the user's read/write folder.
UnicodeString DefaultLogFilename();

// Appends text as one line when logging is on. Line breaks inside the text (CR LF, CR or LF)
// become line ends of the file, so a text may span several lines.
void AddToLogFile(UnicodeStringView text) noexcept;

// Starts a new section of the log: an empty line, then a line with the local date and time.
void StartNewLogSection() noexcept;

// Registers a unit whose end is logged as "quit " + unit_name; a name registered twice is logged
// once. Safe to call from a static initialiser.
void RegisterUnitForQuitLog(UnicodeStringView unit_name);

// Registers its unit when constructed: one static object per unit that logs its end.
class TUnitQuitLogger {
public:
    explicit TUnitQuitLogger(UnicodeStringView unit_name) { RegisterUnitForQuitLog(unit_name); }
};

// Called once at shutdown: when logging is on, writes "quit <unit>" for every registered unit,
// the last registered first (the order units end in). Later calls write nothing.
void LogUnitsQuit() noexcept;

// Switch off, default file name, no registered units, shutdown not yet logged.
void ResetLoggingForTests();

} // namespace phrasel
