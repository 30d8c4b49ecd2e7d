#pragma once
// The index handler (TIndexHandler): one corpus index, made from texts word by word (mode 0),
// extended with more texts (mode 1) or loaded for analysis (mode 2), with its two type trees
// (TTypeIndexTree by number, TTokenIndexTree by word), its statistics list and section starts.
// The files: wordlists/index_files.h and docs/formats.md ("Corpus index files").
//
// Invariants:
// 1. One writer or many readers: LoadedTheFiles takes an advisory lock (flock) on base + ".lock",
//    exclusive in modes 0 and 1, shared in mode 2, and a second writer is refused with a message
//    naming the index. The lock is held until the handler goes.
// 2. The index files are never changed in place. Modes 0 and 1 build the new token file beside the
//    old one (mode 1 copies the old records into it first) and Save renames it, and the type file
//    written whole, over the old files only once each is complete and on the disk; a stop, a
//    failure or a crash before that leaves the old index whole. A handler that goes unsaved
//    removes its unfinished file.
// 3. Types are numbered 0, 1, ... by first appearance and continue after the types of an index
//    that texts are added to; running-word counts of added texts continue after the old ones, so
//    a type met again in a new text counts that text.
// 4. While texts are indexed a token's link to the next token of its type is left open; the save
//    links every chain in one walk over the token file (TTokenFileStream::RelinkChains).
// 5. Mode 2 groups every token's index by type at the load, in one walk over the token records
//    (4 bytes a token in memory): a look-up then takes a type's places in one run instead of
//    following its chain record by record across the whole file. A type's places are the tokens
//    that carry its number, in text order, at most its frequency of them; in a sound index they
//    are its chain.
// 6. Mode 2 also keeps, for each type of at least kTextPlacesFrequency tokens, the text and byte of
//    its places (8 bytes a token of those types), taken in the same walk: a frequent word's places
//    in its texts are then copied in one run, where reading each from its token record would
//    cost a random read of the file per place. A rarer word's places (fewer than 8,192, some 0.3 ms
//    of reads) are read from the file: the few hundred frequent types hold most of the tokens,
//    the many rare ones would cost memory for little time.
//
// States: created -> LoadedTheFiles (locked; streams open) -> HandleAWord ... per text,
// SetRunningWordsAtFileStart first and EndOfText last -> Save (modes 0 and 1: the files replaced)
// -> destroyed (lock released). Mode 2: created -> LoadedTheFiles (types loaded) -> look-ups.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "documents/text_statistics.h"
#include "documents/tool_document.h"
#include "platform/files.h"
#include "text/pipeline_markup.h"
#include "wordlists/index_files.h"

namespace phrasel {

enum TIndexFileOpeningMode : uint8_t { ifo_make_new = 0, ifo_add_texts = 1, ifo_read_for_analysis = 2 };

// The types of an index by number: record t is type t; a type left out of a load (below the
// minimum frequency) is absent.
class TTypeIndexTree {
public:
    // Empties the tree; every load of types clears it first, so Loads tells lists made from the
    // tree whether it has been loaded again since.
    void Clear() {
        fRecords.clear();
        ++fLoads;
    }
    uint64_t Loads() const { return fLoads; }
    int32_t Count() const { return static_cast<int32_t>(fRecords.size()); }
    TIndexTypeRec* Find(uint32_t t);
    const std::vector<std::unique_ptr<TIndexTypeRec>>& Records() const { return fRecords; }
    std::vector<std::unique_ptr<TIndexTypeRec>>& Records() { return fRecords; }
    int64_t fTotal_tokens = 0;

private:
    std::vector<std::unique_ptr<TIndexTypeRec>> fRecords;
    uint64_t fLoads = 0;
};

// Memory for tables that are read at random places (one slot per word): from 2 MB up it is asked
// to stand on huge pages, so that a look-up does not also walk the page tables for each slot.
void* AllocateTable(std::size_t bytes);
void FreeTable(void* p, std::size_t bytes);
template <class T> struct TTableAllocator {
    using value_type = T;
    TTableAllocator() = default;
    template <class U> TTableAllocator(const TTableAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateTable(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { FreeTable(p, n * sizeof(T)); }
    template <class U> bool operator==(const TTableAllocator<U>&) const { return true; }
};

// The types of an index by word, while texts are indexed: an open-addressing table, at most half
// full, of the words' hashes and type numbers; a word of up to kInlineUnits units stands in its
// slot (zero-padded), a longer one in a pool. A look-up of a short word touches one slot and
// allocates nothing.
class TTokenIndexTree {
public:
    void Clear();
    // The number of the type of word w, or -1.
    int64_t Find(UnicodeStringView w) const { return Find(w, HashOf(w)); }
    // The same with w's hash (what Prefetch answered for w).
    int64_t Find(UnicodeStringView w, uint64_t hash) const;
    // The same for a word whose units are zero-padded to kPaddedUnits where it is shorter
    // (w.data() can then be read as whole blocks).
    int64_t FindPadded(UnicodeStringView w, uint64_t hash) const;
    // FindPadded, inline where the word's first slot settles it (a short word there, or an empty
    // slot), as it does for most words.
    int64_t FindPaddedAtFirst(UnicodeStringView w, uint64_t hash) const {
        if (!fSlots.empty() && w.size() <= kInlineUnits) {
            const TSlot& s = fSlots[hash & (fSlots.size() - 1)];
            if (s.type == kNoType)
                return -1;
            uint64_t low, high, slot_low, slot_high;
            std::memcpy(&low, w.data(), 8);
            std::memcpy(&high, w.data() + 4, 8);
            std::memcpy(&slot_low, s.units, 8);
            std::memcpy(&slot_high, s.units + 4, 8);
            if (s.tag == static_cast<uint32_t>(hash >> 32) && s.length == w.size() &&
                ((low ^ slot_low) | (high ^ slot_high)) == 0)
                return static_cast<int64_t>(s.type);
        }
        return FindPadded(w, hash);
    }
    // A word of up to kPaddedUnits units is hashed from its zero-padded units, as whole 64-bit
    // blocks: HashOfPadded(p, n) is HashOf of the n units at p when p holds kPaddedUnits units, the
    // units after the n-th zero.
    static constexpr size_t kPaddedUnits = 16;
    static uint64_t HashOf(UnicodeStringView w);
    static uint64_t HashOfPadded(const char16_t* padded, size_t n) {
        uint64_t block[4];
        std::memcpy(block, padded, sizeof block);
        uint64_t h = (0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(n) * 0x100000001B3ULL) ^ block[0]) *
                     0xFF51AFD7ED558CCDULL;
        h = (h ^ (h >> 32) ^ block[1]) * 0xC4CEB9FE1A85EC53ULL;
        if (n > 8) {
            h = (h ^ (h >> 32) ^ block[2]) * 0xFF51AFD7ED558CCDULL;
            h = (h ^ (h >> 32) ^ block[3]) * 0xC4CEB9FE1A85EC53ULL;
        }
        return h ^ (h >> 29);
    }
    // Asks for the memory of the first slot of a word of this hash.
    void Prefetch(uint64_t hash) const {
        if (!fSlots.empty())
            __builtin_prefetch(&fSlots[hash & (fSlots.size() - 1)]);
    }
    // The same for w; answers w's hash.
    uint64_t Prefetch(UnicodeStringView w) const {
        const uint64_t hash = HashOf(w);
        Prefetch(hash);
        return hash;
    }
    // The type in the first slot of a word of this hash when its tag matches (a guess, for asking
    // for the memory of the type's counts early: the word is not compared), or -1. The units of a
    // long word there, which its look-up compares, are asked for too.
    int64_t GuessType(uint64_t hash) const {
        if (fSlots.empty())
            return -1;
        const TSlot& s = fSlots[hash & (fSlots.size() - 1)];
        if (s.type == kNoType || s.tag != static_cast<uint32_t>(hash >> 32))
            return -1;
        if (s.length > kInlineUnits)
            __builtin_prefetch(fWords.data() + s.offset);
        return static_cast<int64_t>(s.type);
    }
    // Word w is of type t; a word there already keeps its type.
    void Add(UnicodeStringView w, uint32_t t) { Add(w, t, HashOf(w)); }
    void Add(UnicodeStringView w, uint32_t t, uint64_t hash);
    int64_t fTotal_tokens = 0;

private:
    static constexpr size_t kInlineUnits = 8;
    struct TSlot {
        // The high half of the word's hash; the type number, kNoType for an empty slot.
        uint32_t tag = 0;
        uint32_t type = kNoType;
        // The word's length, and where its units stand in the pool when it is long.
        uint32_t offset = 0;
        uint32_t length = 0;
        char16_t units[kInlineUnits] = {};
    };
    static constexpr uint32_t kNoType = 0xFFFFFFFF;
    // A short word's units zero-padded to kInlineUnits, as two 64-bit halves (unit k at bits 16k).
    struct TPadded {
        uint64_t low = 0, high = 0;
    };
    // The slot of w (padded: its units when it is short), or the empty slot where it would go.
    size_t SlotOf(UnicodeStringView w, uint64_t hash) const;
    size_t SlotOf(UnicodeStringView w, uint64_t hash, const TPadded& padded) const;
    void Grow();

    std::vector<TSlot, TTableAllocator<TSlot>> fSlots;
    UnicodeString fWords;
    size_t fCount = 0;
};

class TIndexHandler {
public:
    // AStats: the index's statistics list, not owned (may be null: no ".stats" file then).
    TIndexHandler(TIndexFileOpeningMode AnIndexMode, UnicodeStringView aFilename, TQBStatsList* AStats,
                  TToolType tool = 0);
    ~TIndexHandler();
    TIndexHandler(const TIndexHandler&) = delete;
    TIndexHandler& operator=(const TIndexHandler&) = delete;

    // Base := name without its extension; the four file names follow from it.
    void SetFileName(UnicodeStringView file_name);
    const UnicodeString& TypeOrderFilename() const { return fTypeOrderFilename; }
    const UnicodeString& TokenOrderFilename() const { return fTokenOrderFilename; }
    const UnicodeString& StatsFilename() const { return fStatsFilename; }
    const UnicodeString& MarkupSectionsFilename() const { return fMarkupSectionsFilename; }
    TIndexFileOpeningMode IndexMode() const { return fIndexMode; }

    // Locks the index and opens its files (invariant 1, 2). Mode 0 starts a fresh index whatever
    // is there (the caller has confirmed); mode 1 extends an existing index or starts a fresh one
    // when there is none; mode 2 loads one. False, with LastError saying why (and a warning box
    // for a half-present index), when the index is in use, half present, faulty or (mode 2)
    // missing.
    bool LoadedTheFiles();
    bool ReadyToStartComputing();

    // A text starts at overall running word n of this run.
    void SetRunningWordsAtFileStart(int32_t n);
    // Indexes one token: w the word, Textfeature its markers (bit 0 punctuation, 1 sentence end,
    // 2 paragraph or heading end). valid_type_token_ratio_types + 1 for a new type. False when the
    // handler is not usable or the token can't be written; never throws.
    bool HandleAWord(int32_t& valid_type_token_ratio_types, UnicodeStringView w, int32_t file_number,
                     int32_t byte_position, int32_t overall_running_word_count, uint8_t Textfeature) {
        return HandleAHashedWord(valid_type_token_ratio_types, w, TTokenIndexTree::HashOf(w), file_number,
                                 byte_position, overall_running_word_count, Textfeature);
    }
    // HandleAWord with the hash PrefetchWord answered for w, so that w is not hashed again.
    bool HandleAHashedWord(int32_t& valid_type_token_ratio_types, UnicodeStringView w, uint64_t hash,
                           int32_t file_number, int32_t byte_position, int32_t overall_running_word_count,
                           uint8_t Textfeature);
    // HandleAHashedWord for a word whose units are zero-padded to TTokenIndexTree::kPaddedUnits
    // where it is shorter (its short units are then read as whole blocks). Inline for a type met
    // before, which nearly every token is.
    bool HandleAPaddedWord(int32_t& valid_type_token_ratio_types, UnicodeStringView w, uint64_t hash,
                           int32_t file_number, int32_t byte_position, int32_t overall_running_word_count,
                           uint8_t Textfeature) {
        if (fOk && fTokenFileStream && fIndexMode != ifo_read_for_analysis && !fBuildingTokens.empty()) {
            const int64_t found = TokenIndexTree.FindPaddedAtFirst(w, hash);
            if (found >= 0 && static_cast<size_t>(found) < fCounts.size()) {
                try {
                    return CountedAgain(static_cast<uint32_t>(found), file_number, byte_position,
                                        overall_running_word_count, Textfeature);
                } catch (const std::exception&) {
                    return false;
                }
            }
        }
        return HandleAPaddedWordOnce(valid_type_token_ratio_types, w, hash, file_number, byte_position,
                                     overall_running_word_count, Textfeature);
    }
    // Word w is handed over soon: the memory its look-up needs is asked for now, and the counts of
    // the type of a word asked for a few words before (whose slot has come meanwhile).
    // Answers w's hash, which HandleAHashedWord takes.
    uint64_t PrefetchWord(UnicodeStringView w);
    // The same for a word of this hash (TTokenIndexTree::HashOf).
    void PrefetchHashed(uint64_t hash) {
        const uint64_t earlier = fPrefetched[fPrefetchedNext];
        TokenIndexTree.Prefetch(hash);
        fPrefetched[fPrefetchedNext] = hash;
        fPrefetchedNext = (fPrefetchedNext + 1) % kPrefetchedWords;
        if (const int64_t t = TokenIndexTree.GuessType(earlier); t >= 0 && static_cast<size_t>(t) < fCounts.size())
            __builtin_prefetch(&fCounts[static_cast<size_t>(t)], 1);
    }
    // Takes over the entries of the list (which ends empty).
    bool UpdatedMarkupSections(TSectionStartsList& ASectionStartsList);
    // The text ended: its last token carries the text-end marker alone.
    bool EndOfText();
    // Ends a making run: the word-list settings (24 bytes) into the tail, "Added to the index" into
    // the notes in mode 1, NotesToAdd, then Save.
    bool ProcessAfterWordHandling(std::string_view aSettings, const TQuillBenchStringlist& NotesToAdd);
    // Modes 0 and 1: replaces the index files (invariant 2). Mode 2: refused with a message (an
    // index open for analysis is read only). False with LastError on failure.
    bool Save(const TQuillBenchStringlist& ANotes, const TGridHeaderList& AHeadings);

    bool ReadStatsAndMarkup();
    bool SaveStatsAndMarkup();

    // Mode 2: the types of at least this frequency are loaded (1: all). The index's own settings
    // block sets it at the load (LoadedTheFiles), replacing a value set before; a stored 0 stands
    // for the settings library's. After the load it is the minimum the analyses keep to, and
    // LoadTypesForAnalysis loads every type.
    void SetMinimumLoadingFrequency(int32_t n) { IndexSettings.Setminimum_load_frequency(n); }
    bool SetGetAllTypes() {
        SetMinimumLoadingFrequency(1);
        return true;
    }
    // The minimum loading frequency := 1, and (mode 2) every type of the loaded index read again
    // with its places. False, with LastError, when the type file can't be read again.
    bool LoadTypesForAnalysis();

    // Look-ups.
    const TIndexTypeRec* PointerFromWordType(uint32_t t);
    // The type of a word in a loaded index, or -1.
    int64_t TypeOfWord(UnicodeStringView w) const { return TokenIndexTree.Find(w); }
    // The token places of type t in text order (at most freq places). Mode 2 reads them from the
    // places built at the load (invariant 5); modes 0 and 1 follow the type's chain (a broken
    // chain stops).
    std::vector<int32_t> TokenPlaces(uint32_t t);
    // Mode 2: the token places of type t in text order, empty for a type not loaded (or in modes
    // 0 and 1). Valid until the handler goes.
    std::span<const int32_t> PlacesOfType(uint32_t t) const;
    // Mode 2, a type of at least kTextPlacesFrequency tokens: its places as (text from 0, byte),
    // in the order of PlacesOfType, and True (invariant 6). False (places empty) for any other
    // type, whose places are read from its token records. Valid until the handler goes.
    bool TextPlacesOfType(uint32_t t, std::span<const TIndexJumpTo>& places) const;
    static constexpr int32_t kTextPlacesFrequency = 8192;

    TTokenFileStream* TokenFile() { return fTokenFileStream.get(); }
    TTypeFileStream* TypeFile() { return fTypeFileStream.get(); }
    const TSectionStartsList& MarkupSectionStarts() const { return fMarkupSectionStarts; }
    const UnicodeString& LastError() const { return fLastError; }
    bool Ok() const { return fOk; }

    wordlist_index_settings_rec IndexSettings;
    TTypeIndexTree TypeIndexTree;
    TTokenIndexTree TokenIndexTree;
    int32_t overall_index_types = 0;
    int32_t this_files_index_entries = 0;
    int32_t least_frequent_entry_showing = INT32_MAX;
    int64_t TotalTokensInIndex = 0;
    int32_t run_ws_atFileStart = 0;
    int32_t DudSeeds = 0;

private:
    bool Fail(UnicodeString why);
    // HandleAPaddedWord for any word (a new type among them).
    bool HandleAPaddedWordOnce(int32_t& valid_type_token_ratio_types, UnicodeStringView w, uint64_t hash,
                               int32_t file_number, int32_t byte_position, int32_t overall_running_word_count,
                               uint8_t Textfeature);
    // A token of type t, counted before: its counts and its record.
    bool CountedAgain(uint32_t t, int32_t file_number, int32_t byte_position, int32_t overall_running_word_count,
                      uint8_t Textfeature) {
        const int32_t T = fTokenFileStream->TokenEntries();
        const int32_t running = overall_running_word_count + fRunningWordBase;
        TTypeCounts& r = fCounts[t];
        ++r.freq;
        if (r.last_running_word_count <= run_ws_atFileStart) {
            ++this_files_index_entries;
            ++r.n_texts;
        }
        r.last_running_word_count = running;
        r.last_token_place = T;
        return TokenWritten(t, file_number, byte_position, Textfeature);
    }
    // The record of a token of type t appended to the token file.
    bool TokenWritten(uint32_t t, int32_t file_number, int32_t byte_position, uint8_t Textfeature) {
        TTokensFileRec token;
        token.word_type_number = t | (static_cast<uint32_t>(Textfeature & 0x7) << 28);
        token.file_number = file_number;
        token.file_byte_position = byte_position;
        if (!fTokenFileStream->WriteAtEnd(token))
            return false;
        ++TokenIndexTree.fTotal_tokens;
        return true;
    }
    // A token of word w, whose type is found (-1: a new type): its counts and its record.
    bool HandleFound(int64_t found, int32_t& valid_type_token_ratio_types, UnicodeStringView w, uint64_t hash,
                     int32_t file_number, int32_t byte_position, int32_t overall_running_word_count,
                     uint8_t Textfeature);
    // Word w becomes type overall_index_types, first met at token token_place; its number, or -1
    // when no more types can be numbered.
    int64_t NewType(int32_t& valid_type_token_ratio_types, UnicodeStringView w, uint64_t hash, int32_t running,
                    int32_t token_place);
    // Record t with the counts of this run (modes 0 and 1), or null.
    TIndexTypeRec* Synced(uint32_t t);
    bool LockIndex();
    bool OpenExisting();
    // The type trees hold the types of at least min_freq (taken from types).
    void KeepTypes(std::vector<TIndexTypeRec>& types, int32_t min_freq);
    bool StartNewTokenFile(int32_t copy_records_from_old);
    // The new token file is there (made again after a save); False when it can't be made.
    bool BuildingFileReady();
    void RemoveStaleBuildingFiles(const std::filesystem::path& target);
    void RemoveUnfinished();
    // Mode 2: fPlaces and fPlaceStarts / fPlaceEnds from the token records (invariant 5).
    bool BuildPlaces();

    TIndexFileOpeningMode fIndexMode;
    TToolType fTool;
    bool fOk = false;
    UnicodeString fFilename, fBase;
    UnicodeString fStatsFilename, fMarkupSectionsFilename, fTypeOrderFilename, fTokenOrderFilename;
    TQBStatsList* fStats;
    TSectionStartsList fMarkupSectionStarts;
    std::unique_ptr<TTokenFileStream> fTokenFileStream;
    std::unique_ptr<TTypeFileStream> fTypeFileStream;
    // The token file being built beside the index (modes 0 and 1), empty when none.
    UnicodeString fBuildingTokens;
    int fLock = -1;
    UnicodeString fLastError;
    // Added to every running-word count of this run (invariant 3).
    int32_t fRunningWordBase = 0;
    // The counts of each type while texts are indexed, by type number, in one flat array: a token
    // of a type met before updates them without touching the type's record, which takes them at
    // the save (Synced).
    struct TTypeCounts {
        int32_t freq = 0;
        int32_t n_texts = 0;
        int32_t last_running_word_count = 0;
        int32_t last_token_place = 0;
    };
    std::vector<TTypeCounts, TTableAllocator<TTypeCounts>> fCounts;
    // The hashes of the last words PrefetchWord was given, the oldest at fPrefetchedNext.
    static constexpr size_t kPrefetchedWords = 2;
    std::array<uint64_t, kPrefetchedWords> fPrefetched{};
    size_t fPrefetchedNext = 0;
    // Mode 2 (invariant 5): type t's places are fPlaces[fPlaceStarts[t] .. fPlaceEnds[t]).
    std::vector<int32_t, TTableAllocator<int32_t>> fPlaces;
    std::vector<uint32_t> fPlaceStarts;
    std::vector<uint32_t> fPlaceEnds;
    // Mode 2 (invariant 6): the text places of type t from fTextPlaces[fTextPlaceStarts[t]], as
    // many as its places; kNoTextPlaces for a type below kTextPlacesFrequency.
    static constexpr uint32_t kNoTextPlaces = 0xFFFFFFFF;
    std::vector<TIndexJumpTo, TTableAllocator<TIndexJumpTo>> fTextPlaces;
    std::vector<uint32_t> fTextPlaceStarts;
};

} // namespace phrasel
