#pragma once
// The crash handler: when the program dies of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) or
// aborts (SIGABRT, also after an exception that nobody caught), it saves a report in the
// report folder (the user's read/write folder), says on standard error where it is, logs each
// step when logging is on, and dies of the same signal. Reports are saved locally only; nothing
// is sent anywhere.
//
// Everything the handler needs (the report's and the log's file names in UTF-8, the program's
// name, texts, what the program was doing) is prepared before a crash, when the folder is set or
// the error-report record changes; inside the handler only open, write, fsync, rename, close and
// raise are called: no allocation, no stdio. The report is written to a temporary file beside it
// and renamed over it, so a report is whole or absent. Its form: docs/formats.md, "Crash report".
//
// Steps logged while logging is on, in this order: "QuillBench Error noticed", "Outputpath = "
// + folder; "Saving error in " + report file, then "Saved" or "***" and "Failed to save";
// "Module 1: " + program, "Showing error", "finished showing"; "Quitting".

#include "platform/types.h"

namespace phrasel {

// Installs the handlers (with an alternate signal stack) and the handler for uncaught
// exceptions, with the report folder set to the user's read/write folder. Installing twice does
// nothing more.
void InstallCrashHandlers();
// Puts the earlier handlers back; when logging, writes "quitting exception_handling_unit", a
// line break and a line of 50 asterisks; the report folder is cleared.
void UninstallCrashHandlers();
bool CrashHandlersInstalled();

// Sets the report folder (kept as UTF-16, written as UTF-8 on disk; an empty folder means the
// user's read/write folder), makes it when missing, and takes the logging switch and the log
// file name in force now. The tool-shell routines call it whenever they read the folders and the
// logging settings.
void SetCrashReportFolder(UnicodeStringView folder);
UnicodeString CrashReportFolder();
// Takes the logging switch and log file name in force now (without changing the folder).
void RefreshCrashLogState();

// The report's file: the folder with a trailing '/' and the program file's name with its
// extension changed to ".elf" ("phrasel.exe" -> "phrasel.elf", "phrasel" -> "phrasel.elf").
UnicodeString CrashReportFilename(UnicodeStringView folder, UnicodeStringView program_file);
// The report file a crash now would write.
UnicodeString CrashReportFile();

} // namespace phrasel
