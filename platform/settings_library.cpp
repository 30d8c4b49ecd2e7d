/*
 * Gives typed access to two text files, one of lasting settings and one of values that tools hand
 * to each other. A schema of scalar keys and byte records supplies names, defaults and ranges;
 * getters look whether their file changed, take the checked value from a cache tied to the file's
 * generation, and fall back to the default when the stored text does not fit. Setters make one
 * read-modify-write of the store and report a failed write. Problems found while checking are told
 * once each, and wait until the library is installed. Windows, progress and flags live in process
 * memory only.
 */
#include "platform/settings_library.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"

namespace phrasel {

namespace {

// ---------------------------------------------------------------------------------------------
// The schema: every key the program knows, with its default

enum class TStoreKind : uint8_t { Settings, HandOver };
// Decides how ValueProblem checks a stored text and which typed reader suits it. The three list
// kinds are split into items first and then judged item by item.
enum class TValueKind : uint8_t { Bool, Int, Float, Text, IntList, TextList, ColourList };

// One row of the schema. The address of a row is part of the key of the value cache, so pass the
// named constants below and not copies of them. A new row must also be entered in kAllKeys:
// without that its getter works, but CheckFiles calls the key unknown and CompleteSettingsFile
// does not write it.
struct TScalarKey {
    TStoreKind store;
    bool per_tool;
    std::string_view section; // per-tool keys: "tool N" is used instead
    std::string_view key;
    TValueKind kind;
    std::string_view default_value; // in stored form
    std::string_view comment = {};
    // Both ends are allowed values. The range is applied to Int values and to each item of an
    // IntList; the other kinds ignore it.
    int64_t min = INT32_MIN;
    int64_t max = INT32_MAX;
    // Empty means that the concordance tool shares default_value, so an empty text cannot be given
    // as its own special default.
    std::string_view default_for_tool1 = {}; // when the concordance tool's default differs
};

using S = TStoreKind;
using V = TValueKind;

constexpr std::string_view kGeneral = "general";
constexpr std::string_view kRun = "run";
constexpr std::string_view kTextReading = "text reading";
constexpr std::string_view kDisplay = "display";
constexpr std::string_view kWordLists = "word lists";
constexpr std::string_view kMenu = "menu";
constexpr std::string_view kHandOverSection = "hand-over";

// A key of the settings file, the same for every tool.
constexpr TScalarKey Shared(std::string_view section, std::string_view key, TValueKind kind,
                            std::string_view default_value, std::string_view comment = {},
                            int64_t min = INT32_MIN, int64_t max = INT32_MAX) {
    // The last field is left out and stays empty, since a shared key has no tool to differ for.
    return {S::Settings, false, section, key, kind, default_value, comment, min, max};
}
// A key of the settings file kept per tool, in section "tool N".
constexpr TScalarKey PerTool(std::string_view key, TValueKind kind, std::string_view default_value,
                             std::string_view comment = {}, int64_t min = INT32_MIN, int64_t max = INT32_MAX,
                             std::string_view default_for_tool1 = {}) {
    // The section stays empty here; SectionOf builds the real name from the tool number when the
    // key is read or written.
    return {S::Settings, true, {}, key, kind, default_value, comment, min, max, default_for_tool1};
}
// A key of the hand-over file; per tool when section is empty.
constexpr TScalarKey HandOverKey(std::string_view section, std::string_view key, TValueKind kind,
                                 std::string_view default_value, int64_t min = INT64_MIN,
                                 int64_t max = INT64_MAX) {
    // An empty section is what makes the key per tool. The range defaults to the whole of int64_t,
    // not int32_t as for settings, so media times in milliseconds are not cut to 32 bits.
    return {S::HandOver, section.empty(), section, key, kind, default_value, {}, min, max};
}

// general
constexpr TScalarKey kUserReadWriteFolder =
    Shared(kGeneral, "user_read_write_folder", V::Text, "",
           "folder of your own files (empty: ~/.local/share/phrasel/)");
constexpr TScalarKey kTempZipFolder =
    Shared(kGeneral, "temp_zip_folder", V::Text, "",
           "folder where batch archives are built (empty: zip/ in the private temporary folder)");
constexpr TScalarKey kDownloadMediaFolder =
    Shared(kGeneral, "download_media_folder", V::Text, "", "folder searched first for media files");
constexpr TScalarKey kHelpFile =
    Shared(kGeneral, "help_file", V::Text, "", "folder of the manual (empty: the one installed with the program)");
constexpr TScalarKey kHelpAddress = Shared(kGeneral, "help_address", V::Text, "",
                                           "address of the online manual (empty: the installed manual)");
// The limit of 255 matches GetQBHelpAccessMode, which narrows the value to uint8_t; a larger
// number in the file is refused before it could wrap round.
constexpr TScalarKey kHelpAccessMode = Shared(kGeneral, "help_access_mode", V::Int, "0",
                                              "0 the help file, 1 the online manual, 2 no help", 0, 255);
constexpr TScalarKey kOfficeStyle =
    Shared(kGeneral, "visual_style", V::Int, "15", "visual style number + 1 (1 to 24)", 0, 255);
constexpr TScalarKey kLogging =
    Shared(kGeneral, "logging", V::Bool, "false", "write a log of what the program does");
constexpr TScalarKey kLogFile =
    Shared(kGeneral, "log_file", V::Text, "", "the log (empty: ~/.local/share/phrasel/phrasel.log)");
constexpr TScalarKey kRestrict3Letter =
    Shared(kGeneral, "restrict_to_3_letter_extensions", V::Bool, "false",
           "texts are chosen only with extensions of up to three letters");
constexpr TScalarKey kRetrieveLastFile =
    Shared(kGeneral, "retrieve_last_file", V::Bool, "false", "open the last result file at start");
constexpr TScalarKey kAskSaveModified =
    Shared(kGeneral, "ask_whether_to_save_modified_data", V::Bool, "true");
constexpr TScalarKey kAskSaveRunData = Shared(kGeneral, "ask_whether_to_save_run_data", V::Bool, "true",
                                              "ask also for results that another tool asked for");
constexpr TScalarKey kSettingsSimple = Shared(kGeneral, "settings_simple", V::Bool, "false");
constexpr TScalarKey kOpenSaveDialogOption =
    Shared(kGeneral, "open_and_save_dialog_option", V::Int, "0", "view of the file dialogs", 0, 255);
// The range needs the 64-bit min and max of the schema: UINT32_MAX does not fit in int32_t, and
// GetKeyboardChoice returns the full unsigned range.
constexpr TScalarKey kKeyboardChoice =
    Shared(kGeneral, "keyboard_choice", V::Int, "0", "keyboard layout to activate (0 none)", 0, UINT32_MAX);
constexpr TScalarKey kDeadKeysCustomised = Shared(kGeneral, "dead_key_list_customised", V::Bool, "false");
constexpr TScalarKey kDefaultMonitor =
    Shared(kGeneral, "default_monitor", V::Int, "0", "monitor the tools open on (0 the first)", 0, 64);
constexpr TScalarKey kFavouriteLanguages = Shared(kGeneral, "favourite_languages", V::TextList, "English",
                                                  "languages offered by \"Change language\"");

// run
constexpr TScalarKey kPostProcessSaveFilenames = Shared(kRun, "post_process_save_filenames", V::Bool, "false",
                                                        "write the file names of a run into the notes");
constexpr TScalarKey kRandomising =
    Shared(kRun, "randomising", V::Bool, "false", "keep a random sample of the hits");
// 32767 is the largest int16_t, the type GetRandomRange returns, and the lower bound of 1 keeps 0
// and negative rates out.
constexpr TScalarKey kRandomRange =
    Shared(kRun, "random_range", V::Int, "10", "one hit in this many is kept when sampling", 1, 32767);
constexpr TScalarKey kUseUserFilter = Shared(kRun, "use_user_filter", V::Bool, "false");
constexpr TScalarKey kUserFilterLibrary = Shared(kRun, "user_filter_library", V::Text, "");
constexpr TScalarKey kMaySavePreparsed =
    Shared(kRun, "may_save_preparsed_files", V::Bool, "false",
           "prepared copies of texts (.QBpreparsed) may be written beside them");
constexpr TScalarKey kProcedureSwitches =
    Shared(kRun, "procedure_switches", V::IntList, "58", "procedures that are on (58: timelines)", 0, 255);
constexpr TScalarKey kTokenLimit =
    Shared(kRun, "token_limit", V::Int, "1000", "chunk size in tokens of the standardised type/token ratio",
           1, 32767);
constexpr TScalarKey kConcordanceSWFile =
    Shared(kRun, "concordance_search_word_file", V::Text, "", "file of search words last used");

// text reading
constexpr TScalarKey kConvertTextFileOptions =
    Shared(kTextReading, "convert_text_file_options", V::Int, "0",
           "bits: 16 offer to convert UTF-8 texts to UTF-16 (4 always, 8 after asking)", 0, 255);
constexpr TScalarKey kCutStartOfTextLine =
    Shared(kTextReading, "cut_start_of_text_line", V::Int, "0",
           "0 off, n cut n characters, -1 up to the first letter, -2 up to the first tab", -2, INT32_MAX);
constexpr TScalarKey kEndOfTextHeader = Shared(kTextReading, "end_of_text_header", V::Text, "",
                                               "text that ends a header to cut (empty: no header cut)");
constexpr TScalarKey kIgnoreTagsSpan = Shared(kTextReading, "ignore_tags_span", V::Int, "1000",
                                              "the most characters a tag may span", 1, INT32_MAX);
constexpr TScalarKey kTagsWanted =
    Shared(kTextReading, "tags_wanted", V::Bool, "false", "tags of the tag file are kept");
constexpr TScalarKey kTagsExcludeWanted =
    Shared(kTextReading, "tags_exclude_wanted", V::Bool, "false", "tags of the exclude file are removed");
constexpr TScalarKey kTagsTranslateWanted =
    Shared(kTextReading, "tags_translate_wanted", V::Bool, "false", "entity tags are translated");
constexpr TScalarKey kTextSelectingAtAll = Shared(kTextReading, "text_selecting_at_all", V::Bool, "false",
                                                  "texts are chosen by the [select at all N] criteria");
constexpr TScalarKey kTextSelectingWithin = Shared(kTextReading, "text_selecting_within", V::Bool, "false",
                                                   "only parts of texts are read ([select within N])");

// display
constexpr TScalarKey kColourPercentages =
    Shared(kDisplay, "colour_percentages", V::Bool, "false", "numbers of percentage columns are coloured");
// The count of eleven is a rule shared with ValueProblem, which refuses a list of another length,
// and with GetAPercentageColour, which uses the tens of the percentage as the index.
constexpr TScalarKey kPercentageColours = Shared(
    kDisplay, "percentage_colours", V::ColourList,
    "#0000C0, #1300AD, #26009A, #3A0086, #4D0073, #600060, #73004D, #86003A, #9A0026, #AD0013, #C00000",
    "eleven colours: 0-9 %, 10-19 % ... 100 %");
constexpr TScalarKey kTimelinePlotBase = Shared(
    kDisplay, "timeline_plot_base", V::Int, "4",
    "period unit of timelines: 1 day, 2 week, 3 month, 4 year, 5 decade, 6 century (0 not set: days)", 0, 6);
constexpr TScalarKey kTimelinePlotBaseRounding =
    Shared(kDisplay, "timeline_plot_base_rounding", V::Bool, "false");
constexpr TScalarKey kCustomSortString =
    Shared(kDisplay, "custom_sort_string", V::Text, "", "the custom sort order");
constexpr TScalarKey kTextOnlySWMarker = Shared(kDisplay, "text_only_search_word_marker", V::Text, "",
                                                "put before the search word in text-only output");
constexpr TScalarKey kTextOnlyContextMarker = Shared(kDisplay, "text_only_context_word_marker", V::Text, "",
                                                     "put before the first context word in text-only output");

// word lists
constexpr TScalarKey kMinimumWordLength = Shared(kWordLists, "minimum_word_length", V::Int, "1", {}, 0, 255);
constexpr TScalarKey kMaximumWordLength = Shared(kWordLists, "maximum_word_length", V::Int, "50", {}, 1, 255);
constexpr TScalarKey kMinimumWordFrequency =
    Shared(kWordLists, "minimum_word_frequency", V::Int, "1", {}, 0, 255);
constexpr TScalarKey kMaximumWordFrequency =
    Shared(kWordLists, "maximum_word_frequency", V::Int, "2147483647", {}, 1, INT32_MAX);
constexpr TScalarKey kWordlistCaseSensitive = Shared(kWordLists, "case_sensitive", V::Bool, "false");
constexpr TScalarKey kCutLowCase =
    Shared(kWordLists, "cut_lower_case", V::Bool, "false", "words in lower case are left out");
constexpr TScalarKey kExactWordLength = Shared(kWordLists, "exact_word_length", V::Bool, "false",
                                               "longer words are not cut to the maximum length");
constexpr TScalarKey kLemmaHeadWordFreqOnly =
    Shared(kWordLists, "lemma_head_word_frequency_only", V::Bool, "false");
constexpr TScalarKey kLemmaOmitHeadWord = Shared(kWordLists, "lemma_omit_head_word", V::Bool, "false");
constexpr TScalarKey kContinuousStopList =
    Shared(kWordLists, "continuous_stop_list_processing", V::Bool, "false");

// menu
constexpr TScalarKey kMenuChecked =
    Shared(kMenu, "checked", V::IntList, "80, 81, 177", "commands that are checked", 0, kMenuCommands - 1);
constexpr TScalarKey kMenuPopup = Shared(kMenu, "popup", V::IntList, "10, 12, 14, 16, 19, 20, 22, 29, 33, 40",
                                         "commands on the right-click menu", 0, kMenuCommands - 1);

// per tool
constexpr TScalarKey kFastMinimal =
    PerTool("fast_minimal_processing", V::Bool, "false", "no plots or other lists after a run");
constexpr TScalarKey kRemoveDuplicates = PerTool("remove_duplicates_automatically", V::Bool, "false");
constexpr TScalarKey kStopListSubtractLengths = PerTool("stop_list_subtract_word_lengths", V::Bool, "false");
constexpr TScalarKey kDefaultFolder =
    PerTool("default_folder", V::Text, "", "where results are saved (empty: your home folder)");
constexpr TScalarKey kLastOpenedFolder = PerTool("last_opened_folder", V::Text, "");
constexpr TScalarKey kLastFile = PerTool("last_file", V::Text, "");
// The two limits are passed only to reach the last argument, the different default of the
// concordance tool; a text value is not tested against them.
constexpr TScalarKey kExtension =
    PerTool("extension", V::Text, "", "extension of result files", INT32_MIN, INT32_MAX, ".conc");
// Indexed by the list number that GetLemmaMatchStopWanted receives. The order must agree with
// kListFile, so that a switch and its file name belong to the same list.
constexpr TScalarKey kListWanted[kLemmaMatchStopKinds] = {
    PerTool("lemma_list_wanted", V::Bool, "false"),
    PerTool("match_list_wanted", V::Bool, "false"),
    PerTool("stop_list_wanted", V::Bool, "false"),
    PerTool("list3_wanted", V::Bool, "false"),
};
constexpr TScalarKey kListFile[kLemmaMatchStopKinds] = {
    PerTool("lemma_list_file", V::Text, ""),
    PerTool("match_list_file", V::Text, ""),
    PerTool("stop_list_file", V::Text, ""),
    PerTool("list3_file", V::Text, ""),
};
constexpr TScalarKey kMatchBasis =
    PerTool("match_basis", V::Int, "0", "0 the match list, 1 the match pattern", 0, 255);
constexpr TScalarKey kMatchAction =
    PerTool("match_action", V::Int, "0", "0 mark, 1 delete matches, 2 delete the others, 3 unmark, 4 nothing",
            0, 255);
constexpr TScalarKey kMatchPattern = PerTool("match_pattern", V::Text, "");
// As a Float this value is not range-checked; the limits only lead up to the concordance tool's
// own default, 5 instead of 2.
constexpr TScalarKey kMainColumnWidth =
    PerTool("main_column_width", V::Float, "2", "width of column 1 in the printer's measurement unit",
            INT32_MIN, INT32_MAX, "5");
// The range keeps each stored number a valid column index for GetDefaultColumns, which passes it
// on without a test of its own.
constexpr TScalarKey kHiddenColumns =
    PerTool("hidden_columns", V::IntList, "", "columns hidden by default", 0, kDefaultColumns - 1);

// hand-over
constexpr TScalarKey kTempFilename = HandOverKey(kHandOverSection, "temp_filename", V::Text, "");
constexpr TScalarKey kTempURL = HandOverKey(kHandOverSection, "temp_url", V::Text, "");
constexpr TScalarKey kTempWideString = HandOverKey(kHandOverSection, "temp_wide_string", V::Text, "");
constexpr TScalarKey kMediaStart = HandOverKey(kHandOverSection, "media_start_ms", V::Int, "0");
constexpr TScalarKey kMediaDuration = HandOverKey(kHandOverSection, "media_duration_ms", V::Int, "0");
// The upper limit is the highest Unicode code point; SetTempOne32char turns larger values into 0
// before they are stored.
constexpr TScalarKey kPasteCharacter =
    HandOverKey(kHandOverSection, "paste_character", V::Int, "0", 0, 0x10FFFF);
// The empty section makes this a per-tool key of the hand-over file, stored under "tool N" there
// and independent of the section of the same name in the settings file.
constexpr TScalarKey kNewChoiceOfTexts = HandOverKey({}, "new_choice_of_text_files", V::Bool, "false");
constexpr TScalarKey kChosenTextsFile = HandOverKey({}, "chosen_texts_file", V::Text, "");
constexpr TScalarKey kChosenTextsCount = HandOverKey({}, "chosen_texts_count", V::Int, "0", 0, INT32_MAX);

// clang-format off
const TScalarKey* const kAllKeys[] = {
    &kUserReadWriteFolder, &kTempZipFolder, &kDownloadMediaFolder, &kHelpFile, &kHelpAddress, &kHelpAccessMode,
    &kOfficeStyle, &kLogging, &kLogFile, &kRestrict3Letter, &kRetrieveLastFile, &kAskSaveModified,
    &kAskSaveRunData, &kSettingsSimple, &kOpenSaveDialogOption, &kKeyboardChoice, &kDeadKeysCustomised,
    &kDefaultMonitor, &kFavouriteLanguages, &kPostProcessSaveFilenames, &kRandomising, &kRandomRange,
    &kUseUserFilter, &kUserFilterLibrary, &kMaySavePreparsed, &kProcedureSwitches, &kTokenLimit,
    &kConcordanceSWFile, &kConvertTextFileOptions, &kCutStartOfTextLine, &kEndOfTextHeader, &kIgnoreTagsSpan,
    &kTagsWanted, &kTagsExcludeWanted, &kTagsTranslateWanted, &kTextSelectingAtAll, &kTextSelectingWithin,
    &kColourPercentages, &kPercentageColours, &kTimelinePlotBase, &kTimelinePlotBaseRounding,
    &kCustomSortString, &kTextOnlySWMarker, &kTextOnlyContextMarker, &kMinimumWordLength, &kMaximumWordLength,
    &kMinimumWordFrequency, &kMaximumWordFrequency, &kWordlistCaseSensitive, &kCutLowCase, &kExactWordLength,
    &kLemmaHeadWordFreqOnly, &kLemmaOmitHeadWord, &kContinuousStopList, &kMenuChecked, &kMenuPopup,
    &kFastMinimal, &kRemoveDuplicates, &kStopListSubtractLengths, &kDefaultFolder, &kLastOpenedFolder,
    &kLastFile, &kExtension, &kListWanted[0], &kListWanted[1], &kListWanted[2], &kListWanted[3],
    &kListFile[0], &kListFile[1], &kListFile[2], &kListFile[3], &kMatchBasis, &kMatchAction, &kMatchPattern,
    &kMainColumnWidth, &kHiddenColumns, &kTempFilename, &kTempURL, &kTempWideString, &kMediaStart,
    &kMediaDuration, &kPasteCharacter, &kNewChoiceOfTexts, &kChosenTextsFile, &kChosenTextsCount,
};
// clang-format on

// Default shortcuts of the menu commands.
struct TDefaultShortcut {
    // At most one row per command has an effect, because DefaultShortcut returns the first match.
    int32_t command;
    TShortCut shortcut;
};
constexpr TShortCut F(int n) {
    // Function keys have consecutive key codes from 0x70 for F1, so F(8) gives 0x70 + 8 - 1 =
    // 0x77.
    return static_cast<TShortCut>(0x70 + n - 1);
}
constexpr TShortCut Key(char c) {
    // Letter keys have the code of their capital letter, which is why the table below uses
    // capitals.
    return static_cast<TShortCut>(c);
}
// clang-format off
constexpr TDefaultShortcut kDefaultShortcuts[] = {
    {1, scCtrl | F(2)}, {3, scCtrl | Key('O')}, {4, scCtrl | Key('P')}, {5, F(3)}, {8, scCtrl | Key('N')},
    {10, F(6)}, {11, scCtrl | Key('Z')}, {18, scAlt | F(5)}, {19, F(4)}, {20, scCtrl | F(4)},
    {22, scCtrl | Key('C')}, {26, scCtrl | Key('W')}, {29, scCtrl | Key('L')}, {30, F(8)},
    {31, scCtrl | F(8)}, {32, scCtrl | scShift | F(8)}, {33, F(5)}, {34, F(10)}, {40, F(7)},
    {57, scCtrl | F(3)}, {69, F(11)}, {82, scCtrl | Key('U')}, {91, scAlt | Key('X')},
    {95, scCtrl | Key('M')}, {97, scCtrl | F(6)}, {98, scCtrl | scShift | F(6)}, {144, F(1)}, {145, F(9)},
    {165, scAlt | Key('D')}, {167, scShift | scAlt | F(5)}, {180, scCtrl | scAlt | Key('E')},
};
// clang-format on

TShortCut DefaultShortcut(int32_t command) {
    // A plain search is enough for a table this short. The result 0 means that the command has no
    // default shortcut, and SetAllDefaults relies on that to remove the key.
    for (const auto& d : kDefaultShortcuts)
        if (d.command == command)
            return d.shortcut;
    return 0;
}

std::string ShortcutKey(int32_t command) {
    // Command 22 gives "shortcut[22]". CheckFiles recognises this form and takes the number out of
    // it by position, so both places must change together.
    return "shortcut[" + std::to_string(command) + "]";
}

// Records
struct TRecordDef {
    // Describes one record without naming its C++ type. The two function pointers give the field
    // table and a fresh copy of the default bytes, so the reading, writing and checking code can
    // treat all records as byte arrays.
    std::string_view section;
    std::string_view comment;
    std::span<const TRecordField> (*fields)();
    size_t size;
    std::vector<uint8_t> (*defaults)();
};

template <typename R> std::vector<uint8_t> BytesOf(const R& r) {
    // Copies the kSize bytes of the record into a vector, so the result does not depend on the
    // life of the record passed in.
    return {r.Bytes(), r.Bytes() + R::kSize};
}
// Turns a maker that returns a typed record into a function without arguments that returns bytes,
// the one signature TRecordDef can hold.
template <typename R, R (*Make)()> std::vector<uint8_t> DefaultBytes() {
    return BytesOf(Make());
}
// For a record whose default is all zero bytes and which therefore needs no maker.
template <typename R> std::vector<uint8_t> ZeroBytes() {
    return std::vector<uint8_t>(R::kSize, 0);
}

const TRecordDef kConcRecord{"concordance", "concordance settings", &ConcSettingsFields, kConcSettingsSize,
                             &DefaultBytes<TConcSettingsRec32, &DefaultConcSettings>};
const TRecordDef kTextRecord{"text", "how texts are read: language, characters of words, tags and markers",
                             &TextSettingsFields, kTextSettingsSize,
                             &DefaultBytes<textsett_rec32, &DefaultTextSettings>};
const TRecordDef kPrinterRecord{"printer", "printing", &PrinterInfoFields, TQBPrinter_rec::kSize,
                                &DefaultBytes<TQBPrinter_rec, &DefaultPrinterInfo>};
const TRecordDef kMediaRecord{"media markers", "how the media file of a media tag is found",
                              &MediaMarkersFields, TMediaMarkersRec::kSize,
                              &DefaultBytes<TMediaMarkersRec, &DefaultMediaMarkers>};
const TRecordDef kPlotRecord{"plot", "dispersion plots", &PlotSettingsFields, TPlotSettingsRec::kSize,
                             &DefaultBytes<TPlotSettingsRec, &DefaultPlotSettings>};
const TRecordDef kCloudRecord{"word cloud", "word clouds", &WordCloudSettingsFields,
                              TWordCloudSettingsRec::kSize,
                              &DefaultBytes<TWordCloudSettingsRec, &DefaultWordCloudSettings>};
const TRecordDef kScriptRecord{"collocate script", "limits of the whole-word-list collocate export",
                               &CollocateScriptFields, TCollocateScriptRec::kSize,
                               &DefaultBytes<TCollocateScriptRec, &DefaultCollocateScriptSettings>};
const TRecordDef kColoursRecord{"colours", "colours and typefaces of the grids", &ColoursAndTypefacesFields,
                                TColoursAndTypefacesRec::kSize,
                                &DefaultBytes<TColoursAndTypefacesRec, &DefaultColoursAndTypefaces>};
const TRecordDef kRulerRecord{"ruler and plot", "colours of plots and their ruler",
                              &RulerAndPlotColoursFields, TRulerAndPlotColoursRec::kSize,
                              &DefaultBytes<TRulerAndPlotColoursRec, &DefaultRulerAndPlotColours>};
const TRecordDef kIndexRecord{"word list index", "corpus index, mutual-information and cluster settings",
                              &WordlistIndexSettingsFields, wordlist_index_settings_rec::kSize,
                              &DefaultBytes<wordlist_index_settings_rec, &DefaultWordlistIndexSettings>};
const TRecordDef kClipboardRecord{"clipboard", "what a copy of lines puts on the clipboard",
                                  &ClipboardSettingsFields, TQBClipboardSettings::kSize,
                                  &DefaultBytes<TQBClipboardSettings, &DefaultClipboardSettings>};
const TRecordDef kChecksRecord{"concgram checks", "thresholds of association scores in exports",
                               &ConcgramMutualChecksFields, TConcgramMutualChecks::kSize,
                               &DefaultBytes<TConcgramMutualChecks, &DefaultConcgramMutualChecks>};
const TRecordDef kKeywordsRecord{"key words", "key words", &KeywordsSettingsFields,
                                 QB_keywords_settings_type32::kSize,
                                 &DefaultBytes<QB_keywords_settings_type32, &DefaultKeywordsSettings>};
const TRecordDef kKeywordsDbRecord{
    "key words database", "key-words database", &KeywordsDatabaseSettingsFields,
    TKeywordsDatabaseSettingsRec::kSize,
    &DefaultBytes<TKeywordsDatabaseSettingsRec, &DefaultKeywordsDatabaseSettings>};
const TRecordDef kConsistencyRecord{"detailed consistency", "detailed consistency lists",
                                    &DetailedConsistencySettingsFields, TDetConsistSettings::kSize,
                                    &DefaultBytes<TDetConsistSettings, &DefaultDetailedConsistencySettings>};
const TRecordDef kMovingWindowRecord{"moving window", "moving-window lists", &MovingWindowSettingsFields,
                                     TMovingWindowSettingsRec::kSize,
                                     &DefaultBytes<TMovingWindowSettingsRec, &DefaultMovingWindowSettings>};

// CheckFiles looks in this list before it looks at the scalar keys, and a section found here is
// checked as a record only. A scalar key must therefore not use the section name of a record.
const TRecordDef* const kAllRecords[] = {
    &kConcRecord,     &kTextRecord,       &kPrinterRecord,     &kMediaRecord,
    &kPlotRecord,     &kCloudRecord,      &kScriptRecord,      &kColoursRecord,
    &kRulerRecord,    &kIndexRecord,      &kClipboardRecord,   &kChecksRecord,
    &kKeywordsRecord, &kKeywordsDbRecord, &kConsistencyRecord, &kMovingWindowRecord,
};

// The sparse text-selection records: sections "select at all N" and "select within N".
constexpr std::string_view kSelectAtAll = "select at all";
constexpr std::string_view kSelectWithin = "select within";
// Its own section is empty because many sections share the layout, so callers must always pass a
// name such as "select at all 3". It is left out of kAllRecords, so CompleteSettingsFile does not
// fill the file with unused criteria.
const TRecordDef kSelectRecord{"", "", &TextSelectFields, TTextSelectRec::kSize, &ZeroBytes<TTextSelectRec>};

std::string NumberedSection(std::string_view stem, int64_t n) {
    // The stem "tool" and 1 give "tool 1", with the single space that SectionNumber expects.
    return std::string(stem) + " " + std::to_string(n);
}
std::string ToolSection(TToolType tool) {
    return NumberedSection("tool", tool);
}

// "stem N" -> N
std::optional<int64_t> SectionNumber(const std::string& section, std::string_view stem) {
    // The name must be longer than the stem and one space. With the stem "tool", the name "tool
    // 12" passes since 7 is more than 5 and position 4 holds a space, while "tool " and "toolbar"
    // give no number.
    if (section.size() <= stem.size() + 1 || section.compare(0, stem.size(), stem) != 0 ||
        section[stem.size()] != ' ')
        return std::nullopt;
    // The text after the space must be a number by the rules of ParseIntText; its sign and size
    // are not limited here, so callers test the range they need.
    return ParseIntText(
        UnicodeString(section.begin() + static_cast<std::ptrdiff_t>(stem.size()) + 1, section.end()));
}

// Looks the section up in a fixed order: the table of named sections, the record sections, then
// the numbered ones. An unknown section gets an empty comment.
std::string SectionComment(const std::string& section) {
    // Built once, at the first call. The first entry also explains the whole file to the person
    // who edits it, since it is the comment of the general section.
    static const std::map<std::string, std::string> kComments = {
        {"general", "Phrasel settings. Lines are \"key = value\" under a [section]; '#' starts a comment.\n"
                    "The program reads this file when it changes and writes it back completed; lines it\n"
                    "does not know are kept. See docs/formats.md, \"Settings file\".\n"
                    "\n"
                    "Folders, files, help and logging"},
        {"run", "How a concordance runs"},
        {"text reading", "How texts are read and prepared"},
        {"display", "What results look like"},
        {"word lists", "Word lists, key words and indexes"},
        {"menu",
         "Menu commands: check marks, the right-click menu and shortcuts (shortcut[N] = Ctrl+Shift+F8)"},
    };
    if (auto it = kComments.find(section); it != kComments.end())
        return it->second;
    // The text is put together from the record's own description, so a new record in kAllRecords
    // gets its section comment without a change here.
    for (const TRecordDef* def : kAllRecords)
        if (def->section == section)
            return "Record: " + std::string(def->comment) +
                   ". Bytes without a key below are kept in \"raw\" when they differ from the defaults.";
    if (auto n = SectionNumber(section, "tool"))
        return "Settings of tool " + std::to_string(*n) +
               (*n == kToolConcordance ? " (the concordance tool)" : "");
    if (SectionNumber(section, kSelectAtAll))
        return "Text-selection criterion (1-12 include, 13-28 exclude)";
    if (SectionNumber(section, kSelectWithin))
        return "Select-within record (odd numbers start, even numbers end a stretch)";
    return {};
}

UnicodeString Wide(std::string_view ascii) {
    // Widens each char to one UTF-16 unit and does no decoding, so it suits only ASCII text such
    // as the keys, sections and defaults of the schema.
    return UnicodeString(ascii.begin(), ascii.end());
}

UnicodeString WithTrailingSlash(UnicodeString folder) {
    // An empty folder stays empty. Adding the slash to it would turn "no folder" into the root
    // folder "/".
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder;
}

UnicodeString HomeFolder() {
    // HOME goes first, so the user can point it elsewhere; unset and empty are treated alike and
    // lead to the password database. When that has no folder either, the result is empty.
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            h = pw->pw_dir;
    return WithTrailingSlash(UTF8ToUnicode(h));
}

std::function<void(UnicodeStringView)>& ProblemHandler() {
    // Kept outside the library object, so a handler set before the first library exists, or before
    // another is installed, stays in force.
    static std::function<void(UnicodeStringView)> handler;
    return handler;
}

std::unique_ptr<TSettingsLibrary>& LibrarySlot() {
    // Holds the installed library, or null until the first use. Being a static inside a function,
    // it is ready even when another static object asks for it during start-up.
    static std::unique_ptr<TSettingsLibrary> library;
    return library;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The library

struct TSettingsLibrary::TImpl {
    // Tools that SetupTokbufSharing was called for in this process. CompleteSettingsFile writes a
    // section for each of them, and GetToolsOpen returns their number.
    std::set<TToolType> tools;
    // Windows by tool; a tool without an entry has no window, which the getters report as 0.
    std::map<TToolType, TToolWindow> main_windows, active_main, active_child;
    // The controller's window and whether it said it is ready, as the tool link learned them.
    TToolWindow shell_window = 0;
    bool shell_initialised = false;
    tProgressParams progress;
    // Counts in this process only, so it starts at 0 with each start of the program.
    int32_t header_cuts = 0;
    // A process starts with no tag list loaded, so each counts as changed until it is read once.
    bool tag_modified = true, tags_exclude_modified = true, tags_translate_modified = true;
    // The latest failed writes, at most 20, which SettingsProblems adds after the problems of the
    // files.
    std::vector<UnicodeString> write_problems;
    // Holds the texts of problems already told, with the line number taken out.
    std::set<UnicodeString> reported;
    // Problems found before the library was installed wait until it is.
    bool ready = false;
    // Filled by Report while ready is false and emptied by Ready.
    std::vector<UnicodeString> pending;
    // Decoded records by section, valid for one generation of the settings file.
    std::map<std::string, std::vector<uint8_t>> record_cache;
    // Stands for "nothing cached yet", so the first look-up takes over the generation of the
    // store.
    uint64_t cache_generation = UINT64_MAX;
    // The stored (or default) text of each scalar key a getter asked for, by key and tool, valid
    // for one generation of its file (settings, hand-over): a run's set-up of each text asks for
    // dozens of them.
    // A value's bool or integer reading is kept with its text once a getter parsed it.
    struct TScalarValue {
        // The value in stored form, quotes included, so each typed reader still has to unquote it.
        UnicodeString text;
        // Empty means not parsed yet, which differs from a parsed false. The entry is dropped with
        // the cache when the file changes, so the two readings need no reset of their own.
        std::optional<bool> as_bool;
        std::optional<int64_t> as_int;
    };
    // Rests on std::map leaving its elements in place when others are added, since
    // StoredOrDefaultValue returns references into it. They end when a new generation clears the
    // map.
    struct TScalarCache {
        std::map<std::pair<const TScalarKey*, TToolType>, TScalarValue> values;
        uint64_t generation = UINT64_MAX;
    };
    // Index 0 is for the settings file, 1 for the hand-over file. Separate generations keep a
    // change of one file from throwing away the values of the other.
    std::array<TScalarCache, 2> scalar_cache;

    // Each problem is reported once, also when changes elsewhere in the file move its line.
    void Report(const UnicodeString& problem) {
        UnicodeString key = problem;
        for (size_t colon = key.find(u':'); colon != UnicodeString::npos; colon = key.find(u':', colon + 1)) {
            size_t end = colon + 1;
            while (end < key.size() && key[end] >= u'0' && key[end] <= u'9')
                ++end;
            // Both tests are needed: at least one digit, and a colon right after the digits. A
            // colon inside the path or the message does not match by itself, and the search goes
            // on to the next one.
            if (end > colon + 1 && end < key.size() && key[end] == u':') {
                key.erase(colon + 1, end - colon - 1);
                // Only the first number of this form is the line; numbers later in the text belong
                // to the message and keep two problems apart.
                break;
            }
        }
        // insert tells in its second member whether the key is new, so the look-up and the
        // recording are one step. The problem counts as told even while it waits in pending.
        if (!reported.insert(key).second)
            return;
        // During construction the slot is still empty. A handler that asked for a setting now
        // would make SettingsLibrary build a second library, whose own check would call the
        // handler again.
        if (!ready) {
            pending.push_back(problem);
            return;
        }
        Deliver(problem);
    }
    static void Deliver(const UnicodeString& problem) {
        // The log comes first, so the problem is written down also when no handler is set.
        AddToLogFile(u"settings: " + problem);
        if (ProblemHandler())
            ProblemHandler()(problem);
    }
    // The library is installed: a handler that uses the settings may now be called.
    void Ready() {
        // Set before the delivery, so a new problem that turns up while a handler runs is
        // delivered at once and does not join a list that is no longer read.
        ready = true;
        std::vector<UnicodeString> waiting;
        // The swap empties pending before the first handler runs, so a second call of Ready, for
        // instance when the library is installed again, does not repeat the old problems.
        waiting.swap(pending);
        for (const UnicodeString& problem : waiting)
            Deliver(problem);
    }
    void ReportWrite(const UnicodeString& problem) {
        // An empty text means that there is nothing to tell.
        if (problem.empty())
            return;
        // Each failure is listed, also one with the same text as before, while Report below tells
        // a repeated text only once.
        write_problems.push_back(problem);
        // Drops the oldest entry, so a disk that stays full cannot make the list grow during a
        // long session.
        if (write_problems.size() > 20)
            write_problems.erase(write_problems.begin());
        Report(problem);
    }
};

TSettingsLibrary::TSettingsLibrary(UnicodeString settings_file, UnicodeString handover_file)
    : fSettings(std::make_unique<TSettingsStore>(std::move(settings_file))),
      fHandOver(std::make_unique<TSettingsStore>(std::move(handover_file))),
      fImpl(std::make_unique<TImpl>()) {
    // An empty name means that there is no folder for the file. The store is then used without
    // loading, and each getter gives its default until something is set.
    if (!fSettings->FileName().empty())
        fSettings->Load();
    if (!fHandOver->FileName().empty())
        fHandOver->Load();
    // Comes after both loads, so the generations it notes belong to the loaded contents. The
    // problems it finds wait in pending, because ready is still false.
    CheckFiles();
}

// Defined here because TImpl is complete only in this source file, and the unique_ptr needs the
// complete type to delete it.
TSettingsLibrary::~TSettingsLibrary() = default;

namespace {

// The number of open TSettingsSnapshotScope objects. While it is above 0 no file is looked at
// again, so a longer piece of work sees one state of the settings.
int32_t gSnapshotScopes = 0;

} // namespace

void TSettingsLibrary::Refresh() {
    RefreshFiles(true, true);
}

void TSettingsLibrary::RefreshSettingsFile() {
    RefreshFiles(true, false);
}

void TSettingsLibrary::RefreshHandOverFile() {
    RefreshFiles(false, true);
}

// The one place where files are looked at again. Callers name the file they need, so reading a
// setting costs no look at the hand-over file and the other way round.
void TSettingsLibrary::RefreshFiles(bool settings, bool handover) {
    // Inside a snapshot scope the values must not change between two getters, so the look is
    // skipped altogether.
    if (gSnapshotScopes > 0)
        return;
    if (settings)
        fSettings->RefreshIfChanged();
    if (handover && !fHandOver->FileName().empty())
        fHandOver->RefreshIfChanged();
    // Generations are compared, and not the result of the refresh, so any new content since the
    // last check is checked once, and unchanged files cost only these two comparisons.
    if (fSettings->Generation() != fCheckedSettingsGeneration ||
        fHandOver->Generation() != fCheckedHandOverGeneration)
        CheckFiles();
}

namespace {

UnicodeString ProblemAt(const TSettingsStore& store, const std::string& section, const std::string& key,
                        UnicodeStringView why) {
    // Gives "file:line: [section] key: reason". Report depends on the line number standing between
    // two colons to recognise the same problem after its line has moved.
    return store.FileName() + u":" + IntText(store.LineOf(section, key)) + u": [" + Wide(section) + u"] " +
           Wide(key) + u": " + UnicodeString(why);
}

// Why a stored value does not fit its key, or empty when it does.
UnicodeString ValueProblem(const TScalarKey& k, UnicodeStringView stored) {
    // The single judge of a stored scalar. CheckFiles uses it to report, StoredOrDefaultValue and
    // ChangeIntList to choose between stored text and default, so the message "the default is
    // used" stays true only as long as they all ask here.
    UnicodeString text, why;
    auto range_text = [&] { return u" (" + IntText(k.min) + u" to " + IntText(k.max) + u")"; };
    switch (k.kind) {
    case V::Text:
        // A text can fail only by its quoting; any content is accepted, an empty one too.
        return UnquotedValue(stored, text, &why) ? UnicodeString() : why;
    case V::Bool:
        if (!UnquotedValue(stored, text, &why))
            return why;
        return ParseBoolText(text) ? UnicodeString() : u"\"" + text + u"\" is not true or false";
    case V::Int: {
        if (!UnquotedValue(stored, text, &why))
            return why;
        auto v = ParseIntText(text);
        if (!v)
            return u"\"" + text + u"\" is not a whole number";
        // A value outside the range is refused and not moved to the nearest limit. random_range =
        // 0 gives "out of range (1 to 32767)", and the getter then returns the default 10.
        if (*v < k.min || *v > k.max)
            return u"\"" + text + u"\" is out of range" + range_text();
        return {};
    }
    case V::Float:
        if (!UnquotedValue(stored, text, &why))
            return why;
        // Any number is accepted here, since the range fields hold whole numbers and are not used
        // for this kind.
        return ParseFloatText(text) ? UnicodeString() : u"\"" + text + u"\" is not a number";
    case V::IntList:
    case V::TextList:
    case V::ColourList: {
        std::vector<UnicodeString> items;
        // Splitting also deals with the quoting, so the items need no unquoting below.
        if (!SplitListValue(stored, items, &why))
            return why;
        // The first bad item decides for the whole list. The list 80, x, 177 is therefore replaced
        // by the default list and not shortened to 80, 177.
        for (const auto& item : items) {
            if (k.kind == V::IntList) {
                auto v = ParseIntText(item);
                if (!v)
                    return u"\"" + item + u"\" is not a whole number";
                if (*v < k.min || *v > k.max)
                    return u"\"" + item + u"\" is out of range" + range_text();
            } else if (k.kind == V::ColourList && !ParseColourText(item)) {
                return u"\"" + item + u"\" is not a colour (#RRGGBB)";
            }
        }
        // The colours are found by position, so a shorter or longer list would give percentages
        // the wrong colour or none.
        if (k.kind == V::ColourList && items.size() != 11)
            return u"expected eleven colours separated by commas";
        return {};
    }
    }
    // Reached only by a kind outside the enumeration; the cases above all return.
    return {};
}

void CheckRecordSection(const TSettingsStore& store, const std::string& section, const TRecordDef& def,
                        std::vector<UnicodeString>& problems) {
    // The record is decoded into a scratch copy of the defaults only for the problems ReadRecord
    // finds on the way; the bytes themselves are thrown away.
    std::vector<uint8_t> bytes = def.defaults();
    store.ReadRecord(section, def.fields(), bytes, &problems);
    for (const std::string& key : store.Keys(section)) {
        // "raw" has no entry in the field table, but it holds the bytes that no key describes, so
        // it must not be reported as unknown.
        bool known = key == "raw";
        for (const TRecordField& f : def.fields())
            known = known || f.key == key;
        // An unknown key is only reported. It stays in the file, so a misspelt line is not lost
        // when the program writes the file back.
        if (!known)
            problems.push_back(ProblemAt(store, section, key, u"unknown key; it is kept but not used"));
    }
}

} // namespace

void TSettingsLibrary::CheckFiles() {
    // Noted before anything is reported. A problem handler may ask for a setting, which comes back
    // to RefreshFiles; with the generations already taken over, that call does not start the same
    // check again.
    fCheckedSettingsGeneration = fSettings->Generation();
    fCheckedHandOverGeneration = fHandOver->Generation();
    // Starts with what the stores found while reading their files; the checks against the schema
    // below are added after it.
    std::vector<UnicodeString> problems = fSettings->Problems();
    problems.insert(problems.end(), fHandOver->Problems().begin(), fHandOver->Problems().end());
    // The library being checked may not be the installed one yet (construction); check it directly.
    auto check_store = [&](const TSettingsStore& store, bool handover) {
        for (const std::string& section : store.Sections()) {
            const TRecordDef* record = nullptr;
            // Records are kept in the settings file only, so a section with the name of a record
            // is an unknown one in the hand-over file.
            if (!handover) {
                for (const TRecordDef* def : kAllRecords)
                    if (def->section == section)
                        record = def;
                // Only the numbers 1 to kTextSelectRecords are records. Another number, such as
                // "select at all 0", finds no record and is reported below as an unknown section,
                // in step with the getters, which do not read it.
                auto at_all = SectionNumber(section, kSelectAtAll);
                auto within = SectionNumber(section, kSelectWithin);
                if ((at_all && *at_all >= 1 && *at_all <= kTextSelectRecords) ||
                    (within && *within >= 1 && *within <= kTextSelectRecords))
                    record = &kSelectRecord;
            }
            if (record) {
                CheckRecordSection(store, section, *record, problems);
                continue;
            }
            // Any whole number after "tool" is accepted, whether or not that tool is running,
            // because the file is shared by all tools.
            bool per_tool = SectionNumber(section, "tool").has_value();
            bool known = per_tool;
            // A shared section is known when at least one key of the same store names it, so there
            // is no second list of sections to keep up to date.
            for (const TScalarKey* k : kAllKeys)
                known = known || ((k->store == S::HandOver) == handover && k->section == section);
            if (!known) {
                // One problem for each key and not one for the section, because ProblemAt needs a
                // key to find the line. An unknown section without keys gives no message.
                for (const std::string& key : store.Keys(section))
                    problems.push_back(
                        ProblemAt(store, section, key, u"unknown section; it is kept but not used"));
                continue;
            }
            // Keys are checked against the store they belong to.
            TStoreKind kind = handover ? S::HandOver : S::Settings;
            for (const std::string& key : store.Keys(section)) {
                const TScalarKey* found = nullptr;
                // All four parts must agree, so a key in the wrong file, in the wrong section, or
                // per tool instead of shared counts as unknown.
                for (const TScalarKey* k : kAllKeys)
                    if (k->store == kind && k->per_tool == per_tool && (per_tool || k->section == section) &&
                        k->key == key)
                        found = k;
                // The shortcuts are one key per command and have no rows in kAllKeys; they are
                // recognised by their form.
                if (!found && !handover && section == kMenu && key.starts_with("shortcut[") &&
                    key.ends_with("]")) {
                    // "shortcut[" has 9 characters and the closing bracket 1. For "shortcut[22]"
                    // with 12 characters this takes 12 - 10 = 2 from position 9, that is "22". The
                    // two tests above ensure at least 10 characters, so the subtraction cannot
                    // wrap round.
                    auto n = ParseIntText(Wide(key.substr(9, key.size() - 10)));
                    UnicodeString text, why;
                    // The tests run from the number to the quoting to the meaning, so a faulty
                    // line gives one message, about its first fault.
                    if (!n || *n < 0 || *n >= kMenuCommands)
                        problems.push_back(ProblemAt(store, section, key, u"commands are numbered 0 to 199"));
                    else if (!UnquotedValue(*store.Value(section, key), text, &why))
                        problems.push_back(ProblemAt(store, section, key, why + u"; the default is used"));
                    else if (!TextToShortCut(text))
                        problems.push_back(
                            ProblemAt(store, section, key,
                                      u"\"" + text +
                                          u"\" is not a shortcut such as Ctrl+Shift+F8; the default "
                                          u"is used"));
                    continue;
                }
                if (!found) {
                    problems.push_back(
                        ProblemAt(store, section, key, u"unknown key; it is kept but not used"));
                    continue;
                }
                // Value holds something here, since the key was just listed by the same section of
                // the same store.
                UnicodeString why = ValueProblem(*found, *store.Value(section, key));
                if (!why.empty())
                    problems.push_back(ProblemAt(store, section, key, why + u"; the default is used"));
            }
        }
    };
    check_store(*fSettings, false);
    check_store(*fHandOver, true);
    // The list is replaced as a whole, so problems that no longer exist disappear from
    // SettingsProblems, while Report passes on only those not told before.
    fProblems = std::move(problems);
    for (const UnicodeString& p : fProblems)
        fImpl->Report(p);
}

// Adds each key that the file does not have yet, with its default and comment, and leaves stored
// values alone. The result and the error text are those of the store's Change.
bool TSettingsLibrary::CompleteSettingsFile(UnicodeString* error) {
    // A copy, because the tools found in the file are added for this call only. Otherwise
    // GetToolsOpen would count tools that another process set up.
    std::set<TToolType> tools = fImpl->tools;
    // The number in a section name is 64-bit; one that does not fit in 32 bits is skipped, so the
    // cast cannot turn it into another tool.
    for (const std::string& section : fSettings->Sections())
        if (auto n = SectionNumber(section, "tool"); n && *n >= INT32_MIN && *n <= INT32_MAX)
            tools.insert(static_cast<TToolType>(*n));
    TSettingsStore& store = *fSettings;
    return store.Change(
        [&](TSettingsEdit& edit) {
            // The section comment is set again with each key, so the order of the keys in kAllKeys
            // does not matter.
            auto add = [&](const std::string& section, const TScalarKey& k, std::string_view value) {
                edit.SetSectionComment(section, SectionComment(section));
                edit.AddIfMissing(section, k.key, Wide(value), k.comment);
            };
            for (const TScalarKey* k : kAllKeys)
                if (k->store == S::Settings && !k->per_tool)
                    add(std::string(k->section), *k, k->default_value);
            // Only commands with a default are written. For the others GetMenuShortcut already
            // returns 0 without a key.
            for (const auto& d : kDefaultShortcuts)
                edit.AddIfMissing(kMenu, ShortcutKey(d.command), ShortCutToText(d.shortcut));
            // The section "tool N" is filled for each known tool; the concordance tool gets its
            // own default where the schema has one, so its extension is ".conc" and its column
            // width 5.
            for (TToolType tool : tools)
                for (const TScalarKey* k : kAllKeys)
                    if (k->store == S::Settings && k->per_tool)
                        add(ToolSection(tool), *k,
                            tool == kToolConcordance && !k->default_for_tool1.empty() ? k->default_for_tool1
                                                                                      : k->default_value);
            for (const TRecordDef* def : kAllRecords) {
                std::string section(def->section);
                // Starts from the defaults and lays the stored values over them. A key that is
                // added below thus shows the value the record has now, not simply the default.
                std::vector<uint8_t> bytes = def->defaults();
                store.ReadRecord(section, def->fields(), bytes);
                edit.SetSectionComment(section, SectionComment(section));
                for (const TRecordField& f : def->fields())
                    edit.AddIfMissing(section, f.key, QuotedValue(FieldToText(bytes, f)), f.comment);
            }
        },
        error);
}

TSettingsLibrary& SettingsLibrary() {
    // A reference to the slot, so the assignment below installs the new library and later calls
    // find it.
    auto& slot = LibrarySlot();
    if (!slot) {
        UnicodeString config_error, temp_error;
        UnicodeString config = UserConfigFolder(&config_error);
        UnicodeString temp = TempFolder(&temp_error);
        // A folder that cannot be had gives an empty file name, and the constructor then loads
        // nothing. The two files are treated separately, so one can fail while the other works.
        slot = std::make_unique<TSettingsLibrary>(config.empty() ? UnicodeString() : config + u"settings.ini",
                                                  temp.empty() ? UnicodeString() : temp + u"handover.ini");
        // Without a folder the values still work for this run; say why they are not kept.
        if (config.empty())
            slot->Impl().ReportWrite(config_error);
        if (temp.empty())
            slot->Impl().ReportWrite(temp_error);
        // Must come after the slot is filled: it calls the handler for the waiting problems, and
        // the handler may itself ask for the library.
        slot->Impl().Ready();
    }
    return *slot;
}

// Puts the given library in the slot and returns the one that was there, so a caller can put it
// back later. Passing null empties the slot, and the next use builds a library from the user's
// folders again.
std::unique_ptr<TSettingsLibrary> InstallSettingsLibrary(std::unique_ptr<TSettingsLibrary> library) {
    std::swap(LibrarySlot(), library);
    // Problems found while the library was built have waited for this moment, since the slot now
    // answers questions about settings.
    if (LibrarySlot())
        LibrarySlot()->Impl().Ready();
    return library;
}

// The outermost scope brings both files up to date once. This has to come before the count is
// raised, because RefreshFiles does nothing while the count is above 0; nested scopes keep the
// state taken at the start.
TSettingsSnapshotScope::TSettingsSnapshotScope() {
    if (gSnapshotScopes == 0)
        SettingsLibrary().Refresh();
    ++gSnapshotScopes;
}

TSettingsSnapshotScope::~TSettingsSnapshotScope() {
    // When the count is back at 0, the next getter looks at its file again.
    --gSnapshotScopes;
}

UnicodeString SettingsFileName() {
    // Empty when there was no folder for the settings file.
    return SettingsLibrary().Settings().FileName();
}
UnicodeString HandOverFileName() {
    return SettingsLibrary().HandOver().FileName();
}

std::vector<UnicodeString> SettingsProblems() {
    TSettingsLibrary& lib = SettingsLibrary();
    // Makes sure that the list describes the files as they are now and not as they were at the
    // last getter.
    lib.Refresh();
    std::vector<UnicodeString> all = lib.Problems();
    // The problems of the files come first, then the failed writes, which stay listed even after a
    // later write succeeded.
    all.insert(all.end(), lib.Impl().write_problems.begin(), lib.Impl().write_problems.end());
    return all;
}

void SetSettingsProblemHandler(std::function<void(UnicodeStringView problem)> handler) {
    // Takes the place of the earlier handler; an empty one leaves only the log. Problems that were
    // already told are not told again to the new handler.
    ProblemHandler() = std::move(handler);
}

// ---------------------------------------------------------------------------------------------
// Typed access

namespace {

// The library, with the one file that the caller reads or changes looked at again (a getter of
// a setting never looks for the hand-over file, nor one of a hand-over value for the settings).
TSettingsLibrary& Lib(TStoreKind store = S::Settings) {
    TSettingsLibrary& lib = SettingsLibrary();
    if (store == S::HandOver)
        lib.RefreshHandOverFile();
    else
        lib.RefreshSettingsFile();
    return lib;
}

// The state of this process only (windows, progress, counts, flags): no file to look at.
TSettingsLibrary::TImpl& ProcessState() {
    return SettingsLibrary().Impl();
}

TSettingsStore& StoreOf(TSettingsLibrary& lib, const TScalarKey& k) {
    // Must choose the same store that Lib refreshed for the key; both go by the store field, so
    // callers pass k.store to Lib.
    return k.store == S::HandOver ? lib.HandOver() : lib.Settings();
}

std::string SectionOf(const TScalarKey& k, TToolType tool) {
    // The tool is ignored for a shared key, which is why callers can leave it at 0.
    return k.per_tool ? ToolSection(tool) : std::string(k.section);
}

// The path of the scalar getters: refresh, drop an old cache, look up, and only then read and
// check the store. The reference stays valid until a later call finds a new generation and clears
// the cache, so use it before the next getter is called.
TSettingsLibrary::TImpl::TScalarValue& StoredOrDefaultValue(const TScalarKey& k, TToolType tool) {
    TSettingsLibrary& lib = Lib(k.store);
    TSettingsStore& store = StoreOf(lib, k);
    TSettingsLibrary::TImpl::TScalarCache& cache = lib.Impl().scalar_cache[k.store == S::HandOver ? 1 : 0];
    // Comes after the refresh in Lib, so it sees a change made by another process as well as one
    // made here.
    if (cache.generation != store.Generation()) {
        cache.values.clear();
        cache.generation = store.Generation();
    }
    // Shared keys are filed under tool 0 whatever the caller passed, so there is one entry and not
    // one for each tool.
    const std::pair<const TScalarKey*, TToolType> at{&k, k.per_tool ? tool : 0};
    if (auto it = cache.values.find(at); it != cache.values.end())
        return it->second;
    UnicodeString value;
    // A stored text that fails the check is treated like an absent one. Below this point the text
    // is known to fit its kind, so the typed readers need no error handling.
    if (auto v = store.Value(SectionOf(k, tool), k.key); v && ValueProblem(k, *v).empty())
        value = std::move(*v);
    else
        value = Wide(k.per_tool && tool == kToolConcordance && !k.default_for_tool1.empty() ? k.default_for_tool1
                                                                                            : k.default_value);
    // The default is cached in the same way, so a key that is not in the file is not searched for
    // again until the file changes.
    return cache.values.emplace(at, TSettingsLibrary::TImpl::TScalarValue{std::move(value), {}, {}}).first->second;
}

const UnicodeString& StoredOrDefault(const TScalarKey& k, TToolType tool) {
    return StoredOrDefaultValue(k, tool).text;
}

bool BoolValue(const TScalarKey& k, TToolType tool = 0) {
    TSettingsLibrary::TImpl::TScalarValue& value = StoredOrDefaultValue(k, tool);
    // The first call parses the text and keeps the result in the cached entry; later calls return
    // it without touching the text.
    if (!value.as_bool) {
        UnicodeString text;
        UnquotedValue(value.text, text);
        // The text has passed ValueProblem or is the default of the schema, so the fallback false
        // is only a last resort.
        value.as_bool = ParseBoolText(text).value_or(false);
    }
    return *value.as_bool;
}

int64_t IntValue(const TScalarKey& k, TToolType tool = 0) {
    TSettingsLibrary::TImpl::TScalarValue& value = StoredOrDefaultValue(k, tool);
    // The same pattern as BoolValue, in a separate field, since a key is read as one kind or the
    // other.
    if (!value.as_int) {
        UnicodeString text;
        UnquotedValue(value.text, text);
        value.as_int = ParseIntText(text).value_or(0);
    }
    return *value.as_int;
}

// Unlike the bool and integer readers it parses on each call; only the text comes from the cache.
double FloatValue(const TScalarKey& k, TToolType tool = 0) {
    UnicodeString text;
    UnquotedValue(StoredOrDefault(k, tool), text);
    return ParseFloatText(text).value_or(0.0);
}

UnicodeString TextValue(const TScalarKey& k, TToolType tool = 0) {
    UnicodeString text;
    // Turns the stored form, which may carry quotes, into the plain text.
    UnquotedValue(StoredOrDefault(k, tool), text);
    return text;
}

std::vector<UnicodeString> ListValue(const TScalarKey& k, TToolType tool = 0) {
    std::vector<UnicodeString> items;
    // The items come back in file order, and GetAPercentageColour depends on that order.
    SplitListValue(StoredOrDefault(k, tool), items);
    return items;
}

std::vector<int64_t> IntListValue(const TScalarKey& k, TToolType tool = 0) {
    std::vector<int64_t> out;
    // Each item of a stored list was checked before it was cached, so the number of results equals
    // the number of items.
    for (const auto& item : ListValue(k, tool))
        out.push_back(ParseIntText(item).value_or(0));
    return out;
}

// One read-modify-write of a store; a failed write is reported.
void ChangeStore(TSettingsStore& store, const std::function<void(TSettingsEdit&)>& edit) {
    UnicodeString error;
    // The caller of a setter gets no error back; the failure reaches the user through the problem
    // handler and SettingsProblems.
    if (!store.Change(edit, &error))
        SettingsLibrary().Impl().ReportWrite(error);
}

// Expects the value in stored form. Free text has to go through SetText, which quotes it, or it
// may be read back differently.
void SetStored(const TScalarKey& k, TToolType tool, UnicodeStringView stored) {
    TSettingsLibrary& lib = Lib(k.store);
    std::string section = SectionOf(k, tool);
    ChangeStore(StoreOf(lib, k), [&](TSettingsEdit& edit) {
        // Set together with the value, so a section that this write creates gets its heading
        // comment at once.
        edit.SetSectionComment(section, SectionComment(section));
        edit.Set(section, k.key, stored, k.comment);
    });
}

void SetBool(const TScalarKey& k, TToolType tool, bool v) {
    SetStored(k, tool, v ? u"true" : u"false");
}
void SetInt(const TScalarKey& k, TToolType tool, int64_t v) {
    SetStored(k, tool, IntText(v));
}
void SetText(const TScalarKey& k, TToolType tool, UnicodeStringView v) {
    // Quoting here is the counterpart of UnquotedValue in TextValue, so that a text comes back as
    // it was given.
    SetStored(k, tool, QuotedValue(v));
}

// Adds or removes n in an integer list, inside one read-modify-write.
void ChangeIntList(const TScalarKey& k, int64_t n, bool present) {
    TSettingsLibrary& lib = Lib(k.store);
    std::string section = SectionOf(k, 0);
    ChangeStore(StoreOf(lib, k), [&](TSettingsEdit& edit) {
        // The set sorts the numbers and removes duplicates. Adding 12 to the default 80, 81, 177
        // stores 12, 80, 81, 177, and adding it again changes nothing.
        std::set<int64_t> values;
        std::vector<UnicodeString> items;
        // The list is read through the edit and not from the cache, so the change builds on the
        // content that is about to be written.
        auto stored = edit.Value(section, k.key);
        // An invalid or absent list is replaced by the default list first, because that is what
        // the getters showed until now. A click on one command then does not clear the others.
        UnicodeString current = stored && ValueProblem(k, *stored).empty() ? *stored : Wide(k.default_value);
        SplitListValue(current, items);
        for (const auto& item : items)
            if (auto v = ParseIntText(item))
                values.insert(*v);
        if (present)
            values.insert(n);
        else
            values.erase(n);
        std::vector<UnicodeString> out;
        for (int64_t v : values)
            out.push_back(IntText(v));
        edit.SetSectionComment(section, SectionComment(section));
        edit.Set(section, k.key, JoinListValue(out), k.comment);
    });
}

// Records

const std::vector<uint8_t>& RecordBytes(const TRecordDef& def, const std::string& section) {
    // Returns the decoded bytes of one section from the cache. The reference ends when a later
    // call finds a new generation, so GetRecord copies the bytes at once.
    TSettingsLibrary& lib = Lib();
    auto& impl = lib.Impl();
    if (impl.cache_generation != lib.Settings().Generation()) {
        impl.record_cache.clear();
        impl.cache_generation = lib.Settings().Generation();
    }
    // The section is the key and not the definition, since all "select at all N" and "select
    // within N" sections share kSelectRecord.
    auto it = impl.record_cache.find(section);
    if (it == impl.record_cache.end()) {
        // Starts from the defaults, so fields without a stored value keep theirs, and a section
        // that does not exist gives the complete default record.
        std::vector<uint8_t> bytes = def.defaults();
        lib.Settings().ReadRecord(section, def.fields(), bytes);
        it = impl.record_cache.emplace(section, std::move(bytes)).first;
    }
    return it->second;
}

template <typename R> void GetRecord(const TRecordDef& def, R& record, const std::string& section = {}) {
    // An empty section means the definition's own one. For kSelectRecord that is empty too, so its
    // callers must pass the name.
    const std::vector<uint8_t>& bytes = RecordBytes(def, section.empty() ? std::string(def.section) : section);
    // Copies exactly kSize bytes, so def must be the definition made for the type R; the compiler
    // cannot check that the two belong together.
    std::memcpy(record.Bytes(), bytes.data(), R::kSize);
}

void WriteRecordBytes(const TRecordDef& def, const std::string& section, std::span<const uint8_t> bytes) {
    TSettingsLibrary& lib = Lib();
    // Handed to WriteRecord with the new bytes, so that bytes without a key are stored in "raw"
    // only where they differ from the defaults.
    std::vector<uint8_t> defaults = def.defaults();
    ChangeStore(lib.Settings(), [&](TSettingsEdit& edit) {
        edit.SetSectionComment(section, SectionComment(section));
        TSettingsStore::WriteRecord(edit, section, def.fields(), bytes, defaults);
    });
}

// Writes all fields, including those the caller did not touch since reading the record. To change
// a few fields use ChangeRecord, which keeps what another process stored in the others.
template <typename R>
void SetRecord(const TRecordDef& def, const R& record, const std::string& section = {}) {
    WriteRecordBytes(def, section.empty() ? std::string(def.section) : section,
                     std::span<const uint8_t>(record.Bytes(), R::kSize));
}

// Changes some fields of a record inside one read-modify-write, so that another process's change
// to other fields is kept.
template <typename R> void ChangeRecord(const TRecordDef& def, const std::function<void(R&)>& change) {
    TSettingsLibrary& lib = Lib();
    TSettingsStore& store = lib.Settings();
    std::string section(def.section);
    std::vector<uint8_t> defaults = def.defaults();
    ChangeStore(store, [&](TSettingsEdit& edit) {
        R record;
        // The defaults come first, as in RecordBytes; ReadRecord then replaces only what the
        // section stores.
        std::memcpy(record.Bytes(), defaults.data(), R::kSize);
        // Read again inside the change and not taken from the record cache, so the fields that
        // change does not touch are written back with their present values.
        store.ReadRecord(section, def.fields(), std::span<uint8_t>(record.Bytes(), R::kSize));
        change(record);
        edit.SetSectionComment(section, SectionComment(section));
        TSettingsStore::WriteRecord(edit, section, def.fields(),
                                    std::span<const uint8_t>(record.Bytes(), R::kSize), defaults);
    });
}

// The single-field setters further down go through here, so each is one read-modify-write of the
// concordance record.
void ChangeConc(const std::function<void(TConcSettingsRec32&)>& change) {
    ChangeRecord<TConcSettingsRec32>(kConcRecord, change);
}

} // namespace

// ---- Sharing and tool windows ----

void SetupTokbufSharing(TToolType tool) {
    TSettingsLibrary& lib = Lib();
    // Must come before CompleteSettingsFile, which takes the tools from this set to decide which
    // "tool N" sections to write. A repeated call for the same tool adds nothing.
    lib.Impl().tools.insert(tool);
    UnicodeString error;
    if (!lib.CompleteSettingsFile(&error))
        lib.Impl().ReportWrite(error);
}

void SetAllDefaults() {
    // Resets the settings file only; hand-over values and the state of the process are left as
    // they are. Everything happens in one change, so no half-reset state is written in between.
    TSettingsLibrary& lib = Lib();
    std::set<TToolType> tools = lib.Impl().tools;
    // Tools that are not running here but have a section are reset too, with the same range test
    // as in CompleteSettingsFile.
    for (const std::string& section : lib.Settings().Sections())
        if (auto n = SectionNumber(section, "tool"); n && *n >= INT32_MIN && *n <= INT32_MAX)
            tools.insert(static_cast<TToolType>(*n));
    // A copy of the names taken before the change, so the loop at the end does not walk a list
    // that the edits are altering.
    std::vector<std::string> sections = lib.Settings().Sections();
    ChangeStore(lib.Settings(), [&](TSettingsEdit& edit) {
        for (const TScalarKey* k : kAllKeys) {
            if (k->store != S::Settings)
                continue;
            if (!k->per_tool) {
                edit.Set(k->section, k->key, Wide(k->default_value), k->comment);
                continue;
            }
            for (TToolType tool : tools)
                edit.Set(ToolSection(tool), k->key,
                         Wide(tool == kToolConcordance && !k->default_for_tool1.empty() ? k->default_for_tool1
                                                                                        : k->default_value),
                         k->comment);
        }
        // All command numbers are visited, and not only those with a default, so that a shortcut
        // the user gave to another command is removed. Without its key, GetMenuShortcut returns 0
        // for that command.
        for (int32_t command = 0; command < kMenuCommands; ++command) {
            if (TShortCut d = DefaultShortcut(command))
                edit.Set(kMenu, ShortcutKey(command), ShortCutToText(d));
            else
                edit.Remove(kMenu, ShortcutKey(command));
        }
        for (const TRecordDef* def : kAllRecords) {
            std::vector<uint8_t> bytes = def->defaults();
            // The same bytes serve as value and as default, so no byte differs and "raw" has
            // nothing to keep.
            TSettingsStore::WriteRecord(edit, def->section, def->fields(), bytes, bytes);
        }
        // Criteria are reset only where a section exists. An absent section already reads as zero
        // bytes, so writing all of them would only fill the file.
        std::vector<uint8_t> zero = kSelectRecord.defaults();
        for (const std::string& section : sections)
            if (SectionNumber(section, kSelectAtAll) || SectionNumber(section, kSelectWithin))
                TSettingsStore::WriteRecord(edit, section, kSelectRecord.fields(), zero, zero);
    });
}

TToolWindow GetShellWnd() {
    // 0 until SetShellWnd is called; the value belongs to this process and is not stored in a
    // file.
    return ProcessState().shell_window;
}
bool GetQBShellInitialised() {
    return ProcessState().shell_initialised;
}
void SetShellWnd(TToolWindow window) {
    ProcessState().shell_window = window;
}
void SetQBShellInitialised(bool initialised) {
    ProcessState().shell_initialised = initialised;
}

void SetNewWnd(TToolType tool, TToolWindow window) {
    // A second window of the same tool takes the place of the first, since there is one entry for
    // each tool.
    ProcessState().main_windows[tool] = window;
}

void UnSetWnd(TToolType tool, TToolWindow window) {
    auto& impl = ProcessState();
    for (auto* windows : {&impl.main_windows, &impl.active_main})
        if (auto it = windows->find(tool); it != windows->end() && it->second == window)
            windows->erase(it);
}

void SetActiveMainToolWindow(TToolType tool, TToolWindow window) {
    ProcessState().active_main[tool] = window;
}
void SetActiveChildToolWindow(TToolType tool, TToolWindow window) {
    ProcessState().active_child[tool] = window;
}

TToolWindow GetActiveMainToolWindow(TToolType tool) {
    auto& windows = ProcessState().active_main;
    // find is used and not the index operator, which would add an entry of 0 for each tool that is
    // merely asked about.
    auto it = windows.find(tool);
    return it == windows.end() ? 0 : it->second;
}

TToolWindow GetActiveChildToolWindow(TToolType tool) {
    auto& windows = ProcessState().active_child;
    auto it = windows.find(tool);
    return it == windows.end() ? 0 : it->second;
}

int32_t GetToolsOpen() {
    // Counts different tools set up in this process. Closing a window does not lower the number,
    // because nothing removes a tool from the set.
    return static_cast<int32_t>(ProcessState().tools.size());
}

// ---- Records ----

void GetTextSettings(textsett_rec32& record) {
    // The getters of this group fill the whole record and cannot fail: a section that is absent
    // gives the defaults, and a bad field is reported by CheckFiles. The setters replace the whole
    // section, so read the record before changing a part of it.
    GetRecord(kTextRecord, record);
}
void SetTextSettings(const textsett_rec32& record) {
    SetRecord(kTextRecord, record);
}
void GetConcSaveRec(TConcSettingsRec32& record) {
    GetRecord(kConcRecord, record);
}
void SetConcSaveRec(const TConcSettingsRec32& record) {
    SetRecord(kConcRecord, record);
}
void GetPrinterInfo(TQBPrinter_rec& record) {
    GetRecord(kPrinterRecord, record);
}
void SetPrinterInfo(const TQBPrinter_rec& record) {
    SetRecord(kPrinterRecord, record);
}
void GetMediaMarkers(TMediaMarkersRec& record) {
    GetRecord(kMediaRecord, record);
}
void SetMediaMarkers(const TMediaMarkersRec& record) {
    SetRecord(kMediaRecord, record);
}
void GetPlotSettings(TPlotSettingsRec& record) {
    GetRecord(kPlotRecord, record);
}
void SetPlotSettings(const TPlotSettingsRec& record) {
    SetRecord(kPlotRecord, record);
}
void GetWordCloudSettings(TWordCloudSettingsRec& record) {
    GetRecord(kCloudRecord, record);
}
void SetWordCloudSettings(const TWordCloudSettingsRec& record) {
    SetRecord(kCloudRecord, record);
}
void GetCollocateScriptSettings(TCollocateScriptRec& record) {
    GetRecord(kScriptRecord, record);
}
void SetCollocateScriptSettings(const TCollocateScriptRec& record) {
    SetRecord(kScriptRecord, record);
}
void GetDefaultColoursAndTypefaces(TColoursAndTypefacesRec& record) {
    GetRecord(kColoursRecord, record);
}
void SetDefaultColoursAndTypefaces(const TColoursAndTypefacesRec& record) {
    SetRecord(kColoursRecord, record);
}
void GetRulerAndPlotColours(TRulerAndPlotColoursRec& record) {
    GetRecord(kRulerRecord, record);
    // The settings file is edited by hand, and plots and rulers are made by this number.
    record.Setdivisions(std::clamp(record.divisions(), 0, kMaxRulerDivisions));
}
void SetRulerAndPlotColours(const TRulerAndPlotColoursRec& record) {
    SetRecord(kRulerRecord, record);
}
void GetWordlistIndexSettings(wordlist_index_settings_rec& record) {
    GetRecord(kIndexRecord, record);
}
void SetWordlistIndexSettings(const wordlist_index_settings_rec& record) {
    SetRecord(kIndexRecord, record);
}
void GetClipboardSettings(TQBClipboardSettings& record) {
    GetRecord(kClipboardRecord, record);
}
void SetClipboardSettings(const TQBClipboardSettings& record) {
    SetRecord(kClipboardRecord, record);
}
void GetConcgramMutualChecks(TConcgramMutualChecks& record) {
    GetRecord(kChecksRecord, record);
}
void SetConcgramMutualChecks(const TConcgramMutualChecks& record) {
    SetRecord(kChecksRecord, record);
}
void GetKeywordsSettings(QB_keywords_settings_type32& record) {
    GetRecord(kKeywordsRecord, record);
}
void SetKeywordsSettings(const QB_keywords_settings_type32& record) {
    SetRecord(kKeywordsRecord, record);
}
void GetKeywordsDatabaseSettings(TKeywordsDatabaseSettingsRec& record) {
    GetRecord(kKeywordsDbRecord, record);
}
void SetKeywordsDatabaseSettings(const TKeywordsDatabaseSettingsRec& record) {
    SetRecord(kKeywordsDbRecord, record);
}
void GetDetailedConsistencySettings(TDetConsistSettings& record) {
    GetRecord(kConsistencyRecord, record);
}
void SetDetailedConsistencySettings(const TDetConsistSettings& record) {
    SetRecord(kConsistencyRecord, record);
}
void GetMovingWindowSettings(TMovingWindowSettingsRec& record) {
    GetRecord(kMovingWindowRecord, record);
}
void SetMovingWindowSettings(const TMovingWindowSettingsRec& record) {
    SetRecord(kMovingWindowRecord, record);
}

UnicodeString GetKeywordsSettingsReferenceCorpus() {
    // Reads the complete record for one field; the bytes are normally in the cache, so this costs
    // a copy and not a new decoding.
    QB_keywords_settings_type32 r;
    GetKeywordsSettings(r);
    return r.reference_corpus_name();
}

void SetKeywordsSettingsReferenceCorpus(UnicodeStringView file_name) {
    // Changes this one name inside the record, so a key-words setting made in another tool
    // meanwhile is kept.
    ChangeRecord<QB_keywords_settings_type32>(
        kKeywordsRecord, [&](QB_keywords_settings_type32& r) { r.Setreference_corpus_name(file_name); });
}

// ---- Single fields of the concordance settings ----

void SetConcSaveRecDisplayOptions(uint8_t options) {
    // This setter and those after it change one field each through ChangeConc. To store many
    // fields at once, SetConcSaveRec needs a single write instead of one per field.
    ChangeConc([&](TConcSettingsRec32& r) { r.Setdisplay_options(options); });
}
void SetConcSaveRecHideOptions(uint8_t options) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Sethide_options(options); });
}
void SetConcSaveRecSearchword(UnicodeStringView words) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setsearch_words(words); });
}
void SetConcSaveRecContextword(UnicodeStringView words) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcontext_words(words); });
}
void SetConcSaveRecExclusionword(UnicodeStringView words) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setexclusion_words(words); });
}
void SetConcSaveRecWithContext(bool on) {
    // The field is a number in the record, so the switch is stored as 1 or 0.
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcontext_flag(on ? 1 : 0); });
}
void SetConcSaveRecEntriesWantedPerSw(int32_t n) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setentries_wanted(n); });
}
void SetConcSaveRecSkipPunctuation(bool on) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setskip_punctuation(on); });
}
void SetConcSaveRecSWPadded(bool on) {
    ChangeConc([&](TConcSettingsRec32& r) { r.SetSWPadded(on); });
}
void SetConcSaveRecBlanking(bool on) {
    ChangeConc([&](TConcSettingsRec32& r) { r.SetBlanking(on); });
}
void SetConcSaveRecShowRawNumbers(bool on) {
    ChangeConc([&](TConcSettingsRec32& r) { r.SetShowRawNumbers(on); });
}
int32_t GetConcSaveRecCharactersForTextOnly() {
    TConcSettingsRec32 r;
    GetConcSaveRec(r);
    return r.CharactersForTextOnly();
}
void SetConcSaveRecCharactersForTextOnly(int32_t n) {
    ChangeConc([&](TConcSettingsRec32& r) { r.SetCharactersForTextOnly(n); });
}
void GetConcSaveRecCollocHorizons(int16_t& left, int16_t& right) {
    TConcSettingsRec32 r;
    // Both sides come from one copy of the record, so they belong to the same state of the file.
    GetConcSaveRec(r);
    left = r.CollocateHorizons(kHorizonLeft);
    right = r.CollocateHorizons(kHorizonRight);
}
void SetConcSaveRecClusterNMIn(int16_t n) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcluster_minimum_words(n); });
}
void SetConcSaveRecClusterNMax(int16_t n) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcluster_maximum_words(n); });
}
void SetConcSaveRecClusterSettingsCaseSensitive(bool on) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcluster_case_sensitive(on); });
}
void SetConcSaveRecClusterSettingsMinFreq(int16_t n) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcluster_minimum_frequency(n); });
}
void SetConcSaveRecClusterSettingsToLeft(int16_t n) {
    // Left and right share one setter that takes the side as its first argument, so this changes
    // one of the two and keeps the other.
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcluster_horizons(kHorizonLeft, n); });
}
void SetConcSaveRecClusterSettingsToRight(int16_t n) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setcluster_horizons(kHorizonRight, n); });
}
void SetConcSaveRecRelationshipsProc(uint8_t measure) {
    ChangeConc([&](TConcSettingsRec32& r) { r.Setassociation_measure(measure); });
}

// ---- Run switches ----

bool GetFastMinimalProcessing(TToolType tool) {
    // The default applies to each tool that has no value of its own; one tool's choice does not
    // affect another's.
    return BoolValue(kFastMinimal, tool);
}
void SetFastMinimalProcessing(TToolType tool, bool on) {
    SetBool(kFastMinimal, tool, on);
}
bool GetRemoveDuplicatesAutomatically(TToolType tool) {
    return BoolValue(kRemoveDuplicates, tool);
}
bool GetPostProcessSaveFilenames() {
    return BoolValue(kPostProcessSaveFilenames);
}
bool GetRandomising() {
    return BoolValue(kRandomising);
}
int16_t GetRandomRange() {
    // The cast loses nothing, because the schema admits only 1 to 32767 and a value outside gives
    // the default.
    return static_cast<int16_t>(IntValue(kRandomRange));
}
bool GetUseUserFilter() {
    return BoolValue(kUseUserFilter);
}
UnicodeString GetUserDLLFileName() {
    return TextValue(kUserFilterLibrary);
}
bool GetMaySaveQBBufferFile() {
    return BoolValue(kMaySavePreparsed);
}

bool GetCarryoutProcedureTagBoolean(int32_t n) {
    // A procedure is on when its number is in the list and off otherwise. With the default list,
    // 58 gives true and 57 false.
    auto on = IntListValue(kProcedureSwitches);
    return std::find(on.begin(), on.end(), n) != on.end();
}

int32_t GetTokenLimit() {
    return static_cast<int32_t>(IntValue(kTokenLimit));
}
bool GetStopListSubtractWordLengths(TToolType tool) {
    return BoolValue(kStopListSubtractLengths, tool);
}
UnicodeString GetConcordanceSWFilename() {
    return TextValue(kConcordanceSWFile);
}
void SetConcordanceSWFilename(UnicodeStringView file_name) {
    SetText(kConcordanceSWFile, 0, file_name);
}

// ---- Word lists ----

int32_t GetMinimumWordLength() {
    return static_cast<int32_t>(IntValue(kMinimumWordLength));
}
int32_t GetMaximumWordLength() {
    return static_cast<int32_t>(IntValue(kMaximumWordLength));
}
int32_t GetMinimumWordFrequency() {
    return static_cast<int32_t>(IntValue(kMinimumWordFrequency));
}
int32_t GetMaximumWordFrequency() {
    return static_cast<int32_t>(IntValue(kMaximumWordFrequency));
}
bool GetWordlistCaseSensitive() {
    return BoolValue(kWordlistCaseSensitive);
}
bool GetCutLowCase() {
    return BoolValue(kCutLowCase);
}
bool GetExactWordLength() {
    return BoolValue(kExactWordLength);
}
bool GetLemmaHeadWordFreqOnly() {
    return BoolValue(kLemmaHeadWordFreqOnly);
}
bool GetLemmaOmitHeadWordInWordlist() {
    return BoolValue(kLemmaOmitHeadWord);
}
bool GetContinuousStopListProcessing() {
    return BoolValue(kContinuousStopList);
}

int16_t GetMinimumAssociateTexts() {
    TKeywordsDatabaseSettingsRec r;
    GetKeywordsDatabaseSettings(r);
    // The record field is 32-bit, so it is limited before the cast: 40000 becomes 32767 and does
    // not wrap round to a negative number.
    return static_cast<int16_t>(std::clamp(r.min_shared_texts(), int32_t(INT16_MIN), int32_t(INT16_MAX)));
}

// ---- Display ----

bool GetMenuItemChecked(int32_t command) {
    auto on = IntListValue(kMenuChecked);
    // A number that is not a valid command is simply not found and counts as unchecked.
    return std::find(on.begin(), on.end(), command) != on.end();
}

void SetMenuItemChecked(int32_t command, bool checked) {
    // The test protects the whole list: one stored number outside the range would fail
    // ValueProblem, and all check marks would fall back to the default.
    if (command >= 0 && command < kMenuCommands)
        ChangeIntList(kMenuChecked, command, checked);
}

void GetAllMenuCheckStates(TMenuCheckStates& states) {
    // Cleared first, so marks left in the caller's object from an earlier call do not remain.
    states = TMenuCheckStates();
    for (int64_t command : IntListValue(kMenuChecked))
        if (command >= 0 && command < kMenuCommands)
            states.SetChecked(static_cast<int32_t>(command), true);
}

TShortCut GetMenuShortcut(int32_t command, int32_t) {
    // The second argument has no name and no effect; the shortcut depends on the command alone.
    if (command < 0 || command >= kMenuCommands)
        return 0;
    TSettingsLibrary& lib = Lib();
    // Reads the store directly, because shortcut keys have no schema row that could serve as a
    // cache key.
    if (auto stored = lib.Settings().Value(kMenu, ShortcutKey(command))) {
        UnicodeString text;
        // Bad quoting and a text that is no shortcut both fall through to the default, as the
        // message of CheckFiles says.
        if (UnquotedValue(*stored, text))
            if (auto shortcut = TextToShortCut(text))
                return *shortcut;
    }
    return DefaultShortcut(command);
}

void SetMenuShortcut(int32_t command, int32_t, TShortCut shortcut) {
    if (command < 0 || command >= kMenuCommands)
        return;
    TSettingsLibrary& lib = Lib();
    ChangeStore(lib.Settings(), [&](TSettingsEdit& edit) {
        edit.SetSectionComment(kMenu, SectionComment(std::string(kMenu)));
        UnicodeString text = ShortCutToText(shortcut);
        // A command without a shortcut is stored as "none". Leaving the key out instead would make
        // GetMenuShortcut bring the default shortcut back.
        edit.Set(kMenu, ShortcutKey(command), text.empty() ? UnicodeString(u"none") : text);
    });
}

void GetMenuCurrentShortcuts(TMenuShortcuts& shortcuts) {
    // Each call looks at the settings file again unless a TSettingsSnapshotScope is open; with
    // one, all shortcuts come from the same state of the file and the repeated looks are saved.
    for (int32_t command = 0; command < kMenuCommands; ++command)
        shortcuts[static_cast<size_t>(command)] = GetMenuShortcut(command, 0);
}

void ClearPopupMenuTagsInUse() {
    // An empty list is stored and the key kept. Without the key, the default commands would return
    // to the menu.
    SetStored(kMenuPopup, 0, u"");
}

void SetPopupMenuTagInUse(int32_t command, bool in_use) {
    // As for the check marks, a number outside the range is ignored, since storing it would make
    // the whole list invalid.
    if (command >= 0 && command < kMenuCommands)
        ChangeIntList(kMenuPopup, command, in_use);
}

bool GetPopupMenuTagInUse(int32_t command) {
    auto on = IntListValue(kMenuPopup);
    return std::find(on.begin(), on.end(), command) != on.end();
}

bool GetShouldColourPercentages() {
    return BoolValue(kColourPercentages);
}

TColor GetAPercentageColour(int32_t percent) {
    std::vector<UnicodeString> items = ListValue(kPercentageColours);
    // The tens choose the colour: 57 gives 57 / 10 = 5, the sixth one, and 100 gives 10, the
    // eleventh. The clamp sends negative numbers to the first colour and those above 100 to the
    // last.
    size_t band = static_cast<size_t>(std::clamp(percent, 0, 100) / 10);
    if (band < items.size())
        if (auto c = ParseColourText(items[band]))
            return *c;
    // Reached only if the list has no usable colour at this position, which the check of the
    // stored list rules out.
    return 0;
}

uint8_t GetTimeLinePlotBase() {
    return static_cast<uint8_t>(IntValue(kTimelinePlotBase));
}
bool GetTimeLinePlotBaseRounding() {
    return BoolValue(kTimelinePlotBaseRounding);
}
float GetBaseHeadingsWidth(TToolType tool) {
    return static_cast<float>(FloatValue(kMainColumnWidth, tool));
}

void GetDefaultColumns(TToolType tool, TDefaultColumnsRec& columns) {
    // All columns are made visible first, so the result depends on the stored list and not on what
    // the caller's object held before.
    for (int32_t c = 0; c < kDefaultColumns; ++c)
        columns.Setvisible(c, true);
    for (int64_t c : IntListValue(kHiddenColumns, tool))
        columns.Setvisible(static_cast<int32_t>(c), false);
}

UnicodeString GetCurrentCustomSortString() {
    return TextValue(kCustomSortString);
}
UnicodeString GetConc_SW_TXT_Marker() {
    return TextValue(kTextOnlySWMarker);
}
UnicodeString GetConc_Context_W_TXT_Marker() {
    return TextValue(kTextOnlyContextMarker);
}
int32_t GetTMSOfficeStyleNum() {
    return static_cast<int32_t>(IntValue(kOfficeStyle));
}

int32_t GetDefaultMonitor(int32_t monitor_count_less_one) {
    // The stored monitor is limited to the last one present. With 3 stored and two monitors the
    // argument is 1, so the result is 1; a negative argument counts as 0.
    return static_cast<int32_t>(
        std::min<int64_t>(IntValue(kDefaultMonitor), std::max(0, monitor_count_less_one)));
}

std::vector<UnicodeString> GetNamesOfFavouriteLanguages() {
    return ListValue(kFavouriteLanguages);
}

// ---- Lemma, match and stop lists ----

bool GetLemmaMatchStopWanted(TToolType tool, int32_t list) {
    // The range test stands first because list is used as an array index; an unknown list counts
    // as not wanted.
    return list >= 0 && list < kLemmaMatchStopKinds && BoolValue(kListWanted[list], tool);
}

UnicodeString GetLemmaMatchStopFilename(TToolType tool, int32_t list) {
    // Here an unknown list gives an empty name, the same answer as for a list without a file.
    return list >= 0 && list < kLemmaMatchStopKinds ? TextValue(kListFile[list], tool) : UnicodeString();
}

int32_t GetMatchBasis(TToolType tool) {
    return static_cast<int32_t>(IntValue(kMatchBasis, tool));
}
int32_t GetMatchActionWanted(TToolType tool) {
    return static_cast<int32_t>(IntValue(kMatchAction, tool));
}
UnicodeString GetMatchFiftyWidechar(TToolType tool) {
    return TextValue(kMatchPattern, tool);
}

// ---- Text reading and markup ----

uint8_t GetConvertTextFileOptions() {
    return static_cast<uint8_t>(IntValue(kConvertTextFileOptions));
}
void SetConvertTextFileOptions(uint8_t options) {
    // Every uint8_t lies within the 0 to 255 of the schema, so the stored value always passes the
    // check when it is read.
    SetInt(kConvertTextFileOptions, 0, options);
}
int32_t GetCutStartOfTextLine() {
    return static_cast<int32_t>(IntValue(kCutStartOfTextLine));
}
UnicodeString GetEndOfTextHeader() {
    return TextValue(kEndOfTextHeader);
}
int32_t GetTimesEndOfTextHeaderCut() {
    // Read and changed in memory only, which keeps the count cheap while many texts are read.
    return ProcessState().header_cuts;
}
void SetTimesEndOfTextHeaderCut(int32_t n) {
    ProcessState().header_cuts = n;
}
void IncTimesEndOfTextHeaderCut() {
    int32_t& n = ProcessState().header_cuts;
    // Stops at the largest value, because going beyond INT32_MAX is undefined for a signed
    // integer.
    if (n < INT32_MAX)
        ++n;
}
int32_t GetIgnoreTagsSpan() {
    return static_cast<int32_t>(IntValue(kIgnoreTagsSpan));
}
int32_t GetIgnoreTagsSpan(char16_t) {
    // The character makes no difference; the same span holds for all tags.
    return GetIgnoreTagsSpan();
}
bool GetTagsWanted() {
    return BoolValue(kTagsWanted);
}
bool GetTagsExcludeWanted() {
    return BoolValue(kTagsExcludeWanted);
}
bool GetTagsTranslateWanted() {
    return BoolValue(kTagsTranslateWanted);
}
bool GetTagModified() {
    // Starts as true, so the tag file is read once even if nothing was changed. The flag returns
    // to false only when SetTagModified is called with false.
    return ProcessState().tag_modified;
}
bool GetTagsExcludeModified() {
    return ProcessState().tags_exclude_modified;
}
bool GetTagTranslateModified() {
    return ProcessState().tags_translate_modified;
}
void SetTagModified(bool modified) {
    ProcessState().tag_modified = modified;
}
void SetTagsExcludeModified(bool modified) {
    ProcessState().tags_exclude_modified = modified;
}
void SetTagTranslateModified(bool modified) {
    ProcessState().tags_translate_modified = modified;
}
bool GetTextSelectingAtAll() {
    return BoolValue(kTextSelectingAtAll);
}
bool GetTextSelectingWithin() {
    return BoolValue(kTextSelectingWithin);
}

void GetTextSelectAtAllString(int32_t n, TTextSelectRec& record) {
    // A number outside the range gives an empty record and does not touch the file, so a loop that
    // runs one too far does no harm to the result.
    if (n < 1 || n > kTextSelectRecords)
        record = TTextSelectRec();
    else
        GetRecord(kSelectRecord, record, NumberedSection(kSelectAtAll, n));
}

void SetTextSelectAtAllString(int32_t n, const TTextSelectRec& record) {
    // Numbers outside are ignored. A section such as "select at all 0" would be reported as
    // unknown and never read.
    if (n >= 1 && n <= kTextSelectRecords)
        SetRecord(kSelectRecord, record, NumberedSection(kSelectAtAll, n));
}

void GetTextSelectWithinContext(int32_t n, TTextSelectRec& record) {
    // The same rules as for the select-at-all records, in sections of their own, so number 3 here
    // and number 3 there are independent.
    if (n < 1 || n > kTextSelectRecords)
        record = TTextSelectRec();
    else
        GetRecord(kSelectRecord, record, NumberedSection(kSelectWithin, n));
}

void SetTextSelectWithinContext(int32_t n, const TTextSelectRec& record) {
    if (n >= 1 && n <= kTextSelectRecords)
        SetRecord(kSelectRecord, record, NumberedSection(kSelectWithin, n));
}

// ---- Folders, files and options ----

UnicodeString GetUserReadWriteFolder() {
    UnicodeString folder = TextValue(kUserReadWriteFolder);
    // The slash is added on reading and not on writing, so a folder typed into the file by hand
    // works with or without it.
    return WithTrailingSlash(folder.empty() ? UserReadWriteFolder() : folder);
}

UnicodeString GetDefaultFolder(TToolType tool) {
    UnicodeString folder = TextValue(kDefaultFolder, tool);
    // When neither a setting nor a home folder is known the result is empty, since
    // WithTrailingSlash leaves an empty text alone.
    return WithTrailingSlash(folder.empty() ? HomeFolder() : folder);
}
void SetDefaultFolder(TToolType tool, UnicodeStringView folder) {
    SetText(kDefaultFolder, tool, folder);
}
UnicodeString GetLastOpenedFolder(TToolType tool) {
    // Empty until a folder was stored; there is no fallback here, so the caller has to handle that
    // case.
    return WithTrailingSlash(TextValue(kLastOpenedFolder, tool));
}
void SetLastOpenedFolder(TToolType tool, UnicodeStringView folder) {
    SetText(kLastOpenedFolder, tool, folder);
}
UnicodeString GetLastFileName(TToolType tool) {
    return TextValue(kLastFile, tool);
}
void SetLastFileName(TToolType tool, UnicodeStringView file_name) {
    SetText(kLastFile, tool, file_name);
}

UnicodeString GetTempZipFolder() {
    UnicodeString folder = TextValue(kTempZipFolder);
    // A folder chosen by the user wins, and the temporary folder is not asked for at all in that
    // case.
    if (!folder.empty())
        return WithTrailingSlash(folder);
    UnicodeString temp = TempFolder();
    // Without a temporary folder the result stays empty. Adding the name anyway would give "zip/",
    // a path relative to the current folder.
    return temp.empty() ? UnicodeString() : temp + u"zip/";
}
void SetTempZipFolder(UnicodeStringView folder) {
    SetText(kTempZipFolder, 0, folder);
}
UnicodeString GetDownloadMediaFolder() {
    return WithTrailingSlash(TextValue(kDownloadMediaFolder));
}
UnicodeString GetToolExtension(TToolType tool) {
    // With nothing stored this is ".conc" for the concordance tool and empty for the others.
    return TextValue(kExtension, tool);
}
UnicodeString GetHelpfilename() {
    return TextValue(kHelpFile);
}
UnicodeString GetHelpAddress() {
    return TextValue(kHelpAddress);
}

uint8_t GetQBHelpAccessMode() {
    return static_cast<uint8_t>(IntValue(kHelpAccessMode));
}
bool GetRestrictTo3LetterExtensions() {
    return BoolValue(kRestrict3Letter);
}
bool GetRetrieveLastFile() {
    return BoolValue(kRetrieveLastFile);
}
bool GetAskWhetherToSaveModifiedData() {
    return BoolValue(kAskSaveModified);
}
bool GetAskWhetherToSaveRunConcData() {
    return BoolValue(kAskSaveRunData);
}
bool GetSettingsSimple() {
    return BoolValue(kSettingsSimple);
}
uint8_t GetOpenAndSaveDialogOption() {
    return static_cast<uint8_t>(IntValue(kOpenSaveDialogOption));
}
uint32_t GetKeyboardChoice() {
    // The schema admits 0 to UINT32_MAX, so the value taken from 64 bits fits without loss.
    return static_cast<uint32_t>(IntValue(kKeyboardChoice));
}
bool GetDeadKeyListCustomised() {
    return BoolValue(kDeadKeysCustomised);
}
bool GetLogging() {
    return BoolValue(kLogging);
}

UnicodeString GetLogFilename() {
    UnicodeString name = TextValue(kLogFile);
    // The default name is worked out only when needed and is not written to the file, so the
    // setting stays empty until the user fills it.
    return name.empty() ? DefaultLogFilename() : name;
}

// ---- Hand-over values between tools ----

UnicodeString GetTempFilename() {
    // The hand-over values pass between processes through their own file: a setter in one tool
    // writes it, and the getter in another looks whether it changed before reading. Neither
    // touches the settings file.
    return TextValue(kTempFilename);
}
void SetTempFilename(UnicodeStringView file_name) {
    SetText(kTempFilename, 0, file_name);
}
UnicodeString GetTempURL() {
    return TextValue(kTempURL);
}
void SetTempURL(UnicodeStringView url) {
    SetText(kTempURL, 0, url);
}
UnicodeString GetTempWideString() {
    return TextValue(kTempWideString);
}
void SetTempWideString(UnicodeStringView text) {
    SetText(kTempWideString, 0, text);
}

void GetTempDoubleInt64(int64_t& start, int64_t& duration) {
    // Each value is looked up by itself, so a caller that needs a matching pair while another tool
    // may write should hold a TSettingsSnapshotScope.
    start = IntValue(kMediaStart);
    duration = IntValue(kMediaDuration);
}

void SetTempDoubleInt64(int64_t start, int64_t duration) {
    TSettingsLibrary& lib = Lib(S::HandOver);
    // Both numbers go into one change, so the file is not written with a new start beside an old
    // duration.
    ChangeStore(lib.HandOver(), [&](TSettingsEdit& edit) {
        edit.Set(kHandOverSection, kMediaStart.key, IntText(start));
        edit.Set(kHandOverSection, kMediaDuration.key, IntText(duration));
    });
}

uint32_t GetTempOne32char() {
    return static_cast<uint32_t>(IntValue(kPasteCharacter));
}
void SetTempOne32char(uint32_t code_point) {
    // A number above the last Unicode code point is stored as 0, the same value that a reader gets
    // when nothing was handed over.
    SetInt(kPasteCharacter, 0, code_point <= 0x10FFFF ? code_point : 0);
}
bool GetNewChoiceOfTextFiles(TToolType tool) {
    return BoolValue(kNewChoiceOfTexts, tool);
}
void SetNewChoiceOfTextFiles(TToolType tool, bool is_new) {
    SetBool(kNewChoiceOfTexts, tool, is_new);
}

int32_t GetChosenTextFiles(TToolType tool, UnicodeString& file_name) {
    // The name comes back through the argument and the count as the result; without a stored
    // choice they are empty and 0.
    file_name = TextValue(kChosenTextsFile, tool);
    return static_cast<int32_t>(IntValue(kChosenTextsCount, tool));
}

void SetChosenTextFiles(TToolType tool, UnicodeStringView file_name, int32_t count) {
    TSettingsLibrary& lib = Lib(S::HandOver);
    std::string section = ToolSection(tool);
    // Name and count describe the same choice of texts and are therefore written together, in the
    // section of the tool they are meant for.
    ChangeStore(lib.HandOver(), [&](TSettingsEdit& edit) {
        edit.Set(section, kChosenTextsFile.key, QuotedValue(file_name));
        // A negative count becomes 0, since the schema starts at 0 and a reader would refuse the
        // value anyway.
        edit.Set(section, kChosenTextsCount.key, IntText(std::max(count, 0)));
    });
}

// ---- Progress ----

void SetProgressParams(const tProgressParams& params) {
    // Copies the whole structure into the state of this process; nothing is written to a file, so
    // progress can be stored often without disk work.
    ProcessState().progress = params;
}
void GetProgressParams(tProgressParams& params) {
    params = ProcessState().progress;
}

} // namespace phrasel
