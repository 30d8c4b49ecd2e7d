#pragma once
// The extra text grid's logic without a toolkit: the lines found around a concordance line in the
// text files that share the source text's name and differ by a language code (name.en_srt,
// name.he_srt, ...), one entry a file, each in the font, reading direction and colour of its
// language, ready for the text-line grid (grid/text_line_grid.h).
//
// A line is the file's extension (a full stop, a two-letter language code, "_srt"), a tab and the
// text. The code's language gives the font: the favourite language of that language when the
// user has one, else "Tahoma" with the character set of the language's code page.

#include <cstdint>
#include <vector>

#include "grid/text_line_grid.h"
#include "platform/settings_records.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

class TFavouriteLangs;

struct TCharsetLCIDAndFontname {
    uint8_t charset = 0;
    // The primary language.
    uint16_t TheLCID = 0;
    UnicodeString fontname;
};
struct TCharsetLCIDAndFontnameHolder {
    TCharsetLCIDAndFontname info;
};
using TMyFontInfoList = std::vector<TCharsetLCIDAndFontnameHolder>;

inline constexpr UnicodeStringView kExtraGridDefaultFont = u"Tahoma";

// One entry per favourite language: its font character set, the primary language of its
// "sort as in" locale and its font name ("Tahoma" when it has none).
TMyFontInfoList FavouriteFontsOf(const TFavouriteLangs& langs);

// The character set that goes with a language's code page (177 Hebrew, 178 Arabic, 204
// Cyrillic, ...; 0 the western one).
uint8_t CharsetOfPrimaryLanguage(uint16_t primary);

// The colours of the visual style the window uses.
struct TExtraGridStyleColours {
    TColor selection_text = 0x00FFFFFF;
    TColor selection_background = 0x00000000;
    TColor normal_text = 0x00000000;
    TColor normal_background = 0x00FFFFFF;
};

// Number n's text colour: by n modulo 5, 1 to 4 the column colours 1 to 4 of the default colours
// and typefaces, 0 the style's normal text colour.
TColor ColumnColourByNumber(int32_t n, const TColoursAndTypefacesRec& colours, TColor normal_text);

class TExtraTextGridModel {
public:
    TExtraTextGridModel() = default;
    TExtraTextGridModel(const TExtraTextGridModel&) = delete;
    TExtraTextGridModel& operator=(const TExtraTextGridModel&) = delete;

    TMyFontInfoList FavouriteFonts;

    // Fills the entries from lines (each ".xx_srt", a tab and the text) under caption; language
    // is the text settings' language block, which every entry starts from.
    void Addlines(const std::vector<UnicodeString>& lines, UnicodeStringView caption,
                  const fixed_lang_details_rec32& language, const TColoursAndTypefacesRec& colours,
                  const TExtraGridStyleColours& style);
    void ClearLines();

    const UnicodeString& Caption() const { return fCaption; }
    // One entry a line, its string list the line; the grid reads them (SetupTheStrings).
    TArrayOfStringlistAndColour& AStringArray() { return fStringArray; }

private:
    UnicodeString fCaption;
    // The entries' string lists, owned here (the grid's entries point at them).
    std::vector<std::unique_ptr<TTextLines>> fLines;
    TArrayOfStringlistAndColour fStringArray;
};

} // namespace phrasel
