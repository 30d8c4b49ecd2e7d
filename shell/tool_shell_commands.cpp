// The tool-shell routines every tool shares.

#include "shell/tool_shell_commands.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "shell/command_sets.h"
#include "shell/tool_messages.h"

namespace phrasel {

namespace {

// Routes the menu commands common to the tools and holds routines that stand behind such commands:
// match-list readiness, text search, saving notes, and the switch between the document and
// no-document states. HandleToolShellCommand flips a check mark first, then tries the settings
// commands, then the rest, reaching the window through the optional callbacks of TToolShellPort. A
// true answer ends the handling; false leaves the command to the caller. ToolClosingFlag is shared
// state: command 26 raises it and ShowDataState lowers it once a document is shown.
constexpr std::array<int32_t, 22> kHelpContexts = {2700, 1910, 2190, 1000, 1000, 2480, 5170, 1000,
                                                   1000, 1000, 4510, 2570, 4390, 5410, 4200, 4150,
                                                   1000, 5010, 5150, 1000, 1000, 1000};

constexpr UnicodeStringView kSettingsFileHint =
    u"This setting has no window of its own: it is edited in ~/.config/phrasel/settings.ini. "
    u"Its folder is opened now.";

// Runs an optional callback. An empty one gives a value-initialised result, false for a bool, so
// an unset port member counts as "no" instead of throwing.
template <class F, class... A> auto Call(const F& f, A... a) {
    using R = decltype(f(a...));
    if (f)
        return f(a...);
    return R();
}

} // namespace

int32_t HelpContextOfTool(TToolType tool) {
    // The table has 22 entries, so tool 21 is the last one looked up; 22 or a negative number gets
    // 1000 and never becomes an index.
    if (tool < 0 || tool >= static_cast<TToolType>(kHelpContexts.size()))
        return 1000;
    return kHelpContexts[static_cast<size_t>(tool)];
}

// The answer 0 doubles as "not a settings command", which HandleToolShellCommand tests, so a code
// returned here must not be 0.
uint16_t SettingsCodeOf(int32_t command) {
    switch (command) {
    case 60: return tc_colour_settings;
    case 61: return tc_font_settings;
    case 62: return tc_language_settings;
    case 63: return tc_folder_settings;
    case 64: return tc_tag_settings;
    case 65: return tc_list_settings;
    case 66: return tc_tool_specific_settings;
    case 69: return tc_choose_texts;
    case 71: return tc_customise_settings;
    case 72: return tc_index_settings;
    default: return 0;
    }
}

bool HandleToolShellCommand(int32_t command, TToolShellPort& port) {
    // The bounds come first because a negative command cast to size_t would become a huge index.
    // The flip also happens for commands that end in false below, so the caller must not flip the
    // mark again.
    if (command >= 0 && command < static_cast<int32_t>(CheckableMenuItems().size()) &&
        CheckableMenuItems().test(static_cast<size_t>(command)))
        SetMenuItemChecked(command, !GetMenuItemChecked(command));

    if (const uint16_t code = SettingsCodeOf(command); code != 0) {
        // Tried in order: our own dialog, the controller, then the settings file. The window goes
        // to the back only when the controller accepted the code.
        if (Call(port.OwnSettingsDialog, command))
            return true;
        if (Call(port.PostToController, code)) {
            Call(port.SendMainWindowToBack);
            return true;
        }
        // No controller runs: say where the setting lives and show its folder.
        TDialogRequest request;
        request.Text = UnicodeString(kSettingsFileHint);
        (void)FormCentredMessageDlg(request);
        Call(port.OpenSettingsFolder);
        return true;
    }

    // Without the callback the page counts as a result page, so command 2 goes back to the caller.
    const TShellPageKind page = port.ActivePageKind ? port.ActivePageKind() : TShellPageKind::ResultPage;
    switch (command) {
    case 2: {
        // Plain text on the notes page saves the memo; on a grid page the grid exports its rows.
        if (page != TShellPageKind::NotesPage || !port.SaveNotesAsText)
            return false;
        // Filled by the callback and used only for the confirmation. A failed or cancelled save
        // answers false, so the caller sees the command as not handled.
        UnicodeString file_name;
        const bool saved = port.SaveNotesAsText(file_name);
        if (saved)
            (void)SavedOK(nullptr, file_name);
        return saved;
    }
    case 3:
        Call(port.OpenWithDialog);
        return true;
    case 12:
        return !Call(port.MainWindowActive);
    case 16:
    case 57:
        // Command 57 passes find_again as true and 16 passes false; away from the source-text page
        // both open the same dialog.
        if (!Call(port.HasSourceTextView))
            return false;
        if (page == TShellPageKind::SourceTextPage)
            Call(port.FindInSourceText, command == 57);
        else
            Call(port.OpenSearchReplaceDialog);
        return true;
    case 26:
        // Raised before the callback runs, so that whatever the close sets off already sees it.
        ToolClosingFlag() = true;
        Call(port.CloseCurrentDocument);
        return true;
    case 46:
        // Any inversion was done at the top, so the mark read here is the new state. Without a
        // document or grid the command still counts as handled.
        if (Call(port.DocumentOpen) && Call(port.HasCurrentGrid))
            Call(port.SetRuler, GetMenuItemChecked(46));
        return true;
    case 56:
        Call(port.CauseACrash);
        return true;
    case 80:
    case 81:
        if (Call(port.HasBars))
            Call(port.ShowBarsFromMenu);
        return true;
    case 84:
        // Has no action here; true keeps the caller from acting on it.
        return true;
    case 110:
        Call(port.PostToController, tc_tile_vertically);
        return true;
    case 111:
        Call(port.PostToController, tc_tile_horizontally);
        return true;
    case 144:
        Call(port.OpenHelp, HelpContextOfTool(port.tool));
        return true;
    case 145:
        Call(port.PostToController, tc_about);
        return true;
    case 701:
        Call(port.Acknowledge);
        return true;
    default:
        return false;
    }
}

TMatchListProblem MatchListProblem(const TMatchListState& s, const std::function<bool()>& load) {
    // Example: basis 0, action 2, loaded but not wanted fails both tests here and ends as Quiet
    // further down.
    if ((s.action != 4 && s.basis == 1 && !s.template_empty) || (s.loaded && s.wanted && s.basis == 0))
        return TMatchListProblem::None;
    if (s.basis != 1) {
        if (!s.loaded) {
            if (!(load && load()))
                return TMatchListProblem::NoMatchList;
            // Loaded now: the command goes on with the list, as it would have had it been loaded.
            TMatchListState loaded = s;
            loaded.loaded = true;
            // Recurses once at most: the copy is marked loaded, so the empty load function is
            // never asked for.
            return MatchListProblem(loaded, {});
        }
        if (s.action == 4)
            return TMatchListProblem::NoMatchListAction;
        return TMatchListProblem::Quiet;
    }
    // An empty template outranks a missing action: with action 4 as well, the template is what
    // gets reported.
    if (s.template_empty)
        return TMatchListProblem::NoMatchTemplate;
    // Basis 1 with a template but no action chosen.
    return TMatchListProblem::Quiet;
}

bool EnsureMatchListReady(TToolType tool, const std::function<bool()>& load,
                          const std::function<bool()>& match_list_loaded,
                          const std::function<bool(uint16_t)>& post) {
    TMatchListState s;
    s.basis = GetMatchBasis(tool);
    s.action = GetMatchActionWanted(tool);
    s.template_empty = GetMatchFiftyWidechar(tool).empty();
    s.loaded = match_list_loaded && match_list_loaded();
    // List 1 is the match list among the lemma, match and stop lists.
    s.wanted = GetLemmaMatchStopWanted(tool, 1);
    const TMatchListProblem problem = MatchListProblem(s, load);
    switch (problem) {
    case TMatchListProblem::None:
        return true;
    case TMatchListProblem::NoMatchList:
        (void)NoMatchList(nullptr);
        break;
    case TMatchListProblem::NoMatchListAction:
        (void)NoMatchListAction(nullptr);
        break;
    case TMatchListProblem::NoMatchTemplate:
        (void)NoMatchTemplate(nullptr);
        break;
    case TMatchListProblem::Quiet:
        // Returns instead of breaking, so that neither a box nor the settings message after the
        // switch follows.
        return false;
    }
    if (post)
        (void)post(tc_match_list_settings);
    return false;
}

std::optional<TTextSelection> FindNextInText(UnicodeStringView text, TTextSelection selection,
                                             UnicodeStringView what) {
    // An empty search text would match at once with length 0, so it is refused.
    if (what.empty() || text.size() < what.size())
        return std::nullopt;
    // Negative values count as 0, and each part is widened before the sum, which therefore cannot
    // overflow int32_t. In "cat dog" with "dog" selected (start 4, length 3) from is 7, the text's
    // size, so a search for "cat" restarts at 0 and finds it.
    size_t from = static_cast<size_t>(std::max(0, selection.start)) + static_cast<size_t>(std::max(0, selection.length));
    // Past the end (or at it): the search starts again at the top.
    if (from >= text.size())
        from = 0;
    const size_t found = text.find(what, from);
    if (found == UnicodeStringView::npos)
        return std::nullopt;
    return TTextSelection{static_cast<int32_t>(found), static_cast<int32_t>(what.size())};
}

std::optional<TTextSelection> FindInTextControl(UnicodeStringView text, TTextSelection selection,
                                                bool find_again) {
    UnicodeString what = GetTempWideString();
    // The box starts with the kept text. The new text is stored only once the box is confirmed, so
    // a cancel leaves the old one for the next find-again.
    if (!find_again || what.empty()) {
        if (!InputQuery(nullptr, _QBSearch, _QBFindWhat, what))
            return std::nullopt;
        SetTempWideString(what);
    }
    return FindNextInText(text, selection, what);
}

bool SaveNotesAsText(UnicodeString& file_name, std::span<const UnicodeString> lines,
                     const std::function<bool(UnicodeString& name)>& ask_name) {
    if (file_name.empty() || !DriveAndFileExist(file_name)) {
        // A copy is edited so that a cancel leaves the caller's name alone. Once chosen, the new
        // name stays in file_name even if the write then fails.
        UnicodeString chosen = file_name;
        if (!ask_name || !ask_name(chosen) || chosen.empty())
            return false;
        file_name = chosen;
    }
    std::string bytes;
    for (const UnicodeString& line : lines) {
        bytes += UnicodeToUTF8(line);
        bytes += '\n';
    }
    return WriteFileAtomically(file_name, bytes);
}

bool& ToolClosingFlag() {
    static bool closing = false;
    return closing;
}

void ShowDataState(TToolWindowList& list, bool document_open, int32_t active_page_tag,
                   const TDataStatePort& port) {
    AddToLogFile(document_open ? u"Checking data -- we have data" : u"Checking data -- no data");
    // Set before the bars are shown, since TToolWindowList::ShowBarsFromMenu reads it to decide on
    // the tool bar.
    list.SetHasData(document_open);
    if (document_open) {
        ToolClosingFlag() = false;
        Call(port.ShowBarsFromMenu);
        Call(port.ShowPager, true);
        Call(port.ShowToolNamePanel, false);
        const TWindowPopup popup = active_page_tag == kNotesMemoTag            ? TWindowPopup::Notes
                                   : active_page_tag == kSourceTextListType ? TWindowPopup::SourceText
                                                                             : TWindowPopup::ContextHelp;
        Call(port.SetPopup, popup);
        return;
    }
    Call(port.SetPopup, TWindowPopup::LastFile);
    Call(port.HideToolbarDock);
    Call(port.ShowPager, false);
    Call(port.ClearStatusBar);
    Call(port.ShowToolNamePanel, true);
    Call(port.PostToController, tc_no_file_open);
    // The main screen at index 0 loses its file name too, but has no list to clear.
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        list.SetFilenameOf(i, u"");
        if (i > 0)
            list.ClearMenu(i);
    }
}

} // namespace phrasel
