/*
 * Checks the log file and the record of the current step that feeds problem reports. Lines go to a
 * named file, or to a default one in the user's data folder when the name is empty, and only while
 * logging is on. Setting the caption and routine of a step updates the record, tells an observer,
 * and writes a log line if it can. Logging must not disturb the program, so a file that cannot be
 * written is passed over. All of this state is global, and the fixture resets it around each test.
 */
#include "platform/error_report.h"
#include "platform/logging.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLoggingForTests();
        ResetBugRecForTests();
    }
    void TearDown() override {
        ResetLoggingForTests();
        ResetBugRecForTests();
    }

    // Logging is off after the reset in SetUp, so a test that does not call this, or SetLoggingOn
    // itself, runs with it off.
    void UseLog() {
        SetLogFilename(fLog.u16string());
        SetLoggingOn(true);
    }
    std::string LogText() const { return testing_support::SlurpFile(fLog); }

    // The default log file lives in the user's folders: keep them inside the test folder.
    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kInside, "phrasel_logging_test"};
    // These paths are built from fTemp and from each other, so the order of declaration has to
    // stay as it is.
    const fs::path fDir = fTemp.Root();
    const fs::path fData = fTemp.DataHome();
    const fs::path fLog = fDir / "run.log";
};

TEST_F(LoggingTest, LinesAreAppendedAsUTF8WithLineFeeds) {
    // Text already in the file has to survive, which shows that lines are appended. Line breaks of
    // the three styles each become one line feed, with \r\n counting as a single break. The emoji
    // is two UTF-16 units but one character, so it becomes one four-byte sequence, and an empty
    // text still writes its line feed.
    testing_support::SpitFile(fLog, "earlier run\n");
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
    // The mask drops the file type bits that st_mode also holds. 0600 lets the owner read and
    // write and gives group and others nothing. The mode is set when the file is created, so the
    // test needs a log that does not exist yet.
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
    // Not even the data folder may appear: the default path's folders are made only when a line is
    // really written.
    EXPECT_FALSE(fs::exists(fData));
    EXPECT_EQ(BugRec().caption, u"reading"); // the record is kept all the same
}

TEST_F(LoggingTest, TheBugRecObserverSeesEachChange) {
    std::vector<UnicodeString> seen;
    const TBugRecObserver before =
        SetBugRecObserver([&](const TBugRec& r) { seen.push_back(r.caption + u"|" + r.routine); });
    SetBugRecCaptionAndRoutine(u"reading", u"ReadAllData");
    SetBugRecCaptionAndRoutine(u"sorting", u"DoASort");
    // Setting an observer returns the one it replaces. Putting the old one back also matters for
    // lifetime, since the lambda refers to the local vector, and it is why the third change is not
    // seen.
    const TBugRecObserver mine = SetBugRecObserver(before);
    EXPECT_TRUE(mine);
    SetBugRecCaptionAndRoutine(u"after", u"Other");
    EXPECT_EQ(seen, (std::vector<UnicodeString>{u"reading|ReadAllData", u"sorting|DoASort"}));
}

TEST_F(LoggingTest, EmptyNameMeansTheDefaultFileInTheUserFolder) {
    SetLoggingOn(true);
    AddToLogFile(u"to the default");
    // The name was never set, yet LogFilename answers with the full path in use rather than an
    // empty text.
    EXPECT_EQ(LogFilename(), (fData / "phrasel" / "phrasel.log").u16string());
    std::ifstream in(fData / "phrasel" / "phrasel.log");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "to the default");
}

TEST_F(LoggingTest, AFileThatCannotBeWrittenIsSkipped) {
    SetLoggingOn(true);
    // Two ways to fail: a file in a folder that does not exist, and a name that is itself a
    // folder. The missing folder is not created, unlike that of the default file.
    for (const fs::path& bad : {fDir / "missing" / "run.log", fDir}) {
        SetLogFilename(bad.u16string());
        AddToLogFile(u"lost");
        StartNewLogSection();
        SetBugRecCaptionAndRoutine(u"step", u"Routine");
    }
    EXPECT_FALSE(fs::exists(fDir / "missing"));
    UseLog();
    AddToLogFile(u"after");
    // Only the new line is there, so "lost" was dropped and not held back for the next file that
    // can be written.
    EXPECT_EQ(LogText(), "after\n");
}

TEST_F(LoggingTest, QuitLinesOncePerUnitLastRegisteredFirst) {
    UseLog();
    RegisterUnitForQuitLog(u"work_base");
    RegisterUnitForQuitLog(u"headingsU");
    RegisterUnitForQuitLog(u"work_base");
    // Being static, the logger is destroyed when the program ends, not within the test, so its
    // destructor cannot add to the text checked below.
    static const TUnitQuitLogger unit_logger(u"phrasel_base");
    RegisterUnitForQuitLog(u"phrasel_base");
    AddToLogFile(u"working");
    LogUnitsQuit();
    LogUnitsQuit();
    // "work_base" keeps the place of its first registration and so comes last. The second
    // LogUnitsQuit adds nothing, because units already logged are not logged again.
    EXPECT_EQ(LogText(), "working\nquit phrasel_base\nquit headingsU\nquit work_base\n");
}

TEST_F(LoggingTest, NewSectionIsABlankLineAndTheDateTime) {
    UseLog();
    AddToLogFile(u"before");
    StartNewLogSection();
    const std::string text = LogText();
    const std::string head = "before\n\n----- ", tail = " -----\n";
    // The time cannot be known beforehand, so the fixed parts are checked first and the stamp cut
    // out between them. Both checks are asserted, as the subtraction of lengths below needs a text
    // at least that long.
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

    // The old content has to be replaced, not added to. Only the latest step is reported, with its
    // caption before its routine; "removing tags" went to the log but is no longer in the record.
    UnicodeString report = u"stale";
    FormatBugReport(report);
    EXPECT_NE(report.find(u"finding sentences"), UnicodeString::npos)
        << std::string(report.begin(), report.end());
    EXPECT_NE(report.find(u"DoAllPreProcessing"), UnicodeString::npos);
    EXPECT_LT(report.find(u"finding sentences"), report.find(u"DoAllPreProcessing"));
    EXPECT_EQ(report.find(u"removing tags"), UnicodeString::npos);
    EXPECT_EQ(FormatBugReport(), report);
}

TEST_F(LoggingTest, AReportOfAStepWithoutARoutineHasNoEmptyParts) {
    struct TCase {
        const char16_t* caption;
        const char16_t* routine;
        const char16_t* report;
    };
    // A missing part takes its brackets or wording with it: with no caption the routine stands in
    // its place, without parentheses, and with neither a general sentence is used.
    const TCase cases[] = {
        {u"", u"", u"An unexpected problem arose"},
        {u"reading a text", u"", u"A problem arose in reading a text"},
        {u"", u"ReadAndProcess", u"A problem arose in ReadAndProcess"},
        {u"reading a text", u"ReadAndProcess", u"A problem arose in reading a text (ReadAndProcess)"},
    };
    for (const TCase& c : cases) {
        ResetBugRecForTests();
        SetBugRecCaptionAndRoutine(c.caption, c.routine);
        EXPECT_EQ(FormatBugReport(), c.report);
    }
    // A record that was reset reads the same as one set to two empty texts.
    ResetBugRecForTests();
    EXPECT_EQ(FormatBugReport(), u"An unexpected problem arose");
}

} // namespace
} // namespace phrasel
