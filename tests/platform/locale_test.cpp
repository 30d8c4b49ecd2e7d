/*
 * Checks what the program derives from a locale number: its ICU name, 8-bit code page, writing
 * direction, number separators and whether its language uses combining characters. A table of
 * known locales is tested from number to properties and from name back to number. Numbers that
 * name no locale get fallback answers instead of an error, so IsValidLocale is the way to tell a
 * real answer from a fallback.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace phrasel {
namespace {

// A row is used in both directions, so icu_name has to be exactly the name the lookup returns and
// must lead back to this lcid, not just to the same language.
struct TLocaleCase {
    uint32_t lcid;
    const char* icu_name;
    uint16_t codepage;
    bool right_to_left;
};

// Locale numbers as stored in records, with the ICU name, 8-bit code page and direction of each.
constexpr TLocaleCase kLocales[] = {
    {0x0409, "en_US", 1252, false},      {0x0809, "en_GB", 1252, false},
    {0x0406, "da_DK", 1252, false},      {0x0407, "de_DE", 1252, false},
    {0x040C, "fr_FR", 1252, false},      {0x0403, "ca_ES", 1252, false},
    {0x0405, "cs_CZ", 1250, false},      {0x0415, "pl_PL", 1250, false},
    {0x040E, "hu_HU", 1250, false},      {0x041A, "hr_HR", 1250, false},
    {0x081A, "sr_Latn_CS", 1250, false}, {0x0C1A, "sr_Cyrl_CS", 1251, false},
    {0x0419, "ru_RU", 1251, false},      {0x0422, "uk_UA", 1251, false},
    {0x0402, "bg_BG", 1251, false},      {0x043F, "kk_KZ", 1251, false},
    {0x0408, "el_GR", 1253, false},      {0x041F, "tr_TR", 1254, false},
    {0x042C, "az_Latn_AZ", 1254, false}, {0x0443, "uz_Latn_UZ", 1254, false},
    {0x0843, "uz_Cyrl_UZ", 1251, false}, {0x040D, "he_IL", 1255, true},
    {0x0401, "ar_SA", 1256, true},       {0x0C01, "ar_EG", 1256, true},
    {0x0429, "fa_IR", 1256, true},       {0x0420, "ur_PK", 1256, true},
    {0x0425, "et_EE", 1257, false},      {0x0426, "lv_LV", 1257, false},
    {0x0427, "lt_LT", 1257, false},      {0x042A, "vi_VN", 1258, false},
    {0x041E, "th_TH", 874, false},       {0x0411, "ja_JP", 932, false},
    {0x0804, "zh_CN", 936, false},       {0x1004, "zh_Hans_SG", 936, false},
    {0x0404, "zh_Hant_TW", 950, false},  {0x0C04, "zh_Hant_HK", 950, false},
    {0x0412, "ko_KR", 949, false},       {0x0439, "hi_IN", 1252, false},
};

TEST(LocaleTest, KnownLocalesMapToICUCodePageAndDirection) {
    for (const auto& c : kLocales) {
        SCOPED_TRACE(c.icu_name);
        EXPECT_EQ(ICULocaleFromLCID(c.lcid), c.icu_name);
        EXPECT_TRUE(IsValidLocale(c.lcid));
        EXPECT_EQ(LCIDToCodePage(c.lcid), c.codepage);
        EXPECT_EQ(IsRightToLeftLocale(c.lcid), c.right_to_left);
        EXPECT_EQ(BiDiModeFromLCID(c.lcid),
                  c.right_to_left ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight);
        // Asked twice (the second answer comes from the cache) and back from the name.
        EXPECT_EQ(LCIDToCodePage(c.lcid), c.codepage);
        EXPECT_EQ(LCIDFromICULocale(c.icu_name), c.lcid);
    }
}

TEST(LocaleTest, UnknownNumbersAreInvalidAndFallBack) {
    // The fallbacks are an empty name, code page 1252 and left to right. The last two are also
    // right answers for English, so they do not show that a number is unknown.
    for (uint32_t lcid : {0x0000u, 0x1234u, 0xFFFFu, 0x00010000u, 0x7C00u}) {
        SCOPED_TRACE(lcid);
        EXPECT_FALSE(IsValidLocale(lcid));
        EXPECT_EQ(ICULocaleFromLCID(lcid), "");
        EXPECT_EQ(LCIDToCodePage(lcid), 1252);
        EXPECT_EQ(BiDiModeFromLCID(lcid), TBiDiMode::bdLeftToRight);
    }
}

TEST(LocaleTest, NamesAndLanguageTagsGiveNumbers) {
    struct {
        const char* name;
        uint32_t lcid;
    } cases[] = {
        {"en_US", 0x0409}, {"en-US", 0x0409}, {"da-DK", 0x0406}, {"sr-Latn-RS", 0x241A},
        {"ar_SA", 0x0401}, {"", 0},           {"xx_YY", 0},      {"en-US-!!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LCIDFromICULocale(c.name), c.lcid);
    }
}

TEST(LocaleTest, DefaultLocaleNumbersNameTheProcessLocale) {
    // The default depends on the machine running the test, so only its being a real locale can be
    // checked, not which one.
    EXPECT_NE(SystemDefaultLCID(), 0u);
    EXPECT_TRUE(IsValidLocale(SystemDefaultLCID()));
    EXPECT_TRUE(IsValidLocale(kLCIDUserDefault));
    EXPECT_FALSE(ICULocaleFromLCID(kLCIDSystemDefault).empty());
}

TEST(LocaleTest, PrimaryLanguage) {
    // The low ten bits of a locale number hold the language and the bits above them the region and
    // sort order. 0x0C1A is region 3 of language 0x1A, and in 0x00010407 the sort order 1 is
    // dropped as well, leaving 0x07.
    EXPECT_EQ(PrimaryLanguageOfLCID(0x0409), 0x09);
    EXPECT_EQ(PrimaryLanguageOfLCID(0x0C1A), 0x1A);
    EXPECT_EQ(PrimaryLanguageOfLCID(0x00010407), 0x07);
}

TEST(LocaleTest, CombiningCharactersByLanguage) {
    struct Case {
        uint32_t lcid;
        bool combining;
    };
    // The answer is about the language's own letters, so a language with precomposed accents such
    // as French counts too. A number without a locale gives false.
    const Case cases[] = {
        {0x0409, false}, // English: plain letters only
        {0x040C, true},  // French: é has a decomposed form
        {0x042A, true},  // Vietnamese: tone marks
        {0x0439, true},  // Hindi: vowel signs
        {0x0804, false}, // Chinese
        {0x7FFF, false}, // no such locale
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageHasCombiningCharacters(c.lcid), c.combining) << std::hex << c.lcid;
}

TEST(LocaleTest, NumberSeparatorsByLocale) {
    struct Case {
        uint32_t lcid;
        char16_t decimal;
        char16_t thousands;
    };
    // Each separator is a single UTF-16 unit, and the French one is not the ordinary space or
    // U+00A0, which matters when formatted numbers are compared or parsed.
    const Case cases[] = {
        {0x0409, u'.', u','},      // English (US)
        {0x0407, u',', u'.'},      // German
        {0x040C, u',', u'\u202F'}, // French: a narrow no-break space
        {0x7FFF, u'.', u','},      // no such locale: the defaults
    };
    for (const Case& c : cases) {
        // An unknown locale still gets usable settings, a point and a comma, so callers need no
        // check before formatting.
        const TFormatSettings settings = FormatSettingsOfLCID(c.lcid);
        EXPECT_EQ(settings.DecimalSeparator, c.decimal) << std::hex << c.lcid;
        EXPECT_EQ(settings.ThousandSeparator, c.thousands) << std::hex << c.lcid;
    }
}

} // namespace
} // namespace phrasel
