// The main window's plain state: the idle handler, the page change's derived lists and the
// controller's lock file (shell/main_window_state.h).

#include "shell/main_window_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

constexpr UnicodeStringView kControllerLockName = u"controller.lock";
// A command line with this number is meant for this program; another number, except kNoToolWanted,
// is handled as another tool's request.
constexpr TToolType kThisTool = 1;

// Opens the lock file without following a link; -1 unless it is a regular file of this user.
int OpenOwnLockFile(UnicodeStringView lock_file, bool create) {
    if (lock_file.empty())
        return -1;
    const std::string path = PathFromUnicode(lock_file).string();
    // O_CLOEXEC matters for the lock too: an flock belongs to the open file description, so a
    // child program that inherited the descriptor would keep the lock alive after this process
    // closed it.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The checks use the open descriptor, not the path, so the file examined is the one that gets
    // locked even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TStartDecision DecideIdleAtStart(const std::vector<UnicodeString>& parameters, bool retrieve_last_file,
                                 UnicodeStringView last_file,
                                 const std::function<bool(UnicodeStringView name)>& file_exists) {
    TStartDecision decision;
    if (parameters.empty() || parameters.front().empty()) {
        if (retrieve_last_file && !last_file.empty() && file_exists(last_file)) {
            decision.action = TStartAction::kOpenLastFile;
            decision.file = UnicodeString(last_file);
        }
        return decision;
    }
    ParseCommandLine(parameters, decision.params);
    const TQBParamsFound& params = decision.params;
    // The tool number decides which parameters count. Another tool's number wins over everything
    // else, a file name is considered only when no tool is named, and this tool's own number needs
    // switch F. With tool_wanted 1 and no such switch the action stays kNothing, even if the
    // parameters name an existing file.
    if (params.tool_wanted != kNoToolWanted && params.tool_wanted != kThisTool) {
        decision.action = TStartAction::kOtherToolRequest;
        decision.asker = params.tool_wanted;
    } else if (params.tool_wanted == kNoToolWanted) {
        if (!params.formatted_params.empty() && file_exists(params.formatted_params)) {
            decision.action = TStartAction::kOpenNamedFile;
            decision.file = params.formatted_params;
        }
    } else if (params.Has(kParmSwitchF)) {
        decision.action = TStartAction::kHandedSearchWord;
    }
    return decision;
}

void TMainWindowIdle::Idle(const TStartDecision& decision, TToolWindowList& windows, int32_t converted,
                           const TIdlePort& port) {
    if (fAtStart)
        IdleAtStart(decision, port);
    else
        IdleSteady(windows, converted, port);
}

bool TMainWindowIdle::IdleAtStart(const TStartDecision& decision, const TIdlePort& port) {
    // Cleared before any port routine runs, so an idle moment that arises inside one of them goes
    // to IdleSteady and doesn't repeat the start.
    fAtStart = false;
    fToolWantsPhrasel = false;
    bool ok = true;
    if (!decision.params.formatted_params.empty() || decision.params.parms_found != 0)
        AddToLogFile(Format(_QBLoadingX, {decision.params.formatted_params}));
    switch (decision.action) {
    case TStartAction::kNothing:
        break;
    case TStartAction::kOpenLastFile:
        port.OpenLastFile(decision.file);
        break;
    case TStartAction::kOtherToolRequest:
        fToolWantsPhrasel = true;
        // Only this case can make ok false; a last file that can't be opened still leads to
        // RefreshToolState below.
        ok = port.ReadRequest(decision.asker);
        break;
    case TStartAction::kOpenNamedFile:
        port.OpenNamedFile(decision.file);
        break;
    case TStartAction::kHandedSearchWord:
        port.ConcordanceOfHandedOverWord();
        break;
    }
    // Comes after the request is read and before RunRequest, so the run starts with the settings
    // already announced. It is called even when the request could not be read.
    port.SettingsChanged(-1);
    if (ok) {
        if (fToolWantsPhrasel)
            port.RunRequest();
        else
            port.RefreshToolState(true);
    } else {
        AddToLogFile(u"IdleAtStart not OK!");
    }
    return ok;
}

void TMainWindowIdle::IdleSteady(TToolWindowList& windows, int32_t converted, const TIdlePort& port) {
    switch (windows.last_action) {
    case TQBPossibleActions::make_conc:
        // Reset before the message is shown, so an idle moment during the message doesn't show it
        // again.
        windows.last_action = TQBPossibleActions::idle;
        if (converted > 0)
            port.ShowConvertedToUnicode(converted);
        break;
    case TQBPossibleActions::open_file:
        port.SetUpDialogsForOpenedListType();
        windows.last_action = TQBPossibleActions::idle;
        break;
    case TQBPossibleActions::do_sort:
    case TQBPossibleActions::set_menu:
        windows.last_action = TQBPossibleActions::idle;
        break;
    default:
        break;
    }
}

bool IsDerivedListPage(TListType page_list_type) {
    switch (page_list_type) {
    case 5:
    case 12:
    case 13:
    case 14:
    case 20:
        return true;
    default:
        return false;
    }
}

int32_t ComputeMissingLists(TListType page_list_type, const TDerivedListsPort& port) {
    // One derived page is enough to have all the missing lists computed, not just the list that
    // page shows.
    if (!IsDerivedListPage(page_list_type))
        return 0;
    int32_t computed = 0;
    for (int32_t i = 0; i < kDerivedListCount; ++i) {
        // The cast relies on TDerivedList counting up from 0 without gaps, so a new list must also
        // raise kDerivedListCount.
        const auto list = static_cast<TDerivedList>(i);
        if (!port.Computed(list)) {
            port.Compute(list);
            ++computed;
        }
    }
    return computed;
}

int32_t ShownLineColumnWidth(int32_t own_width, int32_t view_width) {
    constexpr int32_t kFifths = 5;
    constexpr int32_t kLineFifths = 2;
    // Dividing first keeps the product from overflowing but drops the remainder: a view of 1003
    // gives 200 * 2 = 400. An own width of 300 then becomes 400, while 500 stays as it is.
    const int32_t wanted = view_width / kFifths * kLineFifths;
    return own_width < wanted ? wanted : own_width;
}

UnicodeString ControllerLockFilename() {
    const UnicodeString folder = TempFolder();
    // The empty name is passed on harmlessly: OpenOwnLockFile answers -1 for it, so
    // ControllerLockHeld reports false.
    if (folder.empty())
        return {};
    return IncludeTrailingPathDelimiter(folder) + UnicodeString(kControllerLockName);
}

bool ControllerLockHeld(UnicodeStringView lock_file) {
    // Opened without creating, so merely asking leaves no lock file behind. If the test below
    // obtains the lock itself, closing the descriptor releases it again.
    const int fd = OpenOwnLockFile(lock_file, false);
    if (fd < 0)
        return false;
    // A lock that can be taken is held by nobody; one that is refused by another holder is held.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

TLockFileHolder::TLockFileHolder(UnicodeStringView lock_file) {
    const int fd = OpenOwnLockFile(lock_file, true);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    // Stored only once the lock is taken, so Held() means locked, not merely opened; the earlier
    // returns leave -1.
    fFd = fd;
}

// Closing the descriptor releases the lock, but the file stays on disk. Its existence therefore
// says nothing about a running holder; only the lock does.
TLockFileHolder::~TLockFileHolder() {
    if (fFd >= 0)
        ::close(fFd);
}

} // namespace phrasel
