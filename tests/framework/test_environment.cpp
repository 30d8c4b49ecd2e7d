// Every framework test runs with a fresh home and XDG folders, so that nothing reads or writes the
// real user's settings.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace {

class TTempHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string templ =
            (std::filesystem::temp_directory_path() / "phrasel-framework-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        fDir = templ;
        for (const char* sub : {"config", "data", "cache", "run"})
            std::filesystem::create_directories(fDir / sub);
        std::filesystem::permissions(fDir / "run", std::filesystem::perms::owner_all);
        ::setenv("HOME", fDir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (fDir / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (fDir / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (fDir / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (fDir / "run").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(fDir, ignored);
    }

private:
    std::filesystem::path fDir;
};

const ::testing::Environment* const kTempHome = ::testing::AddGlobalTestEnvironment(new TTempHomeEnvironment);

} // namespace
