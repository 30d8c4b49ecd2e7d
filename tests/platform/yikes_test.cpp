// The runtime's checkpoint routine: a line in the log per call while logging is on, nothing at all
// while it is off.

#include "platform/yikes.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/logging.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

class YikesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLoggingForTests(); }
    void TearDown() override { ResetLoggingForTests(); }

    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kInside, "phrasel_yikes_test"};
    const fs::path fLog = fTemp.Root() / "run.log";
};

TEST_F(YikesTest, EachCallIsALogLineWhileLoggingIsOn) {
    SetLogFilename(fLog.u16string());
    SetLoggingOn(true);
    AddToLogFile(u"before");
    Yikes();
    Yikes();
    EXPECT_EQ(testing_support::SlurpFile(fLog), "before\nYikes\nYikes\n");
}

TEST_F(YikesTest, WhileLoggingIsOffNothingIsWrittenAnywhere) {
    SetLogFilename(fLog.u16string());
    Yikes();
    EXPECT_FALSE(fs::exists(fLog));
    SetLogFilename(u"");
    Yikes();
    EXPECT_FALSE(fs::exists(fTemp.DataHome()));
}

} // namespace
} // namespace phrasel
