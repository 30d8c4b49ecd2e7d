/*
 * Appends UTF-8 lines to a log file while a switch is on. The switch, the file name and the
 * registered units sit in one LogState, which the functions reach through State(). Text goes
 * through WriteLines, which has LinesOf unify the line breaks and AppendToFile open, write and
 * close the file, and which swallows exceptions. Units register during the run, and LogUnitsQuit
 * writes their names once at the end.
 */
#include "platform/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"

namespace phrasel {

namespace {

struct LogState {
    bool on = false;
    UnicodeString file_name;
    std::vector<UnicodeString> quit_units;
    bool quit_logged = false;
};

// The state is built at the first call, so a static initialiser in another source file can
// register its unit whatever order the initialisers run in.
LogState& State() {
    static LogState state;
    return state;
}

// Appends bytes to the log file with one write, so that lines of a crashing program are complete.
// The file is private to the user: it may name the user's files.
void AppendToFile(const std::string& bytes) {
    const std::string path = PathFromUnicode(LogFilename()).string();
    // An empty path means neither a name was set nor a default folder found; the text is dropped.
    if (path.empty())
        return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    size_t done = 0;
    // Usually one pass is enough. The loop finishes a short write and repeats one that a signal
    // interrupted; on another error the rest is given up.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// UTF-8 lines ending in LF, whatever line breaks the text had.
std::string LinesOf(UnicodeStringView text) {
    UnicodeString normalised;
    normalised.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF and a lone CR each become one LF, and a lone LF is copied below: "a\r\nb" ends up
        // as "a\nb\n".
        if (text[i] == u'\r') {
            normalised.push_back(u'\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            normalised.push_back(text[i]);
        }
    }
    normalised.push_back(u'\n');
    return UnicodeToUTF8(normalised);
}

void WriteLines(UnicodeStringView text) noexcept {
    try {
        AppendToFile(LinesOf(text));
    } catch (...) {
        // A log that cannot be written is skipped; the work goes on.
    }
}

} // namespace

bool LoggingIsOn() {
    return State().on;
}
void SetLoggingOn(bool on) {
    State().on = on;
}

void SetLogFilename(UnicodeStringView name) {
    State().file_name = UnicodeString(name);
}

UnicodeString LogFilename() {
    if (!State().file_name.empty())
        return State().file_name;
    return DefaultLogFilename();
}

UnicodeString DefaultLogFilename() {
    const UnicodeString folder = UserReadWriteFolder();
    if (folder.empty())
        return {};
    // The name is joined without a separator, so this relies on the folder ending in one.
    return folder + u"phrasel.log";
}

void AddToLogFile(UnicodeStringView text) noexcept {
    if (State().on)
        WriteLines(text);
}

void StartNewLogSection() noexcept {
    if (!State().on)
        return;
    // Stays an empty string if the local time can't be had; the section line is then written
    // without a time.
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Built by appending: GCC 12 gives a false -Wrestrict warning for "literal + string&&".
    UnicodeString line(u"\n----- ");
    for (const char* c = stamp; *c; ++c)
        line.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    line += u" -----";
    WriteLines(line);
}

void RegisterUnitForQuitLog(UnicodeStringView unit_name) {
    auto& units = State().quit_units;
    // A repeated name keeps its first place in the list, which decides its place in the quit
    // order.
    if (std::find(units.begin(), units.end(), unit_name) == units.end())
        units.emplace_back(unit_name);
}

void LogUnitsQuit() noexcept {
    LogState& state = State();
    if (state.quit_logged)
        return;
    // Set before the switch is looked at, so a call made while logging is off also uses up the one
    // time.
    state.quit_logged = true;
    if (!state.on)
        return;
    try {
        UnicodeString lines;
        // Units registered as A, then B, give "quit B" and "quit A", collected into one text so
        // they are appended together.
        for (auto it = state.quit_units.rbegin(); it != state.quit_units.rend(); ++it) {
            if (!lines.empty())
                lines.push_back(u'\n');
            lines += u"quit ";
            lines += *it;
        }
        if (!lines.empty())
            WriteLines(lines);
    } catch (...) {
    }
}

void ResetLoggingForTests() {
    State() = LogState{};
}

} // namespace phrasel
