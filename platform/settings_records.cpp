/*
 * Supplies the starting values of the settings records, converts menu shortcuts between a 16-bit
 * value and text, and holds the tables that describe record fields by name, byte offset, kind and
 * count. The default builders take a freshly constructed record and fill it through its setters,
 * so fields they skip keep what the constructor gave them. The tables repeat, as data, the offsets
 * the accessors use; a layout change has to be made in both places. The two shortcut functions
 * share one key-name table, which is searched by code when writing and by name when reading.
 */
#include "platform/settings_records.h"

#include <cstring>

namespace phrasel {

using K = TFieldKind;

// ---------------------------------------------------------------------------------------------
// Defaults

textsett_rec32 wordlist_index_settings_rec::TextSettings() const {
    // The result is a separate copy, so changes to it reach this record through SetTextSettings.
    // The block begins at byte 4 and the mutual-information settings at 3032, which leaves
    // kTextSettingsSize no more than 3028 bytes.
    textsett_rec32 settings;
    std::memcpy(settings.Bytes(), Bytes() + kTextSettingsOffset, kTextSettingsSize);
    return settings;
}

// Replaces the embedded block as a whole. To alter one text setting, read the block with
// TextSettings, change the copy and write it back; the running-word base in bytes 0 to 3 is
// untouched.
void wordlist_index_settings_rec::SetTextSettings(const textsett_rec32& settings) {
    std::memcpy(Bytes() + kTextSettingsOffset, settings.Bytes(), kTextSettingsSize);
}

// Millimetres, pixels, margins and paper size all describe the same page here, so changing one of
// them means changing the others with it.
TQBPrinter_rec DefaultPrinterInfo() {
    // A4 portrait at 300 pixels per inch with margins of 2 cm.
    constexpr int32_t ppi = 300;
    // One inch is 25.4 mm, so the factor 10 / 254 keeps the sum in integers, and the division
    // drops the fraction: 20 mm gives 60000 / 254 = 236 pixels and 277 mm gives 831000 / 254 =
    // 3271.
    auto pixels = [](int32_t mm) { return static_cast<int32_t>(mm * ppi * 10 / 254); };
    TQBPrinter_rec r;
    r.Setpixels_per_inch(ppi);
    // Left, top, right, bottom. The last two are positions measured from the same corner as the
    // first two, not widths: 210 - 20 = 190 and 297 - 20 = 277.
    const int32_t mm[4] = {20, 20, 190, 277};
    for (int32_t edge = 0; edge < 4; ++edge) {
        r.Setprintable_mm(edge, mm[edge]);
        r.Setprintable_pixels(edge, pixels(mm[edge]));
        // The value is in the measurement unit set below, centimetres, and has to agree with the
        // 20 mm edges. With unit 0 the same 2.0 would mean inches.
        r.Setmargin(edge, 2.0f);
    }
    // 3271 - 236 = 3035. This field also marks the record as filled, since a height of 0 makes it
    // count as empty.
    r.Setprintable_height(pixels(277) - pixels(20));
    // 300 / 96 = 3.125 printer pixels for each pixel of a 96 per inch screen.
    r.Setscale_factor(static_cast<float>(ppi) / 96.0f);
    r.Setheader_shown(false);
    r.Setfooter_shown(true);
    r.Setfooter_text(u"<page number>");
    r.Setmeasurement_unit(1);
    r.Setorientation(0);
    r.Setpaper_width_mm(210);
    r.Setpaper_height_mm(297);
    return r;
}

TMediaMarkersRec DefaultMediaMarkers() {
    TMediaMarkersRec r;
    r.Sethow_found(1);
    r.Setdefault_duration(5);
    // The array length comes from kExtensions, so raising that constant without adding an entry
    // here would leave a null pointer for the loop to pass on. The record has no room for a
    // seventh either: 1156 + 6 * 22 = 1288, where overlap_seconds is stored.
    const char16_t* extensions[TMediaMarkersRec::kExtensions] = {u".mp3", u".wav",  u".ogg",
                                                                 u".mp4", u".webm", u".avi"};
    for (int32_t i = 0; i < TMediaMarkersRec::kExtensions; ++i)
        r.Setextension(i, extensions[i]);
    r.Setoverlap_seconds(0.5f);
    return r;
}

TPlotSettingsRec DefaultPlotSettings() {
    TPlotSettingsRec r;
    // This length is stored although plot_context_wanted is not set here, so a usable value is
    // already present when contexts are switched on.
    r.Setplot_context_characters(100);
    return r;
}

TWordCloudSettingsRec DefaultWordCloudSettings() {
    // No field needs a value of its own, so the value-initialised record is the default.
    return {};
}

TCollocateScriptRec DefaultCollocateScriptSettings() {
    TCollocateScriptRec r;
    // Every limit first gets the widest useful range, 1 to INT32_MAX. Both ends are inclusive, so
    // a count of 0 falls outside it.
    for (auto limit :
         {TCollocateScriptRec::WordLength, TCollocateScriptRec::Frequency, TCollocateScriptRec::Texts,
          TCollocateScriptRec::CollocateTotal, TCollocateScriptRec::CollocateRows}) {
        r.SetLargest(limit, INT32_MAX);
        r.SetSmallest(limit, 1);
    }
    // This must follow the loop, which would otherwise put INT32_MAX back. Word lengths 1 to 50
    // are then within the limits.
    r.SetLargest(TCollocateScriptRec::WordLength, 50);
    return r;
}

TColoursAndTypefacesRec DefaultColoursAndTypefaces() {
    TColoursAndTypefacesRec r;
    r.Setdefault_text(RGBColour(0, 0, 0));
    r.Setdefault_background(RGBColour(255, 255, 255));
    r.Sethighlight_text(RGBColour(255, 255, 255));
    // Packed with red in the low byte, this is 0x00CC6633, while the settings file writes the same
    // colour in #RRGGBB order as #3366CC.
    r.Sethighlight_background(RGBColour(51, 102, 204));
    r.Settag_colour(RGBColour(128, 128, 128));
    r.Setspecial_colour(RGBColour(192, 0, 0));
    // Column numbers start at 1; 0 or 5 makes the setter throw std::out_of_range.
    r.Setcolumn_colour(1, RGBColour(0, 0, 192));
    r.Setcolumn_colour(2, RGBColour(0, 128, 0));
    r.Setcolumn_colour(3, RGBColour(192, 0, 0));
    r.Setcolumn_colour(4, RGBColour(128, 0, 128));
    r.Setdeleted_text(RGBColour(128, 128, 128));
    r.Setdeleted_background(RGBColour(230, 230, 230));
    r.Setdefault_typeface(0);
    // Typeface values are bit sets, so styles are combined by adding: 16 is struck out alone, and
    // 18 would be bold and struck out.
    r.Setdeleted_typeface(16);
    r.Setcloud_background(RGBColour(255, 255, 255));
    r.Setcloud_pen(RGBColour(64, 64, 64));
    r.Setcloud_word(RGBColour(0, 0, 128));
    r.Setcloud_shape_fill(RGBColour(240, 240, 255));
    r.Setfont_text(RGBColour(0, 0, 0));
    return r;
}

TRulerAndPlotColoursRec DefaultRulerAndPlotColours() {
    TRulerAndPlotColoursRec r;
    r.Sethit_colour(RGBColour(0, 0, 160));
    r.Setdense_hit_colour(RGBColour(192, 0, 0));
    r.Setdivision_colour(RGBColour(192, 192, 192));
    r.Setframe_colour(RGBColour(96, 96, 96));
    // Two is the least that gives ruler lines, and kMaxRulerDivisions is the upper limit for a
    // plot row.
    r.Setdivisions(10);
    return r;
}

wordlist_index_settings_rec DefaultWordlistIndexSettings() {
    wordlist_index_settings_rec r;
    // Fills the embedded block in one copy. The fields set after it are addressed from the start
    // of the index record, not from the start of that block.
    r.SetTextSettings(DefaultTextSettings());
    r.Setmi_version(7);
    r.Setmi_boundary_level(2);
    r.Setmi_omit_self_pairs(true);
    r.Setmi_omit_numbers(true);
    r.Setmi_left_and_right(true);
    r.Setmi_span(5);
    r.Setmi_minimum_frequency(5);
    r.Setmi_max_working_percent(1.0f);
    // Scores are numbered from 0 in the order Dice, MI, MI3, Z, log-likelihood, T, so these two
    // calls write bytes 3064 and 3080. The other four thresholds are left as constructed.
    r.Setmi_threshold(1, 3.0f); // mutual information
    r.Setmi_threshold(5, 2.0f); // T score
    r.Setmi_minimum_texts(1);
    r.Settail_token_limit(1000);
    // INT32_MAX stands for no upper limit.
    r.Settail_maximum_word_frequency(INT32_MAX);
    // Unlike the maximum above, this field and the two word lengths are single bytes, so a value
    // above 255 does not fit.
    r.Settail_minimum_word_frequency(1);
    r.Settail_minimum_word_length(1);
    r.Settail_maximum_word_length(50);
    // Forms the range 2 to 5 with longest_cluster below; keep the shortest no greater than the
    // longest when changing either.
    r.Setshortest_cluster(2);
    r.Setminimum_cluster_frequency(5);
    r.Setcluster_max_working_percent(1.0f);
    r.Setcluster_boundary_level(2);
    r.Setlongest_cluster(5);
    r.Setprocess_all_words(true);
    return r;
}

TQBClipboardSettings DefaultClipboardSettings() {
    TQBClipboardSettings r;
    // These four flags occupy bytes 0 to 3 of the 24; the remaining bytes stay as constructed.
    r.SetClipboardInclude_Text(true);
    r.SetClipboardInclude_Image(true);
    r.Setinclude_heading_row(true);
    r.Setinclude_number_column(true);
    return r;
}

TConcgramMutualChecks DefaultConcgramMutualChecks() {
    TConcgramMutualChecks r;
    // Setting a threshold does not switch its test on. That is a separate flag for each score, at
    // byte 24 + score, and is not set here: score 5 keeps its threshold at byte 20 and its flag at
    // byte 29.
    r.Setthreshold(1, 3.0f); // mutual information
    r.Setthreshold(5, 2.0f); // T score
    return r;
}

QB_keywords_settings_type32 DefaultKeywordsSettings() {
    QB_keywords_settings_type32 r;
    // The key-words record opens with the same language details as a text settings record, so that
    // prefix is copied byte for byte. The fields set below start at byte 1040, so
    // kLanguageDetailsSize must not exceed that. The source pointer stays valid because a
    // temporary lives until the end of the full expression.
    std::memcpy(r.Bytes(), DefaultTextSettings().Bytes(), kLanguageDetailsSize);
    r.Setmax_p_value(0.000001f);
    r.Setmin_frequency(3);
    r.Setmax_wanted(500);
    r.Setmin_cluster_frequency(3);
    r.Setmin_links(1);
    // INT32_MAX leaves the number of hits uncapped, while the link span below is limited to 1 to
    // 5.
    r.Setmax_link_hits(INT32_MAX);
    r.Setmin_link_strength(1);
    r.Setmin_link_span(1);
    r.Setmax_link_span(5);
    r.Setsettings_version(7);
    r.Setmin_text_percent(5.0f);
    return r;
}

TKeywordsDatabaseSettingsRec DefaultKeywordsDatabaseSettings() {
    TKeywordsDatabaseSettingsRec r;
    r.Setmin_texts_key_in(2);
    r.Setmin_shared_texts(2);
    r.Setmin_keywords_in_list(1);
    // The strength limit on the next line is a value of this statistic, so the two belong
    // together. 3.0 is also the mutual-information threshold in the index and concgram defaults.
    r.Setassociation_statistic(1); // mutual information
    r.Setmin_strength(3.0f);
    return r;
}

TDetConsistSettings DefaultDetailedConsistencySettings() {
    TDetConsistSettings r;
    // A word found in two texts occurs at least twice, so with these values the frequency minimum
    // excludes nothing that the text minimum lets through.
    r.Setmin_total_frequency(1);
    r.Setmin_texts(2);
    return r;
}

TMovingWindowSettingsRec DefaultMovingWindowSettings() {
    TMovingWindowSettingsRec r;
    // The two values go to bytes 4 and 12; the bytes around them have no accessor and stay as
    // constructed.
    r.Setgrammar_words(100);
    r.Setmin_window_frequency(2);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

namespace {

// Pairs a key code with its written name. The code excludes the modifier bits, which both shortcut
// functions handle separately.
struct TKeyName {
    uint16_t code;
    const char16_t* name;
};

// Searched in both directions with the first match winning, so codes must be unique and names must
// differ by more than case. A name must not contain a plus sign, because TextToShortCut splits
// there. Letters, digits and function keys are absent since their codes are computed.
constexpr TKeyName kKeyNames[] = {
    {0x08, u"BkSp"}, {0x09, u"Tab"},   {0x0D, u"Enter"}, {0x1B, u"Esc"},  {0x20, u"Space"},
    {0x21, u"PgUp"}, {0x22, u"PgDn"},  {0x23, u"End"},   {0x24, u"Home"}, {0x25, u"Left"},
    {0x26, u"Up"},   {0x27, u"Right"}, {0x28, u"Down"},  {0x2D, u"Ins"},  {0x2E, u"Del"},
};

// Compares without regard to the case of A to Z. Other characters, accented letters included, must
// match exactly, and two empty strings are equal.
bool SameLetters(UnicodeStringView a, UnicodeStringView b) {
    // Equal lengths are needed before the loop, which indexes both strings with one counter.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Lower-case ASCII letters lie 32 above their capitals: a is 0x61 and A is 0x41.
        char16_t x = a[i] >= u'a' && a[i] <= u'z' ? static_cast<char16_t>(a[i] - 32) : a[i];
        char16_t y = b[i] >= u'a' && b[i] <= u'z' ? static_cast<char16_t>(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// Writes the modifiers in a fixed order and then the key. For 0x6077 the bits 0x4000 and 0x2000
// give "Ctrl+Shift+", and the key 0x77 gives 0x77 - 0x70 + 1 = 8, so the text is "Ctrl+Shift+F8".
UnicodeString ShortCutToText(TShortCut shortcut) {
    // The three modifier bits add up to 0xE000, so the low 13 bits are the key code.
    uint16_t key = shortcut & 0x1FFF;
    // Modifiers without a key are no shortcut: 0x4000 gives empty text just as 0 does.
    if (key == 0)
        return {};
    UnicodeString text;
    if (shortcut & scCtrl)
        text += u"Ctrl+";
    if (shortcut & scShift)
        text += u"Shift+";
    if (shortcut & scAlt)
        text += u"Alt+";
    // The codes of the digit and letter keys equal the ASCII codes of 0 to 9 and A to Z, so the
    // code is appended directly as a character.
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        return text + static_cast<char16_t>(key);
    // The range 0x70 to 0x87 holds the 24 function keys F1 to F24.
    if (key >= 0x70 && key <= 0x87)
        return text + u"F" + IntText(key - 0x70 + 1);
    for (const auto& k : kKeyNames)
        if (k.code == key)
            return text + k.name;
    // The modifier text built so far is dropped because the number already contains those bits:
    // 0x40BA becomes "16570", not "Ctrl+16570".
    return IntText(shortcut); // a key without a name: the whole value as a number
}

// Tries the whole text as "none" or a number first, then strips modifiers from the front and reads
// what remains as one key. An empty optional means the text was not understood, whereas 0 is a
// valid answer meaning no shortcut.
std::optional<TShortCut> TextToShortCut(UnicodeStringView text) {
    // Blanks are removed at the two ends but not around the plus signs, so "Ctrl + X" is refused.
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    if (text.empty() || SameLetters(text, u"none"))
        return TShortCut(0);
    // A number is the complete value, modifier bits included. A single digit is kept out of this
    // branch because it names a key: "5" means the digit key 0x35, while "53" is the number 53,
    // which is the same value.
    if (auto n = ParseIntText(text); n && (text.size() > 1 || (text[0] < u'0' || text[0] > u'9'))) {
        // Without this check the cast to 16 bits would wrap, and 65536 would turn into 0, that is,
        // no shortcut.
        if (*n < 0 || *n > 0xFFFF)
            return std::nullopt;
        return static_cast<TShortCut>(*n);
    }
    TShortCut modifiers = 0;
    // Each pass takes one modifier off the front, so their order is free and a repeated one
    // changes nothing. "ctrl+shift+f8" passes through "shift+f8" and leaves "f8" with modifiers
    // 0x6000.
    while (true) {
        size_t plus = text.find(u'+');
        // A plus at the very end has no key after it. The text then stays as it is for the key
        // checks below, and "Ctrl+" fails them.
        if (plus == UnicodeStringView::npos || plus + 1 == text.size())
            break;
        // A leading plus gives an empty part here, which matches no modifier and is refused.
        UnicodeStringView part = text.substr(0, plus);
        if (SameLetters(part, u"ctrl"))
            modifiers |= scCtrl;
        else if (SameLetters(part, u"shift"))
            modifiers |= scShift;
        else if (SameLetters(part, u"alt"))
            modifiers |= scAlt;
        else
            return std::nullopt;
        // The break above guarantees at least one character after the plus, so the text cannot
        // become empty and text[0] below is valid.
        text.remove_prefix(plus + 1);
    }
    // One character is a letter or digit key or nothing at all: "ctrl+x" gives 0x4000 | 0x58 =
    // 0x4058, and punctuation is refused. Handling this first also keeps a lone F as the letter
    // key.
    if (text.size() == 1) {
        char16_t c = text[0] >= u'a' && text[0] <= u'z' ? static_cast<char16_t>(text[0] - 32) : text[0];
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
            return static_cast<TShortCut>(modifiers | c);
        return std::nullopt;
    }
    // Reverses the numbering in ShortCutToText: F8 gives 0x70 + 8 - 1 = 0x77. A number outside 1
    // to 24 falls through, and as no listed key name fits it, F25 is refused.
    if (text.size() >= 2 && (text[0] == u'F' || text[0] == u'f')) {
        auto n = ParseIntText(text.substr(1));
        if (n && *n >= 1 && *n <= 24)
            return static_cast<TShortCut>(modifiers | (0x70 + *n - 1));
    }
    // Case is ignored here too, so "Ctrl+del" gives 0x4000 | 0x2E = 0x402E.
    for (const auto& k : kKeyNames)
        if (SameLetters(text, k.name))
            return static_cast<TShortCut>(modifiers | k.code);
    // Lets a key without a name follow modifiers as a 0x code. Values above 0x1FFF are refused
    // because they would set modifier bits the text did not name, and 0 because it is no key.
    // Decimal codes are not accepted after a modifier.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        if (auto n = ParseIntText(text); n && *n > 0 && *n <= 0x1FFF)
            return static_cast<TShortCut>(modifiers | *n);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Field tables

namespace {

// Offsets count from the start of a text settings record, also when it is embedded in another
// record. Each of the eight text markers takes 204 bytes, with its automatic flag at byte 201 of
// the slot, so the last flag is at 1072 + 7 * 204 + 201 = 2701. The ignore-tag characters take two
// bytes each: 1048 + 6 * 2 = 1060, where the end characters begin.
constexpr TRecordField kTextSettingsFields[] = {
    {"symbols_at_end", 0, K::fkBool, 1, "the symbols allowed in words may also end a word"},
    {"symbols_at_start", 1, K::fkBool, 1, "they may also begin a word"},
    {"saved_flag", 2, K::fkUInt8, 1, "set to 1 when a document writes the record"},
    {"lcid", 4, K::fkUInt32, 1, "Windows locale number of the text language (1033 English, United States)"},
    {"hyphens_separate_words", 45, K::fkBool, 1, "when false, \"-\" is a character allowed inside words"},
    {"codepage", 46, K::fkUInt16, 1, "code page of 8-bit texts that are not valid UTF-8"},
    {"symbols_as_characters", 50, K::fkWideChars, kSymbolsAsCharactersCount,
     "up to ten symbols treated as word characters"},
    {"font_charset", 330, K::fkUInt8, 1, "character set of the language's font"},
    {"font_size", 331, K::fkUInt8, 1, "size of that font"},
    {"font_name", 332, K::fkWideText, kFontNameChars, "face name of that font"},
    {"custom_sort_entries", 536, K::fkInt32, 1, "above 0: a custom sort order is in use"},
    {"language_name", 936, K::fkWideText, kLanguageNameChars, "name of the text language"},
    {"word_list_tag_treatment", 1040, K::fkUInt8, 1, "the word-list tool's treatment of tags"},
    {"must_use_unicode", 1041, K::fkBool, 1, "8-bit texts are read as UTF-8"},
    {"require_precomposed", 1042, K::fkBool, 1, "UTF-16 text is composed before it is read"},
    {"middle_chars_in_numbers", 1043, K::fkBool, 1, "characters inside numbers are allowed"},
    {"ignore_tags_on", 1046, K::fkBool, 1, "ignore tags are in use"},
    {"numbers_included", 1047, K::fkBool, 1, "numbers count as words"},
    {"ignore_tag_starts", 1048, K::fkWideChars, 6, "start characters of the six ignore-tag pairs"},
    {"ignore_tag_ends", 1060, K::fkWideChars, 6, "end characters of the six ignore-tag pairs"},
    {"sentence_start_marker", 1072 + 0 * 204, K::fkWideText, kTextMarkerChars,
     "text markers: the marker as set (\"auto\" asks for automatic detection)"},
    {"sentence_start_auto", 1072 + 0 * 204 + 201, K::fkBool, 1, "and whether it is detected automatically"},
    {"sentence_end_marker", 1072 + 1 * 204, K::fkWideText, kTextMarkerChars},
    {"sentence_end_auto", 1072 + 1 * 204 + 201, K::fkBool, 1},
    {"paragraph_start_marker", 1072 + 2 * 204, K::fkWideText, kTextMarkerChars},
    {"paragraph_start_auto", 1072 + 2 * 204 + 201, K::fkBool, 1},
    {"paragraph_end_marker", 1072 + 3 * 204, K::fkWideText, kTextMarkerChars},
    {"paragraph_end_auto", 1072 + 3 * 204 + 201, K::fkBool, 1},
    {"heading_start_marker", 1072 + 4 * 204, K::fkWideText, kTextMarkerChars},
    {"heading_start_auto", 1072 + 4 * 204 + 201, K::fkBool, 1},
    {"heading_end_marker", 1072 + 5 * 204, K::fkWideText, kTextMarkerChars},
    {"heading_end_auto", 1072 + 5 * 204 + 201, K::fkBool, 1},
    {"section_start_marker", 1072 + 6 * 204, K::fkWideText, kTextMarkerChars},
    {"section_start_auto", 1072 + 6 * 204 + 201, K::fkBool, 1},
    {"section_end_marker", 1072 + 7 * 204, K::fkWideText, kTextMarkerChars},
    {"section_end_auto", 1072 + 7 * 204 + 201, K::fkBool, 1},
};

// A count of 4 covers four adjacent values in edge order. Text capacities are in 16-bit
// characters, so the header at 46 takes 81 * 2 = 162 bytes and the footer follows at 208. Changing
// kHeaderFooterChars would therefore move every later offset.
constexpr TRecordField kPrinterFields[] = {
    {"printable_height", 0, K::fkInt32, 1, "printable height in printer pixels"},
    {"pixels_per_inch", 4, K::fkInt32, 1, "printer pixels per inch"},
    {"printable_mm", 8, K::fkInt32, 4, "printable rectangle in millimetres: left, top, right, bottom"},
    {"printable_pixels", 24, K::fkInt32, 4, "printable rectangle in printer pixels"},
    {"scale_factor", 40, K::fkSingle, 1, "printer pixels per screen pixel"},
    {"header_shown", 44, K::fkBool, 1},
    {"footer_shown", 45, K::fkBool, 1},
    {"header_text", 46, K::fkWideText, TQBPrinter_rec::kHeaderFooterChars},
    {"footer_text", 208, K::fkWideText, TQBPrinter_rec::kHeaderFooterChars},
    {"measurement_unit", 370, K::fkUInt8, 1, "0 inches, 1 centimetres"},
    {"orientation", 371, K::fkUInt8, 1, "0 portrait, 1 landscape"},
    {"paper_width_mm", 372, K::fkInt32, 1},
    {"paper_height_mm", 376, K::fkInt32, 1},
    {"margins", 380, K::fkSingle, 4, "margins in the measurement unit: left, top, right, bottom"},
    {"monochrome", 396, K::fkBool, 1, "print in black and white"},
};

// The texts are packed without gaps: 2 + 261 * 2 = 524 for the folder, then 524 + 522 = 1046 for
// the file name marker. Enlarging one of them runs into its neighbour unless the offsets after it
// move as well.
constexpr TRecordField kMediaMarkersFields[] = {
    {"how_found", 0, K::fkUInt8, 1, "0 named in the markup, 1 same name as the text, 2 lookup table"},
    {"lookup_table", 2, K::fkWideText, TMediaMarkersRec::kPathChars, "file of name=value lines"},
    {"media_folder", 524, K::fkWideText, TMediaMarkersRec::kPathChars},
    {"file_name_marker", 1046, K::fkWideText, TMediaMarkersRec::kFileMarkerChars,
     "marker before the media file name in the markup"},
    {"default_duration", 1108, K::fkInt32, 1, "seconds"},
    {"duration_marker", 1112, K::fkWideText, TMediaMarkersRec::kShortChars,
     "marker before the duration (or the duration itself)"},
    {"start_marker", 1134, K::fkWideText, TMediaMarkersRec::kShortChars, "marker before the start time"},
    {"extension_1", 1156 + 0 * 22, K::fkWideText, TMediaMarkersRec::kShortChars,
     "media file extensions, tried in order"},
    {"extension_2", 1156 + 1 * 22, K::fkWideText, TMediaMarkersRec::kShortChars},
    {"extension_3", 1156 + 2 * 22, K::fkWideText, TMediaMarkersRec::kShortChars},
    {"extension_4", 1156 + 3 * 22, K::fkWideText, TMediaMarkersRec::kShortChars},
    {"extension_5", 1156 + 4 * 22, K::fkWideText, TMediaMarkersRec::kShortChars},
    {"extension_6", 1156 + 5 * 22, K::fkWideText, TMediaMarkersRec::kShortChars},
    {"overlap_seconds", 1288, K::fkSingle, 1, "added before and after the span per further grid row"},
};

// Bytes 2 to 11 are not described here and have no accessor.
constexpr TRecordField kPlotFields[] = {
    {"uniform_plot", 0, K::fkBool, 1, "plots are drawn on one scale"},
    {"plot_context_wanted", 1, K::fkBool, 1, "a context text is kept with each hit"},
    {"plot_context_characters", 12, K::fkInt32, 1, "characters of that context"},
};

constexpr TRecordField kWordCloudFields[] = {
    {"background_shape", 0, K::fkUInt8, 1},
    {"alternately_vertical", 1, K::fkBool, 1, "every other word is written vertically"},
};

// Each entry is a pair with the largest value first, and the order follows TLimit, where limit n
// starts at 8 * n. A new limit needs a new enumerator, a wider range check and an entry here.
constexpr TRecordField kCollocateScriptFields[] = {
    {"word_length", 0, K::fkInt32, 2, "largest, smallest (inclusive)"},
    {"word_frequency", 8, K::fkInt32, 2},
    {"word_texts", 16, K::fkInt32, 2},
    {"collocate_total", 24, K::fkInt32, 2},
    {"collocate_rows", 32, K::fkInt32, 2},
};

// The four column colours are 8 bytes apart although a colour takes 4, so they are separate
// entries rather than one entry with a count of 4.
constexpr TRecordField kColoursFields[] = {
    {"default_text", 0, K::fkColour, 1, "colours are #RRGGBB"},
    {"default_background", 4, K::fkColour, 1},
    {"highlight_text", 8, K::fkColour, 1},
    {"highlight_background", 12, K::fkColour, 1},
    {"tag_colour", 16, K::fkColour, 1},
    {"special_colour", 20, K::fkColour, 1},
    {"column_colour_1", 24, K::fkColour, 1},
    {"column_colour_2", 32, K::fkColour, 1},
    {"column_colour_3", 40, K::fkColour, 1},
    {"column_colour_4", 48, K::fkColour, 1},
    {"deleted_text", 56, K::fkColour, 1},
    {"deleted_background", 60, K::fkColour, 1},
    {"default_typeface", 64, K::fkUInt8, 1, "typefaces: 2 bold, 4 italic, 8 underlined, 16 struck out"},
    {"deleted_typeface", 65, K::fkUInt8, 1},
    {"cloud_background", 68, K::fkColour, 1},
    {"cloud_pen", 72, K::fkColour, 1},
    {"cloud_word", 76, K::fkColour, 1},
    {"cloud_shape_fill", 80, K::fkColour, 1},
    {"font_text", 120, K::fkColour, 1},
};

// These five fields fill the 20-byte record completely.
constexpr TRecordField kRulerFields[] = {
    {"hit_colour", 0, K::fkColour, 1},
    {"dense_hit_colour", 4, K::fkColour, 1},
    {"division_colour", 8, K::fkColour, 1},
    {"frame_colour", 12, K::fkColour, 1},
    {"divisions", 16, K::fkInt32, 1, "ruler divisions of plots"},
};

// Offsets are absolute within the index record. The embedded text settings are not listed; their
// own table applies after adding 4 to its offsets. The values a corpus index maintains itself,
// such as the save counter at 3288, have accessors but no entry here.
constexpr TRecordField kWordlistIndexFields[] = {
    {"running_word_base", 0, K::fkInt32, 1},
    {"mi_version", 3032, K::fkUInt8, 1, "mutual-information settings"},
    {"mi_boundary_level", 3033, K::fkUInt8, 1, "1 punctuation, 2 sentence, 3..5 paragraph or heading"},
    {"mi_omit_self_pairs", 3034, K::fkBool, 1},
    {"mi_omit_numbers", 3035, K::fkBool, 1},
    {"mi_both_ways", 3036, K::fkBool, 1},
    {"recompute_tokens", 3037, K::fkBool, 1, "corpus size from the reference list's recomputed tokens"},
    {"mi_left_and_right", 3038, K::fkBool, 1},
    {"mi_stop_list_mode", 3039, K::fkUInt8, 1, "1 node, 2 collocate, 3 either in the stop list"},
    {"mi_threshold_any", 3040, K::fkBool, 1},
    {"mi_span", 3048, K::fkInt32, 1},
    {"mi_minimum_frequency", 3052, K::fkInt32, 1},
    {"mi_max_working_percent", 3056, K::fkSingle, 1},
    {"mi_thresholds", 3060, K::fkSingle, kAssociationScores, "Dice, MI, MI3, Z, log likelihood, T"},
    {"mi_minimum_texts", 3128, K::fkInt32, 1},
    {"tail_concordance_setting", 3212, K::fkInt32, 1, "index tail"},
    {"tail_token_limit", 3216, K::fkInt32, 1},
    {"tail_maximum_word_frequency", 3232, K::fkInt32, 1},
    {"tail_case_sensitive", 3236, K::fkBool, 1},
    {"tail_minimum_word_frequency", 3237, K::fkUInt8, 1},
    {"tail_minimum_word_length", 3238, K::fkUInt8, 1},
    {"tail_maximum_word_length", 3239, K::fkUInt8, 1},
    {"shortest_cluster", 3244, K::fkInt32, 1},
    {"minimum_cluster_frequency", 3248, K::fkInt32, 1},
    {"cluster_max_working_percent", 3252, K::fkSingle, 1},
    {"cluster_boundary_level", 3256, K::fkUInt8, 1},
    {"longest_cluster", 3260, K::fkInt32, 1},
    {"max_seconds_per_word", 3264, K::fkInt32, 1, "0 no limit"},
    {"process_all_words", 3284, K::fkBool, 1},
    {"clusters_per_text", 3285, K::fkBool, 1},
    {"minimum_load_frequency", 3292, K::fkInt32, 1},
};

// The entry include_picture is the byte that ClipboardInclude_Image reads.
constexpr TRecordField kClipboardFields[] = {
    {"include_text", 0, K::fkBool, 1},
    {"include_picture", 1, K::fkBool, 1},
    {"include_heading_row", 2, K::fkBool, 1},
    {"include_number_column", 3, K::fkBool, 1},
};

// Three texts of 81 characters take 162 bytes each and end at 486; the next field starts at 488, a
// multiple of 4.
constexpr TRecordField kTextSelectFields[] = {
    {"first", 0, K::fkWideText, TTextSelectRec::kStringChars, "the string looked for"},
    {"second", 162, K::fkWideText, TTextSelectRec::kStringChars, "a pattern checked after it"},
    {"third", 324, K::fkWideText, TTextSelectRec::kStringChars, "a string that must follow it"},
    {"first_length", 488, K::fkInt32, 1, "characters of the first string (select-within)"},
    {"flag", 492, K::fkBool, 1},
    {"check_pattern", 493, K::fkBool, 1},
};

// Six thresholds of 4 bytes fill bytes 0 to 23, six flags of one byte fill 24 to 29, and
// any_passes follows at 30. A change to kAssociationScores would shift the last two.
constexpr TRecordField kConcgramChecksFields[] = {
    {"thresholds", 0, K::fkSingle, kAssociationScores, "Dice, MI, MI3, Z, log likelihood, T"},
    {"tested", 24, K::fkBool, kAssociationScores, "which of them are tested"},
    {"any_passes", 30, K::fkBool, 1, "one tested score reaching its threshold is enough"},
};

// Starts at 1040 because the language details copied from the text settings come before it and are
// not listed. The two names end the record exactly: 2142 + 261 * 2 = 2664.
constexpr TRecordField kKeywordsFields[] = {
    {"max_p_value", 1040, K::fkSingle, 1},
    {"min_frequency", 1044, K::fkInt16, 1},
    {"max_wanted", 1048, K::fkInt32, 1},
    {"study_tokens", 1052, K::fkInt32, 1},
    {"reference_tokens", 1056, K::fkInt32, 1},
    {"min_cluster_frequency", 1060, K::fkInt32, 1},
    {"min_links", 1064, K::fkInt32, 1},
    {"max_link_hits", 1068, K::fkInt32, 1},
    {"min_link_strength", 1072, K::fkInt32, 1},
    {"min_link_span", 1076, K::fkInt32, 1},
    {"max_link_span", 1080, K::fkInt32, 1},
    {"keyness_procedure", 1572, K::fkUInt8, 1},
    {"exclude_negative", 1579, K::fkBool, 1},
    {"handling_amount", 1580, K::fkUInt8, 1},
    {"plots_computed", 1581, K::fkBool, 1},
    {"links_computed", 1582, K::fkBool, 1},
    {"several_texts", 1588, K::fkBool, 1},
    {"lemma_processing", 1589, K::fkBool, 1},
    {"settings_version", 1592, K::fkInt32, 1},
    {"percent_found", 1596, K::fkInt32, 1},
    {"min_text_percent", 1600, K::fkSingle, 1},
    {"source_text_name", 1620, K::fkWideText, QB_keywords_settings_type32::kNameChars},
    {"reference_corpus_name", 2142, K::fkWideText, QB_keywords_settings_type32::kNameChars},
};

// Holds result counts, such as texts_added and clusters_found, next to the limits, so both kinds
// are described as fields.
constexpr TRecordField kKeywordsDatabaseFields[] = {
    {"texts_added", 0, K::fkInt32, 1},
    {"min_texts_key_in", 4, K::fkInt32, 1},
    {"min_shared_texts", 8, K::fkInt32, 1},
    {"min_keywords_in_list", 12, K::fkInt32, 1},
    {"association_statistic", 16, K::fkUInt8, 1},
    {"clusters_present", 17, K::fkBool, 1},
    {"min_strength", 20, K::fkSingle, 1},
    {"clusters_found", 24, K::fkInt32, 1},
};

// Bytes 5 to 11 have no name here, which is why the offsets jump from 4 to 12.
constexpr TRecordField kDetailedConsistencyFields[] = {
    {"texts", 0, K::fkInt32, 1},
    {"as_percentages", 4, K::fkBool, 1},
    {"min_total_frequency", 12, K::fkInt32, 1},
    {"min_texts", 16, K::fkInt32, 1},
};

// The first named field is at byte 4, not 0.
constexpr TRecordField kMovingWindowFields[] = {
    {"grammar_words", 4, K::fkInt32, 1, "most frequent words taken as grammar words"},
    {"min_window_frequency", 12, K::fkInt32, 1},
};

} // namespace

// Like the functions after it, returns a view of a constant table that lasts as long as the
// program, so nothing is copied or freed. The length comes from the array, so a new entry needs no
// change here. Offsets carry no record type, so the caller must pair a table with its own record.
std::span<const TRecordField> TextSettingsFields() {
    return kTextSettingsFields;
}
std::span<const TRecordField> PrinterInfoFields() {
    return kPrinterFields;
}
std::span<const TRecordField> MediaMarkersFields() {
    return kMediaMarkersFields;
}
std::span<const TRecordField> PlotSettingsFields() {
    return kPlotFields;
}
std::span<const TRecordField> WordCloudSettingsFields() {
    return kWordCloudFields;
}
std::span<const TRecordField> CollocateScriptFields() {
    return kCollocateScriptFields;
}
std::span<const TRecordField> ColoursAndTypefacesFields() {
    return kColoursFields;
}
std::span<const TRecordField> RulerAndPlotColoursFields() {
    return kRulerFields;
}
// Describes the index record without its embedded text settings, which need TextSettingsFields as
// well.
std::span<const TRecordField> WordlistIndexSettingsFields() {
    return kWordlistIndexFields;
}
std::span<const TRecordField> ClipboardSettingsFields() {
    return kClipboardFields;
}
// One table serves all kTextSelectRecords records, since they share one layout.
std::span<const TRecordField> TextSelectFields() {
    return kTextSelectFields;
}
std::span<const TRecordField> ConcgramMutualChecksFields() {
    return kConcgramChecksFields;
}
// Covers the key-words part alone, not the language details at the front of the record.
std::span<const TRecordField> KeywordsSettingsFields() {
    return kKeywordsFields;
}
std::span<const TRecordField> KeywordsDatabaseSettingsFields() {
    return kKeywordsDatabaseFields;
}
std::span<const TRecordField> DetailedConsistencySettingsFields() {
    return kDetailedConsistencyFields;
}
std::span<const TRecordField> MovingWindowSettingsFields() {
    return kMovingWindowFields;
}

} // namespace phrasel
