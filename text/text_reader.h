#pragma once
// Reading a chosen text into scan buffers. TBufferProcessor takes one chosen-text record, finds the
// text (a file, or an entry of a zip archive), reads it in chunks of at most 2 MB (or one window
// around a byte position), decodes each chunk into a UTF-16 buffer whatever the file's encoding,
// keeps the byte position in the file of every buffer character (TChunkOffsets), computes the kind
// array, runs the pre-processing pipeline and hands the chunk to the tool through its virtual
// operations. A tool's processor derives from it.
//
// Chunks are cut on the file's bytes: each chunk but the last ends after its last character below
// U+0020 (a line break), so that no chunk splits a multi-byte sequence or a surrogate pair, and
// the next chunk starts at the byte after it. A chunk without any such character ends after its
// last space near its end, so that no word is cut; without one it is kept whole (cut back only to
// the start of an unfinished character) and reading goes on; when that cut falls inside a word,
// the next chunk says so (ChunkStartsInsideWord), so that the rest of the word is not taken for a
// new word. The last chunk
// takes the rest of the text and is followed by one space.
//
// Every position that leaves this layer is a byte offset in the source file: ByteOffsetOf(index)
// for a buffer index, and the chunk offsets handed to the markup steps.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/text_settings_rec.h"
#include "platform/types.h"
#include "platform/zipfile.h"
#include "text/chosen_text_records.h"
#include "text/chunk_offsets.h"
#include "text/pipeline_markup.h"
#include "text/preparsed_cache.h"
#include "text/preprocessing.h"

namespace phrasel {

inline constexpr uint32_t kChunkSize = 0x200000; // 2 MB
// The chunk size in force: kChunkSize, unless a test set a smaller one (0 restores kChunkSize),
// so that texts of a few hundred bytes show what several chunks do.
uint32_t ChunkSize();

// Readers keep the buffers of the texts they let go for the texts after them, as many sets as texts
// are read at once; this gives them all back (the run calls it when its texts are read, before its
// derived lists are made).
void ReleaseSpareReadingBuffers();
// The bytes of the spare buffers that may be resident (the pages the texts read with them wrote,
// less those given back).
size_t SpareReadingBytesResident();
void SetChunkSizeForTests(uint32_t bytes);
// The size of the largest text a run may still read (the largest collected size from the text
// it waits for on), so that a spare buffer taken for a text holds no more pages than that text
// needs once no longer text is left (the end of a many-thread run, whose threads grew their sets
// on long texts, holds every line beside them); negative when not known (outside a run).
void SetLargestTextStillToRead(int64_t bytes);
// Texts of 2 GiB or more are not read (positions in results are 32-bit).
inline constexpr int64_t kLargestTextSize = INT32_MAX;
// An enciphered text: a UTF-16 byte-order mark, then this many bytes of mark.
inline constexpr uint32_t kEncryptionMarkSize = 102;
inline constexpr char16_t kEncryptedExtension[] = u".QBencrypted";
inline constexpr uint32_t kDefaultSpareBufferSize = 10000;
// A window starts at a multiple of this many bytes.
inline constexpr uint32_t kWindowAlignment = 256;
// The bytes at a text's start that decide its encoding, in whole-text and window reading alike.
inline constexpr uint32_t kEncodingProbeSize = 0x10000;
// The word-list tool's main list type, whose tag-keeping step runs in another place.
inline constexpr TListType kWordListListType = 0;

// Bits of the settings' convert-text-file options (GetConvertTextFileOptions).
inline constexpr uint8_t kConvertTextAlways = 0x04;
inline constexpr uint8_t kConvertTextAfterAsking = 0x08;
inline constexpr uint8_t kConvertTextOffered = 0x10;

// Told whether the text being read counts as UTF-16 (after each chunk's encoding decisions).
using TOnUnicodeChangeEvent = std::function<void(bool IsUnicode)>;
// Told what reading found out about a text, when the processor goes.
using TUpdateAllFileHandledInfoEvent = std::function<void(const TFileHandledRec& info, bool first_file)>;

// Deciphering enciphered texts is not part of this program: a text with the mark of an enciphered
// text fails with a message naming it, unless a hook is installed. The hook gets the mark (the 51
// UTF-16 characters after the byte-order mark, up to the first U+FFFF) and bytes of the text read
// from file_offset on, and must turn them in place into UTF-16 little-endian text.
using TDecipherHook =
    std::function<bool(UnicodeStringView mark, char* bytes, size_t count, int64_t file_offset)>;
void SetDecipherHook(TDecipherHook hook);

// Converts a text file on disk to UTF-16 little-endian with a byte-order mark: UTF-8 (with or
// without its signature) is decoded as UTF-8, other 8-bit text in codepage. The file's bytes are
// first kept in a backup beside it (the name with its extension replaced by ".original", which
// must not exist yet), then the new text is written to a temporary file that replaces the text
// only when every write succeeded. False with *error naming the file on any failure, leaving
// the text as it was.
bool ConvertATextFileAnsiToUTF16(UnicodeStringView file_name, uint16_t codepage,
                                 UnicodeString* error = nullptr);
// The backup name that conversion uses.
UnicodeString OriginalBackupName(UnicodeStringView file_name);

class TBufferProcessor;

// What a reader knows of one of its buffers, kept with it among the spares between texts: the bytes
// from its start that texts wrote (resident, as long as the buffer is kept), and how many texts in
// a row have needed much less of it than that.
struct TReadingBufferNote {
    size_t resident = 0;
    uint32_t short_texts = 0;
    // The bytes from its start after which the buffer was cut back: its pages there come back
    // one small page at a time, not as whole large pages.
    size_t small_pages_from = SIZE_MAX;
};

// Loads the bytes of one chunk or one window of a text, from its file or its zip entry, by the
// chunk rules: a chunk starts where the previous one ended and takes at most 2 MB, the last one
// the rest; a window starts at the requested byte rounded down to 256 and takes at most
// SpareBufferSize - 2 bytes. A zip entry is read as a stream by the same rules, so memory stays
// flat whatever its size.
class TMyMemoryStream {
public:
    TMyMemoryStream(TBufferProcessor& ABufferProcessor, bool whole_lot, uint32_t* APointerToStartReadingFrom,
                    uint32_t ASpareBufferSize);
    ~TMyMemoryStream();
    TMyMemoryStream(const TMyMemoryStream&) = delete;
    TMyMemoryStream& operator=(const TMyMemoryStream&) = delete;

    // The size of the text (file length, or the zip entry's uncompressed size); -1 when it can't
    // be found, with *error saying why.
    int64_t MeasureFile(const TChosenFileDetailsFullRec& d, UnicodeString* error);
    // Loads chunk chunknum starting at byte GetChunkFrom (window reading: around the start
    // position). Answers the bytes loaded, 0 when nothing is left, -1 on failure with *error; a
    // text that has fewer bytes than it had when it was measured changed while it was read, and
    // is a failure too.
    int64_t LoadFromAFile(int32_t chunknum, const TChosenFileDetailsFullRec& d, int64_t GetChunkFrom,
                          UnicodeString* error);
    // The memory for chunks or windows of up to wanted bytes: a spare one that fits (the reader
    // of a text takes one; one that only measures the text needs none).
    void TakeSpareMemory(size_t wanted);
    // The first bytes of the text (at most kEncodingProbeSize), for window reading.
    bool LoadProbe(const TChosenFileDetailsFullRec& d, std::string& probe, UnicodeString* error);

    // The loaded bytes: LoadedSize() of them from LoadedBytes(). A chunk of a whole plain text
    // lies at the top of the processor's kind array (TBufferProcessor::RoomForBytesInKinds), a
    // window or a zip entry's bytes in the stream's own memory.
    char* LoadedBytes() { return fInKinds ? fInKinds : fMemory.data() + fLead; }
    size_t LoadedSize() const { return fInKinds ? fInKindsSize : fMemory.size() - fLead; }
    // Reads the current chunk's bytes again to where they were loaded (the decoder's kinds wrote
    // over them); False, with *error, when the text no longer gives them.
    bool LoadAgain(UnicodeString* error);
    bool BytesInKinds() const { return fInKinds != nullptr; }

    // Byte position in the text where the current chunk or window starts.
    int64_t fGetChunkFrom = 0;
    // Bytes loaded for the current chunk, and the bytes it asked for (the text's size as measured
    // says how many there are).
    int64_t fReadThisChunk = 0;
    int64_t fAskedThisChunk = 0;
    int64_t fcomplete_file_size = 0;
    bool the_lot = true;
    uint32_t fSpareBufferSize = kDefaultSpareBufferSize;

private:
    bool OpenFile(UnicodeString* error);
    // Where the chunk or window starts in the text and how many bytes it takes.
    void ChunkPlace(int64_t GetChunkFrom, int32_t chunknum, int64_t& start, int64_t& n);
    bool OpenZipEntry(const TChosenFileDetailsFullRec& d, TZipFile& zip, TZipEntryReader& entry,
                      UnicodeString* error);
    int64_t LoadFromZipEntry(const TChosenFileDetailsFullRec& d, int64_t GetChunkFrom, int32_t chunknum,
                             UnicodeString* error);
    int64_t LoadFromAStream(TQBFileStream& Stream, int64_t GetChunkFrom, int32_t chunknum);

    // Bytes of an entry passed over at a time on the way to a window.
    static constexpr int64_t kZipSkipPiece = 0x10000;

    TBufferProcessor& BufferProcessor;
    uint32_t* fPointerToStartReadingFrom;
    std::unique_ptr<TQBFileStream> fFile;
    // A zip entry being read, and which of its bytes the memory holds.
    std::unique_ptr<TZipFile> fZip;
    std::unique_ptr<TZipEntryReader> fZipEntry;
    int64_t fMemoryStart = 0;
    size_t fMemoryBytes = 0;
    std::string fMemory;
    // The current chunk's bytes when they lie in the kind array, and their count.
    char* fInKinds = nullptr;
    size_t fInKindsSize = 0;
    // The loaded bytes start this many bytes into the memory.
    size_t fLead = 0;
    TReadingBufferNote fMemoryNote;
};

// The library's settings a reader reads as it is set up (SetupTheBuffer, FreezeLibrarySettings),
// read once for many texts set up one after another on the main thread (a run's jobs). Read under
// a TSettingsSnapshotScope, they stay what the getters give while neither of the library's stores
// has changed since (the files are not looked at again under the scope; a change made by this
// process moves a store's generation).
struct TReaderLibrarySettings {
    UnicodeString end_of_text_header;
    bool tags_exclude_wanted = false;
    bool tags_wanted = false;
    bool tags_translate_wanted = false;
    int32_t ignore_tags_span = 0;
    bool text_selecting_at_all = false;
    std::vector<TTextSelectRec> text_select; // records 1 to kTextSelectRecords, when selecting
    bool middle_chars_in_numbers = false;
    uint8_t convert_options = 0;
    bool may_save_buffer_file = false;

    // Reads them from the library now.
    void Read();
    // Read, and what Read would read now.
    bool Current() const;
    // Not current until read again.
    void Forget() { fLibrary = nullptr; }

private:
    const void* fLibrary = nullptr;
    uint64_t fSettingsGeneration = 0;
    uint64_t fHandOverGeneration = 0;
};

class TBufferProcessor {
public:
    // AWH: the tool document's text settings (locale, code page, the must-use-Unicode flag that
    // this processor sets), not owned; nullptr reads the settings library's. L: the list type of
    // the tool's main list. ATagHandler: the markup steps, not owned; nullptr runs none.
    TBufferProcessor(textsett_rec32* AWH, bool aIsFirstFile, bool AMay_Save_QBbufferfile,
                     bool ARequiringPrecomposedCharacters, TListType L,
                     const TChosenFileDetailsFullRec& Adata_to_process, TPipelineMarkupHandler* ATagHandler,
                     TOnUnicodeChangeEvent AnOnUnicodeChange,
                     TUpdateAllFileHandledInfoEvent aOnUpdateAllFileHandledInfo);
    // Tells the file-handled event what reading found.
    virtual ~TBufferProcessor();
    TBufferProcessor(const TBufferProcessor&) = delete;
    TBufferProcessor& operator=(const TBufferProcessor&) = delete;

    // Measures the text and sets the pipeline's switches from the settings; once per text, right
    // before ReadAndProcess. False when the text is missing, empty or too large (ErrorMessage()
    // says which, but for an empty text). An override calls the base first.
    virtual bool SetupTheBuffer();
    // Reads, prepares and processes the whole text chunk by chunk, or the window at
    // StartReadingFrom when ReadTheWholeFile is False. True when every chunk was processed; an
    // empty text answers True at once and calls no virtual operation. A missing or unreadable
    // text, a failed chunk or a stop answer False, ErrorMessage() naming the file and the
    // problem.
    bool ReadAndProcess(int32_t fnum);
    // Called on the main thread after SetupTheBuffer, before ReadAndProcess runs on a worker thread:
    // the settings that reading asks the settings library for are read now, so that reading does
    // not touch the library. A text whose reading would offer its conversion to UTF-16 then fails
    // with NeedsMainThread() set (the run reads it again on the main thread).
    void FreezeLibrarySettings();
    // The set-up and FreezeLibrarySettings take the library's settings from frozen (not owned;
    // current, TReaderLibrarySettings::Current) instead of reading them again.
    void UseLibrarySettings(const TReaderLibrarySettings* frozen) { fFrozenSettings = frozen; }
    bool NeedsMainThread() const { return fNeedsMainThread; }
    // Set before SetupTheBuffer: the text is measured when it is read (MeasureTheText, on the
    // worker that reads it) rather than by SetupTheBuffer, which then answers True whatever the
    // text holds.
    void MeasureWhenRead() { fMeasureWhenRead = true; }
    // Measures the text unless SetupTheBuffer did: False (as SetupTheBuffer would have answered)
    // when it is missing, empty or too large.
    bool MeasureTheText();

    // Marks lower-case words as spaces in the kind array (the word-list tool).
    void CutLowerCaseWords();
    void CutUpperCaseWords() {}
    // Upper-cases the chunk's text under the text's locale.
    void Capitalise();

    // ---- The current chunk ----
    char16_t* Buffer() { return fChunk.text.data(); }
    const char16_t* Buffer() const { return fChunk.text.data(); }
    // The first character of the text proper (byte-order and encryption marks are never part of
    // the buffer, so it is the buffer start).
    const char16_t* StartOfText() const { return fChunk.text.data(); }
    int32_t ValidBufferCharacters() const { return fChunk.Characters(); }
    uint16_t* Wchar_Kinds() { return fChunk.kinds.data(); }
    uint16_t* WChar_Kinds_Start() { return fChunk.kinds.data(); }
    // The kind array's last entry.
    uint16_t* WChar_Kinds_End() { return fChunk.kinds.empty() ? nullptr : &fChunk.kinds.back(); }
    const TPreparedChunk& Chunk() const { return fChunk; }
    const TChunkOffsets& ChunkOffsets() const {
        assert(!fOffsetsDeferred);
        return fChunk.offsets;
    }
    // The byte of the file where the chunk starts, and the byte where character index starts.
    int64_t ChunkBytePosition() const { return fChunk.offsets.ChunkStart(); }
    int64_t ByteOffsetOf(int32_t index) const {
        assert(!fOffsetsDeferred);
        return fChunk.offsets.ByteOffset(index);
    }
    // The first character at or after a byte of the file (Characters() when none).
    int32_t CharacterAtBytePosition(int64_t byte) const {
        assert(!fOffsetsDeferred);
        return fChunk.offsets.CharacterAt(byte);
    }
    TBufferDetailsRec BufferDetails() const { return fChunk.Details(); }
    const TSectionStartsList& SectionStarts() const { return fChunk.section_starts; }
    const TTagsFoundArray& ArrayOfTextMarkersFound() const { return fChunk.markers_found; }
    // The chunk came from the pre-parsed file.
    bool ChunkFromCache() const { return has_QBBufferFile; }
    // The chunk was cut from the text inside a word: its first characters continue the last word
    // of the chunk before it, so no word starts there (the search and the word counts follow).
    bool ChunkStartsInsideWord() const { return fChunkStartsInsideWord; }
    // Where the chunk's search must begin (a character index): the jump-to position of the chosen
    // text when it lies in this chunk, else 0.
    int32_t SearchStartInChunk() const { return fSearchStart; }

    // ---- The text ----
    const UnicodeString& FullFilename() const { return fFullFilename; }
    TChosenFileDetailsFullRec& OneDataToProcess() { return fone_data_to_process; }
    const TFileHandledRec& FileHandledInfo() const { return fFileHandledInfo; }
    int64_t TextSize() const { return fFileSize; }
    int32_t ChunksToDo() const { return fChunksToDo; }
    // The most bytes a chunk takes: kChunkSize unless the tool asked for smaller chunks (set before
    // SetupTheBuffer), and never more than ChunkSize().
    void SetChunkSize(uint32_t bytes) { fChunkSize = bytes; }
    uint32_t ChunkBytes() const { return std::min(fChunkSize, ChunkSize()); }
    TTextEncoding TextEncoding() const { return fEncoding; }
    // The text counts as UTF-16 for the tool's lists (a UTF-16 or HTML text, one converted from
    // UTF-8, or any text once the run's must-use-Unicode flag is set).
    bool UseUnicode() const { return fUseUnicode; }
    int32_t HeaderLengthInChars() const { return fHeaderLengthInChars; }
    // What went wrong, naming the file; empty when nothing did.
    const UnicodeString& ErrorMessage() const { return fError; }
    // The last failure was the text's own: it is missing, can't be opened or read, is too large
    // or enciphered. Such a text can be skipped; any other failure (out of memory, the tool's
    // work) is not.
    bool TextUnreadable() const { return fTextUnreadable; }

    bool ReadTheWholeFile() const { return fReadTheWholeFile; }
    void SetReadTheWholeFile(bool v) { fReadTheWholeFile = v; }
    bool Marking_Text_Elements() const { return fMarking_Text_Elements; }
    int32_t TagClearingMax() const { return ftag_clearing_max; }
    TPipelineMarkupHandler* TagHandler() const { return fTagHandler; }
    TListType ThisList() const { return fThis_List; }
    const TOnUnicodeChangeEvent& OnUnicodeChange() const { return fOnUnicodeChange; }
    void SetOnUnicodeChange(TOnUnicodeChangeEvent e) { fOnUnicodeChange = std::move(e); }

    // ---- Public fields ----
    // 2 after a UTF-16 byte-order mark, else 0.
    uint32_t FileSignatureBytes = 0;
    uint32_t SpareBufferSize = kDefaultSpareBufferSize;
    // Window reading: the byte to read around; rounded down to a multiple of 256 when read.
    uint32_t StartReadingFrom = 0;
    int64_t KnownBytePosition = 0;
    uint8_t WordListTagTreatment = 0;
    // Set when a UTF-8-signed text's conversion to UTF-16 on disk is asked for (the user's
    // option): reading fails, and the caller converts the file (ConvertATextFileAnsiToUTF16) and
    // reads it again.
    bool PleaseConvertTheFileToUnicode = false;
    UnicodeString bufferFilename;
    int64_t CurrentStreamSize = 0;

    // Pipeline switches, set by SetupTheBuffer (and a tool's override).
    bool Cutting_Header = false;
    UnicodeString End_Of_Header;
    bool Removing_unwanted_TagFile_Tags = false;
    bool Retaining_TagFileTags = false;
    bool Retaining_Section_Starts = false;
    bool Translating_Tags = false;
    bool Removing_IgnoreTags = false;
    bool Marking_IgnoreTags = false;
    bool Removing_Punctuation = false;
    UnicodeString wide_allowables;

protected:
    // ---- The virtual operations ----
    // Reads / writes one prepared chunk record of the pre-parsed file.
    virtual bool ReadBufferFromCache(TQBStream& Stream, int32_t chunknum, int32_t chunksToDo);
    virtual bool WriteBufferToCache(TQBStream& Stream, int32_t chunknum, int32_t chunksToDo);
    // The tool's last pre-processing step; False leaves the chunk unprocessed and unsaved.
    virtual bool ExtraPreProcessing();
    // After every chunk index (1-based), also after a failed or skipped chunk.
    virtual void HandleTextStatsAtEndOfBuffer(int32_t this_chunk, int32_t TotalChunksOfFile);
    // The tool's work on the prepared chunk; False stops the reading of this text.
    virtual bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo);
    // A hash of the settings the tool's own step depends on (0 when none), so that a pre-parsed
    // chunk is not used after they change.
    virtual uint64_t ExtraPreProcessingFingerprint() const { return 0; }
    // Asked when a chunk is decoded, before the pipeline runs: whether the tool needs the
    // sentence ends that punctuation gives (the text-marker step's walk). Only a tool that will
    // count nothing but the chunk's words answers False, and only when
    // PipelineMayLeaveOutSentenceEnds() holds.
    virtual bool ChunkNeedsSentenceEnds(bool /*last_chunk*/) { return true; }
    // Asked before a chunk is decoded: whether its kinds may wait until the chunk is known to need
    // them (KindsLeftOut). A tool answers True where it expects to count only the chunk's words
    // (CountWordsOfChunkFromText, from ChunkNeedsSentenceEnds); the kinds are otherwise made for
    // the whole chunk before its pipeline runs, as when each block is classified as decoded.
    virtual bool ChunkKindsMayWait() { return false; }
    // The patterns a chunk whose kinds wait is checked for as it is decoded, while its words are
    // counted (TPlainWordsAhead::LookForPatterns); none by default.
    virtual const std::vector<TSearchPattern>* PatternsToLookForAhead() { return nullptr; }
    // The text's encoding, found from its first bytes, already says that it is read as UTF-16
    // (a UTF-16 text, a UTF-8 text with its mark, Unicode asked for, HTML): told before the first
    // chunk is decoded, so that whoever reads texts ahead for 8-bit lines learns it early. The
    // Unicode change itself (OnUnicodeChange) comes once the chunk is decoded, as before.
    virtual void UnicodeForeseen() {}
    // The current chunk's words were counted as it was decoded, and none of those patterns may
    // match in it (literals side by side).
    bool PatternsMissingAhead() const { return fWordsAheadCount >= 0 && fWordsAhead.PatternsMissing(); }
    // The words of the current chunk, counted from its text (WordsOfPlainText) as
    // WordsOfBufferWithoutHits counts them after the pipeline, which was then left out; -1 when
    // the chunk went through the pipeline. This is done for a chunk whose kinds waited and that
    // was prepared without its sentence ends, when no step but the allowed characters can change
    // a kind in it: the tool's text markers are tags in angle brackets and the chunk holds no
    // "<", it holds no ignore-tag start delimiter, and no other markup step, header cut, text
    // selection, select-within step or punctuation filter is in force. Its kinds are then set
    // only where the count needed them, and at its first and last character.
    int32_t ChunkWordsFromText() const { return fChunkWordsFromText; }
    // The current chunk's kinds waited, and were then made for the whole chunk.
    bool KindsMadeLate() const { return fKindsMadeLate; }
    // The pipeline's steps after the text markers give every character but the sentence-ending
    // ones the kinds they would give with the sentence ends found, and the chunk is not kept
    // in the pre-parsed file: no step that reads marker kinds runs (tag-file tags, translation
    // tags, blanked ignore tags), no allowed character or ignore-tag delimiter may end a sentence.
    bool PipelineMayLeaveOutSentenceEnds() const;
    // The current chunk was prepared without its sentence ends.
    bool SentenceEndsLeftOut() const { return !fSentenceEndsWanted; }

    // Chunks passed without their units. A tool may prepare a chunk that is not its text's last
    // without its sentence ends when it needs the units of that chunk only should a later chunk
    // have a hit: it marks the chunk (LeaveOutUnitsOfChunk, the first such chunk's place is kept),
    // and when a later chunk needs them after all (ReadAgainFromUnitsLeftOut, asked while that
    // chunk is prepared) that chunk is left unprocessed and the text is read again from the first
    // marked chunk, every chunk then with all its steps (ReadingAgain holds until the reading is
    // back at the chunk that asked). Only a plain file (no zip entry) is read again.
    bool MayReadChunksAgain() const;
    void LeaveOutUnitsOfChunk();
    bool ChunkUnitsLeftOut() const { return fUnitsLeftOutFrom.chunk >= 0; }
    void ReadAgainFromUnitsLeftOut() { fReadAgainAsked = true; }
    bool ReadingAgain() const { return fChunkNumber < fReadAgainUntil; }
    // The number of the chunk being prepared (0 for the first).
    int32_t ChunkNumber() const { return fChunkNumber; }
    // Whether the decoded chunk holds c, looked for in the whole chunk. A character found missing
    // (other than a space, which cutting the header writes) is not looked for again by the
    // ignore-tag step, for no step before it writes one.
    bool DecodedChunkHolds(char16_t c);

    // ---- Steps ----
    bool AnalyseFile();
    bool ProcessOneChunk(int32_t chunknum, int32_t fnum);
    bool PrepareBuffer(int64_t bytes_read, int32_t chunknum, int32_t chunksToDo);
    bool DoAllPreProcessing(int64_t bytes_read, int32_t chunknum, int32_t chunksToDo);
    void MeetsTextSelectionCriteria();
    bool CutTextHeader();
    // The allowed characters inside words and numbers, and then (Removing_Punctuation) the
    // punctuation inside words, together in one pass over the chunk.
    void HandleAllowables();
    bool MiddleCharsInNumbers() const;
    // The count of ChunkWordsFromText, or -1 where it does not apply.
    int32_t CountWordsOfChunkFromText();
    // The settings and steps in force let CountWordsOfChunkFromText count the current chunk (but
    // for what the chunk holds and whether it needs its sentence ends).
    bool ChunkMayBeCountedFromText() const;
    // A chunk whose kinds wait is counted as it is decoded (TPlainWordsAhead), so that the count,
    // and the scans for the markup starts that would rule it out, read each stretch of the text
    // while the decoder has it in the cache; CountWordsOfChunkFromText then takes that count.
    void BeginWordsAhead();
    void FinishWordsAhead();
    bool SaveBufferCache(UnicodeStringView name, int32_t chunknum, int32_t chunksToDo);
    bool ReadChunkFromCache(UnicodeStringView name, int32_t chunknum, int32_t chunksToDo);
    // The hash of every setting that shapes a prepared chunk.
    uint64_t PreparedSettingsHash() const;

    textsett_rec32* WH;
    textsett_rec32 fTextSettings; // the settings in force for this text
    TChosenFileDetailsFullRec fone_data_to_process;
    TPipelineMarkupHandler* fTagHandler;
    TListType fThis_List;
    UnicodeString fFullFilename;
    TOnUnicodeChangeEvent fOnUnicodeChange;
    TUpdateAllFileHandledInfoEvent fOnUpdateAllFileHandledInfo;
    TFileHandledRec fFileHandledInfo;
    TPreparedChunk fChunk;
    TTextSelectionCriteria fSelectionCriteria;

    bool IsFirstFile;
    bool fCheckingBetween = false;
    bool fHandlingOnlyPartsOfTexts = false;
    bool fMarking_Text_Elements = false;
    bool file_analysed = false;
    bool fReadTheWholeFile = true;
    bool has_QBBufferFile = false;
    bool May_Save_QBbufferfile = false;
    bool RequiringPrecomposedCharacters;
    uint32_t fTextSignature = 0;
    int32_t fChunksToDo = 0;
    uint32_t fChunkSize = kChunkSize;
    int32_t fHeaderLengthInChars = 0;
    int32_t ftag_clearing_max = 0;

private:
    friend class TMyMemoryStream;

    void ResetTextState();
    void Fail(UnicodeString message);
    void FailUnreadable(UnicodeString message);
    bool DetectTextEncoding(std::string_view probe);
    bool IsEncryptedText() const;
    bool Decipher(char* bytes, size_t count, int64_t file_offset);
    size_t ChunkCut(const char* bytes, size_t begin, size_t count) const;
    void TrimWindow(const char* bytes, size_t& begin, size_t& end) const;
    // Decodes a chunk's bytes into its text and offset map; when classify, each block's NULs
    // become spaces and its kinds are computed while the block is in the cache.
    bool DecodeBytes(const char* bytes, size_t count, int64_t file_offset, bool classify);
    bool ClassifyCharacters(size_t from, size_t to);
    // A chunk of a whole plain text is loaded into the top of the kind array, whose pages the
    // chunk's kinds then write from the bottom: the kinds of a block reach no byte a later block
    // decodes (a block's kinds take two bytes a character, and the bytes lie in the top half), so
    // a reading set holds no memory of the file's bytes beside its text and kinds. The decoder's
    // fall-back from UTF-8 to 8-bit text, which starts from the chunk's first byte again, has the
    // bytes read again when the kinds reached them (KindsReachedBytes).
    bool BytesLieInKinds() const;
    // Room for bytes at the top of the kind array, starting at the offset in a 64-byte line of the
    // chunk's first byte in the file (file_start).
    char* RoomForBytesInKinds(size_t bytes, int64_t file_start);
    bool KindsReachedBytes(size_t kinds_written) const;
    // The chunk's bytes, written over by its kinds, could not be read again.
    bool fChunkBytesLost = false;
    // The text is read as UTF-16 whatever its bytes hold (its encoding, its mark, HTML, Unicode
    // asked for); an 8-bit text may also be so for the UTF-8 it decodes (ApplyUnicodeDecisions).
    bool EncodingTakesUnicode() const;
    void ApplyUnicodeDecisions();
    void DecodeHtmlEntitiesInBuffer();
    void SetMustUseUnicode();
    TMarkupChunk MarkupChunk();
    bool UsesPreparsedFile() const;
    void ComputeSearchStart();

    bool fMaySaveAtCreation;
    const TReaderLibrarySettings* fFrozenSettings = nullptr;
    bool fLibraryFrozen = false;
    bool fMeasureWhenRead = false;
    bool fFrozenMiddleCharsInNumbers = false;
    uint8_t fFrozenConvertOptions = 0;
    bool fNeedsMainThread = false;
    int64_t fFileSize = -1;
    bool fFileMissing = false;
    bool fTextUnreadable = false;
    TTextEncoding fEncoding = TTextEncoding::teEightBit;
    // Bytes at the text's start that are not text: a byte-order mark, an encryption mark.
    uint32_t fMarkLength = 0;
    bool fEncrypted = false;
    UnicodeString fEncryptionMark;
    bool fUseUnicode = false;
    // The chunk being prepared decoded non-ASCII UTF-8.
    bool fChunkFromUTF8 = false;
    int64_t fLast_chunk_ended_at = 0;
    int32_t fChunkNumber = 0;
    int32_t fSearchStart = 0;
    bool fChunkStartsInsideWord = false;
    bool fLastChunkEndedInWord = false;
    bool fSentenceEndsWanted = true;
    // The current chunk was decoded without its kinds (ChunkKindsMayWait).
    bool fKindsLeftOut = false;
    int32_t fChunkWordsFromText = -1;
    bool fKindsMadeLate = false;
    // The UTF-8 blocks of a chunk whose kinds wait, kept so that its offset map is built only
    // when the chunk is searched (MakeDeferredOffsets): a passed chunk's map is never read. Each
    // block: its first unit, its units and bytes, and the end of its spans in fDeferredSpans.
    struct TDeferredBlock {
        uint32_t before = 0;
        uint32_t units = 0;
        uint32_t bytes = 0;
        uint32_t spans_end = 0;
    };
    std::vector<TDeferredBlock> fDeferredBlocks;
    std::vector<uint32_t> fDeferredSpans;
    std::vector<uint32_t> fDeferredScratch;
    bool fOffsetsDeferred = false;
    bool fDeferredTrailingSpace = false;
    void MakeDeferredOffsets();
    // The words of the current chunk counted as it was decoded (-1: none), and the count.
    int32_t fWordsAheadCount = -1;
    TPlainWordsAhead fWordsAhead;
    // Where a chunk starts reading: its number, its first byte and whether the chunk before it
    // ended inside a word. The current chunk's, and the first chunk's whose units were left out
    // (chunk -1: none).
    struct TChunkStart {
        int32_t chunk = -1;
        int64_t from = 0;
        bool after_word = false;
    };
    // Characters the decoded chunk was found not to hold (DecodedChunkHolds).
    std::array<char16_t, 4> fMissingFromChunk{};
    size_t fMissingCount = 0;
    bool ChunkFoundWithout(char16_t c) const;
    TChunkStart fCurrentStart;
    TChunkStart fUnitsLeftOutFrom;
    bool fReadAgainAsked = false;
    // Chunks below this number are being read again.
    int32_t fReadAgainUntil = -1;
    bool fStampKnown = false;
    TPreparsedStamp fStamp;
    UnicodeString fError;
    std::unique_ptr<TMyMemoryStream> fStream;
    TReadingBufferNote fTextNote;
    TReadingBufferNote fKindsNote;
    // Scratch space of the entity decoder.
    UnicodeString fEntityScratch;
    std::vector<uint32_t> fIndexScratch;
    std::vector<int32_t> fPositionScratch;
};

} // namespace phrasel
