/*
 * Tests a fixed 57-byte header that opens a saved list: its byte layout, its round trip through a
 * memory stream, and the checks that accept or refuse it. A header is filled with a tool number
 * and a signature text, written, read back and matched against the tool and text expected. The
 * framing marker shares the last place of the text area, so it is set after filling.
 */
#include "platform/check_signature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/streams.h"

namespace phrasel {
namespace {

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. There is no
// range check: offset + 4 must lie within the string.
int32_t Int32At(const std::string& bytes, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Four 32-bit fields fill bytes 0 to 15, the text's length byte is at 16, and its 40 places run
// from 17 to 56. The 16-character name ends at 32, leaving 24 zero bytes.
TEST(CheckSignatureTest, WritesEveryFieldAtItsOffset) {
    TCheckSignature header;
    header.Fill(1, "CONCORDANCE_LIST", 21, 64);
    TQBMemoryStream stream;
    header.WriteToStream(stream);
    const std::string& bytes = stream.Bytes();
    ASSERT_EQ(bytes.size(), 57u);
    EXPECT_EQ(Int32At(bytes, 0), CurrentSignature(1));
    EXPECT_EQ(Int32At(bytes, 4), 57);
    EXPECT_EQ(Int32At(bytes, 8), 21);
    EXPECT_EQ(Int32At(bytes, 12), 64);
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), 16);
    EXPECT_EQ(bytes.substr(17, 16), "CONCORDANCE_LIST");
    EXPECT_EQ(bytes.substr(33), std::string(24, '\0'));
}

TEST(CheckSignatureTest, RoundTripsAndKeepsTheFramingMarker) {
    TCheckSignature written;
    written.Fill(4, "QUILLBENCH_CHOSEN_TEXTS_(1)", 3, 0);
    written.Setframing_marker(kDocumentBaseFramingMarker);
    TQBMemoryStream stream;
    written.WriteToStream(stream);
    stream.WriteInt32(77); // what follows the header is left in place
    stream.Seek(0);
    TCheckSignature read;
    ASSERT_TRUE(read.ReadFromStream(stream));
    EXPECT_TRUE(read == written);
    EXPECT_EQ(stream.Position(), 57);
    EXPECT_TRUE(read.HasDocumentBaseBlock());
    EXPECT_TRUE(read.Matches(4, "QUILLBENCH_CHOSEN_TEXTS_(1)"));
}

TEST(CheckSignatureTest, SignatureTextIsCutToFortyAndItsLastPlaceIsTheMarker) {
    TCheckSignature header;
    header.Fill(1, std::string(50, 'x'));
    EXPECT_EQ(header.list_signature(), std::string(40, 'x'));
    EXPECT_FALSE(header.HasDocumentBaseBlock());
    header.Setframing_marker(kDocumentBaseFramingMarker);
    EXPECT_EQ(header.list_signature(), std::string(39, 'x') + "\t");
}

TEST(CheckSignatureTest, ShortInputIsAFailure) {
    // 56 bytes is one short of a whole header. The failed read still uses up what there was.
    for (size_t length : {0u, 1u, 4u, 56u}) {
        TQBMemoryStream stream(std::string(length, '\x01'));
        TCheckSignature header;
        EXPECT_FALSE(header.ReadFromStream(stream)) << length;
        EXPECT_EQ(stream.Position(), static_cast<int64_t>(length));
    }
}

TEST(CheckSignatureTest, MatchesRefusesForeignHeaders) {
    TCheckSignature good;
    good.Fill(4, "NAME");
    ASSERT_TRUE(good.Matches(4, "NAME"));
    EXPECT_FALSE(good.Matches(1, "NAME")) << "another tool's header";
    EXPECT_FALSE(good.Matches(4, "NAMES"));
    EXPECT_FALSE(good.Matches(4, "NAM"));

    TCheckSignature wrong_size = good;
    wrong_size.Setheader_size(56);
    EXPECT_FALSE(wrong_size.Matches(4, "NAME"));

    // The text returned for such a length is passed straight back in, so the refusal must come
    // from the length byte itself and not from differing text.
    TCheckSignature long_length = good;
    long_length.Set<uint8_t>(16, 200); // a length byte past the 40 places
    EXPECT_FALSE(long_length.Matches(4, long_length.list_signature()));

    TCheckSignature no_tool;
    EXPECT_FALSE(no_tool.IsOfTool(0)) << "a zero-filled header is nobody's";
}

TEST(CheckSignatureTest, EveryToolHasItsOwnSignature) {
    std::set<int32_t> seen;
    for (TToolType tool = 0; tool <= kLastToolNumber; ++tool) {
        EXPECT_NE(CurrentSignature(tool), 0);
        seen.insert(CurrentSignature(tool));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kLastToolNumber + 1));
    EXPECT_EQ(CurrentSignature(-1), 0);
    EXPECT_EQ(CurrentSignature(kLastToolNumber + 1), 0);
}

} // namespace
} // namespace phrasel
