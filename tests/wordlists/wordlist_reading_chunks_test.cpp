// Tests of the smaller chunks a word list's texts are read in: a reader told a chunk size cuts the
// text into chunks of at most that many bytes with the same characters, kinds and byte positions
// as the reader of 2 MB chunks, and the pre-parsed file one of them writes is not taken by the
// other (its first chunk would end elsewhere).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/reading_test_support.h"
#include "text/text_reader.h"
#include "wordlists/wordlist_making.h"

namespace phrasel::testing {
namespace {

class WordlistReadingChunksTest : public TReadingTest {
protected:
    // Reads the text whole with chunks of at most chunk_size bytes (0: the reader's own).
    std::vector<TSeenChunk> ReadChunks(const std::string& name, uint32_t chunk_size) {
        TRecordingProcessor p(&fSettings, Chosen(name), true);
        if (chunk_size > 0)
            p.SetChunkSize(chunk_size);
        EXPECT_TRUE(Read(p)) << N(p.ErrorMessage());
        fText = p.AllText();
        fKinds = p.AllKinds();
        fOffsets = p.AllOffsets();
        return p.chunks;
    }

    UnicodeString fText;
    std::vector<uint16_t> fKinds;
    std::vector<int64_t> fOffsets;
};

TEST_F(WordlistReadingChunksTest, SmallerChunksHoldTheSameTextAndEachKeepsItsOwnPreparsedFile) {
    for (TTestEncoding encoding : {TTestEncoding::kUTF8, TTestEncoding::kUTF16LE}) {
        SCOPED_TRACE(EncodingName(encoding));
        const std::string name = std::string(EncodingName(encoding)) + ".txt";
        const size_t bytes = 3 * kWordlistChunkSize + 12346;
        MakeFile(name, Encoded(MakeLatinText(bytes, encoding), encoding));
        const fs::path cache = fWork / (name + ".QBpreparsed");

        // The 2 MB reader first: one chunk, and its pre-parsed file.
        const std::vector<TSeenChunk> whole = ReadChunks(name, 0);
        ASSERT_EQ(whole.size(), 1u);
        ASSERT_TRUE(fs::exists(cache));
        const UnicodeString text = fText;
        const std::vector<uint16_t> kinds = fKinds;
        const std::vector<int64_t> offsets = fOffsets;

        // The word list's chunks: every one but the last within the size, ending at a line break
        // and followed by the next; none taken from the other reader's file.
        for (int read = 0; read < 2; ++read) {
            SCOPED_TRACE(read);
            const std::vector<TSeenChunk> small = ReadChunks(name, kWordlistChunkSize);
            ASSERT_GE(small.size(), 4u);
            EXPECT_EQ(small[0].from_cache, read == 1) << "the second read takes the file the first wrote";
            for (size_t c = 0; c + 1 < small.size(); ++c) {
                EXPECT_LE(small[c].end - small[c].start, int64_t{kWordlistChunkSize});
                EXPECT_EQ(small[c + 1].start, small[c].end);
                EXPECT_LT(small[c].text.back(), u' ');
            }
            EXPECT_EQ(small.back().end, static_cast<int64_t>(bytes));
            EXPECT_TRUE(fText == text);
            EXPECT_TRUE(fKinds == kinds);
            EXPECT_TRUE(fOffsets == offsets);
        }
        // The 2 MB reader does not take the word list's file, and reads as before.
        const std::vector<TSeenChunk> again = ReadChunks(name, 0);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_FALSE(again[0].from_cache);
        EXPECT_TRUE(fText == text);
        EXPECT_TRUE(fKinds == kinds);
        EXPECT_TRUE(fOffsets == offsets);
    }
}

} // namespace
} // namespace phrasel::testing
