// The command line: switches, the log switch, tool names and the joined parameters, and what the
// first idle moment makes of them.

#include "shell/command_line.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

// Feeds lists of parameters to ParseCommandLine and checks the joined text, the switch bits, the
// tool number and the log file it reports. Further tests cover the step before, where
// CommandLineParameters turns argv into such a list, and the step after, where StartRequestOf
// decides what the start should do. Parsing can itself turn logging on, and that state outlives
// the call, so it is reset around each test and again for each case of the big table.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLoggingForTests(); }
    void TearDown() override { ResetLoggingForTests(); }

    testing_support::TTempFolder fWork{"phrasel_command_line_test"};
};

// Which log a case expects.
enum class TLog { kNone, kDefault, kExplicit };

TEST_F(CommandLineTest, CasesOfTheCommandLine) {
    const UnicodeString own_log = UnicodeFromPath(fWork.Path() / "my.log");
    struct Case {
        const char* what;
        std::vector<UnicodeString> parameters;
        UnicodeString formatted;
        uint16_t bits;
        uint8_t tool;
        TLog log;
    };
    // A switch is exactly two characters, led by a slash, a minus or a backslash. It is dropped
    // from the joined text even when its letter means nothing, so "/X" and "/f" leave no text and
    // no bit. Anything else stays as a parameter: "-" is too short, "/FF" too long, and a doubled
    // slash or backslash does not count.
    const std::vector<Case> cases = {
        {"nothing", {}, u"", 0, kNoToolWanted, TLog::kNone},
        {"log switch last", {u"texts.txt", u"/log"}, u"texts.txt", kParmLog, kNoToolWanted, TLog::kDefault},
        {"log switch never takes the next parameter",
         {u"/log", u"texts.txt", u"results.cnc"},
         u"texts.txt results.cnc",
         kParmLog,
         kNoToolWanted,
         TLog::kDefault},
        {"log file named in the switch",
         {u"/log:" + own_log, u"results.cnc"},
         u"results.cnc",
         kParmLog,
         kNoToolWanted,
         TLog::kExplicit},
        {"log switch with an empty name", {u"/log:"}, u"", kParmLog, kNoToolWanted, TLog::kDefault},
        {"log switch is case-sensitive", {u"/LOG"}, u"/LOG", 0, kNoToolWanted, TLog::kNone},
        {"lower-case switch sets nothing", {u"/f"}, u"", 0, kNoToolWanted, TLog::kNone},
        {"slash F", {u"/F"}, u"", kParmSwitchF, kNoToolWanted, TLog::kNone},
        {"minus F", {u"-F"}, u"", kParmSwitchF, kNoToolWanted, TLog::kNone},
        {"backslash F", {u"\\F"}, u"", kParmSwitchF, kNoToolWanted, TLog::kNone},
        {"every switch letter",
         {u"/C", u"-K", u"\\W", u"/I", u"-G", u"/F"},
         u"",
         kParmSwitchC | kParmSwitchK | kParmSwitchW | kParmSwitchI | kParmSwitchG | kParmSwitchF,
         kNoToolWanted,
         TLog::kNone},
        {"other letters are ignored switches", {u"/X", u"-1"}, u"", 0, kNoToolWanted, TLog::kNone},
        {"double slash is no switch", {u"//"}, u"//", 0, kNoToolWanted, TLog::kNone},
        {"double backslash is no switch", {u"\\\\"}, u"\\\\", 0, kNoToolWanted, TLog::kNone},
        {"a lone minus is a parameter", {u"-"}, u"-", 0, kNoToolWanted, TLog::kNone},
        {"three characters are no switch", {u"/FF"}, u"/FF", 0, kNoToolWanted, TLog::kNone},
        {"a split file name is joined",
         {u"/home/u/my", u"corpus", u"list.txt"},
         u"/home/u/my corpus list.txt",
         0,
         kNoToolWanted,
         TLog::kNone},
        {"empty parameters are skipped", {u"", u"a", u"", u"b"}, u"a b", 0, kNoToolWanted, TLog::kNone},
        {"a tool name", {u"index"}, u"index", kParmToolName, 7, TLog::kNone},
        {"tool names are case-sensitive", {u"Index"}, u"Index", 0, kNoToolWanted, TLog::kNone},
        {"the later tool wins", {u"index", u"wordlist"}, u"index wordlist", kParmToolName, 0, TLog::kNone},
        {"this tool with F", {u"phrasel", u"/F"}, u"phrasel", kParmToolName | kParmSwitchF, 1, TLog::kNone},
        {"a numbered tool", {u"tool20"}, u"tool20", kParmToolName, 20, TLog::kNone},
        {"no tool 21", {u"tool21"}, u"tool21", 0, kNoToolWanted, TLog::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have turned logging on, which would make the next case without a log
        // fail.
        ResetLoggingForTests();
        TQBParamsFound found;
        // Starting from leftovers shows that parsing replaces these fields rather than adding to
        // them: for the empty line, 0xFFFF has to become 0 and the text empty.
        found.formatted_params = u"left over";
        found.parms_found = 0xFFFF;
        ParseCommandLine(c.parameters, found);
        EXPECT_EQ(UnicodeToUTF8(found.formatted_params), UnicodeToUTF8(c.formatted));
        EXPECT_EQ(found.parms_found, c.bits);
        // Tool 0 is a real tool, wordlist, so having no tool needs a value of its own. For "index
        // wordlist" the later name gives 0, while both names stay in the joined text.
        EXPECT_EQ(found.tool_wanted, c.tool);
        switch (c.log) {
        case TLog::kNone:
            EXPECT_TRUE(found.logfilename.empty());
            EXPECT_FALSE(LoggingIsOn());
            break;
        case TLog::kDefault:
            // Both "/log" and "/log:" lead to this name. It is appended directly, so the
            // comparison relies on TempFolder() ending in a separator.
            EXPECT_EQ(UnicodeToUTF8(found.logfilename), UnicodeToUTF8(TempFolder() + u"QBlog.txt"));
            EXPECT_TRUE(LoggingIsOn());
            break;
        case TLog::kExplicit:
            EXPECT_EQ(UnicodeToUTF8(found.logfilename), UnicodeToUTF8(own_log));
            EXPECT_TRUE(LoggingIsOn());
            break;
        }
    }
}

// A result file named after the log switch is opened, never written to as the log.
TEST_F(CommandLineTest, LogSwitchLeavesAFollowingFileAlone) {
    const fs::path result = fWork.Path() / "results.cnc";
    SpitFile(result, "results");
    TQBParamsFound found;
    ParseCommandLine({u"/log", UnicodeFromPath(result)}, found);
    // Written after parsing, because parsing is what starts the log. Had "/log" taken the next
    // parameter as its file, this line would end up in results.cnc and the comparison below would
    // fail.
    AddToLogFile(u"a line");
    EXPECT_EQ(SlurpFile(result), "results");
    EXPECT_EQ(UnicodeToUTF8(found.formatted_params), result.string());
    // The log went to the private folder, and only there.
    EXPECT_TRUE(fs::is_regular_file(PathFromUnicode(found.logfilename)));
    // For a path that ends in a separator, parent_path gives the folder itself, so both sides name
    // the temporary folder.
    EXPECT_EQ(PathFromUnicode(found.logfilename).parent_path(), PathFromUnicode(TempFolder()).parent_path());
}

TEST_F(CommandLineTest, ExplicitLogFileGetsTheLog) {
    const fs::path log = fWork.Path() / "session.log";
    TQBParamsFound found;
    ParseCommandLine({u"/log:" + UnicodeFromPath(log)}, found);
    AddToLogFile(u"a marked line");
    // The line is searched for rather than compared with the whole file, so the log may hold other
    // text around it.
    EXPECT_NE(SlurpFile(log).find("a marked line"), std::string::npos);
}

TEST_F(CommandLineTest, ArgumentsBecomeParameters) {
    // The program's own path is skipped, so four arguments give three parameters. The empty one is
    // kept at this stage; it is ParseCommandLine that leaves empty parameters out of the joined
    // text.
    const char* argv[] = {"/usr/bin/phrasel", "caf\xc3\xa9.txt", "\xff", ""};
    const std::vector<UnicodeString> parameters = CommandLineParameters(4, argv);
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_EQ(parameters[0], u"caf\u00e9.txt");
    // A byte that is not UTF-8 survives as it does in file names.
    EXPECT_EQ(PathFromUnicode(parameters[1]).string(), "\xff");
    EXPECT_TRUE(parameters[2].empty());
}

TEST_F(CommandLineTest, WhatTheStartMakesOfTheLine) {
    struct Case {
        std::vector<UnicodeString> parameters;
        TStartRequest request;
    };
    // F matters only together with this program's own name, where it means a search word is handed
    // over. Another tool's name asks for that tool with or without F. Everything else counts as a
    // file to open, including "/F" alone, which leaves the joined text empty, so this result does
    // not promise that a name was given.
    const std::vector<Case> cases = {
        {{u"results.cnc"}, TStartRequest::kOpenNamedFile},
        {{u"index"}, TStartRequest::kOtherToolRequest},
        {{u"wordlist", u"/F"}, TStartRequest::kOtherToolRequest},
        {{u"phrasel", u"/F"}, TStartRequest::kHandedSearchWord},
        {{u"phrasel"}, TStartRequest::kOpenNamedFile},
        {{u"/F"}, TStartRequest::kOpenNamedFile},
    };
    for (const Case& c : cases) {
        TQBParamsFound found;
        ParseCommandLine(c.parameters, found);
        EXPECT_EQ(StartRequestOf(found), c.request) << UnicodeToUTF8(found.formatted_params);
    }
}

} // namespace
} // namespace phrasel
