// Test support without GoogleTest: a fresh private home. MakePrivateHome makes a new folder in the
// system's temporary folder (mkdtemp, named prefix-XXXXXX) with config, data, cache and run
// below it, and points HOME and the XDG folders there, so that nothing reads or writes the real
// user's settings. Answers the folder, or an empty path when it can't be made.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace phrasel::testing_support {

inline std::filesystem::path MakePrivateHome(const std::string& prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr)
        return {};
    const std::filesystem::path dir = templ;
    std::error_code ignored;
    for (const char* sub : {"config", "data", "cache", "run"})
        std::filesystem::create_directories(dir / sub, ignored);
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all, ignored);
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    return dir;
}

} // namespace phrasel::testing_support
