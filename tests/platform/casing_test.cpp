#include "platform/casing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrasel {
namespace {

constexpr uint32_t kEnglishUS = 0x0409;
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kTurkish = 0x041F;
constexpr uint32_t kAzeriLatin = 0x042C;
constexpr uint32_t kGreek = 0x0408;

struct TCaseRow {
    uint32_t lcid;
    UnicodeString in;
    UnicodeString out;
};

TEST(CasingTest, FullMappingFollowsTheLocale) {
    const std::vector<TCaseRow> upper = {
        {kEnglishUS, u"istanbul", u"ISTANBUL"},
        {kTurkish, u"istanbul", u"İSTANBUL"},
        {kTurkish, u"ılık", u"ILIK"},
        {kAzeriLatin, u"iş", u"İŞ"},
        {kGerman, u"straße", u"STRASSE"}, // one character becomes two
        {kEnglishUS, u"ﬁne", u"FINE"},
        {kGreek, u"όλα", u"ΟΛΑ"}, // Greek drops the accents in capitals
        {kEnglishUS, u"", u""},
        {0xFFFF0000, u"abc", u"ABC"}, // unknown locale: neutral rules
    };
    for (const auto& r : upper)
        EXPECT_EQ(Uppercase(r.in, r.lcid), r.out) << r.lcid;

    const std::vector<TCaseRow> lower = {
        {kEnglishUS, u"ISTANBUL", u"istanbul"},
        {kTurkish, u"ISTANBUL", u"ıstanbul"},
        {kTurkish, u"İSTANBUL", u"istanbul"},
        {kEnglishUS, u"İ", u"i\u0307"}, // outside Turkic, İ keeps its dot as a combining mark
        {kGreek, u"ΟΔΟΣ", u"οδος"},     // final sigma
    };
    for (const auto& r : lower)
        EXPECT_EQ(Lowercase(r.in, r.lcid), r.out) << r.lcid;
}

TEST(CasingTest, SimpleMappingKeepsTheLength) {
    const std::vector<TCaseRow> upper = {
        {kEnglishUS, u"Hello, world 42", u"HELLO, WORLD 42"},
        {kTurkish, u"istanbul", u"İSTANBUL"},
        {kTurkish, u"ılık", u"ILIK"},
        {kGerman, u"straße", u"STRAßE"}, // ß has no single capital in the simple mapping
        {kEnglishUS, u"ﬁne", u"ﬁNE"},
        {kEnglishUS, u"éàñøæ", u"ÉÀÑØÆ"},
        {kEnglishUS, u"\U00010428x", u"\U00010400X"}, // a Deseret letter as a surrogate pair
        {kEnglishUS,
         UnicodeString(u"a\xD801"
                       u"b"),
         UnicodeString(u"A\xD801"
                       u"B")}, // lone surrogate kept
    };
    for (const auto& r : upper) {
        UnicodeString s = r.in;
        UppercaseInPlaceSimple(s.data(), s.size(), r.lcid);
        EXPECT_EQ(s, r.out) << r.lcid;
        EXPECT_EQ(WinUpperCased(r.lcid, r.in), r.out) << r.lcid;
    }

    const std::vector<TCaseRow> lower = {
        {kTurkish, u"ISTANBUL", u"ıstanbul"},
        {kTurkish, u"İSTANBUL", u"istanbul"},
        {kEnglishUS, u"İSTANBUL", u"istanbul"},
        {kEnglishUS, u"\U00010400X", u"\U00010428x"},
    };
    for (const auto& r : lower) {
        UnicodeString s = r.in;
        LowercaseInPlaceSimple(s.data(), s.size(), r.lcid);
        EXPECT_EQ(s, r.out) << r.lcid;
    }
}

TEST(CasingTest, InPlaceCasingTouchesOnlyTheGivenLength) {
    UnicodeString s = u"abcdef";
    UppercaseInPlaceSimple(s.data(), 3, kEnglishUS);
    EXPECT_EQ(s, u"ABCdef");
    UppercaseInPlaceSimple(nullptr, 0, kEnglishUS);
    // A pair cut by the end of the range is left alone rather than read past the end.
    UnicodeString pair = u"\U00010428";
    UppercaseInPlaceSimple(pair.data(), 1, kEnglishUS);
    EXPECT_EQ(pair, u"\U00010428");
}

TEST(CasingTest, EightBitUpperCasingStaysInTheCodePage) {
    // 1252: ß stays, ÿ (FF) becomes Ÿ (9F), µ (B5) has its capital only in Greek and stays.
    EXPECT_EQ(WinUpperCased(kGerman,
                            std::string_view("stra\xDF"
                                             "e"),
                            1252),
              "STRA\xDF"
              "E");
    EXPECT_EQ(WinUpperCased(kEnglishUS, std::string_view("\xFF\xB5x"), 1252), "\x9F\xB5X");
    // 1254, Turkish: i becomes İ (DD).
    EXPECT_EQ(WinUpperCased(kTurkish, std::string_view("ipek"), 1254), "\xDDPEK");
}

} // namespace
} // namespace phrasel
