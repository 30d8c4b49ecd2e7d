// Tests of the crash handler: a child process that crashes on purpose leaves its report, named
// after the program, in the report folder, says where it is, logs its steps only while logging
// is on, and dies of the signal it got.

#include "shell/crash_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/error_report.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "shell/program_file.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing_support::SlurpFile;
using testing_support::TTempFolder;

// The cases fix three rules: just the last extension is replaced (my.tool.exe gives my.tool.elf),
// a dot in a directory name such as v1.2 is not taken for an extension, and a folder that already
// ends in a slash gets no second one.
TEST(CrashReportNameTest, IsTheProgramsNameWithTheExtensionElf) {
    struct TCase {
        const char16_t *folder, *program, *report;
    };
    const TCase cases[] = {
        {u"/data/reports", u"phrasel.exe", u"/data/reports/phrasel.elf"},
        {u"/data/reports/", u"/usr/bin/phrasel", u"/data/reports/phrasel.elf"},
        {u"/x", u"my.tool.exe", u"/x/my.tool.elf"},
        {u"/x/", u"/opt/v1.2/phrasel", u"/x/phrasel.elf"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CrashReportFilename(c.folder, c.program), c.report) << std::filesystem::path(c.program);
}

// What the parent learns of one crashed child. status is the raw value from waitpid, to be read
// with WIFSIGNALED and WTERMSIG; report stays empty when there is no file at report_file, the path
// worked out by the parent.
struct TCrash {
    int status = 0;
    std::string report;
    std::string error_output;
    std::filesystem::path report_file;
};

// Runs crash() in a child with the handlers installed and the report folder set to folder,
// logging as asked; the child's standard error goes to a file.
TCrash CrashChild(const std::filesystem::path& folder, const std::filesystem::path& log, bool logging,
                  const std::function<void()>& crash) {
    // Kept beside the report folder and not in it, so that a test can still demand an empty folder
    // once the report is removed.
    const std::filesystem::path error_file = folder.parent_path() / "stderr.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        SetLogFilename(UnicodeFromPath(log));
        SetLoggingOn(logging);
        InstallCrashHandlers();
        // Set after the handlers are installed: right after installation the folder is the user's
        // read/write folder, as the last test checks, and the report must not go there.
        SetCrashReportFolder(UnicodeFromPath(folder));
        SetBugRecCaptionAndRoutine(u"Sorting lines é", u"DoASort");
        // An exception that gets out of crash() is swallowed here and the child then exits with 0,
        // so WIFSIGNALED fails in the parent. A test that wants an uncaught exception must
        // therefore end the child inside crash() itself.
        try {
            crash();
        } catch (...) {
        }
        ::_exit(0); // not reached: the child never returns into the tests
    }
    TCrash result;
    ::waitpid(child, &result.status, 0);
    // The child is a fork without an exec, so the program's name is the same on both sides and the
    // parent can work out the report's path by itself.
    result.report_file =
        PathFromUnicode(CrashReportFilename(UnicodeFromPath(folder), ProgramShortFileName()));
    if (std::filesystem::exists(result.report_file))
        result.report = SlurpFile(result.report_file);
    result.error_output = SlurpFile(error_file);
    return result;
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLoggingForTests(); }
    void TearDown() override { ResetLoggingForTests(); }

    // Must stay declared before fFolder and fLog: members are initialised in the order of their
    // declaration, and both take their path from it.
    TTempFolder fTemp;
    // A report folder whose name is not ASCII.
    std::filesystem::path fFolder = fTemp.Path() / "rapports é 日本";
    std::filesystem::path fLog = fTemp.Path() / "phrasel.log";
};

TEST_F(CrashReportTest, EachSignalLeavesAReportAndEndsTheProgramWithIt) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        const TCrash crash = CrashChild(fFolder, fLog, false, [sig] { ::raise(sig); });
        // WTERMSIG has a meaning only for a child ended by a signal, hence the ASSERT before it is
        // used.
        ASSERT_TRUE(WIFSIGNALED(crash.status)) << sig;
        EXPECT_EQ(WTERMSIG(crash.status), sig);
        EXPECT_EQ(crash.report.rfind("Phrasel crash report\n", 0), 0u) << crash.report;
        // sigabbrev_np gives the name without its prefix, so SIGSEGV is looked for as "SIG" +
        // "SEGV" + " (11)".
        EXPECT_NE(crash.report.find("Signal: " + std::string(sigabbrev_np(sig) ? "SIG" : "") +
                                    sigabbrev_np(sig) + " (" + std::to_string(sig) + ")"),
                  std::string::npos)
            << crash.report;
        EXPECT_NE(crash.report.find("Doing: Sorting lines é (DoASort)\n"), std::string::npos) << crash.report;
        EXPECT_NE(crash.report.find("Report: " + crash.report_file.string() + "\n"), std::string::npos);
        EXPECT_NE(crash.error_output.find("A report was saved in " + crash.report_file.string()),
                  std::string::npos)
            << crash.error_output;
        // All the signals share one report name. Without the removal, a signal that left no report
        // could pass on the report of the signal before it.
        std::filesystem::remove(crash.report_file);
    }
    // Logging off: no log lines; and no temporary file is left beside the report.
    EXPECT_FALSE(std::filesystem::exists(fLog));
    EXPECT_TRUE(std::filesystem::is_empty(fFolder));
}

// Recurses until the stack is gone (the limit is never reached: no stack is that deep).
volatile int gRecursionLimit = 1 << 30;
int Recurse(int depth) {
    // Being volatile and read again after the inner call, the array keeps the compiler from
    // dropping it or turning the recursion into a loop. Each level then costs at least 512 bytes,
    // and 2^30 levels would need 512 GiB.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= gRecursionLimit)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

TEST_F(CrashReportTest, AStackOverflowIsStillReported) {
    // With the stack used up, a signal handler can run only on an alternate stack, so this test
    // fails if the handler is installed without one.
    const TCrash crash = CrashChild(fFolder, fLog, false, [] { Recurse(0); });
    ASSERT_TRUE(WIFSIGNALED(crash.status));
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
    EXPECT_NE(crash.report.find("Signal: SIGSEGV (11)"), std::string::npos) << crash.report;
}

TEST_F(CrashReportTest, TheReportIsPrivateAndInTheFolderAsSet) {
    const TCrash crash = CrashChild(fFolder, fLog, false, [] { ::raise(SIGSEGV); });
    ASSERT_FALSE(crash.report.empty());
    EXPECT_EQ(crash.report_file.parent_path(), fFolder);
    // The expected name is tied to a test binary called test_shell; under another name the empty
    // string makes the comparison fail.
    EXPECT_EQ(crash.report_file.filename(), ProgramShortFileName() == u"test_shell" ? "test_shell.elf" : "");
    struct stat st {};
    ASSERT_EQ(::stat(crash.report_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

[[noreturn]] void ThrowIndexError() {
    throw std::runtime_error("index 7 of 3");
}

TEST_F(CrashReportTest, AnUncaughtExceptionIsReportedWithItsText) {
    // Nothing catches it: the exception leaves a function that may not throw.
    const TCrash crash = CrashChild(fFolder, fLog, false, []() noexcept { ThrowIndexError(); });
    ASSERT_TRUE(WIFSIGNALED(crash.status));
    EXPECT_EQ(WTERMSIG(crash.status), SIGABRT);
    EXPECT_NE(crash.report.find("Exception: uncaught exception: index 7 of 3\n"), std::string::npos)
        << crash.report;
}

TEST_F(CrashReportTest, WithLoggingOnEachStepIsLogged) {
    const TCrash crash = CrashChild(fFolder, fLog, true, [] { ::raise(SIGFPE); });
    ASSERT_TRUE(WIFSIGNALED(crash.status));
    const std::string log = SlurpFile(fLog);
    const std::string folder = fFolder.string() + "/";
    // Searched for as one block, so these lines must follow each other in this order with nothing
    // between them; other lines may stand before or after.
    const std::string expected = "QuillBench Error noticed\n"
                                 "Outputpath = " +
                                 folder +
                                 "\n"
                                 "Saving error in " +
                                 crash.report_file.string() +
                                 "\n"
                                 "Saved\n"
                                 "Module 1: " +
                                 PathFromUnicode(ProgramFileName()).string() +
                                 "\n"
                                 "Showing error\n"
                                 "finished showing\n"
                                 "Quitting\n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST_F(CrashReportTest, AFolderThatCannotTakeTheReportIsLoggedAndNamed) {
    // A plain file where the folder should be.
    const std::filesystem::path blocked = fTemp.Path() / "blocked";
    testing_support::SpitFile(blocked, "x");
    // The parent of blocked is the temporary folder, so the child's stderr.txt can still be made
    // there although no report can be.
    const TCrash crash = CrashChild(blocked, fLog, true, [] { ::raise(SIGSEGV); });
    ASSERT_TRUE(WIFSIGNALED(crash.status));
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
    const std::string log = SlurpFile(fLog);
    EXPECT_NE(log.find("***\nFailed to save\n"), std::string::npos) << log;
    EXPECT_NE(crash.error_output.find("No report could be saved in " + blocked.string() + "/"),
              std::string::npos)
        << crash.error_output;
}

TEST_F(CrashReportTest, UninstallingLogsTheEndAndClearsTheFolder) {
    // This test runs in the test process itself, so the handlers have to be off again when it
    // ends.
    SetLogFilename(UnicodeFromPath(fLog));
    SetLoggingOn(true);
    InstallCrashHandlers();
    EXPECT_TRUE(CrashHandlersInstalled());
    EXPECT_EQ(CrashReportFolder(), UserReadWriteFolder()); // the user's read/write folder at first
    UninstallCrashHandlers();
    EXPECT_FALSE(CrashHandlersInstalled());
    EXPECT_TRUE(CrashReportFolder().empty());
    // The whole file is compared, so installing the handlers must not write to the log.
    EXPECT_EQ(SlurpFile(fLog), "quitting exception_handling_unit\n" + std::string(50, '*') + "\n");
}

} // namespace
} // namespace phrasel
