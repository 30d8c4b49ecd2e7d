#pragma once
// The inter-tool request file: another tool of the suite asks this tool for a concordance of some
// words by writing "<asker>_<this>.dat" into the private temporary folder and starting this tool
// with its own short file name on the command line (shell/command_line.h). The byte form is in
// docs/formats.md ("Inter-tool request file").
//
// TTellPhraselList holds a request: the inclusions record, the asking tool's per-text statistics
// (which name the texts, when the inclusions say they follow) and one TPhraselInfoClass per word.
// This program only reads requests; the writer mirrors the reader exactly and serves the asking
// tools and the tests.
//
// The file is outside data. Reading it checks every fixed part and every string, bounds every
// count by the bytes left before anything is allocated, and reads into a fresh list that replaces
// the old content only when the whole file was sound: a refused file changes nothing and the
// error names the file and the problem. A request file that is a symbolic link, is not a regular
// file, or is not the user's own is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "documents/text_statistics.h"
#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"
#include "text/chosen_texts.h"
#include "text/tag_lists.h"

namespace phrasel {

// ---- Records --------------------------------------------------------------------------------

inline constexpr std::size_t kPhraselInclusionsRecSize = 36;

// What a request holds beside its items; stored raw.
class TPhraselInclusionsRec : public TFixedRecord<kPhraselInclusionsRecSize> {
public:
    // Bytes 0..27 are reserved (zero) and carried unchanged.
    int32_t version_number() const { return Get<int32_t>(28); }
    void Setversion_number(int32_t v) { Set<int32_t>(28, v); }
    // The list frees its statistics when it goes (carried: the list always owns what it read).
    bool free_stats() const { return GetBool(32); }
    void Setfree_stats(bool v) { SetBool(32, v); }
    // Every item carries context words.
    bool include_context_words() const { return GetBool(33); }
    void Setinclude_context_words(bool v) { SetBool(33, v); }
    // A statistics list follows the inclusions.
    bool include_stats() const { return GetBool(34); }
    void Setinclude_stats(bool v) { SetBool(34, v); }
    // Every item carries a jump list.
    bool include_jumps() const { return GetBool(35); }
    void Setinclude_jumps(bool v) { SetBool(35, v); }
};
static_assert(TPhraselInclusionsRec::kSize == 36);

// The place of a jump that stands for no place: the text is chosen without one.
inline constexpr uint32_t kNoJumpPlace = 0xFFFFFFFFu;
inline constexpr std::size_t kPhraselJumpToSize = 8;

// A place to look at: a text (its index in the request's statistics) and a byte position in it.
struct TPhraselJumpTo {
    int32_t file_number = 0;
    uint32_t byte_position = 0;
    bool operator==(const TPhraselJumpTo&) const = default;
};

struct TPhraselJumpToHolder {
    TPhraselJumpTo data;
};

// The places of an item. Stream form: Int32 count, then count pairs of 8 bytes.
class TPhraselJumpToList {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    const TPhraselJumpToHolder& Items(int32_t index) const;
    int32_t Add(const TPhraselJumpTo& jump);
    void Clear() { fItems.clear(); }
    // Ascending by byte_position, compared unsigned (kNoJumpPlace last); a stable sort.
    void SortByPlace();
    // The distinct file numbers, in first-seen order.
    TQBLongintList Filenumbers() const;

    // Replaces the list; false (list as it was, *error saying why) on a short or corrupt list.
    bool ReadFromStream(TQBStream& Stream, UnicodeString* error = nullptr);
    // Writes the pairs sorted by place when there are more than one (the list itself is sorted).
    bool SaveToStream(TQBStream& Stream, UnicodeString* error = nullptr);

    // Throwing forms (EStreamError) used by the item.
    void Read(TQBStream& Stream);
    void Save(TQBStream& Stream);

private:
    std::vector<TPhraselJumpToHolder> fItems;
};

// The context words of an item. Stream form: Int32 count, then count counted strings.
class TContextWideStringList : public TQBStringList<> {
public:
    bool ReadFromStream(TQBStream& Stream, UnicodeString* error = nullptr);
    bool SaveToStream(TQBStream& Stream, UnicodeString* error = nullptr) const;
    void Read(TQBStream& Stream);
    void Save(TQBStream& Stream) const;
};

inline constexpr std::size_t kPhraselInfoRawSize = 36;

// One word of a request. The first 36 bytes are stored raw; the word, the context words and the
// places follow them in the file.
class TPhraselInfoRec : public TFixedRecord<kPhraselInfoRawSize> {
public:
    // Bytes 0..26 are reserved and carried unchanged.
    bool case_sensitive() const { return GetBool(27); }
    void Setcase_sensitive(bool v) { SetBool(27, v); }
    // Hits wanted for the word.
    int32_t instances_to_find() const { return Get<int32_t>(28); }
    void Setinstances_to_find(int32_t v) { Set<int32_t>(28, v); }
    // Carried, not used by this program.
    int32_t n_texts_to_get() const { return Get<int32_t>(32); }
    void Setn_texts_to_get(int32_t v) { Set<int32_t>(32, v); }

    UnicodeString word;
    TContextWideStringList context_words;
    TPhraselJumpToList jumplist;
};
static_assert(TPhraselInfoRec::kSize == 36);

class TTellPhraselList;

// An item of a request.
class TPhraselInfoClass : public TInterToolListObj {
public:
    // A zeroed record with no word, context words or places.
    explicit TPhraselInfoClass(TBaseInterToolList* APertenceA);
    // A copy of the record.
    TPhraselInfoClass(const TPhraselInfoRec& rec, TBaseInterToolList* APertenceA);
    static std::unique_ptr<TInterToolListObj> CreateBlank(TBaseInterToolList* APertenceA);

    // In the form the owning list's inclusions say (none: neither context words nor places).
    // Reading replaces the record only when the whole item was read.
    bool ReadFromStream(TQBStream& Stream, UnicodeString* error = nullptr);
    bool SaveToStream(TQBStream& Stream, UnicodeString* error = nullptr);
    // Throwing forms with the inclusions given.
    void Read(TQBStream& Stream, const TPhraselInclusionsRec& inclusions);
    void Save(TQBStream& Stream, const TPhraselInclusionsRec& inclusions);

    TPhraselInfoRec data;
};

// ---- The request ------------------------------------------------------------------------------

class TTellPhraselList : public TBaseInterToolList {
public:
    // An empty request of AcreateTool (the asking tool) to AuseTool (this tool), inclusions zeroed.
    TTellPhraselList(TToolType AcreateTool, TToolType AuseTool);
    ~TTellPhraselList() override;

    // Frees every item; the statistics stay.
    void Clear() override;
    bool ReadPreliminaries(TQBStream& Stream) override;
    bool ReadAnItem(TQBStream& Stream, int32_t index) override;
    bool SavedPreliminaries(TQBStream& Stream) override;
    bool SavedAnItem(TQBStream& Stream, int32_t index) override;
    // TempFolder() + asker's short file name + "_" + this tool's + ".dat"; empty when the private
    // folder can't be used.
    UnicodeString TempFilename() const override;

    // Reads TempFilename (this hides the base's reader: the request file is checked first). False
    // when the file is missing, a symbolic link, not a regular file, not the user's own, or not
    // sound; the request is then unchanged and *error names the file
    // and the problem.
    bool ReadFromTempfile(UnicodeString* error = nullptr);
    // Reads a request from a stream with the same checks of its content; the request is replaced
    // only when the whole stream was sound.
    bool ReadRequestFromStream(TQBStream& Stream, UnicodeString* error = nullptr);

    TPhraselInfoClass& Item(int32_t index) const;

    // The texts of the whole request for the asking tool: empty without statistics; each
    // statistics entry in order without places when the request has no jumps; else each jump of
    // each item in order, the places of each text sorted ascending afterwards.
    std::unique_ptr<TQBFileDetails> OtherToolRequestFiles();
    // The texts of one jump list, the places in the order given.
    std::unique_ptr<TQBFileDetails> SubSetOfOtherToolRequestFiles(const TPhraselJumpToList& aJumplist);
    // -1 without statistics. Otherwise the texts that still exist (and each entry's file-present
    // flag set): all of them (and at least one) answers their number; none shows the none-found
    // warning and answers 0; some asks whether to go on: Yes 0, any other answer their number.
    int32_t CheckWhetherAllFilesExist();

    // Present only when the inclusions say so.
    std::unique_ptr<TQBStatsList> TellPhraselStats;
    TPhraselInclusionsRec inclusions;

private:
    // The request read into this (empty) list; EStreamError on any fault.
    void ReadAll(TQBStream& Stream);
    // Takes over other's content.
    void TakeOver(TTellPhraselList& other);
};

// The request file of asker to user in the private temporary folder; empty when that folder can't
// be used.
UnicodeString RequestFilename(TToolType asker, TToolType user);

// The request reader over bytes: what a fuzz target calls. False, with *error, when the bytes are
// not a sound request; list is then unchanged.
bool ReadTellPhraselRequest(std::string_view bytes, TTellPhraselList& list, UnicodeString* error = nullptr);

} // namespace phrasel
