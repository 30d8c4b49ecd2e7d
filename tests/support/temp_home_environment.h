// Test support: a GoogleTest environment that points HOME and the XDG folders into a fresh
// temporary folder for the whole test program, so that no test reads or writes the real user's
// settings. A test program registers it once from a .cpp of its own:
//     PHRASEL_TEMP_HOME_ENVIRONMENT("phrasel-engine-test");
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/private_home.h"

namespace phrasel::testing_support {

class TTempHomeEnvironment : public ::testing::Environment {
public:
    explicit TTempHomeEnvironment(std::string prefix) : fPrefix(std::move(prefix)) {}

    void SetUp() override {
        fDir = MakePrivateHome(fPrefix);
        ASSERT_FALSE(fDir.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(fDir, ignored);
    }

private:
    std::string fPrefix;
    std::filesystem::path fDir;
};

} // namespace phrasel::testing_support

#define PHRASEL_TEMP_HOME_ENVIRONMENT(prefix)                                                       \
    namespace {                                                                                    \
    const ::testing::Environment* const kTempHomeEnvironment = ::testing::AddGlobalTestEnvironment( \
        new ::phrasel::testing_support::TTempHomeEnvironment(prefix));                             \
    }
