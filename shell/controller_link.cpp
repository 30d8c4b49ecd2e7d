/*
 * Links this process to the controller program: it keeps the tool number, the main window and the
 * program file names in one state record, posts codes to the controller's window and starts
 * programs. Posting works once RegisterMainWindow has stored a window, because a window of 0 makes
 * the shared check refuse; LinkSetUp comes earlier, since the tool number goes into what is
 * posted. Starting a program and waiting for the controller both run a loop that yields, polls the
 * link, tests and pauses. The remaining functions quote tag marks for search text and answer
 * labels by index.
 */
#include "shell/controller_link.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/text_settings_rec.h"
#include "shell/program_file.h"

// POSIX leaves this declaration to the program; through it a started program inherits this
// process's environment.
extern char** environ;

namespace phrasel {

namespace {

// An own_window of 0 means that no main window is registered, and a tool missing from tool_files
// has no program file.
struct TLinkState {
    TToolType tool = kToolConcordance;
    TToolWindow own_window = 0;
    TColoursAndTypefacesRec colours = DefaultColoursAndTypefaces();
    std::map<TToolType, UnicodeString> tool_files;
};

// Being local to the function, the record is built on first use, whatever the order in which
// static objects are initialised.
TLinkState& State() {
    static TLinkState state;
    return state;
}

// Seconds the wait for a starting controller lasts: it ends once more whole seconds than this
// have passed.
constexpr int64_t kStartWaitSeconds = 30;
// The argument appended when StartTool is asked for the marker.
constexpr const char* kStartMarker = "1720";

// Whether the controller can be posted to; answers its window.
TToolWindow PostableControllerWindow() {
    const TToolWindow own = State().own_window;
    const TToolWindow shell = GetShellWnd();
    // A shell window equal to the own one means this process is itself the controller, which must
    // not post to itself.
    if (own == 0 || shell == 0 || shell == own)
        return 0;
    return shell;
}

bool PostCode(uint32_t message, uint16_t code, TToolWindow lparam) {
    const TToolWindow shell = PostableControllerWindow();
    if (shell == 0)
        return false;
    // The announcement goes out ahead of the code and its result is ignored; the answer depends on
    // the second post alone.
    AnnounceMainWindow();
    TToolMessage m;
    m.message = message;
    m.wparam = PackCodeWord(State().tool, code);
    m.lparam = lparam;
    if (IsProgressCode(code)) {
        m.progress.emplace();
        GetProgressParams(*m.progress);
    }
    return ToolLink().Post(shell, m);
}

// A program file that may be started: an absolute name of an existing, executable regular file.
bool StartableProgram(const std::string& path) {
    // The stat call follows links, so a link to a program passes. Directories usually carry
    // execute permission too, which is why the regular-file test is needed as well.
    if (path.empty() || path.front() != '/')
        return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The pids of programs started here, reaped once they end.
std::vector<pid_t>& StartedPrograms() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapStartedPrograms() {
    // With WNOHANG, waitpid answers 0 while the child still runs, and that pid stays listed. The
    // pid (ended) or -1 (no longer our child) drops it; unreaped children would remain as zombies.
    std::erase_if(StartedPrograms(), [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

} // namespace

// ---- Tool number and own main window ----

void SetCurrentTool(TToolType tool) {
    State().tool = tool;
}
TToolType current_tool_var() {
    return State().tool;
}
TToolWindow global_own_HWnd() {
    return State().own_window;
}
TToolWindow DefaultOwnWindow() {
    // A process id is never 0 here, so it can't be mistaken for "no window".
    return static_cast<TToolWindow>(::getpid());
}

// Defaults are written just by a controller that finds no controller window registered, so a tool
// joining later leaves the shared settings alone. Logging and colours are read after that step so
// that they pick up fresh defaults.
void LinkSetUp(TToolType tool) {
    RegisterUnitForQuitLog(u"TEXTBUF");
    SetCurrentTool(tool);
    SetupTokbufSharing(tool);
    if (tool == kToolController && GetShellWnd() == 0)
        SetAllDefaults();
    SetLoggingOn(GetLogging());
    SetLogFilename(GetLogFilename());
    RefreshDefaultColoursAndTypefaces();
}

const TColoursAndTypefacesRec& global_colours_and_typefaces() {
    return State().colours;
}
void RefreshDefaultColoursAndTypefaces() {
    GetDefaultColoursAndTypefaces(State().colours);
}

void RereadSuiteColours() {
    if (LoggingIsOn())
        AddToLogFile(TimeToStr(Now()) + u" " + UnicodeString(_QBSettingUpColoursAndMenu));
    RefreshDefaultColoursAndTypefaces();
}

// Nothing is posted here; the controller hears of the window with the next announcement or code.
void RegisterMainWindow(TToolWindow window) {
    State().own_window = window;
    SetNewWnd(State().tool, window);
    SetActiveMainToolWindow(State().tool, window);
}

// The log line and UnSetWnd need the old window, so it is cleared last. From then on posts answer
// false.
void UnregisterMainWindow() {
    TLinkState& state = State();
    if (LoggingIsOn()) {
        UnicodeString line = u"unsetting ";
        line += ProgramShortFileName();
        line += u" main window ";
        line += Format(u"%u", {state.own_window});
        AddToLogFile(line);
        AddToLogFile(u"quit qbench_minimal, ");
    }
    if (state.tool != kToolController && state.own_window != 0)
        UnSetWnd(state.tool, state.own_window);
    state.own_window = 0;
}

// ---- Posts ----

bool PostToController(uint16_t code) {
    return PostCode(WM_TOOL_CODE, code, State().own_window);
}

// The value takes the lparam place that PostToController gives to the own window; the controller
// still gets that window from the announcement sent first.
bool PostToControllerWithValue(uint16_t code, TToolWindow value) {
    return PostCode(WM_TOOL_CODE_VALUE, code, value);
}

void AnnounceMainWindow() {
    const TToolWindow shell = PostableControllerWindow();
    if (shell == 0)
        return;
    TToolMessage m;
    m.message = WM_TOOL_WINDOW_ANNOUNCE;
    m.wparam = static_cast<uint32_t>(State().tool);
    m.lparam = State().own_window;
    ToolLink().Post(shell, m);
}

// Just the code part of code_word is used; the post packs it again with this process's own tool
// number.
void ChildWindowActivated(uint32_t code_word, TToolWindow child) {
    SetActiveMainToolWindow(State().tool, State().own_window);
    SetActiveChildToolWindow(State().tool, child);
    PostToController(CodeOfWord(code_word));
}

void FileStateChanged(bool file_open) {
    PostToController(file_open ? tc_file_open : tc_no_file_open);
}

// ---- Starting a tool ----

bool TPosixToolStarter::Spawn(const std::string& program, const std::vector<std::string>& argv,
                              std::string& why) {
    ReapStartedPrograms();
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the call, and the list must end
    // with a null pointer.
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int result = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    if (result != 0) {
        why = std::strerror(result);
        return false;
    }
    StartedPrograms().push_back(pid);
    return true;
}

// A steady clock keeps waits right when the system time is changed; only differences between two
// readings mean anything.
double TPosixToolStarter::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TPosixToolStarter::Pause() {
    ReapStartedPrograms();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void SetFullToolFilename(TToolType tool, UnicodeStringView file_name) {
    if (file_name.empty())
        State().tool_files.erase(tool);
    else
        State().tool_files[tool] = UnicodeString(file_name);
}

UnicodeString GetFullToolFilename(TToolType tool) {
    auto it = State().tool_files.find(tool);
    return it == State().tool_files.end() ? UnicodeString() : it->second;
}

bool StartTool(TToolType tool, const std::vector<UnicodeString>& parameters, bool add_marker,
               TToolStarter& starter) {
    // A controller that already has a window is not started a second time.
    if (tool == kToolController && GetShellWnd() != 0)
        return true;
    const UnicodeString name = GetFullToolFilename(tool);
    const std::string program = PathFromUnicode(name).string();
    if (!StartableProgram(program))
        return false;
    // A controller that could never tell us it is ready is not started, and not waited for.
    if (tool == kToolController && !ToolLink().CanReachController())
        return false;

    const double start = starter.Now();
    // By convention the first argument is the program itself, so the parameters start at index 1.
    std::vector<std::string> argv{program};
    for (const UnicodeString& p : parameters)
        argv.push_back(PathFromUnicode(p).string());
    if (add_marker)
        argv.emplace_back(kStartMarker);

    std::string why;
    // A failed spawn is logged and shown to the user, whereas the refusals above answer false
    // silently.
    if (!starter.Spawn(program, argv, why)) {
        AddToLogFile(Format(u"%s: %s", {name, UTF8ToUnicode(why)}));
        TDialogRequest request;
        request.Caption = UnicodeString(_QBFatalErrorCaption);
        request.Text = Format(_QBCantStartX, {name});
        request.Type = TMsgDlgType::Warning;
        request.Buttons = mbOK;
        FormCentredMessageDlg(request);
        return false;
    }
    for (;;) {
        MyYieldProcess();
        ToolLink().Poll();
        if (tool == kToolController && GetQBShellInitialised())
            return true;
        // Whole seconds are compared: at 30.9 the floor is 30 and waiting goes on, at 31.0 it
        // ends.
        if (static_cast<int64_t>(std::floor(starter.Now() - start)) > kStartWaitSeconds)
            return false;
        starter.Pause();
    }
}

bool StartTool(TToolType tool, const std::vector<UnicodeString>& parameters, bool add_marker) {
    TPosixToolStarter starter;
    return StartTool(tool, parameters, add_marker, starter);
}

// Checks that a name is set, not that the file exists or can be run; StartTool tests that.
bool ControllerConfigured() {
    return ToolLink().CanReachController() && !GetFullToolFilename(kToolController).empty();
}

// Starts nothing itself. The limit is tested after a pass, so even max_seconds 0 yields and polls
// once.
bool WaitForControllerWindow(double max_seconds, TToolStarter& starter) {
    if (GetShellWnd() != 0)
        return true;
    if (!ControllerConfigured())
        return false;
    const double start = starter.Now();
    for (;;) {
        MyYieldProcess();
        ToolLink().Poll();
        if (GetShellWnd() != 0)
            return true;
        if (starter.Now() - start >= max_seconds)
            return false;
        starter.Pause();
    }
}

// ---- Tag-opening marks ----

std::vector<char16_t> TagOpenMarks() {
    // The start marks of all pairs come first, then the end marks. Slots holding 0 are kept, and
    // the functions below skip them.
    textsett_rec32 settings;
    GetTextSettings(settings);
    std::vector<char16_t> marks;
    for (int32_t i = 0; i < kIgnoreTagPairs; ++i)
        marks.push_back(settings.ignore_tag_start(i));
    for (int32_t i = 0; i < kIgnoreTagPairs; ++i)
        marks.push_back(settings.ignore_tag_end(i));
    return marks;
}

bool TextHasTagOpenMark(UnicodeStringView text, const std::vector<char16_t>& marks) {
    for (char16_t mark : marks)
        if (mark != 0 && text.find(mark) != UnicodeStringView::npos)
            return true;
    return false;
}

bool TextHasTagOpenMark(UnicodeStringView text) {
    return TextHasTagOpenMark(text, TagOpenMarks());
}

// Puts double quotes around the first occurrence of each distinct mark. With the marks < and >,
// a<b> becomes a"<"b> and then a"<"b">".
UnicodeString QuoteTagOpenMarks(UnicodeStringView text, const std::vector<char16_t>& marks) {
    UnicodeString result(text);
    for (size_t i = 0; i < marks.size(); ++i) {
        const char16_t mark = marks[i];
        // A mark set in two slots is quoted once.
        if (mark == 0 || std::find(marks.begin(), marks.begin() + static_cast<ptrdiff_t>(i), mark) !=
                             marks.begin() + static_cast<ptrdiff_t>(i))
            continue;
        const size_t at = result.find(mark);
        if (at == UnicodeString::npos)
            continue;
        // The quote after the mark goes in first; inserting in front first would shift the mark
        // and make the position wrong.
        result.insert(at + 1, 1, u'"');
        result.insert(at, 1, u'"');
    }
    return result;
}

UnicodeString QuoteTagOpenMarks(UnicodeStringView text) {
    return QuoteTagOpenMarks(text, TagOpenMarks());
}

// ---- Labels ----

UnicodeStringView ContextStopLabel(int32_t index) {
    // The position in the table is the index callers pass, so the order must not change.
    static constexpr UnicodeStringView kLabels[kContextStopKinds] = {
        _QBNoLimits,          _QBStopAtPunctuation, _QBStopAtSentenceBre, _QBStopAtParagraphBr,
        _QBStopAtHeadingBrea, _QBStopAtSectionBrea, _QBStopAtEndOfText};
    // An index outside the table, such as -1, gives an empty label.
    return index >= 0 && index < kContextStopKinds ? kLabels[index] : UnicodeStringView();
}

UnicodeStringView ContextShowLabel(int32_t index) {
    static constexpr UnicodeStringView kLabels[kContextShowKinds] = {_QBShowWhatFits, _QBShowSentences,
                                                                     _QBShowParagraphs};
    return index >= 0 && index < kContextShowKinds ? kLabels[index] : UnicodeStringView();
}

// Assigns into the existing record, so references handed out earlier stay valid; the list of
// started pids is not cleared.
void ResetControllerLinkForTests() {
    State() = TLinkState{};
}

} // namespace phrasel
