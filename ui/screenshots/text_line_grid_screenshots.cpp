/*
 * Draws two parallel texts side by side in a text-line grid and hands the widget to the caller's
 * save function. The texts are constant lists of lines, copied into locals that the grid reaches
 * through pointers. The strings go in first, then a language and font for each text, then the
 * colours, and the widget is told of the changes last, just before the save.
 */
#include "ui/screenshots/text_line_grid_screenshots.h"

#include "grid/text_line_grid.h"
#include "ui/text_line_grid_widget.h"

namespace phrasel {

namespace {

// The first verses of Genesis, English (King James) beside unpointed Hebrew, line by line, with
// a heading line each.
const TTextLines kEnglish = {
    u"<b>Genesis 1</b>",
    u"In the beginning God created the heaven and the earth.",
    u"And the earth was without form, and void; and darkness was upon the face of the deep. And the Spirit "
    u"of God moved upon the face of the waters.",
    u"And God said, Let there be light: and there was light.",
    u"And God saw the light, that it was good: and God divided the light from the darkness.",
    u"And God called the light Day, and the darkness he called Night. And the evening and the morning were "
    u"the first day.",
    u"Verses 1 to 5 of 31.",
};
// Line n here stands beside line n of the English, so both lists hold seven entries: a heading,
// five verses and a closing line. A line added to one needs its partner in the other.
const TTextLines kHebrew = {
    u"<b>בראשית א</b>",
    u"בראשית ברא אלהים את השמים ואת הארץ",
    u"והארץ היתה תהו ובהו וחשך על פני תהום ורוח אלהים מרחפת על פני המים",
    u"ויאמר אלהים יהי אור ויהי אור",
    u"וירא אלהים את האור כי טוב ויבדל אלהים בין האור ובין החשך",
    u"ויקרא אלהים לאור יום ולחשך קרא לילה ויהי ערב ויהי בקר יום אחד",
    u"פסוקים 1 עד 5 מתוך 31.",
};

fixed_lang_details_rec32 Language(uint32_t lcid, UnicodeStringView name, UnicodeStringView font,
                                  uint8_t size) {
    fixed_lang_details_rec32 l;
    l.SetLCID(lcid);
    l.Setlanguage_name(name);
    l.Setfont_name(font);
    l.Setfont_size(size);
    return l;
}

} // namespace

bool RenderTextLineGrids(
    const std::filesystem::path& out,
    const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    TTextLines english = kEnglish;
    TTextLines hebrew = kHebrew;
    // The entries point at the two locals above, which are declared before the grid and so outlive
    // it.
    TArrayOfStringlistAndColour texts(2);
    texts[0].Stringlist = &english;
    texts[1].Stringlist = &hebrew;
    TTextStringGridVirtual grid;
    TTextLineGridWidget widget(grid);
    widget.setWindowTitle(QStringLiteral("Parallel texts"));
    widget.resize(720, 300);
    grid.SetupTheStrings(texts, true);
    grid.SetOneLanguage(0, Language(0x0409, u"English", u"DejaVu Serif", 10));
    grid.SetOneLanguage(1, Language(0x040D, u"Hebrew", u"DejaVu Sans", 11));
    // The defaults come first, so that the colours set next for text 1, the Hebrew, are not
    // overwritten by them.
    grid.SetDefaultColours();
    grid.SetOneColour(1, 0x00FFFFFF, 0x00703010, 0x00502000, 0x00F4F8FC);
    grid.SetRowTo(1, 3);
    // The grid was changed directly and not through the widget, so the widget is notified before
    // it is pictured.
    widget.GridChanged();
    return save(widget, out, "text-line-grid");
}

} // namespace phrasel
