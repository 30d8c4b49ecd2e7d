#pragma once
// Relationships from a corpus index: for every chosen word of a loaded index (the node), the words
// within a span of tokens of its occurrences are counted per distance and per text in a pair tree
// (TPairTree), scored with the six association measures of platform/association.h, filtered by
// the mutual-information settings and entered into a mutual-information list
// (wordlists/mutual_info_list.h). The score formulas are in docs/statistics.md.
//
// Invariants:
// 1. A span outside 1 .. kMaxMutualInfoSpan is refused before anything is read: a block read holds
//    at most kTokenRecBlock records, the node and S tokens to its right.
// 2. Every read of token records is clamped to the index's records; the end of the token file is
//    a boundary like the end of a text, so a node near the end loses no pairs and no occurrence.
// 3. An index without tokens has no nodes.
//
// 4. Token records are read from a read-only mapping of the token file (TTokenRecordsReader) when
//    the file can be mapped, else through the handler's stream; both give the same records.
//
// Order of use: a handler loaded for analysis (mode 2) -> TIndexRelationships over it and a list
// -> ComputeMIAssociation (once or again; each run clears the list first).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "wordlists/index_files.h"
#include "wordlists/mutual_info_list.h"

namespace phrasel {

class TIndexHandler;

// The widest span: the node and the span to its right fill one block of token records.
inline constexpr int32_t kMaxMutualInfoSpan = kTokenRecBlock - 1;

// One collocate of the node being counted.
struct TPairRec {
    uint32_t word_type_number = 0;
    // The text of its latest counted occurrence.
    int32_t file_number = -1;
    int32_t n_files = 0;
    // The sum of joint_freqs, set by the in-order walk.
    int32_t joint_freq_over_span = 0;
    // Indexed by distance 1 .. span (element 0 unused); both get the same counts.
    std::vector<int32_t> joint_freqs;
    std::vector<int32_t> gaps;
    // The token places of its occurrences, only when all positions are stored.
    std::vector<int32_t> wheres;
};

// Receives each pair whose joint frequency passes: the node's type and frequency and the pair.
using TOnClusterOfTokensHandler =
    std::function<void(uint32_t base_word_number, int32_t base_freq, const TPairRec& WordInfo)>;

// The collocates of one node, counted in flat tables and handed over in type order. A collocate's
// record is found through a table indexed by type for the types of the index (most pairs are
// collocates met before), and through an open-addressing table for any other number a damaged
// token file holds; its counts by distance lie in one array with every record's. One tree serves
// the nodes one after another (Reset), so that its memory is taken once.
class TPairTree {
public:
    // types: the types of the index (type numbers below it are counted through the indexed table).
    TPairTree(int32_t min_freq, bool astore_all_positions, TOnClusterOfTokensHandler AOnClusterIdentified,
              uint32_t abase_word_type_number, int32_t abase_freq, int32_t span, uint32_t types = 0);

    // Starts the count of another node; the pairs counted so far are dropped.
    void Reset(uint32_t abase_word_type_number, int32_t abase_freq);
    // One occurrence of collocate c in text f at distance d from the node at token t; a distance
    // outside 1 .. span, or a type passed over, is not counted.
    void AddPair(uint32_t c, int32_t f, int32_t d, int32_t t);
    // Whether the pairs of type c (below the types given) are passed over, from node to node until
    // changed (the node itself, words left out); other types are always counted.
    void PassOver(uint32_t c, bool passed_over);
    // The walk in type order: each pair gets its total, and those of at least the minimum
    // frequency go to the handler.
    void WalkPairs();
    // The collocates counted since the last Reset.
    int32_t Count() const { return fCount; }
    // Asks for the memory of the table entry of type c (a hint, for a type counted soon).
    void PrefetchType(uint32_t c) const {
        if (c < fRecordOfType.size())
            __builtin_prefetch(&fRecordOfType[c]);
    }
    // Asks for the memory of the record of type c when it has one (a hint, for a type counted
    // next: its table entry should have been asked for earlier).
    void PrefetchRecord(uint32_t c) const {
        if (c < fRecordOfType.size())
            if (const int32_t record = fRecordOfType[c]; record >= 0)
                __builtin_prefetch(fRecords.data() + static_cast<size_t>(record) * Stride());
    }

    uint32_t base_word_type_number = 0;
    int32_t base_freq = 0;
    int32_t min_show_freq = 1;
    bool store_all_positions = false;

private:
    // Each collocate's record is kFields + span numbers of fRecords, so that one occurrence
    // touches one place: its type, the text of its latest occurrence, its number of texts, then its
    // counts at distance 1 .. span.
    static constexpr size_t kFields = 3;
    size_t Stride() const { return kFields + static_cast<size_t>(fSpan); }
    // The record number of type c, or -1; NewRecord makes the record of a type met first.
    int32_t RecordOf(uint32_t c) const;
    int32_t NewRecord(uint32_t c, int32_t f);

    TOnClusterOfTokensHandler OnClusterIdentified;
    int32_t fSpan = 1;
    int32_t fCount = 0;
    std::vector<int32_t> fRecords;
    // The token places of each record's occurrences, only when all positions are stored.
    std::vector<std::vector<int32_t>> fWheres;
    // Indexed by type: the record number, kNoRecord for none, kPassedOver for a type not counted;
    // reset record by record.
    static constexpr int32_t kNoRecord = -1;
    static constexpr int32_t kPassedOver = -2;
    std::vector<int32_t> fRecordOfType;
    // Other type numbers: open addressing, at most half full (kNoPairType marks a free slot).
    static constexpr uint32_t kNoPairType = 0xFFFFFFFF;
    struct TTypeSlot {
        uint32_t type = kNoPairType;
        int32_t record = -1;
    };
    std::vector<TTypeSlot> fSlots;
    size_t fUsed = 0;
    void RememberOther(uint32_t c, int32_t record);
    // The walk's order and the record handed over, whose arrays keep their room.
    std::vector<std::pair<uint32_t, int32_t>> fOrder;
    TPairRec fHanded;
};

// The token records of a handler's index for reading in blocks (invariant 4): a mapping of its
// own over the token file's handle, because the stream seeks and copies a buffer for each block.
// A reader is made for one computation; the handler must stay loaded while it lives.
class TTokenRecordsReader {
public:
    // map: whether the token file is mapped when it can be (else every read goes through the
    // stream).
    explicit TTokenRecordsReader(TIndexHandler& handler, bool map = true);
    ~TTokenRecordsReader();
    TTokenRecordsReader(const TTokenRecordsReader&) = delete;
    TTokenRecordsReader& operator=(const TTokenRecordsReader&) = delete;

    // The records of the index (the N of its token file; 0 when it is not open).
    int32_t Count() const { return fCount; }
    bool Mapped() const { return fMap != nullptr; }
    // Records index .. index + how_many - 1 into block[0 ..], clamped to the records there are and
    // to one block; answers how many were read (0 for an index outside the records), -1 when the
    // stream could not read them.
    int32_t Read(int32_t index, int32_t how_many, TTokensFileRecArray& block);
    // Loads the memory of records index .. index + how_many - 1 of the mapping (clamped to the
    // records; nothing without a mapping), so that a Read of them soon does not wait for it. A
    // batch of these runs its loads side by side; a prefetch hint alone was found not to.
    void Preload(int32_t index, int32_t how_many);
    // The bytes of record 0 of the mapping (the records follow it, kTokenRecSize bytes each, the
    // fields little-endian in the order of TTokensFileRec), null without a mapping.
    const unsigned char* MappedRecords() const;
    // The type of record index without its markers, from the mapping (a hint for what is counted
    // soon: 0 without a mapping or outside the records).
    uint32_t TypeHint(int32_t index) const;

private:
    TTokenFileStream* fTokens = nullptr;
    int32_t fCount = 0;
    const unsigned char* fMap = nullptr;
    std::size_t fMapSize = 0;
    uint32_t fPreloaded = 0;
};

// The first filter over the loaded types of an index, in number order: a type is kept when its
// frequency is at least minimum_frequency and its share of all tokens in percent at most
// max_working_percent; with omit_numbers a word holding "#" is left out (hash_number := the type of
// the last one met), and when not process_all_words a word not among chosen is left out. An index
// without tokens keeps nothing. Stops at a set stop level.
struct TNodeFilter {
    int32_t minimum_frequency = 1;
    float max_working_percent = 100;
    bool process_all_words = true;
    bool omit_numbers = false;
};
std::vector<uint32_t> FilteredNodeTypes(TIndexHandler& handler, const TNodeFilter& filter,
                                        const std::vector<UnicodeString>& chosen, int64_t& hash_number);

// What a handler's type tree holds, enough to tell whether it has been changed since a
// computation last walked it: types cleared, left out, added or their counts or words changed.
class TTypeTreeState {
public:
    // The state of handler's type tree now (one pass over its records).
    static TTypeTreeState Of(const TIndexHandler& handler);
    bool operator==(const TTypeTreeState&) const = default;

private:
    size_t fRecords = 0;
    size_t fHeld = 0;
    uint64_t fDigest = 0;
};

// Reads every type of handler's index again from its type file into its two type trees, as a
// load for analysis does (types below the minimum loading frequency left out), for a
// computation that finds the tree changed since its last walk. False, with why naming the type
// file, when the file can't be read or no longer fits the token file; the trees are then left
// as they were.
bool ReReadTypesForAnalysis(TIndexHandler& handler, UnicodeString& why);

// The boundary test on a token's markers at a boundary level (1 punctuation, 2 sentence, 3-5
// paragraph or heading, other values none); the end of a text always is one.
bool TokenMarkersFormBoundary(uint32_t word_type_number, uint8_t boundary_level);
// The markers of which any one forms a boundary at a boundary level, as that test takes them.
uint32_t BoundaryMarkers(uint8_t boundary_level);

// The computation over one handler and one list (neither owned).
class TIndexRelationships {
public:
    // Takes the state of handler's type tree as the one last walked.
    TIndexRelationships(TIndexHandler& handler, TMutualInfoList& list);

    // Clears the list and fills it with the pairs of every node that pass the settings (the
    // mutual-information settings of the handler's index settings), sorted by first word, joint
    // frequency and the second word's frequency. A type tree changed since this computation last
    // walked it is read again from the type file first. True when at least one pair was listed.
    // False, with LastError naming the file, for a span outside 1 .. kMaxMutualInfoSpan, a token
    // file that can't be read or a type file that can't be read again; a stop keeps the pairs
    // found so far. AOnClusterIdentified, when given,
    // receives the pairs in place of MIClusterAddToMIList.
    bool ComputeMIAssociation(TOnClusterOfTokensHandler AOnClusterIdentified = {});
    // One pair into the list (twice with pairs shown both ways), after the minimum-texts, stop-list
    // and threshold tests.
    void MIClusterAddToMIList(uint32_t base_word_number, int32_t base_freq, const TPairRec& WordInfo);
    // The six scores of rec from its counts and the index size, and the thresholds: in any-of
    // mode one score at least its threshold passes, else every score must (and a pair that fails
    // one is given no more scores).
    bool ComputePairScores(TMutualInfo_rec& rec) const;

    // The node types the first filter keeps, in number order.
    std::vector<uint32_t> NodeTypes();

    // When not empty and the index settings do not process all words: the only words that may be
    // nodes.
    std::vector<UnicodeString> ItemsToProcess;
    bool RelationshipsComputed = false;
    int32_t stoplist_MI_words_found = 0;
    int64_t HashNumber = -1;
    const UnicodeString& LastError() const { return fLastError; }
    // Whether the token records are read from a mapping of the token file when it can be mapped
    // (else through the handler's stream; both give the same pairs).
    bool MapTokenRecords = true;

private:
    // Scans around the occurrence at token t; answers the next occurrence (-1 for none), or -2
    // when the token records can't be read.
    int32_t ScanOccurrence(TTokenRecordsReader& tokens, TPairTree& pairs, int32_t t);
    bool Fail(UnicodeString why);

    TIndexHandler& fHandler;
    TMutualInfoList& fList;
    TMutual_info_settings32 fSettings;
    uint32_t fNode = 0;
    // The type tree as this computation last walked it.
    TTypeTreeState fWalkedTypes;
    // The token records of one occurrence, left of the node and from the node on (kept here: a
    // block is too large to clear for each occurrence).
    std::array<TTokensFileRecArray, 2> fBlocks;
    // With numbers omitted: 1 for each type whose word holds "#", by type number.
    std::vector<uint8_t> fNumberTypes;
    // The markers that end the scan (BoundaryMarkers of the settings' level).
    uint32_t fBoundaryMarkers = kTextEndBit;
    UnicodeString fLastError;
};

} // namespace phrasel
