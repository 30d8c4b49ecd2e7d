#pragma once
// The records that the settings library fills besides the text and concordance settings: printer
// information, media markers, plot, word cloud, collocate script, default colours and typefaces,
// ruler and plot colours, word-list index settings, clipboard choices, menu check states, text
// selections, concgram checks and the word-list tools' records. Each is a raw little-endian record
// (TFixedRecord) with one accessor per known field; bytes without a field are carried unchanged.
// Where no other part of the program fixes a layout, the offsets below are this program's own and
// are documented in docs/formats.md ("Settings file").
//
// Colours are 32-bit 0x00BBGGRR values (red in the low byte).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

#include "platform/fixed_record.h"
#include "platform/settings_store.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

using TColor = uint32_t;
// 0x00BBGGRR from red, green and blue.
constexpr TColor RGBColour(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// Printer information (920 bytes). It counts as empty while its first 32-bit field is 0.
class TQBPrinter_rec : public TFixedRecord<920> {
public:
    static constexpr std::size_t kHeaderFooterChars = 81;
    // Printable height in printer pixels (0: the record is empty).
    int32_t printable_height() const { return Get<int32_t>(0); }
    void Setprintable_height(int32_t v) { Set<int32_t>(0, v); }
    int32_t pixels_per_inch() const { return Get<int32_t>(4); }
    void Setpixels_per_inch(int32_t v) { Set<int32_t>(4, v); }
    // The printable rectangle in millimetres and in printer pixels; edge 0 left, 1 top, 2 right,
    // 3 bottom.
    int32_t printable_mm(int32_t edge) const { return Get<int32_t>(8 + Edge(edge)); }
    void Setprintable_mm(int32_t edge, int32_t v) { Set<int32_t>(8 + Edge(edge), v); }
    int32_t printable_pixels(int32_t edge) const { return Get<int32_t>(24 + Edge(edge)); }
    void Setprintable_pixels(int32_t edge, int32_t v) { Set<int32_t>(24 + Edge(edge), v); }
    // Printer pixels per screen pixel.
    float scale_factor() const { return Get<float>(40); }
    void Setscale_factor(float v) { Set<float>(40, v); }
    bool header_shown() const { return GetBool(44); }
    void Setheader_shown(bool v) { SetBool(44, v); }
    bool footer_shown() const { return GetBool(45); }
    void Setfooter_shown(bool v) { SetBool(45, v); }
    UnicodeString header_text() const { return GetWideText(46, kHeaderFooterChars); }
    void Setheader_text(UnicodeStringView v) { SetWideText(46, kHeaderFooterChars, v); }
    UnicodeString footer_text() const { return GetWideText(208, kHeaderFooterChars); }
    void Setfooter_text(UnicodeStringView v) { SetWideText(208, kHeaderFooterChars, v); }
    // Measurement units of widths and margins: 0 inches, 1 centimetres.
    uint8_t measurement_unit() const { return Get<uint8_t>(370); }
    void Setmeasurement_unit(uint8_t v) { Set<uint8_t>(370, v); }
    // 0 portrait, 1 landscape.
    uint8_t orientation() const { return Get<uint8_t>(371); }
    void Setorientation(uint8_t v) { Set<uint8_t>(371, v); }
    int32_t paper_width_mm() const { return Get<int32_t>(372); }
    void Setpaper_width_mm(int32_t v) { Set<int32_t>(372, v); }
    int32_t paper_height_mm() const { return Get<int32_t>(376); }
    void Setpaper_height_mm(int32_t v) { Set<int32_t>(376, v); }
    // Margins in the measurement unit; edge 0 left, 1 top, 2 right, 3 bottom.
    float margin(int32_t edge) const { return Get<float>(380 + Edge(edge)); }
    void Setmargin(int32_t edge, float v) { Set<float>(380 + Edge(edge), v); }
    // Print in black and white only.
    bool monochrome() const { return GetBool(396); }
    void Setmonochrome(bool v) { SetBool(396, v); }

private:
    static std::size_t Edge(int32_t edge) {
        if (edge < 0 || edge > 3)
            throw std::out_of_range("edge outside 0..3");
        return static_cast<std::size_t>(edge) * 4;
    }
};

// Media-marker settings (1292 bytes): how the media file of a media tag is found.
class TMediaMarkersRec : public TFixedRecord<1292> {
public:
    static constexpr int32_t kExtensions = 6;
    static constexpr std::size_t kPathChars = 261;
    static constexpr std::size_t kFileMarkerChars = 31;
    static constexpr std::size_t kShortChars = 11;
    // 0 named in the markup, 1 same name as the text, 2 lookup table.
    uint8_t how_found() const { return Get<uint8_t>(0); }
    void Sethow_found(uint8_t v) { Set<uint8_t>(0, v); }
    UnicodeString lookup_table() const { return GetWideText(2, kPathChars); }
    void Setlookup_table(UnicodeStringView v) { SetWideText(2, kPathChars, v); }
    UnicodeString media_folder() const { return GetWideText(524, kPathChars); }
    void Setmedia_folder(UnicodeStringView v) { SetWideText(524, kPathChars, v); }
    UnicodeString file_name_marker() const { return GetWideText(1046, kFileMarkerChars); }
    void Setfile_name_marker(UnicodeStringView v) { SetWideText(1046, kFileMarkerChars, v); }
    int32_t default_duration() const { return Get<int32_t>(1108); }
    void Setdefault_duration(int32_t v) { Set<int32_t>(1108, v); }
    UnicodeString duration_marker() const { return GetWideText(1112, kShortChars); }
    void Setduration_marker(UnicodeStringView v) { SetWideText(1112, kShortChars, v); }
    UnicodeString start_marker() const { return GetWideText(1134, kShortChars); }
    void Setstart_marker(UnicodeStringView v) { SetWideText(1134, kShortChars, v); }
    // Media file extensions 0..5, each with its dot.
    UnicodeString extension(int32_t i) const { return GetWideText(ExtensionOffset(i), kShortChars); }
    void Setextension(int32_t i, UnicodeStringView v) { SetWideText(ExtensionOffset(i), kShortChars, v); }
    // Seconds added before and after the span for each further grid row a line takes.
    float overlap_seconds() const { return Get<float>(1288); }
    void Setoverlap_seconds(float v) { Set<float>(1288, v); }

private:
    static std::size_t ExtensionOffset(int32_t i) {
        if (i < 0 || i >= kExtensions)
            throw std::out_of_range("media extension index outside 0..5");
        return 1156 + 22 * static_cast<std::size_t>(i);
    }
};

// Plot settings (60 bytes).
class TPlotSettingsRec : public TFixedRecord<60> {
public:
    // Plots are drawn on one scale (the grid's Uniform_plot).
    bool uniform_plot() const { return GetBool(0); }
    void Setuniform_plot(bool v) { SetBool(0, v); }
    bool plot_context_wanted() const { return GetBool(1); }
    void Setplot_context_wanted(bool v) { SetBool(1, v); }
    int32_t plot_context_characters() const { return Get<int32_t>(12); }
    void Setplot_context_characters(int32_t v) { Set<int32_t>(12, v); }
};

// Word-cloud settings (16 bytes).
class TWordCloudSettingsRec : public TFixedRecord<16> {
public:
    uint8_t background_shape() const { return Get<uint8_t>(0); }
    void Setbackground_shape(uint8_t v) { Set<uint8_t>(0, v); }
    bool alternately_vertical() const { return GetBool(1); }
    void Setalternately_vertical(bool v) { SetBool(1, v); }
};

// Collocate-script record (84 bytes): limits of the whole-word-list collocate export, each pair
// largest then smallest, both inclusive.
class TCollocateScriptRec : public TFixedRecord<84> {
public:
    enum TLimit : int32_t { WordLength = 0, Frequency = 1, Texts = 2, CollocateTotal = 3, CollocateRows = 4 };
    int32_t Largest(TLimit which) const { return Get<int32_t>(Offset(which)); }
    void SetLargest(TLimit which, int32_t v) { Set<int32_t>(Offset(which), v); }
    int32_t Smallest(TLimit which) const { return Get<int32_t>(Offset(which) + 4); }
    void SetSmallest(TLimit which, int32_t v) { Set<int32_t>(Offset(which) + 4, v); }

private:
    static std::size_t Offset(TLimit which) {
        if (which < WordLength || which > CollocateRows)
            throw std::out_of_range("collocate-script limit outside 0..4");
        return 8 * static_cast<std::size_t>(which);
    }
};

// Default colours and typefaces (192 bytes), the colour scheme of every grid. Typefaces are bit
// sets: 2 bold, 4 italic, 8 underlined, 16 struck out.
class TColoursAndTypefacesRec : public TFixedRecord<192> {
public:
    TColor default_text() const { return Get<TColor>(0); }
    void Setdefault_text(TColor v) { Set<TColor>(0, v); }
    // Also the colour of the notes page.
    TColor default_background() const { return Get<TColor>(4); }
    void Setdefault_background(TColor v) { Set<TColor>(4, v); }
    TColor highlight_text() const { return Get<TColor>(8); }
    void Sethighlight_text(TColor v) { Set<TColor>(8, v); }
    TColor highlight_background() const { return Get<TColor>(12); }
    void Sethighlight_background(TColor v) { Set<TColor>(12, v); }
    // Prefix and suffix text (tags).
    TColor tag_colour() const { return Get<TColor>(16); }
    void Settag_colour(TColor v) { Set<TColor>(16, v); }
    TColor special_colour() const { return Get<TColor>(20); }
    void Setspecial_colour(TColor v) { Set<TColor>(20, v); }
    // Column colours 1 to 4 (bytes 24, 32, 40, 48).
    TColor column_colour(int32_t n) const { return Get<TColor>(ColumnOffset(n)); }
    void Setcolumn_colour(int32_t n, TColor v) { Set<TColor>(ColumnOffset(n), v); }
    TColor deleted_text() const { return Get<TColor>(56); }
    void Setdeleted_text(TColor v) { Set<TColor>(56, v); }
    TColor deleted_background() const { return Get<TColor>(60); }
    void Setdeleted_background(TColor v) { Set<TColor>(60, v); }
    uint8_t default_typeface() const { return Get<uint8_t>(64); }
    void Setdefault_typeface(uint8_t v) { Set<uint8_t>(64, v); }
    uint8_t deleted_typeface() const { return Get<uint8_t>(65); }
    void Setdeleted_typeface(uint8_t v) { Set<uint8_t>(65, v); }
    // Word cloud: background, pen, word and shape-fill colours.
    TColor cloud_background() const { return Get<TColor>(68); }
    void Setcloud_background(TColor v) { Set<TColor>(68, v); }
    TColor cloud_pen() const { return Get<TColor>(72); }
    void Setcloud_pen(TColor v) { Set<TColor>(72, v); }
    TColor cloud_word() const { return Get<TColor>(76); }
    void Setcloud_word(TColor v) { Set<TColor>(76, v); }
    TColor cloud_shape_fill() const { return Get<TColor>(80); }
    void Setcloud_shape_fill(TColor v) { Set<TColor>(80, v); }
    // Text colour of fonts applied to forms.
    TColor font_text() const { return Get<TColor>(120); }
    void Setfont_text(TColor v) { Set<TColor>(120, v); }

private:
    static std::size_t ColumnOffset(int32_t n) {
        if (n < 1 || n > 4)
            throw std::out_of_range("column colour outside 1..4");
        return 24 + 8 * static_cast<std::size_t>(n - 1);
    }
};

// The most ruler divisions a plot takes: a plot row keeps its divisions, and a saved row with
// more is refused when it is read (framework/plot_data_list.h).
inline constexpr int32_t kMaxRulerDivisions = 10000;

// Ruler and plot colours (20 bytes): four colours and the number of ruler divisions (0 or 1: no
// ruler lines; plots cut their texts into at least 2).
class TRulerAndPlotColoursRec : public TFixedRecord<20> {
public:
    TColor hit_colour() const { return Get<TColor>(0); }
    void Sethit_colour(TColor v) { Set<TColor>(0, v); }
    TColor dense_hit_colour() const { return Get<TColor>(4); }
    void Setdense_hit_colour(TColor v) { Set<TColor>(4, v); }
    TColor division_colour() const { return Get<TColor>(8); }
    void Setdivision_colour(TColor v) { Set<TColor>(8, v); }
    TColor frame_colour() const { return Get<TColor>(12); }
    void Setframe_colour(TColor v) { Set<TColor>(12, v); }
    int32_t divisions() const { return Get<int32_t>(16); }
    void Setdivisions(int32_t v) { Set<int32_t>(16, v); }
};

// Mutual-information settings (180 bytes), the block at 3032 of the word-list index settings.
inline constexpr std::size_t kMutualInfoSettingsSize = 180;
inline constexpr int32_t kAssociationScores = 6;

// Word-list index settings (3352 bytes), laid out as the settings block of a corpus index: the
// running-word base, a text settings record, the mutual-information settings and the index tail.
class wordlist_index_settings_rec : public TFixedRecord<3352> {
public:
    static constexpr std::size_t kTextSettingsOffset = 4;
    static constexpr std::size_t kMutualInfoOffset = 3032;
    static constexpr std::size_t kTailOffset = 3212;
    static constexpr std::size_t kTailSize = 140;

    int32_t running_word_base() const { return Get<int32_t>(0); }
    void Setrunning_word_base(int32_t v) { Set<int32_t>(0, v); }
    textsett_rec32 TextSettings() const;
    void SetTextSettings(const textsett_rec32& settings);

    // Mutual-information settings.
    uint8_t mi_version() const { return Get<uint8_t>(3032); }
    void Setmi_version(uint8_t v) { Set<uint8_t>(3032, v); }
    uint8_t mi_boundary_level() const { return Get<uint8_t>(3033); }
    void Setmi_boundary_level(uint8_t v) { Set<uint8_t>(3033, v); }
    bool mi_omit_self_pairs() const { return GetBool(3034); }
    void Setmi_omit_self_pairs(bool v) { SetBool(3034, v); }
    bool mi_omit_numbers() const { return GetBool(3035); }
    void Setmi_omit_numbers(bool v) { SetBool(3035, v); }
    bool mi_both_ways() const { return GetBool(3036); }
    void Setmi_both_ways(bool v) { SetBool(3036, v); }
    // Set: the corpus size of collocate statistics is the reference word list's recomputed token
    // count rather than its running words.
    bool recompute_tokens() const { return GetBool(3037); }
    void Setrecompute_tokens(bool v) { SetBool(3037, v); }
    bool mi_left_and_right() const { return GetBool(3038); }
    void Setmi_left_and_right(bool v) { SetBool(3038, v); }
    uint8_t mi_stop_list_mode() const { return Get<uint8_t>(3039); }
    void Setmi_stop_list_mode(uint8_t v) { Set<uint8_t>(3039, v); }
    bool mi_threshold_any() const { return GetBool(3040); }
    void Setmi_threshold_any(bool v) { SetBool(3040, v); }
    int32_t mi_span() const { return Get<int32_t>(3048); }
    void Setmi_span(int32_t v) { Set<int32_t>(3048, v); }
    int32_t mi_minimum_frequency() const { return Get<int32_t>(3052); }
    void Setmi_minimum_frequency(int32_t v) { Set<int32_t>(3052, v); }
    float mi_max_working_percent() const { return Get<float>(3056); }
    void Setmi_max_working_percent(float v) { Set<float>(3056, v); }
    // Thresholds in score order: 0 Dice, 1 MI, 2 MI3, 3 Z, 4 log-likelihood, 5 T.
    float mi_threshold(int32_t score) const { return Get<float>(3060 + Score(score)); }
    void Setmi_threshold(int32_t score, float v) { Set<float>(3060 + Score(score), v); }
    int32_t mi_minimum_texts() const { return Get<int32_t>(3128); }
    void Setmi_minimum_texts(int32_t v) { Set<int32_t>(3128, v); }

    // The index tail.
    int32_t tail_concordance_setting() const { return Get<int32_t>(3212); }
    void Settail_concordance_setting(int32_t v) { Set<int32_t>(3212, v); }
    int32_t tail_token_limit() const { return Get<int32_t>(3216); }
    void Settail_token_limit(int32_t v) { Set<int32_t>(3216, v); }
    int32_t tail_maximum_word_frequency() const { return Get<int32_t>(3232); }
    void Settail_maximum_word_frequency(int32_t v) { Set<int32_t>(3232, v); }
    bool tail_case_sensitive() const { return GetBool(3236); }
    void Settail_case_sensitive(bool v) { SetBool(3236, v); }
    uint8_t tail_minimum_word_frequency() const { return Get<uint8_t>(3237); }
    void Settail_minimum_word_frequency(uint8_t v) { Set<uint8_t>(3237, v); }
    uint8_t tail_minimum_word_length() const { return Get<uint8_t>(3238); }
    void Settail_minimum_word_length(uint8_t v) { Set<uint8_t>(3238, v); }
    uint8_t tail_maximum_word_length() const { return Get<uint8_t>(3239); }
    void Settail_maximum_word_length(uint8_t v) { Set<uint8_t>(3239, v); }
    int32_t shortest_cluster() const { return Get<int32_t>(3244); }
    void Setshortest_cluster(int32_t v) { Set<int32_t>(3244, v); }
    int32_t minimum_cluster_frequency() const { return Get<int32_t>(3248); }
    void Setminimum_cluster_frequency(int32_t v) { Set<int32_t>(3248, v); }
    float cluster_max_working_percent() const { return Get<float>(3252); }
    void Setcluster_max_working_percent(float v) { Set<float>(3252, v); }
    uint8_t cluster_boundary_level() const { return Get<uint8_t>(3256); }
    void Setcluster_boundary_level(uint8_t v) { Set<uint8_t>(3256, v); }
    int32_t longest_cluster() const { return Get<int32_t>(3260); }
    void Setlongest_cluster(int32_t v) { Set<int32_t>(3260, v); }
    int32_t max_seconds_per_word() const { return Get<int32_t>(3264); }
    void Setmax_seconds_per_word(int32_t v) { Set<int32_t>(3264, v); }
    bool process_all_words() const { return GetBool(3284); }
    void Setprocess_all_words(bool v) { SetBool(3284, v); }
    bool clusters_per_text() const { return GetBool(3285); }
    void Setclusters_per_text(bool v) { SetBool(3285, v); }
    int32_t minimum_load_frequency() const { return Get<int32_t>(3292); }
    void Setminimum_load_frequency(int32_t v) { Set<int32_t>(3292, v); }
    // Kept by a corpus index: the running-word count at the start of its latest text, the count
    // taken from its token records to give its total tokens, whether its words are UTF-16 and
    // whether that flag was set, and the save counter (at least 1 once saved).
    int32_t tail_latest_text_running_words() const { return Get<int32_t>(3220); }
    void Settail_latest_text_running_words(int32_t v) { Set<int32_t>(3220, v); }
    int32_t tail_subtracted_tokens() const { return Get<int32_t>(3240); }
    bool tail_strings_unicode() const { return GetBool(3286); }
    void Settail_strings_unicode(bool v) { SetBool(3286, v); }
    bool tail_unicode_set() const { return GetBool(3287); }
    void Settail_unicode_set(bool v) { SetBool(3287, v); }
    int32_t tail_saves() const { return Get<int32_t>(3288); }
    void Settail_saves(int32_t v) { Set<int32_t>(3288, v); }

private:
    static std::size_t Score(int32_t score) {
        if (score < 0 || score >= kAssociationScores)
            throw std::out_of_range("association score outside 0..5");
        return 4 * static_cast<std::size_t>(score);
    }
};

// Clipboard choices (24 bytes; six Int32 in the grid's view, of which the first four bytes are
// Booleans).
class TQBClipboardSettings : public TFixedRecord<24> {
public:
    bool ClipboardInclude_Text() const { return GetBool(0); }
    void SetClipboardInclude_Text(bool v) { SetBool(0, v); }
    bool ClipboardInclude_Image() const { return GetBool(1); }
    void SetClipboardInclude_Image(bool v) { SetBool(1, v); }
    bool include_heading_row() const { return GetBool(2); }
    void Setinclude_heading_row(bool v) { SetBool(2, v); }
    bool include_number_column() const { return GetBool(3); }
    void Setinclude_number_column(bool v) { SetBool(3, v); }
};

// Menu commands are numbered 0 to 199.
inline constexpr int32_t kMenuCommands = 200;

// The check state of every menu command (200 bytes, one Boolean each).
class TMenuCheckStates : public TFixedRecord<kMenuCommands> {
public:
    bool Checked(int32_t command) const { return GetBool(Command(command)); }
    void SetChecked(int32_t command, bool v) { SetBool(Command(command), v); }

private:
    static std::size_t Command(int32_t command) {
        if (command < 0 || command >= kMenuCommands)
            throw std::out_of_range("menu command outside 0..199");
        return static_cast<std::size_t>(command);
    }
};

// A menu shortcut: a key code with modifier bits.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
using TMenuShortcuts = std::array<TShortCut, kMenuCommands>;
// "Ctrl+Shift+F8", "Alt+X", "F7"; empty for 0.
UnicodeString ShortCutToText(TShortCut shortcut);
// Reads the form ShortCutToText writes (modifiers in any order, any case) or a number.
std::optional<TShortCut> TextToShortCut(UnicodeStringView text);

// One text-selection record (496 bytes): one of the 28 select-at-all criteria or select-within
// records.
class TTextSelectRec : public TFixedRecord<496> {
public:
    static constexpr std::size_t kStringChars = 81;
    UnicodeString first() const { return GetWideText(0, kStringChars); }
    void Setfirst(UnicodeStringView v) { SetWideText(0, kStringChars, v); }
    UnicodeString second() const { return GetWideText(162, kStringChars); }
    void Setsecond(UnicodeStringView v) { SetWideText(162, kStringChars, v); }
    UnicodeString third() const { return GetWideText(324, kStringChars); }
    void Setthird(UnicodeStringView v) { SetWideText(324, kStringChars, v); }
    // Select-within records: characters of the first string (0: not set).
    int32_t first_length() const { return Get<int32_t>(488); }
    void Setfirst_length(int32_t v) { Set<int32_t>(488, v); }
    bool flag() const { return GetBool(492); }
    void Setflag(bool v) { SetBool(492, v); }
    bool check_pattern() const { return GetBool(493); }
    void Setcheck_pattern(bool v) { SetBool(493, v); }
};
inline constexpr int32_t kTextSelectRecords = 28;

// Thresholds of the association measures for concgram and whole-word-list exports (32 bytes):
// per score (0 Dice, 1 MI, 2 MI3, 3 Z, 4 log-likelihood, 5 T) a threshold and whether it is tested;
// with any_passes a value passes when one tested score reaches its threshold, else when all do.
class TConcgramMutualChecks : public TFixedRecord<32> {
public:
    float threshold(int32_t score) const { return Get<float>(4 * Score(score)); }
    void Setthreshold(int32_t score, float v) { Set<float>(4 * Score(score), v); }
    bool tested(int32_t score) const { return GetBool(24 + Score(score)); }
    void Settested(int32_t score, bool v) { SetBool(24 + Score(score), v); }
    bool any_passes() const { return GetBool(30); }
    void Setany_passes(bool v) { SetBool(30, v); }

private:
    static std::size_t Score(int32_t score) {
        if (score < 0 || score >= kAssociationScores)
            throw std::out_of_range("association score outside 0..5");
        return static_cast<std::size_t>(score);
    }
};

// Key-words settings (2664 bytes).
class QB_keywords_settings_type32 : public TFixedRecord<2664> {
public:
    static constexpr std::size_t kNameChars = 261;
    float max_p_value() const { return Get<float>(1040); }
    void Setmax_p_value(float v) { Set<float>(1040, v); }
    int16_t min_frequency() const { return Get<int16_t>(1044); }
    void Setmin_frequency(int16_t v) { Set<int16_t>(1044, v); }
    int32_t max_wanted() const { return Get<int32_t>(1048); }
    void Setmax_wanted(int32_t v) { Set<int32_t>(1048, v); }
    int32_t study_tokens() const { return Get<int32_t>(1052); }
    void Setstudy_tokens(int32_t v) { Set<int32_t>(1052, v); }
    int32_t reference_tokens() const { return Get<int32_t>(1056); }
    void Setreference_tokens(int32_t v) { Set<int32_t>(1056, v); }
    int32_t min_cluster_frequency() const { return Get<int32_t>(1060); }
    void Setmin_cluster_frequency(int32_t v) { Set<int32_t>(1060, v); }
    int32_t min_links() const { return Get<int32_t>(1064); }
    void Setmin_links(int32_t v) { Set<int32_t>(1064, v); }
    int32_t max_link_hits() const { return Get<int32_t>(1068); }
    void Setmax_link_hits(int32_t v) { Set<int32_t>(1068, v); }
    int32_t min_link_strength() const { return Get<int32_t>(1072); }
    void Setmin_link_strength(int32_t v) { Set<int32_t>(1072, v); }
    int32_t min_link_span() const { return Get<int32_t>(1076); }
    void Setmin_link_span(int32_t v) { Set<int32_t>(1076, v); }
    int32_t max_link_span() const { return Get<int32_t>(1080); }
    void Setmax_link_span(int32_t v) { Set<int32_t>(1080, v); }
    uint8_t keyness_procedure() const { return Get<uint8_t>(1572); }
    void Setkeyness_procedure(uint8_t v) { Set<uint8_t>(1572, v); }
    bool exclude_negative() const { return GetBool(1579); }
    void Setexclude_negative(bool v) { SetBool(1579, v); }
    uint8_t handling_amount() const { return Get<uint8_t>(1580); }
    void Sethandling_amount(uint8_t v) { Set<uint8_t>(1580, v); }
    bool plots_computed() const { return GetBool(1581); }
    void Setplots_computed(bool v) { SetBool(1581, v); }
    bool links_computed() const { return GetBool(1582); }
    void Setlinks_computed(bool v) { SetBool(1582, v); }
    bool several_texts() const { return GetBool(1588); }
    void Setseveral_texts(bool v) { SetBool(1588, v); }
    bool lemma_processing() const { return GetBool(1589); }
    void Setlemma_processing(bool v) { SetBool(1589, v); }
    int32_t settings_version() const { return Get<int32_t>(1592); }
    void Setsettings_version(int32_t v) { Set<int32_t>(1592, v); }
    int32_t percent_found() const { return Get<int32_t>(1596); }
    void Setpercent_found(int32_t v) { Set<int32_t>(1596, v); }
    float min_text_percent() const { return Get<float>(1600); }
    void Setmin_text_percent(float v) { Set<float>(1600, v); }
    UnicodeString source_text_name() const { return GetWideText(1620, kNameChars); }
    void Setsource_text_name(UnicodeStringView v) { SetWideText(1620, kNameChars, v); }
    UnicodeString reference_corpus_name() const { return GetWideText(2142, kNameChars); }
    void Setreference_corpus_name(UnicodeStringView v) { SetWideText(2142, kNameChars, v); }
};

// Key-words database settings (68 bytes, 17 Int32 words).
class TKeywordsDatabaseSettingsRec : public TFixedRecord<68> {
public:
    int32_t texts_added() const { return Get<int32_t>(0); }
    void Settexts_added(int32_t v) { Set<int32_t>(0, v); }
    int32_t min_texts_key_in() const { return Get<int32_t>(4); }
    void Setmin_texts_key_in(int32_t v) { Set<int32_t>(4, v); }
    int32_t min_shared_texts() const { return Get<int32_t>(8); }
    void Setmin_shared_texts(int32_t v) { Set<int32_t>(8, v); }
    int32_t min_keywords_in_list() const { return Get<int32_t>(12); }
    void Setmin_keywords_in_list(int32_t v) { Set<int32_t>(12, v); }
    uint8_t association_statistic() const { return Get<uint8_t>(16); }
    void Setassociation_statistic(uint8_t v) { Set<uint8_t>(16, v); }
    bool clusters_present() const { return GetBool(17); }
    void Setclusters_present(bool v) { SetBool(17, v); }
    float min_strength() const { return Get<float>(20); }
    void Setmin_strength(float v) { Set<float>(20, v); }
    int32_t clusters_found() const { return Get<int32_t>(24); }
    void Setclusters_found(int32_t v) { Set<int32_t>(24, v); }
};

// Detailed-consistency settings (56 bytes).
class TDetConsistSettings : public TFixedRecord<56> {
public:
    int32_t texts() const { return Get<int32_t>(0); }
    void Settexts(int32_t v) { Set<int32_t>(0, v); }
    bool as_percentages() const { return GetBool(4); }
    void Setas_percentages(bool v) { SetBool(4, v); }
    int32_t min_total_frequency() const { return Get<int32_t>(12); }
    void Setmin_total_frequency(int32_t v) { Set<int32_t>(12, v); }
    int32_t min_texts() const { return Get<int32_t>(16); }
    void Setmin_texts(int32_t v) { Set<int32_t>(16, v); }
};

// Moving-window settings (32 bytes).
class TMovingWindowSettingsRec : public TFixedRecord<32> {
public:
    // Most frequent words of the word list taken as grammar words.
    int32_t grammar_words() const { return Get<int32_t>(4); }
    void Setgrammar_words(int32_t v) { Set<int32_t>(4, v); }
    int32_t min_window_frequency() const { return Get<int32_t>(12); }
    void Setmin_window_frequency(int32_t v) { Set<int32_t>(12, v); }
};

// Default column visibility of a tool's lists: one Boolean per column index 0..31.
inline constexpr int32_t kDefaultColumns = 32;
class TDefaultColumnsRec : public TFixedRecord<kDefaultColumns> {
public:
    bool visible(int32_t column) const { return column >= 0 && column < kDefaultColumns && GetBool(column); }
    void Setvisible(int32_t column, bool v) {
        if (column >= 0 && column < kDefaultColumns)
            SetBool(column, v);
    }
};

// The records a new installation starts from (see docs/formats.md for every value).
TQBPrinter_rec DefaultPrinterInfo();
TMediaMarkersRec DefaultMediaMarkers();
TPlotSettingsRec DefaultPlotSettings();
TWordCloudSettingsRec DefaultWordCloudSettings();
TCollocateScriptRec DefaultCollocateScriptSettings();
TColoursAndTypefacesRec DefaultColoursAndTypefaces();
TRulerAndPlotColoursRec DefaultRulerAndPlotColours();
wordlist_index_settings_rec DefaultWordlistIndexSettings();
TQBClipboardSettings DefaultClipboardSettings();
TConcgramMutualChecks DefaultConcgramMutualChecks();
QB_keywords_settings_type32 DefaultKeywordsSettings();
TKeywordsDatabaseSettingsRec DefaultKeywordsDatabaseSettings();
TDetConsistSettings DefaultDetailedConsistencySettings();
TMovingWindowSettingsRec DefaultMovingWindowSettings();

// The named fields of each record as the settings file writes them.
std::span<const TRecordField> TextSettingsFields();
std::span<const TRecordField> PrinterInfoFields();
std::span<const TRecordField> MediaMarkersFields();
std::span<const TRecordField> PlotSettingsFields();
std::span<const TRecordField> WordCloudSettingsFields();
std::span<const TRecordField> CollocateScriptFields();
std::span<const TRecordField> ColoursAndTypefacesFields();
std::span<const TRecordField> RulerAndPlotColoursFields();
std::span<const TRecordField> WordlistIndexSettingsFields();
std::span<const TRecordField> ClipboardSettingsFields();
std::span<const TRecordField> TextSelectFields();
std::span<const TRecordField> ConcgramMutualChecksFields();
std::span<const TRecordField> KeywordsSettingsFields();
std::span<const TRecordField> KeywordsDatabaseSettingsFields();
std::span<const TRecordField> DetailedConsistencySettingsFields();
std::span<const TRecordField> MovingWindowSettingsFields();

} // namespace phrasel
