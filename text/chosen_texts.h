#pragma once
// The chosen texts: the set of text files that a run works on. TSharedChosenFilesClass keeps the
// file records, the folder names they refer to, free-text notes and totals; TQBFileDetails reads
// and writes the set as a chosen-texts file, as a plain list of file names and as the per-tool
// file in the private temporary folder through which tools hand a set to one another. The file
// forms are in docs/formats.md ("Chosen-texts file", "Chosen-texts plain list").

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/check_signature.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "text/chosen_text_records.h"

namespace phrasel {

// How ReadChosenFromFile read a file.
enum TVLFileReadMode : uint8_t {
    tvl_failed = 0,
    tvl_dat = 1, // the chosen-texts file form
    tvl_txt = 2, // a plain list
};

// The answer of GetFolderInfo.
struct TChosenDirRec {
    bool brand_new = false;
    int32_t index = -1;
};

// The sort kind of each of the three sort levels.
using TChosenFileStage = std::array<TChosenFileSort_type, 3>;

// A file-handling failure (an index past the last file).
using TChosenFilesErrorEvent = std::function<void()>;
// Progress through the entries of an archive being walked.
using TChosenZipReadEvent = std::function<void(UnicodeStringView archive, int64_t done, int64_t entries)>;
// A folder reached by a folder walk.
using TChosenFolderEvent = std::function<void(UnicodeStringView folder)>;
// Percent done of a loop over the files.
using TChosenFilesPercentEvent = std::function<void(int32_t percent)>;

class TSharedChosenFilesClass {
public:
    TSharedChosenFilesClass(bool ARestrictTo3LetterExtensions, TChosenFilesErrorEvent AOnError,
                            TToolType ATool);
    virtual ~TSharedChosenFilesClass();
    TSharedChosenFilesClass(const TSharedChosenFilesClass&) = delete;
    TSharedChosenFilesClass& operator=(const TSharedChosenFilesClass&) = delete;

    // Empties notes, files and folders; the totals go back to 0.
    void ClearThem();

    // ---- Adding ----
    // Adds record D under folder aPath (the record's own folder index when it names a folder of
    // the set). Refused: a ".QBpreparsed" cache file, and, with extensions restricted, an
    // extension longer than 3 letters other than ".html" and ".QBencrypted" (any case).
    bool AddedAFile(const TChosenFile_BaseRec& D, UnicodeStringView aPath);
    // AddedAFile unless the set already holds a file of that size, folder and short name.
    bool AddIfNotInAlready(const TChosenFile_BaseRec& D, UnicodeStringView aPath);
    // Adds a file on disk given by its full name; a file of size 0 or whose size can't be read is
    // refused.
    bool ToolAddAFile(UnicodeStringView LongFilename);
    // Adds the files of a folder that match AMask (see FileNameMatchesMask), those of its
    // sub-folders when WithSubDirs, and the entries of the zip archives found when WithinZips.
    // Folders reached through symbolic links are not entered. Answers the number of files added.
    int32_t AddedFolderContents(UnicodeStringView aPath, UnicodeStringView AMask, bool WithSubDirs,
                                bool WithinZips);
    // Adds every file of another set under its folder name, without its jump-to positions.
    void CopyFrom(const TSharedChosenFilesClass& Another);

    // ---- Finding and reading ----
    // The first file of that size, exactly that folder and exactly that short name; -1 if none.
    int32_t FileIndex(int64_t ASize, UnicodeStringView aPath, UnicodeStringView AShortname) const;
    // The index of a folder name (exact: names on disk differ by case); -1 if none.
    int32_t FolderIndex(UnicodeStringView aPath) const;
    // The folder's index, adding it when it is new.
    TChosenDirRec GetFolderInfo(UnicodeStringView adir);
    // The record with its folder name; sets starting_a_folder and finishing_a_folder. An index past
    // the last file gives a zeroed record and fires OnError.
    TChosenFileDetailsFullRec GetFullFileDetails(int32_t index);
    // Folder + '/' + short name; empty for an index out of range.
    UnicodeString FullFilename(int32_t index) const;
    UnicodeString FolderName(int32_t index) const;
    // The text's day-number date; 0 for an index out of range.
    double FileTextualDate(int32_t index) const;
    // A copy of a record; zeroed for an index out of range.
    TChosenFile_BaseRec GetFileRec(int32_t index) const;
    // A name for results: one text's short name without extension, else the folder names.
    UnicodeString SuggestedFilename() const;
    // For a text inside a zip archive, a copy of the entry extracted into a new folder of its own
    // in the private temporary folder; its name, or empty (and *error) when the text is not in an
    // archive or can't be extracted.
    UnicodeString TempFilewithZipOpened(int32_t index, UnicodeString* error = nullptr) const;

    // ---- Per-file results (ignored for an index out of range) ----
    void SetFileHits(int32_t index, int32_t value);
    void SetFileKind(int32_t index, TFileContentsSet value);
    void SetFileWanted(int32_t index, uint8_t value);
    void SetFileWords(int32_t index, int32_t value);

    // ---- Maintenance ----
    void Delete(int32_t index);
    // Removes every later copy of a file equal in size, last-write time, zip entry, folder and
    // short name (exact case) to an earlier one; the order of the rest is kept.
    void CheckDuplicates();
    // Sorts by size and removes every later copy of a file equal in size, folder and short name.
    void RemoveDuplicates();
    // Removes the files that no longer exist (an archive entry: the archive or the entry is gone);
    // answers the number left.
    int32_t CheckFilesExist();
    // Finds and stores every file's contents kind; mixed_formats when a kind differs from the
    // previous file's, someUTF8 when a kind has the UTF-8 bit.
    void CheckForUnicode(bool thorough, bool& mixed_formats, bool& someUTF8);
    // Rewrites every file on disk whose kind is exactly 8-bit or exactly UTF-8 as UTF-16
    // little-endian with a byte-order mark (archive entries are left alone). The original is kept
    // first as "<full name>.original" (an existing one is never replaced), and the new text is
    // written to a temporary file that replaces the original only when it is complete. Answers
    // the number of files converted; *error names the last file that could not be.
    int32_t ConvertUTF8sToUnicode(UnicodeString* error = nullptr);
    // Ends the folder walk and the loops over the files at the next file.
    void StopCollecting();
    // Sorts by the level-0 kind (ascending as asked), ties by the level-1 kind (ascending).
    void DoASort(bool main_sort_ascending);
    void SetSortTo(const TChosenFileStage& Value) { CurrentSort = Value; }
    TChosenFileSort_type MainSort() const { return CurrentSort[0]; }
    void SetMainSort(TChosenFileSort_type value) { CurrentSort[0] = value; }
    TChosenFileSort_type Sort2() const { return CurrentSort[1]; }
    void SetSort2(TChosenFileSort_type value) { CurrentSort[1] = value; }
    // Sorts every file's jump-to positions ascending.
    void SortTheJumps();

    // ---- The chosen-texts file form ----
    // Replaces the set by the one in the stream. False, with the set as it was, on a short or
    // foreign header or any other failure; *error says what was wrong.
    bool ReadFromStream(TQBStream& Stream, UnicodeString* error = nullptr);
    // Writes the set; False when a part could not be written (a folder name or note that holds
    // a line break can't be stored).
    bool SaveToStream(TQBStream& Stream, UnicodeString* error = nullptr) const;

    // ---- Properties ----
    int32_t FileCount() const { return fFiles->Count(); }
    int32_t FolderCount() const { return fFolders->Count(); }
    const TChosenFilesList& Files() const { return *fFiles; }
    const TChosenFoldersList& Folders() const { return *fFolders; }
    TChosenNotesList& Notes() { return *fNotes; }
    const TChosenNotesList& Notes() const { return *fNotes; }
    int64_t TotalBytes() const { return fExtraStats->data.total_bytes(); }
    int32_t ZipsAdded() const { return fExtraStats->data.zips_added(); }
    TToolType Tool() const { return fTool; }
    void SetTool(TToolType value) { fTool = value; }

    // The header read with the set, or to be written.
    int32_t version = 1;

    TChosenFilesErrorEvent OnError;
    TChosenZipReadEvent OnZipRead;
    TChosenFolderEvent OnFolder;
    TChosenFilesPercentEvent OnFilesPercent;

    bool RestrictTo3LetterExtensions = false;
    bool ThoroughCheckOfFileType = false;

    std::array<bool, 3> SortsAscending{true, true, true};
    std::array<bool, 3> SortsWanted{true, true, false};
    TChosenFileStage CurrentSort{chosen_caminho, chosen_nome_arquivo, chosen_nome_arquivo};

    bool Has_Sorted = false;
    bool Processing_Files = false;
    bool Sorting = false;
    bool starting_a_folder = false;
    bool finishing_a_folder = false;

protected:
    TChosenFile_BaseRec* FileAt(int32_t index) const;
    // Replaces the whole set (the stream reader).
    void TakeOver(std::unique_ptr<TChosenFilesList> files, std::unique_ptr<TChosenFoldersList> folders,
                  std::unique_ptr<TChosenNotesList> notes, const TFileInfoExtraStatsRec& stats);
    void ReportPercent(int64_t done, int64_t out_of) const;

private:
    struct TWalk;
    void WalkFolder(TWalk& walk, const UnicodeString& folder);
    void WalkArchive(TWalk& walk, const UnicodeString& archive);
    void AddToTotal(int64_t bytes);
    void RebuildFolderLookup();
    void SizeIndexChanged() const { fSizeIndexValid = false; }
    void RebuildSizeIndex() const;
    // Removes the files marked in drop, keeping the order of the rest.
    void DeleteMarked(const std::vector<bool>& drop);

    TCheckSignature fCheck;
    std::unique_ptr<TChosenFilesList> fFiles;
    std::unique_ptr<TChosenNotesList> fNotes;
    std::unique_ptr<TChosenFoldersList> fFolders;
    std::unique_ptr<TExtraStats> fExtraStats;
    TToolType fTool;
    bool check_duplicates_needed = false;
    int32_t tempfolderPos = -1;

    // Folder name -> index, kept with the folder list.
    std::unordered_map<UnicodeString, int32_t> fFolderLookup;
    // File size -> the indexes of the files of that size, ascending; rebuilt after changes other
    // than appending.
    mutable std::unordered_map<int64_t, std::vector<int32_t>> fSizeIndex;
    mutable bool fSizeIndexValid = false;
};

// The font a printout of the chosen texts asks for.
struct TChosenTextsPrintFont {
    UnicodeString name;
    int32_t size = 10;
};

// One printed line of the chosen texts: the column texts in print order.
struct TChosenTextsPrintRow {
    UnicodeString full_name;
    UnicodeString size;
    UnicodeString words;
    UnicodeString kind;
    UnicodeString date;
    UnicodeString wanted;
};

class TQBFileDetails;
// Prints a set of chosen texts; installed by the layer that prints (the grid's printing), which
// lays out the title, the heading line and one TChosenTextsPrintRow per file. False when there is
// no printer.
using TChosenTextsPrintHook =
    std::function<bool(const TQBFileDetails& texts, const TChosenTextsPrintFont& font, TToolType tool)>;
// Installs the hook (an empty one removes it) and answers the one it replaces.
TChosenTextsPrintHook SetChosenTextsPrintHook(TChosenTextsPrintHook hook);

class TQBFileDetails : public TSharedChosenFilesClass {
public:
    TQBFileDetails(bool ARestrictTo3LetterExtensions, TToolType ATool, TChosenFilesErrorEvent AOnError = {});

    // Clears the set, then reads a plain list (a name ending in ".txt", any case) or a
    // chosen-texts file.
    TVLFileReadMode ReadChosenFromFile(UnicodeStringView AFilename, UnicodeString* error = nullptr);
    // One file per line, optionally followed by a TAB and its date; lines naming no existing file
    // are skipped. tvl_txt when the set is not empty afterwards, else tvl_failed.
    TVLFileReadMode ReadChosenFromPlainTextFile(UnicodeStringView AFilename, UnicodeString* error = nullptr);
    // Writes the chosen-texts file (atomically: a failed save keeps the old file).
    bool SaveAllChosenToFile(UnicodeStringView AFilename, UnicodeString* error = nullptr) const;
    // Writes each file's full name on its own line, UTF-16 LE with a byte-order mark; a text whose
    // date is not its last-write time gets a TAB and the date after its name.
    bool WriteAllChosenToFileAsPlainText(UnicodeStringView AFilename, UnicodeString* error = nullptr) const;

    // The tool's chosen-texts file in the private temporary folder; empty when that folder can't
    // be used.
    UnicodeString TempFilename() const;
    // Writes the set to TempFilename; refused when a symbolic link stands there.
    bool SavedToTempFile(UnicodeString* error = nullptr) const;
    // Reads the set from TempFilename; a symbolic link there is refused.
    bool LoadedChosenFromTempFile(UnicodeString* error = nullptr);

    // Prints through the installed hook; False when none is installed.
    bool Print(const TChosenTextsPrintFont& AFont, TToolType ATool) const;
    // The texts of file index's printed line; empty for an index out of range.
    TChosenTextsPrintRow PrintRow(int32_t index) const;

    // Digits grouped as the user's locale says.
    static UnicodeString SizeAsString(int64_t size);
    // "??" when 0 or less.
    static UnicodeString WordsAsString(int32_t words);
    // "??" unknown, "OK", "not found".
    static UnicodeString WantedAsString(uint8_t wanted);
    static UnicodeString FormatJulianDateAsString(double julian);

private:
    // The bytes of the chosen-texts file; False (error naming AFilename) when they can't be made.
    bool BytesOfSet(UnicodeStringView AFilename, std::string& bytes, UnicodeString* error) const;
};

// Keeps the original of a file about to be rewritten as "<name>.original" (the full name with
// ".original" added), created exclusively from bytes so that an earlier original is never
// replaced. True when the original is kept (now or before); false with *error naming the backup
// when it can't be made, or when something that is not a regular file holds its name.
bool KeepOriginalOnce(const UnicodeString& name, std::string_view bytes, UnicodeString* error);

} // namespace phrasel
