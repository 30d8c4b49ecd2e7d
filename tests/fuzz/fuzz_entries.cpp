// The table of fuzz targets, the private home of the entries and their shared helpers.

#include "tests/fuzz/fuzz_entries.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/file_processor.h"
#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "tests/support/private_home.h"
#include "text/entry_matcher_impl.h"

namespace phrasel::fuzz {

namespace {

std::string& HomeFolder() {
    static std::string home;
    return home;
}

void RemoveHome() {
    std::error_code ignored;
    if (!HomeFolder().empty())
        std::filesystem::remove_all(HomeFolder(), ignored);
}

} // namespace

const std::vector<TFuzzTarget>& FuzzTargets() {
    static const std::vector<TFuzzTarget> targets = {
#define PHRASEL_FUZZ_TARGET(name) {#name, &Fuzz_##name, &Seeds_##name},
        PHRASEL_FUZZ_TARGETS
#undef PHRASEL_FUZZ_TARGET
    };
    return targets;
}

const TFuzzTarget* FindFuzzTarget(std::string_view name) {
    for (const TFuzzTarget& t : FuzzTargets())
        if (name == t.name)
            return &t;
    return nullptr;
}

void FuzzSetUp() {
    if (!HomeFolder().empty())
        return;
    const std::filesystem::path dir = testing_support::MakePrivateHome("phrasel-fuzz");
    if (dir.empty()) {
        std::perror("phrasel fuzz: no private home");
        std::abort();
    }
    std::filesystem::create_directories(dir / "scratch");
    HomeFolder() = dir.string() + "/";
    std::atexit(RemoveHome);

    // The start-up duties the readers rely on (ARCHITECTURE.md); questions get the headless
    // service's negative answers.
    InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(
        UnicodeFromPath(dir / "config" / "settings.ini"), UnicodeFromPath(dir / "run" / "handover.ini")));
    InitialiseHeadingsTable();
    InstallSearchWordEntryMatcher();
    InstallLineReReadHook();
    // The entries write scratch files (the settings library one at every setter): waiting for the
    // disk each time would make a run do a handful of inputs a second.
    SetAtomicWritesSynced(false);
    ResetFuzzState();
}

const std::string& FuzzHome() {
    return HomeFolder();
}

void ResetFuzzState() {
    ResetRuntimeForTests();
    ResetBatchProcedures();
    ResetProgressForTests();
    Global_run_without_error_messages() = true;
}

void ExpectSameBytes(std::string_view what, const std::string& first, const std::string& second) {
    if (first == second)
        return;
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
    throw EFuzzMismatch(std::string(what) + ": the second write differs from the first at byte " +
                        std::to_string(at) + " (" + std::to_string(first.size()) + " and " +
                        std::to_string(second.size()) + " bytes)");
}

void ExpectSame(std::string_view what, bool same) {
    if (!same)
        throw EFuzzMismatch(std::string(what) + ": what was read back differs from what was written");
}

std::string Bytes(TFuzzInput data) {
    return std::string(AsChars(data));
}

std::string_view AsChars(TFuzzInput data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

void WritePlainFile(UnicodeStringView name, std::string_view bytes) {
    // A plain write: files of the fuzz home need no atomic replacement, and syncing each one to
    // disk would cost more than the run that reads it.
    const std::filesystem::path path = PathFromUnicode(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("phrasel fuzz: can't write " + path.string());
}

UnicodeString ScratchFile(std::string_view name, std::string_view bytes) {
    const UnicodeString full = UTF8ToUnicode(FuzzHome() + "scratch/" + std::string(name));
    WritePlainFile(full, bytes);
    return full;
}

UnicodeString ScratchFile(std::string_view name, TFuzzInput data) {
    return ScratchFile(name, AsChars(data));
}

std::pair<std::string_view, std::string_view> SplitInput(TFuzzInput data, char separator) {
    const std::string_view all = AsChars(data);
    const size_t at = all.find(separator);
    if (at == std::string_view::npos)
        return {all, {}};
    return {all.substr(0, at), all.substr(at + 1)};
}

} // namespace phrasel::fuzz
