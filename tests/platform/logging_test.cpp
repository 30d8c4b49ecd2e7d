#include "platform/bugrec.h"
#include "platform/logging.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phrasel {
namespace {

namespace fs = std::filesystem;

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "phrasel_logging_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
        // The default log file lives in the user's folders: keep them inside the test folder.
        for (const char *var :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const char *old = std::getenv(var);
            fSavedEnv.emplace_back(var, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("HOME", fDir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (fDir / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (fDir / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (fDir / "cache").c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ResetLoggingForTests();
        ResetBugRecForTests();
        fLog = fDir / "run.log";
    }
    void TearDown() override {
        ResetLoggingForTests();
        ResetBugRecForTests();
        for (const auto &[var, value] : fSavedEnv) {
            if (value)
                ::setenv(var.c_str(), value->c_str(), 1);
            else
                ::unsetenv(var.c_str());
        }
        fs::remove_all(fDir);
    }

    void UseLog() {
        SetLogFilename(fLog.u16string());
        SetLoggingOn(true);
    }
    std::string LogText() const {
        std::ifstream in(fLog, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path fDir;
    fs::path fLog;
    std::vector<std::pair<std::string, std::optional<std::string>>> fSavedEnv;
};

TEST_F(LoggingTest, LinesAreAppendedAsUTF8WithLineFeeds) {
    { std::ofstream(fLog, std::ios::binary) << "earlier run\n"; }
    UseLog();
    AddToLogFile(u"reading caf\u00e9.txt");
    AddToLogFile(u"two\r\nlines\rand\nmore");
    AddToLogFile(u"smile \U0001F600");
    AddToLogFile(u"");
    EXPECT_EQ(LogText(), "earlier run\n"
                         "reading caf\xC3\xA9.txt\n"
                         "two\nlines\nand\nmore\n"
                         "smile \xF0\x9F\x98\x80\n"
                         "\n");
}

TEST_F(LoggingTest, NewLogFileIsPrivateToTheUser) {
    UseLog();
    AddToLogFile(u"x");
    struct stat st {};
    ASSERT_EQ(::stat(fLog.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoggingTest, LoggingOffWritesNoFileAnywhere) {
    SetLogFilename(fLog.u16string());
    RegisterUnitForQuitLog(u"work_base");
    AddToLogFile(u"x");
    StartNewLogSection();
    SetBugRecCaptionAndRoutine(u"reading", u"ReadAllData");
    LogUnitsQuit();
    EXPECT_FALSE(fs::exists(fLog));

    SetLogFilename(u""); // the default file in the user's folder
    AddToLogFile(u"x");
    EXPECT_FALSE(fs::exists(fDir / "data"));
    EXPECT_EQ(BugRec().caption, u"reading"); // the record is kept all the same
}

TEST_F(LoggingTest, EmptyNameMeansTheDefaultFileInTheUserFolder) {
    SetLoggingOn(true);
    AddToLogFile(u"to the default");
    EXPECT_EQ(LogFilename(), (fDir / "data" / "phrasel" / "phrasel.log").u16string());
    std::ifstream in(fDir / "data" / "phrasel" / "phrasel.log");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "to the default");
}

TEST_F(LoggingTest, AFileThatCannotBeWrittenIsSkipped) {
    SetLoggingOn(true);
    for (const fs::path &bad : {fDir / "missing" / "run.log", fDir}) {
        SetLogFilename(bad.u16string());
        AddToLogFile(u"lost");
        StartNewLogSection();
        SetBugRecCaptionAndRoutine(u"step", u"Routine");
    }
    EXPECT_FALSE(fs::exists(fDir / "missing"));
    UseLog();
    AddToLogFile(u"after");
    EXPECT_EQ(LogText(), "after\n");
}

TEST_F(LoggingTest, QuitLinesOncePerUnitLastRegisteredFirst) {
    UseLog();
    RegisterUnitForQuitLog(u"work_base");
    RegisterUnitForQuitLog(u"headingsU");
    RegisterUnitForQuitLog(u"work_base");
    static const TUnitQuitLogger unit_logger(u"phrasel_base");
    RegisterUnitForQuitLog(u"phrasel_base");
    AddToLogFile(u"working");
    LogUnitsQuit();
    LogUnitsQuit();
    EXPECT_EQ(LogText(), "working\nquit phrasel_base\nquit headingsU\nquit work_base\n");
}

TEST_F(LoggingTest, NewSectionIsABlankLineAndTheDateTime) {
    UseLog();
    AddToLogFile(u"before");
    StartNewLogSection();
    const std::string text = LogText();
    const std::string head = "before\n\n----- ", tail = " -----\n";
    ASSERT_TRUE(text.starts_with(head)) << text;
    ASSERT_TRUE(text.ends_with(tail)) << text;
    const std::string stamp = text.substr(head.size(), text.size() - head.size() - tail.size());
    ASSERT_EQ(stamp.size(), 19u) << stamp; // YYYY-MM-DD HH:MM:SS
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[13], ':');
}

TEST_F(LoggingTest, BugRecLogsCaptionAndRoutineAndFeedsTheReport) {
    UseLog();
    SetBugRecCaptionAndRoutine(u"removing tags", u"PreProcessing");
    SetBugRecCaptionAndRoutine(u"finding sentences", u"DoAllPreProcessing");
    EXPECT_EQ(LogText(), "removing tags : PreProcessing\nfinding sentences : DoAllPreProcessing\n");

    UnicodeString report = u"stale";
    FormatBugReport(report);
    EXPECT_NE(report.find(u"finding sentences"), UnicodeString::npos)
        << std::string(report.begin(), report.end());
    EXPECT_NE(report.find(u"DoAllPreProcessing"), UnicodeString::npos);
    EXPECT_LT(report.find(u"finding sentences"), report.find(u"DoAllPreProcessing"));
    EXPECT_EQ(report.find(u"removing tags"), UnicodeString::npos);
    EXPECT_EQ(FormatBugReport(), report);
}

} // namespace
} // namespace phrasel
