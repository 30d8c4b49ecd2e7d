#pragma once
// Where each character of a prepared chunk stands in its text file. A chunk is decoded into UTF-16
// whatever the file's encoding, so buffer index and file byte differ; every position that leaves
// the reading layer (hits, section and media tags, the next chunk, re-read windows) goes through
// this map.
//
// The map is kept in one of two forms, whichever is smaller for the chunk:
// - runs: one entry per run of characters of the same width in bytes (a UTF-16 file, an 8-bit
//   file or pure ASCII is a single run; English UTF-8 has a run around each accented letter);
// - dense: one width byte per character with a checkpoint every 64 characters, for texts where
//   the width changes every few characters (Cyrillic or Greek UTF-8, mixed scripts).
// A builder starts in runs form and changes to the dense form as soon as the runs would take
// more memory than it. Both halves of a surrogate pair that came from one 4-byte UTF-8 sequence
// map to the start of that sequence.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/streams.h"

namespace phrasel {

class TChunkOffsets {
public:
    // An empty map whose first character will stand at chunk_start.
    void Reset(int64_t chunk_start);

    // Appends count characters of width bytes each.
    void Add(uint32_t width, uint32_t count);
    // Appends count surrogate pairs, each decoded from one 4-byte sequence.
    void AddPairs(uint32_t count);
    // Appends the characters of well-formed UTF-8 bytes as a decoder gives them (sequences of 1, 2
    // and 3 bytes give one character, sequences of 4 bytes a surrogate pair).
    void AddUTF8(const char* bytes, size_t count);
    // The same from the characters such bytes were decoded to (count UTF-16 units): a unit below
    // U+0080 takes 1 byte, below U+0800 2, any other 3, a surrogate pair 4 (both halves at its
    // start). Faster: the width of each unit is known without looking at its neighbours.
    void AddDecodedUTF8(const char16_t* text, size_t count);
    // The same when the decoder told where units beyond ASCII may stand: spans holds pairs
    // (first, end) of units, ascending and apart, and every unit outside them is below U+0080.
    // Gives the map AddDecodedUTF8(text, count) gives, looking only inside the spans.
    void AddDecodedUTF8(const char16_t* text, size_t count, const std::vector<uint32_t>& spans);

    int32_t Characters() const { return static_cast<int32_t>(fCharacters); }
    int64_t ChunkStart() const { return fStart; }
    // The byte after the chunk's last character.
    int64_t ChunkEnd() const { return fStart + fBytes; }
    // The byte of the file where character index begins; index Characters() (and beyond) gives
    // ChunkEnd(), a negative index ChunkStart().
    int64_t ByteOffset(int32_t index) const;
    // The first character that begins at or after byte; Characters() when none does.
    int32_t CharacterAt(int64_t byte) const;

    // Where the last ByteOffset(index, cursor) found its character. Indexes asked for in
    // ascending order (the words of a chunk as they are cut) then step forward from there rather
    // than searching the runs from the first. A cursor is only a hint: any cursor, from this map
    // or another, gives the same offsets as ByteOffset(index).
    struct TCursor {
        uint32_t run = 0;
    };
    // Inline when index lies in the cursor's run, as the next word mostly does.
    int64_t ByteOffset(int32_t index, TCursor& cursor) const {
        const auto u = static_cast<uint32_t>(index);
        if (index > 0 && u < fCharacters && !fDense && cursor.run < fRuns.size()) {
            const TRun& run = fRuns[cursor.run];
            if (run.first_char <= u && run.step != kPairStep &&
                (cursor.run + 1 == fRuns.size() || u < fRuns[cursor.run + 1].first_char))
                return fStart + run.first_byte + (u - run.first_char) * run.step;
        }
        return ByteOffsetFromRuns(index, cursor);
    }

    // Rebuilds the map after a step that moved characters (entity decoding, composition):
    // character j of the new text comes from characters source_index[j] .. source_index[j + 1]
    // - 1 of the old one; source_index holds one entry more than the new text, its last entry
    // the old text's length.
    void Remap(const uint32_t* source_index, size_t new_characters);

    bool IsDense() const { return fDense; }
    // Memory the map holds, in bytes.
    size_t MemoryBytes() const;

    // Stream form (docs/formats.md, "Pre-parsed text cache"). LoadFromStream throws EStreamError
    // on a short or corrupt map, or one that does not hold expected_characters characters within
    // [chunk_start, chunk_end].
    void SaveToStream(TQBStream& stream) const;
    void LoadFromStream(TQBStream& stream, int32_t expected_characters, int64_t chunk_start,
                        int64_t chunk_end);

    bool operator==(const TChunkOffsets& other) const;

private:
    int64_t ByteOffsetFromRuns(int32_t index, TCursor& cursor) const;
    struct TRun {
        uint32_t first_char = 0;
        uint32_t first_byte = 0; // relative to the chunk start
        uint32_t step = 0;       // bytes per character, or kPairStep
        bool operator==(const TRun&) const = default;
    };
    // A run of surrogate pairs: 4 bytes per two characters, both halves at the pair's start.
    static constexpr uint32_t kPairStep = 0x80000000u;
    static constexpr uint32_t kCheckpointShift = 6;
    // A width that does not fit in a byte is kept in fWideWidths.
    static constexpr uint8_t kWideWidth = 255;

    void AddRun(uint32_t step, uint32_t count);
    void AddDense(uint32_t width, uint32_t count);
    void AddUTF8Dense(const uint8_t* bytes, size_t count);
    void AddDecodedUTF8Dense(const char16_t* text, size_t count);
    // Adds the checkpoints of the dense widths from character first on.
    void AddCheckpointsFrom(uint32_t first);
    void PushDenseWidth(uint32_t width);
    void ChangeToDense();
    uint32_t DenseWidth(uint32_t index) const;
    uint32_t RelativeOffset(uint32_t index) const;
    bool RunsTooLarge() const;

    int64_t fStart = 0;
    uint32_t fCharacters = 0;
    uint32_t fBytes = 0;
    bool fDense = false;
    std::vector<TRun> fRuns;
    std::vector<uint8_t> fWidths;
    std::vector<uint32_t> fCheckpoints; // relative byte of character 64 k
    struct TWideWidth {
        uint32_t index = 0;
        uint32_t width = 0;
        bool operator==(const TWideWidth&) const = default;
    };
    std::vector<TWideWidth> fWideWidths; // ascending by index
};

} // namespace phrasel
