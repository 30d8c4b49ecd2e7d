/*
 * Tests the sorting of characters into kind bits (letter, digit, space, punctuation and so on) and
 * into text direction classes. A table of code points with expected answers is checked through the
 * single-character lookups and then through the buffer routines, which must agree for each UTF-16
 * code unit. Later tests take the single-character lookup as the reference for long buffers, where
 * the place of a unit could matter, and cover locale overrides, NUL replacement, 8-bit input and
 * null pointers. Several kind arrays have a spare entry or a preset value, so that a write past
 * the text or a missed entry shows.
 */
#include "platform/charkinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace phrasel {
namespace {

// Short names for the kind bits keep the tables readable. An expected value is the exact set,
// compared for equality: 'A' needs U | X | A | DEF, so an extra bit fails just as a missing one
// does.
constexpr uint16_t U = C1_UPPER, L = C1_LOWER, D = C1_DIGIT, S = C1_SPACE, P = C1_PUNCT, C = C1_CNTRL,
                   B = C1_BLANK, X = C1_XDIGIT, A = C1_ALPHA, DEF = C1_DEFINED;
using TDir = TDirectionClass;

// One character with the exact kinds and direction expected of it; the description is put in the
// failure trace to tell which row failed.
struct TCharCase {
    char32_t cp;
    uint16_t kinds;
    TDirectionClass direction;
    const char* what;
};

// Characters across scripts with the kinds and direction each must have.
const TCharCase kChars[] = {
    {U'A', U | X | A | DEF, TDir::dcLeftToRight, "Latin capital, hex digit"},
    {U'g', L | A | DEF, TDir::dcLeftToRight, "Latin small"},
    {U'f', L | X | A | DEF, TDir::dcLeftToRight, "Latin small, hex digit"},
    {U'7', D | X | DEF, TDir::dcEuropeNumber, "ASCII digit"},
    {U' ', S | B | DEF, TDir::dcWhiteSpace, "space"},
    {U'\t', S | C | B | DEF, TDir::dcSegmentSeparator, "tab"},
    {U'\n', S | C | DEF, TDir::dcBlockSeparator, "line feed"},
    {U'\r', S | C | DEF, TDir::dcBlockSeparator, "carriage return"},
    {0x0000, C | DEF, TDir::dcNotApplicable, "NUL"},
    {0x0085, S | C | DEF, TDir::dcBlockSeparator, "next line"},
    {U'.', P | DEF, TDir::dcCommonSeparator, "full stop"},
    {U',', P | DEF, TDir::dcCommonSeparator, "comma"},
    {U'-', P | DEF, TDir::dcEuropeSeparator, "hyphen-minus"},
    {U'+', P | DEF, TDir::dcEuropeSeparator, "plus"},
    {U'%', P | DEF, TDir::dcEuropeTerminator, "percent"},
    {U'"', P | DEF, TDir::dcOtherNeutral, "quotation mark"},
    {U'<', P | DEF, TDir::dcOtherNeutral, "less-than sign"},
    {0x00E9, L | A | DEF, TDir::dcLeftToRight, "e acute"},
    {0x00C5, U | A | DEF, TDir::dcLeftToRight, "A ring"},
    {0x0131, L | A | DEF, TDir::dcLeftToRight, "dotless i"},
    {0x01C5, U | A | DEF, TDir::dcLeftToRight, "titlecase DZ caron"},
    {0x00A0, S | B | DEF, TDir::dcCommonSeparator, "no-break space"},
    {0x00AD, P | DEF, TDir::dcNotApplicable, "soft hyphen"},
    {0x0301, DEF, TDir::dcNonSpacingMark, "combining acute: stays in its word"},
    {0x03A9, U | A | DEF, TDir::dcLeftToRight, "Greek capital omega"},
    {0x03C9, L | A | DEF, TDir::dcLeftToRight, "Greek small omega"},
    {0x0416, U | A | DEF, TDir::dcLeftToRight, "Cyrillic capital zhe"},
    {0x0436, L | A | DEF, TDir::dcLeftToRight, "Cyrillic small zhe"},
    {0x0627, A | DEF, TDir::dcRightToLeft, "Arabic alef"},
    {0x064E, A | DEF, TDir::dcNonSpacingMark, "Arabic fatha"},
    {0x0640, A | DEF, TDir::dcRightToLeft, "Arabic tatweel"},
    {0x060C, P | DEF, TDir::dcCommonSeparator, "Arabic comma"},
    {0x0661, D | DEF, TDir::dcArabicNumber, "Arabic-Indic digit one"},
    {0x06F1, D | DEF, TDir::dcEuropeNumber, "extended Arabic-Indic digit one"},
    {0x05D0, A | DEF, TDir::dcRightToLeft, "Hebrew alef"},
    {0x05F3, P | DEF, TDir::dcRightToLeft, "Hebrew geresh"},
    {0x0915, A | DEF, TDir::dcLeftToRight, "Devanagari ka"},
    {0x093F, A | DEF, TDir::dcLeftToRight, "Devanagari vowel sign i"},
    {0x094D, DEF, TDir::dcNonSpacingMark, "Devanagari virama"},
    {0x0966, D | DEF, TDir::dcLeftToRight, "Devanagari digit zero"},
    {0x0E01, A | DEF, TDir::dcLeftToRight, "Thai ko kai"},
    {0x4E00, A | DEF, TDir::dcLeftToRight, "CJK ideograph one"},
    {0x3042, A | DEF, TDir::dcLeftToRight, "Hiragana a"},
    {0x3000, S | B | DEF, TDir::dcWhiteSpace, "ideographic space"},
    {0x3002, P | DEF, TDir::dcOtherNeutral, "ideographic full stop"},
    {0xFF21, U | X | A | DEF, TDir::dcLeftToRight, "fullwidth A"},
    {0x2028, S | DEF, TDir::dcWhiteSpace, "line separator"},
    {0x2029, S | DEF, TDir::dcBlockSeparator, "paragraph separator"},
    {0x20AC, P | DEF, TDir::dcEuropeTerminator, "euro sign"},
    {0x2019, P | DEF, TDir::dcOtherNeutral, "right single quotation mark"},
    {0x200D, C | DEF, TDir::dcNotApplicable, "zero-width joiner"},
    {0xFEFF, C | DEF, TDir::dcNotApplicable, "zero-width no-break space"},
    {0x2160, U | A | DEF, TDir::dcLeftToRight, "Roman numeral one"},
    {0xE000, DEF, TDir::dcLeftToRight, "private use"},
    {0x0378, DEF, TDir::dcLeftToRight, "unassigned: a word character, never kind 0"},
    {0x1D400, U | A | DEF, TDir::dcLeftToRight, "mathematical bold A (outside the BMP)"},
    {0x10428, L | A | DEF, TDir::dcLeftToRight, "Deseret small long i (outside the BMP)"},
    {0x1F600, P | DEF, TDir::dcOtherNeutral, "emoji (outside the BMP)"},
    {0x20000, A | DEF, TDir::dcLeftToRight, "CJK extension B ideograph"},
};

// Above the BMP the lead half folds two steps into one constant: 0xD800 - (0x10000 >> 10) =
// 0xD7C0. For U+1D400, cp >> 10 is 0x75, giving the lead 0xD835, and the low ten bits are 0,
// giving the trail 0xDC00. The result has one unit or two, and the caller sizes its arrays from
// that.
UnicodeString UTF16Of(char32_t cp) {
    UnicodeString s;
    if (cp < 0x10000) {
        s.push_back(static_cast<char16_t>(cp));
    } else {
        s.push_back(static_cast<char16_t>(0xD7C0 + (cp >> 10)));
        s.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    }
    return s;
}

TEST(CharKindsTest, KindsAndDirectionsAcrossScripts) {
    for (const auto& c : kChars) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CharKindsOf(c.cp), c.kinds);
        EXPECT_EQ(DirectionClassOf(c.cp), c.direction);
        // The buffer routines give every code unit of the character the same answer.
        const UnicodeString s = UTF16Of(c.cp);
        // The preset 0xFFFF matches no expected set in the table, so a unit the routine skips is
        // seen as a mismatch instead of passing by luck.
        std::vector<uint16_t> kinds(s.size(), 0xFFFF);
        std::vector<TDirectionClass> dirs(s.size());
        ASSERT_TRUE(GetStringTypeExNT2000(0x0409, s.data(), s.size(), kinds.data()));
        GetDirectionClasses(s.data(), s.size(), dirs.data());
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(kinds[i], c.kinds);
            EXPECT_EQ(dirs[i], c.direction);
        }
    }
}

TEST(CharKindsTest, BufferGivesPairsTheirCodePointAndLoneSurrogatesDefinedOnly) {
    // "a", U+1D400 (pair), lone trail, "b", lone lead at the end.
    const UnicodeString text = u"a\U0001D400\xDC00"
                               u"b\xD800";
    // Two entries more than the text, set to 0: the routine is told only the text's length, so
    // both must still be 0 afterwards.
    std::vector<uint16_t> kinds(text.size() + 2, 0);
    ASSERT_TRUE(GetStringTypeExNT2000(0x0409, text.data(), text.size(), kinds.data()));
    // In order: "a"; the two halves of the pair, both with the capital letter's kinds; the lone
    // trail; "b"; the lone lead; the two spare entries. The lone trail directly follows a complete
    // pair, so pairing must not reach beyond two units.
    const std::vector<uint16_t> expected = {L | X | A | DEF, U | A | DEF, U | A | DEF, DEF,
                                            L | X | A | DEF, DEF,         0,           0};
    EXPECT_EQ(kinds, expected); // and the two entries past the text are untouched
}

TEST(CharKindsTest, NoCodeUnitHasKindZero) {
    // Kind 0 marks the end of a kind array and a cut header, so no character may have it.
    UnicodeString all(0x10000, u'\0');
    for (size_t c = 0; c < all.size(); ++c)
        all[c] = static_cast<char16_t>(c);
    // The units stand in numeric order, so 0xDBFF and 0xDC00 are neighbours and form one valid
    // pair, U+10FC00. The other surrogates are lone halves here, and all of them must still carry
    // the defined bit.
    std::vector<uint16_t> kinds(all.size());
    ASSERT_TRUE(GetStringTypeExNT2000(0x0409, all.data(), all.size(), kinds.data()));
    for (size_t c = 0; c < kinds.size(); ++c)
        ASSERT_NE(kinds[c] & DEF, 0) << "U+" << std::hex << c;
}

TEST(CharKindsTest, LocaleOverridesChangeOnlyTheirCharacters) {
    const UnicodeString catalan = u"col\u00B7lecci\u00F3";
    std::vector<uint16_t> english(catalan.size()), in_catalan(catalan.size());
    ASSERT_TRUE(GetStringTypeExNT2000(0x0409, catalan.data(), catalan.size(), english.data()));
    ASSERT_TRUE(GetStringTypeExNT2000(0x0403, catalan.data(), catalan.size(), in_catalan.data()));
    // Index 3 is the middle dot after "col". It is punctuation in English, but loses that bit
    // under the Catalan locale so that the word is not split there.
    EXPECT_EQ(english[3], P | DEF);
    EXPECT_EQ(in_catalan[3], DEF); // the middle dot is inside the word
    for (size_t i = 0; i < catalan.size(); ++i)
        if (i != 3) {
            EXPECT_EQ(english[i], in_catalan[i]) << i;
        }

    // Index 2 is the gershayim inside the first word and index 6 the geresh that ends the second;
    // under the Hebrew locale both are left with the defined bit alone.
    const UnicodeString hebrew = u"\u05E6\u05D4\u05F4\u05DC \u05D2\u05F3";
    std::vector<uint16_t> kinds(hebrew.size());
    ASSERT_TRUE(GetStringTypeExNT2000(0x040D, hebrew.data(), hebrew.size(), kinds.data()));
    EXPECT_EQ(kinds[2], DEF);
    EXPECT_EQ(kinds[6], DEF);
    EXPECT_EQ(kinds[0], A | DEF);
    EXPECT_EQ(CharKindsOf(0x05F4, 0x040D), DEF);
    EXPECT_EQ(CharKindsOf(0x05F4, 0x0409), P | DEF);
    // A sort id in the high bits keeps the language's overrides.
    EXPECT_EQ(CharKindsOf(0x00B7, 0x00010403), DEF);
}

// The kinds of each unit by itself: a pair's halves take its code point's kinds, a lone half is
// looked up alone.
std::vector<uint16_t> KindsUnitByUnit(const std::u16string& text, uint32_t lcid) {
    std::vector<uint16_t> kinds(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The length test comes before text[i + 1] is read, so a lead at the very end falls to the
        // other branch and is looked up alone. So does a trail with no lead before it.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            kinds[i] = kinds[i + 1] = CharKindsOf(cp, lcid);
            // Steps over the trail, whose kinds were set together with the lead's; otherwise it
            // would be looked up again as a lone half and overwritten.
            ++i;
        } else {
            kinds[i] = CharKindsOf(c, lcid);
        }
    }
    return kinds;
}

TEST(CharKindsTest, RunsOfASCIIWithAnyUnitAtAnyPlaceTakeEachUnitsKinds) {
    // Every ASCII character, then each piece at every place of four steps of 32 units over a
    // base of running ASCII text, alone, a few in a step and crowding it, under a locale with the
    // base kinds and one with an override below U+0100: the buffer's kinds must be each unit's.
    std::u16string every_ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        every_ascii += c;
    const std::u16string base =
        every_ascii + u"The time, said she. \"Don't\" - [42] {x} 7/8 ~ @home\tend\r\n" + every_ascii;
    const std::u16string pieces[] = {std::u16string(1, u'\0'), u"\u00B7",        u"\u00E9",   u"\u2019",
                                     u"\u201C\u201D",          u"\U0001F600",    u"\xD800",   u"\xDC00",
                                     u"\uFF01",                 u"\u0142\u00F3d\u017A", u"\u007F", u"\u0080",
                                     u"\u00FF\u00C6", u"\u0100"};
    struct TLocale {
        uint32_t lcid;
        const char* what;
    };
    const TLocale locales[] = {{0x0409, "English"}, {0x0403, "Catalan"}};
    for (const TLocale& locale : locales) {
        SCOPED_TRACE(locale.what);
        for (const std::u16string& piece : pieces) {
            // Copies go in three units apart in the growing text: a one-unit piece at place 10
            // lands at 10, 13, 16 and so on, with two units of the base between copies. The clamp
            // to text.size() keeps a late insertion valid by appending instead.
            for (const size_t crowd : {1, 4, 20}) {
                for (size_t at = 0; at < 130 && at < base.size(); ++at) {
                    std::u16string text = base;
                    for (size_t k = 0; k < crowd; ++k)
                        text.insert(std::min(at + 3 * k, text.size()), piece);
                    // Both routines are held to one expectation, the kinds of the text with its
                    // NULs already made spaces. The plain routine therefore gets this copy, while
                    // the replacing routine gets the text with the NULs still in it.
                    std::u16string replaced = text;
                    for (char16_t& c : replaced)
                        if (c == 0)
                            c = u' ';
                    const std::vector<uint16_t> expected = KindsUnitByUnit(replaced, locale.lcid);
                    // One spare entry, checked for its preset value and then removed so that the
                    // whole vector can be compared with the expected kinds.
                    std::vector<uint16_t> kinds(text.size() + 1, 0xFFFF);
                    ASSERT_TRUE(GetStringTypeExNT2000(locale.lcid, replaced.data(), replaced.size(), kinds.data()));
                    EXPECT_EQ(kinds.back(), 0xFFFF);
                    kinds.pop_back();
                    ASSERT_EQ(kinds, expected) << "piece U+" << std::hex << static_cast<uint32_t>(piece[0]) << std::dec
                                               << " at " << at << " crowd " << crowd;
                    std::vector<uint16_t> with_nuls(text.size(), 0xFFFF);
                    ASSERT_TRUE(GetStringTypeExNT2000ReplacingNuls(locale.lcid, text.data(), text.size(),
                                                                   with_nuls.data()));
                    // The replacing routine changes the text in place, so after the call the text
                    // itself must equal the copy made by hand. It can serve only one call, which
                    // is why the text is rebuilt for each place and crowd.
                    ASSERT_EQ(text, replaced);
                    ASSERT_EQ(with_nuls, expected) << "at " << at << " crowd " << crowd;
                }
            }
        }
    }
}

TEST(CharKindsTest, NullBuffersFailAndEmptyOnesSucceed) {
    uint16_t kind = 0;
    EXPECT_FALSE(GetStringTypeExNT2000(0x0409, nullptr, 3, &kind));
    EXPECT_FALSE(GetStringTypeExNT2000(0x0409, u"abc", 3, nullptr));
    // With a length of 0 neither buffer is touched, so null pointers are accepted; with a length
    // of 3 a null text or a null kind array makes the call fail.
    EXPECT_TRUE(GetStringTypeExNT2000(0x0409, nullptr, 0, nullptr));
    EXPECT_FALSE(GetStringTypeExNT2000A(0x0409, nullptr, 3, &kind));
}

TEST(CharKindsTest, ReplacingNulsGivesSpacesAndTheirKindsInOnePass) {
    // NULs, pairs, lone halves and plain letters at every place of the blocks: the one pass must
    // give the text and kinds of replacing the NULs first and classifying after.
    const std::u16string pieces[] = {u"a",          u"Z",      u" ",      std::u16string(1, u'\0'),
                                     u"\U0001F600", u"\xD800", u"\xDC00", u"\u00E9",
                                     u"7",          u"."};
    // A fixed starting value makes the 300 texts the same on every run, so a failing round number
    // can be repeated. The unsigned arithmetic wraps by definition, and the piece is picked from
    // the upper bits because the low bits of such a generator repeat after a short cycle.
    uint32_t state = 99;
    for (int32_t round = 0; round < 300; ++round) {
        std::u16string text;
        // Lengths run from 0 to 69, and a text can end one unit longer when its last piece is a
        // surrogate pair; the arrays are therefore sized from the text and not from this number.
        const size_t length = round % 70;
        while (text.size() < length) {
            state = state * 1103515245u + 12345u;
            text += pieces[(state >> 16) % std::size(pieces)];
        }
        std::u16string expected_text = text;
        for (char16_t& c : expected_text)
            if (c == 0)
                c = u' ';
        std::vector<uint16_t> expected(text.size() + 1, 0xFFFF);
        ASSERT_TRUE(
            GetStringTypeExNT2000(0x0409, expected_text.data(), expected_text.size(), expected.data()));
        std::vector<uint16_t> kinds(text.size() + 1, 0xFFFF);
        ASSERT_TRUE(GetStringTypeExNT2000ReplacingNuls(0x0409, text.data(), text.size(), kinds.data()));
        EXPECT_EQ(text, expected_text) << round;
        EXPECT_EQ(kinds, expected) << round; // the entry after the text untouched
    }
    char16_t nul = 0;
    uint16_t kind = 0;
    EXPECT_TRUE(GetStringTypeExNT2000ReplacingNuls(0, &nul, 0, &kind));
    EXPECT_EQ(nul, 0); // nothing to do
    EXPECT_FALSE(GetStringTypeExNT2000ReplacingNuls(0, nullptr, 1, &kind));
}

TEST(CharKindsTest, EightBitTextTakesTheKindsOfItsCharacters) {
    // 1252: "É", "9", "€" (0x80); 1251: "Ж" (0xC6).
    const char latin[] = "\xC9"
                         "9\x80";
    // One kind entry per byte, not per character. In a single-byte page the two counts are the
    // same.
    std::vector<uint16_t> kinds(3);
    ASSERT_TRUE(GetStringTypeExNT2000A(0x0409, latin, 3, kinds.data(), 1252));
    EXPECT_EQ(kinds, (std::vector<uint16_t>{U | A | DEF, D | X | DEF, P | DEF}));
    // The locale's own code page when none is given.
    ASSERT_TRUE(GetStringTypeExNT2000A(0x0419, "\xC6", 1, kinds.data()));
    EXPECT_EQ(kinds[0], U | A | DEF);
    // Shift-JIS "日本" then "a": both bytes of each ideograph get its kinds.
    const char japanese[] = "\x93\xFA\x96\x7B"
                            "a";
    // Five bytes make three characters, yet five entries are filled: two for each ideograph and
    // one for the letter. A caller can thus index the kinds by byte offset.
    kinds.assign(5, 0);
    ASSERT_TRUE(GetStringTypeExNT2000A(0x0411, japanese, 5, kinds.data()));
    EXPECT_EQ(kinds, (std::vector<uint16_t>{A | DEF, A | DEF, A | DEF, A | DEF, L | X | A | DEF}));
}

TEST(CharKindsTest, ZeroWidthJoinersBecomeDefined) {
    const UnicodeString text = u"\u0915\u094D\u200D\u0937 a\u200Cb";
    std::vector<uint16_t> kinds(text.size());
    ASSERT_TRUE(GetStringTypeExNT2000(0x0439, text.data(), text.size(), kinds.data()));
    // Before the call the joiner still has its control bit. Clearing it is a separate step, run on
    // the kinds already filled in for the same text.
    EXPECT_EQ(kinds[2], C | DEF);
    SetZeroWidthJoinersToDefined(text.data(), text.size(), kinds.data());
    EXPECT_EQ(kinds[2], DEF);
    // Index 6 is the non-joiner between "a" and "b"; the letter at 0 and the space at 4 show that
    // other entries keep their kinds.
    EXPECT_EQ(kinds[6], DEF);
    EXPECT_EQ(kinds[0], A | DEF);
    EXPECT_EQ(kinds[4], S | B | DEF);
}

// Each unit gets the class of its own character, with no resolving by its neighbours: the comma in
// "12,5" stays a common separator between two European numbers, and the closing full stop has the
// same class after an emoji. The emoji takes two entries, which makes 16 in all.
TEST(CharKindsTest, DirectionsOfAMixedLine) {
    const UnicodeString line = u"ab \u05D0\u05D1 12,5 \u0661 \U0001F600.";
    std::vector<TDirectionClass> dirs(line.size());
    GetDirectionClasses(line.data(), line.size(), dirs.data());
    const std::vector<TDirectionClass> expected = {
        TDir::dcLeftToRight,     TDir::dcLeftToRight,  TDir::dcWhiteSpace,   TDir::dcRightToLeft,
        TDir::dcRightToLeft,     TDir::dcWhiteSpace,   TDir::dcEuropeNumber, TDir::dcEuropeNumber,
        TDir::dcCommonSeparator, TDir::dcEuropeNumber, TDir::dcWhiteSpace,   TDir::dcArabicNumber,
        TDir::dcWhiteSpace,      TDir::dcOtherNeutral, TDir::dcOtherNeutral, TDir::dcCommonSeparator,
    };
    EXPECT_EQ(dirs, expected);
}

} // namespace
} // namespace phrasel
