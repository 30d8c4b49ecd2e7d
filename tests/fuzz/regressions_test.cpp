// Every fuzz target over its seed corpus (tests/fuzz/seeds/<target>/), over the seeds its writers
// make now, and over every input that once made it crash, hang or use too much memory
// (tests/fixtures/fuzz/<target>/): each must run through without a finding.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_entries.h"

namespace phrasel::fuzz {
namespace {

namespace fs = std::filesystem;

class TFuzzEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FuzzSetUp(); }
};
const ::testing::Environment* const kFuzzEnvironment =
    ::testing::AddGlobalTestEnvironment(new TFuzzEnvironment);

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ignored;
    if (fs::is_directory(folder, ignored))
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs one input; a finding is a test failure naming the input.
void RunInput(const TFuzzTarget& target, const std::string& bytes, const std::string& label) {
    try {
        target.run(TFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        ADD_FAILURE() << target.name << " on " << label << ": " << e.what();
    }
}

class FuzzRegressions : public ::testing::TestWithParam<TFuzzTarget> {};

TEST_P(FuzzRegressions, SeedsAndKeptInputsRunClean) {
    const TFuzzTarget& target = GetParam();
    const fs::path source = PHRASEL_SOURCE_DIR;
    const std::vector<fs::path> seeds = FilesIn(source / "tests/fuzz/seeds" / target.name);
    EXPECT_FALSE(seeds.empty()) << "no seed corpus for " << target.name;
    for (const fs::path& p : seeds)
        RunInput(target, Slurp(p), p.string());
    for (const fs::path& p : FilesIn(source / "tests/fixtures/fuzz" / target.name))
        RunInput(target, Slurp(p), p.string());
}

TEST_P(FuzzRegressions, FreshSeedsRunClean) {
    const TFuzzTarget& target = GetParam();
    const std::vector<std::string> seeds = target.seeds();
    EXPECT_FALSE(seeds.empty());
    for (size_t i = 0; i < seeds.size(); ++i)
        RunInput(target, seeds[i], "fresh seed " + std::to_string(i + 1));
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(FuzzTargets()),
                         [](const ::testing::TestParamInfo<TFuzzTarget>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace phrasel::fuzz
