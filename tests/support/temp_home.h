// Test support: fresh temporary folders, a home folder inside one, and whole-file reads and writes.
// Header only; every test executable can include it as "tests/support/temp_home.h".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace phrasel::testing_support {

// The whole content of a file; a file that can't be opened fails the test and answers "".
inline std::string SlurpFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "can't open " << path << " to read it";
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes bytes as the whole content of a file, making its folder first; a failure fails the test.
inline void SpitFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        ADD_FAILURE() << "can't write " << path;
}

// A fresh folder of a unique name (mkdtemp) in the system's temporary folder, removed with all it
// holds when the object goes. Folders a test made read-only are made writable again first, so
// that nothing is left behind.
class TTempFolder {
public:
    explicit TTempFolder(std::string_view prefix = "phrasel_test") {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("can't make a temporary folder from " + pattern);
        fPath = pattern;
    }
    ~TTempFolder() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(fPath, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(fPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return fPath; }

private:
    std::filesystem::path fPath;
};

// What a TTempHome does with the XDG variables.
enum class TXdgFolders {
    kInside, // each names a folder inside the temporary folder (see TTempHome)
    kUnset,  // none is set, so the code under test falls back on the folders below HOME
};

// For the life of the object, HOME and the XDG folders point into a fresh temporary folder, so
// that no test touches the real home folder; the variables get their old values back (or are
// unset again) at the end, whatever the test set meanwhile, and the folder is removed.
// Inside Root(): "home" (HOME, made), and with kInside "config", "data" and "cache" (the XDG
// homes, not made, so a test sees what the code creates) and "runtime" (XDG_RUNTIME_DIR, made
// with mode 0700, as a runtime folder must be).
class TTempHome {
public:
    explicit TTempHome(TXdgFolders xdg = TXdgFolders::kInside, std::string_view prefix = "phrasel_home")
        : fFolder(prefix) {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            fSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        std::filesystem::create_directory(Home());
        ::setenv("HOME", Home().c_str(), 1);
        if (xdg == TXdgFolders::kInside) {
            std::filesystem::create_directory(RuntimeDir());
            ::chmod(RuntimeDir().c_str(), 0700);
            ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
            ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
            ::setenv("XDG_CACHE_HOME", CacheHome().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
        }
    }
    ~TTempHome() {
        for (const auto& [name, value] : fSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    TTempHome(const TTempHome&) = delete;
    TTempHome& operator=(const TTempHome&) = delete;

    const std::filesystem::path& Root() const { return fFolder.Path(); }
    std::filesystem::path Home() const { return Root() / "home"; }
    std::filesystem::path ConfigHome() const { return Root() / "config"; }
    std::filesystem::path DataHome() const { return Root() / "data"; }
    std::filesystem::path CacheHome() const { return Root() / "cache"; }
    std::filesystem::path RuntimeDir() const { return Root() / "runtime"; }

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                 "XDG_RUNTIME_DIR"};
    TTempFolder fFolder; // first made, last removed: the variables are restored before it goes
    std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

} // namespace phrasel::testing_support
