#pragma once
// Clusters from a corpus index: for every chosen word of a loaded index (the base), the recurring
// sequences of the shortest to the longest cluster length that hold it are read from the windows
// of tokens around its occurrences, counted as neighbour trees (wordlists/neighbour_tree.h) count
// them, for the whole index or per text, and every cluster frequent enough is handed to
// fOnClusterAddToWordlist (the word-list document's ClusterAddToWordlist keeps them).
//
// Invariants:
// 1. The longest cluster is 1 .. kMaxClusterLength and the shortest 1 .. the longest; other
//    settings are refused with a message naming the index before anything is read.
// 2. A window is a block of up to L token records from its start s, clamped to the index's records:
//    the end of the token file ends a window like the end of a text.
// 3. A cluster never runs across the end of a unit (a text end always; punctuation, sentences or
//    paragraphs by the boundary level); it may end on the unit's last word. So no cluster joins
//    two texts.
// 4. Each place of a cluster is counted once for a base: at the first occurrence of the base it
//    holds. Every length from max(M, o + 1) is tried for the base at offset o of its window, so a
//    cluster that ends on the base ("a b" for base b) is found.
// 5. A base's clusters are counted in one flat table (TClusterTable) and handed over as its
//    neighbour trees would hand them over: text by text, shorter clusters first, then by type
//    numbers.
//
// Order of use: a handler loaded for analysis (mode 2) -> TIndexClusters over it (with the index's
// statistics list when clusters are counted per text) -> fOnClusterAddToWordlist set ->
// ComputeClusters (once or again).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "documents/text_statistics.h"
#include "platform/types.h"
#include "wordlists/index_files.h"
#include "wordlists/index_relationships.h"
#include "wordlists/neighbour_tree.h"

namespace phrasel {

class TIndexHandler;

// The longest cluster: one block of token records.
inline constexpr int32_t kMaxClusterLength = kTokenRecBlock;

// The clusters of one base counted in one flat hash table, for the whole index or for each text
// (the tree number): each distinct sequence once, with its frequency, its number of texts and the
// text it was last counted in, counted exactly as a TNeighbourTree counts it. The memory is kept
// from base to base (Clear).
class TClusterTable {
public:
    // The hash of a sequence for Add: Start for the tree, then Extend by each type in turn (so the
    // hashes of a window's lengths come one from the other).
    static uint64_t Start(uint32_t tree) { return Mixed(0x9E3779B97F4A7C15ull ^ tree); }
    static uint64_t Extend(uint64_t hash, uint32_t type) { return Mixed(hash ^ type); }

    // Empties the table, keeping its memory.
    void Clear();
    // One place of types[0 .. n - 1] (n >= 1) in text file_number, counted in tree; hash is the
    // sequence's hash as Start and Extend give it.
    void Add(uint32_t tree, const uint32_t* types, int32_t n, uint64_t hash, int32_t file_number);
    // The distinct sequences counted since the last Clear.
    size_t Count() const { return fEntries.size(); }
    // The highest frequency of any sequence, 0 for none.
    int32_t MostFrequent() const;
    // Hands over the sequences of at least min_freq tree by tree in tree order, and within a tree
    // in the neighbour tree's order (shorter first, then type by type): tree and the cluster.
    void Walk(int32_t min_freq, const std::function<void(uint32_t tree, const TNeighbourRec& cluster)>& to);

private:
    struct TEntry {
        uint64_t hash = 0;
        uint32_t tree = 0;
        int32_t length = 0;
        // Where its types begin in fTypes.
        size_t first = 0;
        int32_t freq = 0;
        int32_t n_files = 0;
        int32_t file_number = 0;
        // Its slot in fSlots.
        uint32_t slot = 0;
    };
    // A slot: the entry number + 1 (0 for a free slot) and the top of its hash, so that most
    // slots of other sequences are passed without reading their entries.
    struct TSlot {
        uint32_t entry = 0;
        uint32_t hash_top = 0;
    };
    static uint64_t Mixed(uint64_t h) {
        h ^= h >> 31;
        h *= 0x7FB5D329728EA185ull;
        h ^= h >> 27;
        h *= 0x81DADEF4BC2DD44Dull;
        return h ^ (h >> 33);
    }
    bool Same(const TEntry& e, uint32_t tree, const uint32_t* types, int32_t n) const;
    // Places entry e in a free slot of fSlots.
    void Place(uint32_t e);
    void Grow();

    std::vector<TEntry> fEntries;
    std::vector<uint32_t> fTypes;
    // Open addressing, at most half full.
    std::vector<TSlot> fSlots;
    // The walk's order and the cluster handed over, whose array keeps its room.
    std::vector<uint32_t> fOrder;
    TNeighbourRec fHanded;
};

// One cluster kept by a neighbour tree of base: percent the base's share of all tokens; number and
// out_of the base's place in the walk (from 1) and the number of bases; file_number the text of
// the tree (from 1) when clusters are counted per text, else 0; n_files the number of trees.
using TOnClusterAddToWordlist = std::function<void(
    TIndexHandler* Sender, const TIndexTypeRec* base, float percent, const TNeighbourRec& WordInfo,
    int32_t number, int32_t out_of, int32_t file_number, int32_t n_files)>;
using TOnClustersDoneFindPhrases = std::function<void(TIndexHandler* Sender)>;
// Seconds on a steady clock (tests give their own).
using TSecondsClock = std::function<double()>;

// The computation over one handler (not owned).
class TIndexClusters {
public:
    // AStats: the index's statistics list (one neighbour tree per row when clusters are counted per
    // text), not owned; may be null when clusters are not counted per text. Takes the state of
    // handler's type tree as the one last walked.
    TIndexClusters(TIndexHandler& handler, const TQBStatsList* AStats);
    ~TIndexClusters();

    // The clusters of every base into fOnClusterAddToWordlist, base by base in word order, then
    // fOnClustersDoneFindPhrases. A type tree changed since this computation last walked it is
    // read again from the type file first. True when the walk ended (a stop still keeps the clusters
    // handed over). False, with LastError naming the index, for cluster lengths outside
    // invariant 1, an index that is not open for analysis, token records that can't be read, or
    // a token whose text has no row of the statistics list when clusters are counted per text, or
    // a type file that can't be read again.
    bool ComputeClusters();
    // The base types the first filter keeps (index settings: the smaller of the minimum loading
    // and cluster frequencies, the cluster working percentage, process all words, omit numbers),
    // in number order.
    std::vector<uint32_t> BaseTypes();

    TOnClusterAddToWordlist fOnClusterAddToWordlist;
    TOnClustersDoneFindPhrases fOnClustersDoneFindPhrases;
    // When not empty and the index settings do not process all words: the only words that may be
    // bases.
    std::vector<UnicodeString> ItemsToProcess;
    // The clock of the time limit per base; a steady clock unless set.
    TSecondsClock Clock;

    bool ClustersComputed = false;
    int64_t HashNumber = -1;
    // The largest cluster frequency met by the last computation.
    int32_t MostFrequentCluster() const { return fMost_frequent_cluster; }
    const UnicodeString& LastError() const { return fLastError; }

private:
    struct TWindowSettings {
        int32_t longest = 0;
        int32_t shortest = 0;
        uint8_t boundary_level = 0;
        bool all_words = false;
        bool per_text = false;
    };
    // The clusters of the occurrence of base at token t into fTable; answers the next occurrence
    // (-1 for none), or -2 when the token records can't be read.
    int32_t HandleOccurrence(TTokenRecordsReader& tokens, uint32_t base, int32_t t, const TWindowSettings& w);
    bool Fail(UnicodeString why);
    double Now() const;

    TIndexHandler& fHandler;
    const TQBStatsList* fStats;
    int32_t fMost_frequent_cluster = 0;
    // The minimum frequency of a cluster kept, from the settings of the computation.
    int32_t fMinClusterFreq = 1;
    UnicodeString fLastError;
    // The window being read (kept here: a block is too large to clear for each window), and its
    // types without their markers.
    TTokensFileRecArray fWindow;
    std::array<uint32_t, kTokenRecBlock> fWindowTypes{};
    // The clusters of the base being counted.
    TClusterTable fTable;
    int32_t fTrees = 1;
    // The type tree as this computation last walked it.
    TTypeTreeState fWalkedTypes;
};

// Whether a token's markers close a unit at a cluster boundary level: a text end always; at
// level 1 any marker, at 2 a sentence end or more, at 3 to 5 a paragraph or heading end or more;
// other levels nothing else.
bool TokenClosesClusterUnit(uint32_t word_type_number, uint8_t boundary_level);

} // namespace phrasel
