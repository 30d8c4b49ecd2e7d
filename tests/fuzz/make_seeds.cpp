// Writes the seed corpus of every fuzz target, made by the program's own writers from small real
// results: phrasel-fuzz-seeds <folder> writes <folder>/<target>/seed-NN for each target (or only
// for the targets named after the folder). scripts/fuzz --seeds runs it over tests/fuzz/seeds.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_entries.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder> [target...]\n", argv[0]);
        return 2;
    }
    phrasel::fuzz::FuzzSetUp();
    const std::filesystem::path root = argv[1];
    for (const phrasel::fuzz::TFuzzTarget& target : phrasel::fuzz::FuzzTargets()) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i)
            wanted = wanted || std::string(argv[i]) == target.name;
        if (!wanted)
            continue;
        const std::filesystem::path folder = root / target.name;
        std::filesystem::create_directories(folder);
        int n = 0;
        for (const std::string& seed : target.seeds()) {
            char name[32];
            std::snprintf(name, sizeof name, "seed-%02d", ++n);
            std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
            out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
            if (!out) {
                std::fprintf(stderr, "can't write %s\n", (folder / name).c_str());
                return 1;
            }
        }
        std::printf("%-24s %d seeds\n", target.name, n);
    }
    return 0;
}
