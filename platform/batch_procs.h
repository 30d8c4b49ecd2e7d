#pragma once
// The batch state: one process-wide record that the batch set-up fills and that runs, batch
// saving and zipping read, with do-nothing default handlers for its progress events so that batch
// code may always call them.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace phrasel {

// What a batch makes.
enum TBatchMode : int32_t {
    bm_no_batch = 0,
    bm_one_file_individual_results = 1, // one file with all individual results in it
    bm_file_per_folder_individual = 2,  // one file per folder, individual results
    bm_file_per_folder_amalgamated = 3, // one file per folder with one amalgamated result
};

// The batch is about to process aProcess into aBatchFName with MaxToDo steps (-1: not known).
using TNotifyFilenameAndMaxN =
    std::function<void(UnicodeStringView aBatchFName, UnicodeStringView aProcess, int32_t MaxToDo)>;
// Step n of the batch is done.
using TNotifyBatchProgress = std::function<void(int32_t n)>;
class TZipFile;

// What an archive is doing with a file, and how far it is with it.
enum class TZipOperation : uint8_t { zoAdd, zoExtract, zoDelete };
enum class TZipProgressPhase : uint8_t { ppStart, ppProcess, ppEnd };

// A file is about to be stored in the archive Sender: FName is its name as stored, FileAttr its
// attributes; Comment (empty on the call) becomes the entry's comment.
using TZipStoreFileEvent =
    std::function<void(TZipFile* Sender, UnicodeStringView FName, uint32_t FileAttr, UnicodeString& Comment)>;
// Progress of one file of the archive Sender: FName is the file's full name on disk, Progress 0 to
// 100. The phase ppEnd of zoAdd comes only once the archive was written with the file in it, so a
// handler may then delete the file. Setting Cancel stops the work on the archive.
using TZipFileProgressEvent =
    std::function<void(TZipFile* Sender, UnicodeStringView FName, double Progress, TZipOperation Operation,
                       TZipProgressPhase ProgressPhase, bool& Cancel)>;

// Do-nothing handlers: the defaults of the record's events.
class TDummy {
public:
    void Fred(UnicodeStringView aBatchFName, UnicodeStringView aProcess, int32_t MaxToDo);
    void Jim(int32_t n);
    void Mary(TZipFile* Sender, UnicodeStringView FName);
};

inline constexpr std::size_t kBatchSpareBytes = 104;

struct TBatchProceduresRec {
    TBatchMode mode = bm_no_batch;
    std::array<uint8_t, kBatchSpareBytes> spare{};
    // Result files saved so far in the batch; 0 at its start.
    int32_t files_saved = 0;
    TZipStoreFileEvent OnAddingToZip;
    TZipFileProgressEvent OnZipProgress;
    TNotifyFilenameAndMaxN OnBatchFileNameAndMaxN;
    TNotifyBatchProgress OnProgressing;
    // Added to the names of result folders; empty at the start of a batch.
    UnicodeString FolderAddonName;
    // The folder under which batch results are written.
    UnicodeString BatchRootFolder;
    // The archive's file name without folder; see ZipFilenameToUse.
    UnicodeString ZipShortFilename;
    bool ZipToStream = false;
    // Results are computed in the batch folder itself rather than in a temporary folder.
    bool Computations_In_Place_Not_temp_dir = false;
    // The single result files are deleted once zipped.
    bool Delete_Results_After_Zipping = false;
    // The results are also gathered into the zip archive.
    bool Zip_Too = false;

    // The archive name used at zipping time: ZipArchiveShortName(ZipShortFilename).
    UnicodeString ZipFilenameToUse() const;
};

// An archive's short name: the last part of the name only (a folder in it is dropped, so the
// archive always lands in the batch folder); "batch.zip" when that is empty, "." or ".."; ".zip"
// appended when it has no extension (a trailing dot counts as none).
UnicodeString ZipArchiveShortName(UnicodeStringView name);

// The one batch record, its progress events set to the do-nothing handlers at start.
TBatchProceduresRec& BatchProcedures();
// The record as at start: cleared, with the do-nothing handlers installed.
void ResetBatchProcedures();

} // namespace phrasel
