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

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "framework/counting_tree.h"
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

// The collocates of one node, ordered by type number.
class TPairTree : public TGeneral_Tree {
public:
    TPairTree(int32_t min_freq, bool astore_all_positions, TOnClusterOfTokensHandler AOnClusterIdentified,
              uint32_t abase_word_type_number, int32_t abase_freq, int32_t span);
    ~TPairTree() override;

    // One occurrence of collocate c in text f at distance d from the node at token t; a distance
    // outside 1 .. span is passed over.
    void AddPair(uint32_t c, int32_t f, int32_t d, int32_t t);
    // The in-order walk: each pair gets its total, and those of at least the minimum frequency go
    // to the handler.
    void WalkPairs();

    static int32_t CompareByWordTypeNumbers(const void* a, const void* b);

    uint32_t base_word_type_number = 0;
    int32_t base_freq = 0;
    int32_t min_show_freq = 1;
    bool store_all_positions = false;
    int32_t current_gap = 0;

protected:
    void Do_Found_Match(anything_ptr item) override;
    void Do_Added_One(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;

private:
    // One more occurrence (temp_current at current_gap, fCurrentWhere) counted into r.
    void CountInto(TPairRec& r);

    TOnClusterOfTokensHandler OnClusterIdentified;
    int32_t fSpan = 1;
    // The record of collocate type c in the tree, or null; remembering a new one.
    TPairRec* FindByType(uint32_t c) const;
    void RememberByType(TPairRec* r);

    // The records in the tree by collocate type, in an open-addressing table at most half full
    // (kNoPairType marks a free slot): most pairs of a node are collocates met before, and they
    // are counted without a descent of the tree. The tree frees its nodes only all at once, and
    // the table is emptied with them.
    static constexpr uint32_t kNoPairType = 0xFFFFFFFF;
    struct TTypeSlot {
        uint32_t type = kNoPairType;
        TPairRec* rec = nullptr;
    };
    std::vector<TTypeSlot> fSlots;
    size_t fUsed = 0;
    // The records, which the tree's nodes point at; a deque keeps them in place as it grows.
    std::deque<TPairRec> fRecords;
    // The occurrence being offered.
    TPairRec temp_current;
    int32_t fCurrentWhere = 0;
};

// The token records of a handler's index for reading in blocks (invariant 4): a mapping of its
// own over the token file's handle, because the stream seeks and copies a buffer for each block.
// A reader is made for one computation; the handler must stay loaded while it lives.
class TTokenRecordsReader {
public:
    explicit TTokenRecordsReader(TIndexHandler& handler);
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

private:
    TTokenFileStream* fTokens = nullptr;
    int32_t fCount = 0;
    const unsigned char* fMap = nullptr;
    std::size_t fMapSize = 0;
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

// The boundary test on a token's markers at a boundary level (1 punctuation, 2 sentence, 3-5
// paragraph or heading, other values none); the end of a text always is one.
bool TokenMarkersFormBoundary(uint32_t word_type_number, uint8_t boundary_level);

// The computation over one handler and one list (neither owned).
class TIndexRelationships {
public:
    TIndexRelationships(TIndexHandler& handler, TMutualInfoList& list);

    // Clears the list and fills it with the pairs of every node that pass the settings (the
    // mutual-information settings of the handler's index settings), sorted by first word, joint
    // frequency and the second word's frequency. True when at least one pair was listed. False,
    // with LastError naming the index, for a span outside 1 .. kMaxMutualInfoSpan or a token file
    // that can't be read; a stop keeps the pairs found so far. AOnClusterIdentified, when given,
    // receives the pairs in place of MIClusterAddToMIList.
    bool ComputeMIAssociation(TOnClusterOfTokensHandler AOnClusterIdentified = {});
    // One pair into the list (twice with pairs shown both ways), after the minimum-texts, stop-list
    // and threshold tests.
    void MIClusterAddToMIList(uint32_t base_word_number, int32_t base_freq, const TPairRec& WordInfo);
    // The six scores of rec from its counts and the index size; then the thresholds: in any-of
    // mode one score at least its threshold passes, else every score must.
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

private:
    // Scans around the occurrence at token t; answers the next occurrence (-1 for none), or -2
    // when the token records can't be read.
    int32_t ScanOccurrence(TTokenRecordsReader& tokens, TPairTree& pairs, int32_t t);
    void OfferPair(TPairTree& pairs, uint32_t type, int32_t file, int32_t d, int32_t t);
    bool Fail(UnicodeString why);

    TIndexHandler& fHandler;
    TMutualInfoList& fList;
    TMutual_info_settings32 fSettings;
    uint32_t fNode = 0;
    UnicodeString fLastError;
};

} // namespace phrasel
