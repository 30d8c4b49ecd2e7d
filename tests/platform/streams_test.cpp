/*
 * Checks the binary stream classes from the lowest level up: numbers and their exact bytes, then
 * positions and counts, then strings built on them, and last the same pieces in real files. Most
 * tests write to a stream, seek back to 0 and read in the order of writing, since the reader has
 * to know what comes next. Memory streams serve for layout and for damaged input. File streams add
 * what a read buffer can get wrong: stale bytes after a write, or a file that changes while it is
 * open.
 */
#include "platform/stream_pieces.h"
#include "platform/streams.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that bytes above 0x7F do not become negative indexes where
    // char is signed. For 0xAB, the shift gives 10 ('A') and the mask 11 ('B').
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---- Numbers -----------------------------------------------------------------------------------

TEST(QBStreamTest, NumbersAreWrittenLittleEndianAndReadBack) {
    TQBMemoryStream s;
    s.WriteInt8(-2);
    s.WriteUInt8(0xAB);
    s.WriteInt16(-2);
    s.WriteUInt16(0x1234);
    s.WriteInt32(-2);
    s.WriteUInt32(0xDEADBEEF);
    // Nearly all the bytes differ, so a wrong byte order shows. In two's complement the value is
    // FEFDFCFBFAF9F8F8, which is stored from the low end as F8 F8 F9 FA FB FC FD FE.
    s.WriteInt64(-0x0102030405060708LL);
    s.WriteSingle(1.5f);
    s.WriteDouble(-0.25);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    EXPECT_EQ(Hex(s.Bytes()), "FE AB FE FF 34 12 FE FF FF FF EF BE AD DE F8 F8 F9 FA FB FC FD FE "
                              "00 00 C0 3F 00 00 00 00 00 00 D0 BF 01 00");

    s.Seek(0);
    EXPECT_EQ(s.ReadInt8(), -2);
    EXPECT_EQ(s.ReadUInt8(), 0xAB);
    EXPECT_EQ(s.ReadInt16(), -2);
    EXPECT_EQ(s.ReadUInt16(), 0x1234);
    EXPECT_EQ(s.ReadInt32(), -2);
    EXPECT_EQ(s.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(s.ReadInt64(), -0x0102030405060708LL);
    EXPECT_EQ(s.ReadSingle(), 1.5f);
    EXPECT_EQ(s.ReadDouble(), -0.25);
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    // The eleven values take 36 bytes with no padding between them, so after the last one nothing
    // is left and one more read must throw.
    EXPECT_EQ(s.BytesLeft(), 0);
    EXPECT_THROW(s.ReadUInt8(), EStreamError);
}

TEST(QBStreamTest, AnyNonZeroBooleanByteIsTrue) {
    // The length is given because the literal holds a zero byte; without it the string would end
    // after two bytes.
    TQBMemoryStream s(std::string("\x02\xFF\x00", 3));
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
}

TEST(QBStreamTest, ExtendedHasTheTenByteX87Form) {
    struct TCase {
        long double value;
        const char* bytes;
    };
    // Eight mantissa bytes, low end first, with the leading 1 stored explicitly, then sign and
    // exponent biased by 16383. For example -2.5 is -1.25 * 2^1: 1.25 gives a top mantissa byte of
    // A0, and exponent 16384 (0x4000) with the sign bit gives 0xC000, written 00 C0.
    const TCase cases[] = {
        {1.0L, "00 00 00 00 00 00 00 80 FF 3F"},
        {-2.5L, "00 00 00 00 00 00 00 A0 00 C0"},
        {0.0L, "00 00 00 00 00 00 00 00 00 00"},
        {-0.0L, "00 00 00 00 00 00 00 00 00 80"},
        {std::numeric_limits<long double>::infinity(), "00 00 00 00 00 00 00 80 FF 7F"},
        {-std::numeric_limits<long double>::infinity(), "00 00 00 00 00 00 00 80 FF FF"},
        {std::numeric_limits<long double>::quiet_NaN(), "00 00 00 00 00 00 00 C0 FF 7F"},
    };
    for (const TCase& c : cases) {
        TQBMemoryStream s;
        s.WriteExtended(c.value);
        EXPECT_EQ(Hex(s.Bytes()), c.bytes) << static_cast<double>(c.value);
    }
}

TEST(QBStreamTest, ExtendedRoundTripsDoubles) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0 / 3.0,
                             3.141592653589793,
                             1e300,
                             -1e-300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // Zero and minus zero compare equal, so the sign bit is checked separately. The smallest
    // denormal, 2^-1074, is an ordinary number in the ten-byte form, with exponent field 15309, so
    // reading it back has to rebuild the double's denormal form.
    for (double v : values) {
        TQBMemoryStream s;
        s.WriteExtended(v);
        ASSERT_EQ(s.Size(), 10);
        s.Seek(0);
        const double back = s.ReadExtendedAsDouble();
        EXPECT_EQ(back, v);
        EXPECT_EQ(std::signbit(back), std::signbit(v));
        s.Seek(0);
        EXPECT_EQ(static_cast<double>(s.ReadExtended()), v);
    }
    // NaN is unequal to itself, so it cannot go through the equality checks of the loop above.
    TQBMemoryStream nan;
    nan.WriteExtended(std::numeric_limits<double>::quiet_NaN());
    nan.Seek(0);
    EXPECT_TRUE(std::isnan(nan.ReadExtendedAsDouble()));
}

TEST(QBStreamTest, ExtendedBeyondTheDoubleRangeBecomesInfinityOrZero) {
    // 2^16000 and 2^-16000: exponents far outside a double's range.
    const uint8_t big[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x7F, 0x7E};
    // The last two bytes form 0x817F: the sign bit plus exponent field 383, and 383 - 16383 =
    // -16000. The value is negative, so it must shrink to -0.0, which only the signbit check can
    // tell from 0.0.
    const uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x7F, 0x80 | 0x01};
    EXPECT_EQ(DoubleFromExtendedBytes(big), std::numeric_limits<double>::infinity());
    const double small = DoubleFromExtendedBytes(tiny);
    EXPECT_EQ(small, -0.0);
    EXPECT_TRUE(std::signbit(small));
    // An "unnormal" (integer bit clear with a non-zero exponent) is not a number.
    const uint8_t unnormal[10] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};
    EXPECT_TRUE(std::isnan(DoubleFromExtendedBytes(unnormal)));
}

#if LDBL_MANT_DIG == 64
TEST(QBStreamTest, ExtendedMatchesTheHostLongDoubleLayout) {
    // LDBL_TRUE_MIN and LDBL_MIN / 3 are denormal: exponent field 0 and the integer bit clear.
    // They take another path than normal numbers, whose integer bit is set.
    const long double values[] = {1.0L / 3.0L, -12345.678901234567890L, LDBL_MAX,
                                  LDBL_MIN,    LDBL_TRUE_MIN,           LDBL_MIN / 3.0L};
    for (long double v : values) {
        uint8_t ours[10];
        ExtendedBytesFromLongDouble(v, ours);
        uint8_t host[sizeof(long double)] = {};
        std::memcpy(host, &v, sizeof v);
        // Ten bytes are compared because the rest of a host long double is padding with no defined
        // content.
        EXPECT_EQ(std::memcmp(ours, host, 10), 0) << static_cast<double>(v);
        EXPECT_EQ(LongDoubleFromExtendedBytes(ours), v);
    }
}
#endif

// ---- Positions and counts ----------------------------------------------------------------------

TEST(QBStreamTest, SeekStaysWithinTheData) {
    TQBMemoryStream s(std::string("abcdef"));
    // From the end of six bytes, -2 lands on 4, and -4 from there lands on 0. Position 6, just
    // past the last byte, is allowed because that is where appending starts. The four refused
    // seeks that follow must leave the position at 6.
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(s.BytesLeft(), 2);
    EXPECT_EQ(s.Seek(-4, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(s.Seek(6), 6);
    EXPECT_THROW(s.Seek(7), EStreamError);
    EXPECT_THROW(s.Seek(-1), EStreamError);
    EXPECT_THROW(s.Seek(1, TSeekOrigin::soEnd), EStreamError);
    EXPECT_THROW(s.Seek(std::numeric_limits<int64_t>::min(), TSeekOrigin::soCurrent), EStreamError);
    EXPECT_EQ(s.Position(), 6);
}

TEST(QBStreamTest, CountFitsAgainstTheBytesLeft) {
    TQBMemoryStream s(std::string(10, 'x'));
    s.Seek(2);
    // Eight bytes are left after the seek, so two items of 4 fit and three (12 bytes) do not. In
    // 64 bits the largest count times 8 would wrap to -8 and look small enough.
    EXPECT_TRUE(s.CountFits(0, 4));
    EXPECT_TRUE(s.CountFits(2, 4));
    EXPECT_FALSE(s.CountFits(3, 4));
    EXPECT_FALSE(s.CountFits(-1, 1));
    EXPECT_FALSE(s.CountFits(std::numeric_limits<int64_t>::max(), 8)); // no overflow in the product
    EXPECT_THROW(s.CheckCountFits(9, 1, "things"), EStreamError);
    EXPECT_THROW(s.ReadBytes(9), EStreamError);
    // Reading all eight bytes here also shows that the refused read of nine did not move the
    // position.
    EXPECT_EQ(s.ReadBytes(8), std::string(8, 'x'));
}

TEST(QBStreamTest, WritingInsideTheDataOverwritesAndPastTheEndExtends) {
    TQBMemoryStream s(std::string("abcdef"));
    s.Seek(4);
    // Starting at 4, X and Y replace e and f while Z extends the data to seven bytes. The later
    // write of Q lies wholly inside and leaves the size alone.
    s.WriteBytes("XYZ");
    EXPECT_EQ(s.Bytes(), "abcdXYZ");
    s.Seek(1);
    s.WriteBytes("Q");
    EXPECT_EQ(s.Bytes(), "aQcdXYZ");
    EXPECT_EQ(s.TakeBytes(), "aQcdXYZ");
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

// ---- Stream pieces -----------------------------------------------------------------------------

const UnicodeString kOutsideBMP = u"a\U0001F600b\U00010348"; // surrogate pairs
// Joined from parts because a string literal cannot name a surrogate on its own. It is not valid
// UTF-16, so it comes back intact only if the units are stored as they are, without conversion.
const UnicodeString kLoneSurrogate = UnicodeString(u"x") + char16_t(0xD800) + u"y";

TEST(StreamPiecesTest, CountedStringsRoundTrip) {
    // The texts include an embedded zero, which rules out stopping at a terminator, and one of
    // 70000 units, which is more than a 16-bit count can hold.
    const UnicodeString texts[] = {u"",
                                   u"a",
                                   u"Grüße, ça va?",
                                   kOutsideBMP,
                                   kLoneSurrogate,
                                   UnicodeString(u"nul\0inside", 10),
                                   UnicodeString(70000, u'\u4E2D')};
    TQBMemoryStream s;
    for (const UnicodeString& t : texts)
        WriteAString(s, t);
    s.Seek(0);
    for (const UnicodeString& t : texts)
        EXPECT_EQ(ReadAString(s), t);
    EXPECT_EQ(s.BytesLeft(), 0);
}

TEST(StreamPiecesTest, CountedStringForm) {
    TQBMemoryStream s;
    WriteAString(s, u"A\U0001F600");
    // The count is in 16-bit units, not characters or bytes: A is one unit and the emoji is the
    // pair D83D DE00, so the count is 3 and six bytes follow it.
    EXPECT_EQ(Hex(s.Bytes()), "03 00 00 00 41 00 3D D8 00 DE");
}

TEST(StreamPiecesTest, ShortStringsOfUpTo255BytesRoundTrip) {
    const std::string texts[] = {"", "x", std::string("\xE6\xF8\xE5\x00z", 5), std::string(255, '\xC4')};
    TQBMemoryStream s;
    for (const std::string& t : texts)
        WriteShortString(s, t);
    // One length byte plus the text for each string: lengths 0, 1, 5 and 255 take 1, 2, 6 and 256
    // bytes.
    EXPECT_EQ(s.Size(), 1 + 2 + 6 + 256);
    s.Seek(0);
    for (const std::string& t : texts)
        EXPECT_EQ(ReadShortString(s), t);
}

TEST(StreamPiecesTest, ShortStringOf256BytesFailsWithoutWritingAnything) {
    TQBMemoryStream s;
    // A byte is written first so that the test can tell an untouched stream from an emptied one.
    // The length has to be checked before the length byte goes out, since 256 does not fit in it.
    s.WriteUInt8(7);
    EXPECT_THROW(WriteShortString(s, std::string(256, 'a')), EStreamError);
    EXPECT_EQ(s.Bytes(), "\x07");
    EXPECT_EQ(s.Position(), 1);
}

TEST(StreamPiecesTest, StoredTextsRoundTripInBothForms) {
    const char16_t wide_z[] = u"zero\U0001F600terminated";
    const char narrow_z[] = "8-bit \xE9t\xE9";
    TQBMemoryStream s;
    // The flag selects the form, true for wide and false for narrow. With no length given, the
    // text ends at its terminator; a null pointer is written as an empty text, so the reader gets
    // Length() 0 for it.
    WriteUnknownLengthPointer(s, wide_z, true);
    WriteUnknownLengthPointer(s, narrow_z, false);
    WriteUnknownLengthPointer(s, nullptr, true);
    WriteUnknownLengthPointer(s, nullptr, false);
    WriteKnownLengthPointer(s, UnicodeStringView(kOutsideBMP));
    WriteKnownLengthPointer(s, UnicodeStringView(u"ab\0cd", 5)); // known length keeps zeros
    WriteKnownLengthPointer(s, std::string_view("ab\0cd", 5));
    WriteKnownLengthPointer(s, UnicodeStringView());
    WriteKnownLengthPointer(s, kLoneSurrogate.data(), 2, true); // the first two characters only

    s.Seek(0);
    TStoredText t = ReadUnknownLengthPointer(s, true);
    EXPECT_TRUE(t.is_unicode);
    EXPECT_EQ(t.wide, wide_z);
    // Length() counts 16-bit units for a wide text, as char_traits does here: 4 + 2 + 10 = 16,
    // with the emoji counting as two.
    EXPECT_EQ(t.Length(), std::char_traits<char16_t>::length(wide_z));
    t = ReadUnknownLengthPointer(s, false);
    EXPECT_FALSE(t.is_unicode);
    EXPECT_EQ(t.narrow, narrow_z);
    EXPECT_EQ(ReadUnknownLengthPointer(s, true).Length(), 0u);
    EXPECT_EQ(ReadUnknownLengthPointer(s, false).Length(), 0u);
    // This reader takes the form from the stream and is given a limit instead, whereas
    // ReadUnknownLengthPointer is told which form to expect.
    EXPECT_EQ(ReadUnknownLengthPointerMaxSize(s, 100).wide, kOutsideBMP);
    EXPECT_EQ(ReadUnknownLengthPointer(s, true).wide, UnicodeString(u"ab\0cd", 5));
    t = ReadUnknownLengthPointerMaxSize(s, 5);
    EXPECT_FALSE(t.is_unicode);
    EXPECT_EQ(t.narrow, std::string("ab\0cd", 5));
    EXPECT_EQ(ReadUnknownLengthPointer(s, true).wide, u"");
    t = ReadUnknownLengthPointer(s, true);
    // The length of 2 cuts the text after the lone surrogate, so x and 0xD800 come back without
    // the y.
    EXPECT_EQ(t.wide, kLoneSurrogate.substr(0, 2));
    EXPECT_EQ(s.BytesLeft(), 0);
}

TEST(StreamPiecesTest, StoredTextForm) {
    TQBMemoryStream s;
    WriteKnownLengthPointer(s, UnicodeStringView(u"A\u00E9"));
    WriteKnownLengthPointer(s, std::string_view("A\xE9"));
    // A form byte, 02 for wide or 01 for narrow, then a four-byte count of characters, then the
    // text without a terminator. Both texts count 2, though the wide one takes four bytes and the
    // narrow one two.
    EXPECT_EQ(Hex(s.Bytes()), "02 02 00 00 00 41 00 E9 00 01 02 00 00 00 41 E9");
}

TEST(StreamPiecesTest, StoredTextOfTheWrongFormOrTooLongFails) {
    TQBMemoryStream s;
    WriteKnownLengthPointer(s, std::string_view("abc"));
    s.Seek(0);
    EXPECT_THROW(ReadUnknownLengthPointer(s, true), EStreamError);
    s.Seek(0);
    // The limit is inclusive: three characters are refused with a limit of 2 and accepted with 3.
    // Each attempt seeks to 0 first, so it does not depend on where the failed one stopped.
    EXPECT_THROW(ReadUnknownLengthPointerMaxSize(s, 2), EStreamError);
    s.Seek(0);
    EXPECT_EQ(ReadUnknownLengthPointerMaxSize(s, 3).narrow, "abc");

    // The count is zero, so a length limit or missing text cannot be the cause: the form byte 3
    // alone must make the read fail.
    TQBMemoryStream bad(std::string("\x03\x00\x00\x00\x00", 5)); // no such form
    EXPECT_THROW(ReadUnknownLengthPointerMaxSize(bad, 10), EStreamError);
}

// Writes one of every piece and reads them back; every cut of the bytes must fail cleanly.
void WriteAllPieces(TQBStream& s) {
    WriteAString(s, kOutsideBMP);
    WriteAString(s, u"");
    WriteShortString(s, "short");
    WriteShortString(s, "");
    WriteKnownLengthPointer(s, UnicodeStringView(u"wide"));
    WriteKnownLengthPointer(s, std::string_view("narrow"));
    s.WriteInt32(42);
    s.WriteExtended(2.5L);
    s.WriteBoolean(true);
}

// Has to mirror WriteAllPieces call for call, because the bytes do not say which kind of piece
// comes next. A piece added to one must be added at the same place in the other.
void ReadAllPieces(TQBStream& s) {
    EXPECT_EQ(ReadAString(s), kOutsideBMP);
    EXPECT_EQ(ReadAString(s), u"");
    EXPECT_EQ(ReadShortString(s), "short");
    EXPECT_EQ(ReadShortString(s), "");
    EXPECT_EQ(ReadUnknownLengthPointer(s, true).wide, u"wide");
    EXPECT_EQ(ReadUnknownLengthPointer(s, false).narrow, "narrow");
    EXPECT_EQ(s.ReadInt32(), 42);
    EXPECT_EQ(s.ReadExtendedAsDouble(), 2.5);
    EXPECT_TRUE(s.ReadBoolean());
}

TEST(StreamPiecesTest, EveryCutOfTheBytesFailsCleanly) {
    TQBMemoryStream whole;
    WriteAllPieces(whole);
    const std::string bytes = whole.Bytes();
    {
        TQBMemoryStream s(bytes);
        ReadAllPieces(s);
        EXPECT_EQ(s.BytesLeft(), 0);
    }
    // The pieces take 66 bytes and the last is the one-byte boolean. Even the longest cut, 65
    // bytes, therefore lacks something: all the pieces before the boolean read correctly, then
    // ReadBoolean throws.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TQBMemoryStream s(bytes.substr(0, cut));
        EXPECT_THROW(ReadAllPieces(s), EStreamError) << "cut at " << cut;
    }
}

// The count check names the corrupt count; a reader that allocated first would fail later with an
// "unexpected end" (after trying to allocate gigabytes).
void ExpectCorruptCount(const std::function<void()>& read) {
    // The message is checked as well as the type, since running out of data also throws
    // EStreamError. An exception of another type is not caught here and fails the calling test.
    try {
        read();
        ADD_FAILURE() << "a corrupt count was accepted";
    } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("corrupt count"), std::string::npos) << e.what();
    }
}

TEST(StreamPiecesTest, HugeOrNegativeCountsFailBeforeAllocating) {
    // Read as a little-endian int32, the first is 2147483647 and the second is -2. Only six bytes
    // follow, so neither count can be met.
    const std::string big = std::string("\xFF\xFF\xFF\x7F", 4) + "abcdef";
    const std::string negative = std::string("\xFE\xFF\xFF\xFF", 4) + "abcdef";
    for (const std::string& count : {big, negative}) {
        TQBMemoryStream a(count);
        ExpectCorruptCount([&] { ReadAString(a); });
        // The leading byte is the form, 02 here and 01 below, so that the reader gets past it to
        // the count. The largest int32 is passed as the limit so that the count check, not the
        // limit, has to refuse the text.
        TQBMemoryStream w(std::string("\x02", 1) + count);
        ExpectCorruptCount([&] { ReadUnknownLengthPointerMaxSize(w, std::numeric_limits<int32_t>::max()); });
        TQBMemoryStream n(std::string("\x01", 1) + count);
        ExpectCorruptCount([&] { ReadUnknownLengthPointer(n, false); });
    }
    TQBMemoryStream r(std::string("abc"));
    ExpectCorruptCount([&] { r.ReadBytes(std::numeric_limits<int64_t>::max()); });
}

// ---- File streams ------------------------------------------------------------------------------

class FileStreamTest : public ::testing::Test {
protected:
    UnicodeString NameOf(const char16_t* leaf) const {
        const std::string folder = fFolder.string();
        // Each byte of the folder's path becomes one char16_t, which gives the right name as long
        // as that path is ASCII. The leaf is already UTF-16 and may hold other letters.
        return UnicodeString(folder.begin(), folder.end()) + u"/" + leaf;
    }

    // Must stay above fFolder: members are initialised in the order they are declared, and fFolder
    // takes its path from this one.
    testing_support::TTempFolder fTemp{"phrasel-stream"};
    const std::filesystem::path fFolder = fTemp.Path();
};

TEST_F(FileStreamTest, WrittenFileReadsBack) {
    const UnicodeString name = NameOf(u"pieces \u00E6\u00F8\u00E5.bin");
    {
        // The inner block destroys the writing stream before the same file is opened for reading.
        TQBFileStream out(name, TQBFileMode::fmCreate);
        WriteAllPieces(out);
        EXPECT_EQ(out.Size(), out.Position());
    }
    TQBFileStream in(name, TQBFileMode::fmOpenRead);
    // The same pieces in a memory stream give the expected size, so the test need not change when
    // WriteAllPieces does.
    TQBMemoryStream expected;
    WriteAllPieces(expected);
    EXPECT_EQ(in.Size(), expected.Size());
    ReadAllPieces(in);
    EXPECT_EQ(in.BytesLeft(), 0);
    EXPECT_THROW(in.ReadUInt8(), EStreamError);
}

TEST_F(FileStreamTest, SmallReadsAcrossTheBufferAndWritesInsideAreSeen) {
    const UnicodeString name = NameOf(u"big.bin");
    const int32_t n = 50000; // 200 000 bytes: several read buffers
    {
        TQBFileStream out(name, TQBFileMode::fmCreate);
        for (int32_t i = 0; i < n; ++i)
            out.WriteInt32(i);
    }
    TQBFileStream io(name, TQBFileMode::fmOpenReadWrite);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(io.ReadInt32(), i);
    // Read near the start (now buffered), overwrite a value there, read it again.
    io.Seek(400);
    // Value i lies at byte 4 * i, so offset 400 holds 100 and offset 404 holds 101. The write at
    // 404 hits bytes that the read just before may have buffered; if the old buffer were still
    // used, 101 would come back instead of -7.
    EXPECT_EQ(io.ReadInt32(), 100);
    io.Seek(404);
    io.WriteInt32(-7);
    io.Seek(400);
    EXPECT_EQ(io.ReadInt32(), 100);
    EXPECT_EQ(io.ReadInt32(), -7);
    EXPECT_EQ(io.ReadInt32(), 102);
    // A large read straight past the buffer.
    io.Seek(0);
    std::vector<int32_t> all(n);
    io.ReadBuffer(all.data(), all.size() * 4);
    EXPECT_EQ(all[101], -7);
    EXPECT_EQ(all[n - 1], n - 1);
    // Appending at the end extends the file.
    io.Seek(0, TSeekOrigin::soEnd);
    io.WriteInt32(12345);
    // One more int32 after 50000 makes 200004 bytes, so Size() has to follow the write rather than
    // keep the size found at opening.
    EXPECT_EQ(io.Size(), 4 * (n + 1));
    io.Seek(-4, TSeekOrigin::soEnd);
    EXPECT_EQ(io.ReadInt32(), 12345);
}

TEST_F(FileStreamTest, ReadsOfTheRestFollowTheFileAsItGrowsOrIsCutWhileOpen) {
    // Reads of small files that take all that is left (straight into the caller's memory), and
    // reads past the size the file had when it was opened, see what the file holds at the time.
    const UnicodeString name = NameOf(u"changing.bin");
    const std::filesystem::path path = fFolder / "changing.bin";
    // Both helpers change the file through a stream of their own, which is closed on return. The
    // bytes are in the file before the next read, and the open TQBFileStream is not told about
    // them.
    auto rewrite = [&](const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    auto append = [&](const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << bytes;
    };
    std::string first(1000, 'a');
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<char>('a' + i % 26);
    rewrite(first);
    TQBFileStream in(name, TQBFileMode::fmOpenRead);
    std::string got(4000, '?');
    // The whole file, then nothing more.
    EXPECT_EQ(in.Read(got.data(), 1000), 1000u);
    EXPECT_EQ(got.substr(0, 1000), first);
    EXPECT_EQ(in.Read(got.data(), 10), 0u);
    // More than the file holds: what there is.
    in.Seek(990);
    EXPECT_EQ(in.Read(got.data(), 100), 10u);
    EXPECT_EQ(got.substr(0, 10), first.substr(990));
    // Grown after it was opened: the new bytes are read too.
    append("XYZ");
    in.Seek(995);
    // Five old bytes from 995 and the three appended ones make 8. A size remembered from opening
    // would stop the read at 5.
    EXPECT_EQ(in.Read(got.data(), 100), 8u);
    EXPECT_EQ(got.substr(0, 8), first.substr(995) + "XYZ");
    // Cut short after it was opened: a read of the rest is short, and says so by its count.
    rewrite(first.substr(0, 400));
    in.Seek(0);
    EXPECT_EQ(in.Read(got.data(), 1000), 400u);
    EXPECT_EQ(got.substr(0, 400), first.substr(0, 400));
    in.Seek(300);
    // The file now ends at 400, so 100 of the 700 bytes asked for remain.
    EXPECT_EQ(in.Read(got.data(), 700), 100u);
    EXPECT_EQ(got.substr(0, 100), first.substr(300, 100));
    // A small read inside the file, then one of the rest: each at its own place.
    rewrite(first);
    in.Seek(10);
    EXPECT_EQ(in.Read(got.data(), 5), 5u);
    EXPECT_EQ(got.substr(0, 5), first.substr(10, 5));
    // The small read ends at 15, and 985 bytes are left of 1000. If a buffer was filled beyond
    // those five bytes, the file's own position is further on, and the read must still start at
    // 15.
    EXPECT_EQ(in.Read(got.data(), 985), 985u);
    EXPECT_EQ(got.substr(0, 985), first.substr(15));
}

TEST_F(FileStreamTest, DirectReadsTakeTheFileAsItIsAtThePositionWhateverTheBufferHolds) {
    // A direct read takes the bytes at the position from the file, never from the read buffer, and
    // moves the position on; buffered reads after it go on from there.
    const UnicodeString name = NameOf(u"direct.bin");
    const std::filesystem::path path = fFolder / "direct.bin";
    auto rewrite = [&](const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    std::string first(200'000, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern, so that data taken
    // from a wrong block does not match.
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<char>(i * 7 + i / 251);
    rewrite(first);
    TQBFileStream in(name, TQBFileMode::fmOpenRead);
    std::string got(first.size() + 100, '?');
    struct TCase {
        int64_t at;
        size_t count;
        size_t expected;
    };
    // The expected count is the smaller of the count asked for and the bytes left: at 199990 that
    // is 10, and at the end it is 0. The last case starts one byte before a multiple of 65536 and
    // ends on another, 196608.
    const TCase cases[] = {{0, 1, 1},
                           {3, 64, 64},
                           {0, 200'000, 200'000},
                           {65'536, 100'000, 100'000},
                           {199'990, 100, 10},
                           {200'000, 100, 0},
                           {17, 0, 0},
                           {131'071, 65'537, 65'537}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " + " + std::to_string(c.count));
        in.Seek(c.at);
        ASSERT_EQ(in.ReadDirect(got.data(), c.count), c.expected);
        EXPECT_EQ(got.substr(0, c.expected), first.substr(static_cast<size_t>(c.at), c.expected));
        EXPECT_EQ(in.Position(), c.at + static_cast<int64_t>(c.expected));
    }
    // A buffered read fills the read buffer; after the file changed, a direct read at the same
    // place sees the new bytes, and a buffered read after a direct one starts where it ended.
    in.Seek(1000);
    // ReadInt32 decodes little-endian while memcpy keeps the host's order, so the two agree on a
    // little-endian host.
    EXPECT_EQ(in.ReadInt32(), [&] {
        int32_t v;
        std::memcpy(&v, first.data() + 1000, 4);
        return v;
    }());
    std::string second = first;
    // Inverting the bits changes every byte, so no stale byte from the first content can pass for
    // a new one.
    for (char& b : second)
        b = static_cast<char>(~b);
    rewrite(second);
    in.Seek(1000);
    ASSERT_EQ(in.ReadDirect(got.data(), 500), 500u);
    EXPECT_EQ(got.substr(0, 500), second.substr(1000, 500));
    EXPECT_EQ(in.Position(), 1500);
    in.Seek(70'000);
    ASSERT_EQ(in.ReadDirect(got.data(), 30), 30u);
    EXPECT_EQ(got.substr(0, 30), second.substr(70'000, 30));
    // The direct read of 30 bytes ended at 70030, and the buffered read has to go on from there,
    // not from where the buffer was last filled.
    in.ReadBuffer(got.data(), 10);
    EXPECT_EQ(got.substr(0, 10), second.substr(70'030, 10));
    // Cut short while open: a direct read says so by its count.
    rewrite(second.substr(0, 5000));
    in.Seek(4000);
    EXPECT_EQ(in.ReadDirect(got.data(), 2000), 1000u);
    EXPECT_EQ(got.substr(0, 1000), second.substr(4000, 1000));
}

TEST_F(FileStreamTest, CreateEmptiesAnExistingFile) {
    const UnicodeString name = NameOf(u"again.bin");
    {
        TQBFileStream out(name, TQBFileMode::fmCreate);
        out.WriteBytes("a long first content");
    }
    {
        TQBFileStream out(name, TQBFileMode::fmCreate);
        out.WriteBytes("new");
    }
    TQBFileStream in(name, TQBFileMode::fmOpenRead);
    // The first content is 20 bytes long. If opening with fmCreate kept it, the size would still
    // be 20, with old text after "new".
    EXPECT_EQ(in.Size(), 3);
    EXPECT_EQ(in.ReadBytes(3), "new");
}

TEST_F(FileStreamTest, TruncatedFileFailsCleanlyAtEveryCut) {
    TQBMemoryStream whole;
    WriteAllPieces(whole);
    const std::string bytes = whole.Bytes();
    const UnicodeString name = NameOf(u"cut.bin");
    // A step of 3 keeps the number of files down: 22 cuts, from 0 to 63 of the 66 bytes. The
    // memory test above covers every cut.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        {
            TQBFileStream out(name, TQBFileMode::fmCreate);
            out.WriteBytes(std::string_view(bytes).substr(0, cut));
        }
        TQBFileStream in(name, TQBFileMode::fmOpenRead);
        EXPECT_THROW(ReadAllPieces(in), EStreamError) << "cut at " << cut;
    }
}

TEST_F(FileStreamTest, OpeningFailuresNameTheFile) {
    const UnicodeString missing = NameOf(u"missing.bin");
    try {
        TQBFileStream in(missing, TQBFileMode::fmOpenRead);
        // Reached only if the constructor did not throw; FAIL also ends the test at once.
        FAIL() << "a missing file opened";
    } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos) << e.what();
    }
    // Opening for reading and writing does not create a missing file, and fmCreate below creates
    // the file but not the folders leading to it.
    EXPECT_THROW(TQBFileStream(missing, TQBFileMode::fmOpenReadWrite), EStreamError);
    EXPECT_THROW(TQBFileStream(NameOf(u""), TQBFileMode::fmOpenRead), EStreamError); // the folder
    EXPECT_THROW(TQBFileStream(NameOf(u"no/such/folder.bin"), TQBFileMode::fmCreate), EStreamError);
}

TEST_F(FileStreamTest, WritingToAReadOnlyStreamFails) {
    const UnicodeString name = NameOf(u"ro.bin");
    {
        TQBFileStream out(name, TQBFileMode::fmCreate);
        out.WriteBytes("abc");
    }
    TQBFileStream in(name, TQBFileMode::fmOpenRead);
    EXPECT_THROW(in.WriteBytes("x"), EStreamError);
    // After the refused write the stream must still be usable and the file's three bytes
    // unchanged.
    in.Seek(0);
    EXPECT_EQ(in.ReadBytes(3), "abc");
}

} // namespace
} // namespace phrasel
