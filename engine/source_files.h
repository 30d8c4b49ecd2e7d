#pragma once
// The source files of a concordance: one entry per text that gave at least one line, in the order
// of the run. A line names its text by its 1-based number in this list, so the list keeps its
// order: merging and reading never sort it, and a sort the user asks for orders only the rows
// shown (row r shows entry ConvertedForFrequency(r)); the grid's number column counts those rows.
//
// The list (type 17) is saved inside the concordance file as a saved list; its entry form depends
// on the list's version (docs/formats.md, "Source-file list stream"). After reading, it checks
// whether its texts are still where they were. It can also rename folders or files in bulk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/result_list.h"
#include "framework/result_list_parts.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "text/chosen_text_records.h"

namespace phrasel {

inline constexpr TListType kSourceFileListType = 17;
inline constexpr grid_alternatives kSourceFileGridKind = 9;
// The list version this program writes at least.
inline constexpr int32_t kSourceFileListVersion = 12;
// Up to this version the names are short strings of 8-bit text.
inline constexpr int32_t kSourceFileShortNamesVersion = 10;
// Up to this version the entries have no additional record.
inline constexpr int32_t kSourceFileNoAdditionalVersion = 11;

// Whether any of the list's texts was found in place after reading: 0 not checked, 1 none found,
// 2 at least one found.
using TtriBool = uint8_t;
inline constexpr TtriBool kTriNotChecked = 0;
inline constexpr TtriBool kTriFalse = 1;
inline constexpr TtriBool kTriTrue = 2;

struct TPhraselFilenameEntryRecOld {
    TQBFilestatus status = TQBFilestatus::fs_unknown;
    // -1 until the text has been read.
    int32_t words_in_source_file = 0;
    // Folder with a trailing '/' and file name.
    UnicodeString full_filename;

    bool operator==(const TPhraselFilenameEntryRecOld&) const = default;
};

inline constexpr std::size_t kFilenameEntryAdditionalSize = 112;

// What the chosen text said of itself; stored raw.
class TPhraselFilenameEntryAdditionalRec : public TFixedRecord<kFilenameEntryAdditionalSize> {
public:
    // The record form of the chosen text the entry came from.
    int32_t version() const { return Get<int32_t>(0); }
    void Setversion(int32_t v) { Set<int32_t>(0, v); }
    bool IsUTF16() const { return GetBool(4); }
    void SetIsUTF16(bool v) { SetBool(4, v); }
    TFileContentsSet KindOfFile() const { return Get<uint8_t>(8); }
    void SetKindOfFile(TFileContentsSet v) { Set<uint8_t>(8, v); }
    // The text's date as a day number.
    double TextualDateAndTime() const { return Get<double>(16); }
    void SetTextualDateAndTime(double v) { Set<double>(16, v); }
};
static_assert(TPhraselFilenameEntryAdditionalRec::kSize == 112, "the additional record is 112 bytes");

struct TPhraselFilenameEntryRecPlus {
    TPhraselFilenameEntryRecOld base;
    TPhraselFilenameEntryAdditionalRec other_data;

    bool operator==(const TPhraselFilenameEntryRecPlus&) const = default;
};

class TPhraselFilenameEntry : public TQBBaseListObject {
public:
    // A zeroed entry (the entries class of the list; the saved-list reader makes these).
    TPhraselFilenameEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    // From a chosen text: its folder with a trailing '/' and short name, its date, form and
    // contents kind; status 1 (exists), words -1.
    TPhraselFilenameEntry(TQBBaseDataClass* AParent, const TChosenFileDetailsFullRec& d);
    // A copy of a whole record.
    static std::unique_ptr<TPhraselFilenameEntry> CreateCopy(TQBBaseDataClass* AParent,
                                                             const TPhraselFilenameEntryRecPlus& e);

    // ---- Virtual operations, in slot order ----
    // The record zeroed.
    void InitData() override;
    // The list's NumericalData of the cell.
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // The full file name, whatever the column (as the grid shows it).
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // full_filename := Value, whatever the column.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The entry form of the version of the list being read (the list's VersionBeingRead).
    // False, with the record as it was, on a short or corrupt entry.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    // Always the current form; false when a write fails.
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return fData.base.full_filename; }

    // The entry form of list version V. Throw EStreamError.
    void ReadFromStreamVersion(TQBStream& Stream, int32_t V);
    void WriteToStream(TQBStream& Stream) const;

    TPhraselFilenameEntryRecPlus fData;
};

class TPhraselFilenamelist : public TQBBaseList {
public:
    TPhraselFilenamelist(TQBBaseListObjectClass TheEntriesClass, int32_t signature, bool in_unicode,
                         uint16_t codepg, uint32_t anLCID, TListType AlistType = kSourceFileListType);

    // Level 0 by full file name, compared without case; one level.
    void SetSortToFNameSort();

    // ---- Virtual operations, in slot order ----
    // fs_unknown outside the list.
    TQBFilestatus GetFileStatus(int32_t index) override;
    // Nothing outside the list.
    void SetFileStatus(int32_t index, TQBFilestatus status) override;
    // The list keeps its order when merged: lines name their texts by number. Reserves room and
    // brings the two lists to the same Unicode flag; true.
    bool DonePreMergeChecks(TQBBaseDataClass& Another) override;
    // Replaces, in each entry, the first occurrence (not case-sensitive) of search in its folder
    // part (within_path_only) or in its file-name part by replace. Answers the number of entries
    // changed.
    int32_t DoAFilenameSearchAndReplace(UnicodeStringView search, UnicodeStringView replace,
                                        bool within_path_only) override;
    // Refused while the list is being read or merged, so that neither an old stream that does
    // not record its order nor a merge renumbers the texts under the lines. Otherwise the sort
    // (with its undo, heading marker and settings) orders the rows shown, and every entry stays
    // where it is, keeping its number.
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;
    // The entry of shown row i: in the order of the last sort, until entries come or go.
    int32_t ConvertedForFrequency(int32_t i, grid_alternatives window_type) override;
    // The rows shown go back to the list's own order.
    int32_t Add(TQBEntryRef AObject) override;
    void Remove(int32_t index) override;
    // The base cell; an entry's cell shows the full file name and is "deleted" when the text is
    // no longer there.
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // The file-name sort, ascending.
    void EnsureAlphabeticalAscendingSort() override;
    // The saved list, then the check of the texts in place (when the read succeeded).
    bool ReadFromStream(TQBStream& Stream) override;
    // The version is raised to at least 12 first.
    bool SaveToStream(TQBStream& Stream) override;
    // base_compare_widestring := P's full file name.
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;

    // The 1-based number of the first entry named exactly fname (case-sensitive); -1 when none.
    int32_t IndexOfAFilename(UnicodeStringView fname) const;
    // A copy of entry i's record; all zeros (empty name) outside the list.
    TPhraselFilenameEntryRecPlus GetFilenameEntryRecPlus(int32_t i) const;
    // -1 outside the list; setting does nothing there.
    int32_t GetWordsInSourceFile(int32_t i) const;
    void SetWordsInSourceFile(int32_t i, int32_t words);
    // Entry i, nullptr outside the list.
    TPhraselFilenameEntry* FilenameEntry(int32_t i) const;

    // Checks every entry's text: status 1 where it exists, 2 where it or its folder is missing;
    // fTextFilesStillInPlace 2 when any was found, else 1.
    void CheckFilesInPlace();

    TtriBool fTextFilesStillInPlace = kTriNotChecked;

private:
    class THoldOrder;

    bool fHoldOrder = false;
    // Entry of each row shown after a sort; empty when the rows show the list's own order.
    std::vector<int32_t> fShownOrder;
};

// A copy of entry i's record; all zeros outside the list.
TPhraselFilenameEntryRecPlus GetFilenameEntryRecPlus(const TPhraselFilenamelist& list, int32_t i);

// One line of another concordance being merged in: the full name of its source file and the typed
// text of its search word.
struct TConcEntryMergeRec {
    UnicodeString full_filename;
    UnicodeString search_word;
};

struct TConcEntryMergeRecHolder {
    TConcEntryMergeRec data;
};

} // namespace phrasel
