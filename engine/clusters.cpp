// The clusters of the concordance lines (see clusters.h). Columns of the list:
//   0 row number + 1, 1 the cluster, 2 frequency, 3 the set column, 4 the cluster's length in words,
//   5 the related clusters, then computed columns.
//
// Sorts (SetSort), the levels in order and the levels available:
//   cs_by_cluster         the cluster text (negated for a typed search sorted descending)   0
//   cs_cluster_set        the set, then the cluster text                                      1
//   cs_by_frequency       the frequency, then the cluster text                                1
//   cs_by_cluster_length  the length, then the cluster text                                   1
//   cs_by_related_lines   the related clusters' text                                          0
//   cs_customsort         the cluster text rewritten by the custom letter order               0
// Choosing the set, frequency or length sort anew makes level 0 descending.

#include "engine/clusters.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "engine/collocates.h"
#include "engine/derived_lists.h"
#include "engine/phrasel_base.h"
#include "engine/phrasel_entry.h"
#include "framework/cell_data.h"
#include "platform/compare.h"
#include "platform/conc_settings_rec.h"
#include "platform/custom_sort.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "platform/tokbuf.h"

namespace phrasel {

namespace {

constexpr int32_t kNodeCode = 50;
// The codes a word can have.
constexpr int32_t kLowestCode = 0;
constexpr int32_t kHighestCode = 101;
// Clusters related between two reports of the overall percentage.
constexpr int32_t kRelateProgressClusters = 16;

bool HasTwoLevels(TClusterSort kind) {
    return kind == cs_cluster_set || kind == cs_by_frequency || kind == cs_by_cluster_length;
}

// A barrier after a word of a cluster that is not its last breaks the cluster when it is not 0 and
// the stop-at setting is not above it: with a setting of 0 every barrier breaks.
bool BarrierBreaksCluster(Tcollocates_stop_at_type barrier, uint8_t stop_at) {
    return barrier != kStopAtNone && stop_at <= barrier;
}

int32_t SpacesInText(UnicodeStringView text) {
    return static_cast<int32_t>(std::count(text.begin(), text.end(), u' '));
}

} // namespace

// ---- The entry -----------------------------------------------------------------------------------

TConcordanceClusterEntry::TConcordanceClusterEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TConcordanceClusterEntry::TConcordanceClusterEntry(TQBBaseDataClass* AParent, TClusterEntryRec d,
                                                   bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

float TConcordanceClusterEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0;
}

UnicodeString TConcordanceClusterEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) {
    if (ColNum == 1)
        return data.line;
    return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
}

void TConcordanceClusterEntry::SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value,
                                                bool use_Unicode) {
    if (ColNum == 1)
        data.line = UnicodeString(Value);
    else
        TQBBaseListObject::SetAWordAsString(RowNum, ColNum, Value, use_Unicode);
}

bool TConcordanceClusterEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    const int32_t V = Parent ? Parent->VersionBeingRead() : kClusterListVersion;
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        TClusterEntryRec r;
        r.frequency = Stream.ReadInt32();
        r.line = ReadEntryText(Stream, use_Unicode, codepage);
        if (V > 10) {
            r.cluster_length = Stream.ReadInt32();
            r.related_line = ReadAString(Stream);
        }
        data = std::move(r);
    } catch (const std::exception&) {
        return false;
    }
    if (Parent)
        Parent->highest_frequency = std::max(Parent->highest_frequency, data.frequency);
    return true;
}

bool TConcordanceClusterEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        Stream.WriteInt32(data.frequency);
        WriteEntryText(Stream, data.line, use_Unicode, codepage);
        Stream.WriteInt32(data.cluster_length);
        WriteAString(Stream, data.related_line);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- The list ------------------------------------------------------------------------------------

TConcordanceClusterList::TConcordanceClusterList(TQBBaseListObjectClass TheEntriesClass, int32_t signature,
                                                 bool in_unicode, uint16_t codepg, uint32_t anLCID,
                                                 TListType AlistType, grid_alternatives AbaseGridKind)
    : TQBBaseList(std::move(TheEntriesClass), signature, in_unicode, codepg, anLCID, AlistType, AbaseGridKind) {
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return comparefunct(fLCID, static_cast<TConcordanceClusterEntry*>(e)->data.line, base_compare_pointer);
    };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(static_cast<TConcordanceClusterEntry*>(e)->data.line, at_start, at_end,
                                 is_number);
    };
    SetSort(cs_by_cluster);
    AfterConstruction();
}

TConcordanceClusterEntry* TConcordanceClusterList::Cluster(int32_t row) const {
    return static_cast<TConcordanceClusterEntry*>(GetEntry(row));
}

TClusterEntryRec TConcordanceClusterList::ClusterData(int32_t ARow) const {
    return Cluster(ARow)->data;
}

void TConcordanceClusterList::SetClusterLengths() {
    for (int32_t row = 0; row < Count(); ++row) {
        TClusterEntryRec& r = Cluster(row)->data;
        UnicodeStringView text = r.line;
        while (!text.empty() && text.front() == u' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == u' ')
            text.remove_suffix(1);
        r.cluster_length = 1 + SpacesInText(text);
    }
}

// ---- Sorts ---------------------------------------------------------------------------------------

bool TConcordanceClusterList::SetSort(TClusterSort to_) {
    const bool changed = to_ != fcurrentsort;
    fcurrentsort = to_;
    for (auto& compare : SortSettings.mainsorts)
        compare = nullptr;
    SortSettings.SortIsPrivate.fill(false);
    SortSettings.main_sort_is_alphabetical = to_ == cs_by_cluster || to_ == cs_customsort;
    SortSettings.mainsorts[0] = [this](TQBBaseListObject* e) {
        return CompareOfKind(fcurrentsort, 0, *static_cast<TConcordanceClusterEntry*>(e));
    };
    if (HasTwoLevels(to_)) {
        SortSettings.mainsorts[1] = [this](TQBBaseListObject* e) {
            return CompareOfKind(cs_by_cluster, 1, *static_cast<TConcordanceClusterEntry*>(e));
        };
        SortSettings.SortLevelsAvailable = 1;
        if (changed)
            while (GetSortAscends(0))
                ToggleASortAscends(0);
    } else {
        SortSettings.SortLevelsAvailable = 0;
    }
    return changed;
}

void TConcordanceClusterList::EnsureAlphabeticalAscendingSort() {
    SetSort(cs_by_cluster);
    SetMainSortAlphabetical(true);
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
}

void TConcordanceClusterList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    if (CustomSortStringList.Count() > 0 && fcurrentsort == cs_by_cluster)
        fcurrentsort = cs_customsort;
}

int32_t TConcordanceClusterList::CompareOfKind(TClusterSort kind, TSortLevel level, TConcordanceClusterEntry& e) {
    const TClusterEntryRec& r = e.data;
    switch (kind) {
    case cs_by_cluster: {
        const int32_t result = comparefunct(fLCID, r.line, base_compare_pointer);
        return level == 0 && typed_search && !GetSortAscends(0) ? -result : result;
    }
    case cs_cluster_set:
        return CategoryComparison(&e);
    case cs_by_frequency:
        return IntegerComparison(r.frequency);
    case cs_by_cluster_length:
        return IntegerComparison(r.cluster_length);
    case cs_by_related_lines:
        return WideStringComparison(r.related_line);
    case cs_customsort:
        fCustomScratch = NormalisedLineForCustomSort(r.line, CustomSortStringList);
        return CustomCompareFunct ? CustomCompareFunct(fCustomScratch, base_compare_widestring)
                                  : CrudeStringComparison(fCustomScratch, base_compare_widestring);
    }
    return 0;
}

void TConcordanceClusterList::SetBase(TQBBaseListObject* P, TSortLevel /*SortStage*/) {
    auto* e = static_cast<TConcordanceClusterEntry*>(P);
    if (!e)
        return;
    const TClusterEntryRec& r = e->data;
    base_compare_pointer = r.line;
    base_compare_int = r.frequency;
    base_compare_widestring = r.related_line;
    switch (fcurrentsort) {
    case cs_cluster_set:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    case cs_by_cluster_length:
        base_compare_int = r.cluster_length;
        break;
    case cs_customsort:
        base_compare_widestring = NormalisedLineForCustomSort(r.line, CustomSortStringList);
        break;
    default:
        break;
    }
}

// ---- Cells ---------------------------------------------------------------------------------------

float TConcordanceClusterList::NumericalData(int32_t ACol, int32_t ARow) {
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    if (ACol >= kClusterStandardColumns)
        return static_cast<float>(GetParsedValue(ACol - kClusterStandardColumns, ARow, ACol));
    if (ARow < 0 || ARow >= Count())
        return 0;
    switch (ACol) {
    case 2:
        return static_cast<float>(Cluster(ARow)->data.frequency);
    case 4:
        return static_cast<float>(Cluster(ARow)->data.cluster_length);
    default:
        return 1;
    }
}

drawgrid_data_rec TConcordanceClusterList::DrawgridDataRec(int32_t ACol, int32_t& ARow,
                                                           grid_alternatives aGridKind, bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!d.has_entry || d.fixed_cell || ARow < 0 || ARow >= Count())
        return d;
    const int32_t row = ConvertedForFrequency(ARow, aGridKind);
    if (row < 0 || row >= Count())
        return d;
    if (d.heading.numeric()) {
        PutDerivedCellNumber(d, NumericalData(d.data_column, row));
        return d;
    }
    const TClusterEntryRec& r = Cluster(row)->data;
    switch (d.data_column) {
    case 1:
        d.kind = kCellText;
        d.text = r.line;
        break;
    case 3:
        d.kind = kCellText;
        d.text = GetACategoryString(row, 3);
        break;
    case 4:
        // The length column's heading is a text heading: the number as text.
        d.kind = kCellText;
        d.text = FormatThousands(static_cast<int64_t>(r.cluster_length));
        break;
    case 5:
        d.kind = kCellText;
        d.text = r.related_line;
        break;
    default:
        if (d.data_column > 5) {
            d.kind = kCellText;
            d.text = GetACategoryString(row, d.data_column);
        }
        break;
    }
    return d;
}

TWordFreqAndSourceNum TConcordanceClusterList::GetNextCloudDatum() {
    TWordFreqAndSourceNum datum;
    const int32_t row = nextWordCloudNum++;
    if (row < 0 || row >= Count())
        return datum;
    datum.word = Cluster(row)->data.line;
    datum.freq = Cluster(row)->data.frequency;
    datum.source_num = row + 1;
    return datum;
}

bool TConcordanceClusterList::SaveToStream(TQBStream& Stream) {
    SetVersionNumber(std::max(VersionNumber(), kClusterListVersion));
    return TQBBaseList::SaveToStream(Stream);
}

bool TConcordanceClusterList::ReadFromStream(TQBStream& Stream) {
    if (!TQBBaseList::ReadFromStream(Stream))
        return false;
    // Older lists stored no lengths.
    if (VersionNumber() <= 10)
        SetClusterLengths();
    for (int32_t row = 0; row < Count(); ++row)
        highest_frequency = std::max(highest_frequency, Cluster(row)->data.frequency);
    return true;
}

// ---- The counting tree ---------------------------------------------------------------------------

std::vector<TClusterEntryRec> TConcordanceClusterTree::RankedClusters() {
    std::vector<TClusterEntryRec> ranked;
    max_found = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(fClusters.Size()); ++i) {
        const int32_t frequency = fClusters.CountOf(i);
        max_found = std::max(max_found, frequency);
        if (frequency < fminimum_frequency)
            continue;
        TClusterEntryRec rec{frequency, fClusters.ValueOf(i), {}, {}};
        for (const int32_t word : fClusters.Run(i)) {
            if (!rec.line.empty())
                rec.line += u' ';
            rec.line += fWords.Text(word);
        }
        ranked.push_back(std::move(rec));
    }
    fClusters.Clear();
    fWords.Clear();
    std::sort(ranked.begin(), ranked.end(), [](const TClusterEntryRec& a, const TClusterEntryRec& b) {
        return a.frequency != b.frequency ? a.frequency > b.frequency : a.line < b.line;
    });
    return ranked;
}

// ---- Relating clusters ---------------------------------------------------------------------------

UnicodeString RelatedClusterItem(const TClusterEntryRec& rec) {
    UnicodeString item = rec.line;
    item += u" (";
    for (char c : std::to_string(rec.frequency))
        item += static_cast<char16_t>(c);
    item += u')';
    return item;
}

void RelateClusters(std::vector<TClusterEntryRec>& clusters, int32_t smallest, int32_t largest) {
    ProgressObject().ProgressLongMessage(
        Format(_QBProcessingNRelatedClusters, {static_cast<double>(clusters.size()), smallest, largest}));
    const int32_t n = static_cast<int32_t>(clusters.size());
    // The place in the list of each text (the first, should a text come twice).
    TTextCounter index_of;
    std::vector<int32_t> place;
    for (int32_t i = 0; i < n; ++i)
        if (index_of.Count(clusters[static_cast<size_t>(i)].line) == static_cast<int32_t>(place.size()))
            place.push_back(i);

    // The partners of each cluster; a pair is found once, from its longer cluster.
    std::vector<std::vector<int32_t>> partners(clusters.size());
    std::vector<size_t> starts;
    for (int32_t j = 0; j < n; ++j) {
        if (panic_mode() != 0)
            break;
        if (j % kRelateProgressClusters == 0)
            ProgressObject().OverallPercent(PercentOf(j, n));
        MyYieldProcess();
        const TClusterEntryRec& longer = clusters[static_cast<size_t>(j)];
        const std::u16string_view text = longer.line;
        // The runs of whole words of the text, but the whole text.
        starts.assign(1, 0);
        for (size_t k = 0; k < text.size(); ++k)
            if (text[k] == u' ')
                starts.push_back(k + 1);
        const size_t words = starts.size();
        for (size_t a = 0; a < words; ++a)
            for (size_t b = a + 1; b <= words; ++b) {
                if (a == 0 && b == words)
                    continue;
                const size_t from = starts[a];
                const size_t to = b == words ? text.size() : starts[b] - 1;
                const int32_t found = index_of.Find(text.substr(from, to - from));
                if (found < 0 || place[static_cast<size_t>(found)] == j)
                    continue;
                const int32_t i = place[static_cast<size_t>(found)];
                if (clusters[static_cast<size_t>(i)].cluster_length >= longer.cluster_length)
                    continue;
                partners[static_cast<size_t>(i)].push_back(j);
                partners[static_cast<size_t>(j)].push_back(i);
            }
    }
    // Each cluster names its partners in list order, each once.
    for (int32_t k = 0; k < n; ++k) {
        std::vector<int32_t>& mine = partners[static_cast<size_t>(k)];
        if (mine.empty())
            continue;
        std::sort(mine.begin(), mine.end());
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        UnicodeString& related = clusters[static_cast<size_t>(k)].related_line;
        for (int32_t partner : mine) {
            if (!related.empty())
                related += u',';
            related += RelatedClusterItem(clusters[static_cast<size_t>(partner)]);
        }
    }
    ProgressObject().ProgressLongMessage(u"");
}

// ---- The computation -----------------------------------------------------------------------------

bool ComputeClusterList(TConcordanceClusterList& list, TConcordanceList& lines, TCollocateDocumentFace& doc,
                        bool After_Options_Chosen, int32_t& max_clusters_found, bool& work_done) {
    TConcSettingsRec32& settings = doc.Settings();
    {
        TConcSettingsRec32 current;
        GetConcSaveRec(current);
        if (!After_Options_Chosen) {
            settings.Setcluster_minimum_words(current.cluster_minimum_words());
            settings.Setcluster_maximum_words(current.cluster_maximum_words());
            settings.Setcluster_case_sensitive(settings.case_sensitive());
        }
        settings.Setcollocate_stop_at(current.collocate_stop_at());
    }
    const int32_t smallest = std::max<int32_t>(settings.cluster_minimum_words(), 1);
    const int32_t largest = settings.cluster_maximum_words();
    const uint8_t stop_at = settings.collocate_stop_at();
    const int32_t spaces = SpacesInText(settings.search_words());
    const int32_t left = std::max(kLowestCode, kNodeCode - (settings.cluster_horizons(kHorizonLeft) & 0xFF));
    const int32_t right = std::min(kHighestCode, kNodeCode + (settings.cluster_horizons(kHorizonRight) & 0xFF));

    std::unique_ptr<TConcordanceClusterTree> tree;
    TDerivedLineWords words(lines, settings.cluster_case_sensitive(), doc.TextLCID(), doc.UsingLemmaList());
    // The words of the line being counted between the horizons (their indexes in the tree's table
    // of words; -1 for none), by code - left.
    std::vector<int32_t> table(static_cast<size_t>(right - left + 1));
    // The runs of the line being counted: a word (its characters in line_chars) or a cluster (its
    // word indexes in table), with its hash and, for a cluster, its length.
    struct TLineRun {
        uint64_t hash;
        size_t from;
        size_t size;
        int32_t value;
    };
    UnicodeString line_chars;
    std::vector<TLineRun> line_words;
    std::vector<TLineRun> line_clusters;

    TDerivedListSteps steps;
    steps.prepare = [&] { tree = std::make_unique<TConcordanceClusterTree>(settings.cluster_minimum_frequency()); };
    steps.count_line = [&](const TPhraselEntryRec& line, int32_t /*row*/) {
        if (line.conc_line.empty() || largest < smallest)
            return;
        words.SetLine(line, left, right);
        // The line's words and then its clusters are each taken first, with their hashes and the
        // memory asked for them all together, and counted in their order as one by one.
        line_chars.clear();
        line_words.clear();
        for (int32_t code = left; code <= right; ++code) {
            const UnicodeStringView word = words.Word(code);
            const uint64_t hash = word.empty() ? 0 : TTextCounter::HashOf(word);
            if (!word.empty())
                tree->Words().PrefetchSlot(hash);
            line_words.push_back({hash, line_chars.size(), word.size(), 0});
            line_chars.append(word);
        }
        for (const TLineRun& w : line_words)
            if (w.size > 0)
                tree->Words().PrefetchEntry(w.hash);
        for (const TLineRun& w : line_words)
            if (w.size > 0)
                tree->Words().PrefetchUnits(w.hash);
        for (size_t k = 0; k < line_words.size(); ++k) {
            const TLineRun& w = line_words[k];
            table[k] = w.size == 0 ? -1 : tree->WordIndex(UnicodeStringView(line_chars).substr(w.from, w.size), w.hash);
        }
        line_clusters.clear();
        for (int32_t p = left; p <= right; ++p) {
            // The clusters starting at p, each one word longer than the one before.
            const size_t first = static_cast<size_t>(p - left);
            for (int32_t q = p; q <= right && q - p < largest; ++q) {
                if (table[static_cast<size_t>(q - left)] < 0)
                    break;
                if (q > p && BarrierBreaksCluster(SortInfoOfCode(line, q - 1).barrier, stop_at))
                    break;
                const int32_t L = q - p + 1;
                if (L < smallest)
                    continue;
                const bool holds_node = p <= kNodeCode && kNodeCode <= q;
                const std::span<const int32_t> run = std::span<const int32_t>(table).subspan(first, static_cast<size_t>(L));
                const uint64_t hash = TRunCounter<int32_t>::HashOf(run);
                tree->Clusters().PrefetchSlot(hash);
                line_clusters.push_back({hash, first, static_cast<size_t>(L), L + (holds_node ? spaces : 0)});
            }
        }
        for (const TLineRun& c : line_clusters)
            tree->Clusters().PrefetchEntry(c.hash);
        for (const TLineRun& c : line_clusters)
            tree->CountCluster(std::span<const int32_t>(table).subspan(c.from, c.size), c.value, c.hash);
    };
    steps.finish = [&] {
        if (tree) {
            std::vector<TClusterEntryRec> ranked = tree->RankedClusters();
            max_clusters_found = tree->max_found;
            tree.reset();
            if (smallest != largest)
                RelateClusters(ranked, smallest, largest);
            list.SetCapacity(std::max(list.Capacity(), static_cast<int32_t>(ranked.size())));
            for (TClusterEntryRec& rec : ranked)
                list.Add(TQBEntryRef(
                    std::make_unique<TConcordanceClusterEntry>(&list, std::move(rec), list.OperatingInUnicode())));
        }
        list.SetModified(true);
    };
    const bool finished = ComputeDerivedList(list, lines, _QBClusters, work_done, steps);
    ProgressObject().ClearBarsOnly();
    return finished && list.Count() > 0;
}

} // namespace phrasel
