// The extra text grid's logic: the favourite fonts, the column colours and the filling of the
// entries from the companion files' lines.
#include "shell/extra_text_grid.h"

#include <memory>

#include "platform/locale.h"
#include "shell/favourite_langs.h"

namespace phrasel {

namespace {

// The extension's length (".xx_srt") before the tab.
constexpr size_t kExtensionLength = 7;
// These blanks go in between the extension and its tab, so ".en_srt", tab, "Hello" becomes
// ".en_srt", five blanks, tab, "Hello".
constexpr UnicodeStringView kAfterExtension = u"     ";

bool IsWhite(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x00A0;
}

// Text made up wholly of white space gives an empty string: the first loop runs b up to e, and the
// second stops at once.
UnicodeString StripWhiteSpace(UnicodeStringView s) {
    size_t b = 0, e = s.size();
    while (b < e && IsWhite(s[b]))
        ++b;
    while (e > b && IsWhite(s[e - 1]))
        --e;
    return UnicodeString(s.substr(b, e - b));
}

// A CR LF pair becomes one blank, so a wrapped text stays on one line with its words apart. A CR
// or LF standing alone is copied unchanged.
UnicodeString WithoutLineEnds(UnicodeStringView s) {
    UnicodeString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
            out += u' ';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Adds the default sublanguage, so Hebrew, 0x0D, gives 0x040D. 0 stays 0, otherwise an unknown
// language would turn into the locale 0x0400.
uint32_t LCIDOfPrimary(uint16_t primary) {
    return primary == 0 ? 0 : (0x0400u | primary);
}

} // namespace

uint8_t CharsetOfPrimaryLanguage(uint16_t primary) {
    if (primary == 0)
        return 0;
    switch (LCIDToCodePage(LCIDOfPrimary(primary))) {
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    default: return 0;
    }
}

TMyFontInfoList FavouriteFontsOf(const TFavouriteLangs& langs) {
    TMyFontInfoList fonts;
    for (int32_t i = 0; i < langs.Count(); ++i) {
        const fixed_lang_details_rec32 l = langs.Language(i);
        TCharsetLCIDAndFontnameHolder h;
        h.info.charset = l.font_charset();
        // Reduced to the primary language so that a favourite matches whatever its country: 0x0809
        // and 0x0409 both give 0x09, which is what Addlines compares with.
        h.info.TheLCID = PrimaryLanguageOfLCID(l.sort_as_in());
        h.info.fontname = l.font_name().empty() ? UnicodeString(kExtraGridDefaultFont) : l.font_name();
        fonts.push_back(std::move(h));
    }
    return fonts;
}

TColor ColumnColourByNumber(int32_t n, const TColoursAndTypefacesRec& colours, TColor normal_text) {
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 4, then 4.
    const int32_t k = ((n % 5) + 5) % 5;
    return k == 0 ? normal_text : colours.column_colour(k);
}

void TExtraTextGridModel::ClearLines() {
    // The entries go first because they hold plain pointers to the string lists that fLines owns.
    fStringArray.clear();
    fLines.clear();
}

// Reads FavouriteFonts but does not fill it, so the caller sets it beforehand. Caption and entries
// of an earlier call are replaced.
void TExtraTextGridModel::Addlines(const std::vector<UnicodeString>& lines, UnicodeStringView caption,
                                   const fixed_lang_details_rec32& language,
                                   const TColoursAndTypefacesRec& colours, const TExtraGridStyleColours& style) {
    ClearLines();
    fCaption = UnicodeString(caption);
    for (size_t i = 0; i < lines.size(); ++i) {
        UnicodeString line = StripWhiteSpace(WithoutLineEnds(lines[i]));
        // Skips the full stop: ".he_srt" gives "he". A line under three characters gives an empty
        // code, which leads to primary language 0 and the default font.
        const UnicodeString code = line.size() >= 3 ? line.substr(1, 2) : UnicodeString();
        line.insert(std::min(line.size(), kExtensionLength), kAfterExtension);

        const uint16_t primary = PrimaryLanguageOfCode(code);
        uint8_t charset = CharsetOfPrimaryLanguage(primary);
        UnicodeString font(kExtraGridDefaultFont);
        // The first favourite of the language wins. An unknown code, 0, is kept from matching a
        // favourite whose own locale is 0.
        for (const TCharsetLCIDAndFontnameHolder& f : FavouriteFonts)
            if (primary != 0 && f.info.TheLCID == primary) {
                charset = f.info.charset;
                font = f.info.fontname;
                break;
            }

        TStringlistAndColour_rec entry;
        TLangFilenameAndColour& lc = entry.lang_and_colour;
        lc.lang_details = language;
        lc.lang_details.Setfont_charset(charset);
        lc.lang_details.Setfont_name(font);
        lc.lang_details.SetLCID(LCIDOfPrimary(primary));
        lc.lang_details.Setlanguage_name(code);
        lc.right_to_left = BiDiModeFromLCID(LCIDOfPrimary(primary)) == TBiDiMode::bdRightToLeft;
        lc.seltext_colour = style.selection_text;
        lc.selbkg_colour = style.selection_background;
        lc.text_colour = ColumnColourByNumber(static_cast<int32_t>(i), colours, style.normal_text);
        lc.textbk_colour = style.normal_background;
        fLines.push_back(std::make_unique<TTextLines>(TTextLines{std::move(line)}));
        // The pointer stays good while fLines grows, since the vector moves the unique_ptrs and
        // not the string lists they own.
        entry.Stringlist = fLines.back().get();
        fStringArray.push_back(std::move(entry));
    }
}

} // namespace phrasel
