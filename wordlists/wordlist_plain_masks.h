#pragma once
// The classes of a buffer's characters that the word-counting tree's plain cut reads, one bit a
// character, 64 characters a record: made once for the whole buffer before it is cut, so that a
// window of the cut at any position is read from two records rather than classed again.

#include <cstdint>
#include <vector>

namespace phrasel {

struct TPlainMasks {
    // Those the plain cut leaves to the per-word one: markup and marker characters, defined digits.
    uint64_t unusual = 0;
    // Those a plain word is made of: plain letters (defined, alphabetic, not U+0000) and the
    // characters only allowed inside words (kind C1_DEFINED alone, not U+0000).
    uint64_t inside = 0;
    // The plain letters, which start a word.
    uint64_t letters = 0;
};

// The classes of text[0 .. n) and kinds[0 .. n): record r holds characters 64 r to 64 r + 63
// (bit 0 the first); the bits past n are clear. avx2: 256-bit scans (the processor must have
// them); else 128-bit ones, and the characters past the last whole record one by one.
void MakePlainMasks(const char16_t* text, const uint16_t* kinds, int32_t n, bool avx2,
                    std::vector<TPlainMasks>& masks);

// Records from to to of those MakePlainMasks makes of the n characters (to <= (n + 63) / 64),
// written to masks[from .. to).
void MakePlainMaskRecords(const char16_t* text, const uint16_t* kinds, int32_t n, int32_t from, int32_t to,
                          bool avx2, TPlainMasks* masks);

// The classes of one character, as MakePlainMasks sets its bits (the rule the scans follow).
TPlainMasks PlainMasksOfCharacter(char16_t unit, uint16_t kind);

// The 64 characters from position i, from records made by MakePlainMasks (i + 64 <= n).
inline TPlainMasks PlainMasksFrom(const std::vector<TPlainMasks>& masks, int32_t i) {
    const TPlainMasks* at = masks.data() + (i >> 6);
    const int shift = i & 63;
    if (shift == 0)
        return *at;
    const auto joined = [shift](uint64_t low, uint64_t high) { return (low >> shift) | (high << (64 - shift)); };
    return {joined(at[0].unusual, at[1].unusual), joined(at[0].inside, at[1].inside),
            joined(at[0].letters, at[1].letters)};
}

} // namespace phrasel
