#pragma once
// The tool document base. A document holds one whole result of a tool: the result lists one run
// made (owned by the derived document, registered here), copies of the text settings, colours and
// plot settings in force, the notes that describe the run and its timing. TQuillBenchholder owns
// the start of every results file (the 57-byte header and the document base block after it), how
// a document is saved and read, the notes and their stream, timing notes, batch output into
// sub-folders and its archive, and the per-text report of a run. What follows the base block in a
// file belongs to the derived document, which writes it in its SaveToStream override after
// calling the base, and reads it after the base's ReadWholeFromStream.
//
// The byte forms are in docs/formats.md ("Results files: header and document base block").

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/cell_data.h"
#include "framework/result_list_base.h"
#include "platform/check_signature.h"
#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"
#include "text/chosen_text_records.h"
#include "text/preparsed_cache.h"

namespace phrasel {

class TGridHeaderList;
class TQBBaseList;
class TSharedChosenFilesClass;
class TTagsToTranslateList;
class TTextTagHandler;
class TZipFile;

// ---- List types, their file signatures and extensions -------------------------------------------

// The signature text of a document may have at most this many characters: the 40th place of the
// header's signature text is byte 56, which holds the framing marker.
inline constexpr std::size_t kDocumentListSignatureMaxChars = kListSignatureMaxChars - 1;

// The signature text of a list type as it stands in the header ("Phrasel list 10"); at most
// kDocumentListSignatureMaxChars characters.
AnsiString list_signature32(TListType type);
// The list type that a header's signature text names; kNoListType when it names none. The framing
// marker is never taken as part of the text.
TListType DiskFileType(const TCheckSignature& header);
// The extension (with its dot) of a results file whose main list is of the type.
UnicodeString DefaultExtFromListType(TListType type);

// ---- The document base block --------------------------------------------------------------------

inline constexpr std::size_t kQuillBenchHolderExtraStuffSize = 472;
// The document version that every write sets at least.
inline constexpr int32_t kQuillBenchHolderCurrentVersion = 7;

class TQuillBenchHolderExtraStuff : public TFixedRecord<kQuillBenchHolderExtraStuffSize> {
public:
    int32_t QuillBenchHolderVersion() const { return Get<int32_t>(0); }
    void SetQuillBenchHolderVersion(int32_t v) { Set<int32_t>(0, v); }
    // The number of entries of the document's main list.
    int32_t main_list_count() const { return Get<int32_t>(56); }
    void Setmain_list_count(int32_t v) { Set<int32_t>(56, v); }
};
static_assert(sizeof(TQuillBenchHolderExtraStuff) == kQuillBenchHolderExtraStuffSize);

// The block as written: the 472-byte record, then the item counts of three spare lists (always 0).
class TQuillBenchHolderExtraStuffHolder {
public:
    static constexpr std::size_t kBlockSize = kQuillBenchHolderExtraStuffSize + 3 * 4;

    // The record and the three counts. EStreamError on a short write.
    void SaveToStream(TQBStream& Stream) const;
    // Reads the record and the three counts (their values are not used); EStreamError on a short
    // block, the record then unchanged.
    void ReadFromStream(TQBStream& Stream);

    int32_t QuillBenchHolderVersion() const { return data.QuillBenchHolderVersion(); }
    int32_t MainListCount() const { return data.main_list_count(); }
    void SetMainListCount(int32_t v) { data.Setmain_list_count(v); }

    TQuillBenchHolderExtraStuff data;
};

// ---- Registered lists and notes -----------------------------------------------------------------

// The result lists of a document, not owned (the derived document owns them).
class TQBBaseListList {
public:
    // Gives the list the centre-of-main-window event and appends it.
    void Add(TQBBaseList* p, TOnGetCentreOfMainForm aOnGetFormCentre);
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    // nullptr for an index outside 0..Count-1.
    TQBBaseList* Items(int32_t index) const;
    void Clear() { fItems.clear(); }

private:
    std::vector<TQBBaseList*> fItems;
};

// The notes of a document, one line each, with their stream form: Int32 -n, then n counted
// strings (an older form has n >= 0 followed by n short strings of 8-bit text).
class TQuillBenchStringlist : public TQBStringList<> {
public:
    // True; False when a write failed.
    bool SaveToStream(TQBStream& Stream) const;
    // True with the lines read; False on a short or corrupt stream, the lines then as they were.
    bool ReadFromStream(TQBStream& Stream);
    // Appends every line of another.
    void AddStrings(const TQBStringList<>& another);
};

// ---- Events --------------------------------------------------------------------------------------

// A text of the run that could not be read.
using TOnFileInformation = std::function<void(const TChosenFileDetailsFullRec& D)>;
// The main list's size, told while a file is being read.
using TOnMainListEntriesKnown = std::function<void(int32_t entries)>;
// Progress: n out of out_of, and a message.
using TShowProgressNOutOfandMessageProc =
    std::function<void(int64_t n, int64_t out_of, UnicodeStringView message)>;

enum class TTriBoolean : uint8_t { tbUnknown = 0, tbFalse = 1, tbTrue = 2 };

// A set of list types (and data kinds), one bit each.
using TListTypeSet = std::bitset<48>;

// The code of the settings controller that says the shared settings changed.
inline constexpr int32_t kSettingsChangedTag = 233;

// The kinds of key-words settings records a document may hold, by size.
inline constexpr std::size_t kKeywordsSettingsV4Size = 1212;
inline constexpr std::size_t kKeywordsSettingsV5OldSize = 2256;

// The sample text of a running search (the per-file search processor sets it when its sample
// timer fires).
void SetSearchSampleText(UnicodeStringView text);
const UnicodeString& SearchSampleText();

// ---- The document --------------------------------------------------------------------------------

class TQuillBenchholder {
public:
    // Clears the busy flag (grids draw again), stores the events, takes the default colours and
    // plot settings from the settings, copies the text settings, sets the stop level to 0. The
    // tag handlers are not owned.
    TQuillBenchholder(TOnGetCentreOfMainForm AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                      TOnFileInformation AOnDudFile, const textsett_rec32& ATextSettings, bool AUsingStoplist,
                      bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                      TTagsToTranslateList* aTextTranslateTagHandler);
    // Sets the busy flag: no list of this document may be drawn any more. The registered lists
    // belong to the derived document.
    virtual ~TQuillBenchholder();
    TQuillBenchholder(const TQuillBenchholder&) = delete;
    TQuillBenchholder& operator=(const TQuillBenchholder&) = delete;

    // ---- Virtual operations, in the order of their slots ----
    // Appends the text-settings notes (each line starting with a tab).
    virtual void AddTextSettingsNotes(TQBStringList<>& notes);
    // The list types whose lists changed since the last save; none in the base.
    virtual TListTypeSet GetModifiedLists() { return {}; }
    // Documents rebuild the headings of all their lists; nothing in the base.
    virtual void RemakeGridHeadings() {}
    // Modified of every registered list := value.
    virtual void SetAllListsModified(bool value);
    // Documents put their result lists into QBBaseLists; nothing in the base.
    virtual void RegisterBaseLists() {}
    virtual void ChangeAllToUnicode() {}
    // The logging switch and file from the settings; the tag lists again on kSettingsChangedTag;
    // then plot settings, text settings and colours from the settings.
    virtual void UpdateSettingsFromTextbuf(int32_t ATag);
    virtual void WriteSettingsToLog() {}
    virtual void CheckMenuItemsAfterLoadFromFile() {}
    // The merge note and Another's notes; True.
    virtual bool MergeWith(TQuillBenchholder& Another, UnicodeStringView AnothersFilename);
    // The base part of reading, called first by every derived document: the list type from the
    // header, then (when byte 56 says so) the document base block. False on a short block; the
    // document is then as it was.
    virtual bool ReadWholeFromStream(TQBStream& Stream);
    // The base part of writing, called first by every derived document (after it set
    // QuillBenchHolderMainListCount): writes the header again at the start of the stream with the
    // framing marker, then the document base block at the stream's position. False when a piece
    // could not be written.
    virtual bool SaveToStream(TQBStream& Stream);
    // Reads a results file of tool as_tool: its header, then ReadWholeFromStream. False, with
    // LastError() naming the file and the problem, when it can't be read or is of another tool.
    virtual bool ReadWholeFromFile(UnicodeStringView fname, TToolType as_tool);
    virtual bool SaveWholeListAsText(UnicodeStringView /*fname*/) { return false; }
    // Writes a results file (the default extension of ThisList added when fname has none): the
    // whole file is made in memory and then replaces the old file in one step, so a failed save
    // leaves the old file as it was. False with LastError() on failure.
    virtual bool SaveToFile(UnicodeStringView fname, int32_t cheight, int32_t cwidth);
    virtual bool AddToZipFile(TZipFile& /*AZip*/, UnicodeStringView /*fname*/) { return false; }

    // ---- Header ----
    // Fills the header (this tool's signature, 57, the cell sizes, the signature text of ThisList)
    // and writes it; the text settings' saved flag := 1 and the version rises to at least 7. False
    // on a short write.
    bool StartSaveToFile(TQBStream& s, int32_t cheight, int32_t cwidth);
    // Reads 57 bytes into the header; True when they came and are of the current tool.
    bool StartReadFromStream(TQBStream& s);

    // ---- Pieces that derived documents write after the base block ----
    bool SavedTextSettings(TQBStream& Stream);
    // The 3028 bytes; when the current settings have the same locale, their display font is taken.
    bool ReadTextSettings(TQBStream& Stream);
    bool SavedColours(TQBStream& Stream);
    // 144 bytes for a version below 2, else 192.
    bool ReadColours(TQBStream& Stream, int32_t aVersionNumber);
    // The version (byte 1592) rises to at least 7, the Int32 at 1048 is stored as minus its size (0
    // stays 0), byte 2 := 1; ASett itself is changed likewise. True when the 2664 bytes were written.
    bool KWSettingsSaved(TQBStream& Stream, QB_keywords_settings_type32& ASett);
    // Reads the record in the form of the document version (older forms are recognised and their
    // bytes passed over; their values are not known, so defaults stand in) and makes the Int32 at
    // 1048 positive again. False on a short read, ASett then as it was.
    bool KWSettingsRead(TQBStream& Stream, QB_keywords_settings_type32& ASett);

    // ---- Notes ----
    // A tab and aMessage, when aMessage is not empty.
    void AddOneDuringMainComputationNote(UnicodeStringView aMessage);
    // The timing of a list type from Global_process_times: none at 200 ms or less, else "took N
    // ms", "took N seconds" or "took MM:SS" (minutes counting the hours).
    void AddATimingNote(TListType list);
    // The standard notes that head a run replace the notes.
    void AddNotes(int32_t aNumber, UnicodeStringView aFilename, UnicodeStringView aMessage);

    // ---- Timing ----
    void StartTiming();
    // The time since the start as a date-time difference (days); with reset_time the timing then
    // starts again.
    TDateTime ElapsedTime(bool reset_time);

    // ---- Batch ----
    // Saves the document as output n of out_of in the batch folder (a sub-folder per 512 outputs
    // when out_of is 512 or more in modes 0 and 1), under the text's name with the default
    // extension (keep_extension: with the name's own), made new and acceptable; OnProgressing(n)
    // on success.
    bool BatchSaveToTempDir(UnicodeStringView OriginalSourceFilename, int32_t n, int32_t out_of,
                            bool keep_extension = false);
    // Adds the result files this batch saved (BatchSavednames) to the batch archive; Filenames
    // only gives the number of files for the progress display. Each file is announced to
    // OnAddingToZip (its entry name; the comment it gives is stored with the entry); only after
    // the archive was written does OnZipProgress get the phase ppEnd of zoAdd for each file added
    // (its full name), so that a handler deleting results never deletes one that is not safely in
    // the archive. True when files were added and the archive saved.
    bool BatchZipFromTempDir(UnicodeStringView SuggestedShortZipname, bool with_FolderAddonName,
                             const std::vector<UnicodeString>& Filenames);
    bool BatchZipFromTempDir(UnicodeStringView SuggestedShortZipname, bool with_FolderAddonName,
                             const TSharedChosenFilesClass& DataToProcess);
    // The archive of a batch: root folder, the add-on folder when wanted, the short name.
    UnicodeString BatchZipFullName(UnicodeStringView SuggestedShortZipname, bool with_FolderAddonName) const;
    // The folder and file name BatchSaveToTempDir uses (the file name not yet made new).
    UnicodeString BatchFolderFor(int32_t n, int32_t out_of) const;

    // ---- Report, settings and helpers ----
    // Writes "<suggested name>(hhnn)_FileInfo.txt" in the tool's last (else default) folder and
    // opens it. False with LastError() when it can't be written.
    bool CopyFilenamesInfoToNotepad(const TSharedChosenFilesClass& DataToProcess,
                                    UnicodeStringView searchwords);
    // The lines of that report (also for tests).
    std::vector<UnicodeString> FilenamesInfoLines(const TSharedChosenFilesClass& DataToProcess,
                                                  UnicodeStringView searchwords) const;
    UnicodeString FilenamesInfoFilename() const;

    void UpdateAllFileHandledInfo(const TFileHandledRec& thisfile, bool first_file);
    void SetTextSettingsMustUseUnicode(bool Value) { ftextsettings.Setmust_use_unicode(Value); }
    fixed_lang_details_rec32 TextSettings_Language() const { return ftextsettings.LanguageDetails(); }
    // Copies the language block in and gives every registered list the locale.
    void SetTextSettings_Language(const fixed_lang_details_rec32& Value);
    void SetQBBaseListsLCIDToTextSettingsLCID();
    // Columns 2 .. min(20, Count - 1) visible as the settings' default columns of the tool say.
    void ApplyDefaultColumnVisibility(TGridHeaderList& list);
    bool SetProgressShowProc(TShowProgressNOutOfandMessageProc AShowProgressNOutOfandMessageProc);
    // Upper-cases the text (up to a terminating zero, when it holds one) in the locale of the text
    // settings, keeping its length; answers that length.
    int32_t Capitalised(UnicodeString& str);
    // Tells the user a text could not be read (its folder, then its name).
    void DudTextFile(const TChosenFileDetailsFullRec& D);
    // The logging switch, then the tag lists, when both tag handlers are there.
    void ReCheckTags();
    void CheckWhetherLogging();
    // A description of the text-selection settings.
    UnicodeString SelectingOrCuttingTextFiles();

    // Cells of grids showing a per-text statistics list or another list. AStatsFilenameDataRec
    // zeroes result for another list or while the data are busy.
    void AStatsFilenameDataRec(TQBBaseDataClass* AList, int32_t TheCol, drawgrid_data_rec& result,
                               int32_t TheRow);
    // False for a data cell; True after filling result for a heading or row-number cell.
    bool IsAColumnOrRowHeader(TQBBaseDataClass* AList, int32_t TheCol, int32_t TheRow,
                              int32_t ColumnTotalRows, bool ShowingColTotals, drawgrid_data_rec& result);

    // ---- Properties ----
    const TCheckSignature& Check() const { return fCheck; }
    int32_t CheckHeight() const { return fCheck.cell_height(); }
    int32_t CheckWidth() const { return fCheck.cell_width(); }
    TListType ThisList() const { return fthis_list; }
    void SetThisList(TListType v) { fthis_list = v; }
    TColoursAndTypefacesRec& Colours() { return fcolours; }
    TTriBoolean AtLeastOneTextFileInPlace() const { return fAtLeastOneTextFileInPlace; }
    void SetAtLeastOneTextFileInPlace(TTriBoolean v) { fAtLeastOneTextFileInPlace = v; }
    TQBBaseList* QBBaseFilenames() const { return fQBBaseFilenames; }
    void SetQBBaseFilenames(TQBBaseList* v) { fQBBaseFilenames = v; }
    int32_t ZipsAdded() const { return fzips_added; }
    int32_t TotalTextsToProcess() const { return fTotalTextsToProcess; }
    void SetTotalTextsToProcess(int32_t v) { fTotalTextsToProcess = v; }
    textsett_rec32& TextSettings() { return ftextsettings; }
    const textsett_rec32& TextSettings() const { return ftextsettings; }
    TQuillBenchStringlist& MainNotes() { return fNotes; }
    const TQuillBenchStringlist& MainNotes() const { return fNotes; }
    TQBBaseListList& QBBaseLists() { return fQBBaseLists; }
    const UnicodeString& SavedFilename() const { return fSavedFilename; }
    const UnicodeString& SuggestedFilename() const { return fSuggestedFilename; }
    void SetSuggestedFilename(UnicodeStringView v) { fSuggestedFilename = UnicodeString(v); }
    TListTypeSet ModifiedLists() { return GetModifiedLists(); }
    int32_t QuillBenchHolderMainListCount() const { return QuillBenchExtraStuff.MainListCount(); }
    void SetQuillBenchHolderMainListCount(int32_t n) { QuillBenchExtraStuff.SetMainListCount(n); }
    int32_t QuillBenchHolderVersionNumber() const { return QuillBenchExtraStuff.QuillBenchHolderVersion(); }
    // Keeps the larger of the old and the new version: the version never decreases.
    void SetQuillBenchHolderVersionNumber(int32_t v);
    // What the last failed save, read or report was about (file and problem).
    const UnicodeString& LastError() const { return fLastError; }

    TOnFileInformation OnDudFile() const { return fOnDudFile; }
    TOnMainListEntriesKnown OnMainListEntriesKnown() const { return fOnMainListEntriesKnown; }
    TOnGetCentreOfMainForm OnGetCentreOfMainForm() const { return fOnGetCentreOfMainForm; }

    // ---- Fields ----
    // The tool whose files this document writes and reads (its signature heads the file).
    TToolType current_tool = 1;
    TFileHandledRec AllFileHandledInfo;
    TQuillBenchHolderExtraStuffHolder QuillBenchExtraStuff;
    TTagsToTranslateList* TextTranslateTagHandler = nullptr;
    TShowProgressNOutOfandMessageProc ShowProgressNOutOfandMessageProc;
    TPlotSettingsRec plot_settings;
    TTextTagHandler* TextTagHandler = nullptr;
    // Made by a batch run: no progress messages while saving.
    bool batch_mode = false;
    TQBStringList<> dudfiles;
    // Result files saved by the batch so far; cleared after zipping.
    TQBStringList<> BatchSavednames;
    UnicodeString error_filename;
    UnicodeString ResultsToExcelFilenameSuffix;
    UnicodeString ResultsToExcelFilename;
    UnicodeString last_batch_zip_Fullname;
    bool mixed_text_formats = false;
    bool NewTabsheetMade = false;
    bool Using_Stoplist = false;
    bool Using_Lemmalist = false;

protected:
    TDateTime fstart_time = 0;
    TCheckSignature fCheck;
    TListType fthis_list = 10;
    TColoursAndTypefacesRec fcolours;
    TTriBoolean fAtLeastOneTextFileInPlace = TTriBoolean::tbUnknown;
    TQBBaseList* fQBBaseFilenames = nullptr;
    int32_t fzips_added = 0;
    int32_t fTotalTextsToProcess = 0;
    textsett_rec32 ftextsettings;
    TQuillBenchStringlist fNotes;
    TOnFileInformation fOnDudFile;
    TQBBaseListList fQBBaseLists;
    UnicodeString fSavedFilename;
    UnicodeString fSuggestedFilename;
    TOnMainListEntriesKnown fOnMainListEntriesKnown;
    TOnGetCentreOfMainForm fOnGetCentreOfMainForm;
    UnicodeString fLastError;
};

} // namespace phrasel
