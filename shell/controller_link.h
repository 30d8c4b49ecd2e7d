#pragma once
// The tool's side of the link with the suite controller: setting the link up at start, the own
// main window and its registration, posting codes to the controller (each preceded by the
// tool's announcement), starting the controller, the wait for it, and small shared items (the
// default colours, the tag-opening marks, the labels of context stops).
//
// There may be no controller at all: then every post is dropped (false), nothing waits, and the
// program works alone. A post is made only when the own main window is set, the settings library
// knows a controller window, and that window is not the own one. Posts go through ToolLink().
//
// Order at start: LinkSetUp(tool); later RegisterMainWindow(window) when the main window exists;
// at the end UnregisterMainWindow().

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings_records.h"
#include "shell/tool_link.h"

namespace phrasel {

// ---- Tool number and own main window ----
void SetCurrentTool(TToolType tool);
TToolType current_tool_var();
// The own main window, 0 until RegisterMainWindow and again after UnregisterMainWindow. On the
// socket link a window is a process id, so the program registers DefaultOwnWindow().
TToolWindow global_own_HWnd();
TToolWindow DefaultOwnWindow();

// The start-up set-up: the tool number, the settings library for it (SetupTokbufSharing), the
// logging switch and log file name from the settings, and the default colours and typefaces.
void LinkSetUp(TToolType tool);
// The default colours and typefaces copied from the settings library (at set-up and whenever
// the settings change: RefreshDefaultColoursAndTypefaces).
const TColoursAndTypefacesRec& global_colours_and_typefaces();
void RefreshDefaultColoursAndTypefaces();
// After a settings change: the time and "Setting up colours and menus" in the log (while logging
// is on), then the default colours and typefaces copied again.
void RereadSuiteColours();

// Sets the own main window and tells the settings library it is this tool's window and active
// main window.
void RegisterMainWindow(TToolWindow window);
// At the end: logs "unsetting <program> main window <handle>" and "quit qbench_minimal, " when
// logging; takes the window out of the settings library unless the tool is the controller; sets
// the own main window to 0.
void UnregisterMainWindow();

// ---- Posts to the controller ----
// WM_TOOL_CODE with the code word of (tool, code) and the own main window. A progress code
// carries the progress record last handed to the settings library. False, with nothing posted,
// when there is no own main window or no controller window or the two are the same.
bool PostToController(uint16_t code);
// WM_TOOL_CODE_VALUE with the code word and value.
bool PostToControllerWithValue(uint16_t code, TToolWindow value);
// WM_TOOL_WINDOW_ANNOUNCE (tool number, own main window) to the controller; called by the two
// above after their checks.
void AnnounceMainWindow();

// The relays of the main window: a child window became active (records the windows, then posts
// the low 16 bits of code_word), and the file state changed (posts 4601 when a file is open,
// 4600 otherwise).
void ChildWindowActivated(uint32_t code_word, TToolWindow child);
void FileStateChanged(bool file_open);

// ---- Starting a tool ----
// What StartTool needs from outside, so that tests can fake it.
class TToolStarter {
public:
    virtual ~TToolStarter() = default;
    // Starts program (an absolute path) with argv (argv[0] is the program); no shell, no
    // expansion. False with a reason when it could not be started.
    virtual bool Spawn(const std::string& program, const std::vector<std::string>& argv,
                       std::string& why) = 0;
    // Seconds on a monotonic clock.
    virtual double Now() = 0;
    // Waits a little between two looks for the controller.
    virtual void Pause() = 0;
};

// Spawns with posix_spawn, reaps started programs that ended, and uses the steady clock.
class TPosixToolStarter : public TToolStarter {
public:
    bool Spawn(const std::string& program, const std::vector<std::string>& argv, std::string& why) override;
    double Now() override;
    void Pause() override;
};

// The program file of each tool, an absolute path; none is known until set (the program runs
// without a controller). A relative name is never searched for.
void SetFullToolFilename(TToolType tool, UnicodeStringView file_name);
UnicodeString GetFullToolFilename(TToolType tool);

// Starts a tool. For the controller: true at once when a controller window is known. False at
// once, without a message, when no program file is set for the tool, or it is not an absolute
// path, not a regular file or not executable. add_marker appends the argument "1720". When the
// start fails: the box "Can't start " + CR + file name titled "Fatal Error", false. Then, for the
// controller, waits (polling the link, yielding) until the controller is ready (true) or more
// than 30 whole seconds have passed (false); another tool is waited for the whole time.
bool StartTool(TToolType tool, const std::vector<UnicodeString>& parameters, bool add_marker,
               TToolStarter& starter);
bool StartTool(TToolType tool, const std::vector<UnicodeString>& parameters = {}, bool add_marker = false);

// A controller program is set and the link could reach it.
bool ControllerConfigured();
// Waits until the controller's window is known, at most max_seconds; true when it is. Returns
// at once (false) when no controller is configured (a controller that was not configured but
// connects by itself later is still heard: its announcement makes it the controller).
bool WaitForControllerWindow(double max_seconds, TToolStarter& starter);

// ---- Tag-opening marks ----
// The twelve marks at offset 1048 of the text settings (two groups of six; 0 is unused).
std::vector<char16_t> TagOpenMarks();
bool TextHasTagOpenMark(UnicodeStringView text, const std::vector<char16_t>& marks);
bool TextHasTagOpenMark(UnicodeStringView text);
// For each mark in the text, in the order of the marks, its first occurrence becomes the mark
// between two double quotes.
UnicodeString QuoteTagOpenMarks(UnicodeStringView text, const std::vector<char16_t>& marks);
UnicodeString QuoteTagOpenMarks(UnicodeStringView text);

// ---- Labels of context stops ----
// The seven ways a context may be cut (0 no limits .. 6 the end of the text) and the three ways
// of showing context (0 what fits, 1 sentences, 2 paragraphs); empty out of range.
inline constexpr int32_t kContextStopKinds = 7;
inline constexpr int32_t kContextShowKinds = 3;
UnicodeStringView ContextStopLabel(int32_t index);
UnicodeStringView ContextShowLabel(int32_t index);

// Tool 1, no own window, no program files, no controller window, the default colours.
void ResetControllerLinkForTests();

} // namespace phrasel
