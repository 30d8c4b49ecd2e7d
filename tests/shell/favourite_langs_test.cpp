// Tests of the favourite-languages list and its file "language_choices.ini".

#include "shell/favourite_langs.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "shell/form_state_ini.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

// Turns UTF-16 text into UTF-8, so that a failed comparison prints readable text.
std::string Narrow(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// Gives the fields that most tests do not care about fixed values; a test that checks one of them
// sets it again afterwards.
fixed_lang_details_rec32 Language(UnicodeStringView name, uint8_t preference, uint32_t sort_as_in) {
    fixed_lang_details_rec32 f;
    f.Setlanguage_name(name);
    f.Setpreference(preference);
    f.Setsort_as_in(sort_as_in);
    f.Setcodepage(1252);
    f.Setdos_codepage(850);
    f.Setfont_name(u"Tahoma");
    f.Setfont_size(10);
    return f;
}

// The reader accepts a section that is not a numbered custom one only if its name is among these.
const std::vector<UnicodeString> kKnownNames = {u"English", u"French", u"German", u"Spanish"};

class FavouriteLangsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder = UserReadWriteFolder() + u"langs-test/";
        std::error_code ec;
        // The form with an error code does not throw if the folder cannot be removed. Creating it
        // below does throw on failure, which ends the test at once.
        fs::remove_all(PathFromUnicode(fFolder), ec);
        fs::create_directories(PathFromUnicode(fFolder));
        fFile = fFolder + UnicodeString(kLanguageChoicesIni);
        // The sort strings are static and shared by all lists, so strings left by an earlier test
        // would shift the numbers that the languages store.
        TFavouriteLangs::CustomSortStrings().clear();
    }
    void WriteText(std::u16string_view text) {
        // Binary mode keeps the bytes as encoded; in text mode some platforms would add a byte at
        // each line end and spoil the UTF-16.
        std::ofstream out(PathFromUnicode(fFile), std::ios::binary);
        const std::string bytes = EncodeUTF16LEWithBOM(text);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    UnicodeString fFolder;
    UnicodeString fFile;
};

TEST_F(FavouriteLangsTest, RoundTripKeepsEveryFieldSortsAndFindsTheMainLanguage) {
    TFavouriteLangs list;
    // Spanish is given values that differ from the helper's in most fields, so a field that was
    // not saved or read shows up.
    fixed_lang_details_rec32 spanish = Language(u"Spanish", kLangAlternative, 0x0C0A);
    spanish.Sethyphens_separate_words(true);
    spanish.Setcodepage(1252);
    spanish.Setdos_codepage(437);
    spanish.Setfont_name(u"DejaVu Sans");
    spanish.Setfont_charset(1);
    spanish.Setfont_size(12);
    spanish.Setsymbols_as_characters(u"' \\-");
    spanish.Setsymbols_at_start(true);
    spanish.Setsymbols_at_end(true);
    TFavouriteLangs::CustomSortStrings().push_back(u"a b c ch d");
    // The number counts from 1 into the shared strings, so 1 is the string just added,
    // CustomSortStrings()[0].
    spanish.Setcustom_sort_entries(1);
    fixed_lang_details_rec32 klingon = Language(u"Klingon", kLangMain, 0x0409);
    // Klingon is not a known name and must be marked custom, which sends it to a numbered section;
    // the others are saved under their own names.
    klingon.Setcustom(true);
    list.Add(spanish);
    list.Add(Language(u"english", kLangMain, 0x0809));
    list.Add(klingon);
    list.Add(Language(u"French", kLangNotInstalled, 0x040C));

    UnicodeString error;
    ASSERT_TRUE(list.SaveAllFavouritesToFile(fFile, &error)) << Narrow(error);
    const TMyIniFile ini(fFile);
    ASSERT_TRUE(ini.SectionExists(u"Custom Language 1"));
    EXPECT_EQ(Narrow(ini.ReadString(u"Custom Language 1", u"language name", u"")), "Klingon");
    EXPECT_EQ(Narrow(ini.ReadString(u"Spanish", u"preference", u"")), "alternative language");
    EXPECT_EQ(Narrow(ini.ReadString(u"French", u"preference", u"")), "language not installed in system");
    // The key order is fixed too: the name comes first and the custom sort string last of the 13.
    const std::vector<UnicodeString> keys = ini.ReadSectionValues(u"Spanish");
    ASSERT_EQ(keys.size(), 13u);
    EXPECT_EQ(Narrow(keys.front()), "language name=Spanish");
    EXPECT_EQ(Narrow(keys.back()), "custom sort string=a b c ch d");

    TFavouriteLangs read;
    ASSERT_TRUE(read.ReadAllFavouritesFromFile(fFile, kKnownNames));
    // The names come back sorted without regard to case, with "english" before "French", and are
    // joined by tabs.
    EXPECT_EQ(Narrow(read.NamesOfAllLanguages()), "english\tFrench\tKlingon\tSpanish");
    // Klingon (custom, read first) and English (known, read later) are both main: the last read wins.
    EXPECT_EQ(read.CurrentLangNum(), 0);
    const fixed_lang_details_rec32 s = read.Language(read.IndexOf(u"SPANISH"));
    EXPECT_FALSE(s.custom());
    EXPECT_EQ(s.preference(), kLangAlternative);
    EXPECT_EQ(s.sort_as_in(), 0x0C0Au);
    EXPECT_TRUE(s.hyphens_separate_words());
    EXPECT_EQ(s.dos_codepage(), 437);
    EXPECT_EQ(Narrow(s.font_name()), "DejaVu Sans");
    EXPECT_EQ(s.font_charset(), 1);
    EXPECT_EQ(s.font_size(), 12);
    EXPECT_EQ(Narrow(s.symbols_as_characters()), "' \\-");
    EXPECT_TRUE(s.symbols_at_start());
    EXPECT_TRUE(s.symbols_at_end());
    // The number still leads to the right string after reading, which the next check confirms
    // through the shared list.
    ASSERT_EQ(s.custom_sort_entries(), 1);
    EXPECT_EQ(Narrow(TFavouriteLangs::CustomSortStrings()[0]), "a b c ch d");
    EXPECT_TRUE(read.Language(read.IndexOf(u"Klingon")).custom());
    EXPECT_EQ(read.Preference(read.IndexOf(u"French")), kLangNotInstalled);
}

TEST_F(FavouriteLangsTest, CustomDetectionDuplicatesAndTheLimitOfCustomSections) {
    // Each section tries one rule: a known name with another language name, two sections naming
    // English, a number above the limit, a missing name with an unknown preference, and a section
    // that is not known.
    WriteText(u"[French]\r\nlanguage name=Fran\u00E7ais\r\npreference=main language\r\n"
              u"[Custom Language 1]\r\nlanguage name=English\r\nfont size=14\r\n"
              u"[English]\r\nlanguage name=English\r\nfont size=9\r\n"
              u"[Custom Language 22]\r\nlanguage name=Too Far\r\n"
              u"[German]\r\npreference=something else\r\n"
              u"[Unknown]\r\nlanguage name=Unknown\r\n");
    TFavouriteLangs list;
    std::vector<UnicodeString> notices;
    ASSERT_TRUE(list.ReadAllFavouritesFromFile(fFile, kKnownNames, &notices));
    // Only the first of two sections giving "English" is kept; section 22 and a section whose name
    // is not a known language are not read.
    EXPECT_EQ(Narrow(list.NamesOfAllLanguages()), "\tEnglish\tFran\xC3\xA7"
                                                  "ais");
    // Size 14 belongs to the custom section and 9 to the plain one, so the size tells which of the
    // two was kept.
    EXPECT_EQ(list.Language(list.IndexOf(u"English")).font_size(), 14);
    EXPECT_TRUE(list.Language(list.IndexOf(u"English")).custom());
    // A section named after a known language with another name is custom.
    const fixed_lang_details_rec32 french = list.Language(list.IndexOf(u"Fran\u00E7ais"));
    EXPECT_TRUE(french.custom());
    // French is the one language marked as main here, and reading makes it the current one.
    EXPECT_EQ(list.CurrentLangNum(), list.IndexOf(u"Fran\u00E7ais"));
    // German's section has no name: an empty name, custom, default values, unknown preference 1.
    const fixed_lang_details_rec32 german = list.Language(list.IndexOf(u""));
    EXPECT_EQ(german.preference(), kLangAvailable);
    EXPECT_EQ(german.codepage(), 1252);
    EXPECT_EQ(german.dos_codepage(), 850);
    EXPECT_EQ(Narrow(german.font_name()), "Tahoma");
    EXPECT_EQ(german.font_size(), 10);
    // The section beyond the limit is reported; the unknown section and the second English are
    // dropped without a notice.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(u"Too Far"), UnicodeString::npos) << Narrow(notices[0]);

    // Written back, the custom ones go to numbered sections in list order.
    ASSERT_TRUE(list.SaveAllFavouritesToFile(fFile));
    const TMyIniFile ini(fFile);
    // The default "?" tells a stored empty name from a missing key. The nameless language sorts
    // first and so becomes number 1.
    EXPECT_EQ(Narrow(ini.ReadString(u"Custom Language 1", u"language name", u"?")), "");
    EXPECT_EQ(Narrow(ini.ReadString(u"Custom Language 2", u"language name", u"")), "English");
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(Narrow(ini.ReadString(u"Custom Language 3", u"language name", u"")), "Fran\xC3\xA7"
                                                                                   "ais");
    // Sections of the old file are not carried over: French is now custom and is saved under a
    // number instead.
    EXPECT_FALSE(ini.SectionExists(u"French"));
    EXPECT_FALSE(ini.SectionExists(u"Custom Language 22"));
}

TEST_F(FavouriteLangsTest, SavingKeepsAtMost21CustomLanguagesAndSaysSo) {
    TFavouriteLangs list;
    // The letter is 'A' + i, so the names run from B (1) to X (23). The twenty-first is V, which
    // leaves W and X over the limit.
    for (int i = 1; i <= 23; ++i) {
        fixed_lang_details_rec32 f =
            Language(u"Custom " + UnicodeString(1, static_cast<char16_t>(u'A' + i)), kLangAvailable, 0);
        f.Setcustom(true);
        list.Add(f);
    }
    // German is not custom, so it does not count towards the 21 and is saved although it comes
    // after them.
    list.Add(Language(u"German", kLangAvailable, 0x0407));
    std::vector<UnicodeString> notices;
    ASSERT_TRUE(list.SaveAllFavouritesToFile(fFile, nullptr, &notices));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find(u"Custom W"), UnicodeString::npos) << Narrow(notices[0]);
    EXPECT_NE(notices[1].find(u"Custom X"), UnicodeString::npos) << Narrow(notices[1]);

    TFavouriteLangs read;
    ASSERT_TRUE(read.ReadAllFavouritesFromFile(fFile, kKnownNames));
    // 21 custom languages and German.
    EXPECT_EQ(read.Count(), 22);
    EXPECT_GE(read.IndexOf(u"German"), 0);
    EXPECT_GE(read.IndexOf(u"Custom V"), 0);
    EXPECT_EQ(read.IndexOf(u"Custom W"), -1);
}

TEST_F(FavouriteLangsTest, MissingFileAndFailedSave) {
    TFavouriteLangs list;
    list.Add(Language(u"German", kLangMain, 0x0407));
    // A missing file gives false and leaves the list as it was, still with its one language.
    EXPECT_FALSE(list.ReadAllFavouritesFromFile(fFolder + u"absent.ini", kKnownNames));
    EXPECT_EQ(list.Count(), 1);

    // A failed save says which file; the old file is replaced only by a complete new one.
    ASSERT_TRUE(list.SaveAllFavouritesToFile(fFile));
    // Puts a plain file where the next save needs a folder, so that save cannot succeed. The
    // temporary stream is closed at the end of this statement.
    std::ofstream(PathFromUnicode(fFolder + u"blocker")) << "x";
    UnicodeString error;
    EXPECT_FALSE(list.SaveAllFavouritesToFile(fFolder + u"blocker/language_choices.ini", &error));
    EXPECT_NE(error.find(u"blocker"), UnicodeString::npos) << Narrow(error);
    TFavouriteLangs read;
    ASSERT_TRUE(read.ReadAllFavouritesFromFile(fFile, kKnownNames));
    EXPECT_EQ(read.Count(), 1);
}

TEST_F(FavouriteLangsTest, ListOperations) {
    TFavouriteLangs list;
    list.AddToFavourites(Language(u"German", kLangAvailable, 0x0407));
    // The name differs only in case, so this counts as the same language and the list does not
    // grow.
    list.AddToFavourites(Language(u"GERMAN", kLangMain, 0x0407));
    list.AddToFavourites(Language(u"French", kLangMain, 0x040C));
    EXPECT_EQ(list.Count(), 2);
    list.SetCurrentNumToPreferred();
    EXPECT_EQ(list.CurrentLangNum(), 1);
    list.MatchCurrentLangNumToLCID(0x0407);
    EXPECT_EQ(list.CurrentLangNum(), 0);
    // No language here has this number; the current one then stays as it was.
    list.MatchCurrentLangNumToLCID(0x0411);
    EXPECT_EQ(list.CurrentLangNum(), 0);
    // An index past the end gives an empty record, not an error.
    EXPECT_EQ(list.Language(5).language_name(), u"");
    // Only the name is compared, and without regard to case. Removing the current language leaves
    // none current, even though French is still there.
    list.RemoveFromFavourites(Language(u"german", 0, 0));
    EXPECT_EQ(list.CurrentLangNum(), -1);
    EXPECT_EQ(Narrow(list.NamesOfAllLanguages()), "French");
    // An index that does not exist is ignored.
    list.Delete(7);
    EXPECT_EQ(list.Count(), 1);
}

TEST(FavouriteLangs, ReadableSymbols) {
    // A blank, a backslash and a tab become a backslash and four hex digits; the letter stays as
    // it is. The backslash itself must be coded, or reading back would take it for the start of a
    // code.
    EXPECT_EQ(Narrow(SymbolsToReadable(u"a \\\t")), "a\\0020\\005C\\0009");
    for (UnicodeStringView s : {u"", u"'-", u" \\\t=;[", u"0123456789"})
        EXPECT_EQ(SymbolsFromReadable(SymbolsToReadable(s)), s);
    // At most ten symbols are kept, so the 14 letters are cut after "j".
    EXPECT_EQ(Narrow(SymbolsFromReadable(u"abcdefghijklmn")), "abcdefghij");
    // A backslash without four hex digits after it is not a code and is kept as written.
    EXPECT_EQ(Narrow(SymbolsFromReadable(u"\\zz\\12")), "\\zz\\12");
}

TEST(FavouriteLangs, TwoLetterCodes) {
    struct TCase {
        // Case does not matter, and 0 stands for no language: it is the answer for an unknown
        // pair, a wrong length or a digit.
        const char16_t* code;
        uint16_t primary;
    } cases[] = {{u"fr", 0x0C}, {u"EN", 0x09}, {u"de", 0x07}, {u"ar", 0x01},
                 {u"xq", 0},    {u"e", 0},     {u"eng", 0},   {u"f1", 0}};
    for (const TCase& c : cases)
        EXPECT_EQ(PrimaryLanguageOfCode(c.code), c.primary) << Narrow(c.code);
}

} // namespace
} // namespace phrasel
