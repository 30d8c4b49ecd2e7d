// The cluster and phrase-frame trees and the generator of gapped sequences.

#include "wordlists/neighbour_tree.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/runtime.h"

namespace phrasel {

namespace {

// The trees store plain record pointers in this_, so these casts hold only while each tree is
// given records of its own type.
TNeighbourRec* ClusterOf(anything_ptr item) {
    return static_cast<TNeighbourRec*>(item->this_);
}

TNeighbourPatternRec* FrameOf(anything_ptr item) {
    return static_cast<TNeighbourPatternRec*>(item->this_);
}

// The 64-bit b makes the addition 64-bit, so the sum is clamped before it is narrowed: 2147483647
// plus 1 stays 2147483647 instead of wrapping to a negative count.
int32_t SaturatedSum(int32_t a, int64_t b) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The shortest window that gives a phrase frame.
constexpr size_t kShortestFrame = 3;

} // namespace

// Length decides before content, so [9] comes before [1, 2]; with equal lengths the first
// differing element decides, so [1, 5] comes before [2, 0]. Elements are compared rather than
// subtracted, as an unsigned difference would wrap.
int32_t CompareTypeRecArrays(const TTypeRecArray& a, const TTypeRecArray& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// ---- TNeighbourTree ----------------------------------------------------------------------------

TNeighbourTree::TNeighbourTree(int32_t min_freq, int32_t aCluster_size_max, int32_t aCluster_size_min)
    : TGeneral_Tree([](const void* a, const void* b) {
          // The comparison receives the records themselves. The neighbours of a record must not
          // change while it is in the tree, or its node would no longer be where a search looks
          // for it.
          return CompareTypeRecArrays(static_cast<const TNeighbourRec*>(a)->neighbours,
                                      static_cast<const TNeighbourRec*>(b)->neighbours);
      }),
      fcluster_size_min(aCluster_size_min), fcluster_size_max(aCluster_size_max), fmin_show_freq(min_freq) {}

TNeighbourTree::~TNeighbourTree() {
    // The kept clusters point into the tree; the base destructor no longer reaches Do_Deleting.
    identical_neighbour_Rec_lists.clear();
    Clear();
}

// Ownership passes to the tree only for a new sequence. For a known one Do_Found_Match merges the
// counts and the offered record is freed on return. A null record answers false and changes
// nothing.
bool TNeighbourTree::AddNeighbourRec(std::unique_ptr<TNeighbourRec> rec) {
    if (!rec)
        return false;
    anything node;
    node.this_ = rec.get();
    // Do_Found_Match is handed only the item already in the tree, so the offered record reaches it
    // through this field, which is set just for the duration of Add_One.
    fOffered = rec.get();
    const bool added = Add_One(node);
    fOffered = nullptr;
    if (added)
        rec.release(); // the tree's node holds it now
    return added;
}

void TNeighbourTree::Do_Found_Match(anything_ptr item) {
    TNeighbourRec* found = ClusterOf(item);
    if (!found || !fOffered)
        return;
    // Only the last text is remembered, so the occurrences of one text must be offered together:
    // texts 1, 1, 2 count as 2, but 1, 2, 1 would count as 3.
    if (fOffered->file_number != found->file_number) {
        found->neighbour_n_files = SaturatedSum(found->neighbour_n_files, 1);
        found->file_number = fOffered->file_number;
    }
    // An offered frequency of 0 or less still counts as one occurrence.
    found->freq = SaturatedSum(found->freq, std::max(fOffered->freq, 1));
}

void TNeighbourTree::GatherClusters() {
    identical_neighbour_Rec_lists.clear();
    Traverse();
}

void TNeighbourTree::Do_In_Order(anything_ptr item) {
    TNeighbourRec* rec = ClusterOf(item);
    if (!rec)
        return;
    if (rec->freq >= fmin_show_freq)
        identical_neighbour_Rec_lists.push_back(rec);
    // Taken over clusters below the minimum as well, so it can be set while the kept list stays
    // empty.
    most_frequent_cluster = std::max(most_frequent_cluster, rec->freq);
}

void TNeighbourTree::Do_Deleting(anything_ptr item) {
    delete ClusterOf(item);
    item->this_ = nullptr;
}

// ---- TGappedComb -------------------------------------------------------------------------------

void TGappedComb::Generate(const TTypeRecArray& pattern) {
    // A pattern of 4 words gives 7 frames: 3 of length 4 (open at 1, 2 or 3) and 4 of length 3
    // (open at 1 or 2, each from 2 starts). Under 3 words the outer loop never runs and combis
    // stays empty.
    combis.clear();
    const size_t n = pattern.size();
    for (size_t L = n; L >= kShortestFrame; --L)
        for (size_t p = 1; p < L; ++p)
            for (size_t s = 0; s + L <= n; ++s) {
                TTypeRecArray frame(pattern.begin() + static_cast<std::ptrdiff_t>(s),
                                    pattern.begin() + static_cast<std::ptrdiff_t>(s + L));
                // The frame is a copy of the window, so the pattern stays whole for the next one;
                // p counts from the window's start, not the pattern's.
                frame[p] = kOpenSlot;
                combis.push_back(std::move(frame));
            }
}

// ---- TNeighbourRecList -------------------------------------------------------------------------

void TNeighbourRecList::Clear() {
    clear();
    // The minimums start at the top and the maximums at 0, so the first recorded cluster sets both
    // ends without a special case. min_freq is a setting and is kept.
    lowest_inserted = UINT32_MAX;
    shortest_inserted = UINT32_MAX;
    highest_inserted = 0;
    longest_inserted = 0;
}

void TNeighbourRecList::AddANeighbourRec(TQBEntryRef wordlistentryp, const TNeighbourRec& rec) {
    auto data = std::make_unique<TNeighbourPatternRec>();
    data->linked_WL_entries.push_back(std::move(wordlistentryp));
    data->frequency = rec.freq;
    data->neighbour_pattern = rec.neighbours;
    const auto length = static_cast<uint32_t>(rec.neighbours.size());
    shortest_inserted = std::min(shortest_inserted, length);
    longest_inserted = std::max(longest_inserted, length);
    // The lowest and highest bounds follow the first word of each cluster only. An empty cluster
    // has none, but still brings shortest_inserted down to 0.
    if (!rec.neighbours.empty()) {
        lowest_inserted = std::min(lowest_inserted, rec.neighbours.front());
        highest_inserted = std::max(highest_inserted, rec.neighbours.front());
    }
    auto holder = std::make_unique<TNeighbourPatternHolder>();
    holder->data = std::move(data);
    push_back(std::move(holder));
}

std::unique_ptr<TNeighbourPatternTree>
TNeighbourRecList::PhraseFrames(TAddNeighbourPatternToWordlist AOnAddToWordList,
                                const TPhraseFramePercent& OnPercent) {
    // The tree copies the bounds and min_freq here, so clusters recorded later do not alter them.
    auto tree =
        std::make_unique<TNeighbourPatternTree>(min_freq, std::move(AOnAddToWordList), highest_inserted,
                                                lowest_inserted, longest_inserted, shortest_inserted);
    TGappedComb comb;
    const size_t count = size();
    for (size_t i = 0; i < count; ++i) {
        MyYieldProcess();
        // The product is formed in 64 bits because i * 100 would pass the 32-bit range beyond
        // about 21 million clusters. The share is that before cluster i is expanded: 3 clusters
        // report 0, 33 and 66, never 100.
        if (OnPercent)
            OnPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / static_cast<int64_t>(count)));
        const TNeighbourPatternRec* cluster = (*this)[i] ? (*this)[i]->data.get() : nullptr;
        if (!cluster || cluster->linked_WL_entries.empty())
            continue;
        // Both current_item fields must be set before the frames are added, since AddFrame and
        // Do_Found_Match read the entry and frequency from them.
        tree->current_item_WL_Pointer = cluster->linked_WL_entries.front();
        tree->current_item_frequency = cluster->frequency;
        comb.Generate(cluster->neighbour_pattern);
        for (const TTypeRecArray& frame : comb.combis)
            tree->AddFrame(frame);
    }
    // Drops the tree's own reference to the last entry; the frames keep theirs. The tree is
    // returned counted but unreported, so the callback is first called by ReportFrames.
    tree->current_item_WL_Pointer = nullptr;
    return tree;
}

// ---- TNeighbourPatternTree ---------------------------------------------------------------------

TNeighbourPatternTree::TNeighbourPatternTree(int32_t AMinFreq,
                                             TAddNeighbourPatternToWordlist AOnAddToWordList,
                                             uint32_t AHighestInserted, uint32_t ALowestInserted,
                                             uint32_t ALongest, uint32_t AShortest)
    : TGeneral_Tree([](const void* a, const void* b) {
          return CompareTypeRecArrays(static_cast<const TNeighbourPatternRec*>(a)->neighbour_pattern,
                                      static_cast<const TNeighbourPatternRec*>(b)->neighbour_pattern);
      }),
      lowest_inserted(ALowestInserted), highest_inserted(AHighestInserted), longest_inserted(ALongest),
      shortest_inserted(AShortest), min_freq(AMinFreq), OnAddToWordlist(std::move(AOnAddToWordList)) {}

// Clearing has to happen here, while Do_Deleting still resolves to this class; in the base
// destructor the records would not be freed.
TNeighbourPatternTree::~TNeighbourPatternTree() {
    Clear();
}

// The new record serves as the search key too. If the frame is already known, Do_Found_Match
// updates the stored one and this record is freed on return.
void TNeighbourPatternTree::AddFrame(const TTypeRecArray& frame) {
    auto rec = std::make_unique<TNeighbourPatternRec>();
    rec->neighbour_pattern = frame;
    rec->frequency = current_item_frequency;
    if (current_item_WL_Pointer)
        rec->linked_WL_entries.push_back(current_item_WL_Pointer);
    anything node;
    node.this_ = rec.get();
    if (Add_One(node))
        rec.release(); // the tree's node holds it now
}

// Comparing with the last link is enough because PhraseFrames expands one cluster completely
// before the next, so repeats from one cluster arrive with no other entry linked in between.
void TNeighbourPatternTree::Do_Found_Match(anything_ptr item) {
    TNeighbourPatternRec* found = FrameOf(item);
    if (!found)
        return;
    // A frame that one cluster gives twice ([a, *, a] of a a a a) is still the frame of one
    // cluster: it is counted once for it.
    if (!found->linked_WL_entries.empty() && found->linked_WL_entries.back() == current_item_WL_Pointer)
        return;
    if (current_item_WL_Pointer)
        found->linked_WL_entries.push_back(current_item_WL_Pointer);
    // Clusters [a, b, c] with frequency 5 and [a, d, c] with frequency 3 give [a, *, c] two links
    // and frequency 8.
    found->frequency += current_item_frequency;
}

void TNeighbourPatternTree::ReportFrames() {
    Traverse();
}

void TNeighbourPatternTree::Do_In_Order(anything_ptr item) {
    const TNeighbourPatternRec* frame = FrameOf(item);
    // A frame linked to a single cluster shows no variation in its open slot, so it is passed over
    // however high its frequency.
    if (!frame || frame->linked_WL_entries.size() < 2)
        return;
    if (frame->frequency >= min_freq && OnAddToWordlist)
        OnAddToWordlist(*frame);
}

void TNeighbourPatternTree::Do_Deleting(anything_ptr item) {
    delete FrameOf(item);
    item->this_ = nullptr;
}

} // namespace phrasel
