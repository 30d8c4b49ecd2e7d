#pragma once
// The key-word links and clusters of a key-words result: two key words are linked when their hits in
// the source text lie within a span of words of each other. The link list (TKWLinkList, list type
// 18, grid kind 17) has one row per key word that took part, with the key words it is linked to,
// strongest first (a link's strength is the number of hit pairs within the span); the cluster list
// (TKWClusterList, list type 24, grid kind 14) has one row per pattern "w1 [..] w2" (the two words
// with the gap between them) with its frequency. ComputeAllLinks fills both from the rows of the
// key-words plot list (wordlists/keyword_plot.h).
//
// A link is stored as the index of the linked key word's row in the plot list, so the linked words
// shown stay right when some key words had too many hits to take part.
//
// The stream forms of the entries are in docs/formats.md ("Key-word link and cluster lists").

#include <array>
#include <cstdint>
#include <vector>

#include "framework/result_list.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/tool_names.h"
#include "platform/types.h"

namespace phrasel {

class TKWPlotList;

inline constexpr TListType kKWLinkListType = 18;
inline constexpr grid_alternatives kKWLinkGridKind = 17;
inline constexpr TListType kKWClusterListType = 24;
inline constexpr grid_alternatives kKWClusterGridKind = 14;
// The standard columns: row, key word, links, hits, linked words / row, cluster, frequency.
inline constexpr int32_t kKWLinkStandardColumns = 5;
inline constexpr int32_t kKWClusterStandardColumns = 3;
// Above this many hits of all participants together the computation shows detailed progress.
inline constexpr int64_t kKWLinksDetailedProgressHits = 20000;

enum keyword_link_sort_system : uint8_t {
    kwlink_KW = 0,
    kwlink_hits = 1,
    kwlink_nLinks = 2,
    kwlink_first_word = 3,
    kwlink_customsort = 4,
    kwlink_category = 5,
};
inline constexpr int32_t kKWLinkSortKinds = 6;

enum keyword_cluster_sort_system : uint8_t {
    kwcluster_cluster = 0,
    kwcluster_freq = 1,
    kwcluster_customsort = 2,
    kwcluster_category = 3,
};
inline constexpr int32_t kKWClusterSortKinds = 4;

// The display names of the sort kinds; empty outside them.
UnicodeStringView KWLinkSortName(int32_t kind);

// ---- Links ---------------------------------------------------------------------------------------

struct TKWLink_entry_rec {
    int32_t hits = 0;
    UnicodeString w;
    // The plot-list rows of the linked key words, strongest first, and each link's strength.
    std::vector<int32_t> integer_links;
    std::vector<int32_t> integer_strengths;
};

class TKWLinkEntry : public TQBBaseListObject {
public:
    TKWLinkEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TKWLinkEntry(TQBBaseDataClass* AParent, bool using_Unicode, TKWLink_entry_rec d);

    void InitData() override { data = TKWLink_entry_rec{}; }
    // The value of a column from this entry's own record; RowNum is its row.
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // -|hits|, the word, n, the n links and (when the hits were stored negative) the n strengths.
    // The entry changes only when everything was read; n is checked against the bytes left.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return data.w; }
    int32_t WordLength(bool use_Unicode) override;

    TKWLink_entry_rec data;
};

class TKWLinkList : public TQBBaseList {
public:
    // An empty Unicode list of type 18 sorted by word; aPlots (not owned, may be nullptr) gives the
    // words of the linked rows.
    TKWLinkList(TKWPlotList* aPlots, uint16_t codepage, uint32_t lcid, int32_t signature = kToolKeyWords);

    // A copy of the record of row ARow; EAssertionFailed outside the rows.
    TKWLink_entry_rec LinkData(int32_t ARow) const;
    TKWLinkEntry* LinkEntry(int32_t row) const;
    // The linked key words of a record as the grid shows them: from the last link to the first,
    // separated by ",".
    UnicodeString LinkedWordsText(const TKWLink_entry_rec& r) const;
    void SetSort(keyword_link_sort_system to_);
    keyword_link_sort_system CurrentSort() const { return static_cast<keyword_link_sort_system>(fcurrentsort[0]); }
    float ValueOf(const TKWLink_entry_rec& r, int32_t ACol, int32_t ARow);
    TKWPlotList* Plots() const { return fPlots; }

    void PrepareToSort() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;

    bool links_limit_reached = false;

private:
    TQBBaseListSortCompare CompareOfKind(uint8_t kind);
    void SetLevel(TSortLevel level, uint8_t kind);
    UnicodeString FirstLinkedWord(const TKWLink_entry_rec& r) const;

    TKWPlotList* fPlots = nullptr;
    std::array<uint8_t, 3> fcurrentsort{};
};

// ---- Clusters ------------------------------------------------------------------------------------

struct TKWLinkClusterRec {
    UnicodeString cluster;
    int32_t freq = 0;
};

class TKWLinkClusterEntry : public TQBBaseListObject {
public:
    TKWLinkClusterEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TKWLinkClusterEntry(TQBBaseDataClass* AParent, bool using_Unicode, TKWLinkClusterRec d);

    void InitData() override { data = TKWLinkClusterRec{}; }
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The cluster text, then Int32 freq; the entry changes only when both were read.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return data.cluster; }
    int32_t WordLength(bool use_Unicode) override;

    TKWLinkClusterRec data;
};

class TKWClusterList : public TQBBaseList {
public:
    // An empty Unicode list of type 24 sorted by frequency.
    TKWClusterList(uint16_t codepage, uint32_t lcid, int32_t signature = kToolKeyWords);

    TKWLinkClusterRec ClusterData(int32_t ARow) const;
    TKWLinkClusterEntry* ClusterEntry(int32_t row) const;
    void SetSort(keyword_cluster_sort_system to_);
    keyword_cluster_sort_system CurrentSort() const {
        return static_cast<keyword_cluster_sort_system>(fcurrentsort[0]);
    }
    float ValueOf(const TKWLinkClusterRec& r, int32_t ACol, int32_t ARow);

    // chunk1, the gap, chunk2: one blank for distance 1, else " [" + (distance - 1) full stops + "] ".
    static UnicodeString ClusterFormattedByDistance(UnicodeStringView chunk1, UnicodeStringView chunk2,
                                                    int32_t distance);
    // The cluster as a concordance search word: "a [..] b" becomes "a * * b"; a cluster without a
    // gap stays as it is.
    static UnicodeString ClusterAsConcordanceSW(UnicodeStringView cluster);

    void PrepareToSort() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;

private:
    TQBBaseListSortCompare CompareOfKind(uint8_t kind);
    void SetLevel(TSortLevel level, uint8_t kind);

    std::array<uint8_t, 3> fcurrentsort{};
};

// ---- The computation -----------------------------------------------------------------------------

// The link and cluster lists from the plot rows, with the link settings (bytes 1060 to 1083) of the
// settings library's key-words settings copied into settings first. Every plot row's links are
// counted afresh. False, with both lists empty and links_computed clear, when the plots were not
// computed or a list is busy; False, links_computed clear, when a stop ended the pair loops (the
// lists then hold what was computed so far). True, links_computed set, otherwise.
bool ComputeAllLinks(QB_keywords_settings_type32& settings, TKWPlotList& plots, TKWLinkList& links,
                     TKWClusterList& clusters);

} // namespace phrasel
