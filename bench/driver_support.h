#pragma once
// What the command-line drivers share (phrasel-concord, phrasel-wordlist): messages on the
// terminal, numbers as text, the stop on Ctrl-C, the checks of numbers and output names, the
// memory and time of a run and the collecting of the texts named on the command line. Each driver
// sets gProgram, the name its messages start with, first thing.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/types.h"
#include "text/chosen_texts.h"

namespace phrasel::driver {

namespace fs = std::filesystem;

inline const char* gProgram = "phrasel";

inline void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", gProgram, text.c_str());
}

inline std::string N(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

inline std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Digits in groups of three.
inline std::string Grouped(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

inline std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The messages and questions of the libraries, on the terminal: messages go to the standard error,
// questions are not asked (there is no one to answer them) and get their cautious answer.
class TTerminalDialogService : public TDialogService {
public:
    void ShowMessage(const TDialogRequest& request) override { Tell(request.Text); }
    TModalResult Confirm(const TDialogRequest& request) override {
        Tell(request.Text);
        return NegativeAnswer(request.Buttons);
    }
    bool AskForValue(const TValueRequest& /*request*/, UnicodeString& /*value*/) override { return false; }
    bool OpenWithAssociatedProgram(UnicodeStringView /*file_name*/) override { return false; }

    // Whether a message holding text was shown already.
    bool Shown(UnicodeStringView text) const {
        return std::any_of(fShown.begin(), fShown.end(),
                           [&](const UnicodeString& m) { return m.find(text) != UnicodeString::npos; });
    }

private:
    void Tell(const UnicodeString& text) {
        fShown.push_back(text);
        PrintError(N(text));
    }
    std::vector<UnicodeString> fShown;
};

// ---- Stopping with Ctrl-C -----------------------------------------------------------------------

inline volatile std::sig_atomic_t gStopAsked = 0;

inline void OnInterrupt(int) {
    gStopAsked = 1;
}

// The first Ctrl-C becomes the user's stop (the run keeps what it found); a second one ends the
// program at once (the handler is reset by the first).
inline void InstallStopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    SetYieldHook(
        [] {
            if (gStopAsked && panic_mode() < 2)
                SetPanicMode(2);
        },
        false);
}

inline bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.size() > 18)
        return false;
    for (char ch : text)
        if (ch < '0' || ch > '9')
            return false;
    value = std::stoll(text);
    return value >= low && value <= high;
}

// Whether name can be the file that --out or --save writes; problem says why not. An empty name
// is no file; a folder is not replaced by a file (nor is a name put together from it); a device
// or the program's own standard streams (/dev/stdout, /proc/self/fd/1) would have the file that
// the stream goes to replaced, not written into.
inline bool OutputNameProblem(const std::string& name, std::string& problem) {
    if (name.empty()) {
        problem = "the name given is empty";
        return false;
    }
    std::error_code ec;
    if (name.back() == '/' || fs::is_directory(fs::path(name), ec)) {
        problem = Quoted(name) + " is a folder";
        return false;
    }
    const fs::path absolute = fs::absolute(fs::path(name), ec).lexically_normal();
    for (const char* system : {"/dev/", "/proc/"})
        if (!ec && absolute.string().rfind(system, 0) == 0) {
            problem = Quoted(name) + " is a device or a stream, not a file (write to a file, then show it)";
            return false;
        }
    return true;
}

// The largest resident size of the process so far, in bytes.
inline int64_t PeakMemory() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds the chosen-texts files, then each file and folder. False with a message naming the first
// one that can't be used.
inline bool CollectTexts(const std::vector<std::string>& chosen_files, const std::vector<std::string>& names,
                         const std::string& mask_text, TToolType tool, const char* nothing_to_do,
                         TQBFileDetails& chosen) {
    for (const std::string& name : chosen_files) {
        TQBFileDetails from_file(false, tool);
        UnicodeString error;
        if (from_file.ReadChosenFromFile(UnicodeFromPath(name), &error) == tvl_failed) {
            PrintError(name + ": " + (error.empty() ? "names no text that can be read" : N(error)));
            return false;
        }
        chosen.CopyFrom(from_file);
    }
    const UnicodeString mask = UTF8ToUnicode(mask_text);
    for (const std::string& name : names) {
        std::error_code ec;
        const fs::path path = fs::absolute(fs::path(name), ec);
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            PrintError(name + ": no such file or folder");
            return false;
        }
        if (fs::is_directory(status)) {
            if (chosen.AddedFolderContents(UnicodeFromPath(path), mask, true, false) <= 0) {
                PrintError(name + ": no texts matching " + Quoted(mask_text) + " in this folder");
                return false;
            }
            continue;
        }
        const int64_t size = FileSize(UnicodeFromPath(path));
        if (!fs::is_regular_file(status) || size < 0 || ::access(path.c_str(), R_OK) != 0) {
            PrintError(name + ": can't be read");
            return false;
        }
        if (size == 0) {
            PrintError(name + ": is empty");
            return false;
        }
        if (!chosen.ToolAddAFile(UnicodeFromPath(path))) {
            PrintError(name + ": can't be taken as a text");
            return false;
        }
    }
    // A text named twice (given and inside a folder given) is read once.
    chosen.CheckDuplicates();
    if (chosen.FileCount() == 0) {
        PrintError(nothing_to_do);
        return false;
    }
    return true;
}

} // namespace phrasel::driver
