#include "platform/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace phrasel {
namespace {

constexpr uint32_t kEnglishUS = 0x0409;
constexpr uint32_t kDanish = 0x0406;
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kTurkish = 0x041F;
constexpr uint32_t kSpanishModern = 0x0C0A;
constexpr uint32_t kSwedish = 0x041D;
constexpr uint32_t kChinesePRC = 0x0804;

// Restores the process-wide compare flags after each test.
class CompareTest : public ::testing::Test {
protected:
    void SetUp() override { fSaved = my_default_sort(); }
    void TearDown() override { my_default_sort() = fSaved; }
    int32_t fSaved = 0;
};

struct TLocaleOrder {
    const char* name;
    uint32_t lcid;
    std::vector<UnicodeString> expected; // in the order the locale sorts them
};

TEST_F(CompareTest, WordsSortAsTheirLocaleExpects) {
    const std::vector<TLocaleOrder> cases = {
        // Danish: æ, ø, å after z, and "aa" is å.
        {"Danish", kDanish, {u"abe", u"zebra", u"æble", u"øl", u"åben", u"aarhus"}},
        // German: ä goes with a.
        {"German", kGerman, {u"Abend", u"Ärger", u"Auto", u"Zebra"}},
        // Swedish: ä after z and å.
        {"Swedish", kSwedish, {u"Abend", u"Auto", u"Zebra", u"Åsa", u"Ärger"}},
        // Spanish: ñ is a letter of its own after n.
        {"Spanish", kSpanishModern, {u"nube", u"nudo", u"ñandú", u"oso"}},
        // Turkish: c < ç, dotless ı before dotted i.
        {"Turkish", kTurkish, {u"cam", u"çam", u"hız", u"ılık", u"inek"}},
        // English: accents and case only break ties, lower case first.
        {"English", kEnglishUS, {u"cote", u"Cote", u"coté", u"côte", u"côté", u"cotes"}},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        std::vector<UnicodeString> words = c.expected;
        for (int round = 0; round < 5; ++round) {
            std::shuffle(words.begin(), words.end(), random);
            std::sort(words.begin(), words.end(), [&](const UnicodeString& a, const UnicodeString& b) {
                return CompareByLocale(a, b, c.lcid, true) < 0;
            });
            EXPECT_EQ(words, c.expected) << c.name;
        }
        for (size_t i = 0; i + 1 < c.expected.size(); ++i) {
            EXPECT_EQ(CompareByLocale(c.expected[i], c.expected[i + 1], c.lcid, true), -1)
                << c.name << " " << i;
            EXPECT_EQ(CompareByLocale(c.expected[i + 1], c.expected[i], c.lcid, true), 1)
                << c.name << " " << i;
        }
    }
}

TEST_F(CompareTest, CaseInsensitiveEqualityFollowsTheLocale) {
    struct TCase {
        uint32_t lcid;
        UnicodeString a, b;
        bool equal_without_case;
    };
    const std::vector<TCase> cases = {
        {kEnglishUS, u"Hello", u"hELLO", true},
        {kEnglishUS, u"résumé", u"RÉSUMÉ", true},
        {kEnglishUS, u"resume", u"résumé", false}, // accents still count
        {kEnglishUS, u"Ab", u"AB ", false},
        {kTurkish, u"İstanbul", u"istanbul", true},
        {kTurkish, u"ILIK", u"ılık", true},
        {kTurkish, u"ISTANBUL", u"istanbul", false}, // I is the capital of ı, not of i
        {kGerman, u"ÄRGER", u"ärger", true},
        {kDanish, u"ÅBEN", u"åben", true},
    };
    for (const auto& c : cases) {
        const int32_t r = CompareByLocale(c.a, c.b, c.lcid, false);
        if (c.equal_without_case)
            EXPECT_EQ(r, 0) << c.lcid;
        else
            EXPECT_NE(r, 0) << c.lcid;
        EXPECT_EQ(CompareByLocale(c.b, c.a, c.lcid, false), -r);
        // With case, only identical texts are equal here.
        EXPECT_NE(CompareByLocale(c.a, c.b, c.lcid, true), 0) << c.lcid;
    }
}

TEST_F(CompareTest, ComposedAndDecomposedFormsAreEqual) {
    EXPECT_EQ(CompareByLocale(u"caf\u00E9", u"cafe\u0301", kEnglishUS, true), 0);
    EXPECT_EQ(CompareByLocale(u"\u00C5ben", u"A\u030Aben", kDanish, true), 0);
}

TEST_F(CompareTest, UnknownLocaleFallsBackToTheNeutralOrder) {
    EXPECT_EQ(CompareByLocale(u"apple", u"Banana", 0xFFFF0000, true), -1);
    EXPECT_EQ(CompareByLocale(u"ä", u"b", 0, true), -1);
}

TEST_F(CompareTest, CompareFlagsIgnoreMarksAndSymbols) {
    // Ignoring marks keeps case unless case is ignored too.
    EXPECT_EQ(CompareStringByFlags(kEnglishUS, kNormIgnoreNonSpace, u"resume", u"résumé"), 0);
    EXPECT_NE(CompareStringByFlags(kEnglishUS, kNormIgnoreNonSpace, u"Resume", u"résumé"), 0);
    EXPECT_EQ(CompareStringByFlags(kEnglishUS, kNormIgnoreNonSpace | kNormIgnoreCase, u"Resume", u"résumé"),
              0);
    EXPECT_EQ(CompareStringByFlags(kEnglishUS, kNormIgnoreSymbols, u"co-op", u"coop"), 0);
    EXPECT_NE(CompareStringByFlags(kEnglishUS, 0, u"co-op", u"coop"), 0);
    // Unknown bits change nothing.
    EXPECT_EQ(CompareStringByFlags(kEnglishUS, 0x1000, u"a", u"A"),
              CompareStringByFlags(kEnglishUS, 0, u"a", u"A"));
}

TEST_F(CompareTest, CrudeComparisonIsOrdinalByCodeUnit) {
    struct TCase {
        UnicodeString a, b;
        int32_t expected;
    };
    const std::vector<TCase> cases = {
        {u"B", u"a", -1},    // upper-case ASCII before lower-case
        {u"é", u"z", 1},     // by code, not by alphabet
        {u"ab", u"abc", -1}, // a prefix first
        {u"", u"", 0},
        {u"abc", u"abc", 0},
        {u"\U0001F600", u"\uFFFD", -1}, // a surrogate unit is below U+E000
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CrudeStringComparison(c.a, c.b), c.expected);
        EXPECT_EQ(CrudeStringComparison(c.b, c.a), -c.expected);
    }
    // The locale order differs where the crude one goes by code.
    EXPECT_EQ(CompareByLocale(u"B", u"a", kEnglishUS, true), 1);
}

TEST_F(CompareTest, Compare2StringsFollowsTheDefaultFlagsAndPutsFFFFLast) {
    my_default_sort() = 0;
    EXPECT_NE(Compare2Strings(u"abc", u"ABC"), 0);
    EXPECT_EQ(Compare2Strings(u"abc", u"abd"), -1);
    my_default_sort() = static_cast<int32_t>(kNormIgnoreCase);
    EXPECT_EQ(Compare2Strings(u"abc", u"ABC"), 0);
    for (int32_t flags : {0, 1}) {
        my_default_sort() = flags;
        for (UnicodeStringView other : {u"zzzz", u"\u4E2D\u6587", u"\uFFFD", u"\U0001F600", u"\u05D0", u""}) {
            EXPECT_EQ(Compare2Strings(u"\uFFFF", other), 1);
            EXPECT_EQ(Compare2Strings(other, u"\uFFFF"), -1);
        }
        EXPECT_EQ(Compare2Strings(u"\uFFFF", u"\uFFFF"), 0);
    }
}

TEST_F(CompareTest, ComparePWidecharUsesTheLocaleAndTheDefaultFlags) {
    my_default_sort() = 0;
    EXPECT_EQ(ComparePWidechar(kDanish, u"aarhus", u"zebra"), 1);
    EXPECT_EQ(ComparePWidechar(kGerman, u"aarhus", u"zebra"), -1);
    EXPECT_NE(ComparePWidechar(kEnglishUS, u"Word", u"word"), 0);
    EXPECT_EQ(ComparePWidechar(kEnglishUS, nullptr, u""), 0);
    EXPECT_EQ(ComparePWidechar(kEnglishUS, nullptr, u"a"), -1);
    my_default_sort() = static_cast<int32_t>(kNormIgnoreCase);
    EXPECT_EQ(ComparePWidechar(kEnglishUS, u"Word", u"word"), 0);
}

TEST_F(CompareTest, ComparePcharDecodesItsCodePage) {
    my_default_sort() = 0;
    // Code page 1252: æ (E6) after z in Danish, ä (E4) with a in German.
    EXPECT_EQ(ComparePchar(kDanish,
                           "\xE6"
                           "ble",
                           "zebra", 1252),
              1);
    EXPECT_EQ(ComparePchar(kGerman, "\xE4rger", "auto", 1252), -1);
    // Code page 1251: а (E0) before б (E1), both after Latin letters.
    EXPECT_EQ(ComparePchar(0x0419, "\xE0", "\xE1", 1251), -1);
    // UTF-8 words: é (C3 A9) is e with an accent, before f; byte order would say otherwise.
    EXPECT_EQ(ComparePchar(kEnglishUS, "\xC3\xA9t\xC3\xA9", "f", 65001), -1);
    // Double-byte GBK: 国 (B9 FA, guo) before 中 (D6 D0, zhong); each is one character.
    EXPECT_EQ(ComparePchar(kChinesePRC, "\xB9\xFA", "\xD6\xD0", 936), -1);
    EXPECT_NE(ComparePchar(kChinesePRC, "\xB9\xFA", "\xB9\xFB", 936), 0);
    // The locale's own code page when none is given.
    EXPECT_EQ(ComparePchar(kGerman, "\xE4rger", "auto"), -1);
    EXPECT_EQ(ComparePchar(kGerman, nullptr, ""), 0);
    my_default_sort() = static_cast<int32_t>(kNormIgnoreCase);
    EXPECT_EQ(ComparePchar(kGerman, "\xC4RGER", "\xE4rger", 1252), 0);
}

// A list sorted with the word compare must be searchable by halving with the same compare.
TEST_F(CompareTest, HalvingSearchFindsEveryWordOfASortedList) {
    my_default_sort() = static_cast<int32_t>(kNormIgnoreCase);
    std::vector<UnicodeString> words = {u"zebra", u"Æble",  u"aarhus", u"Åben",   u"abe",    u"øl",
                                        u"Øre",   u"co-op", u"coop",   u"résumé", u"resume", u"Hello",
                                        u"hallo", u"123",   u"",       u"ñandú",  u"nudo",   u"İstanbul",
                                        u"ılık",  u"ﬁne",   u"fine"};
    for (uint32_t lcid : {kDanish, kTurkish, kEnglishUS}) {
        auto less = [&](const UnicodeString& a, const UnicodeString& b) {
            return ComparePWidechar(lcid, a.c_str(), b.c_str()) < 0;
        };
        std::sort(words.begin(), words.end(), less);
        for (const auto& w : words) {
            auto it = std::lower_bound(words.begin(), words.end(), w, less);
            ASSERT_NE(it, words.end());
            EXPECT_EQ(ComparePWidechar(lcid, it->c_str(), w.c_str()), 0);
        }
    }
}

} // namespace
} // namespace phrasel
