// Tests of the corpus index files: golden bytes of a tiny index, the header check, reads clamped
// to the record count, the end-of-text marker, and headings rewritten in place.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/check_signature.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/index_test_support.h"
#include "wordlists/index_files.h"

namespace phrasel {
namespace {

using testing_support::BuildIndex;
using testing_support::FileBytes;
using testing_support::TTempFolder;

// Lays the values out as 32-bit integers, low byte first, whatever the byte order of the machine.
// The values come in as 64-bit so that -1 and 0x80000000 can stand in one list without a narrowing
// error; the cast then wraps them, -1 to FF FF FF FF and 0x80000000 to 00 00 00 80.
std::string Int32s(std::initializer_list<int64_t> values) {
    std::string out;
    for (int64_t v : values) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    return out;
}

// The 61 bytes that open a token file and a type file alike: 57 bytes of signature, then the
// record count.
std::string Header(int32_t n) {
    TCheckSignature check;
    check.Fill(0, list_signature32(kCorpusIndexListType), 0, -1);
    return std::string(reinterpret_cast<const char*>(check.Bytes()), kCheckSignatureSize) + Int32s({n});
}

TEST(IndexFiles, TinyIndexHasTheGoldenBytes) {
    TTempFolder folder;
    // "a b a." in one text: types a = 0, b = 1; token 0 links to token 2; the last token carries the
    // text-end marker alone though it also ends a sentence.
    BuildIndex(folder.Path() / "tiny.idx", {{{u"a"}, {u"b"}, {u"a", 2}}});
    const std::string tokens = FileBytes(folder.Path() / "tiny.tokens");
    // A token record is four integers: the type number with its marker bits, the place of the next
    // token of that type or -1, the text's number, and the byte position. The "b" at byte 2 has no
    // successor, hence {1, -1, 1, 2}.
    const std::string expected_tokens =
        Header(3) + Int32s({0, 2, 1, 0}) + Int32s({1, -1, 1, 2}) + Int32s({0x80000000, -1, 1, 4});
    // An exact size, so nothing may follow the settings block. It has to stop the test on failure
    // because the checks below index into that block.
    ASSERT_EQ(tokens.size(), expected_tokens.size() + kIndexSettingsSize);
    EXPECT_EQ(tokens.substr(0, expected_tokens.size()), expected_tokens);
    // The settings block: head -(B + 1) with B = 0, the mutual-information version 7.
    EXPECT_EQ(tokens.substr(expected_tokens.size(), 4), Int32s({-1}));
    EXPECT_EQ(static_cast<uint8_t>(tokens[expected_tokens.size() + 3032]), 7);

    const std::string types = FileBytes(folder.Path() / "tiny.types");
    // The length is passed because the literal holds zero bytes: one UTF-16 unit and a two-byte
    // terminator. With six integers before it the record takes 24 + 4 = 28 bytes.
    const std::string a = Int32s({0, 2, 0, 3, 1, 2}) + std::string("a\0\0\0", 4);
    const std::string b = Int32s({1, 1, 1, 2, 1, 1}) + std::string("b\0\0\0", 4);
    // The offset table holds positions counted from the start of the file. Two entries end at 61 +
    // 2 * 4 = 69, where the first record starts; the second starts 28 bytes later, at 97.
    const std::string expected_types = Header(2) + Int32s({69, 69 + 28}) + a + b;
    ASSERT_GT(types.size(), expected_types.size());
    EXPECT_EQ(types.substr(0, expected_types.size()), expected_types);
}

// ReadNEntries tells a refused header (-1) from a good one without records (0), so a caller has to
// look for a negative count before using it.
TEST(IndexFiles, HeaderOfAnotherToolOrAnotherListIsRefused) {
    TTokenFileStream ours(std::make_unique<TQBMemoryStream>(), 0);
    ASSERT_TRUE(ours.WriteNEntries(0));
    const std::string good = static_cast<TQBMemoryStream&>(ours.Stream()).Bytes();
    struct Case {
        const char* what;
        std::string bytes;
        int32_t n;
    };
    std::string other_tool = good;
    const int32_t other = CurrentSignature(2);
    std::memcpy(other_tool.data(), &other, 4);
    std::string other_list = good;
    other_list[20] ^= 0x01;
    // The count is stored low byte first right behind the 57 signature bytes, so setting byte 57
    // turns 0 into 1.
    std::string too_many = good;
    too_many[57] = 1; // one record announced, none there
    const Case cases[] = {{"our own header", good, 0},
                          {"another tool's signature", other_tool, -1},
                          {"another list's signature text", other_list, -1},
                          {"a count the file can't hold", too_many, -1},
                          {"a cut header", good.substr(0, 40), -1},
                          {"nothing", "", -1}};
    for (const Case& c : cases) {
        TTokenFileStream s(std::make_unique<TQBMemoryStream>(c.bytes), 0);
        EXPECT_EQ(s.ReadNEntries(), c.n) << c.what;
    }
}

TEST(IndexFiles, ReadsStopAtTheRecordCountAndNeverReturnSettingsBytes) {
    TTokenFileStream s(std::make_unique<TQBMemoryStream>(), 0);
    ASSERT_TRUE(s.WriteNEntries(0));
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(s.WriteAtEnd({static_cast<uint32_t>(i), -1, 1, i}));
    // The header was written with a count of 0. It must have been brought up to 5 by the time this
    // returns, or the second stream below would not read 5.
    ASSERT_TRUE(s.Saved());
    // What follows the records looks like records.
    s.Stream().Seek(0, TSeekOrigin::soEnd);
    // A reader that went by the file's size instead of its count would take these bytes for a
    // token of type 0x07070707.
    s.Stream().WriteBytes(std::string(kIndexSettingsSize, '\x07'));
    TTokenFileStream r(std::make_unique<TQBMemoryStream>(static_cast<TQBMemoryStream&>(s.Stream()).Bytes()),
                       0);
    ASSERT_EQ(r.ReadNEntries(), 5);
    EXPECT_TRUE(r.ReadTextOrderRec(4));
    EXPECT_EQ(r.fTokenFileRec.file_byte_position, 4);
    // The first place past the end, one beyond it, a negative place, and one whose byte offset (16
    // bytes a record) no longer fits 32 bits.
    for (int32_t past : {5, 6, -1, INT32_MAX})
        EXPECT_FALSE(r.ReadTextOrderRec(past)) << past;
    TTokensFileRec rec;
    // The same bad place that makes ReadTextOrderRec answer false makes ReadTokenRec throw, as it
    // has no result to test.
    EXPECT_THROW(r.ReadTokenRec(5, rec), EStreamError);

    TTokensFileRecArray block;
    // Ten records are asked for from place 3 and two are left. Those two are delivered and the
    // answer is still false, so false does not mean that the block is empty.
    EXPECT_FALSE(r.ReadSeveralTextOrderRecs(3, 10, block));
    EXPECT_EQ(block[0].file_byte_position, 3);
    EXPECT_EQ(block[1].file_byte_position, 4);
    EXPECT_EQ(block[2], TTokensFileRec{}) << "bytes past the records stay 0xFF";
    EXPECT_TRUE(r.ReadSeveralTextOrderRecs(0, 5, block));
    EXPECT_FALSE(r.ReadSeveralTextOrderRecs(5, 1, block));

    // A link to a record that isn't there changes nothing.
    const std::string before = static_cast<TQBMemoryStream&>(r.Stream()).Bytes();
    r.UpdateNextKnownToken(5, 0);
    EXPECT_EQ(static_cast<TQBMemoryStream&>(r.Stream()).Bytes(), before);
}

TEST(IndexFiles, RecordsInMemoryReadAsIfWritten) {
    TTokenFileStream s(std::make_unique<TQBMemoryStream>(), 0);
    ASSERT_TRUE(s.WriteNEntries(0));
    ASSERT_TRUE(s.WriteAtEnd({7 | kSentEndBit, -1, 1, 10}));
    ASSERT_TRUE(s.WriteAtEnd({8, -1, 1, 20}));
    // Changes a record that was added earlier but not yet saved; the reads below must already show
    // the new link.
    s.UpdateNextKnownToken(0, 1);
    ASSERT_TRUE(s.MakeLastEntryEOT());
    TTokensFileRec rec;
    // The number comes back without its marker bits, while the record filled in beside it keeps
    // them.
    EXPECT_EQ(s.ReadTokenTypeNumber(0, rec), 7u);
    EXPECT_EQ(rec.next_known_token, 1);
    EXPECT_TRUE(TypeRecIsSentEnd(rec.word_type_number));
    s.ReadTokenRec(1, rec);
    EXPECT_EQ(rec.word_type_number, 8u | kTextEndBit);
    ASSERT_TRUE(s.Saved());
    TTokenFileStream r(std::make_unique<TQBMemoryStream>(static_cast<TQBMemoryStream&>(s.Stream()).Bytes()),
                       0);
    ASSERT_EQ(r.ReadNEntries(), 2);
    r.ReadTokenRec(0, rec);
    EXPECT_EQ(rec, (TTokensFileRec{7 | kSentEndBit, 1, 1, 10}));
}

TEST(IndexFiles, TypeFileRoundTripsAndRefusesAMismatchedRecord) {
    std::vector<TIndexTypeRec> types = {{0, 4, 0, 5, 1, 2, u"caf\u00e9"}, {1, 1, 1, 2, 1, 1, u""}};
    TTypeFileStream w(std::make_unique<TQBMemoryStream>(), 0, true);
    w.SetUnicode(true);
    w.Notes().Add(u"two types");
    ASSERT_TRUE(w.WriteAllData(types));
    const std::string bytes = static_cast<TQBMemoryStream&>(w.Stream()).Bytes();

    TTypeFileStream r(std::make_unique<TQBMemoryStream>(bytes), 0, false);
    r.SetUnicode(true);
    std::vector<TIndexTypeRec> read;
    ASSERT_TRUE(r.ReadAllData(read));
    EXPECT_EQ(read, types);
    EXPECT_EQ(r.Notes().Count(), 1);
    EXPECT_EQ(r.GridHeadings().Count(), w.GridHeadings().Count());
    EXPECT_EQ(r.ReadTypeRec(2), nullptr);

    // Offset-table entry 1 pointing at type 0's record.
    std::string swapped = bytes;
    // The table starts at byte 61 with four bytes an entry, so both entries now lead to the record
    // of type 0, whose own type number does not fit slot 1.
    std::memcpy(swapped.data() + 65, swapped.data() + 61, 4);
    TTypeFileStream bad(std::make_unique<TQBMemoryStream>(swapped), 0, false);
    bad.SetUnicode(true);
    UnicodeString why;
    EXPECT_FALSE(bad.ReadAllData(read, &why));
    EXPECT_FALSE(why.empty());
    // A word without its terminator.
    TTypeFileStream cut(std::make_unique<TQBMemoryStream>(bytes.substr(0, 69 + 24 + 3)), 0, false);
    // The cut falls at byte 96: the 24 fixed bytes of the first record are whole, but only three
    // bytes of its word are left.
    cut.SetUnicode(true);
    EXPECT_FALSE(cut.ReadAllData(read));
}

TEST(IndexFiles, RewritingHeadingsAndNotesLeavesRecordsByteIdentical) {
    std::vector<TIndexTypeRec> types = {{0, 0, 0, 1, 1, 1, u"x"}, {1, 1, 1, 2, 1, 1, u"y"}};
    TTypeFileStream w(std::make_unique<TQBMemoryStream>(), 0, true);
    w.SetUnicode(true);
    ASSERT_TRUE(w.WriteAllData(types));
    const std::string before = static_cast<TQBMemoryStream&>(w.Stream()).Bytes();
    // Taken before the rewrite: the bytes below this position, with the header, the offset table
    // and the records, are those that must not change.
    const int64_t start = w.GridHeadingsStart();

    TQuillBenchStringlist notes;
    notes.Add(u"a note added later");
    auto headings = MakeDefaultGridHeaderList(kCorpusIndexListType);
    headings->SetHeadingCaption(0, u"Renamed");
    ASSERT_TRUE(w.RewriteHeadingsAndNotes(notes, *headings));
    const std::string after = static_cast<TQBMemoryStream&>(w.Stream()).Bytes();
    EXPECT_EQ(after.substr(0, static_cast<size_t>(start)), before.substr(0, static_cast<size_t>(start)));
    EXPECT_NE(after, before);

    TTypeFileStream r(std::make_unique<TQBMemoryStream>(after), 0, false);
    r.SetUnicode(true);
    std::vector<TIndexTypeRec> read;
    ASSERT_TRUE(r.ReadAllData(read));
    EXPECT_EQ(read, types);
    ASSERT_EQ(r.Notes().Count(), 1);
    EXPECT_EQ(r.GridHeadings().GetCaption(0), u"Renamed");
}

TEST(IndexFiles, EightBitWordsAreReadInTheirCodePage) {
    std::vector<TIndexTypeRec> types = {{0, 0, 0, 1, 1, 1, u"\u0161kola"}, {1, 1, 1, 2, 1, 1, u"caf\u00e9"}};
    TTypeFileStream w(std::make_unique<TQBMemoryStream>(), 0, true);
    w.SetCodePage(1250);
    ASSERT_TRUE(w.WriteAllData(types));
    const std::string bytes = static_cast<TQBMemoryStream&>(w.Stream()).Bytes();
    // The length of 6 takes in the literal's closing zero, so the search wants five one-byte
    // letters followed by a terminator.
    EXPECT_NE(bytes.find("\x9Akola", 0, 6), std::string::npos) << "the 1250 byte of the letter";
    TTypeFileStream r(std::make_unique<TQBMemoryStream>(bytes), 0, false);
    r.SetCodePage(1250);
    std::vector<TIndexTypeRec> read;
    ASSERT_TRUE(r.ReadAllData(read));
    EXPECT_EQ(read, types);
}

} // namespace
} // namespace phrasel
