#pragma once
// The command router of the main window: HandleMenuCommand passes a command number to the
// source-text page's rule, the shell routine, the window's own table, and else queues it for the
// current grid; a busy guard refuses commands while long work runs; the controller's codes are
// decoded and carried out; the small window-message rules (tag colouring, dropped files) and the
// placement of the main window are plain functions here.
//
// The main window owns one router and fills its port with its own routines; the router owns
// nothing else. Posted messages become queued calls: a grid command is handed to QueueGridCommand
// with wParam 5000 + command and runs after the handler returns.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/types.h"
#include "shell/tool_messages.h"

namespace phrasel {

inline constexpr uint32_t grid_command_base = 5000;
inline constexpr int32_t kCommandCopy = 22;
inline constexpr int32_t kCommandSourceText = 40;
// wParam of the tag colouring message that stands for every saved tag.
inline constexpr uint32_t kAllSavedTags = 2147483647u;

// What became of one command.
enum class TCommandOutcome : uint8_t {
    Dropped,     // a negative tag, or no grid to queue it for
    TextPage,    // the source-text page's own rule (22 Copy, 40 Source text)
    Shell,       // the shell routine handled it
    Window,      // the window's own table handled it
    GridQueued,  // queued for the current grid
    Refused,     // long work is running
};

struct TCommandResult {
    TCommandOutcome outcome = TCommandOutcome::Dropped;
    // wParam of the grid command when queued, else 0.
    uint32_t grid_wparam = 0;
};

// The main window's routines the router calls.
struct TCommandRouterPort {
    std::function<bool()> SourceTextPageActive;
    std::function<void()> ShowConcordancePage;
    std::function<void()> CopySourceText;
    std::function<void()> ShowSourceTextOfLine;
    // The shell routine (checks inverted first); true when it handled the command.
    std::function<bool(int32_t command)> ToolShellCommand;
    // Runs one command of the window's own table.
    std::function<void(int32_t command)> WindowCommand;
    std::function<bool()> HasCurrentGrid;
    std::function<void(uint32_t wparam)> QueueGridCommand;
};

// The commands of the window's own table (3, 8, 9, 73, 77, 87, 89, 91, 100, 101, 112, 117 to
// 121, 161, 163, 181 to 183, 197). 9 and 89 are taken and do nothing, so they never reach a grid.
bool IsWindowTableCommand(int32_t command);

// One guard for the whole main window: long work (a run, a load, a sort) holds it while it runs
// and yields to the message loop.
class TBusyGuard {
public:
    bool Busy() const { return fDepth > 0; }
    void Begin() { ++fDepth; }
    void End() {
        if (fDepth > 0)
            --fDepth;
    }
    // While busy: shows "finish this process first" and answers true (the caller refuses).
    bool RefuseWhileBusy() const;

private:
    int32_t fDepth = 0;
};

// Holds the guard for one piece of long work.
class TBusyScope {
public:
    explicit TBusyScope(TBusyGuard& guard) : fGuard(guard) { fGuard.Begin(); }
    ~TBusyScope() { fGuard.End(); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TBusyGuard& fGuard;
};

class TCommandRouter {
public:
    TCommandRouter(TCommandRouterPort port, TBusyGuard& guard) : fPort(std::move(port)), fGuard(guard) {}
    // The click handler of every menu item and tool-bar button. Stop and Escape are keys and
    // controller codes, not commands, so every command is refused while long work runs.
    TCommandResult HandleMenuCommand(int32_t command);

private:
    TCommandRouterPort fPort;
    TBusyGuard& fGuard;
};

// ---- Controller codes ----
enum class TControllerOutcome : uint8_t {
    Done,           // carried out
    RefusedPeer,    // sent by another user
    RefusedUnknown, // not a code the controller sends
    RefusedBusy,    // long work is running and the code would change the document
};

struct TControllerPort {
    std::function<void()> SettingsChanged;        // 233: logging switch and the window's settings
    std::function<void(int32_t list)> LoadList;   // 234, 236, 238, 240
    std::function<void(int32_t list)> UnloadList; // 235, 237, 239, 241
    std::function<void()> Acknowledge;            // 701
    // 1350: the close query (asks whether to save); true when the window may close.
    std::function<bool()> CloseQuery;
    std::function<void()> Terminate;
    std::function<void(int32_t level)> SetStopLevel; // 6120 to 6122
    std::function<void()> ReloadChosenTexts;          // 155
    std::function<void()> OpenTempFile;               // 613
    std::function<void()> ShowWizard;                 // 1241
    std::function<void()> RefreshPasteCharacters;     // 4620
};

// Carries out one WM_TOOL_CODE message from a peer with user id peer_uid; refusals are logged.
TControllerOutcome HandleControllerMessage(const TToolMessage& message, uid_t peer_uid, uid_t own_uid,
                                           const TBusyGuard& guard, const TControllerPort& port);

// ---- Small window-message rules ----
// Tag colouring: index in range sets that tag's flag (not coloured) to (low byte of lparam) xor 1;
// kAllSavedTags sets every tag; any other index changes nothing. Answers whether one changed.
bool ApplyTagColouring(std::span<bool> not_coloured, uint32_t wparam, int64_t lparam);
// Only the first dropped file is taken; an empty drop gives an empty name.
UnicodeString FirstDroppedFile(std::span<const UnicodeString> files);
// The code relayed for the file state message: 4600 no file (wParam 0), else 4601.
uint16_t FileStateCode(uint32_t wparam);

// The child-activated message: the settings library records own_window as the tool's active main
// window and lParam as its active child, and wParam goes to the controller, but only when it is a
// code this tool may send (the message comes from outside). Answers whether it was posted.
bool RelayChildWindowActivated(const TToolMessage& message, TToolType tool, TToolWindow own_window,
                               const std::function<bool(uint16_t code)>& post);

// ---- Placement of the main window ----
struct TPlacementRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
struct TPlacementInput {
    int32_t caption_height = 0;
    int32_t tools_open = 0;
    int32_t pixels_per_inch = 96;
    TToolType tool = 1;
    std::vector<TPlacementRect> monitors; // the first is the primary one
    int32_t default_monitor = 0;       // the setting for the last monitor
    int32_t full_screen_width = 0, full_screen_height = 0;
};
// Offsets d + c * (tool + 1) and d + 3c from the top left of the first monitor (the second when
// two exist and the setting is positive), d = tools open * ppi div 4; at least 640 x 460 and
// otherwise 3/4 of the full screen, kept on the monitor that holds it where it fits.
TPlacementRect PlaceMainWindow(const TPlacementInput& in);

} // namespace phrasel
