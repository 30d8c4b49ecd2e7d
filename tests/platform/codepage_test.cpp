/*
 * Tests conversion between bytes and UTF-16: Windows and other code pages, UTF-8, byte-order
 * marks, guessing the encoding of unmarked files, and composing characters to NFC. Small tables
 * fix known answers, and the UTF-8 decoder and the composer are also compared with ICU on
 * generated text. The UTF-8 decoding routines (plain, checked, and with offsets) are run on the
 * same input and must agree. Offset and index arrays have one entry per output unit plus a last
 * one holding the source length. Random tests use fixed seeds, so a reported round can be
 * repeated.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/types.h"

namespace phrasel {
namespace {

// Takes ints so that values above 0x7F can be listed without a cast at each use. Zero bytes are
// kept, which a plain string literal passed as a pointer would cut short.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Code pages

TEST(CodePageTest, SingleBytePagesRoundTripEveryPrintableByte) {
    for (uint16_t cp : {437, 850, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        SCOPED_TRACE(cp);
        ASSERT_TRUE(IsKnownCodePage(cp));
        ASSERT_NE(SingleByteTable(cp), nullptr);
        int mapped = 0;
        for (int b = 0x20; b <= 0xFF; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const UnicodeString wide = ConvertedToWideString(byte, cp);
            ASSERT_EQ(wide.size(), 1u) << b;
            // An undefined byte decodes to U+FFFD, which cannot lead back to that byte, so it is
            // left out of the round trip.
            if (wide[0] == 0xFFFD)
                continue; // a byte the page leaves undefined
            ++mapped;
            EXPECT_EQ(ConvertedFromWideString(wide, cp), byte) << "byte " << b;
        }
        // The loop covers 224 byte values and at least 192 of them must map. Without this floor, a
        // table of nothing but U+FFFD would pass, as each byte would be skipped.
        EXPECT_GE(mapped, 0xC0) << "most bytes of an 8-bit page map";
        // All the mapped bytes at once, through the fast paths.
        std::string all;
        // Collects the mapped bytes by the same test as above, so that the long string converts
        // back without loss.
        for (int b = 0x20; b <= 0xFF; ++b)
            if (ConvertedToWideString(std::string(1, static_cast<char>(b)), cp)[0] != 0xFFFD)
                all.push_back(static_cast<char>(b));
        EXPECT_EQ(ConvertedFromWideString(ConvertedToWideString(all, cp), cp), all);
    }
}

TEST(CodePageTest, EveryListedPageOpensAndKeepsASCII) {
    const uint16_t pages[] = {437,   737,   775,   850,   852,   855,   857,   860,   861,   862,
                              863,   864,   865,   866,   869,   874,   932,   936,   949,   950,
                              1200,  1201,  1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,
                              1258,  10000, 20127, 20866, 21866, 28591, 28592, 28593, 28594, 28595,
                              28596, 28597, 28598, 28599, 28605, 54936, 65001};
    for (uint16_t cp : pages) {
        SCOPED_TRACE(cp);
        EXPECT_TRUE(IsKnownCodePage(cp));
        // The round trip is compared as text and not as bytes, because the list includes UTF-16
        // pages, where each of these characters takes two bytes.
        const UnicodeString text = u"Plain ASCII, 0-9 [and] {braces}\r\n";
        EXPECT_EQ(ConvertedToWideString(ConvertedFromWideString(text, cp), cp), text);
    }
}

// Undefined bytes are treated in two ways: 0x81 in 1252 becomes the control U+0081, while 0xD2 in
// 1253 becomes U+FFFD. In 437 the bytes 0x1A and 0x7F stay control characters and do not become
// the graphic symbols of that set.
TEST(CodePageTest, KnownBytesDecodeToTheirCharacters) {
    struct {
        uint16_t cp;
        int byte;
        char16_t expected;
    } cases[] = {
        {1252, 0x80, 0x20AC}, {1252, 0x9F, 0x0178}, {1252, 0xE9, 0x00E9}, {1252, 0x81, 0x0081},
        {1250, 0x8A, 0x0160}, {1250, 0xF8, 0x0159}, {1251, 0xC0, 0x0410}, {1251, 0xFF, 0x044F},
        {1253, 0xC1, 0x0391}, {1254, 0xD0, 0x011E}, {1255, 0xE0, 0x05D0}, {1256, 0xC7, 0x0627},
        {1257, 0xC0, 0x0104}, {1258, 0xD2, 0x0309}, {874, 0xA1, 0x0E01},  {437, 0xE1, 0x00DF},
        {437, 0xB0, 0x2591},  {850, 0x82, 0x00E9},  {437, 0x1A, 0x001A},  {437, 0x7F, 0x007F},
        {1253, 0xD2, 0xFFFD}, {1255, 0xD9, 0xFFFD}, {1257, 0xA1, 0xFFFD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " byte " << c.byte);
        EXPECT_EQ(ConvertedToWideString(std::string(1, static_cast<char>(c.byte)), c.cp),
                  UnicodeString(1, c.expected));
    }
}

TEST(CodePageTest, MultiBytePagesRoundTripSampleText) {
    struct {
        uint16_t cp;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {932, u"日本語のテキスト、カタカナ ABC 123", ""},
        {936, u"中文文本，简体字 ABC 123", ""},
        {949, u"한국어 텍스트입니다. ABC 123", ""},
        {950, u"中文文本，繁體字 ABC 123", ""},
        {932, u"日本語", Bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA})},
        {936, u"中文", Bytes({0xD6, 0xD0, 0xCE, 0xC4})},
        {949, u"한국어", Bytes({0xC7, 0xD1, 0xB1, 0xB9, 0xBE, 0xEE})},
        {950, u"中文", Bytes({0xA4, 0xA4, 0xA4, 0xE5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        ASSERT_TRUE(IsKnownCodePage(c.cp));
        // These pages have no single-byte table, so a caller must be ready for a null pointer
        // here.
        EXPECT_EQ(SingleByteTable(c.cp), nullptr);
        const std::string encoded = ConvertedFromWideString(c.text, c.cp);
        // A character the page cannot hold is written as "?", and none of the samples contains
        // one, so finding it means that a character was lost.
        EXPECT_EQ(encoded.find('?'), std::string::npos);
        if (!c.bytes.empty()) {
            EXPECT_EQ(encoded, c.bytes);
        }
        EXPECT_EQ(ConvertedToWideString(encoded, c.cp), c.text);
    }
}

TEST(CodePageTest, BrokenMultiByteSequencesBecomeReplacementCharacters) {
    // A lead byte at the end, and a lead byte followed by a byte that cannot trail it.
    EXPECT_EQ(ConvertedToWideString(Bytes({'a', 0x93}), 932), u"a\uFFFD");
    // How the line feed after the lead byte comes out is left open. What matters is that the
    // damage leaves a U+FFFD and does not swallow the "b" that follows.
    const UnicodeString broken = ConvertedToWideString(Bytes({0x93, 0x0A, 'b'}), 932);
    EXPECT_EQ(broken.back(), u'b');
    EXPECT_NE(broken.find(u'\uFFFD'), UnicodeString::npos);
}

// The ideograph's two bytes start at 1, so "b" starts at 3, and the last entry, 4, is the length
// of the input. With it, the bytes of unit i run from offsets[i] up to offsets[i + 1].
TEST(CodePageTest, OffsetsNameTheBytesOfEachCharacter) {
    std::vector<uint32_t> offsets;
    EXPECT_EQ(ConvertedToWideStringWithOffsets(Bytes({'a', 0x93, 0xFA, 'b'}), 932, offsets), u"a日b");
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 3, 4}));
    // The vector still holds the four entries of the call before, so this also checks that old
    // contents are replaced and not added to.
    EXPECT_EQ(ConvertedToWideStringWithOffsets("xy", 1252, offsets), u"xy");
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 2}));
}

// An exact match wins over a replacement: e acute is kept in 936, which has it, while A with a
// macron becomes plain "A" in 1252. One source character may give two bytes, as the ligature does
// with "fi", or two source characters one byte, as e with a combining acute does. The "?" is used
// when no fit is found.
TEST(CodePageTest, UnmappableCharactersTakeTheirBestFit) {
    struct {
        std::u16string text;
        uint16_t cp;
        std::string expected;
        const char* what;
    } cases[] = {
        {u"e\u0301", 1252, "\xE9", "a combining sequence is precomposed first"},
        {u"\u0100bc", 1252, "Abc", "A macron: the base letter"},
        {u"\u1EBF", 1258, "\xEA\xEC", "e circumflex acute: e circumflex and a combining acute"},
        {u"\uFB01", 1252, "fi", "the fi ligature: its compatibility form"},
        {u"\uFF21", 1251, "A", "fullwidth A"},
        {u"\u4E2D", 1252, "?", "an ideograph has none"},
        {u"\U0001F600!", 1252, "?!", "one ? for a character outside the BMP"},
        {u"a\xD800"
         u"b",
         1252, "a?b", "an unpaired surrogate"},
        {u"\u0410\u20AC", 1252, "?\x80", "Cyrillic A in 1252, the euro sign"},
        {u"\u00E9", 936, "\xA8\xA6", "e acute is in 936"},
        {u"\u0100", 932, "A", "A macron in 932"},
        {u"\u0E38\u0E3A", 874, "\xD8\xDA", "marks the page holds keep their order"},
        {u"e\u0302\u0301", 1258, "\xEA\xEC", "decomposed e circumflex acute in 1258"},
        {u"xe\u0301\u4E2D", 1252, "x\xE9?", "composed, then a character with no fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConvertedFromWideString(c.text, c.cp), c.expected);
    }
}

TEST(CodePageTest, UnknownAndSystemPagesFallBack) {
    EXPECT_FALSE(IsKnownCodePage(12345));
    EXPECT_EQ(ConvertedToWideString("\x80", 12345), u"\u20AC"); // read as 1252
    EXPECT_EQ(ConvertedFromWideString(u"\u20AC", 12345), "\x80");
    EXPECT_TRUE(IsKnownCodePage(kCodePageAnsi));
    EXPECT_EQ(ConvertedToWideString("abc", kCodePageAnsi), u"abc");
    EXPECT_EQ(ConvertedToWideString("a\xC3\xA9", kCodePageUTF8), u"a\u00E9");
    EXPECT_EQ(ConvertedFromWideString(u"a\u00E9", kCodePageUTF8), "a\xC3\xA9");
    // The UTF-16 page numbers go through the same functions as the 8-bit pages; the two bytes of
    // each unit are swapped between the little-endian and big-endian forms.
    EXPECT_EQ(ConvertedToWideString(Bytes({'a', 0, 0xE9, 0}), kCodePageUTF16LE), u"a\u00E9");
    EXPECT_EQ(ConvertedFromWideString(u"a\u00E9", kCodePageUTF16BE), Bytes({0, 'a', 0, 0xE9}));
}

// ---------------------------------------------------------------------------------------------
// UTF-8

struct TUTF8Case {
    std::string bytes;
    std::u16string expected;
    const char* what;
};

// The number of U+FFFD follows how far a sequence was still possible. E2 82 is a good start of a
// three-byte form, so the two bytes together give one; in E0 80 80 the second byte can never
// follow E0, so each byte gives its own.
const std::vector<TUTF8Case>& UTF8Cases() {
    static const std::vector<TUTF8Case> cases = {
        {"", u"", "empty"},
        {"plain ASCII that runs past sixteen bytes", u"plain ASCII that runs past sixteen bytes", "ASCII"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", u"caf\u00E9 \u20AC \U0001F600", "2, 3 and 4 bytes"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF", "the highest values"},
        {Bytes({0xC0, 0x80}), u"\uFFFD\uFFFD", "overlong NUL"},
        {Bytes({0xE0, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD", "overlong three bytes"},
        {Bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD", "encoded surrogate"},
        {Bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD", "past U+10FFFF"},
        {Bytes({0xE2, 0x82}), u"\uFFFD", "truncated euro sign"},
        {Bytes({0xE2, 0x82, 'A'}), u"\uFFFDA", "euro sign cut by a letter"},
        {Bytes({0xF0, 0x9F, 0x98}), u"\uFFFD", "truncated emoji"},
        {Bytes({'a', 0x80, 'b'}), u"a\uFFFDb", "stray trail byte"},
        {Bytes({0xFF, 0xFE}), u"\uFFFD\uFFFD", "bytes that never occur"},
        {Bytes({0xC3}), u"\uFFFD", "lead byte at the end"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), "NUL is valid"},
        {std::string(14, 'a') + Bytes({0xC3, 0xDF, 0xBF}) + "zz",
         std::u16string(14, u'a') + u"\uFFFD\u07FFzz", "a lead byte cut short where a 16-byte window ends"},
        {std::string(15, 'a') + Bytes({0xD0, 0x96}) + std::string(15, 'b'),
         std::u16string(15, u'a') + u"\u0416" + std::u16string(15, u'b'), "a sequence across two windows"},
    };
    return cases;
}

TEST(UTF8Test, DecodesAndReplacesIllFormedSequences) {
    for (const auto& c : UTF8Cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UTF8ToUnicode(c.bytes), c.expected);
        // Validity is read off the expected text: a U+FFFD there means damage. This holds because
        // no case encodes a genuine U+FFFD, and a case added with the bytes EF BF BD would break
        // it.
        EXPECT_EQ(IsValidUTF8(c.bytes), c.expected.find(u'\uFFFD') == std::u16string::npos);
    }
}

// ICU's decoder with U+FFFD substitution follows the same practice; compare on random bytes.
UnicodeString ICUDecode(const std::string& bytes, bool* valid) {
    // UTF-8 never gives more UTF-16 units than it has bytes (four bytes make two units), so this
    // size is enough. The extra unit leaves room for ICU's terminator and keeps the buffer from
    // being empty.
    std::vector<UChar> out(bytes.size() + 1);
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, &substitutions, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    *valid = substitutions == 0;
    // Built from the length ICU reports and not up to a terminator, since the random input
    // contains NUL bytes that must stay in the text.
    return UnicodeString(reinterpret_cast<const char16_t*>(out.data()), static_cast<size_t>(length));
}

// The decoder that checks as it decodes gives the same units as ICU and says well-formed
// exactly when ICU met no ill-formed sequence (the reader relies on it instead of a check first).
void ExpectCheckedDecodeAgrees(const std::string& bytes, const UnicodeString& expected, bool valid, int round) {
    UnicodeString out(bytes.size(), u'\0');
    bool well_formed = !valid; // overwritten either way
    // The decoder writes into a buffer with one unit for each input byte, the most it can need,
    // and returns how many it wrote; the string is then cut to that.
    out.resize(UTF8ToUnicodeIntoChecked(bytes, out.data(), well_formed));
    EXPECT_EQ(out, expected) << "round " << round;
    EXPECT_EQ(well_formed, valid) << "round " << round;
}

TEST(UTF8Test, AgreesWithICUOnRandomBytes) {
    std::mt19937 rng(20240611);
    // Mostly ASCII with lead and trail bytes mixed in, at every offset against the 16-byte runs.
    const int pool[] = {'a',  'b',  ' ',  'z',  0x80, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2,
                        0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0x9F, 0xA0, 0x8F, 0x90, 0xFF, 0x00};
    // Even rounds take about seven bytes in eight from the lower-case letters, giving ASCII runs
    // broken now and then. Odd rounds draw each byte from the pool, so that damage is dense.
    for (int round = 0; round < 4000; ++round) {
        const size_t length = rng() % 70;
        const bool mostly_ascii = round % 2 == 0;
        std::string bytes;
        for (size_t i = 0; i < length; ++i) {
            if (mostly_ascii && rng() % 8 != 0)
                bytes.push_back(static_cast<char>('a' + rng() % 26));
            else
                bytes.push_back(static_cast<char>(pool[rng() % std::size(pool)]));
        }
        bool valid = false;
        const UnicodeString expected = ICUDecode(bytes, &valid);
        ASSERT_EQ(UTF8ToUnicode(bytes), expected) << "round " << round;
        ASSERT_EQ(IsValidUTF8(bytes), valid) << "round " << round;
        ExpectCheckedDecodeAgrees(bytes, expected, valid, round);
        std::vector<uint32_t> offsets;
        ASSERT_EQ(UTF8ToUnicodeWithOffsets(bytes, offsets), expected);
        // One entry per unit and a last one equal to the byte count. Neighbouring entries may be
        // equal, because the two halves of a surrogate pair share a start, so the check is for not
        // falling rather than for rising.
        ASSERT_EQ(offsets.size(), expected.size() + 1);
        ASSERT_EQ(offsets.back(), bytes.size());
        for (size_t i = 1; i < offsets.size(); ++i)
            ASSERT_LE(offsets[i - 1], offsets[i]);
    }
}

TEST(UTF8Test, AgreesWithICUOnLongTextWithDamage) {
    // Long runs of one- and two-byte characters (the windows decoded sixteen bytes at a time),
    // some three- and four-byte ones, and a damaged byte here and there.
    std::mt19937 rng(314159);
    const UnicodeString pieces[] = {u"a",      u"Z",      u" ",      u"\u00E9", u"\u00DF", u"\u0416",
                                    u"\u044F", u"\u05D0", u"\u07FF", u"\u0080", u"\u4E2D", u"\U0001F600"};
    for (int round = 0; round < 3000; ++round) {
        UnicodeString text;
        const size_t length = 1 + rng() % 200;
        // The first ten pieces take one or two bytes in UTF-8. The last two, an ideograph and an
        // emoji, come in only when the round number divides by three.
        const size_t kinds = round % 3 == 0 ? std::size(pieces) : 10; // some rounds only one and two bytes
        for (size_t i = 0; i < length; ++i)
            text += pieces[rng() % kinds];
        std::string bytes = UnicodeToUTF8(text);
        // Up to two bytes are damaged: overwritten with a trail byte, overwritten with a value
        // from 0xC0 to 0xFF, or removed. The text may still be well formed afterwards, for
        // instance when a plain letter is removed, so validity is taken from ICU and not from the
        // damage count.
        const int damage = static_cast<int>(rng() % 3);
        for (int d = 0; d < damage && !bytes.empty(); ++d) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0:
                bytes[at] = static_cast<char>(0x80 | (rng() & 0x3F));
                break;
            case 1:
                bytes[at] = static_cast<char>(0xC0 | (rng() & 0x3F));
                break;
            default:
                bytes.erase(at, 1);
                break;
            }
        }
        bool valid = false;
        const UnicodeString expected = ICUDecode(bytes, &valid);
        ASSERT_EQ(UTF8ToUnicode(bytes), expected) << "round " << round;
        ASSERT_EQ(IsValidUTF8(bytes), valid) << "round " << round;
        ExpectCheckedDecodeAgrees(bytes, expected, valid, round);
        std::vector<uint32_t> offsets;
        ASSERT_EQ(UTF8ToUnicodeWithOffsets(bytes, offsets), expected) << "round " << round;
        // Each unit's offset starts a sequence that decodes to it (or to its pair).
        for (size_t u = 0; u < expected.size(); ++u) {
            // Two equal neighbouring offsets mean one four-byte sequence. With offsets 6, 6, 10
            // the lead half finds an empty range from 6 to 6 and looks one entry further, to 10;
            // the trail half is skipped here.
            if (u > 0 && offsets[u] == offsets[u - 1])
                continue; // the trail half of a pair: checked with its lead
            const size_t from = offsets[u];
            size_t to = offsets[u + 1];
            if (to == from && u + 2 <= expected.size())
                to = offsets[u + 2]; // the lead half of a pair
            ASSERT_LT(from, to) << "round " << round << " unit " << u;
            // Decoding the slice alone must give the same unit, also for a damaged stretch, which
            // gives U+FFFD again. For a pair, front() is the lead half.
            const UnicodeString piece = UTF8ToUnicode(std::string_view(bytes).substr(from, to - from));
            ASSERT_EQ(piece.front(), expected[u]) << "round " << round << " unit " << u;
        }
    }
}

TEST(UTF8Test, SequencesAtEveryPlaceAgainstLongASCIIRunsAgreeWithICU) {
    // Long ASCII runs are widened 32 bytes a step after a first 16-byte window: each sequence is
    // put after every length of run up to past three steps, so that it starts, ends or lies across
    // every window boundary, and is followed by nothing (a text ending there), one byte or a run.
    struct TCase {
        std::string bytes;
        const char* what;
    };
    const TCase cases[] = {
        {Bytes({0xC3, 0xA9}), "a two-byte sequence"},
        {Bytes({0xE2, 0x82, 0xAC}), "a three-byte sequence"},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), "a four-byte sequence (a surrogate pair)"},
        {Bytes({0xEF, 0xBB, 0xBF}), "a byte-order mark inside the text"},
        {Bytes({0xFF}), "a byte that is never UTF-8"},
        {Bytes({0x80}), "a stray trail byte"},
        {Bytes({0xC0, 0xAF}), "an overlong form"},
        {Bytes({0xED, 0xA0, 0x80}), "an encoded surrogate"},
        {Bytes({0xE2, 0x82}), "a three-byte sequence cut short"},
        {Bytes({0xF0, 0x9F, 0x98}), "a four-byte sequence cut short"},
    };
    // With no tail, the decoder must not read past the end to finish a sequence; the 40-byte tail
    // lets it go back to its wide steps after one.
    const std::string tails[] = {"", "z", std::string(40, 'y')};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t run = 0; run <= 100; ++run) {
            for (const std::string& tail : tails) {
                const std::string bytes = std::string(run, 'a') + c.bytes + tail;
                bool valid = false;
                const UnicodeString expected = ICUDecode(bytes, &valid);
                const std::string where = "after " + std::to_string(run) + " ASCII bytes, " +
                                          std::to_string(tail.size()) + " after it";
                ASSERT_EQ(UTF8ToUnicode(bytes), expected) << where;
                ASSERT_EQ(IsValidUTF8(bytes), valid) << where;
                ExpectCheckedDecodeAgrees(bytes, expected, valid, static_cast<int>(run));
                std::vector<uint32_t> offsets;
                ASSERT_EQ(UTF8ToUnicodeWithOffsets(bytes, offsets), expected) << where;
                // The run's units stand at their own bytes, the sequence's at its start, the tail's
                // after its end.
                for (size_t u = 0; u < run; ++u)
                    ASSERT_EQ(offsets[u], u) << where;
                // The tail is ASCII, so its units equal its bytes, and counting back from the end
                // avoids knowing how many U+FFFD a broken sequence gave. For E2 82 after five
                // letters and before "z" there are 7 units, and unit 6 must have offset 5 + 2 = 7.
                const size_t tail_units = tail.size();
                for (size_t k = 0; k < tail_units; ++k)
                    ASSERT_EQ(offsets[expected.size() - tail_units + k], run + c.bytes.size() + k) << where;
                if (valid) {
                    ASSERT_EQ(offsets[run], run) << where;
                }
                ASSERT_EQ(offsets.back(), bytes.size()) << where;
            }
        }
    }
}

// Sequences of 1, 2, 3 and 4 bytes start at 0, 1, 3 and 6. The emoji's two units both have 6, the
// bad byte stands at 10, and 11 is the total length.
TEST(UTF8Test, OffsetsNameTheStartOfEachSequence) {
    std::vector<uint32_t> offsets;
    const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    EXPECT_EQ(UTF8ToUnicodeWithOffsets(bytes, offsets), u"a\u00E9\u20AC\U0001F600\uFFFD");
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 3, 6, 6, 10, 11}));
}

// An unpaired half becomes EF BF BD, the encoding of U+FFFD, so the output stays valid UTF-8 but
// the original unit cannot be had back.
TEST(UTF8Test, EncodesAndReplacesUnpairedSurrogates) {
    EXPECT_EQ(UnicodeToUTF8(u"caf\u00E9 \u20AC \U0001F600"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(UnicodeToUTF8(u"a\xD800"
                            u"b\xDC00"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(UnicodeToUTF8(u"x\xD83D"), "x\xEF\xBF\xBD");
    // Round trips of random text (ASCII runs broken by other characters at every offset).
    std::mt19937 rng(7);
    // 0x07FF and 0x0800 lie on either side of the step from two bytes to three. There is no lone
    // surrogate in the pool, since it would not survive the round trip; U+FFFD itself does.
    const char16_t pool[] = {u'a', u'q', u' ', 0x00E9, 0x0416, 0x4E2D, 0xFFFD, 0x07FF, 0x0800};
    for (int round = 0; round < 2000; ++round) {
        UnicodeString text;
        const size_t length = rng() % 60;
        for (size_t i = 0; i < length; ++i) {
            if (rng() % 10 == 0)
                text += u"\U0001F600";
            else if (rng() % 3 == 0)
                text.push_back(pool[rng() % std::size(pool)]);
            else
                text.push_back(static_cast<char16_t>(u'a' + rng() % 26));
        }
        const std::string utf8 = UnicodeToUTF8(text);
        ASSERT_TRUE(IsValidUTF8(utf8));
        ASSERT_EQ(UTF8ToUnicode(utf8), text) << "round " << round;
    }
}

// ---------------------------------------------------------------------------------------------
// Marks, UTF-16 detection and whole files

TEST(TextFileTest, ByteOrderMarks) {
    struct {
        std::string bytes;
        TTextEncodingMark mark;
        size_t length;
    } cases[] = {
        {"", TTextEncodingMark::temNone, 0},
        {Bytes({0xFF}), TTextEncodingMark::temNone, 0},
        {Bytes({0xFF, 0xFE}), TTextEncodingMark::temUTF16LE, 2},
        {Bytes({0xFF, 0xFE, 'a', 0}), TTextEncodingMark::temUTF16LE, 2},
        {Bytes({0xFE, 0xFF, 0, 'a'}), TTextEncodingMark::temUTF16BE, 2},
        {Bytes({0xEF, 0xBB, 0xBF, 'a'}), TTextEncodingMark::temUTF8, 3},
        {Bytes({0xEF, 0xBB}), TTextEncodingMark::temNone, 0},
        {"abc", TTextEncodingMark::temNone, 0},
    };
    for (const auto& c : cases) {
        // Starts at 99 so that the cases without a mark show that a length of 0 is really written,
        // and not merely left over.
        size_t length = 99;
        EXPECT_EQ(DetectByteOrderMark(c.bytes, &length), c.mark);
        EXPECT_EQ(length, c.length);
    }
    EXPECT_TRUE(UnicodeSigned(Bytes({0xFE, 0xFF})));
    EXPECT_TRUE(UnicodeByteReversed(Bytes({0xFE, 0xFF})));
    EXPECT_FALSE(UnicodeByteReversed(Bytes({0xFF, 0xFE})));
    EXPECT_TRUE(IsUTF8Signature(Bytes({0xEF, 0xBB, 0xBF})));
}

// Splits each unit by value, so the result does not depend on the byte order of the machine. No
// byte-order mark is added, and a pair's halves keep their order in both forms.
std::string UTF16Bytes(UnicodeStringView text, bool big_endian) {
    std::string out;
    for (char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out.push_back(big_endian ? hi : lo);
        out.push_back(big_endian ? lo : hi);
    }
    return out;
}

TEST(TextFileTest, UTF16WithoutAMarkIsRecognised) {
    const UnicodeString english = u"The quick brown fox jumps over the lazy dog.\r\nSecond line.\r\n";
    const UnicodeString chinese = u"中文文本的第一行，没有空格。\r\n第二行也是中文文本。\r\n第三行。\r\n";
    const UnicodeString russian = u"Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n";
    struct {
        std::string bytes;
        bool unicode;
        bool big_endian;
        const char* what;
    } cases[] = {
        {UTF16Bytes(english, false), true, false, "English, little-endian"},
        {UTF16Bytes(english, true), true, true, "English, big-endian"},
        {UTF16Bytes(chinese, false), true, false, "Chinese with line breaks"},
        {UTF16Bytes(russian, true), true, true, "Russian, big-endian"},
        {"The quick brown fox jumps over the lazy dog.\r\n", false, false, "ASCII"},
        {"Bush hid the facts", false, false, "the classic false alarm"},
        {"caf\xE9 cr\xE8me br\xFBl\xE9"
         "e, na\xEFve",
         false, false, "8-bit Latin"},
        {"\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5", false, false, "UTF-8 Cyrillic"},
        {UTF16Bytes(english, false) + "x", false, false, "odd length"},
        {std::string("An 8-bit text of some length, with a NUL\0here and another one\0there, as damaged "
                     "files have them.\r\n",
                     98),
         false, false, "8-bit text with two NULs"},
        {Bytes({0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0x3E, 0, 1, 0, 0, 0}), false,
         false, "binary"},
        {Bytes({'a', 0}), false, false, "one character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the right answer, so a byte order that is never reported
        // fails. It is compared only for text recognised as UTF-16.
        bool big_endian = !c.big_endian;
        EXPECT_EQ(IsTextUnicode(c.bytes, &big_endian), c.unicode);
        if (c.unicode) {
            EXPECT_EQ(big_endian, c.big_endian);
        }
    }
    // Code units that are no text: NULs and controls in every other unit.
    std::string controls;
    // Every high byte is zero here, which alone would speak for UTF-16. But half the units are the
    // control U+0001, and that must outweigh the zeros.
    for (int i = 0; i < 100; ++i)
        controls += UTF16Bytes(i % 2 ? u"a" : u"\x01", false);
    EXPECT_FALSE(IsTextUnicode(controls));
}

TEST(TextFileTest, UTF16WithoutAMarkNeedsEnoughZerosOnOneSideOfTheSample) {
    // Units of two letters with as many zero high bytes as count as UTF-16 (one unit in 64, and
    // in a short sample one in 8 up to 16), or one fewer; the zeros at every place of a block of
    // the count, and past the sample (the first 65,536 bytes), where they do not count.
    for (const size_t units : {64u * 3, 64u * 3 + 5, 32768u, 40000u}) {
        const size_t sampled = std::min<size_t>(units, 32768);
        // The count wanted for each size: 192 units give max(2, 3, min(24, 16)) = 16, so the
        // short-sample rule decides, while 32,768 units give max(2, 512, 16) = 512 by the
        // one-in-64 rule. 40,000 units are cut to the same sample and need 512 too.
        const size_t need = std::max<size_t>({2, sampled / 64, std::min<size_t>((sampled + 7) / 8, 16)});
        // Taking 16 units off leaves room for each shift. With 192 units the spacing is 176 / 16 =
        // 11, so the last zero for shift 15 is at 15 + 15 * 11 = 180, still within the sample.
        const size_t spacing = (sampled - 16) / need;
        for (size_t shift = 0; shift < 16; ++shift) {
            for (const bool one_fewer : {false, true}) {
                for (const bool big_endian : {false, true}) {
                    // Both bytes of a unit start as "a", so the zeros placed below are the only
                    // ones, and they fall on just one side. That side tells the byte order: the
                    // first byte of a unit for big-endian, the second for little-endian.
                    std::string bytes(2 * units, 'a');
                    size_t placed = 0;
                    for (size_t u = shift; u < sampled && placed < need - (one_fewer ? 1 : 0); u += spacing, ++placed)
                        bytes[2 * u + (big_endian ? 0 : 1)] = '\0';
                    // More past the sample change nothing.
                    for (size_t u = sampled; u < units; u += 3)
                        bytes[2 * u + (big_endian ? 0 : 1)] = '\0';
                    SCOPED_TRACE(std::to_string(units) + " units, first zero at " + std::to_string(shift) +
                                 (one_fewer ? ", one fewer" : "") + (big_endian ? ", big-endian" : ""));
                    bool found_big_endian = !big_endian;
                    EXPECT_EQ(IsTextUnicode(bytes, &found_big_endian), !one_fewer);
                    if (!one_fewer) {
                        EXPECT_EQ(found_big_endian, big_endian);
                    }
                }
            }
        }
    }
}

// The given code page is the last resort. A mark decides first, then content that is valid UTF-8
// or looks like UTF-16, and only the remaining bytes are read as 8-bit text, as with FC and DF in
// 1252. After a UTF-8 mark a bad byte becomes U+FFFD and does not send the whole text back to the
// code page.
TEST(TextFileTest, DecodeTextFileBytesByMarkAndContent) {
    const UnicodeString text = u"Grüße, \u4E2D\u6587 \U0001F600";
    struct {
        std::string bytes;
        uint16_t codepage;
        UnicodeString expected;
        const char* what;
    } cases[] = {
        {EncodeUTF16LEWithBOM(text), 1252, text, "UTF-16 LE with a mark"},
        {Bytes({0xFE, 0xFF}) + UTF16Bytes(text, true), 1252, text, "UTF-16 BE with a mark"},
        {Bytes({0xEF, 0xBB, 0xBF}) + UnicodeToUTF8(text), 1252, text, "UTF-8 with a mark"},
        {UnicodeToUTF8(text), 1252, text, "UTF-8 without a mark"},
        {"Gr\xFC\xDF"
         "e",
         1252, u"Grüße", "8-bit, not UTF-8"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", 1251, u"Привет", "8-bit Cyrillic"},
        {UTF16Bytes(u"plain words, no mark\r\n", false), 1252, u"plain words, no mark\r\n",
         "UTF-16 without a mark"},
        {Bytes({0xFF, 0xFE, 'a', 0, 'b'}), 1252, u"a", "odd trailing byte is dropped"},
        {Bytes({0xEF, 0xBB, 0xBF, 'a', 0xFF}), 1252, u"a\uFFFD", "broken UTF-8 after a mark"},
        {"", 1252, u"", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeTextFileBytes(c.bytes, c.codepage), c.expected);
    }
}

TEST(TextFileTest, EncodeUTF16LEWithBOM) {
    // The mark is written even for a text of no characters, so such a file still shows its
    // encoding when it is read again.
    EXPECT_EQ(EncodeUTF16LEWithBOM(u""), Bytes({0xFF, 0xFE}));
    EXPECT_EQ(EncodeUTF16LEWithBOM(u"A\u20AC"), Bytes({0xFF, 0xFE, 'A', 0, 0xAC, 0x20}));
}

// Swaps the bytes within each unit and leaves the order of units alone: the pair D83D DE00 becomes
// 3DD8 00DE. The length is in units, and a second call restores the text.
TEST(TextFileTest, StrSwapByteOrder) {
    UnicodeString text = u"A\u20AC\U0001F600";
    StrSwapByteOrder(text.data(), text.size());
    EXPECT_EQ(text, (UnicodeString{0x4100, 0xAC20, 0x3DD8, 0x00DE}));
    StrSwapByteOrder(text.data(), text.size());
    EXPECT_EQ(text, u"A\u20AC\U0001F600");
}

// ---------------------------------------------------------------------------------------------
// Precomposition

TEST(PrecomposeTest, ComposesToNFC) {
    // NFC is not always shorter: U+0958 is excluded from composition and becomes two characters.
    // Marks are sorted before composing, so s with a dot above and then a dot below still reaches
    // U+1E69.
    struct {
        std::u16string text;
        std::u16string expected;
        const char* what;
    } cases[] = {
        {u"cafe\u0301", u"caf\u00E9", "e and combining acute"},
        {u"A\u030A ring", u"\u00C5 ring", "A and ring above"},
        {u"\u212B", u"\u00C5", "Angstrom sign"},
        {u"\u1100\u1161", u"\uAC00", "Hangul jamo"},
        {u"\u0958", u"\u0915\u093C", "a composition exclusion grows"},
        {u"q\u0323\u0307", u"q\u0323\u0307", "no precomposed form"},
        {u"s\u0307\u0323", u"\u1E69", "marks reordered, then composed"},
        {u"plain", u"plain", "already precomposed"},
        {u"", u"", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrecomposedString(c.text), c.expected);
        // A text counts as precomposed exactly when composing leaves it unchanged, so q with two
        // marks passes although no single character exists for it.
        EXPECT_EQ(IsPrecomposed(c.text), c.text == c.expected);
        std::vector<uint32_t> index;
        EXPECT_EQ(PrecomposedStringWithIndex(c.text, index), c.expected);
        ASSERT_EQ(index.size(), c.expected.size() + 1);
        EXPECT_EQ(index.back(), c.text.size());
    }
}

// The accent at source place 2 is merged into the letter from place 1, so the index goes from 1 to
// 3. U+0958 at place 4 gives two characters, both with index 4; the last entry, 6, is the source
// length.
TEST(PrecomposeTest, IndexNamesTheSourceOfEachCharacter) {
    std::vector<uint32_t> index;
    EXPECT_EQ(PrecomposedStringWithIndex(u"xe\u0301y\u0958z", index), u"x\u00E9y\u0915\u093Cz");
    EXPECT_EQ(index, (std::vector<uint32_t>{0, 1, 3, 4, 4, 5, 6}));
}

TEST(PrecomposeTest, AgreesWithICUOnRandomText) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::mt19937 rng(99);
    // Chosen so that random neighbours interact: letters with marks above and below, three Hangul
    // jamo that join into one syllable, a nukta, and characters whose normal form differs from
    // themselves.
    const char16_t pool[] = {u'a',   u'e',   u'A',   u' ',   0x0301, 0x0308, 0x0323, 0x030A,
                             0x00E9, 0x1100, 0x1161, 0x11A8, 0x0915, 0x093C, 0x212B, 0x0958};
    for (int round = 0; round < 2000; ++round) {
        UnicodeString text;
        const size_t length = rng() % 24;
        for (size_t i = 0; i < length; ++i)
            text.push_back(pool[rng() % std::size(pool)]);
        // This ICU constructor refers to the given buffer without copying it, so the text must
        // stay alive and unchanged while the source is in use; false says that no terminator is
        // promised.
        icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.data()),
                                  static_cast<int32_t>(text.size()));
        icu::UnicodeString composed = nfc->normalize(source, status);
        const UnicodeString expected(reinterpret_cast<const char16_t*>(composed.getBuffer()),
                                     static_cast<size_t>(composed.length()));
        ASSERT_EQ(PrecomposedString(text), expected) << "round " << round;
        ASSERT_EQ(IsPrecomposed(text), expected == text) << "round " << round;
        std::vector<uint32_t> index;
        ASSERT_EQ(PrecomposedStringWithIndex(text, index), expected) << "round " << round;
        // Equal entries are allowed, since one source character may give several, but an index
        // that fell would make source ranges run backwards.
        for (size_t i = 1; i < index.size(); ++i)
            ASSERT_LE(index[i - 1], index[i]);
    }
}

} // namespace
} // namespace phrasel
