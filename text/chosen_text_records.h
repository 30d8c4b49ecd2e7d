#pragma once
// The pieces of a set of chosen texts: the file record with its jump-to positions, the extra
// stats record, the lists that hold them, the contents kinds of a text and how they are found,
// and the file-mask and date helpers of the folder walk and the plain list. The set itself is
// TSharedChosenFilesClass (text/chosen_texts.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/types.h"

namespace phrasel {

class TZipFile;

// ---- Wanted state and contents kinds ---------------------------------------------------------

// Whether a text was found wanted by the last run.
enum TFileWantedType : uint8_t {
    fwt_unknown = 0,
    fwt_ok = 1,
    fwt_not_found = 2,
};

// The contents kind of a text: a set of bits, 0 when not known.
using TFileContentsSet = uint8_t;
inline constexpr TFileContentsSet kContents8Bit = 0x01;     // "A": 8-bit text (ASCII included)
inline constexpr TFileContentsSet kContentsUTF8 = 0x02;     // "8": UTF-8 with non-ASCII characters
inline constexpr TFileContentsSet kContentsUTF16 = 0x04;    // "U": UTF-16 little-endian
inline constexpr TFileContentsSet kContentsWordDoc = 0x08;  // "D": a word-processor compound file
inline constexpr TFileContentsSet kContentsOtherDoc = 0x10; // "D": a PDF or rich-text document
inline constexpr TFileContentsSet kContentsZip = 0x20;      // "Z": a zip archive or one of its entries
inline constexpr TFileContentsSet kContentsUTF16BE = 0x40;  // "UB": UTF-16 big-endian

// The letters of a contents kind in the order A, 8, UB, U, D, Z; "?" for the empty set.
UnicodeString KindAsString(TFileContentsSet kind);

// The kind of some bytes of a text. complete says whether they are the whole text; when they are
// only its beginning, a multi-byte UTF-8 character cut at the end does not count against UTF-8.
TFileContentsSet FileContentsOfBytes(std::string_view bytes, bool complete);
// The kind of a file on disk: its first 64 KiB, or when thorough the whole file; 0 when it can't
// be read.
TFileContentsSet FileContentsOfFile(UnicodeStringView name, bool thorough);
// The kind of entry index (0-based) of an open archive, read into memory (capped by the entry's
// own size); the Z bit is added. 0 when it can't be read.
TFileContentsSet FileContentsOfZipEntry(TZipFile& zip, int64_t index, bool thorough);

// ---- The file record ---------------------------------------------------------------------------

inline constexpr std::size_t kChosenFileRawSize = 64;
// The form of the records this program writes; every record written has at least this form.
inline constexpr int32_t kChosenFileRecordForm = 2;

// One chosen text. The first 64 bytes are stored raw in the chosen-texts file (bytes 60..63, the
// place of the jump-to list in memory, are written as zero and ignored on reading); the jump-to
// positions and the short name follow them in the file.
class TChosenFile_BaseRec : public TFixedRecord<kChosenFileRawSize> {
public:
    // Index of the text's folder in the folder list; -1 while unknown (the folder is then looked
    // up or added by name).
    int32_t folder_index() const { return Get<int32_t>(0); }
    void Setfolder_index(int32_t value) { Set<int32_t>(0, value); }
    // Entry number inside a zip archive, 1-based; 0 for a text that is not in an archive.
    int32_t zip_entry() const { return Get<int32_t>(4); }
    void Setzip_entry(int32_t value) { Set<int32_t>(4, value); }
    // The file's last-write time (date-time).
    TDateTime last_write_time() const { return Get<double>(8); }
    void Setlast_write_time(TDateTime value) { Set<double>(8, value); }
    int64_t file_size() const { return Get<int64_t>(16); }
    void Setfile_size(int64_t value) { Set<int64_t>(16, value); }
    // Running words counted in the text; -1 or 0 when not known.
    int32_t words() const { return Get<int32_t>(24); }
    void Setwords(int32_t value) { Set<int32_t>(24, value); }
    // The text is stored enciphered.
    bool encrypted() const { return GetBool(28); }
    void Setencrypted(bool value) { SetBool(28, value); }
    // TFileWantedType.
    uint8_t wanted() const { return Get<uint8_t>(32); }
    void Setwanted(uint8_t value) { Set<uint8_t>(32, value); }
    TFileContentsSet kind() const { return Get<uint8_t>(33); }
    void Setkind(TFileContentsSet value) { Set<uint8_t>(33, value); }
    int32_t record_form() const { return Get<int32_t>(36); }
    void Setrecord_form(int32_t value) { Set<int32_t>(36, value); }
    // The text's date as a day number (platform/dates.h): the last-write time converted, or a
    // date given in a plain list.
    double textual_date() const { return Get<double>(40); }
    void Settextual_date(double value) { Set<double>(40, value); }
    // Result entries that the text yielded in the last run.
    int32_t hits() const { return Get<int32_t>(48); }
    void Sethits(int32_t value) { Set<int32_t>(48, value); }

    // Byte positions of the places another tool asked for, in the order given (SortTheJumps
    // sorts them).
    TQBLongintList jumps;
    UnicodeString short_name;
};

// A file record with its folder name, as handed to a buffer processor.
class TChosenFileDetailsFullRec : public TChosenFile_BaseRec {
public:
    UnicodeString folder_name;
};

// The first jump-to position of a record, at least 1; 0 when it has none.
int32_t FirstJumpToPosition(const TChosenFile_BaseRec& rec);
// Removes the first position and answers the new first one as FirstJumpToPosition does.
int32_t NextJumpToPosition(TChosenFile_BaseRec& rec);

// ---- Extra stats ---------------------------------------------------------------------------------

inline constexpr std::size_t kFileInfoExtraStatsSize = 40;

// Totals of a set, stored raw after the header of a chosen-texts file.
class TFileInfoExtraStatsRec : public TFixedRecord<kFileInfoExtraStatsSize> {
public:
    int64_t total_bytes() const { return Get<int64_t>(0); }
    void Settotal_bytes(int64_t value) { Set<int64_t>(0, value); }
    int32_t zips_added() const { return Get<int32_t>(8); }
    void Setzips_added(int32_t value) { Set<int32_t>(8, value); }
    // 0 in the oldest files, whose folder names are 8-bit text; at least 2 when written.
    int32_t record_form() const { return Get<int32_t>(12); }
    void Setrecord_form(int32_t value) { Set<int32_t>(12, value); }
};

class TExtraStats {
public:
    TFileInfoExtraStatsRec data;
};

// ---- Lists ---------------------------------------------------------------------------------------

// Owns one file record with its jump-to positions and short name.
class TChosenFileHolder {
public:
    TChosenFileHolder() = default;
    explicit TChosenFileHolder(TChosenFile_BaseRec rec) : data(std::move(rec)) {}
    TChosenFile_BaseRec data;
};

// The sort kinds of a set, in their stored order.
enum TChosenFileSort_type : uint8_t {
    chosen_caminho = 0,          // folder: by folder index, the order in which folders were added
    chosen_nome_arquivo = 1,     // short name, without regard to case
    chosen_tamanho = 2,          // size
    chosen_palavras = 3,         // words
    chosen_tipo_de_arquivo = 4,  // contents kind
    chosen_randomico = 5,        // random order
    chosen_data_textual = 6,     // day-number date
    chosen_whether_unwanted = 7, // wanted state
};

// The holders of a set, sortable by the kinds above.
class TChosenFilesList : public T3SortYieldingList<TChosenFileHolder> {
public:
    // Sorts every file's jump-to positions ascending, yielding per file.
    void SortTheJumps();
    // Puts the holders in random order: each position in turn is exchanged with a random position,
    // yielding each time.
    void Shuffle(uint64_t seed);
    // Hands every holder over, in list order, and leaves the list empty.
    std::vector<std::unique_ptr<TChosenFileHolder>> TakeAll();

    // The comparison base of the sort (the raw bytes and the short name of the pivot).
    TChosenFile_BaseRec base;

protected:
    void SetBase(const TChosenFileHolder& p, int32_t SortVar) override;
    int32_t Compare(const TChosenFileHolder& item, int32_t SortVar) override;
};

// Folder names (a file record names its folder by index) and the notes of a set.
class TChosenFoldersList : public TQBStringList<> {};
class TChosenNotesList : public TQBStringList<> {};

// ---- Helpers of the folder walk and the plain list -------------------------------------------

// True when a file's short name matches a mask: one or more patterns separated by ';' (blanks
// around them ignored), '*' any run of characters, '?' one character, letters without regard to
// case. An empty mask matches every name.
bool FileNameMatchesMask(UnicodeStringView name, UnicodeStringView mask);

// A date given as text: "yyyy", "yyyy-mm", "yyyy-mm-dd", optionally followed by " hh:nn" or
// " hh:nn:ss" ('/' or '.' may stand for '-'). Sets julian to its day number; false when the text
// is not such a date. JulianToStringRemovingConst (platform/dates.h) writes dates in this form.
bool JulianFromDateText(UnicodeStringView text, double& julian);

// The text without the characters up to U+0020 at both ends.
UnicodeString TrimmedText(UnicodeStringView text);
// The lines of a text split at CR LF, LF or CR; a line break at the very end gives no empty line.
std::vector<UnicodeString> SplitTextLines(UnicodeStringView text);

} // namespace phrasel
