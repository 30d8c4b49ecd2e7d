#pragma once
// The cluster and phrase-frame trees: TNeighbourTree counts clusters (recurring sequences of word
// types of a corpus index), TNeighbourRecList records the clusters that reached a word list,
// TGappedComb makes the gapped sequences of a cluster and TNeighbourPatternTree counts those
// sequences (phrase frames: a cluster with one word left open) across the recorded clusters.
//
// Invariants:
// 1. A type sequence (TTypeRecArray) holds 32-bit type numbers; kOpenSlot marks the open slot of a
//    phrase frame. Sequences are ordered by length first (the longer is the greater), then
//    element by element as unsigned integers (CompareTypeRecArrays); both trees use that order.
// 2. Each tree owns the records in its nodes and frees them when it is cleared or goes. The list
//    of kept clusters of a TNeighbourTree points into the tree and is emptied with it.
// 3. A phrase frame never starts with the open slot; it may end with it. Frames come from windows
//    of 3 words or more, so a cluster of fewer than 3 words gives none.
// 4. A phrase frame holds counted references to the word-list entries of the clusters it came
//    from, so a list that drops an entry never leaves a frame pointing at freed memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/counting_tree.h"
#include "framework/result_list_base.h"

namespace phrasel {

using TTypeRecArray = std::vector<uint32_t>;

// The open slot of a phrase frame.
inline constexpr uint32_t kOpenSlot = 0x0FFFFFFF;

// -1, 0 or 1 for a against b (invariant 1).
int32_t CompareTypeRecArrays(const TTypeRecArray& a, const TTypeRecArray& b);

// A cluster as counted.
struct TNeighbourRec {
    // The number of texts it was met in.
    int32_t neighbour_n_files = 1;
    // The text it was last counted in.
    int32_t file_number = 0;
    int32_t freq = 1;
    TTypeRecArray neighbours;
};

class TNeighbourTree;

// The clusters of a tree that reach its minimum frequency, in the tree's order; not owned.
class TIdenticalNeighbourRecList : public std::vector<TNeighbourRec*> {
public:
    explicit TIdenticalNeighbourRecList(TNeighbourTree* tree) : nTree(tree) {}
    TNeighbourTree* nTree;
};

class TNeighbourTree : public TGeneral_Tree {
public:
    TNeighbourTree(int32_t min_freq, int32_t aCluster_size_max, int32_t aCluster_size_min);
    ~TNeighbourTree() override;

    // Counts a cluster: a sequence already there gains the record's frequency, and a text more
    // when the record's text differs from the one it was last counted in; a new sequence keeps
    // the record. Answers whether the sequence was new.
    bool AddNeighbourRec(std::unique_ptr<TNeighbourRec> rec);
    // Walks the tree in order: the clusters of at least the minimum frequency into
    // identical_neighbour_Rec_lists (emptied first), the highest frequency into
    // most_frequent_cluster.
    void GatherClusters();

    TIdenticalNeighbourRecList identical_neighbour_Rec_lists{this};
    int32_t fcluster_size_min;
    int32_t fcluster_size_max;
    int32_t most_frequent_cluster = 0;
    int32_t fmin_show_freq;

protected:
    void Do_Found_Match(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;

private:
    // The record being offered by AddNeighbourRec.
    const TNeighbourRec* fOffered = nullptr;
};

// The gapped sequences of a pattern (invariant 3).
class TGappedComb {
public:
    // For each window length L from the pattern's length n down to 3, each open position p from 1
    // to L - 1 and each window start s from 0 to n - L: pattern[s .. s + L - 1] with element p
    // replaced by kOpenSlot, appended in that order to combis (emptied first).
    void Generate(const TTypeRecArray& pattern);

    std::vector<TTypeRecArray> combis;
};

// A phrase frame or a recorded cluster.
struct TNeighbourPatternRec {
    // The word-list entries of the clusters it came from (invariant 4).
    std::vector<TQBEntryRef> linked_WL_entries;
    int64_t frequency = 0;
    TTypeRecArray neighbour_pattern;
};

struct TNeighbourPatternHolder {
    std::unique_ptr<TNeighbourPatternRec> data;
};

// Called with each phrase frame that qualifies.
using TAddNeighbourPatternToWordlist = std::function<void(const TNeighbourPatternRec& frame)>;
// Told the share of the recorded clusters expanded so far, in percent.
using TPhraseFramePercent = std::function<void(int32_t percent)>;

class TNeighbourPatternTree;

// The clusters recorded for phrase frames, in the order they came.
class TNeighbourRecList : public std::vector<std::unique_ptr<TNeighbourPatternHolder>> {
public:
    TNeighbourRecList() { Clear(); }

    // Empties the list; lowest and shortest become the largest 32-bit integer, highest and
    // longest 0.
    void Clear();
    // Records a cluster with its word-list entry; the bounds widen to take it in.
    void AddANeighbourRec(TQBEntryRef wordlistentryp, const TNeighbourRec& rec);
    // The phrase-frame tree of the recorded clusters (min_freq its minimum frequency); each
    // recorded cluster's gapped sequences are counted into it, linked to the cluster's first
    // entry. OnPercent (may be empty) hears the progress.
    std::unique_ptr<TNeighbourPatternTree> PhraseFrames(TAddNeighbourPatternToWordlist AOnAddToWordList,
                                                        const TPhraseFramePercent& OnPercent = {});

    uint32_t longest_inserted = 0;
    uint32_t shortest_inserted = UINT32_MAX;
    uint32_t lowest_inserted = UINT32_MAX;
    uint32_t highest_inserted = 0;
    int32_t min_freq = 0;
};

class TNeighbourPatternTree : public TGeneral_Tree {
public:
    // The bounds are those of the recorded clusters. No sentinel keys are seeded: the generic tree
    // keeps itself balanced.
    TNeighbourPatternTree(int32_t AMinFreq, TAddNeighbourPatternToWordlist AOnAddToWordList,
                          uint32_t AHighestInserted, uint32_t ALowestInserted, uint32_t ALongest,
                          uint32_t AShortest);
    ~TNeighbourPatternTree() override;

    // Counts a frame of the cluster being expanded (current_item_WL_Pointer, current_item_frequency):
    // a frame already there gets the entry appended and the frequency added, unless it came from
    // the same cluster already.
    void AddFrame(const TTypeRecArray& frame);
    // Walks the frames in order: those linked to at least 2 clusters and of at least min_freq go
    // to OnAddToWordlist.
    void ReportFrames();

    TQBEntryRef current_item_WL_Pointer;
    int64_t current_item_frequency = 0;
    uint32_t lowest_inserted;
    uint32_t highest_inserted;
    uint32_t longest_inserted;
    uint32_t shortest_inserted;
    int32_t min_freq;
    TAddNeighbourPatternToWordlist OnAddToWordlist;

protected:
    void Do_Found_Match(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;
};

} // namespace phrasel
