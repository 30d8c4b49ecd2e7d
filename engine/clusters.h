#pragma once
// Clusters: the word sequences of a chosen range of lengths that recur in the concordance lines
// within the cluster horizons, with their frequencies; a cluster that lies inside a longer one is
// listed as related to it. The rows are a TConcordanceClusterList of TConcordanceClusterEntry
// (list type 13), most frequent first.
//
// Counting (ComputeClusterList, in the frame of engine/derived_lists.h):
// 1. The words of each undeleted line between the horizons (50 - left .. 50 + right) are cut and
//    folded as for collocates and taken as ids (TDerivedWordIds; case counts when the cluster
//    settings say so), a lemma form replaced by its head away from the node.
// 2. From every position with a word, each length from the smallest to the largest cluster size
//    whose words all exist and end within the right horizon gives one cluster: its words joined by
//    single spaces. A barrier after any word but the last breaks it: a barrier stops when it is
//    not 0 and the stop-at setting is not above it, so with a stop-at setting of 0 every barrier
//    stops (the collocate span, by contrast, is never cut with a setting of 0). A barrier after
//    the last word does not count. A cluster need not hold the search word.
// 3. cluster_length is the number of words, and for a cluster that covers the node the spaces of
//    the typed search-word text besides (a search word of several words fills one position).
// 4. Clusters seen at least the cluster minimum frequency times become rows (the tree holds no
//    sentinel keys: a minimum of 0 adds no row of its own), sorted by descending frequency, equal
//    frequencies in text order.
// 5. When the sizes vary, every cluster is related to each listed cluster that holds it as a run
//    of whole words and has more words (RelateClusters): each side's related_line names the other,
//    as "text (frequency)", items in list order separated by ",". A run of characters inside a word
//    ("the cat" in "the category") relates nothing, and an item is compared whole ("cat (3)" is
//    not taken as listed because "big cat (3)" is).
//
// Stream (docs/formats.md, "Cluster list"): frequency, text, then (version 11 and up) the length and
// the related clusters. Lists of version 10 and before get their lengths from their texts
// (SetClusterLengths).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/derived_lists.h"
#include "engine/entry_parts.h"
#include "framework/result_list.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TConcordanceList;
class TCollocateDocumentFace;

inline constexpr TListType kClusterListType = 13;
// The standard columns (row, cluster, frequency, set, length, related); computed columns follow.
inline constexpr int32_t kClusterStandardColumns = 6;
// The version the list is written with (at least; 11 and up store lengths and related clusters).
inline constexpr int32_t kClusterListVersion = 11;

struct TClusterEntryRec {
    int32_t frequency = 0;
    // Words in the cluster, the search word counted by its words.
    int32_t cluster_length = 0;
    // The words separated by single spaces.
    UnicodeString line;
    // The related clusters: "text (frequency)" items separated by ",".
    UnicodeString related_line;

    bool operator==(const TClusterEntryRec&) const = default;
};

// A cluster as its entry holds it: the numbers, then the texts in one pointer each.
struct TClusterEntryData {
    int32_t frequency = 0;
    int32_t cluster_length = 0;
    TEntryText line;
    TEntryText related_line;

    TClusterEntryData() = default;
    explicit TClusterEntryData(const TClusterEntryRec& r)
        : frequency(r.frequency), cluster_length(r.cluster_length), line(r.line),
          related_line(r.related_line) {}
    TClusterEntryRec Rec() const { return {frequency, cluster_length, line.str(), related_line.str()}; }

    bool operator==(const TClusterEntryData&) const = default;
};

enum TClusterSort : uint8_t {
    cs_by_cluster,
    cs_cluster_set,
    cs_by_frequency,
    cs_by_cluster_length,
    cs_by_related_lines,
    cs_customsort,
};

// ---- The entry -----------------------------------------------------------------------------------

class TConcordanceClusterEntry : public TQBBaseListObject {
public:
    TConcordanceClusterEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TConcordanceClusterEntry(TQBBaseDataClass* AParent, TClusterEntryRec d, bool using_Unicode);

    void InitData() override { data = TClusterEntryData{}; }
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return data.frequency; }
    uint32_t WordFrequency() override { return static_cast<uint32_t>(std::max(data.frequency, 0)); }
    // Column 1 is the cluster text; other columns the base's.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return data.line; }
    // The stored form by the version of the list being read (docs/formats.md); the entry is
    // replaced only when everything was read. False, catching every exception, otherwise.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;

    TClusterEntryData data;
};

// ---- The list ------------------------------------------------------------------------------------

class TConcordanceClusterList : public TQBBaseList {
public:
    // The base list of list type 13 (grid kind 1 in the document), sorted by cluster text.
    TConcordanceClusterList(TQBBaseListObjectClass TheEntriesClass, int32_t signature, bool in_unicode,
                            uint16_t codepg, uint32_t anLCID, TListType AlistType = kClusterListType,
                            grid_alternatives AbaseGridKind = 1);

    // A copy of row ARow's record (EAssertionFailed outside the list).
    TClusterEntryRec ClusterData(int32_t ARow) const;
    TConcordanceClusterEntry* Cluster(int32_t row) const;

    // Binds the sort levels to a kind (the table in clusters.cpp); True when the kind changed,
    // which makes level 0 descending for the frequency, length and set sorts.
    bool SetSort(TClusterSort to_);
    TClusterSort CurrentSort() const { return fcurrentsort; }
    // Every entry's cluster_length := 1 + the spaces of its trimmed text.
    void SetClusterLengths();

    // The base, then the custom order in place of the text sort when one is loaded.
    void PrepareToSort() override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;
    void EnsureAlphabeticalAscendingSort() override;
    // Column 0 the row number + 1, 2 frequency, 4 cluster_length, 1, 3 and 5: 1; 6 on the computed
    // column ACol - 6.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    // Version at least kClusterListVersion, then the saved list.
    bool SaveToStream(TQBStream& Stream) override;
    // The saved list; highest_frequency then holds at least the largest frequency read, and a list
    // of version 10 or before gets its lengths (SetClusterLengths).
    bool ReadFromStream(TQBStream& Stream) override;

private:
    int32_t CompareOfKind(TClusterSort kind, TSortLevel level, TConcordanceClusterEntry& e);

    TClusterSort fcurrentsort = cs_by_cluster;
    UnicodeString fCustomScratch;
};

// ---- The counting tree ---------------------------------------------------------------------------

// The clusters met and how often each, counted as runs of the indexes of their words in the tree's
// table of the words met (a TTextCounter): each word of a line is looked up once however many
// clusters hold it, and the texts are made only for the clusters listed.
//
// The lines are kept, one after another, as the word index at each place of the window (a place
// is a position code between the horizons) and where a barrier breaks clusters: a few integers a
// line. The clusters are counted from them only after the last line, in two passes when the
// minimum frequency is 2 or more:
// 1. Every cluster met marks its hash in a filter of two-bit counters (0, 1, 2 = met twice or
//    more; a counter may be shared by several clusters).
// 2. Only the clusters whose counter reached 2 are counted. A cluster left out was met once (its
//    hash was met once), so it would not be listed; it still counts for the highest frequency.
// Each cluster counted is one record (its count, whether its first occurrence held the node, its
// length and its word indexes) in a pool of fixed blocks, found through an open-addressing table
// of its hash bits and the record's place. The records are in the order the clusters were first
// met, as the ranking's equal frequencies need.
class TConcordanceClusterTree {
public:
    // The window of a line has places 0 .. places - 1, the node at node_place (outside: no place
    // holds the node); the clusters have smallest .. largest words, and one that holds the node
    // node_spaces more in its length. filter_slots is the filter's size (a power of two, for
    // tests); 0 sizes it from the lines.
    TConcordanceClusterTree(int32_t minimum_frequency, int32_t smallest, int32_t largest, int32_t places,
                            int32_t node_place, int32_t node_spaces, size_t filter_slots = 0);

    // The index of a word in the table of the words met (added when new); -1 for an empty word.
    int32_t WordIndex(UnicodeStringView word) { return fWords.Count(word); }
    // The same with the word's hash (TTextCounter::HashOf) computed beforehand.
    int32_t WordIndex(UnicodeStringView word, uint64_t hash) { return fWords.Count(word, 0, hash); }
    // The table of words, for the hints it gives the memory.
    const TTextCounter& Words() const { return fWords; }
    // Room for this many lines (a reservation, touched only as lines come).
    void ReserveLines(size_t lines);
    // One line: the index of the word at each place (-1 for none), and for each place whether a
    // barrier after it breaks the clusters that go on past it; both as many as the places.
    void AddLine(std::span<const int32_t> word_indexes, std::span<const uint8_t> breaks_after);
    size_t Lines() const { return fPlaces > 0 ? fLines.size() / static_cast<size_t>(fPlaces) : 0; }
    // A line written in place, as AddLine would keep it: NewLine appends one whose places hold no
    // word and answers its first place, into which place k is written as PlaceOf(index) (index
    // below kWordBits), kBreaksAfter set when a barrier after it breaks the clusters that go on
    // past it. DropLastLine takes the last line back (a line left half written).
    uint32_t* NewLine();
    void DropLastLine();
    static uint32_t PlaceOf(int32_t word_index) { return static_cast<uint32_t>(word_index) + 1; }
    // A place: its word index + 1 (0: no word), kBreaksAfter set when a barrier after it breaks.
    static constexpr uint32_t kBreaksAfter = 0x80000000u;
    static constexpr uint32_t kWordBits = 0x7FFFFFFFu;

    // The clusters seen at least the minimum frequency times, by descending frequency, equal
    // frequencies in text order; max_found := the highest frequency. The tree is then empty.
    std::vector<TClusterEntryRec> RankedClusters();

    int32_t max_found = 0;

private:
    // A record's first unit: its count, kHeldNode set when its first occurrence held the node.
    static constexpr uint32_t kHeldNode = 0x80000000u;
    static constexpr uint32_t kCountBits = 0x7FFFFFFFu;
    // Units of a block of records (a record of the largest window fits many times).
    static constexpr uint32_t kBlockShift = 16;
    static constexpr uint32_t kBlockUnits = 1u << kBlockShift;

    // A cluster met: its hash, its places in the kept lines, its length, and whether it holds the
    // node.
    struct TMet {
        uint64_t hash;
        const uint32_t* places;
        uint32_t length;
        bool holds_node;
    };
    // Calls met(TMet) for each cluster of the kept line at places, in the order they start, each
    // start shortest first.
    template <class TMetFunction>
    void ForEachCluster(const uint32_t* places, TMetFunction&& met) const;
    // The clusters of every kept line, a batch of lines at a time, handed to batch(span of TMet).
    template <class TBatchFunction>
    void ForEachBatch(TBatchFunction&& batch);
    // A cluster being lengthened by the filter's walk: its TMet, its hash before the length and
    // the place it starts at in its line.
    struct TGrowing {
        TMet met;
        uint64_t step;
        int32_t first;
    };
    // Calls candidate(TMet) for each cluster of the lines kept lines from places on whose filter
    // counter reached 2 and whose every shorter cluster of the same start (of the sizes counted)
    // passed too: a cluster met twice or more has a first part met as often. The clusters go
    // length by length, each length's in the order they start; growing and next are room.
    template <class TCandidateFunction>
    void ForEachCandidate(const uint32_t* places, size_t lines, std::vector<TGrowing>& growing,
                          std::vector<TGrowing>& next, TCandidateFunction&& candidate) const;
    // Kept lines a batch of ForEachCandidate holds (about kClusterBatch clusters).
    size_t LinesPerCandidateBatch() const;
    // The clusters a line of the window can hold at most.
    size_t ClustersOfAFullLine() const;

    // The records counted: a pool of fixed blocks, used units of the last, found through the
    // hash slots (0 for an empty slot, else (the low 32 bits of the hash) << 32 | (the record's place
    // + 1)). The whole count's, or with several threads one share of the hashes each.
    struct TCounts {
        std::vector<std::unique_ptr<uint32_t[]>> blocks;
        uint32_t used = kBlockUnits;
        std::vector<uint32_t> block_ends;
        size_t records = 0;
        std::vector<uint64_t> hash_slots;
        // In a share: where each record was first met (the place of its first word in the kept
        // lines times the lengths a cluster can have, plus its length: the order of one count),
        // by record.
        std::vector<uint32_t> first_met;

        uint32_t* Record(uint32_t ref) { return blocks[ref >> kBlockShift].get() + (ref & (kBlockUnits - 1)); }
        uint32_t NewRecord(uint32_t units);
        // Counts m, a new record first met at first (kept when keep_first).
        void Count(const TMet& m, uint32_t first, bool keep_first);
        // The records listed (met at least minimum_frequency times); max_found := the highest
        // frequency, if higher.
        size_t Listed(int32_t minimum_frequency, int32_t& max_found) const;
        // The listed records made into clusters with their texts, one after another from ranked,
        // and with first (when given) the order they were first met in, one after another from
        // first; the records go as they are done with.
        void List(const TConcordanceClusterTree& tree, TClusterEntryRec* ranked, uint32_t* first);
    };

    void MarkFilter();
    uint32_t FilterCounter(uint64_t hash) const;
    // The slots the exact count starts with: room for the counters that reached 2, over shares.
    size_t FirstSlots(size_t shares) const;
    void CountCandidates();
    // The exact count with several threads, one share of the hashes each (see the source).
    void CountInShares(int32_t threads);
    void Clear();
    // first_met, when not empty, gives each cluster's place when first met: clusters of one
    // frequency and text are ranked by it (else by their order in ranked).
    static void SortRanked(std::vector<TClusterEntryRec>& ranked, const std::vector<uint32_t>& first_met);

    int32_t fMinimumFrequency;
    int32_t fSmallest;
    int32_t fLargest;
    int32_t fPlaces;
    int32_t fNodePlace;
    int32_t fNodeSpaces;
    size_t fFilterSlotsWanted;
    TTextCounter fWords;
    // The kept lines, fPlaces places each.
    std::vector<uint32_t> fLines;
    // The filter's counters, 32 to a word, and the shift that takes a hash to its counter.
    std::vector<uint64_t> fFilter;
    int32_t fFilterShift = 0;
    // The counters that reached 2.
    size_t fFilterTwos = 0;
    // Clusters met at all (the highest frequency is then at least 1).
    bool fAnyMet = false;
    // The records of one count, or of each share with several threads.
    TCounts fCounts;
    std::vector<TCounts> fShares;
    std::vector<TMet> fBatch;
};

// The fewest kept lines a thread counts exactly in the ranking with several threads (tests: fewer,
// so that a few thousand lines are counted in many shares); 0 goes back to the default.
void SetLinesPerClusterCountStretchForTests(int64_t lines);

// ---- The computation -----------------------------------------------------------------------------

// The item a cluster is named by in related_line: "text (frequency)".
UnicodeString RelatedClusterItem(const TClusterEntryRec& rec);
// Relates the clusters in their order (see the header comment, step 5), stopping when the stop
// level is not 0; progress is shown. smallest and largest are the sizes, for the message.
void RelateClusters(std::vector<TClusterEntryRec>& clusters, int32_t smallest, int32_t largest);

// Fills list from the lines (see the header comment) with the document's cluster settings: True
// when the list is not empty and the computation went through every line; work_done is set only
// then (also without lines, which leave the list empty). Unless After_Options_Chosen, the cluster
// sizes are those of the settings in force and the cluster case-sensitive flag is the common one;
// the stop-at setting is always refreshed from the settings in force. max_clusters_found gets the
// highest frequency counted.
bool ComputeClusterList(TConcordanceClusterList& list, TConcordanceList& lines, TCollocateDocumentFace& doc,
                        bool After_Options_Chosen, int32_t& max_clusters_found, bool& work_done);

// The counting of ComputeClusterList in the steps of TDerivedListCounting, so that one walk of the
// lines can count the clusters with other lists. Made, it has taken the sizes, the case flag and
// the stop-at setting as ComputeClusterList does. A word's index in the tree's table is found from
// its id once (an array by id), so a word met again is neither folded nor hashed again.
class TClusterCounting : public TDerivedListCounting {
public:
    TClusterCounting(TConcordanceClusterList& list, TConcordanceList& lines, TCollocateDocumentFace& doc,
                     bool After_Options_Chosen, int32_t& max_clusters_found, bool& work_done);
    ~TClusterCounting() override;

    TDerivedWordsSettings WordsSettings() const override;
    void Prepare(const TDerivedWordIds& words) override;
    // The cluster horizons; none when the sizes leave no cluster.
    TDerivedCodes CodesOf(const TPhraselEntryRec& line) const override;
    void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) override;
    // With several threads and many lines, counts and ranks the clusters of the lines on a thread
    // of its own (the tree is then the thread's until Finish), so that the lists finished before
    // this one are finished meanwhile.
    void WalkEnded() override;
    bool GoesOnAlone() const override { return fRanking != nullptr; }
    void Finish(const std::function<void()>& words_done) override;
    // A stretch's lines kept in a tree of its own, appended to this one's.
    std::unique_ptr<TDerivedListPart> MakePart(const TDerivedWordIds& words) const override;
    void MergePart(TDerivedListPart& part, const TDerivedWordIds& words, std::span<const int32_t> ids) override;

private:
    class TPart;
    // Each place of line with a word, by code - fLeft: put(place, its word index) (index_of_id by
    // id, -1 not looked up yet, new_index(id) giving one), and breaks_after(place) where a barrier
    // after that word breaks the clusters going on into the next word.
    template <class TNewIndex, class TPut, class TBreak>
    void EachPlace(const TPhraselEntryRec& line, const TDerivedWordIds& words, std::vector<int32_t>& index_of_id,
                   const TNewIndex& new_index, const TPut& put, const TBreak& breaks_after) const;
    TConcordanceClusterList& fList;
    TConcordanceList& fLines;
    TCollocateDocumentFace& fDoc;
    int32_t& fMaxClustersFound;
    int32_t fSmallest;
    int32_t fLargest;
    uint8_t fStopAt;
    int32_t fSpaces;
    int32_t fLeft;
    int32_t fRight;
    std::unique_ptr<TConcordanceClusterTree> fTree;
    // By word id, the word's index in the tree's table (-1: not looked up yet).
    std::vector<int32_t> fIndexOfId;
    // The line being counted: the word index of each place and whether a barrier after it breaks
    // clusters, by code - fLeft.
    std::vector<int32_t> fTable;
    std::vector<uint8_t> fBreaks;
    // The ranking on a thread of its own (see WalkEnded).
    class TRankingThread;
    std::unique_ptr<TRankingThread> fRanking;
};

} // namespace phrasel
