#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "platform/codepage.h"
#include "platform/streams.h"
#include "text/chunk_offsets.h"

namespace phrasel {
namespace {

// Every character's byte and the end, as ByteOffset gives them.
std::vector<int64_t> Offsets(const TChunkOffsets& map) {
    std::vector<int64_t> all;
    for (int32_t i = 0; i <= map.Characters(); ++i)
        all.push_back(map.ByteOffset(i));
    return all;
}

// A map from explicit widths, and the offsets those widths give.
struct TReference {
    TChunkOffsets map;
    std::vector<int64_t> offsets;
};

TReference FromWidths(int64_t start, const std::vector<uint32_t>& widths) {
    TReference r;
    r.map.Reset(start);
    int64_t at = start;
    for (uint32_t w : widths) {
        r.offsets.push_back(at);
        r.map.Add(w, 1);
        at += w;
    }
    r.offsets.push_back(at);
    return r;
}

TEST(ChunkOffsets, RunsGiveEachCharactersByteAndPairsMapBothHalvesToTheirSequence) {
    TChunkOffsets map;
    map.Reset(100);
    map.Add(1, 3);   // "abc"
    map.Add(2, 2);   // two 2-byte characters
    map.AddPairs(2); // two 4-byte sequences, four characters
    map.Add(3, 1);
    EXPECT_FALSE(map.IsDense());
    EXPECT_EQ(map.Characters(), 10);
    EXPECT_EQ(map.ChunkEnd(), 100 + 3 + 4 + 8 + 3);
    EXPECT_EQ(Offsets(map), (std::vector<int64_t>{100, 101, 102, 103, 105, 107, 107, 111, 111, 115, 118}));
    // The first character that begins at or after a byte.
    struct {
        int64_t byte;
        int32_t index;
    } cases[] = {{0, 0},   {100, 0}, {101, 1}, {104, 4}, {105, 4},  {106, 5},  {107, 5},
                 {108, 7}, {111, 7}, {112, 9}, {115, 9}, {116, 10}, {118, 10}, {500, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(map.CharacterAt(c.byte), c.index) << c.byte;
}

TEST(ChunkOffsets, ChangesToTheDenseFormWhenRunsWouldTakeMoreAndAnswersTheSame) {
    std::mt19937 rng(3);
    std::vector<uint32_t> widths;
    // Cyrillic-like: a two-byte letter run, then a space, word after word.
    for (int i = 0; i < 200000; ++i)
        widths.push_back(rng() % 4 == 0 ? 1 : 2);
    widths[777] = 300; // a long entity
    TReference r = FromWidths(2, widths);
    EXPECT_TRUE(r.map.IsDense());
    EXPECT_EQ(Offsets(r.map), r.offsets);
    EXPECT_LT(r.map.MemoryBytes(), widths.size() * 2);
    for (int k = 0; k < 2000; ++k) {
        const int64_t byte = static_cast<int64_t>(rng() % static_cast<uint32_t>(r.offsets.back() + 3));
        const auto expected = std::lower_bound(r.offsets.begin(), r.offsets.end(), byte) - r.offsets.begin();
        ASSERT_EQ(r.map.CharacterAt(byte),
                  static_cast<int32_t>(std::min<ptrdiff_t>(expected, r.map.Characters())))
            << byte;
    }
}

TEST(ChunkOffsets, UTF8WidthsFollowTheDecoder) {
    const std::string bytes =
        "ab\xC3\xA9\xC3\xA9 \xE4\xB8\xAD\xE4\xB8\xAD\xF0\x9F\x98\x80x\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    ASSERT_TRUE(IsValidUTF8(bytes));
    std::vector<uint32_t> decoder;
    const UnicodeString text = UTF8ToUnicodeWithOffsets(bytes, decoder);
    std::vector<int64_t> expected;
    for (uint32_t o : decoder)
        expected.push_back(10 + o);
    TChunkOffsets from_bytes;
    from_bytes.Reset(10);
    from_bytes.AddUTF8(bytes.data(), bytes.size());
    EXPECT_EQ(Offsets(from_bytes), expected);
    TChunkOffsets from_text;
    from_text.Reset(10);
    from_text.AddDecodedUTF8(text.data(), text.size());
    EXPECT_EQ(Offsets(from_text), expected);

    // Long enough for the dense form, both ways.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += i % 3 ? "\xC3\xA9"
                        "a"
                      : "\xF0\x9F\x98\x80\xE4\xB8\xAD";
    const UnicodeString many_text = UTF8ToUnicodeWithOffsets(many, decoder);
    expected.clear();
    for (uint32_t o : decoder)
        expected.push_back(o);
    for (int piece = 1; piece <= 2; ++piece) {
        TChunkOffsets a;
        TChunkOffsets b;
        a.Reset(0);
        b.Reset(0);
        // In two calls, the second starting where the first stopped.
        const size_t half_bytes = many.size() / 2 / 7 * 7;
        const size_t half_units = static_cast<size_t>(
            std::lower_bound(decoder.begin(), decoder.end(), half_bytes) - decoder.begin());
        if (piece == 1) {
            a.AddUTF8(many.data(), many.size());
            b.AddDecodedUTF8(many_text.data(), many_text.size());
        } else {
            a.AddUTF8(many.data(), half_bytes);
            a.AddUTF8(many.data() + half_bytes, many.size() - half_bytes);
            b.AddDecodedUTF8(many_text.data(), half_units);
            b.AddDecodedUTF8(many_text.data() + half_units, many_text.size() - half_units);
        }
        EXPECT_TRUE(a.IsDense());
        EXPECT_TRUE(b.IsDense());
        EXPECT_EQ(Offsets(a), expected);
        EXPECT_EQ(Offsets(b), expected);
    }
}

TEST(ChunkOffsets, TheDecodersSpansBeyondASCIIGiveTheMapOfTheWholeText) {
    // A piece beyond ASCII at every place of three windows of sixteen bytes, in ASCII text, and
    // runs of two-byte letters long enough for the decoder's vector windows and the dense form.
    const std::string pieces[] = {
        "\xC3\xA9",                 // a two-byte letter
        "\xE2\x80\x99",             // a three-byte quote
        "\xF0\x9F\x98\x80",         // a pair
        "\xC3\xA9\xE4\xB8\xAD",     // two widths side by side
        "\xD0\xB4\xD0\xB0 \xD0\xBD", // two-byte letters with ASCII between them
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80x\xC3\xA9",
    };
    std::vector<std::string> texts;
    const std::string plain(64, 'a');
    for (const auto& piece : pieces)
        for (size_t at = 0; at <= 48; ++at)
            texts.push_back(plain.substr(0, at) + piece + plain.substr(at));
    std::string cyrillic;
    for (int i = 0; i < 9000; ++i)
        cyrillic += i % 5 ? "\xD0\xB4" : " ";
    texts.push_back(cyrillic);
    texts.push_back(plain + cyrillic + plain + "\xE2\x80\x99" + cyrillic.substr(0, 300));
    for (const auto& bytes : texts) {
        SCOPED_TRACE(bytes.size() < 200 ? bytes : "long");
        ASSERT_TRUE(IsValidUTF8(bytes));
        std::vector<uint32_t> decoder;
        const UnicodeString expected_text = UTF8ToUnicodeWithOffsets(bytes, decoder);
        UnicodeString text(bytes.size(), u'\0');
        bool well_formed = false;
        std::vector<uint32_t> spans;
        text.resize(UTF8ToUnicodeIntoChecked(bytes, text.data(), well_formed, spans));
        EXPECT_TRUE(well_formed);
        ASSERT_EQ(text, expected_text);
        // Ascending and apart, and every unit outside them ASCII.
        std::vector<bool> inside(text.size(), false);
        ASSERT_EQ(spans.size() % 2, 0u);
        for (size_t k = 0; k + 1 < spans.size(); k += 2) {
            EXPECT_LT(spans[k], spans[k + 1]);
            EXPECT_LE(spans[k + 1], text.size());
            if (k > 0) {
                EXPECT_GT(spans[k], spans[k - 1]);
            }
            for (uint32_t u = spans[k]; u < spans[k + 1] && u < text.size(); ++u)
                inside[u] = true;
        }
        for (size_t u = 0; u < text.size(); ++u) {
            if (!inside[u]) {
                ASSERT_LT(text[u], 0x80) << u;
            }
        }
        TChunkOffsets whole;
        whole.Reset(7);
        whole.AddDecodedUTF8(text.data(), text.size());
        TChunkOffsets from_spans;
        from_spans.Reset(7);
        from_spans.AddDecodedUTF8(text.data(), text.size(), spans);
        EXPECT_TRUE(from_spans == whole);
        std::vector<int64_t> expected;
        for (uint32_t o : decoder)
            expected.push_back(7 + o);
        EXPECT_EQ(Offsets(from_spans), expected);
    }
}

TEST(ChunkOffsets, RemapFollowsCharactersThatMoved) {
    // "a&lt;b" (bytes 0..5) decoded to "a<b": "<" spans five bytes.
    TChunkOffsets map;
    map.Reset(40);
    map.Add(1, 6);
    const std::vector<uint32_t> source = {0, 1, 5, 6};
    map.Remap(source.data(), 3);
    EXPECT_EQ(Offsets(map), (std::vector<int64_t>{40, 41, 45, 46}));
    // A supplementary character from one source character: both halves at its start.
    TChunkOffsets wide;
    wide.Reset(0);
    wide.Add(9, 1);
    const std::vector<uint32_t> pair = {0, 0, 1};
    wide.Remap(pair.data(), 2);
    EXPECT_EQ(Offsets(wide), (std::vector<int64_t>{0, 0, 9}));
}

TEST(ChunkOffsets, StreamRoundTripOfBothForms) {
    std::vector<uint32_t> alternating;
    for (int i = 0; i < 50000; ++i)
        alternating.push_back(i % 2 ? 1 : 2);
    alternating[10] = 1000;
    for (const std::vector<uint32_t>& widths : {std::vector<uint32_t>{1, 1, 1, 2, 2, 3}, alternating}) {
        const TReference r = FromWidths(7, widths);
        TQBMemoryStream stream;
        r.map.SaveToStream(stream);
        stream.Seek(0);
        TChunkOffsets back;
        back.LoadFromStream(stream, r.map.Characters(), r.map.ChunkStart(), r.map.ChunkEnd());
        EXPECT_TRUE(back == r.map);
        EXPECT_EQ(Offsets(back), r.offsets);
    }
}

TEST(ChunkOffsets, ACorruptMapIsRefusedAndTheOldOneKept) {
    TChunkOffsets good;
    good.Reset(0);
    good.Add(1, 4);
    good.Add(2, 2);
    TQBMemoryStream stream;
    good.SaveToStream(stream);
    const std::string bytes = stream.Bytes();

    auto load = [&](std::string data, int32_t characters, int64_t end) {
        TQBMemoryStream s(std::move(data));
        TChunkOffsets map;
        map.Reset(5);
        map.Add(1, 1);
        const TChunkOffsets before = map;
        EXPECT_THROW(map.LoadFromStream(s, characters, 0, end), EStreamError);
        EXPECT_TRUE(map == before);
    };
    load(bytes.substr(0, bytes.size() - 3), 6, 8); // truncated
    load(bytes, 7, 8);                             // another number of characters
    load(bytes, 6, 9);                             // another number of bytes
    std::string unknown_form = bytes;
    unknown_form[0] = 9;
    load(unknown_form, 6, 8);
    std::string gap = bytes;
    gap[bytes.size() - 8] = 5; // the second run's first byte no longer follows the first run
    load(gap, 6, 8);
}

TEST(ChunkOffsets, ACursorGivesEveryOffsetInAnyOrderOverAnyMap) {
    // English-like UTF-8 (a run around each curly quote and accented letter), a map with pairs,
    // and a dense one; the cursor walks each in ascending order, in steps, backwards and at
    // random, and goes on from one map to the next without being reset.
    std::mt19937 rng(5);
    std::vector<uint32_t> english, pairs, cyrillic;
    for (int i = 0; i < 5000; ++i)
        english.push_back(rng() % 40 == 0 ? 3 : rng() % 60 == 0 ? 2 : 1);
    for (int i = 0; i < 300; ++i)
        pairs.push_back(i % 7 < 3 ? 1 : 2);
    for (int i = 0; i < 20000; ++i)
        cyrillic.push_back(rng() % 4 == 0 ? 1 : 2);
    std::vector<TReference> maps = {FromWidths(7, english), FromWidths(0, pairs), FromWidths(3, cyrillic)};
    maps[1].map.AddPairs(3);
    for (int k = 0; k < 3; ++k)
        maps[1].offsets.insert(maps[1].offsets.end() - 1, {maps[1].offsets.back() + 4 * k, maps[1].offsets.back() + 4 * k});
    maps[1].offsets.back() += 12;
    maps.push_back(FromWidths(9, {}));
    ASSERT_TRUE(maps[2].map.IsDense());
    ASSERT_FALSE(maps[0].map.IsDense());
    TChunkOffsets::TCursor cursor;
    for (const TReference& r : maps) {
        ASSERT_EQ(Offsets(r.map), r.offsets);
        const int32_t n = r.map.Characters();
        std::vector<int32_t> order(static_cast<size_t>(n) + 3);
        std::iota(order.begin(), order.end(), -1); // one before the first, up to one past the end
        std::vector<std::vector<int32_t>> walks = {order, {}, {order.rbegin(), order.rend()}, order};
        for (size_t i = 0; i < order.size(); i += 37)
            walks[1].push_back(order[i]);
        std::shuffle(walks[3].begin(), walks[3].end(), rng);
        for (const std::vector<int32_t>& walk : walks)
            for (int32_t index : walk) {
                const int64_t expected = r.offsets[static_cast<size_t>(std::clamp(index, 0, n))];
                ASSERT_EQ(r.map.ByteOffset(index, cursor), expected) << index << " of " << n;
            }
    }
}

} // namespace
} // namespace phrasel
