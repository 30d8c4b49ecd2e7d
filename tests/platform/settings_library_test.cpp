/*
 * Exercises the settings store from its public getters and setters down to the text files behind
 * them. Setters write to a settings file or, for values passed between processes, to a hand-over
 * file; getters read them back, falling back to defaults and collecting a problem for each line
 * they refuse. The library in force is a process-wide object made on first use. Dropping it
 * imitates a new process, and swapping two of them imitates two processes sharing the same files.
 * Each test works under its own temporary home folder.
 */
#include "platform/settings_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

// Problems and paths are compared with narrow strings and printed by the test framework, so UTF-16
// text goes through UTF-8 here.
std::string N(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// Looks for part of a problem, so that a test can pin down the file, line and key without
// repeating the full wording.
bool AnyContains(const std::vector<UnicodeString>& problems, const std::string& needle) {
    for (const auto& p : problems)
        if (N(p).find(needle) != std::string::npos)
            return true;
    return false;
}

// Used as the failure message of the checks on problems, so that a failed test shows what was
// really reported.
std::string Joined(const std::vector<UnicodeString>& problems) {
    std::string out;
    for (const auto& p : problems)
        out += N(p) + "\n";
    return out;
}

// Fills the whole record and not only its named fields, so a round trip also shows whether bytes
// without a name survive. The same generator state gives the same record.
template <typename R> R RandomRecord(std::mt19937& random) {
    R r;
    for (size_t i = 0; i < R::kSize; ++i)
        r.Bytes()[i] = static_cast<uint8_t>(random());
    return r;
}

// Every test has HOME and the XDG folders in a fresh temporary folder, and starts without a
// settings library, so that the first use makes one from these folders.
class SettingsLibraryTest : public ::testing::Test {
protected:
    // Installing nullptr drops the library left by earlier code. It must not be made before fTemp
    // has set up the folders, which is done by then because members are built before SetUp runs.
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        SetSettingsProblemHandler(nullptr);
    }
    // Some handlers refer to locals of the test body, so none may stay installed once the body has
    // returned. Dropping the library also keeps the next test from using this test's folders.
    void TearDown() override {
        InstallSettingsLibrary(nullptr);
        SetSettingsProblemHandler(nullptr);
    }

    // Lasting settings belong to the configuration folder, and tests use this path both to read
    // what was written and to prove that nothing was.
    fs::path SettingsPath() const { return fTemp.ConfigHome() / "phrasel" / "settings.ini"; }
    // Values passed from one process to another live in the runtime folder, apart from the lasting
    // settings.
    fs::path HandOverPath() const { return fTemp.RuntimeDir() / "phrasel" / "handover.ini"; }

    // Drops the library so that the next use reads the files again, as a new process would.
    void Restart() { InstallSettingsLibrary(nullptr); }

    // Replaces the file behind the library's back, then restarts so that the next getter has to
    // parse the new text.
    void WriteSettingsFile(const std::string& text) {
        fs::create_directories(SettingsPath().parent_path());
        SpitFile(SettingsPath(), text);
        Restart();
    }

    // Declared before fRoot, which is initialised from it; members are built in the order of their
    // declaration.
    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kInside, "phrasel_settings_test"};
    const fs::path fRoot = fTemp.Root();
};

// Checks mostly bounds rather than exact defaults, so a default may be tuned without breaking the
// test as long as a concordance can still run on it. Exact values are kept for those that other
// code or the user would notice.
TEST_F(SettingsLibraryTest, WithNoSettingsFileTheDefaultsServeAConcordance) {
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    EXPECT_EQ(conc.search_words(), u"");
    EXPECT_GT(conc.entries_wanted(), 1000);
    EXPECT_EQ(conc.CollocateHorizons(kHorizonLeft), 5);
    EXPECT_EQ(conc.CollocateHorizons(kHorizonRight), 5);
    EXPECT_GT(conc.context_horizons(kHorizonLeft), 0);
    EXPECT_GT(conc.CharactersToSaveOnDisk(), 100);
    EXPECT_GT(conc.CharactersForTextOnly(), 0);
    EXPECT_LT(conc.allowed_word_gap(), 0); // no hits dropped
    EXPECT_GE(conc.cluster_minimum_words(), 2);
    // The largest cluster may not be shorter than the smallest, or no cluster length would be left
    // to search for.
    EXPECT_GE(conc.cluster_maximum_words(), conc.cluster_minimum_words());
    EXPECT_GE(conc.cluster_minimum_frequency(), 1);
    EXPECT_TRUE(conc.sort_stage_used(0));
    EXPECT_LE(conc.sort_codes(0), 29);
    EXPECT_FALSE(conc.exclusion_flag());
    EXPECT_EQ(conc.context_flag(), 0);

    textsett_rec32 text;
    GetTextSettings(text);
    EXPECT_EQ(text.LCID(), 1033u);
    EXPECT_EQ(text.codepage(), 1252);
    EXPECT_FALSE(text.language_name().empty());
    EXPECT_TRUE(text.IgnoreTagsInUse());

    EXPECT_FALSE(GetFastMinimalProcessing(kToolConcordance));
    EXPECT_FALSE(GetRemoveDuplicatesAutomatically(kToolConcordance));
    EXPECT_TRUE(GetCarryoutProcedureTagBoolean(kProcedureTimeline));
    EXPECT_NE(GetTimeLinePlotBase(), 0);
    EXPECT_FALSE(GetTagsWanted());
    EXPECT_FALSE(GetTextSelectingAtAll());
    EXPECT_FALSE(GetTextSelectingWithin());
    EXPECT_EQ(GetEndOfTextHeader(), u"");
    EXPECT_EQ(GetCutStartOfTextLine(), 0);
    EXPECT_GT(GetIgnoreTagsSpan(), 0);
    EXPECT_FALSE(GetLemmaMatchStopWanted(kToolConcordance, kStopList));
    EXPECT_FALSE(GetMaySaveQBBufferFile()); // nothing is written beside the user's texts
    EXPECT_FALSE(GetRandomising());
    EXPECT_GT(GetTokenLimit(), 0);
    EXPECT_EQ(GetToolExtension(kToolConcordance), u".conc");
    EXPECT_GT(GetBaseHeadingsWidth(kToolConcordance), 0.0f);

    TRulerAndPlotColoursRec ruler;
    GetRulerAndPlotColours(ruler);
    EXPECT_GE(ruler.divisions(), 2);
    TQBPrinter_rec printer;
    GetPrinterInfo(printer);
    EXPECT_GT(printer.printable_height(), 0); // not the empty record
    EXPECT_GT(printer.pixels_per_inch(), 0);
    TQBClipboardSettings clipboard;
    GetClipboardSettings(clipboard);
    EXPECT_TRUE(clipboard.ClipboardInclude_Text());
    TDefaultColumnsRec columns;
    GetDefaultColumns(kToolConcordance, columns);
    for (int32_t c = 0; c <= 20; ++c)
        EXPECT_TRUE(columns.visible(c)) << c;
    EXPECT_EQ(GetMenuShortcut(40), 0x76); // F7: source text
    EXPECT_TRUE(GetMenuItemChecked(81));  // the main tool bar is shown

    // Folders are the user's own, under the test's HOME.
    for (const UnicodeString& folder :
         {GetUserReadWriteFolder(), GetDefaultFolder(kToolConcordance), GetTempZipFolder()}) {
        // Finding the root at position 0 means the folder lies under the test's own home.
        // Searching backwards from 0 looks at that one position only.
        EXPECT_EQ(N(folder).rfind(fRoot.string(), 0), 0u) << N(folder);
        // The closing slash is part of the result, so callers can append a file name directly.
        EXPECT_EQ(folder.back(), u'/');
    }
    EXPECT_EQ(N(GetLogFilename()).rfind(fRoot.string(), 0), 0u);
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());
    EXPECT_FALSE(fs::exists(SettingsPath())); // reading writes nothing
}

// Reading alone creates no file, but starting a tool does, and it also counts that tool as open.
// The file must hold the defaults in readable form, and parsing it must give the very same
// records.
TEST_F(SettingsLibraryTest, StartWritesAFileThatReadsBackAsTheDefaults) {
    SetupTokbufSharing(kToolConcordance);
    ASSERT_TRUE(fs::exists(SettingsPath()));
    EXPECT_EQ(GetToolsOpen(), 1);
    std::string text = SlurpFile(SettingsPath());
    for (const char* section : {"[general]", "[run]", "[text reading]", "[display]", "[menu]", "[tool 1]",
                                "[concordance]", "[text]", "[printer]", "[colours]", "[word list index]"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    EXPECT_NE(text.find("entries_wanted = 1000000"), std::string::npos);
    EXPECT_NE(text.find("shortcut[40] = F7"), std::string::npos);
    EXPECT_EQ(text.find("raw ="), std::string::npos) << "defaults need no raw bytes";
    EXPECT_TRUE(IsValidUTF8(text));

    // Without the restart the getters could answer from memory and the written text would not be
    // tested.
    Restart();
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    EXPECT_EQ(conc, DefaultConcSettings());
    textsett_rec32 settings;
    GetTextSettings(settings);
    EXPECT_EQ(settings, DefaultTextSettings());
    wordlist_index_settings_rec index;
    GetWordlistIndexSettings(index);
    EXPECT_EQ(index, DefaultWordlistIndexSettings());
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());

    // Starting again changes nothing.
    auto written = fs::last_write_time(SettingsPath());
    SetupTokbufSharing(kToolConcordance);
    // The time is compared as well as the text, because writing the same text again would change
    // only the time.
    EXPECT_EQ(fs::last_write_time(SettingsPath()), written);
    EXPECT_EQ(SlurpFile(SettingsPath()), text);
}

// Each record: set random bytes, read them back in a new process, byte for byte.
TEST_F(SettingsLibraryTest, EveryRecordRoundTripsByteForByte) {
    // A fixed seed makes a failure repeat with the same bytes.
    std::mt19937 random(77);
    // The comparisons are stored rather than run at once, so that the same expected records can be
    // checked both before and after the restart.
    std::vector<std::function<void()>> checks;
    // Sets one random record straight away and queues its comparison. The setter and getter come
    // as arguments, so records of different types share this code.
    auto add = [&](auto record, auto set, auto get) {
        using R = decltype(record);
        R written = RandomRecord<R>(random);
        // The ruler's divisions are kept within their range when they are read.
        if constexpr (std::is_same_v<R, TRulerAndPlotColoursRec>)
            written.Setdivisions(static_cast<int32_t>(random() % (kMaxRulerDivisions + 1)));
        // So are the concordance settings' numbers that have a range.
        if constexpr (std::is_same_v<R, TConcSettingsRec32>)
            for (const TRecordField& f : ConcSettingsFields()) {
                // A field with no limit at either end accepts whatever random bytes it already
                // has.
                if (f.min == INT64_MIN && f.max == INT64_MAX)
                    continue;
                for (uint32_t i = 0; i < f.count; ++i) {
                    // Picks a value inside the range, since one outside would be refused when the
                    // file is read and the record would differ. For 0 to 50 the remainder is taken
                    // by 51, giving 0 to 50; a wide range uses at most its first 1000 values.
                    const int64_t v = f.min + static_cast<int64_t>(random() % std::min<int64_t>(f.max - f.min + 1, 1000));
                    if (f.kind == TFieldKind::fkInt16)
                        written.template Set<int16_t>(f.offset + 2 * i, static_cast<int16_t>(v));
                    else if (f.kind == TFieldKind::fkUInt16)
                        written.template Set<uint16_t>(f.offset + 2 * i, static_cast<uint16_t>(v));
                    else if (f.kind == TFieldKind::fkInt32)
                        written.template Set<int32_t>(f.offset + 4 * i, static_cast<int32_t>(v));
                }
            }
        set(written);
        // The record is captured by value because the check runs long after this call has ended.
        checks.push_back([written, get] {
            R back;
            get(back);
            EXPECT_EQ(back, written) << typeid(R).name();
        });
    };
    add(TConcSettingsRec32(), SetConcSaveRec, GetConcSaveRec);
    add(textsett_rec32(), SetTextSettings, GetTextSettings);
    add(TQBPrinter_rec(), SetPrinterInfo, GetPrinterInfo);
    add(TMediaMarkersRec(), SetMediaMarkers, GetMediaMarkers);
    add(TPlotSettingsRec(), SetPlotSettings, GetPlotSettings);
    add(TWordCloudSettingsRec(), SetWordCloudSettings, GetWordCloudSettings);
    add(TCollocateScriptRec(), SetCollocateScriptSettings, GetCollocateScriptSettings);
    add(TColoursAndTypefacesRec(), SetDefaultColoursAndTypefaces, GetDefaultColoursAndTypefaces);
    add(TRulerAndPlotColoursRec(), SetRulerAndPlotColours, GetRulerAndPlotColours);
    add(wordlist_index_settings_rec(), SetWordlistIndexSettings, GetWordlistIndexSettings);
    add(TQBClipboardSettings(), SetClipboardSettings, GetClipboardSettings);
    add(TConcgramMutualChecks(), SetConcgramMutualChecks, GetConcgramMutualChecks);
    add(QB_keywords_settings_type32(), SetKeywordsSettings, GetKeywordsSettings);
    add(TKeywordsDatabaseSettingsRec(), SetKeywordsDatabaseSettings, GetKeywordsDatabaseSettings);
    add(TDetConsistSettings(), SetDetailedConsistencySettings, GetDetailedConsistencySettings);
    add(TMovingWindowSettingsRec(), SetMovingWindowSettings, GetMovingWindowSettings);
    // These records come in numbered lists, so the wrappers fix one index for both the setter and
    // the getter.
    add(
        TTextSelectRec(), [](const TTextSelectRec& r) { SetTextSelectAtAllString(3, r); },
        [](TTextSelectRec& r) { GetTextSelectAtAllString(3, r); });
    add(
        TTextSelectRec(), [](const TTextSelectRec& r) { SetTextSelectWithinContext(28, r); },
        [](TTextSelectRec& r) { GetTextSelectWithinContext(28, r); });
    // Running this after all the setters also shows that no record has overwritten another.
    for (auto& check : checks)
        check(); // seen at once in this process
    Restart();
    for (auto& check : checks)
        check(); // and by the next one, from the file
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());
}

// The file holds named keys for what a user may edit, plus a raw line for bytes that no key
// describes. The test writes such a record, edits the text and checks which of the two wins.
TEST_F(SettingsLibraryTest, NamedFieldsAreWrittenAsReadableKeysThatTheUserCanEdit) {
    TConcSettingsRec32 conc = DefaultConcSettings();
    conc.Setsearch_words(u"colour*/color*");
    conc.SetCollocateHorizons(kHorizonLeft, 4);
    // This byte is what makes the raw line necessary; a record that its named keys describe in
    // full is written without one.
    conc.Bytes()[400] = 0x5A; // a byte without a name
    SetConcSaveRec(conc);
    std::string text = SlurpFile(SettingsPath());
    EXPECT_NE(text.find("search_words = colour*/color*"), std::string::npos);
    // A pair is written whole: the left side was changed to 4 and the right side still has its
    // default of 5.
    EXPECT_NE(text.find("collocate_horizons = 4, 5"), std::string::npos);
    ASSERT_NE(text.find("\nraw = "), std::string::npos);

    // Edit by hand: the named keys win over the raw bytes; the unnamed byte stays.
    auto replace = [&](const std::string& from, const std::string& to) {
        // Stops with the searched text in the message if it is not there, since replacing at npos
        // would throw instead.
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("search_words = colour*/color*", "search_words = Ærø");
    // No space after the comma, unlike the form the library writes, so hand-typed lists need not
    // match it exactly.
    replace("collocate_horizons = 4, 5", "collocate_horizons = 2,3");
    replace("entries_wanted = 1000000", "entries_wanted = 250");
    WriteSettingsFile(text);
    GetConcSaveRec(conc);
    EXPECT_EQ(conc.search_words(), u"Ærø");
    EXPECT_EQ(conc.CollocateHorizons(kHorizonLeft), 2);
    EXPECT_EQ(conc.CollocateHorizons(kHorizonRight), 3);
    EXPECT_EQ(conc.entries_wanted(), 250);
    // Named keys are laid over the raw bytes, so editing them must leave the rest of the raw line
    // in force.
    EXPECT_EQ(conc.Bytes()[400], 0x5A);
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());
}

// A bad number of divisions is moved into its range here, while the concordance numbers fall back
// to their defaults. So 10001 gives the maximum and -7 gives 0, not the default 10.
TEST_F(SettingsLibraryTest, RulerDivisionsFromAnEditedFileAreKeptInTheirRange) {
    // Setting the defaults is a way to get a complete file whose text can then be edited.
    SetRulerAndPlotColours(DefaultRulerAndPlotColours());
    const std::string written = SlurpFile(SettingsPath());
    ASSERT_NE(written.find("divisions = 10"), std::string::npos);
    struct TCase {
        const char* value;
        int32_t divisions;
    };
    // No more than a saved plot row may hold; below zero is no ruler at all.
    const TCase cases[] = {{"2147483647", kMaxRulerDivisions}, {"10001", kMaxRulerDivisions},
                           {"10000", 10000}, {"1", 1}, {"0", 0}, {"-7", 0}};
    for (const TCase& c : cases) {
        std::string text = written;
        // 14 is the length of "divisions = 10", so exactly the key and its old value are replaced.
        // Each case starts again from the original text, where that value is still present.
        text.replace(text.find("divisions = 10"), 14, std::string("divisions = ") + c.value);
        WriteSettingsFile(text);
        TRulerAndPlotColoursRec ruler;
        GetRulerAndPlotColours(ruler);
        EXPECT_EQ(ruler.divisions(), c.divisions) << c.value;
        // Correcting one number must not throw away the rest of the record.
        EXPECT_EQ(ruler.hit_colour(), DefaultRulerAndPlotColours().hit_colour()) << c.value;
    }
}

// Sets values of many kinds through their own setters, then reads them twice: once from the
// running library and once after a restart. Several setters change one field each of the same
// concordance record, so the reads also show that they do not undo each other.
TEST_F(SettingsLibraryTest, ScalarSettingsRoundTrip) {
    SetFastMinimalProcessing(kToolConcordance, true);
    SetFastMinimalProcessing(3, false);
    // Given without a closing slash, which is added; the next folder already has one and must not
    // get a second.
    SetDefaultFolder(kToolConcordance, u"/data/results");
    SetLastOpenedFolder(kToolConcordance, u"/data/corpus/");
    // The accent and the quotation marks must survive the way through the text file.
    SetLastFileName(kToolConcordance, u"/data/results/r\u00e9sultat \"1\".conc");
    SetTempZipFolder(u"/data/zips");
    // The leading spaces belong to the name, though a parser of "key = value" lines would normally
    // trim them.
    SetConcordanceSWFilename(u"  spaced name.txt");
    SetMenuItemChecked(46, true);
    SetMenuItemChecked(81, false);
    SetMenuShortcut(40, 0, scCtrl | scShift | 0x41);
    // A shortcut of 0 is a choice of its own, meaning none, and has to be stored rather than
    // dropped in favour of the default.
    SetMenuShortcut(29, 0, 0);
    ClearPopupMenuTagsInUse();
    SetPopupMenuTagInUse(22, true);
    SetKeywordsSettingsReferenceCorpus(u"/data/bnc.lst");
    SetConcSaveRecSearchword(u"the");
    SetConcSaveRecContextword(u"of");
    SetConcSaveRecExclusionword(u"and");
    SetConcSaveRecWithContext(true);
    // The largest 32-bit value checks the upper end of the range, as the 0 for the right cluster
    // horizon below checks a lower one.
    SetConcSaveRecEntriesWantedPerSw(INT32_MAX);
    SetConcSaveRecSkipPunctuation(true);
    SetConcSaveRecSWPadded(true);
    SetConcSaveRecBlanking(true);
    SetConcSaveRecShowRawNumbers(true);
    SetConcSaveRecCharactersForTextOnly(120);
    SetConcSaveRecDisplayOptions(0x19);
    SetConcSaveRecHideOptions(0x05);
    SetConcSaveRecClusterNMIn(2);
    SetConcSaveRecClusterNMax(6);
    SetConcSaveRecClusterSettingsCaseSensitive(true);
    SetConcSaveRecClusterSettingsMinFreq(1000);
    SetConcSaveRecClusterSettingsToLeft(25);
    SetConcSaveRecClusterSettingsToRight(0);
    SetConcSaveRecRelationshipsProc(4);

    // The restart at the end of the body makes the second pass read the file, so a value that only
    // lived in memory would fail there.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "this process" : "next process");
        EXPECT_TRUE(GetFastMinimalProcessing(kToolConcordance));
        EXPECT_FALSE(GetFastMinimalProcessing(3));
        EXPECT_EQ(GetDefaultFolder(kToolConcordance), u"/data/results/");
        EXPECT_EQ(GetLastOpenedFolder(kToolConcordance), u"/data/corpus/");
        EXPECT_EQ(GetLastFileName(kToolConcordance), u"/data/results/r\u00e9sultat \"1\".conc");
        EXPECT_EQ(GetTempZipFolder(), u"/data/zips/");
        EXPECT_EQ(GetConcordanceSWFilename(), u"  spaced name.txt");
        EXPECT_TRUE(GetMenuItemChecked(46));
        EXPECT_FALSE(GetMenuItemChecked(81));
        EXPECT_TRUE(GetMenuItemChecked(80)); // untouched default
        TMenuCheckStates states;
        // The calls that fetch the whole list must agree with the ones that fetch a single
        // command.
        GetAllMenuCheckStates(states);
        EXPECT_TRUE(states.Checked(46));
        EXPECT_FALSE(states.Checked(81));
        EXPECT_EQ(GetMenuShortcut(40), scCtrl | scShift | 0x41);
        EXPECT_EQ(GetMenuShortcut(29), 0);    // cleared, not the default Ctrl+L
        EXPECT_EQ(GetMenuShortcut(30), 0x77); // default F8
        TMenuShortcuts all;
        GetMenuCurrentShortcuts(all);
        EXPECT_EQ(all[40], scCtrl | scShift | 0x41);
        EXPECT_TRUE(GetPopupMenuTagInUse(22));
        // All tags were cleared before 22 was set, so the others are off.
        EXPECT_FALSE(GetPopupMenuTagInUse(10));
        EXPECT_EQ(GetKeywordsSettingsReferenceCorpus(), u"/data/bnc.lst");
        TConcSettingsRec32 c;
        GetConcSaveRec(c);
        EXPECT_EQ(c.search_words(), u"the");
        EXPECT_EQ(c.context_words(), u"of");
        EXPECT_EQ(c.exclusion_words(), u"and");
        EXPECT_EQ(c.context_flag(), 1);
        EXPECT_EQ(c.entries_wanted(), INT32_MAX);
        EXPECT_TRUE(c.skip_punctuation());
        EXPECT_TRUE(c.SWPadded());
        EXPECT_TRUE(c.Blanking());
        EXPECT_TRUE(c.ShowRawNumbers());
        EXPECT_EQ(GetConcSaveRecCharactersForTextOnly(), 120);
        EXPECT_EQ(c.display_options(), 0x19);
        EXPECT_EQ(c.hide_options(), 0x05);
        EXPECT_EQ(c.cluster_minimum_words(), 2);
        EXPECT_EQ(c.cluster_maximum_words(), 6);
        EXPECT_TRUE(c.cluster_case_sensitive());
        EXPECT_EQ(c.cluster_minimum_frequency(), 1000);
        EXPECT_EQ(c.cluster_horizons(kHorizonLeft), 25);
        EXPECT_EQ(c.cluster_horizons(kHorizonRight), 0);
        EXPECT_EQ(c.association_measure(), 4);
        // Never set in this test: the many changes to other fields of the record must have left
        // the default pair of 5 and 5.
        int16_t left = 0, right = 0;
        GetConcSaveRecCollocHorizons(left, right);
        EXPECT_EQ(left, 5);
        EXPECT_EQ(right, 5);
        Restart();
    }
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());
}

// Runs a file with nine faulty lines among good ones. Each fault must be reported with its place,
// the defaults must stand in for the bad values, the good lines must still count, and writing the
// file must not destroy what the user typed.
TEST_F(SettingsLibraryTest, ACorruptFileGivesClearProblemsAndTheDefaults) {
    fs::create_directories(SettingsPath().parent_path());
    fs::copy_file(fs::path(PHRASEL_FIXTURES_DIR) / "settings" / "corrupt_settings.ini", SettingsPath());
    std::vector<UnicodeString> handled;
    // A handler may itself use the settings (the shell's message box does).
    SetSettingsProblemHandler([&](UnicodeStringView p) {
        // The problem arrives as a view, so it is copied to be kept beyond the call.
        handled.emplace_back(p);
        GetTMSOfficeStyleNum();
    });
    std::string file = SettingsPath().string();

    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    // Taken after the first getter, which is what makes the library read the file.
    std::vector<UnicodeString> problems = SettingsProblems();
    // Each text follows the file name, so it starts with the line number. Later checks compare
    // only the beginning of the message, not its full wording.
    const char* expected[] = {
        ":4: expected \"key = value\"",                     // a line without '='
        ":5: [general] logging: \"perhaps\"",               // not a Boolean
        ":6: [general] loging: unknown key",                // a misspelt key
        ":9: [run] token_limit: \"99999\" is out of range", // past its range
        ":12: [concordance] entries_wanted: \"lots\"",      // not a number
        ":13: [concordance] search_words: the text is longer than 80 characters",
        ":14: [concordance] raw: expected 2580 bytes",
        ":17: [nonsense] key: unknown section",
        ":19: [menu] shortcut[40]: \"Ctrl+Banana\"",
    };
    for (const char* e : expected)
        EXPECT_TRUE(AnyContains(problems, file + e)) << e << "\n" << Joined(problems);
    // The exact count catches a problem that is reported twice or that is not in the list.
    EXPECT_EQ(problems.size(), std::size(expected)) << Joined(problems);
    EXPECT_EQ(handled.size(), problems.size());

    // Bad values leave the defaults in force; good ones are used.
    EXPECT_FALSE(GetLogging());
    EXPECT_EQ(GetTokenLimit(), 1000);
    EXPECT_EQ(conc.entries_wanted(), DefaultConcSettings().entries_wanted());
    EXPECT_EQ(conc.search_words(), u"");
    // A good line is used even though other lines of the same record were refused.
    EXPECT_EQ(conc.CollocateHorizons(kHorizonLeft), 3);
    EXPECT_EQ(GetMenuShortcut(40), 0x76);
    EXPECT_TRUE(GetRandomising());

    // Writing back keeps what the user typed, wrong or not.
    SetConcSaveRecSearchword(u"fixed");
    // Both calls write the file, one through a single field and one through the start of a tool.
    SetupTokbufSharing(kToolConcordance);
    std::string text = SlurpFile(SettingsPath());
    for (const char* kept : {"this line is not a setting", "logging = perhaps", "loging = true", "[nonsense]",
                             "shortcut[40] = Ctrl+Banana"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    // The record that was written holds the values in force.
    EXPECT_NE(text.find("search_words = fixed"), std::string::npos);
    // The refused "lots" is replaced here, because setting the search word wrote the whole record
    // with the default that was in force.
    EXPECT_NE(text.find("entries_wanted = 1000000"), std::string::npos);
    // The problems are reported once, not again with every get.
    size_t reported = handled.size();
    GetConcSaveRec(conc);
    GetLogging();
    EXPECT_EQ(handled.size(), reported);
}

// Stands for a file whose writing was interrupted: what came before the cut is still good.
TEST_F(SettingsLibraryTest, APartialFileGivesItsGoodLinesAndDefaultsForTheRest) {
    std::string full =
        "[general]\nlogging = true\n[concordance]\nentries_wanted = 777\ncollocate_horizons = 4, 4\n";
    // Takes off the line end, the last 4 and the space before it, which leaves "collocate_horizons
    // = 4,".
    WriteSettingsFile(full.substr(0, full.size() - 3)); // cut inside the last value
    EXPECT_TRUE(GetLogging());
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    EXPECT_EQ(conc.entries_wanted(), 777);
    // The pair is refused as a whole: the left side is the default 5, not the 4 that could still
    // be read.
    EXPECT_EQ(conc.CollocateHorizons(kHorizonLeft), 5);
    EXPECT_TRUE(
        AnyContains(SettingsProblems(), SettingsPath().string() + ":5: [concordance] collocate_horizons"))
        << Joined(SettingsProblems());
}

// Values the command line and the dialogs would refuse are refused in the file too, each with a
// problem that names its key and line, and the default stays in force.
TEST_F(SettingsLibraryTest, ValuesOutsideTheirRangesAreRefusedWithTheKeyAndTheLine) {
    struct TCase {
        const char* line;
        const char* problem;
    };
    // The second text is the start of the message after the file, line and section, so the limits
    // in brackets are given only where they are checked.
    const TCase cases[] = {
        {"characters_to_save_on_disk = 0", "characters_to_save_on_disk: \"0\" is out of range (10 to 32000)"},
        {"entries_wanted = 0", "entries_wanted: \"0\" is out of range"},
        {"entries_wanted = -1", "entries_wanted: \"-1\" is out of range"},
        {"collocate_horizons = 1000, 1000", "collocate_horizons: \"1000\" is out of range (0 to 50)"},
        {"collocate_horizons = -5, -5", "collocate_horizons: \"-5\" is out of range"},
        {"context_horizons = -3, 4", "context_horizons: \"-3\" is out of range"},
        {"cluster_horizons = 2, -1", "cluster_horizons: \"-1\" is out of range (0 to 25)"},
        {"cluster_minimum_words = -1", "cluster_minimum_words: \"-1\" is out of range"},
        {"characters_for_text_only = -1", "characters_for_text_only: \"-1\" is out of range"},
    };
    const TConcSettingsRec32 defaults = DefaultConcSettings();
    for (const TCase& c : cases) {
        WriteSettingsFile(std::string("[general]\nlogging = true\n[concordance]\n") + c.line + "\n");
        TConcSettingsRec32 conc;
        GetConcSaveRec(conc);
        // Comparing the whole record shows that a refused pair leaves nothing behind, such as the
        // valid 4 in "-3, 4".
        EXPECT_TRUE(std::equal(conc.Bytes(), conc.Bytes() + kConcSettingsSize, defaults.Bytes())) << c.line;
        EXPECT_TRUE(AnyContains(SettingsProblems(), SettingsPath().string() + ":4: [concordance] " + c.problem))
            << c.line << "\n" << Joined(SettingsProblems());
    }
    for (const char* base : {"7", "99", "-1"}) {
        WriteSettingsFile(std::string("[display]\ntimeline_plot_base = ") + base + "\n");
        // All three bases fall back to the default 4 instead of moving to the nearest allowed
        // value.
        EXPECT_EQ(GetTimeLinePlotBase(), 4) << base;
        EXPECT_TRUE(AnyContains(SettingsProblems(), SettingsPath().string() + ":2: [display] timeline_plot_base"))
            << base << "\n" << Joined(SettingsProblems());
    }
    // The ends of the ranges are taken.
    WriteSettingsFile("[concordance]\ncharacters_to_save_on_disk = 10\ncollocate_horizons = 0, 50\n"
                      "entries_wanted = 1\n");
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    // 10, 0, 50 and 1 are themselves allowed, so the limits are inclusive.
    EXPECT_EQ(conc.CharactersToSaveOnDisk(), 10);
    EXPECT_EQ(conc.CollocateHorizons(kHorizonLeft), 0);
    EXPECT_EQ(conc.CollocateHorizons(kHorizonRight), 50);
    EXPECT_EQ(conc.entries_wanted(), 1);
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());
}

// The byte order mark decides how the file is decoded. A name in Greek letters shows that the text
// really was read as UTF-16, and the plain settings show that parsing goes on as usual afterwards.
TEST_F(SettingsLibraryTest, AUtf16FileWithAMarkIsRead) {
    fs::create_directories(SettingsPath().parent_path());
    fs::copy_file(fs::path(PHRASEL_FIXTURES_DIR) / "settings" / "utf16_settings.ini", SettingsPath());
    textsett_rec32 text;
    GetTextSettings(text);
    EXPECT_EQ(text.language_name(), u"Ελληνικά");
    EXPECT_EQ(text.LCID(), 1032u);
    EXPECT_EQ(text.codepage(), 1253);
    EXPECT_TRUE(GetLogging());
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());
}

// Installing a library returns the one that was in force, so passing two of them back and forth
// lets one test act as either process. Both work on the same files, and neither may lose what the
// other wrote.
TEST_F(SettingsLibraryTest, TwoProcessesSeeEachOthersChangesAndLoseNone) {
    SetupTokbufSharing(kToolConcordance);
    std::unique_ptr<TSettingsLibrary> a = InstallSettingsLibrary(nullptr);
    // None is installed now, so this call makes the second library and has it in force.
    SettingsLibrary(); // b, a second process on the same files
    // Puts a back in force and keeps b aside; each later swap works the same way.
    std::unique_ptr<TSettingsLibrary> b = InstallSettingsLibrary(std::move(a));

    // a sets, b sees it at its next get.
    SetMenuItemChecked(46, true);
    SetConcSaveRecSearchword(u"from a");
    SetTempFilename(u"/data/a.conc");
    // From here b is in force. It was made before these changes, so it must notice that the files
    // are newer than what it holds.
    a = InstallSettingsLibrary(std::move(b));
    EXPECT_TRUE(GetMenuItemChecked(46));
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    EXPECT_EQ(conc.search_words(), u"from a");
    EXPECT_EQ(GetTempFilename(), u"/data/a.conc");

    // Both change different fields of one record and one list, each without reading first.
    SetMenuItemChecked(55, true);
    SetConcSaveRecClusterSettingsToLeft(7);
    b = InstallSettingsLibrary(std::move(a));
    // Back in a, whose own copy is older than b's last changes. A setter that wrote that copy out
    // would lose command 55 and the left horizon of 7, so it has to start from the file as it is
    // now.
    SetMenuItemChecked(87, true);
    SetConcSaveRecRelationshipsProc(3);
    a = InstallSettingsLibrary(std::move(b));
    // Neither library is asked for the final result: a fresh one reads what really reached the
    // file.
    Restart();
    for (int32_t command : {46, 55, 87})
        EXPECT_TRUE(GetMenuItemChecked(command)) << command;
    GetConcSaveRec(conc);
    EXPECT_EQ(conc.search_words(), u"from a");
    EXPECT_EQ(conc.cluster_horizons(kHorizonLeft), 7);
    EXPECT_EQ(conc.association_measure(), 3);
}

// A snapshot keeps long work from seeing settings change halfway through. It holds back changes
// from other processes only, and they arrive once the outermost scope has ended.
TEST_F(SettingsLibraryTest, ASnapshotScopeHoldsAnotherProcesssChangeBackUntilItEnds) {
    SetupTokbufSharing(kToolConcordance);
    std::unique_ptr<TSettingsLibrary> a = InstallSettingsLibrary(nullptr);
    SettingsLibrary(); // b, a second process on the same files
    std::unique_ptr<TSettingsLibrary> b = InstallSettingsLibrary(std::move(a));
    {
        const TSettingsSnapshotScope outer;
        // A second scope shows that nesting is allowed.
        const TSettingsSnapshotScope inner;
        // Lets b change one value in each of the two files, then returns to a, so that both files
        // are checked against the snapshot.
        a = InstallSettingsLibrary(std::move(b));
        SetMenuItemChecked(46, true);
        SetTempFilename(u"/data/b.conc");
        b = InstallSettingsLibrary(std::move(a));
        // Still the files as they were when the scope began.
        EXPECT_FALSE(GetMenuItemChecked(46));
        EXPECT_NE(GetTempFilename(), u"/data/b.conc");
        // This process's own change is seen at once.
        SetConcSaveRecSearchword(u"from a");
        TConcSettingsRec32 conc;
        GetConcSaveRec(conc);
        EXPECT_EQ(conc.search_words(), u"from a");
    }
    // No reload is asked for: the next getter after the scope finds the new values by itself.
    EXPECT_TRUE(GetMenuItemChecked(46));
    EXPECT_EQ(GetTempFilename(), u"/data/b.conc");
}

// The values a getter found are kept for the file's generation: each tool's own, and a change by
// this process or (outside a snapshot) by another seen by the next get.
TEST_F(SettingsLibraryTest, AValueGotAgainIsTheOneInForceForEachTool) {
    SetupTokbufSharing(kToolConcordance);
    // With other processes held back, a changed answer can only come from the setters below.
    const TSettingsSnapshotScope scope;
    for (bool on : {true, false, true}) {
        SetFastMinimalProcessing(kToolConcordance, on);
        // The other tool gets the opposite value, so an answer kept for one tool and given to the
        // other would be noticed.
        SetFastMinimalProcessing(kToolController, !on);
        // The first get may look the value up and the second may use the kept one; both must agree
        // with the last set.
        for (int32_t again = 0; again < 2; ++again) {
            EXPECT_EQ(GetFastMinimalProcessing(kToolConcordance), on);
            EXPECT_EQ(GetFastMinimalProcessing(kToolController), !on);
        }
    }
}

TEST_F(SettingsLibraryTest, AValueGotAgainAfterAnotherProcesssChangeIsTheNewOne) {
    SetupTokbufSharing(kToolConcordance);
    SetFastMinimalProcessing(kToolConcordance, false);
    // Getting the value here matters: it gives this library an answer to keep, which the other
    // process then makes out of date.
    EXPECT_FALSE(GetFastMinimalProcessing(kToolConcordance));
    std::unique_ptr<TSettingsLibrary> a = InstallSettingsLibrary(nullptr);
    // With no library installed, the setter itself makes the second one.
    SetFastMinimalProcessing(kToolConcordance, true); // b, a second process on the same files
    std::unique_ptr<TSettingsLibrary> b = InstallSettingsLibrary(std::move(a));
    EXPECT_TRUE(GetFastMinimalProcessing(kToolConcordance));
}

// A number is parsed once for each reading of its file: got again, it is the one last set here or
// by another process on the same files, never one parsed before the change.
TEST_F(SettingsLibraryTest, ANumberGotAgainIsTheOneLastSet) {
    SetupTokbufSharing(kToolConcordance);
    const TSettingsSnapshotScope scope;
    // Returning to 3 catches an older answer that is kept too long, 0 must not pass for "not set",
    // and 200 needs the full unsigned byte.
    for (uint8_t options : {uint8_t{3}, uint8_t{0}, uint8_t{200}, uint8_t{3}}) {
        SetConvertTextFileOptions(options);
        for (int32_t again = 0; again < 2; ++again)
            EXPECT_EQ(GetConvertTextFileOptions(), options);
    }
}

TEST_F(SettingsLibraryTest, ANumberGotAgainAfterAnotherProcesssChangeIsTheNewOne) {
    SetupTokbufSharing(kToolConcordance);
    SetConvertTextFileOptions(1);
    // Makes the first library parse and keep the number before the other one changes it.
    EXPECT_EQ(GetConvertTextFileOptions(), 1);
    std::unique_ptr<TSettingsLibrary> a = InstallSettingsLibrary(nullptr);
    SetConvertTextFileOptions(6); // b, a second process on the same files
    std::unique_ptr<TSettingsLibrary> b = InstallSettingsLibrary(std::move(a));
    EXPECT_EQ(GetConvertTextFileOptions(), 6);
}

// A getter looks again only at the file it reads: a setting's getter never at the hand-over file
// (which is often missing, so that every look is a failed look-up), a hand-over value's never at
// the settings file, and the state of this process alone at neither.
TEST_F(SettingsLibraryTest, AGetterLooksAgainOnlyAtTheFileItReads) {
    SetupTokbufSharing(kToolConcordance);
    SetTempFilename(u"/data/a.conc");
    std::unique_ptr<TSettingsLibrary> a = InstallSettingsLibrary(nullptr);
    SettingsLibrary(); // b, a second process on the same files
    // Now both files are newer than what a has read, so a needless look at either would show as a
    // new generation.
    SetMenuItemChecked(46, true);
    SetTempFilename(u"/data/b.conc");
    std::unique_ptr<TSettingsLibrary> b = InstallSettingsLibrary(std::move(a));
    TSettingsLibrary& lib = SettingsLibrary();
    // The generation changes when a file is read again, which lets the test observe reading
    // without timing it or watching the file system.
    const uint64_t settings_read = lib.Settings().Generation();
    const uint64_t handover_read = lib.HandOver().Generation();

    // The state of this process only: neither file is read again.
    tProgressParams progress{};
    GetProgressParams(progress);
    EXPECT_EQ(GetShellWnd(), TToolWindow{0});
    EXPECT_EQ(GetTimesEndOfTextHeaderCut(), 0);
    (void)GetTagModified();
    // Both numbers are unchanged although both files were out of date, so these getters did not
    // look at them.
    EXPECT_EQ(lib.Settings().Generation(), settings_read);
    EXPECT_EQ(lib.HandOver().Generation(), handover_read);

    // A setting: the settings file only.
    EXPECT_TRUE(GetMenuItemChecked(46));
    // Only the generation of the settings file moves; the hand-over file is still unread although
    // it has changed too.
    EXPECT_NE(lib.Settings().Generation(), settings_read);
    EXPECT_EQ(lib.HandOver().Generation(), handover_read);

    // A hand-over value: the hand-over file, which b changed meanwhile, is read now.
    const uint64_t settings_now = lib.Settings().Generation();
    EXPECT_EQ(GetTempFilename(), u"/data/b.conc");
    EXPECT_NE(lib.HandOver().Generation(), handover_read);
    EXPECT_EQ(lib.Settings().Generation(), settings_now);
}

// These values may name the user's files and are of use only between running processes, so they
// stay out of the lasting settings file.
TEST_F(SettingsLibraryTest, HandOverValuesLiveInThePrivateFolderNotInTheSettingsFile) {
    SetTempFilename(u"/data/result.conc");
    SetTempURL(u"/media/talk.mp3");
    SetTempWideString(u"collocate");
    SetTempDoubleInt64(1500, -1);
    // This character lies beyond 16 bits, so it must be kept as one 32-bit value and not be cut to
    // a single UTF-16 unit.
    SetTempOne32char(0x1F600);
    SetNewChoiceOfTextFiles(kToolConcordance, true);
    SetChosenTextFiles(kToolConcordance, u"/tmp-free/chosen.dat", 12);
    ASSERT_TRUE(fs::exists(HandOverPath()));
    struct stat info {};
    ASSERT_EQ(::stat(HandOverPath().parent_path().c_str(), &info), 0);
    // Only the owner may enter the folder; the mask leaves just the permission bits to compare.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(SettingsPath()));
    EXPECT_EQ(N(HandOverFileName()), HandOverPath().string());

    Restart();
    EXPECT_EQ(GetTempFilename(), u"/data/result.conc");
    EXPECT_EQ(GetTempURL(), u"/media/talk.mp3");
    EXPECT_EQ(GetTempWideString(), u"collocate");
    int64_t start = 0, duration = 0;
    GetTempDoubleInt64(start, duration);
    EXPECT_EQ(start, 1500);
    EXPECT_EQ(duration, -1);
    EXPECT_EQ(GetTempOne32char(), 0x1F600u);
    EXPECT_TRUE(GetNewChoiceOfTextFiles(kToolConcordance));
    // The flag is kept for each tool, so setting it for one leaves another unset.
    EXPECT_FALSE(GetNewChoiceOfTextFiles(2));
    UnicodeString chosen;
    // Returns the count that was stored and fills in the name of the list through its second
    // argument.
    EXPECT_EQ(GetChosenTextFiles(kToolConcordance, chosen), 12);
    EXPECT_EQ(chosen, u"/tmp-free/chosen.dat");
    EXPECT_TRUE(SettingsProblems().empty()) << Joined(SettingsProblems());
}

// Counters, progress and window handles mean nothing to a later process, so they stay in memory.
// The two checks for files at the end are the point of the test.
TEST_F(SettingsLibraryTest, StateOfThisProcessIsNotWrittenAnywhere) {
    SetTimesEndOfTextHeaderCut(0);
    IncTimesEndOfTextHeaderCut();
    IncTimesEndOfTextHeaderCut();
    EXPECT_EQ(GetTimesEndOfTextHeaderCut(), 2);
    tProgressParams progress;
    progress.SetThisPercent(37);
    progress.SetShortMessage(u"concordancing");
    SetProgressParams(progress);
    tProgressParams back;
    GetProgressParams(back);
    EXPECT_EQ(back, progress);
    SetNewWnd(kToolConcordance, 0x1234);
    SetActiveMainToolWindow(kToolConcordance, 0x1234);
    SetActiveChildToolWindow(kToolConcordance, 0x99);
    EXPECT_EQ(GetActiveMainToolWindow(kToolConcordance), 0x1234u);
    EXPECT_EQ(GetActiveChildToolWindow(kToolConcordance), 0x99u);
    UnSetWnd(kToolConcordance, 0x1234);
    // Taking back the window that was registered also clears it as the active one, so no handle to
    // a closed window is left.
    EXPECT_EQ(GetActiveMainToolWindow(kToolConcordance), 0u);
    EXPECT_EQ(GetShellWnd(), 0u);
    EXPECT_FALSE(GetQBShellInitialised());
    SetTagModified(true);
    EXPECT_TRUE(GetTagModified());
    EXPECT_FALSE(fs::exists(SettingsPath()));
    EXPECT_FALSE(fs::exists(HandOverPath()));
}

// A failed write costs the user only the saving, not the setting: the value is used for the rest
// of the run and the failure is reported.
TEST_F(SettingsLibraryTest, AValueSetIsInForceEvenWhenItsFileCannotBeWritten) {
    std::vector<UnicodeString> handled;
    SetSettingsProblemHandler([&](UnicodeStringView p) { handled.emplace_back(p); });
    // The settings folder is a file: nothing can be written under it.
    fs::create_directories(fRoot / "blocked");
    // A plain file where the folder should be blocks writing even for root, which permission bits
    // would not do.
    SpitFile(fRoot / "blocked" / "phrasel", "not a folder");
    InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(
        UTF8ToUnicode((fRoot / "blocked" / "phrasel" / "settings.ini").string()), UnicodeString()));
    SetConcSaveRecSearchword(u"kept in memory");
    SetTempFilename(u"no hand-over file");
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    EXPECT_EQ(conc.search_words(), u"kept in memory");
    EXPECT_EQ(GetTempFilename(), u"no hand-over file");
    // The problem names the file, so the user can see which path could not be written.
    EXPECT_TRUE(AnyContains(SettingsProblems(), (fRoot / "blocked" / "phrasel" / "settings.ini").string()))
        << Joined(SettingsProblems());
    EXPECT_FALSE(handled.empty());
}

// Resetting works on the known keys in place instead of starting a new file, so comments and
// unknown keys are kept.
TEST_F(SettingsLibraryTest, SetAllDefaultsResetsValuesButKeepsTheUsersOwnLines) {
    WriteSettingsFile("# mine\n[general]\nlogging = true\nmy_key = 1\n[concordance]\nentries_wanted = 5\n");
    SetMenuShortcut(40, 0, 0);
    SetAllDefaults();
    EXPECT_FALSE(GetLogging());
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    EXPECT_EQ(conc, DefaultConcSettings());
    // The shortcut had been cleared on purpose, and the reset brings back F7.
    EXPECT_EQ(GetMenuShortcut(40), 0x76);
    std::string text = SlurpFile(SettingsPath());
    EXPECT_NE(text.find("# mine"), std::string::npos);
    EXPECT_NE(text.find("my_key = 1"), std::string::npos);
}

// Arguments outside their range get a harmless answer instead of an error: percentages move to the
// nearer end, look-ups give false or empty, and setters do nothing.
TEST_F(SettingsLibraryTest, PercentageColoursAndLookUpsOutsideTheirRange) {
    EXPECT_EQ(GetAPercentageColour(-5), GetAPercentageColour(0));
    EXPECT_EQ(GetAPercentageColour(250), GetAPercentageColour(100));
    EXPECT_NE(GetAPercentageColour(0), GetAPercentageColour(100));
    EXPECT_FALSE(GetLemmaMatchStopWanted(kToolConcordance, 7));
    EXPECT_EQ(GetLemmaMatchStopFilename(kToolConcordance, -1), u"");
    TTextSelectRec select;
    // Filled beforehand so that the check below can tell a cleared record from one that was simply
    // not touched.
    select.Setfirst(u"x");
    GetTextSelectAtAllString(29, select);
    EXPECT_EQ(select, TTextSelectRec());
    EXPECT_FALSE(GetMenuItemChecked(500));
    SetMenuItemChecked(500, true); // ignored
    // An ignored setter must not write the file either.
    EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST(ShortCutTextTest, ReadsAndWritesTheMenuForms) {
    struct TCase {
        const char16_t* text;
        TShortCut shortcut;
    };
    // F1 is 0x70 and the others follow, so F7 is 0x70 + 6 = 0x76. Letters and digits use their
    // character code, and the modifiers are added as separate bits.
    const TCase cases[] = {
        {u"F7", 0x76},
        {u"Ctrl+L", scCtrl | 'L'},
        {u"Ctrl+Shift+F8", scCtrl | scShift | 0x77},
        {u"Shift+Alt+F5", scShift | scAlt | 0x74},
        {u"Ctrl+Alt+E", scCtrl | scAlt | 'E'},
        {u"Alt+X", scAlt | 'X'},
        {u"Ctrl+F2", scCtrl | 0x71},
        {u"Del", 0x2E},
        {u"Ctrl+7", scCtrl | '7'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToShortCut(c.text), c.shortcut) << N(c.text);
        // Goes from the code to text and back, and compares codes, so the text form may differ
        // from the one typed in the table.
        EXPECT_EQ(TextToShortCut(ShortCutToText(c.shortcut)), c.shortcut) << N(c.text);
    }
    // Neither the case of the names nor the order of the modifiers matters, which is what a user
    // editing the file needs.
    EXPECT_EQ(TextToShortCut(u"alt+shift+f5"), scShift | scAlt | 0x74);
    EXPECT_EQ(TextToShortCut(u""), 0);
    EXPECT_EQ(TextToShortCut(u"none"), 0);
    // One unknown part refuses the whole text, so "Ctrl+Banana" does not turn into some other
    // combination with Ctrl.
    EXPECT_FALSE(TextToShortCut(u"Ctrl+Banana"));
    EXPECT_FALSE(TextToShortCut(u"Hyper+A"));
    EXPECT_FALSE(TextToShortCut(u"F25"));
}

} // namespace
} // namespace phrasel
