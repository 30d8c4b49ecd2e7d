#pragma once
// The settings library: the flat getters and setters through which every part of the program
// reads the settings it shares with the suite's other tools, mostly afresh at the moment of use.
//
// Three kinds of state lie behind them:
// - settings, kept in the human-editable settings file ~/.config/phrasel/settings.ini (see
//   docs/formats.md, "Settings file"); every setting has a default, so the program works with no
//   file at all, and the file is completed with every known key at start (SetupTokbufSharing);
// - hand-over values between tools (SetTempFilename and the like), kept in handover.ini in the
//   private per-user temporary folder (TempFolder()), never in a shared folder;
// - state of this process only: window handles, the progress record, the count of cut headers and
//   the tag-list change flags.
// A value that is set is seen by the next get at once; another process's change is seen as soon
// as its file write is done (the getters compare the file's size, times and inode), or, while a
// TSettingsSnapshotScope lives (a whole concordance run), once it has gone.
//
// Values from the file that cannot be read leave their defaults in force; the problems, each
// naming the file and its line, are in SettingsProblems() and are written to the log.
//
// Tool numbers: 1 this tool, 4 the controller. Per-tool values are kept per tool number.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/conc_settings_rec.h"
#include "platform/progress.h"
#include "platform/settings_records.h"
#include "platform/settings_store.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"

namespace phrasel {

// A window of a tool as the suite knows it (0: none).
using TToolWindow = uint64_t;

// Tool numbers that the settings know by name.
inline constexpr TToolType kToolConcordance = 1;
inline constexpr TToolType kToolController = 4;

// Kinds of lemma, match and stop list (list argument of GetLemmaMatchStopWanted and friends).
inline constexpr int32_t kLemmaList = 0;
inline constexpr int32_t kMatchList = 1;
inline constexpr int32_t kStopList = 2;
inline constexpr int32_t kLemmaMatchStopKinds = 4;

// The procedure switch that turns the timeline computation on.
inline constexpr int32_t kProcedureTimeline = 58;

// The state behind the flat functions. One process-wide instance is made on first use from the
// user's folders; tests install their own.
class TSettingsLibrary {
public:
    TSettingsLibrary(UnicodeString settings_file, UnicodeString handover_file);
    ~TSettingsLibrary();

    TSettingsStore& Settings() { return *fSettings; }
    TSettingsStore& HandOver() { return *fHandOver; }

    // Problems found in the two files at their last reading (schema checks included).
    const std::vector<UnicodeString>& Problems() const { return fProblems; }
    // Re-reads a file that another process changed, and checks it. A getter looks only at the file
    // it reads (RefreshSettingsFile or RefreshHandOverFile); the state of this process alone
    // (windows, progress, counts) looks at neither.
    void Refresh();
    void RefreshSettingsFile();
    void RefreshHandOverFile();
    // Adds every known key that the settings file lacks, with its value in force (the defaults
    // unless the file says otherwise), for the tools set up so far; writes the file when that
    // added anything. False (error naming the file) when it could not be written.
    bool CompleteSettingsFile(UnicodeString* error = nullptr);

    struct TImpl;
    TImpl& Impl() { return *fImpl; }

private:
    void RefreshFiles(bool settings, bool handover);
    void CheckFiles();

    std::unique_ptr<TSettingsStore> fSettings;
    std::unique_ptr<TSettingsStore> fHandOver;
    std::unique_ptr<TImpl> fImpl;
    std::vector<UnicodeString> fProblems;
    uint64_t fCheckedSettingsGeneration = UINT64_MAX;
    uint64_t fCheckedHandOverGeneration = UINT64_MAX;
};

// The process-wide library: made on first use with UserConfigFolder() + "settings.ini" and
// TempFolder() + "handover.ini".
TSettingsLibrary& SettingsLibrary();
// Installs a library (tests) and answers the one it replaces; nullptr makes the next use create
// the standard one again from the environment.
std::unique_ptr<TSettingsLibrary> InstallSettingsLibrary(std::unique_ptr<TSettingsLibrary> library);
UnicodeString SettingsFileName();
UnicodeString HandOverFileName();
// While one lives (on the main thread), the getters read the settings as the files held when the
// first one began, without looking at the files' stamps again: another process's change is seen
// once the last one has gone; this process's own changes are seen at once as always. A
// concordance run holds one from its start to its end, so that the files are looked at once per
// run, not for each of the dozens of settings every text asks for.
class TSettingsSnapshotScope {
public:
    TSettingsSnapshotScope();
    ~TSettingsSnapshotScope();
    TSettingsSnapshotScope(const TSettingsSnapshotScope&) = delete;
    TSettingsSnapshotScope& operator=(const TSettingsSnapshotScope&) = delete;
};
// The problems of the settings and hand-over files (see above).
std::vector<UnicodeString> SettingsProblems();
// Called with each new problem as it is found (the shell shows them); none by default.
void SetSettingsProblemHandler(std::function<void(UnicodeStringView problem)> handler);

// ---- Sharing and tool windows ----
// Connects the tool: reads the settings file and writes it back completed with every known key.
void SetupTokbufSharing(TToolType tool);
// Every shared setting back to its default (the file keeps its comments and unknown keys).
void SetAllDefaults();
// The controller's window; 0 while no controller has registered. The tool link (shell/) sets it
// when a controller announces itself and clears it when the controller goes.
TToolWindow GetShellWnd();
void SetShellWnd(TToolWindow window);
// The controller has said it is ready (set with its window by the tool link).
bool GetQBShellInitialised();
void SetQBShellInitialised(bool initialised);
void SetNewWnd(TToolType tool, TToolWindow window);
void UnSetWnd(TToolType tool, TToolWindow window);
void SetActiveMainToolWindow(TToolType tool, TToolWindow window);
void SetActiveChildToolWindow(TToolType tool, TToolWindow window);
TToolWindow GetActiveMainToolWindow(TToolType tool);
TToolWindow GetActiveChildToolWindow(TToolType tool);
// Tools set up in this process (at least 1 once one is).
int32_t GetToolsOpen();

// ---- Records ----
void GetTextSettings(textsett_rec32& record);
void SetTextSettings(const textsett_rec32& record);
void GetConcSaveRec(TConcSettingsRec32& record);
void SetConcSaveRec(const TConcSettingsRec32& record);
void GetPrinterInfo(TQBPrinter_rec& record);
void SetPrinterInfo(const TQBPrinter_rec& record);
void GetMediaMarkers(TMediaMarkersRec& record);
void SetMediaMarkers(const TMediaMarkersRec& record);
void GetPlotSettings(TPlotSettingsRec& record);
void SetPlotSettings(const TPlotSettingsRec& record);
void GetWordCloudSettings(TWordCloudSettingsRec& record);
void SetWordCloudSettings(const TWordCloudSettingsRec& record);
void GetCollocateScriptSettings(TCollocateScriptRec& record);
void SetCollocateScriptSettings(const TCollocateScriptRec& record);
void GetDefaultColoursAndTypefaces(TColoursAndTypefacesRec& record);
void SetDefaultColoursAndTypefaces(const TColoursAndTypefacesRec& record);
void GetRulerAndPlotColours(TRulerAndPlotColoursRec& record);
void SetRulerAndPlotColours(const TRulerAndPlotColoursRec& record);
void GetWordlistIndexSettings(wordlist_index_settings_rec& record);
void SetWordlistIndexSettings(const wordlist_index_settings_rec& record);
void GetClipboardSettings(TQBClipboardSettings& record);
void SetClipboardSettings(const TQBClipboardSettings& record);
void GetConcgramMutualChecks(TConcgramMutualChecks& record);
void SetConcgramMutualChecks(const TConcgramMutualChecks& record);
void GetKeywordsSettings(QB_keywords_settings_type32& record);
void SetKeywordsSettings(const QB_keywords_settings_type32& record);
void GetKeywordsDatabaseSettings(TKeywordsDatabaseSettingsRec& record);
void SetKeywordsDatabaseSettings(const TKeywordsDatabaseSettingsRec& record);
void GetDetailedConsistencySettings(TDetConsistSettings& record);
void SetDetailedConsistencySettings(const TDetConsistSettings& record);
void GetMovingWindowSettings(TMovingWindowSettingsRec& record);
void SetMovingWindowSettings(const TMovingWindowSettingsRec& record);
// The reference corpus of the key-words settings.
UnicodeString GetKeywordsSettingsReferenceCorpus();
void SetKeywordsSettingsReferenceCorpus(UnicodeStringView file_name);

// ---- Single fields of the concordance settings ----
void SetConcSaveRecDisplayOptions(uint8_t options);
void SetConcSaveRecHideOptions(uint8_t options);
void SetConcSaveRecSearchword(UnicodeStringView words);
void SetConcSaveRecContextword(UnicodeStringView words);
void SetConcSaveRecExclusionword(UnicodeStringView words);
// Context words are tested.
void SetConcSaveRecWithContext(bool on);
void SetConcSaveRecEntriesWantedPerSw(int32_t n);
void SetConcSaveRecSkipPunctuation(bool on);
void SetConcSaveRecSWPadded(bool on);
void SetConcSaveRecBlanking(bool on);
void SetConcSaveRecShowRawNumbers(bool on);
int32_t GetConcSaveRecCharactersForTextOnly();
void SetConcSaveRecCharactersForTextOnly(int32_t n);
// The collocate horizons, left and right.
void GetConcSaveRecCollocHorizons(int16_t& left, int16_t& right);
void SetConcSaveRecClusterNMIn(int16_t n);
void SetConcSaveRecClusterNMax(int16_t n);
void SetConcSaveRecClusterSettingsCaseSensitive(bool on);
void SetConcSaveRecClusterSettingsMinFreq(int16_t n);
void SetConcSaveRecClusterSettingsToLeft(int16_t n);
void SetConcSaveRecClusterSettingsToRight(int16_t n);
// The association measure, 0 to 5.
void SetConcSaveRecRelationshipsProc(uint8_t measure);

// ---- Run switches ----
bool GetFastMinimalProcessing(TToolType tool);
void SetFastMinimalProcessing(TToolType tool, bool on);
bool GetRemoveDuplicatesAutomatically(TToolType tool);
bool GetPostProcessSaveFilenames();
bool GetRandomising();
int16_t GetRandomRange();
bool GetUseUserFilter();
UnicodeString GetUserDLLFileName();
// Pre-parsed copies of texts may be written beside them.
bool GetMaySaveQBBufferFile();
// Procedure switch n (58: compute timelines).
bool GetCarryoutProcedureTagBoolean(int32_t n);
int32_t GetTokenLimit();
bool GetStopListSubtractWordLengths(TToolType tool);
UnicodeString GetConcordanceSWFilename();
void SetConcordanceSWFilename(UnicodeStringView file_name);

// ---- Word lists ----
int32_t GetMinimumWordLength();
int32_t GetMaximumWordLength();
int32_t GetMinimumWordFrequency();
int32_t GetMaximumWordFrequency();
bool GetWordlistCaseSensitive();
bool GetCutLowCase();
bool GetExactWordLength();
bool GetLemmaHeadWordFreqOnly();
bool GetLemmaOmitHeadWordInWordlist();
bool GetContinuousStopListProcessing();
// Minimum shared texts of a key-words database associate (16-bit).
int16_t GetMinimumAssociateTexts();

// ---- Display ----
bool GetMenuItemChecked(int32_t command);
void SetMenuItemChecked(int32_t command, bool checked);
void GetAllMenuCheckStates(TMenuCheckStates& states);
// The second argument is kept for the suite's form of the call; only 0 is used.
TShortCut GetMenuShortcut(int32_t command, int32_t which = 0);
void SetMenuShortcut(int32_t command, int32_t which, TShortCut shortcut);
void GetMenuCurrentShortcuts(TMenuShortcuts& shortcuts);
void ClearPopupMenuTagsInUse();
void SetPopupMenuTagInUse(int32_t command, bool in_use);
bool GetPopupMenuTagInUse(int32_t command);
bool GetShouldColourPercentages();
// The colour of numbers showing this percentage (clamped to 0..100, in steps of 10).
TColor GetAPercentageColour(int32_t percent);
// The period unit of timelines (0: not set) and whether its dates are rounded.
uint8_t GetTimeLinePlotBase();
bool GetTimeLinePlotBaseRounding();
// Width of a tool's main column (column 1), in the printer information's measurement unit.
float GetBaseHeadingsWidth(TToolType tool);
void GetDefaultColumns(TToolType tool, TDefaultColumnsRec& columns);
UnicodeString GetCurrentCustomSortString();
UnicodeString GetConc_SW_TXT_Marker();
UnicodeString GetConc_Context_W_TXT_Marker();
// Visual style number + 1.
int32_t GetTMSOfficeStyleNum();
int32_t GetDefaultMonitor(int32_t monitor_count_less_one);
std::vector<UnicodeString> GetNamesOfFavouriteLanguages();

// ---- Lemma, match and stop lists ----
bool GetLemmaMatchStopWanted(TToolType tool, int32_t list);
UnicodeString GetLemmaMatchStopFilename(TToolType tool, int32_t list);
int32_t GetMatchBasis(TToolType tool = kToolConcordance);
int32_t GetMatchActionWanted(TToolType tool = kToolConcordance);
UnicodeString GetMatchFiftyWidechar(TToolType tool = kToolConcordance);

// ---- Text reading and markup ----
uint8_t GetConvertTextFileOptions();
void SetConvertTextFileOptions(uint8_t options);
int32_t GetCutStartOfTextLine();
UnicodeString GetEndOfTextHeader();
int32_t GetTimesEndOfTextHeaderCut();
void SetTimesEndOfTextHeaderCut(int32_t n);
void IncTimesEndOfTextHeaderCut();
int32_t GetIgnoreTagsSpan();
int32_t GetIgnoreTagsSpan(char16_t opening_mark);
bool GetTagsWanted();
bool GetTagsExcludeWanted();
bool GetTagsTranslateWanted();
// The tag lists changed since their swap files were last read (set by whoever wrote them).
bool GetTagModified();
bool GetTagsExcludeModified();
bool GetTagTranslateModified();
void SetTagModified(bool modified);
void SetTagsExcludeModified(bool modified);
void SetTagTranslateModified(bool modified);
bool GetTextSelectingAtAll();
// Record n of 1..28; a number outside that range gives an empty record.
void GetTextSelectAtAllString(int32_t n, TTextSelectRec& record);
void SetTextSelectAtAllString(int32_t n, const TTextSelectRec& record);
bool GetTextSelectingWithin();
void GetTextSelectWithinContext(int32_t n, TTextSelectRec& record);
void SetTextSelectWithinContext(int32_t n, const TTextSelectRec& record);

// ---- Folders, files and options ----
// Each folder ends with '/'.
UnicodeString GetUserReadWriteFolder();
UnicodeString GetDefaultFolder(TToolType tool);
void SetDefaultFolder(TToolType tool, UnicodeStringView folder);
UnicodeString GetLastOpenedFolder(TToolType tool);
void SetLastOpenedFolder(TToolType tool, UnicodeStringView folder);
UnicodeString GetLastFileName(TToolType tool);
void SetLastFileName(TToolType tool, UnicodeStringView file_name);
UnicodeString GetTempZipFolder();
void SetTempZipFolder(UnicodeStringView folder);
UnicodeString GetDownloadMediaFolder();
// The tool's result-file extension with its dot.
UnicodeString GetToolExtension(TToolType tool);
// The folder of the manual's pages; empty: the manual installed with the program.
UnicodeString GetHelpfilename();
// The address of the online manual; empty: the installed manual.
UnicodeString GetHelpAddress();
// 0 the help file, 1 the online manual, other values no help.
uint8_t GetQBHelpAccessMode();
bool GetRestrictTo3LetterExtensions();
bool GetRetrieveLastFile();
bool GetAskWhetherToSaveModifiedData();
bool GetAskWhetherToSaveRunConcData();
bool GetSettingsSimple();
uint8_t GetOpenAndSaveDialogOption();
uint32_t GetKeyboardChoice();
bool GetDeadKeyListCustomised();
bool GetLogging();
UnicodeString GetLogFilename();

// ---- Hand-over values between tools ----
UnicodeString GetTempFilename();
void SetTempFilename(UnicodeStringView file_name);
UnicodeString GetTempURL();
void SetTempURL(UnicodeStringView url);
UnicodeString GetTempWideString();
void SetTempWideString(UnicodeStringView text);
// Start and duration of a media span, in milliseconds.
void GetTempDoubleInt64(int64_t& start, int64_t& duration);
void SetTempDoubleInt64(int64_t start, int64_t duration);
// A character to offer for pasting, as a code point; 0 none.
uint32_t GetTempOne32char();
void SetTempOne32char(uint32_t code_point);
bool GetNewChoiceOfTextFiles(TToolType tool);
void SetNewChoiceOfTextFiles(TToolType tool, bool is_new);
// The file that holds a tool's chosen texts and how many it holds.
int32_t GetChosenTextFiles(TToolType tool, UnicodeString& file_name);
void SetChosenTextFiles(TToolType tool, UnicodeStringView file_name, int32_t count);

// ---- Progress ----
void SetProgressParams(const tProgressParams& params);
void GetProgressParams(tProgressParams& params);

} // namespace phrasel
