// The extra text grid's logic: each companion file's line with its language's font, direction
// and column colour; unknown codes and a missing favourite give "Tahoma"; the line is cleaned and
// padded after its extension; short and odd lines are taken safely.

#include "shell/extra_text_grid.h"

#include <gtest/gtest.h>

#include "shell/favourite_langs.h"

namespace phrasel {
namespace {

TColoursAndTypefacesRec Colours() {
    TColoursAndTypefacesRec c;
    // Columns count from 1. Column n gets n times 0x100, so 0x100 to 0x400, and each colour tells
    // which column it came from.
    for (int32_t n = 1; n <= 4; ++n)
        c.Setcolumn_colour(n, 0x00000100u * static_cast<TColor>(n));
    return c;
}

const TExtraGridStyleColours kStyle{0x00FFFFFE, 0x00800000, 0x00010101, 0x00F0F0F0};

TEST(ColumnColourByNumberTest, NumbersGoRoundTheFourColumnColoursAndTheNormalText) {
    const TColoursAndTypefacesRec c = Colours();
    // The colours repeat after five numbers: 0 and 5 give the normal text colour, 1 to 4 the
    // columns, and 6 is column 1 again.
    const TColor expected[] = {0x00010101, 0x100, 0x200, 0x300, 0x400, 0x00010101, 0x100};
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_EQ(ColumnColourByNumber(n, c, 0x00010101), expected[n]) << n;
}

TEST(ExtraTextGridTest, EachLineTakesItsLanguagesFontDirectionAndColour) {
    TExtraTextGridModel model;
    TCharsetLCIDAndFontnameHolder hebrew_font;
    // The font is looked up by the primary language alone, 0x0D for Hebrew, without the part that
    // names a country.
    hebrew_font.info = {177, 0x0D, u"DejaVu Sans"};
    model.FavouriteFonts.push_back(hebrew_font);
    fixed_lang_details_rec32 language;
    language.Setfont_size(12);
    // Each line holds the file's extension, a tab and the text; the two letters after the dot give
    // the language. Of these languages only Hebrew has a favourite font.
    const std::vector<UnicodeString> lines = {
        u".en_srt\tIn the beginning\r\nGod created",
        u".he_srt\tבראשית ברא אלהים  ",
        u".zz_srt\tunknown code",
        u".fr_srt\tAu commencement",
        u".ar_srt\tفي البدء",
        u".de_srt\tIm Anfang",
    };
    model.Addlines(lines, u"/texts/genesis.txt", language, Colours(), kStyle);
    EXPECT_EQ(model.Caption(), u"/texts/genesis.txt");
    TArrayOfStringlistAndColour& a = model.AStringArray();
    ASSERT_EQ(a.size(), lines.size());

    // Five blanks are added after the extension, before the tab, and the line break inside the
    // text becomes one blank, so that the entry stays on one line.
    EXPECT_EQ((*a[0].Stringlist)[0], u".en_srt     \tIn the beginning God created");
    // Blanks at the end of the text are cut off.
    EXPECT_EQ((*a[1].Stringlist)[0], u".he_srt     \tבראשית ברא אלהים");
    struct Expect {
        const char16_t* font;
        uint8_t charset;
        bool rtl;
        TColor text;
    } const expected[] = {
        {u"Tahoma", 0, false, 0x00010101},   {u"DejaVu Sans", 177, true, 0x100},
        {u"Tahoma", 0, false, 0x200},        {u"Tahoma", 0, false, 0x300},
        {u"Tahoma", 178, true, 0x400},       {u"Tahoma", 0, false, 0x00010101},
    };
    for (size_t i = 0; i < a.size(); ++i) {
        const TLangFilenameAndColour& lc = a[i].lang_and_colour;
        EXPECT_EQ(lc.lang_details.font_name(), expected[i].font) << i;
        EXPECT_EQ(lc.lang_details.font_charset(), expected[i].charset) << i;
        EXPECT_EQ(lc.right_to_left, expected[i].rtl) << i;
        EXPECT_EQ(lc.text_colour, expected[i].text) << i;
        EXPECT_EQ(lc.seltext_colour, kStyle.selection_text);
        EXPECT_EQ(lc.selbkg_colour, kStyle.selection_background);
        EXPECT_EQ(lc.textbk_colour, kStyle.normal_background);
        EXPECT_EQ(lc.lang_details.font_size(), 12); // the rest of the text settings' block stays
    }
    EXPECT_EQ(a[2].lang_and_colour.lang_details.LCID(), 0u); // an unknown code: primary language 0
    // The primary language 0x0D with sublanguage 1 above its ten bits: 0x400 + 0x0D = 0x040D.
    EXPECT_EQ(a[1].lang_and_colour.lang_details.LCID(), 0x040Du);

    model.ClearLines();
    EXPECT_TRUE(model.AStringArray().empty());
}

TEST(ExtraTextGridTest, ShortAndOddLinesAreTakenSafely) {
    TExtraTextGridModel model;
    const std::vector<UnicodeString> lines = {u"", u".e", u"  \r\n  ", u".he", u"\r\n.he_srt\ttext"};
    model.Addlines(lines, u"", fixed_lang_details_rec32(), Colours(), kStyle);
    TArrayOfStringlistAndColour& a = model.AStringArray();
    // A line is kept even if it is empty or blank, so entry numbers go on matching line numbers.
    ASSERT_EQ(a.size(), lines.size());
    // An empty line has no extension, and just the five blanks are left.
    EXPECT_EQ((*a[0].Stringlist)[0], u"     ");
    EXPECT_EQ((*a[1].Stringlist)[0], u".e     ");
    // The line break in front has to go before the extension is read, or the language code would
    // not be found.
    EXPECT_EQ((*a[4].Stringlist)[0], u".he_srt     \ttext");
    // The two letters after the dot are enough; "_srt" is not needed.
    EXPECT_TRUE(a[3].lang_and_colour.right_to_left);
}

TEST(ExtraTextGridTest, FavouriteLanguagesGiveTheirFontsByPrimaryLanguage) {
    TFavouriteLangs langs;
    fixed_lang_details_rec32 hebrew;
    hebrew.Setlanguage_name(u"Hebrew");
    // The lower ten bits are the primary language: 0x040D gives 0x0D, and 0x080C further down
    // gives 0x0C.
    hebrew.Setsort_as_in(0x040D);
    hebrew.Setfont_charset(177);
    hebrew.Setfont_name(u"Noto Sans Hebrew");
    langs.Add(hebrew);
    fixed_lang_details_rec32 french;
    french.Setlanguage_name(u"French");
    // No font name is set for French, which leads to the "Tahoma" expected below.
    french.Setsort_as_in(0x080C);
    langs.Add(french);
    const TMyFontInfoList fonts = FavouriteFontsOf(langs);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].info.TheLCID, 0x0D);
    EXPECT_EQ(fonts[0].info.charset, 177);
    EXPECT_EQ(fonts[0].info.fontname, u"Noto Sans Hebrew");
    EXPECT_EQ(fonts[1].info.TheLCID, 0x0C);
    EXPECT_EQ(fonts[1].info.fontname, u"Tahoma");
    EXPECT_TRUE(FavouriteFontsOf(TFavouriteLangs()).empty());
}

} // namespace
} // namespace phrasel
