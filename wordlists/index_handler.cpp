// The index handler: making, extending, saving and loading a corpus index.

#include "wordlists/index_handler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

namespace {

// A path that can't be examined answers false instead of throwing, and a folder of that name
// doesn't count as the file.
bool Exists(UnicodeStringView name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUnicode(name), ec);
}

// Whether the file is an index file of the tool (its signature and list type).
template <typename TStream> bool IsIndexFile(UnicodeStringView name, TToolType tool) {
    if (!Exists(name))
        return false;
    try {
        TStream s(std::make_unique<TQBFileStream>(name, TQBFileMode::fmOpenRead), tool);
        return s.CheckSignature();
    } catch (const std::exception&) {
        // A file that can't be opened or read is simply not an index file here. LoadedTheFiles
        // compares the answers for the two files, so it needs a plain yes or no.
        return false;
    }
}

// Gives the type stream the two-argument constructor that IsIndexFile calls for either kind of
// stream. The false says that the file is not a new one, so no standard headings are made for a
// mere probe.
class TTypeProbe : public TTypeFileStream {
public:
    TTypeProbe(std::unique_ptr<TQBStream> s, TToolType tool) : TTypeFileStream(std::move(s), tool, false) {}
};

bool SyncFile(int handle) {
    return ::fsync(handle) == 0;
}

} // namespace

namespace {
// 2 << 20 is 2097152 bytes. AllocateTable and FreeTable both use it as the threshold and as the
// rounding unit, so a change must reach both.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
} // namespace

// Blocks under 2 MB come from operator new, larger ones from a mapping of their own. FreeTable
// tells the two apart by the byte count alone, so the caller must keep that count. Either way a
// lack of memory is a std::bad_alloc.
void* AllocateTable(std::size_t bytes) {
    if (bytes < kHugePage)
        return ::operator new(bytes);
    // A huge page must start on a 2 MB boundary: the mapping is made larger and trimmed to one.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // For 3 MB, rounded is 4 MB and 6 MB are mapped. If the mapping starts at 5 MB, aligned is 6
    // MB: 1 MB is given back in front and 1 MB behind, and exactly 4 MB stay. The spare 2 MB are
    // enough for any start, since aligned is less than 2 MB past it.
    void* p = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(p, aligned - start);
    // When the mapping happened to start on a boundary, nothing was cut in front and the whole
    // spare 2 MB are given back here.
    if (const std::uintptr_t end = start + rounded + kHugePage; end > aligned + rounded)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
    (void)::madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// bytes must be the count given to AllocateTable: it chooses the way of release, and rounding it
// up again gives the length that stayed mapped after the trimming (4 MB for a request of 3 MB).
void FreeTable(void* p, std::size_t bytes) {
    if (!p)
        return;
    if (bytes < kHugePage) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

// Null has two causes: a number beyond the records, and a type that KeepTypes left out for its low
// frequency, whose place in the vector is empty.
TIndexTypeRec* TTypeIndexTree::Find(uint32_t t) {
    if (t >= fRecords.size())
        return nullptr;
    return fRecords[t].get();
}

void TTokenIndexTree::Clear() {
    fSlots.clear();
    fWords.clear();
    fCount = 0;
}

namespace {
// The n units at w (n at most 16) into out, zero-padded to 16. Not checked by the address
// sanitizer: units within w's page are read as two 16-byte blocks and those after the n-th left
// out.
__attribute__((no_sanitize_address)) inline void PadUnits(const char16_t* w, size_t n, char16_t* out) {
#if defined(__SSE2__)
    const auto at = reinterpret_cast<std::uintptr_t>(w);
    constexpr std::uintptr_t kPage = 4096;
    // Reading 32 bytes from w stays within its page up to offset 4064 (4096 - 32), so memory past
    // the word can be read without touching a page that may not be mapped. An empty word takes the
    // slow way, as its pointer may be null.
    if (n > 0 && (at & (kPage - 1)) <= kPage - 2 * sizeof(__m128i)) {
        // 32 bytes of ones then 32 of zeros: the mask of the first n units starts 2n bytes before
        // the zeros.
        alignas(16) static constexpr uint8_t kKeep[64] = {
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // For n = 3 this is kKeep + 26: six bytes of ones (three units), then zeros. For n = 16 it
        // is kKeep itself, and both blocks are kept whole.
        const uint8_t* keep = kKeep + 32 - 2 * n;
        const auto* from = reinterpret_cast<const __m128i*>(w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_and_si128(_mm_loadu_si128(from), _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + 1,
                         _mm_and_si128(_mm_loadu_si128(from + 1),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16))));
        return;
    }
#endif
    // Near the end of a page, or without SSE2, the same result is made unit by unit. The zeros go
    // in first, so out must not overlap w.
    std::fill(out, out + 16, u'\0');
    std::copy(w, w + n, out);
}
} // namespace

// Equal words must give equal hashes wherever they are computed: the low bits choose the slot, the
// high half is the tag, and Grow calls this again to place the words anew. A caller that passes a
// hash to Add or Find must have got it from the same function.
uint64_t TTokenIndexTree::HashOf(UnicodeStringView w) {
    if (w.size() <= kPaddedUnits) {
        static_assert(kPaddedUnits == 16, "padded as two 16-byte blocks");
        char16_t padded[kPaddedUnits];
        PadUnits(w.data(), w.size(), padded);
        return HashOfPadded(padded, w.size());
    }
    // Four units at a time, each step a multiply and a fold; the last four read whole (overlapping
    // the block before).
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(w.size()) * 0x100000001B3ULL);
    size_t i = 0;
    for (; i + 4 <= w.size(); i += 4) {
        uint64_t v = 0;
        // Copied rather than read through a pointer, because the units are only sure to be aligned
        // to two bytes.
        std::memcpy(&v, w.data() + i, sizeof v);
        h = (h ^ v) * 0xFF51AFD7ED558CCDULL;
        // A multiply carries differences only towards the high bits. The fold brings them back
        // down, where the slot number is taken from.
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    // With 18 units the loop takes 0 to 15 and the tail takes 14 to 17. With 20 units nothing is
    // left over and the tail stays 0. Only words of more than 16 units get here, so there are
    // always four units to step back over.
    if (i < w.size())
        std::memcpy(&tail, w.data() + w.size() - 4, sizeof tail);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 29);
}

namespace {
// Whether a slot's zero-padded units are those of p.
template <class TUnits> inline bool SameUnits(const char16_t* units, const TUnits& p) {
    // The eight units are compared as two 64-bit halves. The units behind the word take part, so
    // both sides must be zero there.
    uint64_t low, high;
    std::memcpy(&low, units, 8);
    std::memcpy(&high, units + 4, 8);
    return ((low ^ p.low) | (high ^ p.high)) == 0;
}
} // namespace

// Pads the word itself, for callers whose text may end right after the last unit. For a word
// longer than kInlineUnits p is not filled, and the search doesn't read it.
size_t TTokenIndexTree::SlotOf(UnicodeStringView w, uint64_t hash) const {
    TPadded p;
    if (w.size() <= kInlineUnits) {
        char16_t padded[kPaddedUnits];
        PadUnits(w.data(), w.size(), padded);
        std::memcpy(&p.low, padded, 8);
        std::memcpy(&p.high, padded + 4, 8);
    }
    return SlotOf(w, hash, p);
}

// Walks from the hash's slot to the next ones, wrapping at the end, and answers the slot that
// holds the word or else the first free one, which is where Add puts it. The table must not be
// empty, its size must be a power of two for the mask, and at least one slot must be free or the
// walk would not end; Add sees to this by keeping it at most half full.
size_t TTokenIndexTree::SlotOf(UnicodeStringView w, uint64_t hash, const TPadded& padded) const {
    const size_t mask = fSlots.size() - 1;
    // The slot number comes from the low bits, so the high half still tells apart words that fell
    // on the same slot, without looking at their text.
    const auto tag = static_cast<uint32_t>(hash >> 32);
    const bool short_word = w.size() <= kInlineUnits;
    static_assert(kInlineUnits == 8, "a short word is compared as two 64-bit halves");
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& s = fSlots[i];
        if (s.type == kNoType)
            return i;
        // The length must agree before the text is compared. Padded, a one-unit word and the same
        // word followed by a zero unit look alike, and equal lengths also mean that both words are
        // kept in the same form, in the slot or in fWords.
        if (s.tag != tag || s.length != w.size())
            continue;
        if (short_word ? SameUnits(s.units, padded)
                       : std::memcmp(fWords.data() + s.offset, w.data(), w.size() * sizeof(char16_t)) == 0)
            return i;
    }
}

// For a word of up to kInlineUnits units, w must point at eight readable units with zeros behind
// the word, as the buffer in HandleAHashedWord does: 16 bytes are read whatever the length. Longer
// words need no padding. The answer is an int64_t so that -1 can't be mistaken for a type number.
int64_t TTokenIndexTree::FindPadded(UnicodeStringView w, uint64_t hash) const {
    if (fSlots.empty())
        return -1;
    static_assert(kPaddedUnits >= kInlineUnits, "a padded short word holds a slot's units");
    TPadded p;
    if (w.size() <= kInlineUnits) {
        std::memcpy(&p.low, w.data(), 8);
        std::memcpy(&p.high, w.data() + 4, 8);
    }
    const TSlot& s = fSlots[SlotOf(w, hash, p)];
    return s.type == kNoType ? -1 : static_cast<int64_t>(s.type);
}

int64_t TTokenIndexTree::Find(UnicodeStringView w, uint64_t hash) const {
    // With no slots the mask would be all ones and there would be no slot to look at.
    if (fSlots.empty())
        return -1;
    const TSlot& s = fSlots[SlotOf(w, hash)];
    return s.type == kNoType ? -1 : static_cast<int64_t>(s.type);
}

// A slot keeps only the high half of its hash, so the full hash is computed again from the word.
// The offsets into fWords stay as they are, since the text itself is not moved.
void TTokenIndexTree::Grow() {
    std::vector<TSlot, TTableAllocator<TSlot>> old = std::move(fSlots);
    // 1024, 2048, 4096 and so on: sizes stay powers of two, which the masks here and in SlotOf
    // rely on.
    fSlots.assign(old.empty() ? 1024 : old.size() * 2, TSlot{});
    const size_t mask = fSlots.size() - 1;
    for (const TSlot& s : old) {
        if (s.type == kNoType)
            continue;
        const uint64_t hash =
            HashOf(s.length <= kInlineUnits ? UnicodeStringView(s.units, s.length)
                                            : UnicodeStringView(fWords.data() + s.offset, s.length));
        // The words of the old table are all different, so the first free slot will do and no text
        // is compared.
        size_t i = hash & mask;
        while (fSlots[i].type != kNoType)
            i = (i + 1) & mask;
        fSlots[i] = s;
    }
}

void TTokenIndexTree::Add(UnicodeStringView w, uint32_t t, uint64_t hash) {
    // With 1024 slots the 512th word still fits (512 * 2 = 1024), and the 513th makes the table
    // grow first. An empty table grows here on its first word. This must come before a slot is
    // chosen, as growing moves them all.
    if ((fCount + 1) * 2 > fSlots.size())
        Grow();
    TSlot& s = fSlots[SlotOf(w, hash)];
    // A word that is already held keeps its first type number; t is dropped.
    if (s.type != kNoType)
        return;
    s.tag = static_cast<uint32_t>(hash >> 32);
    s.type = t;
    s.length = static_cast<uint32_t>(w.size());
    if (w.size() <= kInlineUnits) {
        // The units behind the word must be zero, because SameUnits compares all eight.
        std::fill(std::begin(s.units), std::end(s.units), u'\0');
        std::copy(w.begin(), w.end(), s.units);
    } else {
        // An offset and not a pointer, because appending can move the text of fWords.
        s.offset = static_cast<uint32_t>(fWords.size());
        fWords.append(w);
    }
    ++fCount;
}

// Opens nothing: it only sets the names and the settings library's values, and LoadedTheFiles does
// the rest. An empty name leaves fOk false, which makes the load fail.
TIndexHandler::TIndexHandler(TIndexFileOpeningMode AnIndexMode, UnicodeStringView aFilename,
                             TQBStatsList* AStats, TToolType tool)
    : fIndexMode(AnIndexMode), fTool(tool), fStats(AStats) {
    SetFileName(aFilename);
    GetWordlistIndexSettings(IndexSettings);
    // The library's settings may carry a running-word count, but this index holds no text yet. For
    // an existing index OpenExisting takes the settings from the file.
    IndexSettings.Settail_latest_text_running_words(0);
    fOk = !fFilename.empty();
}

TIndexHandler::~TIndexHandler() {
    // Done while the lock is still held, so that no other writer can be at work on the same index
    // during the removal. Closing the descriptor afterwards lets go of the lock.
    RemoveUnfinished();
    if (fLock >= 0)
        ::close(fLock);
}

// Drops a run that was not saved. After a successful rename in Save fBuildingTokens is empty, so a
// saved index is not touched.
void TIndexHandler::RemoveUnfinished() {
    fTokenFileStream.reset();
    if (!fBuildingTokens.empty()) {
        std::error_code ec;
        std::filesystem::remove(PathFromUnicode(fBuildingTokens), ec);
        fBuildingTokens.clear();
    }
}

// The extension given doesn't matter: "texts.tokens" and "texts.types" both have the base "texts"
// and so name the same set of files and the same lock.
void TIndexHandler::SetFileName(UnicodeStringView file_name) {
    fFilename = UnicodeString(file_name);
    fBase = ChangeFileExt(file_name, u"");
    fMarkupSectionsFilename = fBase + u".markup";
    fStatsFilename = fBase + u".stats";
    fTokenOrderFilename = fBase + u".tokens";
    fTypeOrderFilename = fBase + u".types";
}

// Returns false so that a caller can leave with "return Fail(...)". It doesn't change fOk; callers
// whose failure ends the handler's use set that themselves.
bool TIndexHandler::Fail(UnicodeString why) {
    fLastError = std::move(why);
    return false;
}

// Readers share the lock, a writer has it alone. Once taken it is held until the destructor, and a
// second call answers true at once. The mode at the first call decides which kind is taken.
bool TIndexHandler::LockIndex() {
    if (fLock >= 0)
        return true;
    const std::filesystem::path lock = PathFromUnicode(fBase + u".lock");
    const bool writer = fIndexMode != ifo_read_for_analysis;
    if (!writer) {
        // Every writer makes the lock file before it touches the index, so a reader that finds
        // neither the lock nor an index file has nothing to guard and leaves nothing behind.
        fLock = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fLock < 0 && errno == ENOENT && !Exists(fTokenOrderFilename) && !Exists(fTypeOrderFilename))
            return true;
    }
    // Reached by writers, and by a reader that finds an index without its lock file: it makes one,
    // so that a later writer meets its shared lock.
    if (fLock < 0)
        fLock = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A reader that may not write the lock file can still open it for reading, and flock takes a
    // shared lock on such a descriptor as well.
    if (fLock < 0 && !writer)
        fLock = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fLock < 0) {
        // A reader in a folder it can't write in: no writer can work there either.
        if (!writer)
            return true;
        return Fail(Format(_QBFailedToReadX, {fBase + u".lock"}) + u": " +
                    UnicodeFromPath(std::error_code(errno, std::generic_category()).message()));
    }
    // LOCK_NB makes a busy index an error at once instead of a wait without end. The descriptor is
    // then dropped and set back to -1, so that a later call tries afresh rather than taking the
    // lock for held.
    if (::flock(fLock, (writer ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fLock);
        fLock = -1;
        return Fail(Format(_QBIndexInUseX, {fBase}));
    }
    return true;
}

// Unfinished token files of runs that were killed: the exclusive lock is ours, so no one else
// builds one.
void TIndexHandler::RemoveStaleBuildingFiles(const std::filesystem::path& target) {
    // For "corpus.tokens" the prefix is ".corpus.tokens.", which matches
    // ".corpus.tokens.4711.building" but not the unfinished files of another index in the same
    // folder.
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(target.parent_path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.starts_with(prefix) && name.ends_with(".building") &&
            it->is_regular_file(ec) && !it->is_symlink(ec)) {
            // Kept apart from ec, which ends the loop: one file that can't be removed must not
            // keep the others from being tried.
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// Builds the token file under a hidden name beside the real one, which stays untouched until Save
// renames over it; being in the same folder, the rename stays within one file system. The first
// copy_records_from_old records are taken over from the present file, 0 starts empty. The caller
// must hold the exclusive lock.
bool TIndexHandler::StartNewTokenFile(int32_t copy_records_from_old) {
    const std::filesystem::path target = PathFromUnicode(fTokenOrderFilename);
    RemoveStaleBuildingFiles(target);
    const std::filesystem::path temp = target.parent_path() / ("." + target.filename().string() + "." +
                                                               std::to_string(::getpid()) + ".building");
    // With O_EXCL the open succeeds only if it makes the file itself. The descriptor is closed
    // again at once, since the stream below opens the file by name.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // An unfinished file of a process that is gone (the lock is ours, so no one builds it).
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        const int again = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (again < 0)
            return Fail(Format(_QBFailedToSaveX, {UnicodeFromPath(temp)}));
        ::close(again);
    } else {
        ::close(fd);
    }
    // Noted before the stream is opened, so that RemoveUnfinished also deletes the file when the
    // copying below fails.
    fBuildingTokens = UnicodeFromPath(temp);
    try {
        auto stream = std::make_unique<TQBFileStream>(fBuildingTokens, TQBFileMode::fmOpenReadWrite);
        if (copy_records_from_old > 0) {
            TQBFileStream old(fTokenOrderFilename, TQBFileMode::fmOpenRead);
            // For 1000 records this is 61 + 16 * 1000 = 16061 bytes. The old settings block behind
            // them is left out, because the next record must begin right there.
            int64_t left = kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(copy_records_from_old);
            std::string chunk;
            while (left > 0) {
                // At most 1 MB is held at a time, however large the index, with a yield after each
                // piece.
                const int64_t n = std::min<int64_t>(left, 1 << 20);
                chunk = old.ReadBytes(n);
                stream->WriteBytes(chunk);
                left -= n;
                MyYieldProcess();
            }
        }
        fTokenFileStream = std::make_unique<TTokenFileStream>(std::move(stream), fTool);
        fTokenFileStream->SetUnicode(true);
        // The stream must know the count before anything is appended: the next token becomes
        // record copy_records_from_old.
        fTokenFileStream->SetTokenEntries(copy_records_from_old);
        if (!fTokenFileStream->WriteNEntries(copy_records_from_old))
            return Fail(Format(_QBFailedToSaveX, {fBuildingTokens}));
    } catch (const std::exception& e) {
        return Fail(Format(_QBFailedToSaveX, {fBuildingTokens}) + u": " +
                    StreamProblemText(e, fBuildingTokens));
    }
    return true;
}

// The token file is read first, because its settings block says in which form the words of the
// type file are. Then the two files are checked against each other, the types are kept as the mode
// needs them, and for adding texts the records are copied into a new building file. Each failure
// leaves its reason in fLastError.
bool TIndexHandler::OpenExisting() {
    const UnicodeString faulty = Format(_QBFailedToReadX, {fTokenOrderFilename});
    int32_t n = 0;
    try {
        // Both files are read as they are at each read: one cut short later fails naming itself
        // rather than answering from what it held at the load.
        fTokenFileStream =
            std::make_unique<TTokenFileStream>(std::make_unique<TIndexReadStream>(fTokenOrderFilename), fTool);
        n = fTokenFileStream->ReadNEntries();
        if (n < 0)
            return Fail(faulty + u": the record count does not fit the file");
        TQBStream& s = fTokenFileStream->Stream();
        // The settings block has no position of its own in the header: it lies right behind the
        // last record, so N must be known and checked first.
        s.Seek(kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(n));
        if (!s.CountFits(1, kIndexSettingsSize))
            return Fail(faulty + u": the settings block is missing");
        UnicodeString why;
        if (!IndexSettingsFromBlock(s.ReadBytes(kIndexSettingsSize), IndexSettings, &why))
            return Fail(faulty + u": " + why);
    } catch (const std::exception& e) {
        return Fail(faulty + u": " + StreamProblemText(e, fTokenOrderFilename));
    }
    // An index that doesn't say how its words are stored is read as UTF-16. Only one that states
    // the form and says it is not Unicode is read as 8-bit.
    const bool unicode = !IndexSettings.tail_unicode_set() || IndexSettings.tail_strings_unicode();

    std::vector<TIndexTypeRec> types;
    try {
        fTypeFileStream =
            std::make_unique<TTypeFileStream>(std::make_unique<TIndexReadStream>(fTypeOrderFilename), fTool, false);
        fTypeFileStream->SetUnicode(unicode);
        // Words of an 8-bit index are read in its code page and kept (and saved) as UTF-16.
        fTypeFileStream->SetCodePage(IndexSettings.TextSettings().codepage());
        UnicodeString why;
        if (!fTypeFileStream->ReadAllData(types, &why))
            return Fail(Format(_QBFailedToReadX, {fTypeOrderFilename}) + u": " + why);
    } catch (const std::exception& e) {
        return Fail(Format(_QBFailedToReadX, {fTypeOrderFilename}) + u": " +
                    StreamProblemText(e, fTypeOrderFilename));
    }
    // The two files must belong together: every type's places lie among the tokens and the
    // frequencies add up to the tokens.
    int64_t sum = 0;
    // Starts at -1 so that an index without types gives a running-word base of at least 0.
    int32_t last_count = -1;
    for (const TIndexTypeRec& r : types) {
        if (r.freq <= 0 || r.first_token_place < 0 || r.first_token_place >= n || r.last_token_place < 0 ||
            r.last_token_place >= n || r.n_texts <= 0)
            return Fail(Format(_QBXORYNotFoundOrFaulty, {fTypeOrderFilename, fTokenOrderFilename}));
        sum += r.freq;
        last_count = std::max(last_count, r.last_running_word_count);
    }
    if (sum != n)
        return Fail(Format(_QBXORYNotFoundOrFaulty, {fTypeOrderFilename, fTokenOrderFilename}));
    if (!ReadStatsAndMarkup())
        return Fail(fLastError.empty() ? Format(_QBFailedToReadX, {fStatsFilename}) : fLastError);

    TotalTokensInIndex = n - IndexSettings.tail_subtracted_tokens();
    overall_index_types = static_cast<int32_t>(types.size());
    // New texts must be numbered after every running word already counted. With a stored count of
    // 5000 and a highest count of 7999 among the types, the base is 8000.
    fRunningWordBase = std::max(IndexSettings.tail_latest_text_running_words(), last_count + 1);
    // The index's minimum loading frequency holds (one set before the load is replaced); a stored
    // 0 stands for the settings library's.
    if (IndexSettings.minimum_load_frequency() == 0) {
        wordlist_index_settings_rec library;
        GetWordlistIndexSettings(library);
        IndexSettings.Setminimum_load_frequency(library.minimum_load_frequency());
    }
    // A reader may leave out rare types to save memory. A writer needs them all: a word that was
    // left out would be given a second number when met again, and Save refuses a list with a type
    // missing.
    KeepTypes(types, fIndexMode == ifo_read_for_analysis ? IndexSettings.minimum_load_frequency() : 1);
    const auto& records = TypeIndexTree.Records();
    fCounts.clear();
    if (fIndexMode != ifo_read_for_analysis) {
        // While words are added the counts live here, one entry per type number, and Synced copies
        // them back to the records. A reader adds nothing, so its fCounts stays empty.
        fCounts.resize(records.size());
        for (size_t t = 0; t < records.size(); ++t)
            if (const TIndexTypeRec* r = records[t].get())
                fCounts[t] = {r->freq, r->n_texts, r->last_running_word_count, r->last_token_place};
    }
    if (fIndexMode == ifo_add_texts) {
        // The stream that reads the old file is let go first, as StartNewTokenFile puts the stream
        // of the new file in its place. The count is passed on in n.
        fTokenFileStream.reset();
        if (!StartNewTokenFile(n))
            return false;
    }
    return true;
}

// Moves the wanted records out of types, which is of no further use to the caller. The vector is
// sized for all types, so that a record's index stays its type number. With min_freq 5, a type met
// 3 times leaves an empty place, and looking up its word gives -1.
void TIndexHandler::KeepTypes(std::vector<TIndexTypeRec>& types, int32_t min_freq) {
    min_freq = std::max(min_freq, 1);
    least_frequent_entry_showing = INT32_MAX;
    TypeIndexTree.Clear();
    TokenIndexTree.Clear();
    const int32_t n = fTokenFileStream ? fTokenFileStream->TokenEntries() : 0;
    TypeIndexTree.fTotal_tokens = n;
    TokenIndexTree.fTotal_tokens = n;
    auto& records = TypeIndexTree.Records();
    records.resize(types.size());
    for (TIndexTypeRec& r : types) {
        if (r.freq < min_freq)
            continue;
        least_frequent_entry_showing = std::min(least_frequent_entry_showing, r.freq);
        // Must come before the next line, which moves the word out of r.
        TokenIndexTree.Add(r.w, r.word_type_num);
        records[r.word_type_num] = std::make_unique<TIndexTypeRec>(std::move(r));
    }
}

// Brings back the types that the minimum frequency kept out at the load, by reading the type file
// once more. The place tables are then built again, since BuildPlaces passes over types that are
// not held.
bool TIndexHandler::LoadTypesForAnalysis() {
    SetMinimumLoadingFrequency(1);
    // Modes 0 and 1 hold every type already.
    if (!fOk || fIndexMode != ifo_read_for_analysis)
        return fOk;
    std::vector<TIndexTypeRec> types;
    try {
        UnicodeString why;
        if (!fTypeFileStream || !fTypeFileStream->ReadAllData(types, &why))
            return Fail(Format(_QBFailedToReadX, {fTypeOrderFilename}) +
                        (why.empty() ? UnicodeString() : u": " + why));
    } catch (const std::exception& e) {
        return Fail(Format(_QBFailedToReadX, {fTypeOrderFilename}) + u": " +
                    StreamProblemText(e, fTypeOrderFilename));
    }
    // The file was checked at the load; it is the same file (the lock keeps writers away).
    if (static_cast<int32_t>(types.size()) != overall_index_types)
        return Fail(Format(_QBXORYNotFoundOrFaulty, {fTypeOrderFilename, fTokenOrderFilename}));
    KeepTypes(types, 1);
    return BuildPlaces();
}

// Call this before any word is handled. Two valid files are opened and one alone is an error; with
// neither, a reader fails and an adder goes on as if making a new index. When making a new index,
// whatever is there is ignored until the save.
bool TIndexHandler::LoadedTheFiles() {
    fLastError.clear();
    if (!fOk)
        return Fail(u"no index file name");
    if (!LockIndex()) {
        fOk = false;
        return false;
    }
    // Looked at only once the lock is held, so that no writer can replace the files between this
    // test and the opening.
    const bool types_valid = IsIndexFile<TTypeProbe>(fTypeOrderFilename, fTool);
    const bool tokens_valid = IsIndexFile<TTokenFileStream>(fTokenOrderFilename, fTool);
    if (fIndexMode != ifo_make_new && types_valid != tokens_valid) {
        fOk = false;
        fLastError = Format(_QBXORYNotFoundOrFaulty, {fTypeOrderFilename, fTokenOrderFilename});
        TDialogRequest box;
        box.Caption = UnicodeString(_QBError);
        box.Text = fLastError;
        box.Type = TMsgDlgType::Warning;
        (void)FormCentredMessageDlg(box);
        return false;
    }
    if (fIndexMode != ifo_make_new && types_valid) {
        fOk = OpenExisting();
        // Look-ups follow chains all over the token file: they read it mapped.
        if (fOk && fIndexMode == ifo_read_for_analysis) {
            // A failed mapping is no error: the records are then read from the file, with the same
            // result.
            if (auto* file = dynamic_cast<TQBFileStream*>(&fTokenFileStream->Stream()))
                (void)fTokenFileStream->MapRecords(file->Handle());
            // Comes after the mapping, as it reads the type number of every token.
            fOk = BuildPlaces();
        }
        return fOk;
    }
    if (fIndexMode == ifo_read_for_analysis) {
        fOk = false;
        return Fail(Format(_QBXORYNotFoundOrFaulty, {fTypeOrderFilename, fTokenOrderFilename}));
    }
    // A fresh index: nothing of an old one is touched before the save.
    fIndexMode = ifo_make_new;
    IndexSettings.Setrunning_word_base(0);
    IndexSettings.Settail_strings_unicode(true);
    IndexSettings.Settail_unicode_set(true);
    TypeIndexTree.Clear();
    TokenIndexTree.Clear();
    fCounts.clear();
    overall_index_types = 0;
    fRunningWordBase = 0;
    // Even an empty index gets its building file now, so that a folder that can't be written shows
    // before any text is read.
    fOk = StartNewTokenFile(0);
    return fOk;
}

bool TIndexHandler::ReadyToStartComputing() {
    this_files_index_entries = 0;
    DudSeeds = 0;
    return fOk;
}

void TIndexHandler::SetRunningWordsAtFileStart(int32_t n) {
    MyYieldProcess();
    this_files_index_entries = 0;
    // n counts within this run and the base covers the texts already in the index: with a base of
    // 8000 and n = 1200 the text starts at 9200. The sum also goes into the settings, from which
    // the next load takes its base.
    run_ws_atFileStart = n + fRunningWordBase;
    IndexSettings.Settail_latest_text_running_words(run_ws_atFileStart);
}

bool TIndexHandler::HandleAHashedWord(int32_t& valid_type_token_ratio_types, UnicodeStringView w, uint64_t hash,
                                      int32_t file_number, int32_t byte_position,
                                      int32_t overall_running_word_count, uint8_t Textfeature) {
    // A short word is padded here, so that it is counted as a held word is.
    if (w.size() <= TTokenIndexTree::kPaddedUnits) {
        // FindPadded reads past the end of a short word, which the caller's text may not allow, so
        // the word is looked up in this copy. It lives only for the call; a new type makes its own
        // copy of the word.
        char16_t padded[TTokenIndexTree::kPaddedUnits];
        PadUnits(w.data(), w.size(), padded);
        return HandleAPaddedWord(valid_type_token_ratio_types, UnicodeStringView(padded, w.size()), hash,
                                 file_number, byte_position, overall_running_word_count, Textfeature);
    }
    return HandleAPaddedWord(valid_type_token_ratio_types, w, hash, file_number, byte_position,
                             overall_running_word_count, Textfeature);
}

inline bool TIndexHandler::HandleFound(int64_t found, int32_t& valid_type_token_ratio_types, UnicodeStringView w,
                                       uint64_t hash, int32_t file_number, int32_t byte_position,
                                       int32_t overall_running_word_count, uint8_t Textfeature) {
    // Type t is record t and counts t (types are numbered as they are added).
    if (found >= 0)
        return static_cast<size_t>(found) < fCounts.size() &&
               CountedAgain(static_cast<uint32_t>(found), file_number, byte_position, overall_running_word_count,
                            Textfeature);
    // The count before the append is the index the new record will get, so it must be taken before
    // TokenWritten adds the record.
    const int32_t T = fTokenFileStream->TokenEntries();
    const int64_t t = NewType(valid_type_token_ratio_types, w, hash, overall_running_word_count + fRunningWordBase, T);
    return t >= 0 && TokenWritten(static_cast<uint32_t>(t), file_number, byte_position, Textfeature);
}

bool TIndexHandler::HandleAPaddedWordOnce(int32_t& valid_type_token_ratio_types, UnicodeStringView w,
                                          uint64_t hash, int32_t file_number, int32_t byte_position,
                                          int32_t overall_running_word_count, uint8_t Textfeature) {
    // BuildingFileReady stands last because it can copy the whole token file. After a save the
    // first new word sets this off, and later words find the file ready.
    if (!fOk || !fTokenFileStream || fIndexMode == ifo_read_for_analysis || !BuildingFileReady())
        return false;
    try {
        return HandleFound(TokenIndexTree.FindPadded(w, hash), valid_type_token_ratio_types, w, hash, file_number,
                           byte_position, overall_running_word_count, Textfeature);
    } catch (const std::exception&) {
        // A problem while reading or writing the files counts as a word not handled, so callers
        // need to test only the result.
        return false;
    }
}

// Adds one entry each to TypeIndexTree and fCounts, in step, so that the type number is the index
// in both. The token record itself is written by the caller afterwards.
int64_t TIndexHandler::NewType(int32_t& valid_type_token_ratio_types, UnicodeStringView w, uint64_t hash,
                               int32_t running, int32_t token_place) {
    // A type number has 28 bits, the upper four being the text markers. The number 0x0FFFFFFF can
    // still be given; the next word is refused, before anything has been changed.
    if (overall_index_types > static_cast<int32_t>(kTypeNumberMask))
        return -1;
    auto r = std::make_unique<TIndexTypeRec>();
    ++valid_type_token_ratio_types;
    r->n_texts = 1;
    r->freq = 1;
    r->word_type_num = static_cast<uint32_t>(overall_index_types);
    r->last_running_word_count = running;
    r->first_token_place = token_place;
    r->last_token_place = token_place;
    r->w = UnicodeString(w);
    ++overall_index_types;
    ++this_files_index_entries;
    const uint32_t t = r->word_type_num;
    TokenIndexTree.Add(r->w, t, hash);
    fCounts.push_back({1, 1, running, token_place});
    TypeIndexTree.Records().push_back(std::move(r));
    return t;
}

// Hands back the hash, so that the caller can pass it on to HandleAHashedWord and the word is
// hashed only once.
uint64_t TIndexHandler::PrefetchWord(UnicodeStringView w) {
    const uint64_t hash = TTokenIndexTree::HashOf(w);
    PrefetchHashed(hash);
    return hash;
}

bool TIndexHandler::UpdatedMarkupSections(TSectionStartsList& ASectionStartsList) {
    for (int32_t i = 0; i < ASectionStartsList.Count(); ++i)
        fMarkupSectionStarts.Add(ASectionStartsList.Items(i));
    // Emptied so that the caller can gather the next text's sections in the same list without
    // adding these twice.
    ASectionStartsList.Clear();
    return true;
}

// The mark goes on the last token written, so call this after a text's last word and before the
// first word of the next. False when there is no token to mark.
bool TIndexHandler::EndOfText() {
    return fTokenFileStream && fTokenFileStream->MakeLastEntryEOT();
}

bool TIndexHandler::ProcessAfterWordHandling(std::string_view aSettings,
                                             const TQuillBenchStringlist& NotesToAdd) {
    // Settings of any other size are passed over and the index keeps those it has.
    if (aSettings.size() == kIndexWordlistSettingsSize)
        std::memcpy(IndexSettings.Bytes() + kIndexWordlistSettingsOffset, aSettings.data(), aSettings.size());
    TQuillBenchStringlist notes;
    TGridHeaderList headings(kCorpusIndexListType);
    // fTypeFileStream is there only when an existing index was loaded. Its notes and headings are
    // carried over and the new notes follow them; a fresh index gets the standard headings.
    if (fTypeFileStream) {
        notes.AddStrings(fTypeFileStream->Notes());
        headings.CopyFrom(fTypeFileStream->GridHeadings());
    } else {
        headings.CopyFrom(*MakeDefaultGridHeaderList(kCorpusIndexListType));
    }
    if (fIndexMode == ifo_add_texts)
        notes.Add(UnicodeString(_QBAddingToIndex));
    notes.AddStrings(NotesToAdd);
    return Save(notes, headings);
}

// The order is what protects the old index: the type file is made up in memory, the token file is
// completed and synced, the new type file is written under the writer's care, and only then are
// the two put in place. A failure before the rename leaves the old files as they were.
bool TIndexHandler::Save(const TQuillBenchStringlist& ANotes, const TGridHeaderList& AHeadings) {
    fLastError.clear();
    if (fIndexMode == ifo_read_for_analysis)
        return Fail(Format(_QBIndexReadOnlyX, {fBase}));
    if (!fOk || !fTokenFileStream || !BuildingFileReady())
        return Fail(Format(_QBFailedToSaveX, {UnicodeString(_QBIndex)}));
    const UnicodeString failed = Format(_QBFailedToSaveX, {UnicodeString(_QBIndex)});
    try {
        // The type file, whole, in memory.
        TTypeFileStream types(std::make_unique<TQBMemoryStream>(), fTool, false);
        types.SetUnicode(true);
        types.GridHeadings().CopyFrom(AHeadings);
        types.Notes().AddStrings(ANotes);
        std::vector<TIndexTypeRec> list;
        list.reserve(TypeIndexTree.Records().size());
        for (size_t t = 0; t < TypeIndexTree.Records().size(); ++t) {
            // The records' own counts are out of date while words are being added; Synced brings
            // them up to date before they are copied.
            const TIndexTypeRec* r = Synced(static_cast<uint32_t>(t));
            if (!r)
                return Fail(failed + u": a type is missing");
            list.push_back(*r);
            list.back().word_type_num &= kTypeNumberMask;
        }
        if (!types.WriteAllData(list))
            return Fail(failed);
        const std::string& type_bytes = static_cast<TQBMemoryStream&>(types.Stream()).Bytes();

        // The token file: records, header, settings block, on the disk.
        IndexSettings.Settail_saves(std::max(IndexSettings.tail_saves(), 1));
        IndexSettings.Settail_strings_unicode(true);
        IndexSettings.Settail_unicode_set(true);
        // The links must be made before Saved writes out what remains and the header. The count of
        // types is one above the highest type number, which is the bound RelinkChains asks for.
        if (!fTokenFileStream->RelinkChains(static_cast<uint32_t>(overall_index_types)) ||
            !fTokenFileStream->Saved())
            return Fail(failed + u": " + fBuildingTokens);
        TQBStream& s = fTokenFileStream->Stream();
        // The block is found again only by its place behind the N records, so it is written after
        // them and at exactly 61 + 16 * N.
        s.Seek(kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(fTokenFileStream->TokenEntries()));
        s.WriteBytes(IndexSettingsBlockBytes(IndexSettings));
        // Without this a power failure after the rename could leave the real name on a file whose
        // data never reached the disk.
        if (!SyncFile(static_cast<TQBFileStream&>(s).Handle()))
            return Fail(failed + u": " + fBuildingTokens);
        MyYieldProcess();

        TAtomicFileWriter type_writer;
        UnicodeString why;
        if (!type_writer.Open(fTypeOrderFilename, &why) || !type_writer.Write(type_bytes, &why))
            return Fail(failed + u": " + why);
        // The point of no return: both new files are whole on the disk.
        std::error_code ec;
        std::filesystem::rename(PathFromUnicode(fBuildingTokens), PathFromUnicode(fTokenOrderFilename), ec);
        if (ec)
            return Fail(failed + u": " + UnicodeFromPath(ec.message()));
        // The building name no longer exists. Emptying it keeps RemoveUnfinished from looking for
        // it, and tells BuildingFileReady that the next word needs a new file.
        fBuildingTokens.clear();
        if (!type_writer.Commit(&why))
            return Fail(failed + u": " + why);
        TotalTokensInIndex = fTokenFileStream->TokenEntries() - IndexSettings.tail_subtracted_tokens();
        // An index without a statistics list is saved without those files. SaveStatsAndMarkup
        // answers false for a missing list, hence the test in front.
        if (fStats && !SaveStatsAndMarkup())
            return Fail(failed + u": " + fLastError);
    } catch (const std::exception& e) {
        return Fail(failed + u": " + StreamProblemText(e, fTokenOrderFilename));
    }
    // The index now stands as saved: the stream reads the saved file, and more words or another
    // save start a new file beside it (BuildingFileReady).
    fIndexMode = ifo_add_texts;
    return true;
}

// Makes sure that words go into an unfinished file and not into the saved one. After a save this
// copies the saved records into a new building file, so adding to a large index costs one whole
// copy the first time.
bool TIndexHandler::BuildingFileReady() {
    if (!fBuildingTokens.empty())
        return true;
    // Read before the stream is let go, because it says how many records to copy.
    const int32_t n = fTokenFileStream ? fTokenFileStream->TokenEntries() : 0;
    fTokenFileStream.reset();
    if (!StartNewTokenFile(n)) {
        // There is no stream to write to any more, so the handler refuses further work.
        fOk = false;
        return false;
    }
    return true;
}

// A missing statistics file is not an error, and the markup sections are then not looked for
// either. A file that is there but can't be read makes the load fail.
bool TIndexHandler::ReadStatsAndMarkup() {
    if (!fStats)
        return true;
    if (!Exists(fStatsFilename))
        return true;
    UnicodeString why;
    if (!fStats->ReadFromFile(fStatsFilename, &why))
        return Fail(why);
    if (!Exists(fMarkupSectionsFilename))
        return true;
    try {
        TQBFileStream s(fMarkupSectionsFilename, TQBFileMode::fmOpenRead);
        // Read into a list of its own first, so that a file that breaks off in the middle leaves
        // the sections held so far unchanged.
        TSectionStartsList list;
        list.LoadFromStream(s);
        fMarkupSectionStarts = std::move(list);
    } catch (const std::exception& e) {
        return Fail(Format(_QBFailedToReadX, {fMarkupSectionsFilename}) + u": " +
                    StreamProblemText(e, fMarkupSectionsFilename));
    }
    return true;
}

bool TIndexHandler::SaveStatsAndMarkup() {
    if (!fStats)
        return false;
    UnicodeString why;
    if (!fStats->SaveToFile(fStatsFilename, &why))
        return Fail(why);
    TQBMemoryStream bytes;
    fMarkupSectionStarts.SaveToStream(bytes);
    if (!WriteFileAtomically(fMarkupSectionsFilename, bytes.Bytes(), &why))
        return Fail(why);
    return true;
}

// Copies the live counts of type t into its record and answers the record, still owned by the
// tree. With an empty fCounts, as in a reader, the record stands as the file gave it. Null when
// the type is not held.
TIndexTypeRec* TIndexHandler::Synced(uint32_t t) {
    TIndexTypeRec* r = TypeIndexTree.Find(t);
    if (r && t < fCounts.size()) {
        const TTypeCounts& c = fCounts[t];
        r->freq = c.freq;
        r->n_texts = c.n_texts;
        r->last_running_word_count = c.last_running_word_count;
        r->last_token_place = c.last_token_place;
    }
    return r;
}

// The counts are those at the time of the call. Words added later show in the record only after
// another call.
const TIndexTypeRec* TIndexHandler::PointerFromWordType(uint32_t t) {
    return Synced(t);
}

// Groups the token indices by type in one pass, as a counting sort does: the frequencies give each
// type its stretch of fPlaces, and the tokens then fill the stretches in text order. Frequencies
// 3, 2 and 4 give the starts 0, 3 and 5, and each type's places come out ascending.
bool TIndexHandler::BuildPlaces() {
    const auto& records = TypeIndexTree.Records();
    const int32_t n = fTokenFileStream ? fTokenFileStream->TokenEntries() : 0;
    fPlaceStarts.assign(records.size(), 0);
    fTextPlaceStarts.assign(records.size(), kNoTextPlaces);
    uint64_t total = 0;
    uint64_t text_total = 0;
    for (size_t t = 0; t < records.size(); ++t) {
        // A type that is not held gets a start too, but no room: the next type starts at the same
        // place.
        fPlaceStarts[t] = static_cast<uint32_t>(total);
        if (!records[t])
            continue;
        const auto freq = static_cast<uint64_t>(std::max(records[t]->freq, 0));
        total += freq;
        // Text places cost memory for every token, so only types of at least this frequency get
        // them; the others keep kNoTextPlaces.
        if (records[t]->freq >= kTextPlacesFrequency) {
            fTextPlaceStarts[t] = static_cast<uint32_t>(text_total);
            text_total += freq;
        }
    }
    // The load checked that the frequencies add up to the tokens.
    if (total > static_cast<uint64_t>(std::max(n, 0)))
        return Fail(Format(_QBXORYNotFoundOrFaulty, {fTypeOrderFilename, fTokenOrderFilename}));
    // Serves as the write position of each type while the tokens are read, and stands at the end
    // of its places afterwards.
    fPlaceEnds = fPlaceStarts;
    try {
        fPlaces.clear();
        fTextPlaces.clear();
        fPlaces.resize(static_cast<size_t>(total));
        fTextPlaces.resize(static_cast<size_t>(text_total));
        // The end of each type's places: where the next loaded type's begin.
        std::vector<uint32_t> limits(records.size());
        for (size_t t = 0; t < records.size(); ++t)
            limits[t] = fPlaceStarts[t] + (records[t] ? static_cast<uint32_t>(std::max(records[t]->freq, 0)) : 0);
        constexpr int32_t kBlock = 1 << 16;
        std::vector<uint32_t> types;
        std::vector<TIndexJumpTo> text_places;
        for (int32_t from = 0; from < n; from += kBlock) {
            // The last block may be shorter: 150000 tokens are read as 65536, 65536 and 18928.
            const int32_t count = std::min(kBlock, n - from);
            if (!fTokenFileStream->ReadTypeNumbers(from, count, types,
                                                   text_total > 0 ? &text_places : nullptr))
                return Fail(Format(_QBFailedToReadX, {fTokenOrderFilename}));
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t t = types[static_cast<size_t>(i)];
                // Passes over tokens of types that are not held, whose limit is their start. It
                // also stops a type with more tokens than its frequency says from writing into its
                // neighbour's places.
                if (t >= limits.size() || fPlaceEnds[t] >= limits[t])
                    continue;
                // The k-th place of a type has its text place at k of the type's text places.
                if (const uint32_t text_start = fTextPlaceStarts[t]; text_start != kNoTextPlaces)
                    fTextPlaces[text_start + (fPlaceEnds[t] - fPlaceStarts[t])] =
                        text_places[static_cast<size_t>(i)];
                // Advances the position, so the text place above has to be stored first.
                fPlaces[fPlaceEnds[t]++] = from + i;
            }
            MyYieldProcess();
        }
    } catch (const std::bad_alloc&) {
        // All five tables are emptied together, so that the look-ups below find no places rather
        // than half-filled ones.
        fPlaces.clear();
        fTextPlaces.clear();
        fPlaceStarts.clear();
        fPlaceEnds.clear();
        fTextPlaceStarts.clear();
        return Fail(Format(_QBFailedToReadX, {fTokenOrderFilename}) + u": not enough memory for its places");
    }
    return true;
}

// The span points into fPlaces and holds only until the places are built again. It is empty for a
// type that is unknown or not held.
std::span<const int32_t> TIndexHandler::PlacesOfType(uint32_t t) const {
    if (t >= fPlaceEnds.size())
        return {};
    return {fPlaces.data() + fPlaceStarts[t], fPlaceEnds[t] - fPlaceStarts[t]};
}

// Entry k belongs to entry k of PlacesOfType. False means that no text places are kept for this
// type, not that it has no tokens, so the caller must then get them from the token records.
bool TIndexHandler::TextPlacesOfType(uint32_t t, std::span<const TIndexJumpTo>& places) const {
    places = {};
    if (t >= fTextPlaceStarts.size() || t >= fPlaceEnds.size() || fTextPlaceStarts[t] == kNoTextPlaces)
        return false;
    places = {fTextPlaces.data() + fTextPlaceStarts[t], fPlaceEnds[t] - fPlaceStarts[t]};
    return true;
}

// A reader copies the grouped places. In the other modes the chain is followed through the token
// file, from the type's first token along next_known_token, one record read for each place.
std::vector<int32_t> TIndexHandler::TokenPlaces(uint32_t t) {
    std::vector<int32_t> places;
    if (fIndexMode == ifo_read_for_analysis) {
        const std::span<const int32_t> grouped = PlacesOfType(t);
        return {grouped.begin(), grouped.end()};
    }
    const TIndexTypeRec* r = Synced(t);
    if (!r || !fTokenFileStream)
        return places;
    places.reserve(static_cast<size_t>(std::max(r->freq, 0)));
    int32_t at = r->first_token_place;
    TTokensFileRec rec;
    // The frequency bounds the walk, so a chain that leads back to itself still ends.
    while (at >= 0 && static_cast<int32_t>(places.size()) < r->freq) {
        try {
            // A record of another type means that the chain has gone astray; the places found up
            // to there are still answered, as they are when a record can't be read. The call also
            // fills rec, whose link is followed below.
            if (fTokenFileStream->ReadTokenTypeNumber(at, rec) != t)
                break;
        } catch (const std::exception&) {
            break;
        }
        places.push_back(at);
        at = rec.next_known_token;
    }
    return places;
}

} // namespace phrasel
