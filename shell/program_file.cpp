/*
 * Finds the running program's path by reading the /proc/self/exe link, and gives it whole or cut
 * to the bare file name.
 */
#include "shell/program_file.h"

#include <filesystem>
#include <system_error>

#include "platform/filenames.h"
#include "platform/files.h"

namespace phrasel {

UnicodeString ProgramFileName() {
    // With an error_code a failed read doesn't throw; it becomes an empty name.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? UnicodeString() : UnicodeFromPath(path);
}

UnicodeString ProgramShortFileName() {
    return ExtractFileName(ProgramFileName());
}

} // namespace phrasel
