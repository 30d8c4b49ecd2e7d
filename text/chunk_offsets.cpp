/*
 * Builds a table of character widths and answers from it both ways, character to byte and byte to
 * character. Text is first gathered into fRuns by AddRun; once RunsTooLarge says so, ChangeToDense
 * replays the runs as single widths, and what is left of the text goes to the dense writers. Reset
 * goes back to the runs form and must come before the first character of a new chunk, since adding
 * only appends. fCharacters and fBytes are running totals in both forms. Lookups work on 32-bit
 * offsets relative to the chunk, and fStart is added last.
 */
#include "text/chunk_offsets.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace phrasel {

namespace {

// These values are the first byte of a saved map, so changing them would make maps already saved
// be refused or misread.
constexpr uint8_t kFormRuns = 1;
constexpr uint8_t kFormDense = 2;

// Bytes below 0x80 from p on, eight at a time.
size_t ASCIIRun(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i + 8 <= n) {
        uint64_t word;
        // memcpy, because p + i need not be aligned for a uint64_t. The test below does not say
        // which of the eight bytes has its top bit set; the byte loop goes over this word again to
        // find it, and also takes the last n % 8 bytes.
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
        i += 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// UTF-16 units below U+0080 from p on, eight at a time.
size_t ASCIIUnits(const char16_t* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i above = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // movemask gives two bits per unit, hence the division by 2: if unit 3 is the first one at
        // or above U+0080, the low 6 bits are ones, countr_one gives 6 and the run ends at i + 3.
        const unsigned ascii =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, above), zero)));
        if (ascii != 0xFFFF)
            return i + static_cast<size_t>(std::countr_one(ascii)) / 2;
    }
#endif
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Bytes of the UTF-8 sequence a lead byte begins (1 for a byte that begins none).
uint32_t SequenceLength(uint8_t lead) {
    // Only thresholds are tested. Bytes 0x80 to 0xBF give 1 just as ASCII does, and by that
    // AddUTF8 recognises a continuation byte with no lead before it.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

void TChunkOffsets::Reset(int64_t chunk_start) {
    fStart = chunk_start;
    fCharacters = 0;
    fBytes = 0;
    fDense = false;
    // clear() keeps the capacity of the vectors, so a map used again has less to allocate, and
    // MemoryBytes goes on counting that memory.
    fRuns.clear();
    fWidths.clear();
    fCheckpoints.clear();
    fWideWidths.clear();
}

void TChunkOffsets::Add(uint32_t width, uint32_t count) {
    // A run without characters would break the rule that each run starts before the next one, on
    // which the searches rest and which LoadFromStream checks.
    if (count == 0)
        return;
    if (fDense)
        AddDense(width, count);
    else
        AddRun(width, count);
}

void TChunkOffsets::AddPairs(uint32_t count) {
    if (count == 0)
        return;
    // The dense form has no marker for pairs: the first half gets width 0 and the second 4, so
    // both begin at the same byte and the next character 4 bytes further on.
    if (fDense) {
        for (uint32_t i = 0; i < count; ++i) {
            PushDenseWidth(0);
            PushDenseWidth(4);
        }
        return;
    }
    // Run lengths are counted in characters, two to a pair: 3 pairs add 6 characters and, in
    // AddRun, (6 / 2) * 4 = 12 bytes.
    AddRun(kPairStep, count * 2);
}

void TChunkOffsets::AddUTF8(const char* bytes, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    size_t i = 0;
    // Any Add in here may change the map to the dense form. The loop then ends, and AddUTF8Dense
    // takes the remaining bytes in one pass.
    while (i < count && !fDense) {
        if (p[i] < 0x80) {
            const size_t run = ASCIIRun(p + i, count - i);
            Add(1, static_cast<uint32_t>(run));
            i += run;
            continue;
        }
        const uint32_t width = SequenceLength(p[i]);
        uint32_t sequences = 0;
        // A run of sequences of the same length (a word of Cyrillic, a line of CJK).
        while (i < count && p[i] >= 0x80 && SequenceLength(p[i]) == width) {
            if (width == 1 || i + width > count) {
                // Not a lead byte, or a sequence cut by the end: the bytes are not well-formed
                // UTF-8, which callers rule out; keep the map's length right all the same.
                break;
            }
            i += width;
            ++sequences;
        }
        // A byte that begins no complete sequence counts as one character of one byte, so that i
        // moves on in each turn and the loop ends.
        if (sequences == 0) {
            Add(1, 1);
            ++i;
            continue;
        }
        if (width == 4)
            AddPairs(sequences);
        else
            Add(width, sequences);
    }
    if (i < count)
        AddUTF8Dense(p + i, count - i);
}

void TChunkOffsets::AddUTF8Dense(const uint8_t* p, size_t count) {
    // At most one width per byte: the widths are written straight into place, then the
    // checkpoints of the new characters are added up.
    const size_t base = fWidths.size();
    if (fWidths.capacity() < base + count)
        fWidths.reserve(std::max(base + count, fWidths.capacity() + fWidths.capacity() / 2));
    // One byte more: a pair writes its second width ahead.
    fWidths.resize(base + count + 1);
    uint8_t* out = fWidths.data() + base;
    size_t produced = 0;
    // Every byte on its own, without a branch: a byte that begins a sequence gives its width by
    // its top four bits (a 4-byte sequence the widths 0 and 4); a continuation byte gives none.
    // The bytes are well-formed UTF-8.
    static constexpr uint8_t kLeadWidth[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};
    for (size_t j = 0; j < count; ++j) {
        const uint8_t b = p[j];
        const uint32_t width = kLeadWidth[b >> 4];
        const size_t lead = (b & 0xC0) != 0x80 ? 1 : 0;
        const size_t pair = lead & (width == 4 ? 1 : 0);
        // Two widths are stored in each turn, but they stay only if produced moves past them. For
        // E2 82 AC, the first byte stores 3 and produced becomes 1; 82 and AC have lead 0, so what
        // they store behind it is overwritten later or cut off by the resize below.
        out[produced] = static_cast<uint8_t>(pair ? 0 : width);
        out[produced + 1] = 4;
        produced += lead + pair;
    }
    fWidths.resize(base + produced);
    AddCheckpointsFrom(fCharacters);
}

void TChunkOffsets::AddCheckpointsFrom(uint32_t first) {
    // fWidths holds the widths of characters first .. end; fCharacters and fBytes are those of
    // character first.
    constexpr uint32_t kBlock = 1u << kCheckpointShift;
    const auto end = static_cast<uint32_t>(fWidths.size());
    const uint8_t* widths = fWidths.data();
    uint32_t character = first;
    uint32_t bytes = fBytes;
    fCheckpoints.reserve(fCheckpoints.size() + ((end - first) >> kCheckpointShift) + 1);
    // Finishes the block in which first lies, whose checkpoint was pushed along with its first
    // character. With first = 70, characters 70 to 127 are only added up, and the next checkpoint
    // is that of character 128.
    while (character < end && (character & (kBlock - 1)) != 0)
        bytes += DenseWidth(character++);
#if defined(__SSE2__)
    // Whole blocks of 64 widths are added up 16 at a time (a sum of absolute differences with 0).
    // A wide width (255) stands for its real width in fWideWidths.
    const __m128i zero = _mm_setzero_si128();
    // fWideWidths ascends by index, so its last entry alone tells whether a 255 stands anywhere
    // from first on. If one does, the plain loop at the end does all the adding, through
    // DenseWidth.
    const bool any_wide = !fWideWidths.empty() && fWideWidths.back().index >= first;
    if (!any_wide) {
        for (; character + kBlock <= end; character += kBlock) {
            fCheckpoints.push_back(bytes);
            __m128i sum = zero;
            for (uint32_t k = 0; k < kBlock; k += 16)
                sum = _mm_add_epi64(
                    sum,
                    _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(widths + character + k)),
                                 zero));
            // The sums stand in the two 64-bit halves of the register and are added here. 64
            // widths of at most 254 come to 16256, so the low 32 bits of each half are enough.
            bytes +=
                static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
        }
    }
#endif
    // Takes the last, incomplete block, or all blocks when the 16-at-a-time loop did not run.
    for (; character < end; ++character) {
        if ((character & (kBlock - 1)) == 0)
            fCheckpoints.push_back(bytes);
        bytes += DenseWidth(character);
    }
    fCharacters = end;
    fBytes = bytes;
}

void TChunkOffsets::AddDecodedUTF8(const char16_t* text, size_t count) {
    size_t i = 0;
    while (i < count && !fDense) {
        const char16_t c = text[i];
        size_t e = i + 1;
        if (c >= 0xD800 && c <= 0xDBFF && e < count && text[e] >= 0xDC00 && text[e] <= 0xDFFF) {
            // A run of surrogate pairs.
            while (e + 1 < count && text[e + 1] >= 0xD800 && text[e + 1] <= 0xDBFF && text[e + 2] >= 0xDC00 &&
                   text[e + 2] <= 0xDFFF)
                e += 2;
            ++e;
            AddPairs(static_cast<uint32_t>((e - i) / 2));
            i = e;
            continue;
        }
        const uint32_t width = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (width == 1)
            e = i + ASCIIUnits(text + i, count - i);
        while (e < count) {
            const char16_t d = text[e];
            // A surrogate gets 0, which equals no value of width, so the run stops before it and
            // the outer loop can look whether a pair begins there.
            const uint32_t w = d < 0x80 ? 1 : d < 0x800 ? 2 : (d >= 0xD800 && d <= 0xDFFF) ? 0 : 3;
            if (w != width)
                break;
            ++e;
        }
        Add(width, static_cast<uint32_t>(e - i));
        i = e;
    }
    if (i < count)
        AddDecodedUTF8Dense(text + i, count - i);
}

void TChunkOffsets::AddDecodedUTF8(const char16_t* text, size_t count, const std::vector<uint32_t>& spans) {
    size_t at = 0;
    // A span that reaches past count is cut to it, and an empty one is skipped without moving at.
    // With count 10 and spans 2, 4, 7, 12: two units of 1 byte, units 2 and 3 looked at, three
    // more of 1 byte, then units 7 to 9 looked at; at is now 10 and nothing is left over.
    for (size_t k = 0; k + 1 < spans.size(); k += 2) {
        const size_t first = spans[k];
        const size_t end = std::min<size_t>(spans[k + 1], count);
        if (first >= end)
            continue;
        if (first > at)
            Add(1, static_cast<uint32_t>(first - at));
        AddDecodedUTF8(text + first, end - first);
        at = end;
    }
    if (count > at)
        Add(1, static_cast<uint32_t>(count - at));
}

void TChunkOffsets::AddDecodedUTF8Dense(const char16_t* text, size_t count) {
    const size_t base = fWidths.size();
    // Asking for at least half as much again keeps a row of short appends from copying all the
    // widths each time.
    if (fWidths.capacity() < base + count)
        fWidths.reserve(std::max(base + count, fWidths.capacity() + fWidths.capacity() / 2));
    fWidths.resize(base + count);
    uint8_t* out = fWidths.data() + base;
    size_t i = 0;
#if defined(__SSE2__)
    // Eight widths at a time: 1 + (unit >= U+0080) + (unit >= U+0800); a high surrogate 0, a low
    // one 4.
    const __m128i zero = _mm_setzero_si128();
    const __m128i four = _mm_set1_epi16(4);
    const __m128i above_7f = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i above_7ff = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate_mask = _mm_set1_epi16(static_cast<short>(0xFC00));
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xD800));
    const __m128i low = _mm_set1_epi16(static_cast<short>(0xDC00));
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // For U+0041 both comparisons hold and the width is 3 - 1 - 1 = 1; for U+0416 only middle
        // holds, which gives 2; for U+4E2D neither does, which leaves 3.
        const __m128i small = _mm_cmpeq_epi16(_mm_and_si128(v, above_7f), zero);
        const __m128i middle = _mm_cmpeq_epi16(_mm_and_si128(v, above_7ff), zero);
        // 1 + 2 - (small) - (middle), as cmpeq gives -1 for true: 3 + small + middle.
        __m128i w = _mm_add_epi16(_mm_add_epi16(_mm_set1_epi16(3), small), middle);
        const __m128i top = _mm_and_si128(v, surrogate_mask);
        const __m128i is_high = _mm_cmpeq_epi16(top, high);
        const __m128i is_low = _mm_cmpeq_epi16(top, low);
        // Surrogates have come out as 3 so far. Their lanes are cleared, which is already the
        // width of a high one, and only then can the OR put 4 into the low ones.
        w = _mm_andnot_si128(_mm_or_si128(is_high, is_low), w);
        w = _mm_or_si128(w, _mm_and_si128(is_low, four));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(w, w));
    }
#endif
    for (; i < count; ++i) {
        const char16_t c = text[i];
        out[i] = c < 0x80                       ? 1
                 : c < 0x800                    ? 2
                 : (c >= 0xD800 && c <= 0xDBFF) ? 0
                 : (c >= 0xDC00 && c <= 0xDFFF) ? 4
                                                : 3;
    }
    AddCheckpointsFrom(fCharacters);
}

void TChunkOffsets::AddRun(uint32_t step, uint32_t count) {
    // The length of a run is not stored: it ends where the next one starts, or at fCharacters.
    // More characters of the same step therefore change only the totals.
    if (fRuns.empty() || fRuns.back().step != step)
        fRuns.push_back(TRun{fCharacters, fBytes, step});
    const uint32_t bytes = step == kPairStep ? (count / 2) * 4 : step * count;
    fCharacters += count;
    fBytes += bytes;
    if (RunsTooLarge())
        ChangeToDense();
}

bool TChunkOffsets::RunsTooLarge() const {
    // The dense form costs a byte per character and a checkpoint per 64; change over only once a
    // clear margin is passed, so that small chunks and runs-friendly texts stay in runs.
    const size_t dense = fCharacters + (fCharacters >> kCheckpointShift) * sizeof(uint32_t) + 4096;
    return fRuns.size() * sizeof(TRun) > dense;
}

void TChunkOffsets::ChangeToDense() {
    std::vector<TRun> runs;
    // The runs are taken out and the totals set back to 0 because the dense writers below count
    // them up again, and need them on the way to place checkpoints and wide entries. The swap also
    // frees the memory of the runs on return.
    runs.swap(fRuns);
    const uint32_t characters = fCharacters;
    fCharacters = 0;
    fBytes = 0;
    fDense = true;
    fWidths.reserve(static_cast<size_t>(characters) + characters / 4);
    fCheckpoints.reserve(((static_cast<size_t>(characters) + characters / 4) >> kCheckpointShift) + 1);
    for (size_t r = 0; r < runs.size(); ++r) {
        const uint32_t end = r + 1 < runs.size() ? runs[r + 1].first_char : characters;
        const uint32_t length = end - runs[r].first_char;
        if (runs[r].step == kPairStep) {
            for (uint32_t i = 0; i < length / 2; ++i) {
                PushDenseWidth(0);
                PushDenseWidth(4);
            }
        } else {
            AddDense(runs[r].step, length);
        }
    }
}

void TChunkOffsets::AddDense(uint32_t width, uint32_t count) {
    // Each width from 255 up needs its own entry in fWideWidths, which PushDenseWidth makes. The
    // loop below can then store any width as a byte.
    if (width >= kWideWidth) {
        for (uint32_t i = 0; i < count; ++i)
            PushDenseWidth(width);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if ((fCharacters & ((1u << kCheckpointShift) - 1)) == 0)
            fCheckpoints.push_back(fBytes);
        fWidths.push_back(static_cast<uint8_t>(width));
        ++fCharacters;
        fBytes += width;
    }
}

void TChunkOffsets::PushDenseWidth(uint32_t width) {
    // This has to come before the totals move on, since a checkpoint holds the bytes in front of
    // its character: after 64 letters of 2 bytes, character 64 pushes 128.
    if ((fCharacters & ((1u << kCheckpointShift) - 1)) == 0)
        fCheckpoints.push_back(fBytes);
    // A width of exactly 255 goes to fWideWidths too, as that value is the marker in fWidths.
    // Entries are appended in the order of their index, which the binary search in DenseWidth
    // needs.
    if (width >= kWideWidth) {
        fWidths.push_back(kWideWidth);
        fWideWidths.push_back(TWideWidth{fCharacters, width});
    } else {
        fWidths.push_back(static_cast<uint8_t>(width));
    }
    ++fCharacters;
    fBytes += width;
}

uint32_t TChunkOffsets::DenseWidth(uint32_t index) const {
    const uint8_t w = fWidths[index];
    if (w != kWideWidth)
        return w;
    auto it = std::lower_bound(fWideWidths.begin(), fWideWidths.end(), index,
                               [](const TWideWidth& e, uint32_t i) { return e.index < i; });
    return it != fWideWidths.end() && it->index == index ? it->width : 0;
}

uint32_t TChunkOffsets::RelativeOffset(uint32_t index) const {
    if (index >= fCharacters)
        return fBytes;
    if (fDense) {
        // Index 130 starts from fCheckpoints[2], the byte of character 128, and adds the widths of
        // 128 and 129. No lookup adds more than 63 widths this way.
        uint32_t offset = fCheckpoints[index >> kCheckpointShift];
        const uint32_t from = index & ~((1u << kCheckpointShift) - 1);
        const uint8_t* widths = fWidths.data();
        bool wide = false;
        for (uint32_t k = from; k < index; ++k) {
            offset += widths[k];
            wide |= widths[k] == kWideWidth;
        }
        if (wide) {
            // Rare: a character of 255 bytes or more (a long entity) lies in this stretch.
            offset = fCheckpoints[index >> kCheckpointShift];
            for (uint32_t k = from; k < index; ++k)
                offset += DenseWidth(k);
        }
        return offset;
    }
    // Finds the first run that starts after index; the one before it holds the character. There is
    // one before it, since the first run starts at 0 and index is below fCharacters.
    auto it = std::upper_bound(fRuns.begin(), fRuns.end(), index,
                               [](uint32_t i, const TRun& r) { return i < r.first_char; });
    --it;
    const uint32_t within = index - it->first_char;
    // Both halves of a pair give the same byte: within 4 and 5 both come to 2 * 4 = 8.
    if (it->step == kPairStep)
        return it->first_byte + (within / 2) * 4;
    return it->first_byte + within * it->step;
}

int64_t TChunkOffsets::ByteOffset(int32_t index) const {
    if (index <= 0)
        return fStart;
    return fStart + RelativeOffset(static_cast<uint32_t>(index));
}

int64_t TChunkOffsets::ByteOffsetFromRuns(int32_t index, TCursor& cursor) const {
    if (index <= 0)
        return fStart;
    const auto u = static_cast<uint32_t>(index);
    // An index at or past the end has no run to find, and the dense form has no runs at all; the
    // cursor is left as it was.
    if (u >= fCharacters || fDense)
        return fStart + RelativeOffset(u);
    // The run of u is the last one that starts at or before it: from the cursor's run a few steps
    // forward, else searched for.
    const size_t n = fRuns.size();
    size_t r = cursor.run;
    // A cursor past the last run, or on a run that starts after u, is dropped for run 0. From here
    // on run r starts at or before u, which the steps and the search below rely on.
    if (r >= n || fRuns[r].first_char > u)
        r = 0;
    constexpr int kSteps = 4;
    int steps = 0;
    while (r + 1 < n && fRuns[r + 1].first_char <= u) {
        if (++steps > kSteps) {
            // As run r starts at or before u, the search ends behind r, and taking 1 off cannot
            // lead to a run before it.
            r = static_cast<size_t>(std::upper_bound(fRuns.begin() + static_cast<std::ptrdiff_t>(r), fRuns.end(), u,
                                                     [](uint32_t i, const TRun& run) { return i < run.first_char; }) -
                                    fRuns.begin()) -
                1;
            break;
        }
        ++r;
    }
    cursor.run = static_cast<uint32_t>(r);
    const TRun& run = fRuns[r];
    const uint32_t within = u - run.first_char;
    if (run.step == kPairStep)
        return fStart + run.first_byte + (within / 2) * 4;
    return fStart + run.first_byte + within * run.step;
}

int32_t TChunkOffsets::CharacterAt(int64_t byte) const {
    if (byte <= fStart)
        return 0;
    const int64_t relative = byte - fStart;
    if (relative > fBytes)
        return static_cast<int32_t>(fCharacters);
    // Offsets never decrease with the index: the first index whose offset reaches the byte.
    uint32_t lo = 0;
    uint32_t hi = fCharacters;
    // With widths 1, 0, 4, 1 the offsets are 0, 1, 1, 5. Relative byte 1 gives index 1, the first
    // half of the pair, and byte 2, inside the pair, gives index 3, the character after it.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (RelativeOffset(mid) < relative)
            lo = mid + 1;
        else
            hi = mid;
    }
    return static_cast<int32_t>(lo);
}

void TChunkOffsets::Remap(const uint32_t* source_index, size_t new_characters) {
    // The old offsets are still read while Reset and Add overwrite this map, so they have to come
    // from a copy.
    const TChunkOffsets old = *this;
    const int64_t start = old.ByteOffset(static_cast<int32_t>(source_index[0]));
    Reset(start);
    uint32_t previous = old.RelativeOffset(source_index[0]);
    for (size_t j = 0; j < new_characters; ++j) {
        const uint32_t next = old.RelativeOffset(source_index[j + 1]);
        // If "&amp;x" became "&x", source_index is 0, 5, 6 and the new widths are 5 and 1. The
        // entries must not descend, or this unsigned difference would wrap.
        Add(next - previous, 1);
        previous = next;
    }
}

size_t TChunkOffsets::MemoryBytes() const {
    return fRuns.capacity() * sizeof(TRun) + fWidths.capacity() + fCheckpoints.capacity() * sizeof(uint32_t) +
           fWideWidths.capacity() * sizeof(TWideWidth);
}

void TChunkOffsets::SaveToStream(TQBStream& stream) const {
    stream.WriteUInt8(fDense ? kFormDense : kFormRuns);
    stream.WriteUInt32(fCharacters);
    stream.WriteUInt32(fBytes);
    // Neither fStart nor the checkpoints are written: the loader is given the chunk's start, and
    // PushDenseWidth makes the checkpoints anew.
    if (fDense) {
        stream.WriteBuffer(fWidths.data(), fWidths.size());
        stream.WriteUInt32(static_cast<uint32_t>(fWideWidths.size()));
        for (const TWideWidth& w : fWideWidths) {
            stream.WriteUInt32(w.index);
            stream.WriteUInt32(w.width);
        }
        return;
    }
    stream.WriteUInt32(static_cast<uint32_t>(fRuns.size()));
    for (const TRun& r : fRuns) {
        stream.WriteUInt32(r.first_char);
        stream.WriteUInt32(r.first_byte);
        stream.WriteUInt32(r.step);
    }
}

void TChunkOffsets::LoadFromStream(TQBStream& stream, int32_t expected_characters, int64_t chunk_start,
                                   int64_t chunk_end) {
    auto corrupt = [](const char* what) { throw EStreamError(std::string("corrupt offset map: ") + what); };
    const uint8_t form = stream.ReadUInt8();
    const uint32_t characters = stream.ReadUInt32();
    const uint32_t bytes = stream.ReadUInt32();
    if (form != kFormRuns && form != kFormDense)
        corrupt("unknown form");
    if (expected_characters < 0 || characters != static_cast<uint32_t>(expected_characters))
        corrupt("wrong number of characters");
    if (chunk_end < chunk_start || static_cast<int64_t>(bytes) != chunk_end - chunk_start)
        corrupt("wrong number of bytes");

    // The map is built aside and moved into this one as the last step, so an exception on the way
    // leaves this one unchanged.
    TChunkOffsets map;
    map.Reset(chunk_start);
    if (form == kFormDense) {
        stream.CheckCountFits(characters, 1, "offset widths");
        std::vector<uint8_t> widths(characters);
        stream.ReadBuffer(widths.data(), widths.size());
        const uint32_t wide = stream.ReadUInt32();
        stream.CheckCountFits(wide, 8, "wide offset widths");
        std::vector<TWideWidth> wides(wide);
        for (TWideWidth& w : wides) {
            w.index = stream.ReadUInt32();
            w.width = stream.ReadUInt32();
        }
        map.fDense = true;
        map.fWidths.reserve(characters);
        size_t next_wide = 0;
        for (uint32_t i = 0; i < characters; ++i) {
            uint32_t width = widths[i];
            // Each 255 must meet the next wide entry, with the same index, and a width that really
            // needs one. This also proves the entries to be in ascending order.
            if (width == kWideWidth) {
                if (next_wide >= wides.size() || wides[next_wide].index != i ||
                    wides[next_wide].width < kWideWidth)
                    corrupt("wide width missing");
                width = wides[next_wide++].width;
            }
            // Added in 64 bits, since a large width could wrap a 32-bit sum and pass.
            if (static_cast<uint64_t>(map.fBytes) + width > bytes)
                corrupt("widths exceed the chunk");
            map.PushDenseWidth(width);
        }
        if (next_wide != wides.size())
            corrupt("stray wide width");
    } else {
        const uint32_t count = stream.ReadUInt32();
        stream.CheckCountFits(count, 12, "offset runs");
        // Each run holds at least one character, so there can be no more runs than characters, and
        // none at all only in an empty map.
        if (count > characters || (characters > 0 && count == 0))
            corrupt("wrong number of runs");
        std::vector<TRun> runs(count);
        for (TRun& r : runs) {
            r.first_char = stream.ReadUInt32();
            r.first_byte = stream.ReadUInt32();
            r.step = stream.ReadUInt32();
        }
        for (size_t k = 0; k < runs.size(); ++k) {
            const uint32_t end = k + 1 < runs.size() ? runs[k + 1].first_char : characters;
            // Lookups need the first run to start at 0 and each one to start before the next.
            if (runs[k].first_char >= end || (k == 0 && runs[k].first_char != 0))
                corrupt("runs out of order");
            if (runs[k].first_byte != map.fBytes)
                corrupt("runs do not follow each other");
            const uint32_t length = end - runs[k].first_char;
            // A pair run of 6 characters gives 6 * 2 = 12 bytes. An odd length would cut a pair in
            // half; it gets the largest value, which the check below refuses. That check also
            // keeps map.fBytes from passing bytes, so its subtraction cannot wrap.
            const uint64_t run_bytes = runs[k].step == kPairStep
                                           ? (length % 2 ? UINT64_MAX : uint64_t{length} * 2)
                                           : uint64_t{length} * runs[k].step;
            if (run_bytes > bytes - map.fBytes)
                corrupt("runs exceed the chunk");
            map.fRuns.push_back(runs[k]);
            map.fCharacters = end;
            map.fBytes += static_cast<uint32_t>(run_bytes);
        }
    }
    // Too many bytes were refused above; widths or runs that add up to too few are caught here.
    if (map.fCharacters != characters || map.fBytes != bytes)
        corrupt("map does not cover the chunk");
    *this = std::move(map);
}

bool TChunkOffsets::operator==(const TChunkOffsets& other) const {
    // fCheckpoints is left out, as it follows from fWidths. The form counts, though, so equal
    // offsets do not make equal maps: a pair held as one kPairStep run differs from the same pair
    // held as runs of widths 0 and 4.
    return fStart == other.fStart && fCharacters == other.fCharacters && fBytes == other.fBytes &&
           fDense == other.fDense && fRuns == other.fRuns && fWidths == other.fWidths &&
           fWideWidths == other.fWideWidths;
}

} // namespace phrasel
