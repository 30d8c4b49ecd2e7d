/*
 * Checks the list of installed languages: one sorted entry per shortened language name, with the
 * user's own locale standing for its language. Each test builds its own list from a UK English
 * locale, so entries removed in one test cannot affect another.
 */
#include "text/language_details.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/compare.h"

namespace phrasel {
namespace {

constexpr uint32_t kEnglishUK = 0x0809;
constexpr uint32_t kDanish = 0x0406;

TEST(InstalledLanguagesTest, OneSortedEntryPerLanguageName) {
    TAllInstalledLanguages languages(kEnglishUK);
    const auto& names = languages.ListOfAllNames();
    ASSERT_GT(languages.AllLanguagesCount(), 20);
    EXPECT_FALSE(languages.Modified());
    // Strictly less than zero rules out duplicates as well as wrong order; writing i + 1 < size()
    // avoids unsigned wrap-around on an empty list.
    for (size_t i = 0; i + 1 < names.size(); ++i)
        EXPECT_LT(CompareByLocale(names[i].name, names[i + 1].name, 0x0409, false), 0)
            << i << " not sorted or not distinct";
    for (const auto& entry : names) {
        EXPECT_EQ(entry.name, entry.holder.rec.short_name);
        EXPECT_NE(entry.holder.rec.LCID, 0u);
        EXPECT_EQ(entry.name.find(u'('), UnicodeString::npos);
    }
    // Every locale number is listed, more of them than there are names.
    EXPECT_GE(languages.all_LCIDS().size(), names.size());
    EXPECT_NE(std::find(languages.all_LCIDS().begin(), languages.all_LCIDS().end(), kDanish),
              languages.all_LCIDS().end());
}

TEST(InstalledLanguagesTest, TheUsersOwnLocaleStandsForItsLanguage) {
    TAllInstalledLanguages languages(kEnglishUK);
    const auto& names = languages.ListOfAllNames();
    const int32_t english = languages.IndexOfName(u"English");
    // Stops the test here, because a negative index means not found and would be used as a
    // subscript below.
    ASSERT_GE(english, 0);
    EXPECT_EQ(names[english].holder.rec.LCID, kEnglishUK);
    EXPECT_TRUE(names[english].holder.rec.installed);
    // The lower-case spelling checks that lookup ignores case.
    const int32_t danish = languages.IndexOfName(u"danish");
    ASSERT_GE(danish, 0);
    // The low ten bits hold the primary language (0x0406 & 0x3FF is 6), so any regional Danish
    // locale passes.
    EXPECT_EQ(names[danish].holder.rec.LCID & 0x3FF, kDanish & 0x3FF);
}

TEST(InstalledLanguagesTest, RemoveFromAvailableTakesTheBlocksLanguageName) {
    TAllInstalledLanguages languages(kEnglishUK);
    const int32_t count = languages.AllLanguagesCount();
    fixed_lang_details_rec32 block;
    block.Setlanguage_name(u"Klingon of nowhere");
    languages.RemoveFromAvailable(block);
    // A name that is not listed must leave the list unchanged.
    EXPECT_EQ(languages.AllLanguagesCount(), count);
    block.Setlanguage_name(u"Danish");
    languages.RemoveFromAvailable(block);
    EXPECT_EQ(languages.AllLanguagesCount(), count - 1);
    EXPECT_LT(languages.IndexOfName(u"Danish"), 0);
}

TEST(InstalledLanguagesTest, ShortenedNamesAndPrimaryLanguages) {
    EXPECT_EQ(ShortenedSysLanguageName(u"Norwegian (Bokmal)"), u"Norwegian");
    EXPECT_EQ(ShortenedSysLanguageName(u"Danish"), u"Danish");
    // Both reduce to primary language 9 and differ only in the higher, regional bits; 0x0406
    // reduces to 6.
    EXPECT_TRUE(SamePrimaryLanguage(0x0409, 0x0809));
    EXPECT_FALSE(SamePrimaryLanguage(0x0409, 0x0406));
}

} // namespace
} // namespace phrasel
