/*
 * Turns a fatal signal or an uncaught exception into a report file, log lines and a message on
 * standard error. In normal running, install, folder changes, the logging refresh and the step
 * observer convert texts to UTF-8 and store them in the one TCrashState behind State(); on a
 * crash, OnCrash reads those fixed buffers. OnTerminate joins the same path by storing the
 * exception's text and calling abort, which raises SIGABRT. InstallCrashHandlers fills the state
 * before it hooks the signals, so a crash right after finds it ready.
 */
#include "shell/crash_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/codepage.h"
#include "platform/error_report.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "shell/program_file.h"

namespace phrasel {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kPathMax = 4096;
constexpr size_t kTextMax = 1024;

// A zero-terminated text of fixed room, filled before a crash and read inside the handler.
template <size_t N> struct TFixedText {
    char text[N] = {};
    // Cuts a longer value to N - 1 bytes, so the ending zero has room: with N = 256, a text of 300
    // bytes keeps its first 255.
    void Set(std::string_view value) {
        const size_t n = value.size() < N ? value.size() : N - 1;
        std::memcpy(text, value.data(), n);
        text[n] = 0;
    }
    // False when value does not fit (a cut file name would name another file).
    bool SetWhole(std::string_view value) {
        // A length of exactly N is refused too, since the zero needs a byte. The text is then
        // empty, which LogLine and SaveReport take as no file to write.
        if (value.size() >= N) {
            text[0] = 0;
            return false;
        }
        Set(value);
        return true;
    }
};

// The error-report record, twice: the observer fills the copy not in use, then flips.
struct TStepCopy {
    TFixedText<kTextMax> caption;
    TFixedText<kTextMax> routine;
};

struct TCrashState {
    bool installed = false;
    UnicodeString folder; // as set, UTF-16
    TFixedText<kPathMax> folder_bytes;
    TFixedText<kPathMax> report_path;
    TFixedText<kPathMax> log_path;
    TFixedText<kPathMax> program;
    std::atomic<int> logging{0};
    TStepCopy steps[2];
    std::atomic<int> step_index{0};
    TFixedText<kTextMax> exception_text;
    // The two standard-error texts, cut at their two %s.
    TFixedText<256> saved_parts[3];
    TFixedText<256> not_saved_parts[3];
    struct sigaction previous[kSignalCount] = {};
    std::terminate_handler previous_terminate = nullptr;
    TBugRecObserver previous_observer;
    stack_t previous_stack{};
};

// Built on the first call, which InstallCrashHandlers makes before it hooks a signal, so the
// handler never has to construct it.
TCrashState& State() {
    static TCrashState state;
    return state;
}

// The handler's own stack, so that a stack overflow can still be reported.
alignas(16) char gAltStack[256 * 1024];
// Set by OnCrash and never cleared, since the program is about to end.
volatile sig_atomic_t gInHandler = 0;

// ---- Async-signal-safe writing ----

// Collects bytes in a fixed buffer; nothing here allocates.
template <size_t N> class TSafeWriter {
public:
    // A null text adds nothing, which LogLine uses for its missing second part. What does not fit
    // is dropped silently, so N must suit the longest text.
    void Add(const char* text) {
        while (text && *text && fLength < sizeof fBuffer)
            fBuffer[fLength++] = *text++;
    }
    void Add(char c) {
        if (fLength < sizeof fBuffer)
            fBuffer[fLength++] = c;
    }
    void AddNumber(unsigned long long value, unsigned base = 10) {
        // Digits come out lowest first and are added backwards: 47 in base 16 gives 'f', then '2',
        // written as 2f. The do loop lets 0 produce one digit.
        char digits[32];
        size_t n = 0;
        do {
            const unsigned d = static_cast<unsigned>(value % base);
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value != 0 && n < sizeof digits);
        while (n > 0)
            Add(digits[--n]);
    }
    void AddSigned(long long value) {
        if (value < 0) {
            Add('-');
            // Negating value + 1 avoids the overflow that -value has for the smallest long long:
            // for -6, -(-5) is 5, and adding 1 as unsigned gives 6.
            AddNumber(static_cast<unsigned long long>(-(value + 1)) + 1);
        } else {
            AddNumber(static_cast<unsigned long long>(value));
        }
    }
    void Clear() { fLength = 0; }
    // Writes everything to fd; false when a write failed.
    bool WriteTo(int fd) const {
        // write may take only part of the bytes, so done marks where the next call goes on.
        size_t done = 0;
        while (done < fLength) {
            const ssize_t n = ::write(fd, fBuffer + done, fLength - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    const char* Data() const { return fBuffer; }
    size_t Length() const { return fLength; }

private:
    char fBuffer[N];
    size_t fLength = 0;
};

void LogLine(const char* a, const char* b = nullptr) {
    TCrashState& s = State();
    if (!s.logging.load(std::memory_order_relaxed) || s.log_path.text[0] == 0)
        return;
    TSafeWriter<kPathMax + 64> line;
    line.Add(a);
    line.Add(b);
    line.Add('\n');
    // Opened and closed for each line, so the log needs no open descriptor kept ready for a crash.
    const int fd = ::open(s.log_path.text, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    line.WriteTo(fd);
    ::close(fd);
}

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

bool SaveReport(int sig, const siginfo_t* info) {
    TCrashState& s = State();
    if (s.report_path.text[0] == 0)
        return false;
    // Room for the longest case: two paths of up to 4095 bytes and three texts of up to 1023 make
    // 11259 of the 16384, which leaves 5125 for labels and numbers.
    TSafeWriter<3 * kPathMax + 4 * kTextMax> report;
    report.Add("Phrasel crash report\n");
    report.Add("Program: ");
    report.Add(s.program.text);
    report.Add("\nProcess: ");
    report.AddNumber(static_cast<unsigned long long>(::getpid()));
    report.Add("\nSignal: ");
    report.Add(SignalName(sig));
    report.Add(" (");
    report.AddNumber(static_cast<unsigned long long>(sig));
    report.Add(")");
    if (info) {
        report.Add(", code ");
        report.AddSigned(info->si_code);
        if (sig != SIGABRT) {
            report.Add(", address 0x");
            report.AddNumber(reinterpret_cast<uintptr_t>(info->si_addr), 16);
        }
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    report.Add("\nTime: ");
    report.AddSigned(static_cast<long long>(now.tv_sec));
    report.Add(" (seconds since 1970-01-01 00:00 UTC)");
    // Acquire pairs with the release store in CopyStep: the copy named by this index was filled
    // before the index changed.
    const TStepCopy& step = s.steps[s.step_index.load(std::memory_order_acquire)];
    report.Add("\nDoing: ");
    report.Add(step.caption.text);
    report.Add(" (");
    report.Add(step.routine.text);
    report.Add(")");
    if (s.exception_text.text[0] != 0) {
        report.Add("\nException: ");
        report.Add(s.exception_text.text);
    }
    report.Add("\nReport: ");
    report.Add(s.report_path.text);
    report.Add("\n");

    // The temporary file beside the report: "<report>.<process id>.tmp".
    TSafeWriter<kPathMax + 32> temp;
    temp.Add(s.report_path.text);
    temp.Add('.');
    temp.AddNumber(static_cast<unsigned long long>(::getpid()));
    temp.Add(".tmp");
    temp.Add('\0');
    // Add drops what does not fit, so a cut name would lack its final zero. The length counts that
    // zero; a name longer than kPathMax with it is given up.
    if (temp.Length() > kPathMax || temp.Data()[temp.Length() - 1] != '\0')
        return false;
    const char* temp_name = temp.Data();
    ::unlink(temp_name);
    // O_EXCL demands a new file, so the unlink before it clears a leftover of the same name.
    const int fd = ::open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The bytes are forced to disk before the rename, so the final name does not come to stand for
    // contents not yet stored.
    const bool written = report.WriteTo(fd) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp_name, s.report_path.text) != 0) {
        ::unlink(temp_name);
        return false;
    }
    return true;
}

void TellUser(int sig, bool saved) {
    TCrashState& s = State();
    // Both templates take the signal's name at the first cut and a path at the second: the report
    // file when saved, otherwise the folder.
    const auto& parts = saved ? s.saved_parts : s.not_saved_parts;
    TSafeWriter<2 * kPathMax + 1024> text;
    text.Add(parts[0].text);
    text.Add(SignalName(sig));
    text.Add(parts[1].text);
    text.Add(saved ? s.report_path.text : s.folder_bytes.text);
    text.Add(parts[2].text);
    text.Add('\n');
    text.WriteTo(STDERR_FILENO);
}

// The log lines mark the stages, so the last one shows how far the handler came. A signal is
// blocked while its own handler runs, so the closing raise takes effect on return.
void OnCrash(int sig, siginfo_t* info, void*) {
    // A fault inside the handler itself: die at once (the action is the default again).
    if (gInHandler) {
        ::raise(sig);
        return;
    }
    gInHandler = 1;
    TCrashState& s = State();
    LogLine("QuillBench Error noticed");
    LogLine("Outputpath = ", s.folder_bytes.text);
    LogLine("Saving error in ", s.report_path.text);
    const bool saved = SaveReport(sig, info);
    if (saved) {
        LogLine("Saved");
    } else {
        LogLine("***");
        LogLine("Failed to save");
    }
    LogLine("Module 1: ", s.program.text);
    LogLine("Showing error");
    TellUser(sig, saved);
    LogLine("finished showing");
    LogLine("Quitting");
    // The action is the default again (SA_RESETHAND): the raised signal ends the program once
    // this handler returns; a fault repeats and does the same.
    ::raise(sig);
}

// An exception nobody caught: keep its text for the report, then abort (and so report).
[[noreturn]] void OnTerminate() {
    TCrashState& s = State();
    // This runs as ordinary code, not in a signal handler, so std::string may be used. Rethrowing
    // gives access to what(); an exception not derived from std::exception keeps just the plain
    // text.
    std::string text = "uncaught exception";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text += ": ";
            text += e.what();
        } catch (...) {
        }
    }
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    s.exception_text.Set(text);
    std::abort();
}

void CopyStep(const TBugRec& record) {
    TCrashState& s = State();
    // With two copies, 1 - index names the idle one: index 0 fills copy 1, then the store makes it
    // current. A crash during the copying still reads the previous, complete step.
    const int next = 1 - s.step_index.load(std::memory_order_relaxed);
    s.steps[next].caption.Set(UnicodeToUTF8(record.caption));
    s.steps[next].routine.Set(UnicodeToUTF8(record.routine));
    s.step_index.store(next, std::memory_order_release);
}

// Cuts a template at its %s specifiers into up to three UTF-8 pieces.
void SplitTemplate(UnicodeStringView templ, TFixedText<256> (&parts)[3]) {
    // "a %s b %s c" gives "a ", " b " and " c". The third piece takes the whole rest; with fewer
    // than two marks the remaining pieces are emptied.
    const std::string bytes = UnicodeToUTF8(templ);
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t at = i < 2 ? bytes.find("%s", start) : std::string::npos;
        parts[i].Set(bytes.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            for (int j = i + 1; j < 3; ++j)
                parts[j].Set("");
            return;
        }
        start = at + 2;
    }
}

void PrepareFolder(UnicodeStringView folder) {
    TCrashState& s = State();
    const UnicodeString standard = folder.empty() ? UserReadWriteFolder() : UnicodeString();
    s.folder = IncludeTrailingPathDelimiter(folder.empty() ? UnicodeStringView(standard) : folder);
    if (!s.folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(PathFromUnicode(s.folder), ignored);
    }
    s.folder_bytes.SetWhole(PathFromUnicode(s.folder).string());
    // CrashReportFile reads State().folder, so the folder must be stored first. Without a folder
    // the path stays empty and SaveReport returns false at once.
    const UnicodeString report = s.folder.empty() ? UnicodeString() : CrashReportFile();
    s.report_path.SetWhole(PathFromUnicode(report).string());
}

} // namespace

void InstallCrashHandlers() {
    TCrashState& s = State();
    if (s.installed)
        return;
    s.program.Set(UnicodeToUTF8(ProgramFileName()));
    SplitTemplate(_QBCrashReportSavedX, s.saved_parts);
    SplitTemplate(_QBCrashReportNotSavedX, s.not_saved_parts);
    s.exception_text.Set("");
    // Copies the record as it stands, so a crash before the observer's first call still reports a
    // step.
    CopyStep(BugRec());
    s.previous_observer = SetBugRecObserver(CopyStep);
    PrepareFolder({});
    RefreshCrashLogState();

    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof gAltStack;
    ::sigaltstack(&stack, &s.previous_stack);

    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    // SA_ONSTACK runs the handler on gAltStack; SA_RESETHAND restores the default action on entry,
    // which the raise in OnCrash relies on to end the program.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &s.previous[i]);
    s.previous_terminate = std::set_terminate(OnTerminate);
    s.installed = true;
}

void UninstallCrashHandlers() {
    TCrashState& s = State();
    if (!s.installed)
        return;
    // Signals are unhooked before the folder and report path are cleared, so a late crash meets
    // the earlier action and not OnCrash with empty names.
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &s.previous[i], nullptr);
    std::set_terminate(s.previous_terminate);
    SetBugRecObserver(std::move(s.previous_observer));
    s.previous_observer = nullptr;
    // The handler's stack is given back only when it is still ours.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == gAltStack)
        ::sigaltstack(&s.previous_stack, nullptr);
    UnicodeString lines = u"quitting exception_handling_unit\n";
    lines.append(50, u'*');
    AddToLogFile(lines);
    s.folder.clear();
    s.folder_bytes.Set("");
    s.report_path.Set("");
    s.installed = false;
}

bool CrashHandlersInstalled() {
    return State().installed;
}

void SetCrashReportFolder(UnicodeStringView folder) {
    PrepareFolder(folder);
    RefreshCrashLogState();
}

UnicodeString CrashReportFolder() {
    return State().folder;
}

void RefreshCrashLogState() {
    TCrashState& s = State();
    // Logging is off while the path is replaced, so a crash in between writes nothing to a
    // half-copied name.
    s.logging.store(0);
    s.log_path.SetWhole(PathFromUnicode(LogFilename()).string());
    s.logging.store(LoggingIsOn() ? 1 : 0);
}

UnicodeString CrashReportFilename(UnicodeStringView folder, UnicodeStringView program_file) {
    UnicodeString name = ExtractFileName(program_file);
    if (name.empty())
        name = u"phrasel";
    return IncludeTrailingPathDelimiter(folder) + ChangeFileExt(name, u".elf");
}

UnicodeString CrashReportFile() {
    return CrashReportFilename(State().folder, ProgramShortFileName());
}

} // namespace phrasel
