#pragma once
// The tool-shell routines every tool shares: HandleToolShellCommand (check marks inverted first,
// the settings commands, help, about, tiling, close, open, find, notes saved as text), the help
// table of the tools, the readiness of the match list, and the find in a text view.
//
// The main window fills TToolShellPort with its own routines; the routines own nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/types.h"
#include "shell/tool_window_list.h"

namespace phrasel {

// The help topic that command 144 opens, by tool number (0 to 21); 1000 out of range.
int32_t HelpContextOfTool(TToolType tool);
// The controller code a settings command (60 to 66, 69, 71, 72) is forwarded as; 0 for others.
uint16_t SettingsCodeOf(int32_t command);

// The page kinds the shell routine tells apart.
enum class TShellPageKind : uint8_t { ResultPage, NotesPage, SourceTextPage };

struct TToolShellPort {
    std::function<TShellPageKind()> ActivePageKind;
    std::function<bool()> DocumentOpen;
    std::function<bool()> HasCurrentGrid;
    // Whether the main window is the active form (12 is swallowed while a dialog is active).
    std::function<bool()> MainWindowActive;
    std::function<bool()> HasSourceTextView;
    std::function<bool()> HasBars; // both the status bar and the tool-bar dock panel
    std::function<void()> OpenWithDialog;
    std::function<void()> CloseCurrentDocument;
    // Saves the notes memo as text; true when saved. The file name for the box comes back.
    std::function<bool(UnicodeString& file_name)> SaveNotesAsText;
    std::function<void(bool find_again)> FindInSourceText;
    std::function<void()> OpenSearchReplaceDialog;
    std::function<void(bool ruler_on)> SetRuler;
    std::function<void()> CauseACrash;
    // Opens our own dialog for a settings command; false when there is none.
    std::function<bool(int32_t command)> OwnSettingsDialog;
    std::function<bool(uint16_t code)> PostToController;
    std::function<void()> SendMainWindowToBack;
    // Opens the folder of the settings file (for a setting without a dialog of ours).
    std::function<void()> OpenSettingsFolder;
    std::function<void()> ShowBarsFromMenu;
    std::function<void(int32_t help_context)> OpenHelp;
    std::function<void()> Acknowledge;
    TToolType tool = 1;
};

// Handles a command every tool shares; true when handled (the caller does nothing more).
// The check mark of a checkable command is inverted first, so the action sees the new state.
bool HandleToolShellCommand(int32_t command, TToolShellPort& port);

// ---- Match list readiness ----
struct TMatchListState {
    int32_t basis = 0;        // 0 the match list, 1 a template
    int32_t action = 0;       // 4: no action chosen
    bool template_empty = true;
    bool loaded = false;
    bool wanted = false;
};
enum class TMatchListProblem : uint8_t { None, NoMatchList, NoMatchListAction, NoMatchTemplate, Quiet };
// What EnsureMatchListReady would answer, with load() called when the list must be loaded
// (true when it loaded).
TMatchListProblem MatchListProblem(const TMatchListState& state, const std::function<bool()>& load);
// Reads the state from the settings, loads list 1 when needed, shows the box of a problem and
// sends the controller 1330; true when ready.
bool EnsureMatchListReady(TToolType tool, const std::function<bool()>& load,
                          const std::function<bool()>& match_list_loaded,
                          const std::function<bool(uint16_t)>& post);

// ---- Find in a text view ----
// The selection the next match of `what` gets in `text`, searching from just after the current
// selection (0-based start and length) and from the start when that is at or past the end;
// nullopt when not found or the text is shorter than what is searched.
struct TTextSelection {
    int32_t start = 0, length = 0;
};
std::optional<TTextSelection> FindNextInText(UnicodeStringView text, TTextSelection selection,
                                             UnicodeStringView what);
// Asks for the search text (always when not finding again, or when none is kept), keeps it and
// answers the next match; nullopt when cancelled or not found.
std::optional<TTextSelection> FindInTextControl(UnicodeStringView text, TTextSelection selection,
                                                bool find_again);

// ---- The no-document and document-open states ----
// Set when closing has begun (Close, the window's end); cleared when a document is shown again.
bool& ToolClosingFlag();

// The main window's right-click menu in each state.
enum class TWindowPopup : uint8_t { LastFile, Notes, SourceText, ContextHelp };

struct TDataStatePort {
    std::function<void()> ShowBarsFromMenu;
    std::function<void(bool visible)> ShowPager;      // without a document it also fills the client
    std::function<void(bool visible)> ShowToolNamePanel;
    std::function<void()> HideToolbarDock;
    std::function<void()> ClearStatusBar;
    std::function<void(TWindowPopup popup)> SetPopup;
    std::function<bool(uint16_t code)> PostToController;
};

// Presents the window for a document (bars by their menu checks, the pager, the popup of the
// active page's tag: 26 notes, 27 source text, others context help) or for none (last-file popup,
// the pager and the tool-bar dock hidden, the status bar cleared, the tool-name panel shown, 4600
// to the controller, and every page losing its file name and, but the main screen, its list).
void ShowDataState(TToolWindowList& list, bool document_open, int32_t active_page_tag,
                   const TDataStatePort& port);

// ---- Notes as text ----
// Saves the notes memo's lines as a UTF-8 text file, one line each ending in LF. When file_name is
// empty or names no existing file, ask_name asks for one (false: cancelled, nothing saved) and the
// answer becomes file_name. False when the file cannot be written (the open document's notes stay
// as they are).
bool SaveNotesAsText(UnicodeString& file_name, std::span<const UnicodeString> lines,
                     const std::function<bool(UnicodeString& name)>& ask_name);

} // namespace phrasel
