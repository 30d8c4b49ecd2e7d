#pragma once
// The corpus index files: the ".tokens" file (every running word in text order), the ".types" file
// (every distinct word with its counts), their common 61-byte header and the 3352-byte settings
// block, with the streams that read and write them (TIndexFileStream, TTokenFileStream,
// TTypeFileStream). The byte form is in docs/formats.md ("Corpus index files").
//
// Invariants:
// 1. Every read is clamped to the N of the header: a record index outside 0 .. N-1 is never read,
//    so the settings block behind the records is never taken for a token, and a header whose N
//    does not fit in the file is refused (ReadNEntries answers -1).
// 2. The token stream keeps the records it has not yet written in memory (a write per token would
//    cost a system call each); every read and every header write sees them, so the stream reads as
//    if each record had been written at once.
// 3. A type record read must carry the number of the offset-table entry that led to it.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "documents/tool_document.h"
#include "framework/headings.h"
#include "platform/check_signature.h"
#include "platform/fixed_record.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

inline constexpr int64_t kIndexHeaderSize = 61;
inline constexpr int64_t kTokenRecSize = 16;
inline constexpr int64_t kTypeRecFixedSize = 24;
inline constexpr int32_t kTokenRecBlock = 102;
// Bits 0-27 of a token's word_type_number are its type; bits 28-31 its text markers.
inline constexpr uint32_t kTypeNumberMask = 0x0FFFFFFF;
inline constexpr uint32_t kPunctEndBit = 0x10000000;
inline constexpr uint32_t kSentEndBit = 0x20000000;
inline constexpr uint32_t kParaHeadEndBit = 0x40000000;
inline constexpr uint32_t kTextEndBit = 0x80000000;
// A word of a type record is at most this many characters (longer is a corrupt file).
inline constexpr int32_t kIndexMaxWordChars = 4096;

inline uint32_t TypeRecWithoutTextMarker(uint32_t t) {
    return t & kTypeNumberMask;
}
inline bool TypeRecIsUnmarked(uint32_t t) {
    return t <= kTypeNumberMask;
}
inline bool TypeRecIsTextEnd(uint32_t t) {
    return (t & kTextEndBit) != 0;
}
inline bool TypeRecIsSentEnd(uint32_t t) {
    return (t & kSentEndBit) != 0;
}
inline bool TypeRecIsParaHeadEnd(uint32_t t) {
    return (t & kParaHeadEndBit) != 0;
}
inline bool TypeRecIsPunctEnd(uint32_t t) {
    return (t & kPunctEndBit) != 0;
}

// One token of ".tokens"; record i lies at 61 + 16 * i.
struct TTokensFileRec {
    uint32_t word_type_number = 0xFFFFFFFF;
    int32_t next_known_token = -1;
    int32_t file_number = -1;
    int32_t file_byte_position = -1;
    bool operator==(const TTokensFileRec&) const = default;
};
using TTokensFileRecArray = std::array<TTokensFileRec, kTokenRecBlock>;

// A place of a word: its text (counted from 0, the index of its statistics entry) and its byte
// position there; the pair an inter-tool request carries (shell/request_file.h, which lies above
// this library, turns a list of them into its own).
struct TIndexJumpTo {
    int32_t file_number = 0;
    uint32_t byte_position = 0;
    bool operator==(const TIndexJumpTo&) const = default;
};
using TIndexJumpToList = std::vector<TIndexJumpTo>;

// One type: the 24 bytes of the type file and the word.
struct TIndexTypeRec {
    int32_t first_token_place = -1;
    int32_t last_token_place = -1;
    uint32_t word_type_num = 0xFFFFFFFF;
    int32_t last_running_word_count = -1;
    int32_t n_texts = -1;
    int32_t freq = -1;
    UnicodeString w;
    bool operator==(const TIndexTypeRec&) const = default;
};

// The settings block behind the token records: the index settings record as it lies in the file
// but for its first field, which holds the running-word base B in memory and -(B + 1) in the file.
inline constexpr std::size_t kIndexSettingsSize = wordlist_index_settings_rec::kSize;
// The 24 bytes of word-list settings at tail offset 4.
inline constexpr std::size_t kIndexWordlistSettingsOffset = wordlist_index_settings_rec::kTailOffset + 4;
inline constexpr std::size_t kIndexWordlistSettingsSize = 24;
// The block as written (head -(B + 1), the mutual-information version byte 7).
std::string IndexSettingsBlockBytes(const wordlist_index_settings_rec& settings);
// Takes a block as read. False (settings unchanged, *error saying why) for a short block or one of
// the oldest form (head >= 0), whose text settings are of a size this reader does not know.
bool IndexSettingsFromBlock(std::string_view bytes, wordlist_index_settings_rec& settings,
                            UnicodeString* error);

// An index file opened for reading, read as it is at each read: every read goes to the file (no
// bytes are kept from one read to the next) and its size is the file's size at the time, so a
// file cut short or changed after it was opened is never answered from what it held before; a
// read past its new end fails naming the file. Opening throws EStreamError naming the file.
class TIndexReadStream : public TQBFileStream {
public:
    explicit TIndexReadStream(UnicodeStringView file_name) : TQBFileStream(file_name, TQBFileMode::fmOpenRead) {}

    size_t Read(void* buffer, size_t count) override;
    // Refused (EStreamError): the file is open for reading only.
    size_t Write(const void* buffer, size_t count) override;
    int64_t Position() const override { return fPosition; }
    int64_t Size() const override;

protected:
    void SetPosition(int64_t position) override { fPosition = position; }

private:
    int64_t fPosition = 0;
};

// The header and the string form shared by both files. The stream is owned.
class TIndexFileStream {
public:
    TIndexFileStream(std::unique_ptr<TQBStream> stream, TToolType tool);
    virtual ~TIndexFileStream() = default;

    TQBStream& Stream() { return *fStream; }
    // Words are written as UTF-16 (true) or 8-bit (false) zero-terminated runs.
    void SetUnicode(bool value) { fUse_Unicode = value; }
    bool UsesUnicode() const { return fUse_Unicode; }
    // The code page of 8-bit words (1252 unless set).
    void SetCodePage(uint16_t codepage) { fCodePage = codepage; }

    // The first four bytes are this tool's signature number and the signature text names list
    // type 23. list := the type the text names. False on any read problem.
    bool CheckSignature();
    // The Int32 at offset 12 of the last header read.
    int32_t CheckSaveWidth() const { return check.cell_width(); }
    // N, or -1 when the signature fails, the count can't be read, or N records can't fit in the
    // file.
    virtual int32_t ReadNEntries();
    // Writes the header and count at 0. False on a failed write.
    bool WriteNEntries(int32_t total_entries_now);

    // A word in the stream's form, and back (8-bit words in the code page); reading stops at the
    // terminator, and a word with none before the end of the data or longer than
    // kIndexMaxWordChars is an EStreamError.
    void WriteWord(UnicodeStringView w);
    UnicodeString ReadWord();

    TListType list = kNoListType;
    TCheckSignature check;

protected:
    // Bytes each of N's records takes at least (to check that N fits).
    virtual int64_t MinBytesPerEntry() const = 0;

    std::unique_ptr<TQBStream> fStream;
    TToolType fTool;
    bool fUse_Unicode = false;
    uint16_t fCodePage = 1252;
};

class TTokenFileStream : public TIndexFileStream {
public:
    using TIndexFileStream::TIndexFileStream;
    ~TTokenFileStream() override;

    // ReadNEntries, and the stream's count becomes N.
    int32_t ReadNEntries() override;
    // For an index read for analysis: records are read from a read-only mapping of the file, so
    // that following a chain reads memory rather than the file record by record. False (reads
    // stay as they were) when the file can't be mapped.
    bool MapRecords(int fd);
    int32_t TokenEntries() const { return fTokenEntries; }
    void SetTokenEntries(int32_t n);

    // Record index into fTokenFileRec; False outside 0 .. N-1 or on a short read.
    bool ReadTextOrderRec(int32_t index);
    // Record index (from the mapping while the file still holds it, else from the file as it is);
    // EStreamError "Index Seek problem" when it can't be read.
    void ReadTokenRec(int32_t index, TTokensFileRec& rec);
    // The same read from the file as it is (records still in memory first), never from the
    // mapping.
    void ReadTokenRecFromFile(int32_t index, TTokensFileRec& rec);
    uint32_t ReadTokenTypeNumber(int32_t index, TTokensFileRec& rec);
    // Record index from the mapping (MapRecords), without a yield; False when the records are not
    // mapped, index lies outside them or the file no longer holds every mapped record (cut short
    // after the load: reading the mapping there would stop the program). One fstat a call.
    bool ReadMappedTokenRec(int32_t index, TTokensFileRec& rec) const;
    // The type numbers (markers removed) of records from .. from + count - 1 into out (resized to
    // count), and with text_places each record's text place (text from 0, byte) into it (resized
    // likewise); from the mapping when there is one, else read in one piece. False outside the
    // records or on a read problem.
    bool ReadTypeNumbers(int32_t from, int32_t count, std::vector<uint32_t>& out,
                         std::vector<TIndexJumpTo>* text_places = nullptr);
    // The records at the indices given, in their order, into out (resized to match); from the
    // mapping when there is one, the memory of records a little further on asked for ahead (the
    // indices of a type's places are known before their records are read). False when an index
    // lies outside the records or a read fails.
    bool ReadTokenRecsAt(std::span<const int32_t> indices, std::vector<TTokensFileRec>& out);
    // Up to 102 records from index into the block (0xFF bytes first); True only when all came.
    bool ReadSeveralTextOrderRecs(int32_t index, int32_t how_many, TTokensFileRecArray& into);
    // Appends one record (N + 1). Inline: a making run appends every token, and the record is
    // stored where it is built rather than read back from the caller's copy.
    bool WriteAtEnd(const TTokensFileRec& data) {
        if (fTokenEntries == INT32_MAX)
            return false;
        fPending.push_back(data);
        ++fTokenEntries;
        return fPending.size() < kPendingTokenRecs || Flush();
    }
    // Rewrites record old_index's link; nothing outside 0 .. N-1.
    void UpdateNextKnownToken(int32_t old_index, int32_t new_next_known_position);
    // The last record keeps only the text-end marker. False with no record.
    bool MakeLastEntryEOT();
    // Writes what waits in memory and the header with N. False on a failed write.
    bool Saved();
    // Links every record to the next record of its type (next_known_token; -1 for a type's last),
    // in one walk from the end in large blocks; types: above every type number. The chains of a
    // run are made so at its save: linking token by token would read and write a record on the
    // disk for nearly every token. False when the records can't be read or written.
    bool RelinkChains(uint32_t types);
    // Writes what waits in memory.
    bool Flush();

    TTokensFileRec fTokenFileRec;

protected:
    int64_t MinBytesPerEntry() const override { return kTokenRecSize; }

private:
    TTokensFileRec* Pending(int32_t index);
    void WriteRecAt(int32_t index, const TTokensFileRec& rec);

    // Flushed to the file when this many records wait in memory.
    static constexpr std::size_t kPendingTokenRecs = 8192;
    int32_t fTokenEntries = 0;
    // Records fWritten .. fTokenEntries - 1 are still in memory (invariant 2).
    int32_t fWritten = 0;
    std::vector<TTokensFileRec> fPending;
    // The mapping when every mapped record is still in the file (a file cut short after it was
    // mapped must not be read there), else null.
    const char* MappedWhole() const;

    // The records mapped (MapRecords), or null.
    const char* fMap = nullptr;
    std::size_t fMapSize = 0;
};

class TTypeFileStream : public TIndexFileStream {
public:
    // A stream made for a new file gets the standard headings.
    TTypeFileStream(std::unique_ptr<TQBStream> stream, TToolType tool, bool created_new);

    int32_t TypeEntries() const { return fTypeEntries; }
    void SetTypeEntries(int32_t n) { fTypeEntries = n; }
    static int64_t TypeRecPosition(int32_t t) { return kIndexHeaderSize + 4 * static_cast<int64_t>(t); }

    // Type t through the offset table; nothing outside 0 .. N-1, on a short read, or when the
    // record's number is not t. Read N first.
    std::unique_ptr<TIndexTypeRec> ReadTypeRec(int32_t t);
    // Every record in type order (invariant 3), then the headings and notes. False (and *error
    // saying why) on anything missing or corrupt.
    bool ReadAllData(std::vector<TIndexTypeRec>& types, UnicodeString* error = nullptr);
    // Header, offset table, the records (numbers 0 .. N-1 in order) and headings and notes.
    bool WriteAllData(const std::vector<TIndexTypeRec>& types);
    // Headings and notes written again where the headings began; records and offsets untouched.
    bool RewriteHeadingsAndNotes(const TQuillBenchStringlist& notes, const TGridHeaderList& headings);

    TGridHeaderList& GridHeadings() { return *fGridHeadings; }
    TQuillBenchStringlist& Notes() { return fNotes; }
    int64_t GridHeadingsStart() const { return fGridHeadingsStart; }

protected:
    int64_t MinBytesPerEntry() const override { return 4 + kTypeRecFixedSize; }

private:
    std::unique_ptr<TGridHeaderList> fGridHeadings;
    // Type t's record at position (its offset-table entry); null as ReadTypeRec answers.
    std::unique_ptr<TIndexTypeRec> ReadTypeRecAt(int32_t t, int32_t position);

    TQuillBenchStringlist fNotes;
    int64_t fGridHeadingsStart = 0;
    int32_t fTypeEntries = 0;
};

} // namespace phrasel
