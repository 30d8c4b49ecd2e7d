#pragma once
// The fuzz entries: one function per reader of outside data, fed arbitrary bytes. Each reads the
// bytes the way the program reads such a file or stream; when the read succeeds it writes the
// result again, reads that back and writes once more, and throws EFuzzMismatch when the two
// writes differ (a reader and a writer that disagree lose data on the next save). A clean refusal
// of bad input is no finding; a crash, a hang, a sanitizer report or an EFuzzMismatch is.
//
// The entries are compiled in every test build: the regression test (regressions_test.cpp) feeds
// them the seeds and every input that once failed; the libFuzzer wrappers (fuzz_target.cpp, built
// with clang when PHRASEL_FUZZ is on) feed them generated inputs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel::fuzz {

// A reader and its writer disagree: what was read, written and read again is not what was read.
class EFuzzMismatch : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using TFuzzInput = std::span<const uint8_t>;

struct TFuzzTarget {
    // The target's name: its fuzzer binary is fuzz_<name>, its seeds tests/fuzz/seeds/<name>/,
    // its regression inputs tests/fixtures/fuzz/<name>/.
    const char* name;
    void (*run)(TFuzzInput data);
    // Seed inputs made by the program's own writers from small real results.
    std::vector<std::string> (*seeds)();
};

// Every target, in a fixed order.
const std::vector<TFuzzTarget>& FuzzTargets();
// The target of that name; nullptr when there is none.
const TFuzzTarget* FindFuzzTarget(std::string_view name);

// Once per process, before the first entry runs: HOME and the XDG folders point into a fresh
// private folder (removed at exit), so no entry reads or writes the real user's files; the start-up
// duties of the program that readers rely on are done. Safe to call again.
void FuzzSetUp();
// The folder FuzzSetUp made (ends in '/').
const std::string& FuzzHome();

// ---- Helpers of the entries ----

// Throws EFuzzMismatch with what differs when the two writes are not equal.
void ExpectSameBytes(std::string_view what, const std::string& first, const std::string& second);
void ExpectSame(std::string_view what, bool same);
// The input as bytes, for a memory stream (TQBMemoryStream stream(Bytes(data))).
std::string Bytes(TFuzzInput data);
// Writes a file of the fuzz home (no sync, no atomic replacement); std::runtime_error on failure.
void WritePlainFile(UnicodeStringView name, std::string_view bytes);
// Writes the bytes to a scratch file of that name in the fuzz home and answers its full name.
UnicodeString ScratchFile(std::string_view name, std::string_view bytes);
UnicodeString ScratchFile(std::string_view name, TFuzzInput data);
// Splits the input at its first byte equal to separator: the part before, and the rest (empty
// when there is no separator).
std::pair<std::string_view, std::string_view> SplitInput(TFuzzInput data, char separator);
std::string_view AsChars(TFuzzInput data);
// The process-wide state the entries change, back to the start.
void ResetFuzzState();

// A list's saved form (SaveToStream); EFuzzMismatch when a list that was read can't be written.
template <class TList> std::string SavedList(TList& list) {
    TQBMemoryStream s;
    if (!list.SaveToStream(s))
        throw EFuzzMismatch("a list that was read could not be written again");
    return s.TakeBytes();
}

// Reads the input into a fresh list of make(); when that works, shows every cell of the first
// columns (and whatever show asks of the list), writes the list, reads that into another and
// writes again: the two writes must agree.
template <class TList, class TMake, class TShow>
void ListRoundTrip(std::string_view what, TFuzzInput data, TMake make, TShow show) {
    auto first = make();
    TQBMemoryStream in(Bytes(data));
    if (!first->ReadFromStream(in))
        return;
    for (int32_t r = 0; r < first->Count(); ++r)
        for (int32_t c = 0; c < 8; ++c)
            if (auto* e = first->GetEntry(r))
                (void)e->GetAWordAsString(r, c, true);
    show(*first);
    const std::string once = SavedList(*first);
    auto second = make();
    TQBMemoryStream again(once);
    ExpectSame(std::string(what) + " read back", second->ReadFromStream(again));
    ExpectSameBytes(what, once, SavedList(*second));
}

template <class TList, class TMake> void ListRoundTrip(std::string_view what, TFuzzInput data, TMake make) {
    ListRoundTrip<TList>(what, data, make, [](TList&) {});
}

} // namespace phrasel::fuzz
