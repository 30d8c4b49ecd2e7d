// The command router of the main window, its busy guard, the controller codes and the small
// window-message rules.

#include "shell/command_router.h"

#include <algorithm>
#include <string>

#include "platform/dialogs.h"
#include "platform/logging.h"
#include "platform/settings_library.h"

namespace phrasel {

bool IsWindowTableCommand(int32_t command) {
    switch (command) {
    case 3: case 8: case 9: case 73: case 77: case 87: case 89: case 91: case 100: case 101:
    case 112: case 117: case 118: case 119: case 120: case 121: case 161: case 163: case 181:
    case 182: case 183: case 197:
        return true;
    default:
        return false;
    }
}

bool TBusyGuard::RefuseWhileBusy() const {
    if (!Busy())
        return false;
    // The answer is not used: the work goes on either way, and Stop or Escape ends it.
    (void)FinishThisProcessFirst(nullptr);
    return true;
}

// The first rule that takes the command ends the routing, so the order of the tests decides who
// gets a number that two of them know. Negative tags go before the busy test, so clicking a
// submenu heading during long work brings up no message.
TCommandResult TCommandRouter::HandleMenuCommand(int32_t command) {
    // Negative tags are submenus and top menus, no commands.
    if (command < 0)
        return {TCommandOutcome::Dropped, 0};
    if (fGuard.RefuseWhileBusy())
        return {TCommandOutcome::Refused, 0};
    // On this page 22 and 40 are taken even when their port routine is empty; they must not fall
    // through to a grid the user isn't looking at.
    if (fPort.SourceTextPageActive && fPort.SourceTextPageActive()) {
        if (command == kCommandCopy) {
            if (fPort.CopySourceText)
                fPort.CopySourceText();
            return {TCommandOutcome::TextPage, 0};
        }
        if (command == kCommandSourceText) {
            if (fPort.ShowSourceTextOfLine)
                fPort.ShowSourceTextOfLine();
            return {TCommandOutcome::TextPage, 0};
        }
    }
    // Shell commands (Close, Help, the settings, Find) reach the shell on every page.
    if (fPort.ToolShellCommand && fPort.ToolShellCommand(command))
        return {TCommandOutcome::Shell, 0};
    // The remaining commands act on the result pages.
    if (fPort.SourceTextPageActive && fPort.SourceTextPageActive() && fPort.ShowConcordancePage)
        fPort.ShowConcordancePage();
    if (IsWindowTableCommand(command)) {
        if (fPort.WindowCommand)
            fPort.WindowCommand(command);
        return {TCommandOutcome::Window, 0};
    }
    if (!fPort.HasCurrentGrid || !fPort.HasCurrentGrid() || !fPort.QueueGridCommand)
        return {TCommandOutcome::Dropped, 0};
    // Negative commands have already returned, so the cast can't wrap: command 22 is queued as
    // 5022.
    const uint32_t wparam = grid_command_base + static_cast<uint32_t>(command);
    fPort.QueueGridCommand(wparam);
    return {TCommandOutcome::GridQueued, wparam};
}

namespace {

void LogRefusal(const char* why, uint32_t code) {
    const std::string text = std::string("controller message refused (") + why + "): code " +
                             std::to_string(code);
    AddToLogFile(UnicodeString(text.begin(), text.end()));
}

// Calling an empty std::function throws, so this test lets a port leave out routines it has no use
// for.
template <class F, class... A> void Call(const F& f, A... a) {
    if (f)
        f(a...);
}

// Codes that change or replace the document and so wait for the end of long work.
bool ChangesDocument(uint16_t code) {
    return code == tc_open_temp_file || code == tc_quit || code == tc_show_wizard ||
           code == tc_chosen_texts_changed || (code >= 234 && code <= 241);
}

} // namespace

// The sender is checked first, then the code, then the busy guard. Each refusal is logged and
// returns before the switch, so a refused message calls no port routine.
TControllerOutcome HandleControllerMessage(const TToolMessage& message, uid_t peer_uid, uid_t own_uid,
                                           const TBusyGuard& guard, const TControllerPort& port) {
    const uint16_t code = CodeOfWord(message.wparam);
    if (!PeerMayTalk(peer_uid, own_uid)) {
        LogRefusal("another user", code);
        return TControllerOutcome::RefusedPeer;
    }
    if (message.message != WM_TOOL_CODE || !IsInboundCode(code)) {
        LogRefusal("unknown code", code);
        return TControllerOutcome::RefusedUnknown;
    }
    if (guard.Busy() && ChangesDocument(code)) {
        LogRefusal("long work running", code);
        return TControllerOutcome::RefusedBusy;
    }
    switch (code) {
    case tc_settings_changed:
        Call(port.SettingsChanged);
        break;
    // Even codes load and odd ones unload, and each pair shares a list number: 238 gives (238 -
    // 234) / 2 = 2, and 239 gives (239 - 235) / 2 = 2.
    case 234: case 236: case 238: case 240:
        Call(port.LoadList, (code - 234) / 2);
        break;
    case 235: case 237: case 239: case 241:
        Call(port.UnloadList, (code - 235) / 2);
        break;
    case tc_done:
        Call(port.Acknowledge);
        break;
    case tc_quit:
        // The user is asked whether to save first; only the panic stop skips the question.
        if (port.CloseQuery && !port.CloseQuery())
            break;
        Call(port.Terminate);
        break;
    case tc_stop_at_end_of_file:
        Call(port.SetStopLevel, 1);
        break;
    case tc_stop_asap:
        Call(port.SetStopLevel, 2);
        break;
    case tc_panic_stop:
        // The level is set before Terminate, so work still running can already see level 3 when
        // the ending begins.
        Call(port.SetStopLevel, 3);
        Call(port.Terminate);
        break;
    case tc_chosen_texts_changed:
        Call(port.ReloadChosenTexts);
        break;
    case tc_open_temp_file:
        Call(port.OpenTempFile);
        break;
    case tc_show_wizard:
        Call(port.ShowWizard);
        break;
    case tc_refresh_paste_characters:
        Call(port.RefreshPasteCharacters);
        break;
    // An accepted code without a case here does nothing and still answers Done, so a code newly
    // allowed by IsInboundCode needs its case here too.
    default:
        break;
    }
    return TControllerOutcome::Done;
}

bool ApplyTagColouring(std::span<bool> not_coloured, uint32_t wparam, int64_t lparam) {
    // Only the low byte counts, and only the value 1 gives false: 1 and 257 clear the flag, while
    // 0 and 2 set it.
    const bool flag = ((static_cast<uint64_t>(lparam) & 0xFF) ^ 1) != 0;
    if (wparam < not_coloured.size()) {
        not_coloured[wparam] = flag;
        return true;
    }
    if (wparam == kAllSavedTags) {
        std::fill(not_coloured.begin(), not_coloured.end(), flag);
        return !not_coloured.empty();
    }
    return false;
}

UnicodeString FirstDroppedFile(std::span<const UnicodeString> files) {
    return files.empty() ? UnicodeString() : files.front();
}

uint16_t FileStateCode(uint32_t wparam) {
    return wparam == 0 ? tc_no_file_open : tc_file_open;
}

bool RelayChildWindowActivated(const TToolMessage& message, TToolType tool, TToolWindow own_window,
                               const std::function<bool(uint16_t code)>& post) {
    // Both windows are recorded before the code is checked, so a refused code still updates which
    // windows are active. False can mean a refused code, an empty post or a post that failed.
    SetActiveMainToolWindow(tool, own_window);
    SetActiveChildToolWindow(tool, message.lparam);
    if (!IsOutboundCode(message.wparam)) {
        LogRefusal("not a code to relay", message.wparam);
        return false;
    }
    return post && post(static_cast<uint16_t>(message.wparam));
}

TPlacementRect PlaceMainWindow(const TPlacementInput& in) {
    const int32_t c = in.caption_height;
    const int32_t d = in.tools_open * in.pixels_per_inch / 4;
    TPlacementRect monitor;
    // Without monitors the rectangle stays all zero: the offsets then count from 0, 0 and the two
    // corrections at the end are skipped.
    if (!in.monitors.empty())
        monitor = in.monitors.front();
    if (in.monitors.size() >= 2 && in.default_monitor > 0)
        monitor = in.monitors[1];
    TPlacementRect r;
    // The division comes first, so the result is a multiple of 3: 1366 gives 341 * 3 = 1023. A
    // width of 800 gives 600 and is raised to 640.
    r.width = std::max(640, (in.full_screen_width / 4) * 3);
    r.height = std::max(460, (in.full_screen_height / 4) * 3);
    // With a caption of 30, two tools open and 96 pixels per inch, d is 2 * 96 / 4 = 48. Tool 1
    // then starts at left 48 + 30 * 2 = 108 and top 48 + 3 * 30 = 138, so tools with different
    // numbers don't cover each other's captions exactly.
    r.left = monitor.left + d + c * (in.tool + 1);
    r.top = monitor.top + d + 3 * c;
    // Many tools open push the window off its monitor: keep it on the one that holds it.
    if (monitor.width > 0 && r.left + r.width > monitor.left + monitor.width)
        r.left = std::max(monitor.left, monitor.left + monitor.width - r.width);
    // A window taller than its monitor goes to the top edge, not above it: height 460 on a monitor
    // of 400 at top 0 gives max(0, -60) = 0, and the caption stays within reach.
    if (monitor.height > 0 && r.top + r.height > monitor.top + monitor.height)
        r.top = std::max(monitor.top, monitor.top + monitor.height - r.height);
    return r;
}

} // namespace phrasel
