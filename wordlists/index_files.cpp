// The corpus index files and their streams: header, token records, type records, settings block.

#include "wordlists/index_files.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/runtime.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

namespace {

// Writes the four fields at fixed offsets 0, 4, 8 and 12, the layout GetRec reads back. Copying
// with memcpy lets p point anywhere in a byte buffer, with no alignment needed.
void PutRec(char* p, const TTokensFileRec& r) {
    std::memcpy(p, &r.word_type_number, 4);
    std::memcpy(p + 4, &r.next_known_token, 4);
    std::memcpy(p + 8, &r.file_number, 4);
    std::memcpy(p + 12, &r.file_byte_position, 4);
}

// The inverse of PutRec. The record is returned by value, so it stays valid after the buffer or
// the mapping it came from is gone.
TTokensFileRec GetRec(const char* p) {
    TTokensFileRec r;
    std::memcpy(&r.word_type_number, p, 4);
    std::memcpy(&r.next_known_token, p + 4, 4);
    std::memcpy(&r.file_number, p + 8, 4);
    std::memcpy(&r.file_byte_position, p + 12, 4);
    return r;
}

// A record in memory is its 16 bytes in the file: four little-endian 32-bit fields in order.
constexpr bool kRecordsAreFileBytes = std::endian::native == std::endian::little &&
                                      sizeof(TTokensFileRec) == kTokenRecSize &&
                                      std::is_trivially_copyable_v<TTokensFileRec> &&
                                      offsetof(TTokensFileRec, file_byte_position) == 12;
// Flush writes fPending straight from memory, while other paths go field by field through PutRec
// and GetRec. Both must give the same bytes, so a build where the struct has padding, another
// field order or big-endian numbers is stopped here.
static_assert(kRecordsAreFileBytes, "token records are written from memory as they stand");

// The index is widened before the multiplication: at 16 bytes a record, record 134,217,728 already
// begins 2^31 bytes behind the header, more than an int32_t holds.
int64_t TokenRecPosition(int32_t index) {
    return kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(index);
}

} // namespace

// ---- Settings block ------------------------------------------------------------------------------

std::string IndexSettingsBlockBytes(const wordlist_index_settings_rec& settings) {
    // Works on a copy, so the caller's settings keep their plain running word base and their own
    // version number.
    wordlist_index_settings_rec out = settings;
    // The base is stored as -(base + 1), which makes it negative even for base 0: 0 is written as
    // -1 and 5 as -6. IndexSettingsFromBlock relies on that sign to recognise the form of the
    // block.
    out.Setrunning_word_base(-(settings.running_word_base() + 1));
    out.Setmi_version(7);
    return std::string(reinterpret_cast<const char*>(out.Bytes()), kIndexSettingsSize);
}

// Refuses a block that is too short or whose first number is not negative. In both cases settings
// is left as it was, and error, which may be null, gets the reason.
bool IndexSettingsFromBlock(std::string_view bytes, wordlist_index_settings_rec& settings,
                            UnicodeString* error) {
    if (bytes.size() < kIndexSettingsSize) {
        if (error)
            *error = u"the settings block is cut short";
        return false;
    }
    int32_t head;
    std::memcpy(&head, bytes.data(), 4);
    // A block made by IndexSettingsBlockBytes from a base of 0 or more begins with a negative
    // number, so zero or above marks the other form.
    if (head >= 0) {
        if (error)
            *error = u"the settings block is of an old form that can't be read";
        return false;
    }
    // The whole block is copied first, which also brings in the encoded base. The next statement
    // must follow it to put the decoded value back: a head of -6 gives -(-6 + 1) = 5.
    std::memcpy(settings.Bytes(), bytes.data(), kIndexSettingsSize);
    settings.Setrunning_word_base(-(head + 1));
    return true;
}

// ---- Reading an index file as it is --------------------------------------------------------------

namespace {
std::string ErrnoMessage(int error) {
    return std::generic_category().message(error);
}
} // namespace

// Asks the system at each call instead of remembering the size, so a file that has grown or shrunk
// since it was opened is seen as it is now.
int64_t TIndexReadStream::Size() const {
    struct stat info {};
    if (::fstat(Handle(), &info) != 0)
        Fail("can't be read: " + ErrnoMessage(errno));
    return info.st_size;
}

// Reads on until count bytes have come or the file ends, since one pread may answer fewer than
// asked. A short result therefore means the end of the file. fPosition moves on with each piece,
// so the next Read continues from there.
size_t TIndexReadStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    // pread answers at most this much at once on Linux.
    constexpr size_t kMaxChunk = 0x40000000;
    while (done < count) {
        ssize_t got;
        do
            got = ::pread(Handle(), out + done, std::min(count - done, kMaxChunk), fPosition);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            Fail("read error at offset " + std::to_string(fPosition) + ": " + ErrnoMessage(errno));
        if (got == 0)
            break; // the end of the file as it is now
        done += static_cast<size_t>(got);
        fPosition += got;
    }
    return done;
}

size_t TIndexReadStream::Write(const void* /*buffer*/, size_t /*count*/) {
    Fail("is open for reading only");
}

// ---- Common header -------------------------------------------------------------------------------

TIndexFileStream::TIndexFileStream(std::unique_ptr<TQBStream> stream, TToolType tool)
    : fStream(std::move(stream)), fTool(tool) {}

// Leaves the signature read in check and its type in list, and on success the stream just behind
// the signature. Anything that goes wrong, a stream error included, is answered with false rather
// than thrown.
bool TIndexFileStream::CheckSignature() {
    try {
        fStream->Seek(0);
        if (!check.ReadFromStream(*fStream))
            return false;
        if (!check.IsOfTool(fTool))
            return false;
        list = DiskFileType(check);
        return list == kCorpusIndexListType;
    } catch (const std::exception&) {
        return false;
    }
}

// Answers -1 for a foreign or damaged header, which keeps a true count of 0 (an empty index) apart
// from a failure.
int32_t TIndexFileStream::ReadNEntries() {
    if (!CheckSignature())
        return -1;
    try {
        fStream->Seek(kCheckSignatureSize);
        const int32_t n = fStream->ReadInt32();
        // The count comes from the file, and callers reserve memory by it. One that needs more
        // bytes than the file has, at the least size of an entry, is refused before it can cause a
        // huge allocation.
        if (!fStream->CountFits(n, MinBytesPerEntry()))
            return -1;
        return n;
    } catch (const std::exception&) {
        return -1;
    }
}

// Rewrites the signature and the count from byte 0 and leaves the stream right behind the count.
// TTypeFileStream::WriteAllData depends on that position: it writes its offset table next without
// a seek.
bool TIndexFileStream::WriteNEntries(int32_t total_entries_now) {
    try {
        fStream->Seek(0);
        MyYieldProcess();
        check.Fill(fTool, list_signature32(kCorpusIndexListType), 0, -1);
        check.WriteToStream(*fStream);
        fStream->WriteInt32(total_entries_now);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Words are stored with a closing zero and no length: a 16-bit zero in a Unicode index, one zero
// byte otherwise. ReadWord finds the end by that zero, so the two must change together.
void TIndexFileStream::WriteWord(UnicodeStringView w) {
    if (fUse_Unicode) {
        std::u16string units(w);
        units.push_back(0);
        fStream->WriteBuffer(units.data(), units.size() * 2);
        return;
    }
    std::string narrow = ConvertedFromWideString(w, fCodePage);
    // A zero byte would end the word early.
    std::replace(narrow.begin(), narrow.end(), '\0', '?');
    narrow.push_back(0);
    fStream->WriteBytes(narrow);
}

// Narrow bytes are gathered up to the closing zero and converted in one go, so a character of
// several bytes is never split by the conversion.
UnicodeString TIndexFileStream::ReadWord() {
    UnicodeString w;
    std::string narrow;
    for (;;) {
        const char16_t c = fUse_Unicode ? fStream->ReadUInt16() : fStream->ReadUInt8();
        if (c == 0)
            break;
        // Checked after the test for the closing zero and before the unit is added, so a word of
        // exactly kIndexMaxWordChars units still reads. The limit keeps a damaged file without
        // closing zeros from being read to its end as one word.
        if (static_cast<int32_t>(fUse_Unicode ? w.size() : narrow.size()) >= kIndexMaxWordChars)
            fStream->Fail("a word of the type file is longer than any word can be");
        if (fUse_Unicode)
            w.push_back(c);
        else
            narrow.push_back(static_cast<char>(c));
    }
    return fUse_Unicode ? w : ConvertedToWideString(narrow, fCodePage);
}

// ---- Token file ----------------------------------------------------------------------------------

TTokenFileStream::~TTokenFileStream() {
    (void)Flush();
    if (fMap)
        ::munmap(const_cast<char*>(fMap), fMapSize);
}

// Compares the file's present size with the mapped size before giving out the mapping, because
// touching mapped pages beyond the end of a shortened file raises SIGBUS instead of an error that
// could be caught. Null sends the callers to the ordinary file reads.
const char* TTokenFileStream::MappedWhole() const {
    if (!fMap)
        return nullptr;
    try {
        return fStream->Size() >= static_cast<int64_t>(fMapSize) ? fMap : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool TTokenFileStream::MapRecords(int fd) {
    const int64_t size = TokenRecPosition(fTokenEntries);
    // Maps once only, and only when all records counted are already in the file: records still in
    // fPending would be missing from the mapping. False is no failure of the index, as the readers
    // then go through fStream.
    if (fMap || fd < 0 || fTokenEntries <= 0 || !fPending.empty() || fStream->Size() < size)
        return false;
    // The mapping starts at byte 0, header included, so TokenRecPosition serves as an offset into
    // it as well as into the file. MAP_SHARED lets records rewritten in the file later be seen
    // through it.
    void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED)
        return false;
    fMap = static_cast<const char*>(p);
    fMapSize = static_cast<std::size_t>(size);
    return true;
}

// A header that can't be read leaves the present entry count alone; otherwise the count read
// becomes the number of records that already stand in the file.
int32_t TTokenFileStream::ReadNEntries() {
    const int32_t n = TIndexFileStream::ReadNEntries();
    if (n >= 0)
        SetTokenEntries(n);
    return n;
}

void TTokenFileStream::SetTokenEntries(int32_t n) {
    (void)Flush();
    // Setting both counts to n says that records 0 to n - 1 are in the file and none is waiting in
    // memory, so Pending answers null for all of them.
    fTokenEntries = n;
    fWritten = n;
}

// Records from fWritten up to fTokenEntries are still in fPending, in order. With 100 written and
// 103 in all, index 101 is fPending[1], while 99 must be read from the file and gives null. The
// pointer holds only until fPending next changes.
TTokensFileRec* TTokenFileStream::Pending(int32_t index) {
    if (index < fWritten || index >= fTokenEntries)
        return nullptr;
    return &fPending[static_cast<std::size_t>(index - fWritten)];
}

// The form of ReadTokenRec that doesn't throw: the record goes into fTokenFileRec, and false
// stands for an index out of range or a read error.
bool TTokenFileStream::ReadTextOrderRec(int32_t index) {
    MyYieldProcess();
    try {
        ReadTokenRec(index, fTokenFileRec);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TTokenFileStream::ReadTokenRec(int32_t index, TTokensFileRec& rec) {
    MyYieldProcess();
    // The mapping only while the file still holds it (one fstat a record: only a few single records
    // are read from a mapped index; many are read together with ReadTokenRecsAt).
    if (ReadMappedTokenRec(index, rec))
        return;
    ReadTokenRecFromFile(index, rec);
}

// Looks in memory first, then in the file. A failed seek or read is reported with the same
// EStreamError as a bad index, and rec is assigned only after the whole record has come, so a
// failure leaves it unchanged.
void TTokenFileStream::ReadTokenRecFromFile(int32_t index, TTokensFileRec& rec) {
    if (index < 0 || index >= fTokenEntries)
        throw EStreamError("Index Seek problem");
    if (const TTokensFileRec* p = Pending(index)) {
        rec = *p;
        return;
    }
    try {
        fStream->Seek(TokenRecPosition(index));
        char bytes[kTokenRecSize];
        fStream->ReadBuffer(bytes, sizeof bytes);
        rec = GetRec(bytes);
    } catch (const std::exception&) {
        throw EStreamError("Index Seek problem");
    }
}

// False means only that the mapping can't answer, not that the record is missing; ReadTokenRec
// then asks the file, and it is there that a bad index throws.
bool TTokenFileStream::ReadMappedTokenRec(int32_t index, TTokensFileRec& rec) const {
    if (!fMap || index < 0 || index >= fTokenEntries || !fPending.empty())
        return false;
    const auto at = static_cast<std::size_t>(TokenRecPosition(index));
    // The entry count may have grown since MapRecords ran, so a valid index can still lie beyond
    // the mapped bytes.
    if (at + kTokenRecSize > fMapSize)
        return false;
    const char* map = MappedWhole();
    if (!map)
        return false;
    rec = GetRec(map + at);
    return true;
}

uint32_t TTokenFileStream::ReadTokenTypeNumber(int32_t index, TTokensFileRec& rec) {
    ReadTokenRec(index, rec);
    return TypeRecWithoutTextMarker(rec.word_type_number);
}

// Fills out with the types of tokens from to from + count - 1, markers removed, and text_places,
// when given, with the text and byte position of the same tokens. A range outside the records
// gives false and empty vectors; a count of 0 within them gives true.
bool TTokenFileStream::ReadTypeNumbers(int32_t from, int32_t count, std::vector<uint32_t>& out,
                                       std::vector<TIndexJumpTo>* text_places) {
    out.clear();
    if (text_places)
        text_places->clear();
    // Written as a subtraction because from + count could overflow: with 10 entries and from 8, a
    // count of 2 passes and 3 is refused.
    if (from < 0 || count < 0 || count > fTokenEntries - from)
        return false;
    out.resize(static_cast<std::size_t>(count));
    if (text_places)
        text_places->resize(static_cast<std::size_t>(count));
    // Shared by both sources below, as mapped bytes and bytes read from the file have the same
    // layout. Text numbers in the records count from 1 and the places from 0, so text 1 becomes 0.
    const auto take = [&](const char* p) {
        for (int32_t i = 0; i < count; ++i, p += kTokenRecSize) {
            const TTokensFileRec r = GetRec(p);
            out[static_cast<std::size_t>(i)] = TypeRecWithoutTextMarker(r.word_type_number);
            if (text_places) {
                // The text number wraps rather than overflows in a damaged record.
                (*text_places)[static_cast<std::size_t>(i)] = {
                    static_cast<int32_t>(static_cast<uint32_t>(r.file_number) - 1u),
                    static_cast<uint32_t>(r.file_byte_position)};
            }
        }
    };
    if (static_cast<std::size_t>(TokenRecPosition(from + count)) <= fMapSize && fPending.empty())
        if (const char* map = MappedWhole()) {
            take(map + TokenRecPosition(from));
            return true;
        }
    // The single read below sees only the file, so records still in memory have to be written out
    // first.
    if (!Flush())
        return false;
    try {
        std::string bytes(static_cast<std::size_t>(count) * kTokenRecSize, '\0');
        fStream->Seek(TokenRecPosition(from));
        fStream->ReadBuffer(bytes.data(), bytes.size());
        take(bytes.data());
        return true;
    } catch (const std::exception&) {
        out.clear();
        if (text_places)
            text_places->clear();
        return false;
    }
}

// Reads records at any indices, in any order and with repeats, into the same places of out. It
// stops with false at the first bad index or read error, and out then holds only the records
// before it.
bool TTokenFileStream::ReadTokenRecsAt(std::span<const int32_t> indices, std::vector<TTokensFileRec>& out) {
    out.resize(indices.size());
    // The mapping is used only if it covers all the records counted, so in the loop a check of the
    // index against fTokenEntries is enough.
    const char* map = fPending.empty() && static_cast<std::size_t>(TokenRecPosition(fTokenEntries)) <= fMapSize
                          ? MappedWhole()
                          : nullptr;
    if (map) {
        // Far enough ahead for the memory to come while the records before are copied.
        constexpr std::size_t kAhead = 48;
        const std::size_t n = indices.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                const int32_t ahead = indices[i + kAhead];
                // An index further on hasn't been checked yet, so it is tested before an address
                // is formed from it. A bad one is just passed over here and refused when its own
                // turn comes.
                if (ahead >= 0 && ahead < fTokenEntries)
                    __builtin_prefetch(map + TokenRecPosition(ahead));
            }
            const int32_t at = indices[i];
            if (at < 0 || at >= fTokenEntries)
                return false;
            out[i] = GetRec(map + TokenRecPosition(at));
        }
        return true;
    }
    // From the file as it is (records still in memory first).
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int32_t at = indices[i];
        if (at < 0 || at >= fTokenEntries)
            return false;
        if (const TTokensFileRec* p = Pending(at)) {
            out[i] = *p;
            continue;
        }
        try {
            fStream->Seek(TokenRecPosition(at));
            char bytes[kTokenRecSize];
            fStream->ReadBuffer(bytes, sizeof bytes);
            out[i] = GetRec(bytes);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// Reads a block of up to kTokenRecBlock records. False doesn't always mean nothing was read: near
// the end of the index the records there are stand at the front of into, with blank ones behind.
// With 10 entries, index 8 and how_many 5, two records are filled and the answer is false.
bool TTokenFileStream::ReadSeveralTextOrderRecs(int32_t index, int32_t how_many, TTokensFileRecArray& into) {
    MyYieldProcess();
    // Clears the whole block first, so that no record of an earlier read remains behind a short
    // one.
    into.fill(TTokensFileRec{});
    if (how_many > kTokenRecBlock)
        how_many = kTokenRecBlock;
    if (index < 0 || how_many < 0)
        return false;
    // Clamped to the records there are: the bytes behind them are the settings block.
    const int32_t available = index < fTokenEntries ? fTokenEntries - index : 0;
    const int32_t n = std::min(how_many, available);
    if (!Flush())
        return false;
    // A mapped index's block comes from the mapping (the file read as it is: see MappedWhole).
    if (n > 0 && static_cast<std::size_t>(TokenRecPosition(index + n)) <= fMapSize)
        if (const char* map = MappedWhole()) {
            for (int32_t i = 0; i < n; ++i)
                into[static_cast<std::size_t>(i)] = GetRec(map + TokenRecPosition(index + i));
            return n == how_many;
        }
    try {
        if (n > 0) {
            char bytes[kTokenRecBlock * kTokenRecSize];
            fStream->Seek(TokenRecPosition(index));
            fStream->ReadBuffer(bytes, static_cast<std::size_t>(n) * kTokenRecSize);
            for (int32_t i = 0; i < n; ++i)
                into[static_cast<std::size_t>(i)] = GetRec(bytes + i * kTokenRecSize);
        }
    } catch (const std::exception&) {
        // A failed read may have got part of the way, so the block is blanked again and the caller
        // finds no mixture of records.
        into.fill(TTokensFileRec{});
        return false;
    }
    return n == how_many;
}

void TTokenFileStream::WriteRecAt(int32_t index, const TTokensFileRec& rec) {
    char bytes[kTokenRecSize];
    PutRec(bytes, rec);
    fStream->Seek(TokenRecPosition(index));
    fStream->WriteBuffer(bytes, sizeof bytes);
}

// Appends the records in memory behind those written. On failure fPending and fWritten stay as
// they were, so the records can still be found by Pending and a later Flush tries them again.
bool TTokenFileStream::Flush() {
    if (fPending.empty())
        return true;
    try {
        // If the file ends before the place where the next record belongs, writing there would
        // leave a gap of undefined records, so nothing is written.
        if (fStream->Size() < TokenRecPosition(fWritten))
            return false;
        fStream->Seek(TokenRecPosition(fWritten));
        // The records in memory are their file bytes (kRecordsAreFileBytes).
        fStream->WriteBuffer(fPending.data(), fPending.size() * kTokenRecSize);
        fWritten = fTokenEntries;
        fPending.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Changes only the link of a token to the next one of its type. A record still in memory is
// altered there and goes out with the next Flush; one already written is read, changed and written
// back. An index that can't be read changes nothing and isn't reported.
void TTokenFileStream::UpdateNextKnownToken(int32_t old_index, int32_t new_next_known_position) {
    if (TTokensFileRec* p = Pending(old_index)) {
        p->next_known_token = new_next_known_position;
        return;
    }
    TTokensFileRec rec;
    try {
        ReadTokenRec(old_index, rec);
    } catch (const std::exception&) {
        return;
    }
    rec.next_known_token = new_next_known_position;
    WriteRecAt(old_index, rec);
}

bool TTokenFileStream::MakeLastEntryEOT() {
    MyYieldProcess();
    if (fTokenEntries <= 0)
        return false;
    const int32_t last = fTokenEntries - 1;
    if (TTokensFileRec* p = Pending(last)) {
        // The mask keeps the type number and drops whatever marker the token had, so the text end
        // replaces a weaker marker instead of being mixed with it.
        p->word_type_number = (p->word_type_number & kTypeNumberMask) | kTextEndBit;
        return true;
    }
    try {
        TTokensFileRec rec;
        ReadTokenRec(last, rec);
        rec.word_type_number = (rec.word_type_number & kTypeNumberMask) | kTextEndBit;
        WriteRecAt(last, rec);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Rebuilds all next_known_token links from the type numbers alone, going from the last token to
// the first. next[t] holds the nearest later place of type t, or -1. For tokens a b a, token 2
// gets -1, token 1 gets -1 and token 0 gets 2. The old links aren't used, so after a failure part
// of the way the work can simply be done again.
bool TTokenFileStream::RelinkChains(uint32_t types) {
    if (!Flush())
        return false;
    constexpr int32_t kRelinkBlock = 1 << 16;
    try {
        std::vector<int32_t> next(types, -1);
        std::string bytes;
        for (int32_t end = fTokenEntries; end > 0;) {
            // Blocks are cut from the end, and the first block of the file takes what is left:
            // 150,000 tokens are done as 84,464 to 149,999, then 18,928 to 84,463, then 0 to
            // 18,927.
            const int32_t start = std::max(0, end - kRelinkBlock);
            bytes.resize(static_cast<std::size_t>(end - start) * kTokenRecSize);
            fStream->Seek(TokenRecPosition(start));
            fStream->ReadBuffer(bytes.data(), bytes.size());
            for (int32_t i = end - 1; i >= start; --i) {
                char* at = bytes.data() + static_cast<std::size_t>(i - start) * kTokenRecSize;
                TTokensFileRec rec = GetRec(at);
                // Only the lookup uses the masked number. The record keeps its markers when
                // written back, and a token that ends a text is still linked with the others of
                // its type.
                const uint32_t t = rec.word_type_number & kTypeNumberMask;
                rec.next_known_token = -1;
                // A type number beyond the table has no place in next, so such a token keeps the
                // -1 just set and stays outside the chains.
                if (t < types) {
                    rec.next_known_token = next[t];
                    next[t] = i;
                }
                PutRec(at, rec);
            }
            fStream->Seek(TokenRecPosition(start));
            fStream->WriteBuffer(bytes.data(), bytes.size());
            end = start;
            MyYieldProcess();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TTokenFileStream::Saved() {
    // The records go first and the count second: if they can't be written, the header is left
    // alone and doesn't promise records that aren't there.
    return Flush() && WriteNEntries(fTokenEntries);
}

// ---- Type file -----------------------------------------------------------------------------------

TTypeFileStream::TTypeFileStream(std::unique_ptr<TQBStream> stream, TToolType tool, bool created_new)
    : TIndexFileStream(std::move(stream), tool),
      fGridHeadings(created_new ? MakeDefaultGridHeaderList(kCorpusIndexListType)
                                : std::make_unique<TGridHeaderList>(kCorpusIndexListType)) {}

// Goes through the offset table: entry t gives the position of the record, whose length varies
// with its word.
std::unique_ptr<TIndexTypeRec> TTypeFileStream::ReadTypeRec(int32_t t) {
    if (t < 0 || t >= fTypeEntries)
        return nullptr;
    try {
        fStream->Seek(TypeRecPosition(t));
        return ReadTypeRecAt(t, fStream->ReadInt32());
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TIndexTypeRec> TTypeFileStream::ReadTypeRecAt(int32_t t, int32_t position) {
    try {
        // Records lie behind the offset table, so a position within the header or the table, or
        // past the end of the file, is refused as corrupt.
        if (position < TypeRecPosition(fTypeEntries) || position > fStream->Size())
            return nullptr;
        fStream->Seek(position);
        auto rec = std::make_unique<TIndexTypeRec>();
        rec->first_token_place = fStream->ReadInt32();
        rec->last_token_place = fStream->ReadInt32();
        rec->word_type_num = fStream->ReadUInt32();
        rec->last_running_word_count = fStream->ReadInt32();
        rec->n_texts = fStream->ReadInt32();
        rec->freq = fStream->ReadInt32();
        // Each record carries its own type number. A mismatch shows that the offset led to the
        // wrong place, even if the bytes there could be read as a record.
        if (rec->word_type_num != static_cast<uint32_t>(t))
            return nullptr;
        rec->w = ReadWord();
        return rec;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool TTypeFileStream::ReadAllData(std::vector<TIndexTypeRec>& types, UnicodeString* error) {
    auto fail = [&](UnicodeStringView why) {
        if (error)
            *error = UnicodeString(why);
        return false;
    };
    // The file as it is now, in one read, taken apart in memory: the records and their words are
    // many small reads.
    std::unique_ptr<TQBStream> file;
    try {
        fStream->Seek(0);
        // The copy begins at byte 0 of the file, so positions found in it, such as
        // fGridHeadingsStart, hold for the file too.
        std::string bytes = fStream->ReadBytes(fStream->Size());
        file = std::exchange(fStream, std::make_unique<TQBMemoryStream>(std::move(bytes)));
    } catch (const std::exception& e) {
        return fail(UTF8ToUnicode(e.what()));
    }
    // Puts the real file back into fStream on every way out, including the failures below, because
    // ReadNEntries, ReadTypeRecAt and ReadWord all read from fStream.
    struct TBackToTheFile {
        std::unique_ptr<TQBStream>& stream;
        std::unique_ptr<TQBStream>& file;
        ~TBackToTheFile() { stream = std::move(file); }
    } back{fStream, file};
    const int32_t n = ReadNEntries();
    if (n < 0)
        return fail(u"the header is not that of an index type file");
    fTypeEntries = n;
    std::vector<TIndexTypeRec> read;
    read.reserve(static_cast<std::size_t>(n));
    int64_t end = TypeRecPosition(n);
    // The offset table in one piece: the records then read one after another, rather than the
    // stream going back and forth between the table and the records.
    std::vector<int32_t> offsets(static_cast<std::size_t>(n));
    try {
        fStream->Seek(TypeRecPosition(0));
        fStream->ReadBuffer(offsets.data(), offsets.size() * sizeof(int32_t));
    } catch (const std::exception&) {
        return fail(u"the offset table is cut short");
    }
    for (int32_t t = 0; t < n; ++t) {
        int32_t position;
        std::memcpy(&position, &offsets[static_cast<std::size_t>(t)], sizeof position);
        std::unique_ptr<TIndexTypeRec> rec = ReadTypeRecAt(t, position);
        if (!rec)
            return fail(u"a type record is missing or corrupt");
        // The headings follow the last record, and the table need not list the records in file
        // order, so the furthest end reached is kept. With no types it remains the end of the
        // empty table.
        end = std::max(end, fStream->Position());
        read.push_back(std::move(*rec));
        if ((t & 1023) == 1023)
            MyYieldProcess();
    }
    try {
        fStream->Seek(end);
        fGridHeadingsStart = end;
        auto headings = std::make_unique<TGridHeaderList>(kCorpusIndexListType);
        UnicodeString why;
        if (!headings->ReadFromStream(*fStream, &why))
            return fail(u"the column headings can't be read: " + why);
        TQuillBenchStringlist notes;
        if (!notes.ReadFromStream(*fStream))
            return fail(u"the notes can't be read");
        // Headings and notes are replaced only once both have been read, and types only after
        // that, so a failure leaves the caller's list and the earlier headings and notes in place.
        fGridHeadings = std::move(headings);
        fNotes = std::move(notes);
    } catch (const std::exception&) {
        return fail(u"the column headings can't be read");
    }
    types = std::move(read);
    return true;
}

bool TTypeFileStream::WriteAllData(const std::vector<TIndexTypeRec>& types) {
    fTypeEntries = static_cast<int32_t>(types.size());
    if (!WriteNEntries(fTypeEntries))
        return false;
    try {
        TQBMemoryStream table;
        TQBMemoryStream records;
        // Offsets count from the start of the file, and the first record stands right behind a
        // table of one 32-bit offset per type.
        int64_t position = TypeRecPosition(fTypeEntries);
        // WriteWord writes to fStream, so a memory stream takes its place while the records are
        // built. Its position is then the distance of a record from the first one.
        std::unique_ptr<TQBStream> saved = std::exchange(fStream, std::make_unique<TQBMemoryStream>());
        for (const TIndexTypeRec& r : types) {
            // Taken before the record is written. A record is six 32-bit fields and its word: "ab"
            // in a Unicode index takes 24 + 6 = 30 bytes, so the next offset is 30 higher.
            table.WriteInt32(static_cast<int32_t>(position + fStream->Position()));
            fStream->WriteInt32(r.first_token_place);
            fStream->WriteInt32(r.last_token_place);
            fStream->WriteUInt32(r.word_type_num);
            fStream->WriteInt32(r.last_running_word_count);
            fStream->WriteInt32(r.n_texts);
            fStream->WriteInt32(r.freq);
            WriteWord(r.w);
        }
        std::string body = static_cast<TQBMemoryStream&>(*fStream).TakeBytes();
        fStream = std::move(saved);
        fStream->WriteBytes(table.Bytes());
        fStream->WriteBytes(body);
        fGridHeadingsStart = fStream->Position();
        if (!fGridHeadings->SaveToStream(*fStream))
            return false;
        return fNotes.SaveToStream(*fStream);
    } catch (const std::exception&) {
        return false;
    }
}

bool TTypeFileStream::RewriteHeadingsAndNotes(const TQuillBenchStringlist& notes,
                                              const TGridHeaderList& headings) {
    try {
        // The start is known from ReadAllData or WriteAllData. A value inside the offset table or
        // beyond the file would overwrite type data or leave a gap, so it is refused.
        if (fGridHeadingsStart < TypeRecPosition(fTypeEntries) || fGridHeadingsStart > fStream->Size())
            return false;
        fStream->Seek(fGridHeadingsStart);
        auto copy = std::make_unique<TGridHeaderList>(kCorpusIndexListType);
        copy->CopyFrom(headings);
        TQBMemoryStream bytes;
        // Both parts are put together in memory before the file is touched, so if either can't be
        // saved the old headings and notes remain in the file.
        if (!copy->SaveToStream(bytes) || !notes.SaveToStream(bytes))
            return false;
        fStream->WriteBytes(bytes.Bytes());
        fGridHeadings = std::move(copy);
        fNotes.Clear();
        fNotes.AddStrings(notes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace phrasel
