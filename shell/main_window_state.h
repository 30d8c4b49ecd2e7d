#pragma once
// The main window's plain state: what the first idle moment does with the command line, what every
// later idle moment does with the last action, the derived lists a page change computes, and the
// per-user lock file that tells whether the suite's controller runs. The Qt window (app/) owns one
// TMainWindowIdle and calls these with its own routines in the ports; tests drive them headless.
//
// The idle handler's states and the function behind each move:
//   AtStart --Idle() runs IdleAtStart once--> Steady --Idle() runs IdleSteady--> Steady ...
// IdleSteady, by the last action of the result windows list:
//   make_conc  -> idle, after telling how many texts were converted to Unicode (when any)
//   open_file  -> idle, after the file dialogs were set up for the opened list type
//   do_sort, set_menu -> idle
//   any other  -> unchanged

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"
#include "shell/command_line.h"
#include "shell/tool_window_list.h"

namespace phrasel {

// What the first idle moment does.
enum class TStartAction : uint8_t {
    kNothing,          // no parameter and no last file to reopen, or a name that is no file
    kOpenLastFile,     // no parameter: the last file, when the settings ask for it and it exists
    kOtherToolRequest, // another tool asks: its request file is read and that concordance made
    kOpenNamedFile,    // the joined parameters name an existing file
    kHandedSearchWord, // this tool with switch F: a concordance of the handed-over search word
};

struct TStartDecision {
    TStartAction action = TStartAction::kNothing;
    // The file to open (kOpenLastFile, kOpenNamedFile).
    UnicodeString file;
    // The asking tool (kOtherToolRequest).
    TToolType asker = kNoToolWanted;
    TQBParamsFound params;
};

// The decision of IdleAtStart from the program's parameters (after its own name). An empty first
// parameter counts as none. file_exists says whether a name is an existing file.
TStartDecision DecideIdleAtStart(const std::vector<UnicodeString>& parameters, bool retrieve_last_file,
                                 UnicodeStringView last_file,
                                 const std::function<bool(UnicodeStringView name)>& file_exists);

// The main window's routines the idle handler calls.
struct TIdlePort {
    std::function<bool(UnicodeStringView file)> OpenLastFile;
    // Reads the asking tool's request; true when it was read (the run follows after the settings).
    std::function<bool(TToolType asker)> ReadRequest;
    std::function<void(UnicodeStringView file)> OpenNamedFile;
    std::function<void()> ConcordanceOfHandedOverWord;
    std::function<void(int32_t code)> SettingsChanged;
    // The concordance of the request read before.
    std::function<void()> RunRequest;
    std::function<void(bool after_new_data)> RefreshToolState;
    // IdleSteady's two moves.
    std::function<void(int32_t converted)> ShowConvertedToUnicode;
    std::function<void()> SetUpDialogsForOpenedListType;
};

// The idle handler of the main window (see the head comment).
class TMainWindowIdle {
public:
    bool AtStart() const { return fAtStart; }
    // The application's idle moment: IdleAtStart the first time, IdleSteady afterwards.
    void Idle(const TStartDecision& decision, TToolWindowList& windows, int32_t converted, const TIdlePort& port);
    // Carries out the decision; answers ok (false: a request that could not be read, which is
    // logged as "IdleAtStart not OK!").
    bool IdleAtStart(const TStartDecision& decision, const TIdlePort& port);
    // Acts on the last action and resets it (see the head comment).
    void IdleSteady(TToolWindowList& windows, int32_t converted, const TIdlePort& port);
    // The current run was asked for by another tool.
    bool ToolWantsPhrasel() const { return fToolWantsPhrasel; }

private:
    bool fAtStart = true;
    bool fToolWantsPhrasel = false;
};

// ---- A page change ----
// The derived lists of a concordance, in the order a page change computes the missing ones.
enum class TDerivedList : uint8_t { kCollocates, kPatterns, kPlot, kClusters, kTimeline };
inline constexpr int32_t kDerivedListCount = 5;

struct TDerivedListsPort {
    std::function<bool(TDerivedList list)> Computed;
    // Computes one list (the plot without chosen sets, the clusters not from their dialog).
    std::function<void(TDerivedList list)> Compute;
};

// Whether a page of this list type shows a derived list (collocates 5, plot 12, clusters 13,
// patterns 14, timeline 20).
bool IsDerivedListPage(TListType page_list_type);
// When the new page shows a derived list and any derived list is not computed yet, computes each
// missing one in order; answers how many it computed (0 for any other page).
int32_t ComputeMissingLists(TListType page_list_type, const TDerivedListsPort& port);

// The width a main text column (the concordance lines, the file names) is shown at in a view of
// view_width pixels: its own width, widened to two fifths of the view when it is narrower, so that
// the words around the search word or a whole path can be read.
int32_t ShownLineColumnWidth(int32_t own_width, int32_t view_width);

// ---- Whether the controller runs ----
// The controller's lock file in the private temporary folder ("controller.lock"); empty when that
// folder can't be used.
UnicodeString ControllerLockFilename();
// Whether a process of this user holds the lock file (an exclusive advisory lock). A missing file,
// a symbolic link, a file of another user or one that can't be opened: not running.
bool ControllerLockHeld(UnicodeStringView lock_file);

// Holds the lock of a file for the object's life (what the controller does while it runs; tests
// use it to stand for one). Made with the mode 0600; a symbolic link or a file of another user is
// refused.
class TLockFileHolder {
public:
    explicit TLockFileHolder(UnicodeStringView lock_file);
    ~TLockFileHolder();
    TLockFileHolder(const TLockFileHolder&) = delete;
    TLockFileHolder& operator=(const TLockFileHolder&) = delete;
    bool Held() const { return fFd >= 0; }

private:
    int fFd = -1;
};

} // namespace phrasel
