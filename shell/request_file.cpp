/*
 * Reads and writes the binary requests that tools pass to one another through the temp folder, and
 * turns a request into chosen texts with their places. A request holds an inclusions record, an
 * optional statistics list, a count and the items. The inclusions say which parts an item carries,
 * so they must be known before the first item is read. Counts are checked against the bytes left
 * before memory is reserved, and a request is built in a separate list that replaces the current
 * one only on success. The file numbers of jumps are indices into the statistics list.
 */
#include "shell/request_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "shell/command_line.h"

namespace phrasel {

namespace {

// The smallest stored string: its Int32 count.
constexpr int64_t kMinStringBytes = 4;
// Progress is reported at every 256th jump of an item.
constexpr int32_t kJumpsPerProgressReport = 256;
// The chosen texts keep places as Int32 byte offsets: a place beyond can't be held there.
constexpr uint32_t kMaxChosenPlace = 0x7FFFFFFFu;

UnicodeString ErrorText(const std::exception& e) {
    return UTF8ToUnicode(e.what());
}

std::string Number(int64_t n) {
    return std::to_string(n);
}

// Fails unless size more bytes can be read for what.
void NeedBytes(TQBStream& Stream, int64_t size, const std::string& what) {
    if (!Stream.CountFits(1, size))
        Stream.Fail(what + " (" + Number(size) + " bytes) is cut short at byte " + Number(Stream.Position()) +
                    ": only " + Number(Stream.BytesLeft()) + " bytes are left");
}

// A count of elements of at least element_size bytes each, checked against the bytes left.
int32_t ReadCheckedCount(TQBStream& Stream, int64_t element_size, const std::string& what) {
    // The count's own four bytes are checked first, and its position is noted before reading so
    // that the message points at the count. A count of 1000 strings at 4 bytes each needs 4000
    // bytes left; with fewer it fails here, before a caller reserves room for them.
    NeedBytes(Stream, 4, "the count of " + what);
    const int64_t at = Stream.Position();
    const int32_t count = Stream.ReadInt32();
    if (!Stream.CountFits(count, element_size))
        Stream.Fail("the count of " + what + " at byte " + Number(at) + " is " + Number(count) +
                    ", but only " + Number(Stream.BytesLeft()) + " bytes are left");
    return count;
}

UnicodeString ReadCheckedString(TQBStream& Stream, const std::string& what) {
    NeedBytes(Stream, kMinStringBytes, what);
    const int64_t at = Stream.Position();
    // The stream's own error is replaced by one that names the piece and where it began. Other
    // exceptions, such as running out of memory, pass through.
    try {
        return ReadAString(Stream);
    } catch (const EStreamError&) {
        Stream.Fail(what + " at byte " + Number(at) + " is cut short or corrupt");
    }
}

[[noreturn]] void RaiseTextFilenameHandlingError() {
    throw std::runtime_error(UnicodeToUTF8(_QBTextFilenameHandlingError));
}

// The texts of a request as they are gathered: each text once (same size, folder and short
// name), with its places in the order met; handed to the chosen texts at the end.
class TRequestTexts {
public:
    // The statistics list is borrowed and must outlive this object. It may be null, in which case
    // Add does nothing and Finish gives an empty set of texts.
    explicit TRequestTexts(const TQBStatsList* stats) : fStats(stats) {}

    // Adds statistics entry e with a place, or with none (no_place, or place kNoJumpPlace).
    void Add(int32_t e, uint32_t place, bool no_place) {
        MyYieldProcess();
        // The index can come straight from a request file, so it is checked before use.
        if (!fStats || e < 0 || e >= fStats->Count())
            return;
        const auto* entry = dynamic_cast<const TStatsEntry*>(fStats->GetEntry(e));
        // Entries of another class and texts that no longer exist are left out, along with their
        // places.
        if (!entry || entry->BaseData().still_exists() == 0)
            return;
        // A place above 0x7FFFFFFF would turn negative as an Int32. It is dropped, but its text is
        // still added, as with kNoJumpPlace.
        const bool has_place = !no_place && place != kNoJumpPlace && place <= kMaxChosenPlace;
        TChosenFileDetailsFullRec rec = entry->DataAsChosenFileRec();
        // The key holds its own copies of the names, so rec can be moved away below. Two
        // statistics entries for the same file give one text that gathers the places of both.
        const TKey key{rec.file_size(), rec.folder_name, rec.short_name};
        auto found = fIndex.find(key);
        if (found == fIndex.end()) {
            if (has_place)
                rec.jumps.Add(static_cast<int32_t>(place));
            // The size before push_back is the index the new text is about to get, so these two
            // lines must keep their order.
            fIndex.emplace(key, fTexts.size());
            fTexts.push_back(std::move(rec));
        } else if (has_place) {
            fTexts[found->second].jumps.Add(static_cast<int32_t>(place));
        }
    }

    // Texts are handed over in the order first met, as fTexts holds them; the map serves lookup
    // alone.
    std::unique_ptr<TQBFileDetails> Finish(TToolType tool, bool sort_places) {
        auto texts = NewRequestTexts(tool);
        for (const TChosenFileDetailsFullRec& rec : fTexts)
            texts->AddedAFile(rec, rec.folder_name);
        if (sort_places)
            texts->SortTheJumps();
        return texts;
    }

    static std::unique_ptr<TQBFileDetails> NewRequestTexts(TToolType tool) {
        return std::make_unique<TQBFileDetails>(GetRestrictTo3LetterExtensions(), tool,
                                                [] { RaiseTextFilenameHandlingError(); });
    }

private:
    using TKey = std::tuple<int64_t, UnicodeString, UnicodeString>;
    const TQBStatsList* fStats;
    std::vector<TChosenFileDetailsFullRec> fTexts;
    // Holds positions in fTexts, not pointers, because the vector moves its records as it grows.
    std::map<TKey, size_t> fIndex;
};

// The largest request file read: far more than any request of texts and places needs, and
// little enough to hold in memory.
constexpr int64_t kMaxRequestFileBytes = int64_t{1} << 30;

// The whole of a file opened without following a link; *problem says why not. A file larger
// than kMaxRequestFileBytes is refused before anything is read.
bool ReadOwnRegularFile(const UnicodeString& name, std::string& bytes, UnicodeString& problem) {
    const std::filesystem::path path = PathFromUnicode(name);
    // O_NOFOLLOW makes the open fail with ELOOP when the name is a symbolic link, which gets its
    // own message below. O_NONBLOCK keeps the open from waiting for a writer if the name is a
    // FIFO, and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ELOOP ? UnicodeString(_QBIsASymbolicLink) : UTF8ToUnicode(std::strerror(errno));
        return false;
    }
    struct stat info {};
    // The checks use the open descriptor, not the name, so they describe the very file that is
    // read even if the name is given to another meanwhile. Failures from here on set ok instead of
    // returning, so that they reach the close at the end.
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        problem = UTF8ToUnicode(std::strerror(errno));
    else if (!S_ISREG(info.st_mode)) {
        problem = UnicodeString(_QBRequestNotRegularFile);
        ok = false;
    } else if (info.st_uid != ::geteuid()) {
        // The private folder is the user's alone; a file of another user there was planted.
        problem = UnicodeString(_QBFolderOwnedByOtherUser);
        ok = false;
    } else if (info.st_size > kMaxRequestFileBytes) {
        problem = UnicodeString(_QBRequestTooLarge);
        ok = false;
    }
    if (ok) {
        bytes.clear();
        // The size reported is just a hint for the reservation; the loop reads until read answers
        // 0, whether the file has grown or shrunk.
        bytes.reserve(static_cast<size_t>(info.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A read interrupted by a signal has failed at nothing and is tried again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                problem = UTF8ToUnicode(std::strerror(errno));
                ok = false;
                break;
            }
            if (got == 0)
                break;
            // A file that grows while it is read stays within the bound too.
            if (static_cast<int64_t>(bytes.size()) + got > kMaxRequestFileBytes) {
                problem = UnicodeString(_QBRequestTooLarge);
                ok = false;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

// ---- TPhraselJumpToList ----------------------------------------------------------------------

const TPhraselJumpToHolder& TPhraselJumpToList::Items(int32_t index) const {
    CheckListIndex(index, Count());
    return fItems[static_cast<size_t>(index)];
}

int32_t TPhraselJumpToList::Add(const TPhraselJumpTo& jump) {
    fItems.push_back(TPhraselJumpToHolder{jump});
    return Count() - 1;
}

// Orders by byte position alone, so places of different files end up interleaved; places at equal
// positions keep their order.
void TPhraselJumpToList::SortByPlace() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const TPhraselJumpToHolder& a, const TPhraselJumpToHolder& b) {
                         return a.data.byte_position < b.data.byte_position;
                     });
}

// Gives each file number once, in the order first met: jumps in files 3, 1, 3, 2 give 3, 1, 2. The
// set spots repeats, while the list keeps the order.
TQBLongintList TPhraselJumpToList::Filenumbers() const {
    TQBLongintList numbers;
    std::unordered_set<int32_t> seen;
    for (const TPhraselJumpToHolder& holder : fItems)
        if (seen.insert(holder.data.file_number).second)
            numbers.Add(holder.data.file_number);
    return numbers;
}

void TPhraselJumpToList::Read(TQBStream& Stream) {
    const int32_t count = ReadCheckedCount(Stream, kPhraselJumpToSize, "places");
    std::vector<TPhraselJumpToHolder> items;
    items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The count check has covered the total already; this one names the place in the message
        // if the bytes run out.
        NeedBytes(Stream, kPhraselJumpToSize, "place " + Number(i));
        TPhraselJumpToHolder holder;
        holder.data.file_number = Stream.ReadInt32();
        holder.data.byte_position = Stream.ReadUInt32();
        items.push_back(holder);
    }
    // Replaced only after the last place is read, so an exception leaves the old places as they
    // were.
    fItems = std::move(items);
}

// Sorts the list itself before writing, which is why this method is not const: after a save the
// caller's jumps are in place order too. The field order must match Read, file number first and
// then byte position.
void TPhraselJumpToList::Save(TQBStream& Stream) {
    if (Count() > 1)
        SortByPlace();
    Stream.WriteInt32(Count());
    for (const TPhraselJumpToHolder& holder : fItems) {
        Stream.WriteInt32(holder.data.file_number);
        Stream.WriteUInt32(holder.data.byte_position);
    }
}

// Turns the exceptions of Read into false and a text, for callers that don't expect a throw. The
// stream is left wherever reading stopped.
bool TPhraselJumpToList::ReadFromStream(TQBStream& Stream, UnicodeString* error) {
    try {
        Read(Stream);
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

bool TPhraselJumpToList::SaveToStream(TQBStream& Stream, UnicodeString* error) {
    try {
        Save(Stream);
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

// ---- TContextWideStringList ------------------------------------------------------------------

void TContextWideStringList::Read(TQBStream& Stream) {
    // Even an empty string takes the four bytes of its count, so that is the least each word can
    // need.
    const int32_t count = ReadCheckedCount(Stream, kMinStringBytes, "context words");
    TQBStringList<> words;
    words.Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        words.Add(ReadCheckedString(Stream, "context word " + Number(i)));
    // Assigning through the base type replaces the strings alone, and only once all of them have
    // been read.
    static_cast<TQBStringList<>&>(*this) = std::move(words);
}

void TContextWideStringList::Save(TQBStream& Stream) const {
    Stream.WriteInt32(Count());
    for (int32_t i = 0; i < Count(); ++i)
        WriteAString(Stream, Strings(i));
}

bool TContextWideStringList::ReadFromStream(TQBStream& Stream, UnicodeString* error) {
    try {
        Read(Stream);
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

bool TContextWideStringList::SaveToStream(TQBStream& Stream, UnicodeString* error) const {
    try {
        Save(Stream);
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

// ---- TPhraselInfoClass -----------------------------------------------------------------------

TPhraselInfoClass::TPhraselInfoClass(TBaseInterToolList* APertenceA) : TInterToolListObj(APertenceA) {}

TPhraselInfoClass::TPhraselInfoClass(const TPhraselInfoRec& rec, TBaseInterToolList* APertenceA)
    : TInterToolListObj(APertenceA), data(rec) {}

std::unique_ptr<TInterToolListObj> TPhraselInfoClass::CreateBlank(TBaseInterToolList* APertenceA) {
    return std::make_unique<TPhraselInfoClass>(APertenceA);
}

// The order is the file format: fixed part, context words, jumps, word. The stream holds no marks
// between the parts, so inclusions that differ from those used in saving would make the bytes of
// one part be read as another.
void TPhraselInfoClass::Read(TQBStream& Stream, const TPhraselInclusionsRec& inclusions) {
    TPhraselInfoRec rec;
    NeedBytes(Stream, kPhraselInfoRawSize, "the fixed part");
    // The fixed part is copied as raw bytes into the record, so the record's layout is the file's
    // layout and can't change without breaking the format.
    Stream.ReadBuffer(rec.Bytes(), kPhraselInfoRawSize);
    if (inclusions.include_context_words())
        rec.context_words.Read(Stream);
    if (inclusions.include_jumps())
        rec.jumplist.Read(Stream);
    rec.word = ReadCheckedString(Stream, "the word");
    // The item changes only here, when all its parts have been read.
    data = std::move(rec);
}

// Mirrors Read part by part; a change in one needs the same change in the other. Saving the jumps
// sorts them in this item.
void TPhraselInfoClass::Save(TQBStream& Stream, const TPhraselInclusionsRec& inclusions) {
    Stream.WriteBuffer(data.Bytes(), kPhraselInfoRawSize);
    if (inclusions.include_context_words())
        data.context_words.Save(Stream);
    if (inclusions.include_jumps())
        data.jumplist.Save(Stream);
    WriteAString(Stream, data.word);
}

bool TPhraselInfoClass::ReadFromStream(TQBStream& Stream, UnicodeString* error) {
    // The inclusions belong to the list, not the item. An item without an owner, or owned by
    // another kind of list, falls back to a default inclusions record.
    const auto* owner = dynamic_cast<const TTellPhraselList*>(PertenceA);
    try {
        Read(Stream, owner ? owner->inclusions : TPhraselInclusionsRec());
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

bool TPhraselInfoClass::SaveToStream(TQBStream& Stream, UnicodeString* error) {
    // Looks up the same owner as ReadFromStream, so an item saved and read under one list uses the
    // same parts both times.
    const auto* owner = dynamic_cast<const TTellPhraselList*>(PertenceA);
    try {
        Save(Stream, owner ? owner->inclusions : TPhraselInclusionsRec());
        return true;
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
}

// ---- TTellPhraselList ------------------------------------------------------------------------

TTellPhraselList::TTellPhraselList(TToolType AcreateTool, TToolType AuseTool)
    : TBaseInterToolList(AcreateTool, AuseTool) {
    // Entries are made through this function, which is what lets Item cast them to
    // TPhraselInfoClass without a check.
    SetEntriesClass(&TPhraselInfoClass::CreateBlank);
}

TTellPhraselList::~TTellPhraselList() = default;

void TTellPhraselList::Clear() {
    TBaseInterToolList::Clear();
}

TPhraselInfoClass& TTellPhraselList::Item(int32_t index) const {
    return static_cast<TPhraselInfoClass&>(Items(index));
}

bool TTellPhraselList::ReadPreliminaries(TQBStream& Stream) {
    NeedBytes(Stream, kPhraselInclusionsRecSize, "the inclusions");
    TPhraselInclusionsRec read;
    Stream.ReadBuffer(read.Bytes(), kPhraselInclusionsRecSize);
    std::unique_ptr<TQBStatsList> stats;
    if (read.include_stats()) {
        // The statistics list is made with the signature of the tool that uses the request.
        stats = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(fUseTool));
        const int64_t at = Stream.Position();
        // A plain false from the statistics list is turned into a stream failure, since the items
        // after it couldn't be found.
        if (!stats->ReadFromStream(Stream))
            Stream.Fail("the statistics list at byte " + Number(at) + " could not be read");
    }
    // Both members are set together after everything is read. A request without statistics sets a
    // null list, dropping any held before.
    inclusions = read;
    TellPhraselStats = std::move(stats);
    return true;
}

// The entry must be in the list already; ReadAll adds a blank one just before the call.
// ReadPreliminaries must have run too, as it sets the inclusions used here.
bool TTellPhraselList::ReadAnItem(TQBStream& Stream, int32_t index) {
    Item(index).Read(Stream, inclusions);
    return true;
}

bool TTellPhraselList::SavedPreliminaries(TQBStream& Stream) {
    // A copy is changed, so saving leaves the list's own inclusions alone. In the other direction,
    // a statistics list that is present but not flagged is not written.
    TPhraselInclusionsRec written = inclusions;
    // The flag says what follows: a request without a statistics list says so.
    if (!TellPhraselStats)
        written.Setinclude_stats(false);
    Stream.WriteBuffer(written.Bytes(), kPhraselInclusionsRecSize);
    if (written.include_stats() && !TellPhraselStats->SaveToStream(Stream))
        Stream.Fail("the statistics list could not be written");
    return true;
}

bool TTellPhraselList::SavedAnItem(TQBStream& Stream, int32_t index) {
    // The flag that SavedPreliminaries may clear concerns the statistics alone, so the items can
    // go by the list's own inclusions and still match the header.
    TPhraselInclusionsRec written = inclusions;
    Item(index).Save(Stream, written);
    return true;
}

UnicodeString TTellPhraselList::TempFilename() const {
    return RequestFilename(fCreateTool, fUseTool);
}

// Expects an empty list: it appends entries but reads entry i by index, so items already present
// would be read over.
void TTellPhraselList::ReadAll(TQBStream& Stream) {
    if (!ReadPreliminaries(Stream))
        Stream.Fail("the inclusions could not be read");
    // The smallest item: its fixed part, the counts it carries and an empty word.
    const int64_t min_item = static_cast<int64_t>(kPhraselInfoRawSize) +
                             (inclusions.include_context_words() ? 4 : 0) +
                             (inclusions.include_jumps() ? 4 : 0) + kMinStringBytes;
    const int32_t count = ReadCheckedCount(Stream, min_item, "items");
    fItems.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The blank entry gets this list as its owner, and it has to exist before ReadAnItem looks
        // it up.
        Add(fEntriesClass(this));
        try {
            ReadAnItem(Stream, i);
        } catch (const EStreamError& e) {
            // Prefixes the item's index to the message, giving a text such as "item 3: the word
            // ...".
            throw EStreamError("item " + Number(i) + ": " + e.what());
        }
    }
}

// Moves the contents instead of copying them, leaving other with no items and no statistics.
void TTellPhraselList::TakeOver(TTellPhraselList& other) {
    fItems = std::move(other.fItems);
    other.fItems.clear();
    // The items still name other as their owner, and it is about to be destroyed in
    // ReadRequestFromStream; without this they would look up their inclusions through a dangling
    // pointer.
    for (auto& item : fItems)
        item->PertenceA = this;
    inclusions = other.inclusions;
    TellPhraselStats = std::move(other.TellPhraselStats);
}

bool TTellPhraselList::ReadRequestFromStream(TQBStream& Stream, UnicodeString* error) {
    // Reading into a separate list means a request that fails halfway leaves the current items,
    // inclusions and statistics untouched.
    TTellPhraselList fresh(fCreateTool, fUseTool);
    try {
        fresh.ReadAll(Stream);
    } catch (const std::exception& e) {
        SetError(error, ErrorText(e));
        return false;
    }
    TakeOver(fresh);
    return true;
}

bool TTellPhraselList::ReadFromTempfile(UnicodeString* error) {
    UnicodeString why;
    // Asked for here because RequestFilename gives just an empty name when there is no folder,
    // without the reason.
    const UnicodeString folder = TempFolder(&why);
    if (folder.empty()) {
        SetError(error, why);
        return false;
    }
    const UnicodeString name = TempFilename();
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone is reported as a
    // link and not as a missing file.
    const auto status = std::filesystem::symlink_status(PathFromUnicode(name), ec);
    if (ec || !std::filesystem::exists(status)) {
        SetError(error, Format(_QBCouldnTFindFileS, {name}));
        return false;
    }
    UnicodeString problem;
    try {
        std::string bytes;
        // This test answers early; ReadOwnRegularFile refuses links again at the open, because the
        // name may have changed hands in between.
        if (std::filesystem::is_symlink(status)) {
            problem = UnicodeString(_QBIsASymbolicLink);
        } else if (ReadOwnRegularFile(name, bytes, problem)) {
            // The stream takes the bytes over: the file is held in memory once.
            TQBMemoryStream stream{std::move(bytes)};
            if (ReadRequestFromStream(stream, &problem))
                return true;
        }
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, to get a message of its own. It covers
        // memory running out while the file is read; ReadRequestFromStream catches its own
        // exceptions and fills problem.
        problem = UnicodeString(_QBRequestOutOfMemory);
    } catch (const std::exception& e) {
        problem = UTF8ToUnicode(e.what());
    }
    SetError(error, Format(_QBCantReadFileBecause, {name, problem}));
    return false;
}

// The inclusions and the statistics decide the result: without statistics there are no texts,
// without jumps every existing text comes without places, and with jumps just the texts that some
// jump names are taken.
std::unique_ptr<TQBFileDetails> TTellPhraselList::OtherToolRequestFiles() {
    TRequestTexts texts(TellPhraselStats.get());
    if (!TellPhraselStats)
        return texts.Finish(fCreateTool, false);
    if (!inclusions.include_jumps()) {
        for (int32_t e = 0; e < TellPhraselStats->Count(); ++e)
            texts.Add(e, 0, true);
        return texts.Finish(fCreateTool, false);
    }
    // Places from all the items gather under their text, and so need sorting at the end: places 10
    // and 50 from one item and 30 from the next are stored as 10, 50, 30 and become 10, 30, 50.
    for (int32_t i = 0; i < Count(); ++i) {
        const TPhraselJumpToList& jumps = Item(i).data.jumplist;
        for (int32_t j = 0; j < jumps.Count(); ++j) {
            MyYieldProcess();
            // The percentage runs over one item's jumps, so it starts again with the next item.
            if (j % kJumpsPerProgressReport == 0)
                ProgressObject().ThisPercent(PercentOf(j, jumps.Count()));
            const TPhraselJumpTo& jump = jumps.Items(j).data;
            texts.Add(jump.file_number, jump.byte_position, false);
        }
    }
    return texts.Finish(fCreateTool, true);
}

std::unique_ptr<TQBFileDetails>
TTellPhraselList::SubSetOfOtherToolRequestFiles(const TPhraselJumpToList& aJumplist) {
    // Works from the caller's jumps but looks the texts up in this list's statistics, so the file
    // numbers must belong to this request. The places keep the order of aJumplist, unlike in
    // OtherToolRequestFiles.
    TRequestTexts texts(TellPhraselStats.get());
    for (int32_t j = 0; j < aJumplist.Count(); ++j) {
        const TPhraselJumpTo& jump = aJumplist.Items(j).data;
        texts.Add(jump.file_number, jump.byte_position, false);
    }
    return texts.Finish(fCreateTool, false);
}

// Answers -1 when there is no statistics list to check, 0 when no text is found or the question
// about missing ones is answered with true, and otherwise the number found.
int32_t TTellPhraselList::CheckWhetherAllFilesExist() {
    if (!TellPhraselStats)
        return -1;
    const int32_t total = TellPhraselStats->Count();
    const int32_t existing = TellPhraselStats->FilesStillExisting();
    // The second test matters for an empty statistics list: 0 of 0 is not taken as complete but
    // goes on to the message that none was found.
    if (existing >= total && existing > 0)
        return existing;
    if (existing == 0) {
        NoneOfNSourceTextsFound(nullptr, total);
        return 0;
    }
    // With 7 of 10 texts found the question is put, and the result is 0 or 7 depending on its
    // answer.
    return OnlyNmanyOfNSourceTextsFound(nullptr, total, existing) ? 0 : existing;
}

// The asking tool comes first in the name, so a request from A to B and one from B to A are two
// files. The folder is joined as it stands, without adding a separator. Without a temp folder the
// name is empty.
UnicodeString RequestFilename(TToolType asker, TToolType user) {
    const UnicodeString folder = TempFolder();
    if (folder.empty())
        return {};
    return folder + GetShortToolFilename(asker) + u"_" + GetShortToolFilename(user) + u".dat";
}

bool ReadTellPhraselRequest(std::string_view bytes, TTellPhraselList& list, UnicodeString* error) {
    // The stream gets its own copy of the bytes, so the view has to stay valid just for this call.
    TQBMemoryStream stream{std::string(bytes)};
    return list.ReadRequestFromStream(stream, error);
}

} // namespace phrasel
