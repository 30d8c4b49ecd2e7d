// The libFuzzer wrapper of one fuzz entry, built once per target with PHRASEL_FUZZ_TARGET_NAME
// set to the target's name (tests/fuzz/CMakeLists.txt, only with PHRASEL_FUZZ and clang).
// A round-trip mismatch aborts, so libFuzzer keeps the input as a finding.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/fuzz/fuzz_entries.h"

namespace {

const phrasel::fuzz::TFuzzTarget* gTarget = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    phrasel::fuzz::FuzzSetUp();
    gTarget = phrasel::fuzz::FindFuzzTarget(PHRASEL_FUZZ_TARGET_NAME);
    if (!gTarget) {
        std::fprintf(stderr, "no fuzz target named %s\n", PHRASEL_FUZZ_TARGET_NAME);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        gTarget->run(phrasel::fuzz::TFuzzInput(data, size));
    } catch (const phrasel::fuzz::EFuzzMismatch& e) {
        std::fprintf(stderr, "round-trip mismatch in %s: %s\n", PHRASEL_FUZZ_TARGET_NAME, e.what());
        std::abort();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception escaped from %s: %s\n", PHRASEL_FUZZ_TARGET_NAME, e.what());
        std::abort();
    }
    return 0;
}
