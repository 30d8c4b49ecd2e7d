#include "text/text_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/error_report.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "text/html_entities.h"
#include "text/matcher.h"
#include "text/text_markers.h"

namespace phrasel {

namespace {

// The buffers of texts' chunks outlive their processors, so that the next texts reuse their memory
// instead of fresh pages from the system (which a many-thread run pays for in page faults and in
// unmapping). A processor may be made on one thread and let go on another (the run's workers), so
// the spare buffers are shared under a lock: as many are kept as texts are read at once, each only
// while it is not too large; ReleaseSpareReadingBuffers gives them all back after a run, whose
// derived lists and first sort would otherwise be made beside them.
//
// Every buffer is reserved for a whole chunk, but only the pages that texts wrote are resident, and
// they stay so while the buffer is kept. So each buffer's note says how many of its bytes may be
// resident; a text takes the spare that best fits what it may write (the smallest that holds it,
// else the largest). A buffer that has served several short texts in a row, each needing much less
// than it holds, gives the pages beyond back to the system: a run's workers that read short texts
// after long ones then hold a short text's pages, while texts of every length in turn still find
// the spares they fit.
constexpr size_t kLargestSpareBuffer = 16 * 1024 * 1024;
constexpr size_t kMostSpareSets = 64;
// A text needs much less than a buffer holds when the buffer holds at least this many bytes more
// (a long text's text or kinds against a text of a megabyte or less); the buffer is cut back as it
// is taken for the last of this many such texts in a row.
constexpr size_t kSpareBytesCutFrom = size_t{3} << 20;
constexpr uint32_t kShortTextsBeforeCut = 8;
// Once no text still to read needs as much as a buffer holds, by this many bytes or more, the
// buffer is cut back to what the largest of them needs as it is taken (SetLargestTextStillToRead).
constexpr size_t kSpareBytesBeyondLargest = size_t{1} << 20;
// The size of the largest text still to read, negative when not known.
std::atomic<int64_t> gLargestStillToRead{-1};
// Pages inside a large page come in with it.
constexpr uintptr_t kLargePageBytes = uintptr_t{2} << 20;
constexpr uintptr_t kPageBytes = 4096;
// A chunk's bytes lie in memory at the offset in a line of this many bytes that they have in the
// file (TMyMemoryStream::LoadFromAStream).
constexpr size_t kReadAlignment = 64;
// Kinds a classifying step may write past the characters it is given, counted when a chunk's
// bytes lie in its kind array.
constexpr size_t kKindsWrittenAhead = 64;

template <typename TBuffer> struct TSpare {
    TBuffer buffer;
    TReadingBufferNote note;
};

struct TSpareBuffers {
    std::mutex mutex;
    std::vector<TSpare<std::string>> memory;
    std::vector<TSpare<UnicodeString>> text;
    std::vector<TSpare<TKindArray>> kinds;
};

TSpareBuffers& SpareBuffers() {
    // Never destroyed: a processor let go during the program's exit still finds it.
    static TSpareBuffers* const spare = new TSpareBuffers;
    return *spare;
}

template <typename TBuffer> size_t CapacityBytes(const TBuffer& b) {
    return b.capacity() * sizeof(b[0]);
}

// The bytes of b that may be resident once its first bytes were written: its whole large pages
// are advised into large pages (AdviseHugePages), and a byte written in one brings in all of it.
// Past where it was cut back (note.small_pages_from), the rest of the large page the cut split
// comes back one small page at a time; the large pages after it, which the cut freed whole, come
// back whole.
template <typename TBuffer>
size_t ResidentAfterWriting(const TBuffer& b, size_t bytes, const TReadingBufferNote& note) {
    const auto start = reinterpret_cast<uintptr_t>(b.data());
    const uintptr_t first_large = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    uintptr_t end = start + bytes;
    if (end > first_large) {
        const uintptr_t small_from =
            note.small_pages_from < CapacityBytes(b) ? start + note.small_pages_from : UINTPTR_MAX;
        const uintptr_t small_to = small_from == UINTPTR_MAX
                                       ? UINTPTR_MAX
                                       : (small_from + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
        const uintptr_t large_end = (end + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
        const uintptr_t small_end = (end + kPageBytes - 1) & ~(kPageBytes - 1);
        if (end <= small_from)
            end = std::max(small_end, std::min(large_end, small_from));
        else if (end <= small_to)
            end = small_end;
        else
            end = large_end;
    }
    return std::min(CapacityBytes(b), static_cast<size_t>(end - start));
}

// The pages of b from its first keep bytes up to resident go back to the system (read again,
// they are zero); answers the bytes that may still be resident.
template <typename TBuffer> size_t CutBack(TBuffer& b, size_t keep, size_t resident) {
    const auto start = reinterpret_cast<uintptr_t>(b.data());
    const uintptr_t from = (start + keep + kPageBytes - 1) & ~(kPageBytes - 1);
    const uintptr_t to = (start + resident) & ~(kPageBytes - 1);
    if (to <= from || madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0)
        return resident;
    return from - start;
}

// Cuts b back to about keep bytes (above); keep_size as for TakeSpareBuffer.
template <typename TBuffer>
void CutSpareBack(TBuffer& b, TReadingBufferNote& note, size_t keep, bool keep_size) {
    note.short_texts = 0;
    note.resident = CutBack(b, keep, note.resident);
    note.small_pages_from = std::min(note.small_pages_from, note.resident);
    if (keep_size && CapacityBytes(b) > 0)
        b.resize(std::min(b.size(), note.resident / sizeof(b[0])));
}

// Gives into, with its note, the spare that best fits a text that may write wanted bytes of it
// (when into holds less), cut back to about wanted after several short texts (above). keep_size:
// the buffer's bytes are only ever read where they were loaded afresh, so it keeps its size from
// the text before (at most the bytes left resident) and a text's first load does not clear what
// it overwrites anyway. wanted_most: the bytes the largest text still to read may write (SIZE_MAX
// when not known); a spare that holds much more is cut back to that at once, and is taken first
// (the fullest such), so that the spares a run's last texts leave unused do not keep the pages of
// its long ones.
template <typename TBuffer>
void TakeSpareBuffer(TBuffer& into, TReadingBufferNote& note, std::vector<TSpare<TBuffer>>& spares,
                     size_t wanted, bool keep_size = false, size_t wanted_most = SIZE_MAX) {
    const size_t most = std::max(wanted, wanted_most);
    const bool most_known = most < SIZE_MAX - kSpareBytesBeyondLargest;
    {
        TSpareBuffers& pool = SpareBuffers();
        std::lock_guard<std::mutex> lock(pool.mutex);
        size_t best = spares.size();
        size_t to_cut = spares.size();
        for (size_t i = 0; i < spares.size(); ++i) {
            if (most_known && spares[i].note.resident >= most + kSpareBytesBeyondLargest &&
                (to_cut == spares.size() || spares[i].note.resident > spares[to_cut].note.resident))
                to_cut = i;
            const size_t r = spares[i].note.resident;
            if (spares[i].buffer.capacity() <= into.capacity())
                continue;
            if (best == spares.size()) {
                best = i;
                continue;
            }
            const size_t b = spares[best].note.resident;
            // The smallest that holds wanted, else the largest.
            if (r >= wanted ? b < wanted || r < b : b < wanted && r > b)
                best = i;
        }
        if (to_cut < spares.size() && spares[to_cut].buffer.capacity() > into.capacity())
            best = to_cut;
        if (best == spares.size())
            return;
        into.swap(spares[best].buffer);
        note = spares[best].note;
        spares[best] = std::move(spares.back());
        spares.pop_back();
    }
    if (!keep_size)
        into.clear();
    if (most_known && note.resident >= most + kSpareBytesBeyondLargest) {
        CutSpareBack(into, note, most, keep_size);
        return;
    }
    if (note.resident < wanted + kSpareBytesCutFrom) {
        note.short_texts = 0;
        return;
    }
    if (++note.short_texts < kShortTextsBeforeCut)
        return;
    CutSpareBack(into, note, wanted, keep_size);
}

// note.resident: the bytes of from that a text may have written.
template <typename TBuffer>
void GiveSpareBuffer(TBuffer& from, TReadingBufferNote note, std::vector<TSpare<TBuffer>>& spares,
                     bool keep_size = false) {
    if (CapacityBytes(from) > kLargestSpareBuffer || CapacityBytes(from) < 4096)
        return;
    note.resident = ResidentAfterWriting(from, note.resident, note);
    TSpareBuffers& pool = SpareBuffers();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (spares.size() < kMostSpareSets) {
        if (!keep_size)
            from.clear();
        spares.push_back({std::move(from), note});
    }
}

} // namespace

void ReleaseSpareReadingBuffers() {
    TSpareBuffers& pool = SpareBuffers();
    std::vector<TSpare<std::string>> memory;
    std::vector<TSpare<UnicodeString>> text;
    std::vector<TSpare<TKindArray>> kinds;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.memory.swap(memory);
        pool.text.swap(text);
        pool.kinds.swap(kinds);
    }
    // Freed outside the lock.
}

size_t SpareReadingBytesResident() {
    TSpareBuffers& pool = SpareBuffers();
    std::lock_guard<std::mutex> lock(pool.mutex);
    size_t bytes = 0;
    const auto add = [&bytes](const auto& spares) {
        for (const auto& s : spares)
            bytes += s.note.resident;
    };
    add(pool.memory);
    add(pool.text);
    add(pool.kinds);
    return bytes;
}

namespace {

TDecipherHook& DecipherHookSlot() {
    static TDecipherHook hook;
    return hook;
}

void Log(UnicodeStringView text) {
    if (LoggingIsOn())
        AddToLogFile(text);
}

UnicodeString NumberText(int64_t n) {
    return UTF8ToUnicode(std::to_string(n));
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Asks the kernel to back the whole 2 MB pages inside a newly reserved buffer with huge pages
// (before anything is written there): a chunk's arrays are some 10 MB, first touched in 4 KB
// pages once for every set the run's threads hold. Only advice: a kernel without them ignores it.
void AdviseHugePages(const void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (at + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Every NUL of the text becomes a space.
// Bytes decoded at a time: small enough for the cache.
constexpr size_t kDecodeBlockBytes = 32 * 1024;

void ReplaceNulsBySpaces(char16_t* text, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i space = _mm_set1_epi16(0x20);
    for (; i + 8 <= count; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i nul = _mm_cmpeq_epi16(v, zero);
        if (_mm_movemask_epi8(nul) == 0)
            continue;
        v = _mm_or_si128(_mm_andnot_si128(nul, v), _mm_and_si128(nul, space));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i), v);
    }
#endif
    for (; i < count; ++i)
        if (text[i] == 0)
            text[i] = u' ';
}

// The characters "<html>" in either case.
template <typename TChar> bool BeginsWithHtmlTag(const TChar* p, size_t count) {
    static constexpr char16_t kTag[] = u"<html>";
    if (count < 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (AsciiLower(static_cast<char16_t>(p[i])) != kTag[i])
            return false;
    return true;
}

// The bytes of the UTF-8 sequence a lead byte begins.
size_t SequenceLength(uint8_t lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// A text that is neither UTF-8 nor of a single-byte code page: its characters can only be told
// apart by decoding from a known start.
bool IsMultiByteCodePage(uint16_t codepage) {
    return codepage != kCodePageUTF8 && SingleByteTable(codepage) == nullptr;
}

bool IsSymbolicLink(UnicodeStringView name) {
    struct stat st {};
    return ::lstat(PathFromUnicode(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

UnicodeString ExceptionText(const std::exception& e) {
    return UTF8ToUnicode(e.what());
}

// Writes bytes to a new file (never through a link, never over an existing file) and fsyncs it.
bool WriteNewFile(UnicodeStringView name, std::string_view bytes, mode_t mode, UnicodeString* error) {
    const int fd =
        ::open(PathFromUnicode(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (error)
            *error = errno == EEXIST ? Format(_QBBackupExists, {name}) : UTF8ToUnicode(std::strerror(errno));
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    const int saved = errno;
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(PathFromUnicode(name).c_str());
        if (error)
            *error = UTF8ToUnicode(std::strerror(saved ? saved : EIO));
    }
    return ok;
}

// The entry of an archive that a chosen text names: its number when that entry has the wanted
// name (the archive may have been changed since the texts were chosen), else the entry of that
// name; -1 with *error when there is none.
int64_t ZipEntryOfText(TZipFile& zip, const TChosenFileDetailsFullRec& d, UnicodeStringView full_name,
                       UnicodeString* error) {
    const UnicodeString wanted = ZipFileWantedFileNameWithin(full_name);
    const int64_t numbered = static_cast<int64_t>(d.zip_entry()) - 1;
    if (numbered >= 0 && numbered < zip.EntryCount() && zip.EntryName(numbered) == wanted)
        return numbered;
    const int64_t named = zip.FindEntry(wanted);
    if (named < 0 && error)
        *error = Format(_QBZipEntryNotFound, {wanted, zip.FileName()});
    return named;
}

} // namespace

namespace {
uint32_t gChunkSize = kChunkSize;
} // namespace

uint32_t ChunkSize() {
    return gChunkSize;
}

void SetLargestTextStillToRead(int64_t bytes) {
    gLargestStillToRead.store(bytes, std::memory_order_relaxed);
}

void SetChunkSizeForTests(uint32_t bytes) {
    gChunkSize = bytes == 0 || bytes > kChunkSize ? kChunkSize : bytes;
}

void SetDecipherHook(TDecipherHook hook) {
    DecipherHookSlot() = std::move(hook);
}

UnicodeString OriginalBackupName(UnicodeStringView file_name) {
    const size_t slash = file_name.rfind(u'/');
    const size_t dot = file_name.rfind(u'.');
    const size_t base_end =
        dot != UnicodeStringView::npos && (slash == UnicodeStringView::npos || dot > slash + 1)
            ? dot
            : file_name.size();
    return UnicodeString(file_name.substr(0, base_end)) + u".original";
}

bool ConvertATextFileAnsiToUTF16(UnicodeStringView file_name, uint16_t codepage, UnicodeString* error) {
    auto fail = [&](UnicodeStringView why) {
        if (error)
            *error = Format(_QBCantConvertToUTF16, {file_name, why});
        return false;
    };
    try {
        std::string bytes;
        UnicodeString why;
        if (!ReadWholeFile(file_name, bytes, &why, kLargestTextSize))
            return fail(why);
        struct stat st {};
        const mode_t mode = ::stat(PathFromUnicode(file_name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
        const UnicodeString text = DecodeTextFileBytes(bytes, codepage);
        if (!WriteNewFile(OriginalBackupName(file_name), bytes, mode, &why))
            return fail(why);
        if (!WriteFileAtomically(file_name, EncodeUTF16LEWithBOM(text), &why))
            return fail(why);
        return true;
    } catch (const std::exception& e) {
        return fail(ExceptionText(e));
    }
}

// ---- TMyMemoryStream ------------------------------------------------------------------------------

TMyMemoryStream::TMyMemoryStream(TBufferProcessor& ABufferProcessor, bool whole_lot,
                                 uint32_t* APointerToStartReadingFrom, uint32_t ASpareBufferSize)
    : the_lot(whole_lot), fSpareBufferSize(ASpareBufferSize), BufferProcessor(ABufferProcessor),
      fPointerToStartReadingFrom(APointerToStartReadingFrom) {}

TMyMemoryStream::~TMyMemoryStream() {
    // The memory only grows, and is written as it grows (a spare cut back shrinks to what stays).
    fMemoryNote.resident = std::max(fMemoryNote.resident, fMemory.size());
    GiveSpareBuffer(fMemory, fMemoryNote, SpareBuffers().memory, true);
}

void TMyMemoryStream::TakeSpareMemory(size_t wanted) {
    TakeSpareBuffer(fMemory, fMemoryNote, SpareBuffers().memory, wanted, true);
}

int64_t TMyMemoryStream::MeasureFile(const TChosenFileDetailsFullRec& d, UnicodeString* error) {
    const UnicodeString& name = BufferProcessor.fFullFilename;
    if (d.zip_entry() > 0) {
        TZipFile zip;
        UnicodeString why;
        const UnicodeString archive = ZipFileFullFileName(name);
        if (!zip.Open(archive, TZipFile::TOpenMode::zomRead, &why)) {
            if (error)
                *error = Format(_QBCantOpenZipFile, {archive, why});
            return -1;
        }
        const int64_t entry = ZipEntryOfText(zip, d, name, error);
        const int64_t size = entry < 0 ? -1 : zip.EntrySize(entry);
        zip.Discard();
        if (entry >= 0 && size < 0 && error)
            *error = Format(_QBCantReadFile, {name});
        return size;
    }
    const int64_t size = FileSize(name);
    if (size < 0 && error)
        *error = Format(_QBCouldnTFindFileS, {name});
    return size;
}

bool TMyMemoryStream::OpenFile(UnicodeString* error) {
    if (fFile)
        return true;
    try {
        fFile = std::make_unique<TQBFileStream>(BufferProcessor.fFullFilename, TQBFileMode::fmOpenRead);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = Format(_QBCantReadFileBecause, {BufferProcessor.fFullFilename, StreamProblemText(e, BufferProcessor.fFullFilename)});
        return false;
    }
}

int64_t TMyMemoryStream::LoadFromAFile(int32_t chunknum, const TChosenFileDetailsFullRec& d,
                                       int64_t GetChunkFrom, UnicodeString* error) {
    MyYieldProcess();
    if (d.zip_entry() > 0)
        return LoadFromZipEntry(d, GetChunkFrom, chunknum, error);
    if (!OpenFile(error))
        return -1;
    try {
        const int64_t loaded = LoadFromAStream(*fFile, GetChunkFrom, chunknum);
        if (loaded < fAskedThisChunk) {
            if (error)
                *error = Format(_QBTextChangedWhileRead,
                                {BufferProcessor.fFullFilename, fAskedThisChunk, fGetChunkFrom, loaded});
            return -1;
        }
        return loaded;
    } catch (const std::bad_alloc&) {
        throw; // out of memory is no fault of the text
    } catch (const std::exception& e) {
        if (error)
            *error = Format(_QBCantReadFileBecause, {BufferProcessor.fFullFilename, StreamProblemText(e, BufferProcessor.fFullFilename)});
        return -1;
    }
}

void TMyMemoryStream::ChunkPlace(int64_t GetChunkFrom, int32_t chunknum, int64_t& start, int64_t& n) {
    start = GetChunkFrom;
    if (the_lot) {
        n = std::min<int64_t>(fcomplete_file_size - start, BufferProcessor.ChunkBytes());
        // The last chunk takes the rest, also what earlier chunks gave back when they were cut.
        if (chunknum >= BufferProcessor.fChunksToDo)
            n = fcomplete_file_size - start;
    } else {
        start = (*fPointerToStartReadingFrom / kWindowAlignment) * kWindowAlignment;
        *fPointerToStartReadingFrom = static_cast<uint32_t>(start);
        n = std::min<int64_t>(fcomplete_file_size - start, static_cast<int64_t>(fSpareBufferSize) - 2);
    }
    if (n < 0)
        n = 0;
}

bool TMyMemoryStream::OpenZipEntry(const TChosenFileDetailsFullRec& d, TZipFile& zip, TZipEntryReader& entry,
                                   UnicodeString* error) {
    const UnicodeString& name = BufferProcessor.fFullFilename;
    const UnicodeString archive = ZipFileFullFileName(name);
    UnicodeString why;
    if (!zip.Open(archive, TZipFile::TOpenMode::zomRead, &why)) {
        if (error)
            *error = Format(_QBCantOpenZipFile, {archive, why});
        return false;
    }
    const int64_t index = ZipEntryOfText(zip, d, name, error);
    return index >= 0 && entry.Open(zip, index, error, kLargestTextSize);
}

int64_t TMyMemoryStream::LoadFromZipEntry(const TChosenFileDetailsFullRec& d, int64_t GetChunkFrom,
                                          int32_t chunknum, UnicodeString* error) {
    // An entry is read as a stream, chunk after chunk like a file: the memory holds the entry's
    // bytes fMemoryStart .. fMemoryStart + fMemoryBytes, which is where the entry has been read
    // to. A chunk keeps the bytes the one before gave back and reads on; a place before the
    // memory (a window before the last) reads the entry again from its start.
    int64_t start = 0;
    int64_t n = 0;
    ChunkPlace(GetChunkFrom, chunknum, start, n);
    fLead = 0;
    fInKinds = nullptr;
    fInKindsSize = 0;
    if (!fZipEntry || start < fMemoryStart) {
        fZipEntry.reset();
        fZip = std::make_unique<TZipFile>();
        auto entry = std::make_unique<TZipEntryReader>();
        if (!OpenZipEntry(d, *fZip, *entry, error))
            return -1;
        fZipEntry = std::move(entry);
        fMemoryStart = 0;
        fMemoryBytes = 0;
    }
    n = std::min<int64_t>(n, fZipEntry->Size() - start);
    if (n < 0)
        n = 0;
    // Bytes before the place are passed over.
    int64_t read_to = fMemoryStart + static_cast<int64_t>(fMemoryBytes);
    while (read_to < start) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(start - read_to, kZipSkipPiece));
        if (fMemory.size() < piece)
            fMemory.resize(piece);
        const int64_t got = fZipEntry->Read(fMemory.data(), piece, error);
        if (got <= 0) {
            if (got == 0 && error)
                *error = Format(_QBNothingToReadAt, {BufferProcessor.fFullFilename, start});
            return -1;
        }
        read_to += got;
        fMemoryStart = read_to;
        fMemoryBytes = 0;
    }
    const size_t kept = static_cast<size_t>(std::min<int64_t>(read_to - start, n));
    if (kept > 0 && start > fMemoryStart)
        std::memmove(fMemory.data(), fMemory.data() + (start - fMemoryStart), kept);
    if (fMemory.size() < static_cast<size_t>(n))
        fMemory.resize(static_cast<size_t>(n));
    size_t have = kept;
    while (have < static_cast<size_t>(n)) {
        const int64_t got = fZipEntry->Read(fMemory.data() + have, static_cast<size_t>(n) - have, error);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    fMemoryStart = start;
    fMemoryBytes = have;
    fGetChunkFrom = start;
    fReadThisChunk = static_cast<int64_t>(have);
    return fReadThisChunk;
}

int64_t TMyMemoryStream::LoadFromAStream(TQBFileStream& Stream, int64_t GetChunkFrom, int32_t chunknum) {
    int64_t start = 0;
    int64_t n = 0;
    ChunkPlace(GetChunkFrom, chunknum, start, n);
    fGetChunkFrom = start;
    // The bytes go straight from the file into the memory, at the place whose offset in a 64-byte
    // line is that of their first byte in the file: the system copies a text's pages from its
    // cache about twice as fast to memory lying so (measured 16 bytes off, where a heap block
    // starts, against 0, 32 or 64).
    const auto bytes = static_cast<size_t>(n);
    fInKinds = nullptr;
    fInKindsSize = 0;
    fAskedThisChunk = n;
    if (the_lot && BufferProcessor.BytesLieInKinds()) {
        fInKinds = BufferProcessor.RoomForBytesInKinds(bytes, start);
        fInKindsSize = bytes;
    } else if (fMemory.capacity() < bytes + kReadAlignment - 1) {
        // Reserved for a whole chunk at once, as the chunk's text and kinds are (only the pages
        // written cost anything): memory that grew text by text would move to fresh pages at each
        // step. What it held needs no keeping.
        fMemory.clear();
        fMemory.reserve(std::max<size_t>(bytes, ChunkSize()) + kReadAlignment - 1);
        AdviseHugePages(fMemory.data(), fMemory.capacity());
    }
    if (!fInKinds) {
        fLead = (static_cast<size_t>(start) - reinterpret_cast<uintptr_t>(fMemory.data())) & (kReadAlignment - 1);
        // Its bytes need no clearing: the bytes loaded are the n after the lead.
        if (fMemory.size() < fLead + bytes)
            fMemory.resize(fLead + bytes);
    }
    if (n > 0) {
        Stream.Seek(start);
        n = static_cast<int64_t>(Stream.ReadDirect(LoadedBytes(), bytes));
    }
    fReadThisChunk = n;
    return n;
}

bool TMyMemoryStream::LoadAgain(UnicodeString* error) {
    // Only bytes in the kind array are written over; the stream's own memory keeps them.
    if (!fInKinds || fReadThisChunk <= 0)
        return true;
    if (!OpenFile(error))
        return false;
    const auto bytes = static_cast<size_t>(fReadThisChunk);
    try {
        fFile->Seek(fGetChunkFrom);
        const size_t got = fFile->ReadDirect(fInKinds, bytes);
        if (got < bytes) {
            if (error)
                *error = Format(_QBTextChangedWhileRead, {BufferProcessor.fFullFilename, fReadThisChunk,
                                                          fGetChunkFrom, static_cast<int64_t>(got)});
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (error)
            *error = Format(_QBCantReadFileBecause, {BufferProcessor.fFullFilename, StreamProblemText(e, BufferProcessor.fFullFilename)});
        return false;
    }
}

bool TMyMemoryStream::LoadProbe(const TChosenFileDetailsFullRec& d, std::string& probe,
                                UnicodeString* error) {
    if (d.zip_entry() > 0) {
        // The first bytes of the entry, read on their own: the memory holds the window.
        TZipFile zip;
        TZipEntryReader entry;
        if (!OpenZipEntry(d, zip, entry, error))
            return false;
        probe.resize(static_cast<size_t>(std::min<int64_t>(entry.Size(), kEncodingProbeSize)));
        size_t have = 0;
        while (have < probe.size()) {
            const int64_t got = entry.Read(probe.data() + have, probe.size() - have, error);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            have += static_cast<size_t>(got);
        }
        probe.resize(have);
        return true;
    }
    if (!OpenFile(error))
        return false;
    try {
        probe.resize(static_cast<size_t>(std::min<int64_t>(fcomplete_file_size, kEncodingProbeSize)));
        fFile->Seek(0);
        probe.resize(fFile->Read(probe.data(), probe.size()));
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = Format(_QBCantReadFileBecause, {BufferProcessor.fFullFilename, StreamProblemText(e, BufferProcessor.fFullFilename)});
        return false;
    }
}

// ---- TBufferProcessor -------------------------------------------------------------------------------

TBufferProcessor::TBufferProcessor(textsett_rec32* AWH, bool aIsFirstFile, bool AMay_Save_QBbufferfile,
                                   bool ARequiringPrecomposedCharacters, TListType L,
                                   const TChosenFileDetailsFullRec& Adata_to_process,
                                   TPipelineMarkupHandler* ATagHandler,
                                   TOnUnicodeChangeEvent AnOnUnicodeChange,
                                   TUpdateAllFileHandledInfoEvent aOnUpdateAllFileHandledInfo)
    : WH(AWH), fone_data_to_process(Adata_to_process), fTagHandler(ATagHandler), fThis_List(L),
      fOnUnicodeChange(std::move(AnOnUnicodeChange)),
      fOnUpdateAllFileHandledInfo(std::move(aOnUpdateAllFileHandledInfo)), IsFirstFile(aIsFirstFile),
      May_Save_QBbufferfile(AMay_Save_QBbufferfile),
      RequiringPrecomposedCharacters(ARequiringPrecomposedCharacters),
      fMaySaveAtCreation(AMay_Save_QBbufferfile) {
    const UnicodeString& folder = fone_data_to_process.folder_name;
    fFullFilename = folder;
    if (!folder.empty() && folder.back() != u'/')
        fFullFilename += u'/';
    fFullFilename += fone_data_to_process.short_name;
    if (fone_data_to_process.zip_entry() > 0)
        fFileHandledInfo.Setin_zip(true);
    if (WH)
        fTextSettings = *WH;
    else
        GetTextSettings(fTextSettings);
    fChunk.offsets.Reset(0);
}

TBufferProcessor::~TBufferProcessor() {
    // The text keeps its length: the decoder writes every character it is read at, and a text
    // that keeps its length is not filled with zeros before each decoding.
    GiveSpareBuffer(fChunk.text, fTextNote, SpareBuffers().text, true);
    GiveSpareBuffer(fChunk.kinds, fKindsNote, SpareBuffers().kinds);
    if (fOnUpdateAllFileHandledInfo) {
        try {
            fOnUpdateAllFileHandledInfo(fFileHandledInfo, IsFirstFile);
        } catch (...) {
            // A destructor must not throw; the event's own failure is its owner's to report.
        }
    }
}

void TBufferProcessor::Fail(UnicodeString message) {
    fError = std::move(message);
    Log(fError);
}

void TBufferProcessor::FailUnreadable(UnicodeString message) {
    fTextUnreadable = true;
    Fail(std::move(message));
}

void TBufferProcessor::ResetTextState() {
    fError.clear();
    fTextUnreadable = false;
    file_analysed = false;
    fFileMissing = false;
    fFileSize = -1;
    fChunksToDo = 0;
    fEncoding = TTextEncoding::teEightBit;
    fMarkLength = 0;
    FileSignatureBytes = 0;
    fEncrypted = false;
    fEncryptionMark.clear();
    fUseUnicode = false;
    fChunk.Clear();
    const bool in_zip = fFileHandledInfo.in_zip();
    fFileHandledInfo = TFileHandledRec();
    fFileHandledInfo.Setin_zip(in_zip);
    fLast_chunk_ended_at = 0;
    fStampKnown = false;
    CurrentStreamSize = 0;
    has_QBBufferFile = false;
    fHeaderLengthInChars = 0;
    fSelectionCriteria.Clear();
    fCheckingBetween = false;
}

bool TBufferProcessor::AnalyseFile() {
    TMyMemoryStream stream(*this, true, &StartReadingFrom, SpareBufferSize);
    UnicodeString error;
    const int64_t size = stream.MeasureFile(fone_data_to_process, &error);
    file_analysed = false;
    if (size < 0) {
        fFileMissing = true;
        FailUnreadable(error);
        return false;
    }
    // A file whose size says 0 may still give bytes (one the system makes as it is read, such as
    // those of /proc): its size says nothing of what it holds, so it can't be read as a text.
    if (size == 0 && fone_data_to_process.zip_entry() == 0) {
        std::string probe;
        UnicodeString why;
        if (!ReadWholeFile(fFullFilename, probe, &why, 0)) {
            fFileMissing = true;
            FailUnreadable(Format(_QBTextSizeSaysNothing, {fFullFilename}));
            return false;
        }
    }
    fFileSize = size;
    fFileHandledInfo.Setfile_size(size);
    if (size > kLargestTextSize) {
        fFileMissing = true;
        FailUnreadable(Format(_QBFileTooLargeToRead, {fFullFilename, size, kLargestTextSize}));
        return false;
    }
    fChunksToDo = static_cast<int32_t>(size / ChunkBytes());
    file_analysed = true;
    if (fone_data_to_process.zip_entry() == 0 && LoggingIsOn())
        Log(Format(u"Analysing %s: %.0n bytes", {fFullFilename, size}));
    return size > 0;
}

bool TBufferProcessor::MeasureTheText() {
    if (file_analysed)
        return fFileSize > 0;
    return !fFileMissing && AnalyseFile();
}

void TReaderLibrarySettings::Read() {
    // Not current should a getter throw midway.
    fLibrary = nullptr;
    TSettingsLibrary& library = SettingsLibrary();
    end_of_text_header = GetEndOfTextHeader();
    tags_exclude_wanted = GetTagsExcludeWanted();
    tags_wanted = GetTagsWanted();
    tags_translate_wanted = GetTagsTranslateWanted();
    ignore_tags_span = GetIgnoreTagsSpan();
    text_selecting_at_all = GetTextSelectingAtAll();
    text_select.clear();
    if (text_selecting_at_all) {
        text_select.resize(static_cast<size_t>(kTextSelectRecords));
        for (int32_t i = 1; i <= kTextSelectRecords; ++i)
            GetTextSelectAtAllString(i, text_select[static_cast<size_t>(i - 1)]);
    }
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    middle_chars_in_numbers = text_settings.middle_chars_in_numbers();
    convert_options = GetConvertTextFileOptions();
    may_save_buffer_file = GetMaySaveQBBufferFile();
    // Taken last: a getter that changed a store (a default written) is read again next time.
    fLibrary = &library;
    fSettingsGeneration = library.Settings().Generation();
    fHandOverGeneration = library.HandOver().Generation();
}

bool TReaderLibrarySettings::Current() const {
    if (!fLibrary)
        return false;
    TSettingsLibrary& library = SettingsLibrary();
    return fLibrary == &library && fSettingsGeneration == library.Settings().Generation() &&
           fHandOverGeneration == library.HandOver().Generation();
}

bool TBufferProcessor::SetupTheBuffer() {
    ResetTextState();
    if (!fMeasureWhenRead && !AnalyseFile()) {
        Log(u"SetupTheBuffer failed");
        return false;
    }
    if (WH)
        fTextSettings = *WH;
    else
        GetTextSettings(fTextSettings);

    const TReaderLibrarySettings* frozen = fFrozenSettings;
    End_Of_Header = frozen ? frozen->end_of_text_header : GetEndOfTextHeader();
    Cutting_Header = !End_Of_Header.empty();
    fMarking_Text_Elements = true;
    Removing_unwanted_TagFile_Tags = frozen ? frozen->tags_exclude_wanted : GetTagsExcludeWanted();
    Retaining_TagFileTags = frozen ? frozen->tags_wanted : GetTagsWanted();
    Retaining_Section_Starts = false;
    Translating_Tags = frozen ? frozen->tags_translate_wanted : GetTagsTranslateWanted();
    const bool ignore_pair = fTextSettings.ignore_tag_start(0) != 0 && fTextSettings.ignore_tag_end(0) != 0;
    Removing_IgnoreTags = ignore_pair;
    Marking_IgnoreTags = ignore_pair;
    ftag_clearing_max = frozen ? frozen->ignore_tags_span : GetIgnoreTagsSpan();
    Removing_Punctuation = true;
    wide_allowables = fTextSettings.symbols_as_characters();
    if (!fTextSettings.hyphens_separate_words())
        wide_allowables += u'-';

    if (frozen ? frozen->text_selecting_at_all : GetTextSelectingAtAll()) {
        for (int32_t i = 1; i <= kTextSelectRecords; ++i) {
            TTextSelectRec rec;
            if (frozen)
                rec = frozen->text_select[static_cast<size_t>(i - 1)];
            else
                GetTextSelectAtAllString(i, rec);
            fSelectionCriteria.StoreTextSelectString(i, rec);
        }
        fCheckingBetween = fSelectionCriteria.Any();
    }
    fHandlingOnlyPartsOfTexts = fTagHandler != nullptr && fTagHandler->HandlingOnlyPartsOfText();
    May_Save_QBbufferfile = fMaySaveAtCreation && !fHandlingOnlyPartsOfTexts && !fCheckingBetween;
    fChunk.markers_found.fill(0);
    return true;
}

void TBufferProcessor::FreezeLibrarySettings() {
    if (fFrozenSettings) {
        fFrozenMiddleCharsInNumbers = fFrozenSettings->middle_chars_in_numbers;
        fFrozenConvertOptions = fFrozenSettings->convert_options;
    } else {
        textsett_rec32 current;
        GetTextSettings(current);
        fFrozenMiddleCharsInNumbers = current.middle_chars_in_numbers();
        fFrozenConvertOptions = GetConvertTextFileOptions();
    }
    fLibraryFrozen = true;
}

bool TBufferProcessor::ReadAndProcess(int32_t fnum) {
    if (!file_analysed && !fFileMissing)
        AnalyseFile();
    ProgressObject().ProgressLongMessage(fFullFilename);
    Log(u"TEXT FILE = " + fFullFilename + u" at " + TimeToStr(Now()));
    MyYieldProcess();
    if (fFileMissing) {
        if (fError.empty())
            FailUnreadable(Format(_QBCouldnTFindFileS, {fFullFilename}));
        return false;
    }
    if (fFileSize <= 0)
        return true;
    fError.clear();
    // The spare arrays are taken when a text is read, not when the processor is made: a run's
    // jobs are made ahead of the threads that read them, and would each hold a set meanwhile.
    // A chunk (or a window) of the text's bytes decodes into at most one character a byte.
    const auto loaded_most_of = [this](int64_t size) {
        return static_cast<size_t>(std::min<int64_t>(size, std::max<int64_t>(ChunkBytes(), SpareBufferSize)));
    };
    const size_t loaded_most = loaded_most_of(fFileSize);
    const size_t characters_most = loaded_most + 4;
    if (fChunk.text.capacity() < ChunkBytes()) {
        // What the largest text still to read may write (its kinds' share of the bytes read into
        // them included).
        const int64_t largest = gLargestStillToRead.load(std::memory_order_relaxed);
        const size_t characters_most_to_come =
            largest < 0 ? SIZE_MAX / 4 : loaded_most_of(largest) + 4 + kReadAlignment;
        TakeSpareBuffer(fChunk.text, fTextNote, SpareBuffers().text, characters_most * sizeof(char16_t), true,
                        largest < 0 ? SIZE_MAX : characters_most_to_come * sizeof(char16_t));
        TakeSpareBuffer(fChunk.kinds, fKindsNote, SpareBuffers().kinds, characters_most * sizeof(uint16_t),
                        false, largest < 0 ? SIZE_MAX : characters_most_to_come * sizeof(uint16_t));
    }
    // What this text may write stays resident with the arrays.
    fTextNote.resident = std::max(fTextNote.resident, characters_most * sizeof(char16_t));
    fKindsNote.resident = std::max(fKindsNote.resident, characters_most * sizeof(uint16_t));

    fStream = std::make_unique<TMyMemoryStream>(*this, fReadTheWholeFile, &StartReadingFrom, SpareBufferSize);
    if (!BytesLieInKinds())
        fStream->TakeSpareMemory(loaded_most);
    fStream->fcomplete_file_size = fFileSize;
    fLast_chunk_ended_at = 0;
    fStampKnown = false;
    if (UsesPreparsedFile() && TextFileStamp(fFullFilename, fStamp)) {
        fStamp.settings_hash = PreparedSettingsHash();
        fStampKnown = true;
    }

    auto one_chunk = [&](int32_t chunknum, int32_t filenum) {
        try {
            return ProcessOneChunk(chunknum, filenum);
        } catch (const std::exception& e) {
            Fail(Format(_QBPlaceAndProblem, {fFullFilename, ExceptionText(e)}));
            return false;
        }
    };
    bool result = true;
    fUnitsLeftOutFrom = TChunkStart{};
    fReadAgainAsked = false;
    fReadAgainUntil = -1;
    if (fReadTheWholeFile) {
        for (int32_t i = 0; i <= fChunksToDo; ++i) {
            if (result && panic_mode() == 0) {
                Log(fone_data_to_process.short_name + u" chunk " + NumberText(i + 1) + u" of " +
                    NumberText(fChunksToDo + 1) + u" *************");
                result = one_chunk(i, fnum);
                if (result && fReadAgainAsked) {
                    // Back to the first chunk whose units were left out, in the state it began in.
                    fReadAgainAsked = false;
                    fReadAgainUntil = i;
                    fLast_chunk_ended_at = fUnitsLeftOutFrom.from;
                    fLastChunkEndedInWord = fUnitsLeftOutFrom.after_word;
                    i = fUnitsLeftOutFrom.chunk - 1;
                    fUnitsLeftOutFrom = TChunkStart{};
                    continue;
                }
            }
            HandleTextStatsAtEndOfBuffer(i + 1, fChunksToDo + 1);
        }
    } else {
        result = panic_mode() == 0 && one_chunk(0, -1);
    }
    Log(u"TEXT FILE analysed. Size = " + NumberText(fFileSize) + u" (whole file = " +
        (fReadTheWholeFile ? u"True" : u"False") + u") & processed = " + (result ? u"True" : u"False"));
    fStream.reset();
    fChunk.kinds.clear();
    return result;
}

bool TBufferProcessor::UsesPreparsedFile() const {
    if (!May_Save_QBbufferfile || !fReadTheWholeFile || fone_data_to_process.zip_entry() > 0 ||
        IsEncryptedText())
        return false;
    return !ReadOnlyFolderW(fone_data_to_process.folder_name.empty() ? UnicodeString(u".")
                                                                     : fone_data_to_process.folder_name);
}

bool TBufferProcessor::ProcessOneChunk(int32_t chunknum, int32_t fnum) {
    MyYieldProcess();
    has_QBBufferFile = false;
    fSearchStart = 0;
    fChunkNumber = chunknum;
    fSentenceEndsWanted = true;
    fKindsLeftOut = false;
    fChunkWordsFromText = -1;
    fKindsMadeLate = false;
    fOffsetsDeferred = false;
    fDeferredTrailingSpace = false;
    fWordsAheadCount = -1;
    fChunkStartsInsideWord = false;
    if (chunknum == 0)
        fLastChunkEndedInWord = false;
    fCurrentStart = TChunkStart{chunknum, fLast_chunk_ended_at, fLastChunkEndedInWord};
    // An unwanted text is known from its first chunk; the rest of it is not read.
    if (fReadTheWholeFile && chunknum > 0 && fFileHandledInfo.excluded())
        return true;

    bool ok = true;
    if (fReadTheWholeFile && chunknum == 0 && fStampKnown) {
        bufferFilename = fFullFilename + kPreparsedExtension;
        has_QBBufferFile = ReadChunkFromCache(bufferFilename, chunknum, fChunksToDo);
        if (has_QBBufferFile && fTagHandler)
            fTagHandler->BeginChunk(MarkupChunk());
    }
    if (!has_QBBufferFile) {
        UnicodeString error;
        const int64_t loaded =
            fStream->LoadFromAFile(chunknum, fone_data_to_process, fLast_chunk_ended_at, &error);
        if (loaded < 0) {
            FailUnreadable(error);
            return false;
        }
        if (loaded == 0) {
            // Earlier chunks took the whole text: nothing is left for this one.
            if (fReadTheWholeFile && chunknum > 0)
                return true;
            FailUnreadable(Format(_QBNothingToReadAt, {fFullFilename, fStream->fGetChunkFrom}));
            return false;
        }
        ok =
            PrepareBuffer(loaded, chunknum, fChunksToDo) && DoAllPreProcessing(loaded, chunknum, fChunksToDo);
        // The tool wants the chunks before this one read again first.
        if (ok && fReadAgainAsked)
            return true;
    }
    // Whether the chunk goes on with a word that the chunk before it ended in. A chunk that failed
    // may have characters but no kinds made: they are not looked at.
    const int32_t characters = fChunk.Characters();
    const bool first_is_word = ok && characters > 0 && IsWordCharacterKind(fChunk.kinds[0]);
    fChunkStartsInsideWord =
        ok && fReadTheWholeFile && chunknum > 0 && fLastChunkEndedInWord && first_is_word;
    fLastChunkEndedInWord =
        ok && characters > 0 && IsWordCharacterKind(fChunk.kinds[static_cast<size_t>(characters) - 1]);
    bool result = ok;
    if (ok && !fFileHandledInfo.excluded()) {
        MyYieldProcess();
        ComputeSearchStart();
        if (fSearchStart >= 0)
            result = ProcessAChunkOfFile(fnum, chunknum, fChunksToDo);
        else
            fSearchStart = 0;
    }
    return result;
}

void TBufferProcessor::ComputeSearchStart() {
    fSearchStart = 0;
    const TQBLongintList& jumps = fone_data_to_process.jumps;
    if (jumps.Count() == 0)
        return;
    assert(!fOffsetsDeferred);
    const int64_t jump = std::max<int64_t>(jumps[0], 0);
    // A chunk that ends before the jump-to position is not searched.
    if (jump >= fChunk.offsets.ChunkEnd()) {
        fSearchStart = -1;
        return;
    }
    if (jump > fChunk.offsets.ChunkStart())
        fSearchStart = fChunk.offsets.CharacterAt(jump);
}

bool TBufferProcessor::IsEncryptedText() const {
    const UnicodeString& name = fone_data_to_process.short_name;
    const size_t dot = name.rfind(u'.');
    if (dot == UnicodeString::npos || name.find(u'/', dot) != UnicodeString::npos)
        return false;
    const UnicodeStringView extension = UnicodeStringView(name).substr(dot);
    if (extension.size() <= 4)
        return false;
    if (fone_data_to_process.encrypted())
        return true;
    const UnicodeStringView wanted = kEncryptedExtension;
    if (extension.size() != wanted.size())
        return false;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (AsciiLower(extension[i]) != AsciiLower(wanted[i]))
            return false;
    return true;
}

bool TBufferProcessor::DetectTextEncoding(std::string_view probe) {
    fFileHandledInfo.Setutf8_signature(false);
    fFileHandledInfo.Setis_html(false);
    fTextSignature = 0;
    std::memcpy(&fTextSignature, probe.data(), std::min<size_t>(probe.size(), 4));
    fEncoding = TTextEncoding::teEightBit;
    fMarkLength = 0;
    FileSignatureBytes = 0;
    fEncrypted = IsEncryptedText();

    size_t mark_length = 0;
    const TTextEncodingMark mark = DetectByteOrderMark(probe, &mark_length);
    bool utf16 = false;
    if (mark == TTextEncodingMark::temUTF16LE || mark == TTextEncodingMark::temUTF16BE) {
        utf16 = true;
        fEncoding =
            mark == TTextEncodingMark::temUTF16BE ? TTextEncoding::teUTF16BE : TTextEncoding::teUTF16LE;
        FileSignatureBytes = 2;
        fMarkLength = 2;
    } else if (mark == TTextEncodingMark::temNone && probe.size() >= 3 && !fEncrypted) {
        bool big_endian = false;
        if (IsTextUnicode(probe, &big_endian)) {
            utf16 = true;
            fEncoding = big_endian ? TTextEncoding::teUTF16BE : TTextEncoding::teUTF16LE;
        }
    }

    if (fEncrypted) {
        if (!DecipherHookSlot()) {
            FailUnreadable(Format(_QBTextIsEnciphered, {fFullFilename}));
            return false;
        }
        if (fEncoding != TTextEncoding::teUTF16LE || FileSignatureBytes != 2 ||
            probe.size() < 2 + kEncryptionMarkSize) {
            FailUnreadable(Format(_QBTextNotEncipheredForm, {fFullFilename}));
            return false;
        }
        fEncryptionMark.clear();
        for (uint32_t i = 0; i < kEncryptionMarkSize / 2; ++i) {
            char16_t c = 0;
            std::memcpy(&c, probe.data() + 2 + 2 * i, 2);
            if (c == 0xFFFF)
                break;
            fEncryptionMark.push_back(c);
        }
        fMarkLength = 2 + kEncryptionMarkSize;
    }

    fFileHandledInfo.Setis_unicode(utf16);
    if (utf16) {
        if (!fEncrypted && probe.size() >= fMarkLength + 12) {
            char16_t first[6];
            std::memcpy(first, probe.data() + fMarkLength, sizeof first);
            if (fEncoding == TTextEncoding::teUTF16BE)
                StrSwapByteOrder(first, 6);
            fFileHandledInfo.Setis_html(BeginsWithHtmlTag(first, 6));
        }
        return true;
    }
    if (mark == TTextEncodingMark::temUTF8) {
        fFileHandledInfo.Setutf8_signature(true);
        fMarkLength = 3;
        const uint8_t options = fLibraryFrozen ? fFrozenConvertOptions : GetConvertTextFileOptions();
        if (fLibraryFrozen && (options & kConvertTextOffered) && fone_data_to_process.zip_entry() == 0) {
            // Converting may ask the user and changes the file: only the main thread does that.
            fNeedsMainThread = true;
            return false;
        }
        // A text inside an archive can't be converted on disk.
        if ((options & kConvertTextOffered) && fone_data_to_process.zip_entry() == 0 &&
            ((options & kConvertTextAlways) ||
             ((options & kConvertTextAfterAsking) && OKtoSaveXInUnicode(nullptr, fFullFilename)))) {
            PleaseConvertTheFileToUnicode = true;
            Log(fFullFilename + u": conversion to UTF-16 asked for");
            return false;
        }
        SetMustUseUnicode();
    }
    fFileHandledInfo.Setis_html(
        BeginsWithHtmlTag(probe.data() + std::min<size_t>(fMarkLength, probe.size()),
                          probe.size() - std::min<size_t>(fMarkLength, probe.size())));
    return true;
}

bool TBufferProcessor::Decipher(char* bytes, size_t count, int64_t file_offset) {
    const TDecipherHook& hook = DecipherHookSlot();
    if (!hook) {
        FailUnreadable(Format(_QBTextIsEnciphered, {fFullFilename}));
        return false;
    }
    if (!hook(fEncryptionMark, bytes, count, file_offset)) {
        FailUnreadable(Format(_QBCantDecipherText, {fFullFilename}));
        return false;
    }
    return true;
}

// The table of an 8-bit code page gives every ASCII byte its own value.
static bool AsciiStaysInPlace(const char16_t* table) {
    for (char16_t c = 0; c < 0x80; ++c)
        if (table[c] != c)
            return false;
    return true;
}

// Decodes n bytes of an 8-bit text by the code page's table; runs of ASCII are widened sixteen
// bytes at a time when the table keeps ASCII in place.
static void WidenSingleBytes(const uint8_t* bytes, size_t n, const char16_t* table, bool ascii_in_place,
                             char16_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    if (ascii_in_place) {
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            if (_mm_movemask_epi8(v) != 0) {
                for (size_t k = i; k < i + 16; ++k)
                    out[k] = table[bytes[k]];
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        }
    }
#else
    (void)ascii_in_place;
#endif
    for (; i < n; ++i)
        out[i] = table[bytes[i]];
}

// Where an 8-bit chunk that holds no byte below 0x20 may end: before an unfinished UTF-8
// sequence and, for a multi-byte code page, before its last character.
static size_t EightBitCharacterEnd(const char* bytes, size_t begin, size_t end, uint16_t codepage) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    size_t j = end;
    size_t continuation = 0;
    while (j > begin && continuation < 3 && (b[j - 1] & 0xC0) == 0x80) {
        --j;
        ++continuation;
    }
    if (j > begin && b[j - 1] >= 0xC0 && SequenceLength(b[j - 1]) > continuation + 1)
        end = j - 1;
    const std::string_view text(bytes + begin, end - begin);
    if (IsMultiByteCodePage(codepage) && !IsValidUTF8(text)) {
        std::vector<uint32_t> offsets;
        ConvertedToWideStringWithOffsets(text, codepage, offsets);
        if (offsets.size() >= 2)
            end = begin + offsets[offsets.size() - 2];
    }
    return end;
}

static uint16_t CodePageOf(const textsett_rec32& settings) {
    const uint16_t codepage = settings.codepage();
    return IsKnownCodePage(codepage) ? codepage : kCodePageDefaultAnsi;
}

static char16_t UnitAt(const char* bytes, size_t at, bool big_endian) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return big_endian ? static_cast<char16_t>((b[at] << 8) | b[at + 1])
                      : static_cast<char16_t>(b[at] | (b[at + 1] << 8));
}

size_t TBufferProcessor::ChunkCut(const char* bytes, size_t begin, size_t count) const {
    // A line longer than the chunk is cut after its last space within kSpaceCutReach of the
    // chunk's end, so that no word is cut (a hyphen or apostrophe cut off from its letters would be
    // taken for punctuation and the word counted as two); without such a space, inside a word.
    constexpr size_t kSpaceCutReach = 4096;
    if (fEncoding != TTextEncoding::teEightBit) {
        const bool big_endian = fEncoding == TTextEncoding::teUTF16BE;
        const size_t units = (count - begin) / 2;
        for (size_t k = units; k-- > 0;)
            if (UnitAt(bytes, begin + 2 * k, big_endian) < 0x20)
                return begin + 2 * (k + 1);
        for (size_t k = units; k-- > 0 && units - k <= kSpaceCutReach;)
            if (UnitAt(bytes, begin + 2 * k, big_endian) == 0x20)
                return begin + 2 * (k + 1);
        size_t end = begin + 2 * units;
        if (units > 0 && IsHighSurrogate(UnitAt(bytes, end - 2, big_endian)))
            end -= 2;
        return end;
    }
    for (size_t i = count; i-- > begin;)
        if (static_cast<uint8_t>(bytes[i]) < 0x20)
            return i + 1;
    // No trail byte of a multi-byte code page or of UTF-8 is a space.
    for (size_t i = count; i-- > begin && count - i <= kSpaceCutReach;)
        if (bytes[i] == ' ')
            return i + 1;
    return EightBitCharacterEnd(bytes, begin, count, CodePageOf(fTextSettings));
}

void TBufferProcessor::TrimWindow(const char* bytes, size_t& begin, size_t& end) const {
    if (fEncoding != TTextEncoding::teEightBit) {
        const bool big_endian = fEncoding == TTextEncoding::teUTF16BE;
        end = begin + (end - begin) / 2 * 2;
        if (end > begin && IsHighSurrogate(UnitAt(bytes, end - 2, big_endian)))
            end -= 2;
        if (end > begin && IsLowSurrogate(UnitAt(bytes, begin, big_endian)))
            begin += 2;
        return;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    size_t skip = 0;
    while (skip < 3 && begin + skip < end && (b[begin + skip] & 0xC0) == 0x80)
        ++skip;
    end = EightBitCharacterEnd(bytes, begin + skip, end, CodePageOf(fTextSettings));
    // A window that starts inside a UTF-8 sequence starts at the next character.
    if (skip > 0 && IsValidUTF8(std::string_view(bytes + begin + skip, end - begin - skip)))
        begin += skip;
}

bool TBufferProcessor::ClassifyCharacters(size_t from, size_t to) {
    if (to <= from)
        return true;
    char16_t* text = fChunk.text.data();
    if (fChunk.kinds.size() < to)
        fChunk.kinds.resize(to);
    return GetStringTypeExNT2000ReplacingNuls(fTextSettings.LCID(), text + from, to - from,
                                              fChunk.kinds.data() + from);
}

bool TBufferProcessor::BytesLieInKinds() const {
    return fReadTheWholeFile && fone_data_to_process.zip_entry() == 0 && !IsEncryptedText();
}

char* TBufferProcessor::RoomForBytesInKinds(size_t bytes, int64_t file_start) {
    TKindArray& kinds = fChunk.kinds;
    // The kinds of as many characters as bytes and the decoder's four more, and a 64-byte line
    // for the bytes' place in it; reserved for a whole chunk at once, as the decoder reserves.
    const size_t elements = bytes + 4 + kReadAlignment;
    const size_t reserved = std::max<size_t>(bytes, ChunkBytes()) + 4 + kReadAlignment;
    if (kinds.capacity() < reserved) {
        kinds.clear();
        kinds.reserve(reserved);
        AdviseHugePages(kinds.data(), CapacityBytes(kinds));
        fKindsNote.small_pages_from = SIZE_MAX;
    }
    // Not filled: the allocator leaves the elements as they are.
    kinds.resize(elements);
    fKindsNote.resident = std::max(fKindsNote.resident, elements * sizeof(uint16_t));
    char* const top = reinterpret_cast<char*>(kinds.data() + elements) - bytes;
    const size_t lead =
        (reinterpret_cast<uintptr_t>(top) - static_cast<uintptr_t>(file_start)) & (kReadAlignment - 1);
    return top - lead;
}

bool TBufferProcessor::KindsReachedBytes(size_t kinds_written) const {
    if (!fStream || !fStream->BytesInKinds())
        return false;
    return fStream->LoadedBytes() < reinterpret_cast<const char*>(fChunk.kinds.data() + kinds_written);
}

bool TBufferProcessor::DecodeBytes(const char* bytes, size_t count, int64_t file_offset, bool classify) {
    fChunkBytesLost = false;
    fChunkFromUTF8 = false;
    fOffsetsDeferred = false;
    fDeferredTrailingSpace = false;
    TChunkOffsets& map = fChunk.offsets;
    UnicodeString& text = fChunk.text;
    map.Reset(file_offset);
    // The text keeps its length from the chunk before: each block is decoded in place from
    // `used` on, and the text is cut to what was decoded at the end. Growing a string fills its
    // new room with zeros first; a text that kept its length fills only what this chunk adds.
    size_t used = 0;
    const auto room = [&](size_t units) {
        if (text.size() < units)
            text.resize(units);
    };
    // At most one character per byte, and the space after the text. Both arrays are reserved for
    // a whole chunk at once: a reservation costs only the pages written, and an array that grew
    // text by text would be moved to fresh pages (each a page fault) at every step, once for
    // every set of buffers the threads of a run have in use.
    const size_t reserved = std::max<size_t>(count, ChunkBytes());
    if (text.capacity() < reserved + 2) {
        text.reserve(reserved + 2);
        AdviseHugePages(text.data(), text.capacity() * sizeof(char16_t));
        fTextNote.small_pages_from = SIZE_MAX;
    }
    // Bytes read into the kinds came with room for the chunk's kinds: the array never moves here.
    assert(!fStream || !fStream->BytesInKinds() || fChunk.kinds.capacity() >= reserved + 4);
    if (fChunk.kinds.capacity() < reserved + 4) {
        fChunk.kinds.reserve(reserved + 4);
        AdviseHugePages(fChunk.kinds.data(), fChunk.kinds.capacity() * sizeof(uint16_t));
        fKindsNote.small_pages_from = SIZE_MAX;
    }
    // Classifies what the last block added (the text up to `used`); on failure the text is cut
    // there.
    auto added = [&](size_t before) {
        if (!classify) {
            if (fWordsAhead.Active())
                fWordsAhead.Decoded(text.data(), static_cast<int32_t>(used));
            return true;
        }
        if (ClassifyCharacters(before, used))
            return true;
        text.resize(used);
        return false;
    };
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    if (fEncoding != TTextEncoding::teEightBit) {
        const size_t units = count / 2;
        for (size_t at = 0; at < units;) {
            size_t n = std::min(units - at, kDecodeBlockBytes / 2);
            const size_t before = used;
            room(before + n);
            std::memcpy(text.data() + before, bytes + 2 * at, 2 * n);
            if (fEncoding == TTextEncoding::teUTF16BE)
                StrSwapByteOrder(text.data() + before, n);
            // A block never ends between the halves of a pair (the next block takes the first).
            if (at + n < units && IsHighSurrogate(text[before + n - 1]))
                --n;
            used = before + n;
            if (!added(before))
                return false;
            at += n;
        }
        map.Add(2, static_cast<uint32_t>(units));
        if (count % 2) {
            // A last byte without its partner.
            const size_t before = used;
            room(used + 1);
            text[used++] = u'\uFFFD';
            map.Add(1, 1);
            if (!added(before))
                return false;
        }
        text.resize(used);
        return true;
    }
    // UTF-8, block by block, each cut before a character's first byte (so the chunk is
    // well-formed exactly when every block is). The decoder tells whether a block was well-formed;
    // at the first that was not, what was decoded is dropped and the whole chunk is read as 8-bit
    // text below, as if it had been checked first.
    bool well_formed = true;
    std::vector<uint32_t> spans; // where the decoder met units beyond ASCII
    // A chunk whose kinds wait is likely passed: its map is built when it is searched.
    fOffsetsDeferred = fKindsLeftOut && !classify;
    fDeferredTrailingSpace = false;
    fDeferredBlocks.clear();
    fDeferredSpans.clear();
    for (size_t at = 0; at < count;) {
        size_t end = std::min(count, at + kDecodeBlockBytes);
        while (end < count && (b[end] & 0xC0) == 0x80)
            ++end;
        const std::string_view piece(bytes + at, end - at);
        // Decoded in place, after what the blocks before decoded (reserved above: it never moves).
        const size_t before = used;
        room(before + piece.size());
        spans.clear();
        const size_t units = UTF8ToUnicodeIntoChecked(piece, text.data() + before, well_formed, spans);
        if (!well_formed)
            break;
        used = before + units;
        if (fOffsetsDeferred) {
            fDeferredSpans.insert(fDeferredSpans.end(), spans.begin(), spans.end());
            fDeferredBlocks.push_back({static_cast<uint32_t>(before), static_cast<uint32_t>(units),
                                       static_cast<uint32_t>(piece.size()),
                                       static_cast<uint32_t>(fDeferredSpans.size())});
            if (units != piece.size())
                fChunkFromUTF8 = true;
        } else if (units == piece.size()) {
            map.Add(1, static_cast<uint32_t>(piece.size()));
        } else {
            map.AddDecodedUTF8(text.data() + before, units, spans);
            fChunkFromUTF8 = true;
        }
        if (!added(before))
            return false;
        at = end;
    }
    if (well_formed) {
        text.resize(used);
        return true;
    }
    // The kinds of the blocks decoded (and a few more that a step may write) may have reached the
    // chunk's first bytes: they are read again.
    if (classify && KindsReachedBytes(used + kKindsWrittenAhead)) {
        UnicodeString error;
        if (!fStream->LoadAgain(&error)) {
            fChunkBytesLost = true;
            FailUnreadable(error);
            return false;
        }
    }
    fChunkFromUTF8 = false;
    map.Reset(file_offset);
    fOffsetsDeferred = false;
    used = 0;
    fWordsAhead.Restart();
    const uint16_t codepage = CodePageOf(fTextSettings);
    if (const char16_t* table = SingleByteTable(codepage)) {
        const bool ascii_in_place = AsciiStaysInPlace(table);
        // One character per byte, widened in place block by block.
        for (size_t at = 0; at < count;) {
            const size_t before = used;
            const size_t n = std::min(kDecodeBlockBytes, count - at);
            room(before + n);
            WidenSingleBytes(b + at, n, table, ascii_in_place, text.data() + before);
            used = before + n;
            at += n;
            if (!added(before))
                return false;
        }
        text.resize(used);
        map.Add(1, static_cast<uint32_t>(count));
        return true;
    }
    text = ConvertedToWideStringWithOffsets(std::string_view(bytes, count), codepage, fIndexScratch);
    for (size_t j = 0; j < text.size(); ++j)
        map.Add(fIndexScratch[j + 1] - fIndexScratch[j], 1);
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.size(), at + kDecodeBlockBytes);
        if (end < text.size() && IsHighSurrogate(text[end - 1]))
            ++end;
        if (classify && !ClassifyCharacters(at, end))
            return false;
        at = end;
    }
    return true;
}

void TBufferProcessor::SetMustUseUnicode() {
    if (WH)
        WH->Setmust_use_unicode(true);
    fTextSettings.Setmust_use_unicode(true);
}

bool TBufferProcessor::EncodingTakesUnicode() const {
    return fEncoding != TTextEncoding::teEightBit || fFileHandledInfo.is_html() ||
           (WH ? WH->must_use_unicode() : fTextSettings.must_use_unicode());
}

void TBufferProcessor::ApplyUnicodeDecisions() {
    if (fEncoding == TTextEncoding::teEightBit) {
        fUseUnicode = EncodingTakesUnicode() || fChunkFromUTF8;
        if (fUseUnicode)
            fFileHandledInfo.Setfrom_utf8(true);
    } else {
        fUseUnicode = true;
    }
    if (fUseUnicode)
        SetMustUseUnicode();
    if (fOnUnicodeChange)
        fOnUnicodeChange(fUseUnicode);
}

void TBufferProcessor::DecodeHtmlEntitiesInBuffer() {
    // Each "&" is decoded on its own copy, cut before the next "&", so that the place of every
    // decoded entity is known and the offset map follows the characters that move.
    const TEntityRecList& table = HtmlEntityTable();
    const size_t named_limit = table.MaxHumanLength() + 1;
    UnicodeString& text = fChunk.text;
    const size_t n = text.size();
    std::vector<uint32_t>& source = fIndexScratch;
    source.clear();
    bool moved = false;
    size_t r = 0;
    size_t w = 0;
    // The character at r stays as it is.
    auto keep = [&] {
        if (moved) {
            text[w] = text[r];
            source.push_back(static_cast<uint32_t>(r));
        }
        ++r;
        ++w;
    };
    while (r < n) {
        if (text[r] != u'&') {
            keep();
            continue;
        }
        size_t bound;
        if (r + 1 < n && text[r + 1] == u'#') {
            bound = r + 2;
            if (bound < n && text[bound] == u'x')
                ++bound;
            while (bound < n && HexDigitValue(text[bound]) >= 0)
                ++bound;
            if (bound < n && text[bound] == u';')
                ++bound;
        } else {
            bound = std::min(n, r + named_limit);
        }
        for (size_t k = r + 1; k < bound; ++k) {
            if (text[k] == u'&') {
                bound = k;
                break;
            }
        }
        const size_t length = bound - r;
        fEntityScratch.assign(text, r, length);
        const auto decoded = static_cast<size_t>(DecodeEntitiesInPlace(fEntityScratch.data(), table));
        if (decoded == length &&
            UnicodeStringView(fEntityScratch.data(), length) == UnicodeStringView(text.data() + r, length)) {
            keep();
            continue;
        }
        const size_t units = decoded >= 2 && IsHighSurrogate(fEntityScratch[0]) ? 2 : 1;
        const size_t consumed = length - (decoded - units);
        if (!moved) {
            moved = true;
            source.resize(w);
            for (size_t i = 0; i < w; ++i)
                source[i] = static_cast<uint32_t>(i);
        }
        for (size_t u = 0; u < units; ++u) {
            text[w + u] = fEntityScratch[u];
            source.push_back(static_cast<uint32_t>(r));
        }
        w += units;
        r += consumed;
    }
    if (!moved)
        return;
    text.resize(w);
    source.push_back(static_cast<uint32_t>(n));
    fChunk.offsets.Remap(source.data(), w);
}

bool TBufferProcessor::PrepareBuffer(int64_t bytes_read, int32_t chunknum, int32_t chunksToDo) {
    SetBugRecCaptionAndRoutine(u"allocating memory", u"AllocationDone");
    try {
        char* const bytes = fStream->LoadedBytes();
        const auto count =
            static_cast<size_t>(std::min<int64_t>(bytes_read, static_cast<int64_t>(fStream->LoadedSize())));
        const int64_t at = fStream->fGetChunkFrom;
        if (chunknum == 0 || !fReadTheWholeFile) {
            std::string probe;
            // A window decodes as its whole text does: by the text's first bytes.
            if (!fReadTheWholeFile) {
                UnicodeString error;
                if (!fStream->LoadProbe(fone_data_to_process, probe, &error)) {
                    FailUnreadable(error);
                    return false;
                }
            } else {
                probe.assign(bytes, std::min<size_t>(count, kEncodingProbeSize));
            }
            if (!DetectTextEncoding(probe))
                return false;
            if (chunknum == 0 && EncodingTakesUnicode())
                UnicodeForeseen();
        }
        size_t begin = at < static_cast<int64_t>(fMarkLength)
                           ? std::min<size_t>(static_cast<size_t>(fMarkLength - at), count)
                           : 0;
        if (fEncrypted && !Decipher(bytes + begin, count - begin, at + static_cast<int64_t>(begin)))
            return false;
        const bool last = !fReadTheWholeFile || chunknum >= chunksToDo;
        size_t end = count;
        if (!fReadTheWholeFile)
            TrimWindow(bytes, begin, end);
        else if (!last)
            end = ChunkCut(bytes, begin, count);
        if (fReadTheWholeFile)
            fLast_chunk_ended_at = at + static_cast<int64_t>(end);

        // Steps that move characters (composition, entity decoding) need the whole chunk before
        // the kinds can be computed; otherwise each block is classified as it is decoded.
        fMissingCount = 0;
        const bool moving = RequiringPrecomposedCharacters || fFileHandledInfo.is_html();
        // A chunk read again is searched whole (MayReadChunksAgain): its kinds never wait.
        fKindsLeftOut = !moving && !ReadingAgain() && ChunkKindsMayWait();
        BeginWordsAhead();
        if (!DecodeBytes(bytes + begin, end - begin, at + static_cast<int64_t>(begin),
                         !moving && !fKindsLeftOut)) {
            // A text that could not be read again has said why.
            if (!fChunkBytesLost)
                Fail(Format(_QBCantComputeKinds, {fFullFilename}));
            return false;
        }
        ApplyUnicodeDecisions();
        MyYieldProcess();
        UnicodeString& text = fChunk.text;
        if (moving) {
            ReplaceNulsBySpaces(text.data(), text.size());
            if (RequiringPrecomposedCharacters && !IsPrecomposed(text)) {
                UnicodeString composed = PrecomposedStringWithIndex(text, fIndexScratch);
                text = std::move(composed);
                fChunk.offsets.Remap(fIndexScratch.data(), text.size());
            }
            if (fFileHandledInfo.is_html())
                DecodeHtmlEntitiesInBuffer();
            for (size_t from = 0; from < text.size();) {
                size_t to = std::min(text.size(), from + kDecodeBlockBytes);
                if (to < text.size() && IsHighSurrogate(text[to - 1]))
                    ++to;
                if (!ClassifyCharacters(from, to)) {
                    Fail(Format(_QBCantComputeKinds, {fFullFilename}));
                    return false;
                }
                from = to;
            }
        }
        if (last) {
            // The text is followed by one space.
            const size_t before = text.size();
            text.push_back(u' ');
            if (fOffsetsDeferred)
                fDeferredTrailingSpace = true;
            else
                fChunk.offsets.Add(0, 1);
            ClassifyCharacters(before, text.size());
        }
        const auto characters = static_cast<int32_t>(text.size());
        // The kind array ends with two entries of 0.
        fChunk.kinds.resize(static_cast<size_t>(characters) + 2);
        fChunk.kinds[static_cast<size_t>(characters)] = 0;
        fChunk.kinds[static_cast<size_t>(characters) + 1] = 0;
        if (RequiringPrecomposedCharacters)
            SetZeroWidthJoinersToDefined(text.data(), static_cast<size_t>(characters), fChunk.kinds.data());
        fChunk.section_starts.Clear();
        fChunk.markers_found.fill(0);
        fChunk.has_media_tags = false;
        fChunk.has_section_tags = false;
        FinishWordsAhead();
        return true;
    } catch (const std::exception& e) {
        throw std::runtime_error(UnicodeToUTF8(FormatBugReport()) + ": " + e.what());
    }
}

TMarkupChunk TBufferProcessor::MarkupChunk() {
    TMarkupChunk chunk;
    chunk.text = fChunk.text.data();
    chunk.kinds = fChunk.kinds.data();
    chunk.characters = fChunk.Characters();
    chunk.chunk_number = fChunkNumber;
    chunk.last_chunk = !fReadTheWholeFile || fChunkNumber >= fChunksToDo;
    chunk.use_unicode = fUseUnicode;
    chunk.file_byte_pos = fChunk.offsets.ChunkStart();
    chunk.offsets = &fChunk.offsets;
    chunk.section_starts = &fChunk.section_starts;
    chunk.markers_found = &fChunk.markers_found;
    chunk.sentence_ends_wanted = fSentenceEndsWanted;
    return chunk;
}

bool TBufferProcessor::DoAllPreProcessing(int64_t /*bytes_read*/, int32_t chunknum, int32_t chunksToDo) {
    auto step = [](UnicodeStringView caption, UnicodeStringView routine) {
        MyYieldProcess();
        SetBugRecCaptionAndRoutine(caption, routine);
    };
    try {
        fHeaderLengthInChars = 0;
        step(u"pre-processing", u"DoAllPreProcessing");
        fSentenceEndsWanted = true;
        if (fMarking_Text_Elements && fTagHandler && PipelineMayLeaveOutSentenceEnds())
            fSentenceEndsWanted = ChunkNeedsSentenceEnds(!fReadTheWholeFile || chunknum >= chunksToDo);
        if (fReadAgainAsked)
            return true;
        if (fTagHandler)
            fTagHandler->BeginChunk(MarkupChunk());
        if (fKindsLeftOut) {
            fChunkWordsFromText = CountWordsOfChunkFromText();
            fKindsLeftOut = false;
            if (fChunkWordsFromText >= 0) {
                // No step of the pipeline would change the text or a kind the count reads.
                fChunk.has_media_tags = fTagHandler && fTagHandler->HasMediaTags();
                fChunk.has_section_tags = fTagHandler && fTagHandler->HasSectionTags();
                return ExtraPreProcessing();
            }
            fKindsMadeLate = true;
            MakeDeferredOffsets();
            const auto n = static_cast<size_t>(fChunk.Characters());
            for (size_t from = 0; from < n;) {
                size_t to = std::min(n, from + kDecodeBlockBytes);
                if (to < n && IsHighSurrogate(fChunk.text[to - 1]))
                    ++to;
                if (!ClassifyCharacters(from, to)) {
                    Fail(Format(_QBCantComputeKinds, {fFullFilename}));
                    return false;
                }
                from = to;
            }
        }
        if (chunknum == 0 && fCheckingBetween) {
            step(u"ensuring text file meets your criteria", u"DoAllPreProcessing");
            MeetsTextSelectionCriteria();
        }
        if (fFileHandledInfo.excluded())
            return true;

        char16_t* text = fChunk.text.data();
        uint16_t* kinds = fChunk.kinds.data();
        const int32_t n = fChunk.Characters();
        TPipelineMarkupHandler* handler = fTagHandler;
        const bool word_list = fThis_List == kWordListListType;

        if (fHandlingOnlyPartsOfTexts && handler) {
            step(u"checking within text", u"PreProcessing");
            handler->HandleOnlyPartsOfText(text, kinds, n);
        }
        if (Cutting_Header && chunknum == 0) {
            step(u"cutting header", u"PreProcessing");
            if (CutTextHeader())
                IncTimesEndOfTextHeaderCut();
        }
        if (fMarking_Text_Elements && handler) {
            step(u"text segments", u"PreProcessing");
            handler->CheckBufferForTextMarkerTags(text, kinds, n);
        }
        if (Removing_unwanted_TagFile_Tags && handler) {
            step(u"removing unwanted tagfile tags", u"PreProcessing");
            handler->CheckBufferForTagFileMarkup(ttho_exclude, false, text, kinds, ftag_clearing_max, n);
        }
        if (handler && ((word_list && Retaining_Section_Starts) ||
                        (Retaining_TagFileTags && !Retaining_Section_Starts))) {
            step(u"tags to retain file", u"PreProcessing");
            handler->CheckBufferForTagFileMarkup(ttho_keep, Retaining_Section_Starts, text, kinds,
                                                 ftag_clearing_max, n);
        }
        if (Translating_Tags && handler) {
            step(u"translation tags", u"PreProcessing");
            handler->CheckBufferForTranslationTags(text, kinds, n);
        }
        if (handler && (Removing_IgnoreTags || Marking_IgnoreTags)) {
            step(Removing_IgnoreTags ? u"removing default tags" : u"marking unwanted tags", u"PreProcessing");
            const UnicodeString pairs = handler->UnwantedTags();
            for (int32_t i = 0;
                 i < kIgnoreTagPairs && i + kIgnoreTagPairs < static_cast<int32_t>(pairs.size()); ++i) {
                const char16_t on = pairs[static_cast<size_t>(i)];
                const char16_t off = pairs[static_cast<size_t>(i + kIgnoreTagPairs)];
                if (on == 0)
                    break;
                // Nothing to mark where the decoded chunk holds no start delimiter.
                if (ChunkFoundWithout(on))
                    continue;
                if (Removing_IgnoreTags)
                    handler->BlankUnwantedTags(on, off, text, kinds, n, ftag_clearing_max);
                else
                    handler->MarkUnwantedTags(on, off, text, kinds, n, ftag_clearing_max);
            }
        }
        if (handler && !word_list && Retaining_Section_Starts) {
            step(u"tags to retain with sections file", u"PreProcessing");
            handler->CheckBufferForTagFileMarkup(ttho_keep, true, text, kinds, ftag_clearing_max, n);
        }
        // The allowed characters, then the punctuation, in one pass (HandleAllowables).
        if (Removing_Punctuation)
            step(u"filtering punctuation", u"PreProcessing");
        else
            MyYieldProcess();
        HandleAllowables();
        const bool result = ExtraPreProcessing();
        if (result) {
            fChunk.has_media_tags = handler && handler->HasMediaTags();
            fChunk.has_section_tags = handler && handler->HasSectionTags();
            if (fStampKnown && !has_QBBufferFile && fReadTheWholeFile)
                SaveBufferCache(fFullFilename + kPreparsedExtension, chunknum, chunksToDo);
        }
        return result;
    } catch (const std::exception& e) {
        throw std::runtime_error(UnicodeToUTF8(FormatBugReport()) + ": " + e.what());
    }
}

bool TBufferProcessor::DecodedChunkHolds(char16_t c) {
    if (ChunkFoundWithout(c))
        return false;
    if (FastCharPos(fChunk.text.data(), fChunk.Characters(), c) >= 0)
        return true;
    if (c != u' ' && fMissingCount < fMissingFromChunk.size())
        fMissingFromChunk[fMissingCount++] = c;
    return false;
}

bool TBufferProcessor::ChunkFoundWithout(char16_t c) const {
    for (size_t i = 0; i < fMissingCount; ++i)
        if (fMissingFromChunk[i] == c)
            return true;
    return false;
}

bool TBufferProcessor::MayReadChunksAgain() const {
    // Cutting the header and the selection test look at the first chunk once per text, and the
    // stretches of the select-within settings run on from chunk to chunk.
    return fReadTheWholeFile && fone_data_to_process.zip_entry() == 0 && !Cutting_Header && !fCheckingBetween &&
           !fHandlingOnlyPartsOfTexts && !ReadingAgain();
}

void TBufferProcessor::LeaveOutUnitsOfChunk() {
    if (fUnitsLeftOutFrom.chunk < 0)
        fUnitsLeftOutFrom = fCurrentStart;
}

bool TBufferProcessor::PipelineMayLeaveOutSentenceEnds() const {
    if (fStampKnown || Translating_Tags || Removing_unwanted_TagFile_Tags || Retaining_TagFileTags ||
        Retaining_Section_Starts || Removing_IgnoreTags || !fTagHandler)
        return false;
    // The allowed-characters step would join words at a sentence end's character only when it is
    // not marked.
    for (const char16_t c : wide_allowables)
        if (MayEndASentence(c))
            return false;
    // Marking ignore tags passes over marked sentence ends and then writes every kind of the tag;
    // a delimiter that ends sentences could start or end a tag only where it is not marked.
    if (Marking_IgnoreTags) {
        const UnicodeString pairs = fTagHandler->UnwantedTags();
        for (const char16_t c : pairs)
            if (MayEndASentence(c))
                return false;
    }
    return true;
}

void TBufferProcessor::MeetsTextSelectionCriteria() {
    fFileHandledInfo.Setexcluded(
        fSelectionCriteria.Excludes(fChunk.text.data(), fChunk.kinds.data(), fChunk.Characters()));
}

bool TBufferProcessor::CutTextHeader() {
    fHeaderLengthInChars = CutTextHeaderInPlace(fChunk.text.data(), fChunk.kinds.data(), fChunk.Characters(),
                                                End_Of_Header, fTextSettings.LCID());
    return fHeaderLengthInChars > 0;
}

bool TBufferProcessor::MiddleCharsInNumbers() const {
    // The settings library's record, read afresh, says whether numbers keep their separators.
    if (fLibraryFrozen)
        return fFrozenMiddleCharsInNumbers;
    textsett_rec32 current;
    GetTextSettings(current);
    return current.middle_chars_in_numbers();
}

bool TBufferProcessor::ChunkMayBeCountedFromText() const {
    return fReadTheWholeFile && !Removing_Punctuation && !fHandlingOnlyPartsOfTexts &&
           !(fCheckingBetween && fChunkNumber == 0) && !(Cutting_Header && fChunkNumber == 0) &&
           !Removing_unwanted_TagFile_Tags && !Retaining_TagFileTags && !Retaining_Section_Starts &&
           !Translating_Tags && fTagHandler && PlainTextCountApplies(wide_allowables);
}

void TBufferProcessor::MakeDeferredOffsets() {
    if (!fOffsetsDeferred)
        return;
    // The blocks as the decoder would have added them; the text is still as decoded (a NUL
    // given a space by a count keeps its one byte).
    fOffsetsDeferred = false;
    TChunkOffsets& map = fChunk.offsets;
    const char16_t* text = fChunk.text.data();
    uint32_t spans_from = 0;
    for (const TDeferredBlock& block : fDeferredBlocks) {
        if (block.units == block.bytes) {
            map.Add(1, block.bytes);
        } else {
            fDeferredScratch.assign(fDeferredSpans.begin() + spans_from, fDeferredSpans.begin() + block.spans_end);
            map.AddDecodedUTF8(text + block.before, block.units, fDeferredScratch);
        }
        spans_from = block.spans_end;
    }
    if (fDeferredTrailingSpace)
        map.Add(0, 1);
    fDeferredBlocks.clear();
    fDeferredSpans.clear();
}

void TBufferProcessor::BeginWordsAhead() {
    fWordsAhead.Restart();
    if (!fKindsLeftOut || !ChunkMayBeCountedFromText()) {
        fWordsAhead.Stop();
        return;
    }
    // The characters CountWordsOfChunkFromText looks for.
    UnicodeString looked_for;
    if (fMarking_Text_Elements)
        looked_for.push_back(u'<');
    if (Removing_IgnoreTags || Marking_IgnoreTags) {
        const UnicodeString pairs = fTagHandler->UnwantedTags();
        for (size_t i = 0; i < static_cast<size_t>(kIgnoreTagPairs) && i < pairs.size() && pairs[i] != 0; ++i)
            looked_for.push_back(pairs[i]);
    }
    if (fWordsAhead.Begin(fTextSettings.LCID(), wide_allowables, MiddleCharsInNumbers(),
                          fTextSettings.symbols_at_end(), fTextSettings.symbols_at_start(), looked_for))
        fWordsAhead.LookForPatterns(PatternsToLookForAhead());
}

void TBufferProcessor::FinishWordsAhead() {
    if (!fWordsAhead.Active())
        return;
    fWordsAheadCount = fWordsAhead.Finish(fChunk.text.data(), fChunk.kinds.data(), fChunk.Characters());
    if (fWordsAheadCount < 0)
        return;
    // The scans found none of them: DecodedChunkHolds need not look again.
    for (const char16_t c : fWordsAhead.LookedFor())
        if (c != u' ' && !ChunkFoundWithout(c) && fMissingCount < fMissingFromChunk.size())
            fMissingFromChunk[fMissingCount++] = c;
}

int32_t TBufferProcessor::CountWordsOfChunkFromText() {
    const int32_t n = fChunk.Characters();
    if (!fKindsLeftOut || fSentenceEndsWanted || n <= 0 || !ChunkMayBeCountedFromText())
        return -1;
    // The text markers are tags in angle brackets; the ignore tags begin at their start delimiters.
    if (fMarking_Text_Elements && DecodedChunkHolds(u'<'))
        return -1;
    if (Removing_IgnoreTags || Marking_IgnoreTags) {
        const UnicodeString pairs = fTagHandler->UnwantedTags();
        for (size_t i = 0; i < static_cast<size_t>(kIgnoreTagPairs) && i < pairs.size() && pairs[i] != 0; ++i)
            if (DecodedChunkHolds(pairs[i]))
                return -1;
    }
    if (fWordsAheadCount >= 0)
        return fWordsAheadCount;
    // A chunk that begins inside a word begins with a word character, and the count differs from
    // a fresh start's only where it begins with none: it starts afresh.
    return WordsOfPlainText(fChunk.text.data(), fChunk.kinds.data(), n, false, fTextSettings.LCID(),
                            wide_allowables, MiddleCharsInNumbers(), fTextSettings.symbols_at_end(),
                            fTextSettings.symbols_at_start(), fPositionScratch);
}

void TBufferProcessor::HandleAllowables() {
    const bool middle_chars = MiddleCharsInNumbers();
    HandleAllowablesAndPunctuation(fChunk.text.data(), fChunk.kinds.data(), fChunk.Characters(),
                                   wide_allowables, middle_chars,
                                   fTextSettings.symbols_at_end(), fTextSettings.symbols_at_start(),
                                   Removing_Punctuation, fPositionScratch);
}

uint64_t TBufferProcessor::PreparedSettingsHash() const {
    TFingerprint f;
    f.AddValue(kPreparsedVersion);
    // The text settings in force, but for the byte that only records that a document was saved
    // and the run's must-use-Unicode flag, which changes no character or kind (reading a cached
    // chunk applies it afresh).
    textsett_rec32 settings = fTextSettings;
    settings.Setsaved_flag(0);
    settings.Setmust_use_unicode(false);
    f.Add(settings.Bytes(), kTextSettingsSize);
    // Read through the values frozen for a run's worker: a worker never reads the settings
    // library itself.
    f.AddValue(MiddleCharsInNumbers());
    // A UTF-8-signed text read fresh may ask for its conversion instead.
    f.AddValue(fLibraryFrozen ? fFrozenConvertOptions : GetConvertTextFileOptions());
    for (bool b : {Cutting_Header, fMarking_Text_Elements, Removing_unwanted_TagFile_Tags,
                   Retaining_TagFileTags, Retaining_Section_Starts, Translating_Tags, Removing_IgnoreTags,
                   Marking_IgnoreTags, Removing_Punctuation, RequiringPrecomposedCharacters})
        f.AddValue(b);
    f.Add(End_Of_Header);
    f.Add(wide_allowables);
    f.AddValue(ftag_clearing_max);
    f.AddValue(fThis_List);
    // Smaller chunks cut the text elsewhere: their cache is not that of 2 MB chunks.
    if (fChunkSize != kChunkSize)
        f.AddValue(fChunkSize);
    if (fTagHandler) {
        f.AddValue(fTagHandler->MarkupFingerprint());
        f.Add(fTagHandler->UnwantedTags());
    }
    const TEntityRecList& entities = HtmlEntityTable();
    f.AddValue(entities.Count());
    for (int32_t i = 0; i < entities.Count(); ++i) {
        f.Add(entities.Items(i).data.human);
        f.AddValue(entities.Items(i).data.char_num);
    }
    f.AddValue(ExtraPreProcessingFingerprint());
    return f.Value();
}

bool TBufferProcessor::SaveBufferCache(UnicodeStringView name, int32_t chunknum, int32_t chunksToDo) {
    // The pre-parsed file only saves time: a failure to write it is logged and reading goes on.
    try {
        if (IsSymbolicLink(name)) {
            Log(UnicodeString(name) + u": not written (a symbolic link)");
            return false;
        }
        TQBMemoryStream record;
        if (chunknum == 0) {
            const TBufferSignature header = MakeBufferSignature(fStamp);
            record.WriteBuffer(header.Bytes(), kBufferSignatureSize);
            if (!WriteBufferToCache(record, chunknum, chunksToDo))
                return false;
            UnicodeString error;
            if (!WriteFileAtomically(name, record.Bytes(), &error)) {
                Log(error);
                CurrentStreamSize = 0;
                return false;
            }
            // The new cache keeps the old one's permissions; no one else may write it, or it
            // would not be trusted when read.
            const std::filesystem::path path = PathFromUnicode(name);
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                (void)::chmod(path.c_str(), info.st_mode & 07755);
            CurrentStreamSize = record.Size();
            return true;
        }
        if (CurrentStreamSize <= 0)
            return false;
        if (!WriteBufferToCache(record, chunknum, chunksToDo))
            return false;
        TQBFileStream file(name, TQBFileMode::fmOpenReadWrite);
        file.Seek(CurrentStreamSize);
        file.WriteBuffer(record.Bytes().data(), record.Bytes().size());
        CurrentStreamSize = file.Position();
        return true;
    } catch (const std::exception& e) {
        Log(UnicodeString(name) + u": " + ExceptionText(e));
        CurrentStreamSize = 0;
        return false;
    }
}

bool TBufferProcessor::ReadChunkFromCache(UnicodeStringView name, int32_t chunknum, int32_t chunksToDo) {
    if (!DriveAndFileExist(name) || IsSymbolicLink(name))
        return false;
    try {
        TQBFileStream file(name, TQBFileMode::fmOpenRead);
        // Another user who may write in the texts' folder could have put an edited copy here
        // with a fitting header: only a cache of this user that no one else may write is used.
        struct stat info {};
        if (::fstat(file.Handle(), &info) != 0 || !S_ISREG(info.st_mode) ||
            !OwnFileIsTrusted(info.st_uid, info.st_mode, ::geteuid())) {
            Log(UnicodeString(name) + u": " + UnicodeString(_QBCacheNotTrusted));
            return false;
        }
        TBufferSignature header;
        if (file.Read(header.Bytes(), kBufferSignatureSize) != kBufferSignatureSize ||
            !BufferSignatureFits(header, fStamp)) {
            Log(UnicodeString(name) + u": does not fit its text; not used");
            return false;
        }
        if (!ReadBufferFromCache(file, chunknum, chunksToDo))
            return false;
        CurrentStreamSize = file.Position();
        return true;
    } catch (const std::exception& e) {
        Log(UnicodeString(name) + u": not used: " + ExceptionText(e));
        return false;
    }
}

bool TBufferProcessor::ReadBufferFromCache(TQBStream& Stream, int32_t chunknum, int32_t /*chunksToDo*/) {
    TPreparedChunk chunk;
    TPreparsedTextInfo info;
    ReadPreparsedChunk(Stream, fFileSize, chunk, chunknum == 0 ? &info : nullptr);
    if (chunknum == 0) {
        // The first chunk starts after the marks at the text's start, and ends where the text
        // does when it is the only one.
        const int64_t start = chunk.offsets.ChunkStart();
        const int64_t end = chunk.offsets.ChunkEnd();
        if (start > static_cast<int64_t>(2 + kEncryptionMarkSize) || end > static_cast<int64_t>(kChunkSize) ||
            (fChunksToDo == 0 && end != fFileSize) || info.file_handled.in_zip() != fFileHandledInfo.in_zip())
            return false;
        fFileHandledInfo = info.file_handled;
        fEncoding = info.encoding;
        fHeaderLengthInChars = info.header_length;
        fMarkLength = static_cast<uint32_t>(start);
        FileSignatureBytes = fEncoding != TTextEncoding::teEightBit && start >= 2 ? 2 : 0;
        // The Unicode decisions depend on the run's flag: made again as for a fresh chunk.
        fFileHandledInfo.Setfrom_utf8(false);
        fChunkFromUTF8 = info.decoded_utf8;
        if (fFileHandledInfo.utf8_signature())
            SetMustUseUnicode();
        ApplyUnicodeDecisions();
    }
    fChunk = std::move(chunk);
    fLast_chunk_ended_at = fChunk.offsets.ChunkEnd();
    return true;
}

bool TBufferProcessor::WriteBufferToCache(TQBStream& Stream, int32_t chunknum, int32_t /*chunksToDo*/) {
    TPreparsedTextInfo info;
    info.file_handled = fFileHandledInfo;
    info.encoding = fEncoding;
    info.decoded_utf8 = fChunkFromUTF8;
    info.header_length = fHeaderLengthInChars;
    WritePreparsedChunk(Stream, fChunk, chunknum == 0 ? &info : nullptr);
    return true;
}

bool TBufferProcessor::ExtraPreProcessing() {
    return true;
}

void TBufferProcessor::HandleTextStatsAtEndOfBuffer(int32_t /*this_chunk*/, int32_t /*TotalChunksOfFile*/) {}

bool TBufferProcessor::ProcessAChunkOfFile(int32_t /*filenum*/, int32_t /*chunknum*/,
                                           int32_t /*chunksToDo*/) {
    return false;
}

void TBufferProcessor::CutLowerCaseWords() {
    TKindArray& kinds = fChunk.kinds;
    constexpr uint16_t kLowerLetter = C1_ALPHA | C1_LOWER;
    constexpr uint16_t kBreak = C1_BLANK | C1_SPACE | C1_CNTRL | C1_PUNCT;
    const size_t limit = kinds.size() >= 2 ? kinds.size() - 2 : 0;
    for (size_t i = 0; i < limit; ++i) {
        if ((kinds[i] & kLowerLetter) != kLowerLetter || (i > 0 && !(kinds[i - 1] & kBreak)))
            continue;
        size_t j = i;
        while (j < limit && (kinds[j] & kLowerLetter) == kLowerLetter)
            kinds[j++] = C1_SPACE;
        i = j > i ? j - 1 : i;
    }
}

void TBufferProcessor::Capitalise() {
    UppercaseInPlaceSimple(fChunk.text.data(), fChunk.text.size(), fTextSettings.LCID());
}

} // namespace phrasel
