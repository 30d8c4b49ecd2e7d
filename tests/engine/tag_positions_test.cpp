/*
 * Pins down how a tag position list is stored and how it and the merged sort-and-tag list behave
 * at their edges. A saved list is a 64-byte header followed by 16 bytes per record, and the sign
 * of the count given to the reader tells whether that header is present. The tests build records
 * with small helpers, pass them through memory streams or streams of limited room, and compare
 * whole records afterwards. Two rules recur: a failed read leaves the list as it was, and an index
 * outside a list neither changes nor adds anything.
 */
#include "engine/tag_positions.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/short_stream.h"

namespace phrasel {
namespace {

using testing_support::TFullDiskStream;

// Argument order is length, position, number, then the two colours, which stay 0 unless a test is
// about colours.
TTagPositionRec Tag(int16_t length, int16_t position, int16_t number, int32_t fore = 0, int32_t back = 0) {
    TTagPositionRec rec;
    rec.Setused_length(length);
    rec.Settag_position(position);
    rec.Settag_number(number);
    rec.Settag_colours({fore, back});
    return rec;
}

// Joins the records without a header, which is exactly the layout a positive count expects.
std::string RawOf(const std::vector<TTagPositionRec>& recs) {
    std::string bytes;
    for (const TTagPositionRec& r : recs)
        bytes.append(reinterpret_cast<const char*>(r.Bytes()), r.Size());
    return bytes;
}

TEST(TagPositionsList, EmptyListStillWritesItsHeaderWithVersionOne) {
    TTagPositionsList list;
    TQBMemoryStream stream;
    ASSERT_TRUE(list.SaveToStream(stream));
    ASSERT_EQ(stream.Size(), 64);
    const std::string bytes = stream.Bytes();
    // The version sits in the first four bytes, low byte first. The explicit length 4 is needed
    // because the literal contains zero bytes that would otherwise end it.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(4), std::string(60, '\0'));
    // A fresh list has version 0, so saving also stamps the list in memory, not just the stream.
    EXPECT_EQ(list.extrainfo.version(), 1);
}

TEST(TagPositionsList, NegativeCountReadsHeaderThenRecords) {
    TTagPositionsList written;
    written.extrainfo.Setcentre_sw_position(12);
    written.extrainfo.Setsearch_word_started_with_Tag(true);
    written.extrainfo.Bytes()[40] = 0x5A; // an unknown byte rides along
    const std::vector<TTagPositionRec> recs = {Tag(3, 0, 1, 0xFF, 0x00FF00), Tag(5, 12, 1024, 7, 8),
                                               Tag(0, 30, 2)};
    for (const auto& r : recs)
        written.Add(r);
    TQBMemoryStream stream;
    ASSERT_TRUE(written.SaveToStream(stream));
    ASSERT_EQ(stream.Size(), 64 + 3 * 16);
    stream.WriteInt32(0x11223344); // what follows the list in a line must stay unread

    // The stream holds 64 + 48 + 4 = 116 bytes and its position is at the end after writing; the
    // read has to start at 0 and stop at 112.
    stream.Seek(0);
    TTagPositionsList read;
    ASSERT_TRUE(read.ReadFromStream(-3, stream));
    EXPECT_EQ(stream.Position(), 64 + 3 * 16);
    EXPECT_EQ(read.Records(), recs);
    EXPECT_EQ(read.extrainfo, written.extrainfo);
    EXPECT_TRUE(read.extrainfo.search_word_started_with_Tag());
}

TEST(TagPositionsList, PositiveCountIsTheOldFormWithoutHeader) {
    struct Case {
        int16_t second_position;
        bool starts_with_tag;
    };
    // The old form stores no header, so the flag is worked out from the records: with the centre
    // at 9, a tag at 9 sets it and a tag at 10 does not.
    for (const Case c : {Case{9, true}, Case{10, false}}) {
        SCOPED_TRACE(c.second_position);
        const std::vector<TTagPositionRec> recs = {Tag(2, 1, 1), Tag(4, c.second_position, 2), Tag(1, 20, 3)};
        TQBMemoryStream stream(RawOf(recs));
        TTagPositionsList list;
        list.extrainfo.Setcentre_sw_position(9); // the line's reader sets the node's place first
        ASSERT_TRUE(list.ReadFromStream(3, stream));
        EXPECT_EQ(stream.BytesLeft(), 0);
        EXPECT_EQ(list.Records(), recs);
        EXPECT_EQ(list.extrainfo.version(), 0);
        EXPECT_EQ(list.extrainfo.search_word_started_with_Tag(), c.starts_with_tag);
    }
}

TEST(TagPositionsList, ShortOrLyingCountFailsAndChangesNothing) {
    TTagPositionsList source;
    for (int16_t i = 0; i < 3; ++i)
        source.Add(Tag(1, i, 1));
    TQBMemoryStream full;
    ASSERT_TRUE(source.SaveToStream(full));
    const std::string bytes = full.Bytes();

    struct Case {
        const char* what;
        int32_t n;
        std::string bytes;
    };
    // The full form is 64 + 3 * 16 = 112 bytes, so the cuts leave 111 bytes, part of a header, and
    // 47 of the 48 record bytes. The two extreme counts guard the size arithmetic: INT32_MAX * 16
    // does not fit in 32 bits, and INT32_MIN has no positive counterpart there.
    const Case cases[] = {
        {"one record short", -3, bytes.substr(0, bytes.size() - 1)},
        {"header cut", -1, bytes.substr(0, 40)},
        {"old form cut", 3, bytes.substr(64, 47)},
        {"huge count", INT32_MAX, bytes},
        {"most negative count", INT32_MIN, bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTagPositionsList list;
        // Recognisable old contents, so that a partly applied read would show up in the checks
        // below.
        list.Add(Tag(9, 9, 9));
        list.extrainfo.Setcentre_sw_position(77);
        TQBMemoryStream stream(c.bytes);
        EXPECT_FALSE(list.ReadFromStream(c.n, stream));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetTagPositionRec(0), Tag(9, 9, 9));
        EXPECT_EQ(list.extrainfo.centre_sw_position(), 77);
        EXPECT_EQ(list.extrainfo.version(), 0);
    }
}

TEST(TagPositionsList, WriteToAFullDiskReportsFailure) {
    TTagPositionsList list;
    list.Add(Tag(1, 2, 3));
    // Room 0 and 63 run out within the header; 79 takes the header but leaves the single record
    // one byte short. Exactly 80 is enough.
    for (size_t room : {size_t{0}, size_t{63}, size_t{64 + 15}}) {
        SCOPED_TRACE(room);
        TFullDiskStream stream(room);
        EXPECT_FALSE(list.SaveToStream(stream));
    }
    TFullDiskStream enough(64 + 16);
    EXPECT_TRUE(list.SaveToStream(enough));
}

TEST(TagPositionsList, RecordAccessOutsideTheList) {
    TTagPositionsList list;
    list.Add(Tag(4, 6, 2, 1, 2));
    // Index 1 equals the count, the nearest miss above the end.
    for (int32_t index : {-1, 1, 100}) {
        const TTagPositionRec none = list.GetTagPositionRec(index);
        // The number is -1 rather than 0, so a missing record differs from a zero-filled one.
        EXPECT_EQ(none.tag_number(), -1);
        EXPECT_EQ(none.used_length(), 0);
        EXPECT_EQ(none.tag_position(), 0);
        EXPECT_EQ(none.tag_colours(), (TForeBackColoursArray{0, 0}));
        list.SetToZeroLength(index);
        list.PutTagPositionRec(index, Tag(1, 1, 1));
    }
    EXPECT_EQ(list.GetTagPositionRec(0), Tag(4, 6, 2, 1, 2));
    // Zeroing the length keeps the record in place with its position, number and colours.
    list.SetToZeroLength(0);
    EXPECT_EQ(list.GetTagPositionRec(0), Tag(0, 6, 2, 1, 2));

    list.extrainfo.Setcentre_sw_position(5);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clearing resets the header fields along with the records, so the centre position 5 is gone.
    EXPECT_EQ(list.extrainfo, TTagPositionsExtraRec());
}

TEST(TagPositionsList, ChangeColoursToTakesOnlyTagsOfTheArray) {
    std::vector<TextTagRec> tags(2);
    tags[0].FromSwapFile.Setforeground_colour(0x111111);
    tags[0].FromSwapFile.Setbackground_colour(0x222222);
    tags[1].FromSwapFile.Setforeground_colour(0x333333);
    tags[1].FromSwapFile.Setbackground_colour(0x444444);

    TTagPositionsList list;
    list.Add(Tag(3, 0, 1, 5, 6));
    list.Add(Tag(3, 4, 2, 5, 6));
    list.Add(Tag(3, 8, kTagNumberNotATagFileTag, 5, 6));
    list.Add(Tag(3, 12, 0, 5, 6));
    list.Add(Tag(3, 16, 3, 5, 6));
    // Tag numbers count from 1, so number 1 takes tags[0] and 2 takes tags[1]. Number 0, number 3
    // and the special constant have no element here and keep colours 5 and 6.
    list.ChangeColoursTo(tags);

    EXPECT_EQ(list.GetTagPositionRec(0), Tag(3, 0, 1, 0x111111, 0x222222));
    EXPECT_EQ(list.GetTagPositionRec(1), Tag(3, 4, 2, 0x333333, 0x444444));
    EXPECT_EQ(list.GetTagPositionRec(2), Tag(3, 8, kTagNumberNotATagFileTag, 5, 6));
    EXPECT_EQ(list.GetTagPositionRec(3), Tag(3, 12, 0, 5, 6));
    EXPECT_EQ(list.GetTagPositionRec(4), Tag(3, 16, 3, 5, 6));

    std::vector<TStoredTagRec> saved(1);
    saved[0].Setforeground_colour(0xABCDEF);
    saved[0].Setbackground_colour(0x123456);
    // With one element, number 2 is now out of range and keeps the colours from the previous call.
    list.ChangeColoursTo(std::span<const TStoredTagRec>(saved));
    EXPECT_EQ(list.GetTagPositionRec(0), Tag(3, 0, 1, 0xABCDEF, 0x123456));
    EXPECT_EQ(list.GetTagPositionRec(1), Tag(3, 4, 2, 0x333333, 0x444444));
}

TSortAndTagMergedRec Merged(uint8_t span, bool is_tag, int32_t position) {
    TSortAndTagMergedRec rec;
    rec.span_lugar = span;
    rec.isATag = is_tag;
    rec.string_position = position;
    return rec;
}

// Span 50 is the centre. The search passes over span 49 and the tag at index 1, then returns the
// first match, 2, although index 3 would fit too.
TEST(SortAndTagMergedList, IndexOfNonTagCentreSpanSkipsTheTagAtTheNode) {
    TSortAndTagMergedList list;
    EXPECT_EQ(list.IndexOfNonTagCentreSpan(), -1);
    list.Add(Merged(49, false, 1));
    list.Add(Merged(50, true, 5));
    EXPECT_EQ(list.IndexOfNonTagCentreSpan(), -1);
    list.Add(Merged(50, false, 9));
    list.Add(Merged(50, false, 12));
    EXPECT_EQ(list.IndexOfNonTagCentreSpan(), 2);
}

TEST(SortAndTagMergedList, SortEmOrdersByStringPosition) {
    TSortAndTagMergedList list;
    // The repeated 1 checks that equal positions are both kept.
    for (int32_t p : {30, 1, 17, 5, 1})
        list.Add(Merged(50, false, p));
    list.SortEm();
    std::vector<int32_t> positions;
    for (const auto& r : list.Records())
        positions.push_back(r.string_position);
    EXPECT_EQ(positions, (std::vector<int32_t>{1, 1, 5, 17, 30}));
}

TEST(SortAndTagMergedList, AccessOutsideTheListDoesNothing) {
    TSortAndTagMergedList list;
    list.Add(Merged(50, false, 3));
    for (int32_t index : {-1, 1}) {
        EXPECT_EQ(list.GetMergedRec(index), TSortAndTagMergedRec());
        // Putting at index 1, just past the end, must not append; the count check after the loop
        // relies on that.
        list.PutMergedRec(index, Merged(1, true, 99));
        list.SetStringPosition(index, 42);
        list.SetWordsLength(index, 42);
    }
    ASSERT_EQ(list.Count(), 1);
    list.SetStringPosition(0, 8);
    list.SetWordsLength(0, 4);
    TSortAndTagMergedRec expected = Merged(50, false, 8);
    expected.words_length = 4;
    EXPECT_EQ(list.GetMergedRec(0), expected);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace phrasel
